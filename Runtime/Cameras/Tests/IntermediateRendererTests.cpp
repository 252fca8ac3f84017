// One-frame renderers: who draws them, what their nodes carry, and what is left once their mesh
// or their frame is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "Runtime/Cameras/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"

namespace
{
// Checks one-frame renderers from creation, through culling or direct node extraction, to their
// return to a pool or the heap. The base fixture supplies a triangle mesh and, when none is
// running, a job system; tests add renderers to a camera's list or the global one and inspect the
// nodes that come out. CanvasBatchTest extends it with a device that records sheets and draws, so
// a node's callback can be run and its order compared. Many checks rest on reference counts and
// pool live counts, so a canvas test must clear its camera list and its queue itself before
// TearDown counts what is left.
class IntermediateRendererTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // Remembers whether this fixture started the job system, so that TearDown destroys one it
        // made and leaves one that was already running.
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_Mesh = MakeMesh();
    }
    void TearDown() override
    {
        // Renderers added without a camera sit in a global list that outlives the test, so they
        // are dropped while the mesh they use still exists.
        GetGlobalIntermediateRenderers().Clear(0);
        if (m_Mesh != nullptr)
            DestroySingleObject(m_Mesh);
        if (m_OwnJobs)
            DestroyJobSystem();
        CameraFixture::TearDown();
    }
    // Builds one triangle in the z = 0 plane with its minimum at the origin. The caller owns the
    // mesh and must end it with DestroySingleObject. Positions are set first, so that indices 0, 1
    // and 2 refer to vertices that exist.
    static Mesh* MakeMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const uint32_t triangle[3] = {0, 1, 2};
        // A non-fatal check, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        return mesh;
    }
    // Makes a pure translation: the position goes into column 3 of the first three rows of an
    // identity matrix. At((0, 0, 10)) puts the mesh ten units along z, unrotated and unscaled.
    static Matrix4x4f At(const Vector3f& position)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 3) = position.x;
        m.Get(1, 3) = position.y;
        m.Get(2, 3) = position.z;
        return m;
    }
    static constexpr const char* kTint = "_Tint";
    // The sheet's "_Tint", or -1 without one.
    static float TintOf(const ShaderPropertySheet& sheet)
    {
        const int at = sheet.FindProperty(Lumivex::FastPropertyName(kTint), ShaderPropertySheet::kFloat);
        // The index is negative when the property is missing and must be tested before it is used.
        // The tints stored in these tests are positive, so -1 cannot be mistaken for one of them.
        return at >= 0 ? *sheet.GetFloatValue(at) : -1.0F;
    }
    // Culls into fresh results on each call, so the count reflects the lists as they stand now and
    // nothing from an earlier cull. The results end with the function, so the nodes' references
    // are gone when it returns; the canvas test's counts after a cull depend on that.
    static uint32_t NodesSeenBy(Camera& camera)
    {
        CullResults results;
        camera.Cull(results, 0);
        return results.GetOrCreateSharedRendererScene().GetRenderNodeQueue().GetNodeCount();
    }

    bool m_OwnJobs = false;
    Mesh* m_Mesh = nullptr;
};

// Three renderers separate the cases: a global one in front, one in front for the first camera
// alone, and a global one behind both. The first camera therefore sees two nodes and the second
// one.
TEST_F(IntermediateRendererTest, GlobalOnesAreSeenByEveryCameraACamerasOnlyByIt)
{
    Camera& first = MakeCamera(0, "First");
    Camera& second = MakeCamera(1, "Second");
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, nullptr);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, &first);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, -10)), m_Mesh, 0, 0, 1, true, 0, nullptr); // behind both
    // The list every camera draws is the renderer scene's.
    EXPECT_EQ(&GetRendererScene().GetIntermediateRenderers(), &GetGlobalIntermediateRenderers());
    // Counts the global list alone, before any culling: the renderer in front and the one behind.
    // The one given to the first camera is not in it.
    EXPECT_EQ(2, GetRendererScene().GetIntermediateObjectCount());
    EXPECT_EQ(2u, NodesSeenBy(first));
    EXPECT_EQ(1u, NodesSeenBy(second));
    // Empties this camera's own list; the node that remains is the global renderer in front.
    first.ClearIntermediateRenderers(0);
    EXPECT_EQ(1u, NodesSeenBy(first));
    // A static call that empties the global list, including the renderer behind the cameras that
    // produced no node.
    RendererScene::ClearIntermediateRenderers();
    EXPECT_EQ(0u, NodesSeenBy(first));
    EXPECT_EQ(0u, GetGlobalIntermediateRenderers().GetRendererCount());
}

TEST_F(IntermediateRendererTest, AMeshDeletedBeforeTheRenderAddsNoNode)
{
    Camera& camera = MakeCamera();
    Mesh* doomed = MakeMesh();
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), doomed, 0, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 12)), m_Mesh, 0, 0, 1, true, 0, &camera);
    // The renderer stays in the camera's list after its mesh is gone. The cull has to pass over it
    // and still reach the second one, which the mesh ID below identifies.
    DestroySingleObject(doomed);
    CullResults results;
    camera.Cull(results, 0);
    // The queue is a reference into the results, so the results must stay in scope for as long as
    // nodes are read.
    const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
    ASSERT_EQ(1u, queue.GetNodeCount());
    EXPECT_EQ(m_Mesh->GetMeshID(), queue.GetNode(0).meshID);
}

// The renderers of a frame are the mesh's intermediate users while they live: a deleted mesh
// empties them at once, and a renderer destroyed first leaves the mesh's list.
TEST_F(IntermediateRendererTest, RenderersAreTheirMeshsUsersUntilEitherGoes)
{
    Camera& camera = MakeCamera();
    Mesh* doomed = MakeMesh();
    MeshIntermediateRenderer* drawsDoomed =
        AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), doomed, 0, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 11)), m_Mesh, 0, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 12)), m_Mesh, 0, 0, 1, true, 0, nullptr);
    // Users are counted per mesh, whichever list holds the renderer: m_Mesh has one in the
    // camera's list and one in the global list.
    EXPECT_EQ(1u, doomed->GetIntermediateUsers().GetCount());
    EXPECT_EQ(2u, m_Mesh->GetIntermediateUsers().GetCount());
    DestroySingleObject(doomed);
    // The mesh's deletion clears the pointer and the link but does not destroy the renderer, which
    // the camera's list still holds. That is why drawsDoomed may be read here, and no longer after
    // the Clear below.
    EXPECT_EQ(nullptr, drawsDoomed->GetMesh());
    EXPECT_FALSE(drawsDoomed->IsLinked());
    // Destroys two renderers: the unlinked one, which has no mesh list left to leave, and one of
    // the two on m_Mesh, whose users drop from 2 to 1.
    camera.GetIntermediateRenderers().Clear(0);
    EXPECT_EQ(1u, m_Mesh->GetIntermediateUsers().GetCount());
    GetGlobalIntermediateRenderers().Clear(0);
    EXPECT_EQ(0u, m_Mesh->GetIntermediateUsers().GetCount());
}

// A script's property block reached no node: a mesh drawn with per-draw values drew with its
// material's.
TEST_F(IntermediateRendererTest, NodesCarryTheValuesCopiedFromAPropertyBlockAsTheyWereWhenCopied)
{
    Camera& camera = MakeCamera();
    MeshIntermediateRenderer* renderer =
        AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, &camera);
    ASSERT_NE(nullptr, renderer);
    const Lumivex::FastPropertyName tint(kTint);
    ShaderPropertySheet block(kMemShader);
    block.SetFloat(tint, 0.25F);
    renderer->CopyCustomPropertiesFrom(block);
    // The address is kept because the next checks are about identity: whether a copy made a new
    // sheet or kept the one already there.
    const ShaderPropertySheet* own = renderer->GetCustomProperties();
    ASSERT_NE(nullptr, own);
    renderer->CopyCustomPropertiesFrom(block); // the same content: the same copy
    EXPECT_EQ(own, renderer->GetCustomProperties());
    block.SetFloat(tint, 0.75F); // later changes to the block stay out until copied again
    EXPECT_EQ(0.25F, TintOf(*own));

    CullResults results;
    camera.Cull(results, 0);
    const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
    ASSERT_EQ(1u, queue.GetNodeCount());
    const RenderNode& node = queue.GetNode(0);
    // The node shares the renderer's sheet by pointer. This sharing is what obliges the renderer
    // to leave that sheet unchanged for as long as the node lives.
    ASSERT_EQ(own, node.customProperties);
    EXPECT_EQ(own->GetHash(), node.customPropertiesHash);
    EXPECT_EQ(own->GetLayoutHash(), node.customPropertiesLayoutHash);
    // The test never calls ComputeHash on this path, so a non-zero value shows that copying from a
    // block leaves the sheet's hash computed.
    EXPECT_NE(0u, node.customPropertiesHash);
    EXPECT_NE(node.customPropertiesLayoutHash, node.customPropertiesHash) << "the values count in the full hash";
    EXPECT_EQ(0.25F, TintOf(*node.customProperties));
    // A new copy while the node holds the old one: the renderer draws the new values from here, the
    // node the ones it was made with (the copy was written in place under the node before).
    renderer->CopyCustomPropertiesFrom(block);
    // The block has held 0.75 since the change above, so its content differs from the renderer's
    // copy and this call cannot keep the old sheet.
    EXPECT_EQ(0.75F, TintOf(*renderer->GetCustomProperties()));
    EXPECT_EQ(0.25F, TintOf(*node.customProperties));
}

// Writes go to the renderer's own sheet, copied first whenever anything else holds it: a node made
// before keeps drawing the values it was made with, also on a job reading it while the main thread
// writes; the custom properties change only when assigned.
TEST_F(IntermediateRendererTest, ANodeKeepsDrawingItsValuesWhileTheRendererWritesItsOwnSheet)
{
    Camera& camera = MakeCamera();
    MeshIntermediateRenderer* renderer =
        AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, &camera);
    ASSERT_NE(nullptr, renderer);
    const Lumivex::FastPropertyName tint(kTint);
    // No sheet of its own exists until a writable one is first asked for.
    EXPECT_EQ(nullptr, renderer->GetOwnProperties());
    SharedShaderPropertySheet* first = renderer->GetWritableSharedProperties();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, renderer->GetWritableSharedProperties()) << "held once: written in place";
    EXPECT_EQ(nullptr, renderer->GetCustomProperties()) << "not drawn until assigned";
    first->SetFloat(tint, 0.25F);
    // The sheet was written directly and not through CopyCustomPropertiesFrom, so its hash is
    // brought up to date by hand before it is assigned and drawn.
    first->ComputeHash();
    renderer->AssignExternalCustomProperties(first);
    renderer->AssignExternalCustomProperties(first); // the one it has: no second reference
    // One reference is the renderer's own sheet, the other its custom properties. Both point at
    // the same object, so a second assignment of it must add nothing.
    EXPECT_EQ(2u, first->GetRefCount());

    CullResults results;
    camera.Cull(results, 0);
    const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
    ASSERT_EQ(1u, queue.GetNodeCount());
    const ShaderPropertySheet* drawn = queue.GetNode(0).customProperties;
    ASSERT_EQ(first, drawn);
    // The third reference belongs to the node. From here on the next request for a writable sheet
    // has to yield a copy.
    EXPECT_EQ(3u, first->GetRefCount());

    std::atomic<bool> done{false};
    std::atomic<int> wrongReads{0};
    // Reads the drawn sheet without a lock while the main thread writes. This holds only as long
    // as the writes go to a different sheet, which is the property under test.
    std::thread job(
        [&]
        {
            while (!done.load(std::memory_order_acquire))
                if (TintOf(*drawn) != 0.25F)
                    wrongReads.fetch_add(1, std::memory_order_relaxed);
        });
    SharedShaderPropertySheet* writable = nullptr;
    int writesIntoTheDrawnSheet = 0;
    for (int round = 1; round <= 200; ++round)
    {
        // In round 1 the sheet is held three times, so a copy is returned, and rounds 1 to 3 write
        // into that copy. Round 3 assigns it, which makes it shared again, so round 4 gets a new
        // copy. The pattern repeats every three rounds.
        writable = renderer->GetWritableSharedProperties();
        // Counted and checked after the join. A fatal assertion inside this loop would return
        // while the thread is still joinable, and destroying a joinable std::thread terminates the
        // process.
        if (writable == first)
            ++writesIntoTheDrawnSheet;
        writable->SetFloat(tint, float(round));
        // Round 1 adds "_Odd" and round 2 adds "_Even"; later copies already hold both names.
        writable->SetFloat(Lumivex::FastPropertyName(round % 2 ? "_Odd" : "_Even"), 1.0F); // grows the sheet
        writable->ComputeHash();
        if (round % 3 == 0)
            renderer->AssignExternalCustomProperties(writable);
    }
    // Pairs with the acquire load in the reader's loop. The join that follows makes the reader's
    // relaxed count visible, so it must come before the checks.
    done.store(true, std::memory_order_release);
    job.join();
    EXPECT_EQ(0, writesIntoTheDrawnSheet);
    EXPECT_EQ(0, wrongReads.load());
    // 198 is the last round divisible by 3. Rounds 199 and 200 wrote into a newer sheet that was
    // never assigned, hence the 200 in the own sheet.
    EXPECT_EQ(198.0F, TintOf(*renderer->GetCustomProperties())) << "the last one assigned";
    EXPECT_EQ(200.0F, TintOf(*renderer->GetOwnProperties()));
    // The renderer dropped both its references: the own one when round 1 made a copy, the custom
    // one when round 3 assigned that copy.
    EXPECT_EQ(1u, first->GetRefCount()) << "the node's reference alone";

    // Unsharing leaves a sheet held once as it is and copies one the custom properties share.
    renderer->UnshareProperties();
    // The sheet from round 199 was never assigned, so the own slot is its single holder and
    // unsharing has nothing to copy.
    EXPECT_EQ(writable, renderer->GetOwnProperties());
    // Now both slots hold the same sheet, so the next call must give the own slot a copy. The old
    // sheet is left with the custom properties' reference, a count of 1.
    renderer->AssignExternalCustomProperties(writable);
    renderer->UnshareProperties();
    EXPECT_NE(writable, renderer->GetOwnProperties());
    EXPECT_EQ(1u, writable->GetRefCount());
    EXPECT_EQ(200.0F, TintOf(*renderer->GetOwnProperties()));

    // A copy of equal content assigns the own sheet without copying it.
    ShaderPropertySheet block(kMemShader);
    // The block now equals the own sheet, which is held once, while the custom properties still
    // point at the older sheet.
    block.CopyFrom(*renderer->GetOwnProperties());
    const SharedShaderPropertySheet* own = renderer->GetOwnProperties();
    renderer->CopyCustomPropertiesFrom(block);
    EXPECT_EQ(own, renderer->GetOwnProperties());
    EXPECT_EQ(own, renderer->GetCustomProperties());
    // The queue's node has held this sheet throughout, so its value has outlasted all the writes,
    // copies and assignments.
    EXPECT_EQ(0.25F, TintOf(*drawn));
}

// Layers from 0 to 31 are kept, so 40 and -1 become 0. Sub-mesh indices are checked against the
// mesh, which has one, so 3 and -2 become 0. Without a mesh there is nothing to check against, and
// 3 is stored as given.
TEST_F(IntermediateRendererTest, InitialisationClampsLayersAndSubMeshesAndNodesCarryTheMesh)
{
    const struct
    {
        int layer, subMesh;
        bool withMesh;
        int storedLayer, storedSubMesh;
    } kCases[] = {{5, 0, true, 5, 0}, {31, 0, true, 31, 0}, {40, 0, true, 0, 0}, {-1, 0, true, 0, 0},
                  {0, 3, true, 0, 0}, {0, -2, true, 0, 0},  {0, 3, false, 0, 3}};
    // A list of its own, attached to no camera, so that its indices match the order of the cases.
    IntermediateRenderers list;
    for (const auto& c : kCases)
    {
        MeshIntermediateRenderer* renderer = MeshIntermediateRenderer::Create();
        // Set before Initialize so that the check for 0 below proves that Initialize resets it.
        renderer->SetMotionVectorGenerationMode(1);
        renderer->Initialize(At(Vector3f(1, 2, 3)), c.withMesh ? m_Mesh : nullptr, m_Mesh->GetBounds(), 0, c.layer, 2,
                             false, c.subMesh);
        list.Add(renderer);
        EXPECT_EQ(c.storedLayer, renderer->GetLayer()) << c.layer;
        EXPECT_EQ(c.storedSubMesh, renderer->GetSubsetIndex(0)) << c.subMesh;
        EXPECT_EQ(0, renderer->GetMotionVectorGenerationMode());
        EXPECT_EQ(2, renderer->GetCastShadows());
        EXPECT_FALSE(renderer->GetReceiveShadows());
        EXPECT_TRUE(renderer->IsVisibleInScene());
    }
    // The triangle's local minimum is the origin, so the translation alone gives (1, 2, 3) for the
    // first case.
    EXPECT_EQ(Vector3f(1, 2, 3), list.GetBoundingBoxes()[0].GetMin());

    RenderNodeQueue queue(kMemDefault);
    // Entry 0 has a mesh; entry 6 is the last case, the one without.
    BaseRenderer* const renderers[2] = {list.GetSceneNodes()[0].renderer, list.GetSceneNodes()[6].renderer};
    AddRenderersToRenderNodeQueue(renderers, 2, queue);
    ASSERT_EQ(1u, queue.GetNodeCount()); // the one without a mesh draws nothing
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(3u, node.batchFlags);
    EXPECT_EQ(m_Mesh->GetMeshID(), node.meshID);
    EXPECT_NE(nullptr, node.customData);
    ASSERT_EQ(1, node.materialCount);
    EXPECT_EQ(-1, node.materials[0].customRenderQueue);
    queue.Cleanup();
    list.Clear(0);
    EXPECT_EQ(0u, list.GetRendererCount());
}

// Two mesh renderers come from the pool, one for a camera and one global, and an instanced one
// joins the camera's list from the heap. The live count must follow the pooled ones alone through
// each step.
TEST_F(IntermediateRendererTest, PooledKindsReturnTheirMemoryToThePoolAndOthersGoBackToTheHeap)
{
    IntermediateRendererPool& pool = GetMeshIntermediateRendererPool();
    EXPECT_STREQ("MeshIntermediateRenderer", pool.GetName());
    EXPECT_STREQ("CanvasBatchIntermediateRenderer", GetCanvasBatchIntermediateRendererPool().GetName());
    // The pool is shared by the whole process, so later counts are compared with this one and not
    // with zero.
    const size_t before = pool.GetLiveCount();
    Camera& camera = MakeCamera();
    MeshIntermediateRenderer* first =
        AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 16);
    EXPECT_EQ(before + 2, pool.GetLiveCount());

    // The instanced kind is made on the heap: the list frees it there (a pool return would be a
    // double release under the address sanitizer) and the pool does not count it.
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Matrix4x4f matrices[2] = {At(Vector3f(0, 0, 10)), At(Vector3f(1, 0, 10))};
    ASSERT_NE(nullptr, CreateInstancedMeshIntermediateRenderer(*m_Mesh, 0, *material, 1, true, 0, &camera, matrices, 2,
                                                               nullptr));
    EXPECT_EQ(before + 2, pool.GetLiveCount());
    // One list holds both kinds, so clearing it has to free each renderer by the route it was
    // made.
    EXPECT_EQ(2u, camera.GetIntermediateRenderers().GetRendererCount());

    camera.ClearIntermediateRenderers(0);
    // The clear returned one block to the pool; the global renderer still holds the other.
    EXPECT_EQ(before + 1, pool.GetLiveCount());
    // The block freed last is the next one handed out.
    MeshIntermediateRenderer* again =
        AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, &camera);
    EXPECT_EQ(first, again);
    camera.ClearIntermediateRenderers(0);
    GetGlobalIntermediateRenderers().Clear(0);
    EXPECT_EQ(before, pool.GetLiveCount());
    // Destroyed after the camera's list was cleared, so the instanced renderer that draws with it
    // is already gone.
    DestroySingleObject(material);
}

// Four threads, three workers and the calling one, each make 2000 rounds of eight blocks, 64000
// allocations together. A lost update in the pool's count would leave it different from the start.
TEST_F(IntermediateRendererTest, ThePoolsServeSeveralThreadsAtOnce)
{
    IntermediateRendererPool& pool = GetCanvasBatchIntermediateRendererPool();
    const size_t before = pool.GetLiveCount();
    constexpr int kRounds = 2000;
    // Captures nothing and receives the pool through its argument. Eight blocks are held at a
    // time, so up to 32 are live at once across the four threads.
    auto churn = [](void* data) -> void*
    {
        IntermediateRendererPool& target = *static_cast<IntermediateRendererPool*>(data);
        void* held[8];
        for (int round = 0; round < kRounds; ++round)
        {
            for (void*& block : held)
                block = target.Allocate();
            for (void* block : held)
                target.Deallocate(block);
        }
        return nullptr;
    };
    Thread workers[3];
    for (Thread& worker : workers)
        worker.Run(churn, &pool);
    churn(&pool);
    // The count is meaningful only once the last worker has returned its blocks.
    for (Thread& worker : workers)
        worker.WaitForExit();
    EXPECT_EQ(before, pool.GetLiveCount());
}

// Records the sheets set and the draws issued, in order.
class CanvasRecordingDevice : public TestNullDevice
{
public:
    // One record serves both kinds. isDraw tells which fields count: the tint for a sheet, the
    // buffers, stride, range and declaration for a draw.
    struct Event
    {
        bool isDraw;
        float tint; // the sheet's "_Tint", for a sheet event
        GfxBuffer* indices;
        GfxBuffer* vertices;
        uint32_t stride;
        uint32_t firstIndexByte;
        uint32_t indexCount;
        VertexDeclaration* declaration;
    };
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        const int at = sheet.FindProperty(Lumivex::FastPropertyName("_Tint"), ShaderPropertySheet::kFloat);
        events.push_back(Event{false, at >= 0 ? *sheet.GetFloatValue(at) : -1.0F, nullptr, nullptr, 0, 0, 0, nullptr});
    }
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns&) override
    {
        // A call with another number of streams or ranges fails here and returns before anything
        // is recorded, so the event count checked later comes up short too.
        ASSERT_EQ(1, streamCount);
        ASSERT_EQ(1, rangeCount);
        events.push_back(Event{true, 0.0F, indices, streams[0].buffer, streams[0].stride, ranges[0].firstIndexByte,
                               ranges[0].indexCount, declaration});
    }
    std::vector<Event> events;
};

// Keeps one reference of its own to each buffer and sheet. A count above 1 at the end therefore
// shows a renderer or node that did not let go.
class CanvasBatchTest : public IntermediateRendererTest
{
protected:
    void SetUp() override
    {
        IntermediateRendererTest::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        // The recording device is made current first, and the buffers are then created from it.
        SetGfxDevice(&m_Device);
        m_Vertices = TAVLO_NEW(SharedGfxBuffer, kMemGfxDevice)(kMemGfxDevice, m_Device.CreateVertexBuffer());
        m_Indices = TAVLO_NEW(SharedGfxBuffer, kMemGfxDevice)(kMemGfxDevice, m_Device.CreateIndexBuffer());
        for (int i = 0; i < 2; ++i)
        {
            m_Sheets[i] = TAVLO_NEW(SharedShaderPropertySheet, kMemShader)(kMemShader);
            m_Sheets[i]->SetFloat(Lumivex::FastPropertyName("_Tint"), i == 0 ? 0.25F : 0.75F);
        }
    }
    // Clears the global list before counting, because its renderers hold references. Camera lists
    // and local queues are not reached from here, so a test must have emptied them already.
    void TearDown() override
    {
        GetGlobalIntermediateRenderers().Clear(0);
        // Every holder let its references go: the test's own are the last.
        EXPECT_EQ(1u, m_Vertices->GetRefCount());
        EXPECT_EQ(1u, m_Indices->GetRefCount());
        for (SharedShaderPropertySheet* sheet : m_Sheets)
        {
            EXPECT_EQ(1u, sheet->GetRefCount());
            sheet->Release();
        }
        m_Vertices->Release();
        m_Indices->Release();
        // Restored after the buffers are released, so that they end while the device that created
        // them is still current.
        SetGfxDevice(m_SavedDevice);
        IntermediateRendererTest::TearDown();
    }
    // The constants come back in the checks: stride 20, sort tie-break 7 and layer 5. A null
    // camera puts the batch in the global list, and a null canvas leaves it without a user list.
    CanvasBatchIntermediateRenderer* AddBatch(AssetUserList* canvas, Camera* camera)
    {
        return AddCanvasIntermediateRenderer(canvas, m_Vertices, m_Declaration, 20, m_Indices, At(Vector3f(0, 0, 10)),
                                             7, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 5, 0, false, camera);
    }
    static DrawBuffersRange Range(uint32_t firstIndexByte, uint32_t indexCount)
    {
        DrawBuffersRange range;
        range.firstIndexByte = firstIndexByte;
        range.indexCount = indexCount;
        range.vertexCount = 4;
        return range;
    }

    CanvasRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    SharedGfxBuffer* m_Vertices = nullptr;
    SharedGfxBuffer* m_Indices = nullptr;
    SharedShaderPropertySheet* m_Sheets[2] = {};
    int m_DeclarationStandIn = 0;
    // Only the address matters: the tests compare it with the declaration that arrives in a draw.
    // It must not be read through, as it points to an int.
    VertexDeclaration* m_Declaration = reinterpret_cast<VertexDeclaration*>(&m_DeclarationStandIn);
};

TEST_F(CanvasBatchTest, ANodeDrawsTheSubBatchesInOrderEachAfterItsSheetAndHoldsItsOwnReferences)
{
    Camera& camera = MakeCamera();
    const size_t pooled = GetCanvasBatchIntermediateRendererPool().GetLiveCount();
    CanvasBatchIntermediateRenderer* batch = AddBatch(nullptr, &camera);
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(pooled + 1, GetCanvasBatchIntermediateRendererPool().GetLiveCount());
    EXPECT_EQ(5, batch->GetLayer());
    // One reference is the fixture's and one the renderer's. Creating a node below raises this to
    // 3, and clearing the camera's list brings it back to 2.
    EXPECT_EQ(2u, m_Vertices->GetRefCount());
    EXPECT_EQ(2u, m_Indices->GetRefCount());
    batch->AddSubBatch(Range(0, 6), m_Sheets[0]);
    batch->AddSubBatch(Range(12, 3), nullptr); // draws with the sheet set before it
    batch->AddSubBatch(Range(18, 9), m_Sheets[1]);
    EXPECT_EQ(2u, m_Sheets[0]->GetRefCount());

    RenderNodeQueue queue(kMemDefault);
    BaseRenderer* const renderers[1] = {batch};
    AddRenderersToRenderNodeQueue(renderers, 1, queue);
    ASSERT_EQ(1u, queue.GetNodeCount());
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(7u, node.sortTieBreak);
    ASSERT_NE(nullptr, node.renderCallback);
    EXPECT_EQ(3u, m_Vertices->GetRefCount());
    EXPECT_EQ(3u, m_Sheets[1]->GetRefCount());

    // The list clearing first does not take the node's buffers and sheets from it.
    camera.ClearIntermediateRenderers(0);
    EXPECT_EQ(pooled, GetCanvasBatchIntermediateRendererPool().GetLiveCount());
    EXPECT_EQ(2u, m_Vertices->GetRefCount());
    ChannelAssigns channels;
    // Runs after the renderer has returned to its pool, so the callback can draw only from what
    // the node itself holds.
    node.renderCallback(queue, 0, channels, 0);

    const struct
    {
        bool isDraw;
        float tint;
        uint32_t firstIndexByte, indexCount;
    } kExpected[] = {{false, 0.25F, 0, 0}, {true, 0, 0, 6}, {true, 0, 12, 3}, {false, 0.75F, 0, 0}, {true, 0, 18, 9}};
    // Fatal on a mismatch, because the loop below indexes the recorded events by the expected
    // count.
    ASSERT_EQ(std::size(kExpected), m_Device.events.size());
    for (size_t i = 0; i < std::size(kExpected); ++i)
    {
        const CanvasRecordingDevice::Event& seen = m_Device.events[i];
        ASSERT_EQ(kExpected[i].isDraw, seen.isDraw) << i;
        if (!seen.isDraw)
        {
            EXPECT_EQ(kExpected[i].tint, seen.tint) << i;
            continue;
        }
        EXPECT_EQ(kExpected[i].firstIndexByte, seen.firstIndexByte) << i;
        EXPECT_EQ(kExpected[i].indexCount, seen.indexCount) << i;
        EXPECT_EQ(m_Indices->GetGfxBuffer(), seen.indices) << i;
        EXPECT_EQ(m_Vertices->GetGfxBuffer(), seen.vertices) << i;
        EXPECT_EQ(20u, seen.stride) << i;
        EXPECT_EQ(m_Declaration, seen.declaration) << i;
    }
    queue.Cleanup(); // the node's references go: the fixture checks that none is left
}

TEST_F(CanvasBatchTest, ADeletedCanvasOrNoSubBatchLeavesARendererThatAddsNoNode)
{
    Camera& camera = MakeCamera();
    // A local that is gone before TearDown clears the global list, so the renderers must have left
    // it by then.
    AssetUserList canvas;
    CanvasBatchIntermediateRenderer* empty = AddBatch(&canvas, nullptr);
    CanvasBatchIntermediateRenderer* filled = AddBatch(&canvas, &camera);
    ASSERT_NE(nullptr, empty);
    ASSERT_NE(nullptr, filled);
    filled->AddSubBatch(Range(0, 6), m_Sheets[0]);
    // Both batches count as users although one is in the global list and the other in the
    // camera's.
    EXPECT_EQ(2u, canvas.GetCount());
    EXPECT_EQ(1u, NodesSeenBy(camera)); // the empty one adds none

    // Takes effect at once: the sub-batches, the sheet and both renderers' buffer references go
    // here, while the renderers themselves stay in their lists until those are cleared.
    canvas.NotifyDeletedAndClear();
    EXPECT_EQ(0u, filled->GetSubBatchCount());
    EXPECT_EQ(1u, m_Sheets[0]->GetRefCount());
    EXPECT_EQ(1u, m_Vertices->GetRefCount());
    EXPECT_EQ(0u, NodesSeenBy(camera));
    // Destroyed with their lists as usual, without releasing anything twice (the fixture checks).
    camera.ClearIntermediateRenderers(0);
}
} // namespace

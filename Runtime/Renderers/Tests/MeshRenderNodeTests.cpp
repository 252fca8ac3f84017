// Mesh render nodes: the job form of preparation agrees with the main-thread form and hands on
// exactly the renderers that need main-thread work; nodes hold the mesh until the queue is cleaned.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LightProbesWriter.h"

namespace
{
// Filled by RecordingMainThreadPreparation. The list outlives a single test, so a test that
// compares it must clear it before it registers the recording callback. Nothing guards it against
// concurrent writes, so the recorder may stand only in the main-thread place of the registration.
std::vector<int> s_HandedOnIDs;

// Stands in for the main-thread form and still does the real work by forwarding, so the queue gets
// its nodes as usual. One ID is stored per call, which lets a test tell a renderer handed on twice
// from one handed on once.
void RecordingMainThreadPreparation(RenderNodeQueuePrepareThreadContext& context)
{
    // Read before the forwarding call, which takes the context by non-const reference and may
    // therefore change what CurrentRenderer() returns.
    s_HandedOnIDs.push_back(context.CurrentRenderer()->GetRendererInstanceID());
    MeshRenderer::PrepareMeshRenderNodes<false>(context);
}

// The parts of a node that must match between two queues built from the same renderers. Pointers
// such as customData are left out, since two queues need not share them.
struct NodeSummary
{
    int instanceID;
    uint32_t meshID, batchFlags, layer;
    float x;
    // Orders by instance ID alone although equality compares all five fields. That is enough for
    // sorting because a renderer appears at most once in the queues compared here.
    bool operator<(const NodeSummary& o) const { return instanceID < o.instanceID; }
    bool operator==(const NodeSummary& o) const
    {
        return instanceID == o.instanceID && meshID == o.meshID && batchFlags == o.batchFlags && layer == o.layer &&
               x == o.x;
    }
};

// Gives the tests one triangle mesh that is already uploaded, a null device, and renderers that
// TearDown destroys. No device is current once SetUp ends, so a test that uploads or frees buffers
// must set one itself and clear it again. Tests may register other preparation callbacks, because
// TearDown puts the usual pair back.
class MeshRenderNodeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Remembers who made the job system. If one already runs it is shared and left running, so
        // TearDown destroys only what this fixture created.
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        m_Mesh->SetVertices(positions, 3);
        const uint32_t triangle[3] = {0, 1, 2};
        ASSERT_TRUE(m_Mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        // Uploaded once up front, so that only the renderers' own state sends nodes to the main thread.
        SetGfxDevice(&m_Device);
        m_Mesh->CreateMesh();
        SetGfxDevice(nullptr);
        // The hand-on tests rest on this: a mesh still waiting for upload would be a second reason
        // for a renderer to go to the main thread, and the lists of expected IDs would no longer
        // match.
        ASSERT_FALSE(m_Mesh->NeedsUpload());
    }
    void TearDown() override
    {
        // The registration is shared by all tests in the process. Left in place, a test's recorder
        // would go on filling s_HandedOnIDs, or a null job form would keep later tests off the job
        // path.
        RegisterPrepareRenderNodesCallback(kRendererMesh, &MeshRenderer::PrepareMeshRenderNodes<false>,
                                           &MeshRenderer::PrepareMeshRenderNodes<true>);
        // The objects go before the mesh, so no renderer made here still refers to the mesh when
        // it is destroyed.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        // The mesh's buffers go back to the device that made them.
        SetGfxDevice(&m_Device);
        DestroySingleObject(m_Mesh);
        SetGfxDevice(nullptr);
        Renderer::UpdateAllRenderersInternal(true);
        // Comes last, after the objects and the mesh are gone and the renderers have been updated,
        // so none of those steps runs without a job system.
        if (m_OwnJobs)
            DestroyJobSystem();
    }
    // Sets the mesh straight on the renderer, with no mesh filter involved. The scene handle is
    // not ready on return: callers run Renderer::UpdateAllRenderersInternal first and then read
    // GetSceneHandle(). With withMesh false the renderer yields no node, which the tests use for
    // the skipping cases.
    MeshRenderer& MakeRenderer(float x, bool withMesh = true)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Node", true, 0, "Transform", "MeshRenderer", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponentTransform()->SetPosition(Vector3f(x, 0, 0));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        if (withMesh)
            renderer.SetSharedMesh(m_Mesh);
        return renderer;
    }
    // Copies the comparable fields out of the queue and sorts them by instance ID, because jobs
    // may finish in a different order from the main thread. The result stays valid after the queue
    // is cleaned up.
    static std::vector<NodeSummary> Summaries(RenderNodeQueue& queue)
    {
        std::vector<NodeSummary> out;
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            // The translation of the world matrix is the x given to MakeRenderer, as these objects
            // have no parent. It shows that a node carries its own renderer's transform and not a
            // neighbour's.
            out.push_back({node.instanceID, node.meshID, node.batchFlags, node.layer,
                           node.rendererData.m_TransformInfo.worldMatrix.GetPosition().x});
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    bool m_OwnJobs = false;
    Mesh* m_Mesh = nullptr;
    // A member and not a local, since the mesh's buffers are made by it in SetUp and must go back
    // to it in TearDown.
    NullGfxDevice m_Device;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(MeshRenderNodeTest, JobsAgreeWithTheMainThreadAndHandOnExactlyTheDirtyRenderers)
{
    const int kCount = 10000;
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < kCount; ++i)
        renderers.push_back(&MakeRenderer(float(i)));
    // One renderer without a mesh gives no node.
    renderers.push_back(&MakeRenderer(-1, false));
    Renderer::UpdateAllRenderersInternal(true);
    std::vector<int> handles;
    for (MeshRenderer* renderer : renderers)
    {
        ASSERT_TRUE(renderer->IsInScene());
        handles.push_back(renderer->GetSceneHandle());
    }
    // Marks indices 0, 7, 14 up to 9996, which makes 1429 renderers, and collects their IDs. The
    // renderer without a mesh sits at index 10000 and is never marked, so its ID must not turn up
    // among those handed on.
    auto markDirty = [&](std::set<int>& ids)
    {
        for (int i = 0; i < kCount; i += 7)
        {
            renderers[size_t(i)]->TransformChanged(0);
            ids.insert(renderers[size_t(i)]->GetInstanceID());
        }
    };

    std::set<int> dirty;
    markDirty(dirty);
    s_HandedOnIDs.clear();
    // Only the main-thread form is replaced. The job form stays the real one, so what the recorder
    // sees is exactly what the jobs chose to pass on.
    RegisterPrepareRenderNodesCallback(kRendererMesh, &RecordingMainThreadPreparation,
                                       &MeshRenderer::PrepareMeshRenderNodes<true>);
    RenderNodeQueue jobs(kMemDefault);
    EXPECT_TRUE(EndRenderQueueExtraction(
        BeginRenderQueueExtraction(jobs, GetRendererScene(), handles.data(), handles.size(), 0)));
    EXPECT_EQ(dirty, std::set<int>(s_HandedOnIDs.begin(), s_HandedOnIDs.end()));
    // The set comparison above hides repeats. Equal sizes show that no renderer was handed on
    // twice.
    EXPECT_EQ(dirty.size(), s_HandedOnIDs.size());

    // The same renderers prepared on the main thread only (no job form registered).
    std::set<int> again;
    // Marked afresh so that the second extraction meets the same dirty renderers as the first. The
    // IDs collected here are not compared with anything.
    markDirty(again);
    // With a null job form the whole list is prepared by the main-thread form, which gives the
    // reference result for the jobs.
    RegisterPrepareRenderNodesCallback(kRendererMesh, &MeshRenderer::PrepareMeshRenderNodes<false>, nullptr);
    RenderNodeQueue mainThread(kMemDefault);
    EXPECT_TRUE(EndRenderQueueExtraction(
        BeginRenderQueueExtraction(mainThread, GetRendererScene(), handles.data(), handles.size(), 0)));

    // 10001 handles went in and 10000 nodes come out: the renderer without a mesh takes no slot.
    // This is an assertion because front() below needs at least one node.
    ASSERT_EQ(uint32_t(kCount), jobs.GetNodeCount());
    const std::vector<NodeSummary> fromJobs = Summaries(jobs);
    EXPECT_TRUE(fromJobs == Summaries(mainThread));
    // The summaries are sorted by ID and not by position, so the largest x has to be searched for.
    // It must be 9999, the position of the last renderer with a mesh, which a float holds exactly.
    float farthest = 0;
    for (const NodeSummary& node : fromJobs)
        farthest = std::max(farthest, node.x);
    EXPECT_EQ(float(kCount - 1), farthest);
    EXPECT_EQ(3u, fromJobs.front().batchFlags);
    EXPECT_EQ(m_Mesh->GetMeshID(), fromJobs.front().meshID);
    // Every node holds the mesh's records until its queue is cleaned up.
    const uint32_t held = m_Mesh->GetSharedMeshData().GetRefCount();
    jobs.Cleanup();
    mainThread.Cleanup();
    EXPECT_EQ(held - 2 * uint32_t(kCount), m_Mesh->GetSharedMeshData().GetRefCount());
}

TEST_F(MeshRenderNodeTest, AnAdditionalStreamsMeshWaitingForUploadIsUploadedOnTheMainThread)
{
    MeshRenderer& renderer = MakeRenderer(0);
    MeshRenderer& plain = MakeRenderer(1);
    // This mesh is never passed to CreateMesh by the test, unlike the fixture's own, so its upload
    // is still pending when extraction starts. It has vertices and colours but no indices.
    Mesh* streams = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    streams->SetVertices(positions, 3);
    const ColorRGBA32 colours[3] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                    ColorRGBA32(0, 0, 255, 255)};
    streams->SetColors(colours, 3);
    ASSERT_TRUE(streams->NeedsUpload());
    renderer.SetAdditionalVertexStreams(streams);
    Renderer::UpdateAllRenderersInternal(true);
    const int handles[] = {renderer.GetSceneHandle(), plain.GetSceneHandle()};
    // Refreshed here, so that only the pending upload can send a renderer to the main thread.
    renderer.GetWorldAABB();
    plain.GetWorldAABB();

    s_HandedOnIDs.clear();
    RegisterPrepareRenderNodesCallback(kRendererMesh, &RecordingMainThreadPreparation,
                                       &MeshRenderer::PrepareMeshRenderNodes<true>);
    // The pending upload happens during extraction and needs a current device. The fixture leaves
    // none set.
    SetGfxDevice(&m_Device);
    LogCapture log;
    RenderNodeQueue queue(kMemDefault);
    EndRenderQueueExtraction(BeginRenderQueueExtraction(queue, GetRendererScene(), handles, 2, 0));
    SetGfxDevice(nullptr);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // Comparing vectors checks both who was handed on and how often: one entry, for the renderer
    // with the extra streams. The plain renderer stays with the jobs.
    EXPECT_EQ(std::vector<int>{renderer.GetInstanceID()}, s_HandedOnIDs);
    EXPECT_FALSE(streams->NeedsUpload());
    ASSERT_EQ(2u, queue.GetNodeCount());
    for (uint32_t i = 0; i < 2; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
        ASSERT_NE(nullptr, data);
        // The two nodes may come in either order, so they are told apart by instance ID. The
        // comparison of two booleans demands extra stream data on the first renderer's node and
        // its absence on the other.
        EXPECT_EQ(node.instanceID == renderer.GetInstanceID(), data->GetAdditionalMeshData() != nullptr);
    }
    // The queue lets go of the nodes before the streams mesh is destroyed. The device is set again
    // for that, since the uploaded buffers belong to it.
    queue.Cleanup();
    SetGfxDevice(&m_Device);
    DestroySingleObject(streams);
    SetGfxDevice(nullptr);
}

// Records which buffers are deleted.
class BufferDeletionDevice : public NullGfxDevice
{
public:
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // The pointer is noted before the base class deletes the buffer. Afterwards the set's
        // entries serve only for comparison and counting and must not be dereferenced.
        deleted.insert(buffer);
        NullGfxDevice::DeleteBuffer(buffer);
    }
    std::set<GfxBuffer*> deleted;
};

// Destroying or re-uploading a mesh deleted the device buffers that this frame's nodes still drew.
TEST_F(MeshRenderNodeTest, NodesKeepTheBuffersTheyDrawWhenTheMeshIsReuploadedOrDestroyed)
{
    // A local device, so the queues must be cleaned up and the current device cleared before the
    // test returns; otherwise the global pointer would outlive the object.
    BufferDeletionDevice device;
    SetGfxDevice(&device);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh->SetVertices(positions, 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    // Made without the fixture's mesh and then given this test's own, so that the mesh can be
    // destroyed midway and the buffers seen by the recording device are its alone.
    MeshRenderer& renderer = MakeRenderer(0, false);
    renderer.SetSharedMesh(mesh);
    BaseRenderer* renderers[] = {&renderer};
    // Asks a node's draw record which buffers it would bind, and returns the index buffer with the
    // first vertex stream's buffer. The check inside is an EXPECT because a fatal assertion cannot
    // be used in a function that returns a value.
    auto buffersOf = [](const RenderNode& node)
    {
        MeshBuffers buffers;
        DrawBuffersRange range;
        EXPECT_TRUE(static_cast<const MeshRenderingData*>(node.customData)
                        ->ExtractMeshBuffersAndDrawRange(1u << kShaderChannelVertex, 0, buffers, range, false, false));
        return std::make_pair(buffers.indexBuffer, buffers.vertexStreams[0].buffer);
    };

    // A node made, then the mesh edited and uploaded again in the same frame.
    RenderNodeQueue first(kMemDefault);
    AddRenderersToRenderNodeQueue(renderers, 1, first);
    ASSERT_EQ(1u, first.GetNodeCount());
    const auto before = buffersOf(first.GetNode(0));
    // The test has not called CreateMesh yet, so buffers being present here shows that adding the
    // renderer got the mesh uploaded.
    ASSERT_NE(nullptr, before.first);
    ASSERT_NE(nullptr, before.second);
    const Vector3f moved[3] = {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)};
    mesh->SetVertices(moved, 3);
    // Uploads the moved vertices while the first queue still holds a node. The old buffers must
    // neither be deleted nor be swapped inside that node, which the next checks establish.
    mesh->CreateMesh();
    EXPECT_TRUE(device.deleted.empty());
    const auto after = buffersOf(first.GetNode(0));
    EXPECT_EQ(before, after) << "the node still names what it drew";

    // A second node, then the mesh destroyed: both nodes' buffers live until their queues go.
    RenderNodeQueue second(kMemDefault);
    AddRenderersToRenderNodeQueue(renderers, 1, second);
    ASSERT_EQ(1u, second.GetNodeCount());
    const auto current = buffersOf(second.GetNode(0));
    EXPECT_NE(before.second, current.second) << "the upload went into buffers of the mesh's own";
    // The renderer still refers to the mesh here, but only the nodes keep its buffers alive from
    // now on.
    DestroySingleObject(mesh);
    EXPECT_TRUE(device.deleted.empty());
    first.Cleanup();
    // Exactly the pair named by the first node goes, so its queue was the last holder of the
    // earlier upload and had no part in the later one.
    EXPECT_EQ((std::set<GfxBuffer*>{before.first, before.second}), device.deleted);
    second.Cleanup();
    // Two buffers went with the first queue and two more go with the second, among them the vertex
    // buffer of the second upload.
    EXPECT_EQ(4u, device.deleted.size());
    EXPECT_EQ(1u, device.deleted.count(current.second));
    SetGfxDevice(nullptr);
}

TEST_F(MeshRenderNodeTest, ExtractedNodesHoldTheirRenderersOwnPropertyValuesUntilCleanedUp)
{
    std::vector<MeshRenderer*> renderers;
    std::vector<int> handles;
    for (int i = 0; i < 300; ++i)
        renderers.push_back(&MakeRenderer(float(i)));
    // Only renderer 150 gets a property sheet. The hash is computed by hand after the value is
    // set, because the nodes' hashes are compared with it below.
    ShaderPropertySheet& sheet = renderers[150]->GetCustomPropertiesRememberToUpdateHash();
    sheet.SetFloat(Lumivex::FastPropertyName("_NodeTestTint"), 0.5F);
    sheet.ComputeHash();
    Renderer::UpdateAllRenderersInternal(true);
    for (MeshRenderer* renderer : renderers)
        handles.push_back(renderer->GetSceneHandle());
    // Half dirty, so that nodes are made both on the jobs and on the main thread.
    for (size_t i = 0; i < renderers.size(); i += 2)
        renderers[i]->TransformChanged(0);
    RenderNodeQueue queue(kMemDefault);
    EndRenderQueueExtraction(BeginRenderQueueExtraction(queue, GetRendererScene(), handles.data(), handles.size(), 0));
    ASSERT_EQ(300u, queue.GetNodeCount());
    int withSheet = 0;
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Renderers without a sheet leave the pointer null. Counting the others in withSheet
        // proves that the sheet reached one node and did not spread to its neighbours.
        if (node.customProperties == nullptr)
            continue;
        ++withSheet;
        EXPECT_EQ(renderers[150]->GetInstanceID(), node.instanceID);
        // Compares addresses: the node points at the renderer's own sheet and does not hold a
        // copy. Index 150 is even, so this renderer is among the dirty ones.
        EXPECT_EQ(&sheet, node.customProperties);
        EXPECT_EQ(sheet.GetHash(), node.customPropertiesHash);
        EXPECT_EQ(sheet.GetLayoutHash(), node.customPropertiesLayoutHash);
    }
    EXPECT_EQ(1, withSheet);
    // One reference is the renderer's and one the node's. Cleanup must drop the node's and leave
    // the count at 1.
    EXPECT_EQ(2u, renderers[150]->GetCustomProperties()->GetRefCount());
    queue.Cleanup();
    EXPECT_EQ(1u, renderers[150]->GetCustomProperties()->GetRefCount());
}

TEST_F(MeshRenderNodeTest, AddedDirectlyANodeNeedsAMeshAndShadowPassesSkipNonCasters)
{
    MeshRenderer& drawn = MakeRenderer(3);
    MeshRenderer& empty = MakeRenderer(4, false);
    RenderNodeQueue queue(kMemDefault);
    // AddAsRenderNode writes into a slot that already exists, so the array is grown first. Slot 0
    // is offered to the renderer without a mesh and slot 1 to the drawn one.
    queue.GetNodes().resize_initialized(2, RenderNode());
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    // Returns -1 when no node was made, and the index of the filled slot otherwise, as the next
    // call shows with 1.
    EXPECT_EQ(-1, empty.AddAsRenderNode(queue, {&empty, kLODFadeDisabled, 0, &allocator}));
    ASSERT_EQ(1, drawn.AddAsRenderNode(queue, {&drawn, kLODFadeDisabled, 1, &allocator}));
    const RenderNode& node = queue.GetNode(1);
    // A node added this way has no batch flags, whereas the extraction test above finds 3 on its
    // nodes.
    EXPECT_EQ(0u, node.batchFlags);
    EXPECT_EQ(drawn.GetInstanceID(), node.instanceID);
    ASSERT_NE(nullptr, node.customData);
    EXPECT_EQ(drawn.GetInstanceID(), static_cast<MeshRenderingData*>(node.customData)->GetRendererInstanceID());
    queue.Cleanup();

    // Shadow-caster passes drop renderers that cast no shadows.
    Renderer::UpdateAllRenderersInternal(true);
    MeshRenderer& caster = MakeRenderer(5);
    Renderer::UpdateAllRenderersInternal(true);
    // Both bounds are brought up to date before shadow casting is switched off, so the two
    // renderers differ only in that setting when they are extracted.
    drawn.GetWorldAABB();
    caster.GetWorldAABB();
    drawn.SetCastShadows(0);
    const int handles[2] = {drawn.GetSceneHandle(), caster.GetSceneHandle()};
    RenderNodeQueue shadows(kMemDefault);
    EXPECT_TRUE(EndRenderQueueExtraction(
        BeginRenderQueueExtraction(shadows, GetRendererScene(), handles, 2, kExtractShadowCastersOnly)));
    ASSERT_EQ(1u, shadows.GetNodeCount());
    EXPECT_EQ(caster.GetInstanceID(), shadows.GetNode(0).instanceID);
    shadows.Cleanup();
    // With a count of zero there is nothing to extract, and the begin call returns null. The end
    // call accepts that null and answers false, so callers can chain the two without a test
    // between.
    EXPECT_EQ(nullptr, BeginRenderQueueExtraction(shadows, GetRendererScene(), handles, 0, 0));
    EXPECT_FALSE(EndRenderQueueExtraction(nullptr));
}
TEST_F(MeshRenderNodeTest, SpentPageMemoryGivesNoNodesAndOneMessage)
{
    // A queue whose page allocator was spent kept nodes with no draw record and logged per renderer.
    const int kCount = 300;
    std::vector<int> handles;
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < kCount; ++i)
        renderers.push_back(&MakeRenderer(float(i)));
    Renderer::UpdateAllRenderersInternal(true);
    for (MeshRenderer* renderer : renderers)
        handles.push_back(renderer->GetSceneHandle());
    // Taken before any node exists. After the failed extraction the count must be back here, or
    // the renderers that got no node would have kept the mesh's records alive.
    const uint32_t held = m_Mesh->GetSharedMeshData().GetRefCount();

    RenderNodeQueue queue(kMemDefault);
    // Takes all kMaxPages pages with requests of 16 bytes, so the next request for a page must
    // fail although hardly any memory is in use.
    for (int i = 0; i < AtomicPageAllocator::kMaxPages; ++i)
        ASSERT_NE(nullptr, queue.GetPageAllocator().AllocatePage(16));
    {
        // The capture is confined to this block, so the count covers the failed extraction and the
        // direct call together and nothing that follows.
        LogCapture log;
        EndRenderQueueExtraction(
            BeginRenderQueueExtraction(queue, GetRendererScene(), handles.data(), handles.size(), 0));
        EXPECT_EQ(0u, queue.GetNodeCount());
        // The array must shrink as well as the count, so that no empty slot is left for a later
        // reader to draw.
        EXPECT_EQ(0u, queue.GetNodes().size());
        PerThreadPageAllocator allocator(queue.GetPageAllocator());
        // The failed extraction left the array empty, so the direct call needs a slot of its own
        // before it can be tried.
        queue.GetNodes().resize_initialized(1, RenderNode());
        EXPECT_EQ(-1, renderers[0]->AddAsRenderNode(queue, {renderers[0], kLODFadeDisabled, 0, &allocator}));
        // 300 renderers and one direct call all ran out of memory, yet a single message is
        // expected for this queue.
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos,
                  log.Text().find("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB"));
    }
    EXPECT_EQ(held, m_Mesh->GetSharedMeshData().GetRefCount());
    queue.Cleanup();

    // Once the pages are back, the same renderers flatten again.
    EXPECT_TRUE(EndRenderQueueExtraction(
        BeginRenderQueueExtraction(queue, GetRendererScene(), handles.data(), handles.size(), 0)));
    EXPECT_EQ(uint32_t(kCount), queue.GetNodeCount());
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        EXPECT_NE(nullptr, queue.GetNode(i).customData);
    queue.Cleanup();
}
TEST_F(MeshRenderNodeTest, ExtractionGivesContiguousNodesWhateverTheRangesAndDeferrals)
{
    // Every third renderer needs main-thread work, so jobs leave gaps that later ranges must fill.
    const int kCounts[] = {1, 127, 128, 129, 300, 5000};
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 5000; ++i)
        renderers.push_back(&MakeRenderer(float(i)));
    Renderer::UpdateAllRenderersInternal(true);
    const uint32_t held = m_Mesh->GetSharedMeshData().GetRefCount();
    for (int count : kCounts)
    {
        SCOPED_TRACE(count);
        std::vector<int> handles;
        std::set<int> expected;
        for (int i = 0; i < count; ++i)
        {
            // The renderers are shared by all the rounds, so they are marked again in each one and
            // do not depend on what the previous extraction left behind.
            if (i % 3 == 1)
                renderers[size_t(i)]->TransformChanged(0);
            handles.push_back(renderers[size_t(i)]->GetSceneHandle());
            expected.insert(renderers[size_t(i)]->GetInstanceID());
        }
        RenderNodeQueue queue(kMemDefault);
        EXPECT_TRUE(EndRenderQueueExtraction(
            BeginRenderQueueExtraction(queue, GetRendererScene(), handles.data(), handles.size(), 0)));
        ASSERT_EQ(uint32_t(count), queue.GetNodeCount());
        // The array's size must equal the node count, so no spare slots remain after the gaps have
        // been closed.
        ASSERT_EQ(size_t(count), queue.GetNodes().size());
        std::set<int> seen;
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            // insert() reports false for an ID already present, which catches a node that was
            // copied to fill a gap and also left in its old place.
            EXPECT_TRUE(seen.insert(node.instanceID).second) << "node " << i << " appears twice";
            EXPECT_NE(nullptr, node.customData) << "node " << i;
        }
        EXPECT_EQ(expected, seen);
        queue.Cleanup();
        // The baseline must return after each round. A node moved without its reference, or
        // counted twice, would show here as a drift.
        EXPECT_EQ(held, m_Mesh->GetSharedMeshData().GetRefCount());
    }
}

TEST_F(MeshRenderNodeTest, AddedInOrderRenderersWithoutANodeLeaveNoSlot)
{
    MeshRenderer& first = MakeRenderer(1);
    MeshRenderer& empty = MakeRenderer(2, false);
    MeshRenderer& last = MakeRenderer(3);
    BaseRenderer* const renderers[3] = {&first, &empty, &last};
    RenderNodeQueue queue(kMemDefault);
    // The renderer without a mesh is in the middle, so the last one must move up: input position 2
    // becomes node 1. The x of 3 checked below shows that its data came along with its ID.
    AddRenderersToRenderNodeQueue(renderers, 3, queue);
    ASSERT_EQ(2u, queue.GetNodeCount());
    EXPECT_EQ(2u, queue.GetNodes().size());
    EXPECT_EQ(first.GetInstanceID(), queue.GetNode(0).instanceID);
    EXPECT_EQ(last.GetInstanceID(), queue.GetNode(1).instanceID);
    EXPECT_EQ(3.0F, queue.GetNode(1).rendererData.m_TransformInfo.worldMatrix.GetPosition().x);
    // A second call appends to the queue and leaves the two earlier nodes in place, so the new
    // node is number 2.
    AddRenderersToRenderNodeQueue(renderers, 1, queue);
    ASSERT_EQ(3u, queue.GetNodeCount());
    EXPECT_EQ(first.GetInstanceID(), queue.GetNode(2).instanceID);
    queue.Cleanup();
}
} // namespace

namespace
{
// Two probe cells: cell 0 around the origin, cell 1 around x = 10.
class MeshRenderNodeProbeTest : public MeshRenderNodeTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, as it creates the mesh and the job system. A failed
        // assertion there returns only from the base function, hence the explicit check that
        // follows.
        MeshRenderNodeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Probes = static_cast<LightProbes*>(
            Object::Produce(TypeOf<LightProbes>(), 0, kMemBaseObject, kCreateObjectDefault));
        LightProbes::LightProbeData data;
        // Four corners per cell, at x, x + 5 and 5 up on y and z. The point (0.5, 0.5, 0) lies
        // (1.5, 1.5, 1) from the first corner of cell 0; these add up to 4, less than 5, so it is
        // inside. The same holds for (10.5, 0.5, 0) and cell 1.
        for (float x : {-1.0f, 9.0f})
        {
            data.positions.push_back(Vector3f(x, -1, -1));
            data.positions.push_back(Vector3f(x + 5, -1, -1));
            data.positions.push_back(Vector3f(x, 4, -1));
            data.positions.push_back(Vector3f(x, -1, 4));
        }
        data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3, {1, 1, 1, 1}));
        data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 4, 5, 6, 7, {0, 0, 0, 0}));
        m_Probes->SetData(data);
        m_Settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        m_Settings->SetLightProbes(m_Probes);
        // The settings are looked up through a context shared by the process, so the current
        // pointer is kept and put back in TearDown.
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        // The context lets go of the test's settings before they are destroyed, and the settings
        // go before the probes they refer to. The base fixture, set up first, is torn down last.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_SavedSettings);
        DestroySingleObject(m_Settings);
        DestroySingleObject(m_Probes);
        MeshRenderNodeTest::TearDown();
    }

    LightProbes* m_Probes = nullptr;
    LightmapSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
};

// Reads the usage from the node's own flags, which may differ from the renderer's setting: a
// renderer asking for 2 without a volume gets a node with 1.
uint32_t LightProbeUsageOf(const RenderNode& node)
{
    return (node.rendererData.m_RendererFlags & BaseRenderer::kLightProbeUsageMask) >>
           BaseRenderer::kLightProbeUsageShift;
}
} // namespace

TEST_F(MeshRenderNodeProbeTest, NodesSampleTheProbesTheirRendererAsksForOnEveryPath)
{
    // The triangle's bounds centre is (x + 0.5, 0.5, 0): inside cell 0 at x = 0, cell 1 at x = 10.
    struct Case
    {
        const char* name;
        float x;
        int usage;
        bool explicitCoordinates;
        bool anchored; // anchor at (10.5, 0.5, 0)
        // The renderer's last tetrahedron before the run. With explicit coordinates the same field
        // is taken as a probe index, so 5 passes through unchanged.
        int hint;
        uint32_t nodeUsage;
        int nodeIndex;   // the node's tetrahedron (a probe index for explicit coordinates)
        int hintAfter;   // the renderer's last tetrahedron afterwards
    };
    // In the second case the search starts from hint 1 but the bounds centre (0.5, 0.5, 0) is in
    // cell 0, so both the node and the renderer end with 0. With probes off, the node gets -1 and
    // the hint is left as it was.
    const Case kCases[] = {
        {"blend probes find the cell around the bounds", 10, 1, false, false, -1, 1, 1, 1},
        {"a volume asked for but missing blends probes", 0, 2, false, false, 1, 1, 0, 0},
        {"probes off: no lookup, the hint stays", 0, 0, false, false, 1, 0, -1, 1},
        {"usage 3 acts as off", 10, 3, false, false, 0, 3, -1, 0},
        {"explicit coordinates name the stored probe", 0, 1, true, false, 5, 1, 5, 5},
        {"an anchor is sampled where it stands", 0, 1, false, true, -1, 1, 1, 1},
    };
    GameObject& anchorObject = CreateGameObjectWithHideFlags("Anchor", true, 0, "Transform", nullptr);
    m_GameObjects.push_back(&anchorObject);
    Transform& anchor = *anchorObject.QueryComponentTransform();
    // Inside cell 1, while the anchored renderer itself stands in cell 0. An index of 1 can
    // therefore come only from the anchor.
    anchor.SetPosition(Vector3f(10.5f, 0.5f, 0));

    enum Path
    {
        kJobs,
        kMainThread,
        kAddedDirectly
    };
    for (const Case& c : kCases)
    {
        for (Path path : {kJobs, kMainThread, kAddedDirectly})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", path " << int(path));
            // A new renderer for each case and path, so a hint written by one path cannot help the
            // next.
            MeshRenderer& renderer = MakeRenderer(c.x);
            renderer.SetLightProbeUsage(c.usage);
            renderer.SetUseExplicitProbeCoordinates(c.explicitCoordinates);
            renderer.SetProbeAnchor(PPtr<Transform>(c.anchored ? &anchor : nullptr));
            renderer.SetLastLightProbeTetIndex(c.hint);
            Renderer::UpdateAllRenderersInternal(true);
            // Chooses the path: a changed transform sends the renderer to the main thread, while
            // refreshed bounds leave it to the jobs.
            if (path == kMainThread)
                renderer.TransformChanged(0);
            else
                renderer.GetWorldAABB();
            RenderNodeQueue queue(kMemDefault);
            if (path == kAddedDirectly)
            {
                BaseRenderer* one = &renderer;
                // The direct path takes no extraction flags, and the same probe results are
                // expected from it as from an extraction with kExtractLightProbes.
                AddRenderersToRenderNodeQueue(&one, 1, queue);
            }
            else
            {
                const int handle = renderer.GetSceneHandle();
                EXPECT_TRUE(EndRenderQueueExtraction(
                    BeginRenderQueueExtraction(queue, GetRendererScene(), &handle, 1, kExtractLightProbes)));
            }
            ASSERT_EQ(1u, queue.GetNodeCount());
            const RenderNode& node = queue.GetNode(0);
            EXPECT_EQ(c.nodeUsage, LightProbeUsageOf(node));
            // The usage is changed on the node alone. The renderer keeps what was asked for, so a
            // volume that appears later can still be used.
            EXPECT_EQ(c.usage, renderer.GetLightProbeUsage());
            EXPECT_EQ(-1, node.lightProbeProxyVolume);
            EXPECT_EQ(c.nodeIndex, node.probeCoordinates.tetIndex);
            EXPECT_EQ(c.hintAfter, renderer.GetLastLightProbeTetIndex());
            const float weightSum = node.probeCoordinates.weights[0] + node.probeCoordinates.weights[1] +
                                    node.probeCoordinates.weights[2] + node.probeCoordinates.weights[3];
            // Weights add up to 1 only after a lookup in a cell. They stay 0 when probes are off
            // and when explicit coordinates name a stored probe.
            EXPECT_FLOAT_EQ(c.nodeIndex >= 0 && !c.explicitCoordinates ? 1.0f : 0.0f, weightSum);
            // Reflection probes are chosen in bounds of the renderer's size, moved to the anchor.
            const AABB& bounds = renderer.GetWorldAABB();
            EXPECT_EQ(c.anchored ? anchor.GetPosition() : bounds.m_Center, node.reflectionProbeBounds.m_Center);
            EXPECT_EQ(bounds.m_Extent, node.reflectionProbeBounds.m_Extent);
            EXPECT_EQ(-1, node.reflectionProbes[0]);
            queue.Cleanup();
        }
    }
}

TEST_F(MeshRenderNodeProbeTest, ExtractionWithoutProbeDataLeavesNodesAndHintsAlone)
{
    MeshRenderer& renderer = MakeRenderer(10);
    renderer.SetLightProbeUsage(2);
    renderer.SetLastLightProbeTetIndex(0);
    Renderer::UpdateAllRenderersInternal(true);
    renderer.GetWorldAABB();
    const int handle = renderer.GetSceneHandle();
    RenderNodeQueue queue(kMemDefault);
    // The flags are 0, so probes are not looked up even though the fixture has set some. Usage 2
    // stays 2, and the hint stays 0 although the bounds centre at x = 10.5 is in cell 1.
    EXPECT_TRUE(EndRenderQueueExtraction(BeginRenderQueueExtraction(queue, GetRendererScene(), &handle, 1, 0)));
    ASSERT_EQ(1u, queue.GetNodeCount());
    EXPECT_EQ(2u, LightProbeUsageOf(queue.GetNode(0)));
    EXPECT_EQ(-1, queue.GetNode(0).probeCoordinates.tetIndex);
    EXPECT_EQ(0, renderer.GetLastLightProbeTetIndex());
    queue.Cleanup();
}

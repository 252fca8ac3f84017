// One-frame renderers: who draws them, what their nodes carry, and what is left once their mesh
// or their frame is gone.
#include <gtest/gtest.h>

#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
class IntermediateRendererTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_Mesh = MakeMesh();
    }
    void TearDown() override
    {
        GetGlobalIntermediateRenderers().Clear(0);
        if (m_Mesh != nullptr)
            DestroySingleObject(m_Mesh);
        if (m_OwnJobs)
            DestroyJobSystem();
        CameraFixture::TearDown();
    }
    static Mesh* MakeMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const uint32_t triangle[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        return mesh;
    }
    static Matrix4x4f At(const Vector3f& position)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 3) = position.x;
        m.Get(1, 3) = position.y;
        m.Get(2, 3) = position.z;
        return m;
    }
    static uint32_t NodesSeenBy(Camera& camera)
    {
        CullResults results;
        camera.Cull(results, 0);
        return results.GetOrCreateSharedRendererScene().GetRenderNodeQueue().GetNodeCount();
    }

    bool m_OwnJobs = false;
    Mesh* m_Mesh = nullptr;
};

TEST_F(IntermediateRendererTest, GlobalOnesAreSeenByEveryCameraACamerasOnlyByIt)
{
    Camera& first = MakeCamera(0, "First");
    Camera& second = MakeCamera(1, "Second");
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, nullptr);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, &first);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, -10)), m_Mesh, 0, 0, 1, true, 0, nullptr); // behind both
    EXPECT_EQ(2u, NodesSeenBy(first));
    EXPECT_EQ(1u, NodesSeenBy(second));
    first.ClearIntermediateRenderers(0);
    EXPECT_EQ(1u, NodesSeenBy(first));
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
    DestroySingleObject(doomed);
    CullResults results;
    camera.Cull(results, 0);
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
    EXPECT_EQ(1u, doomed->GetIntermediateUsers().GetCount());
    EXPECT_EQ(2u, m_Mesh->GetIntermediateUsers().GetCount());
    DestroySingleObject(doomed);
    EXPECT_EQ(nullptr, drawsDoomed->GetMesh());
    EXPECT_FALSE(drawsDoomed->IsLinked());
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
    const Lumivex::FastPropertyName tint("_Tint");
    ShaderPropertySheet block(kMemShader);
    block.SetFloat(tint, 0.25F);
    renderer->CopyCustomPropertiesFrom(block);
    const ShaderPropertySheet* own = renderer->GetCustomProperties();
    ASSERT_NE(nullptr, own);
    renderer->CopyCustomPropertiesFrom(block); // the same content: the same copy
    EXPECT_EQ(own, renderer->GetCustomProperties());
    block.SetFloat(tint, 0.75F); // later changes to the block stay out until copied again
    auto tintOf = [&](const ShaderPropertySheet& sheet) {
        const int at = sheet.FindProperty(tint, ShaderPropertySheet::kFloat);
        return at >= 0 ? *sheet.GetFloatValue(at) : -1.0F;
    };
    EXPECT_EQ(0.25F, tintOf(*own));

    CullResults results;
    camera.Cull(results, 0);
    const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
    ASSERT_EQ(1u, queue.GetNodeCount());
    const RenderNode& node = queue.GetNode(0);
    ASSERT_EQ(own, node.customProperties);
    EXPECT_EQ(own->GetLayoutHash(), node.customPropertiesHash);
    EXPECT_NE(0u, node.customPropertiesHash);
    EXPECT_EQ(0.25F, tintOf(*node.customProperties));
    renderer->CopyCustomPropertiesFrom(block);
    EXPECT_EQ(0.75F, tintOf(*renderer->GetCustomProperties()));
}

TEST_F(IntermediateRendererTest, InitialisationClampsLayersAndSubMeshesAndNodesCarryTheMesh)
{
    const struct
    {
        int layer, subMesh;
        bool withMesh;
        int storedLayer, storedSubMesh;
    } kCases[] = {{5, 0, true, 5, 0}, {31, 0, true, 31, 0}, {40, 0, true, 0, 0}, {-1, 0, true, 0, 0},
                  {0, 3, true, 0, 0}, {0, -2, true, 0, 0},  {0, 3, false, 0, 3}};
    IntermediateRenderers list;
    for (const auto& c : kCases)
    {
        MeshIntermediateRenderer* renderer = MeshIntermediateRenderer::Create();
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
    EXPECT_EQ(Vector3f(1, 2, 3), list.GetBoundingBoxes()[0].GetMin());

    RenderNodeQueue queue(kMemDefault);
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

TEST_F(IntermediateRendererTest, PooledKindsReturnTheirMemoryToThePoolAndOthersGoBackToTheHeap)
{
    IntermediateRendererPool& pool = GetMeshIntermediateRendererPool();
    EXPECT_STREQ("MeshIntermediateRenderer", pool.GetName());
    EXPECT_STREQ("CanvasBatchIntermediateRenderer", GetCanvasBatchIntermediateRendererPool().GetName());
    const size_t before = pool.GetLiveCount();
    Camera& camera = MakeCamera();
    MeshIntermediateRenderer* first = AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, &camera);
    AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 16);
    EXPECT_EQ(before + 2, pool.GetLiveCount());

    // The instanced kind is made on the heap: the list frees it there (a pool return would be a
    // double release under the address sanitizer) and the pool does not count it.
    Material* material = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Matrix4x4f matrices[2] = {At(Vector3f(0, 0, 10)), At(Vector3f(1, 0, 10))};
    ASSERT_NE(nullptr, CreateInstancedMeshIntermediateRenderer(*m_Mesh, 0, *material, 1, true, 0, &camera, matrices, 2,
                                                                nullptr));
    EXPECT_EQ(before + 2, pool.GetLiveCount());
    EXPECT_EQ(2u, camera.GetIntermediateRenderers().GetRendererCount());

    camera.ClearIntermediateRenderers(0);
    EXPECT_EQ(before + 1, pool.GetLiveCount());
    // The block freed last is the next one handed out.
    MeshIntermediateRenderer* again = AddMeshIntermediateRenderer(At(Vector3f(0, 0, 10)), m_Mesh, 0, 0, 1, true, 0, &camera);
    EXPECT_EQ(first, again);
    camera.ClearIntermediateRenderers(0);
    GetGlobalIntermediateRenderers().Clear(0);
    EXPECT_EQ(before, pool.GetLiveCount());
    DestroySingleObject(material);
}

TEST_F(IntermediateRendererTest, ThePoolsServeSeveralThreadsAtOnce)
{
    IntermediateRendererPool& pool = GetCanvasBatchIntermediateRendererPool();
    const size_t before = pool.GetLiveCount();
    constexpr int kRounds = 2000;
    auto churn = [](void* data) -> void* {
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
    for (Thread& worker : workers)
        worker.WaitForExit();
    EXPECT_EQ(before, pool.GetLiveCount());
}
} // namespace

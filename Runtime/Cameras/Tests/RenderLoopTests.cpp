// The render loop's per-render context and its opaque/transparent draw items.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Lighting/SharedRendererScene.h"

namespace
{
// Checks how a render loop's context is opened, replaced and cleaned up, and how scene nodes turn
// into opaque and transparent draw items with their sort distances. A test opens a context on a
// loop, calls PrepareFrame to take the sort mode from the camera, and only then builds the lists.
// CleanupAfterRenderLoop comes before DeleteRenderLoop. The scene is reference counted: the
// fixture holds one reference from SetUp to TearDown and each live context holds another, which
// the tests read through GetRefCount.
class RenderLoopTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_Scene = TAVLO_NEW(SharedRendererScene, kMemDefault)(kMemDefault);
    }
    void TearDown() override
    {
        if (m_Scene != nullptr)
            m_Scene->Release();
        CameraFixture::TearDown();
    }
    // A node with its bounds centred at centre, one material slot per entry of queues.
    void AddNode(const Vector3f& centre, const std::vector<int>& queues, uint32_t castShadows = 1,
                 StaticBatchInfo batch = StaticBatchInfo(), float fudge = 0.0F, uint32_t meshID = 0)
    {
        RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
        const uint32_t index = queue.GetNodeCount();
        // The new node takes the old count as its index. Its reference is fetched only after the
        // resize, since growing the array may move the nodes.
        queue.GetNodes().resize_initialized(index + 1, RenderNode());
        queue.SetNodeCount(index + 1);
        RenderNode& node = queue.GetNode(index);
        node.rendererData.m_TransformInfo.worldAABB = AABB(centre, Vector3f(1, 1, 1));
        // This sets the whole flags word, so the shadow mode is the only flag a test node can
        // carry.
        node.rendererData.m_RendererFlags = castShadows << BaseRenderer::kCastShadowsShift;
        node.rendererData.m_StaticBatchInfo = batch;
        node.sortingFudge = fudge;
        node.meshID = meshID;
        // Nodes keep raw pointers into the inner vectors. Growing the outer vector moves those
        // vectors but not their heap buffers, so earlier pointers stay valid; an inner vector must
        // not grow once its data has been handed to a node.
        m_Materials.emplace_back();
        // Slot j gets material ID 100 + j, so an item's ID tells which slot it came from.
        for (size_t j = 0; j < queues.size(); ++j)
            m_Materials.back().push_back({int(100 + j), queues[j]});
        node.materialCount = int(queues.size());
        node.materials = queues.empty() ? nullptr : m_Materials.back().data();
    }

    SharedRendererScene* m_Scene = nullptr;
    std::vector<std::vector<RenderNodeMaterial>> m_Materials = std::vector<std::vector<RenderNodeMaterial>>(0);
};

TEST_F(RenderLoopTest, ALeftoverContextLosesTheLoopsReferenceButKeepsTheJobs)
{
    // Starting a render over a context that was never cleaned up leaked that context and its scene.
    Camera& camera = MakeCamera();
    RenderLoop* loop = CreateRenderLoop(camera);
    InitializeRenderLoopContext(&camera, *m_Scene, loop);
    RenderLoopContext* leftover = loop->context;
    ASSERT_TRUE(IsInitializedRenderLoop(*loop));
    leftover->Retain(); // a job still drawing from it
    EXPECT_EQ(2u, m_Scene->GetRefCount());

    InitializeRenderLoopContext(&camera, *m_Scene, loop);
    EXPECT_NE(leftover, loop->context);
    EXPECT_EQ(1u, leftover->GetRefCount());
    // One reference each for the fixture, the leftover context that the job still holds, and the
    // new context.
    EXPECT_EQ(3u, m_Scene->GetRefCount());
    leftover->Release(); // the job lets go: the leftover and its scene reference are gone
    EXPECT_EQ(2u, m_Scene->GetRefCount());

    CleanupAfterRenderLoop(*loop);
    EXPECT_FALSE(IsInitializedRenderLoop(*loop));
    EXPECT_EQ(1u, m_Scene->GetRefCount());
    DeleteRenderLoop(loop);
}

TEST_F(RenderLoopTest, NodesSplitByQueueWithSubsetsAndSortDistances)
{
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, -10));
    // 2500 is the last opaque queue and 2501 the first transparent one. The slot with -1 has no
    // queue of its own and is expected in kGeometryRenderQueue.
    AddNode(Vector3f(0, 0, 0), {2500, 2501, -1}); // node 0
    AddNode(Vector3f(3, 0, 0), {2000}, 3);        // shadows only
    StaticBatchInfo batch;
    batch.firstSubMesh = 4;
    batch.subMeshCount = 2;
    // The batch covers submeshes 4 and 5, so the three slots give subsets 4, 5 and 5: the slot
    // past the end reuses the last one. Mesh ID 7 fills the key's upper 16 bits, as in (7 << 16) |
    // 4 = 458756.
    AddNode(Vector3f(0, 4, 0), {1000, 1000, 1000}, 1, batch, 0.5F, 7); // node 2
    AddNode(Vector3f(0, 0, 5), {});                                    // no materials

    RenderLoop* loop = CreateRenderLoop(camera);
    InitializeRenderLoopContext(&camera, *m_Scene, loop);
    loop->PrepareFrame(false, false);
    RenderLoopContext& context = *loop->context;
    ASSERT_FALSE(context.sortOrthographic);
    BuildRenderObjectLists(context);

    struct Expected
    {
        uint32_t node;
        uint16_t material, subset;
        int16_t queue;
        float distance, cameraDepth;
        uint32_t key;
    };
    // Perspective sorting: minus the squared distance to the camera, less the node's bias.
    const Expected opaque[] = {{0, 0, 0, 2500, -100.0F, 10.0F, 0},
                               {0, 2, 2, kGeometryRenderQueue, -100.0F, 10.0F, 2},
                               {2, 0, 4, 1000, -116.5F, 10.0F, (7u << 16) | 4},
                               {2, 1, 5, 1000, -116.5F, 10.0F, (7u << 16) | 5},
                               {2, 2, 5, 1000, -116.5F, 10.0F, (7u << 16) | 5}};
    // Two items come from node 0 and three from node 2. Node 2 lies 10 away in z and 4 in y, so
    // its distance is -(100 + 16) - 0.5 = -116.5.
    ASSERT_EQ(5u, context.opaqueObjects.size());
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const RenderObjectData& item = context.opaqueObjects[i];
        EXPECT_EQ(opaque[i].node, item.nodeIndex);
        EXPECT_EQ(opaque[i].material, item.materialIndex);
        EXPECT_EQ(100 + int(opaque[i].material), item.materialInstanceID);
        EXPECT_EQ(opaque[i].subset, item.subsetIndex);
        EXPECT_EQ(opaque[i].queue, item.queue);
        EXPECT_FLOAT_EQ(opaque[i].distance, item.distance);
        EXPECT_FLOAT_EQ(opaque[i].cameraDepth, item.cameraDepth);
        EXPECT_EQ(opaque[i].key, item.meshSubsetKey);
        EXPECT_EQ(-1, item.subShaderIndex);
    }
    ASSERT_EQ(1u, context.transparentObjects.size());
    EXPECT_EQ(2501, context.transparentObjects[0].queue);
    EXPECT_EQ(1u, context.transparentObjects[0].materialIndex);

    // Orthographic sorting takes the view depth: z is negative in front of the camera.
    camera.SetTransparencySortMode(2);
    // The sort mode is worked out in PrepareFrame, so the camera's new setting has no effect on
    // the lists until it runs again. Node 2 then sorts at -10 - 0.5 = -10.5, its y offset no
    // longer counting.
    loop->PrepareFrame(false, false);
    BuildRenderObjectLists(context);
    ASSERT_EQ(5u, context.opaqueObjects.size());
    EXPECT_FLOAT_EQ(-10.0F, context.opaqueObjects[0].distance);
    EXPECT_FLOAT_EQ(-10.5F, context.opaqueObjects[2].distance);
    CleanupAfterRenderLoop(*loop);
    DeleteRenderLoop(loop);
}

TEST_F(RenderLoopTest, TransparencySortModeOverridesTheProjection)
{
    Camera& camera = MakeCamera();
    RenderLoop* loop = CreateRenderLoop(camera);
    InitializeRenderLoopContext(&camera, *m_Scene, loop);
    // Mode 0 follows the camera's projection, 1 forces perspective sorting and 2 forces
    // orthographic sorting.
    const struct
    {
        bool orthographic;
        int mode;
        bool sortOrthographic;
    } kCases[] = {{false, 0, false}, {true, 0, true}, {true, 1, false}, {false, 2, true}};
    for (const auto& c : kCases)
    {
        camera.SetOrthographic(c.orthographic);
        camera.SetTransparencySortMode(c.mode);
        loop->PrepareFrame(false, false);
        EXPECT_EQ(c.sortOrthographic, loop->context->sortOrthographic) << c.orthographic << " " << c.mode;
    }
    CleanupAfterRenderLoop(*loop);
    DeleteRenderLoop(loop);
}
} // namespace

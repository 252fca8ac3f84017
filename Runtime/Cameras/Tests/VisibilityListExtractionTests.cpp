// Extraction of render nodes from a cull's five visibility lists: renderers numbered across the
// lists in order, job ranges crossing list boundaries, renderers handed to the main thread from
// any list; projector nodes after the renderers'.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/RendererScene.h"

namespace
{
// Renderer types of this test: one that jobs flatten, and one that only the main thread can.
const RendererType kListJobType = RendererType(14);
const RendererType kListMainThreadType = RendererType(13);

class ListTestRenderer : public BaseRenderer
{
public:
    ListTestRenderer(RendererType type, int id) : BaseRenderer(type), m_ID(id) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    int GetRendererInstanceID() const override { return m_ID; }

private:
    int m_ID;
};

void ListFlattenRun(RenderNodeQueuePrepareThreadContext& context)
{
    const RendererType type = context.CurrentRenderer()->GetRendererType();
    while (context.visibleIndex < context.visibleEnd && context.CurrentRenderer()->GetRendererType() == type)
    {
        BaseRenderer& renderer = *context.CurrentRenderer();
        BaseRenderer::FlattenCommonData(renderer, renderer.GetTransformInfo(), kLODFadeDisabled,
                                        context.nodes[context.nodeIndex++]);
        ++context.visibleIndex;
    }
}

class VisibilityListExtractionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPrepareRenderNodesCallback(kListJobType, &ListFlattenRun, &ListFlattenRun);
        RegisterPrepareRenderNodesCallback(kListMainThreadType, &ListFlattenRun, nullptr);
    }
    void TearDown() override
    {
        RegisterPrepareRenderNodesCallback(kListJobType, nullptr, nullptr);
        RegisterPrepareRenderNodesCallback(kListMainThreadType, nullptr, nullptr);
    }
    // Group g gets sizes[g] renderers, each visible; every third overall is main-thread only.
    // Identifiers number the renderers in list order from 1.
    void MakeGroups(const std::vector<size_t>& sizes, CullResults& results)
    {
        int id = 1;
        for (size_t g = 0; g < sizes.size(); ++g)
        {
            m_Nodes[g].assign(sizes[g], SceneNode());
            IndexList& visible = results.cullingOutput.visible[g];
            ResetIndexList(visible, int(sizes[g]));
            for (size_t i = 0; i < sizes[g]; ++i, ++id)
            {
                m_Renderers.push_back(
                    std::make_unique<ListTestRenderer>(id % 3 == 0 ? kListMainThreadType : kListJobType, id));
                m_Nodes[g][i].renderer = m_Renderers.back().get();
                // Listed back to front, so that a list's order, not its group's, numbers the nodes.
                visible[visible.size++] = int(sizes[g] - 1 - i);
            }
            std::reverse(m_Nodes[g].begin(), m_Nodes[g].end());
            results.rendererCullData.groups[g].sceneNodes = m_Nodes[g].data();
            results.rendererCullData.groups[g].count = sizes[g];
        }
    }

    std::vector<std::unique_ptr<ListTestRenderer>> m_Renderers;
    std::vector<SceneNode> m_Nodes[kRendererCullGroupCount];
};

TEST_F(VisibilityListExtractionTest, NodesComeFromEveryListOnceAndInListOrderWithinAJob)
{
    const struct
    {
        std::vector<size_t> sizes;
    } kCases[] = {
        {{0, 0, 0, 0, 0}},     {{2, 0, 1, 3, 0}}, // one job: its own nodes in list order, then the handed-on ones
        {{200, 0, 3, 130, 0}},                    // ranges that cross list boundaries
        {{0, 0, 0, 0, 5000}},  {{127, 1, 0, 0, 300}},
    };
    // With a queue of its own the test runs on 1, 2 and 8 workers; else on the process's queue.
    const bool ownQueue = !JobQueueCreated();
    for (const int workers : {1, 2, 8})
    {
        if (ownQueue)
            CreateJobQueue("Job", "Worker", workers);
        for (const auto& c : kCases)
        {
            m_Renderers.clear();
            CullResults results;
            MakeGroups(c.sizes, results);
            size_t total = 0;
            for (size_t size : c.sizes)
                total += size;
            SCOPED_TRACE(testing::Message() << "total " << total << " workers " << GetJobQueueThreadCount());
            RenderNodeQueue queue(kMemTempJobAlloc);
            RenderNodeQueuePrepareContext* context = BeginRenderQueueExtraction(queue, results, 0);
            ASSERT_EQ(total == 0, context == nullptr);
            EXPECT_EQ(total != 0, EndRenderQueueExtraction(context));
            ASSERT_EQ(total, queue.GetNodeCount());
            std::vector<int> ids;
            for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
                ids.push_back(queue.GetNode(i).instanceID);
            if (total == 6)
            {
                // Renderers 3 and 6 wait for the main thread.
                EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 3, 6}), ids);
            }
            std::sort(ids.begin(), ids.end());
            for (size_t i = 0; i < ids.size(); ++i)
                ASSERT_EQ(int(i + 1), ids[i]) << "each renderer gives exactly one node";
        }
        if (!ownQueue)
            break;
        DestroyJobQueue();
    }
}

// More nodes than the queue's array can hold: nothing is extracted and the queue stays as it was
// (no job is handed slots past its nodes).
TEST_F(VisibilityListExtractionTest, ANodeBlockThatCannotBeHadExtractsNothing)
{
    RenderNodeQueue queue(kMemTempJobAlloc);
    const int handle = 0;
    const size_t tooMany = std::numeric_limits<size_t>::max() / 2;
    EXPECT_EQ(nullptr, BeginRenderQueueExtraction(queue, GetRendererScene(), &handle, tooMany, 0));
    EXPECT_EQ(0u, queue.GetNodeCount());
    EXPECT_EQ(0u, queue.GetNodes().size());
}

TEST_F(VisibilityListExtractionTest, NodesStartAsTheDefaultNodeInABlockThatHeldOthers)
{
    // The queue's block still holds scribbled nodes from before: every node comes out as a default
    // node that only its preparation wrote to, from jobs and from the main thread alike, and with
    // gaps that a job's handed-on renderers leave.
    const bool ownQueue = !JobQueueCreated();
    for (const int workers : {1, 8})
    {
        if (ownQueue)
            CreateJobQueue("Job", "Worker", workers);
        m_Renderers.clear();
        CullResults results;
        MakeGroups({700, 0, 5, 600, 1}, results);
        const size_t total = 1306;
        SCOPED_TRACE(testing::Message() << "workers " << GetJobQueueThreadCount());
        RenderNodeQueue queue(kMemTempJobAlloc);
        RenderNode scribbled;
        memset(static_cast<void*>(&scribbled), 0xA5, sizeof(scribbled));
        ASSERT_TRUE(queue.GetNodes().resize_initialized(total, scribbled));
        ASSERT_TRUE(queue.GetNodes().resize_uninitialized(0)); // the block and its bytes stay
        EndRenderQueueExtraction(BeginRenderQueueExtraction(queue, results, 0));
        ASSERT_EQ(total, queue.GetNodeCount());
        for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            ASSERT_NE(nullptr, node.renderer);
            RenderNode expected;
            BaseRenderer::FlattenCommonData(*node.renderer, node.renderer->GetTransformInfo(), kLODFadeDisabled,
                                            expected);
            SCOPED_TRACE(node.instanceID);
            ASSERT_EQ(expected.instanceID, node.instanceID);
            EXPECT_EQ(expected.nodeKind, node.nodeKind);
            EXPECT_EQ(expected.meshID, node.meshID);
            EXPECT_EQ(expected.materialCount, node.materialCount);
            EXPECT_EQ(expected.sortTieBreak, node.sortTieBreak);
            EXPECT_EQ(expected.reflectionProbes[0], node.reflectionProbes[0]);
            EXPECT_EQ(expected.lightProbeProxyVolume, node.lightProbeProxyVolume);
            EXPECT_EQ(expected.materials, node.materials);
            EXPECT_EQ(expected.customData, node.customData);
            EXPECT_EQ(expected.cleanupCallback, node.cleanupCallback);
            EXPECT_EQ(expected.sharedCustomProperties, node.sharedCustomProperties);
            EXPECT_EQ(expected.renderCallback, node.renderCallback);
            EXPECT_EQ(expected.selfRenderCallback, node.selfRenderCallback);
            EXPECT_EQ(expected.batchKey, node.batchKey);
        }
        if (!ownQueue)
            break;
        DestroyJobQueue();
    }
}
} // namespace

namespace
{
// Projectors are known to the render manager by pointer only; these stand in for them.
int s_ListProjectorA = 0, s_ListProjectorB = 0;

bool ListPrepareProjector(int renderQueue, uint32_t nodeIndex, Projector& projector, RenderNodeQueue& queue,
                          PerThreadPageAllocator&)
{
    // Projector B gives no node.
    if (&projector == reinterpret_cast<Projector*>(&s_ListProjectorB))
        return false;
    RenderNode& node = queue.GetNode(nodeIndex);
    node.nodeKind = 1;
    node.layer = uint32_t(renderQueue);
    return true;
}

class ProjectorExtractionTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        RegisterPrepareRenderNodesCallback(kListJobType, &ListFlattenRun, &ListFlattenRun);
        m_SavedPrepare = SetPrepareProjectorNodeFunction(nullptr);
    }
    void TearDown() override
    {
        // The projector component's own stays installed for later tests.
        SetPrepareProjectorNodeFunction(m_SavedPrepare);
        for (int* projector : {&s_ListProjectorA, &s_ListProjectorB, &m_ProjectorC})
            GetRenderManager().RemoveCameraProjector(reinterpret_cast<Projector*>(projector));
        RegisterPrepareRenderNodesCallback(kListJobType, nullptr, nullptr);
        if (m_OwnJobs)
            DestroyJobSystem();
        CameraFixture::TearDown();
    }

    bool m_OwnJobs = false;
    int m_ProjectorC = 0;
    PrepareProjectorNodeFunction m_SavedPrepare = nullptr;
};

TEST_F(ProjectorExtractionTest, ProjectorNodesFollowTheRenderersInRenderQueueOrder)
{
    RenderManager& manager = GetRenderManager();
    manager.AddCameraProjector(reinterpret_cast<Projector*>(&s_ListProjectorA), 3000);
    manager.AddCameraProjector(reinterpret_cast<Projector*>(&m_ProjectorC), 2501);
    manager.AddCameraProjector(reinterpret_cast<Projector*>(&s_ListProjectorB), 2600);
    SetPrepareProjectorNodeFunction(&ListPrepareProjector);

    ListTestRenderer renderer(kListJobType, 7);
    SceneNode sceneNode;
    sceneNode.renderer = &renderer;
    CullResults results;
    results.rendererCullData.groups[kStaticSceneRenderers].sceneNodes = &sceneNode;
    results.rendererCullData.groups[kStaticSceneRenderers].count = 1;
    IndexList& visible = results.cullingOutput.visible[kStaticSceneRenderers];
    ResetIndexList(visible, 1);
    visible[visible.size++] = 0;
    const struct
    {
        uint32_t flags;
        std::vector<uint32_t> projectorQueues;
    } kCases[] = {{kExtractProjectors, {2501, 3000}}, {0, {}}};
    for (const auto& c : kCases)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        EXPECT_TRUE(EndRenderQueueExtraction(BeginRenderQueueExtraction(queue, results, c.flags)));
        ASSERT_EQ(1u, queue.GetNodeCount());
        EXPECT_EQ(7, queue.GetNode(0).instanceID);
        ASSERT_EQ(c.projectorQueues.size(), queue.GetProjectorNodeCount());
        ASSERT_EQ(1 + c.projectorQueues.size(), queue.GetNodes().size());
        for (size_t i = 0; i < c.projectorQueues.size(); ++i)
        {
            EXPECT_EQ(1u, queue.GetNode(uint32_t(1 + i)).nodeKind);
            EXPECT_EQ(c.projectorQueues[i], queue.GetNode(uint32_t(1 + i)).layer);
        }
        queue.Cleanup();
        EXPECT_EQ(0u, queue.GetProjectorNodeCount());
    }
}
} // namespace

namespace
{
TEST_F(VisibilityListExtractionTest, WithoutAJobQueueTheCallingThreadFlattensEveryList)
{
    // Extraction before anything started a job queue scheduled its jobs on the missing queue.
    if (JobQueueCreated())
        GTEST_SKIP() << "this process runs a job queue";
    CullResults results;
    MakeGroups({300, 0, 2, 0, 1}, results);
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_TRUE(EndRenderQueueExtraction(BeginRenderQueueExtraction(queue, results, 0)));
    ASSERT_EQ(303u, queue.GetNodeCount());
    std::vector<int> ids;
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        ids.push_back(queue.GetNode(i).instanceID);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(int(i + 1), ids[i]);
}
} // namespace

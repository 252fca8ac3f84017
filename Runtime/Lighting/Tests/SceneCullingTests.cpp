// The culling jobs of a camera's five renderer lists: the lists against a scalar reference worked
// out node by node, and the same lists (one golden hash) with 1, 2 and 8 workers and without a job
// queue.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Objects/GlobalCallbacks.h"

namespace
{
class SceneCullTestRenderer : public BaseRenderer
{
public:
    explicit SceneCullTestRenderer(RendererType type = kRendererMesh) : BaseRenderer(type) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

// Drops every node whose index is 3 modulo 7; counts its calls.
size_t DropEverySeventh(const SceneNode*, const AABB*, int* indices, size_t count, void* userData)
{
    ++*static_cast<std::atomic<int>*>(userData);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (indices[i] % 7 != 3)
            indices[kept++] = indices[i];
    return kept;
}

struct SceneCullTestLists
{
    std::vector<SceneNode> nodes[kRendererCullGroupCount];
    std::vector<AABB> bounds[kRendererCullGroupCount];
    uint8_t lodMasks[2][64];
    LODDataArray lodData[2];
    RendererCullData cullData;
};

// The reference: each node on its own, by the rules written out plainly.
bool ReferenceVisible(const SceneCullingParameters& p, const SceneNode& node, const AABB& box, int index)
{
    if ((p.cullingMask & (1u << node.layer)) == 0 || node.renderer == nullptr ||
        (node.flags & SceneNode::kPendingRemoval) != 0)
        return false;
    if (node.lodGroupIndex != 0 && (p.lodDataArray[node.lodIndexArray].masks[node.lodGroupIndex] & node.lodMask) == 0)
        return false;
    for (int i = 0; i < p.cullingPlaneCount; ++i)
        if (!IntersectAABBPlaneBounds(box, &p.cullingPlanes[i], 1))
            return false;
    const float d = p.layerFarCullDistances[node.layer];
    if (p.layerCull == kLayerCullSpherical && d != 0.0F && SqrMagnitude(box.m_Center - p.position) > d * d)
        return false;
    if (p.layerCull == kLayerCullPlanar)
    {
        const Plane layerPlane(p.cullingPlanes[5].normal, d);
        if (!IntersectAABBPlaneBounds(box, &layerPlane, 1))
            return false;
    }
    return index % 7 != 3;
}

uint64_t HashLists(const CullingOutput& output, uint64_t hash)
{
    for (const IndexList& list : output.visible)
    {
        hash = (hash ^ uint64_t(list.size)) * 1099511628211ull;
        for (int index : list)
            hash = (hash ^ uint32_t(index)) * 1099511628211ull;
    }
    return hash;
}

TEST(SceneCullingTest, JobsGiveTheReferencesListsAndOneHashWhateverTheWorkers)
{
    ASSERT_FALSE(JobQueueCreated());
    std::mt19937 random(20261228);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    SceneCullTestRenderer renderer;
    SceneCullTestLists scene;
    for (auto& masks : scene.lodMasks)
        for (uint8_t& mask : masks)
            mask = uint8_t(random());
    for (int a = 0; a < 2; ++a)
        scene.lodData[a] = LODDataArray{scene.lodMasks[a], nullptr, 64};
    // 20,000 nodes, most in the dynamic list; a few without a renderer or waiting for removal.
    const size_t kSizes[kRendererCullGroupCount] = {3000, 12000, 2000, 2000, 1000};
    for (int list = 0; list < kRendererCullGroupCount; ++list)
    {
        for (size_t i = 0; i < kSizes[list]; ++i)
        {
            SceneNode node;
            node.renderer = unit(random) < 0.02F ? nullptr : &renderer;
            node.layer = uint32_t(random() % 32);
            node.flags = unit(random) < 0.02F ? SceneNode::kPendingRemoval : 0;
            if (unit(random) < 0.3F)
            {
                node.lodIndexArray = uint16_t(random() % 2);
                node.lodGroupIndex = uint16_t(1 + random() % 63);
                node.lodMask = 1u << (random() % 8);
            }
            scene.nodes[list].push_back(node);
            const Vector3f centre(unit(random) * 120 - 60, unit(random) * 60 - 30, unit(random) * 170 - 20);
            scene.bounds[list].emplace_back(centre, Vector3f(unit(random) * 6, unit(random) * 6, unit(random) * 6));
        }
        scene.cullData.groups[list] = {scene.bounds[list].data(), scene.nodes[list].data(), kSizes[list]};
    }

    uint64_t hash = 14695981039346656037ull;
    size_t visibleTotal = 0;
    for (const int layerCull : {kLayerCullSpherical, kLayerCullPlanar})
    {
        SceneCullingParameters parameters;
        Matrix4x4f projection, view;
        projection.SetPerspective(70.0F, 1.5F, 0.5F, 120.0F);
        view.SetScale(Vector3f(1, 1, -1)); // at the origin, looking along +z
        ExtractProjectionPlanes(projection * view, parameters.cullingPlanes);
        // Two extra clip planes: x < 40 and y > -20.
        parameters.cullingPlanes[6] = Plane(Vector3f(-1, 0, 0), 40.0F);
        parameters.cullingPlanes[7] = Plane(Vector3f(0, 1, 0), 20.0F);
        parameters.cullingPlaneCount = 8;
        parameters.cullingMask = 0xFFFFFFFFu & ~(1u << 5) & ~(1u << 17);
        parameters.layerCull = layerCull;
        for (float& d : parameters.layerFarCullDistances)
            d = unit(random) < 0.3F ? 0.0F : 20.0F + unit(random) * 120.0F;
        if (layerCull == kLayerCullPlanar)
            parameters.layerFarCullDistances[9] = 200.0F; // beyond the far plane: the far plane still holds
        parameters.lodDataArray = scene.lodData;
        parameters.lodDataArrayCount = 2;
        std::atomic<int> callbackCalls{0};
        parameters.customCullCallback = &DropEverySeventh;
        parameters.customCullUserData = &callbackCalls;

        std::vector<int> expected[kRendererCullGroupCount];
        for (int list = 0; list < kRendererCullGroupCount; ++list)
            for (size_t i = 0; i < kSizes[list]; ++i)
                if (ReferenceVisible(parameters, scene.nodes[list][i], scene.bounds[list][i], int(i)))
                    expected[list].push_back(int(i));
        ASSERT_GT(expected[1].size(), 1000u);
        ASSERT_LT(expected[1].size(), kSizes[1] / 2);

        uint64_t listsHash = 0;
        for (const int workers : {0, 1, 2, 8})
        {
            SCOPED_TRACE(testing::Message() << "layer cull " << layerCull << ", " << workers << " workers");
            if (workers > 0)
                CreateJobQueue("Job", "Worker", workers);
            CullingOutput output;
            JobFence fence;
            const JobFence noDependency;
            callbackCalls = 0;
            CullDynamicScene(fence, noDependency, parameters, scene.cullData, output);
            if (!fence.IsEmpty())
                CompleteFenceInternal(fence);
            for (int list = 0; list < kRendererCullGroupCount; ++list)
                EXPECT_EQ(expected[list], std::vector<int>(output.visible[list].begin(), output.visible[list].end()))
                    << "list " << list;
            // One call per block: at least one per list, and more than one for the large lists
            // when there are workers to share them.
            EXPECT_GE(callbackCalls.load(), kRendererCullGroupCount);
            if (workers >= 2)
            {
                EXPECT_GT(callbackCalls.load(), kRendererCullGroupCount);
            }
            const uint64_t h = HashLists(output, 14695981039346656037ull);
            if (workers == 0)
                listsHash = h;
            EXPECT_EQ(listsHash, h);
            if (workers > 0)
                DestroyJobSystem();
        }
        hash = HashLists(CullingOutput(), hash) ^ listsHash;
        for (const std::vector<int>& list : expected)
            visibleTotal += list.size();
    }
    // Pinned (the scene comes from this toolchain's random distributions): a change of any list
    // under these parameters changes it.
    EXPECT_EQ(0xc5f0003e0e3e335aull, hash) << std::hex << hash << std::dec << " over " << visibleTotal << " visible";
}

// The layer distance comes after the planes: a planar distance beyond the far plane does not
// reach past it, and a spherical one tests the bounds centre alone (0: no limit).
TEST(SceneCullingTest, LayerDistancesTestAfterThePlanesAndSphericalOnesTheCentre)
{
    ASSERT_FALSE(JobQueueCreated());
    SceneCullTestRenderer renderer;
    SceneNode node;
    node.renderer = &renderer;
    node.layer = 3;
    SceneCullingParameters parameters;
    for (Plane& plane : parameters.cullingPlanes)
        plane = Plane(Vector3f(0, 0, 0), 1.0F);                      // everything inside
    parameters.cullingPlanes[5] = Plane(Vector3f(0, 0, -1), 100.0F); // z <= 100
    parameters.cullingPlaneCount = 6;
    parameters.cullingMask = 1u << 3;
    const struct
    {
        int layerCull;
        float distance;
        Vector3f centre;
        bool visible;
    } kCases[] = {
        {kLayerCullPlanar, 200.0F, Vector3f(0, 0, 150), false}, // past the far plane, within the layer's
        {kLayerCullPlanar, 50.0F, Vector3f(0, 0, 60), false},   // within the far plane, past the layer's
        {kLayerCullPlanar, 50.0F, Vector3f(0, 0, 50.5F), true}, // the box reaches inside
        {kLayerCullSpherical, 0.0F, Vector3f(0, 0, 90), true},
        {kLayerCullSpherical, 10.0F, Vector3f(0, 0, 10.5F), false}, // the box reaches in, the centre does not
        {kLayerCullSpherical, 10.0F, Vector3f(0, 6, 8), true},      // the centre exactly at the distance
    };
    for (const auto& c : kCases)
    {
        parameters.layerCull = c.layerCull;
        parameters.layerFarCullDistances[3] = c.distance;
        const AABB box(c.centre, Vector3f(1, 1, 1));
        RendererCullData cullData;
        cullData.groups[kDynamicSceneRenderers] = {&box, &node, 1};
        CullingOutput output;
        JobFence fence;
        CullDynamicScene(fence, JobFence(), parameters, cullData, output);
        EXPECT_TRUE(fence.IsEmpty());
        EXPECT_EQ(c.visible ? 1 : 0, output.visible[kDynamicSceneRenderers].size)
            << "layer cull " << c.layerCull << " distance " << c.distance << " centre z " << c.centre.z;
    }
}
// Custom culling parameters (a script's own planes) keep at most ten planes, take the mask and the
// LOD parameters, and turn layer distances off: the planes alone decide.
TEST(SceneCullingTest, CustomCullingParametersCullByTheirPlanesAndMaskWithoutLayerDistances)
{
    ASSERT_FALSE(JobQueueCreated());
    SceneCullTestRenderer renderer;
    SceneNode nodes[2];
    nodes[0].renderer = nodes[1].renderer = &renderer;
    nodes[0].layer = 3;
    nodes[1].layer = 4;
    const AABB boxes[2] = {AABB(Vector3f(0, 0, 60), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 60), Vector3f(1, 1, 1))};
    Plane planes[12];
    for (Plane& plane : planes)
        plane = Plane(Vector3f(0, 0, 0), 1.0F);
    planes[5] = Plane(Vector3f(0, 0, -1), 100.0F); // z <= 100
    planes[11] = Plane(Vector3f(0, 0, -1), 10.0F); // past the tenth: not taken
    SceneCullingParameters parameters;
    parameters.layerCull = kLayerCullSpherical;
    parameters.layerFarCullDistances[3] = 5.0F;
    LODParameters lod;
    lod.cameraPixelHeight = 480;
    CalculateCustomCullingParameters(parameters, lod, 1u << 3, planes, 12);
    EXPECT_EQ(kMaxCullingPlanes, parameters.cullingPlaneCount);
    EXPECT_EQ(kLayerCullNone, parameters.layerCull);
    EXPECT_EQ(480, parameters.lodParameters.cameraPixelHeight);
    RendererCullData cullData;
    cullData.groups[kDynamicSceneRenderers] = {boxes, nodes, 2};
    CullingOutput output;
    JobFence fence;
    CullDynamicScene(fence, JobFence(), parameters, cullData, output);
    const IndexList& visible = output.visible[kDynamicSceneRenderers];
    EXPECT_EQ((std::vector<int>{0}), std::vector<int>(visible.begin(), visible.end()));
    // The planes again, now with the far plane at z = 50: nothing.
    planes[5] = Plane(Vector3f(0, 0, -1), 50.0F);
    SetCullingPlanes(parameters, planes, 6);
    EXPECT_EQ(6, parameters.cullingPlaneCount);
    CullDynamicScene(fence, JobFence(), parameters, cullData, output);
    EXPECT_EQ(0, output.visible[kDynamicSceneRenderers].size);
}

void IgnoreTypeCulling(BaseRenderer**, uint64_t, const Camera*, const Matrix4x4f&)
{
}

// The OnWillRenderObject receivers and the per-type lists are gathered in jobs of at least 500
// visible nodes: they come out in list order on any worker count, and only for types with
// callbacks.
TEST(SceneCullingTest, PreparationGathersReceiversAndTypedListsInListOrder)
{
    ASSERT_FALSE(JobQueueCreated());
    SceneCullTestRenderer mesh;
    SceneCullTestRenderer line(kRendererLine);
    std::vector<SceneNode> nodes[kRendererCullGroupCount];
    std::vector<AABB> bounds[kRendererCullGroupCount];
    std::vector<BaseRenderer*> receivers, lines;
    SceneCullingParameters parameters;
    for (Plane& plane : parameters.cullingPlanes)
        plane = Plane(Vector3f(0, 0, 0), 1.0F);
    parameters.cullingPlaneCount = 6;
    parameters.cullingMask = ~0u;
    CullResults results;
    for (int list = 1; list < kRendererCullGroupCount; ++list)
    {
        for (int i = 0; i < (list == 1 ? 3000 : 700); ++i)
        {
            SceneNode node;
            node.renderer = i % 3 == 0 ? static_cast<BaseRenderer*>(&line) : &mesh;
            node.flags = i % 5 == 0 ? SceneNode::kNeedsWillRenderObject : 0;
            node.layer = i % 7 == 0 ? 31 : 0; // layer 31 is masked out below
            nodes[list].push_back(node);
            bounds[list].emplace_back(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            if (node.layer == 31)
                continue;
            if (node.flags != 0)
                receivers.push_back(node.renderer);
            if (node.renderer == &line)
                lines.push_back(node.renderer);
        }
        results.rendererCullData.groups[list] = {bounds[list].data(), nodes[list].data(), nodes[list].size()};
    }
    parameters.cullingMask = ~(1u << 31);
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererLine].Register(&IgnoreTypeCulling);
    for (const int workers : {0, 1, 2, 8})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
        CullScene(parameters, results);
        EXPECT_EQ(receivers, std::vector<BaseRenderer*>(results.onWillRenderObjectRenderers.begin(),
                                                        results.onWillRenderObjectRenderers.end()));
        EXPECT_EQ(lines, std::vector<BaseRenderer*>(results.rendererTypeLists[kRendererLine].begin(),
                                                    results.rendererTypeLists[kRendererLine].end()));
        EXPECT_TRUE(results.rendererTypeLists[kRendererMesh].empty()) << "no callbacks for meshes";
        if (workers > 0)
            DestroyJobSystem();
    }
    GlobalCallbacks::Get().rendererCullingOutputReady[kRendererLine].Unregister(&IgnoreTypeCulling);
    CullScene(parameters, results);
    EXPECT_TRUE(results.rendererTypeLists[kRendererLine].empty());
}
TEST(SceneCullingTest, IntermediateOnlyCullsListEveryCameraIntermediateRendererAndNothingElse)
{
    SceneCullTestRenderer renderer;
    std::vector<SceneNode> nodes(3);
    std::vector<AABB> bounds(3, AABB(Vector3f(0, 0, 1000), Vector3f(1, 1, 1)));
    for (SceneNode& node : nodes)
        node.renderer = &renderer;
    CullResults results;
    SceneCullingParameters parameters;
    for (int list : {kDynamicSceneRenderers, kCameraIntermediateRenderers})
        results.rendererCullData.groups[list] = {bounds.data(), nodes.data(), nodes.size()};
    IndexList& leftOver = results.cullingOutput.visible[kDynamicSceneRenderers]; // from an earlier cull
    ResetIndexList(leftOver, 1);
    leftOver[leftOver.size++] = 2;
    CullIntermediateRenderersOnly(parameters, results);
    EXPECT_EQ((std::vector<int>{0, 1, 2}),
              std::vector<int>(results.cullingOutput.visible[kCameraIntermediateRenderers].begin(),
                               results.cullingOutput.visible[kCameraIntermediateRenderers].end()));
    EXPECT_EQ(3u, results.cullingOutput.GetTotalCount());
    results.rendererCullData.groups[kCameraIntermediateRenderers] = {};
    CullIntermediateRenderersOnly(parameters, results);
    EXPECT_EQ(0u, results.cullingOutput.GetTotalCount());
}
} // namespace

// Results culled again over larger lists: the lists get room for every renderer before the jobs
// write into them (they never grow while the jobs run), aligned for the jobs' streaming writes, and
// the start of a cull clears the light groups of the one before.
TEST(SceneCullingTest, ResultsCulledAgainOverLargerListsHaveRoomForEveryRenderer)
{
    SceneCullTestRenderer renderer;
    SceneCullingParameters parameters;
    parameters.cullingMask = ~0u;
    CreateJobQueue("Job", "Worker", 2);
    CullResults results;
    for (const int count : {10, 5000, 300})
    {
        SCOPED_TRACE(testing::Message() << count << " renderers a list");
        std::vector<SceneNode> nodes(static_cast<size_t>(count), SceneNode());
        std::vector<AABB> bounds(size_t(count), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        for (SceneNode& node : nodes)
            node.renderer = &renderer;
        results.activeLights.numDirLights = results.activeLights.numOffscreenPointLights = 3;
        results.Init(nullptr);
        EXPECT_EQ(0u, results.activeLights.numDirLights + results.activeLights.numOffscreenPointLights);
        for (int list = 0; list < kRendererCullGroupCount; ++list)
            results.rendererCullData.groups[list] = {bounds.data(), nodes.data(), nodes.size()};
        results.InitDynamic();
        for (const IndexList& list : results.cullingOutput.visible)
        {
            EXPECT_EQ(0, list.size);
            EXPECT_GE(list.reservedSize, count);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(list.indices) % 16);
        }
        CullScene(parameters, results);
        for (const IndexList& list : results.cullingOutput.visible)
        {
            ASSERT_EQ(count, list.size);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(i, list[i]);
        }
    }
    DestroyJobSystem();
}

/*
 * Builds, for the nodes of a render queue, lists of the lights that reach them, highest sort key
 * first. CullAllPerObjectLights decides on the calling thread which nodes need a list, then splits
 * the queue into blocks. Each block's job appends to its own array, and a combine step joins the
 * arrays into one light list with an offset per node. With a job queue the output is complete only
 * once its fence is, so a reader calls Sync first. CullPerObjectLights does the work for a single
 * node and can also be called alone.
 */
#include "Runtime/Lighting/PerObjectLightCulling.h"

#include <algorithm>

#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/PrePassRenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
// The spot's cone as the node sees it: its projection (z mirrored, the light looks along +z) times
// its world-to-light matrix times the node's world matrix, against the node's local bounds.
bool NodeInSpotCone(const TransformInfo& transform, const SharedLightData& light)
{
    const float range = light.m_Range;
    Matrix4x4f projection;
    // The near plane follows the range but never falls below 0.0001: range 100 gives 0.001, range
    // 1 gives 0.0001.
    projection.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, std::max(range * 0.00001f, 0.0001f), range);
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(projection * (mirror * (light.m_WorldToLocal * transform.worldMatrix)), planes);
    return IntersectAABBFrustumFull(transform.localAABB, planes);
}

bool NodeInPointSphere(const TransformInfo& transform, const Vector4f& sphere)
{
    const Sphere s(Vector3f(sphere.x, sphere.y, sphere.z), sphere.w);
    // The test against the world box comes first and rejects most distant nodes; the second uses
    // the local box under the node's matrix, which fits a rotated node more tightly.
    return IntersectAABBSphere(transform.worldAABB, s) &&
           IntersectTransformedAABBSphere(transform.localAABB, transform.worldMatrix,
                                          TransformType(transform.transformType), s);
}

// Whether the node is drawn by the forward loop on a pre-pass or deferred camera: a material of a
// queue above 2500 or whose shader has no sub-shader for the path.
bool NodeDrawsForward(const RenderNode& node, int renderPath)
{
    const int group = renderPath == kRenderPathPrePass ? kPrePassRenderPathGroup : kDeferredRenderPathGroup;
    for (int m = 0; m < node.materialCount; ++m)
    {
        const Material* material =
            dynamic_cast<const Material*>(Object::IDToPointer(node.materials[m].materialInstanceID));
        const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
        // A material, shader or shader form that cannot be found also counts as forward. The null
        // check must stay first, since it is what guarantees that material is not null in the
        // queue test.
        if (form == nullptr || material->GetActualRenderQueue() > 2500 || form->GetSubShaderForRenderPath(group) == -1)
            return true;
    }
    return false;
}

// Shared by all jobs of one call. The block jobs read the common fields and write only their own
// block's array and their own nodes' offsets, so they need no lock. The combine step deletes it.
struct PerObjectLightsJobData
{
    const RenderNodeQueue* queue;
    const ActiveLights* active;
    PerObjectLightCullingOutput* output;
    int renderPath = 0;
    // The scene's light probes: tetrahedra to look up and baked coefficients.
    bool hasTetrahedra = false, probesBaked = false;
    // Nonzero for nodes that get a light list; filled before any job starts.
    dynamic_array<uint8_t> needsList{kMemTempJobAlloc};
    // Per node: the start of its list in its block's array, bit 31 for off-screen lights.
    dynamic_array<uint32_t> localOffsets{kMemTempJobAlloc};
    BlockRange blockRanges[kMaximumBlockRangeCount];
    dynamic_array<CulledLight> blockLights[kMaximumBlockRangeCount];
    int blockRangeCount = 0;
};

void CullAllPerObjectLightsJob(void* userData, unsigned blockIndex)
{
    PerObjectLightsJobData& data = *static_cast<PerObjectLightsJobData*>(userData);
    const BlockRange& range = data.blockRanges[blockIndex];
    dynamic_array<CulledLight>& lights = data.blockLights[blockIndex];
    // Five lights a node is only a starting capacity; the array grows past it.
    lights.reserve(size_t(range.rangeSize) * 5);
    for (uint64_t j = range.startIndex; j < range.startIndex + range.rangeSize; ++j)
    {
        const uint32_t start = uint32_t(lights.size());
        const RenderNode& node = data.queue->GetNode(uint32_t(j));
        // Restricted nodes, which have a lightmap index below 0xFFFE or, outside the vertex path,
        // use light probes, skip the lights whose bake type is 1.
        const bool restricted = node.rendererData.m_LightmapIndex[0] < 0xFFFE ||
                                (data.renderPath != kRenderPathVertex &&
                                 IsUsingLightProbesForRendering(node, data.hasTetrahedra, data.probesBaked));
        // A node that needs no list appends nothing, so its start equals the next node's start and
        // its list reads as empty.
        const bool offscreen = data.needsList[j] != 0 && CullPerObjectLights(node, *data.active, restricted, lights);
        data.localOffsets[j] = start | (offscreen ? kPerObjectLightsOffscreenBit : 0u);
    }
}

void CullAllPerObjectLightsCombineJob(void* userData)
{
    PerObjectLightsJobData* data = static_cast<PerObjectLightsJobData*>(userData);
    PerObjectLightCullingOutput& output = *data->output;
    size_t total = 0;
    for (int b = 0; b < data->blockRangeCount; ++b)
        total += data->blockLights[b].size();
    const uint32_t nodeCount = data->queue->GetNodeCount();
    output.lights.clear();
    output.lights.reserve(total);
    output.offsets.resize_uninitialized(nodeCount + 1);
    for (int b = 0; b < data->blockRangeCount; ++b)
    {
        const BlockRange& range = data->blockRanges[b];
        const uint32_t base = uint32_t(output.lights.size());
        // Local starts become global ones: if the blocks before hold 7 lights, a local start of 3
        // becomes 10. The off-screen bit survives the addition as long as the light total stays
        // below bit 31.
        for (uint64_t j = range.startIndex; j < range.startIndex + range.rangeSize; ++j)
            output.offsets[j] = data->localOffsets[j] + base;
        for (const CulledLight& light : data->blockLights[b])
            output.lights.push_back(light);
    }
    // The extra last entry lets every node's length be taken as the next start minus its own, once
    // the off-screen bit is masked off both.
    output.offsets[nodeCount] = uint32_t(output.lights.size());
    TAVLO_DELETE(data, kMemTempJobAlloc);
}
} // namespace

PerObjectLightCullingOutput::~PerObjectLightCullingOutput()
{
    // Jobs may still be writing into this object, so it must not go away before they finish.
    Sync();
}

void PerObjectLightCullingOutput::Sync()
{
    if (!fence.IsEmpty())
        CompleteFenceInternal(fence);
}

bool CullPerObjectLights(const RenderNode& node, const ActiveLights& active, dynamic_array<CulledLight>& list)
{
    // This form judges by the lightmap index alone and does not look at light probes.
    return CullPerObjectLights(node, active, node.rendererData.m_LightmapIndex[0] < 0xFFFE, list);
}

bool CullPerObjectLights(const RenderNode& node, const ActiveLights& active, bool restricted,
                         dynamic_array<CulledLight>& list)
{
    const TransformInfo& transform = node.rendererData.m_TransformInfo;
    const AABB& bounds = transform.worldAABB;
    // A layer of 32 or more gets an empty mask, so no light matches and the list stays empty;
    // shifting by that much would be undefined.
    const uint32_t layerBit = node.layer < 32 ? 1u << node.layer : 0u;
    const size_t first = list.size();
    // Visible lights come first in the active list: with 1 directional light, 2 visible spots and
    // 3 visible points, index 6 is the first off-screen one.
    const size_t offscreenStart = active.numDirLights + active.numVisibleSpotLights + active.numVisiblePointLights;
    bool offscreen = false;
    for (size_t i = 0; i < active.lights.size(); ++i)
    {
        const ActiveLight& light = active.lights[i];
        if ((light.cullingMask & layerBit) == 0)
            continue;
        if (restricted && light.lightmapBakeType == 1)
            continue;
        float score = light.luminance;
        if (light.lightType == kLightDirectional)
        {
            // A shadowed directional light is favoured sixteenfold: luminance 0.5 scores 8 before
            // the bias.
            if (light.lightData->m_Shadows.m_Type != 0)
                score *= 16.0f;
        }
        else
        {
            const bool touches = light.lightType == kLightSpot ? IntersectAABBAABB(bounds, light.boundingBox) &&
                                                                     NodeInSpotCone(transform, *light.lightData)
                                                               : NodeInPointSphere(transform, light.boundingSphere);
            if (!touches)
                continue;
            // The distance is measured to the centre of the bounds, not to their nearest point,
            // and stays squared to match the squared range.
            const Vector3f d = bounds.m_Center - light.position;
            const float range = light.lightData->GetEffectiveRange();
            score *= LightAttenuateApprox(Dot(d, d), range * range);
        }
        // Added after the scaling, so the render mode's bias does not shrink with distance or
        // luminance.
        score += GetRenderModeSortBias(light.lightRenderMode);
        list.push_back({int32_t(i), score});
        if (i >= offscreenStart)
            offscreen = true;
    }
    // Only the part added for this node is sorted, because the array may already hold other nodes'
    // lists. The stable sort keeps lights with equal keys in active list order.
    std::stable_sort(list.begin() + first, list.end(),
                     [](const CulledLight& a, const CulledLight& b) { return a.sortKey > b.sortKey; });
    return offscreen;
}

void CullAllPerObjectLights(int renderPath, const RenderNodeQueue& queue, const ActiveLights& active,
                            PerObjectLightCullingOutput& output)
{
    const uint32_t nodeCount = queue.GetNodeCount();
    const size_t lightCount = active.lights.size();
    if (nodeCount == 0 || lightCount == 0)
        return;
    // Earlier jobs may still be writing to the same output, so they must finish before new ones
    // are set up.
    output.Sync();
    PerObjectLightsJobData* data = TAVLO_NEW(PerObjectLightsJobData, kMemTempJobAlloc)();
    data->queue = &queue;
    data->active = &active;
    data->output = &output;
    data->renderPath = renderPath;
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    if (const LightProbes* probes = lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr)
    {
        data->hasTetrahedra = !probes->GetData().tetrahedra.empty();
        data->probesBaked = !probes->GetBakedCoefficients().empty();
    }
    data->needsList.resize_uninitialized(nodeCount);
    data->localOffsets.resize_uninitialized(nodeCount);
    // Up to the forward path every node gets a list; on later paths only nodes drawn forward do.
    // The material lookups happen here so that the jobs need none.
    for (uint32_t j = 0; j < nodeCount; ++j)
        data->needsList[j] = renderPath <= kRenderPathForward || NodeDrawsForward(queue.GetNode(j), renderPath);
    // About 500 node-light pairs a job.
    const int64_t pairs = int64_t(nodeCount) * int64_t(lightCount);
    // Rounds up, and is at least 1 because empty input has already returned, so the division below
    // is defined. With 500 pairs a job, 100 nodes and 20 lights make 2000 pairs, 4 jobs and at
    // least 25 nodes a block.
    const int64_t jobs = (pairs + kPerObjectLightPairsPerJob - 1) / kPerObjectLightPairsPerJob;
    const int64_t minimumNodes = std::max<int64_t>(1, int64_t(nodeCount) / jobs);
    data->blockRangeCount = ConfigureBlockRangesWithMinIndicesPerJob(data->blockRanges, nodeCount, minimumNodes);
    if (!JobQueueCreated())
    {
        for (int b = 0; b < data->blockRangeCount; ++b)
            CullAllPerObjectLightsJob(data, unsigned(b));
        // This deletes data, so nothing may use it afterwards.
        CullAllPerObjectLightsCombineJob(data);
        return;
    }
    // The jobs hold plain pointers to the queue, the active lights and the output, so all three
    // must stay alive, and the first two unchanged, until the fence completes.
    ScheduleJobForEachInternal(output.fence, &CullAllPerObjectLightsJob, data, data->blockRangeCount,
                               &CullAllPerObjectLightsCombineJob);
}

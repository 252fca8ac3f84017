/*
 * Reduces the renderer lists of one cull to the indices of the nodes that can be seen.
 * CullDynamicScene makes one CullingJobData per non-empty list and schedules its block jobs; these
 * filter their own slices of the shared index array, and a combine job then packs the slices
 * together and frees the data. A static list filled by an occlusion query skips the block work and
 * is filtered in the combine job instead. The jobs hold pointers to the caller's parameters and
 * output, so both must outlive the fence.
 */
#include "Runtime/Lighting/SceneCulling.h"

#include <algorithm>

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
// Planar layer culling reads this entry of cullingPlanes, so it relies on the far plane being
// stored sixth.
const int kFarPlaneIndex = 5;
const int kMaxPackedPlanes = 12; // ten planes rounded up to whole groups of four

// Shared by all block jobs of one list and by its combine job, which deletes it on both of its
// exits.
struct CullingJobData
{
    const SceneCullingParameters* parameters;
    // A copy, so that the count can be capped for the query's list without changing the caller's;
    // the node and bounds arrays are still the caller's.
    RendererCullGroup group;
    // Block jobs write only to their own part of its index array; its size is left to the combine
    // job, so the blocks share no counter.
    IndexList* visible;
    // Read when the jobs run: a failed occlusion query clears it after they were scheduled.
    const bool* useUmbraOcclusionCulling;
    const Umbra::OcclusionBuffer* occlusionBuffer;
    const IUmbra* umbra;
    // The static list of a cull with occlusion data: the query fills it.
    bool queryList;
    // On input rangeSize is the number of nodes to test; CullingJob overwrites it with the number
    // kept. startIndex stays, as the combine job needs it to find the slice.
    BlockRange blockRanges[kMaximumBlockRangeCount];
    int blockRangeCount;
};

// Asked by each block job and again by the combine job, so the flag must be settled before the
// first block runs. If it changed in between, the combine job could pack slices that no block had
// filled.
bool UsesOcclusion(const CullingJobData& data)
{
    return *data.useUmbraOcclusionCulling && data.umbra != nullptr && data.occlusionBuffer != nullptr;
}

// Compacts indices[0, count) in place to those that pass; returns how many do.
template<class Test>
size_t KeepPassing(int* indices, size_t count, Test test)
{
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Each index is written first and kept only if the count then moves on. With {4, 7, 9} and
        // 7 failing, 7 lands in slot 1, the count stays 1, and 9 overwrites it: {4, 9}, returning
        // 2. The count never passes i, so no unread index is lost.
        indices[kept] = indices[i];
        kept += test(indices[i]) ? 1 : 0;
    }
    return kept;
}

void CullingJob(void* userData, unsigned blockIndex)
{
    CullingJobData& data = *static_cast<CullingJobData*>(userData);
    BlockRange& range = data.blockRanges[blockIndex];
    const SceneCullingParameters& parameters = *data.parameters;
    const bool occlusion = UsesOcclusion(data);
    if (data.queryList && occlusion)
        return;
    const SceneNode* nodes = data.group.sceneNodes;
    const AABB* bounds = data.group.boundingBoxes;
    // A view of the block's own slice of the list (the list owns the array).
    IndexList slice;
    // Only the storage is relative to the block: the indices written are positions in the whole
    // list, which is why nodes and bounds are passed without an offset.
    slice.indices = data.visible->indices + range.startIndex;
    slice.reservedSize = int(range.rangeSize);
    ProcessIndexListIsNodeVisibleStep1(parameters, nodes, int(range.startIndex),
                                       int(range.startIndex + range.rangeSize), slice);
    if (occlusion)
        data.umbra->CullDynamicObjectsUmbra(bounds, data.occlusionBuffer, slice);
    else
        CullObjectsWithoutUmbra(parameters, bounds, slice);
    ProcessIndexListIsNodeVisibleStep2(parameters, nodes, bounds, slice);
    size_t count = size_t(slice.size);
    // The callback may only shrink the block.
    if (parameters.customCullCallback != nullptr && count != 0)
        count = std::min(
            count, parameters.customCullCallback(nodes, bounds, slice.indices, count, parameters.customCullUserData));
    // Drops the borrowed pointer before the slice goes out of scope, so the array stays with the
    // list alone.
    slice.indices = nullptr;
    range.rangeSize = count;
}

// Must run after every block of the list has finished, since it reads the counts they leave in
// rangeSize.
void CullingCombineJob(void* userData)
{
    CullingJobData* data = static_cast<CullingJobData*>(userData);
    int* list = data->visible->indices;
    if (data->queryList && UsesOcclusion(*data))
    {
        // The query's list passes the same layer, removal, LOD and distance tests as the others
        // (its indices name baked objects: none past the list's nodes).
        IndexList& visible = *data->visible;
        const int count = int(data->group.count);
        // The range check has to come first, because the filter after it uses each index to read
        // the nodes and bounds.
        visible.size = int(KeepPassing(list, size_t(visible.size), [&](int i) { return i >= 0 && i < count; }));
        ProcessIndexListIsNodeVisibleInOut(*data->parameters, data->group.sceneNodes, data->group.boundingBoxes,
                                           visible);
        TAVLO_DELETE(data, kMemTempJobAlloc);
        return;
    }
    size_t total = 0;
    for (int b = 0; b < data->blockRangeCount; ++b)
    {
        const BlockRange& range = data->blockRanges[b];
        // Earlier blocks keep at most what they held, so the destination is never past the source,
        // provided the blocks are taken in order. Blocks starting at 0 and 256 that keep 100 and
        // 50 move the second from 256 to 100 and give a size of 150.
        std::copy(list + range.startIndex, list + range.startIndex + range.rangeSize, list + total);
        total += size_t(range.rangeSize);
    }
    data->visible->size = int(total);
    TAVLO_DELETE(data, kMemTempJobAlloc);
}
} // namespace

bool IsNodeVisibleFast(const SceneNode& node, const SceneCullingParameters& parameters)
{
    // The range test guards the shift, which is undefined for 32 or more on a 32-bit value. Layer
    // 8 tests bit 0x100.
    if (node.layer >= 32 || (parameters.cullingMask & (1u << node.layer)) == 0)
        return false;
    if (node.renderer == nullptr || (node.flags & (SceneNode::kPendingRemoval | SceneNode::kDisabled)) != 0)
        return false;
    return IsNodeVisibleByLOD(parameters, node);
}

bool IsNodeVisibleSlow(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    // The mask keeps the index inside 32 entries even when IsNodeVisibleFast has not rejected the
    // layer beforehand.
    const float distance = parameters.layerFarCullDistances[node.layer & 31];
    // Compares squares to avoid a root: at a distance of 50, a centre 40 away passes as 1600 <=
    // 2500. The size of the box does not count, so one centred 60 away fails even if it reaches
    // nearer.
    if (parameters.layerCull == kLayerCullSpherical)
        return distance == 0.0F || SqrMagnitude(bounds.m_Center - parameters.position) <= distance * distance;
    if (parameters.layerCull == kLayerCullPlanar)
    {
        // The entry is used as the plane's distance term as it stands, so 0 has no special meaning
        // here, unlike in the spherical case.
        const Plane layerPlane(parameters.cullingPlanes[kFarPlaneIndex].normal, distance);
        return IntersectAABBPlaneBounds(bounds, &layerPlane, 1);
    }
    return true;
}

bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    return IsNodeVisibleFast(node, parameters) && IsNodeVisibleSlow(node, bounds, parameters);
}

void ProcessIndexListIsNodeVisibleStep1(const SceneCullingParameters& parameters, const SceneNode* nodes, int begin,
                                        int end, IndexList& out)
{
    int count = 0;
    for (int i = begin; i < end; ++i)
    {
        // Written before the test, so out needs room for end - begin indices even if few pass; the
        // capacity is not checked here.
        out.indices[count] = i;
        count += IsNodeVisibleFast(nodes[i], parameters) ? 1 : 0;
    }
    out.size = count;
}

void CullObjectsWithoutUmbra(const CullingParameters& parameters, const AABB* bounds, IndexList& list)
{
    alignas(16) Vector4f packed[kMaxPackedPlanes];
    // The clamp bounds the planes read and keeps the packed result within the local array.
    const int packedCount = PrepareOptimizedPlanes(
        parameters.cullingPlanes, std::clamp(parameters.cullingPlaneCount, 0, int(kMaxCullingPlanes)), packed);
    list.size =
        int(KeepPassing(list.indices, size_t(list.size),
                        [&](int i) { return IntersectAABBPlaneBoundsOptimized(bounds[i], packed, packedCount); }));
}

void ProcessIndexListIsNodeVisibleStep2(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        const AABB* bounds, IndexList& list)
{
    list.size = int(KeepPassing(list.indices, size_t(list.size),
                                [&](int i) { return IsNodeVisibleSlow(nodes[i], bounds[i], parameters); }));
}

void ProcessIndexListIsNodeVisibleInOut(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        const AABB* bounds, IndexList& list)
{
    list.size = int(KeepPassing(list.indices, size_t(list.size),
                                [&](int i) { return IsNodeVisible(nodes[i], bounds[i], parameters); }));
}

// Must use the same emptiness test as the scheduling loop in CullDynamicScene, as the job set is
// opened for this many entries.
int CountListsWithValidRendererCount(const RendererCullData& cullData)
{
    int lists = 0;
    for (const RendererCullGroup& group : cullData.groups)
        lists += group.count != 0 ? 1 : 0;
    return lists;
}

void SetCullingPlanes(CullingParameters& parameters, const Plane* planes, int count)
{
    // A negative count becomes 0 and copies nothing. Entries past the count keep their old values.
    count = std::clamp(count, 0, int(kMaxCullingPlanes));
    std::copy(planes, planes + count, parameters.cullingPlanes);
    parameters.cullingPlaneCount = count;
}

void CalculateCustomCullingParameters(CullingParameters& parameters, const LODParameters& lodParameters,
                                      uint32_t cullingMask, const Plane* planes, int count)
{
    parameters.lodParameters = lodParameters;
    parameters.cullingMask = cullingMask;
    // IsNodeVisibleSlow then passes every node, so the planes given here need no far plane at
    // index 5.
    parameters.layerCull = kLayerCullNone;
    SetCullingPlanes(parameters, planes, count);
}

void CullDynamicScene(JobFence& jobSet, const JobFence& dependency, const SceneCullingParameters& parameters,
                      const RendererCullData& cullData, CullingOutput& output)
{
    // With occlusion data the query owns the static list (its array is the visibility's).
    const bool queryList = output.umbraVisibility != nullptr;
    const IUmbra* umbra = queryList ? GetIUmbra() : nullptr;
    const Umbra::OcclusionBuffer* buffer =
        umbra != nullptr ? umbra->GetUmbraVisibilityOutputBuffer(output.umbraVisibility) : nullptr;
    // Done before the early return, and needed because the scheduling loop skips empty groups and
    // would leave their old sizes.
    for (int list = 0; list < kRendererCullGroupCount; ++list)
        if (cullData.groups[list].count == 0)
            output.visible[list].size = 0;
    const int listsWithRenderers = CountListsWithValidRendererCount(cullData);
    if (listsWithRenderers == 0)
        return;
    // Without a job queue (a player brought up without one) the blocks run here.
    const bool inline_ = !JobQueueCreated();
    if (!inline_)
        BeginJobSet(jobSet, listsWithRenderers);
    for (int list = 0; list < kRendererCullGroupCount; ++list)
    {
        const RendererCullGroup& group = cullData.groups[list];
        if (group.count == 0)
            continue;
        CullingJobData* data = TAVLO_NEW(CullingJobData, kMemTempJobAlloc)();
        data->parameters = &parameters;
        data->group = group;
        data->visible = &output.visible[list];
        data->useUmbraOcclusionCulling = &output.useUmbraOcclusionCulling;
        data->occlusionBuffer = buffer;
        data->umbra = umbra;
        // The other lists are still tested against the occlusion buffer, but object by object in
        // their block jobs.
        data->queryList = queryList && list == kStaticSceneRenderers;
        if (data->queryList)
        {
            // One block over the whole list: should the query fail, the planes cull it here. (Never
            // past the visibility's array, which the list may not grow.)
            data->group.count = std::min(group.count, size_t(std::max(data->visible->reservedSize, 0)));
            // With 1000 nodes and room for 800 indices, the block covers 800, and the combine job
            // drops query indices from 800 up.
            data->blockRangeCount = ConfigureBlockRanges(data->blockRanges, int64_t(data->group.count), 1);
        }
        else
        {
            // (Room for every renderer of the list, so that the jobs only write.)
            ResetIndexList(*data->visible, int(group.count));
            // With at least 256 nodes to a block, 600 nodes make two blocks at most.
            data->blockRangeCount = ConfigureBlockRangesWithMinIndicesPerJob(data->blockRanges, int64_t(group.count),
                                                                             kMinimumNodesPerCullingJob);
        }
        if (inline_)
        {
            for (int b = 0; b < data->blockRangeCount; ++b)
                CullingJob(data, unsigned(b));
            // This deletes data, so nothing may read it afterwards.
            CullingCombineJob(data);
            continue;
        }
        // The dependency has to cover whatever fills the query's list and clears the occlusion
        // flag, as the jobs read both when they run.
        ScheduleJobForEachJobSetInternal(jobSet, &CullingJob, data, data->blockRangeCount, dependency,
                                         &CullingCombineJob);
    }
    if (!inline_)
        EndJobSet(jobSet, kNormalJobPriority);
}

#pragma once
// The visibility tests of one renderer node and the jobs that apply them to the five renderer lists
// of a cull. A node is seen when its layer is in the camera's mask, it has a renderer that is not
// waiting for removal, its LOD group (if any) selects one of its levels, its bounds reach inside
// every culling plane, and it lies within its layer's cull distance.
//
// Each non-empty list is split into blocks of at least 256 nodes; each block's job writes its
// survivors into the list's own slice from the block's first index, and one combine job per list
// closes the gaps in block order, so the lists come out the same whatever the number of workers.
// The tests are pure functions; the jobs only read the nodes, bounds and parameters, which must
// stay unchanged until the fence completes. The parameters' custom cull callback runs inside the
// jobs, on worker threads.
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Lighting/CullResults.h"

enum
{
    kMinimumNodesPerCullingJob = 256
};

// Layer, renderer, removal and LOD tests.
bool IsNodeVisibleFast(const SceneNode& node, const SceneCullingParameters& parameters);
// The layer-distance test: spherical, the bounds centre within the layer's distance of the view
// position (0: no limit); planar, the bounds reach inside the far plane's normal at the layer's
// distance term; none, always.
bool IsNodeVisibleSlow(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
// Both, without the plane test.
bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);

// The list filters of a culling job. Step 1 writes to out (from its start) every index of
// [begin, end) whose node passes the layer, renderer, removal and LOD tests; the others compact
// the list in place, in order: the bounds inside every culling plane, the layer distance, and all
// of the node tests together.
void ProcessIndexListIsNodeVisibleStep1(const SceneCullingParameters& parameters, const SceneNode* nodes, int begin,
                                        int end, IndexList& out);
void CullObjectsWithoutUmbra(const CullingParameters& parameters, const AABB* bounds, IndexList& list);
void ProcessIndexListIsNodeVisibleStep2(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        const AABB* bounds, IndexList& list);
void ProcessIndexListIsNodeVisibleInOut(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                        const AABB* bounds, IndexList& list);
// The lists of cullData that have renderers.
int CountListsWithValidRendererCount(const RendererCullData& cullData);

// The culling planes (at most kMaxCullingPlanes are taken); the custom form also sets the LOD
// parameters and the layer mask and turns layer distances off.
void SetCullingPlanes(CullingParameters& parameters, const Plane* planes, int count);
void CalculateCustomCullingParameters(CullingParameters& parameters, const LODParameters& lodParameters,
                                      uint32_t cullingMask, const Plane* planes, int count);

// Schedules the culling of every non-empty list of cullData into jobSet (one job set), each job
// after dependency; output's lists of empty groups are emptied at once. Without a job queue the
// blocks run on the calling thread and jobSet stays empty. Main thread.
void CullDynamicScene(JobFence& jobSet, const JobFence& dependency, const SceneCullingParameters& parameters,
                      const RendererCullData& cullData, CullingOutput& output);

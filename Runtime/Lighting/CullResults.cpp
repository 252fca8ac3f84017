/*
 * Turns groups of scene nodes and bounds into lists of visible node indices, then derives lights,
 * shadow casters, script receivers and an optional shared render scene from them. Init and
 * InitDynamic size the lists, CullStaticSceneWithUmbra can start an occlusion query that fills the
 * static one, and CullScene waits for the culling jobs, runs callbacks and scripts, and culls
 * again if those removed renderers. Jobs write into memory owned by CullResults, so its fences
 * must be completed before that memory is reused or freed.
 */
#include "Runtime/Lighting/CullResults.h"

#include <algorithm>
#include <cmath>

#include "Kits/Umbra/Tome.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Renderers/Renderer.h"

IndexList::~IndexList()
{
    DestroyIndexList(*this);
}

// The old buffer is freed first, so earlier contents are lost. A capacity of zero or less leaves
// an empty list with a null pointer.
void InitIndexList(IndexList& list, int capacity)
{
    DestroyIndexList(list);
    if (capacity > 0)
    {
        list.indices = static_cast<int*>(TAVLO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(int) * size_t(capacity), 16));
        list.reservedSize = capacity;
    }
}

// Clearing the fields makes a second call harmless, which lets the destructor run after an
// explicit destroy.
void DestroyIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        TAVLO_FREE(kMemTempJobAlloc, list.indices);
    list.indices = nullptr;
    list.size = 0;
    list.reservedSize = 0;
}

// Buffers only grow here: a list with room for 100 keeps its buffer when asked for 60 and gets a
// new one when asked for 150. The indices count as discarded either way.
void ResetIndexList(IndexList& list, int capacity)
{
    if (list.reservedSize < capacity)
        InitIndexList(list, capacity);
    list.size = 0;
}

// Room for a whole group is the worst case, in which each of its nodes is visible.
void CreateCullingOutput(const RendererCullData& cullData, CullingOutput& output)
{
    for (int group = 0; group < kRendererCullGroupCount; ++group)
        ResetIndexList(output.visible[group], int(cullData.groups[group].count));
}

void DestroyCullingOutput(CullingOutput& output)
{
    for (IndexList& list : output.visible)
        DestroyIndexList(list);
}

// Waits for the jobs started for these results and can be called repeatedly. The occlusion query
// ends first because the scene culling jobs wait for it.
void CullResults::CompleteFences()
{
    CompleteFenceInternal(occlusionCullingFence);
    // The registration is keyed by the fence's address and is dropped only once the query has
    // finished with the scene.
    if (occlusionQueryRegistered)
        GetRendererScene().UnregisterOcclusionQuery(&occlusionCullingFence);
    occlusionQueryRegistered = false;
    CompleteFenceInternal(sceneCullingFence);
    CompleteFenceInternal(shadowCasterCullingFence);
    if (shadowedLights != nullptr)
        for (ShadowedLight* light : shadowedLights->lights)
        {
            CompleteFenceInternal(light->cullFence);
            CompleteFenceInternal(light->shadowCullerFence);
        }
}

// Prepares the results for a new cull and decides whether the static list will come from an
// occlusion query. Running jobs must end first, since they may still be writing the lists that are
// resized here.
void CullResults::Init(const Umbra::Tome* tome)
{
    CompleteFences();
    activeLights.numDirLights = activeLights.numVisibleSpotLights = activeLights.numVisiblePointLights = 0;
    activeLights.numOffscreenSpotLights = activeLights.numOffscreenPointLights = 0;
    CullingOutput& output = cullingOutput;
    // Freed through the interface that allocated it, so this has to come before umbra is fetched
    // again.
    if (output.umbraVisibility != nullptr && umbra != nullptr)
        umbra->FreeVisibility(output.umbraVisibility, false, kMemTempJobAlloc);
    output.umbraVisibility = nullptr;
    output.useUmbraOcclusionCulling = false;
    umbra = GetIUmbra();
    IndexList& statics = output.visible[kStaticSceneRenderers];
    // No tome, no interface or a tome without objects all give 0, which selects ordinary culling
    // with a list sized for the scene's static objects.
    const int objects = tome != nullptr && umbra != nullptr ? umbra->GetUmbraObjectCount(tome) : 0;
    if (objects <= 0)
    {
        ResetIndexList(statics, GetRendererScene().GetStaticObjectCount());
        return;
    }
    // The query writes the visible baked objects straight into the static list.
    ResetIndexList(statics, objects);
    // The visibility object keeps a pointer into the static list's buffer, so that buffer must not
    // be reallocated while the object lives. If the allocation fails, the flag stays false.
    output.umbraVisibility = umbra->AllocateVisibility(tome, statics.indices, kMemTempJobAlloc);
    output.useUmbraOcclusionCulling = output.umbraVisibility != nullptr;
}

// Needs the group counts in rendererCullData to be filled in already. The static list is resized
// only when no visibility object points into it; growing it otherwise would free the buffer under
// the query.
void CullResults::InitDynamic()
{
    for (int group = kDynamicSceneRenderers; group < kRendererCullGroupCount; ++group)
        ResetIndexList(cullingOutput.visible[group], int(rendererCullData.groups[group].count));
    // Without an occlusion query the static list is culled like the others.
    if (cullingOutput.umbraVisibility == nullptr)
        ResetIndexList(cullingOutput.visible[kStaticSceneRenderers],
                       int(rendererCullData.groups[kStaticSceneRenderers].count));
}

namespace
{
// Everything one split query needs, allocated on the heap because it outlives the call that starts
// it. The combine job owns and deletes it. Each job has its own slot in the arrays, so no locking
// is needed.
struct QueryPortalVisibilityJobData
{
    // A copy: the jobs run on while the camera goes on filling its own parameters.
    SceneCullingParameters parameters;
    // The gate states as they were when the query started.
    dynamic_array<uint8_t> gateStates = dynamic_array<uint8_t>(kMemTempJobAlloc);
    IUmbra* umbra = nullptr;
    int jobCount = 1;
    // Slot 0 borrows the output's own visibility; the others are temporary and belong to this
    // query.
    UmbraVisibility* visibilities[kPortalQueryJobCount] = {};
    bool failed[kPortalQueryJobCount] = {};
    CullingOutput* output = nullptr;
};

void QueryPortalVisibilityJob(void* userData, unsigned job)
{
    QueryPortalVisibilityJobData& data = *static_cast<QueryPortalVisibilityJobData*>(userData);
    // A true return from the query counts as failure, and so does a slot whose allocation gave
    // null, for which the query is not called at all.
    data.failed[job] = data.visibilities[job] == nullptr ||
                       data.umbra->QueryPortalVisibility(data.visibilities[job], data.parameters,
                                                         data.parameters.umbraDebugFlags | kUmbraQueryFlagSplit,
                                                         int(job), data.jobCount);
}

// Runs after all the query jobs. Each of them covers only part of the query, so a single failure
// makes the union incomplete and turns occlusion culling off for the whole output; otherwise the
// partial lists are merged without duplicates.
void QueryPortalVisibilityCombineJob(void* userData)
{
    QueryPortalVisibilityJobData* data = static_cast<QueryPortalVisibilityJobData*>(userData);
    bool failed = false;
    for (int j = 0; j < data->jobCount; ++j)
        failed |= data->failed[j];
    if (failed)
        data->output->useUmbraOcclusionCulling = false;
    else
        data->umbra->RemoveDuplicatesFromMultipleIndexLists(*data->output, data->parameters.umbraTome,
                                                            data->visibilities, data->jobCount);
    // Starts at 1 because slot 0 belongs to the output, which frees it in Init or in the
    // destructor.
    for (int j = 1; j < data->jobCount; ++j)
        data->umbra->FreeVisibility(data->visibilities[j], true, kMemTempJobAlloc);
    TAVLO_DELETE(data, kMemTempJobAlloc);
}
} // namespace

// Splitting needs a job queue with at least three threads and no debug renderer; with two threads,
// for example, the query stays a single job.
int GetPortalQueryJobCount(const SceneCullingParameters& parameters)
{
    return JobQueueCreated() && GetJobQueueThreadCount() >= 3 && parameters.umbraDebugRenderer == nullptr
               ? kPortalQueryJobCount
               : 1;
}

// Init must have allocated a visibility object for the output, which has to stay alive until the
// fence completes. When something is missing, the flag is cleared and the fence is left untouched.
void CullStaticSceneWithUmbra(JobFence& fence, const SceneCullingParameters& parameters, CullingOutput& output)
{
    IUmbra* umbra = GetIUmbra();
    if (umbra == nullptr || output.umbraVisibility == nullptr || parameters.umbraTome == nullptr)
    {
        output.useUmbraOcclusionCulling = false;
        return;
    }
    QueryPortalVisibilityJobData* data = TAVLO_NEW(QueryPortalVisibilityJobData, kMemTempJobAlloc)();
    data->parameters = parameters;
    data->umbra = umbra;
    data->output = &output;
    if (parameters.umbraGateState != nullptr)
    {
        // The copied parameters still point at the caller's gate states, so the bytes are copied
        // too and the pointer is redirected. The tome's header tells how many there are.
        const size_t gates = Umbra::Header(parameters.umbraTome).gateStateSize;
        data->gateStates.assign(parameters.umbraGateState, parameters.umbraGateState + gates);
        data->parameters.umbraGateState = data->gateStates.data();
    }
    data->jobCount = GetPortalQueryJobCount(parameters);
    data->visibilities[0] = output.umbraVisibility;
    for (int j = 1; j < data->jobCount; ++j)
        data->visibilities[j] = umbra->AllocateVisibility(parameters.umbraTome, nullptr, kMemTempJobAlloc);
    // Without a queue the job count is 1, so running job 0 here does the whole query before
    // returning.
    if (!JobQueueCreated())
    {
        QueryPortalVisibilityJob(data, 0);
        QueryPortalVisibilityCombineJob(data);
        return;
    }
    // The combine job may delete data as soon as this is scheduled, so it must not be touched
    // afterwards.
    ScheduleJobForEachInternal(fence, &QueryPortalVisibilityJob, data, data->jobCount, &QueryPortalVisibilityCombineJob,
                               kHighJobPriority);
}

CullResults::~CullResults()
{
    // The caster jobs read the parameters and the output: they end first.
    CompleteFences();
    delete shadowedLights;
    shadowedLights = nullptr;
    if (cullingOutput.umbraVisibility != nullptr && umbra != nullptr)
        umbra->FreeVisibility(cullingOutput.umbraVisibility, false, kMemTempJobAlloc);
    cullingOutput.umbraVisibility = nullptr;
    DestroySharedRendererScene();
}

// Gives up one reference instead of deleting, as others may hold the scene too. Clearing the
// pointer makes the next GetOrCreateSharedRendererScene build a new one.
void CullResults::DestroySharedRendererScene()
{
    if (sharedScene != nullptr)
        sharedScene->Release();
    sharedScene = nullptr;
}

// Built on first use and then cached, so later changes to the visible lists do not reach it until
// it is dropped. The caller gets a plain reference and no share in the ownership.
SharedRendererScene& CullResults::GetOrCreateSharedRendererScene()
{
    if (sharedScene == nullptr)
    {
        sharedScene = TAVLO_NEW(SharedRendererScene, kMemTempJobAlloc)(kMemTempJobAlloc);
        // The extraction is ended as soon as it has begun, because the per-object light culling
        // below works on the finished node queue. It also needs the active lights, which are
        // copied first.
        EndRenderQueueExtraction(BeginRenderQueueExtraction(sharedScene->GetRenderNodeQueue(), *this,
                                                            kExtractProjectors | kExtractLightProbes));
        CopyActiveLights(activeLights, sharedScene->GetActiveLights());
        CullAllPerObjectLights(sceneCullParameters.renderPath, sharedScene->GetRenderNodeQueue(),
                               sharedScene->GetActiveLights(), sharedScene->GetPerObjectLightsOutput());
        BuildReflectionProbesContext(GetReflectionProbesPtr(), sharedScene->GetReflectionProbesContext());
        BuildLightProbeProxyVolumeContext(GetLightProbeProxyVolumeManagerPtr(),
                                          sharedScene->GetLightProbeProxyVolumeContext());
    }
    return *sharedScene;
}

// Uses the shared scene's context when there is one and builds into own otherwise. The returned
// reference points at one of the two, so both must outlive its use.
const ReflectionProbesContext& GetRenderReflectionProbesContext(const SharedRendererScene* scene,
                                                                ReflectionProbesContext& own)
{
    if (scene != nullptr)
        return scene->GetReflectionProbesContext();
    BuildReflectionProbesContext(GetReflectionProbesPtr(), own);
    return own;
}

const LightProbeProxyVolumeContext& GetRenderLightProbeProxyVolumeContext(const SharedRendererScene* scene,
                                                                          LightProbeProxyVolumeContext& own)
{
    if (scene != nullptr)
        return scene->GetLightProbeProxyVolumeContext();
    BuildLightProbeProxyVolumeContext(GetLightProbeProxyVolumeManagerPtr(), own);
    return own;
}

// Unlike the two getters above, this fills the caller's objects in both cases, so they do not
// depend on the scene's lifetime. A null reflections pointer skips that part.
void CopyRenderProbeContexts(const SharedRendererScene* scene, ReflectionProbesContext* reflections,
                             LightProbeProxyVolumeContext& volumes)
{
    if (scene == nullptr)
    {
        if (reflections != nullptr)
            BuildReflectionProbesContext(GetReflectionProbesPtr(), *reflections);
        BuildLightProbeProxyVolumeContext(GetLightProbeProxyVolumeManagerPtr(), volumes);
        return;
    }
    if (reflections != nullptr)
        reflections->CopyFrom(scene->GetReflectionProbesContext());
    volumes.CopyFrom(scene->GetLightProbeProxyVolumeContext());
}

namespace
{
// One list's share of scene-node preparation: per block, the visible positions whose node
// receives OnWillRenderObject or whose renderer type has culling callbacks.
struct PrepareSceneNodesJobData
{
    // The group, the visible list and the type table are borrowed, which works because
    // PrepareSceneNodes completes its fences before its locals go away. Each block appends to its
    // own found list, so jobs never share one.
    const RendererCullGroup* group;
    const IndexList* visible;
    const bool* typeWanted;
    BlockRange blockRanges[kMaximumBlockRangeCount];
    dynamic_array<int> found[kMaximumBlockRangeCount];
    int blockRangeCount = 0;
};

// The liveness test must come first, since the type check dereferences the renderer.
bool NeedsPreparation(const SceneNode& node, const bool* typeWanted)
{
    // A renderer destroyed by a visibility notice waits for removal here, its pointer freed.
    if (!node.HasLiveRenderer())
        return false;
    if ((node.flags & SceneNode::kNeedsWillRenderObject) != 0)
        return true;
    // The type count stands for "no type" here, so a node without a renderer fails the range test
    // before the table is read.
    const int type = node.renderer != nullptr ? int(node.renderer->GetRendererType()) : kRendererTypeCount;
    return type < kRendererTypeCount && typeWanted[type];
}

void PrepareSceneNodesJob(void* userData, unsigned blockIndex)
{
    PrepareSceneNodesJobData& data = *static_cast<PrepareSceneNodesJobData*>(userData);
    const BlockRange& range = data.blockRanges[blockIndex];
    dynamic_array<int>& found = data.found[blockIndex];
    const int* visible = data.visible->indices;
    // What gets stored is the node's index within its group, not its place in the visible list.
    for (uint64_t k = range.startIndex; k < range.startIndex + range.rangeSize; ++k)
        if (NeedsPreparation(data.group->sceneNodes[visible[k]], data.typeWanted))
            found.push_back(visible[k]);
}

// Fills the OnWillRenderObject receivers and, for renderer types with culling callbacks, the
// per-type lists, in list order: jobs of at least 500 visible indices per list, merged in order.
void PrepareSceneNodes(CullResults& results)
{
    results.onWillRenderObjectRenderers.clear();
    for (dynamic_array<BaseRenderer*>& list : results.rendererTypeLists)
        list.clear();
    bool typeWanted[kRendererTypeCount];
    // Taken once before the jobs start, so they read a fixed table instead of the live callback
    // registry.
    for (int type = 0; type < kRendererTypeCount; ++type)
        typeWanted[type] = GlobalCallbacks::Get().rendererCullingOutputReady[type].GetNumRegistered() > 0;
    PrepareSceneNodesJobData lists[kRendererCullGroupCount];
    JobFence fences[kRendererCullGroupCount];
    const bool jobs = JobQueueCreated();
    for (int list = 0; list < kRendererCullGroupCount; ++list)
    {
        PrepareSceneNodesJobData& data = lists[list];
        data.group = &results.rendererCullData.groups[list];
        data.visible = &results.cullingOutput.visible[list];
        data.typeWanted = typeWanted;
        for (dynamic_array<int>& found : data.found)
            found.set_memory_label(kMemTempJobAlloc);
        // The minimum keeps small lists from being split: 1200 visible indices give at most two
        // blocks.
        data.blockRangeCount = ConfigureBlockRangesWithMinIndicesPerJob(data.blockRanges, int64_t(data.visible->size),
                                                                        kMinimumIndicesPerPreparationJob);
        // An empty list leaves its fence empty and adds nothing to the merge below.
        if (data.blockRangeCount == 0)
            continue;
        if (jobs)
            ScheduleJobForEachInternal(fences[list], &PrepareSceneNodesJob, &data, data.blockRangeCount);
        else
            for (int b = 0; b < data.blockRangeCount; ++b)
                PrepareSceneNodesJob(&data, unsigned(b));
    }
    // A second pass, so that the lists are worked on in parallel. Merging by list and then by
    // block keeps the order fixed, whichever job finishes first.
    for (int list = 0; list < kRendererCullGroupCount; ++list)
    {
        if (!fences[list].IsEmpty())
            CompleteFenceInternal(fences[list]);
        const PrepareSceneNodesJobData& data = lists[list];
        for (int b = 0; b < data.blockRangeCount; ++b)
            for (int index : data.found[b])
            {
                const SceneNode& node = data.group->sceneNodes[index];
                // The found lists do not record which test matched, so both are repeated; one
                // renderer may go into both results.
                if ((node.flags & SceneNode::kNeedsWillRenderObject) != 0)
                    results.onWillRenderObjectRenderers.push_back(node.renderer);
                const int type = int(node.renderer->GetRendererType());
                if (type < kRendererTypeCount && typeWanted[type])
                    results.rendererTypeLists[type].push_back(node.renderer);
            }
    }
}

void CullRendererLists(const SceneCullingParameters& parameters, CullResults& results)
{
    // The jobs wait for the occlusion query; with occlusion data the static list is the query's.
    CullDynamicScene(results.sceneCullingFence, results.occlusionCullingFence, parameters, results.rendererCullData,
                     results.cullingOutput);
    // Waiting here means the visible lists are complete on return, and the caller can read them
    // directly.
    CompleteFenceInternal(results.sceneCullingFence);
}
} // namespace

// With no camera there are no lights, no shadow casters and no per-type callbacks, but the culling
// notice and OnWillRenderObject still run.
void CullScene(const SceneCullingParameters& parameters, CullResults& results)
{
    CullScene(parameters, nullptr, results);
}

void CullScene(const SceneCullingParameters& parameters, const Camera* camera, CullResults& results)
{
    CullRendererLists(parameters, results);
    if (camera != nullptr && parameters.cullLights)
        CullLights(parameters, results);
    RendererScene& scene = GetRendererScene();
    RendererCullGroup& sceneGroup = results.rendererCullData.groups[kDynamicSceneRenderers];
    // Must be worked out before any callback runs, because the scene's arrays may move afterwards
    // and the pointers would no longer match. Groups over a caller's own arrays are not rebuilt
    // from the scene.
    const bool groupIsScene =
        (sceneGroup.count != 0 && sceneGroup.sceneNodes == scene.GetDynamicSceneNodes()) ||
        (results.rendererCullData.groups[kStaticSceneRenderers].count != 0 &&
         results.rendererCullData.groups[kStaticSceneRenderers].sceneNodes == scene.GetStaticSceneNodes());
    // A change in either direction counts, as an added renderer can move the arrays just as a
    // removed one can reorder them.
    const int before = scene.GetRendererCount();
    GlobalCallbacks::Get().afterCullingOutputReady.Invoke(&results.cullingOutput, &results.rendererCullData);
    PrepareSceneNodes(results);
    if (!results.onWillRenderObjectRenderers.empty())
        InvokeOnWillRenderObject(results.onWillRenderObjectRenderers);
    // A script that destroyed a renderer from a notice or OnWillRenderObject moved the scene's
    // last node into its place, or, inside an outer guard, left the node waiting for removal: the
    // lists are made again over the scene as it is now.
    // (Indices are looked at only while the scene kept its size.)
    bool pending = scene.GetRendererCount() != before;
    for (int group = 0; group < kRendererCullGroupCount && !pending; ++group)
    {
        const SceneNode* nodes = results.rendererCullData.groups[group].sceneNodes;
        // (A baked object's node keeps its place without its renderer.)
        for (int index : results.cullingOutput.visible[group])
            pending |= !nodes[index].HasLiveRenderer();
    }
    if (groupIsScene && pending)
    {
        // Counts and pointers are fetched again together, since the old arrays may be gone or
        // shorter.
        sceneGroup.count = size_t(scene.GetDynamicObjectCount());
        sceneGroup.sceneNodes = scene.GetDynamicSceneNodes();
        sceneGroup.boundingBoxes = scene.GetDynamicBoundingBoxes();
        RendererCullGroup& staticGroup = results.rendererCullData.groups[kStaticSceneRenderers];
        staticGroup.count = size_t(scene.GetStaticObjectCount());
        staticGroup.sceneNodes = scene.GetStaticSceneNodes();
        staticGroup.boundingBoxes = scene.GetStaticBoundingBoxes();
        CullRendererLists(parameters, results);
        // Only the lists are rebuilt; OnWillRenderObject is not sent again, so scripts cannot keep
        // this going in a loop.
        PrepareSceneNodes(results);
    }
    // Sent after the possible rebuild, so the callbacks get the final per-type lists.
    if (camera != nullptr)
        SendRendererTypeCullingCallbacks(results, *camera);
    // The caster jobs read the renderers' flag words, which the notices and the scripts above may
    // write: they start once those are done, over the lists as they are now.
    if (camera != nullptr && parameters.cullLights)
        CullShadowCasters(results);
}

// Takes the camera's intermediate renderers as visible without testing their bounds and empties
// the other lists. Three of them give the indices 0, 1 and 2.
void CullIntermediateRenderersOnly(const SceneCullingParameters& parameters, CullResults& results)
{
    // An occlusion query started for these results writes the static list until it completes.
    CompleteFenceInternal(results.occlusionCullingFence);
    for (IndexList& list : results.cullingOutput.visible)
        list.size = 0;
    const int count = int(results.rendererCullData.groups[kCameraIntermediateRenderers].count);
    IndexList& visible = results.cullingOutput.visible[kCameraIntermediateRenderers];
    ResetIndexList(visible, count);
    for (int i = 0; i < count; ++i)
        visible[i] = i;
    visible.size = count;
    if (parameters.cullLights)
    {
        // Lights come first, as in CullScene, where the shadow casters are also culled after them.
        CullLights(parameters, results);
        CullShadowCasters(results);
    }
}

void SyncFenceCullResults(CullResults& results)
{
    results.CompleteFences();
}

void DropRenderersPendingRemoval(CullResults& results)
{
    // The occlusion casters' combined list reads the visible lists.
    CompleteFenceInternal(results.shadowCasterCullingFence);
    // Survivors keep their order: if node 4 has lost its renderer, the list 0, 4, 7 becomes 0, 7
    // with size 2. The buffer is kept, only the size shrinks.
    for (int group = 0; group < kRendererCullGroupCount; ++group)
    {
        const SceneNode* nodes = results.rendererCullData.groups[group].sceneNodes;
        IndexList& list = results.cullingOutput.visible[group];
        list.size = int(
            std::remove_if(list.begin(), list.end(), [nodes](int index) { return !nodes[index].HasLiveRenderer(); }) -
            list.begin());
    }
}

void InvokeOnWillRenderObject(const dynamic_array<BaseRenderer*>& renderers)
{
    // By identifier: a script may destroy a later renderer of the list.
    dynamic_array<int> ids(kMemTempAlloc);
    ids.reserve(renderers.size());
    for (BaseRenderer* renderer : renderers)
        ids.push_back(renderer->GetRendererInstanceID());
    RendererScene& scene = GetRendererScene();
    // Removals are held back until the matching end call, so nodes do not shift while scripts run.
    // The two calls must stay paired.
    scene.BeginPreventAddRemoveRenderer();
    // An ID of 0, an object destroyed meanwhile and one that is not a Renderer are all passed
    // over.
    for (int id : ids)
        if (Renderer* renderer = id != 0 ? dynamic_cast<Renderer*>(Object::IDToPointer(id)) : nullptr)
        {
            MessageData data;
            renderer->SendMessageAny(MessageIdentifier::kOnWillRenderObject, data);
        }
    scene.EndPreventAddRemoveRenderer();
}

void SendRendererTypeCullingCallbacks(const CullResults& results, const Camera& camera)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    const Matrix4x4f* view = nullptr;
    for (int type = 0; type < kRendererTypeCount; ++type)
    {
        const dynamic_array<BaseRenderer*>& list = results.rendererTypeLists[type];
        // The registration is checked again because a script or an earlier callback may have
        // unregistered since the lists were made.
        if (list.empty() || callbacks.rendererCullingOutputReady[type].GetNumRegistered() == 0)
            continue;
        // The view matrix is fetched only when some type has a list to send, and then reused for
        // the remaining types.
        if (view == nullptr)
            view = &camera.GetWorldToCameraMatrix();
        // The callbacks get a copy: one may cull again into these results.
        dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
        renderers.assign(list.begin(), list.end());
        callbacks.rendererCullingOutputReady[type].Invoke(renderers.data(), uint64_t(renderers.size()), &camera, *view);
    }
}

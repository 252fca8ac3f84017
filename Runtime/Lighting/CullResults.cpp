#include "Runtime/Lighting/CullResults.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Renderers/Renderer.h"

CullResults::~CullResults()
{
    delete shadowedLights;
    if (sharedScene != nullptr)
        sharedScene->Release();
}

SharedRendererScene& CullResults::GetOrCreateSharedRendererScene()
{
    if (sharedScene == nullptr)
    {
        sharedScene = TAVLO_NEW(SharedRendererScene, kMemTempJobAlloc)(kMemTempJobAlloc);
        EndRenderQueueExtraction(BeginRenderQueueExtraction(sharedScene->GetRenderNodeQueue(), *this,
                                                            kExtractProjectors | kExtractLightProbes));
        CopyActiveLights(activeLights, sharedScene->GetActiveLights());
        CullAllPerObjectLights(sceneCullParameters.renderPath, sharedScene->GetRenderNodeQueue(),
                               sharedScene->GetActiveLights(), sharedScene->GetPerObjectLightsOutput());
    }
    return *sharedScene;
}

namespace
{
void CollectWillRenderObjectReceivers(CullResults& results)
{
    dynamic_array<BaseRenderer*>& receivers = results.onWillRenderObjectRenderers;
    receivers.clear();
    for (int group = 0; group < kRendererCullGroupCount; ++group)
    {
        const SceneNode* nodes = results.rendererCullData.groups[group].sceneNodes;
        for (int index : results.cullingOutput.visible[group])
            if ((nodes[index].flags & SceneNode::kNeedsWillRenderObject) != 0)
                receivers.push_back(nodes[index].renderer);
    }
}

void CullRendererLists(const SceneCullingParameters& parameters, CullResults& results)
{
    JobFence sceneCullingFence;
    const JobFence noDependency;
    CullDynamicScene(sceneCullingFence, noDependency, parameters, results.rendererCullData, results.cullingOutput);
    if (!sceneCullingFence.IsEmpty())
        CompleteFenceInternal(sceneCullingFence);
}
} // namespace

void CullScene(const SceneCullingParameters& parameters, CullResults& results)
{
    CullScene(parameters, nullptr, results);
}

void CullScene(const SceneCullingParameters& parameters, const Camera* camera, CullResults& results)
{
    CullRendererLists(parameters, results);
    if (camera != nullptr && parameters.cullLights)
    {
        CullActiveLights(results);
        CullShadowCasters(results);
    }
    RendererScene& scene = GetRendererScene();
    RendererCullGroup& sceneGroup = results.rendererCullData.groups[kDynamicSceneRenderers];
    const bool groupIsScene = sceneGroup.count != 0 && sceneGroup.sceneNodes == scene.GetDynamicSceneNodes();
    const int before = scene.GetRendererCount();
    GlobalCallbacks::Get().afterCullingOutputReady.Invoke(&results.cullingOutput, &results.rendererCullData);
    CollectWillRenderObjectReceivers(results);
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
        for (int index : results.cullingOutput.visible[group])
            pending |= (nodes[index].flags & SceneNode::kPendingRemoval) != 0;
    }
    if (groupIsScene && pending)
    {
        sceneGroup.count = size_t(scene.GetDynamicObjectCount());
        sceneGroup.sceneNodes = scene.GetDynamicSceneNodes();
        sceneGroup.boundingBoxes = scene.GetDynamicBoundingBoxes();
        CullRendererLists(parameters, results);
        CollectWillRenderObjectReceivers(results);
    }
    if (camera != nullptr)
        SendRendererTypeCullingCallbacks(results, *camera);
}

void InvokeOnWillRenderObject(const dynamic_array<BaseRenderer*>& renderers)
{
    // By identifier: a script may destroy a later renderer of the list.
    dynamic_array<int> ids(kMemTempAlloc);
    ids.reserve(renderers.size());
    for (BaseRenderer* renderer : renderers)
        ids.push_back(renderer->GetRendererInstanceID());
    RendererScene& scene = GetRendererScene();
    scene.BeginPreventAddRemoveRenderer();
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
    bool listens[kRendererTypeCount] = {};
    bool any = false;
    for (int type = 0; type < kRendererTypeCount; ++type)
        any |= listens[type] = callbacks.rendererCullingOutputReady[type].GetNumRegistered() > 0;
    if (!any)
        return;
    dynamic_array<BaseRenderer*> byType[kRendererTypeCount];
    for (dynamic_array<BaseRenderer*>& list : byType)
        list.set_memory_label(kMemTempAlloc);
    for (int group = 0; group < kRendererCullGroupCount; ++group)
    {
        const RendererCullGroup& cull = results.rendererCullData.groups[group];
        for (int index : results.cullingOutput.visible[group])
        {
            if (index < 0 || size_t(index) >= cull.count)
                continue;
            BaseRenderer* renderer = cull.sceneNodes[index].renderer;
            if (renderer == nullptr)
                continue;
            const int type = int(renderer->GetRendererType());
            if (type < kRendererTypeCount && listens[type])
                byType[type].push_back(renderer);
        }
    }
    const Matrix4x4f& view = camera.GetWorldToCameraMatrix();
    for (int type = 0; type < kRendererTypeCount; ++type)
        if (!byType[type].empty())
            callbacks.rendererCullingOutputReady[type].Invoke(byType[type].data(), uint64_t(byType[type].size()),
                                                              &camera, view);
}

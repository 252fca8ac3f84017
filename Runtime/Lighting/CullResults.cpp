#include "Runtime/Lighting/CullResults.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Lighting/RendererScene.h"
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
    }
    return *sharedScene;
}

namespace
{
// The camera's planes come left, right, bottom, top, near, far.
const int kFarPlaneIndex = 5;

// Outside when the box lies wholly behind the plane.
bool BoxOutsidePlane(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    const float centre = n.x * box.m_Center.x + n.y * box.m_Center.y + n.z * box.m_Center.z + plane.distance;
    const float radius =
        std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
    return centre + radius < 0.0F;
}

bool Visible(const SceneCullingParameters& p, const AABB& box, uint32_t layer)
{
    if (layer >= 32 || (p.cullingMask & (1u << layer)) == 0)
        return false;
    for (int i = 0; i < p.cullingPlaneCount; ++i)
    {
        Plane plane = p.cullingPlanes[i];
        // Planar layer distances stand in for the far plane.
        if (i == kFarPlaneIndex && p.layerCull == kLayerCullPlanar)
            plane.distance = p.layerFarCullDistances[layer];
        if (BoxOutsidePlane(box, plane))
            return false;
    }
    if (p.layerCull == kLayerCullSpherical && p.layerFarCullDistances[layer] > 0.0F)
    {
        const Vector3f d = box.m_Center - p.position;
        const float e =
            box.m_Extent.x * box.m_Extent.x + box.m_Extent.y * box.m_Extent.y + box.m_Extent.z * box.m_Extent.z;
        const float limit = p.layerFarCullDistances[layer] + std::sqrt(e);
        if (d.x * d.x + d.y * d.y + d.z * d.z > limit * limit)
            return false;
    }
    return true;
}

void CullGroups(const SceneCullingParameters& parameters, CullResults& results)
{
    for (int group = 0; group < kRendererCullGroupCount; ++group)
    {
        const RendererCullGroup& cull = results.rendererCullData.groups[group];
        dynamic_array<int>& visible = results.cullingOutput.visible[group];
        visible.clear();
        for (size_t i = 0; i < cull.count; ++i)
        {
            const SceneNode& node = cull.sceneNodes[i];
            if ((node.flags & SceneNode::kPendingRemoval) != 0 || node.renderer == nullptr)
                continue;
            if (!IsNodeVisibleByLOD(parameters, node))
                continue;
            if (Visible(parameters, cull.boundingBoxes[i], node.layer))
                visible.push_back(int(i));
        }
        // The callback may only shrink the list.
        if (parameters.customCullCallback != nullptr && !visible.empty())
            visible.resize_uninitialized(std::min(visible.size(), parameters.customCullCallback(
                                                                      cull.sceneNodes, cull.boundingBoxes, visible.data(),
                                                                      visible.size(), parameters.customCullUserData)));
    }
}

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
} // namespace

void CullScene(const SceneCullingParameters& parameters, CullResults& results)
{
    CullGroups(parameters, results);
    CollectWillRenderObjectReceivers(results);
    const dynamic_array<BaseRenderer*>& receivers = results.onWillRenderObjectRenderers;
    if (receivers.empty())
        return;
    RendererScene& scene = GetRendererScene();
    RendererCullGroup& sceneGroup = results.rendererCullData.groups[kStaticSceneRenderers];
    const bool groupIsScene = scene.GetRendererCount() > 0 && sceneGroup.sceneNodes == &scene.GetNode(0);
    const int before = scene.GetRendererCount();
    InvokeOnWillRenderObject(receivers);
    // A script that destroyed a renderer meanwhile moved the scene's last node into its place, or,
    // inside an outer guard, left the node waiting for removal: the lists are made again over the
    // scene as it is now.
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
        sceneGroup.count = size_t(scene.GetRendererCount());
        sceneGroup.sceneNodes = sceneGroup.count > 0 ? &scene.GetNode(0) : nullptr;
        sceneGroup.boundingBoxes = scene.GetBoundingBoxes();
        CullGroups(parameters, results);
        CollectWillRenderObjectReceivers(results);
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

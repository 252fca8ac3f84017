// The camera's side of culling: the request, the parameters taken from the camera and the scene
// cull they feed.
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraManagedCallbacks.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/CullingGroup.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// What light culling needs of the culling camera.
void FillLightCullingCamera(const Camera& camera, const SceneCullingParameters& parameters, ShadowCullData& data)
{
    // The position comes from the cull parameters rather than from the camera, so
    // PrepareCullingParameters must have filled them before CustomCull gets here.
    data.cameraPosition = parameters.position;
    // A camera without a game object or transform looks along world +Z; with one, the same local
    // axis is turned by the transform.
    data.viewDir = Vector3f(0, 0, 1);
    if (const GameObject* go = camera.GetGameObjectPtr())
        if (const Transform* transform = go->QueryComponentTransform())
            data.viewDir = transform->TransformDirection(Vector3f(0, 0, 1));
    data.projectionNear = camera.GetProjectionNear();
    data.nearClip = camera.GetNear();
    data.farClip = camera.GetFar();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings the shadow distance is 0.
    data.shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0F;
    data.worldToClip = parameters.worldToClipMatrix;
    data.cullingMask = parameters.cullingMask;
    data.worldToCamera = camera.GetWorldToCameraMatrix();
    data.fieldOfView = camera.GetFov();
    data.aspect = camera.GetAspect();
    data.projectionFar = camera.GetProjectionFar();
    data.orthographic = camera.GetOrthographic();
    // Only the width and height are used, so the zero-origin rectangle serves wherever the
    // viewport sits on the target.
    const Rectf pixels = camera.GetCameraRect(true);
    data.viewportPixelSize = Vector2f(pixels.width, pixels.height);
    data.cameraToWorld = camera.GetCameraToWorldMatrix();
    data.stereo = parameters.stereo;
    // The per-eye matrices are written for a stereo cull only; a reader has to check the stereo
    // flag before using them.
    if (data.stereo)
        for (int eye = 0; eye < 2; ++eye)
            data.stereoWorldToClip[eye] = camera.GetStereoWorldToClipMatrix(eye);
    for (int layer = 0; layer < 32; ++layer)
        data.layerCullDistances[layer] = camera.GetLayerCullDistances()[layer];
    data.layerCullSpherical = camera.GetLayerCullSpherical();
    data.useSphericalShadowRange =
        CalculateSphericalShadowRange(camera, data.shadowRangeCentre, data.shadowRangeRadius);
}
} // namespace

// Lighting is requested whatever flags the caller passes, and the camera's occlusion setting can
// add the occlusion flag but not take away one the caller set. The request names no replacement
// shader, so SetCullResultsReplacementData falls back to the camera's own.
void Camera::Cull(CullResults& results, int cullFlags)
{
    CameraCullingParameters request;
    request.cullingCamera = this;
    request.cullFlags = cullFlags | kCullFlagNeedsLighting | (m_State.m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CustomCull(request, results);
}

// The force flag carries the cull past CustomCull's check for an inactive or disabled camera. The
// checks for recursion and IsValidToRender still apply to it.
void Camera::StandaloneCull(Shader* replacementShader, const std::string& replacementTag, CullResults& results)
{
    CameraCullingParameters request;
    request.cullingCamera = this;
    request.cullFlags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting |
                        (m_State.m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    if (replacementShader != nullptr)
    {
        request.replacementShader = replacementShader;
        // An empty tag is stored as -1 instead of being looked up, the same convention
        // SetCullResultsReplacementData uses for the camera's own tag.
        request.replacementTag = replacementTag.empty() ? -1 : shadertag::GetShaderTagID(replacementTag);
    }
    CustomCull(request, results);
}

void Camera::SetReplacementShader(Shader* shader, const std::string& tag)
{
    m_State.m_ReplacementShader = shader;
    m_State.m_ReplacementTag = tag;
}

Shader* Camera::GetReplacementShader() const
{
    return m_State.m_ReplacementShader;
}

// Chooses the replacement shader for the results: the request's first, then the camera's, else
// none. Shader and tag are taken from the same source, so a request's shader is not paired with
// the camera's tag.
void Camera::SetCullResultsReplacementData(const CameraCullingParameters& request, CullResults& results) const
{
    ShaderReplaceData& data = results.shaderReplaceData;
    // Cleared first because the results can be reused: a replacement from an earlier cull must not
    // survive into one that has none.
    data = ShaderReplaceData();
    if (request.replacementShader != nullptr)
    {
        data.replacementShader = request.replacementShader;
        data.replacementTagID = request.replacementTag;
        return;
    }
    // The camera's own replacement shader applies when the request names none.
    if (Shader* own = m_State.m_ReplacementShader)
    {
        data.replacementShader = own;
        data.replacementTagID =
            m_State.m_ReplacementTag.empty() ? -1 : shadertag::GetShaderTagID(m_State.m_ReplacementTag);
    }
}

// Resets the scene parameters and refills them from the request's camera, or from this one when
// the request names none. Everything later in CustomCull that reads the mask, planes, position or
// LOD parameters depends on this having run.
void Camera::PrepareCullingParameters(const CameraCullingParameters& request, int renderingPath,
                                      CullResults& results) const
{
    const Camera& camera = request.cullingCamera != nullptr ? *request.cullingCamera : *this;
    SceneCullingParameters& parameters = results.sceneCullParameters;
    // A filter the results were given before the cull stays with them.
    const SceneCullCallback callback = parameters.customCullCallback;
    // Both the callback and its user data are saved here because the assignment below wipes the
    // whole structure; they are put back as a pair.
    void* const userData = parameters.customCullUserData;
    parameters = SceneCullingParameters();
    parameters.customCullCallback = callback;
    parameters.customCullUserData = userData;
    camera.CalculateCullingParameters(parameters);
    parameters.cameraType = camera.GetCameraType();
    // Cull and StandaloneCull always set the lighting flag, so lights are skipped only for a
    // request handed straight to CustomCull without it.
    parameters.cullLights = (request.cullFlags & kCullFlagNeedsLighting) != 0;
    parameters.stereo = (request.cullFlags & kCullFlagStereo) != 0;
    parameters.excludeLightmappedShadowCasters = true;
    parameters.renderPath = renderingPath;
}

// Describes each group of renderers to the cull as a count with pointers to bounds and nodes. The
// arrays are referred to, not copied, so this has to run after the renderers are updated and the
// dirty bounds recalculated, and the arrays must stay in place while culling jobs read them.
void Camera::PrepareCullingParametersRendererArrays(const CameraCullingParameters& request, CullResults& results) const
{
    RendererCullData& data = results.rendererCullData;
    // A reset group has nothing in it, so those not filled below, such as the trees without a
    // terrain module, contribute no renderers.
    data = RendererCullData();
    // The baked occlusion objects' nodes (none without occlusion data), then the others.
    const RendererScene& scene = GetRendererScene();
    RendererCullGroup& staticGroup = data.groups[kStaticSceneRenderers];
    staticGroup.count = size_t(scene.GetStaticObjectCount());
    staticGroup.boundingBoxes = scene.GetStaticBoundingBoxes();
    staticGroup.sceneNodes = scene.GetStaticSceneNodes();
    RendererCullGroup& sceneGroup = data.groups[kDynamicSceneRenderers];
    sceneGroup.count = size_t(scene.GetDynamicObjectCount());
    sceneGroup.boundingBoxes = scene.GetDynamicBoundingBoxes();
    sceneGroup.sceneNodes = scene.GetDynamicSceneNodes();
    const IntermediateRenderers& global = GetGlobalIntermediateRenderers();
    RendererCullGroup& globalGroup = data.groups[kGlobalIntermediateRenderers];
    globalGroup.count = global.GetRendererCount();
    globalGroup.boundingBoxes = global.GetBoundingBoxes();
    globalGroup.sceneNodes = global.GetSceneNodes();
    // Only a camera named in the request adds its own intermediate renderers; there is no fallback
    // to this camera here, unlike for the trees and LOD data below.
    if (request.cullingCamera != nullptr)
    {
        const IntermediateRenderers& own = request.cullingCamera->GetIntermediateRenderers();
        RendererCullGroup& ownGroup = data.groups[kCameraIntermediateRenderers];
        ownGroup.count = own.GetRendererCount();
        ownGroup.boundingBoxes = own.GetBoundingBoxes();
        ownGroup.sceneNodes = own.GetSceneNodes();
    }
    // The terrains' trees chosen for this camera, when the terrain module is there.
    results.treeSceneNodes.clear();
    results.treeBoundingBoxes.clear();
    if (ITerrainManager* terrains = GetITerrainManager())
    {
        terrains->CollectTreeRenderers(request.cullingCamera != nullptr ? request.cullingCamera : this,
                                       results.treeSceneNodes, results.treeBoundingBoxes);
        RendererCullGroup& trees = data.groups[kTreeRenderers];
        // Count and pointers are read after the terrains have added their trees, since growing the
        // arrays could move their storage.
        trees.count = results.treeSceneNodes.size();
        trees.boundingBoxes = results.treeBoundingBoxes.data();
        trees.sceneNodes = results.treeSceneNodes.data();
    }
    PrepareLODCullingData(results, request.cullingCamera != nullptr ? request.cullingCamera : this);
}

// Builds one LOD entry for each collected manager and points the scene parameters at the array. It
// reads lodParameters, so CalculateCullingParameters must have filled them first.
void Camera::PrepareLODCullingData(CullResults& results, const Camera* camera)
{
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    LODGroupManager::CollectAllLODGroupManagers(camera, managers, false);
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step is 0, so no time passes for the LOD calculation.
    const float timeStep = time != nullptr ? time->GetDeltaTime() : 0.0F;
    dynamic_array<LODDataArray>& arrays = results.lodDataArray;
    // Sized once before the loop, so entries can be assigned by index and the pointer taken at the
    // end stays good.
    arrays.resize_initialized(managers.size(), LODDataArray());
    SceneCullingParameters& parameters = results.sceneCullParameters;
    for (size_t i = 0; i < managers.size(); ++i)
    {
        // A null manager keeps this default entry instead of being skipped, which keeps entry i
        // matched to manager i.
        arrays[i] = LODDataArray();
        if (LODGroupManager* manager = managers[i])
        {
            arrays[i] = manager->CalculateLODDataArray(parameters.lodParameters, camera, timeStep);
            manager->GarbageCollectCameraLODData();
        }
    }
    // The parameters point into the results' own array; resizing it later without setting this
    // again would leave the pointer stale.
    parameters.lodDataArray = arrays.data();
    parameters.lodDataArrayCount = arrays.size();
}

// Runs the whole cull in a fixed order: script messages, waiting for old jobs, parameters,
// occlusion query, terrains, culling groups, renderer updates, renderer arrays and finally the
// scene. A return before the end leaves results.culled as it was, so callers must not take an
// early exit for a finished cull.
void Camera::CustomCull(const CameraCullingParameters& request, CullResults& results)
{
    // The flag belongs to the camera, so a script may still cull a different camera from within
    // this one's callbacks.
    if (m_IsCulling)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    // Tested before the flag is raised, so this exit has nothing to undo.
    if (!IsValidToRender())
        return;
    // Marked culling already while OnPreCull runs, so that a script culling this camera from it
    // is refused instead of recursing.
    m_IsCulling = true;
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
    {
        MessageData data;
        // The script message goes out before the managed callback, and both come before any
        // parameter is read, so changes scripts make to the camera here count for this cull.
        go->SendMessageAny(MessageIdentifier::kPreCull, data);
        FireManagedCameraCallback(*this, ManagedCameraCallback::kPreCull);
    }
    // The messages may have disabled or deactivated the camera.
    go = GetGameObjectPtr();
    // A disabled camera stops here when the request came from Cull without the force flag, but
    // goes on when it came from StandaloneCull. The object is fetched again because the messages
    // could have changed it.
    if ((go == nullptr || !go->IsActive() || !GetEnabled()) &&
        (request.cullFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
    {
        // Every exit after the flag was raised must lower it, or all later culls of this camera
        // would be refused as recursive.
        m_IsCulling = false;
        return;
    }
    // The jobs of an earlier cull into these results read their parameters and renderer arrays:
    // they finish before those are filled again.
    results.CompleteFences();
    // The results own this object. It is freed only after the fences are complete, and the pointer
    // is cleared so that a later cull does not free it again.
    delete results.shadowedLights;
    results.shadowedLights = nullptr;
    // The rendering path is worked out now, after the pre-cull messages, so it reflects what the
    // scripts left behind.
    PrepareCullingParameters(request, CalculateRenderingPath(), results);
    const RendererScene& scene = GetRendererScene();
    // Occlusion culling needs both the request's flag and the occlusion module; failing either,
    // Init gets a null tome.
    const bool occlusion = (request.cullFlags & kCullFlagOcclusionCull) != 0 && GetIUmbra() != nullptr;
    results.Init(occlusion ? scene.GetUmbraTome() : nullptr);
    SceneCullingParameters& parameters = results.sceneCullParameters;
    parameters.sceneCullingOutput = &results.cullingOutput;
    // The portal query runs in jobs while the culling groups and the renderers are brought up to
    // date; the culling jobs wait for it.
    if (results.cullingOutput.umbraVisibility != nullptr)
    {
        parameters.umbraTome = scene.GetUmbraTome();
        parameters.umbraGateState = scene.GetUmbraGateStates();
        // The scene is told about the fence before the query starts, and the results note that
        // they are registered.
        GetRendererScene().RegisterOcclusionQuery(&results.occlusionCullingFence);
        results.occlusionQueryRegistered = true;
        CullStaticSceneWithUmbra(results.occlusionCullingFence, parameters, results.cullingOutput);
    }
    // Terrains queue their patches in the camera's intermediate renderers before those are taken.
    if (ITerrainManager* terrains = GetITerrainManager())
        if (parameters.cullingMask != 0)
            terrains->CullAllTerrains(request.cullingCamera != nullptr ? request.cullingCamera : this, parameters);
    // Culling groups learn what this camera sees, in jobs after the occlusion query (their scripts'
    // events run here, before the renderers are updated and culled).
    CullingGroupManager::CullAndSendEvents(parameters, GetInstanceID(), results.cullingOutput,
                                           results.occlusionCullingFence);
    // Bounds are current before the scene is tested.
    Renderer::UpdateAllRenderersInternal(false);
    // Comes after the renderer update, which can mark bounds dirty, and before the arrays are
    // handed out below.
    GetRendererScene().RecalculateDirtyBounds();
    // Runs late on purpose: terrain patches and script events above can still add or move
    // renderers, and the pointers taken here must describe the final state.
    PrepareCullingParametersRendererArrays(request, results);
    results.InitDynamic();
    SetCullResultsReplacementData(request, results);
    results.shadowJobData = ShadowJobData();
    // Points back into the same results, so the parameters must live as long as the shadow data
    // that uses them. It is null when the request asked for no lighting.
    results.shadowCullData.sceneCullParameters = parameters.cullLights ? &parameters : nullptr;
    results.activeLights.Clear();
    if (parameters.cullLights)
        FillLightCullingCamera(request.cullingCamera != nullptr ? *request.cullingCamera : *this, parameters,
                               results.shadowCullData);
    // Renderers that build their geometry per view (lines, trails) learn what this camera sees
    // from inside the cull, after the lights.
    CullScene(parameters, this, results);
    // Set only once the entire sequence has run.
    results.culled = true;
    m_IsCulling = false;
}

// An implicit culling matrix is copied from the world-to-clip matrix on each call, so it follows
// the camera; an explicit one is returned as it was set. The state is written from a const method.
const Matrix4x4f& Camera::GetCullingMatrix() const
{
    if (m_State.m_ImplicitCullingMatrix)
        m_State.m_CullingMatrix = GetWorldToClipMatrix();
    return m_State.m_CullingMatrix;
}

// The caller must supply 32 values, one per layer. A 0 stands for the camera's far clip distance
// when planar distances are computed.
void Camera::SetLayerCullDistances(const float* distances)
{
    for (int i = 0; i < 32; ++i)
        m_State.m_LayerCullDistances[i] = distances[i];
}

// Fills the frustum planes and returns in baseFar the offset for which far plane distance =
// baseFar + farPlane. CalculateFarCullDistances adds each layer's distance to that same offset to
// get its own far plane.
void Camera::CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& matrix, float farPlane, float& baseFar,
                                    bool force) const
{
    ExtractProjectionPlanes(matrix, planes);
    // With an explicit view matrix, and unless forced, the planes come entirely from the matrix
    // and baseFar is worked back from the far one.
    if (!m_State.m_ImplicitWorldToCameraMatrix && !force)
    {
        baseFar = planes[kPlaneFrustumFar].distance - farPlane;
        return;
    }
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4_Full(GetWorldToCameraMatrix().GetPtr(), cameraToWorld.GetPtr());
    const Vector3f position = cameraToWorld.GetPosition();
    // The third column is the camera's +Z axis in world space, which points backward because the
    // camera looks along its -Z.
    Vector3f backward(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float length = std::sqrt(backward.x * backward.x + backward.y * backward.y + backward.z * backward.z);
    // A view matrix can carry scale, so the axis is normalised; a vanishing one becomes zero
    // instead of being divided by almost nothing.
    backward = length > 0.00001F ? backward * (1.0F / length) : Vector3f(0, 0, 0);
    const float along = backward.x * position.x + backward.y * position.y + backward.z * position.z;
    // Near and far are rebuilt from the clip distances. With the camera at z = 10, backward (0, 0,
    // 1), near 0.3 and far 100: along is 10, the near distance 9.7, the far distance 90 and
    // baseFar -10. A point at z = -90 gives -90 + 90 = 0, exactly on the far plane.
    planes[kPlaneFrustumNear] = Plane(backward * -1.0F, along - m_State.m_NearClip);
    planes[kPlaneFrustumFar] = Plane(backward, -along + farPlane);
    baseFar = -along;
}

// Turns layer distances into plane distances. With baseFar -10 and far clip 100, a layer at 0 gets
// 100 - 10 = 90, the camera's own far plane, and a layer at 30 gets 20.
void Camera::CalculateFarCullDistances(float* distances, float baseFar) const
{
    for (int i = 0; i < 32; ++i)
    {
        const float d = m_State.m_LayerCullDistances[i];
        distances[i] = (d == 0.0F ? m_State.m_FarClip : d) + baseFar;
    }
}

void Camera::CalculateCullingParameters(CullingParameters& parameters) const
{
    parameters.worldToClipMatrix = GetCullingMatrix();
    // The position comes from the transform even if the view matrix was set explicitly, and is the
    // origin when there is no transform.
    Vector3f position(0, 0, 0);
    if (GameObject* go = GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            position = transform->GetPosition();
    parameters.position = position;
    float baseFar = 0.0F;
    CalculateFrustumPlanes(parameters.cullingPlanes, parameters.worldToClipMatrix, m_State.m_FarClip, baseFar, false);
    parameters.cullingPlaneCount = kPlaneFrustumNum;
    parameters.cullingMask = m_State.m_CullingMask;
    LODParameters& lod = parameters.lodParameters;
    lod.orthographic = m_State.m_Orthographic;
    lod.cameraPosition = position;
    lod.fieldOfView = GetFov();
    lod.orthoSize = m_State.m_OrthographicSize;
    lod.cameraPixelHeight = int(GetCameraRect(true).height);
    // Spherical culling gets the raw layer distances, zeros included, as they are measured from
    // the camera position. Planar culling needs them offset by baseFar, so the two arrays mean
    // different things and layerCull tells the reader which one it has.
    if (m_State.m_LayerCullSpherical)
    {
        for (int i = 0; i < 32; ++i)
            parameters.layerFarCullDistances[i] = m_State.m_LayerCullDistances[i];
        parameters.layerCull = kLayerCullSpherical;
    }
    else
    {
        CalculateFarCullDistances(parameters.layerFarCullDistances, baseFar);
        parameters.layerCull = kLayerCullPlanar;
    }
}

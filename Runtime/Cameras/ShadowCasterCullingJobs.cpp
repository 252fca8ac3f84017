#include "Runtime/Cameras/ShadowCasterCullingJobs.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
const int kMinCastersPerCullJob = 4096;

// One renderer group of one light: the blocks write their survivors in place from their start.
struct ShadowCasterCullJobData
{
    const SceneCullingParameters* parameters;
    const RendererCullGroup* group;
    ShadowCasterCullLight light;
    Plane spotPlanes[6];
    dynamic_array<int>* visibleList;
    BlockRange blockRanges[kMaximumBlockRangeCount];
    int blockRangeCount;
};

bool ShadowCasterBoxInsidePlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Plane& plane = planes[i];
        const Vector3f& n = plane.normal;
        const float centre = Dot(n, box.m_Center) + plane.distance;
        const float radius =
            std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
        if (centre + radius < 0.0F)
            return false;
    }
    return true;
}

bool ShadowCasterBoxTouchesSphere(const AABB& box, const Vector4f& sphere)
{
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const Vector3f closest = Min(Max(centre, box.GetMin()), box.GetMax());
    return SqrMagnitude(closest - centre) <= sphere.w * sphere.w;
}

bool ShadowCasterPasses(const ShadowCasterCullJobData& data, size_t index)
{
    const SceneNode& node = data.group->sceneNodes[index];
    if ((node.flags & SceneNode::kPendingRemoval) != 0 || node.renderer == nullptr)
        return false;
    if (node.renderer->GetCastShadows() == 0)
        return false;
    const SceneCullingParameters& parameters = *data.parameters;
    if (node.layer >= 32 || (parameters.cullingMask & (1u << node.layer)) == 0)
        return false;
    if (!IsNodeVisibleByLOD(parameters, node))
        return false;
    if (data.light.excludeLightmapped && node.renderer->GetLightmapIndex() < 0xFFFE)
        return false;
    const AABB& box = data.group->boundingBoxes[index];
    if (!ShadowCasterBoxInsidePlanes(box, parameters.cullingPlanes, parameters.cullingPlaneCount))
        return false;
    switch (data.light.lightType)
    {
    case kLightPoint:
        return ShadowCasterBoxTouchesSphere(box, data.light.lightSphere);
    case kLightSpot:
        return ShadowCasterBoxInsidePlanes(box, data.spotPlanes, 6);
    default:
        return true;
    }
}

void CullShadowCastersBlockJob(void* userData, unsigned blockIndex)
{
    ShadowCasterCullJobData& data = *static_cast<ShadowCasterCullJobData*>(userData);
    BlockRange& range = data.blockRanges[blockIndex];
    int* out = data.visibleList->data() + range.startIndex;
    size_t kept = 0;
    for (uint64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        if (ShadowCasterPasses(data, size_t(i)))
            out[kept++] = int(i);
    const SceneCullingParameters& parameters = *data.parameters;
    if (data.light.lightType == kLightDirectional && parameters.shadowCasterCullCallback != nullptr && kept != 0)
        kept = std::min(kept, parameters.shadowCasterCullCallback(data.group->sceneNodes, data.group->boundingBoxes,
                                                                  out, kept, parameters.shadowCasterCullUserData));
    range.rangeSize = kept;
}

void CombineShadowCasterListsAndDestroyJob(void* userData)
{
    ShadowCasterCullJobData* data = static_cast<ShadowCasterCullJobData*>(userData);
    int* list = data->visibleList->data();
    size_t total = data->blockRanges[0].rangeSize;
    for (int b = 1; b < data->blockRangeCount; ++b)
    {
        const BlockRange& range = data->blockRanges[b];
        for (uint64_t i = 0; i < range.rangeSize; ++i)
            list[total + i] = list[range.startIndex + i];
        total += range.rangeSize;
    }
    data->visibleList->resize_uninitialized(data->blockRangeCount > 0 ? total : 0);
    delete data;
}
} // namespace

void ScheduleShadowCasterCulling(const SceneCullingParameters& camera, const RendererCullData& cullData,
                                 const ShadowCasterCull& volume, const ShadowCasterCullLight& light,
                                 ShadowedLight& shadowed)
{
    SceneCullingParameters& parameters = shadowed.cullingParameters;
    parameters = camera;
    parameters.cullingMask = camera.cullingMask & light.cullingMask;
    parameters.cullingPlaneCount = volume.count;
    for (int i = 0; i < volume.count; ++i)
        parameters.cullingPlanes[i] = volume.planes[i];
    // The camera's layer distances bound what it sees, not what throws shadows into it.
    parameters.layerCull = kLayerCullNone;
    int listsWithRenderers = 0;
    for (int g = 0; g < kRendererCullGroupCount; ++g)
    {
        shadowed.visibleCasters.visible[g].clear();
        if (cullData.groups[g].count != 0)
            ++listsWithRenderers;
    }
    if (listsWithRenderers == 0)
        return;
    // Without a job queue (a player brought up without one) the blocks run here.
    const bool inline_ = !JobQueueCreated();
    if (!inline_)
        BeginJobSet(shadowed.cullFence, listsWithRenderers);
    for (int g = 0; g < kRendererCullGroupCount; ++g)
    {
        const RendererCullGroup& group = cullData.groups[g];
        if (group.count == 0)
            continue;
        ShadowCasterCullJobData* data = new ShadowCasterCullJobData();
        data->parameters = &shadowed.cullingParameters;
        data->group = &group;
        data->light = light;
        if (light.lightType == kLightSpot)
            ExtractProjectionPlanes(light.spotWorldToClip, data->spotPlanes);
        data->visibleList = &shadowed.visibleCasters.visible[g];
        data->visibleList->resize_uninitialized(group.count);
        data->blockRangeCount =
            ConfigureBlockRangesWithMinIndicesPerJob(data->blockRanges, int64_t(group.count), kMinCastersPerCullJob);
        if (inline_)
        {
            for (int b = 0; b < data->blockRangeCount; ++b)
                CullShadowCastersBlockJob(data, unsigned(b));
            CombineShadowCasterListsAndDestroyJob(data);
            continue;
        }
        JobFence noDependency;
        ScheduleJobForEachJobSetInternal(shadowed.cullFence, &CullShadowCastersBlockJob, data, data->blockRangeCount,
                                         noDependency, &CombineShadowCasterListsAndDestroyJob);
    }
    if (!inline_)
        EndJobSet(shadowed.cullFence, kNormalJobPriority);
}

bool ShouldExcludeLightmappedCasters(const SceneCullingParameters& parameters, const SharedLightData& light)
{
    return parameters.excludeLightmappedShadowCasters && light.m_Type != kLightArea && light.m_BakedIndex >= 0 &&
           light.m_Lightmapping == kLightmappingRealtimeAndBaked;
}

Matrix4x4f CalculateSpotShadowCullMatrix(float spotAngle, float range, const Matrix4x4f& worldToLocal)
{
    const float halfAngle = spotAngle * 0.5F * 3.14159265358979F / 180.0F;
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(1.0F / std::tan(halfAngle), 1.0e-4F, range);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    return projection * flip * worldToLocal;
}

ShadowedLights::~ShadowedLights()
{
    for (ShadowedLight* light : lights)
    {
        CompleteFenceInternal(light->cullFence);
        delete light;
    }
}

bool SetupShadowCullView(const ShadowCullData& camera, ShadowCullView& view)
{
    Matrix4x4f worldToClip = camera.worldToClip;
    if (!InvertMatrix4x4_Full(worldToClip.GetPtr(), view.clipToWorld.GetPtr()))
        return false;
    const float projectionFar = camera.projectionFar > 0.0F ? camera.projectionFar : camera.farClip;
    if (!camera.orthographic &&
        !IsPerspectiveFromEye(view.clipToWorld, camera.cameraPosition, camera.projectionNear, projectionFar))
    {
        Matrix4x4f implicit;
        implicit.SetPerspective(camera.fieldOfView, camera.aspect, camera.projectionNear, projectionFar);
        worldToClip = implicit * camera.worldToCamera;
        if (!InvertMatrix4x4_Full(worldToClip.GetPtr(), view.clipToWorld.GetPtr()))
            return false;
    }
    ExtractProjectionPlanes(worldToClip, view.planes);
    const float shadowDistance = std::min(camera.shadowDistance, camera.farClip);
    const Vector3f viewDir = Normalize(camera.viewDir);
    const float eyeDepth = Dot(viewDir, camera.cameraPosition);
    view.planes[kPlaneFrustumNear] = Plane(viewDir, -(eyeDepth + camera.nearClip));
    view.planes[kPlaneFrustumFar] = Plane(-viewDir, eyeDepth + shadowDistance);
    view.farSplit = projectionFar > 0.0F ? shadowDistance / projectionFar : 1.0F;
    return true;
}

void CullShadowCasters(CullResults& results)
{
    delete results.shadowedLights;
    results.shadowedLights = nullptr;
    results.shadowJobData.shadowedLightCount = 0;
    const ShadowCullData& view = results.shadowCullData;
    const SceneCullingParameters& camera = results.sceneCullParameters;
    // The vertex-lit path receives no real-time shadows.
    if (view.shadowDistance <= 0.0F || camera.renderPath == kRenderPathVertex)
        return;
    ShadowCullView cullView;
    if (!SetupShadowCullView(view, cullView))
        return;
    const Plane* planes = cullView.planes;
    const Matrix4x4f& clipToWorld = cullView.clipToWorld;
    const bool orthographic = view.orthographic;
    const float farSplit = cullView.farSplit;
    ActiveLights& active = results.activeLights;
    for (ActiveLight& record : active.lights)
    {
        record.shadowedLightIndex = -1;
        const SharedLightData* data = record.lightData;
        if (data == nullptr || !record.hasShadows || data->m_Shadows.m_Type == kShadowNone)
            continue;
        ShadowCasterCullLight light;
        light.lightType = data->m_Type;
        light.lightVec = data->m_Type == kLightDirectional ? Normalize(data->GetForward()) : data->GetWorldPosition();
        light.cullingMask = data->m_CullingMask;
        light.lightSphere = record.boundingSphere;
        light.excludeLightmapped = ShouldExcludeLightmappedCasters(camera, *data);
        if (data->m_Type == kLightSpot)
        {
            Matrix4x4f worldToLocal;
            InvertMatrix4x4_Full(data->m_LocalToWorld.GetPtr(), worldToLocal.GetPtr());
            light.spotWorldToClip = CalculateSpotShadowCullMatrix(data->m_SpotAngle, data->m_Range, worldToLocal);
        }
        ShadowCasterCull volume;
        CalculateShadowCasterCull(orthographic, planes, clipToWorld, view.cameraPosition, 1.0F, farSplit,
                                  light.lightType, light.lightVec, volume, kShadowCullNoPlaneTested);
        if (results.shadowedLights == nullptr)
            results.shadowedLights = new ShadowedLights();
        ShadowedLight* shadowed = new ShadowedLight();
        shadowed->lightIndex = int(&record - active.lights.data());
        record.shadowedLightIndex = int32_t(results.shadowedLights->lights.size());
        results.shadowedLights->lights.push_back(shadowed);
        ScheduleShadowCasterCulling(camera, results.rendererCullData, volume, light, *shadowed);
    }
    results.shadowJobData.shadowedLightCount =
        results.shadowedLights != nullptr ? int(results.shadowedLights->lights.size()) : 0;
}

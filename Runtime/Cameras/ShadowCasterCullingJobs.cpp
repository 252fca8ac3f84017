#include "Runtime/Cameras/ShadowCasterCullingJobs.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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

// The planes a block tests every box against, four to a group in structure-of-arrays form; the
// unused lanes of the last group hold a plane every box is inside of.
struct ShadowCasterPlaneGroups
{
    static const int kMaxGroups = 4; // the cull volume's ten planes and a spot's six
    alignas(16) float nx[kMaxGroups][4], ny[kMaxGroups][4], nz[kMaxGroups][4], d[kMaxGroups][4];
    alignas(16) float ax[kMaxGroups][4], ay[kMaxGroups][4], az[kMaxGroups][4];
    int groupCount = 0;

    void Build(const Plane* first, int firstCount, const Plane* second, int secondCount)
    {
        firstCount = std::min(firstCount, kMaxGroups * 4);
        secondCount = std::min(secondCount, kMaxGroups * 4 - firstCount);
        const int count = firstCount + secondCount;
        groupCount = (count + 3) / 4;
        for (int i = 0; i < groupCount * 4; ++i)
        {
            const Plane inside(Vector3f(0, 0, 0), 1.0F);
            const Plane& plane = i < firstCount ? first[i] : i < count ? second[i - firstCount] : inside;
            const int g = i / 4, l = i % 4;
            nx[g][l] = plane.normal.x;
            ny[g][l] = plane.normal.y;
            nz[g][l] = plane.normal.z;
            d[g][l] = plane.distance;
            ax[g][l] = std::fabs(plane.normal.x);
            ay[g][l] = std::fabs(plane.normal.y);
            az[g][l] = std::fabs(plane.normal.z);
        }
    }

    // Whether the box reaches the positive side of every plane; the same sums as the scalar test,
    // lane by lane, so both give the same answer for every box. Groups is groupCount, fixed at
    // compile time so that the group loop unrolls.
    template<int Groups>
    bool Contains(const AABB& box) const
    {
#if defined(__SSE2__)
        const __m128 cx = _mm_set1_ps(box.m_Center.x), cy = _mm_set1_ps(box.m_Center.y);
        const __m128 cz = _mm_set1_ps(box.m_Center.z);
        const __m128 ex = _mm_set1_ps(box.m_Extent.x), ey = _mm_set1_ps(box.m_Extent.y);
        const __m128 ez = _mm_set1_ps(box.m_Extent.z);
        __m128 outside = _mm_setzero_ps();
        for (int g = 0; g < Groups; ++g)
        {
            const __m128 centre = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(nx[g]), cx), _mm_mul_ps(_mm_load_ps(ny[g]), cy)),
                           _mm_mul_ps(_mm_load_ps(nz[g]), cz)),
                _mm_load_ps(d[g]));
            const __m128 radius =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(ax[g]), ex), _mm_mul_ps(_mm_load_ps(ay[g]), ey)),
                           _mm_mul_ps(_mm_load_ps(az[g]), ez));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(centre, radius), _mm_setzero_ps()));
        }
        return _mm_movemask_ps(outside) == 0;
#else
        bool inside = true;
        for (int g = 0; g < Groups; ++g)
            for (int l = 0; l < 4; ++l)
            {
                const float centre =
                    nx[g][l] * box.m_Center.x + ny[g][l] * box.m_Center.y + nz[g][l] * box.m_Center.z + d[g][l];
                const float radius = ax[g][l] * box.m_Extent.x + ay[g][l] * box.m_Extent.y + az[g][l] * box.m_Extent.z;
                inside &= !(centre + radius < 0.0F);
            }
        return inside;
#endif
    }
};

// One renderer group of one light: the blocks write their survivors in place from their start.
struct ShadowCasterCullJobData
{
    const SceneCullingParameters* parameters;
    const RendererCullGroup* group;
    ShadowCasterCullLight light;
    // The cull volume's planes, then a spot light's own.
    ShadowCasterPlaneGroups planes;
    dynamic_array<int>* visibleList;
    BlockRange blockRanges[kMaximumBlockRangeCount];
    int blockRangeCount;
};

bool ShadowCasterBoxTouchesSphere(const AABB& box, const Vector4f& sphere)
{
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const Vector3f closest = Min(Max(centre, box.GetMin()), box.GetMax());
    return SqrMagnitude(closest - centre) <= sphere.w * sphere.w;
}

// What a box inside the planes must pass as well: a live renderer that casts shadows, the light's
// layers, the camera's LOD selection, the baked-shadow rule and a point light's reach.
bool ShadowCasterNodePasses(const ShadowCasterCullJobData& data, size_t index)
{
    const SceneNode& node = data.group->sceneNodes[index];
    if ((node.flags & SceneNode::kPendingRemoval) != 0 || node.renderer == nullptr)
        return false;
    const SceneCullingParameters& parameters = *data.parameters;
    if (node.layer >= 32 || (parameters.cullingMask & (1u << node.layer)) == 0)
        return false;
    if (node.renderer->GetCastShadows() == 0)
        return false;
    if (!IsNodeVisibleByLOD(parameters, node))
        return false;
    if (data.light.excludeLightmapped && node.renderer->GetLightmapIndex() < 0xFFFE)
        return false;
    if (data.light.lightType == kLightPoint)
        return ShadowCasterBoxTouchesSphere(data.group->boundingBoxes[index], data.light.lightSphere);
    return true;
}

// Writes the indices of the boxes inside every plane to out, in order; returns their count.
template<int Groups>
size_t CullShadowCasterBoxes(const ShadowCasterPlaneGroups& source, const AABB* boxes, int first, uint64_t count,
                             int* out)
{
    const ShadowCasterPlaneGroups planes = source; // a local copy: the writes to out cannot alias it
    const int end = first + int(count);
    size_t inside = 0;
    for (int i = first; i < end; ++i)
    {
        out[inside] = i;
        inside += planes.Contains<Groups>(boxes[i]) ? 1 : 0;
    }
    return inside;
}

void CullShadowCastersBlockJob(void* userData, unsigned blockIndex)
{
    ShadowCasterCullJobData& data = *static_cast<ShadowCasterCullJobData*>(userData);
    BlockRange& range = data.blockRanges[blockIndex];
    int* const out = data.visibleList->data() + range.startIndex;
    // The bounds first, streamed without branches; only the boxes inside read their nodes and
    // renderers, which live elsewhere in memory.
    const int first = int(range.startIndex);
    size_t inside = 0;
    switch (data.planes.groupCount)
    {
    case 0:
        inside = CullShadowCasterBoxes<0>(data.planes, data.group->boundingBoxes, first, range.rangeSize, out);
        break;
    case 1:
        inside = CullShadowCasterBoxes<1>(data.planes, data.group->boundingBoxes, first, range.rangeSize, out);
        break;
    case 2:
        inside = CullShadowCasterBoxes<2>(data.planes, data.group->boundingBoxes, first, range.rangeSize, out);
        break;
    case 3:
        inside = CullShadowCasterBoxes<3>(data.planes, data.group->boundingBoxes, first, range.rangeSize, out);
        break;
    default:
        inside = CullShadowCasterBoxes<4>(data.planes, data.group->boundingBoxes, first, range.rangeSize, out);
        break;
    }
    size_t kept = 0;
    for (size_t k = 0; k < inside; ++k)
        if (ShadowCasterNodePasses(data, size_t(out[k])))
            out[kept++] = out[k];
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
        Plane spotPlanes[6];
        if (light.lightType == kLightSpot)
            ExtractProjectionPlanes(light.spotWorldToClip, spotPlanes);
        data->planes.Build(parameters.cullingPlanes, parameters.cullingPlaneCount, spotPlanes,
                           light.lightType == kLightSpot ? 6 : 0);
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

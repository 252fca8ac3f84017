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
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Player/QualitySettings.h"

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

// What the jobs of both kinds hold for one renderer list of one light; the blocks write their
// survivors in place from their start.
struct ShadowCasterListJobData
{
    const SceneCullingParameters* sceneCullParameters;
    const RendererCullGroup* group;
    int rendererListIndex;
    bool excludeLightmapped;
    ShadowCasterLayerDistances layerDistances;
    // The light's cull volume, and a spot light's own planes after it.
    ShadowCasterPlaneGroups planes;
    IndexList* visibleList;
    BlockRange blockRanges[kMaximumBlockRangeCount];
    int blockRangeCount;
};

// A directional light's list: with occlusion data its blocks go through the light's shadow culler
// in place of the planes, then through the scene parameters' caster callback.
struct ShadowCullingJobData : ShadowCasterListJobData
{
    const Umbra::ShadowCuller* shadowCuller;
};

// A spot, point or area light's list: a point light's casters must reach its sphere.
struct LocalShadowCullingJobData : ShadowCasterListJobData
{
    int lightType;
    Vector4f lightSphere;
};

bool ShadowCasterBoxTouchesSphere(const AABB& box, const Vector4f& sphere)
{
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const Vector3f closest = Min(Max(centre, box.GetMin()), box.GetMax());
    return SqrMagnitude(closest - centre) <= sphere.w * sphere.w;
}

// What a box inside the planes must pass as well: a live renderer that casts shadows, the light's
// layers, the camera's LOD selection and the baked-shadow rule.
bool ShadowCasterNodePasses(const ShadowCasterListJobData& data, size_t index)
{
    const SceneNode& node = data.group->sceneNodes[index];
    if (!node.HasLiveRenderer() || (node.flags & SceneNode::kDisabled) != 0)
        return false;
    const SceneCullingParameters& parameters = *data.sceneCullParameters;
    if (node.layer >= 32 || (parameters.cullingMask & (1u << node.layer)) == 0)
        return false;
    if (!data.layerDistances.Within(node.layer, data.group->boundingBoxes[index]))
        return false;
    if (node.renderer->GetCastShadows() == 0)
        return false;
    if (!IsNodeVisibleByLOD(parameters, node))
        return false;
    return !(data.excludeLightmapped && node.renderer->GetLightmapIndex() < 0xFFFE);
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

// The block's boxes inside the planes, from the block's start. The bounds go first, streamed
// without branches; only the boxes inside read their nodes and renderers, which live elsewhere.
size_t CullShadowCasterBlockBounds(const ShadowCasterListJobData& data, const BlockRange& range, int* out)
{
    const AABB* boxes = data.group->boundingBoxes;
    const int first = int(range.startIndex);
    switch (data.planes.groupCount)
    {
    case 0:
        return CullShadowCasterBoxes<0>(data.planes, boxes, first, range.rangeSize, out);
    case 1:
        return CullShadowCasterBoxes<1>(data.planes, boxes, first, range.rangeSize, out);
    case 2:
        return CullShadowCasterBoxes<2>(data.planes, boxes, first, range.rangeSize, out);
    case 3:
        return CullShadowCasterBoxes<3>(data.planes, boxes, first, range.rangeSize, out);
    default:
        return CullShadowCasterBoxes<4>(data.planes, boxes, first, range.rangeSize, out);
    }
}

void CullDirectionalShadowCastersJob(void* userData, unsigned blockIndex)
{
    ShadowCullingJobData& data = *static_cast<ShadowCullingJobData*>(userData);
    BlockRange& range = data.blockRanges[blockIndex];
    int* const out = data.visibleList->indices + range.startIndex;
    const SceneCullingParameters& parameters = *data.sceneCullParameters;
    const CullingOutput* output = parameters.sceneCullingOutput;
    const IUmbra* umbra = data.shadowCuller != nullptr ? GetIUmbra() : nullptr;
    size_t inside = 0;
    if (umbra != nullptr && output != nullptr && output->useUmbraOcclusionCulling)
    {
        const ShadowCasterOcclusionBlock block = {&parameters, data.rendererListIndex, data.group, data.shadowCuller,
                                                  data.visibleList};
        inside = size_t(std::max(
            umbra->CullShadowCastersWithUmbraThreaded(block, range, int(blockIndex), data.blockRangeCount), 0));
    }
    else
        inside = CullShadowCasterBlockBounds(data, range, out);
    size_t kept = 0;
    for (size_t k = 0; k < inside; ++k)
        if (ShadowCasterNodePasses(data, size_t(out[k])))
            out[kept++] = out[k];
    if (parameters.shadowCasterCullCallback != nullptr && kept != 0)
        kept = std::min(kept, parameters.shadowCasterCullCallback(data.group->sceneNodes, data.group->boundingBoxes,
                                                                  out, kept, parameters.shadowCasterCullUserData));
    range.rangeSize = kept;
}

void CullLocalShadowCastersJob(void* userData, unsigned blockIndex)
{
    LocalShadowCullingJobData& data = *static_cast<LocalShadowCullingJobData*>(userData);
    BlockRange& range = data.blockRanges[blockIndex];
    int* const out = data.visibleList->indices + range.startIndex;
    const size_t inside = CullShadowCasterBlockBounds(data, range, out);
    const bool point = data.lightType == kLightPoint;
    size_t kept = 0;
    for (size_t k = 0; k < inside; ++k)
    {
        const size_t index = size_t(out[k]);
        if (ShadowCasterNodePasses(data, index) &&
            (!point || ShadowCasterBoxTouchesSphere(data.group->boundingBoxes[index], data.lightSphere)))
            out[kept++] = out[k];
    }
    range.rangeSize = kept;
}

// Moves the survivors of blocks 1, 2, ... down behind those of block 0, in block order.
void CombineShadowCasterIndexLists(ShadowCasterListJobData& data)
{
    int* list = data.visibleList->indices;
    size_t total = data.blockRanges[0].rangeSize;
    for (int b = 1; b < data.blockRangeCount; ++b)
    {
        const BlockRange& range = data.blockRanges[b];
        for (uint64_t i = 0; i < range.rangeSize; ++i)
            list[total + i] = list[range.startIndex + i];
        total += range.rangeSize;
    }
    data.visibleList->size = data.blockRangeCount > 0 ? int(total) : 0;
}

void CombineDirectionalShadowCasterCullignIndexListsAndDestroyJob(void* userData)
{
    ShadowCullingJobData* data = static_cast<ShadowCullingJobData*>(userData);
    CombineShadowCasterIndexLists(*data);
    delete data;
}

void CombineLocalShadowCasterCullignIndexListsAndDestroyJob(void* userData)
{
    LocalShadowCullingJobData* data = static_cast<LocalShadowCullingJobData*>(userData);
    CombineShadowCasterIndexLists(*data);
    delete data;
}

} // namespace

bool ShadowCasterLayerDistances::Within(uint32_t layer, const AABB& bounds) const
{
    const float distance = layer < 32 ? distances[layer] : 0.0F;
    if (distance == 0.0F)
        return true;
    if (spherical)
        return SqrMagnitude(bounds.m_Center - viewPosition) <= distance * distance;
    const float centre = Dot(farNormal, bounds.m_Center) + distance + offset;
    const float radius = std::fabs(farNormal.x) * bounds.m_Extent.x + std::fabs(farNormal.y) * bounds.m_Extent.y +
                         std::fabs(farNormal.z) * bounds.m_Extent.z;
    return !(centre + radius < 0.0F);
}

namespace
{
// One job per block of each renderer list with renderers, into the light's fence; make fills the
// list's record (its shared part is filled here).
template<class JobData, class Make>
void ScheduleShadowCasterListJobs(const RendererCullData& cullData, ShadowedLight& shadowed,
                                  void (*job)(void*, unsigned), void (*combine)(void*), const Plane* extraPlanes,
                                  int extraPlaneCount, const ShadowCasterCullLight& light, const JobFence& dependency,
                                  Make make)
{
    const SceneCullingParameters& parameters = shadowed.cullingParameters;
    int listsWithRenderers = 0;
    for (int g = 0; g < kRendererCullGroupCount; ++g)
    {
        shadowed.visibleCasters.visible[g].size = 0;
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
        JobData* data = new JobData();
        data->sceneCullParameters = &parameters;
        data->group = &group;
        data->rendererListIndex = g;
        data->excludeLightmapped = light.excludeLightmapped;
        data->layerDistances = light.layerDistances;
        data->planes.Build(parameters.cullingPlanes, parameters.cullingPlaneCount, extraPlanes, extraPlaneCount);
        data->visibleList = &shadowed.visibleCasters.visible[g];
        ResetIndexList(*data->visibleList, int(group.count));
        data->blockRangeCount =
            ConfigureBlockRangesWithMinIndicesPerJob(data->blockRanges, int64_t(group.count), kMinCastersPerCullJob);
        make(*data);
        if (inline_)
        {
            for (int b = 0; b < data->blockRangeCount; ++b)
                job(data, unsigned(b));
            combine(data);
            continue;
        }
        ScheduleJobForEachJobSetInternal(shadowed.cullFence, job, data, data->blockRangeCount, dependency, combine);
    }
    if (!inline_)
        EndJobSet(shadowed.cullFence, kNormalJobPriority);
}
} // namespace

void ScheduleShadowCasterCulling(const SceneCullingParameters& camera, const RendererCullData& cullData,
                                 const ShadowCasterCull& volume, const ShadowCasterCullLight& light,
                                 ShadowedLight& shadowed, const JobFence& dependency)
{
    SceneCullingParameters& parameters = shadowed.cullingParameters;
    parameters = camera;
    parameters.cullingMask = camera.cullingMask & light.cullingMask;
    parameters.cullingPlaneCount = volume.count;
    for (int i = 0; i < volume.count; ++i)
        parameters.cullingPlanes[i] = volume.planes[i];
    // The casters meet the layer distances that come with the light, in the caster tests.
    parameters.layerCull = kLayerCullNone;
    if (light.lightType == kLightDirectional)
    {
        ScheduleShadowCasterListJobs<ShadowCullingJobData>(
            cullData, shadowed, &CullDirectionalShadowCastersJob,
            &CombineDirectionalShadowCasterCullignIndexListsAndDestroyJob, nullptr, 0, light, dependency,
            [&shadowed](ShadowCullingJobData& data) { data.shadowCuller = shadowed.shadowCuller; });
        return;
    }
    Plane spotPlanes[6];
    const bool spot = light.lightType == kLightSpot;
    shadowed.testSpotLocalBounds = spot;
    if (spot)
    {
        ExtractProjectionPlanes(light.spotWorldToClip, spotPlanes);
        shadowed.spotWorldToClip = light.spotWorldToClip;
    }
    ScheduleShadowCasterListJobs<LocalShadowCullingJobData>(cullData, shadowed, &CullLocalShadowCastersJob,
                                                            &CombineLocalShadowCasterCullignIndexListsAndDestroyJob,
                                                            spotPlanes, spot ? 6 : 0, light, dependency,
                                                            [&light](LocalShadowCullingJobData& data)
                                                            {
                                                                data.lightType = light.lightType;
                                                                data.lightSphere = light.lightSphere;
                                                            });
}

void CompleteShadowCasterCulling(ShadowedLight& shadowed, const RendererCullData& cullData)
{
    CompleteFenceInternal(shadowed.cullFence);
    const bool spot = shadowed.testSpotLocalBounds;
    shadowed.testSpotLocalBounds = false;
    for (int g = 0; g < kRendererCullGroupCount; ++g)
    {
        IndexList& list = shadowed.visibleCasters.visible[g];
        const SceneNode* nodes = cullData.groups[g].sceneNodes;
        size_t kept = 0;
        for (const int index : list)
        {
            const SceneNode& node = nodes[index];
            // A caster destroyed since the cull (while the cameras render) waits for removal with
            // a freed renderer, which the shadow map's callbacks and extraction would read.
            if (!node.HasLiveRenderer())
                continue;
            if (spot)
            {
                // The renderer's own box, turned with it, against the spot's frustum: a long caster
                // lying across the cone's edge has a world box that reaches into the cone while the
                // caster itself stays out. Here rather than in the jobs: scripts and the render node
                // extraction may refresh a renderer's transform while the jobs run.
                const TransformInfo& info = node.renderer->GetTransformInfo();
                Plane planes[6];
                ExtractProjectionPlanes(shadowed.spotWorldToClip * info.worldMatrix, planes);
                if (!IntersectAABBFrustumFull(info.localAABB, planes))
                    continue;
            }
            list[kept++] = index;
        }
        list.size = int(kept);
    }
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

ShadowedLight::~ShadowedLight()
{
    CompleteFenceInternal(cullFence);
    CompleteFenceInternal(shadowCullerFence);
    if (shadowCuller != nullptr && umbra != nullptr)
        umbra->DeleteShadowCuller(shadowCuller);
}

ShadowedLights::~ShadowedLights()
{
    for (ShadowedLight* light : lights)
        delete light;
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

namespace
{
// The light's part of re-aiming the camera's parameters: its vector, layers, reach and cull volume
// against the camera's shadow view.
void PrepareParametersCullShadowCasters(const ActiveLight& record, const ShadowCullData& camera,
                                        const ShadowCullView& view, const SceneCullingParameters& parameters,
                                        ShadowCasterCullLight& light, ShadowCasterCull& volume)
{
    const SharedLightData& data = *record.lightData;
    light.lightType = data.m_Type;
    light.lightVec = data.m_Type == kLightDirectional ? Normalize(data.GetForward()) : data.GetWorldPosition();
    light.cullingMask = data.m_CullingMask;
    light.lightSphere = record.boundingSphere;
    light.excludeLightmapped = ShouldExcludeLightmappedCasters(parameters, data);
    ShadowCasterLayerDistances& layers = light.layerDistances;
    std::copy(std::begin(camera.layerCullDistances), std::end(camera.layerCullDistances), layers.distances);
    layers.spherical = camera.layerCullSpherical;
    layers.viewPosition = camera.cameraPosition;
    // The far plane across the view direction, as the shadow view's own far plane lies.
    const Vector3f viewDir = Normalize(camera.viewDir);
    layers.farNormal = -viewDir;
    layers.offset = Dot(viewDir, camera.cameraPosition);
    if (data.m_Type == kLightSpot)
    {
        Matrix4x4f worldToLocal;
        InvertMatrix4x4_Full(data.m_LocalToWorld.GetPtr(), worldToLocal.GetPtr());
        light.spotWorldToClip = CalculateSpotShadowCullMatrix(data.m_SpotAngle, data.m_Range, worldToLocal);
    }
    CalculateShadowCasterCull(camera.orthographic, view.planes, view.clipToWorld, camera.cameraPosition, 1.0F,
                              view.farSplit, light.lightType, light.lightVec, volume, kShadowCullNoPlaneTested);
}

struct CreateShadowCullerJobData
{
    CullResults* results;
    // A copy: the light's own parameters are written on the main thread while this job runs.
    SceneCullingParameters sceneCullParameters;
    Umbra::ShadowCuller* shadowCuller;
    Vector3f lightDirection;
};

// The visible renderers of lists 1 to 4 one after the other, and their boxes as (min, max) pairs:
// the receivers, beside the visible cells, of the directional lights' shadow cullers.
void GenerateCombinedDynamicVisibleListJob(void* userData)
{
    CullResults& results = *static_cast<CullResults*>(userData);
    results.combinedDynamicVisibleIndices.clear();
    results.combinedDynamicVisibleBounds.clear();
    int offset = 0;
    for (int list = kDynamicSceneRenderers; list < kRendererCullGroupCount; ++list)
    {
        const IndexList& visible = results.cullingOutput.visible[list];
        const AABB* bounds = results.rendererCullData.groups[list].boundingBoxes;
        for (const int index : visible)
        {
            results.combinedDynamicVisibleIndices.push_back(offset + index);
            results.combinedDynamicVisibleBounds.push_back(bounds[index].GetMin());
            results.combinedDynamicVisibleBounds.push_back(bounds[index].GetMax());
        }
        offset += visible.reservedSize;
    }
}

void CreateShadowCullerJob(void* userData)
{
    CreateShadowCullerJobData* data = static_cast<CreateShadowCullerJobData*>(userData);
    const CullResults& results = *data->results;
    if (const IUmbra* umbra = GetIUmbra())
        umbra->BuildMaskShadowCuller(
            data->shadowCuller, results.cullingOutput.umbraVisibility, data->sceneCullParameters, data->lightDirection,
            results.combinedDynamicVisibleBounds.data(), int(results.combinedDynamicVisibleBounds.size() / 2));
    TAVLO_DELETE(data, kMemTempJobAlloc);
}

void CullShadowedLightsCasters(int first, int end, const SceneCullingParameters& camera, CullResults& results)
{
    if (results.shadowedLights == nullptr || first >= end)
        return;
    ShadowCullView view;
    if (!SetupShadowCullView(results.shadowCullData, view))
        return;
    // With the camera's occlusion answer a directional light's casters are those whose shadows
    // can fall on what the camera sees: its culler is built in a job after the combined list.
    IUmbra* umbra = GetIUmbra();
    const bool occlusion = umbra != nullptr && results.cullingOutput.useUmbraOcclusionCulling &&
                           results.cullingOutput.umbraVisibility != nullptr;
    bool combinedListScheduled = false;
    dynamic_array<ShadowedLight*>& lights = results.shadowedLights->lights;
    for (int i = std::max(first, 0); i < std::min(end, int(lights.size())); ++i)
    {
        ShadowedLight& shadowed = *lights[size_t(i)];
        const ActiveLight& record = results.activeLights.lights[size_t(shadowed.lightIndex)];
        ShadowCasterCullLight light;
        ShadowCasterCull volume;
        PrepareParametersCullShadowCasters(record, results.shadowCullData, view, camera, light, volume);
        if (occlusion && light.lightType == kLightDirectional && JobQueueCreated())
        {
            if (!combinedListScheduled)
            {
                ScheduleJobInternal(results.shadowCasterCullingFence, &GenerateCombinedDynamicVisibleListJob, &results);
                combinedListScheduled = true;
            }
            shadowed.umbra = umbra;
            shadowed.shadowCuller = umbra->CreateShadowCuller();
            if (shadowed.shadowCuller != nullptr)
            {
                CreateShadowCullerJobData* data = TAVLO_NEW(CreateShadowCullerJobData, kMemTempJobAlloc)();
                data->results = &results;
                data->sceneCullParameters = camera;
                data->shadowCuller = shadowed.shadowCuller;
                data->lightDirection = light.lightVec;
                ScheduleJobDependsInternal(shadowed.shadowCullerFence, &CreateShadowCullerJob, data,
                                           results.shadowCasterCullingFence);
            }
        }
        // The light's jobs wait for its culler; nothing waits for either here.
        ScheduleShadowCasterCulling(camera, results.rendererCullData, volume, light, shadowed,
                                    shadowed.shadowCullerFence);
    }
}
} // namespace

void CullDirectionalShadowCasters(int shadowedLightCount, const SceneCullingParameters& camera, CullResults& results)
{
    // The vertex-lit path receives no real-time shadows.
    if (shadowedLightCount == 0 || camera.renderPath == kRenderPathVertex)
        return;
    CullShadowedLightsCasters(0, shadowedLightCount, camera, results);
}

void CullLocalLightShadowCasters(int first, int end, CullResults& results)
{
    CullShadowedLightsCasters(first, end, results.sceneCullParameters, results);
}

void CullShadowCasters(CullResults& results)
{
    delete results.shadowedLights;
    results.shadowedLights = nullptr;
    results.shadowJobData.shadowedLightCount = 0;
    const ShadowCullData& view = results.shadowCullData;
    const SceneCullingParameters& camera = results.sceneCullParameters;
    // The vertex-lit path receives no real-time shadows.
    ShadowCullView cullView;
    if (view.shadowDistance <= 0.0F || camera.renderPath == kRenderPathVertex || !SetupShadowCullView(view, cullView))
        return;
    ActiveLights& active = results.activeLights;
    // With shadows switched off in the quality level, no local light's casters are culled.
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool localShadows = quality == nullptr || quality->GetCurrent().shadows != 0;
    // The directional lights' entries come first, then the local lights'.
    for (const bool directional : {true, false})
        for (ActiveLight& record : active.lights)
        {
            if (directional)
                record.shadowedLightIndex = -1;
            const SharedLightData* data = record.lightData;
            if (data == nullptr || !record.hasShadows || data->m_Shadows.m_Type == kShadowNone ||
                (data->m_Type == kLightDirectional) != directional || (!directional && !localShadows))
                continue;
            if (results.shadowedLights == nullptr)
                results.shadowedLights = new ShadowedLights();
            ShadowedLight* shadowed = new ShadowedLight();
            shadowed->lightIndex = int(&record - active.lights.data());
            record.shadowedLightIndex = int32_t(results.shadowedLights->lights.size());
            results.shadowedLights->lights.push_back(shadowed);
        }
    if (results.shadowedLights == nullptr)
        return;
    const int total = int(results.shadowedLights->lights.size());
    int directionalCount = 0;
    while (
        directionalCount < total &&
        active.lights[size_t(results.shadowedLights->lights[size_t(directionalCount)]->lightIndex)].lightData->m_Type ==
            kLightDirectional)
        ++directionalCount;
    CullDirectionalShadowCasters(directionalCount, camera, results);
    CullLocalLightShadowCasters(directionalCount, total, results);
    results.shadowJobData.shadowedLightCount = total;
}

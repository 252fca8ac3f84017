#include "Runtime/Cameras/ShadowCasterCullingJobs.h"

#include <cmath>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Core/Jobs/BlockRange.h"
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
        JobFence noDependency;
        ScheduleJobForEachJobSetInternal(shadowed.cullFence, &CullShadowCastersBlockJob, data, data->blockRangeCount,
                                         noDependency, &CombineShadowCasterListsAndDestroyJob);
    }
    EndJobSet(shadowed.cullFence, kNormalJobPriority);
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

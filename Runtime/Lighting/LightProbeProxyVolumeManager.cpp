/*
 * Runs the proxy volumes: each update numbers the registered ones, fits their boxes, picks their
 * grids, blends light probes into a 3D texture where needed and collects one record per volume for
 * the renderers. The dirty mark drives the costly part; box and grid changes can set it, and a
 * finished blend clears it. Each volume has two textures, and a blend writes the one that was not
 * current. Renderers find their record through the volume's index, which is valid only for the
 * update that assigned it.
 */
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
LightProbeProxyVolumeManager* s_Manager = nullptr;

constexpr int kPointsPerBlendJob = 64;
constexpr int kVolumeTextureHideFlags = 61;
constexpr float kMinRendererExtentSq = 1.1920929e-7F;

void OnLightProbesUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->OnLightProbesUpdate();
}

// A renderer component of an active game object that asked for a proxy volume, its transform
// information brought up to date.
Renderer* QualifyingRenderer(Tavlo::Component* component)
{
    Renderer* renderer = dynamic_pptr_cast<Renderer>(component);
    if (renderer == nullptr || !renderer->GetGameObject().IsActive() || renderer->GetLightProbeUsage() != 2)
        return nullptr;
    // The fittings read cached bounds and matrices, so stale ones are refreshed before the
    // renderer is handed out.
    if (renderer->IsTransformDirty() || renderer->IsBoundsDirty())
    {
        renderer->UpdateTransformInfo();
        renderer->ClearDirtyFlags();
    }
    return renderer;
}

// Compares squared lengths, which avoids a square root. One non-zero axis is enough, so a flat or
// line-shaped renderer still counts.
bool HasExtent(const Vector3f& e)
{
    return e.x * e.x + e.y * e.y + e.z * e.z > kMinRendererExtentSq;
}

// The walk of both fittings: true when any renderer grew the box.
template<class Grow>
bool GrowByHierarchy(Transform& transform, Grow& grow)
{
    // An inactive object ends the walk for its whole branch, children included.
    GameObject* go = transform.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return false;
    // Gathered with |=, which always evaluates its right side; a short-circuiting || would stop
    // growing the box after the first renderer found.
    bool found = false;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (Renderer* renderer = QualifyingRenderer(go->GetComponentPtrAtIndex(i)))
            found |= grow(*renderer);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        found |= GrowByHierarchy(transform.GetChild(i), grow);
    return found;
}

// One grid point and the indices of the three texels it fills, one for each coefficient group.
struct ProbePosition
{
    Vector3f position;
    uint32_t texel[3];
};

// The jobs share the pixel memory but not their points, and no two points have a texel in common,
// so they write without locking.
struct BlendProbesJobInput
{
    LightProbeContext context;
    int startTetrahedron = -1;
    const ProbePosition* positions = nullptr; // this job's slice: at most 64 points
    uint32_t positionCount = 0;
    float* pixels = nullptr;
    bool argbLayout = true;
};

void BlendLightProbesJob(void* userData, unsigned index)
{
    BlendProbesJobInput& input = static_cast<BlendProbesJobInput*>(userData)[index];
    // Each search starts from the tetrahedron found for the previous point, which is usually a
    // neighbour along x, so that it has little way to go.
    int hint = input.startTetrahedron;
    for (uint32_t i = 0; i < input.positionCount; ++i)
    {
        const ProbePosition& point = input.positions[i];
        LightProbeSamplingCoordinates coords;
        CalculateLightProbeSamplingCoordinates(input.context, point.position, hint, coords);
        SphericalHarmonicsL2 sh;
        InterpolateLightProbeCoefficients(input.context, coords, sh);
        hint = coords.tetIndex;
        for (int k = 0; k < 3; ++k)
        {
            // A texel has room for four floats, so of the nine coefficients c[1], c[2] and c[3]
            // are kept, together with the difference c[0] - c[6]. The difference is the last float
            // with argbLayout and the first without it.
            const float* c = sh.GetPtr(k);
            float* texel = input.pixels + size_t(point.texel[k]) * 4;
            const float texelValues[2][4] = {{c[3], c[1], c[2], c[0] - c[6]}, {c[0] - c[6], c[3], c[1], c[2]}};
            std::copy(texelValues[input.argbLayout ? 0 : 1], texelValues[input.argbLayout ? 0 : 1] + 4, texel);
        }
    }
}
} // namespace

void LightProbeProxyVolumeManager::InitializeClass()
{
    // A second call must not register the callback again.
    if (s_Manager != nullptr)
        return;
    s_Manager = new LightProbeProxyVolumeManager();
    GlobalCallbacks::Get().lightProbesUpdated.Register(&::OnLightProbesUpdate);
}

void LightProbeProxyVolumeManager::CleanupClass()
{
    if (s_Manager == nullptr)
        return;
    // Unregistered before the delete, so the callback list keeps no entry that outlives the
    // manager.
    GlobalCallbacks::Get().lightProbesUpdated.Unregister(&::OnLightProbesUpdate);
    delete s_Manager;
    s_Manager = nullptr;
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr()
{
    return s_Manager;
}

// May be called only between InitializeClass and CleanupClass, as the pointer is not tested; use
// the pointer form elsewhere.
LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager()
{
    return *s_Manager;
}

void BuildLightProbeProxyVolumeContext(const LightProbeProxyVolumeManager* manager,
                                       LightProbeProxyVolumeContext& context)
{
    if (manager != nullptr)
    {
        context.CopyFrom(manager->GetContext());
        return;
    }
    // Emptied rather than left alone, so a reused context keeps no old records. Being unsupported
    // makes GetLightProbeProxyVolumeHandle answer -1.
    context.samples.clear();
    context.supported = false;
}

void LightProbeProxyVolumeManager::AddProxyVolume(LightProbeProxyVolume& volume)
{
    // The volume must not be listed already, since removal takes out a single occurrence. Its
    // index stays -1 until the next Update.
    m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::RemoveProxyVolume(LightProbeProxyVolume& volume)
{
    volume.m_VolumeIndex = -1;
    // The last volume takes the freed place, so order is not kept: removing B from A, B, C, D
    // leaves A, D, C. Update numbers the volumes anew by position.
    auto found = std::find(m_Volumes.begin(), m_Volumes.end(), &volume);
    if (found == m_Volumes.end())
        return;
    *found = m_Volumes.back();
    m_Volumes.pop_back();
}

void LightProbeProxyVolumeManager::OnLightProbesUpdate()
{
    // Mode 1 is rebuilt by each update anyway, and the other modes wait for a changed setting or a
    // request.
    for (LightProbeProxyVolume* volume : m_Volumes)
        if (volume->m_RefreshMode == 0)
            volume->m_Dirty = true;
}

void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    m_Context.samples.clear();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    // Without support the volumes still get their boxes and grids, but nothing is allocated or
    // blended.
    m_Context.supported =
        lightmaps != nullptr && lightmaps->AreLightProbesBaked() && LightProbeProxyVolume::HasHardwareSupport();
    const size_t served = std::min(m_Volumes.size(), size_t(kMaxVolumes));
    for (size_t i = 0; i < served; ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        UpdateProxyVolume(volume, int(i));
        // One record per volume in list order, so a record's position equals the index just
        // assigned. A volume without a texture still takes a record, an invalid one, or the later
        // positions would shift.
        LightProbeProxyVolumeSample* sample = m_Context.samples.emplace_back();
        if (sample == nullptr)
        {
            // No room for the record: this volume and the rest are drawn without one.
            for (size_t rest = i; rest < m_Volumes.size(); ++rest)
                m_Volumes[rest]->m_VolumeIndex = -1;
            ErrorString("Out of memory for the light probe proxy volume records.");
            return;
        }
        volume.GetRenderData(*sample);
    }
    // Handles are 16-bit: the rest have none this frame.
    for (size_t i = served; i < m_Volumes.size(); ++i)
        m_Volumes[i]->m_VolumeIndex = -1;
    if (m_Volumes.size() > served && !m_WarnedTooManyVolumes)
        WarningString("Too many light probe proxy volumes: only the first 32767 are used.");
    // Remembers the state of this update, so the warning comes once each time the count passes the
    // limit and not on every update.
    m_WarnedTooManyVolumes = m_Volumes.size() > served;
}

void LightProbeProxyVolumeManager::UpdateProxyVolume(LightProbeProxyVolume& volume, int index)
{
    volume.m_VolumeIndex = int16_t(index);
    if (volume.GetTransform() == nullptr)
        return;
    // The box comes before the grid, because the automatic resolution is derived from the box
    // size. Both come before the dirty test, because either may set the mark.
    UpdateBoundingBox(volume);
    UpdateResolution(volume);
    if (!m_Context.supported || (volume.m_RefreshMode != 1 && !volume.m_Dirty))
        return;
    if (!AllocateVolumeTextures(volume))
    {
        volume.m_Dirty = false;
        return;
    }
    // Running out of memory leaves the mark set, so the next update tries again.
    if (!BlendLightProbes(volume))
        return;
    if (volume.m_VolumeTextures[volume.m_CurrentTextureSet] != 0)
    {
        if (volume.GetSHCoefficientsTexture() == nullptr)
        {
            volume.m_Dirty = false;
            return;
        }
        // The blend wrote only to the texture's raw data and made that set the current one; the
        // image data is updated once all its points are done.
        UpdateSHCoeffsTextureData(volume);
    }
    volume.m_Dirty = false;
}

void LightProbeProxyVolumeManager::UpdateBoundingBox(LightProbeProxyVolume& volume)
{
    volume.ValidateBoundingBoxSettings();
    Transform& transform = *volume.GetTransform();
    AABB probeBox;
    // Centred on zero because GetLocalToWorldMatrix already applies the origin in this mode;
    // adding it here would count it twice.
    if (volume.m_BoundingBoxMode == 2)
        probeBox = AABB(Vector3f(0.0F, 0.0F, 0.0F), volume.m_BoundingBoxSize * 0.5F);
    else
    {
        MinMaxAABB fitted;
        if (volume.m_BoundingBoxMode == 1)
            LightProbeProxyVolumeUtils::ComputeGlobalAABBOnHierarchy(transform, fitted);
        else
            LightProbeProxyVolumeUtils::ComputeLocalAABBOnHierarchy(transform.GetWorldToLocalMatrix(), transform,
                                                                    fitted);
        probeBox.FromMinMax(fitted.m_Min, fitted.m_Max);
    }
    volume.m_ProbeAABB = probeBox;
    Matrix4x4f localToWorld;
    volume.GetLocalToWorldMatrix(localToWorld);
    AABB world;
    TransformAABBSlow(probeBox, localToWorld, world);
    if (volume.m_RefreshMode == 0)
    {
        const AABB& last = volume.m_GlobalAABB;
        // Compared before the new bounds replace the old ones below. The test is exact, so the
        // smallest move marks the volume, and the negated equality makes a NaN count as a change.
        for (int axis = 0; axis < 3; ++axis)
            if (!(world.m_Center[axis] == last.m_Center[axis]) || !(world.m_Extent[axis] == last.m_Extent[axis]))
                volume.m_Dirty = true;
    }
    volume.m_GlobalAABB = world;
}

uint32_t CalculateProxyVolumeResolution(float size, float density)
{
    const float d = std::clamp(density, 0.01F, 1.0F);
    // The added half makes the later truncation round to the nearest whole number. The range test
    // that follows is negated so that a NaN enters it too and gives 1.
    const float scaled = size * d + 0.5F;
    // Sizes past the largest grid all give the largest grid (and no overflow in the conversion).
    if (!(scaled < 64.0F))
        return std::isnan(scaled) ? 1u : 32u;
    const uint32_t n = scaled > 0.0F ? uint32_t(scaled) : 0u;
    if (n == 0)
        return 1;
    uint32_t upper = 1;
    while (upper < n)
        upper <<= 1;
    // For n = 1 this is 0, meaning there is no lower candidate, and the upper one is taken.
    const uint32_t lower = upper / 2;
    const uint32_t r = (lower > 0 && n - lower < upper - n) ? lower : upper;
    return std::clamp(r, 1u, 32u);
}

void LightProbeProxyVolumeManager::UpdateResolution(LightProbeProxyVolume& volume)
{
    Vector3f size = volume.m_ProbeAABB.m_Extent * 2.0F;
    if (volume.m_BoundingBoxMode == 0 || volume.m_BoundingBoxMode == 2)
    {
        const Vector3f scale = volume.GetTransform()->GetLocalScale();
        // These boxes are measured in local space, so the transform's own scale turns them into
        // lengths for the density; a mirrored axis has a negative scale, hence the absolute value.
        // The mode 1 box is in world units already.
        for (int axis = 0; axis < 3; ++axis)
            size[axis] = std::fabs(size[axis] * scale[axis]);
    }
    uint32_t resolution[3];
    const uint32_t custom[3] = {volume.m_ResolutionX, volume.m_ResolutionY, volume.m_ResolutionZ};
    for (int axis = 0; axis < 3; ++axis)
    {
        // At least 1, because the blend divides by the resolution and the setters accept 0.
        resolution[axis] = volume.m_ResolutionMode != 0
                               ? std::max(custom[axis], 1u)
                               : CalculateProxyVolumeResolution(size[axis], volume.m_ResolutionProbesPerUnit);
        resolution[axis] = std::min(resolution[axis], 32u);
    }
    // Has to run before the copy below, which overwrites the grid it compares with.
    if (volume.m_RefreshMode == 0 && !std::equal(resolution, resolution + 3, volume.m_EffectiveResolution))
        volume.m_Dirty = true;
    std::copy(resolution, resolution + 3, volume.m_EffectiveResolution);
}

Texture3D* LightProbeProxyVolumeManager::AllocateVolumeTexture(LightProbeProxyVolume& volume, const char* name)
{
    const uint32_t* r = volume.m_EffectiveResolution;
    auto* texture =
        static_cast<Texture3D*>(Object::Produce(TypeOf<Texture3D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(kVolumeTextureHideFlags);
    // The width has room for four blocks of r[0] texels, of which BlendLightProbes fills the first
    // three. A 2 x 2 x 2 grid needs an 8 x 2 x 2 texture.
    if (!texture->InitTexture(int(4 * r[0]), int(r[1]), int(r[2]), kTexFormatARGBFloat, false))
    {
        // No id has been stored on the volume yet, so the texture must be destroyed here or
        // nothing would own it.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    texture->SetFilterMode(1);
    texture->SetAnisoLevel(0);
    texture->SetWrapMode(1);
    texture->ApplySettings();
    return texture;
}

bool LightProbeProxyVolumeManager::AllocateVolumeTextures(LightProbeProxyVolume& volume)
{
    const uint32_t* r = volume.m_EffectiveResolution;
    // A size the texture refused stays without textures until the resolution changes.
    if (std::equal(r, r + 3, volume.m_RefusedResolution))
        return false;
    for (int32_t& id : volume.m_VolumeTextures)
    {
        // A texture that already has the right size is kept with its contents; one of another size
        // is destroyed and made anew.
        Object* existing = Object::IDToPointer(id);
        const Texture3D* texture = dynamic_pptr_cast<Texture3D>(existing);
        if (texture != nullptr && texture->GetDataWidth() == int(4 * r[0]) && texture->GetDataHeight() == int(r[1]) &&
            texture->GetDepth() == int(r[2]))
            continue;
        if (existing != nullptr)
            DestroySingleObject(existing);
        // Cleared before the allocation, so that the clean-up after a failure does not look up the
        // texture just destroyed.
        id = 0;
        Texture3D* made = AllocateVolumeTexture(volume, "LPPV_SHCoefficients");
        if (made == nullptr)
        {
            // If either texture fails both are dropped, so a volume has two usable sets or none.
            for (int32_t& other : volume.m_VolumeTextures)
            {
                if (Object* left = Object::IDToPointer(other))
                    DestroySingleObject(left);
                other = 0;
            }
            std::copy(r, r + 3, volume.m_RefusedResolution);
            return false;
        }
        id = made->GetInstanceID();
    }
    // Zeros match no grid, because an effective resolution is at least 1 on each axis.
    std::fill(volume.m_RefusedResolution, volume.m_RefusedResolution + 3, 0u);
    return true;
}

uint32_t LightProbeProxyVolumeManager::SwapVolumeTextureSets(LightProbeProxyVolume& volume)
{
    volume.m_CurrentTextureSet = volume.m_CurrentTextureSet == 0 ? 1 : 0;
    return volume.m_CurrentTextureSet;
}

void LightProbeProxyVolumeManager::UpdateSHCoeffsTextureData(LightProbeProxyVolume& volume)
{
    if (Texture3D* texture = volume.GetSHCoefficientsTexture())
        texture->UpdateImageData(false);
}

bool LightProbeProxyVolumeManager::BlendLightProbes(LightProbeProxyVolume& volume)
{
    // Swapped first, so the lookup below returns the set that was not current and the previous
    // coefficients are not overwritten.
    SwapVolumeTextureSets(volume);
    Texture3D* target = volume.GetSHCoefficientsTexture();
    // Not reported as a failure: the caller looks at the current texture itself and ends the
    // request.
    if (target == nullptr || target->GetRawData() == nullptr)
        return true;
    const uint32_t rx = volume.m_EffectiveResolution[0];
    const uint32_t ry = volume.m_EffectiveResolution[1];
    const uint32_t rz = volume.m_EffectiveResolution[2];
    const uint32_t total = rx * ry * rz;
    // Rounded up so that a partial slice gets its own job: 100 points make two jobs, of 64 and 36
    // points.
    const int jobCount = int((total + kPointsPerBlendJob - 1) / kPointsPerBlendJob);

    LightProbeContext context;
    InitLightProbeContext(context, GetLightmapSettingsPtr(), GetRenderSettingsPtr());
    int startTetrahedron = -1;
    // Takes a starting tetrahedron from a renderer in the hierarchy; it stays -1 when none
    // supplies one.
    LightProbeProxyVolumeUtils::FindTetrahedronIndex(*volume.GetTransform(), startTetrahedron);
    // Job j holds grid points 64j to 64j + 63, x fastest.
    dynamic_array<ProbePosition> positions(kMemTempAlloc);
    dynamic_array<BlendProbesJobInput> inputs(kMemTempAlloc);
    if (!positions.reserve(total) || !inputs.resize_initialized(size_t(jobCount), BlendProbesJobInput()))
    {
        // The previous coefficients stay current and the volume stays marked.
        SwapVolumeTextureSets(volume);
        ErrorString("Out of memory for blending a light probe proxy volume.");
        return false;
    }

    const AABB& box = volume.m_ProbeAABB;
    Vector3f extent = box.m_Extent;
    const uint32_t r[3] = {rx, ry, rz};
    // The same widening as in GetProbeAABB, so that points taken at cell centres reach the faces
    // of the box. With 2 points an extent of 1 becomes 2 and the points lie at -1 and 1; without
    // the widening they would lie at -0.5 and 0.5.
    if (volume.m_ProbePositionMode == 0)
        for (int axis = 0; axis < 3; ++axis)
            if (r[axis] > 1)
                extent[axis] *= float(r[axis]) / float(r[axis] - 1);
    Matrix4x4f localToWorld;
    const bool local = volume.GetLocalToWorldMatrix(localToWorld);
    const Vector3f origin = box.m_Center - extent;
    for (uint32_t z = 0; z < rz; ++z)
        for (uint32_t y = 0; y < ry; ++y)
            for (uint32_t x = 0; x < rx; ++x)
            {
                const uint32_t at[3] = {x, y, z};
                Vector3f position;
                for (int axis = 0; axis < 3; ++axis)
                    position[axis] =
                        (float(at[axis]) + 0.5F) * (2.0F * extent[axis]) * (1.0F / float(r[axis])) + origin[axis];
                // Mode 1 positions are in world space already; the others are in the volume's
                // space and need the matrix.
                if (local)
                    position = localToWorld.MultiplyPoint3(position);
                // A row is 4 * rx texels long and a point's three texels lie rx apart in it. In a
                // 2 x 2 x 2 grid, point (1, 1, 1) has base 16 + 8 + 1 = 25 and fills texels 25, 27
                // and 29.
                const uint32_t base = z * 4 * rx * ry + y * 4 * rx + x;
                positions.push_back({position, {base, base + rx, base + 2 * rx}});
            }

    const bool argbLayout = GetGraphicsCaps().supportsTextureFormat[kTexFormatARGBFloat];
    for (int j = 0; j < jobCount; ++j)
    {
        BlendProbesJobInput& input = inputs[size_t(j)];
        input.context = context;
        input.startTetrahedron = startTetrahedron;
        // Points into the positions array, which must not grow from here until the jobs are done.
        input.positions = positions.data() + size_t(j) * kPointsPerBlendJob;
        input.positionCount = std::min<uint32_t>(kPointsPerBlendJob, total - uint32_t(j) * kPointsPerBlendJob);
        input.pixels = reinterpret_cast<float*>(target->GetRawData());
        input.argbLayout = argbLayout;
    }

    if (!JobQueueCreated())
    {
        // A tool without workers blends on this thread.
        for (int j = 0; j < jobCount; ++j)
            BlendLightProbesJob(inputs.data(), unsigned(j));
        return true;
    }
    JobFence fence;
    ScheduleJobForEachInternal(fence, &BlendLightProbesJob, inputs.data(), jobCount);
    // The jobs read the local arrays, so the wait has to come before the return that frees them.
    CompleteFenceInternal(fence);
    return true;
}

namespace LightProbeProxyVolumeUtils
{
void ComputeLocalAABBOnHierarchy(const Matrix4x4f& worldToLocal, Transform& transform, MinMaxAABB& box)
{
    auto grow = [&](Renderer& renderer)
    {
        const AABB& bounds = renderer.GetLocalAABB();
        // Not counted as found, so a hierarchy with only such renderers still gets the default
        // box.
        if (!HasExtent(bounds.m_Extent))
            return false;
        // Takes the renderer's local bounds to world space and from there into the box's space.
        // All eight corners are needed, since after a rotation the old minimum and maximum need no
        // longer be the extremes.
        const Matrix4x4f toBox = worldToLocal * renderer.GetTransformInfo().worldMatrix;
        Vector3f corners[8];
        bounds.CalculateVertices(corners);
        for (const Vector3f& corner : corners)
            box.Encapsulate(toBox.MultiplyPoint3(corner));
        return true;
    };
    // The default box only for a hierarchy without any such renderer: an empty branch adds nothing.
    if (!GrowByHierarchy(transform, grow))
    {
        box.Encapsulate(Vector3f(-0.5F, -0.5F, -0.5F));
        box.Encapsulate(Vector3f(0.5F, 0.5F, 0.5F));
    }
}

void ComputeGlobalAABBOnHierarchy(Transform& transform, MinMaxAABB& box)
{
    auto grow = [&](Renderer& renderer)
    {
        const AABB& bounds = renderer.GetWorldAABB();
        if (!HasExtent(bounds.m_Extent))
            return false;
        // World bounds are already aligned to the axes of the box, so two opposite corners are
        // enough.
        box.Encapsulate(bounds.GetMin());
        box.Encapsulate(bounds.GetMax());
        return true;
    };
    if (!GrowByHierarchy(transform, grow))
    {
        // The default is a unit cube around the object, as the box is in world space and a cube at
        // zero could lie far away from it.
        const Vector3f position = transform.GetPosition();
        box.Encapsulate(position - Vector3f(0.5F, 0.5F, 0.5F));
        box.Encapsulate(position + Vector3f(0.5F, 0.5F, 0.5F));
    }
}

void FindTetrahedronIndex(Transform& transform, int& index)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (index != -1 || go == nullptr || !go->IsActive())
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (const Renderer* renderer = QualifyingRenderer(go->GetComponentPtrAtIndex(i)))
        {
            // The first qualifying renderer ends the search of its branch even if its index is -1;
            // the parent then goes on with its next child.
            index = renderer->GetLastLightProbeTetIndex();
            return;
        }
    for (int i = 0; i < transform.GetChildrenCount() && index == -1; ++i)
        FindTetrahedronIndex(transform.GetChild(i), index);
}
} // namespace LightProbeProxyVolumeUtils

namespace
{
const LightProbeProxyVolume* VolumeOn(const GameObject* go)
{
    return go != nullptr ? go->QueryComponent<LightProbeProxyVolume>() : nullptr;
}
} // namespace

int16_t GetLightProbeProxyVolumeHandle(const LightProbeProxyVolumeContext& context, const BaseRenderer& renderer)
{
    if (!context.supported || renderer.GetLightProbeUsage() != 2)
        return -1;
    // A volume on the renderer's own object wins over the override, even when its index is -1
    // because it is not registered.
    if (renderer.GetRendererType() <= kRendererBillboard)
        if (const LightProbeProxyVolume* volume = VolumeOn(renderer.GetRendererGameObject()))
            return int16_t(volume->GetVolumeIndex());
    if (const int id = renderer.GetLightProbeVolumeOverrideInstanceID(); id != 0)
        if (const LightProbeProxyVolume* volume = VolumeOn(dynamic_pptr_cast<GameObject>(Object::IDToPointer(id))))
            return int16_t(volume->GetVolumeIndex());
    return -1;
}

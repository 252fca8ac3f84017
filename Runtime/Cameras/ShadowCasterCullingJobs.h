#pragma once
// The culling jobs that find, for one shadowed light, the renderers that can throw a shadow into the
// camera's visible shadow range: per renderer group with renderers, one job per block of at least
// 4096 renderers testing bounds against the light's cull volume (ShadowCasterCulling.h), the light's
// layers and its own reach (the spot's frustum, the point light's sphere); a combine job then
// closes the gaps the blocks left, keeping the survivors in renderer order. The lists are complete
// after CompleteShadowCasterCulling.
//
// A caster must pass the camera's LOD selection and its per-layer cull distances. Lights whose
// shadows of lightmapped objects are already baked skip lightmapped casters, and a directional
// light's blocks go through the scene parameters' caster callback when there is one. Area lights
// keep what the volume, the layers and the LOD test let through.
//
// With the camera's occlusion answer a directional light's casters go through its shadow culler
// (built in a job from the visible cells and the visible renderers) in place of the cull volume.
// Scene culling is complete before the jobs are scheduled, so they wait on no scene culling fence.
#include <cstdint>

#include "Runtime/Cameras/ShadowCasterCulling.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Lighting/CullResults.h"

class SharedLightData;

namespace Umbra
{
class ShadowCuller;
}
class IUmbra;

// One shadow-casting light of a cull. Waits for its jobs on destruction.
struct ShadowedLight
{
    ShadowedLight() = default;
    ~ShadowedLight();
    ShadowedLight(const ShadowedLight&) = delete;
    ShadowedLight& operator=(const ShadowedLight&) = delete;

    int lightIndex = -1;
    // Per renderer group, the indices of the casters that survive.
    CullingOutput visibleCasters;
    JobFence cullFence;
    // The camera's parameters with the cull volume in place of its frustum planes.
    SceneCullingParameters cullingParameters;
    // A spot light's casters still to be tested with their own boxes against its frustum (its
    // world-to-clip matrix), once the jobs are done.
    bool testSpotLocalBounds = false;
    Matrix4x4f spotWorldToClip;
    // A directional light's occlusion shadow culler (null without occlusion data), the module's,
    // and the job that builds it (the caster jobs wait for it; a light without caster jobs has
    // only this fence to wait for before the culler goes).
    Umbra::ShadowCuller* shadowCuller = nullptr;
    JobFence shadowCullerFence;
    IUmbra* umbra = nullptr;
};

// The camera's per-layer cull distances as they bound shadow casters: a distance of 0 sets no
// limit; spherical distances hold from the view position to the bounds' centre, planar ones
// across the far plane's normal, the distance plus offset from the origin along it.
struct ShadowCasterLayerDistances
{
    float distances[32] = {};
    bool spherical = false;
    Vector3f viewPosition;
    Vector3f farNormal = Vector3f(0, 0, -1);
    float offset = 0.0F;

    // Whether bounds on the layer lie within its distance.
    bool Within(uint32_t layer, const AABB& bounds) const;
};

// What the jobs need of the light.
struct ShadowCasterCullLight
{
    int lightType = 0;
    // The direction the light travels (directional), else its position.
    Vector3f lightVec;
    uint32_t cullingMask = ~0u;
    // Point lights: centre and range.
    Vector4f lightSphere;
    // Spot lights: world to the spot's clip space (its frustum out to the range).
    Matrix4x4f spotWorldToClip;
    // Lightmapped renderers cast no real-time shadows of this light (their shadows are baked).
    bool excludeLightmapped = false;
    // The camera's layer distances, which bound the casters as they bound what it sees.
    ShadowCasterLayerDistances layerDistances;
};

// Waits for the light's jobs and finishes its lists: casters destroyed since the cull drop out,
// and a spot light's casters must meet its frustum with their own box, turned with them (the
// renderers' transforms are read here, on the main thread). Call before reading the lists, again
// after renderers may have been destroyed; the cull data must be the one the jobs culled.
void CompleteShadowCasterCulling(ShadowedLight& shadowed, const RendererCullData& cullData);

// Whether a light's baked shadows stand in for its real-time ones on lightmapped casters: the cull
// asks for it, and the light is a baked, real-time-and-baked light other than an area light.
bool ShouldExcludeLightmappedCasters(const SceneCullingParameters& parameters, const SharedLightData& light);

// Re-aims a copy of the camera's parameters at the light (cull volume planes, the light's layers)
// and schedules the light's culling jobs into its cullFence, the directional or the local kind; a
// light whose groups are all empty gets none. Main thread; the cull data must stay unchanged until
// the fence completes.
void ScheduleShadowCasterCulling(const SceneCullingParameters& camera, const RendererCullData& cullData,
                                 const ShadowCasterCull& volume, const ShadowCasterCullLight& light,
                                 ShadowedLight& shadowed, const JobFence& dependency = JobFence());

// Every shadowed light of one cull, in active-light order. Waits for the lists on destruction.
struct ShadowedLights
{
    ShadowedLights() = default;
    ~ShadowedLights();
    ShadowedLights(const ShadowedLights&) = delete;
    ShadowedLights& operator=(const ShadowedLights&) = delete;

    dynamic_array<ShadowedLight*> lights{kMemTempJobAlloc};
};

// The camera's frustum as shadow culling sees it: its clip-to-world matrix (of the implicit
// projection when the camera's is not an ordinary perspective from the eye), and its planes with
// the near and far ones across the view direction, the far one at the shadow distance.
struct ShadowCullView
{
    Plane planes[6];
    Matrix4x4f clipToWorld;
    float farSplit = 1.0F;
};
// False when the camera's matrices cannot be inverted.
bool SetupShadowCullView(const ShadowCullData& camera, ShadowCullView& view);

// Picks the active lights of the cull whose shadows can be seen and schedules their caster culling:
// each gets a ShadowedLight (its index in the active light's shadowedLightIndex; the directional
// lights' entries first) whose lists are complete when its cullFence has completed. Main thread,
// after the active lights are culled.
void CullShadowCasters(CullResults& results);
// The caster culling of the results' first shadowedLightCount entries, the directional lights',
// with the camera's parameters; none for the vertex-lit path. Main thread.
void CullDirectionalShadowCasters(int shadowedLightCount, const SceneCullingParameters& camera, CullResults& results);
// The same for the local lights' entries first .. end - 1.
void CullLocalLightShadowCasters(int first, int end, CullResults& results);

// The spot light's world-to-clip matrix for caster culling: a perspective of the spot angle (degrees)
// from 1e-4 to the range, looking down the light's forward axis.
Matrix4x4f CalculateSpotShadowCullMatrix(float spotAngle, float range, const Matrix4x4f& worldToLocal);

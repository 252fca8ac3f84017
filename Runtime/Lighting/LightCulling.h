#pragma once
// Active lights of a camera cull: the registered lights turned into one ordered list of records
// that the render loops and the forward-light selection read. Directional lights come first (the
// main, brightest one at the front), then the visible spot and point lights, then the spot and
// point lights just outside the view that can still light visible objects. Each record holds one
// reference on its light's shared record.
//
// Local lights are culled in jobs of at least 16 lights against the camera's planes, with one
// screen rectangle per eye; the addCustomLights callbacks append their own after each visible
// local group. Least real so far: no occlusion data culls local lights.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Textures/TextureDecodeValues.h"

class Light;
class SharedLightData;
struct CullResults;
struct Plane;
struct SceneCullingParameters;
struct ShadowCullData;
struct JobGroupID;
using JobFence = JobGroupID;

struct ActiveLight
{
    SharedLightData* lightData = nullptr;
    int32_t shadowedLightIndex = -1;
    bool hasShadows = false;
    bool isVisible = false;
    // 0 real-time only, 1 baked and still drawn in real time, 2 fully baked.
    int32_t lightmapBakeType = 0;
    uint32_t cullingMask = 0;
    bool intersectsNearPlane = false;
    bool intersectsFarPlane = false;
    AABB boundingBox;
    // Per eye, in viewport units (0..1), not clamped.
    Rectf screenRects[2];
    bool isStereo = false;
    bool hasCookie = false;
    TextureRef cookie;
    int32_t lightRenderMode = 0;
    int32_t lightType = 0;
    Vector4f boundingSphere;
    Vector3f position;
    float range = 0.0f;
    float luminance = 0.0f;
    bool isOffscreen = false;
    float fade = 1.0f;
};

class ActiveLights
{
public:
    ActiveLights() = default;
    ~ActiveLights();
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;

    // Drops every record (and its reference).
    void Clear();
    // Appends a record for the light, taking a reference on its shared record.
    ActiveLight& Append(SharedLightData& light);

    dynamic_array<ActiveLight> lights{kMemTempJobAlloc};
    bool hasMainLight = false;
    size_t numDirLights = 0;
    size_t numVisibleSpotLights = 0;
    size_t numVisiblePointLights = 0;
    size_t numOffscreenSpotLights = 0;
    size_t numOffscreenPointLights = 0;
    bool hasShadowedDirLights = false;
};

// Makes to a copy of from (records and group counts), with one more reference on each record's
// light data. Main thread.
void CopyActiveLights(const ActiveLights& from, ActiveLights& to);

// (0.3 r + 0.59 g + 0.11 b) × intensity of the light's (gamma) colour.
float LightLuminance(const SharedLightData& light);
// The main-light score of a directional light: its luminance, ×16 when it casts shadows.
float DirectionalLightScore(const SharedLightData& light);

// Whether the light takes part in real-time lighting for a camera with this culling mask: not an
// area light, not fully baked, bright enough, on a layer the mask sees and drawable at all.
bool IsActiveRealtimeLight(const Light& light, uint32_t cameraCullingMask);
// The same test as other modules' custom-light callbacks ask it; the type is not consulted.
inline bool IsValidRenderingLight(const Light& light, int /*lightType*/, uint32_t cullingMask)
{
    return IsActiveRealtimeLight(light, cullingMask);
}

// How far a point lies outside the planes (the largest negated signed distance; negative inside).
float PointDistanceToFrustum(const Vector3f& point, const Plane* planes, int planeCount);

// Per eye (two in stereo, else one), the screen rectangle (viewport units) of a spot or point
// light's volume clipped to just beyond the camera's near plane; bit e of the result is set when
// eye e sees some of it, and its rectangle is zero otherwise. Any thread.
uint32_t CalculateLightScreenBounds(const ShadowCullData& camera, const SharedLightData& light, Rectf rects[2]);

// Appends a visible spot or point light with its bounding sphere and per-eye screen rectangles, as
// the culling does its own (for the addCustomLights callbacks). Main thread.
void AppendVisibleLocalLight(const ShadowCullData& camera, SharedLightData& light, const Vector4f& sphere,
                             const Rectf rects[2], ActiveLights& active);

// Whether bounds lie where the camera's shadows reach: inside the stable-fit sphere when the
// shadows fill one, else in front of the plane at the shadow distance along the view.
bool IsObjectWithinShadowRange(const ShadowCullData& camera, const AABB& bounds);

// What the addCustomLights callbacks are told of the camera.
struct LocalLightCullingParameters
{
    Vector4f cameraPlane; // forward normal, -forward . position
    float farClip = 0.0f;
    bool shadowsPossible = false; // the shadow distance is beyond the near clip distance
    uint32_t cullingMask = 0;
};

enum
{
    kMinimumLightsPerCullingJob = 16
};

// The local-light culling of one cull, by light index: the visible and off-screen lists (the first
// visibleCount and offscreenCount entries), each off-screen light's fade at its list position, two
// screen rectangles and an eye mask per light.
struct LocalLightCullOutput
{
    explicit LocalLightCullOutput(size_t lightCount);

    std::vector<int> visible, offscreen;
    std::vector<float> fades;
    std::vector<Rectf> rects;
    std::vector<uint8_t> eyeMasks;
    size_t visibleCount = 0, offscreenCount = 0;
};

// What one block of local-light culling hands the occlusion module, on the job's thread: the cull's
// parameters, every local light's bounding sphere and shadow flag (non-zero: the light casts
// shadows), and the block's visible lights (visibleCount light indices from visible on), which the
// module may shrink in place by lowering visibleCount.
struct LocalLightOcclusionBlock
{
    const SceneCullingParameters* parameters;
    const Vector4f* spheres;
    const int32_t* shadowFlags;
    size_t lightCount;
    int* visible;
    size_t visibleCount;
};

// Schedules the culling of the lights' bounding spheres against the parameters' planes into fence
// (after dependency): a light whose sphere reaches inside is visible and gets its rectangles, one
// within twice its radius is off screen with fade 1 - (d - r) / r, the others are culled; with an
// occlusion module, it may then drop visible lights of each block. Blocks of at least 16 lights;
// without a job queue they run here. The inputs stay unchanged until the fence completes. Main
// thread.
void CullLocalLights(JobFence& fence, const JobFence& dependency, const SceneCullingParameters& parameters,
                     const Vector4f* spheres, const int32_t* shadowFlags, SharedLightData* const* lights, size_t count,
                     const ShadowCullData& camera, LocalLightCullOutput& output);
// Appends the visible spot then point lights (one seen in no eye joins the off-screen list with fade
// 1), each type followed by the addCustomLights callbacks, then the off-screen spot and point
// lights. Main thread, after the culling fence.
void AddActiveLocalLights(const CullResults& results, SharedLightData* const* lights, const Vector4f* spheres,
                          LocalLightCullOutput& culled, ActiveLights& active);

// Appends the directional lights: the main one (greatest score, "not important" excluded) first,
// the others in input order.
void AddDirectionalLights(Light* const* lights, size_t count, ActiveLights& active);

// Sorts the registered lights that may light the camera of camera (in the manager's order) into the
// directional and the local ones, with each local light's bounding sphere and shadow flag (1 when it
// casts shadows); other light types are logged ("Unsupported light type") and left out.
void FindActiveLights(std::vector<Light*>& directional, std::vector<Light*>& local, std::vector<Vector4f>& spheres,
                      std::vector<int32_t>& shadowFlags, const ShadowCullData& camera);
// Rebuilds results.activeLights from the registered lights for the camera the results were culled
// with (its planes in parameters): directional, visible spot, visible point, off-screen spot,
// off-screen point. Main thread.
void CullLights(const SceneCullingParameters& parameters, CullResults& results);

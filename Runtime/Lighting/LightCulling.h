#pragma once
// Active lights of a camera cull: the registered lights turned into one ordered list of records
// that the render loops and the forward-light selection read. Directional lights come first (the
// main, brightest one at the front), then the visible spot and point lights, then the spot and
// point lights just outside the view that can still light visible objects. Each record holds one
// reference on its light's shared record.
//
// Least real so far: local lights are culled on the calling thread (no jobs, no occlusion data);
// no shadow-range sphere or stereo eyes; no custom-light callbacks.
#include <cstdint>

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
struct ShadowCullData;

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

// (0.3 r + 0.59 g + 0.11 b) × intensity of the light's (gamma) colour.
float LightLuminance(const SharedLightData& light);
// The main-light score of a directional light: its luminance, ×16 when it casts shadows.
float DirectionalLightScore(const SharedLightData& light);

// Whether the light takes part in real-time lighting for a camera with this culling mask: not an
// area light, not fully baked, bright enough, on a layer the mask sees and drawable at all.
bool IsActiveRealtimeLight(const Light& light, uint32_t cameraCullingMask);

// How far a point lies outside the planes (the largest negated signed distance; negative inside).
float PointDistanceToFrustum(const Vector3f& point, const Plane* planes, int planeCount);

// The screen rectangle (viewport units) of a spot or point light's volume clipped to just beyond
// the camera's near plane; false when nothing of it is in front of the camera.
bool CalculateLightScreenBounds(const ShadowCullData& camera, const SharedLightData& light, Rectf& rect);

// Appends the directional lights: the main one (greatest score, "not important" excluded) first,
// the others in input order.
void AddDirectionalLights(Light* const* lights, size_t count, ActiveLights& active);

// Rebuilds results.activeLights from the registered lights for the camera the results were culled
// with: directional, visible spot, visible point, off-screen spot, off-screen point. Main thread.
void CullActiveLights(CullResults& results);

#pragma once
// The small shadow decisions every render loop shares: whether shadows are drawn at all, the
// shadow keywords of a pass, a light's shadow map size, format and job split, the cascade splits
// and the fade values the light constants carry. Plain functions of their arguments (and of the
// device capabilities where named); thread-safe, nothing here logs.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class GfxDevice;
struct GraphicsCaps;
struct ShaderPassContext;

enum ShadowType
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2
};

enum ShadowProjection
{
    kShadowProjCloseFit = 0,
    kShadowProjStableFit = 1
};

const int kMaxShadowCascades = 4;

// Depth sampling, rendering into cube faces and non-power-of-two render textures.
bool CheckPlatformSupportsShadows(const GraphicsCaps& caps);
// The device supports shadows, the quality level draws them, and (when asked) its shadow distance
// is above 0.
bool ShouldUseShadows(const GraphicsCaps& caps, int shadowQuality, float shadowDistance, bool requireShadowDistance);
// shadowQuality: 0 disabled, 1 hard only, 2 all.
bool GetSoftShadowsEnabled(const GraphicsCaps& caps, int shadowQuality, float shadowDistance);

// Exactly one of "SHADOWS_SCREEN" (screenSpace), "SHADOWS_CUBE" (point light) or "SHADOWS_DEPTH";
// "SHADOWS_SOFT" and "SHADOWS_SPLIT_SPHERES" as the light asks.
void SetShadowsKeywords(ShaderPassContext& context, int lightType, int shadowType, int shadowProjection,
                        bool screenSpace, bool softShadowsEnabled);
void SetNoShadowsKeywords(ShaderPassContext& context);

// Side length in texels of a light's map. lightScreenSize: the light's screen rectangle in
// fractions of the viewport; resolutionShift: 3 minus the light's resolution level; a custom
// resolution above 0 wins and is never shifted. Clamped to the device's and video memory's limits.
int CalculateShadowMapSize(const GraphicsCaps& caps, const Vector2f& viewportPixelSize, int lightType,
                           const Vector2f& lightScreenSize, int resolutionShift, int customResolution);

// The render format of a light's map, or -1 when the device has none for it (point lights only).
int ChooseShadowMapFormat(const GraphicsCaps& caps, int lightType);

// How many graphics jobs draw a light's map. Point lights: 1, 2, 3 or 6 so that each cube face is
// drawn by exactly one job; others one per 128 casters up to the thread count.
int CalculateShadowMapJobCount(int lightType, int casterCount, int threadCount);

// Cascade split distances from the camera (index 0 the near clip) and the same as fractions of the
// shadow range, five each. Entries past the cascade count grow by 1 % each, so that no caster falls
// outside the last one. A cascade count other than 1, 2 or 4 leaves the inner fractions at 0.
struct ShadowCascadeSplits
{
    int cascadeCount = 1;
    float distances[kMaxShadowCascades + 1] = {};
    float percentages[kMaxShadowCascades + 1] = {};
};
// qualityCascades: the quality level's cascade count (used only for a directional light of a
// perspective camera with cascades on); twoSplit and fourSplit: its split fractions.
ShadowCascadeSplits CalculateShadowCascadeSplits(bool directional, bool orthographic, bool useCascades,
                                                 int qualityCascades, float twoSplit, const float* fourSplit,
                                                 float cameraNear, float shadowDistance);

// Maps a cascade's shadow texture space into its cell of the atlas (columns × rows cells).
Matrix4x4f CalculateShadowAtlasMatrix(int row, int column, int rows, int columns);

// (1, L0/L1, L0/L2, L0/L3) with Li the length of the first axis of world-to-shadow matrix i: how much
// larger a texel of each cascade is than one of the first.
Vector4f CalculateShadowCascadeScales(const Matrix4x4f* worldToShadow);

// The cascade values every shadow-receiving pass reads, into the device's built-ins: the four
// world-to-shadow matrices, the split distances as near and far quadruples, the split spheres and
// their squared radii, the cascade scales; "SHADOWS_SINGLE_CASCADE" on below two cascades.
void SetCascadedShadowShaderParams(GfxDevice& device, const Matrix4x4f* worldToShadow, int cascadeCount,
                                   const float* splitDistances, const Vector4f* splitSpheres,
                                   ShaderPassContext& context);

// 0.4 for an orthographic camera, else falling linearly with the field of view to 0 at 180 degrees.
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView);

class Camera;
// Stable fit only: the sphere the shadows fill, pushed forward along the view by the sphere offset
// of the shadow distance. False (outputs untouched) for close fit.
bool CalculateSphericalShadowRange(const Camera& camera, Vector3f& centre, float& radius);
// (camera position or sphere centre, 1 for a sphere else 0), the shadow distance and the fade radius.
void CalculateLightShadowCenterAndType(const Camera& camera, Vector4f& centerAndType, float& shadowDistance,
                                       float& fadeRadius);

// (1 - strength, cameraFar / shadowDistance, fade scale, fade bias): the shadow fades out over the
// last fifth of the shadow distance before fadeRadius. Without a fade radius, (1 - strength, +inf,
// 0, 1).
Vector4f CalculateLightShadowFade(float cameraFar, float shadowStrength, float shadowDistance, float fadeRadius);

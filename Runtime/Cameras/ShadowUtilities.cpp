/*
 * Turns device capabilities, quality values and light properties into shadow keywords, map sizes,
 * formats, job counts and cascade splits, mostly as plain arithmetic with no state kept between
 * calls. The keyword setters change the pass context they are given, and
 * SetCascadedShadowShaderParams also writes the device's built-in parameters. The camera functions
 * at the end read the current quality level and build on each other: the capped shadow distance
 * gives the stable-fit sphere, and the sphere gives the centre and radius from which
 * CalculateLightShadowFade can derive the fade.
 */
#include "Runtime/Cameras/ShadowUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Built-in keyword numbers (the fixed start of the keyword registry).
enum : int
{
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10
};

// Devices with at least this much video memory get the larger map limits.
const float kLargeShadowMemoryMB = 480.0F;

// The smallest power of two at or above value (1 for values below 1); values past 2^30 stay there.
int NextShadowPowerOfTwo(int value)
{
    // Doubles until the value is reached, so 1000 gives 1024 and 1024 stays 1024. The second bound
    // stops the shift before it would overflow a signed int.
    int size = 1;
    while (size < value && size < (1 << 30))
        size <<= 1;
    return size;
}

void SetKeyword(ShaderPassContext& context, int keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}
} // namespace

bool CheckPlatformSupportsShadows(const GraphicsCaps& caps)
{
    // All three are needed whatever the light type, so a device that cannot render into cube faces
    // gets no spot or directional shadows either.
    return caps.hasDepthTextures && caps.hasRenderToCubemap && caps.npotRT != 0;
}

bool ShouldUseShadows(const GraphicsCaps& caps, int shadowQuality, float shadowDistance, bool requireShadowDistance)
{
    if (!CheckPlatformSupportsShadows(caps) || shadowQuality == 0)
        return false;
    // The distance counts only when the caller asks for it; otherwise 0 still passes.
    return !requireShadowDistance || shadowDistance > 0.0F;
}

bool GetSoftShadowsEnabled(const GraphicsCaps& caps, int shadowQuality, float shadowDistance)
{
    return !caps.hasHardShadowsOnly && shadowDistance > 0.0F && shadowQuality == 2;
}

void SetShadowsKeywords(ShaderPassContext& context, int lightType, int shadowType, int shadowProjection,
                        bool screenSpace, bool softShadowsEnabled)
{
    // Soft filtering needs both the light's own type and the caller's flag, so a soft light falls
    // back to hard sampling when the flag is off.
    SetKeyword(context, kKeywordShadowsSoft, shadowType == kShadowSoft && softShadowsEnabled);
    SetKeyword(context, kKeywordShadowsSplitSpheres,
               lightType == kLightDirectional && shadowProjection == kShadowProjStableFit && shadowType != kShadowNone);
    // The context still holds the previous light's choice, so all three are cleared before one is
    // set. Screen space is tested first and therefore wins even for a point light.
    context.keywords.Disable(kKeywordShadowsDepth);
    context.keywords.Disable(kKeywordShadowsScreen);
    context.keywords.Disable(kKeywordShadowsCube);
    if (screenSpace)
        context.keywords.Enable(kKeywordShadowsScreen);
    else if (lightType == kLightPoint)
        context.keywords.Enable(kKeywordShadowsCube);
    else
        context.keywords.Enable(kKeywordShadowsDepth);
}

void SetNoShadowsKeywords(ShaderPassContext& context)
{
    // Includes the single-cascade keyword, which SetShadowsKeywords leaves alone because
    // SetCascadedShadowShaderParams sets it.
    for (const int keyword : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube, kKeywordShadowsSoft,
                              kKeywordShadowsSplitSpheres, kKeywordShadowsSingleCascade})
        context.keywords.Disable(keyword);
}

int CalculateShadowMapSize(const GraphicsCaps& caps, const Vector2f& viewportPixelSize, int lightType,
                           const Vector2f& lightScreenSize, int resolutionShift, int customResolution)
{
    const bool largeMemory = caps.videoMemoryMB >= kLargeShadowMemoryMB;
    // Keeps the shift defined for an int; a negative shift counts as 0 and leaves the size
    // unchanged.
    const int shift = std::clamp(resolutionShift, 0, 30);
    int size = 0;
    switch (lightType)
    {
    case kLightSpot:
    case kLightPoint:
    {
        // The longer side of the light's rectangle in pixels: 0.5 by 0.25 of a 1920 by 1080
        // viewport gives 960. A spot light doubles that to 1920, rounds up to 2048 and with a
        // shift of 1 gets 1024; a point light goes from 960 to 1024 to 512. The cap of 1e9 keeps
        // the conversion to int in range.
        const float pixels = std::max(lightScreenSize.x * viewportPixelSize.x, lightScreenSize.y * viewportPixelSize.y);
        const float scale = lightType == kLightSpot ? 2.0F : 1.0F;
        size = customResolution > 0 ? NextShadowPowerOfTwo(customResolution)
                                    : NextShadowPowerOfTwo(int(std::min(scale * pixels, 1.0e9F))) >> shift;
        // The floor is applied last, so it wins over the device limits and also catches a size
        // that was shifted down to 0.
        if (lightType == kLightSpot)
            return std::max(std::min(size, std::min(largeMemory ? 2048 : 1024, caps.maxRenderTextureSize)), 16);
        return std::max(std::min(size, std::min(largeMemory ? 1024 : 512, caps.maxCubeMapSize)), 16);
    }
    case kLightDirectional:
    {
        // The cap keeps 3.8 times this value inside an int. A longest side of 1920 gives 7296,
        // rounded up to 8192; a shift of 1 makes it 4096, which a device below the memory
        // threshold cuts to 2048.
        const int longest = int(std::min(std::max(viewportPixelSize.x, viewportPixelSize.y), 1.0e8F));
        size = customResolution > 0 ? NextShadowPowerOfTwo(customResolution)
                                    : NextShadowPowerOfTwo(int(3.8F * float(longest))) >> shift;
        return std::max(std::min(size, std::min(largeMemory ? 4096 : 2048, caps.maxRenderTextureSize)), 32);
    }
    default:
        return 128;
    }
}

int ChooseShadowMapFormat(const GraphicsCaps& caps, int lightType)
{
    if (lightType == kLightPoint)
    {
        // Devices that encode point-light depth into colour are never given a float format.
        if (caps.needsEncodedPointShadowMaps)
            return caps.supportsRenderTextureFormat[kRTFormatARGB32] ? int(kRTFormatARGB32) : -1;
        // The order is the preference: a later format is used only when the earlier ones are
        // unsupported.
        for (const int format : {14, 12, 15})
            if (caps.supportsRenderTextureFormat[format])
                return format;
        return -1;
    }
    return caps.hasNativeShadowMap ? int(kRTFormatShadowMap) : int(kRTFormatDepth);
}

int CalculateShadowMapJobCount(int lightType, int casterCount, int threadCount)
{
    const int threads = std::max(threadCount, 1);
    const int n = std::max(casterCount, 0);
    if (lightType == kLightPoint)
    {
        // With six threads, 769 casters give 6 jobs and 768 give 3. Counts such as 4 or 5 are
        // never returned, because they do not divide the six faces evenly.
        if (threads >= 6 && n > 768)
            return 6;
        if (threads >= 3 && n > 384)
            return 3;
        if (threads > 1 && n > 256)
            return 2;
        return 1;
    }
    // Zero casters still give one job; 128 give 2 and 300 give 3 if there are threads enough.
    return std::min(threads, n / 128 + 1);
}

ShadowCascadeSplits CalculateShadowCascadeSplits(bool directional, bool orthographic, bool useCascades,
                                                 int qualityCascades, float twoSplit, const float* fourSplit,
                                                 float cameraNear, float shadowDistance)
{
    ShadowCascadeSplits splits;
    splits.cascadeCount = 1;
    if (directional && !orthographic && useCascades)
        splits.cascadeCount = std::clamp(qualityCascades, 1, kMaxShadowCascades);
    const int count = splits.cascadeCount;
    // The two ends are fixed first; the loops below fill the entries between them and past them.
    splits.distances[0] = cameraNear;
    splits.distances[count] = shadowDistance;
    splits.percentages[0] = 0.0F;
    splits.percentages[count] = 1.0F;
    if (count == 4)
    {
        // The three inner fractions are read only here, so fourSplit is not touched for other
        // cascade counts.
        for (int i = 1; i < 4; ++i)
            splits.percentages[i] = fourSplit[i - 1];
    }
    else if (count == 2)
    {
        splits.percentages[1] = twoSplit;
    }
    // With a near clip of 0.3 and a shadow distance of 100.3, a fraction of 0.25 puts the split at
    // 25.3.
    for (int i = 1; i < count; ++i)
        splits.distances[i] = cameraNear + (shadowDistance - cameraNear) * splits.percentages[i];
    for (int i = count + 1; i <= kMaxShadowCascades; ++i)
    {
        // Each entry builds on the one before, so the loop must run upwards: one cascade ending at
        // 100 is followed by 101, 102.01 and about 103.03.
        splits.distances[i] = splits.distances[i - 1] * 1.01F;
        splits.percentages[i] = splits.percentages[i - 1] * 1.01F;
    }
    return splits;
}

Matrix4x4f CalculateShadowAtlasMatrix(int row, int column, int rows, int columns)
{
    Matrix4x4f atlas;
    atlas.SetIdentity();
    // Scales the unit square to one cell, then moves it there. In a 2 by 2 atlas, row 1 and column
    // 0 map x to 0.5x and y to 0.5y + 0.5.
    atlas.Get(0, 0) = 1.0F / float(columns);
    atlas.Get(1, 1) = 1.0F / float(rows);
    atlas.Get(0, 3) = float(column) / float(columns);
    atlas.Get(1, 3) = float(row) / float(rows);
    return atlas;
}

Vector4f CalculateShadowCascadeScales(const Matrix4x4f* worldToShadow)
{
    // The small addition keeps the divisions defined for an all-zero matrix. Lengths of 0.1 and
    // 0.025 give a scale of about 4 for the second cascade.
    float lengths[kMaxShadowCascades];
    for (int i = 0; i < kMaxShadowCascades; ++i)
        lengths[i] = Magnitude(worldToShadow[i].GetAxisX()) + 1.0e-6F;
    return Vector4f(1.0F, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]);
}

float CalculateShadowSphereOffset(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4F;
    // A field of view of 60 degrees gives about 0.267; the clamp keeps the result between 0 and
    // 0.4 for angles outside 0 to 180.
    return std::clamp(1.0F - fieldOfView / 180.0F, 0.0F, 1.0F) * 0.4F;
}

Vector4f CalculateLightShadowFade(float cameraFar, float shadowStrength, float shadowDistance, float fadeRadius)
{
    if (fadeRadius <= 0.0F)
        return Vector4f(1.0F - shadowStrength, std::numeric_limits<float>::infinity(), 0.0F, 1.0F);
    // With distance and radius both 100, the fade is 20 long, the scale 0.05 and the bias -4, so
    // distance * scale + bias is 0 at 80 and 1 at 100. The shadow distance must be above 0 here,
    // since both divisions depend on it.
    const float fadeLength = 0.2F * shadowDistance;
    return Vector4f(1.0F - shadowStrength, cameraFar / shadowDistance, 1.0F / fadeLength,
                    -(fadeRadius - fadeLength) / fadeLength);
}

void SetCascadedShadowShaderParams(GfxDevice& device, const Matrix4x4f* worldToShadow, int cascadeCount,
                                   const float* splitDistances, const Vector4f* splitSpheres,
                                   ShaderPassContext& context)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const auto setVector = [&values](const char* name, const Vector4f& value)
    {
        // A name that is not a built-in vector is skipped silently.
        int index = -1;
        if (IsVectorBuiltinParam(name, &index))
            values.SetVectorParam(BuiltinShaderVectorParam(index), value);
    };
    static const char* const kMatrixNames[kMaxShadowCascades] = {"tavlo_WorldToShadow0", "tavlo_WorldToShadow1",
                                                                 "tavlo_WorldToShadow2", "tavlo_WorldToShadow3"};
    static const char* const kSphereNames[kMaxShadowCascades] = {
        "tavlo_ShadowSplitSpheres0", "tavlo_ShadowSplitSpheres1", "tavlo_ShadowSplitSpheres2",
        "tavlo_ShadowSplitSpheres3"};
    // Runs over all four cascades whatever cascadeCount says, so both arrays need four entries,
    // and splitDistances needs five for the near and far vectors below.
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        int index = -1;
        if (IsMatrixBuiltinParam(kMatrixNames[i], &index))
            values.SetMatrixParam(BuiltinShaderMatrixParam(index), worldToShadow[i]);
        setVector(kSphereNames[i], splitSpheres[i]);
    }
    const float* d = splitDistances;
    setVector("_LightSplitsNear", Vector4f(d[0], d[1], d[2], d[3]));
    setVector("_LightSplitsFar", Vector4f(d[1], d[2], d[3], d[4]));
    setVector("tavlo_ShadowSplitSqRadii",
              Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    setVector("tavlo_ShadowCascadeScales", CalculateShadowCascadeScales(worldToShadow));
    // Set on every call, so the keyword is also turned off again when a light with several
    // cascades follows one with a single cascade.
    SetKeyword(context, kKeywordShadowsSingleCascade, cascadeCount < 2);
}

namespace
{
float CameraShadowDistance(const Camera& camera)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The far clip caps the distance: a quality distance of 150 with a far clip of 100 gives 100.
    // Without quality settings it is 0.
    return std::min(camera.GetFar(), quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0F);
}
} // namespace

bool CalculateSphericalShadowRange(const Camera& camera, Vector3f& centre, float& radius)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadowProjection == kShadowProjCloseFit)
        return false;
    // For a distance of 100 and a field of view of 60 degrees, the centre lies about 26.7 ahead
    // and the radius is about 73.3. The two add up to the distance, so the sphere ends exactly at
    // the shadow distance along the view axis, which is the camera's negative z.
    const float d = CameraShadowDistance(camera);
    const float f = CalculateShadowSphereOffset(camera.GetOrthographic(), camera.GetFov());
    centre = camera.GetCameraToWorldMatrix().MultiplyPoint3(Vector3f(0, 0, -d * f));
    radius = (1.0F - f) * d;
    return true;
}

void CalculateLightShadowCenterAndType(const Camera& camera, Vector4f& centerAndType, float& shadowDistance,
                                       float& fadeRadius)
{
    // The distance and the camera position are filled in first because
    // CalculateSphericalShadowRange leaves its outputs untouched when it returns false.
    shadowDistance = fadeRadius = CameraShadowDistance(camera);
    Vector3f centre = camera.GetCameraToWorldMatrix().GetPosition();
    const bool sphere = CalculateSphericalShadowRange(camera, centre, fadeRadius);
    centerAndType = Vector4f(centre.x, centre.y, centre.z, sphere ? 1.0F : 0.0F);
}

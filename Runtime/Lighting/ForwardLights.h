#pragma once
// Forward lighting of one object: which active lights light it per pixel (the main directional
// light in the base pass, additive lights in one pass each), per vertex, or folded into its
// spherical harmonics, and the shader state each lit pass is set up with (built-in light values,
// the light matrix, the light texture and the light-type keywords).
//
// An object lit by light probes takes its SH from the probes around it (or the one its explicit
// coordinates name) in place of the ambient probe.
//
// Least real so far: the main light's probe occlusion stays 1 (lights carry no baked-occlusion
// identifier); no light gets shadows. The setup calls write the calling thread's device built-ins
// and the given pass context; the selection only reads records that the cull results keep alive.
#include <cstdint>

#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/PerObjectLightCulling.h"

class AABB;
class GfxDevice;
class RenderNodeQueue;
struct RenderNode;
struct ShaderPassContext;

// Keyword numbers of the light types and of per-vertex lights in the base pass.
enum : int
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordVertexLightOn = 19
};

enum : uint8_t
{
    kForwardLightsLightmapped = 1 << 0,
    kForwardLightsVertexLit = 1 << 1,
    kForwardLightsUsesLightProbes = 1 << 2,
    kForwardLightsNoAdditivePass = 1 << 3,
    kForwardLightsIgnorePerObjectLights = 1 << 4
};

struct FindForwardLightsParams
{
    uint8_t flags = 0;
    int32_t pixelLightCount = 0;
    SphericalHarmonicsL2 ambientProbe;
    // Sampled for objects flagged kForwardLightsUsesLightProbes.
    LightProbeContext lightProbes;
};

// One object's lights. The header is followed by addLightCount then vertexLightCount ActiveLight
// pointers (per-pixel lights first).
struct ForwardLightsBlock
{
    SphericalHarmonicsL2 sh;
    const ActiveLight* mainLight;
    int32_t addLightCount;
    int32_t vertexLightCount;
    float lastAddLightFade;
    float lastVertexLightFade;
    float mainLightOcclusion;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const ActiveLight* const* GetAddLights() const { return GetLights(); }
    const ActiveLight* const* GetVertexLights() const { return GetLights() + addLightCount; }
};

// Appends one ForwardLightsBlock for the object to output (the caller remembers the offset). lights
// is the object's culled list (sorted best first); dropOffscreen: the list holds off-screen lights,
// which the pixel-lit path skips.
void FindForwardLightsForObject(dynamic_array<uint8_t>& output, const CulledLight* lights, uint32_t lightCount,
                                const ActiveLights& active, const RenderNode& node, bool dropOffscreen,
                                const FindForwardLightsParams& params);

// Folds the light into the block's SH, weighted.
void AddLightToSH(const AABB& bounds, const SharedLightData& light, ForwardLightsBlock& block, float weight);

// Into the light's space: point and spot lights scaled by the range (spot with its projection),
// directional lights with a cookie by the cookie size. False (nothing written) for directional
// lights without a cookie and area lights.
bool CalculateLightMatrix(const SharedLightData& light, Matrix4x4f& out);

// Clears the five light-type keywords and sets the light's.
void SetupLightShaderKeyword(const SharedLightData& light, ShaderPassContext& context);
// _LightColor0 = the vertex-light colour × weight, and _LightTexture0 by the light-texture rule.
void SetupLightShaderProperties(const SharedLightData& light, float weight, ShaderPassContext& context,
                                const TextureRef& cookie, const TextureRef& defaultSpotCookie,
                                const TextureRef& attenuationTexture);
// One additive pass: position, light matrix, keyword, colour × weight and light texture.
void SetupForwardAddLight(const SharedLightData& light, float weight, ShaderPassContext& context,
                          const TextureRef& cookie, const TextureRef& defaultSpotCookie,
                          const TextureRef& attenuationTexture);
// The base pass: the main light (zero colour and direction without one) and up to 4 vertex lights.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context,
                            const TextureRef& defaultSpotCookie, const TextureRef& attenuationTexture);
// Vertex-lit passes: up to 8 lights in view space; 0 clears them.
void SetupVertexLightShaderParams(int count, const GfxVertexLight* lights, ShaderPassContext& context);
// The active lights' vertex records, each colour weighted by its light's fade.
void SetupVertexLights(int count, const ActiveLight* const* lights, ShaderPassContext& context);

// Restricts drawing to a light's screen rectangle (viewport units; the active eye's with stereo)
// inside the viewport, offset by the viewport's origin unless viewportRelative.
void SetLightScissorRect(const Rectf* rects, bool stereo, const Rectf& viewport, bool viewportRelative,
                         GfxDevice& device);
// Puts the scissor back: the saved rectangle when it was on, off otherwise.
void ClearScissorRect(bool restore, const RectInt& rect, GfxDevice& device);

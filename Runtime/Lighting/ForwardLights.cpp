/*
 * Chooses how each light reaches an object, then turns that choice into shader state.
 * FindForwardLightsForObject walks the object's sorted light list and packs its result into a byte
 * buffer as a header followed by light pointers. The base-pass setup reads that block back, while
 * the additive and vertex-lit setups take lights directly. All of them write values through the
 * device's built-in parameters, and keywords and textures through the pass context. The two halves
 * share the fade values: what a fading pixel light loses in its additive pass is given back per
 * vertex or through the spherical harmonics.
 */
#include "Runtime/Lighting/ForwardLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
const float kPi = 3.1415927f;
// Four because the base pass packs its vertex lights into four-component vectors, one component
// per light; the local arrays in SetupForwardBaseLights have the same length.
const int kMaxForwardVertexLights = 4;
// Bounds the numbered names looked up in LightBuiltins, whose arrays hold eight entries, and the
// record array in SetupVertexLights.
const int kMaxVertexLitLights = 8;

// The built-in numbers the light setup writes, looked up once by name.
struct LightBuiltins
{
    // -1 marks a number that was not found. SetVector and SetLightMatrix skip negative numbers, so
    // a missing built-in costs one value and not a bad write.
    int lightPos0 = -1, lightColor0 = -1, worldToLight = -1;
    int fourLightPos[3] = {-1, -1, -1}, fourLightAtten = -1;
    int vertexColor[8], vertexPosition[8], spotDirection[8], atten[8];
    int vertexLightParams = -1;

    LightBuiltins()
    {
        IsVectorBuiltinParam("_WorldSpaceLightPos0", &lightPos0);
        IsVectorBuiltinParam("_LightColor0", &lightColor0);
        IsMatrixBuiltinParam("tavlo_WorldToLight", &worldToLight);
        IsVectorBuiltinParam("tavlo_4LightPosX0", &fourLightPos[0]);
        IsVectorBuiltinParam("tavlo_4LightPosY0", &fourLightPos[1]);
        IsVectorBuiltinParam("tavlo_4LightPosZ0", &fourLightPos[2]);
        IsVectorBuiltinParam("tavlo_4LightAtten0", &fourLightAtten);
        IsVectorBuiltinParam("tavlo_VertexLightParams", &vertexLightParams);
        char name[64];
        for (int i = 0; i < 8; ++i)
        {
            // These arrays have no initialisers in the class, so each entry gets its "not found"
            // value here, before the lookups fill it in.
            vertexColor[i] = vertexPosition[i] = spotDirection[i] = atten[i] = -1;
            snprintf(name, sizeof(name), "tavlo_LightColor%d", i);
            IsVectorBuiltinParam(name, &vertexColor[i]);
            snprintf(name, sizeof(name), "tavlo_LightPosition%d", i);
            IsVectorBuiltinParam(name, &vertexPosition[i]);
            snprintf(name, sizeof(name), "tavlo_SpotDirection%d", i);
            IsVectorBuiltinParam(name, &spotDirection[i]);
            snprintf(name, sizeof(name), "tavlo_LightAtten%d", i);
            IsVectorBuiltinParam(name, &atten[i]);
        }
    }
};

const LightBuiltins& Builtins()
{
    // A function-local static is built on the first call, so the name lookups run when a light is
    // first set up and not during static initialisation. C++ guarantees that concurrent first
    // calls build it once.
    static const LightBuiltins s_Builtins;
    return s_Builtins;
}

void SetVector(int index, const Vector4f& value)
{
    if (index >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

// Made by the static initialiser, so that the property registry gives it its index again at every
// start-up (a name made later would keep an index of an earlier registry).
const Lumivex::FastPropertyName kLightTexture0("_LightTexture0");

// A light with a cookie uses it; spot lights without fall back to the default spot cookie, point
// lights to the attenuation texture; the others set none.
void SetLightTexture(const SharedLightData& light, ShaderPassContext& context, const TextureRef& cookie,
                     const TextureRef& defaultSpotCookie, const TextureRef& attenuationTexture)
{
    const TextureRef* texture = nullptr;
    if (light.m_HasCookie)
        texture = &cookie;
    else if (light.m_Type == kLightSpot)
        texture = &defaultSpotCookie;
    else if (light.m_Type == kLightPoint)
        texture = &attenuationTexture;
    if (texture != nullptr)
        context.properties.SetTextureFromTextureRef(kLightTexture0, texture);
}

// The fourth component tells the shader how to read the other three: 0 means a direction towards
// the light (hence the negated forward vector), 1 means a world position.
Vector4f LightPositionVector(const SharedLightData& light)
{
    if (light.m_Type == kLightDirectional)
    {
        const Vector3f f = light.GetForward();
        return Vector4f(-f.x, -f.y, -f.z, 0.0f);
    }
    const Vector3f p = light.GetWorldPosition();
    return Vector4f(p.x, p.y, p.z, 1.0f);
}

void SetLightMatrix(const SharedLightData& light)
{
    Matrix4x4f matrix;
    const int index = Builtins().worldToLight;
    // When the light has no matrix, nothing is written and the built-in keeps the value of an
    // earlier light.
    if (index >= 0 && CalculateLightMatrix(light, matrix))
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, matrix);
}

} // namespace

// Adds to what block.sh already holds, so the block needs its starting harmonics (zero, ambient or
// probe) before this is called. A local light is reduced to one direction and one attenuated
// colour for the whole object, taken at the centre of its bounds.
void AddLightToSH(const AABB& bounds, const SharedLightData& light, ForwardLightsBlock& block, float weight)
{
    Vector3f direction;
    ColorRGBAf color;
    if (light.m_Type == kLightDirectional)
    {
        direction = light.GetForward() * -1.0f;
        color = light.m_FinalColor;
    }
    else
    {
        const Vector3f v = light.GetWorldPosition() - bounds.m_Center;
        const float lengthSq = Dot(v, v);
        // A light practically at the centre of the bounds has no meaningful direction; the zero
        // vector avoids dividing by a length near zero.
        direction = lengthSq > 1e-5f ? v * (1.0f / std::sqrt(lengthSq)) : Vector3f(0, 0, 0);
        const float extentSq = Dot(bounds.m_Extent, bounds.m_Extent);
        const float range = light.GetEffectiveRange();
        const float rangeSq = range * range;
        // The distance is never taken as less than the size of the bounds, so a light inside a
        // large object does not count as if it were right against all of it.
        const float distanceSq = std::max(lengthSq, extentSq);
        // Falls off with the squared distance relative to the range. With range 10 and squared
        // distance 16 this is 1 / (25 / 100 * 16 + 1) = 0.2.
        float attenuation = 1.0f / (25.0f / rangeSq * distanceSq + 1.0f);
        // A light whose range is smaller than the object reaches just part of it, so it is dimmed
        // further. With range 1 and a squared extent of 4, the factor 1 / 101 is multiplied by 1 /
        // 4.
        if (rangeSq < extentSq)
            attenuation *= rangeSq / extentSq;
        color = light.m_FinalColor * attenuation;
    }
    const ColorRGBAf weighted = color * weight;
    block.sh.AddDirectionalLight(Vector4f(direction.x, direction.y, direction.z, 0.0f), ToVector(weighted));
}

void FindForwardLightsForObject(dynamic_array<uint8_t>& output, const CulledLight* lights, uint32_t lightCount,
                                const ActiveLights& active, const RenderNode& node, bool dropOffscreen,
                                const FindForwardLightsParams& params)
{
    const bool vertexLit = (params.flags & kForwardLightsVertexLit) != 0;
    const bool lightmapped = (params.flags & kForwardLightsLightmapped) != 0;
    const bool noAdditive = (params.flags & kForwardLightsNoAdditivePass) != 0;
    // Declared outside the condition because lights may be pointed at its storage, which has to
    // live until the selection ends. The filter keeps the sorted order that the fades below depend
    // on.
    std::vector<CulledLight> kept;
    if (dropOffscreen && !vertexLit)
    {
        for (uint32_t i = 0; i < lightCount; ++i)
            if (!active.lights[size_t(lights[i].lightIndex)].isOffscreen)
                kept.push_back(lights[i]);
        lights = kept.data();
        lightCount = uint32_t(kept.size());
    }
    const int n = int(lightCount);

    // These defaults describe an object without lights: zero harmonics, no main light, and fades
    // and occlusion of 1 so that nothing is dimmed. The vertex-lit path changes none of them
    // except the vertex light count.
    ForwardLightsBlock block;
    block.sh.SetZero();
    block.mainLight = nullptr;
    block.addLightCount = 0;
    block.vertexLightCount = 0;
    block.lastAddLightFade = 1.0f;
    block.lastVertexLightFade = 1.0f;
    block.mainLightOcclusion = 1.0f;
    std::vector<const ActiveLight*> addLights;
    std::vector<const ActiveLight*> vertexLights;
    auto at = [&](int i) -> const ActiveLight& { return active.lights[size_t(lights[i].lightIndex)]; };

    if (vertexLit)
    {
        // The list is sorted best first, so cutting it at eight drops the least important lights.
        // This path has no main light, no additive lights and no harmonics.
        for (int i = 0; i < std::min(n, kMaxVertexLitLights); ++i)
            vertexLights.push_back(&at(i));
    }
    else
    {
        // Shifting a 32-bit value by 32 or more is undefined, so a layer outside the range gets an
        // empty mask, which matches no light.
        const uint32_t layerBit = node.layer < 32 ? 1u << node.layer : 0u;
        if (active.hasMainLight && (active.lights[0].cullingMask & layerBit) != 0 && !active.lights[0].hasCookie)
            block.mainLight = &active.lights[0];
        // The probes also carry how much of the main light's baked light reaches them.
        const bool withMainLight = block.mainLight != nullptr && block.mainLight->lightData != nullptr;
        const int32_t mainLightID = withMainLight ? block.mainLight->lightData->m_BakedIndex : 0;
        // The starting harmonics have to be in place before the light loop: the loop adds lights
        // to block.sh, and filling it afterwards would wipe them out.
        if ((params.flags & kForwardLightsUsesLightProbes) == 0)
            block.sh = params.ambientProbe;
        else if ((node.rendererData.m_RendererFlags & BaseRenderer::kExplicitProbeCoordinatesBit) != 0)
        {
            // Explicit coordinates name one probe; an index past the probes gives zero SH.
            const uint32_t probe = uint32_t(node.probeCoordinates.tetIndex);
            GetNonInterpolatedLightProbe(params.lightProbes, probe, block.sh);
            block.mainLightOcclusion =
                GetNonInterpolatedLightAttenuation(params.lightProbes, probe, withMainLight, mainLightID);
        }
        else
        {
            InterpolateLightProbeCoefficients(params.lightProbes, node.probeCoordinates, block.sh);
            block.mainLightOcclusion =
                GetInterpolatedLightAttenuation(params.lightProbes, node.probeCoordinates, withMainLight, mainLightID);
        }
        const AABB& bounds = node.rendererData.m_TransformInfo.worldAABB;
        int lastAuto = -1;
        if ((params.flags & kForwardLightsIgnorePerObjectLights) == 0)
        {
            for (int i = 0; i < n; ++i)
            {
                const ActiveLight& a = at(i);
                const bool realtimeOnLightmapped = lightmapped && a.lightmapBakeType == 0;
                if (lights[i].lightIndex == 0 && block.mainLight != nullptr && active.hasMainLight &&
                    !realtimeOnLightmapped)
                    continue;
                // If the shared main light was ruled out, by layer or by cookie, the first
                // suitable directional light in the list takes its place. Since the list is
                // sorted, that is the most important one.
                if (block.mainLight == nullptr && a.lightType == kLightDirectional &&
                    a.lightRenderMode != kLightRenderModeNotImportant && !a.hasCookie && !realtimeOnLightmapped)
                {
                    block.mainLight = &a;
                    continue;
                }
                const bool important = a.lightRenderMode == kLightRenderModeImportant;
                const bool automatic = a.lightRenderMode == kLightRenderModeAuto;
                // Important lights ignore the pixel light limit but still count towards it. With a
                // limit of 2 and two important lights first, a following automatic light gets no
                // pass of its own. Lights that get no pass are dropped on lightmapped objects; on
                // others, directional lights and those beyond four vertex lights go into the
                // harmonics, and the rest become vertex lights.
                if (!noAdditive && (important || (automatic && int(addLights.size()) < params.pixelLightCount)))
                {
                    addLights.push_back(&a);
                    // Only the automatic light that fills the last place is remembered for fading.
                    // If an important light fills it, lastAuto stays -1 and no pixel light fades.
                    if (automatic && int(addLights.size()) == params.pixelLightCount)
                        lastAuto = i;
                }
                else if (lightmapped)
                    continue;
                else if (a.lightType == kLightDirectional || int(vertexLights.size()) >= kMaxForwardVertexLights)
                    AddLightToSH(bounds, *a.lightData, block, 1.0f);
                else
                    vertexLights.push_back(&a);
            }
            // The last automatic pixel light fades into the next by importance, the rest of it
            // drawn per vertex (or in SH) so that it does not pop between the two.
            bool inserted = false;
            const int k = lastAuto;
            // The fade compares the light with both of its neighbours in the list, so the first
            // and last entries cannot fade.
            if (k > 0 && k < n - 1)
            {
                // Where the light's key lies between those of its neighbours gives its share. With
                // keys 5, 4 and 1, d is 4 and f is 3 / 4.001, about 0.75, leaving about 0.25 for
                // the vertex or harmonics part. The small addend keeps equal keys from dividing by
                // zero; f is then 0. A gap of 1000 or more turns fading off.
                const float d = lights[k - 1].sortKey - lights[k + 1].sortKey;
                if (d < 1000.0f)
                {
                    const float f = std::clamp((lights[k].sortKey - lights[k + 1].sortKey) / (d + 0.001f), 0.0f, 1.0f);
                    block.lastAddLightFade = f;
                    if (!lightmapped)
                    {
                        const ActiveLight& a = at(k);
                        if (a.lightType == kLightDirectional)
                            AddLightToSH(bounds, *a.lightData, block, 1.0f - f);
                        else
                        {
                            // It goes to the front because SetupForwardBaseLights applies the
                            // leftover share, 1 - lastAddLightFade, to vertex light 0. The list is
                            // then cut back to four, the most that the setup handles.
                            vertexLights.insert(vertexLights.begin(), &a);
                            if (int(vertexLights.size()) > kMaxForwardVertexLights)
                                vertexLights.pop_back();
                            inserted = true;
                        }
                    }
                }
            }
            if (!vertexLights.empty())
            {
                block.lastVertexLightFade = 1.0f;
                // An inserted light is in both lists, so one more is subtracted to count it once.
                // Two additive lights and three vertex lights, one of them inserted, give 2 + 3 -
                // 2 = 3. That position then fades against its neighbours by the same formula as
                // above.
                const int v = int(addLights.size()) + int(vertexLights.size()) - (inserted ? 2 : 1);
                if (v > 0 && v < n - 1)
                {
                    const float d = lights[v - 1].sortKey - lights[v + 1].sortKey;
                    if (d < 1000.0f)
                        block.lastVertexLightFade =
                            std::clamp((lights[v].sortKey - lights[v + 1].sortKey) / (d + 0.001f), 0.0f, 1.0f);
                }
            }
        }
    }
    block.addLightCount = int32_t(addLights.size());
    block.vertexLightCount = int32_t(vertexLights.size());
    // The block is appended, so its offset is taken before the buffer grows. Growing may move the
    // storage, which is why data() is read afterwards and why pointers to earlier blocks do not
    // survive this call.
    const size_t start = output.size();
    const size_t pointers = addLights.size() + vertexLights.size();
    output.resize_uninitialized(start + sizeof(ForwardLightsBlock) + pointers * sizeof(const ActiveLight*));
    uint8_t* bytes = output.data() + start;
    memcpy(bytes, &block, sizeof(block));
    bytes += sizeof(block);
    // Additive lights have to come first: GetVertexLights finds its part by skipping addLightCount
    // pointers. The pointers refer to entries of active.lights, so the block is usable only while
    // that array stays as it is.
    for (const ActiveLight* light : addLights)
    {
        memcpy(bytes, &light, sizeof(light));
        bytes += sizeof(light);
    }
    for (const ActiveLight* light : vertexLights)
    {
        memcpy(bytes, &light, sizeof(light));
        bytes += sizeof(light);
    }
}

bool CalculateLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    const Matrix4x4f& w = light.m_WorldToLocal;
    Matrix4x4f scale;
    switch (light.m_Type)
    {
    case kLightPoint:
    {
        // Dividing by the range puts the edge of the light at distance 1 in the light's space,
        // whatever its range.
        const float s = 1.0f / light.m_Range;
        scale.SetScale(Vector3f(s, s, s));
        out = scale * w;
        return true;
    }
    case kLightSpot:
    {
        const float s = 1.0f / light.m_Range;
        scale.SetScale(Vector3f(s, s, s));
        Matrix4x4f projection;
        projection.SetIdentity();
        // Together with the zero below, this makes w equal to z times twice the tangent of the
        // half angle, so that dividing by w puts the edge of the cone at 0.5 from the axis. With a
        // half angle of 45 degrees the cotangent is 1: a point at x = 0.5, z = 0.5 gets w = 1 and
        // lands at 0.5.
        projection.Get(3, 2) = 2.0f / light.m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        out = projection * (scale * w);
        return true;
    }
    case kLightDirectional:
    {
        if (!light.m_HasCookie)
            return false;
        const float s = 1.0f / light.m_CookieSize;
        // Flattens z, since a directional cookie looks the same at every depth. The shift by one
        // half is applied after the scaling and centres the cookie on the light: with size 10, x
        // from -5 to 5 becomes 0 to 1.
        scale.SetScale(Vector3f(s, s, 0.0f));
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        out = translate * (scale * w);
        return true;
    }
    default:
        return false;
    }
}

void SetupLightShaderKeyword(const SharedLightData& light, ShaderPassContext& context)
{
    // The context may still carry the keyword of the previous light, so all five are cleared
    // first. The loop relies on their numbers being consecutive; the vertex-light keyword lies
    // outside the range and is left alone.
    for (int keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        context.keywords.Disable(keyword);
    switch (light.m_Type)
    {
    case kLightSpot:
        // Spot lights have one keyword with or without their own cookie, because SetLightTexture
        // falls back to the default spot cookie and a texture is bound in both cases.
        context.keywords.Enable(kKeywordSpot);
        break;
    case kLightDirectional:
        context.keywords.Enable(light.m_HasCookie ? kKeywordDirectionalCookie : kKeywordDirectional);
        break;
    case kLightPoint:
        context.keywords.Enable(light.m_HasCookie ? kKeywordPointCookie : kKeywordPoint);
        break;
    default:
        break;
    }
}

void SetupLightShaderProperties(const SharedLightData& light, float weight, ShaderPassContext& context,
                                const TextureRef& cookie, const TextureRef& defaultSpotCookie,
                                const TextureRef& attenuationTexture)
{
    SetVector(Builtins().lightColor0, ToVector(light.m_VertexLight.color * weight));
    SetLightTexture(light, context, cookie, defaultSpotCookie, attenuationTexture);
}

void SetupForwardAddLight(const SharedLightData& light, float weight, ShaderPassContext& context,
                          const TextureRef& cookie, const TextureRef& defaultSpotCookie,
                          const TextureRef& attenuationTexture)
{
    // Each call replaces the same built-ins, so a light has to be drawn before the next one is set
    // up.
    SetVector(Builtins().lightPos0, LightPositionVector(light));
    SetLightMatrix(light);
    SetupLightShaderKeyword(light, context);
    SetupLightShaderProperties(light, weight, context, cookie, defaultSpotCookie, attenuationTexture);
}

void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context,
                            const TextureRef& defaultSpotCookie, const TextureRef& attenuationTexture)
{
    const LightBuiltins& b = Builtins();
    const int n = std::min(int(block.vertexLightCount), kMaxForwardVertexLights);
    if (n > 0)
    {
        // Unused places keep a zero colour and so add no light, whatever their position or
        // attenuation.
        float x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0}, z[4] = {0, 0, 0, 0}, atten[4] = {1, 1, 1, 1};
        ColorRGBAf colors[4] = {ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0),
                                ColorRGBAf(0, 0, 0, 0)};
        const ActiveLight* const* vertexLights = block.GetVertexLights();
        for (int j = 0; j < n; ++j)
        {
            const SharedLightData& light = *vertexLights[j]->lightData;
            const Vector3f p = light.GetWorldPosition();
            x[j] = p.x;
            y[j] = p.y;
            z[j] = p.z;
            const float range = light.GetEffectiveRange();
            // The same 25 over squared range as in AddLightToSH, so a light keeps its falloff when
            // it moves between vertex lighting and the harmonics.
            atten[j] = 25.0f / (range * range);
            float f = 1.0f;
            // Vertex light 0 takes the share that a fading pixel light gave up: a lastAddLightFade
            // of 0.75 gives it 0.25. This is tested first, so with a single vertex light it wins
            // over the fade of the last one.
            if (j == 0 && block.lastAddLightFade != 1.0f)
                f = 1.0f - block.lastAddLightFade;
            else if (j == n - 1)
                f = block.lastVertexLightFade;
            colors[j] = light.m_VertexLight.color * f;
        }
        SetVector(b.fourLightPos[0], Vector4f(x[0], x[1], x[2], x[3]));
        SetVector(b.fourLightPos[1], Vector4f(y[0], y[1], y[2], y[3]));
        SetVector(b.fourLightPos[2], Vector4f(z[0], z[1], z[2], z[3]));
        SetVector(b.fourLightAtten, Vector4f(atten[0], atten[1], atten[2], atten[3]));
        for (int j = 0; j < 4; ++j)
            SetVector(b.vertexColor[j], ToVector(colors[j]));
        // The keyword turns the four vertex lights on and off as a group. Without vertex lights it
        // is just disabled, and the old values stay in the built-ins.
        context.keywords.Enable(kKeywordVertexLightOn);
    }
    else
        context.keywords.Disable(kKeywordVertexLightOn);

    if (block.mainLight != nullptr)
    {
        const SharedLightData& light = *block.mainLight->lightData;
        const Vector3f f = light.GetForward();
        SetVector(b.lightPos0, Vector4f(-f.x, -f.y, -f.z, 0.0f));
        SetLightMatrix(light);
        SetupLightShaderKeyword(light, context);
        // Occlusion from the probes dims the main light through its colour; it is 1 when the
        // object does not use probes.
        SetVector(b.lightColor0, ToVector(light.m_VertexLight.color * block.mainLightOcclusion));
        SetLightTexture(light, context, block.mainLight->cookie, defaultSpotCookie, attenuationTexture);
    }
    else
    {
        // Zeros are written explicitly because the built-ins would otherwise still hold the main
        // light of an object set up earlier.
        SetVector(b.lightPos0, Vector4f(0, 0, 0, 0));
        SetVector(b.lightColor0, Vector4f(0, 0, 0, 0));
    }
}

void SetupVertexLightShaderParams(int count, const GfxVertexLight* lights, ShaderPassContext& context)
{
    const LightBuiltins& b = Builtins();
    count = std::clamp(count, 0, kMaxVertexLitLights);
    // Light positions are transformed with the view matrix as it stands now, so the camera's view
    // has to be set on the device before this call.
    const Matrix4x4f& view = GetGfxDevice().GetViewMatrix();
    const Matrix3x3f rotation(view);
    bool anySpot = false;
    bool anyLocal = false;
    for (int i = 0; i < count; ++i)
    {
        const GfxVertexLight& light = lights[i];
        SetVector(b.vertexColor[i], ToVector(light.color));
        const Vector3f position(light.position.x, light.position.y, light.position.z);
        if (light.type == kLightDirectional)
        {
            // For a directional light the position field holds a direction. Only the rotation is
            // applied, since the camera's position must not affect it, and the sign is flipped so
            // that it points towards the light.
            const Vector3f d = rotation.MultiplyVector3(position) * -1.0f;
            SetVector(b.vertexPosition[i], Vector4f(d.x, d.y, d.z, 0.0f));
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(position);
            SetVector(b.vertexPosition[i], Vector4f(p.x, p.y, p.z, 1.0f));
            anyLocal = true;
        }
        const float rangeSq = light.range * light.range;
        // A positive spot angle, and not the type, decides whether a light gets a cone.
        if (light.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f s = rotation.MultiplyVector3(
                                   Vector3f(light.spotDirection.x, light.spotDirection.y, light.spotDirection.z)) *
                               -1.0f;
            SetVector(b.spotDirection[i], Vector4f(s.x, s.y, s.z, 0.0f));
            // The full angle in radians; the outer cone uses half of it and the inner cone a
            // quarter. An angle of 60 degrees gives cosines of about 0.866 and 0.966, a difference
            // of about 0.1 and so a factor of about 10. The factor falls back to 1 when the two
            // cosines are equal.
            const float alpha = light.spotAngle / 360.0f * 2.0f * kPi;
            const float cosOut = std::cos(alpha * 0.5f);
            const float cosIn = std::cos(alpha * 0.25f);
            const float diff = cosIn - cosOut;
            SetVector(b.atten[i], Vector4f(cosOut, diff != 0.0f ? 1.0f / diff : 1.0f, light.quadAtten, rangeSq));
        }
        else
        {
            // Neutral cone values, needed because one spot light switches the whole group to the
            // spot keyword. No cosine is below -1, so a cone with that limit excludes no
            // direction.
            SetVector(b.spotDirection[i], Vector4f(0, 0, 1, 0));
            SetVector(b.atten[i], Vector4f(-1.0f, 1.0f, light.quadAtten, rangeSq));
        }
    }
    // Blacks out the places past the count, which may still hold lights of an earlier call. With a
    // count of 0 this clears all eight.
    for (int i = count; i < kMaxVertexLitLights; ++i)
    {
        SetVector(b.vertexColor[i], Vector4f(0, 0, 0, 0));
        SetVector(b.vertexPosition[i], Vector4f(0, 0, 1, 0));
    }
    SetVector(b.vertexLightParams, Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    for (int keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        context.keywords.Disable(keyword);
    // One keyword has to serve all the lights together, so the most demanding kind wins: spot
    // before point. Directional lights alone need neither.
    if (anySpot)
        context.keywords.Enable(kKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kKeywordPoint);
}

void SetupVertexLights(int count, const ActiveLight* const* lights, ShaderPassContext& context)
{
    // Clamped here as well as in the call below, because the loop fills a local array of eight
    // records.
    count = std::clamp(count, 0, kMaxVertexLitLights);
    GfxVertexLight records[kMaxVertexLitLights];
    for (int i = 0; i < count; ++i)
    {
        // Works on a copy, so the fade does not build up in the shared light data from one call to
        // the next.
        records[i] = lights[i]->lightData->m_VertexLight;
        const float fade = lights[i]->fade;
        records[i].color =
            ColorRGBAf(records[i].color.r * fade, records[i].color.g * fade, records[i].color.b * fade, 1.0f);
    }
    SetupVertexLightShaderParams(count, records, context);
}

void SetLightScissorRect(const Rectf* rects, bool stereo, const Rectf& viewport, bool viewportRelative,
                         GfxDevice& device)
{
    // In stereo each eye has its own rectangle.
    Rectf r = rects[stereo && device.GetStereoActiveEye() == kStereoscopicEyeRight ? 1 : 0];
    // Turns viewport fractions into pixels. With a viewport 800 wide starting at x = 100, an x of
    // 0.5 becomes 400, or 500 once the origin is added for a target that is not viewport-relative.
    r.x *= viewport.width;
    r.width *= viewport.width;
    r.y *= viewport.height;
    r.height *= viewport.height;
    if (!viewportRelative)
    {
        r.x += viewport.x;
        r.y += viewport.y;
    }
    device.SetScissorRect(RectfToRectInt(r));
}

// The saved state has to be read before SetLightScissorRect is called, since that replaces the
// device's rectangle.
void ClearScissorRect(bool restore, const RectInt& rect, GfxDevice& device)
{
    if (restore)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

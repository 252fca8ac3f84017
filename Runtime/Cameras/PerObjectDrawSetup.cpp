/*
 * Prepares the shared pass context and the device for one object's lightmaps and answers whether a
 * pass should be drawn at the current quality level. SetupObjectLightmaps turns an object's two
 * lightmap indices into keywords and built-in texture bindings, and SetupLightmaps adds the decode
 * values that go with them. Keywords and bindings stay in force until they are changed, so a
 * caller has to run the setup before applying a pass for an object with other lightmaps.
 */
#include "Runtime/Cameras/PerObjectDrawSetup.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/Texture.h"

namespace
{
const LightmapEntryData kEmptyLightmapData;
const RealtimeLightmapEntryData kEmptyRealtimeLightmapData;
// Static names are named again by every name registry; not const, as each writes its numbers.
Lumivex::FastPropertyName s_LightmapHDR("tavlo_Lightmap_HDR");
Lumivex::FastPropertyName s_DynamicLightmapHDR("tavlo_DynamicLightmap_HDR");

// Stays -1 for a name that is not a built-in texture parameter; BindBuiltinLightmap then binds
// nothing.
int LightmapTexEnvIndex(const char* name)
{
    int index = -1;
    IsTexEnvBuiltinParam(name, &index);
    return index;
}

void BindBuiltinLightmap(GfxDevice& device, const char* name, int32_t textureID)
{
    const int index = LightmapTexEnvIndex(name);
    if (index < 0)
        return;
    BuiltinTexEnv& env = device.GetBuiltinParamValues().GetWritableTexEnvParam(index);
    env.textureID = textureID;
    env.texDim = kTexDim2D;
    env.vrUsage = 0;
}

void SetKeyword(ShaderPassContext& context, int keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}
} // namespace

void SetupObjectLightmaps(const SharedLightmapSettingsData& settings, const LightmapIndices& indices,
                          ShaderPassContext& context, GfxDevice& device)
{
    const uint16_t s = indices.staticIndex;
    const uint16_t d = indices.realtimeIndex;
    // Either kind of lightmap is enough for a directional keyword. With static index 0xFFFE,
    // realtime index 3 and lightmapsMode 1, noLightmaps is false and the combined keyword goes on,
    // though kKeywordLightmapOn is turned off below.
    const bool noLightmaps = (s >= 0xFFFE && d == 0xFFFF) || settings.giWorkflowMode == 2;
    SetKeyword(context, kKeywordDirLightmapCombined, !noLightmaps && settings.lightmapsMode == 1);
    SetKeyword(context, kKeywordDirLightmapSeparate, !noLightmaps && settings.lightmapsMode == 2);

    if (s > 0xFFFD)
        SetKeyword(context, kKeywordLightmapOn, false);
    else
    {
        const LightmapEntryData& entry = s < settings.lightmaps.size() ? settings.lightmaps[s] : kEmptyLightmapData;
        SetKeyword(context, kKeywordLightmapOn, true);
        BindBuiltinLightmap(device, "tavlo_Lightmap", entry.lightmap);
        BindBuiltinLightmap(device, "tavlo_LightmapInd", entry.directional);
    }

    if (d == 0xFFFF)
    {
        // The early return leaves the dynamic textures as an earlier object bound them; with the
        // keyword off they are not meant to be sampled.
        SetKeyword(context, kKeywordDynamicLightmapOn, false);
        return;
    }
    const RealtimeLightmapEntryData& entry =
        d < settings.realtimeLightmaps.size() ? settings.realtimeLightmaps[d] : kEmptyRealtimeLightmapData;
    SetKeyword(context, kKeywordDynamicLightmapOn, true);
    BindBuiltinLightmap(device, "tavlo_DynamicLightmap", entry.lightmap);
    // Directionality is bound in modes 1 and 2, the normal texture in mode 2 alone.
    if (settings.lightmapsMode != 0)
        BindBuiltinLightmap(device, "tavlo_DynamicDirectionality", entry.directionality);
    if (settings.lightmapsMode == 2)
        BindBuiltinLightmap(device, "tavlo_DynamicNormal", entry.normal);
}

void SetupLightmaps(const Vector4f& decode, const Vector4f& realtimeDecode, ShaderPassContext& context)
{
    context.properties.SetVector(s_LightmapHDR, decode, 0);
    context.properties.SetVector(s_DynamicLightmapHDR, realtimeDecode, 0);
}

uint32_t GetCurrentRenderOptions()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation ? 1u : 0u;
}

bool CheckShouldRenderPass(int pass, Material& material)
{
    Shader* shader = material.GetShader();
    const Lumivex::IntShader* form = shader != nullptr ? shader->GetLumivexShader() : nullptr;
    // A pass that cannot be looked up counts as drawable, so this check only ever holds back a
    // pass whose flags it has read.
    if (form == nullptr || form->GetSubShaderCount() == 0)
        return true;
    const Lumivex::SubShader& subShader = form->GetSubShader(form->GetActiveSubShaderIndex());
    if (pass < 0 || pass >= subShader.GetValidPassCount())
        return true;
    // Bit 0 of the pass flags marks a soft vegetation pass, and bit 0 of the options says the
    // quality level allows it; a pass without the flag is drawn at any level.
    return (subShader.GetPass(pass)->GetPassFlags() & 1) == 0 || (GetCurrentRenderOptions() & 1) != 0;
}

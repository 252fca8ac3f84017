// Lightmap binding of one object: the lightmap keywords on the pass context and the built-in
// lightmap textures on the device, for static and realtime indices, lightmaps modes and workflows.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Cameras/PerObjectDrawSetup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
const char* const kLightmapSetupTextures[] = {"tavlo_Lightmap", "tavlo_LightmapInd", "tavlo_DynamicLightmap",
                                              "tavlo_DynamicDirectionality", "tavlo_DynamicNormal"};
const int kLightmapSetupUntouched = -7;

// "keywords | ids", keywords as the four letters L C S D (on) or '-', ids of the five textures
// ('u' when left untouched).
std::string LightmapSetupState(const ShaderPassContext& context, const GfxDevice& device)
{
    std::string text;
    const int keywords[] = {kKeywordLightmapOn, kKeywordDirLightmapCombined, kKeywordDirLightmapSeparate,
                            kKeywordDynamicLightmapOn};
    const char letters[] = "LCSD";
    for (int i = 0; i < 4; ++i)
        text += context.keywords.IsEnabled(keywords[i]) ? letters[i] : '-';
    text += " |";
    for (const char* name : kLightmapSetupTextures)
    {
        int index = -1;
        IsTexEnvBuiltinParam(name, &index);
        const int id = device.GetBuiltinParamValues().GetTexEnvParam(index).textureID;
        text += id == kLightmapSetupUntouched ? std::string(" u") : " " + std::to_string(id);
    }
    return text;
}
} // namespace

TEST(PerObjectDrawSetup, LightmapKeywordsAndTexturesFollowTheIndicesModeAndWorkflow)
{
    InitializeBuiltinShaderParamNames();
    SharedLightmapSettingsData settings;
    settings.lightmaps.push_back({101, 201});
    settings.lightmaps.push_back({102, 202});
    settings.lightmaps.push_back({103, 203});
    settings.realtimeLightmaps.push_back({301, 401, 501});
    const struct
    {
        uint16_t staticIndex;
        uint16_t realtimeIndex;
        int mode;
        int workflow;
        const char* expect;
    } kCases[] = {
        {0xFFFE, 0xFFFF, 1, 0, "---- | u u u u u"}, // no lightmap at all: directional keywords off
        {0xFFFF, 0xFFFF, 2, 0, "---- | u u u u u"},  {1, 0xFFFF, 0, 0, "L--- | 102 202 u u u"},
        {1, 0xFFFF, 1, 0, "LC-- | 102 202 u u u"},   {1, 0xFFFF, 2, 0, "L-S- | 102 202 u u u"},
        {5, 0xFFFF, 1, 0, "LC-- | 0 0 u u u"},     // past the 3 entries: keyword on, no texture
        {0xFFFE, 0, 1, 0, "-C-D | u u 301 401 u"}, // realtime only; 0xFFFE is none for static only
        {0xFFFE, 0, 2, 0, "--SD | u u 301 401 501"}, {0xFFFE, 0, 0, 0, "---D | u u 301 u u"},
        {0xFFFE, 0xFFFE, 0, 0, "---D | u u 0 u u"}, // a realtime index past the entries
        {2, 0, 1, 2, "L--D | 103 203 301 401 u"},   // workflow 2: no directional keywords
    };
    for (const auto& c : kCases)
    {
        NullGfxDevice device;
        for (const char* name : kLightmapSetupTextures)
        {
            int index = -1;
            ASSERT_TRUE(IsTexEnvBuiltinParam(name, &index)) << name;
            device.GetBuiltinParamValues().GetWritableTexEnvParam(index).textureID = kLightmapSetupUntouched;
        }
        ShaderPassContext context;
        // Keywords left on by a previous object are switched off where the indices say so.
        context.keywords.Enable(kKeywordLightmapOn);
        context.keywords.Enable(kKeywordDirLightmapCombined);
        context.keywords.Enable(kKeywordDirLightmapSeparate);
        context.keywords.Enable(kKeywordDynamicLightmapOn);
        settings.lightmapsMode = c.mode;
        settings.giWorkflowMode = c.workflow;
        LightmapIndices indices;
        indices.staticIndex = c.staticIndex;
        indices.realtimeIndex = c.realtimeIndex;
        SetupObjectLightmaps(settings, indices, context, device);
        EXPECT_EQ(c.expect, LightmapSetupState(context, device))
            << c.staticIndex << "/" << c.realtimeIndex << " mode " << c.mode << " workflow " << c.workflow;
    }
}

#pragma once
// Small per-object steps every render loop runs while drawing render nodes: an object's lightmap
// keywords and textures, the frame's lightmap decode values and the quality level's render options.
// They keep no state; lightmap binding runs on whichever thread records the draws and touches only
// the context and device it is given.
#include <cstdint>

#include "Runtime/Core/Math/Vector4.h"

class GfxDevice;
class Material;
struct ShaderPassContext;
struct SharedLightmapSettingsData;

// Built-in keyword numbers the lightmap binding switches.
enum : int
{
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDirLightmapSeparate = 13,
    kKeywordDynamicLightmapOn = 14
};

struct LightmapIndices
{
    uint16_t staticIndex = 0xFFFF;   // 0xFFFE and 0xFFFF: none
    uint16_t realtimeIndex = 0xFFFF; // 0xFFFF: none
};

// Sets the lightmap keywords on the context and binds the entries' textures as the device's
// built-in lightmap textures. An index past the settings' entries binds no texture (id 0) with the
// keyword still on.
void SetupObjectLightmaps(const SharedLightmapSettingsData& settings, const LightmapIndices& indices,
                          ShaderPassContext& context, GfxDevice& device);
// "tavlo_Lightmap_HDR" and "tavlo_DynamicLightmap_HDR" on the context's sheet.
void SetupLightmaps(const Vector4f& decode, const Vector4f& realtimeDecode, ShaderPassContext& context);
// The current quality level's render options: bit 0 soft vegetation.
uint32_t GetCurrentRenderOptions();
// False for a pass of the material's active sub-shader that asks for soft vegetation while the
// quality level has it off.
bool CheckShouldRenderPass(int pass, Material& material);

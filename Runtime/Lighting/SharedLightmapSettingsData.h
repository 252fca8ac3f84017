#pragma once
// The lightmap settings as draws read them: the workflow, the lightmaps mode and the texture ids of
// every static and realtime lightmap entry. Render loops hold one for the whole of a camera render.
//
// Least real so far: a plain record filled by whoever owns lightmaps (no reference-counted
// snapshot of the scene's settings yet).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct LightmapEntryData
{
    int32_t lightmap = 0;
    int32_t directional = 0;
};

struct RealtimeLightmapEntryData
{
    int32_t lightmap = 0;
    int32_t directionality = 0;
    int32_t normal = 0;
};

struct SharedLightmapSettingsData
{
    int giWorkflowMode = 0;
    int lightmapsMode = 0; // 0 non-directional, 1 directional, 2 directional specular
    dynamic_array<LightmapEntryData> lightmaps;
    dynamic_array<RealtimeLightmapEntryData> realtimeLightmaps;
};

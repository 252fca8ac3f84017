#pragma once
// Where a prepared parameter buffer holds values that did not come from the material's own sheet:
// a recorded display list refreshes them from the global sheet and the device's built-in values
// when it is replayed. Filled by the shader layer while it prepares a buffer; read by the recorder.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct GfxPatch
{
    int32_t sourceIndex = -1; // in the global sheet's run of the type, a built-in number, or -1
    int32_t propertyId = -1;  // a built-in texture: its number | 0xC0000000
    int64_t offset = 0;       // of the value in the recorded stream
    int32_t textureUnit = 0;  // 0 for values and buffers
    uint16_t count = 0;       // elements; 1 for textures and buffers
    uint16_t samplerIndex = 0;
};

struct GfxPatchInfo
{
    enum Kind
    {
        kFloat = 0,
        kVector,
        kMatrix,
        kTexture,
        kBuffer,
        kKindCount
    };
    dynamic_array<GfxPatch> patches[kKindCount];
    int64_t totals[kKindCount] = {};

    void Add(Kind kind, const GfxPatch& patch, int elements)
    {
        patches[kind].push_back(patch);
        totals[kind] += elements;
    }
    void Reset()
    {
        for (int kind = 0; kind < kKindCount; ++kind)
        {
            patches[kind].clear();
            totals[kind] = 0;
        }
    }
};

#pragma once
// Where recorded bytes hold shader parameter values that did not come from the material's own
// sheet: the parameter writer appends one patch per such value while a display list is recorded,
// and every call of the list rewrites those places from the sheet and the built-in values current
// at the call.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

// One place in the recorded bytes that a call rewrites.
struct GfxPatch
{
    // Float, vector and matrix patches: index within the sheet's section, -1 unknown. Texture and
    // buffer patches: byte offset of the value in the sheet's value buffer, -1 unknown.
    int32_t sheetReference = -1;
    // The property's name index, -1 none; 0x40000000 and above names a built-in (low 30 bits).
    int32_t name = -1;
    uint64_t dataOffset = 0;
    int32_t textureArg1 = 0;
    uint16_t arraySize = 1;
    uint16_t textureArg2 = 0;

    enum : uint32_t
    {
        kBuiltinFlag = 0x40000000u,
        kBuiltinIndexMask = 0x3FFFFFFFu
    };
    bool IsBuiltin() const { return name != -1 && uint32_t(name) >= kBuiltinFlag; }
    int BuiltinIndex() const { return int(uint32_t(name) & kBuiltinIndexMask); }
};
static_assert(sizeof(GfxPatch) == 24, "a patch is 24 bytes");

struct GfxPatchInfo
{
    enum Type
    {
        kFloat = 0,
        kVector,
        kMatrix,
        kTexture,
        kBuffer,
        kTypeCount
    };
    // Bytes of one unit of each list in a call's value block.
    static constexpr uint32_t kUnitBytes[kTypeCount] = {4, 16, 64, 12, 4};

    dynamic_array<GfxPatch> patches[kTypeCount] = {
        dynamic_array<GfxPatch>(kMemGfxThread), dynamic_array<GfxPatch>(kMemGfxThread),
        dynamic_array<GfxPatch>(kMemGfxThread), dynamic_array<GfxPatch>(kMemGfxThread),
        dynamic_array<GfxPatch>(kMemGfxThread)};
    // Units summed over each list's array sizes (one per texture and buffer patch).
    uint32_t totals[kTypeCount] = {};

    // Set when a patch could not be stored: bytes recorded with it are not rewritten by a call, so a
    // list recorded with this set replays stale values and must not be kept.
    bool lostPatch = false;

    // False when the list could not grow: the patch is not stored, the totals are left as they were
    // and lostPatch is set.
    bool AddPatch(Type type, const GfxPatch& patch)
    {
        // Stored in place while the list has room (a patch per value of every recorded draw): the
        // general append, which copies the patch aside first in case its block moves, only to grow.
        dynamic_array<GfxPatch>& list = patches[type];
        if (const size_t at = list.size(); at < list.capacity())
        {
            list.resize_for_overwrite(at + 1);
            list[at] = patch;
        }
        else if (!list.push_back(patch))
        {
            lostPatch = true;
            return false;
        }
        totals[type] += type < kTexture ? patch.arraySize : 1u;
        return true;
    }
    // Empties the lists and totals and clears lostPatch.
    void Reset();
    bool IsEmpty() const;
    uint32_t GetBlockBytes(Type type) const { return totals[type] * kUnitBytes[type]; }
};

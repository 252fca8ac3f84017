#pragma once
// Recorded passes of a material's shared data: per pass, up to four keyword sets, each with the
// device display list recorded the first time the pass was applied with them and the sub-programs
// it chose. Later applications replay the list. Dropped whenever a material property changes. Not
// locked: used only while rendering is not jobified, so only by the thread that issues device
// commands.
#include <cstdint>
#include <vector>

#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class SharedMaterialData;
class GfxDisplayList;

namespace MaterialDisplayListCache
{
struct CachedShaderEntry
{
    GfxDisplayList* displayList = nullptr; // one reference, or null
    ShaderKeywordSet keywords;
    const Lumivex::SubProgram* subPrograms[6] = {};

    // Drops the list and forgets the sub-programs; the keyword set stays.
    void Release();
};

struct CachedShaderPass
{
    enum : uint8_t
    {
        kInUse = 0x80,
        kSlotMask = 0x7F
    };
    CachedShaderEntry entries[4];
    // Position 0 the most recently used; each names a slot, bit 7 when it holds an entry.
    uint8_t mru[4] = {3, 2, 1, 0};

    // The slot recorded for exactly these keywords (made most recent), or null.
    CachedShaderEntry* FindEntry(const ShaderKeywordSet& keywords);
    // Stores a copy in the least recently used slot, releasing what that slot held.
    void InsertEntry(const CachedShaderEntry& entry);
    void ReleaseAll();
    void ResetMRUIndices();
};

struct MaterialDisplayLists
{
    std::vector<const Lumivex::Pass*> passes;
    std::vector<CachedShaderPass> cachedPasses;

    MaterialDisplayLists() = default;
    MaterialDisplayLists(const MaterialDisplayLists&) = delete;
    MaterialDisplayLists& operator=(const MaterialDisplayLists&) = delete;
    ~MaterialDisplayLists() { InvalidateDisplayLists(); }

    void InvalidateDisplayLists();
};

CachedShaderPass& GetCachedPassForMaterial(SharedMaterialData& data, const Lumivex::Pass& pass);
void InvalidateDisplayLists(SharedMaterialData& data);
} // namespace MaterialDisplayListCache

// Applies a pass of the data's material, through its recorded passes when useCache is set and
// rendering is not jobified; the vertex program's channel binding, or null.
const ChannelAssigns* ApplyMaterialPassWithCache(SharedMaterialData& data, ShaderPassContext& context, Shader* shader,
                                                 Lumivex::Pass& pass, int passIndex, bool useCache,
                                                 Lumivex::GrabPasses* grabPasses, MaterialSubPrograms* outSubPrograms);
// The same with the material's own keywords added to the context's for the call.
const ChannelAssigns* ApplyMaterialPassAndKeywordsWithCache(SharedMaterialData& data, ShaderPassContext& context,
                                                            Shader* shader, Lumivex::Pass& pass, int passIndex,
                                                            bool useCache, Lumivex::GrabPasses* grabPasses,
                                                            MaterialSubPrograms* outSubPrograms);

/*
 * Applies material passes, replaying a recorded display list when the same pass was already
 * applied with the same keywords. A request finds the pass by address, then searches its four
 * slots by keyword set. A hit replays the list and returns early; a miss applies the pass through
 * the installed services and, if the device was recording, stores the result in a slot. The
 * reference to a list moves from the recording into the slot and is dropped when the slot is
 * reused or the lists are invalidated.
 */
#include "Runtime/Shaders/MaterialDisplayListCache.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace MaterialDisplayListCache
{
void CachedShaderEntry::Release()
{
    if (displayList != nullptr)
    {
        const auto release = GetMaterialShaderServices().releaseDisplayList;
        if (release != nullptr)
            release(*displayList);
        // Nulled so that a second release of the same slot does nothing.
        displayList = nullptr;
    }
    for (const Lumivex::SubProgram*& subProgram : subPrograms)
        subProgram = nullptr;
}

CachedShaderEntry* CachedShaderPass::FindEntry(const ShaderKeywordSet& wanted)
{
    for (int p = 0; p < 4; ++p)
    {
        const uint8_t byte = mru[p];
        // Slots in use form a prefix of the order, since insertion puts them in front and a reset
        // clears all four, so the first unused one ends the search.
        if ((byte & kInUse) == 0)
            return nullptr;
        CachedShaderEntry& entry = entries[byte & kSlotMask];
        if (entry.keywords == wanted)
        {
            // Shifts the more recent slots back by one and puts the hit in front: a hit at
            // position 2 turns 82 81 80 03 (hex) into 80 82 81 03.
            for (int q = p; q > 0; --q)
                mru[q] = mru[q - 1];
            mru[0] = byte;
            return &entry;
        }
    }
    return nullptr;
}

// Does not look for an equal keyword set, so call it only after FindEntry has missed. The slot
// takes over the entry's list reference. From a reset order 3 2 1 0 the first entry goes to slot
// 0, leaving 80 03 02 01 (hex), and the next to slot 1; a fifth evicts the least recently used.
void CachedShaderPass::InsertEntry(const CachedShaderEntry& entry)
{
    const uint8_t slot = mru[3] & kSlotMask;
    CachedShaderEntry& target = entries[slot];
    target.Release();
    target.displayList = entry.displayList;
    target.keywords = entry.keywords;
    memcpy(target.subPrograms, entry.subPrograms, sizeof(target.subPrograms));
    mru[3] = mru[2];
    mru[2] = mru[1];
    mru[1] = mru[0];
    mru[0] = uint8_t(slot | kInUse);
}

void CachedShaderPass::ResetMRUIndices()
{
    mru[0] = 3;
    mru[1] = 2;
    mru[2] = 1;
    mru[3] = 0;
}

void CachedShaderPass::ReleaseAll()
{
    for (CachedShaderEntry& entry : entries)
        entry.Release();
    // Release keeps the keyword sets, so the in-use bits must go too, or FindEntry would match
    // emptied slots.
    ResetMRUIndices();
}

void MaterialDisplayLists::InvalidateDisplayLists()
{
    // CachedShaderPass has no destructor that drops its lists, so they are released before the
    // vectors are cleared.
    for (CachedShaderPass& cached : cachedPasses)
        cached.ReleaseAll();
    passes.clear();
    cachedPasses.clear();
}

// The two vectors run parallel, the same index meaning the same pass. The reference returned is
// good only until another pass is added or the lists are invalidated, as either can move or
// destroy the elements.
CachedShaderPass& GetCachedPassForMaterial(SharedMaterialData& data, const Lumivex::Pass& pass)
{
    MaterialDisplayLists& lists = data.displayLists;
    for (size_t i = 0; i < lists.passes.size(); ++i)
        if (lists.passes[i] == &pass)
            return lists.cachedPasses[i];
    lists.passes.push_back(&pass);
    lists.cachedPasses.emplace_back();
    return lists.cachedPasses.back();
}

void InvalidateDisplayLists(SharedMaterialData& data)
{
    data.displayLists.InvalidateDisplayLists();
}
} // namespace MaterialDisplayListCache

namespace
{
void CopySubPrograms(const Lumivex::SubProgram* const (&from)[6], MaterialSubPrograms* to)
{
    // The parameters are references and pointers to whole arrays, so sizeof covers all six
    // pointers.
    if (to != nullptr)
        memcpy(*to, from, sizeof(*to));
}
} // namespace

const ChannelAssigns* ApplyMaterialPassWithCache(SharedMaterialData& data, ShaderPassContext& context, Shader* shader,
                                                 Lumivex::Pass& pass, int passIndex, bool useCache,
                                                 Lumivex::GrabPasses* grabPasses, MaterialSubPrograms* outSubPrograms)
{
    using namespace MaterialDisplayListCache;
    const MaterialShaderServices& services = GetMaterialShaderServices();
    GfxDevice& device = GetGfxDevice();
    bool recording = false;
    CachedShaderPass* cached = nullptr;
    if (useCache && !context.jobifiedRendering)
    {
        cached = &GetCachedPassForMaterial(data, pass);
        if (CachedShaderEntry* hit = cached->FindEntry(context.keywords))
        {
            if (hit->displayList != nullptr && services.callDisplayList != nullptr)
                services.callDisplayList(*hit->displayList, context.properties);
            CopySubPrograms(hit->subPrograms, outSubPrograms);
            const Lumivex::SubProgram* vertex = hit->subPrograms[1];
            // A hit skips applyPass, so the binding comes from the stored vertex sub-program at
            // index 1.
            return vertex != nullptr && services.getChannels != nullptr ? services.getChannels(*vertex) : nullptr;
        }
        // Grab passes copy the screen, and passes whose states are rebuilt every time cannot be
        // replayed; neither is recorded.
        const bool rebuildsStates =
            services.hasStatePropertyMissing != nullptr && services.hasStatePropertyMissing(pass);
        if (pass.GetType() != Lumivex::kPassTypeGrab && !rebuildsStates)
            recording = device.BeginRecording();
    }

    // Starts as all nulls, which is what the caller receives when no applyPass is installed.
    MaterialSubPrograms local = {};
    const ChannelAssigns* channels = nullptr;
    if (services.applyPass != nullptr)
        channels = services.applyPass(pass, data.stateKeyHash, data.properties, context, shader, passIndex, grabPasses,
                                      &local);
    CopySubPrograms(local, outSubPrograms);

    if (recording)
    {
        GfxDisplayList* list = nullptr;
        // If recording yields no list nothing is stored, and the next application with these
        // keywords misses and tries again.
        if (device.EndRecording(&list, context.properties) && list != nullptr)
        {
            CachedShaderEntry entry;
            entry.displayList = list;
            entry.keywords = context.keywords;
            memcpy(entry.subPrograms, local, sizeof(local));
            // recording is true only where cached was set, so the pointer is not null here.
            cached->InsertEntry(entry);
        }
    }
    return channels;
}

const ChannelAssigns* ApplyMaterialPassAndKeywordsWithCache(SharedMaterialData& data, ShaderPassContext& context,
                                                            Shader* shader, Lumivex::Pass& pass, int passIndex,
                                                            bool useCache, Lumivex::GrabPasses* grabPasses,
                                                            MaterialSubPrograms* outSubPrograms)
{
    // The material's keywords must be in the context before the lookup because they are part of
    // the cache key. With 2 enabled by the context and 5 by the material, the entry is stored
    // under both, and the caller gets back just 2.
    const ShaderKeywordSet saved = context.keywords;
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (data.shaderKeywordSet.IsEnabled(i))
            context.keywords.Enable(i);
    const ChannelAssigns* channels =
        ApplyMaterialPassWithCache(data, context, shader, pass, passIndex, useCache, grabPasses, outSubPrograms);
    context.keywords = saved;
    return channels;
}

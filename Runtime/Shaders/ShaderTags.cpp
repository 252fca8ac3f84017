/*
 * Interns shader tag texts as small integers in one case-insensitive map that owns a heap copy of
 * each text. Initialize creates the map and seeds the built-in texts, lookups by text add whatever
 * is new, and Cleanup frees the lot. The lock guards the map's contents but not the pointer to it,
 * so Initialize and Cleanup must not overlap with lookups.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include <map>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"

namespace shadertag
{
namespace
{
struct compare_tstring_insensitive
{
    bool operator()(const char* a, const char* b) const { return StrICmp(a, b) < 0; }
};

using ShaderTagMap = std::map<const char*, int, compare_tstring_insensitive>;

ShaderTagMap* s_ShaderTagIDs = nullptr;
ReadWriteSpinLock s_ShaderTagIDsLock;

const char* const kBuiltinTags[] = {
    "LIGHTMODE", "SHADOWCASTER",   "SHADOWCOLLECTOR",      "Vertex",          "VertexLM",      "VertexLMRGBM", "true",
    "QUEUE",     "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS"};
} // namespace

void Initialize()
{
    if (s_ShaderTagIDs != nullptr)
        return;
    // The pointer is set before the loop because GetShaderTagID returns -1 without a map. On the
    // fresh map the ids follow the array: LIGHTMODE 0, SHADOWCASTER 1, SHADOWCOLLECTOR 2.
    s_ShaderTagIDs = TAVLO_NEW(ShaderTagMap, kMemShader)();
    for (const char* tag : kBuiltinTags)
        GetShaderTagID(tag);
}

void Cleanup()
{
    if (s_ShaderTagIDs == nullptr)
        return;
    for (auto& entry : *s_ShaderTagIDs)
        TAVLO_FREE(kMemShader, const_cast<char*>(entry.first));
    TAVLO_DELETE(s_ShaderTagIDs, kMemShader);
    s_ShaderTagIDs = nullptr;
}

int GetShaderTagID(const std::string& name)
{
    if (s_ShaderTagIDs == nullptr)
        return -1;
    {
        ReadSpinLockScope lock(s_ShaderTagIDsLock);
        auto found = s_ShaderTagIDs->find(name.c_str());
        if (found != s_ShaderTagIDs->end())
            return found->second;
    }
    // The text is copied between the two locks to keep the write lock short. The search is then
    // repeated, since another thread may have registered the same text in the gap.
    char* copy = static_cast<char*>(TAVLO_MALLOC(kMemShader, name.size() + 1));
    std::memcpy(copy, name.c_str(), name.size() + 1);
    int tag;
    {
        WriteSpinLockScope lock(s_ShaderTagIDsLock);
        auto found = s_ShaderTagIDs->find(name.c_str());
        if (found != s_ShaderTagIDs->end())
        {
            tag = found->second;
        }
        else
        {
            // Entries stay until Cleanup, so the current size is the next free id. Clearing copy
            // marks that the map now owns it.
            tag = int(s_ShaderTagIDs->size());
            s_ShaderTagIDs->emplace(copy, tag);
            copy = nullptr;
        }
    }
    if (copy != nullptr)
        TAVLO_FREE(kMemShader, copy);
    return tag;
}

std::string GetShaderTagName(int tag)
{
    if (s_ShaderTagIDs != nullptr)
    {
        ReadSpinLockScope lock(s_ShaderTagIDsLock);
        for (const auto& entry : *s_ShaderTagIDs)
            if (entry.second == tag)
                return entry.first;
    }
    return "<unknown tag>";
}
} // namespace shadertag

namespace
{
// The shader system's own start-up does not exist yet; until it does, the tag registry comes up
// with the runtime's ordered initialisers, right after the property names.
void InitializeTagRegistry(void*)
{
    shadertag::Initialize();
}
void CleanupTagRegistry(void*)
{
    shadertag::Cleanup();
}
RegisterRuntimeInitializeAndCleanup s_TagRegistration(InitializeTagRegistry, CleanupTagRegistry, 1);
} // namespace

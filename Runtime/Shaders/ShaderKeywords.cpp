/*
 * Maps keyword names to small numbers through one shared table and converts between keyword sets,
 * name lists and space-separated text. Create hands out numbers in order of registration, so
 * Initialize has to run first to give the built-in names theirs. Lookups by name share a read
 * lock, and the write lock is held only to insert a new name. Apart from
 * KeywordSetToStringDontSort, the text forms are sorted by name, so they do not depend on the
 * numbers the keywords got.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"

namespace
{
// Orders keys by their characters. The default for const char* compares addresses, so a name in a
// caller's buffer would not match the stored copy.
struct compare_tstring
{
    bool operator()(const char* a, const char* b) const { return StrCmp(a, b) < 0; }
};

using KeywordMap = std::map<const char*, int, compare_tstring>;

// Null before Initialize and after Cleanup, when lookups report no keyword. The keys are heap
// copies that Create makes and Cleanup frees.
KeywordMap* s_KeywordMap = nullptr;
ReadWriteSpinLock s_KeywordMapLock;

// The position is the number: SPOT gets 0, FOG_EXP 16, STEREO_INSTANCING_ON 27. Inserting or
// reordering entries would shift the numbers after them.
const char* const kBuiltinKeywords[] = {"SPOT",
                                        "DIRECTIONAL",
                                        "DIRECTIONAL_COOKIE",
                                        "POINT",
                                        "POINT_COOKIE",
                                        "SHADOWS_DEPTH",
                                        "SHADOWS_SCREEN",
                                        "SHADOWS_CUBE",
                                        "SHADOWS_SOFT",
                                        "SHADOWS_SPLIT_SPHERES",
                                        "SHADOWS_SINGLE_CASCADE",
                                        "LIGHTMAP_ON",
                                        "DIRLIGHTMAP_COMBINED",
                                        "DIRLIGHTMAP_SEPARATE",
                                        "DYNAMICLIGHTMAP_ON",
                                        "FOG_LINEAR",
                                        "FOG_EXP",
                                        "FOG_EXP2",
                                        "_EMISSION",
                                        "VERTEXLIGHT_ON",
                                        "SOFTPARTICLES_ON",
                                        "TAVLO_HDR_ON",
                                        "LOD_FADE_PERCENTAGE",
                                        "LOD_FADE_CROSSFADE",
                                        "INSTANCING_ON",
                                        "TAVLO_SINGLE_PASS_STEREO",
                                        "ETC1_EXTERNAL_ALPHA",
                                        "STEREO_INSTANCING_ON"};

void JoinNames(const std::vector<std::string>& names, TavloStr& text)
{
    text.clear();
    size_t length = 0;
    // One extra character per name for the separator: "A" and "B" reserve 4, of which "A B" uses
    // 3.
    for (const std::string& name : names)
        length += name.size() + 1;
    text.reserve(length);
    for (const std::string& name : names)
    {
        if (!text.empty())
            text += ' ';
        text.append(name.data(), name.size());
    }
}
} // namespace

namespace keywords
{
void Initialize()
{
    if (s_KeywordMap != nullptr)
        return;
    // The map must exist before the loop, because Create registers nothing without it.
    s_KeywordMap = TAVLO_NEW(KeywordMap, kMemShader)();
    for (const char* name : kBuiltinKeywords)
        Create(name);
}

void Cleanup()
{
    if (s_KeywordMap == nullptr)
        return;
    // The map holds bare pointers, so deleting it would not release the names. Destroying it
    // compares no keys, which allows freeing them first. No other thread may be using the registry
    // by now.
    for (auto& entry : *s_KeywordMap)
        TAVLO_FREE(kMemShader, const_cast<char*>(entry.first));
    TAVLO_DELETE(s_KeywordMap, kMemShader);
    s_KeywordMap = nullptr;
}

int GetTotalKeywordCount()
{
    return s_KeywordMap != nullptr ? int(s_KeywordMap->size()) : 0;
}

int Find(const char* name)
{
    if (s_KeywordMap == nullptr || name == nullptr)
        return kInvalidKeyword;
    s_KeywordMapLock.ReadLock();
    const auto found = s_KeywordMap->find(name);
    const int keyword = found != s_KeywordMap->end() ? int(found->second) : kInvalidKeyword;
    s_KeywordMapLock.ReadUnlock();
    return keyword;
}

int Create(const char* name)
{
    if (s_KeywordMap == nullptr || name == nullptr)
        return kInvalidKeyword;
    s_KeywordMapLock.ReadLock();
    auto found = s_KeywordMap->find(name);
    if (found != s_KeywordMap->end())
    {
        const int keyword = found->second;
        s_KeywordMapLock.ReadUnlock();
        return keyword;
    }
    if (s_KeywordMap->size() >= kMaxShaderKeywords)
    {
        std::string message = Format("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                                     "You will have to delete some shaders or make them use less keywords.\n"
                                     "Keywords used in project now:",
                                     int(kMaxShaderKeywords), name);
        // The read lock stays held while the names are gathered, since an insertion could change
        // the map during the walk; it is released before logging.
        for (const auto& entry : *s_KeywordMap)
        {
            message += ' ';
            message += entry.first;
        }
        s_KeywordMapLock.ReadUnlock();
        LogRepeatingStringWithFlags(message.c_str(), kLogModeError);
        // Number 255 belongs to a real keyword; a keyword that did not fit must not turn it on.
        return kInvalidKeyword;
    }
    s_KeywordMapLock.ReadUnlock();

    // The key needs its own copy because the caller's buffer may not last. It is allocated before
    // taking the write lock, to keep the exclusive section short.
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(TAVLO_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    int keyword = kInvalidKeyword;
    s_KeywordMapLock.WriteLock();
    // Between the two locks another thread may have registered the same name, so look again; its
    // number then wins and the copy is freed below.
    found = s_KeywordMap->find(name);
    if (found != s_KeywordMap->end())
    {
        keyword = found->second;
    }
    else if (s_KeywordMap->size() < kMaxShaderKeywords)
    {
        // Single entries are never removed, so the size is the next free number: 28 for the first
        // name after the built-in ones.
        keyword = int(s_KeywordMap->size());
        s_KeywordMap->emplace(copy, keyword);
        copy = nullptr;
    }
    s_KeywordMapLock.WriteUnlock();
    if (copy != nullptr)
        TAVLO_FREE(kMemShader, copy);
    if (keyword == kInvalidKeyword)
        return Create(name); // filled by another thread meanwhile: report as full
    return keyword;
}

const char* GetKeywordName(int keyword)
{
    if (s_KeywordMap == nullptr)
        return "";
    // The map is ordered by name, so finding a number takes a linear walk. The returned pointer
    // outlives the lock, as names stay allocated until Cleanup.
    ReadSpinLockScope lock(s_KeywordMapLock);
    for (const auto& entry : *s_KeywordMap)
        if (entry.second == keyword)
            return entry.first;
    return "";
}

void StringToKeywordSet(const TavloStr& text, ShaderKeywordSet& set)
{
    set.Reset();
    std::string piece;
    size_t start = 0;
    // Empty pieces are skipped: in "FOG_EXP  SPOT" the first piece ends at 7, the search from 8
    // stops at once, and SPOT starts at 9. An empty text ends after one pass.
    while (start <= text.size())
    {
        size_t end = text.find(' ', start);
        if (end == TavloStr::npos)
            end = text.size();
        if (end > start)
        {
            piece.assign(text.data() + start, end - start);
            // Unknown names are registered here, using up a number; when the registry is full,
            // Enable ignores the result.
            set.Enable(Create(piece.c_str()));
        }
        start = end + 1;
    }
}

void KeywordSetToKeywordNames(const ShaderKeywordSet& set, std::vector<std::string>& names)
{
    names.clear();
    names.reserve(size_t(set.Count()));
    for (int k = 0; k < kMaxShaderKeywords; ++k)
        if (set.IsEnabled(k))
            names.emplace_back(GetKeywordName(k));
    // The loop yields names by number, which depends on registration order: SPOT (0) and FOG_EXP
    // (16) come out as FOG_EXP, SPOT.
    std::sort(names.begin(), names.end());
}

void KeywordSetToString(const ShaderKeywordSet& set, TavloStr& text)
{
    std::vector<std::string> names;
    KeywordSetToKeywordNames(set, names);
    KeywordSetToStringDontSort(names, text);
}

void KeywordNamesToString(const std::vector<TavloStr>& names, TavloStr& text)
{
    // Sorts a copy, leaving the caller's list as it was. The registry is not consulted, so
    // unregistered names and duplicates are kept.
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const TavloStr& name : names)
        sorted.emplace_back(name.data(), name.size());
    std::sort(sorted.begin(), sorted.end());
    JoinNames(sorted, text);
}

void KeywordNamesToString(const std::vector<std::string>& names, TavloStr& text)
{
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    JoinNames(sorted, text);
}
} // namespace keywords

void KeywordSetToStringDontSort(const std::vector<std::string>& names, TavloStr& text)
{
    JoinNames(names, text);
}

namespace
{
// The shader system's own start-up does not exist yet; until it does, the keyword registry comes up
// with the runtime's ordered initialisers, right after the property names.
void InitializeKeywordRegistry(void*)
{
    keywords::Initialize();
}
void CleanupKeywordRegistry(void*)
{
    keywords::Cleanup();
}
// The registry depends on this object: its callbacks are what run Initialize and Cleanup here.
RegisterRuntimeInitializeAndCleanup s_KeywordRegistration(InitializeKeywordRegistry, CleanupKeywordRegistry, 1);
} // namespace

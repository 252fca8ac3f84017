#include "Runtime/Mono/LazyScriptCache.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Hashing/MurmurHash.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Objects/GlobalCallbacks.h"

namespace
{
constexpr uint32_t kNameHashSeed = 0xD00DD00D;
constexpr size_t kInitialBuckets = 32;

struct MethodKey
{
    MonoClass* klass;
    uint32_t nameHash;
    bool operator==(const MethodKey& other) const { return klass == other.klass && nameHash == other.nameHash; }
};

struct MethodKeyHash
{
    size_t operator()(const MethodKey& key) const
    {
        return std::hash<const void*>()(key.klass) ^ (size_t(key.nameHash) * 0x9E3779B97F4A7C15ull);
    }
};

// The name is kept beside the method: two names of one hash share the entry, and only the first
// of them may be answered from it.
struct CachedMethod
{
    std::string name;
    ScriptingMethodMono method;
};

using MethodMap =
    labelled_dense_hash_map<MethodKey, CachedMethod, MethodKeyHash, std::equal_to<MethodKey>, kMemLazyScriptCache>;

MethodMap* s_Methods = nullptr;
int s_SearchCount = 0;

// The entries last answered for a class and a name's address: a caller that asks again with the
// same text skips the hash and the table's search. The address only picks the slot; an entry
// answers only when its own name is still the text asked for. Emptied whenever the table changes
// (its entries move).
struct RecentLookUp
{
    MonoClass* klass;
    const char* text;
    const CachedMethod* entry;
};
constexpr size_t kRecentSlots = 256;
RecentLookUp s_Recent[kRecentSlots];

void ForgetRecent()
{
    std::memset(s_Recent, 0, sizeof(s_Recent));
}

inline RecentLookUp& RecentSlot(MonoClass* klass, const char* text)
{
    const uint64_t mixed = (uint64_t(uintptr_t(klass)) ^ (uint64_t(uintptr_t(text)) >> 3)) * 0x9E3779B97F4A7C15ull;
    return s_Recent[mixed >> 56];
}

inline const CachedMethod* FindRecent(MonoClass* klass, const char* text, size_t length)
{
    const RecentLookUp& recent = RecentSlot(klass, text);
    if (recent.klass == klass && recent.text == text && recent.entry->name.size() == length &&
        BytesEqual(recent.entry->name.data(), text, length))
        return recent.entry;
    return nullptr;
}

MethodMap* NewMap()
{
    MethodMap* map = new MethodMap(kInitialBuckets);
    map->set_empty_key(MethodKey{nullptr, 0});
    map->set_deleted_key(MethodKey{nullptr, 1});
    return map;
}

ScriptingMethodMono Search(MonoClass* klass, const char* name)
{
    ++s_SearchCount;
    return Scripting::GetMethodWithSearchOptions(klass, name, ScriptingMethodFiltering::kInstanceMethodsOnly);
}

RegisterRuntimeInitializeAndCleanup s_LazyScriptCacheInitialize(LazyScriptCache::StaticInitialize,
                                                                LazyScriptCache::StaticDestroy);
} // namespace

void LazyScriptCache::StaticInitialize(void*)
{
    if (s_Methods == nullptr)
        s_Methods = NewMap();
    if (!GlobalCallbacks::Get().didReloadMonoDomain.IsRegistered(&LazyScriptCache::ClearCache))
        GlobalCallbacks::Get().didReloadMonoDomain.Register(&LazyScriptCache::ClearCache);
}

void LazyScriptCache::StaticDestroy(void*)
{
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&LazyScriptCache::ClearCache);
    ForgetRecent();
    delete s_Methods;
    s_Methods = nullptr;
}

void LazyScriptCache::ClearCache()
{
    if (s_Methods == nullptr)
        return;
    ForgetRecent();
    s_Methods->clear();
    s_Methods->resize(kInitialBuckets);
}

namespace
{
uint32_t NameHash(const char* name, size_t length)
{
    return MurmurHash2A(name, int(length), kNameHashSeed);
}

// Both look-ups: the class and the name's hash find the entry, and the entry's own name must be
// this one (compared inline: a call to compare the few bytes cost as much as the table's search).
inline __attribute__((always_inline)) ScriptingMethodMono FindOrSearch(MonoClass* klass, const char* text,
                                                                        size_t length, uint32_t hash)
{
    const MethodKey key{klass, hash};
    const auto found = s_Methods->find(key);
    if (found != s_Methods->end())
    {
        const std::string& cached = found->second.name;
        if (cached.size() == length && BytesEqual(cached.data(), text, length))
        {
            RecentSlot(klass, text) = RecentLookUp{klass, text, &found->second};
            return found->second.method;
        }
        // Another name of the same hash holds the entry.
        return Search(klass, text);
    }
    const ScriptingMethodMono method = Search(klass, text);
    ForgetRecent();
    s_Methods->resize(s_Methods->size() + 1);
    s_Methods->insert(std::make_pair(key, CachedMethod{std::string(text, length), method}));
    return method;
}
} // namespace

LazyScriptCache::MethodName::MethodName(const char* name)
    : text(name), length(name != nullptr ? std::strlen(name) : 0), hash(name != nullptr ? NameHash(name, length) : 0)
{
}

ScriptingMethodMono LazyScriptCache::FindAndCacheMethod(MonoClass* klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return ScriptingMethodMono();
    if (s_Methods == nullptr)
        return Search(klass, name);
    const size_t length = std::strlen(name);
    if (const CachedMethod* recent = FindRecent(klass, name, length))
        return recent->method;
    return FindOrSearch(klass, name, length, NameHash(name, length));
}

ScriptingMethodMono LazyScriptCache::FindAndCacheMethod(MonoClass* klass, const MethodName& name)
{
    if (klass == nullptr || name.text == nullptr)
        return ScriptingMethodMono();
    if (s_Methods == nullptr)
        return Search(klass, name.text);
    if (const CachedMethod* recent = FindRecent(klass, name.text, name.length))
        return recent->method;
    return FindOrSearch(klass, name.text, name.length, name.hash);
}

int LazyScriptCache::GetSearchCount()
{
    return s_SearchCount;
}

ScriptingMethodMono Scripting::FindMethodCached(MonoClass* klass, const char* name)
{
    return LazyScriptCache::FindAndCacheMethod(klass, name);
}

ScriptingMethodMono Scripting::FindMethodCached(MonoClass* klass, const LazyScriptCache::MethodName& name)
{
    return LazyScriptCache::FindAndCacheMethod(klass, name);
}

#include "Runtime/Mono/MonoScriptCache.h"

#include <mutex>
#include <unordered_map>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackend.h"

namespace
{
struct CacheRegistry
{
    std::mutex mutex;
    std::unordered_map<uint64_t, MonoScriptCache*> caches;
};

std::atomic<int> s_LiveCacheCount{0};

CacheRegistry& GetRegistry()
{
    static CacheRegistry* registry = new CacheRegistry; // records may be released at process exit
    return *registry;
}

int ScriptTypeOf(MonoClass* klass)
{
    if (klass == nullptr)
        return kScriptTypeNothingAssigned;
    // Interfaces are abstract in metadata too: they are told apart first.
    if (scripting_class_is_interface(klass))
        return kScriptTypeClassIsInterface;
    if (scripting_class_is_abstract(klass))
        return kScriptTypeClassIsAbstract;
    if (scripting_class_is_generic(klass) || scripting_class_is_inflated(klass))
        return kScriptTypeClassIsGeneric;
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (core.monoBehaviour != nullptr && scripting_class_is_subclass_of(klass, core.monoBehaviour))
        return kScriptTypeMonoBehaviourDerived;
    if (core.scriptableObject != nullptr && scripting_class_is_subclass_of(klass, core.scriptableObject))
        return kScriptTypeScriptableObjectDerived;
    return kScriptTypeClassNotDerivedFromMonoBehaviour;
}
} // namespace

uint64_t GenerateMonoScriptCacheHash(MonoClass* klass)
{
    return uint64_t(reinterpret_cast<uintptr_t>(klass));
}

MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, int executionOrder)
{
    MonoScriptCache* cache = new MonoScriptCache;
    s_LiveCacheCount.fetch_add(1, std::memory_order_relaxed);
    cache->klass = klass;
    cache->key = GenerateMonoScriptCacheHash(klass);
    cache->executionOrder = executionOrder;
    cache->scriptType = ScriptTypeOf(klass);
    return cache;
}

MonoScriptCache* GetMonoScriptCache(uint64_t key)
{
    CacheRegistry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.caches.find(key);
    return found != registry.caches.end() ? found->second : nullptr;
}

MonoScriptCache* FindOrCreateMonoScriptCache(MonoClass* klass, int executionOrder)
{
    if (MonoScriptCache* registered = GetMonoScriptCache(GenerateMonoScriptCacheHash(klass)))
    {
        if (executionOrder != 0)
            registered->executionOrder = executionOrder;
        return registered;
    }
    return CreateMonoScriptCache(klass, executionOrder);
}

MonoScriptCache::~MonoScriptCache()
{
    s_LiveCacheCount.fetch_sub(1, std::memory_order_relaxed);
}

int GetLiveMonoScriptCacheCount()
{
    return s_LiveCacheCount.load(std::memory_order_relaxed);
}

void MonoScriptCache::Retain()
{
    m_RefCount.fetch_add(1, std::memory_order_acq_rel);
    CacheRegistry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The creation reference becomes the registry's; a key already held keeps its earlier record.
    registry.caches.emplace(key, this);
}

void MonoScriptCache::Release()
{
    const int remaining = m_RefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
    {
        delete this;
        return;
    }
    CacheRegistry& registry = GetRegistry();
    bool dropRegistryReference = false;
    bool dropCreationReference = false;
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.caches.find(key);
        if (found != registry.caches.end() && found->second == this)
        {
            // Only the registry's own reference is left: nobody uses the record any more.
            if (RefCount() < 2)
            {
                registry.caches.erase(found);
                dropRegistryReference = true;
            }
        }
        else if (remaining == 1)
        {
            // A second record of a key already held was never taken by the registry: its creation
            // reference has no owner, so the last user frees it. The registered record is not touched.
            dropCreationReference = true;
        }
    }
    if (dropRegistryReference || dropCreationReference)
        Release();
}

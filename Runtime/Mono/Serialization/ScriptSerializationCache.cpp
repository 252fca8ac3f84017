/*
 * Builds, publishes and frees the command queues a script class keeps for its transfers. A lookup
 * that finds the class's slot empty runs BuildCache, which adds the built-in queues and then calls
 * the registered builders; AddSerializationCacheEntry fills the next entry and the kind index. The
 * finished cache goes into the slot by compare-and-swap, so of several threads building at once
 * one wins and the others free their work and use the winner's. Builders must be registered before
 * a class's cache is built, since a published cache takes no more entries.
 */
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

#include <atomic>
#include <functional>
#include <new>
#include <set>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

namespace
{
using BuilderSet = std::set<SerializationCacheBuilder, std::less<SerializationCacheBuilder>,
                            stl_allocator<SerializationCacheBuilder, kMemSerialization, 16>>;
BuilderSet* s_Builders = nullptr;
std::atomic<int> s_LiveCaches{0};

BuilderSet& Builders()
{
    // Made on demand, because a registration from another file's static initialiser can come
    // before CreateBuilders runs.
    if (s_Builders == nullptr)
        s_Builders = TAVLO_NEW(BuilderSet, kMemSerialization)();
    return *s_Builders;
}

void CreateBuilders(void*)
{
    Builders();
}

void DestroyBuilders(void*)
{
    TAVLO_DELETE(s_Builders, kMemSerialization);
    // Back to null, so a later unregister does nothing and a later registration starts a new set.
    s_Builders = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_BuildersInitialize(CreateBuilders, DestroyBuilders);

CachedSerializationData* NewCache()
{
    CachedSerializationData* cache = TAVLO_NEW_ALIGNED(CachedSerializationData, kMemMono, 16)();
    if (cache != nullptr)
        s_LiveCaches.fetch_add(1, std::memory_order_relaxed);
    return cache;
}

template<class T>
void AddBuiltInQueue(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported)
{
    AddSerializationCacheQueue<T>(klass, cache, depthLimitReported, true);
}
} // namespace

bool AddSerializationCacheEntry(CachedSerializationData& cache, TransferRequestSignature signature,
                                const SerializationCommandQueueBuilder& builder, bool& depthLimitReported)
{
    // Merged before the capacity test, so a warning already logged stays known even when the entry
    // is refused.
    depthLimitReported = depthLimitReported || builder.depthLimitReported;
    if (cache.count >= CachedSerializationData::kMaxEntries)
    {
        ErrorString(Format("A script class's serialization cache holds at most %d queues; the queue of transfer "
                           "kind %d is not cached.",
                           int(CachedSerializationData::kMaxEntries), int(signature.kind))
                        .c_str());
        return false;
    }
    const uint32_t index = cache.count++;
    CachedSerializationData::Entry& entry = cache.entries[index];
    entry.signature = signature;
    // Only the first entry of a kind is recorded, as Find scans onward from it. With the built-in
    // queues added in BuildCache's order, kind 5 comes fifth, at index 4: the table holds 5 and
    // Find goes to entry 5 - 1 = 4.
    if (signature.kind < CachedSerializationData::kIndexedKinds && cache.firstOfKind[signature.kind] == 0)
        cache.firstOfKind[signature.kind] = uint8_t(index + 1);
    entry.commands = builder.commands;
    return true;
}

namespace
{
// Builds the class's cache; when the slot is given and another thread publishes into it before the
// build is done, the build stops at its next step (a queue or a registered builder), frees what it
// made and gives null: it would only be discarded.
CachedSerializationData* BuildCache(MonoClass* klass, bool& depthLimitReported,
                                    const std::atomic<CachedSerializationData*>* slot)
{
    CachedSerializationData* cache = NewCache();
    if (cache == nullptr)
        return nullptr;
    // Has a side effect: on true the cache is already freed, so the caller must return without
    // touching it.
    auto published = [&]
    {
        if (slot == nullptr || slot->load(std::memory_order_acquire) == nullptr)
            return false;
        DeleteCachedSerializationData(cache);
        return true;
    };
    AddBuiltInQueue<StreamedBinaryRead<false>>(klass, *cache, depthLimitReported);
    if (published())
        return nullptr;
    AddBuiltInQueue<StreamedBinaryWrite<false>>(klass, *cache, depthLimitReported);
    if (published())
        return nullptr;
    AddBuiltInQueue<GenerateTypeTreeTransfer>(klass, *cache, depthLimitReported);
    if (published())
        return nullptr;
    AddBuiltInQueue<RemapPPtrTransfer>(klass, *cache, depthLimitReported);
    if (published())
        return nullptr;
    AddBuiltInQueue<SafeBinaryRead>(klass, *cache, depthLimitReported);
    if (s_Builders != nullptr)
    {
        // The set orders builders by function address, not by registration, so a builder can't
        // count on the position of its entries. A publication during the last builder is caught by
        // the caller's compare-and-swap.
        for (SerializationCacheBuilder builder : *s_Builders)
        {
            if (published())
                return nullptr;
            builder(klass, *cache, depthLimitReported);
        }
    }
    return cache;
}
} // namespace

CachedSerializationData* BuildSerializationCacheFor(MonoClass* klass, bool& depthLimitReported)
{
    // Without a slot the build never stops early, and the cache belongs to the caller, who frees
    // it with DeleteCachedSerializationData.
    return BuildCache(klass, depthLimitReported, nullptr);
}

const SerializationCommandQueue* FindCommandsInNewCache(const MonoScriptCache* scriptCache,
                                                        TransferRequestSignature signature, bool& depthLimitReported)
{
    if (scriptCache == nullptr)
        return nullptr;
    CachedSerializationData* cache = scriptCache->serializationData.load(std::memory_order_acquire);
    while (cache == nullptr)
    {
        CachedSerializationData* built =
            BuildCache(scriptCache->klass, depthLimitReported, &scriptCache->serializationData);
        if (built == nullptr)
        {
            // Another thread published while this one built, or the block could not be allocated.
            cache = scriptCache->serializationData.load(std::memory_order_acquire);
            // Nothing was stored, so a later call tries the build again.
            if (cache == nullptr)
                return nullptr;
            break;
        }
        CachedSerializationData* expected = nullptr;
        // The strong form fails only when the slot is not null, and expected then holds the
        // winner's pointer; the loop therefore ends after one round.
        if (scriptCache->serializationData.compare_exchange_strong(expected, built, std::memory_order_seq_cst))
        {
            cache = built;
            break;
        }
        // Another thread published first: its cache is the class's, this one goes.
        DeleteCachedSerializationData(built);
        cache = expected;
    }
    return cache->Find(signature);
}

void DeleteCachedSerializationData(CachedSerializationData* cache)
{
    if (cache == nullptr)
        return;
    // Goes through the whole fixed array, not just count; entries never filled hold empty queues.
    for (int i = CachedSerializationData::kMaxEntries - 1; i >= 0; --i)
        cache->entries[i].commands.clear_dealloc();
    TAVLO_DELETE(cache, kMemMono);
    s_LiveCaches.fetch_sub(1, std::memory_order_relaxed);
}

void RegisterSerializationCacheBuilder(SerializationCacheBuilder builder)
{
    if (builder != nullptr)
        Builders().insert(builder);
}

void UnregisterSerializationCacheBuilder(SerializationCacheBuilder builder)
{
    // Tests the pointer rather than calling Builders(), which would make a new set after clean-up.
    if (s_Builders != nullptr)
        s_Builders->erase(builder);
}

int GetLiveSerializationCacheCount()
{
    return s_LiveCaches.load(std::memory_order_relaxed);
}

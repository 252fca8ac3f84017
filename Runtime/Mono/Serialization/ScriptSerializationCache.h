#pragma once
// The per-class cache of a script class's command queues, hung on its script cache: the five
// built-in transfer kinds' queues built together on the first transfer that asks, then the entries
// of the registered cache builders. Any thread may build it; one compare-and-swap publishes it, and
// from then on it never changes, so readers take no lock. The builder set is read without a lock
// and changes only at module set-up and clean-up, while no cache is being built.
#include <atomic>
#include <cstdint>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"

struct CachedSerializationData
{
    enum
    {
        kMaxEntries = 9, // the five built-in kinds leave room for four of registered builders
        kIndexedKinds = 16
    };
    struct Entry
    {
        TransferRequestSignature signature;
        SerializationCommandQueue commands;
    };

    // Handed to every queue build of the class; nothing creates a table, and the cache never frees it.
    AllowNameConversions* nameConversions = nullptr;
    uint32_t count = 0;
    Entry entries[kMaxEntries];
    // For kind codes below kIndexedKinds: one more than the index of the first entry of that kind
    // that AddSerializationCacheEntry added, 0 for none; a lookup goes straight to its entry.
    uint8_t firstOfKind[kIndexedKinds] = {};

    // The first entry whose signature equals the given one, or null.
    const SerializationCommandQueue* Find(TransferRequestSignature signature) const
    {
        uint32_t i = 0;
        if (signature.kind < kIndexedKinds && firstOfKind[signature.kind] != 0)
        {
            i = firstOfKind[signature.kind] - 1u;
            if (entries[i].signature.referencesOnly == signature.referencesOnly)
                return &entries[i].commands;
        }
        // Kinds past the index, a kind's later option, signatures no entry holds.
        for (; i < count; ++i)
        {
            if (entries[i].signature == signature)
                return &entries[i].commands;
        }
        return nullptr;
    }
};

// Appends entries to a cache being built (the class's, the cache, the depth-warning flag to OR into).
using SerializationCacheBuilder = void (*)(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported);

// A new cache with all built-in queues of the class and the registered builders' entries. The
// depth-limit warning is logged at most once for the whole build (the flag is ORed through all).
CachedSerializationData* BuildSerializationCacheFor(MonoClass* klass, bool& depthLimitReported);
// The queue cached for the signature (built and published on first use), or null: without a script
// cache, and for signatures no entry holds (the other byte order's reader is never cached).
// Once published the cache never changes, so the lookup is inline; the first use builds out of line.
const SerializationCommandQueue* FindCommandsInNewCache(const MonoScriptCache* cache,
                                                        TransferRequestSignature signature, bool& depthLimitReported);
inline const SerializationCommandQueue*
FindCommandsInCache(const MonoScriptCache* cache, TransferRequestSignature signature, bool& depthLimitReported)
{
    if (cache == nullptr)
        return nullptr;
    const CachedSerializationData* published = cache->serializationData.load(std::memory_order_acquire);
    if (published == nullptr)
        return FindCommandsInNewCache(cache, signature, depthLimitReported);
    return published->Find(signature);
}
// Destroys and frees a cache (null allowed).
void DeleteCachedSerializationData(CachedSerializationData* cache);

// For builders: takes the next entry for the signature, copies the built commands into it and ORs
// the builder's flag into depthLimitReported. A full cache refuses the entry (logged, false).
bool AddSerializationCacheEntry(CachedSerializationData& cache, TransferRequestSignature signature,
                                const SerializationCommandQueueBuilder& builder, bool& depthLimitReported);

// For builders: builds klass's queue of kind T and adds it as the next entry. The build starts with
// the depth-warning flag given when carryDepthWarning is set, with a fresh one otherwise.
template<class T>
void AddSerializationCacheQueue(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported,
                                bool carryDepthWarning)
{
    const BuildSerializationCommandQueueArgs args = QueueArgsFor(klass, TransferSignatureOf<T>());
    SerializationCommandQueueBuilder builder;
    if (carryDepthWarning)
        builder.depthLimitReported = depthLimitReported;
    BuildSerializationCommandQueueFor<T>(args, builder, cache.nameConversions, false, nullptr);
    AddSerializationCacheEntry(cache, args.signature, builder, depthLimitReported);
}

// Each function is held once; registering one again changes nothing. Module set-up and clean-up only.
void RegisterSerializationCacheBuilder(SerializationCacheBuilder builder);
void UnregisterSerializationCacheBuilder(SerializationCacheBuilder builder);

// Caches alive now (a leak or a double free shows here).
int GetLiveSerializationCacheCount();

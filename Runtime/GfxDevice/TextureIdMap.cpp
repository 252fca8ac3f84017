/*
 * Keeps texture identifiers and native handles in one hash table whose bucket count is a power of
 * two. Update probes for the key and, for a new one, resizes if needed, publishes and probes
 * again; Remove only re-marks a bucket. Outside Initialize and Cleanup s_Map points at a static
 * one-bucket record, so lookups need no null test. Whatever replaces s_Map or its buckets must
 * call PublishBuckets, since lookups read the copied pointer and mask.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace
{
TextureIdMap::Bucket s_UnsetBucket{TextureIdMap::kEmptyKey, 0};
}
// Lookups before Initialize and after Cleanup read this one empty bucket; nothing writes it.
TextureIdMap::Map TextureIdMap::s_Unset{&s_UnsetBucket, 1, 0, 0};
TextureIdMap::Map* TextureIdMap::s_Map = &TextureIdMap::s_Unset;
const TextureIdMap::Bucket* TextureIdMap::s_Buckets = &s_UnsetBucket;
size_t TextureIdMap::s_Mask = 0;

namespace
{
using Bucket = TextureIdMap::Bucket;
using Map = TextureIdMap::Map;

Bucket* AllocateBuckets(size_t count)
{
    Bucket* buckets = static_cast<Bucket*>(TAVLO_MALLOC(kMemSTL, count * sizeof(Bucket)));
    // Key 0 is an ordinary identifier to this map, so zeroed memory would look full; each key must
    // be set to kEmptyKey.
    for (size_t i = 0; i < count; ++i)
        buckets[i] = Bucket{TextureIdMap::kEmptyKey, 0};
    return buckets;
}

// The bucket holding key, or the bucket an insert of key takes (the first deleted one met, else
// the empty one that ends the probe).
Bucket* Probe(const Map& map, uint32_t key, bool& found)
{
    const size_t mask = map.bucketCount - 1;
    size_t index = TextureIdMap::Hash(key) & mask;
    Bucket* firstDeleted = nullptr;
    for (size_t step = 1; step <= map.bucketCount; ++step)
    {
        Bucket& bucket = map.buckets[index];
        if (bucket.key == key)
        {
            found = true;
            return &bucket;
        }
        if (bucket.key == TextureIdMap::kEmptyKey)
        {
            found = false;
            return firstDeleted != nullptr ? firstDeleted : &bucket;
        }
        // Remembered but not taken yet: the key itself may lie further along, and stopping here
        // would insert it twice.
        if (bucket.key == TextureIdMap::kDeletedKey && firstDeleted == nullptr)
            firstDeleted = &bucket;
        // The step grows by one each time, giving offsets 0, 1, 3, 6, 10 from the start; with a
        // power-of-two count this reaches every bucket within bucketCount steps.
        index = (index + step) & mask;
    }
    found = false;
    return firstDeleted;
}

void Rehash(Map& map, size_t newCount)
{
    Bucket* old = map.buckets;
    const size_t oldCount = map.bucketCount;
    map.buckets = AllocateBuckets(newCount);
    map.bucketCount = newCount;
    map.deleted = 0;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (old[i].key == TextureIdMap::kEmptyKey || old[i].key == TextureIdMap::kDeletedKey)
            continue;
        bool found = false;
        *Probe(map, old[i].key, found) = old[i];
    }
    TAVLO_FREE(kMemSTL, old);
}

// Before an insert: halve while live entries are under a fifth of the buckets, then double while
// the used buckets (live plus deleted) with the new entry would pass half.
void ResizeForInsert(Map& map)
{
    size_t count = map.bucketCount;
    while (count > TextureIdMap::kMinBuckets && map.live < count / 5)
        count /= 2;
    // A shrink rehashes and so drops the deleted marks, which then no longer count. With 32
    // buckets, 16 live and none deleted, 16 + 1 > 16 doubles to 64; with 512 buckets and 5 live,
    // the halving goes down to 32.
    const size_t used = map.live + (count == map.bucketCount ? map.deleted : 0);
    while (used + 1 > count / 2)
        count *= 2;
    if (count != map.bucketCount)
        Rehash(map, count);
}
} // namespace

void TextureIdMap::Initialize()
{
    if (s_Map != &s_Unset)
        return;
    s_Map = TAVLO_NEW(Map, kMemRenderer)();
    s_Map->buckets = AllocateBuckets(kMinBuckets);
    s_Map->bucketCount = kMinBuckets;
    PublishBuckets();
}

void TextureIdMap::Cleanup()
{
    if (s_Map == &s_Unset)
        return;
    TAVLO_FREE(kMemSTL, s_Map->buckets);
    TAVLO_DELETE(s_Map, kMemRenderer);
    s_Map = &s_Unset;
    PublishBuckets();
}

bool TextureIdMap::Update(TextureID texture, intptr_t nativeTexture)
{
    // These two values mark empty and deleted buckets: stored, one would vanish from the map.
    if (texture.m_ID == kEmptyKey || texture.m_ID == kDeletedKey)
    {
        ErrorString(
            Format("Texture identifier 0x%X is reserved by the texture map and cannot be registered", texture.m_ID)
                .c_str());
        return false;
    }
    Initialize();
    bool found = false;
    Bucket* bucket = Probe(*s_Map, texture.m_ID, found);
    if (found)
    {
        bucket->value = nativeTexture;
        return true;
    }
    ResizeForInsert(*s_Map);
    // Rehash may have freed the old array, which leaves both the published pointer and the bucket
    // found above stale.
    PublishBuckets();
    bucket = Probe(*s_Map, texture.m_ID, found);
    if (bucket->key == kDeletedKey)
        --s_Map->deleted;
    *bucket = Bucket{texture.m_ID, nativeTexture};
    ++s_Map->live;
    return true;
}

void TextureIdMap::Remove(TextureID texture)
{
    // A reserved value passed on to Probe could match an empty or deleted bucket and count as
    // found, so live would drop for an entry that never existed.
    if (s_Map == &s_Unset || texture.m_ID == kEmptyKey || texture.m_ID == kDeletedKey)
        return;
    bool found = false;
    Bucket* bucket = Probe(*s_Map, texture.m_ID, found);
    if (!found)
        return;
    // Not kEmptyKey: that would end the probes of other keys that went past this bucket, and hide
    // them.
    bucket->key = kDeletedKey;
    bucket->value = 0;
    --s_Map->live;
    ++s_Map->deleted;
}

void TextureIdMap::ForEach(void (*visit)(TextureID texture, intptr_t nativeTexture))
{
    // The unset record holds one empty bucket, so visit is not called before Initialize.
    const Map& map = *s_Map;
    for (size_t i = 0; i < map.bucketCount; ++i)
    {
        const Bucket bucket = map.buckets[i];
        if (bucket.key != kEmptyKey && bucket.key != kDeletedKey)
            visit(TextureID(bucket.key), bucket.value);
    }
}

size_t TextureIdMap::GetBucketCount()
{
    return s_Map != &s_Unset ? s_Map->bucketCount : 0;
}

size_t TextureIdMap::GetSize()
{
    return s_Map != &s_Unset ? s_Map->live : 0;
}

#pragma once
// The process-wide map from the engine's texture identifiers to the backend's native texture
// handles: open addressing with quadratic probing. Identifiers 0xFFFFFFFF and 0xFFFFFFFE mark
// empty and deleted buckets and are refused. Not locked: written and read on the thread that owns
// the real device.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class TextureIdMap
{
public:
    static constexpr uint32_t kEmptyKey = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedKey = 0xFFFFFFFEu;
    static constexpr size_t kMinBuckets = 32;

    // Creates the empty map (device start-up); Cleanup frees it (device shutdown).
    static void Initialize();
    static void Cleanup();

    // Inserts the pair or replaces the handle of a present identifier; false (logged) for the two
    // reserved identifiers. A map not yet initialized is created here.
    static bool Update(TextureID texture, intptr_t nativeTexture);
    // Marks the identifier's bucket deleted; an absent identifier changes nothing.
    static void Remove(TextureID texture);
    // The stored handle, or 0 when the identifier is absent. Inline: the device looks textures up
    // for every binding. Empty and deleted buckets hold handle 0, so the two reserved identifiers
    // need no test here: their probe ends on such a bucket.
    static intptr_t QueryNativeTexture(TextureID texture) { return Lookup(texture.m_ID).value; }
    static bool Contains(TextureID texture)
    {
        return texture.m_ID != kEmptyKey && texture.m_ID != kDeletedKey && Lookup(texture.m_ID).key == texture.m_ID;
    }

    // Calls visit for every present identifier and its handle. visit may remove the identifier it
    // is given (removal never moves a bucket), nothing else.
    static void ForEach(void (*visit)(TextureID texture, intptr_t nativeTexture));

    // Diagnostics and tests.
    static size_t GetBucketCount();
    static size_t GetSize();

    // The six-step 32-bit integer mix the buckets are chosen by.
    static uint32_t Hash(uint32_t a)
    {
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }

    struct Bucket
    {
        uint32_t key;
        intptr_t value;
    };
    struct Map
    {
        Bucket* buckets = nullptr;
        size_t bucketCount = 0;
        size_t live = 0;
        size_t deleted = 0;
    };

private:
    // The bucket holding key, else the empty bucket that ends its probe. Under half the buckets are
    // ever used, so an empty one always ends the probe; before Initialize the map is a single empty
    // bucket.
    static const Bucket& Lookup(uint32_t key)
    {
        const Bucket* buckets = s_Buckets;
        const size_t mask = s_Mask;
        size_t index = Hash(key) & mask;
        for (size_t step = 1;; ++step)
        {
            const Bucket& bucket = buckets[index];
            if (bucket.key == key || bucket.key == kEmptyKey)
                return bucket;
            index = (index + step) & mask;
        }
    }

    // The record's buckets and mask again, so that a lookup reads them without going through it.
    static void PublishBuckets() { s_Buckets = s_Map->buckets, s_Mask = s_Map->bucketCount - 1; }
    static Map s_Unset;
    static Map* s_Map;
    static const Bucket* s_Buckets;
    static size_t s_Mask;
};

/*
 * Hands out fixed-size items from larger blocks obtained through the caller's hooks. Each block
 * begins with a pointer to the block made before it, and each free item holds the pointer to the
 * next free one in its own first bytes. bucketAlloc pops the head of that list and bucketFree
 * pushes onto it, so the item freed last is reused first. Deleting the pool releases every block,
 * whether or not its items were returned.
 */
#include "Runtime/Meshes/Geometry/TessBucketAlloc.h"

#include <cstddef>

#include "Runtime/Meshes/Geometry/Tessellator.h"

int ClampTessBucketItems(int items, int defaultItems)
{
    // Only zero picks the default; a negative count ends up as 16.
    if (items == 0)
        items = defaultItems;
    if (items < 16)
        return 16;
    if (items > 4096)
        return 4096;
    return items;
}

namespace
{
bool CreateBucket(BucketAlloc* pool)
{
    const size_t bytes = size_t(pool->itemSize) * pool->itemsPerBucket + sizeof(void*);
    // The hook takes an unsigned int, so a larger byte count would be cut short by the conversion.
    if (bytes > 0xffffffffu)
        return false;
    unsigned char* bucket = static_cast<unsigned char*>(pool->hooks->allocFn(pool->hooks->context, unsigned(bytes)));
    if (bucket == nullptr)
        return false;
    *reinterpret_cast<void**>(bucket) = pool->bucketList;
    pool->bucketList = bucket;

    // Link from the top down so that the lowest address is handed out first.
    unsigned char* items = bucket + sizeof(void*);
    void* head = pool->freeItems;
    // Testing before the decrement takes in index 0 and stops there without wrapping the unsigned
    // counter.
    for (unsigned int i = pool->itemsPerBucket; i-- > 0;)
    {
        unsigned char* item = items + size_t(i) * pool->itemSize;
        *reinterpret_cast<void**>(item) = head;
        head = item;
    }
    pool->freeItems = head;
    return true;
}
} // namespace

BucketAlloc* createBucketAlloc(TESSalloc* hooks, const char* name, unsigned int itemSize, unsigned int itemsPerBucket)
{
    BucketAlloc* pool = static_cast<BucketAlloc*>(hooks->allocFn(hooks->context, sizeof(BucketAlloc)));
    if (pool == nullptr)
        return nullptr;
    pool->freeItems = nullptr;
    pool->bucketList = nullptr;
    // Keep items pointer-aligned: the free list is stored in them.
    unsigned int size = itemSize < sizeof(void*) ? unsigned(sizeof(void*)) : itemSize;
    // Rounds up to a multiple of the pointer size: with 8-byte pointers, 20 becomes 27 / 8 * 8 =
    // 24.
    size = unsigned((size + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*));
    pool->itemSize = size;
    pool->itemsPerBucket = itemsPerBucket == 0 ? 1 : itemsPerBucket;
    pool->name = name;
    pool->hooks = hooks;
    // CreateBucket reads the sizes, the hooks and both list heads, so they are all set before this
    // call.
    if (!CreateBucket(pool))
    {
        hooks->freeFn(hooks->context, pool);
        return nullptr;
    }
    return pool;
}

void* bucketAlloc(BucketAlloc* pool)
{
    // A new bucket is made before the last free item goes, as the pool always has done.
    if (pool->freeItems == nullptr || *static_cast<void**>(pool->freeItems) == nullptr)
    {
        if (!CreateBucket(pool))
            return nullptr;
    }
    void* item = pool->freeItems;
    // The link lies inside the item, so it must be read before the caller overwrites it.
    pool->freeItems = *static_cast<void**>(item);
    return item;
}

void bucketFree(BucketAlloc* pool, void* item)
{
    *static_cast<void**>(item) = pool->freeItems;
    pool->freeItems = item;
}

void deleteBucketAlloc(BucketAlloc* pool)
{
    TESSalloc* hooks = pool->hooks;
    void* bucket = pool->bucketList;
    while (bucket != nullptr)
    {
        // Read first, since the link is freed along with its bucket.
        void* next = *static_cast<void**>(bucket);
        hooks->freeFn(hooks->context, bucket);
        bucket = next;
    }
    hooks->freeFn(hooks->context, pool);
}

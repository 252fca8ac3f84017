#pragma once
// Pools of equal-sized items for the tessellator, allocated a bucket at a time through the hooks.
// Items go back to the free list only; memory returns to the hooks when the pool is deleted.
struct TESSalloc;

struct BucketAlloc
{
    void* freeItems;
    void* bucketList;
    unsigned int itemSize;
    unsigned int itemsPerBucket;
    const char* name;
    TESSalloc* hooks;
};

// Null when the record or its first bucket cannot be allocated. Items smaller than a pointer are
// raised to one.
BucketAlloc* createBucketAlloc(TESSalloc* hooks, const char* name, unsigned int itemSize, unsigned int itemsPerBucket);
// A free item, or null when a needed new bucket cannot be allocated.
void* bucketAlloc(BucketAlloc* pool);
void bucketFree(BucketAlloc* pool, void* item);
void deleteBucketAlloc(BucketAlloc* pool);

// Bucket sizes: 0 gives the default, then clamped to 16 ... 4096.
int ClampTessBucketItems(int items, int defaultItems);

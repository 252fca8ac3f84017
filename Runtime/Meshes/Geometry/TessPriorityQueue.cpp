/*
 * Keeps vertices or other opaque keys in smallest-first order through two stores that share one
 * comparison callback. Until pqInit, pqInsert appends to sortedKeys; pqInit then sorts pointers to
 * those keys in descending order, so the smallest is taken by shortening the count. Later
 * insertions go to a binary heap, and pqMinimum and pqExtractMin compare the front of both stores.
 * Entries can be deleted by handle: the heap maps handles to positions and back, while a sorted
 * key is nulled in place and skipped later. All memory comes from the caller's hooks.
 */
#include "Runtime/Meshes/Geometry/TessPriorityQueue.h"

#include <cstddef>
#include <cstdint>

#include "Runtime/Meshes/Geometry/Tessellator.h"

namespace
{
// The hook takes an unsigned byte count, so a request too large for the cast yields null, which
// callers handle like exhausted memory.
void* AllocArray(TESSalloc* hooks, size_t count, size_t elementSize)
{
    const size_t bytes = count * elementSize;
    if (count > 0x7fffffffu || bytes > 0xffffffffu)
        return nullptr;
    return hooks->allocFn(hooks->context, unsigned(bytes));
}

// Null also when the hooks have no reallocFn; the insert functions then report a failed insertion
// and keep their old array pointer.
void* ReallocArray(TESSalloc* hooks, void* pointer, size_t count, size_t elementSize)
{
    const size_t bytes = count * elementSize;
    if (hooks->reallocFn == nullptr || count > 0x7fffffffu || bytes > 0xffffffffu)
        return nullptr;
    return hooks->reallocFn(hooks->context, pointer, unsigned(bytes));
}

// Sinks the entry at curr until no child is smaller. The moving handle stays aside in hCurr while
// smaller children shift up, and is written once at its final place. Each shift updates both
// arrays, keeping handles[positions[i].handle].node equal to i, which deletion by handle relies
// on.
void FloatDown(PriorityQHeap* heap, int curr)
{
    PQnode* n = heap->positions;
    PQhandleElem* h = heap->handles;
    const int hCurr = n[curr].handle;
    for (;;)
    {
        int child = curr << 1;
        // With child below count a right sibling exists at child + 1; the smaller of the two must
        // rise, or it would end up beneath a larger key.
        if (child < heap->count && heap->lessOrEqual(h[n[child + 1].handle].key, h[n[child].handle].key))
            ++child;
        if (child > heap->count || heap->lessOrEqual(h[hCurr].key, h[n[child].handle].key))
        {
            n[curr].handle = hCurr;
            h[hCurr].node = curr;
            break;
        }
        const int hChild = n[child].handle;
        n[curr].handle = hChild;
        h[hChild].node = curr;
        curr = child;
    }
}

// The mirror of FloatDown: larger parents move down into the gap. Position 1 is the root, so a
// parent of 0 ends the climb.
void FloatUp(PriorityQHeap* heap, int curr)
{
    PQnode* n = heap->positions;
    PQhandleElem* h = heap->handles;
    const int hCurr = n[curr].handle;
    for (;;)
    {
        const int parent = curr >> 1;
        if (parent == 0 || heap->lessOrEqual(h[n[parent].handle].key, h[hCurr].key))
        {
            n[curr].handle = hCurr;
            h[hCurr].node = curr;
            break;
        }
        const int hParent = n[parent].handle;
        n[curr].handle = hParent;
        h[hParent].node = curr;
        curr = parent;
    }
}
} // namespace

PriorityQHeap* pqHeapNewPriorityQ(TESSalloc* hooks, int size, PQlessOrEqual lessOrEqual)
{
    if (size < 1)
        size = 1;
    PriorityQHeap* heap = static_cast<PriorityQHeap*>(hooks->allocFn(hooks->context, sizeof(PriorityQHeap)));
    if (heap == nullptr)
        return nullptr;
    heap->count = 0;
    heap->capacity = size;
    // One element more than size, because positions and handles are numbered from 1.
    heap->positions = static_cast<PQnode*>(AllocArray(hooks, size_t(size) + 1, sizeof(PQnode)));
    heap->handles = static_cast<PQhandleElem*>(AllocArray(hooks, size_t(size) + 1, sizeof(PQhandleElem)));
    if (heap->positions == nullptr || heap->handles == nullptr)
    {
        pqHeapDeletePriorityQ(hooks, heap);
        return nullptr;
    }
    heap->initialized = false;
    heap->freeHandles = 0;
    heap->lessOrEqual = lessOrEqual;
    // An empty heap yields null through handle 1.
    heap->positions[1].handle = 1;
    heap->handles[1].key = nullptr;
    heap->handles[1].node = 1;
    return heap;
}

void pqHeapDeletePriorityQ(TESSalloc* hooks, PriorityQHeap* heap)
{
    if (heap->handles != nullptr)
        hooks->freeFn(hooks->context, heap->handles);
    if (heap->positions != nullptr)
        hooks->freeFn(hooks->context, heap->positions);
    hooks->freeFn(hooks->context, heap);
}

// Builds the heap bottom up, so both subtrees of i are already in order when i sinks. Until the
// flag is set, pqHeapInsert only appends.
void pqHeapInit(PriorityQHeap* heap)
{
    for (int i = heap->count; i >= 1; --i)
        FloatDown(heap, i);
    heap->initialized = true;
}

int pqHeapInsert(TESSalloc* hooks, PriorityQHeap* heap, PQkey key)
{
    const int curr = heap->count + 1;
    if (int64_t(curr) * 2 > heap->capacity)
    {
        // Both arrays keep room for children of every entry: FloatDown reads position 2 * count.
        const int newCapacity = heap->capacity << 1;
        if (heap->capacity > 0x3fffffff)
            return kInvalidQueueHandle;
        PQnode* positions =
            static_cast<PQnode*>(ReallocArray(hooks, heap->positions, size_t(newCapacity) + 1, sizeof(PQnode)));
        if (positions == nullptr)
            return kInvalidQueueHandle;
        // Stored at once, since the old block may be gone even if the next reallocation fails. The
        // capacity rises only when both arrays have grown, so a failure in between leaves a usable
        // heap.
        heap->positions = positions;
        PQhandleElem* handles = static_cast<PQhandleElem*>(
            ReallocArray(hooks, heap->handles, size_t(newCapacity) + 1, sizeof(PQhandleElem)));
        if (handles == nullptr)
            return kInvalidQueueHandle;
        heap->handles = handles;
        heap->capacity = newCapacity;
    }
    heap->count = curr;

    int handle;
    if (heap->freeHandles == 0)
    {
        // With no recycled handles, 1 to count - 1 are all in use, so curr is the next unused one.
        handle = curr;
    }
    else
    {
        handle = heap->freeHandles;
        heap->freeHandles = heap->handles[handle].node;
    }
    heap->positions[curr].handle = handle;
    heap->handles[handle].node = curr;
    heap->handles[handle].key = key;
    if (heap->initialized)
        FloatUp(heap, curr);
    return handle;
}

// Moves the last entry to the root and sinks it. On an empty heap, position 1 still names a handle
// whose key is null, so null comes back.
PQkey pqHeapExtractMin(PriorityQHeap* heap)
{
    PQnode* n = heap->positions;
    PQhandleElem* h = heap->handles;
    const int hMin = n[1].handle;
    PQkey min = h[hMin].key;
    if (heap->count > 0)
    {
        n[1].handle = n[heap->count].handle;
        h[n[1].handle].node = 1;

        h[hMin].key = nullptr;
        // Must follow the write to node above: when the last entry is taken, hMin is also the
        // handle at the root, and its node has to end up as the free-list link.
        h[hMin].node = heap->freeHandles;
        heap->freeHandles = hMin;

        if (--heap->count > 0)
            FloatDown(heap, 1);
    }
    return min;
}

// The handle must be live, because a recycled one holds a free-list link in node instead of a
// position.
void pqHeapDelete(PriorityQHeap* heap, int hCurr)
{
    PQnode* n = heap->positions;
    PQhandleElem* h = heap->handles;
    const int curr = h[hCurr].node;
    n[curr].handle = n[heap->count].handle;
    h[n[curr].handle].node = curr;

    if (curr <= --heap->count)
    {
        // The last entry may come from another subtree and be smaller than its new parent. With
        // keys 1, 10, 2, 11, 12, 3 in positions 1 to 6, deleting 11 puts 3 at position 4 under 10,
        // so it must rise to position 2.
        if (curr <= 1 || heap->lessOrEqual(h[n[curr >> 1].handle].key, h[n[curr].handle].key))
            FloatDown(heap, curr);
        else
            FloatUp(heap, curr);
    }
    h[hCurr].key = nullptr;
    h[hCurr].node = heap->freeHandles;
    heap->freeHandles = hCurr;
}

PriorityQ* pqNewPriorityQ(TESSalloc* hooks, int size, PQlessOrEqual lessOrEqual)
{
    if (size < 1)
        size = 1;
    PriorityQ* queue = static_cast<PriorityQ*>(hooks->allocFn(hooks->context, sizeof(PriorityQ)));
    if (queue == nullptr)
        return nullptr;
    queue->heap = pqHeapNewPriorityQ(hooks, size, lessOrEqual);
    if (queue->heap == nullptr)
    {
        hooks->freeFn(hooks->context, queue);
        return nullptr;
    }
    queue->sortedKeys = static_cast<PQkey*>(AllocArray(hooks, size_t(size), sizeof(PQkey)));
    if (queue->sortedKeys == nullptr)
    {
        pqHeapDeletePriorityQ(hooks, queue->heap);
        hooks->freeFn(hooks->context, queue);
        return nullptr;
    }
    queue->sortOrder = nullptr;
    queue->sortedCount = 0;
    queue->sortedCapacity = size;
    queue->initialized = false;
    queue->lessOrEqual = lessOrEqual;
    return queue;
}

void pqDeletePriorityQ(TESSalloc* hooks, PriorityQ* queue)
{
    if (queue->heap != nullptr)
        pqHeapDeletePriorityQ(hooks, queue->heap);
    if (queue->sortOrder != nullptr)
        hooks->freeFn(hooks->context, queue->sortOrder);
    if (queue->sortedKeys != nullptr)
        hooks->freeFn(hooks->context, queue->sortedKeys);
    hooks->freeFn(hooks->context, queue);
}

int pqInit(TESSalloc* hooks, PriorityQ* queue)
{
    // The extra element keeps the request above zero bytes when no keys were inserted. The order
    // holds pointers into sortedKeys, so negative handles keep their meaning after sorting; that
    // array must not move from here on, and later insertions leave it alone.
    queue->sortOrder = static_cast<PQkey**>(AllocArray(hooks, size_t(queue->sortedCount) + 1, sizeof(PQkey*)));
    if (queue->sortOrder == nullptr)
        return 0;

    // Keys deleted before sorting take no place in the order.
    PQkey** order = queue->sortOrder;
    int count = 0;
    for (int i = 0; i < queue->sortedCount; ++i)
    {
        if (queue->sortedKeys[i] != nullptr)
            order[count++] = &queue->sortedKeys[i];
    }

    // Descending order, so the minimum is last. The pivot choice is seeded so that equal keys come
    // out in the same order on every run.
    const PQlessOrEqual leq = queue->lessOrEqual;
    // Both ends are inclusive, so p > r is an empty range.
    struct Range
    {
        int p, r;
    };
    // The larger part is pushed and the loop goes on with the smaller, which has at most half the
    // keys. An int count can therefore stack no more than about 31 ranges.
    Range stack[50];
    int top = 0;
    unsigned int seed = 2016473283u;
    stack[top++] = {0, count - 1};
    while (--top >= 0)
    {
        int p = stack[top].p;
        int r = stack[top].r;
        // Ranges of up to 11 keys, such as p = 0 and r = 10, are left to the insertion sort below.
        while (r > p + 10)
        {
            seed = seed * 1539415821u + 1u;
            int i = p + int(seed % unsigned(r - p + 1));
            PQkey* pivot = order[i];
            order[i] = order[p];
            order[p] = pivot;
            i = p - 1;
            int j = r + 1;
            // Larger keys gather on the left. Both scans also stop at keys equal to the pivot,
            // which keeps them inside the range and splits runs of duplicates. They end with i
            // equal to j, on a key already in place, or with i one past j.
            do
            {
                do
                {
                    ++i;
                } while (!leq(*order[i], *pivot));
                do
                {
                    --j;
                } while (!leq(*pivot, *order[j]));
                PQkey* tmp = order[i];
                order[i] = order[j];
                order[j] = tmp;
            } while (i < j);
            // Undo the last swap.
            PQkey* tmp = order[i];
            order[i] = order[j];
            order[j] = tmp;
            if (i - p < r - j)
            {
                stack[top++] = {j + 1, r};
                r = i - 1;
            }
            else
            {
                stack[top++] = {p, i - 1};
                p = j + 1;
            }
        }
        for (int i = p + 1; i <= r; ++i)
        {
            PQkey* pivot = order[i];
            int j = i;
            for (; j > p && !leq(*pivot, *order[j - 1]); --j)
                order[j] = order[j - 1];
            order[j] = pivot;
        }
    }
    // From here the count refers to entries of sortOrder, without the deleted keys, and no longer
    // to slots of sortedKeys.
    queue->sortedCount = count;
    queue->sortedCapacity = count;
    queue->initialized = true;
    // The heap is still empty, as earlier keys went to sortedKeys; this only makes later
    // insertions float into place.
    pqHeapInit(queue->heap);
    return 1;
}

int pqInsert(TESSalloc* hooks, PriorityQ* queue, PQkey key)
{
    if (queue->initialized)
        return pqHeapInsert(hooks, queue->heap, key);
    const int curr = queue->sortedCount;
    // Grows one key early: a queue created for 8 keys takes 7 and needs reallocFn for the eighth.
    if (curr + 1 >= queue->sortedCapacity)
    {
        // Doubling anything larger would overflow an int.
        if (queue->sortedCapacity > 0x3fffffff)
            return kInvalidQueueHandle;
        const int newCapacity = queue->sortedCapacity << 1;
        PQkey* keys = static_cast<PQkey*>(ReallocArray(hooks, queue->sortedKeys, size_t(newCapacity), sizeof(PQkey)));
        if (keys == nullptr)
            return kInvalidQueueHandle;
        queue->sortedKeys = keys;
        queue->sortedCapacity = newCapacity;
    }
    queue->sortedCount = curr + 1;
    queue->sortedKeys[curr] = key;
    // Offset by one so that the first handle is -1, not 0. The third key, at index 2, gets -3, and
    // pqDelete turns it back with -(-3 + 1) = 2.
    return -(curr + 1);
}

namespace
{
// Keeps the last entry of the order non-null, so the minimum can be read and compared without a
// check. Keys deleted further up wait: with 9, 5, 2, deleting 5 changes nothing yet, and
// extracting 2 then drops both, leaving 9.
void DropDeletedSortedKeys(PriorityQ* queue)
{
    while (queue->sortedCount > 0 && *queue->sortOrder[queue->sortedCount - 1] == nullptr)
        --queue->sortedCount;
}
} // namespace

PQkey pqExtractMin(PriorityQ* queue)
{
    if (!queue->initialized)
        return nullptr;
    if (queue->sortedCount == 0)
        return pqHeapExtractMin(queue->heap);
    PQkey sortMin = *queue->sortOrder[queue->sortedCount - 1];
    if (!pqHeapIsEmpty(queue->heap))
    {
        PQkey heapMin = pqHeapMinimum(queue->heap);
        // On a tie the heap's key goes first.
        if (queue->lessOrEqual(heapMin, sortMin))
            return pqHeapExtractMin(queue->heap);
    }
    --queue->sortedCount;
    DropDeletedSortedKeys(queue);
    return sortMin;
}

// Makes the same choice as pqExtractMin, ties included, so the key seen here is the one the next
// extraction returns. The sweep depends on this when it merges coinciding vertices.
PQkey pqMinimum(PriorityQ* queue)
{
    if (!queue->initialized)
        return nullptr;
    if (queue->sortedCount == 0)
        return pqHeapMinimum(queue->heap);
    PQkey sortMin = *queue->sortOrder[queue->sortedCount - 1];
    if (!pqHeapIsEmpty(queue->heap))
    {
        PQkey heapMin = pqHeapMinimum(queue->heap);
        if (queue->lessOrEqual(heapMin, sortMin))
            return heapMin;
    }
    return sortMin;
}

void pqDelete(PriorityQ* queue, int handle)
{
    if (handle >= 0)
    {
        pqHeapDelete(queue->heap, handle);
        return;
    }
    queue->sortedKeys[-(handle + 1)] = nullptr;
    if (queue->initialized)
        DropDeletedSortedKeys(queue);
}

// Exact after pqInit; before it, sortedCount still includes keys that were deleted.
bool pqIsEmpty(const PriorityQ* queue)
{
    return queue->sortedCount == 0 && pqHeapIsEmpty(queue->heap);
}

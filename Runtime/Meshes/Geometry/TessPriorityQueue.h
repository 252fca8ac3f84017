#pragma once
// The sweep's event queue: keys known before pqInit are sorted once; keys inserted afterwards go
// into a binary heap. A handle of 0 or more names a heap entry, a negative handle h the sorted
// entry -h - 1; kInvalidQueueHandle reports a failed insertion. Without reallocFn neither part grows.
struct TESSalloc;

typedef void* PQkey;
typedef bool (*PQlessOrEqual)(PQkey a, PQkey b);

const int kInvalidQueueHandle = 0x0fffffff;

struct PQnode
{
    int handle;
};

struct PQhandleElem
{
    PQkey key;
    int node; // heap position, or the next free handle while recycled
};

struct PriorityQHeap
{
    PQnode* positions;
    PQhandleElem* handles;
    int count;
    int capacity;
    int freeHandles;
    bool initialized;
    PQlessOrEqual lessOrEqual;
};

struct PriorityQ
{
    PriorityQHeap* heap;
    PQkey* sortedKeys;
    PQkey** sortOrder;
    int sortedCount;
    int sortedCapacity;
    bool initialized;
    PQlessOrEqual lessOrEqual;
};

PriorityQHeap* pqHeapNewPriorityQ(TESSalloc* hooks, int size, PQlessOrEqual lessOrEqual);
void pqHeapDeletePriorityQ(TESSalloc* hooks, PriorityQHeap* heap);
void pqHeapInit(PriorityQHeap* heap);
int pqHeapInsert(TESSalloc* hooks, PriorityQHeap* heap, PQkey key);
PQkey pqHeapExtractMin(PriorityQHeap* heap);
void pqHeapDelete(PriorityQHeap* heap, int handle);
inline PQkey pqHeapMinimum(const PriorityQHeap* heap)
{
    return heap->handles[heap->positions[1].handle].key;
}
inline bool pqHeapIsEmpty(const PriorityQHeap* heap)
{
    return heap->count == 0;
}

// Null on failure, with everything it took released.
PriorityQ* pqNewPriorityQ(TESSalloc* hooks, int size, PQlessOrEqual lessOrEqual);
void pqDeletePriorityQ(TESSalloc* hooks, PriorityQ* queue);
// Sorts the keys inserted so far; 1, or 0 when memory runs out.
int pqInit(TESSalloc* hooks, PriorityQ* queue);
int pqInsert(TESSalloc* hooks, PriorityQ* queue, PQkey key);
// The smallest key (null when empty); valid after pqInit.
PQkey pqExtractMin(PriorityQ* queue);
PQkey pqMinimum(PriorityQ* queue);
void pqDelete(PriorityQ* queue, int handle);
bool pqIsEmpty(const PriorityQ* queue);

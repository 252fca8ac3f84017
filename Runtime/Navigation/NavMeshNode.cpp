/*
 * Nodes are taken in order from one array and chained per hash bucket by 16-bit indices, so a
 * reference keeps its one node until clear(). A search gets nodes from the pool, sets their totals
 * and orders them in the queue, which stores bare pointers into the pool. Clear both together,
 * since a cleared pool hands the same nodes out again.
 */
#include "Runtime/Navigation/NavMeshNode.h"

#include <cstring>

uint64_t dtHashRef(dtNavRef key)
{
    // The pool keeps just the low bits of the result, so the right shifts fold the high bits of
    // the reference down into them.
    key = ~key + (key << 18);
    key ^= key >> 31;
    key *= 21;
    key ^= key >> 11;
    key *= 65;
    key ^= key >> 22;
    return key;
}

dtNodePool::dtNodePool(int maxNodes, int hashSize) : m_MaxNodes(maxNodes), m_HashSize(hashSize)
{
    m_Nodes = static_cast<dtNode*>(dtAlloc(int(sizeof(dtNode)) * maxNodes));
    m_Next = static_cast<uint16_t*>(dtAlloc(int(sizeof(uint16_t)) * maxNodes));
    m_First = static_cast<uint16_t*>(dtAlloc(int(sizeof(uint16_t)) * hashSize));
    if (m_Next != nullptr)
        memset(m_Next, 0xFF, sizeof(uint16_t) * size_t(maxNodes));
    if (m_First != nullptr)
        memset(m_First, 0xFF, sizeof(uint16_t) * size_t(hashSize));
}

dtNodePool::~dtNodePool()
{
    dtFree(m_Nodes);
    dtFree(m_Next);
    dtFree(m_First);
}

void dtNodePool::clear()
{
    // m_Next needs no reset, because getNode writes a node's link before the node enters a chain.
    memset(m_First, 0xFF, sizeof(uint16_t) * size_t(m_HashSize));
    m_NodeCount = 0;
}

dtNode* dtNodePool::findNode(dtNavRef id)
{
    // The mask reaches every bucket only if m_HashSize is a power of two: 64 gives mask 63 and
    // buckets 0 to 63.
    const uint32_t bucket = uint32_t(dtHashRef(id) & uint64_t(m_HashSize - 1));
    for (uint16_t i = m_First[bucket]; i != 0xFFFF; i = m_Next[i])
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    return nullptr;
}

dtNode* dtNodePool::getNode(dtNavRef id)
{
    const uint32_t bucket = uint32_t(dtHashRef(id) & uint64_t(m_HashSize - 1));
    for (uint16_t i = m_First[bucket]; i != 0xFFFF; i = m_Next[i])
        if (m_Nodes[i].id == id)
            return &m_Nodes[i];
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    // The index must stay below 0xFFFF, the end mark of a chain, which limits a pool to 65535
    // nodes. The position is left for the caller to fill.
    const uint16_t i = uint16_t(m_NodeCount++);
    dtNode& node = m_Nodes[i];
    node.cost = 0.0f;
    node.total = 0.0f;
    node.parentAndFlags = 0;
    node.id = id;
    m_Next[i] = m_First[bucket];
    m_First[bucket] = i;
    return &node;
}

dtNodeQueue::dtNodeQueue(int capacity) : m_Capacity(capacity)
{
    m_Heap = static_cast<dtNode**>(dtAlloc(int(sizeof(dtNode*)) * (capacity + 1)));
}

dtNodeQueue::~dtNodeQueue() { dtFree(m_Heap); }

void dtNodeQueue::bubbleUp(int i, dtNode* node)
{
    int parent = (i - 1) / 2;
    while (i > 0 && m_Heap[parent]->total > node->total)
    {
        m_Heap[i] = m_Heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_Heap[i] = node;
}

void dtNodeQueue::trickleDown(int i, dtNode* node)
{
    // The hole sinks to a leaf along the smaller children without a look at node; bubbleUp then
    // lifts node from there to its place.
    int child = 2 * i + 1;
    while (child < m_Size)
    {
        if (child + 1 < m_Size && m_Heap[child]->total > m_Heap[child + 1]->total)
            ++child;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = 2 * i + 1;
    }
    bubbleUp(i, node);
}

dtNode* dtNodeQueue::pop()
{
    // The queue must not be empty here.
    dtNode* result = m_Heap[0];
    --m_Size;
    if (m_Size > 0)
        trickleDown(0, m_Heap[m_Size]);
    return result;
}

void dtNodeQueue::push(dtNode* node)
{
    if (m_Size >= m_Capacity + 1)
        return; // the pool has no more nodes than the heap has room for
    ++m_Size;
    bubbleUp(m_Size - 1, node);
}

void dtNodeQueue::modify(dtNode* node)
{
    // The node is found by a linear scan and can only move up, so its total may have dropped since
    // the push but must not have risen.
    for (int i = 0; i < m_Size; ++i)
        if (m_Heap[i] == node)
        {
            bubbleUp(i, node);
            return;
        }
}

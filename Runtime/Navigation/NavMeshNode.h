#pragma once
// The path search's nodes: a fixed pool found by reference through a hash, and the open list as a
// binary min-heap on the nodes' totals. Neither allocates during a search.
#include "Runtime/Navigation/NavMeshCommon.h"

enum : uint32_t
{
    kNodeParentMask = 0x3FFFFFFFu, // pool index + 1 of the parent, 0 for none
    kNodeOpen = 1u << 30,
    kNodeClosed = 1u << 31
};

struct dtNode
{
    float pos[3];
    float cost;
    float total;
    uint32_t parentAndFlags;
    dtNavRef id;

    uint32_t parent() const { return parentAndFlags & kNodeParentMask; }
    void setParent(uint32_t index) { parentAndFlags = (parentAndFlags & ~kNodeParentMask) | (index & kNodeParentMask); }
    uint32_t flags() const { return parentAndFlags & (kNodeOpen | kNodeClosed); }
};

// The hash bucket of a reference (64-bit integer mix), before masking.
uint64_t dtHashRef(dtNavRef ref);

class dtNodePool
{
public:
    // Construction leaves the pool unusable (ok() false) when memory cannot be had.
    dtNodePool(int maxNodes, int hashSize);
    dtNodePool(const dtNodePool&) = delete;
    dtNodePool& operator=(const dtNodePool&) = delete;
    ~dtNodePool();
    bool ok() const { return m_Nodes != nullptr && m_First != nullptr && m_Next != nullptr; }

    void clear();
    dtNode* findNode(dtNavRef id);
    dtNode* getNode(dtNavRef id);
    uint32_t getNodeIdx(const dtNode* node) const { return node != nullptr ? uint32_t(node - m_Nodes) + 1 : 0; }
    dtNode* getNodeAtIdx(uint32_t index) { return index != 0 ? &m_Nodes[index - 1] : nullptr; }
    int getNodeCount() const { return m_NodeCount; }
    int getMaxNodes() const { return m_MaxNodes; }
    int getHashSize() const { return m_HashSize; }
    // The chains behind the hash: the first node (pool index) of a bucket and the next of a node,
    // 0xFFFF ending a chain.
    uint16_t getFirst(int bucket) const { return m_First[bucket]; }
    uint16_t getNext(int index) const { return m_Next[index]; }
    const dtNode* getNodeAtIdx(uint32_t index) const { return index != 0 ? &m_Nodes[index - 1] : nullptr; }

private:
    dtNode* m_Nodes = nullptr;
    uint16_t* m_First = nullptr;
    uint16_t* m_Next = nullptr;
    int m_MaxNodes = 0;
    int m_HashSize = 0;
    int m_NodeCount = 0;
};

class dtNodeQueue
{
public:
    explicit dtNodeQueue(int capacity);
    dtNodeQueue(const dtNodeQueue&) = delete;
    dtNodeQueue& operator=(const dtNodeQueue&) = delete;
    ~dtNodeQueue();
    bool ok() const { return m_Heap != nullptr; }

    void clear() { m_Size = 0; }
    bool empty() const { return m_Size == 0; }
    dtNode* top() { return m_Heap[0]; }
    dtNode* pop();
    void push(dtNode* node);
    void modify(dtNode* node);

private:
    void bubbleUp(int i, dtNode* node);
    void trickleDown(int i, dtNode* node);

    dtNode** m_Heap = nullptr;
    int m_Capacity = 0;
    int m_Size = 0;
};

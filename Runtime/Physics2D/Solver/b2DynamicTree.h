#pragma once
// A bounding-volume tree of fat boxes: every internal node has two children, leaves are the
// proxies, kept balanced by rotations as leaves come and go. Nodes live in one array addressed by
// index (a proxy's index is its leaf's, stable while it lives), grown by doubling. Queries walk it
// with a stack of 256 entries on the machine stack that spills into solver memory beyond that.
#include <cstdint>
#include <cstring>

#include "Runtime/Physics2D/Solver/b2Math.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"

constexpr int32_t b2_nullNode = -1;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    b2AABB aabb;
    // The parent, or the next free node while on the free list.
    union
    {
        int32_t parent;
        int32_t next;
    };
    int32_t child1;
    int32_t child2;
    // 0 for a leaf, -1 for a free node.
    int32_t height;
};
// Two nodes a cache line: the queries are bound by the loads of the nodes they open, so the proxies'
// user data lives in an array of its own.
static_assert(sizeof(b2TreeNode) == 32, "a tree node is half a cache line");

// The traversal stack: the first entries on the machine stack, doubled in solver memory beyond.
template<typename T, int32_t N>
class b2GrowableStack
{
public:
    b2GrowableStack() : m_stack(m_array), m_count(0), m_capacity(N) {}
    ~b2GrowableStack()
    {
        if (m_stack != m_array)
            b2Free(m_stack);
    }
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    void Push(const T& element)
    {
        if (m_count == m_capacity)
        {
            T* old = m_stack;
            m_capacity *= 2;
            m_stack = static_cast<T*>(b2Alloc(m_capacity * int32_t(sizeof(T))));
            std::memcpy(static_cast<void*>(m_stack), old, size_t(m_count) * sizeof(T));
            if (old != m_array)
                b2Free(old);
        }
        m_stack[m_count++] = element;
    }
    T Pop() { return m_stack[--m_count]; }
    int32_t GetCount() const { return m_count; }

private:
    T* m_stack;
    T m_array[N];
    int32_t m_count;
    int32_t m_capacity;
};

class b2DynamicTree
{
public:
    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    // A leaf with the box grown by 0.1 on every side.
    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    // True when the box left the fat box and the leaf went back in with a new one, grown by 0.1
    // and stretched twice the displacement in the direction of motion.
    bool MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);

    void* GetUserData(int32_t proxyId) const { return m_userData[proxyId]; }
    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_nodes[proxyId].aabb; }

    // callback->QueryCallback(proxyId) for each leaf whose fat box overlaps (touching counts);
    // false stops.
    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const;
    // callback->RayCastCallback(subInput, proxyId) for each leaf the ray may reach: 0 stops, a
    // positive value clips the ray there, a negative one leaves it as it was.
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

    // The root's height, 0 when empty.
    int32_t GetHeight() const { return m_root == b2_nullNode ? 0 : m_nodes[m_root].height; }
    // The largest height difference between two children.
    int32_t GetMaxBalance() const;
    // The nodes' perimeters summed over the root's, 0 when empty.
    float GetAreaRatio() const;
    int32_t ComputeHeight() const;
    // Throws the inner nodes away and pairs the leaves again, closest unions first.
    void RebuildBottomUp();
    void ShiftOrigin(const b2Vec2& newOrigin);
    // Invariant checks of the dev and sanitizer builds (without checks they answer true and cost
    // nothing). Structure: parents and children point at each other, leaves have no children and
    // height 0, the root has no parent. Metrics: every inner node's height is 1 + its taller
    // child's and its box is exactly the union of its children's. Validate checks the whole tree,
    // the free list and the node count, and ends the process when one fails.
    bool ValidateStructure(int32_t index) const;
    bool ValidateMetrics(int32_t index) const;
    void Validate() const;

    int32_t GetRoot() const { return m_root; }
    int32_t GetNodeCapacity() const { return m_nodeCapacity; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    const b2TreeNode& GetNode(int32_t index) const { return m_nodes[index]; }

private:
    // The overlap test by comparisons alone: the same answer as the differences' signs (a NaN
    // touches either way) without the subtractions, on the query's hottest line.
    static bool Touches(const b2AABB& a, const b2AABB& b)
    {
        return !(b.lowerBound.x > a.upperBound.x || b.lowerBound.y > a.upperBound.y ||
                 a.lowerBound.x > b.upperBound.x || a.lowerBound.y > b.upperBound.y);
    }

    // Starts loading the children of a node a query will open, which it tests then: the walk
    // waits on those loads more than on anything else.
    void PrefetchChildren(int32_t nodeId) const
    {
        const b2TreeNode& node = m_nodes[nodeId];
        if (!node.IsLeaf())
        {
            __builtin_prefetch(m_nodes + node.child1);
            __builtin_prefetch(m_nodes + node.child2);
        }
    }

    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t leaf);
    void RemoveLeaf(int32_t leaf);
    // Rotates the taller grandchild up when the children differ by more than 1; the subtree's new root.
    int32_t Balance(int32_t index);
    // From the node to the root: balanced, then its box and height from its children.
    void Refit(int32_t index);
    int32_t ComputeHeight(int32_t nodeId) const;

    int32_t m_root;
    b2TreeNode* m_nodes;
    // Beside the nodes, as many.
    void** m_userData;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
    uint32_t m_path;
    int32_t m_insertionCount;
};

template<typename T>
void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    if (m_root == b2_nullNode || !Touches(m_nodes[m_root].aabb, aabb))
        return;
    // Children are tested before they are opened, and the walk goes on into the second one it
    // meets without a trip through the stack: the leaves are met in the order of a walk that
    // pushes both children and pops the last, with fewer pushes.
    b2GrowableStack<int32_t, 256> stack;
    int32_t nodeId = m_root;
    for (;;)
    {
        const b2TreeNode* node = m_nodes + nodeId;
        if (node->IsLeaf())
        {
            if (!callback->QueryCallback(nodeId))
                return;
        }
        else
        {
            const int32_t child1 = node->child1;
            const int32_t child2 = node->child2;
            const bool touches1 = Touches(m_nodes[child1].aabb, aabb);
            if (Touches(m_nodes[child2].aabb, aabb))
            {
                if (touches1)
                {
                    PrefetchChildren(child1);
                    stack.Push(child1);
                }
                PrefetchChildren(child2);
                nodeId = child2;
                continue;
            }
            if (touches1)
            {
                PrefetchChildren(child1);
                nodeId = child1;
                continue;
            }
        }
        if (stack.GetCount() == 0)
            return;
        nodeId = stack.Pop();
    }
}

template<typename T>
void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    const b2Vec2 p1 = input.p1;
    const b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    // The ray's normal: the line misses a box whose centre lies further from it than its extents.
    const b2Vec2 v = b2Cross(1.0f, r);
    const b2Vec2 absV = b2Abs(v);
    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    {
        const b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }

    b2GrowableStack<int32_t, 256> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        const int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, segmentAABB))
            continue;
        const b2Vec2 c = node->aabb.GetCenter();
        const b2Vec2 h = node->aabb.GetExtents();
        const float separation = std::fabs(b2Dot(v, p1 - c)) - b2Dot(absV, h);
        if (separation > 0.0f)
            continue;
        if (node->IsLeaf())
        {
            b2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;
            const float value = callback->RayCastCallback(subInput, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                const b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentAABB.lowerBound = b2Min(p1, t);
                segmentAABB.upperBound = b2Max(p1, t);
            }
        }
        else
        {
            stack.Push(node->child1);
            stack.Push(node->child2);
        }
    }
}

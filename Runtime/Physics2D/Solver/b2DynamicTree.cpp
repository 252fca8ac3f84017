/*
 * Maintains the tree in two parallel arrays, nodes and user data, whose unused slots form a free
 * list. Creating or moving a proxy puts its leaf in beside the cheapest sibling under a new
 * parent; removal frees that parent and lifts the sibling. Both then refit towards the root,
 * rotating uneven nodes on the way. Growth replaces both arrays, so links are indices, and a
 * pointer or reference to a node must not be held across AllocateNode.
 */
#include "Runtime/Physics2D/Solver/b2DynamicTree.h"

#include <cstdlib>

namespace
{
// Nodes from..capacity-1 chained as free, the last ending the list.
void ChainFree(b2TreeNode* nodes, int32_t from, int32_t capacity)
{
    // Needs from < capacity, since the last node is written outside the loop. From 0 with capacity
    // 16, nodes 0 to 14 point to their successor and 15 ends the list.
    for (int32_t i = from; i < capacity - 1; ++i)
    {
        nodes[i].next = i + 1;
        nodes[i].height = -1;
    }
    nodes[capacity - 1].next = b2_nullNode;
    nodes[capacity - 1].height = -1;
}

// Forced inline: the leaf's descent and the refit call these at every level, and a call each time
// cost more than the arithmetic.
[[gnu::always_inline]] inline b2AABB Union(const b2AABB& a, const b2AABB& b)
{
    b2AABB c;
    c.Combine(a, b);
    return c;
}

[[gnu::always_inline]] inline float UnionPerimeter(const b2AABB& a, const b2AABB& b)
{
    // Gives the union's perimeter without building the box. Unit squares starting at x 0 and x 2
    // on the same row span 3 by 1, so the result is 8.
    const float w = b2MaxT(a.upperBound.x, b.upperBound.x) - b2MinT(a.lowerBound.x, b.lowerBound.x);
    const float h = b2MaxT(a.upperBound.y, b.upperBound.y) - b2MinT(a.lowerBound.y, b.lowerBound.y);
    return 2.0f * (w + h);
}
} // namespace

b2DynamicTree::b2DynamicTree()
{
    m_root = b2_nullNode;
    m_nodeCapacity = 16;
    m_nodeCount = 0;
    m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * int32_t(sizeof(b2TreeNode))));
    std::memset(static_cast<void*>(m_nodes), 0, size_t(m_nodeCapacity) * sizeof(b2TreeNode));
    m_userData = static_cast<void**>(b2Alloc(m_nodeCapacity * int32_t(sizeof(void*))));
    std::memset(static_cast<void*>(m_userData), 0, size_t(m_nodeCapacity) * sizeof(void*));
    ChainFree(m_nodes, 0, m_nodeCapacity);
    m_freeList = 0;
    m_path = 0;
    m_insertionCount = 0;
}

b2DynamicTree::~b2DynamicTree()
{
    b2Free(m_userData);
    b2Free(m_nodes);
}

int32_t b2DynamicTree::AllocateNode()
{
    // An empty free list means every slot is in use, so m_nodeCount equals the old capacity and
    // the copies below take everything. Growing from 16 to 32 chains slots 16 to 31 and makes 16
    // the new head.
    if (m_freeList == b2_nullNode)
    {
        b2TreeNode* old = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = static_cast<b2TreeNode*>(b2Alloc(m_nodeCapacity * int32_t(sizeof(b2TreeNode))));
        std::memcpy(static_cast<void*>(m_nodes), old, size_t(m_nodeCount) * sizeof(b2TreeNode));
        b2Free(old);
        void** oldUserData = m_userData;
        m_userData = static_cast<void**>(b2Alloc(m_nodeCapacity * int32_t(sizeof(void*))));
        std::memcpy(static_cast<void*>(m_userData), oldUserData, size_t(m_nodeCount) * sizeof(void*));
        b2Free(oldUserData);
        ChainFree(m_nodes, m_nodeCount, m_nodeCapacity);
        m_freeList = m_nodeCount;
    }
    const int32_t nodeId = m_freeList;
    b2TreeNode& node = m_nodes[nodeId];
    // The successor must be read before parent is written, because next and parent share storage.
    // The box is left as it was; the callers fill it in.
    m_freeList = node.next;
    node.parent = b2_nullNode;
    node.child1 = b2_nullNode;
    node.child2 = b2_nullNode;
    node.height = 0;
    m_userData[nodeId] = nullptr;
    ++m_nodeCount;
    return nodeId;
}

void b2DynamicTree::FreeNode(int32_t nodeId)
{
    // Overwrites parent through the shared storage, so a caller must read the node's links first.
    // Height -1 is what lets loops over the whole array skip the slot. The slot goes to the head
    // of the list and is the next one handed out.
    m_nodes[nodeId].next = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

int32_t b2DynamicTree::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32_t proxyId = AllocateNode();
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    // Taken after AllocateNode, which may move the array, and not used after InsertLeaf, which may
    // move it again.
    b2TreeNode& node = m_nodes[proxyId];
    node.aabb.lowerBound = aabb.lowerBound - r;
    node.aabb.upperBound = aabb.upperBound + r;
    m_userData[proxyId] = userData;
    node.height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

void b2DynamicTree::DestroyProxy(int32_t proxyId)
{
    // The leaf must be unlinked while its parent index is still intact; freeing it first would
    // overwrite that index with the free list's link.
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

bool b2DynamicTree::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    // Small motions inside the fat box cost only this test, and the displacement is then ignored.
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;
    // The leaf keeps its slot, so the proxy's index stays valid. The parent freed here is the slot
    // InsertLeaf takes back, so a move does not grow the arrays.
    RemoveLeaf(proxyId);
    b2AABB b = aabb;
    const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    b.lowerBound = b.lowerBound - r;
    b.upperBound = b.upperBound + r;
    // Stretches only the side being moved towards: with a margin of 0.1 and a multiplier of 2, a
    // box from 0 to 1 moving by 1 in x becomes -0.1 to 3.1. A negative displacement lowers the
    // lower bound instead.
    const b2Vec2 d = b2_aabbMultiplier * displacement;
    if (d.x < 0.0f)
        b.lowerBound.x += d.x;
    else
        b.upperBound.x += d.x;
    if (d.y < 0.0f)
        b.lowerBound.y += d.y;
    else
        b.upperBound.y += d.y;
    m_nodes[proxyId].aabb = b;
    InsertLeaf(proxyId);
    return true;
}

void b2DynamicTree::InsertLeaf(int32_t leaf)
{
    ++m_insertionCount;
    if (m_root == b2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = b2_nullNode;
        return;
    }

    // The sibling: descend while a child's cost of taking the leaf beats a new parent here.
    const b2AABB leafAABB = m_nodes[leaf].aabb;
    int32_t index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        const int32_t child1 = m_nodes[index].child1;
        const int32_t child2 = m_nodes[index].child2;
        const float area = m_nodes[index].aabb.GetPerimeter();
        const float combinedArea = UnionPerimeter(m_nodes[index].aabb, leafAABB);
        const float cost = 2.0f * combinedArea;
        // What every ancestor box down to this node pays for the leaf passing below it. With
        // perimeter 10 growing to 12, pairing here costs 24 and going down adds 4 to either
        // child's cost.
        const float inheritanceCost = 2.0f * (combinedArea - area);
        const auto childCost = [&](int32_t child)
        {
            // A leaf child would need a new parent, so the whole union counts; an inner child
            // already has a box, so only its growth does. A leaf with union 8 costs 8 + 4 = 12 in
            // the case above, which beats 24, so the descent goes on.
            const float grown = UnionPerimeter(leafAABB, m_nodes[child].aabb);
            if (m_nodes[child].IsLeaf())
                return grown + inheritanceCost;
            return grown - m_nodes[child].aabb.GetPerimeter() + inheritanceCost;
        };
        const float cost1 = childCost(child1);
        const float cost2 = childCost(child2);
        // Stops only if pairing here is strictly cheaper than both children; on a tie it goes on
        // down, and equal children lead to child2.
        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }
    const int32_t sibling = index;

    const int32_t oldParent = m_nodes[sibling].parent;
    // May move the node array, which is why everything here goes through indices and the leaf's
    // box was copied.
    const int32_t newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].aabb = Union(leafAABB, m_nodes[sibling].aabb);
    m_nodes[newParent].height = m_nodes[sibling].height + 1;
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;
    // The old parent's slot must now name the new parent; a sibling without a parent was the root,
    // so the new parent becomes the root.
    if (oldParent != b2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
        m_root = newParent;

    Refit(m_nodes[leaf].parent);
}

void b2DynamicTree::RemoveLeaf(int32_t leaf)
{
    // A lone leaf has no parent to free, and the tree is simply empty. The leaf itself stays
    // allocated in either case, for MoveProxy to insert again or DestroyProxy to free.
    if (leaf == m_root)
    {
        m_root = b2_nullNode;
        return;
    }
    // Both links are read before FreeNode(parent) reuses the parent field.
    const int32_t parent = m_nodes[leaf].parent;
    const int32_t grandParent = m_nodes[parent].parent;
    const int32_t sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;
    if (grandParent != b2_nullNode)
    {
        if (m_nodes[grandParent].child1 == parent)
            m_nodes[grandParent].child1 = sibling;
        else
            m_nodes[grandParent].child2 = sibling;
        m_nodes[sibling].parent = grandParent;
        FreeNode(parent);
        Refit(grandParent);
    }
    else
    {
        // The sibling's subtree is unchanged and nothing lies above it, so no refit is needed.
        m_root = sibling;
        m_nodes[sibling].parent = b2_nullNode;
        FreeNode(parent);
    }
}

void b2DynamicTree::Refit(int32_t index)
{
    // Climbs from the lowest changed node, so both children are already right when a node is
    // computed. Balance may put another node in this place, and the walk goes on from the one it
    // returns.
    while (index != b2_nullNode)
    {
        // Only a node of height 2 or more can rotate: the call is spared the lower ones.
        if (m_nodes[index].height >= 2)
            index = Balance(index);
        b2TreeNode& node = m_nodes[index];
        const b2TreeNode& child1 = m_nodes[node.child1];
        const b2TreeNode& child2 = m_nodes[node.child2];
        node.height = 1 + b2MaxT(child1.height, child2.height);
        node.aabb = Union(child1.aabb, child2.aabb);
        index = node.parent;
    }
}

int32_t b2DynamicTree::Balance(int32_t iA)
{
    b2TreeNode* A = m_nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;
    const int32_t iB = A->child1;
    const int32_t iC = A->child2;
    b2TreeNode* B = m_nodes + iB;
    b2TreeNode* C = m_nodes + iC;
    // Positive when the second child is taller. With B of height 0 and C of height 2 it is 2, so C
    // is lifted; a difference of 1 is left alone.
    const int32_t balance = C->height - B->height;

    // Lifts the taller child `up` (with children F and G) into A's place; A keeps `stay` and
    // takes the lower of F and G in the slot `up` left.
    const auto rotate = [&](int32_t iUp, b2TreeNode* up, const b2TreeNode* stay, bool upWasSecond)
    {
        // Read before up->child1 is overwritten with A. A child to be lifted has height 2 or more,
        // so both of its children exist.
        const int32_t iF = up->child1;
        const int32_t iG = up->child2;
        b2TreeNode* F = m_nodes + iF;
        b2TreeNode* G = m_nodes + iG;

        up->child1 = iA;
        up->parent = A->parent;
        A->parent = iUp;
        // The node above, or the root index, must be pointed at the lifted child, or the subtree
        // would still be entered through A.
        if (up->parent != b2_nullNode)
        {
            if (m_nodes[up->parent].child1 == iA)
                m_nodes[up->parent].child1 = iUp;
            else
                m_nodes[up->parent].child2 = iUp;
        }
        else
            m_root = iUp;

        int32_t iKept = iF, iMoved = iG;
        // Keeping the taller grandchild near the top shortens the subtree. With B 0, F 1 and G 0,
        // A takes G and has height 1, and C ends at 2 where A stood at 3. On equal heights F is
        // the one that moves.
        if (F->height <= G->height)
        {
            iKept = iG;
            iMoved = iF;
        }
        b2TreeNode* kept = m_nodes + iKept;
        b2TreeNode* moved = m_nodes + iMoved;
        up->child2 = iKept;
        if (upWasSecond)
            A->child2 = iMoved;
        else
            A->child1 = iMoved;
        moved->parent = iA;
        // A is now a child of the lifted node, so its box and height must be finished before those
        // of `up` are derived from them.
        A->aabb = Union(stay->aabb, moved->aabb);
        up->aabb = Union(A->aabb, kept->aabb);
        A->height = 1 + b2MaxT(stay->height, moved->height);
        up->height = 1 + b2MaxT(A->height, kept->height);
    };

    if (balance > 1)
    {
        rotate(iC, C, B, true);
        return iC;
    }
    if (balance < -1)
    {
        rotate(iB, B, C, false);
        return iB;
    }
    return iA;
}

int32_t b2DynamicTree::GetMaxBalance() const
{
    int32_t maxBalance = 0;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        const b2TreeNode& node = m_nodes[i];
        // Skips free nodes (-1), leaves (0) and parents of two leaves (1), whose difference is 0.
        if (node.height <= 1)
            continue;
        const int32_t balance = std::abs(m_nodes[node.child2].height - m_nodes[node.child1].height);
        maxBalance = b2MaxT(maxBalance, balance);
    }
    return maxBalance;
}

float b2DynamicTree::GetAreaRatio() const
{
    if (m_root == b2_nullNode)
        return 0.0f;
    // Perimeter stands in for area. The root is in the sum too, so a single leaf gives 1 and
    // larger values mean more box per node to search.
    const float rootArea = m_nodes[m_root].aabb.GetPerimeter();
    float totalArea = 0.0f;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        if (m_nodes[i].height >= 0)
            totalArea += m_nodes[i].aabb.GetPerimeter();
    }
    return totalArea / rootArea;
}

int32_t b2DynamicTree::ComputeHeight(int32_t nodeId) const
{
    // Recounts from the links without reading stored heights, so Validate can compare the two. It
    // recurses once per level.
    const b2TreeNode& node = m_nodes[nodeId];
    if (node.IsLeaf())
        return 0;
    return 1 + b2MaxT(ComputeHeight(node.child1), ComputeHeight(node.child2));
}

int32_t b2DynamicTree::ComputeHeight() const
{
    return m_root == b2_nullNode ? 0 : ComputeHeight(m_root);
}

void b2DynamicTree::RebuildBottomUp()
{
    // Sized before inner nodes are freed, while m_nodeCount still covers all the leaves.
    int32_t* nodes = static_cast<int32_t*>(b2Alloc(m_nodeCount * int32_t(sizeof(int32_t))));
    int32_t count = 0;
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        // Free slots must be skipped first, since their stale child links do not tell whether they
        // were leaves.
        if (m_nodes[i].height < 0)
            continue;
        if (m_nodes[i].IsLeaf())
        {
            m_nodes[i].parent = b2_nullNode;
            nodes[count++] = i;
        }
        else
            FreeNode(i);
    }

    // Each round tries all pairs and merges one, so the work grows with the cube of the leaf
    // count. No rotation follows, so the result may be uneven.
    while (count > 1)
    {
        float minCost = b2_maxFloat;
        int32_t iMin = -1, jMin = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            const b2AABB& aabbi = m_nodes[nodes[i]].aabb;
            for (int32_t j = i + 1; j < count; ++j)
            {
                const float cost = Union(aabbi, m_nodes[nodes[j]].aabb).GetPerimeter();
                if (cost < minCost)
                {
                    iMin = i;
                    jMin = j;
                    minCost = cost;
                }
            }
        }
        const int32_t index1 = nodes[iMin];
        const int32_t index2 = nodes[jMin];
        // Finds a free slot without growing: n leaves need n - 1 parents, as many as were freed
        // above.
        const int32_t parentIndex = AllocateNode();
        b2TreeNode& parent = m_nodes[parentIndex];
        parent.child1 = index1;
        parent.child2 = index2;
        parent.height = 1 + b2MaxT(m_nodes[index1].height, m_nodes[index2].height);
        parent.aabb = Union(m_nodes[index1].aabb, m_nodes[index2].aabb);
        parent.parent = b2_nullNode;
        m_nodes[index1].parent = parentIndex;
        m_nodes[index2].parent = parentIndex;
        // Closes the gap with the last entry and puts the parent in the first slot. With count 4
        // and the pair 0 and 2, slot 2 takes entry 3, slot 0 the parent, and 3 remain.
        nodes[jMin] = nodes[count - 1];
        nodes[iMin] = parentIndex;
        --count;
    }
    if (count == 1)
        m_root = nodes[0];
    b2Free(nodes);
    Validate();
}

void b2DynamicTree::ShiftOrigin(const b2Vec2& newOrigin)
{
    for (int32_t i = 0; i < m_nodeCapacity; ++i)
    {
        // Each inner bound equals a child's bound and gets the same subtraction, so boxes remain
        // exact unions and no refit is needed.
        m_nodes[i].aabb.lowerBound -= newOrigin;
        m_nodes[i].aabb.upperBound -= newOrigin;
    }
}

bool b2DynamicTree::ValidateStructure(int32_t index) const
{
#if B2_DEV_CHECKS
    if (index == b2_nullNode)
        return true;
    if (index < 0 || index >= m_nodeCapacity)
        return false;
    if (index == m_root && m_nodes[index].parent != b2_nullNode)
        return false;
    // An explicit stack: a tree broken into a cycle must end the walk, not the machine stack.
    b2GrowableStack<int32_t, 256> stack;
    stack.Push(index);
    int32_t visited = 0;
    while (stack.GetCount() > 0)
    {
        const int32_t nodeId = stack.Pop();
        // A walk without repeats cannot visit more nodes than are allocated, so exceeding the
        // count reveals a cycle or a shared child.
        if (++visited > m_nodeCount)
            return false;
        const b2TreeNode& node = m_nodes[nodeId];
        if (node.height < 0)
            return false;
        if (node.IsLeaf())
        {
            if (node.child2 != b2_nullNode || node.height != 0)
                return false;
            continue;
        }
        const int32_t children[2] = {node.child1, node.child2};
        for (const int32_t child : children)
        {
            if (child < 0 || child >= m_nodeCapacity || m_nodes[child].parent != nodeId)
                return false;
            stack.Push(child);
        }
    }
#else
    (void)index;
#endif
    return true;
}

bool b2DynamicTree::ValidateMetrics(int32_t index) const
{
#if B2_DEV_CHECKS
    if (index == b2_nullNode)
        return true;
    // The links are checked first because the walk below follows them without range checks.
    if (!ValidateStructure(index))
        return false;
    b2GrowableStack<int32_t, 256> stack;
    stack.Push(index);
    while (stack.GetCount() > 0)
    {
        const b2TreeNode& node = m_nodes[stack.Pop()];
        if (node.IsLeaf())
            continue;
        const b2TreeNode& child1 = m_nodes[node.child1];
        const b2TreeNode& child2 = m_nodes[node.child2];
        if (node.height != 1 + b2MaxT(child1.height, child2.height))
            return false;
        b2AABB both;
        both.Combine(child1.aabb, child2.aabb);
        // Exact comparison works because a union copies its bounds from the children, with no
        // rounding to allow for.
        if (!(both.lowerBound == node.aabb.lowerBound) || !(both.upperBound == node.aabb.upperBound))
            return false;
        stack.Push(node.child1);
        stack.Push(node.child2);
    }
#else
    (void)index;
#endif
    return true;
}

void b2DynamicTree::Validate() const
{
#if B2_DEV_CHECKS
    b2Assert(ValidateStructure(m_root), "2D broad-phase tree: a parent and a child disagree.");
    b2Assert(ValidateMetrics(m_root), "2D broad-phase tree: a node's height or box is not its children's.");
    int32_t freeCount = 0;
    // The count limit ends the walk if the free list loops back on itself.
    for (int32_t freeIndex = m_freeList; freeIndex != b2_nullNode && freeCount <= m_nodeCapacity;
         freeIndex = m_nodes[freeIndex].next)
    {
        b2Assert(freeIndex >= 0 && freeIndex < m_nodeCapacity, "2D broad-phase tree: free list leaves the array.");
        b2Assert(m_nodes[freeIndex].height == -1, "2D broad-phase tree: a free node has a height.");
        ++freeCount;
    }
    // ComputeHeight recurses without a guard, so it comes after the structure check has ruled out
    // cycles.
    b2Assert(GetHeight() == ComputeHeight(), "2D broad-phase tree: the root's height is stale.");
    // Each slot must be either allocated or on the free list: 5 nodes in use out of 16 require 11
    // free ones.
    b2Assert(m_nodeCount + freeCount == m_nodeCapacity, "2D broad-phase tree: nodes lost from the array.");
#endif
}

/*
 * Sorts a terrain's mesh trees into a binary tree of boxes, parted by vertical planes. Build
 * gathers the indices of the mesh instances, and Split divides them until a node is within the
 * limit or its trees can't be parted; AddLastTree later puts the newest instance into a leaf
 * without a rebuild. Nodes hold indices into the database's instance list, so that list must keep
 * its order while they are in use.
 */
#include "Runtime/Terrain/TreeBinaryTree.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
Vector3f TreeWorldPosition(const TreeInstance& instance, const Vector3f& position, const Vector3f& size)
{
    // Example: x = 0.5 on a terrain 1000 wide that starts at x = 100 gives 600.
    return Scale(instance.position, size) + position;
}

// An index outside the prototype list counts as no mesh tree; the range is tested before the
// lookup.
bool IsMeshTree(const TreeInstance& instance, const std::vector<TreeDatabase::Prototype>& prototypes)
{
    return instance.index >= 0 && size_t(instance.index) < prototypes.size() &&
           prototypes[size_t(instance.index)].kind == TreeDatabase::kTreeKindMesh;
}
} // namespace

// Can be called again: the pointer is nulled and the list emptied, so the destructor finds nothing
// left to destroy after AddLastTree has dropped a batch.
void TreeBinaryTree::DestroyBatchMeshes()
{
    if (batchMesh != nullptr)
        DestroySingleObject(batchMesh);
    batchMesh = nullptr;
    for (Mesh* mesh : splitBatchMeshes)
        if (mesh != nullptr)
            DestroySingleObject(mesh);
    splitBatchMeshes.clear();
}

// A node owns its children, so deleting the root frees the whole tree by recursion.
TreeBinaryTree::~TreeBinaryTree()
{
    DestroyBatchMeshes();
    if (backChild != nullptr)
        TAVLO_DELETE(backChild, kMemTerrain);
    if (frontChild != nullptr)
        TAVLO_DELETE(frontChild, kMemTerrain);
}

namespace TreeBinaryTreeBuilder
{
void EncapsulateBounds(MinMaxAABB& bounds, const TreeInstance& instance,
                       const std::vector<TreeDatabase::Prototype>& prototypes, const Vector3f& position,
                       const Vector3f& size)
{
    const Vector3f p = TreeWorldPosition(instance, position, size);
    if (instance.index < 0 || size_t(instance.index) >= prototypes.size())
    {
        // An instance with an unknown prototype has no box to add, but its position still counts.
        bounds.Encapsulate(p);
        return;
    }
    const AABB& local = prototypes[size_t(instance.index)].bounds;
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    // Example: a local centre (0, 5, 0) and extent (2, 5, 2) with width 2 and height 1.5, placed
    // at (10, 0, 10), give the centre (10, 7.5, 10) and extent (4, 7.5, 4), a box from (6, 0, 6)
    // to (14, 15, 14).
    const Vector3f centre = p + Scale(local.m_Center, scale);
    const Vector3f extent = Scale(local.m_Extent, scale);
    bounds.Encapsulate(centre - extent);
    bounds.Encapsulate(centre + extent);
}

MinMaxAABB CalculateBounds(const std::vector<TreeInstance>& instances, const dynamic_array<size_t>& indices,
                           const std::vector<TreeDatabase::Prototype>& prototypes, const Vector3f& position,
                           const Vector3f& size)
{
    // With nothing to enclose, the result is a single point at the terrain's position.
    if (indices.empty())
        return MinMaxAABB(position, position);
    MinMaxAABB bounds;
    for (const size_t index : indices)
        EncapsulateBounds(bounds, instances[index], prototypes, position, size);
    return bounds;
}

// Uses the trees' positions alone, not their sizes, because Split parts the trees by where they
// stand and a wide crown would pull the centre aside.
MinMaxAABB CalculatePosBounds(const std::vector<TreeInstance>& instances, const dynamic_array<size_t>& indices,
                              const Vector3f& position, const Vector3f& size)
{
    if (indices.empty())
        return MinMaxAABB(position, position);
    MinMaxAABB bounds;
    for (const size_t index : indices)
        bounds.Encapsulate(TreeWorldPosition(instances[index], position, size));
    return bounds;
}

void Split(TreeBinaryTree& node, const Vector3f& position, const Vector3f& size, int limit)
{
    const std::vector<TreeInstance>& instances = node.database->GetInstances();
    node.nodeBounds = CalculateBounds(instances, node.instances, node.database->GetPrototypes(), position, size);
    // A negative limit counts as 0. The bounds are already set here, so a leaf has them too.
    if (node.instances.size() <= size_t(limit < 0 ? 0 : limit))
        return;
    const MinMaxAABB spread = CalculatePosBounds(instances, node.instances, position, size);
    const float hx = (spread.m_Max.x - spread.m_Min.x) * 0.5F;
    const float hz = (spread.m_Max.z - spread.m_Min.z) * 0.5F;
    // Trees on one spot can't be parted by a vertical plane, so the node stays a leaf even above
    // the limit. Height is not considered.
    if (hx <= 1e-6F && hz <= 1e-6F)
        return;
    const Vector3f normal = hx > hz ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    const Vector3f centre = (spread.m_Min + spread.m_Max) * 0.5F;
    // Example: trees at x = 0, 10, 20 and 30 with equal z give the normal (1, 0, 0) and a plane at
    // x = 15, so 20 and 30 go to the front, 0 and 10 to the back.
    const Plane plane(normal, -Dot(normal, centre));
    dynamic_array<size_t> front(kMemTerrain), back(kMemTerrain);
    for (const size_t index : node.instances)
    {
        if (plane.GetDistanceToPoint(TreeWorldPosition(instances[index], position, size)) > 0.0F)
            front.push_back(index);
        else
            back.push_back(index);
    }
    // Rounding can put all trees of a tiny spread on one side. The node then stays a leaf, its
    // list still untouched.
    if (front.empty() || back.empty())
        return;
    // From here on this is an inner node: its indices now live in the two children.
    node.instances.clear_dealloc();
    node.plane = plane;
    node.frontChild = TAVLO_NEW(TreeBinaryTree, kMemTerrain)(node.database);
    node.backChild = TAVLO_NEW(TreeBinaryTree, kMemTerrain)(node.database);
    node.frontChild->instances.swap(front);
    node.backChild->instances.swap(back);
    Split(*node.frontChild, position, size, limit);
    Split(*node.backChild, position, size, limit);
}

TreeBinaryTree* Build(TreeDatabase& database, const Vector3f& position, const Vector3f& size, int limit)
{
    const std::vector<TreeInstance>& instances = database.GetInstances();
    const std::vector<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    dynamic_array<size_t> meshTrees(kMemTerrain);
    for (size_t i = 0; i < instances.size(); ++i)
        if (IsMeshTree(instances[i], prototypes))
            meshTrees.push_back(i);
    // Without mesh trees there is no root, so a caller must expect null.
    if (meshTrees.empty())
        return nullptr;
    TreeBinaryTree* root = TAVLO_NEW(TreeBinaryTree, kMemTerrain)(&database);
    root->instances.swap(meshTrees);
    Split(*root, position, size, limit);
    return root;
}

// Walks from the root to the leaf on the new tree's side of each plane, widening the boxes it
// passes. It returns false when there is no instance or the leaf is full.
bool AddLastTree(TreeBinaryTree& root, const Vector3f& position, const Vector3f& size, int limit)
{
    const std::vector<TreeInstance>& instances = root.database->GetInstances();
    if (instances.empty())
        return false;
    const size_t last = instances.size() - 1;
    const TreeInstance& tree = instances[last];
    const std::vector<TreeDatabase::Prototype>& prototypes = root.database->GetPrototypes();
    const Vector3f p = TreeWorldPosition(tree, position, size);
    TreeBinaryTree* node = &root;
    for (;;)
    {
        EncapsulateBounds(node->nodeBounds, tree, prototypes, position, size);
        if (node->IsLeaf())
            break;
        // The same test as in Split, with a tree exactly on the plane going to the back, so both
        // place a tree alike.
        node = node->plane.GetDistanceToPoint(p) > 0.0F ? node->frontChild : node->backChild;
    }
    node->lastSortDirection = -1;
    // The leaf's batch meshes don't contain the new tree, so they are dropped and the state goes
    // back to 0.
    if (node->batchState != 0)
    {
        node->batchState = 0;
        node->DestroyBatchMeshes();
    }
    if (node->instances.empty())
    {
        node->instances.push_back(last);
        // Computed anew rather than widened, so the box an empty leaf had before no longer counts.
        node->nodeBounds = CalculateBounds(instances, node->instances, prototypes, position, size);
        return true;
    }
    // A leaf may grow to twice the limit: with a limit of 50 the 100th tree still goes in and the
    // next is refused.
    if (node->instances.size() >= size_t(2 * limit))
        return false;
    node->instances.push_back(last);
    EncapsulateBounds(node->nodeBounds, tree, prototypes, position, size);
    return true;
}
} // namespace TreeBinaryTreeBuilder

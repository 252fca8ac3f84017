#pragma once
// The mesh trees of a terrain grouped into a binary space partition: split through the middle of
// the trees' positions along the wider horizontal axis until a leaf holds at most the limit, so that
// a camera skips whole groups by distance and draws a far leaf as one cached billboard mesh. Leaves
// hold indices into the tree database's instances; trees are never removed (a change that removes
// or reorders instances rebuilds the partition). Main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Terrain/TreeDatabase.h"

class Mesh;

struct TreeBinaryTree
{
    explicit TreeBinaryTree(TreeDatabase* owner) : database(owner) {}
    // Destroys the batch mesh, then the back child, then the front child.
    ~TreeBinaryTree();
    TreeBinaryTree(const TreeBinaryTree&) = delete;
    TreeBinaryTree& operator=(const TreeBinaryTree&) = delete;

    bool IsLeaf() const { return frontChild == nullptr; }
    // The leaf's cached billboard meshes go (the state is the caller's).
    void DestroyBatchMeshes();

    TreeDatabase* database;
    dynamic_array<size_t> instances = dynamic_array<size_t>(kMemTerrain); // a leaf's trees; empty in an inner node
    MinMaxAABB nodeBounds;                        // world box of every tree below
    Mesh* batchMesh = nullptr;                    // a leaf's cached billboards, owned
    int32_t lastSortDirection = 0;                // the camera cell of the last index build
    int32_t sortDirection = 0;                    // the camera cell of this draw
    int32_t batchState = 0;                       // 0 no mesh, 1 drawn last time, -1 not yet this time
    Plane plane;                                  // an inner node's split
    TreeBinaryTree* frontChild = nullptr;         // owned: dot(normal, p) + distance > 0
    TreeBinaryTree* backChild = nullptr;          // owned: the others
    // Owned, in place of batchMesh for a leaf of more trees than one billboard mesh takes (trees on
    // one spot cannot be split): meshes of the leaf's trees in draw order, drawn one after another.
    dynamic_array<Mesh*> splitBatchMeshes{kMemTerrain};
};

namespace TreeBinaryTreeBuilder
{
// Null when the database has no mesh trees.
TreeBinaryTree* Build(TreeDatabase& database, const Vector3f& position, const Vector3f& size, int limit);
void Split(TreeBinaryTree& node, const Vector3f& position, const Vector3f& size, int limit);
// Inserts the database's last instance; false (and the tree left out) when its leaf already holds
// twice the limit: the caller then rebuilds.
bool AddLastTree(TreeBinaryTree& root, const Vector3f& position, const Vector3f& size, int limit);
// With an empty list the single point position.
MinMaxAABB CalculateBounds(const std::vector<TreeInstance>& instances, const dynamic_array<size_t>& indices,
                           const std::vector<TreeDatabase::Prototype>& prototypes, const Vector3f& position,
                           const Vector3f& size);
MinMaxAABB CalculatePosBounds(const std::vector<TreeInstance>& instances, const dynamic_array<size_t>& indices,
                              const Vector3f& position, const Vector3f& size);
void EncapsulateBounds(MinMaxAABB& bounds, const TreeInstance& instance,
                       const std::vector<TreeDatabase::Prototype>& prototypes, const Vector3f& position,
                       const Vector3f& size);
} // namespace TreeBinaryTreeBuilder

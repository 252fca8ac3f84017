#pragma once
// TerrainCollider (persistent class 154): the terrain's collider. Its shape is the kit height field
// of its terrain data's heightmap (heights are the 16-bit samples, 32766 the full terrain height;
// rows along X, columns along Z), posed at the transform's world position with no rotation or scale.
// While the world plays it adds the sphere, box and capsule colliders of the tree prototypes'
// prefabs as static shapes, grouped spatially into at most g × g static actors of about 64 trees
// each. It is linked into its heightmap's physics users while it has a shape, so a rebuilt height
// field rebuilds it. It never acts as a trigger. Main thread.
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Terrain/Heightmap.h"

class TerrainData;

class TerrainCollider : public Collider, private HeightmapPhysicsUser
{
    TAVLO_DECLARE_OBJECT(TerrainCollider, Collider)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    static void InitializeClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    bool SupportsTrigger() const override { return false; }
    // True only warns: the collider stays solid.
    void SetIsTrigger(bool trigger) override;
    bool GetIsTrigger() const override { return false; }
    // Always rebuilt from scratch; nothing without resolvable data, an active game object, the
    // collider enabled and a height field.
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void TransformChanged(int mask) override;
    void FetchPoseFromTransform() override;

    // A different reference is stored and the collider rebuilt; the same one changes nothing.
    void SetTerrainData(PPtr<TerrainData> data);
    TerrainData* GetTerrainData() const;
    int GetTerrainDataInstanceID() const { return m_TerrainData.GetInstanceID(); }
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }

    // Per axis the inverse of the terrain size at the last build (0 for an axis of size 0), for
    // texture coordinates of hits.
    const Vector3f& GetInverseTerrainSize() const { return m_InverseTerrainSize; }
    // One entry per cell of the tree grid (null for a cell without trees); empty without trees.
    const std::vector<physx::PxRigidStatic*>& GetTreeActors() const { return m_TreeActors; }

    // The grid side for n trees: the single-precision truncation of sqrt(n / 64) + 0.99999994.
    static int TreeGridSize(size_t treeCount);
    // The cell of a normalised position, clamped to the grid; -1 for a position that is not finite.
    static int TreeCell(int gridSize, float x, float z);

private:
    void HeightFieldRebuilt() override { Create(nullptr); }
    // The data went without telling its users: the shape goes with it.
    void HeightmapDestroyed() override;
    void CreateTrees();
    void ReleaseTrees();
    void UnlinkFromHeightmap();

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders = true;
    Vector3f m_InverseTerrainSize = Vector3f(1.0f, 1.0f, 1.0f);
    std::vector<physx::PxRigidStatic*> m_TreeActors;
    Heightmap* m_LinkedHeightmap = nullptr;
};

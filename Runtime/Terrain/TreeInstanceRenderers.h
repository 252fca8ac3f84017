#pragma once
// The renderers that stand for single trees of a terrain in the engine's culling and drawing: scene
// nodes of the tree renderer's own lists, drawn through the mesh render callbacks like any mesh
// renderer. A mesh tree's renderer carries the prototype's mesh and material copies at the tree's
// position; its per-tree shader values (bend, colour, scale, squash) are written by the tree
// renderer's pass each frame. They live in the tree renderer's block allocator, made and destroyed
// only while TreeIntermediateRenderer::s_Allocator names it. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Objects/PPtr.h"

class ForwardLinearAllocator;
class Material;
class Mesh;
class TreeRenderer;

class TreeIntermediateRenderer : public IntermediateRenderer
{
public:
    enum Kind
    {
        kLegacy = 0,
        kLOD = 1,
        kBillboard = 2
    };

    // Construction and destruction go through the allocator set here (never one by one freed).
    static ForwardLinearAllocator* s_Allocator;
    // Null when the allocator cannot give the memory (the renderer is then not made).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void*) {}

    // The owner's layer of its last draw.
    int GetLayer() const override;
    Kind GetKind() const { return m_Kind; }
    int GetTreeIndex() const { return m_TreeIndex; }
    // The matrix, its kind and the local bounds become the renderer's; the world bounds returned.
    AABB UpdateTransform(const Matrix4x4f& matrix, const AABB& localBounds);
    // Runs the destructor only; the memory stays with the allocator.
    void Destroy() override;

protected:
    TreeIntermediateRenderer(Kind kind, TreeRenderer& owner, int treeIndex)
        : m_Kind(kind), m_Owner(&owner), m_TreeIndex(treeIndex)
    {
    }

    Kind m_Kind;
    TreeRenderer* m_Owner;
    int32_t m_TreeIndex;
};

// A mesh tree: the prototype's mesh with its hidden material copies, at the tree's position.
class LegacyTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    LegacyTreeInstanceRenderer(TreeRenderer& owner, int treeIndex, Mesh* mesh,
                               const std::vector<PPtr<Material>>& materials, const Matrix4x4f& matrix,
                               const AABB& localBounds);

    int GetMaterialCount() const override { return int(m_Materials->size()); }
    int GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override { return index; }
    // No node without a mesh.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    // Casts and receives shadows only while fully visible (not cross-fading).
    void Update(bool fullyVisible);
    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const;
    // Draws nothing from here and reads neither the mesh nor the prototype's materials.
    void Detach();

private:
    const std::vector<PPtr<Material>>* m_Materials; // the prototype's, not owned
    int m_MeshInstanceID = 0;                       // held by identifier: a mesh unloaded since is seen as gone
};

#pragma once
// The renderers that stand for single trees of a terrain in the engine's culling and drawing: scene
// nodes of the tree renderer's own lists, drawn through the mesh and billboard render callbacks like
// any mesh or billboard renderer. A mesh tree's renderer carries the prototype's mesh and material
// copies at the tree's position; its per-tree shader values (bend, colour, scale, squash) are
// written by the tree renderer's pass each frame. A LOD tree has one renderer per mesh renderer of
// its prefab's levels and one for the billboard of its last level; the culling's LOD selection of
// the tree renderer's own LOD group manager picks which of them draw. They live in the tree renderer's block allocator,
// made and destroyed only while TreeIntermediateRenderer::s_Allocator names it. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Objects/PPtr.h"

class BillboardAsset;
class ForwardLinearAllocator;
class MeshRenderer;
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

    // A renderer whose light-probe usage is not off takes the tree's own probe of the terrain's
    // probe set, offset + tree index, as its explicit probe while the tree has one of the count;
    // otherwise it has none (index -1) and its probes are found by its position.
    void ApplyTreeProbe(int offset, int count);

protected:
    // The node of the mesh as a mesh renderer draws it; none (-1) when the mesh is gone.
    static int AddTreeMeshNode(RenderNodeQueue& queue, const DeprecatedSourceData& source, int meshInstanceID);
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

// One mesh renderer of a LOD tree's prefab placed at the tree: the source's mesh and materials
// (resolved when drawn, so a source unloaded since draws nothing), its shadow and probe settings.
class LODTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    LODTreeInstanceRenderer(TreeRenderer& owner, int treeIndex, MeshRenderer& source, const Matrix4x4f& matrix,
                            int windDataIndex);

    int GetMaterialCount() const override;
    int GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override { return index; }
    // No node without a mesh.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    Mesh* GetMesh() const;
    int GetWindDataIndex() const { return m_WindDataIndex; }
    bool GetWindActive() const { return m_WindActive; }
    bool GetNoWind() const { return m_NoWind; }
    // The owner's wind values for the tree become the renderer's custom properties.
    void UpdateWind();

private:
    const MeshRenderer* GetSource() const;

    int m_SourceInstanceID = 0;
    int m_MeshInstanceID = 0;
    int32_t m_WindDataIndex = -1;
    bool m_WindActive = false;
    bool m_NoWind = true;
};

// The billboard of a LOD tree's last level: the prefab's billboard asset at the tree, its width,
// height and rotation the tree's; drawn by the billboard batcher alone or with like nodes.
class BillboardTreeInstanceRenderer : public TreeIntermediateRenderer
{
public:
    BillboardTreeInstanceRenderer(TreeRenderer& owner, int treeIndex, int windDataIndex, bool useLightProbes);

    // No node without a billboard asset.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    void SetBillboardAsset(BillboardAsset* asset);
    BillboardAsset* GetBillboardAsset() const;
    void SetWidth(float width) { m_Width = width; }
    void SetHeight(float height) { m_Height = height; }
    void SetRotation(float rotation) { m_Rotation = rotation; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetRotation() const { return m_Rotation; }
    bool GetNoWind() const { return m_NoWind; }
    int GetWindDataIndex() const { return m_WindDataIndex; }
    // Wind only when the material has a "_WindQuality" other than 0.
    void UpdateWind();

private:
    int m_AssetInstanceID = 0; // held by identifier: an asset unloaded since is seen as gone
    int32_t m_WindDataIndex = -1;
    float m_Width = 1.0F;
    float m_Height = 1.0F;
    float m_Rotation = 0.0F;
    float m_WindValue = 0.0F;
    bool m_NoWind = true;
};

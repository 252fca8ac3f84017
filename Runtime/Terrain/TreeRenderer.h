#pragma once
// Draws the trees of one terrain for one camera. Every mesh tree has a persistent instance renderer,
// handed to the camera's culling (through the terrain manager) only while the last draw chose it
// for mesh drawing: the trees nearer than the billboard distance, with their bend, colour, scale
// and cross-fade values. The mesh trees farther away but within the tree distance are drawn as
// camera-facing billboards from an imposter atlas: whole far leaves of the spatial tree as cached
// batch meshes, the rest as one billboard mesh rebuilt every draw, back to front. Every LOD tree is
// one LOD group of the renderer's own LOD group manager, with one instance renderer per mesh
// renderer of its prefab's levels and one for the billboard of its last level: all of them go to
// the camera's culling, whose LOD selection picks what draws. Owned by the terrain's per-camera
// record. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/ForwardLinearAllocator.h"
#include "Runtime/Lighting/SceneNode.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Wind/SpeedTreeWind.h"

class BillboardAsset;
class Camera;
class SharedShaderPropertySheet;
class ImposterRenderTexture;
class Light;
class Material;
class Mesh;
struct IndexList;
struct TreeBinaryTree;

class TreeRenderer
{
public:
    // One distinct mesh renderer of a LOD tree's prefab.
    struct LODRendererInfo
    {
        int32_t rendererID = 0;
        Matrix4x4f localMatrix; // the renderer's local placement in the prefab
        uint32_t lodMask = 0;   // bit j: part of level j
    };
    struct PrototypeInfo
    {
        Mesh* legacyMesh = nullptr; // mesh trees: the prototype's mesh, resolved
        std::vector<LODRendererInfo> lodRenderers;
        int32_t windAssetID = 0; // LOD trees: the wind asset of the prefab's first Tree component with one
        SpeedTreeWindAsset* windAsset = nullptr;
        int32_t billboardAssetID = 0; // LOD trees: the billboard renderer's asset
        BillboardAsset* billboardAsset = nullptr;
    };

    // The wind state of one LOD tree whose prototype has a wind asset, shared by all its renderers.
    struct LODTreeInstanceData
    {
        enum
        {
            kWindComputed = 1, // since the last collection
            kWindActive = 2
        };
        uint16_t flags = 0;
        uint16_t prototypeIndex = 0;
        AABB worldBounds;
        SpeedTreeWindAsset* windAsset = nullptr;
        SpeedTreeLocalWind* localWind = nullptr;
        SpeedTreeWindTimes windTimes;
        SharedShaderPropertySheet* windProperties = nullptr; // held once each, either may be null
        SharedShaderPropertySheet* billboardWindProperties = nullptr;

        void PrepareWindProperties();
        void ReleaseWindProperties();
    };

    TreeRenderer(TreeDatabase& database, const Vector3f& position);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // The database's last instance was just added.
    void InjectTree(const TreeInstance& instance);
    // After trees were removed: the same as ReloadTrees.
    void RemoveTrees(const Vector3f& position, float radius, int prototype);
    void ReloadTrees(int leafLimit = 500);
    void TreeUpdated(int treeIndex);

    void Render(Camera& camera, const std::vector<Light*>& lights, float treeDistance, float billboardDistance,
                float crossFadeLength, int maximumFullLODCount, int layer);
    void UpdateProbeIndex(int offset, int count);
    // Appends the nodes and world boxes of the mesh trees the last draw chose, then those of every
    // LOD tree's renderers; nothing when the lists cannot grow to hold them all.
    void CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    // After culling: the visible tree renderers' wind (only LOD trees have any); marks them done.
    static void WillRenderTrees(const IndexList& visible, const SceneNode* nodes, dynamic_array<bool>& done);
    // The wind sheet of a LOD tree's wind data entry (none, inactive, 0 without one). The wind is
    // computed once per tree between two collections, however many of its renderers ask.
    SharedShaderPropertySheet* ComputeWindProperties(int dataIndex, bool billboard, bool& active, float& value);
    void CleanupBillboardMeshes();
    // The renderer's terrain or record goes: its meshes, material and atlas are destroyed now and
    // its instance renderers draw nothing more, but stay (a culling may hold their nodes) until the
    // renderer is deleted. Inert from here.
    void Retire();

    Vector3f GetTreePosition(const TreeInstance& instance) const;
    AABB GetTreeBounds(const TreeInstance& instance) const;

    int GetCurrentLayer() const { return m_CurrentLayer; }
    float GetLODBiasMultiplier() const { return m_LODBiasMultiplier; }
    void SetLODBiasMultiplier(float value) { m_LODBiasMultiplier = value; }
    bool HasDatabase() const { return m_Database != nullptr; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    ImposterRenderTexture* GetImposterTexture() const { return m_ImposterTexture; }
    const TreeBinaryTree* GetBinaryTree() const { return m_TreeBinaryTree; }
    const dynamic_array<size_t>& GetVisibleMeshTrees() const { return m_VisibleMeshTrees; }
    const dynamic_array<TreeBinaryTree*>& GetRenderedBatches() const { return m_RenderedBatches; }
    // The per-frame billboards: the first mesh, and all (farthest trees first).
    Mesh* GetFarBillboardMesh() const { return m_FarBillboardMeshes.empty() ? nullptr : m_FarBillboardMeshes[0]; }
    const dynamic_array<Mesh*>& GetFarBillboardMeshes() const { return m_FarBillboardMeshes; }
    const ShaderPropertySheet& GetBillboardProperties() const { return m_BillboardProperties; }
    const dynamic_array<int32_t>& GetTreeToRenderer() const { return m_TreeToRenderer; }
    const dynamic_array<SceneNode>& GetMeshTreeNodes() const { return m_MeshTreeNodes; }
    const dynamic_array<AABB>& GetMeshTreeBounds() const { return m_MeshTreeBounds; }
    const dynamic_array<SceneNode>& GetLODTreeNodes() const { return m_LODTreeNodes; }
    const dynamic_array<AABB>& GetLODTreeBounds() const { return m_LODTreeBounds; }
    LODGroupManager& GetLODGroupManager() { return m_LODGroupManager; }
    const std::vector<PrototypeInfo>& GetPrototypeInfos() const { return m_PrototypeInfos; }
    const dynamic_array<LODTreeInstanceData>& GetLODTreeData() const { return m_LODTreeData; }

    // Trees per billboard mesh: four corners each within a mesh's 65535 vertices, so that 16-bit
    // indices address them.
    static constexpr size_t kMaxBillboardsPerMesh = 65535 / 4;
    // Fills the mesh with four corners per tree (position, colour, atlas and corner coordinates),
    // and with build, six indices per tree (32-bit past kMaxBillboardsPerMesh trees).
    void GenerateBillboardMesh(Mesh& mesh, const dynamic_array<size_t>& trees, bool buildIndices) const;

private:
    void PopulateRenderers();
    void InitializePrototypeInfos();
    void CreateMeshTreeRendererForTree(size_t treeIndex);
    void CreateLODRenderersForTree(size_t treeIndex);
    float GetLODTreeSize(const LODGroup& group, const TreeDatabase::Prototype& prototype,
                         const TreeInstance& instance) const;
    void UpdateWindAssetPointers();
    void UpdateBillboardAssetPointers();
    void ClearRenderers();
    void UpdateLegacyMeshPointers();
    void RebuildBinaryTree(int leafLimit);
    void RenderRecurse(TreeBinaryTree* node, const Plane* planes, dynamic_array<size_t>& billboards,
                       const Vector3f& cameraPosition, float meshLimit, float treeLimit);
    void RenderBatch(TreeBinaryTree& leaf);
    void GenerateBillboardMesh(Mesh& mesh, const size_t* trees, size_t count, bool buildIndices) const;
    // The trees in list order over meshes of at most kMaxBillboardsPerMesh each, with indices;
    // meshes are made or destroyed to fit. False when a mesh could not be made (trees left out).
    bool FillBillboardMeshes(dynamic_array<Mesh*>& meshes, const dynamic_array<size_t>& trees, bool dynamic);
    void UpdateShaderProps(const Camera& camera, float treeLimit);
    void SetMeshTreeValues(const Camera& camera, float crossFade, float fadeEnd);
    void DrawBillboardMesh(Mesh& mesh, Camera& camera, int layer);

    TreeDatabase* m_Database = nullptr;
    Material* m_BillboardMaterial = nullptr;
    ShaderPropertySheet m_BillboardProperties{kMemTerrain};
    Vector3f m_TerrainSize = Vector3f(0, 0, 0);
    int32_t m_CurrentLayer = -1;
    Vector3f m_Position = Vector3f(0, 0, 0);
    TreeBinaryTree* m_TreeBinaryTree = nullptr;
    dynamic_array<Mesh*> m_FarBillboardMeshes{kMemTerrain}; // each of at most kMaxBillboardsPerMesh trees
    dynamic_array<size_t> m_VisibleMeshTrees = dynamic_array<size_t>(kMemTerrain);
    dynamic_array<TreeBinaryTree*> m_RenderedBatches{kMemTerrain};
    ImposterRenderTexture* m_ImposterTexture = nullptr;
    int32_t m_ColorSpace = 0;
    ForwardLinearAllocator m_RendererAllocator{8192, kMemTerrain};
    bool m_NeedsRebuild = false;
    dynamic_array<int32_t> m_TreeToRenderer = dynamic_array<int32_t>(kMemTerrain);
    dynamic_array<SceneNode> m_MeshTreeNodes{kMemTerrain};
    dynamic_array<AABB> m_MeshTreeBounds{kMemTerrain};
    int32_t m_ProbeOffset = -1;
    int32_t m_ProbeCount = 0;
    LODGroupManager m_LODGroupManager{kMemTerrain};
    float m_LODBiasMultiplier = 1.0F;
    std::vector<PrototypeInfo> m_PrototypeInfos;
    dynamic_array<LODTreeInstanceData> m_LODTreeData{kMemTerrain};
    dynamic_array<SceneNode> m_LODTreeNodes{kMemTerrain};
    dynamic_array<AABB> m_LODTreeBounds{kMemTerrain};
};

#pragma once
// Draws one terrain for one camera. A complete quad tree of patch nodes over the heightmap (indexed
// like its patches) is split each frame while a node's height error, seen at the distance of its
// box, would cover pixelError pixels; drawn nodes are then held within one level of each drawn
// neighbour, also across neighbouring terrains of the same level count, and each drawn node takes
// the index pattern that stitches its edges to coarser neighbours. Every drawn node and material is
// queued as one QuadTreeNodeRenderer. Vertex buffers are the nodes' own, recycled first in, first
// out through a free list, refilled only when flagged; queued draws hold their own references, so a
// buffer they still draw from is never rewritten. Per frame: RenderStep1 on every terrain, then the
// neighbours are set, RenderStep2 on every one, then RenderStep3. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Heightmap;
class Material;
class Mesh;
class MeshVertexFormat;
class QuadTreeNodeRenderer;
class ShaderPropertySheet;
class SharedGfxBuffer;
class SharedShaderPropertySheet;
class TerrainData;
class TerrainRenderer;
class Transform;

struct QuadTreeNode
{
    enum State
    {
        kNotDrawn = 0,
        kSplit = 1,
        kLeaf = 2
    };
    enum Flags : uint8_t
    {
        kNear = 1,
        kRefillVertices = 2,
        kRechooseIndices = 4
    };

    SharedGfxBuffer* indexBuffer = nullptr;  // the renderer's, shared by every node of the same mask
    SharedGfxBuffer* vertexBuffer = nullptr; // the node's own (one reference)
    int32_t edgeMask = -1;
    float error = 1.0F;
    int32_t state = kNotDrawn;
    int32_t previousState = kNotDrawn;
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
    AABB bounds;
    uint8_t flags = 0;

    // Makes the buffers current before the node is queued.
    void PrepareBuffers(TerrainRenderer& renderer);
};

class SharedMeshData;

class TerrainRenderer
{
public:
    // Neighbour slots.
    enum Side
    {
        kTop = 0,
        kRight = 1,
        kBottom = 2,
        kLeft = 3
    };
    static constexpr int kPatchVertexCount = 289;
    static constexpr int kVertexStride = 32;
    static constexpr uint32_t kPatchChannelMask = 27;
    // Room for the level offsets of any level count a heightmap may hold.
    static constexpr int kLevelSlots = 16;

    TerrainRenderer(int instanceID, PPtr<TerrainData> data, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    void SetNeighboringRenderers(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                 TerrainRenderer* bottom);
    TerrainRenderer* GetNeighbor(Side side) const { return m_Neighbors[side]; }

    void RenderStep1(const Camera* camera, int maximumLod, float pixelError, float baseMapDistance);
    // The same choice from a bare view: the camera position and k = pixel height / (2 pixelError tan(fov/2)).
    void RenderStep1(const Vector3f& cameraPosition, float lodScale, int maximumLod, float baseMapDistance);
    void RenderStep2();
    void RenderStep3(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                     const dynamic_array<Material*>& splatMaterials, Material* baseMapMaterial);

    void ReloadAll();
    void ReloadPrecomputedError();
    void ReloadBounds();
    void UnloadFromGfxDevice();
    void ReloadToGfxDevice() {}
    void CleanupMeshes();

    QuadTreeNode* GetNode(int x, int y, int level);
    QuadTreeNode* GetNodeAndRenderer(int x, int y, int level, TerrainRenderer*& renderer);
    QuadTreeNode* FindNeighborAndRenderer(const QuadTreeNode& node, int direction, TerrainRenderer*& renderer);
    QuadTreeNode* FindChild(const QuadTreeNode& node, int child);
    QuadTreeNode* FindParent(const QuadTreeNode& node);
    int GetIndex(int x, int y, int level) const;
    int CalculateEdgeMask(const QuadTreeNode& node);

    SharedGfxBuffer* GetPatchIndexBuffer(int edgeMask);
    // Indices in the mask's buffer (0 before it is made).
    uint32_t GetPatchIndexCount(int edgeMask) const { return m_IndexCounts[edgeMask & 15]; }
    void GetPatchVertexStream(int x, int y, int level, SharedGfxBuffer** out);
    void ReclaimPatchVertexBuffer(SharedGfxBuffer* buffer);
    void RemoveMesh(QuadTreeNode& node);
    MeshVertexFormat* GetPatchMeshVertexFormat();
    static void BuildPatchMeshStreams(VertexChannelsInfo& channels);

    // A hidden mesh of every finest patch, entry y × 2^levels + x, each named "<data name>[x][y]";
    // the caller owns them.
    void CreateMeshPatches(dynamic_array<Mesh*>& out);
    // Replaces out by new geometry records (one reference each, the caller's) of the finest patches
    // whose world box meets bounds: 289 positions relative to the terrain, the full strip of edge
    // mask 15 and one sub-mesh. False, out empty, when a record's memory cannot be had.
    bool CreateSharedMeshDataPatches(dynamic_array<SharedMeshData*>& out, const AABB& bounds);

    // Null once the asset is gone.
    const Heightmap* GetHeightmap() const;
    TerrainData* GetTerrainData() const;
    int GetLevels() const { return m_Levels; }
    const Vector3f& GetPosition() const { return m_Position; }
    int GetVertexStride() const { return kVertexStride; }
    dynamic_array<QuadTreeNode>& GetNodes() { return m_Nodes; }
    size_t GetFreeVertexBufferCount() const { return m_FreeVertexBuffers.size(); }
    const dynamic_array<SharedGfxBuffer*>& GetFreeVertexBuffers() const { return m_FreeVertexBuffers; }

    void SetLightmapIndex(uint16_t index, uint16_t dynamicIndex)
    {
        m_LightmapIndex = index;
        m_DynamicLightmapIndex = dynamicIndex;
    }
    void SetLightmapST(const Vector4f& st, const Vector4f& dynamicST)
    {
        m_LightmapST = st;
        m_DynamicLightmapST = dynamicST;
    }
    void SetCustomProperties(SharedShaderPropertySheet* sheet) { m_CustomProperties = sheet; }
    uint16_t GetLightmapIndex(bool dynamic) const { return dynamic ? m_DynamicLightmapIndex : m_LightmapIndex; }
    const Vector4f& GetLightmapST(bool dynamic) const { return dynamic ? m_DynamicLightmapST : m_LightmapST; }

    // Node renderers made from this renderer in the frame being drawn; they are forgotten when the
    // renderer goes first, so that they draw nothing instead of reading it.
    void TrackNodeRenderer(QuadTreeNodeRenderer* renderer);
    void ForgetNodeRenderer(QuadTreeNodeRenderer* renderer);

private:
    void RebuildNodes();
    // A child or the parent of a node of this renderer's own tree, by index arithmetic alone.
    QuadTreeNode& ChildOf(const QuadTreeNode& node, int child)
    {
        const int shift = m_Levels - node.level + 1;
        return m_Nodes[size_t(m_LevelOffsets[node.level - 1] + 2 * node.x + (child & 1) +
                              ((2 * node.y + (child >> 1)) << shift))];
    }
    // Below the root.
    QuadTreeNode& ParentOf(const QuadTreeNode& node)
    {
        return m_Nodes[size_t(m_LevelOffsets[node.level + 1] + node.x / 2 +
                              ((node.y / 2) << (m_Levels - node.level - 1)))];
    }
    bool Owns(const QuadTreeNode& node) const
    {
        return !m_Nodes.empty() && &node >= m_Nodes.begin() && &node < m_Nodes.end();
    }
    // The free vertex buffers and the per-mask index buffers.
    void ReleaseSharedBuffers();
    void RecursiveCalculateLod(QuadTreeNode& node);
    void MarkChildVisibilityRecurse(QuadTreeNode& node, int state);
    void EnforceLodTransitions(QuadTreeNode& node);
    void ForceSplitParent(QuadTreeNode& node);
    void SetLeaf(QuadTreeNode& node, float sqrDistance);
    void RecursiveRenderMeshes(QuadTreeNode& node, const Matrix4x4f& matrix, Camera* camera, int layer,
                               bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                               const dynamic_array<Material*>& splatMaterials, Material* baseMapMaterial);
    void RecursiveRemoveMeshes(QuadTreeNode& node);
    void CreateQuadTreeNodeRenderer(QuadTreeNode& node, const Matrix4x4f& matrix, Material* material, Camera* camera,
                                    int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor);

    TerrainRenderer* m_Neighbors[4] = {nullptr, nullptr, nullptr, nullptr};
    dynamic_array<QuadTreeNode> m_Nodes{kMemTerrain};
    int32_t m_Levels = 0;
    // The index of each level's first node, for levels 0 ... m_Levels (finest first).
    int32_t m_LevelOffsets[kLevelSlots] = {};
    Vector3f m_Position;
    Vector3f m_CameraPosition = Vector3f(0, 0, 0);
    int32_t m_MaximumLod = 0;
    float m_LodScale = 1.0F;
    float m_BaseMapDistanceSqr = 0.0F;
    PPtr<TerrainData> m_TerrainData;
    Vector4f m_LightmapST = Vector4f(1, 1, 0, 0);
    Vector4f m_DynamicLightmapST = Vector4f(1, 1, 0, 0);
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_DynamicLightmapIndex = 0xFFFF;
    SharedShaderPropertySheet* m_CustomProperties = nullptr;
    dynamic_array<SharedGfxBuffer*> m_FreeVertexBuffers{kMemTerrain};
    SharedGfxBuffer* m_IndexBuffers[16] = {};
    uint32_t m_IndexCounts[16] = {};
    MeshVertexFormat* m_VertexFormat = nullptr;
    dynamic_array<QuadTreeNodeRenderer*> m_NodeRenderers{kMemTerrain};
};

// A standalone hidden mesh of one patch: positions, neighbour-aware normals and texture coordinates,
// drawn as the full-edge strip.
Mesh* GetMeshForPatch(int x, int y, int level, const Heightmap& heightmap, const TerrainRenderer* renderer);
// A new empty mesh the terrain makes for itself: hidden (flags 61), awake, owned by the caller.
Mesh* CreateHiddenTerrainMesh();

#pragma once
// One drawn terrain patch with one material, queued for one frame in a camera's list of
// intermediate renderers (which owns it). Its render node holds its own references on the patch's
// vertex and index buffers until the node's clean-up, so the terrain renderer may recycle or free
// them meanwhile. Blocks come from a pool. A renderer whose terrain renderer went adds nothing.
#include <cstdint>

#include "Runtime/Cameras/IntermediateRenderer.h"

class MeshVertexFormat;
class TerrainRenderer;
class Transform;
struct QuadTreeNode;

class QuadTreeNodeRenderer : public IntermediateRenderer
{
public:
    // The per-node record of a queued patch.
    struct RenderData
    {
        MeshVertexFormat* vertexFormat;
        SharedGfxBuffer* vertexBuffer; // one reference
        SharedGfxBuffer* indexBuffer;  // one reference
        uint32_t vertexStride;
        uint32_t indexCount;
    };

    // From the pool; Destroy returns it there. Null when the pool has no block.
    static QuadTreeNodeRenderer* Create();
    void Destroy() override;
    ~QuadTreeNodeRenderer() override;

    void Setup(TerrainRenderer* renderer, QuadTreeNode* node, int reflectionProbeUsage, Transform* probeAnchor);
    void SetLightmapParams(uint16_t index, const Vector4f& scaleOffset, LightmapType type);
    // -1 without a terrain renderer or node.
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    // The terrain renderer goes: nothing is drawn from here.
    void Detach()
    {
        m_TerrainRenderer = nullptr;
        m_Node = nullptr;
    }
    TerrainRenderer* GetTerrainRenderer() const { return m_TerrainRenderer; }
    QuadTreeNode* GetNode() const { return m_Node; }

    static IntermediateRendererPool& GetPool();

private:
    QuadTreeNodeRenderer() = default;

    TerrainRenderer* m_TerrainRenderer = nullptr;
    QuadTreeNode* m_Node = nullptr;
};

void QuadTreeNodeRenderer_Render(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int);
void QuadTreeNodeRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex);

/*
 * Turns a visible terrain patch into a render node and draws it later from a record of its own.
 * Create and Setup come first; AddAsRenderNode then has the patch fill its buffers, queues a node
 * and hangs a RenderData on it with the two callbacks. QuadTreeNodeRenderer_Render reads that
 * record and the node, not the terrain renderer or the patch, and QuadTreeNodeRenderer_Cleanup
 * gives back the buffer references taken when queuing.
 */
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"

#include <new>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"
#include "Runtime/Terrain/TerrainRenderer.h"

namespace
{
IntermediateRendererPool* s_Pool = nullptr;

void CreatePool(void*)
{
    QuadTreeNodeRenderer::GetPool();
}

void DestroyPool(void*)
{
    TAVLO_DELETE(s_Pool, kMemTerrain);
    s_Pool = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_PoolRegistration(&CreatePool, &DestroyPool, -1);
} // namespace

IntermediateRendererPool& QuadTreeNodeRenderer::GetPool()
{
    // Made on first use, whether by CreatePool or an earlier caller. The blocks have exactly this
    // class's size, so a derived class with more members would not fit in one.
    if (s_Pool == nullptr)
        s_Pool = TAVLO_NEW(IntermediateRendererPool, kMemTerrain)("QuadTreeNodeRenderer", sizeof(QuadTreeNodeRenderer));
    return *s_Pool;
}

QuadTreeNodeRenderer* QuadTreeNodeRenderer::Create()
{
    void* memory = GetPool().Allocate();
    return memory != nullptr ? new (memory) QuadTreeNodeRenderer() : nullptr;
}

void QuadTreeNodeRenderer::Destroy()
{
    // The memory belongs to the pool, so the destructor is called by hand and the block handed
    // back, in that order; nothing may touch the object afterwards.
    IntermediateRendererPool& pool = GetPool();
    this->~QuadTreeNodeRenderer();
    pool.Deallocate(this);
}

QuadTreeNodeRenderer::~QuadTreeNodeRenderer()
{
    // Skipped after Detach, which cleared the pointer because the terrain renderer is going
    // itself.
    if (m_TerrainRenderer != nullptr)
        m_TerrainRenderer->ForgetNodeRenderer(this);
}

void QuadTreeNodeRenderer::Setup(TerrainRenderer* renderer, QuadTreeNode* node, int reflectionProbeUsage,
                                 Transform* probeAnchor)
{
    // Both pointers are borrowed: the destructor frees neither, and Detach must clear them before
    // the terrain renderer goes.
    m_TerrainRenderer = renderer;
    m_Node = node;
    SetReflectionProbeUsage(reflectionProbeUsage);
    SetProbeAnchorInstanceID(probeAnchor != nullptr ? probeAnchor->GetInstanceID() : 0);
}

void QuadTreeNodeRenderer::SetLightmapParams(uint16_t index, const Vector4f& scaleOffset, LightmapType type)
{
    m_LightmapIndex[type] = index;
    m_LightmapST[type] = scaleOffset;
}

int QuadTreeNodeRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    if (m_TerrainRenderer == nullptr || m_Node == nullptr)
        return -1;
    // Render nodes of intermediate renderers are made on the main thread: a seen patch fills its
    // buffers here (the first of its materials does, the others find them current).
    m_Node->PrepareBuffers(*m_TerrainRenderer);
    // Filling may leave a buffer null; the patch is then not queued, since the Retain calls below
    // need both.
    if (m_Node->vertexBuffer == nullptr || m_Node->indexBuffer == nullptr)
        return -1;
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    void* memory = source.allocator->Allocate(sizeof(RenderData), alignof(RenderData));
    if (memory == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(index));
    RenderData* data = new (memory) RenderData();
    data->vertexFormat = m_TerrainRenderer->GetPatchMeshVertexFormat();
    data->vertexBuffer = m_Node->vertexBuffer;
    // Each Retain is matched by one Release in QuadTreeNodeRenderer_Cleanup; without it a recycled
    // buffer could change or vanish before the node is drawn.
    data->vertexBuffer->Retain();
    data->indexBuffer = m_Node->indexBuffer;
    data->indexBuffer->Retain();
    data->vertexStride = uint32_t(m_TerrainRenderer->GetVertexStride());
    // Copied now along with the index buffer, so that the count and the indices still belong
    // together if the patch's edge mask changes before drawing.
    data->indexCount = m_TerrainRenderer->GetPatchIndexCount(m_Node->edgeMask);
    node.customData = data;
    node.renderCallback = &QuadTreeNodeRenderer_Render;
    node.cleanupCallback = &QuadTreeNodeRenderer_Cleanup;
    return index;
}

void QuadTreeNodeRenderer_Render(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const QuadTreeNodeRenderer::RenderData*>(node.customData);
    if (data == nullptr || data->vertexFormat == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.customProperties);
    MeshBuffers buffers;
    buffers.indexBuffer = data->indexBuffer->GetGfxBuffer();
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0].buffer = data->vertexBuffer->GetGfxBuffer();
    buffers.vertexStreams[0].stride = data->vertexStride;
    const uint32_t requested = channels.m_SourceMap;
    buffers.vertexDecl = data->vertexFormat->GetVertexDeclaration(requested, nullptr);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstIndexByte = 0;
    range.indexCount = data->indexCount;
    range.baseVertex = 0;
    range.firstVertex = 0;
    range.vertexCount = TerrainRenderer::kPatchVertexCount;
    // Takes the channels the shader asks for beside those the patch format has, to supply defaults
    // for the rest. It comes before the draw because the stream count passed there is read from
    // the same buffers.
    AddDefaultStreamsToMeshBuffers(device, buffers, range, requested, data->vertexFormat->GetAvailableChannels());
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                       buffers.vertexDecl, channels);
}

void QuadTreeNodeRenderer_Cleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    auto* data = static_cast<QuadTreeNodeRenderer::RenderData*>(queue.GetNode(nodeIndex).customData);
    if (data == nullptr)
        return;
    if (data->vertexBuffer != nullptr)
        data->vertexBuffer->Release();
    if (data->indexBuffer != nullptr)
        data->indexBuffer->Release();
    // Cleared so that a second clean-up releases nothing twice. The record itself is not freed
    // here: its memory came from the source's allocator.
    data->vertexBuffer = nullptr;
    data->indexBuffer = nullptr;
}

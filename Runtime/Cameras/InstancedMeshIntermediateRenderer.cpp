/*
 * Turns a list of world matrices into instanced draws of one sub-mesh, through data that can
 * outlive the renderer. Creation bounds the copies, fills the property sheet and hands the
 * renderer to a camera's list. When the queue is built, AddAsRenderNode records the mesh's buffers
 * and takes a counted reference to the sheet. From then on the node's callbacks work from that
 * record alone: the instanced one submits the sheet, and the clean-up gives back what the node
 * holds.
 */
#include "Runtime/Cameras/InstancedMeshIntermediateRenderer.h"

#include <new>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Renderers/MeshRenderingData.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// A node's renderer data: the mesh's buffers, then the instance data it holds a reference to.
struct InstancedMeshNodeData
{
    MeshRenderingData mesh;
    InstancedMeshIntermediateRenderer::SharedInstanceData* instances;
};
} // namespace

void InstancedMeshIntermediateRenderer::SharedInstanceData::Release()
{
    // fetch_sub returns the count before the decrement, so only the last holder sees 1: with the
    // renderer and two nodes it returns 3, 2, 1. Acquire-release ordering makes the other holders'
    // use of the sheet finish before the delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TAVLO_DELETE(this, kMemShader);
}

void PrepareSourceInstanceData(ShaderPropertySheet& sheet, const Matrix4x4f* matrices, size_t count,
                               const ShaderPropertySheet* properties)
{
    if (properties != nullptr)
    {
        // One property more than the caller's, for the matrix array, at 64 bytes a matrix: 100
        // matrices beside 32 bytes of values reserve 6432 bytes.
        sheet.ReservePropertyCount(size_t(properties->GetPropertyCount()) + 1);
        sheet.ReserveValueBuffer(count * 64 + properties->GetValueBufferSize());
        sheet.CopyFrom(*properties);
    }
    else
    {
        sheet.ReservePropertyCount(1);
        sheet.ReserveValueBuffer(count * 64);
    }
    // Set after the copy, so that copying the caller's properties cannot displace the matrices.
    sheet.SetArrayProperty(kSLProptavlo_ObjectToWorldArray, ShaderPropertySheet::kMatrix, matrices, 64, count);
}

InstancedMeshIntermediateRenderer::InstancedMeshIntermediateRenderer(Mesh& mesh, int subMeshIndex)
    : m_MeshInstanceID(mesh.GetInstanceID()), m_SubMeshIndex(subMeshIndex),
      m_InstanceData(TAVLO_NEW(SharedInstanceData, kMemShader)())
{
}

InstancedMeshIntermediateRenderer::~InstancedMeshIntermediateRenderer()
{
    m_InstanceData->Release();
}

Mesh* InstancedMeshIntermediateRenderer::GetMesh() const
{
    // The cast also gives null when the identifier now belongs to an object that is not a mesh.
    return m_MeshInstanceID != 0 ? dynamic_cast<Mesh*>(Object::IDToPointer(m_MeshInstanceID)) : nullptr;
}

int InstancedMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return -1;
    // Pending mesh changes are uploaded before the node records the mesh's buffers below.
    if (mesh->NeedsUpload())
        mesh->CreateMesh();
    const int index = FlattenToRenderQueue(queue, source);
    if (index == -1)
        return -1;
    void* memory = source.allocator->Allocate(sizeof(InstancedMeshNodeData), alignof(InstancedMeshNodeData));
    if (memory == nullptr)
        return -1;
    RenderNode& node = queue.GetNode(uint32_t(index));
    node.meshID = mesh->GetMeshID();
    // Kept in 16 bits, so the sub-mesh index has to lie between 0 and 65535.
    node.rendererData.m_StaticBatchInfo.firstSubMesh = uint16_t(m_SubMeshIndex);
    InstancedMeshNodeData* data = new (memory) InstancedMeshNodeData();
    data->mesh.Init(mesh, nullptr, 0, nullptr, nullptr);
    // The node's own reference keeps the matrices alive if the renderer is destroyed before the
    // node is drawn; the clean-up callback must balance it.
    m_InstanceData->AddRef();
    data->instances = m_InstanceData;
    node.customData = data;
    // Bit 0 clear: a non-instanced pass draws each node alone, which draws nothing.
    node.batchFlags = 2;
    node.renderCallback = &DrawInstancedMeshIntermediateRenderer;
    node.renderMultipleCallback = &DrawInstancedMeshIntermediateRendererWithInstancing;
    node.cleanupCallback = &CleanupInstancedMeshIntermediateRenderer;
    return index;
}

InstancedMeshIntermediateRenderer*
CreateInstancedMeshIntermediateRenderer(Mesh& mesh, int subMeshIndex, Material& material, int castShadows,
                                        bool receiveShadows, int layer, Camera* camera, const Matrix4x4f* matrices,
                                        size_t count, const ShaderPropertySheet* properties)
{
    AABB bounds;
    if (!CalculateInstancedMeshBounds(mesh.GetBounds(), matrices, count, bounds))
        return nullptr;
    InstancedMeshIntermediateRenderer* renderer =
        TAVLO_NEW(InstancedMeshIntermediateRenderer, kMemDefault)(mesh, subMeshIndex);
    // The transform only moves to the centre of the bounds, and the local box is centred on the
    // origin, so together they give the world bounds back. Copies spanning x from 0 to 10 become a
    // box from -5 to 5 moved by 5.
    Matrix4x4f centre;
    centre.SetTranslate(bounds.m_Center);
    renderer->Initialize(centre, AABB(Vector3f(0, 0, 0), bounds.m_Extent), material.GetInstanceID(), layer, castShadows,
                         receiveShadows);
    // The sheet is filled before the renderer joins the list, so no node can share it half
    // written.
    PrepareSourceInstanceData(renderer->GetInstanceData().sheet, matrices, count, properties);
    AddIntermediateRenderer(renderer, camera);
    return renderer;
}

void DrawInstancedMeshIntermediateRenderer(RenderNodeQueue&, uint32_t, const ChannelAssigns&, int)
{
}

void DrawInstancedMeshIntermediateRendererWithInstancing(RenderNodeQueue& queue, const RenderMultipleData& data,
                                                         const ChannelAssigns& channels)
{
    if (data.instancing == nullptr)
        return;
    // One submission per node, since each has its own sheet of matrices. A node without data, or
    // whose buffers cannot be extracted, is skipped and the rest still draw.
    for (uint32_t i = 0; i < data.count; ++i)
    {
        const RenderNode& node = queue.GetNode(data.instances[i].nodeIndex);
        const InstancedMeshNodeData* nodeData = static_cast<const InstancedMeshNodeData*>(node.customData);
        if (nodeData == nullptr)
            continue;
        MeshBuffers buffers;
        DrawBuffersRange range;
        range.topology = -1;
        if (nodeData->mesh.ExtractMeshBuffersAndDrawRange(channels.GetSourceMap(), int(data.instances[i].subsetIndex),
                                                          buffers, range, false))
            data.instancing->RenderInstances(nodeData->instances->sheet, buffers, range, channels);
    }
}

void CleanupInstancedMeshIntermediateRenderer(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    InstancedMeshNodeData* data = static_cast<InstancedMeshNodeData*>(node.customData);
    if (data == nullptr)
        return;
    // The record was built with placement new in the allocator's memory, so its references are
    // released by hand and the memory itself is not freed here. Nulling customData makes a second
    // clean-up of the same node do nothing.
    data->mesh.Release();
    data->instances->Release();
    data->instances = nullptr;
    node.customData = nullptr;
}

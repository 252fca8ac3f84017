/*
 * Draws meshes from a record that holds shared references to a mesh's data and buffers, so that a
 * queued node can be drawn later without the Mesh object. Init takes the references and Release
 * gives them back; in between, the extract methods gather the vertex streams, index buffer and
 * declaration, and the range of one sub-mesh. Render nodes reach this through the draw and cleanup
 * callbacks, while the direct draw functions build a record on the stack for one call. Drawing
 * with a transform also saves and restores the device's world matrix.
 */
#include "Runtime/Renderers/MeshRenderingData.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Renderers/SharedGfxBuffer.h"

// The previous-frame position stream, as its own buffer after the mesh's.
static DefaultMeshVertexFormat gMotionVectorRenderFormat(1u << kShaderChannelNormal);

namespace
{
const int kHullShaderType = 4;
const int kDomainShaderType = 5;

std::atomic<bool> s_LoggedTooManyStreams{false};

// False (logged once per run) when the four stream slots are full.
bool AppendStream(MeshBuffers& out, const VertexStreamSource& stream)
{
    if (out.vertexStreamCount >= kMaxVertexStreams)
    {
        // exchange returns the previous value, so only the first caller logs, even when several
        // arrive at once.
        if (!s_LoggedTooManyStreams.exchange(true))
            ErrorString("A mesh and its additional vertex streams have more than 4 vertex streams in all; the "
                        "streams past the fourth are not drawn.");
        return false;
    }
    out.vertexStreams[out.vertexStreamCount++] = stream;
    return true;
}

// Clearing the pointer makes a repeated release of the same record harmless.
template<class T>
void ReleaseAndClear(T*& record)
{
    if (record != nullptr)
        record->Release();
    record = nullptr;
}
} // namespace

// The old pointers are overwritten without being released, so the record must be new or already
// released, or its references leak. mesh must not be null; the other objects may be. The acquire
// calls return references that the record then owns, while the two buffers are retained here, so
// the caller keeps its own references to them.
void MeshRenderingData::Init(const Mesh* mesh, const Mesh* additionalStreams, int rendererInstanceID,
                             SharedGfxBuffer* vertexOverride, SharedGfxBuffer* motionVectors)
{
    m_MeshData = mesh->AcquireSharedMeshData();
    m_RenderingData = mesh->AcquireSharedMeshRenderingData();
    m_AdditionalMeshData = additionalStreams != nullptr ? additionalStreams->AcquireSharedMeshData() : nullptr;
    m_AdditionalRenderingData =
        additionalStreams != nullptr ? additionalStreams->AcquireSharedMeshRenderingData() : nullptr;
    m_RendererInstanceID = rendererInstanceID;
    m_VertexOverride = vertexOverride;
    if (vertexOverride != nullptr)
        vertexOverride->Retain();
    m_MotionVectors = motionVectors;
    if (motionVectors != nullptr)
        motionVectors->Retain();
}

void MeshRenderingData::Release()
{
    ReleaseAndClear(m_MeshData);
    ReleaseAndClear(m_AdditionalMeshData);
    ReleaseAndClear(m_RenderingData);
    ReleaseAndClear(m_AdditionalRenderingData);
    ReleaseAndClear(m_VertexOverride);
    ReleaseAndClear(m_MotionVectors);
}

bool MeshRenderingData::ExtractMeshBuffers(uint32_t requiredChannels, MeshBuffers& out, bool keepIndexAndCount,
                                           bool withMotionVectors) const
{
    // Without a vertex format or vertices there is nothing to draw, and out is emptied even when
    // keepIndexAndCount is set.
    if (m_RenderingData == nullptr || m_RenderingData->m_VertexFormat == nullptr ||
        m_MeshData->m_VertexData.GetVertexCount() == 0)
    {
        out = MeshBuffers();
        return false;
    }
    if (!keepIndexAndCount)
    {
        out.indexBuffer = m_RenderingData->m_IndexBuffer;
        out.vertexStreamCount = 0;
    }
    // The mesh's own streams take the first slots.
    for (int s = 0; s < kMaxVertexStreams && m_RenderingData->m_VertexStreams[s].buffer != nullptr; ++s)
    {
        out.vertexStreams[s] = m_RenderingData->m_VertexStreams[s];
        out.vertexStreamCount = std::min<uint32_t>(out.vertexStreamCount + 1, kMaxVertexStreams);
    }
    if (m_VertexOverride != nullptr)
    {
        // Only the buffer is replaced. The stride stays that of the mesh's first stream, so the
        // override must use the same vertex layout.
        out.vertexStreams[0].buffer = m_VertexOverride->GetGfxBuffer();
        out.vertexStreamCount = std::max<uint32_t>(out.vertexStreamCount, 1);
    }

    uint32_t availableChannels = m_MeshData->m_VertexData.GetChannelMask();
    const MeshVertexFormat* secondFormat = nullptr;
    if (m_AdditionalRenderingData != nullptr)
    {
        int appended = 0;
        // With 3 streams in place and 2 additional ones, the first goes into slot 3, the second is
        // refused, and appended ends as 1.
        for (int s = 0; s < kMaxVertexStreams && m_AdditionalRenderingData->m_VertexStreams[s].buffer != nullptr; ++s)
        {
            if (!AppendStream(out, m_AdditionalRenderingData->m_VertexStreams[s]))
                break;
            ++appended;
        }
        if (appended != 0)
        {
            secondFormat = m_AdditionalRenderingData->m_VertexFormat;
            availableChannels |= m_AdditionalMeshData->m_VertexData.GetChannelMask();
        }
    }
    // At most 3 streams in use leaves a free slot, so the append below cannot fail. With all 4
    // taken the motion stream is left out without a message.
    if (withMotionVectors && m_MotionVectors != nullptr && out.vertexStreamCount <= 3)
    {
        VertexStreamSource motion;
        motion.buffer = m_MotionVectors->GetGfxBuffer();
        // The motion buffer is read with the spacing of slot 0, so its vertices must be laid out
        // at that same stride.
        motion.stride = out.vertexStreams[0].stride;
        AppendStream(out, motion);
        // Also before the graphics start resolved the static format: without a second format the
        // declaration would leave the appended stream unread.
        secondFormat = gMotionVectorRenderFormat.GetVertexFormatOrDefault();
        // The previous positions travel in the normal channel, which is therefore entered as both
        // present and required, whatever the caller asked for.
        availableChannels |= 1u << kShaderChannelNormal;
        requiredChannels |= 1u << kShaderChannelNormal;
    }
    if (!keepIndexAndCount)
    {
        // Runs after every stream is placed, because it needs the final channel masks. The
        // declaration is then made for the same required channels.
        AddDefaultStreamsToMeshBuffers(GetGfxDevice(), out, m_MeshData->m_VertexData.GetVertexCount(), requiredChannels,
                                       availableChannels);
        out.vertexDecl = m_RenderingData->m_VertexFormat->GetVertexDeclaration(requiredChannels, secondFormat);
    }
    return out.indexBuffer != nullptr || out.vertexStreamCount != 0;
}

// Reads the tessellation state from the device, so the result depends on the shaders active at the
// moment of the call.
bool MeshRenderingData::ExtractMeshBuffersAndDrawRange(uint32_t requiredChannels, int subMesh, MeshBuffers& out,
                                                       DrawBuffersRange& range, bool keepIndexAndCount) const
{
    const GfxDevice& device = GetGfxDevice();
    const bool tessellating = device.IsShaderActive(kHullShaderType) || device.IsShaderActive(kDomainShaderType);
    return ExtractMeshBuffersAndDrawRange(requiredChannels, subMesh, out, range, keepIndexAndCount, tessellating);
}

// Takes the tessellation state from the caller instead of the active shaders. On false, range has
// not been written, although out may already be filled when the mesh has no sub-meshes.
bool MeshRenderingData::ExtractMeshBuffersAndDrawRange(uint32_t requiredChannels, int subMesh, MeshBuffers& out,
                                                       DrawBuffersRange& range, bool keepIndexAndCount,
                                                       bool tessellationActive) const
{
    if (!ExtractMeshBuffers(requiredChannels, out, keepIndexAndCount, false))
        return false;
    const dynamic_array<SubMesh>& subMeshes = m_MeshData->m_SubMeshes;
    if (subMeshes.empty())
        return false;
    // Compared unsigned: a negative index is past the end too, so both select the last sub-mesh.
    const uint32_t last = uint32_t(subMeshes.size() - 1);
    // With 3 sub-meshes, -1 turns into 4294967295 and the minimum with last gives 2.
    const SubMesh& sm = subMeshes[std::min(uint32_t(subMesh), last)];
    range = DrawBuffersRange();
    range.topology = sm.topology;
    range.firstIndexByte = sm.firstByte;
    range.indexCount = sm.indexCount;
    range.firstVertex = sm.firstVertex;
    range.vertexCount = sm.vertexCount;
    // Strips are swapped for the sub-mesh's triangle list under tessellation, and quads without
    // it; other topologies keep their own indices. The vertex range is left alone by the swap,
    // which changes just the topology and the index range.
    const GfxPrimitiveType drawnAsTriangles = tessellationActive ? kPrimitiveTriangleStrip : kPrimitiveQuads;
    if (sm.topology == drawnAsTriangles)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = sm.triangleListFirstByte;
        range.indexCount = sm.triangleListIndexCount;
    }
    return true;
}

void DrawUtil::DrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                                        int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
    if (data == nullptr)
        return;
    MeshBuffers buffers;
    DrawBuffersRange range;
    if (!data->ExtractMeshBuffersAndDrawRange(channels.GetSourceMap(), subMesh, buffers, range, false))
        return;
    GetGfxDevice().DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                               buffers.vertexDecl, channels);
}

// Gives back the references that the node's record took in Init. With customData cleared, a second
// cleanup or a later draw of the node does nothing.
void DrawUtil::CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.customData != nullptr)
        static_cast<MeshRenderingData*>(node.customData)->Release();
    node.customData = nullptr;
}

namespace
{
void DrawMeshWithTransform(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, TransformType type,
                           int subMesh)
{
    GfxDevice& device = GetGfxDevice();
    // Kept by value before the setup replaces it, so that the caller's world matrix can be put
    // back after the draws.
    const Matrix4x4f saved = device.GetWorldMatrix();
    SetupObjectMatrix(device, matrix, type);
    // Only -1 means all sub-meshes. Any other negative index goes on to DrawMeshRaw, which draws
    // the last one.
    if (subMesh == -1)
    {
        for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
            DrawUtil::DrawMeshRaw(channels, mesh, int(i));
    }
    else
        DrawUtil::DrawMeshRaw(channels, mesh, subMesh);
    device.SetWorldMatrix(saved);
}
} // namespace

namespace DrawUtil
{
void DrawMeshBuffersRaw(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh)
{
    const uint32_t count = mesh.GetSubMeshCount();
    // Must come before the clamp, where count - 1 would wrap around to 4294967295.
    if (count == 0)
        return;
    // Compared unsigned, so a negative index selects the last sub-mesh as one past the end does.
    const uint32_t index = std::min(uint32_t(subMesh), count - 1);
    GfxDevice& device = GetGfxDevice();
    const bool tessellation = device.IsShaderActive(kHullShaderType) || device.IsShaderActive(kDomainShaderType);
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(index, tessellation);
    if (range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), &range, 1,
                       buffers.vertexDecl, channels);
}

// Draws with the world matrix as it stands. The buffers come from the temporary record, but the
// sub-mesh range is read from the mesh itself.
void DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, Mesh* additionalStreams)
{
    MeshRenderingData data;
    data.Init(&mesh, additionalStreams, 0, nullptr, nullptr);
    MeshBuffers buffers;
    if (data.ExtractMeshBuffers(channels.GetSourceMap(), buffers, false, false))
        DrawMeshBuffersRaw(buffers, mesh, channels, subMesh);
    // Comes after the draw, so the buffers stay referenced while in use, and is also reached when
    // the extraction fails, since Init has already taken the references.
    data.Release();
}

// Draws sub-mesh 0 only; the format argument has no effect.
void DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, const DefaultMeshVertexFormat&)
{
    DrawMeshRaw(channels, mesh, 0);
}

void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
              int subMesh)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    // The matrix is built from a position and a rotation alone, which is why it can be declared
    // free of scale.
    DrawMeshWithTransform(channels, mesh, matrix, kNoScaleTransform, subMesh);
}

void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    DrawMeshWithTransform(channels, mesh, matrix, kUniformScaleTransform, subMesh);
}
} // namespace DrawUtil

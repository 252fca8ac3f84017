// A mesh's upload into device buffers and their deletion, on the main thread.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"

void SharedMeshRenderingData::Unload()
{
    UnloadIndexBuffer();
    for (int s = 0; s < kMaxVertexStreams; ++s)
        UnloadVertexStream(s);
    m_VertexFormat = nullptr;
}

void SharedMeshRenderingData::UnloadIndexBuffer()
{
    if (m_IndexBuffer == nullptr)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteBuffer(m_IndexBuffer);
    m_IndexBuffer = nullptr;
}

void SharedMeshRenderingData::UnloadVertexStream(int stream)
{
    VertexStreamSource& source = m_VertexStreams[stream];
    if (source.buffer != nullptr)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->DeleteBuffer(source.buffer);
    source.buffer = nullptr;
    source.stride = 0;
}

void SharedMeshRenderingData::CreateIndexBuffer()
{
    m_IndexBuffer = GetGfxDevice().CreateIndexBuffer();
}

void Mesh::UnshareMeshRenderingData()
{
    if (m_RenderingData->GetRefCount() == 1)
        return;
    // Render nodes of this frame keep the old record and its buffers, which go with the last of them;
    // the mesh starts a record of its own, into which everything is uploaded anew.
    m_RenderingData->m_DeleteBuffersOnLastRelease = true;
    m_RenderingData->Release();
    m_RenderingData = TAVLO_NEW(SharedMeshRenderingData, kMemVertexData)(kMemVertexData);
    m_StateBits |= kVerticesChanged | kIndicesChanged;
}

void Mesh::CreateMesh()
{
    // Without a device (tools, tests) nothing uploads; the changed bits wait for one.
    GfxDevice* current = GetUncheckedGfxDevice();
    if (current == nullptr)
        return;
    GfxDevice& device = *current;
    UnshareMeshRenderingData();
    SharedMeshRenderingData& record = *m_RenderingData;
    const GfxBufferMode mode = (m_StateBits & kDynamic) != 0 ? 1 : 0;
    const GfxBufferLabel label = (m_StateBits & kBufferLabel) != 0 ? 1 : 0;
    const VertexData& vertices = m_SharedData->m_VertexData;

    if ((m_StateBits & kVerticesChanged) != 0)
    {
        const uint32_t count = vertices.GetVertexCount();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            if (stream.channelMask == 0 || count == 0 || vertices.GetDataPtr() == nullptr)
            {
                record.UnloadVertexStream(s);
                continue;
            }
            VertexStreamSource& source = record.m_VertexStreams[s];
            if (source.buffer == nullptr)
                source.buffer = device.CreateVertexBuffer();
            device.UpdateBuffer(source.buffer, mode, label, size_t(stream.stride) * count,
                                vertices.GetDataPtr() + stream.offset, 1);
            device.SetBufferName(source.buffer, GetName());
            source.stride = stream.stride;
        }
        record.m_VertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(vertices.GetChannelsInfo());
    }

    if ((m_StateBits & kIndicesChanged) != 0)
    {
        dynamic_array<uint8_t>& indices = m_SharedData->m_IndexBuffer;
        if (indices.size() < 2)
            record.UnloadIndexBuffer();
        else
        {
            if (record.m_IndexBuffer == nullptr)
                record.CreateIndexBuffer();
            bool convert = false;
            for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
                convert |= subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip;
            if (convert)
            {
                // The triangle-list forms go after the indices, in a copy the device takes at once.
                dynamic_array<uint16_t> converted(kMemTempAlloc);
                converted.resize_uninitialized(indices.size() / 2);
                memcpy(converted.data(), indices.data(), converted.size() * 2);
                ConvertSubMeshesToTriangles(m_SharedData->m_SubMeshes, converted);
                device.UpdateBuffer(record.m_IndexBuffer, mode, label, converted.size() * 2, converted.data(), 0);
            }
            else
                device.UpdateBuffer(record.m_IndexBuffer, mode, label, indices.size(), indices.data(), 1);
            device.SetBufferName(record.m_IndexBuffer, GetName());
        }
    }
    m_StateBits &= uint8_t(~(kVerticesChanged | kIndicesChanged));
}

void Mesh::UnloadFromGfxDevice()
{
    UnshareMeshRenderingData();
    m_RenderingData->Unload();
    m_StateBits |= kVerticesChanged | kIndicesChanged;
}

// A mesh's upload into device buffers and their deletion, on the main thread.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/Batching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Persistence/PersistentManager.h"

// Can be called repeatedly, since each part checks for null. The null format also makes
// GetMeshBuffers report nothing to draw until the next vertex upload.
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
    // When the device is already gone, the pointer is simply forgotten.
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
    // Overwrites the pointer without deleting what it held, so the caller must make sure it is
    // null first, as CreateMesh does.
    m_IndexBuffer = GetGfxDevice().CreateIndexBuffer();
}

uint32_t SharedMeshRenderingData::GetRuntimeMemorySize() const
{
    // Counts the device buffers only, by the size each one reports; the geometry kept in main
    // memory is not included.
    size_t size = m_IndexBuffer != nullptr ? m_IndexBuffer->GetBufferSize() : 0;
    for (const VertexStreamSource& stream : m_VertexStreams)
        if (stream.buffer != nullptr)
            size += stream.buffer->GetBufferSize();
    return uint32_t(size);
}

namespace
{
// Appends the record's streams up to its first empty one while slots are free; how many went in.
// Sets full when a stream found no slot.
int AppendStreams(MeshBuffers& buffers, const SharedMeshRenderingData& record, bool& full)
{
    // With four slots, a mesh of three streams followed by an additional mesh of two places one of
    // the latter: the second call returns 1 and sets full.
    int appended = 0;
    for (int s = 0; s < kMaxVertexStreams && record.m_VertexStreams[s].buffer != nullptr; ++s)
    {
        if (buffers.vertexStreamCount >= kMaxVertexStreams)
        {
            full = true;
            break;
        }
        buffers.vertexStreams[buffers.vertexStreamCount++] = record.m_VertexStreams[s];
        ++appended;
    }
    return appended;
}
} // namespace

void Mesh::UnshareMeshRenderingData()
{
    // A count of one means the mesh is the sole holder, so its buffers may be updated in place.
    if (m_RenderingData->GetRefCount() == 1)
        return;
    // Render nodes of this frame keep the old record and its buffers, which go with the last of them;
    // the mesh starts a record of its own, into which everything is uploaded anew.
    m_RenderingData->m_DeleteBuffersOnLastRelease = true;
    // The flag above has to be set before this call, because the record may be gone once the mesh
    // gives up its reference.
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
    // Uploads of flag 1 read the geometry record until the device has sent them.
    SharedMeshData* geometry = AcquireSharedMeshData();
    // Must come before the record is referenced and the changed bits are tested: it can put a new,
    // empty record in place and set both bits, so that vertices and indices are both uploaded into
    // it.
    UnshareMeshRenderingData();
    SharedMeshRenderingData& record = *m_RenderingData;
    const GfxBufferMode mode = (m_StateBits & kDynamic) != 0 ? 1 : 0;
    const GfxBufferLabel label = (m_StateBits & kBufferLabel) != 0 ? 1 : 0;
    const VertexData& vertices = m_SharedData->m_VertexData;

    if ((m_StateBits & kVerticesChanged) != 0)
    {
        InvalidateGpuSkinSourceBuffers();
        const uint32_t count = vertices.GetVertexCount();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            // A stream that is no longer used loses its old buffer here, so AppendStreams does not
            // pick up stale data.
            if (stream.channelMask == 0 || count == 0 || vertices.GetDataPtr() == nullptr)
            {
                record.UnloadVertexStream(s);
                continue;
            }
            VertexStreamSource& source = record.m_VertexStreams[s];
            if (source.buffer == nullptr)
                source.buffer = device.CreateVertexBuffer();
            // The byte count covers whole vertices: a stride of 32 and 100 vertices send 3200
            // bytes, starting at the stream's offset in the block.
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
        // Indices are 16 bits wide, so fewer than two bytes hold none.
        if (indices.size() < 2)
            record.UnloadIndexBuffer();
        else
        {
            if (record.m_IndexBuffer == nullptr)
                record.CreateIndexBuffer();
            // One sub-mesh of quads or strips is enough to send the whole buffer through the
            // converted copy.
            bool convert = false;
            for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
                convert |= subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip;
            if (convert)
            {
                // The triangle-list forms go after the indices, in a copy the device takes at once.
                dynamic_array<uint16_t> converted(kMemTempAlloc);
                // Sized in indices rather than bytes; an odd last byte is left out, so 13 bytes
                // give 6 indices.
                converted.resize_uninitialized(indices.size() / 2);
                memcpy(converted.data(), indices.data(), converted.size() * 2);
                ConvertSubMeshesToTriangles(m_SharedData->m_SubMeshes, converted);
                // The size is read after the conversion, which may have made the array longer. The
                // last argument is 0 because the array dies at the end of this block, so the
                // device cannot be left to read it later.
                device.UpdateBuffer(record.m_IndexBuffer, mode, label, converted.size() * 2, converted.data(), 0);
            }
            else
                device.UpdateBuffer(record.m_IndexBuffer, mode, label, indices.size(), indices.data(), 1);
            device.SetBufferName(record.m_IndexBuffer, GetName());
        }
    }
    // The reference goes back through the device and not directly, so the geometry outlives the
    // uploads that still read from it.
    device.ReleaseSharedMeshData(geometry);
    m_StateBits &= uint8_t(~(kVerticesChanged | kIndicesChanged));
    // Also runs when only the indices changed, so QueryGpuSkinSourceBuffer builds its buffers anew
    // after any upload.
    InvalidateGpuSkinSourceBuffers();
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    // Works one way: passing false does not make an unreadable mesh readable again.
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCache();
    UpdateVertexFormat();
    if (NeedsUpload())
        CreateMesh();
    // Skinned meshes keep their CPU copy for skinning and bone bounds. Without a device nothing
    // went up, so the copy is all there is and stays.
    if (m_IsReadable || !m_SharedData->m_Skinning.m_Skin.empty() || NeedsUpload())
        return;
    // The device may still hold the geometry record for the upload just made, so the arrays are
    // freed in a record that belongs to this mesh alone.
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedData->m_VertexData.Deallocate();
    if (!m_KeepIndices)
        m_SharedData->m_IndexBuffer.clear_dealloc();
}

// Uploads pending changes first, then gathers the streams of this mesh and of the additional one.
// With streamsOnly the caller's index buffer and stream count are kept and the streams are added
// behind those already there.
bool Mesh::GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, const Mesh* additional, bool streamsOnly)
{
    // A mesh that is neither readable nor keeps its vertices may have freed its CPU copy, so it is
    // drawn from what was uploaded before.
    if ((m_IsReadable || m_KeepVertices) && NeedsUpload())
        CreateMesh();
    const SharedMeshRenderingData& record = *m_RenderingData;
    // Here the result is reset in full, even with streamsOnly, so streams gathered earlier by the
    // caller are lost too.
    if (record.m_VertexFormat == nullptr || GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    if (!streamsOnly)
    {
        buffers.indexBuffer = record.m_IndexBuffer;
        buffers.vertexStreamCount = 0;
    }
    bool full = false;
    AppendStreams(buffers, record, full);
    uint32_t availableChannels = GetAvailableChannels();
    const MeshVertexFormat* secondFormat = nullptr;
    // The additional mesh is not uploaded here; its record is used as it stands. Its channels and
    // format count only if at least one of its streams found a slot.
    if (additional != nullptr && AppendStreams(buffers, *additional->m_RenderingData, full) != 0)
    {
        availableChannels |= additional->GetAvailableChannels();
        secondFormat = additional->m_RenderingData->m_VertexFormat;
    }
    // Logged once per mesh, since this can run for every draw.
    if (full && !m_LoggedTooManyStreams)
    {
        m_LoggedTooManyStreams = true;
        ErrorStringObject("A mesh and its additional vertex streams have more than 4 vertex streams in all; the "
                          "streams past the fourth are not drawn.",
                          GetInstanceID());
    }
    if (!streamsOnly)
    {
        AddDefaultStreamsToMeshBuffers(GetGfxDevice(), buffers, GetVertexCount(), wantedChannels, availableChannels);
        buffers.vertexDecl = record.m_VertexFormat->GetVertexDeclaration(wantedChannels, secondFormat);
    }
    return buffers.indexBuffer != nullptr || buffers.vertexStreamCount != 0;
}

GfxBuffer* Mesh::QueryGpuSkinSourceBuffer(int bonesPerVertex)
{
    const void* influences = GetSkinInfluence(bonesPerVertex);
    if (influences == nullptr)
        return nullptr;
    MeshBuffers buffers;
    // Comes before the lookup below because it may upload the mesh, and an upload deletes the
    // cached skin buffers.
    if (!GetMeshBuffers(buffers, GetAvailableChannels(), nullptr, false) || buffers.indexBuffer == nullptr)
        return nullptr;
    // Each influence layout has its own slot: four bones use 0, two use 1 and any other count uses
    // 2.
    const int slot = bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : 2;
    if (m_SkinSourceBuffers[slot] != nullptr)
        return m_SkinSourceBuffers[slot];
    // The bytes per vertex must match the layout from GetSkinInfluence: 100 vertices with two
    // bones each send 1600 bytes.
    const size_t recordSize = bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4;
    GfxDevice& device = GetGfxDevice();
    GfxBuffer* buffer = device.CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    device.UpdateBuffer(buffer, 0, 0, recordSize * GetVertexCount(), influences, 0);
    // The mesh keeps ownership; callers must not delete the buffer, nor hold it across an upload
    // or unload of the mesh.
    m_SkinSourceBuffers[slot] = buffer;
    return buffer;
}

void Mesh::InvalidateGpuSkinSourceBuffers()
{
    // Taken by reference, so that the null below is written to the array itself and the next query
    // creates a new buffer.
    for (GfxBuffer*& buffer : m_SkinSourceBuffers)
    {
        if (buffer == nullptr)
            continue;
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void Mesh::ReloadToGfxDevice()
{
    m_StateBits |= kVerticesChanged | kIndicesChanged;
    // Readable meshes and those that still have vertex data rebuild from memory; the rest must be
    // read from disk again.
    if (m_IsReadable || GetVertexData().GetDataPtr() != nullptr)
        AwakeFromLoad(0);
    else
        GetPersistentManager().ReloadFromDisk(*this);
    SwizzleVertexColorsIfNeeded(true);
}

// The work is done by the global function of the same name; the leading colons are needed because
// the member hides it.
void Mesh::GetVertexBufferData(VertexBufferData& out) const
{
    ::GetVertexBufferData(*m_SharedData, out, GetVertexCount());
}

void Mesh::UnloadFromGfxDevice()
{
    // Has to come first: if render nodes still share the record, they keep it with its buffers,
    // and Unload then only clears the mesh's new, empty one.
    UnshareMeshRenderingData();
    m_RenderingData->Unload();
    InvalidateGpuSkinSourceBuffers();
    // Both bits are set even when the record was not shared, so the next CreateMesh fills the
    // buffers again.
    m_StateBits |= kVerticesChanged | kIndicesChanged;
}

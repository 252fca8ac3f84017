/*
 * Runs the life of a chunk of streamed geometry: GetChunk records the request and reserves memory,
 * ReleaseChunk trims the counts to what was written, and DrawChunk turns draw params into ranges
 * for the implementation. The state lasts in the record that HandleToChunk finds, while the handle
 * carries the write pointers. Quads on a device without them gather their indices in one staging
 * array per instance and become triangles at release, so a second such chunk taken before that
 * release would overwrite the first one's indices.
 */
#include "Runtime/Meshes/DynamicVBO.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"

std::atomic<uint32_t> DynamicVBO::s_CurrentChunkId{0};
uint32_t DynamicVBO::s_FrameIndex = 0;

DynamicVBO::DynamicVBO()
    : m_QuadIndexStaging(kMemTempAlloc), m_IsRenderThread(!Thread::CurrentThreadIsMainThread()),
      m_HasNativeQuads(GetGraphicsCaps().hasNativeQuads)
{
}

DynamicVBO::~DynamicVBO() = default;

uint32_t DynamicVBO::NextFrame()
{
    // Ids repeat from frame to frame, so the frame tag is what tells an old handle from a new one
    // with the same id.
    s_CurrentChunkId.store(0);
    return s_FrameIndex++;
}

uint32_t DynamicVBO::GetFrameIndex()
{
    return s_FrameIndex;
}

DynamicVBOChunkHandle DynamicVBO::AllocateHandle()
{
    DynamicVBOChunkHandle handle;
    if (m_IsRenderThread)
    {
        handle.chunkId = m_CurrentRenderThreadChunkId++;
        handle.frameTag = DynamicVBOChunkHandle::kRenderThreadTag;
    }
    else
    {
        handle.chunkId = s_CurrentChunkId.fetch_add(1);
        // The top bit stays clear because it alone marks a render-thread handle.
        handle.frameTag = s_FrameIndex & 0x7FFFFFFFu;
    }
    return handle;
}

bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkId == DynamicVBOChunkHandle::kInvalidChunkId)
        return false;
    // Render-thread handles carry no frame number, so staleness cannot be seen here; just the
    // invalid id is refused for them.
    if (m_IsRenderThread || (handle.frameTag & DynamicVBOChunkHandle::kRenderThreadTag) != 0)
        return true;
    return (handle.frameTag & 0x7FFFFFFFu) == s_FrameIndex;
}

DynamicVBOChunk* DynamicVBO::HandleToChunk(const DynamicVBOChunkHandle&, bool)
{
    // The base keeps no records: without an override GetChunk returns false, and release and draw
    // do nothing.
    return nullptr;
}

bool DynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount,
                          GfxPrimitiveType primitiveType, DynamicVBOChunkHandle& handle)
{
    // A handle that is still valid keeps its id, so taking a chunk with it again reuses the same
    // record.
    if (!IsHandleValid(handle))
        handle = AllocateHandle();
    DynamicVBOChunk* chunk = HandleToChunk(handle, true);
    if (chunk == nullptr)
    {
        handle.vbPtr = nullptr;
        handle.ibPtr = nullptr;
        return false;
    }
    chunk->vertexStride = vertexStride;
    chunk->primitiveType = primitiveType;
    chunk->vertexCount = vertexCount;
    chunk->indexCount = indexCount;
    chunk->hasIndices = indexCount != 0;
    chunk->failed = false;

    // 64 bits: a product or index size past 32 bits must not wrap into a short reservation.
    const uint64_t vertexBytes = uint64_t(vertexStride) * vertexCount;
    uint64_t indexBytes = uint64_t(indexCount) * 2;
    // With 32-bit products, 65536 vertices of 65536 bytes would come out as 0 and pass this test.
    bool ok = vertexBytes <= kMaxChunkBytes && indexBytes <= kMaxChunkBytes;
    if (ok && primitiveType == kPrimitiveQuads && !m_HasNativeQuads)
    {
        if (m_QuadIndexStaging.capacity() < indexCount)
            m_QuadIndexStaging.reserve(indexCount);
        ok = m_QuadIndexStaging.resize_uninitialized(indexCount, kExactResize);
        handle.ibPtr = m_QuadIndexStaging.data();
        ok = ok && (indexCount == 0 || handle.ibPtr != nullptr);
        // Zero skips the index reservation below. The producer writes quad indices to the staging
        // array, and real index memory is taken at release, when the final count is known.
        indexBytes = 0;
    }
    if (ok && vertexBytes != 0)
    {
        handle.vbPtr = AllocateVB(uint32_t(vertexBytes), handle);
        ok = handle.vbPtr != nullptr;
    }
    if (ok && indexBytes != 0)
    {
        handle.ibPtr = static_cast<uint16_t*>(AllocateIB(uint32_t(indexBytes), handle));
        ok = handle.ibPtr != nullptr;
    }
    if (!ok)
    {
        // Ends a write that may already have begun, as when the vertices got memory and the
        // indices did not; zero counts mean nothing was written.
        ReleaseChunkInternal(handle, 0, 0);
        // The record may have moved while the implementation grew its storage.
        if (DynamicVBOChunk* failed = HandleToChunk(handle, false))
            failed->failed = true;
        handle.vbPtr = nullptr;
        handle.ibPtr = nullptr;
    }
    return ok;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertexCount, uint32_t actualIndexCount)
{
    DynamicVBOChunk* chunk = HandleToChunk(handle, false);
    if (chunk == nullptr)
        return;
    // Never more than was reserved.
    chunk->vertexCount = std::min(chunk->vertexCount, actualVertexCount);
    chunk->indexCount = std::min(chunk->indexCount, actualIndexCount);
    if (chunk->primitiveType == kPrimitiveQuads && !m_HasNativeQuads)
    {
        if (!chunk->failed)
            FillQuadIndexBuffer(handle);
        m_QuadIndexStaging.clear_dealloc();
        chunk = HandleToChunk(handle, false);
    }
    ReleaseChunkInternal(handle, chunk->vertexCount, chunk->indexCount);
}

// The handle must have a record, which ReleaseChunk has checked. The count comes from the indices,
// or from the vertices when there are none, and a partial quad is dropped: 10 vertices give 2
// quads, 24 bytes of output.
void DynamicVBO::FillQuadIndexBuffer(DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* chunk = HandleToChunk(handle, false);
    const bool indexed = chunk->hasIndices;
    const uint32_t n = indexed ? chunk->indexCount : chunk->vertexCount;
    if (n == 0)
        return;
    uint32_t quads = n / 4;
    // Generated indices are 16-bit: past 16384 quads they would wrap onto earlier vertices.
    if (!indexed && quads > kMaxEmulatedQuads)
    {
        if (!m_LoggedQuadLimit)
            ErrorString("Dynamic geometry: a chunk of more than 16384 quads is drawn as its first 16384 quads.");
        m_LoggedQuadLimit = true;
        quads = kMaxEmulatedQuads;
    }
    uint16_t* destination = nullptr;
    // Six 16-bit indices make 12 bytes per quad.
    if (quads > 0)
        destination = static_cast<uint16_t*>(AllocateIB(12 * quads, handle));
    chunk = HandleToChunk(handle, false);
    chunk->primitiveType = kPrimitiveTriangles;
    // Set before the null test on purpose: indexed with a count of 0 is what makes DrawChunk skip
    // the chunk, where an unindexed one would be drawn from its raw vertices as triangles.
    chunk->hasIndices = true;
    handle.ibPtr = destination;
    if (destination == nullptr)
    {
        // No index memory: the chunk keeps no indices and draws nothing.
        chunk->indexCount = 0;
        return;
    }
    chunk->indexCount =
        TranslateQuadIndexBufferToTriangleList(destination, indexed ? m_QuadIndexStaging.data() : nullptr, quads * 4);
}

// The destination needs room for 6 indices per whole quad. With a null source, quad 0 gives 0, 1,
// 2, 0, 2, 3 and quad 1 gives 4, 5, 6, 4, 6, 7; the caller must then keep to 16384 quads, as the
// casts to 16 bits would wrap beyond that.
uint32_t TranslateQuadIndexBufferToTriangleList(uint16_t* destination, const uint16_t* source, uint32_t count)
{
    const uint32_t quads = count / 4;
    for (uint32_t q = 0; q < quads; ++q)
    {
        uint16_t a, b, c, d;
        if (source != nullptr)
        {
            a = source[4 * q];
            b = source[4 * q + 1];
            c = source[4 * q + 2];
            d = source[4 * q + 3];
        }
        else
        {
            a = uint16_t(4 * q);
            b = uint16_t(4 * q + 1);
            c = uint16_t(4 * q + 2);
            d = uint16_t(4 * q + 3);
        }
        uint16_t* out = destination + 6 * q;
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = a;
        out[4] = c;
        out[5] = d;
    }
    return quads * 6;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                           uint32_t availableChannels, VertexDeclaration* vertexDeclaration, const DrawParams* params,
                           uint32_t paramCount)
{
    const DynamicVBOChunk* chunk = HandleToChunk(handle, false);
    // An indexed chunk released with no indices is skipped rather than drawn unindexed.
    if (chunk == nullptr || chunk->failed || (chunk->hasIndices && chunk->indexCount == 0) || chunk->vertexCount == 0)
        return;
    DrawParams whole;
    // Without params the whole chunk is one draw, with both offsets left at 0.
    if (params == nullptr || paramCount == 0)
    {
        whole.stride = chunk->vertexStride;
        whole.vertexCount = chunk->vertexCount;
        whole.indexCount = chunk->indexCount;
        params = &whole;
        paramCount = 1;
    }
    DrawBuffersRange stackRanges[kStackRanges];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* ranges = stackRanges;
    if (paramCount > kStackRanges)
    {
        if (!heapRanges.resize_initialized(paramCount, DrawBuffersRange(), kExactResize))
            return;
        ranges = heapRanges.data();
    }
    for (uint32_t i = 0; i < paramCount; ++i)
    {
        DrawBuffersRange range;
        range.topology = chunk->primitiveType;
        range.vertexCount = params[i].vertexCount;
        if (chunk->hasIndices)
        {
            range.firstIndexByte = params[i].indexOffset;
            range.indexCount = params[i].indexCount;
            // Still a byte offset despite the field's name; the implementation divides by the
            // stride once it knows where the chunk lies in its buffer.
            range.baseVertex = params[i].vertexOffset;
        }
        else
            range.firstVertex = params[i].vertexOffset;
        ranges[i] = range;
    }
    // The stride of the first entry stands for the whole call, so params drawn together must share
    // one.
    DrawChunkInternal(handle, channels, availableChannels, vertexDeclaration, ranges, paramCount, params[0].stride);
}

void DynamicVBO::SwapBuffers(uint32_t)
{
    // Restarts this instance's own sequence; the shared main-thread ids restart in NextFrame.
    m_CurrentRenderThreadChunkId = 0;
}

/*
 * Backs the chunk protocol with device buffers. Allocate picks a buffer and begins a write at the
 * list's cursor, ReleaseChunkInternal stores that cursor as the chunk's offset, moves it past the
 * bytes written and ends the write, and DrawChunkInternal adds the offset to the draw ranges.
 * Since the offset is read at release, one chunk must be released before memory is taken for the
 * next. Chunk records sit in static arrays that instances share, while the buffers belong to each
 * instance. In circular mode chunks follow one another in a buffer until it is full; in the other
 * modes each allocation moves on to another buffer.
 */
#include "Runtime/Meshes/GenericDynamicVBO.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormat.h"

namespace
{
// Chunk records of every instance: main-thread records by the frame tag's lowest bit, then those of
// the render thread's own sequence.
dynamic_array<GenericDynamicVBOChunk>& ChunkArray(int which)
{
    static dynamic_array<GenericDynamicVBOChunk> s_ChunkArray[2] = {
        dynamic_array<GenericDynamicVBOChunk>(kMemDynamicArray),
        dynamic_array<GenericDynamicVBOChunk>(kMemDynamicArray)};
    static dynamic_array<GenericDynamicVBOChunk> s_RenderThreadChunkArray(kMemDynamicArray);
    return which < 2 ? s_ChunkArray[which] : s_RenderThreadChunkArray;
}

// Gives 1 for 0 and 1, and 131072 for 65537. Values must not exceed 2^63, or the shift would reach
// 0 and the loop never end; the 32-bit sizes passed here give at most 2^32, which is why the
// result is 64-bit.
uint64_t NextPowerOfTwo(uint64_t value)
{
    uint64_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, GfxBufferMode bufferMode, uint32_t minVertexBufferSize,
                                     uint32_t minIndexBufferSize)
    : m_Device(device), m_BufferMode(bufferMode)
{
    for (int which = 0; which < 3; ++which)
    {
        m_ChunkArrays[which] = &ChunkArray(which);
        m_ChunkArrays[which]->set_memory_label(kMemRenderer);
        m_ChunkArrays[which]->reserve(64);
    }
    m_Vertices.buffers.set_memory_label(kMemDefault);
    m_Indices.buffers.set_memory_label(kMemDefault);
    m_Vertices.buffers.reserve(8);
    m_Indices.buffers.reserve(8);
    m_Vertices.minimumSize = minVertexBufferSize;
    m_Indices.minimumSize = minIndexBufferSize;
    m_Indices.index = true;
}

GenericDynamicVBO::~GenericDynamicVBO()
{
    // The records name this instance's buffers; their storage goes with it.
    for (int which = 0; which < 3; ++which)
        m_ChunkArrays[which]->clear_dealloc();
    for (BufferList* list : {&m_Vertices, &m_Indices})
        for (GfxBuffer* buffer : list->buffers)
            m_Device.DeleteBuffer(buffer);
}

DynamicVBOChunk* GenericDynamicVBO::HandleToChunk(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkId == DynamicVBOChunkHandle::kInvalidChunkId)
        return nullptr;
    // The render-thread tag selects array 2; otherwise the parity of the frame decides, so tag 5
    // uses array 1 and tag 6 array 0, and neighbouring frames do not overwrite each other's
    // records.
    dynamic_array<GenericDynamicVBOChunk>& chunks =
        *m_ChunkArrays[(handle.frameTag & DynamicVBOChunkHandle::kRenderThreadTag) != 0 ? 2 : handle.frameTag & 1];
    if (handle.chunkId < chunks.size())
    {
        GenericDynamicVBOChunk& chunk = chunks[handle.chunkId];
        // Asked for a chunk that is being started: a record left from earlier in the frame (or by an
        // instance since destroyed) must not end writes on the buffers it named.
        if (create)
        {
            chunk.vertexBuffer = nullptr;
            chunk.indexBuffer = nullptr;
        }
        return &chunk;
    }
    // A plain lookup must not add records: an id beyond the end was never started.
    if (!create)
        return nullptr;
    // The usual start: the record just past the last, with room for it.
    if (handle.chunkId == chunks.size() && chunks.size() < chunks.capacity())
        return chunks.emplace_back();
    return GrowChunks(chunks, handle.chunkId);
}

// Handles can be allocated ahead of use, so an id may lie past the end: with 65 records, id 70
// makes the size 71 and leaves 65 to 69 blank. Growing can move the array, so a record pointer
// held across this call is no longer valid and must be looked up again by handle.
GenericDynamicVBOChunk* GenericDynamicVBO::GrowChunks(dynamic_array<GenericDynamicVBOChunk>& chunks, uint32_t chunkId)
{
    // New records (this one and any skipped before it) name no buffers.
    const size_t size = size_t(chunkId) + 1;
    if (size > chunks.capacity() && !chunks.reserve(std::max(chunks.capacity() * 2, size)))
        return nullptr;
    if (!chunks.resize_initialized(size, GenericDynamicVBOChunk()))
        return nullptr;
    return &chunks[chunkId];
}

GenericDynamicVBOChunk* GenericDynamicVBO::Chunk(const DynamicVBOChunkHandle& handle)
{
    // The downcast holds because HandleToChunk here returns elements of the GenericDynamicVBOChunk
    // arrays.
    return static_cast<GenericDynamicVBOChunk*>(HandleToChunk(handle, false));
}

// Returns the size to allocate, or 0 to keep the buffer. Modes 1 and 4 want an exact fit, so even
// a larger buffer is replaced; the others just grow, to a power of two: 5000 bytes asked of a
// 4096-byte buffer give 8192.
uint64_t GenericDynamicVBO::GetAllocateSize(const GfxBuffer& buffer, uint32_t bytes) const
{
    const uint64_t size = buffer.GetBufferSize();
    if (m_BufferMode == 1 || m_BufferMode == 4)
        return size != bytes ? bytes : 0;
    return size < bytes ? NextPowerOfTwo(bytes) : 0;
}

bool GenericDynamicVBO::Reserve(BufferList& list, size_t bufferIndex, uint32_t bytes)
{
    GfxBuffer* buffer = list.buffers[bufferIndex];
    if (const uint64_t allocate = GetAllocateSize(*buffer, bytes); allocate != 0)
        m_Device.UpdateBuffer(buffer, m_BufferMode, kGfxBufferLabelInternal, size_t(allocate), nullptr, 0);
    // Success is judged by the size the buffer has afterwards, which also catches an update that
    // failed.
    return buffer->GetBufferSize() >= bytes;
}

bool GenericDynamicVBO::ReserveVertexBuffer(size_t bufferIndex, uint32_t bytes)
{
    return bufferIndex < m_Vertices.buffers.size() && Reserve(m_Vertices, bufferIndex, bytes);
}

bool GenericDynamicVBO::ReserveIndexBuffer(size_t bufferIndex, uint32_t bytes)
{
    return bufferIndex < m_Indices.buffers.size() && Reserve(m_Indices, bufferIndex, bytes);
}

void* GenericDynamicVBO::Allocate(BufferList& list, uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    GenericDynamicVBOChunk* chunk = Chunk(handle);
    if (chunk == nullptr)
        return nullptr;
    if (m_BufferMode == kCircularMode)
    {
        // -1 means that no buffer has been used yet; the creation step below then makes the first.
        if (list.current == -1)
            list.current = 0;
        else
        {
            uint64_t cursor = list.cursor;
            const uint32_t stride = chunk->vertexStride;
            // A cursor known to be a multiple of the stride needs no rounding (nor the division).
            if (stride != 0 && stride != list.cursorStride)
                cursor = (cursor + stride - 1) / stride * stride;
            // In 64 bits: a 32-bit sum could wrap below the buffer's size and pass a write beyond it.
            const GfxBuffer* current =
                size_t(list.current) < list.buffers.size() ? list.buffers[size_t(list.current)] : nullptr;
            // The test is >=, so a chunk that would end exactly at the buffer's end moves on too:
            // 900 + 124 in 1024 bytes.
            if (current != nullptr && cursor + bytes >= current->GetBufferSize())
            {
                ++list.current;
                cursor = 0;
            }
            list.cursor = uint32_t(cursor);
            // If the cast to 32 bits changed the cursor, it may no longer be a multiple, and 0
            // forces the next allocation to round again.
            if (stride != 0)
                list.cursorStride = list.cursor == cursor ? stride : 0;
        }
    }
    else
    {
        ++list.current;
        list.cursor = 0;
    }
    if (size_t(list.current) >= list.buffers.size())
    {
        GfxBuffer* created = list.index ? m_Device.CreateIndexBuffer() : m_Device.CreateVertexBuffer();
        if (created == nullptr)
            return nullptr;
        // Room is made before the push so that a failure is seen while the new buffer can still be
        // deleted; no list owns it yet.
        if (list.buffers.size() == list.buffers.capacity() &&
            !list.buffers.reserve(std::max<size_t>(1, list.buffers.capacity() * 2)))
        {
            m_Device.DeleteBuffer(created);
            return nullptr;
        }
        list.buffers.push_back(created);
        list.current = int64_t(list.buffers.size()) - 1;
    }
    // Small requests are raised to the list's minimum, so that one buffer can serve many chunks in
    // circular mode.
    const uint32_t needed = std::max(bytes, list.minimumSize);
    GfxBuffer* buffer = list.buffers[size_t(list.current)];
    // A ring buffer already large enough stays as it is.
    const bool largeEnough = m_BufferMode == kCircularMode && buffer->GetBufferSize() >= needed;
    // Reserve looks at the size alone, so the end of this write, counted from the cursor, is
    // tested as well.
    if ((!largeEnough && !Reserve(list, size_t(list.current), needed)) ||
        uint64_t(list.cursor) + bytes > buffer->GetBufferSize())
        return nullptr;
    // Naming the buffer is what makes ReleaseChunkInternal end the write. The failures above
    // return before this, so no write is ended that was not begun.
    if (list.index)
        chunk->indexBuffer = buffer;
    else
        chunk->vertexBuffer = buffer;
    return m_Device.BeginBufferWrite(buffer, list.cursor, bytes);
}

void* GenericDynamicVBO::AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    return Allocate(m_Vertices, bytes, handle);
}

void* GenericDynamicVBO::AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    return Allocate(m_Indices, bytes, handle);
}

void GenericDynamicVBO::ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    GenericDynamicVBOChunk* chunk = Chunk(handle);
    if (chunk == nullptr)
        return;
    const uint32_t vertexBytes = vertexCount * chunk->vertexStride;
    // Taken before the cursor moves: at 120, ten vertices of 24 bytes give offset 120 and leave
    // the cursor at 360.
    chunk->vertexByteOffset = m_Vertices.cursor;
    // Whole vertices of the stride the cursor was rounded to keep it a multiple, unless it wraps.
    if (chunk->vertexStride != m_Vertices.cursorStride ||
        uint64_t(m_Vertices.cursor) + uint64_t(vertexCount) * chunk->vertexStride > UINT32_MAX)
        m_Vertices.cursorStride = 0;
    m_Vertices.cursor += vertexBytes;
    chunk->indexByteOffset = m_Indices.cursor;
    // Index bytes need not be a multiple of the vertex stride (6 indices are 12 bytes against a
    // stride of 24), so the next allocation has to round.
    if (indexCount != 0)
        m_Indices.cursorStride = 0;
    m_Indices.cursor += 2 * indexCount;
    // The write ends with the bytes actually used, which may be fewer than were reserved.
    if (chunk->vertexBuffer != nullptr)
        m_Device.EndBufferWrite(chunk->vertexBuffer, vertexBytes);
    if (chunk->indexBuffer != nullptr)
        m_Device.EndBufferWrite(chunk->indexBuffer, 2 * size_t(indexCount));
}

void GenericDynamicVBO::DrawChunkInternal(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                                          uint32_t availableChannels, VertexDeclaration* vertexDeclaration,
                                          const DrawBuffersRange* ranges, uint32_t rangeCount, uint32_t stride)
{
    const GenericDynamicVBOChunk* chunk = Chunk(handle);
    if (chunk == nullptr || chunk->vertexBuffer == nullptr || stride == 0 || rangeCount == 0)
        return;
    MeshBuffers buffers;
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0].buffer = chunk->vertexBuffer;
    buffers.vertexStreams[0].stride = stride;
    buffers.vertexDecl = vertexDeclaration;
    // The ranges' byte offsets become vertex numbers from the start of the buffer; up to 62 ranges
    // on the stack.
    constexpr uint32_t kStackRanges = 62;
    DrawBuffersRange onStack[kStackRanges];
    dynamic_array<DrawBuffersRange> onHeap(kMemTempAlloc);
    DrawBuffersRange* moved = onStack;
    if (rangeCount > kStackRanges)
    {
        if (!onHeap.resize_uninitialized(rangeCount, kExactResize))
            return;
        moved = onHeap.data();
    }
    uint32_t vertexCount = 0;
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        // Works on a copy, so the caller's ranges keep their offsets relative to the chunk.
        DrawBuffersRange range = ranges[i];
        if (chunk->indexBuffer != nullptr)
        {
            range.firstIndexByte += chunk->indexByteOffset;
            // With stride 24, a chunk at byte 120 and a range offset of 48 give (168 + 23) / 24 =
            // vertex 7. The index offset above stays in bytes.
            range.baseVertex = (range.baseVertex + chunk->vertexByteOffset + stride - 1) / stride;
        }
        else
            range.firstVertex = (range.firstVertex + chunk->vertexByteOffset + stride - 1) / stride;
        // Keeps the highest vertex number reached, counted from the buffer's start: base 7 with 4
        // vertices needs 11. The default streams are requested for that many.
        vertexCount = std::max(vertexCount, range.baseVertex + range.firstVertex + range.vertexCount);
        moved[i] = range;
    }
    AddDefaultStreamsToMeshBuffers(m_Device, buffers, vertexCount, channels.GetSourceMap(), availableChannels);
    m_Device.DrawBuffers(chunk->indexBuffer, buffers.vertexStreams, int(buffers.vertexStreamCount), moved,
                         int(rangeCount), vertexDeclaration, channels);
}

void GenericDynamicVBO::SwapBuffers(uint32_t frameIndex)
{
    DynamicVBO::SwapBuffers(frameIndex);
    // Empties the records of the given frame's parity; those of the other parity stay readable.
    ChunkArray(int(uint16_t(frameIndex) & 1)).resize_uninitialized(0);
    ChunkArray(2).resize_uninitialized(0);
    for (BufferList* list : {&m_Vertices, &m_Indices})
    {
        // Buffers are kept for reuse from the first one on, and -1 stays, so a list that never had
        // a buffer still creates one.
        if (list->current != -1)
            list->current = 0;
        // 0 is a multiple of every stride, so cursorStride can stay as it is.
        list->cursor = 0;
    }
}

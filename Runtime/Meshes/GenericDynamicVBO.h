#pragma once
// The dynamic vertex buffer of devices that stream through their own generic buffers (the OpenGL
// device): chunks are stretches of a list of device vertex and index buffers, kept for the life of
// the instance. In the circular mode (2) consecutive chunks share a buffer until it is full and
// then move to the next; in every other mode each chunk has a buffer of its own. Chunk records are
// process-wide (two arrays of main-thread records by frame parity, one of render-thread records).
// Runs on the thread that owns the device.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/DynamicVBO.h"

class GfxDevice;
class GfxBuffer;

struct GenericDynamicVBOChunk : DynamicVBOChunk
{
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

class GenericDynamicVBO final : public DynamicVBO
{
public:
    static constexpr GfxBufferMode kCircularMode = 2;

    GenericDynamicVBO(GfxDevice& device, GfxBufferMode bufferMode, uint32_t minVertexBufferSize,
                      uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;

    void SwapBuffers(uint32_t frameIndex) override;
    // With create (a chunk being started) the record grows into being and forgets its buffers.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override;

    // Applies the size rule to the buffer at bufferIndex; whether it now holds at least bytes.
    bool ReserveVertexBuffer(size_t bufferIndex, uint32_t bytes);
    bool ReserveIndexBuffer(size_t bufferIndex, uint32_t bytes);
    // The size the buffer must be (re)allocated to for bytes, or 0 when it need not change: exactly
    // bytes in modes 1 and 4, else the next power of two when it is smaller.
    uint64_t GetAllocateSize(const GfxBuffer& buffer, uint32_t bytes) const;

    size_t GetVertexBufferCount() const { return m_Vertices.buffers.size(); }
    GfxBuffer* GetVertexBuffer(size_t index) const { return m_Vertices.buffers[index]; }

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle) override;
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                           uint32_t availableChannels, VertexDeclaration* vertexDeclaration,
                           const DrawBuffersRange* ranges, uint32_t rangeCount, uint32_t stride) override;
    void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override;

private:
    // One of the two buffer lists with its cursor and current position.
    struct BufferList
    {
        dynamic_array<GfxBuffer*> buffers;
        uint32_t cursor = 0;
        // A vertex stride the cursor is a multiple of, or 0 when none is known.
        uint32_t cursorStride = 0;
        int64_t current = -1;
        uint32_t minimumSize = 0;
        bool index = false;
    };
    void* Allocate(BufferList& list, uint32_t bytes, DynamicVBOChunkHandle& handle);
    bool Reserve(BufferList& list, size_t bufferIndex, uint32_t bytes);
    GenericDynamicVBOChunk* Chunk(const DynamicVBOChunkHandle& handle);
    // Makes the records up to chunkId; the one of chunkId, or null when the storage cannot grow.
    [[gnu::noinline]] static GenericDynamicVBOChunk* GrowChunks(dynamic_array<GenericDynamicVBOChunk>& chunks,
                                                                uint32_t chunkId);

    // The process-wide record arrays: main-thread records by frame parity, then the render thread's.
    dynamic_array<GenericDynamicVBOChunk>* m_ChunkArrays[3];
    GfxDevice& m_Device;
    GfxBufferMode m_BufferMode;
    BufferList m_Vertices;
    BufferList m_Indices;
};

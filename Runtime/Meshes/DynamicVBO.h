#pragma once
// The dynamic vertex buffer of a device: per-frame geometry (lines, trails, immediate mode) that a
// producer writes into a chunk it asks for, releases with the counts it really wrote and draws
// within the same frame. This base owns the handle scheme, the frame counter and the chunk
// protocol; a backend's buffer provides storage and drawing. Used by the thread that owns its
// device; the frame counter and main-thread chunk ids are process-wide.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class VertexDeclaration;
enum GfxPrimitiveType : int;

// Names a chunk between GetChunk, ReleaseChunk and DrawChunk. Chunk id 0xFFFFFFFF is no chunk; the
// frame tag holds the frame the id was given out in, or bit 31 for the render thread's own ids.
struct DynamicVBOChunkHandle
{
    void* vbPtr = nullptr;
    uint16_t* ibPtr = nullptr;
    uint32_t chunkId = 0xFFFFFFFFu;
    uint32_t frameTag = 0;
};

// Where a chunk's data lies and what it draws.
struct GenericDynamicVBOChunk
{
    bool hasIndices = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t primitiveType = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
};

class DynamicVBO
{
public:
    // One draw of a part of a chunk; byte offsets from the chunk's first vertex and index.
    struct DrawParams
    {
        uint32_t stride;
        uint32_t vertexOffset;
        uint32_t vertexCount;
        uint32_t indexOffset;
        uint32_t indexCount;
    };

    DynamicVBO();
    virtual ~DynamicVBO();

    // Reserves vertexCount vertices of stride bytes and indexCount 16-bit indices and stores the
    // write pointers in the handle; false (pointers null) when the memory cannot be had.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType type,
                          DynamicVBOChunkHandle* handle);
    // Ends writing with the counts really written (at most those reserved).
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices);
    // Draws a released chunk; params null (or count 0) draws the whole chunk once.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                           uint32_t availableChannels, VertexDeclaration* declaration, const DrawParams* params,
                           int paramCount);
    // The device starts frame frameIndex: the chunks of the frame before become invalid.
    virtual void SwapBuffers(uint16_t frameIndex) { m_FrameIndex = frameIndex; }
    // The record behind a handle, grown into existence with create; the base keeps none.
    virtual GenericDynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create)
    {
        (void)handle;
        (void)create;
        return nullptr;
    }

    uint16_t GetFrameIndex() const { return m_FrameIndex; }
    DynamicVBOChunkHandle AllocateHandle();
    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;

    // Advances to the next frame and returns its number (the first call returns 1).
    static uint32_t NextFrame();

protected:
    virtual void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) = 0;
    virtual void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle) = 0;
    virtual void DrawChunkInternal(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                                   uint32_t availableChannels, VertexDeclaration* declaration,
                                   const DrawBuffersRange* ranges, int rangeCount, uint32_t stride) = 0;
    virtual void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) = 0;

private:
    uint16_t m_FrameIndex = 0;
    bool m_RenderThread = false;
};

#pragma once
// Per-frame streaming geometry: a producer takes a chunk of vertex (and 16-bit index) memory, writes
// it, releases it with the counts it wrote and draws it any number of times within the frame. A
// small handle names the chunk; main-thread handles go stale at the frame swap. This base owns the
// handles, the frame counter, the chunk protocol and the emulation of quads for devices without
// them; storage and drawing are the implementation's. Get, release, draw and swap run on the thread
// that owns the device; handles may be allocated from any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ChannelAssigns;
struct VertexDeclaration;
struct DrawBuffersRange;

struct DynamicVBOChunkHandle
{
    static constexpr uint32_t kInvalidChunkId = 0xFFFFFFFFu;
    static constexpr uint32_t kRenderThreadTag = 0x80000000u;

    void* vbPtr = nullptr;
    uint16_t* ibPtr = nullptr;
    uint32_t chunkId = kInvalidChunkId;
    uint32_t frameTag = 0;
};

// One chunk record of an implementation's storage.
struct DynamicVBOChunk
{
    bool hasIndices = false;
    // Set when taking memory for the chunk failed: the chunk then draws nothing.
    bool failed = false;
    uint32_t vertexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t primitiveType = -1;
};

class DynamicVBO
{
public:
    // One draw of a part of a chunk; the offsets count bytes from the chunk's first vertex or index.
    struct DrawParams
    {
        uint32_t stride = 0;
        uint32_t vertexOffset = 0;
        uint32_t vertexCount = 0;
        uint32_t indexOffset = 0;
        uint32_t indexCount = 0;
    };

    // A chunk never holds more bytes than this (the reservation sizes are 32-bit).
    static constexpr uint64_t kMaxChunkBytes = uint64_t(1) << 31;
    // Generated 16-bit quad indices stay below 65536 up to this many quads.
    static constexpr uint32_t kMaxEmulatedQuads = 16384;
    // Draw ranges kept on the stack.
    static constexpr uint32_t kStackRanges = 62;

    DynamicVBO();
    virtual ~DynamicVBO();

    // Starts the next frame: main-thread chunk ids restart at 0. Returns the frame index before the
    // increment (0 on the first call).
    static uint32_t NextFrame();
    static uint32_t GetFrameIndex();

    DynamicVBOChunkHandle AllocateHandle();
    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;

    // Reserves vertexCount vertices of vertexStride bytes and indexCount indices; false (null
    // pointers in the handle) when the memory cannot be had or the request exceeds kMaxChunkBytes.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount,
                          GfxPrimitiveType primitiveType, DynamicVBOChunkHandle& handle);
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertexCount, uint32_t actualIndexCount);
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                           uint32_t availableChannels, VertexDeclaration* vertexDeclaration,
                           const DrawParams* params = nullptr, uint32_t paramCount = 0);
    // Only the lowest bit of frameIndex matters.
    virtual void SwapBuffers(uint32_t frameIndex);
    virtual DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create);

    // Whether the device draws quads itself (from the capabilities when made); without, quads are
    // turned into triangles at release.
    void SetHasNativeQuads(bool native) { m_HasNativeQuads = native; }
    bool IsRenderThreadInstance() const { return m_IsRenderThread; }

protected:
    // Write pointers for bytes of the handle's chunk, or null.
    virtual void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) = 0;
    virtual void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle) = 0;
    virtual void DrawChunkInternal(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels,
                                   uint32_t availableChannels, VertexDeclaration* vertexDeclaration,
                                   const DrawBuffersRange* ranges, uint32_t rangeCount, uint32_t stride) = 0;
    virtual void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) = 0;

    // Turns the handle's quad chunk into an indexed triangle chunk.
    void FillQuadIndexBuffer(DynamicVBOChunkHandle& handle);
    // Marks the instance as the render thread's (its ids are of the render-thread sequence).
    void SetRenderThreadInstance(bool renderThread) { m_IsRenderThread = renderThread; }

    dynamic_array<uint16_t> m_QuadIndexStaging;
    bool m_IsRenderThread = false;
    bool m_HasNativeQuads = false;
    bool m_LoggedQuadLimit = false;

    // Off the main thread each instance counts its own ids: several job threads allocate at once.
    uint32_t m_CurrentRenderThreadChunkId = 0;

    static std::atomic<uint32_t> s_CurrentChunkId;
    static uint32_t s_FrameIndex;
};

// The dynamic buffer of a device that cannot stream geometry (no buffer memory, or no streaming path
// yet): every chunk is refused, so callers skip the draw rather than write into nothing.
class RefusingDynamicVBO : public DynamicVBO
{
public:
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle&, bool) override { return &m_Chunk; }

protected:
    void* AllocateVB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange*, uint32_t, uint32_t) override
    {
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    DynamicVBOChunk m_Chunk;
};

// Six indices (a, b, c, a, c, d) per whole quad of the first count source indices, or of 0, 1, 2, ...
// when source is null; returns the number written.
uint32_t TranslateQuadIndexBufferToTriangleList(uint16_t* destination, const uint16_t* source, uint32_t count);

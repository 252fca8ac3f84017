#pragma once
// The dynamic vertex buffer of a threaded client. On the writing thread it hands out staging memory
// of its own; releasing a chunk sends the written bytes through the client's stream (command 10116,
// streamed in 4096-byte pieces, so a chunk larger than the ring passes), where the render thread
// copies them into a chunk of the real device's dynamic buffer under the same handle. Draws travel
// as command 10117. While the client writes no stream (direct, or the calling thread owns the real
// device) every operation goes to the real device's buffer unchanged.
//
// Threads: only the thread that drives the client calls it; the render thread reads the stream and
// never the staging memory.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/DynamicVBO.h"

class GfxDeviceClient;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    // True when every staging area asked for was had.
    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType primitiveType,
                  DynamicVBOChunkHandle& handle) override;
    // Sends the chunk unless it has no vertices, or no indices although indices were asked for;
    // the staging is freed in every case.
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertexCount, uint32_t actualIndexCount) override;
    // Without parameters the chunk is drawn with the counts it was released with (count 0 is sent).
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t availableChannels,
                   VertexDeclaration* vertexDeclaration, const DrawParams* params = nullptr,
                   uint32_t paramCount = 0) override;
    // The calling thread becomes the writer: off the main thread handles are job-local.
    void SetOwnerThread();
    // The client's lockstep: on the main thread, waits until the render thread ran what was written.
    void DoLockstep();

    bool IsLastChunkValid() const { return m_LastChunkValid; }
    size_t GetStagingBytes() const { return m_VertexStaging.capacity() + m_IndexStaging.capacity() * 2; }

protected:
    // The client never owns device memory.
    void* AllocateVB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIB(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange*, uint32_t, uint32_t) override
    {
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    // The real device's buffer, or null when the client has no real device.
    DynamicVBO* RealVBO() const;
    void FreeStaging();

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t, 32> m_VertexStaging;
    dynamic_array<uint16_t, 32> m_IndexStaging;
    uint32_t m_RequestedIndexCount = 0;
    uint32_t m_ReleasedVertexCount = 0;
    uint32_t m_ReleasedIndexCount = 0;
    uint32_t m_Stride = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    bool m_LastChunkValid = false;
};

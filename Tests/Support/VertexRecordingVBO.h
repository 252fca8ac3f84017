/*
 * Stands in for the dynamic vertex buffer and the device so that a test can inspect what was
 * drawn. Chunk memory is plain heap memory; draws are logged as they arrive, and vertices are
 * copied out only on release, so m_Chunks fills later than m_Draws. The draw log reads its state
 * through GetGfxDevice(), so the device under test must be the current one.
 */
#pragma once
// A dynamic vertex buffer for tests that keeps each chunk's vertices (as Vertex records) when the
// chunk is released, and every draw with the device's world and view matrices and sRGB-write state
// at that moment; and a null device that makes one and keeps its sRGB-write state. Main thread.
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Tests/Support/RecordingTestDevice.h"

// Vertex must have exactly the memory layout the drawing code writes, since the chunk's bytes are
// reinterpreted as an array of it.
template<class Vertex>
class VertexRecordingVBO : public DynamicVBO
{
public:
    // State is held by value, because the device's matrices may change before the test looks.
    struct Draw
    {
        DrawBuffersRange range;
        uint32_t stride;
        Matrix4x4f world, view;
        bool sRGBWrite;
    };
    // Chunk ids index m_Records directly: creating id 3 in an empty list makes 4 records. Growing
    // the list can move them, so a returned pointer must not be kept across a later create.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override
    {
        if (handle.chunkId == DynamicVBOChunkHandle::kInvalidChunkId)
            return nullptr;
        if (create && handle.chunkId >= m_Records.size())
            m_Records.resize(handle.chunkId + 1);
        return handle.chunkId < m_Records.size() ? &m_Records[handle.chunkId] : nullptr;
    }
    std::vector<std::vector<Vertex>> m_Chunks;
    std::vector<Draw> m_Draws;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override { return Allocate(bytes); }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange* ranges, uint32_t rangeCount, uint32_t stride) override
    {
        for (uint32_t i = 0; i < rangeCount; ++i)
            m_Draws.push_back({ranges[i], stride, GetGfxDevice().GetWorldMatrix(), GetGfxDevice().GetViewMatrix(),
                               GetGfxDevice().GetSRGBWrite()});
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t) override
    {
        // A chunk without vertex memory adds no entry, so positions in m_Chunks count only chunks
        // that had some.
        if (handle.vbPtr == nullptr)
            return;
        const auto* vertices = reinterpret_cast<const Vertex*>(handle.vbPtr);
        m_Chunks.emplace_back(vertices, vertices + vertexCount);
    }

private:
    void* Allocate(uint32_t bytes)
    {
        // Blocks are kept until the buffer is destroyed, so chunk pointers stay valid even as
        // m_Blocks grows. The memory starts as zeros, and a zero-byte request still gets a block
        // of its own.
        m_Blocks.push_back(std::make_unique<uint8_t[]>(bytes + 1));
        return m_Blocks.back().get();
    }
    std::vector<DynamicVBOChunk> m_Records;
    std::vector<std::unique_ptr<uint8_t[]>> m_Blocks;
};

template<class Vertex>
class VertexRecordingDevice : public TestNullDevice
{
public:
    // The cast holds only because CreateDynamicVBO below makes this very type.
    VertexRecordingVBO<Vertex>& Vbo() { return static_cast<VertexRecordingVBO<Vertex>&>(GetDynamicVBO()); }
    void SetSRGBWrite(bool enable) override
    {
        m_SRGBWrite = enable;
        // Counts every call, including those that set the value already in force.
        ++m_SRGBWriteCalls;
    }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    bool m_SRGBWrite = false;
    int m_SRGBWriteCalls = 0;

protected:
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(VertexRecordingVBO<Vertex>, kMemGfxDevice)(); }
};

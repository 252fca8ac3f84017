/*
 * Lets line, trail and billboard tests run without a GPU by keeping vertex and index memory in
 * ordinary vectors, keyed by chunk id, and by noting draws in a list. The device creates that
 * buffer and keeps a copy and a hash of the property sheets it is given, so a test can read back
 * both geometry and values. The fixture installs the device in SetUp and puts the previous one
 * back in TearDown; a test then builds, draws and inspects through VBO().
 */
#pragma once
// A null device whose dynamic vertex buffer gives CPU memory per chunk and records every draw, and
// the engine fixture the line, trail and billboard tests share (cameras, a job system, that device).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class LineTestVBO : public DynamicVBO
{
public:
    struct StoredChunk
    {
        DynamicVBOChunk record;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };
    struct Draw
    {
        uint32_t chunkId;
        uint32_t stride;
        std::vector<DrawBuffersRange> ranges;
    };

    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override
    {
        auto found = chunks.find(handle.chunkId);
        if (found == chunks.end())
        {
            if (!create)
                return nullptr;
            found = chunks.emplace(handle.chunkId, StoredChunk()).first;
        }
        return &found->second.record;
    }
    const StoredChunk* Find(uint32_t chunkId) const
    {
        auto found = chunks.find(chunkId);
        return found == chunks.end() ? nullptr : &found->second;
    }

    // A map keeps its elements in place when others are added, so a record pointer from
    // HandleToChunk stays good while later chunks are created.
    std::map<uint32_t, StoredChunk> chunks;
    std::vector<Draw> draws;
    // When set, every chunk is refused.
    bool refuse = false;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) override
    {
        if (refuse)
            return nullptr;
        std::vector<uint8_t>& memory = chunks[handle.chunkId].vertices;
        // Sized and zeroed anew on each allocation; the returned pointer holds until the same
        // chunk id is allocated again.
        memory.assign(bytes, 0);
        return memory.data();
    }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle) override
    {
        if (refuse)
            return nullptr;
        std::vector<uint16_t>& memory = chunks[handle.chunkId].indices;
        // The size comes in bytes but indices are 16 bits wide, so 12 bytes give 6 entries.
        memory.assign(bytes / 2, 0);
        return memory.data();
    }
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange* ranges, uint32_t rangeCount, uint32_t stride) override
    {
        // The ranges are copied because the pointer is the caller's and tests look at them after
        // the call.
        draws.push_back(Draw{handle.chunkId, stride, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount)});
    }
    // Nothing is freed here, so a test can still read the vertices of a released chunk.
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
};

class LineTestDevice : public NullGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(LineTestVBO, kMemGfxDevice)(); }
    // The cast holds because CreateDynamicVBO above makes a LineTestVBO.
    LineTestVBO& VBO() { return static_cast<LineTestVBO&>(GetDynamicVBO()); }
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
    {
        lastProperties.CopyFrom(properties);
        ++propertySets;
        propertyHashes.push_back(lastProperties.ComputeHash());
    }

    ShaderPropertySheet lastProperties{kMemTempAlloc};
    int propertySets = 0;
    // The content hash of every sheet handed over, in order.
    std::vector<uint32_t> propertyHashes;
};

class LineRenderingFixture : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // Remembered so that TearDown destroys the job system only if this fixture created it.
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // Chunks of an earlier test's frame are stale.
        DynamicVBO::NextFrame();
    }
    void TearDown() override
    {
        // The base cleans up first, while the test device and the job system are still in place.
        CameraFixture::TearDown();
        SetGfxDevice(m_SavedDevice);
        if (m_OwnJobs)
            DestroyJobSystem();
    }
    GameObject& MakeObject(const char* name, const char* component)
    {
        GameObject& go = CreateGameObject(name, "Transform", component, nullptr);
        m_GameObjects.push_back(&go);
        go.SetSupportedMessagesDirty();
        return go;
    }

    // The global device pointer refers to this member during a test, so it must be restored before
    // the fixture is destroyed.
    LineTestDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    bool m_OwnJobs = false;
};

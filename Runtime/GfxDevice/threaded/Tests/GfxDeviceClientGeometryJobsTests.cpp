// Geometry jobs through the threaded client: jobs write known patterns into mapped buffers and a
// shared dynamic-buffer chunk, and the real device ends up with the same bytes direct and threaded,
// with the client's fence identifiers alone deciding what is put.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"

namespace
{
// Each job writes one byte value, so fewer than 257 jobs keeps the values within a frame distinct.
// The mapped buffer holds 200 * 16 = 3200 bytes.
constexpr uint32_t kGjcJobsPerFrame = 200;
constexpr uint32_t kGjcBytesPerJob = 16;
// The batch pattern frame * 16 + index + 1 must fit in a byte, which limits this to 16 frames:
// frame 15 reaches 243, frame 16 would wrap.
constexpr int kGjcFrames = 5;

// Keeps the bytes of every chunk at its release.
class GjcVBO : public DynamicVBO
{
public:
    std::vector<std::vector<uint8_t>> releasedVertices;
    std::vector<std::vector<uint16_t>> releasedIndices;

    // Every handle resolves to the same chunk, so only one chunk can be in use at a time.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle&, bool) override { return &m_Chunk; }

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        // Zero filling makes bytes that no job writes, such as the gap between two outputs, read
        // back as 0 rather than as the previous frame's pattern.
        m_Vertices.assign(bytes, 0);
        return m_Vertices.data();
    }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        // The size arrives in bytes while the storage counts 16-bit indices, hence the halving.
        m_Indices.assign(bytes / 2, 0);
        return m_Indices.data();
    }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange*, uint32_t, uint32_t) override
    {
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t vertexCount, uint32_t indexCount) override
    {
        // The bytes are copied here because the next allocation overwrites the same storage. The
        // vertex count is in units of the chunk's stride: 3 vertices of 48 bytes keep 144 bytes.
        releasedVertices.emplace_back(m_Vertices.begin(),
                                      m_Vertices.begin() + size_t(vertexCount) * m_Chunk.vertexStride);
        releasedIndices.emplace_back(m_Indices.begin(), m_Indices.begin() + indexCount);
    }

private:
    DynamicVBOChunk m_Chunk;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

// Buffers map to fixed CPU memory; every end of a write is counted.
class GjcDevice : public WorkerTestDevice
{
public:
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        // Memory is created on the first mapping of a buffer and never resized, so pointers given
        // to jobs stay valid while other ranges are mapped.
        std::vector<uint8_t>& memory = memoryOf[buffer];
        if (memory.empty())
            memory.assign(kGjcJobsPerFrame * kGjcBytesPerJob, 0);
        // A range past the end yields null, which GjcFillJob tolerates by writing nothing. The
        // last job just fits: 199 * 16 + 16 = 3200.
        return offset + size <= memory.size() ? memory.data() + offset : nullptr;
    }
    void EndBufferWrite(GfxBuffer*, size_t bytes) override
    {
        ++endedWrites;
        endedBytes += bytes;
    }
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(GjcVBO, kMemGfxDevice)(); }
    // The shared test device only logs this; here the jobs run.
    void ScheduleGeometryJobsInternal(void (*function)(GeometryJobData*), const GeometryJobInstruction* instructions,
                                      uint32_t count) override
    {
        GfxDevice::ScheduleGeometryJobsInternal(function, instructions, count);
    }
    // The cast relies on CreateDynamicVBO above being the source of the device's dynamic VBO.
    GjcVBO& VBO() { return static_cast<GjcVBO&>(GetDynamicVBO()); }

    std::map<GfxBuffer*, std::vector<uint8_t>> memoryOf;
    int endedWrites = 0;
    size_t endedBytes = 0;
};

// The test sets only the value; vertexData and vertexDataSize come from the base and are not
// filled in by the test.
struct GjcJob : GeometryJobData
{
    uint8_t value = 0;
};

void GjcFillJob(GeometryJobData* data)
{
    GjcJob& job = *static_cast<GjcJob*>(data);
    if (job.vertexData != nullptr)
        memset(job.vertexData, job.value, job.vertexDataSize);
}

// One batch is shared by all jobs of a chunk, each job using only its own entry in outputs. The
// counter is atomic so that cleanup may run on a different thread from the one that reads it.
struct GjcBatch : DynamicVBOGeometryJobData
{
    uint8_t frame = 0;
    std::atomic<int> cleanups{0};
};

// The vertex byte is never 0, so written ranges stand out from the zeroed padding. Job 2 of frame
// 4 fills its vertices with 4 * 16 + 2 + 1 = 67 and writes indices 4200, 4201 and 4202.
void GjcBatchJob(DynamicVBOGeometryJobData* data, uint32_t index)
{
    GjcBatch& batch = *static_cast<GjcBatch*>(data);
    const DynamicVBOGeometryJobOutput& out = batch.outputs[index];
    if (out.vertexData != nullptr)
        memset(out.vertexData, batch.frame * 16 + int(index) + 1, size_t(out.vertexStride) * out.vertexCount);
    for (uint32_t i = 0; out.indexData != nullptr && i < out.indexCount; ++i)
        out.indexData[i] = uint16_t(1000 * batch.frame + 100 * index + i);
}

void GjcBatchCleanup(DynamicVBOGeometryJobData* data)
{
    static_cast<GjcBatch*>(data)->cleanups.fetch_add(1);
}

// Holds copies, so the results of both runs can be compared after their devices are gone.
struct GjcResult
{
    std::vector<uint8_t> vertexMemory;
    std::vector<std::vector<uint8_t>> chunkVertices;
    std::vector<std::vector<uint16_t>> chunkIndices;
    int endedWrites = 0;
    size_t endedBytes = 0;
    int cleanups = 0;
    uint32_t realFenceSpan = 0;
};

// Runs the same frames with or without a worker thread and returns what reached the real device.
// The job system is destroyed at the end only if this call created it.
GjcResult RunGeometryJobFrames(bool threaded)
{
    GjcResult result;
    const bool ownJobs = !JobQueueCreated();
    if (ownJobs)
        CreateJobSystem();
    GfxDeviceClient* client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(
        threaded, threaded ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), 64 * 1024);
    GjcDevice* device = TAVLO_NEW(GjcDevice, kMemGfxDevice)();
    if (threaded)
    {
        EXPECT_EQ(device, client->GetGfxDeviceWorker()->StartupWithDevice(device, true));
        RunClientThreadBounded([&] { client->FinishRendering(); });
    }
    client->SetRealGfxDevice(device);
    RunClientThreadBounded(
        [&]
        {
            GfxBuffer* vertices = client->CreateVertexBuffer();
            std::vector<GjcJob> jobs(kGjcJobsPerFrame);
            std::vector<GeometryJobInstruction> instructions(kGjcJobsPerFrame);
            for (int frame = 0; frame < kGjcFrames; ++frame)
            {
                for (uint32_t i = 0; i < kGjcJobsPerFrame; ++i)
                {
                    // The value wraps at 256: in frame 4, job 108 gets 148 + 108 = 256, stored as
                    // 0. The same job wrote 219 in frame 3, so a missed last write would still
                    // show.
                    jobs[i].value = uint8_t(frame * 37 + i);
                    instructions[i] = {client->GetGeometryJobFenceIDs().CreateID(),
                                       &jobs[i],
                                       vertices,
                                       i * kGjcBytesPerJob,
                                       kGjcBytesPerJob,
                                       nullptr,
                                       0,
                                       0};
                }
                client->ScheduleGeometryJobsInternal(GjcFillJob, instructions.data(), kGjcJobsPerFrame);

                DynamicVBOGeometryJobOutput outputs[3];
                // The outputs take 36, 32 and 40 bytes. Their strides have 48 as common multiple,
                // and the middle output has no indices, so its index loop does nothing.
                const uint32_t strides[3] = {12, 16, 8}, counts[3] = {3, 2, 5}, indexCounts[3] = {6, 0, 3};
                for (int i = 0; i < 3; ++i)
                {
                    outputs[i].vertexStride = strides[i];
                    outputs[i].vertexCount = counts[i];
                    outputs[i].indexCount = indexCounts[i];
                }
                GjcBatch batch;
                batch.frame = uint8_t(frame);
                batch.outputs = outputs;
                batch.fence = client->GetGeometryJobFenceIDs().CreateID();
                DynamicVBOChunkHandle chunk;
                client->ScheduleDynamicVBOGeometryJobsInternal(GjcBatchJob, GjcBatchCleanup, &batch, 3,
                                                               kPrimitiveTriangles, &chunk);
                EXPECT_NE(DynamicVBOChunkHandle::kInvalidChunkId, chunk.chunkId);
                // Half the fences put one by one (twice: the second does nothing), the rest by the
                // frame's end.
                for (uint32_t i = 0; i < kGjcJobsPerFrame; i += 2)
                {
                    client->PutGeometryJobFence(instructions[i].fence);
                    client->PutGeometryJobFence(instructions[i].fence);
                }
                client->PutGeometryJobFence(batch.fence);
                client->EndGeometryJobFrame();
                // The batch and its outputs live on this frame's stack and the client holds
                // pointers to them, so the work must be finished before they go out of scope. The
                // jobs and instructions are also rewritten by the next frame.
                client->FinishRendering();
                result.cleanups += batch.cleanups.load();
            }
            client->DeleteBuffer(vertices);
            client->FinishRendering();
        });
    // Only one buffer is ever mapped, so the loop copies a single entry.
    for (auto& entry : device->memoryOf)
        result.vertexMemory = entry.second;
    result.chunkVertices = device->VBO().releasedVertices;
    result.chunkIndices = device->VBO().releasedIndices;
    result.endedWrites = device->endedWrites;
    result.endedBytes = device->endedBytes;
    result.realFenceSpan = device->GetGeometryJobFenceIDs().GetIndexSpan();
    // In the threaded run the device was handed to the worker at startup, so only the direct run
    // detaches and deletes it here. The results are copied out before either teardown.
    if (!threaded)
    {
        client->SetRealGfxDevice(nullptr);
        TAVLO_DELETE(device, kMemGfxDevice);
    }
    TAVLO_DELETE(client, kMemGfxDevice);
    // Clears the global pointer so that nothing run later sees this run's device.
    SetRealGfxDevice(nullptr);
    if (ownJobs)
        DestroyJobSystem();
    return result;
}

TEST(GfxDeviceClientGeometryJobs, JobsWriteTheSameBytesIntoMappedBuffersAndTheSharedChunkDirectAndThreaded)
{
    const GjcResult results[2] = {RunGeometryJobFrames(false), RunGeometryJobFrames(true)};
    for (int threaded = 0; threaded < 2; ++threaded)
    {
        SCOPED_TRACE(threaded != 0 ? "threaded" : "direct");
        const GjcResult& r = results[threaded];
        // The last frame's pattern in every job's range.
        ASSERT_EQ(size_t(kGjcJobsPerFrame * kGjcBytesPerJob), r.vertexMemory.size());
        // Checks the last byte of each 16-byte range, which shows that the job filled its range to
        // the end. The comparison of both runs below covers the other bytes.
        for (uint32_t i = 0; i < kGjcJobsPerFrame; ++i)
            ASSERT_EQ(uint8_t((kGjcFrames - 1) * 37 + i), r.vertexMemory[i * kGjcBytesPerJob + 15]) << i;
        EXPECT_EQ(kGjcFrames * int(kGjcJobsPerFrame), r.endedWrites);
        EXPECT_EQ(size_t(kGjcFrames) * kGjcJobsPerFrame * kGjcBytesPerJob, r.endedBytes);
        // One chunk a frame: 0..36, 48..80, 80..120 in units of 48, indices at +0 and +12 bytes.
        ASSERT_EQ(size_t(kGjcFrames), r.chunkVertices.size());
        for (int frame = 0; frame < kGjcFrames; ++frame)
        {
            const std::vector<uint8_t>& v = r.chunkVertices[frame];
            ASSERT_EQ(size_t(144), v.size());
            // Byte 35 is the last of the first output, and 36 lies in the gap before the second
            // output at 48, so it must still be 0. Bytes 80 and 119 are the two ends of the third
            // output.
            EXPECT_EQ(frame * 16 + 1, v[35]);
            EXPECT_EQ(0, v[36]);
            EXPECT_EQ(frame * 16 + 2, v[48]);
            EXPECT_EQ(frame * 16 + 3, v[80]);
            EXPECT_EQ(frame * 16 + 3, v[119]);
            const std::vector<uint16_t> indices = {
                uint16_t(1000 * frame),       uint16_t(1000 * frame + 1),   uint16_t(1000 * frame + 2),
                uint16_t(1000 * frame + 3),   uint16_t(1000 * frame + 4),   uint16_t(1000 * frame + 5),
                uint16_t(1000 * frame + 200), uint16_t(1000 * frame + 201), uint16_t(1000 * frame + 202)};
            EXPECT_EQ(indices, r.chunkIndices[frame]);
        }
        // Cleanup runs once for each batch, not once for each of its three jobs.
        EXPECT_EQ(kGjcFrames, r.cleanups);
        // Behind a client the real device's own fence identifiers are never made.
        EXPECT_EQ(0u, r.realFenceSpan);
    }
    EXPECT_EQ(results[0].vertexMemory, results[1].vertexMemory);
    EXPECT_EQ(results[0].chunkVertices, results[1].chunkVertices);
}
} // namespace

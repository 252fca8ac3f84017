#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A dynamic buffer on CPU memory that keeps its chunks and records every release.
class GeometryJobTestVBO : public DynamicVBO
{
public:
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle&, bool) override { return &m_Chunk; }

    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    std::vector<std::pair<uint32_t, uint32_t>> releases;
    uint32_t requestedStride = 0;
    int chunksTaken = 0;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        vertices.assign(bytes, 0);
        ++chunksTaken;
        requestedStride = m_Chunk.vertexStride;
        return vertices.data();
    }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        indices.assign(bytes / 2, 0);
        return indices.data();
    }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange*, uint32_t, uint32_t) override
    {
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t vertexCount, uint32_t indexCount) override
    {
        releases.emplace_back(vertexCount, indexCount);
    }

private:
    DynamicVBOChunk m_Chunk;
};

// The null device with buffers that map to CPU memory (unless refused) and every end of a write
// recorded.
class GeometryJobTestDevice : public NullGfxDevice
{
public:
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        if (buffer == refusedBuffer)
            return nullptr;
        // Fixed-size storage: a mapping handed to a job must not move when another range is mapped.
        std::vector<uint8_t>& memory = memoryOf[buffer];
        if (memory.empty())
            memory.assign(kBufferBytes, 0);
        return offset + size <= memory.size() ? memory.data() + offset : nullptr;
    }
    void EndBufferWrite(GfxBuffer* buffer, size_t bytes) override { endedWrites.emplace_back(buffer, bytes); }
    DynamicVBO* CreateDynamicVBO() override { return TAVLO_NEW(GeometryJobTestVBO, kMemGfxDevice)(); }
    GeometryJobTestVBO& VBO() { return static_cast<GeometryJobTestVBO&>(GetDynamicVBO()); }

    static constexpr size_t kBufferBytes = 256;
    std::map<GfxBuffer*, std::vector<uint8_t>> memoryOf;
    std::vector<std::pair<GfxBuffer*, size_t>> endedWrites;
    GfxBuffer* refusedBuffer = nullptr;
};

struct GeometryJobQueueScope
{
    GeometryJobQueueScope() : own(!JobQueueCreated())
    {
        if (own)
            CreateJobSystem();
    }
    ~GeometryJobQueueScope()
    {
        if (own)
            DestroyJobSystem();
    }
    bool own;
};

// A job's data: the byte it fills its vertex range with, and whether it saw its mapping.
struct FillJobData : GeometryJobData
{
    uint8_t value = 0;
    std::atomic<int> runs{0};
};

void FillGeometryJob(GeometryJobData* data)
{
    FillJobData& job = *static_cast<FillJobData*>(data);
    if (job.vertexData != nullptr)
        memset(job.vertexData, job.value, job.vertexDataSize);
    if (job.indexData != nullptr)
        memset(job.indexData, job.value + 1, job.indexDataSize);
    job.runs.fetch_add(1);
}

TEST(GeometryJobs, JobsWriteMappedBuffersAndPuttingTheFenceEndsEachWriteOnce)
{
    // Putting a fence with several jobs waited only for the last one scheduled before ending the writes.
    GeometryJobQueueScope queue;
    GeometryJobTestDevice device;
    GfxBuffer* vertices = device.CreateVertexBuffer();
    GfxBuffer* indices = device.CreateIndexBuffer();
    GfxBuffer* refused = device.CreateVertexBuffer();
    device.refusedBuffer = refused;

    const UniqueSmallID fence = device.GetGeometryJobFenceIDs().CreateID();
    FillJobData first, second, unmapped;
    first.value = 0x10;
    second.value = 0x20;
    unmapped.value = 0x30;
    GeometryJobInstruction instructions[3];
    instructions[0] = {fence, &first, vertices, 0, 64, indices, 0, 12};
    instructions[1] = {fence, &second, vertices, 64, 32, nullptr, 0, 0};
    const UniqueSmallID otherFence = device.GetGeometryJobFenceIDs().CreateID();
    instructions[2] = {otherFence, &unmapped, refused, 0, 16, nullptr, 0, 0};
    device.ScheduleGeometryJobsInternal(FillGeometryJob, instructions, 3);

    device.PutGeometryJobFence(fence);
    // Both jobs of the fence are done before their writes end, not only the last one scheduled.
    EXPECT_EQ(1, first.runs.load());
    EXPECT_EQ(1, second.runs.load());
    const std::vector<uint8_t>& written = device.memoryOf[vertices];
    ASSERT_EQ(GeometryJobTestDevice::kBufferBytes, written.size());
    EXPECT_EQ(0x10, written[0]);
    EXPECT_EQ(0x10, written[63]);
    EXPECT_EQ(0x20, written[64]);
    EXPECT_EQ(0x20, written[95]);
    EXPECT_EQ(0, written[96]);
    EXPECT_EQ(0x11, device.memoryOf[indices][11]);
    // The task keeps the last instruction's byte count for a buffer it holds.
    const std::vector<std::pair<GfxBuffer*, size_t>> expected = {{vertices, 32}, {indices, 12}};
    EXPECT_EQ(expected, device.endedWrites);

    device.PutGeometryJobFence(fence); // already put: nothing more
    EXPECT_EQ(2u, device.endedWrites.size());

    // A buffer that would not map hands the job a null address and ends no write.
    device.PutGeometryJobFence(otherFence);
    EXPECT_EQ(1, unmapped.runs.load());
    EXPECT_EQ(nullptr, unmapped.vertexData);
    EXPECT_EQ(2u, device.endedWrites.size());

    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    device.DeleteBuffer(refused);
}

TEST(GeometryJobs, TheFrameEndEndsOutstandingWritesAndReleasesEveryFence)
{
    GeometryJobQueueScope queue;
    GeometryJobTestDevice device;
    GfxBuffer* vertices = device.CreateVertexBuffer();
    UniqueIDGenerator& ids = device.GetGeometryJobFenceIDs();
    const UniqueSmallID idle = ids.CreateID(); // never scheduled: putting it finds an idle task
    const UniqueSmallID busy = ids.CreateID();
    FillJobData job;
    job.value = 7;
    const GeometryJobInstruction instruction = {busy, &job, vertices, 0, 8, nullptr, 0, 0};
    device.ScheduleGeometryJobsInternal(FillGeometryJob, &instruction, 1);
    device.PutGeometryJobFence(idle);
    EXPECT_TRUE(device.endedWrites.empty());

    device.EndGeometryJobFrame();
    EXPECT_EQ(1, job.runs.load());
    ASSERT_EQ(1u, device.endedWrites.size());
    EXPECT_EQ(vertices, device.endedWrites[0].first);
    EXPECT_FALSE(ids.Exists(busy));
    EXPECT_GE(device.GetGeometryJobTasks().GetTaskCount(), size_t(GeometryJobTasks::TaskIndex(busy)) + 1);

    // The released identifier no longer reaches its (reused) task.
    device.PutGeometryJobFence(busy);
    device.EndGeometryJobFrame(); // nothing in flight: waits for nothing
    EXPECT_EQ(1u, device.endedWrites.size());
    device.DeleteBuffer(vertices);
}

TEST(GeometryJobs, DynamicVBOLayoutAlignsEachPartToItsStrideInCommonStrideUnits)
{
    struct Case
    {
        std::vector<uint32_t> strides;
        std::vector<uint32_t> counts;
        uint32_t commonStride;
        uint32_t vertexUnits;
        bool fits;
    };
    const Case cases[] = {
        {{12, 16}, {3, 2}, 48, 2, true}, // 0..36, then 48..80: two units of 48
        {{16, 16, 16}, {1, 2, 3}, 16, 6, true},
        {{8, 12, 8}, {1, 1, 1}, 24, 2, true}, // 0..8, 12..24, 24..32
        {{20}, {0}, 20, 0, true},
        // Sizes that wrap 32 bits must not lay out a short chunk.
        {{0x10000, 0x10000}, {0x10000, 1}, 0, 0, false},
        {{65521, 65519, 65497}, {1, 1, 1}, 0, 0, false}, // the strides' common multiple passes 32 bits
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        std::vector<DynamicVBOGeometryJobOutput> outputs(c.strides.size());
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            outputs[i].vertexStride = c.strides[i];
            outputs[i].vertexCount = c.counts[i];
            outputs[i].indexCount = uint32_t(i) + 1;
        }
        const DynamicVBOGeometryJobLayout layout =
            LayoutDynamicVBOGeometryJobs(outputs.data(), uint32_t(outputs.size()));
        EXPECT_EQ(c.commonStride, layout.commonStride) << c.strides[0];
        EXPECT_EQ(c.vertexUnits, layout.vertexUnits) << c.strides[0];
        EXPECT_EQ(c.fits, layout.fits) << c.strides[0];
        if (c.fits)
        {
            EXPECT_EQ(outputs.size() * (outputs.size() + 1) / 2, layout.indexTotal);
        }
    }
}

// A dynamic-VBO batch: each job writes its index into its vertices and indices; the clean-up
// counts how often it ran and how many jobs had finished by then.
struct DynamicFillData : DynamicVBOGeometryJobData
{
    std::atomic<int> jobsRun{0};
    std::atomic<int> cleanups{0};
    int jobsSeenByCleanup = -1;
};

void DynamicFillJob(DynamicVBOGeometryJobData* data, uint32_t jobIndex)
{
    DynamicFillData& batch = *static_cast<DynamicFillData*>(data);
    const DynamicVBOGeometryJobOutput& out = batch.outputs[jobIndex];
    if (out.vertexData != nullptr)
        memset(out.vertexData, int(jobIndex + 1), size_t(out.vertexStride) * out.vertexCount);
    for (uint32_t i = 0; out.indexData != nullptr && i < out.indexCount; ++i)
        out.indexData[i] = uint16_t(100 * (jobIndex + 1) + i);
    batch.jobsRun.fetch_add(1);
}

void DynamicFillCleanup(DynamicVBOGeometryJobData* data)
{
    DynamicFillData& batch = *static_cast<DynamicFillData*>(data);
    batch.jobsSeenByCleanup = batch.jobsRun.load();
    batch.cleanups.fetch_add(1);
}

TEST(GeometryJobs, DynamicVBOJobsShareOneChunkThatPuttingTheFenceReleases)
{
    GeometryJobQueueScope queue;
    GeometryJobTestDevice device;
    DynamicVBOGeometryJobOutput outputs[3];
    outputs[0].vertexStride = 12;
    outputs[0].vertexCount = 3;
    outputs[0].indexCount = 6;
    outputs[1].vertexStride = 16;
    outputs[1].vertexCount = 2;
    outputs[1].indexCount = 0;
    outputs[2].vertexStride = 16;
    outputs[2].vertexCount = 0;
    outputs[2].indexCount = 3;
    DynamicFillData data;
    data.outputs = outputs;
    data.fence = device.GetGeometryJobFenceIDs().CreateID();
    DynamicVBOChunkHandle chunk;
    device.ScheduleDynamicVBOGeometryJobsInternal(DynamicFillJob, DynamicFillCleanup, &data, 3, kPrimitiveTriangles,
                                                  &chunk);
    GeometryJobTestVBO& vbo = device.VBO();
    ASSERT_NE(nullptr, chunk.vbPtr);
    ASSERT_NE(nullptr, chunk.ibPtr);
    uint8_t* base = static_cast<uint8_t*>(chunk.vbPtr);
    EXPECT_EQ(base, outputs[0].vertexData);
    EXPECT_EQ(base + 48, outputs[1].vertexData);
    EXPECT_EQ(nullptr, outputs[2].vertexData);
    EXPECT_EQ(chunk.ibPtr, outputs[0].indexData);
    EXPECT_EQ(nullptr, outputs[1].indexData);
    EXPECT_EQ(chunk.ibPtr + 6, outputs[2].indexData);
    EXPECT_EQ(48u, vbo.requestedStride);
    EXPECT_EQ(96u, vbo.vertices.size());

    device.PutGeometryJobFence(data.fence);
    EXPECT_EQ(3, data.jobsRun.load());
    EXPECT_EQ(1, data.cleanups.load());
    EXPECT_EQ(3, data.jobsSeenByCleanup);
    EXPECT_EQ(1, vbo.vertices[0]);
    EXPECT_EQ(1, vbo.vertices[35]);
    EXPECT_EQ(0, vbo.vertices[36]); // the gap before the 16-byte part
    EXPECT_EQ(2, vbo.vertices[48]);
    EXPECT_EQ(2, vbo.vertices[79]);
    EXPECT_EQ(105, vbo.indices[5]);
    EXPECT_EQ(300, vbo.indices[6]);
    const std::vector<std::pair<uint32_t, uint32_t>> released = {{2, 9}};
    EXPECT_EQ(released, vbo.releases);

    device.EndGeometryJobFrame(); // the chunk went back once
    EXPECT_EQ(1u, vbo.releases.size());

    // A batch too large for one chunk takes none: the jobs see null addresses and nothing is released.
    LogCapture log;
    outputs[0].vertexStride = 0x10000;
    outputs[0].vertexCount = 0x10000;
    DynamicFillData huge;
    huge.outputs = outputs;
    huge.fence = device.GetGeometryJobFenceIDs().CreateID();
    DynamicVBOChunkHandle none;
    device.ScheduleDynamicVBOGeometryJobsInternal(DynamicFillJob, DynamicFillCleanup, &huge, 3, kPrimitiveTriangles,
                                                  &none);
    device.PutGeometryJobFence(huge.fence);
    EXPECT_EQ(3, huge.jobsRun.load()); // done once the fence is put, though nothing was mapped
    EXPECT_EQ(nullptr, none.vbPtr);
    for (const DynamicVBOGeometryJobOutput& out : outputs)
    {
        EXPECT_EQ(nullptr, out.vertexData);
        EXPECT_EQ(nullptr, out.indexData);
    }
    device.EndGeometryJobFrame();
    EXPECT_EQ(1u, vbo.releases.size());
    EXPECT_NE(std::string::npos, log.Text().find("more than one chunk can hold"));
}

// A fence whose task record cannot be had (the highest index, under an address-space ceiling) takes
// no chunk it could never give back, and the batch's data gets its cleanup at once.
TEST(GeometryJobs, DynamicVBOJobsWithoutATaskRecordKeepNoChunkAndCleanUpTheirData)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a refused allocation";
#endif
    const int status = RunUnderAddressSpaceCeiling(size_t(256) << 20, [] {
        GeometryJobQueueScope queue;
        GeometryJobTestDevice device;
        DynamicVBOGeometryJobOutput outputs[2];
        outputs[0].vertexStride = 12;
        outputs[0].vertexCount = 3;
        outputs[1].vertexStride = 16;
        outputs[1].vertexCount = 2;
        outputs[1].indexCount = 3;
        DynamicFillData data;
        data.outputs = outputs;
        data.fence = UniqueIDGenerator::kIndexMask;
        DynamicVBOChunkHandle chunk;
        LogCapture log;
        device.ScheduleDynamicVBOGeometryJobsInternal(DynamicFillJob, DynamicFillCleanup, &data, 2,
                                                      kPrimitiveTriangles, &chunk);
        device.PutGeometryJobFence(data.fence);
        device.EndGeometryJobFrame();
        GeometryJobTestVBO& vbo = device.VBO();
        int faults = 0;
        if (log.Text().find("no memory for the job's task record") == std::string::npos)
            faults |= 1; // the record was had after all: the ceiling proves nothing
        if (data.cleanups.load() != 1)
            faults |= 2;
        if (vbo.chunksTaken != int(vbo.releases.size()))
            faults |= 4;
        if (data.jobsRun.load() != 0)
            faults |= 8;
        return faults;
    });
    ASSERT_NE(-1, status) << "the ceiling could not be set";
    EXPECT_EQ(0, status) << "1: no failure, 2: no cleanup, 4: a chunk kept, 8: jobs ran";
}
} // namespace

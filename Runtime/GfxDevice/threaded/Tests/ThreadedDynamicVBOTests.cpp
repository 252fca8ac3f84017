// The threaded client's dynamic vertex buffer: chunks written on the client's thread reach the real
// device's buffer byte for byte through a small ring, under the same handle, and the release and
// draw rules decide what travels at all.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Tests/ClientTestThread.h"
#include "Runtime/GfxDevice/threaded/Tests/WorkerTestDevice.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

namespace
{
// The real device's buffer: memory per chunk id, and a journal of what reached it.
class TdvRecordingVBO : public DynamicVBO
{
public:
    // Kept per chunk id and left in place after the release, so a test can compare the bytes once
    // the client has finished with the chunk.
    struct Record
    {
        DynamicVBOChunk chunk;
        std::vector<uint8_t> vertices;
        std::vector<uint8_t> indices;
        uint32_t releasedVertices = 0, releasedIndices = 0;
        bool released = false;
    };
    // A std::map never moves its nodes, so chunk pointers and vertex or index memory handed out
    // for one id stay valid while records for other ids are added.
    std::map<uint32_t, Record> records;
    std::vector<std::string> journal;

    // With create false an unknown id gives null and adds no record; tests count records by id, so
    // a mere lookup must not leave one behind. With create true, operator[] makes an empty record
    // on first use.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override
    {
        auto found = records.find(handle.chunkId);
        if (found == records.end() && !create)
            return nullptr;
        return &records[handle.chunkId].chunk;
    }
    bool GetChunk(uint32_t stride, uint32_t vertices, uint32_t indices, GfxPrimitiveType type,
                  DynamicVBOChunkHandle& handle) override
    {
        journal.push_back(Format("GetChunk %u %u %u %d", stride, vertices, indices, int(type)));
        return DynamicVBO::GetChunk(stride, vertices, indices, type, handle);
    }
    void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t available,
                   VertexDeclaration* declaration, const DrawParams* params, uint32_t count) override
    {
        // Logged before the base class decides whether to draw, so this line without a following
        // "Drawn" line means the call arrived but drew nothing. A null params is logged as first
        // 0; a non-null one must have at least one entry, because params[0] is read whatever count
        // says.
        journal.push_back(Format("DrawChunk id %u params %u first %u decl %p", handle.chunkId, count,
                                 params != nullptr ? params[0].vertexCount : 0u, static_cast<void*>(declaration)));
        DynamicVBO::DrawChunk(handle, channels, available, declaration, params, count);
    }

protected:
    // The memory is a vector sized to exactly the bytes asked for, so its size later shows how
    // much was requested. Zero filling makes bytes that never arrive differ from the test pattern.
    // The pointer holds until the same id is allocated again.
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle& handle) override
    {
        std::vector<uint8_t>& memory = records[handle.chunkId].vertices;
        memory.assign(bytes, 0);
        return memory.data();
    }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle& handle) override
    {
        std::vector<uint8_t>& memory = records[handle.chunkId].indices;
        memory.assign(bytes, 0);
        return memory.data();
    }
    // Reached through the base class's DrawChunk once there is something to draw. It reads
    // ranges[0] without looking at count, so it needs at least one range.
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange* ranges, uint32_t count, uint32_t stride) override
    {
        journal.push_back(Format("Drawn id %u ranges %u vertices %u indices %u stride %u", handle.chunkId, count,
                                 ranges[0].vertexCount, ranges[0].indexCount, stride));
    }
    // Only notes the counts; the vectors are not freed, as the tests read them after this.
    void ReleaseChunkInternal(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override
    {
        Record& record = records[handle.chunkId];
        record.releasedVertices = vertices;
        record.releasedIndices = indices;
        record.released = true;
    }
};

class TdvDevice : public WorkerTestDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override
    {
        TdvRecordingVBO* vbo = TAVLO_NEW(TdvRecordingVBO, kMemGfxDevice)();
        vbo->SetHasNativeQuads(true);
        return vbo;
    }
    // The downcast relies on CreateDynamicVBO above being the source of the device's dynamic
    // buffer.
    TdvRecordingVBO& VBO() { return static_cast<TdvRecordingVBO&>(GetDynamicVBO()); }
};

// The i * 13 term alone repeats every 256 bytes, so 4096-byte pieces arriving in the wrong order
// would look the same. The i / 509 term tells them apart: with seed 1, byte 0 is 1 and byte 4096
// is 0 + 8 + 1 = 9.
std::vector<uint8_t> TdvPattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 13 + i / 509 + seed);
    return bytes;
}

// A threaded client over a 64 KiB ring with its render thread, or a direct one.
class ThreadedDynamicVBOTest : public testing::Test
{
protected:
    static constexpr uint32_t kRing = 64 * 1024;

    // The threaded form hands the device to the worker, then lets a client thread finish a first
    // round of rendering before the device is set on the client. The direct form has no worker and
    // skips both steps.
    void Start(bool threaded)
    {
        m_Client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice,
                                     32)(threaded, threaded ? 0u : uint32_t(GfxDeviceClient::kCreateNoWorker), kRing);
        m_Device = TAVLO_NEW(TdvDevice, kMemGfxDevice)();
        if (threaded)
        {
            ASSERT_EQ(m_Device, m_Client->GetGfxDeviceWorker()->StartupWithDevice(m_Device, true));
            RunClientThreadBounded([&] { m_Client->FinishRendering(); });
        }
        m_Client->SetRealGfxDevice(m_Device);
        m_Threaded = threaded;
    }
    // A test that never called Start has no client and nothing to undo.
    void TearDown() override
    {
        if (m_Client == nullptr)
            return;
        // Ownership differs by form. Without a worker the device belongs to the fixture, so it is
        // detached from the client and deleted here; in threaded form deleting the client ends the
        // render thread and destroys the device with it.
        if (!m_Threaded)
        {
            m_Client->SetRealGfxDevice(nullptr);
            TAVLO_DELETE(m_Device, kMemGfxDevice);
        }
        TAVLO_DELETE(m_Client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
    }
    // Runs the client's part on a client thread and waits for the render thread to catch up.
    void OnClient(const std::function<void(ThreadedDynamicVBO&)>& fn)
    {
        RunClientThreadBounded(
            [&]
            {
                // A failed ASSERT inside fn returns from fn only, so FinishRendering below still
                // runs and the render thread is caught up before the test reads the real buffer.
                fn(static_cast<ThreadedDynamicVBO&>(m_Client->GetDynamicVBO()));
                m_Client->FinishRendering();
            });
    }
    // The real buffer is the render thread's; it is read here only after a synchronisation.
    TdvRecordingVBO& Real() { return m_Device->VBO(); }

    GfxDeviceClient* m_Client = nullptr;
    TdvDevice* m_Device = nullptr;
    bool m_Threaded = false;
};

// A chunk three times the ring passes in 4096-byte pieces and arrives exact, under the client's
// handle; a draw without parameters sends count 0 and the real buffer draws the released counts.
TEST_F(ThreadedDynamicVBOTest, AChunkOfThreeRingsArrivesByteExactUnderTheClientsHandle)
{
    Start(true);
    const uint32_t stride = 24;
    // 3 * 65536 / 24 + 5 = 8197 vertices, or 196728 bytes: three full rings and 120 bytes more.
    // That is 48 pieces of 4096 bytes and a short last one, so the remainder is covered too.
    const uint32_t vertices = 3 * kRing / stride + 5;
    const uint32_t indices = 3000;
    const std::vector<uint8_t> vertexBytes = TdvPattern(size_t(vertices) * stride, 1);
    std::vector<uint16_t> indexValues(indices);
    for (uint32_t i = 0; i < indices; ++i)
        indexValues[i] = uint16_t(i * 7 % vertices);
    DynamicVBOChunkHandle handle;
    OnClient(
        [&](ThreadedDynamicVBO& vbo)
        {
            ASSERT_TRUE(vbo.GetChunk(stride, vertices, indices, kPrimitiveTriangles, handle));
            ASSERT_NE(nullptr, handle.vbPtr);
            ASSERT_NE(nullptr, handle.ibPtr);
            memcpy(handle.vbPtr, vertexBytes.data(), vertexBytes.size());
            memcpy(handle.ibPtr, indexValues.data(), indices * 2);
            vbo.ReleaseChunk(handle, vertices, indices);
            // The staging memory is already given back here, before the draw, so the handle's
            // pointers must not be written after ReleaseChunk.
            EXPECT_EQ(0u, vbo.GetStagingBytes());
            const VertexChannelsInfo channels = {};
            vbo.DrawChunk(handle, ChannelAssigns(), 3, m_Client->GetVertexDeclaration(channels));
        });
    // Checked with count first, because operator[] below would quietly insert an empty record for
    // a missing id.
    ASSERT_EQ(1u, Real().records.count(handle.chunkId));
    const TdvRecordingVBO::Record& record = Real().records[handle.chunkId];
    EXPECT_TRUE(record.released);
    EXPECT_EQ(vertices, record.releasedVertices);
    EXPECT_EQ(indices, record.releasedIndices);
    EXPECT_TRUE(record.vertices == vertexBytes) << "vertex bytes differ";
    // The size is asserted before memcmp so that a short buffer fails the test instead of being
    // read past its end.
    ASSERT_EQ(size_t(indices) * 2, record.indices.size());
    EXPECT_EQ(0, memcmp(record.indices.data(), indexValues.data(), indices * 2));
    const std::vector<std::string> expected = {
        Format("GetChunk %u %u %u %d", stride, vertices, indices, int(kPrimitiveTriangles)),
        Format("DrawChunk id %u params 0 first 0 decl %p", handle.chunkId, reinterpret_cast<void*>(uintptr_t(0x5000))),
        Format("Drawn id %u ranges 1 vertices %u indices %u stride %u", handle.chunkId, vertices, indices, stride)};
    EXPECT_EQ(expected, Real().journal);
}

// What is sent for each way a chunk is asked for, released and drawn.
TEST_F(ThreadedDynamicVBOTest, ReleaseAndDrawRulesDecideWhatTravels)
{
    Start(true);
    struct Case
    {
        const char* name;
        uint32_t askedVertices, askedIndices, releasedVertices, releasedIndices;
        bool sent;
    } cases[] = {
        {"no indices asked: only the vertices travel", 10, 0, 7, 0, true},
        {"no vertices released: nothing", 10, 6, 0, 6, false},
        {"indices asked, none released: nothing", 10, 6, 10, 0, false},
        {"100 vertices and 150 indices", 100, 150, 100, 150, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases share one client. The previous synchronisation left the render thread with
        // nothing to run, so the journal can be cleared from this thread.
        Real().journal.clear();
        DynamicVBOChunkHandle handle;
        DynamicVBO::DrawParams empty;
        OnClient(
            [&](ThreadedDynamicVBO& vbo)
            {
                ASSERT_TRUE(vbo.GetChunk(8, c.askedVertices, c.askedIndices, kPrimitiveLines, handle));
                EXPECT_EQ(c.askedIndices == 0, handle.ibPtr == nullptr);
                // Fills everything asked for, though less may be released: in the first case 80
                // bytes are written and only 7 * 8 = 56 should travel.
                memset(handle.vbPtr, 0x5A, size_t(8) * c.askedVertices);
                if (handle.ibPtr != nullptr)
                    memset(handle.ibPtr, 0, size_t(2) * c.askedIndices);
                vbo.ReleaseChunk(handle, c.releasedVertices, c.releasedIndices);
                // Holds in every case, including those where the release sends nothing.
                EXPECT_FALSE(vbo.IsLastChunkValid());
                EXPECT_EQ(0u, vbo.GetStagingBytes());
                vbo.DrawChunk(handle, ChannelAssigns(), 1, nullptr);
                // A first entry without vertices draws nothing, whatever the released counts.
                vbo.DrawChunk(handle, ChannelAssigns(), 1, nullptr, &empty, 1);
            });
        // The real buffer is asked for the released counts, not the asked ones, so the first case
        // expects "GetChunk 8 7 0". The third case expects a "DrawChunk" line alone, and the
        // second an empty journal.
        std::vector<std::string> expected;
        if (c.sent)
            expected.push_back(
                Format("GetChunk 8 %u %u %d", c.releasedVertices, c.releasedIndices, int(kPrimitiveLines)));
        // A draw without parameters travels whenever vertices were released; a chunk that was not
        // sent is not found there and draws nothing.
        if (c.releasedVertices != 0)
            expected.push_back(Format("DrawChunk id %u params 0 first 0 decl (nil)", handle.chunkId));
        if (c.sent)
        {
            expected.push_back(Format("Drawn id %u ranges 1 vertices %u indices %u stride 8", handle.chunkId,
                                      c.releasedVertices, c.releasedIndices));
            ASSERT_EQ(1u, Real().records.count(handle.chunkId));
            // Compares the length as well as the contents, so vertices that were asked for but not
            // released would show up as extra bytes.
            EXPECT_EQ(std::vector<uint8_t>(size_t(8) * c.releasedVertices, 0x5A),
                      Real().records[handle.chunkId].vertices);
        }
        EXPECT_EQ(expected, Real().journal);
    }
}

// Without a stream the chunk is the real buffer's own memory and nothing is written.
TEST_F(ThreadedDynamicVBOTest, ADirectClientHandsOutTheRealBuffersMemoryAndWritesNoCommand)
{
    Start(false);
    DynamicVBOChunkHandle handle;
    OnClient(
        [&](ThreadedDynamicVBO& vbo)
        {
            ASSERT_TRUE(vbo.GetChunk(4, 3, 0, kPrimitiveTriangles, handle));
            // With no render thread the real buffer is used on the calling thread, so it can be
            // read inside the callback without a synchronisation.
            ASSERT_EQ(1u, Real().records.count(handle.chunkId));
            EXPECT_EQ(Real().records[handle.chunkId].vertices.data(), handle.vbPtr);
            memset(handle.vbPtr, 7, 12);
            vbo.ReleaseChunk(handle, 3, 0);
            vbo.DrawChunk(handle, ChannelAssigns(), 1, nullptr);
            EXPECT_EQ(0u, m_Client->GetCurrentStream()->GetCurrentSize());
        });
    EXPECT_TRUE(Real().records[handle.chunkId].released);
    // One line each for GetChunk, DrawChunk and the resulting "Drawn"; a release is not journaled,
    // which is why it is checked through the record.
    EXPECT_EQ(3u, Real().journal.size());
}
} // namespace

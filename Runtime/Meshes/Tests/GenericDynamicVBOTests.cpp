// The dynamic buffer on a device's own buffers: where chunks land in the ring and in a buffer each,
// the size rule, the frame swap, and draws whose byte offsets become vertex numbers.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/GenericDynamicVBO.h"

namespace
{
// Buffers with CPU memory of the size each was given; records writes and draws.
class BufferRecordingDevice : public NullGfxDevice
{
public:
    struct Write
    {
        GfxBuffer* buffer;
        size_t offset, size;
    };
    struct Draw
    {
        GfxBuffer* indices;
        GfxBuffer* vertices;
        uint32_t stride;
        std::vector<DrawBuffersRange> ranges;
    };

    void UpdateBuffer(GfxBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data,
                      uint32_t flags) override
    {
        if (size > refuseAbove)
            return;
        NullGfxDevice::UpdateBuffer(buffer, mode, label, size, data, flags);
        memory[buffer].assign(size, 0);
        ++reallocations;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        writes.push_back({buffer, offset, size});
        std::vector<uint8_t>& bytes = memory[buffer];
        return offset + size <= bytes.size() ? bytes.data() + offset : nullptr;
    }
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, const ChannelAssigns&) override
    {
        draws.push_back({indices, streamCount > 0 ? streams[0].buffer : nullptr,
                         streamCount > 0 ? streams[0].stride : 0,
                         std::vector<DrawBuffersRange>(ranges, ranges + rangeCount)});
    }

    std::map<GfxBuffer*, std::vector<uint8_t>> memory;
    std::vector<Write> writes;
    std::vector<Draw> draws;
    int reallocations = 0;
    size_t refuseAbove = ~size_t(0);
};

class GenericDynamicVBOTest : public testing::Test
{
protected:
    void SetUp() override { DynamicVBO::NextFrame(); }
    // A chunk of count vertices of stride bytes written and released; false when refused.
    static bool Put(DynamicVBO& vbo, DynamicVBOChunkHandle& handle, uint32_t stride, uint32_t count,
                    uint32_t indices = 0)
    {
        if (!vbo.GetChunk(stride, count, indices, kPrimitiveTriangles, handle))
            return false;
        vbo.ReleaseChunk(handle, count, indices);
        return true;
    }

    BufferRecordingDevice m_Device;
};
} // namespace

TEST_F(GenericDynamicVBOTest, RingChunksShareABufferAtStrideAlignedOffsetsUntilItIsFull)
{
    GenericDynamicVBO vbo(m_Device, GenericDynamicVBO::kCircularMode, 1024, 256);
    DynamicVBOChunkHandle a, b, c;
    ASSERT_TRUE(Put(vbo, a, 12, 3));  // bytes 0 ... 36
    ASSERT_TRUE(Put(vbo, b, 16, 2));  // from 48, the next multiple of 16
    ASSERT_TRUE(Put(vbo, c, 8, 120)); // 80 + 960 passes 1024: a second buffer, from 0
    ASSERT_EQ(2u, vbo.GetVertexBufferCount());
    GfxBuffer* first = vbo.GetVertexBuffer(0);
    GfxBuffer* second = vbo.GetVertexBuffer(1);
    // Both at the minimum size, a power of two.
    EXPECT_EQ(1024u, first->GetBufferSize());
    EXPECT_EQ(1024u, second->GetBufferSize());
    ASSERT_EQ(3u, m_Device.writes.size());
    EXPECT_EQ(first, m_Device.writes[0].buffer);
    EXPECT_EQ(0u, m_Device.writes[0].offset);
    EXPECT_EQ(first, m_Device.writes[1].buffer);
    EXPECT_EQ(48u, m_Device.writes[1].offset);
    EXPECT_EQ(second, m_Device.writes[2].buffer);
    EXPECT_EQ(0u, m_Device.writes[2].offset);

    // Drawing b from its second vertex: the byte offsets become vertex numbers of the buffer.
    DynamicVBO::DrawParams params;
    params.stride = 16;
    params.vertexOffset = 16;
    params.vertexCount = 1;
    vbo.DrawChunk(b, ChannelAssigns(), 1, nullptr, &params, 1);
    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(first, m_Device.draws[0].vertices);
    EXPECT_EQ(16u, m_Device.draws[0].stride);
    ASSERT_EQ(1u, m_Device.draws[0].ranges.size());
    EXPECT_EQ(4u, m_Device.draws[0].ranges[0].firstVertex); // (48 + 16) / 16
    EXPECT_EQ(1u, m_Device.draws[0].ranges[0].vertexCount);

    // After the swap the ring starts again at the first buffer's start; a chunk that does not fit
    // behind the cursor moves on to the next buffer, which grows to the next power of two.
    vbo.SwapBuffers(DynamicVBO::NextFrame());
    DynamicVBOChunkHandle d, e;
    ASSERT_TRUE(Put(vbo, d, 4, 10));
    EXPECT_EQ(first, m_Device.writes.back().buffer);
    EXPECT_EQ(0u, m_Device.writes.back().offset);
    ASSERT_TRUE(Put(vbo, e, 4, 600));
    EXPECT_EQ(second, m_Device.writes.back().buffer);
    EXPECT_EQ(0u, m_Device.writes.back().offset);
    EXPECT_EQ(4096u, second->GetBufferSize());
    EXPECT_EQ(1024u, first->GetBufferSize());
    EXPECT_EQ(2u, vbo.GetVertexBufferCount());
}

TEST_F(GenericDynamicVBOTest, OtherModesGiveEachChunkABufferOfExactlyItsSize)
{
    GenericDynamicVBO vbo(m_Device, 1, 0, 0);
    DynamicVBOChunkHandle a, b, c;
    ASSERT_TRUE(Put(vbo, a, 12, 3, 6));
    ASSERT_TRUE(Put(vbo, b, 20, 1));
    ASSERT_EQ(2u, vbo.GetVertexBufferCount());
    EXPECT_EQ(36u, vbo.GetVertexBuffer(0)->GetBufferSize());
    EXPECT_EQ(20u, vbo.GetVertexBuffer(1)->GetBufferSize());
    // An indexed draw takes the chunk's index buffer; its base vertex counts from the buffer's start.
    vbo.DrawChunk(a, ChannelAssigns(), 1, nullptr);
    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_NE(nullptr, m_Device.draws[0].indices);
    EXPECT_EQ(6u, m_Device.draws[0].ranges[0].indexCount);
    EXPECT_EQ(0u, m_Device.draws[0].ranges[0].baseVertex);
    // Next frame the list starts over from its first buffer, and the chunk takes the one after it,
    // shrunk to the chunk's size.
    vbo.SwapBuffers(DynamicVBO::NextFrame());
    ASSERT_TRUE(Put(vbo, c, 10, 1));
    EXPECT_EQ(vbo.GetVertexBuffer(1), m_Device.writes.back().buffer);
    EXPECT_EQ(10u, vbo.GetVertexBuffer(1)->GetBufferSize());
}

TEST_F(GenericDynamicVBOTest, ABufferThatCannotGrowRefusesTheChunkAndNothingIsDrawn)
{
    GenericDynamicVBO vbo(m_Device, GenericDynamicVBO::kCircularMode, 64, 0);
    m_Device.refuseAbove = 128;
    DynamicVBOChunkHandle handle;
    EXPECT_FALSE(Put(vbo, handle, 16, 100));
    EXPECT_EQ(nullptr, handle.vbPtr);
    vbo.DrawChunk(handle, ChannelAssigns(), 1, nullptr);
    EXPECT_TRUE(m_Device.draws.empty());
    // A chunk that fits is still served.
    DynamicVBOChunkHandle small;
    EXPECT_TRUE(Put(vbo, small, 16, 4));
    vbo.DrawChunk(small, ChannelAssigns(), 1, nullptr);
    EXPECT_EQ(1u, m_Device.draws.size());
}

// Draw parameters' byte offsets become vertex numbers of the buffer, rounded up, for any number of
// ranges; a chunk that exactly fills the rest of the ring's buffer moves on to the next one.
TEST_F(GenericDynamicVBOTest, DrawOffsetsRoundUpToVerticesAndAnExactFillMovesOn)
{
    GenericDynamicVBO vbo(m_Device, GenericDynamicVBO::kCircularMode, 1024, 256);
    DynamicVBOChunkHandle x, y;
    ASSERT_TRUE(Put(vbo, x, 24, 4));  // bytes 0 ... 96
    ASSERT_TRUE(Put(vbo, y, 24, 10)); // from 96
    ASSERT_EQ(96u, m_Device.writes[1].offset);
    std::vector<DynamicVBO::DrawParams> params(63);
    for (uint32_t i = 0; i < params.size(); ++i)
    {
        params[i].stride = 24;
        params[i].vertexOffset = i == 0 ? 48 : i == 1 ? 50 : 24 * i;
        params[i].vertexCount = 1;
    }
    for (uint32_t count : {1u, 62u, 63u})
    {
        m_Device.draws.clear();
        vbo.DrawChunk(y, ChannelAssigns(), 1, nullptr, params.data(), count);
        ASSERT_EQ(1u, m_Device.draws.size());
        const std::vector<DrawBuffersRange>& ranges = m_Device.draws[0].ranges;
        ASSERT_EQ(count, ranges.size());
        EXPECT_EQ(6u, ranges[0].firstVertex); // (48 + 96) / 24
        if (count > 2)
        {
            EXPECT_EQ(7u, ranges[1].firstVertex); // (50 + 96) / 24, rounded up
            EXPECT_EQ(count + 3, ranges.back().firstVertex) << count;
        }
    }

    vbo.SwapBuffers(DynamicVBO::NextFrame());
    DynamicVBOChunkHandle a, b;
    ASSERT_TRUE(Put(vbo, a, 4, 200)); // 800 bytes
    ASSERT_TRUE(Put(vbo, b, 4, 56));  // 800 + 224 = 1024: the whole rest
    EXPECT_EQ(vbo.GetVertexBuffer(1), m_Device.writes.back().buffer);
    EXPECT_EQ(0u, m_Device.writes.back().offset);
}

// Records are made as ids come: the next one, one past ids never started, or over the storage of
// records two frames old (the same parity). A new record names no buffers, so a chunk without
// indices draws without an index buffer and one never started draws nothing.
TEST_F(GenericDynamicVBOTest, NewRecordsNameNoBuffersWhetherNextPastSkippedIdsOrOverOldRecords)
{
    GenericDynamicVBO vbo(m_Device, GenericDynamicVBO::kCircularMode, 1024, 256);
    for (int frame = 0; frame < 2; ++frame)
    {
        DynamicVBOChunkHandle handles[8];
        for (DynamicVBOChunkHandle& handle : handles)
            ASSERT_TRUE(Put(vbo, handle, 16, 4, 6));
        vbo.SwapBuffers(DynamicVBO::NextFrame());
    }
    m_Device.draws.clear();

    DynamicVBOChunkHandle first;
    ASSERT_TRUE(Put(vbo, first, 16, 4));
    const DynamicVBOChunkHandle skipped = vbo.AllocateHandle();
    DynamicVBOChunkHandle past = vbo.AllocateHandle();
    ASSERT_EQ(first.chunkId + 2, past.chunkId);
    ASSERT_TRUE(Put(vbo, past, 16, 4));
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(Put(vbo, next, 16, 4));
    ASSERT_EQ(past.chunkId + 1, next.chunkId);

    const auto* unstarted = static_cast<const GenericDynamicVBOChunk*>(vbo.HandleToChunk(skipped, false));
    ASSERT_NE(nullptr, unstarted);
    EXPECT_EQ(nullptr, unstarted->vertexBuffer);
    EXPECT_EQ(nullptr, unstarted->indexBuffer);
    EXPECT_EQ(0u, unstarted->vertexCount);
    EXPECT_EQ(-1, unstarted->primitiveType);
    vbo.DrawChunk(skipped, ChannelAssigns(), 1, nullptr);
    EXPECT_TRUE(m_Device.draws.empty());

    uint32_t offset = 0;
    for (const DynamicVBOChunkHandle* handle : {&first, &past, &next})
    {
        m_Device.draws.clear();
        vbo.DrawChunk(*handle, ChannelAssigns(), 1, nullptr);
        ASSERT_EQ(1u, m_Device.draws.size()) << handle->chunkId;
        EXPECT_EQ(nullptr, m_Device.draws[0].indices) << handle->chunkId;
        EXPECT_EQ(vbo.GetVertexBuffer(0), m_Device.draws[0].vertices);
        ASSERT_EQ(1u, m_Device.draws[0].ranges.size());
        EXPECT_EQ(offset / 16, m_Device.draws[0].ranges[0].firstVertex) << handle->chunkId;
        EXPECT_EQ(4u, m_Device.draws[0].ranges[0].vertexCount);
        offset += 64;
    }
}

// Each chunk of the ring starts at the next multiple of its own vertex stride, in the index buffers
// as in the vertex buffers, whatever the chunks before it left the cursors at: indices in counts
// that are no multiple of the stride, a chunk released after another was started, changing strides.
TEST_F(GenericDynamicVBOTest, RingOffsetsRoundToEachChunksStrideWhateverTheChunksBeforeLeft)
{
    GenericDynamicVBO vbo(m_Device, GenericDynamicVBO::kCircularMode, 4096, 4096);
    DynamicVBOChunkHandle a, b, c, d, e, f, g;
    ASSERT_TRUE(Put(vbo, a, 16, 3, 3)); // vertices 0 ... 48, indices 0 ... 6
    ASSERT_TRUE(Put(vbo, b, 16, 2, 5)); // vertices from 48, indices from 16 (6 rounded up)
    ASSERT_TRUE(Put(vbo, c, 16, 1, 1)); // vertices from 80, indices from 32 (26 rounded up)
    ASSERT_TRUE(vbo.GetChunk(16, 1, 0, kPrimitiveTriangles, d)); // from 96
    ASSERT_TRUE(vbo.GetChunk(12, 2, 0, kPrimitiveTriangles, e)); // 96 is a multiple of 12
    vbo.ReleaseChunk(d, 1, 0);                                   // the cursor at 112
    vbo.ReleaseChunk(e, 2, 0);                                   // the cursor at 136
    ASSERT_TRUE(Put(vbo, f, 12, 1));                             // from 144
    ASSERT_TRUE(Put(vbo, g, 16, 2));                             // from 160

    std::vector<size_t> vertexOffsets, indexOffsets;
    for (const BufferRecordingDevice::Write& write : m_Device.writes)
        (write.buffer == vbo.GetVertexBuffer(0) ? vertexOffsets : indexOffsets).push_back(write.offset);
    EXPECT_EQ((std::vector<size_t>{0, 48, 80, 96, 96, 144, 160}), vertexOffsets);
    EXPECT_EQ((std::vector<size_t>{0, 16, 32}), indexOffsets);
}

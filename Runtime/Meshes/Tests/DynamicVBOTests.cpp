/*
 * Tests the shared logic of the dynamic vertex buffer through a storage class that keeps its
 * blocks in plain memory and writes a journal of the calls it receives. A test reserves a chunk,
 * may fill its indices, releases it with the counts used and then draws it, and reads from the
 * journal, the chunk record and the handle what the base did. The frame counter is static and
 * shared by all buffers, so the tests work with differences from its current value and not with
 * fixed frame numbers. Failures are produced by counters that make the next allocations return
 * null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/DynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Storage in plain memory, one block per allocation; records what the base asks of it.
class PlainDynamicVBO : public DynamicVBO
{
public:
    // The lowest bit of the frame tag picks one of two record arrays, so neighbouring frames use
    // different ones. An unknown id gives null unless create is set, in which case the array
    // grows; growing can move the records, so a pointer from an earlier call must not be kept
    // across it.
    DynamicVBOChunk* HandleToChunk(const DynamicVBOChunkHandle& handle, bool create) override
    {
        std::vector<DynamicVBOChunk>& array = m_Chunks[handle.frameTag & 1];
        if (handle.chunkId == DynamicVBOChunkHandle::kInvalidChunkId)
            return nullptr;
        if (create && handle.chunkId >= array.size())
            array.resize(handle.chunkId + 1);
        return handle.chunkId < array.size() ? &array[handle.chunkId] : nullptr;
    }
    // The number passed is that of the frame that just ended, so its own records are dropped.
    // After frame 7, array 1 is emptied and frame 8 goes on with array 0.
    void SwapBuffers(uint32_t frameIndex) override
    {
        DynamicVBO::SwapBuffers(frameIndex);
        m_Chunks[frameIndex & 1].clear();
    }
    void MakeRenderThreadInstance() { SetRenderThreadInstance(true); }

    int m_FailVertexAllocations = 0; // the next n fail
    int m_FailIndexAllocations = 0;
    // One entry per call in the order received, such as "VB 96", "IB 48", "release 0 0" or "draw
    // 1". Allocations that fail are entered too.
    std::vector<std::string> m_Journal;
    std::vector<DrawBuffersRange> m_Drawn;
    uint32_t m_DrawnStride = 0;
    // Owns all memory handed out for the life of the buffer. When the outer vector grows, the
    // inner ones are moved and keep their storage, so pointers already in handles stay valid.
    std::vector<std::vector<uint8_t>> m_Blocks;

protected:
    void* AllocateVB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        return Allocate("VB", bytes, m_FailVertexAllocations);
    }
    void* AllocateIB(uint32_t bytes, DynamicVBOChunkHandle&) override
    {
        return Allocate("IB", bytes, m_FailIndexAllocations);
    }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                           const DrawBuffersRange* ranges, uint32_t rangeCount, uint32_t stride) override
    {
        m_Journal.push_back("draw " + std::to_string(rangeCount));
        // Copied, because the ranges belong to the caller and need not outlive the call. Each draw
        // replaces those of the draw before.
        m_Drawn.assign(ranges, ranges + rangeCount);
        m_DrawnStride = stride;
    }
    void ReleaseChunkInternal(DynamicVBOChunkHandle&, uint32_t vertexCount, uint32_t indexCount) override
    {
        m_Journal.push_back("release " + std::to_string(vertexCount) + " " + std::to_string(indexCount));
    }

private:
    void* Allocate(const char* what, uint32_t bytes, int& failures)
    {
        // Entered before the failure check, so a test can see the size that was asked for even
        // when no memory is given.
        m_Journal.push_back(std::string(what) + " " + std::to_string(bytes));
        if (failures > 0)
        {
            --failures;
            return nullptr;
        }
        m_Blocks.emplace_back(bytes);
        return m_Blocks.back().data();
    }

    std::vector<DynamicVBOChunk> m_Chunks[2];
};

// The draw path never reads the channel assignments; the base only passes them on.
const ChannelAssigns& NoChannels()
{
    alignas(16) static const char kStorage[64] = {};
    return reinterpret_cast<const ChannelAssigns&>(kStorage);
}

std::vector<uint16_t> IndicesOf(const DynamicVBOChunkHandle& handle, uint32_t count)
{
    return handle.ibPtr ? std::vector<uint16_t>(handle.ibPtr, handle.ibPtr + count) : std::vector<uint16_t>();
}

// Ends the frame as the player loop does.
void SwapFrame(DynamicVBO& vbo)
{
    // NextFrame moves the counter on and returns the old number, which is the one SwapBuffers
    // expects.
    vbo.SwapBuffers(DynamicVBO::NextFrame());
}
} // namespace

TEST(DynamicVBOHandles, IdsRestartEachFrameAndOldHandlesGoStale)
{
    PlainDynamicVBO vbo;
    // Other tests in the same process may already have advanced the counter, so everything below
    // is relative to this value.
    const uint32_t frame = DynamicVBO::GetFrameIndex();
    // The swap is given the frame that just ended.
    EXPECT_EQ(frame, DynamicVBO::NextFrame());
    EXPECT_EQ(frame + 1, DynamicVBO::GetFrameIndex());

    DynamicVBOChunkHandle fresh;
    EXPECT_FALSE(vbo.IsHandleValid(fresh));
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(0u, handle.chunkId);
    EXPECT_EQ((frame + 1) & 0x7FFFFFFFu, handle.frameTag);
    // The same valid handle keeps its id and record.
    ASSERT_TRUE(vbo.GetChunk(16, 8, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(0u, handle.chunkId);
    // The second reservation with the same handle overwrote the record, hence 8 vertices instead
    // of 4. No new id was used up, so the next one handed out is 1.
    EXPECT_EQ(8u, vbo.HandleToChunk(handle, false)->vertexCount);
    EXPECT_EQ(1u, vbo.AllocateHandle().chunkId);

    SwapFrame(vbo);
    EXPECT_FALSE(vbo.IsHandleValid(handle));
    DynamicVBOChunkHandle other;
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, other));
    EXPECT_EQ(0u, other.chunkId);
    // The handle is stale after the swap and is treated like a new one. Id 0 of this frame already
    // went to the other handle, so this one gets 1.
    ASSERT_TRUE(vbo.GetChunk(16, 4, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(1u, handle.chunkId);
    EXPECT_NE(other.frameTag & 1, (frame + 1) & 1);

    // Render-thread ids carry bit 31, outlive the frame counter and restart at the swap.
    PlainDynamicVBO renderThread;
    renderThread.MakeRenderThreadInstance();
    const DynamicVBOChunkHandle first = renderThread.AllocateHandle();
    EXPECT_EQ(DynamicVBOChunkHandle::kRenderThreadTag, first.frameTag);
    DynamicVBO::NextFrame();
    EXPECT_TRUE(renderThread.IsHandleValid(first));
    EXPECT_EQ(first.chunkId + 1, renderThread.AllocateHandle().chunkId);
    renderThread.SwapBuffers(0);
    EXPECT_EQ(0u, renderThread.AllocateHandle().chunkId);
}

// Each quad a, b, c, d becomes the triangles a, b, c and a, c, d, and what does not fill a quad is
// dropped. Ten vertices make two quads and leave two over; the six indices 7 to 2 make one quad,
// 7, 6, 5, 4, giving 7, 6, 5, 7, 5, 4.
TEST(DynamicVBOQuads, EmulatedAsTrianglesAtRelease)
{
    struct Case
    {
        const char* name;
        uint32_t vertices;
        std::vector<uint16_t> quadIndices; // empty: not indexed
        std::vector<uint16_t> triangles;
        bool drawn;
    } cases[] = {
        {"ten non-indexed vertices", 10, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, true},
        {"six quad indices", 8, {7, 6, 5, 4, 3, 2}, {7, 6, 5, 7, 5, 4}, true},
        {"fewer than four vertices", 3, {}, {}, false},
        {"fewer than four indices", 8, {1, 2, 3}, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlainDynamicVBO vbo;
        DynamicVBOChunkHandle handle;
        const uint32_t indexCount = uint32_t(c.quadIndices.size());
        ASSERT_TRUE(vbo.GetChunk(12, c.vertices, indexCount, kPrimitiveQuads, handle));
        // Quad indices are staged, not taken from the device.
        EXPECT_EQ(std::vector<std::string>{"VB " + std::to_string(12 * c.vertices)}, vbo.m_Journal);
        // Indices are written between GetChunk and ReleaseChunk. The release translates them and
        // points the handle at the result, which is why the handle is read again below.
        for (uint32_t i = 0; i < indexCount; ++i)
            handle.ibPtr[i] = c.quadIndices[i];
        vbo.ReleaseChunk(handle, c.vertices, indexCount);
        const DynamicVBOChunk& chunk = *vbo.HandleToChunk(handle, false);
        EXPECT_EQ(kPrimitiveTriangles, chunk.primitiveType);
        EXPECT_TRUE(chunk.hasIndices);
        EXPECT_EQ(c.triangles.size(), chunk.indexCount);
        EXPECT_EQ(c.triangles, IndicesOf(handle, chunk.indexCount));
        vbo.m_Journal.clear();
        vbo.DrawChunk(handle, NoChannels(), 1, nullptr);
        EXPECT_EQ(c.drawn, !vbo.m_Journal.empty());
    }
    // A device whose capabilities say it draws quads keeps them.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadQuads = caps.hasNativeQuads;
    // The flag is needed only while the buffer is constructed: it is put back before the first
    // chunk, and the buffer still keeps quads. Restoring it at once keeps this global setting from
    // affecting other tests.
    caps.hasNativeQuads = true;
    PlainDynamicVBO native;
    caps.hasNativeQuads = hadQuads;
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(native.GetChunk(12, 8, 0, kPrimitiveQuads, handle));
    native.ReleaseChunk(handle, 8, 0);
    EXPECT_EQ(kPrimitiveQuads, native.HandleToChunk(handle, false)->primitiveType);
    EXPECT_EQ(0u, native.HandleToChunk(handle, false)->indexCount);
}

// 16385 quads have 65540 vertices, and the last quad would need indices from 65536, which 16 bits
// cannot hold. The limit of 16384 quads gives 98304 indices ending in 65535, and at 2 bytes each
// they take 196608 bytes.
TEST(DynamicVBOQuads, GeneratedIndicesStopBeforeTheyWrap)
{
    // Generated quad indices wrapped above 65535 onto the chunk's first vertices.
    LogCapture log;
    PlainDynamicVBO vbo;
    // The second round uses the same buffer, so it shows both that the cut is repeated and that
    // the message is not.
    for (int round = 0; round < 2; ++round)
    {
        vbo.m_Journal.clear();
        DynamicVBOChunkHandle handle;
        const uint32_t vertices = 4 * 16385;
        ASSERT_TRUE(vbo.GetChunk(4, vertices, 0, kPrimitiveQuads, handle));
        vbo.ReleaseChunk(handle, vertices, 0);
        const DynamicVBOChunk& chunk = *vbo.HandleToChunk(handle, false);
        ASSERT_EQ(6u * 16384u, chunk.indexCount);
        EXPECT_EQ(65535, handle.ibPtr[chunk.indexCount - 1]);
        EXPECT_EQ("IB " + std::to_string(12 * 16384), vbo.m_Journal.at(1));
    }
    // Logged once per buffer.
    ASSERT_EQ(1u, log.Lines().size());
    const std::string text = log.Lines()[0].text;
    EXPECT_EQ("Dynamic geometry: a chunk of more than 16384 quads is drawn as its first 16384 quads.",
              text.substr(0, text.find('\n')));
}

TEST(DynamicVBOFailures, ChunksWithoutTheirMemoryDrawNothing)
{
    // A quad chunk whose translated indices found no memory, or a chunk whose reservation failed and
    // was later released with its full counts, drew from memory it never had.
    {
        PlainDynamicVBO vbo;
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, handle));
        // Set after GetChunk, so the reservation succeeds and the allocation that fails is the one
        // for the translated indices during the release.
        vbo.m_FailIndexAllocations = 1;
        vbo.ReleaseChunk(handle, 8, 0);
        EXPECT_EQ(nullptr, handle.ibPtr);
        EXPECT_EQ(0u, vbo.HandleToChunk(handle, false)->indexCount);
        vbo.m_Journal.clear();
        vbo.DrawChunk(handle, NoChannels(), 1, nullptr);
        EXPECT_TRUE(vbo.m_Journal.empty());
    }
    for (const bool failIndices : {false, true})
    {
        SCOPED_TRACE(failIndices ? "index memory" : "vertex memory");
        PlainDynamicVBO vbo;
        (failIndices ? vbo.m_FailIndexAllocations : vbo.m_FailVertexAllocations) = 1;
        DynamicVBOChunkHandle handle;
        // When either part fails, the whole reservation fails: both pointers are null, even if
        // vertex memory had been obtained, and the storage is told to release the chunk with
        // counts of 0.
        EXPECT_FALSE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, handle));
        EXPECT_EQ(nullptr, handle.vbPtr);
        EXPECT_EQ(nullptr, handle.ibPtr);
        EXPECT_EQ("release 0 0", vbo.m_Journal.back());
        // A caller may ignore the failure and release with the counts it wanted. That must not
        // make the chunk drawable.
        vbo.ReleaseChunk(handle, 4, 6);
        vbo.m_Journal.clear();
        vbo.DrawChunk(handle, NoChannels(), 1, nullptr);
        EXPECT_TRUE(vbo.m_Journal.empty());
        // The record is reused whole by the next successful reservation.
        ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, handle));
        vbo.ReleaseChunk(handle, 4, 6);
        vbo.m_Journal.clear();
        vbo.DrawChunk(handle, NoChannels(), 1, nullptr);
        EXPECT_EQ(std::vector<std::string>{"draw 1"}, vbo.m_Journal);
    }
}

TEST(DynamicVBOFailures, SizesPast31BitsAreRefused)
{
    // stride x count wrapped in 32 bits and reserved a short block for a huge chunk.
    const struct
    {
        uint32_t stride;
        uint32_t vertices;
        uint32_t indices;
        bool ok;
    } cases[] = {
        {65536, 65537, 0, false},    // 2^32 + 65536 bytes: wraps to 65536
        {4, 0x20000001u, 0, false},  // just above 2^31
        {8, 0x10000000u, 0, true},   // exactly 2^31
        {12, 4, 0x80000001u, false}, // 2 x count wraps
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.stride << " x " << c.vertices << " + " << c.indices);
        PlainDynamicVBO vbo;
        // GetChunk returns false in every row, so the journal makes the difference. The permitted
        // size reaches the storage, which is told to fail, while a refused one leaves only the
        // release entry. For the index row this means that both sizes are checked before vertex
        // memory is requested.
        vbo.m_FailVertexAllocations = c.ok ? 1 : 0; // never hand out 2 GiB in a test
        DynamicVBOChunkHandle handle;
        EXPECT_FALSE(vbo.GetChunk(c.stride, c.vertices, c.indices, kPrimitiveTriangles, handle));
        if (c.ok)
            EXPECT_EQ("VB 2147483648", vbo.m_Journal.front());
        else
            EXPECT_EQ(std::vector<std::string>{"release 0 0"}, vbo.m_Journal);
    }
}

TEST(DynamicVBODraw, ParametersBecomeRanges)
{
    PlainDynamicVBO vbo;
    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(vbo.GetChunk(24, 10, 12, kPrimitiveTriangles, indexed));
    vbo.ReleaseChunk(indexed, 10, 12);
    // Without parameters the whole chunk is drawn as one range, with the counts given at release.
    vbo.DrawChunk(indexed, NoChannels(), 1, nullptr);
    ASSERT_EQ(1u, vbo.m_Drawn.size());
    EXPECT_EQ(24u, vbo.m_DrawnStride);
    EXPECT_EQ(12u, vbo.m_Drawn[0].indexCount);
    EXPECT_EQ(10u, vbo.m_Drawn[0].vertexCount);

    // More parts than fit on the stack; byte offsets pass through for the storage to turn into vertices.
    std::vector<DynamicVBO::DrawParams> parts(70);
    // Each part moves on by two vertices of 24 bytes and three indices of 2 bytes. For part 69
    // that is byte 3312 for the vertices and byte 414 for the indices. The storage only records
    // the ranges and reads no vertex.
    for (uint32_t i = 0; i < parts.size(); ++i)
        parts[i] = {24, 48 * i, 2, 6 * i, 3};
    vbo.DrawChunk(indexed, NoChannels(), 1, nullptr, parts.data(), uint32_t(parts.size()));
    ASSERT_EQ(70u, vbo.m_Drawn.size());
    EXPECT_EQ(48u * 69u, vbo.m_Drawn[69].baseVertex);
    EXPECT_EQ(6u * 69u, vbo.m_Drawn[69].firstIndexByte);
    EXPECT_EQ(0u, vbo.m_Drawn[69].firstVertex);

    DynamicVBOChunkHandle plain;
    ASSERT_TRUE(vbo.GetChunk(24, 10, 0, kPrimitiveLines, plain));
    vbo.ReleaseChunk(plain, 10, 0);
    // The same vertex offset lands in a different field here: an indexed chunk passes it as
    // baseVertex, a chunk without indices as firstVertex, and the other field stays 0. The 48
    // bytes at a stride of 24 mean that drawing starts at vertex 2.
    const DynamicVBO::DrawParams part = {24, 48, 4, 0, 0};
    vbo.DrawChunk(plain, NoChannels(), 1, nullptr, &part, 1);
    ASSERT_EQ(1u, vbo.m_Drawn.size());
    EXPECT_EQ(48u, vbo.m_Drawn[0].firstVertex);
    EXPECT_EQ(0u, vbo.m_Drawn[0].baseVertex);
    EXPECT_EQ(int32_t(kPrimitiveLines), vbo.m_Drawn[0].topology);
}

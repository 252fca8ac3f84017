/*
 * Runs the GLES buffer manager, vertex buffers and constant buffers against a fake GL that works
 * in plain memory. SetUp puts the fake functions into the ApiGLES table, so a call made by the
 * code under test changes the namespace-level store or adds a line to the log. A test drives the
 * manager through acquire, draw, release and frame advance, then compares buffer bytes, log lines,
 * map flags or pool counts. That state outlives a single test, so SetUp has to reset it before the
 * manager is used.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Tests/Support/LogCapture.h"

namespace bufferfake
{
// A GL that keeps buffer contents in memory, so tests see the bytes a real buffer would hold.
// Bytes GL leaves undefined (fresh storage, invalidated ranges) read as kUndefined.
const uint8_t kUndefined = 0xDD;

// Keyed by buffer name. Map entries stay in place when other names are added, so references and
// mapped pointers into one buffer survive the creation of another.
std::map<GLuint, std::vector<uint8_t>> s_Store;
std::map<GLenum, GLuint> s_Bound;
// Buffer binds and sync polls leave no line here, so tests that compare the whole log do not
// depend on how often the code rebinds or polls.
std::vector<std::string> s_Log;
// Starts at 1 because GL reserves name 0 for "no buffer".
GLuint s_NextName = 1;
uint32_t s_LastMapAccess = 0;
int s_SyncSignalled = 0; // how many of the oldest fences have signalled
int s_SyncMade = 0;

void Note(const std::string& line)
{
    s_Log.push_back(line);
}
// Matches prefixes so that a caller can leave out trailing values: "glBufferData 16 data" counts
// the upload whatever its usage. A line shorter than the prefix does not match.
size_t BufferCalls(const std::string& prefix)
{
    size_t n = 0;
    for (const std::string& line : s_Log)
        n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}
// Resolves a target as GL does, through its current binding. A target with nothing bound reads as
// name 0, and a missing entry is created empty.
std::vector<uint8_t>& Bound(GLenum target)
{
    return s_Store[s_Bound[target]];
}

void APIENTRY GenBuffers(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        names[i] = s_NextName++;
    Note("glGenBuffers");
}
void APIENTRY DeleteBuffers(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        s_Store.erase(names[i]);
    Note("glDeleteBuffers " + std::to_string(names[0]));
}
void APIENTRY BindBuffer(GLenum target, GLuint name)
{
    s_Bound[target] = name;
}
// The indexed points hold no state here; tests read the target, index and name back from the log
// line.
void APIENTRY BindBufferBase(GLenum target, GLuint index, GLuint name)
{
    Note("glBindBufferBase " + std::to_string(target) + " " + std::to_string(index) + " " + std::to_string(name));
}
void APIENTRY BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    std::vector<uint8_t>& store = Bound(target);
    // Replaces the whole storage, as glBufferData does. Without data the bytes stay kUndefined, so
    // a test that reads bytes nobody wrote sees 0xDD instead of a harmless zero.
    store.assign(size_t(size), kUndefined);
    if (data != nullptr)
        memcpy(store.data(), data, size_t(size));
    Note("glBufferData " + std::to_string(size) + (data != nullptr ? " data " : " null ") + std::to_string(usage));
}
void APIENTRY BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    // The range has to lie inside the storage that the last glBufferData made for this buffer.
    memcpy(Bound(target).data() + offset, data, size_t(size));
    Note("glBufferSubData " + std::to_string(offset) + " " + std::to_string(size));
}
void* APIENTRY MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    std::vector<uint8_t>& store = Bound(target);
    s_LastMapAccess = access;
    // Invalidation overwrites the bytes at once, so contents the caller still needed show up as
    // lost. The whole-buffer flag wins over the range flag: mapping 64 bytes of a 1024-byte buffer
    // with it wipes all 1024.
    if (access & GL_MAP_INVALIDATE_BUFFER_BIT)
        memset(store.data(), kUndefined, store.size());
    else if (access & GL_MAP_INVALIDATE_RANGE_BIT)
        memset(store.data() + offset, kUndefined, size_t(length));
    Note("glMapBufferRange " + std::to_string(offset) + " " + std::to_string(length));
    // Points straight into the store, so writes land without a flush or unmap. Whether the code
    // flushed the right range can therefore be seen in the log but not in the bytes.
    return store.data() + offset;
}
GLboolean APIENTRY UnmapBuffer(GLenum)
{
    Note("glUnmapBuffer");
    return GL_TRUE;
}
void APIENTRY FlushMappedBufferRange(GLenum, GLintptr offset, GLsizeiptr length)
{
    Note("glFlushMappedBufferRange " + std::to_string(offset) + " " + std::to_string(length));
}
void APIENTRY CopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset,
                                GLsizeiptr size)
{
    // Copied first, because both targets may have the same buffer bound and memcpy must not be
    // given overlapping ranges.
    const std::vector<uint8_t> source = Bound(readTarget);
    memcpy(Bound(writeTarget).data() + writeOffset, source.data() + readOffset, size_t(size));
    Note("glCopyBufferSubData");
}
GLsync APIENTRY FenceSync(GLenum, GLbitfield)
{
    ++s_SyncMade;
    Note("glFenceSync");
    // The handle is the fence's number, counted from 1, so it is not null and ClientWaitSync can
    // tell its age.
    return reinterpret_cast<GLsync>(uintptr_t(s_SyncMade));
}
GLenum APIENTRY ClientWaitSync(GLsync sync, GLbitfield, GLuint64)
{
    // Fences signal in the order they were made: with s_SyncSignalled at 1, fence 1 is signalled
    // and fence 2 times out. The timeout is ignored, so a test does not block.
    return int(reinterpret_cast<uintptr_t>(sync)) <= s_SyncSignalled ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
}
void APIENTRY DeleteSync(GLsync)
{
    Note("glDeleteSync");
}

// The tests stand inside the fakes' namespace: a using-directive for it would reach the sources compiled after
// this one.
namespace
{
class BufferManagerGLESTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        s_Store.clear();
        s_Bound.clear();
        s_Log.clear();
        s_NextName = 1;
        s_SyncSignalled = s_SyncMade = 0;
        m_Gles.deviceLevel = 12;
        m_Gles.isDesktopGL = true;
        m_Gles.hasCopyBuffer = true;
        m_Gles.memoryBufferTarget = 2;
        m_Gles.hasMapBufferRange = true;
        // Passed by address, so a test can change m_Gles later, for example hasMapBufferRange, and
        // steer a manager that already exists.
        m_Api.SetCaps(&m_Caps, &m_Gles);
        // The manager was constructed with m_Api before these pointers were filled in, so they
        // must be set before a test makes it call GL.
        m_Api.glGenBuffers = bufferfake::GenBuffers;
        m_Api.glDeleteBuffers = bufferfake::DeleteBuffers;
        m_Api.glBindBuffer = bufferfake::BindBuffer;
        m_Api.glBindBufferBase = bufferfake::BindBufferBase;
        m_Api.glBufferData = bufferfake::BufferData;
        m_Api.glBufferSubData = bufferfake::BufferSubData;
        m_Api.glMapBufferRange = bufferfake::MapBufferRange;
        m_Api.glUnmapBuffer = bufferfake::UnmapBuffer;
        m_Api.glFlushMappedBufferRange = bufferfake::FlushMappedBufferRange;
        m_Api.glCopyBufferSubData = bufferfake::CopyBufferSubData;
        m_Api.glFenceSync = bufferfake::FenceSync;
        m_Api.glClientWaitSync = bufferfake::ClientWaitSync;
        m_Api.glDeleteSync = bufferfake::DeleteSync;
    }
    // Advances the manager until it records frame `frame`.
    void AdvanceTo(uint32_t frame)
    {
        // Does nothing when the frame has already been reached; a manager cannot go back to an
        // earlier frame.
        while (m_Manager.GetFrame() < frame)
            m_Manager.AdvanceFrame();
    }
    // Looks up the data buffer held at the time of the call. A write may swap that buffer, so call
    // this after EndWrite, and only when a data buffer exists.
    const std::vector<uint8_t>& Contents(const VertexBufferGLES& buffer)
    {
        return s_Store[buffer.GetDataBuffer()->GetBuffer()];
    }

    GraphicsCaps m_Caps;
    GraphicsCapsGLES m_Gles;
    ApiGLES m_Api;
    // Declared after m_Api so that it is destroyed first, while the function table it refers to
    // still exists.
    BufferManagerGLES m_Manager{m_Api};
};

TEST_F(BufferManagerGLESTest, AcquireReusesTheSmallestPooledBufferBelowOneAndAHalfTimesTheRequest)
{
    struct Case
    {
        std::vector<int32_t> pooled;
        int32_t request;
        int reused; // index into pooled, -1 for a new buffer
    };
    // The upper bound is strict: for a request of 100, 149 is reused and 150 is not, and for 10
    // the limit of 15 refuses 15 but takes 14. Of 200, 140 and 120 the smallest that fits wins,
    // and 99 is too small.
    const Case cases[] = {
        {{149}, 100, 0}, {{150}, 100, -1}, {{99}, 100, -1}, {{200, 140, 120}, 100, 2},
        {{100}, 100, 0}, {{15}, 10, -1},   {{14}, 10, 0},   {{99, 101}, 100, 1},
    };
    for (const Case& c : cases)
    {
        // All buffers are acquired before any is released. Otherwise they would serve each other:
        // with 200 already pooled, the request for 140 would get it, since 200 is below 210.
        std::vector<DataBufferGLES*> pooled;
        for (int32_t size : c.pooled)
            pooled.push_back(m_Manager.AcquireBuffer(size, DataBufferGLES::kUsageDynamicVertex, false));
        // These were not drawn, so they reach the pool at once instead of waiting for a frame to
        // finish.
        for (DataBufferGLES* buffer : pooled)
            m_Manager.ReleaseBuffer(buffer);
        DataBufferGLES* got = m_Manager.AcquireBuffer(c.request, DataBufferGLES::kUsageDynamicVertex, false);
        if (c.reused >= 0)
        {
            EXPECT_EQ(pooled[size_t(c.reused)], got) << "request " << c.request;
        }
        else
        {
            for (DataBufferGLES* buffer : pooled)
                EXPECT_NE(buffer, got) << "request " << c.request;
        }
        EXPECT_GE(got->GetSize(), c.request);
        m_Manager.ReleaseBuffer(got);
        // Empties the pool so that a buffer left by one case cannot serve the next.
        m_Manager.Clear();
    }
    // Another usage's pool is never used.
    m_Manager.ReleaseBuffer(m_Manager.AcquireBuffer(100, DataBufferGLES::kUsageDynamicVertex, false));
    // The parked vertex buffer has exactly the right size, so only its usage can rule it out; the
    // count of 1 shows it was left alone.
    DataBufferGLES* index = m_Manager.AcquireBuffer(100, DataBufferGLES::kUsageDynamicIndex, false);
    EXPECT_EQ(1u, m_Manager.GetPooledCount(DataBufferGLES::kUsageDynamicVertex));
    m_Manager.ReleaseBuffer(index);
}

TEST_F(BufferManagerGLESTest, EqualSizesComeBackInReleaseOrder)
{
    // Held at the same time, so these are three distinct buffers and the pointers can show the
    // order.
    DataBufferGLES* first = m_Manager.AcquireBuffer(64, DataBufferGLES::kUsageDynamicVertex, false);
    DataBufferGLES* second = m_Manager.AcquireBuffer(64, DataBufferGLES::kUsageDynamicVertex, false);
    DataBufferGLES* third = m_Manager.AcquireBuffer(64, DataBufferGLES::kUsageDynamicVertex, false);
    for (DataBufferGLES* buffer : {first, second, third})
        m_Manager.ReleaseBuffer(buffer);
    EXPECT_EQ(first, m_Manager.AcquireBuffer(64, DataBufferGLES::kUsageDynamicVertex, false));
    EXPECT_EQ(second, m_Manager.AcquireBuffer(64, DataBufferGLES::kUsageDynamicVertex, false));
    EXPECT_EQ(third, m_Manager.AcquireBuffer(64, DataBufferGLES::kUsageDynamicVertex, false));
    for (DataBufferGLES* buffer : {first, second, third})
        m_Manager.ReleaseBuffer(buffer);
}

TEST_F(BufferManagerGLESTest, ADrawnBufferWaitsUntilItsFrameIsFinished)
{
    // Without sync objects a frame counts as finished four frames later.
    AdvanceTo(10);
    DataBufferGLES* buffer = m_Manager.AcquireBuffer(32, DataBufferGLES::kUsageDynamicVertex, false);
    buffer->RecordRender();
    EXPECT_TRUE(buffer->UpdateCausesStall());
    m_Manager.ReleaseBuffer(buffer);
    for (int advance = 1; advance <= 4; ++advance)
    {
        // Drawn in frame 10, the buffer is still pending in frames 10 to 13 and is freed by the
        // advance to frame 14.
        EXPECT_EQ(1u, m_Manager.GetPendingCount()) << "before advance " << advance;
        m_Manager.AdvanceFrame();
    }
    EXPECT_EQ(0u, m_Manager.GetPendingCount());
    // Getting the same pointer back shows that the buffer moved to the pool and was not deleted.
    EXPECT_EQ(buffer, m_Manager.AcquireBuffer(32, DataBufferGLES::kUsageDynamicVertex, false));
    m_Manager.ReleaseBuffer(buffer);

    // With sync objects it waits for the fence of its frame, however many frames that takes.
    m_Gles.hasSyncObjects = true;
    // A new manager starts again at frame 4, so the first fence made belongs to the frame in which
    // the buffer is drawn.
    BufferManagerGLES fenced(m_Api);
    DataBufferGLES* drawn = fenced.AcquireBuffer(32, DataBufferGLES::kUsageDynamicVertex, false);
    drawn->RecordRender(); // frame 4
    fenced.ReleaseBuffer(drawn);
    for (int i = 0; i < 8; ++i)
        fenced.AdvanceFrame();
    // Eight advances lead to frame 12, well past the four frames that would have been enough
    // without sync objects.
    EXPECT_EQ(1u, fenced.GetPendingCount());
    s_SyncSignalled = 1; // the fence made at the end of frame 4
    // Fences are polled while advancing, so the signal takes effect here. Fence 2 has not
    // signalled, which stops the completed frame at 4 and leaves a single sync deleted.
    fenced.AdvanceFrame();
    EXPECT_EQ(4u, fenced.GetCompletedFrame());
    EXPECT_EQ(0u, fenced.GetPendingCount());
    EXPECT_EQ(1u, BufferCalls("glDeleteSync"));
}

TEST_F(BufferManagerGLESTest, PruningWeighsSizeAgainstIdleFrames)
{
    struct Case
    {
        int32_t size;
        uint32_t idleFrames; // frames between the last draw and the pruning frame
        bool pruned;
    };
    // The cases sit on both sides of the limit: at 300000 bytes it falls between 8 and 9 idle
    // frames, at 1 byte between 58 and 59. One byte less than 300000 already survives 9 frames.
    const Case cases[] = {{300000, 9, true}, {300000, 8, false}, {299999, 9, false}, {1, 59, true}, {1, 58, false}};
    for (const Case& c : cases)
    {
        // Each case needs its own manager, because the frame counter has to start below the draw
        // frame again.
        BufferManagerGLES manager(m_Api);
        const uint32_t pruneFrame = 100;
        // Stops at the frame of the draw: 9 idle frames before frame 100 means drawing in frame
        // 91.
        while (manager.GetFrame() < pruneFrame - c.idleFrames)
            manager.AdvanceFrame();
        DataBufferGLES* buffer = manager.AcquireBuffer(c.size, DataBufferGLES::kUsageDynamicVertex, false);
        buffer->RecordRender();
        manager.ReleaseBuffer(buffer);
        while (manager.GetFrame() < pruneFrame)
            manager.AdvanceFrame();
        EXPECT_EQ(c.pruned ? 0u : 1u, manager.GetPooledCount(DataBufferGLES::kUsageDynamicVertex))
            << c.size << " bytes idle " << c.idleFrames;
    }
}

TEST_F(BufferManagerGLESTest, APartialWriteKeepsTheRestOfAnInFlightBuffer)
{
    // A partial write swapped the drawn buffer for another one and wrote only its range into it,
    // so every other byte of the buffer was lost.
    for (bool mapped : {true, false})
    {
        SCOPED_TRACE(mapped ? "mapped" : "shadow copy");
        m_Gles.hasMapBufferRange = mapped;
        VertexBufferGLES buffer(m_Manager, kGfxBufferTargetVertex);
        std::vector<uint8_t> pattern(1024);
        // Neighbouring bytes differ and the values repeat only after 256 bytes (1, 8, 15, and byte
        // 37 wraps from 260 to 4), so a copy shifted by a few bytes is caught.
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = uint8_t(i * 7 + 1);
        ASSERT_TRUE(buffer.Update(1, 0, pattern.size(), pattern.data()));
        buffer.GetDataBuffer()->RecordRender(); // drawn this frame: in flight
        const DataBufferGLES* drawn = buffer.GetDataBuffer();

        // The pointer stands for byte 256 of the buffer, so write[0] is byte 256 and not byte 0.
        uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(256, 64));
        ASSERT_NE(nullptr, write);
        memset(write, 0xAB, 64);
        buffer.EndWrite(64);

        EXPECT_NE(drawn, buffer.GetDataBuffer()) << "the drawn buffer is not written while the GPU reads it";
        const std::vector<uint8_t>& now = Contents(buffer);
        // The replacement may come from the pool and be larger than requested, hence no test for
        // equality.
        ASSERT_GE(now.size(), pattern.size());
        for (size_t i = 0; i < pattern.size(); ++i)
        {
            const uint8_t expected = i >= 256 && i < 320 ? 0xAB : pattern[i];
            ASSERT_EQ(expected, now[i]) << "byte " << i;
        }
        // The shadow copy pass maps nothing, so s_LastMapAccess would still hold the flags of the
        // mapped pass. When mapping, the whole-buffer flag would throw away the bytes carried over
        // from the drawn buffer.
        if (mapped)
        {
            EXPECT_EQ(0u, s_LastMapAccess & GL_MAP_INVALIDATE_BUFFER_BIT);
        }
        m_Manager.Clear();
    }
}

TEST_F(BufferManagerGLESTest, AWholeMappedWriteInvalidatesTheBufferWithoutCopying)
{
    VertexBufferGLES buffer(m_Manager, kGfxBufferTargetVertex);
    ASSERT_TRUE(buffer.Update(1, 0, 512, nullptr));
    buffer.GetDataBuffer()->RecordRender();
    // Drops the lines of the setup, so the counts below cover just this write.
    s_Log.clear();
    ASSERT_NE(nullptr, buffer.BeginWrite(0, 0)); // 0: to the end
    buffer.EndWrite(512);
    // Compares the complete access word, so an extra flag fails as well as a missing one.
    EXPECT_EQ(0x3Au, s_LastMapAccess);
    EXPECT_EQ(0u, BufferCalls("glCopyBufferSubData"));
    EXPECT_EQ(1u, BufferCalls("glFlushMappedBufferRange 0 512"));
}

TEST_F(BufferManagerGLESTest, RingWritesMapWithoutWaiting)
{
    // A ring write at a non-zero offset mapped the current data buffer, which could be null.
    VertexBufferGLES ring(m_Manager, kGfxBufferTargetVertex);
    // Gives the ring its size without creating a data buffer, so the write below, at a non-zero
    // offset, is the first to need one.
    ring.SetBufferInfo(2, 0, 256);
    void* write = ring.BeginWrite(64, 32);
    ASSERT_NE(nullptr, write);
    ring.EndWrite(32);
    ASSERT_NE(nullptr, ring.GetDataBuffer());
    EXPECT_EQ(0x32u, s_LastMapAccess);

    // Intel drivers also get the range invalidated.
    m_Gles.isIntel = true;
    ASSERT_NE(nullptr, ring.BeginWrite(0, 64));
    ring.EndWrite(64);
    // The value above plus 0x4, the bit that invalidates the range.
    EXPECT_EQ(0x36u, s_LastMapAccess);
}

TEST_F(BufferManagerGLESTest, ModeZeroWritesGoThroughTheShadowCopy)
{
    VertexBufferGLES buffer(m_Manager, kGfxBufferTargetVertex);
    ASSERT_TRUE(buffer.Update(0, 0, 512, nullptr));
    EXPECT_EQ(nullptr, buffer.BeginWrite(256, 64)) << "mode 0 is filled with UpdateBuffer when ranges map";

    m_Gles.hasMapBufferRange = false;
    s_Log.clear();
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(256, 64));
    ASSERT_NE(nullptr, write);
    for (int i = 0; i < 64; ++i)
        write[i] = uint8_t(i);
    buffer.EndWrite(64);
    // The exact log shows that just the written 64 bytes are uploaded and that no new storage is
    // made.
    EXPECT_EQ((std::vector<std::string>{"glBufferSubData 256 64"}), s_Log);
    const std::vector<uint8_t>& now = Contents(buffer);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(uint8_t(i), now[size_t(256 + i)]);
    // The shadow memory is given back once the write has ended.
    EXPECT_EQ(0u, buffer.GetShadowCapacity());
}

TEST_F(BufferManagerGLESTest, SizesAndRangesThatDoNotFitAreRefused)
{
    // A 64-bit size was cut to the signed 32-bit size of a GL buffer.
    VertexBufferGLES buffer(m_Manager, kGfxBufferTargetVertex);
    // The first is one above the largest signed 32-bit value. Cut to 32 bits, the second would
    // pass as 16 bytes and the third would become -1.
    const uint64_t sizes[] = {0x80000000ull, 0x100000010ull, ~0ull};
    for (uint64_t size : sizes)
    {
        m_Log.Clear();
        EXPECT_FALSE(buffer.Update(1, 0, size, nullptr)) << size;
        EXPECT_EQ(1u, m_Log.Count());
        EXPECT_EQ(nullptr, buffer.GetDataBuffer());
    }
    EXPECT_EQ(0u, BufferCalls("glBufferData"));

    ASSERT_TRUE(buffer.Update(1, 0, 128, nullptr));
    struct Range
    {
        uint64_t offset, size;
    };
    // Against 128 bytes: 129 starts past the end even with size 0, and 100 + 29 ends one byte too
    // far. The last two sums wrap around 64 bits to 1 and 31, so comparing offset + size with 128
    // would let them through.
    for (Range r : {Range{129, 0}, Range{100, 29}, Range{~0ull, 2}, Range{64, ~0ull - 32}})
        EXPECT_EQ(nullptr, buffer.BeginWrite(r.offset, r.size)) << r.offset << " " << r.size;
    EXPECT_EQ(0u, BufferCalls("glMapBufferRange"));
}

TEST_F(BufferManagerGLESTest, ConstantBuffersUploadOnlyChangedValues)
{
    ConstantBuffersGLES buffers(m_Manager);
    const float values[4] = {1, 2, 3, 4};
    buffers.UpdateCB(7, 16, values);
    buffers.UpdateCB(7, 16, nullptr); // an existing key with no data: nothing changes
    ASSERT_EQ(1u, buffers.GetCount());
    const int record = buffers.FindAndBindCB(7, 12, 16);
    ASSERT_EQ(0, record);
    // The size is part of the key, so the same identifier with 32 bytes is a different buffer and
    // is not found.
    EXPECT_EQ(-1, buffers.FindAndBindCB(7, 0, 32));
    buffers.UpdateBuffers();
    EXPECT_EQ(1u, BufferCalls("glBufferData 16 data"));
    // The trailing space ends the index, so 12 cannot match 120, while the buffer name is left
    // open.
    EXPECT_EQ(1u, BufferCalls("glBindBufferBase 35345 12 "));

    s_Log.clear();
    // Writes 4 bytes at byte offset 4, the second float. It already holds 2, so the record stays
    // clean and needs no upload.
    buffers.SetCBConstant(record, 4, &values[1], 4); // the same value
    EXPECT_FALSE(buffers.GetRecord(0).dirty);
    const float changed = 9;
    buffers.SetCBConstant(record, 4, &changed, 4);
    EXPECT_TRUE(buffers.GetRecord(0).dirty);
    buffers.UpdateBuffers();
    // One changed float uploads the whole 16-byte buffer again, into the existing storage.
    EXPECT_EQ(1u, BufferCalls("glBufferSubData 0 16"));
    float stored[4];
    memcpy(stored, s_Store[buffers.GetRecord(0).buffer->GetBuffer()].data(), 16);
    EXPECT_EQ(9.0f, stored[1]);
}

TEST_F(BufferManagerGLESTest, ConstantBufferKeysThatDoNotFitAreRefused)
{
    // Identifier and size share one 32-bit key, 16 bits each: a larger one made another's key.
    ConstantBuffersGLES buffers(m_Manager);
    // A new key creates a record even without data, unlike the update of an existing key.
    buffers.UpdateCB(1, 16, nullptr);
    struct Case
    {
        uint32_t id, size;
    };
    // 0x10000 is the first value that needs 17 bits. The lower 16 bits of 0x10001 are 1, the
    // identifier already stored, so cutting it would confuse the two.
    for (Case c : {Case{0x10000, 16}, Case{1, 0x10000}, Case{0x10001, 0}, Case{0xFFFFFFFF, 0xFFFFFFFF}})
    {
        m_Log.Clear();
        buffers.UpdateCB(c.id, c.size, nullptr);
        EXPECT_EQ(1u, buffers.GetCount()) << c.id << " " << c.size;
        EXPECT_EQ(1u, m_Log.Count());
        EXPECT_EQ(-1, buffers.FindAndBindCB(c.id, 0, c.size));
    }
    EXPECT_EQ(0, buffers.FindAndBindCB(1, 0, 16));
}

TEST_F(BufferManagerGLESTest, ClearedStorageIsZeroToItsLastByte)
{
    // The clear zeroed the size rounded down to 4 after invalidating, leaving up to 3 bytes undefined.
    for (int32_t size : {1, 10, 15, 16})
    {
        // The sizes rise, so a buffer released by one pass is too small for the next and fresh
        // storage is made each time. In falling order the 16-byte buffer would be reused for 15
        // and the size check below would fail. Rounding 10 down to 8 would leave bytes 8 and 9 at
        // 0xDD.
        DataBufferGLES* buffer = m_Manager.AcquireBuffer(size, DataBufferGLES::kUsageUniform, true);
        const std::vector<uint8_t>& bytes = s_Store[buffer->GetBuffer()];
        ASSERT_EQ(size_t(size), bytes.size());
        for (int32_t i = 0; i < size; ++i)
            EXPECT_EQ(0, bytes[size_t(i)]) << "byte " << i << " of " << size;
        m_Manager.ReleaseBuffer(buffer);
    }
}

TEST_F(BufferManagerGLESTest, AWholeFirstUploadCreatesTheStorageWithItsData)
{
    AdvanceTo(7);
    DataBufferGLES* buffer = m_Manager.AcquireBuffer(48, DataBufferGLES::kUsageStaticIndex, false);
    const uint8_t data[48] = {5};
    buffer->Upload(0, 48, data);
    // Acquiring makes no GL call of its own; the storage is created by the upload, in one call and
    // without an empty allocation before it.
    EXPECT_EQ((std::vector<std::string>{"glGenBuffers", "glBufferData 48 data 35044"}), s_Log);
    // The upload that creates the storage does not count as an update, while the partial one below
    // records frame 7.
    EXPECT_EQ(0u, buffer->GetUpdateFrame());
    buffer->Upload(8, 8, data);
    EXPECT_EQ(7u, buffer->GetUpdateFrame());
    m_Manager.ReleaseBuffer(buffer);
}

TEST_F(BufferManagerGLESTest, DeletingABufferUnbindsItFromIndexedPoints)
{
    uint32_t name = m_Api.CreateBuffer(gl::kCopyWriteBuffer, 16, nullptr, GL_DYNAMIC_DRAW);
    m_Api.BindUniformBuffer(12, name);
    s_Log.clear();
    // DeleteBuffer overwrites the caller's variable, so the name is kept for the comparison.
    const uint32_t deleted = name;
    m_Api.DeleteBuffer(name);
    // The order matters: the binding point is reset to 0 while the name is still valid, and the
    // delete follows.
    EXPECT_EQ((std::vector<std::string>{"glBindBufferBase 35345 12 0", "glDeleteBuffers " + std::to_string(deleted)}),
              s_Log);
    EXPECT_EQ(uint32_t(ApiGLES::kInvalidValue), name);
    m_Api.DeleteBuffer(name); // -1 is nothing to delete
    EXPECT_EQ(2u, s_Log.size());
}

TEST_F(BufferManagerGLESTest, InvalidateAllForgetsParkedBuffersWithoutGLCalls)
{
    // Clearing on acquire gives the buffer real storage, so there is a GL name that a normal
    // clean-up could delete.
    DataBufferGLES* buffer = m_Manager.AcquireBuffer(16, DataBufferGLES::kUsageDynamicVertex, true);
    m_Manager.ReleaseBuffer(buffer);
    EXPECT_EQ(16u, m_Manager.GetTotalFreeSize());
    s_Log.clear();
    m_Manager.InvalidateAll();
    EXPECT_TRUE(s_Log.empty());
    EXPECT_EQ(0u, m_Manager.GetTotalFreeSize());
}
} // namespace
} // namespace bufferfake

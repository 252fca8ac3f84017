// The streaming texture upload: the ring buffer's rules, many textures through the 32 read slots,
// failed and shortened reads, preparation jobs, the buffer's growth, and instructions refused for
// their path or their size, all over a fake file reader; then textures and cubemaps streamed from
// real files through the file-read thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Tests/StreamedTextureRecord.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/CrunchTestWriter.h"
#include "Tests/Support/GatedReadHandler.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Bounds each wait that could hang, such as one on a read, a run of upload steps or a held gate,
// so that a stuck upload ends as a test failure. It is far above what the tests need, because a
// loaded machine must not trip it.
constexpr auto kStreamTestBound = std::chrono::seconds(30);
constexpr uint32_t kMiB = 1024 * 1024;

// A file reader over files held in memory: reads are served in order on a thread of its own (or at
// once, inline), a missing file or a read past a file's end fails, and named files deliver one byte
// short, as a truncated file would. Ring-buffer blocks come from the system, and can be refused.
class StreamFakeReader : public AsyncUploadPlatform
{
public:
    // Without a thread m_Thread stays unjoinable, and Read takes that as the sign to finish the
    // command before it returns. Tests that count reads after a given step use this inline form,
    // as nothing then depends on timing.
    explicit StreamFakeReader(bool threaded)
    {
        if (threaded)
            m_Thread = std::thread([this] { Serve(); });
    }
    // The stop flag is set under the mutex so that Serve cannot miss it between testing its
    // condition and going to sleep. Serve still empties the queue before it leaves, so no command
    // stays queued after the join.
    ~StreamFakeReader() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Changed.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }
    void Read(AsyncReadCommand& command) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The request is recorded before its outcome is known, so failed reads count too. The
        // entry is added by the thread that calls Read, never by Serve.
        reads.push_back({command.fileName, command.offset, command.size});
        // The status must say queued before the command can be seen by Serve. Set later, it could
        // overwrite a final status, and WaitDone would then wait for a read that had already
        // ended.
        command.status.store(AsyncReadCommand::kQueued, std::memory_order_release);
        if (!m_Thread.joinable())
        {
            // The mutex is still held here, as Complete requires.
            Complete(command);
            return;
        }
        m_Queue.push_back(&command);
        lock.unlock();
        m_Changed.notify_all();
    }
    // Complete changes the status under the same mutex that this wait holds while it tests, so the
    // wake-up cannot be lost. After an inline read the condition is true at once. Running out of
    // time records a failure but does not stop the test.
    void WaitDone(AsyncReadCommand& command) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_Changed.wait_for(lock, kStreamTestBound,
                                [&] { return command.GetStatus() != AsyncReadCommand::kQueued; }))
            ADD_FAILURE() << "a read never ended";
    }
    void* AllocateRingBuffer(uint64_t bytes) override
    {
        // A refused request is recorded as well, so the list shows what the manager asked for and
        // not just what it got.
        allocations.push_back(bytes);
        if (bytes > largestAllocation)
            return nullptr;
        // Memory from aligned_alloc is given back with free, which is what FreeRingBuffer calls.
        return aligned_alloc(16, size_t(bytes));
    }
    void FreeRingBuffer(void* block) override { free(block); }
    void SetStreaming(bool streaming) override { streamingNotices.push_back(streaming); }
    // Begin and end alternate, starting with a begin, and the last one is an end: a left-over
    // begin keeps the file-read thread watching for requests that never come.
    bool StreamingNoticesPaired() const
    {
        // Even positions must be begins and odd ones ends: true, false, true, false passes, and a
        // single true fails on the odd count below. An empty list passes, which suits a manager
        // that never got a buffer.
        for (size_t i = 0; i < streamingNotices.size(); ++i)
            if (streamingNotices[i] != (i % 2 == 0))
                return false;
        return streamingNotices.size() % 2 == 0;
    }

    struct ReadRecord
    {
        std::string path;
        uint64_t offset, size;
    };
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> shortFiles;
    std::vector<ReadRecord> reads;
    std::vector<uint64_t> allocations;
    std::vector<bool> streamingNotices;
    // The default refuses nothing. A test lowers it to make larger blocks fail, as on a machine
    // short of memory.
    uint64_t largestAllocation = UINT64_MAX;

private:
    // Under m_Mutex.
    void Complete(AsyncReadCommand& command)
    {
        bool ok = false;
        const auto found = files.find(command.fileName);
        // The offset is compared first so that the subtraction cannot wrap below zero. For a file
        // of 64 bytes, a read of 8 at offset 60 fails because just 4 are left, while a read of 0
        // at offset 64 succeeds.
        if (found != files.end() && command.offset <= found->second.size() &&
            command.size <= found->second.size() - command.offset)
        {
            uint64_t size = command.size;
            // A short file still copies what it has, so a read of 1024 bytes puts 1023 in the
            // buffer and then fails. A read of 0 bytes has nothing to lose and succeeds.
            if (shortFiles.count(command.fileName) != 0 && size > 0)
                --size;
            memcpy(command.buffer, found->second.data() + command.offset, size_t(size));
            ok = size == command.size;
        }
        // Stored last and with release order, so a thread that acquires the final status also sees
        // the copied bytes.
        command.status.store(ok ? AsyncReadCommand::kCompleted : AsyncReadCommand::kFailed, std::memory_order_release);
    }
    void Serve()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            // The mutex is let go only inside this wait, so a read is completed with it held. A
            // stop wakes the thread too, but the return below needs an empty queue, so reads that
            // are still queued are served first.
            m_Changed.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
            if (m_Queue.empty())
                return;
            AsyncReadCommand* command = m_Queue.front();
            // The command leaves the queue before it is completed. Once its status is final the
            // owner may reuse or destroy it, so no pointer to it may remain here.
            m_Queue.pop_front();
            Complete(*command);
            m_Changed.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    // Borrowed pointers: the caller keeps a command and its buffer alive until the status is
    // final.
    std::deque<AsyncReadCommand*> m_Queue;
    bool m_Stop = false;
    std::thread m_Thread;
};

// Stands in for the graphics device and keeps what the manager hands over, in call order. The
// bytes are copied because the ring-buffer space they come from is given back and read into again,
// while the tests compare them at the end.
class StreamRecordingDevice : public NullGfxDevice
{
public:
    struct Upload
    {
        TextureID id;
        std::vector<uint8_t> bytes;
        int width, height, format, mipCount;
        int faceDataSize; // cubes only
    };
    struct Params
    {
        TextureID id;
        int dimension, filter, wrap, aniso;
        bool hasMips;
    };
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t, int, int) override
    {
        uploads.push_back({texture, std::vector<uint8_t>(data, data + dataSize), width, height, format, mipCount, 0});
        // Taken as the upload begins, so a test can tell whether new reads were issued between two
        // uploads of the same step.
        if (watchedReader != nullptr)
            readsAtUpload.push_back(watchedReader->reads.size());
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t, int) override
    {
        uploads.push_back(
            {texture, std::vector<uint8_t>(data, data + dataSize), size, size, format, mipCount, faceDataSize});
    }
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int aniso, float, bool hasMips, int,
                          int) override
    {
        params.push_back({texture, dimension, filter, wrap, aniso, hasMips});
    }
    // Keyed by the bare id. A later name for the same texture replaces the earlier one.
    void SetTextureName(TextureID texture, const char* name) override { names[texture.m_ID] = name; }
    size_t UploadsOf(TextureID texture) const
    {
        size_t count = 0;
        for (const Upload& upload : uploads)
            count += upload.id.m_ID == texture.m_ID ? 1 : 0;
        return count;
    }
    // Gives the first upload of the texture, or null if there was none. The pointer goes into the
    // uploads vector, so the next recorded upload may invalidate it; callers look up after the
    // last step they care about.
    const Upload* Find(TextureID texture) const
    {
        for (const Upload& upload : uploads)
            if (upload.id.m_ID == texture.m_ID)
                return &upload;
        return nullptr;
    }

    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::map<uint32_t, std::string> names;
    const StreamFakeReader* watchedReader = nullptr;
    std::vector<size_t> readsAtUpload; // the watched reader's read count as each 2D upload began
};

TextureID MakeStreamID(uint32_t id)
{
    TextureID texture;
    texture.m_ID = id;
    return texture;
}

// Gives each test a temporary data folder, fixed device limits, a recording device and a log
// capture. Managers and readers are locals of the tests, so they are gone before TearDown resets
// the global state and before these members are destroyed.
class AsyncUploadStreaming : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        // The caps are global and some tests change them further, so they are saved here and put
        // back in TearDown, ahead of the cleanup calls.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 4096;
        // With this value a non-power-of-two texture needs no extra copies by default. The test
        // for devices without that support sets 0 itself.
        GetGraphicsCaps().npot = 2;
        Texture::ResetGlobalSettings();
        // The paths that Instruction builds lie in this folder, which is what lets the manager
        // read them.
        AsyncUploadManager::SetDataFolder(m_Data.Path());
    }
    void TearDown() override
    {
        AsyncUploadManager::SetDataFolder(std::string());
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }

    // A plain 2D instruction for a file of the fake reader: the whole file, format and mips as given.
    FileTextureUploadInstruction* Instruction(AsyncUploadManager& manager, const std::string& name, int width,
                                              int height, TextureFormat format, int mips, uint32_t id)
    {
        // The instruction comes from the manager's pool and returns there once it is done, so a
        // test that needs its path or size afterwards copies them before the upload runs.
        FileTextureUploadInstruction* instruction = manager.CreateInstruction();
        instruction->textureID = MakeStreamID(id);
        instruction->path = m_Data.PathOf(name).c_str();
        instruction->name = name.c_str();
        instruction->width = instruction->dataWidth = width;
        instruction->height = instruction->dataHeight = height;
        instruction->imageCount = 1;
        instruction->format = format;
        int64_t size = 0;
        // Adds up the levels: 4 x 4 RGBA32 with three mips gives 64 + 16 + 4 = 84 bytes. Tests
        // that change the size, format or data size afterwards must set the fields that depend on
        // them as well.
        for (int mip = 0; mip < mips; ++mip)
            size += CalculateImageMipLevelSize(width, height, format, unsigned(mip));
        instruction->dataSize = uint64_t(size);
        instruction->uploadFlags = 1;
        // The mip count sits in the low bits and the dimension is shifted above it. The has-mips
        // flag is set for two levels or more, so a single level passes as a texture without a
        // chain.
        instruction->flags = uint32_t(mips) | (uint32_t(kTexDim2D) << TextureUploadFlags::kDimensionShift) |
                             (mips > 1 ? TextureUploadFlags::kHasMips : 0u);
        return instruction;
    }
    std::vector<uint8_t>& AddFile(StreamFakeReader& reader, const std::string& name, size_t size, uint8_t seed)
    {
        // The key is the same full path that Instruction stores, which is how the reader finds the
        // file. The returned reference stays valid while more files are added, because map nodes
        // do not move.
        std::vector<uint8_t>& file = reader.files[m_Data.PathOf(name)];
        file = StreamedTexturePattern(size, seed);
        return file;
    }
    // Upload steps (as the frames would run them) until every fence has completed; false after the bound.
    static bool RunUntilCompleted(AsyncUploadManager& manager, GfxDevice* device, const std::vector<AsyncFence>& fences,
                                  int bufferSizeMB)
    {
        const auto deadline = std::chrono::steady_clock::now() + kStreamTestBound;
        for (;;)
        {
            // The fences are tested before the step, so nothing more is run once all are complete.
            // A failed or refused instruction completes its fence as well, so true does not mean
            // that the textures were uploaded.
            bool all = true;
            for (const AsyncFence& fence : fences)
                all = all && AsyncUploadManager::HasCompleted(fence);
            if (all)
                return true;
            // The limit is checked between steps, so it cannot cut short a call that blocks inside
            // one.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            manager.AsyncResourceUpload(device, 33, bufferSizeMB, TextureID());
            // A step issues reads and a later one uploads them. Waiting in between gives the next
            // step finished data instead of letting the loop spin while the reader works.
            manager.WaitForActiveAsyncRead();
        }
    }
    // One more step, which frees the ring buffer once nothing is outstanding.
    static void Settle(AsyncUploadManager& manager, GfxDevice* device)
    {
        manager.AsyncResourceUpload(device, 33, 4, TextureID());
    }
    static std::string FailedLine(const std::string& name, const std::string& path)
    {
        // Must match the logged line to the last character, newline included, since the tests
        // search the log for it.
        return "async texture load: failed to load " + name + " from " + path + "\n";
    }

    TemporaryFolder m_Data;
    GraphicsCaps m_SavedCaps;
    StreamRecordingDevice m_Device;
    LogCapture m_Log;
};

// The engine job system for a test that wants job workers; none otherwise.
struct StreamJobSystemScope
{
    // Creates the job system only if workers are wanted and none runs yet, and remembers that, so
    // the destructor never takes down a system that somebody else started.
    explicit StreamJobSystemScope(bool workers) : own(workers && !JobQueueCreated())
    {
        if (own)
            CreateJobSystem();
    }
    ~StreamJobSystemScope()
    {
        if (own)
            DestroyJobSystem();
    }
    bool own;
};

TEST(UploadRingBufferTest, TakesAndGivesBackInOrderAcrossTheWrap)
{
    alignas(16) static uint8_t block[64];
    UploadRingBuffer ring;
    ring.Reset(block, 64);
    // The read position is at 0 and the write position moves to 40, which leaves 24 bytes at the
    // end. The refused request for 30 below must leave both where they are.
    uint8_t* a = ring.Allocate(40);
    EXPECT_EQ(block, a);
    EXPECT_EQ(nullptr, ring.Allocate(30)) << "24 left at the end and the start is still in use";
    ring.Release(40);
    // Both positions are at 40. The tail of 24 is too short for 30, so the allocation restarts at
    // 0 and 40 becomes the wrap end, where the data of the first lap stops.
    uint8_t* b = ring.Allocate(30);
    EXPECT_EQ(block, b) << "restarts at 0 once the start is free";
    EXPECT_EQ(1u, ring.GetWrapCount());
    // The write position is at 30 and the read position at 40, a gap of 10. One byte stays unused,
    // because if the two met, a full ring would look like an empty one.
    EXPECT_EQ(nullptr, ring.Allocate(10)) << "wrapped: the gap up to the read position less one byte is 9";
    uint8_t* c = ring.Allocate(9);
    EXPECT_EQ(block + 30, c);
    // The read position stands at the wrap end, 40, with nothing left to release there, so it
    // starts over at 0 and ends at 30.
    ring.Release(30);
    EXPECT_EQ(0u, ring.GetWrapCount()) << "reading past the wrap end unwraps";
    EXPECT_EQ(30u, ring.GetReadPosition());
    ring.Release(9);
    EXPECT_EQ(39u, ring.GetReadPosition());
    EXPECT_EQ(39u, ring.GetWritePosition());
    // Empty with both positions at 39: the whole capacity is had from the start.
    EXPECT_EQ(block, ring.Allocate(64));
    EXPECT_EQ(nullptr, ring.Allocate(1));
    // The block was handed out whole from 0 to 64, so releasing it puts both positions at 64
    // without a wrap.
    ring.Release(64);
    EXPECT_EQ(0u, ring.GetWrapCount());
    EXPECT_EQ(64u, ring.GetReadPosition());
    EXPECT_EQ(64u, ring.GetWritePosition());
}

TEST_F(AsyncUploadStreaming, FortyTexturesPassTheThirtyTwoSlotsEachUploadedOnceAndFailuresCompleteTheirFence)
{
    // Preparation jobs run inline without job workers, as jobs with them.
    for (bool workers : {false, true})
    {
        SCOPED_TRACE(workers ? "job workers" : "no job workers");
        StreamJobSystemScope jobs(workers);
        // Guards the test itself: with a job system left over from elsewhere, the pass without
        // workers would not run its jobs inline.
        ASSERT_EQ(workers, GetJobQueueThreadCount() > 0);
        // The device and the log belong to the fixture and are shared by both passes, so the first
        // pass's records must go.
        m_Device.uploads.clear();
        m_Device.names.clear();
        m_Log.Clear();
        // Declared before the manager, which holds a pointer to it, so the manager is destroyed
        // first.
        StreamFakeReader reader(true);
        AsyncUploadManager manager(&reader);
        std::vector<AsyncFence> fences;
        // Holds the ids whose uploaded bytes must equal the source. The two failures (107 and 113)
        // and the scaled texture (130) are left out and checked on their own below.
        std::map<uint32_t, std::vector<uint8_t>> expected;
        std::vector<std::string> failedLines;
        const int sizes[] = {4, 8, 16, 32, 64};
        // The files of all 40 come to about 200 KiB, far less than the 4 MiB buffer, so it is the
        // 32 read slots that hold some of them back and not the space.
        for (uint32_t i = 0; i < 40; ++i)
        {
            const std::string name = "plain" + std::to_string(i) + ".resS";
            const int size = sizes[i % 5];
            // Even numbers get a full chain (7 levels at 64 x 64) and odd ones a single level. As
            // there are five sizes and two kinds, each size occurs with and without mips.
            const int mips = i % 2 == 0 ? CalculateMipMapCount3D(size, size, 1) : 1;
            FileTextureUploadInstruction* instruction =
                Instruction(manager, name, size, size, kTexFormatRGBA32, mips, 100 + i);
            if (i == 7)
            {
                // No such file.
                failedLines.push_back(FailedLine(name, instruction->path.c_str()));
            }
            else if (i == 13)
            {
                // The file is stored whole and marked short, so the read finds it, copies all but
                // the last byte and fails.
                AddFile(reader, name, size_t(instruction->dataSize), uint8_t(i));
                reader.shortFiles.insert(instruction->path.c_str());
                failedLines.push_back(FailedLine(name, instruction->path.c_str()));
            }
            else if (i == 21)
            {
                // Crunched: one DXT1 level of 8 x 8, unpacked by the job before the upload.
                const std::vector<uint8_t> blocks = MakeCrunchLevelBlocks(8, 8, 8, 9);
                const std::vector<uint8_t> crunched = WriteCrunchedTexture(8, 8, 0, {{blocks}});
                reader.files[instruction->path.c_str()] = crunched;
                instruction->format = kTexFormatDXT1Crunched;
                instruction->width = instruction->height = 8;
                // The read covers the packed bytes, so the data size is that of the crunched file,
                // while the size and format describe the texture that comes out of it. The
                // expected bytes are the unpacked blocks.
                instruction->dataSize = crunched.size();
                instruction->flags = 1u | (uint32_t(kTexDim2D) << TextureUploadFlags::kDimensionShift);
                expected[100 + i] = blocks;
            }
            else if (i == 30)
            {
                // NPOT 6 x 6 on a device that takes 8 x 8: a scaled copy to the main texture, the unscaled
                // pixels padded to the second.
                instruction->width = instruction->height = 6;
                instruction->dataSize = 6 * 6 * 4;
                instruction->flags = 1u | (uint32_t(kTexDim2D) << TextureUploadFlags::kDimensionShift) |
                                     TextureUploadFlags::kScaledPadded | TextureUploadFlags::kUnscaledCopy;
                // Lies outside the range 100 to 139 that the main textures use, so the two uploads
                // can be told apart.
                instruction->unscaledTextureID = MakeStreamID(500);
                // Both copies are described in full, 8 x 8 x 4 = 256 bytes each, but no memory is
                // assigned to them here.
                for (TextureData* copy : {&instruction->scaled, &instruction->padded})
                {
                    copy->width = copy->height = 8;
                    copy->format = kTexFormatRGBA32;
                    copy->imageSize = 8 * 8 * 4;
                    copy->imageCount = 1;
                    copy->mipCount = 1;
                }
                AddFile(reader, name, 6 * 6 * 4, uint8_t(i));
            }
            else
                expected[100 + i] = AddFile(reader, name, size_t(instruction->dataSize), uint8_t(i));
            fences.push_back(manager.UploadStreamingTexture(instruction));
        }

        ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, fences, 4));
        for (const auto& [id, bytes] : expected)
        {
            SCOPED_TRACE(id);
            ASSERT_EQ(1u, m_Device.UploadsOf(MakeStreamID(id)));
            const std::vector<uint8_t>& got = m_Device.Find(MakeStreamID(id))->bytes;
            // Unpacked crunch data takes its whole DXT chain; the level read is its start.
            ASSERT_GE(got.size(), bytes.size());
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got.begin()));
            // 121 is the crunched texture. Its level takes 32 bytes, four DXT1 blocks of 8, while
            // the chain down to 1 x 1 takes 32 + 8 + 8 + 8 = 56, so its upload is longer than the
            // expected bytes.
            if (id != 121)
            {
                EXPECT_EQ(bytes.size(), got.size());
            }
            EXPECT_EQ("plain" + std::to_string(id - 100) + ".resS", m_Device.names[id]);
        }
        // The device must be told the unpacked format, since that is what the bytes are by then.
        EXPECT_EQ(kTexFormatDXT1, m_Device.Find(MakeStreamID(121))->format);
        EXPECT_EQ(0u, m_Device.UploadsOf(MakeStreamID(107)));
        EXPECT_EQ(0u, m_Device.UploadsOf(MakeStreamID(113)));

        const StreamRecordingDevice::Upload* scaled = m_Device.Find(MakeStreamID(130));
        const StreamRecordingDevice::Upload* padded = m_Device.Find(MakeStreamID(500));
        ASSERT_NE(nullptr, scaled);
        ASSERT_NE(nullptr, padded);
        EXPECT_EQ(8, scaled->width);
        EXPECT_EQ(8, padded->width);
        const std::vector<uint8_t>& source = reader.files[m_Data.PathOf("plain30.resS")];
        // A row takes 32 bytes in the padded copy and 24 in the source. The first 24 are compared;
        // what fills the two extra columns and rows is not checked.
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(0, memcmp(padded->bytes.data() + row * 8 * 4, source.data() + row * 6 * 4, 6 * 4))
                << "the padded copy keeps the pixels of row " << row;

        const std::string log = m_Log.Text();
        for (const std::string& line : failedLines)
            EXPECT_NE(std::string::npos, log.find(line)) << line;
        // The missing and the short file are included, so a failed read is not tried again.
        EXPECT_EQ(40u, reader.reads.size()) << "every instruction was read once";
        Settle(manager, &m_Device);
        EXPECT_EQ(nullptr, manager.GetRingBuffer().GetBlock()) << "nothing outstanding: the buffer is freed";
        EXPECT_EQ(0u, manager.GetRingBufferSize());
    }
}

TEST_F(AsyncUploadStreaming, AnInstructionAboveTheBufferWaitsUntilEarlierReadsFinishThenTheBufferGrows)
{
    struct Case
    {
        const char* name;
        int width, height;
        // The first capacity that holds the data and its pixel of slack when 4 MiB is doubled.
        // 2048 x 2048 x 4 is 16 MiB, which with 4 more bytes no longer fits in 16 and takes 32;
        // exactly 5 MiB takes 8.
        uint64_t wantCapacity;
    } cases[] = {
        {"2048 x 2048 RGBA32: 16 MiB and a pixel", 2048, 2048, 32ull * kMiB},
        {"5 MiB", 1280, 1024, 8ull * kMiB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StreamFakeReader reader(false);
        AsyncUploadManager manager(&reader);
        m_Device.uploads.clear();
        // Queued first, so it gets the 4 MiB buffer and is still using it when the large one's
        // turn comes. The buffer cannot be replaced under it, which is what forces the large one
        // to wait.
        FileTextureUploadInstruction* small = Instruction(manager, "small.resS", 16, 16, kTexFormatRGBA32, 1, 1);
        AddFile(reader, "small.resS", 16 * 16 * 4, 1);
        FileTextureUploadInstruction* large =
            Instruction(manager, "large.resS", c.width, c.height, kTexFormatRGBA32, 1, 2);
        // 1280 x 1024 x 4 is 5 MiB to the byte, so 4 bytes are taken off to make room for the
        // slack.
        if (c.width == 1280)
            large->dataSize = 5ull * kMiB - 4; // with the pixel of slack: exactly 5 MiB
        const std::vector<uint8_t>& bytes = AddFile(reader, "large.resS", size_t(large->dataSize), 2);
        const AsyncFence smallFence = manager.UploadStreamingTexture(small);
        const AsyncFence largeFence = manager.UploadStreamingTexture(large);

        // One step alone: it makes the buffer, reads the small texture, finds that the large one
        // can never fit and sets it aside. The inline reader has finished the small read, but its
        // upload is left for the next step.
        manager.AsyncResourceUpload(&m_Device, 33, 4, TextureID());
        EXPECT_EQ(4u * kMiB, manager.GetRingBufferSize());
        EXPECT_TRUE(manager.HasDeferredInstruction());
        EXPECT_GE(manager.GetRequestedSize(), 5ull * kMiB);
        EXPECT_EQ(1u, reader.reads.size()) << "only the small texture is read";

        ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, {smallFence, largeFence}, 4));
        // Exactly two blocks: the second is made at its final size at once, without trying the
        // sizes between.
        EXPECT_EQ((std::vector<uint64_t>{4ull * kMiB, c.wantCapacity}), reader.allocations);
        ASSERT_EQ(1u, m_Device.UploadsOf(MakeStreamID(2)));
        EXPECT_TRUE(m_Device.Find(MakeStreamID(2))->bytes == bytes);
        Settle(manager, &m_Device);
        EXPECT_EQ(0u, manager.GetRingBufferSize());
        EXPECT_EQ((std::vector<bool>{true, false, true, false}), reader.streamingNotices)
            << "each buffer's life is one streaming span, the regrown one too";
    }
}

TEST_F(AsyncUploadStreaming, InstructionsNoBufferCanHoldFailLikeAFailedReadAndTheWaitReturns)
{
    // Their need was a 32-bit product of stored sizes, so 4 x 1 GiB wrapped to a few bytes and the
    // read went past the buffer; an instruction above every buffer waited as the deferred node for
    // ever, and SyncAsyncResourceUpload never returned.
    struct Case
    {
        const char* name;
        uint64_t dataSize;
        int imageCount;
        uint64_t largestAllocation;
    } cases[] = {
        {"4 images of 1 GiB wrap in 32 bits", 1ull << 30, 4, UINT64_MAX},
        {"one image of 3 GiB", 3ull << 30, 1, UINT64_MAX},
        {"16 MiB while no more than 8 MiB can be had", 16ull * kMiB, 1, 8ull * kMiB},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        StreamFakeReader reader(false);
        reader.largestAllocation = c.largestAllocation;
        AsyncUploadManager manager(&reader);
        FileTextureUploadInstruction* instruction = Instruction(manager, "huge.resS", 16, 16, kTexFormatRGBA32, 1, 9);
        instruction->dataSize = c.dataSize;
        instruction->imageCount = c.imageCount;
        // Copied now, because the instruction is recycled once its fence completes and the path is
        // needed for the log check.
        const std::string path = instruction->path.c_str();
        const AsyncFence fence = manager.UploadStreamingTexture(instruction);
        // Run on another thread so that a wait that never returns can be noticed here.
        auto wait = std::async(std::launch::async,
                               [&] { manager.SyncAsyncResourceUpload(&m_Device, MakeStreamID(9), fence, 4); });
        if (wait.wait_for(kStreamTestBound) != std::future_status::ready)
        {
            ADD_FAILURE() << "SyncAsyncResourceUpload did not return";
            // The future of std::async waits for its thread when it is destroyed, so leaving the
            // test normally would hang as well. Ending the process at once is the way to report
            // the failure.
            std::_Exit(1);
        }
        EXPECT_TRUE(AsyncUploadManager::HasCompleted(fence));
        EXPECT_TRUE(reader.reads.empty()) << "nothing is read for it";
        for (uint64_t allocation : reader.allocations)
            EXPECT_LE(allocation, AsyncUploadManager::kMaxRingBufferBytes);
        EXPECT_NE(std::string::npos, m_Log.Text().find(FailedLine("huge.resS", path)));
        EXPECT_EQ(0u, m_Device.UploadsOf(MakeStreamID(9)));
        Settle(manager, &m_Device);
        EXPECT_EQ(0u, manager.GetRingBufferSize()) << "and it leaves nothing outstanding";
        EXPECT_TRUE(reader.StreamingNoticesPaired());
    }
}

TEST_F(AsyncUploadStreaming, SpaceGivenBackIsReadIntoBeforeTheNextUpload)
{
    // New reads were issued only at the end of a step, so the file-read thread sat idle while
    // every texture of the step uploaded, and the next step waited for its reads.
    StreamFakeReader reader(false);
    AsyncUploadManager manager(&reader);
    m_Device.watchedReader = &reader;
    std::vector<AsyncFence> fences;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // 256 KiB and a pixel each: a 1 MiB buffer holds three.
        const std::string name = "quarter" + std::to_string(i) + ".resS";
        FileTextureUploadInstruction* instruction = Instruction(manager, name, 256, 256, kTexFormatRGBA32, 1, 1 + i);
        AddFile(reader, name, size_t(instruction->dataSize), uint8_t(i));
        fences.push_back(manager.UploadStreamingTexture(instruction));
    }
    // A slice no step here outlasts: with 33 ms, a loaded machine (sanitizers, parallel tests) cut the
    // step short after two uploads and the counts below came out {3, 4}.
    const int wholeStepMs = 60000;
    // The first step finds no finished reads and issues what fits. 256 x 256 x 4 is 256 KiB, and
    // with 4 bytes of slack each, four would need 16 bytes more than 1 MiB.
    manager.AsyncResourceUpload(&m_Device, wholeStepMs, 1, TextureID());
    ASSERT_EQ(3u, reader.reads.size()) << "the fourth waits for space";
    manager.AsyncResourceUpload(&m_Device, wholeStepMs, 1, TextureID());
    // The first upload begins with three reads made. Its space is then given back and the fourth
    // read goes out, so the second and third begin with four. The fourth texture itself is not
    // uploaded in this step, hence three entries.
    EXPECT_EQ((std::vector<size_t>{3, 4, 4}), m_Device.readsAtUpload)
        << "the first texture's space is read into before the second uploads";
    ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, fences, 1));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(m_Device.Find(MakeStreamID(1 + i))->bytes ==
                    reader.files[m_Data.PathOf("quarter" + std::to_string(i) + ".resS")])
            << i;
    Settle(manager, &m_Device);
    EXPECT_EQ((std::vector<bool>{true, false}), reader.streamingNotices);
}

TEST_F(AsyncUploadStreaming, OnlyPathsInsideTheDataFolderOrOfAMountedFileSystemAreRead)
{
    // The stream path comes from the stored record and was read as given, so a record could name
    // any file on the machine.
    TemporaryFolder outside;
    const std::string secret = outside.WriteFile("secret.resS", std::string(64, 'S'));
    m_Data.WriteFile("inside.resS", std::string(64, 'I'));
    // Creates the folder sub, so that the paths through sub/.. exist on disk and can be resolved.
    m_Data.WriteFile("sub/keep", "");
    // A link inside the folder that leads out of it: the path's text alone looks harmless, so it
    // must be resolved to be refused.
    ASSERT_EQ(0, symlink(outside.Path().c_str(), m_Data.PathOf("link").c_str()));
    MemoryFileSystem* memory = GetFileSystem().MountMemoryFileSystem();
    ASSERT_NE(nullptr, memory);
    // The refused ones leave the folder by an absolute path, by going up and into the neighbouring
    // folder by its real name, through the link, and by going up twice from sub. The mount point
    // counts at the start of a path and not in the middle of one.
    struct Case
    {
        std::string path;
        bool allowed;
    } cases[] = {
        {m_Data.PathOf("inside.resS"), true},
        {m_Data.PathOf("sub/../inside.resS"), true},
        {m_Data.PathOf("archived.resS"), true}, // not on disk: it may live in the data archive
        {std::string(kMemoryFileSystemMountPoint) + "streamed.resS", true},
        {secret, false},
        {m_Data.PathOf("../") + outside.Path().substr(outside.Path().find_last_of('/') + 1) + "/secret.resS", false},
        {m_Data.PathOf("link/secret.resS"), false},
        {m_Data.PathOf("sub/../../x.resS"), false},
        {outside.Path() + "/" + kMemoryFileSystemMountPoint + "x.resS", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, AsyncUploadManager::IsStreamPathAllowed(c.path)) << c.path;
    GetFileSystem().UnmountMemoryFileSystem();

    // Refused like a failed read: a console line, the fence completes, nothing is read or uploaded.
    StreamFakeReader reader(false);
    AsyncUploadManager manager(&reader);
    FileTextureUploadInstruction* escape = Instruction(manager, "link/secret.resS", 4, 4, kTexFormatRGBA32, 1, 3);
    // The reader does have this file, so if the path were let through the read would succeed. The
    // failure can then come only from the path check.
    reader.files[escape->path.c_str()] = std::vector<uint8_t>(64, 'S');
    const std::string path = escape->path.c_str();
    FileTextureUploadInstruction* good = Instruction(manager, "inside.resS", 4, 4, kTexFormatRGBA32, 1, 4);
    reader.files[good->path.c_str()] = std::vector<uint8_t>(64, 'I');
    // The refused instruction is queued ahead of the good one, which shows that it does not hold
    // up what follows it.
    const std::vector<AsyncFence> fences = {manager.UploadStreamingTexture(escape),
                                            manager.UploadStreamingTexture(good)};
    ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, fences, 4));
    ASSERT_EQ(1u, reader.reads.size());
    EXPECT_EQ(m_Data.PathOf("inside.resS"), reader.reads[0].path);
    EXPECT_EQ(0u, m_Device.UploadsOf(MakeStreamID(3)));
    EXPECT_EQ(1u, m_Device.UploadsOf(MakeStreamID(4)));
    EXPECT_NE(std::string::npos, m_Log.Text().find(FailedLine("link/secret.resS", path)));
}

TEST_F(AsyncUploadStreaming, AFailedReadGivesItsSpaceBackOnlyAfterTheEarlierReadsAreUploaded)
{
    // A failed read gave its ring-buffer space back at once, which freed the space of an earlier
    // texture still waiting for its upload, and the next read landed on its bytes.
    StreamFakeReader reader(false);
    AsyncUploadManager manager(&reader);
    // 256 x 511 x 4 is 511 KiB and the next one, 224 x 512 x 4, is 448 KiB, together 959 of the
    // 1024. The third needs 256 KiB, so it can start only at the front of the buffer, where the
    // first one's bytes lie.
    FileTextureUploadInstruction* first = Instruction(manager, "first.resS", 256, 511, kTexFormatRGBA32, 1, 1);
    const std::vector<uint8_t> firstBytes = AddFile(reader, "first.resS", size_t(first->dataSize), 1);
    FileTextureUploadInstruction* failing = Instruction(manager, "gone.resS", 224, 512, kTexFormatRGBA32, 1, 2);
    FileTextureUploadInstruction* next = Instruction(manager, "next.resS", 128, 512, kTexFormatRGBA32, 1, 3);
    const std::vector<uint8_t> nextBytes = AddFile(reader, "next.resS", size_t(next->dataSize), 3);
    const std::vector<AsyncFence> fences = {manager.UploadStreamingTexture(first),
                                            manager.UploadStreamingTexture(failing),
                                            manager.UploadStreamingTexture(next)};
    // A 1 MiB buffer: the first two fill it but 64 KiB, the third waits for space.
    manager.AsyncResourceUpload(&m_Device, 33, 1, TextureID());
    ASSERT_EQ(1u * kMiB, manager.GetRingBufferSize());
    ASSERT_EQ(2u, reader.reads.size());
    // A step without time for uploads: the reads are handled, nothing is uploaded.
    manager.AsyncResourceUpload(&m_Device, 0, 1, TextureID());
    EXPECT_TRUE(m_Device.uploads.empty());
    ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, fences, 1));
    ASSERT_EQ(1u, m_Device.UploadsOf(MakeStreamID(1)));
    EXPECT_TRUE(m_Device.Find(MakeStreamID(1))->bytes == firstBytes) << "the first texture's bytes were overwritten";
    ASSERT_EQ(1u, m_Device.UploadsOf(MakeStreamID(3)));
    EXPECT_TRUE(m_Device.Find(MakeStreamID(3))->bytes == nextBytes);
    EXPECT_EQ(0u, m_Device.UploadsOf(MakeStreamID(2)));
}

TEST_F(AsyncUploadStreaming, ACrunchedCubemapIsUnpackedFaceByFaceBeforeItsUpload)
{
    StreamFakeReader reader(false);
    AsyncUploadManager manager(&reader);
    std::vector<std::vector<uint8_t>> faces;
    // The seeds 0, 40 and so on up to 200 give each face its own blocks, so faces in the wrong
    // order would show.
    for (uint8_t face = 0; face < 6; ++face)
        faces.push_back(MakeCrunchLevelBlocks(8, 8, 8, uint8_t(face * 40)));
    const std::vector<uint8_t> crunched = WriteCrunchedTexture(8, 8, 0, {faces});
    FileTextureUploadInstruction* cube = Instruction(manager, "cube.resS", 8, 8, kTexFormatDXT1Crunched, 1, 6);
    reader.files[cube->path.c_str()] = crunched;
    cube->dataSize = crunched.size();
    cube->flags =
        1u | (uint32_t(kTexDimCUBE) << TextureUploadFlags::kDimensionShift) | (1u << TextureUploadFlags::kWrapShift);
    ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, {manager.UploadStreamingTexture(cube)}, 4));
    ASSERT_EQ(1u, m_Device.UploadsOf(MakeStreamID(6)));
    const StreamRecordingDevice::Upload& upload = *m_Device.Find(MakeStreamID(6));
    EXPECT_EQ(kTexFormatDXT1, upload.format);
    // The size of a face's whole chain, not of its one level. The faces lie this far apart in the
    // upload, and the comparison below covers just the level that the file held.
    const size_t faceSize = size_t(CalculateImageMipMapSize(8, 8, kTexFormatDXT1));
    EXPECT_EQ(int(faceSize), upload.faceDataSize);
    ASSERT_EQ(6 * faceSize, upload.bytes.size());
    for (size_t face = 0; face < 6; ++face)
        EXPECT_EQ(0, memcmp(upload.bytes.data() + face * faceSize, faces[face].data(), faces[face].size())) << face;
    EXPECT_EQ(kTexDimCUBE, m_Device.params.back().dimension);
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(AsyncUploadStreaming, ThePaddingJobReadsOnlyTheLevelsTheReadBytesHold)
{
    // Flags that claim a mip chain over bytes that hold level 0 alone: the job picked source
    // levels past the bytes read.
    const std::vector<uint8_t> source = StreamedTexturePattern(6 * 6 * 4, 3); // exactly level 0
    // Room for all four levels of the copy: 256 + 64 + 16 + 4 = 340 bytes.
    std::vector<uint8_t> padded(size_t(CalculateImageMipMapSize(8, 8, kTexFormatRGBA32)), 0);
    std::vector<uint8_t> scaled(padded.size(), 0);
    // Filled by hand and given straight to the job, without a manager or reader, so the job has
    // nothing but these fields to go by.
    FileTextureUploadInstruction instruction;
    instruction.readBuffer = const_cast<uint8_t*>(source.data());
    instruction.dataSize = source.size();
    instruction.width = instruction.height = 6;
    instruction.imageCount = 1;
    instruction.format = kTexFormatRGBA32;
    // Claims four levels over 144 bytes. A source level 1 of 3 x 3 would begin at byte 144, just
    // where the data ends.
    instruction.flags = 4u | TextureUploadFlags::kHasMips | TextureUploadFlags::kScaledPadded |
                        (uint32_t(kTexDim2D) << TextureUploadFlags::kDimensionShift);
    for (auto [copy, bytes] : {std::pair{&instruction.padded, &padded}, std::pair{&instruction.scaled, &scaled}})
    {
        copy->data = bytes->data();
        copy->width = copy->height = 8;
        copy->format = kTexFormatRGBA32;
        copy->imageSize = bytes->size();
        copy->imageCount = 1;
        copy->mipCount = 4;
    }
    DoScaledPaddedJob(&instruction);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(0, memcmp(padded.data() + row * 8 * 4, source.data() + row * 6 * 4, 6 * 4)) << row;
    // Level 1 (4 x 4) comes from level 0, the only one there is.
    const uint8_t* level1 = padded.data() + CalculateMipMapOffset(8, 8, kTexFormatRGBA32, 1);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(0, memcmp(level1 + row * 4 * 4, source.data() + row * 6 * 4, 4 * 4)) << row;
}

TEST_F(AsyncUploadStreaming, AFenceStaysCompletedWhenItsInstructionIsRecycledAndReused)
{
    StreamFakeReader reader(false);
    AsyncUploadManager manager(&reader);
    FileTextureUploadInstruction* first = Instruction(manager, "a.resS", 4, 4, kTexFormatRGBA32, 1, 1);
    AddFile(reader, "a.resS", 64, 1);
    // Queued but with no step run yet, so the fence must still be open.
    const AsyncFence old = manager.UploadStreamingTexture(first);
    EXPECT_FALSE(AsyncUploadManager::HasCompleted(old));
    ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, {old}, 4));
    FileTextureUploadInstruction* again = Instruction(manager, "a.resS", 4, 4, kTexFormatRGBA32, 1, 1);
    // A precondition for the checks below: both fences now refer to the same instruction, so a
    // fence has to tell one use of it from the next.
    ASSERT_EQ(first, again) << "the pool hands the recycled instruction out again";
    const AsyncFence fresh = manager.UploadStreamingTexture(again);
    EXPECT_FALSE(AsyncUploadManager::HasCompleted(fresh));
    EXPECT_TRUE(AsyncUploadManager::HasCompleted(old));
    EXPECT_TRUE(AsyncUploadManager::HasCompleted(AsyncFence())) << "no instruction: no fence";
    ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, {fresh}, 4));
}

// Textures read from stored records and streamed from real files through the file-read thread.
class StreamedTextureAwake : public AsyncUploadStreaming
{
protected:
    void SetUp() override
    {
        AsyncUploadStreaming::SetUp();
        // The read manager is global, so it is started only if there is none, and TearDown stops
        // it only in that case.
        if (GetAsyncReadManager() == nullptr)
        {
            InitializeAsyncReadManager();
            m_StartedReader = true;
        }
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The textures go first, while the device is still set and the file-read thread still
        // runs.
        m_Textures.clear();
        SetGfxDevice(nullptr);
        if (m_StartedReader)
            CleanupAsyncReadManager();
        AsyncUploadStreaming::TearDown();
    }
    // A record of width x height RGBA32 (six faces for a cube) whose bytes lie at offset 8 of file.
    template<class T>
    T* Load(const std::string& file, int width, int height, bool cube, std::vector<uint8_t>& stored)
    {
        StreamedTextureRecord record = MakeStreamedRGBA32Record(m_Data, file, width, height, cube, stored);
        // The fixture owns the texture, and the returned pointer is good until TearDown. The
        // record's pixel bytes come back through stored for comparison with the upload.
        auto texture = std::make_unique<T>(kMemBaseObject, kCreateObjectFromNonMainThread);
        ReadStreamedRecord(*texture, record);
        T* result = texture.get();
        m_Textures.push_back(std::move(texture));
        return result;
    }

    bool m_StartedReader = false;
    std::vector<std::unique_ptr<Texture2D>> m_Textures;
};

TEST_F(StreamedTextureAwake, AStreamedTextureIsOnTheDeviceWhenAwakeFromLoadReturnsAndKeepsNoCpuCopy)
{
    std::vector<uint8_t> stored;
    Texture2D* texture = Load<Texture2D>("plain.resS", 64, 64, false, stored);
    // This call hands the upload over and leaves a fence on the texture. The next one,
    // AwakeFromLoad, takes it to its end, so the tests call them in this order.
    texture->AwakeFromLoadThreaded();
    ASSERT_NE(nullptr, texture->GetAsyncFence().instruction);
    texture->AwakeFromLoad(AwakeFromLoadMode(0));
    EXPECT_TRUE(AsyncUploadManager::HasCompleted(texture->GetAsyncFence()));
    ASSERT_EQ(1u, m_Device.UploadsOf(texture->GetTextureID()));
    EXPECT_TRUE(m_Device.Find(texture->GetTextureID())->bytes == stored);
    EXPECT_EQ("streamed", m_Device.names[texture->GetTextureID().m_ID]);
    EXPECT_FALSE(texture->HasPixelData());
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(StreamedTextureAwake, ANonPowerOfTwoTextureGetsAScaledAndAPaddedCopyOnADeviceWithoutNpot)
{
    // Must be set before the texture awakes, since the sizes of its copies follow from it.
    // TearDown puts the old caps back.
    GetGraphicsCaps().npot = 0;
    std::vector<uint8_t> stored;
    Texture2D* texture = Load<Texture2D>("npot.resS", 100, 60, false, stored);
    texture->AwakeFromLoadThreaded();
    texture->AwakeFromLoad(AwakeFromLoadMode(0));
    const StreamRecordingDevice::Upload* scaled = m_Device.Find(texture->GetTextureID());
    const StreamRecordingDevice::Upload* padded = m_Device.Find(texture->GetUnscaledTextureID());
    ASSERT_NE(nullptr, scaled);
    ASSERT_NE(nullptr, padded);
    ASSERT_NE(texture->GetTextureID().m_ID, texture->GetUnscaledTextureID().m_ID);
    // Each side goes up to the next power of two: 100 to 128 and 60 to 64.
    EXPECT_EQ(128, scaled->width);
    EXPECT_EQ(64, scaled->height);
    EXPECT_EQ(128, padded->width);
    ASSERT_EQ(size_t(128 * 64 * 4), padded->bytes.size());
    // A row is 512 bytes in the copy and 400 in the source, so the picture keeps its pixels and
    // the rest of each row is padding.
    for (int row = 0; row < 60; ++row)
        ASSERT_EQ(0, memcmp(padded->bytes.data() + row * 128 * 4, stored.data() + row * 100 * 4, 100 * 4)) << row;
    // The scaled copy holds the corners of the picture.
    EXPECT_EQ(0, memcmp(scaled->bytes.data(), stored.data(), 4));
}

TEST_F(StreamedTextureAwake, AStreamedCubemapUploadsItsSixFacesInOneReadClamped)
{
    std::vector<uint8_t> stored;
    Cubemap* cube = Load<Cubemap>("cube.resS", 16, 16, true, stored);
    // Set to a value other than the expected one, so the 1 that reaches the device comes from the
    // upload of a cubemap and not from the settings.
    cube->GetSettings().m_WrapMode = 0;
    cube->AwakeFromLoadThreaded();
    cube->AwakeFromLoad(AwakeFromLoadMode(0));
    ASSERT_EQ(1u, m_Device.UploadsOf(cube->GetTextureID()));
    const StreamRecordingDevice::Upload* upload = m_Device.Find(cube->GetTextureID());
    EXPECT_TRUE(upload->bytes == stored);
    EXPECT_EQ(16 * 16 * 4, upload->faceDataSize);
    EXPECT_EQ(16, upload->width);
    ASSERT_FALSE(m_Device.params.empty());
    EXPECT_EQ(kTexDimCUBE, m_Device.params.back().dimension);
    EXPECT_EQ(1, m_Device.params.back().wrap) << "cubemaps are clamped";
}

TEST_F(StreamedTextureAwake, AWaitedTextureIsReadByTheUploadWhileTheFileReadThreadServesAnotherClient)
{
    // The upload's wait for its read waited for the file-read thread to come to it: behind another
    // client's read (or the thread's wake-up on an idle machine) for every texture.
    const std::string otherPath = m_Data.WriteFile("other.bytes", "abc");
    GatedReadHandler gate(m_Data.Path());
    ASSERT_TRUE(gate.IsMounted());
    AsyncReadCommand other;
    char otherBytes[GatedReadHandler::kHeldSize] = {};
    other.fileName = otherPath;
    other.buffer = otherBytes;
    // The gate holds reads of exactly this size, which picks out this request and lets the
    // texture's larger read through.
    other.size = sizeof(otherBytes);
    AsyncReadRequest(&other);
    // The file-read thread must be stuck in this read before the texture starts. Otherwise it
    // could serve the texture as well, and the test would show nothing.
    ASSERT_TRUE(gate.WaitUntilHeld(1, kStreamTestBound));

    std::vector<uint8_t> stored;
    Texture2D* texture = Load<Texture2D>("plain.resS", 64, 64, false, stored);
    GateWatchdog watchdog(gate, kStreamTestBound);
    texture->AwakeFromLoadThreaded();
    texture->AwakeFromLoad(AwakeFromLoadMode(0));
    EXPECT_TRUE(watchdog.Finish()) << "the upload waited for the other client's read";
    EXPECT_TRUE(AsyncUploadManager::HasCompleted(texture->GetAsyncFence()));
    ASSERT_EQ(1u, m_Device.UploadsOf(texture->GetTextureID()));
    EXPECT_TRUE(m_Device.Find(texture->GetTextureID())->bytes == stored);
    // The command and its buffer are on the stack, so the read must have ended before the test
    // leaves.
    AsyncReadWaitDone(&other);
    EXPECT_EQ(AsyncReadCommand::kCompleted, other.GetStatus());
    EXPECT_EQ(2u, gate.Readers().size()) << "the texture's bytes are read once";
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(StreamedTextureAwake, WhileTheReaderHoldsTheOldestReadTheWaitReadsTheOnesBehindIt)
{
    // A file-read thread that lost its processor halfway through one read held back every texture
    // behind it: the wait only waited.
    GatedReadHandler gate(m_Data.Path());
    ASSERT_TRUE(gate.IsMounted());
    AsyncUploadManager manager; // through the file-read thread
    std::vector<AsyncFence> fences;
    std::vector<std::vector<uint8_t>> files;
    for (uint32_t i = 0; i < 3; ++i)
    {
        // The first one's three bytes are held in the thread.
        const std::string name = "behind" + std::to_string(i) + ".resS";
        // 3 x 1 Alpha8 is 3 bytes, the size that the gate holds, and being first it becomes the
        // oldest read. The other two are 16 KiB each and pass.
        FileTextureUploadInstruction* instruction =
            i == 0 ? Instruction(manager, name, 3, 1, kTexFormatAlpha8, 1, 40)
                   : Instruction(manager, name, 64, 64, kTexFormatRGBA32, 1, 40 + i);
        files.push_back(StreamedTexturePattern(size_t(instruction->dataSize), uint8_t(7 * i)));
        m_Data.WriteFile(name, std::string(files.back().begin(), files.back().end()));
        fences.push_back(manager.UploadStreamingTexture(instruction));
    }
    // One step issues all three: they fit in 1 MiB and the long slice keeps a slow machine from
    // cutting the step short.
    manager.AsyncResourceUpload(&m_Device, 60000, 1, TextureID());
    ASSERT_EQ(3, manager.GetIssuedReads());
    ASSERT_TRUE(gate.WaitUntilHeld(1, kStreamTestBound));
    // The held read is let go only after three reads have reached the gate. With the file-read
    // thread stuck in the first, the other two can arrive only if the waiting thread makes them
    // itself.
    gate.ReleaseWhenReadsReach(3);
    GateWatchdog watchdog(gate, kStreamTestBound);
    manager.WaitForActiveAsyncRead();
    EXPECT_TRUE(watchdog.Finish()) << "the reads behind the held one waited for it";
    const std::vector<std::thread::id> readers = gate.Readers();
    ASSERT_EQ(3u, readers.size());
    // The oldest read stays with the file-read thread, and the two behind it are made by the
    // thread that called the wait.
    EXPECT_NE(std::this_thread::get_id(), readers[0]);
    EXPECT_EQ(std::this_thread::get_id(), readers[1]);
    EXPECT_EQ(std::this_thread::get_id(), readers[2]);
    ASSERT_TRUE(RunUntilCompleted(manager, &m_Device, fences, 1));
    for (uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ(1u, m_Device.UploadsOf(MakeStreamID(40 + i))) << i;
        EXPECT_TRUE(m_Device.Find(MakeStreamID(40 + i))->bytes == files[i]) << i;
    }
    Settle(manager, &m_Device);
    EXPECT_EQ(0u, manager.GetRingBufferSize());
    EXPECT_EQ(3u, gate.Readers().size()) << "every texture read once";
}

TEST_F(StreamedTextureAwake, AMissingResourceFileCompletesTheFenceAndAwakeFromLoadDoesNotBlock)
{
    std::vector<uint8_t> stored;
    Texture2D* texture = Load<Texture2D>("missing.resS", 32, 32, false, stored);
    texture->AwakeFromLoadThreaded();
    texture->AwakeFromLoad(AwakeFromLoadMode(0));
    // The fence of a failed read completes like that of a good one, and that is what lets
    // AwakeFromLoad return without an upload.
    EXPECT_TRUE(AsyncUploadManager::HasCompleted(texture->GetAsyncFence()));
    EXPECT_EQ(0u, m_Device.UploadsOf(texture->GetTextureID()));
    // The line carries the name stored in the record and the full path inside the data folder.
    EXPECT_NE(std::string::npos, m_Log.Text().find(FailedLine("streamed", m_Data.PathOf("missing.resS"))));
}

} // namespace

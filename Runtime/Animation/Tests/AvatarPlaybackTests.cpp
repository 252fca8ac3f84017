// An Animator's recording: a ring keeps the last frames, oldest first; playing a time back finds
// the frame it falls in and marks the controller image it hands out so that the controller rebuilds
// its graphs from it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace AvatarPlaybackTests
{
namespace va = velkran::animation;
namespace sm = velkran::statemachine;

std::string FirstLine(const LogCapture& log)
{
    const std::string text = log.Lines()[0].text;
    return text.substr(0, text.find('\n'));
}

// A controller state whose first machine stands in state `state`.
struct Snapshot
{
    std::vector<sm::StateMachineMemory> machines{2};
    std::vector<float> weights{1.0f};
    va::ControllerMemoryState State(uint32_t state)
    {
        machines[0].m_CurrentStateIndex = state;
        return va::ControllerMemoryState{machines, weights, nullptr, 2, false};
    }
};

TEST_F(LogCaptureTest, ARingKeepsTheLastFramesAndPlaysBackTheFrameATimeFallsIn)
{
    AvatarPlayback playback;
    va::ControllerMemory* image = nullptr;
    const va::AvatarMemory* avatar = nullptr;
    EXPECT_EQ(0.0f, playback.PlayFrame(1.0f, avatar, image)) << "nothing recorded";
    EXPECT_EQ(nullptr, image);
    EXPECT_EQ(-1.0f, playback.CursorTime());
    playback.RecordFrame(0.1f, nullptr, nullptr);
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Could not record Animator. Frame allocation has failed.", FirstLine(m_Log));
    m_Log.Clear();

    // Six frames 0.1 s apart in a ring of four: frames 2..5 (0.2..0.5 s) remain, frame i in state i.
    Snapshot snapshot;
    playback.Init(4);
    for (uint32_t frame = 0; frame < 6; ++frame)
    {
        const va::ControllerMemoryState state = snapshot.State(frame);
        va::AvatarMemory memory;
        memory.m_AvatarX.t = Vector3f(float(frame), 0.0f, 0.0f);
        playback.RecordFrame(0.1f, &memory, &state);
    }
    EXPECT_FLOAT_EQ(0.2f, playback.StartTime());
    EXPECT_FLOAT_EQ(0.5f, playback.StopTime());
    const struct
    {
        float time;
        float frameTime;
    } cases[] = {{0.0f, 0.2f}, {0.2f, 0.2f}, {0.35f, 0.3f},
                 {0.4f, 0.4f}, {9.0f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        image = nullptr;
        EXPECT_FLOAT_EQ(c.frameTime, playback.PlayFrame(c.time, avatar, image));
        EXPECT_FLOAT_EQ(c.frameTime, playback.CursorTime());
        ASSERT_NE(nullptr, image);
        ASSERT_NE(nullptr, avatar);
        EXPECT_FLOAT_EQ(c.frameTime * 10.0f, avatar->m_AvatarX.t.x) << "the frame's own avatar memory";
        const va::ControllerMemoryContents contents = va::ReadControllerMemoryBlob(*image);
        ASSERT_EQ(2u, contents.m_StateMachines.size());
        EXPECT_EQ(uint32_t(c.frameTime * 10.0f + 0.5f), contents.m_StateMachines[0].m_CurrentStateIndex);
        for (const sm::StateMachineMemory& machine : contents.m_StateMachines)
            EXPECT_TRUE(machine.m_ResetPlayableGraph) << "played back: the graphs are rebuilt to it";
    }
    EXPECT_TRUE(m_Log.Text().empty());

    // An unbounded recording keeps every frame; an asked count above the cap is held to it.
    playback.Init(0);
    for (uint32_t frame = 0; frame < 6; ++frame)
        playback.RecordFrame(0.1f, nullptr, nullptr);
    EXPECT_FLOAT_EQ(0.0f, playback.StartTime());
    EXPECT_FLOAT_EQ(0.5f, playback.StopTime());
    EXPECT_FLOAT_EQ(0.1f, playback.PlayFrame(0.15f, avatar, image));
    EXPECT_EQ(nullptr, image) << "a frame without a controller";
    playback.Init(20000);
    EXPECT_EQ(AvatarPlayback::kMaxFrames, playback.FrameCount());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.",
              FirstLine(m_Log));
}
// Blocks handed out and taken back, with their sizes and alignments; the one numbered failAt (from
// 1) is refused.
class CountingAllocator : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        ++m_Asked;
        if (m_Asked == m_FailAt)
            return nullptr;
        void* block = ::operator new(size, std::align_val_t(alignment));
        m_Live.push_back({block, size, alignment});
        return block;
    }
    void Deallocate(void* block) override
    {
        if (block == nullptr)
            return;
        for (size_t i = 0; i < m_Live.size(); ++i)
        {
            if (m_Live[i].block == block)
            {
                ::operator delete(block, std::align_val_t(m_Live[i].alignment));
                m_Live.erase(m_Live.begin() + std::ptrdiff_t(i));
                return;
            }
        }
        ADD_FAILURE() << "a block that was not handed out";
    }
    struct Live
    {
        void* block;
        size_t size, alignment;
    };
    std::vector<Live> m_Live;
    int m_Asked = 0;
    int m_FailAt = 0;
};

// Three slots, five frames 0.5 s apart: the ring holds the last three, oldest at the start.
TEST(AvatarPlaybackRingTest, FiveFramesInThreeSlotsKeepTheLastThreeOldestAtTheStart)
{
    AvatarPlayback playback;
    playback.Init(3);
    EXPECT_EQ(-1.0f, playback.StartTime());
    EXPECT_EQ(-1.0f, playback.CursorTime());
    for (int i = 0; i < 5; ++i)
        playback.RecordFrame(0.5f, nullptr, nullptr);
    EXPECT_EQ(1.5f, playback.SlotTime(0));
    EXPECT_EQ(2.0f, playback.SlotTime(1));
    EXPECT_EQ(1.0f, playback.SlotTime(2));
    EXPECT_EQ(2, playback.StartIndex());
    EXPECT_EQ(1, playback.StopIndex());
    EXPECT_EQ(1.0f, playback.StartTime());
    EXPECT_EQ(2.0f, playback.StopTime());
}

// An unbounded recording has no cap: 20,000 frames are all kept, in order.
TEST(AvatarPlaybackRingTest, AnUnboundedRecordingKeepsEveryFrame)
{
    AvatarPlayback playback;
    playback.Init(0);
    for (int i = 0; i < 20000; ++i)
        playback.RecordFrame(0.5f, nullptr, nullptr);
    EXPECT_EQ(20000u, playback.SlotCount());
    EXPECT_EQ(0, playback.StartIndex());
    EXPECT_EQ(19999, playback.StopIndex());
    EXPECT_EQ(0.0f, playback.StartTime());
    EXPECT_EQ(9999.5f, playback.StopTime());
    const velkran::animation::AvatarMemory* avatar = nullptr;
    velkran::animation::ControllerMemory* image = nullptr;
    EXPECT_EQ(5000.0f, playback.PlayFrame(5000.25f, avatar, image));
}

// Recording after a playback goes on from the played frame into the slot after it. An unbounded
// recording once appended that frame while its stop pointed inside, so it was never played.
TEST(AvatarPlaybackRingTest, RecordingAfterAPlaybackWritesTheSlotAfterTheCursorInBothKinds)
{
    for (const int frameCount : {0, 6})
    {
        SCOPED_TRACE(frameCount);
        AvatarPlayback playback;
        playback.Init(frameCount);
        va::AvatarMemory memory;
        for (int i = 0; i < 4; ++i) // 0, 0.25, 0.5, 0.75
            playback.RecordFrame(0.25f, &memory, nullptr);
        const va::AvatarMemory* avatar = nullptr;
        va::ControllerMemory* image = nullptr;
        EXPECT_EQ(0.25f, playback.PlayFrame(0.3f, avatar, image));
        memory.m_AvatarX.t = Vector3f(7.0f, 0.0f, 0.0f);
        playback.RecordFrame(0.125f, &memory, nullptr);
        EXPECT_EQ(2, playback.CursorIndex());
        EXPECT_EQ(2, playback.StopIndex());
        EXPECT_EQ(0, playback.StartIndex());
        EXPECT_EQ(frameCount == 0 ? 4u : 6u, playback.SlotCount()) << "nothing appended";
        EXPECT_EQ(0.375f, playback.StopTime());
        EXPECT_EQ(0.375f, playback.PlayFrame(9.0f, avatar, image)) << "the new frame is the newest";
        ASSERT_NE(nullptr, avatar);
        EXPECT_EQ(7.0f, avatar->m_AvatarX.t.x);
        // Recording on past the old end appends (unbounded) or fills the ring.
        playback.RecordFrame(0.125f, &memory, nullptr);
        playback.RecordFrame(0.125f, &memory, nullptr);
        playback.RecordFrame(0.125f, &memory, nullptr);
        EXPECT_EQ(5, playback.StopIndex());
        EXPECT_EQ(0.75f, playback.StopTime());
    }
}

// A ring's frames lie in one block had at the first frame, each image at 16 bytes in it, and no
// frame asks for more. Its block refused, each image is a block of exactly its size at 16; a block
// refused then leaves that image null (the Animator then keeps its own memory) and the frame
// stands; nothing outlives the recorder.
TEST(AvatarPlaybackRingTest, ImagesLieInTheRingsBlockOrInExactBlocksAndARefusedOneLeavesANullImage)
{
    Snapshot snapshot;
    const va::ControllerMemoryState state = snapshot.State(1);
    BlobWrite::container expected(kMemAnimation);
    ASSERT_TRUE(va::WriteControllerMemoryBlob(state, expected));
    const size_t stride = (expected.size() + 15) / 16 * 16 + sizeof(va::AvatarMemoryImage);
    CountingAllocator allocator;
    va::AvatarMemory memory;
    {
        AvatarPlayback playback(allocator);
        playback.Init(2);
        playback.RecordFrame(0.1f, &memory, &state);
        ASSERT_EQ(1u, allocator.m_Live.size());
        EXPECT_EQ(2 * stride, allocator.m_Live[0].size);
        const auto* ring = static_cast<const unsigned char*>(allocator.m_Live[0].block);
        for (const void* image :
             {playback.SlotControllerImage(0), static_cast<const void*>(playback.SlotAvatarImage(0))})
        {
            const auto* at = static_cast<const unsigned char*>(image);
            EXPECT_TRUE(at >= ring && at < ring + 2 * stride);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(at) % 16);
        }
        ASSERT_EQ(size_t(expected.size()), playback.SlotControllerSize(0));
        EXPECT_EQ(0, std::memcmp(expected.data(), playback.SlotControllerImage(0), expected.size()));
        const int asked = allocator.m_Asked;
        for (int i = 0; i < 5; ++i)
            playback.RecordFrame(0.1f, &memory, &state);
        EXPECT_EQ(asked, allocator.m_Asked) << "the ring's frames take no block of their own";
    }
    EXPECT_TRUE(allocator.m_Live.empty());
    {
        AvatarPlayback playback(allocator);
        playback.Init(2);
        allocator.m_FailAt = allocator.m_Asked + 1; // the ring's block
        playback.RecordFrame(0.1f, &memory, &state);
        ASSERT_EQ(2u, allocator.m_Live.size());
        EXPECT_EQ(size_t(expected.size()), allocator.m_Live[0].size);
        EXPECT_EQ(sizeof(va::AvatarMemoryImage), allocator.m_Live[1].size);
        for (const CountingAllocator::Live& live : allocator.m_Live)
            EXPECT_EQ(16u, live.alignment);
        EXPECT_EQ(0, std::memcmp(expected.data(), playback.SlotControllerImage(0), expected.size()));

        allocator.m_FailAt = allocator.m_Asked + 1; // the second frame's controller image
        playback.RecordFrame(0.1f, &memory, &state);
        EXPECT_EQ(0u, playback.SlotControllerSize(1));
        EXPECT_TRUE(playback.SlotHasAvatar(1));
        const va::AvatarMemory* avatar = nullptr;
        va::ControllerMemory* image = nullptr;
        EXPECT_FLOAT_EQ(0.1f, playback.PlayFrame(1.0f, avatar, image));
        EXPECT_NE(nullptr, avatar);
        EXPECT_EQ(nullptr, image);
        EXPECT_FLOAT_EQ(0.0f, playback.PlayFrame(0.0f, avatar, image));
        EXPECT_NE(nullptr, image) << "the first frame keeps its own";

        // Overwriting the ring frees what the slots held: the played frame's next slot (1), then 0.
        playback.RecordFrame(0.1f, &memory, nullptr);
        playback.RecordFrame(0.1f, &memory, nullptr);
        EXPECT_EQ(0u, playback.SlotControllerSize(0));
        EXPECT_EQ(2u, allocator.m_Live.size()) << "two avatar images";
    }
    EXPECT_TRUE(allocator.m_Live.empty());
    {
        // A live image of no bytes is no image: the frame has none, the avatar's record stands.
        AvatarPlayback playback(allocator);
        playback.Init(2);
        va::ControllerMemoryState empty;
        empty.m_Image = reinterpret_cast<const va::ControllerMemory*>(expected.data());
        playback.RecordFrame(0.1f, &memory, &empty);
        EXPECT_EQ(nullptr, playback.SlotControllerImage(0));
        EXPECT_TRUE(playback.SlotHasAvatar(0));
    }
    EXPECT_TRUE(allocator.m_Live.empty());
}

// Frames past the ring's end wrap into its block, and an unbounded recording grows a block at a
// time across several: either way every kept frame plays back its own images.
TEST(AvatarPlaybackRingTest, AWrappedRingAndAGrownListPlayBackEveryFrame)
{
    const int frames = 2 * AvatarPlayback::kChunkFrames + 3;
    for (const int frameCount : {7, 0})
    {
        SCOPED_TRACE(frameCount);
        CountingAllocator allocator;
        {
            AvatarPlayback playback(allocator);
            playback.Init(frameCount);
            Snapshot snapshot;
            BlobWrite::container live(kMemAnimation);
            for (int i = 0; i < frames; ++i)
            {
                // The controller's live memory as the playable holds it: its own image.
                ASSERT_TRUE(va::WriteControllerMemoryBlob(snapshot.State(uint32_t(i)), live));
                va::ControllerMemoryState state;
                state.m_Image = reinterpret_cast<const va::ControllerMemory*>(live.data());
                state.m_ImageSize = live.size();
                va::AvatarMemory memory;
                memory.m_AvatarX.t = Vector3f(float(i), 0.0f, 0.0f);
                playback.RecordFrame(0.5f, &memory, &state);
            }
            EXPECT_EQ(frameCount == 0 ? 3u : 1u, allocator.m_Live.size()) << "blocks of records";
            const int first = frameCount == 0 ? 0 : frames - frameCount;
            EXPECT_EQ(0.5f * float(first), playback.StartTime());
            for (int i = first; i < frames; ++i)
            {
                const va::AvatarMemory* avatar = nullptr;
                va::ControllerMemory* image = nullptr;
                ASSERT_EQ(0.5f * float(i), playback.PlayFrame(0.5f * float(i), avatar, image)) << i;
                ASSERT_NE(nullptr, avatar);
                ASSERT_NE(nullptr, image);
                ASSERT_EQ(float(i), avatar->m_AvatarX.t.x) << i;
                ASSERT_EQ(uint32_t(i), va::ReadControllerMemoryBlob(*image).m_StateMachines[0].m_CurrentStateIndex)
                    << i;
            }
        }
        EXPECT_TRUE(allocator.m_Live.empty());
    }
}
} // namespace AvatarPlaybackTests

namespace AvatarPlaybackTests
{
// The avatar memory's image: three transforms, the pivot, its weight and the two flags in 176
// bytes; a byte copy of it to another 16-aligned place reads back the memory it was made from, and
// the recorder's frames keep it so.
TEST(AvatarMemoryImageTest, AByteCopyOfTheImageIsTheMemoryAgain)
{
    va::AvatarMemory memory;
    memory.m_AvatarX.t = Vector3f(1.0f, 2.0f, 3.0f);
    memory.m_AvatarX.q = Quaternionf(0.0f, 0.6f, 0.0f, 0.8f);
    memory.m_AvatarX.s = Vector3f(2.0f, 2.0f, 0.5f);
    memory.m_LeftFootX.t = Vector3f(0.1f, 0.0f, 0.2f);
    memory.m_RightFootX.t = Vector3f(-0.1f, 0.05f, 0.3f);
    memory.m_RightFootX.q = Quaternionf(0.28f, 0.0f, 0.0f, 0.96f);
    memory.m_Pivot = Vector3f(0.5f, 0.0f, -0.5f);
    memory.m_PivotWeight = 0.25f;
    memory.m_FirstEval = 0;
    memory.m_SkeletonPoseOutputReady = 1;
    const va::AvatarMemoryImage image = va::ImageOfAvatarMemory(memory);
    ASSERT_EQ(176u, sizeof(va::AvatarMemoryImage));
    std::vector<unsigned char> bytes(sizeof(image));
    std::memcpy(bytes.data(), &image, sizeof(image));
    alignas(16) unsigned char moved[sizeof(va::AvatarMemoryImage)];
    std::memcpy(moved, bytes.data(), bytes.size());
    const va::AvatarMemory back = va::AvatarMemoryOfImage(*reinterpret_cast<const va::AvatarMemoryImage*>(moved));
    const auto same = [](const va::xform& a, const va::xform& b)
    { return a.t == b.t && a.q.x == b.q.x && a.q.y == b.q.y && a.q.z == b.q.z && a.q.w == b.q.w && a.s == b.s; };
    EXPECT_TRUE(same(memory.m_AvatarX, back.m_AvatarX));
    EXPECT_TRUE(same(memory.m_LeftFootX, back.m_LeftFootX));
    EXPECT_TRUE(same(memory.m_RightFootX, back.m_RightFootX));
    EXPECT_EQ(memory.m_Pivot, back.m_Pivot);
    EXPECT_EQ(0.25f, back.m_PivotWeight);
    EXPECT_EQ(0, back.m_FirstEval);
    EXPECT_EQ(1, back.m_SkeletonPoseOutputReady);
}

// Written over stale bytes (a reused ring slot), the image is the same bytes whatever the block
// held: every lane and padding byte is written, the fourth lanes and the tail zero.
TEST(AvatarMemoryImageTest, WrittenOverStaleBytesItsPaddingIsZero)
{
    va::AvatarMemory memory;
    memory.m_AvatarX.t = Vector3f(1.0f, 2.0f, 3.0f);
    memory.m_RightFootX.s = Vector3f(2.0f, 2.0f, 2.0f);
    memory.m_Pivot = Vector3f(0.5f, 0.0f, -0.5f);
    memory.m_FirstEval = 0;
    memory.m_SkeletonPoseOutputReady = 1;
    alignas(16) unsigned char blocks[2][sizeof(va::AvatarMemoryImage)];
    std::memset(blocks[0], 0xA5, sizeof(blocks[0]));
    std::memset(blocks[1], 0x5A, sizeof(blocks[1]));
    for (unsigned char* block : blocks)
        va::WriteAvatarMemoryImage(memory, *new (block) va::AvatarMemoryImage);
    EXPECT_EQ(0, std::memcmp(blocks[0], blocks[1], sizeof(blocks[0])));
    const auto& image = *std::launder(reinterpret_cast<const va::AvatarMemoryImage*>(blocks[0]));
    EXPECT_EQ(0.0f, image.m_AvatarX.t.w);
    EXPECT_EQ(0.0f, image.m_RightFootX.s.w);
    EXPECT_EQ(0.0f, image.m_Pivot.w);
    EXPECT_EQ(3.0f, image.m_AvatarX.t.z);
    EXPECT_EQ(1, image.m_SkeletonPoseOutputReady);
    const size_t fieldsEnd = offsetof(va::AvatarMemoryImage, m_SkeletonPoseOutputReady) + 1;
    for (size_t i = fieldsEnd; i < sizeof(va::AvatarMemoryImage); ++i)
        EXPECT_EQ(0, blocks[1][i]) << i;
}

// The image's stored form: its seven fields under their names, the pivot a float3 vector node, the
// flags one byte each; 140 bytes streamed (three 10-float transforms, the pivot's three lanes, the
// weight, the flags, padding to 4) and read back whole by both byte orders and the safe reader.
TEST(AvatarMemoryImageTest, ItsStoredFormIsItsSevenFieldsWithTheFlagsAsBytes)
{
    va::AvatarMemoryImage image;
    image.m_AvatarX.t = math::float3(1.0f, 2.0f, 3.0f);
    image.m_AvatarX.q = math::float4(0.0f, 0.6f, 0.0f, 0.8f);
    image.m_RightFootX.s = math::float3(2.0f, 0.5f, 1.0f);
    image.m_Pivot = math::float3(0.5f, 0.0f, -0.5f);
    image.m_PivotWeight = 0.25f;
    image.m_FirstEval = 0;
    image.m_SkeletonPoseOutputReady = 1;

    const TypeTree tree = StoredLayoutOf(image);
    const char* const fields[][2] = {{"m_AvatarX", "xform"},
                                     {"m_LeftFootX", "xform"},
                                     {"m_RightFootX", "xform"},
                                     {"m_Pivot", "float3"},
                                     {"m_PivotWeight", "float"},
                                     {"m_FirstEval", "UInt8"},
                                     {"m_SkeletonPoseOutputReady", "UInt8"}};
    EXPECT_STREQ("AvatarMemory", tree.Root().Type());
    TypeTreeIterator field = tree.Root().Children();
    for (const auto& expected : fields)
    {
        ASSERT_FALSE(field.IsNull()) << expected[0];
        EXPECT_STREQ(expected[0], field.Name());
        EXPECT_STREQ(expected[1], field.Type()) << expected[0];
        if (std::string(expected[1]) == "UInt8")
        {
            EXPECT_EQ(1, field.GetNode()->m_ByteSize) << expected[0];
        }
        if (std::string(expected[1]) == "float3")
        {
            EXPECT_NE(0u, field.GetNode()->m_MetaFlag & (1u << 21)) << expected[0];
        }
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());

    const auto same = [&](const va::AvatarMemoryImage& read)
    {
        return read.m_AvatarX.t.z == 3.0f && read.m_AvatarX.q.y == 0.6f && read.m_AvatarX.q.w == 0.8f &&
               read.m_RightFootX.s.y == 0.5f && read.m_Pivot.z == -0.5f && read.m_PivotWeight == 0.25f &&
               read.m_FirstEval == 0 && read.m_SkeletonPoseOutputReady == 1;
    };
    const std::vector<uint8_t> native = WriteStreamed<false>(image);
    const std::vector<uint8_t> swapped = WriteStreamed<true>(image);
    ASSERT_EQ(140u, native.size());
    ASSERT_EQ(140u, swapped.size());
    EXPECT_NE(native, swapped);
    const auto readStreamed = [](auto& reader, const std::vector<uint8_t>& bytes)
    {
        BlockedBytes blocks(bytes);
        va::AvatarMemoryImage read;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        read.Transfer(reader);
        reader.GetCachedReader().End();
        return read;
    };
    StreamedBinaryRead<false> nativeReader;
    EXPECT_TRUE(same(readStreamed(nativeReader, native)));
    StreamedBinaryRead<true> swappingReader;
    EXPECT_TRUE(same(readStreamed(swappingReader, swapped)));
    BlockedBytes blocks(native);
    SafeBinaryRead safe;
    va::AvatarMemoryImage read;
    SafeReadInto(read, blocks, tree, kNoTransferInstructionFlags, safe);
    EXPECT_FALSE(TransferReadFailed(safe));
    EXPECT_TRUE(same(read));
}
} // namespace AvatarPlaybackTests

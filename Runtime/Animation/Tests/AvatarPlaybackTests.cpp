// An Animator's recording: a ring keeps the last frames, oldest first; playing a time back finds
// the frame it falls in and marks the controller image it hands out so that the controller rebuilds
// its graphs from it.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AvatarPlayback.h"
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
} // namespace AvatarPlaybackTests

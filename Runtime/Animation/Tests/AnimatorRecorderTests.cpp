// The animator's recorder on real frames: its modes, and frames played back into states and fades.
#include "Runtime/Animation/Tests/AnimatorFrameTest.h"

namespace AnimatorTests
{
// A recorded frame played back marks its machines so that the next evaluation gives the restored
// state's clips to the graph, where the fade since then had left the other state's; the mark is
// cleared once the graph is rebuilt.
TEST_F(AnimatorFrameTest, APlayedBackFrameRebuildsTheLayersGraphToTheRestoredState)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    AnimatorControllerPlayable& controller = *rig.animator->GetControllerPlayable();
    const Playable* transition = controller.GetLayerTransitionPlayable(0);
    const auto playing = [&]
    { return static_cast<const AnimationClipPlayable*>(transition->GetInputs()[0].input->GetInputs()[0].input); };
    AvatarPlayback playback;
    playback.Init(0);
    PlayerLoop();
    const va::ControllerMemoryState idle = controller.GetControllerMemoryState();
    playback.RecordFrame(0.0f, nullptr, &idle);
    ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetTrigger(int(AnimatorNameID("Open"))));
    for (int frame = 0; frame < 15; ++frame)
        PlayerLoop();
    ASSERT_EQ(1u, controller.GetStateMachineMemory(0)->m_CurrentStateIndex);
    ASSERT_EQ(clips[1], playing()->GetClip());
    const va::ControllerMemoryState open = controller.GetControllerMemoryState();
    playback.RecordFrame(0.5f, nullptr, &open);

    va::ControllerMemory* image = nullptr;
    const va::AvatarMemory* avatar = nullptr;
    EXPECT_EQ(0.0f, playback.PlayFrame(0.1f, avatar, image));
    ASSERT_NE(nullptr, image);
    controller.SetRecorderData(*image);
    EXPECT_EQ(0u, controller.GetStateMachineMemory(0)->m_CurrentStateIndex);
    EXPECT_TRUE(controller.GetStateMachineMemory(0)->m_ResetPlayableGraph);
    controller.UpdateGraph(0.0f);
    EXPECT_EQ(clips[0], playing()->GetClip()) << "Idle's clip plays again";
    EXPECT_FALSE(controller.GetStateMachineMemory(0)->m_ResetPlayableGraph);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The recorder's modes and the speed: off, a speed not above 0 is held at 0; recording refuses
// playback and takes a negative speed, which plays the recording back through the controller
// (its state time walks back over the recorded frames); leaving the recorder clamps the speed
// again. An Animator that is not built (its object inactive) records nothing.
TEST_F(AnimatorFrameTest, TheRecorderPlaysBackWhatItRecordedOnlyInItsModes)
{
    GameObject& bare = CreateGameObject("Bare", "Transform", nullptr);
    m_Roots.push_back(&bare);
    Animator& unbuilt = *static_cast<Animator*>(AddComponent(bare, "Animator"));
    bare.Deactivate(kNormalDeactivate);
    unbuilt.SetRuntimeAnimatorController(&Controller());
    ASSERT_FALSE(unbuilt.IsInitialized()) << "inactive: never built";
    unbuilt.StartRecording(10);
    EXPECT_EQ(int(Animator::kRecorderOff), unbuilt.GetRecorderMode());
    EXPECT_EQ("Not initialized", unbuilt.GetStats());

    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    AnimatorControllerPlayable& controller = *animator.GetControllerPlayable();
    animator.SetSpeed(-1.0f);
    EXPECT_EQ(0.0f, animator.GetSpeed());
    animator.SetSpeed(1.0f);
    animator.StartRecording(0);
    ASSERT_EQ(int(Animator::kRecorderRecord), animator.GetRecorderMode());
    animator.StartPlayback();
    EXPECT_EQ(int(Animator::kRecorderRecord), animator.GetRecorderMode()) << "refused while recording";
    std::vector<float> times;
    for (int frame = 0; frame < 10; ++frame)
    {
        PlayerLoop();
        times.push_back(controller.GetStateTime());
    }
    EXPECT_FLOAT_EQ(0.0f, animator.GetRecorderStartTime());
    EXPECT_NEAR(9.0 * kStep, animator.GetRecorderStopTime(), 1e-5);
    EXPECT_EQ(-1.0f, animator.GetPlaybackTime()) << "not in playback";

    // Backwards: each frame plays the recording back one step earlier.
    animator.SetSpeed(-1.0f);
    EXPECT_EQ(-1.0f, animator.GetSpeed());
    EXPECT_TRUE(controller.IsInPlayback());
    for (int frame = 1; frame <= 4; ++frame)
    {
        PlayerLoop();
        EXPECT_NEAR(times[size_t(9 - frame)], controller.GetStateTime(), 1e-4f) << frame;
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * times[size_t(9 - frame)], rig.arm->GetLocalPosition(), "arm");
    }
    EXPECT_NEAR(5.0 * kStep, animator.GetRecorderStopTime() - 4.0 * kStep, 1e-5) << "nothing recorded meanwhile";

    animator.StopRecording();
    EXPECT_EQ(0.0f, animator.GetSpeed());
    EXPECT_FALSE(controller.IsInPlayback());
    animator.SetSpeed(1.0f);
    animator.StartPlayback();
    ASSERT_EQ(int(Animator::kRecorderPlayback), animator.GetRecorderMode());
    animator.SetPlaybackTime(float(3.0 * kStep + 0.001));
    EXPECT_FLOAT_EQ(float(3.0 * kStep + 0.001), animator.GetPlaybackTime());
    PlayerLoop();
    EXPECT_NEAR(times[3] + 0.001f, controller.GetStateTime(), 1e-4f) << "the frame at 3 steps, then 1 ms on";
    PlayerLoop();
    EXPECT_NEAR(times[3] + 0.001f, controller.GetStateTime(), 1e-4f) << "held without a new time";
    animator.StopPlayback();
    EXPECT_FALSE(controller.IsInPlayback());
    PlayerLoop();
    EXPECT_NEAR(times[3] + 0.001f + kStep, controller.GetStateTime(), 1e-4f) << "on from there";
    EXPECT_EQ("Clip Count: 1\nCurves Pos: 2 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
              "Curves Count: 6 Constant: 3 (50.0%) Dense: 3 (50.0%) Stream: 0 (0.0%)\n",
              animator.GetStats());
}

// A match ended without completing is over at once; one asked to complete stays on until the
// next step, which ends it. A match is refused on a target outside 0-5 and while another is on.
TEST_F(AnimatorFrameTest, AnInterruptedMatchEndsAtOnceOrAtTheNextStep)
{
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    animator.SetApplyRootMotion(true);
    PlayerLoop();
    const Vector3f zero(0.0f, 0.0f, 0.0f), all(1.0f, 1.0f, 1.0f);
    animator.MatchTarget(zero, Quaternionf::identity(), 6, all, 0.0f, 0.0f, 0.9f);
    EXPECT_FALSE(animator.IsMatchingTarget()) << "no target 6";
    animator.MatchTarget(zero, Quaternionf::identity(), 0, all, 0.0f, 0.5f, 0.9f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    EXPECT_TRUE(animator.IsInMatchTargetState());
    animator.InterruptMatchTarget(false);
    EXPECT_FALSE(animator.IsMatchingTarget());
    animator.MatchTarget(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf::identity(), 0, all, 0.0f, 0.5f, 0.9f);
    ASSERT_TRUE(animator.IsMatchingTarget()) << "waiting for 0.5";
    animator.InterruptMatchTarget(true);
    EXPECT_TRUE(animator.IsMatchingTarget());
    PlayerLoop();
    EXPECT_FALSE(animator.IsMatchingTarget());
    ExpectNear(Vector3f(1.0f, 2.0f, 3.0f), rig.root->GetPosition(), "completed onto the target");
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A recording played back at a frame inside a fade: the controller takes its machine back into that
// fade (both states weighted as recorded, the root where that frame put it), although the live
// machine had finished the fade and stood in the destination state.
TEST_F(AnimatorFrameTest, APlaybackInsideAFadeTakesTheMachineBackIntoIt)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    AnimatorControllerPlayable& controller = *animator.GetControllerPlayable();
    animator.StartRecording(0);
    PlayerLoop();
    ASSERT_EQ(int(Animator::kParameterIsValid), animator.SetTrigger(int(AnimatorNameID("Open"))));
    struct Seen
    {
        float time;
        bool fading;
        float fade;
        Vector3f root;
    };
    std::vector<Seen> frames;
    for (int frame = 0; frame < 40; ++frame)
    {
        PlayerLoop();
        frames.push_back({animator.GetRecorderStopTime(), controller.IsInTransition(0),
                          controller.GetStateMachineMemory(0)->m_TransitionTime, rig.root->GetLocalPosition()});
    }
    ASSERT_FALSE(controller.IsInTransition(0)) << "the fade is over";
    size_t middle = 0;
    while (middle < frames.size() && !(frames[middle].fading && frames[middle].fade > 0.3f))
        ++middle;
    ASSERT_LT(middle, frames.size());
    ASSERT_LT(frames[middle].fade, 0.9f);

    animator.StopRecording();
    animator.StartPlayback();
    ASSERT_EQ(int(Animator::kRecorderPlayback), animator.GetRecorderMode());
    animator.SetPlaybackTime(frames[middle].time);
    PlayerLoop();
    EXPECT_TRUE(controller.IsInTransition(0));
    EXPECT_NEAR(frames[middle].fade, controller.GetStateMachineMemory(0)->m_TransitionTime, 1e-4f);
    ExpectNear(frames[middle].root, rig.root->GetLocalPosition(), "the recorded frame's pose");
    animator.StopPlayback();
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

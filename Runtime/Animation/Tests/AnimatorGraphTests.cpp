// Playable graphs on an animator: clip nodes with their own clocks, scripts' graphs and offset nodes.
#include "Runtime/Animation/Tests/AnimatorFrameTest.h"

namespace AnimatorTests
{
// Outside a controller's graph a clip node keeps its own clock: once per frame identifier, by the
// frame's step times its speed, not while paused; its duration is its clip's length and cannot be
// set; a time set is its previous time too.
TEST_F(AnimatorFrameTest, AClipNodeOutsideAControllerKeepsItsOwnClock)
{
    AnimationClipPlayable node(m_Clip, -1);
    EXPECT_EQ(1.0, node.GetDuration());
    EXPECT_TRUE(node.IsLocked(Playable::kLockInputs)) << "no inputs for a clip node";
    struct Step
    {
        int frame;
        double from, to;
        float speed;
        int state;
        double time, previous;
        uint32_t phase;
    };
    const Step steps[] = {
        {1, 0.0, 0.0, 1.0f, kPlayStatePlaying, 0.0, 0.0, 0},  // a first step of 0 starts no events
        {2, 0.0, 0.1, 2.0f, kPlayStatePlaying, 0.2, 0.0, 1},  // twice the step; the first that advances
        {2, 0.1, 0.2, 2.0f, kPlayStatePlaying, 0.2, 0.0, 1},  // the same frame again: once only
        {3, 0.1, 0.2, 2.0f, kPlayStatePaused, 0.2, 0.0, 1},   // paused: held
        {4, 0.2, 0.3, -1.0f, kPlayStatePlaying, 0.1, 0.2, 2}, // backwards
    };
    for (const Step& step : steps)
    {
        FrameData frame;
        frame.m_FrameID = step.frame;
        frame.m_LastTime = step.from;
        frame.m_Time = step.to;
        node.m_Speed = step.speed;
        node.Playable::SetPlayState(step.state);
        node.PrepareFrame(frame, nullptr);
        EXPECT_NEAR(step.time, node.GetTime(), 1e-6) << "frame " << step.frame;
        EXPECT_NEAR(step.previous, node.m_PreviousTime, 1e-6) << "frame " << step.frame;
        EXPECT_EQ(step.phase, node.m_EventPhase) << "frame " << step.frame;
    }
    node.SetTime(0.75);
    EXPECT_EQ(0.75, node.GetTime());
    EXPECT_EQ(0.75, node.m_PreviousTime) << "a jump carries no motion";
    LogCapture log;
    node.SetDuration(5.0);
    EXPECT_EQ(1.0, node.GetDuration());
    ASSERT_EQ(1u, log.Count());
    const std::string text =
        "Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip";
    EXPECT_EQ(text, log.Lines()[0].text.substr(0, text.size()));
    EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
}

// A script's graph played on the Animator replaces its controller: its clips make the layout, its
// clip node's own clock drives the arm, a script node above it passes it through, and a clip
// connected later is bound at the next frame.
TEST_F(AnimatorFrameTest, AScriptsGraphPlayedOnTheAnimatorMovesWhatItsClipsAnimate)
{
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    AnimationClip* hold =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    FillPositionClip(*hold, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    {
        AnimationClipPlayable move(m_Clip, -1), held(hold, -1);
        AnimationMixerPlayable mixer;
        Playable script(kDirectorPlayerTypeGeneric);
        ASSERT_TRUE(Playable::Connect(&move, &mixer, 0, 0));
        mixer.SetInputWeight(0, 1.0f);
        ASSERT_TRUE(Playable::Connect(&mixer, &script, 0, 0));
        script.SetInputWeight(0, 1.0f); // the director prepares what is weighted
        animator.Play(script.Handle(), nullptr);
        double last = move.GetTime();
        for (int frame = 0; frame < 6; ++frame)
        {
            PlayerLoop();
            ASSERT_TRUE(animator.IsInitialized()) << "bound to the played graph";
            EXPECT_NEAR(last + kStep, move.GetTime(), 1e-5) << "the node's own clock";
            last = move.GetTime();
            ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(last), rig.arm->GetLocalPosition(), "arm");
            ExpectNear(Vector3f(5.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "root: no clip animates it yet");
        }
        EXPECT_FALSE(animator.GetControllerPlayable()->IsInitialized()) << "the controller no longer plays";

        // A clip that holds the root, connected by the script at full weight, the first at none.
        ASSERT_TRUE(Playable::Connect(&held, &mixer, 0, 1));
        mixer.SetInputWeight(0, 0.0f);
        mixer.SetInputWeight(1, 1.0f);
        PlayerLoop();
        ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "the new clip is bound and plays");
        EXPECT_FALSE(mixer.ComputeNeedsBindingRebuilded()) << "the marks are cleared once bound";
        animator.Stop();
    }
    // The graph is gone: the Animator plays its controller again.
    animator.Play(animator.GetControllerPlayable()->Handle(), nullptr);
    PlayerLoop();
    EXPECT_TRUE(animator.GetControllerPlayable()->IsInitialized());
    DestroySingleObject(hold);
}

// One graph played on two Animators is bound by the first only: the second says so once and moves
// nothing until the first lets go (stops, is disabled or destroyed), then binds it.
TEST_F(AnimatorFrameTest, AScriptsGraphAnotherAnimatorPlaysIsLeftAloneUntilItLetsGo)
{
    enum LetGo
    {
        kStop,
        kDisable,
        kDestroy
    };
    for (LetGo letGo : {kStop, kDisable, kDestroy})
    {
        SCOPED_TRACE(letGo);
        const Rig first = NewRig(), second = NewRig();
        first.root->GetGameObject().SetName("First");
        second.root->GetGameObject().SetName("Second");
        AnimationClipPlayable move(m_Clip, -1);
        first.animator->Play(move.Handle(), nullptr);
        PlayerLoop();
        const Vector3f secondArm = second.arm->GetLocalPosition();
        LogCapture log;
        second.animator->Play(move.Handle(), nullptr);
        for (int frame = 0; frame < 3; ++frame)
        {
            PlayerLoop();
            ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(move.GetTime()), first.arm->GetLocalPosition(), "first");
            ExpectNear(secondArm, second.arm->GetLocalPosition(), "second: unmoved");
            EXPECT_FALSE(second.animator->IsInitialized());
        }
        ASSERT_EQ(1u, log.Count()) << "once, not every frame";
        EXPECT_EQ("Animator on 'Second' cannot play a graph that another Animator plays already",
                  log.Lines()[0].text.substr(0, 76));
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);

        if (letGo == kStop)
            first.animator->Stop();
        else if (letGo == kDisable)
            first.animator->SetEnabled(false);
        else
        {
            m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &first.root->GetGameObject()));
            DestroyObjectHighLevel(&first.root->GetGameObject());
        }
        const Vector3f firstArm = letGo == kDestroy ? Vector3f() : first.arm->GetLocalPosition();
        PlayerLoop();
        PlayerLoop();
        EXPECT_TRUE(second.animator->IsInitialized()) << "bound once the first let go";
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(move.GetTime()), second.arm->GetLocalPosition(), "second");
        if (letGo != kDestroy)
        {
            ExpectNear(firstArm, first.arm->GetLocalPosition(), "first: no longer moved");
            // Played again while the second holds it: the first is now the one left out.
            first.animator->SetEnabled(true);
            first.animator->Play(move.Handle(), nullptr);
            PlayerLoop();
            EXPECT_FALSE(first.animator->IsInitialized());
            EXPECT_EQ(2u, log.Count());
            first.animator->Stop();
        }
        const auto lines = log.Lines();
        EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                                   [](const auto& line) { return line.text.find("'Second'") != std::string::npos; }));
        second.animator->Stop();
    }
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// An offset node places the absolute motion, so its clips give the motion over every loop they
// played; without one a clip's motion is that of its current loop. A plain mixer asks for nothing.
TEST_F(AnimatorFrameTest, AnOffsetNodeAsksItsClipsForTheAbsoluteMotionOverEveryLoop)
{
    AnimationClip* walk =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    FillRootMotionClip(*walk, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 1.0f);
    TavloEngine::Animation::AnimationSetBindings* set = TavloEngine::Animation::CreateAnimationSetBindings({walk});
    ASSERT_NE(nullptr, set);
    AnimationPlayableEvaluationConstant constant;
    constant.m_AnimationSet = set->animationSet;
    constant.m_ValuesConstant = set->animationSet->m_ValuesConstant;
    velkran::ValueArray defaults = velkran::CreateValueArray(*constant.m_ValuesConstant);
    constant.m_DefaultValues = &defaults;
    constant.m_GenericRootMotion = true;
    {
        AnimationClipPlayable clip(walk, -1);
        AnimationOffsetPlayable offset;
        AnimationMixerPlayable mixer;
        ASSERT_TRUE(Playable::Connect(&clip, &offset, 0, 0));
        EXPECT_TRUE(offset.GetApplyMotionX());
        EXPECT_FALSE(mixer.GetApplyMotionX()) << "no inputs";
        ASSERT_TRUE(Playable::Connect(&offset, &mixer, 0, 0));
        EXPECT_TRUE(mixer.GetApplyMotionX()) << "an offset below";
        for (const bool apply : {false, true})
        {
            constant.m_ApplyMotionX = apply;
            offset.AnimationPlayableAllocateRecursive(constant);
            clip.SetTime(1.5);
            clip.m_PreviousTime = 1.4;
            velkran::ValueArray values = defaults;
            velkran::ValueArrayMask mask = velkran::CreateValueArrayMask(*constant.m_ValuesConstant);
            va::MotionOutput motion;
            AnimationNodeState state;
            state.m_Values = &values;
            state.m_Mask = &mask;
            state.m_MotionOutput = &motion;
            AnimationPlayableEvaluateBegin(state);
            offset.ProcessAnimation(constant, state);
            EXPECT_NEAR(apply ? 4.5f : 1.5f, motion.m_MotionX.t.x, 1e-3f) << "apply " << apply;
        }
    }
    TavloEngine::Animation::DestroyAnimationSetBindings(set);
    DestroySingleObject(walk);
}
} // namespace AnimatorTests

// Animator states on real frames: poses held without defaults, fades interrupted and finished, and the
// state each clip node is told of.
#include "Runtime/Animation/Tests/AnimatorFrameTest.h"

namespace AnimatorTests
{
// A state whose blend tree weights nothing: without writing defaults it holds the pose it had, with
// them the arm goes back to where the rig stands it.
TEST_F(AnimatorFrameTest, AStateThatWeightsNoClipHoldsItsPoseUnlessItWritesDefaults)
{
    for (const bool writeDefaults : {false, true})
    {
        SCOPED_TRACE(writeDefaults);
        va::BlendTreeNodeConstant direct;
        direct.m_BlendType = 4;
        direct.m_ChildIndices.Assign(TestControllerBlocks(), {1});
        TestSubRecord(direct.m_BlendDirectData).m_ChildBlendEventIDArray.Assign(TestControllerBlocks(), {77});
        va::BlendTreeNodeConstant leaf;
        leaf.m_ClipID = 0;
        leaf.m_Duration = 1.0f;
        va::BlendTreeConstant tree;
        tree.m_NodeArray.Assign(TestControllerBlocks(), {direct, leaf});
        sm::StateConstant state;
        state.m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {0});
        state.m_BlendTreeConstantArray.Assign(TestControllerBlocks(), {tree});
        state.m_WriteDefaultValues = writeDefaults;
        sm::StateMachineConstant machine;
        machine.m_StateConstantArray.Assign(TestControllerBlocks(), {state});
        va::LayerConstant layer;
        layer.m_StateMachineIndex = 0;
        va::ControllerConstant constant;
        constant.m_StateMachineArray.Assign(TestControllerBlocks(), {machine});
        constant.m_LayerArray.Assign(TestControllerBlocks(), {layer});
        constant.m_Values.Assign(TestControllerBlocks(), {{77, velkran::kFloatType, 0}});
        EditTestDefaults(constant.m_DefaultValues, [&](velkran::ValueArray& v) { v.m_FloatValues = {1.0f}; });
        Controller().SetAsset(constant);
        const Rig rig = NewRig();
        ASSERT_TRUE(rig.animator->IsInitialized());
        for (int frame = 1; frame <= 3; ++frame)
            PlayerLoop();
        const Vector3f reached = kArmFrom + (kArmTo - kArmFrom) * float(3 * kStep);
        ExpectNear(reached, rig.arm->GetLocalPosition(), "the clip at full weight");
        float weight = 1.0f;
        ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetFloat(77, 0.0f));
        ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->GetFloat(77, weight));
        for (int frame = 4; frame <= 6; ++frame)
        {
            PlayerLoop();
            ExpectNear(writeDefaults ? Vector3f(9.0f, 9.0f, 9.0f) : reached, rig.arm->GetLocalPosition(), "arm");
        }
    }
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The layer's transition node while a fade is interrupted: the pose the layer had when the
// interruption came takes input 0 and the new fade starts from it (not from the state it left),
// the interrupted source's mixer waits at input 2, and the evaluation after the fade puts the
// destination's mixer first again. Walk (1, 0, 0) fades to Rest (0, 4, 0); Spin (0, 0, 6)
// interrupts the fade.
TEST_F(AnimatorFrameTest, AnInterruptedFadeStartsFromTheCapturedPoseAndIsRewiredAfterIt)
{
    const Vector3f walk(1.0f, 0.0f, 0.0f), rest(0.0f, 4.0f, 0.0f), spin(0.0f, 0.0f, 6.0f);
    std::vector<AnimationClip*> clips;
    for (const Vector3f& at : {walk, walk, rest, spin})
    {
        clips.push_back(static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
        FillPositionClip(*clips.back(), at, at, 1.0f);
    }
    SetBlendTestController(Controller(), clips);
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    AnimatorControllerPlayable& controller = *rig.animator->GetControllerPlayable();
    const Playable* transition = controller.GetLayerTransitionPlayable(0);
    ASSERT_NE(nullptr, transition);
    ASSERT_EQ(3u, transition->GetInputs().size());
    const Playable* walkMixer = transition->GetInputs()[0].input;
    const Playable* nextMixer = transition->GetInputs()[1].input;
    const Playable* pose = transition->GetInputs()[2].input;
    const auto clipOf = [](const Playable* mixer)
    { return static_cast<const AnimationClipPlayable*>(mixer->GetInputs()[0].input); };
    for (int frame = 1; frame <= 3; ++frame)
        PlayerLoop();
    ExpectNear(walk, rig.root->GetLocalPosition(), "walking");

    ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetTrigger(int(AnimatorNameID("Rest"))));
    PlayerLoop();
    ASSERT_TRUE(controller.IsInTransition(0));
    EXPECT_EQ(walkMixer, transition->GetInputs()[0].input) << "the source first";
    EXPECT_EQ(nextMixer, transition->GetInputs()[1].input);
    EXPECT_EQ(clips[2], clipOf(nextMixer)->GetClip()) << "the destination's mixer plays Rest";
    EXPECT_EQ(sm::kStateEnterMessage, clipOf(nextMixer)->m_StateMachineMessage);
    EXPECT_EQ(sm::kStateUpdateMessage, clipOf(walkMixer)->m_StateMachineMessage);
    PlayerLoop();
    PlayerLoop();
    const Vector3f interruptedAt = rig.root->GetLocalPosition();
    ASSERT_GT(controller.GetStateMachineMemory(0)->m_TransitionTime, 0.0f);
    ASSERT_GT(interruptedAt.y, 0.0f) << "on the way to Rest";

    // The clip queries read the state mixer at the fade's input 0 for the current state (input 1
    // once its fade ended) and at input 1 for the next one, in or out of a fade: (count, clip,
    // weight) for current then next; a count of -1: the call refuses.
    const auto clipsOf = [&](bool current)
    {
        std::vector<AnimatorClipInfo> infos;
        const bool answered = controller.GetAnimatorClipInfo(0, current, infos);
        const int count = controller.GetAnimatorClipInfoCount(0, current);
        std::vector<std::pair<const AnimationClip*, float>> clipsPlayed;
        for (const AnimatorClipInfo& info : infos)
            clipsPlayed.emplace_back(static_cast<const AnimationClip*>(Object::IDToPointer(info.m_ClipInstanceID)),
                                     info.m_Weight);
        return std::make_pair(answered ? count : -1 - count, clipsPlayed);
    };
    using Clips = std::vector<std::pair<const AnimationClip*, float>>;

    ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetTrigger(int(AnimatorNameID("Spin"))));
    int frames = 0;
    do
    {
        PlayerLoop();
        ++frames;
        ASSERT_LT(frames, 30);
        SCOPED_TRACE(frames);
        ASSERT_TRUE(controller.GetStateMachineMemory(0)->m_InInterruptedTransition);
        EXPECT_EQ(pose, transition->GetInputs()[0].input) << "the captured pose stands in for the source";
        EXPECT_EQ(nextMixer, transition->GetInputs()[1].input);
        EXPECT_EQ(walkMixer, transition->GetInputs()[2].input) << "the interrupted source waits";
        EXPECT_EQ(0.0f, transition->GetInputs()[2].weight);
        EXPECT_EQ(clips[3], clipOf(nextMixer)->GetClip()) << "the destination's mixer plays Spin now";
        EXPECT_TRUE(static_cast<const AnimationPosePlayable*>(pose)->HasPose());
        const sm::StateMachineMemory& memory = *controller.GetStateMachineMemory(0);
        const float r = memory.m_InTransition ? memory.m_TransitionTime : 1.0f;
        ExpectNear(interruptedAt + (spin - interruptedAt) * r, rig.root->GetLocalPosition(), "from the captured pose");
        // The pose weighs no clip and refuses the current state's list; once the fade ended, Spin's
        // mixer (still at input 1) counts for the current state but the list is refused all the same.
        EXPECT_EQ(std::make_pair(memory.m_InTransition ? -1 : -2, Clips{}), clipsOf(true));
        EXPECT_EQ(std::make_pair(1, Clips{{clips[3], 1.0f - transition->GetInputs()[0].weight}}), clipsOf(false));
    } while (controller.IsInTransition(0));
    EXPECT_GT(frames, 2);

    PlayerLoop();
    EXPECT_FALSE(controller.GetStateMachineMemory(0)->m_InInterruptedTransition);
    EXPECT_EQ(nextMixer, transition->GetInputs()[0].input) << "Spin's mixer first";
    EXPECT_EQ(walkMixer, transition->GetInputs()[1].input);
    EXPECT_EQ(pose, transition->GetInputs()[2].input);
    EXPECT_EQ(1.0f, transition->GetInputs()[0].weight);
    EXPECT_EQ(0.0f, transition->GetInputs()[1].weight);
    ExpectNear(spin, rig.root->GetLocalPosition(), "spinning");
    // Outside a fade the next state's query still reads input 1: Walk's mixer kept its clip's
    // weight, which weighs nothing in the layer.
    EXPECT_EQ(std::make_pair(1, Clips{{clips[3], 1.0f}}), clipsOf(true));
    EXPECT_EQ(std::make_pair(1, Clips{{clips[0], 0.0f}}), clipsOf(false));
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A fade that nothing interrupts: Idle's clip node hears the exit (26) in the evaluation that ends
// the fade, Open's the enter (25) when it starts and the update (28) after; the evaluation after
// the fade puts Open's mixer at input 0 and leaves Idle's at input 1 without a clip or weight.
TEST_F(AnimatorFrameTest, AFinishedFadeMovesTheDestinationsMixerFirstAndEmptiesTheSources)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    AnimatorControllerPlayable& controller = *rig.animator->GetControllerPlayable();
    const Playable* transition = controller.GetLayerTransitionPlayable(0);
    ASSERT_NE(nullptr, transition);
    const Playable* idleMixer = transition->GetInputs()[0].input;
    const Playable* openMixer = transition->GetInputs()[1].input;
    const auto clipOf = [](const Playable* mixer)
    { return static_cast<const AnimationClipPlayable*>(mixer->GetInputs()[0].input); };
    PlayerLoop();
    EXPECT_EQ(clips[0], clipOf(idleMixer)->GetClip());
    EXPECT_EQ(nullptr, clipOf(openMixer)->GetClip()) << "nothing starts the destination before a fade";
    EXPECT_EQ(128u, clipOf(openMixer)->m_StateMachineMessage);
    ASSERT_EQ(int(Animator::kParameterIsValid), rig.animator->SetTrigger(int(AnimatorNameID("Open"))));
    PlayerLoop();
    ASSERT_TRUE(controller.IsInTransition(0));
    EXPECT_EQ(sm::kStateEnterMessage, clipOf(openMixer)->m_StateMachineMessage);
    int frames = 0;
    while (controller.IsInTransition(0))
    {
        PlayerLoop();
        ASSERT_LT(++frames, 30);
        if (controller.IsInTransition(0))
        {
            EXPECT_EQ(sm::kStateUpdateMessage, clipOf(openMixer)->m_StateMachineMessage) << frames;
            EXPECT_EQ(sm::kStateUpdateMessage, clipOf(idleMixer)->m_StateMachineMessage) << frames;
            // Both sides play: the fade weighs them (1 - r, r).
            const float r = controller.GetStateMachineMemory(0)->m_TransitionTime;
            EXPECT_FLOAT_EQ(1.0f - r, transition->GetInputs()[0].weight) << frames;
            EXPECT_FLOAT_EQ(r, transition->GetInputs()[1].weight) << frames;
        }
    }
    EXPECT_EQ(sm::kStateExitMessage, clipOf(idleMixer)->m_StateMachineMessage);
    EXPECT_EQ(idleMixer, transition->GetInputs()[0].input) << "rewired by the next evaluation";
    PlayerLoop();
    EXPECT_EQ(openMixer, transition->GetInputs()[0].input);
    EXPECT_EQ(idleMixer, transition->GetInputs()[1].input);
    EXPECT_EQ(nullptr, clipOf(idleMixer)->GetClip());
    EXPECT_EQ(0.0f, idleMixer->GetInputs()[0].weight);
    EXPECT_EQ(128u, clipOf(idleMixer)->m_StateMachineMessage);
    EXPECT_EQ(sm::kStateUpdateMessage, clipOf(openMixer)->m_StateMachineMessage);
    ExpectNear(Vector3f(0.0f, 2.0f, 0.0f), rig.root->GetLocalPosition(), "Open's pose");
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The machine tells each clip node it plays of its state: the mirror (the state's, or its bool
// parameter's, against the leaf's), the cycle offset (held to 0..1, half a cycle on when
// mirrored), which the node starts its looping clip at; the state's hashes, loop, foot IK and
// write-defaults flags, its machine's memory and where the state stands.
TEST_F(AnimatorFrameTest, EachClipNodeIsToldOfTheStateThatPlaysItAndStartsItsLoopAtTheCycleOffset)
{
    const struct
    {
        const char* name;
        bool mirrorParameter; // the state's mirror comes from the bool parameter "Mirror" (true)
        bool leafMirror;
        float cycleOffset;
        bool mirror;     // the node's
        float nodeCycle; // the node's
    } cases[] = {
        {"plain", false, false, 0.25f, false, 0.25f},
        {"mirrored by its parameter", true, false, 0.25f, true, 0.75f},
        {"a mirrored leaf in a mirrored state, offset held to 1", true, true, 1.5f, false, 1.5f},
    };
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 2; ++i)
    {
        clips.push_back(static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
        FillPositionClip(*clips.back(), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 1.0f);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        va::ControllerConstant constant =
            MakeTestControllerConstant(TestControllerDescription(), TestControllerBlocks());
        sm::StateConstant& idle = constant.m_StateMachineArray[0].m_StateConstantArray[0];
        idle.m_CycleOffset = c.cycleOffset;
        idle.m_BlendTreeConstantArray[0].m_NodeArray[0].m_Mirror = c.leafMirror;
        idle.m_TagID = 1234;
        idle.m_Loop = true;
        idle.m_IKOnFeet = true;
        idle.m_WriteDefaultValues = false;
        if (c.mirrorParameter)
        {
            const uint32_t slot = uint32_t(constant.m_DefaultValues.Values().m_BoolValues.size());
            constant.m_Values.Append(TestControllerBlocks(), {AnimatorNameID("Mirror"), velkran::kBoolType, slot});
            EditTestDefaults(constant.m_DefaultValues, [&](velkran::ValueArray& v) { v.m_BoolValues.push_back(1); });
            idle.m_MirrorParamID = AnimatorNameID("Mirror");
        }
        Controller().SetAnimationClips(clips);
        Controller().SetAsset(constant);
        const Rig rig = NewRig();
        ASSERT_TRUE(rig.animator->IsInitialized());
        AnimatorControllerPlayable& controller = *rig.animator->GetControllerPlayable();
        const Playable* mixer = controller.GetLayerTransitionPlayable(0)->GetInputs()[0].input;
        const auto& node = *static_cast<const AnimationClipPlayable*>(mixer->GetInputs()[0].input);
        for (int frame = 1; frame <= 3; ++frame)
        {
            PlayerLoop();
            EXPECT_EQ(frame == 1 ? 1u : 2u, node.m_EventPhase) << frame;
        }
        EXPECT_EQ(c.mirror, node.m_Mirror);
        EXPECT_FLOAT_EQ(c.nodeCycle, node.m_CycleOffset);
        const float t = float(3 * kStep);
        const float share = c.nodeCycle + t - std::floor(c.nodeCycle + t);
        EXPECT_NEAR(3.0f * share, rig.root->GetLocalPosition().x, 1e-4f) << "the loop starts at the offset";
        const sm::StateMachineMemory* memory = controller.GetStateMachineMemory(0);
        EXPECT_EQ(memory, node.m_StateMachineMemory);
        const AnimatorStateInfo& info = node.m_StateInfo;
        EXPECT_EQ(int32_t(idle.m_NameID), info.m_Name);
        EXPECT_EQ(int32_t(idle.m_PathID), info.m_Path);
        EXPECT_EQ(int32_t(idle.m_FullPathID), info.m_FullPath);
        EXPECT_EQ(1234, info.m_Tag);
        EXPECT_EQ(1, info.m_Loop);
        EXPECT_FLOAT_EQ(memory->m_CurrentStatePreviousTime, info.m_NormalizedTime);
        EXPECT_FLOAT_EQ(memory->m_CurrentStateDuration, info.m_Length);
        EXPECT_FLOAT_EQ(1.0f, info.m_Speed);
        EXPECT_FLOAT_EQ(1.0f, info.m_SpeedMultiplier);
        EXPECT_TRUE(node.m_ApplyFootIK);
        EXPECT_FALSE(node.m_WriteDefaults);
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
    }
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// Idle holds the root at (1, 0, 0); Open only turns it. After the fade to Open, a state that
// writes defaults puts the root back where the rig stands it (5, 0, 0); one that does not leaves it
// where Idle put it. The turn is Open's either way.
TEST_F(AnimatorFrameTest, AStateWithoutDefaultsLeavesWhatItsClipDoesNotAnimateWhereTheLastStatePutIt)
{
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 2; ++i)
        clips.push_back(static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
    FillPositionClip(*clips[0], Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    FillRotationClip(*clips[1], Vector3f(0.0f, 1.0f, 0.0f), 90.0f, 90.0f, 1.0f);
    for (const bool writeDefaults : {true, false})
    {
        SCOPED_TRACE(writeDefaults);
        va::ControllerConstant constant =
            MakeTestControllerConstant(TestControllerDescription(), TestControllerBlocks());
        constant.m_StateMachineArray[0].m_StateConstantArray[1].m_WriteDefaultValues = writeDefaults;
        Controller().SetAnimationClips(clips);
        Controller().SetAsset(constant);
        const Rig rig = NewRig();
        ASSERT_TRUE(rig.animator->IsInitialized());
        PlayerLoop();
        PlayerLoop();
        ExpectNear(Vector3f(1.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "in Idle");
        rig.animator->SetTrigger(int(AnimatorNameID("Open")));
        for (int frame = 0; frame < 15; ++frame)
            PlayerLoop();
        ASSERT_FALSE(rig.animator->IsInTransition(0));
        ExpectNear(writeDefaults ? Vector3f(5.0f, 0.0f, 0.0f) : Vector3f(1.0f, 0.0f, 0.0f),
                   rig.root->GetLocalPosition(), "in Open");
        const Quaternionf turn = rig.root->GetLocalRotation();
        EXPECT_NEAR(std::sqrt(0.5f), std::fabs(turn.y), 1e-4f);
        EXPECT_NEAR(std::sqrt(0.5f), std::fabs(turn.w), 1e-4f);
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
    }
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

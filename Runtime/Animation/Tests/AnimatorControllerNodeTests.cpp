// The controller's nodes of the graph bound to an animator: parameter calls, the controller's data and
// parameters driven by curves.
#include "Runtime/Animation/Tests/AnimatorFrameTest.h"

namespace AnimatorTests
{
// The parameter calls address the controller nodes of the graph bound to the Animator: 64 with
// none bound (a disabled Animator), 0 for a graph without controller nodes; setters combine the
// codes of every node (5: only the second has "Close"), getters answer the first's; a damped set
// moves from the read value by the damper's share.
TEST_F(AnimatorFrameTest, ParameterCallsCombineTheCodesOfEveryControllerNodeOfTheBoundGraph)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    const int speed = Animator::ScriptingStringToCRC32("Speed", 5);
    const int open = Animator::ScriptingStringToCRC32("Open", 4);
    const int missing = Animator::ScriptingStringToCRC32("Missing", 7);
    const int close = Animator::ScriptingStringToCRC32("Close", 5);
    float value = -1.0f;
    EXPECT_EQ(1, animator.SetFloat(speed, 0.0f));
    EXPECT_EQ(1, animator.SetFloatDamp(speed, 10.0f, 1.0f, 1.0f));
    EXPECT_EQ(1, animator.GetFloat(speed, value));
    EXPECT_EQ(5.0f, value) << "halfway with damp time and delta 1";
    EXPECT_EQ(1, animator.SetFloatDamp(speed, 8.0f, 0.0f, 1.0f));
    animator.GetFloat(speed, value);
    EXPECT_EQ(8.0f, value) << "at once without damping";
    EXPECT_EQ(2, animator.SetInteger(speed, 3));
    EXPECT_EQ(4, animator.SetBool(missing, true));
    EXPECT_EQ(1, animator.SetTrigger(open));
    EXPECT_TRUE(animator.HasParameter(open));
    EXPECT_FALSE(animator.HasParameter(missing));

    // A second controller, with "Close" in the place of "Open", beside the Animator's own under
    // one mixer.
    AnimatorController* other = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    TestControllerDescription plain;
    plain.trigger = "Close";
    SetTestController(*other, plain, clips);
    {
        AnimatorControllerPlayable second;
        second.SetAnimatorController(other);
        Playable mixer(kDirectorPlayerTypeGeneric), empty(kDirectorPlayerTypeGeneric);
        ASSERT_TRUE(Playable::Connect(animator.GetControllerPlayable(), &mixer, 0, 0));
        ASSERT_TRUE(Playable::Connect(&second, &mixer, 0, 1));
        animator.Stop();
        EXPECT_EQ(64, animator.SetFloat(speed, 1.0f)) << "nothing bound";
        EXPECT_EQ(64, animator.GetFloat(speed, value));
        EXPECT_EQ(-1.0f, animator.GetLayerWeight(0));
        animator.Play(empty.Handle(), nullptr);
        EXPECT_EQ(0, animator.SetFloat(speed, 1.0f)) << "no controller node in the graph";
        EXPECT_EQ(64, animator.GetFloat(speed, value));
        EXPECT_EQ(0, animator.GetLayerCount());
        animator.Stop();
        animator.Play(mixer.Handle(), nullptr);
        std::vector<AnimatorControllerPlayable*> nodes;
        animator.CollectControllerPlayables(nodes);
        ASSERT_EQ(2u, nodes.size());
        EXPECT_EQ(animator.GetControllerPlayable(), nodes[0]);
        EXPECT_EQ(&second, nodes[1]);
        EXPECT_EQ(1, animator.SetFloat(speed, 2.0f)) << "done on both";
        EXPECT_EQ(5, animator.SetTrigger(close)) << "missing on the first, done on the second";
        double read = 0.0;
        EXPECT_EQ(1, second.GetParameter(uint32_t(close), AnimatorControllerPlayable::kParameterTrigger, read));
        EXPECT_EQ(1.0, read);
        EXPECT_EQ(1, second.GetParameter(uint32_t(speed), AnimatorControllerPlayable::kParameterFloat, read));
        EXPECT_EQ(2.0, read) << "set on the second too";
        bool flag = true;
        EXPECT_EQ(4, animator.GetBool(close, flag)) << "the first's answer";
        EXPECT_FALSE(flag);
        animator.SetLayerWeight(0, 0.25f);
        EXPECT_EQ(0.25f, second.GetLayerWeight(0));
        animator.Stop();
        Playable::Disconnect(&mixer, 1);
        Playable::Disconnect(&mixer, 0);
        second.SetAnimatorController(nullptr);
    }
    animator.Play(animator.GetControllerPlayable()->Handle(), nullptr);
    EXPECT_EQ(1, animator.GetFloat(speed, value));
    EXPECT_EQ(2.0f, value);
    DestroySingleObject(other);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// The controller's data reaches other parts through the Animator's controller nodes: none without a
// controller, and then a caller's blend tree outputs stay as they were.
TEST_F(AnimatorFrameTest, TheControllersConstantStateNamesAndBlendTreesComeThroughItsControllerNodes)
{
    Animator& animator = *NewRig().animator;
    ASSERT_TRUE(animator.Prepare());
    const va::ControllerConstant* constant = animator.GetControllerConstant();
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(animator.GetControllerPlayable()->GetControllerConstant(), constant);
    const sm::StateConstant& state = constant->m_StateMachineArray[0].m_StateConstantArray[0];
    const va::BlendTreeConstant* tree = nullptr;
    va::BlendTreeWorkspace* workspace = nullptr;
    animator.GetRootBlendTreeConstantAndWorkspace(0, int(state.m_FullPathID), tree, workspace);
    EXPECT_EQ(sm::GetBlendTreeConstant(state, 0), tree);
    EXPECT_NE(nullptr, tree);
    EXPECT_NE(nullptr, workspace);
    // The controller node's scratch: one output per machine, the tree workspace the state is
    // evaluated in among them.
    va::ControllerWorkspace* scratch = animator.GetControllerWorkspace();
    ASSERT_NE(nullptr, scratch);
    EXPECT_EQ(animator.GetControllerPlayable()->GetControllerWorkspace(), scratch);
    ASSERT_EQ(uint32_t(constant->m_StateMachineArray.size()), scratch->m_StateMachineCount);
    ASSERT_NE(nullptr, scratch->m_StateMachineOutput);
    EXPECT_EQ(&scratch->m_StateMachineOutput[0]->m_Workspace, workspace);
    EXPECT_EQ(constant->m_DefaultValues.Values().m_BoolValues.size(), scratch->m_TriggerConsumedCount);
    EXPECT_EQ(animator.GetControllerPlayable()->GetStateMachineOutput(0), scratch->m_StateMachineOutput[0]);
    Controller().SetIDName(state.m_PathID, "Base Layer.Swing");
    EXPECT_EQ("Base Layer.Swing", animator.ResolveHash(int(state.m_PathID)));
    EXPECT_EQ("Base Layer.Swing", animator.GetAnimatorStateName(0, true));
    EXPECT_EQ("", animator.GetAnimatorStateName(0, false)) << "no next state outside a transition";

    EXPECT_EQ(Controller().GetAnimationSetBindings(), animator.GetAnimationSetBindings());
    EXPECT_NE(nullptr, animator.GetAnimationSetBindings());

    animator.SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(nullptr, animator.GetControllerConstant());
    EXPECT_EQ(nullptr, animator.GetControllerWorkspace());
    EXPECT_EQ(nullptr, animator.GetAnimationSetBindings());
    EXPECT_TRUE(animator.GetStateMachineBehaviours().empty());
    EXPECT_EQ("", animator.ResolveHash(int(state.m_PathID)));
    EXPECT_EQ("", animator.GetAnimatorStateName(0, true));
    const va::BlendTreeConstant* const foundTree = tree;
    va::BlendTreeWorkspace* const foundWorkspace = workspace;
    animator.GetRootBlendTreeConstantAndWorkspace(0, int(state.m_FullPathID), tree, workspace);
    EXPECT_EQ(foundTree, tree) << "left as the caller held it";
    EXPECT_EQ(foundWorkspace, workspace);
    EXPECT_FALSE(animator.ShouldInterruptMatchTarget()) << "no match active";
}

// A new hierarchy kind drops the Animator's bound state; the old kind again is built at the next
// need. Setting the kind it has changes nothing.
TEST_F(AnimatorFrameTest, ANewHierarchyKindDropsTheBoundStateUntilItIsNeeded)
{
    Animator& animator = *NewRig().animator;
    ASSERT_TRUE(animator.IsInitialized());
    animator.SetHasTransformHierarchy(true);
    EXPECT_TRUE(animator.IsInitialized()) << "no change";
    animator.SetHasTransformHierarchy(false);
    EXPECT_FALSE(animator.IsInitialized());
    EXPECT_FALSE(animator.GetHasTransformHierarchy());
    EXPECT_FALSE(animator.Prepare()) << "without an avatar an optimised hierarchy has nothing to evaluate";
    animator.SetHasTransformHierarchy(true);
    EXPECT_TRUE(animator.Prepare());
    EXPECT_TRUE(animator.IsInitialized());
}
// The avatar transform's scale and the memory hint answer for an initialised Animator only; the
// hint names the memory its bound state takes, which grows with what it binds.
TEST_F(AnimatorFrameTest, TheAvatarScaleAndTheMemoryHintAnswerOnlyForAnInitialisedAnimator)
{
    Animator& animator = *NewRig().animator;
    ASSERT_TRUE(animator.IsInitialized());
    animator.SetAvatarScale(Vector3f(2.0f, 3.0f, 4.0f));
    ExpectNear(Vector3f(2.0f, 3.0f, 4.0f), animator.GetAvatarScale(), "set while initialised");
    const std::string hints = animator.GetPerformanceHints();
    EXPECT_EQ(0u, hints.find("Instance memory: ")) << hints;
    const std::string size = hints.substr(std::strlen("Instance memory: "));
    ASSERT_FALSE(size.empty());
    EXPECT_TRUE(size.ends_with(" B") || size.ends_with(" KB") || size.ends_with(" MB")) << size;
    EXPECT_GT(animator.GetRuntimeMemorySize(), sizeof(Animator));

    GameObject& bare = CreateGameObject("Bare", "Transform", nullptr);
    m_Roots.push_back(&bare);
    Animator& none = *static_cast<Animator*>(AddComponent(bare, "Animator"));
    none.SetHasTransformHierarchy(false);
    ASSERT_FALSE(none.Prepare()) << "an optimised hierarchy without avatar";
    EXPECT_EQ("Not initialized", none.GetPerformanceHints());
    none.SetAvatarScale(Vector3f(2.0f, 3.0f, 4.0f));
    ExpectNear(Vector3f(1.0f, 1.0f, 1.0f), none.GetAvatarScale(), "no effect uninitialised");
}

// A rebind that writes defaults puts every bound transform back where it stood when bound, before
// the bound state goes; what the clip does not animate stays.
TEST_F(AnimatorFrameTest, ARebindWritingDefaultsPutsTheBoundTransformsBackBeforeItLetsGo)
{
    const Rig rig = NewRig();
    for (int frame = 0; frame < 6; ++frame)
        PlayerLoop();
    ASSERT_GT(std::fabs(rig.arm->GetLocalPosition().x - 9.0f), 1.0f) << "the clip moved the arm";
    rig.hand->SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
    rig.animator->SetRuntimeAnimatorController(nullptr);
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), rig.arm->GetLocalPosition(), "arm back to its bound place");
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f) + Vector3f(5.0f, 0.0f, 0.0f), rig.arm->GetPosition(),
               "its world place follows");
    ExpectNear(Vector3f(0.0f, 0.25f, 0.0f), rig.hand->GetLocalPosition(), "the constant hand is not bound");
    ExpectNear(Vector3f(5.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "root untouched");
}

// An Animator without avatar evaluates into records of an empty avatar constant of its own. Any one
// of their blocks refused (the constant's, a record's, the bindings' values or mask): one error,
// the Animator not initialised and not set up again by the next Prepare (no error a frame), and
// nothing left once it is cleared; the next rebind with memory binds it whole, without a message.
TEST_F(AnimatorFrameTest, AnAnimatorWhoseAvatarRecordsAreRefusedLogsOnceAndLeavesNothing)
{
    GameObject& root = CreateGameObject("Solo", "Transform", nullptr);
    m_Roots.push_back(&root);
    Animator& animator = *static_cast<Animator*>(AddComponent(root, "Animator"));
    ASSERT_TRUE(animator.Prepare()) << "no avatar, a hierarchy: an empty avatar constant of its own";
    animator.ClearObject();
    const size_t allocators = PlayableAllocator::GetLiveAllocatorCount();
    int refused = 0;
    for (int granted = 0; granted < 64; ++granted)
    {
        SCOPED_TRACE(granted);
        LogCapture log;
        PlayableAllocator::RefuseOneAfter(granted);
        animator.Rebind(false);
        PlayableAllocator::RefuseAfter(-1);
        if (animator.IsInitialized())
        {
            EXPECT_EQ("", log.Text()) << "nothing refused";
            break;
        }
        ++refused;
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size()) << log.Text();
        EXPECT_EQ("The Animator could not make its avatar's records: out of memory",
                  lines[0].text.substr(0, lines[0].text.find('\n')));
        EXPECT_EQ(kLogTypeError, lines[0].type);
        EXPECT_FALSE(animator.Prepare());
        EXPECT_FALSE(animator.Prepare());
        EXPECT_EQ(1u, log.Lines().size()) << "not asked for again";
        animator.ClearObject();
        EXPECT_EQ(allocators, PlayableAllocator::GetLiveAllocatorCount()) << "every block given back";
        animator.Rebind(false);
        EXPECT_TRUE(animator.IsInitialized());
        EXPECT_EQ(1u, log.Lines().size());
        animator.ClearObject();
    }
    EXPECT_GE(refused, 8) << "the constant, the four records, the motion output, values and mask";
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A sample leaves the controller's parameters as the sampled clip's curves drive them: a curve named
// like "Speed" on the Animator gives its value at the sampled time, a parameter no curve drives keeps
// its default; nothing is there before a sample, and a name that is no parameter is refused.
TEST_F(AnimatorFrameTest, ASamplesCurvesDriveTheControllersParametersItReadsBack)
{
    const std::vector<AnimationClip*> clips = HoldingTestController();
    auto* drive =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    GenericBinding speed;
    speed.attribute = AnimatorNameID("Speed");
    speed.classID = 95; // the Animator
    FillFieldClip(*drive, {speed}, 1.0f, [](float t, float* out) { out[0] = 2.0f * t; });
    const Rig rig = NewRig();
    PlayerLoop();
    float value = 9.0f;
    EXPECT_EQ(Animator::kAnimatorNotInitialized, rig.animator->GetFloatFromSample(int(AnimatorNameID("Speed")), value));
    EXPECT_EQ(0.0f, value);
    ASSERT_TRUE(rig.animator->Sample(*drive, 0.5f));
    EXPECT_EQ(Animator::kParameterIsValid, rig.animator->GetFloatFromSample(int(AnimatorNameID("Speed")), value));
    EXPECT_NEAR(1.0f, value, 1e-5f);
    EXPECT_EQ(Animator::kParameterIsValid, rig.animator->GetFloat(int(AnimatorNameID("Speed")), value));
    EXPECT_EQ(1.0f, value) << "the playing controller's own parameter is untouched";
    EXPECT_EQ(Animator::kParameterDoesNotExist, rig.animator->GetFloatFromSample(int(AnimatorNameID("Nope")), value));
    ASSERT_TRUE(rig.animator->Sample(*m_Clip, 0.5f));
    EXPECT_EQ(Animator::kParameterIsValid, rig.animator->GetFloatFromSample(int(AnimatorNameID("Speed")), value));
    EXPECT_EQ(1.0f, value) << "no curve drives it: the default";
    DestroySingleObject(drive);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

TEST_F(AnimatorFrameTest, AParameterAPlayingClipsCurveDrivesRefusesWritesAndReadsTheCurve)
{
    // Idle's clip holds the "Speed" curve at 0.5; the parameter's default is 1.
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 2; ++i)
        clips.push_back(static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
    GenericBinding speed;
    speed.attribute = AnimatorNameID("Speed");
    speed.classID = 95; // the Animator
    FillFieldClip(*clips[0], {speed}, 1.0f, [](float, float* out) { out[0] = 0.5f; });
    FillPositionClip(*clips[1], Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f), 1.0f);
    SetTestController(Controller(), TestControllerDescription(), clips);
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    Animator& animator = *rig.animator;
    const int speedID = int(AnimatorNameID("Speed")), openID = int(AnimatorNameID("Open"));

    EXPECT_EQ(int(Animator::kParameterIsControlledByCurve), animator.ParameterControlledByCurve(speedID));
    EXPECT_EQ(int(Animator::kParameterIsValid), animator.ParameterControlledByCurve(openID));
    EXPECT_EQ(int(Animator::kParameterDoesNotExist),
              animator.ParameterControlledByCurve(int(AnimatorNameID("Nowhere"))));
    // Writes: the curve is told before the kind; reads tell the kind.
    EXPECT_EQ(int(Animator::kParameterIsControlledByCurve), animator.SetFloat(speedID, 3.0f));
    EXPECT_EQ(int(Animator::kParameterIsControlledByCurve), animator.SetInteger(speedID, 3));
    int asInteger = 7;
    EXPECT_EQ(int(Animator::kParameterMismatchType), animator.GetInteger(speedID, asInteger));
    EXPECT_EQ(0, asInteger);

    PlayerLoop();
    float value = 0.0f;
    EXPECT_EQ(int(Animator::kParameterIsValid), animator.GetFloat(speedID, value));
    EXPECT_NEAR(0.5f, value, 1e-5f) << "the evaluated curve, not the default";
    EXPECT_EQ(int(Animator::kParameterIsControlledByCurve), animator.SetFloat(speedID, 3.0f));
    PlayerLoop();
    EXPECT_EQ(int(Animator::kParameterIsValid), animator.GetFloat(speedID, value));
    EXPECT_NEAR(0.5f, value, 1e-5f);

    LogCapture log;
    animator.GetControllerPlayable()->ValidateParameterString(animator.SetFloat(speedID, 3.0f), "Speed");
    const auto lines = log.Lines();
    ASSERT_EQ(1u, lines.size()) << log.Text();
    EXPECT_NE(std::string::npos, lines[0].text.find("Parameter 'Speed' is controlled by a curve.")) << lines[0].text;
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

// Animators on real frames of the player loop: a controller's clip moves the transform its curve
// names by the clip's time, leaves the others as they were, evaluates alike on 1, 2 and 8 workers,
// and the stored form reads back with its settings (an old one's physics flag as update mode 1).
#include "Runtime/Animation/Tests/AnimatorFrameTest.h"

namespace AnimatorTests
{
TEST_F(AnimatorFrameTest, AControllersClipMovesTheTransformItNamesByTheClipsTime)
{
    const Rig rig = NewRig();
    ASSERT_TRUE(rig.animator->IsInitialized());
    ASSERT_NE(nullptr, rig.animator->GetPlayableController()) << "an enabled Animator plays its controller";
    for (int frame = 1; frame <= 12; ++frame)
    {
        PlayerLoop();
        const float time = rig.animator->GetControllerPlayable()->GetStateTime();
        EXPECT_NEAR(float(frame * kStep), time, 1e-5f) << "the state advances by each frame's delta";
        const float f = std::fmin(time, 1.0f);
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * f, rig.arm->GetLocalPosition(), "arm");
        ExpectNear(Vector3f(5.0f, 0.0f, 0.0f), rig.root->GetLocalPosition(), "root untouched");
        ExpectNear(Vector3f(0.0f, 0.5f, 0.0f), rig.hand->GetLocalPosition(), "hand untouched");
    }
    // Twice the speed: the controller takes it at once, the state moves two steps a frame.
    rig.animator->SetSpeed(2.0f);
    const float before = rig.animator->GetControllerPlayable()->GetStateTime();
    PlayerLoop();
    PlayerLoop();
    EXPECT_NEAR(before + float(4.0 * kStep), rig.animator->GetControllerPlayable()->GetStateTime(), 1e-5f);
    // Disabled, it is neither advanced nor written.
    rig.animator->SetEnabled(false);
    rig.arm->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
    PlayerLoop();
    ExpectNear(Vector3f(7.0f, 7.0f, 7.0f), rig.arm->GetLocalPosition(), "a disabled Animator writes nothing");
}

// Sampling through an Animator: the clip (held only in its runtime form) poses the hierarchy at the
// time it is held to, constant curves included, with no controller and no frame; the world pose
// follows at once. A legacy clip is refused, and the one-shot sampling then binds its curves itself
// (it has none, so nothing moves).
TEST_F(AnimatorFrameTest, AnAnimatorSamplesAClipsRuntimeFormAtItsHeldTime)
{
    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    m_Roots.push_back(&root);
    Transform* arm = CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>();
    Transform* hand = CreateGameObject("Hand", "Transform", nullptr).QueryComponent<Transform>();
    arm->SetParent(root.QueryComponent<Transform>());
    hand->SetParent(arm);
    Animator* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
    const struct
    {
        float time;
        float share;
    } cases[] = {{0.25f, 0.25f}, {3.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        arm->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
        hand->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
        (void)hand->GetPosition(); // the world pose is current before the sample
        SampleAnimation(root, *m_Clip, c.time, 0);
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * c.share, arm->GetLocalPosition(), "arm");
        ExpectNear(Vector3f(0.0f, 0.5f, 0.0f), hand->GetLocalPosition(), "the constant hand");
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * c.share + Vector3f(0.0f, 0.5f, 0.0f), hand->GetPosition(),
                   "the hand's world position");
    }
    SampleEulerHint(*arm, *m_Clip, 0.5f);
    ExpectNear(kArmFrom, arm->GetLocalPosition(), "a hint moves nothing");

    m_Clip->SetLegacy(true);
    arm->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    EXPECT_FALSE(animator->Sample(*m_Clip, 0.5f));
    SampleAnimation(root, *m_Clip, 0.5f, 0);
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), arm->GetLocalPosition(), "a legacy clip without curves");
}

// A second layer at half weight over the first: an override layer moves the arm half way to its
// own clip's position, an additive one adds half its clip's difference from the clip's reference
// pose (not from the arm's default position).
TEST_F(AnimatorFrameTest, ALaterLayerIsLaidOverTheFirstByItsWeight)
{
    // "Lift" holds the arm at (0, 10, 0).
    const Vector3f lifted(0.0f, 10.0f, 0.0f);
    auto* lift =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    lift->SetName("Lift");
    va::ClipDraft curves;
    curves.m_DenseClip.m_FrameCount = 2;
    curves.m_DenseClip.m_CurveCount = 3;
    curves.m_DenseClip.m_SampleRate = 1.0f;
    curves.m_DenseClip.m_SampleArray = {lifted.x, lifted.y, lifted.z, lifted.x, lifted.y, lifted.z};
    auto muscle = va::MuscleClipBlob();
    muscle.SetClip(curves);
    // Its reference pose holds the arm at (0, 4, 0).
    for (int c = 0; c < 3; ++c)
        muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(), {lifted[c], lifted[c]});
    ASSERT_TRUE(muscle->m_ValueArrayReferencePose.Assign(muscle.Allocator(), {0.0f, 4.0f, 0.0f}));
    AnimationClip::ClipBindingConstant bindings;
    bindings.genericBindings = {TransformBinding(PathHash("Arm"), kBindPosition)};
    lift->SetMuscleClip(std::move(muscle), 64, bindings);

    const Vector3f reference(0.0f, 4.0f, 0.0f);
    for (const uint32_t blending : {0u, 1u})
    {
        SCOPED_TRACE(blending);
        // One machine per layer, each one state playing its clip.
        va::ControllerConstant constant;
        for (uint32_t i = 0; i < 2; ++i)
        {
            va::BlendTreeNodeConstant leaf;
            leaf.m_ClipID = i;
            leaf.m_Duration = 1.0f;
            va::BlendTreeConstant tree;
            tree.m_NodeArray.Assign(TestControllerBlocks(), {leaf});
            sm::StateConstant state;
            state.m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {0});
            state.m_BlendTreeConstantArray.Assign(TestControllerBlocks(), {tree});
            sm::StateMachineConstant machine;
            machine.m_StateConstantArray.Assign(TestControllerBlocks(), {state});
            constant.m_StateMachineArray.PushBack(TestControllerBlocks(), machine);
            va::LayerConstant layer;
            layer.m_StateMachineIndex = i;
            layer.m_DefaultWeight = i == 0 ? 0.0f : 0.5f; // layer 0 counts whole whatever it stores
            layer.m_LayerBlendingMode = i == 0 ? 0 : blending;
            constant.m_LayerArray.PushBack(TestControllerBlocks(), layer);
        }
        Controller().SetAnimationClips({m_Clip, lift});
        Controller().SetAsset(constant);
        const Rig rig = NewRig();
        ASSERT_TRUE(rig.animator->IsInitialized());
        for (int frame = 1; frame <= 6; ++frame)
        {
            PlayerLoop();
            const float f = float(frame * kStep);
            const Vector3f moved = kArmFrom + (kArmTo - kArmFrom) * f;
            const Vector3f expected =
                blending == 0 ? moved + (lifted - moved) * 0.5f : moved + (lifted - reference) * 0.5f;
            ExpectNear(expected, rig.arm->GetLocalPosition(), "arm");
        }
        if (blending != 0)
            continue;
        // A script's weight takes the stored one's place from the next frame: at 0 the layer is gone.
        EXPECT_EQ(0.5f, rig.animator->GetLayerWeight(1));
        rig.animator->SetLayerWeight(1, 0.0f);
        EXPECT_EQ(0.0f, rig.animator->GetLayerWeight(1));
        PlayerLoop();
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(7 * kStep), rig.arm->GetLocalPosition(), "arm alone");
        LogCapture log;
        EXPECT_EQ(0.0f, rig.animator->GetLayerWeight(2));
        EXPECT_FALSE(rig.animator->IsInTransition(0));
        EXPECT_EQ(2, rig.animator->GetLayerCount());
        EXPECT_EQ(1u, log.Count()) << log.Text();
        EXPECT_NE(std::string::npos, log.Text().find("Invalid Layer Index '2'")) << log.Text();
    }
    DestroySingleObject(lift);
}

// Each update mode advances the state by its own clock: game time, the fixed steps, or unscaled
// time (which a time scale of 0 does not stop); the transform follows in every mode.
TEST_F(AnimatorFrameTest, EachUpdateModeAdvancesTheStateByItsOwnClock)
{
    static int s_FixedSteps;
    s_FixedSteps = 0;
    gPlayerLoopCallbacks.FixedUpdateScriptRunBehaviourFixedUpdate = [] { ++s_FixedSteps; };
    m_Clock.Time().SetTimeScale(0.5f);
    const Rig game = NewRig(), physics = NewRig(), unscaled = NewRig();
    physics.animator->SetUpdateMode(Animator::kUpdateWithPhysics);
    unscaled.animator->SetUpdateMode(Animator::kUpdateWithUnscaledTime);
    double gameTime = 0.0, unscaledTime = 0.0;
    const int frames = 6;
    for (int frame = 0; frame < frames; ++frame)
    {
        if (frame == 3)
            m_Clock.Time().SetTimeScale(0.0f);
        PlayerLoop();
        gameTime += double(m_Clock.Time().GetDeltaTime());
        unscaledTime += double(float(m_Clock.Time().GetUnscaledDeltaTime()));
    }
    ASSERT_GT(s_FixedSteps, 0);
    const double fixedTime = double(m_Clock.Time().GetFixedDeltaTime()) * s_FixedSteps;
    const struct
    {
        const char* name;
        const Rig& rig;
        double time;
    } cases[] = {{"game time", game, gameTime}, {"physics", physics, fixedTime}, {"unscaled", unscaled, unscaledTime}};
    for (const auto& c : cases)
    {
        const float time = c.rig.animator->GetControllerPlayable()->GetStateTime();
        EXPECT_NEAR(c.time, time, 1e-4) << c.name;
        const float f = std::fmin(time, 1.0f);
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * f, c.rig.arm->GetLocalPosition(), c.name);
    }
    EXPECT_NE(gameTime, unscaledTime);
}

// Rotations and scales reach the transforms: a streamed quaternion blended linearly and written
// normalised, a dense scale, and a constant euler rotation in degrees on the root.
TEST_F(AnimatorFrameTest, RotationsAndScalesOfEveryEncodingAreWrittenToTheirTransforms)
{
    va::ClipDraft clip;
    // Arm: from the identity towards a quarter turn about y over one second.
    const float s45 = std::sqrt(0.5f);
    const float from[4] = {0.0f, 0.0f, 0.0f, 1.0f}, to[4] = {0.0f, s45, 0.0f, s45};
    std::vector<std::vector<va::StreamedKey>> rotation(4);
    for (int c = 0; c < 4; ++c)
        rotation[size_t(c)] = {va::StreamedKey{0.0f, 0.0f, 0.0f, to[c] - from[c], from[c]}};
    clip.m_StreamedClip = va::BuildStreamedClip(rotation);
    clip.m_DenseClip = {2, 3, 1.0f, 0.0f, {1, 1, 1, 3, 2, 1}};
    clip.m_ConstantClip.data = {0.0f, 90.0f, 0.0f};
    auto muscle = va::MuscleClipBlob();
    muscle.SetClip(clip);
    AnimationClip::ClipBindingConstant bindings;
    GenericBinding root;
    root.classID = 4;
    root.attribute = kBindEulerRotation;
    bindings.genericBindings = {TransformBinding(PathHash("Arm"), kBindRotation),
                                TransformBinding(PathHash("Arm/Hand"), kBindScale), root};
    m_Clip->SetMuscleClip(std::move(muscle), 64, bindings);

    const Rig rig = NewRig();
    for (int frame = 0; frame < 15; ++frame)
        PlayerLoop();
    const float t = rig.animator->GetControllerPlayable()->GetStateTime();
    ASSERT_NEAR(0.5f, t, 1e-5f);
    const Quaternionf arm = Normalize(Quaternionf(0.0f, s45 * t, 0.0f, 1.0f + (s45 - 1.0f) * t));
    const Quaternionf written = rig.arm->GetLocalRotation();
    EXPECT_NEAR(arm.y, written.y, 1e-5f);
    EXPECT_NEAR(arm.w, written.w, 1e-5f);
    ExpectNear(Vector3f(1.0f + 2.0f * t, 1.0f + t, 1.0f), rig.hand->GetLocalScale(), "hand scale");
    const Quaternionf quarter = EulerToQuaternion(Vector3f(0.0f, 3.14159265358979f / 2.0f, 0.0f));
    EXPECT_NEAR(quarter.y, rig.root->GetLocalRotation().y, 1e-5f);
    EXPECT_NEAR(quarter.w, rig.root->GetLocalRotation().w, 1e-5f);
}

TEST_F(AnimatorFrameTest, WithoutAControllerNothingPlaysAndNothingIsWritten)
{
    GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    m_Roots.push_back(&root);
    Animator* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
    EXPECT_TRUE(animator->IsInitialized());
    EXPECT_EQ(nullptr, animator->GetPlayableController());
    root.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    PlayerLoop();
    ExpectNear(Vector3f(1.0f, 2.0f, 3.0f), root.QueryComponent<Transform>()->GetLocalPosition(), "root");
}

// A parameter record's typed defaults refuse another kind with the exact texts; a change tells its
// controller, whose Animators rebuild (a NaN always counts as a change, an equal value never).
TEST_F(AnimatorFrameTest, AParameterRecordRefusesAnotherKindAndTellsItsControllerOfAChange)
{
    struct Case
    {
        int32_t type;
        const char* text;
    };
    const Case refusals[] = {
        {AnimatorControllerParameterTypeInt, "Can't get DefaultFloat for a Parameter that is not of type "
                                             "AnimatorControllerParameterTypeFloat"},
        {AnimatorControllerParameterTypeInt, "Can't set DefaultFloat for a Parameter that is not of type "
                                             "AnimatorControllerParameterTypeFloat"},
        {AnimatorControllerParameterTypeBool, "Can't get DefaultInt for a Parameter that is not of type "
                                              "AnimatorControllerParameterTypeInt"},
        {AnimatorControllerParameterTypeBool, "Can't set DefaultInt for a Parameter that is not of type "
                                              "AnimatorControllerParameterTypeInt"},
        {AnimatorControllerParameterTypeFloat, "Can't get DefaultBool for a Parameter that is not of type "
                                               "AnimatorControllerParameterTypeBool or "
                                               "AnimatorControllerParameterTypeTrigger"},
        {AnimatorControllerParameterTypeFloat, "Can't set DefaultBool for a Parameter that is not of type "
                                               "AnimatorControllerParameterTypeBool or "
                                               "AnimatorControllerParameterTypeTrigger"},
    };
    for (size_t i = 0; i < std::size(refusals); ++i)
    {
        AnimatorControllerParameter parameter;
        parameter.m_Type = refusals[i].type;
        parameter.m_DefaultFloat = 2.0f;
        parameter.m_DefaultInt = 3;
        parameter.m_DefaultBool = true;
        LogCapture log;
        switch (i)
        {
        case 0:
            EXPECT_EQ(0.0f, parameter.GetDefaultFloat());
            break;
        case 1:
            parameter.SetDefaultFloat(5.0f);
            break;
        case 2:
            EXPECT_EQ(0, parameter.GetDefaultInt());
            break;
        case 3:
            parameter.SetDefaultInt(5);
            break;
        case 4:
            EXPECT_FALSE(parameter.GetDefaultBool());
            break;
        default:
            parameter.SetDefaultBool(false);
            break;
        }
        ASSERT_EQ(1u, log.Count()) << i;
        const std::string line = log.Lines()[0].text;
        EXPECT_EQ(std::string(refusals[i].text) + "\n", line.substr(0, line.find('\n') + 1)) << i;
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type) << i;
        EXPECT_EQ(2.0f, parameter.m_DefaultFloat);
        EXPECT_EQ(3, parameter.m_DefaultInt);
        EXPECT_TRUE(parameter.m_DefaultBool) << "nothing changed";
    }
    AnimatorControllerParameter trigger;
    trigger.SetType(AnimatorControllerParameterTypeTrigger);
    trigger.SetDefaultBool(true);
    EXPECT_TRUE(trigger.GetDefaultBool()) << "a trigger keeps a bool default";

    const Rig rig = NewRig();
    PlayerLoop();
    ASSERT_TRUE(rig.animator->IsInitialized());
    AnimatorControllerParameter speed;
    speed.SetName("Speed");
    speed.SetController(&Controller());
    EXPECT_EQ(&Controller(), speed.GetController());
    EXPECT_TRUE(rig.animator->IsInitialized()) << "setting the controller tells nobody";
    speed.SetDefaultFloat(0.0f);
    speed.SetName("Speed");
    speed.SetType(AnimatorControllerParameterTypeFloat);
    EXPECT_TRUE(rig.animator->IsInitialized()) << "equal values change nothing";
    speed.SetDefaultFloat(NAN);
    EXPECT_FALSE(rig.animator->IsInitialized()) << "told of the change";
    PlayerLoop();
    ASSERT_TRUE(rig.animator->IsInitialized());
    speed.SetDefaultFloat(NAN);
    EXPECT_FALSE(rig.animator->IsInitialized()) << "a NaN is never equal";
    PlayerLoop();
    speed.SetName("Run");
    EXPECT_FALSE(rig.animator->IsInitialized()) << "a new name is a change";

    // A controller that is gone: the setter stores and stops silently.
    DestroySingleObject(m_Controller);
    m_Controller = nullptr;
    LogCapture log;
    speed.SetDefaultFloat(4.0f);
    EXPECT_EQ(4.0f, speed.GetDefaultFloat());
    EXPECT_EQ(nullptr, speed.GetController());
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// The clip of a clip information that is gone reads as none.
TEST_F(AnimatorFrameTest, AClipInformationOfAClipThatIsGoneNamesNone)
{
    AnimatorClipInfo info;
    info.m_ClipInstanceID = m_Clip->GetInstanceID();
    info.m_Weight = 0.25f;
    MonoAnimatorClipInfo there;
    AnimatorClipInfoToMono(info, there);
    EXPECT_EQ(m_Clip->GetInstanceID(), there.m_ClipInstanceID);
    DestroySingleObject(m_Clip);
    m_Clip = nullptr;
    MonoAnimatorClipInfo gone;
    AnimatorClipInfoToMono(info, gone);
    EXPECT_EQ(0, gone.m_ClipInstanceID);
    EXPECT_EQ(0.25f, gone.m_Weight);
}

// Fault: a clip or a controller destroyed while an Animator played it was never heard of, and the
// Animator went on evaluating through its freed value set. Destroyed first, queried after: the
// Animator rebuilds without it and writes nothing more from it.
TEST_F(AnimatorFrameTest, AClipOrControllerDestroyedWhilePlayingIsDroppedAndNothingMoreIsWritten)
{
    for (const bool destroyController : {false, true})
    {
        const Rig rig = NewRig();
        PlayerLoop();
        ASSERT_NE(kArmFrom.x, rig.arm->GetLocalPosition().x) << "playing";
        if (destroyController)
        {
            DestroySingleObject(m_Controller);
            m_Controller = nullptr;
        }
        else
        {
            DestroySingleObject(m_Clip);
            m_Clip = nullptr;
        }
        rig.arm->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
        for (int frame = 0; frame < 3; ++frame)
            PlayerLoop();
        ExpectNear(Vector3f(7.0f, 7.0f, 7.0f), rig.arm->GetLocalPosition(),
                   destroyController ? "no controller" : "no clip");
        EXPECT_TRUE(rig.animator->IsInitialized()) << "rebuilt without it";
        DestroyObjectHighLevel(&rig.root->GetGameObject());
        m_Roots.clear();
        if (m_Clip == nullptr)
            MakeClip();
    }
}

TEST_F(AnimatorFrameTest, SixtyFourAnimatorsEvaluateAlikeOnOneTwoAndEightWorkers)
{
    std::vector<Vector3f> reference;
    for (int workers : {1, 2, 8})
    {
        DestroyJobSystem();
        CreateJobQueue("Job", "Worker", workers);
        std::vector<Rig> rigs;
        for (int i = 0; i < 64; ++i)
            rigs.push_back(NewRig());
        for (int frame = 0; frame < 5; ++frame)
            PlayerLoop();
        std::vector<Vector3f> arms;
        for (const Rig& rig : rigs)
            arms.push_back(rig.arm->GetLocalPosition());
        if (reference.empty())
            reference = arms;
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(5 * kStep), arms[0], "evaluated");
        for (size_t i = 0; i < arms.size(); ++i)
            EXPECT_TRUE(std::memcmp(&reference[i], &arms[i], sizeof(Vector3f)) == 0) << workers << " workers, " << i;
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
    }
    DestroyJobSystem();
    CreateJobSystem();
}

// The write job writes each hierarchy on a worker; an Animator nested in another's hierarchy shares
// its change bits, so the two are written on the main thread: every arm still reaches the clip's
// place.
TEST_F(AnimatorFrameTest, AnimatorsNestedInOneHierarchyAreWrittenBesideOnesOfTheirOwn)
{
    DestroyJobSystem();
    CreateJobQueue("Job", "Worker", 2);
    std::vector<Rig> rigs;
    for (int i = 0; i < 48; ++i)
        rigs.push_back(NewRig());
    // Every second rig inside the hand of the one before, the last sixteen on their own.
    for (int outer = 0; outer < 32; outer += 2)
    {
        Transform* inner = rigs[size_t(outer + 1)].root;
        inner->SetParent(rigs[size_t(outer)].hand);
        ASSERT_EQ(rigs[size_t(outer)].root->GetTransformAccess().hierarchy, inner->GetTransformAccess().hierarchy);
        // Destroyed with the rig it is in.
        std::erase(m_Roots, &inner->GetGameObject());
    }
    for (int frame = 0; frame < 4; ++frame)
        PlayerLoop();
    for (size_t i = 0; i < rigs.size(); ++i)
    {
        ASSERT_TRUE(rigs[i].animator->IsInitialized()) << i;
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float(4 * kStep), rigs[i].arm->GetLocalPosition(),
                   ("rig " + std::to_string(i)).c_str());
    }
    for (GameObject* root : m_Roots)
        DestroyObjectHighLevel(root);
    m_Roots.clear();
    DestroyJobSystem();
    CreateJobSystem();
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// Takes "OnTransformChanged" and counts what it hears.
class TransformChangeCounter : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(TransformChangeCounter, Tavlo::Component)
public:
    TransformChangeCounter(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void Listen()
    {
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<TransformChangeCounter>(), MessageIdentifier::kTransformChanged,
            [](void* receiver, int, MessageData& data)
            {
                auto* counter = static_cast<TransformChangeCounter*>(receiver);
                ++counter->heard;
                counter->lastMask = data.GetData<int>();
            },
            GetBuiltinTypeRecord("int"));
        MessageHandler::Get().ResolveCallbacks();
    }
    int heard = 0;
    int lastMask = 0;
};

// Rigs written on the workers: a component below an animated transform hears each frame's move,
// and in a rig no one hears nothing stays pending after the frame (as the main thread's delivery
// leaves it) while its hierarchy is still queued for the change systems.
TEST_F(AnimatorFrameTest, TheMovesOfRigsWrittenOnWorkersAreHeardWhereSomeoneListensAndLeaveNothingPending)
{
    TransformChangeCounter::Listen();
    DestroyJobSystem();
    CreateJobQueue("Job", "Worker", 2);
    std::vector<Rig> rigs;
    for (int i = 0; i < 12; ++i)
        rigs.push_back(NewRig());
    PlayerLoop();
    // Every third rig with a listener on the hand: the arm above it is the one animated.
    std::vector<TransformChangeCounter*> counters;
    for (size_t i = 0; i < rigs.size(); i += 3)
    {
        counters.push_back(static_cast<TransformChangeCounter*>(
            AddComponent(rigs[i].hand->GetGameObject(), "TransformChangeCounter")));
        ASSERT_NE(nullptr, counters.back());
    }
    // A change system watching every arm finds each one moved, heard or not.
    TransformChangeSystemHandle watch =
        gTransformChangeDispatch->RegisterSystem(TransformChangeDispatch::kPositionInterest);
    ASSERT_GE(watch, 0);
    for (const Rig& rig : rigs)
        rig.arm->SetIsDispatchInterested(watch, true);
    const int frames = 4;
    for (int frame = 0; frame < frames; ++frame)
    {
        PlayerLoop();
        dynamic_array<TransformAccessReadOnly> changed;
        gTransformChangeDispatch->GetAndClearChangedTransforms(watch, changed);
        std::vector<const Transform*> moved;
        for (const TransformAccessReadOnly& a : changed)
            moved.push_back(a.hierarchy->transforms[a.index]);
        for (size_t i = 0; i < rigs.size(); ++i)
            EXPECT_EQ(1, std::count(moved.begin(), moved.end(), rigs[i].arm)) << "rig " << i << ", frame " << frame;
        for (size_t i = 0; i < rigs.size(); ++i)
        {
            const TransformHierarchy& h = *rigs[i].root->GetTransformAccess().hierarchy;
            for (const Transform* t : {rigs[i].root, rigs[i].arm, rigs[i].hand})
                EXPECT_EQ(0, h.pendingChangeBits[t->GetTransformAccess().index]) << "rig " << i << ", frame " << frame;
        }
    }
    for (size_t c = 0; c < counters.size(); ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(frames, counters[c]->heard);
        EXPECT_NE(0, counters[c]->lastMask & kParentTransformChanged);
    }
    for (size_t i = 0; i < rigs.size(); ++i)
        ExpectNear(kArmFrom + (kArmTo - kArmFrom) * float((frames + 1) * kStep), rigs[i].arm->GetLocalPosition(),
                   ("rig " + std::to_string(i)).c_str());
    gTransformChangeDispatch->UnregisterSystem(watch);
    for (GameObject* root : m_Roots)
        DestroyObjectHighLevel(root);
    m_Roots.clear();
    DestroyJobSystem();
    CreateJobSystem();
}
} // namespace AnimatorTests
TAVLO_IMPLEMENT_CLASS(AnimatorTests::TransformChangeCounter, "TransformChangeCounter", "AnimatorTests", 1594,
                      kClassNone);

// Root motion on real frames: the root's own curves, target matching windows and ends, and the move
// handed to a component that takes it.
#include "Runtime/Animation/Tests/AnimatorFrameTest.h"

namespace AnimatorTests
{
// Curves on the Animator's own transform: scripts learn that they drive the root; with root motion
// applied the root's own position curve is not written (the move places the root), while the
// hierarchy below still follows its curves. Alike when the write job runs on a worker and when the
// main thread writes everything.
TEST_F(AnimatorFrameTest, AppliedRootMotionLeavesTheRootsOwnCurvesUnwritten)
{
    va::ClipDraft clip;
    clip.m_DenseClip = {2, 6, 1.0f, 0.0f, {1, 2, 3, 0, 1, 0, 5, 6, 7, 3, 2, 1}};
    auto muscle = va::MuscleClipBlob();
    muscle.SetClip(clip);
    AnimationClip::ClipBindingConstant bindings;
    bindings.genericBindings = {TransformBinding(0, kBindPosition), TransformBinding(PathHash("Arm"), kBindPosition)};
    m_Clip->SetMuscleClip(std::move(muscle), 64, bindings);
    for (const int workers : {0, 2})
        for (const bool applied : {false, true})
        {
            SCOPED_TRACE(testing::Message() << workers << " workers, applied " << applied);
            DestroyJobSystem();
            if (workers > 0)
                CreateJobQueue("Job", "Worker", workers);
            const Rig rig = NewRig();
            rig.animator->SetApplyRootMotion(applied);
            EXPECT_TRUE(rig.animator->IsRootTranslationOrRotationControllerByCurves());
            for (int frame = 0; frame < 15; ++frame)
                PlayerLoop();
            const float t = rig.animator->GetControllerPlayable()->GetStateTime();
            ExpectNear(applied ? Vector3f(5.0f, 0.0f, 0.0f)
                               : Vector3f(1.0f + 4.0f * t, 2.0f + 4.0f * t, 3.0f + 4.0f * t),
                       rig.root->GetLocalPosition(), "root");
            ExpectNear(Vector3f(3.0f * t, 1.0f + t, t), rig.arm->GetLocalPosition(), "arm");
        }
    DestroyJobSystem();
    CreateJobSystem();
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// A match window is placed in layer 0's time line from the state's loop L and fraction f: ahead of
// f it stands as asked, begun it starts at f, over it moves one loop on, which only a looping state
// takes. A second request while one is on is ignored; a zero rotation is stored as the identity.
TEST_F(AnimatorFrameTest, AMatchWindowStandsInTheLoopOfTheStatesTimeOrTheNextOneOnlyWhenItLoops)
{
    std::vector<AnimationClip*> clips(1, static_cast<AnimationClip*>(Object::Produce(
                                             TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault)));
    FillPositionClip(*clips[0], Vector3f(0.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 0.0f), 1.0f);
    const Vector3f all(1.0f, 1.0f, 1.0f), here(1.0f, 2.0f, 3.0f);
    for (const bool loops : {true, false})
    {
        SCOPED_TRACE(loops ? "looping" : "not looping");
        va::ControllerConstant constant =
            MakeTestControllerConstant(TestControllerDescription(), TestControllerBlocks());
        constant.m_StateMachineArray[0].m_StateConstantArray[0].m_Loop = loops;
        Controller().SetAnimationClips(clips);
        Controller().SetAsset(constant);
        Animator& animator = *NewRig().animator;
        // A looping state into its second loop; one that does not loop in its first (past it any
        // window would start after its end and be ignored).
        for (int frame = 0; frame < (loops ? 38 : 8); ++frame)
            PlayerLoop();
        AnimatorStateInfo info;
        ASSERT_TRUE(animator.GetAnimatorStateInfo(0, 0, info));
        const float n = info.m_NormalizedTime;
        const float whole = std::floor(n), f = n - whole;
        ASSERT_EQ(loops ? 1.0f : 0.0f, whole);
        ASSERT_GT(f, 0.1f);
        ASSERT_LT(f, 0.5f);
        struct Case
        {
            const char* name;
            float start, end, windowStart, windowEnd;
            bool onlyWhenLooping;
        };
        const Case cases[] = {
            {"ahead of f", f + 0.1f, f + 0.4f, whole + f + 0.1f, whole + f + 0.4f, false},
            {"under way", f - 0.05f, f + 0.3f, whole + f, whole + f + 0.3f, false},
            {"over", f - 0.1f, f - 0.05f, whole + f + 0.9f, whole + f + 0.95f, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            animator.MatchTarget(here, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), 0, all, 1.0f, c.start, c.end);
            if (c.onlyWhenLooping && !loops)
            {
                EXPECT_FALSE(animator.IsMatchingTarget());
                continue;
            }
            ASSERT_TRUE(animator.IsMatchingTarget());
            EXPECT_NEAR(c.windowStart, animator.GetMatchStartTime(), 1e-5f);
            EXPECT_NEAR(c.windowEnd, animator.GetTargetNormalizedTime(), 1e-5f);
            EXPECT_EQ(Quaternionf::identity(), animator.GetMatchRotation());
            animator.MatchTarget(here, Quaternionf::identity(), 0, all, 1.0f, 0.0f, c.end + 2.0f);
            EXPECT_NEAR(c.windowEnd, animator.GetTargetNormalizedTime(), 1e-5f) << "the second request is ignored";
            animator.InterruptMatchTarget(false);
        }
        DestroyObjectHighLevel(m_Roots.back());
        m_Roots.pop_back();
    }
    DestroySingleObject(clips[0]);
}

// A target set on an Animator with root motion: the clip nodes tell where the walk's root will
// stand at the target time, so the target position is that far ahead of the avatar (behind it
// once the time is past: where it stood then). The walk goes (0, 0, 0) to (3, 0, 0) in one second.
TEST_F(AnimatorFrameTest, TheTargetIsWhereTheRootMotionStandsAtTheTargetTime)
{
    const std::vector<AnimationClip*> clips = WalkingTestController(Vector3f(0.0f, 0.0f, 0.0f));
    const Rig rig = NewRig();
    Animator& animator = *rig.animator;
    animator.SetApplyRootMotion(true);
    PlayerLoop();
    animator.SetTarget(0, 0.5f);
    for (int frame = 2; frame <= 20; ++frame)
    {
        PlayerLoop();
        SCOPED_TRACE(frame);
        const float n = animator.GetControllerPlayable()->GetStateTime();
        const float ahead = 3.0f * (0.5f - n);
        ExpectNear(rig.root->GetPosition() + Vector3f(ahead, 0.0f, 0.0f), animator.GetTargetPosition(), "target");
    }
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests

namespace AnimatorTests
{
// Takes "OnAnimatorMove" on its game object and counts the calls.
class AnimatorMoveCounter : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(AnimatorMoveCounter, Tavlo::Component)
public:
    AnimatorMoveCounter(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void Listen()
    {
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<AnimatorMoveCounter>(), MessageIdentifier::kAnimatorMove,
            [](void*, int, MessageData&) { ++s_Calls; }, MessageIdentifier::kAnimatorMove.parameterType);
        MessageHandler::Get().ResolveCallbacks();
    }
    static int s_Calls;
};
int AnimatorMoveCounter::s_Calls = 0;

// Whether a component takes the move is asked again when the game object's components change:
// one added between two frames takes the move from the next frame on (the built-in path no
// longer walks the root), and once it is gone the built-in path walks the root again.
TEST_F(AnimatorFrameTest, AComponentTakingTheMoveAddedOrRemovedBetweenFramesIsHeardFromTheNextFrame)
{
    AnimatorMoveCounter::Listen();
    const std::vector<AnimationClip*> clips = WalkingTestController(Vector3f(0.0f, 0.0f, 0.0f));
    const Rig rig = NewRig();
    rig.animator->SetApplyRootMotion(true);
    GameObject& root = rig.root->GetGameObject();
    auto frames = [&](const char* phase, bool heard)
    {
        for (int frame = 0; frame < 4; ++frame)
        {
            SCOPED_TRACE(testing::Message() << phase << ", frame " << frame);
            AnimatorMoveCounter::s_Calls = 0;
            const float before = rig.root->GetPosition().x;
            PlayerLoop();
            EXPECT_EQ(heard ? 1 : 0, AnimatorMoveCounter::s_Calls);
            if (heard)
                EXPECT_FLOAT_EQ(before, rig.root->GetPosition().x) << "the taker leaves the root alone";
            else
                EXPECT_GT(rig.root->GetPosition().x, before) << "the built-in path walks the root";
        }
    };
    frames("alone", false);
    Tavlo::Component* counter = AddComponent(root, "AnimatorMoveCounter");
    ASSERT_NE(nullptr, counter);
    frames("with the taker", true);
    DestroyObjectHighLevel(counter);
    frames("taker gone", false);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace AnimatorTests
TAVLO_IMPLEMENT_CLASS(AnimatorTests::AnimatorMoveCounter, "AnimatorMoveCounter", "AnimatorTests", 1592, kClassNone);

namespace AnimatorTests
{
// The walk of (0, 0, 0) to (3, 0, 0) in one second, matched on the root between 0.1 and 0.6 of the
// state: at any frame rate the match ends in the first step that reaches 0.6, with the root exactly
// on the match position at 0.6 (a step that ends past it walks on by the rest). With zero weights
// it ends at the same step and the root walks as it would.
TEST_F(AnimatorFrameTest, AFullWeightMatchPutsTheRootOnTheTargetAtTheEndTimeAtEveryFrameRate)
{
    struct Case
    {
        double fps;
        float weight;
    };
    const Case cases[] = {{20.0, 1.0f}, {30.0, 1.0f}, {144.0, 1.0f}, {30.0, 0.0f}};
    const Vector3f goal(10.0f, 1.0f, -2.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fps << " a second, weight " << c.weight);
        m_Clock.Remove();
        m_Clock.Install(1.0 / c.fps);
        const std::vector<AnimationClip*> clips = WalkingTestController(Vector3f(3.0f, 0.0f, 0.0f));
        const Rig rig = NewRig();
        Animator& animator = *rig.animator;
        animator.SetApplyRootMotion(true);
        PlayerLoop();
        const Vector3f all(c.weight, c.weight, c.weight);
        animator.MatchTarget(goal, Quaternionf::identity(), 0, all, c.weight, 0.1f, 0.6f);
        ASSERT_TRUE(animator.IsMatchingTarget());
        const Vector3f start = rig.root->GetPosition();
        const float n0 = animator.GetControllerPlayable()->GetStateTime();
        float n = n0;
        int frames = 0;
        while (animator.IsMatchingTarget() && frames++ < 1000)
        {
            PlayerLoop();
            n = animator.GetControllerPlayable()->GetStateTime();
            ASSERT_TRUE(std::isfinite(rig.root->GetPosition().x));
        }
        EXPECT_GE(n, 0.6f - 1e-5f) << "not before the end time";
        EXPECT_LT(n, 0.6f + 1.0f / c.fps) << "in the step that reaches it";
        if (c.weight > 0.0f)
            ExpectNear(goal + Vector3f(3.0f * (n - 0.6f), 0.0f, 0.0f), rig.root->GetPosition(),
                       "on the target at 0.6, walked on from there in a step that passes it");
        else
            ExpectNear(start + Vector3f(3.0f * (n - n0), 0.0f, 0.0f), rig.root->GetPosition(), "walked as unmatched");
        DestroyObjectHighLevel(m_Roots.back());
        m_Roots.pop_back();
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
}
} // namespace AnimatorTests

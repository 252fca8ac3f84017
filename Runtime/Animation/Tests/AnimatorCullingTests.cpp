// Animator culling by the renderers of its hierarchy.
#include "Runtime/Animation/Tests/AnimatorFrameTest.h"

namespace AnimatorTests
{
// Culling by the renderers of the hierarchy: the arm and the hand carry mesh renderers, registered
// in the renderer scene and not yet seen.
class AnimatorCullingTest : public AnimatorFrameTest
{
protected:
    struct CulledRig
    {
        Rig rig;
        Renderer* arm;
        Renderer* hand;
    };
    CulledRig NewCulledRig(int mode)
    {
        const Rig rig = NewRig();
        CulledRig culled{rig, static_cast<Renderer*>(AddComponent(rig.arm->GetGameObject(), "MeshRenderer")),
                         static_cast<Renderer*>(AddComponent(rig.hand->GetGameObject(), "MeshRenderer"))};
        Renderer::UpdateAllRenderersInternal(true);
        rig.animator->SetCullingMode(mode);
        return culled;
    }
    float StateTime(const Rig& rig) const { return rig.animator->GetControllerPlayable()->GetStateTime(); }
    Vector3f ArmAt(float time) const { return kArmFrom + (kArmTo - kArmFrom) * std::fmin(time, 1.0f); }
};

TEST_F(AnimatorCullingTest, EachModeEvaluatesAndWritesAnUnseenAnimatorAsItSays)
{
    const struct
    {
        int mode;
        bool advances, writes;
    } cases[] = {{Animator::kCullingNone, true, true},
                 {Animator::kCullingSkipWrites, true, false},
                 {Animator::kCullingPause, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const CulledRig culled = NewCulledRig(c.mode);
        ASSERT_TRUE(culled.arm->IsInScene());
        EXPECT_EQ(c.mode == Animator::kCullingNone, culled.rig.animator->IsVisible());
        // Mode none registers nothing; the others track both renderers.
        EXPECT_EQ(c.mode == Animator::kCullingNone ? 0u : 2u, culled.rig.animator->GetContainedRenderers().size());
        EXPECT_EQ(c.mode != Animator::kCullingNone, culled.arm->HasEvents());
        const int expectedState = c.mode == Animator::kCullingPause ? kPlayStatePaused : kPlayStatePlaying;
        EXPECT_EQ(expectedState, culled.rig.animator->GetControllerPlayable()->GetPlayState());
        for (int frame = 0; frame < 6; ++frame)
            PlayerLoop();
        EXPECT_NEAR(c.advances ? float(6 * kStep) : 0.0f, StateTime(culled.rig), 1e-5f);
        if (c.writes)
            ExpectNear(ArmAt(float(6 * kStep)), culled.rig.arm->GetLocalPosition(), "written");
        else
            ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), culled.rig.arm->GetLocalPosition(), "never written unseen");
        // Seen: caught up and written in the call itself; a paused one steps by one frame.
        culled.hand->RendererBecameVisible();
        EXPECT_TRUE(culled.rig.animator->IsVisible());
        const float caughtUp = c.mode == Animator::kCullingPause ? float(kStep) : float(6 * kStep);
        EXPECT_NEAR(caughtUp, StateTime(culled.rig), 1e-5f);
        ExpectNear(ArmAt(caughtUp), culled.rig.arm->GetLocalPosition(), "written when seen");
        EXPECT_EQ(kPlayStatePlaying, culled.rig.animator->GetControllerPlayable()->GetPlayState());
        PlayerLoop();
        EXPECT_NEAR(caughtUp + float(kStep), StateTime(culled.rig), 1e-5f);
        ExpectNear(ArmAt(caughtUp + float(kStep)), culled.rig.arm->GetLocalPosition(), "then every frame");
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
    }
}

TEST_F(AnimatorCullingTest, ItStaysSeenWhileOneTrackedRendererIsAndPausesWhenNoneIs)
{
    const CulledRig culled = NewCulledRig(Animator::kCullingPause);
    Animator& animator = *culled.rig.animator;
    culled.arm->RendererBecameVisible();
    culled.hand->RendererBecameVisible();
    PlayerLoop();
    const float seen = StateTime(culled.rig);
    // One of the two destroyed: it leaves the list and the other still shows the Animator.
    DestroyObjectHighLevel(culled.arm);
    EXPECT_EQ(std::vector<int>{culled.hand->GetInstanceID()}, animator.GetContainedRenderers());
    EXPECT_TRUE(animator.IsVisible());
    // The other one unseen: paused, the state keeps its time.
    culled.hand->RendererBecameInvisible();
    EXPECT_FALSE(animator.IsVisible());
    EXPECT_EQ(kPlayStatePaused, animator.GetControllerPlayable()->GetPlayState());
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    EXPECT_NEAR(seen, StateTime(culled.rig), 1e-5f);
    // Culling switched off: visible, playing again.
    animator.SetCullingMode(Animator::kCullingNone);
    EXPECT_TRUE(animator.IsVisible());
    EXPECT_TRUE(animator.GetContainedRenderers().empty());
    EXPECT_FALSE(culled.hand->HasEvents()) << "its callback is gone";
    EXPECT_EQ(kPlayStatePlaying, animator.GetControllerPlayable()->GetPlayState());
    PlayerLoop();
    EXPECT_NEAR(seen + float(kStep), StateTime(culled.rig), 1e-5f);
}

TEST_F(AnimatorCullingTest, TimeStoppedOrAHierarchyWithoutRenderersIsNeverCaughtUp)
{
    // No renderer below: never seen, paused, evaluated only for its first evaluation.
    const Rig bare = NewRig();
    bare.animator->SetCullingMode(Animator::kCullingPause);
    EXPECT_FALSE(bare.animator->IsVisible());
    for (int frame = 0; frame < 4; ++frame)
        PlayerLoop();
    EXPECT_NEAR(0.0f, StateTime(bare), 1e-5f);
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), bare.arm->GetLocalPosition(), "never written");
    // Seen while time stands still: visible, but neither caught up nor playing again.
    const CulledRig culled = NewCulledRig(Animator::kCullingPause);
    m_Clock.Time().SetTimeScale(0.0f);
    PlayerLoop();
    culled.hand->RendererBecameVisible();
    EXPECT_TRUE(culled.rig.animator->IsVisible());
    EXPECT_EQ(kPlayStatePaused, culled.rig.animator->GetControllerPlayable()->GetPlayState());
    ExpectNear(Vector3f(9.0f, 9.0f, 9.0f), culled.rig.arm->GetLocalPosition(), "not caught up");
    m_Clock.Time().SetTimeScale(1.0f);
}

// Tracking is dropped while the game object is inactive and made again when it is active, or when
// a renderer is added to the Animator's own game object.
TEST_F(AnimatorCullingTest, TrackingFollowsActivationAndRenderersAddedToTheAnimatorsObject)
{
    const CulledRig culled = NewCulledRig(Animator::kCullingSkipWrites);
    GameObject& root = culled.rig.root->GetGameObject();
    ASSERT_EQ(2u, culled.rig.animator->GetContainedRenderers().size());
    root.SetSelfActive(false);
    EXPECT_TRUE(culled.rig.animator->GetContainedRenderers().empty());
    EXPECT_FALSE(culled.arm->HasEvents());
    root.SetSelfActive(true);
    EXPECT_EQ(2u, culled.rig.animator->GetContainedRenderers().size());
    EXPECT_TRUE(culled.arm->HasEvents());
    const auto* own = static_cast<Renderer*>(AddComponent(root, "MeshRenderer"));
    ASSERT_NE(nullptr, own);
    const std::vector<int>& tracked = culled.rig.animator->GetContainedRenderers();
    ASSERT_EQ(3u, tracked.size());
    EXPECT_EQ(own->GetInstanceID(), tracked.front()) << "parent before children";
}

TEST_F(AnimatorCullingTest, TheAnimatedRenderersAreTheMaterialBindingsTargetsInOrderOnceInARow)
{
    const CulledRig culled = NewCulledRig(Animator::kCullingNone);
    TavloEngine::Animation::AnimatorGenericBindingConstant bindings;
    const uint32_t material = 22, slot = 21;
    auto curve = [&](uint32_t kind, Object* target)
    {
        BoundCurve bound;
        bound.kind = kind;
        bound.targetObject = target;
        bindings.genericBindings.push_back(bound);
    };
    curve(material, culled.arm);
    curve(material, culled.arm);
    curve(slot, culled.hand);
    curve(material, nullptr);
    curve(material, culled.hand);
    curve(material, culled.arm);
    std::vector<int> renderers;
    Animator::CollectAnimatedRenderers(bindings, renderers);
    EXPECT_EQ(
        (std::vector<int>{culled.arm->GetInstanceID(), culled.hand->GetInstanceID(), culled.arm->GetInstanceID()}),
        renderers);
}

// A clip that animates the arm renderer's "_Glossiness" (a stored curve of the renderer class's
// material-property kind): the Animator writes it into the renderer's own property values, counts
// the renderer as animated, and clears its values when the Animator's object is deactivated.
TEST_F(AnimatorCullingTest, DeactivationClearsThePropertyValuesItsClipsAnimated)
{
    InitializeRendererAnimationBindingInterface();
    const IAnimationBinding* material =
        TavloEngine::Animation::GenericAnimationBindingCache::Get().GetCustomBinding(22);
    ASSERT_NE(nullptr, material);
    GenericBinding gloss;
    ASSERT_TRUE(material->GenerateBinding("material._Glossiness", false, gloss));
    gloss.path = PathHash("Arm");
    gloss.classID = uint16_t(TypeOf<Renderer>()->GetPersistentTypeID());
    gloss.customType = 22;
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    va::ClipDraft dense;
    dense.m_DenseClip.m_FrameCount = 2;
    dense.m_DenseClip.m_CurveCount = 1;
    dense.m_DenseClip.m_SampleRate = 1.0f;
    dense.m_DenseClip.m_SampleArray = {0.25f, 0.75f};
    auto muscle = va::MuscleClipBlob();
    muscle.SetClip(dense);
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    AnimationClip::ClipBindingConstant bindings;
    bindings.genericBindings = {gloss};
    clip->SetMuscleClip(std::move(muscle), 64, bindings);
    // The fixture's controller plays it in the place of its own clip.
    DestroySingleObject(m_Clip);
    m_Clip = clip;
    const CulledRig culled = NewCulledRig(Animator::kCullingNone);
    culled.rig.animator->Rebind(false); // bound again with the renderers there
    ASSERT_TRUE(culled.rig.animator->IsInitialized());
    EXPECT_EQ(std::vector<int>{culled.arm->GetInstanceID()}, culled.rig.animator->GetAnimatedRenderers());
    PlayerLoop();
    ASSERT_NE(nullptr, culled.arm->GetCustomProperties()) << "written by the clip";
    EXPECT_EQ(nullptr, culled.hand->GetCustomProperties());
    culled.rig.root->GetGameObject().SetSelfActive(false);
    EXPECT_EQ(nullptr, culled.arm->GetCustomProperties()) << "cleared with the Animator";
    EXPECT_TRUE(culled.rig.animator->GetAnimatedRenderers().empty());
}
} // namespace AnimatorTests

// An override controller plays its controller's states with some clips replaced: an Animator on it
// moves by the override, goes back to the controller's clip when the override is cleared, and
// follows a change of the controller itself. Nesting override controllers is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class AnimatorOverrideControllerTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        m_Clock.Install(1.0 / 30.0);
        m_Slide = NewClip("Slide", Vector3f(2.0f, 0.0f, 0.0f));
        m_Rest = NewClip("Rest", Vector3f(0.0f, 0.0f, 0.0f));
        m_Up = NewClip("Up", Vector3f(0.0f, 2.0f, 0.0f));
        m_Controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        TestControllerDescription description;
        description.stateNames = {"Slide", "Rest"};
        SetTestController(*m_Controller, description, {m_Slide, m_Rest});
        m_Override = static_cast<AnimatorOverrideController*>(
            Object::Produce(TypeOf<AnimatorOverrideController>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Override->SetName("Override");
        m_Override->SetAnimatorController(m_Controller);
    }
    void TearDown() override
    {
        // Latest first: the Animator, then what it plays.
        if (m_Root != nullptr)
            DestroyObjectHighLevel(m_Root);
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
        for (Object* object : std::vector<Object*>{m_Override, m_Controller, m_Up, m_Rest, m_Slide})
        {
            if (object != nullptr)
                DestroySingleObject(object);
        }
        m_Clock.Remove();
        RuntimeStartupTest::TearDown();
    }
    AnimationClip* NewClip(const char* name, const Vector3f& to)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        FillPositionClip(*clip, Vector3f(0.0f, 0.0f, 0.0f), to, 1.0f);
        return clip;
    }
    Animator& Play(RuntimeAnimatorController& controller)
    {
        m_Root = &CreateGameObject("Root", "Transform", nullptr);
        m_Animator = static_cast<Animator*>(AddComponent(*m_Root, "Animator"));
        m_Animator->SetRuntimeAnimatorController(&controller);
        return *m_Animator;
    }
    Vector3f Step(float delta)
    {
        m_Animator->UpdateWithDelta(delta);
        return m_Root->QueryComponent<Transform>()->GetLocalPosition();
    }

    DirectorFrameClock m_Clock;
    AnimationClip* m_Slide = nullptr;
    AnimationClip* m_Rest = nullptr;
    AnimationClip* m_Up = nullptr;
    AnimatorController* m_Controller = nullptr;
    AnimatorOverrideController* m_Override = nullptr;
    GameObject* m_Root = nullptr;
    Animator* m_Animator = nullptr;
};

// Stored data may name another override controller, which no call can: the loader's reference pass
// points an override at another one.
class RedirectReference : public ReferenceFunctor
{
public:
    RedirectReference(int from, int to) : m_From(from), m_To(to) {}
    int GenerateInstanceID(int instanceID, TransferMetaFlags) override
    {
        return instanceID == m_From ? m_To : instanceID;
    }

private:
    int m_From;
    int m_To;
};

void LoadOverriding(AnimatorOverrideController& override, const Object& from, const Object& to)
{
    RedirectReference redirect(from.GetInstanceID(), to.GetInstanceID());
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.SetGenerateIDFunctor(&redirect);
    static_cast<Object&>(override).VirtualRedirectTransfer(remap);
    override.AwakeFromLoad(kDefaultAwakeFromLoad);
}

TEST_F(AnimatorOverrideControllerTest, TheClipListAnswersByNameWithTheOverrideInTheControllersPlace)
{
    EXPECT_EQ((std::vector<AnimationClip*>{m_Slide, m_Rest}), m_Override->GetAnimationClips());
    EXPECT_EQ(m_Slide, m_Override->GetClip("Slide", true));
    m_Override->SetClip("Slide", m_Up);
    m_Override->SetClip("Slide", m_Up);
    m_Override->SetClip("Missing", m_Rest);
    EXPECT_EQ(1u, m_Override->GetClips().size());
    EXPECT_EQ((std::vector<AnimationClip*>{m_Up, m_Rest}), m_Override->GetAnimationClips());
    EXPECT_EQ((std::vector<AnimationClip*>{m_Up, m_Rest}), m_Override->GetOverrideClips());
    EXPECT_EQ(m_Up, m_Override->GetClip("Slide", false));
    EXPECT_EQ(m_Rest, m_Override->GetClip("Rest", false));
    EXPECT_EQ(nullptr, m_Override->GetClip("Missing", true));
    // A pair without an override plays the controller's clip again.
    m_Override->SetClip("Slide", nullptr);
    EXPECT_EQ(m_Slide, m_Override->GetClip("Slide", true));
    EXPECT_EQ(nullptr, m_Override->GetClip("Slide", false));
    EXPECT_EQ((std::vector<AnimationClip*>{nullptr, m_Rest}), m_Override->GetOverrideClips());
    EXPECT_EQ(m_Controller->GetAsset(), m_Override->GetAsset());
    EXPECT_EQ(m_Controller, AnimatorOverrideController::GetEffectiveController(m_Override));
    // Another override controller cannot be overridden.
    auto* nested = static_cast<AnimatorOverrideController*>(
        Object::Produce(TypeOf<AnimatorOverrideController>(), 0, kMemBaseObject, kCreateObjectDefault));
    nested->SetName("Nested");
    LogCapture log;
    nested->SetAnimatorController(m_Override);
    EXPECT_NE(std::string::npos, log.Text().find("Cannot nest AnimatorOverrideController 'Override' with 'Nested'."))
        << log.Text();
    EXPECT_EQ(nullptr, nested->GetAnimatorController());
    EXPECT_EQ(nullptr, nested->GetAsset());
    EXPECT_TRUE(nested->GetAnimationClips().empty());
    DestroySingleObject(nested);
}

TEST_F(AnimatorOverrideControllerTest, AnAnimatorOnTheOverrideMovesByTheClipThatReplacesTheControllers)
{
    m_Override->SetClip("Slide", m_Up);
    Play(*m_Override);
    // Half a second of the 1 s clip that moves up by 2.
    Vector3f at = Step(0.5f);
    EXPECT_NEAR(0.0f, at.x, 1e-4f);
    EXPECT_NEAR(1.0f, at.y, 1e-4f);
    // Cleared: the Animator rebinds and plays the controller's own clip.
    m_Override->SetClip("Slide", nullptr);
    at = Step(0.25f);
    EXPECT_NEAR(0.5f, at.x, 1e-4f);
    EXPECT_NEAR(0.0f, at.y, 1e-4f);
    // A change of the controller reaches the Animator through the override.
    m_Override->SetClip("Slide", m_Up);
    m_Controller->SetAnimationClips({m_Rest});
    EXPECT_EQ((std::vector<AnimationClip*>{m_Rest}), m_Override->GetAnimationClips());
    at = Step(0.25f);
    EXPECT_NEAR(0.0f, at.x, 1e-4f);
    EXPECT_NEAR(0.0f, at.y, 1e-4f);
}

// By the clip itself the list answers as by name; a clip the controller lacks, or none, changes and
// answers nothing. Pairs set without clearing take effect once the controller is made dirty.
TEST_F(AnimatorOverrideControllerTest, ByTheClipItselfTheListAnswersAsByNameAndAClipItLacksChangesNothing)
{
    m_Override->SetClip(m_Up, m_Rest, true);
    m_Override->SetClip(nullptr, m_Rest, true);
    EXPECT_TRUE(m_Override->GetClips().empty());
    EXPECT_EQ(nullptr, m_Override->GetClip(m_Up, true));
    EXPECT_EQ(nullptr, m_Override->GetClip(nullptr, false));
    EXPECT_EQ(m_Slide, m_Override->GetClip(m_Slide, true));

    Play(*m_Override);
    Vector3f at = Step(0.5f);
    EXPECT_NEAR(1.0f, at.x, 1e-4f);
    m_Override->SetClip(m_Slide, m_Up, false);
    m_Override->ManualDirty();
    EXPECT_EQ(m_Up, m_Override->GetClip(m_Slide, false));
    EXPECT_EQ(m_Up, m_Override->GetClip(m_Slide, true));
    EXPECT_EQ(m_Rest, m_Override->GetClip(m_Rest, true));
    EXPECT_EQ((std::vector<AnimationClip*>{m_Slide, m_Rest}), m_Override->GetOriginalClips());
    at = Step(0.25f);
    EXPECT_NEAR(0.0f, at.x, 1e-4f);
    EXPECT_NEAR(0.5f, at.y, 1e-4f);
}

// A loaded override of an override plays the controller behind both with both lists applied; two
// that override each other answer as without controller at once, and news of a change stops when
// it comes round.
TEST_F(AnimatorOverrideControllerTest, ALoadedChainOfOverridesResolvesAndALoopAnswersAsWithoutController)
{
    auto* outer = static_cast<AnimatorOverrideController*>(
        Object::Produce(TypeOf<AnimatorOverrideController>(), 0, kMemBaseObject, kCreateObjectDefault));
    outer->SetAnimatorController(m_Controller);
    outer->SetClip("Rest", m_Up);
    m_Override->SetClip("Slide", m_Up);
    LoadOverriding(*outer, *m_Controller, *m_Override);
    ASSERT_EQ(m_Override, outer->GetAnimatorController());
    EXPECT_EQ(m_Controller, AnimatorOverrideController::GetEffectiveController(outer));
    EXPECT_EQ(m_Controller->GetAsset(), outer->GetAsset());
    // The inner override's clips are the outer one's originals: "Slide" by the inner pair, "Rest"
    // by the outer one.
    EXPECT_EQ((std::vector<AnimationClip*>{m_Up, m_Rest}), outer->GetOriginalClips());
    EXPECT_EQ((std::vector<AnimationClip*>{m_Up, m_Up}), outer->GetAnimationClips());
    EXPECT_NE(nullptr, outer->GetAnimationSetBindings());

    LoadOverriding(*m_Override, *m_Controller, *outer);
    ASSERT_EQ(outer, m_Override->GetAnimatorController());
    for (AnimatorOverrideController* looped : {outer, m_Override})
    {
        EXPECT_EQ(nullptr, AnimatorOverrideController::GetEffectiveController(looped));
        EXPECT_EQ(nullptr, looped->GetAsset());
        EXPECT_EQ(nullptr, looped->GetAnimationSetBindings());
        EXPECT_TRUE(looped->GetAnimationClips().empty());
        EXPECT_TRUE(looped->GetOriginalClips().empty());
        EXPECT_TRUE(looped->GetBehaviours().empty());
        EXPECT_TRUE(looped->StringFromID(1).empty());
        EXPECT_FALSE(looped->HasMultiThreadedStateMachine());
        // Without a controller the pairs are dropped.
        EXPECT_TRUE(looped->GetClips().empty());
    }
    outer->ManualDirty();
    Play(*m_Override);
    const Vector3f at = Step(0.5f);
    EXPECT_EQ(0.0f, at.x);
    EXPECT_EQ(0.0f, at.y);
    DestroyObjectHighLevel(m_Root);
    m_Root = nullptr;
    DestroySingleObject(outer);
}
} // namespace

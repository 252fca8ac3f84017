// Legacy animation events reach scripts, which may change the component while its state fires.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class LegacyAnimationEventsTest : public ObjectApiScriptTest
{
protected:
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        for (MonoScript* asset : m_ScriptAssets)
            DestroySingleObject(asset);
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
    }
    AnimationClip& Clip(const char* name)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        clip->SetWrapMode(2);
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 0.0f, 0.0f)));
        clip->AddPositionCurve(curve, "");
        m_Clips.push_back(clip);
        return *clip;
    }

    GameObject* m_GameObject = nullptr;
    std::vector<AnimationClip*> m_Clips;
    std::vector<MonoScript*> m_ScriptAssets;
};

// Removing the clip whose state is firing deleted that state under the handler: now the state is
// only marked, stops firing, and is deleted once its update is over.
TEST_F(LegacyAnimationEventsTest, AHandlerRemovingTheFiringStatesClipLeavesItToBeDeletedAfterItsUpdate)
{
    AnimationClip& swing = Clip("Swing");
    AnimationClip& keep = Clip("Keep");
    for (const auto& [time, method] : {std::pair<float, const char*>{0.2f, "RemoveOwnClip"}, {0.4f, "AfterRemoval"}})
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = method;
        swing.GetEvents().push_back(event);
    }
    m_GameObject = &CreateGameObject("Legacy", "Transform", nullptr);
    auto* animation = static_cast<Animation*>(AddComponent(*m_GameObject, "Animation"));
    ASSERT_NE(nullptr, animation);
    animation->SetClip(&swing);
    animation->SetClips({PPtr<AnimationClip>(&swing), PPtr<AnimationClip>(&keep)});
    AddFixtureScript(*m_GameObject, "LegacyClipRemover", m_ScriptAssets);
    ASSERT_TRUE(animation->Play(Animation::kStopAll));
    ASSERT_EQ(2u, animation->GetAnimationStates().size());
    AnimationState* playing = animation->GetState("Swing");
    ASSERT_NE(nullptr, playing);

    LogCapture log;
    animation->UpdateAnimation(playing->GetTimeDouble() + 0.5);
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("LegacyClipRemover removed, clips 1")) << text;
    EXPECT_EQ(std::string::npos, text.find("fired after the removal")) << text;
    ASSERT_EQ(1u, animation->GetAnimationStates().size());
    EXPECT_EQ("Keep", animation->GetAnimationStates()[0]->GetName());
    EXPECT_EQ(1, animation->GetClipCount());
    // Outside an update a removal deletes at once.
    animation->RemoveClip(keep);
    EXPECT_TRUE(animation->GetAnimationStates().empty());
}

// A state firing its clip's events hands itself to a method taking the event: the script sees the
// component's state of that name as the sender; the stored event never keeps it, and the same
// event fired for no state names none.
TEST_F(LegacyAnimationEventsTest, AStateFiringAnEventIsItsSenderForAMethodTakingTheEvent)
{
    AnimationClip& swing = Clip("Swing");
    AnimationEvent event;
    event.time = 0.3f;
    event.functionName = "Sent";
    swing.GetEvents().push_back(event);
    m_GameObject = &CreateGameObject("Legacy", "Transform", nullptr);
    auto* animation = static_cast<Animation*>(AddComponent(*m_GameObject, "Animation"));
    ASSERT_NE(nullptr, animation);
    animation->SetClip(&swing);
    animation->SetClips({PPtr<AnimationClip>(&swing)});
    AddFixtureScript(*m_GameObject, "LegacyEventSender", m_ScriptAssets);
    ASSERT_TRUE(animation->Play(Animation::kStopAll));
    AnimationState* playing = animation->GetState("Swing");
    ASSERT_NE(nullptr, playing);

    LogCapture log;
    animation->UpdateAnimation(playing->GetTimeDouble() + 0.5);
    EXPECT_NE(std::string::npos, log.Text().find("LegacyEventSender True False Swing True 30")) << log.Text();
    EXPECT_EQ(nullptr, swing.GetEvents()[0].stateSender);

    LogCapture direct;
    swing.FireAnimationEvents(0.0f, 0.5f, *animation, nullptr, nullptr, false);
    EXPECT_NE(std::string::npos, direct.Text().find("LegacyEventSender False False null False 30")) << direct.Text();
}
} // namespace

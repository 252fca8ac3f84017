// Scripts make a clip, edit it and play it through a legacy Animation: every call of the group is
// registered in its order; refusals raise the exceptions scripts catch, a script class without its
// script is logged and changes nothing; states are tracked references, gone once their clip is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A small legacy rig is built on the native side and handed to named C# scenarios, which report
// what they saw as one string. SetUp makes a game object with a child and an Animation, and Run
// passes that object's wrapper to a scenario. Each fixture test compares the whole string, then
// may read the log or the native component for what the string cannot show. The registration test
// stands apart: it captures the exported calls and needs no object.
class LegacyAnimationBindingsTest : public ObjectApiScriptTest
{
protected:
    void SetUp() override
    {
        ObjectApiScriptTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // code below would run on a half-started fixture.
        if (HasFatalFailure())
            return;
        m_GameObject = &CreateGameObject("Legacy", "Transform", nullptr);
        CreateGameObject("Arm", "Transform", nullptr)
            .QueryComponentTransform()
            ->SetParent(m_GameObject->QueryComponentTransform());
        m_Animation = static_cast<Animation*>(AddComponent(*m_GameObject, "Animation"));
        ASSERT_NE(nullptr, m_Animation);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when the object may not have been made yet.
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
    }
    std::string Run(const char* scenario)
    {
        // The object is the same at every call within a test, so a later scenario finds what an
        // earlier one left.
        return RunScenario("LegacyBindingsScenario", scenario, Scripting::ScriptingWrapperFor(m_GameObject));
    }

    GameObject* m_GameObject = nullptr;
    Animation* m_Animation = nullptr;
};

TEST(LegacyAnimationBindingsTable, TheGroupRegistersItsSeventyNineCallsInOrder)
{
    std::vector<CapturedInternalCall> calls;
    SetInternalCallCapture(&calls);
    ExportAnimationsBindings();
    // The capture points at a local vector, so it is cleared before the first assertion that can
    // return early.
    SetInternalCallCapture(nullptr);
    ASSERT_EQ(79u, calls.size());
    // The marks sit on both sides of each change of class (19 and 20, 54 and 55) and at both ends,
    // so a call added, dropped or moved across a mark shifts a name.
    const struct
    {
        size_t index;
        const char* name;
    } marks[] = {{0, "TavloEngine.AnimationClip::SampleAnimation"},
                 {19, "TavloEngine.AnimationClip::GetEventsInternal"},
                 {20, "TavloEngine.Animation::get_clip"},
                 {43, "TavloEngine.Animation::INTERNAL_CALL_SyncLayer"},
                 {54, "TavloEngine.Animation::INTERNAL_set_localBounds"},
                 {55, "TavloEngine.AnimationState::get_enabled"},
                 {73, "TavloEngine.AnimationState::AddMixingTransform"},
                 {78, "TavloEngine.AnimationState::set_blendMode"}};
    for (const auto& mark : marks)
        EXPECT_EQ(mark.name, calls[mark.index].name) << mark.index;
    // The marks check eight names only; this loop covers every entry, since a registered name
    // could still carry a null function.
    for (const CapturedInternalCall& call : calls)
        EXPECT_NE(nullptr, call.function) << call.name;
}

TEST_F(LegacyAnimationBindingsTest, AScriptMakesAClipAndEditsItsTimingBoundsCurvesAndEvents)
{
    LogCapture log;
    EXPECT_EQ("clip 150 0 150 rate 60 30 Loop 2 0.5 legacy True human False;"
              "null type System.NullReferenceException '(null)';"
              "unscripted none;"
              "null event System.NullReferenceException '';"
              "null element System.NullReferenceException 'Element 1 is null' kept 1;"
              "cleared 0;",
              Run("ClipCalls"));
    size_t refusals = 0;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    for (const LogCapture::Line& line : log.Lines())
        refusals += line.type == kLogTypeError && line.text.rfind("The script class couldn't be found\n", 0) == 0;
    EXPECT_EQ(1u, refusals) << log.Text();
}

TEST_F(LegacyAnimationBindingsTest, AScriptPlaysSamplesAndReadsStatesAsTrackedReferences)
{
    EXPECT_EQ("null clip System.NullReferenceException '';"
              "before first TavloEngine.TavloException 'Animation State out of bounds!';"
              "count 2 past last TavloEngine.TavloException 'Animation State out of bounds!';"
              "same True True;"
              "sampled 75 150 playing True;"
              "normalized speed 300 200;"
              "state 300 25 Moved True Move;"
              "visible True BasedOnRenderers False AlwaysAnimate;"
              "bounds 0 0;"
              "removed True System.NullReferenceException 'GetRef';",
              Run("PlayAndSample"));
    // The comparison is exact: a duplicate or a different order of layers fails too.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), m_Animation->GetSyncedLayers());
    AnimationState* moved = m_Animation->GetState("Moved");
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(3.0f, moved->GetSyncedSpeed());

    // The state outlives the first scenario with its dirty bits, so they are cleared to make sure
    // a layer bit seen below comes from the second one.
    moved->ClearDirtyMask();
    EXPECT_EQ("layer 0", Run("SetLayerToItself"));
    // The layer is still 0, yet the assignment must mark it dirty; masking ignores other bits.
    EXPECT_EQ(AnimationState::kLayersDirtyMask, moved->GetDirtyMask() & AnimationState::kLayersDirtyMask);
}
} // namespace

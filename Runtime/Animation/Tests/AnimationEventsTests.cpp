// A clip's events reach the scripts of the receiving game object: each argument kind its method
// takes, every behaviour with the method, the window rules forward, backward and over loops, and a
// handler that changes the event list while it fires.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class AnimationEventsTest : public ObjectApiScriptTest
{
protected:
    void SetUp() override
    {
        ObjectApiScriptTest::SetUp();
        if (HasFatalFailure())
            return;
        m_GameObject = &CreateGameObject("Receiver", "Transform", nullptr);
        m_Clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        ScriptingInvocation::SetHandler(nullptr);
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        for (MonoScript* asset : m_ScriptAssets)
            DestroySingleObject(asset);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
    }
    MonoBehaviour& AddScript(const char* className)
    {
        return AddFixtureScript(*m_GameObject, className, m_ScriptAssets);
    }
    void AddEvent(float time, const char* method, float number = 0.0f, int integer = 0, const char* text = "",
                  int object = 0)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = method;
        event.floatParameter = number;
        event.intParameter = integer;
        event.stringParameter = text;
        event.objectReferenceParameter = object;
        m_Clip->GetEvents().push_back(event);
    }
    Tavlo::Component& Receiver() { return *m_GameObject->QueryComponent<Transform>(); }
    std::string Fire(float from, float to, bool reverse = false)
    {
        m_Clip->FireAnimationEvents(from, to, Receiver(), reverse);
        return RunScenario("AnimationEventScript", "Take");
    }

    GameObject* m_GameObject = nullptr;
    AnimationClip* m_Clip = nullptr;
    std::vector<MonoScript*> m_ScriptAssets;
};

TEST_F(AnimationEventsTest, EachBehaviourWithTheMethodGetsTheArgumentOfItsKindAndOtherKindsAreRefused)
{
    AddScript("AnimationEventScript");
    AddScript("AnimationEventOtherScript");
    const int transform = m_GameObject->QueryComponent<Transform>()->GetInstanceID();
    AddEvent(0.1f, "Plain");
    AddEvent(0.2f, "Number", 1.5f);
    AddEvent(0.3f, "Whole", 0.0f, 7);
    AddEvent(0.4f, "Text", 0.0f, 0, "door");
    AddEvent(0.5f, "Kind", 0.0f, 2);
    AddEvent(0.6f, "Thing", 0.0f, 0, "", transform);
    AddEvent(0.6f, "Thing");
    // An object of a type the parameter does not take, a bool and two parameters.
    AddEvent(0.7f, "Thing", 0.0f, 0, "", m_GameObject->GetInstanceID());
    AddEvent(0.8f, "Flag", 0.0f, 1);
    AddEvent(0.9f, "Two");
    AddEvent(0.95f, "NoSuchMethod");
    LogCapture log;
    EXPECT_EQ("A Plain;B Plain;A Number 150;B Number 150;A Whole 7;B Whole 7;A Text door;B Text door;"
              "A Kind Open;B Kind Open;A Thing Receiver;B Thing Receiver;A Thing null;B Thing null;",
              Fire(0.0f, 1.0f));
    const std::string text = log.Text();
    size_t refusals = 0;
    for (size_t at = text.find("Failed to call AnimationEvent"); at != std::string::npos;
         at = text.find("Failed to call AnimationEvent", at + 1))
        ++refusals;
    EXPECT_EQ(6u, refusals) << text;
    for (const char* method : {"Thing", "Flag", "Two"})
        for (const char* klass : {"AnimationEventScript", "AnimationEventOtherScript"})
        {
            const std::string refused = std::string("Failed to call AnimationEvent ") + method + " of class " + klass +
                                        ".\nThe function must have either 0 or 1 parameters and the parameter can "
                                        "only be: string, float, int, enum, Object and AnimationEvent.";
            EXPECT_NE(std::string::npos, text.find(refused)) << refused << "\n" << text;
        }

    // A method that is a coroutine starts as one: its body runs up to its first yield.
    m_Clip->GetEvents().clear();
    AddEvent(0.5f, "Later", 0.0f, 3);
    EXPECT_EQ("A Later 3;B Later 3;", Fire(0.0f, 1.0f));

    // An inactive game object gets nothing.
    m_GameObject->Deactivate(kNormalDeactivate);
    AnimationEvent plain = m_Clip->GetEvents()[0];
    EXPECT_FALSE(FireEvent(plain, Receiver()));
    EXPECT_EQ("", RunScenario("AnimationEventScript", "Take"));
}

// A method taking the event itself gets a managed copy of every field the event carries, one for
// each behaviour, and a reference that names nothing arrives as null.
TEST_F(AnimationEventsTest, AMethodTakingTheEventGetsItsFieldsAsAManagedEvent)
{
    AddScript("AnimationEventScript");
    AddScript("AnimationEventOtherScript");
    const int transform = m_GameObject->QueryComponent<Transform>()->GetInstanceID();
    AddEvent(0.25f, "Described", 1.5f, 7, "door", transform);
    m_Clip->GetEvents().back().messageOptions = 1;
    AddEvent(0.5f, "Described", 0.0f, -3, "", 987654);
    EXPECT_EQ("A Event Described 25 150 7 door Receiver 1 False False;"
              "B Event Described 25 150 7 door Receiver 1 False False;"
              "A Event Described 50 0 -3  null 0 False False;"
              "B Event Described 50 0 -3  null 0 False False;",
              Fire(0.0f, 1.0f));
}

TEST_F(AnimationEventsTest, TheWindowHoldsTheTimeReachedNotTheTimeLeftAndRepeatsOnlyForALoopingMuscleClip)
{
    AddScript("AnimationEventScript");
    AddEvent(0.1f, "Number", 0.1f);
    AddEvent(0.5f, "Number", 0.5f);
    AddEvent(1.0f, "Number", 1.0f);
    const struct
    {
        float from, to;
        bool reverse;
        const char* seen;
    } plain[] = {
        {0.5f, 1.0f, false, "A Number 100;"},
        {1.0f, 0.5f, false, "A Number 50;"},
        {1.0f, 0.5f, true, "A Number 50;"},
        {0.0f, 1.0f, true, ""},
        {0.5f, 0.5f, false, ""},
        // No muscle clip: no repetitions, whatever the times.
        {0.5f, 2.6f, false, "A Number 100;"},
    };
    for (const auto& c : plain)
        EXPECT_EQ(c.seen, Fire(c.from, c.to, c.reverse)) << c.from << " -> " << c.to;

    // A looping muscle clip of one second repeats its events every second.
    FillPositionClip(*m_Clip, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), 1.0f);
    // The event at the clip's end comes at 2 in the second cycle, the one at 0.1 at 2.1 in the third.
    EXPECT_EQ("A Number 100;A Number 10;", Fire(1.95f, 2.15f));
    EXPECT_EQ("A Number 50;A Number 100;A Number 10;", Fire(0.2f, 1.2f));
    // Far into the loop only the repetitions the window meets are visited.
    EXPECT_EQ("A Number 10;", Fire(100000.05f, 100000.15f));
}

// A looping muscle clip whose start and stop times are equal divided the stop time by 0 for its
// repetitions; it plays its events once.
TEST_F(AnimationEventsTest, ALoopingClipOfNoLengthPlaysItsEventsOnce)
{
    AddScript("AnimationEventScript");
    AddEvent(0.25f, "Number", 0.25f);
    FillPositionClip(*m_Clip, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
    ASSERT_EQ(0.0f, m_Clip->GetAverageDuration());
    ASSERT_TRUE(m_Clip->IsLooping());
    EXPECT_EQ("A Number 25;", Fire(0.0f, 3.0f));
}

// A handler that replaced the clip's events while they fired left the walk reading past the list
// it had: each step checks the index against the list as it is now.
TEST_F(AnimationEventsTest, AHandlerThatClearsTheEventListStopsTheWalkWithoutReadingPastIt)
{
    AddScript("AnimationEventScript");
    for (int i = 0; i < 4; ++i)
        AddEvent(0.1f * float(i + 1), "Plain");
    static AnimationClip* s_Clip;
    static std::vector<std::string> s_Calls;
    s_Clip = m_Clip;
    s_Calls.clear();
    ScriptingInvocation::SetHandler(
        [](const ScriptingInvocation& invocation, MonoObject** exception) -> MonoObject*
        {
            *exception = nullptr;
            s_Calls.push_back(invocation.GetMethodName());
            s_Clip->GetEvents().clear();
            s_Clip->GetEvents().shrink_to_fit();
            return nullptr;
        });
    m_Clip->FireAnimationEvents(0.0f, 1.0f, Receiver(), false);
    m_Clip->FireAnimationEvents(1.0f, 0.0f, Receiver(), false);
    ScriptingInvocation::SetHandler(nullptr);
    EXPECT_EQ(std::vector<std::string>{"Plain"}, s_Calls);
}
// An event fired for an Animator's clip tells a method taking the event which state and clip
// fired it; the same event fired without them tells nothing.
TEST_F(AnimationEventsTest, AnEventFiredForAnAnimatorsClipCarriesTheStateAndClipInfo)
{
    AddScript("AnimationEventScript");
    m_Clip->SetName("Walk");
    AddEvent(0.5f, "Sent");
    AnimatorStateInfo state;
    state.m_FullPath = 1234;
    state.m_Length = 2.5f;
    AnimatorClipInfo clip;
    clip.m_ClipInstanceID = m_Clip->GetInstanceID();
    clip.m_Weight = 0.75f;
    m_Clip->FireAnimationEvents(0.0f, 1.0f, Receiver(), &state, &clip, false);
    EXPECT_EQ("A Sent True False 1234 250 Walk 75;", RunScenario("AnimationEventScript", "Take"));
    EXPECT_EQ("A Sent False False 0 0 null 0;", Fire(0.0f, 1.0f));
    EXPECT_EQ(nullptr, m_Clip->GetEvents()[0].animatorClipInfo) << "the stored event never holds a sender";
}

// Scripts read a clip's events, add one (before those of its time) and replace them (sorted); a
// null event is refused and leaves the events as they were.
TEST_F(AnimationEventsTest, ScriptsReadAddAndReplaceAClipsEvents)
{
    m_Clip->SetName("Walk");
    AddEvent(0.5f, "Plain", 0.0f, 0, "first");
    EXPECT_EQ("1 Plain first;2 Added Walk;null refused 2;Added Late;",
              RunScenario("AnimationEventScript", "EditEvents", Scripting::ScriptingWrapperFor(m_Clip)));
    const std::vector<AnimationEvent>& events = m_Clip->GetEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("Added", events[0].functionName);
    EXPECT_EQ(0.5f, events[0].time);
    EXPECT_EQ("x", events[0].stringParameter);
    EXPECT_EQ(9, events[0].intParameter);
    EXPECT_EQ(2.5f, events[0].floatParameter);
    EXPECT_EQ(m_Clip->GetInstanceID(), events[0].objectReferenceParameter);
    EXPECT_EQ(1, events[0].messageOptions);
    EXPECT_EQ("Late", events[1].functionName);
    EXPECT_EQ(0, events[1].objectReferenceParameter);
}
} // namespace

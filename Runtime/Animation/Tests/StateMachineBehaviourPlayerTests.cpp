// A controller's state machine behaviours hear their states' messages from the Animator's steps:
// in order, with the Animator, the state's information and the layer; nested machines' enter
// messages while the machine runs; a behaviour that clears the controller there ends the step.
// Shared behaviours are used as they are, the others cloned per Animator and destroyed with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Animation/Velkran/StateMachine.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
const uint32_t kIdlePath = AnimatorNameID("Base Layer.Idle");
const uint32_t kOpenPath = AnimatorNameID("Base Layer.Open");
const uint32_t kNestedPath = AnimatorNameID("Base Layer.Nested");

class StateMachineBehaviourPlayerTest : public ObjectApiScriptTest
{
protected:
    void SetUp() override
    {
        ObjectApiScriptTest::SetUp();
        if (HasFatalFailure())
            return;
        // Idle -> (trigger "Open") -> the entry selector of a nested machine -> Open.
        velkran::animation::ControllerConstant constant =
            MakeTestControllerConstant(TestControllerDescription(), TestControllerBlocks());
        velkran::statemachine::StateMachineConstant& machine = constant.m_StateMachineArray.at(0);
        machine.m_StateConstantArray.at(0).m_TransitionConstantArray.at(0).m_DestinationState =
            velkran::statemachine::kSelectorStateEncodeKey;
        velkran::statemachine::SelectorStateConstant selector;
        selector.m_FullPathID = kNestedPath;
        selector.m_IsEntry = true;
        velkran::statemachine::SelectorTransitionConstant toOpen;
        toOpen.m_Destination = 1;
        selector.m_TransitionConstantArray.Assign(TestControllerBlocks(), {toOpen});
        machine.m_SelectorStateConstantArray.Assign(TestControllerBlocks(), {selector});
        m_Controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Controller->SetAsset(constant);
        m_ControllerID = m_Controller->GetInstanceID();
        m_GameObject = &CreateGameObject("Animated", "Transform", nullptr);
    }
    void TearDown() override
    {
        // Latest first: the Animator's clones go with it, then the assets it cloned.
        if (m_GameObject != nullptr)
            DestroyObjectHighLevel(m_GameObject);
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
        for (int id : m_Behaviours)
            DestroySingleObject(PPtr<MonoBehaviour>(id));
        for (MonoScript* asset : m_ScriptAssets)
            DestroySingleObject(asset);
        if (Object* controller = PPtr<AnimatorController>(m_ControllerID))
            DestroySingleObject(controller);
        RunScenario("StateBehaviourLog", "Take");
    }
    // A behaviour asset of the fixture class on the state (or nested machine) of that path.
    MonoBehaviour& Attach(const char* className, const char* name, uint32_t path,
                          AnimatorController* controller = nullptr)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        MonoScript* asset = CreateMonoScriptFromScriptingType(FixtureClass(className));
        m_ScriptAssets.push_back(asset);
        behaviour->SetScript(PPtr<MonoScript>(asset));
        behaviour->SetName(name);
        behaviour->SetEnabled(true);
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Behaviours.push_back(behaviour->GetInstanceID());
        AddTestStateBehaviour(controller != nullptr ? *controller : *m_Controller, path, 0, *behaviour);
        return *behaviour;
    }
    Animator& Play()
    {
        m_Animator = static_cast<Animator*>(AddComponent(*m_GameObject, "Animator"));
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        return *m_Animator;
    }
    std::string Step(float delta)
    {
        m_Animator->UpdateWithDelta(delta);
        return RunScenario("StateBehaviourLog", "Take");
    }
    static std::string Heard(const std::string& who, const char* what, uint32_t path)
    {
        return who + " " + what + " " + std::to_string(int32_t(path)) + " layer 0 on Animated\n";
    }
    int TriggerID() const { return int(AnimatorNameID("Open")); }

    AnimatorController* m_Controller = nullptr;
    int m_ControllerID = 0;
    GameObject* m_GameObject = nullptr;
    Animator* m_Animator = nullptr;
    std::vector<int> m_Behaviours;
    std::vector<MonoScript*> m_ScriptAssets;
};

TEST_F(StateMachineBehaviourPlayerTest, EachStateHearsItsMessagesInTheStepsTheMachineGivesThem)
{
    Attach("RecordingStateBehaviour", "Idle", kIdlePath);
    Attach("RecordingStateBehaviour", "Nested", kNestedPath);
    Attach("RecordingStateBehaviour", "Open", kOpenPath);
    Animator& animator = Play();
    ASSERT_TRUE(animator.GetControllerPlayable() != nullptr);
    EXPECT_FALSE(animator.GetControllerPlayable()->IsMultithreadable());
    EXPECT_EQ(Heard("Idle(Clone)", "enter", kIdlePath), Step(0.1f));
    EXPECT_EQ(Heard("Idle(Clone)", "update", kIdlePath), Step(0.1f));
    // The transition's walk enters the nested machine while the machine runs, before the state
    // messages of the step; the fade of 0.25 s starts with Open's entry.
    ASSERT_EQ(1, animator.SetTrigger(TriggerID()));
    EXPECT_EQ("Nested(Clone) machine enter " + std::to_string(int32_t(kNestedPath)) + " on Animated\n" +
                  Heard("Idle(Clone)", "update", kIdlePath) + Heard("Open(Clone)", "enter", kOpenPath),
              Step(0.1f));
    // 0.1 s steps of the 0.25 s fade: 0.4, 0.8, then over.
    for (int step = 0; step < 2; ++step)
        EXPECT_EQ(Heard("Idle(Clone)", "update", kIdlePath) + Heard("Open(Clone)", "update", kOpenPath), Step(0.1f));
    // The fade is over: the state it left hears its exit first.
    EXPECT_EQ(Heard("Idle(Clone)", "exit", kIdlePath) + Heard("Open(Clone)", "update", kOpenPath), Step(0.1f));
    EXPECT_EQ(Heard("Open(Clone)", "update", kOpenPath), Step(0.1f));
}

TEST_F(StateMachineBehaviourPlayerTest, ADisabledOrMisdeclaredBehaviourAndAnUnknownMessageCallNothing)
{
    MonoBehaviour& disabled = Attach("RecordingStateBehaviour", "Disabled", kIdlePath);
    disabled.SetEnabled(false);
    LogCapture log;
    Attach("MisdeclaredStateBehaviour", "Misdeclared", kIdlePath);
    EXPECT_NE(std::string::npos, log.Text().find("Script error")) << log.Text();
    Animator& animator = Play();
    EXPECT_EQ("", Step(0.1f));
    StateMachineBehaviourPlayer& player = animator.GetControllerPlayable()->GetBehaviourPlayer();
    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, 0, info));
    log.Clear();
    // The disabled clone is skipped before the message is looked at; enabled, it hears only real
    // messages.
    static_cast<MonoBehaviour*>(PPtr<MonoBehaviour>(animator.GetControllerPlayable()->GetStateMachineBehaviours()[0]))
        ->SetEnabled(true);
    EXPECT_FALSE(player.FireStateBehaviour(info, 0, 3));
    EXPECT_NE(std::string::npos, log.Text().find("Unknow Message ID: 3")) << log.Text();
    EXPECT_EQ("", RunScenario("StateBehaviourLog", "Take"));
    // A state no behaviour is attached to, and a layer that has none.
    AnimatorStateInfo other = info;
    other.m_FullPath = int32_t(kOpenPath);
    EXPECT_FALSE(player.FireStateBehaviour(other, 0, 1));
    EXPECT_FALSE(player.FireStateBehaviour(info, 1, 1));
    EXPECT_TRUE(player.FireStateBehaviour(info, 0, 1));
    EXPECT_EQ(Heard("Disabled(Clone)", "enter", kIdlePath), RunScenario("StateBehaviourLog", "Take"));
}

// The walk into the nested machine calls the behaviour that clears the Animator's controller: the
// machine's evaluation stops there (the behaviour after it is not called, the trigger not
// consumed by a finished step), the node's memory is rebuilt only once the step is over, and the
// Animator plays on without a controller.
TEST_F(StateMachineBehaviourPlayerTest, ABehaviourThatClearsTheControllerInsideTheEvaluationEndsIt)
{
    Attach("ControllerClearingBehaviour", "Clearing", kNestedPath);
    Attach("RecordingStateBehaviour", "After", kNestedPath);
    Attach("RecordingStateBehaviour", "Idle", kIdlePath);
    Animator& animator = Play();
    EXPECT_EQ(Heard("Idle(Clone)", "enter", kIdlePath), Step(0.1f));
    const std::vector<int> clones = animator.GetControllerPlayable()->GetStateMachineBehaviours();
    ASSERT_EQ(3u, clones.size());
    ASSERT_EQ(1, animator.SetTrigger(TriggerID()));
    EXPECT_EQ("clearing " + std::to_string(int32_t(kNestedPath)) + "\n", Step(0.1f));
    EXPECT_EQ(nullptr, animator.GetRuntimeAnimatorController());
    EXPECT_FALSE(animator.GetControllerPlayable()->IsInitialized());
    EXPECT_TRUE(animator.GetControllerPlayable()->GetStateMachineBehaviours().empty());
    // The clones went with the controller; the assets stay.
    for (int id : clones)
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << id;
    for (int id : m_Behaviours)
        EXPECT_NE(nullptr, Object::IDToPointer(id)) << id;
    EXPECT_EQ("", Step(0.1f));
}

TEST_F(StateMachineBehaviourPlayerTest, SharedBehavioursAreUsedAsTheyAreAndClonesAreHiddenCopies)
{
    MonoBehaviour& shared = Attach("SharedStateBehaviour", "Shared", kIdlePath);
    MonoBehaviour& own = Attach("RecordingStateBehaviour", "Own", kIdlePath);
    Animator& animator = Play();
    const std::vector<int> behaviours = animator.GetControllerPlayable()->GetStateMachineBehaviours();
    ASSERT_EQ(2u, behaviours.size());
    EXPECT_EQ(shared.GetInstanceID(), behaviours[0]);
    ASSERT_NE(own.GetInstanceID(), behaviours[1]);
    Object* clone = Object::IDToPointer(behaviours[1]);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(61, clone->GetHideFlags());
    EXPECT_EQ("Shared enter\n" + Heard("Own(Clone)", "enter", kIdlePath), Step(0.1f));
    // A second Animator of the same controller has a clone of its own and the same shared one.
    GameObject& second = CreateGameObject("Second", "Transform", nullptr);
    auto* other = static_cast<Animator*>(AddComponent(second, "Animator"));
    other->SetRuntimeAnimatorController(m_Controller);
    const std::vector<int> others = other->GetControllerPlayable()->GetStateMachineBehaviours();
    ASSERT_EQ(2u, others.size());
    EXPECT_EQ(shared.GetInstanceID(), others[0]);
    EXPECT_NE(behaviours[1], others[1]);
    DestroyObjectHighLevel(&second);
    EXPECT_EQ(nullptr, Object::IDToPointer(others[1]));
    EXPECT_NE(nullptr, Object::IDToPointer(behaviours[1]));
    animator.SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(nullptr, Object::IDToPointer(behaviours[1]));
    EXPECT_EQ(&shared, Object::IDToPointer(shared.GetInstanceID()));
}
} // namespace

namespace
{
// Methods that declare the controller node last receive its handle; the others do not.
TEST_F(StateMachineBehaviourPlayerTest, MethodsThatDeclareTheControllerNodeReceiveItsHandle)
{
    Attach("HandleTakingStateBehaviour", "Handed", kIdlePath);
    Attach("RecordingStateBehaviour", "Plain", kIdlePath);
    Attach("HandleTakingStateBehaviour", "Nested", kNestedPath);
    Animator& animator = Play();
    EXPECT_EQ("Handed(Clone) enter with node True\n" + Heard("Plain(Clone)", "enter", kIdlePath), Step(0.1f));
    ASSERT_EQ(1, animator.SetTrigger(TriggerID()));
    EXPECT_EQ("Nested(Clone) machine enter with node True\n" + Heard("Plain(Clone)", "update", kIdlePath), Step(0.1f));
}

// A behaviour's exception is reported and the behaviours after it still hear the message; a message
// that only throwing behaviours heard reports that no call finished.
TEST_F(StateMachineBehaviourPlayerTest, AThrowingBehaviourDoesNotStopTheOnesAfterIt)
{
    Attach("ThrowingStateBehaviour", "Throwing", kIdlePath);
    Attach("RecordingStateBehaviour", "After", kIdlePath);
    Attach("ThrowingStateBehaviour", "Alone", kOpenPath);
    Animator& animator = Play();
    LogCapture log;
    EXPECT_EQ(Heard("After(Clone)", "enter", kIdlePath), Step(0.1f));
    EXPECT_NE(std::string::npos, log.Text().find("Throwing(Clone) failed")) << log.Text();
    StateMachineBehaviourPlayer& player = animator.GetControllerPlayable()->GetBehaviourPlayer();
    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, 0, info));
    EXPECT_TRUE(player.FireStateBehaviour(info, 0, 1)) << "the second call finished";
    info.m_FullPath = int32_t(kOpenPath);
    log.Clear();
    EXPECT_FALSE(player.FireStateBehaviour(info, 0, 1)) << "its only call threw";
    EXPECT_NE(std::string::npos, log.Text().find("Alone(Clone) failed")) << log.Text();
    RunScenario("StateBehaviourLog", "Take");
}

// A damped float moves by |dt| / (|dt| + damp) of its way a call; no damp time sets it at once.
TEST_F(StateMachineBehaviourPlayerTest, ADampedFloatMovesPartOfItsWayEachCall)
{
    Animator& animator = Play();
    const int speed = int(AnimatorNameID("Speed"));
    ASSERT_EQ(1, animator.SetFloat(speed, 0.0f));
    EXPECT_EQ(1, animator.SetFloatDamp(speed, 10.0f, 1.0f, 1.0f));
    float value = 0.0f;
    ASSERT_EQ(1, animator.GetFloat(speed, value));
    EXPECT_FLOAT_EQ(5.0f, value);
    EXPECT_EQ(1, animator.SetFloatDamp(speed, 10.0f, 3.0f, -1.0f));
    animator.GetFloat(speed, value);
    EXPECT_FLOAT_EQ(6.25f, value);
    EXPECT_EQ(1, animator.SetFloatDamp(speed, -2.0f, 0.0f, 1.0f));
    animator.GetFloat(speed, value);
    EXPECT_FLOAT_EQ(-2.0f, value);
    EXPECT_EQ(4, animator.SetFloatDamp(int(AnimatorNameID("Missing")), 1.0f, 1.0f, 1.0f));
}
} // namespace

namespace
{
// A script component that a controller's stored list names is used as it is, never cloned (its
// game object would come along) and never destroyed with the controller.
TEST_F(StateMachineBehaviourPlayerTest, AListedScriptComponentIsNeitherClonedNorDestroyed)
{
    GameObject& holder = CreateGameObject("Holder", "Transform", nullptr);
    MonoBehaviour& component = AddFixtureScript(holder, "UnqueriedScript", m_ScriptAssets);
    AddTestStateBehaviour(*m_Controller, kIdlePath, 0, component);
    const int componentID = component.GetInstanceID();
    const int holderID = holder.GetInstanceID();
    Animator& animator = Play();
    EXPECT_EQ(std::vector<int>{componentID}, animator.GetControllerPlayable()->GetStateMachineBehaviours());
    EXPECT_EQ("", Step(0.1f));
    animator.SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(&component, Object::IDToPointer(componentID));
    EXPECT_EQ(&holder, Object::IDToPointer(holderID));
    DestroyObjectHighLevel(&holder);
}

// Two controllers of the same machine, a recording behaviour on Idle of each ("First" on the
// fixture's, "Second" on the other), and the director's frames on a clock.
class GraphBehaviourTest : public StateMachineBehaviourPlayerTest
{
protected:
    void SetUp() override
    {
        StateMachineBehaviourPlayerTest::SetUp();
        if (HasFatalFailure())
            return;
        Attach("RecordingStateBehaviour", "First", kIdlePath);
        m_Other = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Other->SetAsset(*m_Controller->GetAsset());
        Attach("RecordingStateBehaviour", "Second", kIdlePath, m_Other);
        m_Before = LiveBehaviours();
        m_Clock.Install(0.1);
        m_ClockInstalled = true;
    }
    void TearDown() override
    {
        if (m_ClockInstalled)
            m_Clock.Remove();
        if (m_Other != nullptr)
            DestroySingleObject(m_Other);
        StateMachineBehaviourPlayerTest::TearDown();
    }
    static size_t LiveBehaviours()
    {
        dynamic_array<Object*> found;
        Object::FindObjectsOfType(TypeOf<MonoBehaviour>(), found);
        return found.size();
    }

    AnimatorController* m_Other = nullptr;
    size_t m_Before = 0;
    DirectorFrameClock m_Clock;
    bool m_ClockInstalled = false;
};

// A script's graph of two controller nodes, each with a behaviour: both hear their messages, a
// node taken out between frames is never asked again, and each node's clones go with the node
// (destroyed by the director or deleted outright) before the Animator clears.
TEST_F(GraphBehaviourTest, EveryControllerNodeOfAPlayedGraphFiresItsBehaviours)
{
    const size_t before = m_Before;
    AnimatorController* other = m_Other;
    Animator& animator = *static_cast<Animator*>(AddComponent(*m_GameObject, "Animator"));
    m_Animator = &animator;
    {
        AnimatorControllerPlayable first;
        first.SetAnimatorController(m_Controller);
        auto* last = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
        last->SetAnimatorController(other);
        AnimationMixerPlayable mixer;
        ASSERT_TRUE(Playable::Connect(&first, &mixer, 0, 0));
        ASSERT_TRUE(Playable::Connect(last, &mixer, 0, 1));
        mixer.SetInputWeight(0, 0.5f);
        mixer.SetInputWeight(1, 0.5f);
        animator.Play(mixer.Handle(), nullptr);
        PlayerLoop();
        EXPECT_EQ(before + 2, LiveBehaviours());
        EXPECT_EQ(Heard("First(Clone)", "enter", kIdlePath) + Heard("Second(Clone)", "enter", kIdlePath),
                  RunScenario("StateBehaviourLog", "Take"));
        EXPECT_FALSE(first.IsMultithreadable());
        // The frame's end settles every node of the graph, not only an own one.
        EXPECT_EQ(2, first.GetFirstEvaluationState());
        EXPECT_EQ(2, last->GetFirstEvaluationState());
        PlayerLoop();
        EXPECT_EQ(Heard("First(Clone)", "update", kIdlePath) + Heard("Second(Clone)", "update", kIdlePath),
                  RunScenario("StateBehaviourLog", "Take"));
        // As a script destroys it: cut now, freed by the director's next stage.
        last->ScheduleForDestruction();
        PlayerLoop();
        EXPECT_EQ(Heard("First(Clone)", "update", kIdlePath), RunScenario("StateBehaviourLog", "Take"));
        EXPECT_EQ(before + 1, LiveBehaviours());
        animator.Stop();
        Playable::Disconnect(&mixer, 0);
    }
    // The other node went out of scope while the Animator holds it: its clone went with it.
    EXPECT_EQ(before, LiveBehaviours());
    // The Animator clears afterwards and touches neither freed node.
    DestroyObjectHighLevel(&animator);
    m_Animator = nullptr;
    EXPECT_EQ(before, LiveBehaviours());
}

// A pass-through root whose first input is the Animator's own controller: the Animator evaluates
// its own node, and every other controller node the graph holds gets its behaviours too, set up,
// fired and cleaned up as the own node's are.
TEST_F(GraphBehaviourTest, AControllerNodeBesideTheOwnOneUnderAPassThroughRootFiresItsBehaviours)
{
    const size_t before = m_Before;
    AnimatorController* other = m_Other;
    Animator& animator = Play();
    PlayerLoop();
    EXPECT_EQ(Heard("First(Clone)", "enter", kIdlePath), RunScenario("StateBehaviourLog", "Take"));
    {
        AnimatorControllerPlayable beside;
        beside.SetAnimatorController(other);
        Playable root(kDirectorPlayerTypeGeneric);
        ASSERT_TRUE(Playable::Connect(animator.GetControllerPlayable(), &root, 0, 0));
        ASSERT_TRUE(Playable::Connect(&beside, &root, 0, 1));
        root.SetInputWeight(0, 1.0f);
        root.SetInputWeight(1, 1.0f);
        animator.Stop();
        animator.Play(root.Handle(), nullptr);
        PlayerLoop();
        EXPECT_EQ(Heard("First(Clone)", "update", kIdlePath) + Heard("Second(Clone)", "enter", kIdlePath),
                  RunScenario("StateBehaviourLog", "Take"));
        EXPECT_EQ(before + 2, LiveBehaviours());
        // Its machine messages come on the main thread from now on.
        EXPECT_FALSE(animator.GetPlayableController()->GetFrameData().m_IsMultithreadable);
        PlayerLoop();
        EXPECT_EQ(Heard("First(Clone)", "update", kIdlePath) + Heard("Second(Clone)", "update", kIdlePath),
                  RunScenario("StateBehaviourLog", "Take"));
        animator.Stop();
        Playable::Disconnect(&root, 1);
        Playable::Disconnect(&root, 0);
        // The Animator clears first: the clone it gave the other node goes with it.
        animator.Rebind(false);
        EXPECT_TRUE(beside.GetStateMachineBehaviours().empty());
        beside.SetAnimatorController(nullptr);
    }
    EXPECT_EQ(before + 1, LiveBehaviours());
    DestroyObjectHighLevel(&animator);
    m_Animator = nullptr;
    EXPECT_EQ(before, LiveBehaviours());
}
} // namespace

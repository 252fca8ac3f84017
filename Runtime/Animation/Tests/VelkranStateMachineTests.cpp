// A layer's state machine: transitions fire on their conditions (bool, trigger, int, float) and on
// exit time (once per loop), a self-transition only when allowed, a fade lasts its duration, and
// the triggers that began a transition are cleared.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Animation/Velkran/StateMachine.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/CountingAllocator.h"

namespace VelkranStateMachineTests
{
namespace va = velkran::animation;
namespace sm = velkran::statemachine;

// The test controller's machine (two states of 1 s, "Idle" -> "Open" on the trigger "Open" in
// 0.25 s) with its parameters: one evaluation step after another.
struct Machine
{
    // The members initialise in declaration order and depend on it: values copies the defaults out
    // of constant, and Fresh(), which initialises memory, reads constant and fills weights. Moving
    // memory above either of those would make Fresh() work on members not yet constructed.
    va::ControllerConstant constant = MakeTestControllerConstant(TestControllerDescription(), TestControllerBlocks());
    velkran::ValueArray values = constant.m_DefaultValues.Values();
    // The memory holds just a pointer and a count for these weights, so the vector must live as
    // long as memory does and must not be resized while memory is in use.
    std::vector<float> weights; // the memory's, one per motion set
    sm::StateMachineMemory memory = Fresh();
    sm::StateMachineOutput output;
    // Each step passes the address of this request, but it is acted on while
    // memory.m_ActiveGotoState is set; a test fills it in and then raises that flag.
    sm::GotoStateRequest request;
    // Seconds, looked up by clip id: entry 0 is the length of clip 0. Tests that add states or
    // clips of other lengths replace the vector before stepping.
    std::vector<float> clipLengths = {1.0f, 1.0f};
    bool first = true;

    // A new machine's memory: the default state, a zeroed weight per motion set.
    sm::StateMachineMemory Fresh()
    {
        const sm::StateMachineConstant& machine = constant.m_StateMachineArray[0];
        // The vector gets its final size before its data pointer is taken below, since assign may
        // move the storage. With no motion sets the pointer is null and the count 0.
        weights.assign(machine.m_MotionSetCount, 0.0f);
        sm::StateMachineMemory fresh;
        fresh.m_CurrentStateIndex = machine.m_DefaultState;
        fresh.m_MotionSetAutoWeightArray.m_Data.Set(weights.empty() ? nullptr : weights.data());
        fresh.m_MotionSetAutoWeightArray.m_Count = uint32_t(weights.size());
        return fresh;
    }
    sm::StateConstant& Idle() { return constant.m_StateMachineArray[0].m_StateConstantArray[0]; }
    sm::TransitionConstant& Transition() { return Idle().m_TransitionConstantArray[0]; }
    // One evaluation as a player would run it: the input is built anew from the members, the
    // machine is evaluated against memory and output, and the triggers it used are then cleared in
    // values. What carries over between steps is thus memory, output, values and request, which
    // tests may change between calls.
    void Step(float delta)
    {
        sm::StateMachineInput input;
        input.m_DeltaTime = delta;
        input.m_Parameters = constant.m_Values.get();
        input.m_Values = &values;
        input.m_ClipLengths = clipLengths;
        input.m_GotoState = &request;
        // Set for the first call alone. A test that replaces constant, values and memory before
        // its first Step still gets a proper first evaluation.
        input.m_FirstEval = first ? 1u : 0u;
        first = false;
        // One flag per bool slot, sized at each step because AddParameter can have added slots
        // since the last one. Evaluation marks the triggers that began a transition here and does
        // not clear the values itself.
        std::vector<uint8_t> triggers(values.m_BoolValues.size(), 0);
        input.m_TriggerReset = triggers;
        sm::EvaluateStateMachine(constant.m_StateMachineArray[0], input, memory, output);
        // This has to come after the evaluation that fills the flags. Without it a used trigger
        // would stay set and could begin another transition in a later step.
        sm::ClearTriggers(triggers, *constant.m_Values, values);
    }
    // A step before the trigger "Open" is set, which begins nothing, and one after it, which does.
    void StepThenTrigger(float delta)
    {
        // The check between the two steps proves that the trigger, and not the passing of time,
        // starts the transition.
        Step(delta);
        EXPECT_FALSE(memory.m_InTransition) << "no trigger yet";
        // Slot 0 of the bool values belongs to the trigger "Open"; triggers are stored among the
        // bools.
        values.m_BoolValues[0] = 1;
        Step(delta);
        EXPECT_TRUE(memory.m_InTransition);
    }
    // A transition began in the last step.
    bool Started() const { return output.m_NextMessage == sm::kStateEnterMessage; }
    // Adds a parameter with a slot of its own and its default.
    void AddParameter(const char* name, uint32_t type, float initial)
    {
        // The slot is the array's size before the push, which is the index the new value gets. The
        // controller's own "Open" has bool slot 0, so the first bool added to the default
        // controller gets slot 1.
        uint32_t slot = 0;
        if (type == velkran::kInt32Type)
        {
            slot = uint32_t(values.m_IntValues.size());
            values.m_IntValues.push_back(int32_t(initial));
        }
        else if (type == velkran::kFloatType)
        {
            slot = uint32_t(values.m_FloatValues.size());
            values.m_FloatValues.push_back(initial);
        }
        else
        {
            // Whatever is neither int nor float lands here, so triggers and bools share one array;
            // a nonzero default is stored as 1.
            slot = uint32_t(values.m_BoolValues.size());
            values.m_BoolValues.push_back(initial != 0.0f ? 1 : 0);
        }
        // The descriptor ties the name's id to the type and to the slot inside that type's array.
        // Conditions find a parameter by this id, so the descriptor and the value pushed above
        // must agree.
        constant.m_Values.Append(TestControllerBlocks(), {AnimatorNameID(name), type, slot});
    }
};

TEST(VelkranStateMachine, ATriggerBeginsItsTransitionOnceAndIsUsedUp)
{
    Machine m;
    // A step of no length performs the first evaluation, in which the default state reports that
    // it is entered, without moving its time.
    m.Step(0.0f);
    EXPECT_EQ(sm::kStateEnterMessage, m.output.m_CurrentMessage);
    m.StepThenTrigger(0.1f);
    EXPECT_EQ(1u, m.memory.m_NextStateIndex);
    EXPECT_EQ(sm::kStateEnterMessage, m.output.m_NextMessage);
    EXPECT_EQ(0, m.values.m_BoolValues[0]) << "the trigger is used up";
    // 0.25 s of fade at 0.1 s a step: it ends in the third step after it began.
    m.Step(0.1f);
    m.Step(0.1f);
    EXPECT_TRUE(m.memory.m_InTransition);
    EXPECT_EQ(0u, m.memory.m_CurrentStateIndex);
    m.Step(0.1f);
    EXPECT_FALSE(m.memory.m_InTransition);
    EXPECT_EQ(1u, m.memory.m_CurrentStateIndex);
    // The current index is already 1 at this point, so this message concerns the state just left
    // and not the one the index names.
    EXPECT_EQ(sm::kStateExitMessage, m.output.m_CurrentMessage);
    // The step that began the fade left the destination at 0, and the three steps after it add 0.1
    // s each. The state lasts 1 s, so 0.3 s is also its normalised time, and becoming current does
    // not restart it.
    EXPECT_NEAR(0.3f, m.memory.m_CurrentStatePreviousTime, 1e-6f) << "the destination ran from the fade's start";
}

TEST(VelkranStateMachine, TransitionsFireOnTheirConditionsAndExitTimes)
{
    // The exit time rows compare the step's start and end: 0.7 to 0.8 crosses 0.75, 0.7 to 0.74
    // does not, and 1.7 to 1.8 crosses it again in the second loop at 1.75. An exit time above one
    // is not repeated per loop: 2.45 to 2.55 crosses 2.5, while 3.45 to 3.55 fires nothing
    // although the fraction is the same.
    const struct
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they
        // change just the machine they are given.
        void (*setUp)(Machine&);
        float startTime; // Idle's normalised time before the step
        float step;      // seconds (Idle lasts 1 s)
        bool fires;
    } cases[] = {
        {"exit time passed", [](Machine& m) { m.Transition() = {{}, 1, 0, 0, 0, 0.0f, 0.0f, 0.75f, true}; }, 0.7f, 0.1f,
         true},
        {"exit time not reached", [](Machine& m) { m.Transition() = {{}, 1, 0, 0, 0, 0.0f, 0.0f, 0.75f, true}; }, 0.7f,
         0.04f, false},
        {"exit time in a later loop", [](Machine& m) { m.Transition() = {{}, 1, 0, 0, 0, 0.0f, 0.0f, 0.75f, true}; },
         1.7f, 0.1f, true},
        {"exit time past one, once", [](Machine& m) { m.Transition() = {{}, 1, 0, 0, 0, 0.0f, 0.0f, 2.5f, true}; },
         2.45f, 0.1f, true},
        {"exit time past one, passed before",
         [](Machine& m) { m.Transition() = {{}, 1, 0, 0, 0, 0.0f, 0.0f, 2.5f, true}; }, 3.45f, 0.1f, false},
        {"int equals",
         [](Machine& m)
         {
             // The value 3 goes into an int slot, while the condition's threshold is a float.
             // Assign replaces the condition on the trigger "Open", so this test alone decides
             // whether the transition fires.
             m.AddParameter("Count", velkran::kInt32Type, 3.0f);
             m.Transition().m_ConditionConstantArray.Assign(
                 TestControllerBlocks(), {{sm::kConditionModeEquals, AnimatorNameID("Count"), 3.0f, 0.0f}});
         },
         0.0f, 0.1f, true},
        {"int differs",
         [](Machine& m)
         {
             // Value and threshold are both 3, so NotEqual fails: the counterpart of the row
             // before on the same numbers.
             m.AddParameter("Count", velkran::kInt32Type, 3.0f);
             m.Transition().m_ConditionConstantArray.Assign(
                 TestControllerBlocks(), {{sm::kConditionModeNotEqual, AnimatorNameID("Count"), 3.0f, 0.0f}});
         },
         0.0f, 0.1f, false},
        {"int differs from a NaN threshold",
         [](Machine& m)
         {
             // A NaN compares unequal to every number, so NotEqual holds for 3. The answer cannot
             // rest on converting the threshold to an int, because that conversion is undefined
             // for a NaN.
             m.AddParameter("Count", velkran::kInt32Type, 3.0f);
             m.Transition().m_ConditionConstantArray.Assign(TestControllerBlocks(),
                                                            {{sm::kConditionModeNotEqual, AnimatorNameID("Count"),
                                                              std::numeric_limits<float>::quiet_NaN(), 0.0f}});
         },
         0.0f, 0.1f, true},
        {"equals on a float",
         [](Machine& m)
         {
             // "Speed" comes with the test controller, so it needs no AddParameter. Equals does
             // not hold on a float parameter here, which leaves float comparisons to Greater and
             // Less.
             m.Transition().m_ConditionConstantArray.Assign(
                 TestControllerBlocks(), {{sm::kConditionModeEquals, AnimatorNameID("Speed"), 1.0f, 0.0f}});
         },
         0.0f, 0.1f, false},
        {"float greater",
         [](Machine& m)
         {
             // This row and the next test the controller's default "Speed" against the same
             // threshold from both sides: it lies above 0.5, so Greater fires and Less does not.
             m.Transition().m_ConditionConstantArray.Assign(
                 TestControllerBlocks(), {{sm::kConditionModeGreater, AnimatorNameID("Speed"), 0.5f, 0.0f}});
         },
         0.0f, 0.1f, true},
        {"float less",
         [](Machine& m)
         {
             m.Transition().m_ConditionConstantArray.Assign(
                 TestControllerBlocks(), {{sm::kConditionModeLess, AnimatorNameID("Speed"), 0.5f, 0.0f}});
         },
         0.0f, 0.1f, false},
        {"greater on a bool",
         [](Machine& m)
         {
             // The bool is stored as 1, which as a number would exceed the threshold 0. The
             // condition still fails, so the parameter's type counts and not just its stored
             // value.
             m.AddParameter("Lit", velkran::kBoolType, 1.0f);
             m.Transition().m_ConditionConstantArray.Assign(
                 TestControllerBlocks(), {{sm::kConditionModeGreater, AnimatorNameID("Lit"), 0.0f, 0.0f}});
         },
         0.0f, 0.1f, false},
        {"bool clear",
         [](Machine& m)
         {
             // The parameter exists and is clear, so IfNot holds. This differs from the row after
             // it, where the name cannot be found at all.
             m.AddParameter("Lit", velkran::kBoolType, 0.0f);
             m.Transition().m_ConditionConstantArray.Assign(
                 TestControllerBlocks(), {{sm::kConditionModeIfNot, AnimatorNameID("Lit"), 0.0f, 0.0f}});
         },
         0.0f, 0.1f, true},
        {"missing parameter",
         [](Machine& m)
         {
             // No parameter has this id. Such a condition counts as not met, so the transition
             // does not fire as it would with no conditions.
             m.Transition().m_ConditionConstantArray.Assign(
                 TestControllerBlocks(), {{sm::kConditionModeIf, AnimatorNameID("Nothing"), 0.0f, 0.0f}});
         },
         0.0f, 0.1f, false},
        {"self transition",
         [](Machine& m)
         {
             // The time runs from 0.4 to 0.6 and so passes the exit time 0.5. What holds the
             // transition back is that it leads from state 0 to itself without permission.
             m.Transition() = {{}, 0, 0, 0, 0, 0.0f, 0.0f, 0.5f, true};
             m.Transition().m_DestinationState = 0;
         },
         0.4f, 0.2f, false},
        {"self transition allowed",
         [](Machine& m)
         {
             // The same times as the row above with the permission given, so the flag is the one
             // thing that changes the result.
             m.Transition() = {{}, 0, 0, 0, 0, 0.0f, 0.0f, 0.5f, true};
             m.Transition().m_CanTransitionToSelf = true;
         },
         0.4f, 0.2f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Machine m;
        // The first evaluation is over before the machine is changed and the start time set, so
        // the step under test begins exactly at startTime and is not treated as an entry into the
        // state.
        m.Step(0.0f);
        c.setUp(m);
        // Idle lasts 1 s, so the step's seconds add directly to this normalised time.
        m.memory.m_CurrentStatePreviousTime = c.startTime;
        m.Step(c.step);
        // The message is checked and not m_InTransition, because the exit time rows have a fade of
        // no length: it is over by the end of the step that begins it, and m_InTransition is false
        // again.
        EXPECT_EQ(c.fires, m.Started());
    }
}

TEST(VelkranStateMachine, AFadeOfNoLengthEndsInTheStepItBegins)
{
    Machine m;
    m.Transition().m_TransitionDuration = 0.0f;
    m.Step(0.0f);
    // The trigger is set after the first evaluation, so the whole transition has to fit into the
    // one step below.
    m.values.m_BoolValues[0] = 1;
    m.Step(0.1f);
    EXPECT_FALSE(m.memory.m_InTransition);
    EXPECT_EQ(1u, m.memory.m_CurrentStateIndex);
    // Both messages appear in the same step: the state left exits while the destination enters. A
    // caller that looks at one of them, or waits for m_InTransition, would miss part of this
    // change.
    EXPECT_EQ(sm::kStateExitMessage, m.output.m_CurrentMessage);
    EXPECT_EQ(sm::kStateEnterMessage, m.output.m_NextMessage);
}
// Selectors in stored data may lead back to one already visited; the walk once repeated without
// bound and hung the player. It now stops after as many hops as there are selectors, at state 0.
TEST(VelkranStateMachine, SelectorsResolveToTheirFirstHoldingTransitionAndACycleEndsAtStateZero)
{
    // Row by row: with "Go" set, selector 0 takes its transition to state 1. With it clear and
    // nothing else in the list, no transition holds and state 0 results. With the cycle, the walk
    // goes from selector 0 to 1 and back to 0, which is two hops for two selectors, and ends at
    // state 0.
    const struct
    {
        const char* name;
        bool secondHolds;  // selector 0's transition to state 1 holds
        bool cycle;        // selector 0 leads to selector 1, which leads back to selector 0
        uint32_t expected; // the state the transition leads to
    } cases[] = {{"holds", true, false, 1u}, {"none holds", false, false, 0u}, {"cycle", false, true, 0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Machine m;
        m.AddParameter("Go", velkran::kBoolType, c.secondHolds ? 1.0f : 0.0f);
        sm::StateMachineConstant& machine = m.constant.m_StateMachineArray[0];
        // The second selector keeps an empty list unless the row asks for a cycle.
        sm::SelectorStateConstant first, second;
        sm::SelectorTransitionConstant go;
        // A destination is either a plain state index, as here, or kSelectorStateEncodeKey plus a
        // selector's index.
        go.m_Destination = 1u;
        go.m_ConditionConstantArray.Assign(TestControllerBlocks(),
                                           {{sm::kConditionModeIf, AnimatorNameID("Go"), 0.0f, 0.0f}});
        first.m_TransitionConstantArray.Assign(TestControllerBlocks(), {go});
        if (c.cycle)
        {
            // Placed after the transition on "Go", so it is reached when that one fails. Its
            // condition list is empty and therefore holds, which leads the walk on to selector 1.
            first.m_TransitionConstantArray.PushBack(TestControllerBlocks(), {sm::kSelectorStateEncodeKey + 1, {}});
            sm::SelectorTransitionConstant out;
            // No condition is given here either, so selector 1 hands the walk straight back to
            // selector 0.
            out.m_Destination = sm::kSelectorStateEncodeKey + 0;
            second.m_TransitionConstantArray.Assign(TestControllerBlocks(), {out});
        }
        machine.m_SelectorStateConstantArray.Assign(TestControllerBlocks(), {first, second});
        // From "Open" to the selector at its exit time; the self-transition to 0 is allowed.
        sm::TransitionConstant toSelector;
        toSelector.m_DestinationState = sm::kSelectorStateEncodeKey;
        toSelector.m_HasExitTime = true;
        toSelector.m_ExitTime = 0.5f;
        // In the row "holds" the selector leads from state 1 to state 1 again, which counts as a
        // self-transition and would not start without this flag.
        toSelector.m_CanTransitionToSelf = true;
        machine.m_StateConstantArray[1].m_TransitionConstantArray.Assign(TestControllerBlocks(), {toSelector});
        // Set before the first evaluation, so the machine runs in state 1, whose list was just
        // replaced, and not in its default state.
        m.memory.m_CurrentStateIndex = 1;
        m.Step(0.0f);
        // From 0 to 0.6 the time passes the exit time 0.5. The transition has no condition, so
        // nothing else is needed.
        m.Step(0.6f);
        ASSERT_TRUE(m.Started());
        // The memory holds the state the walk ended at, not the selector's encoded key.
        EXPECT_EQ(c.expected, m.memory.m_NextStateIndex);
    }
}
} // namespace VelkranStateMachineTests

namespace VelkranStateMachineTests
{
// The time a source ran past its exit time counts: the fade starts that far in (scaled to seconds
// for a fixed fade) and the destination that far past its offset.
TEST(VelkranStateMachine, AnExitTimesOvershootMovesTheFadeAndTheDestinationOn)
{
    for (bool fixed : {false, true})
    {
        SCOPED_TRACE(fixed);
        Machine m;
        m.Step(0.0f);
        // The values after the three ids are the duration, the destination's offset, the exit
        // time, whether it is used, and whether the duration is in seconds. The fade is thus 0.25
        // s when fixed and half of the source's length otherwise.
        m.Transition() = {{}, 1, 0, 0, 0, fixed ? 0.25f : 0.5f, 0.2f, 0.75f, true, fixed};
        m.memory.m_CurrentStatePreviousTime = 1.7f;
        // The time goes from 1.7 to 1.8 and passes the second loop's exit point, 1.75, by 0.05.
        // Idle lasts 1 s, so the overshoot is also 0.05 s.
        m.Step(0.1f);
        ASSERT_TRUE(m.Started());
        // The fade's progress is a fraction of its length: 0.05 of 0.25 is 0.2 for the fixed fade,
        // and 0.05 of 0.5 is 0.1 for the other.
        EXPECT_NEAR(fixed ? 0.05f / 0.25f : 0.05f / 0.5f, m.memory.m_TransitionTime, 1e-5f);
        EXPECT_NEAR(0.2f + 0.05f, m.memory.m_NextStatePreviousTime, 1e-5f);
        // The start is recorded as the exit time itself, 0.75, neither with the loop count (1.75)
        // nor as the time the step reached (1.8).
        EXPECT_NEAR(0.75f, m.memory.m_TransitionStartTime, 1e-6f);
    }
}

// Four states; Idle's list: 0 "A" -> 2, 1 "B" -> 3, 2 the trigger "Open" -> 1 (the running one, 1 s
// fixed), 3 "C" -> 3; the any-state list: "D" -> 2; Open's list: "E" -> 3.
struct Interruptible : Machine
{
    explicit Interruptible(int32_t source, bool ordered)
    {
        sm::StateMachineConstant& machine = constant.m_StateMachineArray[0];
        // States 2 and 3 copy state 1 while its transition list is still empty. Its list is
        // assigned at the end of the constructor, so "E" belongs to state 1 alone.
        machine.m_StateConstantArray.PushBack(TestControllerBlocks(), machine.m_StateConstantArray[1]);
        machine.m_StateConstantArray.PushBack(TestControllerBlocks(), machine.m_StateConstantArray[1]);
        clipLengths = {1.0f, 1.0f, 1.0f, 1.0f};
        // These take bool slots 1 to 5 in this order, after the trigger "Open" in slot 0, and
        // start clear so that none of them interrupts before a test sets it.
        for (const char* name : {"A", "B", "C", "D", "E"})
            AddParameter(name, velkran::kBoolType, 0.0f);
        const auto on = [](const char* name, uint32_t destination)
        {
            sm::TransitionConstant transition;
            transition.m_ConditionConstantArray.Assign(TestControllerBlocks(),
                                                       {{sm::kConditionModeIf, AnimatorNameID(name), 0.0f, 0.0f}});
            transition.m_DestinationState = destination;
            transition.m_TransitionDuration = 0.5f;
            transition.m_HasFixedDuration = true;
            return transition;
        };
        // The controller's transition is copied before the list is assigned anew, because Assign
        // replaces the entry it comes from. The copy keeps its condition on "Open".
        sm::TransitionConstant open = Idle().m_TransitionConstantArray[0];
        // A full second keeps the fade running past the steps after which the test interrupts it.
        open.m_TransitionDuration = 1.0f;
        open.m_InterruptionSource = source;
        open.m_OrderedInterruption = ordered;
        // The order is what the ordered cases test: "open" sits at position 2, so "A" and "B" come
        // before the running transition and "C" after it.
        Idle().m_TransitionConstantArray.Assign(TestControllerBlocks(), {on("A", 2), on("B", 3), open, on("C", 3)});
        machine.m_AnyStateTransitionConstantArray.Assign(TestControllerBlocks(), {on("D", 2)});
        machine.m_StateConstantArray[1].m_TransitionConstantArray.Assign(TestControllerBlocks(), {on("E", 3)});
    }
    void Set(const char* name) { values.m_BoolValues[size_t(FindValueIndexOf(name))] = 1; }
    // Two lookups, since the position in the descriptor list is not the slot: the list mixes
    // types, while m_Index counts inside the bool array alone. The name must be that of a
    // parameter already added, because the position is used as an index directly.
    int FindValueIndexOf(const char* name)
    {
        const int index = velkran::FindValueIndex(constant.m_Values.get(), AnimatorNameID(name));
        return int(constant.m_Values->m_ValueArray[size_t(index)].m_Index);
    }
};

TEST(VelkranStateMachine, ARunningTransitionIsInterruptedOnlyByTheListsItsSourceNamesAndBeforeItselfWhenOrdered)
{
    // With the source's list and ordering, "A" and "B" at positions 0 and 1 interrupt and "C" at
    // position 3 does not; without ordering "C" does too. "D" from the any-state list interrupts
    // when the source is named and not under None. "E" needs the destination's list. The value 0
    // can mark "not interrupted" because none of the five leads to state 0.
    const struct
    {
        int32_t source;
        bool ordered;
        const char* condition;
        uint32_t interruptedTo; // 0: not interrupted
    } cases[] = {
        {kInterruptionSourceSource, true, "A", 2},
        {kInterruptionSourceSource, true, "B", 3},
        {kInterruptionSourceSource, true, "C", 0},
        {kInterruptionSourceSource, true, "D", 2},
        {kInterruptionSourceSource, false, "C", 3},
        {kInterruptionSourceSource, true, "E", 0},
        {kInterruptionSourceNone, true, "A", 0},
        {kInterruptionSourceNone, true, "D", 0},
        {kInterruptionSourceDestination, true, "E", 3},
        {kInterruptionSourceDestination, true, "A", 0},
        {kInterruptionSourceDestinationThenSource, true, "E", 3},
        {kInterruptionSourceDestinationThenSource, true, "A", 2},
        // Ordered, the positions after the running transition's own (the source's list) test nothing.
        {kInterruptionSourceSourceThenDestination, true, "E", 0},
        {kInterruptionSourceSourceThenDestination, false, "E", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << c.source << (c.ordered ? " ordered " : " ") << c.condition);
        Interruptible m(c.source, c.ordered);
        m.Step(0.0f);
        m.values.m_BoolValues[0] = 1; // "Open"
        m.Step(0.1f);
        ASSERT_TRUE(m.memory.m_InTransition);
        // Position 2 in Idle's list is the trigger's transition; the ordered cases below rest on
        // this index.
        ASSERT_EQ(2u, m.memory.m_TransitionIndex);
        // One more step of the fade, so the interruption finds it under way and not in the step
        // that began it.
        m.Step(0.1f);
        m.Set(c.condition);
        m.Step(0.1f);
        EXPECT_EQ(c.interruptedTo != 0, m.output.m_Interrupted);
        EXPECT_EQ(c.interruptedTo != 0, m.memory.m_InInterruptedTransition);
        // Without an interruption the fade to state 1 goes on. With one, the destination is
        // replaced in the same step.
        EXPECT_EQ(c.interruptedTo != 0 ? c.interruptedTo : 1u, m.memory.m_NextStateIndex);
        // The source stays current in both outcomes: an interruption changes where the fade leads,
        // not where it came from.
        EXPECT_EQ(0u, m.memory.m_CurrentStateIndex);
        if (c.interruptedTo == 0)
            continue;
        // The new fade runs from the frozen pose: the source's time stands still until it ends.
        const float frozen = m.memory.m_CurrentStatePreviousTime;
        // The new fade starts from nothing and does not take over the progress of the one it
        // replaces.
        EXPECT_EQ(0.0f, m.memory.m_TransitionTime);
        m.Step(0.1f);
        EXPECT_EQ(frozen, m.memory.m_CurrentStatePreviousTime);
        // With the step before the loop this makes six steps of 0.1 s for a fade of 0.5 s. The
        // sixth keeps the check from depending on how five additions of 0.1 round.
        for (int step = 0; step < 5; ++step)
            m.Step(0.1f);
        EXPECT_FALSE(m.memory.m_InTransition);
        EXPECT_EQ(c.interruptedTo, m.memory.m_CurrentStateIndex);
        m.Step(0.1f);
        EXPECT_FALSE(m.memory.m_InInterruptedTransition) << "cleared the evaluation after the fade ended";
    }
}

TEST(VelkranStateMachine, RequestsJumpToTheStateTheyNameByAnyOfItsIdsAndOneNamingNoneWaits)
{
    const uint32_t open = AnimatorNameID("Open");
    // The path form of the same state's id. The rows use both to show that either one finds state
    // 1.
    const uint32_t openPath = AnimatorNameID("Base Layer.Open");
    const struct
    {
        const char* name;
        // In order: the state's id, a normalised time, the fade's duration, a value left at 0
        // here, a time in seconds, and whether seconds are used. A duration of 0 jumps at once,
        // and an id of 0 stands for the current state, as in the last row.
        sm::GotoStateRequest request;
        int steps;
        bool inTransition;
        uint32_t state;
        float time; // the state's normalised time after the steps
    } cases[] = {
        {"play at a normalised time", {open, 0.5f, 0.0f, 0.0f, 0.0f, false}, 1, false, 1, 0.5f},
        {"play by the full path", {openPath, 0.25f, 0.0f, 0.0f, 0.0f, false}, 1, false, 1, 0.25f},
        {"play in fixed time", {open, 0.0f, 0.0f, 0.0f, 0.3f, true}, 1, false, 1, 0.3f},
        {"cross fade over a quarter of the source", {open, 0.0f, 0.25f, 0.0f, 0.0f, false}, 2, true, 0, 0.3f},
        {"cross fade, ended", {open, 0.0f, 0.25f, 0.0f, 0.0f, false}, 3, false, 1, 0.2f},
        {"cross fade in fixed time", {open, 0.0f, 0.35f, 0.0f, 0.0f, true}, 3, true, 0, 0.4f},
        {"the current state again", {0, 0.75f, 0.0f, 0.0f, 0.0f, false}, 1, false, 0, 0.75f},
    };
    // Each machine starts its request at 0.1 s into Idle. A jump lands exactly on the requested
    // time: 0.5 stays 0.5 in that step. A requested fade counts the step it begins in, so it
    // stands at 0.1, 0.2 and 0.3 after one, two and three steps: a fade of 0.25 runs after two and
    // is over after three, and one of 0.35 still runs. The destination moves from the second step
    // on, hence its 0.2 after three.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Machine m;
        m.Step(0.0f);
        m.Step(0.1f);
        m.request = c.request;
        // This flag makes the evaluation look at the request. It is cleared once the request is
        // taken, which the check after the steps confirms.
        m.memory.m_ActiveGotoState = true;
        for (int step = 0; step < c.steps; ++step)
            m.Step(0.1f);
        EXPECT_EQ(c.inTransition, m.memory.m_InTransition);
        EXPECT_EQ(c.state, m.memory.m_CurrentStateIndex);
        EXPECT_FALSE(m.memory.m_ActiveGotoState);
        EXPECT_NEAR(c.time, m.memory.m_CurrentStatePreviousTime, 1e-5f);
    }
    // A request naming no state stays pending and starts nothing; a trigger does not interrupt a
    // request's fade.
    Machine m;
    m.Step(0.0f);
    m.request = {12345u, 0.0f, 0.0f, 0.0f, 0.0f, false};
    m.memory.m_ActiveGotoState = true;
    m.Step(0.1f);
    EXPECT_TRUE(m.memory.m_ActiveGotoState);
    EXPECT_FALSE(m.memory.m_InTransition);
    // The flag is still raised from the request that named no state, so replacing the contents is
    // enough for the next step to take it.
    m.request = {open, 0.0f, 0.5f, 0.0f, 0.0f, true};
    m.Step(0.1f);
    // This marks a fade begun by a request and not by a transition of the controller.
    ASSERT_TRUE(m.memory.m_InDynamicTransition);
    // Idle's own transition waits for this trigger and would start outside a fade, so the checks
    // below show that it is not even tested during a requested one.
    m.values.m_BoolValues[0] = 1;
    m.Step(0.1f);
    EXPECT_FALSE(m.output.m_Interrupted);
    EXPECT_EQ(1, m.values.m_BoolValues[0]) << "the trigger was not used";
}

// Passing a selector marks the transition's kind: 2 for an entry of a nested machine, 4 for an exit.
TEST(VelkranStateMachine, ASelectorMarksTheTransitionAsPassingAnEntryOrAnExit)
{
    for (bool entry : {true, false})
    {
        Machine m;
        sm::SelectorStateConstant selector;
        selector.m_IsEntry = entry;
        sm::SelectorTransitionConstant toState;
        // The selector's one transition has no condition and leads to state 1 at once, so both
        // rounds end in the same state and differ in the kind alone.
        toState.m_Destination = 1u;
        selector.m_TransitionConstantArray.Assign(TestControllerBlocks(), {toState});
        m.constant.m_StateMachineArray[0].m_SelectorStateConstantArray.Assign(TestControllerBlocks(), {selector});
        // This is the key of selector 0. The condition on "Open" is kept, since just the
        // destination changes.
        m.Transition().m_DestinationState = sm::kSelectorStateEncodeKey;
        m.Step(0.0f);
        m.values.m_BoolValues[0] = 1;
        m.Step(0.1f);
        ASSERT_TRUE(m.Started());
        EXPECT_EQ(1u, m.memory.m_NextStateIndex);
        // The marks add to a base of 1: 1 + 2 is 3 for an entry and 1 + 4 is 5 for an exit.
        EXPECT_EQ(entry ? 3u : 5u, m.memory.m_TransitionType);
    }
}
// A state's clips play its cycle offset (its parameter's when bound, held to 0..1) on from their
// own, half a cycle more when mirrored.
TEST(VelkranStateMachine, AStatesCycleOffsetAndMirrorReachItsClips)
{
    // The rows in numbers: 0.25 passes through, 3.0 is held to 1.0, 0.25 mirrored gives 0.25 + 0.5
    // = 0.75, and with a parameter bound the result is its 0.6.
    const struct
    {
        float offset;
        bool mirror;
        bool fromParameter;
        float expected;
    } cases[] = {{0.25f, false, false, 0.25f},
                 {3.0f, false, false, 1.0f},
                 {0.25f, true, false, 0.75f},
                 {0.1f, false, true, 0.6f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset << (c.mirror ? " mirrored" : "")
                                        << (c.fromParameter ? " parameter" : ""));
        Machine m;
        m.Idle().m_CycleOffset = c.offset;
        m.Idle().m_Mirror = c.mirror;
        if (c.fromParameter)
        {
            // The parameter takes the place of the constant's offset and is not added to it: the
            // row has 0.1 and expects 0.6, not 0.7.
            m.AddParameter("Cycle", velkran::kFloatType, 0.6f);
            m.Idle().m_CycleOffsetParamID = AnimatorNameID("Cycle");
        }
        m.Step(0.1f);
        const va::BlendTreeOutputEntry& entry = m.output.m_CurrentBlend.at(0).m_OutputBlendArray.at(0);
        EXPECT_EQ(0u, entry.m_ID);
        EXPECT_NEAR(c.expected, entry.m_CycleOffset, 1e-6f);
        EXPECT_EQ(c.mirror, entry.m_Mirror);
    }
}

// A controller written with a return trigger: "Open" leads from the first state to the second and
// "Close" back, each by its own trigger, and a trigger its state has no transition for waits.
TEST(VelkranStateMachine, AWrittenReturnTriggerLeadsBackToTheFirstState)
{
    TestControllerDescription description;
    description.stateNames = {"Closed", "Open"};
    description.returnTrigger = "Close";
    description.transitionDuration = 0.1f;
    Machine m;
    // All three have to be renewed in this order: the values come from the new constant's
    // defaults, and Fresh() reads the new machine's default state and motion set count. No step
    // has run yet, so the next one is still the first evaluation.
    m.constant = MakeTestControllerConstant(description, TestControllerBlocks());
    m.values = m.constant.m_DefaultValues.Values();
    m.memory = m.Fresh();
    // The slots used below depend on this: "Open" is 0 and "Close" is 1.
    ASSERT_EQ(2u, m.values.m_BoolValues.size());
    m.Step(0.0f);
    m.values.m_BoolValues[1] = 1; // "Close" while closed: nothing to do yet
    m.Step(0.1f);
    EXPECT_FALSE(m.memory.m_InTransition);
    // A trigger that began nothing stays set. It is cleared by hand here, since otherwise it would
    // lead the machine back as soon as "Open" was reached.
    m.values.m_BoolValues[1] = 0;
    m.values.m_BoolValues[0] = 1;
    m.Step(0.1f);
    // The step above begins the fade, and this one, at 0.2 s, outlasts its 0.1 s.
    m.Step(0.2f);
    EXPECT_FALSE(m.memory.m_InTransition);
    EXPECT_EQ(1u, m.memory.m_CurrentStateIndex);
    m.values.m_BoolValues[1] = 1;
    // Shorter than the fade, so the transition can be seen while it runs, before the step of 0.2 s
    // ends it.
    m.Step(0.05f);
    EXPECT_TRUE(m.memory.m_InTransition);
    EXPECT_EQ(0u, m.memory.m_NextStateIndex);
    EXPECT_EQ(0, m.values.m_BoolValues[1]) << "the return trigger is used up";
    m.Step(0.2f);
    EXPECT_FALSE(m.memory.m_InTransition);
    EXPECT_EQ(0u, m.memory.m_CurrentStateIndex);
}
} // namespace VelkranStateMachineTests

namespace VelkranStateMachineTests
{
// A state timed by two motion sets (clips of 1 s and 3 s): each set's duration counts by its
// weight, the later set taking its share over from the earlier one; a set without a weight counts
// whole.
TEST(VelkranStateMachine, AStatesDurationBlendsItsMotionSetsByTheirWeights)
{
    // The duration builds up from 0, set by set, as old * (1 - weight) + length * weight. For 0.5
    // and 0.25 that is 0.5 after the clip of 1 s, then 0.5 * 0.75 + 3 * 0.25 = 1.125. With no
    // weights both sets count as 1, and the last one, 3 s, replaces the first.
    const struct
    {
        std::vector<float> weights;
        float duration;
    } cases[] = {{{1.0f, 0.5f}, 2.0f}, {{1.0f, 0.0f}, 1.0f}, {{1.0f, 1.0f}, 3.0f}, {{0.5f, 0.25f}, 1.125f}, {{}, 3.0f}};
    for (const auto& c : cases)
    {
        Machine m;
        m.clipLengths = {1.0f, 3.0f};
        sm::StateMachineConstant& machine = m.constant.m_StateMachineArray[0];
        machine.m_MotionSetCount = 2;
        for (sm::StateConstant& state : machine.m_StateConstantArray)
        {
            // A deep copy is needed because the clip of its node is changed next; nodes shared
            // with the first tree would change that set's clip as well.
            va::BlendTreeConstant second = va::DeepCopy(state.m_BlendTreeConstantArray.at(0), TestControllerBlocks());
            second.m_NodeArray.at(0).m_ClipID = 1;
            state.m_BlendTreeConstantArray.PushBack(TestControllerBlocks(), second);
            // The entry at a motion set's position is the index of its tree in the state's tree
            // array, so set 0 plays the first tree and set 1 the copy.
            state.m_BlendTreeConstantIndexArray.Assign(TestControllerBlocks(), {0, 1});
        }
        // The input is built by hand because Step leaves the motion set weights empty, which would
        // count both sets whole.
        sm::StateMachineInput input;
        input.m_DeltaTime = 0.5f;
        input.m_Parameters = m.constant.m_Values.get();
        input.m_Values = &m.values;
        input.m_ClipLengths = m.clipLengths;
        input.m_MotionSetWeights = c.weights;
        input.m_FirstEval = 1;
        sm::EvaluateStateMachine(machine, input, m.memory, m.output);
        EXPECT_FLOAT_EQ(c.duration, m.memory.m_CurrentStateDuration) << c.weights.size();
        // The step's 0.5 s is divided by the blended duration: at 2 s the state stands at 0.25.
        EXPECT_FLOAT_EQ(0.5f / c.duration, m.memory.m_CurrentStatePreviousTime) << c.weights.size();
    }
}
} // namespace VelkranStateMachineTests

namespace VelkranStateMachineTests
{
// Outside a transition the next state's blend holds no clip, also in the step after a fade ended
// (when it took the state left's blend); a state without transitions of its own still takes one
// of the any-state list once a parameter written between steps lets it hold.
TEST(VelkranStateMachine, AfterAFadeTheNextBlendIsEmptyAndAnyStateTransitionsStillStart)
{
    // A blend is empty when its entries hold kNoClip and not when they hold 0, since 0 is the id
    // of a real clip. A blend without entries counts as empty too.
    const auto nextBlendEmpty = [](const Machine& m)
    {
        for (const va::BlendTreeOutput& blend : m.output.m_NextBlend)
            for (const va::BlendTreeOutputEntry& entry : blend.m_OutputBlendArray)
                if (entry.m_ID != va::kNoClip)
                    return false;
        return true;
    };
    Machine m;
    m.Step(0.0f);
    m.Step(0.1f);
    EXPECT_TRUE(nextBlendEmpty(m));
    m.values.m_BoolValues[0] = 1;
    m.Step(0.1f);
    ASSERT_TRUE(m.memory.m_InTransition);
    EXPECT_FALSE(nextBlendEmpty(m)) << "the destination's clip";
    // The loop stops right after the step that ends the fade. One step more would already empty
    // the next blend and hide the swapped one checked below. The limit of three fits 0.25 s at 0.1
    // s a step and keeps a fade that never ends from hanging the test.
    for (int i = 0; i < 3 && m.memory.m_InTransition; ++i)
        m.Step(0.1f);
    ASSERT_FALSE(m.memory.m_InTransition);
    ASSERT_EQ(1u, m.memory.m_CurrentStateIndex);
    // With no transitions of its own, state 1 can be left through the any-state list alone, which
    // is what the end of the test relies on.
    ASSERT_TRUE(m.constant.m_StateMachineArray[0].m_StateConstantArray[1].m_TransitionConstantArray.empty());
    EXPECT_FALSE(nextBlendEmpty(m)) << "the state left's blend, swapped in as the fade ended";
    m.Step(0.1f);
    EXPECT_TRUE(nextBlendEmpty(m));
    EXPECT_FALSE(m.memory.m_InTransition);

    // Back to the first state from any state on the same trigger.
    sm::TransitionConstant back = m.Transition();
    back.m_DestinationState = 0;
    m.constant.m_StateMachineArray[0].m_AnyStateTransitionConstantArray.PushBack(TestControllerBlocks(), back);
    // The first of the two steps also shows that adding a transition to the list starts nothing
    // while its trigger is clear.
    m.StepThenTrigger(0.1f);
    EXPECT_EQ(0u, m.memory.m_NextStateIndex);
    // An any-state transition has no source state, so kNone stands in the index and tells readers
    // of m_TransitionIndex which list it counts in.
    EXPECT_EQ(sm::kNone, m.memory.m_TransitionSourceStateIndex) << "from the any-state list";
    EXPECT_FALSE(nextBlendEmpty(m));
}

// Two states built from parts, "Idle" (ids 1, 11, 21) and "Walk" (2, 12, 22), each playing a tree of
// one clip; Idle goes to Walk on the trigger kGo in 0.25 s, and any state to Idle on the bool kBack.
// Every record is made through the allocator; Destroy frees them one by one.
struct BuiltMachine
{
    static constexpr uint32_t kGo = 100, kBack = 101;
    // Parts come before the records that refer to them. A refused block leaves a null pointer and
    // the building goes on with it, so the constructor finishes and the destructor runs; callers
    // check Whole() before using the machine.
    explicit BuiltMachine(velkran::memory::Allocator& allocator) : m_Allocator(allocator)
    {
        go = sm::CreateConditionConstant(sm::kConditionModeIf, kGo, 0.0f, allocator);
        back = sm::CreateConditionConstant(sm::kConditionModeIf, kBack, 0.0f, allocator);
        toWalk = sm::CreateTransitionConstant(&go, 1, 1, 0.25f, 0.0f, 0.9f, false, true, 0, true, false, 31, 32, 33,
                                              allocator);
        // A duration of 0 makes the return to state 0 immediate. It is handed to the machine as an
        // any-state transition and belongs to no state's list.
        toIdle = sm::CreateTransitionConstant(&back, 1, 0, 0.0f, 0.0f, 0.9f, false, true, 0, true, false, 41, 42, 43,
                                              allocator);
        idleTree = va::CreateBlendTreeConstant(0, allocator);
        walkTree = va::CreateBlendTreeConstant(1, allocator);
        idle = sm::CreateStateConstant(&toWalk, 1, 1.0f, 0, false, true, false, 0, 0.0f, 0, &idleTree, 1, 1, 11, 21, 0,
                                       true, allocator);
        // Walk has no transitions. The first flag after its ids' zero parameter is true here and
        // false for Idle: it plants the feet, which the test reads from the output once Walk is
        // current.
        walk = sm::CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &walkTree, 1, 2, 12, 22, 0,
                                       true, allocator);
        // A local array is enough: the machine is used long after this constructor returns, so the
        // call can do no more than read the list.
        sm::StateConstant* states[] = {idle, walk};
        machine = sm::CreateStateMachineConstant(states, 2, 0, &toIdle, 1, nullptr, 0, 1, allocator);
    }
    // Records are freed from the whole to its parts, so none is destroyed while another still
    // refers to it. Each call frees its own record and leaves the referenced ones, so none may be
    // left out; a part that was never made is null and is passed over.
    ~BuiltMachine()
    {
        sm::DestroyStateMachineConstant(machine, m_Allocator);
        sm::DestroyStateConstant(idle, m_Allocator);
        sm::DestroyStateConstant(walk, m_Allocator);
        va::DestroyBlendTreeConstant(idleTree, m_Allocator);
        va::DestroyBlendTreeConstant(walkTree, m_Allocator);
        sm::DestroyTransitionConstant(toWalk, m_Allocator);
        sm::DestroyTransitionConstant(toIdle, m_Allocator);
        sm::DestroyConditionConstant(go, m_Allocator);
        sm::DestroyConditionConstant(back, m_Allocator);
    }
    // True when all nine parts were made; one refused block anywhere in the build makes it false.
    bool Whole() const { return go && back && toWalk && toIdle && idleTree && walkTree && idle && walk && machine; }

    velkran::memory::Allocator& m_Allocator;
    // The pointers start null so that a build cut short leaves nothing undefined for Whole() or
    // the destructor.
    sm::ConditionConstant *go = nullptr, *back = nullptr;
    sm::TransitionConstant *toWalk = nullptr, *toIdle = nullptr;
    va::BlendTreeConstant *idleTree = nullptr, *walkTree = nullptr;
    sm::StateConstant *idle = nullptr, *walk = nullptr;
    sm::StateMachineConstant* machine = nullptr;
};

TEST(VelkranStateMachine, AMachineBuiltFromPartsRunsItsTransitionsAndEveryRecordIsFreedAlone)
{
    // Declared outside the inner block, so that it outlives the machine and can be asked
    // afterwards whether any block is still held.
    CountingAllocator allocator;
    int buildBlocks = 0;
    {
        BuiltMachine built(allocator);
        ASSERT_TRUE(built.Whole());
        // Taken before the memory and output are made, so it counts the machine's own blocks; the
        // loop at the end refuses each of them in turn.
        buildBlocks = allocator.m_Made;
        const sm::StateMachineConstant& machine = *built.machine;
        // A state answers to any of its three ids: 11 is Idle's second, 22 Walk's third and 2
        // Walk's first. An id that no state has gives -1.
        EXPECT_EQ(0, sm::GetStateIndex(machine, 11));
        EXPECT_EQ(1, sm::GetStateIndex(machine, 22));
        EXPECT_EQ(1, sm::GetStateIndex(machine, 2));
        EXPECT_EQ(-1, sm::GetStateIndex(machine, 3));
        EXPECT_EQ(built.walkTree, sm::GetBlendTreeConstant(*built.walk, 0));

        // The trigger and the bool share the bool array, in slots 0 and 1, matching the two values
        // set below.
        velkran::ValueArrayConstantHolder parameters;
        parameters.Assign(
            {{BuiltMachine::kGo, velkran::kTriggerType, 0}, {BuiltMachine::kBack, velkran::kBoolType, 1}});
        velkran::ValueArray values;
        values.m_BoolValues = {0, 0};
        sm::StateMachineMemory* memory = sm::CreateStateMachineMemory(machine, allocator);
        sm::StateMachineOutput* output = sm::CreateStateMachineOutput(machine, 0, allocator);
        ASSERT_NE(nullptr, memory);
        ASSERT_NE(nullptr, output);
        ASSERT_EQ(1u, output->m_CurrentBlend.size());
        EXPECT_EQ(1u, output->m_CurrentBlend[0].m_OutputBlendArray.size());
        const std::vector<float> clipLengths = {1.0f, 2.0f};
        std::vector<uint8_t> triggers(2, 0);
        const auto step = [&](float delta)
        {
            sm::StateMachineInput input;
            input.m_DeltaTime = delta;
            input.m_Parameters = parameters.get();
            input.m_Values = &values;
            input.m_ClipLengths = clipLengths;
            // The flags are reused from step to step, so they are cleared first; a mark left from
            // an earlier step would wipe a trigger that had not been used.
            std::fill(triggers.begin(), triggers.end(), 0);
            input.m_TriggerReset = triggers;
            sm::EvaluateStateMachine(machine, input, *memory, *output);
            sm::ClearTriggers(triggers, *parameters, values);
        };
        step(0.1f);
        EXPECT_FALSE(memory->m_InTransition);
        EXPECT_EQ(0u, output->m_CurrentBlend[0].m_OutputBlendArray[0].m_ID);

        values.m_BoolValues[0] = 1; // the trigger: Idle begins its fade to Walk and uses it up
        step(0.1f);
        EXPECT_TRUE(memory->m_InTransition);
        EXPECT_EQ(1u, memory->m_NextStateIndex);
        EXPECT_EQ(0, values.m_BoolValues[0]);
        // The same address, not an equal copy: the machine refers to the transition it was built
        // from, which is why that record must outlive it.
        EXPECT_EQ(built.toWalk, sm::GetTransitionConstant(machine, *memory));
        EXPECT_EQ(0, sm::GetTransitionSourceStateIndex(sm::kTransitionSourceSource, *memory));
        EXPECT_EQ(1, sm::GetTransitionSourceStateIndex(sm::kTransitionSourceDestination, *memory));
        // The any-state list belongs to no state, hence -1, while the source and destination lists
        // name states 0 and 1.
        EXPECT_EQ(-1, sm::GetTransitionSourceStateIndex(sm::kTransitionSourceAnyState, *memory));
        EXPECT_EQ(1u, sm::GetTransitionCount(sm::kTransitionSourceSource, machine, *memory));
        EXPECT_EQ(0u, sm::GetTransitionCount(sm::kTransitionSourceDestination, machine, *memory));
        EXPECT_EQ(&built.idle->m_TransitionConstantArray,
                  sm::GetTransitionArray(sm::kTransitionSourceSource, machine, *memory));
        EXPECT_EQ(1u, output->m_NextBlend[0].m_OutputBlendArray[0].m_ID);
        // At 0.3 s this outlasts the fade's 0.25 s in one step, and Walk becomes current.
        step(0.3f);
        EXPECT_FALSE(memory->m_InTransition);
        EXPECT_EQ(1u, memory->m_CurrentStateIndex);
        EXPECT_TRUE(output->m_IKOnFeet) << "Walk plants the feet";

        values.m_BoolValues[1] = 1; // the any-state transition back, at once
        // kBack is a bool and is not used up like a trigger, so it is still set in the second
        // step; the machine is nevertheless in Idle after both.
        step(0.1f);
        step(0.1f);
        EXPECT_EQ(0u, memory->m_CurrentStateIndex);

        // The output and memory came from the same allocator but are not the built machine's, so
        // they are freed here, before the count of live blocks is checked.
        sm::DestroyStateMachineOutput(output, allocator);
        sm::DestroyStateMachineMemory(memory, allocator);
    }
    EXPECT_EQ(0, allocator.Live());
    // Each round refuses one block of the build, from the first to the last, and so covers a
    // failure at every stage. The machine must report itself incomplete and leave nothing
    // allocated once destroyed.
    for (int refuse = 1; refuse <= buildBlocks; ++refuse)
    {
        CountingAllocator refusing;
        refusing.m_Refuse = refuse;
        {
            BuiltMachine built(refusing);
            EXPECT_FALSE(built.Whole()) << "refusing block " << refuse;
        }
        EXPECT_EQ(0, refusing.Live()) << "refusing block " << refuse;
    }
}

TEST(VelkranStateMachine, BuiltRecordsKeepWhatTheirModeUsesTheirTreesBySetAndStepOverNullReferences)
{
    CountingAllocator allocator;
    // A condition keeps its parameter for the modes that test one and its threshold for the four
    // that compare it; exit time (5) and none (0) keep neither.
    const struct
    {
        uint32_t mode;
        bool parameter, threshold;
    } modes[] = {{0, false, false}, {1, true, false},  {2, true, false}, {3, true, true},
                 {4, true, true},   {5, false, false}, {6, true, true},  {7, true, true}};
    for (const auto& m : modes)
    {
        // Both arguments are nonzero, so a value the mode does not keep can be told apart from one
        // it does: it reads as 0.
        sm::ConditionConstant* condition = sm::CreateConditionConstant(m.mode, 77, 2.5f, allocator);
        ASSERT_NE(nullptr, condition);
        EXPECT_EQ(m.mode, condition->m_ConditionMode);
        EXPECT_EQ(m.parameter ? 77u : 0u, condition->m_EventID) << "mode " << m.mode;
        EXPECT_EQ(m.threshold ? 2.5f : 0.0f, condition->m_EventThreshold) << "mode " << m.mode;
        sm::DestroyConditionConstant(condition, allocator);
    }

    // Trees (A, none, B) over three motion sets: indices 0, -1, 1 and two trees referenced.
    va::BlendTreeConstant* a = va::CreateBlendTreeConstant(0, allocator);
    va::BlendTreeConstant* b = va::CreateBlendTreeConstant(1, allocator);
    va::BlendTreeConstant* trees[] = {a, nullptr, b};
    // One transition slot that refers to nothing; the lookups further down must cope with it.
    sm::TransitionConstant* transitions[] = {nullptr};
    sm::StateConstant* state = sm::CreateStateConstant(transitions, 1, 1.0f, 0, false, true, false, 0, 0.0f, 0, trees,
                                                       3, 5, 5, 5, 0, true, allocator);
    ASSERT_NE(nullptr, state);
    // There is one index per motion set, but trees are stored without gaps: set 2 has index 1
    // because set 1 has no tree and is marked -1.
    EXPECT_EQ(std::vector<int32_t>({0, -1, 1}), std::vector<int32_t>(state->m_BlendTreeConstantIndexArray.begin(),
                                                                     state->m_BlendTreeConstantIndexArray.end()));
    EXPECT_EQ(2u, state->m_BlendTreeConstantArray.size());
    EXPECT_EQ(a, sm::GetBlendTreeConstant(*state, 0));
    EXPECT_EQ(nullptr, sm::GetBlendTreeConstant(*state, 1));
    EXPECT_EQ(b, sm::GetBlendTreeConstant(*state, 2));
    // A motion set past the last one gives null, like a set without a tree.
    EXPECT_EQ(nullptr, sm::GetBlendTreeConstant(*state, 3));

    // A machine whose second state is a null reference: the lookups step over it and never read it.
    sm::StateConstant* states[] = {nullptr, state, nullptr};
    sm::StateMachineConstant* machine =
        sm::CreateStateMachineConstant(states, 3, 1, nullptr, 0, nullptr, 0, 3, allocator);
    ASSERT_NE(nullptr, machine);
    // Null entries keep their places, so the state after the first null is found at index 1.
    EXPECT_EQ(1, sm::GetStateIndex(*machine, 5));
    // This memory is filled in by hand to reach combinations that no evaluation produced here:
    // current state 1, next state 2 (null), and transition 0 of state 1 (null).
    sm::StateMachineMemory memory;
    memory.m_CurrentStateIndex = 1;
    memory.m_NextStateIndex = 2;
    memory.m_TransitionIndex = 0;
    memory.m_TransitionSourceStateIndex = 1;
    EXPECT_EQ(nullptr, sm::GetTransitionConstant(*machine, memory)) << "a null transition of the state";
    memory.m_TransitionSourceStateIndex = 0;
    EXPECT_EQ(nullptr, sm::GetTransitionConstant(*machine, memory)) << "a null state";
    EXPECT_EQ(nullptr, sm::GetTransitionArray(sm::kTransitionSourceDestination, *machine, memory));
    EXPECT_EQ(0u, sm::GetTransitionCount(sm::kTransitionSourceDestination, *machine, memory));
    // The null transition still counts as a position. The count comes from the current state, 1,
    // and not from m_TransitionSourceStateIndex, which was just pointed at the null state.
    EXPECT_EQ(1u, sm::GetTransitionCount(sm::kTransitionSourceSource, *machine, memory));
    EXPECT_EQ(0u, sm::GetTransitionCount(sm::kTransitionSourceAnyState, *machine, memory));

    sm::DestroyStateMachineConstant(machine, allocator);
    sm::DestroyStateConstant(state, allocator);
    va::DestroyBlendTreeConstant(a, allocator);
    va::DestroyBlendTreeConstant(b, allocator);
    // Destroying null has no effect, which the live count below confirms together with the frees
    // before it.
    sm::DestroyStateMachineConstant(nullptr, allocator);
    sm::DestroyStateConstant(nullptr, allocator);
    EXPECT_EQ(0, allocator.Live());
}
// A layer's workspace holds, per motion set, a blend tree input, an output of the blend count's
// entries and a workspace as large as the largest tree of any state; without motion sets only the
// records are made, and a refused block leaves nothing behind.
TEST(VelkranStateMachine, AWorkspaceGivesEachMotionSetItsTreeRecordsSizedForTheLargestTreeOfAnyState)
{
    CountingAllocator built;
    // Trees of 1, 3 (a 1D root over two leaves) and 4 nodes (a direct root over three leaves).
    va::BlendTreeConstant* oneClip = va::CreateBlendTreeConstant(0, built);
    // Children are given as positions in the tree's node array, with the root at 0, so 1 and 2 are
    // the leaves that follow it.
    const uint32_t children1d[] = {1, 2};
    const float thresholds[] = {0.0f, 1.0f};
    va::BlendTreeNodeConstant* nodes1d[] = {va::CreateBlendTreeNodeConstant(7, 2, children1d, thresholds, built),
                                            va::CreateBlendTreeNodeConstant(0, 1.0f, false, 0.0f, built),
                                            va::CreateBlendTreeNodeConstant(1, 1.0f, false, 0.0f, built)};
    // The tree takes over its nodes: they are not freed one by one at the end, and destroying the
    // tree releases them with it.
    va::BlendTreeConstant* tree1d = va::CreateBlendTreeConstant(nodes1d, 3, built);
    const uint32_t childrenDirect[] = {1, 2, 3};
    const uint32_t parameters[] = {7, 8, 9};
    va::BlendTreeNodeConstant* nodesDirect[] = {
        va::CreateBlendTreeNodeConstant(3, childrenDirect, parameters, true, built),
        va::CreateBlendTreeNodeConstant(0, 1.0f, false, 0.0f, built),
        va::CreateBlendTreeNodeConstant(1, 1.0f, false, 0.0f, built),
        va::CreateBlendTreeNodeConstant(2, 1.0f, false, 0.0f, built)};
    va::BlendTreeConstant* treeDirect = va::CreateBlendTreeConstant(nodesDirect, 4, built);
    ASSERT_TRUE(oneClip && tree1d && treeDirect);
    // Trees are shared between states, as oneClip is by the first and third, so a state does not
    // own its trees and they are freed separately. The sizes in nodes are 1 and 3, none and 4, and
    // 3 and 1.
    va::BlendTreeConstant* treesA[] = {oneClip, tree1d};
    va::BlendTreeConstant* treesB[] = {nullptr, treeDirect};
    va::BlendTreeConstant* treesC[] = {tree1d, oneClip};
    sm::StateConstant* a =
        sm::CreateStateConstant(nullptr, 0, 1, 0, false, true, false, 0, 0, 0, treesA, 2, 1, 1, 1, 0, true, built);
    sm::StateConstant* b =
        sm::CreateStateConstant(nullptr, 0, 1, 0, false, true, false, 0, 0, 0, treesB, 2, 2, 2, 2, 0, true, built);
    sm::StateConstant* c =
        sm::CreateStateConstant(nullptr, 0, 1, 0, false, true, false, 0, 0, 0, treesC, 2, 3, 3, 3, 0, true, built);
    ASSERT_TRUE(a && b && c);

    // The element count is the largest node count among the states' trees: 1, 3 and 4 give 4 for
    // the first two states, and 3 and 1 give 3 whatever the null state between. In the last row
    // the tree of 4 nodes belongs to the second set of a one-set machine and still counts. No
    // motion sets or no states give 0.
    const struct
    {
        const char* name;
        std::vector<sm::StateConstant*> states;
        uint32_t motionSets, blendCount;
        size_t elements; // of each tree workspace
    } cases[] = {
        {"no states", {}, 2, 3, 0},
        {"no motion sets", {a, b}, 0, 3, 0},
        {"the largest tree in the second state", {a, b}, 2, 5, 4},
        {"the largest tree in the first state", {c, nullptr, a}, 2, 0, 3},
        {"one motion set, trees past it", {b}, 1, 2, 4},
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE(t.name);
        sm::StateMachineConstant* machine = sm::CreateStateMachineConstant(
            t.states.data(), uint32_t(t.states.size()), 0, nullptr, 0, nullptr, 0, t.motionSets, built);
        ASSERT_NE(nullptr, machine);
        // Separate from the allocator of the machine, so the live and made counts below are those
        // of the workspace alone.
        CountingAllocator allocator;
        sm::StateMachineWorkspace* workspace = sm::CreateStateMachineWorkspace(*machine, t.blendCount, allocator);
        ASSERT_NE(nullptr, workspace);
        EXPECT_EQ(t.blendCount, workspace->m_BlendOutputSize);
        EXPECT_EQ(nullptr, workspace->m_ValuesConstant);
        EXPECT_EQ(nullptr, workspace->m_TriggerResetArray);
        const sm::StateWorkspace* states = workspace->m_StateWorkspace;
        ASSERT_NE(nullptr, states);
        ASSERT_EQ(t.motionSets, states->m_MotionSetCount);
        if (t.motionSets == 0)
        {
            EXPECT_EQ(nullptr, states->m_BlendTreeInputArray);
            EXPECT_EQ(nullptr, states->m_BlendTreeOutputArray);
            EXPECT_EQ(nullptr, states->m_BlendTreeWorkspaceArray);
            // These are the machine's workspace and the state workspace it points to; no empty
            // arrays are allocated for zero motion sets.
            EXPECT_EQ(2, allocator.Live()) << "the two records alone";
        }
        for (uint32_t set = 0; set < t.motionSets; ++set)
        {
            const va::BlendTreeInput* input = states->m_BlendTreeInputArray[set];
            const va::BlendTreeOutput* output = states->m_BlendTreeOutputArray[set];
            const va::BlendTreeWorkspace* scratch = states->m_BlendTreeWorkspaceArray[set];
            ASSERT_TRUE(input && output && scratch);
            EXPECT_EQ(nullptr, input->m_ValuesConstant);
            EXPECT_EQ(nullptr, input->m_Values);
            ASSERT_EQ(t.blendCount, output->m_OutputBlendArray.size());
            for (const va::BlendTreeOutputEntry& entry : output->m_OutputBlendArray)
            {
                EXPECT_EQ(0.0f, entry.m_BlendValue);
                EXPECT_EQ(0u, entry.m_ID);
                // Fresh entries are not simply zeroed: the reverse value starts at 1, while the
                // weight and the clip id start at 0.
                EXPECT_EQ(1.0f, entry.m_Reverse);
            }
            EXPECT_EQ(0.0f, output->m_Duration);
            // All four arrays have the same length, one element per node of the largest tree, so
            // one workspace can serve whichever state is evaluated.
            EXPECT_EQ(t.elements, scratch->m_NodeWeight.size());
            EXPECT_EQ(t.elements, scratch->m_ChildWeight.size());
            EXPECT_EQ(t.elements, scratch->m_ChildNeighbor.size());
            EXPECT_EQ(t.elements, scratch->m_ChildVector.size());
        }
        // Read before the workspace is destroyed; it sets how many blocks the loop below has to
        // refuse.
        const int made = allocator.m_Made;
        sm::DestroyStateMachineWorkspace(workspace, allocator);
        EXPECT_EQ(0, allocator.Live());
        for (int refuse = 1; refuse <= made; ++refuse)
        {
            CountingAllocator refusing;
            refusing.m_Refuse = refuse;
            // Here a refusal gives null and frees the blocks already made. This differs from
            // BuiltMachine, whose parts stay until its destructor frees them.
            EXPECT_EQ(nullptr, sm::CreateStateMachineWorkspace(*machine, t.blendCount, refusing))
                << "refusing block " << refuse;
            EXPECT_EQ(0, refusing.Live()) << "refusing block " << refuse;
        }
        // The machine is made anew for each row, while its states are kept for the rows that
        // follow.
        sm::DestroyStateMachineConstant(machine, built);
    }

    // A state's output points nowhere until the caller says where its messages and nodes are.
    CountingAllocator allocator;
    sm::StateOutput* output = sm::CreateStateOutput(*a, allocator);
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(nullptr, output->m_StateMachineMessage);
    EXPECT_EQ(nullptr, output->m_TransitionPlayables);
    sm::DestroyStateOutput(output, allocator);
    // From here every request fails, so these calls cover a refusal of the very first block.
    allocator.m_RefuseAll = true;
    EXPECT_EQ(nullptr, sm::CreateStateOutput(*a, allocator));
    EXPECT_EQ(nullptr, sm::CreateStateWorkspace(2, 1, 1, allocator));
    sm::DestroyStateOutput(nullptr, allocator);
    sm::DestroyStateWorkspace(nullptr, allocator);
    sm::DestroyStateMachineWorkspace(nullptr, allocator);
    EXPECT_EQ(0, allocator.Live());

    // States go before the trees they refer to. The last check then also covers the nodes released
    // through their trees and the machines freed row by row.
    for (sm::StateConstant* state : {a, b, c})
        sm::DestroyStateConstant(state, built);
    for (va::BlendTreeConstant* tree : {oneClip, tree1d, treeDirect})
        va::DestroyBlendTreeConstant(tree, built);
    EXPECT_EQ(0, built.Live());
}

} // namespace VelkranStateMachineTests

#include "Runtime/Animation/Velkran/ControllerConstant.h"

#include <cmath>
#include <limits>

namespace velkran
{
namespace statemachine
{
StateMachineMemory CreateStateMachineMemory(const StateMachineConstant& constant)
{
    StateMachineMemory memory;
    memory.m_MotionSetAutoWeightArray.assign(constant.m_MotionSetCount, 0.0f);
    memory.m_CurrentStateIndex = constant.m_DefaultState;
    return memory;
}

const animation::BlendTreeConstant* GetBlendTreeConstant(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexArray.size())
        return nullptr;
    const uint32_t index = uint32_t(state.m_BlendTreeConstantIndexArray[motionSet]);
    return index < state.m_BlendTreeConstantArray.size() ? &state.m_BlendTreeConstantArray[index] : nullptr;
}

namespace
{
float SpeedParameter(const StateConstant& state, const StateMachineInput& input)
{
    if (state.m_SpeedParamID == 0 || input.m_Parameters == nullptr || input.m_Values == nullptr)
        return 1.0f;
    const int index = FindValueIndex(input.m_Parameters, state.m_SpeedParamID);
    if (index < 0)
        return 1.0f;
    const ValueConstant& entry = input.m_Parameters->m_ValueArray[size_t(index)];
    if (entry.m_Type != kFloatType || entry.m_Index >= input.m_Values->m_FloatValues.size())
        return 1.0f;
    return input.m_Values->m_FloatValues[entry.m_Index];
}
} // namespace

namespace
{
// The duration in seconds of a state's motion-set-0 leaf; 0 without one.
float StateDuration(const StateConstant& state)
{
    const animation::BlendTreeConstant* tree = GetBlendTreeConstant(state, 0);
    const animation::BlendTreeNodeConstant* leaf = tree != nullptr ? tree->GetRootLeaf() : nullptr;
    return leaf != nullptr ? leaf->m_Duration : 0.0f;
}

// Advances a state's normalised time; returns the time before the step.
float AdvanceState(const StateConstant& state, const StateMachineInput& input, float& time, float& duration,
                   float& modifier)
{
    const float length = StateDuration(state);
    modifier = SpeedParameter(state, input);
    const float speed = input.m_Speed * state.m_Speed * modifier;
    duration = speed != 0.0f ? length : std::numeric_limits<float>::infinity();
    const float previous = time;
    if (length > 0.0f)
        time += input.m_DeltaTime * speed / length;
    return previous;
}

// Whether the step from previous to current passed the exit time: once per loop for exit times up
// to 1, once for a later one.
bool PassedExitTime(float exitTime, float previous, float current)
{
    if (exitTime > 1.0f)
        return previous < exitTime && exitTime <= current;
    if (current == previous)
        return false;
    return std::floor(previous - exitTime) < std::floor(current - exitTime);
}

bool ConditionsHold(const std::vector<ConditionConstant>& conditions, const StateMachineInput& input)
{
    if (input.m_Parameters == nullptr || input.m_Values == nullptr)
        return conditions.empty();
    for (const ConditionConstant& condition : conditions)
    {
        if (!ConditionHolds(condition, *input.m_Parameters, *input.m_Values))
            return false;
    }
    return true;
}

// A destination through the selectors it names: each selector goes where its first holding
// transition leads, to state 0 when none holds. Stored selectors may lead back to one already
// visited: after as many hops as there are selectors the walk stops at state 0 too.
uint32_t ResolveDestination(uint32_t destination, const StateMachineConstant& constant, const StateMachineInput& input)
{
    const size_t selectors = constant.m_SelectorStateConstantArray.size();
    for (size_t hops = 0; destination >= kSelectorStateEncodeKey; ++hops)
    {
        const uint32_t index = destination - kSelectorStateEncodeKey;
        if (index >= selectors || hops >= selectors)
            return 0;
        destination = 0;
        for (const SelectorTransitionConstant& transition : constant.m_SelectorStateConstantArray[index].m_TransitionConstantArray)
        {
            if (ConditionsHold(transition.m_ConditionConstantArray, input))
            {
                destination = transition.m_Destination;
                break;
            }
        }
    }
    return destination;
}

bool TransitionHolds(const TransitionConstant& transition, uint32_t current, const StateMachineConstant& constant,
                     const StateMachineInput& input, float previous, float time, uint32_t& destination)
{
    destination = ResolveDestination(transition.m_DestinationState, constant, input);
    if (destination >= constant.m_StateConstantArray.size())
        return false;
    if (destination == current && !transition.m_CanTransitionToSelf)
        return false;
    if (transition.m_HasExitTime && !PassedExitTime(transition.m_ExitTime, previous, time))
        return false;
    // A transition with neither conditions nor an exit time never fires on its own.
    if (!transition.m_HasExitTime && transition.m_ConditionConstantArray.empty())
        return false;
    return ConditionsHold(transition.m_ConditionConstantArray, input);
}

void EndTransition(StateMachineMemory& memory)
{
    memory.m_CurrentStateIndex = memory.m_NextStateIndex;
    memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_CurrentStateDuration = memory.m_NextStateDuration;
    memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    memory.m_InTransition = false;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionIndex = kNone;
}
} // namespace

bool ConditionHolds(const ConditionConstant& condition, const ValueArrayConstant& parameters, const ValueArray& values)
{
    const int found = FindValueIndex(&parameters, condition.m_EventID);
    if (found < 0)
        return false;
    const ValueConstant& parameter = parameters.m_ValueArray[size_t(found)];
    float number = 0.0f;
    bool flag = false;
    int32_t integer = 0;
    switch (parameter.m_Type)
    {
    case kFloatType:
        if (parameter.m_Index >= values.m_FloatValues.size())
            return false;
        number = values.m_FloatValues[parameter.m_Index];
        break;
    case kInt32Type:
        if (parameter.m_Index >= values.m_IntValues.size())
            return false;
        integer = values.m_IntValues[parameter.m_Index];
        number = float(integer);
        break;
    case kBoolType:
    case kTriggerType:
        if (parameter.m_Index >= values.m_BoolValues.size())
            return false;
        flag = values.m_BoolValues[parameter.m_Index] != 0;
        break;
    default:
        return false;
    }
    const bool isFlag = parameter.m_Type == kBoolType || parameter.m_Type == kTriggerType;
    switch (condition.m_ConditionMode)
    {
    case kConditionModeIf:
        return isFlag && flag;
    case kConditionModeIfNot:
        return isFlag && !flag;
    case kConditionModeGreater:
        return !isFlag && number > condition.m_EventThreshold;
    case kConditionModeLess:
        return !isFlag && number < condition.m_EventThreshold;
    case kConditionModeEquals:
        return parameter.m_Type == kInt32Type && number == condition.m_EventThreshold;
    case kConditionModeNotEqual:
        return parameter.m_Type == kInt32Type && !(number == condition.m_EventThreshold);
    default:
        return false;
    }
}

void ResetTriggerConditions(const TransitionConstant& transition, const ValueArrayConstant& parameters,
                            ValueArray& values)
{
    for (const ConditionConstant& condition : transition.m_ConditionConstantArray)
    {
        const int found = FindValueIndex(&parameters, condition.m_EventID);
        if (found < 0)
            continue;
        const ValueConstant& parameter = parameters.m_ValueArray[size_t(found)];
        if (parameter.m_Type == kTriggerType && parameter.m_Index < values.m_BoolValues.size())
            values.m_BoolValues[parameter.m_Index] = 0;
    }
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineMemory& memory, StateMachineOutput& output)
{
    output = StateMachineOutput();
    const size_t states = constant.m_StateConstantArray.size();
    if (memory.m_CurrentStateIndex >= states)
        return;
    const bool entering = !memory.m_Entered;
    memory.m_Entered = true;
    const StateConstant& state = constant.m_StateConstantArray[memory.m_CurrentStateIndex];
    const float previous = AdvanceState(state, input, memory.m_CurrentStatePreviousTime,
                                        memory.m_CurrentStateDuration, memory.m_CurrentStateSpeedModifier);
    output.m_IKOnFeet = state.m_IKOnFeet;
    output.m_CurrentMessage = entering ? uint32_t(kStateMachineEnter | kStateEnter) : uint32_t(kStateUpdate);

    if (memory.m_InTransition && memory.m_NextStateIndex < states)
    {
        // In a transition: the destination advances too, and the fade ends after its length.
        const StateConstant& next = constant.m_StateConstantArray[memory.m_NextStateIndex];
        AdvanceState(next, input, memory.m_NextStatePreviousTime, memory.m_NextStateDuration,
                     memory.m_NextStateSpeedModifier);
        output.m_NextMessage = kStateUpdate;
        const float seconds = memory.m_ExitStateDuration;
        memory.m_TransitionTime += input.m_DeltaTime * input.m_Speed / seconds;
        if (memory.m_TransitionTime >= 1.0f)
        {
            output.m_CurrentMessage = kStateExit;
            EndTransition(memory);
        }
        return;
    }
    if (entering)
        return;
    // The any-state transitions first, then the state's own.
    const TransitionConstant* started = nullptr;
    uint32_t destination = 0;
    for (const std::vector<TransitionConstant>* list :
         {&constant.m_AnyStateTransitionConstantArray, &state.m_TransitionConstantArray})
    {
        for (const TransitionConstant& transition : *list)
        {
            if (started == nullptr && TransitionHolds(transition, memory.m_CurrentStateIndex, constant, input,
                                                      previous, memory.m_CurrentStatePreviousTime, destination))
                started = &transition;
        }
    }
    if (started == nullptr)
        return;
    const StateConstant& next = constant.m_StateConstantArray[destination];
    memory.m_InTransition = true;
    memory.m_TransitionIndex = 0;
    memory.m_TransitionSourceStateIndex = memory.m_CurrentStateIndex;
    memory.m_NextStateIndex = destination;
    memory.m_NextStatePreviousTime = started->m_TransitionOffset;
    memory.m_NextStateDuration = StateDuration(next);
    memory.m_NextStateSpeedModifier = SpeedParameter(next, input);
    memory.m_TransitionTime = 0.0f;
    // The fade's length: seconds when fixed, else in the source state's time.
    const float seconds = started->m_HasFixedDuration ? started->m_TransitionDuration
                                                      : started->m_TransitionDuration * memory.m_CurrentStateDuration;
    memory.m_ExitStateDuration = seconds;
    output.m_NextMessage = kStateEnter;
    output.m_StartedTransition = started;
    if (!(seconds > 0.0f))
    {
        output.m_CurrentMessage = kStateExit;
        EndTransition(memory);
    }
}
} // namespace statemachine

namespace animation
{
bool IsValidControllerConstant(const ControllerConstant& constant)
{
    for (const LayerConstant& layer : constant.m_LayerArray)
    {
        if (layer.m_StateMachineIndex == statemachine::kNone)
            continue;
        if (layer.m_StateMachineIndex >= constant.m_StateMachineArray.size())
            return false;
        const statemachine::StateMachineConstant& machine = constant.m_StateMachineArray[layer.m_StateMachineIndex];
        if (layer.m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
            return false;
    }
    return true;
}

namespace
{
using statemachine::kSelectorStateEncodeKey;

const char* CheckDestination(uint32_t destination, const statemachine::StateMachineConstant& machine)
{
    if (destination < kSelectorStateEncodeKey)
        return destination < machine.m_StateConstantArray.size() ? nullptr : "a transition leads to no state";
    return destination - kSelectorStateEncodeKey < machine.m_SelectorStateConstantArray.size()
               ? nullptr
               : "a transition leads to no selector";
}

const char* CheckBlendTree(const BlendTreeConstant& tree, size_t clipCount)
{
    const size_t nodes = tree.m_NodeArray.size();
    for (size_t n = 0; n < nodes; ++n)
    {
        const BlendTreeNodeConstant& node = tree.m_NodeArray[n];
        // Children after their parent: the walk from the root then always ends.
        for (uint32_t child : node.m_ChildIndices)
        {
            if (child >= nodes || child <= n)
                return "a blend tree node's child is not a later node of its tree";
        }
        if (node.m_ChildIndices.empty() && node.m_ClipID != kNoClip && node.m_ClipID >= clipCount)
            return "a blend tree leaf plays no clip of the controller";
        const size_t children = node.m_ChildIndices.size();
        const bool sized =
            (node.m_BlendType != 0 || node.m_Blend1dData.m_ChildThresholdArray.empty() ||
             node.m_Blend1dData.m_ChildThresholdArray.size() == children) &&
            (node.m_BlendType < 1 || node.m_BlendType > 3 ||
             node.m_Blend2dData.m_ChildPositionArray.size() == children) &&
            (node.m_BlendType != 4 || node.m_BlendDirectData.m_ChildBlendEventIDArray.size() == children);
        if (!sized)
            return "a blend tree node's blend data does not have one entry per child";
    }
    return nullptr;
}

const char* CheckParameters(const ValueArrayConstant& values, const ValueArray& defaults)
{
    const size_t slots[kLastType + 1] = {0,
                                         defaults.m_FloatValues.size(),
                                         0,
                                         defaults.m_IntValues.size(),
                                         defaults.m_BoolValues.size(),
                                         0,
                                         defaults.m_PositionValues.size(),
                                         defaults.m_QuaternionValues.size(),
                                         defaults.m_ScaleValues.size(),
                                         defaults.m_BoolValues.size(),
                                         0};
    std::vector<std::vector<uint8_t>> used(kLastType + 1);
    for (size_t i = 0; i <= size_t(kLastType); ++i)
        used[i].assign(slots[i], 0);
    for (const ValueConstant& value : values.m_ValueArray)
    {
        if (value.m_Type == kLastType)
            continue;
        if (value.m_Type > kLastType || slots[value.m_Type] == 0 || value.m_Index >= slots[value.m_Type])
            return "a parameter has no slot of its kind in the default values";
        // Bools and triggers share their slots.
        const uint32_t kind = value.m_Type == kTriggerType ? uint32_t(kBoolType) : value.m_Type;
        if (used[kind][value.m_Index] != 0)
            return "two parameters share one slot";
        used[kind][value.m_Index] = 1;
    }
    return nullptr;
}
} // namespace

bool IsValidStoredControllerConstant(const ControllerConstant& constant, size_t clipCount, const char** reason)
{
    const char* why = IsValidControllerConstant(constant) ? nullptr : "a layer names no state machine or motion set";
    for (const statemachine::StateMachineConstant& machine : constant.m_StateMachineArray)
    {
        if (why == nullptr && !machine.m_StateConstantArray.empty() &&
            machine.m_DefaultState >= machine.m_StateConstantArray.size())
            why = "a state machine's default state is not one of its states";
        for (const statemachine::TransitionConstant& transition : machine.m_AnyStateTransitionConstantArray)
            why = why != nullptr ? why : CheckDestination(transition.m_DestinationState, machine);
        for (const statemachine::SelectorStateConstant& selector : machine.m_SelectorStateConstantArray)
            for (const statemachine::SelectorTransitionConstant& transition : selector.m_TransitionConstantArray)
                why = why != nullptr ? why : CheckDestination(transition.m_Destination, machine);
        for (const statemachine::StateConstant& state : machine.m_StateConstantArray)
        {
            if (why == nullptr && state.m_BlendTreeConstantIndexArray.size() != machine.m_MotionSetCount)
                why = "a state does not have one motion per motion set of its machine";
            for (int32_t tree : state.m_BlendTreeConstantIndexArray)
            {
                if (why == nullptr && (tree < -1 || (tree >= 0 && size_t(tree) >= state.m_BlendTreeConstantArray.size())))
                    why = "a state's motion names no blend tree of the state";
            }
            for (const statemachine::TransitionConstant& transition : state.m_TransitionConstantArray)
                why = why != nullptr ? why : CheckDestination(transition.m_DestinationState, machine);
            for (const BlendTreeConstant& tree : state.m_BlendTreeConstantArray)
                why = why != nullptr ? why : CheckBlendTree(tree, clipCount);
        }
    }
    if (why == nullptr)
        why = CheckParameters(constant.m_Values, constant.m_DefaultValues);
    if (reason != nullptr)
        *reason = why;
    return why == nullptr;
}

ControllerConstant BuildCustomController(uint32_t nameHash, float duration, const ControllerConstant* source)
{
    BlendTreeNodeConstant node;
    node.m_ClipID = 0;
    node.m_Duration = duration;
    BlendTreeConstant leaf;
    leaf.m_NodeArray = {node};
    statemachine::StateConstant state;
    state.m_BlendTreeConstantIndexArray = {0};
    state.m_BlendTreeConstantArray = {leaf};
    state.m_NameID = state.m_PathID = state.m_FullPathID = nameHash;
    statemachine::StateMachineConstant machine;
    machine.m_StateConstantArray = {state};
    LayerConstant layer;
    layer.m_StateMachineIndex = 0;
    ControllerConstant constant;
    constant.m_LayerArray = {layer};
    constant.m_StateMachineArray = {machine};
    if (source != nullptr)
    {
        constant.m_Values = source->m_Values;
        constant.m_DefaultValues = source->m_DefaultValues;
    }
    return constant;
}
} // namespace animation
} // namespace velkran

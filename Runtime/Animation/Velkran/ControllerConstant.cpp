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
    const uint32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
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

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineMemory& memory, StateMachineOutput& output)
{
    output = StateMachineOutput();
    if (memory.m_CurrentStateIndex >= constant.m_StateConstantArray.size())
        return;
    const StateConstant& state = constant.m_StateConstantArray[memory.m_CurrentStateIndex];
    const animation::BlendTreeConstant* tree = GetBlendTreeConstant(state, 0);
    const float duration = tree != nullptr ? tree->m_Duration : 0.0f;
    const float modifier = SpeedParameter(state, input);
    const float speed = input.m_Speed * state.m_Speed * modifier;
    memory.m_CurrentStateSpeedModifier = modifier;
    memory.m_CurrentStateDuration = speed != 0.0f ? duration : std::numeric_limits<float>::infinity();
    if (duration > 0.0f)
        memory.m_CurrentStatePreviousTime += input.m_DeltaTime * speed / duration;
    for (float& weight : memory.m_MotionSetAutoWeightArray)
        weight = tree != nullptr ? 1.0f : 0.0f;
    output.m_IKOnFeet = state.m_IKOnFeet;
    output.m_CurrentMessage = memory.m_Entered ? uint32_t(kStateUpdate) : uint32_t(kStateMachineEnter | kStateEnter);
    memory.m_Entered = true;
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

ControllerConstant BuildCustomController(uint32_t nameHash, float duration, const ControllerConstant* source)
{
    BlendTreeConstant leaf;
    leaf.m_ClipID = 0;
    leaf.m_Duration = duration;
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

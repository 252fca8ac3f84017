#pragma once
// What the controller node's sources share of their helpers.
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

// The stored speed of a machine's state (1 for a state that is not there).
inline float StateSpeed(const velkran::animation::ControllerConstant& constant, int machine, uint32_t state)
{
    if (machine < 0 || size_t(machine) >= constant.m_StateMachineArray.size())
        return 1.0f;
    const auto& states = constant.m_StateMachineArray[size_t(machine)].m_StateConstantArray;
    return state < states.size() ? states[state].m_Speed : 1.0f;
}

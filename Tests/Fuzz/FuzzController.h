#pragma once
// What an Animator does with a controller it was handed, for the harnesses that read controllers.
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace fuzz
{
// What an Animator does with a read controller: its node runs the machines for a few updates, with
// every parameter of the constant set (triggers fire transitions, floats pass thresholds), then
// jumps by requests, then sets triggers one by one (interruptions).
inline void RunController(AnimatorController& controller)
{
    AnimatorControllerPlayable* playable = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
    playable->SetAnimatorController(&controller);
    if (const velkran::animation::ControllerConstant* constant = controller.GetAsset())
    {
        for (const velkran::ValueConstant& parameter :
             std::span<const velkran::ValueConstant>(constant->m_Values->m_ValueArray))
            for (int kind = 0; kind < 4; ++kind)
                playable->SetParameter(parameter.m_ID, AnimatorControllerPlayable::ParameterKind(kind), 3.0);
    }
    for (const float delta : {0.0f, 0.1f, 0.5f, 2.0f, 0.1f})
        playable->UpdateGraph(delta);
    // Scripts' jumps: to each state of the first machine, played and faded into.
    if (const velkran::animation::ControllerConstant* constant = controller.GetAsset();
        constant != nullptr && !constant->m_StateMachineArray.empty() && playable->IsInitialized())
    {
        for (const velkran::statemachine::StateConstant& state : constant->m_StateMachineArray[0].m_StateConstantArray)
        {
            playable->GotoState(-1, int(state.m_NameID), 0.5f, 0.0f, 0.0f);
            playable->UpdateGraph(0.1f);
            playable->GotoStateInFixedTime(0, int(state.m_FullPathID), 0.25f, 0.3f, 0.0f);
            playable->UpdateGraph(0.1f);
            playable->UpdateGraph(0.2f);
        }
    }
    // Triggers and bools one at a time, a short step apart: a later one may interrupt the fade an
    // earlier one began (the graph then rewires around the captured pose).
    if (const velkran::animation::ControllerConstant* constant = controller.GetAsset();
        constant != nullptr && playable->IsInitialized())
    {
        for (const velkran::ValueConstant& parameter :
             std::span<const velkran::ValueConstant>(constant->m_Values->m_ValueArray))
        {
            playable->SetParameter(parameter.m_ID, AnimatorControllerPlayable::kParameterTrigger, 1.0);
            playable->SetParameter(parameter.m_ID, AnimatorControllerPlayable::kParameterBool, 1.0);
            playable->UpdateGraph(0.05f);
        }
        for (const float delta : {0.05f, 0.3f, 1.0f, 0.05f})
            playable->UpdateGraph(delta);
    }
    GetDirectorManager().ScheduleForDestruction(playable);
    GetDirectorManager().DestroyPendingPlayables();
}
} // namespace fuzz

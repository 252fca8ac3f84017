/*
 * Copies the enabled flag, weight and time of a component's animation states to and from flat
 * records, and publishes the object that does this in the module interface slot. States are built
 * before each access, and record i belongs to state i with no name to check it against, so both
 * peers need the same states in the same order.
 */
#include "Runtime/Animation/AnimationStateNetworkProvider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

int AnimationStateNetworkProvider::GetNetworkAnimationStateCount(Tavlo::Component& component)
{
    Animation& animation = static_cast<Animation&>(component);
    animation.BuildAnimationStates();
    return int(animation.GetAnimationStates().size());
}

void AnimationStateNetworkProvider::GetNetworkAnimationState(Tavlo::Component& component,
                                                             AnimationStateForNetwork* records, int count)
{
    Animation& animation = static_cast<Animation&>(component);
    animation.BuildAnimationStates();
    // Records past the last state are left untouched: with count 5 and three states, records 3 and
    // 4 keep what the caller put there.
    const int held = std::min(count, int(animation.GetAnimationStates().size()));
    for (int i = 0; i < held; ++i)
    {
        const AnimationState& state = *animation.GetAnimationStates()[size_t(i)];
        records[i].enabled = state.GetEnabled();
        records[i].weight = state.GetWeight();
        records[i].time = state.GetTime();
    }
}

void AnimationStateNetworkProvider::SetNetworkAnimationState(Tavlo::Component& component,
                                                             const AnimationStateForNetwork* records, int count)
{
    Animation& animation = static_cast<Animation&>(component);
    animation.BuildAnimationStates();
    // A peer's count is held to the states there are.
    const int held = std::min(count, int(animation.GetAnimationStates().size()));
    for (int i = 0; i < held; ++i)
    {
        AnimationState& state = *animation.GetAnimationStates()[size_t(i)];
        state.SetEnabled(records[i].enabled);
        // Weight and time are checked separately, so a NaN weight is skipped while the enabled
        // flag and a finite time from the same record still apply.
        if (std::isfinite(records[i].weight))
            state.SetWeight(records[i].weight);
        if (std::isfinite(records[i].time))
            state.SetTime(records[i].time);
    }
}

namespace
{
// Made once however often the types start; the slot may hold another provider meanwhile (a test's).
AnimationStateNetworkProvider* s_Provider = nullptr;
} // namespace

void InitializeAnimationStateNetworkProvider()
{
    if (s_Provider == nullptr)
        s_Provider = new AnimationStateNetworkProvider();
    SetIAnimationStateNetworkProvider(s_Provider);
}

void CleanupAnimationStateNetworkProvider()
{
    // Another provider found in the slot stays published. Ours is withdrawn before the delete, or
    // the slot would point to freed memory.
    if (GetIAnimationStateNetworkProvider() == s_Provider)
        SetIAnimationStateNetworkProvider(nullptr);
    delete s_Provider;
    s_Provider = nullptr;
}

#pragma once
// The legacy animation states' side of the legacy network's state synchronisation.
#include "Runtime/Core/Modules/Interfaces/IAnimationStateNetworkProvider.h"

class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    ~AnimationStateNetworkProvider() = default;
    int GetNetworkAnimationStateCount(Tavlo::Component& animation) override;
    void GetNetworkAnimationState(Tavlo::Component& animation, AnimationStateForNetwork* records, int count) override;
    void SetNetworkAnimationState(Tavlo::Component& animation, const AnimationStateForNetwork* records,
                                  int count) override;
};

// Publish and withdraw the provider (the legacy animation manager's class set-up and clean-up).
void InitializeAnimationStateNetworkProvider();
void CleanupAnimationStateNetworkProvider();

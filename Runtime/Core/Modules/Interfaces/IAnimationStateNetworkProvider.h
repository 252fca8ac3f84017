#pragma once
// The legacy animation states of one Animation component as the legacy network exchanges them:
// per state, in the component's order, its enabled flag, weight and time. Published by the
// animation module while its legacy classes are set up; null otherwise. Main thread.
namespace Tavlo
{
class Component;
}

struct AnimationStateForNetwork
{
    bool enabled = false;
    float weight = 0.0f;
    float time = 0.0f;
};

class IAnimationStateNetworkProvider
{
public:
    // Builds the states when needed; their number.
    virtual int GetNetworkAnimationStateCount(Tavlo::Component& animation) = 0;
    // count records of the first states; nothing for count <= 0.
    virtual void GetNetworkAnimationState(Tavlo::Component& animation, AnimationStateForNetwork* records,
                                          int count) = 0;
    // Applies count records (held to the component's states); a weight or time that is not finite
    // leaves that value as it was.
    virtual void SetNetworkAnimationState(Tavlo::Component& animation, const AnimationStateForNetwork* records,
                                          int count) = 0;

protected:
    ~IAnimationStateNetworkProvider() = default;
};

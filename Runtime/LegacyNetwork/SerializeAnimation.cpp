/*
 * Copies the per-state records of an animation between the provider and a packer, with one loop
 * serving both directions. Writing fetches the records before the loop; reading hands them to the
 * provider after it.
 */
#include "Runtime/LegacyNetwork/SerializeAnimation.h"

#include <vector>

#include "Runtime/Core/Modules/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/Type.h"

namespace
{
constexpr float kAnimationStatePrecision = 0.01f;
constexpr int kRecordsOnStack = 166;
} // namespace

bool IsLegacyAnimation(const Tavlo::Component& component)
{
    // Looked up on the first call and kept, a null result included, so the type has to be
    // registered before then.
    static const Tavlo::Type* const animation = Tavlo::Type::FindTypeByName("Animation");
    return animation != nullptr && component.GetType()->IsDerivedFrom(animation);
}

bool SerializeAnimation(Tavlo::Component& animation, BitstreamPacker& packer)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr)
        return false;
    const int count = provider->GetNetworkAnimationStateCount(animation);
    // With no states the packer is left untouched, not even a count being written, so both ends
    // must agree on the number of states.
    if (count <= 0)
        return packer.HasChanged();
    AnimationStateForNetwork onStack[kRecordsOnStack];
    std::vector<AnimationStateForNetwork> onHeap;
    AnimationStateForNetwork* records = onStack;
    // 166 records still fit on the stack; 167 move to the vector, which has to outlive the last
    // use of records.
    if (count > kRecordsOnStack)
    {
        onHeap.resize(size_t(count));
        records = onHeap.data();
    }
    if (packer.IsWriting())
        provider->GetNetworkAnimationState(animation, records, count);
    for (int i = 0; i < count; ++i)
    {
        packer.Serialize(records[i].enabled);
        packer.Serialize(records[i].weight, kAnimationStatePrecision);
        packer.Serialize(records[i].time, kAnimationStatePrecision);
    }
    if (packer.IsReading() && !packer.HasReadPastEnd())
        provider->SetNetworkAnimationState(animation, records, count);
    return packer.HasChanged();
}

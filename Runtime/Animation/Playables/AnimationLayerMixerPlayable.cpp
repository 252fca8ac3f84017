#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationNodeState.h"
#include "Runtime/Animation/Velkran/HumanPoseLayers.h"

namespace va = velkran::animation;

namespace
{
constexpr int kLeftHandBit = 57;
constexpr int kRightHandBit = 58;

template<class T>
void KeepSection(const velkran::ValueSection<T>& values, const velkran::ValueSection<uint8_t>& mask,
                 const velkran::ValueSection<T>& defaults, velkran::ValueSection<T>& kept)
{
    if (&kept != &values)
        kept = values;
    const size_t count = std::min({kept.size(), mask.size(), defaults.size()});
    const uint8_t* written = mask.data();
    // A section written whole (the usual case) takes no default; else the walk starts at the first
    // value not written.
    const void* unwritten = count != 0 ? std::memchr(written, 0, count) : nullptr;
    if (unwritten == nullptr)
        return;
    T* rows = kept.data();
    const T* base = defaults.data();
    size_t i = size_t(static_cast<const uint8_t*>(unwritten) - written);
    // Only the values not written take their defaults: whole written runs are passed over.
    for (; i + 8 <= count; i += 8)
    {
        if (AllEightSet(written + i))
            continue;
        for (size_t k = i; k < i + 8; ++k)
            if (written[k] == 0)
                rows[k] = base[k];
    }
    for (; i < count; ++i)
        if (written[i] == 0)
            rows[i] = base[i];
}

// The values written, the defaults elsewhere (kept may be values itself).
void KeepWrittenValues(const velkran::ValueArray& values, const velkran::ValueArrayMask& mask,
                       const velkran::ValueArray& defaults, velkran::ValueArray& kept)
{
    KeepSection(values.m_PositionValues, mask.m_PositionValues, defaults.m_PositionValues, kept.m_PositionValues);
    KeepSection(values.m_QuaternionValues, mask.m_QuaternionValues, defaults.m_QuaternionValues,
                kept.m_QuaternionValues);
    KeepSection(values.m_ScaleValues, mask.m_ScaleValues, defaults.m_ScaleValues, kept.m_ScaleValues);
    KeepSection(values.m_FloatValues, mask.m_FloatValues, defaults.m_FloatValues, kept.m_FloatValues);
    KeepSection(values.m_IntValues, mask.m_IntValues, defaults.m_IntValues, kept.m_IntValues);
}
} // namespace

AnimationLayerMixerPlayable::LayerParameters* AnimationLayerMixerPlayable::GetParameters(size_t input)
{
    const size_t ports = InputPorts().size();
    if (input >= ports)
        return nullptr;
    if (m_Parameters.size() < ports)
        m_Parameters.resize(ports);
    return &m_Parameters[input];
}

const AnimationLayerMixerPlayable::LayerParameters* AnimationLayerMixerPlayable::GetParameters(size_t input) const
{
    return input < m_Parameters.size() ? &m_Parameters[input] : nullptr;
}

void AnimationLayerMixerPlayable::AnimationPlayableAllocateRecursive(
    const AnimationPlayableEvaluationConstant& constant)
{
    AllocateStates(constant);
    AnimationPlayable::AnimationPlayableAllocateRecursive(constant);
}

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DestroyStates();
}

void AnimationLayerMixerPlayable::DestroyStates()
{
    velkran::memory::Allocator& allocator = MemoryAllocator();
    for (KeptLayer& kept : m_States)
        DestroyAnimationNodeState(kept.m_State, allocator);
    m_States.clear();
}

bool AnimationLayerMixerPlayable::AllocateStates(const AnimationPlayableEvaluationConstant& constant)
{
    DestroyStates();
    if (constant.m_ValuesConstant == nullptr || constant.m_DefaultValues == nullptr)
        return false;
    velkran::memory::Allocator& allocator = MemoryAllocator();
    m_States.resize(InputPorts().size());
    bool whole = true;
    for (KeptLayer& kept : m_States)
    {
        // A human's base pose is made whatever the Animator's mass-centre setting: it may change
        // without the layout being bound again.
        kept.m_State = CreateAnimationNodeState(*constant.m_ValuesConstant, constant.m_GenericRootMotion,
                                                constant.m_IsHuman, false, allocator);
        if (kept.m_State == nullptr)
        {
            whole = false;
            break;
        }
        *kept.m_State->m_Values = *constant.m_DefaultValues;
    }
    if (whole)
        return true;
    // Unallocated: a single layer plays in place, several lay nothing.
    DestroyStates();
    ReportMemoryRefused();
    return false;
}

va::HumanPartMask AnimationLayerMixerPlayable::LaidPartMask(const AnimationPlayableEvaluationConstant& constant,
                                                            const va::HumanPartMask& bodyMask)
{
    // A hand the human lacks keeps its fingers out of every layer.
    va::HumanPartMask parts = bodyMask;
    if (!constant.m_HasLeftHand)
        parts.m_Words[kLeftHandBit >> 5] &= ~(1u << (kLeftHandBit & 31));
    if (!constant.m_HasRightHand)
        parts.m_Words[kRightHandBit >> 5] &= ~(1u << (kRightHandBit & 31));
    return parts;
}

void AnimationLayerMixerPlayable::AddLayer(const AnimationPlayableEvaluationConstant& constant,
                                           AnimationNodeState& output, const AnimationNodeState& layer,
                                           const LayerParameters& record, float weight, bool valuesLaid)
{
    const velkran::ValueArray& defaults = *constant.m_DefaultValues;
    if (!valuesLaid && record.m_Additive)
        AddNodeValues(output, *layer.m_Values, *layer.m_Mask, defaults, weight);
    else if (!valuesLaid)
        FadeNodeValues(output, *layer.m_Values, *layer.m_Mask, defaults, weight, true);
    const va::HumanPartMask bodyMask =
        record.m_HumanMask != nullptr ? *record.m_HumanMask : va::HumanPartMask::FullBody();
    if (output.m_MotionOutput != nullptr && layer.m_MotionOutput != nullptr && !record.m_Additive)
        va::MotionAddOverrideLayer(*output.m_MotionOutput, *layer.m_MotionOutput, weight,
                                   record.m_RootMotion && constant.m_GenericRootMotion, constant.m_IsHuman, bodyMask);
    if (constant.m_IsHuman && output.m_HumanPose != nullptr && layer.m_HumanPose != nullptr)
    {
        const va::HumanPartMask parts = LaidPartMask(constant, bodyMask);
        if (record.m_Additive)
            velkran::human::HumanPoseAddAdditiveLayer(*output.m_HumanPose, *layer.m_HumanPose, weight, parts);
        else
            velkran::human::HumanPoseAddOverrideLayer(*output.m_HumanPose, *layer.m_HumanPose, weight, parts);
    }
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                                   AnimationNodeState& output)
{
    static const LayerParameters kPlainLayer;
    const std::span<const InputPort> inputs = InputPorts();
    if (inputs.size() == 1)
    {
        // One layer: in place, its weight plays no part.
        AnimationPlayable* input = AnimationInputNode(*this, 0);
        if (input == nullptr)
        {
            AnimationPlayableEvaluateBegin(output);
            return;
        }
        const LayerParameters* record = GetParameters(0);
        // The layer's kept state: last frame's values are its base, this frame's are kept back.
        AnimationPlayableEvaluationConstant layered = constant;
        layered.m_BaseValues = m_States.empty() ? nullptr : m_States[0].m_State->m_Values;
        layered.m_Additive = record != nullptr && record->m_Additive;
        input->ProcessAnimation(layered, output);
        if (record != nullptr && record->m_ValueMask != nullptr)
            velkran::AndValueMask(*output.m_Mask, *record->m_ValueMask);
        if (constant.m_IsHuman && output.m_HumanPose != nullptr && record != nullptr && record->m_HumanMask != nullptr)
            velkran::human::HumanPoseClear(*output.m_HumanPose, *record->m_HumanMask);
        // An owner that knows nobody reads the kept layer spares the copy; the stale state is then
        // not handed out as the layer's last evaluation.
        if (m_States.empty())
            return;
        if (record == nullptr || record->m_Keep)
            KeepLayer(0, constant, output);
        else
            m_States[0].m_Evaluated = false;
        return;
    }
    AnimationPlayableEvaluateBegin(output);
    if (output.m_HumanPoseBase != nullptr)
        *output.m_HumanPoseBase = velkran::human::HumanPose();
    // No layer (a controller of none, or a mixer made without inputs): nothing is laid.
    if (constant.m_DefaultValues == nullptr || inputs.empty())
        return;
    // Rewired (a controller's graph made anew) since its allocation: the states are made once here.
    if (m_States.size() < inputs.size() && !AllocateStates(constant))
        return;
    // A human's root moves under the layers' body masks even without a generic root.
    const bool withMotion = output.m_MotionOutput != nullptr;
    const bool withPose = constant.m_IsHuman && output.m_HumanPose != nullptr;
    bool laidOne = false;
    // Every layer takes the first layer's kept values as its base.
    AnimationPlayableEvaluationConstant layered = constant;
    layered.m_BaseValues = m_States[0].m_State->m_Values;
    for (size_t port = 0; port < inputs.size(); ++port)
    {
        const float weight = inputs[port].weight;
        AnimationPlayable* input = weight > 0.0f ? AnimationInputNode(*this, port) : nullptr;
        if (input == nullptr)
            continue;
        const LayerParameters* found = GetParameters(port);
        const LayerParameters& record = found != nullptr ? *found : kPlainLayer;
        const bool first = !laidOne;
        laidOne = true;
        // An additive layer's clips write their differences from their reference poses.
        layered.m_Additive = record.m_Additive;
        // The first layer laid overriding at full weight replaces the nothing below it: it is
        // evaluated in place. A layer kept from the root or from parts of the body needs the copy.
        const bool wholeMotion = record.m_RootMotion && constant.m_GenericRootMotion &&
                                 (record.m_HumanMask == nullptr || record.m_HumanMask->IsFullBody());
        if (first && !record.m_Additive && weight >= 1.0f && (!withMotion || wholeMotion))
        {
            input->ProcessAnimation(layered, output);
            if (record.m_ValueMask != nullptr)
                velkran::AndValueMask(*output.m_Mask, *record.m_ValueMask);
            if (record.m_Keep)
                KeepLayer(port, constant, output);
            else
                m_States[port].m_Evaluated = false;
            if (withPose)
                velkran::human::HumanPoseClear(*output.m_HumanPose,
                                               LaidPartMask(constant, record.m_HumanMask != nullptr
                                                                          ? *record.m_HumanMask
                                                                          : va::HumanPartMask::FullBody()));
            // The layer wrote its base pose in place: laid over the cleared base under its mask when
            // it holds the root, else none of it.
            if (withPose && output.m_HumanPoseBase != nullptr)
            {
                const va::HumanPartMask parts = LaidPartMask(
                    constant, record.m_HumanMask != nullptr ? *record.m_HumanMask : va::HumanPartMask::FullBody());
                if (parts.Has(va::HumanPartMask::kRoot))
                    velkran::human::HumanPoseClear(*output.m_HumanPoseBase, parts);
                else
                    *output.m_HumanPoseBase = velkran::human::HumanPose();
            }
            continue;
        }
        KeptLayer& state = m_States[port];
        AnimationNodeState& own = *state.m_State;
        AnimationNodeState laid;
        laid.m_Values = own.m_Values;
        laid.m_Mask = own.m_Mask;
        // Neither an additive layer nor one kept from the root lays motion: none is evaluated.
        laid.m_MotionOutput = withMotion && !record.m_Additive && record.m_RootMotion ? own.m_MotionOutput : nullptr;
        laid.m_HumanPose = withPose ? own.m_HumanPose : nullptr;
        state.m_HasPoseBase = withPose && output.m_HumanPoseBase != nullptr && own.m_HumanPoseBase != nullptr;
        laid.m_HumanPoseBase = state.m_HasPoseBase ? own.m_HumanPoseBase : nullptr;
        laid.m_ApplyFootIK = output.m_ApplyFootIK;
        AnimationPlayableEvaluateBegin(laid);
        input->ProcessAnimation(layered, laid);
        const bool kept = port == 0 && record.m_Keep;
        // A masked layer is masked and laid in one walk; the first layer is masked first, as its
        // kept values are the others' base.
        const bool maskedWalk = record.m_ValueMask != nullptr && !kept;
        if (maskedWalk)
            LayMaskedNodeValues(output, *own.m_Values, *own.m_Mask, *record.m_ValueMask, *constant.m_DefaultValues,
                                weight, record.m_Additive);
        else if (record.m_ValueMask != nullptr)
            velkran::AndValueMask(*own.m_Mask, *record.m_ValueMask);
        // The first layer's kept values are the others' base: what it did not write, its defaults.
        if (kept)
            KeepWrittenValues(*own.m_Values, *own.m_Mask, *constant.m_DefaultValues, *own.m_Values);
        state.m_Evaluated = true;
        AddLayer(constant, output, laid, record, weight, maskedWalk);
        const va::HumanPartMask parts =
            LaidPartMask(constant, record.m_HumanMask != nullptr ? *record.m_HumanMask : va::HumanPartMask::FullBody());
        // The layer's base pose is laid into the base by the same weight and mask as its pose, when
        // the mask holds the root.
        if (state.m_HasPoseBase && parts.Has(va::HumanPartMask::kRoot))
        {
            if (record.m_Additive)
                velkran::human::HumanPoseAddAdditiveLayer(*output.m_HumanPoseBase, *own.m_HumanPoseBase, weight, parts);
            else
                velkran::human::HumanPoseAddOverrideLayer(*output.m_HumanPoseBase, *own.m_HumanPoseBase, weight, parts);
        }
    }
}

void AnimationLayerMixerPlayable::KeepLayer(size_t port, const AnimationPlayableEvaluationConstant& constant,
                                            const AnimationNodeState& output)
{
    KeptLayer& state = m_States[port];
    AnimationNodeState& own = *state.m_State;
    // Same layout, so the copies reuse the kept arrays.
    KeepWrittenValues(*output.m_Values, *output.m_Mask, *constant.m_DefaultValues, *own.m_Values);
    *own.m_Mask = *output.m_Mask;
    if (output.m_HumanPose != nullptr && own.m_HumanPose != nullptr)
        *own.m_HumanPose = *output.m_HumanPose;
    state.m_HasPoseBase =
        own.m_HumanPose != nullptr && output.m_HumanPoseBase != nullptr && own.m_HumanPoseBase != nullptr;
    if (state.m_HasPoseBase)
        *own.m_HumanPoseBase = *output.m_HumanPoseBase;
    state.m_Evaluated = true;
}

void AnimationLayerMixerPlayable::PrepareAnimationEvents(float weight, std::vector<AnimationClipEventInfo>& infos)
{
    const std::span<const InputPort> inputs = InputPorts();
    for (size_t port = 0; port < inputs.size(); ++port)
    {
        const float share = weight * inputs[port].weight;
        if (!(share > 0.0f))
            continue;
        if (AnimationPlayable* input = CompatibleDescendant(*this, port))
            input->PrepareAnimationEvents(share, infos);
    }
}

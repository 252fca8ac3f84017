#include "Runtime/Animation/Velkran/ControllerMemory.h"

namespace velkran
{
namespace
{
// The image records point into the live state where it lies; the blob writer copies each target
// into the block as it reaches the pointer.
template<class T>
void PointArray(OffsetPtr<T>& pointer, uint32_t& count, T* data, size_t size)
{
    count = uint32_t(size);
    pointer.Set(size != 0 ? data : nullptr);
}

// The plain members, copied between the live and the image form in either direction (the two
// transition indices change signedness, keeping their bits: kNone is -1).
template<class From, class To>
void CopyMachineValues(const From& from, To& to)
{
    to.m_CurrentStateIndex = from.m_CurrentStateIndex;
    to.m_NextStateIndex = from.m_NextStateIndex;
    to.m_ExitStateIndex = from.m_ExitStateIndex;
    to.m_TransitionIndex = decltype(to.m_TransitionIndex)(from.m_TransitionIndex);
    to.m_TransitionSourceStateIndex = decltype(to.m_TransitionSourceStateIndex)(from.m_TransitionSourceStateIndex);
    to.m_TransitionType = from.m_TransitionType;
    to.m_CurrentStatePreviousTime = from.m_CurrentStatePreviousTime;
    to.m_NextStatePreviousTime = from.m_NextStatePreviousTime;
    to.m_CurrentStateDuration = from.m_CurrentStateDuration;
    to.m_NextStateDuration = from.m_NextStateDuration;
    to.m_ExitStateDuration = from.m_ExitStateDuration;
    to.m_CurrentStateSpeedModifier = from.m_CurrentStateSpeedModifier;
    to.m_NextStateSpeedModifier = from.m_NextStateSpeedModifier;
    to.m_ExitStateSpeedModifier = from.m_ExitStateSpeedModifier;
    to.m_TransitionStartTime = from.m_TransitionStartTime;
    to.m_TransitionTime = from.m_TransitionTime;
    to.m_TransitionDuration = from.m_TransitionDuration;
    to.m_TransitionOffset = from.m_TransitionOffset;
    to.m_InInterruptedTransition = from.m_InInterruptedTransition;
    to.m_InTransition = from.m_InTransition;
    to.m_InDynamicTransition = from.m_InDynamicTransition;
    to.m_ActiveGotoState = from.m_ActiveGotoState;
    to.m_FixedTransition = from.m_FixedTransition;
    to.m_CleanAfterTransition = from.m_CleanAfterTransition;
    to.m_ResetPlayableGraph = from.m_ResetPlayableGraph;
}

// Fills image where it lies: an offset pointer is relative to its own address, so the record must
// not move afterwards.
void FillImageOfMachine(const statemachine::StateMachineMemory& live, statemachine::StateMachineMemoryImage& image)
{
    PointArray(image.m_MotionSetAutoWeightArray, image.m_MotionSetCount,
               const_cast<float*>(live.m_MotionSetAutoWeightArray.data()), live.m_MotionSetAutoWeightArray.size());
    CopyMachineValues(live, image);
}

statemachine::StateMachineMemory MachineOfImage(const statemachine::StateMachineMemoryImage& image)
{
    statemachine::StateMachineMemory live;
    const float* weights = image.m_MotionSetAutoWeightArray.Get();
    if (weights != nullptr)
        live.m_MotionSetAutoWeightArray.assign(weights, weights + image.m_MotionSetCount);
    CopyMachineValues(image, live);
    return live;
}

// The live three-lane and quaternion sections as four-lane values (a zero fourth lane).
struct ValueLanes
{
    std::vector<math::float4> positions, quaternions, scales;
};

ValueLanes LanesOf(const ValueArray& values)
{
    ValueLanes lanes;
    for (const Vector3f& p : values.m_PositionValues)
        lanes.positions.push_back(math::float4{p.x, p.y, p.z, 0.0f});
    for (const Quaternionf& q : values.m_QuaternionValues)
        lanes.quaternions.push_back(math::float4{q.x, q.y, q.z, q.w});
    for (const Vector3f& s : values.m_ScaleValues)
        lanes.scales.push_back(math::float4{s.x, s.y, s.z, 0.0f});
    return lanes;
}

template<class T>
std::span<const T> SectionOf(const OffsetPtr<T>& pointer, uint32_t count)
{
    const T* data = pointer.Get();
    return data != nullptr ? std::span<const T>(data, count) : std::span<const T>();
}
} // namespace

namespace animation
{
void WriteControllerMemoryBlob(const ControllerMemoryState& state, BlobWrite::container& out)
{
    std::vector<statemachine::StateMachineMemoryImage> machines(state.m_StateMachines.size());
    for (size_t i = 0; i < machines.size(); ++i)
        FillImageOfMachine(state.m_StateMachines[i], machines[i]);
    std::vector<OffsetPtr<statemachine::StateMachineMemoryImage>> pointers(machines.size());
    for (size_t i = 0; i < machines.size(); ++i)
        pointers[i].Set(&machines[i]);

    ValueLanes lanes;
    ValueArrayImage values;
    if (const ValueArray* live = state.m_Values)
    {
        lanes = LanesOf(*live);
        PointArray(values.m_PositionValues, values.m_PositionCount, lanes.positions.data(), lanes.positions.size());
        PointArray(values.m_QuaternionValues, values.m_QuaternionCount, lanes.quaternions.data(),
                   lanes.quaternions.size());
        PointArray(values.m_ScaleValues, values.m_ScaleCount, lanes.scales.data(), lanes.scales.size());
        PointArray(values.m_FloatValues, values.m_FloatCount, const_cast<float*>(live->m_FloatValues.data()),
                   live->m_FloatValues.size());
        PointArray(values.m_IntValues, values.m_IntCount, const_cast<int32_t*>(live->m_IntValues.data()),
                   live->m_IntValues.size());
        PointArray(values.m_BoolValues, values.m_BoolCount, const_cast<uint8_t*>(live->m_BoolValues.data()),
                   live->m_BoolValues.size());
    }

    ControllerMemory memory;
    PointArray(memory.m_StateMachineMemory, memory.m_StateMachineCount, pointers.data(), pointers.size());
    PointArray(memory.m_LayerWeights, memory.m_LayerCount, const_cast<float*>(state.m_LayerWeights.data()),
               state.m_LayerWeights.size());
    memory.m_Values.Set(state.m_Values != nullptr ? &values : nullptr);
    memory.m_FirstEval = state.m_FirstEval;
    memory.m_InPlayback = state.m_InPlayback;

    out.clear();
    BlobWrite writer(out, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
    writer.SetReduceCopy(false);
    writer.Transfer(memory, kTransferNameIdentifierBase);
}

ControllerMemoryContents ReadControllerMemoryBlob(const ControllerMemory& image)
{
    ControllerMemoryContents contents;
    for (const OffsetPtr<statemachine::StateMachineMemoryImage>& pointer :
         SectionOf(image.m_StateMachineMemory, image.m_StateMachineCount))
    {
        contents.m_StateMachines.push_back(pointer.IsNull() ? statemachine::StateMachineMemory()
                                                            : MachineOfImage(*pointer));
    }
    const std::span<const float> weights = SectionOf(image.m_LayerWeights, image.m_LayerCount);
    contents.m_LayerWeights.assign(weights.begin(), weights.end());
    if (const ValueArrayImage* values = image.m_Values.Get())
    {
        contents.m_HasValues = true;
        ValueArray& live = contents.m_Values;
        for (const math::float4& p : SectionOf(values->m_PositionValues, values->m_PositionCount))
            live.m_PositionValues.push_back(Vector3f(p.x, p.y, p.z));
        for (const math::float4& q : SectionOf(values->m_QuaternionValues, values->m_QuaternionCount))
            live.m_QuaternionValues.push_back(Quaternionf(q.x, q.y, q.z, q.w));
        for (const math::float4& s : SectionOf(values->m_ScaleValues, values->m_ScaleCount))
            live.m_ScaleValues.push_back(Vector3f(s.x, s.y, s.z));
        const auto floats = SectionOf(values->m_FloatValues, values->m_FloatCount);
        live.m_FloatValues.assign(floats.begin(), floats.end());
        const auto ints = SectionOf(values->m_IntValues, values->m_IntCount);
        live.m_IntValues.assign(ints.begin(), ints.end());
        const auto bools = SectionOf(values->m_BoolValues, values->m_BoolCount);
        live.m_BoolValues.assign(bools.begin(), bools.end());
    }
    contents.m_FirstEval = image.m_FirstEval;
    contents.m_InPlayback = image.m_InPlayback;
    return contents;
}
} // namespace animation
} // namespace velkran

#include "Runtime/Animation/Velkran/ControllerConstant.h"

namespace velkran
{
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
        // Freeform nodes carry their precomputed pair tables and neighbour lists.
        if (node.m_BlendType == 2 || node.m_BlendType == 3)
        {
            const Blend2dDataConstant& data = node.m_Blend2dData;
            bool tables = data.m_ChildPairVectorArray.size() == children * children &&
                          data.m_ChildPairAvgMagInvArray.size() == children * children &&
                          data.m_ChildNeighborListArray.size() == children &&
                          (node.m_BlendType != 2 || data.m_ChildMagnitudeArray.size() == children);
            for (const MotionNeighborList& list : data.m_ChildNeighborListArray)
            {
                for (uint32_t neighbor : list.m_NeighborArray)
                    tables = tables && neighbor < children;
            }
            if (!tables)
                return "a freeform blend tree node's tables do not match its children";
        }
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
    for (const ValueConstant& value : OffsetSpan(values.m_ValueArray, values.m_Count))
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
                if (why == nullptr &&
                    (tree < -1 || (tree >= 0 && size_t(tree) >= state.m_BlendTreeConstantArray.size())))
                    why = "a state's motion names no blend tree of the state";
            }
            for (const statemachine::TransitionConstant& transition : state.m_TransitionConstantArray)
                why = why != nullptr ? why : CheckDestination(transition.m_DestinationState, machine);
            for (const BlendTreeConstant& tree : state.m_BlendTreeConstantArray)
                why = why != nullptr ? why : CheckBlendTree(tree, clipCount);
        }
    }
    if (why == nullptr)
        why = CheckParameters(*constant.m_Values, constant.m_DefaultValues);
    if (reason != nullptr)
        *reason = why;
    return why == nullptr;
}

ControllerConstant BuildCustomController(uint32_t nameHash, const ControllerConstant* source)
{
    BlendTreeNodeConstant node;
    node.m_ClipID = 0;
    node.m_Duration = 1.0f;
    BlendTreeConstant leaf;
    leaf.m_NodeArray = {node};
    statemachine::StateConstant state;
    state.m_BlendTreeConstantIndexArray = {0};
    state.m_BlendTreeConstantArray = {leaf};
    state.m_NameID = state.m_PathID = state.m_FullPathID = nameHash;
    state.m_IKOnFeet = true;
    statemachine::StateMachineConstant machine;
    machine.m_StateConstantArray = {state};
    LayerConstant layer;
    layer.m_StateMachineIndex = 0;
    // The whole body: all 66 bits of the human mask.
    layer.m_BodyMask[0] = layer.m_BodyMask[1] = 0xFFFFFFFFu;
    layer.m_BodyMask[2] = 0x3u;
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

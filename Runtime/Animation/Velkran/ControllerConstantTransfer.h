#pragma once
// The stored form of a controller constant: every record's fields in stored order with their
// alignment points and versions. A record reached through an offset pointer (a sub-record, or an
// element of an array of records) is a node "OffsetPtr" whose child "data" is the record; in the
// streamed form it is the record's fields inline. float3 values are 12 stored bytes, float4 16.
//
// Each record type states the fewest bytes one stored element takes, so the readers' count rule
// bounds an array of records by what the remaining bytes could describe. Included by the
// controller asset, which instantiates the transfers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Animation/Velkran/OffsetArray.h"
#include "Runtime/Animation/Velkran/StoredMath.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"

namespace velkran
{
// The fewest stored bytes of one record (its fixed fields and the counts of its arrays).
template<class R>
struct StoredRecordSize;

} // namespace velkran

// An element of an array of records is its record's fields.
template<class R>
requires requires
{
    velkran::StoredRecordSize<R>::value;
}
struct MinimumStreamedSize<OffsetPtr<R>, void>
{
    static constexpr size_t value = velkran::StoredRecordSize<R>::value;
};

// A plain field of a record with its stored name.
template<class T>
struct NamedField
{
    T& value;
    const char* name;
};
template<class T>
NamedField(T&, const char*) -> NamedField<T>;

// Plain fields stored back to back: the plain streamed reader takes them with one bounds check;
// every other back-end visits them one by one.
template<class TransferFunction, class... T>
__attribute__((always_inline)) inline void TransferPlainFields(TransferFunction& transfer, NamedField<T>... fields)
{
    if constexpr (requires { transfer.TransferPlainRun(fields.value...); })
        transfer.TransferPlainRun(fields.value...);
    else
        (transfer.Transfer(fields.value, fields.name), ...);
}

#define VELKRAN_STORED_RECORD(type, typeName, minimumBytes)                                                            \
    template<>                                                                                                         \
    struct velkran::StoredRecordSize<type>                                                                             \
    {                                                                                                                  \
        static constexpr size_t value = minimumBytes;                                                                  \
    };                                                                                                                 \
    template<>                                                                                                         \
    struct SerializeTraits<type>                                                                                       \
    {                                                                                                                  \
        static const char* GetTypeString() { return typeName; }                                                        \
        static constexpr bool IsBasicType() { return false; }                                                          \
        template<class TransferFunction>                                                                               \
        static void Transfer(type& data, TransferFunction& transfer);                                                  \
    };                                                                                                                 \
    template<class TransferFunction>                                                                                   \
    void SerializeTraits<type>::Transfer(type& data, TransferFunction& transfer)

VELKRAN_STORED_RECORD(velkran::statemachine::ConditionConstant, "ConditionConstant", 16)
{
    TransferPlainFields(transfer, NamedField{data.m_ConditionMode, "m_ConditionMode"},
                        NamedField{data.m_EventID, "m_EventID"}, NamedField{data.m_EventThreshold, "m_EventThreshold"},
                        NamedField{data.m_ExitTime, "m_ExitTime"});
}
// A condition is stored as its four 4-byte fields, in memory order: an array of them reads as
// their bytes.
template<>
struct StoredAsInMemory<velkran::statemachine::ConditionConstant> : std::true_type
{
};
static_assert(sizeof(velkran::statemachine::ConditionConstant) == 16 &&
              offsetof(velkran::statemachine::ConditionConstant, m_EventID) == 4 &&
              offsetof(velkran::statemachine::ConditionConstant, m_EventThreshold) == 8 &&
              offsetof(velkran::statemachine::ConditionConstant, m_ExitTime) == 12);

VELKRAN_STORED_RECORD(velkran::statemachine::TransitionConstant, "TransitionConstant", 44)
{
    transfer.Transfer(data.m_ConditionConstantArray, "m_ConditionConstantArray");
    TransferPlainFields(
        transfer, NamedField{data.m_DestinationState, "m_DestinationState"},
        NamedField{data.m_FullPathID, "m_FullPathID"}, NamedField{data.m_ID, "m_ID"},
        NamedField{data.m_UserID, "m_UserID"}, NamedField{data.m_TransitionDuration, "m_TransitionDuration"},
        NamedField{data.m_TransitionOffset, "m_TransitionOffset"}, NamedField{data.m_ExitTime, "m_ExitTime"},
        NamedField{data.m_HasExitTime, "m_HasExitTime"}, NamedField{data.m_HasFixedDuration, "m_HasFixedDuration"});
    if (transfer.IsReading())
    {
        if (velkran::animation::StateMachineReadChecks* checks = velkran::animation::t_MachineChecks)
            checks->NoteDestination(data.m_DestinationState);
    }
    transfer.Align();
    TransferPlainFields(transfer, NamedField{data.m_InterruptionSource, "m_InterruptionSource"},
                        NamedField{data.m_OrderedInterruption, "m_OrderedInterruption"},
                        NamedField{data.m_CanTransitionToSelf, "m_CanTransitionToSelf"});
    transfer.Align();
}

VELKRAN_STORED_RECORD(velkran::statemachine::SelectorTransitionConstant, "SelectorTransitionConstant", 8)
{
    transfer.Transfer(data.m_Destination, "m_Destination");
    transfer.Transfer(data.m_ConditionConstantArray, "m_ConditionConstantArray");
}

VELKRAN_STORED_RECORD(velkran::statemachine::SelectorStateConstant, "SelectorStateConstant", 12)
{
    transfer.Transfer(data.m_TransitionConstantArray, "m_TransitionConstantArray");
    transfer.Transfer(data.m_FullPathID, "m_FullPathID");
    transfer.Transfer(data.m_IsEntry, "m_IsEntry");
    transfer.Align();
}

VELKRAN_STORED_RECORD(velkran::animation::Blend1dDataConstant, "Blend1dDataConstant", 4)
{
    transfer.Transfer(data.m_ChildThresholdArray, "m_ChildThresholdArray");
}

VELKRAN_STORED_RECORD(velkran::animation::MotionNeighborList, "MotionNeighborList", 4)
{
    transfer.Transfer(data.m_NeighborArray, "m_NeighborArray");
}

// A blend position as the controller stores it: its element nodes carry the vector flag.
struct StoredVector2f
{
    float x = 0.0f, y = 0.0f;
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};
template<>
struct StoredElementMetaFlags<StoredVector2f>
{
    static constexpr uint32_t value = math::kVectorNodeMetaFlag;
};
template<>
struct MinimumStreamedSize<StoredVector2f>
{
    static constexpr size_t value = 8;
};
template<>
struct StoredAsInMemory<StoredVector2f> : std::true_type
{
};

static_assert(sizeof(StoredVector2f) == sizeof(Vector2f) && alignof(StoredVector2f) == alignof(Vector2f));

// Positions are held as Vector2f, two floats as stored.
template<class TransferFunction>
void TransferBlendPositions(TransferFunction& transfer, velkran::memory::OffsetArray<Vector2f>& positions,
                            const char* name)
{
    transfer.Transfer(reinterpret_cast<velkran::memory::OffsetArray<StoredVector2f>&>(positions), name);
}

VELKRAN_STORED_RECORD(velkran::animation::Blend2dDataConstant, "Blend2dDataConstant", 20)
{
    TransferBlendPositions(transfer, data.m_ChildPositionArray, "m_ChildPositionArray");
    transfer.Transfer(data.m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
    TransferBlendPositions(transfer, data.m_ChildPairVectorArray, "m_ChildPairVectorArray");
    transfer.Transfer(data.m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
    transfer.Transfer(data.m_ChildNeighborListArray, "m_ChildNeighborListArray");
}

VELKRAN_STORED_RECORD(velkran::animation::BlendDirectDataConstant, "BlendDirectDataConstant", 8)
{
    transfer.Transfer(data.m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
    transfer.Transfer(data.m_NormalizedBlendValues, "m_NormalizedBlendValues");
    transfer.Align();
}

namespace velkran
{
// A node whose arrays are all empty (a leaf, as most nodes are: a state's one clip, a blend's
// children) has one stored form of 64 bytes from a 4-byte boundary: its three plain fields, eight
// counts of 0 (children, thresholds, the five two-dimensional tables, direct parameters), the
// direct flag, padding, four plain fields, padding.
constexpr size_t kStoredLeafNodeBytes = 64;

__attribute__((always_inline)) inline bool IsStoredLeafNode(const uint8_t* stored)
{
    uint64_t counts[4];
    std::memcpy(counts, stored + 12, sizeof(counts));
    return (counts[0] | counts[1] | counts[2] | counts[3]) == 0;
}

// The read's shared empty sub-records for a leaf with this direct flag, when it has them all.
__attribute__((always_inline)) inline animation::StateMachineReadChecks* SharedLeafDataFor(bool normalized)
{
    animation::StateMachineReadChecks* checks = animation::t_MachineChecks;
    return checks != nullptr && checks->m_EmptyBlend1dData != nullptr && checks->m_EmptyBlend2dData != nullptr &&
                   checks->m_EmptyDirectData[normalized] != nullptr
               ? checks
               : nullptr;
}

// The node from a leaf's stored bytes, as reading them field by field would leave it (its three
// sub-records set, every array empty); the caller moves the reader past them. A node without
// sub-records yet shares the read's empty ones where it has them; else its own are made, and
// offered to the read for the leaves after it.
template<class TransferFunction>
__attribute__((always_inline)) inline void FillStoredLeafNode(TransferFunction& transfer, const uint8_t* stored,
                                                              animation::BlendTreeNodeConstant& data)
{
    std::memcpy(&data.m_BlendType, stored, 4);
    std::memcpy(&data.m_BlendEventID, stored + 4, 4);
    std::memcpy(&data.m_BlendEventYID, stored + 8, 4);
    data.m_ChildIndices.clear();
    const bool normalized = stored[44] != 0;
    animation::StateMachineReadChecks* shared = SharedLeafDataFor(normalized);
    if (shared != nullptr && data.m_Blend1dData.IsNull() && data.m_Blend2dData.IsNull() &&
        data.m_BlendDirectData.IsNull())
    {
        data.m_Blend1dData.Set(shared->m_EmptyBlend1dData);
        data.m_Blend2dData.Set(shared->m_EmptyBlend2dData);
        data.m_BlendDirectData.Set(shared->m_EmptyDirectData[normalized]);
    }
    else
    {
        animation::Blend1dDataConstant* data1d = ReadTargetOf(data.m_Blend1dData, transfer);
        if (data1d != nullptr)
            data1d->m_ChildThresholdArray.clear();
        animation::Blend2dDataConstant* data2d = ReadTargetOf(data.m_Blend2dData, transfer);
        if (data2d != nullptr)
        {
            data2d->m_ChildPositionArray.clear();
            data2d->m_ChildMagnitudeArray.clear();
            data2d->m_ChildPairVectorArray.clear();
            data2d->m_ChildPairAvgMagInvArray.clear();
            data2d->m_ChildNeighborListArray.clear();
        }
        animation::BlendDirectDataConstant* direct = ReadTargetOf(data.m_BlendDirectData, transfer);
        if (direct != nullptr)
        {
            direct->m_ChildBlendEventIDArray.clear();
            direct->m_NormalizedBlendValues = normalized;
        }
        if (animation::StateMachineReadChecks* checks = animation::t_MachineChecks)
        {
            checks->m_EmptyBlend1dData = checks->m_EmptyBlend1dData != nullptr ? checks->m_EmptyBlend1dData : data1d;
            checks->m_EmptyBlend2dData = checks->m_EmptyBlend2dData != nullptr ? checks->m_EmptyBlend2dData : data2d;
            animation::BlendDirectDataConstant*& empty = checks->m_EmptyDirectData[normalized];
            empty = empty != nullptr ? empty : direct;
        }
    }
    std::memcpy(&data.m_ClipID, stored + 48, 4);
    std::memcpy(&data.m_Duration, stored + 52, 4);
    std::memcpy(&data.m_CycleOffset, stored + 56, 4);
    data.m_Mirror = stored[60] != 0;
}

// A reader that offers a leaf's bytes in place gets the node from them at once; false, nothing
// read, when the bytes hold any other form or the reader cannot offer them.
template<class TransferFunction>
__attribute__((always_inline)) inline bool TakeStoredLeafNode(TransferFunction& transfer,
                                                              animation::BlendTreeNodeConstant& data)
{
    if constexpr (!requires { transfer.PeekStoredRun(size_t(0)); })
        return false;
    else
    {
        const uint8_t* stored = transfer.PeekStoredRun(kStoredLeafNodeBytes);
        if (stored == nullptr || !IsStoredLeafNode(stored))
            return false;
        FillStoredLeafNode(transfer, stored, data);
        transfer.SkipPeeked(kStoredLeafNodeBytes);
        return true;
    }
}

// The blocks of one tree of one leaf, taken from the allocator's open window at once: the tree's
// slot and record, the node's slot and record, with subRecords the node's three sub-records, laid
// out and made as the array reads and ReadTargetOf make them one by one (slots aimed at their
// records, records from their defaults). Null, nothing made, when the window cannot hold them all.
template<bool kSubRecords>
__attribute__((always_inline)) inline animation::BlendTreeNodeConstant*
MakeSingleLeafTreeInWindow(memory::Allocator& allocator, memory::RecordArray<animation::BlendTreeConstant>& trees)
{
    using Tree = animation::BlendTreeConstant;
    using Node = animation::BlendTreeNodeConstant;
    using Data1d = animation::Blend1dDataConstant;
    using Data2d = animation::Blend2dDataConstant;
    using Direct = animation::BlendDirectDataConstant;
    static_assert(std::is_trivially_destructible_v<Tree> && std::is_trivially_destructible_v<Node>);
    constexpr auto kRecordAlignment = [](size_t alignment) { return alignment < 8 ? 8 : alignment; };
    constexpr memory::Allocator::InlineRequest kTree[] = {
        {sizeof(OffsetPtr<Tree>), alignof(OffsetPtr<Tree>)},
        {sizeof(Tree), kRecordAlignment(alignof(Tree))},
        {sizeof(OffsetPtr<Node>), alignof(OffsetPtr<Node>)},
        {sizeof(Node), kRecordAlignment(alignof(Node))},
        {sizeof(Data1d), alignof(Data1d)},
        {sizeof(Data2d), alignof(Data2d)},
        {sizeof(Direct), alignof(Direct)}};
    constexpr size_t kBlocks = kSubRecords ? 7 : 4;
    memory::Allocator::InlineRequest requests[kBlocks];
    std::copy(kTree, kTree + kBlocks, requests);
    void* blocks[kBlocks];
    if (!allocator.AllocateInlineRun(requests, blocks))
        return nullptr;
    Tree* tree = static_cast<Tree*>(blocks[1]);
    std::memcpy(static_cast<void*>(tree), DefaultRecordBytes<Tree>(), sizeof(Tree));
    (new (blocks[0]) OffsetPtr<Tree>())->Set(tree);
    trees.m_Data.Set(static_cast<OffsetPtr<Tree>*>(blocks[0]));
    trees.m_Count = 1;
    Node* node = static_cast<Node*>(blocks[3]);
    std::memcpy(static_cast<void*>(node), DefaultRecordBytes<Node>(), sizeof(Node));
    (new (blocks[2]) OffsetPtr<Node>())->Set(node);
    tree->m_NodeArray.m_Data.Set(static_cast<OffsetPtr<Node>*>(blocks[2]));
    tree->m_NodeArray.m_Count = 1;
    if constexpr (kSubRecords)
    {
        node->m_Blend1dData.Set(new (blocks[4]) Data1d());
        node->m_Blend2dData.Set(new (blocks[5]) Data2d());
        node->m_BlendDirectData.Set(new (blocks[6]) Direct());
    }
    return node;
}

// A state that plays one clip (most states) stores its trees as a count of 1, its tree's nodes as
// a count of 1 and that leaf. A reader that offers those bytes in place gets the trees from them
// at once, every block made as the array reads make them and in their order, and the one leaf
// back; null, nothing read, for any other form, when the reader cannot offer them, or when a block
// cannot be had (the array read then meets the same lack).
template<class TransferFunction>
__attribute__((always_inline)) inline animation::BlendTreeNodeConstant*
TakeStoredSingleLeafTree(TransferFunction& transfer, memory::RecordArray<animation::BlendTreeConstant>& trees)
{
    if constexpr (!requires { transfer.PeekStoredRun(size_t(0)); })
        return nullptr;
    else
    {
        constexpr size_t kBytes = 2 * sizeof(int32_t) + kStoredLeafNodeBytes;
        const uint8_t* stored = transfer.PeekStoredRun(kBytes);
        if (stored == nullptr)
            return nullptr;
        int32_t counts[2];
        std::memcpy(counts, stored, sizeof(counts));
        if (counts[0] != 1 || counts[1] != 1 || !IsStoredLeafNode(stored + sizeof(counts)))
            return nullptr;
        auto* allocator = static_cast<memory::Allocator*>(transfer.GetUserData());
        // With the read's shared sub-records to hand, the leaf takes no blocks of its own for them.
        animation::BlendTreeNodeConstant* leaf =
            SharedLeafDataFor(stored[sizeof(counts) + 44] != 0) != nullptr
                ? MakeSingleLeafTreeInWindow<false>(*allocator, trees)
                : MakeSingleLeafTreeInWindow<true>(*allocator, trees);
        if (leaf != nullptr)
        {
            FillStoredLeafNode(transfer, stored + sizeof(counts), *leaf);
            transfer.SkipPeeked(kBytes);
            return leaf;
        }
        OffsetPtrArrayTransfer<OffsetPtr<animation::BlendTreeConstant>> treeArray(trees.m_Data, trees.m_Count,
                                                                                  allocator);
        treeArray.ResizeForStreamedRead(1, false);
        if (treeArray.size() != 1)
            return nullptr;
        memory::RecordArray<animation::BlendTreeNodeConstant>& nodes = trees[0].m_NodeArray;
        OffsetPtrArrayTransfer<OffsetPtr<animation::BlendTreeNodeConstant>> nodeArray(nodes.m_Data, nodes.m_Count,
                                                                                      allocator);
        nodeArray.ResizeForStreamedRead(1, false);
        if (nodeArray.size() != 1)
        {
            trees.m_Count = 0;
            trees.m_Data.Set(nullptr);
            return nullptr;
        }
        animation::BlendTreeNodeConstant& only = nodes[0];
        FillStoredLeafNode(transfer, stored + sizeof(counts), only);
        transfer.SkipPeeked(kBytes);
        return &only;
    }
}
} // namespace velkran

VELKRAN_STORED_RECORD(velkran::animation::BlendTreeNodeConstant, "BlendTreeNodeConstant", 48)
{
    transfer.SetVersion(2);
    if (velkran::TakeStoredLeafNode(transfer, data))
        return;
    TransferPlainFields(transfer, NamedField{data.m_BlendType, "m_BlendType"},
                        NamedField{data.m_BlendEventID, "m_BlendEventID"},
                        NamedField{data.m_BlendEventYID, "m_BlendEventYID"});
    transfer.Transfer(data.m_ChildIndices, "m_ChildIndices");
    transfer.Transfer(data.m_Blend1dData, "m_Blend1dData");
    transfer.Transfer(data.m_Blend2dData, "m_Blend2dData");
    transfer.Transfer(data.m_BlendDirectData, "m_BlendDirectData");
    TransferPlainFields(transfer, NamedField{data.m_ClipID, "m_ClipID"}, NamedField{data.m_Duration, "m_Duration"},
                        NamedField{data.m_CycleOffset, "m_CycleOffset"}, NamedField{data.m_Mirror, "m_Mirror"});
    transfer.Align();
    // Version 1 kept a one-dimensional tree's thresholds on the node itself.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        auto* allocator = static_cast<velkran::memory::Allocator*>(transfer.GetUserData());
        if (data.m_Blend1dData.IsNull() && allocator != nullptr)
            data.m_Blend1dData.Set(velkran::memory::NewRecord<velkran::animation::Blend1dDataConstant>(*allocator));
        if (!data.m_Blend1dData.IsNull())
            transfer.Transfer(data.m_Blend1dData->m_ChildThresholdArray, "m_ChildThresholdArray");
    }
}

VELKRAN_STORED_RECORD(velkran::animation::BlendTreeConstant, "BlendTreeConstant", 4)
{
    transfer.Transfer(data.m_NodeArray, "m_NodeArray");
}

// Older states (version 2 and below) named their leaves' clips by identifier, with a table of the
// identifiers' positions in the clip list after their state's fields.
struct StoredLeafInfo
{
    velkran::memory::OffsetArray<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
};
VELKRAN_STORED_RECORD(StoredLeafInfo, "LeafInfoConstant", 8)
{
    transfer.Transfer(data.m_IDArray, "m_IDArray");
    transfer.Transfer(data.m_IndexOffset, "m_IndexOffset");
}

// Each leaf's stored identifier becomes the clip position of its last match in the table; one
// that matches nothing is kept.
inline void MapLeafClipIDs(velkran::statemachine::StateConstant& state,
                           const velkran::memory::OffsetArray<StoredLeafInfo>& table)
{
    for (velkran::animation::BlendTreeConstant& tree : state.m_BlendTreeConstantArray)
        for (velkran::animation::BlendTreeNodeConstant& node : tree.m_NodeArray)
        {
            const uint32_t stored = node.m_ClipID;
            for (const StoredLeafInfo& entry : table)
                for (size_t p = 0; p < entry.m_IDArray.size(); ++p)
                {
                    if (entry.m_IDArray[p] == stored)
                        node.m_ClipID = entry.m_IndexOffset + uint32_t(p);
                }
        }
}

VELKRAN_STORED_RECORD(velkran::statemachine::StateConstant, "StateConstant", 60)
{
    transfer.SetVersion(3);
    transfer.Transfer(data.m_TransitionConstantArray, "m_TransitionConstantArray");
    transfer.Transfer(data.m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
    const velkran::animation::BlendTreeNodeConstant* oneLeaf =
        velkran::TakeStoredSingleLeafTree(transfer, data.m_BlendTreeConstantArray);
    if (oneLeaf == nullptr)
        transfer.Transfer(data.m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
    TransferPlainFields(
        transfer, NamedField{data.m_NameID, "m_NameID"}, NamedField{data.m_PathID, "m_PathID"},
        NamedField{data.m_FullPathID, "m_FullPathID"}, NamedField{data.m_TagID, "m_TagID"},
        NamedField{data.m_SpeedParamID, "m_SpeedParamID"}, NamedField{data.m_MirrorParamID, "m_MirrorParamID"},
        NamedField{data.m_CycleOffsetParamID, "m_CycleOffsetParamID"}, NamedField{data.m_Speed, "m_Speed"},
        NamedField{data.m_CycleOffset, "m_CycleOffset"}, NamedField{data.m_IKOnFeet, "m_IKOnFeet"},
        NamedField{data.m_WriteDefaultValues, "m_WriteDefaultValues"}, NamedField{data.m_Loop, "m_Loop"},
        NamedField{data.m_Mirror, "m_Mirror"});
    // Version 1 stored a cycle offset the states did not use.
    if (transfer.IsVersionSmallerOrEqual(1))
        data.m_CycleOffset = 0.0f;
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        // Read into the controller's allocator; nothing refers to it afterwards.
        velkran::memory::OffsetArray<StoredLeafInfo> table;
        transfer.Transfer(table, "m_LeafInfoArray");
        MapLeafClipIDs(data, table);
    }
    if (transfer.IsReading())
        velkran::animation::CheckStateJustRead(data, oneLeaf);
}

VELKRAN_STORED_RECORD(velkran::statemachine::StateMachineConstant, "StateMachineConstant", 20)
{
    transfer.Transfer(data.m_StateConstantArray, "m_StateConstantArray");
    transfer.Transfer(data.m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
    transfer.Transfer(data.m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
    transfer.Transfer(data.m_DefaultState, "m_DefaultState");
    transfer.Transfer(data.m_MotionSetCount, "m_MotionSetCount");
    if (transfer.IsReading())
        velkran::animation::CheckStateMachineJustRead(data);
}

VELKRAN_STORED_RECORD(velkran::skeleton::SkeletonMaskElement, "SkeletonMaskElement", 8)
{
    transfer.Transfer(data.m_PathHash, "m_PathHash");
    transfer.Transfer(data.m_Weight, "m_Weight");
}

VELKRAN_STORED_RECORD(velkran::skeleton::SkeletonMask, "SkeletonMask", 4)
{
    transfer.Transfer(data.m_Data, "m_Data");
}

// The body mask's three words.
struct StoredBodyMask
{
    uint32_t* words;
};
VELKRAN_STORED_RECORD(StoredBodyMask, "HumanPoseMask", 12)
{
    transfer.Transfer(data.words[0], "word0");
    transfer.Transfer(data.words[1], "word1");
    transfer.Transfer(data.words[2], "word2");
}

VELKRAN_STORED_RECORD(velkran::animation::LayerConstant, "LayerConstant", 36)
{
    transfer.Transfer(data.m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(data.m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
    StoredBodyMask body{data.m_BodyMask};
    transfer.Transfer(body, "m_BodyMask");
    transfer.Transfer(data.m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(data.m_Binding, "m_Binding");
    int32_t blending = int32_t(data.m_LayerBlendingMode);
    transfer.Transfer(blending, "(int&)m_LayerBlendingMode");
    data.m_LayerBlendingMode = uint32_t(blending);
    transfer.Transfer(data.m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(data.m_IKPass, "m_IKPass");
    transfer.Transfer(data.m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    transfer.Align();
}

VELKRAN_STORED_RECORD(velkran::ValueArrayRecord, "ValueArray", 24)
{
    transfer.Transfer(data.m_PositionValues, "m_PositionValues");
    transfer.Transfer(data.m_QuaternionValues, "m_QuaternionValues");
    transfer.Transfer(data.m_ScaleValues, "m_ScaleValues");
    transfer.Transfer(data.m_FloatValues, "m_FloatValues");
    transfer.Transfer(data.m_IntValues, "m_IntValues");
    transfer.Transfer(data.m_BoolValues, "m_BoolValues");
    transfer.Align();
}

VELKRAN_STORED_RECORD(velkran::animation::ControllerConstant, "ControllerConstant", 8 + 4 + 24)
{
    transfer.Transfer(data.m_LayerArray, "m_LayerArray");
    transfer.Transfer(data.m_StateMachineArray, "m_StateMachineArray");
    transfer.Transfer(static_cast<OffsetPtr<velkran::ValueArrayConstant>&>(data.m_Values), "m_Values");
    transfer.Transfer(static_cast<OffsetPtr<velkran::ValueArrayRecord>&>(data.m_DefaultValues), "m_DefaultValues");
}

#undef VELKRAN_STORED_RECORD

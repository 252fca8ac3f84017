/*
 * Moves an AudioMixerConstant to or from its stored form through one templated path, with
 * IsReading choosing the direction. AudioMixerConstant::Transfer fixes the field order and hands
 * the helpers one MixerConstantTransferState, so the blocks come from one allocator and the first
 * fault wins. Array counts are taken from the lengths of the lists read, and a paired list is
 * compared with the count its partner has just set, so the calls cannot be reordered. Records that
 * own arrays pass through the Stored structs. A fault does not end the read; it is left in
 * readFault.
 */
#pragma once
// The stored form of a mixer constant. Each array is staged in a list that the transfer reads
// (the reader bounding its count by the bytes left, a record by its fewest stored bytes) and is
// then copied into a block of the allocator in the transfer's user data; writing stages the
// blocks' elements the same way. Included where the transfers are instantiated.
#include <new>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"

namespace audio
{
namespace mixer
{
// One effect with its index list held by value, so that the reader can fill it before a block
// exists. The order of the calls in Transfer is the stored layout: moving one changes what
// existing data means.
struct StoredEffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kNoIndex;
    uint32_t sendTargetEffectIndex = kNoIndex;
    uint32_t wetMixLevelIndex = kNoIndex;
    uint32_t prevEffectIndex = kNoIndex;
    bool bypass = false;
    std::vector<uint32_t> parameterIndices;

    static const char* GetTypeString() { return "EffectConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(type, "type");
        transfer.Transfer(groupConstantIndex, "groupConstantIndex");
        transfer.Transfer(sendTargetEffectIndex, "sendTargetEffectIndex");
        transfer.Transfer(wetMixLevelIndex, "wetMixLevelIndex");
        transfer.Transfer(prevEffectIndex, "prevEffectIndex");
        transfer.Transfer(bypass, "bypass");
        // The flag takes one byte, so 21 bytes have gone by here; padding to 24 puts the list's
        // 4-byte count on a boundary again.
        transfer.Align();
        transfer.Transfer(parameterIndices, "parameterIndices");
    }
};

// A snapshot with its three lists held by value. transitionTypes and transitionIndices are
// parallel: entry i of one belongs to entry i of the other, though each is stored with its own
// length.
struct StoredSnapshotConstant
{
    uint32_t nameHash = 0;
    std::vector<float> values;
    std::vector<uint32_t> transitionTypes;
    std::vector<uint32_t> transitionIndices;

    static const char* GetTypeString() { return "SnapshotConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(values, "values");
        transfer.Transfer(transitionTypes, "transitionTypes");
        transfer.Transfer(transitionIndices, "transitionIndices");
    }
};

} // namespace mixer
} // namespace audio

// The fewest stored bytes of one element: the readers bound a stored count by them.
template<>
struct MinimumStreamedSize<audio::mixer::GroupConstant>
{
    static constexpr size_t value = 16;
};
template<>
struct MinimumStreamedSize<audio::mixer::StoredEffectConstant>
{
    // Five 4-byte fields, the flag padded to 4 and an empty list's 4-byte count: 20 + 4 + 4. With
    // 100 bytes left, no more than 3 effects can follow. The value has to change with
    // StoredEffectConstant::Transfer; set too high, it would turn valid data away.
    static constexpr size_t value = 28;
};
template<>
struct MinimumStreamedSize<audio::mixer::StoredSnapshotConstant>
{
    // The name hash and the counts of three empty lists, 4 bytes each.
    static constexpr size_t value = 16;
};
template<>
struct MinimumStreamedSize<TavloGUID>
{
    static constexpr size_t value = 16;
};

namespace audio
{
namespace mixer
{
// What the transfer of one constant shares: its allocator and the first fault of the read.
struct MixerConstantTransferState
{
    velkran::memory::Allocator* allocator;
    const char*& fault;

    // Gives count value-initialised elements, numbers at 0 and records at their defaults. Null has
    // two meanings: nothing was asked for, which is no fault, or the block could not be had, which
    // is recorded here. Callers therefore only test the pointer.
    template<class T>
    T* Allocate(size_t count)
    {
        if (count == 0)
            return nullptr;
        if (allocator == nullptr)
        {
            Fault("the reader was given no allocator");
            return nullptr;
        }
        // Types of more than one byte get at least 4-byte alignment: a 2-byte type is raised from
        // 2 to 4, char stays at 1 and an 8-aligned type keeps 8.
        void* block = allocator->Allocate(sizeof(T) * count, alignof(T) < 4 && sizeof(T) > 1 ? 4 : alignof(T));
        if (block == nullptr)
        {
            Fault("a block could not be had");
            return nullptr;
        }
        T* elements = static_cast<T*>(block);
        for (size_t i = 0; i < count; ++i)
            new (&elements[i]) T();
        return elements;
    }
    // Keeps the first text, since later faults may only follow from it. The pointer is stored and
    // not the characters, so what must be a literal or live as long as the constant's readFault.
    void Fault(const char* what)
    {
        if (fault == nullptr)
            fault = what;
    }
    // A staged list copied into a new block (of count elements; fewer staged when a pair's lengths
    // differ). False when there is nothing to point at.
    template<class T>
    void Place(OffsetPtr<T>& data, const std::vector<T>& staged)
    {
        T* block = Allocate<T>(staged.size());
        if (block != nullptr)
            std::copy(staged.begin(), staged.end(), block);
        // Set even when block is null, so that an empty list leaves a null pointer and not the old
        // one.
        data.Set(block);
    }
};

// A plain array (numbers, GUIDs, characters). The second array of a pair keeps the first's count:
// lengths that differ are a fault.
template<class TransferFunction, class T>
void TransferPlainArray(TransferFunction& transfer, MixerConstantTransferState& state, OffsetPtr<T>& data,
                        uint32_t& count, const char* name, bool secondOfPair = false)
{
    // When writing, a null block gives an empty list whatever count says; when reading, the list
    // starts empty and the transfer fills it.
    std::vector<T> staged;
    if (!transfer.IsReading() && !data.IsNull())
        staged.assign(data.Get(), data.Get() + count);
    transfer.Transfer(staged, name);
    if (!transfer.IsReading())
        return;
    // The first array must have been transferred already, for count is its length: with 5 groups
    // and 7 GUIDs a fault is recorded and the last 2 GUIDs are dropped.
    if (secondOfPair && staged.size() != count)
    {
        state.Fault("the two arrays of a pair differ in length");
        staged.resize(std::min<size_t>(staged.size(), count));
    }
    else
        count = uint32_t(staged.size());
    state.Place(data, staged);
}

template<class TransferFunction>
void TransferNameBuffer(TransferFunction& transfer, MixerConstantTransferState& state, OffsetPtr<char>& data,
                        uint32_t& size, const char* name)
{
    TransferPlainArray(transfer, state, data, size, name);
    // Characters can end at any byte: a buffer of 5 needs 3 more before the next 4-byte field.
    transfer.Align();
}

template<class TransferFunction>
void TransferGroups(TransferFunction& transfer, MixerConstantTransferState& state, AudioMixerConstant& constant)
{
    TransferPlainArray(transfer, state, constant.groups, constant.numGroups, "groups");
}

template<class TransferFunction>
void TransferEffects(TransferFunction& transfer, MixerConstantTransferState& state, AudioMixerConstant& constant)
{
    std::vector<StoredEffectConstant> staged;
    if (!transfer.IsReading())
        for (uint32_t i = 0; i < constant.numEffects && !constant.effects.IsNull(); ++i)
        {
            const EffectConstant& effect = constant.effects[i];
            StoredEffectConstant& stored = staged.emplace_back();
            stored.type = effect.type;
            stored.groupConstantIndex = effect.groupConstantIndex;
            stored.sendTargetEffectIndex = effect.sendTargetEffectIndex;
            stored.wetMixLevelIndex = effect.wetMixLevelIndex;
            stored.prevEffectIndex = effect.prevEffectIndex;
            stored.bypass = effect.bypass;
            if (!effect.parameterIndices.IsNull())
                stored.parameterIndices.assign(effect.parameterIndices.Get(),
                                               effect.parameterIndices.Get() + effect.numParameters);
        }
    transfer.Transfer(staged, "effects");
    if (!transfer.IsReading())
        return;
    constant.numEffects = uint32_t(staged.size());
    EffectConstant* effects = state.Allocate<EffectConstant>(staged.size());
    constant.effects.Set(effects);
    if (effects == nullptr)
    {
        // Reached for an empty list or a failed block. The count drops to 0 so that no loop walks
        // a null block, and the effectGUIDs read next are cut to the same 0.
        constant.numEffects = 0;
        return;
    }
    for (size_t i = 0; i < staged.size(); ++i)
    {
        EffectConstant& effect = effects[i];
        const StoredEffectConstant& stored = staged[i];
        effect.type = stored.type;
        effect.groupConstantIndex = stored.groupConstantIndex;
        effect.sendTargetEffectIndex = stored.sendTargetEffectIndex;
        effect.wetMixLevelIndex = stored.wetMixLevelIndex;
        effect.prevEffectIndex = stored.prevEffectIndex;
        effect.bypass = stored.bypass;
        effect.numParameters = uint32_t(stored.parameterIndices.size());
        state.Place(effect.parameterIndices, stored.parameterIndices);
    }
}

template<class TransferFunction>
void TransferSnapshots(TransferFunction& transfer, MixerConstantTransferState& state, AudioMixerConstant& constant)
{
    std::vector<StoredSnapshotConstant> staged;
    if (!transfer.IsReading())
        for (uint32_t i = 0; i < constant.numSnapshots && !constant.snapshots.IsNull(); ++i)
        {
            const SnapshotConstant& snapshot = constant.snapshots[i];
            StoredSnapshotConstant& stored = staged.emplace_back();
            stored.nameHash = snapshot.nameHash;
            if (!snapshot.values.IsNull())
                stored.values.assign(snapshot.values.Get(), snapshot.values.Get() + snapshot.numValues);
            if (!snapshot.transitionTypes.IsNull())
                stored.transitionTypes.assign(snapshot.transitionTypes.Get(),
                                              snapshot.transitionTypes.Get() + snapshot.numTransitions);
            if (!snapshot.transitionIndices.IsNull())
                stored.transitionIndices.assign(snapshot.transitionIndices.Get(),
                                                snapshot.transitionIndices.Get() + snapshot.numTransitions);
        }
    transfer.Transfer(staged, "snapshots");
    if (!transfer.IsReading())
        return;
    constant.numSnapshots = uint32_t(staged.size());
    SnapshotConstant* snapshots = state.Allocate<SnapshotConstant>(staged.size());
    constant.snapshots.Set(snapshots);
    if (snapshots == nullptr)
    {
        constant.numSnapshots = 0;
        return;
    }
    for (size_t i = 0; i < staged.size(); ++i)
    {
        SnapshotConstant& snapshot = snapshots[i];
        StoredSnapshotConstant& stored = staged[i];
        snapshot.nameHash = stored.nameHash;
        // Not part of the stored form, so it is the same after every read.
        snapshot.defaultTransitionType = 0;
        snapshot.numValues = uint32_t(stored.values.size());
        state.Place(snapshot.values, stored.values);
        snapshot.numTransitions = uint32_t(stored.transitionIndices.size());
        // Both lists are cut to the shorter one: 4 types and 3 indices become 3 and 3, 2 and 5
        // become 2 and 2. numTransitions was taken from the indices above and is taken again after
        // the cut, so that it fits both.
        if (stored.transitionTypes.size() != stored.transitionIndices.size())
        {
            state.Fault("the two arrays of a pair differ in length");
            stored.transitionTypes.resize(std::min(stored.transitionTypes.size(), stored.transitionIndices.size()));
            stored.transitionIndices.resize(stored.transitionTypes.size());
            snapshot.numTransitions = uint32_t(stored.transitionIndices.size());
        }
        state.Place(snapshot.transitionTypes, stored.transitionTypes);
        state.Place(snapshot.transitionIndices, stored.transitionIndices);
    }
}

template<class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    // The user data is cast without a check, so it must have been stored as an Allocator pointer
    // and not as one to a derived class.
    MixerConstantTransferState state{static_cast<velkran::memory::Allocator*>(transfer.GetUserData()), readFault};
    TransferGroups(transfer, state, *this);
    TransferPlainArray(transfer, state, groupGUIDs, numGroups, "groupGUIDs", true);
    TransferEffects(transfer, state, *this);
    TransferPlainArray(transfer, state, effectGUIDs, numEffects, "effectGUIDs", true);
    transfer.Transfer(numSideChainBuffers, "numSideChainBuffers");
    TransferSnapshots(transfer, state, *this);
    TransferPlainArray(transfer, state, snapshotGUIDs, numSnapshots, "snapshotGUIDs", true);
    TransferNameBuffer(transfer, state, groupNameBuffer, groupNameBufferSize, "groupNameBuffer");
    TransferNameBuffer(transfer, state, snapshotNameBuffer, snapshotNameBufferSize, "snapshotNameBuffer");
    TransferNameBuffer(transfer, state, pluginEffectNameBuffer, pluginEffectNameBufferSize, "pluginEffectNameBuffer");
    TransferPlainArray(transfer, state, exposedParameterNames, numExposedParameters, "exposedParameterNames");
    TransferPlainArray(transfer, state, exposedParameterIndices, numExposedParameters, "exposedParameterIndices", true);
}
} // namespace mixer
} // namespace audio

/*
 * Creates, destroys and validates the record that describes an audio mixer, and instantiates its
 * Transfer for the supported transfer types. After a read, AcceptReadAudioMixerConstant runs the
 * check, which logs the first fault FindFault returns, and destroys a record that fails. The
 * record and its arrays have to come from the allocator that is passed for destruction. The order
 * of tests in FindFault matters, since later ones index arrays and use counts that earlier ones
 * have established.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include <cstring>
#include <string>

#include "Runtime/Audio/mixer/AudioMixerConstantTransfer.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

namespace audio
{
namespace mixer
{
AudioMixerConstant* CreateAudioMixerConstant(velkran::memory::Allocator& allocator)
{
    // The allocator only supplies raw memory; placement new runs the member initialisers, so the
    // counts start at 0 and readFault at null.
    void* block = allocator.Allocate(sizeof(AudioMixerConstant), alignof(AudioMixerConstant));
    return block != nullptr ? new (block) AudioMixerConstant() : nullptr;
}

// Also handles a record whose read stopped halfway, because null arrays are skipped. Arrays owned
// by an effect or a snapshot go before the array that holds their pointers, which could not be
// reached afterwards.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, velkran::memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    const auto free = [&](auto& pointer)
    {
        if (!pointer.IsNull())
            allocator.Deallocate(pointer.Get());
    };
    free(constant->groups);
    // The count alone is not enough: it may be set while the block for the array could not be had.
    for (uint32_t i = 0; i < constant->numEffects && !constant->effects.IsNull(); ++i)
        free(constant->effects[i].parameterIndices);
    free(constant->effects);
    free(constant->effectGUIDs);
    free(constant->groupGUIDs);
    for (uint32_t i = 0; i < constant->numSnapshots && !constant->snapshots.IsNull(); ++i)
    {
        free(constant->snapshots[i].values);
        free(constant->snapshots[i].transitionTypes);
        free(constant->snapshots[i].transitionIndices);
    }
    free(constant->snapshots);
    free(constant->groupNameBuffer);
    free(constant->pluginEffectNameBuffer);
    free(constant->exposedParameterNames);
    free(constant->exposedParameterIndices);
    free(constant->snapshotNameBuffer);
    free(constant->snapshotGUIDs);
    // Counterpart of the placement new: the destructor is called by hand, then the memory goes
    // back.
    constant->~AudioMixerConstant();
    allocator.Deallocate(constant);
}

namespace
{
// The names a buffer holds: each ended by a zero byte; bytes after the last zero are a fault.
bool CountNames(const OffsetPtr<char>& buffer, uint32_t size, uint32_t* names)
{
    *names = 0;
    // An empty buffer is valid and holds no names, whether or not it has a block.
    if (size == 0)
        return true;
    if (buffer.IsNull() || buffer[size - 1] != '\0')
        return false;
    // Every zero byte ends one name, so the bytes A 0 B 0 give 2, and two zeros in a row add an
    // empty name.
    for (uint32_t i = 0; i < size; ++i)
        *names += buffer[i] == '\0' ? 1 : 0;
    return true;
}

// kNoIndex never passes here, being the largest uint32_t, and nothing passes when the count is 0.
bool Inside(uint32_t index, uint32_t count)
{
    return index < count;
}

// For links an effect may lack: its predecessor, its send target and its wet mix value.
bool InsideOrNone(uint32_t index, uint32_t count)
{
    return index == kNoIndex || index < count;
}

// The first reason the constant cannot run, or null.
const char* FindFault(const AudioMixerConstant& c)
{
    // Has to come first: the loops below index arrays by their counts without testing for null, so
    // a failed read must stop here.
    if (c.readFault != nullptr)
        return c.readFault;
    if (c.numSnapshots == 0)
        return "it has no snapshot";
    // Snapshot 0 sets the bound for every value index below; as all snapshots must match it, an
    // index that passes is valid in each of them.
    const uint32_t values = c.snapshots[0].numValues;
    for (uint32_t i = 0; i < c.numSnapshots; ++i)
    {
        const SnapshotConstant& snapshot = c.snapshots[i];
        if (snapshot.numValues != values)
            return "its snapshots differ in their value counts";
        for (uint32_t t = 0; t < snapshot.numTransitions; ++t)
        {
            if (snapshot.transitionTypes[t] > 5)
                return "a transition law is not one of 0 to 5";
            if (!Inside(snapshot.transitionIndices[t], values))
                return "a transition's value index is outside the values";
        }
    }
    // The count is tested first so that group 0 is read only if it exists; -1 marks it as the
    // root.
    if (c.numGroups == 0 || c.groups[0].parentConstantIndex != -1)
        return "its groups do not form a tree under group 0";
    for (uint32_t i = 0; i < c.numGroups; ++i)
    {
        const GroupConstant& group = c.groups[i];
        if (!Inside(group.volumeIndex, values) || !Inside(group.pitchIndex, values))
            return "a group's value index is outside the values";
        // Every group reaches group 0 in fewer steps than there are groups.
        uint32_t at = i, steps = 0;
        // The step limit ends the walk on a cycle. With 3 groups where 1 and 2 are each other's
        // parent, the walk from 1 stops after 3 steps at group 2, which is not 0, and is refused.
        // A valid chain 2, 1, 0 needs just 2 steps.
        while (at != 0 && steps++ < c.numGroups)
        {
            const int32_t parent = c.groups[at].parentConstantIndex;
            // The sign is tested before the cast. A -1 on any group but 0 fails here too, so there
            // is a single root.
            if (parent < 0 || uint32_t(parent) >= c.numGroups)
                return "its groups do not form a tree under group 0";
            at = uint32_t(parent);
        }
        if (at != 0)
            return "its groups do not form a tree under group 0";
    }
    uint32_t pluginNames = 0, groupNames = 0, snapshotNames = 0;
    // Surplus names are accepted, missing ones are not. The plug-in count has no minimum here; it
    // bounds the effect type codes further down.
    if (!CountNames(c.groupNameBuffer, c.groupNameBufferSize, &groupNames) || groupNames < c.numGroups ||
        !CountNames(c.snapshotNameBuffer, c.snapshotNameBufferSize, &snapshotNames) || snapshotNames < c.numSnapshots ||
        !CountNames(c.pluginEffectNameBuffer, c.pluginEffectNameBufferSize, &pluginNames))
        return "a name buffer does not hold its names";
    uint32_t targets = 0;
    for (uint32_t i = 0; i < c.numEffects; ++i)
    {
        const EffectConstant& effect = c.effects[i];
        if (!Inside(effect.groupConstantIndex, c.numGroups) || !InsideOrNone(effect.prevEffectIndex, c.numEffects) ||
            !InsideOrNone(effect.sendTargetEffectIndex, c.numEffects) || !InsideOrNone(effect.wetMixLevelIndex, values))
            return "an effect's index is outside its array";
        for (uint32_t p = 0; p < effect.numParameters; ++p)
            if (!Inside(effect.parameterIndices[p], values))
                return "an effect parameter's value index is outside the values";
        // Codes count up from kEffectPluginBase: with 2 plug-in names, 1000 and 1001 pass and 1002
        // is refused. Testing the base first keeps the difference from going negative.
        if (effect.type >= kEffectPluginBase && uint32_t(effect.type - kEffectPluginBase) >= pluginNames)
            return "a plug-in effect's code names no plug-in";
        // Receives and duck volumes are the targets, so two receives and one duck volume need at
        // least 3 side-chain buffers.
        targets += effect.type == kEffectReceive || effect.type == kEffectDuckVolume ? 1 : 0;
    }
    if (c.numSideChainBuffers < targets)
        return "it has fewer side-chain buffers than targets";
    for (uint32_t i = 0; i < c.numExposedParameters; ++i)
        if (!Inside(c.exposedParameterIndices[i], values))
            return "an exposed parameter's value index is outside the values";
    return nullptr;
}
} // namespace

bool CheckAudioMixerConstant(const AudioMixerConstant& constant, const char* mixerName)
{
    const char* fault = FindFault(constant);
    if (fault == nullptr)
        return true;
    // A null mixer name is logged as an empty one, since building a std::string from null is
    // undefined.
    const std::string message = std::string("The audio mixer \"") + (mixerName != nullptr ? mixerName : "") +
                                "\" cannot be loaded: its constant is damaged (" + fault + ").";
    ErrorString(message.c_str());
    return false;
}

// Callers must go on with the returned pointer, as the one passed in is gone after a failure. Null
// passes straight through without an error being logged.
AudioMixerConstant* AcceptReadAudioMixerConstant(AudioMixerConstant* constant, velkran::memory::Allocator& allocator,
                                                 const char* mixerName)
{
    if (constant == nullptr || CheckAudioMixerConstant(*constant, mixerName))
        return constant;
    DestroyAudioMixerConstant(constant, allocator);
    return nullptr;
}

uint32_t MixerNameHash(const char* name)
{
    // The terminating zero is not part of the hash, and strlen requires a non-null name.
    return CRC32(name, strlen(name));
}

// The header only declares this template, so other source files link against these instantiations;
// a further transfer type needs its own line here.
template void AudioMixerConstant::Transfer(GenerateTypeTreeTransfer&);
template void AudioMixerConstant::Transfer(StreamedBinaryRead<false>&);
template void AudioMixerConstant::Transfer(StreamedBinaryRead<true>&);
template void AudioMixerConstant::Transfer(StreamedBinaryWrite<false>&);
template void AudioMixerConstant::Transfer(StreamedBinaryWrite<true>&);
template void AudioMixerConstant::Transfer(SafeBinaryRead&);
} // namespace mixer
} // namespace audio

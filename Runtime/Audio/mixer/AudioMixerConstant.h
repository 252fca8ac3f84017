#pragma once
// The stored description of one audio mixer: its group tree, every group's effects in chain order,
// its snapshots (one value per mixer parameter each), its exposed parameters and the names of its
// groups, snapshots and plug-in effects. A relocatable blob: every array is reached through an
// offset pointer and is a block of the allocator the reader is handed (the transfer's user data).
// Read in every stored form (each array staged in a list, its count checked against the bytes left
// by the reader, then copied into its block), written back byte for byte, checked once after a
// read and never edited in its structure. Values are indexed by position in a snapshot's values.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/VelkranAllocator.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Persistence/Transfer/OffsetPtr.h"
#include "Runtime/Persistence/Transfer/SerializeTavloGUID.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

namespace audio
{
namespace mixer
{
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// Effect type codes past the kit's own DSP types (1 to 999) and plug-ins (1000 on).
enum : int32_t
{
    kEffectEmbeddedFader = -2,
    kEffectSend = -3,
    kEffectReceive = -4,
    kEffectDuckVolume = -5,
    kEffectPluginBase = 1000
};

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeString() { return "GroupConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parentConstantIndex, "parentConstantIndex");
        transfer.Transfer(volumeIndex, "volumeIndex");
        transfer.Transfer(pitchIndex, "pitchIndex");
        transfer.Transfer(mute, "mute");
        transfer.Transfer(solo, "solo");
        transfer.Transfer(bypassEffects, "bypassEffects");
        transfer.Align();
    }
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kNoIndex;
    uint32_t sendTargetEffectIndex = kNoIndex;
    uint32_t wetMixLevelIndex = kNoIndex;
    uint32_t prevEffectIndex = kNoIndex;
    bool bypass = false;
    uint32_t numParameters = 0;
    OffsetPtr<uint32_t> parameterIndices;
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t numValues = 0;
    OffsetPtr<float> values;
    // Not stored: 0 (linear) after every read.
    int32_t defaultTransitionType = 0;
    uint32_t numTransitions = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;
};

struct AudioMixerConstant
{
    uint32_t numGroups = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<TavloGUID> groupGUIDs;
    uint32_t numEffects = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<TavloGUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t numSnapshots = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<TavloGUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t numExposedParameters = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;
    // Not stored: what went wrong while reading (the two arrays of a pair of other lengths, a
    // block that could not be had), for the check after the read; null when nothing did.
    const char* readFault = nullptr;

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// An empty record from the allocator (null when it has no block).
AudioMixerConstant* CreateAudioMixerConstant(velkran::memory::Allocator& allocator);
// Frees every array and then the record.
void DestroyAudioMixerConstant(AudioMixerConstant* constant, velkran::memory::Allocator& allocator);
// Whether a constant just read can be run: counts of each pair equal, every index inside its array
// (or none where none is allowed), parents a tree under group 0, one value count in all snapshots,
// name buffers holding their names, plug-in codes naming one, transition laws 0 to 5, side-chain
// buffers for every target, a snapshot, and every block had. Logs one error naming the mixer and
// the first fault otherwise.
bool CheckAudioMixerConstant(const AudioMixerConstant& constant, const char* mixerName);
// The check after a read: the constant when it passes, else destroyed and null.
AudioMixerConstant* AcceptReadAudioMixerConstant(AudioMixerConstant* constant, velkran::memory::Allocator& allocator,
                                                 const char* mixerName);
// The standard CRC-32 of a name's bytes (snapshot and exposed-parameter names).
uint32_t MixerNameHash(const char* name);
} // namespace mixer
} // namespace audio

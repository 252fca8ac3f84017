#pragma once
// The live values of a mixer: every parameter's value of the moment, moving from where the last
// transition began towards one snapshot or a weighted blend of several, each by its transition
// law, with the script's overrides of exposed parameters on top; and the lookups of snapshots,
// exposed parameters and groups by name, GUID and path. The kit groups and effect units the values
// drive: a kit channel group per mixer group, linked as the constant's tree under a muted
// "MuteGroup" until the asset hangs the master where it plays, each carrying its effects' units
// in chain order and a head fader; each frame only the values that changed reach the kit, and a
// silent mixer deactivates its master's head unit. Main thread (the units run on the kit's mixer
// thread, reading the fader records and wet levels written here).
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerMeteringDSP.h"
#include "Runtime/Audio/mixer/MixerArray.h"

namespace FMOD
{
class ChannelGroup;
class System;
} // namespace FMOD

namespace audio
{
namespace mixer
{
// An exposed parameter without an override.
inline constexpr float UNINITIALIZED_SNAPSHOT = -std::numeric_limits<float>::infinity();

struct AudioMixerMemory
{
    const AudioMixerConstant* constant = nullptr;
    MixerArray<FMOD::ChannelGroup*> channelGroups;
    MixerArray<FMOD::DSP*> faderDSPs;
    MixerArray<ChannelGroupData> embeddedFaderData;
    MixerArray<ChannelGroupData> faderData;
    MixerArray<EffectMemory> effects;
    MixerArray<float> fromValues;
    MixerArray<float> currentValues;
    // What the last update pushed (minus infinity before the first) and what differs from it now.
    MixerArray<float> appliedValues;
    MixerArray<uint8_t> changed;
    MixerArray<uint8_t> groupMuted;
    FMOD::ChannelGroup* muteGroup = nullptr;
    MixerArray<float> sideChainBuffers;
    MixerArray<float> weightedTargetValues;
    MixerArray<float> exposedValues;
    float transitionProgress = 1;
    float transitionTime = 0;
    bool weightedMixActive = false;
    int targetSnapshot = 0;

    // Every array from the allocator (before any is sized).
    void SetAllocator(velkran::memory::Allocator& allocator);
};

// The gain of a level in decibels, fast: 2^y with y = max(0.05 x 3.3229959, -127), the power of
// two as 2^n (1 + 0.6822701 f + 0.31772992 f^2) with n = floor(y), f = y - n; 0 at -80 dB and
// below, exactly 1 at 0 dB.
float DecibelsToGain(float decibels);
// 2^n (1 + 0.6822701 f + 0.31772992 f^2) with n = floor(y), f = y - n.
float FastPowerOfTwo(float y);

// The values of a constant that passed its check, landing on the start snapshot at the first
// update; no override set.
void InitializeMixerValues(const AudioMixerConstant& constant, AudioMixerMemory& memory, int startSnapshot);
// The first step of a mixer's update: progress by the frame's delta time, then every value by its
// law towards the target, then the overrides.
void UpdateMixerValues(AudioMixerMemory& memory, float deltaTime);
// A value from a to b at progress t by the law (0 linear, 1 smooth step, 2 squared, 3 square
// root, 4 switch at start, 5 switch at end; others linear); b whenever a equals b.
float TransitionValue(int law, float a, float b, float t);

int GetSnapshotIndex(const AudioMixerConstant& constant, const char* name);
bool ValidateSnapshotIndex(const AudioMixerConstant& constant, int index);
void TransitionToSnapshot(AudioMixerMemory& memory, int snapshotIndex, float seconds);
void SetWeightedMix(const AudioMixerConstant& constant, AudioMixerMemory& memory, const int* snapshotIndices,
                    const float* weights, int count, float seconds);
int GetExposedPropertyIndex(const AudioMixerConstant& constant, const char* name);
void SetExposedProperty(AudioMixerMemory& memory, int index, float value);
void ClearExposedProperty(AudioMixerMemory& memory, int index);
float GetExposedPropertyValue(const AudioMixerMemory& memory, int index);
bool CopyExposedParameterValues(const AudioMixerConstant& constant, const AudioMixerMemory& memory, float* destination,
                                int count);
bool SetExposedParameterValues(const AudioMixerConstant& constant, const float* source, int count,
                               AudioMixerMemory& memory);
void ClearExposedParameterValues(const AudioMixerConstant& constant, AudioMixerMemory& memory);
float GetLiveValue(const AudioMixerMemory& memory, int valueIndex);
int FindGroupIndex(const AudioMixerConstant& constant, const TavloGUID& guid);
int FindEffectIndex(const AudioMixerConstant& constant, const TavloGUID& guid);
// The group's name, its path from the master ("/Master/Music"); empty for an unknown GUID.
const char* GetGroupNameFromGUID(const AudioMixerConstant& constant, const TavloGUID& guid);
std::string GetGroupPathFromGUID(const AudioMixerConstant& constant, const TavloGUID& guid);
// Every group whose path holds the pattern, a group before its children.
void GetGroupGUIDsContainingSubString(const AudioMixerConstant& constant, const char* pattern,
                                      std::vector<TavloGUID>& guids);

struct VUInfo
{
    float level[9];
    float peak[9];
};

// The live mixer of a constant that passed its check (null without a snapshot). The record and
// its arrays come from the allocator, and go back to it in DestroyAudioMixerMemory; when a block
// cannot be had, the error is logged and null returned, with nothing kept. Kit failures are
// reported and skipped: a unit that cannot be made stays null.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
                                         velkran::memory::Allocator& allocator, int startSnapshot, bool enableSuspend);
// One frame: the values, then what changed into the kit, then suspension (a mean-square
// threshold; 0 never suspends).
void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, float deltaTime,
                            FMOD::System* system, float suspendThreshold);
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant& constant, FMOD::System* system,
                             velkran::memory::Allocator& allocator);
// The group a source routed to the group plays into: "MuteGroup" while the group is muted; null
// for an unknown GUID.
FMOD::ChannelGroup* FindChannelGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                                     const TavloGUID& guid);
void AssignOutputGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::ChannelGroup* parent);
void SetResultingMuteState(const AudioMixerConstant& constant, AudioMixerMemory& memory, int group, bool muted);
void UpdateBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory);
void SetSuspended(AudioMixerMemory& memory, bool suspend);
bool IsSuspended(const AudioMixerMemory& memory);
// The group's levels and peaks in dB (-80 below the floor or while suspended); the speaker count.
int GetGroupVUInfo(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const TavloGUID& guid,
                   bool atEmbeddedFader, VUInfo* info);
// The effect definition's float-buffer callback on the effect's state: true when it was reached
// and returned success.
bool GetFloatBuffer(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const TavloGUID& guid,
                    const char* name, float* buffer, int count);
float GetCPUUsage(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const TavloGUID& guid);
} // namespace mixer
} // namespace audio

class AudioEffectInternalDefinition;
namespace audio
{
namespace mixer
{
// The registered plug-in definition named by a type code of 1000 or more; null when none is.
AudioEffectInternalDefinition* FindAudioEffectDefinition(const AudioMixerConstant& constant, uint32_t type);
} // namespace mixer
} // namespace audio

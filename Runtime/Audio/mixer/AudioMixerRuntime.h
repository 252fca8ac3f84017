#pragma once
// The live values of a mixer: every parameter's value of the moment, moving from where the last
// transition began towards one snapshot or a weighted blend of several, each by its transition
// law, with the script's overrides of exposed parameters on top; and the lookups of snapshots,
// exposed parameters and groups by name, GUID and path. The kit groups and effect units the values
// drive are not made yet: the values are all there is of the runtime. Main thread.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"

namespace audio
{
namespace mixer
{
// An exposed parameter without an override.
inline constexpr float UNINITIALIZED_SNAPSHOT = -std::numeric_limits<float>::infinity();

struct AudioMixerMemory
{
    const AudioMixerConstant* constant = nullptr;
    std::vector<float> fromValues;
    std::vector<float> currentValues;
    std::vector<float> weightedTargetValues;
    std::vector<float> exposedValues;
    float transitionProgress = 1;
    float transitionTime = 0;
    bool weightedMixActive = false;
    int targetSnapshot = 0;
};

// The gain of a level in decibels, fast: 2^y with y = max(0.05 x 3.3229959, -127), the power of
// two as 2^n (1 + 0.6822701 f + 0.31772992 f^2) with n = floor(y), f = y - n; 0 at -80 dB and
// below, exactly 1 at 0 dB.
float DecibelsToGain(float decibels);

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
} // namespace mixer
} // namespace audio

#pragma once
// Test mixer assets: a mixer object given its stored form (the writer's constant among it) by
// reading it as the loader does, with the group and snapshot objects the constant names.
#include <string>
#include <vector>

#include "Runtime/Audio/AudioMixer.h"

struct TestMixerAsset
{
    AudioMixer* mixer = nullptr;
    // "Master", "Music" (-6 dB), "Voice": the writer's groups 1-3, Music and Voice under Master.
    std::vector<AudioMixerGroup*> groups;
    // "Snapshot" and "Quiet"; a third, "Missing", the constant does not hold.
    std::vector<AudioMixerSnapshot*> snapshots;
    // Every object made, the mixer last (for destroying latest first: the mixer goes first).
    std::vector<int> InstanceIDs() const;
};

struct TestMixerSettings
{
    std::string name = "Mixer";
    float suspendThreshold = -80;
    bool enableSuspend = true;
    int updateMode = 0;
    PPtr<AudioMixerGroup> output;
    // What the start snapshot gives the "Voice" group's "TestGain" plug-in effect.
    float pluginGain = 1;
};

// The mixer of MakeTestMixerConstant with its groups and snapshots, read from its stored form;
// false when that did not read back.
bool MakeTestMixerAsset(const TestMixerSettings& settings, TestMixerAsset& made);
// The same on a mixer, three groups and three snapshots made by the caller (not woken).
bool FillTestMixerAsset(const TestMixerSettings& settings, TestMixerAsset& made);
// The stored form of a mixer (streamed, the file's byte order) with the writer's constant and the
// references as instance identifiers; what the loader reads for class 240.
std::vector<uint8_t> WriteStoredTestMixer(const TestMixerSettings& settings, const TestMixerAsset& made,
                                          bool swapped = false);

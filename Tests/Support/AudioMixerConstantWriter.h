#pragma once
// Test mixer constants, built through an allocator as a reader would leave them, and an allocator
// that counts its live blocks and may refuse a block after a number of them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"

class CountingMixerAllocator : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* block) override;
    int live = 0;
    // Blocks given before every further one is refused (negative: never refused).
    int refuseAfter = -1;
    int given = 0;
};

// A mixer of three groups, "Master" with "Music" and "Voice" under it. Values: the three volumes
// (0 dB, -6 dB, 0 dB), the three pitches (1), the low-pass cutoff (5000 Hz), the send level
// (0 dB), the duck threshold (-20 dB) and a plug-in gain (1). Effects: each group's embedded fader;
// on Music a kit low-pass (type 3, its cutoff value) and a duck (a side-chain target); on Voice a
// send to the duck and the plug-in "TestGain" (type 1000). Snapshots "Snapshot" and "Quiet" (Music
// at -20 dB), Quiet's Music volume on law 2 and the cutoff on law 5; the exposed "MusicVolume"
// drives Music's volume.
audio::mixer::AudioMixerConstant* MakeTestMixerConstant(velkran::memory::Allocator& allocator);
inline constexpr uint32_t kTestMixerValueCount = 10;
// The GUID the writer gives group, effect or snapshot n (groups 1-3, effects 10-16, snapshots 20-21).
TavloGUID TestMixerGuid(uint32_t n);
inline constexpr uint32_t kTestMixerMusicVolume = 1;
// The value of the plug-in effect's one parameter.
inline constexpr uint32_t kTestMixerPluginGain = 9;

// A mixer of the sizes given: group 0 the master, every other group under the one before it by
// halves (a tree of depth log2), each group's volume and pitch the first values, every effect an
// embedded fader or a kit low-pass with one parameter, the values past them spread over effect
// parameters; two snapshots whose values all differ, the second's first value index on law 2.
audio::mixer::AudioMixerConstant* MakeSizedTestMixerConstant(velkran::memory::Allocator& allocator, uint32_t groups,
                                                             uint32_t effects, uint32_t values);

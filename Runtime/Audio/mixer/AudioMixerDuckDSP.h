#pragma once
// "Duck Volume": the mixer's side-chain compressor. Its level detector follows the mean square of
// the side chain mixed with the group's own signal (one envelope for all channels) and turns the
// level above the threshold into a gain by the ratio, with a soft knee and make-up gain. Runs on the
// kit's mixer thread; parameters set from the main thread through the effect host.
#include "Runtime/Audio/AudioPluginInterface.h"

namespace audio
{
namespace mixer
{
struct DuckingState
{
    float envelope;
    float gain;
    float threshold, ratio, attackTime, releaseTime, makeupGain, knee, sidechainMix;
};

// The seven parameters (threshold, ratio, attack and release time, make-up gain, knee, side-chain
// mix), shared by every ducking unit.
extern TavloAudioParameterDefinition g_DuckingParameters[7];

// Makes the zeroed state the effect data (null and -1 without memory); release frees it.
int AudioMixerDuckingCreateCallback(TavloAudioEffectState* state);
int AudioMixerDuckingDestroyCallback(TavloAudioEffectState* state);
int AudioMixerDuckingSetParameterCallback(TavloAudioEffectState* state, int index, float value);
// The envelope in dB and the last gain in dB, into the buffer's first two floats.
int AudioMixerDuckingGetFloatBufferCallback(TavloAudioEffectState* state, const char* name, float* buffer, int count);
int AudioMixerDuckingProcessCallback(TavloAudioEffectState* state, float* in, float* out, unsigned int frames,
                                     int inChannels, int outChannels);
// The gain of a detector level r (envelope over threshold, as a power ratio) under the state's
// ratio, knee and make-up gain.
float DuckingGain(const DuckingState& duck, float r);
} // namespace mixer
} // namespace audio

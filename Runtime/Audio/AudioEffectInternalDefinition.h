#pragma once
// The host of native audio effects: the process-wide list of the effects that the game's native
// plug-ins export, each turned into a description the audio kit makes units from. A unit's
// callbacks adapt the kit's calls to the plug-in's, with a state per instance that carries the
// host's clock and format (refreshed from the host clock record before create and every block) and
// the instance's side-chain buffer. A description lives while its list entry or any instance holds
// it, so instances outlive their effect leaving the list.
//
// Threads: the list, CreateDSP and the units' release are main-thread; a unit's read runs on the
// mixer thread and allocates nothing, takes no lock.
#include <atomic>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/AudioPluginInterface.h"

// The kit description of one effect, the copy of its definition (whose parameter definitions are
// the host's own copy) and the count of those holding it.
struct AudioEffectInternalDescription
{
    FMOD_DSP_DESCRIPTION description;
    TavloAudioEffectDefinition definition;
    std::atomic<int> references;
};

// One instance: the state the plug-in sees, then the host's own fields.
struct AudioEffectInstance
{
    TavloAudioEffectState state;
    AudioEffectInternalDescription* description;
    FMOD::DSP* dsp;
};

class AudioEffectInternalDefinition
{
public:
    // Copies the definition (a plug-in's or one the engine fills), its parameters and their texts.
    explicit AudioEffectInternalDefinition(const TavloAudioEffectDefinition& definition);
    ~AudioEffectInternalDefinition();
    AudioEffectInternalDefinition(const AudioEffectInternalDefinition&) = delete;
    AudioEffectInternalDefinition& operator=(const AudioEffectInternalDefinition&) = delete;

    // A unit of the effect, its instance's effect data and side-chain buffer set; null when the kit
    // refuses it (or the plug-in's create fails). For a spatializer, its data is given through
    // spatializerData when asked for.
    FMOD::DSP* CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
                         TavloAudioSpatializerData** spatializerData = nullptr);

    const char* GetName() const { return m_Description->definition.name; }
    const TavloAudioEffectDefinition& GetDefinition() const { return m_Description->definition; }
    const FMOD_DSP_DESCRIPTION& GetKitDescription() const { return m_Description->description; }
    int GetDescriptionReferences() const { return m_Description->references.load(); }

    AudioEffectInternalDescription* m_Description;
    bool m_Keep = false;
};

// Refreshes the list from the loaded plug-ins and returns it (null and 0 when it is empty or audio
// is disabled). Entries found in no plug-in are removed (the last entry taking the place of each);
// the first plug-in exporting a name gives its entry.
AudioEffectInternalDefinition** GetAudioEffectDefinitions(int* count);
// Appends the listed spatializers, in list order, after a refresh.
void GetAudioSpatializerDefinitions(std::vector<AudioEffectInternalDefinition*>& spatializers);
// Destroys the list (the audio manager's final cleanup); instances still alive keep their
// descriptions.
void ReleaseAudioEffectDefinitions();

// The kit-facing adapters installed in every description.
FMOD_RESULT TavloAudioEffect_InternalCreateCallback(FMOD_DSP_STATE* dspState);
FMOD_RESULT TavloAudioEffect_InternalReleaseCallback(FMOD_DSP_STATE* dspState);
FMOD_RESULT TavloAudioEffect_InternalResetCallback(FMOD_DSP_STATE* dspState);
FMOD_RESULT TavloAudioEffect_InternalReadCallback(FMOD_DSP_STATE* dspState, float* inbuffer, float* outbuffer,
                                                  unsigned int length, int inchannels, int outchannels);
FMOD_RESULT TavloAudioEffect_InternalSetPositionCallback(FMOD_DSP_STATE* dspState, unsigned int position);
FMOD_RESULT TavloAudioEffect_InternalSetFloatParameterCallback(FMOD_DSP_STATE* dspState, int index, float value);
FMOD_RESULT TavloAudioEffect_InternalGetFloatParameterCallback(FMOD_DSP_STATE* dspState, int index, float* value,
                                                               char* valuestr);

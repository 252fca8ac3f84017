/*
 * Turns the effect definitions exported by plug-ins into descriptions the audio kit can build
 * units from, and forwards the kit's callbacks to the plug-in's. GetAudioEffectDefinitions
 * refreshes the shared list by marking the entries still exported and deleting the rest. CreateDSP
 * builds an instance, passes it to the kit as user data, and the adapters fetch it back from there
 * on each call. Descriptions are reference counted: the list entry holds one reference and each
 * instance another, so whichever goes last frees the record. Host clock and format values are
 * copied into the instance's state before create and before each processed block.
 */
#include "Runtime/Audio/AudioEffectInternalDefinition.h"

#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Player/Plugins.h"

// Plug-ins are built separately and access these records by fixed offsets, so a moved or resized
// field has to stop the build here.
static_assert(sizeof(TavloAudioEffectDefinition) == 136, "the definition is an external record");
static_assert(offsetof(TavloAudioEffectDefinition, name) == 32 && offsetof(TavloAudioEffectDefinition, create) == 64);
static_assert(sizeof(TavloAudioParameterDefinition) == 64 && offsetof(TavloAudioParameterDefinition, min) == 40);
static_assert(sizeof(TavloAudioEffectState) == 80 && offsetof(TavloAudioEffectState, hostAPIVersion) == 68);
static_assert(offsetof(TavloAudioEffectState, internal) == 48 && offsetof(TavloAudioEffectState, dspBufferSize) == 64);
static_assert(sizeof(TavloAudioSpatializerData) == 152 &&
              offsetof(TavloAudioSpatializerData, distanceAttenuationCallback) == 144);

namespace
{
// The list, in the order refreshes leave it.
std::vector<AudioEffectInternalDefinition*>* s_EffectDefinitions = nullptr;

// Copies at most size - 1 characters of a text that need not be terminated, and terminates it.
void CopyBounded(char* to, const char* from, size_t size)
{
    // With a size of 32, at most 31 characters are copied and the terminator always fits. The size
    // must be at least 1, or size - 1 wraps around.
    const size_t length = strnlen(from, size - 1);
    memcpy(to, from, length);
    to[length] = '\0';
}

// Relaxed order is enough because the caller already holds a reference, so the record cannot
// disappear during the increment.
void RetainDescription(AudioEffectInternalDescription* description)
{
    description->references.fetch_add(1, std::memory_order_relaxed);
}

// The acquire-release decrement makes the other holders' earlier writes visible to the one that
// drops the last reference and frees the record.
void ReleaseDescription(AudioEffectInternalDescription* description)
{
    if (description->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Each parameter text is shared by the kit's record and the definition's copy, so it is freed
    // once, through the kit's. The texts must go before the array that points to them.
    FMOD_DSP_DESCRIPTION& kit = description->description;
    for (int i = 0; i < kit.numparameters; ++i)
        TAVLO_FREE(kMemAudio, const_cast<char*>(kit.paramdesc[i].description));
    TAVLO_FREE(kMemAudio, kit.paramdesc);
    TAVLO_FREE(kMemAudio, description->definition.paramDefs);
    // The record was built by placement new in a raw block, so its destructor is called by hand
    // before the block is freed.
    description->~AudioEffectInternalDescription();
    TAVLO_FREE(kMemAudio, description);
}

// The instance of a unit, from its user data.
FMOD_RESULT InstanceOf(FMOD_DSP_STATE* dspState, AudioEffectInstance** instance)
{
    void* data = nullptr;
    const FMOD_RESULT result = dspState->instance->getUserData(&data);
    if (result != FMOD_OK)
        return result;
    // The release adapter clears the user data, so a later callback on that unit ends here instead
    // of reaching a freed instance.
    if (data == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    *instance = static_cast<AudioEffectInstance*>(data);
    return FMOD_OK;
}

// A plug-in's callback: success when it has none, the kit's not-supported result when it fails.
template<class Callback, class... Arguments>
FMOD_RESULT CallPlugin(Callback callback, Arguments... arguments)
{
    if (callback == nullptr)
        return FMOD_OK;
    return callback(arguments...) == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

// The call on the unit's instance, or the result of not finding it.
template<class Call>
FMOD_RESULT WithInstance(FMOD_DSP_STATE* dspState, Call call)
{
    AudioEffectInstance* instance = nullptr;
    const FMOD_RESULT found = InstanceOf(dspState, &instance);
    return found == FMOD_OK ? call(*instance) : found;
}

// The host's clock and format, as the host clock record holds them.
void RefreshState(TavloAudioEffectState& state)
{
    const uint32_t hostFlags = g_AudioMasterDSPInternal.flags.load(std::memory_order_relaxed);
    // Only the low two bits come from the host; the others, set per instance, survive. State flags
    // of binary 1101 with host flags of binary 0010 become 1110.
    state.flags = (state.flags & ~3u) | (hostFlags & 3u);
    state.currentDSPTick = g_AudioMasterDSPInternal.dspClock.load(std::memory_order_relaxed);
    state.sampleRate = g_AudioMasterDSPInternal.sampleRate.load(std::memory_order_relaxed);
    state.dspBufferSize = g_AudioMasterDSPInternal.dspBufferSize.load(std::memory_order_relaxed);
}

void SetIdentity(float* matrix)
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 16; ++i)
        matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
}
} // namespace

AudioEffectInternalDefinition::AudioEffectInternalDefinition(const TavloAudioEffectDefinition& definition)
{
    void* block = TAVLO_CALLOC(kMemAudio, 1, sizeof(AudioEffectInternalDescription));
    m_Description = new (block) AudioEffectInternalDescription();
    m_Description->description = FMOD_DSP_DESCRIPTION();
    // This copies the pointers as they are: the callbacks go on pointing into the plug-in, while
    // the parameter table is replaced by the host's own copy below.
    m_Description->definition = definition;
    FMOD_DSP_DESCRIPTION& kit = m_Description->description;
    // The name is copied again with a bound, because the plug-in's text may fill the field without
    // a terminator.
    CopyBounded(m_Description->definition.name, definition.name, sizeof(definition.name));
    CopyBounded(kit.name, definition.name, sizeof(kit.name));
    // A null table counts as no parameters, whatever number the plug-in states. The corrected
    // count is stored in both records, and ReleaseDescription relies on it when it frees the
    // texts.
    const int count = definition.paramDefs != nullptr ? int(definition.numParameters) : 0;
    m_Description->definition.numParameters = uint32_t(count);
    kit.numparameters = count;
    kit.paramdesc = static_cast<FMOD_DSP_PARAMETERDESC*>(
        count > 0 ? TAVLO_CALLOC(kMemAudio, size_t(count), sizeof(FMOD_DSP_PARAMETERDESC)) : nullptr);
    kit.create = &TavloAudioEffect_InternalCreateCallback;
    kit.release = &TavloAudioEffect_InternalReleaseCallback;
    kit.reset = &TavloAudioEffect_InternalResetCallback;
    kit.read = &TavloAudioEffect_InternalReadCallback;
    kit.setposition = &TavloAudioEffect_InternalSetPositionCallback;
    kit.setparameter = &TavloAudioEffect_InternalSetFloatParameterCallback;
    kit.getparameter = &TavloAudioEffect_InternalGetFloatParameterCallback;
    TavloAudioParameterDefinition* parameters = static_cast<TavloAudioParameterDefinition*>(
        count > 0 ? TAVLO_MALLOC(kMemAudio, size_t(count) * sizeof(TavloAudioParameterDefinition)) : nullptr);
    if (count > 0)
        memcpy(parameters, definition.paramDefs, size_t(count) * sizeof(TavloAudioParameterDefinition));
    m_Description->definition.paramDefs = parameters;
    for (int i = 0; i < count; ++i)
    {
        TavloAudioParameterDefinition& parameter = parameters[i];
        CopyBounded(parameter.name, definition.paramDefs[i].name, sizeof(parameter.name));
        CopyBounded(parameter.unit, definition.paramDefs[i].unit, sizeof(parameter.unit));
        FMOD_DSP_PARAMETERDESC& described = kit.paramdesc[i];
        described.min = parameter.min;
        described.max = parameter.max;
        described.defaultval = parameter.defaultValue;
        // The kit's fields have their own sizes, so a long name or unit can be cut shorter here
        // than in the definition.
        CopyBounded(described.name, parameter.name, sizeof(described.name));
        CopyBounded(described.label, parameter.unit, sizeof(described.label));
        // A parameter without a description gets an empty one.
        const char* text = parameter.description != nullptr ? parameter.description : "";
        const size_t length = strlen(text);
        char* copy = static_cast<char*>(TAVLO_MALLOC(kMemAudio, length + 1));
        memcpy(copy, text, length + 1);
        // Both records now point to the same copy, so neither depends on the plug-in's text and
        // only one of them may free it.
        described.description = copy;
        parameter.description = copy;
    }
    // This first reference belongs to the object being constructed, and its destructor gives it
    // back.
    m_Description->references.store(1);
}

AudioEffectInternalDefinition::~AudioEffectInternalDefinition()
{
    ReleaseDescription(m_Description);
}

FMOD::DSP* AudioEffectInternalDefinition::CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
                                                    TavloAudioSpatializerData** spatializerData)
{
    // The zeroed block matters: the spatializer data starts as null and the previous tick as 0,
    // and later code tests both.
    AudioEffectInstance* instance =
        static_cast<AudioEffectInstance*>(TAVLO_CALLOC(kMemAudio, 1, sizeof(AudioEffectInstance)));
    TavloAudioEffectState& state = instance->state;
    state.structSize = sizeof(TavloAudioEffectState);
    state.effectData = effectData;
    state.sideChainBuffer = sideChainBuffer;
    state.internal = &g_AudioMasterDSPInternal;
    state.hostAPIVersion = TAVLO_AUDIO_PLUGIN_API_VERSION;
    if ((m_Description->definition.flags & TAVLO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET) != 0)
        state.flags = TAVLO_AUDIO_EFFECT_STATE_SIDECHAIN_TARGET;
    instance->description = m_Description;
    // Taken before the kit is called, because the create adapter already reads the description
    // through the instance during createDSP.
    RetainDescription(m_Description);
    // The kit gives the description's user data to the unit it makes; the description is shared,
    // so it carries this instance only for the one call, which runs on the main thread.
    m_Description->description.userdata = instance;
    FMOD::DSP* dsp = nullptr;
    const FMOD_RESULT result = system->createDSP(&m_Description->description, &dsp);
    m_Description->description.userdata = nullptr;
    if (result != FMOD_OK || dsp == nullptr)
    {
        // The create adapter, when it ran and failed, has freed what it made.
        if (instance->state.spatializerData != nullptr)
            TAVLO_FREE(kMemAudio, instance->state.spatializerData);
        ReleaseDescription(m_Description);
        TAVLO_FREE(kMemAudio, instance);
        return nullptr;
    }
    instance->dsp = dsp;
    // For an effect that is not a spatializer the caller's pointer is left untouched, so the
    // caller should set it to null beforehand.
    if (spatializerData != nullptr && state.spatializerData != nullptr)
        *spatializerData = state.spatializerData;
    return dsp;
}

FMOD_RESULT TavloAudioEffect_InternalCreateCallback(FMOD_DSP_STATE* dspState)
{
    return WithInstance(dspState, [dspState](AudioEffectInstance& instance) {
        TavloAudioEffectState& state = instance.state;
        // Done before the plug-in's create, so that it can already read the sample rate and block
        // size.
        RefreshState(state);
        const TavloAudioEffectDefinition& definition = instance.description->definition;
        // The data exists before the plug-in's create runs, with both matrices set to identity
        // rather than all zeros.
        if ((definition.flags & TAVLO_AUDIO_EFFECT_FLAG_SPATIALIZER) != 0)
        {
            state.spatializerData = static_cast<TavloAudioSpatializerData*>(
                TAVLO_CALLOC(kMemAudio, 1, sizeof(TavloAudioSpatializerData)));
            SetIdentity(state.spatializerData->listenerMatrix);
            SetIdentity(state.spatializerData->sourceMatrix);
        }
        dspState->plugindata = &instance;
        const FMOD_RESULT result = CallPlugin(definition.create, &state);
        if (result != FMOD_OK && state.spatializerData != nullptr)
        {
            TAVLO_FREE(kMemAudio, state.spatializerData);
            // Cleared so that CreateDSP, which looks at this pointer after a failure, does not
            // free the data a second time.
            state.spatializerData = nullptr;
        }
        return result;
    });
}

FMOD_RESULT TavloAudioEffect_InternalReleaseCallback(FMOD_DSP_STATE* dspState)
{
    return WithInstance(dspState, [dspState](AudioEffectInstance& instance) {
        // From here on the adapters no longer find the instance that is about to be freed.
        dspState->instance->setUserData(nullptr);
        AudioEffectInternalDescription* description = instance.description;
        // The plug-in's release still uses the state and the spatializer data, so it runs before
        // either is freed. A failure is returned to the kit but does not stop the clean-up.
        const FMOD_RESULT result = CallPlugin(description->definition.release, &instance.state);
        if (instance.state.spatializerData != nullptr)
            TAVLO_FREE(kMemAudio, instance.state.spatializerData);
        // If the effect has already left the list and this was its last instance, the whole
        // description is freed here.
        ReleaseDescription(description);
        TAVLO_FREE(kMemAudio, &instance);
        return result;
    });
}

FMOD_RESULT TavloAudioEffect_InternalResetCallback(FMOD_DSP_STATE* dspState)
{
    // The host's part of the state, including the ticks and the side-chain buffer, is left as it
    // was.
    return WithInstance(dspState, [](AudioEffectInstance& instance) {
        return CallPlugin(instance.description->definition.reset, &instance.state);
    });
}

FMOD_RESULT TavloAudioEffect_InternalReadCallback(FMOD_DSP_STATE* dspState, float* inbuffer, float* outbuffer,
                                                  unsigned int length, int inchannels, int outchannels)
{
    return WithInstance(dspState, [=](AudioEffectInstance& instance) {
        TavloAudioEffectState& state = instance.state;
        // Taken before the refresh; the side-chain bit tested below is the one CreateDSP set for
        // effects that declare themselves targets.
        const uint32_t flags = state.flags;
        RefreshState(state);
        // A side-chain buffer holds one block: it is cleared before processing when blocks were
        // skipped (its content is stale), else after, once it was consumed.
        bool clearAfter = false;
        // The buffer is cleared by the input's size: 1024 frames of 2 channels are 2048 floats.
        const size_t sideChainFloats = size_t(length) * size_t(inchannels > 0 ? inchannels : 0);
        if (state.sideChainBuffer != nullptr && (flags & TAVLO_AUDIO_EFFECT_STATE_SIDECHAIN_TARGET) != 0)
        {
            // With blocks of 1024, a move from tick 4096 to 5120 is the very next block, so the
            // content is current. A move to 6144 means a block was skipped, and the old content
            // must not be heard.
            if (state.currentDSPTick - state.previousDSPTick != length)
                memset(state.sideChainBuffer, 0, sideChainFloats * sizeof(float));
            else
                clearAfter = true;
        }
        const FMOD_RESULT result = CallPlugin(instance.description->definition.process, &state, inbuffer, outbuffer,
                                              length, inchannels, outchannels);
        // Updated after the plug-in has run, so during process it can compare both ticks and
        // notice a gap itself. This happens even when process fails.
        state.previousDSPTick = state.currentDSPTick;
        // Leaves the buffer silent for whatever is written to it for the next block.
        if (clearAfter)
            memset(state.sideChainBuffer, 0, sideChainFloats * sizeof(float));
        return result;
    });
}

FMOD_RESULT TavloAudioEffect_InternalSetPositionCallback(FMOD_DSP_STATE* dspState, unsigned int position)
{
    return WithInstance(dspState, [position](AudioEffectInstance& instance) {
        return CallPlugin(instance.description->definition.setPosition, &instance.state, position);
    });
}

FMOD_RESULT TavloAudioEffect_InternalSetFloatParameterCallback(FMOD_DSP_STATE* dspState, int index, float value)
{
    return WithInstance(dspState, [index, value](AudioEffectInstance& instance) {
        return CallPlugin(instance.description->definition.setFloatParameter, &instance.state, index, value);
    });
}

FMOD_RESULT TavloAudioEffect_InternalGetFloatParameterCallback(FMOD_DSP_STATE* dspState, int index, float* value,
                                                               char* valuestr)
{
    return WithInstance(dspState, [index, value, valuestr](AudioEffectInstance& instance) {
        // The adapter writes neither output itself: for a plug-in without this callback the result
        // is success, with value and valuestr unchanged.
        return CallPlugin(instance.description->definition.getFloatParameter, &instance.state, index, value,
                          valuestr);
    });
}

AudioEffectInternalDefinition** GetAudioEffectDefinitions(int* count)
{
    *count = 0;
    const AudioManager* audio = GetAudioManagerPtr();
    // Only a manager with audio disabled ends the call, and it leaves the existing entries alone.
    // Without a manager the refresh goes ahead.
    if (audio != nullptr && audio->IsAudioDisabled())
        return nullptr;
    if (s_EffectDefinitions == nullptr)
    {
        s_EffectDefinitions = new std::vector<AudioEffectInternalDefinition*>();
        s_EffectDefinitions->reserve(1024);
    }
    std::vector<AudioEffectInternalDefinition*>& list = *s_EffectDefinitions;
    // Every mark is cleared first; an entry that no plug-in claims in the loop below is deleted at
    // the end.
    for (AudioEffectInternalDefinition* entry : list)
        entry->m_Keep = false;
    const int plugins = PluginsGetCount();
    for (int p = 0; p < plugins; ++p)
    {
        TavloAudioEffectDefinition** exported = nullptr;
        const int exportedCount = GetAudioEffectDefinitions(p, &exported);
        for (int d = 0; d < exportedCount && exported != nullptr; ++d)
        {
            if (exported[d] == nullptr)
                continue;
            char name[sizeof(exported[d]->name)];
            // Cut the same way as the stored name, so an overlong or unterminated name still
            // matches its own entry on the next refresh.
            CopyBounded(name, exported[d]->name, sizeof(name));
            AudioEffectInternalDefinition* match = nullptr;
            // An entry is added only when no name matches, so names in the list are unique and at
            // most one entry fits.
            for (AudioEffectInternalDefinition* entry : list)
                if (strcmp(entry->GetName(), name) == 0)
                    match = entry;
            if (match == nullptr)
            {
                match = new AudioEffectInternalDefinition(*exported[d]);
                list.push_back(match);
            }
            // A known effect keeps its entry and description as they are; they are not rebuilt
            // from the plug-in's current definition.
            match->m_Keep = true;
        }
    }
    for (size_t i = 0; i < list.size();)
    {
        if (list[i]->m_Keep)
        {
            ++i;
            continue;
        }
        // Deleting the entry drops its reference only, so units already made from it keep working
        // with their description.
        delete list[i];
        // The index stays put, because the entry moved in from the end has not been checked yet.
        // If B goes from A, B, C, D, the list becomes A, D, C and D is looked at next.
        list[i] = list.back();
        list.pop_back();
    }
    *count = int(list.size());
    // This points into the vector's own storage, so a later refresh or release can change or
    // invalidate it. Callers should fetch it again rather than keep it.
    return list.empty() ? nullptr : list.data();
}

// The vector is not cleared first, so entries already in it stay in front.
void GetAudioSpatializerDefinitions(std::vector<AudioEffectInternalDefinition*>& spatializers)
{
    int count = 0;
    AudioEffectInternalDefinition** list = GetAudioEffectDefinitions(&count);
    for (int i = 0; i < count; ++i)
        if ((list[i]->GetDefinition().flags & TAVLO_AUDIO_EFFECT_FLAG_SPATIALIZER) != 0)
            spatializers.push_back(list[i]);
}

void ReleaseAudioEffectDefinitions()
{
    if (s_EffectDefinitions == nullptr)
        return;
    for (AudioEffectInternalDefinition* entry : *s_EffectDefinitions)
        delete entry;
    delete s_EffectDefinitions;
    // Null again, so a later refresh starts a new list instead of using the deleted one.
    s_EffectDefinitions = nullptr;
}

// The live mixer: the kit graph built from a constant, the per-frame push of changed values, bypass,
// mute results, suspension, levels and teardown.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/AudioEffectInternalDefinition.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerDuckDSP.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace audio
{
namespace mixer
{
namespace
{
// A kit call whose failure is reported and then stepped over.
bool Checked(FMOD_RESULT result, const char* file, int line)
{
    if (result == FMOD_OK)
        return true;
    ErrorString(
        Format("FMOD error in %s line %d: code=%s (%d)\n", file, line, FMOD_ErrorString(result), int(result)).c_str());
    return false;
}
#define MIXER_CHECK(call) Checked((call), __FILE__, __LINE__)

// The values index both made and names in BuiltInDefinition, so a new unit goes before
// kBuiltInCount and its name at the same position.
enum BuiltIn
{
    kFader,
    kEmbeddedFader,
    kSendUnit,
    kReceiveUnit,
    kDuckUnit,
    kBuiltInCount
};

// The mixer's own units, described once through the effect host (main thread) and kept for the
// process: units made from them hold their descriptions in any case.
AudioEffectInternalDefinition& BuiltInDefinition(BuiltIn which)
{
    static std::unique_ptr<AudioEffectInternalDefinition> made[kBuiltInCount];
    if (made[which] == nullptr)
    {
        // Zeroed first: callbacks a unit does not set stay null, which GetFloatBuffer tests for,
        // and the name keeps its terminator because strncpy leaves the last byte alone.
        TavloAudioEffectDefinition definition = {};
        definition.structSize = sizeof(definition);
        definition.paramStructSize = sizeof(TavloAudioParameterDefinition);
        static const char* const names[kBuiltInCount] = {"VUFader", "EmbeddedFader", "Send", "Receive", "Duck Volume"};
        strncpy(definition.name, names[which], sizeof(definition.name) - 1);
        switch (which)
        {
        case kFader:
        case kEmbeddedFader:
            definition.process = AudioMixerFaderProcessCallback;
            break;
        case kSendUnit:
            definition.process = AudioMixerSendProcessCallback;
            break;
        case kReceiveUnit:
            definition.flags = TAVLO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET;
            definition.process = AudioMixerReceiveProcessCallback;
            break;
        default:
            definition.flags = TAVLO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET;
            definition.numParameters = 7;
            definition.paramDefs = g_DuckingParameters;
            definition.create = AudioMixerDuckingCreateCallback;
            definition.release = AudioMixerDuckingDestroyCallback;
            definition.setFloatParameter = AudioMixerDuckingSetParameterCallback;
            definition.getFloatBuffer = AudioMixerDuckingGetFloatBufferCallback;
            definition.process = AudioMixerDuckingProcessCallback;
            break;
        }
        made[which] = std::make_unique<AudioEffectInternalDefinition>(definition);
    }
    return *made[which];
}

// The i-th string of a buffer of terminated strings (checked at read to hold it).
const char* NthString(const char* buffer, uint32_t index)
{
    // Each step passes one string and its terminator: in A, BC, D the index 2 moves 2 and then 3
    // characters on, to D. The walk has no bound of its own, so index must name a stored string.
    for (uint32_t i = 0; i < index; ++i)
        buffer += strlen(buffer) + 1;
    return buffer;
}

bool IsSideChainTarget(const AudioMixerConstant& constant, const EffectConstant& effect)
{
    if (effect.type == kEffectReceive || effect.type == kEffectDuckVolume)
        return true;
    // Kit types below the plugin base take no side chain. A plugin does when its definition
    // carries the flag; one whose definition is not found counts as no target.
    if (effect.type < kEffectPluginBase)
        return false;
    AudioEffectInternalDefinition* definition = FindAudioEffectDefinition(constant, uint32_t(effect.type));
    return definition != nullptr && (definition->GetDefinition().flags & TAVLO_AUDIO_EFFECT_FLAG_SIDECHAIN_TARGET) != 0;
}

// Adds a unit switched off, so that it passes sound through until CreateAudioMixerMemory clears
// the bypasses once the graph is wired. Null comes back as null for the caller to report, and
// without a group the unit is returned unattached.
FMOD::DSP* AppendBypassed(FMOD::ChannelGroup* group, FMOD::DSP* dsp)
{
    if (dsp == nullptr)
        return nullptr;
    MIXER_CHECK(dsp->setBypass(true));
    if (group != nullptr)
        MIXER_CHECK(group->addDSP(dsp));
    return dsp;
}

// Makes the unit of effect e and adds it to its group. The records' side-chain slices must be set
// before the first call, since a send may come before its target in the array. On failure
// record.dsp is null, which the later loops take as no unit.
void CreateEffectUnit(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System* system, uint32_t e)
{
    const EffectConstant& effect = constant.effects[e];
    EffectMemory& record = memory.effects[e];
    FMOD::ChannelGroup* group = memory.channelGroups[effect.groupConstantIndex];
    int kitType = 1;
    switch (effect.type)
    {
    case kEffectDuckVolume:
        record.dsp =
            AppendBypassed(group, BuiltInDefinition(kDuckUnit).CreateDSP(system, &record, record.sideChainBuffer));
        break;
    case kEffectReceive:
        record.dsp =
            AppendBypassed(group, BuiltInDefinition(kReceiveUnit).CreateDSP(system, &record, record.sideChainBuffer));
        break;
    case kEffectSend:
    {
        const uint32_t target = effect.sendTargetEffectIndex;
        if (target == kNoIndex || target >= constant.numEffects || memory.effects[target].sideChainBuffer == nullptr ||
            !IsSideChainTarget(constant, constant.effects[target]))
            return; // no target to send to: no unit, no message
        record.sideChainBuffer = memory.effects[target].sideChainBuffer;
        record.dsp =
            AppendBypassed(group, BuiltInDefinition(kSendUnit).CreateDSP(system, &record, record.sideChainBuffer));
        break;
    }
    case kEffectEmbeddedFader:
    {
        const uint32_t g = effect.groupConstantIndex;
        record.dsp = AppendBypassed(
            group, BuiltInDefinition(kEmbeddedFader).CreateDSP(system, &memory.embeddedFaderData[g], nullptr));
        int rate = 48000;
        system->getSoftwareFormat(&rate);
        memory.embeddedFaderData[g].Prepare(float(rate));
        // The gain moves from the group's fader to this one. With both flags set, the update would
        // hand the same volume to two units and the group would be turned down twice.
        memory.embeddedFaderData[g].flags |= ChannelGroupData::kApplyGain;
        memory.faderData[g].flags &= ~ChannelGroupData::kApplyGain;
        break;
    }
    case 0:
        // Not a valid type: nothing to make, and said so below.
        kitType = 0;
        break;
    default:
        if (effect.type >= kEffectPluginBase)
        {
            AudioEffectInternalDefinition* definition = FindAudioEffectDefinition(constant, uint32_t(effect.type));
            if (definition != nullptr)
                record.dsp = definition->CreateDSP(system, nullptr, record.sideChainBuffer);
            // An unknown plugin or a failed CreateDSP ends here with a message that names the
            // plugin; the return skips the general one below.
            if (record.dsp == nullptr)
            {
                ErrorString(
                    Format("Audio effect %s could not be found. Check that the project contains the correct "
                           "native audio plugin libraries and that the importer settings are set up correctly.",
                           NthString(constant.pluginEffectNameBuffer.Get(), uint32_t(effect.type - kEffectPluginBase)))
                        .c_str());
                return;
            }
            if (group != nullptr)
                MIXER_CHECK(group->addDSP(record.dsp));
            return;
        }
        if (effect.type > 0)
        {
            kitType = effect.type;
            // A stored type past the kit's last unit names none of them (and is no value of its type).
            if (effect.type <= int32_t(FMOD_DSP_TYPE_SFXREVERB) &&
                system->createDSPByType(FMOD_DSP_TYPE(effect.type), &record.dsp) == FMOD_OK && record.dsp != nullptr)
            {
                if (group != nullptr)
                    MIXER_CHECK(group->addDSP(record.dsp));
            }
            else
            {
                record.dsp = nullptr;
                ErrorString("Could not initialise internal audio effect");
            }
        }
        break;
    }
    if (record.dsp == nullptr)
        ErrorString(Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not "
                           "seem to support it.\n",
                           kitType)
                        .c_str());
}

// These units are given the EffectMemory record itself, where wetLevel is kept, and get no dry
// connection around them.
bool IsBuiltInLevelled(int32_t type)
{
    return type == kEffectSend || type == kEffectReceive || type == kEffectDuckVolume;
}

// Brings the unit's bypass in line with the wet level, the group's switch and the effect's own.
// Types from 0 up follow all three. A negative type is bypassed in one case, a send at wet 0: with
// bypassEffects set and wet at 0.5, a kit effect is bypassed and a send runs on.
void ApplyBypass(const AudioMixerConstant& constant, const AudioMixerMemory& memory, uint32_t e, float wet)
{
    const EffectConstant& effect = constant.effects[e];
    FMOD::DSP* dsp = memory.effects[e].dsp;
    if (dsp == nullptr)
        return;
    const bool flagged = wet == 0 || constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass;
    const bool bypass = flagged && (effect.type >= 0 || (effect.type == kEffectSend && wet == 0));
    bool now = false;
    if (MIXER_CHECK(dsp->getBypass(&now)) && now != bypass)
        MIXER_CHECK(dsp->setBypass(bypass));
}

// Looks at the group's own channels first and then goes down into its child groups, ending at the
// first that plays. A kit call that fails counts as nothing playing.
bool IsAnyChannelPlaying(FMOD::ChannelGroup* group)
{
    int channels = 0;
    if (group->getNumChannels(&channels) == FMOD_OK)
        for (int i = 0; i < channels; ++i)
        {
            FMOD::Channel* channel = nullptr;
            bool playing = false;
            if (group->getChannel(i, &channel) == FMOD_OK && channel != nullptr &&
                channel->isPlaying(&playing) == FMOD_OK && playing)
                return true;
        }
    int groups = 0;
    if (group->getNumGroups(&groups) != FMOD_OK)
        return false;
    for (int i = 0; i < groups; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == FMOD_OK && child != nullptr && IsAnyChannelPlaying(child))
            return true;
    }
    return false;
}

// The head unit of group 0's chain, whose active state switches the whole mixer on and off. Null
// when there is no master group or the kit gives no head.
FMOD::DSP* MasterHead(const AudioMixerMemory& memory)
{
    FMOD::DSP* head = nullptr;
    if (memory.channelGroups.empty() || memory.channelGroups[0] == nullptr ||
        memory.channelGroups[0]->getDSPHead(&head) != FMOD_OK)
        return nullptr;
    return head;
}
} // namespace

AudioEffectInternalDefinition* FindAudioEffectDefinition(const AudioMixerConstant& constant, uint32_t type)
{
    // Plugin types are stored as the base plus a position in the name buffer: base + 2 means the
    // third name. The match is by name, so the stored type does not depend on the order of the
    // definitions.
    if (type < uint32_t(kEffectPluginBase))
        return nullptr;
    const char* name = NthString(constant.pluginEffectNameBuffer.Get(), type - uint32_t(kEffectPluginBase));
    int count = 0;
    AudioEffectInternalDefinition** definitions = GetAudioEffectDefinitions(&count);
    for (int i = 0; i < count; ++i)
        if (definitions[i] != nullptr && strcmp(definitions[i]->GetName(), name) == 0)
            return definitions[i];
    return nullptr;
}

// Builds the runtime in a fixed order: arrays, groups, side-chain slices, effect units, faders,
// dry connections and then a first update. Null is returned when there is no snapshot, no system
// or not enough memory. The result keeps a pointer to constant, which has to outlive it, and must
// be destroyed with the same allocator.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system,
                                         velkran::memory::Allocator& allocator, int startSnapshot, bool enableSuspend)
{
    if (constant.numSnapshots == 0 || system == nullptr)
        return nullptr;
    // The count is not 0 here, so the upper bound is at least 0, as std::clamp needs; with 3
    // snapshots, 7 becomes 2 and -1 becomes 0.
    startSnapshot = std::clamp(startSnapshot, 0, int(constant.numSnapshots) - 1);
    const uint32_t groups = constant.numGroups, effects = constant.numEffects;
    const uint32_t values = constant.snapshots[0].numValues;
    void* record = allocator.Allocate(sizeof(AudioMixerMemory), alignof(AudioMixerMemory));
    if (record == nullptr)
    {
        ErrorString("The audio mixer's runtime could not be allocated.");
        return nullptr;
    }
    AudioMixerMemory* memory = new (record) AudioMixerMemory();
    memory->SetAllocator(allocator);
    memory->constant = &constant;
    // Every array before any kit object: a block that cannot be had leaves nothing to undo in the kit.
    const float* stored = constant.snapshots[0].values.Get();
    // The chain stops at the first array that cannot be had and leaves the later ones empty, which
    // DestroyAudioMixerMemory allows for. The marker in appliedValues stands for a value not
    // pushed yet.
    if (!memory->embeddedFaderData.Resize(groups) || !memory->faderData.Resize(groups) ||
        !memory->channelGroups.Assign(groups, nullptr) || !memory->faderDSPs.Assign(groups, nullptr) ||
        !memory->effects.Resize(effects) || !memory->groupMuted.Assign(groups, 0) ||
        !memory->fromValues.Assign(stored, stored + values) || !memory->currentValues.Assign(values, 0.0f) ||
        !memory->appliedValues.Assign(values, UNINITIALIZED_SNAPSHOT) || !memory->changed.Assign(values, 0) ||
        !memory->weightedTargetValues.Assign(values, 0.0f) ||
        !memory->exposedValues.Assign(constant.numExposedParameters, UNINITIALIZED_SNAPSHOT))
    {
        ErrorString("The audio mixer's runtime could not be allocated.");
        DestroyAudioMixerMemory(memory, constant, system, allocator);
        return nullptr;
    }

    // This group stays muted: the master group hangs under it until AssignOutputGroup moves it,
    // and FindChannelGroup gives it out in place of a muted group.
    if (MIXER_CHECK(system->createChannelGroup("MuteGroup", &memory->muteGroup)))
        MIXER_CHECK(memory->muteGroup->setMute(true));
    int rate = 48000, outputChannels = 8;
    if (system->getSoftwareFormat(&rate, &outputChannels) != FMOD_OK)
        rate = 48000, outputChannels = 8;
    uint32_t blockFrames = 0;
    int blockCount = 0;
    if (system->getDSPBufferSize(&blockFrames, &blockCount) != FMOD_OK)
        blockFrames = 0;

    for (uint32_t g = 0; g < groups; ++g)
    {
        if (g == 0)
        {
            memory->faderData[0].Prepare(float(rate));
            memory->faderData[0].flags |= ChannelGroupData::kMeasureMeters;
        }
        memory->faderData[g].flags |= ChannelGroupData::kApplyGain;
        MIXER_CHECK(
            system->createChannelGroup(NthString(constant.groupNameBuffer.Get(), g), &memory->channelGroups[g]));
    }
    if (groups != 0 && memory->muteGroup != nullptr && memory->channelGroups[0] != nullptr)
        MIXER_CHECK(memory->muteGroup->addGroup(memory->channelGroups[0]));
    // A second pass, so that a parent exists whatever its place in the array. Group 0 is the root
    // and its parentConstantIndex is not read.
    for (uint32_t g = 1; g < groups; ++g)
    {
        FMOD::ChannelGroup* parent = memory->channelGroups[uint32_t(constant.groups[g].parentConstantIndex)];
        if (parent != nullptr && memory->channelGroups[g] != nullptr)
            MIXER_CHECK(parent->addGroup(memory->channelGroups[g]));
    }

    // One slice per side-chain target: the stored count is checked to cover them, and slices past
    // them would never be read, so a lying count costs nothing.
    const size_t slice = size_t(outputChannels) * blockFrames;
    std::vector<uint32_t> targets;
    for (uint32_t e = 0; e < effects && targets.size() < constant.numSideChainBuffers; ++e)
        if (IsSideChainTarget(constant, constant.effects[e]))
            targets.push_back(e);
    // The array must keep its size from here on: the effect records and the units hold bare
    // pointers into it.
    if (!memory->sideChainBuffers.Assign(targets.size() * slice, 0.0f))
    {
        ErrorString("The audio mixer's runtime could not be allocated.");
        DestroyAudioMixerMemory(memory, constant, system, allocator);
        return nullptr;
    }
    // With 2 channels and 1024 frames a slice is 2048 floats, so the third target starts at float
    // 4096.
    for (size_t k = 0; k < targets.size(); ++k)
        memory->effects[targets[k]].sideChainBuffer = memory->sideChainBuffers.data() + slice * k;

    for (uint32_t e = 0; e < effects; ++e)
        CreateEffectUnit(constant, *memory, system, e);
    // The faders come after the effects, because CreateEffectUnit may clear kApplyGain. A group
    // left without either flag gets no fader, but group 0 keeps one for its meters.
    for (uint32_t g = 0; g < groups; ++g)
        if ((memory->faderData[g].flags & (ChannelGroupData::kApplyGain | ChannelGroupData::kMeasureMeters)) != 0)
            memory->faderDSPs[g] = AppendBypassed(
                memory->channelGroups[g], BuiltInDefinition(kFader).CreateDSP(system, &memory->faderData[g], nullptr));

    // Gives each wet-mixed effect a path around it: its input unit is also joined to its output
    // unit, and the two connections carry the dry and the wet share. This runs when all units are
    // in place, so the neighbours found are the final ones.
    for (uint32_t e = 0; e < effects; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        EffectMemory& record = memory->effects[e];
        record.wetLevel = record.dsp != nullptr ? 1.0f : 0.0f;
        if (IsBuiltInLevelled(effect.type) || record.dsp == nullptr || effect.wetMixLevelIndex == kNoIndex)
            continue;
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        FMOD::DSPConnection* unused = nullptr;
        if (MIXER_CHECK(record.dsp->getInput(0, &input, &unused)) &&
            MIXER_CHECK(record.dsp->getOutput(0, &output, &record.wetConnection)) &&
            !MIXER_CHECK(output->addInput(input, &record.dryConnection)))
            record.dryConnection = nullptr;
        // Both connections or neither: with the wet one alone, turning wet down would make the
        // sound quieter and mix in no dry signal.
        if (record.dryConnection == nullptr)
            record.wetConnection = nullptr;
    }

    memory->targetSnapshot = startSnapshot;
    memory->transitionProgress = 1;
    memory->transitionTime = 0;
    memory->weightedMixActive = false;

    for (uint32_t e = 0; e < effects; ++e)
        if (memory->effects[e].dsp != nullptr)
            MIXER_CHECK(memory->effects[e].dsp->setBypass(false));
    for (uint32_t g = 0; g < groups; ++g)
        if (memory->faderDSPs[g] != nullptr)
            MIXER_CHECK(memory->faderDSPs[g]->setBypass(false));
    if (enableSuspend && groups != 0)
        memory->faderData[0].flags |= ChannelGroupData::kMeasureSuspendLevel;

    // No time passes, and a threshold of 10000 lies far above a usual level: a mixer with
    // suspension enabled and no channel playing can be suspended at once, without waiting for a
    // measured silence.
    UpdateAudioMixerMemory(constant, *memory, 0, system, 10000);
    return memory;
}

// Computes the values, marks those that differ from what was last applied, sends only these,
// remembers them and then decides about suspension. UpdateMixerValues has to come first because
// everything after it reads currentValues.
void UpdateAudioMixerMemory(const AudioMixerConstant& constant, AudioMixerMemory& memory, float deltaTime,
                            FMOD::System*, float suspendThreshold)
{
    UpdateMixerValues(memory, deltaTime);
    const size_t values = memory.currentValues.size();
    const float* current = memory.currentValues.data();
    const float* applied = memory.appliedValues.data();
    // A NaN equals nothing, itself included, so it is marked as changed at every update.
    for (size_t i = 0; i < values; ++i)
        memory.changed[i] = !(current[i] == applied[i]);
    // An index past the values reads as unchanged, so the volume, pitch and parameter indices need
    // no range test of their own.
    const auto changed = [&memory, values](uint32_t index) { return index < values && memory.changed[index] != 0; };

    for (uint32_t g = 0; g < constant.numGroups; ++g)
    {
        const GroupConstant& group = constant.groups[g];
        FMOD::ChannelGroup* channelGroup = memory.channelGroups[g];
        if (changed(group.volumeIndex))
        {
            const float gain = DecibelsToGain(current[group.volumeIndex]);
            // CreateEffectUnit leaves the flag on one of the two faders, and that one takes the
            // gain. The kit is told as well, because the volume is applied inside a unit and not
            // as the group's own volume.
            for (ChannelGroupData* fader : {&memory.faderData[g], &memory.embeddedFaderData[g]})
                if ((fader->flags.load() & ChannelGroupData::kApplyGain) != 0)
                {
                    fader->targetGain.store(gain, std::memory_order_relaxed);
                    if (channelGroup != nullptr)
                        MIXER_CHECK(channelGroup->setAudibilityFactor(gain));
                }
        }
        if (changed(group.pitchIndex) && channelGroup != nullptr)
            channelGroup->setPitch(current[group.pitchIndex]);
    }

    for (uint32_t e = 0; e < constant.numEffects; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        EffectMemory& record = memory.effects[e];
        if (effect.wetMixLevelIndex != kNoIndex && changed(effect.wetMixLevelIndex) && record.dsp != nullptr)
        {
            const float wet = DecibelsToGain(current[effect.wetMixLevelIndex]);
            record.wetLevel.store(wet, std::memory_order_relaxed);
            if (record.wetConnection != nullptr)
            {
                record.wetConnection->setMix(wet);
                if (record.dryConnection != nullptr)
                {
                    // The dry share is what the effect leaves over, scaled by the wet level of the
                    // effect before it if that one has a dry path: wet 0.25 after an effect at 0.5
                    // gives 0.75 * 0.5 = 0.375.
                    float previous = 1;
                    if (effect.prevEffectIndex != kNoIndex && effect.prevEffectIndex < constant.numEffects &&
                        memory.effects[effect.prevEffectIndex].dryConnection != nullptr)
                        previous = memory.effects[effect.prevEffectIndex].wetLevel.load(std::memory_order_relaxed);
                    record.dryConnection->setMix((1 - wet) * previous);
                }
            }
            ApplyBypass(constant, memory, e, wet);
        }
        if (record.dsp == nullptr)
            continue;
        for (uint32_t j = 0; j < effect.numParameters; ++j)
        {
            const uint32_t index = effect.parameterIndices[j];
            if (!changed(index))
                continue;
            // The kit returns FMOD_ERR_INVALID_FLOAT for a NaN or an infinity. It is not reported,
            // for a NaN is sent again at every update and would fill the log.
            const FMOD_RESULT result = record.dsp->setParameter(int(j), current[index]);
            if (result != FMOD_ERR_INVALID_FLOAT)
                MIXER_CHECK(result);
        }
    }
    std::copy(memory.currentValues.begin(), memory.currentValues.end(), memory.appliedValues.begin());

    if (memory.channelGroups.empty() || memory.channelGroups[0] == nullptr)
        return;
    if (IsAnyChannelPlaying(memory.channelGroups[0]))
        SetSuspended(memory, false);
    else
    {
        ChannelGroupData& master = memory.faderData[0];
        int32_t zero = 0;
        // The exchange stands last so that -1 is taken only when the other two tests pass. It
        // works at exactly 0: a countdown still running keeps the mixer awake, and one at -1 has
        // already been used.
        if ((master.flags.load() & ChannelGroupData::kMeasureSuspendLevel) != 0 &&
            master.suspendLevel.load(std::memory_order_relaxed) < suspendThreshold && master.suspendCountdown.compare_exchange_strong(zero, -1))
            if (FMOD::DSP* head = MasterHead(memory))
                head->setActive(false);
    }
}

// Null is accepted and does nothing. Units are released before the memory goes because they hold
// pointers into its arrays, to fader data, effect records and side-chain slices.
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant&, FMOD::System* system,
                             velkran::memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // By the arrays' own lengths: a runtime whose creation ran out of memory has some empty.
    for (EffectMemory& effect : memory->effects)
        if (effect.dsp != nullptr)
            MIXER_CHECK(effect.dsp->release());
    for (size_t g = 0; g < memory->channelGroups.size(); ++g)
    {
        if (g < memory->faderDSPs.size() && memory->faderDSPs[g] != nullptr)
            MIXER_CHECK(memory->faderDSPs[g]->release());
        if (memory->channelGroups[g] != nullptr)
            MIXER_CHECK(memory->channelGroups[g]->release());
    }
    if (memory->muteGroup != nullptr)
        MIXER_CHECK(memory->muteGroup->release());
    if (system != nullptr)
        system->update();
    memory->~AudioMixerMemory();
    allocator.Deallocate(memory);
}

// The group a sound should be played in: for a muted group this is muteGroup, so a new sound
// starts silent. Null when the GUID is unknown.
FMOD::ChannelGroup* FindChannelGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory,
                                     const TavloGUID& guid)
{
    const int group = FindGroupIndex(constant, guid);
    if (group < 0)
        return nullptr;
    return memory.groupMuted[size_t(group)] != 0 ? memory.muteGroup : memory.channelGroups[size_t(group)];
}

// Takes the master group from muteGroup, where creation put it, to parent; until then the mixer is
// not heard. A null parent changes nothing.
void AssignOutputGroup(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::ChannelGroup* parent)
{
    if (parent != nullptr && constant.numGroups != 0 && memory.channelGroups[0] != nullptr)
        MIXER_CHECK(parent->addGroup(memory.channelGroups[0]));
}

// Stores a mute result worked out by the caller; nothing is passed on to child groups.
// FindChannelGroup goes by groupMuted, and the effect units get the result as a flag in their
// state.
void SetResultingMuteState(const AudioMixerConstant& constant, AudioMixerMemory& memory, int group, bool muted)
{
    if (group < 0 || uint32_t(group) >= constant.numGroups)
        return;
    memory.groupMuted[size_t(group)] = muted;
    for (uint32_t e = 0; e < constant.numEffects; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        void* data = nullptr;
        if (effect.groupConstantIndex != uint32_t(group) || effect.type < 0 || memory.effects[e].dsp == nullptr ||
            memory.effects[e].dsp->getUserData(&data) != FMOD_OK || data == nullptr)
            continue;
        TavloAudioEffectState& state = static_cast<AudioEffectInstance*>(data)->state;
        state.flags =
            muted ? state.flags | TAVLO_AUDIO_EFFECT_STATE_MUTED : state.flags & ~TAVLO_AUDIO_EFFECT_STATE_MUTED;
    }
}

// Needed after a bypass switch changes, since UpdateAudioMixerMemory looks at bypass only with a
// new wet level. Effects without a wet index count as fully wet.
void UpdateBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    for (uint32_t e = 0; e < constant.numEffects; ++e)
        ApplyBypass(constant, memory, e,
                    constant.effects[e].wetMixLevelIndex != kNoIndex
                        ? memory.effects[e].wetLevel.load(std::memory_order_relaxed)
                        : 1.0f);
}

// Waking a mixer that is already active reloads the countdown with the sample rate, one second's
// worth of samples: at 48000 Hz it starts again from 48000. UpdateAudioMixerMemory comes here at
// each call while a channel plays.
void SetSuspended(AudioMixerMemory& memory, bool suspend)
{
    FMOD::DSP* head = MasterHead(memory);
    if (head == nullptr)
        return;
    bool active = false;
    if (head->getActive(&active) == FMOD_OK && active && !suspend)
    {
        FMOD::System* system = nullptr;
        int rate = 0;
        if (head->getSystemObject(&system) == FMOD_OK && system->getSoftwareFormat(&rate) == FMOD_OK)
            memory.faderData[0].suspendCountdown.store(rate);
    }
    head->setActive(!suspend);
}

// No head means not suspended, but a head that cannot be asked counts as suspended.
bool IsSuspended(const AudioMixerMemory& memory)
{
    FMOD::DSP* head = MasterHead(memory);
    if (head == nullptr)
        return false;
    bool active = false;
    return head->getActive(&active) != FMOD_OK || !active;
}

// Fills all nine slots with dB levels and returns the speaker count, or returns 0 and leaves info
// as it is when the group is unknown.
int GetGroupVUInfo(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const TavloGUID& guid,
                   bool atEmbeddedFader, VUInfo* info)
{
    // -80 dB by the approximation without its cut-off: about 1e-4.
    static const float floor = FastPowerOfTwo(-4 * 3.3229959f);
    const int group = FindGroupIndex(constant, guid);
    if (group < 0 || info == nullptr)
        return 0;
    const ChannelGroupData& embedded = memory.embeddedFaderData[size_t(group)];
    const ChannelGroupData& data = atEmbeddedFader && (embedded.flags.load() & ChannelGroupData::kApplyGain) != 0
                                       ? embedded
                                       : memory.faderData[size_t(group)];
    // A suspended chain processes nothing, so its last measurements would stand still; -80 is
    // given in their place.
    const bool silent = memory.channelGroups[0] != nullptr && MasterHead(memory) != nullptr && IsSuspended(memory);
    const bool metered = (data.flags.load() & ChannelGroupData::kMeasureMeters) != 0;
    for (int k = 0; k < 9; ++k)
    {
        const float level = data.GetMeasuredVULevel(k), peak = data.GetMeasuredPeakLevel(k);
        // Below the floor the logarithm is not taken, as log10(0) is minus infinity. A level of
        // 0.5 gives about -6 dB, and 0.01 gives -40.
        info->level[k] = silent || !metered || level < floor ? -80.0f : 20 * std::log10(level);
        info->peak[k] = silent || !metered || peak < floor ? -80.0f : 20 * std::log10(peak);
    }
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSpeakerCount() : 0;
}

bool GetFloatBuffer(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const TavloGUID& guid,
                    const char* name, float* buffer, int count)
{
    const int effect = FindEffectIndex(constant, guid);
    void* data = nullptr;
    if (effect < 0 || memory.effects[size_t(effect)].dsp == nullptr ||
        memory.effects[size_t(effect)].dsp->getUserData(&data) != FMOD_OK || data == nullptr)
        return false;
    AudioEffectInstance& instance = *static_cast<AudioEffectInstance*>(data);
    const TavloAudioEffect_GetFloatBufferCallback callback = instance.description->definition.getFloatBuffer;
    if (callback == nullptr)
        return false;
    // The effect's state is the mixer thread's while it processes: read it under the mixer's lock.
    FMOD::System* system = nullptr;
    if (memory.effects[size_t(effect)].dsp->getSystemObject(&system) != FMOD_OK || system == nullptr)
        return false;
    // The early returns all lie above this line, so lock and unlock stay paired; a new test
    // belongs above it too.
    system->lockDSP();
    const bool read = callback(&instance.state, name, buffer, count) == 0;
    system->unlockDSP();
    return read;
}

// A result of 0 stands for an unknown effect, a missing unit and a failed query alike; otherwise
// it is the kit's figure, unscaled.
float GetCPUUsage(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const TavloGUID& guid)
{
    const int effect = FindEffectIndex(constant, guid);
    unsigned short usage = 0;
    if (effect < 0 || memory.effects[size_t(effect)].dsp == nullptr ||
        memory.effects[size_t(effect)].dsp->getCPUUsage(&usage) != FMOD_OK)
        return 0;
    return float(usage);
}
} // namespace mixer
} // namespace audio

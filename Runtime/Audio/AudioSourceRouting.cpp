/*
 * Places one audio source in the FMOD mixing graph through a dry group, a wet group and an
 * optional spatializer unit. With effects on, the dry group sits inside the wet group, which
 * carries the filter units and sits inside the output group; with effects bypassed, both hang
 * directly under the output. The property setters store a value and call ConfigureFMODGroups,
 * which fixes the parents and then re-places the units. The pointers hold only for the system
 * generation they were made under, so DryGroup must run before m_wetGroup or m_SpatializerDSP is
 * used.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioEffectInternalDefinition.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSourceInternal.h"
#include "Runtime/Core/Logging/LogAssert.h"

// A mixer group wins over the listener flags; they choose among the manager's four groups only
// when there is no mixer or it yields no FMOD group. The group pointer is dereferenced only after
// MixerOfGroup has returned a mixer.
FMOD::ChannelGroup* AudioSource::OutputGroup() const
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return nullptr;
    const AudioMixerGroup* group = m_OutputAudioMixerGroup;
    if (AudioMixer* mixer = MixerOfGroup(group))
        if (FMOD::ChannelGroup* mixerGroup = mixer->GetFMODChannelGroup(group->m_GroupID))
            return mixerGroup;
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? audio->GetChannelGroup_NoFX_IgnoreVolume()
                                      : audio->GetChannelGroup_NoFX_UseVolume();
    return m_IgnoreListenerVolume ? audio->GetChannelGroup_FX_IgnoreVolume() : audio->GetChannelGroup_FX_UseVolume();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    // Reconfiguring removes and re-adds the filter units, so an unchanged value leaves the graph
    // alone.
    if (ignore == m_IgnoreListenerVolume)
        return;
    m_IgnoreListenerVolume = ignore;
    ConfigureFMODGroups();
}

void AudioSource::SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group)
{
    if (group.GetInstanceID() == m_OutputAudioMixerGroup.GetInstanceID())
        return;
    m_OutputAudioMixerGroup = group;
    ConfigureFMODGroups();
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    ConfigureFMODGroups();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ConfigureFMODGroups();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    ConfigureFMODGroups();
}

// A getter with a side effect: pointers from another generation, or held while no audio runs, are
// forgotten without being released. A non-null result means the wet group and spatializer pointers
// belong to the running system too.
FMOD::ChannelGroup* AudioSource::DryGroup()
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr || m_GroupsGeneration != audio->GetSystemGeneration())
    {
        // Closed with the kit that made them, the spatializer's unit with them.
        m_dryGroup = m_wetGroup = nullptr;
        m_SpatializerDSP = nullptr;
        m_SpatializerData = nullptr;
    }
    return m_dryGroup;
}

void AudioSource::CreateFMODGroups()
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return;
    // Called for its reset, not its result: after a system restart the old pointers would be
    // non-null and the creation below would be skipped.
    DryGroup();
    FMOD::System* system = audio->GetFMODSystem();
    if (m_dryGroup == nullptr)
        LogIfFailed(system->createChannelGroup("ASrcDryGroup", &m_dryGroup), __LINE__,
                    "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (m_wetGroup == nullptr)
        LogIfFailed(system->createChannelGroup("ASrcWetGroup", &m_wetGroup), __LINE__,
                    "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    // Must come before ConfigureFMODGroups. With 1 stored and generation 2 running, DryGroup would
    // take the new groups for stale ones and drop them.
    m_GroupsGeneration = audio->GetSystemGeneration();
    if (!m_Spatialize)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
            m_SpatializerDSP->release();
        m_SpatializerDSP = nullptr;
    }
    else if (m_SpatializerDSP == nullptr && audio->RequiresCustomSpatializer())
    {
        if (AudioEffectInternalDefinition* definition = audio->GetCurrentSpatializerDefinition())
        {
            // If this yields null the source goes on without a spatializer, and the next
            // CreateFMODGroups tries again while m_Spatialize is set.
            m_SpatializerDSP = definition->CreateDSP(system, nullptr, nullptr, &m_SpatializerData);
            if (m_SpatializerDSP != nullptr)
                ApplyFilters();
            else
                WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the "
                                    "project audio settings and make sure that the selected spatializer is "
                                    "compatible with the target.",
                                    GetInstanceID());
        }
        else
            WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is "
                                "specified in the audio project settings, but the associated plugin was not found "
                                "or initialized properly. Please make sure that the selected spatializer is "
                                "compatible with the target.",
                                GetInstanceID());
    }
    ConfigureFMODGroups();
    UpdateParameters();
}

void AudioSource::ConfigureFMODGroups()
{
    FMOD::ChannelGroup* output = OutputGroup();
    // DryGroup is evaluated before m_wetGroup is read, so stale pointers are already cleared. With
    // any of the three groups missing, nothing is moved.
    if (DryGroup() == nullptr || m_wetGroup == nullptr || output == nullptr)
        return;
    FMOD::ChannelGroup* parent = nullptr;
    if (m_BypassEffects)
    {
        // If the query fails, parent stays null, differs from the output, and the group is
        // attached anyway.
        LogIfFailed(m_dryGroup->getParentGroup(&parent), __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
        if (parent != output)
            LogIfFailed(output->addGroup(m_dryGroup), __LINE__, "newParentGroup->addGroup(m_dryGroup)");
    }
    else
    {
        LogIfFailed(m_dryGroup->getParentGroup(&parent), __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
        if (parent != m_wetGroup)
            LogIfFailed(m_wetGroup->addGroup(m_dryGroup), __LINE__, "m_wetGroup->addGroup(m_dryGroup)");
    }
    // Cleared so that a failed query cannot leave the dry group's parent here: with effects
    // bypassed that can be the output, and the wet group would count as already attached.
    parent = nullptr;
    LogIfFailed(m_wetGroup->getParentGroup(&parent), __LINE__, "m_wetGroup->getParentGroup(&parentGroup)");
    if (parent != output)
        LogIfFailed(output->addGroup(m_wetGroup), __LINE__, "newParentGroup->addGroup(m_wetGroup)");
    ApplyFilters();
    UpdateEffectVirtualizationState(false);
}

// Units are appended in component order to what the caller passed, and the result tests the whole
// vector, so units already in it count too.
bool AudioSource::GetFilterComponents(std::vector<FMOD::DSP*>& units, bool create) const
{
    const GameObject* object = GetGameObjectPtr();
    if (object == nullptr || RunningAudio() == nullptr)
        return false;
    for (int i = 0; i < object->GetComponentCount(); ++i)
    {
        if (FMOD::DSP* dsp = FilterUnitOf(object->GetComponentPtrAtIndex(i), create))
            units.push_back(dsp);
    }
    return !units.empty();
}

void AudioSource::ApplyFilters()
{
    if (DryGroup() == nullptr || m_wetGroup == nullptr)
        return;
    std::vector<FMOD::DSP*> units;
    GetFilterComponents(units);
    for (FMOD::DSP* dsp : units)
    {
        if (dsp == m_PlayingDSP)
            continue;
        // Each unit is taken out before it is added, so repeated calls do not link it twice and
        // the chain is rebuilt in component order.
        LogIfFailed(dsp->remove(), __LINE__, "dsp->remove()");
        LogIfFailed(m_wetGroup->addDSP(dsp), __LINE__, "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP == nullptr)
        return;
    LogIfFailed(m_SpatializerDSP->remove(), __LINE__, "m_SpatializerDSP->remove()");
    // The wet group gets the spatializer only when effects are on and m_SpatializePostEffects is
    // set. Under bypass the dry group no longer feeds the wet group, so a spatializer there would
    // miss the dry signal.
    if (m_BypassEffects || !m_SpatializePostEffects)
        LogIfFailed(m_dryGroup->addDSP(m_SpatializerDSP), __LINE__, "m_dryGroup->addDSP (m_SpatializerDSP, NULL)");
    else
        LogIfFailed(m_wetGroup->addDSP(m_SpatializerDSP), __LINE__, "m_wetGroup->addDSP (m_SpatializerDSP, NULL)");
}

void AudioSource::UpdateEffectVirtualizationState(bool force)
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return;
    const bool virtualize = audio->m_VirtualizeEffects;
    // With virtualization off, force gets past this check with active true, so units put to sleep
    // earlier are woken, the filters only if effects are not bypassed.
    if (!force && !virtualize)
        return;
    const bool active = virtualize ? !AreAllChannelsVirtual() : true;
    if (m_SpatializerDSP != nullptr && DryGroup() != nullptr)
        LogIfFailed(m_SpatializerDSP->setActive(active), __LINE__, "m_SpatializerDSP->setActive (active)");
    // Script filters' units are left as they are.
    const GameObject* object = GetGameObjectPtr();
    for (int i = 0; object != nullptr && i < object->GetComponentCount(); ++i)
    {
        Tavlo::Component* component = object->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->Is<AudioFilter>())
            if (FMOD::DSP* dsp = static_cast<AudioFilter*>(component)->GetDSP())
                dsp->setActive(active && !m_BypassEffects);
    }
}

void AudioSource::UnbindFromChannelInstance(const std::weak_ptr<SoundChannelInstance>& channel)
{
    // A match on the main channel ends the search; otherwise the one-shots that refer to the
    // channel are erased, and no match changes nothing.
    if (m_Channel.Refers(channel))
    {
        m_Channel = nullptr;
        m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->UnScheduleSource(this);
        return;
    }
    m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(),
                                    [&](const OneShot& shot) { return shot.channel.Refers(channel); }),
                     m_OneShots.end());
}

void AudioSource::ReleaseGroups()
{
    // A null dry group can mean a system that has closed, whose units must not be released again;
    // the pointers are then only cleared.
    if (DryGroup() != nullptr)
    {
        m_SpatializerData = nullptr;
        // Released before the groups that may hold it, as the dry group is before the wet group
        // that may be its parent.
        if (m_SpatializerDSP != nullptr)
            m_SpatializerDSP->release();
        LogIfFailed(m_dryGroup->release(), __LINE__, "m_dryGroup->release()");
        if (m_wetGroup != nullptr)
            LogIfFailed(m_wetGroup->release(), __LINE__, "m_wetGroup->release()");
    }
    m_SpatializerDSP = nullptr;
    m_dryGroup = m_wetGroup = nullptr;
}

void AudioSource::GetOutputData(float* samples, int count, int channel)
{
    // Without a dry group the caller's buffer is filled with silence rather than left with its old
    // contents.
    if (FMOD::ChannelGroup* dry = DryGroup())
        LogIfFailed(dry->getWaveData(samples, count, channel), __LINE__,
                    "m_dryGroup->getWaveData (samples, numSamples, channelOffset)");
    else if (samples != nullptr && count > 0)
        std::fill(samples, samples + count, 0.0f);
}

void AudioSource::GetSpectrumData(float* samples, int count, int channel, FMOD_DSP_FFT_WINDOW window)
{
    if (FMOD::ChannelGroup* dry = DryGroup())
        LogIfFailed(dry->getSpectrum(samples, count, channel, window), __LINE__,
                    "m_dryGroup->getSpectrum (samples, numSamples, channelOffset, windowType)");
    else if (samples != nullptr && count > 0)
        std::fill(samples, samples + count, 0.0f);
}

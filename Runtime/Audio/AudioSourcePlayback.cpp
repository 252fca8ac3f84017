/*
 * Starts, schedules, pauses and stops the voices of an audio source and pushes volume, pitch,
 * loop, mute, priority and position to them. PlayScheduled drops the old main voice, makes a new
 * one from the clip or, without a clip, from a script filter, and hands the source to the manager;
 * StartScheduled then sets the start clock and lets the voice run. One-shots skip that wait and
 * live in m_OneShots beside the main m_Channel. Setters store their value before touching a voice,
 * so a change made while no audio runs still reaches the next voice. Pausing goes through
 * UpdatePauseState, which joins the script's m_Paused with the manager's pause.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSourceInternal.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Video/MoviePlayback.h"

namespace
{
// NaN, infinite and negative times all become 0, because callers convert the result to unsigned
// integers, where such values have no defined result.
double SecondsOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}
} // namespace

// Shared by the main voice and the one-shots. The result is null when no audio runs or the clip
// yields no channel, so callers must test it before use.
SoundChannel AudioSource::PrepareChannel(AudioClip& clip, float volumeScale)
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return SoundChannel();
    // The groups have to exist before ConfigureVoice asks for them, or the voice would miss the
    // source's own dry group.
    CreateFMODGroups();
    SoundChannel channel = clip.AllocateChannel(true, 0);
    if (channel != nullptr)
        ConfigureVoice(channel, volumeScale, true);
    // A movie's sound: the movie decodes for this voice and keeps to its clock (and its loop).
    if (MoviePlayback* movie = clip.GetMoviePlayback(); movie != nullptr && channel != nullptr)
        movie->SetAudioChannel(channel);
    return channel;
}

// Brings a new voice in line with the source's stored settings. ownSound is false for a filter
// unit's voice, which must keep the loop mode given to it in PlayFilterAsVoice instead of taking
// m_Loop.
void AudioSource::ConfigureVoice(const SoundChannel& channel, float volumeScale, bool ownSound)
{
    // The manager may have started without its groups: the voice then stays in the master group.
    if (FMOD::ChannelGroup* group = DryGroup())
        channel->setChannelGroup(group);
    else if (FMOD::ChannelGroup* output = OutputGroup())
        channel->setChannelGroup(output);
    ClaimVoice(channel, this);
    channel->setMute(m_Mute);
    channel->setVolume(VoiceVolume(volumeScale));
    // A unit's voice loops as it was started and runs at the mixer's rate.
    if (ownSound)
    {
        channel->setPitch(m_Pitch);
        channel->setMode(m_Loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    }
    // The kit takes priorities from 0, the most important, to 256, so a stored 300 goes in as 256
    // and -5 as 0.
    channel->setPriority(std::min(256, std::max(0, m_Priority)));
    Apply3DSettings(channel);
    UpdateReverbZoneMix(channel, ListenerDistance());
    const FMOD_VECTOR at = KitVector(WorldPosition(*this));
    // The null velocity means that only the position is set here.
    channel->set3DAttributes(&at, nullptr);
    ApplyFilters();
}

// Plays the first filter unit as if it were a clip. It must carry an AudioCustomFilter as its user
// data and must not be held by a listener; otherwise a warning is logged and no voice is made.
SoundChannel AudioSource::PlayFilterAsVoice(AudioManager& audio)
{
    CreateFMODGroups();
    std::vector<FMOD::DSP*> units;
    if (!GetFilterComponents(units, true))
        return SoundChannel();
    FMOD::DSP* unit = units.front();
    void* data = nullptr;
    LogIfFailed(unit->getUserData(&data), __LINE__, "m_PlayingDSP->getUserData((void**)&filter)");
    auto* filter = static_cast<AudioCustomFilter*>(data);
    if (filter == nullptr)
    {
        const GameObject* object = GetGameObjectPtr();
        WarningString(Format("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                             "audiosource (%s).",
                             object != nullptr ? object->GetName() : "")
                          .c_str());
        return SoundChannel();
    }
    if (filter->m_Listener != nullptr)
    {
        WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters "
                            "like lowpass are instantiated separately, the custom script DSP filter components may "
                            "only be used by either the AudioSource or AudioListener at a time. In this case it was "
                            "attached to the AudioListener first, so it remains connected to this.",
                            GetInstanceID());
        return SoundChannel();
    }
    // These two links tie filter and source together before the voice exists. Stop uses
    // m_PlayingDSP to find the filter again and clear its m_PlayingSource.
    filter->m_PlayingSource = this;
    m_PlayingDSP = unit;
    // The unit leaves whatever chain it is connected to before it is played as a voice of its own.
    LogIfFailed(unit->remove(), __LINE__, "m_PlayingDSP->remove()");
    FMOD::Channel* voice = nullptr;
    // The voice starts paused, so nothing is heard before ConfigureVoice has run; UpdatePauseState
    // releases it later.
    const FMOD_RESULT played = audio.GetFMODSystem()->playDSP(unit, true, &voice);
    if (played == FMOD_ERR_CHANNEL_ALLOC)
    {
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        return SoundChannel();
    }
    if (played != FMOD_OK)
    {
        ErrorStringObject(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(played)).c_str(),
                          GetInstanceID());
        return SoundChannel();
    }
    // Without the 3D mode the kit would refuse the position that ConfigureVoice sets.
    LogIfFailed(voice->setMode(FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL), __LINE__, "fmodChannel->setMode (mode)");
    SoundChannel channel =
        audio.GetSoundManager() != nullptr ? audio.GetSoundManager()->CreateBoundChannel(voice, true) : SoundChannel();
    // With no wrapper nothing would hold the raw voice, so it is stopped here rather than left
    // occupying a channel.
    if (channel == nullptr)
    {
        voice->stop();
        return channel;
    }
    ConfigureVoice(channel, 1.0f, false);
    return channel;
}

// A delay travels as a negative time: 2.5 seconds reach PlayScheduled as -2.5. No delay, or an
// unusable one, is passed as plain 0.
void AudioSource::Play(double delaySeconds)
{
    const double delay = SecondsOrZero(delaySeconds);
    PlayScheduled(delay > 0 ? -delay : 0.0);
}

// Either resumes a paused main voice, in which case the given time is not used, or starts afresh.
// Zero, negative and positive times are passed on to the manager, and a non-finite one becomes 0.
void AudioSource::PlayScheduled(double time)
{
    AudioManager* audio = RunningAudio();
    // A paused voice (paused by a script, or still waiting for the manager's update after an
    // earlier play) is resumed where it is rather than started again.
    bool playing = false, paused = false;
    if (audio != nullptr && m_Channel != nullptr && m_Channel->isPlaying(&playing) == FMOD_OK && playing &&
        m_Channel->getPaused(&paused) == FMOD_OK && paused)
    {
        m_Paused = false;
        UpdatePauseState();
        return;
    }
    // This has to precede the making of the new voice, since it clears m_Channel and m_PlayingDSP,
    // which the steps below fill. It also runs without audio, so that stale references go.
    Stop();
    if (audio == nullptr)
        return;
    // The mixer the source plays into, and every mixer after it, wakes.
    if (AudioMixer* mixer = MixerOfGroup(m_OutputAudioMixerGroup))
        mixer->ResumeProcessing();
    AudioClip* clip = m_AudioClip;
    m_Channel = clip != nullptr ? PrepareChannel(*clip, 1.0f) : PlayFilterAsVoice(*audio);
    if (m_Channel == nullptr)
        return;
    // The clip starts where the position was set last.
    if (clip != nullptr && m_SamplePosition != 0)
        m_Channel->setPosition(m_SamplePosition);
    audio->ScheduleSource(this, std::isfinite(time) ? time : 0.0);
}

// A startClock of 0 means no start delay. Any other value is a mixer clock that the kit takes as
// two 32-bit halves: 4294967301 becomes high 1 and low 5.
void AudioSource::StartScheduled(uint64_t startClock)
{
    if (m_Channel == nullptr)
        return;
    if (startClock != 0)
    {
        m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startClock >> 32), unsigned(startClock));
        // Marks the delay as one that must be moved if the manager pauses the source before it is
        // due.
        m_HasScheduledStartDelay = true;
    }
    UpdateParameters();
    m_Paused = false;
    UpdatePauseState();
}

// Works out afresh whether the source's voices should be paused and applies that to the main voice
// and the one-shots alike. m_PauseStartDSPClock holds the clock at which the manager's pause
// began, and 0 means there is none. A script's pause alone sets no such mark, so it does not move
// scheduled times.
void AudioSource::UpdatePauseState()
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return;
    const bool managerPause = audio->ShouldSourcePause(m_IgnoreListenerPause);
    if (managerPause && m_PauseStartDSPClock == 0)
        m_PauseStartDSPClock = audio->GetRealDSPTime();
    else if (!managerPause && m_PauseStartDSPClock != 0)
    {
        // The mixer clock runs on during the pause, so scheduled times move by its length: paused
        // at 48000 and resumed at 72000, they shift by 24000 ticks. This must happen before the
        // mark is cleared and before the voices run again, or a voice could start by its old time.
        if (m_HasScheduledStartDelay || m_HasScheduledEndDelay)
            CorrectScheduledTimeAfterUnpause(audio->GetRealDSPTime() - m_PauseStartDSPClock);
        m_PauseStartDSPClock = 0;
    }
    const bool paused = managerPause || m_Paused;
    ForEachVoice([&](const SoundChannel& voice) { voice->setPaused(paused); });
    UpdateEffectVirtualizationState(false);
}

// Reads each scheduled delay back from the voice, joins the halves, adds the ticks and writes it
// again. Start and end move by the same amount, so the span between them stays the same.
void AudioSource::CorrectScheduledTimeAfterUnpause(uint64_t ticks)
{
    if (m_Channel == nullptr)
        return;
    const auto move = [&](FMOD_DELAYTYPE type)
    {
        unsigned high = 0, low = 0;
        m_Channel->getDelay(type, &high, &low);
        const uint64_t clock = ((uint64_t(high) << 32) | low) + ticks;
        m_Channel->setDelay(type, unsigned(clock >> 32), unsigned(clock));
    };
    if (m_HasScheduledStartDelay)
        move(FMOD_DELAYTYPE_DSPCLOCK_START);
    if (m_HasScheduledEndDelay)
        move(FMOD_DELAYTYPE_DSPCLOCK_END);
}

// Turns seconds into mixer ticks and adds the manager's paused ticks: at 48000 Hz, 2 seconds with
// 24000 paused ticks give 120000. It needs an existing main voice; without one the time is
// dropped, not remembered.
void AudioSource::SetScheduledDelay(FMOD_DELAYTYPE type, double time)
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr || m_Channel == nullptr)
        return;
    int rate = 0;
    audio->GetFMODSystem()->getSoftwareFormat(&rate);
    const uint64_t clock = uint64_t(double(rate) * SecondsOrZero(time)) + audio->GetPausedDSPTicks();
    (type == FMOD_DELAYTYPE_DSPCLOCK_START ? m_HasScheduledStartDelay : m_HasScheduledEndDelay) = true;
    m_Channel->setDelay(type, unsigned(clock >> 32), unsigned(clock));
}

void AudioSource::SetScheduledStartTime(double time)
{
    SetScheduledDelay(FMOD_DELAYTYPE_DSPCLOCK_START, time);
}

void AudioSource::SetScheduledEndTime(double time)
{
    SetScheduledDelay(FMOD_DELAYTYPE_DSPCLOCK_END, time);
}

// Adds a voice beside the main one without stopping anything. A non-finite scale counts as 1, and
// a clip that yields no channel leaves the source unchanged.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    SoundChannel channel = PrepareChannel(clip, std::isfinite(volumeScale) ? volumeScale : 1.0f);
    if (channel == nullptr)
        return;
    // Undoes the loop mode that ConfigureVoice took from m_Loop; a looping one-shot would never
    // end by itself.
    channel->setMode(FMOD_LOOP_OFF);
    // The scale is kept with the voice because SetVolume has to multiply by it again on each
    // change.
    m_OneShots.push_back({channel, std::isfinite(volumeScale) ? volumeScale : 1.0f});
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->AddAudioSource(this);
    // One flag serves all the source's voices, so a new one-shot also lifts a script's pause from
    // the main voice.
    m_Paused = false;
    UpdatePauseState();
}

void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

// Lifts only the script's pause; while the manager wants the source paused, its voices stay
// silent.
void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

// Ends the main voice and, if asked, the one-shots. When no audio runs, the kit is not called and
// the references are simply dropped.
void AudioSource::Stop(bool stopOneShots)
{
    const bool running = RunningAudio() != nullptr;
    if (m_Channel != nullptr && running)
    {
        ClaimVoice(m_Channel, nullptr);
        m_Channel->stop();
    }
    m_Channel = nullptr;
    // Cleared with the voice they describe, so that a later pause does not shift delays the next
    // voice never had.
    m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
    if (m_PlayingDSP != nullptr && running)
    {
        LogIfFailed(m_PlayingDSP->remove(), __LINE__, "m_PlayingDSP->remove()");
        void* data = nullptr;
        LogIfFailed(m_PlayingDSP->getUserData(&data), __LINE__, "m_PlayingDSP->getUserData((void**)&filter)");
        if (auto* filter = static_cast<AudioCustomFilter*>(data))
            filter->m_PlayingSource = nullptr;
    }
    m_PlayingDSP = nullptr;
    if (stopOneShots)
    {
        if (running)
            for (const OneShot& shot : m_OneShots)
                if (shot.channel != nullptr)
                {
                    ClaimVoice(shot.channel, nullptr);
                    shot.channel->stop();
                }
        m_OneShots.clear();
    }
    // While one-shots play the source stays in the manager's lists, so they keep following it,
    // and its filters stay connected.
    AudioManager* audio = GetAudioManagerPtr();
    if (running && m_OneShots.empty())
    {
        std::vector<FMOD::DSP*> units;
        GetFilterComponents(units, false);
        for (FMOD::DSP* dsp : units)
            LogIfFailed(dsp->remove(), __LINE__, "dsp->remove()");
    }
    // The manager is asked for directly rather than through RunningAudio, so the source is taken
    // off its lists even when the sound system is gone.
    if (audio != nullptr && m_OneShots.empty())
        audio->RemoveAudioSource(this);
    else if (audio != nullptr)
        audio->UnScheduleSource(this);
}

bool AudioSource::IsPlaying() const
{
    const AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return false;
    // A source waiting for the manager's update to start it counts as playing, and so do its
    // one-shots until the update lets go of those that ended; not while the script paused it.
    if (!m_Paused && (audio->IsScheduled(this) || !m_OneShots.empty()))
        return true;
    // From here the main voice alone decides. If the kit cannot say whether it plays, the
    // wrapper's own stopped state answers instead.
    const SoundChannelInstance* voice = m_Channel.Get();
    if (voice == nullptr)
        return false;
    bool playing = false;
    if (voice->isPlaying(&playing) != FMOD_OK)
        return !voice->IsStopped();
    // A paused voice (by the script, the listener or the application) is not playing.
    bool paused = false;
    return playing && voice->getPaused(&paused) == FMOD_OK && !paused;
}

// The position is kept in sample frames: 2.5 seconds of a 44100 Hz clip are stored as 110250.
// Without a clip there is no rate to convert with, so it falls back to 0.
void AudioSource::SetSecPosition(double seconds)
{
    AudioClip* clip = m_AudioClip;
    if (clip == nullptr)
    {
        m_SamplePosition = 0;
        return;
    }
    const double frames = SecondsOrZero(seconds) * double(clip->GetFrequency());
    // The range is tested before the cast, since converting a double too large for 32 bits is
    // undefined; such positions stop at UINT32_MAX.
    m_SamplePosition = frames < double(UINT32_MAX) ? uint32_t(frames) : UINT32_MAX;
    if (m_Channel != nullptr && RunningAudio() != nullptr)
        m_Channel->setPosition(m_SamplePosition);
}

// A live voice answers in milliseconds, so 1234 reads as 1.234 seconds; otherwise the stored
// frames are divided by the clip's rate.
float AudioSource::GetSecPosition() const
{
    if (m_Channel != nullptr && RunningAudio() != nullptr)
    {
        uint32_t milliseconds = 0;
        return m_Channel->GetPositionMS(&milliseconds) == FMOD_OK ? float(milliseconds) * 0.001f : 0.0f;
    }
    // Where the next play starts the clip.
    const AudioClip* clip = m_AudioClip;
    const int frequency = clip != nullptr ? clip->GetFrequency() : 0;
    return frequency > 0 ? float(double(m_SamplePosition) / double(frequency)) : 0.0f;
}

// Leaves out the spatializer's distance gain, which SetVolume works out and applies.
float AudioSource::VoiceVolume(float volumeScale) const
{
    return m_Volume * volumeScale;
}

// Limits the volume to 0 to 1, with NaN keeping the old value, and spreads it over the voices.
// With a spatializer it also brings in the distance attenuation, so the result depends on where
// the source is at the time of the call.
void AudioSource::SetVolume(float volume)
{
    m_Volume = ClampedOr(volume, 0, 1, m_Volume);
    if (RunningAudio() == nullptr)
        return;
    float voiceVolume = m_Volume, audibility = 1;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // The plug-in does not attenuate: the distance law enters through the volume, or, with the
        // plug-in after the effects, through its input.
        const float gain = (CalculateDistanceAttenuation() - 1) * m_SpatializerData->spatialBlend + 1;
        if (m_SpatializePostEffects && !m_BypassEffects)
        {
            SetSpatializePostEffectsGain(gain);
            // The voice volume no longer shows the attenuation in this case, so the dry group is
            // told of it separately.
            audibility = gain;
        }
        else
        {
            // Puts the input back to full level, or a gain left from the post-effects case would
            // attenuate the sound twice.
            SetSpatializePostEffectsGain(1);
            voiceVolume = m_Volume * gain;
        }
    }
    if (DryGroup() != nullptr)
        LogIfFailed(m_dryGroup->setAudibilityFactor(audibility), __LINE__,
                    "m_dryGroup->setAudibilityFactor (audibilityFactor)");
    if (m_Channel != nullptr)
        m_Channel->setVolume(voiceVolume);
    for (const OneShot& shot : m_OneShots)
        if (shot.channel != nullptr)
            shot.channel->setVolume(voiceVolume * shot.volumeScale);
}

// Scales what enters the spatializer through the mix of its first input connection. Nothing
// changes while the unit has no input.
void AudioSource::SetSpatializePostEffectsGain(float gain)
{
    if (m_SpatializerDSP == nullptr)
        return;
    FMOD::DSPConnection* connection = nullptr;
    const FMOD_RESULT result = m_SpatializerDSP->getInput(0, nullptr, &connection);
    LogIfFailed(result, __LINE__, "m_SpatializerDSP->getInput (0, NULL, &dspCon)");
    if (result == FMOD_OK && connection != nullptr)
        LogIfFailed(connection->setMix(gain), __LINE__, "dspCon->setMix (gain)");
}

// A refused pitch leaves the old one in place. The test for negative values comes before the movie
// limit, so a compressed clip not decompressed on load is refused there rather than raised to 0.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!",
                            GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (const AudioClip* clip = m_AudioClip)
    {
        if (pitch < 0 && clip->m_CompressionFormat != 0 && clip->m_LoadType != AudioClip::kDecompressOnLoad)
        {
            WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is "
                                "only supported for AudioClips which are stored in an uncompressed format or will be "
                                "decompressed at load time.",
                                GetInstanceID());
            return;
        }
        // A movie's sound track is decoded as it plays: it cannot run backwards or far ahead.
        if (clip->GetMoviePlayback() != nullptr)
            pitch = std::clamp(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    if (RunningAudio() == nullptr)
        return;
    if (m_Channel != nullptr)
        m_Channel->setPitch(pitch);
    for (const OneShot& shot : m_OneShots)
        if (shot.channel != nullptr)
            shot.channel->setPitch(pitch);
}

// Reaches the main voice only, as one-shots are started with looping off.
void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel != nullptr && RunningAudio() != nullptr)
        m_Channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachVoice([&](const SoundChannel& voice) { voice->setMute(mute); });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::min(256, std::max(0, priority));
    if (RunningAudio() == nullptr)
        return;
    const int clamped = m_Priority;
    if (m_Channel != nullptr)
        m_Channel->setPriority(clamped);
    for (const OneShot& shot : m_OneShots)
        if (shot.channel != nullptr)
            shot.channel->setPriority(clamped);
}

// A live voice reports where it is now; otherwise the answer is the frame at which the next play
// will start.
uint32_t AudioSource::GetSamplePosition() const
{
    uint32_t frames = m_SamplePosition;
    if (m_Channel != nullptr && RunningAudio() != nullptr)
        m_Channel->getPosition(&frames);
    return frames;
}

void AudioSource::SetSamplePosition(uint32_t frames)
{
    m_SamplePosition = frames;
    if (m_Channel != nullptr && RunningAudio() != nullptr)
        m_Channel->setPosition(frames);
}

// Setting the clip already in use does nothing and lets it play on. A different clip, or null,
// first ends the main voice and the one-shots.
void AudioSource::SetAudioClip(AudioClip* clip)
{
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : 0))
        return;
    Stop(true);
    m_AudioClip = clip;
}

// The pause state is worked out again at once, so a source silenced by the listener's pause can
// resume, with its scheduled times moved, as soon as it ignores that pause.
void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    UpdatePauseState();
}

// Also true when there are no voices or no audio runs, so the answer alone does not show that
// anything is playing.
bool AudioSource::AreAllChannelsVirtual() const
{
    bool all = true;
    ForEachVoice(
        [&](const SoundChannel& voice)
        {
            bool isVirtual = true;
            voice->isVirtual(&isVirtual);
            all = all && isVirtual;
        });
    return all;
}

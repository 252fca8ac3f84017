#include "Runtime/Audio/AudioSource.h"

#include <cmath>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"

TAVLO_IMPLEMENT_CLASS(AudioListener, "AudioListener", "", 81, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioListener)
TAVLO_IMPLEMENT_CLASS(AudioSource, "AudioSource", "", 82, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
// The mixer group a source outputs into, as stored; no mixer groups are loaded yet.
struct StoredMixerGroup
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    static const char* GetTypeString() { return "PPtr<AudioMixerGroup>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
};

AudioManager* RunningAudio()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && audio->GetFMODSystem() != nullptr ? audio : nullptr;
}

double SecondsOrZero(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}
} // namespace

// --- AudioListener

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

AudioListener::~AudioListener()
{
    ThreadedCleanup();
}

void AudioListener::AddToManager()
{
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->AddAudioListener(this);
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->RemoveAudioListener(this);
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// --- AudioSource

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

AudioSource::~AudioSource()
{
    ThreadedCleanup();
}

void AudioSource::Reset()
{
    Behaviour::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1;
    m_Pitch = 1;
    m_Loop = false;
    m_Mute = false;
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    StoredMixerGroup group;
    transfer.Transfer(group, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
}

void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && IsWorldPlaying() && !IsPlaying())
        Play();
}

void AudioSource::RemoveFromManager()
{
    Stop();
}

void AudioSource::MainThreadCleanup()
{
    Stop();
    Super::MainThreadCleanup();
}

FMOD::Channel* AudioSource::PrepareChannel(AudioClip& clip, float volumeScale)
{
    AudioManager* audio = RunningAudio();
    if (audio == nullptr)
        return nullptr;
    FMOD::Channel* channel = clip.AllocateChannel(true, 0);
    if (channel == nullptr)
        return nullptr;
    // The manager may have started without its groups: the voice then stays in the master group.
    if (FMOD::ChannelGroup* group = audio->GetChannelGroup_FX_UseVolume())
        channel->setChannelGroup(group);
    channel->setVolume(m_Mute ? 0.0f : m_Volume * volumeScale);
    channel->setPitch(std::isfinite(m_Pitch) && m_Pitch > 0 ? m_Pitch : 1.0f);
    channel->setMode(m_Loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    return channel;
}

void AudioSource::Play(double delaySeconds)
{
    const double delay = SecondsOrZero(delaySeconds);
    PlayScheduled(delay > 0 ? -delay : 0.0);
}

void AudioSource::PlayScheduled(double time)
{
    Stop();
    AudioClip* clip = m_AudioClip;
    AudioManager* audio = RunningAudio();
    if (clip == nullptr || audio == nullptr)
        return;
    m_Channel = PrepareChannel(*clip, 1.0f);
    if (m_Channel == nullptr)
        return;
    audio->ScheduleSource(this, std::isfinite(time) ? time : 0.0);
}

void AudioSource::StartScheduled(uint64_t startClock)
{
    if (m_Channel == nullptr)
        return;
    if (startClock != 0)
    {
        m_Channel->setDelay(startClock);
        m_HasScheduledStart = true;
    }
    const AudioManager* audio = GetAudioManagerPtr();
    m_Channel->setPaused(audio != nullptr && audio->ShouldSourcePause(false));
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    FMOD::Channel* channel = PrepareChannel(clip, std::isfinite(volumeScale) ? volumeScale : 1.0f);
    if (channel == nullptr)
        return;
    channel->setMode(FMOD_LOOP_OFF);
    const AudioManager* audio = GetAudioManagerPtr();
    channel->setPaused(audio != nullptr && audio->ShouldSourcePause(false));
    m_OneShots.push_back(channel);
}

void AudioSource::Pause()
{
    if (m_Channel != nullptr)
        m_Channel->setPaused(true);
}

void AudioSource::UnPause()
{
    if (m_Channel != nullptr)
        m_Channel->setPaused(false);
}

void AudioSource::Stop()
{
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->UnScheduleSource(this);
    if (RunningAudio() != nullptr)
    {
        if (m_Channel != nullptr)
            m_Channel->stop();
        for (FMOD::Channel* shot : m_OneShots)
            shot->stop();
    }
    m_Channel = nullptr;
    m_OneShots.clear();
    m_HasScheduledStart = false;
}

bool AudioSource::IsPlaying() const
{
    bool playing = false;
    return m_Channel != nullptr && RunningAudio() != nullptr && m_Channel->isPlaying(&playing) == FMOD_OK && playing;
}

void AudioSource::SetSecPosition(double seconds)
{
    AudioClip* clip = m_AudioClip;
    if (m_Channel == nullptr || clip == nullptr)
        return;
    m_Channel->setPosition(uint32_t(SecondsOrZero(seconds) * double(clip->GetFrequency())));
}

// Tests and the data writers lay out and write the stored form directly.
template void AudioSource::Transfer(GenerateTypeTreeTransfer&);
template void AudioSource::Transfer(StreamedBinaryWrite<false>&);
template void AudioListener::Transfer(StreamedBinaryWrite<false>&);

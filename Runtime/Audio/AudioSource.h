#pragma once
// AudioListener and AudioSource, as far as playback needs them: a listener registers with the
// audio manager while enabled; a source plays its clip through the listener-volume output group,
// starting on the manager's next update (at once, at a DSP time or after a delay), pauses, stops,
// plays one-shots and, with "play on awake", starts when it is enabled in a playing world. The
// stored source is its output group, clip, play-on-awake, volume, pitch, loop and mute; the 3D
// settings, curves and filters are not kept yet. Main thread.
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class AudioListener : public Behaviour
{
    TAVLO_DECLARE_OBJECT(AudioListener, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioListener() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}
};

class AudioSource : public Behaviour
{
    TAVLO_DECLARE_OBJECT(AudioSource, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Plays the clip from its start: delay 0 at the next mix, else that many seconds later.
    void Play(double delaySeconds = 0);
    // time > 0 a point on the DSP-time scale, < 0 a delay, 0 at once (NaN and negative zero: 0).
    void PlayScheduled(double time);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Pause();
    void UnPause();
    void Stop();
    bool IsPlaying() const;
    // Seconds into the clip; negative and NaN seconds are 0.
    void SetSecPosition(double seconds);
    // The start clock the manager gave the channel when its schedule came due.
    void StartScheduled(uint64_t startClock);
    FMOD::Channel* GetChannel() const { return m_Channel; }

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1;
    float m_Pitch = 1;
    bool m_Loop = false;
    bool m_Mute = false;

private:
    FMOD::Channel* PrepareChannel(AudioClip& clip, float volumeScale);

    FMOD::Channel* m_Channel = nullptr;
    std::vector<FMOD::Channel*> m_OneShots;
    bool m_HasScheduledStart = false;
};

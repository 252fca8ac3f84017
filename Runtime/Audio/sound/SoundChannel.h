#pragma once
// One voice of a sound, asked for before or after its sound has loaded. A channel asked for while
// its sound loads (or while the kit could not start it) is pending: it records every setting it is
// given and replays them in a fixed order once the sound manager binds it to a kit voice (mute,
// loop, position, group, priority, the start, end and pause delays, 3D place and distances, then
// volume, pitch and pause).
// A bound channel passes each setting on at once. The sound manager owns channels; sources hold
// SoundChannel, a weak reference that reads as empty once the channel has ended (its voice
// finished, or it was stopped) and the manager's next update let it go. Main thread.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/sound/SoundManager.h"

class AudioSource;

class SoundChannelInstance : public std::enable_shared_from_this<SoundChannelInstance>
{
public:
    SoundChannelInstance(const SoundHandle& sound, bool paused);
    ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // The voice's settings, in the kit's own terms.
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused) const;
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume) const;
    FMOD_RESULT setPitch(float pitch);
    // The doppler shift of the moment, which multiplies the pitch the voice plays at (1 as made).
    FMOD_RESULT SetDopplerPitch(float factor);
    float GetDopplerPitch() const { return m_DopplerPitch; }
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(uint64_t startClock);
    FMOD_RESULT getDelay(uint64_t* startClock) const;
    // The start, end and pause clocks of the kit (a millisecond end is refused, as the kit does).
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low) const;
    FMOD_RESULT setMute(bool mute);
    // The position in sample frames or in milliseconds; the last one set before the voice is bound
    // is the one it starts from. One the kit is not ready for (a stream still filling) is taken
    // again by Update, and the call answers FMOD_OK.
    FMOD_RESULT setPosition(uint32_t frames);
    FMOD_RESULT getPosition(uint32_t* frames) const;
    FMOD_RESULT SetPositionMS(uint32_t milliseconds);
    FMOD_RESULT GetPositionMS(uint32_t* milliseconds) const;
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    // The kit is given the minimum at least 0 and the maximum at least that; pan level 0..1 and
    // spread 0..360 (what was asked for is kept as it was).
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT set3DConeOrientation(const FMOD_VECTOR* orientation);
    // The recorded orientation, the kit's once bound.
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation) const;
    FMOD_RESULT set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    // What the voice sends the kit's reverb; recorded while pending (a new voice sends at 0).
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const;
    // Whether the voice is silent for want of a kit channel; a pending one is.
    FMOD_RESULT isVirtual(bool* isVirtual) const;
    // A pending channel plays until it is stopped.
    FMOD_RESULT isPlaying(bool* playing) const;
    FMOD_RESULT stop();

    // Every frame (the sound manager's update), bound channels only: a position the kit was not
    // ready for is asked for again.
    void Update();

    bool IsPending() const { return m_Voice == nullptr; }
    // The source the voice plays for (null for none): the kit's rolloff asks it for the
    // attenuation, and it is told when the channel stops or goes (UnbindFromChannelInstance) and
    // when the voice turns virtual or real. A source clears it before it lets go of the voice.
    AudioSource* GetAudioSource() const { return m_AudioSource; }
    void SetAudioSource(AudioSource* source) { m_AudioSource = source; }
    // The channel behind a kit voice's user data, or null when the voice is not one of ours.
    static SoundChannelInstance* FromFMODChannel(FMOD::Channel* voice);
    bool IsStopped() const { return m_Stopped; }
    // The kit tells a bound channel of its voice's end (from the kit's update, on the main
    // thread): the sound manager then lets it go, and weak references read empty.
    static FMOD_RESULT FMODChannelCallback(FMOD::Channel* voice, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1,
                                           void* commanddata2);
    // The kit voice once bound; null while pending.
    FMOD::Channel* GetFMODChannel() const { return m_Voice; }
    // Binds the voice and gives it every setting recorded so far.
    void SetFMODChannel(FMOD::Channel* voice);
    const SoundHandle& GetSound() const { return m_Sound; }
    // True the first time the kit could not start it (so that a retry is reported once).
    bool TakeFirstStartFailure()
    {
        const bool first = !m_StartFailed;
        m_StartFailed = true;
        return first;
    }

private:
    void ApplyBufferedParameters();
    // The kit's answer to a position, FMOD_OK when it was not ready (kept for Update).
    FMOD_RESULT TakePosition(uint32_t kind, FMOD_RESULT result);
    FMOD_RESULT UpdatePitch();
    FMOD_RESULT ApplyMinMaxDistance();
    void Record(float& setting, uint32_t bit, float value)
    {
        setting = value;
        m_Recorded |= bit;
    }

    // Which recorded settings a bound voice is given.
    enum : uint32_t
    {
        kHasMode = 1 << 0,
        kHasPosition = 1 << 1,
        kHasGroup = 1 << 2,
        kHasPriority = 1 << 3,
        kHasDelay = 1 << 4,
        kHas3DPosition = 1 << 5,
        kHas3DVelocity = 1 << 6,
        kHasMinMax = 1 << 7,
        kHasPitch = 1 << 8,
        kHasPan = 1 << 9,
        kHasPanLevel = 1 << 10,
        kHasDopplerLevel = 1 << 11,
        kHasSpread = 1 << 12,
        kHasMute = 1 << 13,
        kHasEndDelay = 1 << 14,
        kHasPauseDelay = 1 << 15,
        kHasPositionMS = 1 << 16,
        kHasConeOrientation = 1 << 17,
        kHasConeSettings = 1 << 18,
        kHasReverb = 1 << 19,
    };

    SoundUserDataGeneric m_UserData;
    SoundHandle m_Sound;
    FMOD::Channel* m_Voice = nullptr;
    bool m_Stopped = false;
    bool m_StartFailed = false;
    uint32_t m_Recorded = 0;
    // kHasPosition or kHasPositionMS: set on the bound voice when the kit is ready for it.
    uint32_t m_RetryPosition = 0;
    bool m_Paused;
    float m_Volume = 1;
    float m_Pitch = 1;
    float m_DopplerPitch = 1;
    FMOD_MODE m_Mode = 0;
    uint32_t m_Position = 0;
    uint32_t m_PositionMS = 0;
    FMOD::ChannelGroup* m_Group = nullptr;
    int m_Priority = 128;
    uint64_t m_Delay = 0;
    uint64_t m_EndDelay = 0;
    uint64_t m_PauseDelay = 0;
    bool m_Mute = false;
    AudioSource* m_AudioSource = nullptr;
    FMOD_VECTOR m_3DPosition = {0, 0, 0};
    FMOD_VECTOR m_3DVelocity = {0, 0, 0};
    float m_MinDistance = 1;
    float m_MaxDistance = 10000;
    float m_Pan = 0;
    float m_PanLevel = 1;
    float m_DopplerLevel = 1;
    float m_Spread = 0;
    FMOD_VECTOR m_ConeOrientation = {0, 0, 0};
    float m_ConeInside = 360;
    float m_ConeOutside = 360;
    float m_ConeOutsideVolume = 1;
    FMOD_REVERB_CHANNELPROPERTIES m_Reverb = {0, 0, 0};
};

class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(const std::shared_ptr<SoundChannelInstance>& instance) : m_Instance(instance) {}
    // The channel, or null once it has ended and been let go (or for an empty reference).
    SoundChannelInstance* Get() const { return m_Instance.lock().get(); }
    SoundChannelInstance* operator->() const { return Get(); }
    bool IsValid() const { return !m_Instance.expired(); }
    // Whether it refers to that channel, also once the channel has gone.
    bool Refers(const std::weak_ptr<SoundChannelInstance>& channel) const
    {
        const std::weak_ptr<SoundChannelInstance> none;
        const auto same = [](const std::weak_ptr<SoundChannelInstance>& a, const std::weak_ptr<SoundChannelInstance>& b)
        { return !a.owner_before(b) && !b.owner_before(a); };
        return same(m_Instance, channel) && !same(m_Instance, none);
    }
    void Release() { m_Instance.reset(); }
    // Its kit voice; null while pending and once it reads as empty.
    FMOD::Channel* GetFMODChannel() const
    {
        const SoundChannelInstance* channel = Get();
        return channel != nullptr ? channel->GetFMODChannel() : nullptr;
    }
    // Compared with null, a reference is null once it reads as empty.
    bool operator==(std::nullptr_t) const { return !IsValid(); }
    SoundChannel& operator=(std::nullptr_t)
    {
        Release();
        return *this;
    }

private:
    std::weak_ptr<SoundChannelInstance> m_Instance;
};

#pragma once
// AudioListener and AudioSource, as far as playback needs them: a listener registers with the
// audio manager while enabled and moves the kit's 3D listener to its transform every frame; a
// source plays its clip in a group of its own under the listener-volume output group (or the one
// past it), starting on the manager's next update (at once, at a DSP time or after a delay),
// pauses, stops, plays one-shots and, with "play on awake", starts when it is enabled in a playing
// world; every frame it gives its voices its world position and velocity and the spatial blend
// and spread its curves give at their distance, and they are heard by their distance to the
// listener (its rolloff between its minimum and maximum distance), its stereo pan and their side
// of the listener. The stored source is its output group, clip, play-on-awake, volume, pitch, loop
// and mute; the other 3D settings, curves and filters are not kept yet. Main thread.
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"

class AudioManager;
class AudioMixerGroup;

class AudioListener : public AudioBehaviour
{
    TAVLO_DECLARE_OBJECT(AudioListener, AudioBehaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioListener() override;
    // Takes filters added to its object later into its chain.
    static void InitializeClass();
    void AddToManager() override;
    void RemoveFromManager() override;
    // Moves the kit's listener to the transform: every frame (the audio manager's update) in the
    // dynamic mode, in the fixed step in the fixed mode; automatic becomes one of them at the first.
    void Update() override;
    void FixedUpdate() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Moves the units of the game object's filters into the listener's filter group.
    void ApplyFilters();
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

protected:
    void ThreadedCleanup() {}

private:
    void DoUpdate();

    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    Vector3f m_Velocity = Vector3f(0, 0, 0);

public:
    // 0 automatic, 1 fixed, 2 dynamic.
    int m_VelocityUpdateMode = 0;

private:
    int ResolvedUpdateMode();
};

class AudioSource : public AudioBehaviour
{
    TAVLO_DECLARE_OBJECT(AudioSource, AudioBehaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioSource(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioSource() override;
    // A component added to the source's object joins its chain at once when it is a filter.
    static void InitializeClass();
    void Reset() override;
    // Volume 0..1, priority 0..256, pitch -3..3, doppler 0..5, minimum distance at least 0 and the
    // maximum beyond it; each curve of no keys gets its default, a one-key curve its value's range;
    // old data of a source that played a 2D clip stays 2D without reverb-zone send.
    void CheckConsistency() override;
    // Pushes the settings to the groups and voices of a source that is added to its manager.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AssignProps();
    // The rolloff curve of the first stored form: the volume over distance of the inverse law of
    // the rolloff factor, held within the volume range, in keys doubling in distance to the maximum.
    void CreateOpenALRolloff(float rolloffFactor, float minVolume, float maxVolume);
    bool IsLoadedFromOldVersion() const { return m_LoadedFromOldVersion; }
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;
    // Finished one-shots are let go (every frame, from the audio manager's update).
    // In the dynamic update mode every frame, in the fixed mode every fixed step (automatic becomes
    // fixed under a rigid body, else dynamic, at the first): each voice's place and velocity (a
    // rigid body's, else from the last place), the low-pass cutoff of the object's low-pass filter,
    // spatial blend, spread and pan, reverb send, doppler pitch and the spatializer's data, all at
    // the distance to the listener, then the volume.
    void Update() override;
    void FixedUpdate() override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Plays the clip from its start: delay 0 at the next mix, else that many seconds later. A
    // paused voice is resumed instead, a voice waiting for the manager's update among them.
    void Play(double delaySeconds = 0);
    // time > 0 a point on the DSP-time scale, < 0 a delay, 0 at once (NaN and negative zero: 0).
    void PlayScheduled(double time);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Pause();
    void UnPause();
    // Ends the main voice and, with stopOneShots, the one-shots; the source leaves the manager's
    // lists once no one-shot plays.
    void Stop(bool stopOneShots = true);
    // Waiting for the manager's update to start, or playing one-shots, while the script has not
    // paused the source; otherwise whether the main voice plays and is not paused.
    bool IsPlaying() const;
    bool IsPlayingScripting() const { return IsPlaying(); }
    // Seconds into the clip, for the main voice and the next play (negative and NaN seconds are
    // 0; without a clip the next play starts at 0).
    void SetSecPosition(double seconds);
    // Where the main voice is in its clip, in seconds; without one, where the next play starts.
    float GetSecPosition() const;

    // The settings a script changes: stored, and given to the voices that play at once (a
    // one-shot's volume is the source's times its own scale; it never loops).
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int GetPriority() const { return m_Priority; }
    // The kit takes 0 (most important) to 256.
    void SetPriority(int priority);
    // The 3D settings, kept as given within their ranges and given to every voice at once: the
    // 2D pan (-1..1), the share of 3D in what is heard (spatial blend 0 plays it as 2D, 1 fully
    // 3D), the distances of the attenuation (minimum at least 0, maximum at least the minimum),
    // the share of the doppler shift (0..5) and the spread in degrees (0..360).
    float GetStereoPan() const { return m_Pan2D; }
    void SetStereoPan(float pan);
    // The first key of the spatial-blend curve (which a set makes its only key).
    float GetSpatialBlendMix() const;
    void SetSpatialBlendMix(float blend);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    // 0 logarithmic (the inverse law), 1 linear to silence at the maximum distance, 2 custom
    // (its curve is not read yet: heard as 0); stored unchecked.
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetSpread() const;
    void SetSpread(float degrees);
    // Past the listener's volume: the voices play in the group the listener's volume leaves alone.
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore);
    // The source's two groups: its voices play in the dry group, which hangs below the wet group
    // (whose units are the object's filters, in component order) and that below the output group;
    // with BypassEffects the dry group hangs below the output group directly. A spatializer unit
    // (Spatialize, with a spatializer named in the settings and loaded) sits on the dry group, or
    // after the filters on the wet group with SpatializePostEffects (and not BypassEffects).
    // Made at the first play; gone with the kit that made them.
    void CreateFMODGroups();
    // Hangs the groups as the flags say and applies the filters.
    void ConfigureFMODGroups();
    // Moves the units of the object's filters (and the spatializer's) onto the groups.
    void ApplyFilters();
    // The units of the object's built-in and script filters, in component order (a script filter's
    // made when first asked for with create); false when there are none.
    bool GetFilterComponents(std::vector<FMOD::DSP*>& units, bool create = true) const;
    // With the manager's effect virtualisation (or force), the spatializer and filter units run
    // only while a voice is real (filters never while BypassEffects).
    void UpdateEffectVirtualizationState(bool force);
    // A voice's channel stops or goes: the main voice is forgotten with its schedule, a one-shot's
    // entry is freed.
    void UnbindFromChannelInstance(const std::weak_ptr<SoundChannelInstance>& channel);
    // The voices play on while the listener is paused (those already paused by it resume).
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore);
    // Each voice pauses when the source is paused, the application is, or the listener is and the
    // source does not ignore it; the start and end clocks move on by a pause's length.
    void UpdatePauseState();
    // Past the listener's effects: the voices play in the output groups the listener's filters
    // leave alone. The two other bypasses are kept for the source's filters and reverb zones.
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    void SetBypassListenerEffects(bool bypass);
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    void SetBypassReverbZones(bool bypass);
    // The first key of the reverb-zone send curve (which a set makes its only key, 0..1.1).
    float GetReverbZoneMix() const;
    void SetReverbZoneMix(float mix);
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    bool GetSpatializePostEffects() const { return m_SpatializePostEffects; }
    void SetSpatializePostEffects(bool post);
    // A parameter of the source's spatializer unit; false without one.
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value) const;
    // The main voice starts, or ends, at that time on the manager's DSP-time scale, to the
    // sample; nothing without a main voice.
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    // The attenuation by rolloff mode at a distance (0..1): 0 the inverse law from the minimum
    // distance (scaled by the manager's rolloff scale, no cut-off), 1 linear to the maximum,
    // 2 the custom curve over distance / maximum; other modes 1.
    float EvaluateAttenuationCurve(float distance) const;
    // At the distance to the listener (0 without one).
    float CalculateDistanceAttenuation() const;
    // The kit's 3D rolloff: the attenuation of the source a voice plays for, 1 for other voices.
    static float rolloffCallback(FMOD::Channel* channel, float distance);
    // Makes the kit work out every voice's attenuation again (after a change of the rolloff curve).
    void ForceRolloffCurveEvaluation();
    // The last count samples the source's voices gave out on one channel, or their spectrum in
    // count bins through the window (see FMOD::ChannelGroup); zeros before its first play. What
    // the kit cannot do is logged and writes nothing.
    void GetOutputData(float* samples, int count, int channel);
    void GetSpectrumData(float* samples, int count, int channel, FMOD_DSP_FFT_WINDOW window);
    // The curves over the distance to the listener divided by the maximum distance: attenuation
    // (custom rolloff), spatial blend, reverb-zone mix and spread (a fraction of 360 degrees).
    // Each frame the voices get the spatial blend and spread the curves give at their distance.
    using Curve = AnimationCurveTpl<float>;
    enum CurveType
    {
        kCustomRolloff = 0,
        kSpatialBlend = 1,
        kReverbZoneMix = 2,
        kSpread = 3,
        kCurveTypeCount
    };
    const Curve& GetCustomCurve(CurveType type) const { return m_Curves[type]; }
    // A different curve is stored with its times scaled to end at 1 (one ending at time 0 or
    // before is stored as given); the rolloff curve's makes the kit work out the attenuation anew.
    void SetCustomCurve(CurveType type, const Curve& curve);
    void SetCustomRolloffCurve(const Curve& curve) { SetCustomCurve(kCustomRolloff, curve); }
    void SetCustomSpatialBlendCurve(const Curve& curve) { SetCustomCurve(kSpatialBlend, curve); }
    void SetCustomReverbZoneMixCurve(const Curve& curve) { SetCustomCurve(kReverbZoneMix, curve); }
    void SetCustomSpreadCurve(const Curve& curve) { SetCustomCurve(kSpread, curve); }
    const Curve& GetCustomRolloffCurve() const { return m_Curves[kCustomRolloff]; }
    // New copies, the caller's to delete.
    Curve* GetCustomRolloffCurveCopy() const { return new Curve(m_Curves[kCustomRolloff]); }
    Curve* GetCustomSpatialBlendCurveCopy() const { return new Curve(m_Curves[kSpatialBlend]); }
    Curve* GetCustomReverbZoneMixCurveCopy() const { return new Curve(m_Curves[kReverbZoneMix]); }
    Curve* GetCustomSpreadCurveCopy() const { return new Curve(m_Curves[kSpread]); }
    // The reverb send in millibels of a reverb-zone mix: -10000 when the source sends nothing.
    static int ReverbZoneRoom(bool sends, float mix);
    // Whether every voice is silent for want of a kit channel (true without a voice).
    bool AreAllChannelsVirtual() const;
    // Sample frames into the clip of the main voice; without one, where the next play starts.
    uint32_t GetSamplePosition() const;
    void SetSamplePosition(uint32_t frames);
    // A different clip stops the main voice and the one-shots.
    void SetAudioClip(AudioClip* clip);
    // The start clock the manager gave the channel when its schedule came due.
    void StartScheduled(uint64_t startClock);
    // The main voice's kit voice; null without one and while it waits for its sound.
    FMOD::Channel* GetChannel() const { return m_Channel.GetFMODChannel(); }
    const SoundChannel& GetSoundChannel() const { return m_Channel; }

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1;
    float m_Pitch = 1;
    bool m_Loop = false;
    bool m_Mute = false;
    // Not stored yet: the defaults of a new source (a reset one plays as 2D).
    float m_MinDistance = 1;
    float m_MaxDistance = 500;
    int m_Priority = 128;
    float m_Pan2D = 0;
    float m_DopplerLevel = 1;
    int m_RolloffMode = 0;
    // By CurveType; a new source is fully 3D, without spread, with an empty rolloff curve.
    Curve m_Curves[kCurveTypeCount];
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    TavloAudioSpatializerData* m_SpatializerData = nullptr;
    // 0 automatic, 1 fixed, 2 dynamic; scripts set it unchecked.
    int m_VelocityUpdateMode = 0;
    // The mixer group the source outputs into; null routes into the audio manager's groups.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioMixerGroup> GetOutputAudioMixerGroup() const { return m_OutputAudioMixerGroup; }
    // Stored when different, then the source routes again.
    void SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group);

private:
    SoundChannel PrepareChannel(AudioClip& clip, float volumeScale);
    // Without a clip the first filter of the object plays as the main voice, when it is a script's.
    SoundChannel PlayFilterAsVoice(AudioManager& audio);
    // Gives a new voice the source's group, owner and settings.
    void ConfigureVoice(const SoundChannel& channel, float volumeScale, bool ownSound);
    float VoiceVolume(float volumeScale) const;
    // Every voice: the main one and the one-shots.
    template<class Function>
    void ForEachVoice(Function function) const;
    // The 3D settings as the kit takes them, to one voice.
    void Apply3DSettings(const SoundChannel& voice) const;
    // A curve's value at a distance: over distance / maximum distance, or the first key's value
    // for a one-key curve or without a maximum distance.
    float CurveValueAt(const Curve& curve, float distance) const;
    // From the transform to the listener's last place; 0 without a listener.
    float ListenerDistance() const;
    // The distance of the last parameter update.
    float m_ListenerDistance = 0;
    int ResolvedUpdateMode();
    void Update3DPanParameters(const SoundChannel& voice, float distance) const;
    void UpdateDoppler(const SoundChannel& voice, float distance, const Vector3f& position,
                       const Vector3f& velocity) const;
    void UpdateSpatializer();
    // The spatializer's input level (its input connection's mix).
    void SetSpatializePostEffectsGain(float gain);
    FMOD::ChannelGroup* OutputGroup() const;
    // The dry group when it is of the running kit (null otherwise, the groups then forgotten).
    FMOD::ChannelGroup* DryGroup();
    // Releases the groups and the spatializer unit.
    void ReleaseGroups();
    // The send to the kit's reverb from the reverb-zone curve at the distance, in millibels.
    void UpdateReverbZoneMix(const SoundChannel& voice, float distance) const;
    FMOD::ChannelGroup* m_dryGroup = nullptr;
    FMOD::ChannelGroup* m_wetGroup = nullptr;
    uint32_t m_GroupsGeneration = 0;
    // Position and velocity of every voice from the transform.
    void UpdateParameters();
    void UpdateParameters(const SoundChannel& voice, const Vector3f& position, const Vector3f& velocity);

    Vector3f m_LastPosition = Vector3f(0, 0, 0);

    // Read from a stored form before the fourth.
    bool m_LoadedFromOldVersion = false;
    // Where the next play starts the clip, in its sample frames.
    uint32_t m_SamplePosition = 0;
    SoundChannel m_Channel;
    // The script filter's unit the main voice plays, while it does.
    FMOD::DSP* m_PlayingDSP = nullptr;
    struct OneShot
    {
        SoundChannel channel;
        float volumeScale;
    };
    std::vector<OneShot> m_OneShots;
    void SetScheduledDelay(FMOD_DELAYTYPE type, double time);
    void CorrectScheduledTimeAfterUnpause(uint64_t ticks);
    // Gives each voice the source as its owner (null to let go of them).
    void ClaimVoice(const SoundChannel& voice, AudioSource* owner) const;
    bool m_HasScheduledStartDelay = false;
    bool m_HasScheduledEndDelay = false;
    // Pause asked for by Pause; the listener's and the application's are the manager's.
    bool m_Paused = false;
    // The kit clock at which the manager's pause paused the source; 0 while not paused by it.
    uint64_t m_PauseStartDSPClock = 0;
};

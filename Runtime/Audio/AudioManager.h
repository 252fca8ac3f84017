#pragma once
// AudioManager: the project's audio settings (manager-context slot 3) and the owner of the audio
// kit's system for the whole run. Loading the settings starts the kit with them (clamped), builds
// the fixed tree of output groups every sound plays into, and from then on the manager keeps the
// DSP clock, the pause bookkeeping (DSP time stands still while audio is paused) and the start
// clocks of scheduled sources. "m_DisableAudio" keeps the kit from ever starting. Main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"

#include <atomic>

// The host clock record that the engine's own units see: the DSP clock in output samples (advanced
// by the master unit on the mixer thread by every block that passes the master group), flags (bit 0
// once the audio manager has updated, bit 1 while the player is paused), and the output rate and
// DSP buffer length (written by the main thread). Single words, read without a lock.
struct AudioMasterDSPInternal
{
    std::atomic<uint64_t> dspClock{0};
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferSize{0};
};
extern AudioMasterDSPInternal g_AudioMasterDSPInternal;

class SoundManager;
class SoundHandle;
class AudioClip;
class AudioSource;
class AudioEffectInternalDefinition;
class AudioListener;
class AudioReverbZone;
class AudioMixer;
class AudioCustomFilter;
class AudioScriptBufferManager;
class GameObject;

// The configuration scripts see and replace, as five 32-bit integers.
struct AudioConfigurationScripting
{
    int speakerMode;
    int dspBufferSize;
    int sampleRate;
    int numRealVoices;
    int numVirtualVoices;
};

class AudioManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(AudioManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioManager() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Every setting into its range (bounds inclusive).
    void CheckConsistency() override;
    void Reset() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Starts the kit; false when audio is disabled or start-up failed (a failed output setup
    // disables audio for the rest of the run).
    bool InitFMOD();
    // Tears down what lives in the kit and closes the system.
    void CloseFMOD();
    // Moves every "SFX Reverb" unit that feeds the unit above the master group's head to below the
    // head, so that the master's level and units act on the reverb like on every other sound.
    void FixMasterGroupRouting();
    // True for FMOD_OK; otherwise records the kit's text and the code as the last error and logs
    // the message followed by that text.
    bool ValidateFMODResult(FMOD_RESULT result, const char* message);

    // Scheduled sources start, the listeners then the sources move, the kit updates, then the
    // sound manager.
    void Update();
    // The listeners that update in the fixed step move.
    void FixedUpdate();
    // How a listener or source of the object follows its velocity when it says automatic: 1 (the
    // fixed step) under a rigid body (on the object or an ancestor), else 2 (every frame).
    static int GetAutomaticUpdateMode(const GameObject* object);

    // A source's start waits for the next update (time as for ScheduledStartClock).
    void ScheduleSource(AudioSource* source, double time);
    void UnScheduleSource(AudioSource* source);
    // Whether the source waits in the scheduled list for the next update.
    bool IsScheduled(const AudioSource* source) const;
    // Sources that play; each is given its 3D place every frame.
    void AddAudioSource(AudioSource* source);
    // Also drops a pending schedule.
    void RemoveAudioSource(AudioSource* source);
    // Reverb zones move with their transforms every update; they let go of their kit reverbs when
    // the kit closes.
    void AddAudioReverbZone(AudioReverbZone* zone);
    void RemoveAudioReverbZone(AudioReverbZone* zone);
    // Mixers advance once a frame in the order they registered (a mixer registered again moves last).
    void AddAudioMixer(AudioMixer* mixer);
    void RemoveAudioMixer(AudioMixer* mixer);
    // Cleans up every registered mixer whose output group belongs to the mixer.
    void CleanupDependentMixers(AudioMixer* mixer);
    // The sources routed into a group of the mixer (every source with null) route again.
    void RebindAudioSourcesToMixer(AudioMixer* mixer);
    const std::vector<AudioMixer*>& GetAudioMixers() const { return m_Mixers; }
    void AddAudioListener(AudioListener* listener);
    void RemoveAudioListener(AudioListener* listener);
    // The listener registered last, or null.
    AudioListener* GetAudioListener() const { return m_Listeners.empty() ? nullptr : m_Listeners.back(); }
    // The kit's listener: it receives them as position, velocity, forward and up.
    void UpdateListener(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                        const Vector3f& forward);

    void SetApplicationPause(bool paused);
    void SetListenerPause(bool paused);
    bool GetListenerPause() const { return m_IsListenerPaused; }
    bool ShouldSourcePause(bool ignoresListenerPause) const
    {
        return m_IsApplicationPaused || (m_IsListenerPaused && !ignoresListenerPause);
    }
    // Seconds of audio mixed, less the time spent paused; 0 without a system.
    double GetDSPTime() const;
    // The kit's own clock in output samples; 0 without a system.
    uint64_t GetRealDSPTime() const;
    // Kit clock ticks spent paused so far.
    uint64_t GetPausedDSPTicks() const { return m_PausedDSPTicks; }
    // The kit clock a scheduled start becomes: a positive time is a point on the DSP-time scale,
    // a negative one a delay after clockAtPass, 0 no delay (returned as 0). Negative zero, NaN
    // and infinite times are no delay.
    uint64_t ScheduledStartClock(double time, uint64_t clockAtPass) const;
    int GetSpeakerCount() const;
    int GetNumDevices() const;

    float GetVolume() const { return m_ListenerVolume; }
    void SetVolume(float volume);
    bool IsAudioDisabled() const { return m_DisableAudio; }

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    // Counts the kit's closes: groups made before the last one are gone with it.
    uint32_t GetSystemGeneration() const { return m_SystemGeneration; }
    // Present while the kit runs.
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    // The managed arrays through which samples reach scripts; made on first request (main thread).
    AudioScriptBufferManager& GetScriptBufferManager();
    // After the scripting domain reloaded: the script arrays are made again in it.
    void DidReloadDomain();
    // Script filters alive: their units go before the kit closes and come again when next asked for.
    void AddCustomFilter(AudioCustomFilter* filter);
    void RemoveCustomFilter(AudioCustomFilter* filter);
    // The running configuration; zeros without a system.
    AudioConfigurationScripting GetConfiguration() const;
    // Takes the record as the settings (checked) and restarts the kit; false without a system or
    // when the restarted kit did not start.
    bool SetConfiguration(const AudioConfigurationScripting& configuration);
    // Closes and starts the kit again and rebuilds the clips, sources, listeners' filters and reverb
    // zones on it; then tells of the new configuration.
    void ShutdownReinitializeAndReload();
    // Tells the engine's callbacks and the scripts (AudioSettings.InvokeOnAudioConfigurationChanged)
    // of a pending configuration change, at most two levels deep.
    void HandlePendingAudioConfigurationCallback();
    // The kit's system callback: sound creation is bracketed by the sound manager's hooks; a
    // changed device list moves the output back to the device chosen last (restarting audio at the
    // end of the next frame when that fails).
    static FMOD_RESULT systemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1,
                                      void* commanddata2);
    // Moves the output to the driver of the GUID (null or zeros: the system's default, driver 0),
    // raising the configuration-changed notice with the device changed; false when no driver has
    // it or the device cannot be opened (the previous driver then selected again).
    bool SetActiveOutputDriver(const FMOD_GUID* guid);
    const FMOD_GUID& GetActiveOutputDriverGUID() const { return m_ActiveOutputDriverGUID; }
    // The microphone recording starts on by default (null: none, zeros).
    void SetDefaultMicrophoneDriver(const FMOD_GUID* guid)
    {
        m_DefaultMicrophoneDriverGUID = guid != nullptr ? *guid : FMOD_GUID{};
    }
    const FMOD_GUID& GetDefaultMicrophoneDriverGUID() const { return m_DefaultMicrophoneDriverGUID; }

    // Microphones: the kit's record drivers by display name (a name taken already gets " 1", " 2",
    // ...: alike devices stay apart), listed anew by every call; empty without a system or without
    // the microphone authorization.
    std::vector<std::string> GetRecordDevices();
    // The driver of the listed name; any other name selects the default microphone's driver (else
    // driver 0); -1 when there is no driver.
    int GetMicrophoneDeviceIDFromName(const std::string& name);
    // Records from the driver into a new clip named "Microphone" of one channel at the frequency,
    // lengthSec long, once or round and round; its instance identifier, or 0 (logged) for a length
    // or frequency below 1, a sound that cannot be made and a recording that does not start.
    int StartRecord(int deviceID, bool loop, int lengthSec, int frequency);
    bool EndRecord(int deviceID);
    bool IsRecording(int deviceID) const;
    unsigned int GetRecordPosition(int deviceID) const;
    void GetDeviceCaps(int deviceID, int* minFrequency, int* maxFrequency);
    // The user sound a recording goes into: one channel, the driver's best format, frequency ×
    // lengthSec samples (a length over the kit's 32 bits is refused); empty (logged) on failure.
    SoundHandle CreateSound(int deviceID, int lengthSec, int frequency, AudioClip* clip);
    bool IsResetRequested() const { return m_ResetRequested; }
    // The output driver's speaker mode as read at start-up (stereo before any start).
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    int m_ProfilerCaptureFlags = 1;
    // A spatializer plug-in is named in the settings.
    bool RequiresCustomSpatializer() const { return !m_SpatializerPlugin.empty(); }
    // The loaded spatializer of exactly that name, or null (and "").
    AudioEffectInternalDefinition* GetCurrentSpatializerDefinition() const;
    const char* GetCurrentSpatializerDefinitionName() const;
    const std::string& GetLastErrorString() const { return m_LastErrorString; }
    FMOD_RESULT GetLastError() const { return m_LastError; }
    int GetActiveSampleRate() const { return m_ActiveSampleRate; }
    int GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }

    // The stored settings.
    float m_Volume = 1;
    float m_RolloffScale = 1;
    float m_DopplerFactor = 1;
    int m_DefaultSpeakerMode = 2;
    int m_SampleRate = 0;
    int m_DSPBufferSize = 0;
    int m_VirtualVoiceCount = 512;
    int m_RealVoiceCount = 32;
    core::string m_SpatializerPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;

    // Which output the kit is asked for first; the null output is always the fallback. Tests and
    // headless hosts may choose the null output outright.
    static void SetPreferredOutput(FMOD_OUTPUTTYPE output);
    // Told of the output and driver in use once the kit has started (the Linux player prints
    // them); null for none.
    using OutputReporter = void (*)(FMOD::System* system, int driver);
    static void SetOutputReporter(OutputReporter reporter);

private:
    bool InitNormal();
    // A pause begun or ended: the DSP clock it began at, or the ticks it lasted.
    void UpdatePauseClock();
    bool CreateGroups();
    void ReleaseGroups();

    float m_ListenerVolume = 1;
    uint32_t m_SystemGeneration = 0;
    bool m_IsListenerPaused = false;
    bool m_IsApplicationPaused = false;
    FMOD::System* m_FMODSystem = nullptr;
    SoundManager* m_SoundManager = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVol = nullptr;
    // On the master group: counts the blocks into the host clock record.
    FMOD::DSP* m_MasterDSP = nullptr;
    int m_DriverSpeakerMode = 2;
    // The kit's capability bits of the driver in use.
    unsigned int m_DriverCaps = 0;
    int m_ActiveSpeakerMode = 2;
    int m_ActiveSampleRate = 0;
    int m_ActiveDSPBufferSize = 0;
    int m_ActiveVirtualVoiceCount = 512;
    int m_ActiveRealVoiceCount = 32;
    bool m_ActiveVirtualizeEffects = false;
    std::string m_LastErrorString;
    FMOD_RESULT m_LastError = FMOD_OK;
    uint64_t m_PausedDSPTicks = 0;
    uint64_t m_PauseStartDSPClock = 0;
    uint32_t m_DefaultDSPBufferLength = 0;
    bool m_ConfigurationChangePending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    FMOD_GUID m_ActiveOutputDriverGUID = {};
    FMOD_GUID m_DefaultMicrophoneDriverGUID = {};
    std::map<std::string, int> m_MicrophoneDevices;
    // Why the last device switch failed (FMOD_OK when no driver had the GUID).
    FMOD_RESULT m_LastDriverSwitchResult = FMOD_OK;
    int m_ConfigurationCallbackDepth = 0;
    std::vector<std::pair<AudioSource*, double>> m_ScheduledSources;
    std::vector<AudioListener*> m_Listeners;
    std::vector<AudioCustomFilter*> m_CustomFilters;
    std::unique_ptr<AudioScriptBufferManager> m_ScriptBufferManager;
    std::vector<AudioSource*> m_Sources;
    std::vector<AudioReverbZone*> m_ReverbZones;
    std::vector<AudioMixer*> m_Mixers;
};

// Logs the failed-call form "%s(%d) : Error executing %s (%s)" for a kit call whose failure the
// code goes on past: the source file, the line, the call as written and the kit's text.
void LogFMODFailedCall(FMOD_RESULT result, const char* file, int line, const char* call);

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();

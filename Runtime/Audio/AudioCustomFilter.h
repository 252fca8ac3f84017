#pragma once
// A script behaviour with OnAudioFilterRead as an audio filter: a unit of the kit whose read, on the
// mixer thread, hands each block to the script through one shared managed float array and copies
// the script's result back. The buffer manager owns that array (and the one script-fed clips read
// into), allocated once and shortened in place to each block's size.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Mono/ScriptingHandles.h"

class AudioListener;
class AudioScriptBufferManager;
class AudioSource;
class MonoBehaviour;
struct MonoArray;
struct MonoDomain;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Makes the unit (bypassed) unless audio is off, and takes the current domain.
    void Init();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Stops the source that plays the unit as its sound, then releases the unit (once the release
    // returns the mixer thread no longer reads it).
    void Cleanup();
    // Waits while the mixer thread is inside the script's call.
    void WaitForScriptCallback() const;
    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    // The bypass the unit had when it was last released (a new unit starts bypassed).
    bool GetSavedBypassState() const { return m_SavedBypassState; }

    static FMOD_RESULT readCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length,
                                    int inchannels, int outchannels);

    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;

private:
    MonoDomain* m_Domain = nullptr;
    // The audio manager's, taken on the main thread for the mixer thread's reads.
    std::atomic<AudioScriptBufferManager*> m_Buffers{nullptr};
    FMOD::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    std::atomic<bool> m_InScriptCallback{false};
    // A new unit starts bypassed; one made again after the kit restarted takes its old state.
    bool m_SavedBypassState = true;
};

class AudioScriptBufferManager
{
public:
    AudioScriptBufferManager();
    ~AudioScriptBufferManager();
    AudioScriptBufferManager(const AudioScriptBufferManager&) = delete;
    AudioScriptBufferManager& operator=(const AudioScriptBufferManager&) = delete;

    // Allocates both arrays (filter lock, then PCM lock) unless audio is off, letting go of any
    // held before.
    void Init();
    // The array with its visible length set to count in place; null (nothing handed out) when the
    // arrays are absent or count is negative or more than the array holds.
    MonoArray* GetPCMReadArray(int count);
    MonoArray* GetDSPFilterArray(int count);
    // Restores the arrays' lengths and lets them go.
    void BeforeDomainReload();
    void Cleanup() { BeforeDomainReload(); }
    void DidReloadDomain() { Init(); }

    int GetDSPFilterArrayLength() const { return m_DSPFilterArrayLength; }
    int GetPCMReadArrayLength() const { return m_PCMReadArrayLength; }
    MonoArray* GetDSPFilterArrayObject() const { return m_DSPFilterArray; }

    // Held by a script filter's whole read; every script filter shares it.
    std::mutex m_DSPFilterArrayMutex;
    // Held by a script-fed clip's reader while it uses its array.
    std::mutex m_PCMReadArrayMutex;

    static constexpr int kPCMReadArrayLength = 4096;

private:
    MonoArray* m_PCMReadArray = nullptr;
    ScriptingGCHandle m_PCMReadArrayHandle = kInvalidScriptingGCHandle;
    int m_PCMReadArrayLength = 0;
    MonoArray* m_DSPFilterArray = nullptr;
    ScriptingGCHandle m_DSPFilterArrayHandle = kInvalidScriptingGCHandle;
    int m_DSPFilterArrayLength = 0;
};

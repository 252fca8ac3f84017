/*
 * Runs a script behaviour as an audio filter unit and manages the two managed float arrays that
 * audio code lends to scripts. AudioCustomFilter makes the unit with itself as user data, so the
 * static read callback can get back to the filter, its behaviour and the buffer manager. A script
 * read takes the filter array's mutex, sets the visible length to the block, copies the input in,
 * calls the script and copies the result out. One array serves every filter, so the mutex must
 * stay held from the resize to the last copy.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"

namespace
{
// Null covers three cases: no manager, audio disabled, or a manager without an FMOD system.
// Callers need one check before they use the system.
AudioManager* RunningScriptAudio()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && !audio->IsAudioDisabled() && audio->GetFMODSystem() != nullptr ? audio : nullptr;
}

void LogScriptFilterCall(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        LogFMODFailedCall(result, "Runtime/Audio/AudioCustomFilter.cpp", line, call);
}

// memmove keeps the copy right even if the blocks overlap; equal pointers mean the samples are
// already in place.
void PassBlockOn(const float* in, float* out, size_t count)
{
    if (in != out && count != 0)
        std::memmove(out, in, count * sizeof(float));
}
} // namespace

// --- AudioCustomFilter

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    // Registration does not depend on Init: with audio off the filter is still registered, just
    // without a unit.
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->AddCustomFilter(this);
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
    if (AudioManager* audio = GetAudioManagerPtr())
        audio->RemoveCustomFilter(this);
}

void AudioCustomFilter::Init()
{
    AudioManager* audio = RunningScriptAudio();
    if (audio == nullptr)
        return;
    // An existing unit is kept, so a repeated Init only renews the buffer manager and the domain.
    if (m_DSP == nullptr)
    {
        FMOD_DSP_DESCRIPTION dspdesc = {};
        dspdesc.read = &AudioCustomFilter::readCallback;
        dspdesc.userdata = this;
        const FMOD_RESULT made = audio->GetFMODSystem()->createDSP(&dspdesc, &m_DSP);
        if (made != FMOD_OK)
        {
            LogScriptFilterCall(made, __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)");
            m_DSP = nullptr;
            return;
        }
        // For the first unit the saved state is true. After a Cleanup it is what getBypass
        // reported, so a unit that was active comes back active.
        m_DSP->setBypass(m_SavedBypassState);
    }
    // Stored once the unit exists; a read that still finds null here passes its block on
    // unchanged.
    m_Buffers = &audio->GetScriptBufferManager();
    m_Domain = scripting_domain_get();
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    // The bypass has to be read before the release, while there is still a unit to ask.
    m_DSP->getBypass(&m_SavedBypassState);
    LogScriptFilterCall(m_DSP->release(), __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

void AudioCustomFilter::WaitForScriptCallback() const
{
    // Polls in 10 ms steps, so the return can lag the end of the call by about that much. Must not
    // be called from within the script's own call, because the flag drops only after that call
    // returns.
    while (m_InScriptCallback.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FMOD_RESULT AudioCustomFilter::readCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                            unsigned int length, int inchannels, int outchannels)
{
    (void)outchannels;
    void* data = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&data) != FMOD_OK ||
        data == nullptr)
        return FMOD_OK;
    auto* filter = static_cast<AudioCustomFilter*>(data);
    MonoBehaviour* behaviour = filter->m_Behaviour;
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return FMOD_OK;
    // 1024 frames of 2 channels give 2048 floats. The 64-bit product cannot overflow, and a
    // negative channel count is taken as 0.
    const uint64_t wanted = uint64_t(length) * uint64_t(inchannels > 0 ? inchannels : 0);
    AudioScriptBufferManager* buffers = filter->m_Buffers.load();
    if (buffers == nullptr || wanted > uint64_t(INT32_MAX))
    {
        PassBlockOn(inbuffer, outbuffer, size_t(wanted));
        return FMOD_OK;
    }
    const int count = int(wanted);
    // Raised before the thread is attached and the mutex is taken, so WaitForScriptCallback covers
    // those steps too.
    filter->m_InScriptCallback = true;
    ThreadId attached = ThreadId();
    const bool onMainThread = Thread::CurrentThreadIsMainThread();
    // On the main thread attached keeps its default value, and so nothing is detached at the end.
    if (!onMainThread)
        attached = AttachScriptingThread(filter->m_Domain);
    {
        std::lock_guard<std::mutex> lock(buffers->m_DSPFilterArrayMutex);
        MonoArray* array = onMainThread || attached != ThreadId() ? buffers->GetDSPFilterArray(count) : nullptr;
        if (array == nullptr)
        {
            // Without a thread, an array or room in it the script is not called: the input goes on.
            PassBlockOn(inbuffer, outbuffer, size_t(count));
        }
        else
        {
            float* elements = static_cast<float*>(scripting_array_element_ptr(array, 0, sizeof(float)));
            if (count != 0)
                std::memcpy(elements, inbuffer, size_t(count) * sizeof(float));
            // The script changes the array it was given, so the result is read from the same
            // elements, and only when the call reports success.
            if (behaviour->CallAudioFilterRead(array, inchannels) && count != 0)
                std::memcpy(outbuffer, elements, size_t(count) * sizeof(float));
        }
    }
    filter->m_InScriptCallback = false;
    if (attached != ThreadId())
        DetachScriptingThread(attached);
    return FMOD_OK;
}

// --- AudioScriptBufferManager

namespace
{
// A pinned float array of the runtime, and its handle; null without a runtime.
MonoArray* NewPinnedFloatArray(int length, ScriptingGCHandle& handle)
{
    ScriptingManager* scripting = GetScriptingManagerPtr();
    if (scripting == nullptr || scripting->GetCommonClasses().floatSingle == nullptr || length <= 0)
        return nullptr;
    MonoArray* array = scripting_array_new(scripting->GetCommonClasses().floatSingle, sizeof(float), uint64_t(length));
    if (array == nullptr)
        return nullptr;
    handle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(array));
    return array;
}

// Overwrites the length word inside the array object. The elements stay in place and nothing is
// allocated, so the block size can change on the mixer thread.
void SetVisibleArrayLength(MonoArray* array, int count)
{
    uint32_t* word = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(array) + kScriptingArrayLengthOffset);
    if (*word != uint32_t(count))
        *word = uint32_t(count);
}

// With 2048 elements allocated, a count of 1024 returns the array showing 1024, while 4096 returns
// null.
MonoArray* HandOutArray(MonoArray* array, int allocated, int count)
{
    // Nothing past the allocation is ever shown to a script.
    if (array == nullptr || count < 0 || count > allocated)
        return nullptr;
    SetVisibleArrayLength(array, count);
    return array;
}

// The full length goes back before the handle is freed, since the runtime works out an array's
// size from that word. The caller updates its own stored length.
void ForgetArray(MonoArray*& array, ScriptingGCHandle& handle, int allocated)
{
    if (array != nullptr)
        SetVisibleArrayLength(array, allocated);
    scripting_gchandle_free(handle);
    array = nullptr;
    handle = kInvalidScriptingGCHandle;
}
} // namespace

AudioScriptBufferManager::AudioScriptBufferManager()
{
    Init();
}

AudioScriptBufferManager::~AudioScriptBufferManager()
{
    Cleanup();
}

void AudioScriptBufferManager::Init()
{
    AudioManager* audio = RunningScriptAudio();
    if (audio == nullptr)
        return;
    std::lock_guard<std::mutex> filterLock(m_DSPFilterArrayMutex);
    std::lock_guard<std::mutex> pcmLock(m_PCMReadArrayMutex);
    uint32_t blockFrames = 0;
    int blockCount = 0;
    audio->GetFMODSystem()->getDSPBufferSize(&blockFrames, &blockCount);
    // The kit mixes stereo blocks; more speakers widen the array.
    const int channels = std::max(2, audio->GetSpeakerCount());
    // Both calls need the old stored lengths, which are therefore replaced only afterwards.
    ForgetArray(m_PCMReadArray, m_PCMReadArrayHandle, m_PCMReadArrayLength);
    ForgetArray(m_DSPFilterArray, m_DSPFilterArrayHandle, m_DSPFilterArrayLength);
    m_PCMReadArray = NewPinnedFloatArray(kPCMReadArrayLength, m_PCMReadArrayHandle);
    m_PCMReadArrayLength = m_PCMReadArray != nullptr ? kPCMReadArrayLength : 0;
    // Blocks of 1024 frames on 2 channels give 2048 floats, and the cap is 2^24. A block size of 0
    // gives length 0, for which no array is made.
    const int filterLength = int(std::min<uint64_t>(uint64_t(blockFrames) * uint64_t(channels), 1u << 24));
    m_DSPFilterArray = NewPinnedFloatArray(filterLength, m_DSPFilterArrayHandle);
    m_DSPFilterArrayLength = m_DSPFilterArray != nullptr ? filterLength : 0;
}

MonoArray* AudioScriptBufferManager::GetPCMReadArray(int count)
{
    return HandOutArray(m_PCMReadArray, m_PCMReadArrayLength, count);
}

MonoArray* AudioScriptBufferManager::GetDSPFilterArray(int count)
{
    return HandOutArray(m_DSPFilterArray, m_DSPFilterArrayLength, count);
}

void AudioScriptBufferManager::BeforeDomainReload()
{
    ForgetArray(m_PCMReadArray, m_PCMReadArrayHandle, m_PCMReadArrayLength);
    ForgetArray(m_DSPFilterArray, m_DSPFilterArrayHandle, m_DSPFilterArrayLength);
    m_PCMReadArrayLength = m_DSPFilterArrayLength = 0;
}

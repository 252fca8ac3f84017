/*
 * Puts an audio manager of the test's own into the engine's manager slot, takes it out again, and
 * makes clips backed by a sound file. Start keeps the slot's earlier manager and Stop puts it
 * back. Objects and clips must be destroyed between the two, while the manager they use still
 * exists.
 */
#include "Tests/Support/AudioTestManager.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Tests/Support/AudioTestWriter.h"

namespace
{
template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

bool AudioTestManager::Start(bool disabled)
{
    // The output, sample rate and disabled flag are all set before AwakeFromLoad, so that they are
    // in place when the manager wakes.
    AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_NOSOUND);
    m_Saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
    m_Audio = Make<AudioManager>();
    m_Audio->Reset();
    m_Audio->m_SampleRate = 48000;
    m_Audio->m_DisableAudio = disabled;
    SetManagerPtrInContext(ManagerContext::kAudioManager, m_Audio);
    m_Audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    return disabled || m_Audio->GetFMODSystem() != nullptr;
}

void AudioTestManager::DestroyLatestFirst(const std::vector<int>& instanceIDs)
{
    for (auto it = instanceIDs.rbegin(); it != instanceIDs.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
            DestroyObjectHighLevel(object);
    // The deadline keeps a stuck deletion from hanging the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (HasBatchDeleteObjects() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

void AudioTestManager::Stop()
{
    if (m_Audio == nullptr)
        return;
    // Cleanup runs while the manager is still in its slot. The slot is restored before the object
    // is destroyed, so it never points at a destroyed manager.
    m_Audio->MainThreadCleanup();
    SetManagerPtrInContext(ManagerContext::kAudioManager, m_Saved);
    DestroySingleObject(m_Audio);
    m_Audio = nullptr;
    AudioManager::SetPreferredOutput(FMOD_OUTPUTTYPE_ALSA);
}

AudioClip* AudioTestManager::MakeSineClip(const std::string& path, int rate, bool loadInBackground) const
{
    const std::vector<uint8_t> wav = EncodeTestSound(MakeSine(440, 0.5f, rate, rate), rate, TestSoundFormat::kWav16);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // clip wakes.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    AudioClip* clip = Make<AudioClip>();
    clip->SetName("Tone");
    clip->m_Resource.m_Source = path;
    clip->m_Resource.m_Size = wav.size();
    clip->m_Frequency = rate;
    clip->m_Length = 1;
    clip->m_Channels = 1;
    clip->m_LoadInBackground = loadInBackground;
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

// The Audio module's registration: its implementation of IAudio, through which core code reaches
// the audio manager (pause, device count, drivers) and the video textures, and its player-loop
// slots: the fixed update when the world plays, after the late update the audio manager
// (scheduled starts, the kit's update, the sound manager), and the video textures in frames that
// render. Its internal calls are the audio classes', the mixers' and the movie textures'.
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/MovieTexture.h"
#include "Runtime/Video/MovieTextureBindings.h"

// The platform's camera texture; its class and its internal calls come with the platform.
class WebCamTexture;
void ExportTavloEngineWebCamTextureBindings();

// The module's classes in their registration order.
#define AUDIO_MODULE_CLASS_LIST(X)                                                                                     \
    X(AudioManager)                                                                                                    \
    X(AudioListener)                                                                                                   \
    X(AudioSource)                                                                                                     \
    X(AudioClip)                                                                                                       \
    X(AudioBehaviour)                                                                                                  \
    X(SampleClip)                                                                                                      \
    X(AudioReverbFilter)                                                                                               \
    X(AudioHighPassFilter)                                                                                             \
    X(AudioChorusFilter)                                                                                               \
    X(AudioReverbZone)                                                                                                 \
    X(AudioEchoFilter)                                                                                                 \
    X(AudioLowPassFilter)                                                                                              \
    X(AudioDistortionFilter)                                                                                           \
    X(AudioFilter)                                                                                                     \
    X(AudioMixer)                                                                                                      \
    X(AudioMixerGroup)                                                                                                 \
    X(AudioMixerSnapshot)                                                                                              \
    X(BaseVideoTexture)                                                                                                \
    X(MovieTexture)                                                                                                    \
    X(WebCamTexture)

// Expands each listed class into an explicit specialization, so X(AudioClip) gives template<> void
// RegisterClass<AudioClip>();. These declarations must stand before RegisterModule_Audio calls the
// functions, because a specialization has to be declared before its first use; otherwise the call
// would instantiate the general template.
#define AUDIO_MODULE_DECLARE_REGISTRATION(klass)                                                                       \
    template<>                                                                                                         \
    void RegisterClass<klass>();
// The same list is expanded again in RegisterModule_Audio, so a class added to it is both declared
// and registered, at the same place in the order.
AUDIO_MODULE_CLASS_LIST(AUDIO_MODULE_DECLARE_REGISTRATION)
#undef AUDIO_MODULE_DECLARE_REGISTRATION

namespace
{
// Holds no state of its own. Methods that need the audio manager look it up on every call, so the
// module can exist before the manager does and after it is gone; those calls then do nothing or
// return a neutral answer.
class AudioModule : public IAudio
{
public:
    // Without a manager the count is 0, the same answer as for a machine with no devices.
    int GetNumDevices() override
    {
        const AudioManager* audio = GetAudioManagerPtr();
        return audio != nullptr ? audio->GetNumDevices() : 0;
    }
    // A pause that arrives while there is no manager is dropped, not kept for a manager made
    // later.
    void SetApplicationPause(bool paused) override
    {
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->SetApplicationPause(paused);
    }
    void SetListenerPause(bool paused) override
    {
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->SetListenerPause(paused);
    }
    // A missing manager counts as disabled audio. CreateAudioClipFromWWW relies on this to refuse
    // clips in both cases with one test.
    bool IsAudioDisabled() override
    {
        const AudioManager* audio = GetAudioManagerPtr();
        return audio == nullptr || audio->IsAudioDisabled();
    }
    // The filter is allocated under kMemAudio and belongs to the caller, who has to give it back
    // through DeleteAudioCustomFilter so that it is freed under the same label.
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* behaviour) override
    {
        return TAVLO_NEW(AudioCustomFilter, kMemAudio)(behaviour);
    }
    // AudioDSP serves as an opaque handle: the pointer is only reinterpreted, never converted, and
    // SetBypassOnDSP casts it back to FMOD::DSP. Core code can therefore pass it around without
    // the kit's types.
    AudioDSP* GetOrCreateDSPFromCustomFilter(AudioCustomFilter* filter) override
    {
        return filter != nullptr ? reinterpret_cast<AudioDSP*>(filter->GetOrCreateDSP()) : nullptr;
    }
    AudioDSP* GetDSPFromAudioCustomFilter(AudioCustomFilter* filter) override
    {
        return filter != nullptr ? reinterpret_cast<AudioDSP*>(filter->GetDSP()) : nullptr;
    }
    // Accepts only handles obtained from the two getters above, since the cast back is unchecked.
    // Null is ignored, so a getter's result can be passed on without a test.
    void SetBypassOnDSP(AudioDSP* dsp, bool bypass) override
    {
        if (dsp != nullptr)
            reinterpret_cast<FMOD::DSP*>(dsp)->setBypass(bypass);
    }
    void DeleteAudioCustomFilter(AudioCustomFilter* filter) override
    {
        if (filter != nullptr)
            TAVLO_DELETE(filter, kMemAudio);
    }
    // The video texture calls go straight to static functions of BaseVideoTexture; no audio
    // manager is looked up for them here.
    void PauseVideoTextures() override { BaseVideoTexture::PauseVideoTextures(); }
    void StopVideoTextures() override { BaseVideoTexture::StopVideoTextures(); }
    Object* CreateMovieTextureFromWWW(WWW& download) override { return MovieTexture::CreateFromWWW(download); }
    Object* CreateAudioClipFromWWW(IWWWStream* stream, const std::string& url, bool realtimeStream, bool compressed,
                                   int audioType) override
    {
        // The stream is the module's from here: the clip owns it, or it goes with the refused clip.
        if (stream == nullptr)
            return nullptr;
        // Disabled audio is tested before anything is produced, so a refusal leaves no clip object
        // to destroy.
        auto* clip = IsAudioDisabled() ? nullptr
                                       : static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject,
                                                                                 kCreateObjectDefault));
        if (clip == nullptr)
        {
            // Reached both when audio is disabled and when no clip could be produced. The caller
            // has already given the stream up, so it must be deleted here or it would leak.
            delete stream;
            return nullptr;
        }
        // A produced object has to be reset to its defaults before InitStream sets it up for this
        // stream.
        clip->Reset();
        if (!clip->InitStream(stream, url, realtimeStream, compressed, FMOD_SOUND_TYPE(audioType)))
        {
            // InitStream's false return must leave the stream to this function, which deletes it.
            // The clip goes first, so that it is never alive with a pointer to a deleted stream.
            DestroySingleObject(clip);
            delete stream;
            return nullptr;
        }
        return clip;
    }
    // The mode crosses the interface as a plain int and is cast back unchecked, so callers must
    // pass the value of an AwakeFromLoadMode.
    void AudioManagerAwakeFromLoad(int mode) override
    {
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->AwakeFromLoad(AwakeFromLoadMode(mode));
    }
    void FixedUpdate() override
    {
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->FixedUpdate();
    }
    // The manager's update runs the sound manager's after its own.
    void Update() override
    {
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->Update();
    }
    void UpdateVideoTextures() override { BaseVideoTexture::UpdateVideoTextures(); }
    void SuspendVideoTextures() override { BaseVideoTexture::SuspendVideoTextures(); }
    void ResumeVideoTextures() override { BaseVideoTexture::ResumeVideoTextures(); }
    // A null extension is answered with false here and never reaches AudioClip.
    bool IsFormatSupportedByPlatform(const char* extension) override
    {
        return extension != nullptr && AudioClip::IsFormatSupportedByPlatform(extension);
    }
    // The pointer must refer to an FMOD_GUID, as the void type hides what is expected. False means
    // either that the manager refused the driver or that there is no manager.
    bool SetActiveOutputDriver(void* guid) override
    {
        AudioManager* audio = GetAudioManagerPtr();
        return audio != nullptr && audio->SetActiveOutputDriver(static_cast<const FMOD_GUID*>(guid));
    }
    void SetDefaultMicrophoneDriver(void* guid) override
    {
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->SetDefaultMicrophoneDriver(static_cast<const FMOD_GUID*>(guid));
    }
};

// Made by InitializeModule_Audio and deleted by CleanupModule_Audio. The loop functions below use
// it without a null test, so they may be installed in the player loop only while it exists.
AudioModule* s_AudioModule = nullptr;

void AudioFixedUpdate()
{
    if (IsWorldPlayingThisFrame())
        s_AudioModule->FixedUpdate();
}

// Unlike the fixed update, this has no test for a playing world, so the manager is updated
// whenever the loop reaches this slot.
void UpdateAudio()
{
    s_AudioModule->Update();
}
// New movie frames reach the device only in frames that render.
void UpdateVideoTextures()
{
    // The order of the tests matters: IsGfxDevice must pass before GetGfxDevice is called, and the
    // state is asked only of a device that exists.
    if (NeedToPerformRendering() && IsGfxDevice() && GetGfxDevice().IsValidState())
        s_AudioModule->UpdateVideoTextures();
}
} // namespace

void ExportAudioPlayerBindings()
{
}
void ExportAudioPlayableBindings()
{
}
void ExportAudioClipInstanceBindings()
{
}

// Reached through the pointer that RegisterModule_Audio hands over, separately from
// InitializeModule_Audio, so it must not rely on s_AudioModule being set.
void RegisterModuleICalls_Audio()
{
    ExportAudioBindings();
    ExportAudioMixerBindings();
    ExportAudioMixerSnapshotBindings();
    ExportAudioMixerGroupBindings();
    ExportTavloEngineWebCamTextureBindings();
    ExportMovieTextureBindings();
}

// The module object comes first, because the interface pointer and the loop callbacks lead to it
// as soon as they are set. A second run without a cleanup keeps the existing object and stores the
// same pointers again.
void InitializeModule_Audio()
{
    if (s_AudioModule == nullptr)
        s_AudioModule = TAVLO_NEW(AudioModule, kMemAudio);
    SetIAudio(s_AudioModule);
    gPlayerLoopCallbacks.FixedUpdateAudioFixedUpdate = &AudioFixedUpdate;
    gPlayerLoopCallbacks.PostLateUpdateUpdateAudio = &UpdateAudio;
    gPlayerLoopCallbacks.PostLateUpdateUpdateVideoTextures = &UpdateVideoTextures;
}

// Undoes the initialization from the outside in: the loop callbacks and the interface pointer are
// cleared before the object is deleted, so neither can lead to freed memory.
void CleanupModule_Audio()
{
    gPlayerLoopCallbacks.FixedUpdateAudioFixedUpdate = nullptr;
    gPlayerLoopCallbacks.PostLateUpdateUpdateAudio = nullptr;
    gPlayerLoopCallbacks.PostLateUpdateUpdateVideoTextures = nullptr;
    SetIAudio(nullptr);
    if (s_AudioModule != nullptr)
        TAVLO_DELETE(s_AudioModule, kMemAudio);
    // Null again, so that a later InitializeModule_Audio makes a new object instead of publishing
    // the deleted one.
    s_AudioModule = nullptr;
}

void RegisterModule_Audio()
{
// Turns each list entry into a call, for example RegisterClass<AudioManager>(); first and
// RegisterClass<WebCamTexture>(); last. The entry points are handed over after all classes are
// registered; this function itself makes no AudioModule.
#define AUDIO_MODULE_REGISTER(klass) RegisterClass<klass>();
    AUDIO_MODULE_CLASS_LIST(AUDIO_MODULE_REGISTER)
#undef AUDIO_MODULE_REGISTER
    RegisterModuleEntryPoints(&RegisterModuleICalls_Audio, &InitializeModule_Audio, &CleanupModule_Audio);
}

/*
 * Gives a clip its playable sound, held in m_Sound, from one of several sources: a stored
 * resource, a script's reader, a movie's queued audio, a download or a recording. SampleClip
 * handles the stored resource through the sound manager's handles, and AudioClip adds the other
 * sources, with LoadSound choosing between movie, download and resource. Sounds that are fed while
 * they play call static callbacks, which find the clip again from the kit's sound and pull from
 * its queue, decoder, download or script. Whatever such a sound reads must therefore outlive it,
 * so teardown destroys the sound first and then frees its source.
 */
#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/WebOggStream.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Video/MoviePlayback.h"

TAVLO_IMPLEMENT_MODULE_CLASS(SampleClip, "SampleClip", "", 271, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SampleClip)
TAVLO_IMPLEMENT_MODULE_CLASS(AudioClip, "AudioClip", "", 83, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

namespace
{
// Null while there is no audio manager, so callers test the result before use.
SoundManager* RunningSoundManager()
{
    AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr ? audio->GetSoundManager() : nullptr;
}

// With no audio manager at all this answers false, so passing this check does not mean that
// RunningSoundManager gives a manager.
bool AudioDisabled()
{
    const AudioManager* audio = GetAudioManagerPtr();
    return audio != nullptr && audio->IsAudioDisabled();
}

// One lock for the movie audio queues of every clip.
std::mutex& AudioQueueMutex()
{
    // Built on first use, which makes it ready whatever the order in which other statics are set
    // up.
    static std::mutex mutex;
    return mutex;
}

// The resource range as stored: "StreamedResource" with its path and 64-bit offset and size.
struct StoredResource
{
    // The path passes through this struct because m_Resource keeps its own string type;
    // AudioClip::Transfer copies the fields in before the transfer and back out after a read.
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
    static const char* GetTypeString() { return "StreamedResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source");
        // The path has a variable length, so the position is aligned again before the 64-bit
        // offset. Dropping this changes the stored layout.
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};
} // namespace

SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SampleClip::~SampleClip()
{
    // For an AudioClip this is the second call, since ~AudioClip runs first and makes its own.
    ThreadedCleanup();
}

void SampleClip::MainThreadCleanup()
{
    // Undoes a registration that LoadAudioData or UnloadAudioData may have left, before the clip
    // goes away.
    if (SoundManager* sounds = RunningSoundManager())
        sounds->UnregisterModifiedClip(*this);
    m_Sound.Release();
    Super::MainThreadCleanup();
}

// Carries the base class's data and nothing more: the settings used by the methods here, such as
// m_LoadType, are transferred by AudioClip::Transfer.
template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// Turns the stored load settings into creation flags, overriding the load type where it does not
// suit the clip. A stereo clip of 0.3 seconds set to kStreamed becomes a compressed sample, while
// one of exactly 0.5 seconds stays a stream. A six-channel clip set to kCompressedSample becomes a
// stream unless its compression format is 0.
FMOD_MODE SampleClip::CalculateFMODMode() const
{
    // The kit mixes every voice itself: hardware and software sounds differ only in name here.
    FMOD_MODE mode = FMOD_3D | FMOD_LOOP_NORMAL;
    if (m_IsTrackerFormat)
    {
        // A tracker clip does not get FMOD_NONBLOCKING: the request for background loading is
        // reported and the load blocks.
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will "
                              "therefore block the system. Consider changing the load type of the AudioClip such that "
                              "it is loaded when the scene is initialized.",
                              GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    // Adjusted in a local copy, so that the stored m_LoadType keeps the value it was given and is
    // written back unchanged.
    int loadType = m_LoadType;
    if (m_Channels < 3)
    {
        if (loadType == kStreamed && m_Length < 0.5f)
            loadType = kCompressedSample;
    }
    else if (loadType == kCompressedSample && m_CompressionFormat != 0)
        loadType = kStreamed;
    // The three load types exclude each other, so at most one creation flag is added; any other
    // value adds none.
    if (loadType == kDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    else if (loadType == kCompressedSample)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (loadType == kStreamed)
        mode |= FMOD_CREATESTREAM;
    return mode;
}

// Asks the computed mode and not m_LoadType, so a clip whose load type was overridden gets
// matching flags: the 0.3-second stereo clip set to kStreamed is no stream in the end and yields
// 0. Tracker clips set to kCompressedSample yield 2 as well.
uint32_t SampleClip::CalculateFlags() const
{
    const bool stream = (CalculateFMODMode() & FMOD_CREATESTREAM) != 0;
    return stream || (m_IsTrackerFormat && m_LoadType == kCompressedSample) ? 2u : 0u;
}

// Fetches the handle for the clip's resource range and subsound from the sound manager. With no
// resource path or no manager it returns early and leaves m_Sound as it was, so callers that want
// a fresh sound release the old one first.
void SampleClip::LoadBaseSound()
{
    SoundManager* sounds = RunningSoundManager();
    if (m_Resource.m_Source.empty() || sounds == nullptr)
        return;
    m_Sound = sounds->GetHandle(m_Resource, m_SubsoundIndex, CalculateFMODMode(), CalculateFlags());
    SoundHandle::Instance* instance = m_Sound.Get();
    if (instance == nullptr)
        return;
    // Done after every fetch that gave an instance, as in AwakeFromLoad, so that the sound carries
    // the ID of the clip it was fetched for.
    instance->SetClipInstanceID(GetInstanceID());
    SetLoopPoints(*instance);
}

void SampleClip::SetLoopPoints(SoundHandle::Instance& instance) const
{
    // Compression format 7 plays its samples between loop points past the encoder's lead-in.
    if (m_CompressionFormat == 7 && instance.GetSound() != nullptr)
    {
        // At 44100 Hz and 2 seconds, end is 88200 + 2112 = 90312: the loop keeps the clip's full
        // length, moved along by the samples that are skipped at the front.
        const uint32_t end = uint32_t(float(m_Frequency) * m_Length + 2112);
        const FMOD_RESULT result = instance.GetSound()->setLoopPoints(2112, end);
        if (result != FMOD_OK)
            LogFMODFailedCall(result, "Runtime/Audio/AudioClip.cpp", __LINE__,
                              "sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM)");
    }
}

// Compares without regard to case and expects the extension without its dot: "OGG" is found,
// ".ogg" is not. Null and unlisted extensions give FMOD_SOUND_TYPE_UNKNOWN.
FMOD_SOUND_TYPE AudioClip::GetFormatFromExtension(const char* extension)
{
    const struct
    {
        const char* extension;
        FMOD_SOUND_TYPE type;
    } kinds[] = {{"ogg", FMOD_SOUND_TYPE_OGGVORBIS}, {"mp2", FMOD_SOUND_TYPE_MPEG}, {"mp3", FMOD_SOUND_TYPE_MPEG},
                 {"wav", FMOD_SOUND_TYPE_WAV},       {"it", FMOD_SOUND_TYPE_IT},    {"xm", FMOD_SOUND_TYPE_XM},
                 {"s3m", FMOD_SOUND_TYPE_S3M},       {"mod", FMOD_SOUND_TYPE_MOD}};
    if (extension == nullptr)
        return FMOD_SOUND_TYPE_UNKNOWN;
    for (const auto& kind : kinds)
        if (strcasecmp(kind.extension, extension) == 0)
            return kind.type;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

// MPEG is recognised but not supported, so "mp3" gives false although its type is known.
// InitStream turns the same type away.
bool AudioClip::IsFormatSupportedByPlatform(const char* extension)
{
    const FMOD_SOUND_TYPE type = GetFormatFromExtension(extension);
    return type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_MPEG;
}

// Lets go of the sound only if it is still the one held; a clip that has since moved to another
// sound keeps that one.
void SampleClip::UnbindSound(const SoundHandle::Instance* instance)
{
    if (instance != nullptr && m_Sound.Get() == instance)
        m_Sound.Release();
}

// The result does not tell whether a sound was made: it is true even with audio disabled or no
// resource. Ask GetLoadState for the outcome.
bool SampleClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    LoadBaseSound();
    // Registered when the clip now differs from its stored setting, which here means loaded
    // although it is not preloaded. UnloadAudioData registers the opposite case, and Reload and
    // MainThreadCleanup unregister.
    if (SoundManager* sounds = RunningSoundManager(); sounds != nullptr && !m_PreloadAudioData)
        sounds->RegisterModifiedClip(*this);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (AudioDisabled())
        return true;
    // A failed sound counts as finished, so unloading it gives no warning; neither does a clip
    // that holds no sound.
    const SoundHandle::Instance* instance = m_Sound.Get();
    if (instance != nullptr && instance->GetLoadState() != SoundHandle::kLoaded &&
        instance->GetLoadState() != SoundHandle::kFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message "
                            "a lot, some scripts may be doing too many dynamic load/unload operations which will "
                            "negatively affect performance.",
                            GetInstanceID());
    // The clip gives up its own handle before the manager is asked to unload the resource. Clips
    // without a resource path have nothing there to unload.
    m_Sound.Release();
    SoundManager* sounds = RunningSoundManager();
    if (sounds != nullptr && !m_Resource.m_Source.empty())
        sounds->UnloadClip(*this);
    if (sounds != nullptr && m_PreloadAudioData)
        sounds->RegisterModifiedClip(*this);
    return true;
}

// Disabled audio and a clip without a sound both read as unloaded.
SoundHandle::LoadState SampleClip::GetLoadState() const
{
    if (AudioDisabled())
        return SoundHandle::kUnloaded;
    const SoundHandle::Instance* instance = m_Sound.Get();
    return instance != nullptr ? instance->GetLoadState() : SoundHandle::kUnloaded;
}

// Loads the sound on first use if nothing has loaded it yet. The channel can come back null, so
// callers must test it.
SoundChannel SampleClip::AllocateChannel(bool paused, uint64_t startClock)
{
    if (AudioDisabled())
        return SoundChannel();
    if (!m_Sound.IsValid())
        LoadBaseSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start clock of 0 means no delay. If the delay is refused, the failure is logged and the
    // channel is still returned.
    if (channel != nullptr && startClock != 0)
    {
        const FMOD_RESULT result = channel->setDelay(startClock);
        if (result != FMOD_OK)
            LogFMODFailedCall(result, "Runtime/Audio/AudioClip.cpp", __LINE__,
                              "channel->setDelay (FMOD_DELAYTYPE_DSPCLOCK_START, Tavlo_HiWord(startTime), "
                              "Tavlo_LoWord(startTime))");
    }
    return channel;
}

AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : SampleClip(label, mode)
{
}

AudioClip::~AudioClip()
{
    // Holds an instance only if AwakeFromLoadThreaded made one and AwakeFromLoad never took it
    // over; otherwise it is null.
    SoundManager::DestroySoundHandleInstance(m_PendingInstance);
    ThreadedCleanup();
}

// The names, the order and the alignments here are the stored format, so a field cannot be moved
// or inserted without changing how existing data is read.
template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    // The bool before this takes less than an aligned slot, so the position is padded before the
    // integer that follows. The three bools further down are padded in the same way.
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    // Filled whatever the direction of the transfer, so a write stores the present range and a
    // read starts from it.
    StoredResource stored;
    stored.m_Source.assign(m_Resource.m_Source.data(), m_Resource.m_Source.size());
    stored.m_Offset = m_Resource.m_Offset;
    stored.m_Size = m_Resource.m_Size;
    transfer.Transfer(stored, "m_Resource");
    // The same template also writes and lays out types, and m_Resource should change only when
    // data has really come in.
    if (transfer.IsReading())
    {
        m_Resource.m_Source.assign(stored.m_Source.data(), stored.m_Source.size());
        m_Resource.m_Offset = stored.m_Offset;
        m_Resource.m_Size = stored.m_Size;
    }
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

// Starts loading a preloaded clip ahead of AwakeFromLoad and parks the result in
// m_PendingInstance. It leaves m_Sound alone, since joining the instance to the sound manager is
// left to AwakeFromLoad.
void AudioClip::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    const AudioManager* audio = GetAudioManagerPtr();
    FMOD::System* kit = audio != nullptr && !audio->IsAudioDisabled() ? audio->GetFMODSystem() : nullptr;
    // Streams are not preloaded, and clips without a resource have nothing to read. An instance
    // that is still pending is kept, because overwriting the pointer would leak it.
    if (kit == nullptr || !kit->IsInitialized() || !m_PreloadAudioData || m_LoadType == kStreamed ||
        m_Resource.m_Source.empty() || m_PendingInstance != nullptr)
        return;
    m_PendingInstance = SoundManager::LoadFMODSound(kit, m_Resource, CalculateFMODMode());
}

// Finishes what AwakeFromLoadThreaded began, or loads here if nothing is pending. Loop points and
// the clip's ID are set in this path too, because it bypasses LoadBaseSound.
void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Taken out of the member at once, so that the instance has one owner and the destructor
    // cannot destroy it a second time.
    SoundHandle::Instance* pending = m_PendingInstance;
    m_PendingInstance = nullptr;
    SoundManager* sounds = RunningSoundManager();
    if (pending != nullptr && sounds != nullptr)
    {
        m_Sound = sounds->IntegrateFMODSound(pending, m_Resource, CalculateFlags(), m_SubsoundIndex);
        if (SoundHandle::Instance* instance = m_Sound.Get())
        {
            instance->SetClipInstanceID(GetInstanceID());
            SetLoopPoints(*instance);
        }
        // Returns even if the integration gave no instance, so a failed preload is not tried again
        // here.
        return;
    }
    // A pending instance gets this far only when there is no sound manager to take it.
    SoundManager::DestroySoundHandleInstance(pending);
    if (m_PreloadAudioData && m_LoadType != kStreamed)
        LoadSound();
}

void AudioClip::MainThreadCleanup()
{
    // Runs while m_Movie is still set, because Cleanup looks at it to decide whether the sound
    // must be destroyed at once.
    Cleanup();
    if (MoviePlayback* movie = m_Movie)
    {
        // Cleared before the movie is told, so a SetMoviePlayback(nullptr) coming back from that
        // call would find nothing to do.
        m_Movie = nullptr;
        movie->ForgetAudioClip(this);
    }
    Super::MainThreadCleanup();
}

// Tries the sources in turn: a script's clip is made anew, a persistent one is read from disk, and
// otherwise the sound is loaded again from the settings at hand if the clip is preloaded.
void AudioClip::Reload()
{
    SoundManager* sounds = RunningSoundManager();
    if (sounds != nullptr)
        sounds->UnregisterModifiedClip(*this);
    // A script's clip is made again from its reader.
    if (m_UserSound != nullptr)
    {
        // Both the record and the name are copied, because CreateUserSound deletes m_UserSound in
        // Cleanup and sets the name again while it still needs these values.
        const UserSound made = *m_UserSound;
        const std::string name = GetName();
        CreateUserSound(name.c_str(), made.lengthSamples, m_Channels, m_Frequency, made.stream);
        return;
    }
    if (IsPersistent() && GetPersistentManagerPtr() != nullptr && GetPersistentManager().ReloadFromDisk(*this))
        return;
    if (m_PreloadAudioData && m_LoadType != kStreamed)
        LoadSound();
}

// Drops the present sound and makes a new one. The movie is asked before the download and the
// download before the resource, so a source left set hides those after it. Unlike LoadAudioData,
// this returns false when audio is disabled.
bool AudioClip::LoadSound()
{
    if (AudioDisabled())
        return false;
    m_Sound.Release();
    if (SoundManager* sounds = RunningSoundManager(); sounds != nullptr && !m_Resource.m_Source.empty())
        sounds->UnloadClip(*this);
    if (m_Movie != nullptr)
        return CreateMovieSound();
    if (m_WebStream != nullptr)
        return CreateWebSound();
    LoadBaseSound();
    // A valid handle may still be loading in the background; ReadyToPlay is the test for a sound
    // that can play.
    return m_Sound.IsValid();
}

// Returns the clip to having no sound, with its script record and download freed. It leaves
// m_Movie and the movie's queue alone, which SetMoviePlayback and MainThreadCleanup deal with.
void AudioClip::Cleanup()
{
    // A user or movie sound goes at once: its callbacks reach this clip (a download's sound reads
    // the clip's copy of the bytes).
    if (SoundManager* sounds = RunningSoundManager();
        sounds != nullptr && (m_UserSound != nullptr || m_Movie != nullptr || m_WebStream != nullptr))
        sounds->DestroyNow(m_Sound);
    // Must follow the destruction of the sound, because ScriptPCMReadCallback reads this record
    // from the kit's threads.
    delete m_UserSound;
    m_UserSound = nullptr;
    m_Recording = false;
    m_Sound.Release();
    // The decoder was built on the stream, so it goes before the stream is deleted.
    m_WebOgg.reset();
    delete m_WebStream;
    m_WebStream = nullptr;
    m_WebBytes.clear();
    // The failure state belongs to the old download; left standing, m_WebFailed would keep
    // ReadyToPlay from trying the next one.
    m_WebLoggedFailure = FMOD_OK;
    m_WebFailed = false;
    if (SoundManager* sounds = RunningSoundManager(); sounds != nullptr && !m_Resource.m_Source.empty())
        sounds->UnloadClip(*this);
}

// Not a plain query: for a download without a sound, each call tries again to make one, until it
// succeeds or the complete download has been refused. Polling this is what starts a clip whose
// first attempt came too early.
bool AudioClip::ReadyToPlay()
{
    if (m_WebStream != nullptr && !m_Sound.IsValid() && !m_WebFailed && !AudioDisabled())
        LoadSound();
    return !AudioDisabled() && GetLoadState() == SoundHandle::kLoaded;
}

// Maps the load state to the script's numbers: 0 unloaded, 1 loading, 2 loaded, 3 failed. Both
// loading stages become 1. Clips with legacy data report only 0 or 2, and asking may create their
// sound through ReadyToPlay.
int AudioClip::GetScriptLoadState()
{
    if (HasLegacyData())
        return ReadyToPlay() ? 2 : 0;
    switch (GetLoadState())
    {
    case SoundHandle::kLoadingContainer:
    case SoundHandle::kLoadingSubSound:
        return 1;
    case SoundHandle::kLoaded:
        return 2;
    case SoundHandle::kFailed:
        return 3;
    default:
        return 0;
    }
}

// Counts samples per channel. A script's clip gives its exact count, which the product of rate and
// length might miss, as a float cannot hold every whole number above 16777216.
int AudioClip::GetSampleCount() const
{
    if (m_UserSound != nullptr)
        return m_UserSound->lengthSamples;
    // 44100 Hz and 2.5 seconds give 110250; a fraction is cut off.
    return int(float(m_Frequency) * m_Length);
}

int AudioClip::GetChannelCount() const
{
    return m_Channels;
}

// Prefers the rate of the sound actually made, and falls back to the stored one before loading or
// with audio disabled.
int AudioClip::GetFrequency() const
{
    if (const SoundHandle::Instance* instance = m_Sound.Get(); instance != nullptr && !AudioDisabled())
        return int(instance->GetFrequency());
    return m_Frequency;
}

// The movie's own duration comes first, then the exact length of a script's clip, then the stored
// length.
float AudioClip::GetLengthSec() const
{
    if (m_Movie != nullptr)
        return m_Movie->GetMovieTotalDuration();
    if (m_UserSound != nullptr && m_Frequency > 0)
        return float(m_UserSound->lengthSamples) / float(m_Frequency);
    return m_Length;
}

// Makes a clip whose samples come from a script's reader. Bad arguments fail before anything is
// touched, so the present sound survives them. Past that point the result is true even if there is
// no sound manager or the kit refuses the sound, which is only logged.
bool AudioClip::CreateUserSound(const char* name, int lengthSamples, int channels, int frequency, bool stream)
{
    if (AudioDisabled())
        return false;
    // The product is taken in 64 bits because the kit's byte length has 32. In stereo, 536870911
    // samples make 4294967288 bytes and pass, while one more makes 4294967296 and is refused. The
    // tests for less than 1 come first, so no negative number reaches the unsigned product.
    if (lengthSamples < 1 || channels < 1 || channels > 32767 || frequency < 1 ||
        uint64_t(lengthSamples) * uint64_t(channels) * sizeof(float) > UINT32_MAX)
    {
        char text[256];
        snprintf(text, sizeof(text),
                 "AudioClip.Create failed; %d samples of %d channels at %d Hz make no sound (each must be at least 1, "
                 "and the samples fit 4 GB)",
                 lengthSamples, channels, frequency);
        ErrorStringObject(text, GetInstanceID());
        return false;
    }
    SoundManager* sounds = RunningSoundManager();
    // Frees the old sound and record before the fields that describe them are overwritten.
    Cleanup();
    if (sounds != nullptr && !m_Resource.m_Source.empty())
        sounds->UnloadClip(*this);
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    m_Length = float(lengthSamples) / float(frequency);
    SetName(name);
    AudioManager* audio = GetAudioManagerPtr();
    // Must exist before the sound is created: the kit can call the reader during creation, and
    // UserSoundClip accepts only clips that have this record.
    m_UserSound = new UserSound{this, lengthSamples, stream,
                                sounds != nullptr && audio != nullptr ? &audio->GetScriptBufferManager() : nullptr};
    // The kit's threads call the script through these copies, never through the shared record.
    if (GetScriptingManagerPtr() != nullptr)
    {
        const AudioScriptingClasses& classes = GetAudioScriptingClasses();
        m_UserSound->reader = classes.invokePCMReaderCallback;
        m_UserSound->setPosition = classes.invokePCMSetPositionCallback;
    }
    // Without a manager the clip still has its name, length and format, but no sound.
    if (sounds == nullptr)
        return true;
    FMOD_CREATESOUNDEXINFO info;
    // In bytes over all channels: 44100 samples in stereo make 352800.
    info.length = uint32_t(uint64_t(lengthSamples) * uint64_t(channels) * sizeof(float));
    info.numchannels = channels;
    info.defaultfrequency = frequency;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    info.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    // A stream asks the reader for pieces as it plays, while a sample is filled completely when it
    // is created.
    const FMOD_MODE mode =
        FMOD_OPENUSER | FMOD_3D | FMOD_LOOP_NORMAL | (stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
    const FMOD_RESULT result = sounds->CreateSoundInternal(name, mode, info, m_Sound, 0, this);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, "Runtime/Audio/AudioClip.cpp", __LINE__,
                          "GetSoundManager()->CreateSoundInternal (GetName(), mode, &exinfo, m_Sound, 0, this)");
    return true;
}

// Ties the clip to a movie or, with null, cuts it loose. Setting a movie only takes over its
// format; LoadSound makes the sound afterwards.
void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    if (movie == m_Movie && movie == nullptr)
        return;
    if (movie == nullptr)
    {
        // The movie's stream reads this clip's queue: it goes with the movie.
        if (SoundManager* sounds = RunningSoundManager())
            sounds->DestroyNow(m_Sound);
        m_Sound.Release();
        m_Movie = nullptr;
        // Cleared once the sound that reads it is gone, so that leftover audio does not play at
        // the start of the next movie.
        ClearQueue();
        return;
    }
    m_Movie = movie;
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    // Matches the 16-bit samples that CreateMovieSound asks for.
    m_BitsPerSample = 16;
}

// Null detaches the present movie and returns false.
bool AudioClip::InitStream(MoviePlayback* movie)
{
    SetMoviePlayback(movie);
    return movie != nullptr && LoadSound();
}

// Takes over a download as the clip's source. On true the clip owns the stream and will delete it;
// on false it has not been taken and stays with the caller. True does not mean there is a sound
// yet, since too little may have arrived.
bool AudioClip::InitStream(IWWWStream* stream, const std::string& url, bool realtimeStream, bool compressed,
                           FMOD_SOUND_TYPE type)
{
    if (stream == nullptr || AudioDisabled())
        return false;
    std::string extension = GetPathNameExtension(url);
    for (char& c : extension)
        c = char(tolower(static_cast<unsigned char>(c)));
    // A type given by the caller wins; the URL's extension is consulted only when the type is
    // unknown.
    if (type == FMOD_SOUND_TYPE_UNKNOWN)
        type = GetFormatFromExtension(extension.c_str());
    char text[1024];
    if (type == FMOD_SOUND_TYPE_UNKNOWN)
    {
        snprintf(text, sizeof(text), "Unable to determine the audio type from the URL (%s) . Please specify the type.",
                 url.c_str());
        ErrorStringObject(text, GetInstanceID());
        return false;
    }
    const bool tracker = type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M ||
                         type == FMOD_SOUND_TYPE_XM;
    if (realtimeStream && tracker)
    {
        ErrorStringObject("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                          "before they can play.",
                          GetInstanceID());
        return false;
    }
    if (type == FMOD_SOUND_TYPE_MPEG)
    {
        snprintf(text, sizeof(text), "Streaming of '%s' on this platform is not supported", extension.c_str());
        ErrorStringObject(text, GetInstanceID());
        return false;
    }
    // LoadSound prefers a movie to a download, so a movie left in place would keep the new stream
    // from being used.
    if (m_Movie != nullptr)
        SetMoviePlayback(nullptr);
    // The old sound may read from the old stream, decoder or bytes, all of which are freed just
    // below.
    if (SoundManager* sounds = RunningSoundManager(); sounds != nullptr && m_WebStream != nullptr)
        sounds->DestroyNow(m_Sound);
    m_WebOgg.reset();
    delete m_WebStream;
    m_WebBytes.clear();
    m_WebLoggedFailure = FMOD_OK;
    m_WebFailed = false;
    m_WebStream = stream;
    // Ogg Vorbis played in realtime has its own decoder here. Other realtime types are read by the
    // kit through the WWW callbacks, and anything else waits for the complete download.
    if (realtimeStream && type == FMOD_SOUND_TYPE_OGGVORBIS)
        m_WebOgg = std::make_unique<WebOggStream>(*stream);
    m_WebType = type;
    m_WebCompressed = compressed;
    m_WebRealtime = realtimeStream;
    m_IsTrackerFormat = tracker;
    // The result is ignored on purpose of the retry: ReadyToPlay calls LoadSound again while there
    // is no sound.
    LoadSound();
    return true;
}

// Makes the sound by one of three routes: the Ogg decoder's samples, the kit's own reading of the
// growing download, or the finished bytes in memory. False often means just that too little has
// arrived, and the next attempt starts over from here.
bool AudioClip::CreateWebSound()
{
    SoundManager* sounds = RunningSoundManager();
    m_Sound.Release();
    if (sounds == nullptr)
        return false;
    if (m_WebOgg != nullptr && !m_WebOgg->Failed())
    {
        // Played as it arrives: an endless stream of the decoder's samples, ending with the download.
        if (!m_WebOgg->ReadHeaders())
            return false;
        // Known only once the headers are read, and needed before the next call, which takes both
        // from these fields.
        m_Channels = m_WebOgg->Channels();
        m_Frequency = m_WebOgg->Rate();
        return CreateEndlessStream(*sounds, FMOD_SOUND_FORMAT_PCMFLOAT, &AudioClip::WebStreamRead,
                                   "GetAudioManager().CreateFMODSoundFromWWW(...)");
    }
    // Tests that there is no decoder at all: a realtime Ogg download whose decoder failed goes on
    // below and is tried again as a complete file.
    if (m_WebRealtime && m_WebOgg == nullptr)
        return CreateWebFileStream(*sounds);
    if (!m_WebStream->IsDone())
        return false;
    // A finished download's bytes no longer change: copied once, they stay under every sound made
    // of them.
    if (m_WebBytes.empty())
    {
        m_WebStream->LockPartialData();
        const uint8_t* data = m_WebStream->GetPartialData();
        // The data pointer is used only under the lock. A null pointer is paired with size 0,
        // which gives an empty copy.
        m_WebBytes.assign(data, data + (data != nullptr ? m_WebStream->GetPartialSize() : 0));
        m_WebStream->UnlockPartialData();
    }
    // The kit's length has 32 bits, so a larger download cannot be described to it.
    if (m_WebBytes.empty() || m_WebBytes.size() > UINT32_MAX)
        return false;
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(m_WebBytes.size());
    info.suggestedsoundtype = m_WebType;
    const FMOD_MODE mode =
        FMOD_OPENMEMORY | FMOD_LOOP_OFF | FMOD_3D | (m_WebCompressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE);
    return MakeWebSound(*sounds, mode, info, m_WebBytes.data());
}

// Creates the sound for both file-based routes and, if that works, replaces the clip's format
// fields with what the kit found in the data.
bool AudioClip::MakeWebSound(SoundManager& sounds, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO& info, const void* data)
{
    // Not ready is asked again later, silently (ReadyToPlay asks each frame).
    const FMOD_RESULT result = sounds.CreateSoundInternal(GetName(), mode, info, m_Sound, 0, this, data);
    if (result != FMOD_OK && result != FMOD_ERR_NOTREADY)
    {
        // A script polls the clip every frame: one line for each refusal, and none more once the
        // whole download was refused.
        if (result != m_WebLoggedFailure)
            LogFMODFailedCall(result, "Runtime/Audio/AudioClip.cpp", __LINE__,
                              "GetAudioManager().CreateFMODSoundFromWWW(...)");
        // Remembers the last refusal, so the same error is not logged again on the next poll,
        // while a different one is.
        m_WebLoggedFailure = result;
        // A refusal is final only when the complete download was there; with part of it, more
        // bytes may still help.
        m_WebFailed = m_WebStream != nullptr && m_WebStream->IsDone();
    }
    if (SoundHandle::Instance* instance = m_Sound.Get())
    {
        m_Channels = instance->GetNumChannels();
        m_Frequency = int(instance->GetFrequency());
        // 96000 samples at 48000 Hz give 2 seconds. A rate of 0 gives 0 and avoids the division.
        m_Length = m_Frequency > 0 ? float(instance->GetLengthPCM()) / float(m_Frequency) : 0.0f;
    }
    return m_Sound.IsValid();
}

bool AudioClip::CreateWebFileStream(SoundManager& sounds)
{
    // The kit reads the headers at once: without enough of the download it is asked again later.
    const uint64_t capacity = m_WebStream->GetCapacity();
    const bool done = m_WebStream->IsDone();
    m_WebStream->LockPartialData();
    const size_t arrived = m_WebStream->GetPartialData() != nullptr ? m_WebStream->GetPartialSize() : 0;
    m_WebStream->UnlockPartialData();
    // Waits for kWebStreamHeadBytes, but not for files smaller than that: they go ahead once
    // everything up to the capacity has arrived or the download is done.
    if (arrived == 0 || (arrived < kWebStreamHeadBytes && arrived < capacity && !done))
        return false;
    FMOD_CREATESOUNDEXINFO info;
    info.suggestedsoundtype = m_WebType;
    info.useropen = &AudioClip::WWWOpen;
    info.userclose = &AudioClip::WWWClose;
    info.userread = &AudioClip::WWWRead;
    info.userseek = &AudioClip::WWWSeek;
    // The stream's pointer goes in as the sound's data and comes out as the name argument of
    // WWWOpen.
    return MakeWebSound(sounds, FMOD_CREATESTREAM | FMOD_LOOP_OFF | FMOD_3D, info, m_WebStream);
}

namespace
{
// Where the kit's reads of a download are.
struct WebStreamCursor
{
    // Not owned: the clip deletes the stream, and WWWClose frees only the cursor.
    IWWWStream* stream;
    uint32_t position;
    // The size told to the kit at opening. It stays fixed while the download grows, and WWWSeek
    // allows nothing beyond it.
    uint32_t capacity;
};
} // namespace

FMOD_RESULT AudioClip::WWWOpen(const char* name, int, unsigned int* fileSize, void** handle, void** userData)
{
    if (name == nullptr || fileSize == nullptr || handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The name is no text but the stream pointer that CreateWebFileStream passed as data.
    IWWWStream* stream = reinterpret_cast<IWWWStream*>(const_cast<char*>(name));
    // The capacity is the download's estimate, which takes the download's lock itself; a finished
    // download is what arrived (the estimate's float quotient may miss it).
    const bool done = stream->IsDone();
    uint32_t capacity = uint32_t(std::min<uint64_t>(stream->GetCapacity(), UINT32_MAX));
    stream->LockPartialData();
    const size_t arrived = stream->GetPartialSize();
    // Returns before a cursor is allocated, so a refused opening leaves nothing to free.
    if (arrived == 0)
    {
        stream->UnlockPartialData();
        return FMOD_ERR_NOTREADY;
    }
    // Done was read before the size, so when it is true the arrived bytes are the complete file.
    if (done)
        capacity = uint32_t(std::min<uint64_t>(arrived, UINT32_MAX));
    *fileSize = capacity;
    *userData = new WebStreamCursor{stream, 0, capacity};
    *handle = stream;
    stream->UnlockPartialData();
    return FMOD_OK;
}

// Ends what WWWOpen began by deleting its cursor.
FMOD_RESULT AudioClip::WWWClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    delete static_cast<WebStreamCursor*>(userData);
    return FMOD_OK;
}

// Copies what has arrived, up to the size asked for, and moves the cursor by that much. With 5000
// bytes arrived, the cursor at 4096 and 2048 asked for, it delivers 904 and returns
// FMOD_ERR_FILE_EOF along with them.
FMOD_RESULT AudioClip::WWWRead(void* handle, void* buffer, unsigned int bytes, unsigned int* bytesRead, void* userData)
{
    if (handle == nullptr || userData == nullptr || bytesRead == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WebStreamCursor& cursor = *static_cast<WebStreamCursor*>(userData);
    cursor.stream->LockPartialData();
    const size_t arrived = cursor.stream->GetPartialData() != nullptr ? cursor.stream->GetPartialSize() : 0;
    // Both numbers are unsigned, so this test has to come before the subtraction below.
    if (arrived < cursor.position)
    {
        cursor.stream->UnlockPartialData();
        return FMOD_ERR_NOTREADY;
    }
    const unsigned int n = unsigned(std::min<size_t>(arrived - cursor.position, bytes));
    if (n > 0)
        std::memcpy(buffer, cursor.stream->GetPartialData() + cursor.position, n);
    *bytesRead = n;
    cursor.position += n;
    cursor.stream->UnlockPartialData();
    return n < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioClip::WWWSeek(void* handle, unsigned int position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WebStreamCursor& cursor = *static_cast<WebStreamCursor*>(userData);
    cursor.stream->LockPartialData();
    const size_t arrived = cursor.stream->GetPartialData() != nullptr ? cursor.stream->GetPartialSize() : 0;
    // A position just at the end of the arrived bytes is allowed. A refused seek leaves the cursor
    // where it was.
    if (position > arrived || position > cursor.capacity)
    {
        cursor.stream->UnlockPartialData();
        return FMOD_RESULT(20);
    }
    cursor.position = position;
    cursor.stream->UnlockPartialData();
    return FMOD_OK;
}

// Shared by movies and realtime Ogg downloads, which differ in sample format and callback. The
// caller sets m_Channels and m_Frequency first; the call text is used only for the log.
bool AudioClip::CreateEndlessStream(SoundManager& sounds, FMOD_SOUND_FORMAT format, FMOD_SOUND_PCMREADCALLBACK read,
                                    const char* call)
{
    FMOD_CREATESOUNDEXINFO info;
    // The real length is unknown, so the largest value stands in for it and the read callback
    // decides when the sound ends.
    info.length = UINT32_MAX;
    info.numchannels = m_Channels;
    info.defaultfrequency = m_Frequency;
    info.format = format;
    info.pcmreadcallback = read;
    const FMOD_MODE mode = FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_LOOP_OFF | FMOD_3D;
    const FMOD_RESULT result = sounds.CreateSoundInternal(GetName(), mode, info, m_Sound, 0, this);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, "Runtime/Audio/AudioClip.cpp", __LINE__, call);
    return m_Sound.IsValid();
}

bool AudioClip::CreateMovieSound()
{
    SoundManager* sounds = RunningSoundManager();
    m_Sound.Release();
    // A movie that reports no channels or no rate gets no sound.
    if (sounds == nullptr || m_Channels < 1 || m_Frequency < 1)
        return false;
    return CreateEndlessStream(*sounds, FMOD_SOUND_FORMAT_PCM16, &AudioClip::moviepcmread,
                               "GetAudioManager().CreateFMODSoundFromMovie(this)");
}

// Appends a copy of a piece of movie audio, which moviepcmread later takes out. A piece is queued
// whole or not at all, so after false the caller still has all of it.
bool AudioClip::QueueAudioData(const void* data, unsigned int bytes)
{
    if (data == nullptr && bytes != 0)
        return false;
    std::lock_guard<std::mutex> lock(AudioQueueMutex());
    if (m_AudioQueue.size() + size_t(bytes) > kMaxQueuedAudioBytes)
        return false;
    const uint8_t* from = static_cast<const uint8_t*>(data);
    m_AudioQueue.insert(m_AudioQueue.end(), from, from + bytes);
    return true;
}

// Fills the destination completely or not at all: with 3000 bytes queued and 4096 asked for, it
// returns false and the 3000 stay for the next try.
bool AudioClip::GetQueuedAudioData(void** destination, unsigned int bytes)
{
    if (destination == nullptr || *destination == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(AudioQueueMutex());
    if (m_AudioQueue.size() < size_t(bytes))
        return false;
    std::memcpy(*destination, m_AudioQueue.data(), bytes);
    // Removing from the front moves the remaining bytes down, so the cost of a read grows with the
    // length of the queue.
    m_AudioQueue.erase(m_AudioQueue.begin(), m_AudioQueue.begin() + bytes);
    return true;
}

// Takes the queue lock itself. That mutex is not recursive, so this must not be called with it
// held.
void AudioClip::ClearQueue()
{
    std::lock_guard<std::mutex> lock(AudioQueueMutex());
    m_AudioQueue.clear();
}

// The kit may take data right after the lock is released, so the number is a snapshot.
size_t AudioClip::GetQueuedAudioSize() const
{
    std::lock_guard<std::mutex> lock(AudioQueueMutex());
    return m_AudioQueue.size();
}

// Lets the clip play a sound that already exists, given as a handle, and takes the format from it.
// An empty handle leaves the clip without a sound and returns false.
bool AudioClip::InitWSound(const SoundHandle& recording)
{
    if (AudioDisabled())
        return false;
    m_Sound.Release();
    if (SoundManager* sounds = RunningSoundManager(); sounds != nullptr && !m_Resource.m_Source.empty())
        sounds->UnloadClip(*this);
    m_Sound = recording;
    const SoundHandle::Instance* instance = m_Sound.Get();
    // Set from the handle, so a failed call also clears the mark of an earlier recording.
    m_Recording = instance != nullptr;
    if (instance == nullptr)
        return false;
    m_Channels = instance->GetNumChannels();
    m_Frequency = int(instance->GetFrequency());
    m_BitsPerSample = 32;
    m_Length = m_Frequency > 0 ? float(instance->GetLengthPCM()) / float(m_Frequency) : 0.0f;
    return true;
}

namespace
{
// The clip a kit sound was made for (null for any other sound).
AudioClip* ClipOfSound(FMOD::Sound* sound)
{
    const SoundHandle::Instance* instance = SoundHandle::Instance::FromFMODSound(sound);
    SampleClip* clip = instance != nullptr ? instance->GetClip() : nullptr;
    // The instance knows its clip as a SampleClip, so the type is checked before the cast.
    return clip != nullptr && clip->Is<AudioClip>() ? static_cast<AudioClip*>(clip) : nullptr;
}

// The script-fed clip a kit sound was made for (null for any other sound).
AudioClip* UserSoundClip(FMOD::Sound* sound)
{
    AudioClip* clip = ClipOfSound(sound);
    return clip != nullptr && clip->IsUserSound() ? clip : nullptr;
}

// A kit thread attached to the runtime while it calls a script (the main thread is the runtime's
// own and never attached or detached).
class ScriptCallThread
{
public:
    ScriptCallThread() : m_MainThread(Thread::CurrentThreadIsMainThread())
    {
        // The attachment lasts as long as this object, so callbacks keep it in a local for the
        // duration of their script calls.
        if (!m_MainThread)
            m_Attached = AttachScriptingThread(scripting_root_domain_get());
    }
    ~ScriptCallThread()
    {
        // Detaches only what the constructor attached; a default ThreadId marks a failed
        // attachment.
        if (!m_MainThread && m_Attached != ThreadId())
            DetachScriptingThread(m_Attached);
    }
    // A copy would detach the same thread twice.
    ScriptCallThread(const ScriptCallThread&) = delete;
    ScriptCallThread& operator=(const ScriptCallThread&) = delete;
    // False when the thread could not be attached (four others are).
    bool CanCall() const { return m_MainThread || m_Attached != ThreadId(); }

private:
    bool m_MainThread;
    ThreadId m_Attached = ThreadId();
};

// Calls the clip's managed method with its arguments on a thread that can call; false when the
// clip has no wrapper, the method was not found or it threw.
template<class AddArguments>
bool InvokeClipMethod(AudioClip& clip, const ScriptingMethodMono& method, AddArguments addArguments)
{
    // The script object is the target of the call, so a clip without one cannot be read from.
    MonoObject* wrapper = clip.GetCachedScriptingObject();
    if (wrapper == nullptr || method.method == nullptr || GetScriptingManagerPtr() == nullptr)
        return false;
    ScriptingInvocation invocation(wrapper, method);
    addArguments(invocation);
    invocation.SetContextInstanceID(clip.GetInstanceID());
    MonoObject* exception = nullptr;
    // The exception is caught here and becomes false, so it does not travel on into the kit's
    // thread.
    invocation.Invoke(&exception);
    return exception == nullptr;
}
} // namespace

// Feeds a realtime Ogg sound from the clip's decoder. When the decoder has no more to give, the
// end-of-file result ends a sound that was created without a real length.
FMOD_RESULT AudioClip::WebStreamRead(FMOD::Sound* sound, void* data, unsigned int bytes)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr || clip->m_WebOgg == nullptr || clip->m_Channels < 1)
        return FMOD_ERR_FILE_EOF;
    // Each frame holds one float per channel, so 4096 bytes in stereo make 512 frames. The channel
    // test above keeps the divisor from being 0.
    const size_t frames = bytes / (sizeof(float) * size_t(clip->m_Channels));
    return clip->m_WebOgg->Read(static_cast<float*>(data), frames) ? FMOD_OK : FMOD_ERR_FILE_EOF;
}

// Takes the next piece of the movie's queue; the bytes are copied into the kit's own buffer.
FMOD_RESULT AudioClip::moviepcmread(FMOD::Sound* sound, void* data, unsigned int bytes)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    // A starved read stays silent; the kit asks again for the next piece.
    return clip->GetQueuedAudioData(&data, bytes) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

// Fills the kit's buffer by calling the script's reader as often as the shared array's size
// requires. Failures along the way leave silence and still return FMOD_OK, so playback goes on.
FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int bytes)
{
    AudioClip* clip = UserSoundClip(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_EOF;
    // Whole floats only; what the script does not give stays silent.
    const unsigned int count = bytes / sizeof(float);
    float* samples = static_cast<float*>(data);
    // Done before anything can fail, so that each later exit leaves silence in the buffer and not
    // old contents.
    std::fill(samples, samples + count, 0.0f);
    AudioScriptBufferManager* buffers = clip->m_UserSound->buffers;
    const ScriptCallThread thread;
    if (buffers == nullptr || !thread.CanCall())
        return FMOD_OK;
    // The script reads into the one shared array, in pieces of whole frames as long as it holds.
    const unsigned int channels = unsigned(std::max(1, clip->m_Channels));
    // Rounded down to whole frames: an array of 4096 floats with 6 channels gives pieces of 4092.
    // An array shorter than one frame gives 0, which would keep the loop from advancing, hence the
    // test below.
    const unsigned int piece = unsigned(buffers->GetPCMReadArrayLength()) / channels * channels;
    if (piece == 0)
        return FMOD_OK;
    for (unsigned int at = 0; at < count;)
    {
        // With 10000 floats wanted and pieces of 4096, the calls get 4096, 4096 and 1808.
        const unsigned int length = std::min(piece, count - at);
        // Held from fetching the array until its contents are copied, because other clips' readers
        // use the same array. It is released between pieces, so they can take turns.
        std::lock_guard<std::mutex> lock(buffers->m_PCMReadArrayMutex);
        MonoArray* array = buffers->GetPCMReadArray(int(length));
        if (array == nullptr)
            break;
        const bool read = InvokeClipMethod(*clip, clip->m_UserSound->reader,
                                           [&](ScriptingInvocation& invocation) { invocation.AddArray(array); });
        // A reader that threw leaves its piece silent.
        if (read)
            std::memcpy(samples + at, scripting_array_element_ptr(array, 0, sizeof(float)), length * sizeof(float));
        // Moves on after a failed piece too, so a reader that keeps throwing cannot hold up the
        // loop.
        at += length;
    }
    return FMOD_OK;
}

// Tells the script where the next read will start. If the thread cannot be attached or the script
// throws, the result is still FMOD_OK and the script simply misses the change.
FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD::Sound* sound, int, unsigned int position, FMOD_TIMEUNIT)
{
    AudioClip* clip = UserSoundClip(sound);
    if (clip == nullptr)
        return FMOD_RESULT(20);
    const ScriptCallThread thread;
    if (thread.CanCall())
        InvokeClipMethod(*clip, clip->m_UserSound->setPosition,
                         [&](ScriptingInvocation& invocation) { invocation.AddInt(int(position)); });
    return FMOD_OK;
}

// Needs a sound that has been made; without one, or with audio disabled, it returns false and
// stores nothing.
bool AudioClip::SetData(const float* data, uint32_t frames, int offsetFrames)
{
    SoundHandle::Instance* instance = m_Sound.Get();
    return !AudioDisabled() && instance != nullptr && instance->SetData(data, frames, offsetFrames, this);
}

// Fails under the same conditions as SetData, in which case the caller's buffer is left untouched.
bool AudioClip::GetData(float* data, uint32_t frames, int offsetFrames) const
{
    const SoundHandle::Instance* instance = m_Sound.Get();
    return !AudioDisabled() && instance != nullptr && instance->GetData(data, frames, offsetFrames, this);
}

// Tests and the data writers lay out and write the stored form directly.
template void AudioClip::Transfer(GenerateTypeTreeTransfer&);
// The template's body is in this source file, so other files can link only to the forms
// instantiated here.
template void AudioClip::Transfer(StreamedBinaryWrite<false>&);
template void AudioClip::Transfer(StreamedBinaryWrite<true>&);

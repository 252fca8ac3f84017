#pragma once
// The sound asset. SampleClip holds the stored description of the audio (channels, frequency,
// length, load type, compression format) and where its encoded data lies in a resource file beside
// the serialized file; it turns these into the kit's creation mode, loads the data through the
// sound manager and hands out voices. AudioClip is the stored class. Main thread.
#include <cstdint>
#include <memory>
#include <vector>

#include <string>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Persistence/AsyncReadManager.h"

class SampleClip : public NamedObject
{
    TAVLO_DECLARE_OBJECT(SampleClip, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedSample = 1,
        kStreamed = 2
    };

    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SampleClip() override;
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The kit's creation mode: hardware formats (4, 5, 8) or software, 3D and looping; background
    // loading opens without blocking; short streams are kept compressed and compressed sounds of
    // three or more channels are streamed (unless uncompressed).
    FMOD_MODE CalculateFMODMode() const;
    // 2 (one sound per voice) for streams; 0 otherwise.
    uint32_t CalculateFlags() const;
    // Loads the sound from the resource (nothing without one).
    void LoadBaseSound();
    bool LoadAudioData();
    bool UnloadAudioData();
    virtual SoundHandle::LoadState GetLoadState() const;
    // A voice of the clip, loading it first when needed (pending while the sound loads); with a
    // start clock the voice waits for it.
    SoundChannel AllocateChannel(bool paused, uint64_t startClock);
    const StreamedResource& GetResource() const { return m_Resource; }
    const SoundHandle& GetSound() const { return m_Sound; }
    // A voice of the sound streaming from disk has ended: the clip lets go of that sound (when it
    // still holds it), so its file and decoder go; the next voice opens it again.
    void UnbindSound(const SoundHandle::Instance* instance);
    // Loop points of compression format 7 on a loaded instance of this clip.
    void SetLoopPoints(SoundHandle::Instance& instance) const;

    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0;
    int m_LoadType = kDecompressOnLoad;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;

protected:
    SoundHandle m_Sound;
};

class AudioScriptBufferManager;
class IWWWStream;
class MoviePlayback;
class WebOggStream;
class AudioClip : public SampleClip
{
    TAVLO_DECLARE_OBJECT(AudioClip, SampleClip)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioClip() override;
    // On the loading thread: a preloaded clip that is not streamed starts opening its sound there;
    // its awake takes that sound in.
    void AwakeFromLoadThreaded() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool LoadSound();
    void Cleanup();
    // Leaves the modified-clip list and takes its stored state again: read again from its file
    // when stored in one (which awakes it), else its sound loaded again.
    void Reload();
    // A download's clip makes its sound here once the download is done.
    bool ReadyToPlay();
    // What a script's loadState reads: 0 unloaded, 1 loading, 2 loaded, 3 failed. A clip fed by a
    // download, a movie, a script's reader or a microphone is loaded once ready to play, else unloaded.
    int GetScriptLoadState();
    int GetSampleCount() const;
    int GetChannelCount() const;
    int GetFrequency() const;
    float GetLengthSec() const;
    // Frames of interleaved floats into or out of the loaded sound from offsetFrames on; false
    // while audio is disabled, without a loaded sound and when the sound refuses (see SoundHandle).
    bool SetData(const float* data, uint32_t frames, int offsetFrames);
    bool GetData(float* data, uint32_t frames, int offsetFrames) const;

    // A clip a script makes (AudioClip.Create): a user sound of 32-bit float samples that its
    // managed wrapper's PCM reader fills (InvokePCMReaderCallback_Internal), read whole when made or,
    // for a stream, while it plays (told where it goes through InvokePCMSetPositionCallback_Internal,
    // on the kit's stream thread, attached to the runtime for the call). A length, channel count or
    // frequency below 1, more channels than 16 bits count, or a sound whose bytes do not fit 32
    // bits, logs an error and makes no sound (false). Main thread.
    bool CreateUserSound(const char* name, int lengthSamples, int channels, int frequency, bool stream);

    // The kit's sound type of a file extension, compared without case ("ogg", "mp2", "mp3", "wav",
    // "it", "xm", "s3m", "mod"; any other is no type); a type known and not MPEG is supported.
    static FMOD_SOUND_TYPE GetFormatFromExtension(const char* extension);
    static bool IsFormatSupportedByPlatform(const char* extension);
    bool IsUserSound() const { return m_UserSound != nullptr; }
    // A microphone's recording becomes the clip's sound (its rate, channels and length); false while
    // audio is disabled or without a sound.
    bool InitWSound(const SoundHandle& recording);
    // Fed by a download, a movie, a script's reader or a microphone rather than by its resource.
    bool HasLegacyData() const
    {
        return m_UserSound != nullptr || m_Movie != nullptr || m_WebStream != nullptr || m_Recording;
    }

    // A clip that carries a movie's sound: its channels and rate are the movie's Vorbis stream's
    // (16-bit samples), and its sound is an endless stream the kit pulls from the clip's queue of
    // decoded movie audio (moviepcmread, on the kit's stream thread). Null lets the movie go.
    void SetMoviePlayback(MoviePlayback* movie);
    MoviePlayback* GetMoviePlayback() const { return m_Movie; }
    // The movie's sound made (once the movie has loaded): true when the clip has its stream.
    bool InitStream(MoviePlayback* movie);
    // A clip fed by a download, which it then owns: its sound type is the given one or that of the
    // url's extension; refused (logged, the stream not taken) without a type, for a tracker module
    // asked to stream and for MPEG. A realtime stream plays as it arrives: Ogg Vorbis once its
    // headers are there, other kinds through the kit's reads of the download (WWWOpen and the
    // rest) once 16384 bytes are; any other sound is made from the whole download once it is done
    // (ReadyToPlay tries again until then).
    bool InitStream(IWWWStream* stream, const std::string& url, bool realtimeStream, bool compressed,
                    FMOD_SOUND_TYPE type);
    bool HasWebStream() const { return m_WebStream != nullptr; }
    // The queue of movie audio, shared by one lock with the kit's reads: data is appended only
    // while the queue then holds at most 65535 bytes (false otherwise: the producer tries again
    // later); reads take exactly the bytes asked for, or nothing.
    bool QueueAudioData(const void* data, unsigned int bytes);
    bool GetQueuedAudioData(void** destination, unsigned int bytes);
    void ClearQueue();
    size_t GetQueuedAudioSize() const;
    static constexpr size_t kMaxQueuedAudioBytes = 65535;
    // What a realtime download needs before the kit can read its headers.
    static constexpr size_t kWebStreamHeadBytes = 16384;

    // The kit's file calls on a download (any thread; each holds the download's partial-data lock
    // while it touches its bytes): name is the download. Open and read answer FMOD_ERR_NOTREADY
    // while nothing has arrived or the cursor is past what has; a short read is FMOD_ERR_FILE_EOF;
    // a seek past the data or the size told at open is FMOD_ERR_FILE_COULDNOTSEEK (20).
    static FMOD_RESULT WWWOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
    static FMOD_RESULT WWWClose(void* handle, void* userData);
    static FMOD_RESULT WWWRead(void* handle, void* buffer, unsigned int bytes, unsigned int* bytesRead, void* userData);
    static FMOD_RESULT WWWSeek(void* handle, unsigned int position, void* userData);

private:
    // What the kit's callbacks of a user sound reach it by; lives until its sound is destroyed.
    struct UserSound
    {
        AudioClip* clip;
        int lengthSamples;
        bool stream;
        // The audio manager's, whose PCM read array every read is handed (null with audio off).
        AudioScriptBufferManager* buffers;
        // The managed reader and position callbacks, resolved on the main thread when made.
        ScriptingMethodMono reader{};
        ScriptingMethodMono setPosition{};
    };
    UserSound* m_UserSound = nullptr;
    // The instance opened on the loading thread, waiting for the awake.
    SoundHandle::Instance* m_PendingInstance = nullptr;
    bool CreateMovieSound();
    // The clip's sound as an endless user stream of its channels and rate, read by read.
    bool CreateEndlessStream(SoundManager& sounds, FMOD_SOUND_FORMAT format, FMOD_SOUND_PCMREADCALLBACK read,
                             const char* call);
    bool CreateWebSound();
    // A realtime download of a kind other than Ogg Vorbis, streamed by the kit through WWWOpen.
    bool CreateWebFileStream(SoundManager& sounds);
    // The download's sound made (logged when it fails, not when its bytes are not there yet); its
    // channels, rate and length become the clip's.
    bool MakeWebSound(SoundManager& sounds, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO& info, const void* data);
    IWWWStream* m_WebStream = nullptr;
    std::unique_ptr<WebOggStream> m_WebOgg;
    static FMOD_RESULT WebStreamRead(FMOD::Sound* sound, void* data, unsigned int bytes);
    FMOD_SOUND_TYPE m_WebType = FMOD_SOUND_TYPE_UNKNOWN;
    bool m_WebCompressed = false;
    bool m_WebRealtime = false;
    // The kit's last refusal of this download's sound that was logged (each is logged once), and
    // whether the finished download was refused: its bytes no longer change, so it is not asked again.
    FMOD_RESULT m_WebLoggedFailure = FMOD_OK;
    bool m_WebFailed = false;
    // The finished download's bytes, which the kit's sound is read from.
    std::vector<uint8_t> m_WebBytes;
    MoviePlayback* m_Movie = nullptr;
    bool m_Recording = false;
    std::vector<uint8_t> m_AudioQueue;
    static FMOD_RESULT moviepcmread(FMOD::Sound* sound, void* data, unsigned int bytes);
    static FMOD_RESULT ScriptPCMReadCallback(FMOD::Sound* sound, void* data, unsigned int bytes);
    static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD::Sound* sound, int subSound, unsigned int position,
                                                    FMOD_TIMEUNIT unit);
};

#pragma once
// MoviePlayback: plays one Ogg file holding a Theora video stream, a Vorbis audio stream or both,
// read in place from a byte range (a movie texture's stored bytes, or a download's partial data
// while it is locked). Pages are demultiplexed with libogg; Theora frames are decoded through
// libtheora's legacy calls into the video texture at their presentation time; Vorbis sound is
// decoded into 16-bit buffers queued on the movie's audio clip while a voice plays it. The movie
// clock is the sound's position while it plays, else the game time when frames are stepped or
// captured, else real time, which never runs backwards nor jumps more than 0.1 s per call. Main
// thread.
#include <cstdint>

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include "Runtime/Audio/sound/SoundChannel.h"

class AudioClip;
class BaseVideoTexture;
class WWW;

class MoviePlayback
{
public:
    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // Finds the streams and reads their headers; true when the movie is ready. Null bytes log
    // "MoviePlayback::LoadMovieData got NULL!".
    bool LoadMovieData(const uint8_t* data, uint64_t size);
    // Keeps the download (retained) and loads its partial data once 16384 bytes or more arrived.
    bool LoadMovieData(WWW* stream);
    void ChangeMovieData(const uint8_t* data, uint64_t size);
    void Cleanup();

    // Decodes up to the next due frame and converts it into the texture; true when a frame was
    // shown in this call.
    bool MovieStreamImage();
    double GetMovieTime(bool audioPlaying);
    // The per-frame step: true when a frame was shown and the texture has a buffer. At the end a
    // looping movie rewinds at once, another stops.
    bool Update();

    // Play and Pause also unpause and pause the voice that plays the movie's sound; Stop stops it
    // and empties the clip's queue, then rewinds.
    void Play();
    void Pause();
    void Stop();
    void Rewind();
    bool IsPlaying() const { return m_IsPlaying; }
    // Also the loop flag of the voice that plays the sound.
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }

    // The clip that carries the movie's sound (told of this movie); the voice an audio source
    // plays it with (held weakly). While that voice plays, the movie decodes its Vorbis stream into
    // 16-bit buffers for the clip's queue and keeps to the sound's clock.
    void SetMovieAudioClip(AudioClip* clip);
    AudioClip* GetMovieAudioClip() const { return m_AudioClip; }
    void SetAudioChannel(const SoundChannel& channel);
    // Lets the clip go (telling it so when it still carries this movie).
    void CleanupAudioClip();
    // The clip is going: forgotten without telling it.
    void ForgetAudioClip(AudioClip* clip);
    void MainThreadCleanup();

    void SetMovieTexture(BaseVideoTexture* texture) { m_Texture = texture; }
    bool MovieHasAudio() const { return m_HasAudio; }
    bool MovieHasVideo() const { return m_HasVideo; }
    bool IsLoaded() const { return m_HasAudio || m_HasVideo; }
    // The picture's size (the coded frame is padded to multiples of 16 around it).
    int GetMovieWidth() const { return m_HasVideo ? int(m_TheoraInfo.frame_width) : 0; }
    int GetMovieHeight() const { return m_HasVideo ? int(m_TheoraInfo.frame_height) : 0; }
    int GetMovieAudioRate() const { return m_HasAudio ? int(m_VorbisInfo.rate) : 0; }
    int GetMovieAudioChannelCount() const { return m_HasAudio ? m_VorbisInfo.channels : 0; }
    int GetMovieBitrate() const;
    float GetMovieTotalDuration() const { return m_Duration; }
    void SetMovieTotalDuration(float duration) { m_Duration = duration; }
    // The interleaved 16-bit buffer size the Vorbis stream's channel count allows.
    int GetAudioBufferSize() const { return m_AudioBufferSize; }
    // Frames shown since the last load (diagnostics and tests).
    uint32_t GetShownFrameCount() const { return m_ShownFrames; }
    WWW* GetStreamSource() const { return m_Stream; }

    // A Vorbis comment's value: the n-th (from 0) whose text begins with the tag and "=", compared
    // byte for byte (libvorbis's own query ignores case); null when there is none.
    static const char* vorbis_comment_query(const vorbis_comment* comments, const char* tag, int n);

    // The movie pictures' largest side: larger ones are refused as they load.
    static constexpr int kMaxPictureSide = 16384;

private:
    bool InitStreams(int& theoraHeaders, int& vorbisHeaders);
    uint32_t ReadBufferIntoOggStream();
    void QueueOggPageIntoStream();
    // Hands every complete page of the sync layer on; whether there was one.
    bool QueueBufferedPages();
    bool ReadHeaders(int& theoraHeaders, int& vorbisHeaders);
    void ShowFrame();
    // Whether the sound's voice lives and plays.
    bool IsAudioPlaying() const;
    // Decodes Vorbis samples into the buffer's free part; false when no sample nor packet was there.
    bool DecodeAudio();
    void StopAudio();
    void SetStream(WWW* stream);

    ogg_sync_state m_Sync;
    ogg_page m_Page;
    ogg_stream_state m_TheoraStream;
    ogg_stream_state m_VorbisStream;
    theora_info m_TheoraInfo;
    theora_comment m_TheoraComment;
    theora_state m_TheoraState;
    vorbis_info m_VorbisInfo;
    vorbis_comment m_VorbisComment;
    vorbis_dsp_state m_VorbisState;
    vorbis_block m_VorbisBlock;

    bool m_Initialized = false;
    bool m_HasAudio = false;
    bool m_VorbisFound = false;
    bool m_HasVideo = false;
    bool m_TheoraFound = false;
    bool m_Started = false;
    bool m_FrameReady = false;
    bool m_AudioBufferFull = false;
    bool m_EndReached = false;
    bool m_IsPlaying = false;
    bool m_Loop = false;

    double m_VideoFrameTime = 0;
    int16_t* m_AudioBuffer = nullptr;
    int m_AudioBufferSize = 0;
    int m_AudioBufferFill = 0;
    int64_t m_AudioGranule = -1;
    double m_AudioWriteTime = 0;

    const uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    uint64_t m_ReadPosition = 0;
    double m_StartTime = 0;
    double m_LastMovieTime = 0;
    float m_Duration = -1.0f;
    uint32_t m_ShownFrames = 0;

    BaseVideoTexture* m_Texture = nullptr;
    AudioClip* m_AudioClip = nullptr;
    SoundChannel m_AudioChannel;
    WWW* m_Stream = nullptr;
};

// One decoded sample as 16-bit PCM: floor(v x 32767 + 0.5), held to the 16-bit range.
int16_t MovieSampleToPcm16(float value);

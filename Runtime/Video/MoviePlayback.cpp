/*
 * Plays an Ogg movie from memory or from a download: Theora pictures go into a video texture,
 * Vorbis sound into an audio clip's queue. Loading finds the streams, reads their headers and
 * starts the decoders; Update then moves bytes into the sync state, pages into the streams and
 * packets into the decoders. While the sound plays its position is the clock, otherwise game or
 * real time is. Rewinding, looping and stopping load the same data again from its first byte, so
 * that memory has to outlive playback.
 */
#include "Runtime/Video/MoviePlayback.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Web/WWW.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kReadChunk = 4096;
constexpr int kAudioBufferBytes = 16384;
// A download is tried once this much of it has arrived.
constexpr size_t kMinimumStreamBytes = 16384;

// libtheora's legacy calls take their packet as libogg's record; every field is handed over as it
// is, so the layouts agree.
int TheoraDecodeHeader(theora_info* info, theora_comment* comments, ogg_packet* packet)
{
    return theora_decode_header(info, comments, packet);
}

// Without a time manager (nothing of the player runs) the movie's clock stands still.
double GetRealtime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRealtime() : 0.0;
}

// The game's own time when its frames are stepped or captured: the movie then keeps to the frames.
double GetClockTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time != nullptr && (time->GetCaptureFramerate() > 0 || TimeManager::GetFrameStep() > 0))
        return time->GetCurTime();
    return GetRealtime();
}
} // namespace

// Rounds to the nearest step and clamps: 0.5 gives floor(16383.5 + 0.5) = 16384, and 1.5 is held
// at 32767.
int16_t MovieSampleToPcm16(float value)
{
    const double scaled = std::floor(double(value) * 32767.0 + 0.5);
    // Negated so that NaN, which fails the comparison, also ends here and never reaches the
    // integer cast.
    if (!(scaled > -32768.0))
        return -32768;
    if (scaled > 32767.0)
        return 32767;
    return int16_t(scaled);
}

MoviePlayback::MoviePlayback()
{
    m_AudioBuffer = static_cast<int16_t*>(TAVLO_MALLOC(kMemAudioData, kAudioBufferBytes));
    ogg_sync_init(&m_Sync);
    memset(&m_Page, 0, sizeof(m_Page));
    memset(&m_TheoraStream, 0, sizeof(m_TheoraStream));
    memset(&m_VorbisStream, 0, sizeof(m_VorbisStream));
    memset(&m_TheoraInfo, 0, sizeof(m_TheoraInfo));
    memset(&m_TheoraComment, 0, sizeof(m_TheoraComment));
    memset(&m_TheoraState, 0, sizeof(m_TheoraState));
    memset(&m_VorbisInfo, 0, sizeof(m_VorbisInfo));
    memset(&m_VorbisComment, 0, sizeof(m_VorbisComment));
    memset(&m_VorbisState, 0, sizeof(m_VorbisState));
    memset(&m_VorbisBlock, 0, sizeof(m_VorbisBlock));
}

MoviePlayback::~MoviePlayback()
{
    Cleanup();
    CleanupAudioClip();
    if (m_AudioBuffer != nullptr)
        TAVLO_FREE(kMemAudioData, m_AudioBuffer);
    ogg_sync_clear(&m_Sync);
    SetStream(nullptr);
}

void MoviePlayback::SetStream(WWW* stream)
{
    if (stream == m_Stream)
        return;
    if (stream != nullptr)
        stream->Retain();
    if (m_Stream != nullptr)
        m_Stream->Release();
    m_Stream = stream;
}

// Matches the tag in its exact case; n counts matches from 0. For the entry "DURATION=12.5" the
// result points at offset 9, inside the comment block, and is valid until that block is cleared.
const char* MoviePlayback::vorbis_comment_query(const vorbis_comment* comments, const char* tag, int n)
{
    if (comments == nullptr || tag == nullptr || comments->user_comments == nullptr)
        return nullptr;
    const size_t length = strlen(tag);
    int found = 0;
    for (int i = 0; i < comments->comments; ++i)
    {
        const char* text = comments->user_comments[i];
        const int textLength = comments->comment_lengths != nullptr ? comments->comment_lengths[i] : 0;
        if (text == nullptr || size_t(textLength) < length + 1)
            continue;
        if (memcmp(text, tag, length) == 0 && text[length] == '=')
        {
            if (found == n)
                return text + length + 1;
            ++found;
        }
    }
    return nullptr;
}

// Adds up the declared rates of the loaded streams. A video rate of 0 counts as 500000, so with
// sound of nominal 128000 the result is 628000.
int MoviePlayback::GetMovieBitrate() const
{
    int bitrate = 0;
    if (m_HasVideo)
        bitrate = m_TheoraInfo.target_bitrate != 0 ? int(m_TheoraInfo.target_bitrate) : 500000;
    if (m_HasAudio)
    {
        if (m_VorbisInfo.bitrate_nominal > 0)
            bitrate += int(m_VorbisInfo.bitrate_nominal);
        else if (m_VorbisInfo.bitrate_upper >= 0)
            bitrate += int(m_VorbisInfo.bitrate_upper);
    }
    return bitrate;
}

// Moves at most 4096 bytes on: 10000 bytes go as 4096, 4096 and 1808, and the next call returns 0.
// The remainder is compared in 64 bits before it is narrowed.
uint32_t MoviePlayback::ReadBufferIntoOggStream()
{
    if (m_Data == nullptr || m_ReadPosition >= m_DataSize)
        return 0;
    const uint64_t left = m_DataSize - m_ReadPosition;
    const uint32_t length = left < kReadChunk ? uint32_t(left) : kReadChunk;
    char* buffer = ogg_sync_buffer(&m_Sync, kReadChunk);
    if (buffer == nullptr)
        return 0;
    memcpy(buffer, m_Data + m_ReadPosition, length);
    ogg_sync_wrote(&m_Sync, long(length));
    m_ReadPosition += length;
    return length;
}

// Offers the page to both streams without looking at its serial number: ogg_stream_pagein refuses
// a page of another stream, so it ends up only where it belongs.
void MoviePlayback::QueueOggPageIntoStream()
{
    if (m_TheoraFound)
        ogg_stream_pagein(&m_TheoraStream, &m_Page);
    if (m_VorbisFound)
        ogg_stream_pagein(&m_VorbisStream, &m_Page);
}

// Goes through the beginning-of-stream pages, which Ogg puts ahead of the others, and keeps the
// first Theora and the first Vorbis stream. The first page of another kind ends the search and is
// queued, or its packets would be lost.
bool MoviePlayback::InitStreams(int& theoraHeaders, int& vorbisHeaders)
{
    for (;;)
    {
        if (ReadBufferIntoOggStream() == 0)
            return false;
        int result;
        while ((result = ogg_sync_pageout(&m_Sync, &m_Page)) != 0)
        {
            if (result < 0)
                continue; // bytes skipped to the next page
            if (!ogg_page_bos(&m_Page))
            {
                QueueOggPageIntoStream();
                return true;
            }
            ogg_stream_state trial;
            if (ogg_stream_init(&trial, ogg_page_serialno(&m_Page)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&trial, &m_Page) != 0 || ogg_stream_packetout(&trial, &packet) != 1)
            {
                ogg_stream_clear(&trial);
                return false;
            }
            if (!m_TheoraFound && TheoraDecodeHeader(&m_TheoraInfo, &m_TheoraComment, &packet) >= 0)
            {
                // The struct copy hands the trial's buffers to the member, so trial is not cleared
                // on this path; that would free memory still in use.
                m_TheoraStream = trial;
                m_TheoraFound = true;
                theoraHeaders = 1;
            }
            else if (!m_VorbisFound && vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) >= 0)
            {
                m_VorbisStream = trial;
                m_VorbisFound = true;
                vorbisHeaders = 1;
            }
            else
                ogg_stream_clear(&trial);
        }
    }
}

// Brings each found codec to three header packets, trying what is at hand first: queued packets,
// then pages in the sync state, then new bytes. Counting stops at three, so data packets from the
// same page stay queued for playback.
bool MoviePlayback::ReadHeaders(int& theoraHeaders, int& vorbisHeaders)
{
    ogg_packet packet;
    for (;;)
    {
        while (m_TheoraFound && theoraHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_TheoraStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || TheoraDecodeHeader(&m_TheoraInfo, &m_TheoraComment, &packet) != 0)
            {
                printf_console("Error parsing Theora stream headers; corrupt stream?\n");
                return false;
            }
            ++theoraHeaders;
        }
        while (m_VorbisFound && vorbisHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_VorbisStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&m_VorbisInfo, &m_VorbisComment, &packet) != 0)
            {
                printf_console("Error parsing Vorbis stream headers; corrupt stream?\n");
                return false;
            }
            ++vorbisHeaders;
        }
        const bool theoraDone = !m_TheoraFound || theoraHeaders >= 3;
        const bool vorbisDone = !m_VorbisFound || vorbisHeaders >= 3;
        if (theoraDone && vorbisDone)
            return true;
        // A negative result means bytes were skipped to find a page, so the loop just tries again;
        // only 0 calls for more data.
        const int page = ogg_sync_pageout(&m_Sync, &m_Page);
        if (page > 0)
            QueueOggPageIntoStream();
        else if (page == 0 && ReadBufferIntoOggStream() == 0)
        {
            fprintf(stderr, "End of file while searching for codec headers.\n");
            return false;
        }
    }
}

// Unloads the current movie first, so a failed load does not bring the old one back. The read
// position returns to 0, which is what Rewind relies on.
bool MoviePlayback::LoadMovieData(const uint8_t* data, uint64_t size)
{
    Cleanup();
    ogg_sync_reset(&m_Sync);
    if (data == nullptr)
    {
        ErrorString("MoviePlayback::LoadMovieData got NULL!");
        return false;
    }
    theora_info_init(&m_TheoraInfo);
    theora_comment_init(&m_TheoraComment);
    vorbis_info_init(&m_VorbisInfo);
    vorbis_comment_init(&m_VorbisComment);
    m_Initialized = true;
    m_Data = data;
    m_DataSize = size;
    m_ReadPosition = 0;

    int theoraHeaders = 0, vorbisHeaders = 0;
    if (!InitStreams(theoraHeaders, vorbisHeaders) || !ReadHeaders(theoraHeaders, vorbisHeaders))
    {
        Cleanup();
        return false;
    }
    if (m_TheoraFound)
    {
        // The picture becomes the texture's buffer: a side no texture can have is a lie of the file.
        // The picture (frame_width x frame_height at the offsets) lies inside the coded frame.
        const theora_info& i = m_TheoraInfo;
        // The sums are taken in 64 bits: an offset of 4294967280 plus a width of 32 would wrap to
        // 16 in 32 bits and pass.
        if (i.frame_width == 0 || i.frame_height == 0 || i.frame_width > uint32_t(kMaxPictureSide) ||
            i.frame_height > uint32_t(kMaxPictureSide) || uint64_t(i.offset_x) + i.frame_width > i.width ||
            uint64_t(i.offset_y) + i.frame_height > i.height)
        {
            ErrorString("MoviePlayback::LoadMovieData: the movie's picture size is not one a texture can have");
            Cleanup();
            return false;
        }
        if (theora_decode_init(&m_TheoraState, &m_TheoraInfo) != 0)
        {
            ErrorString("MoviePlayback::LoadMovieData: the Theora decoder could not start");
            Cleanup();
            return false;
        }
        m_HasVideo = true;
        if (const char* duration = theora_comment_query(&m_TheoraComment, const_cast<char*>("DURATION"), 0))
            sscanf(duration, "%f", &m_Duration);
    }
    else
    {
        theora_info_clear(&m_TheoraInfo);
        theora_comment_clear(&m_TheoraComment);
    }
    if (m_VorbisFound)
    {
        if (vorbis_synthesis_init(&m_VorbisState, &m_VorbisInfo) != 0)
        {
            ErrorString("MoviePlayback::LoadMovieData: the Vorbis decoder could not start");
            Cleanup();
            return false;
        }
        vorbis_block_init(&m_VorbisState, &m_VorbisBlock);
        // Cleanup clears the block and the synthesis state on this flag, so both have to be set up
        // before it; m_HasVideo guards theora_clear the same way.
        m_HasAudio = true;
        if (const char* duration = vorbis_comment_query(&m_VorbisComment, "DURATION", 0))
            sscanf(duration, "%f", &m_Duration);
        const int frame = 2 * m_VorbisInfo.channels;
        // Rounded down to whole sample frames so that filling can land exactly on the size: six
        // channels take 12 bytes a frame, 16384 / 12 = 1365, giving 16380.
        m_AudioBufferSize = frame > 0 ? (kAudioBufferBytes / frame) * frame : 0;
    }
    else
    {
        vorbis_info_clear(&m_VorbisInfo);
        vorbis_comment_clear(&m_VorbisComment);
        m_AudioBufferSize = 0;
    }
    m_Started = m_FrameReady = m_AudioBufferFull = m_EndReached = false;
    m_AudioBufferFill = 0;
    m_AudioGranule = -1;
    m_VideoFrameTime = m_LastMovieTime = m_AudioWriteTime = 0;
    // Frames are checked against the clock before the movie starts: it reads 0 from here.
    m_StartTime = GetClockTime();
    m_ShownFrames = 0;
    // The sound's stream is made once the movie's channels and rate are known.
    if (m_AudioClip != nullptr && m_HasAudio && m_VorbisInfo.channels >= 1 && !m_AudioClip->ReadyToPlay())
    {
        m_AudioClip->InitStream(this);
        return m_AudioClip->ReadyToPlay();
    }
    return true;
}

// With fewer than 16384 bytes arrived it returns false but keeps the stream, so the call can be
// repeated as the download grows. A null stream unloads the movie and logs.
bool MoviePlayback::LoadMovieData(WWW* stream)
{
    SetStream(stream);
    if (stream == nullptr)
        return LoadMovieData(nullptr, 0);
    stream->LockPartialData();
    bool loaded = false;
    if (stream->GetPartialSize() >= kMinimumStreamBytes)
        loaded = LoadMovieData(stream->GetPartialData(), stream->GetPartialSize());
    stream->UnlockPartialData();
    return loaded;
}

// The read position stays, so the new block must hold the same movie from its first byte, for
// instance the same data grown longer.
void MoviePlayback::ChangeMovieData(const uint8_t* data, uint64_t size)
{
    m_Data = data;
    m_DataSize = size;
}

// Frees in order of dependence: the Vorbis synthesis state refers to the info, so the info goes
// later. The flags tell which parts were started, and a second call does nothing. The sync state
// and data pointer survive for Rewind.
void MoviePlayback::Cleanup()
{
    if (!m_Initialized)
        return;
    if (m_HasAudio)
    {
        vorbis_block_clear(&m_VorbisBlock);
        vorbis_dsp_clear(&m_VorbisState);
    }
    if (m_VorbisFound)
        ogg_stream_clear(&m_VorbisStream);
    if (m_HasVideo)
        theora_clear(&m_TheoraState);
    if (m_TheoraFound)
        ogg_stream_clear(&m_TheoraStream);
    vorbis_comment_clear(&m_VorbisComment);
    vorbis_info_clear(&m_VorbisInfo);
    theora_comment_clear(&m_TheoraComment);
    theora_info_clear(&m_TheoraInfo);
    m_Initialized = m_HasAudio = m_VorbisFound = m_HasVideo = m_TheoraFound = false;
}

double MoviePlayback::GetMovieTime(bool audioPlaying)
{
    double t;
    if (m_HasAudio && audioPlaying)
    {
        if (!m_Started)
            return 0;
        const double rate = double(m_VorbisInfo.rate);
        const double position = m_AudioGranule > 0 ? double(m_AudioGranule) / rate : 0.0;
        // 2 * channels * rate is the bytes of 16-bit sound per second, so the playing time of
        // 65536 bytes comes off the decoded position and the real time since the last decode is
        // added. Stereo at 44100 Hz, position 2.0, decoded 0.1 s ago: 2.0 - 0.37 + 0.1 = 1.73.
        t = position - 65536.0 / (2.0 * m_VorbisInfo.channels * rate) +
            (GetRealtime() - m_StartTime - m_AudioWriteTime);
    }
    else
    {
        t = GetClockTime() - m_StartTime;
        // A step back, or one above 0.1 s, becomes 0.1 by moving the start: last 2.0 and t 5.0 add
        // 2.9 to it, and t becomes 2.1. A pause or a long hitch therefore does not make a silent
        // movie leap ahead.
        if (t < m_LastMovieTime || t > m_LastMovieTime + 0.1)
        {
            m_StartTime += t - m_LastMovieTime - 0.1;
            t = m_LastMovieTime + 0.1;
        }
    }
    m_LastMovieTime = t;
    return t;
}

// Converts at once, since the planes belong to the decoder and later decoding may overwrite them.
// Without a texture the frame is still used up and counted, so the movie goes on.
void MoviePlayback::ShowFrame()
{
    yuv_buffer yuv;
    if (m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr &&
        theora_decode_YUVout(&m_TheoraState, &yuv) == 0)
    {
        YuvFrame frame;
        frame.y = yuv.y;
        frame.u = yuv.u;
        frame.v = yuv.v;
        frame.width = int(m_TheoraInfo.frame_width);
        frame.height = int(m_TheoraInfo.frame_height);
        frame.y_stride = yuv.y_stride;
        frame.uv_stride = yuv.uv_stride;
        frame.offset_x = int(m_TheoraInfo.offset_x);
        frame.offset_y = int(m_TheoraInfo.offset_y);
        frame.uv_step = 1;
        m_Texture->YuvToRgb(frame);
    }
    m_FrameReady = false;
    ++m_ShownFrames;
}

bool MoviePlayback::QueueBufferedPages()
{
    bool queued = false;
    while (ogg_sync_pageout(&m_Sync, &m_Page) > 0)
    {
        QueueOggPageIntoStream();
        // New pages take back an earlier end mark: a download can reach the end of what has
        // arrived and go on later.
        m_EndReached = false;
        queued = true;
    }
    return queued;
}

bool MoviePlayback::IsAudioPlaying() const
{
    SoundChannelInstance* channel = m_AudioChannel.Get();
    bool playing = false;
    return m_AudioClip != nullptr && channel != nullptr && channel->isPlaying(&playing) == FMOD_OK && playing;
}

// Does one step, either moving decoded samples into the buffer or feeding one packet, and returns
// true while another call is worthwhile. It expects a buffer that is not full.
bool MoviePlayback::DecodeAudio()
{
    float** pcm = nullptr;
    const int available = vorbis_synthesis_pcmout(&m_VorbisState, &pcm);
    if (available > 0)
    {
        const int channels = m_VorbisInfo.channels;
        // Room in sample frames: stereo with 16000 of 16384 bytes filled leaves 384 / 2 / 2 = 96.
        // With 1024 available, 96 are taken and 928 stay in the decoder for the next buffer.
        const int room = ((m_AudioBufferSize - m_AudioBufferFill) / 2) / channels;
        const int count = std::min(available, room);
        int16_t* out = m_AudioBuffer + m_AudioBufferFill / 2;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                *out++ = MovieSampleToPcm16(pcm[c][i]);
        vorbis_synthesis_read(&m_VorbisState, count);
        m_AudioBufferFill += 2 * channels * count;
        m_AudioBufferFull = m_AudioBufferFill == m_AudioBufferSize;
        // The position marks the end of the available samples, so those not taken are subtracted:
        // 10240 + 96 - 1024 = 9312. While it is unknown (negative), the count runs on by itself.
        if (m_VorbisState.granulepos < 0)
            m_AudioGranule += count;
        else
            m_AudioGranule = m_VorbisState.granulepos + count - available;
        m_AudioWriteTime = GetRealtime() - m_StartTime;
        return true;
    }
    ogg_packet packet;
    if (ogg_stream_packetout(&m_VorbisStream, &packet) > 0)
    {
        if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
            vorbis_synthesis_blockin(&m_VorbisState, &m_VorbisBlock);
        return true;
    }
    return false;
}

// Loops until a frame is shown, sound and picture both have what they need, or nothing moves any
// more. Bytes are read only when one of them wants more. At most one frame is shown per call, and
// true means one was.
bool MoviePlayback::MovieStreamImage()
{
    if (m_Data == nullptr && !m_HasAudio && !m_HasVideo)
        return false;
    // With its sound playing the movie keeps to it; else the clock is the game's or the real one.
    const bool audioPlaying = m_HasAudio && IsAudioPlaying();
    bool shown = false;
    for (;;)
    {
        if (audioPlaying && !m_AudioBufferFull && DecodeAudio())
            continue;
        ogg_packet packet;
        bool progress = false;
        while (m_HasVideo && !m_FrameReady)
        {
            if (ogg_stream_packetout(&m_TheoraStream, &packet) <= 0)
                break;
            progress = true;
            const int decoded = theora_decode_packetin(&m_TheoraState, &packet);
            m_VideoFrameTime = theora_granule_time(&m_TheoraState, m_TheoraState.granulepos);
            // Frames whose time has passed are decoded (the next ones depend on them) but not shown.
            if (decoded == 0 && GetMovieTime(audioPlaying) <= m_VideoFrameTime)
                m_FrameReady = true;
        }
        const bool videoNeeds = !m_FrameReady && m_HasVideo;
        const bool audioNeeds = audioPlaying && !m_AudioBufferFull;
        // Pages the header search moved in but did not hand on come first: a short movie is read
        // whole while its headers are found.
        if ((videoNeeds || audioNeeds) && QueueBufferedPages())
            continue;
        const bool exhausted = m_ReadPosition >= m_DataSize;
        // At the end of the data sound that does not fill a whole buffer is not queued.
        if (!m_FrameReady && (!m_AudioBufferFull || !audioPlaying) && exhausted)
        {
            m_EndReached = true;
            return false;
        }
        if ((videoNeeds || audioNeeds) && ReadBufferIntoOggStream() > 0)
        {
            QueueBufferedPages();
            progress = true;
        }
        // Waits for a first frame and, with sound, a full buffer, so that both begin together; a
        // movie too short for that starts when its data runs out.
        if (!m_Started && (((!m_HasVideo || m_FrameReady) && (!audioPlaying || m_AudioBufferFull)) || exhausted))
        {
            // The clock the movie then keeps, its sound's (real time) or, without sound, its own,
            // begins at 0 again: what it read before the start would make it leap ahead.
            m_StartTime = audioPlaying ? GetRealtime() : GetClockTime();
            m_LastMovieTime = 0;
            m_Started = true;
        }
        if (m_Started)
        {
            // A refused buffer stays full and is offered again later, which also holds back
            // further sound decoding.
            if (audioPlaying && m_AudioBufferFull && m_AudioClip->QueueAudioData(m_AudioBuffer, m_AudioBufferFill))
            {
                m_AudioBufferFill = 0;
                m_AudioBufferFull = false;
                progress = true;
            }
            if (m_FrameReady && m_VideoFrameTime <= GetMovieTime(audioPlaying))
            {
                ShowFrame();
                shown = true;
            }
            const bool audioSatisfied = m_AudioBufferFull || !audioPlaying;
            if (audioSatisfied && (m_FrameReady || !m_HasVideo))
                return shown;
        }
        // A frame waiting for its time at the end of the data, its sound wanting more: nothing can
        // go on in this call.
        if (shown || !progress)
            return shown;
    }
}

bool MoviePlayback::Update()
{
    if (!IsLoaded() || !m_IsPlaying)
        return false;
    if (m_Stream != nullptr)
    {
        m_Stream->LockPartialData();
        m_Data = m_Stream->GetPartialData();
        m_DataSize = m_Stream->GetPartialSize();
    }
    // Decoding comes first in the condition so that sound and clock advance even without a texture
    // to draw into.
    const bool shown = MovieStreamImage() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    bool end = m_EndReached;
    if (m_Stream != nullptr)
    {
        // Unlocked before Rewind, which takes the lock itself. The end counts only once the
        // download is done; until then it means waiting for more bytes.
        m_Stream->UnlockPartialData();
        end = end && m_Stream->IsDone();
    }
    if (end)
    {
        if (m_Loop)
            Rewind();
        else
        {
            m_IsPlaying = false;
            StopAudio();
        }
    }
    return shown;
}

// Without its channel IsAudioPlaying turns false, so the movie falls back to the game or real
// clock until another channel is set.
void MoviePlayback::StopAudio()
{
    if (SoundChannelInstance* channel = m_AudioChannel.Get())
        channel->stop();
    m_AudioChannel.Release();
    if (m_AudioClip != nullptr)
        m_AudioClip->ClearQueue();
}

void MoviePlayback::Play()
{
    m_IsPlaying = true;
    if (SoundChannelInstance* channel = m_AudioClip != nullptr ? m_AudioChannel.Get() : nullptr)
        channel->setPaused(false);
}

void MoviePlayback::Pause()
{
    m_IsPlaying = false;
    if (SoundChannelInstance* channel = m_AudioChannel.Get())
        channel->setPaused(true);
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* channel = m_AudioChannel.Get())
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
}

void MoviePlayback::SetAudioChannel(const SoundChannel& channel)
{
    m_AudioChannel = channel;
    SetLoop(m_Loop);
}

// The link goes both ways. Set the clip before loading, since the load is where this class makes
// the clip's stream.
void MoviePlayback::SetMovieAudioClip(AudioClip* clip)
{
    m_AudioClip = clip;
    if (clip != nullptr)
        clip->SetMoviePlayback(this);
}

// Clears its own pointer before telling the clip, and breaks the clip's link only if it still
// leads here, so a clip since given to another movie is left alone.
void MoviePlayback::CleanupAudioClip()
{
    AudioClip* clip = m_AudioClip;
    m_AudioClip = nullptr;
    m_AudioChannel.Release();
    if (clip != nullptr && clip->GetMoviePlayback() == this)
        clip->SetMoviePlayback(nullptr);
}

void MoviePlayback::ForgetAudioClip(AudioClip* clip)
{
    if (clip != m_AudioClip)
        return;
    m_AudioClip = nullptr;
    m_AudioChannel.Release();
}

void MoviePlayback::MainThreadCleanup()
{
    Cleanup();
    CleanupAudioClip();
}

void MoviePlayback::Stop()
{
    m_IsPlaying = false;
    StopAudio();
    Rewind();
}

// There is no seeking: the headers are parsed again from byte 0 and new decoders start. The lock
// spans the load because that reads the download's memory. With no data the movie stays unloaded.
void MoviePlayback::Rewind()
{
    Cleanup();
    ogg_sync_reset(&m_Sync);
    if (m_Stream != nullptr)
    {
        m_Stream->LockPartialData();
        m_Data = m_Stream->GetPartialData();
        m_DataSize = m_Stream->GetPartialSize();
    }
    if (m_Data != nullptr)
        LoadMovieData(m_Data, m_DataSize);
    if (m_Stream != nullptr)
        m_Stream->UnlockPartialData();
    // The clock read before the start (a frame late already?) runs from here, on its own time.
    m_StartTime = GetClockTime();
}

/*
 * Turns downloaded bytes into interleaved float samples in stages: bytes go into the libogg sync
 * buffer, pages come out of that, packets out of pages and samples out of packets. NextPage covers
 * the byte and page stages, and ReadHeaders and Read call it when they get no packet. ReadHeaders
 * has to return true before Read delivers samples. Both lock the mutex because they share the
 * decoder state and the read position; NextPage takes no lock itself and relies on its caller
 * holding it.
 */
#include "Runtime/Audio/WebOggStream.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Modules/Interfaces/IAudio.h"

namespace
{
constexpr size_t kChunk = 4096;
}

WebOggStream::WebOggStream(IWWWStream& stream) : m_Stream(stream)
{
    // The structs that get a real init here can be cleared whatever arrives later; the zeroed ones
    // are set up during reading, and the destructor clears them only if m_StreamFound or m_Ready
    // says so.
    ogg_sync_init(&m_Sync);
    memset(&m_OggStream, 0, sizeof(m_OggStream));
    vorbis_info_init(&m_Info);
    vorbis_comment_init(&m_Comment);
    memset(&m_Dsp, 0, sizeof(m_Dsp));
    memset(&m_Block, 0, sizeof(m_Block));
}

WebOggStream::~WebOggStream()
{
    if (m_Ready)
    {
        // Clearing runs in reverse order of set-up, as the block refers to the DSP state and that
        // to the info.
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
    }
    if (m_StreamFound)
        ogg_stream_clear(&m_OggStream);
    vorbis_comment_clear(&m_Comment);
    vorbis_info_clear(&m_Info);
    ogg_sync_clear(&m_Sync);
}

bool WebOggStream::NextPage()
{
    for (;;)
    {
        ogg_page page;
        if (ogg_sync_pageout(&m_Sync, &page) > 0)
        {
            if (!m_StreamFound)
            {
                // The first stream of the file is the one played.
                if (ogg_page_bos(&page) == 0)
                    continue;
                ogg_stream_init(&m_OggStream, ogg_page_serialno(&page));
                m_StreamFound = true;
            }
            ogg_stream_pagein(&m_OggStream, &page); // pages of other streams are refused there
            return true;
        }
        m_Stream.LockPartialData();
        const uint8_t* data = m_Stream.GetPartialData();
        const size_t size = data != nullptr ? m_Stream.GetPartialSize() : 0;
        // With 10000 bytes arrived and 8192 consumed this takes 1808; the comparison keeps the
        // unsigned subtraction from wrapping.
        const size_t length = m_Position < size ? std::min(kChunk, size - m_Position) : 0;
        char* buffer = length > 0 ? ogg_sync_buffer(&m_Sync, long(length)) : nullptr;
        if (buffer != nullptr)
        {
            memcpy(buffer, data + m_Position, length);
            ogg_sync_wrote(&m_Sync, long(length));
            m_Position += length;
        }
        m_Stream.UnlockPartialData();
        if (buffer == nullptr)
            return false;
    }
}

bool WebOggStream::ReadHeaders()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    while (!m_Ready && !m_Failed)
    {
        ogg_packet packet;
        // Until NextPage has found a stream, m_OggStream is only zeroed and holds no packets.
        if (m_StreamFound && ogg_stream_packetout(&m_OggStream, &packet) > 0)
        {
            if (vorbis_synthesis_headerin(&m_Info, &m_Comment, &packet) != 0)
                m_Failed = true;
            else if (++m_Headers == 3)
            {
                m_Failed = vorbis_synthesis_init(&m_Dsp, &m_Info) != 0;
                m_Ready = !m_Failed && vorbis_block_init(&m_Dsp, &m_Block) == 0;
            }
            continue;
        }
        // Not final: the header count and decoder state stay in members, so the next call resumes
        // here.
        if (!NextPage())
            return false;
    }
    return m_Ready;
}

bool WebOggStream::Read(float* out, size_t frames)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const size_t channels = size_t(std::max(0, Channels()));
    // Clearing everything first leaves silence behind a short decode: if 300 of 512 stereo frames
    // come, floats 600 to 1023 stay zero.
    std::fill(out, out + frames * channels, 0.0f);
    if (!m_Ready)
        return !m_Failed;
    size_t done = 0;
    while (done < frames)
    {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&m_Dsp, &pcm);
        if (available > 0)
        {
            const size_t take = std::min(size_t(available), frames - done);
            for (size_t i = 0; i < take; ++i)
                for (size_t c = 0; c < channels; ++c)
                    out[(done + i) * channels + c] = pcm[c][i];
            // Releases only the frames copied; the rest wait for the next call.
            vorbis_synthesis_read(&m_Dsp, int(take));
            done += take;
            continue;
        }
        ogg_packet packet;
        if (ogg_stream_packetout(&m_OggStream, &packet) > 0)
        {
            if (vorbis_synthesis(&m_Block, &packet) == 0)
                vorbis_synthesis_blockin(&m_Dsp, &m_Block);
            continue;
        }
        if (!NextPage())
            break;
    }
    // A partly filled request counts as success, so the end is reported by a later call at the
    // earliest.
    if (done > 0)
        return true;
    // Starved, or at the end: the end once the download is done and all of it was read.
    const bool finished = m_Stream.IsDone(); // asked first: a done download's size is its last
    m_Stream.LockPartialData();
    const bool ended = finished && m_Position >= m_Stream.GetPartialSize();
    m_Stream.UnlockPartialData();
    return !ended;
}

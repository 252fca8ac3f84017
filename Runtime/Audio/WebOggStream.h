#pragma once
// The Ogg Vorbis sound of a download decoded while its bytes arrive, for a clip that plays the
// download in realtime: the headers are read once enough has arrived, then the kit's stream thread
// takes samples as they come, silence where the download has not arrived yet. The download's
// partial-data lock is held while its bytes are read.
#include <cstddef>
#include <mutex>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

class IWWWStream;

class WebOggStream
{
public:
    explicit WebOggStream(IWWWStream& stream);
    ~WebOggStream();
    WebOggStream(const WebOggStream&) = delete;
    WebOggStream& operator=(const WebOggStream&) = delete;

    // True once the three Vorbis headers have arrived and the decoder runs; false while they are
    // still coming or when the bytes are no Vorbis stream (Failed).
    bool ReadHeaders();
    bool Failed() const { return m_Failed; }
    int Channels() const { return m_Ready ? m_Info.channels : 0; }
    int Rate() const { return m_Ready ? int(m_Info.rate) : 0; }
    // Fills frames frames of interleaved floats: the samples decoded, silence for what has not
    // arrived. False (nothing written) once the download is done and every sample handed out.
    bool Read(float* out, size_t frames);

private:
    // The next page into the Vorbis stream, moving more of the download in when none is complete;
    // false when nothing more has arrived.
    bool NextPage();

    IWWWStream& m_Stream;
    std::mutex m_Mutex;
    size_t m_Position = 0;
    ogg_sync_state m_Sync;
    ogg_stream_state m_OggStream;
    vorbis_info m_Info;
    vorbis_comment m_Comment;
    vorbis_dsp_state m_Dsp;
    vorbis_block m_Block;
    bool m_StreamFound = false;
    int m_Headers = 0;
    bool m_Ready = false;
    bool m_Failed = false;
};

#pragma once
// The kit's decoding, a piece at a time: bytes come from memory or from a range of a file (through
// the file hooks when they are set, never outside the range), a decoder turns them into
// interleaved floats (Ogg Vorbis through libvorbisfile, WAV and PCM through libsndfile, tracker
// modules through libopenmpt), and a
// stream keeps a ring of decoded frames ahead of the one voice that plays it. The "FMOD stream"
// thread fills streams; the mixer thread takes frames from them; each stream's ring is guarded by
// its own lock. Internal to the kit.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"

namespace FMOD
{
class ByteReader
{
public:
    virtual ~ByteReader() = default;
    // Up to size bytes from the current position; the bytes read (0 at the end or on failure).
    virtual size_t Read(void* buffer, size_t size) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Tell() const = 0;
    virtual uint64_t Size() const = 0;
    // A file whose bytes are still arriving: read forward (seeks only back to what has arrived).
    virtual bool Growing() const { return false; }
    // The last read or seek stopped where the bytes have not arrived yet (nothing was taken).
    virtual bool Pending() const { return false; }
};

// Bytes in memory, copied when asked (a stream outlives its caller's buffer).
std::unique_ptr<ByteReader> MakeMemoryReader(const uint8_t* data, size_t size, bool copy);
// The source read in whole buffers of that many bytes (a stream's file buffer); null when the
// buffer cannot be had.
std::unique_ptr<ByteReader> MakeBufferedReader(std::unique_ptr<ByteReader> source, size_t bytes);

struct FileHooks
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
};

// The range [offset, offset + length) of the named file (length 0: to its end); a range that is
// not inside the file is FMOD_ERR_FILE_EOF, an empty one FMOD_ERR_FORMAT, a missing file the open
// hook's result (FMOD_ERR_FILE_NOTFOUND without hooks).
FMOD_RESULT OpenFileRange(const char* name, uint32_t offset, uint32_t length, const FileHooks& hooks,
                          std::unique_ptr<ByteReader>* reader);

class Decoder
{
public:
    virtual ~Decoder() = default;
    // Up to frames frames into out (frames x channels floats); 0 at the end or on damaged data.
    virtual long Read(float* out, long frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;
    int Channels() const { return m_Channels; }
    float Rate() const { return m_Rate; }
    // Frames in the sound as its header says (0 when it does not say).
    uint64_t Frames() const { return m_Frames; }
    // What the bytes are, for the kinds a decoder tells apart itself (unknown otherwise).
    FMOD_SOUND_TYPE Type() const { return m_Type; }
    // A read that gave nothing stopped where its file's bytes have not arrived yet.
    bool Waiting() const { return m_Source != nullptr && m_Source->Pending(); }

protected:
    const ByteReader* m_Source = nullptr;
    FMOD_SOUND_TYPE m_Type = FMOD_SOUND_TYPE_UNKNOWN;
    int m_Channels = 0;
    float m_Rate = 0;
    uint64_t m_Frames = 0;
};

// A sound's own file through its callbacks. The first 16384 bytes (or the whole of a smaller file)
// must have arrived: FMOD_ERR_NOTREADY until then.
FMOD_RESULT OpenUserFile(const char* name, const FMOD_CREATESOUNDEXINFO& info, std::unique_ptr<ByteReader>* reader);

// A decoder of the bytes (1 to 8 channels, 1 Hz to 384 kHz), or FMOD_ERR_FORMAT. Ogg Vorbis and
// tracker modules are told by their first bytes (or a suggested tracker type), the rest by libsndfile.
FMOD_RESULT OpenDecoder(std::unique_ptr<ByteReader> reader, std::unique_ptr<Decoder>* decoder,
                        FMOD_SOUND_TYPE suggested = FMOD_SOUND_TYPE_UNKNOWN);

// Frames of a stream on its timeline: frame t of a looping stream is the sound's frame t mod its
// length. The voice asks for frames from the ring's start on; the stream thread appends.
class Stream
{
public:
    Stream(std::unique_ptr<Decoder> decoder, uint32_t frames);

    // Stream thread: decodes the next piece ahead; false when there was nothing to do.
    bool Fill();
    // Main thread: the timeline begins again at the sound's frame (what is in the ring is dropped).
    void Restart(uint64_t frame);
    void SetLoop(bool loop);
    // Whether a restart at another frame waits still for the stream thread to begin filling.
    bool RestartPendingElsewhere(uint64_t frame);
    // Whether frames up to end of the timeline are there (or the stream ended before them).
    bool Holds(uint64_t end);

    int Channels() const { return m_Channels; }
    uint32_t Frames() const { return m_Frames; }

    // The mixer's view, under Lock(): the ring covers [Start(), Start() + Count()).
    std::mutex& Lock() { return m_Lock; }
    uint64_t Start() const { return m_Start; }
    uint64_t Count() const { return m_Count; }
    bool Ended() const { return m_Ended; }
    // Waiting for its file's bytes: the voice is silent where they stop, and nothing waits for it.
    bool Waiting() const { return m_Waiting; }
    // Bytes of its ring and decoded piece.
    size_t HeldBytes() const { return (m_Ring.capacity() + m_Piece.capacity()) * sizeof(float); }
    float At(uint64_t frame, int channel) const
    {
        const size_t slot = (m_Head + size_t(frame - m_Start)) % m_Capacity;
        return m_Ring[slot * size_t(m_Channels) + size_t(channel)];
    }
    // Frames before the timeline frame are played: their room goes back to the ring.
    void Consume(uint64_t frame);

private:
    std::unique_ptr<Decoder> m_Decoder;
    DecodeVector m_Piece;
    std::mutex m_Lock;
    DecodeVector m_Ring;
    size_t m_Capacity;
    int m_Channels;
    uint32_t m_Frames;
    uint64_t m_Start = 0;
    size_t m_Head = 0;
    size_t m_Count = 0;
    uint64_t m_Generation = 0;
    uint64_t m_SeekTo = 0;
    bool m_SeekPending = false;
    bool m_Loop = false;
    bool m_Ended = false;
    bool m_Waiting = false;
};
} // namespace FMOD

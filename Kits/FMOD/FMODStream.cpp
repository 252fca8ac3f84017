/*
 * Turns sound files into float frames and keeps a ring of them ready for a stream. The readers
 * give one byte interface over memory, a file range or user callbacks, and OpenDecoder looks at
 * the first bytes to put libvorbisfile, libopenmpt or libsndfile on top. Stream::Fill moves
 * decoded pieces into the ring, and Consume drops played frames from its front. Restart just
 * records a seek and raises a generation number under the lock; the next Fill carries out the
 * seek, and a Fill that was decoding meanwhile sees the new number and drops its piece.
 */
#include "Kits/FMOD/FMODStream.h"

#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Kits/FMOD/FMODFiniteSamples.h"

namespace FMOD
{
namespace
{
class MemoryReader : public ByteReader
{
public:
    // Without copy the reader borrows the caller's bytes, which must then outlive it; with copy,
    // m_Data points into m_Copy.
    MemoryReader(const uint8_t* data, size_t size, bool copy) : m_Data(data), m_Size(size)
    {
        if (copy)
        {
            m_Copy.assign(data, data + size);
            m_Data = m_Copy.data();
        }
    }
    size_t Read(void* buffer, size_t size) override
    {
        // Seek refuses positions past m_Size, so this subtraction cannot wrap; at the end it gives
        // 0.
        const size_t taken = std::min<uint64_t>(size, m_Size - m_Position);
        if (taken > 0)
            memcpy(buffer, m_Data + m_Position, taken);
        m_Position += taken;
        return taken;
    }
    bool Seek(uint64_t position) override
    {
        if (position > m_Size)
            return false;
        m_Position = position;
        return true;
    }
    uint64_t Tell() const override { return m_Position; }
    uint64_t Size() const override { return m_Size; }

private:
    std::vector<uint8_t> m_Copy;
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};

// A range of a file, read through the hooks or the C library; nothing outside it is read.
class FileRangeReader : public ByteReader
{
public:
    ~FileRangeReader() override
    {
        // A set open hook marks a file opened through the hooks, whose handle must not reach
        // fclose. The close hook is optional.
        if (m_Hooks.open != nullptr)
        {
            if (m_Hooks.close != nullptr)
                m_Hooks.close(m_Handle);
        }
        else if (m_File != nullptr)
            fclose(m_File);
    }
    // A length of 0 means up to the file's end. On an early failure the opened file is left for
    // the destructor to close.
    FMOD_RESULT Open(const char* name, uint32_t offset, uint32_t length, const FileHooks& hooks)
    {
        uint64_t size = 0;
        if (hooks.open != nullptr && hooks.read != nullptr)
        {
            m_Hooks = hooks;
            uint32_t fileSize = 0;
            const FMOD_RESULT opened = hooks.open(name, &fileSize, &m_Handle);
            if (opened != FMOD_OK)
            {
                // Cleared so that the destructor does not close a handle that was never opened.
                m_Hooks = FileHooks();
                return opened;
            }
            size = fileSize;
        }
        else
        {
            m_File = fopen(name, "rb");
            if (m_File == nullptr)
                return FMOD_ERR_FILE_NOTFOUND;
            long end = -1;
            if (fseek(m_File, 0, SEEK_END) == 0)
                end = ftell(m_File);
            if (end < 0)
                return FMOD_ERR_FILE_BAD;
            size = uint64_t(end);
        }
        // The offset is tested first so that size - offset cannot wrap. In a file of 1000 bytes,
        // offset 900 with length 200 fails because 100 bytes remain, while length 0 gives a range
        // of those 100.
        if (offset > size || (length != 0 && length > size - offset))
            return FMOD_ERR_FILE_EOF;
        m_Offset = offset;
        m_Length = length != 0 ? length : size - offset;
        // An empty range holds no sound: nothing to read.
        if (m_Length == 0)
            return FMOD_ERR_FORMAT;
        return Seek(0) ? FMOD_OK : FMOD_ERR_FILE_BAD;
    }
    size_t Read(void* buffer, size_t size) override
    {
        const size_t wanted = std::min<uint64_t>(size, m_Length - m_Position);
        if (wanted == 0)
            return 0;
        size_t got = 0;
        if (m_Hooks.open != nullptr)
        {
            uint32_t read = 0;
            // An error that still delivered bytes counts as a short read; the bytes are kept.
            if (m_Hooks.read(m_Handle, buffer, uint32_t(wanted), &read) != FMOD_OK && read == 0)
                return 0;
            // A hook reporting more than was asked for would push m_Position past m_Length and
            // make the next subtraction wrap.
            got = std::min<size_t>(read, wanted);
        }
        else
            got = fread(buffer, 1, wanted, m_File);
        m_Position += got;
        return got;
    }
    bool Seek(uint64_t position) override
    {
        if (position > m_Length)
            return false;
        bool done = false;
        if (m_Hooks.open != nullptr)
            done = m_Hooks.seek == nullptr ? position == m_Position
                                           : m_Hooks.seek(m_Handle, uint32_t(m_Offset + position)) == FMOD_OK;
        else
            done = fseek(m_File, long(m_Offset + position), SEEK_SET) == 0;
        if (done)
            m_Position = position;
        return done;
    }
    uint64_t Tell() const override { return m_Position; }
    uint64_t Size() const override { return m_Length; }

private:
    FileHooks m_Hooks;
    void* m_Handle = nullptr;
    FILE* m_File = nullptr;
    uint64_t m_Offset = 0;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};

// A sound's own file through its callbacks, its bytes perhaps still arriving. A read gives all it
// asked for or, short of the file's end, nothing (the cursor put back): a decoder never sees a
// piece of a frame or a page that the next read would have to complete. The size given at open
// may be an estimate: a file that, opened again, ends where its bytes stop ends there.
class UserFileReader : public ByteReader
{
public:
    explicit UserFileReader(const FMOD_CREATESOUNDEXINFO& info)
        : m_OpenFile(info.useropen), m_Close(info.userclose), m_ReadBytes(info.userread), m_SeekTo(info.userseek)
    {
    }
    // m_Open is set once the open callback has succeeded, so a failed open closes nothing.
    ~UserFileReader() override
    {
        if (m_Open && m_Close != nullptr)
            m_Close(m_Handle, m_User);
    }
    FMOD_RESULT Open(const char* name, FMOD_FILE_USEROPENCALLBACK open)
    {
        unsigned int size = 0;
        const FMOD_RESULT opened = open(name, 0, &size, &m_Handle, &m_User);
        if (opened != FMOD_OK)
            return opened;
        // Just the pointer is kept, and EndsBy opens the file by it again, so the name must stay
        // valid as long as the reader is read.
        m_Name = name;
        m_Open = true;
        m_Size = size;
        if (m_Size == 0)
            return FMOD_ERR_FORMAT;
        // The decoders read their headers at once: those must be there (all of a file that ends sooner).
        std::vector<uint8_t> head(size_t(std::min<uint64_t>(m_Size, kHeadBytes)));
        // Read may lower m_Size, which is why the limit is worked out again below. If a file
        // announced as 20000 bytes really ends at 9000, Read returns 9000 and sets m_Size to 9000,
        // and the comparison holds. If the bytes are merely late, Read returns 0 with m_Pending
        // set and the caller gets FMOD_ERR_NOTREADY.
        const size_t got = Read(head.data(), head.size());
        if (got != std::min<uint64_t>(m_Size, kHeadBytes))
            return m_Pending ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_EOF;
        return Seek(0) ? FMOD_OK : FMOD_ERR_FILE_BAD;
    }
    size_t Read(void* buffer, size_t size) override
    {
        m_Pending = false;
        const size_t wanted = size_t(std::min<uint64_t>(size, m_Size - m_Position));
        if (wanted == 0)
            return 0;
        unsigned int got = 0;
        const FMOD_RESULT read = m_ReadBytes(m_Handle, buffer, unsigned(wanted), &got, m_User);
        got = std::min<unsigned>(got, unsigned(wanted));
        if (got == wanted || (read == FMOD_ERR_FILE_EOF && m_Position + got >= m_Size))
        {
            m_Position += got;
            return got;
        }
        // The callback says the file ends before the announced size. Opening it again tells a
        // wrong estimate, where m_Size is lowered to the real end, from a file still growing,
        // which is handled below as pending.
        if (read == FMOD_ERR_FILE_EOF && EndsBy(m_Position + got))
        {
            m_Position += got;
            m_Size = m_Position;
            return got;
        }
        // A short read with one of these results may succeed later; another error is final and
        // leaves m_Pending false.
        m_Pending = read == FMOD_ERR_NOTREADY || read == FMOD_ERR_FILE_EOF || read == FMOD_OK;
        // The callback has moved its own cursor past the partial bytes, so it is sent back to
        // m_Position for the next read to ask for the same range again.
        if (got > 0 && m_SeekTo(m_Handle, unsigned(m_Position), m_User) != FMOD_OK)
            m_Position += got; // the cursor cannot go back: what was read is lost
        return 0;
    }
    bool Seek(uint64_t position) override
    {
        m_Pending = false;
        if (position > m_Size)
            return false;
        if (m_SeekTo(m_Handle, unsigned(position), m_User) != FMOD_OK)
        {
            // A failed seek forward may be aimed at bytes that have not arrived, so it counts as
            // pending; a failed seek backward does not.
            m_Pending = position > m_Position;
            return false;
        }
        m_Position = position;
        return true;
    }
    uint64_t Tell() const override { return m_Position; }
    uint64_t Size() const override { return m_Size; }
    bool Growing() const override { return true; }
    bool Pending() const override { return m_Pending; }

private:
    // Whether the file, opened again, is no longer than the given size (its bytes all there).
    bool EndsBy(uint64_t size)
    {
        // The second handle is used for its size alone and closed at once; m_Handle and its cursor
        // are not involved.
        unsigned int now = 0;
        void* handle = nullptr;
        void* user = nullptr;
        if (m_OpenFile(m_Name, 0, &now, &handle, &user) != FMOD_OK)
            return false;
        if (m_Close != nullptr)
            m_Close(handle, user);
        return now <= size;
    }

    static constexpr uint64_t kHeadBytes = 16384;
    FMOD_FILE_USEROPENCALLBACK m_OpenFile;
    const char* m_Name = nullptr;
    FMOD_FILE_USERCLOSECALLBACK m_Close;
    FMOD_FILE_USERREADCALLBACK m_ReadBytes;
    FMOD_FILE_USERSEEKCALLBACK m_SeekTo;
    void* m_Handle = nullptr;
    void* m_User = nullptr;
    bool m_Open = false;
    bool m_Pending = false;
    uint64_t m_Size = 0;
    uint64_t m_Position = 0;
};

// libsndfile's and libvorbisfile's virtual files over a reader.
sf_count_t ReaderLength(void* user)
{
    return sf_count_t(static_cast<ByteReader*>(user)->Size());
}

// Returns the new position, or -1 with the reader's position unchanged for a target outside it.
// With SEEK_END and offset -100, a reader of 1000 bytes goes to 900.
sf_count_t ReaderSeek(sf_count_t offset, int whence, void* user)
{
    ByteReader& reader = *static_cast<ByteReader*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = sf_count_t(reader.Tell()) + offset;
    else if (whence == SEEK_END)
        target = sf_count_t(reader.Size()) + offset;
    // A negative target is caught before the cast would turn it into a huge unsigned position.
    if (target < 0 || !reader.Seek(uint64_t(target)))
        return -1;
    return target;
}

sf_count_t ReaderRead(void* destination, sf_count_t count, void* user)
{
    return count <= 0 ? 0 : sf_count_t(static_cast<ByteReader*>(user)->Read(destination, size_t(count)));
}

// SF_VIRTUAL_IO has a write entry, but the files are opened with SFM_READ; this one reports
// nothing written.
sf_count_t ReaderWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t ReaderTell(void* user)
{
    return sf_count_t(static_cast<ByteReader*>(user)->Tell());
}

size_t VorbisRead(void* destination, size_t size, size_t count, void* user)
{
    if (size == 0)
        return 0;
    // Counts whole items as fread does, not bytes: 12 bytes read with size 4 return 3.
    return size_t(ReaderRead(destination, sf_count_t(size * count), user)) / size;
}

// libvorbisfile expects 0 for success, where ReaderSeek returns the position reached.
int VorbisSeek(void* user, ogg_int64_t offset, int whence)
{
    return ReaderSeek(sf_count_t(offset), whence, user) < 0 ? -1 : 0;
}

long VorbisTell(void* user)
{
    return long(ReaderTell(user));
}

// The decoders apply this before taking over a file's layout, because the buffers of Stream are
// sized by the channel count.
bool SoundLayout(long channels, long rate)
{
    return channels > 0 && channels <= 8 && rate > 0 && rate <= 384000;
}

// Ogg Vorbis through libvorbisfile, which frees all it made on every path.
class VorbisDecoder : public Decoder
{
public:
    ~VorbisDecoder() override
    {
        // The destructor's body runs before the members are destroyed, so m_Reader is still alive
        // while the library lets go of it.
        if (m_Open)
            ov_clear(&m_Vorbis);
    }
    bool Open(std::unique_ptr<ByteReader> reader)
    {
        m_Reader = std::move(reader);
        m_Source = m_Reader.get();
        // A file still arriving is read forward only: its length is found by reading to its end.
        const ov_callbacks callbacks = {&VorbisRead, m_Reader->Growing() ? nullptr : &VorbisSeek, nullptr, &VorbisTell};
        // A failed open clears the library's own state, so m_Open stays false and ov_clear is not
        // called a second time. No close callback is given: the reader remains owned by m_Reader.
        if (ov_open_callbacks(m_Reader.get(), &m_Vorbis, nullptr, 0, callbacks) != 0)
            return false;
        m_Open = true;
        const vorbis_info* info = ov_info(&m_Vorbis, -1);
        if (info == nullptr || !SoundLayout(info->channels, info->rate))
            return false;
        m_Channels = info->channels;
        m_Rate = float(info->rate);
        // Without a seek callback the library cannot tell the length and returns a negative value.
        // m_Frames is then 0, which Stream treats as an unknown length.
        const ogg_int64_t total = ov_pcm_total(&m_Vorbis, -1);
        m_Frames = total > 0 ? uint64_t(total) : 0;
        return true;
    }
    // Loops because ov_read_float may return far fewer frames than asked for. Its output has one
    // array per channel and is interleaved here: in stereo, with done = 100, frame i = 3 of
    // channel 1 lands in out[207]. Fewer frames than asked for means the end, an error, a changed
    // layout or bytes still to come.
    long Read(float* out, long frames) override
    {
        long done = 0;
        while (done < frames)
        {
            float** pcm = nullptr;
            int section = 0;
            const long got = ov_read_float(&m_Vorbis, &pcm, int(std::min<long>(frames - done, 4096)), &section);
            // A hole is a gap in the data, not the end; decoding goes on after it.
            if (got == OV_HOLE)
                continue;
            if (got <= 0)
                break;
            // A chained stream may change its layout: only the first one is played.
            const vorbis_info* now = ov_info(&m_Vorbis, section);
            if (now == nullptr || now->channels != m_Channels)
                break;
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < m_Channels; ++c)
                    out[(done + i) * m_Channels + c] = pcm[c][i];
            done += got;
        }
        return done;
    }
    bool Seek(uint64_t frame) override { return ov_pcm_seek(&m_Vorbis, ogg_int64_t(frame)) == 0; }

private:
    std::unique_ptr<ByteReader> m_Reader;
    OggVorbis_File m_Vorbis;
    bool m_Open = false;
};

// WAV and the other PCM containers through libsndfile.
class SndFileDecoder : public Decoder
{
public:
    ~SndFileDecoder() override
    {
        if (m_File != nullptr)
            sf_close(m_File);
    }
    bool Open(std::unique_ptr<ByteReader> reader)
    {
        m_Reader = std::move(reader);
        m_Source = m_Reader.get();
        // libsndfile wants the format field to be 0 when it opens a file for reading, except for
        // raw data.
        SF_INFO info = {};
        m_File = sf_open_virtual(&m_IO, SFM_READ, &info, m_Reader.get());
        // The decoder's own counts are checked before anything is sized by them.
        if (m_File == nullptr || !SoundLayout(info.channels, info.samplerate) || info.frames < 0)
            return false;
        m_Channels = info.channels;
        m_Rate = float(info.samplerate);
        m_Frames = uint64_t(info.frames);
        return true;
    }
    long Read(float* out, long frames) override
    {
        // Counted in frames, not single samples, so out must have room for frames times m_Channels
        // floats.
        const sf_count_t got = sf_readf_float(m_File, out, frames);
        return got > 0 ? long(got) : 0;
    }
    bool Seek(uint64_t frame) override { return sf_seek(m_File, sf_count_t(frame), SEEK_SET) >= 0; }

private:
    SF_VIRTUAL_IO m_IO = {&ReaderLength, &ReaderSeek, &ReaderRead, &ReaderWrite, &ReaderTell};
    std::unique_ptr<ByteReader> m_Reader;
    SNDFILE* m_File = nullptr;
};

// Tracker modules (IT, XM, S3M, MOD) rendered by libopenmpt from the whole file, in stereo at a
// fixed rate, played once through.
class TrackerDecoder : public Decoder
{
public:
    static constexpr int kRate = 44100;
    // A module is read whole; past this it is no sound we play.
    static constexpr uint64_t kMostBytes = 64u << 20;

    ~TrackerDecoder() override
    {
        if (m_Module != nullptr)
            openmpt_module_destroy(m_Module);
    }
    // The reader is needed just during this call: the module is built from the bytes and does not
    // refer to them afterwards.
    bool Open(ByteReader& reader)
    {
        const uint64_t size = reader.Size();
        // The size is checked before it decides how much memory to allocate.
        if (size == 0 || size > kMostBytes || !reader.Seek(0))
            return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (reader.Read(bytes.data(), bytes.size()) != bytes.size())
            return false;
        int error = 0;
        const char* message = nullptr;
        m_Module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr,
                                                      &openmpt_error_func_ignore, nullptr, &error, &message, nullptr);
        if (message != nullptr)
            openmpt_free_string(message);
        if (m_Module == nullptr)
            return false;
        const double seconds = openmpt_module_get_duration_seconds(m_Module);
        // Written as a negation so that NaN is refused too. The upper bound keeps the frame count
        // within 32 bits, about 97391 seconds at 44100 frames a second.
        if (!(seconds > 0) || seconds * kRate >= double(UINT32_MAX))
            return false;
        m_Channels = 2;
        m_Rate = float(kRate);
        m_Frames = uint64_t(seconds * kRate);
        m_Type = TypeOf(m_Module);
        return true;
    }
    // Cuts the request to what is left of the song. With m_Frames at 441000 and m_At at 440000, a
    // request for 2048 frames gives at most 1000. The inner min keeps the subtraction from
    // wrapping when a seek has put m_At past the end; the result is then 0.
    long Read(float* out, long frames) override
    {
        // The song's length, as the stream says it (the library renders a short tail past it).
        frames = long(std::min<uint64_t>(uint64_t(std::max(frames, 0L)), m_Frames - std::min(m_At, m_Frames)));
        if (frames <= 0)
            return 0;
        const long got = long(openmpt_module_read_interleaved_float_stereo(m_Module, kRate, size_t(frames), out));
        m_At += uint64_t(got);
        return got;
    }
    bool Seek(uint64_t frame) override
    {
        openmpt_module_set_position_seconds(m_Module, double(frame) / kRate);
        // Read measures what is left from m_At, so it must move together with the module's
        // position.
        m_At = frame;
        return true;
    }

private:
    // A missing or other type name is reported as MOD. The string belongs to the caller and must
    // be given back to the library.
    static FMOD_SOUND_TYPE TypeOf(openmpt_module* module)
    {
        const char* type = openmpt_module_get_metadata(module, "type");
        FMOD_SOUND_TYPE kind = FMOD_SOUND_TYPE_MOD;
        if (type != nullptr)
        {
            if (strcmp(type, "it") == 0)
                kind = FMOD_SOUND_TYPE_IT;
            else if (strcmp(type, "xm") == 0)
                kind = FMOD_SOUND_TYPE_XM;
            else if (strcmp(type, "s3m") == 0)
                kind = FMOD_SOUND_TYPE_S3M;
            openmpt_free_string(type);
        }
        return kind;
    }
    openmpt_module* m_Module = nullptr;
    uint64_t m_At = 0;
};

// Whether the bytes' start says a tracker module (the reader is put back at the start).
bool LooksLikeTrackerModule(ByteReader& reader)
{
    // The library says how many bytes it would like for a dependable answer; a smaller file simply
    // gives fewer, and the probe is told both that count and the full size.
    std::vector<uint8_t> head(openmpt_probe_file_header_get_recommended_size());
    const size_t got = reader.Read(head.data(), head.size());
    if (!reader.Seek(0) || got == 0)
        return false;
    int error = 0;
    const char* message = nullptr;
    const int probed = openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_MODULES, head.data(), got,
                                                 reader.Size(), &openmpt_log_func_silent, nullptr,
                                                 &openmpt_error_func_ignore, nullptr, &error, &message);
    if (message != nullptr)
        openmpt_free_string(message);
    // A plain success alone counts, so a probe that fails or asks for more data leaves the file to
    // libsndfile.
    return probed == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS;
}

bool IsTrackerType(FMOD_SOUND_TYPE type)
{
    return type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M ||
           type == FMOD_SOUND_TYPE_XM;
}

constexpr long kPieceFrames = 2048;

// Its source read a whole buffer at a time; reads and seeks inside the buffer touch no file.
class BufferedReader : public ByteReader
{
public:
    // Buffering starts at the source's current position, not at 0. The allocation may fail, so
    // Usable must be checked before the first Read.
    BufferedReader(std::unique_ptr<ByteReader> source, size_t bytes)
        : m_Source(std::move(source)), m_Buffer(static_cast<uint8_t*>(Allocate(bytes, FMOD_MEMORY_STREAM_FILE))),
          m_Size(bytes), m_Start(m_Source->Tell())
    {
    }
    ~BufferedReader() override { Free(m_Buffer, FMOD_MEMORY_STREAM_FILE); }
    BufferedReader(const BufferedReader&) = delete;
    BufferedReader& operator=(const BufferedReader&) = delete;
    bool Usable() const { return m_Buffer != nullptr; }
    // The buffer mirrors the source's bytes from m_Start to m_Start + m_Filled, and the source's
    // own cursor stands at the end of that range. A count below size means that the source gave
    // nothing more.
    size_t Read(void* buffer, size_t size) override
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < size)
        {
            if (m_At == m_Filled)
            {
                // m_Start moves past the used buffer before the refill, so Tell stays right even
                // if the source then returns 0. With m_Start 0 and 4096 bytes used up, it becomes
                // 4096.
                m_Start += m_Filled;
                m_At = m_Filled = 0;
                m_Filled = m_Source->Read(m_Buffer, m_Size);
                if (m_Filled == 0)
                    break;
            }
            const size_t taken = std::min(size - done, m_Filled - m_At);
            memcpy(out + done, m_Buffer + m_At, taken);
            m_At += taken;
            done += taken;
        }
        return done;
    }
    bool Seek(uint64_t position) override
    {
        // The position just past the buffer is accepted too: m_At then equals m_Filled, and the
        // next Read refills from where the source already stands.
        if (position >= m_Start && position <= m_Start + m_Filled)
        {
            m_At = size_t(position - m_Start);
            return true;
        }
        if (!m_Source->Seek(position))
            return false;
        // Reached after the source has moved. If its seek fails, the buffer and the position given
        // by Tell stay as they were.
        m_Start = position;
        m_At = m_Filled = 0;
        return true;
    }
    uint64_t Tell() const override { return m_Start + m_At; }
    uint64_t Size() const override { return m_Source->Size(); }

private:
    // Must stay declared before m_Start, whose first value is read from it in the constructor.
    std::unique_ptr<ByteReader> m_Source;
    uint8_t* m_Buffer;
    size_t m_Size;
    uint64_t m_Start;
    size_t m_At = 0;
    size_t m_Filled = 0;
};
} // namespace

// Takes over the source in either case: when the buffer cannot be allocated, the source is
// destroyed along with the reader and null is returned.
std::unique_ptr<ByteReader> MakeBufferedReader(std::unique_ptr<ByteReader> source, size_t bytes)
{
    auto reader = std::make_unique<BufferedReader>(std::move(source), bytes);
    if (!reader->Usable())
        return nullptr;
    return reader;
}

std::unique_ptr<ByteReader> MakeMemoryReader(const uint8_t* data, size_t size, bool copy)
{
    return std::make_unique<MemoryReader>(data, size, copy);
}

// Sets *reader on success alone; after an error the half-opened file is closed here as file goes
// out of scope.
FMOD_RESULT OpenFileRange(const char* name, uint32_t offset, uint32_t length, const FileHooks& hooks,
                          std::unique_ptr<ByteReader>* reader)
{
    auto file = std::make_unique<FileRangeReader>();
    const FMOD_RESULT result = file->Open(name, offset, length, hooks);
    if (result == FMOD_OK)
        *reader = std::move(file);
    return result;
}

FMOD_RESULT OpenUserFile(const char* name, const FMOD_CREATESOUNDEXINFO& info, std::unique_ptr<ByteReader>* reader)
{
    // The close callback may be missing; the other three are called without a further check.
    if (info.useropen == nullptr || info.userread == nullptr || info.userseek == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    auto file = std::make_unique<UserFileReader>(info);
    const FMOD_RESULT result = file->Open(name, info.useropen);
    if (result == FMOD_OK)
        *reader = std::move(file);
    return result;
}

// Takes ownership of the reader, so after a failure the caller must open the file anew to try
// again. *decoder is set on success alone.
FMOD_RESULT OpenDecoder(std::unique_ptr<ByteReader> reader, std::unique_ptr<Decoder>* decoder,
                        FMOD_SOUND_TYPE suggested)
{
    // A file shorter than 12 bytes leaves zeros here, and head keeps the tests below from matching
    // on too few bytes.
    char magic[12] = {};
    const size_t head = reader->Read(magic, sizeof(magic));
    const bool ogg = head >= 4 && memcmp(magic, "OggS", 4) == 0;
    // The tracker probe takes some WAV files (a steady float level) for a headerless module.
    const bool wave = head == sizeof(magic) && memcmp(magic, "RIFF", 4) == 0 && memcmp(magic + 8, "WAVE", 4) == 0;
    if (!reader->Seek(0))
        return FMOD_ERR_FILE_BAD;
    if (ogg)
    {
        auto vorbis = std::make_unique<VorbisDecoder>();
        if (!vorbis->Open(std::move(reader)))
            return FMOD_ERR_FORMAT;
        *decoder = std::move(vorbis);
        return FMOD_OK;
    }
    // A WAVE header overrules even a suggested tracker type. A suggested type skips the probe, and
    // if libopenmpt then refuses the file the result is an error, with no second try through
    // libsndfile.
    if (!wave && (IsTrackerType(suggested) || LooksLikeTrackerModule(*reader)))
    {
        auto tracker = std::make_unique<TrackerDecoder>();
        if (!tracker->Open(*reader))
            return FMOD_ERR_FORMAT;
        *decoder = std::move(tracker);
        return FMOD_OK;
    }
    auto sndfile = std::make_unique<SndFileDecoder>();
    if (!sndfile->Open(std::move(reader)))
        return FMOD_ERR_FORMAT;
    *decoder = std::move(sndfile);
    return FMOD_OK;
}

// The decoder must already be open, since its channel count sizes the buffers. The ring holds 8
// pieces, or 16384 frames; in stereo that is 32768 floats, with 4096 more for the piece.
Stream::Stream(std::unique_ptr<Decoder> decoder, uint32_t frames)
    : m_Decoder(std::move(decoder)), m_Capacity(8 * size_t(kPieceFrames)), m_Channels(m_Decoder->Channels()),
      m_Frames(frames)
{
    m_Piece.resize(size_t(kPieceFrames) * size_t(m_Channels));
    m_Ring.resize(m_Capacity * size_t(m_Channels));
}

// Decodes at most one piece and returns whether calling again at once may help: false means that
// the ring lacks room, the sound has ended or its bytes are late. The decoder and m_Piece are used
// outside the lock, so that slow file work does not hold up the other methods; two calls of Fill
// must therefore not overlap.
bool Stream::Fill()
{
    uint64_t generation = 0, seekTo = 0;
    bool seek = false, loop = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Room for a whole piece is required: at 14336 frames held another 2048 just fit, at 14337
        // they do not. A pending seek goes ahead regardless.
        if (!m_SeekPending && (m_Ended || m_Count + size_t(kPieceFrames) > m_Capacity))
            return false;
        // Remembered to find out, once decoding is done, whether Restart was called in between.
        generation = m_Generation;
        seek = m_SeekPending;
        seekTo = m_SeekTo;
        loop = m_Loop;
        // Cleared while the lock is held, so a Restart that comes during decoding sets it again
        // for the next call.
        m_SeekPending = false;
    }
    // The requested frame may lie beyond one pass of a looping sound: frame 2500 of a sound of
    // 1000 frames seeks to 500. With an unknown length it is used as it is. A failed seek ends the
    // stream.
    bool ended = seek && !m_Decoder->Seek(m_Frames > 0 ? seekTo % m_Frames : seekTo);
    long got = ended ? 0 : m_Decoder->Read(m_Piece.data(), kPieceFrames);
    // Reading nothing is either the end or late bytes; taking late bytes for the end would stop
    // the stream or loop it too early.
    const bool waiting = got == 0 && !ended && m_Decoder->Waiting();
    // A piece cut short by the sound's end goes into the ring as it is. The next call reads
    // nothing and starts again from frame 0, so the loop joins without a gap.
    if (got == 0 && !ended && !waiting && loop && m_Frames > 0 && m_Decoder->Seek(0))
        got = m_Decoder->Read(m_Piece.data(), kPieceFrames);
    ended = ended || (got == 0 && !waiting);
    // Done before the samples reach the ring, and still outside the lock.
    if (got > 0)
        ZeroNonFiniteSamples(m_Piece.data(), size_t(got) * size_t(m_Channels));
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Waiting = waiting;
    // A restart while this piece was decoded: the piece belongs to the old timeline.
    if (generation != m_Generation)
        return true;
    // The file's bytes have not arrived: nothing to do until they have.
    if (waiting)
        return false;
    for (long i = 0; i < got; ++i)
    {
        // The first free slot wraps round: head 15000 with 2000 frames held gives 17000 % 16384 =
        // 616. The room checked at the start is still there, because in the meantime Consume can
        // only have freed more.
        const size_t slot = (m_Head + m_Count) % m_Capacity;
        memcpy(&m_Ring[slot * size_t(m_Channels)], &m_Piece[size_t(i) * size_t(m_Channels)],
               sizeof(float) * size_t(m_Channels));
        ++m_Count;
    }
    m_Ended = ended;
    return true;
}

// Leaves the decoder alone, as Fill may be using it at this moment. m_Start takes the frame
// unwrapped, so positions go on counting across loops, and Fill alone reduces them to a place in
// the file.
void Stream::Restart(uint64_t frame)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_Generation;
    m_Start = frame;
    m_Head = 0;
    m_Count = 0;
    m_Ended = false;
    m_Waiting = false;
    m_SeekPending = true;
    m_SeekTo = frame;
}

// Used from the next Fill on. It does not clear m_Ended, so a stream that has already ended needs
// a Restart to go on.
void Stream::SetLoop(bool loop)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Loop = loop;
}

// Goes back to false as soon as Fill has picked up the seek, even before the decoder has carried
// it out.
bool Stream::RestartPendingElsewhere(uint64_t frame)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_SeekPending && m_SeekTo != frame;
}

// Also true when the stream has ended or waits for bytes, since waiting for Fill would then bring
// nothing more. Otherwise, with m_Start 1000 and 500 frames held, 1500 is covered and 1501 is not.
bool Stream::Holds(uint64_t end)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Ended || m_Waiting || m_Start + m_Count >= end;
}

// Drops the frames before the given one. With m_Start 1000 and 500 frames held, frame 1200 drops
// 200 and leaves 300. Frame 2000 drops all 500 and leaves m_Start at 1500, the next frame Fill
// will deliver, so that positions and ring contents stay in step. An earlier frame changes
// nothing.
void Stream::Consume(uint64_t frame)
{
    if (frame <= m_Start)
        return;
    const size_t played = size_t(std::min<uint64_t>(frame - m_Start, m_Count));
    m_Head = (m_Head + played) % m_Capacity;
    m_Count -= played;
    m_Start += played;
}
} // namespace FMOD

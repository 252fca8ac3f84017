#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>
#include <cstring>

#include "Kits/FMOD/FMODFiniteSamples.h"
#include "Kits/FMOD/FMODInternal.h"
#include "Kits/FMOD/FMODStream.h"

namespace FMOD
{
namespace
{
// A sound made whole (a sample, compressed or not) holds every sample as a float: 2^26 of them
// (256 MiB) is over twelve minutes of 44.1 kHz stereo, more than a game loads whole for one sound
// (music that long is streamed, which this bound does not touch). A tracker module of a few
// kilobytes can say it plays for hours: past the bound it is refused before anything is rendered.
constexpr size_t kMostDecodedSamples = size_t(1) << 26;

// Decodes a whole sound into interleaved floats.
// The type given in is a suggestion; what comes out is what the bytes were.
FMOD_RESULT Decode(const uint8_t* data, size_t size, SampleVector& samples, int& channels, float& frequency,
                   FMOD_SOUND_TYPE& type)
{
    std::unique_ptr<Decoder> decoder;
    const FMOD_RESULT opened = OpenDecoder(MakeMemoryReader(data, size, false), &decoder, type);
    if (opened != FMOD_OK)
        return opened;
    type = decoder->Type() != FMOD_SOUND_TYPE_UNKNOWN  ? decoder->Type()
           : size >= 4 && memcmp(data, "OggS", 4) == 0 ? FMOD_SOUND_TYPE_OGGVORBIS
                                                       : FMOD_SOUND_TYPE_WAV;
    channels = decoder->Channels();
    frequency = decoder->Rate();
    samples.clear();
    // What the header says is reserved at once (never past the bound), so a sound near the bound
    // is not held twice over by the vector's doubling; a header that says less grows to the bound.
    const uint64_t announced = decoder->Frames() * uint64_t(channels);
    if (announced > kMostDecodedSamples)
        return FMOD_ERR_MEMORY;
    samples.reserve(size_t(announced));
    float block[4096];
    const long blockFrames = long(sizeof(block) / sizeof(block[0])) / channels;
    for (;;)
    {
        const long read = decoder->Read(block, blockFrames);
        if (read <= 0)
            break;
        const size_t count = size_t(read) * size_t(channels);
        ZeroNonFiniteSamples(block, count);
        if (count > kMostDecodedSamples - samples.size())
        {
            samples = SampleVector();
            return FMOD_ERR_MEMORY;
        }
        if (samples.size() + count > samples.capacity())
            samples.reserve(std::min(std::max(samples.capacity() * 2, samples.size() + count), kMostDecodedSamples));
        samples.insert(samples.end(), block, block + count);
    }
    return FMOD_OK;
}
} // namespace

FileHooks System::Hooks() const
{
    FileHooks hooks;
    hooks.open = m_FileOpen;
    hooks.close = m_FileClose;
    hooks.read = m_FileRead;
    hooks.seek = m_FileSeek;
    return hooks;
}

FMOD_RESULT System::ReadFile(const char* name, const FMOD_CREATESOUNDEXINFO* info, std::vector<uint8_t>& bytes) const
{
    std::unique_ptr<ByteReader> reader;
    const FMOD_RESULT opened = OpenFileRange(name, info != nullptr ? info->fileoffset : 0,
                                             info != nullptr ? info->length : 0, Hooks(), &reader);
    if (opened != FMOD_OK)
        return opened;
    bytes.resize(size_t(reader->Size()));
    return reader->Read(bytes.data(), bytes.size()) == bytes.size() ? FMOD_OK : FMOD_ERR_FILE_EOF;
}

FMOD_RESULT System::createSound(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info,
                                Sound** sound)
{
    const FMOD_SYSTEM_CALLBACK told = m_SystemCallback.load();
    if (told != nullptr)
        told(this, FMOD_SYSTEM_CALLBACKTYPE_SOUNDCREATION, const_cast<char*>(nameOrData), this);
    const FMOD_RESULT result = CreateSoundNow(nameOrData, mode, info, sound);
    if (told != nullptr)
        told(this, FMOD_SYSTEM_CALLBACKTYPE_SOUNDCREATION, nullptr, nullptr);
    return result;
}

FMOD_RESULT System::CreateSoundNow(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info,
                                   Sound** sound)
{
    if (sound == nullptr || (nameOrData == nullptr && (mode & FMOD_OPENUSER) == 0))
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // A user sound is made here, on the caller's thread, whatever the blocking mode says.
    const bool user = (mode & FMOD_OPENUSER) != 0;
    if (!user && (mode & FMOD_OPENMEMORY) != 0 && (info == nullptr || info->length == 0))
        return FMOD_ERR_INVALID_PARAM;
    Sound* made = new Sound();
    made->m_System = this;
    made->m_Mode = mode;
    // A sound's own file is opened on the caller's thread: its name is no text to copy.
    if (!user && (mode & FMOD_NONBLOCKING) != 0 && (info == nullptr || info->useropen == nullptr))
    {
        // Opened on the kit's thread; the caller polls getOpenState. The caller's memory may go
        // away meanwhile: the job keeps a copy of it (or of the name).
        OpenJob job;
        job.sound = made;
        job.mode = mode;
        if (info != nullptr)
            job.info = *info;
        if ((mode & FMOD_OPENMEMORY) != 0)
            job.bytes.assign(nameOrData, nameOrData + info->length);
        else
            job.bytes.assign(nameOrData, nameOrData + strlen(nameOrData) + 1);
        made->m_OpenState.store(FMOD_OPENSTATE_LOADING);
        {
            std::lock_guard<std::recursive_mutex> lock(m_Mutex);
            m_Sounds.push_back(made);
        }
        {
            std::lock_guard<std::mutex> jobs(m_JobMutex);
            m_Jobs.push_back(std::move(job));
        }
        m_JobChanged.notify_all();
        *sound = made;
        return FMOD_OK;
    }
    const FMOD_RESULT opened = user ? OpenUser(mode, info, *made) : OpenSound(nameOrData, mode, info, *made);
    if (opened != FMOD_OK)
    {
        delete made;
        return opened;
    }
    Publish(*made, FMOD_OK);
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Sounds.push_back(made);
    *sound = made;
    return FMOD_OK;
}

namespace
{
uint32_t Word(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
} // namespace

FMOD_RESULT System::OpenBank(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound& made,
                             bool* isBank)
{
    *isBank = false;
    std::unique_ptr<ByteReader> reader;
    if ((mode & FMOD_OPENMEMORY) != 0)
        reader = MakeMemoryReader(reinterpret_cast<const uint8_t*>(nameOrData), info->length, false);
    else
    {
        const FMOD_RESULT opened = OpenFileRange(nameOrData, info != nullptr ? info->fileoffset : 0,
                                                 info != nullptr ? info->length : 0, Hooks(), &reader);
        if (opened != FMOD_OK)
            return opened;
    }
    uint8_t header[8];
    if (reader->Read(header, 8) != 8 || memcmp(header, kSoundBankMagic, 4) != 0)
        return FMOD_OK;
    *isBank = true;
    // The entries must fit in the bank, and each sub-sound inside it after them.
    const uint64_t size = reader->Size();
    const uint32_t count = Word(header + 4);
    if (count > (size - 8) / 8)
        return FMOD_ERR_FORMAT;
    auto bank = std::make_unique<Sound::Bank>();
    std::vector<uint8_t> table(size_t(count) * 8);
    if (reader->Read(table.data(), table.size()) != table.size())
        return FMOD_ERR_FILE_EOF;
    const uint64_t dataStart = 8 + uint64_t(count) * 8;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = Word(&table[size_t(i) * 8]);
        const uint32_t length = Word(&table[size_t(i) * 8 + 4]);
        if (offset < dataStart || length == 0 || offset > size || length > size - offset)
            return FMOD_ERR_FORMAT;
        bank->entries.emplace_back(offset, length);
    }
    if ((mode & FMOD_OPENMEMORY) != 0)
        bank->bytes.assign(reinterpret_cast<const uint8_t*>(nameOrData),
                           reinterpret_cast<const uint8_t*>(nameOrData) + size);
    else
    {
        bank->file = nameOrData;
        bank->base = info != nullptr ? info->fileoffset : 0;
    }
    bank->opened.assign(count, nullptr);
    made.m_Bank = std::move(bank);
    return FMOD_OK;
}

FMOD_RESULT System::OpenSound(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound& made)
{
    // A sound's own file is no bank (its name is only what its callbacks know it by).
    bool isBank = false;
    const bool ownFile = info != nullptr && info->useropen != nullptr;
    const FMOD_RESULT bank = ownFile ? FMOD_OK : OpenBank(nameOrData, mode, info, made, &isBank);
    if (isBank || bank != FMOD_OK)
        return bank;
    if (info != nullptr && info->suggestedsoundtype == FMOD_SOUND_TYPE_FSB)
        return FMOD_ERR_FORMAT;
    if ((mode & FMOD_CREATESTREAM) != 0)
        return OpenStream(nameOrData, mode, info, made);
    std::vector<uint8_t> file;
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (info != nullptr && info->useropen != nullptr)
    {
        // A sample of its own file is made once every byte has arrived.
        std::unique_ptr<ByteReader> reader;
        const FMOD_RESULT opened = OpenUserFile(nameOrData, *info, &reader);
        if (opened != FMOD_OK)
            return opened;
        file.resize(size_t(reader->Size()));
        // The file may turn out shorter than its size at open said.
        const size_t got = reader->Read(file.data(), file.size());
        if (got != reader->Size())
            return reader->Pending() ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_EOF;
        file.resize(got);
        data = file.data();
        size = file.size();
    }
    else if ((mode & FMOD_OPENMEMORY) != 0)
    {
        data = reinterpret_cast<const uint8_t*>(nameOrData);
        size = info->length;
    }
    else
    {
        const FMOD_RESULT read = ReadFile(nameOrData, info, file);
        if (read != FMOD_OK)
            return read;
        data = file.data();
        size = file.size();
    }
    made.m_Type = info != nullptr ? info->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
    const FMOD_RESULT decoded = Decode(data, size, made.m_Samples, made.m_Channels, made.m_Frequency, made.m_Type);
    if (decoded != FMOD_OK)
        return decoded;
    made.m_Frames = uint32_t(std::min<size_t>(made.m_Samples.size() / size_t(made.m_Channels), UINT32_MAX));
    if (made.m_Frames == 0)
        return FMOD_ERR_FORMAT;
    made.m_LoopStart = 0;
    made.m_LoopEnd = made.m_Frames - 1;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(unsigned int size, FMOD_TIMEUNIT unit)
{
    if (unit != FMOD_TIMEUNIT_RAWBYTES || size == 0)
        return FMOD_ERR_INVALID_PARAM;
    m_StreamBufferBytes = size;
    return FMOD_OK;
}

FMOD_RESULT System::getStreamBufferSize(unsigned int* size, FMOD_TIMEUNIT* unit) const
{
    AnswerIfAsked(size, m_StreamBufferBytes);
    AnswerIfAsked(unit, FMOD_TIMEUNIT_RAWBYTES);
    return FMOD_OK;
}

FMOD_RESULT System::OpenStream(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound& made)
{
    std::unique_ptr<ByteReader> reader;
    if (info != nullptr && info->useropen != nullptr)
    {
        const FMOD_RESULT opened = OpenUserFile(nameOrData, *info, &reader);
        if (opened != FMOD_OK)
            return opened;
    }
    else if ((mode & FMOD_OPENMEMORY) != 0)
        reader = MakeMemoryReader(reinterpret_cast<const uint8_t*>(nameOrData), info->length, true);
    else
    {
        const FMOD_RESULT opened = OpenFileRange(nameOrData, info != nullptr ? info->fileoffset : 0,
                                                 info != nullptr ? info->length : 0, Hooks(), &reader);
        if (opened != FMOD_OK)
            return opened;
        reader = MakeBufferedReader(std::move(reader), m_StreamBufferBytes);
        if (reader == nullptr)
            return FMOD_ERR_MEMORY;
    }
    std::unique_ptr<Decoder> decoder;
    const FMOD_RESULT opened =
        OpenDecoder(std::move(reader), &decoder, info != nullptr ? info->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN);
    if (opened != FMOD_OK)
        return opened;
    made.m_Type = decoder->Type();
    // A stream must say how long it is: the mixer and the voices' positions go by it. One still
    // arriving that does not say plays until its decoder ends.
    const bool endless = decoder->Frames() == 0 && info != nullptr && info->useropen != nullptr;
    if ((decoder->Frames() == 0 && !endless) || decoder->Frames() > UINT32_MAX)
        return FMOD_ERR_FORMAT;
    made.m_Channels = decoder->Channels();
    made.m_Frequency = decoder->Rate();
    made.m_Frames = endless ? UINT32_MAX : uint32_t(decoder->Frames());
    made.m_LoopEnd = made.m_Frames - 1;
    made.m_Stream = std::make_unique<Stream>(std::move(decoder), made.m_Frames);
    // The first pieces are there before the first voice asks.
    for (int i = 0; i < 4 && made.m_Stream->Fill(); ++i)
    {
    }
    return FMOD_OK;
}

namespace
{
// The samples of a user sound, from its callbacks.
class UserDecoder : public Decoder
{
public:
    UserDecoder(Sound& sound, const FMOD_CREATESOUNDEXINFO& info, uint32_t frames)
        : m_Sound(sound), m_Read(info.pcmreadcallback), m_SetPosition(info.pcmsetposcallback),
          m_Pcm16(info.format == FMOD_SOUND_FORMAT_PCM16)
    {
        m_Channels = info.numchannels;
        m_Rate = float(info.defaultfrequency);
        m_Frames = frames;
    }
    long Read(float* out, long frames) override
    {
        frames = std::min<long>(frames, long(m_Frames - std::min<uint64_t>(m_At, m_Frames)));
        if (frames <= 0)
            return 0;
        const size_t count = size_t(frames) * size_t(m_Channels);
        std::fill(out, out + count, 0.0f);
        if (m_Pcm16)
        {
            // What the callback leaves unwritten stays silent.
            m_Samples.assign(count, int16_t(0));
            m_Read(&m_Sound, m_Samples.data(), unsigned(count * sizeof(int16_t)));
            for (size_t i = 0; i < count; ++i)
                out[i] = float(m_Samples[i]) / 32768.0f;
        }
        else if (m_Read(&m_Sound, out, unsigned(count * sizeof(float))) == FMOD_ERR_FILE_EOF)
            return 0; // the source has ended: so does the sound
        m_At += uint64_t(frames);
        return frames;
    }
    bool Seek(uint64_t frame) override
    {
        m_At = frame;
        if (m_SetPosition != nullptr)
            m_SetPosition(&m_Sound, 0, unsigned(frame), FMOD_TIMEUNIT_PCM);
        return true;
    }

private:
    Sound& m_Sound;
    FMOD_SOUND_PCMREADCALLBACK m_Read;
    FMOD_SOUND_PCMSETPOSCALLBACK m_SetPosition;
    bool m_Pcm16;
    std::vector<int16_t> m_Samples;
    uint64_t m_At = 0;
};
} // namespace

FMOD_RESULT System::OpenUser(FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info, Sound& made)
{
    constexpr uint32_t kMostBytes = 1u << 30;
    // A sound without a read callback is one to record into, of any PCM format; a fed one reads
    // floats or 16-bit samples.
    const bool fed = info != nullptr && info->pcmreadcallback != nullptr;
    const bool stream = (mode & FMOD_CREATESTREAM) != 0;
    uint32_t bytesPerSample = 0;
    if (info != nullptr)
        switch (info->format)
        {
        case FMOD_SOUND_FORMAT_PCM8:
            bytesPerSample = fed ? 0 : 1;
            break;
        case FMOD_SOUND_FORMAT_PCM16:
            bytesPerSample = 2;
            break;
        case FMOD_SOUND_FORMAT_PCM24:
            bytesPerSample = fed ? 0 : 3;
            break;
        case FMOD_SOUND_FORMAT_PCM32:
            bytesPerSample = fed ? 0 : 4;
            break;
        case FMOD_SOUND_FORMAT_PCMFLOAT:
            bytesPerSample = 4;
            break;
        default:
            break;
        }
    if (info == nullptr || bytesPerSample == 0 || info->numchannels < 1 || info->numchannels > 8 ||
        info->defaultfrequency < 1 || info->defaultfrequency > 384000 || (stream && !fed))
        return FMOD_ERR_INVALID_PARAM;
    // A stream holds only its pieces; a sample holds every frame as floats.
    if (!stream && info->length > kMostBytes)
        return FMOD_ERR_MEMORY;
    const uint32_t frames = info->length / (bytesPerSample * uint32_t(info->numchannels));
    if (!stream && uint64_t(frames) * uint64_t(info->numchannels) * sizeof(float) > kMostBytes)
        return FMOD_ERR_MEMORY;
    if (frames == 0)
        return FMOD_ERR_INVALID_PARAM;
    made.m_UserFormat = info->format;
    made.m_UserData.store(info->userdata);
    made.m_Channels = info->numchannels;
    made.m_Frequency = float(info->defaultfrequency);
    made.m_Frames = frames;
    made.m_Type = FMOD_SOUND_TYPE_UNKNOWN;
    made.m_LoopStart = 0;
    made.m_LoopEnd = frames - 1;
    auto decoder = std::make_unique<UserDecoder>(made, *info, frames);
    if (stream)
    {
        decoder->Seek(0);
        made.m_Stream = std::make_unique<Stream>(std::move(decoder), frames);
        for (int i = 0; i < 4 && made.m_Stream->Fill(); ++i)
        {
        }
        return FMOD_OK;
    }
    made.m_Samples.resize(size_t(frames) * size_t(info->numchannels));
    if (made.m_Samples.data() == nullptr)
        return FMOD_ERR_MEMORY;
    if (!fed)
        return FMOD_OK;
    constexpr long kPiece = 4096;
    for (uint32_t at = 0; at < frames;)
    {
        float* piece = made.m_Samples.data() + size_t(at) * size_t(info->numchannels);
        const long read = decoder->Read(piece, kPiece);
        if (read <= 0)
            break;
        ZeroNonFiniteSamples(piece, size_t(read) * size_t(info->numchannels));
        at += uint32_t(read);
    }
    return FMOD_OK;
}

void System::Publish(Sound& sound, FMOD_RESULT result)
{
    // One lock at a time, as in a sound's release (see there).
    if (result == FMOD_OK && sound.m_Stream != nullptr)
    {
        std::lock_guard<std::mutex> streams(m_StreamMutex);
        m_Streams.push_back(sound.m_Stream.get());
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    sound.m_OpenResult = result;
    sound.m_OpenState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR);
}

void* System::OpenThread(void* user)
{
    System& system = *static_cast<System*>(user);
    std::unique_lock<std::mutex> jobs(system.m_JobMutex);
    while (!system.m_Quit.load())
    {
        if (system.m_Jobs.empty())
        {
            system.m_JobChanged.wait(jobs);
            continue;
        }
        OpenJob job = std::move(system.m_Jobs.front());
        system.m_Jobs.erase(system.m_Jobs.begin());
        system.m_Opening = job.sound;
        jobs.unlock();
        const FMOD_RESULT result = system.OpenSound(reinterpret_cast<const char*>(job.bytes.data()),
                                                    job.mode & ~FMOD_NONBLOCKING, &job.info, *job.sound);
        system.Publish(*job.sound, result);
        jobs.lock();
        system.m_Opening = nullptr;
        system.m_JobChanged.notify_all();
    }
    return nullptr;
}
} // namespace FMOD

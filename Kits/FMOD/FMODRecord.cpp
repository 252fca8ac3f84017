/*
 * Captures sound from ALSA input devices into the sample memory of existing sounds, with one
 * thread for each recording. A driver id is an index into the list made by the last device search,
 * and the same index picks the recording's slot. Starting opens the device and hands a heap-held
 * record to the thread, which reads blocks, converts them to float and publishes its progress
 * through atomics. Two locks divide the work: the recorder's guards the slots, the system's guards
 * the samples against the mixer. Stopping takes the record out of its slot under the first lock
 * and joins the thread after releasing it.
 */
#include "Kits/FMOD/FMODRecord.h"

#include <alsa/asoundlib.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Core/Threads/Thread.h"

namespace FMOD
{
// Both halves hash the same bytes, xor then multiply, and differ only in their seed. The result
// depends on nothing but the name, so a device keeps its GUID between runs and wherever it stands
// in the list.
FMOD_GUID DeviceGUID(const std::string& name)
{
    uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (uint64_t& half : halves)
        for (const char c : name)
            half = (half ^ uint8_t(c)) * 0x100000001b3ull;
    FMOD_GUID guid;
    memcpy(&guid, halves, sizeof(guid));
    return guid;
}

// The length counts the terminator: "default" into a buffer of 4 gives "def" and the zero. A null
// buffer or a length of zero or less writes nothing, so a caller may leave the name out.
void CopyDeviceName(const std::string& name, char* buffer, int length)
{
    if (buffer == nullptr || length <= 0)
        return;
    const size_t copied = std::min(name.size(), size_t(length - 1));
    memcpy(buffer, name.data(), copied);
    buffer[copied] = '\0';
}

namespace
{
// The kit's highest user-sound rate bounds what a driver is said to reach.
constexpr int kMostFrequency = 384000;

// One row ties together the kit's format, ALSA's name for the same sample layout, the capability
// bit reported for it and the bytes one sample takes. ToFloat must decode each format listed in
// the table.
struct FormatOf
{
    FMOD_SOUND_FORMAT kit;
    snd_pcm_format_t alsa;
    FMOD_CAPS cap;
    int bytes;
};
constexpr FormatOf kFormats[] = {
    {FMOD_SOUND_FORMAT_PCM8, SND_PCM_FORMAT_S8, FMOD_CAPS_OUTPUT_FORMAT_PCM8, 1},
    {FMOD_SOUND_FORMAT_PCM16, SND_PCM_FORMAT_S16_LE, FMOD_CAPS_OUTPUT_FORMAT_PCM16, 2},
    {FMOD_SOUND_FORMAT_PCM24, SND_PCM_FORMAT_S24_3LE, FMOD_CAPS_OUTPUT_FORMAT_PCM24, 3},
    {FMOD_SOUND_FORMAT_PCM32, SND_PCM_FORMAT_S32_LE, FMOD_CAPS_OUTPUT_FORMAT_PCM32, 4},
    {FMOD_SOUND_FORMAT_PCMFLOAT, SND_PCM_FORMAT_FLOAT_LE, FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 4},
};

// Null for a format that has no row, which Start turns into an invalid parameter.
const FormatOf* FindFormat(FMOD_SOUND_FORMAT format)
{
    for (const FormatOf& known : kFormats)
        if (known.kit == format)
            return &known;
    return nullptr;
}

// One little-endian sample of the format as a float in [-1, 1).
float ToFloat(const uint8_t* at, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        return float(int8_t(at[0])) / 128.0f;
    case FMOD_SOUND_FORMAT_PCM16:
        return float(int16_t(uint16_t(at[0] | (at[1] << 8)))) / 32768.0f;
    case FMOD_SOUND_FORMAT_PCM24:
        // The three bytes go into the top of a 32-bit word so that the shift back down by 8
        // carries the sign: FF FF FF becomes FFFFFF00, then -1, where a plain 24-bit join would
        // give 16777215.
        return float(int32_t(uint32_t(at[0] << 8 | at[1] << 16 | uint32_t(at[2]) << 24)) >> 8) / 8388608.0f;
    case FMOD_SOUND_FORMAT_PCM32:
        // Divided as a double, which holds every 32-bit integer exactly, so rounding happens once,
        // on the way to float.
        return float(
            double(int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24)) /
            2147483648.0);
    default:
    {
        float value;
        // Float samples pass through unscaled and unclamped; the copy avoids reading a float
        // through a byte pointer that may not be aligned for it.
        memcpy(&value, at, sizeof(value));
        return value;
    }
    }
}
} // namespace

// What one recording thread works on. Start fills it before the thread exists; from then on the
// two sides talk through the three atomics, and the rest stays as it was until the thread has been
// joined.
struct Recorder::Recording
{
    System* system = nullptr;
    Sound* sound = nullptr;
    snd_pcm_t* pcm = nullptr;
    const FormatOf* format = nullptr;
    int channels = 1;
    int rate = 1;
    // Frames asked for in one read, which also sets how often the position moves and the stop flag
    // is looked at.
    snd_pcm_uframes_t period = 0;
    bool loop = false;
    std::atomic<bool> stop{false};
    // Cleared by the thread itself when it ends, so a finished recording can still sit in its slot
    // with this false.
    std::atomic<bool> running{false};
    std::atomic<uint32_t> position{0};
    pthread_t thread{};
    // Whether the thread handle holds a started thread that Join has to wait for.
    bool joinable = false;
};

// Out of line: the members' clean-up needs the whole Recording, which only this file sees.
Recorder::Recorder(System& system) : m_System(system)
{
}

Recorder::~Recorder()
{
    // The threads use their records and the system, so they must be gone before the members are
    // destroyed.
    StopAll();
}

// Rebuilds the list from nothing, so an id handed out earlier may mean another device afterwards.
// Devices that ALSA marks as output only are left out, and a failed query leaves the list empty.
int Recorder::FindDrivers()
{
    m_Drivers.clear();
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr)
        return 0;
    for (void** hint = hints; *hint != nullptr; ++hint)
    {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        char* direction = snd_device_name_get_hint(*hint, "IOID");
        // No direction means both.
        if (name != nullptr && (direction == nullptr || strcmp(direction, "Input") == 0))
        {
            Driver driver{description != nullptr ? description : name, name};
            // ALSA descriptions may span several lines; the name given out is a single one.
            std::replace(driver.name.begin(), driver.name.end(), '\n', ' ');
            m_Drivers.push_back(std::move(driver));
        }
        // ALSA allocates each hint string for the caller, and freeing one that was null does
        // nothing.
        free(name);
        free(description);
        free(direction);
    }
    snd_device_name_free_hint(hints);
    return int(m_Drivers.size());
}

FMOD_RESULT Recorder::DriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const
{
    if (id < 0 || id >= DriverCount())
        return FMOD_ERR_INVALID_PARAM;
    CopyDeviceName(m_Drivers[size_t(id)].name, name, nameLength);
    if (guid != nullptr)
        *guid = DeviceGUID(m_Drivers[size_t(id)].device);
    return FMOD_OK;
}

FMOD_RESULT Recorder::DriverCaps(int id, FMOD_CAPS* caps, int* minFrequency, int* maxFrequency) const
{
    if (id < 0 || id >= DriverCount())
        return FMOD_ERR_INVALID_PARAM;
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a device in use fails at once instead of holding up the
    // caller.
    if (snd_pcm_open(&pcm, m_Drivers[size_t(id)].device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
        return FMOD_ERR_OUTPUT_INIT;
    snd_pcm_hw_params_t* params = nullptr;
    FMOD_RESULT result = FMOD_ERR_OUTPUT_INIT;
    if (snd_pcm_hw_params_malloc(&params) == 0 && snd_pcm_hw_params_any(pcm, params) >= 0)
    {
        FMOD_CAPS offered = FMOD_CAPS_NONE;
        // Testing a format does not narrow the parameter set, so each test, and the rate limits
        // read after them, still sees all that the device offers.
        for (const FormatOf& format : kFormats)
            if (snd_pcm_hw_params_test_format(pcm, params, format.alsa) == 0)
                offered |= format.cap;
        unsigned int lowest = 0, highest = 0;
        int direction = 0;
        snd_pcm_hw_params_get_rate_min(params, &lowest, &direction);
        snd_pcm_hw_params_get_rate_max(params, &highest, &direction);
        if (caps != nullptr)
            *caps = offered;
        if (minFrequency != nullptr)
            *minFrequency = int(std::min<unsigned int>(lowest, kMostFrequency));
        // Limited while still unsigned: a plugin may report a rate beyond the range of int, and
        // 4294967295 comes out as 384000 rather than negative.
        if (maxFrequency != nullptr)
            *maxFrequency = int(std::min<unsigned int>(highest, kMostFrequency));
        result = FMOD_OK;
    }
    if (params != nullptr)
        snd_pcm_hw_params_free(params);
    snd_pcm_close(pcm);
    return result;
}

// Records into a sound held whole in memory, in the format it was created with; streams and sounds
// without frames are refused. The old recording on this id is stopped before the device is opened,
// so a start that fails after that point leaves the id with none.
FMOD_RESULT Recorder::Start(int id, Sound* sound, bool loop)
{
    if (id < 0 || id >= DriverCount() || sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const FormatOf* format = FindFormat(sound->m_UserFormat);
    if (format == nullptr || sound->m_Stream != nullptr || sound->m_Frames == 0 || sound->m_Samples.empty())
        return FMOD_ERR_INVALID_PARAM;
    Stop(id);
    auto recording = std::make_unique<Recording>();
    recording->system = &m_System;
    recording->sound = sound;
    recording->format = format;
    recording->channels = sound->m_Channels;
    // At least 1, since the thread divides by the rate to pace itself.
    recording->rate = std::max(1, int(sound->m_Frequency));
    recording->loop = loop;
    if (snd_pcm_open(&recording->pcm, m_Drivers[size_t(id)].device.c_str(), SND_PCM_STREAM_CAPTURE, 0) < 0)
    {
        recording->pcm = nullptr;
        return FMOD_ERR_OUTPUT_INIT;
    }
    snd_pcm_uframes_t buffer = 0;
    // Lets ALSA resample and asks for a latency of 100000 microseconds, a tenth of a second.
    if (snd_pcm_set_params(recording->pcm, format->alsa, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(recording->channels),
                           unsigned(recording->rate), 1, 100000) < 0 ||
        snd_pcm_get_params(recording->pcm, &buffer, &recording->period) < 0 || recording->period == 0)
    {
        snd_pcm_close(recording->pcm);
        return FMOD_ERR_OUTPUT_INIT;
    }
    // A read of a whole buffer is more than some plugins hand over at once.
    if (buffer > 1)
        recording->period = std::min(recording->period, buffer / 2);
    // Set before the thread starts: set afterwards, it could overwrite the false of a thread that
    // had already ended.
    recording->running.store(true);
    if (CreateSystemThread(&recording->thread, nullptr, &Recorder::Run, recording.get()) != 0)
    {
        snd_pcm_close(recording->pcm);
        return FMOD_ERR_MEMORY;
    }
    recording->joinable = true;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Recordings.size() <= size_t(id))
        m_Recordings.resize(size_t(id) + 1);
    // Moving the pointer leaves the record at the same address, so the one given to the thread
    // stays valid.
    m_Recordings[size_t(id)] = std::move(recording);
    return FMOD_OK;
}

// The body of a recording thread. It runs until it is told to stop, the device fails beyond
// recovery, or a recording that does not loop has filled its sound. It leaves the device open for
// Join to close.
void* Recorder::Run(void* user)
{
    Recording& recording = *static_cast<Recording*>(user);
    pthread_setname_np(pthread_self(), "FMOD record");
    Sound& sound = *recording.sound;
    const size_t frameBytes = size_t(recording.format->bytes) * size_t(recording.channels);
    std::vector<uint8_t> bytes(size_t(recording.period) * frameBytes);
    const auto start = std::chrono::steady_clock::now();
    uint64_t read = 0;
    uint32_t at = 0;
    while (!recording.stop.load())
    {
        const snd_pcm_sframes_t got = snd_pcm_readi(recording.pcm, bytes.data(), recording.period);
        if (got < 0)
        {
            // An overrun or a suspend: recover once and go on, else the recording ends.
            if (snd_pcm_recover(recording.pcm, int(got), 1) < 0)
                break;
            continue;
        }
        bool ended = false;
        {
            // The mixer holds this same lock while it reads samples, so it does not see a
            // half-written block. The device read above stays outside it, as it may wait for a
            // whole period.
            std::lock_guard<std::recursive_mutex> lock(recording.system->m_Mutex);
            for (snd_pcm_sframes_t frame = 0; frame < got && !ended; ++frame)
            {
                const uint8_t* from = bytes.data() + size_t(frame) * frameBytes;
                float* to = sound.m_Samples.data() + size_t(at) * size_t(recording.channels);
                for (int channel = 0; channel < recording.channels; ++channel)
                    to[channel] =
                        ToFloat(from + size_t(channel) * size_t(recording.format->bytes), recording.format->kit);
                // In a sound of 1000 frames read 480 at a time, the third block fills the last 40.
                // Looping, the other 440 go to the start and the position becomes 440; otherwise
                // they are dropped and the position stays at 1000.
                if (++at == sound.m_Frames)
                {
                    at = 0;
                    ended = !recording.loop;
                }
            }
        }
        recording.position.store(ended ? sound.m_Frames : at);
        if (ended)
            break;
        read += uint64_t(got);
        // Some devices, such as ALSA's null plugin, hand over frames without waiting. The thread
        // is held to real time from its start: after 4800 frames at 48000 it goes on no sooner
        // than 0.1 seconds in. A device that already waited that long adds no sleep here.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(double(read) / recording.rate)));
    }
    recording.running.store(false);
    return nullptr;
}

// Waits for the thread before closing the device and freeing the record, both of which it uses to
// its end. The caller must not hold the system's lock: the thread may be waiting for it to store a
// block, and neither would go on.
void Recorder::Join(std::unique_ptr<Recording>& recording)
{
    if (recording == nullptr)
        return;
    recording->stop.store(true);
    if (recording->joinable)
        pthread_join(recording->thread, nullptr);
    snd_pcm_close(recording->pcm);
    recording.reset();
}

FMOD_RESULT Recorder::Stop(int id)
{
    if (id < 0 || id >= DriverCount())
        return FMOD_ERR_INVALID_PARAM;
    // Taken out under the lock but joined after it, so that position queries are not held up while
    // the thread finishes its read. An id with no recording is still a success.
    std::unique_ptr<Recording> ended;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (size_t(id) < m_Recordings.size())
            ended = std::move(m_Recordings[size_t(id)]);
    }
    Join(ended);
    return FMOD_OK;
}

FMOD_RESULT Recorder::Position(int id, uint32_t* position) const
{
    if (position == nullptr || id < 0 || id >= DriverCount())
        return FMOD_ERR_INVALID_PARAM;
    // The lock keeps the record from being taken away and freed during the read; the position
    // itself is atomic. A recording that ended by itself still reports its last position until it
    // is stopped or replaced.
    std::lock_guard<std::mutex> lock(m_Mutex);
    const bool has = size_t(id) < m_Recordings.size() && m_Recordings[size_t(id)] != nullptr;
    *position = has ? m_Recordings[size_t(id)]->position.load() : 0;
    return FMOD_OK;
}

FMOD_RESULT Recorder::IsRecording(int id, bool* recording) const
{
    if (recording == nullptr || id < 0 || id >= DriverCount())
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(m_Mutex);
    *recording = size_t(id) < m_Recordings.size() && m_Recordings[size_t(id)] != nullptr &&
                 m_Recordings[size_t(id)]->running.load();
    return FMOD_OK;
}

// Once this returns, no thread taken from the slots writes into the sound any more. The emptied
// slots remain, so the other recordings keep their ids.
void Recorder::StopInto(const Sound* sound)
{
    std::vector<std::unique_ptr<Recording>> ended;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (std::unique_ptr<Recording>& recording : m_Recordings)
            if (recording != nullptr && recording->sound == sound)
                ended.push_back(std::move(recording));
    }
    for (std::unique_ptr<Recording>& recording : ended)
        Join(recording);
}

void Recorder::StopAll()
{
    std::vector<std::unique_ptr<Recording>> ended;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ended.swap(m_Recordings);
    }
    for (std::unique_ptr<Recording>& recording : ended)
        Join(recording);
}

// Makes the recorder on first use and searches for devices at once, so that ids work even if the
// number of drivers was never asked for.
Recorder& System::Recording() const
{
    if (m_Recorder == nullptr)
    {
        m_Recorder = std::make_unique<Recorder>(*const_cast<System*>(this));
        m_Recorder->FindDrivers();
    }
    return *m_Recorder;
}

// Searches again on each call, so devices plugged in or removed since then show up, and ids should
// be taken from the latest count.
FMOD_RESULT System::getRecordNumDrivers(int* count)
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    *count = Recording().FindDrivers();
    return FMOD_OK;
}

FMOD_RESULT System::getRecordDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const
{
    return m_Initialized ? Recording().DriverInfo(id, name, nameLength, guid) : FMOD_ERR_UNINITIALIZED;
}

FMOD_RESULT System::getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minFrequency, int* maxFrequency) const
{
    return m_Initialized ? Recording().DriverCaps(id, caps, minFrequency, maxFrequency) : FMOD_ERR_UNINITIALIZED;
}

FMOD_RESULT System::recordStart(int id, Sound* sound, bool loop)
{
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    // The recording thread locks this system to write samples, which would not keep out the mixer
    // of another system that owned the sound.
    if (sound == nullptr || sound->m_System != this)
        return FMOD_ERR_INVALID_PARAM;
    return Recording().Start(id, sound, loop);
}

FMOD_RESULT System::recordStop(int id)
{
    return m_Initialized ? Recording().Stop(id) : FMOD_ERR_UNINITIALIZED;
}

FMOD_RESULT System::getRecordPosition(int id, unsigned int* position) const
{
    return m_Initialized ? Recording().Position(id, position) : FMOD_ERR_UNINITIALIZED;
}

FMOD_RESULT System::isRecording(int id, bool* recording) const
{
    return m_Initialized ? Recording().IsRecording(id, recording) : FMOD_ERR_UNINITIALIZED;
}
} // namespace FMOD

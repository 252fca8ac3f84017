#include "Kits/FMOD/FMODSystem.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Kits/FMOD/FMODFiniteSamples.h"
#include "Kits/FMOD/FMODOutput.h"
#include "Kits/FMOD/FMODRecord.h"
#include "Kits/FMOD/FMODSpectrum.h"
#include "Kits/FMOD/FMODStream.h"
#include "Runtime/Core/Threads/Thread.h"

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
    case FMOD_OK:
        return "No errors. ";
    case FMOD_ERR_BADCOMMAND:
        return "Tried to call a function on a data type that does not allow this type of functionality. ";
    case FMOD_ERR_CHANNEL_STOLEN:
        return "The specified channel has been reused to play another sound. ";
    case FMOD_ERR_CHANNEL_ALLOC:
        return "Error trying to allocate a channel. ";
    case FMOD_ERR_DSP_NOTFOUND:
        return "DSP connection error.  Couldn't find the DSP unit specified. ";
    case FMOD_ERR_FILE_BAD:
        return "Error loading file. ";
    case FMOD_ERR_FILE_EOF:
        return "End of file unexpectedly reached while trying to read essential data (truncated data?). ";
    case FMOD_ERR_FILE_NOTFOUND:
        return "File not found. ";
    case FMOD_ERR_FORMAT:
        return "Unsupported file or audio format. ";
    case FMOD_ERR_INITIALIZATION:
        return "The system was not initialized correctly to support this function. ";
    case FMOD_ERR_INITIALIZED:
        return "Cannot call this command after the system has been initialized. ";
    case FMOD_ERR_INTERNAL:
        return "An error occured that wasn't supposed to.  Contact support. ";
    case FMOD_ERR_INVALID_FLOAT:
        return "Value passed in was a NaN, Inf or denormalized float. ";
    case FMOD_ERR_INVALID_HANDLE:
        return "An invalid object handle was used. ";
    case FMOD_ERR_INVALID_PARAM:
        return "An invalid parameter was passed to this function. ";
    case FMOD_ERR_MEMORY:
        return "Not enough memory or resources. ";
    case FMOD_ERR_NOTREADY:
        return "The operation could not be performed because the sound is not ready. ";
    case FMOD_ERR_OUTPUT_INIT:
        return "Error initializing output device. ";
    case FMOD_ERR_UNINITIALIZED:
        return "This command failed because System::init or System::setDriver was not called. ";
    case FMOD_ERR_UNSUPPORTED:
        return "A command issued was not supported by this object.  Possibly a plugin without certain callbacks "
               "specified. ";
    default:
        break;
    }
    if (int(result) >= 0 && int(result) < int(FMOD_RESULT_COUNT))
        return "The audio kit reported an error. ";
    return "Unknown error.";
}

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

inline FMOD_VECTOR Minus(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline bool IsFinite(const FMOD_VECTOR& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Full level in the centre; towards one side the other side fades out.
inline void PanGains(float pan, float gain, float* sides)
{
    sides[0] = gain * std::min(1.0f, 1.0f - pan);
    sides[1] = gain * std::min(1.0f, 1.0f + pan);
}

// Where a voice is after the mixer moved it by frames of steps without mixing it.
// Returns false when it ran past its end (not looping).
// Brings a position that has left the voice's frames back in: past the end (forwards) or before
// the first frame (backwards) a looping voice wraps within its loop; false when the voice ends.
inline bool Rewrap(double& position, bool loop, uint32_t loopStart, uint32_t end)
{
    const double first = loop ? double(loopStart) : 0.0;
    if (position < double(end) && position >= first)
        return true;
    if (!loop || end <= loopStart)
        return false;
    const double span = double(end - loopStart);
    if (position >= double(end))
        position = double(loopStart) + std::fmod(position - double(loopStart), span);
    else
    {
        position = double(end) - std::fmod(double(loopStart) - position, span);
        if (position >= double(end))
            position = double(loopStart);
    }
    return true;
}

inline bool Advance(double& position, double step, uint32_t frames, bool loop, uint32_t loopStart, uint32_t end)
{
    position += step * double(frames);
    return Rewrap(position, loop, loopStart, end);
}

// Linear interpolation between frame i and the next one of a voice, the loop start after the loop
// end, silence after the last frame.
inline float SampleAt(const Sound& sound, uint32_t frame, int channel, bool loop, uint32_t loopStart, uint32_t loopEnd)
{
    const uint32_t frames = sound.Frames();
    if (loop && frame > loopEnd)
        frame = loopStart + (frame - loopEnd - 1);
    if (frame >= frames)
        return 0;
    return sound.Samples()[size_t(frame) * size_t(sound.Channels()) + size_t(channel)];
}
} // namespace

// --- Sound

Sound::Sound() = default;
Sound::~Sound() = default;

FMOD_RESULT Sound::release()
{
    System* system = m_System;
    if (system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (system->m_Recorder != nullptr)
        system->m_Recorder->StopInto(this);
    {
        // A sound still opening on the kit's thread is taken off its list, or waited for.
        std::unique_lock<std::mutex> jobs(system->m_JobMutex);
        system->m_Jobs.erase(std::remove_if(system->m_Jobs.begin(), system->m_Jobs.end(),
                                            [this](const System::OpenJob& job) { return job.sound == this; }),
                             system->m_Jobs.end());
        while (system->m_Opening == this)
            system->m_JobChanged.wait(jobs);
    }
    // A bank's sub-sounds go with it; a sub-sound leaves its bank.
    if (m_Bank != nullptr)
        for (Sound* sub : m_Bank->opened)
            if (sub != nullptr)
            {
                sub->m_Parent = nullptr;
                sub->release();
            }
    if (m_Parent != nullptr && m_Parent->m_Bank != nullptr)
        std::replace(m_Parent->m_Bank->opened.begin(), m_Parent->m_Bank->opened.end(), this,
                     static_cast<Sound*>(nullptr));
    // The stream thread lets go of the stream first. The two locks are never held together here:
    // a caller holding the mixer's lock (lockDSP) may take the stream lock through createSound.
    if (m_Stream != nullptr)
    {
        std::lock_guard<std::mutex> streams(system->m_StreamMutex);
        system->m_Streams.erase(std::remove(system->m_Streams.begin(), system->m_Streams.end(), m_Stream.get()),
                                system->m_Streams.end());
    }
    std::lock_guard<std::recursive_mutex> lock(system->m_Mutex);
    for (std::vector<Channel*>* list : {&system->m_Channels, &system->m_Retired})
        for (Channel* channel : *list)
            if (channel->m_Sound == this)
            {
                channel->m_Playing = false;
                channel->m_Sound = nullptr;
            }
    system->m_Sounds.erase(std::remove(system->m_Sounds.begin(), system->m_Sounds.end(), this), system->m_Sounds.end());
    delete this;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* state, FMOD_RESULT* result) const
{
    if (state == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *state = FMOD_OPENSTATE(m_OpenState.load());
    if (result != nullptr)
        *result = *state == FMOD_OPENSTATE_LOADING ? FMOD_OK : m_OpenResult;
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    *count = m_Bank != nullptr ? int(m_Bank->entries.size()) : 0;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSubSound(int index, Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (m_Bank == nullptr || index < 0 || size_t(index) >= m_Bank->entries.size())
        return FMOD_ERR_INVALID_PARAM;
    if (m_Bank->opened[size_t(index)] == nullptr)
    {
        const auto [offset, length] = m_Bank->entries[size_t(index)];
        FMOD_CREATESOUNDEXINFO info;
        info.length = length;
        const FMOD_MODE mode = m_Mode & ~FMOD_NONBLOCKING;
        const char* source = nullptr;
        if (!m_Bank->bytes.empty())
            source = reinterpret_cast<const char*>(m_Bank->bytes.data() + offset);
        else
        {
            source = m_Bank->file.c_str();
            info.fileoffset = m_Bank->base + offset;
        }
        Sound* made = new Sound();
        made->m_System = m_System;
        made->m_Mode = mode;
        // A bank inside a bank is not opened as one.
        const FMOD_RESULT opened = m_System->OpenSound(source, mode, &info, *made);
        if (opened != FMOD_OK || made->m_Bank != nullptr)
        {
            delete made;
            return opened != FMOD_OK ? opened : FMOD_ERR_FORMAT;
        }
        made->m_Parent = this;
        m_System->Publish(*made, FMOD_OK);
        std::lock_guard<std::recursive_mutex> lock(m_System->m_Mutex);
        m_System->m_Sounds.push_back(made);
        m_Bank->opened[size_t(index)] = made;
    }
    *sound = m_Bank->opened[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* data)
{
    m_UserData.store(data);
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** data) const
{
    if (data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *data = m_UserData.load();
    return FMOD_OK;
}

FMOD_RESULT Sound::getMemoryInfo(unsigned int memorybits, unsigned int, unsigned int* memoryused) const
{
    if (memoryused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *memoryused = 0;
    if (memorybits == 0)
        return FMOD_OK;
    uint64_t bytes = sizeof(Sound) + m_Samples.capacity() * sizeof(float);
    if (m_Stream != nullptr)
        bytes += m_Stream->HeldBytes();
    if (m_Bank != nullptr)
    {
        bytes += m_Bank->bytes.capacity();
        for (const Sound* sub : m_Bank->opened)
        {
            unsigned int held = 0;
            if (sub != nullptr && sub->getMemoryInfo(memorybits, 0, &held) == FMOD_OK)
                bytes += held;
        }
    }
    *memoryused = unsigned(std::min<uint64_t>(bytes, UINT32_MAX));
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(uint32_t* frames) const
{
    if (frames == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    *frames = Frames();
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(int* channels, float* frequency) const
{
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (channels != nullptr)
        *channels = m_Channels;
    if (frequency != nullptr)
        *frequency = m_Frequency;
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits) const
{
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    const bool compressed = (m_Mode & FMOD_CREATECOMPRESSEDSAMPLE) != 0 || m_Stream != nullptr;
    if (type != nullptr)
        *type = m_Type;
    if (format != nullptr)
        *format = compressed ? FMOD_SOUND_FORMAT_VORBIS : FMOD_SOUND_FORMAT_PCMFLOAT;
    if (channels != nullptr)
        *channels = m_Channels;
    if (bits != nullptr)
        *bits = compressed ? 0 : 32;
    return FMOD_OK;
}

FMOD_RESULT Sound::lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2)
{
    if (ptr1 == nullptr || ptr2 == nullptr || len1 == nullptr || len2 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *ptr1 = *ptr2 = nullptr;
    *len1 = *len2 = 0;
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (m_Stream != nullptr || (m_Mode & FMOD_CREATECOMPRESSEDSAMPLE) != 0 || m_Locked)
        return FMOD_ERR_BADCOMMAND;
    const uint64_t size = uint64_t(m_Samples.size()) * sizeof(float);
    if (uint64_t(offset) >= size || length == 0)
        return FMOD_ERR_INVALID_PARAM;
    const uint64_t whole = std::min<uint64_t>(length, size);
    const uint64_t first = std::min<uint64_t>(whole, size - offset);
    if (m_System != nullptr)
        m_System->m_Mutex.lock();
    m_Locked = true;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(m_Samples.data());
    *ptr1 = bytes + offset;
    *len1 = uint32_t(first);
    if (whole > first)
    {
        *ptr2 = bytes;
        *len2 = uint32_t(whole - first);
    }
    return FMOD_OK;
}

FMOD_RESULT Sound::unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2)
{
    if (!m_Locked || ptr1 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Locked = false;
    // What was written into the locked range is mixed from now on.
    ZeroNonFiniteSamples(static_cast<float*>(ptr1), len1 / sizeof(float));
    if (ptr2 != nullptr)
        ZeroNonFiniteSamples(static_cast<float*>(ptr2), len2 / sizeof(float));
    if (m_System != nullptr)
        m_System->m_Mutex.unlock();
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Mutex);
    m_Mode = mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode) const
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = m_Mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::setLoopPoints(uint32_t start, uint32_t end)
{
    if (m_Stream != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    if (start > end || end >= Frames())
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Mutex);
    m_LoopStart = start;
    m_LoopEnd = end;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(uint32_t* start, uint32_t* end) const
{
    if (start != nullptr)
        *start = m_LoopStart;
    if (end != nullptr)
        *end = m_LoopEnd;
    return FMOD_OK;
}

// --- Channel

// An object of the system (voice, group, reverb) answers only while its system is there, under the
// system's lock.
#define KIT_OBJECT_LOCK()                                                                                              \
    if (m_System == nullptr)                                                                                           \
        return FMOD_ERR_INVALID_HANDLE;                                                                                \
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Mutex)
#define KIT_CHANNEL_LOCK() KIT_OBJECT_LOCK()

FMOD_RESULT Channel::stop()
{
    KIT_CHANNEL_LOCK();
    m_Playing = false;
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* playing) const
{
    KIT_CHANNEL_LOCK();
    if (playing == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *playing = m_Playing;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    KIT_CHANNEL_LOCK();
    m_Paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused) const
{
    KIT_CHANNEL_LOCK();
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = m_Paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume)
{
    KIT_CHANNEL_LOCK();
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    m_Volume = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume) const
{
    KIT_CHANNEL_LOCK();
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = m_Volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPitch(float pitch)
{
    KIT_CHANNEL_LOCK();
    if (!std::isfinite(pitch))
        return FMOD_ERR_INVALID_PARAM;
    m_Pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPitch(float* pitch) const
{
    KIT_CHANNEL_LOCK();
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pitch = m_Pitch;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(uint32_t frames)
{
    KIT_CHANNEL_LOCK();
    if (m_Sound == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (frames >= m_Sound->Frames())
        return FMOD_ERR_INVALID_PARAM;
    // One seek at a time: the stream has not begun to fill from the last one yet.
    if (m_Sound->m_Stream != nullptr && m_Sound->m_Stream->RestartPendingElsewhere(frames))
        return FMOD_ERR_NOTREADY;
    m_Position = double(frames);
    // A stream's timeline begins again there.
    if (m_Sound->m_Stream != nullptr)
        m_Sound->m_Stream->Restart(frames);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(uint32_t position, FMOD_TIMEUNIT unit)
{
    KIT_CHANNEL_LOCK();
    if (unit == FMOD_TIMEUNIT_PCM)
        return setPosition(position);
    if (unit != FMOD_TIMEUNIT_MS || m_Sound == nullptr || m_Sound->Frequency() <= 0)
        return m_Sound == nullptr ? FMOD_ERR_INVALID_HANDLE : FMOD_ERR_INVALID_PARAM;
    const uint64_t frames = uint64_t(double(position) * double(m_Sound->Frequency()) / 1000.0);
    return frames > UINT32_MAX ? FMOD_ERR_INVALID_PARAM : setPosition(uint32_t(frames));
}

FMOD_RESULT Channel::getPosition(uint32_t* position, FMOD_TIMEUNIT unit) const
{
    KIT_CHANNEL_LOCK();
    if (unit == FMOD_TIMEUNIT_PCM)
        return getPosition(position);
    if (unit != FMOD_TIMEUNIT_MS || position == nullptr || m_Sound == nullptr || m_Sound->Frequency() <= 0)
        return m_Sound == nullptr ? FMOD_ERR_INVALID_HANDLE : FMOD_ERR_INVALID_PARAM;
    uint32_t frames = 0;
    getPosition(&frames);
    *position = uint32_t(double(frames) * 1000.0 / double(m_Sound->Frequency()));
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(uint32_t* frames) const
{
    KIT_CHANNEL_LOCK();
    if (frames == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // A looping stream's timeline runs on past the sound's end.
    const uint64_t at = uint64_t(m_Position);
    const uint32_t length = m_Sound != nullptr ? m_Sound->Frames() : 0;
    *frames = uint32_t(m_Sound != nullptr && m_Sound->m_Stream != nullptr && length > 0 ? at % length : at);
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group)
{
    KIT_CHANNEL_LOCK();
    m_Group = group != nullptr ? group : m_System->m_Master;
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group) const
{
    KIT_CHANNEL_LOCK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Group;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(uint64_t startClock)
{
    KIT_CHANNEL_LOCK();
    m_StartClock = startClock;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(uint64_t* startClock) const
{
    KIT_CHANNEL_LOCK();
    if (startClock == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *startClock = m_StartClock;
    return FMOD_OK;
}

uint64_t* Channel::DelayClock(FMOD_DELAYTYPE type)
{
    switch (type)
    {
    case FMOD_DELAYTYPE_DSPCLOCK_START:
        return &m_StartClock;
    case FMOD_DELAYTYPE_DSPCLOCK_END:
        return &m_EndClock;
    case FMOD_DELAYTYPE_DSPCLOCK_PAUSE:
        return &m_PauseClock;
    default:
        return nullptr;
    }
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low)
{
    KIT_CHANNEL_LOCK();
    uint64_t* clock = DelayClock(type);
    if (clock == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *clock = (uint64_t(high) << 32) | low;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low) const
{
    KIT_CHANNEL_LOCK();
    const uint64_t* clock = const_cast<Channel*>(this)->DelayClock(type);
    if (clock == nullptr || high == nullptr || low == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *high = unsigned(*clock >> 32);
    *low = unsigned(*clock & 0xffffffffu);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    KIT_CHANNEL_LOCK();
    if (!(insideAngle >= 0 && outsideAngle <= 360 && insideAngle <= outsideAngle && outsideVolume >= 0 &&
          outsideVolume <= 1))
        return FMOD_ERR_INVALID_PARAM;
    m_ConeInside = insideAngle;
    m_ConeOutside = outsideAngle;
    m_ConeOutsideVolume = outsideVolume;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume) const
{
    KIT_CHANNEL_LOCK();
    if (insideAngle != nullptr)
        *insideAngle = m_ConeInside;
    if (outsideAngle != nullptr)
        *outsideAngle = m_ConeOutside;
    if (outsideVolume != nullptr)
        *outsideVolume = m_ConeOutsideVolume;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeOrientation(const FMOD_VECTOR* orientation)
{
    KIT_CHANNEL_LOCK();
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_ConeOrientation = *orientation;
    // The attenuation is worked out again (the rolloff callback is asked again).
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation) const
{
    KIT_CHANNEL_LOCK();
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *orientation = m_ConeOrientation;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    KIT_CHANNEL_LOCK();
    m_Mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMute(bool* mute) const
{
    KIT_CHANNEL_LOCK();
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mute = m_Mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound) const
{
    KIT_CHANNEL_LOCK();
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = m_Sound;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    KIT_CHANNEL_LOCK();
    if ((mode & FMOD_LOOP_NORMAL) != 0)
        m_Loop = true;
    else if ((mode & FMOD_LOOP_OFF) != 0)
        m_Loop = false;
    if (m_Sound != nullptr && m_Sound->m_Stream != nullptr)
        m_Sound->m_Stream->SetLoop(m_Loop);
    if ((mode & FMOD_3D) != 0)
        m_3D = true;
    else if ((mode & FMOD_2D) != 0)
        m_3D = false;
    if ((mode & FMOD_3D_LINEARROLLOFF) != 0)
        m_LinearRolloff = true;
    else if ((mode & FMOD_3D_LOGROLLOFF) != 0)
        m_LinearRolloff = false;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode) const
{
    KIT_CHANNEL_LOCK();
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = (m_Loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) | (m_3D ? FMOD_3D : FMOD_2D) |
            (m_LinearRolloff ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPriority(int priority)
{
    KIT_CHANNEL_LOCK();
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    m_Priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int* priority) const
{
    KIT_CHANNEL_LOCK();
    if (priority == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *priority = m_Priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::isVirtual(bool* isVirtual) const
{
    KIT_CHANNEL_LOCK();
    if (isVirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isVirtual = m_Playing && m_Virtual;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity)
{
    KIT_CHANNEL_LOCK();
    if ((position != nullptr && !IsFinite(*position)) || (velocity != nullptr && !IsFinite(*velocity)))
        return FMOD_ERR_INVALID_PARAM;
    if (position != nullptr)
        m_3DPosition = *position;
    if (velocity != nullptr)
        m_3DVelocity = *velocity;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* position, FMOD_VECTOR* velocity) const
{
    KIT_CHANNEL_LOCK();
    if (position != nullptr)
        *position = m_3DPosition;
    if (velocity != nullptr)
        *velocity = m_3DVelocity;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    KIT_CHANNEL_LOCK();
    if (!(minDistance >= 0) || !(maxDistance >= minDistance) || !std::isfinite(maxDistance))
        return FMOD_ERR_INVALID_PARAM;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance) const
{
    KIT_CHANNEL_LOCK();
    if (minDistance != nullptr)
        *minDistance = m_MinDistance;
    if (maxDistance != nullptr)
        *maxDistance = m_MaxDistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    KIT_CHANNEL_LOCK();
    if (!(level >= 0 && level <= 1))
        return FMOD_ERR_INVALID_PARAM;
    m_PanLevel = level;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DPanLevel(float* level) const
{
    KIT_CHANNEL_LOCK();
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = m_PanLevel;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    KIT_CHANNEL_LOCK();
    if (!(level >= 0 && level <= 5))
        return FMOD_ERR_INVALID_PARAM;
    m_DopplerLevel = level;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DDopplerLevel(float* level) const
{
    KIT_CHANNEL_LOCK();
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = m_DopplerLevel;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    KIT_CHANNEL_LOCK();
    if (!(angle >= 0 && angle <= 360))
        return FMOD_ERR_INVALID_PARAM;
    m_Spread = angle;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DSpread(float* angle) const
{
    KIT_CHANNEL_LOCK();
    if (angle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *angle = m_Spread;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan(float pan)
{
    KIT_CHANNEL_LOCK();
    if (!(pan >= -1 && pan <= 1))
        return FMOD_ERR_INVALID_PARAM;
    m_Pan = pan;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPan(float* pan) const
{
    KIT_CHANNEL_LOCK();
    if (pan == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pan = m_Pan;
    return FMOD_OK;
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    KIT_CHANNEL_LOCK();
    if (properties == nullptr || properties->Room < -10000 || properties->Room > 1000 || properties->Direct < -10000 ||
        properties->Direct > 1000)
        return FMOD_ERR_INVALID_PARAM;
    m_Reverb = *properties;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const
{
    KIT_CHANNEL_LOCK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = m_Reverb;
    return FMOD_OK;
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    KIT_CHANNEL_LOCK();
    // A voice that has ended is told nothing more.
    if (m_Sound == nullptr && !m_Playing)
        return FMOD_ERR_INVALID_HANDLE;
    m_Callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::setUserData(void* data)
{
    KIT_CHANNEL_LOCK();
    m_UserData = data;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** data) const
{
    KIT_CHANNEL_LOCK();
    if (data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *data = m_UserData;
    return FMOD_OK;
}

// --- DSP

FMOD_RESULT DSP::release()
{
    System* system = m_System;
    if (system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (m_Role != Role::Plain)
        return FMOD_ERR_INVALID_PARAM;
    {
        std::lock_guard<std::recursive_mutex> lock(system->m_Mutex);
        remove();
        system->DisconnectReader(this);
        // Voices playing it end with it.
        for (Channel* channel : system->m_Channels)
            if (channel->m_DSP == this)
            {
                channel->m_DSP = nullptr;
                channel->m_Playing = false;
            }
        system->m_DSPs.erase(std::remove(system->m_DSPs.begin(), system->m_DSPs.end(), this), system->m_DSPs.end());
    }
    // Out of the mixer's reach now: its release runs without the lock.
    if (m_Description.release != nullptr)
        m_Description.release(&m_State);
    delete this;
    return FMOD_OK;
}

FMOD_RESULT DSP::reset()
{
    return m_Description.reset != nullptr ? m_Description.reset(&m_State) : FMOD_OK;
}

FMOD_RESULT DSP::setPosition(unsigned int position)
{
    return m_Description.setposition != nullptr ? m_Description.setposition(&m_State, position) : FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    if (index < 0 || index >= m_Description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (!std::isfinite(value) || std::fpclassify(value) == FP_SUBNORMAL)
        return FMOD_ERR_INVALID_FLOAT;
    const FMOD_DSP_PARAMETERDESC& described = m_Description.paramdesc[index];
    if (!(value >= described.min && value <= described.max))
        return FMOD_ERR_INVALID_PARAM;
    return m_Description.setparameter != nullptr ? m_Description.setparameter(&m_State, index, value) : FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    if (index < 0 || index >= m_Description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (m_Description.getparameter == nullptr)
        return FMOD_OK;
    // The callback writes up to 16 characters and the end; the caller's buffer may be shorter.
    char text[17] = {};
    const FMOD_RESULT result = m_Description.getparameter(&m_State, index, value, valuestr != nullptr ? text : nullptr);
    if (valuestr != nullptr && valuestrlen > 0)
    {
        const size_t length = std::min(strnlen(text, 16), size_t(valuestrlen - 1));
        memcpy(valuestr, text, length);
        valuestr[length] = '\0';
    }
    return result;
}

FMOD_RESULT DSP::getNumParameters(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = m_Description.numparameters;
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameterInfo(int index, FMOD_DSP_PARAMETERDESC* description) const
{
    if (description == nullptr || index < 0 || index >= m_Description.numparameters ||
        m_Description.paramdesc == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *description = m_Description.paramdesc[index];
    return FMOD_OK;
}

void DSP::DropInputs()
{
    for (const std::unique_ptr<Parallel>& parallel : m_Parallel)
        if (parallel->from != nullptr)
            --parallel->from->m_Readers;
        else if (m_Group != nullptr)
            --m_Group->m_Readers;
    m_Parallel.clear();
}

FMOD_RESULT DSP::remove()
{
    KIT_CHANNEL_LOCK();
    // Its parallel connections end, both those it reads and those that read it.
    DropInputs();
    if (m_Group != nullptr)
    {
        for (DSP* other : m_Group->m_DSPs)
        {
            const size_t before = other->m_Parallel.size();
            std::erase_if(other->m_Parallel, [this](const std::unique_ptr<Parallel>& p) { return p->from == this; });
            m_Readers -= int(before - other->m_Parallel.size());
        }
        m_Group->m_DSPs.erase(std::remove(m_Group->m_DSPs.begin(), m_Group->m_DSPs.end(), this), m_Group->m_DSPs.end());
    }
    m_Group = nullptr;
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    KIT_CHANNEL_LOCK();
    m_Bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass) const
{
    KIT_CHANNEL_LOCK();
    if (bypass == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *bypass = m_Bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active)
{
    KIT_CHANNEL_LOCK();
    m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active) const
{
    KIT_CHANNEL_LOCK();
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = m_Active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumInputs(int* count) const
{
    KIT_CHANNEL_LOCK();
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    int below = 0;
    if (m_Role == Role::GroupMix)
        for (const ChannelGroup* group : m_System->m_Groups)
            below += group->m_Parent == m_MixOf ? 1 : 0;
    else if (m_Role == Role::Output || m_Group != nullptr)
        below = 1;
    *count = below + int(m_Parallel.size());
    return FMOD_OK;
}

FMOD_RESULT DSP::getInput(int index, DSP** input, DSPConnection** connection)
{
    KIT_CHANNEL_LOCK();
    if (index < 0)
        return FMOD_ERR_INVALID_PARAM;
    DSP* found = nullptr;
    DSPConnection* carrier = &m_Input;
    int below = 0;
    if (m_Role == Role::GroupMix)
    {
        for (ChannelGroup* group : m_System->m_Groups)
            if (group->m_Parent == m_MixOf && below++ == index)
                found = System::TopUnit(*group);
    }
    else if (m_Role == Role::Output)
    {
        below = 1;
        if (index == 0 && m_System->m_Master != nullptr)
            found = System::TopUnit(*m_System->m_Master);
    }
    else if (m_Group != nullptr || index == 0)
    {
        // A unit on no group answers for its chain input as it would on one: none.
        below = 1;
        if (index == 0 && m_Group != nullptr)
        {
            const auto at = std::find(m_Group->m_DSPs.begin(), m_Group->m_DSPs.end(), this);
            found = at != m_Group->m_DSPs.begin() && at != m_Group->m_DSPs.end() ? *(at - 1) : &m_Group->m_Unit;
        }
    }
    // A group's own unit with nothing under it answers for its first input as a chain does: none.
    if (index >= below && !(m_Role == Role::GroupMix && index == 0 && m_Parallel.empty()))
    {
        if (size_t(index - below) >= m_Parallel.size())
            return FMOD_ERR_INVALID_PARAM;
        Parallel& parallel = *m_Parallel[size_t(index - below)];
        found = parallel.from != nullptr ? parallel.from : (m_Group != nullptr ? &m_Group->m_Unit : nullptr);
        carrier = &parallel.connection;
    }
    if (input != nullptr)
        *input = found;
    if (connection != nullptr)
    {
        carrier->m_System = m_System;
        *connection = carrier;
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::getOutput(int index, DSP** output, DSPConnection** connection)
{
    if (index != 0)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_LOCK();
    DSP* next = nullptr;
    ChannelGroup* const master = m_System->m_Master;
    if (m_Group != nullptr)
    {
        const auto at = std::find(m_Group->m_DSPs.begin(), m_Group->m_DSPs.end(), this);
        if (at != m_Group->m_DSPs.end() && at + 1 != m_Group->m_DSPs.end())
            next = *(at + 1);
    }
    else if (m_Role == Role::GroupMix && !m_MixOf->m_DSPs.empty())
        next = m_MixOf->m_DSPs.front();
    if (next == nullptr && master != nullptr && System::TopUnit(*master) == this)
        next = &m_System->m_OutputUnit;
    if (next == nullptr)
        return FMOD_ERR_DSP_NOTFOUND;
    if (output != nullptr)
        *output = next;
    if (connection != nullptr)
    {
        next->m_Input.m_System = m_System;
        *connection = &next->m_Input;
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::addInput(DSP* input, DSPConnection** connection)
{
    KIT_CHANNEL_LOCK();
    if (input != nullptr && m_Group != nullptr && input == &m_Group->m_Unit)
        input = nullptr;
    // The system's reverb runs on its own, ahead of the groups: any unit the mix passes can take it.
    const bool reverb = input != nullptr && input->m_Role == Role::Reverb && input == m_System->m_Reverb;
    if (reverb)
    {
        if (m_Group == nullptr && m_Role != Role::GroupMix && m_Role != Role::Output)
            return FMOD_ERR_INVALID_PARAM;
    }
    else
    {
        if (m_Group == nullptr || input == this || (input != nullptr && input->m_Group != m_Group))
            return FMOD_ERR_INVALID_PARAM;
        const std::vector<DSP*>& chain = m_Group->m_DSPs;
        const auto self = std::find(chain.begin(), chain.end(), this);
        if (input != nullptr && std::find(chain.begin(), self, input) == self)
            return FMOD_ERR_INVALID_PARAM;
    }
    auto parallel = std::make_unique<Parallel>();
    parallel->from = input;
    parallel->connection.m_System = m_System;
    if (connection != nullptr)
        *connection = &parallel->connection;
    if (input != nullptr)
        ++input->m_Readers;
    else
        ++m_Group->m_Readers;
    m_Parallel.push_back(std::move(parallel));
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    KIT_CHANNEL_LOCK();
    if (inputs)
        DropInputs();
    if (outputs)
        m_System->DisconnectReader(this);
    return FMOD_OK;
}

void System::DisconnectReader(DSP* unit)
{
    const auto drop = [unit](DSP& reader)
    {
        const size_t before = reader.m_Parallel.size();
        std::erase_if(reader.m_Parallel, [unit](const std::unique_ptr<DSP::Parallel>& p) { return p->from == unit; });
        unit->m_Readers -= int(before - reader.m_Parallel.size());
    };
    drop(m_OutputUnit);
    for (ChannelGroup* group : m_Groups)
    {
        drop(group->m_Unit);
        for (DSP* dsp : group->m_DSPs)
            drop(*dsp);
    }
    if (m_Master != nullptr)
    {
        drop(m_Master->m_Unit);
        for (DSP* dsp : m_Master->m_DSPs)
            drop(*dsp);
    }
}

void System::MakeOwnUnit(DSP& unit, DSP::Role role, const char* name)
{
    unit.m_System = this;
    unit.m_Role = role;
    unit.m_State = {&unit, nullptr};
    snprintf(unit.m_Description.name, sizeof(unit.m_Description.name), "%s", name);
}

DSP* System::TopUnit(ChannelGroup& group)
{
    return group.m_DSPs.empty() ? &group.m_Unit : group.m_DSPs.back();
}

FMOD_RESULT DSP::getCPUUsage(unsigned short* usage) const
{
    if (usage == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *usage = m_CPU.load(std::memory_order_relaxed);
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system) const
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = m_System;
    return m_System != nullptr ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

FMOD_RESULT DSPConnection::setMix(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    if (m_System != nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(m_System->m_Mutex);
        m_Mix = volume;
        return FMOD_OK;
    }
    m_Mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume) const
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (m_System != nullptr)
    {
        std::lock_guard<std::recursive_mutex> lock(m_System->m_Mutex);
        *volume = m_Mix;
        return FMOD_OK;
    }
    *volume = m_Mix;
    return FMOD_OK;
}

FMOD_RESULT DSP::getInfo(char* name, int nameLength) const
{
    if (name != nullptr && nameLength > 0)
    {
        const size_t length = std::min(strnlen(m_Description.name, sizeof(m_Description.name)), size_t(nameLength - 1));
        memcpy(name, m_Description.name, length);
        name[length] = '\0';
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::setUserData(void* data)
{
    if (m_System == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    m_UserData.store(data, std::memory_order_release);
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** data) const
{
    if (m_System == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *data = m_UserData.load(std::memory_order_acquire);
    return FMOD_OK;
}

// --- ChannelGroup

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp)
{
    KIT_CHANNEL_LOCK();
    if (dsp == nullptr || dsp->m_System != m_System || dsp->m_Role != DSP::Role::Plain)
        return FMOD_ERR_INVALID_PARAM;
    dsp->remove();
    m_DSPs.push_back(dsp);
    dsp->m_Group = this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumDSPs(int* count) const
{
    KIT_CHANNEL_LOCK();
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = int(m_DSPs.size());
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::release()
{
    System* system = m_System;
    if (system == nullptr || this == system->m_Master)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(system->m_Mutex);
    // What hung below it moves to its parent.
    for (std::vector<Channel*>* list : {&system->m_Channels, &system->m_Retired})
        for (Channel* channel : *list)
            if (channel->m_Group == this)
                channel->m_Group = m_Parent;
    for (ChannelGroup* group : system->m_Groups)
        if (group->m_Parent == this)
            group->m_Parent = m_Parent;
    for (DSP* dsp : m_DSPs)
        dsp->m_Group = nullptr;
    for (const std::unique_ptr<DSP::Parallel>& parallel : m_Unit.m_Parallel)
        if (parallel->from != nullptr)
            --parallel->from->m_Readers;
    system->m_Groups.erase(std::remove(system->m_Groups.begin(), system->m_Groups.end(), this), system->m_Groups.end());
    delete this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    KIT_CHANNEL_LOCK();
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    m_Volume = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    KIT_CHANNEL_LOCK();
    m_Mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute) const
{
    KIT_CHANNEL_LOCK();
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mute = m_Mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    KIT_CHANNEL_LOCK();
    if (!std::isfinite(pitch) || pitch <= 0)
        return FMOD_ERR_INVALID_PARAM;
    m_Pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch) const
{
    KIT_CHANNEL_LOCK();
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pitch = m_Pitch;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    KIT_CHANNEL_LOCK();
    if (!std::isfinite(factor))
        return FMOD_ERR_INVALID_PARAM;
    m_AudibilityFactor = std::max(0.0f, factor);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getAudibilityFactor(float* factor) const
{
    KIT_CHANNEL_LOCK();
    if (factor == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *factor = m_AudibilityFactor;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume) const
{
    KIT_CHANNEL_LOCK();
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = m_Volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused)
{
    KIT_CHANNEL_LOCK();
    m_Paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPaused(bool* paused) const
{
    KIT_CHANNEL_LOCK();
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = m_Paused;
    return FMOD_OK;
}

void ChannelGroup::Remember(uint32_t frames)
{
    // Kept from the first mix, so that a script's first request hears what was just played.
    if (m_History.empty())
        m_History.assign(size_t(kFirstKeptFrames) * 2, 0.0f);
    const float volume = m_Paused ? 0.0f : m_Volume;
    const size_t ring = m_History.size() / 2;
    // Of a block longer than the ring only its last ring's worth stays.
    const size_t skipped = frames > ring ? frames - ring : 0;
    m_HistoryAt = (m_HistoryAt + skipped) % ring;
    const float* from = m_Mix.data() + 2 * skipped;
    for (size_t left = frames - skipped; left > 0;)
    {
        const size_t count = std::min(left, ring - m_HistoryAt);
        float* to = m_History.data() + 2 * m_HistoryAt;
        for (size_t i = 0; i < 2 * count; ++i)
            to[i] = from[i] * volume;
        from += 2 * count;
        left -= count;
        m_HistoryAt = (m_HistoryAt + count) % ring;
    }
}

void ChannelGroup::KeepAllWaveData()
{
    const size_t ring = m_History.size() / 2;
    if (ring >= size_t(kWaveDataFrames))
        return;
    // What was kept goes to the end of the longer ring, oldest first; the ring is written next
    // from its start.
    std::vector<float> all(size_t(kWaveDataFrames) * 2, 0.0f);
    float* to = all.data() + 2 * (size_t(kWaveDataFrames) - ring);
    to = std::copy(m_History.begin() + long(2 * m_HistoryAt), m_History.end(), to);
    std::copy(m_History.begin(), m_History.begin() + long(2 * m_HistoryAt), to);
    m_History.swap(all);
    m_HistoryAt = 0;
}

void ChannelGroup::LastOf(int channel, int count, float* out) const
{
    // Oldest first: from where the ring's last count frames begin to its end, then from its start.
    const size_t ring = m_History.size() / 2;
    const size_t start = (m_HistoryAt + ring - size_t(count)) % ring;
    const size_t first = std::min(size_t(count), ring - start);
    const float* history = m_History.data() + size_t(channel);
    for (size_t i = 0; i < first; ++i)
        out[i] = history[2 * (start + i)];
    for (size_t i = first; i < size_t(count); ++i)
        out[i] = history[2 * (i - first)];
}

FMOD_RESULT ChannelGroup::getWaveData(float* wavearray, int numvalues, int channeloffset)
{
    KIT_CHANNEL_LOCK();
    if (wavearray == nullptr || numvalues <= 0 || numvalues > kWaveDataFrames || channeloffset < 0 || channeloffset > 1)
        return FMOD_ERR_INVALID_PARAM;
    KeepAllWaveData();
    LastOf(channeloffset, numvalues, wavearray);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getSpectrum(float* spectrumarray, int numvalues, int channeloffset,
                                      FMOD_DSP_FFT_WINDOW windowtype)
{
    KIT_CHANNEL_LOCK();
    const bool powerOfTwo = numvalues > 0 && (numvalues & (numvalues - 1)) == 0;
    if (spectrumarray == nullptr || !powerOfTwo || numvalues < 64 || numvalues > 8192 || channeloffset < 0 ||
        channeloffset > 1 || int(windowtype) < 0 || windowtype >= FMOD_DSP_FFT_WINDOW_MAX)
        return FMOD_ERR_INVALID_PARAM;
    KeepAllWaveData();
    if (m_System->m_Spectrum == nullptr)
        m_System->m_Spectrum = std::make_unique<Spectrum>();
    float* input = m_System->m_Spectrum->Input(numvalues);
    if (input == nullptr)
        return FMOD_ERR_MEMORY;
    LastOf(channeloffset, numvalues * 2, input);
    m_System->m_Spectrum->Transform(numvalues, windowtype, spectrumarray);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    KIT_CHANNEL_LOCK();
    if (group == nullptr || group == m_System->m_Master)
        return FMOD_ERR_INVALID_PARAM;
    // No cycles: this group may not hang below the one being added.
    for (const ChannelGroup* at = this; at != nullptr; at = at->m_Parent)
        if (at == group)
            return FMOD_ERR_INVALID_PARAM;
    group->m_Parent = this;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group) const
{
    KIT_CHANNEL_LOCK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Parent;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp) const
{
    KIT_CHANNEL_LOCK();
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = m_DSPs.empty() ? nullptr : m_DSPs.back();
    return m_DSPs.empty() ? FMOD_ERR_DSP_NOTFOUND : FMOD_OK;
}

namespace
{
// The n-th element of list that pick takes, or null.
template<class T, class Pick>
T* NthOf(const std::vector<T*>& list, int index, Pick pick)
{
    for (T* item : list)
        if (pick(item) && index-- == 0)
            return item;
    return nullptr;
}
} // namespace

FMOD_RESULT ChannelGroup::getNumChannels(int* count) const
{
    KIT_CHANNEL_LOCK();
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = int(std::count_if(m_System->m_Channels.begin(), m_System->m_Channels.end(),
                               [this](const Channel* c) { return c->m_Group == this; }));
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getChannel(int index, Channel** channel) const
{
    KIT_CHANNEL_LOCK();
    if (channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channel = NthOf(m_System->m_Channels, index, [this](const Channel* c) { return c->m_Group == this; });
    return *channel != nullptr ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT ChannelGroup::getNumGroups(int* count) const
{
    KIT_CHANNEL_LOCK();
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = int(std::count_if(m_System->m_Groups.begin(), m_System->m_Groups.end(),
                               [this](const ChannelGroup* g) { return g->m_Parent == this; }));
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getGroup(int index, ChannelGroup** group) const
{
    KIT_CHANNEL_LOCK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = NthOf(m_System->m_Groups, index, [this](const ChannelGroup* g) { return g->m_Parent == this; });
    return *group != nullptr ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT ChannelGroup::stop()
{
    KIT_CHANNEL_LOCK();
    for (Channel* channel : m_System->m_Channels)
        for (const ChannelGroup* at = channel->m_Group; at != nullptr; at = at->m_Parent)
            if (at == this)
            {
                channel->m_Playing = false;
                break;
            }
    return FMOD_OK;
}

#undef KIT_CHANNEL_LOCK

// --- System

System::System() = default;

System::~System()
{
    close();
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (output != m_Output)
        m_DriversFound = false;
    m_Output = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output) const
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Output;
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FindDrivers();
    *count = static_cast<int>(m_DriverNames.size());
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const
{
    if (id < 0 || static_cast<size_t>(id) >= m_DriverNames.size())
        return FMOD_ERR_INVALID_PARAM;
    const std::string& driver = m_DriverNames[static_cast<size_t>(id)];
    CopyDeviceName(driver, name, nameLength);
    if (guid != nullptr)
        *guid = DeviceGUID(driver);
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int driver)
{
    if (driver < 0)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
    {
        m_Driver = driver;
        return FMOD_OK;
    }
    if (size_t(driver) >= m_DriverNames.size())
        return FMOD_ERR_INVALID_PARAM;
    if (driver == m_Driver)
        return FMOD_OK;
    if (m_Output == FMOD_OUTPUTTYPE_ALSA)
    {
        std::string reason;
        Output* device =
            Output::Open(m_Output, m_DriverNames[size_t(driver)], m_SampleRate, m_BlockFrames, m_BlockCount, &reason);
        if (device == nullptr)
        {
            DebugMessage(FMOD_DEBUG_LEVEL_ERROR, "%s", reason.c_str());
            return FMOD_ERR_OUTPUT_INIT;
        }
        std::lock_guard<std::mutex> lock(m_DeviceMutex);
        delete m_NextDevice;
        m_NextDevice = device;
    }
    m_Driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver) const
{
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *driver = m_Driver;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareFormat(int sampleRate)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (sampleRate < 8000 || sampleRate > 192000)
        return FMOD_ERR_INVALID_PARAM;
    m_SampleRate = sampleRate;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* sampleRate) const
{
    if (sampleRate == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sampleRate = m_SampleRate;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* sampleRate, int* outputChannels) const
{
    if (sampleRate == nullptr || outputChannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sampleRate = m_SampleRate;
    *outputChannels = 2;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(uint32_t blockFrames, int blockCount)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (blockFrames < 16 || blockFrames > 16384 || blockCount < 2 || blockCount > 16)
        return FMOD_ERR_INVALID_PARAM;
    m_BlockFrames = blockFrames;
    m_BlockCount = blockCount;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(uint32_t* blockFrames, int* blockCount) const
{
    if (blockFrames != nullptr)
        *blockFrames = m_BlockFrames;
    if (blockCount != nullptr)
        *blockCount = m_BlockCount;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int count)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (count < 0 || count > 4096)
        return FMOD_ERR_INVALID_PARAM;
    m_SoftwareChannels = count;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = m_SoftwareChannels;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (!(dopplerScale >= 0) || !(distanceFactor > 0) || !(rolloffScale >= 0) || !std::isfinite(dopplerScale) ||
        !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale))
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_DopplerScale = dopplerScale;
    m_DistanceFactor = distanceFactor;
    m_RolloffScale = rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) const
{
    if (dopplerScale != nullptr)
        *dopplerScale = m_DopplerScale;
    if (distanceFactor != nullptr)
        *distanceFactor = m_DistanceFactor;
    if (rolloffScale != nullptr)
        *rolloffScale = m_RolloffScale;
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* position, const FMOD_VECTOR* velocity,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    for (const FMOD_VECTOR* v : {position, velocity, forward, up})
        if (v != nullptr && !IsFinite(*v))
            return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (position != nullptr)
        m_ListenerPosition = *position;
    if (velocity != nullptr)
        m_ListenerVelocity = *velocity;
    if (forward != nullptr)
        m_ListenerForward = *forward;
    if (up != nullptr)
        m_ListenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* position, FMOD_VECTOR* velocity,
                                            FMOD_VECTOR* forward, FMOD_VECTOR* up) const
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (position != nullptr)
        *position = m_ListenerPosition;
    if (velocity != nullptr)
        *velocity = m_ListenerVelocity;
    if (forward != nullptr)
        *forward = m_ListenerForward;
    if (up != nullptr)
        *up = m_ListenerUp;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_RolloffCallback = callback;
    return FMOD_OK;
}

namespace
{
float Clamped(float value, float low, float high)
{
    return std::isnan(value) ? low : std::min(std::max(value, low), high);
}

// A level in millibels as a gain (-10000 and below: silence).
float ReverbLevelGain(int millibels)
{
    return millibels <= -10000 ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f);
}
} // namespace

FMOD_RESULT System::setReverbProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_ReverbProperties = *properties;
    if (m_Reverbs.empty())
        return ApplyReverb(*properties);
    BlendReverbs();
    return FMOD_OK;
}

FMOD_RESULT System::ApplyReverb(const FMOD_REVERB_PROPERTIES& properties)
{
    if (m_Reverb == nullptr)
    {
        const FMOD_RESULT made = createDSPByType(FMOD_DSP_TYPE_SFXREVERB, &m_Reverb);
        if (made != FMOD_OK)
            return made;
        // It feeds the output beside the master group, as made: the host moves it under the
        // master's head when the master's level is to act on it.
        m_Reverb->m_Role = DSP::Role::Reverb;
        m_OutputUnit.addInput(m_Reverb, nullptr);
    }
    const FMOD_REVERB_PROPERTIES& p = properties;
    // The tail alone: what the voices send is not heard dry a second time.
    const float values[] = {-10000,
                            Clamped(float(p.Room), -10000, 0),
                            Clamped(float(p.RoomHF), -10000, 0),
                            Clamped(p.DecayTime, 0.1f, 20),
                            Clamped(p.DecayHFRatio, 0.1f, 2),
                            Clamped(float(p.Reflections), -10000, 1000),
                            Clamped(p.ReflectionsDelay, 0, 0.3f),
                            Clamped(float(p.Reverb), -10000, 2000),
                            Clamped(p.ReverbDelay, 0, 0.1f),
                            Clamped(p.Diffusion, 0, 100),
                            Clamped(p.Density, 0, 100),
                            Clamped(p.HFReference, 20, 20000),
                            Clamped(float(p.RoomLF), -10000, 0),
                            Clamped(p.LFReference, 20, 10000)};
    for (int i = 0; i < int(sizeof(values) / sizeof(values[0])); ++i)
        m_Reverb->setParameter(i, values[i]);
    m_HeardReverb = p;
    return FMOD_OK;
}

FMOD_RESULT System::getHeardReverbProperties(FMOD_REVERB_PROPERTIES* properties) const
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    *properties = m_HeardReverb;
    return FMOD_OK;
}

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    Reverb* made = new Reverb();
    made->m_System = this;
    made->m_Properties = m_ReverbProperties;
    m_Reverbs.push_back(made);
    *reverb = made;
    return FMOD_OK;
}

void System::BlendReverbs()
{
    // Each reverb's share at the listener; the properties blended by share, the room lowered by
    // what is missing of a whole share.
    double total = 0;
    double fields[14] = {};
    for (const Reverb* reverb : m_Reverbs)
    {
        if (!reverb->m_Active)
            continue;
        const float dx = m_ListenerPosition.x - reverb->m_Position.x, dy = m_ListenerPosition.y - reverb->m_Position.y,
                    dz = m_ListenerPosition.z - reverb->m_Position.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        double share = 0;
        if (distance <= reverb->m_MinDistance)
            share = 1;
        else if (distance < reverb->m_MaxDistance)
            share = double(reverb->m_MaxDistance - distance) / double(reverb->m_MaxDistance - reverb->m_MinDistance);
        if (!(share > 0))
            continue;
        const FMOD_REVERB_PROPERTIES& p = reverb->m_Properties;
        const double values[14] = {double(p.Room), double(p.RoomHF),      double(p.RoomLF),   p.DecayTime,
                                   p.DecayHFRatio, double(p.Reflections), p.ReflectionsDelay, double(p.Reverb),
                                   p.ReverbDelay,  p.HFReference,         p.LFReference,      p.Diffusion,
                                   p.Density,      double(p.DecayLFRatio)};
        for (int i = 0; i < 14; ++i)
            fields[i] += share * values[i];
        total += share;
    }
    if (total <= 0)
    {
        ApplyReverb(m_ReverbProperties);
        return;
    }
    FMOD_REVERB_PROPERTIES heard = m_ReverbProperties;
    for (double& field : fields)
        field /= total;
    const double missing = total < 1 ? 2000.0 * std::log10(total) : 0.0;
    heard.Room = int(std::max(-10000.0, fields[0] + missing));
    heard.RoomHF = int(fields[1]);
    heard.RoomLF = int(fields[2]);
    heard.DecayTime = float(fields[3]);
    heard.DecayHFRatio = float(fields[4]);
    heard.Reflections = int(fields[5]);
    heard.ReflectionsDelay = float(fields[6]);
    heard.Reverb = int(fields[7]);
    heard.ReverbDelay = float(fields[8]);
    heard.HFReference = float(fields[9]);
    heard.LFReference = float(fields[10]);
    heard.Diffusion = float(fields[11]);
    heard.Density = float(fields[12]);
    heard.DecayLFRatio = float(fields[13]);
    ApplyReverb(heard);
}

// A reverb takes the system's lock as a voice does.
#define KIT_REVERB_LOCK() KIT_OBJECT_LOCK()

FMOD_RESULT Reverb::release()
{
    KIT_REVERB_LOCK();
    std::vector<Reverb*>& reverbs = m_System->m_Reverbs;
    reverbs.erase(std::remove(reverbs.begin(), reverbs.end(), this), reverbs.end());
    m_System = nullptr;
    delete this;
    return FMOD_OK;
}

FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float minDistance, float maxDistance)
{
    KIT_REVERB_LOCK();
    if (!(minDistance >= 0) || !(maxDistance >= minDistance) || !std::isfinite(maxDistance) ||
        (position != nullptr && !IsFinite(*position)))
        return FMOD_ERR_INVALID_PARAM;
    if (position != nullptr)
        m_Position = *position;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* minDistance, float* maxDistance) const
{
    KIT_REVERB_LOCK();
    if (position != nullptr)
        *position = m_Position;
    if (minDistance != nullptr)
        *minDistance = m_MinDistance;
    if (maxDistance != nullptr)
        *maxDistance = m_MaxDistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    KIT_REVERB_LOCK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties) const
{
    KIT_REVERB_LOCK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = m_Properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setActive(bool active)
{
    KIT_REVERB_LOCK();
    m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getActive(bool* active) const
{
    KIT_REVERB_LOCK();
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = m_Active;
    return FMOD_OK;
}

#undef KIT_REVERB_LOCK
#undef KIT_OBJECT_LOCK

FMOD_RESULT System::getReverbProperties(FMOD_REVERB_PROPERTIES* properties) const
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    *properties = m_ReverbProperties;
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    m_SystemCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK open, FMOD_FILE_CLOSECALLBACK close,
                                  FMOD_FILE_READCALLBACK read, FMOD_FILE_SEEKCALLBACK seek)
{
    m_FileOpen = open;
    m_FileClose = close;
    m_FileRead = read;
    m_FileSeek = seek;
    return FMOD_OK;
}

void System::FindDrivers() const
{
    if (m_DriversFound)
        return;
    m_DriversFound = true;
    if (m_Output == FMOD_OUTPUTTYPE_NOSOUND)
        m_DriverNames = {"No sound"};
    else
        m_DriverNames = Output::AlsaDevices();
}

FMOD_RESULT System::init(int maxChannels)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxChannels <= 0 || maxChannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    FindDrivers();
    if (m_Output == FMOD_OUTPUTTYPE_AUTODETECT)
        m_Output = FMOD_OUTPUTTYPE_ALSA;
    std::string device;
    if (m_Output == FMOD_OUTPUTTYPE_ALSA && size_t(m_Driver) < m_DriverNames.size())
        device = m_DriverNames[size_t(m_Driver)];
    std::string reason;
    m_Device = Output::Open(m_Output, device, m_SampleRate, m_BlockFrames, m_BlockCount, &reason);
    if (m_Device == nullptr)
    {
        DebugMessage(FMOD_DEBUG_LEVEL_ERROR, "%s", reason.c_str());
        return FMOD_ERR_OUTPUT_INIT;
    }
    m_MaxChannels = maxChannels;
    m_Master = new ChannelGroup();
    m_Master->m_System = this;
    m_Master->m_Name = "FMOD master group";
    MakeOwnUnit(m_Master->m_Unit, DSP::Role::GroupMix, "ChannelGroup");
    m_Master->m_Unit.m_MixOf = m_Master;
    MakeOwnUnit(m_OutputUnit, DSP::Role::Output, "Output");
    m_Clock.store(0);
    m_Quit.store(false);
    pthread_t* thread = new pthread_t();
    if (CreateSystemThread(thread, nullptr, &System::MixerThread, this) != 0)
    {
        delete thread;
        delete m_Device;
        m_Device = nullptr;
        delete m_Master;
        m_Master = nullptr;
        return FMOD_ERR_MEMORY;
    }
    pthread_setname_np(*thread, "FMOD mixer");
    m_Thread = thread;
    pthread_t* streamThread = new pthread_t();
    if (CreateSystemThread(streamThread, nullptr, &System::StreamThread, this) != 0)
    {
        delete streamThread;
        m_Initialized = true;
        close();
        return FMOD_ERR_MEMORY;
    }
    pthread_setname_np(*streamThread, "FMOD stream");
    m_StreamThread = streamThread;
    pthread_t* openThread = new pthread_t();
    if (CreateSystemThread(openThread, nullptr, &System::OpenThread, this) != 0)
    {
        delete openThread;
        m_Initialized = true;
        close();
        return FMOD_ERR_MEMORY;
    }
    pthread_setname_np(*openThread, "FMOD nonblock");
    m_OpenThread = openThread;
    m_Initialized = true;
    DebugMessage(FMOD_DEBUG_LEVEL_LOG, "System::init : %d voices at %d Hz, %u-frame blocks, output %d", maxChannels,
                 m_SampleRate, m_BlockFrames, int(m_Output));
    return FMOD_OK;
}

FMOD_RESULT System::close()
{
    if (m_Recorder != nullptr)
        m_Recorder->StopAll();
    {
        std::lock_guard<std::mutex> jobs(m_JobMutex);
        m_Quit.store(true);
        m_Jobs.clear();
    }
    m_JobChanged.notify_all();
    if (m_OpenThread != nullptr)
    {
        pthread_t* thread = static_cast<pthread_t*>(m_OpenThread);
        pthread_join(*thread, nullptr);
        delete thread;
        m_OpenThread = nullptr;
    }
    if (m_StreamThread != nullptr)
    {
        pthread_t* thread = static_cast<pthread_t*>(m_StreamThread);
        pthread_join(*thread, nullptr);
        delete thread;
        m_StreamThread = nullptr;
    }
    if (m_Thread != nullptr)
    {
        pthread_t* thread = static_cast<pthread_t*>(m_Thread);
        pthread_join(*thread, nullptr);
        delete thread;
        m_Thread = nullptr;
    }
    delete m_Device;
    m_Device = nullptr;
    {
        std::lock_guard<std::mutex> device(m_DeviceMutex);
        delete m_NextDevice;
        m_NextDevice = nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (std::vector<Channel*>* list : {&m_Channels, &m_Retired})
    {
        for (Channel* channel : *list)
            delete channel;
        list->clear();
    }
    for (ChannelGroup* group : m_Groups)
        delete group;
    m_Groups.clear();
    for (DSP* dsp : m_DSPs)
    {
        if (dsp->m_Description.release != nullptr)
            dsp->m_Description.release(&dsp->m_State);
        delete dsp;
    }
    m_DSPs.clear();
    m_OutputUnit.m_Parallel.clear();
    m_Reverb = nullptr;
    m_ReverbProperties.Room = -10000;
    m_HeardReverb.Room = -10000;
    for (Reverb* reverb : m_Reverbs)
    {
        reverb->m_System = nullptr;
        delete reverb;
    }
    m_Reverbs.clear();
    for (Sound* sound : m_Sounds)
        delete sound;
    m_Sounds.clear();
    delete m_Master;
    m_Master = nullptr;
    m_Streams.clear();
    if (m_Initialized)
        DebugMessage(FMOD_DEBUG_LEVEL_LOG, "System::close : output closed, every voice, group and sound freed");
    m_Initialized = false;
    return FMOD_OK;
}

FMOD_RESULT System::update()
{
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    std::vector<Told> told;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        // Finished voices leave the mix; their records stay for whoever still points at them.
        size_t kept = 0;
        for (Channel* channel : m_Channels)
        {
            if (channel->m_Playing)
                m_Channels[kept++] = channel;
            else
            {
                channel->m_Sound = nullptr;
                channel->m_DSP = nullptr;
                channel->m_Virtual = false;
                if (channel->m_Callback != nullptr)
                    told.push_back({channel, channel->m_Callback, FMOD_CHANNEL_CALLBACKTYPE_END, false});
                channel->m_Callback = nullptr;
                m_Retired.push_back(channel);
            }
        }
        m_Channels.resize(kept);
        for (Channel* channel : m_Channels)
            Evaluate3D(*channel);
        ChooseRealVoices(told);
        if (!m_Reverbs.empty())
            BlendReverbs();
    }
    // Told without the lock held: a callback may play, stop or release anything.
    for (const Told& t : told)
        t.callback(t.channel, t.type, t.isVirtual ? t.channel : nullptr, nullptr);
    // ALSA's devices are looked at again once a second while someone is told of changes.
    if (m_SystemCallback.load() != nullptr && m_Output == FMOD_OUTPUTTYPE_ALSA)
    {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        if (now - m_DriversSeenAt >= 1000)
        {
            m_DriversSeenAt = now;
            std::vector<std::string> devices = Output::AlsaDevices();
            if (devices != m_DriverNames)
            {
                m_DriverNames = std::move(devices);
                m_DriverListChanged = true;
            }
        }
    }
    if (m_DriverListChanged)
    {
        m_DriverListChanged = false;
        if (const FMOD_SYSTEM_CALLBACK callback = m_SystemCallback.load())
            callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    return FMOD_OK;
}

namespace
{
// The cone's share of a voice heard from the listener: full within half the inside angle of the
// voice's orientation, the outside volume beyond half the outside angle, linear between.
float ConeGain(const Channel& channel, const FMOD_VECTOR& toVoice, float distance)
{
    const FMOD_VECTOR o = channel.ConeOrientation();
    const float length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
    if (length <= 0 || distance <= 0)
        return 1;
    // The angle between where the voice faces and the way to the listener.
    const float cosine = -(o.x * toVoice.x + o.y * toVoice.y + o.z * toVoice.z) / (length * distance);
    const float angle = std::acos(std::max(-1.0f, std::min(1.0f, cosine))) * 2 * 180 / 3.14159265f;
    float inside = 0, outside = 0, outsideVolume = 1;
    channel.get3DConeSettings(&inside, &outside, &outsideVolume);
    if (angle <= inside)
        return 1;
    if (angle >= outside)
        return outsideVolume;
    return 1 + (outsideVolume - 1) * (angle - inside) / (outside - inside);
}
} // namespace

void System::Evaluate3D(Channel& channel)
{
    bool paused = false;
    float factor = 1;
    const float groups = GroupVolume(channel.m_Group, &paused, &factor);
    if (!channel.m_3D)
    {
        PanGains(channel.m_Pan, 1.0f, channel.m_Gain);
        channel.m_Doppler = 1;
        channel.m_Audibility = channel.m_Volume * groups * factor;
        return;
    }
    const FMOD_VECTOR toVoice = Minus(channel.m_3DPosition, m_ListenerPosition);
    const float distance = std::sqrt(Dot(toVoice, toVoice));
    float attenuation = 1;
    if (m_RolloffCallback != nullptr)
        attenuation = m_RolloffCallback(&channel, distance);
    else if (channel.m_LinearRolloff)
    {
        // Full up to the minimum distance, silent from the maximum on.
        const float span = channel.m_MaxDistance - channel.m_MinDistance;
        attenuation = distance <= channel.m_MinDistance ? 1.0f
                      : span > 0                        ? (channel.m_MaxDistance - distance) / span
                                                        : 0.0f;
    }
    else
    {
        // The inverse law, held beyond the maximum distance.
        const float minimum = channel.m_MinDistance;
        const float clamped = std::min(std::max(distance, minimum), channel.m_MaxDistance);
        const float denominator = minimum + m_RolloffScale * (clamped - minimum);
        attenuation = denominator > 0 ? minimum / denominator : (distance > 0 ? 0.0f : 1.0f);
    }
    attenuation = attenuation >= 0 ? std::min(attenuation, 1.0f) : 0.0f; // NaN is silence
    attenuation *= ConeGain(channel, toVoice, distance);
    // Which side of the listener: the voice's direction on the listener's right (left-handed).
    FMOD_VECTOR right = Cross(m_ListenerUp, m_ListenerForward);
    const float rightLength = std::sqrt(Dot(right, right));
    float side = 0;
    if (distance > 0 && rightLength > 0)
        side = std::max(-1.0f, std::min(1.0f, Dot(toVoice, right) / (distance * rightLength)));
    float doppler = 1;
    if (m_DopplerScale > 0 && distance > 0)
    {
        const float speedOfSound = 340.0f * m_DistanceFactor;
        const FMOD_VECTOR direction = {toVoice.x / distance, toVoice.y / distance, toVoice.z / distance};
        const float approach = speedOfSound + m_DopplerScale * Dot(m_ListenerVelocity, direction);
        const float recede = speedOfSound + m_DopplerScale * Dot(channel.m_3DVelocity, direction);
        doppler = recede > 0 ? std::max(1e-6f, approach / recede) : 1.0f;
        if (!std::isfinite(doppler))
            doppler = 1;
        doppler = std::max(1e-6f, 1 + channel.m_DopplerLevel * (doppler - 1));
    }
    // Spread narrows the side toward the middle (180 degrees) and beyond it to the other side.
    side *= 1 - channel.m_Spread / 180;
    const float level = channel.m_PanLevel;
    const float gain = 1 + level * (attenuation - 1);
    PanGains(level * side + (1 - level) * channel.m_Pan, gain, channel.m_Gain);
    channel.m_Doppler = 1 + level * (doppler - 1);
    channel.m_Audibility = channel.m_Volume * groups * gain * factor;
}

namespace
{
// The order of importance: priority first (0 the most important), then how loudly it is heard,
// then age.
bool MoreImportant(int pa, int pb, float aa, float ab, uint64_t sa, uint64_t sb)
{
    if (pa != pb)
        return pa < pb;
    if (aa != ab)
        return aa > ab;
    return sa < sb;
}
} // namespace

void System::ChooseRealVoices(std::vector<Told>& told)
{
    std::vector<Channel*> ranked;
    ranked.reserve(m_Channels.size());
    for (Channel* channel : m_Channels)
        if (channel->m_Playing)
            ranked.push_back(channel);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Channel* a, const Channel* b) {
                         return MoreImportant(a->m_Priority, b->m_Priority, a->m_Audibility, b->m_Audibility,
                                              a->m_Serial, b->m_Serial);
                     });
    for (size_t i = 0; i < ranked.size(); ++i)
    {
        Channel& channel = *ranked[i];
        const bool isVirtual = i >= size_t(m_SoftwareChannels);
        if (isVirtual != channel.m_Virtual && channel.m_Callback != nullptr)
            told.push_back({&channel, channel.m_Callback, FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, isVirtual});
        channel.m_Virtual = isVirtual;
    }
}

FMOD_RESULT System::getDSPClock(uint64_t* clock) const
{
    if (clock == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *clock = m_Clock.load();
    return FMOD_OK;
}

FMOD_RESULT System::lockDSP()
{
    m_Mutex.lock();
    return FMOD_OK;
}

FMOD_RESULT System::unlockDSP()
{
    m_Mutex.unlock();
    return FMOD_OK;
}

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
    if ((mode & FMOD_OPENUSER) != 0)
    {
        // Made here, on the caller's thread, whatever the blocking mode says.
        Sound* made = new Sound();
        made->m_System = this;
        made->m_Mode = mode;
        const FMOD_RESULT opened = OpenUser(mode, info, *made);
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
    if ((mode & FMOD_OPENMEMORY) != 0 && (info == nullptr || info->length == 0))
        return FMOD_ERR_INVALID_PARAM;
    Sound* made = new Sound();
    made->m_System = this;
    made->m_Mode = mode;
    // A sound's own file is opened on the caller's thread: its name is no text to copy.
    if ((mode & FMOD_NONBLOCKING) != 0 && (info == nullptr || info->useropen == nullptr))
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
    const FMOD_RESULT opened = OpenSound(nameOrData, mode, info, *made);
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

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE mode)
{
    if (m_Initialized)
        return FMOD_ERR_INITIALIZED;
    if (mode != FMOD_SPEAKERMODE_MONO && mode != FMOD_SPEAKERMODE_STEREO)
        return FMOD_ERR_UNSUPPORTED;
    m_SpeakerMode = mode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* mode) const
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = m_SpeakerMode;
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps(int driver, unsigned int* caps, FMOD_SPEAKERMODE* speakerMode)
{
    int drivers = 0;
    getNumDrivers(&drivers);
    if (driver < 0 || driver >= std::max(drivers, 1))
        return FMOD_ERR_INVALID_PARAM;
    if (caps != nullptr)
        *caps = 0;
    if (speakerMode != nullptr)
        *speakerMode = FMOD_SPEAKERMODE_STEREO;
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
    if (size != nullptr)
        *size = m_StreamBufferBytes;
    if (unit != nullptr)
        *unit = FMOD_TIMEUNIT_RAWBYTES;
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

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    ChannelGroup* made = new ChannelGroup();
    made->m_System = this;
    made->m_Name = name != nullptr ? name : "";
    made->m_Parent = m_Master;
    MakeOwnUnit(made->m_Unit, DSP::Role::GroupMix, "ChannelGroup");
    made->m_Unit.m_MixOf = made;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Groups.push_back(made);
    *group = made;
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (dsp == nullptr || description == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (description->numparameters < 0 || (description->numparameters > 0 && description->paramdesc == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    DSP* made = new DSP();
    made->m_System = this;
    made->m_Description = *description;
    made->m_UserData = description->userdata;
    made->m_State = {made, description->userdata};
    // Not in any group yet: the mixer cannot reach it while it is made.
    if (description->create != nullptr)
    {
        const FMOD_RESULT created = description->create(&made->m_State);
        if (created != FMOD_OK)
        {
            delete made;
            return created;
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_DSPs.push_back(made);
    *dsp = made;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    *group = m_Master;
    return FMOD_OK;
}

FMOD_RESULT System::playSound(Sound* sound, bool paused, Channel** channel)
{
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr || sound->m_System != this)
        return FMOD_ERR_INVALID_HANDLE;
    if (sound->m_OpenState.load() != FMOD_OPENSTATE_READY)
        return sound->m_OpenState.load() == FMOD_OPENSTATE_LOADING ? FMOD_ERR_NOTREADY : sound->m_OpenResult;
    // A bank plays through its sub-sounds.
    if (sound->Frames() == 0)
        return FMOD_ERR_FORMAT;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    int real = 0;
    if (const FMOD_RESULT room = MakeRoomForVoice(&real); room != FMOD_OK)
        return room;
    if (sound->m_Stream != nullptr)
    {
        // A stream plays on one voice: a new one takes it over from the start.
        for (Channel* existing : m_Channels)
            if (existing->m_Playing && existing->m_Sound == sound)
                existing->m_Playing = false;
        if (sound->m_Stream->Start() != 0)
            sound->m_Stream->Restart(0);
        sound->m_Stream->SetLoop((sound->m_Mode & FMOD_LOOP_NORMAL) != 0);
    }
    Channel* voice = AddVoice(paused, real);
    voice->m_Sound = sound;
    voice->m_Loop = (sound->m_Mode & FMOD_LOOP_NORMAL) != 0;
    voice->m_3D = (sound->m_Mode & FMOD_3D) != 0 && (sound->m_Mode & FMOD_2D) == 0;
    voice->m_LinearRolloff = (sound->m_Mode & FMOD_3D_LINEARROLLOFF) != 0;
    Evaluate3D(*voice);
    if (channel != nullptr)
        *channel = voice;
    return FMOD_OK;
}

namespace
{
constexpr int kNewVoicePriority = 128;
}

FMOD_RESULT System::MakeRoomForVoice(int* real)
{
    int playing = 0;
    *real = 0;
    Channel* least = nullptr;
    for (Channel* existing : m_Channels)
    {
        if (!existing->m_Playing)
            continue;
        ++playing;
        *real += existing->m_Virtual ? 0 : 1;
        if (least == nullptr || MoreImportant(least->m_Priority, existing->m_Priority, least->m_Audibility,
                                              existing->m_Audibility, least->m_Serial, existing->m_Serial))
            least = existing;
    }
    if (playing >= m_MaxChannels)
    {
        // Every voice is taken: the least important gives way unless it matters more.
        if (least == nullptr || least->m_Priority < kNewVoicePriority)
            return FMOD_ERR_CHANNEL_ALLOC;
        least->m_Playing = false;
        *real -= least->m_Virtual ? 0 : 1;
    }
    return FMOD_OK;
}

Channel* System::AddVoice(bool paused, int real)
{
    Channel* voice = new Channel();
    m_Channels.push_back(voice);
    voice->m_System = this;
    voice->m_Group = m_Master;
    voice->m_Paused = paused;
    voice->m_Playing = true;
    voice->m_Priority = kNewVoicePriority;
    voice->m_Serial = m_NextSerial++;
    // Until the next update ranks it, a voice is real while a software channel is free.
    voice->m_Virtual = real >= m_SoftwareChannels;
    return voice;
}

FMOD_RESULT System::playDSP(DSP* dsp, bool paused, Channel** channel)
{
    if (channel != nullptr)
        *channel = nullptr;
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (dsp == nullptr || dsp->m_System != this)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    int real = 0;
    if (const FMOD_RESULT room = MakeRoomForVoice(&real); room != FMOD_OK)
        return room;
    // A unit is either a voice's source or a step of a group's mix, not both.
    dsp->remove();
    Channel* voice = AddVoice(paused, real);
    voice->m_DSP = dsp;
    voice->m_Loop = true;
    Evaluate3D(*voice);
    if (channel != nullptr)
        *channel = voice;
    return FMOD_OK;
}

FMOD_RESULT System::getChannelsPlaying(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    *count = 0;
    for (const Channel* channel : m_Channels)
        *count += channel->m_Playing ? 1 : 0;
    return FMOD_OK;
}

double System::VoiceStep(const Channel& channel) const
{
    double pitch = double(channel.m_Pitch) * double(channel.m_Doppler);
    for (const ChannelGroup* at = channel.m_Group; at != nullptr; at = at->m_Parent)
        pitch *= double(at->m_Pitch);
    return double(channel.m_Sound->Frequency()) * pitch / double(m_SampleRate);
}

float System::GroupVolume(const ChannelGroup* group, bool* paused, float* audibility) const
{
    float volume = 1;
    for (const ChannelGroup* at = group; at != nullptr; at = at->m_Parent)
    {
        volume *= at->m_Volume;
        *paused = *paused || at->m_Paused;
        if (audibility != nullptr)
            *audibility *= at->m_AudibilityFactor;
    }
    return volume;
}

namespace
{
void AddScaled(const std::vector<float>& from, float level, float* into, size_t samples)
{
    for (size_t i = 0; i < samples && i < from.size(); ++i)
        into[i] += from[i] * level;
}
} // namespace

void System::AddParallel(const DSP& unit, float* into, size_t samples)
{
    for (const std::unique_ptr<DSP::Parallel>& parallel : unit.m_Parallel)
        if (parallel->from != nullptr)
            AddScaled(parallel->from->m_Kept, parallel->connection.m_Mix, into, samples);
}

void System::MixGroup(ChannelGroup& group, uint32_t frames, std::vector<float>& scratch)
{
    const size_t samples = size_t(frames) * 2;
    // An inactive head unit stops the group and all under it: it gives out silence.
    if (!group.m_DSPs.empty() && !group.m_DSPs.back()->m_Active)
    {
        std::fill(group.m_Mix.begin(), group.m_Mix.begin() + long(samples), 0.0f);
        group.Remember(frames);
        return;
    }
    for (ChannelGroup* child : m_Groups)
    {
        if (child->m_Parent != &group)
            continue;
        MixGroup(*child, frames, scratch);
        if (child->m_Paused || child->m_Mute)
            continue;
        for (size_t i = 0; i < samples; ++i)
            group.m_Mix[i] += child->m_Mix[i] * child->m_Volume;
    }
    AddParallel(group.m_Unit, group.m_Mix.data(), samples);
    if (group.m_Readers > 0)
        group.m_Kept.assign(group.m_Mix.begin(), group.m_Mix.begin() + long(samples));
    const double blockSeconds = double(frames) / double(std::max(m_SampleRate, 1));
    bool ranUnit = false;
    for (DSP* dsp : group.m_DSPs)
    {
        // The unit's input: the chain's mix at the connection's level, plus each parallel input's
        // output at its own.
        if (const float mix = dsp->m_Input.m_Mix; mix != 1)
            for (size_t i = 0; i < samples; ++i)
                group.m_Mix[i] *= mix;
        for (const std::unique_ptr<DSP::Parallel>& parallel : dsp->m_Parallel)
        {
            const std::vector<float>& from = parallel->from != nullptr ? parallel->from->m_Kept : group.m_Kept;
            AddScaled(from, parallel->connection.m_Mix, group.m_Mix.data(), samples);
        }
        if (dsp->m_Active && !dsp->m_Bypass && dsp->m_Description.read != nullptr)
        {
            // A unit hears no NaN or infinity (from a script's filter or voice), which its state
            // would keep for good.
            ZeroNonFiniteSamples(group.m_Mix.data(), samples);
            ranUnit = true;
            const auto started = std::chrono::steady_clock::now();
            std::fill(scratch.begin(), scratch.begin() + long(samples), 0.0f);
            if (dsp->m_Description.read(&dsp->m_State, group.m_Mix.data(), scratch.data(), frames, 2, 2) == FMOD_OK)
                std::copy(scratch.begin(), scratch.begin() + long(samples), group.m_Mix.begin());
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            dsp->m_CPU.store(uint16_t(std::min(took / blockSeconds * 10000.0, 65535.0)), std::memory_order_relaxed);
        }
        if (dsp->m_Readers > 0)
            dsp->m_Kept.assign(group.m_Mix.begin(), group.m_Mix.begin() + long(samples));
    }
    // Nor does what the group gives out, after the last (a script's filter may give NaN).
    if (ranUnit)
        ZeroNonFiniteSamples(group.m_Mix.data(), samples);
    group.Remember(frames);
}

void System::MixBlock(float* stereo, uint32_t frames)
{
    std::fill(stereo, stereo + size_t(frames) * 2, 0.0f);
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const uint64_t clock = m_Clock.load();
    // Each voice is mixed into its group's mix; the groups then sum up the tree to the master.
    const size_t samples = size_t(frames) * 2;
    m_Master->m_Mix.assign(samples, 0.0f);
    for (ChannelGroup* group : m_Groups)
        group->m_Mix.assign(samples, 0.0f);
    // The reverb hears each voice at its send level, after its own gains, before its groups'.
    const bool reverbOn = m_Reverb != nullptr && m_HeardReverb.Room > -10000;
    if (reverbOn)
        m_ReverbSend.assign(samples, 0.0f);
    for (Channel* channel : m_Channels)
    {
        if (!channel->m_Playing || (channel->m_Sound == nullptr && channel->m_DSP == nullptr))
            continue;
        bool paused = channel->m_Paused;
        GroupVolume(channel->m_Group, &paused);
        if (paused)
            continue;
        const float volume = channel->m_Volume * ReverbLevelGain(channel->m_Reverb.Direct);
        const float sendGain = reverbOn ? channel->m_Volume * ReverbLevelGain(channel->m_Reverb.Room) : 0.0f;
        const Send send = {sendGain > 0 ? m_ReverbSend.data() : nullptr, sendGain * channel->m_Gain[0],
                           sendGain * channel->m_Gain[1]};
        float* mix = (channel->m_Group != nullptr ? channel->m_Group : m_Master)->m_Mix.data();
        const float gainLeft = volume * channel->m_Gain[0];
        const float gainRight = volume * channel->m_Gain[1];
        // A delayed voice starts inside the block at its clock, or not in this block at all.
        uint32_t first = 0;
        if (channel->m_StartClock > clock)
        {
            if (channel->m_StartClock - clock >= frames)
                continue;
            first = uint32_t(channel->m_StartClock - clock);
        }
        // An end or pause clock inside the block cuts it there, to the sample (the earlier wins).
        const uint64_t blockEnd = clock + frames;
        const uint64_t endAt = channel->m_EndClock != 0 ? std::max(channel->m_EndClock, clock) : blockEnd;
        const uint64_t pauseAt = channel->m_PauseClock != 0 ? std::max(channel->m_PauseClock, clock) : blockEnd;
        const bool endsHere = endAt < blockEnd && endAt <= pauseAt;
        const bool pausesHere = pauseAt < blockEnd && pauseAt < endAt;
        uint32_t last = uint32_t(std::min({endAt, pauseAt, blockEnd}) - clock);
        last = std::max(last, first);
        if (channel->m_DSP != nullptr)
            MixUnitVoice(*channel, mix, first, last, gainLeft, gainRight, send);
        else
            MixVoice(*channel, mix, first, last, gainLeft, gainRight, send);
        if (endsHere)
            channel->m_Playing = false;
        else if (pausesHere)
        {
            channel->m_Paused = true;
            channel->m_PauseClock = 0;
        }
    }
    // The reverb runs ahead of the groups; the units it is an input of read its block.
    if (m_Reverb != nullptr)
    {
        m_Reverb->m_Kept.clear();
        if (reverbOn && m_Reverb->m_Active && !m_Reverb->m_Bypass)
        {
            ZeroNonFiniteSamples(m_ReverbSend.data(), samples);
            m_Reverb->m_Kept.assign(samples, 0.0f);
            if (m_Reverb->m_Description.read(&m_Reverb->m_State, m_ReverbSend.data(), m_Reverb->m_Kept.data(), frames,
                                             2, 2) != FMOD_OK)
                m_Reverb->m_Kept.clear();
        }
    }
    m_MixScratch.resize(samples);
    MixGroup(*m_Master, frames, m_MixScratch);
    if (!m_Master->m_Paused && !m_Master->m_Mute)
        for (size_t i = 0; i < samples; ++i)
            stereo[i] = m_Master->m_Mix[i] * m_Master->m_Volume;
    // What feeds the output beside the master group is not touched by its level.
    AddParallel(m_OutputUnit, stereo, samples);
    if (m_SpeakerMode == FMOD_SPEAKERMODE_MONO)
        for (size_t i = 0; i < samples; i += 2)
            stereo[i] = stereo[i + 1] = 0.5f * (stereo[i] + stereo[i + 1]);
    // What the output and the script's output readers are given is never NaN or infinite.
    ZeroNonFiniteSamples(stereo, samples);
    m_Clock.store(clock + frames);
}

void System::MixVoice(Channel& voice, float* mix, uint32_t first, uint32_t frames, float gainLeft, float gainRight,
                      Send send)
{
    Channel* channel = &voice;
    if (channel->m_Mute)
        gainLeft = gainRight = 0;
    if (channel->m_Mute || channel->m_Virtual)
        send.mix = nullptr;
    const Sound& sound = *channel->m_Sound;
    const bool loop = channel->m_Loop;
    const uint32_t end = loop ? sound.m_LoopEnd + 1 : sound.Frames();
    const double step = VoiceStep(*channel);
    const int channels = sound.Channels();
    double position = channel->m_Position;
    if (sound.m_Stream != nullptr)
    {
        MixStream(*channel, mix, first, frames, step, channel->m_Virtual ? 0.0f : gainLeft,
                  channel->m_Virtual ? 0.0f : gainRight, send);
        return;
    }
    if (channel->m_Virtual)
    {
        // Silent, but it keeps its place in time.
        channel->m_Playing = Advance(position, step, frames - first, loop, sound.m_LoopStart, end);
        channel->m_Position = position;
        return;
    }
    for (uint32_t i = first; i < frames; ++i)
    {
        if (!Rewrap(position, loop, sound.m_LoopStart, end))
        {
            channel->m_Playing = false;
            break;
        }
        const uint32_t index = uint32_t(position);
        const float fraction = float(position - double(index));
        float left, right;
        if (channels == 1)
        {
            const float a = SampleAt(sound, index, 0, loop, sound.m_LoopStart, sound.m_LoopEnd);
            const float b = SampleAt(sound, index + 1, 0, loop, sound.m_LoopStart, sound.m_LoopEnd);
            left = right = a + (b - a) * fraction;
        }
        else
        {
            const float a0 = SampleAt(sound, index, 0, loop, sound.m_LoopStart, sound.m_LoopEnd);
            const float b0 = SampleAt(sound, index + 1, 0, loop, sound.m_LoopStart, sound.m_LoopEnd);
            const float a1 = SampleAt(sound, index, 1, loop, sound.m_LoopStart, sound.m_LoopEnd);
            const float b1 = SampleAt(sound, index + 1, 1, loop, sound.m_LoopStart, sound.m_LoopEnd);
            left = a0 + (b0 - a0) * fraction;
            right = a1 + (b1 - a1) * fraction;
        }
        mix[2 * i] += left * gainLeft;
        mix[2 * i + 1] += right * gainRight;
        if (send.mix != nullptr)
        {
            send.mix[2 * i] += left * send.left;
            send.mix[2 * i + 1] += right * send.right;
        }
        position += step;
    }
    if (!Rewrap(position, loop, sound.m_LoopStart, end))
    {
        channel->m_Playing = false;
        position = std::max(position, 0.0);
    }
    channel->m_Position = position;
}

void System::MixUnitVoice(Channel& voice, float* mix, uint32_t first, uint32_t frames, float gainLeft, float gainRight,
                          Send send)
{
    // A virtual unit voice is not run: it has no place in time to keep.
    if (voice.m_Virtual || frames <= first)
        return;
    DSP& dsp = *voice.m_DSP;
    if (!dsp.m_Active || dsp.m_Description.read == nullptr)
        return;
    if (voice.m_Mute)
    {
        gainLeft = gainRight = 0;
        send.mix = nullptr;
    }
    const uint32_t count = frames - first;
    const size_t samples = size_t(count) * 2;
    m_UnitSilence.assign(samples, 0.0f);
    m_UnitOut.assign(samples, 0.0f);
    // A bypassed unit passes its input on: silence.
    if (dsp.m_Bypass ||
        dsp.m_Description.read(&dsp.m_State, m_UnitSilence.data(), m_UnitOut.data(), count, 2, 2) != FMOD_OK)
        return;
    float* into = mix + size_t(first) * 2;
    for (size_t i = 0; i < samples; i += 2)
    {
        into[i] += m_UnitOut[i] * gainLeft;
        into[i + 1] += m_UnitOut[i + 1] * gainRight;
    }
    if (send.mix != nullptr)
        for (size_t i = 0; i < samples; i += 2)
        {
            send.mix[size_t(first) * 2 + i] += m_UnitOut[i] * send.left;
            send.mix[size_t(first) * 2 + i + 1] += m_UnitOut[i + 1] * send.right;
        }
}

void System::MixStream(Channel& channel, float* stereo, uint32_t first, uint32_t frames, double step, float gainLeft,
                       float gainRight, Send send)
{
    // Frames before the ring's start are gone: backwards, a stream holds its place.
    if (step < 0)
        return;
    Stream& stream = *channel.m_Sound->m_Stream;
    std::lock_guard<std::mutex> lock(stream.Lock());
    const int channels = stream.Channels();
    const bool loop = channel.m_Loop;
    const uint64_t length = stream.Frames();
    double position = std::max(channel.m_Position, double(stream.Start()));
    for (uint32_t i = first; i < frames; ++i)
    {
        const uint64_t index = uint64_t(position);
        const uint64_t held = stream.Start() + stream.Count();
        if (index >= held || (!loop && index >= length))
        {
            // Past the end, or the stream thread has not caught up: silence until it has.
            if (stream.Ended() || (!loop && index >= length))
                channel.m_Playing = false;
            break;
        }
        const float fraction = float(position - double(index));
        const bool next = index + 1 < held && (loop || index + 1 < length);
        for (int side = 0; side < 2; ++side)
        {
            const int source = channels == 1 ? 0 : side;
            const float a = stream.At(index, source);
            const float b = next ? stream.At(index + 1, source) : 0.0f;
            const float value = a + (b - a) * fraction;
            stereo[2 * i + uint32_t(side)] += value * (side == 0 ? gainLeft : gainRight);
            if (send.mix != nullptr)
                send.mix[2 * i + uint32_t(side)] += value * (side == 0 ? send.left : send.right);
        }
        position += step;
    }
    channel.m_Position = position;
    stream.Consume(uint64_t(position));
}

bool System::StreamsReady(uint32_t frames)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (Channel* channel : m_Channels)
    {
        if (!channel->m_Playing || channel->m_Paused || channel->m_Sound == nullptr ||
            channel->m_Sound->m_Stream == nullptr)
            continue;
        const double step = VoiceStep(*channel);
        if (!channel->m_Sound->m_Stream->Holds(uint64_t(channel->m_Position + step * double(frames)) + 2))
            return false;
    }
    return true;
}

void* System::StreamThread(void* user)
{
    System& system = *static_cast<System*>(user);
    while (!system.m_Quit.load())
    {
        bool filled = false;
        {
            std::lock_guard<std::mutex> streams(system.m_StreamMutex);
            for (Stream* stream : system.m_Streams)
                filled = stream->Fill() || filled;
        }
        std::unique_lock<std::mutex> wake(system.m_StreamWakeMutex);
        if (filled)
            system.m_StreamFilled.notify_all();
        else
            // Nothing to decode: look again soon (voices start and seek at any time).
            system.m_StreamFilled.wait_for(wake, std::chrono::milliseconds(2));
    }
    return nullptr;
}

void* System::MixerThread(void* user)
{
    System& system = *static_cast<System*>(user);
    std::vector<float, KitAllocator<float, FMOD_MEMORY_DSP_OUTPUTBUFFER>> block(size_t(system.m_BlockFrames) * 2);
    while (!system.m_Quit.load())
    {
        // A stream behind its voice is given a little time to catch up before the block is mixed
        // without it (a device that takes blocks faster than real time would otherwise hear gaps).
        for (int wait = 0; wait < 25 && !system.m_Quit.load() && !system.StreamsReady(system.m_BlockFrames); ++wait)
        {
            std::unique_lock<std::mutex> wake(system.m_StreamWakeMutex);
            system.m_StreamFilled.wait_for(wake, std::chrono::milliseconds(2));
        }
        system.MixBlock(block.data(), system.m_BlockFrames);
        {
            std::lock_guard<std::mutex> lock(system.m_DeviceMutex);
            if (system.m_NextDevice != nullptr)
            {
                delete system.m_Device;
                system.m_Device = system.m_NextDevice;
                system.m_NextDevice = nullptr;
            }
        }
        if (!system.m_Device->Write(block.data(), system.m_BlockFrames))
            break;
    }
    return nullptr;
}
} // namespace FMOD

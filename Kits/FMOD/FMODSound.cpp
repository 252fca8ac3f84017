/*
 * Carries a sound through its life after creation: its methods answer for the state that opening
 * left behind, change it, or take it apart in release. A sound may still be filling on the kit's
 * thread, so the length, format, sub-sound and lock calls refuse with FMOD_ERR_NOTREADY until
 * m_OpenState reads READY. A bank opens its sub-sounds on first request, keeps them and releases
 * them with itself. The system's mutex covers changes to the channel and sound lists, and stays
 * held from a successful lock to its unlock.
 */
#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>

#include "Kits/FMOD/FMODFiniteSamples.h"
#include "Kits/FMOD/FMODInternal.h"
#include "Kits/FMOD/FMODRecord.h"
#include "Kits/FMOD/FMODStream.h"

namespace FMOD
{
// Both are defined here, where FMODStream.h is included, because destroying the m_Stream pointer
// needs the complete Stream type.
Sound::Sound() = default;
Sound::~Sound() = default;

FMOD_RESULT Sound::release()
{
    // A local copy, since the system is still needed after the sound has been deleted: the guard
    // taken below unlocks the system's mutex on return.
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
        // Waiting gives up m_JobMutex, which the opening thread needs to clear m_Opening and
        // notify. Deleting the sound before that would leave OpenSound and Publish writing into
        // freed memory.
        while (system->m_Opening == this)
            system->m_JobChanged.wait(jobs);
    }
    // A bank's sub-sounds go with it; a sub-sound leaves its bank.
    if (m_Bank != nullptr)
        for (Sound* sub : m_Bank->opened)
            if (sub != nullptr)
            {
                // With no parent, the sub-sound's own release skips the replace below and leaves
                // the list being walked here alone.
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
    // Retired channels can still point at the sound, so both lists are searched. Each match is
    // stopped and loses its pointer before the delete.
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
    // Publish writes m_OpenResult before it stores the final state, so the result is read only
    // once the state has left LOADING. Until then the answer is FMOD_OK.
    if (result != nullptr)
        *result = *state == FMOD_OPENSTATE_LOADING ? FMOD_OK : m_OpenResult;
    return FMOD_OK;
}

FMOD_RESULT Sound::getNumSubSounds(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // m_Bank is filled in while the sound opens, so it is not looked at before READY. A ready
    // sound that is no bank answers 0.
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
    // The first request opens the entry and later ones return the same pointer. A failed opening
    // leaves the slot null, so the next request tries again.
    if (m_Bank->opened[size_t(index)] == nullptr)
    {
        const auto [offset, length] = m_Bank->entries[size_t(index)];
        FMOD_CREATESOUNDEXINFO info;
        info.length = length;
        // Without the nonblocking flag the sub-sound is complete when this call returns, even if
        // its bank was opened on the kit's thread.
        const FMOD_MODE mode = m_Mode & ~FMOD_NONBLOCKING;
        const char* source = nullptr;
        if (!m_Bank->bytes.empty())
            source = reinterpret_cast<const char*>(m_Bank->bytes.data() + offset);
        else
        {
            source = m_Bank->file.c_str();
            // Entry offsets count from the bank's start, not the file's: a bank at byte 1000 with
            // an entry at 24 is read from 1024. A bank in memory moves the source pointer instead.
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
        // Called before the system's mutex is taken, because Publish may take the stream lock and
        // the two are not to be held together.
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
    return Answer(data, m_UserData.load());
}

FMOD_RESULT Sound::getMemoryInfo(unsigned int memorybits, unsigned int, unsigned int* memoryused) const
{
    if (memoryused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *memoryused = 0;
    if (memorybits == 0)
        return FMOD_OK;
    // Capacity is counted rather than size, as that is what the vectors hold allocated. Opened
    // sub-sounds add their own totals, and the sum is capped at UINT32_MAX.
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
    AnswerIfAsked(channels, m_Channels);
    AnswerIfAsked(frequency, m_Frequency);
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits) const
{
    if (m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    // Streams and compressed samples answer VORBIS with 0 bits, whatever their source was.
    // Anything else answers as 32-bit float, the form m_Samples has, even if it was loaded from
    // 16-bit data.
    const bool compressed = (m_Mode & FMOD_CREATECOMPRESSEDSAMPLE) != 0 || m_Stream != nullptr;
    AnswerIfAsked(type, m_Type);
    AnswerIfAsked(format, compressed ? FMOD_SOUND_FORMAT_VORBIS : FMOD_SOUND_FORMAT_PCMFLOAT);
    AnswerIfAsked(channels, m_Channels);
    AnswerIfAsked(bits, compressed ? 0 : 32);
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
    // The range wraps round the end of the samples. With 1000 bytes, offset 800 and length 500,
    // the first part is 200 bytes from 800 and the second 300 from the start. Capping the length
    // at the size keeps the parts from overlapping.
    const uint64_t whole = std::min<uint64_t>(length, size);
    const uint64_t first = std::min<uint64_t>(whole, size - offset);
    // Left locked on return, so the caller must call unlock on this same thread. Every refusal
    // comes earlier and leaves the mutex untouched.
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
    // Cleared, and the samples cleaned, while the mutex is still held; it is given up last.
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
    return Answer(mode, m_Mode);
}

FMOD_RESULT Sound::setLoopPoints(uint32_t start, uint32_t end)
{
    if (m_Stream != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // The end is the last frame played, not one past it: 1000 frames allow 0 to 999, and equal
    // points loop a single frame.
    if (start > end || end >= Frames())
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Mutex);
    m_LoopStart = start;
    m_LoopEnd = end;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(uint32_t* start, uint32_t* end) const
{
    AnswerIfAsked(start, m_LoopStart);
    AnswerIfAsked(end, m_LoopEnd);
    return FMOD_OK;
}
} // namespace FMOD

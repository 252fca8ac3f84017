// Scripts' access to a loaded sound's samples: the range is locked in the kit (the mixer waits
// meanwhile) and converted between floats and the sound's own format (8, 16 and 24-bit integers or
// floats). Only sounds decoded into memory hold samples to reach; the offset is the kit's to refuse
// when it lies outside the sound.
#include <algorithm>
#include <cstdio>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SampleFormats.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/NamedObject.h"

namespace
{
const char kSoundManagerFile[] = "Runtime/Audio/sound/SoundManager.cpp";

int InstanceIDOf(const NamedObject* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

const char* NameOf(const NamedObject* clip)
{
    return clip != nullptr ? clip->GetName() : "";
}

// The frame size in bytes of a sound whose samples can be reached, with their format, or 0 (with
// its reason logged) when they cannot: compressed samples are not held as samples.
uint32_t FrameBytes(FMOD::Sound& sound, const char* refusal, const NamedObject* clip, FMOD_SOUND_FORMAT& format)
{
    format = FMOD_SOUND_FORMAT_NONE;
    int channels = 0, bits = 0;
    const FMOD_RESULT result = sound.getFormat(nullptr, &format, &channels, &bits);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, kSoundManagerFile, __LINE__,
                          "instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)");
    const uint32_t sampleBytes = audio::SampleBytes(format);
    if (sampleBytes == 0 || channels <= 0)
    {
        ErrorStringObject(refusal, InstanceIDOf(clip));
        return 0;
    }
    return uint32_t(channels) * sampleBytes;
}

// The frames asked for, cut to the sound's length with a warning that names the clip and tells
// the excess (or, with tellExcess false, the length).
uint32_t FramesWithin(FMOD::Sound& sound, uint32_t frames, const char* warning, bool tellExcess,
                      const NamedObject* clip)
{
    uint32_t length = 0;
    const FMOD_RESULT result = sound.getLength(&length);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, kSoundManagerFile, __LINE__,
                          "instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM)");
    if (frames <= length)
        return frames;
    char text[512];
    snprintf(text, sizeof(text), warning, NameOf(clip), int(tellExcess ? frames - length : length));
    WarningString(text);
    return length;
}

struct LockedRange
{
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0;
    uint32_t len2 = 0;
};

// Locks offsetFrames on, frames long; an offset the kit's 32-bit byte offsets cannot carry (or a
// negative one) is refused like any other offset outside the sound.
bool Lock(FMOD::Sound& sound, int offsetFrames, uint32_t frames, uint32_t frameBytes, LockedRange& range)
{
    if (frames == 0)
        return false;
    const int64_t offsetBytes = int64_t(offsetFrames) * frameBytes;
    const uint64_t lengthBytes = uint64_t(frames) * frameBytes;
    FMOD_RESULT result = FMOD_ERR_INVALID_PARAM;
    if (offsetBytes >= 0 && offsetBytes <= int64_t(UINT32_MAX) && lengthBytes <= UINT32_MAX)
        result = sound.lock(uint32_t(offsetBytes), uint32_t(lengthBytes), &range.ptr1, &range.ptr2, &range.len1,
                            &range.len2);
    if (result != FMOD_OK)
    {
        LogFMODFailedCall(result, kSoundManagerFile, __LINE__,
                          "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)");
        return false;
    }
    return true;
}

void Unlock(FMOD::Sound& sound, const LockedRange& range)
{
    const FMOD_RESULT result = sound.unlock(range.ptr1, range.ptr2, range.len1, range.len2);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, kSoundManagerFile, __LINE__, "instance->m_Sound->unlock(ptr1, ptr2, len1, len2)");
}
} // namespace

bool SoundHandle::Instance::SetData(const float* data, uint32_t frames, int offsetFrames, const NamedObject* clip)
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Sound == nullptr || m_State != kLoaded)
        return false;
    if ((m_Mode & FMOD_CREATESTREAM) != 0)
    {
        ErrorStringObject("Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and "
                          "no PCM read callback was provided, the 'stream' argument must be false. For a disk-based "
                          "AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow "
                          "modification of the data.",
                          InstanceIDOf(clip));
        return false;
    }
    if ((m_Flags & SoundManager::kShared) != 0)
    {
        ErrorStringObject("Cannot set data on shared sample", InstanceIDOf(clip));
        return false;
    }
    FMOD_SOUND_FORMAT format;
    const uint32_t frameBytes = FrameBytes(*m_Sound,
                                           "Cannot set data on compressed samples. Changing the load type to "
                                           "DecompressOnLoad on the AudioClip will fix this.",
                                           clip, format);
    if (frameBytes == 0)
        return false;
    frames =
        FramesWithin(*m_Sound, frames, "Data too long to fit the audioclip: %s. %i sample(s) discarded", true, clip);
    LockedRange range;
    if (!Lock(*m_Sound, offsetFrames, frames, frameBytes, range))
        return false;
    // The kit never gives more than was asked for, so the caller's frames cover both regions.
    const uint32_t sampleBytes = audio::SampleBytes(format);
    audio::FloatsToSamples(format, data, range.len1 / sampleBytes, range.ptr1);
    if (range.ptr2 != nullptr)
        audio::FloatsToSamples(format, data + range.len1 / sampleBytes, range.len2 / sampleBytes, range.ptr2);
    Unlock(*m_Sound, range);
    return true;
}

bool SoundHandle::Instance::GetData(float* data, uint32_t frames, int offsetFrames, const NamedObject* clip) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Sound == nullptr || m_State != kLoaded)
        return false;
    if ((m_Mode & FMOD_CREATESTREAM) != 0)
    {
        ErrorStringObject("Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create "
                          "and no PCM read callback was provided, the 'stream' argument must be false. For a "
                          "disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will "
                          "allow modification of the data.",
                          InstanceIDOf(clip));
        return false;
    }
    FMOD_SOUND_FORMAT format;
    const uint32_t frameBytes = FrameBytes(*m_Sound,
                                           "Cannot get data on compressed samples. Changing the load type to "
                                           "DecompressOnLoad on the AudioClip will fix this.",
                                           clip, format);
    if (frameBytes == 0)
        return false;
    frames = FramesWithin(*m_Sound, frames, "Data longer than the AudioClip: %s. %i sample(s) copied", false, clip);
    LockedRange range;
    if (!Lock(*m_Sound, offsetFrames, frames, frameBytes, range))
        return false;
    const uint64_t requested = uint64_t(frames) * frameBytes;
    if (uint64_t(range.len1) + range.len2 > requested)
    {
        char text[128];
        snprintf(text, sizeof(text), "Array can not hold the number of samples (%d)",
                 int(uint64_t(range.len1) + range.len2 - requested));
        WarningString(text);
    }
    else
    {
        const uint32_t sampleBytes = audio::SampleBytes(format);
        audio::SamplesToFloats(format, range.ptr1, range.len1 / sampleBytes, data);
        if (range.ptr2 != nullptr)
            audio::SamplesToFloats(format, range.ptr2, range.len2 / sampleBytes, data + range.len1 / sampleBytes);
    }
    Unlock(*m_Sound, range);
    return true;
}

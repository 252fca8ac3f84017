// The audio manager's microphones: the kit's record drivers by name, and recordings into clips.
#include <cstdio>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/UserAuthorizationManager.h"

namespace
{
constexpr int kMicrophoneAuthorization = 2;

// Asked anew by each listing and each recording start, with nothing cached here, so a changed
// authorization counts from the next call.
bool MicrophoneAuthorized()
{
    return GetUserAuthorizationManager().HasUserAuthorization(kMicrophoneAuthorization);
}

void LogKitFailure(const char* message, FMOD_RESULT result)
{
    // snprintf cuts a longer message to fit and still ends it with a zero.
    char text[512];
    snprintf(text, sizeof(text), "%s. result=%d (%s)", message, int(result), FMOD_ErrorString(result));
    ErrorString(text);
}
} // namespace

// Clearing the map first means an early return leaves it empty, which makes
// GetMicrophoneDeviceIDFromName list again on its next call.
std::vector<std::string> AudioManager::GetRecordDevices()
{
    m_MicrophoneDevices.clear();
    std::vector<std::string> names;
    int count = 0;
    if (m_FMODSystem == nullptr || !MicrophoneAuthorized() || m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK ||
        count <= 0)
        return names;
    for (int i = 0; i < count; ++i)
    {
        char own[256] = {};
        // The result is not checked, so every driver gets an entry and position i in the returned
        // list stays driver i.
        m_FMODSystem->getRecordDriverInfo(i, own, 255, nullptr);
        std::string candidate = own;
        // Three drivers named "Mic" become "Mic", "Mic 1" and "Mic 2". The number is added to the
        // driver's own name, not to the last candidate, and each try is looked up again because
        // another driver may already hold "Mic 1".
        for (int suffix = 1; m_MicrophoneDevices.count(candidate) != 0; ++suffix)
        {
            char numbered[300];
            snprintf(numbered, sizeof(numbered), "%s %i", own, suffix);
            candidate = numbered;
        }
        names.push_back(candidate);
        m_MicrophoneDevices[candidate] = i;
    }
    return names;
}

int AudioManager::GetMicrophoneDeviceIDFromName(const std::string& name)
{
    // Lists only when the map is empty; otherwise the driver numbers are those of the last
    // listing.
    if (m_MicrophoneDevices.empty())
        GetRecordDevices();
    if (m_MicrophoneDevices.empty())
        return -1;
    const auto found = m_MicrophoneDevices.find(name);
    if (found != m_MicrophoneDevices.end())
        return found->second;
    int count = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK)
        return 0;
    // An unlisted name falls back to the driver whose GUID equals the default microphone's; the
    // name is fetched but not compared.
    for (int i = 0; i < count; ++i)
    {
        char own[64] = {};
        FMOD_GUID guid = {};
        if (m_FMODSystem->getRecordDriverInfo(i, own, sizeof(own), &guid) == FMOD_OK &&
            memcmp(&guid, &m_DefaultMicrophoneDriverGUID, sizeof(guid)) == 0)
            return i;
    }
    return 0;
}

SoundHandle AudioManager::CreateSound(int deviceID, int lengthSec, int frequency, AudioClip* clip)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return SoundHandle();
    FMOD_CAPS caps = FMOD_CAPS_NONE;
    const FMOD_RESULT capsResult = m_FMODSystem->getRecordDriverCaps(deviceID, &caps, nullptr, nullptr);
    if (capsResult != FMOD_OK)
    {
        LogKitFailure("Failed to get record driver caps", capsResult);
        return SoundHandle();
    }
    // The first format in this order that the driver supports wins: one offering PCM8 and PCMFLOAT
    // records in PCM8 at 1 byte a sample. PCM16 also serves when no format bit is set.
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
    int bytes = 2;
    if ((caps & FMOD_CAPS_OUTPUT_FORMAT_PCM16) != 0)
        format = FMOD_SOUND_FORMAT_PCM16, bytes = 2;
    else if ((caps & FMOD_CAPS_OUTPUT_FORMAT_PCM8) != 0)
        format = FMOD_SOUND_FORMAT_PCM8, bytes = 1;
    else if ((caps & FMOD_CAPS_OUTPUT_FORMAT_PCM24) != 0)
        format = FMOD_SOUND_FORMAT_PCM24, bytes = 3;
    else if ((caps & FMOD_CAPS_OUTPUT_FORMAT_PCM32) != 0)
        format = FMOD_SOUND_FORMAT_PCM32, bytes = 4;
    else if ((caps & FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT) != 0)
        format = FMOD_SOUND_FORMAT_PCMFLOAT, bytes = 4;
    // Worked out in 64 bits: a script's length and rate can overflow 32.
    const uint64_t length = uint64_t(frequency) * uint64_t(lengthSec) * uint64_t(bytes);
    // At 48000 Hz in PCM16 a second takes 96000 bytes, so 44739 seconds fit and 44740 are refused.
    // Positive 32-bit arguments times at most 4 bytes cannot wrap the 64-bit product.
    if (length > UINT32_MAX)
    {
        LogKitFailure("Failed to create sound clip for recording", FMOD_ERR_INVALID_PARAM);
        return SoundHandle();
    }
    FMOD_CREATESOUNDEXINFO info;
    // The length is in bytes, not samples: 10 seconds at 44100 Hz in PCM16 give 882000.
    info.length = uint32_t(length);
    info.numchannels = 1;
    info.defaultfrequency = frequency;
    info.format = format;
    SoundHandle sound;
    const FMOD_RESULT result =
        m_SoundManager->CreateSoundInternal(nullptr, FMOD_OPENUSER | FMOD_3D | FMOD_SOFTWARE, info, sound, 0, clip);
    // An invalid handle counts as failure even when the result is FMOD_OK; an internal error is
    // then logged in place of a success code.
    if (result != FMOD_OK || !sound.IsValid())
    {
        LogKitFailure("Failed to create sound clip for recording", result != FMOD_OK ? result : FMOD_ERR_INTERNAL);
        return SoundHandle();
    }
    return sound;
}

int AudioManager::StartRecord(int deviceID, bool loop, int lengthSec, int frequency)
{
    if (m_FMODSystem == nullptr || !MicrophoneAuthorized())
        return 0;
    if (lengthSec <= 0)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency <= 0)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return 0;
    }
    // The clip comes first because CreateSound hands it to the sound manager, so each failure
    // below has to destroy it.
    auto* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    SoundHandle sound = CreateSound(deviceID, lengthSec, frequency, clip);
    if (!sound.IsValid())
    {
        DestroySingleObject(clip);
        return 0;
    }
    const FMOD_RESULT result = m_FMODSystem->recordStart(deviceID, sound->GetSound(), loop);
    if (result != FMOD_OK)
    {
        // InitWSound has not run yet, so the sound is destroyed here separately, before the clip
        // it was created with.
        m_SoundManager->DestroyNow(sound);
        DestroySingleObject(clip);
        LogKitFailure("Starting Microphone failed", result);
        return 0;
    }
    // Reset precedes InitWSound and SetName so that it cannot undo what they set. Recording is
    // already running by now.
    clip->Reset();
    clip->InitWSound(sound);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

bool AudioManager::EndRecord(int deviceID)
{
    if (m_FMODSystem == nullptr)
        return false;
    // The kit's result is ignored: true means only that a system exists, not that this driver was
    // recording.
    m_FMODSystem->recordStop(deviceID);
    return true;
}

bool AudioManager::IsRecording(int deviceID) const
{
    bool recording = false;
    // A failed query reads as not recording.
    return m_FMODSystem != nullptr && m_FMODSystem->isRecording(deviceID, &recording) == FMOD_OK && recording;
}

unsigned int AudioManager::GetRecordPosition(int deviceID) const
{
    unsigned int position = 0;
    // 0 can mean a failed query as well as a recording at its very start.
    if (m_FMODSystem == nullptr || m_FMODSystem->getRecordPosition(deviceID, &position) != FMOD_OK)
        return 0;
    return position;
}

void AudioManager::GetDeviceCaps(int deviceID, int* minFrequency, int* maxFrequency)
{
    // Without a system neither output is written, so callers should set both beforehand.
    if (m_FMODSystem == nullptr)
        return;
    const FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceID, nullptr, minFrequency, maxFrequency);
    if (result != FMOD_OK)
        LogKitFailure("Failed to get record driver caps", result);
}

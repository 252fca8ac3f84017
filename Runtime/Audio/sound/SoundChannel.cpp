/*
 * Keeps the settings of one playing sound apart from the FMOD voice that plays it, so that a
 * channel can be set up, queried and stopped before it has a voice. Setters store the value, mark
 * it in m_Recorded where a mark is needed, and pass it on when m_Voice is set; getters ask the
 * voice first and fall back on the stored value. SetFMODChannel attaches a voice and replays the
 * stored settings on it. From then on the voice finds its channel through its user data, and the
 * end callback detaches the two, marks the channel stopped and tells the sound manager. Setters
 * and getters belong to the main thread.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Hashing/CRC32.h"

// Pause needs no bit in m_Recorded, nor does volume: ApplyBufferedParameters gives both to a new
// voice unconditionally.
FMOD_RESULT SoundChannelInstance::setPaused(bool paused)
{
    AUDIO_MAINTHREAD_CHECK();
    m_Paused = paused;
    return m_Voice != nullptr ? m_Voice->setPaused(paused) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getPaused(bool* paused) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Voice != nullptr)
        return m_Voice->getPaused(paused);
    *paused = m_Paused;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setVolume(float volume)
{
    AUDIO_MAINTHREAD_CHECK();
    m_Volume = volume;
    return m_Voice != nullptr ? m_Voice->setVolume(volume) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getVolume(float* volume) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Voice != nullptr)
        return m_Voice->getVolume(volume);
    *volume = m_Volume;
    return FMOD_OK;
}

// The pitch asked for and the Doppler factor are stored apart, so changing one never loses the
// other. They share kHasPitch because the voice takes only their product.
FMOD_RESULT SoundChannelInstance::setPitch(float pitch)
{
    AUDIO_MAINTHREAD_CHECK();
    m_Pitch = pitch;
    m_Recorded |= kHasPitch;
    return UpdatePitch();
}

FMOD_RESULT SoundChannelInstance::SetDopplerPitch(float factor)
{
    AUDIO_MAINTHREAD_CHECK();
    m_DopplerPitch = factor;
    m_Recorded |= kHasPitch;
    return UpdatePitch();
}

// With a pitch of 1.5 and a Doppler factor of 0.5 the voice gets 0.75. Without a voice there is
// nothing to do, since ApplyBufferedParameters calls this again once one is attached.
FMOD_RESULT SoundChannelInstance::UpdatePitch()
{
    return m_Voice != nullptr ? m_Voice->setPitch(m_Pitch * m_DopplerPitch) : FMOD_OK;
}

// Calls add up. After FMOD_LOOP_NORMAL | FMOD_3D, a call with FMOD_LOOP_OFF leaves FMOD_LOOP_OFF |
// FMOD_3D recorded. Bits outside the three pairs are not recorded, though a live voice receives
// the mode exactly as passed.
FMOD_RESULT SoundChannelInstance::setMode(FMOD_MODE mode)
{
    AUDIO_MAINTHREAD_CHECK();
    // Each pair of bits a call names replaces the recorded pair; the others are kept.
    const FMOD_MODE pairs[] = {FMOD_LOOP_OFF | FMOD_LOOP_NORMAL, FMOD_2D | FMOD_3D,
                               FMOD_3D_LOGROLLOFF | FMOD_3D_LINEARROLLOFF};
    for (FMOD_MODE pair : pairs)
        if ((mode & pair) != 0)
            m_Mode = (m_Mode & ~pair) | (mode & pair);
    m_Recorded |= kHasMode;
    return m_Voice != nullptr ? m_Voice->setMode(mode) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    AUDIO_MAINTHREAD_CHECK();
    m_Priority = priority;
    m_Recorded |= kHasPriority;
    return m_Voice != nullptr ? m_Voice->setPriority(priority) : FMOD_OK;
}

// Only the pointer is kept, so a group recorded without a voice has to stay alive until a voice is
// attached and takes it.
FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    AUDIO_MAINTHREAD_CHECK();
    m_Group = group;
    m_Recorded |= kHasGroup;
    return m_Voice != nullptr ? m_Voice->setChannelGroup(group) : FMOD_OK;
}

// Shares m_Delay and kHasDelay with the FMOD_DELAYTYPE_DSPCLOCK_START case of the typed overload,
// so whichever of the two is called later decides the start.
FMOD_RESULT SoundChannelInstance::setDelay(uint64_t startClock)
{
    AUDIO_MAINTHREAD_CHECK();
    m_Delay = startClock;
    m_Recorded |= kHasDelay;
    return m_Voice != nullptr ? m_Voice->setDelay(startClock) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getDelay(uint64_t* startClock) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Voice != nullptr)
        return m_Voice->getDelay(startClock);
    *startClock = m_Delay;
    return FMOD_OK;
}

// Start, end and pause clocks are stored separately and can all be pending at once. Any other type
// is refused before anything is recorded or the voice is called.
FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low)
{
    AUDIO_MAINTHREAD_CHECK();
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 2
    // give 0x100000002.
    const uint64_t clock = (uint64_t(high) << 32) | low;
    switch (type)
    {
    case FMOD_DELAYTYPE_DSPCLOCK_START:
        m_Delay = clock;
        m_Recorded |= kHasDelay;
        break;
    case FMOD_DELAYTYPE_DSPCLOCK_END:
        m_EndDelay = clock;
        m_Recorded |= kHasEndDelay;
        break;
    case FMOD_DELAYTYPE_DSPCLOCK_PAUSE:
        m_PauseDelay = clock;
        m_Recorded |= kHasPauseDelay;
        break;
    default:
        return FMOD_ERR_INVALID_PARAM;
    }
    return m_Voice != nullptr ? m_Voice->setDelay(type, high, low) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Voice != nullptr)
        return m_Voice->getDelay(type, high, low);
    // Reached only without a voice. The 0 for other types is a placeholder: the range check below
    // refuses those types before it could be returned.
    const uint64_t clock = type == FMOD_DELAYTYPE_DSPCLOCK_START   ? m_Delay
                           : type == FMOD_DELAYTYPE_DSPCLOCK_END   ? m_EndDelay
                           : type == FMOD_DELAYTYPE_DSPCLOCK_PAUSE ? m_PauseDelay
                                                                   : 0;
    if (high == nullptr || low == nullptr || type <= FMOD_DELAYTYPE_END_MS || type >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    *high = unsigned(clock >> 32);
    *low = unsigned(clock & 0xffffffffu);
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    AUDIO_MAINTHREAD_CHECK();
    m_Mute = mute;
    m_Recorded |= kHasMute;
    return m_Voice != nullptr ? m_Voice->setMute(mute) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPosition(uint32_t frames)
{
    AUDIO_MAINTHREAD_CHECK();
    m_Position = frames;
    // At most one of the two position bits is ever set, so a new voice is sought once, to the
    // place asked for last. setPosition(100) followed by SetPositionMS(50) leaves only the 50 ms.
    m_Recorded = (m_Recorded | kHasPosition) & ~kHasPositionMS;
    // A voice that is not ready to seek counts as success here; TakePosition notes the request and
    // Update tries it again.
    return m_Voice != nullptr ? TakePosition(kHasPosition, m_Voice->setPosition(frames)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getPosition(uint32_t* frames) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Voice != nullptr)
        return m_Voice->getPosition(frames);
    *frames = m_Position;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetPositionMS(uint32_t milliseconds)
{
    AUDIO_MAINTHREAD_CHECK();
    m_PositionMS = milliseconds;
    m_Recorded = (m_Recorded | kHasPositionMS) & ~kHasPosition;
    return m_Voice != nullptr ? TakePosition(kHasPositionMS, m_Voice->setPosition(milliseconds, FMOD_TIMEUNIT_MS))
                              : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::GetPositionMS(uint32_t* milliseconds) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Voice != nullptr)
        return m_Voice->getPosition(milliseconds, FMOD_TIMEUNIT_MS);
    *milliseconds = m_PositionMS;
    return FMOD_OK;
}

// Either pointer may be null, which leaves that recorded value and its bit as they were. This lets
// a caller move a sound without restating its velocity.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity)
{
    AUDIO_MAINTHREAD_CHECK();
    if (position != nullptr)
    {
        m_3DPosition = *position;
        m_Recorded |= kHas3DPosition;
    }
    if (velocity != nullptr)
    {
        m_3DVelocity = *velocity;
        m_Recorded |= kHas3DVelocity;
    }
    return m_Voice != nullptr ? m_Voice->set3DAttributes(position, velocity) : FMOD_OK;
}

namespace
{
float Clamped(float value, float low, float high)
{
    return value >= low ? std::min(value, high) : low; // NaN is the low end
}
} // namespace

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    AUDIO_MAINTHREAD_CHECK();
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    m_Recorded |= kHasMinMax;
    return m_Voice != nullptr ? ApplyMinMaxDistance() : FMOD_OK;
}

// Needs a voice: both callers make sure of one. The members keep the values as given, and only the
// voice sees them corrected: the minimum is at least 0, the maximum at least the minimum, and
// infinity becomes FLT_MAX. Distances 5 and 2 reach the voice as 5 and 5; -1 and NaN as 0 and 0.
FMOD_RESULT SoundChannelInstance::ApplyMinMaxDistance()
{
    const float minimum = m_MinDistance > 0 ? std::min(m_MinDistance, FLT_MAX) : 0.0f;
    const float maximum = m_MaxDistance >= minimum ? std::min(m_MaxDistance, FLT_MAX) : minimum;
    return m_Voice->set3DMinMaxDistance(minimum, maximum);
}

// The level is recorded as passed and only the voice's copy is held to the range, so 1.7 reaches
// the voice as 1. The Doppler level and spread setters work the same way with their own ranges.
FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    AUDIO_MAINTHREAD_CHECK();
    Record(m_PanLevel, kHasPanLevel, level);
    return m_Voice != nullptr ? m_Voice->set3DPanLevel(Clamped(level, 0, 1)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float level)
{
    AUDIO_MAINTHREAD_CHECK();
    Record(m_DopplerLevel, kHasDopplerLevel, level);
    return m_Voice != nullptr ? m_Voice->set3DDopplerLevel(Clamped(level, 0, 5)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float angle)
{
    AUDIO_MAINTHREAD_CHECK();
    Record(m_Spread, kHasSpread, angle);
    return m_Voice != nullptr ? m_Voice->set3DSpread(Clamped(angle, 0, 360)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    AUDIO_MAINTHREAD_CHECK();
    Record(m_Pan, kHasPan, pan);
    // NaN is handled apart because Clamped would turn it into -1, fully to one side; the centre is
    // the neutral choice.
    return m_Voice != nullptr ? m_Voice->setPan(std::isnan(pan) ? 0.0f : Clamped(pan, -1, 1)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(const FMOD_VECTOR* orientation)
{
    AUDIO_MAINTHREAD_CHECK();
    if (orientation != nullptr)
    {
        m_ConeOrientation = *orientation;
        m_Recorded |= kHasConeOrientation;
    }
    return m_Voice != nullptr ? m_Voice->set3DConeOrientation(orientation) : FMOD_OK;
}

// The recorded orientation is written first and serves as the answer when there is no voice;
// otherwise the voice is then asked to fill in the same vector.
FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR* orientation) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *orientation = m_ConeOrientation;
    return m_Voice != nullptr ? m_Voice->get3DConeOrientation(orientation) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    AUDIO_MAINTHREAD_CHECK();
    m_ConeInside = insideAngle;
    m_ConeOutside = outsideAngle;
    m_ConeOutsideVolume = outsideVolume;
    m_Recorded |= kHasConeSettings;
    return m_Voice != nullptr ? m_Voice->set3DConeSettings(insideAngle, outsideAngle, outsideVolume) : FMOD_OK;
}

// A channel without a voice, or one already stopped, makes no sound and so reports itself virtual,
// whatever state a remaining voice is in.
FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Voice != nullptr && !m_Stopped)
        return m_Voice->isVirtual(isVirtual);
    *isVirtual = true;
    return FMOD_OK;
}

// A channel still waiting for a voice counts as playing until it is stopped. Once m_Stopped is set
// the answer is false, even if m_Voice is still there.
FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (m_Voice != nullptr && !m_Stopped)
        return m_Voice->isPlaying(playing);
    *playing = !m_Stopped;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::stop()
{
    AUDIO_MAINTHREAD_CHECK();
    // Set before the voice is stopped, so that code called back from the voice's stop already sees
    // a stopped channel.
    m_Stopped = true;
    const FMOD_RESULT result = m_Voice != nullptr ? m_Voice->stop() : FMOD_OK;
    if (AudioSource* source = m_AudioSource)
    {
        // Cleared before the call, so that a stop() or destruction reached through the unbinding
        // finds no source and does not unbind a second time.
        m_AudioSource = nullptr;
        source->UnbindFromChannelInstance(weak_from_this());
    }
    return result;
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    AUDIO_MAINTHREAD_CHECK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Unlike the other setters, this one records nothing while a voice is attached: the voice then
    // holds the only current copy, and getReverbProperties reads it from there.
    if (m_Voice != nullptr)
        return m_Voice->setReverbProperties(properties);
    m_Reverb = *properties;
    m_Recorded |= kHasReverb;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const
{
    AUDIO_MAINTHREAD_CHECK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (m_Voice != nullptr)
        return m_Voice->getReverbProperties(properties);
    *properties = m_Reverb;
    return FMOD_OK;
}

namespace
{
const char kSoundChannelFile[] = "Runtime/Audio/sound/SoundChannel.cpp";
const char kSoundChannelTypeName[] = "SoundChannelInstance";

uint32_t SoundChannelUserDataType()
{
    // The name is hashed once, on first use; later calls, including those from the voice callback,
    // reuse the value.
    static const uint32_t s_Type = SoundUserDataGeneric::GetUserDataType(kSoundChannelTypeName);
    return s_Type;
}
} // namespace

// Equal names give equal types, which is how a voice's user data is recognised as belonging to a
// certain kind of owner.
uint32_t SoundUserDataGeneric::GetUserDataType(const char* typeName)
{
    return CRC32(typeName, strlen(typeName));
}

// Gives null for a null voice, for one without user data and for one owned by something else. The
// type is read before the owner is known, so whatever is set as a voice's user data has to be a
// SoundUserDataGeneric.
SoundChannelInstance* SoundChannelInstance::FromFMODChannel(FMOD::Channel* voice)
{
    void* data = nullptr;
    if (voice == nullptr || voice->getUserData(&data) != FMOD_OK || data == nullptr)
        return nullptr;
    const SoundUserDataGeneric* userData = static_cast<const SoundUserDataGeneric*>(data);
    if (userData->m_Type != SoundChannelUserDataType())
        return nullptr;
    // The constructor stored its own this pointer as the owner, so once the type matches the cast
    // gives back the same object.
    return static_cast<SoundChannelInstance*>(userData->m_Owner);
}

// Starts without a voice. m_UserData points back at this object and the voice is later given its
// address, so the channel must stay at one address while a voice is attached.
SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_UserData{SoundChannelUserDataType(), this, kSoundChannelTypeName}, m_Sound(sound), m_Paused(paused)
{
}

SoundChannelInstance::~SoundChannelInstance()
{
    // A voice that outlives its channel (the manager let go of every channel) points at nothing.
    if (m_Voice != nullptr)
    {
        m_Voice->setCallback(nullptr);
        m_Voice->setUserData(nullptr);
    }
    // stop() has already cleared m_AudioSource, so this serves channels that go away without it,
    // such as one whose sound ran to its end.
    if (m_AudioSource != nullptr)
        m_AudioSource->UnbindFromChannelInstance(weak_from_this());
}

// Null merely forgets the voice. Otherwise m_Voice has to be set before the recorded settings are
// applied, because they go through it. A failure to hook up the voice is logged and the settings
// are still applied.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* voice)
{
    m_Voice = voice;
    if (voice == nullptr)
        return;
    // Given before the callback is installed, since the callback finds its channel only through
    // this pointer.
    FMOD_RESULT result = voice->setUserData(&m_UserData);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, kSoundChannelFile, __LINE__, "fmodchannel->setUserData(&m_UserData)");
    result = voice->setCallback(FMODChannelCallback);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, kSoundChannelFile, __LINE__, "fmodchannel->setCallback(FMODChannelCallback)");
    // Also unpauses the voice if the channel is not paused, so sound may start here; the source's
    // effects are looked at afterwards.
    ApplyBufferedParameters();
    if (m_AudioSource != nullptr)
        m_AudioSource->UpdateEffectVirtualizationState(false);
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD::Channel* voice, FMOD_CHANNEL_CALLBACKTYPE type, void*,
                                                      void*)
{
    void* data = nullptr;
    // If this fails, data stays null and the callback ends at the check below, just as for a voice
    // whose user data has been cleared.
    FMOD_RESULT result = voice->getUserData(&data);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, kSoundChannelFile, __LINE__, "fmodchannel->getUserData ((void**)&userData)");
    const SoundUserDataGeneric* userData = static_cast<const SoundUserDataGeneric*>(data);
    if (userData == nullptr || userData->m_Type != SoundChannelUserDataType() || userData->m_Owner == nullptr)
        return FMOD_OK;
    SoundChannelInstance* channel = static_cast<SoundChannelInstance*>(userData->m_Owner);
    // Becoming virtual or real again may turn its source's effects off or on.
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
    {
        if (channel->m_AudioSource != nullptr)
            channel->m_AudioSource->UpdateEffectVirtualizationState(false);
        return FMOD_OK;
    }
    // FMOD can reuse a voice for another sound, so its link to this channel is cut;
    // FromFMODChannel then no longer finds the channel through it.
    result = voice->setUserData(nullptr);
    if (result != FMOD_OK)
        LogFMODFailedCall(result, kSoundChannelFile, __LINE__, "fmodchannel->setUserData(NULL)");
    // From here on getters answer from the recorded values, setters only record, and isPlaying
    // gives false.
    channel->m_Voice = nullptr;
    channel->m_Stopped = true;
    // A stream from disk holds its file and decoder: the clip lets go of it at its voice's end.
    if (const SoundHandle::Instance* sound = channel->m_Sound.Get(); sound != nullptr && sound->IsStreamingFromDisk())
    {
        // The clip is looked up by instance ID rather than held by pointer, because it may have
        // been destroyed while its sound was playing. An ID of 0 means the sound belongs to no
        // clip.
        Object* clip = sound->GetClipInstanceID() != 0 ? Object::IDToPointer(sound->GetClipInstanceID()) : nullptr;
        if (clip != nullptr && clip->Is<SampleClip>())
            static_cast<SampleClip*>(clip)->UnbindSound(sound);
    }
    // The manager is told last, when the channel already reads as stopped and voiceless. Either
    // manager may be absent, in which case nobody is told.
    AudioManager* audio = GetAudioManagerPtr();
    if (SoundManager* manager = audio != nullptr ? audio->GetSoundManager() : nullptr)
        manager->ChannelEnded(channel);
    return FMOD_OK;
}

// Needs m_Voice. Settings whose bit is not set are skipped, leaving the voice's own defaults in
// place. The bits are not cleared afterwards, so another voice attached later would be given the
// same settings again.
void SoundChannelInstance::ApplyBufferedParameters()
{
    // In a fixed order: the loop before the position it bounds, the group before the start delay
    // its clock counts, the place before the distances; then volume, pitch and, last, the pause,
    // so that the voice starts with every setting. A failure is told and the rest still applied.
    const auto check = [](FMOD_RESULT result, int line, const char* call)
    {
        // The line is passed in by the caller, so the log points at the setting that failed and
        // not at this lambda.
        if (result != FMOD_OK)
            LogFMODFailedCall(result, kSoundChannelFile, line, call);
    };
    if ((m_Recorded & kHasMute) != 0)
        check(m_Voice->setMute(m_Mute), __LINE__, "channel->setMute(mute)");
    // m_Mode is the sum of the earlier setMode calls, so choices about looping, 2D or 3D and
    // rolloff made separately reach the voice together.
    if ((m_Recorded & kHasMode) != 0)
        m_Voice->setMode(m_Mode);
    // At most one of the two position branches runs, as recording one kind clears the other. A
    // voice that is not ready raises no log entry here, because TakePosition turns that answer
    // into FMOD_OK and leaves the seek to Update.
    if ((m_Recorded & kHasPosition) != 0)
        check(TakePosition(kHasPosition, m_Voice->setPosition(m_Position)), __LINE__,
              "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    if ((m_Recorded & kHasPositionMS) != 0)
        check(TakePosition(kHasPositionMS, m_Voice->setPosition(m_PositionMS, FMOD_TIMEUNIT_MS)), __LINE__,
              "channel->setPosition(position_ms, FMOD_TIMEUNIT_MS)");
    if ((m_Recorded & kHasGroup) != 0)
        check(m_Voice->setChannelGroup(m_Group), __LINE__, "channel->setChannelGroup(group)");
    if ((m_Recorded & kHasPriority) != 0)
        check(m_Voice->setPriority(m_Priority), __LINE__, "channel->setPriority(priority)");
    if ((m_Recorded & kHasReverb) != 0)
        check(m_Voice->setReverbProperties(&m_Reverb), __LINE__, "channel->setReverbProperties(&reverbproperties)");
    if ((m_Recorded & kHasDelay) != 0)
        check(m_Voice->setDelay(m_Delay), __LINE__,
              "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], "
              "delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])");
    // The 64-bit clock is split back into the halves the call takes: 0x100000002 is passed as high
    // 1 and low 2.
    if ((m_Recorded & kHasEndDelay) != 0)
        check(m_Voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, unsigned(m_EndDelay >> 32), unsigned(m_EndDelay)),
              __LINE__,
              "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], "
              "delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])");
    if ((m_Recorded & kHasPauseDelay) != 0)
        check(m_Voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, unsigned(m_PauseDelay >> 32), unsigned(m_PauseDelay)),
              __LINE__,
              "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], "
              "delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])");
    // The bound setters give the kit the recorded values within its ranges.
    if ((m_Recorded & kHasPan) != 0)
        check(setPan(m_Pan), __LINE__, "channel->setPan(pan)");
    // A velocity given without a place is kept but not given.
    if ((m_Recorded & kHas3DPosition) != 0)
        check(m_Voice->set3DAttributes(&m_3DPosition, (m_Recorded & kHas3DVelocity) != 0 ? &m_3DVelocity : nullptr),
              __LINE__, "channel->set3DAttributes(&pos, &vel)");
    if ((m_Recorded & kHasConeOrientation) != 0)
        check(m_Voice->set3DConeOrientation(&m_ConeOrientation), __LINE__,
              "channel->set3DConeOrientation(&orientation)");
    if ((m_Recorded & kHasConeSettings) != 0)
        check(m_Voice->set3DConeSettings(m_ConeInside, m_ConeOutside, m_ConeOutsideVolume), __LINE__,
              "channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
    if ((m_Recorded & kHasDopplerLevel) != 0)
        check(set3DDopplerLevel(m_DopplerLevel), __LINE__, "channel->set3DDopplerLevel(dopplerlevel)");
    // Calls the helper and not the public setter, as the distances are already recorded and only
    // need correcting for the voice.
    if ((m_Recorded & kHasMinMax) != 0)
        check(ApplyMinMaxDistance(), __LINE__, "channel->set3DMinMaxDistance(minDist, maxDist)");
    if ((m_Recorded & kHasPanLevel) != 0)
        check(set3DPanLevel(m_PanLevel), __LINE__, "channel->set3DPanLevel(panlevel)");
    if ((m_Recorded & kHasSpread) != 0)
        check(set3DSpread(m_Spread), __LINE__, "channel->set3DSpread(spread)");
    // No bit is tested for volume or pause: the channel's values replace the voice's even if no
    // setter was called.
    check(m_Voice->setVolume(m_Volume), __LINE__, "m_FMODChannel->setVolume(mixVolume)");
    if ((m_Recorded & kHasPitch) != 0)
        check(UpdatePitch(), __LINE__, "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)");
    check(m_Voice->setPaused(m_Paused), __LINE__, "m_FMODChannel->setPaused(paused)");
}

// Filters the result of a seek of the given kind. If the voice answers FMOD_ERR_NOTREADY to
// setPosition(48000), the caller gets FMOD_OK and m_RetryPosition becomes kHasPosition. Any other
// result, success or failure, drops a pending retry of either kind and is returned unchanged.
FMOD_RESULT SoundChannelInstance::TakePosition(uint32_t kind, FMOD_RESULT result)
{
    // The later of the two kinds wins, as when recorded.
    m_RetryPosition = result == FMOD_ERR_NOTREADY ? kind : 0;
    return result == FMOD_ERR_NOTREADY ? FMOD_OK : result;
}

// Has to be called repeatedly for a postponed seek to happen; with no seek pending it returns at
// once.
void SoundChannelInstance::Update()
{
    if (m_Voice == nullptr || m_RetryPosition == 0)
        return;
    // The retry uses the position recorded now, in the unit that was refused.
    const bool frames = m_RetryPosition == kHasPosition;
    const FMOD_RESULT result =
        frames ? m_Voice->setPosition(m_Position) : m_Voice->setPosition(m_PositionMS, FMOD_TIMEUNIT_MS);
    if (result == FMOD_ERR_NOTREADY)
        return;
    // Cleared for success and failure alike, so a seek that fails for good is logged once and not
    // on every update.
    m_RetryPosition = 0;
    if (result != FMOD_OK)
        LogFMODFailedCall(result, kSoundChannelFile, __LINE__,
                          frames ? "m_FMODChannel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)"
                                 : "m_FMODChannel->setPosition(position_ms, FMOD_TIMEUNIT_MS)");
}

/*
 * Holds the state of one playing voice and lets callers change or read it under the object lock.
 * Setters check their input first and then write members, so a refused call leaves the channel as
 * it was. Those that touch 3D state, pan or mode finish by handing the channel to the system's
 * Evaluate3D, which must come after the members are written. Seeking and looping are also passed
 * to the sound's stream when it has one. Public methods call each other while holding the lock, so
 * the lock has to be one that the same thread can take again.
 */
#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>
#include <cmath>

#include "Kits/FMOD/FMODInternal.h"
#include "Kits/FMOD/FMODStream.h"

namespace FMOD
{
// Only the flag is cleared. The sound, position and settings stay in place, so the getters still
// answer from them after a stop.
FMOD_RESULT Channel::stop()
{
    KIT_OBJECT_LOCK();
    m_Playing = false;
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* playing) const
{
    KIT_OBJECT_LOCK();
    return Answer(playing, m_Playing);
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    KIT_OBJECT_LOCK();
    m_Paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused) const
{
    KIT_OBJECT_LOCK();
    return Answer(paused, m_Paused);
}

FMOD_RESULT Channel::setVolume(float volume)
{
    KIT_OBJECT_LOCK();
    // Must come before the clamp: std::max(0.0f, NaN) gives 0, which would silence the channel and
    // report success. Finite negatives are clamped rather than refused, so -0.5 is stored as 0,
    // and there is no upper limit.
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    m_Volume = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume) const
{
    KIT_OBJECT_LOCK();
    return Answer(volume, m_Volume);
}

FMOD_RESULT Channel::setPitch(float pitch)
{
    KIT_OBJECT_LOCK();
    // Being finite is the only condition, so zero and negative pitches are stored as given.
    if (!std::isfinite(pitch))
        return FMOD_ERR_INVALID_PARAM;
    m_Pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPitch(float* pitch) const
{
    KIT_OBJECT_LOCK();
    return Answer(pitch, m_Pitch);
}

FMOD_RESULT Channel::setPosition(uint32_t frames)
{
    KIT_OBJECT_LOCK();
    if (m_Sound == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Valid positions run from 0 to Frames() - 1: a sound of 48000 frames takes 47999 but refuses
    // 48000, and an empty sound refuses every position.
    if (frames >= m_Sound->Frames())
        return FMOD_ERR_INVALID_PARAM;
    // One seek at a time: the stream has not begun to fill from the last one yet.
    if (m_Sound->m_Stream != nullptr && m_Sound->m_Stream->RestartPendingElsewhere(frames))
        return FMOD_ERR_NOTREADY;
    // Written only once all the refusals are past, so a failed seek moves neither the channel nor
    // its stream.
    m_Position = double(frames);
    // A stream's timeline begins again there.
    if (m_Sound->m_Stream != nullptr)
        m_Sound->m_Stream->Restart(frames);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(uint32_t position, FMOD_TIMEUNIT unit)
{
    KIT_OBJECT_LOCK();
    if (unit == FMOD_TIMEUNIT_PCM)
        return setPosition(position);
    // One test covers two errors, and a missing sound takes precedence over a bad unit or
    // frequency.
    if (unit != FMOD_TIMEUNIT_MS || m_Sound == nullptr || m_Sound->Frequency() <= 0)
        return m_Sound == nullptr ? FMOD_ERR_INVALID_HANDLE : FMOD_ERR_INVALID_PARAM;
    // Worked out in double and held in 64 bits because a large millisecond count can exceed 32
    // bits of frames; the next line refuses those. At 44100 Hz, 1500 ms becomes 66150 frames, and
    // 1 ms becomes 44.1, cut to 44.
    const uint64_t frames = uint64_t(double(position) * double(m_Sound->Frequency()) / 1000.0);
    return frames > UINT32_MAX ? FMOD_ERR_INVALID_PARAM : setPosition(uint32_t(frames));
}

FMOD_RESULT Channel::getPosition(uint32_t* position, FMOD_TIMEUNIT unit) const
{
    KIT_OBJECT_LOCK();
    // Handled before the sound is looked at, since a PCM position can be read with no sound
    // attached.
    if (unit == FMOD_TIMEUNIT_PCM)
        return getPosition(position);
    if (unit != FMOD_TIMEUNIT_MS || position == nullptr || m_Sound == nullptr || m_Sound->Frequency() <= 0)
        return m_Sound == nullptr ? FMOD_ERR_INVALID_HANDLE : FMOD_ERR_INVALID_PARAM;
    // The inner call fails only on a null pointer, so its result needs no check here. The
    // conversion back also rounds down: 44 frames at 44100 Hz is 0.998 ms and is reported as 0.
    uint32_t frames = 0;
    getPosition(&frames);
    *position = uint32_t(double(frames) * 1000.0 / double(m_Sound->Frequency()));
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(uint32_t* frames) const
{
    KIT_OBJECT_LOCK();
    if (frames == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // A looping stream's timeline runs on past the sound's end.
    const uint64_t at = uint64_t(m_Position);
    // A stream of 48000 frames whose m_Position has reached 100000 reports 100000 % 48000 = 4000.
    // The length > 0 test below keeps an empty stream from dividing by zero. Sounds without a
    // stream report the position unwrapped.
    const uint32_t length = m_Sound != nullptr ? m_Sound->Frames() : 0;
    *frames = uint32_t(m_Sound != nullptr && m_Sound->m_Stream != nullptr && length > 0 ? at % length : at);
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group)
{
    KIT_OBJECT_LOCK();
    // A null group means the system's master group, not "no group".
    m_Group = group != nullptr ? group : m_System->m_Master;
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group) const
{
    KIT_OBJECT_LOCK();
    return Answer(group, m_Group);
}

FMOD_RESULT Channel::setDelay(uint64_t startClock)
{
    KIT_OBJECT_LOCK();
    // The same member that the typed overload reaches through FMOD_DELAYTYPE_DSPCLOCK_START, so
    // the two overwrite each other.
    m_StartClock = startClock;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(uint64_t* startClock) const
{
    KIT_OBJECT_LOCK();
    return Answer(startClock, m_StartClock);
}

// Shared tail of the single-value setters. It takes no lock itself, so callers must already hold
// it. They pass the range test as a comparison that is false for NaN, which is how NaN gets
// refused.
FMOD_RESULT Channel::Set3DSetting(float& setting, float value, bool inRange)
{
    if (!inRange)
        return FMOD_ERR_INVALID_PARAM;
    setting = value;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

// Maps a delay type to the member that holds it, so the typed setter and getter agree on the
// choice. Null means an unknown type. The pointer leads into the channel, so use it only under the
// lock.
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
    KIT_OBJECT_LOCK();
    // The halves are joined below as high * 2^32 + low: high 1 and low 5 give 4294967301. Widening
    // high before the shift matters, because shifting a 32-bit value by 32 is undefined.
    uint64_t* clock = DelayClock(type);
    if (clock == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *clock = (uint64_t(high) << 32) | low;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low) const
{
    KIT_OBJECT_LOCK();
    // DelayClock is not const because the setter writes through its result; here the clock is only
    // read.
    const uint64_t* clock = const_cast<Channel*>(this)->DelayClock(type);
    if (clock == nullptr || high == nullptr || low == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *high = unsigned(*clock >> 32);
    *low = unsigned(*clock & 0xffffffffu);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    KIT_OBJECT_LOCK();
    // Phrased as "not all in range" so that a NaN in any argument fails. Equal inside and outside
    // angles are allowed.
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
    KIT_OBJECT_LOCK();
    AnswerIfAsked(insideAngle, m_ConeInside);
    AnswerIfAsked(outsideAngle, m_ConeOutside);
    AnswerIfAsked(outsideVolume, m_ConeOutsideVolume);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DConeOrientation(const FMOD_VECTOR* orientation)
{
    KIT_OBJECT_LOCK();
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_ConeOrientation = *orientation;
    // The attenuation is worked out again (the rolloff callback is asked again).
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation) const
{
    KIT_OBJECT_LOCK();
    return Answer(orientation, m_ConeOrientation);
}

FMOD_RESULT Channel::setMute(bool mute)
{
    KIT_OBJECT_LOCK();
    // Kept apart from m_Volume, so getVolume still returns the set volume while muted.
    m_Mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMute(bool* mute) const
{
    KIT_OBJECT_LOCK();
    return Answer(mute, m_Mute);
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound) const
{
    KIT_OBJECT_LOCK();
    return Answer(sound, m_Sound);
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    KIT_OBJECT_LOCK();
    // Each pair of mode bits is handled separately. If neither bit is given the old choice stays,
    // and if both are given the first one tested wins.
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
    KIT_OBJECT_LOCK();
    // The mask is rebuilt from three flags, so it carries one choice from each pair rather than
    // the bits last passed to setMode. After setMode(FMOD_3D) on a looping channel, the answer
    // still includes FMOD_LOOP_NORMAL.
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = (m_Loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) | (m_3D ? FMOD_3D : FMOD_2D) |
            (m_LinearRolloff ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPriority(int priority)
{
    KIT_OBJECT_LOCK();
    // Both ends are included, giving 0 through 256.
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    m_Priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int* priority) const
{
    KIT_OBJECT_LOCK();
    return Answer(priority, m_Priority);
}

FMOD_RESULT Channel::isVirtual(bool* isVirtual) const
{
    KIT_OBJECT_LOCK();
    // m_Virtual can stay set after stop(), so it counts only while the channel is playing.
    return Answer(isVirtual, m_Playing && m_Virtual);
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity)
{
    KIT_OBJECT_LOCK();
    // Both vectors are checked before either is stored, so a bad velocity cannot leave a new
    // position behind. A null pointer keeps the current value.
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
    KIT_OBJECT_LOCK();
    AnswerIfAsked(position, m_3DPosition);
    AnswerIfAsked(velocity, m_3DVelocity);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    KIT_OBJECT_LOCK();
    // The negated comparisons refuse NaN. An infinite minimum is caught too, since the maximum
    // must be at least as large and also finite.
    if (!(minDistance >= 0) || !(maxDistance >= minDistance) || !std::isfinite(maxDistance))
        return FMOD_ERR_INVALID_PARAM;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance) const
{
    KIT_OBJECT_LOCK();
    AnswerIfAsked(minDistance, m_MinDistance);
    AnswerIfAsked(maxDistance, m_MaxDistance);
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    KIT_OBJECT_LOCK();
    return Set3DSetting(m_PanLevel, level, level >= 0 && level <= 1);
}

FMOD_RESULT Channel::get3DPanLevel(float* level) const
{
    KIT_OBJECT_LOCK();
    return Answer(level, m_PanLevel);
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    KIT_OBJECT_LOCK();
    return Set3DSetting(m_DopplerLevel, level, level >= 0 && level <= 5);
}

FMOD_RESULT Channel::get3DDopplerLevel(float* level) const
{
    KIT_OBJECT_LOCK();
    return Answer(level, m_DopplerLevel);
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    KIT_OBJECT_LOCK();
    return Set3DSetting(m_Spread, angle, angle >= 0 && angle <= 360);
}

FMOD_RESULT Channel::get3DSpread(float* angle) const
{
    KIT_OBJECT_LOCK();
    return Answer(angle, m_Spread);
}

FMOD_RESULT Channel::setPan(float pan)
{
    KIT_OBJECT_LOCK();
    // Pan uses the same helper as the 3D settings, so changing it also runs Evaluate3D.
    return Set3DSetting(m_Pan, pan, pan >= -1 && pan <= 1);
}

FMOD_RESULT Channel::getPan(float* pan) const
{
    KIT_OBJECT_LOCK();
    return Answer(pan, m_Pan);
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    KIT_OBJECT_LOCK();
    // Only Room and Direct are range checked, each from -10000 to 1000; the other fields are
    // copied as given.
    if (properties == nullptr || properties->Room < -10000 || properties->Room > 1000 || properties->Direct < -10000 ||
        properties->Direct > 1000)
        return FMOD_ERR_INVALID_PARAM;
    m_Reverb = *properties;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const
{
    KIT_OBJECT_LOCK();
    return Answer(properties, m_Reverb);
}

// Refused only when the sound is gone and the channel is not playing. A channel halted by stop()
// keeps its sound, so it still accepts a callback.
FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    KIT_OBJECT_LOCK();
    // A voice that has ended is told nothing more.
    if (m_Sound == nullptr && !m_Playing)
        return FMOD_ERR_INVALID_HANDLE;
    m_Callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::setUserData(void* data)
{
    KIT_OBJECT_LOCK();
    m_UserData = data;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** data) const
{
    KIT_OBJECT_LOCK();
    return Answer(data, m_UserData);
}
} // namespace FMOD

#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>
#include <cmath>

#include "Kits/FMOD/FMODInternal.h"
#include "Kits/FMOD/FMODStream.h"

namespace FMOD
{
FMOD_RESULT Channel::stop()
{
    KIT_OBJECT_LOCK();
    m_Playing = false;
    return FMOD_OK;
}

FMOD_RESULT Channel::isPlaying(bool* playing) const
{
    KIT_OBJECT_LOCK();
    if (playing == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *playing = m_Playing;
    return FMOD_OK;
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
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = m_Paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::setVolume(float volume)
{
    KIT_OBJECT_LOCK();
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_PARAM;
    m_Volume = std::max(0.0f, volume);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume) const
{
    KIT_OBJECT_LOCK();
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = m_Volume;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPitch(float pitch)
{
    KIT_OBJECT_LOCK();
    if (!std::isfinite(pitch))
        return FMOD_ERR_INVALID_PARAM;
    m_Pitch = pitch;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPitch(float* pitch) const
{
    KIT_OBJECT_LOCK();
    if (pitch == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pitch = m_Pitch;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPosition(uint32_t frames)
{
    KIT_OBJECT_LOCK();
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
    KIT_OBJECT_LOCK();
    if (unit == FMOD_TIMEUNIT_PCM)
        return setPosition(position);
    if (unit != FMOD_TIMEUNIT_MS || m_Sound == nullptr || m_Sound->Frequency() <= 0)
        return m_Sound == nullptr ? FMOD_ERR_INVALID_HANDLE : FMOD_ERR_INVALID_PARAM;
    const uint64_t frames = uint64_t(double(position) * double(m_Sound->Frequency()) / 1000.0);
    return frames > UINT32_MAX ? FMOD_ERR_INVALID_PARAM : setPosition(uint32_t(frames));
}

FMOD_RESULT Channel::getPosition(uint32_t* position, FMOD_TIMEUNIT unit) const
{
    KIT_OBJECT_LOCK();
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
    KIT_OBJECT_LOCK();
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
    KIT_OBJECT_LOCK();
    m_Group = group != nullptr ? group : m_System->m_Master;
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** group) const
{
    KIT_OBJECT_LOCK();
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = m_Group;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(uint64_t startClock)
{
    KIT_OBJECT_LOCK();
    m_StartClock = startClock;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(uint64_t* startClock) const
{
    KIT_OBJECT_LOCK();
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
    KIT_OBJECT_LOCK();
    uint64_t* clock = DelayClock(type);
    if (clock == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *clock = (uint64_t(high) << 32) | low;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low) const
{
    KIT_OBJECT_LOCK();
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
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *orientation = m_ConeOrientation;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMute(bool mute)
{
    KIT_OBJECT_LOCK();
    m_Mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMute(bool* mute) const
{
    KIT_OBJECT_LOCK();
    if (mute == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mute = m_Mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound) const
{
    KIT_OBJECT_LOCK();
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = m_Sound;
    return FMOD_OK;
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    KIT_OBJECT_LOCK();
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
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = (m_Loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) | (m_3D ? FMOD_3D : FMOD_2D) |
            (m_LinearRolloff ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPriority(int priority)
{
    KIT_OBJECT_LOCK();
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    m_Priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int* priority) const
{
    KIT_OBJECT_LOCK();
    if (priority == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *priority = m_Priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::isVirtual(bool* isVirtual) const
{
    KIT_OBJECT_LOCK();
    if (isVirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isVirtual = m_Playing && m_Virtual;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity)
{
    KIT_OBJECT_LOCK();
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
    if (position != nullptr)
        *position = m_3DPosition;
    if (velocity != nullptr)
        *velocity = m_3DVelocity;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    KIT_OBJECT_LOCK();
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
    if (minDistance != nullptr)
        *minDistance = m_MinDistance;
    if (maxDistance != nullptr)
        *maxDistance = m_MaxDistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    KIT_OBJECT_LOCK();
    if (!(level >= 0 && level <= 1))
        return FMOD_ERR_INVALID_PARAM;
    m_PanLevel = level;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DPanLevel(float* level) const
{
    KIT_OBJECT_LOCK();
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = m_PanLevel;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    KIT_OBJECT_LOCK();
    if (!(level >= 0 && level <= 5))
        return FMOD_ERR_INVALID_PARAM;
    m_DopplerLevel = level;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DDopplerLevel(float* level) const
{
    KIT_OBJECT_LOCK();
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = m_DopplerLevel;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    KIT_OBJECT_LOCK();
    if (!(angle >= 0 && angle <= 360))
        return FMOD_ERR_INVALID_PARAM;
    m_Spread = angle;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DSpread(float* angle) const
{
    KIT_OBJECT_LOCK();
    if (angle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *angle = m_Spread;
    return FMOD_OK;
}

FMOD_RESULT Channel::setPan(float pan)
{
    KIT_OBJECT_LOCK();
    if (!(pan >= -1 && pan <= 1))
        return FMOD_ERR_INVALID_PARAM;
    m_Pan = pan;
    m_System->Evaluate3D(*this);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPan(float* pan) const
{
    KIT_OBJECT_LOCK();
    if (pan == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pan = m_Pan;
    return FMOD_OK;
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties)
{
    KIT_OBJECT_LOCK();
    if (properties == nullptr || properties->Room < -10000 || properties->Room > 1000 || properties->Direct < -10000 ||
        properties->Direct > 1000)
        return FMOD_ERR_INVALID_PARAM;
    m_Reverb = *properties;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const
{
    KIT_OBJECT_LOCK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = m_Reverb;
    return FMOD_OK;
}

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
    if (data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *data = m_UserData;
    return FMOD_OK;
}
} // namespace FMOD

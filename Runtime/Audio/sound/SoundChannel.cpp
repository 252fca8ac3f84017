#include "Runtime/Audio/sound/SoundChannel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

FMOD_RESULT SoundChannelInstance::setPaused(bool paused)
{
    m_Paused = paused;
    return m_Voice != nullptr ? m_Voice->setPaused(paused) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getPaused(bool* paused) const
{
    if (m_Voice != nullptr)
        return m_Voice->getPaused(paused);
    *paused = m_Paused;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setVolume(float volume)
{
    m_Volume = volume;
    return m_Voice != nullptr ? m_Voice->setVolume(volume) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getVolume(float* volume) const
{
    if (m_Voice != nullptr)
        return m_Voice->getVolume(volume);
    *volume = m_Volume;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPitch(float pitch)
{
    m_Pitch = pitch;
    m_Recorded |= kHasPitch;
    return m_Voice != nullptr ? m_Voice->setPitch(pitch) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setMode(FMOD_MODE mode)
{
    m_Mode = mode;
    m_Recorded |= kHasMode;
    return m_Voice != nullptr ? m_Voice->setMode(mode) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    m_Priority = priority;
    m_Recorded |= kHasPriority;
    return m_Voice != nullptr ? m_Voice->setPriority(priority) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    m_Group = group;
    m_Recorded |= kHasGroup;
    return m_Voice != nullptr ? m_Voice->setChannelGroup(group) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setDelay(uint64_t startClock)
{
    m_Delay = startClock;
    m_Recorded |= kHasDelay;
    return m_Voice != nullptr ? m_Voice->setDelay(startClock) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getDelay(uint64_t* startClock) const
{
    if (m_Voice != nullptr)
        return m_Voice->getDelay(startClock);
    *startClock = m_Delay;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPosition(uint32_t frames)
{
    m_Position = frames;
    m_Recorded |= kHasPosition;
    return m_Voice != nullptr ? m_Voice->setPosition(frames) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getPosition(uint32_t* frames) const
{
    if (m_Voice != nullptr)
        return m_Voice->getPosition(frames);
    *frames = m_Position;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity)
{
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
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    m_Recorded |= kHasMinMax;
    return m_Voice != nullptr ? ApplyMinMaxDistance() : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::ApplyMinMaxDistance()
{
    const float minimum = m_MinDistance > 0 ? std::min(m_MinDistance, FLT_MAX) : 0.0f;
    const float maximum = m_MaxDistance >= minimum ? std::min(m_MaxDistance, FLT_MAX) : minimum;
    return m_Voice->set3DMinMaxDistance(minimum, maximum);
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    Record(m_PanLevel, kHasPanLevel, level);
    return m_Voice != nullptr ? m_Voice->set3DPanLevel(Clamped(level, 0, 1)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float level)
{
    Record(m_DopplerLevel, kHasDopplerLevel, level);
    return m_Voice != nullptr ? m_Voice->set3DDopplerLevel(Clamped(level, 0, 5)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float angle)
{
    Record(m_Spread, kHasSpread, angle);
    return m_Voice != nullptr ? m_Voice->set3DSpread(Clamped(angle, 0, 360)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    Record(m_Pan, kHasPan, pan);
    return m_Voice != nullptr ? m_Voice->setPan(std::isnan(pan) ? 0.0f : Clamped(pan, -1, 1)) : FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    if (m_Voice != nullptr && !m_Stopped)
        return m_Voice->isVirtual(isVirtual);
    *isVirtual = true;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing) const
{
    if (m_Voice != nullptr && !m_Stopped)
        return m_Voice->isPlaying(playing);
    *playing = !m_Stopped;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::stop()
{
    m_Stopped = true;
    return m_Voice != nullptr ? m_Voice->stop() : FMOD_OK;
}

bool SoundChannelInstance::HasEnded() const
{
    bool playing = false;
    return m_Stopped || (m_Voice != nullptr && (m_Voice->isPlaying(&playing) != FMOD_OK || !playing));
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* voice)
{
    m_Voice = voice;
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    // The order the kit needs: the mode before the position it bounds, the group before the start
    // delay that its clock counts, the place before the distances, the pause last so that the
    // voice starts with every setting.
    if ((m_Recorded & kHasMode) != 0)
        m_Voice->setMode(m_Mode);
    if ((m_Recorded & kHasPosition) != 0)
        m_Voice->setPosition(m_Position);
    if ((m_Recorded & kHasGroup) != 0)
        m_Voice->setChannelGroup(m_Group);
    if ((m_Recorded & kHasPriority) != 0)
        m_Voice->setPriority(m_Priority);
    if ((m_Recorded & kHasDelay) != 0)
        m_Voice->setDelay(m_Delay);
    if ((m_Recorded & (kHas3DPosition | kHas3DVelocity)) != 0)
        m_Voice->set3DAttributes((m_Recorded & kHas3DPosition) != 0 ? &m_3DPosition : nullptr,
                                 (m_Recorded & kHas3DVelocity) != 0 ? &m_3DVelocity : nullptr);
    if ((m_Recorded & kHasMinMax) != 0)
        ApplyMinMaxDistance();
    // The bound setters give the kit the recorded values within its ranges.
    if ((m_Recorded & kHasPan) != 0)
        setPan(m_Pan);
    if ((m_Recorded & kHasPanLevel) != 0)
        set3DPanLevel(m_PanLevel);
    if ((m_Recorded & kHasDopplerLevel) != 0)
        set3DDopplerLevel(m_DopplerLevel);
    if ((m_Recorded & kHasSpread) != 0)
        set3DSpread(m_Spread);
    m_Voice->setVolume(m_Volume);
    if ((m_Recorded & kHasPitch) != 0)
        m_Voice->setPitch(m_Pitch);
    m_Voice->setPaused(m_Paused);
}

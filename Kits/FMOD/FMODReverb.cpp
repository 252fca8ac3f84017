/*
 * Keeps one reverb's position, distance range, properties and active flag, and hands them back on
 * request. Nothing is computed here: setters store a value and getters copy it out, each after
 * KIT_OBJECT_LOCK. The system finds the object through its m_Reverbs list, which release takes it
 * off before deleting it.
 */
#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>

#include "Kits/FMOD/FMODInternal.h"

namespace FMOD
{
FMOD_RESULT Reverb::release()
{
    KIT_OBJECT_LOCK();
    std::vector<Reverb*>& reverbs = m_System->m_Reverbs;
    // Must come before the delete, or the system's list would keep a pointer to a dead object.
    reverbs.erase(std::remove(reverbs.begin(), reverbs.end(), this), reverbs.end());
    m_System = nullptr;
    delete this;
    return FMOD_OK;
}

FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float minDistance, float maxDistance)
{
    KIT_OBJECT_LOCK();
    // The comparisons are negated so that a NaN fails them too. All checks precede the first
    // store, so a refused call changes nothing.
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
    KIT_OBJECT_LOCK();
    AnswerIfAsked(position, m_Position);
    AnswerIfAsked(minDistance, m_MinDistance);
    AnswerIfAsked(maxDistance, m_MaxDistance);
    return FMOD_OK;
}

FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    KIT_OBJECT_LOCK();
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    m_Properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties) const
{
    KIT_OBJECT_LOCK();
    return Answer(properties, m_Properties);
}

FMOD_RESULT Reverb::setActive(bool active)
{
    KIT_OBJECT_LOCK();
    m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getActive(bool* active) const
{
    KIT_OBJECT_LOCK();
    return Answer(active, m_Active);
}
} // namespace FMOD

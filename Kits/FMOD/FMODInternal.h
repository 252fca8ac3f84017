#pragma once
// What the kit's objects share inside the kit and callers never see: the lock every object of a
// system answers under, and small sums that more than one of them does.
#include <cmath>
#include <mutex>

#include "Kits/FMOD/FMODSystem.h"

// An object of the system (voice, group, unit, reverb) answers only while its system is there, under the
// system's lock.
#define KIT_OBJECT_LOCK()                                                                                              \
    if (m_System == nullptr)                                                                                           \
        return FMOD_ERR_INVALID_HANDLE;                                                                                \
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Mutex)

namespace FMOD
{
// A query's answer, into the caller's pointer: without one it is a bad parameter.
template<class Out, class Value>
inline FMOD_RESULT Answer(Out* out, const Value& value)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = value;
    return FMOD_OK;
}

// One answer of a query that gives several, into its pointer when the caller gave one.
template<class Out, class Value>
inline void AnswerIfAsked(Out* out, const Value& value)
{
    if (out != nullptr)
        *out = value;
}

inline bool IsFinite(const FMOD_VECTOR& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A level in millibels as a gain (-10000 and below: silence).
inline float ReverbLevelGain(int millibels)
{
    return millibels <= -10000 ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f);
}
} // namespace FMOD

/*
 * Sets and reads the mix level of one connection, under the system's mutex once the connection
 * knows its system.
 */
#include "Kits/FMOD/FMODSystem.h"

#include "Kits/FMOD/FMODInternal.h"

namespace FMOD
{
FMOD_RESULT DSPConnection::setMix(float volume)
{
    // Only NaN and infinity are refused; negative and large levels are stored as given.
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
} // namespace FMOD

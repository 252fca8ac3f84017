#include "Kits/FMOD/FMODSystem.h"

#include <algorithm>
#include <cstring>

namespace FMOD
{
FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    m_Output = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output) const
{
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = m_Output;
    return FMOD_OK;
}

FMOD_RESULT System::getNumDrivers(int* count) const
{
    if (count == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *count = static_cast<int>(m_DriverNames.size());
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int nameLength, FMOD_GUID* guid) const
{
    if (id < 0 || static_cast<size_t>(id) >= m_DriverNames.size())
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr && nameLength > 0)
    {
        const std::string& driver = m_DriverNames[static_cast<size_t>(id)];
        const size_t length = std::min(driver.size(), static_cast<size_t>(nameLength - 1));
        memcpy(name, driver.data(), length);
        name[length] = '\0';
    }
    if (guid != nullptr)
        memset(guid, 0, sizeof(*guid));
    return FMOD_OK;
}
} // namespace FMOD

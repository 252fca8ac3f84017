/*
 * Compares the hashed facts of a device-info event with those kept from the last call, and pays
 * for the full collection only when a fact differs and the hash does too.
 */
#include "Runtime/Telemetry/Connect/DeviceInfoUpdater.h"

#include "Runtime/Telemetry/Connect/DeviceInfoEvent.h"

namespace TavloEngine
{
namespace Connect
{
void DeviceInfoUpdater::Reset()
{
    m_OperatingSystem.clear();
    m_AppVersion.clear();
    m_EngineVersion.clear();
    m_Rooted = 0;
    m_Debug = 0;
}

uint32_t DeviceInfoUpdater::LookForAppChanges(DeviceInfoEvent& event, uint32_t previousHash)
{
    const DeviceInfoEvent::DeviceInfo& info = event.m_Info;
    const bool changed = m_OperatingSystem != info.os_ver || m_AppVersion != info.app_ver ||
                         m_EngineVersion != info.engine_ver || m_Rooted != uint8_t(info.rooted_jailbroken) ||
                         m_Debug != uint8_t(info.debug_build);
    // Stored before the hash test, so a repeated call with the same facts stops at the comparison,
    // whatever hash the caller passes.
    m_OperatingSystem = info.os_ver;
    m_AppVersion = info.app_ver;
    m_EngineVersion = info.engine_ver;
    m_Rooted = uint8_t(info.rooted_jailbroken);
    m_Debug = uint8_t(info.debug_build);
    if (!changed || info.device_info_hash == previousHash)
        return previousHash;
    event.CollectExtraInfo();
    return info.device_info_hash;
}

} // namespace Connect
} // namespace TavloEngine

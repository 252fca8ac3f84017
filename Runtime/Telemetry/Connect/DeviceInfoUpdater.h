#pragma once
// DeviceInfoUpdater: decides whether the installation changed since the facts it last saw in this
// process (operating system, application and engine versions, rooted and debug flags) and, only
// then, has the device-info event collect its full description. Owned by the connect client.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

namespace TavloEngine
{
namespace Connect
{
class DeviceInfoEvent;

class DeviceInfoUpdater
{
public:
    void Reset();
    // The previous hash when nothing compared changed or the event's hash equals it; otherwise
    // collects the event's full description and answers its hash.
    uint32_t LookForAppChanges(DeviceInfoEvent& event, uint32_t previousHash);

private:
    core::string m_OperatingSystem;
    core::string m_AppVersion;
    core::string m_EngineVersion;
    uint8_t m_Rooted = 0;
    uint8_t m_Debug = 0;
};

} // namespace Connect
} // namespace TavloEngine

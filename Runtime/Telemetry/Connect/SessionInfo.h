#pragma once
// ConnectSessionInfo: the header of every telemetry session, the identifiers the upload pipeline
// stores and sends with the session's events. The connect client fills it; not thread-safe.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

namespace TavloEngine
{
namespace Connect
{
struct ConnectSessionInfo
{
    core::string m_AppId;
    core::string m_UserId;
    uint64_t m_SessionId = 0;
    // "u" followed by the engine version.
    core::string m_EngineVersion;
    bool m_DebugDevice = false;
    core::string m_Platform;
    uint32_t m_PlatformId = 0;
    core::string m_LocalProjectId;
    core::string m_DeviceId;

    // One compact object: "appid", "userid", "sessionid", "sdk_ver", "debug_device" (only when
    // set), "platform", "platformid", "localprojectid" and "deviceid" (only when not empty).
    void ToJsonString(core::string& out) const;
};

} // namespace Connect
} // namespace TavloEngine

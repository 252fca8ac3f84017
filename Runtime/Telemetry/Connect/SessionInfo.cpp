#include "Runtime/Telemetry/Connect/SessionInfo.h"

#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine
{
namespace Connect
{
void ConnectSessionInfo::ToJsonString(core::string& out) const
{
    // The writer takes its values by reference; a copy keeps this query const.
    ConnectSessionInfo info = *this;
    JSONWrite writer(kNoTransferInstructionFlags);
    writer.Transfer(info.m_AppId, "appid");
    writer.Transfer(info.m_UserId, "userid");
    writer.Transfer(info.m_SessionId, "sessionid");
    writer.Transfer(info.m_EngineVersion, "sdk_ver");
    if (info.m_DebugDevice)
        writer.Transfer(info.m_DebugDevice, "debug_device");
    writer.Transfer(info.m_Platform, "platform");
    writer.Transfer(info.m_PlatformId, "platformid");
    if (!info.m_LocalProjectId.empty())
        writer.Transfer(info.m_LocalProjectId, "localprojectid");
    if (!info.m_DeviceId.empty())
        writer.Transfer(info.m_DeviceId, "deviceid");
    out.clear();
    writer.OutputToString(out, false);
}

} // namespace Connect
} // namespace TavloEngine

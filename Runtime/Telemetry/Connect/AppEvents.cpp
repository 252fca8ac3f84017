#include "Runtime/Telemetry/Connect/AppEvents.h"

#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine
{
namespace Connect
{
using CloudWebService::CloudEventFlags;
using CloudWebService::CloudServiceEvent;

AppRunningEvent::AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration,
                                 uint32_t userDuration)
    : CloudServiceEvent("appRunning", CloudWebService::kCloudEventFlagNone), m_Duration(duration),
      m_FocusDuration(focusDuration), m_PlayDuration(playDuration), m_UserDuration(userDuration)
{
}

void AppRunningEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    writer.Transfer(m_Duration, "duration");
    if (m_FocusDuration != 0)
        writer.Transfer(m_FocusDuration, "focus_duration");
    if (m_PlayDuration != 0)
        writer.Transfer(m_PlayDuration, "play_duration");
    if (m_UserDuration != 0)
        writer.Transfer(m_UserDuration, "user_duration");
    writer.Transfer(m_LocalTimeOffset, "local_time_offset");
}

AppStartEvent::AppStartEvent() : CloudServiceEvent("appStart", CloudWebService::kCloudEventFlagHighPriority)
{
}

AppStopEvent::AppStopEvent() : CloudServiceEvent("appStop", CloudWebService::kCloudEventFlagHighPriority)
{
}

AppInstallEvent::AppInstallEvent() : AppInstallEvent("appInstall", CloudWebService::kCloudEventFlagHighPriority)
{
}

AppInstallEvent::AppInstallEvent(const char* name, CloudEventFlags flags) : CloudServiceEvent(name, flags)
{
}

void AppInstallEvent::ToJsonString(JSONWrite& writer)
{
    CloudServiceEvent::ToJsonString(writer);
    if (!m_EngineVersion.empty())
        writer.Transfer(m_EngineVersion, "tavlo_ver");
    if (!m_AppVersion.empty())
        writer.Transfer(m_AppVersion, "app_ver");
}

AppUpdateEvent::AppUpdateEvent() : AppInstallEvent("appUpdate", CloudWebService::kCloudEventFlagHighPriority)
{
}

} // namespace Connect
} // namespace TavloEngine

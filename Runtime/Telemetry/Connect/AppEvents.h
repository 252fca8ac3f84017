#pragma once
// The events that report the application's life: started, stopped, still running (with its time
// counters), installed and updated. Short-lived values: the connect client builds one, turns it
// into its envelope and drops it.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"

namespace TavloEngine
{
namespace Connect
{
class AppRunningEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration, uint32_t userDuration);
    ~AppRunningEvent() override = default;
    // "duration" and "local_time_offset" always; the other durations only when not 0.
    using CloudWebService::CloudServiceEvent::ToJsonString;
    void ToJsonString(JSONWrite& writer) override;

    uint32_t m_Duration;
    uint32_t m_FocusDuration;
    uint32_t m_PlayDuration;
    uint32_t m_UserDuration;
    // Milliseconds, negative east of Greenwich; the client sets it before queuing.
    int32_t m_LocalTimeOffset = 0;
};

class AppStartEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppStartEvent();
    ~AppStartEvent() override = default;
};

class AppStopEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppStopEvent();
    ~AppStopEvent() override = default;
};

class AppInstallEvent : public CloudWebService::CloudServiceEvent
{
public:
    AppInstallEvent();
    AppInstallEvent(const char* name, CloudWebService::CloudEventFlags flags);
    ~AppInstallEvent() override = default;
    // Each version only when not empty: an update names just what changed.
    using CloudWebService::CloudServiceEvent::ToJsonString;
    void ToJsonString(JSONWrite& writer) override;

    core::string m_EngineVersion;
    core::string m_AppVersion;
};

class AppUpdateEvent : public AppInstallEvent
{
public:
    AppUpdateEvent();
    ~AppUpdateEvent() override = default;
};

} // namespace Connect
} // namespace TavloEngine

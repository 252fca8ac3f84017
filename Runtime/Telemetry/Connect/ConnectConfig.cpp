#include "Runtime/Telemetry/Connect/ConnectConfig.h"

#include <strings.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Web/JSONRead.h"

namespace TavloEngine
{
namespace Connect
{
const int32_t kDefaultNetworkTimeout[6] = {1, 2, 30, 60, 120, 300};

namespace
{
// Deployment settings: the hosts of the collection and configuration services.
const char kDefaultEventsEndPoint[] = "https://events.tavlo-cloud.example/v1/events";
const char kDefaultEventsNewEndPoint[] = "https://collect.tavlo-cloud.example/v1/events";
const char kDefaultConfigEndPoint[] = "https://config.tavlo-cloud.example";

// Reads an endpoint into a temporary and keeps it only when it names an http(s) destination.
void TransferEndpoint(JSONRead& reader, TavloStr& endpoint, const char* name)
{
    TavloStr candidate;
    reader.Transfer(candidate, name);
    if (!reader.DidReadLastProperty())
        return;
    if (IsHttpEndpoint(candidate))
        endpoint = candidate;
    else
        WarningString(Format("Ignoring the configuration's %s: not an http or https URL", name).c_str());
}
} // namespace

bool IsHttpEndpoint(const TavloStr& url)
{
    size_t hostStart = 0;
    if (url.size() > 7 && strncasecmp(url.c_str(), "http://", 7) == 0)
        hostStart = 7;
    else if (url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0)
        hostStart = 8;
    else
        return false;
    // A host is needed (not a port, user part or path alone), and control characters or spaces
    // have no place in a destination.
    const char first = url[hostStart];
    if (first == '/' || first == '?' || first == '#' || first == ':' || first == '@' || first == '\\')
        return false;
    for (const char c : url)
    {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

void ConnectConfig::GroupingConfig::ResetValues()
{
    max_num_in_queue = 300;
    max_num_in_group = 30;
    min_wait_num_in_group = 1;
    max_timeout_in_sec = 300;
    archived_session_expiry_time_in_sec = 2592000;
    max_continuous_request = 20;
    max_continuous_request_timeout_in_sec = 60;
}

void ConnectConfig::GroupingConfig::Transfer(JSONRead& reader)
{
    reader.Transfer(max_num_in_queue, "max_num_in_queue");
    reader.Transfer(max_num_in_group, "max_num_in_group");
    reader.Transfer(min_wait_num_in_group, "min_wait_num_in_group");
    reader.Transfer(max_timeout_in_sec, "max_timeout_in_sec");
    reader.Transfer(archived_session_expiry_time_in_sec, "archived_session_expiry_time_in_sec");
    reader.Transfer(max_continuous_request, "max_continuous_request");
    reader.Transfer(max_continuous_request_timeout_in_sec, "max_continuous_request_timeout_in_sec");
}

ConnectConfig::SessionConfig::SessionConfig() : dispatch_retry_in_sec(kMemCloudService)
{
    ResetValues();
}

void ConnectConfig::SessionConfig::ResetValues()
{
    resume_timeout_in_sec = 1800;
    dispatch_retry_in_sec.clear();
    dispatch_retry_in_sec.assign(kDefaultNetworkTimeout, kDefaultNetworkTimeout + 6);
    grouping.ResetValues();
}

void ConnectConfig::SessionConfig::RestoreNetworkRetryTimeoutConfig(const dynamic_array<int32_t>& timeouts)
{
    const size_t count = timeouts.size() < kMaxNetworkRetryEntries ? timeouts.size() : kMaxNetworkRetryEntries;
    dynamic_array<int32_t> kept(kMemCloudService);
    for (size_t i = 0; i < count; ++i)
    {
        if (timeouts[i] != 0)
            kept.push_back(timeouts[i]);
    }
    if (!kept.empty())
        dispatch_retry_in_sec = kept;
}

void ConnectConfig::SessionConfig::Transfer(JSONRead& reader)
{
    int32_t resumeTimeout = 0;
    reader.Transfer(resumeTimeout, "resume_timeout_in_sec");
    if (resumeTimeout != 0)
        resume_timeout_in_sec = resumeTimeout;
    dynamic_array<int32_t> retries(kMemTempAlloc);
    reader.Transfer(retries, "dispatch_retry_in_sec");
    RestoreNetworkRetryTimeoutConfig(retries);
    reader.Transfer(grouping, "grouping");
}

void ConnectConfig::ConfigValue::ResetValues()
{
    enabled = true;
    events_end_point = kDefaultEventsEndPoint;
    events_new_end_point = kDefaultEventsNewEndPoint;
    config_end_point = kDefaultConfigEndPoint;
    protocol_version = -1;
    app_running_event_timeout_in_sec = 3600;
    session.ResetValues();
}

void ConnectConfig::ConfigValue::Transfer(JSONRead& reader)
{
    reader.Transfer(enabled, "enabled");
    TransferEndpoint(reader, events_end_point, "events_end_point");
    TransferEndpoint(reader, events_new_end_point, "events_new_end_point");
    reader.Transfer(protocol_version, "protocol_version");
    reader.Transfer(app_running_event_timeout_in_sec, "app_running_event_timeout_in_sec");
    reader.Transfer(session, "session");
}

void ConnectConfig::Register(ConfigHandler& handler)
{
    if (registered)
        return;
    if (handler.GetListeners(TavloStr("connect")).Register(&ConfigChangedStatic, this))
        registered = true;
}

void ConnectConfig::Unregister(ConfigHandler& handler)
{
    if (!registered)
        return;
    handler.GetListeners(TavloStr("connect")).Unregister(&ConfigChangedStatic, this);
    registered = false;
}

void ConnectConfig::ConfigChangedStatic(const void* config, const TavloStr& key, JSONRead& reader)
{
    static_cast<ConnectConfig*>(const_cast<void*>(config))->ConfigChanged(key, reader);
}

void ConnectConfig::ConfigChanged(const TavloStr&, JSONRead& reader)
{
    // The reader's conversions and lookups leave the current node at the root afterwards.
    reader.Transfer(value, "connect");
}

} // namespace Connect
} // namespace TavloEngine

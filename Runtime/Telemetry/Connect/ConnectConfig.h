#pragma once
// ConnectConfig: the connect client's own settings, read from the "connect" section of the
// server's configuration document. Every member keeps its compiled-in default until a document
// carries it; values of unexpected JSON kinds go through the reader's conversion rules. The event
// endpoints are taken only when they are http or https URLs, so a document cannot point uploads at
// files or other protocols. Main thread for registration; reading runs on the delivering thread.
#include <cstdint>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class JSONRead;

namespace TavloEngine
{
namespace Connect
{
class ConfigHandler;

// The waits in seconds after the 1st, 2nd, ... consecutive failed upload (the last repeats).
extern const int32_t kDefaultNetworkTimeout[6];
// At most this many retry entries are taken from a document.
constexpr uint32_t kMaxNetworkRetryEntries = 20;

class ConnectConfig
{
public:
    struct GroupingConfig
    {
        uint32_t max_num_in_queue;
        uint32_t max_num_in_group;
        uint32_t min_wait_num_in_group;
        uint32_t max_timeout_in_sec;
        uint32_t archived_session_expiry_time_in_sec;
        uint32_t max_continuous_request;
        uint32_t max_continuous_request_timeout_in_sec;

        GroupingConfig() { ResetValues(); }
        void ResetValues();
        static const char* GetTypeString() { return "GroupingConfig"; }
        void Transfer(JSONRead& reader);
    };

    struct SessionConfig
    {
        int32_t resume_timeout_in_sec;
        dynamic_array<int32_t> dispatch_retry_in_sec;
        GroupingConfig grouping;

        SessionConfig();
        void ResetValues();
        // Takes the first 20 entries without the zeros; an input left empty by that changes nothing.
        void RestoreNetworkRetryTimeoutConfig(const dynamic_array<int32_t>& timeouts);
        static const char* GetTypeString() { return "SessionConfig"; }
        void Transfer(JSONRead& reader);
    };

    struct ConfigValue
    {
        bool enabled;
        TavloStr events_end_point;
        TavloStr events_new_end_point;
        TavloStr config_end_point;
        int32_t protocol_version;
        uint32_t app_running_event_timeout_in_sec;
        SessionConfig session;

        ConfigValue() { ResetValues(); }
        void ResetValues();
        static const char* GetTypeString() { return "ConfigValue"; }
        void Transfer(JSONRead& reader);
    };

    ConnectConfig() = default;

    void ResetValues() { value.ResetValues(); }
    // Adds this object's listener to the "connect" section once; a second call adds nothing.
    void Register(ConfigHandler& handler);
    void Unregister(ConfigHandler& handler);
    bool IsRegistered() const { return registered; }

    // The listener: reads the "connect" section of the reader's root (the key is not looked at).
    static void ConfigChangedStatic(const void* config, const TavloStr& key, JSONRead& reader);
    void ConfigChanged(const TavloStr& key, JSONRead& reader);

    bool registered = false;
    ConfigValue value;
};

// True for an absolute http:// or https:// URL with a host (scheme compared ignoring case).
bool IsHttpEndpoint(const TavloStr& url);

} // namespace Connect
} // namespace TavloEngine

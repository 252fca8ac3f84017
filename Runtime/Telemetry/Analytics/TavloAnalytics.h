#pragma once
// The analytics service: turns the game's analytics calls (user facts, purchases, custom events)
// and the scene manager's load notifications into analytics events queued on the connect client.
// It applies the custom-event limits that the server's "analytics" configuration section sets
// (parameters per event, their total size, events per hour) and lets that section switch
// analytics off. Every operation answers a result code and logs nothing.
//
// Threads: the operations and the scene notifications run on the main thread. The configuration
// listener runs on the thread that delivers the configuration and stores plain values, read
// without a lock. The reference count is atomic, so a holder may release from any thread; the
// release that reaches zero destroys the service.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/TavloStr.h"

class AwakeFromLoadQueue;
class JSONRead;
struct SceneLoadTiming;

namespace TavloEngine
{
namespace CloudWebService
{
class CloudServiceEvent;
struct CloudEventInfo;
} // namespace CloudWebService
namespace Connect
{
class BaseTavloConnectClient;
class ConfigHandler;
class PersistentValues;
} // namespace Connect

namespace Analytics
{
class UserCustomEvent;

// The codes scripts see.
enum AnalyticsOutcome : uint32_t
{
    kAnalyticsOutcomeAccepted = 0,
    kAnalyticsOutcomeNoService = 1,
    kAnalyticsOutcomeDisabled = 2,
    kAnalyticsOutcomeTooManyParams = 3,
    kAnalyticsOutcomeParamsTooLarge = 4,
    kAnalyticsOutcomeHourlyLimit = 5,
    kAnalyticsOutcomeInvalidTransaction = 6
};

// The server's "analytics" section; the defaults hold until a configuration arrives.
struct AnalyticsConfig
{
    struct CustomEventConfig
    {
        static const char* GetTypeString() { return "CustomEventConfig"; }
        uint32_t max_event_per_hour = 100;
        uint32_t max_num_of_items = 10;
        uint32_t max_total_items_size = 500;
        void ResetValues() { *this = CustomEventConfig(); }
        void Transfer(JSONRead& reader);
    };
    struct EventsConfig
    {
        static const char* GetTypeString() { return "EventsConfig"; }
        CustomEventConfig custom_event;
        void ResetValues() { custom_event.ResetValues(); }
        void Transfer(JSONRead& reader);
    };
    struct ConfigValue
    {
        static const char* GetTypeString() { return "ConfigValue"; }
        bool enabled = true;
        EventsConfig events;
        void ResetValues()
        {
            enabled = true;
            events.ResetValues();
        }
        void Transfer(JSONRead& reader);
    };

    void Register(Connect::ConfigHandler& handler);
    void Unregister(Connect::ConfigHandler& handler);
    // Reads only the members present; absent ones (or an "events" or "custom_event" that is no
    // object) keep their values.
    void ConfigChanged(const TavloStr& key, JSONRead& reader);
    static void ConfigChangedStatic(const void* config, const TavloStr& key, JSONRead& reader);
    void ResetValues() { value.ResetValues(); }

    bool registered = false;
    ConfigValue value;
};

class BaseTavloAnalytics
{
public:
    explicit BaseTavloAnalytics(Connect::BaseTavloConnectClient& client);
    virtual ~BaseTavloAnalytics() = default;
    BaseTavloAnalytics(const BaseTavloAnalytics&) = delete;
    BaseTavloAnalytics& operator=(const BaseTavloAnalytics&) = delete;

    virtual bool IsAnalyticsEnabled() = 0;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    // At zero destroys the service.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

    // 0 when enabled, else kAnalyticsOutcomeDisabled.
    uint32_t IsAnalyticsReady() { return IsAnalyticsEnabled() ? kAnalyticsOutcomeAccepted : kAnalyticsOutcomeDisabled; }
    void QueueEvent(CloudWebService::CloudServiceEvent& event, bool force);
    void QueueEvent(CloudWebService::CloudEventInfo& record, bool force);
    const char* GetServiceName() const { return m_ServiceName; }
    Connect::BaseTavloConnectClient& GetClient() { return m_Client; }

protected:
    Connect::BaseTavloConnectClient& m_Client;
    const char* m_ServiceName = nullptr;

private:
    std::atomic<int32_t> m_RefCount{1};
};

class TavloAnalytics : public BaseTavloAnalytics
{
public:
    enum Gender : int32_t
    {
        kGenderMale = 0,
        kGenderFemale = 1,
        kGenderUnknown = 2
    };
    using ClockFunction = uint64_t (*)();

    // The window of the hourly limit lives in the client's saved values (under its values lock).
    TavloAnalytics(Connect::BaseTavloConnectClient& client, Connect::PersistentValues& values);
    ~TavloAnalytics() override;

    bool IsAnalyticsEnabled() override { return m_Config.value.enabled; }
    Connect::BaseTavloConnectClient& GetTavloConnectClient() { return m_Client; }
    const AnalyticsConfig& GetConfig() const { return m_Config; }
    // The analytics settings' test-mode switch of the loaded connect settings; false without them.
    static bool GetTestMode();

    uint32_t SetUserId(const TavloStr& userId);
    uint32_t SetUserGender(Gender gender);
    uint32_t SetUserBirthYear(uint32_t birthYear);
    uint32_t Transaction(const TavloStr& productId, double amount, const TavloStr& currency);
    uint32_t Transaction(const TavloStr& productId, double amount, const TavloStr& currency,
                         const TavloStr& receiptData, const TavloStr& receiptSignature, bool usingIAPService);
    uint32_t SendCustomEvent(const TavloStr& name);
    uint32_t SendCustomEvent(UserCustomEvent& event);

    // The three limits in order; the hourly window moves only when the event is accepted.
    uint32_t HandleCustomEventLimit(UserCustomEvent& event);
    bool HandleCustomEventCount(uint32_t maxPerHour);

    void OnSceneLoadedAfterAwake(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
    void OnSceneTimingCallback(const SceneLoadTiming& timing, const TavloStr& name);
    static void OnSceneLoadedAfterAwakeStatic(const void* service, int sceneHandle, AwakeFromLoadQueue& queue,
                                              int loadingMode);
    static void OnSceneTimingCallbackStatic(void* service, const SceneLoadTiming& timing, const char* name);

    void RegisterGlobalCallbacks();
    void UnregisterGlobalCallbacks();

    // UTC milliseconds for the hourly window; tests step their own clock.
    void SetClock(ClockFunction clock) { m_Clock = clock; }

    // 'M', 'F', or 'U' for any other value.
    static char GenderLetter(int32_t gender);

private:
    void QueueEvent(CloudWebService::CloudServiceEvent& event) { BaseTavloAnalytics::QueueEvent(event, false); }

    Connect::PersistentValues& m_Values;
    bool m_CallbacksRegistered = false;
    Connect::ConfigHandler* m_ConfigHandler = nullptr;
    AnalyticsConfig m_Config;
    ClockFunction m_Clock;
};

// Where the service finds the connect client and its saved values. The player's analytics connect
// client installs the provider; without one (or when it answers false) no service is made.
struct AnalyticsConnection
{
    Connect::BaseTavloConnectClient* client = nullptr;
    Connect::PersistentValues* values = nullptr;
};
using AnalyticsConnectionProvider = bool (*)(AnalyticsConnection& connection);
void SetAnalyticsConnectionProvider(AnalyticsConnectionProvider provider);
// A new service with one reference, or null without a connection.
TavloAnalytics* CreateTavloAnalytics();

} // namespace Analytics
} // namespace TavloEngine

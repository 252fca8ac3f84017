/*
 * Turns script calls and scene callbacks into analytics events and queues them on the connect
 * client. Public calls first ask IsAnalyticsReady and return its nonzero result unchanged; custom
 * events must also pass the limits held in the remotely updated configuration. The hourly count
 * lives in the persistent values and is guarded by the client's values lock.
 * RegisterGlobalCallbacks hooks the service to scene loading and configuration changes, and
 * UnregisterGlobalCallbacks must undo that before the object goes away, because the callbacks hold
 * its raw pointer.
 */
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Runtime/Web/JSONRead.h"

namespace TavloEngine
{
namespace Analytics
{
namespace
{
// One hour: 60 * 60 * 1000 milliseconds.
constexpr uint64_t kCustomEventWindowMs = 3600000;
AnalyticsConnectionProvider s_ConnectionProvider = nullptr;
} // namespace

void SetAnalyticsConnectionProvider(AnalyticsConnectionProvider provider)
{
    s_ConnectionProvider = provider;
}

// Gives null until a provider is set, and also when the provider declines or leaves out the client
// or the values. The tests run left to right, so the pointers are looked at only after the
// provider has filled the connection.
TavloAnalytics* CreateTavloAnalytics()
{
    AnalyticsConnection connection;
    if (s_ConnectionProvider == nullptr || !s_ConnectionProvider(connection) || connection.client == nullptr ||
        connection.values == nullptr)
        return nullptr;
    return TAVLO_NEW(TavloAnalytics, kMemCloudService)(*connection.client, *connection.values);
}

// ---- configuration

void AnalyticsConfig::CustomEventConfig::Transfer(JSONRead& reader)
{
    reader.Transfer(max_event_per_hour, "max_event_per_hour");
    reader.Transfer(max_num_of_items, "max_num_of_items");
    reader.Transfer(max_total_items_size, "max_total_items_size");
}

void AnalyticsConfig::EventsConfig::Transfer(JSONRead& reader)
{
    reader.Transfer(custom_event, "custom_event");
}

void AnalyticsConfig::ConfigValue::Transfer(JSONRead& reader)
{
    reader.Transfer(enabled, "enabled");
    reader.Transfer(events, "events");
}

// The flag is set only on success, so a failed registration can be tried again, while a repeated
// call after success adds no second listener. The handler gets this object's address, so the
// configuration must not move or die before Unregister.
void AnalyticsConfig::Register(Connect::ConfigHandler& handler)
{
    if (registered)
        return;
    if (handler.GetListeners(TavloStr("analytics")).Register(&ConfigChangedStatic, this))
        registered = true;
}

void AnalyticsConfig::Unregister(Connect::ConfigHandler& handler)
{
    if (!registered)
        return;
    handler.GetListeners(TavloStr("analytics")).Unregister(&ConfigChangedStatic, this);
    registered = false;
}

void AnalyticsConfig::ConfigChangedStatic(const void* config, const TavloStr& key, JSONRead& reader)
{
    // The pointer is the one given to Register, which was not const, so casting the const away is
    // allowed.
    static_cast<AnalyticsConfig*>(const_cast<void*>(config))->ConfigChanged(key, reader);
}

void AnalyticsConfig::ConfigChanged(const TavloStr&, JSONRead& reader)
{
    // The reader skips a root that is no object, and a member that is absent or of no object kind.
    reader.Transfer(value, "analytics");
}

// ---- reference count and queueing

BaseTavloAnalytics::BaseTavloAnalytics(Connect::BaseTavloConnectClient& client) : m_Client(client)
{
}

// fetch_sub returns the count before the decrement, so just one caller sees 1 and deletes. With
// two references the first Release sees 2 and returns, the second sees 1. A caller must not touch
// the object after its own Release.
void BaseTavloAnalytics::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    BaseTavloAnalytics* self = this;
    TAVLO_DELETE(self, kMemCloudService);
}

// Adds the service name and the client's protocol version to the event; the overload below passes
// a ready-made record on as it is.
void BaseTavloAnalytics::QueueEvent(CloudWebService::CloudServiceEvent& event, bool force)
{
    m_Client.QueueEvent(event, m_ServiceName, m_Client.GetProtocolVersion(), force);
}

void BaseTavloAnalytics::QueueEvent(CloudWebService::CloudEventInfo& record, bool force)
{
    m_Client.QueueEvent(record, force);
}

// ---- the service

TavloAnalytics::TavloAnalytics(Connect::BaseTavloConnectClient& client, Connect::PersistentValues& values)
    : BaseTavloAnalytics(client), m_Values(values), m_Clock(&PlatformWrapper::GetCurrentMillisecondsInUTC)
{
    m_ServiceName = "analytics";
}

TavloAnalytics::~TavloAnalytics()
{
    // Takes the raw pointer out of the callback lists, so that a later scene load cannot call into
    // a deleted service.
    UnregisterGlobalCallbacks();
}

bool TavloAnalytics::GetTestMode()
{
    const TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    // Without a settings object test mode counts as off.
    return settings != nullptr && settings->m_TavloAnalyticsSettings.m_TestMode;
}

void TavloAnalytics::RegisterGlobalCallbacks()
{
    m_CallbacksRegistered = true;
    GlobalCallbacks::Get().sceneLoadedAfterAwake.Register(&OnSceneLoadedAfterAwakeStatic, this);
    RuntimeSceneManager::sceneTiming.Register(&OnSceneTimingCallbackStatic, this);
    // The handler is retained once and kept, because UnregisterGlobalCallbacks needs the same one
    // to remove the listener.
    if (m_ConfigHandler == nullptr)
    {
        m_ConfigHandler = &m_Client.GetConfigHandler();
        m_ConfigHandler->Retain();
    }
    m_Config.Register(*m_ConfigHandler);
}

void TavloAnalytics::UnregisterGlobalCallbacks()
{
    // Makes a second call harmless, such as the destructor's after an explicit one.
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks::Get().sceneLoadedAfterAwake.Unregister(&OnSceneLoadedAfterAwakeStatic, this);
    RuntimeSceneManager::sceneTiming.Unregister(&OnSceneTimingCallbackStatic, this);
    if (m_ConfigHandler != nullptr)
    {
        // The listener is removed while the reference is still held; after Release the handler may
        // no longer exist.
        m_Config.Unregister(*m_ConfigHandler);
        m_ConfigHandler->Release();
        m_ConfigHandler = nullptr;
    }
}

char TavloAnalytics::GenderLetter(int32_t gender)
{
    if (gender == kGenderMale)
        return 'M';
    if (gender == kGenderFemale)
        return 'F';
    // Any other value maps to 'U', so a gender event never has an empty sex member.
    return 'U';
}

uint32_t TavloAnalytics::SetUserId(const TavloStr& userId)
{
    if (const uint32_t ready = IsAnalyticsReady())
        return ready;
    // A new event with one member set, so the JSON leaves out the other user facts. An empty id is
    // still queued, but without custom_userid.
    UserInfoEvent event;
    event.m_UserId = userId;
    QueueEvent(event);
    return kAnalyticsOutcomeAccepted;
}

uint32_t TavloAnalytics::SetUserGender(Gender gender)
{
    if (const uint32_t ready = IsAnalyticsReady())
        return ready;
    UserInfoEvent event;
    event.m_Sex.push_back(GenderLetter(gender));
    QueueEvent(event);
    return kAnalyticsOutcomeAccepted;
}

uint32_t TavloAnalytics::SetUserBirthYear(uint32_t birthYear)
{
    if (const uint32_t ready = IsAnalyticsReady())
        return ready;
    UserInfoEvent event;
    event.m_BirthYear = birthYear;
    QueueEvent(event);
    return kAnalyticsOutcomeAccepted;
}

uint32_t TavloAnalytics::Transaction(const TavloStr& productId, double amount, const TavloStr& currency)
{
    // Empty receipt strings make the event leave out its receipt group.
    return Transaction(productId, amount, currency, TavloStr(), TavloStr(), false);
}

uint32_t TavloAnalytics::Transaction(const TavloStr& productId, double amount, const TavloStr& currency,
                                     const TavloStr& receiptData, const TavloStr& receiptSignature,
                                     bool usingIAPService)
{
    if (const uint32_t ready = IsAnalyticsReady())
        return ready;
    // Tested after readiness, so a service that is not ready reports that first. The amount is not
    // checked.
    if (productId.empty() || currency.empty())
        return kAnalyticsOutcomeInvalidTransaction;
    // An id is generated for each call, so sending the same purchase twice makes two separate
    // transactions.
    TransactionEvent event(productId, amount, currency, receiptData, receiptSignature,
                           PlatformWrapper::GenerateRandomId(), usingIAPService);
    QueueEvent(event);
    return kAnalyticsOutcomeAccepted;
}

// Counts events in a fixed window that starts with its first event and does not slide. With a
// limit of 100, the 101st event is refused until 3600000 ms have passed since that start; the next
// one then opens a new window with count 1.
bool TavloAnalytics::HandleCustomEventCount(uint32_t maxPerHour)
{
    const uint64_t now = m_Clock();
    // Time and count are tested and changed under one lock, so two threads cannot both take the
    // last place in a window.
    AutoLock lock(m_Client.GetValuesLock());
    // Unsigned: a clock that went back wraps around and opens a new window too.
    if (now - m_Values.m_CustomEventTime < kCustomEventWindowMs)
    {
        // Widened to 64 bits so that a stored 4294967295 becomes 4294967296 and exceeds the limit,
        // where 32 bits would wrap to 0.
        const uint64_t count = uint64_t(m_Values.m_CustomEventCount) + 1;
        // A refused event leaves the stored count and window start alone.
        if (count > maxPerHour)
            return false;
        m_Values.m_CustomEventCount = uint32_t(count);
        return true;
    }
    m_Values.m_CustomEventTime = now;
    m_Values.m_CustomEventCount = 1;
    return true;
}

// The hourly count comes last because it records the event: one refused for its parameters uses up
// none of the quota. The limits are inclusive, so with max_num_of_items at 10, ten parameters pass
// and eleven do not.
uint32_t TavloAnalytics::HandleCustomEventLimit(UserCustomEvent& event)
{
    const AnalyticsConfig::CustomEventConfig& limits = m_Config.value.events.custom_event;
    if (event.GetParamCount() > limits.max_num_of_items)
        return kAnalyticsOutcomeTooManyParams;
    if (event.GetTotalSize() > limits.max_total_items_size)
        return kAnalyticsOutcomeParamsTooLarge;
    if (!HandleCustomEventCount(limits.max_event_per_hour))
        return kAnalyticsOutcomeHourlyLimit;
    return kAnalyticsOutcomeAccepted;
}

uint32_t TavloAnalytics::SendCustomEvent(UserCustomEvent& event)
{
    if (const uint32_t ready = IsAnalyticsReady())
        return ready;
    if (const uint32_t limited = HandleCustomEventLimit(event))
        return limited;
    // An event object sent again goes through the limits again and takes another place in the
    // window.
    QueueEvent(event);
    return kAnalyticsOutcomeAccepted;
}

uint32_t TavloAnalytics::SendCustomEvent(const TavloStr& name)
{
    // Saves building the event when it would be refused; the overload called below repeats the
    // test.
    if (const uint32_t ready = IsAnalyticsReady())
        return ready;
    UserCustomEvent event(name);
    return SendCustomEvent(event);
}

void TavloAnalytics::OnSceneLoadedAfterAwake(int sceneHandle, AwakeFromLoadQueue&, int)
{
    TavloScene* scene = GetSceneManager().GetScene(sceneHandle);
    // A scene that is no longer found or has no name sends nothing.
    if (scene == nullptr || IsAnalyticsReady() != kAnalyticsOutcomeAccepted || scene->GetName().empty())
        return;
    UserCustomEvent event(TavloStr("tavlo.sceneLoad"));
    event.Add("level_name", scene->GetName());
    event.Add("level_num", int(scene->GetBuildIndex()));
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Missing build settings report 0 levels. The cast selects the unsigned int overload of Add,
    // which counts 4 bytes.
    event.Add("total_levels", static_cast<unsigned int>(settings != nullptr ? settings->scenes.size() : 0));
    // Scene loads are outside the custom-event limits and their hourly window.
    QueueEvent(event);
}

void TavloAnalytics::OnSceneTimingCallback(const SceneLoadTiming& timing, const TavloStr& name)
{
    // Unlike the scene-load event, an unnamed scene is still reported. This event also bypasses
    // the custom-event limits.
    if (IsAnalyticsReady() != kAnalyticsOutcomeAccepted)
        return;
    PerfEvent event;
    // Four doubles in a row, so the order matters: the time-sliced integration time goes third and
    // is written as ts_integrate_time.
    event.SetSceneLoad(name, double(timing.performTime), double(timing.integrateMainThreadTime),
                       double(timing.integrateTimeSlicedTime), double(timing.totalTime));
    QueueEvent(event);
}

void TavloAnalytics::OnSceneLoadedAfterAwakeStatic(const void* service, int sceneHandle, AwakeFromLoadQueue& queue,
                                                   int loadingMode)
{
    static_cast<TavloAnalytics*>(const_cast<void*>(service))->OnSceneLoadedAfterAwake(sceneHandle, queue, loadingMode);
}

void TavloAnalytics::OnSceneTimingCallbackStatic(void* service, const SceneLoadTiming& timing, const char* name)
{
    // A null name becomes an empty one before the string is built.
    static_cast<TavloAnalytics*>(service)->OnSceneTimingCallback(timing, TavloStr(name != nullptr ? name : ""));
}

} // namespace Analytics
} // namespace TavloEngine

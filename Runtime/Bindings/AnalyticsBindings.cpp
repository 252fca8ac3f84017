// Internal calls of TavloEngine.Analytics and TavloEngine.CrashReportHandler. A CustomEventData
// owns one native custom event in its first field; a TavloAnalyticsHandler holds one reference on
// the analytics service in its. Scripts may hand destroyed or null objects: every call checks its
// native value before use and raises, or answers "no service", rather than dereference it.
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Bindings/AnalyticsBindings.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/Analytics/TavloAnalyticsManager.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportHandler.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportManager.h"

using TavloEngine::Analytics::BaseTavloAnalytics;
using TavloEngine::Analytics::TavloAnalytics;
using TavloEngine::Analytics::UserCustomEvent;

namespace
{
template<class T>
void StoreAnalyticsNative(MonoObject* self, T* native)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &native, sizeof(native));
}

TavloStr AnalyticsString(MonoString* text)
{
    const std::string converted = MonoStringToCpp(text);
    return TavloStr(converted.data(), converted.size());
}

UserCustomEvent& EventOrRaise(MonoObject* self)
{
    UserCustomEvent* event = NativeValueOf<UserCustomEvent>(self);
    if (event == nullptr)
        Scripting::RaiseNullException("UserCustomEvent has already been destroyed");
    return *event;
}

// Null without a handler object or without a service; only the concrete service is ever stored.
TavloAnalytics* ServiceOf(MonoObject* self)
{
    return static_cast<TavloAnalytics*>(NativeValueOf<BaseTavloAnalytics>(self));
}

constexpr uint32_t kNoService = TavloEngine::Analytics::kAnalyticsOutcomeNoService;

// ---- CustomEventData

void CustomEventData_CUSTOM_InternalCreate(MonoObject* self, MonoString* name)
{
    Scripting::RaiseIfNull(self);
    // A constructor run again (by reflection) replaces the event it made before.
    if (UserCustomEvent* previous = NativeValueOf<UserCustomEvent>(self))
        TAVLO_DELETE(previous, kMemDefault);
    StoreAnalyticsNative(self, TAVLO_NEW(UserCustomEvent, kMemDefault)(AnalyticsString(name)));
}

void CustomEventData_CUSTOM_InternalDestroy(MonoObject* self)
{
    UserCustomEvent* event = NativeValueOf<UserCustomEvent>(self);
    if (event == nullptr)
        return;
    StoreAnalyticsNative<UserCustomEvent>(self, nullptr);
    TAVLO_DELETE(event, kMemDefault);
}

bool CustomEventData_CUSTOM_AddString(MonoObject* self, MonoString* key, MonoString* value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), AnalyticsString(value));
}

bool CustomEventData_CUSTOM_AddBool(MonoObject* self, MonoString* key, bool value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), value);
}

bool CustomEventData_CUSTOM_AddChar(MonoObject* self, MonoString* key, uint16_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), int(value));
}

bool CustomEventData_CUSTOM_AddByte(MonoObject* self, MonoString* key, uint8_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), int(value));
}

bool CustomEventData_CUSTOM_AddSByte(MonoObject* self, MonoString* key, int8_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), int(value));
}

bool CustomEventData_CUSTOM_AddInt16(MonoObject* self, MonoString* key, int16_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), int(value));
}

bool CustomEventData_CUSTOM_AddUInt16(MonoObject* self, MonoString* key, uint16_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), int(value));
}

bool CustomEventData_CUSTOM_AddInt32(MonoObject* self, MonoString* key, int32_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), int(value));
}

bool CustomEventData_CUSTOM_AddUInt32(MonoObject* self, MonoString* key, uint32_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), static_cast<unsigned int>(value));
}

bool CustomEventData_CUSTOM_AddInt64(MonoObject* self, MonoString* key, int64_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    // The same 64 bits, written unsigned.
    return event.Add(MonoStringToCpp(key).c_str(), static_cast<unsigned long long>(value));
}

bool CustomEventData_CUSTOM_AddUInt64(MonoObject* self, MonoString* key, uint64_t value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), static_cast<unsigned long long>(value));
}

bool CustomEventData_CUSTOM_AddDouble(MonoObject* self, MonoString* key, double value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.Add(MonoStringToCpp(key).c_str(), value);
}

// ---- TavloAnalyticsHandler

void TavloAnalyticsHandler_CUSTOM_InternalCreate(MonoObject* self)
{
    Scripting::RaiseIfNull(self);
    if (NativeValueOf<BaseTavloAnalytics>(self) != nullptr)
        return;
    TavloAnalyticsManager* manager = GetTavloAnalyticsManagerPtr();
    if (manager == nullptr)
        return;
    BaseTavloAnalytics* service = manager->GetTavloAnalytics();
    if (service == nullptr)
        return;
    service->Retain();
    StoreAnalyticsNative(self, service);
}

void TavloAnalyticsHandler_CUSTOM_InternalDestroy(MonoObject* self)
{
    BaseTavloAnalytics* service = NativeValueOf<BaseTavloAnalytics>(self);
    if (service == nullptr)
        return;
    StoreAnalyticsNative<BaseTavloAnalytics>(self, nullptr);
    service->Release();
}

uint32_t TavloAnalyticsHandler_CUSTOM_FlushEvents(MonoObject* self)
{
    TavloAnalytics* service = ServiceOf(self);
    if (service == nullptr)
        return kNoService;
    TavloEngine::CloudWebService::CloudServiceHandler* handler = service->GetClient().GetHandler();
    if (handler == nullptr)
        return kNoService;
    return handler->FlushEvents() ? TavloEngine::Analytics::kAnalyticsOutcomeAccepted : kNoService;
}

uint32_t TavloAnalyticsHandler_CUSTOM_SetUserId(MonoObject* self, MonoString* userId)
{
    if (userId == nullptr)
        Scripting::RaiseNullException("userId is null");
    TavloAnalytics* service = ServiceOf(self);
    return service != nullptr ? service->SetUserId(AnalyticsString(userId)) : kNoService;
}

uint32_t TavloAnalyticsHandler_CUSTOM_SetUserGender(MonoObject* self, int32_t gender)
{
    TavloAnalytics* service = ServiceOf(self);
    return service != nullptr ? service->SetUserGender(TavloAnalytics::Gender(gender)) : kNoService;
}

uint32_t TavloAnalyticsHandler_CUSTOM_SetUserBirthYear(MonoObject* self, int32_t birthYear)
{
    TavloAnalytics* service = ServiceOf(self);
    return service != nullptr ? service->SetUserBirthYear(uint32_t(birthYear)) : kNoService;
}

uint32_t TavloAnalyticsHandler_CUSTOM_Transaction(MonoObject* self, MonoString* productId, double amount,
                                                  MonoString* currency)
{
    if (productId == nullptr)
        Scripting::RaiseNullException("productId is null");
    if (currency == nullptr)
        Scripting::RaiseNullException("currency is null");
    TavloAnalytics* service = ServiceOf(self);
    return service != nullptr ? service->Transaction(AnalyticsString(productId), amount, AnalyticsString(currency))
                              : kNoService;
}

uint32_t TavloAnalyticsHandler_CUSTOM_InternalTransaction(MonoObject* self, MonoString* productId, double amount,
                                                          MonoString* currency, MonoString* receiptData,
                                                          MonoString* signature, bool usingIAPService)
{
    if (productId == nullptr)
        Scripting::RaiseNullException("productId is null");
    if (currency == nullptr)
        Scripting::RaiseNullException("currency is null");
    TavloAnalytics* service = ServiceOf(self);
    if (service == nullptr)
        return kNoService;
    return service->Transaction(AnalyticsString(productId), amount, AnalyticsString(currency),
                                AnalyticsString(receiptData), AnalyticsString(signature), usingIAPService);
}

uint32_t TavloAnalyticsHandler_CUSTOM_SendCustomEventName(MonoObject* self, MonoString* name)
{
    if (name == nullptr)
        Scripting::RaiseNullException("customEventName is null");
    TavloAnalytics* service = ServiceOf(self);
    return service != nullptr ? service->SendCustomEvent(AnalyticsString(name)) : kNoService;
}

uint32_t TavloAnalyticsHandler_CUSTOM_SendCustomEvent(MonoObject* self, MonoObject* eventData)
{
    UserCustomEvent* event = NativeValueOf<UserCustomEvent>(eventData);
    if (event == nullptr)
        Scripting::RaiseNullException("UserCustomEvent is null");
    TavloAnalytics* service = ServiceOf(self);
    return service != nullptr ? service->SendCustomEvent(*event) : kNoService;
}

// ---- CrashReportHandler

TavloEngine::CrashReporting::CrashReportHandler* CurrentCrashReportHandler()
{
    CrashReportManager* manager = GetCrashReportManagerPtr();
    return manager != nullptr ? manager->GetCrashReportHandler() : nullptr;
}

bool CrashReportHandler_Get_Custom_PropEnableCaptureExceptions()
{
    TavloEngine::CrashReporting::CrashReportHandler* handler = CurrentCrashReportHandler();
    return handler != nullptr && handler->GetCaptureExceptions();
}

void CrashReportHandler_Set_Custom_PropEnableCaptureExceptions(bool value)
{
    if (TavloEngine::CrashReporting::CrashReportHandler* handler = CurrentCrashReportHandler())
        handler->SetCaptureExceptions(value);
}

#define ANALYTICS_ICALL(klass, name, function)                                                                         \
    scripting_add_internal_call("TavloEngine.Analytics." klass "::" name, reinterpret_cast<const void*>(&function))
} // namespace

void ExportTavloAnalyticsHandlerBindings()
{
    ANALYTICS_ICALL("TavloAnalyticsHandler", "InternalCreate", TavloAnalyticsHandler_CUSTOM_InternalCreate);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "InternalDestroy", TavloAnalyticsHandler_CUSTOM_InternalDestroy);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "FlushEvents", TavloAnalyticsHandler_CUSTOM_FlushEvents);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "SetUserId", TavloAnalyticsHandler_CUSTOM_SetUserId);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "SetUserGender", TavloAnalyticsHandler_CUSTOM_SetUserGender);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "SetUserBirthYear", TavloAnalyticsHandler_CUSTOM_SetUserBirthYear);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "Transaction", TavloAnalyticsHandler_CUSTOM_Transaction);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "InternalTransaction", TavloAnalyticsHandler_CUSTOM_InternalTransaction);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "SendCustomEventName", TavloAnalyticsHandler_CUSTOM_SendCustomEventName);
    ANALYTICS_ICALL("TavloAnalyticsHandler", "SendCustomEvent", TavloAnalyticsHandler_CUSTOM_SendCustomEvent);
}

void ExportCustomEventDataBindings()
{
    ANALYTICS_ICALL("CustomEventData", "InternalCreate", CustomEventData_CUSTOM_InternalCreate);
    ANALYTICS_ICALL("CustomEventData", "InternalDestroy", CustomEventData_CUSTOM_InternalDestroy);
    ANALYTICS_ICALL("CustomEventData", "AddString", CustomEventData_CUSTOM_AddString);
    ANALYTICS_ICALL("CustomEventData", "AddBool", CustomEventData_CUSTOM_AddBool);
    ANALYTICS_ICALL("CustomEventData", "AddChar", CustomEventData_CUSTOM_AddChar);
    ANALYTICS_ICALL("CustomEventData", "AddByte", CustomEventData_CUSTOM_AddByte);
    ANALYTICS_ICALL("CustomEventData", "AddSByte", CustomEventData_CUSTOM_AddSByte);
    ANALYTICS_ICALL("CustomEventData", "AddInt16", CustomEventData_CUSTOM_AddInt16);
    ANALYTICS_ICALL("CustomEventData", "AddUInt16", CustomEventData_CUSTOM_AddUInt16);
    ANALYTICS_ICALL("CustomEventData", "AddInt32", CustomEventData_CUSTOM_AddInt32);
    ANALYTICS_ICALL("CustomEventData", "AddUInt32", CustomEventData_CUSTOM_AddUInt32);
    ANALYTICS_ICALL("CustomEventData", "AddInt64", CustomEventData_CUSTOM_AddInt64);
    ANALYTICS_ICALL("CustomEventData", "AddUInt64", CustomEventData_CUSTOM_AddUInt64);
    ANALYTICS_ICALL("CustomEventData", "AddDouble", CustomEventData_CUSTOM_AddDouble);
}

void ExportCrashReportHandlerBindings()
{
    scripting_add_internal_call(
        "TavloEngine.CrashReportHandler.CrashReportHandler::get_enableCaptureExceptions",
        reinterpret_cast<const void*>(&CrashReportHandler_Get_Custom_PropEnableCaptureExceptions));
    scripting_add_internal_call(
        "TavloEngine.CrashReportHandler.CrashReportHandler::set_enableCaptureExceptions",
        reinterpret_cast<const void*>(&CrashReportHandler_Set_Custom_PropEnableCaptureExceptions));
}

// The analytics script calls through the real managed runtime: custom-event data built from
// scripts (each add call's conversion, as the event's JSON shows it), the handler's result codes
// with and without a service, and the raises for null arguments and destroyed events.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/Analytics/TavloAnalyticsManager.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportHandler.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportManager.h"

using TavloEngine::Analytics::UserCustomEvent;

namespace
{
class BindingsConnectClient : public TavloEngine::Connect::BaseTavloConnectClient
{
public:
    explicit BindingsConnectClient(TavloEngine::Connect::PersistentValues& values) : BaseTavloConnectClient(values)
    {
        m_ServiceName = "analytics";
    }

protected:
    TavloEngine::CloudWebService::CloudServiceHandler* GetCloudService() override { return nullptr; }
};

TavloEngine::Connect::BaseTavloConnectClient* s_BindingsClient = nullptr;
TavloEngine::Connect::PersistentValues* s_BindingsValues = nullptr;
bool ProvideBindingsConnection(TavloEngine::Analytics::AnalyticsConnection& connection)
{
    connection.client = s_BindingsClient;
    connection.values = s_BindingsValues;
    return true;
}

class AnalyticsBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kTavloAnalyticsManager, nullptr);
            DestroySingleObject(m_Manager);
        }
        TavloEngine::Analytics::SetAnalyticsConnectionProvider(nullptr);
        if (m_Client != nullptr)
            m_Client->Release();
    }
    MonoClass* AnalyticsClass(const char* name) const
    {
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine.Analytics", name);
        EXPECT_NE(nullptr, klass) << name;
        return klass;
    }
    MonoObject* NewObject(const char* className, std::vector<void*> arguments)
    {
        MonoObject* object = scripting_object_new(AnalyticsClass(className));
        EXPECT_EQ("", CallClassMember(AnalyticsClass(className), object, ".ctor", std::move(arguments)).exception);
        return object;
    }
    StaticCallResult Call(const char* className, MonoObject* self, const char* method,
                          std::vector<void*> arguments = {})
    {
        return CallClassMember(AnalyticsClass(className), self, method, std::move(arguments));
    }
    static std::string JsonOf(MonoObject* eventData)
    {
        UserCustomEvent* event = NativeValueOf<UserCustomEvent>(eventData);
        std::string out;
        if (event != nullptr)
            event->ToJsonString(out, 0);
        return out;
    }
    // An analytics manager whose service queues on a client without a session.
    void MakeService()
    {
        m_Client = TAVLO_NEW(BindingsConnectClient, kMemCloudService)(m_Values);
        s_BindingsClient = m_Client;
        s_BindingsValues = &m_Values;
        TavloEngine::Analytics::SetAnalyticsConnectionProvider(&ProvideBindingsConnection);
        m_Manager = static_cast<TavloAnalyticsManager*>(
            Object::Produce(TypeOf<TavloAnalyticsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kTavloAnalyticsManager, m_Manager);
    }

    TavloEngine::Connect::PersistentValues m_Values;
    BindingsConnectClient* m_Client = nullptr;
    TavloAnalyticsManager* m_Manager = nullptr;
};

TEST_F(AnalyticsBindingsTest, EachAddCallWritesItsValueAsTheEventsParameter)
{
    MonoObject* data = NewObject("CustomEventData", {MonoStringNew("shop")});
    int64_t minusOne = -1;
    uint16_t letter = 'A';
    int8_t minusFive = -5;
    uint8_t byte = 251;
    int16_t shortValue = -300;
    uint16_t ushortValue = 65535;
    uint32_t uintValue = 4000000000u;
    uint64_t ulongValue = 7;
    double half = 0.5;
    bool yes = true;
    const struct
    {
        const char* method;
        const char* key;
        void* value;
    } calls[] = {
        {"AddInt64", "i64", &minusOne}, {"AddChar", "c", &letter},         {"AddSByte", "sb", &minusFive},
        {"AddByte", "b", &byte},        {"AddInt16", "s", &shortValue},    {"AddUInt16", "us", &ushortValue},
        {"AddUInt32", "u", &uintValue}, {"AddUInt64", "u64", &ulongValue}, {"AddDouble", "d", &half},
        {"AddBool", "t", &yes},
    };
    for (const auto& call : calls)
    {
        const StaticCallResult result =
            Call("CustomEventData", data, call.method, {MonoStringNew(call.key), call.value});
        EXPECT_EQ("", result.exception) << call.method;
        EXPECT_TRUE(UnboxedResult<bool>(result)) << call.method;
    }
    EXPECT_TRUE(UnboxedResult<bool>(
        Call("CustomEventData", data, "AddString", {MonoStringNew("name"), MonoStringNew("sword")})));
    int32_t again = 1;
    EXPECT_FALSE(UnboxedResult<bool>(Call("CustomEventData", data, "AddInt32", {MonoStringNew("c"), &again})))
        << "a key already present";
    EXPECT_EQ(R"({"type":"custom","ts":0,"name":"shop","custom_params":{"i64":18446744073709551615,"c":65,)"
              R"("sb":-5,"b":251,"s":-300,"us":65535,"u":4000000000,"u64":7,"d":0.5,"t":true,"name":"sword"}})",
              JsonOf(data));
    Call("CustomEventData", data, "InternalDestroy");
}

TEST_F(AnalyticsBindingsTest, DestroyedOrNullEventDataRaisesInsteadOfBeingRead)
{
    // A script's destroyed custom-event data was read after its native event had been freed.
    MonoObject* data = NewObject("CustomEventData", {MonoStringNew("gone")});
    EXPECT_EQ("", Call("CustomEventData", data, "InternalDestroy").exception);
    EXPECT_EQ("", Call("CustomEventData", data, "InternalDestroy").exception) << "a second destroy does nothing";
    int32_t value = 1;
    for (const char* method : {"AddInt32", "AddInt64", "AddChar", "AddDouble"})
    {
        const std::string raised = Call("CustomEventData", data, method, {MonoStringNew("k"), &value}).exception;
        EXPECT_NE(std::string::npos, raised.find("UserCustomEvent has already been destroyed"))
            << method << ": " << raised;
    }
    MonoObject* handler = NewObject("TavloAnalyticsHandler", {});
    for (MonoObject* argument : {data, static_cast<MonoObject*>(nullptr)})
    {
        const std::string raised = Call("TavloAnalyticsHandler", handler, "SendCustomEvent", {argument}).exception;
        EXPECT_NE(std::string::npos, raised.find("UserCustomEvent is null")) << raised;
    }
}

TEST_F(AnalyticsBindingsTest, WithoutAServiceCallsAnswerNoServiceButNullArgumentsStillRaise)
{
    MonoObject* handler = NewObject("TavloAnalyticsHandler", {});
    EXPECT_EQ(1u, UnboxedResult<uint32_t>(Call("TavloAnalyticsHandler", handler, "FlushEvents")));
    EXPECT_EQ(1u, UnboxedResult<uint32_t>(Call("TavloAnalyticsHandler", handler, "SetUserId", {MonoStringNew("u")})));
    int32_t year = 1990;
    EXPECT_EQ(1u, UnboxedResult<uint32_t>(Call("TavloAnalyticsHandler", handler, "SetUserBirthYear", {&year})));
    const struct
    {
        const char* method;
        std::vector<void*> arguments;
        const char* message;
    } raises[] = {
        {"SetUserId", {nullptr}, "userId is null"},
        {"SendCustomEventName", {nullptr}, "customEventName is null"},
    };
    for (const auto& raise : raises)
    {
        const std::string raised = Call("TavloAnalyticsHandler", handler, raise.method, raise.arguments).exception;
        EXPECT_NE(std::string::npos, raised.find(raise.message)) << raise.method << ": " << raised;
    }
    double amount = 1.0;
    EXPECT_NE(std::string::npos,
              Call("TavloAnalyticsHandler", handler, "Transaction", {nullptr, &amount, MonoStringNew("EUR")})
                  .exception.find("productId is null"));
    EXPECT_NE(std::string::npos,
              Call("TavloAnalyticsHandler", handler, "Transaction", {MonoStringNew("p"), &amount, nullptr})
                  .exception.find("currency is null"));
}

TEST_F(AnalyticsBindingsTest, AHandlerMadeWithTheManagerSharesTheServiceAndQueuesOnItsClient)
{
    MakeService();
    MonoObject* handler = NewObject("TavloAnalyticsHandler", {});
    TavloEngine::Analytics::BaseTavloAnalytics* service = m_Manager->GetServiceIfAny();
    ASSERT_NE(nullptr, service) << "the script's first use made the service";
    EXPECT_EQ(2, service->GetRefCount());
    EXPECT_EQ(0u, UnboxedResult<uint32_t>(Call("TavloAnalyticsHandler", handler, "SetUserId", {MonoStringNew("")})));
    int32_t gender = 7;
    EXPECT_EQ(0u, UnboxedResult<uint32_t>(Call("TavloAnalyticsHandler", handler, "SetUserGender", {&gender})));
    double amount = 2.5;
    bool iap = false;
    EXPECT_EQ(6u,
              UnboxedResult<uint32_t>(Call("TavloAnalyticsHandler", handler, "InternalTransaction",
                                           {MonoStringNew("p"), &amount, MonoStringNew(""), nullptr, nullptr, &iap})));
    MonoObject* data = NewObject("CustomEventData", {MonoStringNew("e")});
    for (int i = 0; i < 11; ++i)
    {
        int32_t value = i;
        Call("CustomEventData", data, "AddInt32", {MonoStringNew(("p" + std::to_string(i)).c_str()), &value});
    }
    EXPECT_EQ(3u, UnboxedResult<uint32_t>(Call("TavloAnalyticsHandler", handler, "SendCustomEvent", {data})));
    EXPECT_EQ(0u, UnboxedResult<uint32_t>(
                      Call("TavloAnalyticsHandler", handler, "SendCustomEventName", {MonoStringNew("level")})));
    EXPECT_EQ(3u, m_Client->GetPendingEventCount());
    EXPECT_EQ(1u, UnboxedResult<uint32_t>(Call("TavloAnalyticsHandler", handler, "FlushEvents")))
        << "no cloud service handler before the session opens one";
    Call("CustomEventData", data, "InternalDestroy");
    Call("TavloAnalyticsHandler", handler, "InternalDestroy");
    EXPECT_EQ(1, service->GetRefCount());
}
} // namespace

namespace
{
TEST_F(AnalyticsBindingsTest, TheScriptsAnalyticsClassAnswersTheServicesCodes)
{
    MonoClass* analytics = scripting_class_from_name(m_EngineImage, "TavloEngine.Analytics", "Analytics");
    ASSERT_NE(nullptr, analytics);
    // No analytics manager: every call reports that there is no service.
    EXPECT_EQ(1, UnboxedResult<int32_t>(CallClassMember(analytics, nullptr, "CustomEvent", {MonoStringNew("a")})));
    EXPECT_EQ(1, UnboxedResult<int32_t>(CallClassMember(analytics, nullptr, "FlushEvents")));
    EXPECT_NE(std::string::npos, CallClassMember(analytics, nullptr, "SetUserId", {MonoStringNew("")})
                                     .exception.find("Cannot set userId to an empty or null string"));
}

TEST_F(AnalyticsBindingsTest, TheCaptureSwitchReadsFalseWithoutAHandlerAndSetsTheCurrentOne)
{
    MonoClass* crash = scripting_class_from_name(m_EngineImage, "TavloEngine.CrashReportHandler", "CrashReportHandler");
    ASSERT_NE(nullptr, crash);
    bool off = false;
    EXPECT_EQ("", CallClassMember(crash, nullptr, "set_enableCaptureExceptions", {&off}).exception);
    EXPECT_FALSE(UnboxedResult<bool>(CallClassMember(crash, nullptr, "get_enableCaptureExceptions")));

    CrashReportManager* manager = static_cast<CrashReportManager*>(
        Object::Produce(TypeOf<CrashReportManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kCrashReportManager, manager);
    manager->InitCrashReportHandler(TavloStr("http://127.0.0.1:9"), TavloStr("proj"));
    ASSERT_NE(nullptr, manager->GetCrashReportHandler());
    EXPECT_TRUE(UnboxedResult<bool>(CallClassMember(crash, nullptr, "get_enableCaptureExceptions")));
    CallClassMember(crash, nullptr, "set_enableCaptureExceptions", {&off});
    EXPECT_FALSE(manager->GetCrashReportHandler()->GetCaptureExceptions());
    EXPECT_FALSE(UnboxedResult<bool>(CallClassMember(crash, nullptr, "get_enableCaptureExceptions")));
    SetManagerPtrInContext(ManagerContext::kCrashReportManager, nullptr);
    DestroySingleObject(manager);
}
} // namespace

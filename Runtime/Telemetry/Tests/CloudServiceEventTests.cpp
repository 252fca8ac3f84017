// The upload envelope of telemetry events and the records that carry them.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"
#include "Runtime/Web/JSONWrite.h"

namespace TavloEngine::CloudWebService
{

namespace
{
// An event with fields of its own after the base's timestamp.
class SceneEvent : public CloudServiceEvent
{
public:
    SceneEvent() : CloudServiceEvent("sceneLoadingTime", kCloudEventFlagNone) {}
    using CloudServiceEvent::ToJsonString;
    void ToJsonString(JSONWrite& writer) override
    {
        CloudServiceEvent::ToJsonString(writer);
        core::string scene("Main \"menu\"");
        writer.Transfer(scene, "scene");
        int32_t milliseconds = -5;
        writer.Transfer(milliseconds, "ms");
    }
};
} // namespace

TEST(CloudServiceEvent, EnvelopeLinesFollowTheVersionAndThePrefix)
{
    struct Case
    {
        const char* name;
        unsigned version;
        const char* prefix;
        uint64_t timestamp;
        const char* line;
    };
    const Case cases[] = {
        {"appStart", 1, nullptr, 1000, R"({"type":"appStart.v1","msg":{"ts":1000}})"},
        {"appStart", 0, nullptr, 1000, R"({"type":"appStart","ts":1000})"},
        {"appStart", 0, "analytics", 1000, R"({"type":"appStart","ts":1000})"},
        {"custom", 3, "analytics", 18446744073709551615ull,
         R"({"type":"analytics.custom.v3","msg":{"ts":18446744073709551615}})"},
        {"", 2, nullptr, 7, R"({"type":".v2","msg":{"ts":7}})"},
        {"", 0, nullptr, 7, R"({"type":"","ts":7})"},
    };
    for (const Case& c : cases)
    {
        CloudServiceEvent event(c.name, kCloudEventFlagHighPriority);
        event.SetTimestamp(c.timestamp);
        std::string line = "old content";
        event.ToJsonString(line, c.version, c.prefix);
        EXPECT_EQ(line, c.line) << c.name << " v" << c.version;
    }
}

TEST(CloudServiceEvent, DerivedFieldsFollowTheTimestampAndAreEscaped)
{
    SceneEvent event;
    event.SetTimestamp(42);
    std::string line;
    event.ToJsonString(line, 1, nullptr);
    EXPECT_EQ(line, R"({"type":"sceneLoadingTime.v1","msg":{"ts":42,"scene":"Main \"menu\"","ms":-5}})");
    event.ToJsonString(line, 0, nullptr);
    EXPECT_EQ(line, R"({"type":"sceneLoadingTime","ts":42,"scene":"Main \"menu\"","ms":-5})");
}

TEST(CloudServiceEvent, ARecordTakesTheEnvelopeTheFlagsAndTheKind)
{
    CloudServiceEvent event("deviceInfo", kCloudEventFlagCacheImmediately);
    CloudEventInfo* info = MakeCloudEventInfo(event, 1, nullptr, kCloudEventKindOtherVersion, 123456);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_EventData, R"({"type":"deviceInfo.v1","msg":{"ts":123456}})");
    EXPECT_EQ(info->m_EventFlags, 2u);
    EXPECT_EQ(info->m_Kind, kCloudEventKindOtherVersion);
    EXPECT_TRUE(info->m_Url.empty());
    EXPECT_EQ(info->m_RefCount.load(), 1);
    // The creator drops its reference before the job that still holds one.
    info->AddRef();
    info->Release();
    EXPECT_EQ(info->m_RefCount.load(), 1);
    info->Release();
}

} // namespace TavloEngine::CloudWebService

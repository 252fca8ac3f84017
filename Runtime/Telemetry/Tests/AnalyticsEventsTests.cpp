// The analytics events' own members, written through the JSON writer and parsed back: order,
// presence, types, and the custom event's size count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONWrite.h"

using TavloEngine::Analytics::PerfEvent;
using TavloEngine::Analytics::TransactionEvent;
using TavloEngine::Analytics::UserCustomEvent;
using TavloEngine::Analytics::UserInfoEvent;

namespace
{
std::string Serialise(TavloEngine::CloudWebService::CloudServiceEvent& event)
{
    event.SetTimestamp(1234);
    JSONWrite writer;
    event.ToJsonString(writer);
    core::string text;
    writer.OutputToString(text);
    return std::string(text.c_str(), text.size());
}

// The member names of an object in document order.
std::vector<std::string> MemberNames(const JSONValue& object)
{
    std::vector<std::string> names;
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
        names.push_back(member->name.GetString());
    return names;
}
} // namespace

TEST(AnalyticsEvents, CustomParametersKeepInsertionOrderTypesAndFirstValues)
{
    UserCustomEvent event(TavloStr("level_done"));
    EXPECT_TRUE(event.Add("b", 1));
    EXPECT_TRUE(event.Add("a", 2u));
    EXPECT_TRUE(event.Add("z", 5000000000ull));
    EXPECT_TRUE(event.Add("d", 0.25));
    EXPECT_TRUE(event.Add("f", true));
    EXPECT_TRUE(event.Add("s", "text"));
    EXPECT_TRUE(event.Add("t", TavloStr("engine")));
    EXPECT_TRUE(event.Add("", -3)) << "an empty key is accepted once";
    EXPECT_FALSE(event.Add("", 4));
    EXPECT_FALSE(event.Add("b", "other type")) << "a second value for a key";
    EXPECT_EQ("custom", event.GetEventName());

    const std::string text = Serialise(event);
    JSONRead reader(text.c_str(), kNoTransferInstructionFlags);
    ASSERT_FALSE(reader.HasParseError()) << text;
    const JSONValue* params = reader.GetValueNodeForKey("custom_params");
    ASSERT_NE(nullptr, params) << text;
    EXPECT_EQ((std::vector<std::string>{"b", "a", "z", "d", "f", "s", "t", ""}), MemberNames(*params)) << text;
    EXPECT_TRUE((*params)["b"].IsInt());
    EXPECT_EQ(1, (*params)["b"].GetInt()) << "the first value stays";
    EXPECT_TRUE((*params)["a"].IsUint());
    EXPECT_EQ(5000000000ull, (*params)["z"].GetUint64());
    EXPECT_TRUE((*params)["d"].IsDouble());
    EXPECT_TRUE((*params)["f"].IsBool());
    EXPECT_STREQ("text", (*params)["s"].GetString());
    EXPECT_STREQ("engine", (*params)["t"].GetString());
    EXPECT_EQ(-3, (*params)[""].GetInt());
    const JSONValue* name = reader.GetValueNodeForKey("name");
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("level_done", name->GetString());
}

TEST(AnalyticsEvents, CustomSizeCountsKeyAndValueBytesOnce)
{
    struct Case
    {
        const char* name;
        void (*add)(UserCustomEvent&);
        uint64_t size;
    };
    const Case cases[] = {
        {"two three-byte characters", [](UserCustomEvent& e) { e.Add("k", "\xe2\x82\xac\xe2\x82\xac"); }, 7},
        {"engine string", [](UserCustomEvent& e) { e.Add("key", TavloStr("\xc3\xa9")); }, 5},
        {"int", [](UserCustomEvent& e) { e.Add("ab", 1); }, 6},
        {"unsigned", [](UserCustomEvent& e) { e.Add("ab", 1u); }, 6},
        {"64-bit", [](UserCustomEvent& e) { e.Add("ab", 1ull); }, 10},
        {"bool", [](UserCustomEvent& e) { e.Add("ab", false); }, 3},
        {"double", [](UserCustomEvent& e) { e.Add("ab", 1.0); }, 10},
        {"empty key", [](UserCustomEvent& e) { e.Add("", 1); }, 4},
        {"duplicate counted once",
         [](UserCustomEvent& e)
         {
             e.Add("ab", 1);
             e.Add("ab", "a much longer value");
         },
         6},
    };
    for (const Case& c : cases)
    {
        UserCustomEvent event(TavloStr("e"));
        c.add(event);
        EXPECT_EQ(c.size, event.GetTotalSize()) << c.name;
    }
}

TEST(AnalyticsEvents, MembersAreWrittenInOrderAndOnlyWhenSet)
{
    UserCustomEvent bare(TavloStr("plain"));
    TransactionEvent signatureOnly(TavloStr("gem"), 0.99, TavloStr("EUR"), TavloStr(""), TavloStr("sig"), 77, true);
    TransactionEvent full(TavloStr("gem"), 1.5, TavloStr("USD"), TavloStr("receipt"), TavloStr("sig"), 1, false);
    TransactionEvent noReceipt(TavloStr("gem"), 2, TavloStr("USD"), TavloStr(""), TavloStr(""), 2, false);
    UserInfoEvent defaults;
    UserInfoEvent userInfo;
    userInfo.m_UserId = "u1";
    userInfo.m_Sex = "F";
    userInfo.m_BirthYear = 1990;
    UserInfoEvent yearOnly;
    yearOnly.m_BirthYear = 2001;
    PerfEvent perf;
    perf.SetSceneLoad(TavloStr("Main"), 1.5, 2.5, 3.5, 7.5);

    struct Case
    {
        const char* name;
        TavloEngine::CloudWebService::CloudServiceEvent* event;
        const char* eventName;
        int flags;
        const char* json;
    };
    const Case cases[] = {
        {"custom without parameters", &bare, "custom", 0, R"({"ts":1234,"name":"plain"})"},
        {"receipt with only a signature", &signatureOnly, "transaction", 1,
         R"({"ts":1234,"productid":"gem","amount":0.99,"currency":"EUR","transactionid":77,"iap_service":true,)"
         R"("receipt":{"signature":"sig"}})"},
        {"full receipt", &full, "transaction", 1,
         R"({"ts":1234,"productid":"gem","amount":1.5,"currency":"USD","transactionid":1,"iap_service":false,)"
         R"("receipt":{"data":"receipt","signature":"sig"}})"},
        {"no receipt", &noReceipt, "transaction", 1,
         R"({"ts":1234,"productid":"gem","amount":2.0,"currency":"USD","transactionid":2,"iap_service":false})"},
        {"user info at defaults", &defaults, "userInfo", 2, R"({"ts":1234})"},
        {"user info", &userInfo, "userInfo", 2, R"({"ts":1234,"custom_userid":"u1","sex":"F","birth_year":1990})"},
        {"birth year alone", &yearOnly, "userInfo", 2, R"({"ts":1234,"birth_year":2001})"},
        {"scene timing", &perf, "sceneLoadingTime", 0,
         R"({"ts":1234,"scene_name":"Main","background_time":1.5,"integrate_time":2.5,"ts_integrate_time":3.5,)"
         R"("total_time":7.5})"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.eventName, c.event->GetEventName());
        EXPECT_EQ(c.flags, int(c.event->GetEventFlags()));
        EXPECT_EQ(c.json, Serialise(*c.event));
    }
}

TEST(AnalyticsEvents, SceneLoadCustomEventCarriesItsThreeParametersInOrder)
{
    UserCustomEvent event(TavloStr("tavlo.sceneLoad"));
    ASSERT_TRUE(event.Add("level_name", TavloStr("Forest")));
    ASSERT_TRUE(event.Add("level_num", 2));
    ASSERT_TRUE(event.Add("total_levels", 5u));
    EXPECT_EQ(R"({"ts":1234,"name":"tavlo.sceneLoad","custom_params":{"level_name":"Forest","level_num":2,)"
              R"("total_levels":5}})",
              Serialise(event));
}

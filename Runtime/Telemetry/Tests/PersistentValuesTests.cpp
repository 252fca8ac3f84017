// The connect client's saved values and session header as JSON.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/Connect/SessionInfo.h"

using TavloEngine::Connect::ConnectSessionInfo;
using TavloEngine::Connect::PersistentValues;

namespace
{
// The text starts as "stale" to show that ToJsonString replaces its output. If it appended, every
// comparison would fail on the leftover word.
std::string Json(PersistentValues& values)
{
    core::string text;
    text = "stale";
    values.ToJsonString(text);
    return text.c_str();
}

std::string Json(const ConnectSessionInfo& info)
{
    core::string text("stale");
    info.ToJsonString(text);
    return text.c_str();
}

// Every field differs from its default, so a lost or reset one shows up. The hash 4000000000 is
// above the signed 32-bit limit of 2147483647, the event time needs more than 32 bits, and the
// quotes in the tag force JSON escaping.
PersistentValues Filled()
{
    PersistentValues values;
    values.m_ConfigETag = "\"etag-1\"";
    values.m_AppInfoHash = 4000000000u;
    values.m_AppInstalled = true;
    values.m_EngineVersion = "5.6.0f3";
    values.m_AppVersion = "1.0";
    values.m_CustomEventTime = 1700000000123ull;
    values.m_CustomEventCount = 42;
    return values;
}
} // namespace

TEST(PersistentValuesTest, DefaultDocumentHasEveryKeyInItsOrder)
{
    PersistentValues values;
    EXPECT_EQ(R"({"config_etag":"","app_info_hash":0,"app_installed":false,"engine_ver":"","app_ver":"",)"
              R"("custom_event_time":0,"custom_event_count":0})",
              Json(values));
}

TEST(PersistentValuesTest, SavedValuesRestoreIntoFreshValues)
{
    PersistentValues saved = Filled();
    const std::string text = Json(saved);
    EXPECT_EQ(R"({"config_etag":"\"etag-1\"","app_info_hash":4000000000,"app_installed":true,)"
              R"("engine_ver":"5.6.0f3","app_ver":"1.0","custom_event_time":1700000000123,"custom_event_count":42})",
              text);
    PersistentValues restored;
    EXPECT_TRUE(restored.Restore(core::string(text.c_str())));
    // Comparing the two documents covers all the fields at once.
    EXPECT_EQ(text, Json(restored));
}

// Restore merges: a key that is absent keeps its current value, and an unknown key is ignored.
// Only the empty text returns false; text that is not a JSON object returns true and changes
// nothing.
TEST(PersistentValuesTest, RestoreReadsOnlyWhatIsThere)
{
    struct Case
    {
        const char* text;
        bool answer;
        // Null means the values must still equal Filled().
        const char* expected; // after restoring into Filled()
    };
    const std::string filled = []
    {
        PersistentValues values = Filled();
        return Json(values);
    }();
    // The unclosed object applies none of its content. In the last row types are converted: 25
    // becomes "25", "7" becomes 7, and null sets the event time to 0, whereas a missing key would
    // have kept 1700000000123.
    const Case cases[] = {
        {"", false, nullptr},
        {"[]", true, nullptr},
        {"not json", true, nullptr},
        {"{\"app_installed\":\"yes\"", true, nullptr},
        {"{\"unknown\":1}", true, nullptr},
        {R"({"app_installed":false})", true,
         R"({"config_etag":"\"etag-1\"","app_info_hash":4000000000,"app_installed":false,"engine_ver":"5.6.0f3",)"
         R"("app_ver":"1.0","custom_event_time":1700000000123,"custom_event_count":42})"},
        {R"({"app_ver":25,"custom_event_count":"7","custom_event_time":null})", true,
         R"({"config_etag":"\"etag-1\"","app_info_hash":4000000000,"app_installed":true,"engine_ver":"5.6.0f3",)"
         R"("app_ver":"25","custom_event_time":0,"custom_event_count":7})"},
    };
    for (const Case& c : cases)
    {
        // Filled anew for each row, so one row's changes cannot hide another's.
        PersistentValues values = Filled();
        EXPECT_EQ(c.answer, values.Restore(core::string(c.text))) << c.text;
        EXPECT_EQ(c.expected != nullptr ? std::string(c.expected) : filled, Json(values)) << c.text;
    }

    PersistentValues fresh;
    EXPECT_TRUE(fresh.Restore(core::string(R"({"app_installed":true})")));
    EXPECT_TRUE(fresh.m_AppInstalled);
    // With the one restored field set back, the document must equal the default one, which proves
    // that no other field moved.
    fresh.m_AppInstalled = false;
    EXPECT_EQ(Json(fresh), std::string(R"({"config_etag":"","app_info_hash":0,"app_installed":false,"engine_ver":"",)"
                                       R"("app_ver":"","custom_event_time":0,"custom_event_count":0})"));
}

TEST(PersistentValuesTest, ResetKeepsTheVersions)
{
    PersistentValues values = Filled();
    // Reset clears the tag, hash, installed flag and event counters, but both version strings
    // survive.
    values.Reset();
    EXPECT_EQ(R"({"config_etag":"","app_info_hash":0,"app_installed":false,"engine_ver":"5.6.0f3","app_ver":"1.0",)"
              R"("custom_event_time":0,"custom_event_count":0})",
              Json(values));
}

TEST(ConnectSessionInfoTest, OptionalKeysAppearOnlyWhenSet)
{
    ConnectSessionInfo info;
    info.m_AppId = "app";
    info.m_UserId = "user";
    // The largest signed 64-bit value. Passing it through a double would round it to
    // 9223372036854775808, so an exact match proves integer output.
    info.m_SessionId = 9223372036854775807ull;
    info.m_EngineVersion = "u5.6.0f3";
    info.m_Platform = "Lumbrel";
    info.m_PlatformId = 13;
    // Comparing the whole text also proves that the unset debug flag, project id and device id
    // leave no key behind.
    EXPECT_EQ(R"({"appid":"app","userid":"user","sessionid":9223372036854775807,"sdk_ver":"u5.6.0f3",)"
              R"("platform":"Lumbrel","platformid":13})",
              Json(info));

    // Once set, debug_device appears between sdk_ver and platform, while the two ids follow
    // platformid.
    info.m_DebugDevice = true;
    info.m_LocalProjectId = "local";
    info.m_DeviceId = "0123abcd";
    EXPECT_EQ(R"({"appid":"app","userid":"user","sessionid":9223372036854775807,"sdk_ver":"u5.6.0f3",)"
              R"("debug_device":true,"platform":"Lumbrel","platformid":13,"localprojectid":"local",)"
              R"("deviceid":"0123abcd"})",
              Json(info));
}

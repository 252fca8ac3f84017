// The remote settings fed through a real configuration handler: typed lookups of the "prefs"
// object, what replaces or keeps the set, the scripts' notification on the main thread, and a
// replacement on another thread seen whole by the readers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/RemoteSettings.h"
#include "Tests/Support/RuntimeStartup.h"

using TavloEngine::Connect::ConfigHandler;
using TavloEngine::Connect::RemoteSettings;

namespace
{
int s_Updates = 0;
void CountUpdate()
{
    ++s_Updates;
}

class RemoteSettingsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        s_Updates = 0;
        RemoteSettings::SetUpdateNotifierForTests(&CountUpdate);
        m_Handler = ConfigHandler::Create();
        m_Settings.Register(m_Handler);
    }
    void TearDown() override
    {
        m_Settings.Unregister(m_Handler);
        m_Handler->Release();
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        RemoteSettings::SetUpdateNotifierForTests(nullptr);
        RuntimeStartupTest::TearDown();
    }
    // Delivers the document and runs the main-thread jobs; the notifications that arrived.
    int Deliver(const char* document)
    {
        const int before = s_Updates;
        m_Handler->ConfigChanged(TavloStr(document));
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        return s_Updates - before;
    }

    ConfigHandler* m_Handler = nullptr;
    RemoteSettings m_Settings;
};
} // namespace

TEST_F(RemoteSettingsTest, TypedLookupsAnswerOnlyTheirOwnType)
{
    ASSERT_EQ(1, Deliver(R"({"prefs":{"a":1,"b":1.5,"c":true,"d":"x","e":5.0,"min":-2147483648,
        "wide":2147483648,"n":null,"arr":[1],"obj":{"k":1},"a":9,"u":"\u00e9"}})"));
    EXPECT_EQ(1, m_Settings.GetInt("a", 0)) << "the first of two values under one name";
    EXPECT_EQ(1.5f, m_Settings.GetFloat("b", 0));
    EXPECT_TRUE(m_Settings.GetBool("c", false));
    EXPECT_EQ("x", m_Settings.GetString("d", "default"));
    EXPECT_EQ(5.0f, m_Settings.GetFloat("e", 7)) << "5.0 is a floating-point value";
    EXPECT_EQ(-2147483647 - 1, m_Settings.GetInt("min", 0));
    EXPECT_EQ("\xc3\xa9", m_Settings.GetString("u", ""));

    // Another type gives the default.
    EXPECT_EQ(7.0f, m_Settings.GetFloat("a", 7));
    EXPECT_EQ(7, m_Settings.GetInt("b", 7));
    EXPECT_EQ(7, m_Settings.GetInt("e", 7));
    EXPECT_FALSE(m_Settings.GetBool("a", false));
    EXPECT_EQ("dflt", m_Settings.GetString("a", "dflt"));
    EXPECT_EQ(3, m_Settings.GetInt("missing", 3));

    for (const char* key : {"a", "b", "c", "d", "e", "min", "u"})
        EXPECT_TRUE(m_Settings.HasKey(key)) << key;
    for (const char* key : {"wide", "n", "arr", "obj", "k", "", "A"})
        EXPECT_FALSE(m_Settings.HasKey(key)) << "left out: " << key;
    EXPECT_EQ(7u, m_Settings.GetCount());
}

TEST_F(RemoteSettingsTest, OnlyADocumentWithPrefsObjectReplacesTheSetAndNotifies)
{
    ASSERT_EQ(1, Deliver(R"({"prefs":{"level":3,"name":"n"}})"));
    struct Case
    {
        const char* document;
        int notifications;
        size_t count; // keys after it
    };
    const Case cases[] = {
        {R"({"connect":{"enabled":true}})", 0, 2},
        {R"({"prefs":[1,2]})", 0, 2},
        {R"({"prefs":"level"})", 0, 2},
        {R"({"prefs":null})", 0, 2},
        {R"(not json)", 0, 2},
        {R"({"prefs":{"level":4}})", 1, 1},
        {R"({"prefs":{}})", 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(c.notifications, Deliver(c.document));
        EXPECT_EQ(c.count, m_Settings.GetCount());
    }
    EXPECT_FALSE(m_Settings.HasKey("level")) << "an empty prefs object removes every key";
}

TEST_F(RemoteSettingsTest, RegistrationIsOnceAndUnregisteredSettingsHearNothing)
{
    m_Settings.Register(m_Handler);
    m_Settings.Register(nullptr);
    ASSERT_EQ(1, Deliver(R"({"prefs":{"a":1}})")) << "registered once, notified once";
    m_Settings.Unregister(m_Handler);
    EXPECT_FALSE(m_Settings.IsRegistered());
    EXPECT_EQ(0, Deliver(R"({"prefs":{"b":2}})"));
    EXPECT_EQ(1, m_Settings.GetInt("a", 0));
    EXPECT_FALSE(m_Settings.HasKey("b"));
    m_Settings.Register(m_Handler);
}

TEST_F(RemoteSettingsTest, NotificationWaitsForTheMainThreadButValuesDoNot)
{
    m_Handler->ConfigChanged(TavloStr(R"({"prefs":{"a":2}})"));
    EXPECT_EQ(0, s_Updates) << "not called on the delivering thread";
    EXPECT_EQ(2, m_Settings.GetInt("a", 0));
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(1, s_Updates);
}

TEST_F(RemoteSettingsTest, AReplacementOnAnotherThreadIsSeenWhole)
{
    ASSERT_EQ(1, Deliver(R"({"prefs":{"a":1,"b":"one"}})"));
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                m_Handler->ConfigChanged(
                    TavloStr(i % 2 == 0 ? R"({"prefs":{"a":1,"b":"one"}})" : R"({"prefs":{"a":2,"b":"two"}})"));
            done.store(true);
        });
    int mismatches = 0, reads = 0;
    while (!done.load())
    {
        // Each lookup sees the old set or the new one, never the emptied map between them.
        const int a = m_Settings.GetInt("a", 0);
        const std::string b = m_Settings.GetString("b", "");
        ++reads;
        if (a == 0 || b.empty())
            ++mismatches;
    }
    writer.join();
    EXPECT_EQ(0, mismatches) << "of " << reads << " reads";
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(2001, s_Updates);
}

// The player session on a stepped UTC clock: ids, running times and the preferences that carry
// them over a quit, what the session-state listeners hear, and the session report that a loopback
// server receives.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/Connect/TavloConnectService.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"

using TavloEngine::Connect::TavloConnectService;
namespace PlatformWrapper = TavloEngine::PlatformWrapper;

namespace
{
// The test's current time in milliseconds. It stands still until a test adds to it, so each
// elapsed time a test expects is exact and does not depend on how fast the test runs.
uint64_t s_NowMs = 0;
uint64_t SteppedClock()
{
    return s_NowMs;
}
uint64_t s_LastId = 0;
// Increments before returning, so the first id is 1 and a session never gets 0, the value that
// StoredPreference returns for an absent key. SetUp does not reset the counter: ids go on rising
// from test to test, and a new session's id differs from those handed out before it.
uint64_t CountingId()
{
    return ++s_LastId;
}

// The arguments of one listener call, kept in call order in s_Heard. Tests clear that list just
// before the notification they look at, so its size tells how often that notification was heard.
struct Heard
{
    uint32_t state;
    uint64_t sessionId;
    uint64_t elapsedMs;
};
std::vector<Heard> s_Heard;
// A plain function, because SetUp registers it and TearDown unregisters it by the same address.
void RecordSessionState(uint32_t state, uint64_t sessionId, uint64_t elapsedMs)
{
    s_Heard.push_back({state, sessionId, elapsedMs});
}

// Returns -1 for a character that is no hex digit. ParseForm's decoder tests for that before it
// combines two digits.
int FromHex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A form body read as a server reads it: fields split on "&", names from values on the first "=",
// then "+" and %XX decoded. An empty leading field (the body starts with "&") is skipped.
std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body)
{
    auto decode = [](const std::string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
        {
            // The bound i + 2 < size needs two characters after the percent sign. "%41" gives 4 *
            // 16 + 1 = 65, the letter A, while a cut-off "%4" or a malformed "%zz" falls to the
            // last branch and is copied as it stands.
            if (text[i] == '+')
                out += ' ';
            else if (text[i] == '%' && i + 2 < text.size() && FromHex(text[i + 1]) >= 0 && FromHex(text[i + 2]) >= 0)
            {
                out += char(FromHex(text[i + 1]) * 16 + FromHex(text[i + 2]));
                // Skips the two digits only; the loop's own increment moves past the percent sign.
                i += 2;
            }
            else
                out += text[i];
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // The bound includes body.size() so that the loop also ends cleanly after a last field. For
    // "&a=1" the first field is empty and skipped, the second runs from 1 to 4, and start then
    // becomes 5, past the size of 4.
    while (start <= body.size())
    {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string field = body.substr(start, end - start);
        if (!field.empty())
        {
            // The split comes before the decoding, so an encoded "&" or "=" inside a value stays
            // part of it. A field without "=" becomes a name with an empty value, and a second "="
            // belongs to the value.
            const size_t equals = field.find('=');
            fields.emplace_back(decode(field.substr(0, equals)),
                                equals == std::string::npos ? std::string() : decode(field.substr(equals + 1)));
        }
        start = end + 1;
    }
    return fields;
}

// Runs each test with a stepped clock, counted ids, a recording listener and no stored session.
// Player settings are absent unless a test installs them, and TearDown removes those still
// installed.
class TavloConnectServiceTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Preferences outlive the service that wrote them. Left in place, the keys of an earlier
        // test would let the first start here continue that test's session.
        for (const char* key : {TavloConnectService::kSessionIdKey, TavloConnectService::kElapsedTimeKey,
                                TavloConnectService::kBackgroundTimeKey})
            PlayerPrefs::DeleteKey(key);
        s_NowMs = 1700000000000ull;
        PlatformWrapper::SetUTCMillisecondsClock(&SteppedClock);
        PlatformWrapper::SetRandomIdGenerator(&CountingId);
        s_Heard.clear();
        GlobalCallbacks::Get().playerSessionStateChanged.Register(&RecordSessionState);
        // Batch mode makes the service unavailable, as NoReportWithoutConsent checks, so a test
        // run started in batch mode would never see a report. The flag is saved here and put back
        // in TearDown.
        m_SavedBatchmode = IsBatchmode();
        SetIsBatchmode(false);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().playerSessionStateChanged.Unregister(&RecordSessionState);
        PlatformWrapper::SetUTCMillisecondsClock(nullptr);
        PlatformWrapper::SetRandomIdGenerator(nullptr);
        SetIsBatchmode(m_SavedBatchmode);
        // Tests that install settings once per table row destroy them themselves and set
        // m_Settings to null, which keeps this from destroying the same object twice.
        if (m_Settings != nullptr)
        {
            // The manager slot is cleared before the object goes, so that nothing can reach
            // destroyed settings through the context.
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
        RuntimeStartupTest::TearDown();
    }
    // Fills in the settings before it puts them in the manager slot, and keeps them in m_Settings
    // for TearDown. That field holds one object only, so a test must destroy the previous settings
    // before it calls this again. Returns null if the object could not be made, which callers
    // assert on.
    PlayerSettings* InstallPlayerSettings(bool submitAnalytics, const char* cloudProjectId)
    {
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemDefault, kCreateObjectDefault));
        if (m_Settings == nullptr)
            return nullptr;
        m_Settings->SetSubmitAnalytics(submitAnalytics);
        m_Settings->cloudProjectId = cloudProjectId;
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
        return m_Settings;
    }
    // Returns 0 for a key that is absent, so a comparison with 0 cannot tell a missing preference
    // from a stored zero.
    static uint64_t StoredPreference(const char* key) { return PlatformWrapper::GetPlayerPrefsUInt64(key, 0); }

    PlayerSettings* m_Settings = nullptr;
    bool m_SavedBatchmode = false;
};

const uint64_t kSecond = 1000, kMinute = 60 * kSecond;
} // namespace

TEST_F(TavloConnectServiceTest, SessionsFollowPausesAndQuitsOnTheClock)
{
    using S = TavloConnectService;
    // One move of the clock and the notification that follows it. In a restart step, state -1,
    // only advanceMs counts: nothing is notified, so newSession and elapsedMs are not looked at.
    struct Step
    {
        uint64_t advanceMs; // clock step before the notification
        int state;          // the notification; -1 restarts the player (a new service, same preferences)
        bool newSession;    // the id differs from the one before
        uint64_t elapsedMs; // heard with the notification
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // Elapsed time counts running time only. In the short pause case 10 s run before the pause,
    // the 20 minutes away add nothing, and 5 s after the resume make 15 s. The away times of 10,
    // 20, 31 and 40 minutes lie on both sides of the limit after which a session is replaced, for
    // a pause as well as for a quit.
    const Case cases[] = {
        {"first start ever", {{0, S::kSessionStarted, true, 0}}},
        {"short pause keeps the session, running time only",
         {{0, S::kSessionStarted, true, 0},
          {10 * kSecond, S::kSessionPaused, false, 10 * kSecond},
          {20 * kMinute, S::kSessionResumed, false, 10 * kSecond},
          {5 * kSecond, S::kSessionPaused, false, 15 * kSecond}}},
        {"31 minutes in the background begin a new session",
         {{0, S::kSessionStarted, true, 0},
          {10 * kSecond, S::kSessionPaused, false, 10 * kSecond},
          {31 * kMinute, S::kSessionResumed, true, 0}}},
        {"a pause before any running time begins a new session",
         {{0, S::kSessionStarted, true, 0}, {0, S::kSessionPaused, false, 0}, {kSecond, S::kSessionResumed, true, 0}}},
        {"quit and start again after 10 minutes",
         {{0, S::kSessionStarted, true, 0},
          {10 * kSecond, S::kSessionStopped, false, 10 * kSecond},
          {10 * kMinute, -1, false, 0},
          {0, S::kSessionStarted, false, 10 * kSecond}}},
        {"quit and start again after 40 minutes",
         {{0, S::kSessionStarted, true, 0},
          {10 * kSecond, S::kSessionStopped, false, 10 * kSecond},
          {40 * kMinute, -1, false, 0},
          {0, S::kSessionStarted, true, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each must drop the session its predecessor stored, or
        // its first start would not be a first start.
        for (const char* key : {S::kSessionIdKey, S::kElapsedTimeKey, S::kBackgroundTimeKey})
            PlayerPrefs::DeleteKey(key);
        auto service = std::make_unique<TavloConnectService>();
        // No session has the id 0, so the first start of each case counts as a new session against
        // this value.
        uint64_t lastId = 0;
        for (const Step& step : c.steps)
        {
            // The clock moves before the restart check below, so the time given in a restart step
            // passes between the quit and the next start.
            s_NowMs += step.advanceMs;
            if (step.state < 0)
            {
                // The new service has only the preferences to go by. lastId is kept over the
                // restart, so the next start is compared with the session from before the quit.
                service = std::make_unique<TavloConnectService>();
                continue;
            }
            s_Heard.clear();
            service->OnPlayerStateChanged(S::SessionState(step.state));
            // Exactly one call per notification. The assert also guards the reads of s_Heard[0]
            // below.
            ASSERT_EQ(1u, s_Heard.size());
            EXPECT_EQ(uint32_t(step.state), s_Heard[0].state);
            EXPECT_NE(0u, s_Heard[0].sessionId);
            EXPECT_EQ(step.newSession, s_Heard[0].sessionId != lastId) << "state " << step.state;
            EXPECT_EQ(step.elapsedMs, s_Heard[0].elapsedMs) << "state " << step.state;
            // The id must already be stored when the notification returns, at a pause and a resume
            // as well as at a stop.
            EXPECT_EQ(s_Heard[0].sessionId, StoredPreference(S::kSessionIdKey));
            lastId = s_Heard[0].sessionId;
        }
        // Ends this case's service before the next case deletes the keys.
        service.reset();
    }
}

TEST_F(TavloConnectServiceTest, RepeatedAndOutOfOrderNotificationsChangeNothing)
{
    TavloConnectService service;
    // A new service is in the stopped state, where a pause and a resume have no session to act on:
    // no listener is called and no id is stored.
    service.OnPlayerStateChanged(TavloConnectService::kSessionPaused);
    service.OnPlayerStateChanged(TavloConnectService::kSessionResumed);
    EXPECT_TRUE(s_Heard.empty()) << "after a stop only a start is heard";
    EXPECT_EQ(0u, StoredPreference(TavloConnectService::kSessionIdKey));

    service.OnPlayerStateChanged(TavloConnectService::kSessionStarted);
    s_NowMs += 3 * kSecond;
    service.OnPlayerStateChanged(TavloConnectService::kSessionStarted);
    // The list was not cleared since the test began, so the one entry is the first start, and the
    // early pause and resume left none.
    ASSERT_EQ(1u, s_Heard.size()) << "a second start does nothing";
    // The 3 seconds since the first start are not written either: the repeated start returns
    // without bringing the stored running time up to date.
    EXPECT_EQ(0u, StoredPreference(TavloConnectService::kElapsedTimeKey));
}

TEST_F(TavloConnectServiceTest, PlayerNotificationsReachTheService)
{
    // Constructing the service is enough to make it listen. The test makes no registration call,
    // only the unregistration near the end.
    TavloConnectService service;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // An additive load is no session start; the first scene is.
    callbacks.sceneLoadedBeforeAwake.Invoke(0, queue, 1);
    EXPECT_EQ(TavloConnectService::kSessionStopped, service.GetState());
    // The last argument is the only difference from the call before: 1 leaves the service stopped,
    // 2 starts the session.
    callbacks.sceneLoadedBeforeAwake.Invoke(0, queue, 2);
    EXPECT_EQ(TavloConnectService::kSessionStarted, service.GetState());
    callbacks.playerPauseChanged.Invoke(true);
    EXPECT_EQ(TavloConnectService::kSessionPaused, service.GetState());
    callbacks.playerPauseChanged.Invoke(false);
    EXPECT_EQ(TavloConnectService::kSessionResumed, service.GetState());
    callbacks.playerQuit.Invoke();
    EXPECT_EQ(TavloConnectService::kSessionStopped, service.GetState());
    service.UnregisterGlobalCallbacks();
    // The same call started a session above. The service was stopped by the quit, so a handler
    // still registered would show as a change to started.
    callbacks.sceneLoadedBeforeAwake.Invoke(0, queue, 2);
    EXPECT_EQ(TavloConnectService::kSessionStopped, service.GetState()) << "unregistered";
}

// The session report appended device texts and identifiers without encoding, so a space, "&" or
// "=" in one of them broke its field or added fields to the body.
TEST_F(TavloConnectServiceTest, ReportAfterLongBackgroundArrivesAsSingleFormFields)
{
    // Declared before the service and so destroyed after it: the server is still there for as long
    // as the service and its request exist.
    LoopbackHttpServer server;
    // The project id holds the characters that matter in a form. Sent unencoded, it would arrive
    // as projectId "proj one" and an extra field x with the value 1.
    ASSERT_NE(nullptr, InstallPlayerSettings(true, "proj one&x=1"));
    TavloConnectService service;
    // Must come before the resume that sends the report, since that is when the address is used.
    service.SetReportUrl(server.Url("/HWStatsUpdate.cgi"));
    service.OnPlayerStateChanged(TavloConnectService::kSessionStarted);
    s_NowMs += 10 * kSecond;
    service.OnPlayerStateChanged(TavloConnectService::kSessionPaused);
    s_NowMs += 29 * kMinute;
    service.OnPlayerStateChanged(TavloConnectService::kSessionResumed);
    // The limit lies between the 29 minutes here and the 31 minutes below. Time away is measured
    // from the latest pause, so the second absence starts from zero.
    EXPECT_EQ(nullptr, service.GetReportRequest()) << "29 minutes away: no report";
    service.OnPlayerStateChanged(TavloConnectService::kSessionPaused);
    s_NowMs += 31 * kMinute;
    service.OnPlayerStateChanged(TavloConnectService::kSessionResumed);
    ASSERT_NE(nullptr, service.GetReportRequest());
    // A request object on the service's side does not mean that the server has read it yet.
    // Without this wait, Requests()[0] could be read from an empty list.
    ASSERT_TRUE(server.WaitForRequests(1));

    const LoopbackHttpServer::Request request = server.Requests()[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("/HWStatsUpdate.cgi", request.target);
    EXPECT_EQ(std::vector<std::string>{"application/x-www-form-urlencoded"},
              LoopbackHttpServer::HeaderValues(request.head, "Content-Type"));
    // The body starts with a separator because each field is written with its "&" in front.
    // ParseForm skips the empty field this leaves.
    EXPECT_EQ('&', request.body[0]);
    const auto fields = ParseForm(request.body);
    // The vector keeps order and repeats, which the map would lose. A value that broke apart would
    // show here as an additional name.
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
    for (const auto& field : fields)
    {
        names.push_back(field.first);
        values[field.first] = field.second;
    }
    std::vector<std::string> expected = {"tavlo", "os"};
    // Whether a device identifier exists depends on the machine running the test, so the field is
    // expected only where there is one.
    if (!PlatformWrapper::GetDeviceUniqueIdentifier().empty())
        expected.push_back("uuid");
    expected.push_back("projectId");
    EXPECT_EQ(expected, names) << request.body;
    EXPECT_EQ("proj one&x=1", values["projectId"]);
    EXPECT_EQ(PlatformWrapper::GetOperatingSystem(), values["os"]);
    EXPECT_EQ(PlatformWrapper::GameEngineVersion(), values["tavlo"]);
}

TEST_F(TavloConnectServiceTest, NoReportWithoutConsent)
{
    struct Case
    {
        const char* name;
        bool settings;
        bool submitAnalytics;
        bool batchmode;
    };
    // Each row lacks one condition for a report. The first row's submitAnalytics is not used, as
    // no settings are installed to hold it.
    const Case cases[] = {
        {"no player settings", false, true, false},
        {"submitAnalytics off", true, false, false},
        {"batch-mode run", true, true, true},
    };
    LoopbackHttpServer server;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.settings)
        {
            ASSERT_NE(nullptr, InstallPlayerSettings(c.submitAnalytics, "p"));
        }
        SetIsBatchmode(c.batchmode);
        EXPECT_FALSE(TavloConnectService::IsAvailable());
        TavloConnectService service;
        service.SetReportUrl(server.Url("/HWStatsUpdate.cgi"));
        service.OnPlayerStateChanged(TavloConnectService::kSessionStarted);
        s_NowMs += 10 * kSecond;
        service.OnPlayerStateChanged(TavloConnectService::kSessionPaused);
        // 40 minutes away is past the limit, so in a run with consent this resume would send a
        // report. Only the missing condition holds it back.
        s_NowMs += 40 * kMinute;
        // Drops the start and the pause, leaving the resume as the single entry checked below.
        s_Heard.clear();
        service.OnPlayerStateChanged(TavloConnectService::kSessionResumed);
        EXPECT_EQ(nullptr, service.GetReportRequest());
        ASSERT_EQ(1u, s_Heard.size()) << "the session still follows the player";
        EXPECT_EQ(0u, s_Heard[0].elapsedMs) << "and begins anew";
        if (m_Settings != nullptr)
        {
            // The settings must go before the next row, which may want none or others. Setting
            // m_Settings to null tells TearDown that nothing is left to destroy.
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
            DestroySingleObject(m_Settings);
            m_Settings = nullptr;
        }
    }
    SetIsBatchmode(false);
    // One server serves all rows, so this covers every request that any of them could have sent.
    EXPECT_TRUE(server.Requests().empty());
}

// BuildReportBody is static and reads the managers from the context, so the fields can be checked
// with no service, clock or server.
TEST_F(TavloConnectServiceTest, ReportFieldsFollowTheManagersThatExist)
{
    struct Case
    {
        const char* name;
        bool connectSettings;
        const char* cloudProjectId; // null: no player settings
        std::vector<std::string> names;
    };
    // An empty project id leaves its field out altogether instead of sending it with no value. The
    // tavloId field comes first, and only with connect settings.
    const Case cases[] = {
        {"no managers", false, nullptr, {"tavlo", "os"}},
        {"player settings without a project", false, "", {"tavlo", "os"}},
        {"player settings with a project", false, "p1", {"tavlo", "os", "projectId"}},
        {"connect settings", true, nullptr, {"tavloId", "tavlo", "os"}},
    };
    const bool withUuid = !PlatformWrapper::GetDeviceUniqueIdentifier().empty();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.cloudProjectId != nullptr)
        {
            ASSERT_NE(nullptr, InstallPlayerSettings(true, c.cloudProjectId));
        }
        TavloConnectSettings* connect = nullptr;
        if (c.connectSettings)
        {
            connect = static_cast<TavloConnectSettings*>(
                Object::Produce(TypeOf<TavloConnectSettings>(), 0, kMemDefault, kCreateObjectDefault));
            ASSERT_NE(nullptr, connect);
            SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, connect);
        }
        const std::string body = TavloConnectService::BuildReportBody();
        std::vector<std::string> expected = c.names;
        // The uuid goes right after "os", which is at index 2 when tavloId leads and at index 1
        // otherwise. For project "p1" this gives tavlo, os, uuid, projectId.
        if (withUuid)
            expected.insert(expected.begin() + (c.connectSettings ? 3 : 2), "uuid");
        std::vector<std::string> names;
        for (const auto& field : ParseForm(body))
        {
            names.push_back(field.first);
            // Checks the value only where the field occurs. The comparison of the names below
            // notices when it is absent or unexpected.
            if (field.first == "tavloId")
            {
                EXPECT_EQ(PlatformWrapper::GetCloudUserId(), field.second);
            }
        }
        EXPECT_EQ(expected, names) << body;
        if (connect != nullptr)
        {
            // Unlike m_Settings, this object is unknown to TearDown, so the row that made it has
            // to clear the slot and destroy it.
            SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
            DestroySingleObject(connect);
        }
        if (m_Settings != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
            DestroySingleObject(m_Settings);
            m_Settings = nullptr;
        }
    }
}

// Crash reports: logged exceptions posted once to a loopback collector, repeats counted and sent
// at flushes and at closing, the cache's limits, the capture switch, and the manager's session
// rules (settings, project identifier and the game's consent to usage reports).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportHandler.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportManager.h"
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"

using TavloEngine::CrashReporting::CrashReportEvent;
using TavloEngine::CrashReporting::CrashReportHandler;

namespace
{
// One received post, with the JSON members the tests compare read out of its body. The raw body is
// kept beside them for checks on the order of the members.
struct PostedReport
{
    std::string target;
    std::string contentType;
    std::string message;
    std::string stackTrace;
    std::string projectId;
    uint32_t counter = 0;
    std::string body;
};

// Runs a real handler against a loopback server: Log invokes the engine's log callback, the
// handler posts through the web workers, and Posts reads back what arrived. No handler exists
// until a test calls MakeHandler, so the manager tests below can derive from this fixture and let
// the manager make its own.
class CrashReportTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // The web workers start with the graphics, which these tests do not start.
        if (!TavloWebRequestManager::HasJobQueue())
        {
            TavloWebRequestManager::Initialize();
            TavloWebRequestManager::InitializationCallback();
            // Remembers that the workers were started here, so TearDown shuts down what this
            // fixture started and leaves alone workers that were already there.
            m_MadeWebRequests = true;
        }
        m_Server.SetResponse(LoopbackHttpServer::Response());
    }
    void TearDown() override
    {
        // The handler goes first because it posts through the web workers that Cleanup shuts down.
        // In tests without MakeHandler the pointer is null and delete does nothing.
        delete m_Handler;
        if (m_MadeWebRequests)
            TavloWebRequestManager::Cleanup();
        RuntimeStartupTest::TearDown();
    }
    void MakeHandler()
    {
        // The project becomes the last part of the path: "/crash" and "proj" arrive as the target
        // "/crash/proj".
        const std::string url = m_Server.Url("/crash");
        m_Handler = new CrashReportHandler(TavloStr(url.c_str(), url.size()), TavloStr("proj"));
    }
    // Type 4 is the one the handler reports; the capture test logs 0, 1, 2, 3 and 5 and expects no
    // post from them.
    static void Log(const std::string& message, const std::string& trace, int type = 4)
    {
        GlobalCallbacks::Get().logCallback.Invoke(message, trace, type, true);
    }
    // The posts received once count have arrived, in arrival order; posts sent together may arrive
    // in any order (the web workers run in parallel).
    std::vector<PostedReport> Posts(size_t count)
    {
        // An EXPECT, because gtest's fatal ASSERT macros cannot be used in a function that returns
        // a value. After a timeout the posts that did arrive are still returned, so callers check
        // the size before indexing.
        EXPECT_TRUE(m_Server.WaitForRequests(count)) << "posts: " << m_Server.Requests().size();
        std::vector<PostedReport> posts;
        // The server keeps its earlier requests, so counts passed to Posts are totals: after
        // Posts(1), one more report is awaited with Posts(2) and found at index 1.
        for (const LoopbackHttpServer::Request& request : m_Server.Requests())
        {
            PostedReport post;
            post.target = request.target;
            post.body = request.body;
            const auto types = LoopbackHttpServer::HeaderValues(request.head, "Content-Type");
            if (!types.empty())
                post.contentType = types[0];
            JSONRead reader(request.body.c_str(), kNoTransferInstructionFlags);
            reader.Transfer(post.message, "message");
            reader.Transfer(post.stackTrace, "stack_trace");
            reader.Transfer(post.projectId, "project_id");
            reader.Transfer(post.counter, "counter");
            posts.push_back(post);
        }
        return posts;
    }

    LoopbackHttpServer m_Server;
    CrashReportHandler* m_Handler = nullptr;
    bool m_MadeWebRequests = false;
};

TEST_F(CrashReportTest, AnExceptionIsPostedOnceAndItsRepeatsAreCountedUntilTheFlush)
{
    MakeHandler();
    for (int i = 0; i < 3; ++i)
        Log("NullReferenceException: boom", "Game.Update ()");
    // The first of the three is sent at once and the other two raise a counter. Waiting for this
    // post before the flush also fixes the arrival order, so posts[1] below is the one from the
    // flush.
    std::vector<PostedReport> posts = Posts(1);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ("/crash/proj", posts[0].target);
    EXPECT_EQ("application/json", posts[0].contentType);
    EXPECT_EQ(1u, posts[0].counter);
    EXPECT_EQ("NullReferenceException: boom", posts[0].message);
    EXPECT_EQ("Game.Update ()", posts[0].stackTrace);
    // Position 0 means the body starts with this text, which pins the order of the members up to
    // the version, whose value is left open.
    EXPECT_EQ(0u, posts[0].body.find(R"j({"project_id":"proj","message":"NullReferenceException: boom",)j"
                                     R"j("stack_trace":"Game.Update ()","version":)j"))
        << posts[0].body;
    // The closing brace in the pattern makes the counter the last member and keeps a counter such
    // as 10 from matching as 1.
    EXPECT_NE(std::string::npos, posts[0].body.find(R"(,"counter":1})")) << posts[0].body;

    // The return value is the number of reports sent: one, for the single exception that recurred.
    EXPECT_EQ(1u, m_Handler->FlushReports());
    posts = Posts(2);
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ(2u, posts[1].counter) << "the two repeats since it was sent";
    EXPECT_EQ(0u, m_Handler->GetCachedCount()) << "a flush empties the cache";
    // After the flush, the same exception is new again.
    Log("NullReferenceException: boom", "Game.Update ()");
    posts = Posts(3);
    ASSERT_EQ(3u, posts.size());
    EXPECT_EQ(1u, posts[2].counter);
    // The exception is cached again, but its one occurrence since the last flush has already been
    // posted, so no count is pending.
    EXPECT_EQ(0u, m_Handler->FlushReports()) << "nothing recurred";
}

TEST_F(CrashReportTest, TheKeyIsTheMessagesFirst255BytesAndTheTracesFirst4096AndLongMessagesAreCut)
{
    const std::string head255(255, 'm');
    const std::string trace4096(4096, 't');
    // Same key: differences only past the bytes the key reads.
    EXPECT_TRUE(
        CrashReportEvent::GetCacheKeyFor(TavloStr((head255 + "a").c_str()), TavloStr((trace4096 + "x").c_str())) ==
        CrashReportEvent::GetCacheKeyFor(TavloStr((head255 + "b").c_str()), TavloStr((trace4096 + "y").c_str())));
    // Equal messages with different traces give different keys, so the trace takes part in the
    // key.
    EXPECT_FALSE(CrashReportEvent::GetCacheKeyFor(TavloStr("a"), TavloStr("t")) ==
                 CrashReportEvent::GetCacheKeyFor(TavloStr("a"), TavloStr("u")));

    MakeHandler();
    // The first two logs share a key, because they differ after byte 255 of the message and byte
    // 4096 of the trace. The third has the same 255 bytes but another trace, so it is a new
    // exception: three logs give two posts and one pending repeat.
    Log(head255 + "first tail", trace4096 + "1");
    Log(head255 + "second tail", trace4096 + "2");
    Log(head255, "other trace");
    std::vector<PostedReport> posts = Posts(2);
    ASSERT_EQ(2u, posts.size());
    // Both posts went out without a wait between them, so they are put into the order of logging
    // before they are compared.
    if (posts[0].stackTrace == "other trace")
        std::swap(posts[0], posts[1]);
    EXPECT_EQ(head255, posts[0].message) << "a longer message is sent with its first 255 bytes";
    EXPECT_EQ(trace4096 + "1", posts[0].stackTrace) << "the trace is sent whole";
    EXPECT_EQ(head255, posts[1].message) << "255 bytes are sent whole";
    EXPECT_EQ("other trace", posts[1].stackTrace);
    EXPECT_EQ(1u, m_Handler->FlushReports()) << "the second was a repeat of the first";
}

TEST_F(CrashReportTest, OnlyExceptionsAreReportedAndCaptureOffNeitherSendsNorCounts)
{
    MakeHandler();
    for (int type : {0, 1, 2, 3, 5})
        Log("not an exception", "trace", type);
    Log("counted", "trace");
    Log("counted", "trace");
    // Turning capture off keeps the cache. The first "counted" was posted and the second waits as
    // one repeat; the two logs below neither raise that count nor add an entry.
    m_Handler->SetCaptureExceptions(false);
    Log("counted", "trace");
    Log("unseen", "trace");
    EXPECT_EQ(1u, m_Handler->GetCachedCount());
    EXPECT_EQ(1u, m_Handler->FlushReports()) << "a flush still sends what was cached";
    // One post was sent at once and one by the flush, but both carry "counted" and the counter 1,
    // so these checks hold in either arrival order.
    const std::vector<PostedReport> posts = Posts(2);
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ("counted", posts[0].message);
    EXPECT_EQ(1u, posts[1].counter) << "only the repeat logged with capture on";
}

TEST_F(CrashReportTest, The101stDistinctExceptionIsSentAndClosesTheHandlerWhichSendsItsCounts)
{
    MakeHandler();
    // "repeated" is the first distinct exception and "distinct 0" to "distinct 99" are the 2nd to
    // the 101st, so the last pass of the loop closes the handler.
    Log("repeated", "trace");
    Log("repeated", "trace");
    for (int i = 0; i < 100; ++i)
        Log("distinct " + std::to_string(i), "trace");
    EXPECT_FALSE(m_Handler->IsOpen());
    Log("after closing", "trace");
    // 101 first occurrences and the one pending repeat of "repeated" make 102 posts.
    const std::vector<PostedReport> posts = Posts(102);
    ASSERT_EQ(102u, posts.size());
    // Message and counter are joined into one entry, and duplicates are kept, because "repeated#1"
    // is expected twice.
    std::multiset<std::string> sent;
    for (const PostedReport& post : posts)
        sent.insert(post.message + "#" + std::to_string(post.counter));
    EXPECT_EQ(1u, sent.count("distinct 99#1")) << "the 101st is still sent";
    EXPECT_EQ(2u, sent.count("repeated#1")) << "at once, and its one repeat at closing";
    EXPECT_EQ(0u, sent.count("after closing#1"));
    EXPECT_EQ(0u, m_Handler->FlushReports());
    EXPECT_FALSE(GlobalCallbacks::Get().logCallback.IsRegistered(&CrashReportHandler::HandleLogCallback, m_Handler))
        << "a closed handler leaves the log list";
}

TEST_F(CrashReportTest, OverTenThousandRepeatsOfOneExceptionCloseTheHandlerWithTheirCount)
{
    MakeHandler();
    // The bound is inclusive: of these 10,001 logs the first is posted and 10,000 are counted. The
    // log after the loop is repeat 10,001, which goes past the limit.
    for (int i = 0; i <= 10000; ++i)
        Log("Exception: every frame", "Update ()");
    EXPECT_TRUE(m_Handler->IsOpen()) << "10,000 repeats are still counted";
    Log("Exception: every frame", "Update ()");
    EXPECT_FALSE(m_Handler->IsOpen());
    const std::vector<PostedReport> posts = Posts(2);
    ASSERT_EQ(2u, posts.size());
    // Sorted, so that the arrival order does not matter. The two counters add up to the 10,002
    // logs made.
    std::multiset<uint32_t> counters = {posts[0].counter, posts[1].counter};
    EXPECT_EQ((std::multiset<uint32_t>{1, 10001}), counters);
}

TEST_F(CrashReportTest, ExceptionsFromFourThreadsAtOnceAreEachSentOnceAndCountedExactly)
{
    MakeHandler();
    constexpr int kThreads = 4;
    constexpr int kKinds = 5;
    constexpr int kRounds = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            []
            {
                // The threads go through the same kinds in the same order, so they compete for the
                // same new key, where two of them could both take an exception for its first
                // occurrence.
                for (int round = 0; round < kRounds; ++round)
                    for (int kind = 0; kind < kKinds; ++kind)
                        GlobalCallbacks::Get().logCallback.Invoke("kind " + std::to_string(kind), "trace", 4, false);
            });
    for (std::thread& thread : threads)
        thread.join();
    // The threads are joined, so the counts are final. A kind is logged 4 x 20 = 80 times: one is
    // posted at once and 79 wait for this flush, which sends one report per kind.
    EXPECT_EQ(unsigned(kKinds), m_Handler->FlushReports());
    const std::vector<PostedReport> posts = Posts(2 * kKinds);
    ASSERT_EQ(size_t(2 * kKinds), posts.size());
    uint32_t total = 0;
    for (const PostedReport& post : posts)
        total += post.counter;
    // 5 x (1 + 79) = 400. A lost or doubly counted occurrence would change the sum.
    EXPECT_EQ(uint32_t(kThreads * kKinds * kRounds), total);
}

// ---- the manager

bool s_CrashReportingEnabled = true;
std::string s_CrashReportingUrl;
// The provider is set as a plain function pointer and cannot reach the fixture, so the values pass
// through the two globals above. A test changes them before it announces a session start.
bool ProvideCrashSettings(TavloEngine::CrashReporting::CrashReportingSettingsValues& values)
{
    values.enabled = s_CrashReportingEnabled;
    values.eventUrl = s_CrashReportingUrl;
    return true;
}

// Lets the manager make and destroy the handler in answer to session state changes. m_Handler of
// the base stays null here; the handler under test belongs to m_Manager.
class CrashReportManagerTest : public CrashReportTest
{
protected:
    void SetUp() override
    {
        CrashReportTest::SetUp();
        m_Settings = GetPlayerSettingsPtr();
        // Player settings already in the context are used as they are; otherwise a set is made
        // here, and m_MadeSettings marks it as this fixture's to destroy.
        if (m_Settings == nullptr)
        {
            m_Settings = static_cast<PlayerSettings*>(
                Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
            m_MadeSettings = true;
        }
        m_Settings->cloudProjectId = "proj";
        m_Settings->SetSubmitAnalytics(true);
        s_CrashReportingEnabled = true;
        s_CrashReportingUrl = m_Server.Url("/crash");
        TavloEngine::CrashReporting::SetCrashReportingSettingsProvider(&ProvideCrashSettings);
        m_Manager = static_cast<CrashReportManager*>(
            Object::Produce(TypeOf<CrashReportManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kCrashReportManager, m_Manager);
    }
    void TearDown() override
    {
        // The context lets go of the manager before it is destroyed, so no lookup finds a dead
        // object. The base TearDown comes last, since it may shut down the web workers.
        SetManagerPtrInContext(ManagerContext::kCrashReportManager, nullptr);
        DestroySingleObject(m_Manager);
        TavloEngine::CrashReporting::SetCrashReportingSettingsProvider(nullptr);
        // The settings object may have existed before the test and live on after it, so the test's
        // project is taken out again.
        m_Settings->cloudProjectId = "";
        if (m_MadeSettings)
        {
            SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
        CrashReportTest::TearDown();
    }
    // The tests send 1 for a start, 2 for a pause, 3 for going on after the pause and 0 for a
    // stop.
    static void Notify(uint32_t state) { GlobalCallbacks::Get().playerSessionStateChanged.Invoke(state, 1, 0); }

    PlayerSettings* m_Settings = nullptr;
    bool m_MadeSettings = false;
    CrashReportManager* m_Manager = nullptr;
};

TEST_F(CrashReportManagerTest, ASessionStartMakesAHandlerOnlyWithSettingsProjectAndConsent)
{
    const struct
    {
        // These rows all give consent; the refusal is tried in the next test.
        const char* what;
        bool enabled;
        const char* projectId;
        bool submitAnalytics;
        bool handler;
    } cases[] = {
        {"enabled, with a project and consent", true, "proj", true, true},
        {"crash reporting disabled", false, "proj", true, false},
        {"no cloud project", true, "", true, false},
    };
    for (const auto& c : cases)
    {
        s_CrashReportingEnabled = c.enabled;
        m_Settings->cloudProjectId = c.projectId;
        m_Settings->SetSubmitAnalytics(c.submitAnalytics);
        Notify(1);
        EXPECT_EQ(c.handler, m_Manager->GetCrashReportHandler() != nullptr) << c.what;
        // The stop also clears the way for the next row, which would otherwise begin with the
        // handler of this one.
        Notify(0);
        EXPECT_EQ(nullptr, m_Manager->GetCrashReportHandler()) << c.what << ": a stop destroys it";
    }
}

TEST_F(CrashReportManagerTest, AGameThatDisallowsUsageReportsPostsNoCrashReports)
{
    // Crash reports (exception texts and stack traces) were posted by a game that disallowed usage reports.
    m_Settings->SetSubmitAnalytics(false);
    Notify(1);
    EXPECT_EQ(nullptr, m_Manager->GetCrashReportHandler());
    Log("Exception: private path /home/someone", "trace");
    Notify(0);
    m_Settings->SetSubmitAnalytics(true);
    Notify(1);
    ASSERT_NE(nullptr, m_Manager->GetCrashReportHandler()) << "the same settings with consent report";
    Log("Exception: reported", "trace");
    // Exactly one post is expected, and its message shows that it is the exception logged with
    // consent.
    const std::vector<PostedReport> posts = Posts(1);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ("Exception: reported", posts[0].message);
}

TEST_F(CrashReportManagerTest, APauseSendsTheCountsAndTheNextOccurrenceIsSentAtOnceAgain)
{
    Notify(1);
    ASSERT_NE(nullptr, m_Manager->GetCrashReportHandler());
    for (int i = 0; i < 3; ++i)
        Log("Exception: again", "trace");
    // Waiting here makes sure the first occurrence arrives before the count sent by the pause, so
    // paused[1] is that count.
    ASSERT_EQ(1u, Posts(1).size());
    Notify(2);
    const std::vector<PostedReport> paused = Posts(2);
    ASSERT_EQ(2u, paused.size());
    EXPECT_EQ(2u, paused[1].counter);
    Notify(3);
    Log("Exception: again", "trace");
    Log("Exception: again", "trace");
    // The stop closes the handler, which sends the pending repeat.
    Notify(0);
    const std::vector<PostedReport> posts = Posts(4);
    ASSERT_EQ(4u, posts.size());
    std::multiset<uint32_t> counters;
    for (const PostedReport& post : posts)
        counters.insert(post.counter);
    // At once (1), the pause (2), at once again after it (1), the stop (1).
    EXPECT_EQ((std::multiset<uint32_t>{1, 1, 1, 2}), counters);
}
} // namespace

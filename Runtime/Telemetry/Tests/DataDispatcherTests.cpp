// Uploading closed session containers to a loopback collector: batches, retries on a virtual
// clock, consumed 4xx answers, expired and planted folders, and a restart that sends what an
// earlier run archived.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <rapidjson/document.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceClock.h"
#include "Runtime/Telemetry/CloudWebService/DataDispatcher.h"
#include "Runtime/Telemetry/CloudWebService/SessionEventManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/TemporaryFolder.h"

namespace TavloEngine::CloudWebService
{

namespace
{
// The virtual time in seconds. It moves when a test adds to it, so a wait of 60 s takes no real
// time. Atomic, because the clock can be read on the scheduler's worker while the test moves it.
std::atomic<uint64_t> s_DispatchTestNow{0};
uint64_t DispatchTestClock()
{
    return s_DispatchTestNow.load();
}

// Expects exactly one value. A missing header gives "<0 values>" and a doubled one "<2 values>",
// so a comparison fails with a text that says why.
std::string Header(const LoopbackHttpServer::Request& request, const char* name)
{
    const std::vector<std::string> values = LoopbackHttpServer::HeaderValues(request.head, name);
    return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " values>";
}

// The block id is the 128-bit hash of the body with both seeds zero, as 32 hex digits. Bytes are
// written lowest first in each word: 0x0102030405060708 becomes "0807060504030201".
std::string ExpectedBlockId(const std::string& body)
{
    uint64_t words[2] = {0, 0};
    SpookyHash::Hash128(body.data(), body.size(), &words[0], &words[1]);
    char text[40];
    std::string id;
    for (uint64_t word : words)
        for (int byte = 0; byte < 8; ++byte)
        {
            snprintf(text, sizeof(text), "%02x", unsigned(word >> (8 * byte)) & 0xFF);
            id += text;
        }
    return id;
}

// A handler's pipeline without the handler: one worker, the event manager, the dispatcher over a
// real REST client, polled once per frame by the test.
class Pipeline
{
public:
    // The scheduler comes up first because the manager and the dispatcher are both given it. The
    // dispatcher is set as the manager's listener, which is how it hears of closed containers.
    Pipeline(const std::string& root, const CloudServiceConfig& config) : m_Dispatcher(m_Client), m_Config(config)
    {
        EXPECT_TRUE(m_Scheduler.Initialize());
        EXPECT_TRUE(m_Manager.Initialize(root, &m_Scheduler));
        EXPECT_TRUE(m_Dispatcher.Initialize(root, m_Buffer, sizeof(m_Buffer), &m_Scheduler));
        m_Manager.SetListener(&m_Dispatcher);
    }
    ~Pipeline()
    {
        // The scheduler closes last, so that both stops still have a worker. Some tests have
        // already stopped one of the two, so the results are not checked here.
        m_Manager.Stop();
        m_Dispatcher.Stop();
        m_Scheduler.Close();
    }
    void Start(int maxEventsPerContainer = 300)
    {
        // The session header given here is what the tests look for in the bodies, under "header"
        // in format 1 and under "common" in format 2.
        EXPECT_TRUE(m_Manager.Start("{\"sessionid\":\"7\"}", maxEventsPerContainer, 1000));
        EXPECT_TRUE(m_Dispatcher.Start(m_Config));
    }
    void Queue(const std::string& json, uint32_t flags = 0)
    {
        CloudEventInfo* info = CloudEventInfo::Create();
        info->m_EventData = json;
        info->m_EventFlags = flags;
        EXPECT_TRUE(m_Manager.QueueEvent(info));
        // Gives up this method's own hold on the info, so it has to come after QueueEvent.
        info->Release();
    }
    // Runs frames until the condition holds after the worker went quiet; false after 30 s.
    bool RunFramesUntil(const std::function<bool()>& condition)
    {
        // Real time, because the virtual clock stands still while frames run and would never reach
        // a deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            // The first drain lets finished jobs reach this frame's handlers; the second runs the
            // jobs those handlers scheduled before the condition is judged. At least one whole
            // frame runs before the first check, so a condition that is simply true means "run one
            // frame".
            Drain();
            m_Manager.PlayerLoopHandler();
            m_Dispatcher.PlayerLoopHandler();
            Drain();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Waits for the jobs scheduled so far by adding one more and waiting for that. This relies on
    // the single worker taking jobs in order, and it would hang if called while a job blocks the
    // worker.
    void Drain()
    {
        struct Mark
        {
            std::mutex mutex;
            std::condition_variable done;
            bool ran = false;
        } mark;
        m_Scheduler.ScheduleJob(
            [](void* user)
            {
                Mark* m = static_cast<Mark*>(user);
                // Mark lives on the stack of Drain. Notifying under the lock keeps the waiting
                // thread from returning, and ending Mark's life, before notify_all has finished.
                std::lock_guard<std::mutex> lock(m->mutex);
                m->ran = true;
                m->done.notify_all();
            },
            &mark);
        std::unique_lock<std::mutex> lock(mark.mutex);
        // The predicate covers a job that ran before the wait began, whose notification would
        // otherwise be missed.
        mark.done.wait(lock, [&mark] { return mark.ran; });
    }

    CloudJobScheduler m_Scheduler;
    SessionEventManager m_Manager;
    // Declared before the dispatcher, which is constructed from it, so it is built earlier and
    // destroyed later.
    WWWRestClient m_Client;
    DataDispatcher m_Dispatcher;
    CloudServiceConfig m_Config;
    char m_Buffer[2048];
};

class DataDispatcherTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        // A fixed starting time makes folder names and ages computable in the tests.
        s_DispatchTestNow = 1700000000;
        SetCloudServiceClock(DispatchTestClock);
        m_Root = m_Folder.PathOf("ArchivedEvents");
        CreateDirectoryRecursive(m_Root);
        m_Config.m_EventsUrl = m_Server.Url("/v1/events");
        m_Config.m_EventsNewUrl = m_Server.Url("/v2/events");
        m_Config.m_MaxEventsPerBlock = 30;
    }
    // Pipelines are locals of the test bodies, so their workers have ended before the test clock
    // is taken away.
    void TearDown() override { SetCloudServiceClock(nullptr); }

    // Counts the entries directly under the root, where a session container has one folder.
    size_t FolderCount() const
    {
        std::set<std::string> folders;
        GetFolderContentsAtPath(m_Root, folders);
        return folders.size();
    }
    // Waits for at least this many requests in total, so tests that forbid extra ones check the
    // exact number afterwards. The server having a request does not mean that the dispatcher has
    // handled its answer.
    bool ServerSaw(Pipeline& pipeline, size_t requests)
    {
        return pipeline.RunFramesUntil([&] { return m_Server.Requests().size() >= requests; });
    }

    LoopbackHttpServer m_Server;
    CloudServiceConfig m_Config;
    std::string m_Root;
};
} // namespace

TEST_F(DataDispatcherTest, AContainerGoesOutInBlocksAndItsFolderIsDeleted)
{
    for (const int format : {1, 2})
    {
        m_Config.m_DispatchFormat = format;
        // The server lives through both formats, so the second pass has to skip the three requests
        // of the first.
        const size_t before = m_Server.Requests().size();
        Pipeline pipeline(m_Root, m_Config);
        // With room for 100 events the 75 stay in one container, which FlushEvents then closes.
        // Blocks of at most 30 split it into 30, 30 and 15.
        pipeline.Start(100);
        for (int i = 0; i < 75; ++i)
            pipeline.Queue("{\"n\":" + std::to_string(i) + "}");
        pipeline.m_Manager.FlushEvents();
        ASSERT_TRUE(pipeline.RunFramesUntil(
            [&] {
                // The count must be exact, and the folder must be gone: it is deleted after its
                // last block has been answered.
                return m_Server.Requests().size() == before + 3 && pipeline.m_Dispatcher.IsIdle() && FolderCount() == 0;
            }))
            << m_Server.Requests().size();
        const std::vector<LoopbackHttpServer::Request> requests = m_Server.Requests();
        // Runs on across the three blocks, so the events must arrive as 0 to 74 without a gap, a
        // repeat or a change of order.
        int next = 0;
        for (size_t r = 0; r < 3; ++r)
        {
            const LoopbackHttpServer::Request& request = requests[before + r];
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.target, format == 1 ? "/v1/events" : "/v2/events");
            const size_t expected = r < 2 ? 30 : 15;
            EXPECT_EQ(Header(request, "event_count"), std::to_string(expected));
            // The count includes the first attempt, so a block that was not repeated says 1.
            EXPECT_EQ(Header(request, "data_retry_count"), "1");
            EXPECT_EQ(Header(request, "continuous_request"), std::to_string(r + 1));
            EXPECT_EQ(Header(request, "expired_session_dropped"), "0");
            EXPECT_EQ(Header(request, "data_block_id"), ExpectedBlockId(request.body));
            EXPECT_EQ(Header(request, "Content-Type"), "application/json");
            if (format == 1)
            {
                // Format 1 is a single JSON document with the session header and an array of
                // events.
                rapidjson::Document body;
                body.Parse(request.body.c_str());
                ASSERT_FALSE(body.HasParseError()) << request.body;
                EXPECT_STREQ(body["header"]["sessionid"].GetString(), "7");
                ASSERT_EQ(body["events"].Size(), expected);
                for (const auto& event : body["events"].GetArray())
                    EXPECT_EQ(event["n"].GetInt(), next++);
            }
            else
            {
                // Format 2 is a JSON document per line: first the common header, then one event on
                // each line. The loop counts a line when it finds its newline, so the last line
                // needs one too. Blocks of 30 give 31 lines, the block of 15 gives 16.
                size_t lines = 0, start = 0;
                for (size_t end; (end = request.body.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
                {
                    rapidjson::Document line;
                    line.Parse(request.body.c_str() + start, end - start);
                    ASSERT_FALSE(line.HasParseError()) << request.body;
                    if (lines == 0)
                        EXPECT_STREQ(line["common"]["sessionid"].GetString(), "7");
                    else
                        EXPECT_EQ(line["n"].GetInt(), next++);
                }
                EXPECT_EQ(lines, expected + 1);
            }
        }
        EXPECT_EQ(next, 75);
    }
}

TEST_F(DataDispatcherTest, FailedSendsRepeatTheBodyAfterTheRetryDelayAndA404Consumes)
{
    // The first failure already waits the second entry, 2 s, and the next one stays at 2 because
    // the table ends there.
    m_Config.m_NetworkRetryTimeouts = {1, 2};
    LoopbackHttpServer::Response failure;
    failure.status = "500 Internal Server Error";
    m_Server.SetResponse(failure);
    Pipeline pipeline(m_Root, m_Config);
    pipeline.Start();
    // A high-priority event goes out without a FlushEvents call.
    pipeline.Queue("{\"a\":1}", kCloudEventFlagHighPriority);
    ASSERT_TRUE(ServerSaw(pipeline, 1));
    // Waits until the failure has been handled. Moving the clock earlier would let the failure be
    // stamped with the later time, and the retry would then not be due.
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.GetRetryDelaySec() == 2; }));
    // The delay has not passed on the virtual clock: nothing is sent.
    for (int frame = 0; frame < 5; ++frame)
        pipeline.RunFramesUntil([] { return true; });
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    s_DispatchTestNow += 2;
    ASSERT_TRUE(ServerSaw(pipeline, 2));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.GetRetryDelaySec() == 2; }));
    // The answer is changed before the clock moves, so the third attempt is the one that succeeds.
    m_Server.SetResponse(LoopbackHttpServer::Response());
    s_DispatchTestNow += 2;
    ASSERT_TRUE(ServerSaw(pipeline, 3));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.IsIdle() && FolderCount() == 0; }));
    const std::vector<LoopbackHttpServer::Request> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Header(requests[i], "data_retry_count"), std::to_string(i + 1));
        // A retry sends the same bytes, so its block id stays the same while the retry count goes
        // 1, 2, 3.
        EXPECT_EQ(requests[i].body, requests[0].body);
    }

    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    m_Server.SetResponse(missing);
    pipeline.Queue("{\"b\":1}", kCloudEventFlagHighPriority);
    ASSERT_TRUE(ServerSaw(pipeline, 4));
    // A 404 ends the block like a success: the folder is deleted and no retry is planned, although
    // the server refused it.
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.IsIdle() && FolderCount() == 0; }));
    EXPECT_EQ(pipeline.m_Dispatcher.GetRetryDelaySec(), 0u);
    // The count belongs to the block, so the new one starts at 1 again after the three attempts of
    // the last.
    EXPECT_EQ(Header(m_Server.Requests()[3], "data_retry_count"), "1");
}

// Resetting the retry index shortens a pending retry to the table's first delay, and the next
// failure steps through the table from its start again.
TEST_F(DataDispatcherTest, ResettingTheRetryIndexShortensAPendingRetryAndRestartsTheTable)
{
    // Three different delays show which entry is in use: the first failure waits 20, the second
    // 40, and a reset brings the wait to 5.
    m_Config.m_NetworkRetryTimeouts = {5, 20, 40};
    LoopbackHttpServer::Response failure;
    failure.status = "503 Service Unavailable";
    m_Server.SetResponse(failure);
    Pipeline pipeline(m_Root, m_Config);
    pipeline.Start();
    pipeline.Queue("{\"a\":1}", kCloudEventFlagHighPriority);
    ASSERT_TRUE(ServerSaw(pipeline, 1));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.GetRetryDelaySec() == 20; }));
    s_DispatchTestNow += 20;
    ASSERT_TRUE(ServerSaw(pipeline, 2));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.GetRetryDelaySec() == 40; }));

    pipeline.m_Dispatcher.ResetNetworkRetryIndex();
    EXPECT_EQ(pipeline.m_Dispatcher.GetRetryDelaySec(), 5u);
    // At 4 s the shortened wait of 5 s is not over, so the frames below send nothing; the one
    // second added after them makes the retry due.
    s_DispatchTestNow += 4;
    for (int frame = 0; frame < 5; ++frame)
        pipeline.RunFramesUntil([] { return true; });
    EXPECT_EQ(m_Server.Requests().size(), 2u);
    s_DispatchTestNow += 1;
    ASSERT_TRUE(ServerSaw(pipeline, 3));
    // The index started again: this failure waits the second entry, not the last.
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.GetRetryDelaySec() != 0; }));
    EXPECT_EQ(pipeline.m_Dispatcher.GetRetryDelaySec(), 20u);

    m_Server.SetResponse(LoopbackHttpServer::Response());
    s_DispatchTestNow += 20;
    ASSERT_TRUE(ServerSaw(pipeline, 4));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.IsIdle() && FolderCount() == 0; }));
    // With no retry pending a reset asks for nothing.
    pipeline.m_Dispatcher.ResetNetworkRetryIndex();
    EXPECT_EQ(pipeline.m_Dispatcher.GetRetryDelaySec(), 0u);
    s_DispatchTestNow += 100;
    for (int frame = 0; frame < 5; ++frame)
        pipeline.RunFramesUntil([] { return true; });
    EXPECT_EQ(m_Server.Requests().size(), 4u);
    const std::vector<LoopbackHttpServer::Request> requests = m_Server.Requests();
    // The reset concerns the delay table alone: the retry count still goes 1, 2, 3, 4 across it.
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(Header(requests[i], "data_retry_count"), std::to_string(i + 1));
}

// A paused dispatcher neither retries nor handles answers; a container closed meanwhile is still
// taken and its request sent, and what came back is handled after the next start.
TEST_F(DataDispatcherTest, APausedDispatcherHoldsItsRetriesAndAnswersUntilTheNextStart)
{
    m_Config.m_NetworkRetryTimeouts = {1, 2};
    LoopbackHttpServer::Response failure;
    failure.status = "500 Internal Server Error";
    m_Server.SetResponse(failure);
    Pipeline pipeline(m_Root, m_Config);
    pipeline.Start();
    pipeline.Queue("{\"a\":1}", kCloudEventFlagHighPriority);
    ASSERT_TRUE(ServerSaw(pipeline, 1));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.GetRetryDelaySec() == 2; }));

    EXPECT_TRUE(pipeline.m_Dispatcher.Pause());
    // A second pause reports false because the dispatcher is no longer running.
    EXPECT_FALSE(pipeline.m_Dispatcher.Pause());
    EXPECT_FALSE(pipeline.m_Dispatcher.IsRunning());
    // Far past the 2 s delay, so it is the pause and not the clock that holds the retry back.
    s_DispatchTestNow += 60;
    for (int frame = 0; frame < 10; ++frame)
        pipeline.RunFramesUntil([] { return true; });
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    EXPECT_EQ(pipeline.m_Dispatcher.GetRetryDelaySec(), 2u);
    EXPECT_EQ(FolderCount(), 1u);

    EXPECT_TRUE(pipeline.m_Dispatcher.Start(m_Config));
    m_Server.SetResponse(LoopbackHttpServer::Response());
    // The clock is not moved here: the retry fell due during the pause and goes out in the frames
    // after the start.
    ASSERT_TRUE(ServerSaw(pipeline, 2));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.IsIdle() && FolderCount() == 0; }));

    EXPECT_TRUE(pipeline.m_Dispatcher.Pause());
    pipeline.Queue("{\"b\":2}", kCloudEventFlagHighPriority);
    // Waits on the server without running frames, which shows that taking a closed container and
    // sending its first request needs no frame handler.
    ASSERT_TRUE(m_Server.WaitForRequests(3));
    for (int frame = 0; frame < 10; ++frame)
        pipeline.RunFramesUntil([] { return true; });
    // The answer is in, but not handled: the folder stays.
    EXPECT_EQ(FolderCount(), 1u);
    EXPECT_FALSE(pipeline.m_Dispatcher.IsIdle());
    EXPECT_TRUE(pipeline.m_Dispatcher.Start(m_Config));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.IsIdle() && FolderCount() == 0; }));
    const std::vector<LoopbackHttpServer::Request> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[2].body.find("{\"b\":2}"), std::string::npos) << requests[2].body;
    // The retry held during the pause is the second attempt at the first block; the container
    // queued while paused is a first attempt.
    EXPECT_EQ(Header(requests[1], "data_retry_count"), "2");
    EXPECT_EQ(Header(requests[2], "data_retry_count"), "1");
}

TEST_F(DataDispatcherTest, ARestartSendsWhatTheLastRunArchivedAndDropsExpiredFolders)
{
    {
        // The first run archives without a collector to send to.
        Pipeline first(m_Root, m_Config);
        // The manager is started without the dispatcher, so the events are written to disk and
        // nothing is sent.
        EXPECT_TRUE(first.m_Manager.Start("{\"sessionid\":\"7\"}", 300, 1000));
        for (int i = 0; i < 3; ++i)
            first.Queue("{\"old\":" + std::to_string(i) + "}");
        // Lets the queued events be handled by the worker before the manager stops.
        first.Drain();
        EXPECT_TRUE(first.m_Manager.Stop());
    }
    ASSERT_EQ(FolderCount(), 1u);
    // A folder whose first event is 31 days old.
    const uint64_t old = (s_DispatchTestNow.load() - 31 * 86400) * 100000;
    // The test builds a container by hand: file e holds the events, one on each line, and file s
    // the session header.
    m_Folder.WriteFile("ArchivedEvents/" + std::to_string(old) + ".00000000/e", "{\"stale\":1}\n");
    m_Folder.WriteFile("ArchivedEvents/" + std::to_string(old) + ".00000000/s", "{}");
    ASSERT_EQ(FolderCount(), 2u);

    Pipeline second(m_Root, m_Config);
    second.Start();
    ASSERT_TRUE(ServerSaw(second, 1));
    ASSERT_TRUE(second.RunFramesUntil([&] { return second.m_Dispatcher.IsIdle() && FolderCount() == 0; }));
    std::vector<LoopbackHttpServer::Request> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The header comes from the first run's session, read back from its folder, and the events
    // keep the order in which they were queued.
    EXPECT_EQ(requests[0].body, R"({"header":{"sessionid":"7"},"events":[{"old":0},{"old":1},{"old":2}]})");
    // The stale folder was dropped before the body was made, so this body reports it.
    EXPECT_EQ(Header(requests[0], "expired_session_dropped"), "1");
}

TEST_F(DataDispatcherTest, APlantedFolderCannotRedirectSessionDataToAnotherHost)
{
    // A stored group "3|<url>" used to send the folder's first event to whatever URL it named.
    LoopbackHttpServer elsewhere;
    // The two folders are 60 s and 30 s old, which gives them different names and keeps both far
    // from expiry.
    const std::string planted = std::to_string((s_DispatchTestNow.load() - 60) * 100000) + ".00000000";
    m_Folder.WriteFile("ArchivedEvents/" + planted + "/e", "{\"secret\":1}\n");
    m_Folder.WriteFile("ArchivedEvents/" + planted + "/s", "{}");
    // File g stores the container's group, here one that names its own destination.
    m_Folder.WriteFile("ArchivedEvents/" + planted + "/g", "3|" + elsewhere.Url("/collect"));
    // One aimed at the configured collector is still sent.
    const std::string allowed = std::to_string((s_DispatchTestNow.load() - 30) * 100000) + ".00000000";
    m_Folder.WriteFile("ArchivedEvents/" + allowed + "/e", "{\"own\":1}\n");
    m_Folder.WriteFile("ArchivedEvents/" + allowed + "/s", "{}");
    m_Folder.WriteFile("ArchivedEvents/" + allowed + "/g", "3|" + m_Server.Url("/own"));

    // Made before the pipeline, so that it also catches what is logged while the pipeline starts.
    LogCapture log;
    Pipeline pipeline(m_Root, m_Config);
    pipeline.Start();
    ASSERT_TRUE(ServerSaw(pipeline, 1));
    // An empty root shows that both folders are gone, the one that was sent and the one that was
    // refused.
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.IsIdle() && FolderCount() == 0; }));
    EXPECT_TRUE(elsewhere.Requests().empty());
    ASSERT_EQ(m_Server.Requests().size(), 1u);
    EXPECT_EQ(m_Server.Requests()[0].target, "/own");
    // A container sent to a destination of its own goes out as the bare event, without the session
    // header.
    EXPECT_EQ(m_Server.Requests()[0].body, "{\"own\":1}");
    const std::string text = log.Text();
    const std::string warning = "Telemetry: an archived session folder names a destination other than the configured "
                                "collector; it is deleted unsent";
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    // The second search starts one character past the first hit, so finding nothing means that the
    // warning was logged once.
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
}

TEST_F(DataDispatcherTest, ABlockConsumedAfterAStopLeavesOnlyTheUnsentEventsOnDisk)
{
    // One event per block makes two blocks of one container, so the stop can fall between them.
    m_Config.m_MaxEventsPerBlock = 1;
    Pipeline pipeline(m_Root, m_Config);
    pipeline.Start();
    pipeline.Queue("{\"first\":1}");
    pipeline.Queue("{\"second\":1}", kCloudEventFlagHighPriority);
    pipeline.Drain();
    ASSERT_TRUE(m_Server.WaitForRequests(1));
    // The worker is held, so the consumed job of the answer runs only after the stop.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    } gate;
    pipeline.m_Scheduler.ScheduleJob(
        [](void* user)
        {
            Gate* g = static_cast<Gate*>(user);
            std::unique_lock<std::mutex> lock(g->mutex);
            // The wait releases the mutex, so the test can take it to open the gate. Until then
            // the worker is stuck in this job and later jobs queue up behind it.
            g->changed.wait(lock, [g] { return g->open; });
        },
        &gate);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends when the client has a response status and no longer reports itself done, that is, once
    // the dispatcher has taken the answer. RunFramesUntil cannot be used here: its Drain would
    // wait for the worker that the gate holds.
    while (pipeline.m_Client.GetResponseStatus() == 0 || pipeline.m_Client.IsDone())
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        pipeline.m_Dispatcher.PlayerLoopHandler();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The job for the consumed block is still waiting behind the gate, so it runs on a dispatcher
    // that has already stopped.
    ASSERT_TRUE(pipeline.m_Dispatcher.Stop());
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    }
    // Waits for the gate job, which uses a local of this test, and for the consumed job behind it.
    pipeline.Drain();
    EXPECT_EQ(m_Server.Requests().size(), 1u);
    EXPECT_TRUE(pipeline.m_Dispatcher.IsIdle());
    std::set<std::string> folders;
    GetFolderContentsAtPath(m_Root, folders);
    ASSERT_EQ(folders.size(), 1u);
    // The line of the sent event has been removed and the other line is left as it was archived,
    // so a later run would send just the second event.
    EXPECT_EQ(TemporaryFolder::ReadFile(*folders.begin() + "/e"), "(1){\"second\":1}\n");
}

TEST_F(DataDispatcherTest, RequestsInARowPauseAtTheLimitAndTheCountRestarts)
{
    // The pause at the request limit was measured from the last network failure, so after an old
    // failure it was already over and the limit paused nothing.
    m_Config.m_MaxEventsPerBlock = 1;
    // After two requests in a row the next has to wait 5 s. With three events in blocks of one,
    // the limit is reached while one block is still left.
    m_Config.m_MaxContinuousRequests = 2;
    m_Config.m_ContinuousRequestTimeoutSec = 5;
    // A failure first, so that a pause measured from it would already be over when the limit is hit.
    LoopbackHttpServer::Response failure;
    failure.status = "503 Service Unavailable";
    m_Server.SetResponse(failure);
    Pipeline pipeline(m_Root, m_Config);
    pipeline.Start();
    pipeline.Queue("{\"a\":0}");
    pipeline.Queue("{\"a\":1}");
    pipeline.Queue("{\"a\":2}", kCloudEventFlagHighPriority);
    ASSERT_TRUE(ServerSaw(pipeline, 1));
    // This test sets no retry table, so the 60 s come from the default configuration.
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.GetRetryDelaySec() == 60; }));
    m_Server.SetResponse(LoopbackHttpServer::Response());
    s_DispatchTestNow += 60;
    ASSERT_TRUE(ServerSaw(pipeline, 3));
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.GetRetryDelaySec() == 5; }));
    for (int frame = 0; frame < 5; ++frame)
        pipeline.RunFramesUntil([] { return true; });
    // The failed attempt, its retry and the second block have arrived; the third block is held
    // back by the pause.
    EXPECT_EQ(m_Server.Requests().size(), 3u);
    s_DispatchTestNow += 5;
    ASSERT_TRUE(pipeline.RunFramesUntil([&] { return pipeline.m_Dispatcher.IsIdle() && FolderCount() == 0; }));
    std::vector<std::string> counts;
    for (const LoopbackHttpServer::Request& request : m_Server.Requests())
        counts.push_back(Header(request, "continuous_request") + "/" + Header(request, "data_retry_count"));
    // Each entry is requests in a row / attempts at the block. The first block fails at 1/1 and
    // succeeds at 1/2, so the failure did not use up the row. The second block is 2/1 and reaches
    // the limit; after the pause the third starts a new row at 1/1.
    EXPECT_EQ(counts, (std::vector<std::string>{"1/1", "1/2", "2/1", "1/1"}));
}

namespace
{
// Makes a folder undeletable: immutable for a privileged user (on a file system that has the flag),
// else without write permission. Undone when the guard goes.
class UndeletableFolder
{
public:
    explicit UndeletableFolder(const std::string& path) : m_Path(path)
    {
        // Permission bits do not stop a privileged user, and an ordinary user may not set the
        // immutable flag, so each needs the other way.
        if (geteuid() != 0)
        {
            // Without write permission on the folder its entries cannot be removed, and a folder
            // that is not empty cannot be removed either.
            m_Done = chmod(path.c_str(), 0555) == 0;
            m_Mode = true;
            return;
        }
        m_Done = SetImmutable(true);
    }
    ~UndeletableFolder()
    {
        // Undoes what succeeded, in the way m_Mode recorded. Left in place, it would also keep the
        // temporary folder from being cleared away.
        if (!m_Done)
            return;
        if (m_Mode)
            chmod(m_Path.c_str(), 0755);
        else
            SetImmutable(false);
    }
    bool Done() const { return m_Done; }

private:
    bool SetImmutable(bool on) const
    {
        const int fd = open(m_Path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The present flags are read first so that the others are kept. If reading fails, for
        // example on a file system without such flags, nothing is written and the result is false.
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }
    std::string m_Path;
    bool m_Done = false;
    bool m_Mode = false;
};
} // namespace

TEST_F(DataDispatcherTest, AFolderThatCannotBeDeletedAfterSendingIsReportedOnce)
{
    const std::string name = std::to_string((s_DispatchTestNow.load() - 60) * 100000) + ".00000000";
    m_Folder.WriteFile("ArchivedEvents/" + name + "/e", "{\"sent\":1}\n");
    m_Folder.WriteFile("ArchivedEvents/" + name + "/s", "{\"h\":1}");
    // Declared before the pipeline and so destroyed after it: the folder stays undeletable until
    // the pipeline has stopped.
    UndeletableFolder undeletable(m_Root + "/" + name);
    if (!undeletable.Done())
        GTEST_SKIP() << "this file system cannot make a folder undeletable";
    Pipeline pipeline(m_Root, m_Config);
    pipeline.Start();
    // The first request carries the event, the second the report that its folder could not be
    // deleted.
    ASSERT_TRUE(ServerSaw(pipeline, 2));
    ASSERT_TRUE(pipeline.RunFramesUntil(
        [&]
        {
            // A count above 1 means that the deletion was tried again after its first failure.
            // FolderCount cannot serve as the condition here, because the folder stays.
            return pipeline.m_Dispatcher.IsIdle() && pipeline.m_Dispatcher.GetFailedDeletes().count(name) == 1 &&
                   pipeline.m_Dispatcher.GetFailedDeletes().at(name) > 1;
        }));
    // Later searches only retry the deletion.
    pipeline.m_Dispatcher.StartJobSetupSessionContainerToDispatch();
    pipeline.Drain();
    const std::vector<LoopbackHttpServer::Request> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"header":{"h":1},"events":[{"sent":1}]})");
    EXPECT_EQ(requests[1].target, requests[0].target);
    // The report is an event of its own under the same session header. It names the root, the
    // folder and the files left in it, e and s.
    EXPECT_EQ(requests[1].body,
              R"({"header":{"h":1},"events":[{"type":"error","name":"delete_failed","custom_params":{)"
              R"("path":")" +
                  m_Root + R"(","folder":")" + name +
                  R"(","files":[{"name":"e","result":0,"locked":0},{"name":"s","result":0,)"
                  R"("locked":0}]}}]})");
    EXPECT_EQ(Header(requests[1], "event_count"), "1");
}

TEST(DataDispatcherOrigin, OriginsCompareSchemeHostAndPort)
{
    const struct
    {
        const char* url;
        const char* origin;
    } cases[] = {{"http://127.0.0.1:8080/a?b", "http://127.0.0.1:8080"},
                 {"HTTPS://Collector.Example/x", "https://collector.example"},
                 {"http://user:pw@127.0.0.1:1/x", "http://127.0.0.1:1"},
                 {"no scheme", ""},
                 {"://host", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(DataDispatcher::UrlOrigin(c.url), c.origin) << c.url;
}

} // namespace TavloEngine::CloudWebService

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/TavloWebRequest.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Tests/Support/LoopbackHttpServer.h"

namespace
{
double ThreadCpuSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A worker thread feeding a script handler, as the transfer does: it reports when its write
// returns, how many bytes the handler took and the processor time the write used.
struct Feeder
{
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    size_t taken = 0;
    double cpuSeconds = 0.0;
    std::thread thread;

    Feeder(DownloadHandlerScript& handler, size_t length)
    {
        thread = std::thread(
            [this, &handler, length]
            {
                const std::vector<uint8_t> body(length, 0x5a);
                const double start = ThreadCpuSeconds();
                const size_t took = handler.OnReceiveData(body.data(), body.size());
                const double used = ThreadCpuSeconds() - start;
                std::lock_guard<std::mutex> guard(lock);
                taken = took;
                cpuSeconds = used;
                done = true;
                returned.notify_all();
            });
    }
    // True when the write returned within the time given.
    bool WaitFor(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> guard(lock);
        return returned.wait_for(guard, time, [this] { return done; });
    }
    ~Feeder() { thread.join(); }
};

constexpr size_t kMoreThanTheRing = DownloadHandlerScript::kRingCapacity + 4096;
} // namespace

TEST(DownloadHandlerScript, AWorkerFindingTheRingFullSleepsUntilTheMainThreadDrainsIt)
{
    // A full ring made the worker spin on the processor until the main thread's next frame.
    DownloadHandlerScript* handler = new DownloadHandlerScript();
    ASSERT_TRUE(handler->IsValid());
    {
        Feeder feeder(*handler, kMoreThanTheRing);
        // No frame runs for a while: the write cannot end, and the worker must not burn the time.
        EXPECT_FALSE(feeder.WaitFor(std::chrono::milliseconds(300)));
        EXPECT_TRUE(handler->HasPendingData());
        // A frame without a wrapper drops what is pending, which makes room for the rest.
        EXPECT_FALSE(handler->InvokeScript());
        ASSERT_TRUE(feeder.WaitFor(std::chrono::seconds(10)));
        EXPECT_EQ(kMoreThanTheRing, feeder.taken);
        EXPECT_LT(feeder.cpuSeconds, 0.1) << "the blocked write used the processor";
    }
    EXPECT_TRUE(handler->HasPendingData());
    EXPECT_FALSE(handler->InvokeScript());
    EXPECT_FALSE(handler->HasPendingData());
    EXPECT_EQ(0u, handler->GetReceivedBytes()) << "no ReceiveData took them";
    handler->Release();
}

TEST(DownloadHandlerScript, AStopDropsThePendingBytesWakesAWaitingWorkerAndRefusesTheNextWrite)
{
    // A handler stopped with bytes in its ring kept them pending, so the request waited for ever.
    DownloadHandlerScript* handler = new DownloadHandlerScript();
    ASSERT_TRUE(handler->IsValid());
    {
        Feeder feeder(*handler, kMoreThanTheRing);
        while (!handler->HasPendingData())
            Thread::YieldProcessor();
        handler->OnUnbindScriptingObject();
        ASSERT_TRUE(feeder.WaitFor(std::chrono::seconds(10)));
        EXPECT_EQ(0u, feeder.taken);
    }
    EXPECT_FALSE(handler->HasPendingData());
    EXPECT_TRUE(handler->InvokeScript()) << "a stopped handler leaves the frame's walk";
    const char more[] = "more";
    EXPECT_EQ(0u, handler->OnReceiveData(more, 4));
    EXPECT_FALSE(handler->HasPendingData());
    handler->Release();
}

TEST(DownloadHandlerScript, ARequestWhoseHandlerIsUnboundWithBytesPendingFinishes)
{
    // A request whose script handler was unbound before its frame drained the body never ended.
    bool madeJobSystem = false;
    if (!JobQueueCreated())
    {
        CreateJobSystem();
        madeJobSystem = true;
    }
    TavloWebRequestManager::Initialize();
    TavloWebRequestManager::InitializationCallback();
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Response response;
        response.body = std::string(100000, 'b'); // more than the ring holds
        server.SetResponse("/body", response);
        TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
        request->SetUrl(server.Url("/body"));
        request->SetMethod(kWebRequestGet);
        DownloadHandlerScript* handler = new DownloadHandlerScript();
        ASSERT_TRUE(handler->IsValid());
        request->SetDownloadHandler(handler);
        ASSERT_EQ(0, request->Begin());
        while (!handler->HasPendingData())
            Thread::YieldProcessor();
        handler->OnUnbindScriptingObject();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline)
        {
            ExecuteOneJobInMainThread();
            Thread::YieldProcessor();
        }
        ASSERT_TRUE(request->IsDone());
        // The rest of the body found the handler stopped.
        EXPECT_EQ(kWebRequestFailed, request->GetState());
        EXPECT_EQ(11, request->GetError());
        EXPECT_EQ(0u, request->GetDownloadBytes());
        while (ExecuteOneJobInMainThread())
        {
        }
        handler->Release();
        request->Release();
    }
    TavloWebRequestManager::Cleanup();
    EXPECT_EQ(0u, TavloWebRequestManager::GetRequestCount());
    if (madeJobSystem)
        DestroyJobSystem();
}

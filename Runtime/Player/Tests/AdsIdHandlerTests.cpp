#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Player/AdsIdHandler.h"

namespace
{
double s_Now = 0;
double TestClock()
{
    return s_Now;
}

struct RecordedCall
{
    MonoObject* target;
    std::string method;
    std::string identifier;
    bool tracking;
    std::string error;
};
std::vector<RecordedCall> s_Calls;

MonoObject* RecordInvocation(const ScriptingInvocation& invocation, MonoObject** exception)
{
    EXPECT_EQ(3, invocation.GetCount());
    if (invocation.GetCount() == 3)
    {
        EXPECT_EQ(ScriptingArguments::kString, invocation.GetTypeAt(0));
        EXPECT_EQ(ScriptingArguments::kBoolean, invocation.GetTypeAt(1));
        EXPECT_EQ(ScriptingArguments::kString, invocation.GetTypeAt(2));
        s_Calls.push_back({invocation.GetTarget(), invocation.GetMethodName(), invocation.GetTextAt(0),
                           invocation.GetBooleanAt(1), invocation.GetTextAt(2)});
    }
    *exception = nullptr;
    return nullptr;
}

MonoObject* FakeDelegate(int index)
{
    static char objects[8][16];
    return reinterpret_cast<MonoObject*>(objects[index]);
}

class RecordingListener : public IAdsIdListener
{
public:
    void OnAdsIdRequestDone(const TavloStr& id, bool tracking, const TavloStr& error) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(std::string(id.c_str()) + (tracking ? " tracked " : " untracked ") + error.c_str());
        m_Thread = std::this_thread::get_id();
        if (m_RequestAgain != nullptr)
        {
            AdsIdHandler* handler = m_RequestAgain;
            m_RequestAgain = nullptr;
            handler->AddAdsIdListeners(this);
        }
        m_Count.fetch_add(1);
    }
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
    std::thread::id m_Thread;
    AdsIdHandler* m_RequestAgain = nullptr;
    std::atomic<int> m_Count{0};
};

// The background fetch needs the background queue, which needs the job system.
class AdsIdHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateJobSystem();
        GetBackgroundJobQueue().Initialize();
        ScriptingInvocation::SetHandler(&RecordInvocation);
        s_Calls.clear();
        s_Now = 1000;
        m_Handler.SetClock(&TestClock);
        m_LiveHandlesBefore = scripting_gchandle_live_count();
    }
    void TearDown() override
    {
        ScriptingInvocation::SetHandler(nullptr);
        GetBackgroundJobQueue().Shutdown();
        DestroyJobSystem();
    }

    // What the platform does when a fetch succeeds: store the answer, then run the fetch job.
    void CacheIdentifier(const char* identifier, bool tracking)
    {
        m_Handler.SetCachedAdsId(identifier, tracking);
        AdsIdHandler::ExecuteAsyncFetchAdsIdJob(&m_Handler);
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
    }

    AdsIdHandler m_Handler;
    int m_LiveHandlesBefore = 0;
};

// Fault: every requesting delegate's handle was kept until shutdown although nothing here ever
// answers, so each request leaked a handle and kept its managed object alive.
TEST_F(AdsIdHandlerTest, WithoutAnIdentifierARequestIsFalseAndTheDelegateIsReleasedUncalled)
{
    for (int i = 0; i < 3; ++i)
    {
        const ScriptingGCHandle delegate = scripting_gchandle_new(FakeDelegate(i));
        EXPECT_FALSE(m_Handler.RequestAdsIdAsync(delegate));
        EXPECT_FALSE(scripting_gchandle_is_live(delegate));
    }
    EXPECT_EQ(0u, m_Handler.GetDelegateCount());
    EXPECT_EQ(m_LiveHandlesBefore, scripting_gchandle_live_count());
    EXPECT_EQ(int(AdsIdHandler::kStateIdle), m_Handler.GetState());
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(AdsIdHandlerTest, AnIdentifierIsFreshForTwoMinutesInclusive)
{
    CacheIdentifier("ad-1", true);
    ASSERT_TRUE(m_Handler.IsCached());

    s_Now = 1060;
    const ScriptingGCHandle first = scripting_gchandle_new(FakeDelegate(0));
    // Delivered now; the result is "state other than idle", and the finished fetch left it idle.
    EXPECT_FALSE(m_Handler.RequestAdsIdAsync(first));
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ(FakeDelegate(0), s_Calls[0].target);
    EXPECT_EQ("Invoke", s_Calls[0].method);
    EXPECT_EQ("ad-1", s_Calls[0].identifier);
    EXPECT_TRUE(s_Calls[0].tracking);
    EXPECT_EQ("", s_Calls[0].error);
    EXPECT_FALSE(scripting_gchandle_is_live(first));

    s_Now = 1120;
    EXPECT_FALSE(m_Handler.IsCachedAdsIdExpired());
    EXPECT_TRUE(m_Handler.FetchCachedAdsId());

    s_Now = 1121;
    EXPECT_TRUE(m_Handler.IsCachedAdsIdExpired());
    EXPECT_FALSE(m_Handler.IsCached()) << "a stale check clears the cache";
    s_Now = 1000; // even back in time the cleared cache stays cleared
    const ScriptingGCHandle second = scripting_gchandle_new(FakeDelegate(1));
    EXPECT_FALSE(m_Handler.RequestAdsIdAsync(second));
    EXPECT_EQ(1u, s_Calls.size());
    EXPECT_EQ(m_LiveHandlesBefore, scripting_gchandle_live_count());
}

TEST_F(AdsIdHandlerTest, AFetchWithoutAnIdentifierCachesNothingAndCallsNobody)
{
    RecordingListener listener;
    m_Handler.AddAdsIdListeners(&listener);
    m_Handler.AddAdsIdDelegate(scripting_gchandle_new(FakeDelegate(0)));
    CacheIdentifier("", false);
    EXPECT_FALSE(m_Handler.IsCached());
    EXPECT_EQ(0, listener.m_Count.load());
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(1u, m_Handler.GetListenerCount());
    EXPECT_EQ(1u, m_Handler.GetDelegateCount());
}

TEST_F(AdsIdHandlerTest, PlatformAnswersSetTheState)
{
    m_Handler.HandleAdsIdAsyncStatus(false);
    EXPECT_EQ(int(AdsIdHandler::kStateRefused), m_Handler.GetState());
    EXPECT_FALSE(m_Handler.FetchAdsId());
    EXPECT_EQ(int(AdsIdHandler::kStateIdle), m_Handler.GetState());
    m_Handler.HandleAdsIdAsyncStatus(false);
    m_Handler.SetStateError("denied");
    EXPECT_EQ(int(AdsIdHandler::kStateIdle), m_Handler.GetState());

    // The error travels with the identifier.
    RecordingListener listener;
    m_Handler.AddAdsIdListeners(&listener);
    CacheIdentifier("ad-2", false);
    ASSERT_EQ(1u, listener.m_Calls.size());
    EXPECT_EQ("ad-2 untracked denied", listener.m_Calls[0]);
}

// The fetch job runs on a background worker: listeners are called there at once, delegates on
// the main thread at the next main-thread job pass. Requests from the main thread meanwhile
// either join this delivery or wait for the next, never both and never lost.
TEST_F(AdsIdHandlerTest, TheBackgroundFetchDeliversListenersOnTheWorkerAndDelegatesOnTheMainThread)
{
    RecordingListener first, again, late;
    again.m_RequestAgain = &m_Handler;
    m_Handler.AddAdsIdListeners(&first);
    m_Handler.AddAdsIdListeners(&again);
    const ScriptingGCHandle delegate = scripting_gchandle_new(FakeDelegate(2));
    m_Handler.AddAdsIdDelegate(delegate);
    m_Handler.SetCachedAdsId("ad-3", true);

    m_Handler.HandleAdsIdAsyncStatus(true);
    // Racing with the worker: queued before the job runs (and delivered by it) or served at once
    // from the fresh cache after it.
    m_Handler.RequestAdsIdAsync(&late);
    while (first.m_Count.load() < 1 || again.m_Count.load() < 1 || late.m_Count.load() < 1)
        std::this_thread::yield();

    EXPECT_NE(std::this_thread::get_id(), first.m_Thread);
    EXPECT_EQ(1, first.m_Count.load());
    EXPECT_EQ(1, late.m_Count.load());
    // A listener that queues itself again waits for the next delivery: the late request's own when
    // the cache served it, else the list still holds it.
    const bool servedFromCache = late.m_Thread == std::this_thread::get_id();
    EXPECT_EQ(servedFromCache ? 2 : 1, again.m_Count.load());
    EXPECT_EQ(servedFromCache ? 0u : 1u, m_Handler.GetListenerCount());
    EXPECT_FALSE(m_Handler.IsJobScheduled());
    EXPECT_TRUE(m_Handler.IsCached());
    EXPECT_EQ(int(AdsIdHandler::kStateIdle), m_Handler.GetState());

    EXPECT_TRUE(s_Calls.empty());
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ("ad-3", s_Calls[0].identifier);
    EXPECT_FALSE(scripting_gchandle_is_live(delegate));
}

TEST(AdsIdHandler, DestructionReleasesQueuedDelegatesWithoutCallingThem)
{
    ScriptingInvocation::SetHandler(&RecordInvocation);
    s_Calls.clear();
    const int before = scripting_gchandle_live_count();
    ScriptingGCHandle delegate;
    {
        AdsIdHandler handler;
        delegate = scripting_gchandle_new(FakeDelegate(3));
        handler.AddAdsIdDelegate(delegate);
        EXPECT_EQ(before + 1, scripting_gchandle_live_count());
    }
    EXPECT_FALSE(scripting_gchandle_is_live(delegate));
    EXPECT_EQ(before, scripting_gchandle_live_count());
    EXPECT_TRUE(s_Calls.empty());
    ScriptingInvocation::SetHandler(nullptr);
}
} // namespace

// The ping calls on the real runtime over the network manager's ping thread, with a measurement
// double that holds each ping until the test lets it go: a ping reads -1 and not done until its
// measurement ends, and a ping its script destroys mid-measurement is freed only after it (the
// address sanitizer sees the measurement write into the record after the destroy).
#include <condition_variable>
#include <mutex>
#include <string>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/Ping.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
// Guards s_Started and s_Open, which the ping thread and the test thread share.
std::mutex s_GateMutex;
// Used in both directions: a measurement announces its start and the test announces the open gate.
// Both sides use notify_all, since waiters of either kind may be present.
std::condition_variable s_GateChanged;
int s_Started = 0;
bool s_Open = false;

// Runs on the ping thread in place of a real measurement. It reports its start, waits for the
// gate, then writes the result and gives up its reference.
void HeldMeasurement(Ping* ping)
{
    std::unique_lock<std::mutex> lock(s_GateMutex);
    ++s_Started;
    s_GateChanged.notify_all();
    // The wait releases the mutex, so the test can read the counter and open the gate meanwhile.
    // With the gate already open it passes straight through.
    s_GateChanged.wait(lock, [] { return s_Open; });
    ping->SetTime(int32_t(ping->GetIP().size()));
    ping->SetIsDone(true);
    // Has to be the last use of the ping: if the script has destroyed its side, this may drop the
    // last reference.
    ping->Release();
}

class PingBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        SetPingImplementation(&HeldMeasurement);
    }
    void TearDown() override
    {
        // The gate is opened before the wait, or a measurement still held would keep the ping
        // thread from ending. The double is removed only once that thread is done with it.
        Open();
        GetNetworkManager().WaitForPingThread();
        SetPingImplementation(nullptr);
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(s_GateMutex);
        s_Open = true;
        s_GateChanged.notify_all();
    }
    bool WaitUntilStarted(int count)
    {
        std::unique_lock<std::mutex> lock(s_GateMutex);
        // Limited to 60 seconds, so a ping that never starts fails the test and does not hang it.
        return s_GateChanged.wait_for(lock, std::chrono::seconds(60), [count] { return s_Started >= count; });
    }
    MonoObject* NewPing(const char* address)
    {
        // The object is created first and its constructor is called by name, which is what lets a
        // later test run the constructor again on the same object.
        MonoObject* ping = scripting_object_new(EngineClass("Ping"));
        EXPECT_EQ("", CallEngineMember(m_EngineImage, "Ping", ping, ".ctor", {MonoStringNew(address)}).exception);
        return ping;
    }
    StaticCallResult Call(MonoObject* ping, const char* method)
    {
        return CallEngineMember(m_EngineImage, "Ping", ping, method);
    }
};

TEST_F(PingBindingsTest, APingReadsUnknownUntilItsMeasurementEnds)
{
    MonoObject* ping = NewPing("127.0.0.1");
    ASSERT_TRUE(WaitUntilStarted(1));
    EXPECT_FALSE(UnboxedResult<bool>(Call(ping, "get_isDone")));
    EXPECT_EQ(-1, UnboxedResult<int>(Call(ping, "get_time")));
    EXPECT_EQ("127.0.0.1", MonoStringToCpp(reinterpret_cast<MonoString*>(Call(ping, "get_ip").value)));

    Open();
    GetNetworkManager().WaitForPingThread();
    EXPECT_TRUE(UnboxedResult<bool>(Call(ping, "get_isDone")));
    EXPECT_EQ(9, UnboxedResult<int>(Call(ping, "get_time")));
    EXPECT_EQ("", Call(ping, "DestroyPing").exception);
}

TEST_F(PingBindingsTest, ADestroyedPingOutlivesItsMeasurementAndAnswersAsGone)
{
    MonoObject* first = NewPing("10.1.2.3");
    MonoObject* second = NewPing("host");
    // Waits for one start and not two: the single thread is held in the first ping, so the second
    // cannot begin until the gate opens.
    ASSERT_TRUE(WaitUntilStarted(1));
    EXPECT_EQ("", Call(first, "DestroyPing").exception);
    // A second destroy is accepted quietly. Afterwards get_isDone answers false, while the time
    // and the address raise.
    EXPECT_EQ("", Call(first, "DestroyPing").exception);
    EXPECT_FALSE(UnboxedResult<bool>(Call(first, "get_isDone")));
    EXPECT_EQ("NullReferenceException: GetRef", Call(first, "get_time").exception);
    EXPECT_EQ("NullReferenceException: GetRef", Call(first, "get_ip").exception);

    // Both are measured, one after the other, on the one thread.
    Open();
    GetNetworkManager().WaitForPingThread();
    EXPECT_EQ(2, s_Started);
    EXPECT_TRUE(UnboxedResult<bool>(Call(second, "get_isDone")));
    EXPECT_EQ(4, UnboxedResult<int>(Call(second, "get_time")));
    EXPECT_EQ("", Call(second, "DestroyPing").exception);
}

TEST_F(PingBindingsTest, WithoutAPlatformMeasurementAPingEndsUnmeasured)
{
    SetPingImplementation(nullptr);
    MonoObject* ping = NewPing("127.0.0.1");
    GetNetworkManager().WaitForPingThread();
    EXPECT_TRUE(UnboxedResult<bool>(Call(ping, "get_isDone")));
    EXPECT_EQ(-1, UnboxedResult<int>(Call(ping, "get_time")));
    EXPECT_EQ("", Call(ping, "DestroyPing").exception);
}
TEST_F(PingBindingsTest, WithThePingThreadRefusedAPingEndsUnmeasuredAtOnce)
{
    RefuseNextThreadStartsForTests(1);
    MonoObject* ping = NewPing("127.0.0.1");
    // Zero refusals left shows that the constructor did try to start the thread and was the one
    // refused. The next line clears the setting for later starts.
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
    RefuseNextThreadStartsForTests(0);
    EXPECT_TRUE(UnboxedResult<bool>(Call(ping, "get_isDone")));
    EXPECT_EQ(-1, UnboxedResult<int>(Call(ping, "get_time")));
    EXPECT_EQ("", Call(ping, "DestroyPing").exception);
    std::lock_guard<std::mutex> lock(s_GateMutex);
    EXPECT_EQ(0, s_Started) << "nothing was measured";
}

TEST_F(PingBindingsTest, AConstructorRunAgainOnALivePingReleasesThePingItReplaces)
{
    Open();
    const auto makeAndDestroy = [this](int constructions)
    {
        MonoObject* ping = NewPing("127.0.0.1");
        for (int i = 1; i < constructions; ++i)
            EXPECT_EQ("",
                      CallEngineMember(m_EngineImage, "Ping", ping, ".ctor", {MonoStringNew("127.0.0.1")}).exception);
        GetNetworkManager().WaitForPingThread();
        EXPECT_EQ("", Call(ping, "DestroyPing").exception);
    };
    // A first round before the baseline, so that memory allocated once and kept is already
    // counted.
    makeAndDestroy(1);
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    makeAndDestroy(1);
    EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory());
    // One object constructed 50 times replaces 49 pings. If any of them kept its record, the total
    // would end above the baseline.
    makeAndDestroy(50);
    EXPECT_EQ(before, GetMemoryManager().GetTotalAllocatedMemory());
}
} // namespace

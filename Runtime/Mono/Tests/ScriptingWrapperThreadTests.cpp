// Wrappers made for one object on many attached threads at once and bound to it: one wrapper ends
// up bound, and every thread is handed that one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
class ScriptingWrapperThreadTest : public ManagedObjectsRuntimeTest
{
};

// Holds threads until all have arrived and the test opens it, so that they start their calls
// together. Every wait is bounded: a thread that never arrives fails the test instead of hanging it.
class WrapperRaceStartGate
{
public:
    // Called by each thread; false when the gate was not opened in time.
    bool ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_Arrived;
        m_Changed.notify_all();
        return m_Changed.wait_for(lock, kBound, [this] { return m_Open; });
    }
    bool WaitForArrivals(int count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, kBound, [&] { return m_Arrived >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }

private:
    static constexpr std::chrono::seconds kBound{60};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_Arrived = 0;
    bool m_Open = false;
};

// The wrapper cached in an object was read without synchronisation while another thread stored it,
// so threads asking for the wrapper of a fresh object at once raced on it.
TEST_F(ScriptingWrapperThreadTest, ThreadsAskingForTheWrapperOfAFreshObjectAllGetTheOneBound)
{
    const int kThreads = 8;
    const int kRounds = 8;
    MonoDomain* domain = scripting_domain_get();
    for (int round = 0; round < kRounds; ++round)
    {
        GameObject* gameObject = MonoCreateGameObject("Asked");
        ASSERT_EQ(nullptr, gameObject->GetCachedScriptingObject());
        std::vector<MonoObject*> handedOut(kThreads, nullptr);
        std::vector<char> started(kThreads, 0);
        WrapperRaceStartGate gate;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    MonoThread* thread = scripting_thread_attach(domain);
                    if (gate.ArriveAndWait())
                    {
                        started[size_t(t)] = 1;
                        handedOut[size_t(t)] = Scripting::ScriptingWrapperFor(gameObject);
                    }
                    scripting_thread_detach(thread);
                });
        }
        const bool allArrived = gate.WaitForArrivals(kThreads);
        gate.Open();
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_TRUE(allArrived) << "the threads did not reach the start, round " << round;

        MonoObject* bound = gameObject->GetCachedScriptingObject();
        ASSERT_NE(nullptr, bound);
        EXPECT_EQ(gameObject, Scripting::GetCachedPtrFromScriptingWrapper(bound));
        for (int t = 0; t < kThreads; ++t)
        {
            EXPECT_TRUE(started[size_t(t)]) << "thread " << t << " round " << round;
            EXPECT_EQ(bound, handedOut[size_t(t)]) << "thread " << t << " round " << round;
        }
    }
}

TEST_F(ScriptingWrapperThreadTest, ThreadsRacingToBindAWrapperAllGetTheOneBound)
{
    const int kThreads = 8;
    const int kRounds = 16;
    MonoDomain* domain = scripting_domain_get();
    for (int round = 0; round < kRounds; ++round)
    {
        GameObject* gameObject = MonoCreateGameObject("Raced");
        ASSERT_EQ(nullptr, gameObject->GetCachedScriptingObject());
        std::vector<MonoObject*> handedOut(kThreads, nullptr);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::mutex mutex;
        std::condition_variable finished;
        int done = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    MonoThread* thread = scripting_thread_attach(domain);
                    ready.fetch_add(1);
                    while (!go.load())
                        std::this_thread::yield();
                    MonoObject* made = Scripting::InstantiateScriptingWrapperForNativeType(TypeOf<GameObject>());
                    handedOut[size_t(t)] = Scripting::ConnectScriptingWrapperToObject(made, gameObject);
                    scripting_thread_detach(thread);
                    std::lock_guard<std::mutex> lock(mutex);
                    ++done;
                    finished.notify_one();
                });
        }
        while (ready.load() < kThreads)
            std::this_thread::yield();
        go.store(true);
        {
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(finished.wait_for(lock, std::chrono::seconds(60), [&] { return done == kThreads; }))
                << "the threads did not finish";
        }
        for (std::thread& thread : threads)
            thread.join();

        MonoObject* bound = gameObject->GetCachedScriptingObject();
        ASSERT_NE(nullptr, bound);
        EXPECT_EQ(gameObject, Scripting::GetCachedPtrFromScriptingWrapper(bound));
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(bound, handedOut[size_t(t)]) << "thread " << t << " round " << round;
        EXPECT_EQ(bound, Scripting::ScriptingWrapperFor(gameObject));
    }
}
} // namespace

/*
 * Checks how an asynchronous operation hands control to a waiting coroutine and how its reference
 * count ends its life. The fixture owns one operation and one target object, and the callbacks
 * write into a journal whose order the tests compare. A registration is consumed by completing it,
 * by cleaning it up or by clearing it with nulls, and the tests tell these apart by which
 * callbacks ran. The release tests work without the fixture and count destructor runs in a shared
 * atomic, which they reset before making operations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

namespace
{
// Atomic because the last Release, and with it the destructor, may happen on either of two
// threads.
std::atomic<int> s_OperationsDestroyed{0};

class TestOperation : public AsyncOperation
{
public:
    ~TestOperation() override { s_OperationsDestroyed.fetch_add(1); }
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0F; }
};

struct Journal
{
    std::vector<std::string> calls;
    AsyncOperation* reenter = nullptr;
};

// Writes its entry before completing the operation again, so a nested run would show as a second
// "continue" in the journal.
void Continue(Object* target, void* userData)
{
    Journal& journal = *static_cast<Journal*>(userData);
    journal.calls.push_back(std::string("continue ") + target->GetName());
    if (journal.reenter != nullptr)
        journal.reenter->InvokeCoroutine();
}

void CleanUpJournal(void* userData)
{
    static_cast<Journal*>(userData)->calls.push_back("cleanup");
}

class AsyncOperationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the operation is made, so the comparison in TearDown covers the fixture's
        // own operation too.
        m_LiveBefore = AsyncOperation::GetLiveCount();
        m_Operation = new TestOperation();
        m_Target = MakeGameObject("Runner");
    }
    void TearDown() override
    {
        DestroyGameObject(m_Target);
        // Gives up the reference the operation was created with. A test that leaves an extra
        // reference behind fails the live count check below.
        m_Operation->Release();
        EXPECT_EQ(m_LiveBefore, AsyncOperation::GetLiveCount());
    }

    int m_LiveBefore = 0;
    AsyncOperation* m_Operation = nullptr;
    GameObject* m_Target = nullptr;
    Journal m_Journal;
};

TEST_F(AsyncOperationTest, TheDefaultsIgnoreTheirSettersAndTheCountStartsAtOne)
{
    EXPECT_EQ(1, m_Operation->GetRefCount());
    m_Operation->SetPriority(3);
    m_Operation->SetAllowSceneActivation(false);
    EXPECT_EQ(0, m_Operation->GetPriority());
    EXPECT_TRUE(m_Operation->GetAllowSceneActivation());
    EXPECT_FALSE(m_Operation->HasCoroutineCallback());
    m_Operation->InvokeCoroutine(); // nothing waits: nothing happens
    m_Operation->CleanupCoroutine();
    EXPECT_TRUE(m_Journal.calls.empty());
}

TEST_F(AsyncOperationTest, TheContinuationRunsOnceThenItsCleanupEvenWhenItCompletesTheOperationAgain)
{
    m_Journal.reenter = m_Operation;
    m_Operation->SetCoroutineCallback(&Continue, m_Target, &m_Journal, &CleanUpJournal);
    EXPECT_EQ(m_Target->GetInstanceID(), m_Operation->GetCoroutineTargetInstanceID());
    // Continue calls InvokeCoroutine again from inside this call. The registration must already be
    // gone by then, or the callback would recurse; the nested call and the two calls that follow
    // find nothing to run.
    m_Operation->InvokeCoroutine();
    m_Operation->InvokeCoroutine();
    m_Operation->CleanupCoroutine();
    EXPECT_EQ((std::vector<std::string>{"continue Runner", "cleanup"}), m_Journal.calls);
    EXPECT_FALSE(m_Operation->HasCoroutineCallback());
    EXPECT_EQ(0, m_Operation->GetCoroutineTargetInstanceID());
}

TEST_F(AsyncOperationTest, WithoutALiveTargetOnlyTheCleanupRuns)
{
    GameObject* gone = MakeGameObject("Gone");
    struct Case
    {
        const char* name;
        Object* target;
        // Destroys the target between registration and completion. The second case passes no
        // target and leaves the already destroyed object alone.
        bool destroyFirst;
    } cases[] = {{"target destroyed before completion", gone, true}, {"no target", nullptr, false}};
    for (const Case& c : cases)
    {
        m_Journal.calls.clear();
        m_Operation->SetCoroutineCallback(&Continue, c.target, &m_Journal, &CleanUpJournal);
        if (c.destroyFirst)
            DestroyGameObject(gone);
        m_Operation->InvokeCoroutine();
        EXPECT_EQ((std::vector<std::string>{"cleanup"}), m_Journal.calls) << c.name;
        EXPECT_FALSE(m_Operation->HasCoroutineCallback()) << c.name;
    }
}

TEST_F(AsyncOperationTest, CleanupDropsTheContinuationAndAllNullClearsItWithoutCleanup)
{
    m_Operation->SetCoroutineCallback(&Continue, m_Target, &m_Journal, &CleanUpJournal);
    // Runs the cleanup and drops the registration, so the completion that follows adds no
    // "continue".
    m_Operation->CleanupCoroutine();
    m_Operation->InvokeCoroutine();
    EXPECT_EQ((std::vector<std::string>{"cleanup"}), m_Journal.calls);

    // A coroutine destroyed first clears its registration itself: nothing of it runs later.
    m_Journal.calls.clear();
    m_Operation->SetCoroutineCallback(&Continue, m_Target, &m_Journal, &CleanUpJournal);
    m_Operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    m_Operation->InvokeCoroutine();
    m_Operation->CleanupCoroutine();
    EXPECT_TRUE(m_Journal.calls.empty());
}

TEST(AsyncOperationRelease, ReleasesFromTwoThreadsDeleteExactlyOnce)
{
    const int liveBefore = AsyncOperation::GetLiveCount();
    for (int round = 0; round < 200; ++round)
    {
        s_OperationsDestroyed = 0;
        AsyncOperation* operation = new TestOperation();
        // Made before either thread starts. The count is then 2, one reference for each worker,
        // and neither can delete the operation while the other still uses it.
        operation->Retain(); // the second thread's reference
        std::atomic<bool> go{false};
        auto worker = [&]
        {
            // Both workers spin until the flag is set, so their loops overlap instead of one
            // finishing before the other is created.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 50; ++i)
            {
                // These pairs cannot reach zero, because the worker still holds its own reference.
                // They only stir the count before the final releases race.
                operation->Retain();
                operation->Release();
            }
            operation->Release();
        };
        std::thread a(worker);
        std::thread b(worker);
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(1, s_OperationsDestroyed.load()) << round;
    }
    EXPECT_EQ(liveBefore, AsyncOperation::GetLiveCount());
}

// An operation holding a member aligned to a cache line pair (as the ring buffers of a load
// operation's queue are) was made at the label's default alignment.
class AlignedOperation : public TestOperation
{
public:
    // Raises the alignment of the whole class to at least 128, beyond what plain operator new has
    // to provide.
    alignas(128) std::atomic<int> m_OnItsOwnLines{0};
};

TEST(AsyncOperationRelease, AnOperationOfAnOverAlignedClassIsMadeAtItsAlignment)
{
    s_OperationsDestroyed = 0;
    // Sixteen are kept alive together so that they have different addresses; a single one could be
    // aligned by chance.
    std::vector<AlignedOperation*> operations;
    for (int i = 0; i < 16; ++i)
        operations.push_back(new AlignedOperation());
    for (AlignedOperation* operation : operations)
    {
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(operation) % alignof(AlignedOperation));
        operation->Release();
    }
    EXPECT_EQ(16, s_OperationsDestroyed.load());
}

TEST(AsyncOperationRelease, AReleaseThroughTheSharedBaseFreesAndCountsTheSame)
{
    const int liveBefore = AsyncOperation::GetLiveCount();
    s_OperationsDestroyed = 0;
    // Releasing through the base pointer must still run the TestOperation destructor and lower the
    // live count of AsyncOperation.
    ThreadSharedObject* shared = new TestOperation();
    shared->Release();
    EXPECT_EQ(1, s_OperationsDestroyed.load());
    EXPECT_EQ(liveBefore, AsyncOperation::GetLiveCount());
}
} // namespace

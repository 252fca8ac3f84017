/*
 * Attaches foreign threads to the managed runtime and detaches them again, checking the limit on
 * threads attached at once and the pairing of nested attaches. The threads only write their
 * results into locals of the test, and the checks follow after the join, so the results need no
 * further locking when they are read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
class ScriptingThreadAttachmentTest : public ManagedRuntimeTest
{
};

struct ThreadOutcome
{
    bool attached = false;
    bool detached = false;
    // Starts as true, so the check fails unless the second detach really ran and returned false.
    bool detachedAgain = true;
};

TEST_F(ScriptingThreadAttachmentTest, FourForeignThreadsAttachAtOnceAndAFifthIsRefused)
{
    MonoDomain* domain = scripting_domain_get();
    // One more than the limit, so exactly one thread has to be refused while the others hold their
    // slots.
    constexpr int kThreads = kMaxAttachedScriptingThreads + 1;
    std::mutex mutex;
    std::condition_variable changed;
    int attempted = 0;
    std::vector<ThreadOutcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                // Each thread writes only its own element and the vector is never resized, so this
                // needs no lock.
                ThreadOutcome& outcome = outcomes[i];
                // Runs before the mutex is taken, so the attaches can overlap. A refusal gives the
                // default ThreadId.
                const ThreadId id = AttachScriptingThread(domain);
                outcome.attached = id != ThreadId();
                std::unique_lock<std::mutex> lock(mutex);
                ++attempted;
                changed.notify_all();
                // Every thread holds its slot until all have tried.
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return attempted == kThreads; });
                // Released first, so that the detaches can overlap as well.
                lock.unlock();
                outcome.detached = DetachScriptingThread(id);
                outcome.detachedAgain = DetachScriptingThread(id);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(kThreads, attempted);
    int attachedCount = 0;
    for (const ThreadOutcome& outcome : outcomes)
    {
        attachedCount += outcome.attached ? 1 : 0;
        // Only an attached thread has something to detach, and only once.
        EXPECT_EQ(outcome.attached, outcome.detached);
        EXPECT_FALSE(outcome.detachedAgain);
    }
    EXPECT_EQ(kMaxAttachedScriptingThreads, attachedCount);
}

TEST_F(ScriptingThreadAttachmentTest, NestedAttachesDetachOnTheLastDetach)
{
    MonoDomain* domain = scripting_domain_get();
    std::vector<bool> results;
    MonoThread* managedInside = nullptr;
    std::thread(
        [&]
        {
            results.push_back(AttachScriptingThread(domain) != ThreadId());
            results.push_back(AttachScriptingThread(domain) != ThreadId());
            managedInside = scripting_thread_current();
            // The default id is passed here although both attaches gave a different one, and the
            // detach must still succeed.
            results.push_back(DetachScriptingThread(ThreadId()));
            // Still attached after the inner detach.
            results.push_back(scripting_thread_current() != nullptr);
            results.push_back(DetachScriptingThread(ThreadId()));
            results.push_back(DetachScriptingThread(ThreadId()));
        })
        .join();
    EXPECT_NE(nullptr, managedInside);
    // In order: two attaches, the inner detach, still attached, the last detach, and one detach
    // too many, which is refused.
    EXPECT_EQ((std::vector<bool>{true, true, true, true, true, false}), results);
}
} // namespace

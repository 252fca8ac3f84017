// The script-cache registry shared by the loading thread and the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"

namespace
{
using MonoScriptCacheThreadTest = ManagedRuntimeTest;

// Binds on several threads at once, as script assets bound on the loading thread meet behaviours
// bound on the main thread: each finds the one registered record, holds and lets it go, and the
// registry ends as it began.
TEST_F(MonoScriptCacheThreadTest, BindersOnSeveralThreadsShareTheRegisteredRecord)
{
    MonoClass* klass = FixtureClass("LifeCycleScript");
    MonoScriptCache* held = FindOrCreateMonoScriptCache(klass, 0);
    held->Retain();
    const int live = GetLiveMonoScriptCacheCount();
    ScriptingManager& manager = GetScriptingManager();
    const size_t registered = manager.GetScriptCacheCount();

    constexpr int kThreads = 3;
    constexpr int kRounds = 500;
    std::atomic<int> mismatches{0};
    std::atomic<int> unattached{0};
    auto bind = [&]
    {
        for (int round = 0; round < kRounds; ++round)
        {
            MonoScriptCache* cache = FindOrCreateMonoScriptCache(klass, 0);
            cache->Retain();
            if (cache != held || manager.GetMonoScriptCache(cache->key) != held)
                mismatches.fetch_add(1);
            cache->Release();
        }
    };
    // The domain is the calling thread's: asked here, before the threads attach to it.
    MonoDomain* domain = scripting_domain_get();
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&]
            {
                const ThreadId attached = AttachScriptingThread(domain);
                if (attached == 0)
                {
                    unattached.fetch_add(1);
                    return;
                }
                bind();
                DetachScriptingThread(attached);
            });
    }
    bind();
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0, unattached.load());
    EXPECT_EQ(0, mismatches.load());
    EXPECT_EQ(2, held->RefCount());
    EXPECT_EQ(live, GetLiveMonoScriptCacheCount());
    EXPECT_EQ(registered, manager.GetScriptCacheCount());
    held->Release();
    EXPECT_EQ(registered - 1, manager.GetScriptCacheCount());
    EXPECT_EQ(live - 1, GetLiveMonoScriptCacheCount());
}
} // namespace

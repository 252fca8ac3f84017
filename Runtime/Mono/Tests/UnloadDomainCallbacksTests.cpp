// Functions registered to run when the managed domain is unloaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Mono/UnloadDomainCallbacks.h"

namespace
{
using UnloadDomainCallbackDeathTest = ManagedRuntimeTest;

TEST_F(UnloadDomainCallbackDeathTest, TheRuntimesCleanupRunsTheRegisteredFunctionsInOrderFirst)
{
    // Nothing ran the registered functions: the runtime's clean-up unloaded the domain without them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RegisterUnloadDomainCallback([] { (void)!write(2, "first\n", 6); });
            RegisterUnloadDomainCallback(
                []
                {
                    // Still before the unload: the domain is there to be asked.
                    (void)!write(2, scripting_domain_get() != nullptr ? "second in domain\n" : "second late\n",
                                 scripting_domain_get() != nullptr ? 17 : 12);
                });
            CleanupMono();
            _exit(0);
        },
        testing::ExitedWithCode(0), "first\nsecond in domain\n");
}
} // namespace

// A script's ping as the Linux player measures it: through the network manager's ping thread and
// the shell's ping worker, with a ping program double that records its arguments and answers only
// once the test lets it. An address that the ping program could read as an option never runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Platform/Linux/PingLinux.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
StaticCallResult CallPing(MonoObject* ping, const char* method, std::vector<void*> arguments = {})
{
    return CallEngineMember(GetEngineImage(), "Ping", ping, method, std::move(arguments));
}

MonoObject* NewScriptPing(const char* address)
{
    MonoObject* ping = scripting_object_new(scripting_class_from_name(GetEngineImage(), "TavloEngine", "Ping"));
    EXPECT_EQ("", CallPing(ping, ".ctor", {MonoStringNew(address)}).exception);
    return ping;
}

// The managed runtime starts once per process, so the scenario owns a process of its own.
TEST(PingBindingsLinuxDeathTest, AScriptPingRunsTheProgramOnlyForAPlainAddress)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto scenario = []
    {
        TemporaryFolder folder;
        ASSERT_TRUE(InstallManagedRuntime(folder.PathOf("Data"), true));
        {
            LogCapture quiet;
            ASSERT_TRUE(StartManagedRuntime(folder.PathOf("Data")));
        }
        const std::string go = folder.PathOf("go");
        const std::string arguments = folder.PathOf("arguments");
        const std::string program =
            folder.WriteFile("ping", "#!/bin/sh\necho \"$@\" > '" + arguments + "'\nwhile [ ! -e '" + go +
                                         "' ]; do sleep 0.01; done\n"
                                         "echo '1 packets transmitted, 1 received, 0% packet loss, time 0ms'\n"
                                         "echo 'rtt min/avg/max/mdev = 4.75/4.75/4.75/0.000 ms'\n");
        chmod(program.c_str(), 0700);
        SetPingProgram(program);
        SetPingPollInterval(100000);

        LogCapture log;
        MonoObject* refused = NewScriptPing("-f");
        GetNetworkManager().WaitForPingThread();
        EXPECT_TRUE(UnboxedResult<bool>(CallPing(refused, "get_isDone")));
        EXPECT_EQ(-1, UnboxedResult<int>(CallPing(refused, "get_time")));
        EXPECT_EQ("", TemporaryFolder::ReadFile(arguments)); // the program never ran
        EXPECT_EQ(1u, log.Count()) << log.Text();

        // The program waits for the go file; the script sees no time until the measurement ends.
        MonoObject* ping = NewScriptPing("127.0.0.1");
        EXPECT_FALSE(UnboxedResult<bool>(CallPing(ping, "get_isDone")));
        EXPECT_EQ(-1, UnboxedResult<int>(CallPing(ping, "get_time")));
        folder.WriteFile("go", "");
        GetNetworkManager().WaitForPingThread();
        EXPECT_TRUE(UnboxedResult<bool>(CallPing(ping, "get_isDone")));
        EXPECT_EQ(4, UnboxedResult<int>(CallPing(ping, "get_time")));
        EXPECT_EQ("-qnc 1 127.0.0.1\n", TemporaryFolder::ReadFile(arguments));
        EXPECT_EQ("", CallPing(ping, "DestroyPing").exception);
        EXPECT_EQ("", CallPing(refused, "DestroyPing").exception);
        SetPingProgram("/bin/ping");
    };
    EXPECT_EXIT(
        {
            scenario();
            fflush(stdout);
            _exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace

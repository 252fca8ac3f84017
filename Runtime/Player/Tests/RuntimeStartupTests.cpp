#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// What the ordered initialisers and clean-ups could see of the file system.
std::vector<std::string> s_Seen;

RegisterRuntimeInitializeAndCleanup
    s_Probe([](void*) { s_Seen.push_back(FileSystemIsMounted() ? "init with files" : "init without files"); },
            [](void*) { s_Seen.push_back(FileSystemIsMounted() ? "cleanup with files" : "cleanup without files"); });
} // namespace

TEST_F(RuntimeStartupTest, FileSystemAndAsyncReadsLiveAroundTheOrderedInitializers)
{
    // Another test of this program may have started and cleaned up the runtime before.
    RuntimeCleanup();
    s_Seen.clear();
    RuntimeInitialize();
    ASSERT_TRUE(FileSystemIsMounted());
    ASSERT_NE(nullptr, GetAsyncReadManager());
    // The ordered initialisers ran once the file system was there.
    EXPECT_EQ(std::vector<std::string>{"init with files"}, s_Seen);
    // A second start changes nothing: the initialisers do not run again.
    RuntimeInitialize();
    EXPECT_EQ(std::vector<std::string>{"init with files"}, s_Seen);

    // The started manager serves reads.
    TemporaryFolder folder;
    const std::string path = folder.WriteFile("data", "0123456789");
    char bytes[4] = {};
    AsyncReadCommand command;
    command.fileName = path;
    command.buffer = bytes;
    command.size = sizeof(bytes);
    command.offset = 3;
    AsyncReadRequest(&command);
    AsyncReadWaitDone(&command);
    EXPECT_EQ(AsyncReadCommand::kCompleted, command.GetStatus());
    EXPECT_EQ("3456", std::string(bytes, sizeof(bytes)));

    s_Seen.clear();
    RuntimeCleanup();
    EXPECT_FALSE(FileSystemIsMounted());
    EXPECT_EQ(nullptr, GetAsyncReadManager());
    EXPECT_EQ(std::vector<std::string>{"cleanup with files"}, s_Seen);
}

// Regression: the batch-delete thread outlived the runtime's clean-up, which destroys the memory
// manager, so frees still running on it met a destroyed allocator and a test program crashed at
// exit now and then.
TEST_F(RuntimeStartupTest, TheCleanupEndsTheBatchDeleteThreadBeforeTheMemoryGoes)
{
    InitializeBatchDelete();
    ASSERT_TRUE(IsBatchDeleteRunning());
    RuntimeCleanup();
    EXPECT_FALSE(IsBatchDeleteRunning());
}

// An engine started again after the runtime's clean-up found an empty type registry (the start kept
// the flag that said its classes were registered), and a class start-up hook that registers a
// callback added it once more on every start until the list was full.
TEST_F(RuntimeStartupTest, TheEngineStartsAgainAfterTheRuntimeCleanupWithEveryClassOnce)
{
    // Lists that class start-up hooks register into: each holds as many entries in every start.
    const auto counts = []
    {
        const GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        return std::vector<uint32_t>{callbacks.sceneLoadedBeforeAwake.GetNumRegistered(),
                                     callbacks.initializedEngineGraphics.GetNumRegistered(),
                                     callbacks.activeSceneChanged.GetNumRegistered(),
                                     callbacks.beginCleanupAllObjects.GetNumRegistered()};
    };
    std::vector<uint32_t> firstCounts;
    for (int start = 0; start < 3; ++start)
    {
        SCOPED_TRACE(start);
        RuntimeCleanup();
        RuntimeInitialize();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        EXPECT_EQ(TypeOf<BuildSettings>(), Tavlo::Type::FindTypeByName("BuildSettings"));
        // The start-up scripts' hook, the navigation settings' hook and the connect service's
        // session start, each once.
        EXPECT_EQ(3u, GlobalCallbacks::Get().sceneLoadedBeforeAwake.GetNumRegistered());
        if (start == 0)
            firstCounts = counts();
        EXPECT_EQ(firstCounts, counts());
    }
}

// The persistent manager outlived the runtime's clean-up (in the memory manager that the clean-up
// ends), so a runtime started again read through the files and path remaps of the run before.
TEST_F(RuntimeStartupTest, ARuntimeStartedAgainHasAFreshPersistentManager)
{
    GetPersistentManager().SetPathRemap("library/remapped in the run before", "/before");
    ASSERT_EQ("/before", GetPersistentManager().RemapToAbsolutePath("library/remapped in the run before"));
    RuntimeCleanup();
    EXPECT_EQ(nullptr, GetPersistentManagerPtr());
    RuntimeInitialize();
    EXPECT_NE("/before", GetPersistentManager().RemapToAbsolutePath("library/remapped in the run before"));
}

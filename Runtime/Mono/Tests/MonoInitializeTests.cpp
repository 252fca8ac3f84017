// The runtime's process-wide hooks without a runtime: the platform-assembly test over the
// assembly folders, the native-library fall-back of managed imports, and the crash handler.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Runtime/Mono/MonoInitialize.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
std::string TestLibraryFolder()
{
    const char* binary = getenv("TAVLO_TEST_BINARY_DIR");
    return std::string(binary != nullptr ? binary : ".") + "/Tests";
}

TEST(PlatformAssemblies, AnAssemblyIsPlatformCodeWhenItsFolderIsAnAssemblyFolderByIdentity)
{
    TemporaryFolder folder;
    const std::string managed = folder.PathOf("Data/Managed");
    ASSERT_EQ(0, mkdir(folder.PathOf("Data").c_str(), 0755));
    ASSERT_EQ(0, mkdir(managed.c_str(), 0755));
    ASSERT_EQ(0, mkdir(folder.PathOf("Other").c_str(), 0755));
    // Another name of the same folder.
    ASSERT_EQ(0, symlink(managed.c_str(), folder.PathOf("Link").c_str()));
    StoreGlobalMonoPaths({folder.PathOf("Missing"), managed});

    const struct
    {
        std::string path;
        bool platform;
    } cases[] = {
        {managed + "/TavloEngine.dll", true},
        {folder.PathOf("Link") + "/Game.dll", true},
        {folder.PathOf("Data") + "/../Data/Managed/Game.dll", true},
        {folder.PathOf("Data") + "\\Managed\\Game.dll", true},
        {folder.PathOf("Other") + "/Game.dll", false},
        {folder.PathOf("Gone") + "/Game.dll", false},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.platform, isPlatformCodeCallback(c.path.c_str())) << c.path;
        // The path as the runtime gave it.
        EXPECT_EQ(std::string(c.platform ? "Platform" : "Non platform") + " assembly: " + c.path +
                      " (this message is harmless)\n",
                  log.Text());
    }
    MonoPathContainer::StaticDestroy();
    EXPECT_TRUE(MonoPathContainer::GetMonoPaths().empty());
    EXPECT_FALSE(isPlatformCodeCallback((managed + "/TavloEngine.dll").c_str()));
}

TEST(NativeLibraryFallback, RelativeNamesOpenFromTheNativeLibrariesFolder)
{
    SetNativeLibsDir(TestLibraryFolder());
    char* error = nullptr;
    {
        LogCapture log;
        // An absolute name is the runtime's own to load.
        EXPECT_EQ(nullptr,
                  mono_fallback_dlopen((TestLibraryFolder() + "/libTestDylib.so").c_str(), 0, &error, nullptr));
        EXPECT_EQ("", log.Text());
    }
    void* handle = mono_fallback_dlopen("libTestDylib.so", 0, &error, nullptr);
    ASSERT_NE(nullptr, handle);
    using Answer = int (*)();
    Answer answer = reinterpret_cast<Answer>(mono_fallback_lookup_symbol(handle, "TestDylibAnswer", &error, nullptr));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, answer());
    {
        LogCapture log;
        EXPECT_EQ(nullptr, mono_fallback_lookup_symbol(handle, "NoSuchSymbol", &error, nullptr));
        EXPECT_EQ(nullptr, mono_fallback_lookup_symbol(handle, "NoSuchSymbol", nullptr, nullptr));
        EXPECT_EQ(nullptr, mono_fallback_dlopen("libNoSuch.so", 0, &error, nullptr));
        EXPECT_EQ(nullptr, mono_fallback_dlopen("libNoSuch.so", 0, nullptr, nullptr));
        // Lines only when the runtime asked for an error text.
        EXPECT_EQ("Fallback handler could not load symbol NoSuchSymbol\n"
                  "Fallback handler could not load library " +
                      TestLibraryFolder() + "/libNoSuch.so\n",
                  log.Text());
    }
    EXPECT_EQ(nullptr, mono_fallback_close(handle, nullptr));
}

TEST(CrashHandlerDeathTest, ACrashSignalPrintsTheStackAndAborts)
{
#if defined(__SANITIZE_THREAD__)
    // The handler prints and walks the stack inside the signal, as a crash handler that aborts
    // may; the thread checker reports each such call into the child's output.
    GTEST_SKIP() << "signal-unsafe by design";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
    for (int signalNumber : signals)
    {
        EXPECT_EXIT(
            {
                // The console is standard output; the death test reads standard error.
                dup2(2, 1);
                SetupSignalHandlers();
                raise(signalNumber);
            },
            testing::KilledBySignal(SIGABRT), "Receiving unhandled NULL exception\n#0  0x[0-9a-f]+ in ")
            << signalNumber;
    }
}
} // namespace

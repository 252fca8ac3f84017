// The runtime's process-wide hooks without a runtime: the platform-assembly test over the
// assembly folders, the native-library fall-back of managed imports, and the crash handler.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <cstdlib>
#include <string>

#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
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

// A game-given name joined to the native libraries' folder unchecked opened libraries from anywhere.
TEST(NativeLibraryFallback, NamesThatLeaveTheFolderAreRefused)
{
    TemporaryFolder folder;
    ASSERT_EQ(0, mkdir(folder.PathOf("Native").c_str(), 0755));
    ASSERT_EQ(0, mkdir(folder.PathOf("Native/Sub").c_str(), 0755));
    const std::string library = TestLibraryFolder() + "/libTestDylib.so";
    ASSERT_EQ(0, symlink(library.c_str(), folder.PathOf("libOutside.so").c_str()));
    // Inside by name, outside once resolved.
    ASSERT_EQ(0, symlink(library.c_str(), folder.PathOf("Native/libLinked.so").c_str()));
    SetNativeLibsDir(folder.PathOf("Native"));
    char* error = nullptr;
    for (const char* name : {"../libOutside.so", "Sub/../../libOutside.so", "libLinked.so"})
    {
        LogCapture log;
        EXPECT_EQ(nullptr, mono_fallback_dlopen(name, 0, &error, nullptr)) << name;
        EXPECT_EQ("Fallback handler could not load library " + folder.PathOf("Native") + "/" + name + "\n", log.Text());
    }
    SetNativeLibsDir(TestLibraryFolder());
    void* handle = mono_fallback_dlopen("../Tests/libTestDylib.so", 0, &error, nullptr);
    EXPECT_NE(nullptr, handle);
    if (handle != nullptr)
        mono_fallback_close(handle, nullptr);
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

namespace
{
// A fault while the crash handler runs (an abort handler that faults, as a runtime's own may)
// killed the process by that fault instead of the abort the handler ends in.
TEST(CrashHandlerDeathTest, AFaultInsideTheHandlerStillEndsInTheAbort)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "signal-unsafe by design";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            SetupSignalHandlers();
            signal(SIGABRT, [](int) { *static_cast<volatile int*>(nullptr) = 0; });
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGABRT), "Receiving unhandled NULL exception\n");
}

// The runtime's clean-up restored only SIGSEGV and SIGABRT, leaving the other crash signals on
// the handler of a runtime that is gone.
TEST(CrashHandlerDeathTest, AfterCleanupTheCrashSignalsHaveTheirDefaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    for (int signalNumber : signals)
    {
        EXPECT_EXIT(
            {
                SetupSignalHandlers();
                signal(SIGABRT, [](int) { _exit(3); });
                CleanupMono();
                raise(signalNumber);
                _exit(0);
            },
            testing::KilledBySignal(signalNumber), "")
            << signalNumber;
    }
}
} // namespace

namespace
{
// Calls the function from a frame in anonymous memory, as a frame of generated code is: the
// crash printer finds no symbol for it and asks the runtime.
void CallFromAnonymousFrame(void (*function)())
{
    // sub rsp, 8; call rdi; add rsp, 8; ret
    static const unsigned char kCode[] = {0x48, 0x83, 0xEC, 0x08, 0xFF, 0xD7, 0x48, 0x83, 0xC4, 0x08, 0xC3};
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        _exit(4);
    memcpy(page, kCode, sizeof(kCode));
    reinterpret_cast<void (*)(void (*)())>(page)(function);
}

bool CrashDuringStartup(LogType, const char* format, va_list)
{
    if (strstr(format, "Mono config path") == nullptr)
        return false;
    SetLogEntryHandler(nullptr);
    CallFromAnonymousFrame([] { raise(SIGSEGV); });
    return false;
}

// A crash while the runtime was bound but had no root domain yet had the printer ask the runtime
// about a frame, and the runtime crashed inside the handler.
TEST(CrashHandlerDeathTest, ACrashBeforeTheRootDomainStillPrintsTheStack)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "signal-unsafe by design";
#endif
    TemporaryFolder folder;
    ASSERT_TRUE(InstallManagedRuntime(folder.PathOf("Data"), true));
    const std::string data = folder.PathOf("Data");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            SetupSignalHandlers();
            SetLogEntryHandler(&CrashDuringStartup);
            LoadMonoLibrary({data + "/Managed", data + "/Mono"}, data + "/Mono/etc", data + "/Mono", 0, nullptr, false);
            _exit(0);
        },
        testing::KilledBySignal(SIGABRT), "Receiving unhandled NULL exception\n#0  0x[0-9a-f]+ in .*\n#1  ");
}
} // namespace

/*
 * Opens, looks into and closes a small test library and checks the bookkeeping around it: which
 * path maps to which handle, what a failed lookup writes to its outputs and what is logged. The
 * fixture unloads the library before and after each of its tests, and LoadCount tells real
 * openings apart from loads answered with a cached handle. The final test needs no library, as it
 * works on a path that does not open.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Runtime/Core/Modules/LoadDylib.h"
#include "Tests/Support/LogCapture.h"

#ifndef TAVLO_TEST_DYLIB_PATH
#error "the build names the test library with TAVLO_TEST_DYLIB_PATH"
#endif

namespace
{
const char kPath[] = TAVLO_TEST_DYLIB_PATH;

// An unset variable counts as zero. The tests expect the number to rise by one each time the
// library is really opened.
int LoadCount()
{
    const char* value = getenv("TAVLO_TEST_DYLIB_LOADS");
    return value != nullptr ? atoi(value) : 0;
}

class LoadDylib : public testing::Test
{
protected:
    void SetUp() override
    {
        UnloadDynamicLibrary(core::string(kPath));
        ASSERT_EQ(nullptr, GetLoadedLibrary(core::string(kPath))) << "the test library is still loaded";
        // The count is kept in the process environment and carries over between tests, so they
        // compare with this starting value rather than with zero.
        m_LoadsBefore = LoadCount();
    }
    void TearDown() override { UnloadDynamicLibrary(core::string(kPath)); }
    int m_LoadsBefore = 0;
};

TEST_F(LoadDylib, ASecondLoadReturnsTheCachedHandleAndOneUnloadReallyUnloads)
{
    void* first = LoadDynamicLibrary(core::string(kPath));
    ASSERT_NE(nullptr, first);
    void* second = LoadDynamicLibrary(core::string(kPath));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, GetLoadedLibrary(core::string(kPath)));
    EXPECT_EQ(m_LoadsBefore + 1, LoadCount());

    // Opened once, so one unload takes it out of the process.
    UnloadDynamicLibrary(first);
    EXPECT_EQ(nullptr, GetLoadedLibrary(core::string(kPath)));
    ASSERT_NE(nullptr, LoadDynamicLibrary(core::string(kPath)));
    EXPECT_EQ(m_LoadsBefore + 2, LoadCount());
}

TEST_F(LoadDylib, UnloadByPathAndUnknownHandlesOrPaths)
{
    void* handle = LoadDynamicLibrary(core::string(kPath));
    ASSERT_NE(nullptr, handle);
    // The address of a local serves as a handle that no load returned; unloading it must leave the
    // real library in place.
    int unknown = 0;
    UnloadDynamicLibrary(static_cast<void*>(&unknown));
    UnloadDynamicLibrary(core::string("/nowhere/libnothing.so"));
    EXPECT_EQ(handle, GetLoadedLibrary(core::string(kPath)));
    UnloadDynamicLibrary(core::string(kPath));
    EXPECT_EQ(nullptr, GetLoadedLibrary(core::string(kPath)));
}

TEST_F(LoadDylib, SymbolsAreFoundAndAMissingOneIsLoggedExactly)
{
    LogCapture log;
    using Function = int (*)();
    Function answer = reinterpret_cast<Function>(LoadAndLookupSymbol(kPath, "TestDylibAnswer"));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(42, answer());
    EXPECT_EQ(0u, log.Count());

    void* handle = LoadDynamicLibrary(core::string(kPath));
    EXPECT_EQ(nullptr, LookupSymbol(handle, "NoSuchSymbol"));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    // The message must stand at the very start of the log, but text may follow it.
    const std::string expected =
        std::string("Could not load symbol NoSuchSymbol : ") + kPath + ": undefined symbol: NoSuchSymbol\n";
    EXPECT_EQ(0u, log.Text().find(expected)) << log.Text();
}

TEST_F(LoadDylib, LoadAndLookupSymbolsStopsAtTheFirstMissingName)
{
    void* answer = nullptr;
    void* other = nullptr;
    // The value 1 marks an output as untouched: a failed lookup writes null, while a name that is
    // not reached leaves the 1.
    void* missing = reinterpret_cast<void*>(1);
    void* after = reinterpret_cast<void*>(1);
    EXPECT_TRUE(LoadAndLookupSymbols(kPath, "TestDylibAnswer", &answer, "TestDylibOther", &other, nullptr));
    EXPECT_NE(nullptr, answer);
    EXPECT_NE(nullptr, other);

    LogCapture log;
    // Cleared so that a non-null answer below can only come from the second call.
    answer = other = nullptr;
    EXPECT_FALSE(LoadAndLookupSymbols(kPath, "TestDylibAnswer", &answer, "Missing", &missing, "TestDylibOther", &after,
                                      nullptr));
    EXPECT_NE(nullptr, answer);
    EXPECT_EQ(nullptr, missing);
    EXPECT_EQ(reinterpret_cast<void*>(1), after) << "names after the missing one are not looked up";
    EXPECT_EQ(1u, log.Count());
}

TEST(LoadDylibMissing, ALibraryThatDoesNotOpenGivesNullWithoutAMessage)
{
    LogCapture log;
    EXPECT_EQ(nullptr, LoadDynamicLibrary(core::string("/nowhere/libnothing.so")));
    EXPECT_EQ(nullptr, GetLoadedLibrary(core::string("/nowhere/libnothing.so")));
    EXPECT_EQ(nullptr, LoadAndLookupSymbol("/nowhere/libnothing.so", "Anything"));
    void* first = reinterpret_cast<void*>(1);
    void* second = reinterpret_cast<void*>(1);
    // The first output becomes null and the second keeps its 1, as with a missing symbol, but here
    // nothing is logged.
    EXPECT_FALSE(LoadAndLookupSymbols("/nowhere/libnothing.so", "First", &first, "Second", &second, nullptr));
    EXPECT_EQ(nullptr, first);
    EXPECT_EQ(reinterpret_cast<void*>(1), second);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ("/opt/game/libplugin.so",
              std::string(GetPathWithPlatformSpecificDllExtension(core::string("/opt/game/libplugin")).c_str()));
}
} // namespace

/*
 * Runs the libudev loader against a fake dynamic linker, then once against the real one.
 * LoadLibUdev goes through the installed linker table, whose functions record their calls in the
 * current test's FakeLinker. The tests then compare that record, the global g_LibUdev table and
 * the captured log. Both the table and the linker are global, so each test starts and ends by
 * resetting them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "Platform/Linux/LibUdev.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A dynamic linker double: the library names it opens, and the symbols it leaves out.
struct FakeLinker
{
    std::vector<std::string> opened;
    std::string available = "libudev.so.1";
    std::vector<std::string> missing;
    int closes = 0;
};
// The linker entries are plain functions with no context argument, so they reach the running
// test's fake through this pointer; it is null outside a test.
FakeLinker* s_Fake = nullptr;
// Only its address matters: a non-null handle that FakeLookup can recognise.
char s_FakeHandle;
void FakeSymbol()
{
}

void* FakeOpen(const char* file, int flags)
{
    EXPECT_EQ(RTLD_LAZY, flags);
    s_Fake->opened.push_back(file);
    return s_Fake->available == file ? &s_FakeHandle : nullptr;
}
void* FakeLookup(void* handle, const char* name)
{
    EXPECT_EQ(&s_FakeHandle, handle);
    for (const std::string& missing : s_Fake->missing)
        if (missing == name)
            return nullptr;
    return reinterpret_cast<void*>(&FakeSymbol);
}
int FakeClose(void*)
{
    ++s_Fake->closes;
    return 0;
}
const LibUdevLinker kFakeLinker = {FakeOpen, FakeLookup, FakeClose};

class LibUdevTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        // A table left filled by an earlier test would make LoadLibUdev return without opening
        // anything.
        g_LibUdev = LibUdevTable();
        s_Fake = &m_Fake;
        SetLibUdevLinker(&kFakeLinker);
    }
    void TearDown() override
    {
        SetLibUdevLinker(nullptr);
        g_LibUdev = LibUdevTable();
        s_Fake = nullptr;
    }
    FakeLinker m_Fake;
};

TEST_F(LibUdevTest, TriesTheNamesInOrderAndFillsEveryEntry)
{
    EXPECT_FALSE(IsLibUdevLoaded());
    EXPECT_TRUE(LoadLibUdev());
    EXPECT_EQ((std::vector<std::string>{"libudev.so", "libudev.so.1"}), m_Fake.opened);
    EXPECT_TRUE(IsLibUdevLoaded());
    EXPECT_EQ(reinterpret_cast<void*>(&FakeSymbol), reinterpret_cast<void*>(g_LibUdev.udev_new));
    EXPECT_EQ(reinterpret_cast<void*>(&FakeSymbol), reinterpret_cast<void*>(g_LibUdev.udev_monitor_enable_receiving));
    EXPECT_EQ("", m_Log.Text());

    // Loaded once: a second call opens nothing.
    EXPECT_TRUE(LoadLibUdev());
    EXPECT_EQ(2u, m_Fake.opened.size());
}

TEST_F(LibUdevTest, NoLibraryFailsSilently)
{
    m_Fake.available = "";
    EXPECT_FALSE(LoadLibUdev());
    EXPECT_EQ((std::vector<std::string>{"libudev.so", "libudev.so.1", "libudev.so.0"}), m_Fake.opened);
    EXPECT_FALSE(IsLibUdevLoaded());
    EXPECT_EQ("", m_Log.Text());
}

TEST_F(LibUdevTest, MissingFunctionsAreNamedThenTheLibraryIsClosedAndTriedAgainLater)
{
    m_Fake.available = "libudev.so.0";
    m_Fake.missing = {"udev_unref", "udev_monitor_get_fd"};
    EXPECT_FALSE(LoadLibUdev());
    EXPECT_EQ("udev: function udev_unref not found\n"
              "udev: function udev_monitor_get_fd not found\n"
              "udev: function lookup failed\n",
              m_Log.Text());
    EXPECT_EQ(1, m_Fake.closes);
    EXPECT_FALSE(IsLibUdevLoaded());
    // udev_new was not among the missing names, yet its entry is null too: a failed load leaves no
    // partly filled table.
    EXPECT_EQ(nullptr, g_LibUdev.udev_new);

    m_Fake.missing.clear();
    EXPECT_TRUE(LoadLibUdev());
    // Only the third name opens, so each attempt tries three: 3 for the failed load plus 3 for
    // this one.
    EXPECT_EQ(6u, m_Fake.opened.size());
}

TEST_F(LibUdevTest, SystemLibraryGivesWorkingFunctions)
{
    SetLibUdevLinker(nullptr);
    if (!LoadLibUdev())
        GTEST_SKIP() << "no libudev on this machine";
    struct udev* context = g_LibUdev.udev_new();
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(nullptr, g_LibUdev.udev_unref(context));
    EXPECT_EQ("", m_Log.Text());
    // Comes after the last call through the table, since the function pointers may dangle once the
    // library is unloaded; TearDown then clears them.
    dlclose(g_LibUdev.handle);
}
} // namespace

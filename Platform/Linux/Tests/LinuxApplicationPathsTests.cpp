/*
 * Tests how the Linux player turns company and product names into folder names, and how it finds
 * its settings, cache, plugin and native library folders on disk. Real files in temporary folders
 * drive the lookups, and the expected paths are built from the same folders. Several answers are
 * remembered for the whole process, and the player settings, environment, current folder and
 * application path are shared as well. A test therefore has to clear or set that state before it
 * asks, or it would see what an earlier one left.
 */
#include <gtest/gtest.h>

#include "Platform/Linux/LinuxApplicationPaths.h"
#include "Platform/Linux/SingleInstanceLock.h"
#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
TEST(LinuxApplicationPaths, NameTransformsOfEachVersion)
{
    struct Case
    {
        const char* name;
        int version;
        // True transforms the name as a company's, false as a product's; version 2 treats the two
        // differently.
        bool company;
        const char* result;
    };
    // Version 0 judges the original characters, not its own output. In "..x" the first dot turns
    // the second into '_', yet that second dot still counts and turns x into '_', giving ".__".
    // The two bytes of \xC3\xA9 count separately: the first replaces the second, and the second
    // replaces z.
    const Case cases[] = {
        {"a.b", 0, true, "a._"}, // the character after the offending one
        {"a.b", 1, true, "a_b"},
        {"a.b", 2, true, "a_b"},
        {"a.b", 2, false, "a.b"}, // version 2 leaves the product alone
        {"a.b", 3, false, "a_b"},
        {"..x", 0, true, ".__"},
        {"A B\xC3\xA9z", 0, true, "A B\xC3__"},
        {"A B\xC3\xA9z", 1, true, "A B__z"},
        {"a:b|c?", 3, true, "a_b_c_"},
        {"a&b", 3, true, "a&b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, TransformApplicationName(c.name, c.version, c.company)) << c.name << " v" << c.version;
}

// Base() lies under the XDG_CONFIG_HOME that SetUp points at the temporary folder, so folders made
// here stay out of the user's own configuration.
class ProductFolderTest : public TemporaryFolderTest
{
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_Folder.Path().c_str(), 1); }
    void TearDown() override
    {
        // The settings are locals of the test body and are already destroyed here, so the global
        // pointer must not outlive them.
        SetPlayerSettingsPtr(nullptr);
        // Otherwise the next test would be handed this test's folder.
        ResetProductConfigFolderCache();
    }
    std::string Base() const { return m_Folder.PathOf("tavlo3d"); }
};

TEST_F(ProductFolderTest, UnknownNamesBeforeTheSettingsThenTheGamesFolderKept)
{
    LogCapture log;
    EXPECT_EQ(Base() + "/unknown/unknown", GetProductConfigFolder());
    EXPECT_TRUE(IsDirectoryCreated(Base() + "/unknown/unknown"));
    // One message per folder made, parent first; the tavlo3d folder itself is made without one.
    EXPECT_EQ("PlayerPrefs - Creating folder: " + Base() + "/unknown\n" + "PlayerPrefs - Creating folder: " + Base() +
                  "/unknown/unknown\n",
              log.Text());
    PlayerSettings settings;
    settings.usePlayerLog = false; // the console stays on this test's standard output
    settings.companyName = "Acme";
    settings.productName = "Rocket";
    SetPlayerSettingsPtr(&settings);
    // The "unknown" answer was not kept, so the first call with settings still decides the folder.
    EXPECT_EQ(Base() + "/Acme/Rocket", GetProductConfigFolder());
    settings.productName = "Changed";
    EXPECT_EQ(Base() + "/Acme/Rocket", GetProductConfigFolder()); // kept for the process
}

TEST_F(ProductFolderTest, PersistentFolderKeepsAnOlderVersionElseMakesVersion3)
{
    PlayerSettings settings;
    settings.usePlayerLog = false; // the console stays on this test's standard output
    settings.companyName = "a.b";
    settings.productName = "p.q";
    SetPlayerSettingsPtr(&settings);
    // Writing a file creates its parent folders, so a_b/p_q exists before the lookup.
    m_Folder.WriteFile("tavlo3d/a_b/p_q/old", "");
    EXPECT_EQ(Base() + "/a_b/p_q", GetPersistentDataPathApplicationSpecific());
    EXPECT_FALSE(IsDirectoryCreated(Base() + "/a_b/p.q")); // nothing else made

    // Unlike the product config folder, this answer follows a settings change within the process.
    settings.companyName = "c.d";
    EXPECT_EQ(Base() + "/c_d/p_q", GetPersistentDataPathApplicationSpecific());
    EXPECT_TRUE(IsDirectoryCreated(Base() + "/c_d/p_q"));
}

TEST_F(ProductFolderTest, CacheIdentifierIsTestedRelativeToTheCurrentFolder)
{
    PlayerSettings settings;
    settings.usePlayerLog = false; // the console stays on this test's standard output
    settings.companyName = "a.b";
    settings.productName = "x";
    SetPlayerSettingsPtr(&settings);
    // No candidate folder exists yet, so the newest spelling is used: "a_b", '_' and "x".
    EXPECT_EQ("a_b_x", GetDefaultApplicationIdentifierForCache());
    const std::string previous = GetFileSystem().SetCurrentDirectory(m_Folder.Path());
    // The version 0 spelling: "a.b" becomes "a._", and joining it to "x" with '_' gives "a.__x".
    m_Folder.WriteFile("a.__x/file", "");
    EXPECT_EQ("a.__x", GetDefaultApplicationIdentifierForCache());
    // The caching manager names its default cache with the same answer.
    EXPECT_EQ("a.__x", GetDefaultApplicationIdentifierForCacheOfPlatform());
    // The current folder belongs to the process, so it is put back before the temporary folder
    // goes away.
    GetFileSystem().SetCurrentDirectory(previous);
}

TEST_F(TemporaryFolderTest, SingleInstanceLockIsHeldUntilReleased)
{
    // On the heap so that it can be destroyed, and its lock released, while the second one is
    // still alive.
    auto* first = new SingleInstanceLock(m_Folder.Path());
    // False means no other holder was found. The lock belongs to the object, so two in one process
    // exclude each other.
    EXPECT_FALSE(first->AcquireSingleInstanceLock());
    SingleInstanceLock second(m_Folder.Path());
    EXPECT_TRUE(second.AcquireSingleInstanceLock());
    delete first;
    EXPECT_FALSE(second.AcquireSingleInstanceLock());

    LogCapture log;
    SingleInstanceLock missing(m_Folder.PathOf("no/such/folder"));
    // A lock file that cannot be opened is logged and does not count as another running instance.
    EXPECT_FALSE(missing.AcquireSingleInstanceLock());
    EXPECT_EQ("Error opening " + m_Folder.PathOf("no/such/folder/Lock") + ": No such file or directory\n", log.Text());
}
} // namespace

namespace
{
TEST_F(TemporaryFolderTest, PluginsAreFoundInTheDataFoldersPluginsFolder)
{
    const NothingStartedScope nothing; // the data folder an earlier test found is searched again
    // This file marks Run_Data as the data folder of the application Run.x86_64.
    m_Folder.WriteFile("Run_Data/globalgamemanagers", "");
    const std::string foo = m_Folder.WriteFile("Run_Data/Plugins/x86_64/libfoo.so", "");
    const std::string bar = m_Folder.WriteFile("Run_Data/Plugins/x86_64/sub/libbar.so", "");
    m_Folder.WriteFile("Run_Data/Plugins/libother.so", "");
    GetFileSystem().SetApplicationPath(m_Folder.PathOf("Run.x86_64"));
    EXPECT_EQ(foo, FindPluginExecutable("foo"));
    // The "lib" prefix goes on the last part of the name, after the subfolder.
    EXPECT_EQ(bar, FindPluginExecutable("sub/bar"));
    // A plugin that is not found comes back as the name it was asked for.
    EXPECT_EQ("other", FindPluginExecutable("other")); // the x86_64 folder exists: only it is searched
    EXPECT_EQ("libfoo.so", FindPluginExecutable("libfoo.so"));
    // No Mono folder was written: the path is given without having to exist.
    EXPECT_EQ(m_Folder.PathOf("Run_Data/Mono"), GetApplicationNativeLibsPath());
}
} // namespace

namespace
{
// The folder of the runtime's native libraries was kept for the whole process: a runtime started
// again after a clean-up, for another data folder, was handed the first one's.
TEST(ApplicationNativeLibsPath, IsSearchedAgainAfterACleanup)
{
    const NothingStartedScope nothing;
    TemporaryFolder first;
    TemporaryFolder second;
    first.WriteFile("Run_Data/globalgamemanagers", "");
    second.WriteFile("Run_Data/globalgamemanagers", "");
    // Just the second folder has Mono/x86_64, so the two answers differ in their ending as well as
    // their root.
    second.WriteFile("Run_Data/Mono/x86_64/libmono.so", "");
    GetFileSystem().SetApplicationPath(first.PathOf("Run.x86_64"));
    EXPECT_EQ(first.PathOf("Run_Data/Mono"), GetApplicationNativeLibsPath());
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    GetFileSystem().SetApplicationPath(second.PathOf("Run.x86_64"));
    EXPECT_EQ(second.PathOf("Run_Data/Mono/x86_64"), GetApplicationNativeLibsPath());
}
} // namespace

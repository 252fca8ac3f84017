/*
 * Checks how application folders are named, found and created, using a provider whose callbacks
 * return paths inside a temporary folder. The callbacks read file-level strings when called, so a
 * test can change the company after SetUp without installing the provider again. HOME points at
 * the same temporary root, which keeps the lookup under Library/Caches inside it. TearDown removes
 * the provider and restores HOME, since both outlast a single test.
 */
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/ApplicationFolders.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
std::string s_Root, s_Company, s_Product;
std::string Identifier()
{
    return "com.maker.game";
}
std::string Persistent()
{
    // This only builds the path; the tests rely on the code they call, or on
    // CreateDirectoryRecursive, to make the folder.
    return s_Root + "/Library/Application Support";
}
std::string Temporary()
{
    return s_Root + "/tmp";
}
std::string Empty()
{
    return std::string();
}
std::string DataFolder()
{
    return s_Root + "/Game_Data";
}
std::string Company()
{
    return s_Company;
}
std::string Product()
{
    return s_Product;
}

class ApplicationFoldersTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        s_Root = m_Folder.Path();
        // Both names contain a disallowed character, so the cleaned forms differ from the raw
        // ones: "C&o" becomes "C&_" and "P.x" becomes "P._".
        s_Company = "C&o";
        s_Product = "P.x";
        const char* home = getenv("HOME");
        // Copied before setenv, which may invalidate the pointer returned by getenv. The separate
        // flag tells an unset HOME from an empty one.
        m_SavedHome = home ? home : "";
        m_HadHome = home != nullptr;
        setenv("HOME", s_Root.c_str(), 1);
        ApplicationFolderProvider provider;
        provider.getBundleIdentifier = Identifier;
        provider.getPersistentDataPath = Persistent;
        provider.getTemporaryCachePath = Temporary;
        provider.getDataFolder = DataFolder;
        provider.getCompanyName = Company;
        provider.getProductName = Product;
        SetApplicationFolderProvider(&provider);
    }
    void TearDown() override
    {
        SetApplicationFolderProvider(nullptr);
        if (m_HadHome)
            setenv("HOME", m_SavedHome.c_str(), 1);
        else
            unsetenv("HOME");
    }
    std::string m_SavedHome;
    bool m_HadHome = false;
};
} // namespace

TEST(ApplicationFolderNames, CleaningReplacesTheCharacterAfterEachDisallowedOne)
{
    // In "A.B.C" each dot stays and the letter after it becomes an underscore. A disallowed
    // character at the end has nothing after it to replace. In the last case both bytes of the
    // accented letter are disallowed, so the second byte and the "t" are both replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"A&B", "A&_"}, {"A.B.C", "A._._"}, {"Plain Name 2", "Plain Name 2"}, {"&", "&"},
        {"", ""},       {"x&", "x&"},       {"\xc3\xa9t", "\xc3__"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, BundleApplicationFolders::CleanFolderName(c.first)) << c.first;
}

TEST_F(ApplicationFoldersTest, StreamingAssetsNeedNotExist)
{
    EXPECT_EQ(s_Root + "/Game_Data/StreamingAssets", GetStreamingAssetsPath());
    SetApplicationFolderProvider(nullptr);
    // Without a provider there is no data folder to prepend, so the relative name is left.
    EXPECT_EQ("StreamingAssets", GetStreamingAssetsPath());
}

TEST_F(ApplicationFoldersTest, PersistentFolderIsCreatedUnderTheBundleIdentifier)
{
    const std::string expected = Persistent() + "/com.maker.game";
    EXPECT_EQ(expected, BundleApplicationFolders::GetPersistentDataPathApplicationSpecific());
    // Nothing made this folder beforehand, so it exists only because the call above created it.
    EXPECT_TRUE(IsDirectoryCreated(expected));
}

TEST_F(ApplicationFoldersTest, ExistingCacheFolderUnderHomeWins)
{
    // The cleaned company/product form under Library/Caches is found before the base's identifier form.
    const std::string cached = s_Root + "/Library/Caches/C&_/P._";
    ASSERT_TRUE(CreateDirectoryRecursive(cached));
    // The identifier folder exists as well, so the result shows precedence and not just a
    // fallback.
    ASSERT_TRUE(CreateDirectoryRecursive(Persistent() + "/com.maker.game"));
    EXPECT_EQ(cached, BundleApplicationFolders::GetPersistentDataPathApplicationSpecific());
}

TEST_F(ApplicationFoldersTest, TemporaryCacheFollowsItsBaseAndIsEmptyWithoutOne)
{
    EXPECT_EQ(Temporary() + "/com.maker.game", BundleApplicationFolders::GetTemporaryCachePathApplicationSpecific());
    EXPECT_TRUE(IsDirectoryCreated(Temporary() + "/com.maker.game"));
    // This provider sets a single callback, which returns an empty base; the persistent path has
    // no callback at all. Both must give an empty result.
    ApplicationFolderProvider provider;
    provider.getTemporaryCachePath = Empty;
    SetApplicationFolderProvider(&provider);
    EXPECT_EQ("", BundleApplicationFolders::GetTemporaryCachePathApplicationSpecific());
    EXPECT_EQ("", BundleApplicationFolders::GetPersistentDataPathApplicationSpecific());
}

TEST_F(ApplicationFoldersTest, EmptyCompanyGivesBaseSlashProduct)
{
    s_Company = "";
    // The folder has to exist already, or the identifier form would be returned as in the test
    // above. With no company, the product follows the base directly.
    ASSERT_TRUE(CreateDirectoryRecursive(Temporary() + "/P._"));
    EXPECT_EQ(Temporary() + "/P._", BundleApplicationFolders::GetTemporaryCachePathApplicationSpecific());
}

TEST_F(ApplicationFoldersTest, CacheIdentifierIsTheNamedFolderOnlyWhenItExists)
{
    // The named form is relative to the current directory.
    const std::string previous = GetFileSystem().SetCurrentDirectory(m_Folder.Path());
    EXPECT_EQ("com.maker.game", BundleApplicationFolders::GetDefaultApplicationIdentifierForCache());
    // The raw names are used here, not the cleaned ones: "Tavlo/C&o_P.x".
    const std::string named = "Tavlo/" + s_Company + "_" + s_Product;
    ASSERT_TRUE(CreateDirectoryRecursive(m_Folder.PathOf(named)));
    EXPECT_EQ(named, BundleApplicationFolders::GetDefaultApplicationIdentifierForCache());
    // The current directory is shared by later tests, and the temporary folder is about to go.
    GetFileSystem().SetCurrentDirectory(previous);
}

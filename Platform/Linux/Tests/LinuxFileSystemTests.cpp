#include "Platform/Linux/LocalFileSystemLinux.h"
#include "Platform/Linux/SelectDataFolder.h"
#include "Platform/Linux/SystemInfo.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

TEST(LinuxFileSystem, TheFileSystemUsesTheLinuxLocalHandler)
{
    FileSystem::Shutdown();
    FileSystem::Start();
    EXPECT_NE(nullptr, dynamic_cast<LocalFileSystemLinux*>(&GetFileSystem().LocalFileSystem()));
}

using SelectDataFolderTest = TemporaryFolderTest;

TEST_F(SelectDataFolderTest, FirstCandidateHoldingGameDataWins)
{
    struct Case
    {
        std::vector<std::string> files;
        const char* expected; // relative to the folder, "" for none
    };
    const Case cases[] = {
        {{"Run_Data/globalgamemanagers", "Data/data.tavlo3d"}, "Run_Data"},
        {{"Run_Data/other", "Data/data.tavlo3d"}, "Data"}, // a folder without game data is skipped
        {{"DataSource/globalgamemanagers", "Data/globalgamemanagers"}, "DataSource"},
        {{"Run_Data/globalgamemanagers/inside"}, ""}, // a folder of that name is not the file
        {{}, ""},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string root = m_Folder.PathOf("case" + std::to_string(index++));
        for (const std::string& file : c.files)
            m_Folder.WriteFile(root.substr(m_Folder.Path().size() + 1) + "/" + file, "x");
        const std::string expected = c.expected[0] ? root + "/" + c.expected : "";
        EXPECT_EQ(expected, FindDataFolderForApplication(root + "/Run.x86_64")) << index;
    }
    EXPECT_EQ("", FindDataFolderForApplication(""));
}

TEST_F(SelectDataFolderTest, AFolderIsValidWhenItHoldsEitherGameFile)
{
    struct Case
    {
        const char* file; // written inside the folder, null for none
        bool valid;
    };
    const Case cases[] = {
        {"globalgamemanagers", true},
        {"data.tavlo3d", true}, // the archive alone is enough
        {"level0", false},
        {"globalgamemanagers/inside", false}, // a folder of that name is not the file
        {nullptr, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string folder = "case" + std::to_string(index++);
        m_Folder.WriteFile(folder + "/" + (c.file != nullptr ? c.file : "other"), "x");
        EXPECT_EQ(c.valid, IsValidDataFolder(m_Folder.PathOf(folder))) << folder;
    }
    EXPECT_FALSE(IsValidDataFolder(m_Folder.PathOf("missing")));
}

TEST_F(SelectDataFolderTest, TheFirstAnswerIsKeptUntilThePlayerCleanup)
{
    StaticCleanupPlayer(nullptr); // an earlier test of this process may have asked already
    const std::string gameFile = m_Folder.WriteFile("Run_Data/globalgamemanagers", "x");
    GetFileSystem().SetApplicationPath(m_Folder.PathOf("Run.x86_64"));
    EXPECT_EQ(m_Folder.PathOf("Run_Data"), SelectDataFolder());
    ASSERT_EQ(0, std::remove(gameFile.c_str()));
    EXPECT_EQ(m_Folder.PathOf("Run_Data"), SelectDataFolder()); // not looked up again

    StaticCleanupPlayer(nullptr);
    EXPECT_EQ("", SelectDataFolder()); // looks again and finds none
    m_Folder.WriteFile("Data/data.tavlo3d", "x");
    EXPECT_EQ("", SelectDataFolder()); // the empty answer is remembered too
    StaticCleanupPlayer(nullptr);
    EXPECT_EQ(m_Folder.PathOf("Data"), SelectDataFolder());
    StaticCleanupPlayer(nullptr);
}

namespace
{
// Runs each test inside its own folder holding "Assets", so the probe turns case resolution on;
// leaves it off again (probed where there is no "Assets") in the previous current directory.
class PathCaseTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        m_Folder.WriteFile("Assets/keep", "x");
        m_Folder.WriteFile("Data/Level0", "x");
        m_Folder.WriteFile("Dat/Level0", "x");      // shorter: never matches "data"
        m_Folder.WriteFile("Database/Level0", "x"); // longer: never matches "data"
        m_Previous = GetFileSystem().SetCurrentDirectory(m_Folder.Path());
        ProbeCaseSensitiveAssetsFolder();
        ASSERT_TRUE(IsPathCaseResolutionOn());
    }
    void TearDown() override
    {
        GetFileSystem().SetCurrentDirectory(m_Previous);
        ProbeCaseSensitiveAssetsFolder();
        EXPECT_FALSE(IsPathCaseResolutionOn());
    }
    // The names of folder in the order the listing yields them.
    static std::vector<std::string> Listing(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (const dirent* entry = readdir(dir))
                names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }
    std::string m_Previous;
};
} // namespace

TEST_F(PathCaseTest, ResolvesEachComponentAndKeepsTheRestAtTheFirstMiss)
{
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"data/level0", "Data/Level0"},
        {"data//LEVEL0/", "Data/Level0"},
        {"DATA", "Data"},
        {"data/missing/x", "Data/missing/x"},
        {"data/missing//X/", "Data/missing//X"},
        {"nothing/level0", "nothing/level0"},
        {"Data/Level0", "Data/Level0"},
        {"./data/level0", "./Data/Level0"},
        {"//usr//SHARE/", "/usr/share"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ResolvePathCase(c.path)) << c.path;
    EXPECT_EQ(m_Folder.PathOf("Data/Level0"), ResolveAbsolutePathCase("DATA/level0"));
}

TEST_F(PathCaseTest, TheFirstListedMatchIsTakenAndAnExistingPathIsNotRebuilt)
{
    m_Folder.WriteFile("twin/Ab/f", "x");
    m_Folder.WriteFile("twin/aB/f", "x");
    std::vector<std::string> order;
    for (const std::string& name : Listing(m_Folder.PathOf("twin")))
        if (name == "Ab" || name == "aB")
            order.push_back(name);
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ("twin/" + order[0] + "/f", ResolvePathCase("twin/AB/f"));
    // The second spelling exists as written: it is kept although the listing would give the first.
    EXPECT_EQ("twin/" + order[1] + "/f", ResolvePathCase("twin/" + order[1] + "/f"));
}

TEST_F(PathCaseTest, BoundEntriesTakeTheResolvedPathUncut)
{
    EXPECT_STREQ("Data/Level0", FileSystemEntry("data/LEVEL0").Path());
    EXPECT_TRUE(FileSystemEntry("data/LEVEL0").Exists());

    // The longest path an entry holds resolves at full length; one byte more is refused unbound.
    std::string longest = "data/";
    longest.append(kMaxFileSystemPathLength - longest.size(), 'x');
    const FileSystemEntry entry(longest.c_str());
    ASSERT_NE(nullptr, entry.Handler());
    EXPECT_EQ("Data/" + longest.substr(5), entry.Path());
    EXPECT_EQ(nullptr, FileSystemEntry((longest + "x").c_str()).Handler());
}

TEST_F(SelectDataFolderTest, WithResolutionOffPathsStayAsWritten)
{
    m_Folder.WriteFile("Data/Level0", "x");
    m_Folder.WriteFile("Assets/keep", "x");
    const std::string previous = GetFileSystem().SetCurrentDirectory(m_Folder.Path());
    ASSERT_FALSE(IsPathCaseResolutionOn()); // nothing turned it on
    EXPECT_EQ("data/level0", ResolvePathCase("data/level0"));
    EXPECT_STREQ("data/LEVEL0", FileSystemEntry("data/LEVEL0").Path());
    // A case-blind disk (or no "Assets") leaves it off too: here "aSSeTs" would also have to exist.
    m_Folder.WriteFile("aSSeTs/keep", "x");
    ProbeCaseSensitiveAssetsFolder();
    EXPECT_FALSE(IsPathCaseResolutionOn());
    GetFileSystem().SetCurrentDirectory(previous);
}

TEST_F(SelectDataFolderTest, TheLinuxHandlerKeepsEntriesOnMoveToTrashAndReportsLinuxFolders)
{
    const std::string file = m_Folder.WriteFile("d/file", "x");
    EXPECT_FALSE(GetFileSystem().MoveToTrash(m_Folder.PathOf("d").c_str()));
    EXPECT_FALSE(FileSystemEntry(file.c_str()).MoveToTrash());
    EXPECT_EQ("x", TemporaryFolder::ReadFile(file));

    FileSystem& fileSystem = GetFileSystem();
    const std::string previousPath = fileSystem.GetApplicationPath();
    StaticCleanupPlayer(nullptr);
    m_Folder.WriteFile("Run_Data/globalgamemanagers", "x");
    fileSystem.SetApplicationPath(m_Folder.PathOf("Run.x86_64"));
    fileSystem.SetUserConfigFolder("");
    fileSystem.SetUserAppCacheFolder("");
    fileSystem.SetUserAppDataFolder("");
    PublishLocalFileSystemFolders();
    EXPECT_EQ(m_Folder.PathOf("Run_Data"), fileSystem.GetApplicationContentsPath()); // not ".../Data"
    // The per-user folders are the shell's XDG folders.
    EXPECT_EQ(Linux::GetUserConfigFolder(), fileSystem.GetUserConfigFolder());
    EXPECT_EQ(Linux::GetUserAppCacheFolder(), fileSystem.GetUserAppCacheFolder());
    EXPECT_EQ(Linux::GetUserAppDataFolder(), fileSystem.GetUserAppDataFolder());
    EXPECT_NE(std::string::npos, fileSystem.GetUserConfigFolder().find("/tavlo3d"));
    // The plain local disk keeps its own rule for the contents.
    LocalFileSystemPosix posix;
    EXPECT_EQ(m_Folder.PathOf("Data"), posix.GetApplicationContentsPath());
    StaticCleanupPlayer(nullptr);
    fileSystem.SetApplicationPath(previousPath);
    fileSystem.SetApplicationContentsPath("");
}

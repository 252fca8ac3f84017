#include "Platform/Linux/LocalFileSystemLinux.h"
#include "Platform/Linux/SelectDataFolder.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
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

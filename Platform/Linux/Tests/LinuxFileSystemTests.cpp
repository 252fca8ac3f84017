#include "Platform/Linux/LocalFileSystemLinux.h"
#include "Platform/Linux/SelectDataFolder.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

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

#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the test ends.
#include <gtest/gtest.h>

#include <string>

class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    // Path of a file or folder inside the temporary folder.
    std::string PathOf(const std::string& relative) const { return m_Path + "/" + relative; }
    // Writes a file inside the folder (creating parent folders); returns its full path.
    std::string WriteFile(const std::string& relative, const std::string& contents) const;
    // Whole contents of a file, or an empty string when it cannot be read.
    static std::string ReadFile(const std::string& path);

private:
    std::string m_Path;
};

// Fixture giving every test its own temporary folder.
class TemporaryFolderTest : public testing::Test
{
protected:
    TemporaryFolder m_Folder;
};

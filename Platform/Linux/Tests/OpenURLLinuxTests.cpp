#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "Platform/Linux/OpenURLLinux.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
class OpenURLLinuxTest : public TemporaryFolderTest
{
protected:
    void TearDown() override { SetOpenURLProgram("xdg-open"); }

    // Waits (bounded) for the handler double to write its file.
    std::string WaitForFile(const std::string& path)
    {
        for (int i = 0; i < 500; ++i)
        {
            const std::string contents = TemporaryFolder::ReadFile(path);
            if (!contents.empty() && contents.back() == '\n')
                return contents;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return TemporaryFolder::ReadFile(path);
    }
};

TEST_F(OpenURLLinuxTest, HandlerGetsTheURLAsItsOnlyArgumentAndLeavesNoZombie)
{
    const std::string output = m_Folder.PathOf("seen");
    const std::string script =
        m_Folder.WriteFile("handler", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + output + ".part'\necho >> '" +
                                          output + ".part'\nmv '" + output + ".part' '" + output + "'\nsleep 1\n");
    chmod(script.c_str(), 0700);
    SetOpenURLProgram(script);

    const std::string url = "https://example.org/a b?x=1&y='2'";
    const auto start = std::chrono::steady_clock::now();
    OpenURL(url);
    // Returns at once although the handler sleeps.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    // The child it started has already been reaped: nothing is left for us to wait for.
    errno = 0;
    EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
    EXPECT_EQ("1|" + url + "|\n", WaitForFile(output));
}

TEST_F(OpenURLLinuxTest, MissingHandlerReturnsWithoutAChildLeft)
{
    SetOpenURLProgram(m_Folder.PathOf("no-such-handler"));
    OpenURL("http://example.org/");
    errno = 0;
    EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
}

TEST_F(OpenURLLinuxTest, AURLThatBeginsWithADashIsRefusedAndNeverReachesTheHandler)
{
    // A URL beginning with '-' reached the handler, which read it as one of its options.
    const std::string output = m_Folder.PathOf("seen");
    const std::string script = m_Folder.WriteFile(
        "handler", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + output + ".log'\necho >> '" + output +
                       ".log'\ncase \"$1\" in http*) cp '" + output + ".log' '" + output + "';; esac\n");
    chmod(script.c_str(), 0700);
    SetOpenURLProgram(script);
    {
        LogCapture log;
        OpenURL("-x");
        OpenURL("--help");
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(2u, lines.size());
        for (const LogCapture::Line& line : lines)
        {
            EXPECT_EQ(kLogTypeError, line.type);
            EXPECT_NE(std::string::npos, line.text.find("OpenURL refused: the URL begins with '-'")) << line.text;
        }
    }
    // A URL after them is the first and only one the handler sees.
    OpenURL("http://example.org/after");
    EXPECT_EQ("http://example.org/after|\n", WaitForFile(output));
}
} // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/MacOS/Shell/OpenURLOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Core/Application/PlatformApplication.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class OpenURLOSXTest : public RuntimeStartupTest
{
protected:
    void TearDown() override
    {
        // The operations are process-wide, so they are taken out while m_Platform still exists;
        // otherwise a later test would inherit the Mac ones.
        SetPlatformApplicationOperations(nullptr);
        RuntimeStartupTest::TearDown();
    }
    StandInMacPlatform m_Platform;
};

TEST_F(OpenURLOSXTest, AScriptsURLReachesTheSystemAsOneURLWhateverItHolds)
{
    // A script's URL reaching the system: its shell metacharacters must stay the URL's own.
    InstallMacApplicationOperations();
    const std::vector<std::string> urls = {
        "https://example.invalid/a?b=1&c=2;rm${IFS}-rf|cat`id`$(id)>x",
        "file:///Users/someone/My%20Game/readme.txt",
        "mailto:someone@example.invalid",
        "https://example.invalid/\xC3\xA9t\xC3\xA9",
        "-a:b",
    };
    LogCapture log;
    for (const std::string& url : urls)
        PlatformOpenURL(url);
    // "-a:b" has no scheme (a scheme starts with a letter): refused like the others below.
    const std::vector<std::string> opened(urls.begin(), urls.end() - 1);
    EXPECT_EQ(opened, m_Platform.openedURLs);
    EXPECT_EQ(1u, log.Count());
}

TEST_F(OpenURLOSXTest, AURLThatDoesNotParseIsRefusedWithAnError)
{
    struct Case
    {
        const char* name;
        // A std::string rather than a C string, because the zero byte case gives its length: 24
        // characters of URL, the zero and "evil" make 29, and all of them must reach the check.
        std::string url;
    } cases[] = {
        {"empty", ""},
        {"no scheme", "example.invalid/page"},
        {"space", "https://example.invalid/a b"},
        {"newline", "https://example.invalid/\n--args"},
        {"zero byte", std::string("https://example.invalid/\0evil", 29)},
        {"invalid UTF-8", "https://example.invalid/\xFF"},
        {"scheme with a space", "ht tp://x"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so an earlier refusal's message cannot satisfy this one's
        // search.
        LogCapture log;
        EXPECT_FALSE(OpenURLOSX(c.url)) << c.name;
        EXPECT_NE(std::string::npos, log.Text().find("OpenURL refused: not a well-formed URL")) << c.name;
    }
    EXPECT_TRUE(m_Platform.openedURLs.empty());
    // One the system cannot make a URL of is refused as well.
    m_Platform.urlsFail = true;
    LogCapture log;
    // The URL is well formed, so only urlsFail can cause this refusal, and its message differs
    // from the parse error's.
    EXPECT_FALSE(OpenURLOSX("https://example.invalid/"));
    EXPECT_NE(std::string::npos, log.Text().find("OpenURL refused: the system could not make a URL of it"));
}
} // namespace

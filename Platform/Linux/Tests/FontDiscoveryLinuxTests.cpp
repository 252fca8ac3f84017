#include "Platform/Linux/FontDiscoveryLinux.h"
#include "Runtime/Text/PlatformFonts.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using FontDiscoveryTest = TemporaryFolderTest;

TEST_F(FontDiscoveryTest, ListsFontFilesByDirectorySortedWithinEach)
{
    for (const char* file : {"Foo.TTF", "foo.ttf.bak", "foo.pfb", "ttf", "b.OtF", "sub/b.otf", "sub/a.ttc", "sub/c.ttf",
                             "sub/notes.txt", "sub/deeper/z.dfont", "sub/deeper/y.dfonts", "sub/x.otf/inner.ttf"})
        m_Folder.WriteFile(file, "x");
    const std::string root = m_Folder.Path();

    std::vector<std::string> paths = {"stale"};
    GetFontPathsUnder(root, paths);
    ASSERT_EQ(8u, paths.size());
    // The root's own files come first, sorted ('F' sorts before 'b').
    EXPECT_EQ(root + "/Foo.TTF", paths[0]);
    EXPECT_EQ(root + "/b.OtF", paths[1]);
    // Then the walk descends into "sub"; a folder named like a font is listed as its entry.
    EXPECT_EQ(
        (std::vector<std::string>{root + "/sub/a.ttc", root + "/sub/b.otf", root + "/sub/c.ttf", root + "/sub/x.otf"}),
        std::vector<std::string>(paths.begin() + 2, paths.begin() + 6));
    // The two folders below "sub" follow, in the walk's (listing) order.
    std::vector<std::string> rest(paths.begin() + 6, paths.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ((std::vector<std::string>{root + "/sub/deeper/z.dfont", root + "/sub/x.otf/inner.ttf"}), rest);
}

TEST_F(FontDiscoveryTest, AMissingOrUnlistableRootGivesNothing)
{
    std::vector<std::string> paths = {"stale"};
    GetFontPathsUnder(m_Folder.PathOf("missing"), paths);
    EXPECT_TRUE(paths.empty());
    // A file as root is not a directory: nothing is collected.
    GetFontPathsUnder(m_Folder.WriteFile("Only.ttf", "x"), paths);
    EXPECT_TRUE(paths.empty());
}

TEST(FontFallbacks, EighteenFamiliesEndingInLastResortInOneList)
{
    const std::vector<std::string>& first = TextRenderingPrivate::GetFallbacks();
    ASSERT_EQ(18u, first.size());
    // Debian's own families first: a game naming a family the machine lacks draws in DejaVu Sans.
    EXPECT_EQ("DejaVu Sans", first.front());
    EXPECT_EQ("Liberation Sans", first[1]);
    EXPECT_EQ("Arial", first[4]);
    EXPECT_EQ("LastResort", first.back());
    EXPECT_EQ(&first, &TextRenderingPrivate::GetFallbacks());
    EXPECT_EQ(&first, &TextRenderingPrivate::GetFontsManager().gFontFallbacks);
}

// Sets HOME for one scope and puts back what was there.
class ScopedHome
{
public:
    explicit ScopedHome(const char* value)
    {
        if (const char* old = getenv("HOME"))
            m_Saved = old, m_Had = true;
        if (value != nullptr)
            setenv("HOME", value, 1);
        else
            unsetenv("HOME");
    }
    ~ScopedHome()
    {
        if (m_Had)
            setenv("HOME", m_Saved.c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::string m_Saved;
    bool m_Had = false;
};

TEST_F(FontDiscoveryTest, TheUsersFontFoldersComeLastAndOnlyWhenHomeIsSet)
{
    const std::vector<std::string> system = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const struct
    {
        const char* home;
        std::vector<std::string> want;
    } cases[] = {
        {nullptr, system},
        {"", system},
        {"/home/u", {system[0], system[1], "/home/u/.local/share/fonts", "/home/u/.fonts"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> folders = {"stale"};
        GetFontFolders(c.home, folders);
        EXPECT_EQ(c.want, folders) << (c.home != nullptr ? c.home : "(unset)");
    }

    // The player's walk: the user's files after the system's; none of them without a home.
    const std::string mine = m_Folder.WriteFile(".fonts/Mine.ttf", "x");
    const std::string local = m_Folder.WriteFile(".local/share/fonts/Local.otf", "x");
    for (const bool homeSet : {true, false})
    {
        ScopedHome home(homeSet ? m_Folder.Path().c_str() : nullptr);
        std::vector<std::string> paths = {"stale"};
        TextRenderingPrivate::GetFontPaths(paths);
        const std::vector<std::string>& searched = TextRenderingPrivate::GetFontsManager().gFontDirs;
        ASSERT_EQ(homeSet ? 4u : 2u, searched.size());
        EXPECT_EQ(system, std::vector<std::string>(searched.begin(), searched.begin() + 2));
        EXPECT_EQ(std::find(paths.begin(), paths.end(), "stale"), paths.end());
        const auto at = [&](const std::string& path) { return std::find(paths.begin(), paths.end(), path); };
        if (homeSet)
        {
            ASSERT_NE(paths.end(), at(mine));
            ASSERT_NE(paths.end(), at(local));
            EXPECT_EQ(paths.end() - 1, at(mine)) << "the last folder's file comes last";
            EXPECT_EQ(paths.end() - 2, at(local));
        }
        else
        {
            EXPECT_EQ(paths.end(), at(mine));
            EXPECT_EQ(paths.end(), at(local));
        }
    }
}

#include "Platform/Linux/FontDiscoveryLinux.h"
#include "Runtime/Text/PlatformFonts.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_EQ("Arial", first.front());
    EXPECT_EQ("Arial Unicode MS", first[1]);
    EXPECT_EQ("DejaVu Sans", first[11]);
    EXPECT_EQ("LastResort", first.back());
    EXPECT_EQ(&first, &TextRenderingPrivate::GetFallbacks());
}

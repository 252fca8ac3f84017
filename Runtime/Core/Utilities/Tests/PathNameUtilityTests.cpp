/*
 * Pins the path helpers by tables of input and expected text. Most tests pass their rows through
 * CheckRows, which calls one helper per row; the pointer forms are checked separately, because
 * they return a position inside the caller's text. The helpers work on text alone, so none of the
 * paths has to exist. Together the rows fix how slashes, dots, mount points and escapes are
 * treated at the edges of a path.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
struct Row
{
    std::string input;
    std::string expected;
};

// Callers wrap the helper in a lambda because names such as GetPathNameExtension are overloaded,
// and an overloaded name can't convert to std::function by itself. A failing row prints its input
// and the remaining rows still run.
void CheckRows(const char* name, const std::function<std::string(const std::string&)>& f,
               std::initializer_list<Row> rows)
{
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, f(row.input)) << name << "('" << row.input << "')";
}

TEST(PathNameUtility, AppendPathName)
{
    // At most one slash is taken from each side of the joint and one is put in, so "a//" and "//b"
    // keep three of their four. An empty side adds no slash.
    struct Join
    {
        const char* dir;
        const char* name;
        const char* expected;
    } rows[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"},  {"", "b", "b"},  {"a", "", "a"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"/", "/", "/"}, {"a//", "//b", "a///b"},
    };
    for (const Join& r : rows)
    {
        EXPECT_EQ(r.expected, AppendPathName(r.dir, r.name)) << r.dir << " + " << r.name;
        EXPECT_EQ(r.expected, PlatformAppendPathName(r.dir, r.name));
    }
    EXPECT_EQ("a.txt", AppendPathNameExtension("a", "txt"));
    EXPECT_EQ("a", AppendPathNameExtension("a", ""));
}

TEST(PathNameUtility, Extensions)
{
    // The extension follows the last dot of the last component, so the dot in "dir.x/file" doesn't
    // count, while ".hidden" is all extension.
    CheckRows("GetPathNameExtension", [](const std::string& p) { return GetPathNameExtension(p); },
              {{"a.tar.gz", "gz"}, {".hidden", "hidden"}, {"file.", ""}, {"dir.x/file", ""}, {"", ""}, {"a/b.c", "c"}});
    // A trailing dot is removed as well: "file." becomes "file", although its extension is empty.
    CheckRows("DeletePathNameExtension", [](const std::string& p) { return DeletePathNameExtension(p); },
              {{"a.tar.gz", "a.tar"}, {"dir.x/file", "dir.x/file"}, {"file.", "file"}, {"a/b.c", "a/b"}, {"", ""}});
    const char text[] = "dir/name.ext";
    const char* ext = GetPathNameExtension(text, strlen(text));
    // The result points into the caller's text, here at the 'e' after the dot at offset 8, so it
    // lives only as long as that text.
    EXPECT_EQ(text + 9, ext);
    EXPECT_STREQ("", GetPathNameExtension("dir.x/file", 10));
    // Only the given length is examined.
    EXPECT_STREQ("", GetPathNameExtension("name.ext", 4));
}

TEST(PathNameUtility, LastAndFirstComponents)
{
    CheckRows("GetLastPathNameComponent", [](const std::string& p) { return GetLastPathNameComponent(p); },
              {{"a/b/c", "c"}, {"c", "c"}, {"a/", ""}, {"", ""}, {"/x", "x"}});
    const char text[] = "a/b/c.txt";
    EXPECT_EQ(text + 4, GetLastPathNameComponent(text, strlen(text)));
    const char bare[] = "abc";
    // Without a slash the whole text is the last component, and the pointer comes back unmoved.
    EXPECT_EQ(bare, GetLastPathNameComponent(bare, 3));
    // Slashes at the end are passed over before the component is removed, so "a/b/" gives "a",
    // whereas GetLastPathNameComponent finds an empty component there. The slashes before the
    // removed name go too, except that a name directly under the root leaves "/".
    CheckRows("DeleteLastPathNameComponent", [](const std::string& p) { return DeleteLastPathNameComponent(p); },
              {{"a/b/c", "a/b"},
               {"a/b/", "a"},
               {"a//b", "a"},
               {"/a", "/"},
               {"a", ""},
               {"", ""},
               {"///", ""},
               {"//a", "/"},
               {"/a/b//", "/a"}});
    EXPECT_EQ("a", PlatformDeleteLastPathNameComponent("a/b"));
    // Either slash can end the path, but the backslash in the part that remains isn't converted.
    EXPECT_EQ("a\\b", DeleteLastPathNameComponentWithAnySlash("a\\b/c"));
    // With a leading slash the first component is the empty text before it, so "/abc" loses only
    // the slash.
    CheckRows("DeleteFirstPathNameComponent", [](const std::string& p) { return DeleteFirstPathNameComponent(p); },
              {{"a/b/c", "b/c"}, {"abc", ""}, {"/abc", "abc"}});
}

TEST(PathNameUtility, ComponentsVisibilityAndStandardize)
{
    const char text[] = "//a/bb///c/";
    // Empty pieces are dropped, so leading, doubled and trailing separators yield nothing. The
    // separator is a parameter, which lets the same function split lines below.
    EXPECT_EQ((std::vector<std::string>{"a", "bb", "c"}), FindSeparatedPathComponents(text, strlen(text), '/'));
    const char lines[] = "one\n\ntwo\n";
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), FindSeparatedPathComponents(lines, strlen(lines), '\n'));
    EXPECT_TRUE(FindSeparatedPathComponents("", 0, '/').empty());

    // A component must match as a whole, ignoring case: "plugins" finds "Plugins" but "Plugins"
    // doesn't find "Plugins2".
    EXPECT_TRUE(HasPathComponent("Assets/Plugins/x.dll", "plugins"));
    EXPECT_TRUE(HasPathComponent("a/b", "a"));
    EXPECT_FALSE(HasPathComponent("Assets/Plugins2/x", "Plugins"));
    EXPECT_FALSE(HasPathComponent("a/b", ""));

    // One component starting with a dot hides the whole path, even in the middle. An empty path
    // counts as hidden too.
    EXPECT_FALSE(IsPathNameVisible("dir/.git/x"));
    EXPECT_FALSE(IsPathNameVisible(".x"));
    EXPECT_FALSE(IsPathNameVisible(""));
    EXPECT_TRUE(IsPathNameVisible("a/b"));
    EXPECT_TRUE(IsPathNameVisible("a/b.c"));

    // One leading slash is removed, but a lone "/" and the double slash of a server path stay.
    CheckRows("StandardizePathName", [](const std::string& p) { return StandardizePathName(p); },
              {{"/abc", "abc"}, {"/", "/"}, {"//server", "//server"}, {"abc", "abc"}});

    std::string s = "a\\b\\c";
    ConvertSeparatorsToTavlo(s);
    EXPECT_EQ("a/b/c", s);
    char c[] = "x\\y";
    ConvertSeparatorsToTavlo(c);
    EXPECT_STREQ("x/y", c);
    ConvertSeparatorsToPlatform(s);
    EXPECT_EQ("a/b/c", s);
}

TEST(PathNameUtility, SkipPathPrefix)
{
    // With true the prefix must stand at the start, and all slashes after it are skipped. The
    // number is the prefix length. When nothing matches, the path comes back whole.
    EXPECT_STREQ("x", SkipPathPrefix("/base//x", "/base", 5, true));
    EXPECT_STREQ("/other/x", SkipPathPrefix("/other/x", "/base", 5, true));
    // With false the prefix may also be a later component; the result begins after it.
    EXPECT_STREQ("x/y", SkipPathPrefix("/root/base/x/y", "base", 4, false));
    EXPECT_STREQ("/root/x", SkipPathPrefix("/root/x", "base", 4, false));
}

TEST(PathNameUtility, RemoveMountpoint)
{
    // Backslashes come out as forward slashes. Server and share are removed only when a path
    // follows them; "//server/share" keeps "/share". The "//?/" forms lose their marker first and
    // then the drive or the server and share.
    CheckRows("RemoveMountpoint", [](const std::string& p) { return RemoveMountpoint(p); },
              {{"//server/share/dir/file", "/dir/file"},
               {"\\\\server\\share\\dir", "/dir"},
               {"//server/share", "/share"},
               {"//server", "server"},
               {"C:/dir", "/dir"},
               {"C:\\dir\\f", "/dir/f"},
               {"//?/C:/dir", "/dir"},
               {"//?/UNC/server/share/dir", "/dir"},
               {"//./device/x", "/x"},
               {"//./dev", "dev"},
               {"/plain/path", "/plain/path"},
               {"relative", "relative"}});
}

TEST(PathNameUtility, FlattenRelativePath)
{
    // A ".." removes the kept component before it. With nothing left to remove, false keeps it: in
    // "a/../../b" the first cancels "a" and the second stays, giving "../b". A trailing slash
    // survives, but "/" alone becomes empty.
    CheckRows("FlattenRelativePath", [](const std::string& p) { return FlattenRelativePath(p, false); },
              {{"/a/./b/../c", "/a/c"},
               {"../x", "../x"},
               {"a/..", ""},
               {"/", ""},
               {"", ""},
               {"a/b/../c/", "a/c/"},
               {"a//b\\c", "a/b/c"},
               {"./a", "a"},
               {"a/b/../../..", ".."},
               // Regression: a ".." after a kept ".." was taken as going up over it.
               {"../../x", "../../x"},
               {"a/../../b", "../b"}});
    // With true such a ".." is dropped, and so is the leading slash.
    CheckRows("FlattenRelativePath drop", [](const std::string& p) { return FlattenRelativePath(p, true); },
              {{"../x", "x"}, {"../../x", "x"}, {"/a/b", "a/b"}, {"a/../../b/", "b/"}});
    EXPECT_EQ("/dir/x", FlattenRelativePathAndRemoveMountpoint("C:\\dir\\y\\..\\x", false));
}

TEST(PathNameUtility, ReplaceDirectoryInPath)
{
    EXPECT_EQ("new/sub/file", ReplaceDirectoryInPath("old/sub/file", "old", "new"));
    // The path's backslashes are converted before the match, and the slash ending the new folder
    // isn't doubled.
    EXPECT_EQ("new/sub/file", ReplaceDirectoryInPath("old\\sub\\file", "old", "new/"));
    EXPECT_EQ("/x/file", ReplaceDirectoryInPath("/a/b/file", "/a/b/", "/x"));
    // Regression: a path that does not begin with the old folder lost its first bytes.
    EXPECT_EQ("other/sub/file", ReplaceDirectoryInPath("other/sub/file", "old", "new"));
    EXPECT_EQ("ol", ReplaceDirectoryInPath("ol", "old", "new"));
}

TEST(PathNameUtility, FileNameChecks)
{
    EXPECT_STREQ("/?<>\\:*|\"", GetInvalidFilenameChars());
    EXPECT_FALSE(IsValidFileNameSymbol('*'));
    EXPECT_TRUE(IsValidFileNameSymbol('a'));
    // Only 0 means valid; 1 and 2 are both refusals, and CheckValidFileName reduces them to false.
    // Bytes of non-ASCII UTF-8 text pass. The same flaw can give either code by position: a space
    // gives 2 in front and 1 at the end.
    struct Detail
    {
        const char* name;
        int expected;
    } rows[] = {
        {"con.txt", 1},
        {"CON.txt", 0},
        {"con", 0},
        {"com1.log", 1},
        {"lpt9.x", 1},
        {"comx.log", 0},
        {"nul.", 1},
        {"name.", 1},
        {" name", 2},
        {"a*b", 2},
        {"ok.txt", 0},
        {"a/b", 1},
        {"a\\b", 1},
        {".profile", 1},
        {"name ", 1},
        {"a:b", 2},
        {"\xC3\xA9t\xC3\xA9", 0},
        {"", 1},
    };
    for (const Detail& r : rows)
    {
        EXPECT_EQ(r.expected, CheckValidFileNameDetail(r.name)) << r.name;
        EXPECT_EQ(r.expected == 0, CheckValidFileName(r.name)) << r.name;
    }
    // In " a?b. " the leading space goes, '?' becomes '_', and so does the final space; the dot
    // then no longer ends the name and stays. Names such as ".profile" and "con.txt" give an empty
    // string, so callers must handle that.
    CheckRows("MakeFileNameValid", [](const std::string& p) { return MakeFileNameValid(p); },
              {{" a?b. ", "a_b._"},
               {".profile", ""},
               {"", ""},
               {"ok.txt", "ok.txt"},
               {"a/b", "a_b"},
               {"con.txt", ""},
               {"   ", ""},
               {"x.", "x_"}});
}

TEST(PathNameUtility, EncodePath)
{
    // Percent escapes are decoded first, then the text ends at '?', letters become lower case and
    // other special bytes become '_' with two hex digits. A run of plain slashes gives one '-',
    // but each decoded "%2f" gives its own. A cut-off escape is plain text: "%4" becomes "_25" and
    // "4".
    CheckRows("EncodePath", [](const std::string& p) { return EncodePath(p); },
              {{"dir/a%20b:c?x=1", "dir-a b_3ac"},
               {"\xC3", "_c3"},
               {"a///b", "a-b"},
               {"%41%2f%2F%zz", "a--_00"},
               {"%4", "_254"},
               {"x%", "x_25"},
               {"http://host.com/p.png", "http_3a-host_2ecom-p_2epng"},
               {"", ""}});
}

TEST(PathNameUtility, DecodePath)
{
    // A '-' stays as it is, so slashes merged by EncodePath aren't restored.
    CheckRows("DecodePath", [](const std::string& p) { return DecodePath(p); },
              {{"dir-a b_3ac", "dir-a b:c"},
               {"_c3", "\xC3"},
               {"_zz", " "},
               {"_4z", "\x04"},
               // Regression: a text ending in '_' or '_x' was read past its end.
               {"ab_", "ab_"},
               {"ab_4", "ab_4"},
               {"_", "_"}});
    // This text survives the round trip because it has no slash, query or capital letter. It is
    // encoded as "a_3ab_2ec", and taking exactly two digits after '_' keeps the 'b' out of the
    // escape.
    const std::string raw = "a:b.c";
    EXPECT_EQ(raw, DecodePath(EncodePath(raw)));
}
} // namespace

/*
 * Checks that FileSystemEnumerator walks its mounted folders in order and enters only the
 * sub-folders its callback allows. Visit records each entry in a Walk passed as user data, and the
 * test compares the recorded order with a small tree spread over two mounts. A missing third mount
 * and a cleared enumerator cover the empty cases.
 */
#include "Runtime/Persistence/FileSystem/FileSystemEnumerator.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct Walk
{
    std::string root;
    std::vector<std::string> seen; // relative to root
};

// Keeps out of "skip" by returning false and out of "flat" by clearing its folder flag.
bool Visit(FileEntryInfo& entry, void* userData)
{
    Walk& walk = *static_cast<Walk*>(userData);
    // Drops the root and its slash: with root "/t", "/t/one/a" becomes "one/a".
    const std::string relative = entry.path.substr(walk.root.size() + 1);
    // Recorded before the decision below, so "skip" and "flat" are listed themselves and only
    // their contents stay out.
    walk.seen.push_back(relative);
    const std::string name = relative.substr(relative.find_last_of('/') + 1);
    if (name == "flat")
        entry.isDirectory = false;
    return name != "skip";
}

using FileSystemEnumeratorTest = TemporaryFolderTest;
} // namespace

TEST_F(FileSystemEnumeratorTest, WalksEveryMountFolderByFolderIntoTheFoldersTheCallbackChose)
{
    for (const char* file : {"one/a", "one/sub/b", "one/sub/deep/c", "one/skip/hidden", "one/flat/hidden",
                             "one/x.tmp", "two/d"})
        m_Folder.WriteFile(file, "x");
    Walk walk{m_Folder.Path(), {}};
    FileSystemEnumerator enumerator;
    enumerator.Mount(m_Folder.PathOf("one"));
    enumerator.Mount(m_Folder.PathOf("two"));
    enumerator.Mount(m_Folder.PathOf("missing")); // cannot be listed: nothing
    // A folder that cannot be listed still counts as a mount and does not make Enumerate fail.
    ASSERT_EQ(3u, enumerator.MountPoints().size());
    EXPECT_NE(nullptr, enumerator.MountPoints()[0].handler);

    EXPECT_TRUE(enumerator.Enumerate(Visit, &walk, kFileEnumerationSkipTemporary));
    // One folder's entries (in listing order) come before any of its sub-folders' entries.
    ASSERT_EQ(8u, walk.seen.size());
    std::vector<std::string> firstLevel(walk.seen.begin(), walk.seen.begin() + 4);
    // Entries within one folder may come in any order, so they are sorted before comparing; only
    // the order between folders is fixed.
    std::sort(firstLevel.begin(), firstLevel.end());
    EXPECT_EQ((std::vector<std::string>{"one/a", "one/flat", "one/skip", "one/sub"}), firstLevel);
    EXPECT_EQ((std::vector<std::string>{"one/sub/b", "one/sub/deep"}),
              (std::vector<std::string>{std::min(walk.seen[4], walk.seen[5]), std::max(walk.seen[4], walk.seen[5])}));
    EXPECT_EQ("one/sub/deep/c", walk.seen[6]);
    EXPECT_EQ("two/d", walk.seen[7]);

    walk.seen.clear();
    enumerator.Clear();
    // With no mounts left there is nothing to fail, so the walk succeeds without a single
    // callback.
    EXPECT_TRUE(enumerator.Enumerate(Visit, &walk, kFileEnumerationAll));
    EXPECT_TRUE(walk.seen.empty());
}

/*
 * Exercises routing, path length limits, folder creation, copying, moving, deleting and
 * enumeration against real files in a temporary folder. Small handlers derived from the local disk
 * handler stand in for extra or faulty storage: some are mounted and found by path prefix, others
 * claim no path and are handed straight to a FileSystemEntry. GetFileSystem() gives one shared
 * object, so whatever a test mounts has to be unmounted before it ends, or later tests would route
 * through it. One test routes from several threads while its own thread mounts and unmounts.
 */
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// A handler that claims paths starting with its prefix and serves them from the local disk.
class PrefixHandler : public LocalFileSystemHandler
{
public:
    // Only the pointer is kept, so the prefix has to outlive the handler; the tests pass string
    // literals.
    explicit PrefixHandler(const char* prefix) : m_Prefix(prefix) {}
    bool CanHandle(const char* path) const override { return strncmp(path, m_Prefix, strlen(m_Prefix)) == 0; }
    const char* Name() const override { return m_Prefix; }

private:
    const char* m_Prefix;
};

// The local disk, except that reads fail once a number of bytes has been delivered.
class FailingReadHandler : public LocalFileSystemHandler
{
public:
    explicit FailingReadHandler(uint64_t failAfter) : m_FailAfter(failAfter) {}
    bool CanHandle(const char*) const override { return false; }
    bool Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read) override
    {
        // A read that would cross the limit fails whole instead of delivering the part before it.
        // With a limit of 100000, 65536 bytes at 0 succeed, while 65536 bytes at 65536 would end
        // at 131072 and fail. A read ending exactly on the limit still passes.
        if (position + size > m_FailAfter)
        {
            read = 0;
            return false;
        }
        return LocalFileSystemHandler::Read(handle, position, buffer, size, read);
    }

private:
    uint64_t m_FailAfter;
};

// Local deletes that can be made to fail, counting the calls.
class RefusingDeleteHandler : public LocalFileSystemHandler
{
public:
    bool CanHandle(const char*) const override { return false; }
    bool Delete(const char*, bool) override { return false; }
};

// Ties a mount to a scope, so that a failed ASSERT, which returns from the test early, still
// unmounts. The handler is not owned and has to be declared before the guard.
struct MountGuard
{
    FileSystemHandler* handler;
    explicit MountGuard(FileSystemHandler* h) : handler(h) { EXPECT_TRUE(GetFileSystem().MountHandler(h)); }
    ~MountGuard() { GetFileSystem().UnmountHandler(handler); }
};

using VirtualFileSystemTest = TemporaryFolderTest;
} // namespace

TEST_F(VirtualFileSystemTest, RoutingPrefersTheLatestMountThatClaimsThePath)
{
    FileSystem& fs = GetFileSystem();
    FileSystemHandler* local = &fs.LocalFileSystem();
    EXPECT_EQ(local, fs.GetHandlerForPath("mem:/x"));

    // Both prefixes match mem:/a/b, so only the mount order decides there; mem:/b matches the
    // first alone.
    PrefixHandler first("mem:"), second("mem:/a");
    {
        MountGuard a(&first), b(&second);
        EXPECT_FALSE(fs.MountHandler(&first)); // not twice
        EXPECT_EQ(&second, fs.GetHandlerForPath("mem:/a/b"));
        EXPECT_EQ(&first, fs.GetHandlerForPath("mem:/b"));
        // The prefix counts only at the start of a path.
        EXPECT_EQ(local, fs.GetHandlerForPath("/tmp/mem:"));
        // The caller's own spelling is routed; the stored path uses '/'.
        FileSystemEntry entry("mem:\\a");
        // The spelling with the backslash does not begin with mem:/a, so the second handler passes
        // it over although the stored path would match it.
        EXPECT_EQ(&first, entry.Handler());
        EXPECT_STREQ("mem:/a", entry.Path());
        EXPECT_FALSE(fs.MountHandler(nullptr));
    }
    EXPECT_FALSE(fs.UnmountHandler(&first));
    EXPECT_EQ(local, fs.GetHandlerForPath("mem:/a/b"));
}

TEST_F(VirtualFileSystemTest, OverlongPathsAreRefusedNotCut)
{
    // Cutting at 1039 characters would make this entry name "victim" and delete it.
    const std::string victim = m_Folder.WriteFile("victim", "keep");
    std::string cutForm = m_Folder.Path() + "/";
    // Pads with ./ and, when a single character is missing, with /; neither changes which file is
    // named. For a limit of 1039, a length of 1031 takes ./ and 1032 takes /, both ending at 1033,
    // which leaves room for the six letters of victim.
    while (cutForm.size() + 6 < kMaxFileSystemPathLength)
        cutForm += cutForm.size() + 7 == kMaxFileSystemPathLength ? "/" : "./";
    cutForm += "victim";
    ASSERT_EQ(kMaxFileSystemPathLength, cutForm.size());
    const std::string tooLong = cutForm + "2";

    FileSystemEntry refused(tooLong.c_str());
    EXPECT_EQ(nullptr, refused.Handler());
    EXPECT_FALSE(refused.Delete(true));
    EXPECT_FALSE(GetFileSystem().CreatePath(tooLong.c_str()));
    EXPECT_EQ("keep", TemporaryFolder::ReadFile(victim));

    // The limit itself is still allowed; only longer paths are refused.
    FileSystemEntry longest(std::string(kMaxFileSystemPathLength, 'a').c_str());
    EXPECT_NE(nullptr, longest.Handler());
}

TEST_F(VirtualFileSystemTest, EnumerationSkipsPathsTooLongToStore)
{
    // Build a folder whose path leaves room for a short name but not a long one.
    std::string folder = m_Folder.Path();
    // Each step adds 201 characters, and stopping 20 short of the limit leaves between 20 and 220
    // for the file name. Starting at 30 with a limit of 1039, the folder grows to 834 and room is
    // 1039 - 834 - 1 = 204.
    while (folder.size() + 1 + 200 < kMaxFileSystemPathLength - 20)
    {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    }
    const size_t room = kMaxFileSystemPathLength - folder.size() - 1;
    const std::string fits(room, 'f');
    const std::string tooLong(room + 1, 'g');
    // Common file systems refuse a name longer than 255 bytes, and then the second file could not
    // be created at all.
    ASSERT_LE(tooLong.size(), 255u);
    ASSERT_EQ(0, close(creat((folder + "/" + fits).c_str(), 0600)));
    ASSERT_EQ(0, close(creat((folder + "/" + tooLong).c_str(), 0600)));

    std::vector<FileEntryInfo> list;
    ASSERT_TRUE(GetFileSystem().Enumerate(folder.c_str(), list, false, kFileEnumerationAll));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(folder + "/" + fits, list[0].path);
}

TEST_F(VirtualFileSystemTest, CreatePathReportsWhetherTheFolderExists)
{
    FileSystem& fs = GetFileSystem();
    const std::string deep = m_Folder.PathOf("a/b/c");
    EXPECT_TRUE(fs.CreatePath(deep.c_str()));
    EXPECT_TRUE(FileSystemEntry(deep.c_str()).FolderExists());
    EXPECT_TRUE(fs.CreatePath(deep.c_str())); // already there

    // A file in the way: the folder cannot exist, and the answer says so.
    m_Folder.WriteFile("file", "x");
    EXPECT_FALSE(fs.CreatePath(m_Folder.PathOf("file/sub").c_str()));
}

TEST_F(VirtualFileSystemTest, MoveToTrashReturnsTheResultOfTheDelete)
{
    const std::string path = m_Folder.WriteFile("d/f", "x");
    RefusingDeleteHandler refusing;
    // The entry uses the given handler instead of routing the path, so the refusal comes back
    // unchanged and the file stays for the next step.
    EXPECT_FALSE(FileSystemEntry(path.c_str(), refusing).MoveToTrash());
    EXPECT_TRUE(GetFileSystem().MoveToTrash(m_Folder.PathOf("d").c_str()));
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("d").c_str()).Exists());
    EXPECT_FALSE(GetFileSystem().MoveToTrash(m_Folder.PathOf("d").c_str()));
}

TEST_F(VirtualFileSystemTest, HomeIsExpandedOnlyForTildeAndTildeSlash)
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        GTEST_SKIP() << "HOME not set";
    FileSystem& fs = GetFileSystem();
    EXPECT_EQ(std::string(home), fs.ToAbsolute("~"));
    EXPECT_EQ(std::string(home) + "/x", fs.ToAbsolute("~/x"));
    EXPECT_EQ(fs.CurrentDirectory() + "/~x", fs.ToAbsolute("~x"));
}

TEST_F(VirtualFileSystemTest, ReplacingCopyThatFailsKeepsTheOldDestination)
{
    const std::string source = m_Folder.WriteFile("source", std::string(200000, 's'));
    const std::string target = m_Folder.WriteFile("target", "old bytes");
    // The limit is half the source, so the copy can fail after part of the data has been written.
    FailingReadHandler failing(100000);
    const FileSystemEntry from(source.c_str(), failing);
    const FileSystemEntry to(target.c_str());

    EXPECT_FALSE(from.CopyTo(to, kCopyMoveReplace));
    EXPECT_EQ("old bytes", TemporaryFolder::ReadFile(target));
    std::vector<FileEntryInfo> list;
    GetFileSystem().Enumerate(m_Folder.Path().c_str(), list, false, kFileEnumerationAll);
    EXPECT_EQ(2u, list.size()); // no temporary left behind

    EXPECT_TRUE(FileSystemEntry(source.c_str()).CopyTo(to, kCopyMoveReplace));
    EXPECT_EQ(std::string(200000, 's'), TemporaryFolder::ReadFile(target));
}

TEST_F(VirtualFileSystemTest, CopyToCopiesFoldersAndEmptyFiles)
{
    m_Folder.WriteFile("src/a", "A");
    // The empty file has no bytes to copy, so it shows that the copy creates entries and not just
    // contents.
    m_Folder.WriteFile("src/sub/empty", "");
    const FileSystemEntry from(m_Folder.PathOf("src").c_str());
    ASSERT_TRUE(from.CopyTo(FileSystemEntry(m_Folder.PathOf("dst").c_str()), kCopyMoveNone));
    EXPECT_EQ("A", TemporaryFolder::ReadFile(m_Folder.PathOf("dst/a")));
    EXPECT_TRUE(FileSystemEntry(m_Folder.PathOf("dst/sub/empty").c_str()).Exists());
    EXPECT_EQ(0u, FileSystemEntry(m_Folder.PathOf("dst/sub/empty").c_str()).Size());
}

TEST_F(VirtualFileSystemTest, EnumerationFilters)
{
    // CVS and b.tmp become folders because a file is written inside them; the other four names are
    // plain files.
    m_Folder.WriteFile("CVS/x", "");
    m_Folder.WriteFile("a.TMP", "");
    m_Folder.WriteFile("b.tmp/x", "");
    m_Folder.WriteFile("keep~", "");
    m_Folder.WriteFile(".hidden", "");
    m_Folder.WriteFile("plain", "");
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> expected;
    };
    // Each row lists the names that remain for one flag. In the 0x40 row the file a.TMP is dropped
    // while the folder b.tmp stays.
    const Case cases[] = {
        {0x20, {"a.TMP", "b.tmp", "plain"}},
        {0x40, {".hidden", "CVS", "b.tmp", "keep~", "plain"}},
        {0x02, {"CVS", "a.TMP", "b.tmp", "keep~", "plain"}},
        {0x08, {".hidden", "CVS", "b.tmp"}},
        {0x10, {".hidden", "a.TMP", "keep~", "plain"}},
    };
    for (const Case& c : cases)
    {
        std::vector<FileEntryInfo> list;
        ASSERT_TRUE(GetFileSystem().Enumerate(m_Folder.Path().c_str(), list, false, FileEnumerationFlag(c.flags)));
        std::vector<std::string> names;
        for (const FileEntryInfo& info : list)
            names.push_back(info.path.substr(m_Folder.Path().size() + 1));
        // The order of an enumeration is not part of the check; the expected lists follow byte
        // order, with the dot first, then capitals, then small letters.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(c.expected, names) << "flags " << c.flags;
    }
}

TEST_F(VirtualFileSystemTest, RecursiveDeleteThroughALinkedFolderKeepsTheTarget)
{
    const std::string kept = m_Folder.WriteFile("target/file", "x");
    m_Folder.WriteFile("doomed/file", "y");
    // Following the link would empty target; the delete has to remove the link alone.
    ASSERT_EQ(0, symlink(m_Folder.PathOf("target").c_str(), m_Folder.PathOf("doomed/link").c_str()));
    EXPECT_TRUE(FileSystemEntry(m_Folder.PathOf("doomed").c_str()).Delete(true));
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("doomed").c_str()).Exists());
    EXPECT_EQ("x", TemporaryFolder::ReadFile(kept));
}

TEST(VirtualFileSystemConcurrency, RoutingStaysValidWhileHandlersMountAndUnmount)
{
    FileSystem& fs = GetFileSystem();
    PrefixHandler handler("vfs-test:");
    FileSystemHandler* local = &fs.LocalFileSystem();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<long> routed{0};
    std::vector<std::thread> routers;
    for (int t = 0; t < 8; ++t)
    {
        routers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire))
            {
                FileSystemHandler* a = fs.GetHandlerForPath("vfs-test:/x");
                FileSystemHandler* b = fs.GetHandlerForPath("/plain");
                // Either answer is right for the prefixed path, because the handler may come or go
                // at any moment; any other pointer is wrong. No handler mounted here claims
                // /plain, so it has one right answer.
                if ((a != &handler && a != local) || b != local)
                    wrong.fetch_add(1);
                routed.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    // The mounts must overlap the routing, so start once routing is under way.
    while (routed.load(std::memory_order_relaxed) == 0)
        std::this_thread::yield();
    for (int i = 0; i < 10000; ++i)
    {
        ASSERT_TRUE(fs.MountHandler(&handler));
        // This thread is the only one that mounts, so its own lookup has to see the handler.
        ASSERT_EQ(&handler, fs.GetHandlerForPath("vfs-test:/y"));
        ASSERT_TRUE(fs.UnmountHandler(&handler));
    }
    done.store(true, std::memory_order_release);
    // The threads use this function's locals by reference, so they are joined before the results
    // are read and the handler goes away.
    for (std::thread& t : routers)
        t.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_GT(routed.load(), 0);
    EXPECT_EQ(local, fs.GetHandlerForPath("vfs-test:/x"));
}

TEST_F(VirtualFileSystemTest, MoveFromAHandlerWhoseReadsFailRestoresTheDestination)
{
    const std::string source = m_Folder.WriteFile("source", std::string(300000, 's'));
    const std::string target = m_Folder.WriteFile("target", "old bytes");
    FailingReadHandler failing(128 * 1024);
    LogCapture log;
    EXPECT_FALSE(FileSystemEntry(source.c_str(), failing).Move(FileSystemEntry(target.c_str()), kCopyMoveReplaceExisting));
    EXPECT_EQ("old bytes", TemporaryFolder::ReadFile(target));
    // The old destination has to be back under its own name, not left behind as a .bak file.
    EXPECT_FALSE(FileSystemEntry((target + ".bak").c_str()).Exists());
    EXPECT_TRUE(FileSystemEntry(source.c_str()).Exists());
    // A failed move is reported by its return value alone.
    EXPECT_EQ(0u, log.Count());
}

TEST_F(VirtualFileSystemTest, FoldersMoveBetweenTheDiskAndMemory)
{
    // A folder could not be moved to another handler: only single files were copied.
    struct MemoryMount
    {
        MemoryFileSystem* handler = GetFileSystem().MountMemoryFileSystem();
        ~MemoryMount() { GetFileSystem().UnmountMemoryFileSystem(); }
    } mount;
    MemoryFileSystem* memory = mount.handler;
    ASSERT_NE(nullptr, memory);
    m_Folder.WriteFile("tree/a", "A");
    m_Folder.WriteFile("tree/sub/b", "BB");
    m_Folder.WriteFile("tree/sub/empty", "");
    const auto readMemory = [](const char* path)
    {
        FileAccessor file;
        // A marker that no file here contains tells a missing file from an empty one.
        if (!file.Open(path, kReadPermission, kNormalBehavior))
            return std::string("<missing>");
        std::string text(size_t(file.Size()), '\0');
        uint64_t got = 0;
        file.Read(0, text.size(), text.data(), &got);
        return text.substr(0, size_t(got));
    };

    ASSERT_TRUE(FileSystemEntry(m_Folder.PathOf("tree").c_str()).Move(FileSystemEntry("mem:/tree"), kCopyMoveNone));
    EXPECT_TRUE(memory->IsDir("mem:/tree/sub"));
    EXPECT_EQ("A", readMemory("mem:/tree/a"));
    EXPECT_EQ("BB", readMemory("mem:/tree/sub/b"));
    EXPECT_EQ("", readMemory("mem:/tree/sub/empty"));
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("tree").c_str()).Exists());
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("tree.tmp").c_str()).Exists());

    ASSERT_TRUE(FileSystemEntry("mem:/tree").Move(FileSystemEntry(m_Folder.PathOf("back").c_str()), kCopyMoveNone));
    EXPECT_EQ("A", TemporaryFolder::ReadFile(m_Folder.PathOf("back/a")));
    EXPECT_EQ("BB", TemporaryFolder::ReadFile(m_Folder.PathOf("back/sub/b")));
    EXPECT_TRUE(FileSystemEntry(m_Folder.PathOf("back/sub/empty").c_str()).Exists());
    // The move back has to remove the folders from memory too, not just the files.
    EXPECT_TRUE(memory->IsEmpty());
}

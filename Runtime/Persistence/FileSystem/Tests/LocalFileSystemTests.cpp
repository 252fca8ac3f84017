/*
 * Pins down how the local handler behaves against a real POSIX disk: opening, reading, writing,
 * locking, links and listings. Operations go through FileSystemEntry, FileAccessor or the global
 * file system, and the outcome is compared with what the system itself reports. Errors are part of
 * the contract: a failed call leaves its error in the entry or accessor that made it, and a later
 * successful call there clears it. The lock test forks a child and uses two pipes to fix the order
 * of steps between the processes.
 */
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEnumerator.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using LocalFileSystemTest = TemporaryFolderTest;
}

TEST_F(LocalFileSystemTest, OpenByPermissionOnMissingAndExistingFiles)
{
    struct Case
    {
        FilePermission permission;
        bool existing;
        bool opens;
        const char* contentsAfter; // null: the file does not exist afterwards
        FileSystemError error;
    };
    // The write permission empties an existing file, while read-write and append keep "old". All
    // three create a missing file, which reading does not.
    const Case cases[] = {
        {kReadPermission, false, false, nullptr, kFileSystemErrorNotFound},
        {kReadPermission, true, true, "old", kFileSystemErrorNone},
        {kWritePermission, false, true, "", kFileSystemErrorNone},
        {kWritePermission, true, true, "", kFileSystemErrorNone},
        {kReadWritePermission, false, true, "", kFileSystemErrorNone},
        {kReadWritePermission, true, true, "old", kFileSystemErrorNone},
        {kAppendPermission, false, true, "", kFileSystemErrorNone},
        {kAppendPermission, true, true, "old", kFileSystemErrorNone},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // Each row gets its own file, f0 to f7, so no row sees what another left.
        const std::string path = m_Folder.PathOf("f" + std::to_string(index++));
        // WriteFile is given a name inside the folder, so the folder's path and the slash after it
        // are cut off; "/tmp/t/f1" with the folder "/tmp/t" becomes "f1".
        if (c.existing)
            m_Folder.WriteFile(path.substr(m_Folder.Path().size() + 1), "old");
        FileAccessor accessor;
        EXPECT_EQ(c.opens, accessor.Open(FileSystemEntry(path.c_str()), c.permission, kNormalBehavior))
            << c.permission << " " << c.existing;
        EXPECT_EQ(c.error, accessor.Error()) << c.permission << " " << c.existing;
        // Closed before the contents are read back, so what is compared is the finished file.
        accessor.Close();
        if (c.contentsAfter == nullptr)
            EXPECT_FALSE(FileSystemEntry(path.c_str()).Exists());
        else
            EXPECT_EQ(c.contentsAfter, TemporaryFolder::ReadFile(path)) << c.permission << " " << c.existing;
    }
    FileAccessor invalid;
    // The file f1 exists since the table ran, so the refusal comes from the permission value and
    // not from a missing file.
    EXPECT_FALSE(invalid.Open(FileSystemEntry(m_Folder.PathOf("f1").c_str()), FilePermission(4), kNormalBehavior));
    EXPECT_EQ(kFileSystemErrorOther, invalid.Error());
}

TEST_F(LocalFileSystemTest, AppendWritesGoToTheEnd)
{
    const std::string path = m_Folder.WriteFile("log", "abc");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(FileSystemEntry(path.c_str()), kAppendPermission, kNormalBehavior));
    uint64_t written = 0;
    // No seek comes first: append mode alone must place "de" after "abc".
    ASSERT_TRUE(accessor.Write(2, "de", &written));
    accessor.Close();
    EXPECT_EQ("abcde", TemporaryFolder::ReadFile(path));
}

TEST_F(LocalFileSystemTest, ReadsAtAndPastTheEnd)
{
    const std::string path = m_Folder.WriteFile("f", "0123");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(FileSystemEntry(path.c_str()), kReadPermission, kNormalBehavior));
    char buffer[8];
    // Starts at 99 so that the 0 expected next must have been written by the read.
    uint64_t got = 99;
    // A read at a given position succeeds past the end with 0 bytes, and near the end with fewer
    // than asked: 4 bytes at 2 of "0123" give 2.
    EXPECT_TRUE(accessor.Read(uint64_t(100), 4, buffer, &got));
    EXPECT_EQ(0u, got);
    EXPECT_TRUE(accessor.Read(uint64_t(2), 4, buffer, &got));
    EXPECT_EQ(2u, got);
    EXPECT_EQ('2', buffer[0]);

    // At the current position a read needs a byte: at the end it is false, and no error.
    EXPECT_TRUE(accessor.Read(3, buffer, &got));
    EXPECT_EQ(3u, got);
    // The positional reads left the current position at 0: the read of three took bytes 0 to 2, so
    // one byte, '3', remains here.
    EXPECT_TRUE(accessor.Read(8, buffer, &got));
    EXPECT_EQ(1u, got);
    EXPECT_EQ('3', buffer[0]);
    EXPECT_FALSE(accessor.Read(8, buffer, &got));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(kFileSystemErrorNone, accessor.Error());
    // The failed read at the end does not move the position.
    EXPECT_EQ(4u, accessor.Position());
}

TEST_F(LocalFileSystemTest, ReadsAndWritesTheFileRefusesLeaveAccessDenied)
{
    const std::string path = m_Folder.WriteFile("f", "0123");
    char buffer[4] = {};
    uint64_t count = 0;
    FileAccessor writeOnly;
    // Opening for writing empties the file, so "0123" is gone and the "ab" written below is all it
    // holds at the end.
    ASSERT_TRUE(writeOnly.Open(FileSystemEntry(path.c_str()), kWritePermission, kNormalBehavior));
    EXPECT_FALSE(writeOnly.Read(uint64_t(0), 4, buffer, &count));
    EXPECT_EQ(kFileSystemErrorAccessDenied, writeOnly.Error());
    EXPECT_TRUE(writeOnly.Write(2, "ab", &count));
    // Success resets the error left by the refused read, so the error tells about the latest
    // operation and not about an earlier one.
    EXPECT_EQ(kFileSystemErrorNone, writeOnly.Error());
    EXPECT_FALSE(writeOnly.Read(4, buffer, &count));
    EXPECT_EQ(kFileSystemErrorAccessDenied, writeOnly.Error());
    EXPECT_TRUE(writeOnly.Close());
    EXPECT_EQ(kFileSystemErrorNone, writeOnly.Error());

    FileAccessor readOnly;
    ASSERT_TRUE(readOnly.Open(FileSystemEntry(path.c_str()), kReadPermission, kNormalBehavior));
    EXPECT_FALSE(readOnly.Write(2, "cd", &count));
    EXPECT_EQ(kFileSystemErrorAccessDenied, readOnly.Error());
    // A copy of the accessor's entry starts clean.
    const FileSystemEntry copy(readOnly.Entry());
    EXPECT_EQ(kFileSystemErrorNone, copy.Error());
    // Still "ab": the refused write of "cd" changed nothing.
    EXPECT_EQ("ab", TemporaryFolder::ReadFile(path));
}

TEST_F(LocalFileSystemTest, ErrnoValuesMapToEntryErrors)
{
    // The two permission errors share one entry error. Values without a counterpart become Other,
    // and ENOTDIR is among them: a file in the middle of a path is not reported as not found.
    const struct
    {
        int errorNumber;
        FileSystemError error;
    } cases[] = {{0, kFileSystemErrorNone},
                 {EPERM, kFileSystemErrorAccessDenied},
                 {EACCES, kFileSystemErrorAccessDenied},
                 {ENOENT, kFileSystemErrorNotFound},
                 {EXDEV, kFileSystemErrorDifferentDevice},
                 {ENOTDIR, kFileSystemErrorOther},
                 {EIO, kFileSystemErrorOther}};
    for (const auto& c : cases)
        EXPECT_EQ(c.error, ConvertErrnoToFileSystemError(c.errorNumber)) << c.errorNumber;
}

TEST_F(LocalFileSystemTest, AMoveIntoAMissingFolderLeavesNotFoundInTheSource)
{
    const std::string path = m_Folder.WriteFile("f", "x");
    const FileSystemEntry source(path.c_str());
    EXPECT_FALSE(source.Move(FileSystemEntry(m_Folder.PathOf("missing/f").c_str()), kCopyMoveNone));
    // The missing folder belongs to the destination, but the error is kept in the source, the
    // entry on which Move was called. The second move succeeds and resets it.
    EXPECT_EQ(kFileSystemErrorNotFound, source.Error());
    EXPECT_EQ("x", TemporaryFolder::ReadFile(path));
    EXPECT_TRUE(source.Move(FileSystemEntry(m_Folder.PathOf("g").c_str()), kCopyMoveNone));
    EXPECT_EQ(kFileSystemErrorNone, source.Error());
}

TEST_F(LocalFileSystemTest, FailedOperationsLeaveTheirErrno)
{
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(FileSystemEntry(m_Folder.PathOf("missing").c_str()), kReadPermission, kNormalBehavior));
    // The message is the system's text for the errno of the latest failure, so it is read before
    // another operation can replace it.
    EXPECT_EQ(strerror(ENOENT), GetFileSystem().LastErrorMessage());
    EXPECT_EQ(kFileSystemErrorNotFound, accessor.Error());
    m_Folder.WriteFile("file", "x");
    // The path runs through a regular file, so the system answers ENOTDIR, which the entry shows
    // as Other while the message keeps the exact cause.
    EXPECT_FALSE(accessor.Open(FileSystemEntry(m_Folder.PathOf("file/sub").c_str()), kReadPermission, kNormalBehavior));
    EXPECT_EQ(kFileSystemErrorOther, accessor.Error());
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("file/sub").c_str()).CreateAsDir());
    EXPECT_EQ(strerror(ENOTDIR), GetFileSystem().LastErrorMessage());
    // Root may write to a folder without write permission, so the rest would fail there. The skip
    // comes after the checks that hold for any user.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions are not enforced for root";
    const std::string locked = m_Folder.PathOf("locked");
    // 0500 lets the owner list and enter the folder but not create anything in it.
    ASSERT_EQ(0, mkdir(locked.c_str(), 0500));
    EXPECT_FALSE(accessor.Open(FileSystemEntry((locked + "/new").c_str()), kWritePermission, kNormalBehavior));
    EXPECT_EQ(strerror(EACCES), GetFileSystem().LastErrorMessage());
    EXPECT_EQ(kFileSystemErrorAccessDenied, accessor.Error());
    chmod(locked.c_str(), 0700);
}

TEST_F(LocalFileSystemTest, LocksAreSeenByOtherProcesses)
{
    const std::string path = m_Folder.WriteFile("lock", "x");
    const FileSystemEntry entry(path.c_str());
    EXPECT_FALSE(entry.IsLocked());

    // The child reports on ready that it holds the lock, and waits on release until the parent has
    // finished looking. Without both signals the checks would race with the child.
    int ready[2], release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only async-signal-safe calls here.
        const int fd = open(path.c_str(), O_RDWR);
        // A child that could not open or lock the file says 'n', so the parent stops at its ASSERT
        // instead of testing a lock that is not there.
        char byte = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1 || read(release[0], &byte, 1) < 0)
            _exit(2);
        // The end of the process closes the descriptor, and the lock goes with it.
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has answered, so the lock is in place before the first query.
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    ASSERT_EQ('y', byte);

    EXPECT_TRUE(entry.IsLocked());
    FileAccessor accessor;
    // The attempt returns at once instead of waiting for the child, which could not let go: the
    // parent releases it further down.
    EXPECT_FALSE(entry.Lock(kFileLockExclusive, &accessor));
    EXPECT_FALSE(accessor.IsOpen());

    ASSERT_EQ(1, write(release[1], "x", 1));
    int status = 0;
    // The lock is certain to be gone only after the child has ended, so the wait must come before
    // the next IsLocked.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);

    EXPECT_FALSE(entry.IsLocked());
    EXPECT_TRUE(entry.Lock(kFileLockExclusive, &accessor));
    EXPECT_TRUE(accessor.IsOpen());
    // Unlocking closes the file the lock opened.
    EXPECT_TRUE(entry.Lock(kFileLockUnlock, &accessor));
    EXPECT_FALSE(accessor.IsOpen());
    FileAccessor nothingOpen;
    // Unlocking needs an accessor with an open file; an empty accessor and a null one are both
    // refused.
    EXPECT_FALSE(entry.Lock(kFileLockUnlock, &nothingOpen));
    EXPECT_FALSE(entry.Lock(kFileLockUnlock, nullptr));
    // Only the operating system's values are locks.
    EXPECT_FALSE(entry.Lock(FileLockMode(0), &accessor));
    EXPECT_FALSE(accessor.IsOpen());
}

TEST_F(LocalFileSystemTest, LockingAMissingFileCreatesIt)
{
    // The file does not exist yet. Taking a lock on it, even a shared one, creates it.
    const FileSystemEntry entry(m_Folder.PathOf("new.lock").c_str());
    FileAccessor accessor;
    EXPECT_TRUE(entry.Lock(kFileLockShared, &accessor));
    EXPECT_TRUE(entry.Exists());
}

TEST_F(LocalFileSystemTest, TargetIsTheCanonicalPathAndRefusesOneNoEntryCanHold)
{
    const std::string file = m_Folder.WriteFile("dir/file", "x");
    // The temporary folder's own path may run through links, so the expected path is resolved as
    // well. With a null buffer realpath allocates the result, which is copied and then freed.
    char* canonicalFile = realpath(file.c_str(), nullptr);
    ASSERT_NE(nullptr, canonicalFile);
    const std::string expected = canonicalFile;
    free(canonicalFile);
    ASSERT_EQ(0, symlink(file.c_str(), m_Folder.PathOf("second").c_str()));
    // first leads to second, which leads to the file, so one step of resolving is not enough.
    ASSERT_EQ(0, symlink(m_Folder.PathOf("second").c_str(), m_Folder.PathOf("first").c_str()));

    for (const std::string& path : {m_Folder.PathOf("first"), m_Folder.PathOf("dir/../dir/./file"), file})
    {
        FileSystemEntry target;
        EXPECT_TRUE(FileSystemEntry(path.c_str()).Target(target)) << path;
        EXPECT_EQ(expected, target.Path()) << path;
    }
    FileSystemEntry target;
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("missing").c_str()).Target(target));

    // A short link into a folder whose own path is longer than an entry holds.
    std::string deep = m_Folder.Path();
    // Each pass adds 201 characters, a slash and a name of 200, so the loop ends 1 to 201
    // characters beyond the limit. The name itself stays below the usual limit of 255 for one path
    // part.
    while (deep.size() <= kMaxFileSystemPathLength)
    {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(0, mkdir(deep.c_str(), 0755));
    }
    ASSERT_EQ(0, symlink(deep.c_str(), m_Folder.PathOf("short").c_str()));
    // The short path can be held and followed. What does not fit is the resolved path, so Target
    // must fail rather than return a shortened one.
    EXPECT_TRUE(FileSystemEntry(m_Folder.PathOf("short").c_str()).Exists());
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("short").c_str()).Target(target));
}

TEST_F(LocalFileSystemTest, CreateAsFileMakesOrEmptiesAFile)
{
    // Creating an existing file failed and kept its contents; it empties it.
    const std::string existing = m_Folder.WriteFile("existing", "old contents");
    const std::string folder = m_Folder.PathOf("folder");
    m_Folder.WriteFile("folder/inside", "kept");
    struct Case
    {
        std::string path;
        bool created;
        const char* contentsAfter; // null: no file there afterwards
    };
    // The last row has no parent folder: creating a file does not create the folders above it.
    const Case cases[] = {
        {existing, true, ""},
        {m_Folder.PathOf("new"), true, ""},
        {m_Folder.PathOf("missing/new"), false, nullptr},
    };
    for (const Case& c : cases)
    {
        const FileSystemEntry entry(c.path.c_str());
        EXPECT_EQ(c.created, entry.CreateAsFile()) << c.path;
        if (c.contentsAfter == nullptr)
            EXPECT_FALSE(entry.Exists()) << c.path;
        else
            EXPECT_EQ(c.contentsAfter, TemporaryFolder::ReadFile(c.path)) << c.path;
    }
    // A folder at the path is refused and keeps both its kind and its contents.
    EXPECT_FALSE(FileSystemEntry(folder.c_str()).CreateAsFile());
    EXPECT_TRUE(FileSystemEntry(folder.c_str()).IsDir());
    EXPECT_EQ("kept", TemporaryFolder::ReadFile(folder + "/inside"));
}

TEST_F(LocalFileSystemTest, EnumerateTellsLinksToFoldersAsFoldersAndDoesNotFollowThem)
{
    // A link to a folder was listed as no folder: its own status was read, not its target's.
    m_Folder.WriteFile("target/inside", "1234");
    m_Folder.WriteFile("d/file", "xy");
    m_Folder.WriteFile("d/real/inner", "z");
    const std::string d = m_Folder.PathOf("d");
    ASSERT_EQ(0, symlink(m_Folder.PathOf("target").c_str(), (d + "/folderLink").c_str()));
    // A link to a file reports its target's size, the 2 bytes of "xy", and counts as a link but
    // not as a folder. The dangling one has no target to ask and reports 0.
    ASSERT_EQ(0, symlink((d + "/file").c_str(), (d + "/fileLink").c_str()));
    ASSERT_EQ(0, symlink(m_Folder.PathOf("nothing").c_str(), (d + "/dangling").c_str()));

    struct Expected
    {
        bool isDirectory, isSymLink;
        uint64_t size;
    };
    // "real/inner" is listed because real is a true folder. "folderLink/inside" is missing from
    // the list on purpose, because the link is reported but not entered.
    const std::map<std::string, Expected> expected = {
        {"file", {false, false, 2}},     {"real", {true, false, 0}},     {"real/inner", {false, false, 1}},
        {"folderLink", {true, true, 0}}, {"fileLink", {false, true, 2}}, {"dangling", {false, true, 0}},
    };
    // Recursive: the link's target is not walked, so a link cycle cannot make the listing endless.
    std::vector<FileEntryInfo> listed;
    ASSERT_TRUE(GetFileSystem().Enumerate(d.c_str(), listed, true, kFileEnumerationAll));
    std::map<std::string, Expected> seen;
    for (const FileEntryInfo& info : listed)
        seen[info.path.substr(d.size() + 1)] = {info.isDirectory, info.isSymLink, info.size};
    // Comparing the counts first catches extra entries, such as one reached through a link, which
    // the loop over the expected names would miss.
    ASSERT_EQ(expected.size(), seen.size());
    for (const auto& [name, want] : expected)
    {
        // Must stop the test if the name is absent, since seen[name] would otherwise insert an
        // empty entry and compare against that.
        ASSERT_EQ(1u, seen.count(name)) << name;
        EXPECT_EQ(want.isDirectory, seen[name].isDirectory) << name;
        EXPECT_EQ(want.isSymLink, seen[name].isSymLink) << name;
        EXPECT_EQ(want.size, seen[name].size) << name;
    }

    // Skipping folders drops the linked folder with the real one.
    std::vector<FileEntryInfo> files;
    ASSERT_TRUE(GetFileSystem().Enumerate(d.c_str(), files, false, kFileEnumerationSkipFolders));
    std::vector<std::string> names;
    for (const FileEntryInfo& info : files)
        names.push_back(info.path.substr(d.size() + 1));
    // The disk lists entries in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"dangling", "file", "fileLink"}), names);

    // A walk over two links back to their own folder ends after one level.
    const std::string loop = m_Folder.PathOf("loop");
    ASSERT_EQ(0, mkdir(loop.c_str(), 0700));
    // A link to "." is resolved from the folder that holds it, so a and b both lead back to loop.
    ASSERT_EQ(0, symlink(".", (loop + "/a").c_str()));
    ASSERT_EQ(0, symlink(".", (loop + "/b").c_str()));
    FileSystemEnumerator walker;
    walker.Mount(loop);
    int visited = 0;
    // The callback counts through the untyped pointer and returns true each time, so it is not
    // what ends the walk.
    walker.Enumerate([](FileEntryInfo&, void* count) { return ++*static_cast<int*>(count) > 0; }, &visited,
                     kFileEnumerationAll);
    // The two links themselves, once each. Following them would find two more under each on every
    // level: 2, 4, 8 and so on.
    EXPECT_EQ(2, visited);
}

#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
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
    };
    const Case cases[] = {
        {kReadPermission, false, false, nullptr},    {kReadPermission, true, true, "old"},
        {kWritePermission, false, true, ""},         {kWritePermission, true, true, ""},
        {kReadWritePermission, false, true, ""},     {kReadWritePermission, true, true, "old"},
        {kAppendPermission, false, true, ""},        {kAppendPermission, true, true, "old"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string path = m_Folder.PathOf("f" + std::to_string(index++));
        if (c.existing)
            m_Folder.WriteFile(path.substr(m_Folder.Path().size() + 1), "old");
        FileAccessor accessor;
        EXPECT_EQ(c.opens, accessor.Open(FileSystemEntry(path.c_str()), c.permission, kNormalBehavior))
            << c.permission << " " << c.existing;
        accessor.Close();
        if (c.contentsAfter == nullptr)
            EXPECT_FALSE(FileSystemEntry(path.c_str()).Exists());
        else
            EXPECT_EQ(c.contentsAfter, TemporaryFolder::ReadFile(path)) << c.permission << " " << c.existing;
    }
    FileAccessor invalid;
    EXPECT_FALSE(invalid.Open(FileSystemEntry(m_Folder.PathOf("f1").c_str()), FilePermission(4), kNormalBehavior));
}

TEST_F(LocalFileSystemTest, AppendWritesGoToTheEnd)
{
    const std::string path = m_Folder.WriteFile("log", "abc");
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(FileSystemEntry(path.c_str()), kAppendPermission, kNormalBehavior));
    uint64_t written = 0;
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
    uint64_t got = 99;
    EXPECT_TRUE(accessor.Read(uint64_t(100), 4, buffer, &got));
    EXPECT_EQ(0u, got);
    EXPECT_TRUE(accessor.Read(uint64_t(2), 4, buffer, &got));
    EXPECT_EQ(2u, got);
    EXPECT_EQ('2', buffer[0]);
}

TEST_F(LocalFileSystemTest, FailedOperationsLeaveTheirErrno)
{
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(FileSystemEntry(m_Folder.PathOf("missing").c_str()), kReadPermission, kNormalBehavior));
    EXPECT_EQ(strerror(ENOENT), GetFileSystem().LastErrorMessage());
    m_Folder.WriteFile("file", "x");
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("file/sub").c_str()).CreateAsDir());
    EXPECT_EQ(strerror(ENOTDIR), GetFileSystem().LastErrorMessage());
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions are not enforced for root";
    const std::string locked = m_Folder.PathOf("locked");
    ASSERT_EQ(0, mkdir(locked.c_str(), 0500));
    EXPECT_FALSE(accessor.Open(FileSystemEntry((locked + "/new").c_str()), kWritePermission, kNormalBehavior));
    EXPECT_EQ(strerror(EACCES), GetFileSystem().LastErrorMessage());
    chmod(locked.c_str(), 0700);
}

TEST_F(LocalFileSystemTest, LocksAreSeenByOtherProcesses)
{
    const std::string path = m_Folder.WriteFile("lock", "x");
    const FileSystemEntry entry(path.c_str());
    EXPECT_FALSE(entry.IsLocked());

    int ready[2], release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only async-signal-safe calls here.
        const int fd = open(path.c_str(), O_RDWR);
        char byte = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1 || read(release[0], &byte, 1) < 0)
            _exit(2);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(1, read(ready[0], &byte, 1));
    ASSERT_EQ('y', byte);

    EXPECT_TRUE(entry.IsLocked());
    FileAccessor accessor;
    EXPECT_FALSE(entry.Lock(kFileLockExclusive, &accessor));
    EXPECT_FALSE(accessor.IsOpen());

    ASSERT_EQ(1, write(release[1], "x", 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);

    EXPECT_FALSE(entry.IsLocked());
    EXPECT_TRUE(entry.Lock(kFileLockExclusive, &accessor));
    EXPECT_TRUE(accessor.IsOpen());
    EXPECT_TRUE(entry.Lock(kFileLockUnlocked, &accessor));
    FileAccessor nothingOpen;
    EXPECT_FALSE(entry.Lock(kFileLockUnlocked, &nothingOpen));
}

TEST_F(LocalFileSystemTest, LockingAMissingFileCreatesIt)
{
    const FileSystemEntry entry(m_Folder.PathOf("new.lock").c_str());
    FileAccessor accessor;
    EXPECT_TRUE(entry.Lock(kFileLockShared, &accessor));
    EXPECT_TRUE(entry.Exists());
}

TEST_F(LocalFileSystemTest, TargetIsTheCanonicalPathAndRefusesOneNoEntryCanHold)
{
    const std::string file = m_Folder.WriteFile("dir/file", "x");
    char* canonicalFile = realpath(file.c_str(), nullptr);
    ASSERT_NE(nullptr, canonicalFile);
    const std::string expected = canonicalFile;
    free(canonicalFile);
    ASSERT_EQ(0, symlink(file.c_str(), m_Folder.PathOf("second").c_str()));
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
    while (deep.size() <= kMaxFileSystemPathLength)
    {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(0, mkdir(deep.c_str(), 0755));
    }
    ASSERT_EQ(0, symlink(deep.c_str(), m_Folder.PathOf("short").c_str()));
    EXPECT_TRUE(FileSystemEntry(m_Folder.PathOf("short").c_str()).Exists());
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("short").c_str()).Target(target));
}

/*
 * Exercises the path helpers and the File class on the real disk, inside the temporary folder the
 * fixture supplies. Most tests build a small tree, call a helper and check the result, often by a
 * second route such as stat or TemporaryFolder::ReadFile, so that a helper is not its own witness.
 * Tests that lower process limits do so in a forked child, and tests that move the current folder
 * put it back. Expected log lines are gathered by a LogCapture that is created before the call
 * that logs.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The logged line is exactly message followed by the logger's own suffix (stack trace, file, line).
bool IsLoggedMessage(const std::string& line, const std::string& message)
{
    // The size test demands a suffix, so a line equal to the message does not pass. For the
    // message "Closing file c", the line "Closing file c" fails, "Closing file c\n..." passes and
    // "Closing file cd\n" fails on the character after the message.
    return line.compare(0, message.size(), message) == 0 && line.size() > message.size() &&
           (line[message.size()] == '\n' || line[message.size()] == ' ');
}

using FileUtilities = TemporaryFolderTest;

// Runs body in a child process and returns its exit status (body returns the status).
template<typename Body>
int InChild(Body body)
{
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    fflush(stdout);
    const pid_t pid = fork();
    // The child leaves through _exit, which runs no destructors or exit handlers. A normal return
    // would carry on with the test in a second process and tear down the fixture's folder under
    // the parent.
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives the body's own status, such as 12; death by a signal gives 128 plus its
    // number, so SIGKILL (9) becomes 137. The bodies here return small numbers, which keeps the
    // two ranges apart.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(FileUtilities, WholeFileReadsAndWrites)
{
    const std::string empty = m_Folder.WriteFile("empty", "");
    dynamic_array<uint8_t> bytes;
    // The buffer starts with one element, so the size of 0 after the read shows that old contents
    // are replaced even by an empty file.
    bytes.push_back(1);
    EXPECT_TRUE(ReadBufferFromFile(bytes, empty));
    EXPECT_EQ(0u, bytes.size());
    std::string text = "old";
    EXPECT_TRUE(ReadStringFromFile(&text, empty));
    EXPECT_EQ("", text);

    const std::string path = m_Folder.PathOf("data.bin");
    const std::string payload = "0123456789abcdef";
    EXPECT_TRUE(WriteBytesToFile(payload.data(), payload.size(), path));
    EXPECT_EQ(payload, TemporaryFolder::ReadFile(path));
    EXPECT_TRUE(ReadBufferFromFile(bytes, path));
    EXPECT_EQ(payload, std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(payload.size(), bytes.capacity()); // sized exactly
    EXPECT_TRUE(ReadStringFromFile(&text, path));
    EXPECT_EQ(payload, text);
    char part[4] = {};
    // The arguments are position and then size: bytes 10 to 13 of the payload are "abcd". At
    // position 14 a request for four bytes runs past the 16 available, and a partial read counts
    // as failure.
    EXPECT_TRUE(ReadFromFile(path, part, 10, 4));
    EXPECT_EQ("abcd", std::string(part, 4));
    EXPECT_FALSE(ReadFromFile(path, part, 14, 4)); // only two bytes left

    // A missing file leaves the caller's buffer alone.
    text = "kept";
    EXPECT_FALSE(ReadStringFromFile(&text, m_Folder.PathOf("missing")));
    EXPECT_EQ("kept", text);
    // The refused read must leave the 16 bytes of the earlier read in place, which the size check
    // after it confirms.
    EXPECT_FALSE(ReadBufferFromFile(bytes, m_Folder.Path())); // a folder is not a file
    EXPECT_EQ(payload.size(), bytes.size());
    EXPECT_EQ(payload.size(), GetFileLength(path));
}

TEST_F(FileUtilities, FileReadsAndWritesAtPositions)
{
    const std::string path = m_Folder.PathOf("f");
    File file;
    EXPECT_TRUE(file.Close()); // never opened
    ASSERT_TRUE(file.Open(path, kWritePermission));
    EXPECT_TRUE(file.IsValid());
    EXPECT_TRUE(file.Write("hello", 5));
    EXPECT_EQ(5u, file.GetPosition());
    // A write at a given position also moves the current one: 10 + 5 = 15. Bytes 5 to 9 were not
    // written and form a gap in the file.
    EXPECT_TRUE(file.Write(10, "world", 5));
    EXPECT_EQ(15u, file.GetPosition());
    EXPECT_EQ(15u, file.GetFileLength());
    // Cutting the file at 12 leaves bytes 10 and 11 of "world", so the later read of eight bytes
    // at 10 returns 2 and "wo".
    EXPECT_TRUE(file.SetFileLength(12));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsValid());

    ASSERT_TRUE(file.Open(path, kReadPermission));
    char buffer[16] = {};
    EXPECT_EQ(5u, file.Read(buffer, 5));
    EXPECT_EQ("hello", std::string(buffer, 5));
    EXPECT_EQ(2u, file.Read(10, buffer, 8)); // short read at the end
    EXPECT_EQ("wo", std::string(buffer, 2));
    EXPECT_EQ(12u, file.GetPosition());
    EXPECT_FALSE(file.Write("x", 1)); // opened for reading
}

// The local disk, except that closing a file reports a failure (after really closing it).
class FailingCloseHandler : public LocalFileSystemHandler
{
public:
    bool Close(intptr_t handle) override
    {
        LocalFileSystemHandler::Close(handle);
        return false;
    }
};

TEST_F(FileUtilities, FailedCloseIsLoggedAndStillReleasesTheFile)
{
    // Declared before the file, so it is destroyed after it; the entry opened below is bound to
    // this handler.
    FailingCloseHandler handler;
    const std::string path = m_Folder.WriteFile("c", "x");
    File file;
    // The entry is opened directly because a plain path would go to the file system's own handler,
    // whose close succeeds.
    ASSERT_TRUE(file.OpenFileSystemEntry(FileSystemEntry(path.c_str(), handler), kReadPermission));
    LogCapture log;
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsValid());
    const std::vector<LogCapture::Line> lines = log.Lines();
    // Stops the test when the count is wrong, since lines[0] would not exist in an empty list.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(kLogTypeError, lines[0].type);
    EXPECT_TRUE(IsLoggedMessage(lines[0].text, "Closing file " + path)) << lines[0].text;
    EXPECT_TRUE(file.Close()); // nothing open any more
}

// The size limit is set in a child process because a lowered hard limit cannot be raised again
// without privileges, and it would cut short the files of later tests.
TEST_F(FileUtilities, ShortWriteReturnsFalseAndAdvancesByWhatWasWritten)
{
    const std::string path = m_Folder.PathOf("limited");
    const int status = InChild(
        [&]
        {
            // By default SIGXFSZ kills the process that writes past its limit. Ignored, it lets
            // the write call come back with a short count or an error that the code under test can
            // handle.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {50, 50};
            // Each step that can go wrong returns its own status, so a failed comparison in the
            // parent tells which one it was: 10 for the limit, 11 for the open, 12 for a write
            // that claimed success, 13 for a wrong position.
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 10;
            File file;
            if (!file.Open(path, kWritePermission))
                return 11;
            char data[100] = {};
            const bool ok = file.Write(data, sizeof(data));
            if (ok)
                return 12;
            // Of the 100 bytes 50 fit under the limit, and the position must count just those.
            return file.GetPosition() == 50 ? 0 : 13;
        });
    EXPECT_EQ(0, status);
    // The child wrote to the real disk, so the parent can measure the same file after it has
    // ended.
    EXPECT_EQ(50u, GetFileLength(path));
}

TEST_F(FileUtilities, RetriedOpenMakesFiveAttemptsAPartAndFails)
{
    const std::string missing = m_Folder.PathOf("no/such/file");
    File file;
    auto start = std::chrono::steady_clock::now();
    // The attempts cannot be counted from here, so the elapsed time stands in for them. The lower
    // bound shows that the open waited between attempts, and the generous upper bound leaves room
    // for a busy machine.
    EXPECT_FALSE(file.Open(missing, kReadPermission, File::kRetryOnOpenFail));
    const double retried = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(retried, 0.75);
    EXPECT_LE(retried, 3.0);
    EXPECT_FALSE(file.IsValid());

    start = std::chrono::steady_clock::now();
    // The same missing path without the retry flag must fail at once, which ties the delay above
    // to the flag and not to the disk.
    EXPECT_FALSE(file.Open(missing, kReadPermission));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.15);
}

TEST_F(FileUtilities, ExistenceAndKinds)
{
    const std::string file = m_Folder.WriteFile("a/file.txt", "x");
    const std::string dir = m_Folder.PathOf("a");
    EXPECT_FALSE(IsPathCreated(""));
    EXPECT_TRUE(IsPathCreated(file));
    EXPECT_TRUE(IsFileCreated(file));
    EXPECT_FALSE(IsFileCreated(dir));
    EXPECT_TRUE(IsDirectoryCreated(dir));
    EXPECT_FALSE(IsDirectoryCreated(file));
    // The folder holds file.txt, while the folder made next holds nothing, so both answers of
    // IsDirectoryEmpty are covered.
    EXPECT_FALSE(IsDirectoryEmpty(dir));
    ASSERT_TRUE(CreateDirectory(m_Folder.PathOf("b")));
    EXPECT_TRUE(IsDirectoryEmpty(m_Folder.PathOf("b")));
    EXPECT_TRUE(IsHiddenFile(m_Folder.WriteFile(".hidden", "")));
    EXPECT_FALSE(IsHiddenFile(file));
    EXPECT_TRUE(IsAbsoluteFilePath("/x"));
    EXPECT_FALSE(IsAbsoluteFilePath("x"));
    // A relative path is resolved against the recorded current folder, and the joined path need
    // not exist.
    EXPECT_EQ(AppendPathName(File::GetCurrentDirectory(), "rel/x"), PathToAbsolutePath("rel/x"));

    ASSERT_EQ(0, symlink(file.c_str(), m_Folder.PathOf("link").c_str()));
    EXPECT_TRUE(IsSymlink(m_Folder.PathOf("link")));
    EXPECT_FALSE(IsSymlink(file));
    EXPECT_EQ(file, ResolveSymlinks(m_Folder.PathOf("link")));
    // A path that is no link comes back unchanged, and an empty one stays empty.
    EXPECT_EQ(file, ResolveSymlinks(file));
    EXPECT_EQ("", ResolveSymlinks(""));

    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(uint64_t(st.st_mtime), GetContentModificationDate(file).GetSecondsSinceEpoch());
    // utimensat takes the access time first and the modification time second. Both are set to 1000
    // seconds after the epoch, a date so old that the later change to the current time cannot be
    // mistaken for it.
    struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), old, 0));
    EXPECT_EQ(1000u, GetContentModificationDate(file).GetSecondsSinceEpoch());
    EXPECT_TRUE(SetContentModificationDateToCurrentTime(file));
    // Five seconds of slack cover the time that passes between the update and this check and any
    // coarse rounding by the disk.
    EXPECT_GE(GetContentModificationDate(file).GetSecondsSinceEpoch(), uint64_t(time(nullptr)) - 5);
}

TEST_F(FileUtilities, LockedFileIsInUse)
{
    const std::string path = m_Folder.WriteFile("locked", "x");
    EXPECT_FALSE(IsFileOrDirectoryInUse(path));
    File file;
    // The file is locked and queried in the same process, so the answer must not depend on another
    // process being the holder.
    ASSERT_TRUE(file.Open(path, kReadPermission));
    ASSERT_TRUE(file.Lock(kFileLockExclusive, false));
    EXPECT_TRUE(IsFileOrDirectoryInUse(path));
    // Closing is enough to give up the lock; no unlock call comes before it.
    file.Close();
    EXPECT_FALSE(IsFileOrDirectoryInUse(path));
}

TEST_F(FileUtilities, CreatingAndDeleting)
{
    const std::string deep = m_Folder.PathOf("x/y/z");
    EXPECT_TRUE(CreateDirectoryRecursive(deep));
    EXPECT_TRUE(IsDirectoryCreated(deep));
    // A folder that exists already counts as success, while a file at the path or above it is a
    // failure in the two checks further down.
    EXPECT_TRUE(CreateDirectoryRecursive(deep));
    const std::string file = m_Folder.WriteFile("x/file", "1");
    EXPECT_FALSE(CreateDirectoryRecursive(file));
    EXPECT_FALSE(CreateDirectoryRecursive(file + "/under"));

    std::string console;
    {
        // The inner scope ends the capture before the remaining checks, some of which fail on
        // purpose and may log lines of their own.
        LogCapture log;
        EXPECT_FALSE(CreateDirectory(file + "/sub"));
        console = log.Text();
    }
    // The parent of "sub" is a regular file, so the system reports ENOTDIR. Its text and the
    // current folder are both part of the message, and the whole console output is compared, so a
    // second line would fail the test.
    EXPECT_EQ("CreateDirectory '" + file +
                  "/sub' failed: Not a directory (current dir: " + File::GetCurrentDirectory() + ")\n",
              console);
    EXPECT_FALSE(CreateDirectory(file)); // a file is there

    EXPECT_TRUE(CreateAsDirectoryIfNotExists(deep.c_str()));
    EXPECT_FALSE(CreateAsDirectoryIfNotExists(file.c_str()));
    // An existing file is accepted as it is, whereas a folder at the path is refused, the mirror
    // image of the directory variant above.
    EXPECT_TRUE(CreateAsFileIfNotExists(file.c_str()));
    EXPECT_FALSE(CreateAsFileIfNotExists(deep.c_str()));
    EXPECT_TRUE(CreateAsFileIfNotExists(m_Folder.PathOf("x/new").c_str()));
    EXPECT_TRUE(IsFileCreated(m_Folder.PathOf("x/new")));

    // CreateFile makes no parent folders, so a missing one is a failure.
    EXPECT_FALSE(CreateFile(m_Folder.PathOf("missing/f")));
    EXPECT_TRUE(CreateFile(m_Folder.PathOf("x/created")));
    EXPECT_TRUE(CreateFile(file));
    EXPECT_EQ("1", TemporaryFolder::ReadFile(file)); // an existing file keeps its data

    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(IsPathCreated(file));
    // The folder x still holds y, new and created at this point, so a plain delete is refused and
    // the tree survives for the recursive one below.
    EXPECT_FALSE(DeleteFile(m_Folder.PathOf("x"))); // not empty, not recursive
    // Nothing to delete is reported as false, not as success.
    EXPECT_FALSE(DeleteFileOrDirectoryIfExists(m_Folder.PathOf("nothing"), true));
    EXPECT_TRUE(DeleteFileOrDirectory(m_Folder.PathOf("x")));
    EXPECT_FALSE(IsPathCreated(m_Folder.PathOf("x")));

    // The second argument selects the flags to change and the third gives their values: read-only
    // with read-only sets it, read-only with 0 clears it.
    EXPECT_TRUE(SetFileFlags(m_Folder.WriteFile("ro", "1"), kFileFlagReadOnly, kFileFlagReadOnly));
    struct stat st;
    ASSERT_EQ(0, stat(m_Folder.PathOf("ro").c_str(), &st));
    // 0222 covers the write bits of owner, group and others, and all must be gone. After clearing
    // the flag just the owner's bit, 0200, is required.
    EXPECT_EQ(0u, st.st_mode & 0222);
    EXPECT_TRUE(SetFileFlags(m_Folder.PathOf("ro"), kFileFlagReadOnly, 0));
    ASSERT_EQ(0, stat(m_Folder.PathOf("ro").c_str(), &st));
    EXPECT_NE(0u, st.st_mode & 0200);
}

// Sets the file system's current folder for one test and restores it, so relative paths land in
// the test's own folder.
class CurrentFolderScope
{
public:
    // The old folder is read in the initialiser, before the body replaces it. Because the restore
    // sits in the destructor, it also happens when an ASSERT leaves the test early.
    explicit CurrentFolderScope(const std::string& folder) : m_Previous(File::GetCurrentDirectory())
    {
        File::SetCurrentDirectory(folder);
    }
    ~CurrentFolderScope() { File::SetCurrentDirectory(m_Previous); }

private:
    std::string m_Previous;
};

// Asks the system directly instead of IsDirectoryCreated, so the creation tests do not rest on
// another helper. A file at the path gives false, and so does a missing one.
bool IsFolderOnDisk(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A relative path whose first folder was missing recursed without end, and a one-part relative
// path answered true without creating anything.
TEST_F(FileUtilities, CreateDirectoryRecursiveMakesEveryMissingFolder)
{
    // The expected folder is kept apart from the path because the two can differ: "slash/ended/"
    // must produce "slash/ended".
    struct Case
    {
        const char* path;
        bool absolute;    // the path is taken inside the test's folder
        const char* made; // the folder that must exist afterwards, inside the test's folder
    };
    // The order of the rows matters. "rel/deeper" exists because the row before made it, the
    // second "abs/one/two" repeats the first, and "abs/sibling" finds its parent already there.
    const Case cases[] = {
        {"single", false, "single"},
        {"rel/deeper/deepest", false, "rel/deeper/deepest"},
        {"rel/deeper", false, "rel/deeper"}, // exists already
        {"slash/ended/", false, "slash/ended"},
        {"abs/one/two", true, "abs/one/two"},
        {"abs/one/two", true, "abs/one/two"},
        {"abs-slash/", true, "abs-slash"},
        {"abs/sibling", true, "abs/sibling"},
    };
    // Relative rows are created against this folder, while the check uses an absolute path, so a
    // folder made in the wrong place is noticed.
    const CurrentFolderScope scope(m_Folder.Path());
    for (const Case& c : cases)
    {
        const std::string path = c.absolute ? m_Folder.PathOf(c.path) : std::string(c.path);
        EXPECT_TRUE(CreateDirectoryRecursive(path)) << c.path;
        EXPECT_TRUE(IsFolderOnDisk(m_Folder.PathOf(c.made))) << c.path;
    }

    // A file in the way fails the creation and nothing is made beneath it.
    m_Folder.WriteFile("rel/afile", "1");
    // The folder rel was made by the table above, so the file inside it is the sole obstacle. Its
    // contents are read back afterwards to show that it was not replaced.
    EXPECT_FALSE(CreateDirectoryRecursive("rel/afile/under/more"));
    EXPECT_FALSE(CreateDirectoryRecursive("rel/afile"));
    EXPECT_EQ("1", TemporaryFolder::ReadFile(m_Folder.PathOf("rel/afile")));

    // With no current folder recorded, relative paths are made in the process's working folder.
    File::SetCurrentDirectory("");
    // The expected place is still the test's folder: the scope moved the process itself there, and
    // recording an empty folder does not move it back.
    EXPECT_TRUE(CreateDirectoryRecursive("unrecorded/current"));
    EXPECT_TRUE(IsFolderOnDisk(m_Folder.PathOf("unrecorded/current")));
}

TEST_F(FileUtilities, MovingFilesAndFolders)
{
    const std::string source = m_Folder.WriteFile("src", "data");
    // The target's parent is missing, so the move fails, and the source must keep its data.
    EXPECT_FALSE(MoveFileOrDirectory(source, m_Folder.PathOf("missing/dst")));
    EXPECT_EQ("data", TemporaryFolder::ReadFile(source));

    m_Folder.WriteFile("dst", "old");
    // Moving a file onto an existing file replaces it: "old" gives way to "data".
    EXPECT_TRUE(MoveFileOrDirectory(source, m_Folder.PathOf("dst")));
    EXPECT_FALSE(IsPathCreated(source));
    EXPECT_EQ("data", TemporaryFolder::ReadFile(m_Folder.PathOf("dst")));

    // Never into an existing folder.
    m_Folder.WriteFile("tree/file", "t");
    ASSERT_TRUE(CreateDirectory(m_Folder.PathOf("other")));
    // The target folder is empty, and POSIX rename would replace an empty folder, so the refusal
    // has to come from a check made before the rename.
    EXPECT_FALSE(MoveFileOrDirectory(m_Folder.PathOf("tree"), m_Folder.PathOf("other")));
    EXPECT_TRUE(MoveFileOrDirectory(m_Folder.PathOf("tree"), m_Folder.PathOf("moved")));
    EXPECT_EQ("t", TemporaryFolder::ReadFile(m_Folder.PathOf("moved/file")));

    // A case-only rename of a file is a plain rename.
    EXPECT_TRUE(MoveFileOrDirectory(m_Folder.PathOf("dst"), m_Folder.PathOf("DST")));
    EXPECT_EQ("data", TemporaryFolder::ReadFile(m_Folder.PathOf("DST")));
}

// Regression: a case-only rename was let onto an existing folder; here 'Dir' and 'dir' are two
// folders and the rename would have replaced the empty one.
TEST_F(FileUtilities, CaseOnlyMoveOntoAnotherExistingFolderIsRefused)
{
    m_Folder.WriteFile("Dir/keep", "1");
    // Needs a disk that tells names apart by case, so that this is a second folder beside Dir.
    ASSERT_TRUE(CreateDirectory(m_Folder.PathOf("dir")));
    EXPECT_FALSE(MoveFileOrDirectory(m_Folder.PathOf("Dir"), m_Folder.PathOf("dir")));
    EXPECT_TRUE(IsFileCreated(m_Folder.PathOf("Dir/keep")));
    EXPECT_TRUE(IsDirectoryCreated(m_Folder.PathOf("dir")));
    // The same entry under both names may be renamed.
    EXPECT_TRUE(MoveFileOrDirectory(m_Folder.PathOf("Dir"), m_Folder.PathOf("Dir")));
}

TEST_F(FileUtilities, MoveReplaceFile)
{
    // MoveReplaceFile is for files: a folder as the source is refused with one logged error that
    // names it.
    ASSERT_TRUE(CreateDirectory(m_Folder.PathOf("folder")));
    {
        LogCapture log;
        EXPECT_FALSE(MoveReplaceFile(m_Folder.PathOf("folder"), m_Folder.PathOf("x")));
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(kLogTypeError, lines[0].type);
        EXPECT_TRUE(IsLoggedMessage(lines[0].text, "Path " + m_Folder.PathOf("folder") + " is a directory"))
            << lines[0].text;
    }

    const std::string from = m_Folder.WriteFile("new", "new");
    const std::string to = m_Folder.WriteFile("target", "old");
    EXPECT_TRUE(MoveReplaceFile(from, to));
    EXPECT_EQ("new", TemporaryFolder::ReadFile(to));
    EXPECT_FALSE(IsPathCreated(from));
}

TEST_F(FileUtilities, TemporaryNamesAndFolders)
{
    // With 0 attempts allowed nothing is tried, so the result is empty and the folder stays empty
    // too.
    EXPECT_EQ("", CreateUniqueTempDirectory(m_Folder.PathOf("t-"), 0));
    EXPECT_TRUE(IsDirectoryEmpty(m_Folder.Path()));

    const std::string made = CreateUniqueTempDirectory(m_Folder.PathOf("t-"), 3);
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(IsDirectoryCreated(made));
    // The name is the prefix followed by 32 generated characters.
    EXPECT_EQ(m_Folder.PathOf("t-").size() + 32, made.size());

    const std::string unique = GetUniqueTempPath(m_Folder.PathOf("p-"));
    EXPECT_EQ(0u, unique.find(m_Folder.PathOf("p-")));
    EXPECT_FALSE(IsPathCreated(unique));
    // Two calls with the same prefix give different names, although the first name was never
    // created on disk.
    EXPECT_NE(unique, GetUniqueTempPath(m_Folder.PathOf("p-")));
    EXPECT_EQ(0u, GetUniqueTempPathInProject().find("Temp/TavloTempFile-"));

    LogCapture log;
    // The parent folder is missing, so both attempts fail, and each logs one warning.
    EXPECT_EQ("", CreateUniqueTempDirectory(m_Folder.PathOf("missing/t-"), 2));
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(2u, lines.size());
    for (const LogCapture::Line& line : lines)
    {
        EXPECT_EQ(kLogTypeWarning, line.type);
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        EXPECT_EQ(0u,
                  line.text.rfind("Failed to create temporary cache directory '" + m_Folder.PathOf("missing/t-"), 0));
        // The generated name cannot be known beforehand, so the expected message is cut from the
        // line itself: up to the first quote, that quote, the prefix, 32 characters and the
        // closing quote. What is left to prove is that the logger's suffix follows directly after
        // it.
        EXPECT_TRUE(IsLoggedMessage(
            line.text, line.text.substr(0, line.text.find('\'') + 1 + m_Folder.PathOf("missing/t-").size() + 32 + 1)))
            << line.text;
    }
}

TEST_F(FileUtilities, DirectoryWritabilityProbeLeavesNothingBehind)
{
    // Listing the folder afterwards shows whether the check left a file of its own behind.
    EXPECT_TRUE(IsDirectoryWritable(m_Folder.Path()));
    std::set<std::string> contents;
    GetFolderContentsAtPath(m_Folder.Path(), contents);
    EXPECT_TRUE(contents.empty());
    EXPECT_FALSE(IsDirectoryWritable(m_Folder.PathOf("missing")));
}

TEST_F(FileUtilities, FolderListingsInEachPathMode)
{
    m_Folder.WriteFile("a/one", "1");
    m_Folder.WriteFile("a/sub/two", "2");
    const std::string a = m_Folder.PathOf("a");
    std::set<std::string> full, relative, deep;
    // Without a mode the paths come back in full, and the listing stays on one level: sub appears,
    // but sub/two does not.
    EXPECT_TRUE(GetFolderContentsAtPath(a, full));
    EXPECT_EQ((std::set<std::string>{a + "/one", a + "/sub"}), full);
    EXPECT_TRUE(GetFolderContentsAtPath(a, kFileEnumerationAll, relative, kFolderContentsRelativeToBase, a));
    EXPECT_EQ((std::set<std::string>{"one", "sub"}), relative);
    // The base is the parent of the listed folder, so the results keep the leading "a/". With the
    // folder itself as base, as above, they are bare names.
    EXPECT_TRUE(GetDeepFolderContentsAtPath(a, deep, kFolderContentsRelativeToBase, m_Folder.Path()));
    EXPECT_EQ((std::set<std::string>{"a/one", "a/sub", "a/sub/two"}), deep);

    const std::string previous = File::GetCurrentDirectory();
    File::SetCurrentDirectory(m_Folder.Path());
    std::set<std::string> fromCurrent;
    GetFolderContentsAtPath("a", fromCurrent, kFolderContentsRelativeToCurrentDirectory);
    EXPECT_EQ((std::set<std::string>{"a/one", "a/sub"}), fromCurrent);
    // The checks since the change are EXPECTs, which do not return early, so this restore is
    // reached even if they fail.
    File::SetCurrentDirectory(previous);
}

TEST_F(FileUtilities, ProjectRelativePathIgnoresCaseButKeepsIt)
{
    const std::string current = File::GetCurrentDirectory();
    // The upper-case copy matches the current folder apart from case. The part after it is
    // returned as given, so "Assets/File.txt" keeps its spelling.
    std::string upper = current;
    for (char& c : upper)
        c = char(toupper(c));
    EXPECT_EQ("Assets/File.txt", GetProjectRelativePath(current + "/Assets/File.txt"));
    EXPECT_EQ("Assets/File.txt", GetProjectRelativePath(upper + "/Assets/File.txt"));
    EXPECT_EQ("", GetProjectRelativePath("/elsewhere/x"));
    // The match must end at a separator: with /work/game as the current folder, /work/gamex/y lies
    // outside it and gives an empty result.
    EXPECT_EQ("", GetProjectRelativePath(current + "x/y"));
}

TEST_F(FileUtilities, SetupFileLimitsRaisesOnlyTheSoftLimit)
{
    struct rlimit before;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &before));
    // Runs in a child because the hard limit is lowered to 512 below, and an unprivileged process
    // could not raise it again.
    const int status = InChild(
        [&]
        {
            SetupFileLimits();
            struct rlimit after;
            getrlimit(RLIMIT_NOFILE, &after);
            if (after.rlim_max != before.rlim_max)
                return 1;
            // The soft limit rises to at least 10240 but not above the hard one. From 1024 with a
            // hard limit of 4096 the result is 4096, and a soft limit of 20000 under a higher hard
            // one stays 20000.
            rlim_t expected = before.rlim_cur > 10240 ? before.rlim_cur : 10240;
            if (before.rlim_max != RLIM_INFINITY && expected > before.rlim_max)
                expected = before.rlim_max;
            if (after.rlim_cur != expected)
                return 2;
            // A low soft and hard limit: the soft one rises to the hard one, which stays.
            struct rlimit low = {64, 512};
            if (setrlimit(RLIMIT_NOFILE, &low) != 0)
                return 3;
            SetupFileLimits();
            getrlimit(RLIMIT_NOFILE, &after);
            return after.rlim_cur == 512 && after.rlim_max == 512 ? 0 : 4;
        });
    EXPECT_EQ(0, status);
}

TEST_F(FileUtilities, ApplicationFoldersForwardToTheFileSystem)
{
    SetApplicationPath("/opt/game/Game.x86_64");
    EXPECT_EQ("/opt/game/Game.x86_64", GetApplicationPath());
    EXPECT_EQ("/opt/game", GetApplicationFolder());
    GetFileSystem().SetUserConfigFolder("/home/u/.config");
    EXPECT_EQ("/home/u/.config", GetUserConfigFolder());
    const std::string previous = File::GetCurrentDirectory();
    // CleanupClass empties the recorded current folder, so it is saved first and set again for the
    // tests that follow.
    File::CleanupClass();
    EXPECT_EQ("", File::GetCurrentDirectory());
    File::SetCurrentDirectory(previous);
    EXPECT_EQ(previous, File::GetCurrentDirectory());
}
} // namespace

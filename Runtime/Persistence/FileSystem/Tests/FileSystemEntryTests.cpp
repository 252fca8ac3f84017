/*
 * Exercises FileSystemEntry, FileAccessor and FileSystem on real files in a temporary folder. Path
 * tests cover copying, slash conversion and making paths absolute, and the listing tests compare
 * flat, deep and filtered results. The move tests put CopyingHandler between an entry and the
 * disk: it refuses a plain rename, which pushes Move onto its longer route of backing up the
 * destination, copying, deleting the source and dropping the backup. Its switches then fail one
 * step at a time, and each test checks both files, the ".bak" file and the log afterwards.
 */
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{
// The logged line is exactly message followed by the logger's own suffix (stack trace, file, line).
bool IsLoggedMessage(const std::string& line, const std::string& message)
{
    // The text after the message must begin with a newline or a space. For "abc", the line "abc\n"
    // passes, while "abc" alone and "abcd" do not.
    return line.compare(0, message.size(), message) == 0 && line.size() > message.size() &&
           (line[message.size()] == '\n' || line[message.size()] == ' ');
}

// The local disk, except that rename always asks for a copy, and the copy can be made to fail.
class CopyingHandler : public LocalFileSystemHandler
{
public:
    // Counts every call, including the backup and restore renames and those that are refused.
    int renames = 0;
    bool failCopy = false;
    // When false, renames reach the disk and their real error codes come back to Move.
    bool copyOnly = true;
    // Fails the rename that would bring a ".bak" file back, so the backup stays where it is.
    bool failRestore = false;
    bool failBackupDelete = false;
    std::string refuseDeleteOf; // this one path cannot be deleted, though a folder's contents go

    int Rename(const char* from, const char* to) override
    {
        ++renames;
        // The backup renames of the move itself go through.
        const std::string target(to);
        // The step is told from the names alone: renaming to "dst.bak" makes a backup, renaming
        // from "dst.bak" restores it. The size test also keeps size() - 4 from wrapping on short
        // paths.
        const bool backupStep = target.size() > 4 && target.compare(target.size() - 4, 4, ".bak") == 0;
        const std::string source(from);
        const bool restoreStep = source.size() > 4 && source.compare(source.size() - 4, 4, ".bak") == 0;
        if (copyOnly && !backupStep && !restoreStep)
            return kRenameNotPossibleHere;
        // An ordinary error code, unlike kRenameNotPossibleHere, so it reads as a failure and not
        // as a request to copy.
        if (restoreStep && failRestore)
            return EACCES;
        return LocalFileSystemHandler::Rename(from, to);
    }
    bool Delete(const char* path, bool recursive) override
    {
        const std::string p(path);
        // Imitates a folder that is emptied but cannot itself be removed: with recursive set, its
        // children are deleted before the call reports failure. A file has no children to list, so
        // it stays untouched.
        if (p == refuseDeleteOf)
        {
            std::vector<FileEntryInfo> children;
            if (recursive && LocalFileSystemHandler::Enumerate(path, children, false, kFileEnumerationAll))
                for (const FileEntryInfo& child : children)
                    LocalFileSystemHandler::Delete(child.path.c_str(), true);
            return false;
        }
        if (failBackupDelete && p.size() > 4 && p.compare(p.size() - 4, 4, ".bak") == 0)
            return false;
        return LocalFileSystemHandler::Delete(path, recursive);
    }
    bool Copy(const char* from, const char* to) override
    {
        if (failCopy)
        {
            // The whole copy is made and then reported as failed, so Move has something at the
            // destination that it must clear before restoring.
            LocalFileSystemHandler::Copy(from, to); // leaves a partial destination behind
            return false;
        }
        return LocalFileSystemHandler::Copy(from, to);
    }
};

using FileSystemEntryTest = TemporaryFolderTest;

// The path copy reads ahead of the terminator in chunks: a path ending just before an unmapped page
// must be copied whole, with nothing read from that page, at every length around the chunk size
// and the longest path, and a path one longer than that refused.
TEST(FileSystemEntryPath, PathsEndingAtAnUnmappedPageAreCopiedAtEveryLengthAndOverlongOnesRefused)
{
    // The page size is asked for at run time because mprotect works on whole pages.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    char* pages =
        static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, static_cast<void*>(pages));
    // With the second page made inaccessible, reading a single byte too far crashes the test and
    // cannot pass unnoticed.
    ASSERT_EQ(0, mprotect(pages + page, page, PROT_NONE));
    const size_t kMax = kMaxFileSystemPathLength;
    // The lengths sit on and next to multiples of 16, then on and next to the limit, where a
    // chunked copy changes between a full and a partial last step.
    for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(31), size_t(33), kMax - 16,
                          kMax - 15, kMax - 1, kMax, kMax + 1, kMax + 16})
    {
        SCOPED_TRACE(length);
        // Terminator on the page's last byte, so any read past it faults.
        char* path = pages + page - 1 - length;
        std::string expected;
        for (size_t k = 0; k < length; ++k)
        {
            // Puts a backslash at indexes 3, 10, 17 and so on, among changing letters, so a chunk
            // that was converted wrongly, skipped or shifted changes the result.
            path[k] = k % 7 == 3 ? '\\' : char('a' + k % 26);
            expected += path[k] == '\\' ? '/' : path[k];
        }
        path[length] = '\0';
        const FileSystemEntry entry(path);
        if (length <= kMax)
        {
            // Length 0 belongs here too: an empty path still gets a handler.
            EXPECT_EQ(expected, entry.Path());
            EXPECT_NE(nullptr, entry.Handler());
        }
        else
        {
            // An overlong path is dropped whole, not truncated, because a shortened path could
            // name a different file.
            EXPECT_STREQ("", entry.Path());
            EXPECT_EQ(nullptr, entry.Handler());
        }
    }
    munmap(pages, 2 * page);
}

TEST_F(FileSystemEntryTest, BackslashesBecomeSlashesAndQueriesWork)
{
    const std::string path = m_Folder.WriteFile("a/b", "abc");
    std::string windowsForm = path;
    // Every slash is turned, the leading one included, so the entry must restore the complete
    // absolute path.
    for (char& c : windowsForm)
        if (c == '/')
            c = '\\';
    const FileSystemEntry entry(windowsForm.c_str());
    EXPECT_EQ(path, entry.Path());
    EXPECT_TRUE(entry.Exists());
    EXPECT_FALSE(entry.IsDir());
    EXPECT_EQ(3u, entry.Size());
    EXPECT_TRUE(FileSystemEntry(m_Folder.PathOf("a").c_str()).FolderExists());
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("none").c_str()).Exists());
    // An empty entry has a handler but names nothing, so the query answers false.
    EXPECT_FALSE(FileSystemEntry("").Exists());
}

TEST_F(FileSystemEntryTest, AccessorKeepsItsOwnPosition)
{
    const std::string path = m_Folder.WriteFile("f", "0123456789");
    FileAccessor accessor;
    EXPECT_TRUE(accessor.Close()); // nothing open
    ASSERT_TRUE(accessor.Open(FileSystemEntry(path.c_str()), kReadPermission, kNormalBehavior));
    char buffer[8];
    uint64_t got = 0;
    // This form reads at the accessor's own position and advances it, here from 0 to 3.
    EXPECT_TRUE(accessor.Read(3, buffer, &got));
    EXPECT_EQ(3u, got);
    // The form with an explicit offset asks for 8 bytes at 7 of a 10-byte file. It gets 3 and
    // still succeeds, so callers must look at the count. The position stays at 3, which is why the
    // next read returns "34".
    EXPECT_TRUE(accessor.Read(uint64_t(7), uint64_t(8), buffer, &got));
    EXPECT_EQ(3u, got);
    EXPECT_EQ("789", std::string(buffer, 3));
    EXPECT_EQ(3u, accessor.Position());
    EXPECT_TRUE(accessor.Read(2, buffer, &got));
    EXPECT_EQ("34", std::string(buffer, 2));
    EXPECT_TRUE(accessor.Close());
    // A folder exists as an entry but cannot be opened as a file.
    EXPECT_FALSE(accessor.Open(FileSystemEntry(m_Folder.Path().c_str()), kReadPermission, kNormalBehavior));
}

TEST_F(FileSystemEntryTest, EnumerateListsFullPathsAndSkipsHiddenOnRequest)
{
    m_Folder.WriteFile("d/x", "1");
    m_Folder.WriteFile("d/.h", "1");
    m_Folder.WriteFile("d/s/y", "22");
    std::vector<FileEntryInfo> flat, deep, visible;
    EXPECT_TRUE(GetFileSystem().Enumerate(m_Folder.PathOf("d").c_str(), flat, false, kFileEnumerationAll));
    // The entries are x, .h and the folder s. The deep listing adds s/y for 4, and skipping hidden
    // names drops .h for 2.
    EXPECT_EQ(3u, flat.size());
    EXPECT_TRUE(GetFileSystem().Enumerate(m_Folder.PathOf("d").c_str(), deep, true, kFileEnumerationAll));
    ASSERT_EQ(4u, deep.size());
    bool sawY = false;
    for (const FileEntryInfo& e : deep)
        if (e.path == m_Folder.PathOf("d/s/y"))
            sawY = e.size == 2 && !e.isDirectory;
    EXPECT_TRUE(sawY);
    EXPECT_TRUE(GetFileSystem().Enumerate(m_Folder.PathOf("d").c_str(), visible, false, kFileEnumerationSkipHidden));
    EXPECT_EQ(2u, visible.size());
    std::vector<FileEntryInfo> none;
    // A folder that cannot be listed reports false, which tells it apart from an empty one.
    EXPECT_FALSE(GetFileSystem().Enumerate(m_Folder.PathOf("missing").c_str(), none, false, kFileEnumerationAll));
}

// A deep listing read its sub-folders' paths out of the listing it was growing, so a listing
// that moved in memory named entries under freed text.
TEST_F(FileSystemEntryTest, DeepEnumerateNamesEveryEntryOfManyNestedFolders)
{
    // Holds 120 paths: 20 folders and 5 files in each. Sets are compared because the order of a
    // listing is not part of the check.
    std::set<std::string> expected;
    for (int folder = 0; folder < 20; ++folder)
    {
        const std::string name = "d/folder-with-a-long-name-" + std::to_string(folder);
        expected.insert(m_Folder.PathOf(name));
        for (int file = 0; file < 5; ++file)
            expected.insert(m_Folder.WriteFile(name + "/file-" + std::to_string(file), "x"));
    }
    std::vector<FileEntryInfo> deep;
    ASSERT_TRUE(GetFileSystem().Enumerate(m_Folder.PathOf("d").c_str(), deep, true, kFileEnumerationAll));
    std::set<std::string> listed;
    for (const FileEntryInfo& e : deep)
        listed.insert(e.path);
    EXPECT_EQ(expected, listed);
}

TEST_F(FileSystemEntryTest, MoveByCopyingReplacesTheDestinationAndDropsTheBackup)
{
    CopyingHandler handler;
    const std::string from = m_Folder.WriteFile("tree/f", "new");
    const std::string to = m_Folder.WriteFile("dest/f", "old");
    const FileSystemEntry source(m_Folder.PathOf("tree").c_str(), handler);
    const FileSystemEntry destination(m_Folder.PathOf("dest").c_str(), handler);
    // Move first renames dest to dest.bak, which the handler lets through, then copies the tree,
    // and deletes the source and the backup once the copy has succeeded.
    EXPECT_TRUE(source.Move(destination, kCopyMoveReplaceExisting));
    EXPECT_EQ("new", TemporaryFolder::ReadFile(to));
    EXPECT_FALSE(source.Exists());
    // Leftovers are looked up through the routed file system, without the handler under test.
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("dest.bak").c_str()).Exists());
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("tree.tmp").c_str()).Exists());
}

TEST_F(FileSystemEntryTest, MoveWithoutFlagsReplacesAnExistingFile)
{
    // A move without flags onto an existing file failed; one rename replaces it, and a move that
    // has to copy writes over it.
    CopyingHandler copying;
    struct Case
    {
        const char* folder;
        FileSystemHandler* handler; // null: the entries are routed (the local disk renames)
    };
    const Case cases[] = {{"renamed", nullptr}, {"copied", &copying}};
    for (const Case& c : cases)
    {
        // Each case has its own folder, so the second does not meet files from the first, and the
        // folder name labels a failure.
        const std::string from = m_Folder.WriteFile(std::string(c.folder) + "/from", "new");
        // Longer than the new text on purpose: a copy that wrote over the file without shortening
        // it would leave "new contents", which the check below rejects.
        const std::string to = m_Folder.WriteFile(std::string(c.folder) + "/to", "old contents");
        const FileSystemEntry source =
            c.handler ? FileSystemEntry(from.c_str(), *c.handler) : FileSystemEntry(from.c_str());
        const FileSystemEntry destination =
            c.handler ? FileSystemEntry(to.c_str(), *c.handler) : FileSystemEntry(to.c_str());
        EXPECT_TRUE(source.Move(destination, kCopyMoveNone)) << c.folder;
        EXPECT_EQ("new", TemporaryFolder::ReadFile(to)) << c.folder;
        EXPECT_FALSE(FileSystemEntry(from.c_str()).Exists()) << c.folder;
        EXPECT_FALSE(FileSystemEntry((to + ".bak").c_str()).Exists()) << c.folder;
    }
}

TEST_F(FileSystemEntryTest, MoveWhoseSourceCannotBeDeletedPutsTheDestinationBack)
{
    // A replacing move deleted the ".bak" backup before it deleted the source, so a source that
    // could not be deleted failed the move with the new data at the destination and the old gone.
    struct Case
    {
        const char* folder;
        bool destinationUndeletable; // the copy cannot be removed again either: logged
    };
    for (const Case& c : {Case{"plain", false}, Case{"stuck", true}})
    {
        const std::string from = m_Folder.WriteFile(std::string(c.folder) + "/from", "new");
        const std::string to = m_Folder.WriteFile(std::string(c.folder) + "/to", "old contents");
        // Two handlers are needed because each can refuse only one path, and the stuck case
        // refuses both the source and the destination.
        CopyingHandler sourceHandler, destinationHandler;
        sourceHandler.refuseDeleteOf = from;
        if (c.destinationUndeletable)
            destinationHandler.refuseDeleteOf = to;
        // Created inside the loop, so the lines belong to this case alone.
        LogCapture log;
        EXPECT_FALSE(FileSystemEntry(from.c_str(), sourceHandler)
                         .Move(FileSystemEntry(to.c_str(), destinationHandler), kCopyMoveReplaceExisting))
            << c.folder;
        // Holds in the stuck case as well: the backup is put back over the copy that could not be
        // deleted, so only the failed cleanup is logged.
        EXPECT_EQ("old contents", TemporaryFolder::ReadFile(to)) << c.folder;
        EXPECT_EQ("new", TemporaryFolder::ReadFile(from)) << c.folder;
        EXPECT_FALSE(FileSystemEntry((to + ".bak").c_str()).Exists()) << c.folder;
        const std::vector<LogCapture::Line> lines = log.Lines();
        if (!c.destinationUndeletable)
        {
            // The streamed text is evaluated only when the check fails, and then the list has a
            // first line to show.
            EXPECT_TRUE(lines.empty()) << lines[0].text;
            continue;
        }
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(kLogTypeError, lines[0].type);
        EXPECT_TRUE(
            IsLoggedMessage(lines[0].text, "Unable to cleanup copied data after failed file move operation from '" +
                                               from + "' to '" + to + "'."))
            << lines[0].text;
    }
}

TEST_F(FileSystemEntryTest, FolderWhoseRemovalFailsAfterTheCopyIsCopiedBack)
{
    // A moved folder that could not be removed after its contents had gone lost those contents.
    CopyingHandler handler;
    m_Folder.WriteFile("tree/a", "A");
    m_Folder.WriteFile("tree/sub/b", "BB");
    const std::string tree = m_Folder.PathOf("tree");
    // Removing the tree will delete a and sub, then fail on the folder itself, so the only
    // remaining copy of the contents is at the destination.
    handler.refuseDeleteOf = tree;
    LogCapture log;
    EXPECT_FALSE(FileSystemEntry(tree.c_str(), handler)
                     .Move(FileSystemEntry(m_Folder.PathOf("dest").c_str(), handler), kCopyMoveNone));
    EXPECT_EQ("A", TemporaryFolder::ReadFile(tree + "/a"));
    EXPECT_EQ("BB", TemporaryFolder::ReadFile(tree + "/sub/b"));
    // The destination is kept after the contents are copied back, so both places hold the data
    // although the move reports failure.
    EXPECT_EQ("A", TemporaryFolder::ReadFile(m_Folder.PathOf("dest/a")));
    EXPECT_EQ(0u, log.Count());
}

TEST_F(FileSystemEntryTest, FailedCopyRollsTheBackupBack)
{
    CopyingHandler handler;
    handler.failCopy = true;
    const std::string from = m_Folder.WriteFile("src", "new");
    const std::string to = m_Folder.WriteFile("dst", "old");
    const FileSystemEntry source(from.c_str(), handler);
    // The old file is set aside as dst.bak, the copy leaves "new" at dst and reports failure, and
    // the rollback has to replace that with the old file.
    EXPECT_FALSE(source.Move(FileSystemEntry(to.c_str(), handler), kCopyMoveReplaceExisting));
    EXPECT_EQ("old", TemporaryFolder::ReadFile(to));
    EXPECT_EQ("new", TemporaryFolder::ReadFile(from));
    EXPECT_FALSE(FileSystemEntry(m_Folder.PathOf("dst.bak").c_str()).Exists());
}

TEST_F(FileSystemEntryTest, MoveReportsAFailedRollbackAndAnUndeletableBackup)
{
    CopyingHandler handler;
    handler.failCopy = true;
    // Together with the failed copy, this breaks the rollback too, so the old data can only be
    // found in the backup.
    handler.failRestore = true;
    const std::string from = m_Folder.WriteFile("src", "new");
    const std::string to = m_Folder.WriteFile("dst", "old");
    {
        LogCapture log;
        EXPECT_FALSE(FileSystemEntry(from.c_str(), handler)
                         .Move(FileSystemEntry(to.c_str(), handler), kCopyMoveReplaceExisting));
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(kLogTypeError, lines[0].type);
        // The message has to name the backup's path, since that file is then the only place with
        // the old contents.
        const std::string expected = "Error while rolling data back after failed file move operation from '" + from +
                                     "' to '" + to + "'. Backup is located at '" + to + ".bak'";
        EXPECT_TRUE(IsLoggedMessage(lines[0].text, expected)) << lines[0].text;
    }
    EXPECT_EQ("old", TemporaryFolder::ReadFile(to + ".bak")); // the data is still there

    // A new handler, so the copy and restore failures set above do not carry over.
    CopyingHandler keepsBackup;
    keepsBackup.failBackupDelete = true;
    const std::string a = m_Folder.WriteFile("a", "A");
    const std::string b = m_Folder.WriteFile("b", "B");
    LogCapture log;
    // A backup that cannot be deleted does not fail the move: the new data is in place and the
    // source is gone, so it is only logged.
    EXPECT_TRUE(FileSystemEntry(a.c_str(), keepsBackup)
                    .Move(FileSystemEntry(b.c_str(), keepsBackup), kCopyMoveReplaceExisting));
    EXPECT_EQ("A", TemporaryFolder::ReadFile(b));
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(IsLoggedMessage(lines[0].text,
                                "Unable to delete backup after file move operation from '" + a + "' to '" + b + "'."))
        << lines[0].text;
}

TEST_F(FileSystemEntryTest, RenameErrorsOtherThanCrossDeviceFailTheMove)
{
    CopyingHandler handler;
    // The disk's own rename now runs and fails because the folder "no" does not exist. That is not
    // a request to copy, so Move must stop there.
    handler.copyOnly = false;
    const std::string from = m_Folder.WriteFile("src", "x");
    EXPECT_FALSE(FileSystemEntry(from.c_str(), handler)
                     .Move(FileSystemEntry(m_Folder.PathOf("no/dst").c_str(), handler), kCopyMoveReplaceExisting));
    // One call means that nothing was retried, and no backup was made since there was no
    // destination to save.
    EXPECT_EQ(1, handler.renames);
    EXPECT_EQ("x", TemporaryFolder::ReadFile(from));
    EXPECT_FALSE(GetFileSystem().LastErrorMessage().empty());
}

TEST_F(FileSystemEntryTest, ToAbsoluteAndCurrentDirectory)
{
    FileSystem& fs = GetFileSystem();
    EXPECT_EQ("/a/b", fs.ToAbsolute("/a/b"));
    EXPECT_EQ(fs.CurrentDirectory() + "/rel", fs.ToAbsolute("rel"));
    // The call returns the directory it replaces. GetFileSystem is shared by the tests, so the old
    // value must be put back at the end.
    const std::string previous = fs.SetCurrentDirectory(m_Folder.Path());
    EXPECT_EQ(m_Folder.Path(), fs.CurrentDirectory());
    EXPECT_EQ(m_Folder.Path() + "/rel", fs.ToAbsolute("rel"));
    fs.SetCurrentDirectory(previous);
    EXPECT_EQ(previous, fs.CurrentDirectory());
}
TEST_F(FileSystemEntryTest, PathsAreMadeAbsoluteSafelyWhileTheCurrentDirectoryChanges)
{
    FileSystem& fs = GetFileSystem();
    const std::string previous = fs.CurrentDirectory();
    const std::string one = m_Folder.PathOf("one"), two = m_Folder.PathOf("two");
    // Writing a file creates the two folders that the loop below switches between.
    m_Folder.WriteFile("one/x", "");
    m_Folder.WriteFile("two/x", "");
    std::atomic<bool> stop{false};
    // Failures are only counted in the threads and checked once after they have joined.
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load())
            {
                const std::string a = fs.ToAbsolute("x");
                // A reader may see the directory from before the loop or either of the two new
                // ones. A mixture of two paths, or a partly written one, matches none of them.
                if (a != one + "/x" && a != two + "/x" && a != previous + "/x")
                    bad.fetch_add(1);
            }
        });
    for (int i = 0; i < 200; ++i)
        fs.SetCurrentDirectory(i % 2 ? one : two);
    // The threads must be joined before the locals they hold by reference go away.
    stop.store(true);
    for (auto& t : readers)
        t.join();
    fs.SetCurrentDirectory(previous);
    EXPECT_EQ(0, bad.load());
}
} // namespace

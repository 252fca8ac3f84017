/*
 * Google Test cases that drive an in-memory file system through its own path operations and
 * through FileAccessor handles opened on its entries. The fixture's helpers turn a path into an
 * entry, write or read a whole file through a short-lived handle, and list a folder as plain
 * strings. Google Test builds a new fixture for each test, so files never carry over between
 * tests, but inside a test they pile up and the order of the statements matters. Path lookup comes
 * first, then deletion, locking, shared copies, folder moves, caller-supplied memory and stale
 * handles.
 */
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/MemoryFile.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class MemoryFileSystemTest : public testing::Test
{
protected:
    MemoryFileSystem m_Fs{"mem:/"};

    FileSystemEntry Entry(const char* path) { return FileSystemEntry(path, m_Fs); }

    // The chain stops at the first step that fails, and a short write counts as a failure too. The
    // file need not exist: opening it for writing creates it.
    bool WriteText(const char* path, const std::string& text, FilePermission permission = kWritePermission)
    {
        FileAccessor file;
        uint64_t written = 0;
        return file.Open(Entry(path), permission, kNormalBehavior) && file.Write(text.size(), text.data(), &written) &&
               written == text.size() && file.Close();
    }

    // The marker text keeps a refused open apart from an empty file, which reads as "". The text
    // is cut to the count actually read, so a short read shows up as shorter text.
    std::string ReadText(const char* path)
    {
        FileAccessor file;
        if (!file.Open(Entry(path), kReadPermission, kNormalBehavior))
            return "<refused>";
        std::string text(size_t(file.Size()), '\0');
        uint64_t got = 0;
        file.Read(0, text.size(), text.data(), &got);
        text.resize(size_t(got));
        return text;
    }

    // Folders get a trailing "/" so that expected lists can tell them from files. The order is
    // kept as Enumerate gives it, so comparing lists checks the sorting too. A refused listing
    // fails the test here, which is why the missing folder is tried on Enumerate directly.
    std::vector<std::string> List(const char* path, bool recursive = false)
    {
        std::vector<FileEntryInfo> entries;
        EXPECT_TRUE(m_Fs.Enumerate(path, entries, recursive, kFileEnumerationAll));
        std::vector<std::string> paths;
        for (const FileEntryInfo& entry : entries)
            paths.push_back(entry.path + (entry.isDirectory ? "/" : ""));
        return paths;
    }
};
} // namespace

TEST_F(MemoryFileSystemTest, PathsAreCaseInsensitiveAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(m_Fs.CreateAsDir("mem:/Dir"));
    ASSERT_TRUE(WriteText("mem:/Dir/File.TXT", "hello"));
    ASSERT_TRUE(WriteText("mem:/dir-x", "sibling"));
    EXPECT_EQ(ReadText("mem:/dir/file.txt"), "hello");
    EXPECT_EQ(ReadText("x/mem:/DIR/file.txt"), "hello"); // the root may appear anywhere
    // "dir-x" shares the leading letters but is not below the folder: only keys starting with
    // "dir/" are.
    EXPECT_EQ(List("mem:/dir"), std::vector<std::string>{"mem:/Dir/File.TXT"});
    // Asked without the root, the listing leaves the root out of its results as well.
    EXPECT_EQ(List("dir"), std::vector<std::string>{"Dir/File.TXT"});
    // Keys in byte order: "-" sorts before "/".
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/Dir/", "mem:/dir-x", "mem:/Dir/File.TXT"}));
    EXPECT_EQ(List("mem:/"), (std::vector<std::string>{"mem:/Dir/", "mem:/dir-x"}));
    std::vector<FileEntryInfo> none;
    EXPECT_FALSE(m_Fs.Enumerate("mem:/missing", none, false, kFileEnumerationAll));

    EXPECT_TRUE(m_Fs.CanHandle("a/mem:/b"));
    EXPECT_FALSE(m_Fs.CanHandle("/data/b"));
    EXPECT_EQ(m_Fs.ToAbsolute("a/b"), "mem:/a/b");
    EXPECT_EQ(m_Fs.Size("MEM:/dir/file.txt"), 0u); // "MEM:" is not the root: another path
    EXPECT_EQ(m_Fs.Size("mem:/dir/FILE.txt"), 5u);
    EXPECT_TRUE(m_Fs.IsDir("mem:/dir/"));
    std::string parent;
    // The parent comes from the text passed in, not from the stored spelling, so it is "mem:/dir"
    // although the folder was created as "Dir".
    EXPECT_TRUE(m_Fs.Parent("mem:/dir/file.txt", parent));
    EXPECT_EQ(parent, "mem:/dir");
    EXPECT_FALSE(m_Fs.Exists("mem:/a")); // no implicit parents
    ASSERT_TRUE(WriteText("mem:/a/b/c", "deep"));
    EXPECT_FALSE(m_Fs.Exists("mem:/a/b"));
}

TEST_F(MemoryFileSystemTest, DeleteRefusesTheRootAndNonEmptyFolders)
{
    ASSERT_TRUE(m_Fs.CreateAsDir("dir"));
    // In byte order "-" and "." both sort before "/", so these two siblings lie between "dir" and
    // "dir/a". A recursive delete that took a run of neighbouring keys, or everything starting
    // with "dir", would remove them as well.
    ASSERT_TRUE(WriteText("mem:/dir-x", "1"));
    ASSERT_TRUE(WriteText("mem:/dir.txt", "2"));
    EXPECT_FALSE(m_Fs.Delete("mem:/", true));
    EXPECT_FALSE(m_Fs.Delete("", true));
    EXPECT_TRUE(m_Fs.Delete("mem:/dir", false));
    EXPECT_TRUE(m_Fs.Exists("mem:/dir-x"));
    ASSERT_TRUE(m_Fs.CreateAsDir("dir"));
    ASSERT_TRUE(WriteText("mem:/dir/a", "3"));
    EXPECT_FALSE(m_Fs.Delete("mem:/dir", false));
    EXPECT_TRUE(m_Fs.Delete("mem:/dir", true));
    EXPECT_FALSE(m_Fs.Exists("mem:/dir/a"));
    EXPECT_TRUE(m_Fs.Exists("mem:/dir.txt"));
    EXPECT_FALSE(m_Fs.Delete("mem:/dir", true));
}

TEST_F(MemoryFileSystemTest, OneWriterAndNoReaderWhileWriting)
{
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(Entry("mem:/f"), kWritePermission, kNormalBehavior));
    EXPECT_TRUE(m_Fs.IsLocked("mem:/f"));
    FileAccessor second;
    // The other spelling reaches the same file, so the lock belongs to the file and not to the
    // path text used to open it.
    EXPECT_FALSE(second.Open(Entry("mem:/F"), kReadWritePermission, kNormalBehavior));
    EXPECT_FALSE(second.Open(Entry("mem:/f"), kReadPermission, kNormalBehavior));
    writer.Close();
    EXPECT_FALSE(m_Fs.IsLocked("mem:/f"));
    ASSERT_TRUE(WriteText("mem:/f", "abc"));
    ASSERT_TRUE(WriteText("mem:/f", "def", kAppendPermission));
    EXPECT_EQ(ReadText("mem:/f"), "abcdef");

    // A reader does not keep a writer out, and the last close unlocks.
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(Entry("mem:/f"), kReadPermission, kNormalBehavior));
    // Order matters: a writer may join an open reader, while a reader was refused above once a
    // writer was there.
    ASSERT_TRUE(writer.Open(Entry("mem:/f"), kReadWritePermission, kNormalBehavior));
    reader.Close();
    EXPECT_TRUE(m_Fs.IsLocked("mem:/f"));
    writer.Close();
    EXPECT_FALSE(m_Fs.IsLocked("mem:/f"));
}

TEST_F(MemoryFileSystemTest, CopiesAreIndependentAndBothSidesReopen)
{
    // Regression: the source of a copy was not marked shared, so writing it changed the copy, and
    // its lock was released only at reference count 1, which a shared store never reaches.
    ASSERT_TRUE(WriteText("mem:/a", "original"));
    ASSERT_TRUE(m_Fs.Copy("mem:/a", "mem:/b"));
    // Both paths share one store after the copy, hence two references. The first write to either
    // side must give that side a store of its own.
    EXPECT_EQ(m_Fs.GetFileRefCount("mem:/a"), 2u);
    ASSERT_TRUE(WriteText("mem:/a", "changed a"));
    EXPECT_FALSE(m_Fs.IsLocked("mem:/a"));
    EXPECT_EQ(ReadText("mem:/b"), "original");
    ASSERT_TRUE(WriteText("mem:/b", "changed b"));
    EXPECT_EQ(ReadText("mem:/a"), "changed a");
    EXPECT_EQ(ReadText("mem:/b"), "changed b");
    ASSERT_TRUE(WriteText("mem:/a", "again"));
    EXPECT_EQ(m_Fs.GetFileRefCount("mem:/a"), 1u);

    FileAccessor writer;
    ASSERT_TRUE(writer.Open(Entry("mem:/a"), kWritePermission, kNormalBehavior));
    EXPECT_FALSE(m_Fs.Copy("mem:/a", "mem:/c")); // not while written
    EXPECT_FALSE(m_Fs.Copy("mem:/missing", "mem:/c"));
}

TEST_F(MemoryFileSystemTest, MovingAFolderCarriesEverythingBelowIt)
{
    ASSERT_TRUE(m_Fs.CreateAsDir("d"));
    ASSERT_TRUE(WriteText("mem:/d/x", "x"));
    // "d/y" is never created as a folder, yet the file below it has to move along with "d".
    ASSERT_TRUE(WriteText("mem:/d/y/z", "z"));
    {
        // The inner scope ends the handle's life before the rename is tried again; while it is
        // open for writing, the whole folder move is refused and nothing below has moved.
        FileAccessor open;
        ASSERT_TRUE(open.Open(Entry("mem:/d/x"), kWritePermission, kNormalBehavior));
        EXPECT_NE(m_Fs.Rename("mem:/d", "mem:/e"), 0);
        EXPECT_TRUE(m_Fs.Exists("mem:/d/y/z"));
    }
    ASSERT_TRUE(WriteText("mem:/d/x", "x"));
    EXPECT_EQ(m_Fs.Rename("mem:/d", "mem:/e"), 0);
    EXPECT_EQ(ReadText("mem:/e/x"), "x");
    EXPECT_EQ(ReadText("mem:/e/y/z"), "z");
    EXPECT_FALSE(m_Fs.Exists("mem:/d"));
    EXPECT_FALSE(m_Fs.Exists("mem:/d/y/z"));
    EXPECT_TRUE(m_Fs.IsDir("mem:/e"));
    EXPECT_NE(m_Fs.Rename("mem:/e/x", "mem:/e"), 0); // onto a folder
    EXPECT_NE(m_Fs.Rename("mem:/nothing", "mem:/f"), 0);
}

TEST_F(MemoryFileSystemTest, DataHandedOverInOnePiece)
{
    // The array has 13 bytes with its terminator; only the 12 characters are handed over. The file
    // uses this memory in place, as the equal pointers show, so it is deleted before the array
    // goes out of scope.
    char block[] = "in one piece";
    ASSERT_TRUE(m_Fs.CreateFileFromData("mem:/blob", block, 12, false));
    void* view = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(m_Fs.LockFileData("mem:/blob", &view, &size));
    EXPECT_EQ(view, static_cast<void*>(block));
    EXPECT_EQ(size, 12u);
    EXPECT_TRUE(m_Fs.UnlockFileData("mem:/blob", view));
    EXPECT_FALSE(m_Fs.LockFileData("mem:/", &view, &size)); // a folder has no data
    EXPECT_FALSE(m_Fs.IsEmpty());
    EXPECT_TRUE(m_Fs.Delete("mem:/blob", false));
    // The root does not count as content.
    EXPECT_TRUE(m_Fs.IsEmpty());

    // An entry over a block of memory, without any file system.
    char bytes[] = "abcdefgh";
    FileAccessor file;
    ASSERT_TRUE(file.Open(MemoryFile::CreateFileSystemEntry(kMemFile, kReadPermission, bytes, 8, false), kReadPermission,
                          kNormalBehavior));
    EXPECT_EQ(file.Size(), 8u);
    // Offsets from the end count backwards: 8 - 3 puts the position at 5, where "fgh" starts.
    ASSERT_TRUE(file.Seek(3, kFileOriginEnd));
    char tail[4] = {};
    uint64_t got = 0;
    EXPECT_TRUE(file.Read(3, tail, &got));
    EXPECT_EQ(std::string(tail, size_t(got)), "fgh");
    EXPECT_TRUE(file.Close());
}

TEST_F(MemoryFileSystemTest, ClosingAHandleOfAReplacedFileLeavesTheNewFileLocked)
{
    // Closing a handle looked its node up by path, so a handle of a deleted or moved file unlocked
    // the new file made under the same path and let a second writer in.
    struct Case
    {
        const char* name;
        // Lambdas that capture nothing convert to this plain function pointer, so the file system
        // is passed in as an argument.
        bool (*takeAway)(MemoryFileSystem&);
    };
    const Case cases[] = {
        {"deleted", [](MemoryFileSystem& fs) { return fs.Delete("mem:/f", false); }},
        {"moved", [](MemoryFileSystem& fs) { return fs.Rename("mem:/f", "mem:/g") == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteText("mem:/f", "old"));
        FileAccessor oldWriter;
        ASSERT_TRUE(oldWriter.Open(Entry("mem:/f"), kReadWritePermission, kNormalBehavior));
        // Unlike the folder move above, deleting or renaming the file itself succeeds while a
        // writer has it open.
        ASSERT_TRUE(c.takeAway(m_Fs));
        FileAccessor newWriter;
        // The path is free again, so this creates a second file with its own lock while the old
        // handle is still open.
        ASSERT_TRUE(newWriter.Open(Entry("mem:/f"), kWritePermission, kNormalBehavior));
        uint64_t written = 0;
        ASSERT_TRUE(newWriter.Write(3, "new", &written));

        EXPECT_TRUE(oldWriter.Close());
        EXPECT_TRUE(m_Fs.IsLocked("mem:/f"));
        FileAccessor intruder;
        EXPECT_FALSE(intruder.Open(Entry("mem:/f"), kWritePermission, kNormalBehavior));
        EXPECT_FALSE(intruder.Open(Entry("mem:/f"), kReadPermission, kNormalBehavior));

        EXPECT_TRUE(newWriter.Close());
        EXPECT_FALSE(m_Fs.IsLocked("mem:/f"));
        EXPECT_EQ(ReadText("mem:/f"), "new");
        // Clears both paths for the next case. "mem:/g" exists only after the move, so the results
        // are not checked.
        m_Fs.Delete("mem:/f", false);
        m_Fs.Delete("mem:/g", false);
    }
}

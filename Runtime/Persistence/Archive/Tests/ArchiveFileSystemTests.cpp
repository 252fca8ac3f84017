#include "Runtime/Persistence/Archive/ArchiveFileSystem.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

using archivetest::Bytes;
using archivetest::NodeData;
using archivetest::CurrentOptions;
using archivetest::WriteCurrentArchive;
using archivetest::MakeText;

namespace
{
std::string WriteArchive(const TemporaryFolder& folder, const std::string& name, const std::vector<NodeData>& nodes)
{
    const Bytes bytes = WriteCurrentArchive(nodes, CurrentOptions());
    const std::string path = folder.PathOf(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

Bytes NodeText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Whole contents through the handler's open file, or "<closed>" when it does not open.
std::string ReadAll(FileSystemHandler& handler, const char* path)
{
    const intptr_t handle = handler.Open(path, kReadPermission);
    if (handle == -1)
        return "<closed>";
    std::string out(size_t(handler.FileSize(handle)), '\0');
    size_t got = 0;
    const bool ok = handler.Read(handle, 0, out.data(), out.size(), got);
    handler.Close(handle);
    out.resize(got);
    return ok ? out : "<failed>";
}

std::vector<std::string> Listed(ArchiveFileSystem& fs, const char* path, bool recursive, bool* found = nullptr,
                                FileEnumerationFlag flags = kFileEnumerationAll)
{
    std::vector<FileEntryInfo> entries;
    const bool ok = fs.Enumerate(path, entries, recursive, flags);
    if (found)
        *found = ok;
    std::vector<std::string> paths;
    for (const FileEntryInfo& entry : entries)
        paths.push_back(entry.path + (entry.isDirectory ? "/" : ""));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<NodeData> TreeNodes()
{
    return {{"level0", NodeText("level zero")},     {"dir", {}, 1},           {"dir/a", NodeText("A")},
            {"dir/sub", {}, 1},                 {"dir/sub/b", NodeText("B")}, {"dir-x", NodeText("X")},
            {"dir.txt", NodeText("T")},             {"dir/.hidden", NodeText("H")}, {"dir/old.TMP", NodeText("O")}};
}

class ArchiveFileSystemTest : public TemporaryFolderTest
{
};
} // namespace

TEST_F(ArchiveFileSystemTest, ItemPathSkipsTheMountPointAndOneSlash)
{
    ArchiveFileSystem fs("data/");
    EXPECT_EQ(fs.MountPoint(), "data");
    ASSERT_TRUE(fs.MountArchive(WriteArchive(m_Folder, "a.tavlo3d", TreeNodes()).c_str(), nullptr));

    const struct
    {
        const char* path;
        bool found;
    } cases[] = {{"data/level0", true}, {"datalevel0", true}, {"level0", true},     {"/level0", true},
                 {"data//level0", false}, {"Data/level0", false}, {"data/LEVEL0", false}, {"x/data/level0", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fs.Exists(c.path), c.found);
        EXPECT_EQ(ReadAll(fs, c.path), c.found ? "level zero" : "<closed>");
        EXPECT_EQ(fs.Size(c.path), c.found ? 10u : 0u);
    }
    EXPECT_TRUE(fs.CanHandle("x/data/y"));
    EXPECT_FALSE(fs.CanHandle("x/dat/y"));
    EXPECT_TRUE(fs.IsAbsoluteFilePath("data/x"));
    EXPECT_FALSE(fs.IsAbsoluteFilePath("x/data"));
    EXPECT_TRUE(fs.IsDir("data/dir"));
    EXPECT_FALSE(fs.IsDir("data/dir/a"));
    EXPECT_EQ(fs.ToAbsolute("data/a"), "data/data/a");

    // Read-only: no write opens, no changes.
    EXPECT_EQ(fs.Open("data/level0", kWritePermission), -1);
    EXPECT_EQ(fs.Open("data/level0", kReadWritePermission), -1);
    EXPECT_FALSE(fs.Delete("data/level0", false));
    EXPECT_FALSE(fs.CreateAsFile("data/new"));
    EXPECT_TRUE(fs.Exists("data/level0"));
}

TEST_F(ArchiveFileSystemTest, EnumerateListsOnlyTheDirectorysEntries)
{
    ArchiveFileSystem fs("data");
    ASSERT_TRUE(fs.MountArchive(WriteArchive(m_Folder, "a.tavlo3d", TreeNodes()).c_str(), nullptr));

    EXPECT_EQ(Listed(fs, "dir", false), (std::vector<std::string>{"dir/.hidden", "dir/a", "dir/old.TMP", "dir/sub/"}));
    EXPECT_EQ(Listed(fs, "dir/", true),
              (std::vector<std::string>{"dir/.hidden", "dir/a", "dir/old.TMP", "dir/sub/", "dir/sub/b"}));
    EXPECT_EQ(Listed(fs, "data/dir", false),
              (std::vector<std::string>{"data/dir/.hidden", "data/dir/a", "data/dir/old.TMP", "data/dir/sub/"}));
    EXPECT_EQ(Listed(fs, "", false), (std::vector<std::string>{"dir-x", "dir.txt", "dir/", "level0"}));
    EXPECT_EQ(Listed(fs, "", true).size(), TreeNodes().size());

    bool found = true;
    EXPECT_TRUE(Listed(fs, "nothing", false, &found).empty());
    EXPECT_FALSE(found);
    EXPECT_TRUE(Listed(fs, "dir/sub/b", false, &found).empty());
    EXPECT_TRUE(found);

    const FileEnumerationFlag skipSystemAndTemporary =
        FileEnumerationFlag(kFileEnumerationSkipSystem | kFileEnumerationSkipTemporary);
    EXPECT_EQ(Listed(fs, "dir", false, nullptr, skipSystemAndTemporary), (std::vector<std::string>{"dir/a", "dir/sub/"}));
    EXPECT_EQ(Listed(fs, "dir", false, nullptr, kFileEnumerationSkipFiles), (std::vector<std::string>{"dir/sub/"}));
    EXPECT_EQ(Listed(fs, "dir", false, nullptr, kFileEnumerationSkipFolders).size(), 3u);
}

TEST_F(ArchiveFileSystemTest, UnmountWhileOpenKeepsTheOpenFileReadable)
{
    ArchiveFileSystem fs("data");
    const Bytes big = MakeText(400000);
    const std::string path = WriteArchive(m_Folder, "a.tavlo3d", {{"big", big}});
    ASSERT_TRUE(fs.MountArchive(path.c_str(), nullptr));
    EXPECT_FALSE(fs.MountArchive(path.c_str(), "other/")) << "the same path mounts once";

    const intptr_t handle = fs.Open("big", kReadPermission);
    ASSERT_NE(handle, -1);
    EXPECT_TRUE(fs.UnmountArchive(path.c_str()));
    EXPECT_FALSE(fs.UnmountArchive(path.c_str()));
    EXPECT_FALSE(fs.HasMountedArchives());
    EXPECT_EQ(fs.Open("big", kReadPermission), -1);

    Bytes bytes(big.size());
    size_t got = 0;
    EXPECT_TRUE(fs.Read(handle, 0, bytes.data(), bytes.size(), got));
    EXPECT_EQ(got, bytes.size());
    EXPECT_TRUE(bytes == big);
    EXPECT_TRUE(fs.Close(handle));
}

// Unmounting one archive used to erase every item of its names, hiding another archive's file.
TEST_F(ArchiveFileSystemTest, UnmountingOneArchiveKeepsAnothersItemOfTheSameName)
{
    const std::string first = WriteArchive(m_Folder, "1", {{"shared", NodeText("first")}, {"only1", NodeText("o1")}});
    const std::string second = WriteArchive(m_Folder, "2", {{"shared", NodeText("second")}, {"shared", NodeText("second-late")}});
    for (const bool unmountLater : {true, false})
    {
        SCOPED_TRACE(unmountLater);
        ArchiveFileSystem fs("archive:/");
        ASSERT_TRUE(fs.MountArchive(first.c_str(), nullptr));
        ASSERT_TRUE(fs.MountArchive(second.c_str(), nullptr));
        EXPECT_EQ(ReadAll(fs, "archive:/shared"), "second-late") << "later archive, then later node, wins";

        ASSERT_TRUE(fs.UnmountArchive((unmountLater ? second : first).c_str()));
        EXPECT_EQ(ReadAll(fs, "archive:/shared"), unmountLater ? "first" : "second-late");
        EXPECT_EQ(fs.Exists("only1"), unmountLater);
        EXPECT_TRUE(fs.HasMountedArchives());
    }
}

TEST_F(ArchiveFileSystemTest, CallerOwnedReaderUsesItsMountPrefix)
{
    const std::string path = WriteArchive(m_Folder, "bundle", {{"CAB-1", NodeText("cab")}});
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    reader->MakeStorageUnused();
    reader->SetMountPrefix("bundles/one/");
    {
        ArchiveFileSystem fs("archive:/");
        ASSERT_TRUE(fs.MountArchive(reader));
        EXPECT_EQ(ReadAll(fs, "archive:/bundles/one/CAB-1"), "cab");
        EXPECT_FALSE(fs.Exists("archive:/CAB-1"));
        EXPECT_TRUE(fs.UnmountArchive(reader));
        EXPECT_FALSE(fs.Exists("archive:/bundles/one/CAB-1"));
        ASSERT_TRUE(fs.MountArchive(reader));
    }
    // The file system never released the caller's reference.
    EXPECT_EQ(reader->GetRefCount(), 1u);
    reader->Release();
}

TEST_F(ArchiveFileSystemTest, MountsFromMemoryAreNumberedAndRemovedOneByOne)
{
    const Bytes a = WriteCurrentArchive({{"fromA", NodeText("a")}}, CurrentOptions());
    const Bytes b = WriteCurrentArchive({{"fromB", NodeText("b")}}, CurrentOptions());
    const Bytes broken(100, 7);
    ArchiveFileSystem fs("");
    ASSERT_TRUE(fs.MountArchiveFromMemory(a.data(), a.size(), false));
    EXPECT_FALSE(fs.MountArchiveFromMemory(a.data(), a.size(), false)) << "one mount per address";
    ASSERT_TRUE(fs.MountArchiveFromMemory(b.data(), b.size(), false));
    EXPECT_FALSE(fs.MountArchiveFromMemory(broken.data(), broken.size(), false));

    MemoryFileSystem* memory = fs.GetMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_FALSE(memory->Exists("memarchive1")) << "a refused mount leaves no memory file";
    EXPECT_FALSE(memory->Exists("memarchive3"));
    EXPECT_EQ(ReadAll(fs, "fromA"), "a");
    EXPECT_EQ(ReadAll(fs, "fromB"), "b");

    EXPECT_TRUE(fs.UnmountArchiveFromMemory(a.data()));
    EXPECT_FALSE(fs.UnmountArchiveFromMemory(a.data()));
    EXPECT_FALSE(memory->Exists("memarchive0"));
    EXPECT_TRUE(memory->Exists("memarchive2"));
    EXPECT_FALSE(fs.Exists("fromA"));
    EXPECT_EQ(ReadAll(fs, "fromB"), "b");
}

TEST_F(ArchiveFileSystemTest, BrokenArchiveIsNotMounted)
{
    ArchiveFileSystem fs("data");
    EXPECT_FALSE(fs.MountArchive(m_Folder.WriteFile("junk", "not an archive at all").c_str(), nullptr));
    EXPECT_FALSE(fs.MountArchive(m_Folder.PathOf("missing").c_str(), nullptr));
    EXPECT_FALSE(fs.HasMountedArchives());
}

TEST_F(ArchiveFileSystemTest, ReadsThroughTheGlobalFileSystemWhileArchivesComeAndGo)
{
    const std::string stable = WriteArchive(m_Folder, "stable", {{"stable", MakeText(70000, 5)}});
    const std::string churn = WriteArchive(m_Folder, "churn", {{"churn", NodeText("c")}, {"stable", NodeText("shadow")}});
    const std::string mountPoint = m_Folder.PathOf("mnt");
    ArchiveFileSystem fs(mountPoint.c_str());
    ASSERT_TRUE(fs.MountArchive(stable.c_str(), nullptr));
    ASSERT_TRUE(GetFileSystem().MountHandler(&fs));

    const std::string stablePath = mountPoint + "/stable";
    const Bytes expected = MakeText(70000, 5);
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
    {
        readers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
            {
                FileAccessor file;
                if (!file.Open(stablePath.c_str(), kReadPermission, kNormalBehavior))
                {
                    ++failures;
                    continue;
                }
                Bytes got(size_t(file.Size()));
                uint64_t read = 0;
                // Either archive's node may answer while the shadowing one comes and goes.
                if (!file.Read(got.size(), got.data(), &read) || read != got.size() ||
                    (got != expected && got != NodeText("shadow")))
                    ++failures;
            }
        });
    }
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_TRUE(fs.MountArchive(churn.c_str(), nullptr));
        EXPECT_TRUE(fs.UnmountArchive(churn.c_str()));
    }
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    FileAccessor file;
    ASSERT_TRUE(file.Open(stablePath.c_str(), kReadPermission, kNormalBehavior));
    EXPECT_EQ(file.Size(), expected.size());
    file.Close();
    EXPECT_TRUE(GetFileSystem().UnmountHandler(&fs));
}

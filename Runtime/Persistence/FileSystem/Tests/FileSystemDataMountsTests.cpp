/*
 * Checks how FileSystem picks a handler for a path once a data archive or the memory file system
 * is mounted. The archive tests build a real folder and archive, mount both, and read files back
 * through whichever handler the path is routed to, with LogCapture watching what mounting reports.
 * The memory test compares handler pointers while it mounts and unmounts, which shows that the
 * mount is counted per user.
 */
#include "Runtime/Persistence/Archive/ArchiveFileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using archivetest::Bytes;
using archivetest::NodeData;
using archivetest::CurrentOptions;
using archivetest::WriteCurrentArchive;

namespace
{
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Whole contents through whatever the file system routes path to, or "<closed>".
std::string ReadRouted(FileSystem& fs, const std::string& path)
{
    // The same path is used to choose the handler and to open the file, so the result shows the
    // routing as well as the contents.
    intptr_t handle = -1;
    FileIOHandler* io = fs.GetHandlerForPath(path.c_str())->OpenFile(path.c_str(), kReadPermission, handle);
    if (io == nullptr)
        return "<closed>";
    std::string out(size_t(io->FileSize(handle)), '\0');
    size_t got = 0;
    io->Read(handle, 0, out.data(), out.size(), got);
    io->Close(handle);
    // Cut to the bytes really read, so a short read shows up as a mismatch and not as trailing
    // zeros.
    out.resize(got);
    return out;
}

class DataArchiveMountTest : public TemporaryFolderTest
{
protected:
    // std::ofstream creates no folders, so a test has to put a loose file under Data before it
    // calls this.
    void WriteDataArchive(const std::vector<NodeData>& nodes)
    {
        const Bytes bytes = WriteCurrentArchive(nodes, CurrentOptions());
        std::ofstream out(m_Archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    LogCapture m_Log;
    // Declared before m_Archive, whose initializer uses it; members are initialized in declaration
    // order.
    std::string m_Data = m_Folder.PathOf("Data");
    std::string m_Archive = m_Data + "/data.tavlo3d";
};
} // namespace

TEST_F(DataArchiveMountTest, ArchiveAnswersBeforeTheLooseFiles)
{
    m_Folder.WriteFile("Data/disk-only", "disk");
    m_Folder.WriteFile("Data/both", "disk copy");
    WriteDataArchive({{"archive-only", Text("archive")}, {"both", Text("archive copy")}});

    FileSystem fs;
    fs.MountDataFolderFileSystem(m_Data, m_Archive);
    ASSERT_NE(fs.DataArchiveFileSystem(), nullptr);
    EXPECT_EQ(ReadRouted(fs, m_Data + "/archive-only"), "archive");
    EXPECT_EQ(ReadRouted(fs, m_Data + "/disk-only"), "disk");
    EXPECT_EQ(ReadRouted(fs, m_Data + "/both"), "archive copy");
    EXPECT_EQ(ReadRouted(fs, m_Data + "/neither"), "<closed>");
    // The handler found for one path is asked about another that only the archive holds, so it
    // answers for the archive as a whole.
    EXPECT_TRUE(fs.GetHandlerForPath((m_Data + "/both").c_str())->Exists((m_Data + "/archive-only").c_str()));
    EXPECT_EQ(m_Log.Count(), 0u);

    // A second mount is refused with a message and leaves the first archive object in place, still
    // serving its files.
    ArchiveFileSystem* first = fs.DataArchiveFileSystem();
    fs.MountDataFolderFileSystem(m_Data, m_Archive);
    EXPECT_EQ(m_Log.Text(), "Player data archive is already mounted!\n");
    EXPECT_EQ(fs.DataArchiveFileSystem(), first);
    EXPECT_EQ(ReadRouted(fs, m_Data + "/both"), "archive copy");
}

TEST_F(DataArchiveMountTest, MissingOrBrokenArchiveLeavesTheDiskServing)
{
    m_Folder.WriteFile("Data/both", "disk copy");
    FileSystem fs;
    // Kept to show by pointer that neither failed mount changed the routing.
    FileSystemHandler* before = fs.GetHandlerForPath((m_Data + "/both").c_str());
    fs.MountDataFolderFileSystem(m_Data, m_Archive);
    EXPECT_EQ(m_Log.Count(), 0u) << "no archive is no error";

    m_Folder.WriteFile("Data/data.tavlo3d", "this is no archive");
    fs.MountDataFolderFileSystem(m_Data, m_Archive);
    // At least one line, since opening the broken file may log its own messages first; only the
    // last line is compared.
    ASSERT_GE(m_Log.Count(), 1u);
    EXPECT_EQ(m_Log.Lines().back().type, kLogTypeConsole);
    EXPECT_EQ(m_Log.Lines().back().text, "Failed to install Player data archive: " + m_Archive + "!\n");
    EXPECT_EQ(fs.DataArchiveFileSystem(), nullptr);
    EXPECT_EQ(fs.GetHandlerForPath((m_Data + "/both").c_str()), before);
    EXPECT_EQ(ReadRouted(fs, m_Data + "/both"), "disk copy");
}

TEST(MemoryFileSystemMount, RoutesMemPathsWhileAnyUserHoldsAMount)
{
    FileSystem fs;
    FileSystemHandler* local = &fs.LocalFileSystem();
    EXPECT_EQ(fs.GetHandlerForPath("mem:/a"), local);
    EXPECT_FALSE(fs.IsAbsoluteFilePath("mem:/a"));

    MemoryFileSystem* memory = fs.MountMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    // The second mount returns the same object and adds a user, so two unmounts are needed below
    // before the routing falls back to the local disk.
    EXPECT_EQ(fs.MountMemoryFileSystem(), memory);
    EXPECT_EQ(fs.GetHandlerForPath("mem:/a"), memory);
    EXPECT_EQ(fs.GetHandlerForPath("x/mem:/a"), memory) << "\"mem:\" anywhere in the path";
    EXPECT_TRUE(fs.IsAbsoluteFilePath("mem:/a"));
    EXPECT_EQ(fs.ToAbsolute("mem:/a"), "mem:/a");

    fs.UnmountMemoryFileSystem();
    EXPECT_EQ(fs.GetHandlerForPath("mem:/a"), memory) << "one user still holds it";
    fs.UnmountMemoryFileSystem();
    EXPECT_EQ(fs.GetHandlerForPath("mem:/a"), local);
    EXPECT_FALSE(fs.IsAbsoluteFilePath("mem:/a"));

    // A fresh user after the count went back to zero mounts it again.
    EXPECT_EQ(fs.MountMemoryFileSystem(), memory);
    // The pointer equals the earlier one, so the object outlives the unmount and is used again.
    EXPECT_EQ(fs.GetHandlerForPath("mem:/a"), memory);
}

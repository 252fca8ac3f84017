/*
 * Checks how an AssetBundleFileSystem maps paths under "archive:/" to disk files through redirects
 * and to nodes of mounted bundle archives. Most tests build a temporary file or archive, register
 * it with the fixture's handler, and read it back through the global file system, so mounting,
 * routing and resolving are exercised together. The cases cover path forms, redirect cycles,
 * changes made while other threads read, and the shared global instance. Captured log lines show
 * which failures are reported and which stay silent.
 */
#include "Runtime/Persistence/Archive/AssetBundleFileSystem.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/AssetBundle.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using archivetest::Bytes;
using archivetest::NodeData;
using archivetest::CurrentOptions;
using archivetest::WriteCurrentArchive;

namespace
{
// Whole contents through the global file system, or "<closed>".
std::string ReadPath(const std::string& path)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kReadPermission, kNormalBehavior))
        return "<closed>";
    // The buffer gets the reported size and is then cut to the bytes actually read, so a short
    // read shows up as a shorter string. An empty file gives "", which stays distinct from
    // "<closed>".
    std::string out(size_t(file.Size()), '\0');
    uint64_t got = 0;
    file.Read(out.size(), out.data(), &got);
    out.resize(size_t(got));
    return out;
}

bool RoutesTo(const char* path, const FileSystemHandler* handler)
{
    return GetFileSystem().GetHandlerForPath(path) == handler;
}

// A bundle's opened archive, as the bundle loader keeps it.
struct Bundle
{
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    Bundle(const TemporaryFolder& folder, const std::string& name, const std::string& prefix,
           const std::vector<NodeData>& nodes)
    {
        const Bytes bytes = WriteCurrentArchive(nodes, CurrentOptions());
        const std::string path = folder.PathOf(name);
        // The stream is a temporary, destroyed at the end of this statement, so the archive is
        // flushed and closed before the reader opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A constructor cannot use the ASSERT_ macros, which return from the function; a failure
        // here is recorded and construction goes on.
        EXPECT_EQ(reader->Initialize(path.c_str(), 0), 0);
        reader->MakeStorageUnused();
        // The prefix carries its own trailing slash: "CAB-1/" and the node "node" make
        // "archive:/CAB-1/node".
        reader->SetMountPrefix(prefix);
    }
    ~Bundle() { reader->Release(); }
};

Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

class AssetBundleFileSystemTest : public TemporaryFolderTest
{
protected:
    // Some tests end with the handler still mounted. The destructor body runs before the members
    // are destroyed, so the global file system lets go of m_Redirect while it still exists.
    ~AssetBundleFileSystemTest() override { GetFileSystem().UnmountHandler(&m_Redirect); }

    LogCapture m_Log;
    AssetBundleFileSystem m_Redirect{AssetBundle::kAssetBundleRootPath};
};
} // namespace

TEST_F(AssetBundleFileSystemTest, RedirectReadsItsTarget)
{
    const std::string target = m_Folder.WriteFile("z", "redirected bytes");
    m_Redirect.AddPath("archive:/x/y", target);
    EXPECT_TRUE(m_Redirect.IsMounted());
    EXPECT_TRUE(RoutesTo("archive:/x/y", &m_Redirect));
    EXPECT_EQ(ReadPath("archive:/x/y"), "redirected bytes");
    EXPECT_EQ(ReadPath("archive:///x/y"), "redirected bytes") << "every '/' after the root is skipped";
    EXPECT_TRUE(FileSystemEntry("archive:/x/y").Exists());
    EXPECT_EQ(FileSystemEntry("archive:/x/y").Size(), 16u);

    // Added with two slashes and resolved below with one: both spellings must name the same
    // redirect.
    m_Redirect.AddPath("archive://w", target);
    std::string resolved;
    EXPECT_EQ(m_Redirect.Resolve("archive:/w", resolved), &GetFileSystem().LocalFileSystem());
    EXPECT_EQ(resolved, target);

    // Without a redirect and without archives the path goes to the disk unchanged.
    EXPECT_EQ(m_Redirect.Resolve("archive:/none", resolved), &GetFileSystem().LocalFileSystem());
    EXPECT_EQ(resolved, "archive:/none");
    EXPECT_EQ(ReadPath("archive:/none"), "<closed>");

    m_Redirect.RemovePath("archive:/x/y");
    m_Redirect.RemovePath("archive:/w");
    EXPECT_EQ(ReadPath("archive:/x/y"), "<closed>");
    EXPECT_TRUE(m_Redirect.IsMounted()) << "a handler that never held an archive stays mounted";
    // The failed opens above count too: a path that is merely absent logs nothing.
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(AssetBundleFileSystemTest, BundleNodesAreReachedUnderTheRootAndPrefix)
{
    Bundle bundle(m_Folder, "b1", "CAB-1/", {{"node", BytesOf("bundle node")}});
    ASSERT_TRUE(m_Redirect.AddArchive(bundle.reader));
    EXPECT_EQ(ReadPath("archive:/CAB-1/node"), "bundle node");
    EXPECT_EQ(ReadPath("archive:/node"), "<closed>");

    // A redirect into the bundle's own namespace goes back through the handler, once.
    m_Redirect.AddPath("archive:/alias", "archive:/CAB-1/node");
    EXPECT_EQ(ReadPath("archive:/alias"), "bundle node");
    m_Redirect.RemovePath("archive:/alias");
    EXPECT_TRUE(m_Redirect.IsMounted()) << "an archive is still held";

    // With the alias already gone, this removes the last thing the handler holds, so it unmounts.
    // A redirect left behind would keep it mounted, as the threaded test checks at its end.
    m_Redirect.RemoveArchive(bundle.reader);
    EXPECT_FALSE(m_Redirect.IsMounted());
    EXPECT_FALSE(RoutesTo("archive:/CAB-1/node", &m_Redirect));
    EXPECT_EQ(ReadPath("archive:/CAB-1/node"), "<closed>");

    // A failed add of a missing archive leaves nothing mounted.
    EXPECT_FALSE(m_Redirect.AddArchive(m_Folder.PathOf("missing").c_str()));
    EXPECT_FALSE(m_Redirect.IsMounted());
}

TEST_F(AssetBundleFileSystemTest, PathsOfTheRoot)
{
    EXPECT_TRUE(m_Redirect.CanHandle("archive:/a"));
    EXPECT_FALSE(m_Redirect.CanHandle("xarchive:/a"));
    EXPECT_FALSE(m_Redirect.CanHandle("archive:a"));
    EXPECT_EQ(m_Redirect.ToAbsolute("a/b"), "archive:/a/b");
    EXPECT_EQ(m_Redirect.ToAbsolute("archive:/a/b"), "archive:/a/b");
    EXPECT_STREQ(m_Redirect.GetRelativeFileSystemPath("archive://a/b"), "a/b");
    // A path that does not start with the root comes back whole, leading slash included.
    EXPECT_STREQ(m_Redirect.GetRelativeFileSystemPath("/a/b"), "/a/b");
}

// A redirect that leads back to the handler used to recurse until the stack ran out.
TEST_F(AssetBundleFileSystemTest, RedirectCycleFailsCleanly)
{
    const std::string target = m_Folder.WriteFile("real", "real");
    m_Redirect.AddPath("archive:/a", "archive:/b");
    m_Redirect.AddPath("archive:/b", "archive:/a");
    m_Redirect.AddPath("archive:/self", "archive:/self");
    // A long but finite chain within the hop limit still resolves.
    for (int i = 0; i < AssetBundleFileSystem::kMaxRedirectHops - 1; ++i)
        m_Redirect.AddPath("archive:/c" + std::to_string(i), "archive:/c" + std::to_string(i + 1));
    // With the limit of 8 that the message below names, the loop adds c0 to c1 up to c6 to c7, and
    // this line sends c7 to the disk file. Reading c0 therefore follows exactly 8 redirects, the
    // longest chain expected to open.
    m_Redirect.AddPath("archive:/c" + std::to_string(AssetBundleFileSystem::kMaxRedirectHops - 1), target);

    EXPECT_EQ(ReadPath("archive:/a"), "<closed>");
    // Fatal on a mismatch, because the next lines index the first captured entry.
    ASSERT_EQ(m_Log.Count(), 1u);
    EXPECT_EQ(m_Log.Lines()[0].type, kLogTypeError);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and text after the newline is ignored.
    EXPECT_EQ(m_Log.Lines()[0].text.rfind("Archive path 'archive:/a' leads through more than 8 redirects and is not opened.\n", 0), 0u);
    m_Log.Clear();
    // Asking whether a path exists follows redirects as well, so the self-redirect is reported
    // once here without any open.
    EXPECT_FALSE(FileSystemEntry("archive:/self").Exists());
    EXPECT_EQ(m_Log.Count(), 1u);
    m_Log.Clear();
    EXPECT_EQ(ReadPath("archive:/c0"), "real");
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(AssetBundleFileSystemTest, RoutingWhileRedirectsAndBundlesChange)
{
    const std::string target = m_Folder.WriteFile("stable", "stable");
    const std::string other = m_Folder.WriteFile("other", "other");
    Bundle bundle(m_Folder, "b", "CAB-2/", {{"n", BytesOf("node")}});
    m_Redirect.AddPath("archive:/stable", target);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        // The lambda captures locals by reference, so the threads must be joined before the test
        // returns.
        threads.emplace_back([&] {
            for (int i = 0; i < 150; ++i)
            {
                if (ReadPath("archive:/stable") != "stable")
                    ++failures;
                // The main thread adds and removes this redirect meanwhile, so both outcomes are
                // valid; anything else, such as partial contents, counts as a failure.
                const std::string flipping = ReadPath("archive:/flip");
                if (flipping != "other" && flipping != "<closed>")
                    ++failures;
                const std::string node = ReadPath("archive:/CAB-2/n");
                if (node != "node" && node != "<closed>")
                    ++failures;
            }
        });
    }
    for (int i = 0; i < 100; ++i)
    {
        m_Redirect.AddPath("archive:/flip", other);
        // Must stay non-fatal: an ASSERT_ would return while the threads are still joinable, and
        // destroying a joinable std::thread ends the process.
        EXPECT_TRUE(m_Redirect.AddArchive(bundle.reader));
        m_Redirect.RemovePath("archive:/flip");
        m_Redirect.RemoveArchive(bundle.reader);
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(m_Redirect.IsMounted()) << "the stable redirect is still held";
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST(AssetBundleFileSystemGlobal, OneInstanceUnderTheBundleRoot)
{
    std::vector<AssetBundleFileSystem*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is not resized, so no lock is needed.
    // The index is captured by value because the loop goes on changing it.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = GetAssetBundleFileSystem(); });
    for (std::thread& thread : threads)
        thread.join();
    for (AssetBundleFileSystem* instance : seen)
        EXPECT_EQ(instance, seen[0]);
    // Eight null results would pass the equality loop, so null is ruled out separately, before the
    // pointer is used.
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->Root(), "archive:/");
    EXPECT_STREQ(seen[0]->Name(), "ArchiveRedirect");
}

/*
 * Feeds archives in pieces to the stream load and checks where the result ends up: a locked entry
 * of the disk cache, a folder of the memory file system, or a result code with nothing left
 * behind. The fixture puts the user cache folder inside a temporary one. A load runs in a set
 * order: key, thread and CRC first, then FeedStream, then FinalizeStream, or LoadCachedArchive in
 * place of both. The tests stop before integration, so OpPtr drops both references, and entry
 * locks go with the operation. A mounted file system handler adds a killed process and a second
 * player.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"
#include "Runtime/Player/AssetBundleLoadFromStreamAsyncOperation.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

using archivetest::Bytes;
using archivetest::NodeData;
using archivetest::BlockKind;
using archivetest::CurrentOptions;
using archivetest::ConcatenateNodes;
using archivetest::WriteCurrentArchive;
using archivetest::MakeText;
using archivetest::MakeRandom;

namespace
{
const char kKey[] = "0123456789abcdef0123456789abcdef01234567";

// Matches the cache name given in SetUp, so entries lie under "Game" as EntryFolder expects.
std::string IdentifierOfTest()
{
    return "Game";
}

std::string MessageOf(const LogCapture::Line& line)
{
    // Cuts the file trailer off a log line. Without the trailer find returns npos, and substr then
    // keeps the whole text.
    return line.text.substr(0, line.text.find("\n \n(Filename:"));
}

// Opens the stream operation's insides to the tests.
class StreamOp : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    using AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation;
    const std::string& Folder() const { return m_ArchiveFolder; }
    bool FolderIsCached() const { return m_ArchiveFolderIsCached; }
    ArchiveStorageReader* Storage() const { return m_ArchiveStorage; }
    // Takes the place of integration, which these tests never run: with an instance ID set,
    // GetProgress goes from 0.9 to 1.
    void MarkBundleMade() { m_AssetBundleInstanceID = 7; }
};

// No test here integrates, so the work's reference is never used up and has to be dropped with the
// creator's. The last release also lets go of the storage, lock and mount, which is why tests end
// a scope before they look at what is left.
struct OpDeleter
{
    void operator()(StreamOp* op) const
    {
        op->Release(); // the work's reference
        op->Release(); // the creator's
    }
};
using OpPtr = std::unique_ptr<StreamOp, OpDeleter>;

bool IsMemoryFileSystemMounted()
{
    // A path that no mounted handler claims falls to the local file system, so any other handler
    // means that "mem:" is mounted.
    return GetFileSystem().GetHandlerForPath("mem:/probe") != &GetFileSystem().LocalFileSystem();
}

// The uncompressed bytes of node path in the archive at path; empty when it does not open.
Bytes ReadNode(const std::string& path, const std::string& node, std::vector<int>* blockTypes = nullptr)
{
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    Bytes bytes;
    if (reader->Initialize(path.c_str(), 0) == 0)
    {
        // A missing node, like a short read below, leaves the result empty, so a comparison with
        // real node data fails instead of passing on part of it.
        if (const ArchiveStorageHeader::Node* found = reader->FindNode(node.c_str()))
        {
            bytes.resize(size_t(found->size));
            uint64_t read = 0;
            if (!reader->Read(found->offset, bytes.size(), bytes.data(), &read) || read != bytes.size())
                bytes.clear();
        }
        // Covers the blocks of the whole archive, not just those of the node. Stream blocks become
        // -1 to stay apart from the compression types.
        if (blockTypes != nullptr)
            for (const ArchiveStorageHeader::StorageBlock& block : reader->GetBlocksInfo().blocks)
                blockTypes->push_back(block.IsStream() ? -1 : block.CompressionType());
        reader->MakeStorageUnused();
    }
    reader->Release();
    return bytes;
}

class StreamOperationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousRoot = GetFileSystem().GetUserAppCacheFolder();
        GetFileSystem().SetUserAppCacheFolder(m_Folder.Path());
        SetDefaultApplicationIdentifierForCacheFunction(&IdentifierOfTest);
        CachingManager& manager = GetCachingManager();
        manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
        manager.SetCompressionEnabled(true);
        while (!manager.GetIsReady())
            Thread::YieldProcessor(); // bounded: the index thread always finishes
    }
    void TearDown() override
    {
        // Releases the entries' locks before the folder goes.
        GetCachingManager().SetCurrentCache(std::string(), 0, false);
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        GetFileSystem().SetUserAppCacheFolder(m_PreviousRoot);
    }

    static OpPtr MakeOp(const std::string& key, bool onThread, uint32_t crc = 0)
    {
        OpPtr op(new StreamOp("http://h/hero.bundle"));
        op->SetCacheKey(key);
        op->SetConvertOnThread(onThread);
        // With 0 the archive is not checked. The setters come before the first piece, since
        // conversion may start with it.
        op->SetCrc(crc);
        return op;
    }
    // Feeds the archive in random pieces of 1 byte to 200 KiB; false when a piece is refused.
    static bool Feed(StreamOp& op, const Bytes& archive, uint32_t seed)
    {
        // A fixed seed repeats the same pieces on each run, so a failure can be reproduced.
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> piece(1, 200 * 1024);
        for (size_t at = 0; at < archive.size();)
        {
            // Cuts the last piece to what is left: with 120000 bytes to go, a drawn 180000 becomes
            // 120000.
            const size_t size = std::min(piece(random), archive.size() - at);
            if (!op.FeedStream(archive.data() + at, size))
                return false;
            at += size;
        }
        return true;
    }

    // One serialized file of compressible text and one resource node, as one LZMA stream.
    static std::vector<NodeData> Nodes() { return {{"CAB-hero", MakeText(400000, 3)}, {"CAB-hero.resS", MakeRandom(70000, 4), 0}}; }
    static Bytes StreamArchive(const std::vector<NodeData>& nodes)
    {
        CurrentOptions options;
        options.kind = BlockKind::LzmaStream;
        options.lzmaLevel = 1;
        return WriteCurrentArchive(nodes, options);
    }
    // Taken over the uncompressed nodes in order, so one value fits the LZMA and the LZ4 form of
    // the same nodes.
    static uint32_t CrcOf(const std::vector<NodeData>& nodes)
    {
        const Bytes data = ConcatenateNodes(nodes);
        return CRCDone(CRCFeed(CRCBegin(), data.data(), data.size()));
    }
    std::string EntryFolder() const { return m_Folder.PathOf(std::string("Game/") + kKey); }

    TemporaryFolder m_Folder;
    LogCapture m_Log;
    std::string m_PreviousRoot;
};

TEST_F(StreamOperationTest, AStreamedArchiveBecomesACacheEntryHeldByItsLoad)
{
    struct Case
    {
        bool onThread;
        bool compression;
        // 2 is what the cache writes with compression on; -1 is ReadNode's mark for a stream
        // block, expected with it off.
        int blockType; // of the cached archive's blocks
    };
    const std::vector<NodeData> nodes = Nodes();
    const Bytes archive = StreamArchive(nodes);
    // All rounds use one key, so the later two replace the entry of the round before. The index
    // size of 1 below shows that nothing was added beside it.
    for (const Case c : {Case{false, true, 2}, Case{true, true, 2}, Case{true, false, -1}})
    {
        SCOPED_TRACE(testing::Message() << "thread " << c.onThread << " compression " << c.compression);
        GetCachingManager().SetCompressionEnabled(c.compression);
        std::string temp;
        {
            OpPtr op = MakeOp(kKey, c.onThread, CrcOf(nodes));
            EXPECT_EQ(0.0f, op->GetProgress());
            ASSERT_TRUE(Feed(*op, archive, 11));
            if (!c.onThread) // known once the header is parsed, which the thread does in its own time
            {
                EXPECT_EQ(archive.size(), op->GetExpectedStreamSize());
            }
            // Ends the stream and waits for the conversion, also when that runs on its own thread;
            // the checks below read its results at once.
            ASSERT_TRUE(op->FinalizeStream()) << op->GetResultStr();
            EXPECT_EQ(0, op->GetResult());
            EXPECT_FLOAT_EQ(0.9f, op->GetProgress());
            ASSERT_NE(nullptr, op->Storage());
            EXPECT_EQ(EntryFolder(), op->Folder());
            EXPECT_TRUE(op->FolderIsCached());
            EXPECT_EQ(0u, op->GetCrc()); // checked once, not again at open

            std::vector<int> types;
            EXPECT_EQ(nodes[0].data, ReadNode(EntryFolder() + "/__data", "CAB-hero", &types));
            EXPECT_EQ(nodes[1].data, ReadNode(EntryFolder() + "/__data", "CAB-hero.resS"));
            ASSERT_FALSE(types.empty());
            for (int type : types)
                EXPECT_EQ(c.blockType, type);
            std::vector<std::string> files;
            EXPECT_TRUE(CachingManager::ReadInfoFile(EntryFolder(), nullptr, &files));
            EXPECT_EQ(std::vector<std::string>{"__data"}, files);
            // The entry is held by the load; the temporary folder it was written in is gone.
            EXPECT_TRUE(IsFileOrDirectoryInUse(EntryFolder() + "/__lock"));
            std::set<std::string> temps;
            GetFolderContentsAtPath(m_Folder.PathOf("Temp"), temps);
            EXPECT_TRUE(temps.empty());
            const std::vector<Cache::CachedFile> index = GetCachingManager().GetCurrentCache()->GetCachedFiles();
            ASSERT_EQ(1u, index.size());
            EXPECT_EQ(GetFolderSizeRecursive(EntryFolder()), index[0].size);
        }
        // The operation died holding the folder: the entry stays cached, released.
        EXPECT_TRUE(IsFileCreated(EntryFolder() + "/__data"));
        EXPECT_FALSE(IsFileCreated(EntryFolder() + "/__lock"));
        EXPECT_FALSE(IsMemoryFileSystemMounted());
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(StreamOperationTest, DiskCacheTroubleConvertsIntoMemoryWithAWarning)
{
    const std::vector<NodeData> nodes = Nodes();
    const Bytes archive = StreamArchive(nodes);
    // Written straight to disk after the index was built: it makes an old copy in the entry folder
    // without an index row, so the index stays empty in both cases.
    m_Folder.WriteFile(std::string("Game/") + kKey + "/__data", "old");
    std::unique_ptr<File> otherPlayer = std::make_unique<File>();
    ASSERT_TRUE(otherPlayer->Open(EntryFolder() + "/__lock", kWritePermission));
    // A second open file with the lock plays the other player, so the entry may not be removed
    // while it lives.
    ASSERT_TRUE(otherPlayer->Lock(kFileLockExclusive, false));

    struct Case
    {
        const char* what;
        std::string warning;
        bool oldKept;
    };
    // The order matters: the first case runs while the lock is held, the second drops it and needs
    // the old copy still there to see it go.
    const Case cases[] = {
        {"entry held by another player", "Couldn't remove existing cached file '" + EntryFolder() + "'.", true},
        {"no room", "Not enough space in cache to write file.", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "no room")
        {
            otherPlayer.reset();
            // The nodes hold 70000 random bytes that do not compress, so 1000 bytes can never be
            // enough.
            GetCachingManager().SetMaximumDiskSpaceAvailable(1000);
        }
        m_Log.Clear();
        {
            OpPtr op = MakeOp(kKey, true);
            ASSERT_TRUE(Feed(*op, archive, 5));
            ASSERT_TRUE(op->FinalizeStream()) << op->GetResultStr();
            EXPECT_FALSE(op->FolderIsCached());
            EXPECT_EQ(0u, op->Folder().find("mem:/CAB-hero")) << op->Folder();
            EXPECT_EQ("", op->GetCacheKey());
            EXPECT_EQ(nodes[0].data, ReadNode(op->Folder() + "/__data", "CAB-hero"));
            EXPECT_TRUE(IsMemoryFileSystemMounted());
            ASSERT_EQ(1u, m_Log.Count());
            EXPECT_EQ(kLogTypeWarning, m_Log.Lines()[0].type);
            EXPECT_EQ(c.warning, MessageOf(m_Log.Lines()[0]));
        }
        // The memory folder goes with the operation, and the mount with it.
        EXPECT_FALSE(IsMemoryFileSystemMounted());
        // The held entry is never replaced; a free old copy goes before room is asked for.
        EXPECT_EQ(c.oldKept, IsFileCreated(EntryFolder() + "/__data"));
        EXPECT_TRUE(GetCachingManager().GetCurrentCache()->GetCachedFiles().empty());
    }
}

TEST_F(StreamOperationTest, WithoutAPerUserFolderTheBundleConvertsIntoMemorySilently)
{
    for (const char* root : {"", "relative/cache"})
    {
        SCOPED_TRACE(root);
        // Neither root is an absolute path, so the disk cache is passed over. Unlike the trouble
        // cases above, this gives no warning.
        GetFileSystem().SetUserAppCacheFolder(root);
        OpPtr op = MakeOp(kKey, false);
        ASSERT_TRUE(Feed(*op, StreamArchive(Nodes()), 8));
        ASSERT_TRUE(op->FinalizeStream()) << op->GetResultStr();
        EXPECT_EQ(0u, op->Folder().find("mem:/")) << op->Folder();
        EXPECT_FALSE(op->FolderIsCached());
    }
    EXPECT_FALSE(IsDirectoryCreated("relative"));
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(StreamOperationTest, FailuresEndWithTheirCodeAndLeaveNothingBehind)
{
    const std::vector<NodeData> nodes = Nodes();
    const uint32_t crc = CrcOf(nodes);
    CurrentOptions lz4;
    lz4.kind = BlockKind::Lz4Chunk;
    struct Case
    {
        const char* what;
        Bytes archive;
        uint32_t crc;
        bool finalizeFails;
        int32_t code;
        std::string message;
    };
    // crc + 1 is what the load is given and crc what it works out: for data with CRC ff the text
    // reads "Provided 100, calculated ff".
    const std::string mismatch = "CRC Mismatch. Provided " + Format("%x", crc + 1) + ", calculated " +
                                 Format("%x", crc) + " from data. Will not load AssetBundle 'http://h/hero.bundle'";
    const Bytes stream = StreamArchive(nodes);
    // The right checksum for the copied archive is the control: it shows that the failure beside
    // it comes from the CRC and not from copying.
    const Case cases[] = {
        {"converted, wrong crc", stream, crc + 1, true, 2, mismatch},
        // Already in the cached form: copied unchanged and checked by reading it back.
        {"copied, wrong crc", WriteCurrentArchive(nodes, lz4), crc + 1, true, 2, mismatch},
        {"copied, right crc", WriteCurrentArchive(nodes, lz4), crc, false, 0, ""},
        {"no serialized file", StreamArchive({{"CAB-x.resS", MakeText(1000, 1), 0}}), 0, true, 4,
         "The 'http://h/hero.bundle' file is not a valid AssetBundle."},
        {"nothing fed", Bytes(), 0, true, 9, "Failed to decompress data for the AssetBundle 'http://h/hero.bundle'."},
        {"truncated", Bytes(stream.begin(), stream.begin() + 5000), 0, true, 9,
         "Failed to decompress data for the AssetBundle 'http://h/hero.bundle'."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            OpPtr op = MakeOp(kKey, false, c.crc);
            // The result is ignored because the archive decides whether a piece is refused or the
            // fault shows only at the end; FinalizeStream must report it either way.
            Feed(*op, c.archive, 3);
            EXPECT_EQ(!c.finalizeFails, op->FinalizeStream());
            EXPECT_EQ(c.code, op->GetResult());
            EXPECT_EQ(c.message, op->GetResultStr());
            // Only a failure makes the load done here; a success still waits for integration.
            EXPECT_EQ(c.code != 0, op->IsDone());
            if (c.code != 0)
            {
                EXPECT_EQ(nullptr, op->Storage());
                // A failed load takes no further pieces and keeps its first code.
                EXPECT_FALSE(op->FeedStream(c.archive.data(), c.archive.size()));
                EXPECT_FALSE(op->FinalizeStream());
                EXPECT_EQ(c.code, op->GetResult());
            }
        }
        if (c.code != 0)
        {
            EXPECT_FALSE(IsDirectoryCreated(EntryFolder()));
            EXPECT_FALSE(IsMemoryFileSystemMounted());
        }
        // The successful case leaves a real entry behind. Without this the next case could still
        // find the entry folder and fail its check.
        GetCachingManager().GetCurrentCache()->CleanCache();
    }
}

TEST_F(StreamOperationTest, ACachedEntryOpensWhereItLiesAndABrokenOneGoes)
{
    const std::vector<NodeData> nodes = Nodes();
    {
        OpPtr writer = MakeOp(kKey, true);
        ASSERT_TRUE(Feed(*writer, StreamArchive(nodes), 1));
        ASSERT_TRUE(writer->FinalizeStream());
    }
    ASSERT_TRUE(CachingManager::WriteInfoFile(EntryFolder(), {"__data"}, 1000) != 0);
    {
        OpPtr op = MakeOp(kKey, true, CrcOf(nodes));
        ASSERT_TRUE(op->LoadCachedArchive());
        EXPECT_EQ(EntryFolder(), op->Folder());
        EXPECT_TRUE(op->FolderIsCached());
        ASSERT_NE(nullptr, op->Storage());
        int64_t time = 0;
        ASSERT_TRUE(CachingManager::ReadInfoFile(EntryFolder(), &time, nullptr));
        // The hit renews the stamp from 1000 to now; the 5 allows for time passing between the
        // rewrite and this check.
        EXPECT_GE(time, CachingManager::GenerateTimeStamp() - 5);
        EXPECT_TRUE(IsFileOrDirectoryInUse(EntryFolder() + "/__lock"));
        // The archive is open: no stream is taken any more.
        EXPECT_FALSE(op->FeedStream("x", 1));
        EXPECT_EQ(0, op->GetResult());
    }
    {
        // A mismatch on the cached archive costs the entry: its folder is deleted, so a later load
        // cannot hit the same copy again.
        OpPtr wrongCrc = MakeOp(kKey, true, CrcOf(nodes) + 1);
        EXPECT_FALSE(wrongCrc->LoadCachedArchive());
        EXPECT_EQ(2, wrongCrc->GetResult());
        EXPECT_FALSE(IsDirectoryCreated(EntryFolder()));
    }
    // An entry without its archive is deleted, unless another player holds it.
    m_Folder.WriteFile(std::string("Game/") + kKey + "/other", "");
    ASSERT_NE(0u, CachingManager::WriteInfoFile(EntryFolder(), {"__data"}));
    {
        // Closed at the end of the scope, which frees the lock; the same call after it then
        // deletes the entry.
        File otherPlayer;
        ASSERT_TRUE(otherPlayer.Open(EntryFolder() + "/__lock", kWritePermission));
        ASSERT_TRUE(otherPlayer.Lock(kFileLockExclusive, false));
        EXPECT_FALSE(MakeOp(kKey, true)->LoadCachedArchive());
        EXPECT_TRUE(IsDirectoryCreated(EntryFolder()));
    }
    EXPECT_FALSE(MakeOp(kKey, true)->LoadCachedArchive());
    EXPECT_FALSE(IsDirectoryCreated(EntryFolder()));
    EXPECT_FALSE(MakeOp("", true)->LoadCachedArchive());
}

// The local disk below a folder, with two faults of a running player: the process is killed at
// its first write to a file named "__info..." (the kill during a rewrite of an entry's "__info"),
// and another player starts (sweeps the temporary folders) just before a folder is renamed.
class PlayerFaultHandler : public LocalFileSystemHandler
{
public:
    // The added slash keeps the match to paths inside the folder: for root "a/b" it takes "a/b/x"
    // but not "a/bc" or "a/b" itself.
    PlayerFaultHandler(std::string root, bool killAtInfoWrite)
        : m_Root(std::move(root) + "/"), m_KillAtInfoWrite(killAtInfoWrite)
    {
    }
    bool CanHandle(const char* path) const override { return strncmp(path, m_Root.c_str(), m_Root.size()) == 0; }
    const char* Name() const override { return "PlayerFault"; }
    intptr_t Open(const char* path, FilePermission permission) override
    {
        // The real open comes first, so any truncation it does has already happened when the kill
        // strikes. Only handles open for writing are noted, and the prefix match also takes names
        // that go on after "__info", such as a temporary copy.
        const intptr_t handle = LocalFileSystemHandler::Open(path, permission);
        if (m_KillAtInfoWrite && permission != kReadPermission &&
            GetLastPathNameComponent(path).rfind("__info", 0) == 0)
            m_InfoHandle = handle;
        return handle;
    }
    bool Write(intptr_t handle, uint64_t position, const void* buffer, size_t size, size_t& written) override
    {
        // SIGKILL cannot be caught, so no destructor or cleanup runs and not one byte of this
        // write reaches the file.
        if (handle == m_InfoHandle)
            raise(SIGKILL);
        return LocalFileSystemHandler::Write(handle, position, buffer, size, written);
    }
    int Rename(const char* from, const char* to) override
    {
        if (!m_KillAtInfoWrite && IsDir(from))
        {
            GetCachingManager().ClearTempFolder();
            // Lets the test prove that the sweep really took place before the move.
            ++m_SweptRenames;
        }
        return LocalFileSystemHandler::Rename(from, to);
    }
    int SweptRenames() const { return m_SweptRenames; }

private:
    std::string m_Root;
    bool m_KillAtInfoWrite;
    // Compared before any info file is opened, so it starts as a value that must match no real
    // handle.
    intptr_t m_InfoHandle = -2;
    int m_SweptRenames = 0;
};

TEST_F(StreamOperationTest, APlayerKilledWhileRewritingAnEntryInfoLeavesTheEntryLoadable)
{
    // A cache hit and MarkAsUsed rewrote "__info" in place (truncate, then write): a player killed
    // between the two left it empty, and the next load deleted the whole valid entry.
    const std::string url = "http://h/hero.bundle";
    // MarkAsUsed and IsCached find an entry by address and hash, the loads by key. Deriving the
    // key from the same pair makes them meet in one folder.
    const std::string key = GetCachingManager().GetCurrentCache()->URLToPath(url, Hash128());
    const std::string folder = m_Folder.PathOf("Game/" + key);
    {
        OpPtr writer = MakeOp(key, true);
        ASSERT_TRUE(Feed(*writer, StreamArchive(Nodes()), 5));
        ASSERT_TRUE(writer->FinalizeStream()) << writer->GetResultStr();
    }
    ASSERT_NE(0u, CachingManager::WriteInfoFile(folder, {"__data"}, 1000));
    for (const bool markAsUsed : {true, false})
    {
        SCOPED_TRACE(markAsUsed ? "MarkAsUsed" : "cache hit");
        // Empties the buffer before the fork, or the child would own a copy of pending output and
        // could print it again.
        fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Mounted in the child alone: fork copies the memory, so the parent's file system
            // keeps working without the fault.
            PlayerFaultHandler handler(folder, true);
            GetFileSystem().MountHandler(&handler);
            if (markAsUsed)
                GetCachingManager().MarkAsUsed(url, Hash128());
            else
                MakeOp(key, true)->LoadCachedArchive();
            // _exit leaves without destructors or test clean-up, which would otherwise delete the
            // parent's temporary folder.
            _exit(0); // not killed: the test below fails
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // Proves that the kill was reached. A child that wrote no "__info" ends by _exit with
        // status 0 and fails here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        int64_t time = 0;
        std::vector<std::string> files;
        EXPECT_TRUE(CachingManager::ReadInfoFile(folder, &time, &files));
        // 1000 shows that the old info survived whole: neither emptied nor replaced by the new
        // stamp.
        EXPECT_EQ(1000, time);
        EXPECT_EQ(std::vector<std::string>{"__data"}, files);
        EXPECT_TRUE(GetCachingManager().IsCached(url, Hash128()));
        OpPtr load = MakeOp(key, true);
        EXPECT_TRUE(load->LoadCachedArchive());
        EXPECT_EQ(folder, load->Folder());
        // The load's own rewrite went through; the next round starts from the old stamp again.
        ASSERT_NE(0u, CachingManager::WriteInfoFile(folder, {"__data"}, 1000));
    }
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(StreamOperationTest, APlayerStartingWhileADownloadMovesIntoPlaceLeavesItAlone)
{
    // The download's "__lock" was closed and deleted before its folder moved into place, so a
    // player starting in between swept the finished folder and the download cached nothing.
    PlayerFaultHandler handler(m_Folder.Path(), false);
    ASSERT_TRUE(GetFileSystem().MountHandler(&handler));
    const std::vector<NodeData> nodes = Nodes();
    {
        OpPtr op = MakeOp(kKey, true);
        ASSERT_TRUE(Feed(*op, StreamArchive(nodes), 9));
        EXPECT_TRUE(op->FinalizeStream()) << op->GetResultStr();
        EXPECT_EQ(0, op->GetResult());
        EXPECT_EQ(EntryFolder(), op->Folder());
        EXPECT_EQ(nodes[0].data, ReadNode(EntryFolder() + "/__data", "CAB-hero"));
        EXPECT_TRUE(CachingManager::ReadInfoFile(EntryFolder(), nullptr, nullptr));
        // The entry is held through the cache's own lock; the download's lock is gone.
        EXPECT_TRUE(IsFileOrDirectoryInUse(EntryFolder() + "/__lock"));
        EXPECT_TRUE(GetCachingManager().GetCurrentCache()->IsInUse(EntryFolder()));
        std::set<std::string> temps;
        GetFolderContentsAtPath(m_Folder.PathOf("Temp"), temps);
        EXPECT_TRUE(temps.empty());
    }
    // The file system was given a plain pointer to a local object, so it is unmounted here, after
    // the operation has closed its files through it.
    EXPECT_TRUE(GetFileSystem().UnmountHandler(&handler));
    // Exactly one: the finished folder is moved once, and the sweep did run just before.
    EXPECT_EQ(1, handler.SweptRenames());
    EXPECT_FALSE(IsFileCreated(EntryFolder() + "/__lock"));
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

TEST_F(StreamOperationTest, ProgressFollowsTheConversionAndEndsAtOneWithTheBundle)
{
    const Bytes archive = StreamArchive(Nodes());
    OpPtr op = MakeOp("", false);
    ASSERT_TRUE(op->FeedStream(archive.data(), archive.size() / 2));
    const float half = op->GetProgress();
    EXPECT_GT(half, 0.0f);
    EXPECT_LT(half, 0.9f);
    // The second size is the total less the first half, so an odd length loses no byte: 101 splits
    // into 50 and 51.
    ASSERT_TRUE(op->FeedStream(archive.data() + archive.size() / 2, archive.size() - archive.size() / 2));
    ASSERT_TRUE(op->FinalizeStream());
    EXPECT_FLOAT_EQ(0.9f, op->GetProgress());
    op->MarkBundleMade();
    EXPECT_EQ(1.0f, op->GetProgress());
}

TEST_F(StreamOperationTest, NoOutputFolderFailsAsACacheFailureAndReleasesTheMount)
{
    // A first node whose name cannot make a folder: no output folder at all.
    const Bytes archive = StreamArchive({{std::string(1100, 'n'), MakeText(1000, 1)}});
    {
        OpPtr op = MakeOp("", false);
        Feed(*op, archive, 2); // a small archive is parsed once the stream ends
        EXPECT_FALSE(op->FinalizeStream());
        // Code 3, not the 9 of a broken stream: the data is good and only the place for it is
        // missing.
        EXPECT_EQ(3, op->GetResult());
        EXPECT_EQ("Failed to initialize cache for the AssetBundle 'http://h/hero.bundle'.", op->GetResultStr());
        EXPECT_EQ("", op->Folder());
        // Checked while the operation lives: the failure itself frees the mount, not the
        // destructor.
        EXPECT_FALSE(IsMemoryFileSystemMounted());
    }
    EXPECT_FALSE(IsMemoryFileSystemMounted());
}
} // namespace

// Bundle loads from their three sources, at once and in the background: a file (in place or
// converted into "mem:/", at an offset, checked by CRC, missing or unreadable), a block of memory
// (always converted; an empty one fails) and the download cache (an entry a download stored is
// opened where it lies; a missing one ends quietly as "not cached").
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/AssetBundleLoadFromCacheAsyncOperation.h"
#include "Runtime/Player/AssetBundleLoadFromFileAsyncOperation.h"
#include "Runtime/Player/AssetBundleLoadFromMemoryAsyncOperation.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/Tests/AssetBundleLoadTestSupport.h"
#include "Tests/Support/LogCapture.h"

using archivetest::BlockKind;
using LoadOp = AssetBundleLoadFromAsyncOperation;

namespace
{
const char kUrl[] = "http://h1/a/hero.bundle?x=1";

std::string CacheIdentifier()
{
    return "Game";
}

std::string CrcMismatchMessage(uint32_t provided, uint32_t calculated, const std::string& source)
{
    return Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", provided,
                  calculated, source.c_str());
}

bool MemoryFileSystemIsMounted()
{
    return GetFileSystem().GetHandlerForPath("mem:/probe") != &GetFileSystem().LocalFileSystem();
}
} // namespace

class AssetBundleLoadSourceTest : public AssetBundleLoadTest
{
protected:
    void SetUp() override
    {
        AssetBundleLoadTest::SetUp();
        if (!JobQueueCreated())
        {
            CreateJobSystem();
            m_MadeJobSystem = true;
        }
        // The queue starts itself when first used, so whether this test started it is known only
        // from before that use; its workers must be gone before the job system's pools are freed.
        BackgroundJobQueue* running = GetBackgroundJobQueuePtr();
        m_StartedBackgroundQueue = running == nullptr || !running->IsInitialized();
        GetBackgroundJobQueue().Initialize();
        // The player makes the preload manager on the main thread long before any load runs; the
        // background steps only queue on it.
        GetPreloadManager();
        m_PreviousRoot = GetFileSystem().GetUserAppCacheFolder();
        GetFileSystem().SetUserAppCacheFolder(m_Folder.PathOf("caches"));
        SetDefaultApplicationIdentifierForCacheFunction(&CacheIdentifier);
        CachingManager& manager = GetCachingManager();
        manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
        while (!manager.GetIsReady())
            Thread::YieldProcessor(); // bounded: the index thread always finishes
    }
    void TearDown() override
    {
        AssetBundleLoadTest::TearDown(); // unloads the bundles, releasing their cache entries
        GetCachingManager().SetCurrentCache(std::string(), 0, false);
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        GetFileSystem().SetUserAppCacheFolder(m_PreviousRoot);
        if (m_StartedBackgroundQueue)
            GetBackgroundJobQueue().Shutdown();
        if (m_MadeJobSystem)
            DestroyJobSystem();
    }

    // Runs the frames until the preload manager has integrated op and the background step has let
    // go of it (bounded: every background path ends there). The step queues the operation before it
    // drops its own reference, so the main thread can integrate it while that reference is still held.
    static void WaitForIntegration(LoadOp* op)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((op->GetStatus() != PreloadManagerOperation::kStatusDone || op->GetRefCount() != 1) &&
               std::chrono::steady_clock::now() < deadline)
        {
            GetPreloadManager().UpdatePreloading();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(PreloadManagerOperation::kStatusDone, op->GetStatus()) << "never integrated";
        EXPECT_EQ(1, op->GetRefCount()) << "only the creator's reference is left";
    }

    // The outcome of one load, for the tables.
    struct Outcome
    {
        int result = -1;
        std::vector<std::string> errors;
        AssetBundle* bundle = nullptr;
    };
    // Starts the load (in the background or at once) and waits for its end; the creator's
    // reference is released.
    template<class Load, class Start>
    Outcome Run(Load* op, uint32_t crc, bool async, Start start)
    {
        LogCapture log;
        op->SetCrc(crc);
        start(*op);
        if (async)
            WaitForIntegration(op);
        Outcome outcome;
        outcome.result = op->GetResult();
        outcome.bundle = op->GetAssetBundleInstanceID() != 0 ? ExpectLoadedBundle(op->GetAssetBundleInstanceID())
                                                             : nullptr;
        EXPECT_TRUE(op->IsDone());
        op->Release();
        outcome.errors = Errors(log);
        return outcome;
    }

    Outcome LoadFile(const std::string& path, uint64_t offset, uint32_t crc, bool async)
    {
        auto* op = new AssetBundleLoadFromFileAsyncOperation(path);
        op->SetPath(path);
        op->SetOffset(offset);
        return Run(op, crc, async, [async](AssetBundleLoadFromFileAsyncOperation& load) {
            async ? load.Execute() : load.ExecuteSynchronously();
        });
    }

    Outcome LoadMemory(const archivetest::Bytes& bytes, uint32_t crc, bool async)
    {
        return Run(new AssetBundleLoadFromMemoryAsyncOperation(), crc, async,
                   [&](AssetBundleLoadFromMemoryAsyncOperation& load) {
                       async ? load.Execute(bytes.data(), bytes.size())
                             : load.ExecuteSynchronously(bytes.data(), bytes.size());
                   });
    }

    Outcome LoadCached(const std::string& url, const Hash128& hash, uint32_t crc, bool async)
    {
        auto* op = new AssetBundleLoadFromCacheAsyncOperation(url);
        op->SetHash(hash);
        op->SetUrl(url);
        return Run(op, crc, async, [async](AssetBundleLoadFromCacheAsyncOperation& load) {
            async ? load.Execute() : load.ExecuteSynchronously();
        });
    }

    // Stores the archive in the current cache as a finished download does, then unloads the bundle
    // it made; the entry's folder.
    std::string Download(const archivetest::Bytes& bytes, const Hash128& hash)
    {
        const std::string key = GetCachingManager().GetCurrentCache()->URLToPath(kUrl, hash);
        auto* op = new AssetBundleLoadFromStreamAsyncOperation(kUrl);
        op->SetCacheKey(key);
        EXPECT_TRUE(op->FeedStream(bytes.data(), bytes.size()));
        EXPECT_TRUE(op->FinalizeStream());
        op->IntegrateImmediately();
        AssetBundle* bundle = ExpectLoadedBundle(op->GetAssetBundleInstanceID());
        EXPECT_TRUE(bundle != nullptr && bundle->m_ArchiveFolderIsCached);
        op->Release();
        if (bundle != nullptr)
            Unload(bundle);
        return GetCachingManager().GetCurrentCache()->GetFolder(key, false);
    }

    std::string m_PreviousRoot;
    bool m_MadeJobSystem = false;
    bool m_StartedBackgroundQueue = false;
};

TEST_F(AssetBundleLoadSourceTest, FileLoadsOpenInPlaceOrConvertIntoMemoryAndFailWithTheirCodes)
{
    TestBundleArchive chunks;
    TestBundleArchive stream;
    stream.kind = BlockKind::LzmaStream;
    stream.resourceSize = 300000; // several reads of the file and several output blocks
    TestBundleArchive noFiles;
    noFiles.serializedFlags = 0;
    TestBundleArchive noFilesStream = noFiles;
    noFilesStream.kind = BlockKind::LzmaStream;
    const std::string garbage = m_Folder.WriteFile("garbage.bundle", std::string(300, 'g'));
    const std::string missing = m_Folder.PathOf("missing.bundle");
    const std::string readFailed = "Failed to read data for the AssetBundle '%s'.";

    const struct
    {
        const char* name;
        const TestBundleArchive* archive; // null: the path as given
        std::string path;
        size_t offset;
        int crc; // 0 none, 1 right, 2 wrong
        int result;
        std::string error; // %s: the path
        bool converted;
    } cases[] = {
        {"chunks.bundle", &chunks, "", 0, 1, LoadOp::kSuccess, "", false},
        {"stream.bundle", &stream, "", 0, 0, LoadOp::kSuccess, "", true},
        {"stream-offset.bundle", &stream, "", 513, 1, LoadOp::kSuccess, "", true},
        {"stream-wrong.bundle", &stream, "", 0, 2, LoadOp::kCrcMismatch, "crc", true},
        {"chunks-wrong.bundle", &chunks, "", 64, 2, LoadOp::kCrcMismatch, "crc", false},
        {"nofiles.bundle", &noFiles, "", 0, 0, LoadOp::kNoSerializedData,
         "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.", false},
        {"nofiles-stream.bundle", &noFilesStream, "", 0, 0, LoadOp::kNotValidAssetBundle,
         "The '%s' file is not a valid AssetBundle.", true},
        {"missing", nullptr, missing, 0, 0, LoadOp::kReadFailed, readFailed, false},
        {"garbage", nullptr, garbage, 0, 0, LoadOp::kReadFailed, readFailed, false},
    };
    for (const bool async : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (async ? " in the background" : " at once"));
            std::string path = c.path;
            uint32_t crc = 0;
            if (c.archive != nullptr)
            {
                path = WriteArchive(c.name, Archive(*c.archive), c.offset);
                crc = c.crc == 0 ? 0 : c.crc == 1 ? CrcOf(*c.archive) : CrcOf(*c.archive) ^ 0x80u;
            }
            const Outcome outcome = LoadFile(path, c.offset, crc, async);
            EXPECT_EQ(c.result, outcome.result);
            if (c.error.empty())
                EXPECT_TRUE(outcome.errors.empty()) << outcome.errors.front();
            else
            {
                const std::string text = c.error == "crc" ? CrcMismatchMessage(crc, CrcOf(*c.archive), path)
                                                          : Format(c.error.c_str(), path.c_str());
                ASSERT_FALSE(outcome.errors.empty());
                EXPECT_EQ(text, outcome.errors.back()) << "logged at integration, after any reader error";
                EXPECT_LE(outcome.errors.size(), 2u);
            }
            EXPECT_EQ(c.result == LoadOp::kSuccess, outcome.bundle != nullptr);
            if (outcome.bundle != nullptr)
            {
                EXPECT_EQ(c.converted, BeginsWith(outcome.bundle->m_ArchiveFolder.c_str(), "mem:/"))
                    << outcome.bundle->m_ArchiveFolder;
                EXPECT_FALSE(outcome.bundle->m_ArchiveFolderIsCached) << "file loads never go to the cache";
                Unload(outcome.bundle);
            }
            EXPECT_FALSE(MemoryFileSystemIsMounted()) << "a converted archive's folder goes with its bundle or load";
            EXPECT_TRUE(GetCachingManager().GetCurrentCache()->GetCachedFiles().empty());
        }
    }
}

TEST_F(AssetBundleLoadSourceTest, ACancelledFileLoadStillReachesThePreloadManagerAndLogsNothing)
{
    TestBundleArchive stream;
    stream.kind = BlockKind::LzmaStream;
    const std::string path = WriteArchive("cancel.bundle", Archive(stream));
    LogCapture log;
    auto* op = new AssetBundleLoadFromFileAsyncOperation(path);
    op->SetPath(path);
    op->Cancel();
    op->Execute();
    WaitForIntegration(op);
    EXPECT_EQ(LoadOp::kCancelled, op->GetResult());
    EXPECT_EQ(0, op->GetAssetBundleInstanceID());
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_FALSE(IsRegistered());
    op->Release();
}

TEST_F(AssetBundleLoadSourceTest, MemoryLoadsConvertEveryArchiveAndAnEmptyBlockFailsToDecompress)
{
    TestBundleArchive chunks;
    TestBundleArchive stream;
    stream.kind = BlockKind::LzmaStream;
    stream.resourceSize = 300000;
    const struct
    {
        const TestBundleArchive* archive; // null: an empty block
        int crc;
        int result;
        const char* error;
    } cases[] = {
        {&chunks, 0, LoadOp::kSuccess, ""},
        {&stream, 1, LoadOp::kSuccess, ""},
        {&stream, 2, LoadOp::kCrcMismatch, "crc"},
        {nullptr, 0, LoadOp::kDecompressFailed, "Failed to decompress data for the AssetBundle 'Memory'."},
    };
    for (const bool async : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(&c - cases) + (async ? " in the background" : " at once"));
            const archivetest::Bytes bytes = c.archive != nullptr ? Archive(*c.archive) : archivetest::Bytes();
            const uint32_t crc = c.crc == 0 ? 0 : c.crc == 1 ? CrcOf(*c.archive) : CrcOf(*c.archive) + 1;
            const Outcome outcome = LoadMemory(bytes, crc, async);
            EXPECT_EQ(c.result, outcome.result);
            const std::string text =
                std::string(c.error) == "crc" ? CrcMismatchMessage(crc, CrcOf(*c.archive), "Memory") : std::string(c.error);
            EXPECT_EQ(text.empty() ? std::vector<std::string>() : std::vector<std::string>{text}, outcome.errors);
            EXPECT_EQ(c.result == LoadOp::kSuccess, outcome.bundle != nullptr);
            if (outcome.bundle != nullptr)
            {
                EXPECT_TRUE(BeginsWith(outcome.bundle->m_ArchiveFolder.c_str(), "mem:/"))
                    << "even an archive that could be read in place is copied out of the caller's block";
                EXPECT_TRUE(MemoryFileSystemIsMounted());
                Unload(outcome.bundle);
            }
            EXPECT_FALSE(MemoryFileSystemIsMounted());
        }
    }
}

TEST_F(AssetBundleLoadSourceTest, CacheLoadsOpenADownloadedEntryInPlaceAndAMissingOneQuietly)
{
    TestBundleArchive stream;
    stream.kind = BlockKind::LzmaStream;
    const Hash128 version(uint64_t(5), uint64_t(9));
    const std::string entry = Download(Archive(stream), version);
    ASSERT_TRUE(IsFileCreated(AppendPathName(entry, "__data")));

    for (const bool async : {false, true})
    {
        SCOPED_TRACE(async ? "in the background" : "at once");
        const Outcome cached = LoadCached("https://h2/b/hero.bundle", version, CrcOf(stream), async);
        EXPECT_EQ(LoadOp::kSuccess, cached.result);
        EXPECT_TRUE(cached.errors.empty());
        ASSERT_NE(nullptr, cached.bundle) << "the same last URL component and version name the same entry";
        EXPECT_TRUE(cached.bundle->m_ArchiveFolderIsCached);
        EXPECT_EQ(entry, cached.bundle->m_ArchiveFolder) << "opened where it lies";
        EXPECT_TRUE(GetCachingManager().GetCurrentCache()->IsInUse(entry)) << "held by the loaded bundle";
        Unload(cached.bundle);
        EXPECT_FALSE(GetCachingManager().GetCurrentCache()->IsInUse(entry));

        for (const Hash128& other : {Hash128(uint64_t(6), uint64_t(9)), Hash128()})
        {
            const Outcome missing = LoadCached(kUrl, other, 0, async);
            EXPECT_EQ(LoadOp::kSuccess, missing.result) << "not cached";
            EXPECT_EQ(nullptr, missing.bundle);
            EXPECT_TRUE(missing.errors.empty());
        }
    }

    // A cached archive that fails its checksum is dropped from the cache.
    const Outcome wrong = LoadCached(kUrl, version, CrcOf(stream) ^ 1u, false);
    EXPECT_EQ(LoadOp::kCrcMismatch, wrong.result);
    EXPECT_EQ(std::vector<std::string>{CrcMismatchMessage(CrcOf(stream) ^ 1u, CrcOf(stream), kUrl)}, wrong.errors);
    EXPECT_FALSE(IsDirectoryCreated(entry));
    const Outcome gone = LoadCached(kUrl, version, 0, true);
    EXPECT_EQ(LoadOp::kSuccess, gone.result);
    EXPECT_EQ(nullptr, gone.bundle);
}

TEST_F(AssetBundleLoadSourceTest, WithoutAPerUserCacheFolderACacheLoadFindsNothing)
{
    GetFileSystem().SetUserAppCacheFolder(std::string());
    GetCachingManager().SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
    while (!GetCachingManager().GetIsReady())
        Thread::YieldProcessor();
    const Outcome outcome = LoadCached(kUrl, Hash128(uint64_t(1), uint64_t(2)), 0, true);
    EXPECT_EQ(LoadOp::kSuccess, outcome.result);
    EXPECT_EQ(nullptr, outcome.bundle);
    EXPECT_TRUE(outcome.errors.empty());
}

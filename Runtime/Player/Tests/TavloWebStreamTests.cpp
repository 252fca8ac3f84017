// An archive download turned into its bundle while it arrives: fed in blocks of many sizes, ready
// at the next early update after the final block, its bundle integrated once on the first request;
// failures (a lying archive header, a transfer that ends early) end the stream at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/Tests/AssetBundleLoadTestSupport.h"
#include "Runtime/Web/TavloWebStream.h"
#include "Runtime/Web/WWW.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"

namespace
{
const char kUrl[] = "http://h1/streamed/hero.bundle";

std::string CacheIdentifier()
{
    return "Game";
}
} // namespace

class TavloWebStreamTest : public AssetBundleLoadTest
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
        BackgroundJobQueue* running = GetBackgroundJobQueuePtr();
        m_StartedBackgroundQueue = running == nullptr || !running->IsInitialized();
        GetBackgroundJobQueue().Initialize();
        GetPreloadManager();
        m_PreviousRoot = GetFileSystem().GetUserAppCacheFolder();
        GetFileSystem().SetUserAppCacheFolder(m_Folder.PathOf("caches"));
        SetDefaultApplicationIdentifierForCacheFunction(&CacheIdentifier);
        CachingManager& manager = GetCachingManager();
        manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
        while (!manager.GetIsReady())
            Thread::YieldProcessor(); // bounded: the index thread always finishes
        TavloWebStream::InitializeTavloWebStreams();
    }
    void TearDown() override
    {
        TavloWebStream::CleanupTavloWebStreams();
        TavloWebStream::InitializeTavloWebStreams();
        AssetBundleLoadTest::TearDown();
        GetCachingManager().SetCurrentCache(std::string(), 0, false);
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        GetFileSystem().SetUserAppCacheFolder(m_PreviousRoot);
        if (m_StartedBackgroundQueue)
            GetBackgroundJobQueue().Shutdown();
        if (m_MadeJobSystem)
            DestroyJobSystem();
    }

    // A stream as a download makes it: linked (the list's reference) and retained by its maker.
    static TavloWebStream* Make(bool cached, uint32_t crc = 0)
    {
        TavloWebStream* stream = new TavloWebStream(kUrl, Hash128(), crc, cached);
        stream->Retain();
        return stream;
    }
    // Feeds bytes in blocks of at most maxBlock (random sizes from a fixed seed), the last one final.
    static void Feed(TavloWebStream& stream, const archivetest::Bytes& bytes, size_t maxBlock, bool final = true)
    {
        std::mt19937 random{uint32_t(maxBlock)};
        std::uniform_int_distribution<size_t> block(1, maxBlock);
        for (size_t at = 0; at < bytes.size();)
        {
            const size_t size = std::min(block(random), bytes.size() - at);
            stream.FeedDownloadData(bytes.data() + at, int32_t(size), final && at + size == bytes.size());
            at += size;
        }
    }

    std::string m_PreviousRoot;
    bool m_MadeJobSystem = false;
    bool m_StartedBackgroundQueue = false;
};

TEST_F(TavloWebStreamTest, AnArchiveFedInBlocksIsReadyAtTheNextEarlyUpdateAndGivesItsBundleOnce)
{
    const TestBundleArchive layout;
    const archivetest::Bytes archive = Archive(layout);
    const struct
    {
        size_t maxBlock;
        bool cached;
    } cases[] = {{1, false}, {700, true}, {16384, false}, {archive.size(), true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "blocks up to " << c.maxBlock << " cached " << c.cached);
        TavloWebStream* stream = Make(c.cached, CrcOf(layout));
        EXPECT_EQ(1u, TavloWebStream::GetLinkedStreamCount());
        EXPECT_EQ(0xFFFFFFFFu, stream->GetTotalBytesUntilLoadable());
        Feed(*stream, archive, c.maxBlock);
        EXPECT_EQ(int32_t(archive.size()), stream->GetBytesFed());
        EXPECT_FALSE(stream->IsFailed()) << stream->GetError();
        EXPECT_EQ(c.cached, stream->IsCached());
        // The final block alone does not finish the stream: the frame's early update does.
        EXPECT_FALSE(stream->IsFinished());
        EXPECT_FALSE(stream->CanSceneBeLoaded(0));
        TavloWebStream::UpdateAllTavloWebStreams();
        EXPECT_TRUE(stream->IsFinished());
        EXPECT_TRUE(stream->CanSceneBeLoaded(0));
        EXPECT_EQ(0u, TavloWebStream::GetLinkedStreamCount()) << "the list's reference went with the update";

        const int id = stream->GetAssetBundleInstanceId();
        AssetBundle* bundle = ExpectLoadedBundle(id);
        ASSERT_NE(nullptr, bundle);
        EXPECT_EQ(c.cached, bundle->m_ArchiveFolderIsCached);
        EXPECT_EQ(id, stream->GetAssetBundleInstanceId()) << "taken once";
        EXPECT_EQ(1.0f, stream->GetProgressUntilLoadable());
        EXPECT_EQ(1.0f, stream->GetProgressForScene(3));
        // Feeding after the bundle was taken does nothing.
        stream->FeedDownloadData(archive.data(), 10, true);
        EXPECT_EQ(int32_t(archive.size()), stream->GetBytesFed());
        stream->Release();
        Unload(bundle);
    }
}

TEST_F(TavloWebStreamTest, AFailedStreamIsFinishedAtOnceSaysWhyOnceAndGivesNoBundle)
{
    const TestBundleArchive layout;
    // The header's sizes, after the signature, the format version and two version texts: the
    // archive's total size (8 bytes), then its directory's stored size (4 bytes).
    const archivetest::Bytes archive = Archive(layout);
    size_t at = 0;
    for (int text = 0; text < 3; ++text)
        at = size_t(std::find(archive.begin() + at, archive.end(), 0) - archive.begin()) + 1 + (text == 0 ? 4 : 0);
    ASSERT_LT(at + 12, archive.size());
    archivetest::Bytes lyingTotal = archive, lyingDirectory = archive;
    lyingTotal[at] = 0x7f;
    lyingDirectory[at + 8] = 0x7f;
    const struct
    {
        const char* what;
        archivetest::Bytes bytes;
        uint32_t crc;
    } cases[] = {
        {"not an archive", archivetest::MakeRandom(5000, 9), 0},
        {"a lying total size", lyingTotal, 0},
        {"a lying directory size", lyingDirectory, 0},
        {"a wrong checksum", Archive(layout), CrcOf(layout) + 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        TavloWebStream* stream = Make(false, c.crc);
        Feed(*stream, c.bytes, 600);
        EXPECT_TRUE(stream->IsFailed());
        EXPECT_TRUE(stream->IsFinished()) << "no update is needed";
        EXPECT_FALSE(stream->GetError().empty());
        TavloWebStream::UpdateAllTavloWebStreams();
        EXPECT_EQ(1u, TavloWebStream::GetLinkedStreamCount()) << "a failed stream stays linked";
        EXPECT_EQ(0, stream->GetAssetBundleInstanceId());
        EXPECT_EQ(0u, log.Count()) << "the download reports the one text: " << log.Text();
        stream->Release();
        TavloWebStream::CleanupTavloWebStreams();
        EXPECT_EQ(0u, TavloWebStream::GetLinkedStreamCount());
        TavloWebStream::InitializeTavloWebStreams();
    }
}

TEST_F(TavloWebStreamTest, ATransferEndingBeforeItsFinalBlockEndsTheWaitWithItsError)
{
    // A transfer that failed after the stream was made never sent the final block, so a wait for
    // the stream's decompression never returned.
    const archivetest::Bytes archive = Archive(TestBundleArchive());
    TavloWebStream* stream = Make(false);
    Feed(*stream,
         archive.size() > 100 ? archivetest::Bytes(archive.begin(), archive.begin() + archive.size() / 2) : archive,
         4096, false);
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    std::thread waiter(
        [&]
        {
            stream->WaitForThreadDecompression();
            std::lock_guard<std::mutex> guard(lock);
            done = true;
            returned.notify_all();
        });
    EXPECT_FALSE(stream->IsFinished());
    stream->EndDownload("Failed to receive data");
    {
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_TRUE(returned.wait_for(guard, std::chrono::seconds(30), [&] { return done; }));
    }
    waiter.join();
    EXPECT_TRUE(stream->IsFinished());
    EXPECT_TRUE(stream->IsFailed());
    EXPECT_EQ("Failed to receive data", stream->GetError());
    EXPECT_EQ(0, stream->GetAssetBundleInstanceId());
    // A transfer that did send its final block is not ended again.
    TavloWebStream* whole = Make(false);
    Feed(*whole, archive, archive.size());
    whole->EndDownload("late");
    EXPECT_FALSE(whole->IsFailed());
    whole->WaitForThreadDecompression();
    EXPECT_TRUE(whole->IsFinished());
    AssetBundle* bundle = ExpectLoadedBundle(whole->GetAssetBundleInstanceId());
    whole->Release();
    stream->Release();
    if (bundle != nullptr)
        Unload(bundle);
}

namespace
{
// Waits on another thread for the stream's decompression; false when it did not return in time
// (the wait is then ended by hand, so that the thread can be joined).
bool WaitReturns(TavloWebStream& stream)
{
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    std::thread waiter(
        [&]
        {
            stream.WaitForThreadDecompression();
            std::lock_guard<std::mutex> guard(lock);
            done = true;
            returned.notify_all();
        });
    bool inTime = false;
    {
        std::unique_lock<std::mutex> guard(lock);
        inTime = returned.wait_for(guard, std::chrono::seconds(20), [&] { return done; });
    }
    if (!inTime)
        stream.EndDownload("ended by the test");
    waiter.join();
    return inTime;
}
} // namespace

TEST_F(TavloWebStreamTest, ADownloadOfAnArchiveStreamsItIntoItsBundleAndADroppedBodyEndsTheStream)
{
    const TestBundleArchive layout;
    const archivetest::Bytes archive = Archive(layout);
    LoopbackHttpServer server;
    LoopbackHttpServer::Response held;
    held.body.assign(archive.begin(), archive.end());
    held.holdAfterBodyBytes = int64_t(archive.size() / 2);
    server.SetResponse("/hero.bundle", held);
    LoopbackHttpServer::Response dropped = held;
    dropped.holdAfterBodyBytes = -1;
    dropped.contentLength = int64_t(archive.size()) + 1000; // the connection closes before it
    dropped.body.resize(archive.size() / 2);
    server.SetResponse("/dropped.bundle", dropped);

    WWW* download =
        WWW::Create(server.Url("/hero.bundle"), nullptr, -1, WWW::Headers(), false, Hash128(), CrcOf(layout));
    ASSERT_NE(nullptr, download);
    ASSERT_TRUE(server.WaitForHeld(1));
    // Half the archive is in: the stream exists and is fed, but nothing is loadable yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (download->GetTavloWebStream() == nullptr && std::chrono::steady_clock::now() < deadline)
        Thread::YieldProcessor();
    TavloWebStream* stream = download->GetTavloWebStream();
    ASSERT_NE(nullptr, stream);
    EXPECT_FALSE(stream->IsFinished());
    EXPECT_FALSE(stream->CanSceneBeLoaded(0));
    server.ReleaseHeld();
    download->BlockUntilDone();
    EXPECT_EQ(nullptr, download->GetError());
    EXPECT_EQ(int32_t(archive.size()), stream->GetBytesFed());
    TavloWebStream::UpdateAllTavloWebStreams();
    EXPECT_TRUE(stream->CanSceneBeLoaded(0));
    AssetBundle* bundle = ExpectLoadedBundle(stream->GetAssetBundleInstanceId());
    download->Release();
    if (bundle != nullptr)
        Unload(bundle);

    // A body that stops short ends the stream with the transfer's error, and the download says so.
    // The stream failed before the final block (which never comes), so a wait for it returned only
    // once the transfer thread ended the stream.
    WWW* cut = WWW::Create(server.Url("/dropped.bundle"), nullptr, -1, WWW::Headers(), false, Hash128(), 0);
    ASSERT_NE(nullptr, cut);
    cut->BlockUntilDone();
    TavloWebStream* cutStream = cut->GetTavloWebStream();
    ASSERT_NE(nullptr, cutStream);
    EXPECT_TRUE(WaitReturns(*cutStream)) << "the wait for a stream whose transfer failed never returned";
    EXPECT_TRUE(cutStream->IsFinished());
    EXPECT_TRUE(cutStream->IsFailed());
    EXPECT_EQ(0, cutStream->GetAssetBundleInstanceId());
    ASSERT_NE(nullptr, cut->GetError());
    EXPECT_NE(std::string::npos, std::string(cut->GetError()).find(" URL: " + server.Url("/dropped.bundle")))
        << cut->GetError();
    cut->Release();
}

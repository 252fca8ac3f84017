// Download handlers that turn a response body into a texture, a file or an audio clip's stream.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleManager.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Tests/StoredAssetBundleRecords.h"
#include "Runtime/Player/UnloadAssetBundle.h"
#include "Runtime/Textures/Tests/ImageCodecTestData.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/TavloWebRequest.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SerializedFileWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Anything at the path counts, a folder as well as a file, and a stat that fails for whatever
// reason reads as absent.
bool FileExists(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0;
}

// Gives each test an engine without graphics, a job system, the request manager and a local
// server. SetUp builds them in that order and TearDown takes them down in reverse, so requests are
// gone before the job system they ran on.
class DownloadHandlerAssetTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // A job system may already exist when the test starts. The flag records that this fixture
        // made one, so TearDown destroys only its own.
        if (!JobQueueCreated())
        {
            CreateJobSystem();
            m_MadeJobSystem = true;
        }
        TavloWebRequestManager::Initialize();
        TavloWebRequestManager::InitializationCallback();
    }
    void TearDown() override
    {
        // The count is read after the cleanup but still expects zero, so each test has to release
        // its request and its handler itself before it ends.
        TavloWebRequestManager::Cleanup();
        EXPECT_EQ(0u, TavloWebRequestManager::GetRequestCount()) << "requests left alive";
        if (m_MadeJobSystem)
            DestroyJobSystem();
        RuntimeStartupTest::TearDown();
    }
    // Runs the request to its end, running main-thread jobs meanwhile as frames do.
    static void Run(TavloWebRequest* request)
    {
        // A failed ASSERT returns from this helper only: the calling test carries on with its own
        // checks on a request that never began.
        ASSERT_EQ(0, request->Begin());
        while (!request->IsDone())
        {
            // A worker can be waiting for a main-thread job, as the texture handler does for its
            // upload. Without this call such a request would never be done and the loop would not
            // end.
            ExecuteOneJobInMainThread();
            Thread::YieldProcessor();
        }
        // Jobs still queued when the request reports done are run here, before the caller looks at
        // the results and releases the objects.
        while (ExecuteOneJobInMainThread())
        {
        }
    }
    // Only prepares a GET request; the caller starts it, usually through Run. The caller also
    // keeps its own references and releases the request and the handler separately.
    TavloWebRequest* Get(const std::string& path, DownloadHandler* handler)
    {
        TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
        request->SetUrl(m_Server.Url(path));
        request->SetMethod(kWebRequestGet);
        request->SetDownloadHandler(handler);
        return request;
    }

    // As a member it is destroyed after TearDown, so the server is still there while the request
    // manager cleans up.
    LoopbackHttpServer m_Server;
    bool m_MadeJobSystem = false;
};

TEST_F(DownloadHandlerAssetTest, ATextureBodyIsDecodedAndUploadedAndABodyThatIsNoImageGivesNone)
{
    // Two pixels of three 8-bit channels make the six bytes listed, and the width of 2 is what the
    // png case expects back.
    const std::string png = MakeTestPng(Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
    const std::string jpeg = MakeTestJpeg(8, 8, NoisyPixels(8, 8, 3), 90, false);
    struct Case
    {
        const char* what;
        std::string body;
        // This is the handler's state and not the request's: with an empty body the request ends
        // as done without an error while the handler stays not done.
        bool done;
        int width; // 0: no texture
    } cases[] = {
        {"png", png, true, 2},
        {"jpeg", jpeg, true, 8},
        {"no image", "<html>not found</html>", true, 0},
        // The decoder refuses these: no texture, where the decoder alone would give its error image.
        {"png cut short", png.substr(0, png.size() - 16), true, 0},
        {"jpeg cut short", jpeg.substr(0, jpeg.size() / 2), true, 0},
        {"png magic alone", png.substr(0, 8), true, 0},
        // Nothing to decode: the handler never becomes done.
        {"empty", "", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer::Response response;
        response.body = c.body;
        // The server keeps one response for the path, so it has to be replaced before each request
        // begins.
        m_Server.SetResponse(response);
        DownloadHandlerTexture* handler = new DownloadHandlerTexture(false);
        TavloWebRequest* request = Get("/image", handler);
        Run(request);
        EXPECT_EQ(kWebRequestDone, request->GetState());
        EXPECT_EQ(0, request->GetError());
        EXPECT_EQ(c.done, handler->IsDone());
        Texture2D* texture = handler->GetTexture();
        if (c.width == 0)
            EXPECT_EQ(nullptr, texture);
        else
        {
            ASSERT_NE(nullptr, texture);
            EXPECT_EQ(c.width, texture->GetDataWidth());
            // The worker waited for the main-thread upload before it called the content done.
            EXPECT_NE(0, texture->GetInstanceID());
            EXPECT_LE(1, texture->GetUploadCount());
            // The test destroys the texture it was given itself, while the handler is still held;
            // releasing the handler comes afterwards.
            DestroySingleObject(texture);
        }
        request->Release();
        handler->Release();
    }
}

TEST_F(DownloadHandlerAssetTest, AFileTakesItsPathOnlyWhenTheBodyIsCompleteAndAnEmptyPathIsRefused)
{
    TemporaryFolder folder;
    const std::string body(100000, 'x');
    struct Case
    {
        const char* what;
        // The cut case announces 200000 bytes and sends 100000, so the connection closes with half
        // of the body outstanding and the request fails.
        int64_t contentLength; // more than sent: the server closes mid-way
        bool complete;
    } cases[] = {{"whole", -1, true}, {"cut mid-way", 200000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer::Response response;
        response.body = body;
        response.contentLength = c.contentLength;
        m_Server.SetResponse(response);
        // Each case has a path of its own. With a shared one, the file from the complete case
        // would still be there when the cut case expects none.
        const std::string path = folder.PathOf(std::string("file-") + (c.complete ? "a" : "b"));
        DownloadHandlerVFS* handler = new DownloadHandlerVFS();
        // The handler needs its file before the request runs, since without one it refuses the
        // first bytes.
        ASSERT_TRUE(handler->Init(path));
        TavloWebRequest* request = Get("/file", handler);
        Run(request);
        EXPECT_EQ(c.complete ? kWebRequestDone : kWebRequestFailed, request->GetState());
        EXPECT_EQ(c.complete, FileExists(path));
        // This holds for both outcomes: a complete body has moved to its final path, and a cut one
        // has been discarded.
        EXPECT_FALSE(FileExists(DownloadHandlerVFS::TemporaryPathFor(path))) << "no partial file is left";
        if (c.complete)
        {
            EXPECT_EQ(body, TemporaryFolder::ReadFile(path));
            EXPECT_EQ(body.size(), handler->GetLength());
        }
        request->Release();
        handler->Release();
    }

    // One handler goes through two failed Inits, a refused write, a failed completion and then a
    // good Init, which shows that a failure does not stick to it.
    DownloadHandlerVFS* refused = new DownloadHandlerVFS();
    EXPECT_FALSE(refused->Init(""));
    EXPECT_FALSE(refused->Init(folder.PathOf("missing-folder/file")));
    // Taking fewer bytes than were offered is how a handler refuses data; zero out of three
    // refuses them all.
    EXPECT_EQ(0u, refused->OnReceiveData("abc", 3)) << "a handler without a file takes no bytes";
    // An empty body written nowhere is no success either.
    refused->OnCompleteContent();
    // The same code that a request reports as "Unable to write data" in the bundle tests below.
    EXPECT_EQ(11, refused->GetError());
    EXPECT_TRUE(refused->Init(folder.PathOf("file-c")));
    EXPECT_EQ(0, refused->GetError()) << "a handler opened again forgets its failure";
    refused->OnCompleteContent();
    EXPECT_EQ(0, refused->GetError());
    // No bytes were ever written after the second Init, yet completion must still leave a file.
    // Its existence is therefore checked besides its empty content.
    EXPECT_EQ("", TemporaryFolder::ReadFile(folder.PathOf("file-c")));
    EXPECT_TRUE(FileExists(folder.PathOf("file-c")));
    refused->Release();
}

// The audio module's side: a clip made from the helper, counted, the helper destroyed with it.
class StandInAudio : public IAudio
{
public:
    int GetNumDevices() override { return 0; }
    // Takes ownership of the stream: it is kept in the list and deleted with this object. The two
    // flags are ignored, while the address and type are recorded so the test can see what the
    // handler passed on.
    Object* CreateAudioClipFromWWW(IWWWStream* download, const std::string& url, bool, bool, int audioType) override
    {
        ++made;
        lastUrl = url;
        lastType = audioType;
        streams.push_back(download);
        // No Object stands behind this pointer, only the address of the counter. It serves as a
        // non-null value that stays the same between calls, so it may be compared but never
        // dereferenced.
        return reinterpret_cast<Object*>(&made);
    }
    ~StandInAudio() override
    {
        for (IWWWStream* stream : streams)
            delete stream;
    }
    int made = 0;
    std::string lastUrl;
    int lastType = -1;
    std::vector<IWWWStream*> streams;
};

TEST_F(DownloadHandlerAssetTest, TheAudioClipIsMadeOnceFromTheHandlersStreamAndNoneWithoutAnAudioModule)
{
    DownloadHandlerAudioClip* handler = new DownloadHandlerAudioClip("http://host/a.ogg", 14);
    IAudio* previous = GetIAudio();
    // Without a module the getter gives null, and that answer must not be remembered: the same
    // handler makes its clip as soon as a module is set.
    SetIAudio(nullptr);
    EXPECT_EQ(nullptr, handler->GetAudioClip());
    {
        StandInAudio audio;
        SetIAudio(&audio);
        Object* clip = handler->GetAudioClip();
        EXPECT_NE(nullptr, clip);
        EXPECT_EQ(clip, handler->GetAudioClip());
        EXPECT_EQ(1, audio.made);
        EXPECT_EQ("http://host/a.ogg", audio.lastUrl);
        EXPECT_EQ(14, audio.lastType);
        ASSERT_EQ(1u, audio.streams.size());
        // The bytes arrive after the clip was made. The stream then shows them, so it reads the
        // handler's live data and not a copy taken when it was created.
        ASSERT_EQ(3u, handler->OnReceiveData("Ogg", 3));
        IWWWStream* stream = audio.streams[0];
        // The pointer and the size belong together only while the lock is held, because an append
        // may move the array in between.
        stream->LockPartialData();
        EXPECT_EQ(3u, stream->GetPartialSize());
        EXPECT_EQ(0, memcmp("Ogg", stream->GetPartialData(), 3));
        stream->UnlockPartialData();
        EXPECT_FALSE(stream->IsDone());
        handler->OnCompleteContent();
        EXPECT_TRUE(stream->IsDone());
        SetIAudio(previous);
    }
    handler->Release(); // the helper went with the stand-in and took its reference along
}

// Use after free: the clip read the handler's array while the worker's append moved it.
TEST_F(DownloadHandlerAssetTest, TheClipsReadsAndTheWorkersAppendsShareOneLock)
{
    DownloadHandlerAudioClip* handler = new DownloadHandlerAudioClip("http://host/a.ogg", 14);
    // Reads through the same handler the worker fills, so it is deleted before the handler is
    // released.
    DLHAudioHelper* helper = new DLHAudioHelper(*handler);
    std::atomic<bool> finished{false};
    Thread worker;
    ASSERT_TRUE(worker.Run(
        [](void* data) -> void*
        {
            DownloadHandlerAudioClip* target = static_cast<DownloadHandlerAudioClip*>(data);
            uint8_t chunk[61];
            for (uint32_t i = 0; i < 20000; ++i)
            {
                // Each byte depends only on its offset in the whole body: offset times 7, cut to 8
                // bits. The first byte of the second chunk is at offset 61, and 427 becomes 171.
                // The reader can thus check any position without knowing the chunks.
                for (size_t b = 0; b < sizeof(chunk); ++b)
                    chunk[b] = uint8_t((i * sizeof(chunk) + b) * 7);
                // 20000 chunks of 61 bytes append 1220000 bytes in small steps, so the array has
                // to grow many times while the main thread reads. The return value is not looked
                // at here; the total size checked at the end covers it.
                target->OnReceiveData(chunk, sizeof(chunk));
            }
            target->OnCompleteContent();
            return nullptr;
        },
        handler));
    // Every byte read must be the byte the worker wrote there: a read of a moved array is not.
    size_t mismatches = 0;
    size_t reads = 0;
    while (!finished.load())
    {
        // The flag is read before the data. When it turns true the loop still makes one more read,
        // which sees the finished body; with the opposite order the last chunks could go
        // unchecked.
        finished.store(helper->IsDone());
        helper->LockPartialData();
        const uint8_t* data = helper->GetPartialData();
        const size_t size = helper->GetPartialSize();
        // Only the last 512 bytes are compared, which keeps the lock short and looks where the
        // newest appends landed. A size of 1000 starts at 488; a size of 61 starts at 0, as the
        // unsigned subtraction would otherwise wrap round.
        for (size_t at = size > 512 ? size - 512 : 0; at < size; ++at)
            mismatches += data[at] != uint8_t(at * 7);
        helper->UnlockPartialData();
        ++reads;
    }
    // After this nothing appends any more, so the size and capacity below can be read without the
    // lock.
    worker.WaitForExit();
    EXPECT_EQ(0u, mismatches) << "over " << reads << " reads";
    EXPECT_EQ(20000u * 61u, helper->GetPartialSize());
    EXPECT_LE(helper->GetPartialSize(), helper->GetCapacity());
    delete helper;
    handler->Release();
}

// The bundle object alone: no assets, no dependencies.
struct StoredNetBundle
{
    core::string name = core::string("net");
    std::vector<StoredReference> preloadTable;
    std::map<core::string, StoredAssetInfo> container;
    StoredAssetInfo mainAsset;
    uint32_t runtimeCompatibility = 1;
    core::string bundleName = core::string("net");
    std::vector<core::string> dependencies;
    bool streamedScenes = false;
    static const char* GetTypeString() { return "AssetBundle"; }
    // The file is written without type trees, so a reader has nothing in the data that describes
    // the fields. Their order, types and version here must match what the bundle reader expects; a
    // swapped line would shift everything behind it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(preloadTable, "m_PreloadTable");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        transfer.Transfer(runtimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(bundleName, "m_AssetBundleName");
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(streamedScenes, "m_IsStreamedSceneAssetBundle");
        // Pads after the single-byte bool that ends the object.
        transfer.Align();
    }
};

// Builds the archive's content: one serialized file that holds one bundle object. ArchiveText and
// Crc each call it anew, so it must give the same bytes every time, or the checksum would not fit
// the archive.
std::vector<archivetest::NodeData> NetBundleNodes()
{
    TestSerializedFile file;
    file.hasTypeTrees = false;
    TestSerializedFile::Type bundleType;
    bundleType.classID = 142;
    file.types = {bundleType};
    StoredNetBundle bundle;
    TestSerializedFile::Object object;
    object.pathID = 1;
    // An index into the file's type list, whose only entry is the bundle type set above.
    object.type = 0;
    object.data = WriteStreamed<false>(bundle);
    file.objects.push_back(object);
    return {{"CAB-net", WriteTestSerializedFile(file), 4}};
}

std::string IdentifierOfGame()
{
    return "Game";
}

// Adds a bundle cache in a temporary folder of its own, so a test begins with no entries from an
// earlier one and leaves the user's cache folder alone.
class DownloadHandlerBundleTest : public DownloadHandlerAssetTest
{
protected:
    void SetUp() override
    {
        DownloadHandlerAssetTest::SetUp();
        m_PreviousRoot = GetFileSystem().GetUserAppCacheFolder();
        // The folder is redirected before the cache is selected below, so that its entries go to
        // the temporary folder.
        GetFileSystem().SetUserAppCacheFolder(m_Folder.Path());
        SetDefaultApplicationIdentifierForCacheFunction(&IdentifierOfGame);
        CachingManager& manager = GetCachingManager();
        manager.SetCurrentCache("Game", CachingManager::kDefaultMaximumDiskSpace, false);
        while (!manager.GetIsReady())
            Thread::YieldProcessor(); // bounded: the index thread always finishes
    }
    void TearDown() override
    {
        // The bundle test empties this list after each case, so bundles are left here only when a
        // failed ASSERT ended it early. They are unloaded before the cache is taken away.
        for (AssetBundle* bundle : m_Bundles)
            UnloadAssetBundle(*bundle, true);
        GetCachingManager().SetCurrentCache(std::string(), 0, false);
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        GetFileSystem().SetUserAppCacheFolder(m_PreviousRoot);
        DownloadHandlerAssetTest::TearDown();
    }
    static std::string ArchiveText()
    {
        archivetest::CurrentOptions options;
        options.kind = archivetest::BlockKind::LzmaStream;
        options.lzmaLevel = 1;
        const archivetest::Bytes bytes = archivetest::WriteCurrentArchive(NetBundleNodes(), options);
        return std::string(bytes.begin(), bytes.end());
    }
    // The checksum covers the uncompressed contents of the nodes and not the archive's own bytes,
    // so the compression chosen in ArchiveText has no influence on it.
    static uint32_t Crc()
    {
        const archivetest::Bytes data = archivetest::ConcatenateNodes(NetBundleNodes());
        return CRCDone(CRCFeed(CRCBegin(), data.data(), data.size()));
    }
    // Needs a current cache, so it may be called only between SetUp and TearDown.
    size_t CachedCount() const { return GetCachingManager().GetCurrentCache()->GetCachedFiles().size(); }

    TemporaryFolder m_Folder;
    std::string m_PreviousRoot;
    std::vector<AssetBundle*> m_Bundles;
};

TEST_F(DownloadHandlerBundleTest, ABundleIsCheckedBeforeItIsCachedAndACachedOneNeedsNoTransfer)
{
    const std::string archive = ArchiveText();
    const uint32_t crc = Crc();
    struct Case
    {
        const char* what;
        std::string body;
        // The wrong checksum is the right one with a single bit flipped, so it can never match by
        // chance.
        uint32_t crc;
        // The request and the bundle are judged separately. A body that arrives whole but is
        // refused as a bundle leaves the request done with error 0, and only the missing bundle
        // and the log tell.
        int state;        // of the request
        int error;        // of the request
        bool bundle;      // the getter gives one
        // The cases run in order and share one cache. The second repeats version 1 and must find
        // what the first stored; the others take a new version each, so an earlier entry cannot
        // serve them.
        uint64_t version; // the same version is served from the cache
        size_t added;     // cache entries the case added
        const char* log;  // the first line of the error logged, when one is
        size_t transfers; // requests the server saw in this case
    } cases[] = {
        {"fresh", archive, crc, kWebRequestDone, 0, true, 1, 1, nullptr, 1},
        {"cached by version", archive, crc, kWebRequestDone, 0, true, 1, 0, nullptr, 0},
        {"crc wrong", archive, crc ^ 0x10u, kWebRequestDone, 0, false, 2, 0, "Error while downloading Asset Bundle", 1},
        {"truncated", archive.substr(0, archive.size() / 2), 0, kWebRequestDone, 0, false, 3, 0,
         "Error while downloading Asset Bundle", 1},
        // Small enough to be taken whole before the conversion looks at it: the end refuses it.
        {"no bundle at all", std::string(4096, 'z'), 0, kWebRequestDone, 0, false, 4, 0,
         "Error while downloading Asset Bundle", 1},
        {"empty", "", 0, kWebRequestFailed, 19, false, 5, 0,
         "Asset Bundle download is complete, but no data have been received", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer::Response response;
        response.body = c.body;
        m_Server.SetResponse(response);
        // The server's list and the cache both keep growing over the cases, so each case compares
        // with the counts taken before it.
        const size_t before = m_Server.Requests().size();
        const size_t entries = CachedCount();
        // A new capture for each case, so that the first line looked at below belongs to this
        // case.
        LogCapture log;
        DownloadHandlerAssetBundle* handler =
            new DownloadHandlerAssetBundle(m_Server.Url("/b"), Hash128(c.version, 0), c.crc);
        TavloWebRequest* request = Get("/b", handler);
        Run(request);
        EXPECT_EQ(c.state, request->GetState());
        EXPECT_EQ(c.error, request->GetError());
        if (c.error == 19)
        {
            EXPECT_STREQ("Received no data in response", request->GetErrorString());
        }
        EXPECT_EQ(c.transfers, m_Server.Requests().size() - before);
        AssetBundle* bundle = handler->GetAssetBundle();
        EXPECT_EQ(c.bundle, bundle != nullptr) << log.Text();
        if (bundle != nullptr)
        {
            m_Bundles.push_back(bundle);
            EXPECT_EQ(DownloadHandlerAssetBundle::kStreamBundleObtained, handler->GetStreamState());
            EXPECT_EQ(bundle, handler->GetAssetBundle()) << "the bundle is obtained once";
        }
        EXPECT_EQ(c.added, CachedCount() - entries) << "only a checked bundle is cached";
        if (c.log != nullptr)
        {
            ASSERT_FALSE(log.Lines().empty());
            // Finding the text at position 0 means that the line begins with it; the rest of the
            // message is left open.
            EXPECT_EQ(0u, log.Lines()[0].text.find(c.log)) << log.Text();
        }
        request->Release();
        handler->Release();
        // The bundle is unloaded before the next case, so the cached case loads its own from the
        // cache while no earlier copy is still in memory.
        for (AssetBundle* made : m_Bundles)
            UnloadAssetBundle(*made, true);
        m_Bundles.clear();
    }
}

// A body that is no bundle and never ends: only the handler can end the transfer, and does once
// the conversion thread has refused what it read: the next piece is refused, which stops the
// transfer with the write error and aborts the handler. (Whatever the threads' timing, the
// transfer cannot complete first.)
TEST_F(DownloadHandlerBundleTest, ABodyTheConversionRefusesMidWayFailsTheTransferWithTheWriteError)
{
    LoopbackHttpServer::Response response;
    response.body.assign(16384, 'z');
    response.bodyRepeats = true;
    m_Server.SetResponse(response);
    const size_t entries = CachedCount();
    LogCapture log;
    DownloadHandlerAssetBundle* handler = new DownloadHandlerAssetBundle(m_Server.Url("/b"), Hash128(9, 0), 0);
    TavloWebRequest* request = Get("/b", handler);
    // Begun here and not through Run, whose loop has no time limit and would hang the test if the
    // handler never refused.
    ASSERT_EQ(0, request->Begin());
    // A handler that never refused would take the body until the transfer's bound on a body ends
    // it (its warning then in the log); one that hung it fails here rather than at the test's limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        ExecuteOneJobInMainThread();
        Thread::YieldProcessor();
    }
    if (!request->IsDone())
    {
        ADD_FAILURE() << "the handler took " << request->GetDownloadBytes() << " bytes of no bundle, state "
                      << handler->GetStreamState();
        // After the failure is noted the transfer is stopped and waited for, so that the checks
        // and releases below do not meet a running one.
        request->Abort();
        while (!request->IsDone())
            Thread::YieldProcessor();
    }
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    // The 4096 bytes of the earlier case ended before the refusal and left the request without an
    // error. Here the refusal comes during the transfer, so the request itself fails.
    EXPECT_EQ(11, request->GetError());
    EXPECT_STREQ("Unable to write data", request->GetErrorString());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStreamFailed, handler->GetStreamState());
    EXPECT_EQ(nullptr, handler->GetAssetBundle());
    EXPECT_EQ(0.0f, handler->GetProgress()) << "the aborted handler let its stream load go";
    EXPECT_EQ(entries, CachedCount());
    // The refusal alone: not the transfer's bound on a body, which ends one nothing refused.
    EXPECT_EQ(1u, log.Count()) << log.Text();
    if (!log.Lines().empty())
    {
        EXPECT_EQ(0u, log.Lines()[0].text.find("Error while downloading Asset Bundle: ")) << log.Text();
    }
    request->Release();
    handler->Release();
}

TEST_F(DownloadHandlerBundleTest, BytesTheConversionRefusedStopTheTransferAndAreNoErrorOfTheHandler)
{
    LogCapture log;
    // No request and no version hash here: the test calls the handler's steps itself, in the order
    // a transfer would, with Prepare before the first bytes.
    DownloadHandlerAssetBundle* handler = new DownloadHandlerAssetBundle("http://host/b", 0);
    ASSERT_EQ(0, handler->Prepare());
    EXPECT_EQ(DownloadHandlerAssetBundle::kStreamStreaming, handler->GetStreamState());
    // The conversion reads on a thread of its own: a piece after it failed is refused.
    const std::string garbage(16384, 'z');
    size_t fed = 0;
    // Stops at the first piece not taken whole. How many go in before that depends on the
    // conversion thread, so the count is only reported; the limit of 100000 pieces, about 1.6 GB,
    // ends the loop if no refusal ever comes.
    for (int piece = 0; piece < 100000 && handler->OnReceiveData(garbage.data(), garbage.size()) == garbage.size();
         ++piece)
        ++fed;
    EXPECT_EQ(DownloadHandlerAssetBundle::kStreamFailed, handler->GetStreamState()) << fed << " pieces taken";
    EXPECT_EQ(0u, handler->OnReceiveData(garbage.data(), garbage.size())) << "a failed stream takes nothing more";
    EXPECT_EQ(0, handler->GetError()) << "bytes came: the request's own error tells";
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(0u, log.Lines()[0].text.find("Error while downloading Asset Bundle: ")) << log.Text();
    // A request would abort its handler after a refused write. Without one the test does it,
    // before it asks for the bundle and releases the handler.
    handler->OnAbort();
    EXPECT_EQ(nullptr, handler->GetAssetBundle());
    handler->Release();
}
} // namespace

namespace
{
class DownloadHandlerClipTest : public AudioRuntimeTest
{
protected:
    void SetUp() override
    {
        AudioRuntimeTest::SetUp();
        if (!JobQueueCreated())
        {
            CreateJobSystem();
            m_MadeJobSystem = true;
        }
        TavloWebRequestManager::Initialize();
        TavloWebRequestManager::InitializationCallback();
    }
    void TearDown() override
    {
        TavloWebRequestManager::Cleanup();
        if (m_MadeJobSystem)
            DestroyJobSystem();
        AudioRuntimeTest::TearDown();
    }

    LoopbackHttpServer m_Server;
    bool m_MadeJobSystem = false;
};

TEST_F(DownloadHandlerClipTest, AnOggClipIsTheSameWhenAskedAgainAndPlaysOnceItsBytesAreInWhetherAskedEarlyOrLate)
{
    // 22050 samples at 22050 per second are one second of sound, which is the length and frequency
    // checked at the end.
    const std::vector<uint8_t> ogg =
        EncodeTestSound(MakeSine(440.0f, 0.5f, 22050, 22050), 22050, TestSoundFormat::kOggVorbis);
    // The early case holds the sender after 2048 bytes. A file above 4096 makes sure that more
    // than half of it is still missing when the clip is asked for.
    ASSERT_GT(ogg.size(), 4096u);
    for (const bool early : {true, false})
    {
        SCOPED_TRACE(early ? "asked while the sender holds the rest" : "asked once the body is in");
        LoopbackHttpServer::Response response;
        response.body.assign(ogg.begin(), ogg.end());
        response.holdAfterBodyBytes = early ? 2048 : -1;
        m_Server.SetResponse(response);
        DownloadHandlerAudioClip* handler = new DownloadHandlerAudioClip(m_Server.Url("/a.ogg"), 14);
        TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
        request->SetUrl(m_Server.Url("/a.ogg"));
        request->SetDownloadHandler(handler);
        ASSERT_EQ(0, request->Begin());
        Object* clip = nullptr;
        if (early)
        {
            ASSERT_TRUE(m_Server.WaitForHeld(1));
            // The server having sent the bytes does not mean that the handler has them, so this
            // waits for the receiving side as well.
            while (handler->GetReceivedBytes() < 2048)
                Thread::YieldProcessor();
            clip = handler->GetAudioClip();
            ASSERT_NE(nullptr, clip);
            EXPECT_FALSE(handler->IsDone());
            m_Server.ReleaseHeld();
        }
        // Run cannot be used, because the early case has to act between the start and the end of
        // the request.
        while (!request->IsDone())
        {
            ExecuteOneJobInMainThread();
            Thread::YieldProcessor();
        }
        EXPECT_EQ(kWebRequestDone, request->GetState());
        if (!early)
            clip = handler->GetAudioClip();
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(clip, handler->GetAudioClip()) << "the clip is made once";
        AudioClip* audio = static_cast<AudioClip*>(clip);
        // For the early clip this shows that it caught up: it was made from the first 2048 bytes
        // and must be playable once the rest has come in.
        EXPECT_TRUE(audio->ReadyToPlay());
        EXPECT_EQ(22050, audio->GetFrequency());
        EXPECT_NEAR(1.0f, audio->GetLengthSec(), 0.01f);
        request->Release();
        handler->Release();
        // The clip is not destroyed with the handler. It goes into the inherited list after both
        // releases, so it must not depend on the test's references to the request or the handler.
        m_Assets.push_back(clip);
    }
}
} // namespace

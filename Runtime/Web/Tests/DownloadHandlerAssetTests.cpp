// Download handlers that turn a response body into a texture, a file or an audio clip's stream.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Textures/Tests/ImageCodecTestData.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/TavloWebRequest.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
bool FileExists(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0;
}

class DownloadHandlerAssetTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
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
        EXPECT_EQ(0u, TavloWebRequestManager::GetRequestCount()) << "requests left alive";
        if (m_MadeJobSystem)
            DestroyJobSystem();
        RuntimeStartupTest::TearDown();
    }
    // Runs the request to its end, running main-thread jobs meanwhile as frames do.
    static void Run(TavloWebRequest* request)
    {
        ASSERT_EQ(0, request->Begin());
        while (!request->IsDone())
        {
            ExecuteOneJobInMainThread();
            Thread::YieldProcessor();
        }
        while (ExecuteOneJobInMainThread())
        {
        }
    }
    TavloWebRequest* Get(const std::string& path, DownloadHandler* handler)
    {
        TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
        request->SetUrl(m_Server.Url(path));
        request->SetMethod(kWebRequestGet);
        request->SetDownloadHandler(handler);
        return request;
    }

    LoopbackHttpServer m_Server;
    bool m_MadeJobSystem = false;
};

TEST_F(DownloadHandlerAssetTest, ATextureBodyIsDecodedAndUploadedAndABodyThatIsNoImageGivesNone)
{
    const std::string png = MakeTestPng(Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}));
    const std::string jpeg = MakeTestJpeg(8, 8, NoisyPixels(8, 8, 3), 90, false);
    struct Case
    {
        const char* what;
        std::string body;
        bool done;
        int width; // 0: no texture
    } cases[] = {
        {"png", png, true, 2},
        {"jpeg", jpeg, true, 8},
        {"no image", "<html>not found</html>", true, 0},
        // Nothing to decode: the handler never becomes done.
        {"empty", "", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer::Response response;
        response.body = c.body;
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
        const std::string path = folder.PathOf(std::string("file-") + (c.complete ? "a" : "b"));
        DownloadHandlerVFS* handler = new DownloadHandlerVFS();
        ASSERT_TRUE(handler->Init(path));
        TavloWebRequest* request = Get("/file", handler);
        Run(request);
        EXPECT_EQ(c.complete ? kWebRequestDone : kWebRequestFailed, request->GetState());
        EXPECT_EQ(c.complete, FileExists(path));
        EXPECT_FALSE(FileExists(DownloadHandlerVFS::TemporaryPathFor(path))) << "no partial file is left";
        if (c.complete)
        {
            EXPECT_EQ(body, TemporaryFolder::ReadFile(path));
            EXPECT_EQ(body.size(), handler->GetLength());
        }
        request->Release();
        handler->Release();
    }

    DownloadHandlerVFS* refused = new DownloadHandlerVFS();
    EXPECT_FALSE(refused->Init(""));
    EXPECT_FALSE(refused->Init(folder.PathOf("missing-folder/file")));
    EXPECT_EQ(0u, refused->OnReceiveData("abc", 3)) << "a handler without a file takes no bytes";
    refused->Release();
}

// The audio module's side: a clip made from the helper, counted, the helper destroyed with it.
class StandInAudio : public IAudio
{
public:
    int GetNumDevices() override { return 0; }
    Object* CreateAudioClipFromWWW(IWWWStream* download, const std::string& url, bool, bool, int audioType) override
    {
        ++made;
        lastUrl = url;
        lastType = audioType;
        streams.push_back(download);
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
        ASSERT_EQ(3u, handler->OnReceiveData("Ogg", 3));
        IWWWStream* stream = audio.streams[0];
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
                for (size_t b = 0; b < sizeof(chunk); ++b)
                    chunk[b] = uint8_t((i * sizeof(chunk) + b) * 7);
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
        finished.store(helper->IsDone());
        helper->LockPartialData();
        const uint8_t* data = helper->GetPartialData();
        const size_t size = helper->GetPartialSize();
        for (size_t at = size > 512 ? size - 512 : 0; at < size; ++at)
            mismatches += data[at] != uint8_t(at * 7);
        helper->UnlockPartialData();
        ++reads;
    }
    worker.WaitForExit();
    EXPECT_EQ(0u, mismatches) << "over " << reads << " reads";
    EXPECT_EQ(20000u * 61u, helper->GetPartialSize());
    EXPECT_LE(helper->GetPartialSize(), helper->GetCapacity());
    delete helper;
    handler->Release();
}
} // namespace

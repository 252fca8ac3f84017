// The direct download's transfer: what it makes of server-sent lengths and status lines, its
// creation errors, the request it sends, its header text, cancel, and the proxies it takes from the
// environment, against loopback servers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Web/TavloWebStream.h"
#include "Runtime/Web/WWW.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
WWW* Fetch(const std::string& url, const std::string* post = nullptr, const WWW::Headers& headers = WWW::Headers())
{
    const uint8_t* data = post != nullptr ? reinterpret_cast<const uint8_t*>(post->data()) : nullptr;
    return WWW::Create(url, data, post != nullptr ? int(post->size()) : -1, headers, false, Hash128(), 0);
}

// Unsets the proxy variables the tests set, whatever happens.
class ProxyEnvironment
{
public:
    ProxyEnvironment() { Clear(); }
    ~ProxyEnvironment() { Clear(); }

private:
    static void Clear()
    {
        for (const char* name : {"TAVLO_PROXYSERVER", "TAVLO_NOPROXY", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"})
            unsetenv(name);
    }
};
} // namespace

TEST(WWWCurlRules, BufferGrowthFollowsTheAnnouncementWithinItsBoundsAndOtherwiseOneAndAHalf)
{
    // Chunks of 100 bytes with no announced length.
    size_t capacity = 0;
    std::vector<size_t> seen;
    for (int chunk = 0; chunk < 4; ++chunk)
    {
        capacity = WWWNextBufferCapacity(capacity, 100, 0);
        seen.push_back(capacity);
    }
    EXPECT_EQ(seen, (std::vector<size_t>{100, 250, 475, 812}));
    EXPECT_EQ(WWWNextBufferCapacity(0, 100, 1000), 1000u);
    EXPECT_EQ(WWWNextBufferCapacity(1000, 100, 1000), 1600u);

    // A peer's announcement reserves at most 64 MiB, however large (or negative) it is.
    struct Case
    {
        const char* line;
        bool parsed;
        uint64_t length;
        size_t reserved;
    };
    const Case cases[] = {
        {"Content-Length: 1000\r\n", true, 1000, 1000},
        {"Content-Length:1000000000000000\r\n", true, 1000000000000000ull, 64u << 20},
        {"Content-Length: -1\r\n", true, ~uint64_t(0), 64u << 20},
        {"content-length: 5\r\n", false, 0, 0},
        {"Content-Length: x\r\n", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        uint64_t length = 0;
        EXPECT_EQ(WWWParseContentLength(c.line, length), c.parsed) << c.line;
        EXPECT_EQ(length, c.length) << c.line;
        if (c.parsed)
        {
            EXPECT_EQ(WWWReservationForAnnouncedLength(length), c.reserved) << c.line;
        }
    }
}

TEST(WWWCurlRules, TheLastStatusLineAboveThreeNinetyNineIsTheError)
{
    struct Case
    {
        const char* headers;
        const char* error; // null: none
    };
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\n\r\n", "404 Not Found\r"},
        {"HTTP/1.1 200 OK\r\n\r\nContent-Length: 3\r\n\r\n", nullptr},
        // A redirect whose target fails is a failure.
        {"HTTP/1.1 302 Found\r\n\r\nLocation: /b\r\n\r\n\r\n\r\nHTTP/1.1 500 Internal Server Error\r\n\r\n",
         "500 Internal Server Error\r"},
        {"HTTP/1.1 302 Found\r\n\r\n\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", nullptr},
        {"HTTP/1.0\r\n\r\n", nullptr},
        {"Content-Type: text/plain\r\n", nullptr},
        {"HTTP/1.1 399 Odd\r\n", nullptr},
        {"HTTP/1.1 400", "400"},
        {"HTTP/1.1 abc\r\n", nullptr},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(WWWStatusErrorFromResponseHeaders(c.headers, error), c.error != nullptr) << c.headers;
        EXPECT_EQ(error, c.error != nullptr ? c.error : "") << c.headers;
    }
}

TEST(WWWCurlRules, EscapesProxyPasswordsAndEstimates)
{
    struct Decode
    {
        std::string in, out;
    };
    const Decode decodes[] = {
        {"a%41b", "aAb"}, {"a%4", "a4"}, {"a%", "a"}, {"%zz", std::string(1, '\0')}, {"%4z", "\x04"}, {"a+b", "a+b"},
    };
    for (const Decode& d : decodes)
        EXPECT_EQ(DecodeEscapedURL(d.in), d.out) << d.in;

    struct Mask
    {
        const char *in, *out;
    };
    const Mask masks[] = {
        {"http://user:secret@proxy:3128", "http://user:****@proxy:3128"},
        {"user:secret@proxy:3128", "user:****@proxy:3128"},
        {"http://user@proxy:3128", "http://user@proxy:3128"},
        {"http://proxy:3128", "http://proxy:3128"},
        {"http://proxy:3128/a@b", "http://proxy:3128/a@b"},
        {"http://u:p:q@proxy", "http://u:****@proxy"},
    };
    for (const Mask& m : masks)
        EXPECT_EQ(MaskProxyPassword(m.in), m.out) << m.in;

    EXPECT_TRUE(std::isinf(CalculateEta(0, 100, 5.0)));
    EXPECT_DOUBLE_EQ(CalculateEta(50, 100, 5.0), 5.0);
    EXPECT_DOUBLE_EQ(CalculateEta(50, 100, 0.0), 0.1); // at least a tenth of a second elapsed
    EXPECT_DOUBLE_EQ(CalculateEta(200, 100, 1.0), 0.0);
}

TEST(WWWCurl, CreationErrorsAreDownloadsDoneAtOnceThatSendNothing)
{
    LoopbackHttpServer server;
    const uint8_t byte = 1;
    struct Case
    {
        const uint8_t* data;
        int length;
        const char* error;
    };
    const Case cases[] = {
        {nullptr, 5, "Internal error when creating request. Post data is NULL but length is larger than 0"},
        {&byte, 0, "Error when creating request. POST request with a zero-sized post buffer is not supported."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        WWW* download = WWW::Create(server.Url("/x"), c.data, c.length, WWW::Headers(), false, Hash128(), 0);
        ASSERT_NE(download, nullptr);
        EXPECT_TRUE(download->IsDone());
        EXPECT_EQ(download->GetProgress(), 1.0f);
        ASSERT_NE(download->GetError(), nullptr);
        EXPECT_STREQ(download->GetError(), c.error);
        EXPECT_FALSE(download->HasDownloadedOrMayBlock());
        EXPECT_EQ(log.Text().find(std::string("You are trying to load data from a www stream which had the following "
                                              "error when downloading.\n") +
                                  c.error),
                  0u)
            << log.Text();
        download->Release();
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(WWWCurl, APostCarriesItsLengthNoExpectTheVersionAndTheUserAgentAndTheHeaderTextEndsEachLineTwice)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response response;
    response.headers = "X-Answer: yes\r\n";
    response.body = "ok";
    server.SetResponse(response);
    const std::string body = "field=value";
    WWW::Headers headers;
    headers["X-Tavlo-Version"] = "caller's";
    headers["X-Extra"] = "1";
    WWW* download = Fetch(server.Url("/post"), &body, headers);
    ASSERT_NE(download, nullptr);
    download->BlockUntilDone();
    EXPECT_EQ(download->GetError(), nullptr);
    EXPECT_EQ(download->GetProgress(), 1.0f);
    EXPECT_EQ(download->GetUploadProgress(), 1.0f);
    EXPECT_EQ(download->GetETA(), 0.0);
    ASSERT_EQ(download->GetSize(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), 2), "ok");
    const std::string text = download->GetResponseHeaders();
    EXPECT_EQ(text.find("HTTP/1.1 200 OK\r\n\r\n"), 0u) << text;
    EXPECT_NE(text.find("X-Answer: yes\r\n\r\n"), std::string::npos) << text;
    download->Release();

    ASSERT_EQ(server.Requests().size(), 1u);
    const LoopbackHttpServer::Request request = server.Requests()[0];
    EXPECT_EQ(request.head.find("POST /post HTTP/1.1\r\n"), 0u) << request.head;
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(LoopbackHttpServer::HeaderValues(request.head, "Content-Length"), (std::vector<std::string>{"11"}));
    EXPECT_TRUE(LoopbackHttpServer::HeaderValues(request.head, "Expect").empty()) << request.head;
    const std::vector<std::string> version = LoopbackHttpServer::HeaderValues(request.head, "X-Tavlo-Version");
    ASSERT_EQ(version.size(), 1u);
    EXPECT_NE(version[0], "caller's");
    const std::vector<std::string> agent = LoopbackHttpServer::HeaderValues(request.head, "User-Agent");
    ASSERT_EQ(agent.size(), 1u);
    EXPECT_EQ(agent[0].find("TavloPlayer/" + version[0] + " ("), 0u) << agent[0];
    EXPECT_EQ(LoopbackHttpServer::HeaderValues(request.head, "X-Extra"), (std::vector<std::string>{"1"}));
}

// Every download runs its transfer on a thread of its own: 32 are in flight at once (each reply
// held until all 32 requests have arrived) and each gets its own body.
TEST(WWWCurl, ThirtyTwoDownloadsRunAtOnceAndEachGetsItsOwnBody)
{
    LoopbackHttpServer server;
    const int kCount = 32;
    for (int i = 0; i < kCount; ++i)
    {
        LoopbackHttpServer::Response response;
        response.body = std::string(size_t(1000 + i * 37), char('a' + i % 26));
        response.holdAfterBodyBytes = 0;
        server.SetResponse("/d" + std::to_string(i), response);
    }
    std::vector<WWW*> downloads;
    for (int i = 0; i < kCount; ++i)
        downloads.push_back(Fetch(server.Url("/d" + std::to_string(i))));
    ASSERT_TRUE(server.WaitForHeld(kCount)) << "not every download was in flight at once";
    EXPECT_EQ(server.OpenConnections(), kCount);
    server.ReleaseHeld();
    for (int i = 0; i < kCount; ++i)
    {
        ASSERT_NE(downloads[size_t(i)], nullptr);
        WWW& download = *downloads[size_t(i)];
        download.BlockUntilDone();
        EXPECT_EQ(download.GetError(), nullptr) << i;
        ASSERT_EQ(download.GetSize(), size_t(1000 + i * 37)) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(download.GetData()), download.GetSize()),
                  std::string(size_t(1000 + i * 37), char('a' + i % 26)))
            << i;
        download.Release();
    }
    EXPECT_EQ(server.Requests().size(), size_t(kCount));
}

// The first block that arrives decides once whether a download is an archive container: a body
// that begins with a signature is one, plain text is not, and an archive whose first block is too
// short to hold its signature stays plain data. A priority set on a running transfer reaches it.
TEST(WWWCurl, TheFirstBlockTellsAnArchiveDownloadOnceAndAPriorityReachesARunningTransfer)
{
    LoopbackHttpServer server;
    const std::string archive = std::string("TavloFS\0", 8) + std::string(200, 'x');
    LoopbackHttpServer::Response whole;
    whole.body = archive;
    server.SetResponse("/archive", whole);
    LoopbackHttpServer::Response plain;
    plain.body = "TavloFSnot an archive: no terminator after the signature";
    server.SetResponse("/plain", plain);
    LoopbackHttpServer::Response empty;
    server.SetResponse("/empty", empty);
    LoopbackHttpServer::Response split = whole;
    split.holdAfterBodyBytes = 3;
    server.SetResponse("/split", split);

    const struct
    {
        const char* path;
        bool archive;
    } cases[] = {{"/archive", true}, {"/plain", false}, {"/empty", false}};
    for (const auto& c : cases)
    {
        WWW* download = Fetch(server.Url(c.path));
        ASSERT_NE(download, nullptr);
        download->BlockUntilDone();
        // An archive is streamed into its bundle as it arrives: this one's blocks are no archive
        // data, so the download ends with the stream's error and its URL.
        const std::string url = server.Url(c.path);
        if (c.archive)
        {
            ASSERT_NE(download->GetError(), nullptr);
            EXPECT_EQ(std::string(download->GetError()),
                      "Failed to decompress data for the AssetBundle '" + url + "'. URL: " + url);
            ASSERT_NE(download->GetTavloWebStream(), nullptr);
            EXPECT_TRUE(download->GetTavloWebStream()->IsFinished());
        }
        else
        {
            EXPECT_EQ(download->GetError(), nullptr) << c.path;
            EXPECT_EQ(download->GetTavloWebStream(), nullptr) << c.path;
        }
        EXPECT_EQ(download->IsArchiveDownload(), c.archive) << c.path;
        download->Release();
    }

    WWW* download = Fetch(server.Url("/split"));
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(server.WaitForHeld(1));
    // The three bytes must have reached the download as a block of their own before the rest is
    // sent, or the transport could hand both over at once.
    const auto received = [download] {
        download->LockPartialData();
        const size_t size = download->GetPartialSize();
        download->UnlockPartialData();
        return size;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(received(), 3u);
    download->SetThreadPriority(kLowPriority);
    EXPECT_EQ(download->GetThreadPriority(), int(kLowPriority));
    server.ReleaseHeld();
    download->BlockUntilDone();
    EXPECT_EQ(download->GetError(), nullptr);
    ASSERT_EQ(download->GetSize(), archive.size());
    EXPECT_FALSE(download->IsArchiveDownload()) << "decided on the first three bytes";
    download->Release();
}

// A priority set on an archive download reaches the streamed load its blocks feed, whether the
// stream was made before the priority came or after.
TEST(WWWCurl, APriorityReachesTheStreamOfAnArchiveDownload)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response held;
    held.body = std::string("TavloFS\0", 8) + std::string(200, 'x');
    held.holdAfterBodyBytes = 100;
    server.SetResponse("/held", held);
    LoopbackHttpServer::Response whole;
    whole.body = held.body;
    server.SetResponse("/whole", whole);

    WWW* download = Fetch(server.Url("/held"));
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(server.WaitForHeld(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (download->GetTavloWebStream() == nullptr && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    TavloWebStream* stream = download->GetTavloWebStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetDecompressionPriority(), int(kNormalPriority));
    const ThreadPriority changes[] = {kLowPriority, kHighPriority, kBelowNormalPriority};
    for (const ThreadPriority priority : changes)
    {
        download->SetThreadPriority(priority);
        EXPECT_EQ(stream->GetDecompressionPriority(), int(priority));
    }
    server.ReleaseHeld();
    download->BlockUntilDone();
    EXPECT_EQ(stream->GetDecompressionPriority(), int(kBelowNormalPriority));
    download->Release();

    // Set before the first block arrives: the stream is made with it.
    download = Fetch(server.Url("/whole"));
    ASSERT_NE(download, nullptr);
    download->SetThreadPriority(kLowPriority);
    download->BlockUntilDone();
    ASSERT_NE(download->GetTavloWebStream(), nullptr);
    EXPECT_EQ(download->GetTavloWebStream()->GetDecompressionPriority(), int(kLowPriority));
    download->Release();
}

// The runtime sets up one mutex per lock OpenSSL names; the callback locks and unlocks the one
// named, ignores indices outside them, and the clean-up takes them away.
TEST(OpenSSLSetup, TheRuntimeGivesEachLockAMutexThatTheCallbackLocksAndUnlocks)
{
    {
        RuntimeStartupScope runtime;
        ASSERT_NE(gOpenSSLMutexArray, nullptr);
        OpenSSLMultithreadedSetup::LockFunction(1, 0, __FILE__, __LINE__);
        bool taken = true;
        std::thread([&] { taken = gOpenSSLMutexArray[0].TryLock(); }).join();
        EXPECT_FALSE(taken) << "held by the callback";
        OpenSSLMultithreadedSetup::LockFunction(0, 0, __FILE__, __LINE__);
        std::thread([&] {
            taken = gOpenSSLMutexArray[0].TryLock();
            if (taken)
                gOpenSSLMutexArray[0].Unlock();
        }).join();
        EXPECT_TRUE(taken) << "let go by the callback";
        OpenSSLMultithreadedSetup::LockFunction(1, -1, __FILE__, __LINE__);
        OpenSSLMultithreadedSetup::LockFunction(1, 1 << 20, __FILE__, __LINE__);
    }
    EXPECT_EQ(gOpenSSLMutexArray, nullptr);
}

TEST(WWWCurl, StatusErrorsAndCancelAreTheDownloadsError)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response moved;
    moved.status = "302 Found";
    moved.headers = "Location: /broken\r\n";
    server.SetResponse("/moved", moved);
    LoopbackHttpServer::Response broken;
    broken.status = "500 Internal Server Error";
    broken.body = "oops";
    server.SetResponse("/broken", broken);
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    server.SetResponse("/missing", missing);

    struct Case
    {
        const char* path;
        const char* error;
    };
    const Case cases[] = {
        {"/missing", "404 Not Found\r"},
        {"/moved", "500 Internal Server Error\r"},
    };
    for (const Case& c : cases)
    {
        WWW* download = Fetch(server.Url(c.path));
        ASSERT_NE(download, nullptr);
        download->BlockUntilDone();
        ASSERT_NE(download->GetError(), nullptr) << c.path;
        EXPECT_STREQ(download->GetError(), c.error);
        download->Release();
    }

    // Cancel names itself as the error whenever it comes; the download ends done and complete.
    WWW* download = Fetch(server.Url("/missing"));
    ASSERT_NE(download, nullptr);
    download->Cancel();
    download->BlockUntilDone();
    EXPECT_TRUE(download->IsDone());
    EXPECT_EQ(download->GetProgress(), 1.0f);
    EXPECT_STREQ(download->GetError(), "WWW request was cancelled");
    download->Release();

    // A transport failure reports libcurl's message once no other error is set.
    std::string deadUrl;
    {
        LoopbackHttpServer closed;
        deadUrl = closed.Url("/x");
    }
    WWW* dead = Fetch(deadUrl);
    ASSERT_NE(dead, nullptr);
    dead->BlockUntilDone();
    ASSERT_NE(dead->GetError(), nullptr);
    EXPECT_GT(strlen(dead->GetError()), 0u);
    dead->Release();
}

TEST(WWWCurl, UnfinishedDownloadsMayBeUsedOnlyForLocalFiles)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response response;
    response.body = "x";
    response.contentLength = 1000; // the server stops short: the transfer waits, then fails
    server.SetResponse(response);
    LogCapture log;
    WWW* download = Fetch(server.Url("/slow"));
    ASSERT_NE(download, nullptr);
    if (!download->IsDone())
    {
        EXPECT_FALSE(download->HasDownloadedOrMayBlock());
        EXPECT_NE(log.Text().find("You are trying to load data from a www stream which has not completed the download "
                                  "yet.\nYou need to yield the download or wait until isDone returns true."),
                  std::string::npos)
            << log.Text();
    }
    WWW::Destroy(download, true);
}

TEST(WWWCurl, ProxiesComeFromTheEnvironmentAndTheConsoleMasksThePassword)
{
    ProxyEnvironment environment;
    LoopbackHttpServer origin;
    LoopbackHttpServer proxy;
    LoopbackHttpServer::Response viaProxy;
    viaProxy.body = "proxied";
    proxy.SetResponse(viaProxy);
    LoopbackHttpServer::Response direct;
    direct.body = "direct";
    origin.SetResponse(direct);

    const std::string proxyAddress = proxy.Url(""); // "http://127.0.0.1:<port>"
    const std::string withCredentials = "http://user:secret@" + proxyAddress.substr(7);
    struct Case
    {
        const char* variable;
        std::string value;
        const char* noProxy; // TAVLO_NOPROXY, null: unset
        const char* body;
    };
    const Case cases[] = {
        {"TAVLO_PROXYSERVER", withCredentials, nullptr, "proxied"},
        {"TAVLO_PROXYSERVER", withCredentials, "127.0.0.1", "direct"},
        {"HTTP_PROXY", proxyAddress, nullptr, "proxied"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.variable) + (c.noProxy != nullptr ? " with no-proxy" : ""));
        setenv(c.variable, c.value.c_str(), 1);
        if (c.noProxy != nullptr)
            setenv("TAVLO_NOPROXY", c.noProxy, 1);
        const size_t proxied = proxy.Requests().size();
        LogCapture log;
        WWW* download = Fetch(origin.Url("/page"));
        ASSERT_NE(download, nullptr);
        download->BlockUntilDone();
        EXPECT_EQ(download->GetError(), nullptr) << download->GetError();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), download->GetSize()), c.body);
        download->Release();
        unsetenv(c.variable);
        unsetenv("TAVLO_NOPROXY");

        const std::string console = log.Text();
        EXPECT_EQ(console.find("secret"), std::string::npos) << console;
        if (std::string(c.variable) == "TAVLO_PROXYSERVER")
        {
            EXPECT_NE(console.find("Setting up proxyserver from TAVLO_PROXYSERVER environment variable. Setting to: "
                                   "http://user:****@127.0.0.1:"),
                      std::string::npos)
                << console;
        }
        if (c.noProxy != nullptr)
        {
            EXPECT_NE(console.find("Setting up noproxy from TAVLO_NOPROXY environment variable. Setting to: 127.0.0.1"),
                      std::string::npos)
                << console;
        }
        if (std::string(c.body) == "proxied")
        {
            ASSERT_EQ(proxy.Requests().size(), proxied + 1);
            const std::string head = proxy.Requests().back().head;
            // A proxy is asked for the absolute URL.
            EXPECT_EQ(head.find("GET " + origin.Url("/page") + " HTTP/1.1\r\n"), 0u) << head;
            if (c.value == withCredentials)
            {
                EXPECT_EQ(LoopbackHttpServer::HeaderValues(head, "Proxy-Authorization"),
                          (std::vector<std::string>{"Basic dXNlcjpzZWNyZXQ="}))
                    << head;
            }
        }
        else
            EXPECT_EQ(proxy.Requests().size(), proxied);
    }
}

namespace
{
// A finished download that says on which thread it was cancelled and deleted.
class RecordingDownload : public WWW
{
public:
    RecordingDownload(std::mutex& mutex, std::condition_variable& changed, std::thread::id& deletedOn)
        : m_Mutex(mutex), m_Changed(changed), m_DeletedOn(deletedOn)
    {
    }
    ~RecordingDownload() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_DeletedOn = std::this_thread::get_id();
        m_Changed.notify_all();
    }
    void Cancel() override { cancelled = true; }
    bool HasDownloadedOrMayBlock() override { return true; }
    void BlockUntilDone() override {}
    int GetType() const override { return kWWWTypeDirect; }
    TavloWebStream* GetTavloWebStream() override { return nullptr; }
    bool IsDone() override { return done; }
    bool done = true;
    std::atomic<bool> cancelled{false};

private:
    std::mutex& m_Mutex;
    std::condition_variable& m_Changed;
    std::thread::id& m_DeletedOn;
};
} // namespace

TEST(WWWDestroy, ACancelInTheBackgroundEndsTheDownloadOnAWorkerAndAPlainOneOnlyReleases)
{
    CreateJobQueue("Tavlo Job System", "Worker Thread", 2);
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id deletedOn;
    RecordingDownload* download = new RecordingDownload(mutex, changed, deletedOn);
    WWW::Destroy(download, true);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return deletedOn != std::thread::id(); }));
    }
    EXPECT_NE(deletedOn, std::this_thread::get_id());

    // Without the background cancel only the caller's reference goes: a second holder keeps it running.
    deletedOn = std::thread::id();
    download = new RecordingDownload(mutex, changed, deletedOn);
    download->Retain();
    WWW::Destroy(download, false);
    EXPECT_FALSE(download->cancelled);
    EXPECT_EQ(deletedOn, std::thread::id());
    download->Release();
    EXPECT_EQ(deletedOn, std::this_thread::get_id());
    DestroyJobQueue();
}

namespace
{
class CallWhenDoneTest : public testing::Test
{
protected:
    RuntimeStartupScope m_Runtime;
    class Clocks : public DelayedCallClocks
    {
    public:
        double GetFixedTime() const override { return 0; }
        double GetDynamicTime() const override { return 0; }
        double GetActiveTime() const override { return 0; }
        int GetFrameCount() const override { return frame; }
        int frame = 0;
    };
    void SetUp() override
    {
        // The object model as the player brings it up: the classes registered and their types made.
        RegisterAllClasses();
        ASSERT_TRUE(TypeManager::Get().InitializeAllTypes());
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        SetDelayedCallClocks(&m_Clocks);
        m_Manager = dynamic_pptr_cast<DelayedCallManager>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
        m_Owned = m_Manager == nullptr;
        if (m_Owned)
        {
            m_Manager = static_cast<DelayedCallManager*>(
                Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, m_Manager);
        }
        // Calls are bound to a live object.
        m_Target = Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault);
    }
    void TearDown() override
    {
        DestroySingleObject(m_Target);
        if (m_Owned)
        {
            DestroySingleObject(m_Manager);
            SetManagerPtrInContext(ManagerContext::kDelayedCallManager, nullptr);
        }
        SetDelayedCallClocks(nullptr);
        TypeManager::Get().CleanupAllTypes();
    }
    void Frame()
    {
        ++m_Clocks.frame;
        m_Manager->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    static CallObjectState OnDone(Object*, void* userData)
    {
        s_Journal += std::string("done:") + static_cast<const char*>(userData) + " ";
        return kCallObjectFinished;
    }
    static void OnCleanup(void* userData) { s_Journal += std::string("cleanup:") + static_cast<const char*>(userData) + " "; }

    Clocks m_Clocks;
    DelayedCallManager* m_Manager = nullptr;
    Object* m_Target = nullptr;
    bool m_Owned = false;
    static std::string s_Journal;
};
std::string CallWhenDoneTest::s_Journal;
} // namespace

TEST_F(CallWhenDoneTest, ADoneDownloadCallsBackNextFrameOnceThenCleansUpAndReleases)
{
    s_Journal.clear();
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id deletedOn;
    RecordingDownload* download = new RecordingDownload(mutex, changed, deletedOn);
    download->done = false;
    ASSERT_NE(m_Manager, nullptr);
    ASSERT_NE(m_Target, nullptr);
    ASSERT_EQ(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager), m_Manager);
    download->CallWhenDone(&OnDone, m_Target, const_cast<char*>("a"), &OnCleanup);
    download->Release(); // the pending call keeps it
    EXPECT_EQ(s_Journal, "");
    m_Manager->Update(DelayedCallManager::kRunDynamicFrameRate); // the same frame: not yet
    Frame();
    Frame();
    EXPECT_EQ(s_Journal, ""); // not done: tested each frame, nothing called
    EXPECT_EQ(deletedOn, std::thread::id());
    download->done = true;
    Frame();
    EXPECT_EQ(s_Journal, "done:a cleanup:a ");
    EXPECT_EQ(deletedOn, std::this_thread::get_id());
    Frame();
    EXPECT_EQ(s_Journal, "done:a cleanup:a ");
}

// A hostile server may send as many header lines as the transport lets through (about 300 KB over
// the whole chain of redirects): the download still ends within moments of its last byte, with its
// body whole. Read line by line against all the lines before, they held the transfer for seconds.
TEST(WWWCurl, AFloodOfHeaderLinesOverARedirectChainEndsPromptly)
{
    LoopbackHttpServer server;
    std::string flood;
    for (int i = 0; i < 28000; ++i)
        flood += "a:" + std::to_string(i % 10) + "\r\n";
    const int kHops = 1;
    for (int i = 0; i < kHops; ++i)
    {
        LoopbackHttpServer::Response hop;
        hop.status = "302 Found";
        hop.headers = flood + "Location: /h" + std::to_string(i + 1) + "\r\n";
        server.SetResponse("/h" + std::to_string(i), hop);
    }
    LoopbackHttpServer::Response last;
    last.headers = flood;
    last.body = "done";
    server.SetResponse("/h" + std::to_string(kHops), last);

    WWW* download = Fetch(server.Url("/h0"));
    ASSERT_NE(download, nullptr);
    std::future<void> finished = std::async(std::launch::async, [download] { download->BlockUntilDone(); });
    const bool inTime = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "the download was still reading its header lines after 5 s";
    if (!inTime)
        download->Cancel();
    finished.wait();
    if (inTime)
    {
        EXPECT_EQ(download->GetError(), nullptr) << download->GetError();
        ASSERT_EQ(download->GetSize(), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(download->GetData()), 4), "done");
        EXPECT_EQ(server.Requests().size(), size_t(kHops + 1));
    }
    download->Release();
}

// The same lies against the direct download, with a redirect to a local file and a redirect loop:
// each ends done with an error, never a cut body taken as whole nor a local file's bytes.
TEST(WWWCurl, AHostileServersLiesEndTheDownloadWithAnError)
{
    LoopbackHttpServer server;
    std::vector<std::pair<std::string, LoopbackHttpServer::Response>> cases = LoopbackHttpServer::LyingResponses();
    LoopbackHttpServer::Response toFile;
    toFile.status = "302 Found";
    toFile.headers = "Location: file:///etc/hostname\r\n";
    cases.emplace_back("/tofile", toFile);
    LoopbackHttpServer::Response loop;
    loop.status = "302 Found";
    loop.headers = "Location: /loop\r\n";
    cases.emplace_back("/loop", loop);
    for (const auto& [path, response] : cases)
        server.SetResponse(path, response);
    for (const auto& [path, response] : cases)
    {
        SCOPED_TRACE(path);
        WWW* download = Fetch(server.Url(path));
        ASSERT_NE(download, nullptr);
        download->BlockUntilDone();
        EXPECT_NE(download->GetError(), nullptr);
        EXPECT_LE(download->GetSize(), response.body.size());
        download->Release();
    }
}

// A server that stops sending mid-body: a cancel ends the download at once with its error, and
// the last release of another such download (as at quit) returns without waiting for the server.
TEST(WWWCurl, AStalledServerNeitherHoldsACancelNorTheLastRelease)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response stalled;
    stalled.body = std::string(1000, 'x');
    stalled.holdAfterBodyBytes = 10;
    server.SetResponse(stalled);
    WWW* cancelled = Fetch(server.Url("/a"));
    WWW* released = Fetch(server.Url("/b"));
    ASSERT_NE(cancelled, nullptr);
    ASSERT_NE(released, nullptr);
    ASSERT_TRUE(server.WaitForHeld(2));
    std::future<void> ended = std::async(std::launch::async,
                                         [&]
                                         {
                                             cancelled->Cancel();
                                             cancelled->BlockUntilDone();
                                             released->Release();
                                         });
    const bool inTime = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "a cancel or a release waited for the stalled server";
    if (!inTime)
        server.ReleaseHeld();
    ended.wait();
    EXPECT_STREQ(cancelled->GetError(), "WWW request was cancelled");
    EXPECT_LE(cancelled->GetSize(), 10u);
    cancelled->Release();
    server.ReleaseHeld();
}

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Web/TavloWebRequest.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RunProgram.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
TEST(WebRequestHeaders, SetChecksNamesValuesAndTheNamesOnlyTheSystemSets)
{
    const struct
    {
        std::string name;
        std::string value;
        int code;
    } cases[] = {
        {"X-Custom", "plain", 0},
        {"Content-Length", "3", 34},
        {"content-length", "3", 0}, // the refused list is matched with its own spelling
        {"X-Tavlo-Version", "1", 34},
        {"", "v", 32},
        {"Has Space", "v", 32},
        {"Has:Colon", "v", 32},
        {std::string("Hi\x80"), "v", 32},
        {"X-Empty", "", 0},
        {"X-Fold", "a\r\n b", 0},
        {"X-Fold", "a\r\nb", 33},
        {"X-Fold", "a\r", 33},
        {"X-Fold", "a\r\n", 33},
        {"X-Tab", "a\tb", 33},
        {"X-Utf8", "caf\xc3\xa9", 33},
        {"X-Comment", "a (note)", 33},
        {"X-Comment", "\"a (note)\"", 0},
        {"X-Slash", "a\\b", 33},
        {"X-Quote", "\"a\\\"b\"", 0},
        {"X-Quote", "\"open", 33},
    };
    for (const auto& c : cases)
    {
        HeaderHelper headers;
        EXPECT_EQ(c.code, headers.Set(c.name, c.value, true)) << c.name << ": " << c.value;
        EXPECT_EQ(c.code == 0, headers.Get(c.name) != nullptr) << c.name;
    }
}

TEST(WebRequestHeaders, ReceivedLinesMergeByNameWithoutCaseAndKeepTheirSpaces)
{
    HeaderHelper headers;
    const char* lines[] = {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a\r\n", "set-cookie: b\r\n", "X-Kept: v  \r\n",
                           "X-Empty: x\r\n", "X-Empty:\r\n", "\r\n"};
    for (const char* line : lines)
        headers.SetAllHeaders(line, strlen(line));
    ASSERT_EQ(3u, headers.GetCount());
    EXPECT_EQ("Set-Cookie", headers.GetHeaders().begin()->first);
    EXPECT_EQ("a,b", *headers.Get("SET-COOKIE"));
    EXPECT_EQ("v  ", *headers.Get("x-kept"));
    EXPECT_EQ("", *headers.Get("X-Empty"));
    // A whole block at once parses the same.
    HeaderHelper block;
    const std::string text = "HTTP/1.1 302 Found\r\nLocation: /b\r\nX-A: 1\r\nx-a: 2\r\n\r\n";
    block.SetAllHeaders(text.c_str());
    EXPECT_EQ("/b", *block.Get("location"));
    EXPECT_EQ("1,2", *block.Get("X-A"));
    HeaderHelper ordered;
    ordered.SetUnvalidated("Host", "h", true);
    ordered.SetUnvalidated("accept", "a", true);
    EXPECT_EQ("accept: a\r\nHost: h\r\n", ordered.GetAllHeaders());
}

TEST(WebRequestParts, UploadsGoInChunksAndRedirectLimitsRefuseWhatTheyCannotHold)
{
    UploadHandlerRaw* upload = new UploadHandlerRaw("0123456789", 10);
    char buffer[4];
    std::vector<uint64_t> chunks;
    for (int i = 0; i < 4; ++i)
        chunks.push_back(upload->TransmitBytes(buffer, 1, 4));
    EXPECT_EQ((std::vector<uint64_t>{4, 4, 2, 0}), chunks);
    EXPECT_EQ(1.0f, upload->GetProgress());
    upload->Reset();
    EXPECT_EQ(0.0f, upload->GetProgress());
    upload->Release();
    UploadHandlerRaw* empty = new UploadHandlerRaw();
    EXPECT_EQ(UploadHandler::SIGNAL_ABORT, empty->TransmitBytes(buffer, 1, 4));
    EXPECT_EQ(1.0f, empty->GetProgress());
    empty->Release();

    RedirectHelper redirect;
    EXPECT_EQ(32u, redirect.GetRedirectLimit());
    EXPECT_EQ(29, redirect.SetRedirectLimit(129));
    EXPECT_EQ(0, redirect.SetRedirectLimit(-1));
    EXPECT_EQ(RedirectHelper::kUnlimited, redirect.GetRedirectsRemaining());
    EXPECT_EQ(0, redirect.SetRedirectLimit(1));
    EXPECT_EQ(0, redirect.OnRedirect(302));
    EXPECT_EQ(0, redirect.OnRedirect(304)) << "not a redirect";
    EXPECT_EQ(18, redirect.OnRedirect(301));
    EXPECT_EQ(29, redirect.SetRedirectLimit(1)) << "below the two already followed";
    EXPECT_STREQ("Request aborted", GetWebErrorString(17));
    EXPECT_EQ(nullptr, GetWebErrorString(38));
    EXPECT_EQ(2, TransportCurl::TransformCurlErrorToWebError(1)) << "an unsupported protocol is an unknown error";
    EXPECT_EQ(25, TransportCurl::TransformCurlErrorToWebError(60));
}

TEST(WebRequestParts, ACertificateStoreThatCannotBeLoadedIsTheCertificateError)
{
    // A machine without a CA store failed TLS requests with "Unknown Error" in place of the
    // certificate error: libcurl's results for an unreadable CA file were not mapped.
    const struct
    {
        int curl;
        const char* what;
    } cases[] = {{77, "CA file missing or unreadable"}, {82, "revocation list missing"}, {83, "issuer check failed"}};
    for (const auto& c : cases)
        EXPECT_EQ(25, TransportCurl::TransformCurlErrorToWebError(c.curl)) << c.what;
}

// A resolver for the tests that reads a location as a path on the same server or an absolute URL.
std::string ResolveForTests(const std::string& current, const std::string& location)
{
    if (location.find("://") != std::string::npos)
        return location;
    const size_t slash = current.find('/', current.find("://") + 3);
    return current.substr(0, slash) + location;
}

// A gzip stream of that many zero bytes (empty when zlib refuses): a few kilobytes per 10 MiB.
std::string GzipOfZeros(uint64_t count)
{
    std::string gzip;
    z_stream stream = {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return gzip;
    std::vector<uint8_t> zeros(1u << 20);
    std::vector<uint8_t> out(1u << 16);
    uint64_t left = count;
    int result = Z_OK;
    while (result != Z_STREAM_END)
    {
        if (stream.avail_in == 0 && left > 0)
        {
            stream.next_in = zeros.data();
            stream.avail_in = uInt(left < zeros.size() ? left : zeros.size());
            left -= stream.avail_in;
        }
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR)
        {
            gzip.clear();
            break;
        }
        gzip.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    }
    deflateEnd(&stream);
    return gzip;
}

class WebRequestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!JobQueueCreated())
        {
            CreateJobSystem();
            m_MadeJobSystem = true;
        }
        TavloWebRequestManager::Initialize();
        TavloWebRequestManager::InitializationCallback();
        TavloWebRequestManager::SetRedirectResolver(&ResolveForTests);
    }
    void TearDown() override
    {
        TavloWebRequestManager::Cleanup();
        TavloWebRequestManager::SetRedirectResolver(nullptr);
        EXPECT_EQ(0u, TavloWebRequestManager::GetRequestCount()) << "requests left alive";
        EXPECT_EQ(0, TavloWebRequestManager::GetCurlRefCount());
        if (m_MadeJobSystem)
            DestroyJobSystem();
    }
    // Runs the request to its end, running main-thread jobs meanwhile as the player loop does.
    void Run(TavloWebRequest* request)
    {
        ASSERT_EQ(0, request->Begin());
        while (!request->IsDone() || TavloWebRequestManager::GetRequestCount() > m_Alive)
        {
            ExecuteOneJobInMainThread();
            Thread::YieldProcessor();
            if (request->IsDone())
                break;
        }
    }
    TavloWebRequest* Make(const std::string& url, TavloWebRequestMethod method = kWebRequestGet)
    {
        TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
        request->SetUrl(url);
        request->SetMethod(method);
        ++m_Alive;
        return request;
    }
    void Done(TavloWebRequest* request)
    {
        request->Release();
        --m_Alive;
    }
    // Runs main-thread jobs, as frames do, until every request has ended.
    static void RunUntilDone(const std::vector<TavloWebRequest*>& requests)
    {
        for (TavloWebRequest* request : requests)
            while (!request->IsDone())
            {
                ExecuteOneJobInMainThread();
                Thread::YieldProcessor();
            }
        while (ExecuteOneJobInMainThread())
        {
        }
    }
    static std::string Body(DownloadHandlerBuffer* buffer)
    {
        return std::string(reinterpret_cast<const char*>(buffer->GetBytes()), buffer->GetLength());
    }
    DownloadHandlerBuffer* Buffer(TavloWebRequest* request)
    {
        DownloadHandlerBuffer* buffer = new DownloadHandlerBuffer();
        request->SetDownloadHandler(buffer);
        buffer->Release();
        return buffer;
    }

    LoopbackHttpServer m_Server;
    bool m_MadeJobSystem = false;
    size_t m_Alive = 0;
};

TEST_F(WebRequestTest, EachMethodSendsItsLinesAndA404IsADoneRequestWithItsBody)
{
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    missing.body = "nothing here";
    m_Server.SetResponse(missing);
    const struct
    {
        TavloWebRequestMethod method;
        bool body;
        bool chunked;
        const char* verb;
    } cases[] = {{kWebRequestGet, false, true, "GET"},      {kWebRequestHead, false, true, "HEAD"},
                 {kWebRequestPost, true, true, "POST"},     {kWebRequestPost, true, false, "POST"},
                 {kWebRequestPut, true, true, "PUT"},       {kWebRequestCustom, true, true, "PATCH"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.verb);
        TavloWebRequest* request = Make(m_Server.Url("/thing"), c.method);
        if (c.method == kWebRequestCustom)
            request->SetCustomMethod("PATCH");
        request->SetChunkedTransfer(c.chunked);
        EXPECT_EQ(0, request->SetRequestHeader("X-Mine", "1"));
        if (c.body)
        {
            UploadHandlerRaw* upload = new UploadHandlerRaw("0123456789", 10);
            request->SetUploadHandler(upload);
            upload->Release();
        }
        DownloadHandlerBuffer* buffer = Buffer(request);
        EXPECT_EQ(-1, request->GetResponseCode());
        Run(request);
        EXPECT_EQ(kWebRequestDone, request->GetState());
        EXPECT_EQ(0, request->GetError());
        EXPECT_EQ(404, request->GetResponseCode());
        if (c.method != kWebRequestHead)
        {
            EXPECT_EQ("nothing here", std::string(reinterpret_cast<const char*>(buffer->GetBytes()), buffer->GetLength()));
        }
        const LoopbackHttpServer::Request received = m_Server.Requests().back();
        EXPECT_EQ(c.verb, received.method);
        EXPECT_EQ("/thing", received.target);
        EXPECT_EQ(std::vector<std::string>{TransportCurl::UserAgent()},
                  LoopbackHttpServer::HeaderValues(received.head, "User-Agent"));
        EXPECT_EQ(std::vector<std::string>{"5.5.0"}, LoopbackHttpServer::HeaderValues(received.head, "X-Tavlo-Version"));
        EXPECT_EQ(std::vector<std::string>{"1"}, LoopbackHttpServer::HeaderValues(received.head, "X-Mine"));
        if (c.body)
        {
            EXPECT_EQ("0123456789", received.body);
            EXPECT_EQ(std::vector<std::string>{"application/octet-stream"},
                      LoopbackHttpServer::HeaderValues(received.head, "Content-Type"));
        }
        if (c.method == kWebRequestPost)
        {
            EXPECT_EQ(std::vector<std::string>{c.chunked ? "chunked" : "identity"},
                      LoopbackHttpServer::HeaderValues(received.head, "Transfer-Encoding"));
        }
        EXPECT_EQ(31, request->SetUrl("http://elsewhere/")) << "a finished request is not modifiable";
        Done(request);
    }
}

TEST_F(WebRequestTest, RedirectsKeepOrDropTheMethodAndBodyAsTheirStatusSays)
{
    LoopbackHttpServer::Response landed;
    landed.body = "landed";
    m_Server.SetResponse("/b", landed);
    const struct
    {
        const char* status;
        const char* method;
        const char* body;
    } cases[] = {{"307 Temporary Redirect", "POST", "payload!"},
                 {"301 Moved Permanently", "POST", ""},
                 {"302 Found", "GET", ""},
                 {"303 See Other", "GET", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        LoopbackHttpServer::Response redirect;
        redirect.status = c.status;
        redirect.headers = "Location: /b\r\n";
        redirect.body = "not for the handler";
        m_Server.SetResponse("/a", redirect);
        const size_t before = m_Server.Requests().size();
        TavloWebRequest* request = Make(m_Server.Url("/a"), kWebRequestPost);
        request->SetChunkedTransfer(false);
        UploadHandlerRaw* upload = new UploadHandlerRaw("payload!", 8);
        request->SetUploadHandler(upload);
        upload->Release();
        DownloadHandlerBuffer* buffer = Buffer(request);
        Run(request);
        EXPECT_EQ(kWebRequestDone, request->GetState()) << request->GetError();
        EXPECT_EQ(200, request->GetResponseCode());
        EXPECT_EQ(2u, request->GetResponseCount());
        EXPECT_EQ("landed", std::string(reinterpret_cast<const char*>(buffer->GetBytes()), buffer->GetLength()));
        const std::vector<LoopbackHttpServer::Request> received = m_Server.Requests();
        ASSERT_EQ(before + 2, received.size());
        EXPECT_EQ("/b", received.back().target);
        EXPECT_EQ(c.method, received.back().method);
        EXPECT_EQ(c.body, received.back().body);
        Done(request);
    }
}

TEST_F(WebRequestTest, FailuresEndWithTheirWebErrorCodes)
{
    LoopbackHttpServer::Response noLocation;
    noLocation.status = "302 Found";
    m_Server.SetResponse("/nolocation", noLocation);
    LoopbackHttpServer::Response toFile;
    toFile.status = "302 Found";
    toFile.headers = "Location: file:///etc/hostname\r\n";
    m_Server.SetResponse("/tofile", toFile);
    LoopbackHttpServer::Response again;
    again.status = "302 Found";
    again.headers = "Location: /again\r\n";
    m_Server.SetResponse("/again", again);
    std::string closedUrl;
    {
        LoopbackHttpServer closed; // a port nobody listens on once it is gone
        closedUrl = closed.Url("/");
    }
    LoopbackHttpServer::Response interim;
    interim.status = "101 Switching Protocols";
    m_Server.SetResponse("/interim", interim);
    LoopbackHttpServer::Response continued;
    continued.status = "100 Continue";
    m_Server.SetResponse("/continue", continued);
    const struct
    {
        std::string url;
        int redirectLimit;
        int error;
    } cases[] = {
        {m_Server.Url("/nolocation"), 32, 30},
        {m_Server.Url("/tofile"), 32, 2}, // a Location may not reach a local file
        {m_Server.Url("/again"), 0, 18},
        {m_Server.Url("/again"), 3, 18},
        {"http://[", 32, 5},
        {closedUrl, 32, 8},
        {"http://nowhere.invalid/", 32, 7},
        // A final 101 or 100 (the server closes after it) was "Received no data in response":
        // it is an answer, neither complete nor a redirect, so the HTTP error, its status kept.
        {m_Server.Url("/interim"), 32, 10},
        {m_Server.Url("/continue"), 32, 10},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        TavloWebRequest* request = Make(c.url);
        request->SetRedirectLimit(c.redirectLimit);
        Run(request);
        EXPECT_EQ(kWebRequestFailed, request->GetState());
        EXPECT_EQ(c.error, request->GetError());
        EXPECT_STREQ(GetWebErrorString(c.error), request->GetErrorString());
        if (c.error == 10)
        {
            EXPECT_EQ(c.url == m_Server.Url("/interim") ? 101 : 100, request->GetResponseCode());
            EXPECT_EQ(1u, request->GetResponseCount()) << "the transfer is not repeated";
        }
        Done(request);
    }
    // A 302 followed without a download handler says that it turns into a GET.
    EXPECT_NE(std::string::npos, log.Text().find("Redirect to " + m_Server.Url("/again") +
                                                 " expects a GET, but DownloadHandler is not set"));
    // An empty custom verb fails before any traffic.
    const size_t before = m_Server.Requests().size();
    TavloWebRequest* custom = Make(m_Server.Url("/x"));
    custom->SetCustomMethod("");
    Run(custom);
    EXPECT_EQ(36, custom->GetError());
    EXPECT_EQ(before, m_Server.Requests().size());
    Done(custom);
}

// The operation scripts wait on completes on the main thread after the request is done, holds the
// request meanwhile, and goes with its last reference; a caller's Content-Type is kept.
TEST_F(WebRequestTest, TheOperationCompletesOnTheMainThreadAndHoldsItsRequest)
{
    const int operationsBefore = AsyncOperation::GetLiveCount();
    TavloWebRequest* request = Make(m_Server.Url("/x"), kWebRequestPost);
    EXPECT_EQ(0, request->SetRequestHeader("Content-Type", "text/plain"));
    UploadHandlerRaw* upload = new UploadHandlerRaw("abc", 3);
    upload->m_ContentType = "application/json";
    request->SetUploadHandler(upload);
    upload->Release();
    TavloWebRequestAsyncOperation* operation = new TavloWebRequestAsyncOperation(request);
    EXPECT_EQ(0.0f, operation->GetProgress());
    ASSERT_EQ(0, request->BeginWithOperation(operation));
    EXPECT_EQ(35, request->BeginWithOperation(operation)) << "a request begins once";
    // The request's reference on the operation goes with the main-thread job that completes it.
    while (operation->GetRefCount() > 1)
        ExecuteOneJobInMainThread();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    EXPECT_EQ(std::vector<std::string>{"text/plain"},
              LoopbackHttpServer::HeaderValues(m_Server.Requests().back().head, "Content-Type"));
    Done(request); // the creator's reference: the operation still holds the request
    EXPECT_EQ(1u, TavloWebRequestManager::GetRequestCount());
    operation->Release();
    EXPECT_EQ(0u, TavloWebRequestManager::GetRequestCount());
    EXPECT_EQ(operationsBefore, AsyncOperation::GetLiveCount());
}

TEST_F(WebRequestTest, AnAbortBeforeTheJobEndsTheRequestWithoutATransfer)
{
    const size_t before = m_Server.Requests().size();
    TavloWebRequest* request = Make(m_Server.Url("/x"));
    DownloadHandlerBuffer* buffer = Buffer(request);
    request->Abort();
    Run(request);
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    EXPECT_EQ(17, request->GetError());
    EXPECT_FALSE(buffer->IsDone()) << "told of the abort, not of complete content";
    EXPECT_EQ(before, m_Server.Requests().size());
    EXPECT_EQ(35, request->Begin()) << "a request runs once";
    Done(request);
}

// The module's cleanup joined workers that waited for the main thread, which inside the cleanup
// never runs their job: shutdown hung. Unfinished requests are aborted and their waits end.
TEST_F(WebRequestTest, CleanupEndsARequestWaitingForTheMainThreadInItsRedirect)
{
    LoopbackHttpServer::Response redirect;
    redirect.status = "302 Found";
    redirect.headers = "Location: /b\r\n";
    m_Server.SetResponse("/a", redirect);
    TavloWebRequest* request = Make(m_Server.Url("/a"));
    ASSERT_EQ(0, request->Begin());
    // The worker reaches the redirect and waits for a main-thread job this thread does not run.
    while (m_Server.Requests().empty())
        Thread::YieldProcessor();
    TavloWebRequestManager::Cleanup();
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    EXPECT_EQ(17, request->GetError());
    // The resolution job left behind finds its request gone and does nothing.
    while (ExecuteOneJobInMainThread())
    {
    }
    Done(request);
    TavloWebRequestManager::Initialize();
    TavloWebRequestManager::InitializationCallback();
}

TEST_F(WebRequestTest, ABeginBeforeTheWorkersExistFailsAtOnceAndSettersRefuseOnceBegun)
{
    TavloWebRequestManager::Cleanup();
    TavloWebRequestManager::Initialize(); // no queue until graphics start
    TavloWebRequest* early = Make(m_Server.Url("/x"));
    EXPECT_EQ(0, early->Begin());
    EXPECT_EQ(kWebRequestFailed, early->GetState());
    EXPECT_EQ(3, early->GetError());
    Done(early);
    TavloWebRequestManager::InitializationCallback();
    TavloWebRequest* request = Make(m_Server.Url("/x"));
    ASSERT_EQ(0, request->Begin());
    EXPECT_EQ(31, request->SetRequestHeader("X-Late", "1"));
    EXPECT_EQ(31, request->SetUrl("http://elsewhere/"));
    while (!request->IsDone())
        ExecuteOneJobInMainThread();
    EXPECT_TRUE(LoopbackHttpServer::HeaderValues(m_Server.Requests().back().head, "X-Late").empty());
    Done(request);

    TavloWebRequestManager::Cleanup();
    LogCapture log;
    EXPECT_EQ(nullptr, TavloWebRequestManager::CreateTavloWebRequest());
    EXPECT_NE(std::string::npos, log.Text().find("Cannot create web request without initializing the system"));
    TavloWebRequestManager::Initialize();
    TavloWebRequestManager::InitializationCallback();
}
// An abort while the body is arriving ends the transfer failed; the handler keeps what came and is
// never told the content is complete.
TEST_F(WebRequestTest, AnAbortWhileTheBodyArrivesEndsTheTransferFailed)
{
    LoopbackHttpServer::Response partial;
    partial.body = "0123456789";
    partial.holdAfterBodyBytes = 5;
    m_Server.SetResponse("/partial", partial);
    TavloWebRequest* request = Make(m_Server.Url("/partial"));
    DownloadHandlerBuffer* buffer = Buffer(request);
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(m_Server.WaitForHeld(1));
    request->Abort();
    RunUntilDone({request});
    m_Server.ReleaseHeld();
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    // Aborted (17) when libcurl sees the abort between reads, a write refused (11) when the held
    // bytes reach the handler after it.
    EXPECT_TRUE(request->GetError() == 17 || request->GetError() == 11) << request->GetError();
    EXPECT_FALSE(buffer->IsDone());
    EXPECT_LE(buffer->GetLength(), 5u);
    Done(request);
}

// Forty requests whose replies the server holds: the sixteen workers hold one connection each and
// the rest wait for a worker, while the main thread's frames go on; let go, all forty complete.
TEST_F(WebRequestTest, FortyHeldRequestsOpenAtMostSixteenConnectionsWhileFramesGoOn)
{
    LoopbackHttpServer::Response held;
    held.body = "late";
    held.holdAfterBodyBytes = 0;
    m_Server.SetResponse("/held", held);
    std::vector<TavloWebRequest*> requests;
    std::vector<DownloadHandlerBuffer*> buffers;
    for (int i = 0; i < 40; ++i)
    {
        requests.push_back(Make(m_Server.Url("/held")));
        buffers.push_back(Buffer(requests.back()));
        ASSERT_EQ(0, requests.back()->Begin());
    }
    ASSERT_TRUE(m_Server.WaitForHeld(16));
    // Frames go on while every worker waits for its reply.
    for (int frame = 0; frame < 100; ++frame)
        ExecuteOneJobInMainThread();
    for (TavloWebRequest* request : requests)
        EXPECT_FALSE(request->IsDone());
    // No seventeenth connection comes while the sixteen are held. (Once replies go, the server
    // closes its side a moment after a worker has moved on, so only the held stretch is counted.)
    EXPECT_FALSE(m_Server.WaitForOpenConnections(17, 0.2));
    EXPECT_EQ(16, m_Server.OpenConnections());
    EXPECT_EQ(16, m_Server.PeakConnections());
    m_Server.ReleaseHeld();
    RunUntilDone(requests);
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ(kWebRequestDone, requests[i]->GetState()) << i << " error " << requests[i]->GetError();
        EXPECT_EQ(200, requests[i]->GetResponseCode()) << i;
        EXPECT_EQ("late", Body(buffers[i])) << i;
        Done(requests[i]);
    }
    EXPECT_EQ(40u, m_Server.Requests().size());
}

// The module's cleanup with sixteen transfers in flight, one of them waiting for the main thread in
// a redirect and the others for held replies, aborts them all and returns promptly.
TEST_F(WebRequestTest, CleanupWithSixteenInFlightAndOneInARedirectReturnsWithinTwoSeconds)
{
    LoopbackHttpServer::Response held;
    held.body = "never seen";
    held.holdAfterBodyBytes = 0;
    m_Server.SetResponse("/held", held);
    LoopbackHttpServer::Response redirect;
    redirect.status = "302 Found";
    redirect.headers = "Location: /b\r\n";
    m_Server.SetResponse("/a", redirect);
    std::vector<TavloWebRequest*> requests = {Make(m_Server.Url("/a"))};
    ASSERT_EQ(0, requests.back()->Begin());
    ASSERT_TRUE(m_Server.WaitForRequests(1));
    for (int i = 0; i < 15; ++i)
    {
        requests.push_back(Make(m_Server.Url("/held")));
        ASSERT_EQ(0, requests.back()->Begin());
    }
    ASSERT_TRUE(m_Server.WaitForHeld(15));
    const auto start = std::chrono::steady_clock::now();
    TavloWebRequestManager::Cleanup();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (TavloWebRequest* request : requests)
    {
        EXPECT_EQ(kWebRequestFailed, request->GetState());
        EXPECT_EQ(17, request->GetError());
    }
    while (ExecuteOneJobInMainThread())
    {
    }
    for (TavloWebRequest* request : requests)
        Done(request);
    m_Server.ReleaseHeld();
    TavloWebRequestManager::Initialize();
    TavloWebRequestManager::InitializationCallback();
}

// The module's cleanup left the requests still queued behind the sixteen busy workers neither ended
// nor freed: the queue went without running their jobs, so they stayed created for ever and the
// jobs' references kept them alive. They end aborted, their operations complete, and they go
// with their creators' references.
TEST_F(WebRequestTest, CleanupEndsAndFreesTheRequestsStillQueuedBehindBusyWorkers)
{
    const int operationsBefore = AsyncOperation::GetLiveCount();
    LoopbackHttpServer::Response held;
    held.body = "never seen";
    held.holdAfterBodyBytes = 0;
    m_Server.SetResponse("/held", held);
    std::vector<TavloWebRequest*> requests;
    std::vector<DownloadHandlerBuffer*> buffers;
    std::vector<TavloWebRequestAsyncOperation*> operations;
    for (int i = 0; i < 24; ++i)
    {
        requests.push_back(Make(m_Server.Url("/held")));
        buffers.push_back(Buffer(requests.back()));
        operations.push_back(new TavloWebRequestAsyncOperation(requests.back()));
        ASSERT_EQ(0, requests.back()->BeginWithOperation(operations.back()));
    }
    ASSERT_TRUE(m_Server.WaitForHeld(16));
    TavloWebRequestManager::Cleanup();
    // Every operation's completion is a main-thread job; each gives up the request's reference.
    for (TavloWebRequestAsyncOperation* operation : operations)
        while (operation->GetRefCount() > 1 && ExecuteOneJobInMainThread())
        {
        }
    for (size_t i = 0; i < requests.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(kWebRequestFailed, requests[i]->GetState());
        EXPECT_EQ(17, requests[i]->GetError());
        EXPECT_STREQ("Request aborted", requests[i]->GetErrorString());
        EXPECT_FALSE(buffers[i]->IsDone());
        EXPECT_TRUE(operations[i]->IsDone());
        EXPECT_EQ(1, operations[i]->GetRefCount()) << "completed on the main thread";
    }
    EXPECT_EQ(16u, m_Server.Requests().size()) << "the queued ones never reached the server";
    for (size_t i = 0; i < requests.size(); ++i)
    {
        operations[i]->Release();
        Done(requests[i]);
    }
    EXPECT_EQ(0u, TavloWebRequestManager::GetRequestCount()) << "every request freed";
    EXPECT_EQ(operationsBefore, AsyncOperation::GetLiveCount());
    m_Server.ReleaseHeld();
    TavloWebRequestManager::Initialize();
    TavloWebRequestManager::InitializationCallback();
}

// A script download handler holds its worker until the main thread has taken the body and run the
// completion; the module's cleanup, whose main thread runs no more jobs, ends both waits: an
// undelivered body fails the request as aborted, a delivered one leaves it done (or aborted, when
// the transfer itself had not ended).
TEST_F(WebRequestTest, CleanupEndsAWorkerWaitingForAScriptHandlersMainThread)
{
    LoopbackHttpServer::Response body;
    body.body = "0123456789";
    m_Server.SetResponse("/body", body);
    const struct
    {
        bool drained;
        int state, error;
    } cases[] = {{false, kWebRequestFailed, 17}, {true, kWebRequestDone, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.drained ? "drained" : "pending");
        TavloWebRequest* request = Make(m_Server.Url("/body"));
        DownloadHandlerScript* handler = new DownloadHandlerScript();
        ASSERT_TRUE(handler->IsValid());
        request->SetDownloadHandler(handler);
        ASSERT_EQ(0, request->Begin());
        // The body sits in the handler's ring until the main thread's frame takes it out.
        while (!handler->HasPendingData())
            Thread::YieldProcessor();
        if (c.drained)
        {
            EXPECT_FALSE(handler->InvokeScript());
        }
        const auto start = std::chrono::steady_clock::now();
        TavloWebRequestManager::Cleanup();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_TRUE(request->IsDone());
        // A drained body may still have been arriving when the abort came (then 17 as well).
        if (!c.drained || request->GetError() != 17)
        {
            EXPECT_EQ(c.state, request->GetState());
            EXPECT_EQ(c.error, request->GetError());
        }
        while (ExecuteOneJobInMainThread())
        {
        }
        handler->Release();
        Done(request);
        TavloWebRequestManager::Initialize();
        TavloWebRequestManager::InitializationCallback();
    }
}

// A TLS server on a listening socket it is handed: it takes one connection, says why a handshake
// failed, and ends.
const char kTlsServerScript[] = R"(import http.server, socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
class Server(http.server.HTTPServer):
    def get_request(self):
        connection, address = self.socket.accept()
        try:
            return context.wrap_socket(connection, server_side=True), address
        except ssl.SSLError as error:
            print("handshake failed:", error.reason, flush=True)
            raise
server = Server(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler, bind_and_activate=False)
server.socket.close()
server.socket = socket.socket(fileno=int(sys.argv[3]))
server.timeout = 30
server.handle_request()
)";

// A server whose certificate no known authority signed ends the transfer with the certificate
// error before any request is sent.
TEST_F(WebRequestTest, AServerCertificateOfAnUnknownAuthorityEndsWithTheCertificateError)
{
    TemporaryFolder folder;
    const std::string key = folder.PathOf("key.pem");
    const std::string certificate = folder.PathOf("certificate.pem");
    const ProgramResult made =
        RunProgram("/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                        "-nodes", "-keyout", key, "-out", certificate, "-days", "1", "-subj",
                                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_EQ(0, made.exitCode) << made.errors;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(listener, 4));
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
    // The socket listens before the server starts: the request may connect at once.
    ProgramResult served;
    std::thread server(
        [&] {
            served =
                RunProgram("/usr/bin/python3", {"-c", kTlsServerScript, certificate, key, std::to_string(listener)});
        });
    TavloWebRequest* request = Make("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    Run(request);
    server.join();
    close(listener);
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    EXPECT_EQ(25, request->GetError());
    EXPECT_STREQ(GetWebErrorString(25), request->GetErrorString());
    EXPECT_EQ(0, served.exitCode) << served.errors;
    EXPECT_NE(std::string::npos, served.output.find("handshake failed: TLSV1_ALERT_UNKNOWN_CA"))
        << served.output << served.errors;
    Done(request);
}

// What a hostile server's lies make of a request with a buffer: a body cut short of its length, a
// length of a terabyte, a compressed or chunked body that is not what it says, a chunk cut off, a
// server that stops sending under a timeout. Each ends failed within its bound, nothing taken as
// a whole body, and no announced length reserves more than the handler's bound.
TEST_F(WebRequestTest, AHostileServersLiesEndTheRequestFailedAndReserveNoMoreThanTheBound)
{
    std::vector<std::pair<std::string, LoopbackHttpServer::Response>> cases = LoopbackHttpServer::LyingResponses();
    LoopbackHttpServer::Response stalled;
    stalled.body = std::string(100, 'x');
    stalled.holdAfterBodyBytes = 1;
    cases.emplace_back("/stalled", stalled);
    for (const auto& [path, response] : cases)
        m_Server.SetResponse(path, response);
    for (const auto& [path, response] : cases)
    {
        SCOPED_TRACE(path);
        const bool timed = path == "/stalled";
        TavloWebRequest* request = Make(m_Server.Url(path));
        DownloadHandlerBuffer* buffer = Buffer(request);
        if (timed)
            request->SetTimeout(1000);
        const auto started = std::chrono::steady_clock::now();
        Run(request);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(kWebRequestFailed, request->GetState());
        EXPECT_NE(0, request->GetError());
        EXPECT_FALSE(buffer->IsDone());
        EXPECT_LE(buffer->GetMemorySize(), size_t(DownloadHandlerBuffer::kMaxReservedAhead));
        EXPECT_LE(buffer->GetLength(), response.body.size());
        EXPECT_LT(seconds, 10.0);
        if (timed)
        {
            EXPECT_EQ(14, request->GetError());
        }
        Done(request);
    }
    m_Server.ReleaseHeld();
}

// A body that decodes past what a script's byte array can hold (here ~9 MB of gzip that inflates to
// 2 GiB and 1 MiB, the request's own bound raised past that) fails the request with the write
// error; the handler keeps no more than that bound, so the length a script is given never wraps
// past a 32-bit count.
TEST_F(WebRequestTest, ABodyThatDecodesPastWhatAScriptCanHoldFailsTheRequest)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "holds two gigabytes";
#endif
    constexpr uint64_t kInflated = (2ull << 30) + (1u << 20);
    struct BoundRestorer
    {
        ~BoundRestorer() { TransportCurl::SetMaxDecodedBytes(0); }
    } restore;
    TransportCurl::SetMaxDecodedBytes(kInflated + 1);
    std::string gzip;
    {
        z_stream stream = {};
        ASSERT_EQ(Z_OK, deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY));
        std::vector<uint8_t> zeros(16u << 20);
        std::vector<uint8_t> out(1u << 20);
        for (uint64_t left = kInflated; left > 0 || stream.avail_in > 0;)
        {
            const bool last = left <= zeros.size();
            if (stream.avail_in == 0)
            {
                stream.next_in = zeros.data();
                stream.avail_in = uInt(last ? left : zeros.size());
                left -= stream.avail_in;
            }
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            const int result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            ASSERT_NE(Z_STREAM_ERROR, result);
            gzip.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
            if (result == Z_STREAM_END)
                break;
        }
        deflateEnd(&stream);
    }
    LoopbackHttpServer::Response bomb;
    bomb.headers = "Content-Encoding: gzip\r\n";
    bomb.body = gzip;
    m_Server.SetResponse("/bomb", bomb);
    TavloWebRequest* request = Make(m_Server.Url("/bomb"));
    DownloadHandlerBuffer* buffer = Buffer(request);
    Run(request);
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    EXPECT_EQ(11, request->GetError());
    EXPECT_STREQ("Unable to write data", request->GetErrorString());
    EXPECT_FALSE(buffer->IsDone());
    EXPECT_LE(buffer->GetLength(), size_t(INT32_MAX));
    EXPECT_LE(buffer->GetMemorySize(), size_t(INT32_MAX));
    EXPECT_LE(request->GetDownloadBytes(), uint64_t(INT32_MAX));
    Done(request);
}
// A 1 MB gzip body inflated one request's buffer to 512 MiB and on until the allocator refused:
// the decoded bytes had no bound. Past the request's bound the transfer is refused as each
// decoded chunk arrives, with the write error, and the buffer lets go of what it took.
TEST_F(WebRequestTest, ABodyThatDecodesPastTheRequestsBoundIsRefusedAsItGrowsAndNothingIsKept)
{
    constexpr uint64_t kBound = 1u << 20;
    struct BoundRestorer
    {
        ~BoundRestorer() { TransportCurl::SetMaxDecodedBytes(0); }
    } restore;
    EXPECT_EQ(TransportCurl::kDefaultMaxDecodedBytes, TransportCurl::GetMaxDecodedBytes());
    EXPECT_EQ(256ull << 20, TransportCurl::kDefaultMaxDecodedBytes);
    TransportCurl::SetMaxDecodedBytes(kBound);
    const struct
    {
        const char* path;
        bool gzip;
        uint64_t decoded;
        bool taken;
    } cases[] = {
        {"/bomb", true, 64ull << 20, false},      // ~64 KB on the wire
        {"/past", true, kBound + 1, false},       // one byte past
        {"/at", true, kBound, true},              // the bound itself is taken
        {"/plainpast", false, kBound + 1, false}, // a plain body counts alike
        {"/plainat", false, kBound, true},
    };
    for (const auto& c : cases)
    {
        LoopbackHttpServer::Response response;
        if (c.gzip)
        {
            response.headers = "Content-Encoding: gzip\r\n";
            response.body = GzipOfZeros(c.decoded);
            ASSERT_FALSE(response.body.empty());
            ASSERT_LT(response.body.size(), kBound);
        }
        else
            response.body.assign(size_t(c.decoded), '\0');
        m_Server.SetResponse(c.path, response);
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        LogCapture log;
        TavloWebRequest* request = Make(m_Server.Url(c.path));
        DownloadHandlerBuffer* buffer = Buffer(request);
        Run(request);
        if (c.taken)
        {
            EXPECT_EQ(kWebRequestDone, request->GetState()) << request->GetError();
            EXPECT_EQ(c.decoded, buffer->GetLength());
            EXPECT_TRUE(buffer->IsDone());
            EXPECT_EQ(std::string::npos, log.Text().find("refused")) << log.Text();
        }
        else
        {
            EXPECT_EQ(kWebRequestFailed, request->GetState());
            EXPECT_EQ(11, request->GetError());
            EXPECT_STREQ("Unable to write data", request->GetErrorString());
            EXPECT_FALSE(buffer->IsDone());
            EXPECT_EQ(0u, buffer->GetLength());
            EXPECT_EQ(0u, buffer->GetMemorySize()) << "nothing kept";
            // Stopped as the bytes grew, not once the whole body had been inflated.
            EXPECT_LE(request->GetDownloadBytes(), kBound);
            EXPECT_NE(std::string::npos, log.Text().find("Web request to " + m_Server.Url(c.path) +
                                                         " refused: its body decodes to more than 1048576 bytes"))
                << log.Text();
        }
        Done(request);
    }
}
} // namespace

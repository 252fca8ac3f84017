// The REST layer of the upload pipeline: the response-header parse, the request it sends over WWW,
// success and abort reaching the downloader, and file downloads with their ETag.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Telemetry/CloudWebService/RestClient.h"
#include "Runtime/Telemetry/CloudWebService/RestDownloader.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/TemporaryFolder.h"

namespace TavloEngine::CloudWebService
{

namespace
{
class RecordingDownloader : public RestDownloader, public IRestDownloaderListener
{
public:
    RecordingDownloader() : RestDownloader(nullptr) { SetListener(this); }
    size_t OnReceiveData(const void* data, size_t length) override
    {
        body.append(static_cast<const char*>(data), length);
        return length;
    }
    void OnRestDownloaderDone(RestDownloader*) override { ++doneCalls; }
    std::string body;
    int doneCalls = 0;
};

class CountingListener : public IRestDownloaderListener
{
public:
    void OnRestDownloaderDone(RestDownloader*) override { ++calls; }
    int calls = 0;
};

// Polls the client once per frame, as the player loop does, until its downloader is told.
bool PollUntilDone(IRestClient& client, const RestDownloader& downloader)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!downloader.IsDone())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        client.PlayerLoopHandler();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(RestClient, HeaderTextGivesTheStatusBeforeTheFirstHeaderAndUpperCaseNames)
{
    struct Case
    {
        const char* text;
        const char* error;
        uint32_t status;
        bool anyLine;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const Case cases[] = {
        // A redirect followed by its target: the later status line comes after a stored header.
        {"HTTP/1.1 302 Found\r\nLocation: /b\r\nHTTP/1.1 200 OK\r\nETag: \"x\"\r\n",
         nullptr,
         302,
         true,
         {{"ETAG", "\"x\"\r"}, {"LOCATION", "/b\r"}}},
        {"HTTP/1.1 100 Continue\r\nHTTP/1.1 201 Created\r\n", nullptr, 201, true, {}},
        {"Content-Type: text/plain\n", nullptr, 200, true, {{"CONTENT-TYPE", "text/plain"}}},
        {"", nullptr, 200, false, {}},
        {"HTTP/1.1 200 OK\r\n", "404 Not Found", 404, true, {}},
        {"HTTP/1.1 200 OK\r\n", "Couldn't connect to server", 0, true, {}},
        {"HTTP/1.1  500\r\nx-a: 1\r\nX-A: 2\r\nno separator\r\nx-b:3\r\n", nullptr, 200, true, {{"X-A", "2\r"}}},
        {"HTTP/1.1\r\n", nullptr, 200, true, {}},
    };
    for (const Case& c : cases)
    {
        WWWRestHeaderMap headers;
        uint32_t status = 12345;
        EXPECT_EQ(WWWRestClient::ParseHTTPHeaderString(c.text, headers, status, c.error), c.anyLine) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
        const std::vector<std::pair<std::string, std::string>> stored(headers.begin(), headers.end());
        EXPECT_EQ(stored, c.headers) << c.text;
    }
}

TEST(RestClient, APostReachesTheServerAndTheBodyTheDownloader)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response response;
    response.headers = "ETag: \"v1\"\r\n";
    response.body = "accepted";
    server.SetResponse(response);
    WWWRestClient client;
    RecordingDownloader downloader;
    const std::string body = "{\"common\":{}}\n{\"type\":\"a\"}\n";
    client.SetUrl(server.Url("/events"));
    client.SetData(body.data(), body.size());
    client.SetDownloader(&downloader);
    client.SetRequestHeader("Content-Type", "application/json");
    ASSERT_TRUE(client.PerformPost());
    ASSERT_TRUE(PollUntilDone(client, downloader));
    EXPECT_FALSE(downloader.IsAborted());
    EXPECT_EQ(downloader.doneCalls, 1);
    EXPECT_EQ(downloader.body, "accepted");
    EXPECT_EQ(client.GetResponseStatus(), 200u);
    ASSERT_NE(client.GetResponseHeader("ETag"), nullptr);
    EXPECT_EQ(client.GetResponseHeader("ETag")->substr(0, 4), "\"v1\"");
    EXPECT_EQ(client.GetResponseHeader("X-Missing"), nullptr);

    ASSERT_EQ(server.Requests().size(), 1u);
    const LoopbackHttpServer::Request request = server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/events");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(LoopbackHttpServer::HeaderValues(request.head, "Content-Type"),
              (std::vector<std::string>{"application/json"}));
    // A further poll after completion tells nobody again.
    client.PlayerLoopHandler();
    EXPECT_EQ(downloader.doneCalls, 1);
}

TEST(RestClient, AnAnswerOutsideTwoHundredToTwoHundredFourAbortsWithoutTheBody)
{
    const struct
    {
        const char* status;
        uint32_t code;
    } cases[] = {{"404 Not Found", 404}, {"500 Internal Server Error", 500}, {"205 Reset Content", 205}};
    for (const auto& c : cases)
    {
        LoopbackHttpServer server;
        LoopbackHttpServer::Response response;
        response.status = c.status;
        response.body = "no";
        server.SetResponse(response);
        WWWRestClient client;
        RecordingDownloader downloader;
        client.SetUrl(server.Url("/events"));
        client.SetDownloader(&downloader);
        ASSERT_TRUE(client.PerformGet());
        ASSERT_TRUE(PollUntilDone(client, downloader));
        EXPECT_TRUE(downloader.IsAborted()) << c.status;
        EXPECT_EQ(downloader.body, "") << c.status;
        EXPECT_EQ(client.GetResponseStatus(), c.code);
        EXPECT_EQ(server.Requests().at(0).method, "GET");
    }
}

TEST(RestClient, AFileDownloadWritesOnSuccessAndA304KeepsTheOldFile)
{
    TemporaryFolder folder;
    LoopbackHttpServer server;
    LoopbackHttpServer::Response fresh;
    fresh.headers = "ETag: abc\r\n";
    fresh.body = "{\"config\":1}";
    server.SetResponse("/config", fresh);

    CountingListener listener;
    WebFileDownloader download(&listener);
    ASSERT_TRUE(download.Initialize(folder.PathOf("service/nested"), "config.json", server.Url("/config")));
    const std::string path = folder.PathOf("service/nested/config.json");
    EXPECT_EQ(TemporaryFolder::ReadFile(path), "");
    ASSERT_TRUE(download.GetRestClient().PerformGet());
    ASSERT_TRUE(PollUntilDone(download.GetRestClient(), download));
    EXPECT_FALSE(download.IsAborted());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(TemporaryFolder::ReadFile(path), "{\"config\":1}");
    EXPECT_EQ(download.GetBytesWritten(), 12u);
    download.ExtractResponseEtagValue();
    // Without If-None-Match in the request the download counts as changed.
    EXPECT_TRUE(download.IsChanged());
    const std::string tag = download.GetETag();
    EXPECT_EQ(tag.substr(0, 3), "abc");

    LoopbackHttpServer::Response unchanged;
    unchanged.status = "304 Not Modified";
    unchanged.headers = "ETag: abc\r\n";
    server.SetResponse("/config", unchanged);
    WebFileDownloader again(&listener);
    ASSERT_TRUE(again.Initialize(folder.PathOf("service/nested"), "config.json", server.Url("/config")));
    // Header values may not carry the carriage return the parse keeps.
    again.GetRestClient().SetRequestHeader("If-None-Match", "abc");
    ASSERT_TRUE(again.GetRestClient().PerformGet());
    ASSERT_TRUE(PollUntilDone(again.GetRestClient(), again));
    EXPECT_TRUE(again.IsAborted());
    EXPECT_EQ(again.GetRestClient().GetResponseStatus(), 304u);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(TemporaryFolder::ReadFile(path), "{\"config\":1}");
    EXPECT_EQ(LoopbackHttpServer::HeaderValues(server.Requests().at(1).head, "If-None-Match"),
              (std::vector<std::string>{"abc"}));
    again.ExtractResponseEtagValue();
    EXPECT_EQ(again.GetETag().substr(0, 3), "abc");
}

} // namespace TavloEngine::CloudWebService

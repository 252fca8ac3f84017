#pragma once
// The small HTTP layer of the upload pipeline and of the configuration downloads. IRestClient sets
// a URL, a body and request headers, starts a request, is polled once per frame and then answers
// the status and the response headers. WWWRestClient does it over the engine's WWW download; the
// body of a successful answer goes to a RestDownloader, which sees exactly one of completion or
// abort per request.
//
// A client and its downloader belong to one thread at a time (the transfer itself runs on WWW's
// own thread): requests may be started on the worker thread and polled on the main thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class WWW;

namespace TavloEngine
{
namespace CloudWebService
{
// Header name to value, the map WWW::Create takes.
using WWWRestHeaderMap = std::map<std::string, std::string>;

class RestDownloader;

class IRestClient
{
public:
    virtual void SetUrl(const std::string& url) = 0;
    // The body is not copied: it must live until the request has been created.
    virtual void SetData(const void* data, size_t length) = 0;
    virtual void Cleanup() = 0;
    virtual bool PerformGet() = 0;
    virtual bool PerformPost() = 0;
    virtual bool IsDone() = 0;
    virtual void Abort() = 0;
    virtual bool NeedsPolling() const = 0;
    virtual void PlayerLoopHandler() = 0;
    virtual uint32_t GetResponseStatus() = 0;
    virtual void SetDownloader(RestDownloader* downloader) = 0;
    virtual void SetRequestHeader(const std::string& name, const std::string& value) = 0;
    virtual const std::string* GetRequestHeader(const std::string& name) = 0;
    virtual const std::string* GetResponseHeader(const std::string& name) = 0;
    virtual ~IRestClient() = default;
    virtual WWWRestHeaderMap& GetEditableHeaders() = 0;
    virtual const WWWRestHeaderMap& GetResponseHeaders() = 0;
};

// What every client shares: the URL, the body and the downloader, and header lookups.
class RestClient : public IRestClient
{
public:
    void SetUrl(const std::string& url) override { m_Url = url; }
    void SetData(const void* data, size_t length) override
    {
        m_BodyData = static_cast<const uint8_t*>(data);
        m_BodyLength = length;
    }
    bool NeedsPolling() const override { return false; }
    void PlayerLoopHandler() override {}
    void SetDownloader(RestDownloader* downloader) override { m_Downloader = downloader; }
    void SetRequestHeader(const std::string& name, const std::string& value) override;
    // Exactly that name, or null.
    const std::string* GetRequestHeader(const std::string& name) override;
    // Exactly that name, else the name in upper case (how responses are stored), or null.
    const std::string* GetResponseHeader(const std::string& name) override;

    const std::string& GetUrl() const { return m_Url; }

protected:
    std::string m_Url;
    const uint8_t* m_BodyData = nullptr;
    size_t m_BodyLength = 0;
    RestDownloader* m_Downloader = nullptr;
};

class WWWRestClient : public RestClient
{
public:
    WWWRestClient() = default;
    WWWRestClient(const WWWRestClient&) = delete;
    WWWRestClient& operator=(const WWWRestClient&) = delete;
    ~WWWRestClient() override;

    void Cleanup() override;
    // Both start the same request: no body gives a GET, a body a POST. True when one was created.
    bool PerformGet() override { return PerformWWW(); }
    bool PerformPost() override { return PerformWWW(); }
    bool PerformWWW();
    bool IsDone() override;
    // A request in flight is only dropped by Cleanup or destruction.
    void Abort() override {}
    bool NeedsPolling() const override { return true; }
    // Hands a finished request's body to the downloader (success) or aborts it (anything else).
    void PlayerLoopHandler() override;
    uint32_t GetResponseStatus() override;
    WWWRestHeaderMap& GetEditableHeaders() override { return m_RequestHeaders; }
    const WWWRestHeaderMap& GetResponseHeaders() override;
    // The parse outcome (true for 200-204) once the request is done.
    bool UpdateResponseInfo();

    // Reads the status and the headers from the response-header text. A status line counts only
    // before the first stored header; names are upper-cased and a line's carriage return stays in
    // its value. An error text decides the status by its leading number; with neither, 200.
    // True when the text had at least one line.
    static bool ParseHTTPHeaderString(const std::string& text, WWWRestHeaderMap& headers, uint32_t& status,
                                      const char* error);

    const WWWRestHeaderMap& GetRequestHeaders() const { return m_RequestHeaders; }

private:
    void ReleaseWWW();
    void ParseResponseIfDone();

    WWW* m_WWW = nullptr;
    uint32_t m_ResponseStatus = 0;
    int32_t m_ResponseState = 0; // 0 not parsed, 1 success, 2 failure
    WWWRestHeaderMap m_RequestHeaders;
    WWWRestHeaderMap m_ResponseHeaders;
};

} // namespace CloudWebService
} // namespace TavloEngine

#include "Runtime/Web/WWW.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Web/WWWCachedDownload.h"

namespace
{
std::atomic<CachedDownloadMaker> s_CachedDownloadMaker{nullptr};

// A body never grows past what a managed byte array can hold, whatever the server announces; the
// announced length only sizes the first reservation, and that no further than this.
const size_t kMaxDownloadSize = 0x7fffffffu;
const size_t kMaxReserveFromHeader = 64u << 20;

std::string EscapedHeaderName(const std::string& name);

void InitializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A direct transfer over libcurl on a thread of its own, which the download owns: the last release
// stops the transfer and joins the thread.
class WWWCurl : public WWW
{
public:
    WWWCurl(const std::string& url, const uint8_t* postData, int postLength, const Headers& headers) : m_Url(url)
    {
        if (postData != nullptr && postLength >= 0)
        {
            m_PostData.assign(postData, postData + postLength);
            m_HasPost = true;
        }
        // A name that is no token, or a value that could end its line, would add headers or a
        // second request of the caller's making: such a pair is not sent.
        for (const auto& header : headers)
        {
            if (IsValidHeaderName(header.first) && IsValidHeaderValue(header.second))
                m_RequestHeaders.push_back(header.first + ": " + header.second);
            else
                ErrorString(Format("The request header '%s' was not sent: a header name must be a token and a value "
                                   "may hold no line break or NUL.",
                                   EscapedHeaderName(header.first).c_str())
                                .c_str());
        }
    }

    ~WWWCurl() override
    {
        m_Cancelled.store(true, std::memory_order_relaxed);
        m_Thread.WaitForExit(false);
    }

    bool Start()
    {
        m_Thread.SetName("WWW Download");
        return m_Thread.Run(&TransferMain, this);
    }

    const uint8_t* GetData() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Done && !m_Body.empty() ? m_Body.data() : nullptr;
    }
    const uint8_t* GetPartialData() override { return m_Body.empty() ? nullptr : m_Body.data(); }
    size_t GetSize() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Body.size();
    }
    size_t GetPartialSize() override { return m_Body.size(); }
    void LockPartialData() override { m_Mutex.lock(); }
    void UnlockPartialData() override { m_Mutex.unlock(); }
    // The remaining bytes at the mean speed so far.
    double GetETA() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Started).count();
        if (m_Done || m_Body.empty() || elapsed <= 0.0 || m_Expected <= m_Body.size())
            return 0.0;
        return double(m_Expected - m_Body.size()) * elapsed / double(m_Body.size());
    }
    void Cancel() override { m_Cancelled.store(true, std::memory_order_relaxed); }
    bool IsDone() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Done;
    }
    float GetProgress() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Done)
            return 1.0f;
        return m_Expected > 0 ? float(double(m_Body.size()) / double(m_Expected)) : 0.0f;
    }
    float GetUploadProgress() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_UploadProgress;
    }
    const char* GetError() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Done && !m_Error.empty() ? m_Error.c_str() : nullptr;
    }
    void SetError(const std::string& error) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Error = error;
    }
    std::string GetUrl() override { return m_Url; }
    std::string GetResponseHeaders() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_ResponseHeaders;
    }
    bool HasDownloadedOrMayBlock() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Done)
        {
            ErrorString(
                Format("The download of '%s' has not finished: wait until isDone is true before using its data.",
                       m_Url.c_str())
                    .c_str());
            return false;
        }
        if (!m_Error.empty())
        {
            ErrorString(Format("The download of '%s' failed: %s", m_Url.c_str(), m_Error.c_str()).c_str());
            return false;
        }
        return true;
    }
    void BlockUntilDone() override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Finished.wait(lock, [this] { return m_Done; });
    }
    int GetType() const override { return kWWWTypeDirect; }
    TavloWebStream* GetTavloWebStream() override { return nullptr; }

private:
    static void* TransferMain(void* self)
    {
        static_cast<WWWCurl*>(self)->Transfer();
        return nullptr;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        WWWCurl& download = *static_cast<WWWCurl*>(self);
        const size_t bytes = size * count;
        std::lock_guard<std::mutex> lock(download.m_Mutex);
        if (bytes > kMaxDownloadSize - download.m_Body.size())
        {
            download.m_Error = "The download is larger than a byte array can hold.";
            return 0; // ends the transfer
        }
        download.m_Body.insert(download.m_Body.end(), data, data + bytes);
        return bytes;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        WWWCurl& download = *static_cast<WWWCurl*>(self);
        const size_t bytes = size * count;
        std::string line(data, bytes);
        std::lock_guard<std::mutex> lock(download.m_Mutex);
        // A new response (after a redirect or an interim answer) replaces the headers of the last.
        if (line.compare(0, 5, "HTTP/") == 0)
        {
            download.m_ResponseHeaders.clear();
            const size_t end = line.find_last_not_of("\r\n");
            download.m_StatusLine = end == std::string::npos ? std::string() : line.substr(0, end + 1);
        }
        download.m_ResponseHeaders += line;
        return bytes;
    }

    static int OnProgress(void* self, curl_off_t downloadTotal, curl_off_t, curl_off_t uploadTotal,
                          curl_off_t uploadNow)
    {
        WWWCurl& download = *static_cast<WWWCurl*>(self);
        std::lock_guard<std::mutex> lock(download.m_Mutex);
        if (downloadTotal > 0 && size_t(downloadTotal) != download.m_Expected)
        {
            download.m_Expected = size_t(downloadTotal);
            if (download.m_Body.capacity() < download.m_Expected)
                download.m_Body.reserve(download.m_Expected < kMaxReserveFromHeader ? download.m_Expected
                                                                                    : kMaxReserveFromHeader);
        }
        download.m_UploadProgress = uploadTotal > 0 ? float(double(uploadNow) / double(uploadTotal)) : 0.0f;
        return download.m_Cancelled.load(std::memory_order_relaxed) ? 1 : 0;
    }

    void Transfer()
    {
        InitializeCurlOnce();
        CURL* curl = curl_easy_init();
        std::string error;
        long status = 0;
        if (curl == nullptr)
            error = "The transfer could not be set up.";
        else
        {
            curl_slist* headers = nullptr;
            for (const std::string& header : m_RequestHeaders)
                headers = curl_slist_append(headers, header.c_str());
            char curlError[CURL_ERROR_SIZE] = {};
            curl_easy_setopt(curl, CURLOPT_URL, m_Url.c_str());
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
            // Scripts may read local files, but no server may redirect them there.
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
            if (headers != nullptr)
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            if (m_HasPost)
            {
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_PostData.size()));
                curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_PostData.empty() ? "" : (const char*)m_PostData.data());
            }
            const CURLcode result = curl_easy_perform(curl);
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (result == CURLE_ABORTED_BY_CALLBACK)
                error = "The download was cancelled.";
            else if (result != CURLE_OK)
                error = curlError[0] != '\0' ? curlError : curl_easy_strerror(result);
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Error.empty())
        {
            if (!error.empty())
                m_Error = error;
            else if (status >= 400)
            {
                // "HTTP/1.1 404 Not Found" reads "404 Not Found".
                const size_t space = m_StatusLine.find(' ');
                m_Error = space != std::string::npos ? m_StatusLine.substr(space + 1) : Format("%ld", status);
            }
        }
        m_UploadProgress = 1.0f;
        m_Done = true;
        m_Finished.notify_all();
    }

    const std::string m_Url;
    std::vector<uint8_t> m_PostData;
    bool m_HasPost = false;
    std::vector<std::string> m_RequestHeaders;

    std::mutex m_Mutex;
    std::condition_variable m_Finished;
    std::vector<uint8_t> m_Body;
    std::string m_ResponseHeaders;
    std::string m_StatusLine;
    std::string m_Error;
    size_t m_Expected = 0;
    std::chrono::steady_clock::time_point m_Started = std::chrono::steady_clock::now();
    float m_UploadProgress = 0.0f;
    bool m_Done = false;
    std::atomic<bool> m_Cancelled{false};
    Thread m_Thread;
};

bool IsTokenCharacter(unsigned char c);

// The name as a log line may show it: control characters as \xNN.
std::string EscapedHeaderName(const std::string& name)
{
    std::string out;
    for (const char c : name)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            out += Format("\\x%02x", u);
        else
            out += c;
    }
    return out;
}

bool IsTokenCharacter(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    switch (c)
    {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}
} // namespace

bool IsValidHeaderName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name)
        if (!IsTokenCharacter(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool IsValidHeaderValue(const std::string& value)
{
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

void SetCachedDownloadMaker(CachedDownloadMaker maker)
{
    s_CachedDownloadMaker.store(maker, std::memory_order_release);
}

WWW* WWW::Create(const std::string& url, const uint8_t* postData, int postLength, const Headers& headers, bool cached,
                 const Hash128& version, uint32_t crc)
{
    if (cached)
    {
        const CachedDownloadMaker maker = s_CachedDownloadMaker.load(std::memory_order_acquire);
        if (maker == nullptr)
            return new WWWCachedDownload(url, version, crc);
        return maker(url, version, crc);
    }
    WWWCurl* download = new WWWCurl(url, postData, postLength, headers);
    if (!download->Start())
    {
        download->Release();
        return nullptr;
    }
    return download;
}

void WWW::Destroy(WWW* download, bool cancel)
{
    if (download == nullptr)
        return;
    if (cancel)
        download->Cancel();
    download->Release();
}

#pragma once
// The transport of a web request: one libcurl easy handle for the request's whole life, one HTTP
// transfer per DoRequest (the request calls it again for each redirect it follows itself), received
// headers into the current response, the body into the download handler and out of the upload
// handler, the abort flag honoured before each stage and in every callback, and libcurl's result
// as a web error code. Runs on the request's worker; only Abort comes from other threads.
#include <atomic>
#include <cstdint>
#include <string>

class DownloadHandler;
class HeaderHelper;
class UploadHandler;
struct ResponseHelper;
typedef void CURL;
struct curl_slist;

class TransportCurl
{
public:
    TransportCurl();
    TransportCurl(const TransportCurl&) = delete;
    TransportCurl& operator=(const TransportCurl&) = delete;
    ~TransportCurl();

    void Abort() { m_Aborted.store(true, std::memory_order_release); }
    bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }
    int Prepare() const { return IsAborted() ? 17 : 0; }
    // firstUrl: the caller's own URL (file:// allowed); redirect hops may reach http and https only.
    int DoRequest(const std::string& url, uint64_t timeoutMs, int method, const std::string& customMethod,
                  bool chunked, bool useHttpContinue, const HeaderHelper& headers, UploadHandler* upload,
                  DownloadHandler* download, ResponseHelper* response, bool firstUrl);
    int PostRequest();
    int64_t GetStatus() const;
    void CleanupHeaders();
    void Cleanup() {}
    void Finalize() {}

    static int TransformCurlErrorToWebError(int code);
    static std::string UserAgent();

    // The most body bytes one request takes from libcurl, counted after any content encoding is
    // decoded and over all its transfers, checked as each decoded chunk arrives: a few megabytes
    // of gzip can inflate to gigabytes. Past it the transfer is refused ("Unable to write data")
    // and the download handler drops what it holds. Process-wide; 0 restores the default.
    static constexpr uint64_t kDefaultMaxDecodedBytes = 256ull << 20;
    static void SetMaxDecodedBytes(uint64_t bytes);
    static uint64_t GetMaxDecodedBytes();

private:
    static int CurlProgressCallback(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal,
                                    int64_t uploaded);
    static size_t CurlWriteDataCallback(char* data, size_t size, size_t count, void* self);
    static size_t CurlReadDataCallback(char* buffer, size_t size, size_t count, void* self);
    static size_t CurlReceiveHeaderCallback(char* data, size_t size, size_t count, void* self);
    int ProgressCallback(double downloadTotal);
    size_t WriteDataCallback(const char* data, size_t size, size_t count);
    size_t ReadDataCallback(char* buffer, size_t size, size_t count);
    size_t ReceiveHeaderCallback(const char* data, size_t size, size_t count);

    std::atomic<bool> m_Aborted{false};
    CURL* m_Easy = nullptr;
    bool m_LengthReported = false;
    uint64_t m_DecodedBytes = 0;
    bool m_BodyRefused = false;
    curl_slist* m_Headers = nullptr;
    ResponseHelper* m_Response = nullptr;
    UploadHandler* m_Upload = nullptr;
    DownloadHandler* m_Download = nullptr;
};

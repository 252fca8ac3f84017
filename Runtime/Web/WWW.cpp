#include "Runtime/Web/WWW.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/Core/Utilities/TavloVersion.h"
#include "Runtime/Objects/DelayedCallManager.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/SystemInfo/ProxyForURL.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Persistence/Archive/ArchiveStorageHeader.h"
#include "Runtime/Persistence/FileSystem/MemoryFile.h"
#include "Runtime/Web/TavloWebStream.h"
#include "Runtime/Web/WWWCachedDownload.h"

namespace
{
std::atomic<CachedDownloadMaker> s_CachedDownloadMaker{nullptr};

// A body never grows past what a managed byte array can hold, whatever the server announces; the
// announced length only sizes the first reservation, and that no further than this.
const size_t kMaxDownloadSize = 0x7fffffffu;
const size_t kMaxReserveFromHeader = 64u << 20;
const size_t kCurlErrorSize = 256;

std::string EscapedHeaderName(const std::string& name);

void InitializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

double SecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
        if (i >= text.size() || tolower((unsigned char)text[i]) != tolower((unsigned char)prefix[i]))
            return false;
    return true;
}

std::string LegacyUserAgent()
{
    return std::string("TavloPlayer/") + TavloVersion::kCurrentVersionText + " (https://tavlo.example/)";
}

// Proxies from the environment first, then the platform's answer for the URL. The console shows
// the proxy with its password masked; libcurl is given it unchanged.
void SetupCurlProxyServerBasedOnEnvironmentVariable(CURL* curl, const std::string& url)
{
    if (const char* noProxy = getenv("TAVLO_NOPROXY"))
    {
        printf_console("Setting up noproxy from TAVLO_NOPROXY environment variable. Setting to: %s\n", noProxy);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy);
    }
    if (const char* proxy = getenv("TAVLO_PROXYSERVER"))
    {
        printf_console("Setting up proxyserver from TAVLO_PROXYSERVER environment variable. Setting to: %s\n",
                       MaskProxyPassword(proxy).c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy);
        return;
    }
    std::string proxy, credentials;
    if (GetProxyForURL(url, proxy, credentials))
    {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        if (!credentials.empty())
            curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, credentials.c_str());
    }
}

// A direct transfer over libcurl on a thread of its own, which the download owns: the last release
// stops the transfer and joins the thread.
class WWWCurl : public WWW
{
public:
    WWWCurl(const std::string& url, const uint8_t* postData, int postLength, const Headers& headers,
            const Hash128& version = Hash128(), uint32_t crc = 0, bool cached = false, bool streamArchive = true)
        : m_Url(url), m_Version(version), m_Crc(crc), m_CachedStream(cached), m_StreamArchive(streamArchive)
    {
        if (postData == nullptr && postLength > 0)
        {
            SetCreationError("Internal error when creating request. Post data is NULL but length is larger than 0");
            return;
        }
        if (postData != nullptr && postLength == 0)
        {
            SetCreationError("Error when creating request. POST request with a zero-sized post buffer is not supported.");
            return;
        }
        m_Headers = headers;
        // A non-null body with a negative length is ignored: the request is a plain GET.
        if (postData != nullptr && postLength > 0)
        {
            m_PostData.assign(postData, postData + postLength);
            m_HasPost = true;
            m_Headers["Content-Length"] = Format("%d", postLength);
            // An empty value makes libcurl send no "Expect" header (and so wait for no interim answer).
            m_Headers["Expect"] = "";
        }
        m_Startable = true;
    }

    ~WWWCurl() override
    {
        m_Cancelled.store(true, std::memory_order_relaxed);
        m_Thread.WaitForExit(false);
        if (m_Stream != nullptr)
            m_Stream->Release();
        free(m_Buffer);
    }

    // False only when the thread cannot be had; a creation error is a download done at once.
    bool Start()
    {
        if (!m_Startable)
            return true;
        m_Thread.SetName("WWWCurl");
        if (!m_Thread.Run(&TransferMain, this))
            return false;
        return true;
    }

    const uint8_t* GetData() override
    {
        BlockUntilDone();
        return m_Received != 0 ? m_Buffer : nullptr;
    }
    const uint8_t* GetPartialData() override { return m_Received != 0 ? m_Buffer : nullptr; }
    size_t GetSize() override
    {
        BlockUntilDone();
        return m_Received;
    }
    size_t GetPartialSize() override { return m_Received; }
    void LockPartialData() override { m_Mutex.lock(); }
    void UnlockPartialData() override { m_Mutex.unlock(); }
    double GetETA() override
    {
        if (IsDone())
            return 0.0;
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Eta;
    }
    void Cancel() override
    {
        SetError("WWW request was cancelled");
        if (!IsDone())
            m_Cancelled.store(true, std::memory_order_relaxed);
    }
    bool IsDone() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Done;
    }
    float GetProgress() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Progress;
    }
    float GetUploadProgress() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_UploadProgress;
    }
    // The error set on the download first, then libcurl's message once the transfer has ended.
    const char* GetError() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Error.empty())
            return m_Error.c_str();
        return m_Done && !m_CurlError.empty() ? m_CurlError.c_str() : nullptr;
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
        if (const char* error = GetError())
        {
            ErrorString(Format("You are trying to load data from a www stream which had the following error when "
                               "downloading.\n%s",
                               error)
                            .c_str());
            return false;
        }
        if (IsDone() || StartsWithNoCase(m_Url, "file://"))
            return true;
        ErrorString("You are trying to load data from a www stream which has not completed the download yet.\nYou "
                    "need to yield the download or wait until isDone returns true.");
        return false;
    }
    void BlockUntilDone() override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Finished.wait(lock, [this] { return m_Done; });
    }
    int GetType() const override { return kWWWTypeDirect; }
    TavloWebStream* GetTavloWebStream() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Stream;
    }
    bool IsDownloadingDone() override { return IsDone(); }
    void SetThreadPriority(int priority) override
    {
        // Stored before the stream is looked at: a stream made after this reads the new priority
        // under the same lock that publishes it.
        WWW::SetThreadPriority(priority);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Stream != nullptr)
                m_Stream->SetDecompressionPriority(ThreadPriority(priority));
        }
        m_Thread.SetPriority(ThreadPriority(priority));
    }
    bool IsArchiveDownload() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_IsArchive;
    }

private:
    void SetCreationError(const char* error)
    {
        m_Error = error;
        m_Progress = 1.0f;
        m_UploadProgress = 1.0f;
        m_Done = true;
    }

    // The streamed archive gets its final block before the download is done, so whoever waited
    // for the download finds the archive complete; a transfer that failed ends the stream with its
    // error instead, so that a wait for the stream returns.
    static void* TransferMain(void* self)
    {
        WWWCurl& download = *static_cast<WWWCurl*>(self);
        const std::string error = download.Transfer();
        bool failed = !error.empty() || download.m_Cancelled.load(std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(download.m_Mutex);
            failed = failed || !download.m_Error.empty();
        }
        if (!failed)
            download.FeedTavloWebStream(true);
        else if (TavloWebStream* stream = download.GetTavloWebStream())
        {
            const char* reason = download.m_Cancelled.load(std::memory_order_relaxed) ? "WWW request was cancelled"
                                                                                      : download.ErrorBeforeDone();
            stream->EndDownload(reason != nullptr ? reason : error);
        }
        if (TavloWebStream* stream = download.GetTavloWebStream(); stream != nullptr && stream->IsFailed())
            download.SetError(stream->GetError() + " URL: " + download.m_Url);
        download.Finish(error);
        return nullptr;
    }

    const char* ErrorBeforeDone()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Error.empty() ? nullptr : m_Error.c_str();
    }

    // Grows the buffer to hold length more bytes; false (logged) when the memory cannot be had.
    bool Grow(size_t newCapacity)
    {
        uint8_t* grown = static_cast<uint8_t*>(realloc(m_Buffer, newCapacity));
        if (grown == nullptr)
        {
            ErrorString("WWW: out of memory");
            return false;
        }
        m_Buffer = grown;
        m_Capacity = newCapacity;
        return true;
    }

    size_t AppendBytes(const char* data, size_t length)
    {
        if (length > kMaxDownloadSize - m_Received)
        {
            SetError("The download is larger than a byte array can hold.");
            return 0; // ends the transfer
        }
        if (m_Received + length > m_Capacity)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const uint64_t target = m_Expected < kMaxReserveFromHeader ? m_Expected : kMaxReserveFromHeader;
            if (!Grow(WWWNextBufferCapacity(m_Capacity, length, size_t(target))))
                return 0;
        }
        // Only this thread writes behind the received bytes; readers see them once the count grows.
        memcpy(m_Buffer + m_Received, data, length);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Received += length;
        return length;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        WWWCurl& download = *static_cast<WWWCurl*>(self);
        if (download.m_Cancelled.load(std::memory_order_relaxed))
            return size_t(-1);
        const size_t taken = download.AppendBytes(data, size * count);
        download.FeedTavloWebStream(false);
        return taken;
    }

    // Whether the download is an archive container is decided once, on the bytes of the first
    // block that arrives (or on none when the body is empty), and kept: a first block too short to
    // hold the signature makes the download plain data. An archive is handed on to its streamed
    // web data as it arrives, every byte once.
    void FeedTavloWebStream(bool final)
    {
        if (!m_ArchiveTestDone)
        {
            m_ArchiveTestDone = true;
            bool isArchive = false;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                SingleBlockMemoryFileData* data =
                    TAVLO_NEW(SingleBlockMemoryFileData, kMemTempAlloc)(kMemTempAlloc, m_Buffer, m_Received, false);
                MemoryFile file(kMemTempAlloc, data, kReadPermission);
                data->Release();
                ArchiveStream stream(file);
                isArchive = ArchiveStorageHeader::IsArchiveFile(stream);
                m_IsArchive = isArchive;
            }
            if (isArchive && m_StreamArchive)
            {
                // Made linked (the list's reference) with one more for this download.
                TavloWebStream* stream = new TavloWebStream(m_Url, m_Version, m_Crc, m_CachedStream);
                stream->Retain();
                std::lock_guard<std::mutex> lock(m_Mutex);
                stream->SetDecompressionPriority(ThreadPriority(GetThreadPriority()));
                m_Stream = stream;
            }
        }
        if (m_Stream == nullptr)
            return;
        // Only this thread writes and moves the buffer, so the bytes are handed on without the
        // partial-data lock: a conversion that holds the feed back does not hold the main thread's
        // queries with it. The body is bounded by kMaxDownloadSize, so a block fits 32 bits.
        m_Stream->FeedDownloadData(m_Buffer + m_Handed, int32_t(m_Received - m_Handed), final);
        m_Handed = m_Received;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        WWWCurl& download = *static_cast<WWWCurl*>(self);
        if (download.m_Cancelled.load(std::memory_order_relaxed))
            return size_t(-1);
        const size_t bytes = size * count;
        const std::string line(data, bytes);
        std::lock_guard<std::mutex> lock(download.m_Mutex);
        uint64_t announced = 0;
        if (WWWParseContentLength(line.c_str(), announced))
        {
            download.m_Expected = announced;
            const size_t reserve = WWWReservationForAnnouncedLength(announced);
            if (reserve > download.m_Capacity && !download.Grow(reserve))
                return 0;
        }
        download.m_ResponseHeaders += line;
        download.m_ResponseHeaders += "\r\n";
        // The last status line decides, and only a new status line can change which that is: the
        // text is read again at those alone (read at every line, a flood of header lines took
        // seconds).
        std::string error;
        if (download.m_Error.empty() && line.compare(0, 4, "HTTP") == 0 &&
            WWWStatusErrorFromResponseHeaders(line, error))
            download.m_Error = error;
        return bytes;
    }

    static int OnProgress(void* self, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                          curl_off_t uploadNow)
    {
        WWWCurl& download = *static_cast<WWWCurl*>(self);
        if (download.m_Cancelled.load(std::memory_order_relaxed))
            return -1;
        std::lock_guard<std::mutex> lock(download.m_Mutex);
        if (downloadTotal > 0)
        {
            download.m_Expected = uint64_t(downloadTotal);
            download.m_Progress = float(double(downloadNow) / double(downloadTotal));
            download.m_Eta = CalculateEta(uint64_t(downloadNow), uint64_t(downloadTotal), SecondsNow() - download.m_Started);
            download.m_UploadProgress = 1.0f;
        }
        else if (uploadTotal > 0)
            download.m_UploadProgress = float(double(uploadNow) / double(uploadTotal));
        return 0;
    }

    // The error of the transfer (empty when it succeeded); the download is not done yet.
    std::string Transfer()
    {
        InitializeCurlOnce();
        CURL* curl = curl_easy_init();
        std::string error;
        if (curl == nullptr)
            error = "The transfer could not be set up.";
        else
        {
            curl_slist* headers = nullptr;
            for (const auto& header : m_Headers)
            {
                // A name that is no token, or a value that could end its line, would add headers or
                // a second request of the caller's making: such a pair is not sent.
                if (IsValidHeaderName(header.first) && IsValidHeaderValue(header.second))
                    headers = curl_slist_append(headers, (header.first + ": " + header.second).c_str());
                else
                    ErrorString(Format("The request header '%s' was not sent: a header name must be a token and a "
                                       "value may hold no line break or NUL.",
                                       EscapedHeaderName(header.first).c_str())
                                    .c_str());
            }
            char curlError[kCurlErrorSize] = {};
            curl_easy_setopt(curl, CURLOPT_URL, m_Url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
            if (m_HasPost)
            {
                curl_easy_setopt(curl, CURLOPT_POST, 1L);
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_PostData.size()));
                curl_easy_setopt(curl, CURLOPT_READFUNCTION, &OnPostBody);
                curl_easy_setopt(curl, CURLOPT_READDATA, this);
            }
            if (headers != nullptr)
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
            // A redirect loop must not hold the thread for ever, and no server may send a script's
            // download to a local file.
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
            const std::string userAgent = LegacyUserAgent();
            curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
            SetupCurlProxyServerBasedOnEnvironmentVariable(curl, m_Url);
            const CURLcode result = curl_easy_perform(curl);
            if (result != CURLE_OK)
                error = curlError[0] != '\0' ? curlError : curl_easy_strerror(result);
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
        }
        return error;
    }

    void Finish(const std::string& error)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_CurlError = error;
        m_Progress = 1.0f;
        m_UploadProgress = 1.0f;
        m_Eta = 0.0;
        m_Done = true;
        m_Finished.notify_all();
    }

    static size_t OnPostBody(char* buffer, size_t size, size_t count, void* self)
    {
        WWWCurl& download = *static_cast<WWWCurl*>(self);
        if (download.m_Cancelled.load(std::memory_order_relaxed))
            return CURL_READFUNC_ABORT;
        const size_t left = download.m_PostData.size() - download.m_PostSent;
        const size_t bytes = size * count < left ? size * count : left;
        memcpy(buffer, download.m_PostData.data() + download.m_PostSent, bytes);
        download.m_PostSent += bytes;
        return bytes;
    }

    const std::string m_Url;
    const Hash128 m_Version;
    const uint32_t m_Crc;
    const bool m_CachedStream;
    const bool m_StreamArchive;
    std::vector<uint8_t> m_PostData;
    size_t m_PostSent = 0;
    bool m_HasPost = false;
    bool m_Startable = false;
    Headers m_Headers;

    std::mutex m_Mutex;
    std::condition_variable m_Finished;
    uint8_t* m_Buffer = nullptr;
    size_t m_Capacity = 0;
    size_t m_Received = 0;
    std::string m_ResponseHeaders;
    std::string m_Error;
    std::string m_CurlError;
    uint64_t m_Expected = 0;
    double m_Started = SecondsNow();
    double m_Eta = HUGE_VAL;
    float m_Progress = 0.0f;
    float m_UploadProgress = 0.0f;
    bool m_Done = false;
    bool m_ArchiveTestDone = false;     // the transfer thread's own
    bool m_IsArchive = false;           // under m_Mutex
    TavloWebStream* m_Stream = nullptr; // set once by the transfer thread, under m_Mutex
    size_t m_Handed = 0;                // bytes given to the stream (the transfer thread's own)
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
                 const Hash128& version, uint32_t crc, bool streamArchive)
{
    if (cached)
    {
        const CachedDownloadMaker maker = s_CachedDownloadMaker.load(std::memory_order_acquire);
        if (maker == nullptr)
            return new WWWCachedDownload(url, version, crc);
        return maker(url, version, crc);
    }
    Headers sent = headers;
    // Plain and secure HTTP alike; the engine's version replaces whatever the caller gave.
    if (url.size() > 3 && url.compare(0, 4, "http") == 0)
        sent["X-Tavlo-Version"] = TavloVersion::kCurrentVersionText;
    WWWCurl* download = new WWWCurl(url, postData, postLength, sent, version, crc, false, streamArchive);
    if (!download->Start())
    {
        download->Release();
        return nullptr;
    }
    return download;
}

namespace
{
void WWWDestroy(void* userData)
{
    WWW* download = static_cast<WWW*>(userData);
    download->Cancel();
    download->Release();
}

struct WWWDelayCall
{
    WWW* download;
    WWW::DoneCallback callback;
    Object* object;
    void* userData;
    WWW::DoneCleanup cleanup;

    static bool MatchForCancel(void* callUserData, void* matchData) { return callUserData == matchData; }

    static CallObjectState Callback(Object* object, void* userData)
    {
        WWWDelayCall* record = static_cast<WWWDelayCall*>(userData);
        if (record->download == nullptr || record->download->IsDone())
        {
            record->callback(object, record->userData);
            // The cancel runs Cleanup, which deletes the record.
            GetDelayedCallManager().CancelCallDelayed(PPtr<Object>(object), &Callback, &MatchForCancel, record);
        }
        return kCallObjectFinished;
    }

    static CallObjectState Cleanup(void* userData)
    {
        WWWDelayCall* record = static_cast<WWWDelayCall*>(userData);
        if (record->download != nullptr)
            record->download->Release();
        if (record->cleanup != nullptr)
            record->cleanup(record->userData);
        delete record;
        return kCallObjectKeepUserData;
    }
};
} // namespace

void WWW::Destroy(WWW* download, bool cancel)
{
    if (download == nullptr)
        return;
    if (!cancel)
    {
        download->Release();
        return;
    }
    JobQueue* queue = JobQueueCreated() ? GetJobQueue() : nullptr;
    if (queue == nullptr)
    {
        WWWDestroy(download);
        return;
    }
    // Cancelling may wait for the transfer to stop: no thread waiting for other work may take it.
    queue->ScheduleJob(&WWWDestroy, download, queue->GetNoDependencyID(), JobQueue::kWorkerOnlyJobPriority);
}

void WWW::CallWhenDone(DoneCallback callback, Object* object, void* userData, DoneCleanup cleanup)
{
    Retain();
    WWWDelayCall* record = new WWWDelayCall{this, callback, object, userData, cleanup};
    // Every frame (dynamic passes), never in the frame of the call itself; a negative repeat keeps it due.
    CallDelayed(&WWWDelayCall::Callback, PPtr<Object>(object), 0.0f, record, -1.0f, &WWWDelayCall::Cleanup,
                DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kNotBeforeNextFrame);
}

size_t WWWNextBufferCapacity(size_t capacity, size_t length, size_t target)
{
    if (capacity + length <= target)
        return target;
    return length + size_t(double(capacity) * 1.5);
}

size_t WWWReservationForAnnouncedLength(uint64_t announced)
{
    return announced < kMaxReserveFromHeader ? size_t(announced) : kMaxReserveFromHeader;
}

bool WWWParseContentLength(const char* line, uint64_t& length)
{
    unsigned long value = 0;
    if (sscanf(line, "Content-Length:%lu", &value) != 1)
        return false;
    length = value;
    return true;
}

bool WWWStatusErrorFromResponseHeaders(const std::string& headers, std::string& error)
{
    // After redirects and interim answers the last response decides, so the last status line is read.
    size_t start = std::string::npos;
    for (size_t at = 0; at < headers.size();)
    {
        if (headers.compare(at, 4, "HTTP") == 0)
            start = at;
        const size_t lineEnd = headers.find('\n', at);
        if (lineEnd == std::string::npos)
            break;
        at = lineEnd + 1;
    }
    if (start == std::string::npos)
        return false;
    const size_t end = headers.find('\n', start);
    const std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos)
        return false;
    const std::string status = line.substr(blank + 1);
    int code = 0;
    if (sscanf(status.c_str(), "%d", &code) != 1 || code <= 399)
        return false;
    error = status;
    return true;
}

std::string MaskProxyPassword(const std::string& proxy)
{
    const size_t scheme = proxy.find("://");
    const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = proxy.find('/', authority);
    const size_t at = proxy.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    if (at == std::string::npos || at < authority)
        return proxy;
    const size_t colon = proxy.find(':', authority);
    if (colon == std::string::npos || colon > at)
        return proxy;
    return proxy.substr(0, colon + 1) + "****" + proxy.substr(at);
}

std::string DecodeEscapedURL(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            continue; // a "%" without two bytes behind it is dropped
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                return (c | 0x20) - 'a' + 10;
            return -1;
        };
        const int high = digit(text[i + 1]);
        const int low = digit(text[i + 2]);
        out += char(high < 0 ? 0 : low < 0 ? high : high * 16 + low);
        i += 2;
    }
    return out;
}

double CalculateEta(uint64_t received, uint64_t total, double elapsedSeconds)
{
    if (received == 0)
        return HUGE_VAL;
    const double rate = double(received) / (elapsedSeconds > 0.1 ? elapsedSeconds : 0.1);
    return double(total > received ? total - received : 0) / rate;
}

Mutex* gOpenSSLMutexArray = nullptr;

void OpenSSLMultithreadedSetup::StaticInitialize(void*)
{
    gOpenSSLMutexArray = new Mutex[size_t(CRYPTO_num_locks())];
    CRYPTO_set_locking_callback(&OpenSSLMultithreadedSetup::LockFunction);
}

void OpenSSLMultithreadedSetup::StaticDestroy(void*)
{
    CRYPTO_set_locking_callback(nullptr);
    delete[] gOpenSSLMutexArray;
    gOpenSSLMutexArray = nullptr;
}

void OpenSSLMultithreadedSetup::LockFunction(int mode, int lockIndex, const char*, int)
{
    if (gOpenSSLMutexArray == nullptr || lockIndex < 0 || lockIndex >= CRYPTO_num_locks())
        return;
    if ((mode & 1) != 0)
        gOpenSSLMutexArray[lockIndex].Lock();
    else
        gOpenSSLMutexArray[lockIndex].Unlock();
}

namespace
{
RegisterRuntimeInitializeAndCleanup gOpenSSLInitializeCallbacks(&OpenSSLMultithreadedSetup::StaticInitialize,
                                                                &OpenSSLMultithreadedSetup::StaticDestroy, 0);
}

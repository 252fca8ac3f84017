/*
 * Performs one blocking HTTP transfer per DoRequest call on a reused libcurl easy handle and turns
 * the result into a web error code. DoRequest resets the handle, sets the options and headers for
 * the method, then enters curl_easy_perform, which calls back through static functions into the
 * object for progress, headers and both body directions. Those callbacks work on the handlers and
 * response that DoRequest stored beforehand. The decoded byte count and the refusal flag carry
 * over from call to call, so a chain of redirects is measured as a whole against one process-wide
 * limit.
 */
#include "Runtime/Web/TransportCurl.h"

#include <curl/curl.h>

#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/TavloVersion.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Runtime/Web/TavloWebRequestManager.h"
#include "Runtime/Web/UploadHandler.h"
#include "Runtime/Web/WebRequestStatus.h"

namespace
{
std::atomic<uint64_t> s_TransportMaxDecodedBytes{TransportCurl::kDefaultMaxDecodedBytes};
} // namespace

void TransportCurl::SetMaxDecodedBytes(uint64_t bytes)
{
    // Zero selects the default of 256 << 20 = 268435456 bytes, so it cannot be used to mean "no
    // body" or "no limit".
    s_TransportMaxDecodedBytes.store(bytes != 0 ? bytes : kDefaultMaxDecodedBytes, std::memory_order_release);
}

uint64_t TransportCurl::GetMaxDecodedBytes()
{
    return s_TransportMaxDecodedBytes.load(std::memory_order_acquire);
}

std::string TransportCurl::UserAgent()
{
    return std::string("TavloPlayer/") + TavloVersion::kCurrentVersionText +
           " (TavloWebRequest/1.0, libcurl/7.46.0-DEV)";
}

TransportCurl::TransportCurl()
{
    // The retain comes before the first libcurl call and is paired with a single release: here if
    // no handle was made, otherwise in the destructor.
    TavloWebRequestManager::CurlRetain();
    m_Easy = curl_easy_init();
    if (m_Easy == nullptr)
        TavloWebRequestManager::CurlRelease();
}

TransportCurl::~TransportCurl()
{
    CleanupHeaders();
    if (m_Easy != nullptr)
    {
        // The handle goes first, while this object still holds its retain on libcurl.
        curl_easy_cleanup(m_Easy);
        TavloWebRequestManager::CurlRelease();
    }
}

void TransportCurl::CleanupHeaders()
{
    if (m_Headers != nullptr)
        curl_slist_free_all(m_Headers);
    // Nulling the pointer makes repeated calls harmless and lets the next curl_slist_append start
    // a new list.
    m_Headers = nullptr;
}

int TransportCurl::PostRequest()
{
    CleanupHeaders();
    return 0;
}

int64_t TransportCurl::GetStatus() const
{
    // Stays 0 when there is no handle; libcurl also reports 0 until a response code has arrived.
    long status = 0;
    if (m_Easy != nullptr)
        curl_easy_getinfo(m_Easy, CURLINFO_RESPONSE_CODE, &status);
    return int64_t(status);
}

int TransportCurl::TransformCurlErrorToWebError(int code)
{
    // Several libcurl codes can share one web error, so the mapping cannot be reversed: the four
    // SSL engine failures all become 20. A code without a case becomes 2.
    switch (code)
    {
        case CURLE_OK: return 0;
        case CURLE_FAILED_INIT: return 3;
        case CURLE_URL_MALFORMAT: return 5;
        case CURLE_COULDNT_RESOLVE_PROXY: return 6;
        case CURLE_COULDNT_RESOLVE_HOST: return 7;
        case CURLE_COULDNT_CONNECT: return 8;
        case CURLE_REMOTE_ACCESS_DENIED: return 9;
        case CURLE_HTTP_RETURNED_ERROR: return 10;
        case CURLE_WRITE_ERROR: return 11;
        case CURLE_READ_ERROR: return 12;
        case CURLE_OUT_OF_MEMORY: return 13;
        case CURLE_OPERATION_TIMEDOUT: return 14;
        case CURLE_HTTP_POST_ERROR: return 15;
        case CURLE_SSL_CONNECT_ERROR: return 16;
        case CURLE_ABORTED_BY_CALLBACK: return 17;
        case CURLE_TOO_MANY_REDIRECTS: return 18;
        case CURLE_GOT_NOTHING: return 19;
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_ENGINE_INITFAILED: return 20;
        case CURLE_SEND_ERROR: return 21;
        case CURLE_RECV_ERROR: return 22;
        case CURLE_SSL_CERTPROBLEM: return 23;
        case CURLE_SSL_CIPHER: return 24;
        case CURLE_PEER_FAILED_VERIFICATION: // the CA check's result in this libcurl
        // A CA store (or its revocation list) that cannot be read is a certificate error too: a
        // machine without one must not report an unknown error.
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return 25;
        case CURLE_BAD_CONTENT_ENCODING: return 26;
        case CURLE_LOGIN_DENIED: return 27;
        case CURLE_SSL_SHUTDOWN_FAILED: return 28;
        default: return 2;
    }
}

int TransportCurl::DoRequest(const std::string& url, uint64_t timeoutMs, int method, const std::string& customMethod,
                             bool chunked, bool useHttpContinue, const HeaderHelper& headers, UploadHandler* upload,
                             DownloadHandler* download, ResponseHelper* response, bool firstUrl)
{
    if (IsAborted())
        return 17;
    if (m_Easy == nullptr)
        return 3;
    // Cleared per transfer so that each hop can announce its own length, unlike m_DecodedBytes and
    // m_BodyRefused, which are left as they are.
    m_LengthReported = false;
    m_Upload = upload;
    m_Download = download;
    // Options of an earlier hop (a POST's body size, a HEAD's no-body) must not carry over.
    curl_easy_reset(m_Easy);
    curl_easy_setopt(m_Easy, CURLOPT_URL, url.c_str());
    // The server's Location picks the next URL: redirect hops reach http and https only, and the
    // caller's own first URL may also name a local file.
    curl_easy_setopt(m_Easy, CURLOPT_PROTOCOLS_STR, firstUrl ? "http,https,file" : "http,https");
    curl_easy_setopt(m_Easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_Easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_Easy, CURLOPT_XFERINFOFUNCTION, &TransportCurl::CurlProgressCallback);
    curl_easy_setopt(m_Easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_Easy, CURLOPT_WRITEFUNCTION, &TransportCurl::CurlWriteDataCallback);
    curl_easy_setopt(m_Easy, CURLOPT_ACCEPT_ENCODING, "");
    // Redirects stay with the caller, which makes a new DoRequest for each hop, so the protocol
    // limit above is applied to every one.
    curl_easy_setopt(m_Easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which are unsuitable on a worker thread.
    curl_easy_setopt(m_Easy, CURLOPT_NOSIGNAL, 1L);
    const std::string agent = UserAgent();
    curl_easy_setopt(m_Easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(m_Easy, CURLOPT_HEADERFUNCTION, &TransportCurl::CurlReceiveHeaderCallback);
    curl_easy_setopt(m_Easy, CURLOPT_HEADERDATA, this);
    // libcurl takes whole seconds here and reads 0 as no limit, so short timeouts are raised to 1:
    // 500 ms gives 1, 2500 ms gives 2. A timeoutMs of 0 leaves the option unset.
    if (timeoutMs > 0)
        curl_easy_setopt(m_Easy, CURLOPT_TIMEOUT, long(timeoutMs < 1000 ? 1 : timeoutMs / 1000));
    // The previous hop's list is freed only after curl_easy_reset has made the handle forget it.
    CleanupHeaders();

    // This is what remains from the handler's current position. DoRequest does not rewind, so the
    // caller must have done so before a body is sent again.
    const uint64_t bodySize = upload != nullptr ? upload->GetNumBytesLeft() : 0;
    bool sendsBody = false;
    switch (method)
    {
        case 0:
            curl_easy_setopt(m_Easy, CURLOPT_HTTPGET, 1L);
            // A header name with nothing after the colon tells libcurl to leave that header out.
            m_Headers = curl_slist_append(m_Headers, "Expect:");
            break;
        case 3:
            curl_easy_setopt(m_Easy, CURLOPT_NOBODY, 1L);
            m_Headers = curl_slist_append(m_Headers, "Expect:");
            break;
        case 1:
            curl_easy_setopt(m_Easy, CURLOPT_POST, 1L);
            // With no fixed post data, libcurl pulls the body through the read callback.
            curl_easy_setopt(m_Easy, CURLOPT_POSTFIELDS, nullptr);
            m_Headers = curl_slist_append(m_Headers, chunked ? "Transfer-Encoding: chunked" : "Transfer-Encoding: identity");
            if (upload != nullptr)
            {
                curl_easy_setopt(m_Easy, CURLOPT_READFUNCTION, &TransportCurl::CurlReadDataCallback);
                curl_easy_setopt(m_Easy, CURLOPT_READDATA, this);
                curl_easy_setopt(m_Easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize));
            }
            else
                curl_easy_setopt(m_Easy, CURLOPT_POSTFIELDSIZE, 0L);
            sendsBody = true;
            break;
        case 4:
            if (customMethod.empty())
                return 36;
            // Replaces only the verb; the body is then sent the same way as for method 2.
            curl_easy_setopt(m_Easy, CURLOPT_CUSTOMREQUEST, customMethod.c_str());
            [[fallthrough]];
        case 2:
            curl_easy_setopt(m_Easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(m_Easy, CURLOPT_READFUNCTION, &TransportCurl::CurlReadDataCallback);
            curl_easy_setopt(m_Easy, CURLOPT_READDATA, this);
            curl_easy_setopt(m_Easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(bodySize));
            sendsBody = true;
            break;
        default: return 36;
    }
    // Expect stays under libcurl's control only for a non-empty upload with useHttpContinue set;
    // other body requests drop it and do not wait for a 100 response.
    if (sendsBody && !(upload != nullptr && bodySize != 0 && useHttpContinue))
        m_Headers = curl_slist_append(m_Headers, "Expect:");
    // curl_slist_append copies the text, so the temporary string may go. The list itself is not
    // copied and must live until the transfer ends.
    for (const auto& [name, value] : headers.GetHeaders())
        m_Headers = curl_slist_append(m_Headers, (name + ": " + value).c_str());
    curl_easy_setopt(m_Easy, CURLOPT_HTTPHEADER, m_Headers);
    // Catches an Abort that came during the setup; from here on the callbacks watch the flag.
    if (IsAborted())
        return 17;
    m_Response = response;
    const CURLcode result = curl_easy_perform(m_Easy);
    // The response is borrowed for the transfer only, and ReceiveHeaderCallback ignores headers
    // while this is null.
    m_Response = nullptr;
    // A scheme outside the allowed ones comes back as an unsupported protocol, web error 2.
    return TransformCurlErrorToWebError(result);
}

// libcurl takes plain function pointers, so these static functions recover the object from the
// pointer registered with each callback.
int TransportCurl::CurlProgressCallback(void* self, int64_t downloadTotal, int64_t, int64_t, int64_t)
{
    return static_cast<TransportCurl*>(self)->ProgressCallback(double(downloadTotal));
}

size_t TransportCurl::CurlWriteDataCallback(char* data, size_t size, size_t count, void* self)
{
    return static_cast<TransportCurl*>(self)->WriteDataCallback(data, size, count);
}

size_t TransportCurl::CurlReadDataCallback(char* buffer, size_t size, size_t count, void* self)
{
    return static_cast<TransportCurl*>(self)->ReadDataCallback(buffer, size, count);
}

size_t TransportCurl::CurlReceiveHeaderCallback(char* data, size_t size, size_t count, void* self)
{
    return static_cast<TransportCurl*>(self)->ReceiveHeaderCallback(data, size, count);
}

int TransportCurl::ProgressCallback(double downloadTotal)
{
    // A non-zero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which maps to 17.
    if (IsAborted())
        return 1;
    // A refused body's length would reserve again what the handler just let go.
    if (!m_LengthReported && !m_BodyRefused && downloadTotal > 0.0 && m_Download != nullptr)
    {
        m_Download->OnReceiveContentLength(uint64_t(downloadTotal));
        m_LengthReported = true;
    }
    return 0;
}

// Returning fewer bytes than were offered makes libcurl fail with CURLE_WRITE_ERROR, which maps to
// 11.
size_t TransportCurl::WriteDataCallback(const char* data, size_t size, size_t count)
{
    if (IsAborted())
        return 0;
    const size_t length = size * count;
    // Every hop's decoded bytes count, a discarded redirect body's too: inflating costs the same.
    if (m_BodyRefused)
        return 0;
    const uint64_t bound = GetMaxDecodedBytes();
    // Subtracting avoids overflow in the sum, and the first test keeps the subtraction from
    // wrapping if the limit was lowered mid-request. With a limit of 100 and 90 bytes counted, a
    // chunk of 10 passes and one of 11 is refused.
    if (m_DecodedBytes > bound || length > bound - m_DecodedBytes)
    {
        // Stays set for the object's life, so later chunks are turned away without a second
        // warning.
        m_BodyRefused = true;
        const char* url = nullptr;
        curl_easy_getinfo(m_Easy, CURLINFO_EFFECTIVE_URL, &url);
        WarningString(Format("Web request to %s refused: its body decodes to more than %llu bytes",
                             url != nullptr ? url : "", static_cast<unsigned long long>(bound))
                          .c_str());
        if (m_Download != nullptr)
            m_Download->OnDiscardContent();
        return 0;
    }
    m_DecodedBytes += length;
    // A redirect's body is not the answer the caller waits for.
    if (StatusHelper::IsRedirectCode(GetStatus()) || m_Download == nullptr)
        return length;
    return m_Download->OnReceiveData(data, length);
}

size_t TransportCurl::ReadDataCallback(char* buffer, size_t size, size_t count)
{
    if (IsAborted() || m_Upload == nullptr)
        return CURL_READFUNC_ABORT;
    const uint64_t sent = m_Upload->TransmitBytes(buffer, size, count);
    // The handler's abort value differs from libcurl's and is translated before narrowing to
    // size_t. A count of 0 passes through and ends the body.
    return sent == UploadHandler::SIGNAL_ABORT ? size_t(CURL_READFUNC_ABORT) : size_t(sent);
}

size_t TransportCurl::ReceiveHeaderCallback(const char* data, size_t size, size_t count)
{
    const size_t length = size * count;
    if (length == 0)
        return 0;
    // The length travels with the data because libcurl does not null-terminate header lines.
    if (m_Response != nullptr)
        m_Response->headers.SetAllHeaders(data, length);
    return length;
}

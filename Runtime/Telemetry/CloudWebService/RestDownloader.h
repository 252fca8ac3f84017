#pragma once
// Receivers of a REST client's answer. RestDownloader records completion or abort and tells its
// listener; RestFileDownloader writes a successful body into a file (an abort leaves the file as it
// was); WebFileDownloader couples a file downloader with its own client and keeps the answer's
// ETag, so that a download whose tag did not change can be told apart.
//
// Used on the thread that polls the client (the main thread for file downloads).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Telemetry/CloudWebService/RestClient.h"

namespace TavloEngine
{
namespace CloudWebService
{
class RestDownloader;

class IRestDownloaderListener
{
public:
    virtual void OnRestDownloaderDone(RestDownloader* downloader) = 0;
    virtual ~IRestDownloaderListener() = default;
};

class RestDownloader
{
public:
    explicit RestDownloader(IRestDownloaderListener* listener = nullptr) : m_Listener(listener) {}
    virtual ~RestDownloader() = default;

    // Accepts and drops the bytes; returns how many were taken.
    virtual size_t OnReceiveData(const void* data, size_t length);
    virtual void OnReceiveContentLength(uint64_t) {}
    virtual void OnCompleteContent();
    virtual void OnAbort();
    virtual bool IsDone() const { return m_Done; }
    virtual bool IsAborted() const { return m_Aborted; }
    virtual void ClearDone()
    {
        m_Done = false;
        m_Aborted = false;
    }

    void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

protected:
    bool m_Done = false;
    bool m_Aborted = false;
    IRestDownloaderListener* m_Listener = nullptr;
};

class RestFileDownloader : public RestDownloader
{
public:
    explicit RestFileDownloader(IRestDownloaderListener* listener = nullptr) : RestDownloader(listener) {}
    ~RestFileDownloader() override { CloseVFS(); }

    // Creates the file's folder and the file when missing (an existing file keeps its content until
    // a body arrives). True when both exist.
    virtual bool Initialize(const std::string& path);
    // The first call replaces the file's content; 0 once the file could not be opened.
    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t length) override { m_ContentLength = length; }
    void OnCompleteContent() override;
    void OnAbort() override;
    void CloseVFS();

    const std::string& GetFilePath() const { return m_FilePath; }
    uint64_t GetBytesWritten() const { return m_BytesWritten; }
    uint64_t GetContentLength() const { return m_ContentLength; }

protected:
    bool m_FileCreated = false;
    bool m_FileOpened = false;
    bool m_FileOpenFailed = false;
    std::string m_FilePath;
    FileAccessor m_FileAccessor;
    uint64_t m_ContentLength = 0;
    uint64_t m_BytesWritten = 0;
};

class WebFileDownloader : public RestFileDownloader
{
public:
    explicit WebFileDownloader(IRestDownloaderListener* listener = nullptr) : RestFileDownloader(listener) {}
    ~WebFileDownloader() override = default;

    // Downloads url into folder/fileName.
    bool Initialize(const std::string& folder, const std::string& fileName, const std::string& url);
    bool Initialize(const std::string& path) override;
    // Reads the answer's ETag; changed unless the request carried the same tag in If-None-Match.
    void ExtractResponseEtagValue();

    WWWRestClient& GetRestClient() { return m_RestClient; }
    const std::string& GetETag() const { return m_ETag; }
    void SetETag(const std::string& tag) { m_ETag = tag; }
    bool IsChanged() const { return m_Changed; }
    const std::string& GetFileName() const { return m_FileName; }

private:
    WWWRestClient m_RestClient;
    std::string m_ETag;
    bool m_Changed = false;
    std::string m_FileName;
};

} // namespace CloudWebService
} // namespace TavloEngine

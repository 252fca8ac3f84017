#include "Runtime/Telemetry/CloudWebService/RestDownloader.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"

namespace TavloEngine
{
namespace CloudWebService
{
// Downloaded files are local caches too, not user data: kept out of backups and hidden from sharing.
static const uint32_t kDownloadedFileFlags = 2 | 8;

size_t RestDownloader::OnReceiveData(const void*, size_t length)
{
    return length;
}

void RestDownloader::OnCompleteContent()
{
    m_Done = true;
    m_Aborted = false;
    if (m_Listener != nullptr)
        m_Listener->OnRestDownloaderDone(this);
}

void RestDownloader::OnAbort()
{
    m_Done = true;
    m_Aborted = true;
    if (m_Listener != nullptr)
        m_Listener->OnRestDownloaderDone(this);
}

bool RestFileDownloader::Initialize(const std::string& path)
{
    CloseVFS();
    m_FileOpened = false;
    m_FileOpenFailed = false;
    m_FileCreated = false;
    m_BytesWritten = 0;
    m_FilePath = path;
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash != 0 && !CreateDirectoryRecursive(path.substr(0, slash)))
        return false;
    if (!IsFileCreated(path) && !CreateFile(path))
        return false;
    m_FileCreated = true;
    return true;
}

size_t RestFileDownloader::OnReceiveData(const void* data, size_t length)
{
    if (m_FileOpenFailed)
        return 0;
    if (!m_FileOpened)
    {
        SetFileFlags(m_FilePath, kDownloadedFileFlags, kDownloadedFileFlags);
        if (!m_FileAccessor.Open(m_FilePath.c_str(), kWritePermission, kNormalBehavior))
        {
            m_FileOpenFailed = true;
            return 0;
        }
        m_FileOpened = true;
    }
    if (length == 0)
        return 0;
    uint64_t written = 0;
    m_FileAccessor.Write(length, data, &written);
    m_BytesWritten += written;
    return size_t(written);
}

void RestFileDownloader::CloseVFS()
{
    if (m_FileCreated && m_FileAccessor.IsOpen())
        m_FileAccessor.Close();
}

void RestFileDownloader::OnCompleteContent()
{
    CloseVFS();
    RestDownloader::OnCompleteContent();
}

void RestFileDownloader::OnAbort()
{
    CloseVFS();
    RestDownloader::OnAbort();
}

bool WebFileDownloader::Initialize(const std::string& folder, const std::string& fileName, const std::string& url)
{
    m_RestClient.SetUrl(url);
    m_RestClient.SetDownloader(this);
    m_FileName = fileName;
    return RestFileDownloader::Initialize(AppendPathName(folder, fileName));
}

bool WebFileDownloader::Initialize(const std::string& path)
{
    m_FileName = path;
    return RestFileDownloader::Initialize(path);
}

void WebFileDownloader::ExtractResponseEtagValue()
{
    m_Changed = true;
    const std::string* tag = m_RestClient.GetResponseHeader("ETag");
    if (tag == nullptr)
        return;
    m_ETag = *tag;
    const std::string* requestTag = m_RestClient.GetRequestHeader("If-None-Match");
    if (requestTag == nullptr)
        return;
    m_Changed = *requestTag != m_ETag;
}

} // namespace CloudWebService
} // namespace TavloEngine

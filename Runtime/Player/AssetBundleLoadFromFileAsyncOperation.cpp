/*
 * Loads a bundle from a file at a byte offset, using the archive in place where possible and
 * otherwise feeding it through the stream conversion of the base class. LoadArchive makes that
 * choice. In the background, opening and converting are two separate jobs, while
 * ExecuteSynchronously runs both on the caller's thread.
 */
#include "Runtime/Player/AssetBundleLoadFromFileAsyncOperation.h"

#include <algorithm>
#include <memory>

#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"

AssetBundleLoadFromFileAsyncOperation::AssetBundleLoadFromFileAsyncOperation(const std::string& source)
    : AssetBundleLoadFromStreamAsyncOperation(source)
{
}

AssetBundleLoadFromFileAsyncOperation::~AssetBundleLoadFromFileAsyncOperation() = default;

void AssetBundleLoadFromFileAsyncOperation::Execute()
{
    GetBackgroundJobQueue().ScheduleJob(&LoadArchiveJob, this);
}

void AssetBundleLoadFromFileAsyncOperation::ExecuteSynchronously()
{
    if (LoadArchive() == kStorageMustConvert)
        ConvertArchive();
    IntegrateImmediately();
}

int AssetBundleLoadFromFileAsyncOperation::LoadArchive()
{
    const int state = InitializeAssetBundleStorage(m_Path, m_Offset);
    // A file that is missing or holds no archive is a failure of its own: without a code the load
    // would end as a success without a bundle. A failed checksum has set its code already.
    if (state == kStorageFailed)
        SetResult(kReadFailed);
    return state;
}

bool AssetBundleLoadFromFileAsyncOperation::ConvertArchive()
{
    FileAccessor file;
    if (!file.Open(m_Path.c_str(), kReadPermission, kNormalBehavior))
    {
        SetResult(kReadFailed);
        return false;
    }
    file.Seek(int64_t(m_Offset), kFileOriginBegin);
    const uint64_t size = file.Size();
    // The size is that of the whole file, so a small file gets a small buffer and an empty one
    // gets none.
    const uint64_t bufferSize = std::min<uint64_t>(size, kCachedArchiveChunkSize);
    std::unique_ptr<uint8_t[]> buffer(bufferSize != 0 ? new uint8_t[bufferSize] : nullptr);
    // The conversion runs here, inside FeedStream, on this worker.
    m_ConvertOnThread = false;
    bool result = false;
    for (;;)
    {
        uint64_t read = 0;
        // An empty file or a read that yields nothing ends the feed, and FinalizeStream gives the
        // result.
        if (bufferSize == 0 || !file.Read(bufferSize, buffer.get(), &read) || read == 0)
        {
            result = FinalizeStream();
            break;
        }
        // A refused piece ends the loop without FinalizeStream, and the result stays false.
        if (!FeedStream(buffer.get(), read))
            break;
    }
    file.Close();
    return result;
}

void AssetBundleLoadFromFileAsyncOperation::LoadArchiveJob(void* operation)
{
    AssetBundleLoadFromFileAsyncOperation* op = static_cast<AssetBundleLoadFromFileAsyncOperation*>(operation);
    if (op->GetResult() != kCancelled && op->LoadArchive() == kStorageMustConvert)
    {
        GetBackgroundJobQueue().ScheduleJob(&ConvertArchiveJob, op);
        // The convert job takes over the work's reference. Integrating here as well would release
        // it twice.
        return;
    }
    op->IntegrateWithPreloadManager();
}

void AssetBundleLoadFromFileAsyncOperation::ConvertArchiveJob(void* operation)
{
    AssetBundleLoadFromFileAsyncOperation* op = static_cast<AssetBundleLoadFromFileAsyncOperation*>(operation);
    // A cancel between the two jobs skips the conversion but not the integration.
    if (op->GetResult() != kCancelled)
        op->ConvertArchive();
    op->IntegrateWithPreloadManager();
}

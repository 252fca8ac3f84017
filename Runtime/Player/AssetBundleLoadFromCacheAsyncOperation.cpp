/*
 * Opens a bundle from the current download cache under a key made from the URL and hash. Execute
 * and ExecuteSynchronously both compute the key on the caller's thread first, then open the entry
 * on a worker or in place and finish with the matching integration.
 */
#include "Runtime/Player/AssetBundleLoadFromCacheAsyncOperation.h"

#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"

AssetBundleLoadFromCacheAsyncOperation::AssetBundleLoadFromCacheAsyncOperation(const std::string& source)
    : AssetBundleLoadFromStreamAsyncOperation(source)
{
    m_ConvertOnThread = true;
}

AssetBundleLoadFromCacheAsyncOperation::~AssetBundleLoadFromCacheAsyncOperation() = default;

void AssetBundleLoadFromCacheAsyncOperation::ComputeCacheKey()
{
    const Cache* cache = GetCachingManager().GetCurrentCache();
    m_CacheKey = cache != nullptr ? cache->URLToPath(m_Url, m_Hash) : std::string();
}

void AssetBundleLoadFromCacheAsyncOperation::Execute()
{
    ComputeCacheKey();
    GetBackgroundJobQueue().ScheduleJob(&LoadCachedArchiveJob, this);
}

void AssetBundleLoadFromCacheAsyncOperation::ExecuteSynchronously()
{
    ComputeCacheKey();
    LoadCachedArchive();
    IntegrateImmediately();
}

void AssetBundleLoadFromCacheAsyncOperation::LoadCachedArchiveJob(void* operation)
{
    AssetBundleLoadFromCacheAsyncOperation* op = static_cast<AssetBundleLoadFromCacheAsyncOperation*>(operation);
    // Only the open is skipped after a cancel; the integration still has to run, as it drops the
    // work's reference.
    if (op->GetResult() != kCancelled)
        op->LoadCachedArchive();
    op->IntegrateWithPreloadManager();
}

#pragma once
// A bundle load from the download cache: the entry of a URL and version hash in the current cache
// is opened where it lies, never converted. An entry that is missing or unusable leaves the load
// without a bundle and with result 0, which the cached download reads as "not cached" (and then
// downloads); a failed checksum sets code 2.
//
// Threads: the creator sets the URL, hash and CRC, then calls Execute (the open runs on the
// background job queue and ends in the preload manager's integration) or ExecuteSynchronously.
#include <string>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Player/AssetBundleLoadFromStreamAsyncOperation.h"

class AssetBundleLoadFromCacheAsyncOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    explicit AssetBundleLoadFromCacheAsyncOperation(const std::string& source);
    ~AssetBundleLoadFromCacheAsyncOperation() override;

    void SetHash(const Hash128& hash) { m_Hash = hash; }
    void SetUrl(const std::string& url) { m_Url = url; }

    void Execute();
    void ExecuteSynchronously();

    static void LoadCachedArchiveJob(void* operation);

private:
    // The entry's key in the current cache; empty without a current cache.
    void ComputeCacheKey();

    Hash128 m_Hash;
    std::string m_Url;
};

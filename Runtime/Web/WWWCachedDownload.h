#pragma once
// The cached download of an asset bundle: the bundle of a URL and version hash is opened from the
// download cache when the cache holds it; otherwise the URL is downloaded directly and, when the
// cache is on, the downloaded archive is converted into a new cache entry and opened from there.
// Its product is the bundle only; the raw bytes are never handed out.
//
// The state advances only when IsDone is asked (the per-frame completion check, or BlockUntilDone).
// A cache load that fails after a download is followed by one more download with the cache off; a
// bundle built for another engine or already loaded ends the download with the load's message.
//
// The cache is read and written on the calling (main) thread, when the state advances; the direct
// download runs on its own transfer thread.
#include <mutex>
#include <string>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Web/WWW.h"

class AssetBundleLoadFromStreamAsyncOperation;

class WWWCachedDownload : public WWWCached
{
public:
    WWWCachedDownload(const std::string& url, const Hash128& version, uint32_t crc);
    ~WWWCachedDownload() override;

    // Raw data is refused: "WWWCached data can only be accessed using the assetBundle property!".
    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() override;
    size_t GetSize() override;
    size_t GetPartialSize() override;
    double GetETA() override;
    void Cancel() override;
    bool IsDone() override;
    float GetProgress() override;
    float GetUploadProgress() override { return 0.0f; }
    const char* GetError() override;
    void SetError(const std::string& error) override;
    std::string GetUrl() override { return m_Url; }
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    void SetThreadPriority(int priority) override;
    AssetBundle* GetAssetBundle() override;

    // Whether the bundle came from the cache without a transfer of this download's own.
    bool LoadedWithoutTransfer() const { return !m_Transferred; }
    // The priority the cache load runs at; -1 without a cache load.
    int GetCacheLoadPriority() const;

private:
    void StartDownload(bool storeInCache);
    void StartCacheLoad();
    void StoreDownloadInCache();
    bool LoadSucceeded() const;
    void ReleaseDownload();
    void ReleaseLoad();

    std::string m_Url;
    Hash128 m_Version;
    uint32_t m_Crc = 0;
    bool m_LoadingFromCacheAfterDownload = false;
    bool m_Done = false;
    bool m_StoreInCache = false;
    bool m_BundleHandedOut = false;
    bool m_Transferred = false;
    WWW* m_Download = nullptr;
    AssetBundleLoadFromStreamAsyncOperation* m_Load = nullptr;
    mutable std::mutex m_ErrorMutex;
    std::string m_Error;
};

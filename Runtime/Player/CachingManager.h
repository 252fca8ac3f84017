#pragma once
// The caching manager owns the download cache that bundle downloads and cached loads use (the
// current cache), the switches scripts and the web layer read, the temporary folders converted
// bundles are written into before they move into place, and the entry "__info" files every cache
// entry carries. GlobalCachingManager lists every cache below the platform cache folder and deletes
// the expired ones. Both are created exactly once, on first use from any thread.
//
// Threads: the statics, GetTempFolder, MoveTempFolder, DidLoadAssetBundle and the switches may be
// called from workers and converter threads; the current cache guards its own index.
// SetCurrentCache, Reset and Dispose must not run while other threads use the current cache.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Cache;
struct Hash128;

class CachingManager
{
public:
    // The default cache has no size limit.
    static constexpr int64_t kDefaultMaximumDiskSpace = 9223372036854775807LL;
    // The folder of temporary output folders inside the platform cache folder; never a cache.
    static constexpr const char* kTempFolderName = "Temp";
    static constexpr int kUniqueTempFolderAttempts = 100;

    // No current cache, caching off, compression on; Reset makes it usable.
    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // Selects the default cache of the application, deletes expired caches and stale temporary
    // folders, and switches caching and compression on.
    void Reset();
    // Destroys the global list of caches and the current cache.
    void Dispose();
    // Replaces the current cache by the cache name (a folder below the platform cache folder) and
    // starts reading its index. A name that is empty, absolute or climbs with ".." is refused
    // (false): the new cache then has no folder, so nothing is read from or written to disk.
    bool SetCurrentCache(const std::string& name, int64_t maximumBytes, bool appendAbsoluteURL);
    Cache* GetCurrentCache() const { return m_CurrentCache.get(); }

    bool GetEnabled() const { return m_Enabled.load(); }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetCompressionEnabled() const { return m_CompressionEnabled.load(); }
    void SetCompressionEnabled(bool enabled) { m_CompressionEnabled = enabled; }

    int64_t GetCachingDiskSpaceUsed() const;
    // The maximum less the bytes used, 0 when that is not positive.
    int64_t GetCachingDiskSpaceFree() const;
    int64_t GetMaximumDiskSpaceAvailable() const;
    // Stores the maximum; nothing is evicted until room is next asked for.
    void SetMaximumDiskSpaceAvailable(int64_t bytes);
    int GetExpirationDelay() const;
    bool GetIsReady() const;

    // Forwarded to the current cache: a bundle now reads from, or no longer reads from, folder.
    void DidLoadAssetBundle(const std::string& folder);
    void DidUnloadAssetBundle(const std::string& folder);

    // A new, uniquely named folder inside the platform cache folder's "Temp"; empty (with an
    // error logged) when there is no such folder.
    std::string GetTempFolder();
    // Deletes every temporary folder that no running player holds locked.
    void ClearTempFolder();
    // Moves a finished temporary folder into place; false, with an error logged, when the
    // destination exists or the move fails.
    static bool MoveTempFolder(const std::string& from, const std::string& to);

    // Whether the entry of url and version in the current cache has a readable "__info".
    bool IsCached(const std::string& url, const Hash128& version) const;
    // Rewrites that entry's time stamp to now, on disk and in the index; false when not cached.
    bool MarkAsUsed(const std::string& url, const Hash128& version);

    // Writes folder/"__info": -1, the time stamp, the count of files, then one name per line.
    // Answers the bytes written, 0 when the file could not be opened or written.
    static uint32_t WriteInfoFile(const std::string& folder, const std::vector<std::string>& files, int64_t time);
    static uint32_t WriteInfoFile(const std::string& folder, const std::vector<std::string>& files);
    // Reads folder/"__info"; either output may be null. False for a missing or malformed file.
    static bool ReadInfoFile(const std::string& folder, int64_t* time, std::vector<std::string>* files);
    // Seconds since 1970-01-01 UTC.
    static int64_t GenerateTimeStamp();

    // Deletes the cache folder name (relative to the platform cache folder) with everything in it
    // and forgets the global list of caches. False, deleting nothing, when a file in it is locked
    // by any process, when the name is empty, absolute or climbs with "..", or when the delete
    // fails. A cache that does not exist is clean.
    static bool CleanCache(const std::string& name);

private:
    std::unique_ptr<Cache> m_CurrentCache;
    std::atomic<bool> m_Enabled{false};
    std::atomic<bool> m_CompressionEnabled{true};
};

// The one caching manager, created and Reset on the first call.
CachingManager& GetCachingManager();

class GlobalCachingManager
{
public:
    GlobalCachingManager();
    ~GlobalCachingManager();
    GlobalCachingManager(const GlobalCachingManager&) = delete;
    GlobalCachingManager& operator=(const GlobalCachingManager&) = delete;

    // Every cache below the platform cache folder, read (with index threads) on the first call
    // after construction, Dispose or RebuildAllCaches. The caches stay owned here.
    std::vector<Cache*> GetCacheIndices();
    // Fills out with one cache per first-level folder except "Temp", in path order; a cache whose
    // expiration time has passed is deleted from disk instead, unless a file in it is locked.
    static void ReadCacheIndices(std::vector<std::unique_ptr<Cache>>& out, bool threaded);
    static void ClearAllExpiredCaches();
    void Dispose();
    void RebuildAllCaches() { Dispose(); }

private:
    std::mutex m_Mutex;
    std::unique_ptr<std::vector<std::unique_ptr<Cache>>> m_CacheIndices;
};

GlobalCachingManager& GetGlobalCachingManager();

// The name of the application's default cache. The platform shell installs its answer; without
// one the name is empty, which leaves the player without a disk cache.
using ApplicationIdentifierForCacheFunction = std::string (*)();
void SetDefaultApplicationIdentifierForCacheFunction(ApplicationIdentifierForCacheFunction function);
std::string GetDefaultApplicationIdentifierForCacheOfPlatform();

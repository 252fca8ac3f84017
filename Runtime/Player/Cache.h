#pragma once
// One download cache: a folder below the platform cache folder holding one folder per cached
// bundle (its "__data", its "__info" and, while a bundle loaded from it lives, a locked "__lock").
// The index of entries, ordered by time stamp, is read by a background thread ("ReadCacheIndex");
// IsReady tells when it is complete. Every operation may be called from any thread; the index, the
// bytes used and the in-use marks are guarded by one mutex, held while evicted folders are deleted.
// An entry locked by another process (its "__lock") is never evicted, expired or cleaned.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

struct Hash128;
class File;

// The root of every cache; empty when there is no absolute per-user cache folder, which leaves
// the player without a disk cache.
std::string GetPlatformCachePath();
// The root joined with relative; with create, a missing folder is made with its parents and the
// answer is empty when that fails. Empty too without a root, and for a relative path that is
// absolute or climbs with "..".
std::string GetCachingManagerPath(const std::string& relative, bool create);
// A cache name scripts may give: not empty, not absolute, no ".." component.
bool IsValidCacheName(const std::string& name);
// The sum of the lengths of all files below folder; 0 when it is not a folder.
int64_t GetFolderSizeRecursive(const std::string& folder);
// Whether any file or folder at or below path is locked by an open handle.
bool IsAnyFileInFolderLocked(const std::string& path);
// The "__info" files: written whole (created, retried on a failed open), read as their non-empty
// lines; numbers are decimal, read as 64-bit.
bool WriteCacheTextFile(const std::string& path, const std::string& text);
bool ReadCacheTextLines(const std::string& path, std::vector<std::string>& lines);
int64_t CacheTextToInt64(const std::string& line);

class Cache
{
public:
    struct CachedFile
    {
        std::string path;
        int64_t size = 0;
        int version = 0;
        int64_t timeStamp = 0;
    };

    static constexpr int kMinExpirationDelay = 1;        // seconds; lower values are refused
    static constexpr int kMaxExpirationDelay = 12960000; // 150 days

    Cache();
    // Stops the index thread and releases every "__lock"; the entry folders stay on disk.
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // The entry key of a URL and version: the SHA-1 text of the URL's last path component without
    // its query, the absolute URL when asked for, and the version's text unless it is zero.
    std::string URLToPath(const std::string& url, const Hash128& version) const;
    // The cache's folder joined with relative; empty while the cache has no name.
    std::string GetFolder(const std::string& relative, bool create) const;

    // Names the cache and loads its expiration time; with threaded, the index is read afresh in
    // the background. Always true.
    bool ReadCacheIndex(const std::string& name, bool threaded);
    // Indexes an entry folder, or deletes it when its time stamp has expired (unless it is locked).
    void AddToCache(const std::string& folder, int64_t size);
    void UpdateTimestamp(const std::string& folder, int64_t time);

    // Evicts the oldest evictable entries until the cache's room holds bytes; false when it cannot.
    bool FreeSpace(int64_t bytes);
    // The same against the space both the cache and the disk allow.
    bool FreeUsableSpace(int64_t bytes);
    uint64_t GetCachingDiskSpaceFreeAndUsable();

    // Marks an entry in use by a loaded bundle (creates and locks its "__lock"). Counted: the lock
    // is released when every load of the folder has been unloaded.
    void DidLoadAssetBundle(const std::string& folder);
    void DidUnloadAssetBundle(const std::string& folder);

    // Deletes the whole cache; false while a bundle of it is loaded or a file in it is locked.
    bool CleanCache();

    // Above the maximum: an error and the maximum is used. Below the minimum: an error and the
    // delay is left as it was.
    void SetExpirationDelay(int seconds);
    void SetMaximumDiskSpaceAvailable(int64_t bytes) { m_MaximumDiskSpace = bytes; }
    void SetAppendAbsoluteURL(bool append) { m_AppendAbsoluteURL = append; }

    void WriteCacheInfoFile(bool refreshExpiration);
    // Reads folder/"__info" (the cache's own); either output may be null.
    static bool ReadCacheInfoFile(const std::string& folder, int64_t* expiration, int64_t* oldest);

    bool IsReady() const { return m_Ready.load(); }
    const std::string& GetName() const { return m_Name; }
    int64_t GetExpirationTime() const { return m_ExpirationTime; }
    int GetExpirationDelay() const { return m_ExpirationDelay; }
    int64_t GetMaximumDiskSpace() const { return m_MaximumDiskSpace; }
    int64_t GetBytesUsed();
    // A copy of the index, oldest first.
    std::vector<CachedFile> GetCachedFiles();
    bool IsInUse(const std::string& folder);

private:
    struct OlderFirst
    {
        bool operator()(const CachedFile& a, const CachedFile& b) const { return a.timeStamp < b.timeStamp; }
    };
    using CachedFiles = std::multiset<CachedFile, OlderFirst>;

    static void* ReadCacheIndexThreaded(void* cache);
    void StopIndexThread();
    // Deletes the record's folder when nothing holds it; m_Mutex held.
    bool TryEvict(const CachedFile& file);
    void WriteCacheInfoFileLocked(bool refreshExpiration);
    uint64_t FreeAndUsableLocked();
    // The index and its lookup by folder change together; m_Mutex held.
    void InsertRecord(CachedFile file);
    CachedFiles::iterator EraseRecord(CachedFiles::iterator it);
    void ClearRecords();

    bool m_AppendAbsoluteURL = true;
    std::string m_Name;
    std::atomic<int64_t> m_ExpirationTime{2147483647};
    int64_t m_BytesUsed = 0;
    std::atomic<int64_t> m_MaximumDiskSpace{0};
    std::atomic<int> m_ExpirationDelay{kMaxExpirationDelay};
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<bool> m_Ready{false};
    CachedFiles m_CachedFiles;
    std::unordered_map<std::string, CachedFiles::iterator> m_RecordOfFolder;
    struct InUse
    {
        std::unique_ptr<File> file; // the locked "__lock"
        int users = 0;              // loads not yet unloaded
    };
    std::map<std::string, InUse> m_InUse;
};

#pragma once
// The caching manager of downloaded asset bundles: the entry "__info" files that every cache entry
// carries, and the cleaning of a whole cache by name. The per-entry index lives in Cache. The
// statics may be called from any thread.
#include <cstdint>
#include <string>
#include <vector>

class CachingManager
{
public:
    // Told when a bundle read from a download-cache folder is unloaded. No current cache is held
    // here yet, so the notice changes nothing. Main thread.
    void DidUnloadAssetBundle(const std::string& cacheFolder);

    // Writes folder/"__info": -1, the time stamp, the count of files, then one name per line.
    // Answers the bytes written, 0 when the file could not be opened or written.
    static uint32_t WriteInfoFile(const std::string& folder, const std::vector<std::string>& files, int64_t time);
    static uint32_t WriteInfoFile(const std::string& folder, const std::vector<std::string>& files);
    // Reads folder/"__info"; either output may be null. False for a missing or malformed file.
    static bool ReadInfoFile(const std::string& folder, int64_t* time, std::vector<std::string>* files);
    // Seconds since 1970-01-01 UTC.
    static int64_t GenerateTimeStamp();

    // Deletes the cache folder name (relative to the platform cache folder) with everything in it.
    // False, deleting nothing, when a file in it is locked by any process, when the name is empty,
    // absolute or climbs with "..", or when the delete fails. A cache that does not exist is clean.
    static bool CleanCache(const std::string& name);
};

CachingManager& GetCachingManager();

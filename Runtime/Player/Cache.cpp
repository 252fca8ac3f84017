/*
 * Keeps a folder of downloaded bundles per cache and an in-memory index of those folders, which
 * decides what goes when space runs out. ReadCacheIndex comes first, since it sets the name that
 * GetFolder depends on; its scan hands the entry folders to AddToCache, which drops expired ones
 * and records the rest. Eviction walks the records from the oldest time stamp and passes over
 * entries in use. A loaded bundle is marked twice: by a count in m_InUse and by a lock file that
 * other processes can see. Small info files carry the time stamps from one run to the next.
 */
#include "Runtime/Player/Cache.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Web/GenerateHash.h"

namespace
{
const char kInfoFileName[] = "__info";
const char kLockFileName[] = "__lock";
const uint32_t kInfoFileFlags = 8; // not indexed; read-only (2) would stop later rewrites here

// Serialises the creation of cache folders only; paths are built without it.
std::mutex s_GetCachingManagerPathMutex;

// A relative path that stays below the root: not absolute and without ".." components.
bool StaysBelowRoot(const std::string& relative)
{
    if (!relative.empty() && (relative[0] == '/' || relative[0] == '\\'))
        return false;
    // Whole components are compared, so "a..b" passes while "a/../b" is refused. An empty path
    // passes too, which is why IsValidCacheName tests for it separately.
    for (const std::string& component : FindSeparatedPathComponents(relative.data(), relative.size(), '/'))
        if (component == "..")
            return false;
    return true;
}

// The number after the folder name's last "@" (0 without one); false when it does not fit 32 bits.
bool VersionOfFolder(const std::string& folder, int& version)
{
    const std::string name = GetLastPathNameComponent(folder);
    // "sky@12" gives 12 and "sky" gives 0, both with true. Only the last component is searched, so
    // an "@" in a parent folder does not count.
    const size_t at = name.rfind('@');
    version = 0;
    return at == std::string::npos || StringToIntChecked(name.c_str() + at + 1, version);
}

std::string AbsoluteURLOfPlayer()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? std::string(settings->absoluteURL.c_str()) : std::string();
}
} // namespace

std::string GetPlatformCachePath()
{
    // Without an absolute per-user folder every path would land inside the data folder.
    const std::string root = GetUserAppCacheFolder();
    if (root.empty() || root[0] != '/')
        return std::string();
    return root;
}

bool IsValidCacheName(const std::string& name)
{
    return !name.empty() && StaysBelowRoot(name);
}

std::string GetCachingManagerPath(const std::string& relative, bool create)
{
    const std::string root = GetPlatformCachePath();
    if (root.empty() || !StaysBelowRoot(relative))
        return std::string();
    if (relative.empty() && !create)
        return root;
    // Without create the disk is not touched: a path that comes back may name a folder that does
    // not exist, and callers test for that themselves.
    const std::string path = relative.empty() ? root : AppendPathName(root, relative);
    if (create && !IsDirectoryCreated(path))
    {
        std::lock_guard<std::mutex> lock(s_GetCachingManagerPathMutex);
        // Tested again under the mutex, because another thread may have made the folder between
        // the first test and the lock.
        if (!IsDirectoryCreated(path) && !CreateDirectoryRecursive(path))
            return std::string();
    }
    return path;
}

int64_t GetFolderSizeRecursive(const std::string& folder)
{
    // One listing with the sizes in it: the index scan runs this for every entry of the cache.
    std::vector<FileEntryInfo> entries;
    if (!GetFileSystem().Enumerate(PathToAbsolutePath(folder).c_str(), entries, true, kFileEnumerationAll))
        return 0;
    int64_t size = 0;
    for (const FileEntryInfo& entry : entries)
        if (!entry.isDirectory)
            size += int64_t(entry.size);
    return size;
}

bool IsAnyFileInFolderLocked(const std::string& path)
{
    if (IsFileOrDirectoryInUse(path))
        return true;
    std::set<std::string> paths;
    // Anything that is not a folder is already settled by the test of path itself.
    if (!IsDirectoryCreated(path) || !GetDeepFolderContentsAtPath(path, paths))
        return false;
    for (const std::string& item : paths)
        if (IsFileOrDirectoryInUse(item))
            return true;
    return false;
}

bool WriteCacheTextFile(const std::string& path, const std::string& text)
{
    // Written beside the file and renamed over it: a player killed while writing leaves the old
    // file whole (an empty "__info" would make the next load delete a valid entry). The sibling's
    // name is unique, so two writers of one entry never share it.
    TavloGUID guid;
    guid.Init();
    const std::string sibling = path + "." + GUIDToString(guid);
    File file;
    if (!file.Open(sibling, kWritePermission, File::kRetryOnOpenFail))
        return false;
    SetFileFlags(sibling, kInfoFileFlags, kInfoFileFlags);
    const bool written = file.Write(text.data(), text.size()) && file.Flush();
    // Close stands first so that it runs even after a failed write: the handle is gone before the
    // sibling is moved or deleted. The move happens only when both the write and the close
    // succeeded.
    if (!file.Close() || !written ||
        !FileSystemEntry(sibling.c_str()).Move(FileSystemEntry(path.c_str()), kCopyMoveReplaceExisting))
    {
        DeleteFile(sibling);
        return false;
    }
    return true;
}

bool ReadCacheTextLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string text;
    if (!ReadStringFromFile(&text, path))
        return false;
    lines = FindSeparatedPathComponents(text.data(), text.size(), '\n');
    return true;
}

int64_t CacheTextToInt64(const std::string& line)
{
    // Text without leading digits reads as 0 and "12abc" as 12; a number beyond 64 bits is clamped
    // to the nearest limit. Both info readers rely on this to refuse garbage by comparing the
    // result.
    return std::strtoll(line.c_str(), nullptr, 10);
}

Cache::Cache()
{
    m_IndexThread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    // Must come before the lock: the index thread takes m_Mutex for its entries and once more at
    // its end, so joining it with the mutex held would deadlock.
    StopIndexThread();
    AutoLock lock(m_Mutex);
    for (auto& [folder, use] : m_InUse)
    {
        use.file->Close();
        DeleteFile(AppendPathName(folder, kLockFileName));
    }
    m_InUse.clear();
}

void Cache::StopIndexThread()
{
    // The ready flag doubles as the stop signal: the scan tests it before each folder and quits
    // when it is set, so the wait lasts for one entry at most plus the closing write of the info
    // file.
    m_Ready = true;
    // Joined even when it has already finished on its own, which leaves it not running.
    m_IndexThread.WaitForExit(true);
}

std::string Cache::URLToPath(const std::string& url, const Hash128& version) const
{
    std::string text = GetLastPathNameComponent(url);
    // "sky.bundle?x=1" becomes "sky.bundle", so URLs that differ only in such a query share one
    // entry.
    const size_t query = text.find('?');
    if (query != std::string::npos)
        text.resize(query);
    if (m_AppendAbsoluteURL)
        text += AbsoluteURLOfPlayer();
    // The order in which the parts are joined belongs to the key: changing it would leave existing
    // entries under names that no lookup produces.
    if (version.IsValid())
        text += Hash128ToString(version);
    return GenerateHash(text.data(), text.size());
}

std::string Cache::GetFolder(const std::string& relative, bool create) const
{
    // A cache without a name has no folder: it would otherwise be the root of every cache.
    if (m_Name.empty())
        return std::string();
    return GetCachingManagerPath(relative.empty() ? m_Name : AppendPathName(m_Name, relative), create);
}

bool Cache::ReadCacheIndex(const std::string& name, bool threaded)
{
    // The running thread reads m_Name without the mutex, so it has to be gone before the name
    // changes.
    StopIndexThread();
    m_Name = name;
    m_ExpirationTime = CachingManager::GenerateTimeStamp() + m_ExpirationDelay;
    // Read into a local because ReadCacheInfoFile can fill its output and still return false. The
    // default set above, now plus the delay, must then stand, or a cache with a damaged info file
    // could count as expired.
    int64_t expiration = 0;
    const std::string folder = GetFolder(std::string(), false);
    if (!folder.empty() && ReadCacheInfoFile(folder, &expiration, nullptr))
        m_ExpirationTime = expiration;

    if (!threaded)
    {
        m_Ready = true;
        return true;
    }
    // StopIndexThread left the flag true, and the scan would quit at its first folder if it were
    // still set when the thread starts.
    m_Ready = false;
    {
        // Held for the reset alone, as the scan takes the mutex itself, also when it runs on this
        // thread.
        AutoLock lock(m_Mutex);
        m_BytesUsed = 0;
        ClearRecords();
    }
    // A refused thread (logged) leaves the reading here: an empty index would count nothing the
    // folder holds against its room.
    if (!m_IndexThread.Run(&Cache::ReadCacheIndexThreaded, this))
        ReadCacheIndexThreaded(this);
    return true;
}

void* Cache::ReadCacheIndexThreaded(void* data)
{
    Cache& cache = *static_cast<Cache*>(data);
    std::vector<FileEntryInfo> items;
    const std::string folder = cache.GetFolder(std::string(), false);
    if (!folder.empty())
        GetFileSystem().Enumerate(PathToAbsolutePath(folder).c_str(), items, false, kFileEnumerationAll);
    // Records with equal time stamps keep their insertion order in the index, so sorting makes
    // their eviction order independent of how the file system lists them.
    std::sort(items.begin(), items.end(),
              [](const FileEntryInfo& a, const FileEntryInfo& b) { return a.path < b.path; });
    for (const FileEntryInfo& item : items)
    {
        if (cache.m_Ready.load() || cache.m_IndexThread.IsQuitSignaled())
            break;
        // The size is measured before AddToCache takes the mutex, so a walk over a large folder
        // does not block other callers. Plain files, such as the cache's own info file, are not
        // entries.
        if (item.isDirectory)
            cache.AddToCache(item.path, GetFolderSizeRecursive(item.path));
    }
    AutoLock lock(cache.m_Mutex);
    // Passing false records the oldest time stamp but leaves the expiration time alone: merely
    // scanning a cache must not prolong its life.
    cache.WriteCacheInfoFileLocked(false);
    cache.m_Ready = true;
    return nullptr;
}

void Cache::AddToCache(const std::string& folder, int64_t size)
{
    // Folder names are outside input: a version that would wrap into another number is refused.
    int version = 0;
    if (!VersionOfFolder(folder, version))
    {
        WarningString(
            Format("Cache folder '%s' has a version out of range; it is not indexed", folder.c_str()).c_str());
        return;
    }
    int64_t timeStamp = 0;
    // ReadInfoFile may set the time and still fail, hence the reset. An entry with stamp 0 never
    // expires by the test below, but sorts ahead of all positive stamps and so is evicted before
    // them.
    if (!CachingManager::ReadInfoFile(folder, &timeStamp, nullptr))
        timeStamp = 0;
    AutoLock lock(m_Mutex);
    // With now at 1000000 and a delay of 600, a stamp of 999399 is expired and 999400 is not. An
    // expired folder that cannot be deleted is indexed like any other, so its bytes still count.
    const bool expired = timeStamp > 0 && timeStamp < CachingManager::GenerateTimeStamp() - m_ExpirationDelay;
    // Another player may be reading an expired entry: it is kept (and indexed) while locked.
    if (expired && m_InUse.count(folder) == 0 && !IsAnyFileInFolderLocked(folder) &&
        DeleteFileOrDirectoryIfExists(folder, true))
        return;
    // A folder written again (a new download of the same entry) replaces its old record.
    if (auto old = m_RecordOfFolder.find(folder); old != m_RecordOfFolder.end())
    {
        // The size is read before EraseRecord ends the iterator. With 200 bytes used, replacing a
        // record of 50 by one of 30 gives 200 - 50 + 30 = 180.
        m_BytesUsed -= old->second->size;
        EraseRecord(old->second);
    }
    m_BytesUsed += size;
    InsertRecord(CachedFile{folder, size, version, timeStamp});
}

void Cache::UpdateTimestamp(const std::string& folder, int64_t time)
{
    AutoLock lock(m_Mutex);
    auto record = m_RecordOfFolder.find(folder);
    if (record == m_RecordOfFolder.end())
        return;
    // The time stamp is the sort key, so the record is copied out, erased and inserted again;
    // changing it in place would break the order eviction relies on. The bytes used stay the same.
    CachedFile file = *record->second;
    EraseRecord(record->second);
    file.timeStamp = time;
    InsertRecord(std::move(file));
}

void Cache::InsertRecord(CachedFile file)
{
    // The key is copied first because the insert on the right moves file away before the map is
    // indexed. Multiset iterators survive other inserts and erases, so the map can keep them.
    std::string folder = file.path;
    m_RecordOfFolder[std::move(folder)] = m_CachedFiles.insert(std::move(file));
}

Cache::CachedFiles::iterator Cache::EraseRecord(CachedFiles::iterator it)
{
    // The map goes first: the path used as its key lives in the record that the next line
    // destroys.
    m_RecordOfFolder.erase(it->path);
    return m_CachedFiles.erase(it);
}

void Cache::ClearRecords()
{
    m_RecordOfFolder.clear();
    m_CachedFiles.clear();
}

bool Cache::TryEvict(const CachedFile& file)
{
    // The in-use marks are asked before the files, as the lock test has to walk the whole folder.
    if (!IsDirectoryCreated(file.path) || m_InUse.count(file.path) != 0 || IsAnyFileInFolderLocked(file.path))
        return false;
    return DeleteFileOrDirectoryIfExists(file.path, true);
}

bool Cache::FreeSpace(int64_t bytes)
{
    AutoLock lock(m_Mutex);
    // Computed anew for each test, since evictions lower the bytes used. With a maximum of 100, 90
    // used and 30 wanted, the room is 10; evicting 15 and then 10 makes it 35 and the loop stops.
    auto room = [&] { return m_MaximumDiskSpace.load() - m_BytesUsed; };
    for (auto it = m_CachedFiles.begin(); room() < bytes && it != m_CachedFiles.end();)
    {
        if (!TryEvict(*it))
        {
            ++it;
            continue;
        }
        m_BytesUsed -= it->size;
        it = EraseRecord(it);
    }
    // False does not mean nothing happened: entries evicted on the way stay deleted.
    return room() >= bytes;
}

bool Cache::FreeUsableSpace(int64_t bytes)
{
    AutoLock lock(m_Mutex);
    const uint64_t available = FreeAndUsableLocked();
    int64_t free = available > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(available);
    // The disk is not asked again after each delete: the freed sizes are counted instead.
    for (auto it = m_CachedFiles.begin(); free < bytes && it != m_CachedFiles.end();)
    {
        if (!TryEvict(*it))
        {
            ++it;
            continue;
        }
        // If the cache has room for 60 but the disk for only 20, counting starts at 20, and
        // evicting an entry of 30 satisfies a request for 50.
        free += it->size;
        m_BytesUsed -= it->size;
        it = EraseRecord(it);
    }
    return free >= bytes;
}

uint64_t Cache::GetCachingDiskSpaceFreeAndUsable()
{
    AutoLock lock(m_Mutex);
    return FreeAndUsableLocked();
}

uint64_t Cache::FreeAndUsableLocked()
{
    const int64_t difference = m_MaximumDiskSpace.load() - m_BytesUsed;
    // Usage can exceed a maximum that was lowered later: 100 allowed and 130 used gives 0, where a
    // plain unsigned conversion would give a huge number.
    const uint64_t room = difference > 0 ? uint64_t(difference) : 0;
    uint64_t available = 0;
    const std::string root = GetCachingManagerPath(std::string(), true);
    // The disk only ever lowers the answer; when its free space cannot be found out, the cache's
    // own limit decides.
    if (!root.empty() && GetAvailableDiskSpace(root, available) && available < room)
        return available;
    return room;
}

void Cache::DidLoadAssetBundle(const std::string& folder)
{
    AutoLock lock(m_Mutex);
    auto it = m_InUse.find(folder);
    if (it != m_InUse.end())
    {
        // Every load is balanced by one unload: the lock stays until the last user is gone.
        ++it->second.users;
        return;
    }
    auto file = std::make_unique<File>();
    if (file->Open(AppendPathName(folder, kLockFileName), kWritePermission))
        file->Lock(kFileLockExclusive, false);
    // The count starts at 1 for this load, so the matching unload brings it to 0 and removes the
    // mark.
    m_InUse.emplace(folder, InUse{std::move(file), 1});
}

void Cache::DidUnloadAssetBundle(const std::string& folder)
{
    std::unique_ptr<File> file;
    {
        AutoLock lock(m_Mutex);
        auto it = m_InUse.find(folder);
        // An unknown folder is ignored, and the count is lowered only when a mark exists: after
        // three loads, the first two unloads return here.
        if (it == m_InUse.end() || --it->second.users > 0)
            return;
        file = std::move(it->second.file);
        m_InUse.erase(it);
    }
    file->Close();
    DeleteFile(AppendPathName(folder, kLockFileName));
}

bool Cache::CleanCache()
{
    // A scan still running is joined before the mutex is taken, so that it cannot add records for
    // folders about to be deleted.
    if (!m_Ready.load())
        StopIndexThread();
    AutoLock lock(m_Mutex);
    // Records are cleared only after the folder is really gone; a refused clean leaves the index
    // as it was.
    if (!m_InUse.empty() || !CachingManager::CleanCache(m_Name))
        return false;
    m_BytesUsed = 0;
    ClearRecords();
    return true;
}

void Cache::SetExpirationDelay(int seconds)
{
    // A delay below one second puts the expiry in the past: the next start would delete the
    // whole cache, fresh entries too.
    if (seconds < kMinExpirationDelay)
    {
        ErrorString(Format("Cache expiration may not be lower than %d", kMinExpirationDelay).c_str());
        return;
    }
    if (seconds > kMaxExpirationDelay)
    {
        ErrorString(Format("Cache expiration may not be higher then %d", kMaxExpirationDelay).c_str());
        // A delay of 20000000 is stored as 12960000 and still written below, unlike one that is
        // too low.
        seconds = kMaxExpirationDelay;
    }
    m_ExpirationDelay = seconds;
    // Only the resulting moment goes to disk, not the delay: at time 1000 a delay of 600 is saved
    // as 1600.
    WriteCacheInfoFile(true);
}

void Cache::WriteCacheInfoFile(bool refreshExpiration)
{
    AutoLock lock(m_Mutex);
    WriteCacheInfoFileLocked(refreshExpiration);
}

void Cache::WriteCacheInfoFileLocked(bool refreshExpiration)
{
    const std::string folder = GetFolder(std::string(), false);
    // The folder is not created here, and without one the expiration time in memory is not
    // refreshed either.
    if (folder.empty() || !IsDirectoryCreated(folder))
        return;
    if (refreshExpiration)
        m_ExpirationTime = CachingManager::GenerateTimeStamp() + m_ExpirationDelay;
    // The index is sorted by time stamp, so its first record is the oldest; this read is why the
    // caller must hold m_Mutex.
    const int64_t oldest = m_CachedFiles.empty() ? 0 : m_CachedFiles.begin()->timeStamp;
    // ReadCacheInfoFile reads these lines by position and refuses a second number below 1, so both
    // must change together.
    const std::string text = Format("%llu\n%d\n%llu\n", (unsigned long long)m_ExpirationTime.load(), 1,
                                    (unsigned long long)oldest);
    WriteCacheTextFile(AppendPathName(folder, kInfoFileName), text); // a failure is skipped silently
}

bool Cache::ReadCacheInfoFile(const std::string& folder, int64_t* expiration, int64_t* oldest)
{
    std::vector<std::string> lines;
    if (!ReadCacheTextLines(AppendPathName(folder, kInfoFileName), lines) || lines.empty())
        return false;
    if (expiration != nullptr)
        *expiration = CacheTextToInt64(lines[0]);
    // A file with the expiration line alone is accepted, and oldest is then left untouched.
    if (lines.size() < 2)
        return true;
    if (CacheTextToInt64(lines[1]) < 1 || lines.size() < 3)
        return false;
    if (oldest != nullptr)
        *oldest = CacheTextToInt64(lines[2]);
    return true;
}

int64_t Cache::GetBytesUsed()
{
    AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

std::vector<Cache::CachedFile> Cache::GetCachedFiles()
{
    AutoLock lock(m_Mutex);
    return std::vector<CachedFile>(m_CachedFiles.begin(), m_CachedFiles.end());
}

bool Cache::IsInUse(const std::string& folder)
{
    AutoLock lock(m_Mutex);
    // Knows only bundles loaded through this object; locks held by other processes are found by
    // IsAnyFileInFolderLocked.
    return m_InUse.count(folder) != 0;
}

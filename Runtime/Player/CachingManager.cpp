#include "Runtime/Player/CachingManager.h"

#include <atomic>
#include <ctime>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Cache.h"

namespace
{
const char kLockFileName[] = "__lock";

std::atomic<ApplicationIdentifierForCacheFunction> s_ApplicationIdentifierFunction{nullptr};

RuntimeStatic<CachingManager> gCachingManager(kMemManager, 16, "Caching", "CachingManager",
                                              kRuntimeStaticCreateOnFirstUse);
std::mutex gCachingManagerMutex;
RuntimeStatic<GlobalCachingManager> gGlobalCachingManager(kMemManager, 16, "Caching", "GlobalCachingManager",
                                                          kRuntimeStaticCreateOnFirstUse);
std::mutex gGlobalCachingManagerMutex;

// The folder of the current cache's entry of url and version; empty without a current cache
// or when that cache has no folder.
std::string EntryFolder(const Cache* cache, const std::string& url, const Hash128& version)
{
    if (cache == nullptr)
        return std::string();
    return cache->GetFolder(cache->URLToPath(url, version), false);
}
} // namespace

CachingManager::CachingManager() = default;

CachingManager::~CachingManager()
{
    m_CurrentCache.reset();
}

void CachingManager::Reset()
{
    Dispose();
    SetCurrentCache(GetDefaultApplicationIdentifierForCacheOfPlatform(), kDefaultMaximumDiskSpace, false);
    // Reading every cache once deletes the expired ones; the list itself is not kept.
    GlobalCachingManager::ClearAllExpiredCaches();
    ClearTempFolder();
    m_Enabled = true;
    m_CompressionEnabled = true;
}

void CachingManager::Dispose()
{
    GetGlobalCachingManager().Dispose();
    m_CurrentCache.reset();
}

bool CachingManager::SetCurrentCache(const std::string& name, int64_t maximumBytes, bool appendAbsoluteURL)
{
    m_CurrentCache.reset();
    auto cache = std::make_unique<Cache>();
    // The name comes from scripts and is joined onto the root: a bad one leaves the cache
    // without a folder rather than pointing it elsewhere.
    const bool valid = IsValidCacheName(name);
    if (valid)
    {
        const std::string folder = GetCachingManagerPath(name, false);
        if (!folder.empty() && IsDirectoryCreated(folder))
        {
            cache->ReadCacheIndex(name, false);
            cache->WriteCacheInfoFile(true);
        }
    }
    cache->SetMaximumDiskSpaceAvailable(maximumBytes);
    cache->SetAppendAbsoluteURL(appendAbsoluteURL);
    cache->ReadCacheIndex(valid ? name : std::string(), valid);
    m_CurrentCache = std::move(cache);
    return valid;
}

int64_t CachingManager::GetCachingDiskSpaceUsed() const
{
    return m_CurrentCache ? m_CurrentCache->GetBytesUsed() : 0;
}

int64_t CachingManager::GetCachingDiskSpaceFree() const
{
    if (!m_CurrentCache)
        return 0;
    const int64_t free = m_CurrentCache->GetMaximumDiskSpace() - m_CurrentCache->GetBytesUsed();
    return free > 0 ? free : 0;
}

int64_t CachingManager::GetMaximumDiskSpaceAvailable() const
{
    return m_CurrentCache ? m_CurrentCache->GetMaximumDiskSpace() : 0;
}

void CachingManager::SetMaximumDiskSpaceAvailable(int64_t bytes)
{
    if (m_CurrentCache)
        m_CurrentCache->SetMaximumDiskSpaceAvailable(bytes);
}

int CachingManager::GetExpirationDelay() const
{
    return m_CurrentCache ? m_CurrentCache->GetExpirationDelay() : 0;
}

bool CachingManager::GetIsReady() const
{
    return m_CurrentCache && m_CurrentCache->IsReady();
}

void CachingManager::DidLoadAssetBundle(const std::string& folder)
{
    if (m_CurrentCache)
        m_CurrentCache->DidLoadAssetBundle(folder);
}

void CachingManager::DidUnloadAssetBundle(const std::string& folder)
{
    if (m_CurrentCache)
        m_CurrentCache->DidUnloadAssetBundle(folder);
}

std::string CachingManager::GetTempFolder()
{
    const std::string root = GetCachingManagerPath(kTempFolderName, true);
    if (root.empty())
    {
        ErrorString("Failed to get Caching Temp directory!");
        return std::string();
    }
    return CreateUniqueTempDirectory(root + "/", kUniqueTempFolderAttempts);
}

void CachingManager::ClearTempFolder()
{
    const std::string root = GetCachingManagerPath(kTempFolderName, false);
    if (root.empty() || !IsDirectoryCreated(root))
        return;
    std::set<std::string> items;
    GetFolderContentsAtPath(root, items);
    for (const std::string& item : items)
    {
        // A folder another running player is still writing keeps its "__lock" locked.
        if (IsFileCreated(AppendPathName(item, kLockFileName)) && IsAnyFileInFolderLocked(item))
            continue;
        DeleteFileOrDirectoryIfExists(item, true);
    }
}

bool CachingManager::MoveTempFolder(const std::string& from, const std::string& to)
{
    if (IsPathCreated(to))
    {
        ErrorString(
            Format("Unable to move cache folder '%s' to '%s': destination exists", from.c_str(), to.c_str()).c_str());
        return false;
    }
    const FileSystemEntry source(from.c_str());
    const FileSystemEntry destination(to.c_str());
    if (source.Move(destination, kCopyMoveNone))
    {
        SetFileFlags(to, 1, 0);
        return true;
    }
    const FileSystemError error = source.Error() != kFileSystemErrorNone ? source.Error() : destination.Error();
    ErrorString(
        Format("Unable to move cache folder '%s' to '%s': error code - %d", from.c_str(), to.c_str(), int(error))
            .c_str());
    return false;
}

bool CachingManager::IsCached(const std::string& url, const Hash128& version) const
{
    const std::string folder = EntryFolder(m_CurrentCache.get(), url, version);
    std::vector<std::string> files;
    return !folder.empty() && ReadInfoFile(folder, nullptr, &files);
}

bool CachingManager::MarkAsUsed(const std::string& url, const Hash128& version)
{
    const std::string folder = EntryFolder(m_CurrentCache.get(), url, version);
    std::vector<std::string> files;
    if (folder.empty() || !ReadInfoFile(folder, nullptr, &files))
        return false;
    const int64_t now = GenerateTimeStamp();
    WriteInfoFile(folder, files, now);
    m_CurrentCache->UpdateTimestamp(folder, now);
    return true;
}

uint32_t CachingManager::WriteInfoFile(const std::string& folder, const std::vector<std::string>& files, int64_t time)
{
    // The time stamp is written whole: a 32-bit one would wrap in 2038.
    std::string text = Format("%d\n%lld\n%zu\n", -1, (long long)time, files.size());
    for (const std::string& file : files)
    {
        text += file;
        text += '\n';
    }
    if (!WriteCacheTextFile(AppendPathName(folder, "__info"), text))
        return 0;
    return uint32_t(text.size());
}

uint32_t CachingManager::WriteInfoFile(const std::string& folder, const std::vector<std::string>& files)
{
    return WriteInfoFile(folder, files, GenerateTimeStamp());
}

bool CachingManager::ReadInfoFile(const std::string& folder, int64_t* time, std::vector<std::string>* files)
{
    std::vector<std::string> lines;
    if (!ReadCacheTextLines(AppendPathName(folder, "__info"), lines))
        return false;
    if (lines.empty() || CacheTextToInt64(lines[0]) >= 0)
        return false;
    if (lines.size() >= 2 && time != nullptr)
        *time = CacheTextToInt64(lines[1]);
    if (lines.size() < 3)
        return false;
    if (files == nullptr)
        return true;

    const int64_t count = CacheTextToInt64(lines[2]);
    // The count is outside input: never more names than the file has lines for.
    if (count < 0 || count > int64_t(lines.size()))
        return false;
    files->assign(size_t(count), std::string());
    if (lines.size() < 4)
        return false;
    size_t copied = 0;
    for (size_t line = 3; line < lines.size() && copied < size_t(count); ++line)
        (*files)[copied++] = lines[line];
    return copied == size_t(count);
}

int64_t CachingManager::GenerateTimeStamp()
{
    return int64_t(::time(nullptr));
}

bool CachingManager::CleanCache(const std::string& name)
{
    // The name comes from scripts: an empty one would name the root of every cache.
    if (!IsValidCacheName(name))
        return false;
    const std::string folder = GetCachingManagerPath(name, false);
    if (folder.empty())
        return false;
    if (IsDirectoryCreated(folder))
    {
        if (IsAnyFileInFolderLocked(folder))
            return false;
        // The listed caches may be reading this folder in the background: they go first.
        GetGlobalCachingManager().Dispose();
        return DeleteFileOrDirectoryIfExists(folder, true);
    }
    GetGlobalCachingManager().Dispose();
    return true;
}

CachingManager& GetCachingManager()
{
    // Workers and converter threads may be first: the instance is made and reset once per run of
    // the runtime (a once per process met the instance that the runtime's clean-up had destroyed,
    // and the threads of the next run each made one of their own).
    std::lock_guard<std::mutex> lock(gCachingManagerMutex);
    if (!gCachingManager.IsInitialized())
        gCachingManager.EnsureInitialized()->Reset();
    return *gCachingManager.Get();
}

GlobalCachingManager::GlobalCachingManager() = default;

GlobalCachingManager::~GlobalCachingManager()
{
    Dispose();
}

std::vector<Cache*> GlobalCachingManager::GetCacheIndices()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_CacheIndices)
    {
        m_CacheIndices = std::make_unique<std::vector<std::unique_ptr<Cache>>>();
        ReadCacheIndices(*m_CacheIndices, true);
    }
    std::vector<Cache*> caches;
    caches.reserve(m_CacheIndices->size());
    for (const std::unique_ptr<Cache>& cache : *m_CacheIndices)
        caches.push_back(cache.get());
    return caches;
}

void GlobalCachingManager::ReadCacheIndices(std::vector<std::unique_ptr<Cache>>& out, bool threaded)
{
    out.clear();
    const std::string root = GetCachingManagerPath(std::string(), false);
    if (root.empty() || !IsDirectoryCreated(root))
        return;
    std::set<std::string> items;
    GetFolderContentsAtPath(root, items);
    const int64_t now = CachingManager::GenerateTimeStamp();
    for (const std::string& item : items)
    {
        const std::string name = GetLastPathNameComponent(item);
        if (name == CachingManager::kTempFolderName || !IsDirectoryCreated(item))
            continue;
        auto cache = std::make_unique<Cache>();
        // The expiration time comes from the cache's "__info" alone; the index is read only for
        // caches that stay.
        cache->ReadCacheIndex(name, false);
        if (cache->GetExpirationTime() < now && !IsAnyFileInFolderLocked(item))
        {
            cache.reset();
            DeleteFileOrDirectoryIfExists(item, true);
            continue;
        }
        if (threaded)
            cache->ReadCacheIndex(name, true);
        out.push_back(std::move(cache));
    }
}

void GlobalCachingManager::ClearAllExpiredCaches()
{
    std::vector<std::unique_ptr<Cache>> caches;
    ReadCacheIndices(caches, false);
}

void GlobalCachingManager::Dispose()
{
    std::unique_ptr<std::vector<std::unique_ptr<Cache>>> caches;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        caches = std::move(m_CacheIndices);
    }
    // Destroyed outside the lock: each cache joins its index thread.
}

GlobalCachingManager& GetGlobalCachingManager()
{
    // Made once per run of the runtime, whose clean-up destroys it.
    std::lock_guard<std::mutex> lock(gGlobalCachingManagerMutex);
    return *gGlobalCachingManager.EnsureInitialized();
}

void SetDefaultApplicationIdentifierForCacheFunction(ApplicationIdentifierForCacheFunction function)
{
    s_ApplicationIdentifierFunction = function;
}

std::string GetDefaultApplicationIdentifierForCacheOfPlatform()
{
    const ApplicationIdentifierForCacheFunction function = s_ApplicationIdentifierFunction.load();
    return function != nullptr ? function() : std::string();
}

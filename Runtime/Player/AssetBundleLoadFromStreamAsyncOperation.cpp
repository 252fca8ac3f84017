/*
 * Carries one archive stream from its first piece to an opened storage. FeedStream makes the
 * converter on demand and pushes bytes into it; the converter calls back with the block info, when
 * the output folder is chosen (disk cache first, memory file system second), and with the
 * directory, which is validated. FinalizeStream completes the target, checks the CRC, moves a
 * cached folder into place and opens it. The result code ties the steps together: feeding and
 * finalizing refuse to go on once it is no longer kSuccess or the storage is open.
 */
#include "Runtime/Player/AssetBundleLoadFromStreamAsyncOperation.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"

namespace
{
std::string DataPathIn(const std::string& folder)
{
    return AppendPathName(folder, AssetBundleLoadFromStreamAsyncOperation::kCachedArchiveFilename);
}

// The entry folder of key in the current cache; empty without a key or without a disk cache (no
// per-user folder, or a cache without a usable name).
std::string EntryFolderOfKey(const Cache* cache, const std::string& key)
{
    if (key.empty() || cache == nullptr)
        return std::string();
    return cache->GetFolder(key, false);
}

// The node path comes from the downloaded archive: only a plain last component names a folder.
std::string FolderNameOfNode(const std::string& path)
{
    const std::string name = GetLastPathNameComponent(path);
    // "a/b/level1" gives "level1", while an empty name, "..", or one with a colon falls back to
    // the default, so the result stays a single folder below the chosen root.
    if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos)
        return AssetBundleLoadFromStreamAsyncOperation::kDefaultTempFolderName;
    return name;
}
} // namespace

AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation(const std::string& source)
    : AssetBundleLoadFromAsyncOperation(source)
{
}

AssetBundleLoadFromStreamAsyncOperation::~AssetBundleLoadFromStreamAsyncOperation()
{
    // The converter goes first: it was given this object as its listener and may work on a thread
    // of its own. The folder's lock is let go only after that.
    DestroyConverter();
    m_LockFile.Close();
}

void AssetBundleLoadFromStreamAsyncOperation::DestroyConverter()
{
    if (m_Converter == nullptr)
        return;
    TAVLO_DELETE(m_Converter, kMemFile);
    m_Converter = nullptr;
}

float AssetBundleLoadFromStreamAsyncOperation::GetProgress()
{
    if (GetAssetBundleInstanceID() != 0)
        return 1.0f;
    // With the conversion at 0.5 and the base progress at 0.2 this gives 0.45 + 0.02 = 0.47.
    return 0.9f * m_ConversionProgress.load(std::memory_order_relaxed) +
           0.1f * AssetBundleLoadFromAsyncOperation::GetProgress();
}

void AssetBundleLoadFromStreamAsyncOperation::ApplyPriorityToConverter()
{
    const int priority = GetPriorityField();
    // m_ConverterPriority remembers the value applied last, so an unchanged priority costs no
    // further call to the converter.
    if (m_Converter == nullptr || priority == m_ConverterPriority)
        return;
    m_ConverterPriority = priority;
    m_Converter->SetPriority(ThreadPriority(priority));
}

bool AssetBundleLoadFromStreamAsyncOperation::FeedStream(const void* data, uint64_t size)
{
    // An earlier error or an archive that is already open ends the feed before a converter is
    // made.
    if (GetResult() != kSuccess || m_ArchiveStorage != nullptr)
        return false;
    if (m_Converter == nullptr)
        m_Converter = TAVLO_NEW(ArchiveStorageConverter, kMemFile)(this, m_ConvertOnThread);
    ApplyPriorityToConverter();
    // A null or empty piece is passed over and still counts as fed. A stream that never brought
    // any bytes therefore fails later, in FinalizeStream, and not here.
    if (data != nullptr && size != 0 && m_Converter->ProcessData(data, size) < 0)
    {
        SetResult(kDecompressFailed);
        return false;
    }
    // Relaxed order is enough, because GetProgress reads this number by itself and it guards no
    // other data.
    m_ConversionProgress.store(m_Converter->GetProgress(), std::memory_order_relaxed);
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnArchiveStorageBlocksInfoProcessed(ArchiveStorageConverter* converter,
                                                                                  ArchiveStorageReader*)
{
    // The code begins as a cache failure and changes to kDecompressFailed once the folder and its
    // lock file exist, so the result tells which stage failed.
    int32_t code = kCacheFailed;
    // The order matters: TryInitializeMemoryCache clears the cache key, so it may run only after
    // the disk cache has declined.
    if (TryInitializeDiskCache() || TryInitializeMemoryCache())
    {
        // Hidden only: read-only would, on this platform, refuse the folder's own "__lock" and
        // "__data" to every writer but the superuser.
        SetFileFlags(m_ArchiveFolder, kFileFlagHidden, kFileFlagHidden);
        if (m_LockFile.Open(AppendPathName(m_ArchiveFolder, kLockFilename), kWritePermission))
        {
            // Held until the folder is in place, so another player's sweep leaves it alone.
            m_LockFile.Lock(kFileLockExclusive, false);
            const CompressionType type = GetCachingManager().GetCompressionEnabled() ? kCompressionLz4 : kCompressionNone;
            if (converter->InitializeTargetArchive(DataPathIn(m_ArchiveFolder), type, kCachedArchiveChunkSize))
                return true;
            code = kDecompressFailed;
        }
    }
    SetResult(code);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::OnArchiveStorageDirectoryInfoProcessed(
    ArchiveStorageConverter* converter, ArchiveStorageReader*)
{
    const ArchiveStorageHeader::DirectoryInfo* directory = converter->GetDirectoryInfo();
    // A directory that is missing counts as invalid too.
    if (directory != nullptr && IsDirectoryInfoValid(*directory))
        return true;
    SetResult(kNotValidAssetBundle);
    return false;
}

bool AssetBundleLoadFromStreamAsyncOperation::TryInitializeDiskCache()
{
    CachingManager& manager = GetCachingManager();
    Cache* cache = manager.GetCurrentCache();
    const std::string folder = EntryFolderOfKey(cache, m_CacheKey);
    // An empty folder also stands for a null cache, so cache can be used without a check from here
    // on.
    if (folder.empty())
        return false;
    if (IsPathCreated(folder))
    {
        // An old copy is replaced, but never one a loaded bundle or another player still reads.
        if (IsAnyFileInFolderLocked(folder) || !DeleteFileOrDirectoryIfExists(folder, true))
        {
            WarningString(Format("Couldn't remove existing cached file '%s'.", folder.c_str()).c_str());
            return false;
        }
    }

    const uint64_t needed = m_Converter != nullptr ? m_Converter->GetUncompressedArchiveSize() : 0;
    // Space is freed only when the room at hand falls short. The amount is passed on as a signed
    // number, so it is capped at INT64_MAX; a larger value would otherwise turn negative in the
    // cast.
    if (cache->GetCachingDiskSpaceFreeAndUsable() < needed &&
        !cache->FreeUsableSpace(needed > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(needed)))
    {
        WarningString("Not enough space in cache to write file.");
        return false;
    }

    const std::string temp = manager.GetTempFolder();
    if (temp.empty() || !CreateDirectory(temp))
    {
        WarningString(Format("Couldn't create temporary cache directory '%s'!", temp.c_str()).c_str());
        return false;
    }
    // Set after all checks have passed, so a disk cache that declines leaves both fields untouched
    // for the memory folder.
    m_ArchiveFolder = temp;
    m_ArchiveFolderIsCached = true;
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::TryInitializeMemoryCache()
{
    // With no key, MoveFilesToCachePath returns at once and the archive is opened from the memory
    // folder where it was written.
    m_CacheKey.clear();
    GetFileSystem().MountMemoryFileSystem();
    const std::string folder = CreateTempOutputDirectory(kMemoryFileSystemMountPoint);
    if (folder.empty())
    {
        // Nothing holds the mount once no folder was made on it.
        GetFileSystem().UnmountMemoryFileSystem();
        return false;
    }
    m_ArchiveFolder = folder;
    m_ArchiveFolderIsCached = false;
    return true;
}

std::string AssetBundleLoadFromStreamAsyncOperation::CreateTempOutputDirectory(const std::string& root) const
{
    std::string name = kDefaultTempFolderName;
    const ArchiveStorageHeader::DirectoryInfo* directory =
        m_Converter != nullptr ? m_Converter->GetDirectoryInfo() : nullptr;
    if (directory != nullptr && !directory->nodes.empty())
        name = FolderNameOfNode(directory->nodes[0].path);
    return CreateUniqueTempDirectory(AppendPathName(root, name), kUniqueTempFolderAttempts);
}

bool AssetBundleLoadFromStreamAsyncOperation::FinalizeStream()
{
    if (GetResult() != kSuccess || m_ArchiveStorage != nullptr)
        return false;
    // A missing converter means that nothing was ever fed. The steps inside FinalizeArchiveCreator
    // set more exact codes first, such as kCrcMismatch; kDecompressFailed covers the rest.
    if (m_Converter == nullptr || !FinalizeArchiveCreator())
    {
        SetResult(kDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(1.0f, std::memory_order_relaxed);
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::FinalizeArchiveCreator()
{
    uint32_t crc = 0;
    const bool finished = m_Converter->FinalizeTargetArchive(&crc);
    // Destroyed before the outcome is looked at, so success and failure both free it, and it is
    // gone by the time the written file is opened or moved.
    DestroyConverter();
    if (!finished)
        return false;

    // An expected CRC of 0 skips the check. With 0x1234 expected, a computed 0x1234 passes, 0x9999
    // ends in kCrcMismatch, and a computed 0 leaves the check to opening the file.
    if (m_Crc != 0)
    {
        if (crc == 0)
        {
            // Copied unchanged: its checksum is taken by reading it back.
            if (InitializeAssetBundleStorage(DataPathIn(m_ArchiveFolder), 0) != kStorageInPlace)
                return false;
            // The storage opened for the check is dropped before the folder may move; the last
            // line of this method opens it again from its final place.
            DeleteStorage();
        }
        else if (crc != m_Crc)
        {
            SetResult(kCrcMismatch, Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load "
                                           "AssetBundle '%s'",
                                           m_Crc, crc, m_Source.c_str())
                                        .c_str());
            return false;
        }
        // Cleared so that the open below does not check the same data a second time.
        m_Crc = 0;
    }
    // This may change m_ArchiveFolder, so the path for the final open has to be built after it.
    if (!MoveFilesToCachePath())
        return false;
    return InitializeAssetBundleStorage(DataPathIn(m_ArchiveFolder), 0) == kStorageInPlace;
}

bool AssetBundleLoadFromStreamAsyncOperation::MoveFilesToCachePath()
{
    if (m_CacheKey.empty())
        return true;
    // Written while the folder is still the temporary one, so the entry already has its info file
    // when it appears in the cache. An answer of 0 bytes means that the write failed.
    const uint32_t infoBytes = CachingManager::WriteInfoFile(m_ArchiveFolder, {kCachedArchiveFilename});
    if (infoBytes == 0)
    {
        SetResult(kCacheFailed,
                  Format("Couldn't write cache header file when caching AssetBundle '%s'.", m_Source.c_str()).c_str());
        return false;
    }
    // 64-bit: bundles past 2 GiB are counted whole.
    const int64_t size = int64_t(FileSystemEntry(DataPathIn(m_ArchiveFolder).c_str()).Size());

    CachingManager& manager = GetCachingManager();
    Cache* cache = manager.GetCurrentCache();
    // The cache's own folder is asked for before the move; without it there is no place to move
    // to, and the load fails with kCacheFailed.
    const std::string root = cache != nullptr ? cache->GetFolder(std::string(), true) : std::string();
    if (root.empty())
    {
        SetResult(kCacheFailed, Format("Couldn't create cache folder '%s' when caching AssetBundle '%s'.",
                                       m_ArchiveFolder.c_str(), m_Source.c_str())
                                    .c_str());
        return false;
    }
    const std::string destination = cache->GetFolder(m_CacheKey, false);
    if (!CachingManager::MoveTempFolder(m_ArchiveFolder, destination))
    {
        SetResult(kCacheFailed,
                  Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.",
                         m_ArchiveFolder.c_str(), destination.c_str(), m_Source.c_str())
                      .c_str());
        return false;
    }
    // The folder moved with its "__lock" still held, so a player starting meanwhile left it alone.
    // That lock file goes now; the cache's in-use mark makes the entry's own before this handle
    // lets go, since a second lock on the moved file would fail against this one.
    DeleteFile(AppendPathName(destination, kLockFilename));
    manager.DidLoadAssetBundle(destination);
    m_LockFile.Close();
    // The entry is charged with both files: 1000 bytes of data and 40 of info are counted as 1040.
    cache->AddToCache(destination, size + int64_t(infoBytes));
    // FinalizeArchiveCreator opens the archive through this field next, so it must name the new
    // place.
    m_ArchiveFolder = destination;
    return true;
}

bool AssetBundleLoadFromStreamAsyncOperation::LoadCachedArchive()
{
    CachingManager& manager = GetCachingManager();
    Cache* cache = manager.GetCurrentCache();
    const std::string folder = EntryFolderOfKey(cache, m_CacheKey);
    if (folder.empty())
        return false;

    std::vector<std::string> files;
    if (CachingManager::ReadInfoFile(folder, nullptr, &files))
    {
        // One time stamp goes into both the info file and the cache's own record, so that the two
        // agree on when the entry was last used.
        const int64_t now = CachingManager::GenerateTimeStamp();
        CachingManager::WriteInfoFile(folder, files, now);
        cache->UpdateTimestamp(folder, now);
        // The entry is marked as in use only after it has opened; a failed open falls through to
        // the deletion below.
        if (InitializeAssetBundleStorage(DataPathIn(folder), 0) == kStorageInPlace)
        {
            manager.DidLoadAssetBundle(folder);
            m_ArchiveFolder = folder;
            m_ArchiveFolderIsCached = true;
            return true;
        }
    }
    // An unusable entry goes, unless a loaded bundle or another player still holds it.
    if (IsPathCreated(folder) && !IsAnyFileInFolderLocked(folder))
        DeleteFileOrDirectoryIfExists(folder, true);
    return false;
}

uint64_t AssetBundleLoadFromStreamAsyncOperation::GetDownloadedBytes() const
{
    return m_Converter != nullptr ? m_Converter->GetOriginalArchiveSize() : 0;
}

uint64_t AssetBundleLoadFromStreamAsyncOperation::GetExpectedStreamSize() const
{
    // Also 0 after the stream has been finalized, since the converter is destroyed there.
    return m_Converter != nullptr ? m_Converter->GetOriginalArchiveSize() : 0;
}

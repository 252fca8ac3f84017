#pragma once
// A bundle load that takes its archive as a stream of bytes. The pieces go to an archive converter
// that rewrites the archive (LZ4 blocks when the caching manager's compression is on, else stored)
// into an output folder: a new entry of the download cache when a cache key is set and the cache
// has room, otherwise a folder on the "mem:/" file system. When the stream ends the written
// archive is checked against the expected CRC, moved into the cache when asked, and opened as the
// operation's reader; the base class then makes and registers the bundle. An entry already in the
// cache is opened where it lies (LoadCachedArchive).
//
// Threads: one thread feeds and finalizes. With convert-on-thread the converter works on a thread
// of its own and calls the listener there; otherwise on the feeding thread. The output folder is
// held with an exclusively locked "__lock" while it is written, so no other player sweeps it.
#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Persistence/Archive/ArchiveStorageConverter.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Player/AssetBundleLoadFromAsyncOperation.h"

class AssetBundleLoadFromStreamAsyncOperation : public AssetBundleLoadFromAsyncOperation,
                                                public IArchiveStorageConverterListener
{
public:
    // The archive file inside an output folder.
    static constexpr const char* kCachedArchiveFilename = "__data";
    // The block size of converted archives, and the read size of file sources.
    static constexpr uint32_t kCachedArchiveChunkSize = 131072;
    static constexpr const char* kLockFilename = "__lock";
    // The output folder's name while the archive's directory is not known yet.
    static constexpr const char* kDefaultTempFolderName = "TavloAssetBundle";
    static constexpr int kUniqueTempFolderAttempts = 100;

    explicit AssetBundleLoadFromStreamAsyncOperation(const std::string& source);
    ~AssetBundleLoadFromStreamAsyncOperation() override;

    // 1.0 once the bundle exists; before that 0.9 of the conversion's progress and 0.1 of the
    // operation's own progress field.
    float GetProgress() override;

    // The next piece of the archive; false once the load has failed (code 9 unless an earlier
    // code stands) or the archive is already open.
    bool FeedStream(const void* data, uint64_t size);
    // Ends the stream: the archive is completed, checked, stored in the cache when asked and
    // opened. False with the result code set.
    bool FinalizeStream();
    // Opens the cache entry of the cache key where it lies, refreshing its time stamp. False when
    // the entry is missing or unusable (it is then deleted, unless another player holds it).
    bool LoadCachedArchive();

    // The archive's size as its header announces it; 0 until the header is read.
    uint64_t GetDownloadedBytes() const;
    uint64_t GetExpectedStreamSize() const;

    // Set by the creator before the first piece is fed.
    void SetCacheKey(const std::string& key) { m_CacheKey = key; }
    const std::string& GetCacheKey() const { return m_CacheKey; }
    void SetConvertOnThread(bool onThread) { m_ConvertOnThread = onThread; }

    // A new, uniquely named folder under root, named after the archive's first node when known.
    std::string CreateTempOutputDirectory(const std::string& root) const;
    bool TryInitializeDiskCache();
    bool TryInitializeMemoryCache();
    bool MoveFilesToCachePath();
    bool FinalizeArchiveCreator();

    // IArchiveStorageConverterListener
    bool OnArchiveStorageBlocksInfoProcessed(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) override;
    bool OnArchiveStorageDirectoryInfoProcessed(ArchiveStorageConverter* converter,
                                                ArchiveStorageReader* reader) override;

protected:
    // The converter's thread takes the operation's priority when it is made and whenever a later
    // piece finds the priority changed.
    void ApplyPriorityToConverter();

    ArchiveStorageConverter* m_Converter = nullptr;
    std::atomic<float> m_ConversionProgress{0.0f};
    File m_LockFile;
    std::string m_CacheKey;
    bool m_ConvertOnThread = false;

private:
    void DestroyConverter();
    int m_ConverterPriority = -1;
};

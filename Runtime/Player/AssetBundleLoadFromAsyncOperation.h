#pragma once
// The common base of the operations that turn a bundle archive into a loaded, registered
// AssetBundle: the result code with its message, opening an archive where it lies, the checksum
// test, and the final step that opens the archive's serialized files, finds or creates the bundle
// object and registers it. The work (opening, feeding, converting, reading the cache) runs on
// background workers; the final step runs on the main thread through the preload manager
// (IntegrateWithPreloadManager) or at once on the caller's thread (IntegrateImmediately).
//
// Lifetime: made with two references, one for the creator and one for the work in flight; the
// work gives its reference up in exactly one of the two hand-overs. An output folder still held
// when the operation dies is given up: a download-cache folder goes back to the caching manager,
// a "mem:/" folder is deleted and the memory file system unmounted once.
//
// Threads: SetResult, Cancel, the result queries and IsDone from any thread; the result code and
// the bundle's identifier are atomics, the message is guarded by m_ResultLock. The steps of one
// operation never overlap: each schedules the next and the final step comes last.
#include <atomic>
#include <cstdint>
#include <string>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Persistence/Archive/ArchiveStorageHeader.h"
#include "Runtime/Player/PreloadManagerOperation.h"

class ArchiveStorageReader;

class AssetBundleLoadFromAsyncOperation : public PreloadManagerOperation
{
public:
    enum AssetBundleLoadResult : int32_t
    {
        kSuccess = 0,
        kCancelled = 1,
        kCrcMismatch = 2,
        kCacheFailed = 3,
        kNotValidAssetBundle = 4,
        kNoSerializedData = 5,
        kNotCompatible = 6,
        kFilesAlreadyLoaded = 7,
        kReadFailed = 8,
        kDecompressFailed = 9
    };
    // Answers of InitializeAssetBundleStorage.
    enum StorageState
    {
        kStorageFailed = -1,
        kStorageInPlace = 0,
        kStorageMustConvert = 1
    };
    // Bytes per read of the checksum test.
    static constexpr uint32_t kCrcChunkSize = 32768;

    explicit AssetBundleLoadFromAsyncOperation(const std::string& source);
    ~AssetBundleLoadFromAsyncOperation() override;

    bool IsDone() override;
    void Perform() override {}
    // Main thread: the final step; a failure other than a cancel is logged as an error.
    void IntegrateMainThread() override;

    // The first non-zero code wins; its text (the code's message for null) is stored by the winner.
    void SetResult(int32_t code, const char* text = nullptr);
    void Cancel();
    int32_t GetResult() const { return m_Result.load(std::memory_order_seq_cst); }
    std::string GetResultStr() const;
    // The table message of code with the source named; empty for 0.
    std::string GetResultStr(int32_t code) const;
    int GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_seq_cst); }
    const std::string& GetSource() const { return m_Source; }
    void SetCrc(uint32_t crc) { m_Crc = crc; }
    uint32_t GetCrc() const { return m_Crc; }
    // Off: the final step skips the bundle compatibility tests. Set before the load starts.
    void SetTestCompatibility(bool test) { m_TestCompatibility = test; }
    bool GetTestCompatibility() const { return m_TestCompatibility; }

    // Opens the archive at path from byte offset: kStorageInPlace with the reader kept,
    // kStorageMustConvert when it holds stream blocks or its directory is not in the header,
    // kStorageFailed when it cannot be opened (the reader logs why) or fails the checksum (code 2).
    int InitializeAssetBundleStorage(const std::string& path, uint64_t offset);
    // The CRC-32 of the reader's uncompressed data against m_Crc (0 skips the test); a mismatch
    // sets code 2 with both values named.
    bool IsCrc32Valid();
    // True when some node is a serialized file.
    bool IsDirectoryInfoValid(const ArchiveStorageHeader::DirectoryInfo& directory) const;
    void DeleteStorage();

    bool TryToLoadAndInitializeAssetBundle();
    bool InitializeAssetBundle(const std::string& path);

    // The work's last step: queues the operation for the main thread and drops the work's reference.
    void IntegrateWithPreloadManager();
    // The final step on the calling thread, then drops the work's reference.
    void IntegrateImmediately();
    void PrintError() const;

protected:
    std::string m_ArchiveFolder;
    bool m_ArchiveFolderIsCached = false;
    ArchiveStorageReader* m_ArchiveStorage = nullptr; // owned (one reference) until handed over
    std::atomic<int> m_AssetBundleInstanceID{0};
    uint32_t m_Crc = 0;
    std::atomic<int32_t> m_Result{kSuccess};
    std::string m_ResultString;
    mutable Mutex m_ResultLock;
    std::string m_Source;
    bool m_TestCompatibility = true;
};

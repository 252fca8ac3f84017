#pragma once
// ArchiveStorageConverter: takes an archive while it arrives (a download fed in pieces of any
// size), parses its header and blocks info as soon as they are complete, and either copies it byte
// for byte into a target file or re-encodes its uncompressed data with ArchiveStorageCreator (for
// example one LZMA stream into LZ4 chunks that read at random). The bytes pass through a ring
// buffer, so only a window of the archive is held.
//
// Threaded, the feeding thread only writes into the ring buffer; a thread of the converter's own
// parses, converts and calls the listener, and once a conversion target is chosen the feeding side
// waits instead of buffering the whole download. Not threaded, everything runs inside ProcessData.
// One thread feeds, finalizes and destroys the converter.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Persistence/Archive/ArchiveStorageHeader.h"
#include "Runtime/Persistence/FileSystem/MemoryFile.h"

class ArchiveStorageConverter;
class ArchiveStorageCreator;
class ArchiveStorageReader;
class FileAccessor;
class RingBufferMemoryFileData;

class IArchiveStorageConverterListener
{
public:
    virtual ~IArchiveStorageConverterListener() = default;
    // Header and blocks info parsed; the listener chooses the target here. False stops with an error.
    virtual bool OnArchiveStorageBlocksInfoProcessed(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) = 0;
    // The directory is known. False stops with an error.
    virtual bool OnArchiveStorageDirectoryInfoProcessed(ArchiveStorageConverter* converter, ArchiveStorageReader* reader) = 0;
};

class ArchiveStorageConverter
{
public:
    // The ring buffer's block budget is bounded, whatever the source's blocks claim.
    static constexpr uint64_t kMaxRingBlocks = 8192;
    static constexpr uint32_t kCopyBufferSize = 65536;

    ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool threaded);
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0 accepted (or fully converted), 1 waiting for more bytes, -1 failed.
    int ProcessData(const void* data, uint64_t size);
    // Copies the archive when every block already has the target compression (LZ4 and LZ4HC count
    // alike; a compressed stream block never does), otherwise converts it: chunks of blockSize, or
    // one stored stream block for kCompressionNone.
    bool InitializeTargetArchive(const std::string& path, CompressionType type, uint32_t blockSize);
    bool ArchiveRequiresConversion(CompressionType type) const;
    // Completes the target; false (and no target file left) when content is missing or a node
    // cannot be declared.
    bool FinalizeTargetArchive(uint32_t* crc = nullptr);

    bool IsHeaderProcessed() const { return m_HeaderProcessed.load(std::memory_order_acquire); }
    const ArchiveStorageHeader::BlocksInfo* GetBlocksInfo() const;
    const ArchiveStorageHeader::DirectoryInfo* GetDirectoryInfo() const;
    uint64_t GetOriginalArchiveSize() const;
    uint64_t GetUncompressedArchiveSize() const;
    uint64_t GetProcessedArchiveSize() const { return m_ProcessedSize.load(std::memory_order_acquire); }
    float GetProgress() const;
    void SetPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    // The ring buffer's blocks now allocated (for tests and diagnostics).
    uint64_t GetBufferedBlockCount() const;

private:
    static void* ConversionThreadFunc(void* converter);
    int ReadHeaderFromMemoryFile();
    int DecompressAndStore();
    void Release(uint64_t position);
    bool WaitForBytes(uint64_t count);
    bool IsThreaded() const { return m_Threaded; }

    IArchiveStorageConverterListener* m_Listener;
    RingBufferMemoryFileData* m_Buffer;
    std::atomic<uint64_t> m_ReceivedSize{0};
    uint64_t m_ReleasedSize = 0;
    MemoryFile m_File;
    ArchiveStorageReader* m_Reader = nullptr;
    uint64_t m_RequiredSize = 0;
    std::atomic<uint64_t> m_ProcessedSize{0};
    std::atomic<uint64_t> m_TotalSize{0};
    std::atomic<bool> m_HeaderProcessed{false};
    bool m_DirectoryProcessed = false;
    FileAccessor* m_TargetFile = nullptr;
    std::string m_TargetPath;
    ArchiveStorageCreator* m_Creator = nullptr;
    std::vector<uint8_t> m_CopyBuffer;
    uint32_t m_BlockSize = 0;
    Thread m_Thread;
    PlatformSemaphore m_Wake; // more bytes, or quit
    bool m_Threaded;
    bool m_WriteDone = false;
    std::atomic<bool> m_Failed{false};
};

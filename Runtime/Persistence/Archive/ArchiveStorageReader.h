#pragma once
// ArchiveStorageReader: one opened archive container. Header, blocks info and directory are parsed
// once; byte ranges of the uncompressed data are then served from a block cache that every thread
// reading the archive shares. Chunk blocks are decoded whole, once; stream blocks are decoded in
// windows of 64 KiB, and one reader owns a stream block's decoder at a time; stored blocks are read
// straight from the file. The archive file is open only while the storage is used
// (MakeStorageUsed / MakeStorageUnused), and an unused archive drops its cache.
//
// Read, FindNode, Enumerate and the storage-use calls are thread-safe. Lock order: the storage
// mutex and the cache mutex are never held together.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Persistence/Archive/ArchiveStorageHeader.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/IFile.h"

class Decompressor;
class MemoryFile;

class ArchiveStorageReader : public ThreadSharedObject
{
public:
    // Stored sizes are trusted only up to these: a blocks-info blob and a compressed chunk block
    // (decoded whole) may not claim more uncompressed bytes, so damaged data cannot force a huge
    // allocation. Streams are decoded in windows and need no bound.
    static constexpr uint64_t kMaxBlocksInfoSize = 256u << 20;
    static constexpr uint64_t kMaxChunkBlockSize = 256u << 20;
    static constexpr uint32_t kStreamWindowSize = 65536;

    // Result of filling a cache block.
    enum CacheResult
    {
        kCacheFilled = 0,
        kCacheShort = 1,
        kCacheFailed = -1,
        kCacheReadFailed = -2
    };

    ArchiveStorageReader();
    ~ArchiveStorageReader() override;

    // 0 success, -1 the archive cannot be opened or is not supported, 1 a read failed. On success
    // the storage stays used once; the caller balances it with MakeStorageUnused.
    int Initialize(const char* path, uint64_t startOffset);
    int Initialize(const FileSystemEntry& entry, uint64_t startOffset);

    // Counted; the first use opens the archive file (false and a message when it cannot, the use
    // stays counted), the last release closes it and empties the cache.
    bool MakeStorageUsed();
    void MakeStorageUnused();

    // Positions in uncompressed data. False at or past the end, on a failed storage read or a block
    // that cannot be decoded; a chunk whose stored bytes are missing ends the read early with true.
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);

    // The first node with exactly this path, in directory order, or null.
    const ArchiveStorageHeader::Node* FindNode(const char* path) const;
    // Appends the nodes beginning with prefix (all for an empty prefix); nodes sharing a prefix
    // must be adjacent. False only without an output array.
    bool Enumerate(const char* prefix, std::vector<FileEntryInfo>* entries, uint32_t flags) const;
    bool HasStreamBlocks() const;

    // Reads blocks info, then the directory when it is in the blob (used by the stream converter).
    int ReadBlocksAndDirectory(ArchiveStream& stream);
    bool TryReadDirectoryInfoFromFile(IFile& file);
    Decompressor* GetDecompressor(int compressionType);

    const ArchiveStorageHeader::Header& GetHeader() const { return m_Header; }
    const ArchiveStorageHeader::BlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
    const ArchiveStorageHeader::DirectoryInfo& GetDirectoryInfo() const { return m_DirectoryInfo; }
    bool IsDirectoryComplete() const { return m_DirectoryComplete.load(std::memory_order_acquire); }
    uint32_t GetMaxBlockSize() const { return m_MaxBlockSize; }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    uint64_t GetUncompressedSize() const { return m_UncompressedBlockStarts.back(); }
    const std::string& GetMountPrefix() const { return m_MountPrefix; }
    void SetMountPrefix(const std::string& prefix) { m_MountPrefix = prefix; }
    // Cache blocks currently allocated (for tests and diagnostics).
    size_t GetCachedBlockCount();
    const FileSystemEntry& GetEntry() const { return m_Entry; }

    // Bytes of a cache block: grows without clearing (every byte is written before it is read)
    // and keeps its room when emptied, so refilling a block allocates and clears nothing.
    class ByteBuffer
    {
    public:
        ByteBuffer() = default;
        ~ByteBuffer();
        ByteBuffer(const ByteBuffer&) = delete;
        ByteBuffer& operator=(const ByteBuffer&) = delete;
        bool resize(size_t size);
        void clear() { m_Size = 0; }
        uint8_t* data() { return m_Bytes; }
        size_t size() const { return m_Size; }
        bool empty() const { return m_Size == 0; }

    private:
        uint8_t* m_Bytes = nullptr;
        size_t m_Size = 0;
        size_t m_Capacity = 0;
    };

    struct CachedBlock
    {
        uint32_t blockIndex = UINT32_MAX;
        uint32_t windowStart = UINT32_MAX;
        ByteBuffer data;
        std::atomic<int32_t> users{0};
        std::atomic<int32_t> busy{1};
        uint32_t lastUse = 0;
        void* streamContext = nullptr;
        ByteBuffer input;
        uint32_t inputPos = 0;
        uint32_t inputConsumed = 0;
    };

private:
    int ReadHeader(uint64_t startOffset);
    int ReadCurrentBlocksInfo(ArchiveStream& stream);
    // Stored bytes the archive stream really holds after the data offset, as the stored stream is
    // read (without the legacy size field).
    uint64_t StoredLength();
    int CheckBlocks();
    bool ReadBlock(uint32_t index, uint32_t offsetInBlock, uint32_t size, uint8_t* buffer, uint32_t* bytesRead);
    bool ReadFromStorage(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    CachedBlock* AcquireCachedBlock(uint32_t index, uint32_t offsetInBlock);
    CachedBlock* AcquireAndPrefillUnusedBlock(uint32_t index, int* fillResult);
    void ReinitCachedBlock(CachedBlock& block, uint32_t index);
    int FillChunkCachedBlock(CachedBlock& block);
    int FillStreamCachedBlock(CachedBlock& block);
    void ReleaseCachedBlock(CachedBlock& block);
    void DestroyCachedBlock(CachedBlock* block);
    void DestroyCachedBlocks();
    void TryToReadDirectoryFromBlockData(uint64_t position, const void* data, uint64_t size);

    ArchiveStorageHeader::Header m_Header;
    ArchiveStorageHeader::BlocksInfo m_BlocksInfo;
    ArchiveStorageHeader::DirectoryInfo m_DirectoryInfo;
    std::vector<uint64_t> m_UncompressedBlockStarts{0};
    std::vector<uint64_t> m_CompressedBlockStarts{0};
    uint32_t m_MaxBlockSize = 0;
    MemoryFile* m_DirectoryAccumulator = nullptr;
    std::atomic<bool> m_DirectoryComplete{false};
    Mutex m_DirectoryMutex; // the directory of a "TavloWeb" archive is found by whichever reader
    FileSystemEntry m_Entry;
    FileAccessor m_Accessor;
    uint64_t m_DataOffset = 0;
    int32_t m_StorageUsers = 0;
    Mutex m_StorageMutex;
    std::string m_MountPrefix;
    bool m_SkipLegacyStreamSize = false;
    std::vector<CachedBlock*> m_CachedBlocks;
    Mutex m_CacheMutex; // taken inside m_StorageMutex when the last storage use drops the cache, never around it
    uint32_t m_UseCounter = 0;
    std::atomic<Decompressor*> m_Decompressors[5] = {};
};

// An open node of an archive: node-relative reads through the reader. Holds a reference and one
// storage use of its reader until closed. Read-only.
class ArchiveReadFile : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveStorageHeader::Node* node);
    ~ArchiveReadFile() override;
    ArchiveReadFile(const ArchiveReadFile&) = delete;
    ArchiveReadFile& operator=(const ArchiveReadFile&) = delete;

    bool IsOpen() const override { return m_Reader != nullptr; }
    bool Close() override;
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Write(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    // From the end the target is size - offset; a target at or past the size is refused.
    bool Seek(int64_t offset, FileOrigin origin) override;
    uint64_t Position() const override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() const override { return m_Node->size; }
    bool Flush() override { return true; }

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveStorageHeader::Node* m_Node;
    uint64_t m_Position = 0;
};

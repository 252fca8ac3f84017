#pragma once
// ArchiveStorageCreator writes an archive container in the current layout. The caller begins a
// block (chunks of a given size, or one stream), declares nodes and appends their bytes in order,
// then finalizes. Blocks info goes either at the end (data written straight behind a reserved
// header) or right after the header (data staged in "<path>.tmp" and copied behind the blob, with
// a CRC-32 of the uncompressed bytes). Only LZ4 compresses; other types are refused, and a chunk
// whose compressed form is not smaller is stored. A creator that fails or is destroyed before a
// successful Finalize deletes the archive and the temporary file it made. One thread drives it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Persistence/Archive/ArchiveStorageHeader.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"

class ArchiveStorageCreator
{
public:
    ArchiveStorageCreator() = default;
    ~ArchiveStorageCreator();
    ArchiveStorageCreator(const ArchiveStorageCreator&) = delete;
    ArchiveStorageCreator& operator=(const ArchiveStorageCreator&) = delete;

    bool Initialize(const std::string& archivePath, bool blocksInfoAtStart);

    bool BeginBlock(CompressionType type, CompressionLevel level, uint32_t chunkSize)
    {
        return BeginBlock(false, type, level, chunkSize);
    }
    bool BeginStreamBlock(CompressionType type, CompressionLevel level) { return BeginBlock(true, type, level, UINT32_MAX); }
    bool BeginBlock(bool stream, CompressionType type, CompressionLevel level, uint32_t chunkSize);

    // A node starting where the last declared node ends.
    bool AppendNode(const std::string& path, uint32_t flags, uint64_t size);
    bool AppendRawNode(const std::string& path, uint32_t flags, uint64_t offset, uint64_t size);
    bool AppendData(const std::string& path, uint32_t flags, const void* data, uint64_t size);
    bool AppendData(const void* data, uint64_t size);
    bool AppendDataFromFile(const std::string& sourcePath, const std::string& nodePath, uint32_t flags);

    // The CRC-32 of the uncompressed data with blocks info at the start, 0 at the end.
    bool Finalize(uint32_t* crc = nullptr);

    static uint64_t GetEstimatedHeaderSize(uint32_t nodeCount, uint64_t totalSize, uint32_t blockSize);

    const ArchiveStorageHeader::Header& GetHeader() const { return m_Header; }
    const ArchiveStorageHeader::BlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
    const ArchiveStorageHeader::DirectoryInfo& GetDirectoryInfo() const { return m_DirectoryInfo; }

private:
    bool CheckBlockIsInitialized();
    bool StoreCurrentBlock(bool finish);
    bool StoreChunk(const uint8_t* data, size_t size);
    bool StoreStream(const uint8_t* data, size_t size, bool finish);
    bool StoreDirectory();
    bool WriteOut(const void* data, uint64_t size);
    uint64_t LastNodeEnd() const;
    bool BlocksInfoAtEnd() const { return (m_Header.flags & ArchiveStorageHeader::kHeaderBlocksInfoAtEnd) != 0; }
    std::string TemporaryPath() const { return m_Path + ".tmp"; }
    void ReleaseCompressor();
    bool Fail(); // removes what this creator wrote; false
    void DeleteOutputs();

    std::string m_Path;
    FileAccessor m_Accessor;
    uint64_t m_WritePosition = 0;
    std::map<std::string, size_t> m_NodeIndices;
    ArchiveStorageHeader::Header m_Header;
    ArchiveStorageHeader::BlocksInfo m_BlocksInfo;
    ArchiveStorageHeader::DirectoryInfo m_DirectoryInfo;
    uint64_t m_TotalStoredSize = 0;
    uint32_t m_Crc = 0;
    CompressionLevel m_CompressionLevel = kCompressionLevelMaximum;
    uint64_t m_ChunkSize = 0;
    Compressor* m_Compressor = nullptr;
    void* m_CompressorStream = nullptr;
    std::vector<uint8_t> m_Pending;
    std::vector<uint8_t> m_Output;
    uint32_t m_CurrentBlockUncompressedSize = 0;
    uint32_t m_CurrentBlockStoredSize = 0;
    uint16_t m_CurrentBlockFlags = 0;
    bool m_BlockOpen = false;
    // Files this creator made, removed unless it finishes.
    bool m_CreatedArchive = false;
    bool m_CreatedTemporary = false;
    bool m_Finished = false;
};

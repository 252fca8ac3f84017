#pragma once
// The archive container: a header, a table of blocks (each compressed on its own, or stored) and
// a directory of named byte ranges ("nodes") of the uncompressed data, which is the concatenation
// of all blocks' uncompressed bytes. The current layout ("TavloFS") is read and written; the legacy
// "TavloWeb", "TavloRaw" and "TavloArchive" layouts are read only. Integers are big-endian, texts
// NUL-terminated, nothing is padded.
//
// All operations are static and stateless. Read results: 0 success, 1 a read or seek failed or
// came up short (stored counts larger than what is left count as short), -1 an unsupported
// signature or version or an inconsistent header. Writes return true only when every byte went out.
// Nothing here logs; callers turn the codes into messages.
#include <cstdint>
#include <string>
#include <vector>

class FileAccessor;
class IFile;

// The archive's bytes as the header code sees them: exact reads and writes at a current position
// over a file accessor or an open file (a memory file, an archive node). archiveStart is where the archive begins inside its file
// (every stored position counts from there); end bounds what stored counts may claim.
class ArchiveStream
{
public:
    ArchiveStream(FileAccessor& accessor, uint64_t archiveStart = 0, uint64_t end = UINT64_MAX);
    ArchiveStream(IFile& file, uint64_t archiveStart = 0, uint64_t end = UINT64_MAX);

    // Exactly size bytes, or false.
    bool Read(void* buffer, uint64_t size);
    // Up to size bytes without moving; the count read.
    uint64_t Peek(void* buffer, uint64_t size);
    bool Write(const void* data, uint64_t size);
    // To a position counted from the archive's start.
    bool Seek(uint64_t archivePosition);
    bool Skip(uint64_t size) { return Seek(Position() + size); }

    uint64_t Position() const { return m_Position - m_Start; }
    uint64_t ArchiveStart() const { return m_Start; }
    // Bytes from the position to the end bound (0 when past it).
    uint64_t Remaining() const { return m_End > m_Position ? m_End - m_Position : 0; }

private:
    bool RawRead(uint64_t position, uint64_t size, void* buffer, uint64_t* actual);

    FileAccessor* m_Accessor = nullptr;
    IFile* m_File = nullptr;
    uint64_t m_Start;
    uint64_t m_Position;
    uint64_t m_End;
};

class ArchiveStorageHeader
{
public:
    static constexpr const char* kSignature = "TavloFS";
    static constexpr const char* kSignatureWeb = "TavloWeb";
    static constexpr const char* kSignatureRaw = "TavloRaw";
    static constexpr const char* kSignatureArchive = "TavloArchive";
    static constexpr uint32_t kCurrentVersion = 6;
    // The longest signature with its terminator; nothing longer is read while probing.
    static constexpr uint32_t kMaxSignatureLength = 13;
    // The engine version string written into new archives.
    static const char* const kEngineRevision;

    enum HeaderFlags : uint32_t
    {
        kHeaderCompressionMask = 0x3F,
        kHeaderDirectoryInBlocksInfo = 0x40,
        kHeaderBlocksInfoAtEnd = 0x80,
        kHeaderWebSignature = 0x100 // written under "TavloWeb" in the current layout
    };
    enum BlockFlags : uint16_t
    {
        kBlockCompressionMask = 0x3F,
        kBlockStreamed = 0x40
    };
    enum NodeFlags : uint32_t
    {
        kNodeDirectory = 1,
        kNodeSerializedFile = 4
    };

    struct Header
    {
        std::string signature = kSignature;
        uint32_t version = kCurrentVersion;
        std::string engineVersion = "5.x.x";
        std::string engineRevision = kEngineRevision;
        uint64_t size = 0;
        uint32_t compressedBlocksInfoSize = 0;
        uint32_t uncompressedBlocksInfoSize = 0;
        uint32_t flags = 0;
    };

    struct StorageBlock
    {
        uint32_t uncompressedSize = 0;
        uint32_t compressedSize = 0;
        uint16_t flags = 0;

        int CompressionType() const { return flags & kBlockCompressionMask; }
        bool IsStream() const { return (flags & kBlockStreamed) != 0; }
    };

    struct BlocksInfo
    {
        uint8_t dataHash[16] = {};
        std::vector<StorageBlock> blocks;
    };

    struct Node
    {
        uint64_t offset = 0;
        uint64_t size = 0;
        uint32_t flags = 0;
        std::string path;
    };

    struct DirectoryInfo
    {
        std::vector<Node> nodes;
    };

    static bool IsArchiveFile(ArchiveStream& stream);
    static int ReadHeaderSignature(ArchiveStream& stream, Header& header);
    static int ReadHeader(ArchiveStream& stream, Header& header);
    static bool WriteHeader(ArchiveStream& stream, const Header& header);
    static int ReadBlocksInfo(ArchiveStream& stream, const Header& header, BlocksInfo& info);
    static bool WriteBlocksInfo(ArchiveStream& stream, const BlocksInfo& info);
    static int ReadDirectoryInfo(ArchiveStream& stream, const Header& header, DirectoryInfo& info);
    static bool WriteDirectoryInfo(ArchiveStream& stream, const DirectoryInfo& info);
    static int ReadHeaderAndBlocksInfo(ArchiveStream& stream, Header& header, BlocksInfo& info);
    static int ReadAll(ArchiveStream& stream, Header& header, BlocksInfo& blocks, DirectoryInfo& directory);

    static bool CanReadAll(const Header& header);
    static bool CanReadHeaderAndBlocksInfo(const Header& header);

    static uint64_t GetHeaderSize(const Header& header);
    static uint64_t GetBlocksInfoSize(const BlocksInfo& info);
    static uint64_t GetDirectoryInfoSize(const DirectoryInfo& info);
    static uint64_t GetBlocksInfoOffset(const Header& header);
    static uint64_t GetDataOffset(const Header& header);
    static uint64_t GetSizeRequiredToParseHeaderAndBlocksInfo(const Header& header);
};

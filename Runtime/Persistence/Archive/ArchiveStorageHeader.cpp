/*
 * Reads and writes an archive's header, blocks info and directory as big-endian fields and
 * computes where these parts lie. ReadHeaderSignature comes first, and the signature decides the
 * rest: ReadHeader, ReadBlocksInfo and ReadDirectoryInfo for the current layout,
 * ReadHeaderAndBlocksInfo or ReadAll for the others. Each call moves the ArchiveStream on, so
 * calls must follow the order of the fields. The int results are 0 for success, 1 when data runs
 * short or a count is implausible, and -1 when the layout is unsupported or invalid. The size
 * functions have to stay in step with the writers.
 */
#include "Runtime/Persistence/Archive/ArchiveStorageHeader.h"

#include <cstring>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/IFile.h"

const char* const ArchiveStorageHeader::kEngineRevision = "5.6.0f1";

// ---------------------------------------------------------------------------------------------
// ArchiveStream

ArchiveStream::ArchiveStream(FileAccessor& accessor, uint64_t archiveStart, uint64_t end)
    : m_Accessor(&accessor), m_Start(archiveStart), m_Position(archiveStart), m_End(end)
{
}

// Only a pointer is kept, so the file must outlive the stream. The position is held as an offset
// in the underlying file, while Seek takes one relative to archiveStart.
ArchiveStream::ArchiveStream(IFile& file, uint64_t archiveStart, uint64_t end)
    : m_File(&file), m_Start(archiveStart), m_Position(archiveStart), m_End(end)
{
}

bool ArchiveStream::RawRead(uint64_t position, uint64_t size, void* buffer, uint64_t* actual)
{
    *actual = 0;
    if (m_Accessor != nullptr)
        return m_Accessor->Read(position, size, buffer, actual);
    return m_File->Read(position, size, buffer, actual);
}

bool ArchiveStream::Read(void* buffer, uint64_t size)
{
    if (size == 0)
        return true;
    // A request beyond the end is refused before anything is read and leaves the position alone.
    // After a short read the position has moved by the bytes received.
    if (size > Remaining())
        return false;
    uint64_t actual = 0;
    const bool ok = RawRead(m_Position, size, buffer, &actual);
    m_Position += actual;
    return ok && actual == size;
}

// Looks ahead without moving the position. The request is cut to what remains, so the caller must
// compare the returned count with what it asked for; a failed read gives 0.
uint64_t ArchiveStream::Peek(void* buffer, uint64_t size)
{
    uint64_t actual = 0;
    if (size > Remaining())
        size = Remaining();
    if (size == 0 || !RawRead(m_Position, size, buffer, &actual))
        return 0;
    return actual;
}

bool ArchiveStream::Write(const void* data, uint64_t size)
{
    if (size == 0)
        return true;
    // Unlike reads, writes are not held against Remaining(), so a stream can extend what it writes
    // to.
    uint64_t actual = 0;
    const bool ok = m_Accessor != nullptr ? m_Accessor->Write(m_Position, size, data, &actual)
                                          : m_File->Write(m_Position, size, data, &actual);
    m_Position += actual;
    return ok && actual == size;
}

bool ArchiveStream::Seek(uint64_t archivePosition)
{
    // Written as a subtraction so that the check itself cannot overflow. With a start of 100,
    // archive position 5 becomes 105 in the file.
    if (archivePosition > UINT64_MAX - m_Start)
        return false;
    m_Position = m_Start + archivePosition;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Field reading and writing

namespace
{
bool ReadU16(ArchiveStream& s, uint16_t& value)
{
    uint8_t b[2];
    if (!s.Read(b, 2))
        return false;
    // The most significant byte comes first, so 01 02 reads as 258.
    value = uint16_t((b[0] << 8) | b[1]);
    return true;
}

bool ReadU32(ArchiveStream& s, uint32_t& value)
{
    uint8_t b[4];
    if (!s.Read(b, 4))
        return false;
    // The bytes are widened before shifting, since a plain byte promotes to int and a shift by 24
    // could reach its sign bit.
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
}

bool ReadU64(ArchiveStream& s, uint64_t& value)
{
    uint32_t high = 0, low = 0;
    if (!ReadU32(s, high) || !ReadU32(s, low))
        return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

// Texts are read a byte at a time up to their NUL; maxLength (terminator included) bounds probes.
bool ReadString(ArchiveStream& s, std::string& text, uint64_t maxLength = UINT64_MAX)
{
    text.clear();
    text.reserve(64);
    // A limit of 8 admits at most 7 characters. Reaching the limit without a NUL fails just like
    // running out of data, and the text then holds what was read so far.
    for (uint64_t i = 0; i < maxLength; ++i)
    {
        char c = 0;
        if (!s.Read(&c, 1))
            return false;
        if (c == 0)
            return true;
        text.push_back(c);
    }
    return false;
}

bool WriteU16(ArchiveStream& s, uint16_t value)
{
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    return s.Write(b, 2);
}

bool WriteU32(ArchiveStream& s, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return s.Write(b, 4);
}

bool WriteU64(ArchiveStream& s, uint64_t value)
{
    return WriteU32(s, uint32_t(value >> 32)) && WriteU32(s, uint32_t(value));
}

bool WriteString(ArchiveStream& s, const std::string& text)
{
    // The extra byte is the NUL at which ReadString stops, so a text with a NUL inside would come
    // back shortened.
    return s.Write(text.c_str(), text.size() + 1);
}

// A stored count is trusted only when that many records of at least minRecordSize bytes fit in
// what is left, so damaged or hostile data cannot drive a huge allocation.
bool CountFits(ArchiveStream& s, uint64_t count, uint64_t minRecordSize)
{
    // Dividing avoids the overflow that multiplying count by the record size could cause. With 100
    // bytes left and records of 21, a count of 4 passes and 5 does not.
    return count <= s.Remaining() / minRecordSize;
}

bool Is(const ArchiveStorageHeader::Header& header, const char* signature)
{
    return header.signature == signature;
}

// Legacy nodes carry no flags: files without extension and asset files are serialized files.
uint32_t LegacyNodeFlags(const std::string& path)
{
    const std::string extension = GetPathNameExtension(path);
    return extension.empty() || extension == "assets" || extension == "sharedAssets"
               ? ArchiveStorageHeader::kNodeSerializedFile
               : 0u;
}

int ReadLegacyDirectory(ArchiveStream& s, ArchiveStorageHeader::DirectoryInfo& info)
{
    uint32_t count = 0;
    if (!ReadU32(s, count))
        return 1;
    // The smallest record is the NUL of an empty path and two 32-bit numbers, 9 bytes.
    if (!CountFits(s, count, 9))
        return 1;
    info.nodes.assign(count, ArchiveStorageHeader::Node());
    for (ArchiveStorageHeader::Node& node : info.nodes)
    {
        uint32_t offset = 0, size = 0;
        if (!ReadString(s, node.path) || !ReadU32(s, offset) || !ReadU32(s, size))
            return 1;
        node.offset = offset;
        node.size = size;
        node.flags = LegacyNodeFlags(node.path);
    }
    return 0;
}

int ReadCurrentNodes(ArchiveStream& s, std::vector<ArchiveStorageHeader::Node>& nodes)
{
    uint32_t count = 0;
    if (!ReadU32(s, count))
        return 1;
    // Two 64-bit numbers, 32-bit flags and the NUL of an empty path make at least 21 bytes.
    if (!CountFits(s, count, 21))
        return 1;
    nodes.assign(count, ArchiveStorageHeader::Node());
    for (ArchiveStorageHeader::Node& node : nodes)
    {
        // This field order is shared with WriteDirectoryInfo; legacy records put the path first
        // and have no flags.
        if (!ReadU64(s, node.offset) || !ReadU64(s, node.size) || !ReadU32(s, node.flags) ||
            !ReadString(s, node.path))
            return 1;
    }
    return 0;
}

int ReadArchiveLayout(ArchiveStream& s, ArchiveStorageHeader::Header& header, ArchiveStorageHeader::BlocksInfo& blocks,
                      ArchiveStorageHeader::DirectoryInfo& directory)
{
    // Every position below counts from the archive's start, wherever it lies in its file.
    uint64_t base = 0;
    // The stream must stand right behind the signature, where the base is stored.
    if (!ReadU64(s, base) || !s.Seek(base))
        return 1;
    if (!ReadU32(s, header.version))
        return 1;
    if (header.version != 5)
        return -1;
    uint32_t directoryPosition = 0, dataOffset = 0;
    if (!ReadString(s, header.engineVersion) || !ReadString(s, header.engineRevision) || !s.Skip(16 + 8) ||
        !ReadU32(s, directoryPosition) || !s.Seek(base + directoryPosition) || !ReadU32(s, dataOffset))
        return 1;
    // This layout yields a data offset instead of a blocks info size. It is kept in these two
    // fields, and GetDataOffset returns it unchanged for this signature.
    header.compressedBlocksInfoSize = header.uncompressedBlocksInfoSize = dataOffset;
    header.flags = ArchiveStorageHeader::kHeaderDirectoryInBlocksInfo;
    if (const int result = ReadCurrentNodes(s, directory.nodes); result != 0)
        return result;

    uint32_t count = 0;
    if (!ReadU32(s, count))
        return 1;
    blocks.blocks.clear();
    if (count == 0)
        return 0;
    // Both tables have one entry more than there are blocks, the last marking the end. An entry
    // takes 8 bytes in the first table and 16 in the second. Widening before adding 1 keeps the
    // largest count from wrapping to 0.
    if (!CountFits(s, uint64_t(count) + 1, 8 + 16))
        return 1;
    std::vector<uint64_t> uncompressed(uint64_t(count) + 1);
    for (uint64_t& position : uncompressed)
    {
        if (!ReadU64(s, position))
            return 1;
    }
    blocks.blocks.assign(count, ArchiveStorageHeader::StorageBlock());
    uint64_t previous = 0;
    // Sizes are differences between neighbouring positions. For two blocks, uncompressed positions
    // 0, 100, 150 give 100 and 50, and stored positions 0, 60, 90 give 60 and 30. A stored size is
    // known only one round later, so the extra last round closes the final block.
    for (uint32_t i = 0; i <= count; ++i)
    {
        uint64_t position = 0;
        uint32_t type = 0, stream = 0;
        if (!ReadU64(s, position) || !ReadU32(s, type) || !ReadU32(s, stream))
            return 1;
        if (i > 0)
            blocks.blocks[i - 1].compressedSize = uint32_t(position - previous);
        if (i < count)
        {
            blocks.blocks[i].uncompressedSize = uint32_t(uncompressed[i + 1] - uncompressed[i]);
            blocks.blocks[i].flags = uint16_t((type & ArchiveStorageHeader::kBlockCompressionMask) |
                                              ((stream & 1) != 0 ? ArchiveStorageHeader::kBlockStreamed : 0));
        }
        previous = position;
    }
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ArchiveStorageHeader

bool ArchiveStorageHeader::IsArchiveFile(ArchiveStream& stream)
{
    std::string signature;
    // No terminator is required, so data that ends right behind a signature still matches. The
    // stream is left moved, and a caller that goes on to ReadHeaderSignature has to seek back
    // first.
    for (uint32_t i = 0; i < kMaxSignatureLength; ++i)
    {
        char c = 0;
        if (!stream.Read(&c, 1) || c == 0)
            break;
        signature.push_back(c);
    }
    return signature == kSignature || signature == kSignatureWeb || signature == kSignatureRaw ||
           signature == kSignatureArchive;
}

int ArchiveStorageHeader::ReadHeaderSignature(ArchiveStream& stream, Header& header)
{
    if (!ReadString(stream, header.signature, kMaxSignatureLength))
        return -1;
    if (Is(header, kSignatureArchive) || Is(header, kSignatureRaw))
    {
        header.flags = (header.flags & ~0x7Fu) | kHeaderDirectoryInBlocksInfo;
        return 0;
    }
    if (Is(header, kSignatureWeb))
    {
        header.flags &= ~0x7Fu;
        uint8_t version[4];
        // Version 6 behind the web signature means the current layout. The version is only peeked
        // at, so the next reader still finds it, and the signature is replaced so that later calls
        // take the path for the current layout.
        if (stream.Peek(version, 4) == 4 && version[0] == 0 && version[1] == 0 && version[2] == 0 && version[3] == 6)
        {
            header.signature = kSignature;
            header.flags |= kHeaderWebSignature;
        }
        return 0;
    }
    return Is(header, kSignature) ? 0 : -1;
}

int ArchiveStorageHeader::ReadHeader(ArchiveStream& stream, Header& header)
{
    // Expects ReadHeaderSignature to have run, which also renames a web signature where the
    // current layout applies.
    if (!Is(header, kSignature))
        return -1;
    if (!ReadU32(stream, header.version))
        return 1;
    // A newer version is refused before its fields are read, since their layout is not known here.
    if (header.version > kCurrentVersion)
        return -1;
    if (!ReadString(stream, header.engineVersion) || !ReadString(stream, header.engineRevision) ||
        !ReadU64(stream, header.size) || !ReadU32(stream, header.compressedBlocksInfoSize) ||
        !ReadU32(stream, header.uncompressedBlocksInfoSize) || !ReadU32(stream, header.flags))
        return 1;
    // Equal sizes are valid, as for blocks info stored uncompressed; a compressed size above the
    // uncompressed one is rejected.
    if (header.uncompressedBlocksInfoSize < header.compressedBlocksInfoSize)
        return -1;
    return 0;
}

bool ArchiveStorageHeader::WriteHeader(ArchiveStream& stream, const Header& header)
{
    // ReadHeader expects exactly this order after the signature, and GetHeaderSize counts these
    // bytes. A new field has to be added in all three places.
    return WriteString(stream, header.signature) && WriteU32(stream, header.version) &&
           WriteString(stream, header.engineVersion) && WriteString(stream, header.engineRevision) &&
           WriteU64(stream, header.size) && WriteU32(stream, header.compressedBlocksInfoSize) &&
           WriteU32(stream, header.uncompressedBlocksInfoSize) && WriteU32(stream, header.flags);
}

int ArchiveStorageHeader::ReadBlocksInfo(ArchiveStream& stream, const Header&, BlocksInfo& info)
{
    uint32_t count = 0;
    if (!stream.Read(info.dataHash, sizeof(info.dataHash)) || !ReadU32(stream, count))
        return 1;
    // Each block record is two 32-bit sizes and 16-bit flags, 10 bytes.
    if (!CountFits(stream, count, 10))
        return 1;
    info.blocks.assign(count, StorageBlock());
    for (StorageBlock& block : info.blocks)
    {
        if (!ReadU32(stream, block.uncompressedSize) || !ReadU32(stream, block.compressedSize) ||
            !ReadU16(stream, block.flags))
            return 1;
    }
    return 0;
}

bool ArchiveStorageHeader::WriteBlocksInfo(ArchiveStream& stream, const BlocksInfo& info)
{
    if (!stream.Write(info.dataHash, sizeof(info.dataHash)) || !WriteU32(stream, uint32_t(info.blocks.size())))
        return false;
    for (const StorageBlock& block : info.blocks)
    {
        if (!WriteU32(stream, block.uncompressedSize) || !WriteU32(stream, block.compressedSize) ||
            !WriteU16(stream, block.flags))
            return false;
    }
    return true;
}

int ArchiveStorageHeader::ReadDirectoryInfo(ArchiveStream& stream, const Header& header, DirectoryInfo& info)
{
    // The signature picks the record format. Directories under the archive signature are read
    // through ReadAll and refused here.
    if (Is(header, kSignatureRaw) || Is(header, kSignatureWeb))
        return ReadLegacyDirectory(stream, info);
    if (Is(header, kSignatureArchive))
        return -1;
    return ReadCurrentNodes(stream, info.nodes);
}

bool ArchiveStorageHeader::WriteDirectoryInfo(ArchiveStream& stream, const DirectoryInfo& info)
{
    if (!WriteU32(stream, uint32_t(info.nodes.size())))
        return false;
    for (const Node& node : info.nodes)
    {
        if (!WriteU64(stream, node.offset) || !WriteU64(stream, node.size) || !WriteU32(stream, node.flags) ||
            !WriteString(stream, node.path))
            return false;
    }
    return true;
}

int ArchiveStorageHeader::ReadHeaderAndBlocksInfo(ArchiveStream& stream, Header& header, BlocksInfo& info)
{
    if (!CanReadHeaderAndBlocksInfo(header))
        return -1;
    uint32_t headerSize = 0, countA = 0, countN = 0;
    if (!ReadU32(stream, header.version) || !ReadString(stream, header.engineVersion) ||
        !ReadString(stream, header.engineRevision))
        return 1;
    // The number of bytes to pass over depends on the version: from 4 on there are 20 more ahead
    // of the 4 skipped next.
    if (header.version >= 4 && !stream.Skip(16 + 4))
        return 1;
    if (!stream.Skip(4) || !ReadU32(stream, headerSize) || !ReadU32(stream, countA) || !ReadU32(stream, countN))
        return 1;
    header.compressedBlocksInfoSize = header.uncompressedBlocksInfoSize = headerSize;
    // Each of the countN entries is a pair of 32-bit sizes, 8 bytes.
    if (countA > countN || !CountFits(stream, countN, 8))
        return 1;
    uint32_t compressed = 0, uncompressed = 0;
    // Every pair is read to keep the stream in step, but only the last one outlives the loop and
    // describes the single block below. If countN is 0, both sizes stay 0.
    for (uint32_t i = 0; i < countN; ++i)
    {
        if (!ReadU32(stream, compressed) || !ReadU32(stream, uncompressed))
            return 1;
    }
    // Below version 2 no size is stored, and 0 stands for unknown in the offset functions.
    header.size = 0;
    if (header.version >= 2)
    {
        uint32_t size = 0;
        if (!ReadU32(stream, size))
            return 1;
        header.size = size;
    }
    if (header.version >= 3 && !stream.Skip(4))
        return 1;

    // With the flags cleared the blocks info does not count as lying at the end, so GetDataOffset
    // adds the header size. ReadAll depends on that.
    header.flags = 0;
    StorageBlock block;
    block.compressedSize = compressed;
    block.uncompressedSize = uncompressed;
    // All data forms one streamed block, with compression type 1 under the web signature and 0
    // under the raw one.
    block.flags = uint16_t(kBlockStreamed | (Is(header, kSignatureWeb) ? 1 : 0));
    info.blocks.assign(1, block);
    return 0;
}

int ArchiveStorageHeader::ReadAll(ArchiveStream& stream, Header& header, BlocksInfo& blocks, DirectoryInfo& directory)
{
    if (Is(header, kSignatureArchive))
        return ReadArchiveLayout(stream, header, blocks, directory);
    if (!Is(header, kSignatureRaw))
        return -1;
    if (const int result = ReadHeaderAndBlocksInfo(stream, header, blocks); result != 0)
        return result;
    // In the raw layout the directory stands where the data begins, which is the header size just
    // read.
    if (!stream.Seek(GetDataOffset(header)))
        return 1;
    return ReadLegacyDirectory(stream, directory);
}

bool ArchiveStorageHeader::CanReadAll(const Header& header)
{
    // Has to name the same signatures that ReadAll accepts.
    return Is(header, kSignatureArchive) || Is(header, kSignatureRaw);
}

bool ArchiveStorageHeader::CanReadHeaderAndBlocksInfo(const Header& header)
{
    // The raw signature is in this check and in CanReadAll. The current signature is in neither,
    // as it goes through ReadHeader.
    return Is(header, kSignatureWeb) || Is(header, kSignatureRaw);
}

uint64_t ArchiveStorageHeader::GetHeaderSize(const Header& header)
{
    // Archives written under the web signature in the current layout were laid out for a
    // nine-character signature: one byte more than the fields occupy. Readers must agree.
    const uint64_t versions = header.engineVersion.size() + header.engineRevision.size();
    // The 36 is the fixed 27 plus nine for the signature. Version texts of 5 and 7 characters give
    // 48.
    if ((header.flags & kHeaderWebSignature) != 0)
        return versions + 36;
    // The 27 covers the NULs of three texts and 24 bytes of numbers: version, archive size, two
    // blocks info sizes and flags. An eight-character signature with version texts of 5 and 7
    // gives 47.
    return header.signature.size() + versions + 27;
}

uint64_t ArchiveStorageHeader::GetBlocksInfoSize(const BlocksInfo& info)
{
    // The hash and the count take 20 bytes, then come 10 per block, so 3 blocks need 50.
    return 20 + 10 * uint64_t(info.blocks.size());
}

uint64_t ArchiveStorageHeader::GetDirectoryInfoSize(const DirectoryInfo& info)
{
    // The count takes 4 bytes, and each node 21 plus its path length without the NUL. One node
    // with a 10-character path gives 35.
    uint64_t size = 4;
    for (const Node& node : info.nodes)
        size += node.path.size() + 21;
    return size;
}

uint64_t ArchiveStorageHeader::GetBlocksInfoOffset(const Header& header)
{
    // Info at the end is found by counting back from the archive size: 1000 bytes with 70 of info
    // put it at 930. While the size is unknown, UINT64_MAX says that there is no offset to give.
    if ((header.flags & kHeaderBlocksInfoAtEnd) != 0)
        return header.size != 0 ? header.size - header.compressedBlocksInfoSize : UINT64_MAX;
    if (Is(header, kSignatureWeb) || Is(header, kSignatureRaw))
        return 9;
    return GetHeaderSize(header);
}

uint64_t ArchiveStorageHeader::GetDataOffset(const Header& header)
{
    if (Is(header, kSignatureArchive))
        return header.compressedBlocksInfoSize;
    // A 47-byte header and 70 bytes of info put the data at 117, or at 47 if the info is at the
    // end. In the web and raw layouts the stored size already covers the whole header, so the sum
    // starts from 0.
    uint64_t offset = Is(header, kSignature) ? GetHeaderSize(header) : 0;
    if ((header.flags & kHeaderBlocksInfoAtEnd) == 0)
        offset += header.compressedBlocksInfoSize;
    return offset;
}

uint64_t ArchiveStorageHeader::GetSizeRequiredToParseHeaderAndBlocksInfo(const Header& header)
{
    const bool atEnd = (header.flags & kHeaderBlocksInfoAtEnd) != 0;
    // The answer 0 means that the amount cannot be told, because the info is at the end of an
    // archive of unknown size.
    if (atEnd && header.size == 0)
        return 0;
    if (Is(header, kSignatureWeb) || Is(header, kSignatureRaw))
        return header.compressedBlocksInfoSize;
    // Info at the end is the last part, so everything up to the archive's end is needed.
    if (atEnd)
        return header.size;
    return GetHeaderSize(header) + header.compressedBlocksInfoSize;
}

/*
 * Checks how archive headers, block lists and directories are sized, written and parsed, with
 * in-memory bytes standing in for archives on disk. Header tests go through two helpers: one
 * serialises a header into bytes, the other parses bytes in the order a reader needs, signature
 * first. Each test builds its own memory files, so none depends on another. Parse codes mean 0 for
 * success, 1 for data that ends too early and -1 for contents that are refused.
 */
#include "Runtime/Persistence/Archive/ArchiveStorageHeader.h"
#include "Runtime/Persistence/FileSystem/MemoryFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Header = ArchiveStorageHeader;
using HeaderBytes = std::vector<uint8_t>;

// A memory file holding bytes, for reading them back as an archive stream.
struct MemoryBytes
{
    // An empty vector writes nothing, so the file starts at size 0 and can serve as a target for
    // writing.
    explicit MemoryBytes(const HeaderBytes& bytes = {}) : file(kMemFile, nullptr, kReadWritePermission)
    {
        if (!bytes.empty())
            file.Write(0, bytes.size(), bytes.data(), nullptr);
    }
    // The stream is given the size the file has at this call. To read back what was written, take
    // a new stream after the write.
    ArchiveStream Stream() { return ArchiveStream(file, 0, file.Size()); }
    HeaderBytes Contents()
    {
        HeaderBytes out(size_t(file.Size()));
        file.Read(0, out.size(), out.data(), nullptr);
        return out;
    }
    MemoryFile file;
};

HeaderBytes Written(const Header::Header& header)
{
    MemoryBytes memory;
    ArchiveStream stream = memory.Stream();
    EXPECT_TRUE(Header::WriteHeader(stream, header));
    return memory.Contents();
}

// Returns the first non-zero code. Both calls share one stream, so ReadHeader continues where the
// signature ended, and it is not reached when the signature is refused.
int ReadBack(const HeaderBytes& bytes, Header::Header& header)
{
    MemoryBytes memory(bytes);
    ArchiveStream stream = memory.Stream();
    const int signature = Header::ReadHeaderSignature(stream, header);
    return signature != 0 ? signature : Header::ReadHeader(stream, header);
}
} // namespace

TEST(ArchiveStorageHeader, SizesAndOffsets)
{
    Header::Header header;
    header.engineRevision = "5.6.0f1-abcde"; // 13 characters
    // 8 signature bytes with the terminator, 4 for the version, 6 and 14 for two terminated texts,
    // 8 for the size and 12 for the blob sizes and flags make 52.
    EXPECT_EQ(Header::GetHeaderSize(header), 52u);
    EXPECT_EQ(Written(header).size(), 52u);
    header.flags = Header::kHeaderWebSignature;
    EXPECT_EQ(Header::GetHeaderSize(header), 54u);

    EXPECT_EQ(Header::GetBlocksInfoSize(Header::BlocksInfo()), 20u);
    EXPECT_EQ(Header::GetDirectoryInfoSize(Header::DirectoryInfo()), 4u);
    Header::DirectoryInfo directory;
    directory.nodes.resize(2);
    directory.nodes[0].path = "abc";
    // A 4-byte count, then 20 fixed bytes per node plus its terminated path: 24 for "abc", 21 for
    // the empty path.
    EXPECT_EQ(Header::GetDirectoryInfoSize(directory), 4u + 24 + 21);

    header.flags = Header::kHeaderBlocksInfoAtEnd;
    header.compressedBlocksInfoSize = 40;
    // A blob at the end is located from the archive size, so size 0 gives no offset. With size
    // 1000 and a 40-byte blob it starts at 960.
    EXPECT_EQ(Header::GetBlocksInfoOffset(header), UINT64_MAX);
    EXPECT_EQ(Header::GetSizeRequiredToParseHeaderAndBlocksInfo(header), 0u);
    header.size = 1000;
    EXPECT_EQ(Header::GetBlocksInfoOffset(header), 960u);
    EXPECT_EQ(Header::GetDataOffset(header), 52u);
    EXPECT_EQ(Header::GetSizeRequiredToParseHeaderAndBlocksInfo(header), 1000u);
    header.flags = 0;
    // With the blob straight after the header, the data starts at 52 + 40 = 92.
    EXPECT_EQ(Header::GetDataOffset(header), 92u);
    EXPECT_EQ(Header::GetSizeRequiredToParseHeaderAndBlocksInfo(header), 92u);
}

TEST(ArchiveStorageHeader, HeaderRoundTripVersionsAndBlobSizes)
{
    struct Case
    {
        uint32_t version;
        uint32_t compressed;
        uint32_t uncompressed;
        int result;
    };
    // Version 7 is refused, and so is an uncompressed blob size below the compressed one (9
    // against 10). Equal sizes pass.
    const Case cases[] = {{0, 10, 10, 0}, {6, 10, 20, 0}, {6, 10, 10, 0}, {7, 10, 10, -1}, {6, 10, 9, -1}};
    for (const Case& c : cases)
    {
        Header::Header written;
        written.version = c.version;
        written.size = 0x123456789ull;
        written.compressedBlocksInfoSize = c.compressed;
        written.uncompressedBlocksInfoSize = c.uncompressed;
        written.flags = 0xC2;
        Header::Header read;
        // Cleared so that the signature checked below has to come from the bytes, not from a
        // default.
        read.signature.clear();
        EXPECT_EQ(ReadBack(Written(written), read), c.result) << c.version << " " << c.uncompressed;
        if (c.result == 0)
        {
            EXPECT_EQ(read.signature, "TavloFS");
            EXPECT_EQ(read.size, written.size);
            EXPECT_EQ(read.flags, 0xC2u);
            EXPECT_EQ(read.engineRevision, written.engineRevision);
        }
    }

    // Big-endian on disk.
    const HeaderBytes bytes = Written(Header::Header());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("TavloFS\0", 8));
    // The version follows the 8 signature bytes, so its lowest byte is the last of four, at index
    // 11.
    EXPECT_EQ(bytes[8 + 3], 6);

    // A "TavloWeb" signature followed by version 6 is the current layout.
    HeaderBytes web = bytes;
    web.erase(web.begin(), web.begin() + 8);
    const char webSignature[] = "TavloWeb";
    // Nine bytes replace eight: the terminator goes in too, as it ends the signature.
    web.insert(web.begin(), webSignature, webSignature + 9);
    Header::Header read;
    EXPECT_EQ(ReadBack(web, read), 0);
    EXPECT_EQ(read.signature, "TavloFS");
}

TEST(ArchiveStorageHeader, StoredCountsBeyondTheDataAreShortReads)
{
    // Regression: a stored count sized the record array before any record was read, so a few
    // damaged bytes could ask for gigabytes.
    HeaderBytes blocks(16, 0);
    // The count claims 0xFFFFFFFF blocks, yet three bytes remain, fewer than the two 4-byte sizes
    // of a single block.
    blocks.insert(blocks.end(), {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    MemoryBytes blockMemory(blocks);
    ArchiveStream blockStream = blockMemory.Stream();
    Header::BlocksInfo info;
    EXPECT_EQ(Header::ReadBlocksInfo(blockStream, Header::Header(), info), 1);
    EXPECT_TRUE(info.blocks.empty());

    MemoryBytes nodeMemory(HeaderBytes{0x10, 0, 0, 0, 'x'});
    ArchiveStream nodeStream = nodeMemory.Stream();
    Header::DirectoryInfo directory;
    EXPECT_EQ(Header::ReadDirectoryInfo(nodeStream, Header::Header(), directory), 1);
    EXPECT_TRUE(directory.nodes.empty());

    // Records that are all there parse, and round-trip.
    Header::BlocksInfo written;
    // The order is uncompressed size, compressed size, flags: the first block unpacks 50 bytes to
    // 100.
    written.blocks = {{100, 50, 2}, {7, 7, 0x40}};
    written.dataHash[3] = 9;
    MemoryBytes roundTrip;
    ArchiveStream out = roundTrip.Stream();
    ASSERT_TRUE(Header::WriteBlocksInfo(out, written));
    EXPECT_EQ(roundTrip.file.Size(), Header::GetBlocksInfoSize(written));
    ArchiveStream in = roundTrip.Stream();
    EXPECT_EQ(Header::ReadBlocksInfo(in, Header::Header(), info), 0);
    ASSERT_EQ(info.blocks.size(), 2u);
    EXPECT_EQ(info.blocks[0].compressedSize, 50u);
    EXPECT_EQ(info.blocks[1].flags, 0x40);
    EXPECT_EQ(info.dataHash[3], 9);
}

TEST(ArchiveStorageHeader, ProbingReadsAtMostOneSignature)
{
    // Regression: the probe read a text without limit, a byte at a time, from downloaded data.
    MemoryBytes junk(HeaderBytes(4096, 'A'));
    ArchiveStream stream = junk.Stream();
    EXPECT_FALSE(Header::IsArchiveFile(stream));
    EXPECT_LE(stream.Position(), uint64_t(Header::kMaxSignatureLength));

    const char* const signatures[] = {"TavloFS", "TavloWeb", "TavloRaw", "TavloArchive"};
    for (const char* signature : signatures)
    {
        MemoryBytes memory(HeaderBytes(signature, signature + strlen(signature) + 1));
        ArchiveStream probe = memory.Stream();
        EXPECT_TRUE(Header::IsArchiveFile(probe)) << signature;
    }
    MemoryBytes lower(HeaderBytes{'t', 'a', 'v', 'l', 'o', 'F', 'S', 0});
    ArchiveStream probe = lower.Stream();
    EXPECT_FALSE(Header::IsArchiveFile(probe));
}

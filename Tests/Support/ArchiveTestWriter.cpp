/*
 * Writes archive images byte by byte in three layouts, so that tests can feed a reader with known
 * content. Integers go out big-endian and strings end with a zero byte. Node offsets are running
 * sums of the sizes before them, so a directory and its data must list the nodes in the same
 * order. Fields whose value depends on later bytes are either computed ahead or written as 0 and
 * patched.
 */
#include "Tests/Support/ArchiveTestWriter.h"

#include "Runtime/Core/Compression/Tests/CompressionTestData.h"

namespace archivetest
{
namespace
{
// Highest byte first: 0x01020304 becomes 01 02 03 04.
void Put32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
void Put16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Put64(Bytes& out, uint64_t v)
{
    Put32(out, uint32_t(v >> 32));
    Put32(out, uint32_t(v));
}
void PutText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// One entry of the block list. The low bits of flags tell the coding: 0 plain, 1 LZMA, 2 LZ4, 3
// LZ4HC; 0x40 is added when one block holds the whole stream.
struct Block
{
    uint32_t uncompressed;
    Bytes stored;
    uint16_t flags;
};

// The stream kinds give one block even for empty data, while the chunked kinds give none. Chunks
// are coded independently: 10 bytes with a chunkSize of 4 become blocks of 4, 4 and 2. chunkSize
// must be above zero, or the loop would not advance.
std::vector<Block> EncodeBlocks(const Bytes& data, const CurrentOptions& options)
{
    std::vector<Block> blocks;
    if (options.kind == BlockKind::LzmaStream)
        return {{uint32_t(data.size()), LzmaEncode(data, options.lzmaLevel), 0x41}};
    if (options.kind == BlockKind::StoredStream)
        return {{uint32_t(data.size()), data, 0x40}};
    for (size_t at = 0; at < data.size(); at += options.chunkSize)
    {
        const Bytes chunk(data.begin() + at, data.begin() + std::min(data.size(), at + options.chunkSize));
        Block block{uint32_t(chunk.size()), chunk, 0};
        if (options.kind == BlockKind::Lz4Chunk)
            block = {uint32_t(chunk.size()), Lz4Encode(chunk), 2};
        else if (options.kind == BlockKind::Lz4HcChunk)
            block = {uint32_t(chunk.size()), Lz4HcEncode(chunk), 3};
        else if (options.kind == BlockKind::LzmaChunk)
            block = {uint32_t(chunk.size()), LzmaEncode(chunk, options.lzmaLevel), 1};
        blocks.push_back(block);
    }
    return blocks;
}
} // namespace

Bytes ConcatenateNodes(const std::vector<NodeData>& nodes)
{
    Bytes out;
    for (const NodeData& node : nodes)
        Append(out, node.data);
    return out;
}

Bytes LzmaEncode(const Bytes& data, int level)
{
    return compressiontest::LzmaCompress(data, false, level);
}

Bytes Lz4Encode(const Bytes& data)
{
    return compressiontest::Lz4Compress(data, false);
}

Bytes Lz4HcEncode(const Bytes& data)
{
    return compressiontest::Lz4Compress(data, true);
}

Bytes MakeText(size_t size, uint32_t seed)
{
    return compressiontest::MakeText(size, seed);
}

Bytes MakeRandom(size_t size, uint32_t seed)
{
    Bytes out(size);
    // The same seed gives the same bytes. The + 1 keeps seed 0 from starting at state 0, which the
    // shifts would never leave; from state 1 the first byte is 0x40.
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint8_t& b : out)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        b = uint8_t(state >> 24);
    }
    return out;
}

Bytes WriteCurrentArchive(const std::vector<NodeData>& nodes, const CurrentOptions& options)
{
    const Bytes data = ConcatenateNodes(nodes);
    const std::vector<Block> blocks = EncodeBlocks(data, options);

    Bytes blob(16, 0);
    Put32(blob, uint32_t(blocks.size()));
    for (const Block& block : blocks)
    {
        Put32(blob, block.uncompressed);
        Put32(blob, uint32_t(block.stored.size()));
        Put16(blob, block.flags);
    }
    Put32(blob, uint32_t(nodes.size()));
    uint64_t offset = 0;
    for (const NodeData& node : nodes)
    {
        // Offsets count in the unpacked data, so they don't change with the block coding.
        Put64(blob, offset);
        Put64(blob, node.data.size());
        Put32(blob, node.flags);
        PutText(blob, node.path);
        offset += node.data.size();
    }
    const Bytes storedBlob = options.blobCompression == 2 ? Lz4Encode(blob) : blob;

    Bytes storedData;
    for (const Block& block : blocks)
        Append(storedData, block.stored);

    Bytes header;
    PutText(header, "TavloFS");
    Put32(header, 6);
    PutText(header, "5.x.x");
    PutText(header, "test-revision");
    // Adds the fields still to come, the 8-byte total and three 4-byte values, since the total
    // covers them too. The texts and version take 32 bytes, so headerSize is 52.
    const uint64_t headerSize = header.size() + 8 + 12;
    Put64(header, headerSize + storedBlob.size() + storedData.size());
    Put32(header, uint32_t(storedBlob.size()));
    Put32(header, uint32_t(blob.size()));
    // Bit 0x80 announces that the block list comes after the data; it must agree with the order of
    // the two appends below.
    Put32(header, uint32_t(options.blobCompression) | 0x40 | (options.blobAtEnd ? 0x80 : 0));

    Bytes out = header;
    Append(out, options.blobAtEnd ? storedData : storedBlob);
    Append(out, options.blobAtEnd ? storedBlob : storedData);
    return out;
}

Bytes WriteLegacyWebOrRaw(const std::vector<NodeData>& nodes, bool web, uint32_t version)
{
    // The directory leads the data; node offsets count from the data's start, directory included.
    uint64_t directorySize = 4;
    for (const NodeData& node : nodes)
        directorySize += node.path.size() + 1 + 8;
    Bytes data;
    Put32(data, uint32_t(nodes.size()));
    uint64_t offset = directorySize;
    for (const NodeData& node : nodes)
    {
        PutText(data, node.path);
        Put32(data, uint32_t(offset));
        Put32(data, uint32_t(node.data.size()));
        offset += node.data.size();
    }
    for (const NodeData& node : nodes)
        Append(data, node.data);

    Bytes stored = data;
    if (web)
    {
        const Bytes coded = LzmaEncode(data);
        // Splits the coded bytes after the 5 LZMA property bytes to fit the 8-byte size between
        // them and the stream.
        stored.assign(coded.begin(), coded.begin() + 5);
        Put64(stored, data.size()); // the size field the reader skips
        stored.insert(stored.end(), coded.begin() + 5, coded.end());
    }

    Bytes header;
    PutText(header, web ? "TavloWeb" : "TavloRaw");
    Put32(header, version);
    PutText(header, "2.x.x");
    PutText(header, "legacy");
    if (version >= 4)
    {
        header.insert(header.end(), 16, 0xAB);
        Put32(header, 0);
    }
    Put32(header, 0);
    const size_t headerSizeAt = header.size();
    Put32(header, 0); // patched below
    Put32(header, 1);
    // Two pairs of sizes follow, and the last one holds the real stored and unpacked sizes.
    Put32(header, 2);
    Put32(header, 7); // an earlier pair is not kept
    Put32(header, 9);
    Put32(header, uint32_t(stored.size()));
    Put32(header, uint32_t(data.size()));
    if (version >= 2)
        Put32(header, 0); // total size, patched below
    if (version >= 3)
        Put32(header, 0);
    // Taken once every field is in place, as the version decides how many there are.
    const uint32_t headerSize = uint32_t(header.size());
    for (int i = 0; i < 4; ++i)
        header[headerSizeAt + i] = uint8_t(headerSize >> (24 - 8 * i));
    if (version >= 2)
    {
        const uint32_t total = uint32_t(header.size() + stored.size());
        // From version 3 on, another 4-byte field follows the total, so it sits 8 bytes before the
        // header's end instead of 4.
        const size_t at = header.size() - (version >= 3 ? 8 : 4);
        for (int i = 0; i < 4; ++i)
            header[at + i] = uint8_t(total >> (24 - 8 * i));
    }
    Bytes out = header;
    Append(out, stored);
    return out;
}

Bytes WriteLegacyArchive(const std::vector<NodeData>& nodes, uint32_t version, uint32_t chunkSize)
{
    const Bytes data = ConcatenateNodes(nodes);
    Bytes out;
    PutText(out, "TavloArchive");
    const uint64_t base = 32; // leaves a gap after the base field
    Put64(out, base);
    out.resize(base, 0xEE);
    Put32(out, version);
    PutText(out, "3.x.x");
    PutText(out, "legacy-archive");
    out.insert(out.end(), 16 + 8, 0x5A);
    // Counts from base, past this field and a 4-byte gap. Here 49 bytes precede the field, so the
    // value is 57 and the directory starts at byte 89.
    const uint32_t directoryPosition = uint32_t(out.size() - base + 4 + 4);
    Put32(out, directoryPosition);
    out.resize(base + directoryPosition, 0);

    Bytes directory;
    Put32(directory, 0); // data offset, patched below
    Put32(directory, uint32_t(nodes.size()));
    uint64_t offset = 0;
    for (const NodeData& node : nodes)
    {
        Put64(directory, offset);
        Put64(directory, node.data.size());
        Put32(directory, node.flags);
        PutText(directory, node.path);
        offset += node.data.size();
    }
    // Rounds up: 10 bytes in chunks of 4 make 3, and the tables then hold the 4 bounds 0, 4, 8 and
    // 10. Both tables carry the same bounds because the data is stored unpacked.
    const uint32_t count = uint32_t((data.size() + chunkSize - 1) / chunkSize);
    Put32(directory, count);
    if (count > 0)
    {
        for (uint32_t i = 0; i <= count; ++i)
            Put64(directory, std::min<uint64_t>(uint64_t(i) * chunkSize, data.size()));
        for (uint32_t i = 0; i <= count; ++i)
        {
            Put64(directory, std::min<uint64_t>(uint64_t(i) * chunkSize, data.size()));
            Put32(directory, 0);
            Put32(directory, 0);
        }
    }
    // Counts from the very start of the output, unlike directoryPosition, and needs the directory
    // at its full length.
    const uint32_t dataOffset = uint32_t(out.size() + directory.size());
    for (int i = 0; i < 4; ++i)
        directory[i] = uint8_t(dataOffset >> (24 - 8 * i));
    Append(out, directory);
    Append(out, data);
    return out;
}
} // namespace archivetest

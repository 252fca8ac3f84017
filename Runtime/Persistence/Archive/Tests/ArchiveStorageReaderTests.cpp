/*
 * Writes archives in the current and legacy layouts to a temporary folder or a memory file system,
 * opens them with ArchiveStorageReader and compares what it reads with the node data that went in.
 * Most tests follow one path: build nodes, serialise them, open the result through OpenedReader,
 * then read ranges of the concatenated data through ReadRange. Damage tests patch bytes at
 * computed offsets and expect a code or a short read instead of a large allocation. A successful
 * Initialize leaves one storage use, which has to be given back before the reader's last reference
 * goes.
 */
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

using archivetest::Bytes;
using archivetest::NodeData;
using archivetest::BlockKind;
using archivetest::CurrentOptions;
using archivetest::ConcatenateNodes;
using archivetest::WriteCurrentArchive;
using archivetest::WriteLegacyWebOrRaw;
using archivetest::WriteLegacyArchive;
using archivetest::MakeText;
using archivetest::MakeRandom;

namespace
{
void WriteBytesFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Releases the reader's storage use and the creator's reference.
struct OpenedReader
{
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile);
    int result = 0;
    // Initialize runs in the constructor, so a test that expects log lines must create its
    // LogCapture before this object.
    OpenedReader(const std::string& path, uint64_t offset = 0) { result = reader->Initialize(path.c_str(), offset); }
    ~OpenedReader()
    {
        // A storage use exists only after Initialize returned 0. After a failure just the
        // creator's reference is released.
        if (result == 0)
            reader->MakeStorageUnused();
        reader->Release();
    }
    ArchiveStorageReader* operator->() const { return reader; }
};

// Returns the bytes actually delivered, so a short read shows up as a shorter vector. The reader's
// own verdict goes to ok, because a read can succeed with no bytes.
Bytes ReadRange(ArchiveStorageReader& reader, uint64_t position, uint64_t size, bool* ok = nullptr)
{
    Bytes out(static_cast<size_t>(size));
    uint64_t got = 0;
    const bool result = reader.Read(position, size, out.data(), &got);
    if (ok)
        *ok = result;
    // Cut to the delivered length; otherwise the zeros the buffer was filled with would look like
    // data.
    out.resize(size_t(got));
    return out;
}

// The four nodes add up to 140001 bytes. That is no multiple of the chunk sizes used with them, so
// the last chunk is partial: with 32768 there are four full chunks and one of 8929 bytes. The
// empty node covers a directory entry without data, and the last node stays text in the random set
// too.
std::vector<NodeData> SampleNodes(bool random)
{
    return {{"CAB-a/first", random ? MakeRandom(50000, 1) : MakeText(50000, 1)},
            {"CAB-a/second.resS", random ? MakeRandom(20000, 2) : MakeText(20000, 2), 0},
            {"CAB-a/empty", {}},
            {"CAB-a/third", MakeText(70001, 3)}};
}

class ArchiveStorageReaderTest : public TemporaryFolderTest
{
};
} // namespace

TEST_F(ArchiveStorageReaderTest, EveryLayoutReadsItsNodesBack)
{
    struct Case
    {
        BlockKind kind;
        uint32_t chunk;
        int blob;
        bool atEnd;
    };
    const Case cases[] = {
        {BlockKind::Lz4Chunk, 32768, 0, false}, {BlockKind::Lz4Chunk, 65536, 2, true},
        {BlockKind::LzmaChunk, 50000, 2, false}, {BlockKind::Stored, 7168, 0, true},
        {BlockKind::LzmaStream, 0, 0, true},      {BlockKind::StoredStream, 0, 2, false},
    };
    // Text and random bytes each go through all six layouts, so both well and badly compressible
    // data are covered.
    for (bool random : {false, true})
    {
        const std::vector<NodeData> nodes = SampleNodes(random);
        const Bytes data = ConcatenateNodes(nodes);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << int(c.kind) << " chunk " << c.chunk << " blob " << c.blob
                                            << " end " << c.atEnd << " random " << random);
            CurrentOptions options;
            options.kind = c.kind;
            options.chunkSize = c.chunk;
            options.blobCompression = c.blob;
            options.blobAtEnd = c.atEnd;
            const std::string path = m_Folder.PathOf("archive");
            WriteBytesFile(path, WriteCurrentArchive(nodes, options));

            OpenedReader reader(path);
            ASSERT_EQ(reader.result, 0);
            EXPECT_TRUE(reader->IsDirectoryComplete());
            EXPECT_EQ(reader->GetUncompressedSize(), data.size());
            // Of the kinds listed, LzmaStream alone counts as having stream blocks; StoredStream
            // is one unchunked run too, but reports false.
            EXPECT_EQ(reader->HasStreamBlocks(), c.kind == BlockKind::LzmaStream);
            ASSERT_EQ(reader->GetDirectoryInfo().nodes.size(), nodes.size());
            for (const NodeData& node : nodes)
            {
                const ArchiveStorageHeader::Node* found = reader->FindNode(node.path.c_str());
                ASSERT_NE(found, nullptr) << node.path;
                EXPECT_EQ(found->flags, node.flags);
                if (found->size != 0)
                {
                    EXPECT_TRUE(ReadRange(*reader.reader, found->offset, found->size) == node.data) << node.path;
                }
            }
            // One read spanning every block, then the edges.
            EXPECT_TRUE(ReadRange(*reader.reader, 1, data.size()) == Bytes(data.begin() + 1, data.end()));
            bool ok = true;
            // A read that starts at the end of the data fails, while a read of zero bytes
            // succeeds.
            EXPECT_TRUE(ReadRange(*reader.reader, data.size(), 1, &ok).empty());
            EXPECT_FALSE(ok);
            EXPECT_TRUE(ReadRange(*reader.reader, 0, 0, &ok).empty());
            EXPECT_TRUE(ok);
        }
    }
}

TEST_F(ArchiveStorageReaderTest, StreamReadBackwardsDecodesAgainAndIdleStorageDropsItsCache)
{
    const std::vector<NodeData> nodes = {{"big", MakeText(400000, 9)}};
    CurrentOptions options;
    options.kind = BlockKind::LzmaStream;
    const std::string path = m_Folder.PathOf("stream");
    WriteBytesFile(path, WriteCurrentArchive(nodes, options));
    OpenedReader reader(path);
    ASSERT_EQ(reader.result, 0);
    const Bytes& data = nodes[0].data;
    // The order of the three reads matters. The first moves the decoder far into the stream, the
    // second goes back before it, and the third starts at 71000, exactly where the second ended.
    EXPECT_TRUE(ReadRange(*reader.reader, 300000, 5000) == Bytes(data.begin() + 300000, data.begin() + 305000));
    EXPECT_TRUE(ReadRange(*reader.reader, 1000, 70000) == Bytes(data.begin() + 1000, data.begin() + 71000));
    EXPECT_TRUE(ReadRange(*reader.reader, 71000, 10) == Bytes(data.begin() + 71000, data.begin() + 71010));
    EXPECT_GE(reader->GetCachedBlockCount(), 1u);

    // Uses are counted: this raises the count to two, so the first release below leaves one and
    // the cache must survive it.
    ASSERT_TRUE(reader->MakeStorageUsed());
    reader->MakeStorageUnused();
    EXPECT_GE(reader->GetCachedBlockCount(), 1u);
    reader->MakeStorageUnused(); // the use Initialize left: idle now
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
    ASSERT_TRUE(reader->MakeStorageUsed()); // reopens for the fixture's release
    EXPECT_TRUE(ReadRange(*reader.reader, 5, 5) == Bytes(data.begin() + 5, data.begin() + 10));
}

TEST_F(ArchiveStorageReaderTest, LegacyLayouts)
{
    const std::vector<NodeData> nodes = {
        {"level0", MakeText(3000, 1)}, {"a.assets", MakeText(100, 2)}, {"b.sharedAssets", MakeText(10, 3)},
        {"c.Assets", MakeText(20, 4)}, {"d.resource", MakeText(5000, 5)}};
    // In node order: the extensionless name and the two lower-case asset extensions get 4, while
    // "c.Assets" gets 0 because the match is case-sensitive. The resource file gets 0 as well.
    const uint32_t expectedFlags[] = {4, 4, 4, 0, 0};

    // "TavloRaw", at the start of its file and 100 bytes into a larger one.
    const Bytes raw = WriteLegacyWebOrRaw(nodes, false, 3);
    for (uint64_t offset : {0u, 100u})
    {
        // Filler in front of the archive shows that positions are taken relative to the offset
        // given to Initialize, not to the start of the file.
        Bytes file(offset, 0x77);
        file.insert(file.end(), raw.begin(), raw.end());
        const std::string path = m_Folder.PathOf("raw");
        WriteBytesFile(path, file);
        OpenedReader reader(path, offset);
        ASSERT_EQ(reader.result, 0) << offset;
        ASSERT_TRUE(reader->IsDirectoryComplete());
        ASSERT_EQ(reader->GetDirectoryInfo().nodes.size(), nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const ArchiveStorageHeader::Node& node = reader->GetDirectoryInfo().nodes[i];
            EXPECT_EQ(node.path, nodes[i].path);
            EXPECT_EQ(node.flags, expectedFlags[i]) << node.path;
            EXPECT_TRUE(ReadRange(*reader.reader, node.offset, node.size) == nodes[i].data) << node.path;
        }
    }

    // "TavloArchive": version 5 reads, 4 is refused with the header message; also inside a file.
    for (uint64_t offset : {0u, 100u})
    {
        Bytes file(offset, 0x55);
        const Bytes archive = WriteLegacyArchive(nodes, 5, 1000);
        file.insert(file.end(), archive.begin(), archive.end());
        const std::string path = m_Folder.PathOf("archive5");
        WriteBytesFile(path, file);
        OpenedReader reader(path, offset);
        ASSERT_EQ(reader.result, 0) << offset;
        EXPECT_EQ(reader->GetHeader().flags, 0x40u);
        // The nodes hold 3000 + 100 + 10 + 20 + 5000 = 8130 bytes, which makes eight blocks of
        // 1000 and one of 130.
        EXPECT_EQ(reader->GetBlocksInfo().blocks.size(), 9u);
        const ArchiveStorageHeader::Node* node = reader->FindNode("d.resource");
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(ReadRange(*reader.reader, node->offset, node->size) == nodes[4].data);
    }
    const std::string old = m_Folder.PathOf("archive4");
    WriteBytesFile(old, WriteLegacyArchive(nodes, 4, 1000));
    {
        // Has to exist before the reader, whose constructor already logs the message.
        LogCapture log;
        OpenedReader reader(old);
        EXPECT_EQ(reader.result, -1);
        ASSERT_EQ(log.Count(), 1u);
        // rfind with position 0 can match at the start alone, so this is a prefix test: text after
        // the path is left open.
        EXPECT_EQ(log.Lines()[0].text.rfind("Unable to read header from archive file: " + old, 0), 0u);
    }
    const std::string empty = m_Folder.PathOf("archive-empty");
    // An archive without nodes still opens; it just has no blocks.
    WriteBytesFile(empty, WriteLegacyArchive({}, 5, 1000));
    OpenedReader none(empty);
    ASSERT_EQ(none.result, 0);
    EXPECT_TRUE(none->GetBlocksInfo().blocks.empty());
    EXPECT_EQ(none->GetHeader().flags, 0x40u);
}

TEST_F(ArchiveStorageReaderTest, WebDirectoryIsKnownOnceTheDataHoldsIt)
{
    const std::vector<NodeData> nodes = {{"CAB-web/one", MakeText(20000, 1)}, {"CAB-web/two.resS", MakeText(9, 2)}};
    const std::string path = m_Folder.PathOf("web");
    WriteBytesFile(path, WriteLegacyWebOrRaw(nodes, true, 4));
    for (uint64_t firstRead : {4096u, 3u})
    {
        OpenedReader reader(path);
        ASSERT_EQ(reader.result, 0);
        // In this layout the directory is part of the compressed stream, so opening the archive
        // does not reveal it. It becomes known as reads decode the data.
        EXPECT_FALSE(reader->IsDirectoryComplete());
        EXPECT_TRUE(reader->HasStreamBlocks());
        // Small reads from the start accumulate until the directory parses.
        for (uint64_t position = 0; !reader->IsDirectoryComplete() && position < 200; position += firstRead)
            ASSERT_EQ(ReadRange(*reader.reader, position, firstRead).size(), firstRead);
        ASSERT_TRUE(reader->IsDirectoryComplete()) << firstRead;
        const ArchiveStorageHeader::Node* node = reader->FindNode("CAB-web/one");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->flags, 4u);
        EXPECT_TRUE(ReadRange(*reader.reader, node->offset, node->size) == nodes[0].data);
        // Flags are derived from the name here as well: the ".resS" node gets 0, the one without
        // an extension 4.
        EXPECT_EQ(reader->FindNode("CAB-web/two.resS")->flags, 0u);
    }
}

TEST_F(ArchiveStorageReaderTest, ReadFileSeekReadAndEnumerate)
{
    // The order matters for the listing below: "a/w" and "a/.hidden~" come after "b/z", apart from
    // the first two "a/" nodes. The nodes start at 0, 100, 150, 157 and 167, and the data ends at
    // 168.
    const std::vector<NodeData> nodes = {{"a/x", MakeText(100, 1)}, {"a/y", MakeText(50, 2)}, {"b/z", MakeText(7, 3)},
                                         {"a/w", MakeText(10, 4)}, {"a/.hidden~", MakeText(1, 5)}};
    CurrentOptions options;
    // Small enough that "a/y", at 100 to 150, crosses the block boundary at 128.
    options.chunkSize = 64;
    const std::string path = m_Folder.PathOf("nodes");
    WriteBytesFile(path, WriteCurrentArchive(nodes, options));
    OpenedReader reader(path);
    ASSERT_EQ(reader.result, 0);

    std::vector<FileEntryInfo> listed;
    EXPECT_TRUE(reader->Enumerate("a/", &listed, 0));
    // Just the two nodes in front of "b/z" are listed, although the later "a/w" and "a/.hidden~"
    // share the prefix.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].path, "a/x");
    EXPECT_EQ(listed[1].path, "a/y");
    EXPECT_FALSE(reader->Enumerate("", nullptr, 0));
    listed.clear();
    reader->Enumerate("", &listed, kFileEnumerationSkipSystem);
    // One of the five nodes is skipped as a system file. The count is checked, not which one it
    // was.
    EXPECT_EQ(listed.size(), 4u);
    listed.clear();
    reader->Enumerate("", &listed, kFileEnumerationSkipFiles);
    EXPECT_TRUE(listed.empty());

    ArchiveReadFile y(reader.reader, reader->FindNode("a/y"));
    // An open file holds its own reference, which keeps the reader alive until the file is closed.
    EXPECT_EQ(reader->GetRefCount(), 2u);
    EXPECT_FALSE(y.Seek(0, kFileOriginEnd));
    // From the end, the offset counts backwards: 1 in a 50-byte node gives position 49, the last
    // byte. An offset of 0 would land on the end itself and is refused.
    EXPECT_TRUE(y.Seek(1, kFileOriginEnd));
    EXPECT_EQ(y.Position(), 49u);
    uint8_t byte = 0;
    uint64_t got = 0;
    EXPECT_TRUE(y.Read(1, &byte, &got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(byte, nodes[1].data[49]);
    // Node position 50 is archive position 150, still below 168, so the read succeeds with no
    // bytes. Position 51 lies past the node and fails.
    EXPECT_TRUE(y.Read(50, 1, &byte, &got)); // at the node's end, inside the data
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(y.Read(51, 1, &byte, &got));
    EXPECT_FALSE(y.Write(0, 1, &byte, &got));

    ArchiveReadFile last(reader.reader, reader->FindNode("a/.hidden~"));
    // This node is the last byte of the archive, so its end is position 168, the end of all data.
    // Here the read fails, unlike the one at the end of "a/y".
    EXPECT_FALSE(last.Read(1, 1, &byte, &got)); // at the end of the data
    EXPECT_TRUE(last.Close());
    EXPECT_FALSE(last.IsOpen());
    y.Close();
    // Both files have given back their references, which leaves the creator's.
    EXPECT_EQ(reader->GetRefCount(), 1u);
}

TEST_F(ArchiveStorageReaderTest, DamagedArchivesFailWithACode)
{
    const std::vector<NodeData> nodes = {{"n", MakeText(3000, 1)}, {"m", MakeRandom(500, 2)}};
    CurrentOptions options;
    options.chunkSize = 1024;
    const Bytes good = WriteCurrentArchive(nodes, options);
    const std::string path = m_Folder.PathOf("damaged");
    LogCapture log; // header messages are expected here

    // Every single-bit flip of the header and blob, and every truncation: a code or data, never a
    // crash or a huge allocation.
    for (size_t i = 0; i < good.size(); i += (i < 160 ? 1 : 61))
    {
        for (int variant = 0; variant < 2; ++variant)
        {
            Bytes bad = good;
            // One bit per visited byte, chosen by the position: byte 10 has bit 2 flipped. The
            // step of 61 is odd, so the chosen bit keeps changing in the data part too.
            if (variant == 0)
                bad[i] ^= uint8_t(1u << (i % 8));
            else
                bad.resize(i);
            WriteBytesFile(path, bad);
            OpenedReader reader(path);
            // Refusing the file is a valid outcome. An archive that still opens has to get through
            // a read as well.
            if (reader.result != 0)
                continue;
            // The size comes from damaged data and may be enormous, so the test caps its own
            // buffer at 1 MiB.
            Bytes all(size_t(std::min<uint64_t>(reader->GetUncompressedSize(), 1 << 20)));
            uint64_t got = 0;
            reader->Read(0, all.size(), all.data(), &got);
            EXPECT_LE(got, all.size());
        }
    }

    // Hand-made damage: a blob claiming more than the file, and blocks past the recorded size.
    options.blobCompression = 2;
    const Bytes packed = WriteCurrentArchive(nodes, options);
    struct Patch
    {
        size_t at;
        std::vector<uint8_t> bytes;
        int result;
    };
    // Offset 32: the signature with its terminator, the version and the two texts. The 8-byte
    // archive size is stored here, followed by the compressed blob size at 40 and the uncompressed
    // one at 44.
    const size_t sizeAt = 8 + 4 + 6 + 14;
    const Patch patches[] = {
        {sizeAt + 8, {0x7F, 0xFF, 0xFF, 0xF0}, 1},  // compressed blob size
        {sizeAt, {0, 0, 0, 0, 0, 0, 0, 100}, -1},   // archive size smaller than its blocks
    };
    for (const Patch& patch : patches)
    {
        Bytes bad = packed;
        std::copy(patch.bytes.begin(), patch.bytes.end(), bad.begin() + ptrdiff_t(patch.at));
        // The uncompressed size at 44 gets the same value. Left small, it would be below the
        // compressed size, and the header would be refused with -1 before the missing data could
        // give 1.
        if (patch.at == sizeAt + 8)
            std::copy(patch.bytes.begin(), patch.bytes.end(), bad.begin() + ptrdiff_t(patch.at + 4));
        WriteBytesFile(path, bad);
        OpenedReader reader(path);
        EXPECT_EQ(reader.result, patch.result) << patch.at;
    }
}

TEST_F(ArchiveStorageReaderTest, BlockSizesTheStreamCannotHoldAllocateNothing)
{
    // An archive whose header records size 0 had its blocks bounded by nothing: a 166-byte file
    // passed Initialize and its first read asked for 4 GiB.
    const std::vector<NodeData> nodes = {{"n", MakeText(100, 1)}};
    const Bytes good = WriteCurrentArchive(nodes, CurrentOptions());
    // Header: signature, version and two texts (32 bytes), then size (8), blob sizes and flags (12);
    // the blob: hash (16), block count, then each block's sizes and flags.
    const size_t sizeAt = 32, blockAt = 52 + 16 + 4;
    const struct
    {
        // Same order as on disk, uncompressed size first. The cases make the compressed size huge
        // alone, then both, then use 256 MiB, which is still twice the ceiling below.
        uint32_t uncompressed, compressed;
    } cases[] = {{100, 0xFFFFFFF0u}, {0xFFFFFFF0u, 0xFFFFFFF0u}, {100, 0x10000000u}};
    const std::string path = m_Folder.PathOf("damaged");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.uncompressed << " from " << c.compressed);
        Bytes bad = good;
        // An archive size of 0 takes away the limit the blocks would otherwise be checked against.
        std::fill(bad.begin() + ptrdiff_t(sizeAt), bad.begin() + ptrdiff_t(sizeAt + 8), 0);
        for (int i = 0; i < 4; ++i)
        {
            // Big-endian, highest byte first: 0x10000000 is stored as 10 00 00 00.
            bad[blockAt + size_t(i)] = uint8_t(c.uncompressed >> (24 - 8 * i));
            bad[blockAt + 4 + size_t(i)] = uint8_t(c.compressed >> (24 - 8 * i));
        }
        WriteBytesFile(path, bad);
        // The ceiling is 128 MiB. The test's own buffer takes 100 bytes, so a failure to allocate
        // would come from a size taken out of the archive. The returned number tells the outcomes
        // apart: 1 for not opened, 2 for a wrong read.
        const int result = RunUnderAddressSpaceCeiling(size_t(128) << 20,
                                                       [&]
                                                       {
                                                           OpenedReader reader(path);
                                                           if (reader.result != 0)
                                                               return 1;
                                                           bool ok = false;
                                                           const Bytes read = ReadRange(*reader.reader, 0, 100, &ok);
                                                           // The stored bytes are missing: a short read, as for an
                                                           // archive still downloading.
                                                           return ok && read.empty() ? 0 : 2;
                                                       });
        EXPECT_EQ(0, result);
    }
}

TEST_F(ArchiveStorageReaderTest, AStreamBlockDictionaryIsNoLargerThanTheBlock)
{
    // An LZMA block's property bytes named a 3.5 GiB dictionary, allocated before decoding.
    const std::vector<NodeData> nodes = {{"n", MakeText(30000, 4)}};
    CurrentOptions options;
    options.kind = BlockKind::LzmaStream;
    Bytes bytes = WriteCurrentArchive(nodes, options);
    const std::string path = m_Folder.PathOf("huge-dictionary");
    WriteBytesFile(path, bytes);
    uint64_t stored = 0;
    {
        // This first open only learns the stored size of the block. The scope closes the reader
        // before the file is written again.
        OpenedReader reader(path);
        ASSERT_EQ(0, reader.result);
        ASSERT_EQ(1u, reader->GetBlocksInfo().blocks.size());
        stored = reader->GetBlocksInfo().blocks[0].compressedSize;
    }
    // The data follows the blob: the block's five property bytes start it.
    const size_t properties = bytes.size() - size_t(stored);
    const uint32_t huge = 0xE0000000u;
    // In LZMA properties the first byte holds the coding parameters and the next four the
    // dictionary size, lowest byte first, so 0xE0 ends up in the last of them.
    for (int i = 0; i < 4; ++i)
        bytes[properties + 1 + size_t(i)] = uint8_t(huge >> (8 * i));
    WriteBytesFile(path, bytes);
    const Bytes expected = ConcatenateNodes(nodes);
    const int result = RunUnderAddressSpaceCeiling(size_t(128) << 20,
                                                   [&]
                                                   {
                                                       OpenedReader reader(path);
                                                       if (reader.result != 0)
                                                           return 1;
                                                       bool ok = false;
                                                       const Bytes read =
                                                           ReadRange(*reader.reader, 0, expected.size(), &ok);
                                                       // The block decodes to 30000 bytes, so a dictionary
                                                       // of that size reaches everything and the data must
                                                       // still match. 2 stands for a failed read, 3 for
                                                       // wrong bytes.
                                                       return !ok ? 2 : (read == expected ? 0 : 3);
                                                   });
    EXPECT_EQ(0, result);
}

TEST_F(ArchiveStorageReaderTest, EightThreadsReadRandomRanges)
{
    for (BlockKind kind : {BlockKind::Lz4Chunk, BlockKind::LzmaStream})
    {
        // A random read of a stream decodes it from the start, so the stream is kept short.
        const std::vector<NodeData> nodes = {{"data", MakeText(kind == BlockKind::LzmaStream ? 200000 : 1 << 20, 5)}};
        const Bytes& data = nodes[0].data;
        CurrentOptions options;
        options.kind = kind;
        options.chunkSize = 65536;
        const std::string path = m_Folder.PathOf("threads");
        WriteBytesFile(path, WriteCurrentArchive(nodes, options));
        OpenedReader reader(path);
        ASSERT_EQ(reader.result, 0);

        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
        {
            // t is captured by value because the loop changes it while threads run. The reader is
            // shared on purpose; generator and buffer belong to each thread.
            threads.emplace_back([&, t] {
                // A fixed seed per thread makes the ranges repeatable, though not the order in
                // which the threads' reads interleave.
                std::mt19937 random(uint32_t(t) * 77 + 1);
                Bytes buffer;
                for (int i = 0; i < 25; ++i)
                {
                    const uint64_t position = random() % data.size();
                    // Clipped to the end of the data, so each read must deliver its full size.
                    // With 65536-byte chunks a read of 70000 can touch three blocks, for example
                    // when it starts on the last byte of one.
                    const uint64_t size = std::min<uint64_t>(random() % 70000 + 1, data.size() - position);
                    buffer.resize(size_t(size));
                    uint64_t got = 0;
                    if (!reader->Read(position, size, buffer.data(), &got) || got != size ||
                        !std::equal(buffer.begin(), buffer.end(), data.begin() + ptrdiff_t(position)))
                        ++mismatches;
                }
            });
        }
        // Joining comes first, as the threads use the reader and the buffers declared in this loop
        // body.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(mismatches.load(), 0) << int(kind);
    }
}

TEST(ArchiveStorageReader, ArchiveInTheMemoryFileSystemReopensAfterIdling)
{
    const std::vector<NodeData> nodes = {{"CAB-m/a", MakeText(50000, 1)}, {"CAB-m/b", MakeRandom(3000, 2)}};
    Bytes archive = WriteCurrentArchive(nodes, CurrentOptions());
    MemoryFileSystem fs("mem:/");
    ASSERT_TRUE(fs.CreateFileFromData("mem:/bundle", archive.data(), archive.size(), false));
    // Held directly instead of through OpenedReader, whose destructor would release a storage use
    // that this test gives up itself.
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile);
    ASSERT_EQ(reader->Initialize(FileSystemEntry("mem:/bundle", fs), 0), 0);
    EXPECT_TRUE(fs.GetFileRefCount("mem:/bundle") >= 2u); // the open archive holds the store
    reader->MakeStorageUnused();
    EXPECT_EQ(fs.GetFileRefCount("mem:/bundle"), 1u); // idle: no file open
    {
        // The storage is idle here, so opening and reading a node has to bring the file back
        // without another Initialize.
        ArchiveReadFile file(reader, reader->FindNode("CAB-m/b"));
        Bytes back(3000);
        uint64_t got = 0;
        EXPECT_TRUE(file.Read(0, back.size(), back.data(), &got));
        EXPECT_TRUE(back == nodes[1].data);
    }
    // The scope above has closed the node's file, and with it the reopened storage has gone idle
    // again.
    EXPECT_EQ(fs.GetFileRefCount("mem:/bundle"), 1u);
    reader->Release();
}

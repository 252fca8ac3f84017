#include "Runtime/Persistence/Archive/ArchiveStorageConverter.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using archivetest::Bytes;
using archivetest::NodeData;
using archivetest::BlockKind;
using archivetest::CurrentOptions;
using archivetest::WriteCurrentArchive;
using archivetest::WriteLegacyArchive;
using archivetest::MakeText;
using archivetest::MakeRandom;

namespace
{
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream listener of a bundle download: picks the target when the blocks info is known.
struct Listener : IArchiveStorageConverterListener
{
    std::string target;
    CompressionType type = kCompressionLz4;
    uint32_t blockSize = 131072;
    int blocksInfoCalls = 0;
    int directoryCalls = 0;
    bool initialized = false;
    float progressAtHeader = -1.0f;
    uint64_t blocksAtTarget = 0;

    bool OnArchiveStorageBlocksInfoProcessed(ArchiveStorageConverter* converter, ArchiveStorageReader*) override
    {
        ++blocksInfoCalls;
        progressAtHeader = converter->GetProgress();
        initialized = converter->InitializeTargetArchive(target, type, blockSize);
        blocksAtTarget = converter->GetBufferedBlockCount();
        return initialized;
    }
    bool OnArchiveStorageDirectoryInfoProcessed(ArchiveStorageConverter*, ArchiveStorageReader*) override
    {
        ++directoryCalls;
        return true;
    }
};

std::vector<NodeData> ConverterNodes()
{
    return {{"CAB-1/main", MakeText(300000, 1)}, {"CAB-1/main.resS", MakeRandom(90000, 2), 0}, {"CAB-1/empty", {}}};
}

class ArchiveStorageConverterTest : public TemporaryFolderTest
{
protected:
    // Feeds source in pieces of pieceSize (0: at once) and finalizes; the target's bytes, or empty.
    Bytes Convert(const Bytes& source, size_t pieceSize, bool threaded, CompressionType type, bool* ok = nullptr)
    {
        const std::string target = m_Folder.PathOf("out" + std::to_string(m_Count++));
        Listener listener;
        listener.target = target;
        listener.type = type;
        bool finalized = false;
        {
            ArchiveStorageConverter converter(&listener, threaded);
            EXPECT_EQ(converter.GetProgress(), 0.0f);
            const size_t step = pieceSize == 0 ? source.size() : pieceSize;
            for (size_t at = 0; at < source.size(); at += step)
                EXPECT_NE(converter.ProcessData(source.data() + at, std::min(step, source.size() - at)), -1);
            finalized = converter.FinalizeTargetArchive();
            EXPECT_EQ(converter.GetProgress(), 1.0f);
        }
        EXPECT_EQ(listener.blocksInfoCalls, 1);
        EXPECT_EQ(listener.directoryCalls, 1);
        EXPECT_EQ(listener.progressAtHeader, 0.0f);
        if (ok)
            *ok = finalized;
        return finalized ? ReadBytes(target) : Bytes();
    }

    // The target read back: every source node's bytes, and its blocks.
    void ExpectReadsLike(const Bytes& archive, const std::vector<NodeData>& nodes,
                         std::vector<ArchiveStorageHeader::StorageBlock>* blocks = nullptr)
    {
        const std::string path = m_Folder.PathOf("check" + std::to_string(m_Count++));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
        ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
        for (const NodeData& node : nodes)
        {
            const ArchiveStorageHeader::Node* found = reader->FindNode(node.path.c_str());
            ASSERT_NE(found, nullptr) << node.path;
            EXPECT_EQ(found->flags, node.flags);
            Bytes got(node.data.size());
            uint64_t read = 0;
            if (!got.empty())
            {
                EXPECT_TRUE(reader->Read(found->offset, got.size(), got.data(), &read));
            }
            EXPECT_TRUE(got == node.data) << node.path;
        }
        if (blocks)
            *blocks = reader->GetBlocksInfo().blocks;
        reader->MakeStorageUnused();
        reader->Release();
    }

    int m_Count = 0;
};
} // namespace

TEST_F(ArchiveStorageConverterTest, LzmaStreamBecomesLz4ChunksAlikeInEveryFeedingMode)
{
    const std::vector<NodeData> nodes = ConverterNodes();
    CurrentOptions options;
    options.kind = BlockKind::LzmaStream;
    const Bytes source = WriteCurrentArchive(nodes, options);

    const Bytes reference = Convert(source, 0, false, kCompressionLz4);
    ASSERT_FALSE(reference.empty());
    std::vector<ArchiveStorageHeader::StorageBlock> blocks;
    ExpectReadsLike(reference, nodes, &blocks);
    ASSERT_EQ(blocks.size(), 3u) << "390000 bytes in 131072-byte chunks";
    for (const auto& block : blocks)
    {
        EXPECT_FALSE(block.IsStream());
        EXPECT_TRUE(block.CompressionType() == kCompressionLz4 || block.CompressionType() == kCompressionNone);
        EXPECT_LE(block.uncompressedSize, 131072u);
    }

    const struct
    {
        size_t piece;
        bool threaded;
    } modes[] = {{1, false}, {16384, false}, {0, true}, {1, true}, {16384, true}, {4097, true}};
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(testing::Message() << "piece " << mode.piece << " threaded " << mode.threaded);
        EXPECT_TRUE(Convert(source, mode.piece, mode.threaded, kCompressionLz4) == reference);
    }
}

TEST_F(ArchiveStorageConverterTest, ArchivesAlreadyInTheTargetCompressionAreCopied)
{
    const std::vector<NodeData> nodes = ConverterNodes();
    // LZ4 and LZ4HC chunks are one format: a source of either is copied when LZ4 is asked for.
    for (const BlockKind kind : {BlockKind::Lz4Chunk, BlockKind::Lz4HcChunk})
    {
        CurrentOptions options;
        options.kind = kind;
        const Bytes lz4 = WriteCurrentArchive(nodes, options);
        std::vector<ArchiveStorageHeader::StorageBlock> blocks;
        ExpectReadsLike(lz4, nodes, &blocks);
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0].CompressionType(), kind == BlockKind::Lz4Chunk ? kCompressionLz4 : kCompressionLz4HC);
        for (const bool threaded : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "LZ4HC " << (kind == BlockKind::Lz4HcChunk) << " threaded " << threaded);
            EXPECT_TRUE(Convert(lz4, 1000, threaded, kCompressionLz4) == lz4);
        }
    }
    CurrentOptions stored;
    stored.kind = BlockKind::Stored;
    const Bytes storedArchive = WriteCurrentArchive(nodes, stored);
    EXPECT_TRUE(Convert(storedArchive, 0, false, kCompressionNone) == storedArchive);
}

TEST_F(ArchiveStorageConverterTest, TargetNoneGivesOneStoredStreamBlock)
{
    const std::vector<NodeData> nodes = ConverterNodes();
    for (const BlockKind kind : {BlockKind::LzmaStream, BlockKind::Lz4Chunk, BlockKind::LzmaChunk})
    {
        CurrentOptions options;
        options.kind = kind;
        const Bytes converted = Convert(WriteCurrentArchive(nodes, options), 20000, true, kCompressionNone);
        std::vector<ArchiveStorageHeader::StorageBlock> blocks;
        ExpectReadsLike(converted, nodes, &blocks);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_TRUE(blocks[0].IsStream());
        EXPECT_EQ(blocks[0].CompressionType(), kCompressionNone);
    }
}

TEST_F(ArchiveStorageConverterTest, EarlyFinalizeFailsAndLeavesNoTarget)
{
    CurrentOptions options;
    options.kind = BlockKind::LzmaStream;
    const Bytes source = WriteCurrentArchive(ConverterNodes(), options);
    for (const bool threaded : {false, true})
    {
        for (const bool convert : {true, false})
        {
            SCOPED_TRACE(testing::Message() << threaded << convert);
            const Bytes input = convert ? source : WriteCurrentArchive(ConverterNodes(), CurrentOptions());
            Listener listener;
            listener.target = m_Folder.PathOf("early");
            ArchiveStorageConverter converter(&listener, threaded);
            EXPECT_NE(converter.ProcessData(input.data(), input.size() - 70000), -1);
            EXPECT_FALSE(converter.FinalizeTargetArchive());
            EXPECT_TRUE(listener.initialized);
            EXPECT_LT(converter.GetProgress(), 1.0f);
            EXPECT_TRUE(ReadBytes(listener.target).empty());
            EXPECT_FALSE(FileSystemEntry(listener.target.c_str()).Exists());
        }
    }
}

TEST_F(ArchiveStorageConverterTest, BadSourcesFail)
{
    LogCapture log;
    const Bytes junk(40000, 'x'); // more than one ring block, so it is seen before the end
    const Bytes legacy = WriteLegacyArchive(ConverterNodes(), 3, 65536);
    for (const Bytes* input : {&junk, &legacy})
    {
        for (const bool threaded : {false, true})
        {
            Listener listener;
            listener.target = m_Folder.PathOf("bad");
            ArchiveStorageConverter converter(&listener, threaded);
            const int first = converter.ProcessData(input->data(), input->size());
            EXPECT_TRUE(threaded ? first != 1 : first == -1);
            EXPECT_FALSE(converter.FinalizeTargetArchive());
            EXPECT_EQ(listener.blocksInfoCalls, 0);
        }
    }

    // A target that cannot be opened is refused with its message.
    Listener listener;
    listener.target = m_Folder.PathOf("missing-folder/out");
    ArchiveStorageConverter converter(&listener, false);
    const Bytes lz4 = WriteCurrentArchive(ConverterNodes(), CurrentOptions());
    EXPECT_EQ(converter.ProcessData(lz4.data(), lz4.size()), -1);
    EXPECT_FALSE(listener.initialized);
    EXPECT_NE(log.Text().find("Unable to open archive file for writing: '" + listener.target + "'"), std::string::npos);
}

TEST_F(ArchiveStorageConverterTest, ThreadedConversionHoldsABoundedWindow)
{
    const std::vector<NodeData> nodes = {{"big", MakeRandom(3 << 20, 9)}};
    CurrentOptions options;
    options.kind = BlockKind::LzmaStream;
    const Bytes source = WriteCurrentArchive(nodes, options);

    Listener listener;
    listener.target = m_Folder.PathOf("bounded");
    uint64_t mostBlocks = 0;
    {
        ArchiveStorageConverter converter(&listener, true);
        for (size_t at = 0; at < source.size(); at += 16384)
        {
            ASSERT_NE(converter.ProcessData(source.data() + at, std::min<size_t>(16384, source.size() - at)), -1);
            mostBlocks = std::max(mostBlocks, converter.GetBufferedBlockCount());
        }
        ASSERT_TRUE(converter.FinalizeTargetArchive());
    }
    // Random data gives the estimate its floor of 65536: budget 3 * 65536 * 2 / 32768 + 2 = 14 blocks.
    // What was buffered before the target was known stays allocated; past that the ring never grows.
    EXPECT_LE(mostBlocks, std::max<uint64_t>(listener.blocksAtTarget, 14u) + 1u);
    EXPECT_GT(listener.blocksAtTarget, 0u);
    ExpectReadsLike(ReadBytes(listener.target), nodes);
}

// A copy took its length from the header's size; a header recording 0 gave an empty "success".
TEST_F(ArchiveStorageConverterTest, SourceRecordingNoSizeIsConvertedNotCopiedEmpty)
{
    const std::vector<NodeData> nodes = ConverterNodes();
    Bytes source = WriteCurrentArchive(nodes, CurrentOptions());
    const size_t sizeField = 8 + 4 + 6 + 14; // after "TavloFS", the version and both version texts
    std::fill(source.begin() + sizeField, source.begin() + sizeField + 8, 0);
    bool ok = false;
    const Bytes converted = Convert(source, 0, false, kCompressionLz4, &ok);
    ASSERT_TRUE(ok);
    ExpectReadsLike(converted, nodes);
}

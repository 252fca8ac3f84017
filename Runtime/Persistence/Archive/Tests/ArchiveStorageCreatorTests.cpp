#include "Runtime/Persistence/Archive/ArchiveStorageCreator.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Tests/Support/ArchiveTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

using archivetest::Bytes;
using archivetest::NodeData;
using archivetest::ConcatenateNodes;
using archivetest::MakeText;
using archivetest::MakeRandom;

namespace
{
bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

uint64_t FileSize(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

class ArchiveStorageCreatorTest : public TemporaryFolderTest
{
};
} // namespace

TEST_F(ArchiveStorageCreatorTest, CreatedArchivesReadBack)
{
    enum Kind
    {
        kLz4Chunk,
        kStoredChunk,
        kStoredStream
    };
    const std::vector<NodeData> nodeSets[] = {
        {{"text/a", MakeText(200000, 1)}, {"text/b", MakeText(10, 2)}, {"text/c", MakeText(140000, 3)}},
        {{"random/a", MakeRandom(150000, 4)}, {"random/b", MakeRandom(3, 5)}}};
    for (const std::vector<NodeData>& nodes : nodeSets)
    {
        const Bytes data = ConcatenateNodes(nodes);
        for (bool atStart : {false, true})
        {
            for (Kind kind : {kLz4Chunk, kStoredChunk, kStoredStream})
            {
                for (uint32_t chunk : {4u, 7168u, 131072u})
                {
                    if (kind == kStoredStream && chunk != 4)
                        continue;
                    if (chunk == 4 && data.size() > 150000)
                        continue; // tens of thousands of blocks add nothing beyond the small set
                    SCOPED_TRACE(testing::Message() << nodes[0].path << " start " << atStart << " kind " << kind
                                                    << " chunk " << chunk);
                    const std::string path = m_Folder.PathOf("created");
                    ArchiveStorageCreator creator;
                    ASSERT_TRUE(creator.Initialize(path, atStart));
                    const CompressionType type = kind == kLz4Chunk ? kCompressionLz4 : kCompressionNone;
                    ASSERT_TRUE(kind == kStoredStream ? creator.BeginStreamBlock(type, kCompressionLevelMaximum)
                                                      : creator.BeginBlock(type, kCompressionLevelMaximum, chunk));
                    for (const NodeData& node : nodes)
                        ASSERT_TRUE(creator.AppendData(node.path, node.flags, node.data.data(), node.data.size()));
                    uint32_t crc = 1;
                    ASSERT_TRUE(creator.Finalize(&crc));

                    EXPECT_FALSE(FileExists(path + ".tmp"));
                    EXPECT_EQ(creator.GetHeader().flags, atStart ? 0x40u : 0xC0u);
                    EXPECT_EQ(creator.GetHeader().size, FileSize(path));
                    EXPECT_EQ(crc, atStart ? uint32_t(crc32(0, data.data(), uInt(data.size()))) : 0u);
                    for (const ArchiveStorageHeader::StorageBlock& block : creator.GetBlocksInfo().blocks)
                    {
                        // Only a strictly smaller result is kept compressed.
                        if (block.CompressionType() == 0)
                        {
                            EXPECT_EQ(block.compressedSize, block.uncompressedSize);
                        }
                        else
                        {
                            EXPECT_LT(block.compressedSize, block.uncompressedSize);
                        }
                    }

                    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile);
                    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
                    for (const NodeData& node : nodes)
                    {
                        const ArchiveStorageHeader::Node* found = reader->FindNode(node.path.c_str());
                        ASSERT_NE(found, nullptr);
                        Bytes back(size_t(found->size));
                        uint64_t got = 0;
                        EXPECT_TRUE(reader->Read(found->offset, found->size, back.data(), &got));
                        EXPECT_TRUE(back == node.data) << node.path;
                    }
                    reader->MakeStorageUnused();
                    reader->Release();
                }
            }
        }
    }
}

TEST_F(ArchiveStorageCreatorTest, ChunksSplitAndIncompressibleChunksAreStored)
{
    const std::string path = m_Folder.PathOf("chunks");
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Initialize(path, false));
    ASSERT_TRUE(creator.BeginBlock(kCompressionLz4, kCompressionLevelMaximum, 4));
    const Bytes ten = MakeRandom(10, 3);
    ASSERT_TRUE(creator.AppendData("ten", 0, ten.data(), 4));
    ASSERT_TRUE(creator.AppendData(ten.data() + 4, 6));
    ASSERT_TRUE(creator.Finalize());
    const std::vector<ArchiveStorageHeader::StorageBlock>& blocks = creator.GetBlocksInfo().blocks;
    ASSERT_EQ(blocks.size(), 3u);
    const uint32_t sizes[] = {4, 4, 2};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(blocks[i].uncompressedSize, sizes[i]);
        EXPECT_EQ(blocks[i].compressedSize, sizes[i]);
        EXPECT_EQ(blocks[i].flags, 0);
    }
}

TEST_F(ArchiveStorageCreatorTest, NodeDeclarationsAndRefusals)
{
    const std::string path = m_Folder.PathOf("nodes");
    LogCapture log;
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Initialize(path, false));
    EXPECT_FALSE(creator.AppendData(nullptr, 0)); // no block yet
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(StartsWith(log.Lines()[0].text, "BeginBlock must be called before adding any data to the archive '" +
                                                    path + "'!"));
    log.Clear();

    {
        LogCapture refused;
        EXPECT_FALSE(creator.BeginBlock(kCompressionLz4HC, kCompressionLevelMaximum, 16));
        EXPECT_EQ(refused.Count(), 1u);
    }
    ASSERT_TRUE(creator.BeginBlock(kCompressionNone, kCompressionLevelMaximum, 16));
    EXPECT_TRUE(creator.AppendRawNode("a", 0, 0, 10));
    EXPECT_FALSE(creator.AppendRawNode("a", 0, 20, 10));
    EXPECT_FALSE(creator.AppendRawNode("b", 0, 5, 10));
    EXPECT_TRUE(creator.AppendRawNode("c", 0, 10, 10));
    EXPECT_TRUE(creator.AppendRawNode("d", 0, 10, 0));
    // Regression: a refused overlapping path used to stay registered and then read as existing.
    EXPECT_TRUE(creator.AppendRawNode("b", 0, 20, 5));
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(StartsWith(lines[0].text, "Node 'a' already exists in the archive"));
    EXPECT_TRUE(StartsWith(lines[1].text, "Node 'b' overlaps with existing node 'a' in the archive"));
    EXPECT_EQ(ArchiveStorageCreator::GetEstimatedHeaderSize(3, 1000, 100), 3u * 2080 + 120 + 1036);
}

TEST_F(ArchiveStorageCreatorTest, FailedOrAbandonedCreationLeavesNoFiles)
{
    // Regression: a failed Finalize left a partial archive (and its ".tmp") behind.
    for (bool atStart : {false, true})
    {
        const std::string path = m_Folder.PathOf(atStart ? "start" : "end");
        {
            LogCapture log;
            ArchiveStorageCreator creator;
            ASSERT_TRUE(creator.Initialize(path, atStart));
            EXPECT_TRUE(FileExists(atStart ? path + ".tmp" : path));
            EXPECT_FALSE(creator.Finalize());
            const std::vector<LogCapture::Line> lines = log.Lines();
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_TRUE(StartsWith(lines[0].text, "BeginBlock must be called"));
            EXPECT_TRUE(StartsWith(lines[1].text, "Unable to process final block of to archive file: '" + path + "'"));
            EXPECT_FALSE(FileExists(path));
            EXPECT_FALSE(FileExists(path + ".tmp"));
        }
        {
            ArchiveStorageCreator creator;
            ASSERT_TRUE(creator.Initialize(path, atStart));
            ASSERT_TRUE(creator.BeginBlock(kCompressionLz4, kCompressionLevelMaximum, 64));
            ASSERT_TRUE(creator.AppendData("x", 0, "0123456789", 10));
        }
        EXPECT_FALSE(FileExists(path));
        EXPECT_FALSE(FileExists(path + ".tmp"));
    }
    LogCapture log;
    ArchiveStorageCreator creator;
    EXPECT_FALSE(creator.Initialize(m_Folder.PathOf("missing/folder/archive"), false));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(StartsWith(log.Lines()[0].text,
                           "Unable to open archive file for writing: '" + m_Folder.PathOf("missing/folder/archive") + "'"));
}

TEST_F(ArchiveStorageCreatorTest, FilesAndFoldersAsNodes)
{
    const std::string source = m_Folder.WriteFile("in/source.bin", std::string(70000, 'q'));
    const std::string path = m_Folder.PathOf("from-files");
    ArchiveStorageCreator creator;
    ASSERT_TRUE(creator.Initialize(path, true));
    ASSERT_TRUE(creator.BeginBlock(kCompressionLz4, kCompressionLevelMaximum, 32768));
    ASSERT_TRUE(creator.AppendDataFromFile(m_Folder.PathOf("in"), "in", 0));
    ASSERT_TRUE(creator.AppendDataFromFile(source, "in/source.bin", 4));
    ASSERT_TRUE(creator.Finalize());
    const std::vector<ArchiveStorageHeader::Node>& nodes = creator.GetDirectoryInfo().nodes;
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].flags, 1u);
    EXPECT_EQ(nodes[0].size, 0u);
    EXPECT_EQ(nodes[1].size, 70000u);
    EXPECT_EQ(creator.GetBlocksInfo().blocks.size(), 3u);

    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile);
    ASSERT_EQ(reader->Initialize(path.c_str(), 0), 0);
    std::string back(70000, 0);
    uint64_t got = 0;
    EXPECT_TRUE(reader->Read(0, back.size(), back.data(), &got));
    EXPECT_EQ(back, std::string(70000, 'q'));
    reader->MakeStorageUnused();
    reader->Release();
}

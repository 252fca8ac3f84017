// The block writer that cloning streams every object through: 256-byte blocks reused from one
// stream to the next, the table trimmed at completion, and the blocks read back in place.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Persistence/BlockMemoryCacheWriter.h"
#include "Runtime/Persistence/CachedReader.h"
#include "Runtime/Persistence/CachedWriter.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"

namespace
{
// The step wraps modulo 256. Seeding with uint8_t(size) gives the streams 88, 10, 0, 0 and 232, so
// bytes left in a reused block by a longer stream do not match the next pattern at the same
// offset.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

TEST(BlockMemoryCacheWriterTest, StreamsReuseBlocksAndReadBackInPlace)
{
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    EXPECT_EQ(256u, blocks.GetCacheSize());
    EXPECT_EQ("MemoryStream", blocks.GetPathName());
    const struct
    {
        size_t size;
        // 600 / 256 + 1 = 3. A size of exactly 256 expects 2, because a write that ends on a block
        // boundary moves on to the next block.
        size_t blocksAfter; // size / 256 + 1
    } streams[] = {{600, 3}, {10, 1}, {0, 1}, {256, 2}, {1000, 4}};
    for (const auto& s : streams)
    {
        SCOPED_TRACE(s.size);
        const std::vector<uint8_t> data = Pattern(s.size, uint8_t(s.size));
        CachedWriter writer;
        // The target is shared by the whole loop while the writer is new each time, so the table
        // has to shrink from 3 blocks to 1 and later grow again.
        writer.InitWrite(blocks);
        if (!data.empty())
            writer.Write(data.data(), data.size());
        ASSERT_TRUE(writer.CompleteWriting());
        EXPECT_FALSE(writer.HasFailed());
        EXPECT_EQ(s.size, blocks.GetFileLength());
        EXPECT_EQ(s.blocksAfter, blocks.GetBlockCount());
        EXPECT_EQ(0, blocks.GetLockCount());

        // The cacher borrows the block table, so it is built after completion has trimmed it and
        // used before the next stream starts.
        MemoryCacherReadBlocks cacher(blocks.GetBlocks(), int32_t(s.size), BlockMemoryCacheWriter::kBlockSize);
        CachedReader reader;
        reader.InitRead(cacher, 0, s.size);
        std::vector<uint8_t> back(s.size);
        if (!back.empty())
            reader.Read(back.data(), back.size());
        EXPECT_EQ(s.size, reader.End());
        EXPECT_EQ(data, back);
    }
}
} // namespace

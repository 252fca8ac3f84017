/*
 * Checks a block-based reader and writer against sources in memory and on disk: the bytes moved,
 * the cursor, the blocks locked and the messages logged for damage. A reader test fills a block
 * table with a known pattern, wraps it in a cacher, opens a range with InitRead and compares what
 * Read returns with the pattern. Access outside the range or the data must set a sticky flag, and
 * the log capture shows how many messages came of it. Writer tests stream into a growing block
 * target and compare its bytes once CompleteWriting has recorded the size. The file test also
 * needs the read manager started before its cacher.
 */
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/CachedReader.h"
#include "Runtime/Persistence/CachedWriter.h"
#include "Runtime/Persistence/FileCacherRead.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/ResourceImage.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const char* const kCorrupted =
    "The file 'none' is corrupted! Remove it and launch tavlo again!\n[Position out of bounds!]";

// Matches a prefix, since a logged line may carry more text after the message. A line shorter than
// the prefix compares unequal and adds 0.
size_t CountLinesStartingWith(const LogCapture& log, const std::string& prefix)
{
    size_t count = 0;
    for (const LogCapture::Line& line : log.Lines())
        count += line.text.compare(0, prefix.size(), prefix) == 0;
    return count;
}

// Bytes 0..n-1 with value (i * 7) & 0xFF, held in blocks; counts direct reads and can fail them.
class BlockData
{
public:
    // The table points into one contiguous buffer, whose last block may be short: 602 bytes in
    // blocks of 256 start at 0, 256 and 512, with 90 bytes in the last. The cachers borrow this
    // table, so the object must outlive them.
    BlockData(size_t length, size_t blockSize) : m_Bytes(length)
    {
        for (size_t i = 0; i < length; ++i)
            m_Bytes[i] = uint8_t(i * 7);
        for (size_t start = 0; start < length; start += blockSize)
            m_Blocks.push_back(m_Bytes.data() + start);
    }
    uint8_t** Blocks() { return m_Blocks.data(); }
    uint8_t At(size_t i) const { return m_Bytes[i]; }

private:
    // Never resized after construction, as that could move the bytes and leave the block pointers
    // dangling.
    std::vector<uint8_t> m_Bytes;
    std::vector<uint8_t*> m_Blocks;
};

// Passes requests on to the memory cacher while recording which blocks were locked and how much
// was read directly, and can refuse one block or every direct read.
class CountingCacher : public MemoryCacherReadBlocks
{
public:
    using MemoryCacherReadBlocks::MemoryCacherReadBlocks;
    int directReads = 0;
    size_t directBytes = 0;
    // The default -1 matches no block the tests use.
    int failBlock = -1;
    bool failDirect = false;
    // In order of request. A refused block is listed too, because it is recorded before the
    // refusal.
    std::vector<uint32_t> locked;
    bool DirectRead(void* destination, size_t position, size_t size) override
    {
        ++directReads;
        directBytes += size;
        // The memory cacher's own direct read goes through its blocks: not the reader's locks.
        const size_t before = locked.size();
        // When failDirect is set the base call is skipped and the destination stays untouched, so
        // zeros found there afterwards were written by the reader.
        const bool ok = !failDirect && MemoryCacherReadBlocks::DirectRead(destination, position, size);
        locked.resize(before);
        return ok;
    }
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override
    {
        locked.push_back(block);
        // Returns without setting begin or end, so the caller has no pointers to use after a
        // refusal.
        if (int(block) == failBlock)
            return false;
        return MemoryCacherReadBlocks::LockCacheBlock(block, begin, end);
    }
};

// A growing in-memory target in blocks.
class VectorCacheWriter : public CacheWriterBase
{
public:
    explicit VectorCacheWriter(size_t blockSize) : m_BlockSize(blockSize) {}
    std::vector<std::vector<uint8_t>> blocks;
    size_t completed = 0;
    bool CompleteWriting(size_t size) override
    {
        // Records the size and leaves the blocks at full length; Bytes() does the cutting.
        completed = size;
        return true;
    }
    bool LockCacheBlock(uint32_t block, uint8_t** begin, uint8_t** end) override
    {
        // Grows up to the requested block. Fresh blocks are filled with 0xEE so that a byte the
        // writer skipped cannot pass for zero padding. Growing the outer vector moves the inner
        // ones, which keeps their buffers, so pointers handed out earlier stay valid.
        while (blocks.size() <= block)
            blocks.emplace_back(m_BlockSize, 0xEE);
        *begin = blocks[block].data();
        *end = *begin + m_BlockSize;
        return true;
    }
    void UnlockCacheBlock(uint32_t) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "memory"; }
    // Joins the blocks and cuts them to the completed size: four blocks of 16 with 48 completed
    // give 64 bytes, cut to 48. Before CompleteWriting the size is 0 and the result is empty.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> all;
        for (const auto& b : blocks)
            all.insert(all.end(), b.begin(), b.end());
        all.resize(completed);
        return all;
    }

private:
    size_t m_BlockSize;
};

using CachedReaderTest = LogCaptureTest;
} // namespace

TEST_F(CachedReaderTest, ReadToTheRangeEndIsServedOneByteMoreGivesZerosAndOneMessage)
{
    BlockData data(1024, 256);
    MemoryCacherReadBlocks cacher(data.Blocks(), 1024, 256);
    CachedReader reader;
    // The arguments are a start and a size, so the range covers bytes 10 to 29.
    reader.InitRead(cacher, 10, 20);
    uint8_t bytes[20];
    reader.Read(bytes, 20);
    for (size_t i = 0; i < 20; ++i)
        ASSERT_EQ(data.At(10 + i), bytes[i]);
    EXPECT_EQ(0u, m_Log.Count());
    // Filled with ones so that the zeros expected below must come from the reader.
    uint8_t more[4] = {1, 1, 1, 1};
    reader.Read(more, 1);
    EXPECT_EQ(0, more[0]);
    EXPECT_TRUE(reader.HasOutOfBoundsError());
    reader.Read(more, 4); // the flag stays: no second message
    EXPECT_EQ(std::vector<uint8_t>(4, 0), std::vector<uint8_t>(more, more + 4));
    EXPECT_EQ(1u, CountLinesStartingWith(m_Log, kCorrupted));
    // End gives a position in the whole data, 10 + 20 = 30; the two refused reads have not moved
    // it.
    EXPECT_EQ(30u, reader.End());
}

TEST_F(CachedReaderTest, EveryBlockIsClampedToTheRange)
{
    // The range ends inside block 1; reading on from there must not hand out the bytes after it.
    BlockData data(1024, 256);
    MemoryCacherReadBlocks cacher(data.Blocks(), 1024, 256);
    CachedReader reader;
    // Bytes 200 to 299: 56 come from block 0 and 44 from block 1.
    reader.InitRead(cacher, 200, 100);
    std::vector<uint8_t> bytes(100);
    reader.Read(bytes.data(), 100);
    EXPECT_EQ(data.At(299), bytes[99]);
    // Byte 300 exists in block 1 and holds 300 * 7 mod 256 = 52, so neither a leaked byte nor an
    // untouched destination can look like the expected 0.
    uint8_t past = 0xFF;
    reader.Read(&past, 1);
    EXPECT_EQ(0, past);
    EXPECT_EQ(1u, CountLinesStartingWith(m_Log, kCorrupted));
}

TEST_F(CachedReaderTest, WholeBlocksGoThroughOneDirectRead)
{
    BlockData data(4096, 256);
    CountingCacher cacher(data.Blocks(), 4096, 256);
    CachedReader reader;
    // 512 is the start of block 2. The 778 bytes cover blocks 2, 3 and 4 whole plus 10 bytes of
    // block 5, so one direct read must carry 768 bytes and the tail must come through a locked
    // block.
    reader.InitRead(cacher, 512, 3 * 256 + 10);
    std::vector<uint8_t> bytes(3 * 256 + 10);
    reader.Read(bytes.data(), bytes.size());
    EXPECT_EQ(1, cacher.directReads);
    EXPECT_EQ(3u * 256, cacher.directBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(data.At(512 + i), bytes[i]) << i;
    EXPECT_EQ(512 + bytes.size(), reader.End());
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(CachedReaderTest, ReadEndingOnABlockBoundaryLocksNoFurtherBlock)
{
    BlockData data(4096, 256);
    CountingCacher cacher(data.Blocks(), 4096, 256);
    CachedReader reader;
    reader.InitRead(cacher, 0, 4096);
    std::vector<uint8_t> bytes(256);
    reader.Read(bytes.data(), 256); // block 0, locked by InitRead
    for (int i = 1; i <= 2; ++i)
    {
        reader.Read(bytes.data(), 256); // whole block: straight to the destination
        EXPECT_EQ(size_t(i + 1) * 256, reader.GetPosition());
        EXPECT_EQ(data.At(size_t(i) * 256 + 255), bytes[255]);
    }
    EXPECT_EQ(2, cacher.directReads);
    // The one entry is InitRead's lock. After a whole-block read the cursor rests on a boundary,
    // and locking the block there would be wasted work if the next read goes direct as well.
    EXPECT_EQ(std::vector<uint32_t>{0}, cacher.locked);

    // Small reads after that lock the block they fall in.
    uint8_t three[3] = {};
    // The cursor is at 3 * 256 = 768, so this locks block 3; blocks 1 and 2 never appear in the
    // list.
    reader.Read(three, 3);
    EXPECT_EQ(data.At(768 + 2), three[2]);
    EXPECT_EQ((std::vector<uint32_t>{0, 3}), cacher.locked);
    EXPECT_EQ(771u, reader.End());
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(CachedReaderTest, FailedBlockOrDirectReadIsCorruptionNotData)
{
    BlockData data(4096, 256);
    {
        CountingCacher cacher(data.Blocks(), 4096, 256);
        cacher.failBlock = 1;
        CachedReader reader;
        // Bytes 250 to 269: the first 6 lie in block 0 and the other 14 in block 1, which refuses
        // its lock. Index 6 is therefore the first byte that must be zeroed.
        reader.InitRead(cacher, 250, 20);
        uint8_t bytes[20];
        memset(bytes, 0xAA, sizeof(bytes));
        reader.Read(bytes, 20);
        EXPECT_EQ(data.At(250), bytes[0]);
        EXPECT_EQ(0, bytes[6]); // from the failed block
        EXPECT_TRUE(reader.HasOutOfBoundsError());
    }
    {
        CountingCacher cacher(data.Blocks(), 4096, 256);
        cacher.failDirect = true;
        CachedReader reader;
        reader.InitRead(cacher, 0, 1024);
        // Four whole blocks, so the read goes direct and fails. The 0xAA fill tells a zeroed
        // buffer from one left alone.
        std::vector<uint8_t> bytes(1024, 0xAA);
        reader.Read(bytes.data(), 1024);
        EXPECT_EQ(std::vector<uint8_t>(1024, 0), bytes);
        EXPECT_TRUE(reader.HasOutOfBoundsError());
    }
    // One message from each of the two readers. The prefix stops after the first line and so
    // leaves the stated reason open.
    EXPECT_EQ(2u, CountLinesStartingWith(m_Log, "The file 'none' is corrupted! Remove it and launch tavlo again!\n"));
}

TEST_F(CachedReaderTest, InitReadPastTheDataLogsAtOnce)
{
    BlockData data(600, 256);
    MemoryCacherReadBlocks cacher(data.Blocks(), 600, 256);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    // 600 = 2 * 256 + 88, so the last block must end after 88 bytes and not at the full block
    // size.
    ASSERT_TRUE(cacher.LockCacheBlock(2, &begin, &end));
    EXPECT_EQ(88, end - begin);
    CachedReader reader;
    // 700 / 256 is still block 2, which exists, so the block number alone does not reveal that the
    // position is past byte 600.
    reader.InitRead(cacher, 700, 4);
    EXPECT_TRUE(reader.HasOutOfBoundsError());
    EXPECT_EQ(1u, CountLinesStartingWith(m_Log, kCorrupted));
}

TEST_F(CachedReaderTest, SkipSetPositionAndAlign)
{
    BlockData data(1024, 256);
    MemoryCacherReadBlocks cacher(data.Blocks(), 1024, 256);
    CachedReader reader;
    reader.InitRead(cacher, 0, 1024);
    // Moves to 5, which aligns up to 8. A second alignment must leave 8 alone.
    reader.Skip(5);
    reader.Align4Read();
    EXPECT_EQ(8u, reader.GetPosition());
    reader.Align4Read();
    EXPECT_EQ(8u, reader.GetPosition());
    // 8 + 500 = 508, which leaves block 0 for offset 252 of block 1.
    reader.Skip(500);
    uint8_t byte = 0;
    reader.Read(&byte, 1);
    EXPECT_EQ(data.At(508), byte);
    reader.SetPosition(1000);
    reader.Read(&byte, 1);
    EXPECT_EQ(data.At(1000), byte);
    reader.SetPosition(2000); // ignored; past the data and past the range: one message each
    EXPECT_EQ(1001u, reader.GetPosition());
    EXPECT_EQ(2u, CountLinesStartingWith(m_Log, kCorrupted));
    // The flag is already set, so this bad position adds no message and the count stays at 2.
    reader.SetPosition(3000);
    EXPECT_EQ(2u, CountLinesStartingWith(m_Log, kCorrupted));
}

// Fixed-size fields at the very end of the data: one that ends on the last byte is read, one after
// an alignment that left the cursor past the last block's end is damage, not bytes beyond the data.
TEST_F(CachedReaderTest, FieldsAtTheEndOfTheDataAndPastItAfterAnAlignment)
{
    // 602 = 2 * 256 + 90, so the last block holds 90 bytes and the four-byte field at 598 ends
    // exactly on the last one.
    BlockData data(602, 256);
    MemoryCacherReadBlocks cacher(data.Blocks(), 602, 256);
    CachedReader reader;
    reader.InitRead(cacher, 0, 602);
    reader.Skip(598);
    uint32_t last = 0;
    reader.Read(&last, sizeof(last));
    uint32_t expected = 0;
    // Builds the value from the highest byte down, as a little-endian host reads it: the bytes
    // 0x5A, 0x61, 0x68, 0x6F give 0x6F68615A.
    for (int i = 3; i >= 0; --i)
        expected = (expected << 8) | data.At(598 + size_t(i));
    EXPECT_EQ(expected, last);
    EXPECT_FALSE(reader.HasOutOfBoundsError());

    reader.SetPosition(601);
    // The distance from cursor to block end is now 602 - 604 = -2. Taken as an unsigned count it
    // would look like ample room, which is the mistake the next read guards against.
    reader.Align4Read(); // 604: past the block's end of 602
    uint32_t past = 0xFFFFFFFFu;
    reader.Read(&past, sizeof(past));
    EXPECT_EQ(0u, past);
    EXPECT_TRUE(reader.HasOutOfBoundsError());
    EXPECT_EQ(2u, CountLinesStartingWith(m_Log, kCorrupted)); // past the data and past the range

    // A fresh reader, because the first one's flag is set and would hide whether Skip detects the
    // same state by itself.
    CachedReader skipping;
    skipping.InitRead(cacher, 0, 602);
    skipping.SetPosition(601);
    skipping.Align4Read();
    skipping.Skip(sizeof(uint16_t));
    EXPECT_TRUE(skipping.HasOutOfBoundsError());
}

TEST_F(CachedReaderTest, SetPositionInsideTheLockedBlockStillKeepsToTheRangeAndTheData)
{
    // 200 bytes of data in 256-byte blocks; every position below lies in block 0.
    BlockData data(200, 256);
    MemoryCacherReadBlocks cacher(data.Blocks(), 200, 256);
    struct Case
    {
        size_t rangeStart, rangeSize, position;
        bool sound;
    };
    // Each unsound case breaks one bound alone, hence one message and not two: 99 and 151 lie
    // within the 200 bytes of data, and 250 lies within the range of 300. The range end, 150, is a
    // valid position although nothing can be read there.
    const Case cases[] = {
        {100, 50, 120, true},  {100, 50, 100, true}, {100, 50, 150, true}, // inside, at either end
        {100, 50, 99, false},                                              // before the range
        {100, 50, 151, false},                                             // after the range
        {0, 300, 250, false},                                              // in the range, past the data
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        m_Log.Clear();
        CachedReader reader;
        reader.InitRead(cacher, c.rangeStart, c.rangeSize);
        // Moves the cursor off the range start, so a refused SetPosition, which must leave it at
        // rangeStart + 1, can be told from one that jumped back to the start.
        reader.Skip(1);
        reader.SetPosition(c.position);
        EXPECT_EQ(c.sound ? c.position : c.rangeStart + 1, reader.GetPosition());
        EXPECT_EQ(!c.sound, reader.HasOutOfBoundsError());
        EXPECT_EQ(c.sound ? 0u : 1u, CountLinesStartingWith(m_Log, kCorrupted));
        // At the range end there is no byte left, so reading there would set the flag.
        if (c.sound && c.position < c.rangeStart + c.rangeSize)
        {
            uint8_t byte = 0;
            reader.Read(&byte, 1);
            EXPECT_EQ(data.At(c.position), byte);
        }
        // Once the flag is set the reader stays where it is, even for a sound position.
        if (!c.sound)
        {
            reader.SetPosition(c.rangeStart);
            EXPECT_EQ(c.rangeStart + 1, reader.GetPosition());
        }
    }
}

TEST_F(CachedReaderTest, ResourceImageDataMustFitTheImage)
{
    TemporaryFolder folder;
    const std::string path = folder.WriteFile("x.res", "0123456789");
    ResourceImage image(path);
    ASSERT_NE(nullptr, image.GetData());
    ResourceImageGroup group;
    // Fills the main slot alone; the GPU slot is requested further down to get the message for an
    // image that isn't there.
    group.resourceImages[kResourceImageMain] = &image;
    BlockData data(16, 16);
    MemoryCacherReadBlocks cacher(data.Blocks(), 16, 16);
    CachedReader reader;
    reader.InitRead(cacher, 0, 16);
    reader.InitResourceImages(group);
    // 4 + 6 = 10 ends exactly at the image's size and is served; one byte more is refused.
    const uint8_t* got = reader.FetchResourceImageData(kResourceImageMain, 4, 6);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ('4', got[0]);
    EXPECT_EQ(nullptr, reader.FetchResourceImageData(kResourceImageMain, 4, 7));
    // size_t(-1) + 2 wraps to 1, so a check that merely adds offset and size would accept this
    // request.
    EXPECT_EQ(nullptr, reader.FetchResourceImageData(kResourceImageMain, size_t(-1), 2));
    // Requests that do not fit return null without logging, unlike the request for an absent image
    // below.
    EXPECT_EQ(0u, m_Log.Count());
    EXPECT_EQ(nullptr, reader.FetchResourceImageData(kResourceImageGPU, 0, 1));
    EXPECT_EQ(1u, CountLinesStartingWith(m_Log, "Resource image for 'none' couldn't be loaded!"));

    ResourceImage missing(folder.PathOf("absent.res"));
    EXPECT_EQ(nullptr, missing.GetData());
    EXPECT_EQ(0u, missing.GetSize());
}

TEST(CachedWriter, WritesAcrossBlocksAndAligns)
{
    VectorCacheWriter target(16);
    CachedWriter writer;
    writer.InitWrite(target);
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    writer.Write(six, 6);
    // Pads from 6 to 8 with two zeros. They differ from the target's 0xEE fill, so the comparison
    // below proves they were written.
    writer.Align4Write();
    EXPECT_EQ(8u, writer.GetPosition());
    std::vector<uint8_t> many(40);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = uint8_t(100 + i);
    // 8 + 40 = 48 fills three blocks of 16 exactly.
    writer.Write(many.data(), many.size());
    EXPECT_EQ(48u, writer.GetPosition());
    EXPECT_EQ(4u, target.blocks.size()); // a write ending at a block end moves on at once
    ASSERT_TRUE(writer.CompleteWriting());
    const std::vector<uint8_t> bytes = target.Bytes();
    ASSERT_EQ(48u, bytes.size());
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5, 6, 0, 0}), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
    EXPECT_EQ(many, std::vector<uint8_t>(bytes.begin() + 8, bytes.end()));
}

TEST(CachedWriter, WritesLongerThanABlockLandWholeFromAnyOffset)
{
    // The values 1 to 70 are distinct and differ from the lead 0xAB, the tail 0xCD and the fill
    // 0xEE, so a lost, repeated or misplaced byte shows up. 70 bytes span more than four blocks.
    std::vector<uint8_t> source(70);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(1 + i);
    // Offsets 0 to 16 cover every start within a block and the start of the next; with 70 lengths
    // that makes 1190 combinations.
    for (size_t offset = 0; offset <= 16; ++offset)
        for (size_t length = 1; length <= source.size(); ++length)
        {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
            VectorCacheWriter target(16);
            CachedWriter writer;
            writer.InitWrite(target);
            const std::vector<uint8_t> lead(offset, 0xAB);
            if (offset != 0)
                writer.Write(lead.data(), offset);
            writer.Write(source.data(), length);
            // One more byte after the long write shows that the cursor and the locked block were
            // left in the right place.
            const uint8_t tail = 0xCD;
            writer.Write(&tail, 1);
            ASSERT_EQ(offset + length + 1, writer.GetPosition());
            ASSERT_TRUE(writer.CompleteWriting());
            std::vector<uint8_t> expected = lead;
            expected.insert(expected.end(), source.begin(), source.begin() + long(length));
            expected.push_back(tail);
            ASSERT_EQ(expected, target.Bytes());
        }
}

TEST(FileCacherRead, ReadsAFileThroughTheReadThread)
{
    // Remembered so that the end of the test stops the manager only if it was not already running.
    const bool wasRunning = GetAsyncReadManager() != nullptr;
    InitializeAsyncReadManager();
    TemporaryFolder folder;
    // Three whole blocks and a last one of 100 bytes, 21604 in all.
    std::string contents(3 * 7168 + 100, '\0');
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = char(i * 13);
    const std::string path = folder.WriteFile("data", contents);
    {
        // Scoped so that the cacher is destroyed before the read manager may be cleaned up.
        FileCacherRead cacher(path, 7168, 2);
        EXPECT_EQ(contents.size(), cacher.GetFileLength());
        CachedReader reader;
        reader.InitRead(cacher, 100, contents.size() - 100);
        std::string got(contents.size() - 100, '\0');
        // Leaves the cursor at 150 inside block 0, so the second read takes the rest of that
        // block, blocks 1 and 2 whole, and the 100 bytes of block 3.
        reader.Read(&got[0], 50);
        reader.Read(&got[50], got.size() - 50);
        EXPECT_FALSE(reader.HasOutOfBoundsError());
        EXPECT_TRUE(got == contents.substr(100));
        EXPECT_EQ(contents.size(), reader.End());

        // In pieces that cross blocks: each next block comes from the read-ahead.
        CachedReader pieces;
        pieces.InitRead(cacher, 0, contents.size());
        std::string again(contents.size(), '\0');
        // 1000 does not divide 7168, so pieces straddle the boundaries: the one from 7000 to 7999
        // spans blocks 0 and 1. The last piece is 604 bytes.
        for (size_t at = 0; at < again.size(); at += 1000)
            pieces.Read(&again[at], std::min<size_t>(1000, again.size() - at));
        EXPECT_FALSE(pieces.HasOutOfBoundsError());
        EXPECT_TRUE(again == contents);
        EXPECT_EQ(contents.size(), pieces.End());

        // A whole block read directly, its tail through block 1 (which reads nothing ahead), then
        // pieces that reach blocks 2 and 3 once the slots hold other blocks.
        CachedReader mixed;
        mixed.InitRead(cacher, 0, contents.size());
        std::string third(contents.size(), '\0');
        // 7178 bytes: block 0 whole and 10 bytes of block 1.
        mixed.Read(&third[0], 7168 + 10);
        for (size_t at = 7168 + 10; at < third.size(); at += 1000)
            mixed.Read(&third[at], std::min<size_t>(1000, third.size() - at));
        EXPECT_FALSE(mixed.HasOutOfBoundsError());
        EXPECT_TRUE(third == contents);
        EXPECT_EQ(contents.size(), mixed.End());
    }
    // The runtime's read thread stays for the tests after this one.
    if (!wasRunning)
        CleanupAsyncReadManager();
}

// A stored count is sound when that many elements fit in the bytes left of the range, whether
// they lie in the locked block or run past it; negative counts, counts past the range, and counts
// whose size wraps are damage (one message).
TEST_F(CachedReaderTest, AStoredCountIsBoundedByTheRangeNotTheBlock)
{
    BlockData data(1024, 256);
    MemoryCacherReadBlocks cacher(data.Blocks(), 1024, 256);
    // With elements of 4 bytes, 39 fill the 156 left in the block, 175 fill the 700 of the range,
    // and 176 need 704. The wrapping case multiplies to exactly 0, so the size must be checked
    // without trusting the product. Elements of size 0 would fit in any number, so a fixed maximum
    // bounds them instead.
    const struct
    {
        const char* name;
        int32_t count;
        size_t elementSize;
        bool sound;
    } cases[] = {
        {"inside the locked block", 39, 4, true},
        {"to the range's end, past the block", 175, 4, true},
        {"one element past the range", 176, 4, false},
        {"negative", -1, 4, false},
        {"the largest count", 0x7FFFFFFF, 8, false},
        {"a size that wraps to nothing", 2, (SIZE_MAX / 2) + 1, false},
        {"elements storing nothing, at the bound", CachedReader::kMaxCountOfElementsStoringNothing, 0, true},
        {"elements storing nothing, past it", CachedReader::kMaxCountOfElementsStoringNothing + 1, 0, false},
    };
    for (const auto& c : cases)
    {
        m_Log.Clear();
        CachedReader reader;
        reader.InitRead(cacher, 100, 700); // 156 bytes left in block 0, 700 in the range
        // Nothing is read here; a refused count must set the flag by itself, before a caller
        // allocates or loops on it.
        EXPECT_EQ(c.sound, reader.CheckElementCount(c.count, c.elementSize)) << c.name;
        EXPECT_EQ(c.sound ? 0u : 1u, CountLinesStartingWith(m_Log, "The file 'none' is corrupted!")) << c.name;
        EXPECT_EQ(!c.sound, reader.HasOutOfBoundsError()) << c.name;
        reader.End();
    }
}

#include "Runtime/Persistence/FileSystem/MemoryFile.h"
#include "Runtime/Persistence/FileSystem/RingBufferMemoryFileData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, uint8_t seed = 1)
{
    Bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(seed + i * 7 + (i >> 8));
    return out;
}

Bytes ReadAll(MemoryFileData& data, uint64_t position, uint64_t count)
{
    Bytes out(size_t(count), 0xCD);
    out.resize(size_t(data.Read(position, count, out.data())));
    return out;
}

// Releases the creator's reference at the end of the test.
struct StoreRef
{
    MemoryFileData* data;
    ~StoreRef() { data->Release(); }
    MemoryFileData* operator->() const { return data; }
};
} // namespace

TEST(MemoryFileData, MultiBlockHolesAndUnwrittenBytesReadAsZeros)
{
    // Regression: a fresh block's bytes around a write, and bytes regrown after a shrink, used to
    // read back as whatever the heap held.
    StoreRef store{TAVLO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192)};
    const Bytes payload = Pattern(100);
    EXPECT_EQ(store->Write(20000, payload.size(), payload.data()), 100u);
    EXPECT_EQ(store->Size(), 20100u);
    const Bytes all = ReadAll(*store.data, 0, 20100);
    ASSERT_EQ(all.size(), 20100u);
    EXPECT_EQ(std::count(all.begin(), all.begin() + 20000, 0), 20000);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), all.begin() + 20000));

    // Shrinking to 20050 keeps what is below; growing again shows zeros, not the old tail.
    store->SetLength(20050);
    store->SetLength(20100);
    const Bytes regrown = ReadAll(*store.data, 20000, 100);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 50, regrown.begin()));
    EXPECT_EQ(std::count(regrown.begin() + 50, regrown.end(), 0), 50);
}

TEST(MemoryFileData, MultiBlockSetLengthLockAndClone)
{
    StoreRef store{TAVLO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, 8192)};
    const Bytes payload = Pattern(10000);
    ASSERT_EQ(store->Write(0, payload.size(), payload.data()), payload.size());
    store->SetLength(9000);
    EXPECT_EQ(ReadAll(*store.data, 8192, 1000), Bytes(payload.begin() + 8192, payload.begin() + 9000));

    // The locked view spans both blocks and equals the contents.
    void* view = nullptr;
    ASSERT_TRUE(store->Lock(&view));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(memcmp(view, payload.data(), 9000), 0);
    store->Unlock(view);

    // A clone is independent in both directions.
    StoreRef copy{store->Clone()};
    const uint8_t x = 0xEE;
    copy->Write(5, 1, &x);
    store->Write(6, 1, &x);
    EXPECT_EQ(ReadAll(*store.data, 5, 2), (Bytes{payload[5], x}));
    EXPECT_EQ(ReadAll(*copy.data, 5, 2), (Bytes{x, payload[6]}));
    EXPECT_EQ(copy->Size(), 9000u);
}

TEST(MemoryFileData, SingleBlockBorrowedClipsAndOwnedGrowsWithZeros)
{
    Bytes borrowed(100, 0x11);
    StoreRef store{TAVLO_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, borrowed.data(), 100, false)};
    const Bytes ten = Pattern(10);
    EXPECT_EQ(store->Write(95, 10, ten.data()), 5u);
    EXPECT_EQ(store->Write(100, 10, ten.data()), 0u);
    EXPECT_EQ(store->Size(), 100u);
    EXPECT_TRUE(std::equal(ten.begin(), ten.begin() + 5, borrowed.begin() + 95));

    // Growing a borrowed block copies it into an owned one: the caller's memory is left alone.
    store->SetLength(200);
    EXPECT_EQ(borrowed.size(), 100u);
    const Bytes grown = ReadAll(*store.data, 0, 200);
    EXPECT_TRUE(std::equal(borrowed.begin(), borrowed.end(), grown.begin()));
    EXPECT_EQ(std::count(grown.begin() + 100, grown.end(), 0), 100);
    EXPECT_EQ(store->Write(300, 10, ten.data()), 10u); // owned now: grows
    const Bytes gap = ReadAll(*store.data, 200, 110);
    EXPECT_EQ(std::count(gap.begin(), gap.begin() + 100, 0), 100);
    EXPECT_EQ(Bytes(gap.begin() + 100, gap.end()), ten);

    // An owned store that shrinks and regrows shows zeros.
    store->SetLength(50);
    store->SetLength(60);
    const Bytes regrown = ReadAll(*store.data, 50, 10);
    EXPECT_EQ(std::count(regrown.begin(), regrown.end(), 0), 10);
}

TEST(MemoryFile, ReadWriteSeekAndPermissions)
{
    MemoryFile file(kMemFile, nullptr, kReadWritePermission);
    const Bytes payload = Pattern(100);
    uint64_t n = 0;
    ASSERT_TRUE(file.Write(payload.size(), payload.data(), &n));
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(file.Position(), 100u);

    struct SeekCase
    {
        int64_t offset;
        FileOrigin origin;
        bool ok;
        uint64_t position;
    };
    const SeekCase cases[] = {
        {0, kFileOriginEnd, true, 100},      {10, kFileOriginEnd, true, 90},  {100, kFileOriginEnd, true, 0},
        {101, kFileOriginEnd, false, 0},     {-1, kFileOriginEnd, false, 0},  {100, kFileOriginBegin, true, 100},
        {101, kFileOriginBegin, false, 100}, {-5, kFileOriginCurrent, true, 95}, {-96, kFileOriginCurrent, false, 95},
    };
    uint64_t expected = 100;
    for (const SeekCase& c : cases)
    {
        if (c.ok)
            expected = c.position;
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(file.Position(), expected) << c.offset << " from " << c.origin;
    }

    Bytes back(200);
    ASSERT_TRUE(file.Read(10, 200, back.data(), &n));
    EXPECT_EQ(n, 90u);
    EXPECT_TRUE(std::equal(payload.begin() + 10, payload.end(), back.begin()));
    n = 7;
    EXPECT_TRUE(file.Read(100, 1, back.data(), &n)); // at the end: nothing, not a failure
    EXPECT_EQ(n, 0u);

    // A read-only file over the same store refuses writes; a write-only one refuses reads.
    MemoryFile reader(kMemFile, file.GetData(), kReadPermission);
    EXPECT_EQ(file.GetData()->GetRefCount(), 2u);
    EXPECT_FALSE(reader.Write(0, 1, payload.data(), &n));
    EXPECT_FALSE(reader.SetLength(0));
    MemoryFile writer(kMemFile, file.GetData(), kWritePermission);
    EXPECT_FALSE(writer.Read(0, 1, back.data(), &n));
    EXPECT_TRUE(reader.Read(0, 4, back.data(), &n));
    EXPECT_EQ(n, 4u);

    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(reader.Read(0, 1, back.data(), &n));
    EXPECT_FALSE(reader.Seek(0, kFileOriginBegin));
    EXPECT_EQ(reader.Size(), 0u);
    EXPECT_EQ(file.GetData()->GetRefCount(), 2u);
}

TEST(RingBufferMemoryFileData, TwoThreadsStreamThroughAtMostFourBlocks)
{
    StoreRef ring{TAVLO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile)};
    RingBufferMemoryFileData& buffer = static_cast<RingBufferMemoryFileData&>(*ring.data);
    buffer.SetBlockSize(4);
    buffer.SetGrowable(false);
    buffer.SetMaxAllocatedBlocksCount(2); // never lowers the default of 4

    // Every 4-byte block is a hand-over between the threads, so the stream stays short.
    const size_t kTotal = 128 << 10;
    const Bytes source = Pattern(kTotal, 3);
    std::thread writer([&] {
        size_t done = 0;
        for (size_t step = 1; done < kTotal; step = step % 13 + 1)
            done += size_t(buffer.Write(0, std::min(step, kTotal - done), source.data() + done));
        buffer.NotifyWriteDone();
    });

    Bytes received(kTotal);
    uint64_t position = 0;
    bool stalled = false;
    // Reads of at most one block never need a third block, so the stream always moves on.
    for (uint64_t step = 1; position < kTotal && !stalled; step = step % 4 + 1)
    {
        const uint64_t n = buffer.Read(position, std::min<uint64_t>(step, kTotal - position), received.data() + position);
        stalled = n == 0;
        position += n;
        buffer.ConsumeReadBytes(position);
    }
    writer.join();
    EXPECT_FALSE(stalled);
    EXPECT_EQ(position, kTotal);
    EXPECT_TRUE(received == source);
    EXPECT_EQ(buffer.Size(), kTotal);
    EXPECT_LE(buffer.GetAllocatedBlocksCount(), 4u);
}

TEST(RingBufferMemoryFileData, NonBlockingReleasesWaitingReaderWithWhatIsQueued)
{
    StoreRef ring{TAVLO_NEW(RingBufferMemoryFileData, kMemFile)(kMemFile)};
    RingBufferMemoryFileData& buffer = static_cast<RingBufferMemoryFileData&>(*ring.data);
    buffer.SetBlockSize(4);
    const Bytes source = Pattern(6);
    ASSERT_EQ(buffer.Write(0, 6, source.data()), 6u);
    EXPECT_EQ(buffer.Size(), 4u); // the unfinished block does not count

    Bytes out(10, 0);
    uint64_t got = 99;
    std::thread reader([&] { got = buffer.Read(2, 8, out.data()); });
    // The reader may or may not be waiting yet; either way it must return the two queued bytes.
    buffer.SetBlocking(false);
    reader.join();
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(out[0], source[2]);
    EXPECT_EQ(out[1], source[3]);

    buffer.NotifyWriteDone();
    EXPECT_EQ(buffer.Size(), 6u);
    EXPECT_EQ(buffer.Write(0, 1, source.data()), 0u); // finished streams take nothing
    EXPECT_EQ(buffer.Read(0, 6, out.data()), 6u);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), out.begin()));
    void* view = &got;
    EXPECT_FALSE(buffer.Lock(&view));
    EXPECT_EQ(buffer.Clone(), nullptr);
}

TEST(MemoryFile, WritesAndLengthsBeyondWhatTheStoreCanHoldAreRefused)
{
    // A write at offset 2^50 grew the block table to 2^37 entries: the failed allocation was
    // logged and the table was then used as if it had been made.
    const Bytes payload = Pattern(10);
    struct Case
    {
        uint64_t position;
        uint64_t size;
    };
    const Case cases[] = {
        {uint64_t(1) << 50, 10}, // the block table would need more entries than it can count
        {uint64_t(1) << 63, 10},
        {UINT64_MAX - 4, 10}, // the end is past any position
        {UINT64_MAX, 1},
    };
    MemoryFile file(kMemFile, nullptr, kReadWritePermission);
    uint64_t n = 0;
    ASSERT_TRUE(file.Write(4, payload.data(), &n));
    for (const Case& c : cases)
    {
        n = 7;
        EXPECT_FALSE(file.Write(c.position, std::min<uint64_t>(c.size, payload.size()), payload.data(), &n))
            << c.position;
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(file.Position(), 4u);
        EXPECT_EQ(file.Size(), 4u);
        EXPECT_FALSE(file.SetLength(c.position)) << c.position;
        EXPECT_EQ(file.Size(), 4u);
    }
    // The file goes on working, and what it held is still there.
    ASSERT_TRUE(file.Write(4, 6, payload.data() + 4, &n));
    EXPECT_EQ(n, 6u);
    Bytes back(10);
    ASSERT_TRUE(file.Read(0, 10, back.data(), &n));
    EXPECT_EQ(back, payload);
}

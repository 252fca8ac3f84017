// The growing ring: records in order, padding where a record has no contiguous room, growth by
// doubling while the reader lags, blocks retired behind the reader, the size limit, and one writer
// thread against one reader thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/GrowingRingbuffer.h"

namespace
{
struct Record24
{
    uint64_t sequence;
    uint64_t tripled;
    uint64_t inverted;
};
static_assert(sizeof(Record24) == 24);

Record24 MakeRecord(uint64_t sequence)
{
    return {sequence, sequence * 3, ~sequence};
}

// Reads what is there: records of recordSize go to out, smaller pieces count as padding.
struct Drained
{
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint32_t> paddings;
};
Drained Drain(GrowingRingbuffer& ring, uint32_t recordSize)
{
    Drained drained;
    const void* data = nullptr;
    while (uint32_t readable = ring.GetReadable(data))
    {
        if (readable >= recordSize)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            drained.records.emplace_back(bytes, bytes + recordSize);
            ring.ReadAdvance(recordSize);
        }
        else
        {
            drained.paddings.push_back(readable);
            ring.ReadAdvance(readable);
        }
    }
    return drained;
}

std::vector<uint8_t> Bytes(uint32_t size, uint8_t fill)
{
    return std::vector<uint8_t>(size, fill);
}

TEST(GrowingRingbuffer, FirstBlockIsTheBlockSizeRoundedUpToAPowerOfTwo)
{
    const struct
    {
        uint32_t blockSize;
        uint32_t capacity;
    } cases[] = {{4096, 4096}, {24576, 32768}, {1, 1}, {4097, 8192}};
    for (const auto& c : cases)
    {
        GrowingRingbuffer ring(kMemSerialization, c.blockSize);
        EXPECT_EQ(c.capacity, ring.GetCapacity()) << c.blockSize;
        EXPECT_EQ(0u, ring.GetUsed());
        const void* data = nullptr;
        EXPECT_EQ(0u, ring.GetReadable(data));
    }
}

// Records of size N whose bytes all differ, written as values: the ring copies them in words of
// 8, 4, 2 and 1 bytes, so every size takes its own mix of them.
template<size_t N>
struct OddRecord
{
    uint8_t bytes[N];
};

template<size_t N>
void ExpectValuesOfSizeArriveWhole()
{
    GrowingRingbuffer ring(kMemSerialization, 64);
    constexpr int kRecords = 40; // past the first block: padding, a new block, the slow path
    for (int r = 0; r < kRecords; ++r)
    {
        OddRecord<N> record;
        for (size_t i = 0; i < N; ++i)
            record.bytes[i] = uint8_t(r * 31 + i + 1);
        ASSERT_TRUE(RingbufferTemplates::WriteValueToRingBuffer(ring, record)) << N << " bytes, record " << r;
    }
    const Drained drained = Drain(ring, N);
    ASSERT_EQ(size_t(kRecords), drained.records.size()) << N << " bytes";
    for (int r = 0; r < kRecords; ++r)
        for (size_t i = 0; i < N; ++i)
            ASSERT_EQ(uint8_t(r * 31 + i + 1), drained.records[size_t(r)][i]) << N << " bytes, record " << r << ", byte " << i;
}

TEST(GrowingRingbuffer, ValuesOfEverySizeArriveByteForByte)
{
    ExpectValuesOfSizeArriveWhole<1>();
    ExpectValuesOfSizeArriveWhole<2>();
    ExpectValuesOfSizeArriveWhole<3>();
    ExpectValuesOfSizeArriveWhole<7>();
    ExpectValuesOfSizeArriveWhole<12>();
    ExpectValuesOfSizeArriveWhole<15>();
    ExpectValuesOfSizeArriveWhole<24>();
}

TEST(GrowingRingbuffer, ALaggingReaderMakesItDoubleAndBlocksRetireBehindIt)
{
    // 24-byte records in a 32 KiB block: 1365 fit, the 8 bytes left become padding, the next record
    // goes to a 32 KiB block (the next power of two not below the capacity), then a 64 KiB one.
    GrowingRingbuffer ring(kMemSerialization, 24576);
    const uint64_t count = 1365 + 1366 + 10;
    for (uint64_t i = 0; i < count; ++i)
        ASSERT_TRUE(RingbufferTemplates::WriteValueToRingBuffer(ring, MakeRecord(i)));
    EXPECT_EQ(32768u + 32768u + 65536u, ring.GetCapacity());
    EXPECT_EQ(count * 24 + 8 + 8, ring.GetUsed()); // 32768 = 1365 * 24 + 8, at the end of each full block

    const Drained drained = Drain(ring, 24);
    ASSERT_EQ(count, drained.records.size());
    for (uint64_t i = 0; i < count; ++i)
    {
        Record24 record;
        memcpy(&record, drained.records[i].data(), 24);
        ASSERT_EQ(MakeRecord(i).sequence, record.sequence);
        ASSERT_EQ(MakeRecord(i).inverted, record.inverted);
    }
    EXPECT_EQ((std::vector<uint32_t>{8, 8}), drained.paddings);
    EXPECT_EQ(0u, ring.GetUsed());
    EXPECT_EQ(65536u, ring.GetCapacity()) << "the last block stays, the others are freed";
}

TEST(GrowingRingbuffer, ARecordWithoutRoomAtTheBlockEndGoesToTheStartOrToANewBlock)
{
    // 10 bytes left before the end of a 64-byte block, then a 24-byte record.
    {
        // The reader has freed the block: the record wraps to its start, no growth.
        GrowingRingbuffer ring(kMemSerialization, 64);
        for (uint32_t size : {24u, 24u, 6u})
            ASSERT_TRUE(ring.Write(Bytes(size, 1).data(), size));
        const void* data = nullptr;
        ASSERT_EQ(54u, ring.GetReadable(data));
        ring.ReadAdvance(54);
        ASSERT_TRUE(ring.Write(Bytes(24, 7).data(), 24));
        EXPECT_EQ(64u, ring.GetCapacity());
        EXPECT_EQ(34u, ring.GetUsed());
        const Drained drained = Drain(ring, 24);
        EXPECT_EQ((std::vector<uint32_t>{10}), drained.paddings);
        ASSERT_EQ(1u, drained.records.size());
        EXPECT_EQ(Bytes(24, 7), drained.records[0]);
    }
    {
        // The reader has freed nothing: the 10 bytes fill the block and the record opens a new one.
        GrowingRingbuffer ring(kMemSerialization, 64);
        for (uint32_t size : {24u, 24u, 6u})
            ASSERT_TRUE(ring.Write(Bytes(size, uint8_t(size)).data(), size));
        ASSERT_TRUE(ring.Write(Bytes(24, 7).data(), 24));
        EXPECT_EQ(128u, ring.GetCapacity());
        // What is readable runs to the writer's position: the reader knows the record sizes.
        const void* data = nullptr;
        for (const auto& step : {std::pair<uint32_t, uint32_t>{64, 24}, {40, 24}, {16, 6}, {10, 10}})
        {
            ASSERT_EQ(step.first, ring.GetReadable(data));
            ring.ReadAdvance(step.second);
        }
        EXPECT_EQ(64u, ring.GetCapacity()) << "the full block is retired once read";
        ASSERT_EQ(24u, ring.GetReadable(data));
        EXPECT_EQ(0, memcmp(Bytes(24, 7).data(), data, 24));
    }
}

TEST(GrowingRingbuffer, AKeptUpReaderWrapsInOneBlockAndSkipsThePaddingAtItsEnd)
{
    GrowingRingbuffer ring(kMemSerialization, 24576);
    std::vector<uint32_t> paddings;
    uint64_t next = 0;
    for (uint64_t i = 0; i < 10000; ++i)
    {
        ASSERT_TRUE(RingbufferTemplates::WriteValueToRingBuffer(ring, MakeRecord(i)));
        const Drained drained = Drain(ring, 24);
        for (const auto& bytes : drained.records)
        {
            Record24 record;
            memcpy(&record, bytes.data(), 24);
            ASSERT_EQ(next++, record.sequence);
        }
        paddings.insert(paddings.end(), drained.paddings.begin(), drained.paddings.end());
    }
    EXPECT_EQ(10000u, next);
    EXPECT_EQ(32768u, ring.GetCapacity());
    // 10000 records make 240000 bytes: seven laps of the block, each ending in 8 bytes of padding.
    EXPECT_EQ(7u, paddings.size());
    for (uint32_t padding : paddings)
        EXPECT_GE(padding, 1u);
}

// Each side works from the other's position as it last saw it: the reader must look again once it
// has read what it saw, and the writer once the block looks full, or records and freed room are lost.
TEST(GrowingRingbuffer, EachSideLooksAgainWhenItsViewOfTheOtherRunsOut)
{
    GrowingRingbuffer ring(kMemSerialization, 64);
    const void* data = nullptr;
    ASSERT_TRUE(ring.Write(Bytes(16, 1).data(), 16));
    ASSERT_EQ(16u, ring.GetReadable(data));
    // Written after the reader looked: readable once the reader has read what it saw.
    ASSERT_TRUE(ring.Write(Bytes(16, 2).data(), 16));
    ring.ReadAdvance(16);
    ASSERT_EQ(16u, ring.GetReadable(data));
    EXPECT_EQ(0, memcmp(Bytes(16, 2).data(), data, 16));
    ring.ReadAdvance(16);
    EXPECT_EQ(0u, ring.GetUsed());
    // The writer last saw the reader at the block's start; the room freed since is used again.
    for (int lap = 0; lap < 8; ++lap)
    {
        for (uint8_t i = 0; i < 3; ++i)
            ASSERT_TRUE(ring.Write(Bytes(16, uint8_t(10 + i)).data(), 16)) << "lap " << lap;
        ASSERT_EQ(64u, ring.GetCapacity()) << "lap " << lap << ": a reader that keeps up never makes it grow";
        const Drained drained = Drain(ring, 16);
        ASSERT_EQ(3u, drained.records.size()) << "lap " << lap;
        EXPECT_EQ(Bytes(16, 12), drained.records[2]);
    }
    EXPECT_EQ(0u, ring.GetUsed());
    // A reader that has found nothing many times in a row waits longer before it looks, but still
    // looks: the record written next is there at its next call.
    for (int look = 0; look < 16; ++look)
        ASSERT_EQ(0u, ring.GetReadable(data));
    ASSERT_TRUE(ring.Write(Bytes(16, 7).data(), 16));
    ASSERT_EQ(16u, ring.GetReadable(data));
    EXPECT_EQ(0, memcmp(Bytes(16, 7).data(), data, 16));
}

TEST(GrowingRingbuffer, TheMaximumSizeRefusesWhatDoesNotFitAndFreedBlocksRefuseEverything)
{
    GrowingRingbuffer ring(kMemSerialization, 16, 32);
    int value = 0;
    int written = 0;
    while (RingbufferTemplates::WriteValueToRingBuffer(ring, value++))
        ++written;
    EXPECT_EQ(8, written);
    EXPECT_EQ(32u, ring.GetUsed());
    EXPECT_EQ(32u, ring.GetCapacity()) << "no block is added once the maximum is reached";
    EXPECT_EQ(8u, Drain(ring, 4).records.size());
    EXPECT_EQ(16u, ring.GetCapacity());
    EXPECT_TRUE(RingbufferTemplates::WriteValueToRingBuffer(ring, 1));

    ring.FreeAllBlocks();
    EXPECT_FALSE(RingbufferTemplates::WriteValueToRingBuffer(ring, 1));
    const void* data = nullptr;
    EXPECT_EQ(0u, ring.GetReadable(data));
    EXPECT_EQ(0u, ring.GetCapacity());
}

// One writer appends ids and 24-byte records; the reader drains in bursts of random length, so it
// lags at times (growth), catches up at times (retirement) and meets block ends (padding).
TEST(GrowingRingbuffer, OneWriterAndOneReaderPassEveryRecordOnceInOrder)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    const uint32_t kIds = 1000000;
    const uint32_t kRecords = 200000;
#else
    const uint32_t kIds = 5000000;
    const uint32_t kRecords = 1000000;
#endif
    GrowingRingbuffer ids(kMemSerialization, 4096);
    GrowingRingbuffer records(kMemSerialization, 24576);
    std::atomic<bool> writerDone{false};
    std::thread writer(
        [&]
        {
            for (uint32_t i = 0; i < kIds; ++i)
            {
                ASSERT_TRUE(RingbufferTemplates::WriteValueToRingBuffer(ids, int(i)));
                if (i % 5 == 0 && i / 5 < kRecords)
                {
                    ASSERT_TRUE(RingbufferTemplates::WriteValueToRingBuffer(records, MakeRecord(i / 5)));
                }
            }
            writerDone.store(true, std::memory_order_release);
        });

    // Lag at first, so that both rings grow.
    while (ids.GetCapacity() == 4096 || records.GetCapacity() == 32768)
        std::this_thread::yield();
    std::mt19937 random(12345);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    uint32_t nextID = 0;
    uint64_t nextRecord = 0;
    uint32_t paddings = 0;
    uint32_t largestCapacity = 0;
    bool capacityFell = false;
    while (nextID < kIds || nextRecord < kRecords)
    {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "ids " << nextID << " records " << nextRecord;
        const uint32_t budget = random() % 4096;
        for (uint32_t n = 0; n < budget; ++n)
        {
            const void* data = nullptr;
            const uint32_t readable = records.GetReadable(data);
            if (readable == 0)
                break;
            if (readable < 24)
            {
                ++paddings;
                records.ReadAdvance(readable);
                continue;
            }
            Record24 record;
            memcpy(&record, data, 24);
            ASSERT_EQ(nextRecord, record.sequence);
            ASSERT_EQ(MakeRecord(nextRecord).tripled, record.tripled);
            ASSERT_EQ(MakeRecord(nextRecord).inverted, record.inverted);
            records.ReadAdvance(24);
            ++nextRecord;
        }
        for (uint32_t n = 0; n < budget * 4; ++n)
        {
            const void* data = nullptr;
            const uint32_t readable = ids.GetReadable(data);
            if (readable == 0)
                break;
            ASSERT_GE(readable, 4u) << "4-byte records in power-of-two blocks need no padding";
            int id;
            memcpy(&id, data, 4);
            ASSERT_EQ(int(nextID), id);
            ids.ReadAdvance(4);
            ++nextID;
        }
        const uint32_t capacity = ids.GetCapacity() + records.GetCapacity();
        capacityFell = capacityFell || capacity < largestCapacity;
        largestCapacity = std::max(largestCapacity, capacity);
        if (random() % 8 == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(writerDone.load());
    capacityFell = capacityFell || ids.GetCapacity() + records.GetCapacity() < largestCapacity;
    EXPECT_EQ(0u, ids.GetUsed());
    EXPECT_EQ(0u, records.GetUsed());
    EXPECT_GT(paddings, 0u);
    EXPECT_GT(largestCapacity, 4096u + 32768u) << "the reader never lagged";
    EXPECT_TRUE(capacityFell) << "no block was retired";
}
} // namespace

/*
 * Checks ThreadedStreamBuffer by writing values and blocks in one order and reading them back in
 * the same order, in places also looking at the raw bytes through GetBuffer. The ring tests cover
 * wrapping, waiting for space and chunk layout; the growable and read-only ones cover growth, the
 * submitted limit and refusals. Data moves by write, submit, read and release: the reader sees
 * nothing before a submit, and a ring's writer regains space only after a release. Where the data
 * exceeds the free space of the ring, the writer runs on its own thread, since waiting for space
 * would block the thread that has to read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer builds move a 64th of the data, 16 MiB instead of 1 GiB, because instrumented code
// runs far slower.
constexpr uint64_t kStressBytes = 16ull << 20;
#else
constexpr uint64_t kStressBytes = 1ull << 30;
#endif

struct alignas(16) Aligned16
{
    uint32_t words[4];
};

struct alignas(64) Aligned64
{
    uint8_t bytes[64];
};

// The buffer calls this with true just before a side sleeps and with false after it wakes. Only
// true is stored, so the flag stays up once a sleep has begun.
void SetFlag(bool waiting, void* userData)
{
    if (waiting)
        static_cast<std::atomic<bool>*>(userData)->store(true);
}
}

TEST(ThreadedStreamBuffer, WrapsA64ByteRingAndWaitsForTheReaderToRelease)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64);
    EXPECT_FALSE(buffer.HasDataToRead());
    // Fifteen values fill bytes 0 to 59. The 8-byte value written next cannot fit in the last 4
    // bytes, so it has to wrap to offset 0, which the reader has not released yet.
    for (uint32_t i = 0; i < 15; ++i)
        buffer.WriteValueType<uint32_t>(i);
    buffer.WriteSubmitData();
    EXPECT_TRUE(buffer.HasDataToRead());

    std::atomic<bool> writerSlept{false};
    std::atomic<bool> writerDone{false};
    // A short spin brings the writer to its semaphore quickly. The spin count and the notification
    // are set before the writer thread starts, so it sees both.
    buffer.SetSpinCount(10);
    buffer.SetWriterWaitNotification(&SetFlag, &writerSlept);
    std::thread writer([&] {
        buffer.WriteValueType<uint64_t>(0x1122334455667788ull);
        buffer.WriteSubmitData();
        writerDone = true;
    });
    // The notification comes only when the spins are used up and there is still no room, so the
    // writer cannot finish from here until the release below.
    while (!writerSlept)
        std::this_thread::yield();
    EXPECT_FALSE(writerDone);
    EXPECT_EQ(0u, buffer.ReadValueType<uint32_t>());
    EXPECT_EQ(1u, buffer.ReadValueType<uint32_t>());
    // Two reads free exactly the 8 bytes needed: the writer's limit becomes 64 + (8 - 64) = 8, the
    // end of the wrapped value. Without this release the join would never return.
    buffer.ReadReleaseData();
    writer.join();
    for (uint32_t i = 2; i < 15; ++i)
        EXPECT_EQ(i, buffer.ReadValueType<uint32_t>());
    EXPECT_EQ(0x1122334455667788ull, buffer.ReadValueType<uint64_t>());
    // Reading does not erase the ring, so the raw bytes still show that the value was placed at
    // offset 0 and not split across the end.
    uint64_t atStart;
    memcpy(&atStart, buffer.GetBuffer(), sizeof(atStart));
    EXPECT_EQ(0x1122334455667788ull, atStart);
    EXPECT_FALSE(buffer.HasDataToRead());
}

TEST(ThreadedStreamBuffer, AValueEndingAtTheBufferEndDoesNotWrapAndTheNextStartsAtZero)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64);
    // Sixteen values end at exactly 64. Wrapping needs an end beyond the buffer size, so the last
    // one stays at offset 60.
    for (uint32_t i = 0; i < 16; ++i)
        buffer.WriteValueType<uint32_t>(100 + i);
    buffer.WriteSubmitData();
    uint32_t last;
    memcpy(&last, buffer.GetBuffer() + 60, 4);
    EXPECT_EQ(115u, last);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(100 + i, buffer.ReadValueType<uint32_t>());
    // Writer and reader share this thread, so the whole lap must be released before the next
    // write; otherwise that write would sleep with nobody left to wake it.
    buffer.ReadReleaseData();
    buffer.WriteValueType<uint32_t>(7);
    buffer.WriteSubmitData();
    uint32_t first;
    memcpy(&first, buffer.GetBuffer(), 4);
    EXPECT_EQ(7u, first);
    EXPECT_EQ(7u, buffer.ReadValueType<uint32_t>());
}

TEST(ThreadedStreamBuffer, StreamedBytesAreChunkedPaddedAndMarked)
{
    std::vector<uint8_t> source(10000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7 + 3);
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 65536);
    // Everything fits in the ring at once, so one thread can write it all and then read it without
    // waiting.
    buffer.WriteStreamingData(source.data(), 10000, 16, 4096);

    const uint8_t* bytes = buffer.GetBuffer();
    auto word = [&](uint32_t offset) {
        uint32_t value;
        memcpy(&value, bytes + offset, 4);
        return value;
    };
    // The total size comes first, in bytes 0 to 3; alignment then moves the first chunk to 16. Its
    // marker takes 4112 to 4115, and the next chunk starts at the next multiple of 16, 4128.
    EXPECT_EQ(10000u, word(0));
    // Chunks of 4096, 4096 and 1808 bytes, each 16-byte aligned and followed by the marker.
    const struct
    {
        uint32_t offset, length;
    } chunks[] = {{16, 4096}, {4128, 4096}, {8240, 1808}};
    uint32_t copied = 0;
    for (const auto& chunk : chunks)
    {
        EXPECT_EQ(0, memcmp(bytes + chunk.offset, source.data() + copied, chunk.length));
        EXPECT_EQ(1234u, word(chunk.offset + chunk.length));
        copied += chunk.length;
    }

    std::vector<uint8_t> destination(10000);
    EXPECT_EQ(10000u, buffer.ReadStreamingData(destination.data(), 10000, 16, 4096));
    EXPECT_EQ(source, destination);
    EXPECT_FALSE(buffer.HasDataToRead());
}

TEST(ThreadedStreamBuffer, ProducerAndConsumerStreamsCarryEveryChunk)
{
    struct Producer
    {
        std::vector<uint8_t> data;
        size_t offset = 0;
        // Fills one slot and returns whether more is to come. For 5000 bytes and a limit of 1024
        // it is called five times; the fifth call writes 904 bytes and returns false, which ends
        // the stream without an extra empty chunk.
        static bool Produce(void* target, uint32_t maxSize, uint32_t& written, void* user)
        {
            Producer* self = static_cast<Producer*>(user);
            written = uint32_t(std::min<size_t>(maxSize, self->data.size() - self->offset));
            memcpy(target, self->data.data() + self->offset, written);
            self->offset += written;
            return self->offset < self->data.size();
        }
    } producer;
    producer.data.resize(5000);
    for (size_t i = 0; i < producer.data.size(); ++i)
        producer.data[i] = uint8_t(i ^ (i >> 8));
    std::vector<uint8_t> received;
    // The pointer leads straight into the ring and the slot is released after this returns, so the
    // bytes are copied out here.
    auto consume = [](const void* bytes, uint32_t size, void* user) {
        auto* out = static_cast<std::vector<uint8_t>*>(user);
        out->insert(out->end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    };

    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 4096);
    // A record takes a 1040-byte slot (1024 + 4 for the count, rounded up to 16) plus two words.
    // The fourth would end at 4208, past the 4096-byte ring, so it wraps and waits until the
    // reader has released the first.
    std::thread writer([&] { buffer.WriteStreamingData(&Producer::Produce, &producer, 16, 1024); });
    EXPECT_EQ(5000u, buffer.ReadStreamingData(consume, &received, 16, 1024));
    writer.join();
    EXPECT_EQ(producer.data, received);
}

// Two threads exchange a seeded random mix of values and streamed blocks through a ring; the reader
// regenerates the sequence and checks every byte. A base just below 2^32 makes the absolute
// positions wrap during the run. A ring whose size is no multiple of the cache line ends in a part
// line, and one larger than 2 MiB keeps the lines the reader has read.
struct StressCase
{
    uint32_t base;
    uint32_t ringSize;
    // Payload only, without size words, markers or padding. Both sides stop after the first item
    // that reaches it, so they may pass it, but by the same amount.
    uint64_t totalBytes;
};

class ThreadedStreamBufferStress : public testing::TestWithParam<StressCase>
{
};

TEST_P(ThreadedStreamBufferStress, ValuesAndBlocksArriveIntactInOrder)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, GetParam().ringSize);
    // This moves both cursors and both published positions together, so it has to happen before
    // either thread touches the buffer.
    buffer.SetStreamBaseForTesting(GetParam().base);
    const uint64_t totalBytes = GetParam().totalBytes;

    // Both sides run this same loop with the same seed. Each random draw must stay outside the
    // branches on writing; one extra draw on one side would make the sequences differ from there
    // on.
    auto run = [&](bool writing) -> uint64_t {
        std::mt19937 random(12345);
        std::vector<uint8_t> block(100000);
        uint64_t bytes = 0;
        uint64_t mismatches = 0;
        uint32_t counter = 0;
        while (bytes < totalBytes)
        {
            const uint32_t kind = random() % 8;
            if (kind < 7)
            {
                Aligned16 value;
                for (uint32_t& w : value.words)
                    w = counter++ * 2654435761u;
                // The reader compares in place: the pointer leads into the ring and stays valid
                // only until the release further down lets the writer reuse those bytes.
                if (writing)
                    buffer.WriteValueType(value);
                else
                    mismatches += memcmp(&value, buffer.GetReadPointer<Aligned16>(), sizeof(value)) != 0;
                bytes += sizeof(value);
            }
            else
            {
                // The size runs from 0 to 99999. Zero sends just the size word, and a block larger
                // than the ring still passes because it travels in chunks of 4096 bytes.
                const uint32_t size = random() % uint32_t(block.size());
                const uint8_t seed = uint8_t(random());
                if (writing)
                {
                    for (uint32_t i = 0; i < size; ++i)
                        block[i] = uint8_t(seed + i * 31);
                    buffer.WriteStreamingData(block.data(), size, 16, 4096);
                }
                else
                {
                    buffer.ReadStreamingData(block.data(), size, 16, 4096);
                    for (uint32_t i = 0; i < size; ++i)
                        mismatches += block[i] != uint8_t(seed + i * 31);
                }
                bytes += size;
            }
            // The counter grows by 4 per value, so a run of values is published or released every
            // 16 values, or 256 bytes. A block leaves the counter alone, so this also fires after
            // a block while the counter rests on a multiple of 64.
            if (counter % 64 == 0)
                writing ? buffer.WriteSubmitData() : buffer.ReadReleaseData();
        }
        // The last values may fall between two multiples of 64; unless they are submitted here,
        // the reader would wait for them forever.
        writing ? buffer.WriteSubmitData() : buffer.ReadReleaseData();
        return mismatches;
    };
    std::thread writer([&] { run(true); });
    EXPECT_EQ(0u, run(false));
    writer.join();
    EXPECT_FALSE(buffer.HasDataToRead());
}

// Base 0xFFFFF000 is 4096 bytes short of 2^32, so positions wrap early in the first lap. A
// 65500-byte ring is 1023 lines and 28 bytes; a 16-byte value starting at 65488 would end at
// 65504, so it wraps and leaves a 12-byte tail unused.
INSTANTIATE_TEST_SUITE_P(Rings, ThreadedStreamBufferStress,
                         testing::Values(StressCase{0u, 65536u, kStressBytes},
                                         StressCase{0xFFFFF000u, 65536u, kStressBytes / 8},
                                         StressCase{0u, 65500u, kStressBytes / 8},
                                         StressCase{0u, 4u << 20, kStressBytes / 8}));

TEST(ThreadedStreamBuffer, AWriterThatFillsTheRingBeforeSubmittingStillFinishes)
{
    // The reader can release only what it sees, so a writer waiting for space must publish first.
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 4096);
    buffer.SetSpinCount(100);
    // The 80000 bytes are nearly twenty times the ring, and the writer submits explicitly only
    // once, at the end.
    constexpr uint32_t kCount = 20000;
    std::thread writer([&] {
        for (uint32_t i = 0; i < kCount; ++i)
            buffer.WriteValueType<uint32_t>(i);
        buffer.WriteSubmitData();
    });
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        wrong += buffer.ReadValueType<uint32_t>() != i;
        // At most 99 read values, 396 bytes, are held back unreleased, so a reader that finds the
        // ring empty still leaves the writer room to go on.
        if (i % 100 == 99)
            buffer.ReadReleaseData();
    }
    buffer.ReadReleaseData();
    writer.join();
    EXPECT_EQ(0u, wrong);
}

TEST(ThreadedStreamBuffer, GrowableBufferGrowsByTheStepOrTheValue)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0);
    buffer.WriteValueType<uint32_t>(42);
    // The expected figure is half of the buffer's size, here and below.
    EXPECT_EQ(4096u, buffer.GetMaxNonStreamSize()); // grew to 8192
    std::vector<uint8_t> big(20000, 0x5A);
    buffer.WriteData(big.data(), uint32_t(big.size()));
    // The value needs 20000 bytes, more than the grow step, so the larger of the two is added to
    // the old size: 28192 in all, half of which is 14096.
    EXPECT_EQ(14096u, buffer.GetMaxNonStreamSize()); // 8192 + 20000
    EXPECT_EQ(20004u, buffer.GetCurrentSize());

    ThreadedStreamBuffer view;
    // The view borrows the recording's memory, so the recording must neither grow nor be destroyed
    // while the view reads.
    view.CreateReadOnly(buffer.GetBuffer(), buffer.GetCurrentSize());
    EXPECT_EQ(42u, view.ReadValueType<uint32_t>());
    std::vector<uint8_t> back(20000);
    view.ReadData(back.data(), uint32_t(back.size()));
    EXPECT_EQ(big, back);

    // A reset rewinds the positions but keeps the memory, so the capacity stays as it was.
    buffer.ResetGrowable();
    EXPECT_EQ(0u, buffer.GetCurrentSize());
    EXPECT_EQ(14096u, buffer.GetMaxNonStreamSize());
}

TEST(ThreadedStreamBuffer, GrowableBufferNeverGrowsBelowAnAlignedValuesEnd)
{
    // An aligned begin past the old size used to grow the buffer to less than the value's end.
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 100);
    buffer.SetGrowStep(4);
    for (uint32_t i = 0; i < 25; ++i)
        buffer.WriteValueType<uint32_t>(i);
    Aligned64 value;
    for (int i = 0; i < 64; ++i)
        value.bytes[i] = uint8_t(i + 1);
    // The 25 values end at 100, so a 64-byte alignment starts this one at 128 and ends it at 192.
    // Old size plus value gives just 164, so the end decides the new size.
    buffer.WriteValueType(value);
    EXPECT_EQ(192u, buffer.GetCurrentSize());
    EXPECT_GE(buffer.GetMaxNonStreamSize(), 96u);
    EXPECT_EQ(0, memcmp(buffer.GetBuffer() + 128, value.bytes, 64));
}

// A recording is read back by the thread that made it up to what it submitted, never further.
TEST(ThreadedStreamBuffer, AGrowableBufferReadsBackWhatWasSubmittedAndNoMore)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0);
    // Starting empty with a step of 4, each write has to grow the buffer, so earlier values must
    // survive repeated reallocation.
    buffer.SetGrowStep(4);
    for (uint32_t i = 0; i < 40; ++i)
    {
        buffer.WriteValueType<uint32_t>(i * 7);
        if (i % 8 == 7)
            buffer.WriteSubmitData();
    }
    buffer.WriteValueType<uint32_t>(99); // written, not submitted
    EXPECT_TRUE(buffer.HasDataToRead());
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_EQ(i * 7, buffer.ReadValueType<uint32_t>()) << i;
    EXPECT_FALSE(buffer.HasDataToRead());
    // A recorded stream returns null at once instead of waiting, and the read position stays put,
    // so the same value can be read after the submit below.
    EXPECT_EQ(nullptr, buffer.GetReadDataPointer(4, 4)) << "the unsubmitted value";
    buffer.WriteSubmitData();
    EXPECT_TRUE(buffer.HasDataToRead());
    EXPECT_EQ(99u, buffer.ReadValueType<uint32_t>());
}

TEST(ThreadedStreamBuffer, ReadOnlyViewReadsEverythingAndLeavesTheBytes)
{
    uint32_t words[25];
    for (uint32_t i = 0; i < 25; ++i)
        words[i] = i * i;
    {
        // The inner scope destroys the view before the array is checked, which also shows that the
        // destructor leaves borrowed memory alone.
        ThreadedStreamBuffer view;
        view.CreateReadOnly(words, sizeof(words));
        EXPECT_TRUE(view.HasDataToRead());
        for (uint32_t i = 0; i < 25; ++i)
            EXPECT_EQ(i * i, view.ReadValueType<uint32_t>());
        EXPECT_FALSE(view.HasDataToRead());
        // Past the end there is nothing, and nothing to wait for.
        EXPECT_EQ(nullptr, view.GetReadPointer<uint32_t>());
        // A read-only stream has no writable range, so the write is refused and the array keeps
        // its contents.
        view.WriteValueType<uint32_t>(99);
    }
    for (uint32_t i = 0; i < 25; ++i)
        EXPECT_EQ(i * i, words[i]);
}

TEST(ThreadedStreamBuffer, AValueLargerThanTheRingIsRefused)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 64);
    // The size is checked before any wrap or wait; no release could ever make room for 128 bytes
    // in 64, so waiting would never end.
    EXPECT_EQ(nullptr, buffer.GetWriteDataPointer(128, 4));
    EXPECT_FALSE(buffer.HasDataToRead());
}

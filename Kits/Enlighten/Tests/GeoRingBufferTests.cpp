// The kit's command ring: one writer, one reader, commands whole and in order, a full ring holding
// the writer back until the reader frees room.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Enlighten/GeoRingBuffer.h"

namespace
{
using Geo::RingBuffer;
// Upper limit on how long the main thread waits for a writer to block. It runs out only when the
// writer never finds the ring full, so a broken ring gives a failed check rather than a hung run.
constexpr std::chrono::milliseconds kRingHangBound{60000};

// A command's bytes: its number, then a pattern made from it, so a torn or overwritten block shows.
void FillRingCommand(void* memory, size_t size, uint32_t number)
{
    auto* bytes = static_cast<unsigned char*>(memory);
    // The cast keeps the low eight bits, so the pattern wraps. The number is then copied over the
    // first four bytes: in command 1, byte 4 is 1 × 31 + 4 = 35. A block under four bytes holds
    // the pattern alone.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(number * 31 + i);
    if (size >= sizeof(number))
        std::memcpy(bytes, &number, sizeof(number));
}

// Rebuilds the expected bytes with FillRingCommand and compares the whole block, so a single
// foreign byte is caught. An intact command gives an empty string.
std::string CheckRingCommand(const void* memory, size_t size, uint32_t number)
{
    std::vector<unsigned char> expected(size);
    FillRingCommand(expected.data(), size, number);
    if (std::memcmp(memory, expected.data(), size) != 0)
        return "command " + std::to_string(number) + " of " + std::to_string(size) + " bytes damaged";
    return {};
}

// Sizes run from 4 to 93, so the number always fits. As 37 and 90 share no factor, 90 successive
// numbers take 90 different sizes: 0 gives 4, 1 gives 41, 2 gives 78, 3 gives 25.
size_t RingCommandSize(uint32_t number)
{
    return 4 + (number * 37) % 90;
}

bool WriteRingCommand(RingBuffer& ring, size_t size, uint32_t number)
{
    // The bytes are filled in while the context is alive, and nothing but the context's end
    // follows, so once this returns true the command can be read.
    RingBuffer::WriteContext context(ring, size);
    if (context.GetPtr() == nullptr)
        return false;
    FillRingCommand(context.GetPtr(), size, number);
    return true;
}

// Reads the oldest command and checks it is `number` of `size` bytes.
std::string ReadRingCommand(RingBuffer& ring, size_t size, uint32_t number)
{
    // The bytes are checked while the context is still held. Once it ends the room is free, and a
    // waiting writer may overwrite it.
    const RingBuffer::ReadContext context(ring);
    if (context.GetPtr() == nullptr)
        return "nothing to read for command " + std::to_string(number);
    if (context.GetSize() != size)
        return "command " + std::to_string(number) + " has size " + std::to_string(context.GetSize());
    return CheckRingCommand(context.GetPtr(), size, number);
}
} // namespace

TEST(GeoRingBuffer, AFullRingHoldsTheWriterUntilTheReaderFreesRoomAndTheNextCommandWrapsWhole)
{
    // Two 40-byte commands take 64 bytes each (header and alignment): 128 is full.
    RingBuffer ring(128);
    ASSERT_TRUE(ring.IsValid());
    ASSERT_EQ(128u, ring.GetCapacity());
    ASSERT_TRUE(WriteRingCommand(ring, 40, 1));
    ASSERT_TRUE(WriteRingCommand(ring, 40, 2));
    EXPECT_EQ(128u, ring.GetUsedBytes());
    EXPECT_EQ(0u, ring.GetNumFullWaits());

    // Plain bool shared with the writer thread: it is read only after join(), which orders the
    // write before the read.
    bool written = false;
    std::thread writer([&] { written = WriteRingCommand(ring, 40, 3); });
    // Kept in a variable and asserted after the join: a failed ASSERT returns from the function,
    // and destroying a thread that can still be joined ends the process.
    const bool waited = ring.WaitForFullWaits(1, kRingHangBound);
    // The third command is not in: the reader finds the first two, in order, the third once freed.
    const size_t usedWhileWaiting = ring.GetUsedBytes();
    const std::string first = ReadRingCommand(ring, 40, 1);
    writer.join();
    ASSERT_TRUE(waited) << "the writer never found the ring full";
    EXPECT_EQ(128u, usedWhileWaiting);
    EXPECT_EQ("", first);
    EXPECT_TRUE(written);
    EXPECT_EQ("", ReadRingCommand(ring, 40, 2));
    EXPECT_EQ("", ReadRingCommand(ring, 40, 3));
    EXPECT_EQ(0u, ring.GetUsedBytes());
    EXPECT_EQ(1u, ring.GetNumFullWaits());
    const RingBuffer::ReadContext empty(ring);
    EXPECT_EQ(nullptr, empty.GetPtr());
}

TEST(GeoRingBuffer, ACommandTooLargeForTheRingOrOneAfterCloseGetsNoMemoryAndAWaitingWriterIsLetGo)
{
    // 100 rounds up to 112, and the largest command is 96, so 16 bytes go to the header. A 40-byte
    // command thus needs 56, rounded to 64.
    RingBuffer ring(100);
    ASSERT_EQ(112u, ring.GetCapacity()) << "rounded up to the alignment";
    EXPECT_EQ(96u, ring.GetMaxCommandSize());
    {
        RingBuffer::WriteContext tooLarge(ring, 97);
        EXPECT_EQ(nullptr, tooLarge.GetPtr());
    }
    EXPECT_EQ(0u, ring.GetNumFullWaits()) << "a command that can never fit does not wait";
    ASSERT_TRUE(WriteRingCommand(ring, 96, 7)) << "the largest command fits an empty ring";
    bool written = true;
    std::thread writer([&] { written = WriteRingCommand(ring, 8, 8); });
    const bool waited = ring.WaitForFullWaits(1, kRingHangBound);
    // Nobody reads while the writer waits, so the close must come before the join or the join
    // would never return.
    ring.Close();
    writer.join();
    ASSERT_TRUE(waited) << "the writer never found the ring full";
    EXPECT_FALSE(written);
    EXPECT_EQ("", ReadRingCommand(ring, 96, 7)) << "what was published before the close is still read";
    EXPECT_FALSE(WriteRingCommand(ring, 8, 9));
    // The second argument makes the reader wait for a command. On a closed, drained ring it must
    // return without memory instead of waiting for ever.
    const RingBuffer::ReadContext waitingOnClosed(ring, true);
    EXPECT_EQ(nullptr, waitingOnClosed.GetPtr());

    RingBuffer none(0);
    EXPECT_FALSE(none.IsValid());
    EXPECT_FALSE(WriteRingCommand(none, 4, 1));
}

TEST(GeoRingBuffer, ThousandsOfCommandsOfManySizesReachAWaitingReaderWholeAndInOrder)
{
    // A ring of a few commands: the writer keeps catching the reader up and wrapping.
    RingBuffer ring(256);
    // Doubles as the end marker: commands are numbered 0 to 4999, and the reader stops at 5000
    // without counting it, so `read` ends equal to this.
    constexpr uint32_t kCommands = 5000;
    std::vector<std::string> faults;
    uint32_t read = 0;
    std::thread reader(
        [&]
        {
            for (;;)
            {
                const RingBuffer::ReadContext context(ring, true);
                if (context.GetPtr() == nullptr)
                    return;
                uint32_t number = 0;
                std::memcpy(&number, context.GetPtr(), sizeof(number));
                if (number == kCommands)
                    return;
                if (number != read)
                    faults.push_back("command " + std::to_string(number) + " came as " + std::to_string(read));
                else if (context.GetSize() != RingCommandSize(number))
                    faults.push_back("command " + std::to_string(number) + " has the wrong size");
                else if (std::string fault = CheckRingCommand(context.GetPtr(), context.GetSize(), number);
                         !fault.empty())
                    faults.push_back(fault);
                ++read;
            }
        });
    for (uint32_t number = 0; number < kCommands; ++number)
        ASSERT_TRUE(WriteRingCommand(ring, RingCommandSize(number), number));
    ASSERT_TRUE(WriteRingCommand(ring, 4, kCommands));
    reader.join();
    EXPECT_EQ(kCommands, read);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
    EXPECT_EQ(0u, ring.GetUsedBytes());
}

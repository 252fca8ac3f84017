/*
 * Checks the receive window, the send window and the replay filter at their edges and across the
 * wrap of 16-bit identifiers. Hand-picked cases pin the limits, the log texts and the mask bits.
 * Two random streams then compare the receive window and the replay filter with plain models that
 * keep unwrapped 64-bit identifiers in a set, so the models need no wrap arithmetic. The
 * generators have fixed seeds, so a failing arrival comes back at the same index on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "Runtime/Transport/AckWindow.h"
#include "Runtime/Transport/ReplayProtector.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using SKIV::ReliableReceiveWindow;
using SKIV::update_connection_remote_acks;

// The default mask of all ones means that everything still in the window behind newest has
// arrived; a test clears a bit to make a gap.
ReliableReceiveWindow Window(uint8_t ackMode, uint16_t newest, uint64_t mask = ~0ull)
{
    ReliableReceiveWindow w;
    w.ackMode = ackMode;
    w.newest = newest;
    w.mask = mask;
    return w;
}

TEST(ReliableReceiveWindow, AcceptsWithinTheWindowAndRefusesBeyondIt)
{
    LogCapture log;
    ReliableReceiveWindow w = Window(2, 100);
    // 165 is 65 ahead of 100, one more than the 64-message window allows; 164 below is the last
    // that fits.
    EXPECT_FALSE(update_connection_remote_acks(w, 165, true));
    EXPECT_NE(std::string::npos,
              log.Text().find("receive reliable message younger than window size last was {100} incoming is {165}"));
    log.Clear();
    // 36 is 64 behind. The window covers 37 to 100.
    EXPECT_FALSE(update_connection_remote_acks(w, 36, true));
    EXPECT_NE(std::string::npos, log.Text().find("receive reliable message older then window size"));
    EXPECT_EQ(0, w.ackCounter) << "a refused message out of the window owes no acknowledgement";

    EXPECT_TRUE(update_connection_remote_acks(w, 164, false));
    EXPECT_EQ(100, w.newest) << "without commit nothing is recorded";
    EXPECT_TRUE(update_connection_remote_acks(w, 164, true));
    EXPECT_EQ(164, w.newest);
    // Moving by the full 64 pushes out all the old bits and leaves the one for 164 itself.
    EXPECT_EQ(1ull, w.mask);
    EXPECT_EQ(3, w.ackCounter);

    // A gap: 97 missing is taken once.
    ReliableReceiveWindow gap = Window(2, 100, ~(1ull << 3));
    // Bit k stands for newest - k, so the cleared bit 3 is 100 - 3 = 97. The first arrival sets it
    // and the second is refused as a duplicate.
    EXPECT_TRUE(update_connection_remote_acks(gap, 97, true));
    EXPECT_FALSE(update_connection_remote_acks(gap, 97, true));

    // A newer message that would push the missing 37 out of the window waits for it.
    ReliableReceiveWindow missing = Window(2, 100, ~(1ull << 63));
    log.Clear();
    // Taking 101 would move the window to 38..101 and drop bit 63, the missing 37. Once 37 has
    // arrived the same message is accepted.
    EXPECT_FALSE(update_connection_remote_acks(missing, 101, true));
    EXPECT_NE(std::string::npos, log.Text().find("not all old messages was acknowledged"));
    EXPECT_TRUE(update_connection_remote_acks(missing, 37, true));
    EXPECT_TRUE(update_connection_remote_acks(missing, 101, true));

    // Short acknowledgements: a 32-message window in the mask's upper half; no mode, no delivery.
    ReliableReceiveWindow shortAcks = Window(1, 65530);
    EXPECT_TRUE(update_connection_remote_acks(shortAcks, 26, true)) << "wraps: 65530 + 32";
    // The newest message sits at bit 32 in this mode, so the shift brings it down to bit 0.
    EXPECT_EQ(1ull, shortAcks.mask >> 32);
    // 59 is 33 ahead of 26, one past the short window.
    EXPECT_FALSE(update_connection_remote_acks(shortAcks, 59, true));
    ReliableReceiveWindow none = Window(0, 0);
    EXPECT_FALSE(update_connection_remote_acks(none, 1, true));
}

// The receiver's rules over a plain set of the identifiers taken (unwrapped).
struct ReceiveReference
{
    int64_t newest;
    int64_t window;
    // Everything up to the first newest counts as taken (the mask starts all ones).
    int64_t floor;
    std::set<int64_t> taken;

    // Identifiers that have left the window count as taken too, because Offer lets none leave
    // before it was taken.
    bool Taken(int64_t id) const { return id <= floor || id <= newest - window || taken.count(id); }
    bool Offer(int64_t id)
    {
        if (id <= newest)
        {
            if (newest - id >= window || Taken(id))
                return false;
            taken.insert(id);
            return true;
        }
        if (id - newest > window)
            return false;
        // Checks the identifiers that would fall out of the window. With newest 100 and window 64,
        // offering 101 checks 37 alone. A refusal changes nothing in the model.
        for (int64_t old = newest - window + 1; old <= id - window; ++old)
            if (!Taken(old))
                return false;
        taken.insert(id);
        newest = id;
        return true;
    }
};

TEST(ReliableReceiveWindow, RandomArrivalsAgreeWithASetOfTakenMessages)
{
    for (uint8_t mode : {uint8_t(1), uint8_t(2)})
    {
        const int64_t size = mode == 2 ? 64 : 32;
        std::mt19937 random(mode);
        // 65000 lies 536 before the wrap, so the stream crosses it early.
        ReliableReceiveWindow w = Window(mode, 65000);
        ReceiveReference reference{65000, size, 65000, {}};
        LogCapture quiet;
        for (int i = 0; i < 100000; ++i)
        {
            // For a window of 64 the offset runs from -69 to 68, so arrivals fall on both sides of
            // each window limit as well as inside.
            const int64_t id = reference.newest + int64_t(random() % (2 * size + 10)) - (size + 5);
            const bool accepted = update_connection_remote_acks(w, uint16_t(id), true);
            ASSERT_EQ(reference.Offer(id), accepted) << "arrival " << i << " id " << id << " mode " << int(mode);
            ASSERT_EQ(uint16_t(reference.newest), w.newest);
        }
        EXPECT_GT(reference.newest, 65000 + 100000 / 8) << "the stream must advance across the wrap";
    }
}

struct Message
{
    int id;
};

TEST(AckWindowArray, AcknowledgementsInAnyOrderReleaseOldestFirst)
{
    SKIV::AckWindowArray<Message> window(32);
    std::vector<Message> messages(32);
    for (int i = 0; i < 32; ++i)
    {
        messages[size_t(i)].id = i + 1;
        ASSERT_TRUE(window.Push(&messages[size_t(i)]));
    }
    // All 32 places are taken, so the push fails until the oldest message leaves.
    EXPECT_FALSE(window.Push(&messages[0]));

    std::vector<int> acknowledged, left;
    auto onAck = [&](Message* m) { acknowledged.push_back(m->id); };
    auto onLeft = [&](Message* m) { left.push_back(m->id); };
    // Newest sent is 32; acknowledging 30 with mask bits 0 and 2 takes 30 and 28.
    SKIV::update_connection_acks(window, 32, 7, 30, 0b101, onAck, onLeft);
    EXPECT_EQ((std::vector<int>{30, 28}), acknowledged);
    // Message 1 is still unacknowledged at the front, so 30 and 28 stay in the window although
    // they were acknowledged.
    EXPECT_TRUE(left.empty());
    // The rest, newest first: everything leaves, oldest first.
    SKIV::update_connection_acks(window, 32, 7, 32, ~0ull, onAck, onLeft);
    // The total is 32, not 34: 30 and 28 are covered by this mask again but are not reported a
    // second time.
    EXPECT_EQ(32u, acknowledged.size());
    ASSERT_EQ(32u, left.size());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i + 1, left[size_t(i)]);
    EXPECT_EQ(0, window.count);

    // An acknowledgement 600 behind changes nothing.
    ASSERT_TRUE(window.Push(&messages[0]));
    LogCapture log;
    SKIV::update_connection_acks(window, 1000, 7, 400, ~0ull, onAck, onLeft);
    EXPECT_NE(std::string::npos,
              log.Text().find("Incoming message has out of window acknowledged id; connection {7} ack Id {400} out "
                              "Id {1000}"));
    EXPECT_EQ(1, window.count);
    EXPECT_EQ(32u, acknowledged.size());
}

TEST(ReplayProtector, SecondCopiesAreReplaysLatePacketsAreNot)
{
    SKIV::ReplayProtector p;
    uint32_t lost = 7;
    EXPECT_FALSE(p.IsPacketReplayed(5, &lost)) << "inactive: everything passes";
    p.InitPacketId(10);
    // The packet that set the starting point is not taken for a copy of itself: a distance of 0
    // passes.
    EXPECT_FALSE(p.IsPacketReplayed(10, &lost));
    EXPECT_FALSE(p.IsPacketReplayed(11, &lost));
    EXPECT_FALSE(p.IsPacketReplayed(12, &lost));
    EXPECT_EQ(0u, lost);
    EXPECT_TRUE(p.IsPacketReplayed(11, &lost));

    SKIV::ReplayProtector gap;
    gap.InitPacketId(10);
    EXPECT_FALSE(gap.IsPacketReplayed(12, &lost));
    EXPECT_EQ(1u, lost);
    // The step from 10 to 12 left bit 1 clear for 11. A late packet does not set its bit, so 11
    // passes again below.
    EXPECT_FALSE(gap.IsPacketReplayed(11, &lost));
    EXPECT_FALSE(gap.IsPacketReplayed(11, &lost)) << "late packets are not recorded";
}

TEST(ReplayProtector, AJumpAheadMovesTheWindowAndCountsItsLossOnce)
{
    // Fault: a packet far ahead of the last one left the window where it was, so every packet
    // after it counted the same loss again and copies of them passed as new.
    SKIV::ReplayProtector p;
    p.InitPacketId(10);
    uint32_t lost = 0;
    EXPECT_FALSE(p.IsPacketReplayed(100, &lost));
    // 100 - 10 - 1 = 89 packets were skipped. The step of 90 exceeds the 32-bit mask, which
    // restarts at 1 with just packet 100 marked.
    EXPECT_EQ(89u, lost);
    EXPECT_FALSE(p.IsPacketReplayed(101, &lost));
    EXPECT_EQ(0u, lost);
    // After 101 the mask is 0b11, and bit 1 is packet 100.
    EXPECT_TRUE(p.IsPacketReplayed(100, &lost));
    EXPECT_EQ(101, p.last);
}

TEST(ReplayProtector, RandomArrivalsAgreeWithASetOfSeenPackets)
{
    std::mt19937 random(3);
    SKIV::ReplayProtector p;
    p.InitPacketId(65500);
    int64_t last = 65500;
    // Holds the packets that moved last forward. Late ones stay out, as the filter does not record
    // them either, and identifiers up to 65500 count as seen because the mask starts with all
    // ones.
    std::set<int64_t> recorded;
    for (int i = 0; i < 100000; ++i)
    {
        // Steps run from -60 to 59, past the 31 older packets the mask can judge. The rare extra
        // 5000 stays below 32767, so it still reads as a jump ahead.
        const int64_t id = last + int64_t(random() % 120) - 60 + (random() % 500 == 0 ? 5000 : 0);
        bool replay = false;
        uint32_t expectedLost = 0;
        if (id > last)
        {
            expectedLost = uint32_t(id - last - 1);
            last = id;
            recorded.insert(id);
        }
        else if (id < last && last - id < 32)
            replay = id <= 65500 || recorded.count(id);
        uint32_t lost = 0;
        ASSERT_EQ(replay, p.IsPacketReplayed(uint16_t(id), &lost)) << i << " id " << id << " last " << last;
        ASSERT_EQ(expectedLost, lost) << i;
    }
}
} // namespace

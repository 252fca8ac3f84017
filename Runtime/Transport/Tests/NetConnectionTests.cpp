/*
 * Checks the per-connection records of the transport layer without a socket: a UsrConnection and
 * the NetConnection built on it from one ConnectionConfig. Time is passed in as plain numbers, so
 * a test moves the clock by choosing the next argument, and message events are bare addresses
 * compared by identity. The cases go from what Reset restores, through session identifiers,
 * acknowledgement timing and the reorder buffer of a channel, to the state word and update slots
 * through which the two records see each other's writes.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <set>

#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/ConnectionConfigInternal.h"
#include "Runtime/Transport/NetConnection.h"

namespace
{
using SKIV::ConnectionConfig;
using SKIV::NetConnection;
using SKIV::UserMessageEvent;
using SKIV::UsrConnection;

// The events are the message layer's and opaque here: distinct addresses are all the records see.
alignas(8) char g_EventStorage[512];
// Valid for 0 to 511, which covers every uint8_t sequence number. Event(0) is the start of the
// storage, not null, so a held event can be told from an empty slot.
UserMessageEvent* Event(int i)
{
    return reinterpret_cast<UserMessageEvent*>(&g_EventStorage[i]);
}

// Channel ids follow the order of the list, so channels[1] in a test is the second type given.
ConnectionConfig MakeConfig(std::initializer_list<uint8_t> types, bool longAcks = true)
{
    SKIVConnectionConfig config;
    for (uint8_t t : types)
        config.AddChannel(t);
    config.SetAcks(longAcks);
    return ConnectionConfig(config);
}

TEST(NetConnection, ResetGivesTheHeaderAndWindowOfTheAckModeAndForgetsThePeer)
{
    // The overhead is the header plus 8 in each row (6 + 8 = 14, 12 + 8 = 20, 16 + 8 = 24). The
    // window follows longAcks and not the channel types: 64 with long acknowledgements, 32
    // without.
    const struct
    {
        std::initializer_list<uint8_t> channels;
        bool longAcks;
        uint32_t ackMode;
        uint16_t header, overhead;
        uint8_t window;
    } cases[] = {
        {{kSKIVUnreliable}, true, 0, 6, 14, 64},
        {{kSKIVUnreliable, kSKIVReliable}, false, 1, 12, 20, 32},
        {{kSKIVReliableSequenced}, true, 2, 16, 24, 64},
    };
    for (const auto& c : cases)
    {
        const ConnectionConfig config = MakeConfig(c.channels, c.longAcks);
        ASSERT_EQ(c.ackMode, config.AckMode);
        UsrConnection user(7, config);
        NetConnection net(user, config, 10000);
        SCOPED_TRACE(c.ackMode);

        // A used connection: a peer, traffic both ways, windows moved.
        net.peerSlotId = 3;
        net.peerSessionId = 0x1234;
        net.peerAddressLength = 16;
        net.newestReliableReceived = 90;
        net.newestReliableSent = 80;
        net.receivedReliableMask = 5;
        net.replay.InitPacketId(44);
        net.connectAttemptsLeft = 0;
        net.headerSize = 20;
        net.headerOffset = 4;
        net.stats.sendInterval = 999;
        net.simulator = std::make_unique<SKIV::ConnectionSimulatorParams>(1, 2, 3, 4, 5.0f);
        ASSERT_TRUE(net.sendWindow.Push(Event(1)));
        net.channels[0].outgoingSequence = 9;

        net.Reset(20000);
        EXPECT_EQ(c.header, net.headerSize);
        EXPECT_EQ(0, net.headerOffset);
        EXPECT_EQ(c.overhead, net.headerAndOverheadSize);
        EXPECT_EQ(c.window, net.sendWindow.size);
        EXPECT_EQ(0, net.sendWindow.count);
        // An empty window has newest on its last index, 63 or 31, not on 0.
        EXPECT_EQ(c.window - 1, net.sendWindow.newest);
        EXPECT_EQ(0, net.peerSlotId);
        EXPECT_EQ(0, net.peerSessionId);
        EXPECT_EQ(0u, net.peerAddressLength);
        EXPECT_EQ(0, net.newestReliableReceived);
        EXPECT_EQ(0, net.newestReliableSent);
        EXPECT_EQ(~0ull, net.receivedReliableMask);
        EXPECT_EQ(0, net.replay.active);
        EXPECT_EQ(config.MaxConnectionAttempt, net.connectAttemptsLeft);
        EXPECT_EQ(config.MaxConnectionAttempt, net.relay.attempts);
        EXPECT_EQ(config.MinUpdateTimeout, net.stats.sendInterval);
        // Reset dates the last reception 1500 back, to 18500, while the last acknowledgement is
        // dated now; the two do not start equal.
        EXPECT_EQ(20000u - 1500u, net.lastReceiveTime);
        EXPECT_EQ(20000u, net.lastAckSendTime);
        EXPECT_EQ(0, net.ackCounter);
        EXPECT_EQ(nullptr, net.simulator.get());
        EXPECT_EQ(0, net.channels[0].outgoingSequence);
        EXPECT_NE(0, net.sessionId);
        EXPECT_EQ(7, net.slotId);
        EXPECT_EQ(uint8_t(config.ChannelCount - 1), net.maxChannelId);
    }
}

TEST(NetConnection, SessionIdentifiersAreNonZeroAndFreshOnEveryReset)
{
    const ConnectionConfig config = MakeConfig({kSKIVReliable});
    UsrConnection user(1, config);
    NetConnection net(user, config, 0);
    std::set<uint16_t> seen;
    // 200 draws make 19900 pairs over 65536 values, about 0.3 expected repeats, so the bound of
    // more than 190 distinct values still allows nine.
    for (int i = 0; i < 200; ++i)
    {
        net.Reset(uint32_t(i));
        ASSERT_NE(0, net.sessionId);
        seen.insert(net.sessionId);
    }
    // 200 draws of 16 random bits repeat a value or two at most; a fixed or counter-like
    // identifier would give one value or the same values after every restart.
    EXPECT_GT(seen.size(), 190u);
}

TEST(NetConnection, AcknowledgementsGoOutThreeTimesOnceTheDelayHasPassed)
{
    const ConnectionConfig config = MakeConfig({kSKIVReliable});
    ASSERT_EQ(33u, config.AckDelay);
    UsrConnection user(1, config);
    NetConnection net(user, config, 1000);
    EXPECT_FALSE(net.ShouldSendAckAndReduceAckCounter(5000)) << "nothing owed after a reset";

    // Arms three sends. The constructor dated the last one 1000, so 1033 is exactly 33 later and
    // refused, while 1034 is 34 later and sent. Each send moves that date, which gives 1068 and
    // then 1102, and the counter goes 3, 2, 1, 0.
    net.ResetSendAckCounter();
    EXPECT_FALSE(net.ShouldSendAckAndReduceAckCounter(1033)) << "the delay must be exceeded, not met";
    EXPECT_TRUE(net.ShouldSendAckAndReduceAckCounter(1034));
    EXPECT_EQ(2, net.ackCounter);
    EXPECT_FALSE(net.ShouldSendAckAndReduceAckCounter(1067)) << "the delay runs from the last one sent";
    EXPECT_TRUE(net.ShouldSendAckAndReduceAckCounter(1068));
    EXPECT_TRUE(net.ShouldSendAckAndReduceAckCounter(1102));
    EXPECT_EQ(0, net.ackCounter);
    EXPECT_FALSE(net.ShouldSendAckAndReduceAckCounter(9000));
    // The clock wraps: the difference still counts.
    net.lastAckSendTime = 0xFFFFFFF0u;
    net.ResetSendAckCounter();
    // 0x20 - 0xFFFFFFF0 is 0x30 in 32 unsigned bits: 48 elapsed, more than 33.
    EXPECT_TRUE(net.ShouldSendAckAndReduceAckCounter(0x20u));
}

TEST(NetConnection, OnlyReliableSequencedChannelsHoldAReorderBufferAndItKeepsTheWindow)
{
    const ConnectionConfig config =
        MakeConfig({kSKIVUnreliable, kSKIVReliableSequenced, kSKIVUnreliableSequenced, kSKIVReliableFragmented});
    UsrConnection user(2, config);
    NetConnection net(user, config, 0);
    ASSERT_EQ(4u, net.channels.size());
    EXPECT_EQ(nullptr, net.channels[0].reorder);
    ASSERT_NE(nullptr, net.channels[1].reorder);
    EXPECT_EQ(nullptr, net.channels[2].reorder);
    EXPECT_EQ(nullptr, net.channels[3].reorder);
    EXPECT_EQ(1032u, sizeof(SKIV::ReorderBuffer));

    SKIV::ReorderBuffer& r = *net.channels[1].reorder;
    EXPECT_EQ(0, r.head);
    EXPECT_EQ(1, r.base);
    EXPECT_EQ(66, r.size);

    // The window runs from base to base + 65; a gap at base keeps everything held.
    EXPECT_TRUE(r.Hold(66, Event(66)));
    // Seen from base in 8 bits, 67 - 1 is 66, no longer below the size, and 0 - 1 is 255.
    EXPECT_FALSE(r.Hold(67, Event(67))) << "one past the window";
    EXPECT_FALSE(r.Hold(0, Event(0))) << "behind the window";
    EXPECT_FALSE(r.Hold(66, Event(1))) << "a slot already held";
    EXPECT_TRUE(r.Hold(2, Event(2)));
    EXPECT_EQ(nullptr, r.TakeNext());
    EXPECT_TRUE(r.Hold(1, Event(1)));
    EXPECT_EQ(Event(1), r.TakeNext());
    EXPECT_EQ(Event(2), r.TakeNext());
    EXPECT_EQ(nullptr, r.TakeNext());
    EXPECT_EQ(3, r.base);

    // Pairs arriving swapped, through 255 -> 0 several times: each comes out once, in order.
    r.Clear();
    uint8_t sequence = 1;
    // 600 pairs are 1200 sequence numbers, so the 8-bit counter wraps four times. At 255 the
    // partner is 0: 0 is held first and nothing comes out, then 255 arrives, 255 and 0 leave in
    // that order and base becomes 1.
    for (int i = 0; i < 600; ++i, sequence = uint8_t(sequence + 2))
    {
        ASSERT_TRUE(r.Hold(uint8_t(sequence + 1), Event(uint8_t(sequence + 1)))) << i;
        ASSERT_EQ(nullptr, r.TakeNext()) << i;
        ASSERT_TRUE(r.Hold(sequence, Event(sequence))) << i;
        ASSERT_EQ(Event(sequence), r.TakeNext()) << i;
        ASSERT_EQ(Event(uint8_t(sequence + 1)), r.TakeNext()) << i;
        ASSERT_EQ(nullptr, r.TakeNext());
        ASSERT_EQ(uint8_t(sequence + 2), r.base);
    }

    // Held three past base, this event cannot be taken, so it is still in the buffer when Init
    // runs and has to be cleared by it.
    ASSERT_TRUE(r.Hold(uint8_t(r.base + 3), Event(5)));
    net.channels[1].outgoingSequence = 4;
    net.channels[1].Init();
    EXPECT_EQ(0, net.channels[1].outgoingSequence);
    EXPECT_EQ(0, r.head);
    EXPECT_EQ(1, r.base);
    for (UserMessageEvent* e : r.events)
        ASSERT_EQ(nullptr, e);
}

TEST(NetConnection, TheTwoHalvesShareTheStateWordAndTheStateUpdateSlots)
{
    const ConnectionConfig config = MakeConfig({kSKIVStateUpdate, kSKIVUnreliableFragmented, kSKIVReliable});
    UsrConnection user(5, config);
    NetConnection net(user, config, 0);

    // 1 is the state from which TryClaim succeeds; the claim changes the word, so the second try
    // finds another value.
    EXPECT_EQ(1u, user.GetState());
    EXPECT_TRUE(user.TryClaim());
    EXPECT_FALSE(user.TryClaim()) << "a claimed slot is not free";
    net.state->store(SKIV::kConnectedUnreported);
    EXPECT_EQ(uint32_t(SKIV::kConnectedUnreported), user.GetState());
    net.disconnectReason->store(6);
    EXPECT_EQ(6, user.disconnectReason.load());

    // exchange(nullptr) takes the event and empties the slot in one step. Received updates go from
    // net to user, outgoing ones from user to net.
    net.channels[0].receivedStateUpdate->store(Event(1));
    EXPECT_EQ(Event(1), user.channels[0].receivedStateUpdate.exchange(nullptr));
    user.channels[0].outgoingStateUpdate.store(Event(2));
    EXPECT_EQ(Event(2), net.channels[0].outgoingStateUpdate->exchange(nullptr));

    // Only the fragmented channel carries the message layer's reassembly state, zeroed.
    EXPECT_EQ(nullptr, user.channels[0].fragmented);
    ASSERT_NE(nullptr, user.channels[1].fragmented);
    EXPECT_EQ(nullptr, user.channels[2].fragmented);
    const uint8_t* bytes = user.channels[1].fragmented->bytes;
    for (size_t i = 0; i < SKIV::FragmentedMessageContext::kSize; ++i)
        ASSERT_EQ(0, bytes[i]) << i;
    EXPECT_EQ(SKIV::convert_qos(kSKIVReliable).flags, net.channels[2].qos.flags);
}
} // namespace

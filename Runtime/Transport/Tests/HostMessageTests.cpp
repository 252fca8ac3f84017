// Messages between transport hosts: combined small messages, sizes and buffers, fragments and their
// checks, hostile peers, printed datagram checks, state updates, loss reports and multicasts.
#include "Runtime/Transport/Tests/HostTest.h"

namespace SKIV::hosttests
{
// Drives real hosts over loopback sockets with a clock the tests advance by hand, so timeouts and
// intervals do not depend on real time. Most tests connect two hosts through Pair; those that need
// exact or malformed bytes use RawPeer, which completes the handshake itself and then writes
// datagrams to a single host. Results are read from the events popped off a host, the datagrams a
// send hook records, and the log text. The order matters: a connection comes first, then the hook
// or log capture, so that handshake traffic stays out of what is checked.
TEST(TransportHost, SmallReliableMessagesLeaveCombinedAndSizesAreBounded)
{
    // A channel's number is its place in this list: 0 is reliable, 1 unreliable, 2 unreliable
    // fragmented. The sends below rely on that order.
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliable, kSKIVUnreliableFragmented});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    std::vector<Sent> sent;
    Recorder recorder{&sent, &pair.now};
    pair.hostA.SetSendHook(Record, &recorder);

    uint8_t error = 0;
    const std::vector<uint8_t> twenty(20, 7);
    ASSERT_TRUE(pair.hostA.Send(slot, 0, twenty.data(), 20, &error));
    ASSERT_TRUE(pair.hostA.Send(slot, 0, twenty.data(), 20, &error));
    for (int i = 0; i < 5; ++i)
        pair.Step();
    // Finds the first datagram that does not start with two zero bytes, the mark of a system
    // packet. The pointer goes into sent, which grows as the host sends more, so it is used up
    // before the next step.
    const Sent* regular = nullptr;
    for (const Sent& s : sent)
        if (s.bytes[0] != 0 || s.bytes[1] != 0)
            regular = regular ? regular : &s;
    ASSERT_NE(nullptr, regular);
    // Header with short acknowledgements (12), then one array-encoded message of 47 bytes.
    ASSERT_EQ(12u + 47u, regular->bytes.size());
    // Byte 12 is the channel, and 13 and 14 hold the length, whose top bit marks an array. The
    // length is 3 bytes of channel and length, 2 of message id, then a size byte and 20 bytes for
    // each part: 5 + 2 * 21 = 47.
    EXPECT_EQ(0x80, regular->bytes[13]);
    EXPECT_EQ(47, regular->bytes[14]);
    for (int n = 0; n < 2; ++n)
    {
        uint16_t from = 0;
        std::vector<uint8_t> data;
        // The receiver splits the array again, so the two sends arrive as two data events although
        // they shared one datagram.
        ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
        EXPECT_EQ(twenty, data);
    }

    // PacketSize 1500: 1472 bytes pass on an unreliable channel, 1473 are refused.
    std::vector<uint8_t> big(1473, 1);
    EXPECT_TRUE(pair.hostA.Send(slot, 1, big.data(), 1472, &error));
    {
        LogCapture log;
        EXPECT_FALSE(pair.hostA.Send(slot, 1, big.data(), 1473, &error));
        EXPECT_EQ(kErrorMessageTooLarge, error);
        // The braces are literal characters of the printed line. The second {1} is the connection,
        // so this text also depends on the pair's first connection having slot 1.
        EXPECT_NE(std::string::npos, log.Text().find("Channel {1} for connection {1} does not support fragmented "
                                                     "messages; MTU: {1500}, message length: {1473}, max length "
                                                     "{1472} "));
    }
    // FragmentSize 500: 1200 bytes leave as fragments 0, 1, 2 of three; 129 fragments are refused.
    sent.clear();
    std::vector<uint8_t> fragmented(1200);
    // The pattern repeats after 256 bytes, not after 500, so fragments start with different bytes
    // (0, 172 and 88) and a wrong order or offset would show in the final comparison.
    for (size_t i = 0; i < fragmented.size(); ++i)
        fragmented[i] = uint8_t(i * 7);
    ASSERT_TRUE(pair.hostA.Send(slot, 2, fragmented.data(), fragmented.size(), &error));
    // 64001 bytes: 128 fragments of 500 hold 64000, and the last byte would need one more. The
    // size is still under the general message limit of 65527, so it is the fragment limit that
    // answers, with a different error.
    std::vector<uint8_t> tooMany(128 * 500 + 1, 3);
    {
        LogCapture log;
        EXPECT_FALSE(pair.hostA.Send(slot, 2, tooMany.data(), tooMany.size(), &error));
        EXPECT_EQ(kErrorNoResources, error);
        EXPECT_NE(std::string::npos, log.Text().find("no free memory for long message"));
    }
    std::vector<uint8_t> indices;
    for (int i = 0; i < 20; ++i)
        pair.Step();
    for (const Sent& s : sent)
    {
        if (s.bytes[0] == 0 && s.bytes[1] == 0)
            continue;
        PacketReader r(s.bytes.data(), s.bytes.size());
        RegularPacketHeader h;
        // The last argument selects short acknowledgements, which this config uses because it has
        // a reliable channel. With another mode the header would end elsewhere and the messages
        // after it would be misread.
        ASSERT_TRUE(ParseRegularHeader(r, &h, 1));
        while (r.Remaining() > 0)
        {
            MessageHeader m;
            const uint8_t* payload = nullptr;
            size_t payloadSize = 0;
            // The header's layout depends on the channel's type, so the parser asks for it through
            // this callback; -1 stands for a channel that does not exist. The assertion also ends
            // the loop when a message does not parse.
            ASSERT_TRUE(ParseMessage(
                r, [&](uint8_t ch) { return ch < 3 ? int(config.Channels[ch]) : -1; }, &m, &payload, &payloadSize));
            // The 1472-byte message was queued before sent was cleared but leaves only in these
            // steps, so messages of other channels have to be passed over.
            if (m.channel == 2)
            {
                EXPECT_EQ(3, m.fragmentCount);
                indices.push_back(m.fragmentIndex);
            }
        }
    }
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 2}), indices);
    uint16_t from = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
    // The 1472-byte message was queued earlier and may come out first. It went over an unreliable
    // channel, so the test accepts its absence as well.
    if (data.size() == 1472)
    {
        ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
    }
    EXPECT_EQ(fragmented, data);
}

// A pop into a buffer that is too small still reports a data event, but with an error and the full
// size, and leaves the message queued. The caller can then repeat the call with a larger buffer.
TEST(TransportHost, AMessageLargerThanTheCallersBufferIsKept)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    uint8_t error = 0;
    const std::vector<uint8_t> message(300, 9);
    ASSERT_TRUE(pair.hostA.Send(slot, 0, message.data(), message.size(), &error));
    std::vector<uint8_t> buffer(300);
    uint16_t from = 0, received = 0;
    uint8_t channel = 0;
    HostEventKind kind = kHostNothing;
    for (int i = 0; i < 50 && kind == kHostNothing; ++i)
    {
        pair.Step();
        // The buffer is declared one byte shorter than the 300-byte message, the smallest
        // shortfall there is.
        kind = pair.hostB.PopData(&from, &channel, buffer.data(), 299, &received, &error);
    }
    ASSERT_EQ(kHostDataEvent, kind);
    EXPECT_EQ(kErrorMessageTooLarge, error);
    EXPECT_EQ(300, received);
    {
        // The error of the last call is passed back unread: noticed, and reset.
        LogCapture log;
        EXPECT_EQ(kHostDataEvent, pair.hostB.PopData(&from, &channel, buffer.data(), 300, &received, &error));
        EXPECT_EQ(kErrorNone, error);
        EXPECT_NE(std::string::npos, log.Text().find("Before call Receive function, error should be set to OK"));
    }
    EXPECT_EQ(message, buffer);
    // The successful pop took the message out of the queue; the failed one before it did not.
    EXPECT_EQ(kHostNothing, pair.hostB.PopData(&from, &channel, buffer.data(), 300, &received, &error));
}

// A fragmented send of a size past the largest message wrapped its fragment count to 0: it
// answered true and queued nothing.
TEST(TransportHost, AFragmentedSendPastTheLargestMessageIsRefused)
{
    const SKIVConnectionConfig config = Config({kSKIVReliableFragmented});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    const uint8_t byte = 1;
    // 65528 is one past the limit, and the largest size_t would overflow any rounding up to whole
    // fragments. Only one byte backs the pointer, so the size has to be refused before the data is
    // read.
    for (const size_t size : {size_t(65528), ~size_t(0)})
    {
        LogCapture log;
        uint8_t error = 0;
        EXPECT_FALSE(pair.hostA.Send(slot, 0, &byte, size, &error)) << size;
        EXPECT_EQ(kErrorMessageTooLarge, error) << size;
        EXPECT_EQ(0u, pair.hostA.GetQueuedMessages(slot));
        // Position 0 is expected, not just a match: the refusal has to be the first thing printed.
        EXPECT_EQ(0u, log.Text().find("Max message size cannot be greater than 65527")) << log.Text();
    }
}

// A peer speaking the wire by hand: it connects to the host and then sends what it likes.
struct RawPeer
{
    // Performs the whole handshake: a connect request, the host's ping, which tells its slot and
    // session, and an answering ping that returns that session. If no ping can be read, hostSlot
    // stays 0 and nothing is thrown, so a test that depends on the connection has to check it.
    explicit RawPeer(Host& host, const SKIVConnectionConfig& config, uint32_t& now) : host(host), now(now)
    {
        // The socket is not bound; the system gives it a port at the first sendto and keeps it, so
        // later datagrams reach the host from the same address.
        s = socket(AF_INET, SOCK_DGRAM, 0);
        to.sin_family = AF_INET;
        to.sin_port = htons(host.GetPort());
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ConnectionConfig internal(config);
        ConnectRequest request;
        request.header.type = kConnectRequest;
        request.header.packetId = 1;
        request.header.sessionId = session;
        // The slot number this peer claims for itself. Its later pings have to name the same 7 as
        // their source.
        request.header.sourceId = 7;
        // The checksum is taken from the same config the host was built with, so both ends
        // describe the same channels.
        request.crc = internal.GetCRC();
        uint8_t out[kConnectRequestSize];
        Raw(out, WriteConnectRequest(out, sizeof(out), request));
        Pump();
        uint8_t in[64];
        // Does not block: when the host sent nothing, recv returns -1 and the handshake is skipped
        // instead of hanging the test.
        const ssize_t got = recv(s, in, sizeof(in), MSG_DONTWAIT);
        PingPacket ping;
        if (got > 0 && ParsePing(in, size_t(got), &ping))
        {
            hostSlot = ping.header.sourceId;
            hostSession = ping.header.sessionId;
            PingPacket answer;
            answer.header.type = kPing;
            answer.header.packetId = ++packetId;
            answer.header.sessionId = session;
            answer.header.sourceId = 7;
            answer.header.destinationId = hostSlot;
            answer.peerSession = hostSession;
            uint8_t p[kPingSize];
            Raw(p, WritePing(p, sizeof(p), answer));
            Pump();
        }
    }
    ~RawPeer() { close(s); }
    void Raw(const uint8_t* data, size_t size)
    {
        sendto(s, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    void Pump()
    {
        // Receiving comes before sending, so the host's reaction to a datagram written just before
        // can leave within the same call. The clock moves 10 ms on each call.
        now += 10;
        uint16_t budget = 100;
        host.UpdateReceive(now, budget);
        host.UpdateSend(now);
    }
    // A regular packet with short acknowledgements and the given message bytes after the header.
    void Regular(const std::vector<uint8_t>& messages)
    {
        // The first 12 bytes are the packet header; the messages are copied behind it unchecked,
        // which lets a test put malformed ones on the wire under a valid header.
        std::vector<uint8_t> packet(12 + messages.size());
        PacketWriter w(packet.data(), packet.size());
        RegularPacketHeader h;
        h.connectionId = hostSlot;
        h.packetId = ++packetId;
        h.sessionId = session;
        WriteRegularHeader(w, h, 1);
        w.Bytes(messages.data(), messages.size());
        Raw(packet.data(), packet.size());
        Pump();
    }
    Host& host;
    // A reference to the test's own clock, so Pump moves the time for the test too. Both the clock
    // and the host have to outlive the peer.
    uint32_t& now;
    int s = -1;
    sockaddr_in to = {};
    // Chosen by this peer and put in the header of its packets; hostSession is the host's
    // counterpart, which pings return as peerSession.
    uint16_t session = 0x1234;
    // The id used last. The connect request takes 1, so the handshake's ping has 2 and later
    // packets count on from there. Tests that build their own packets have to advance it as well.
    uint16_t packetId = 1;
    uint16_t hostSlot = 0;
    uint16_t hostSession = 0;
};

// A malformed message costs the peer its connection, unlike a bad fragment, which is merely
// dropped. Each case gets a new host and peer, since the one before ended disconnected.
TEST(TransportHost, AHostilePeerLosesItsConnectionWithReasonFive)
{
    // Channel 0 Reliable, channel 1 UnreliableFragmented.
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliableFragmented});
    struct Case
    {
        const char* name;
        // On the wire a message is its channel, a two-byte length, high byte first, that counts
        // these three bytes too, and then fields that depend on the channel. Fragmented unreliable
        // messages continue with id, index and count.
        std::vector<uint8_t> messages;
        const char* line;
    };
    // In the third case the length 7 covers the message up to 'a', so 0xEE is left over. In the
    // last one the part claims 9 bytes while only 2 follow.
    const Case cases[] = {
        // Unreliable fragmented message of 8 bytes that claims 11.
        {"length past the datagram", {1, 0, 11, 1, 0, 1, 'a', 'b'}, "this packet is not well formed"},
        {"channel past the count", {2, 0, 4, 'x'}, "message for non-existing channel"},
        {"bytes left after the last message", {1, 0, 7, 1, 0, 1, 'a', 0xEE}, "not well formed packet received"},
        {"array encoding off a plain reliable channel", {1, 0x80, 7, 1, 0, 1, 'a'}, "this packet is not well formed"},
        {"array part past its message", {0, 0x80, 8, 0, 1, 9, 'a', 'b'}, "this packet is not well formed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t now = 1000;
        Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
        RawPeer peer(host, config, now);
        ASSERT_NE(0, peer.hostSlot);
        uint16_t slot = 0;
        uint8_t channel = 0, error = 0;
        uint16_t received = 0;
        // The connect event has to be taken first, or the loop below would stop at it. It carries
        // no data, so a null buffer of size 0 will do.
        ASSERT_EQ(kHostConnectEvent, host.PopData(&slot, &channel, nullptr, 0, &received, &error));
        LogCapture log;
        peer.Regular(c.messages);
        // Messages before the faulty one were delivered; the connection closes after them.
        uint8_t buffer[16];
        HostEventKind kind = kHostDataEvent;
        for (int i = 0; i < 4 && kind == kHostDataEvent; ++i)
            kind = host.PopData(&slot, &channel, buffer, sizeof(buffer), &received, &error);
        ASSERT_EQ(kHostDisconnectEvent, kind);
        EXPECT_EQ(kErrorMalformedMessage, error);
        EXPECT_NE(std::string::npos, log.Text().find(c.line)) << log.Text();
        // Popping the disconnect event frees the slot; until then a closed connection stays in
        // kClosedUnreported.
        EXPECT_EQ(kSlotFree, host.GetState(slot));
    }
}

// Bad system datagrams and unknown connection ids are answered with one log line and leave the
// existing connection alone.
TEST(TransportHost, SystemDatagramChecksPrintTheirLines)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    RawPeer peer(host, config, now);
    struct Case
    {
        // Two zero bytes mark a system packet and the third is its type. The fourth case has no
        // such mark and names connection 0x0040, or 64, on a host of two; the last has 5 bytes,
        // one short of the smallest packet header.
        std::vector<uint8_t> bytes;
        const char* line;
    };
    const Case cases[] = {
        {{0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Warning: received unknown type of system request\n"},
        {{0, 0, 1, 0, 0, 0, 0, 0, 0},
         "Warning: received system packet has size less than system message header, possible hack attack\n"},
        {{0, 0, 4, 0, 0, 0, 0, 0, 0, 0x7F, 0x00, 0}, "Warning: received system packet has wrong connection id\n"},
        {{0, 0x40, 0, 0, 0, 0}, "Warning: wrong connectionId in received user packet\n"},
        {{0, 0, 0, 0, 0}, "Warning: Received packet has size less than Packet header, possible hack attack\n"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        peer.Raw(c.bytes.data(), c.bytes.size());
        peer.Pump();
        // Compares the whole log, so an extra line fails the case as much as a missing one. The
        // capture is new for each case for that reason.
        EXPECT_EQ(c.line, log.Text());
    }
    // Still unreported because this test does not pop the connect event.
    EXPECT_EQ(kConnectedUnreported, host.GetState(peer.hostSlot));
}

// Fault: unreliable fragments reached the message unchecked, so an index past the count, a count
// of 0 or above 128, or a count other than the message's was stored or completed it.
TEST(TransportHost, EveryFragmentIsCheckedBeforeItJoinsAMessage)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliableFragmented});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    RawPeer peer(host, config, now);
    uint16_t slot = 0;
    uint8_t channel = 0, error = 0;
    uint16_t received = 0;
    ASSERT_EQ(kHostConnectEvent, host.PopData(&slot, &channel, nullptr, 0, &received, &error));
    // Builds a message on channel 1 with one byte of payload: 3 bytes of channel and length, 3 of
    // id, index and count, and the byte itself make the length 7.
    auto fragment = [](uint8_t id, uint8_t index, uint8_t count, uint8_t byte)
    { return std::vector<uint8_t>{1, 0, 7, id, index, count, byte}; };
    // Message 5 of two fragments gets hostile company before its second fragment.
    peer.Regular(fragment(5, 0, 2, 'a'));
    // The four bad fragments fail for different reasons: index 200 of 2, a count of 0, a count
    // above 128, and a count of 3 where the message began with 2.
    peer.Regular(fragment(5, 200, 2, 'x'));
    peer.Regular(fragment(5, 1, 0, 'x'));
    peer.Regular(fragment(5, 1, 200, 'x'));
    peer.Regular(fragment(5, 1, 3, 'x'));
    peer.Regular(fragment(5, 0, 2, 'y')); // a duplicate neither completes nor replaces
    EXPECT_EQ(kHostNothing, host.PopData(&slot, &channel, nullptr, 0, &received, &error));
    // The duplicate is ignored without being counted, so the number is 4 and not 5.
    EXPECT_EQ(4u, host.GetDroppedFragments());
    peer.Regular(fragment(5, 1, 2, 'b'));
    uint8_t buffer[8] = {};
    ASSERT_EQ(kHostDataEvent, host.PopData(&slot, &channel, buffer, sizeof(buffer), &received, &error));
    EXPECT_EQ(2, received);
    // 'a' and not 'y': the first copy of fragment 0 was kept.
    EXPECT_EQ('a', buffer[0]);
    EXPECT_EQ('b', buffer[1]);
    // A fragment of a new message replaces an incomplete one.
    peer.Regular(fragment(255, 0, 2, 'p'));
    // Ids have one byte, so after 255 they start low again and message 1 has to be taken as a new
    // one. With a count of 1 it is complete at once.
    peer.Regular(fragment(1, 0, 1, 'q'));
    ASSERT_EQ(kHostDataEvent, host.PopData(&slot, &channel, buffer, sizeof(buffer), &received, &error));
    EXPECT_EQ(1, received);
    EXPECT_EQ('q', buffer[0]);
    EXPECT_EQ(kConnected, host.GetState(peer.hostSlot));
}

// Fault: a system send the socket refused kept its packet or stopped the connection's pings.
TEST(TransportHost, AFailedSendIsPrintedAndTheHostGoesOn)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    std::vector<Sent> sent;
    // The third field makes the hook fail the sends it records, which is why the failed count
    // below equals the number of datagrams recorded.
    Recorder recorder{&sent, &pair.now, true};
    pair.hostA.SetSendHook(Record, &recorder);
    LogCapture log;
    for (int i = 0; i < 30; ++i)
        pair.Step();
    // More than one failure shows that the host kept trying after the first.
    EXPECT_GT(pair.hostA.GetFailedSends(), 1u);
    EXPECT_EQ(pair.hostA.GetFailedSends(), sent.size());
    EXPECT_NE(std::string::npos, log.Text().find("Error: sent failed\n"));
    // Without the hook datagrams go out through the socket again, and the message below shows that
    // the connection outlived the failures.
    pair.hostA.SetSendHook(nullptr, nullptr);
    uint8_t error = 0;
    const uint8_t byte = 42;
    ASSERT_TRUE(pair.hostA.Send(slot, 0, &byte, 1, &error));
    uint16_t from = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
    EXPECT_EQ(std::vector<uint8_t>{42}, data);
}

TEST(TransportHost, StateUpdateChannelsKeepOnlyTheNewestUpdateEachWay)
{
    for (const uint8_t qos : {uint8_t(kSKIVStateUpdate), uint8_t(kSKIVReliableStateUpdate)})
    {
        SCOPED_TRACE(int(qos));
        const SKIVConnectionConfig config = Config({kSKIVReliable, qos});
        Pair pair(config, config);
        const uint16_t slot = pair.ConnectBoth();
        std::vector<Sent> sent;
        Recorder recorder{&sent, &pair.now};
        pair.hostA.SetSendHook(Record, &recorder);
        uint8_t error = 0;
        // Five updates before the next send: one leaves, the newest.
        for (uint32_t v = 1; v <= 5; ++v)
            ASSERT_TRUE(pair.hostA.Send(slot, 1, &v, sizeof(v), &error));
        pair.Step();
        // Then one update per step while the receiver reads nothing.
        for (uint32_t v = 6; v <= 10; ++v)
        {
            ASSERT_TRUE(pair.hostA.Send(slot, 1, &v, sizeof(v), &error));
            pair.Step();
        }
        pair.Step();
        size_t updatesOnTheWire = 0;
        for (const Sent& s : sent)
        {
            if (s.bytes[0] == 0 && s.bytes[1] == 0)
                continue;
            // Walks the messages by hand: the first starts after the 12-byte header, and each
            // length, without its array bit, leads to the next. The bound keeps the three bytes
            // read here inside the datagram.
            for (size_t i = 12; i + 3 <= s.bytes.size(); i += size_t((s.bytes[i + 1] & 0x7F) << 8 | s.bytes[i + 2]))
                updatesOnTheWire += s.bytes[i] == 1;
        }
        // One datagram's worth for updates 1 to 5, of which only 5 leaves, and one for each of 6
        // to 10.
        EXPECT_EQ(6u, updatesOnTheWire);
        uint32_t value = 0;
        uint16_t from = 0, received = 0;
        uint8_t channel = 0;
        ASSERT_EQ(kHostDataEvent, pair.hostB.PopData(&from, &channel, &value, sizeof(value), &received, &error));
        EXPECT_EQ(1, channel);
        // Updates that arrived while nobody read were replaced on the receiving side too, so only
        // 10 is left to pop.
        EXPECT_EQ(10u, value);
        EXPECT_EQ(kHostNothing, pair.hostB.PopData(&from, &channel, &value, sizeof(value), &received, &error));
    }
}

// The drop rates in a peer's pings steer the host's send interval: loss lengthens it, a ping
// without loss shortens it, and it does not fall below MinUpdateTimeout.
TEST(TransportHost, APeerReportingLossSlowsTheSenderDown)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable});
    uint32_t now = 1000;
    Host host(SKIVHostTopology(config, 2), "127.0.0.1", 0, now);
    RawPeer peer(host, config, now);
    ASSERT_EQ(config.MinUpdateTimeout, host.GetSendInterval(peer.hostSlot));
    // Sends one ping with the given rates and lets the host handle it, so one call is one
    // adjustment of the interval.
    auto ping = [&](uint8_t overflow, uint8_t network)
    {
        PingPacket p;
        p.header.type = kPing;
        p.header.packetId = ++peer.packetId;
        p.header.sessionId = peer.session;
        p.header.sourceId = 7;
        p.header.destinationId = peer.hostSlot;
        p.sendTime = now;
        p.overflowDropRate = overflow;
        p.networkDropRate = network;
        p.peerSession = peer.hostSession;
        uint8_t out[kPingSize];
        peer.Raw(out, WritePing(out, sizeof(out), p));
        peer.Pump();
    };
    // 10 → 11 (× 1.125) → 12 → 13 → 14 → 15; back down by × 0.875 to the minimum.
    const uint32_t grown[] = {11, 12, 13, 14, 15};
    for (const uint32_t expected : grown)
    {
        ping(0, 50);
        EXPECT_EQ(expected, host.GetSendInterval(peer.hostSlot));
    }
    // An overflow rate alone is enough to slow the sender: 15 * 1.125 = 16.875 gives 16. The clean
    // ping after it gives 16 * 0.875 = 14.
    ping(6, 0);
    EXPECT_EQ(16u, host.GetSendInterval(peer.hostSlot));
    ping(0, 0);
    EXPECT_EQ(14u, host.GetSendInterval(peer.hostSlot));
    for (int i = 0; i < 10; ++i)
        ping(0, 0);
    // From 14 the interval goes to 12, then 10; the next step would be 8.75 and is held at the
    // minimum.
    EXPECT_EQ(config.MinUpdateTimeout, host.GetSendInterval(peer.hostSlot));
    // A peer so lossy that the interval passes the disconnect timeout: reason 6.
    for (int i = 0; i < 100 && host.GetState(peer.hostSlot) != kClosedUnreported; ++i)
        ping(100, 100);
    EXPECT_EQ(kClosedUnreported, host.GetState(peer.hostSlot));
    // The reason can still be read because the disconnect event has not been popped and the slot
    // is not yet free.
    EXPECT_EQ(kErrorTimedOut, host.GetDisconnectReason(peer.hostSlot));
}

// A multicast is a fixed sequence: start with the message, name the connections one at a time,
// finish. Calls out of order are refused, and a refused call does not end a multicast in progress.
TEST(TransportHost, AMulticastReachesEveryConnectionNamed)
{
    const SKIVConnectionConfig config = Config({kSKIVReliable, kSKIVUnreliableFragmented});
    uint32_t now = 1000;
    Host server(SKIVHostTopology(config, 4), "127.0.0.1", 0, now);
    Host first(SKIVHostTopology(config, 1), "127.0.0.1", 0, now);
    Host second(SKIVHostTopology(config, 1), "127.0.0.1", 0, now);
    Host* hosts[] = {&server, &first, &second};
    // All hosts receive before any of them sends, so a datagram arrives in a later step whatever
    // the order of the hosts.
    auto step = [&]
    {
        now += 10;
        for (Host* h : hosts)
        {
            uint16_t budget = 100;
            h->UpdateReceive(now, budget);
        }
        for (Host* h : hosts)
            h->UpdateSend(now);
    };
    uint8_t error = 0;
    first.Connect("127.0.0.1", server.GetPort(), &error);
    second.Connect("127.0.0.1", server.GetPort(), &error);
    std::vector<uint16_t> slots;
    std::vector<uint8_t> buffer(4000);
    uint16_t from = 0, received = 0;
    uint8_t channel = 0;
    for (int i = 0; i < 100 && slots.size() < 2; ++i)
    {
        step();
        if (server.PopData(&from, &channel, buffer.data(), 4000, &received, &error) == kHostConnectEvent)
            slots.push_back(from);
        // The clients' events are popped and dropped here to clear their connect events out of the
        // way of the data expected later.
        first.PopData(&from, &channel, buffer.data(), 4000, &received, &error);
        second.PopData(&from, &channel, buffer.data(), 4000, &received, &error);
    }
    ASSERT_EQ(2u, slots.size());
    LogCapture log;
    EXPECT_FALSE(server.SendMulticast(slots[0], &error));
    EXPECT_EQ(kErrorInvalidOperation, error);
    EXPECT_FALSE(server.FinishSendMulticast(&error));
    EXPECT_EQ(kErrorInvalidOperation, error);
    std::vector<uint8_t> message(1400);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = uint8_t(i * 5);
    // The config has channels 0 and 1, so 2 is the first number out of range.
    EXPECT_FALSE(server.StartSendMulticast(2, message.data(), message.size(), &error));
    EXPECT_EQ(kErrorBadChannel, error);
    ASSERT_TRUE(server.StartSendMulticast(1, message.data(), message.size(), &error));
    EXPECT_FALSE(server.StartSendMulticast(1, message.data(), message.size(), &error));
    EXPECT_EQ(kErrorInvalidOperation, error);
    // Slot 0 does not name a connection, and 300 is past this host's limit of 4. Both are refused
    // with the same error but print different lines.
    EXPECT_FALSE(server.SendMulticast(0, &error));
    EXPECT_EQ(kErrorBadConnection, error);
    EXPECT_FALSE(server.SendMulticast(300, &error));
    EXPECT_EQ(kErrorBadConnection, error);
    for (uint16_t slot : slots)
        ASSERT_TRUE(server.SendMulticast(slot, &error)) << int(error);
    ASSERT_TRUE(server.FinishSendMulticast(&error));
    int got = 0;
    for (int i = 0; i < 100 && got < 2; ++i)
    {
        step();
        for (Host* client : {&first, &second})
        {
            if (client->PopData(&from, &channel, buffer.data(), 4000, &received, &error) == kHostDataEvent)
            {
                ++got;
                EXPECT_EQ(1, channel);
                EXPECT_EQ(message, std::vector<uint8_t>(buffer.begin(), buffer.begin() + received));
            }
        }
    }
    EXPECT_EQ(2, got);
    const std::string text = log.Text();
    for (const char* line :
         {"No multicast/brodacst messages were initialized", "No Multicast operation was invoked", "Channel not exist",
          "Previous multicast sending has not finished yet",
          "Only default connection can be used for multicast or broadcast sending", "Connection Id is too large"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
}
} // namespace SKIV::hosttests

namespace SKIV::hosttests
{
// Fault: a receiver acknowledged each reliable message at once in a packet of its own, once: a
// stream of messages cost a datagram back for every one, and a lost acknowledgement waited for the
// sender's resend. Acknowledgements alone are owed three times, each AckDelay after the last.
TEST(TransportHost, AcknowledgementsAloneLeaveThreeTimesAckDelayApart)
{
    SKIVConnectionConfig config = Config({kSKIVReliable});
    config.AckDelay = 33;
    Pair pair(config, config);
    const uint16_t slot = pair.ConnectBoth();
    // Lets what the handshake still owes go out before the hook is set, so that only
    // acknowledgements of the message below are counted.
    for (int i = 0; i < 10; ++i)
        pair.Step();
    std::vector<Sent> sent;
    Recorder recorder{&sent, &pair.now, false};
    // The hook sits on the receiver, since it is the one that owes acknowledgements.
    pair.hostB.SetSendHook(Record, &recorder);
    uint8_t error = 0;
    const uint8_t byte = 7;
    ASSERT_TRUE(pair.hostA.Send(slot, 0, &byte, 1, &error));
    uint16_t from = 0;
    std::vector<uint8_t> data;
    ASSERT_EQ(kHostDataEvent, pair.StepUntil(pair.hostB, kHostDataEvent, &from, &data, &error));
    for (int i = 0; i < 40; ++i)
        pair.Step();
    // Regular packets carry the peer's slot in their first two bytes; system packets carry 0.
    std::vector<uint32_t> acks;
    for (const Sent& s : sent)
        if (s.bytes.size() >= 2 && (s.bytes[0] | s.bytes[1]) != 0)
        {
            EXPECT_EQ(12u, s.bytes.size()) << "an acknowledgement alone is its header";
            acks.push_back(s.time);
        }
    // The steps go on after the message was delivered, so a fourth acknowledgement in that time
    // would be recorded and fail this.
    ASSERT_EQ(3u, acks.size());
    for (size_t i = 1; i < acks.size(); ++i)
        EXPECT_GT(acks[i] - acks[i - 1], 33u) << i;
    // The sender holds nothing unacknowledged any more, so the message will not be sent again.
    EXPECT_EQ(0u, pair.hostA.GetUnacknowledged(slot));
}
} // namespace SKIV::hosttests

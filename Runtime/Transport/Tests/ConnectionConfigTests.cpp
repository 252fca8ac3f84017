/*
 * Fixes the rules of connection configuration without opening a socket. The tests build public
 * SKIVConnectionConfig and SKIVHostTopology objects, then look at what these derive as they are
 * filled or copied, what the internal SKIV forms compute from them, and what CheckTopology
 * refuses. Corrections and refusals are also judged by their log lines. Because the capture
 * gathers every line of a test, it has to be cleared before each new expectation of a single
 * message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/ConnectionConfigInternal.h"
#include "Runtime/Transport/TopologyCheck.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ConnectionConfigTest : public LogCaptureTest
{
protected:
    // The one line logged since the last Clear is this message.
    testing::AssertionResult LoggedOnce(const std::string& message) const
    {
        // With position 0, rfind tries only the start of the text, so this is a prefix test. The
        // newline ensures the message ends there, while further text of the same log entry is
        // allowed.
        if (m_Log.Count() == 1 && m_Log.Text().rfind(message + "\n", 0) == 0)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << m_Log.Count() << " lines: " << m_Log.Text();
    }
};

TEST_F(ConnectionConfigTest, ChannelListStopsAt254AndKeepsUnknownTypes)
{
    SKIVConnectionConfig config;
    for (int i = 0; i < 254; ++i)
        ASSERT_EQ(i, config.AddChannel(kSKIVUnreliable));
    EXPECT_EQ(0u, m_Log.Count());
    // A refusal returns 0, which is also the index of the first channel, so the return value alone
    // does not show failure; the log and the unchanged size do.
    EXPECT_EQ(0, config.AddChannel(kSKIVReliable));
    EXPECT_TRUE(LoggedOnce("exceeded channel limit, maximum allowed channels is 255"));
    EXPECT_EQ(254, config.GetChannelSize());
    // An accepted reliable channel would have raised the mode to 1.
    EXPECT_EQ(0u, config.AckMode) << "the refused reliable channel must not change the acknowledgements";

    // A type outside the table is stored as given, logged, and acts as unreliable.
    m_Log.Clear();
    SKIVConnectionConfig odd;
    // The table covers types 0 to 8. The stored type stays 12, and only the lookup in convert_qos
    // falls back to the unreliable entry, flags 0 and header 3.
    EXPECT_EQ(0, odd.AddChannel(12));
    EXPECT_EQ(12, odd.GetChannel(0));
    EXPECT_EQ(0u, odd.AckMode);
    EXPECT_TRUE(LoggedOnce("Error: wrong qos type: {12} Unreliable will use instead"));
    EXPECT_EQ(0, SKIV::convert_qos(12).flags);
    EXPECT_EQ(3, SKIV::convert_qos(12).headerSize);

    m_Log.Clear();
    // With one channel the highest index is 0, the maximum named in the message. The call still
    // returns 0, the same value as type 0, so the log line marks the error.
    EXPECT_EQ(0, odd.GetChannel(1));
    EXPECT_TRUE(LoggedOnce("Channel num out of range max channel {0} requested channel {1}"));
}

TEST_F(ConnectionConfigTest, QualityOfServiceTable)
{
    // A row's position is its type number. The loop runs to kQosTypeCount, so a new type needs a
    // row here, or the loop reads past the array.
    const struct
    {
        uint8_t flags, header;
    } expected[] = {{0, 3}, {2, 6}, {8, 4}, {1, 5}, {3, 8}, {9, 6}, {4, 4}, {5, 6}, {17, 5}};
    for (uint8_t type = 0; type < SKIV::kQosTypeCount; ++type)
    {
        EXPECT_EQ(expected[type].flags, SKIV::convert_qos(type).flags) << int(type);
        EXPECT_EQ(expected[type].header, SKIV::convert_qos(type).headerSize) << int(type);
    }
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ConnectionConfigTest, PacketSizeHasAFloorOfTheLargestHeader)
{
    SKIVConnectionConfig config;
    // A refused size leaves the earlier value in place. The limit itself is allowed: 27 fails and
    // 28 passes.
    EXPECT_FALSE(config.SetPacketSize(27));
    EXPECT_EQ(1500, config.PacketSize);
    EXPECT_TRUE(LoggedOnce("Packet size {27} is too small, min MTU {28}"));
    m_Log.Clear();
    EXPECT_TRUE(config.SetPacketSize(28));
    EXPECT_EQ(28, config.PacketSize);
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ConnectionConfigTest, AckModeFollowsReliableChannelsAndLongAcks)
{
    SKIVConnectionConfig config;
    config.AddChannel(kSKIVReliable);
    config.AddChannel(kSKIVUnreliable);
    // The unreliable channel added last does not undo the mode set by the reliable one. The mode
    // is 0 without reliable channels, 1 with them and 2 when long acknowledgements are also on.
    EXPECT_EQ(1u, config.AckMode);
    config.SetAcks(true);
    EXPECT_EQ(2u, config.AckMode);
    config.SetAcks(false);
    EXPECT_EQ(1u, config.AckMode);

    SKIVConnectionConfig unreliable;
    unreliable.AddChannel(kSKIVUnreliableSequenced);
    unreliable.AddChannel(kSKIVStateUpdate);
    // Long acknowledgements have no effect while no channel is reliable.
    unreliable.SetAcks(true);
    EXPECT_EQ(0u, unreliable.AckMode);

    // A copy re-derives the mode from its channels.
    SKIVConnectionConfig longAcks;
    // Set as a plain field before any channel exists; AddChannel then has to take it into account,
    // giving 2 at once.
    longAcks.IsAcksLong = true;
    longAcks.AddChannel(kSKIVAllCost);
    EXPECT_EQ(2u, longAcks.AckMode);
    SKIVConnectionConfig copy(longAcks);
    EXPECT_EQ(2u, copy.AckMode);
    EXPECT_EQ(longAcks.Channels, copy.Channels);
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ConnectionConfigTest, CopyReplacesAZeroSendIntervalOnce)
{
    SKIVConnectionConfig config;
    // Written directly to the field, so the zero goes unnoticed until the configuration is copied
    // or converted.
    config.MinUpdateTimeout = 0;
    SKIVConnectionConfig copy(config);
    EXPECT_EQ(10u, copy.MinUpdateTimeout);
    EXPECT_TRUE(LoggedOnce("MinUpdateTimeout should be >0. Default value 10ms will be used instead."));

    m_Log.Clear();
    // The source still holds 0, because the copy corrected only itself. The conversion therefore
    // makes its own correction and must log it exactly once.
    SKIV::ConnectionConfig internal(config);
    EXPECT_EQ(10u, internal.MinUpdateTimeout);
    EXPECT_EQ(1u, m_Log.Count());
}

TEST_F(ConnectionConfigTest, SpecialConfigurationsAreNumberedFromOne)
{
    SKIVConnectionConfig config;
    SKIVHostTopology topology(&config, 4);
    // The number returned is one above the configuration's index in SpecialConfigs.
    EXPECT_EQ(1, topology.AddSpecialConnectionConfig(config));
    EXPECT_EQ(2, topology.AddSpecialConnectionConfig(config));
    EXPECT_EQ(1024, topology.ReceivedPoolSize);
    EXPECT_EQ(1024, topology.SentMessagePoolSize);
    EXPECT_EQ(0.75f, topology.MessagePoolSizeGrowthFactor);
    SKIVHostTopology copy(topology);
    EXPECT_EQ(2u, copy.SpecialConfigs.size());
}

uint32_t ChecksumOf(const SKIVConnectionConfig& config)
{
    // The internal form is built anew for each call, so the result reflects the fields as they are
    // at that moment.
    return SKIV::ConnectionConfig(config).GetCRC();
}

TEST_F(ConnectionConfigTest, ChecksumCoversWhatPeersMustShare)
{
    SKIVConnectionConfig none;
    // The literal values fix the checksum itself, not merely that it varies. Changing which fields
    // it covers, or how they are encoded, would make these fail.
    EXPECT_EQ(0xDB7956ADu, ChecksumOf(none));
    SKIVConnectionConfig unreliable;
    unreliable.AddChannel(kSKIVUnreliable);
    EXPECT_EQ(0xB2679F3Cu, ChecksumOf(unreliable));
    SKIVConnectionConfig reliable;
    reliable.AddChannel(kSKIVReliable);
    EXPECT_EQ(0x99194583u, ChecksumOf(reliable));

    // The stored field's memory image is the big-endian checksum, as the handshake carries it.
    SKIV::ConnectionConfig internal(reliable);
    // On a little-endian machine the field read as a number is 0x83451999, while GetCRC gives
    // 0x99194583; code comparing checksums must not mix the two forms.
    uint8_t image[4];
    std::memcpy(image, &internal.CRC, sizeof image);
    const uint8_t expected[4] = {0x99, 0x19, 0x45, 0x83};
    EXPECT_EQ(0, std::memcmp(expected, image, sizeof image));

    SKIVConnectionConfig ackDelay;
    ackDelay.AckDelay = 99;
    // Peers may differ in acknowledgement delay, so it stays out of the checksum; the two settings
    // below are part of it.
    EXPECT_EQ(ChecksumOf(none), ChecksumOf(ackDelay));
    SKIVConnectionConfig reducedPing;
    reducedPing.ReducedPingTimeout = 101;
    EXPECT_NE(ChecksumOf(none), ChecksumOf(reducedPing));
    SKIVConnectionConfig platform;
    platform.UsePlatformSpecificProtocols = true;
    EXPECT_NE(ChecksumOf(none), ChecksumOf(platform));
}

TEST_F(ConnectionConfigTest, TopologyThresholds)
{
    SKIVConnectionConfig defaults;
    EXPECT_EQ(5010u, SKIV::ConnectionConfig(defaults).MaxTimeout);

    SKIVConnectionConfig three;
    for (int i = 0; i < 3; ++i)
        three.AddChannel(kSKIVReliable);
    SKIVConnectionConfig two;
    two.AddChannel(kSKIVUnreliable);
    two.AddChannel(kSKIVUnreliable);
    two.PacketSize = 1800;
    two.MinUpdateTimeout = 4;
    two.DisconnectTimeout = 9000;
    SKIVHostTopology topology(&three, 10);
    topology.AddSpecialConnectionConfig(two);

    const SKIV::HostTopology internal(topology);
    // 12 is 10 default connections, 1 special one and 1 further slot. The 35 channels are 11 × 3 +
    // 1 × 2, so the further slot counts with the default's three channels.
    EXPECT_EQ(12, internal.ConnectionSlotCount);
    EXPECT_EQ(35u, internal.ChannelSlotCount);
    // The topology takes the largest packet size and the smallest send interval of its
    // configurations: 1800 over 1500, and 4 under 10.
    EXPECT_EQ(1800, internal.MaxPacketSize);
    EXPECT_EQ(4, internal.MinUpdateTimeout);
    // The disconnect timeout plus the send interval: 9000 + 4, which exceeds the 5010 of the
    // default configuration.
    EXPECT_EQ(9004u, internal.MaxTimeout);
    EXPECT_EQ(1, internal.SpecialConfigCount);
    EXPECT_EQ(2, internal.SpecialConfigs[0].ChannelCount);
}
} // namespace

namespace
{
TEST_F(ConnectionConfigTest, TopologyCheckRefusesOversizedPacketsAndAZeroPingInterval)
{
    const SKIV::GlobalConfig global;
    SKIVConnectionConfig config;
    config.AddChannel(kSKIVReliable);
    EXPECT_TRUE(SKIV::CheckTopology(SKIVHostTopology(&config, 4), global));
    EXPECT_EQ(0u, m_Log.Count());

    SKIVConnectionConfig big = config;
    big.PacketSize = 2100;
    SKIVHostTopology oversized(&big, 4);
    // This one fits the limit and must pass without a line; it also moves the oversized one to
    // index 1.
    oversized.AddSpecialConnectionConfig(config);
    oversized.AddSpecialConnectionConfig(big);
    // The check goes on after the first oversized configuration, so both are reported, the default
    // first.
    EXPECT_FALSE(SKIV::CheckTopology(oversized, global));
    const std::vector<LogCapture::Line> lines = m_Log.Lines();
    ASSERT_EQ(2u, lines.size()) << m_Log.Text();
    EXPECT_EQ(0u, lines[0].text.find("Topology default config PacketSize {2100} is greater than global config "
                                     "MaxPacketSize {2000} and will be decreased to {2000}"));
    // The number in braces is the zero-based index, not the number that AddSpecialConnectionConfig
    // returned, which is one higher.
    EXPECT_EQ(0u, lines[1].text.find("Topology exception config {1} PacketSize {2100} is greater than global "
                                     "config MaxPacketSize {2000} and will be decreased to {2000}"));

    // Fault: a ping interval of 0 passed the check and gave the WebSocket wheel a tick of 0.
    m_Log.Clear();
    SKIVConnectionConfig pingless = config;
    pingless.PingTimeout = 0;
    SKIVHostTopology twice(&pingless, 4);
    twice.AddSpecialConnectionConfig(pingless);
    EXPECT_FALSE(SKIV::CheckTopology(twice, global));
    // Both configurations have the zero interval, yet one line is expected, unlike packet sizes,
    // which are reported per configuration.
    EXPECT_TRUE(LoggedOnce("Topology config PingTimeout should be > 0"));
}
} // namespace

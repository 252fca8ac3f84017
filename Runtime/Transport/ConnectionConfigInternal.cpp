/*
 * Turns the caller's configuration into the transport's own copies and derives the values a host
 * needs from them. Each connection configuration computes its checksum and longest timeout while
 * it is constructed. The topology builds its default and special configurations first, because the
 * totals and extremes it then takes read their finished fields.
 */
#include "Runtime/Transport/ConnectionConfigInternal.h"

#include <algorithm>

#include "Runtime/Core/Hashing/CRC32.h"

namespace SKIV
{
namespace
{
uint32_t FeedBigEndian16(uint32_t crc, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    return CRCFeed(crc, bytes, sizeof bytes);
}

uint32_t FeedBigEndian32(uint32_t crc, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return CRCFeed(crc, bytes, sizeof bytes);
}
} // namespace

ConnectionConfig::ConnectionConfig(const SKIVConnectionConfig& config)
    : SKIVConnectionProfile(config), ChannelTypes(config.Channels), ChannelCount(uint8_t(config.Channels.size()))
{
    InitCRC32();
    CalculateMaxTimeout();
}

// Covers what both ends must agree on; thresholds, AckDelay, MinUpdateTimeout and the message-layer
// limits may differ between peers.
void ConnectionConfig::InitCRC32()
{
    // Order and width are part of the result: moving a field or feeding it in another size changes
    // the checksum, and peers with equal settings would then refuse each other.
    uint32_t crc = CRCBegin();
    crc = CRCFeed(crc, ChannelTypes.data(), ChannelTypes.size());
    crc = FeedBigEndian16(crc, PacketSize);
    crc = FeedBigEndian16(crc, FragmentSize);
    for (uint32_t timeout : {ResendTimeout, DisconnectTimeout, ConnectTimeout, PingTimeout, ReducedPingTimeout,
                             RelayConnectTimeout, RelayPingTimeout, AllCostTimeout})
        crc = FeedBigEndian32(crc, timeout);
    const uint8_t tail[3] = {uint8_t(AckMode), uint8_t(IsAcksLong), uint8_t(UsePlatformSpecificProtocols)};
    crc = CRCDone(CRCFeed(crc, tail, sizeof tail));
    // Stored so its bytes in memory are the big-endian checksum, as the handshake sends them.
    const uint8_t image[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    static_assert(sizeof image == sizeof CRC);
    __builtin_memcpy(&CRC, image, sizeof CRC);
}

uint32_t ConnectionConfig::GetCRC() const
{
    uint8_t image[4];
    __builtin_memcpy(image, &CRC, sizeof image);
    // For a checksum of 0x12345678 the image is 12 34 56 78, which a little-endian machine reads
    // from the field as 0x78563412; assembling the bytes gives 0x12345678 on either kind.
    return uint32_t(image[0]) << 24 | uint32_t(image[1]) << 16 | uint32_t(image[2]) << 8 | image[3];
}

uint32_t ConnectionConfig::CalculateMaxTimeout()
{
    // With a largest timeout of 2000 and a MinUpdateTimeout of 10 the result is 2010.
    MaxTimeout = std::max({ResendTimeout, DisconnectTimeout, ConnectTimeout, PingTimeout, ReducedPingTimeout,
                           RelayConnectTimeout, RelayPingTimeout, AllCostTimeout}) +
                 MinUpdateTimeout;
    return MaxTimeout;
}

HostTopology::HostTopology(const SKIVHostTopology& topology)
    : DefaultMaxConnections(topology.DefaultMaxConnections), ReceivedPoolSize(topology.ReceivedPoolSize),
      SentMessagePoolSize(topology.SentMessagePoolSize),
      MessagePoolSizeGrowthFactor(topology.MessagePoolSizeGrowthFactor), DefaultConfig(topology.DefaultConfig),
      SpecialConfigCount(uint16_t(topology.SpecialConfigs.size()))
{
    SpecialConfigs.reserve(SpecialConfigCount);
    // Host keeps pointers to these elements, so the vector must not grow once the topology is
    // built.
    for (uint16_t i = 0; i < SpecialConfigCount; ++i)
        SpecialConfigs.emplace_back(topology.SpecialConfigs[i]);
    CalculateThresholdValues();
}

void HostTopology::CalculateThresholdValues()
{
    MaxTimeout = DefaultConfig.MaxTimeout;
    MaxPacketSize = DefaultConfig.PacketSize;
    MinUpdateTimeout = uint16_t(DefaultConfig.MinUpdateTimeout);
    // With 10 default and 2 special connections there are 13 slots: 0 is reserved, 1 and 2 are
    // special, 3 to 12 default.
    ConnectionSlotCount = uint16_t(DefaultMaxConnections + SpecialConfigCount + 1);
    // The extra one is slot 0, which Host also gives the default configuration and its channels.
    ChannelSlotCount = (uint32_t(DefaultMaxConnections) + 1) * DefaultConfig.ChannelCount;
    for (const ConnectionConfig& special : SpecialConfigs)
    {
        MaxTimeout = std::max(MaxTimeout, special.MaxTimeout);
        MaxPacketSize = std::max(MaxPacketSize, special.PacketSize);
        MinUpdateTimeout = std::min<uint16_t>(MinUpdateTimeout, uint16_t(special.MinUpdateTimeout));
        ChannelSlotCount += special.ChannelCount;
    }
}
} // namespace SKIV

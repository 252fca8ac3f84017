#pragma once
// The transport's own copies of the caller's configuration records, fixed when a host or the
// library is created and read without locks by the network thread afterwards. A connection
// configuration carries the checksum of the settings both ends of a connection must share (they
// compare it while connecting) and the longest timeout that can apply to it; a topology carries the
// sizes and extremes from which a host sizes its tables, buffers and timer wheel.
#include <cstdint>
#include <vector>

#include "Runtime/Transport/ConnectionConfig.h"

namespace SKIV
{
struct ConnectionConfig : SKIVConnectionProfile
{
    explicit ConnectionConfig(const SKIVConnectionConfig& config);

    void InitCRC32();
    uint32_t CalculateMaxTimeout();

    // The checksum as a number (the field holds it byte-swapped, its memory image big-endian).
    uint32_t GetCRC() const;

    std::vector<uint8_t> ChannelTypes;
    uint8_t ChannelCount = 0;
    uint32_t CRC = 0;
    uint32_t MaxTimeout = 0;
};

struct HostTopology
{
    explicit HostTopology(const SKIVHostTopology& topology);

    void CalculateThresholdValues();

    uint16_t DefaultMaxConnections;
    uint16_t ReceivedPoolSize;
    uint16_t SentMessagePoolSize;
    float MessagePoolSizeGrowthFactor;
    ConnectionConfig DefaultConfig;
    uint16_t SpecialConfigCount = 0;
    std::vector<ConnectionConfig> SpecialConfigs;
    uint32_t MaxTimeout = 0;
    uint16_t MaxPacketSize = 0;
    // Slot 0 never holds a connection (identifier 0 marks system packets); 1..special count use the
    // special configurations in order, the rest the default one.
    uint16_t ConnectionSlotCount = 0;
    uint32_t ChannelSlotCount = 0;
    uint16_t MinUpdateTimeout = 0;
};

struct GlobalConfig
{
    GlobalConfig() = default;
    explicit GlobalConfig(const SKIVGlobalProfile& profile)
        : ThreadAwakeTimeout(profile.ThreadAwakeTimeout), ReactorModel(profile.ReactorModel),
          ReactorMaximumReceivedMessages(profile.ReactorMaximumReceivedMessages),
          ReactorMaximumSentMessages(profile.ReactorMaximumSentMessages), MaxPacketSize(profile.MaxPacketSize)
    {
    }

    uint32_t ThreadAwakeTimeout = 10;
    uint8_t ReactorModel = 0;
    uint16_t ReactorMaximumReceivedMessages = 1024;
    uint16_t ReactorMaximumSentMessages = 1024;
    uint16_t MaxPacketSize = 2000;
};
} // namespace SKIV

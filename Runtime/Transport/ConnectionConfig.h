#pragma once
// The records a caller fills to configure the transport before it adds a host or starts the
// library: the connection configuration (timing, thresholds, the channels and their quality of
// service), the host topology, the global profile and the connection simulator's values; and the
// table of quality-of-service types every layer of the transport reads. They are plain values:
// the library copies them into its own derived records (ConnectionConfigInternal.h), so a record
// may change or go away once used.
#include <cstdint>
#include <vector>

enum SKIVQosType : uint8_t
{
    kSKIVUnreliable = 0,
    kSKIVUnreliableFragmented = 1,
    kSKIVUnreliableSequenced = 2,
    kSKIVReliable = 3,
    kSKIVReliableFragmented = 4,
    kSKIVReliableSequenced = 5,
    kSKIVStateUpdate = 6,
    kSKIVReliableStateUpdate = 7,
    kSKIVAllCost = 8,
};

struct SKIVConnectionProfile
{
    SKIVConnectionProfile() = default;
    SKIVConnectionProfile(const SKIVConnectionProfile& other);
    SKIVConnectionProfile& operator=(const SKIVConnectionProfile& other);

    // False (logged, field unchanged) below the largest packet header.
    bool SetPacketSize(uint16_t size);

    uint16_t PacketSize = 1500;
    uint16_t FragmentSize = 500;
    uint32_t ResendTimeout = 1200;
    uint32_t DisconnectTimeout = 2000;
    uint32_t ConnectTimeout = 2000;
    uint32_t PingTimeout = 500;
    uint32_t ReducedPingTimeout = 100;
    uint32_t RelayConnectTimeout = 5000;
    uint32_t RelayPingTimeout = 5000;
    uint32_t AllCostTimeout = 20;
    // Derived from the channels (0 none reliable, 1 short, 2 long acknowledgements); never set.
    uint32_t AckMode = 0;
    bool IsAcksLong = false;
    bool UsePlatformSpecificProtocols = false;
    uint8_t NetworkDropThreshold = 5;
    uint8_t OverflowDropThreshold = 5;
    uint8_t MaxConnectionAttempt = 10;
    uint32_t AckDelay = 33;
    uint32_t MinUpdateTimeout = 10;
    uint16_t MaxCombinedReliableMessageSize = 100;
    uint16_t MaxCombinedReliableMessageCount = 10;
    uint16_t MaxSentMessageQueueSize = 1024;
    uint16_t WebSocketReceiveBufferMaxSize = 0;
};

struct SKIVConnectionConfig : SKIVConnectionProfile
{
    static constexpr uint16_t kMinPacketSize = 28;
    static constexpr size_t kMaxChannels = 254;

    SKIVConnectionConfig() = default;
    SKIVConnectionConfig(const SKIVConnectionConfig& other);
    SKIVConnectionConfig& operator=(const SKIVConnectionConfig& other);

    // Index of the new channel; 0 (logged, nothing added) when the list is full. The type byte is
    // kept as given: a value outside the table acts as Unreliable wherever it is read.
    uint8_t AddChannel(uint8_t qosType);
    // Type byte of a channel; 0 (logged) for an index past the list.
    uint8_t GetChannel(uint8_t index) const;
    uint8_t GetChannelSize() const { return uint8_t(Channels.size()); }
    void SetAcks(bool isAcksLong);

    std::vector<uint8_t> Channels;

private:
    void DeriveAckMode();
};

struct SKIVHostProfile
{
    explicit SKIVHostProfile(uint16_t maxDefaultConnections) : DefaultMaxConnections(maxDefaultConnections) {}

    uint16_t DefaultMaxConnections;
    uint16_t ReceivedPoolSize = 1024;
    uint16_t SentMessagePoolSize = 1024;
    float MessagePoolSizeGrowthFactor = 0.75f;
};

struct SKIVHostTopology : SKIVHostProfile
{
    SKIVHostTopology(const SKIVConnectionConfig* defaultConfig, uint16_t maxDefaultConnections);
    SKIVHostTopology(const SKIVConnectionConfig& defaultConfig, uint16_t maxDefaultConnections)
        : SKIVHostTopology(&defaultConfig, maxDefaultConnections)
    {
    }

    // Appends a copy and returns the new count, which is the configuration's identifier (from 1).
    uint16_t AddSpecialConnectionConfig(const SKIVConnectionConfig& config);

    SKIVConnectionConfig DefaultConfig;
    std::vector<SKIVConnectionConfig> SpecialConfigs;
};

struct SKIVGlobalProfile
{
    uint32_t ThreadAwakeTimeout = 10;
    uint8_t ReactorModel = 0;
    uint16_t ReactorMaximumReceivedMessages = 1024;
    uint16_t ReactorMaximumSentMessages = 1024;
    uint16_t MaxPacketSize = 2000;
};

struct SKIVConnectionSimulatorConfig
{
    SKIVConnectionSimulatorConfig(int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay, int32_t inAvgDelay,
                                  float packetLossPercentage)
        : OutMinDelay(outMinDelay), OutAvgDelay(outAvgDelay), InMinDelay(inMinDelay), InAvgDelay(inAvgDelay),
          PacketLossPercentage(packetLossPercentage)
    {
    }

    int32_t OutMinDelay;
    int32_t OutAvgDelay;
    int32_t InMinDelay;
    int32_t InAvgDelay;
    float PacketLossPercentage;
};

namespace SKIV
{
struct ConnectionSimulatorParams
{
    ConnectionSimulatorParams(int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay, int32_t inAvgDelay,
                              float packetLossPercentage)
        : OutMinDelay(outMinDelay), OutAvgDelay(outAvgDelay), InMinDelay(inMinDelay), InAvgDelay(inAvgDelay),
          PacketLossPercentage(packetLossPercentage)
    {
    }

    int32_t OutMinDelay;
    int32_t OutAvgDelay;
    int32_t InMinDelay;
    int32_t InAvgDelay;
    float PacketLossPercentage;
    uint32_t PacketsSent = 0;
    uint32_t PacketsLost = 0;
};

enum QosFlags : uint8_t
{
    kQosReliable = 1,
    kQosFragmented = 2,
    kQosStateUpdate = 4,
    kQosSequenced = 8,
    kQosAllCost = 16,
};

struct QosEntry
{
    uint8_t flags;
    // Bytes of the header a message on such a channel carries.
    uint8_t headerSize;
};

constexpr uint8_t kQosTypeCount = 9;

// The table entry of a type; any other value logs and yields Unreliable's.
const QosEntry& convert_qos(uint8_t type);
} // namespace SKIV

/*
 * Implements the copying and checking of connection settings, the channel list and the
 * quality-of-service lookup. Each channel's type byte selects a table entry, and its reliable flag
 * decides whether the configuration needs an AckMode. Copying a configuration goes through the
 * profile's assignment, which corrects a zero send interval, and then derives AckMode again from
 * the copied channels. A topology stores its configurations through these same copies, so the
 * corrections reach them as well.
 */
#include "Runtime/Transport/ConnectionConfig.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace SKIV
{
namespace
{
// Indexed by SKIVQosType, so the rows must keep that enum's order. Fragmentation adds 3 header
// bytes (3 to 6, 5 to 8) and sequencing adds 1 (3 to 4, 5 to 6). The last row carries the reliable
// flag too, so an all-cost channel also turns acknowledgements on.
constexpr QosEntry kQosTable[kQosTypeCount] = {
    {0, 3},
    {kQosFragmented, 6},
    {kQosSequenced, 4},
    {kQosReliable, 5},
    {kQosReliable | kQosFragmented, 8},
    {kQosReliable | kQosSequenced, 6},
    {kQosStateUpdate, 4},
    {kQosReliable | kQosStateUpdate, 6},
    {kQosReliable | kQosAllCost, 5},
};
} // namespace

// The reference points into the static table, so callers may keep it.
const QosEntry& convert_qos(uint8_t type)
{
    if (type < kQosTypeCount)
        return kQosTable[type];
    ErrorString(Format("Error: wrong qos type: {%d} Unreliable will use instead", int(type)).c_str());
    return kQosTable[kSKIVUnreliable];
}
} // namespace SKIV

SKIVConnectionProfile::SKIVConnectionProfile(const SKIVConnectionProfile& other)
{
    *this = other;
}

// Copies field by field, and the copy constructor relies on it too: a field added to the profile
// but not here would keep its default in a constructed copy and its old value in an assigned one.
SKIVConnectionProfile& SKIVConnectionProfile::operator=(const SKIVConnectionProfile& other)
{
    PacketSize = other.PacketSize;
    FragmentSize = other.FragmentSize;
    ResendTimeout = other.ResendTimeout;
    DisconnectTimeout = other.DisconnectTimeout;
    ConnectTimeout = other.ConnectTimeout;
    PingTimeout = other.PingTimeout;
    ReducedPingTimeout = other.ReducedPingTimeout;
    RelayConnectTimeout = other.RelayConnectTimeout;
    RelayPingTimeout = other.RelayPingTimeout;
    AllCostTimeout = other.AllCostTimeout;
    AckMode = other.AckMode;
    IsAcksLong = other.IsAcksLong;
    UsePlatformSpecificProtocols = other.UsePlatformSpecificProtocols;
    NetworkDropThreshold = other.NetworkDropThreshold;
    OverflowDropThreshold = other.OverflowDropThreshold;
    MaxConnectionAttempt = other.MaxConnectionAttempt;
    AckDelay = other.AckDelay;
    // A send interval of 0 would spin the connection's timer: the default stands in.
    MinUpdateTimeout = other.MinUpdateTimeout;
    // Only the copy is corrected; the source keeps its 0, so each further copy of it logs again.
    if (MinUpdateTimeout == 0)
    {
        ErrorString("MinUpdateTimeout should be >0. Default value 10ms will be used instead.");
        MinUpdateTimeout = 10;
    }
    MaxCombinedReliableMessageSize = other.MaxCombinedReliableMessageSize;
    MaxCombinedReliableMessageCount = other.MaxCombinedReliableMessageCount;
    MaxSentMessageQueueSize = other.MaxSentMessageQueueSize;
    WebSocketReceiveBufferMaxSize = other.WebSocketReceiveBufferMaxSize;
    return *this;
}

bool SKIVConnectionProfile::SetPacketSize(uint16_t size)
{
    if (size < SKIVConnectionConfig::kMinPacketSize)
    {
        ErrorString(
            Format("Packet size {%d} is too small, min MTU {%d}", int(size), int(SKIVConnectionConfig::kMinPacketSize))
                .c_str());
        return false;
    }
    PacketSize = size;
    return true;
}

SKIVConnectionConfig::SKIVConnectionConfig(const SKIVConnectionConfig& other)
    : SKIVConnectionProfile(other), Channels(other.Channels)
{
    DeriveAckMode();
}

SKIVConnectionConfig& SKIVConnectionConfig::operator=(const SKIVConnectionConfig& other)
{
    if (this == &other)
        return *this;
    SKIVConnectionProfile::operator=(other);
    Channels = other.Channels;
    DeriveAckMode();
    return *this;
}

// One reliable channel is enough, so the scan stops at the first. With none, AckMode is left as it
// was.
void SKIVConnectionConfig::DeriveAckMode()
{
    // Reads the table directly: a type byte outside it is unreliable and was logged when added.
    for (uint8_t type : Channels)
    {
        if (type < SKIV::kQosTypeCount && (SKIV::convert_qos(type).flags & SKIV::kQosReliable))
        {
            AckMode = IsAcksLong ? 2 : 1;
            return;
        }
    }
}

uint8_t SKIVConnectionConfig::AddChannel(uint8_t qosType)
{
    if (Channels.size() >= kMaxChannels)
    {
        ErrorString("exceeded channel limit, maximum allowed channels is 255");
        return 0;
    }
    Channels.push_back(qosType);
    // Unreliable channels leave AckMode alone, so the order in which channels are added does not
    // matter. For an unknown type this lookup does the logging.
    if (SKIV::convert_qos(qosType).flags & SKIV::kQosReliable)
        AckMode = IsAcksLong ? 2 : 1;
    return uint8_t(Channels.size() - 1);
}

uint8_t SKIVConnectionConfig::GetChannel(uint8_t index) const
{
    if (index >= Channels.size())
    {
        ErrorString(
            Format("Channel num out of range max channel {%zu} requested channel {%d}", Channels.size() - 1, int(index))
                .c_str());
        return 0;
    }
    return Channels[index];
}

// May be called before or after the channels are added: a reliable channel already present
// switches between modes 1 and 2 here, and a later one reads IsAcksLong in AddChannel.
void SKIVConnectionConfig::SetAcks(bool isAcksLong)
{
    IsAcksLong = isAcksLong;
    DeriveAckMode();
}

// defaultConfig must not be null, as it is dereferenced at once. The topology holds its own copy,
// so later changes to the caller's record do not reach it.
SKIVHostTopology::SKIVHostTopology(const SKIVConnectionConfig* defaultConfig, uint16_t maxDefaultConnections)
    : SKIVHostProfile(maxDefaultConnections), DefaultConfig(*defaultConfig)
{
}

uint16_t SKIVHostTopology::AddSpecialConnectionConfig(const SKIVConnectionConfig& config)
{
    // Such a topology is refused when a host is added; the list keeps the caller's order meanwhile.
    if (SpecialConfigs.size() >= 65536)
        ErrorString("exceeded special config limit, maximum allowed channels is 65535");
    SpecialConfigs.push_back(config);
    // The identifier is the index plus one: the first configuration added returns 1 and sits at
    // SpecialConfigs[0].
    return uint16_t(SpecialConfigs.size());
}

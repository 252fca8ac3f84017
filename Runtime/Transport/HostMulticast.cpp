/*
 * Sends one message to several connections in three steps: StartSendMulticast checks and copies
 * it, SendMulticast queues it for one slot per call, and FinishSendMulticast releases it. The
 * copy, its channel and the prepared flag live in the host, so one multicast can be under way at a
 * time.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Transport/Host.h"

namespace SKIV
{
bool Host::StartSendMulticast(uint8_t channel, const void* data, size_t size, uint8_t* error)
{
    *error = kErrorNone;
    const ConnectionConfig& config = m_Topology.DefaultConfig;
    if (m_MulticastPrepared)
    {
        ErrorString("Previous multicast sending has not finished yet");
        *error = kErrorInvalidOperation;
        return false;
    }
    if (channel >= config.ChannelCount)
    {
        ErrorString("Channel not exist");
        *error = kErrorBadChannel;
        return false;
    }
    if (!data || size == 0)
    {
        ErrorString("Data buffer is not initialized");
        *error = kErrorInvalidOperation;
        return false;
    }
    // A channel type outside the known range is looked up as type 0, so convert_qos is not given
    // an index past its types.
    const uint8_t qos = config.ChannelTypes[channel] < kQosTypeCount ? config.ChannelTypes[channel] : 0;
    const size_t limit = config.PacketSize - MaxHeaderSize;
    if (convert_qos(qos).flags & kQosFragmented)
    {
        const size_t fragmentSize = std::min<size_t>(config.FragmentSize, limit - 3);
        // The division rounds up: with fragments of 500 bytes, 64000 bytes make 128 fragments and
        // pass, while 64001 make 129 and are refused.
        if ((size + fragmentSize - 1) / fragmentSize > kMaxFragments)
        {
            WarningString("no free memory for long message");
            *error = kErrorNoResources;
            return false;
        }
    }
    else if (size > limit || size >= 32768)
    {
        ErrorString(Format("Multicast message is too long, maximum message length should be less then {%d}", int(limit))
                        .c_str());
        *error = kErrorMessageTooLarge;
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The caller may free its buffer as soon as this returns, since later sends read from the
    // copy.
    m_Multicast.assign(bytes, bytes + size);
    m_MulticastChannel = channel;
    m_MulticastPrepared = true;
    return true;
}

bool Host::SendMulticast(uint16_t slot, uint8_t* error)
{
    *error = kErrorNone;
    // The message was checked against the default configuration, so slot 0 and the special slots
    // after it are refused.
    if (slot <= m_Topology.SpecialConfigCount)
    {
        WarningString("Only default connection can be used for multicast or broadcast sending");
        *error = kErrorBadConnection;
        return false;
    }
    if (slot >= m_Connections.size())
    {
        WarningString("Connection Id is too large");
        *error = kErrorBadConnection;
        return false;
    }
    if (!m_MulticastPrepared)
    {
        ErrorString("No multicast/brodacst messages were initialized");
        *error = kErrorInvalidOperation;
        return false;
    }
    // A connection whose connect event is still unreported is refused as well; nothing is logged
    // here.
    if (m_Connections[slot].state != kConnected)
    {
        *error = kErrorBadConnection;
        return false;
    }
    return Send(slot, m_MulticastChannel, m_Multicast.data(), m_Multicast.size(), error);
}

bool Host::FinishSendMulticast(uint8_t* error)
{
    *error = kErrorNone;
    if (!m_MulticastPrepared)
    {
        ErrorString("No Multicast operation was invoked");
        *error = kErrorInvalidOperation;
        return false;
    }
    m_MulticastPrepared = false;
    // Clearing keeps the vector's storage for the next multicast.
    m_Multicast.clear();
    return true;
}
} // namespace SKIV

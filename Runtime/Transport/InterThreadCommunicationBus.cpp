/*
 * Sizes the three shared buses: each element fits the buffer header plus the largest packet, and
 * both sending buses take their limit from the same setting.
 */
#include "Runtime/Transport/InterThreadCommunicationBus.h"

#include "Runtime/Transport/ConnectionConfigInternal.h"

namespace SKIV
{
CommunicationBuses::CommunicationBuses(const GlobalConfig& config)
    : received(ElementSize(config.MaxPacketSize), config.ReactorMaximumReceivedMessages, "ReceivedMessagesBus"),
      sentMessages(ElementSize(config.MaxPacketSize), config.ReactorMaximumSentMessages, "SentMessagesBus"),
      sentPackets(ElementSize(config.MaxPacketSize), config.ReactorMaximumSentMessages, "SentPacketBus")
{
}
} // namespace SKIV

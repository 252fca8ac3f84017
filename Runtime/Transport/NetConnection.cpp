/*
 * Builds, resets and tears down the two halves of a connection slot. A UsrConnection makes its
 * channels from the configuration, and a NetConnection is then made against it, keeping pointers
 * to its state word, disconnect reason and per-channel state-update slots. The user half must
 * therefore exist first, outlive the network half and never move its channels.
 * NetConnection::Reset brings the network half back to its starting values while keeping buffers
 * already allocated.
 */
#include "Runtime/Transport/NetConnection.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Transport/InterThreadCommunicationBus.h"
#include "Runtime/Transport/TransportRandom.h"

namespace SKIV
{
void RelayNetworkUser::Reset(uint8_t attemptCount)
{
    state = kRelayNotRegistered;
    attempts = attemptCount;
    ownRelaySlot = 0;
    peerRelaySlot = 0;
    networkId = ~0ull;
    sourceId = ~0ull;
    nodeId = 0;
    relayAddress = {};
    relayAddressLength = 0;
}

UsrChannel::UsrChannel(uint8_t id, uint8_t qosType) : channelId(id), qos(convert_qos(qosType))
{
    if (!(qos.flags & kQosFragmented))
        return;
    // When the allocation fails, fragmented stays null although qos still carries the fragmented
    // flag, so the pointer is what tells whether reassembly state exists.
    void* block = TAVLO_MALLOC(kMemNetwork, sizeof(FragmentedMessageContext));
    if (!block)
    {
        ErrorString("Transport: no memory for a fragmented channel's reassembly state");
        return;
    }
    fragmented = new (block) FragmentedMessageContext;
    memset(fragmented->bytes, 0, sizeof fragmented->bytes);
}

UsrChannel::~UsrChannel()
{
    if (fragmented)
        TAVLO_FREE(kMemNetwork, fragmented);
}

// Atomics cannot be moved, so the pointers are exchanged out. The source keeps null everywhere,
// and its destructor frees nothing that now belongs here.
UsrChannel::UsrChannel(UsrChannel&& other) noexcept
    : channelId(other.channelId), receivedStateUpdate(other.receivedStateUpdate.exchange(nullptr)),
      outgoingStateUpdate(other.outgoingStateUpdate.exchange(nullptr)), qos(other.qos), fragmented(other.fragmented)
{
    other.fragmented = nullptr;
}

UsrConnection::UsrConnection(uint16_t slot, const ConnectionConfig& connectionConfig)
    : slotId(slot), config(&connectionConfig)
{
    // Reserving first keeps the channels from being reallocated while they are added.
    channels.reserve(connectionConfig.ChannelCount);
    for (uint8_t i = 0; i < connectionConfig.ChannelCount; ++i)
        channels.emplace_back(i, connectionConfig.ChannelTypes[i]);
}

bool ReorderBuffer::Hold(uint8_t sequence, UserMessageEvent* event)
{
    // The 8-bit subtraction handles wrap-around: base 250 and sequence 3 give offset 9. A sequence
    // just behind the base, 249, gives 255 and falls outside the window of 66.
    const uint8_t offset = uint8_t(sequence - base);
    if (offset >= size)
        return false;
    const uint8_t at = uint8_t((head + offset) % size);
    if (events[at])
        return false;
    events[at] = event;
    return true;
}

UserMessageEvent* ReorderBuffer::TakeNext()
{
    UserMessageEvent* event = events[head];
    if (!event)
        return nullptr;
    events[head] = nullptr;
    head = uint8_t((head + 1) % size);
    // base advances together with head, keeping each remaining event at its sequence number; it
    // wraps from 255 to 0.
    ++base;
    return event;
}

NetChannel::NetChannel(uint8_t id, UsrChannel& user)
    : channelId(id), receivedStateUpdate(&user.receivedStateUpdate), outgoingStateUpdate(&user.outgoingStateUpdate),
      qos(user.qos)
{
}

NetChannel::~NetChannel()
{
    if (reorder)
        TAVLO_FREE(kMemNetwork, reorder);
}

NetChannel::NetChannel(NetChannel&& other) noexcept
    : channelId(other.channelId), receivedStateUpdate(other.receivedStateUpdate),
      outgoingStateUpdate(other.outgoingStateUpdate), reorder(other.reorder), outgoingSequence(other.outgoingSequence),
      incomingSequence(other.incomingSequence), fragmentsExpected(other.fragmentsExpected), qos(other.qos)
{
    other.reorder = nullptr;
}

void NetChannel::Init()
{
    outgoingSequence = 0;
    incomingSequence = 0;
    fragmentsExpected = 0;
    if (reorder)
        reorder->Clear();
}

bool NetChannel::InitSequencedAbility()
{
    if (reorder)
        return true;
    void* block = TAVLO_MALLOC(kMemNetwork, sizeof(ReorderBuffer));
    if (!block)
    {
        ErrorString("Transport: no memory for a sequenced channel's reorder buffer");
        return false;
    }
    reorder = new (block) ReorderBuffer;
    return true;
}

NetConnection::NetConnection(UsrConnection& user, const ConnectionConfig& connectionConfig, uint32_t now)
    : slotId(user.slotId), state(&user.state), disconnectReason(&user.disconnectReason), config(&connectionConfig),
      maxChannelId(uint8_t(connectionConfig.ChannelCount - 1))
{
    channels.reserve(user.channels.size());
    for (UsrChannel& u : user.channels)
    {
        channels.emplace_back(u.channelId, u);
        const uint8_t flags = u.qos.flags;
        // Both flags are needed: a channel that is sequenced but not reliable gets no reorder
        // buffer.
        if ((flags & kQosSequenced) && (flags & kQosReliable))
            channels.back().InitSequencedAbility();
    }
    Reset(now);
}

void NetConnection::ResetShiftsAndAckSize()
{
    // The overhead figure stays 8 above the header size in each mode: 14 for 6, 20 for 12 and 24
    // for 16.
    headerSize = 6;
    headerOffset = 0;
    headerAndOverheadSize = 14;
    uint8_t window = AckWindowArray<UserMessageEvent>::kSlots;
    if (config->AckMode == 2)
    {
        headerSize = 16;
        headerAndOverheadSize = 24;
    }
    else if (config->AckMode == 1)
    {
        headerSize = 12;
        headerAndOverheadSize = 20;
        window = 32;
    }
    sendWindow.Init(window);
}

bool NetConnection::ShouldSendAckAndReduceAckCounter(uint32_t now)
{
    // Unsigned subtraction survives clock wrap. With an AckDelay of 33, an elapsed 33 still waits
    // and 34 sends.
    if (ackCounter == 0 || now - lastAckSendTime <= config->AckDelay)
        return false;
    --ackCounter;
    lastAckSendTime = now;
    return true;
}

void NetConnection::Reset(uint32_t now)
{
    connectAttemptsLeft = config->MaxConnectionAttempt;
    relay.Reset(config->MaxConnectionAttempt);
    stats.Reset(config->MinUpdateTimeout, now);
    ResetShiftsAndAckSize();
    if (packet)
        packet->length = 0;
    // Backdated by 1500, so a fresh connection does not look as if it had just received something.
    lastReceiveTime = now - 1500;
    peerSlotId = 0;
    replay.Reset();
    peerAddress = {};
    peerAddressLength = 0;
    packetId = uint16_t(GetRand());
    newestReliableReceived = 0;
    newestReliableSent = 0;
    sessionId = htons(GetSessionId());
    peerSessionId = 0;
    lastAckSendTime = now;
    ackCounter = 0;
    // All bits set count everything before the first message as already taken.
    receivedReliableMask = ~0ull;
    simulator.reset();
    bandwidth.Reset();
    for (NetChannel& channel : channels)
        channel.Init();
}
} // namespace SKIV

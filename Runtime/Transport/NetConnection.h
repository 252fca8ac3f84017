#pragma once
// A connection slot's two halves and its channels. UsrConnection and UsrChannel belong to the
// caller's thread (the message layer); NetConnection and NetChannel to the network thread. What the
// two threads share is the state word and the disconnect reason of the user half and the two
// state-update slots of each user channel: states are stored after a full barrier, the slots are
// swapped atomically, and everything else crosses through the buses.
//
// The records are plain: they hold the windows and counters the host's paths run on (AckWindow.h,
// ReplayProtector.h, ConnectionStats.h) and reset them as one. The message events they point at
// (UserMessageEvent) and the send queue belong to the message layer and are not owned here.
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Transport/AckWindow.h"
#include "Runtime/Transport/BandwidthRegulator.h"
#include "Runtime/Transport/ConnectionConfigInternal.h"
#include "Runtime/Transport/ConnectionStats.h"
#include "Runtime/Transport/RelayRecords.h"
#include "Runtime/Transport/ReplayProtector.h"
#include "Runtime/Transport/TimerWheel.h"

struct SkivMemoryBuffer;

namespace SKIV
{
struct UserMessageEvent;
struct MessageQueue;
template<class T>
class InterThreadCommunicationBus;

// The state word of a slot: who moves it where is the message layer's and the packet layer's.
enum ConnectionState : uint32_t
{
    kSlotClaimed = 0,
    kSlotFree = 1,
    kDisconnectRequested = 2,
    kClosedUnreported = 3,
    kConnecting = 4,
    kConnectedUnreported = 8,
    kConnected = 12,
    kAcceptedWaiting = 20,
};

// Reassembly state the message layer keeps for a fragmented channel; zeroed when made.
struct FragmentedMessageContext
{
    static constexpr size_t kSize = 3088;
    uint8_t bytes[kSize];
};

// A connection's relay state, apart from the host's own registration (RelayNetworkHost).
struct RelayNetworkUser
{
    uint32_t state = kRelayNotRegistered;
    uint8_t attempts = 0;
    uint16_t ownRelaySlot = 0;
    uint16_t peerRelaySlot = 0;
    uint64_t networkId = ~0ull;
    uint64_t sourceId = ~0ull;
    uint16_t nodeId = 0;
    sockaddr_storage relayAddress = {};
    uint32_t relayAddressLength = 0;

    void Reset(uint8_t attemptCount);
};

struct UsrChannel
{
    explicit UsrChannel(uint8_t id = 0, uint8_t qosType = 0);
    ~UsrChannel();
    UsrChannel(const UsrChannel&) = delete;
    UsrChannel& operator=(const UsrChannel&) = delete;
    UsrChannel(UsrChannel&& other) noexcept;

    uint8_t channelId;
    std::atomic<UserMessageEvent*> receivedStateUpdate{nullptr};
    std::atomic<UserMessageEvent*> outgoingStateUpdate{nullptr};
    QosEntry qos;
    // Fragmented channels only.
    FragmentedMessageContext* fragmented = nullptr;
};

struct UsrConnection
{
    UsrConnection(uint16_t slot, const ConnectionConfig& config);

    // Full barrier, then the store: the other thread sees everything written before the new state.
    void SetState(uint32_t value)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        state.store(value, std::memory_order_seq_cst);
    }
    uint32_t GetState() const { return state.load(std::memory_order_seq_cst); }
    // Claims a free slot (1 -> 0); false when another caller got it first or it is in use.
    bool TryClaim()
    {
        uint32_t expected = kSlotFree;
        return state.compare_exchange_strong(expected, kSlotClaimed, std::memory_order_seq_cst);
    }
    void AssignSentQueue(MessageQueue* queue, InterThreadCommunicationBus<UserMessageEvent>* eventBus)
    {
        sendQueue = queue;
        sentEventBus = eventBus;
    }

    uint16_t slotId;
    std::atomic<uint32_t> state{kSlotFree};
    std::atomic<uint8_t> disconnectReason{0};
    std::vector<UsrChannel> channels;
    const ConnectionConfig* config;
    MessageQueue* sendQueue = nullptr;
    InterThreadCommunicationBus<UserMessageEvent>* sentEventBus = nullptr;
};

// The network side's hold of messages on a reliable sequenced channel that arrived ahead of a gap:
// slot (head + k) % size holds sequence base + k.
struct ReorderBuffer
{
    static constexpr uint8_t kWindow = 66;
    static constexpr size_t kCapacity = 128;

    uint8_t head = 0;
    uint8_t base = 1;
    uint8_t size = kWindow;
    UserMessageEvent* events[kCapacity] = {};

    void Clear()
    {
        head = 0;
        base = 1;
        size = kWindow;
        for (UserMessageEvent*& e : events)
            e = nullptr;
    }
    // Holds event for sequence; false when it lies outside the window or its slot is taken.
    bool Hold(uint8_t sequence, UserMessageEvent* event);
    // The event at the window's start, removed (the window moves on by one); null when none waits.
    UserMessageEvent* TakeNext();
};

struct NetChannel
{
    NetChannel(uint8_t id, UsrChannel& user);
    ~NetChannel();
    NetChannel(const NetChannel&) = delete;
    NetChannel& operator=(const NetChannel&) = delete;
    NetChannel(NetChannel&& other) noexcept;

    // Counters to 0; an existing reorder buffer emptied.
    void Init();
    // Makes the reorder buffer (sequenced channels); false, logged, when memory is refused.
    bool InitSequencedAbility();

    uint8_t channelId;
    std::atomic<UserMessageEvent*>* receivedStateUpdate;
    std::atomic<UserMessageEvent*>* outgoingStateUpdate;
    ReorderBuffer* reorder = nullptr;
    uint8_t outgoingSequence = 0;
    // Newest incoming sequence number, or the identifier of the fragmented message being received.
    uint8_t incomingSequence = 0;
    // Fragments still expected of the current reliable fragmented message.
    uint8_t fragmentsExpected = 0;
    QosEntry qos;
};

struct NetConnection : TimerListNode
{
    // Channels are made against the user half's, which must have as many.
    NetConnection(UsrConnection& user, const ConnectionConfig& config, uint32_t now);
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    void Reset(uint32_t now);
    // Header size, offset and per-datagram overhead, and the send window, for the AckMode.
    void ResetShiftsAndAckSize();
    void ResetSendAckCounter() { ackCounter = 3; }
    // True, spending one acknowledgement, when some are owed and the last went out more than the
    // configuration's AckDelay ago.
    bool ShouldSendAckAndReduceAckCounter(uint32_t now);

    uint16_t slotId;
    std::atomic<uint32_t>* state;
    std::atomic<uint8_t>* disconnectReason;
    uint16_t peerSlotId = 0;
    uint16_t peerSessionId = 0; // network order
    std::vector<NetChannel> channels;
    sockaddr_storage peerAddress = {};
    uint32_t peerAddressLength = 0;
    uint32_t lastReceiveTime = 0;
    ConnectionStats stats;
    uint16_t packetId = 0;
    uint16_t sessionId = 0; // network order
    uint16_t newestReliableReceived = 0;
    uint16_t newestReliableSent = 0;
    uint32_t lastAckSendTime = 0;
    uint8_t ackCounter = 0;
    ReplayProtector replay;
    uint32_t connectAttemptsLeft = 0;
    SkivMemoryBuffer* packet = nullptr;
    uint16_t headerSize = 6;
    uint16_t headerOffset = 0;
    uint16_t headerAndOverheadSize = 14;
    UserMessageEvent* pendingMessage = nullptr;
    RelayNetworkUser relay;
    const ConnectionConfig* config;
    uint8_t maxChannelId;
    std::unique_ptr<ConnectionSimulatorParams> simulator;
    MessageQueue* sendQueue = nullptr;
    InterThreadCommunicationBus<UserMessageEvent>* sentEventBus = nullptr;
    InterThreadCommunicationBus<SkivMemoryBuffer>* sentMessagesBus = nullptr;
    AckWindowArray<UserMessageEvent> sendWindow;
    // Bit k: reliable message (newest received - k) taken. AckMode 1 uses the upper 32 bits.
    uint64_t receivedReliableMask = ~0ull;
    BandwidthRegulator bandwidth;
};
} // namespace SKIV

#pragma once
// The low-level network transport: UDP hosts that accept and open connections and carry messages
// on numbered channels. Reliable channels (types 3 and 4) resend what the peer has not acknowledged
// and deliver in order; a message on a fragmented channel (type 4) may be up to 65527 bytes: one
// that fits a packet travels whole, a longer one in fragments of the configuration's fragment size,
// handed to the system as one segmented send where it can cut them into datagrams (and taken back
// as one buffer where it joins them).
//
// Each NetLibraryManager is a self-contained instance: its own host table (at most 16 hosts) and
// its own network thread, which every ThreadAwakeTimeout milliseconds reads every host's socket,
// sends owed acknowledgements, resends and notices silent peers, whatever its callers do meanwhile.
// PopDataFromHost and WaitForEvent may read their host's socket earlier, on the calling thread, so
// a message that a caller waits for reaches it without a hand-over between threads. Calls take the
// instance's one lock; events wait in a queue per host until PopDataFromHost hands them out.
//
// Datagrams (all integers little-endian): a one-byte kind, then
//   connect request  the sender's connection id (16 bits)
//   connect accepted the receiver's and the sender's connection ids
//   disconnect       the receiver's connection id
//   data             receiver's id, sequence (32), acknowledged through (32), channel (8),
//                    fragment index (16), fragment count (16), bytes
//   ack              receiver's id, sequence (one datagram held back for a gap)
//   ack through      receiver's id, sequence (every datagram up to it, when no data went back)
//   heartbeat        receiver's id
// Every field is checked against the datagram's length; fragment counts are bounded by the
// largest message, and a fragment that does not fit the message it claims to belong to is dropped.
#include <cstdint>
#include <vector>

#include "Runtime/Transport/ConnectionConfig.h"

enum SKIVEventType : uint8_t
{
    kSKIVDataEvent = 0,
    kSKIVConnectEvent = 1,
    kSKIVDisconnectEvent = 2,
    kSKIVNothing = 3,
};

enum SKIVError : uint8_t
{
    kSKIVOk = 0,
    kSKIVWrongHost = 1,
    kSKIVWrongConnection = 2,
    kSKIVWrongChannel = 3,
    kSKIVNoResources = 4,
    kSKIVBadMessage = 5,
    kSKIVTimeout = 6,
    kSKIVMessageToLong = 7,
};

namespace SKIV
{
constexpr int kMaxHosts = 16;
constexpr int kMaxMessageSize = 65527;

class NetLibraryManager
{
public:
    explicit NetLibraryManager(const SKIVGlobalProfile& profile);
    ~NetLibraryManager();
    NetLibraryManager(const NetLibraryManager&) = delete;
    NetLibraryManager& operator=(const NetLibraryManager&) = delete;

    // False when the network thread could not be started: then no host opens.
    bool IsRunning() const;

    int AddHost(const SKIVHostTopology& topology, const char* ip, int port, int minDelay, int maxDelay);
    // The port the host is bound to (the one the system chose for port 0); 0 for a bad host id.
    int GetHostPort(int hostId);
    int Connect(int hostId, const char* ip, int port, int specialConfig, uint8_t* error);
    bool Disconnect(int hostId, int connectionId, uint8_t* error);
    bool Send(int hostId, int connectionId, int channelId, const void* data, int size, uint8_t* error);
    int PopDataFromHost(int hostId, int* connectionId, int* channelId, void* buffer, uint16_t bufferSize,
                        int* receivedSize, uint8_t* error);
    // Returns once the host holds an event for PopDataFromHost or maxMilliseconds have passed,
    // whichever comes first (an id that names no host waits the whole time): a poller's pause
    // that ends as soon as the network thread has something for it.
    void WaitForEvent(int hostId, uint32_t maxMilliseconds);
    static uint32_t GetNetworkTimestamp();

    struct Impl;

private:
    Impl* m_Impl;
};
} // namespace SKIV

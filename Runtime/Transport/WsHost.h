#pragma once
// The transport's WebSocket server host, so that browser clients can join a game. It offers the
// message layer's caller-side operations (send on a channel, pop data and connect or disconnect
// events, disconnect a connection) over libwebsockets, loaded while a host exists (WsLibrary.h):
// every message travels as one binary frame whose first byte is the channel. Connections are
// pinged every half ping interval and dropped after the disconnect timeout without a message or
// pong.
//
// The caller's thread and the reactor's meet in two lock-free buses (events to send, events
// received), the connections' states and the identifier ring; the library runs only on the
// reactor's thread (Update), which creates its context on the first pass.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/ConnectionConfigInternal.h"
#include "Runtime/Transport/InterThreadCommunicationBus.h"
#include "Runtime/Transport/TimerWheel.h"
#include "Runtime/Transport/WebSocketAllocator.h"

struct lws;
struct lws_context;
struct lws_protocols;

namespace SKIV
{
struct WsLibrary;

constexpr int kWsHostId = 0xFFFE;

enum WsConnectionState : uint32_t
{
    kWsFree = 1,
    kWsDisconnectRequested = 2,
    kWsClosed = 3,
    kWsEstablished = 8,
    kWsConnected = 12,
};

// One message or connection event between the threads (the bus's item fields come first).
struct WsEvent
{
    WsEvent* previous;
    WsEvent* next;
    std::atomic<int32_t> referenceCount;
    uint32_t capacity;
    uint16_t length;
    // Null for a connection event; else the frame (from the host's buffer allocator): pre-padding,
    // then the channel byte and the message.
    uint8_t* buffer;
    uint8_t* data;
    uint32_t size;
    uint16_t connection;
    uint8_t channel;

    void AddReference() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
};

// Identifiers 1..M handed out to connections; at most M - 1 are out at a time. Taken on the
// reactor's thread, returned on either.
class WsConnectionIdHolder
{
public:
    explicit WsConnectionIdHolder(uint16_t count);
    // 0 when none is left.
    uint16_t Take();
    void Return(uint16_t id);

private:
    std::vector<uint16_t> m_Ids;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write;
};

struct WsConnection : TimerListNode
{
    lws* socket = nullptr;
    uint32_t lastReceive = 0;
    uint16_t id = 0;
    std::atomic<uint32_t> state{kWsFree};
    std::deque<WsEvent*> queue;
    uint8_t pingDue = 0;
    // A message arriving in several pieces, bounded by the host's message limit.
    std::vector<uint8_t> partial;
    bool partialTooLong = false;
};

class VirtualWsUserHost
{
public:
    // maxMessageSize: the longest message either way (without its channel byte).
    VirtualWsUserHost(const SKIVHostTopology& topology, uint32_t maxMessageSize);
    ~VirtualWsUserHost();
    VirtualWsUserHost(const VirtualWsUserHost&) = delete;
    VirtualWsUserHost& operator=(const VirtualWsUserHost&) = delete;

    // Listens on the address and port (port 0: the system picks one); the network thread serves
    // the connections. False with "libwebsocket init failed" when it cannot listen, and with the
    // loader's error when the library cannot be loaded.
    bool Init(const char* address, int port);
    int GetPort() const { return m_Port; }
    void SetHostId(int id) { m_HostId = id; }

    // Caller's thread.
    bool Send(int connection, int channel, const void* data, int length, uint8_t* error);
    bool Disconnect(int connection, uint8_t* error);
    int PopData(int* connection, int* channel, void* buffer, uint16_t size, int* length, uint8_t* error);
    bool HasEvents() const { return m_Received.load(std::memory_order_acquire) != 0; }
    // Blocks until the reactor has let go of the host (NotifyRemoved).
    void WaitForRemoving();
    bool IsMarkedForRemoval() const { return m_Removing.load(std::memory_order_seq_cst) != 0; }

    // Reactor's thread. True when the pass left received events for the caller.
    bool Update();
    void NotifyRemoved() { m_RemoveSignal.Signal(); }

    // Reactor's thread (the library's callback); public for the callback's trampoline.
    int OnCallback(lws* socket, int reason, WsConnection** user, const uint8_t* in, size_t length);

    // Frames of length 0 (no channel byte) dropped so far.
    uint32_t GetEmptyFramesDropped() const { return m_EmptyFrames.load(std::memory_order_relaxed); }
    bool IsContextCreated() const { return m_ContextCreated; }
    uint32_t GetMaxMessageSize() const { return m_MaxMessage; }
    // Message buffers not released yet (sent ones the network thread has not written, received
    // ones the caller has not taken).
    uint32_t GetBuffersHeld() const { return m_Buffers.GetLiveBuffers(); }

private:
    lws_context* CreateContext();
    WsConnection* Record(uint32_t id) { return id != 0 && id < m_ConnectionCount ? &m_Connections[id] : nullptr; }
    void FreeEvent(WsEvent* event, InterThreadCommunicationBus<WsEvent>& bus);
    bool PushConnectionEvent(WsConnection& record);
    void Deliver(WsConnection& record);
    void Closed(WsConnection& record);

    HostTopology m_Topology;
    uint32_t m_MaxMessage;
    WsConnectionIdHolder m_Ids;
    WsTimer m_Wheel;
    int m_HostId = kWsHostId;
    std::unique_ptr<WsConnection[]> m_Connections;
    uint32_t m_ConnectionCount = 0;
    // The library's calls, held from Init until the host is destroyed.
    const WsLibrary* m_Lib = nullptr;
    lws_context* m_Context = nullptr;
    // Every message buffer either way: 32 blocks, each of the largest frame with its padding.
    WebSocketAllocator m_Buffers;
    InterThreadCommunicationBus<WsEvent> m_ReceivedBus;
    InterThreadCommunicationBus<WsEvent> m_SentBus;
    std::atomic<uint32_t> m_Received{0};
    WsEvent* m_Current = nullptr;
    WsEvent* m_Pending = nullptr;
    std::vector<uint8_t> m_Ping;
    std::vector<WsConnection*> m_Rewait;
    std::atomic<uint8_t> m_Removing{0};
    PlatformSemaphore m_RemoveSignal;
    std::string m_Address;
    int m_Port = 0;
    bool m_ContextCreated = false;
    bool m_Delivered = false;
    bool m_ContextFailed = false;
    bool m_Destroying = false;
    std::unique_ptr<lws_protocols[]> m_Protocols;
    std::atomic<uint32_t> m_EmptyFrames{0};
};
} // namespace SKIV

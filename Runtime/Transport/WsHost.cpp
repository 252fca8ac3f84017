/*
 * Carries channel messages between a caller's thread and WebSocket peers. Outbound, Send publishes
 * a padded copy, Update moves it to its connection's queue and asks for a writable callback, and
 * OnCallback writes one queued frame per such callback. Inbound, OnCallback gathers a message's
 * pieces, Deliver publishes the whole and PopData copies it out. The reactor opens and closes
 * connection records, while PopData turns established into connected and closed into free,
 * normally giving the identifier back there. Init has to take the library before Update can serve
 * anything.
 */
#include "Runtime/Transport/WsHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/Socket.h"
#include "Runtime/Transport/Host.h"
#include "Runtime/Transport/TransportTime.h"
#include "Runtime/Transport/WsLibrary.h"

namespace SKIV
{
namespace
{
constexpr const char kWsProtocolName[] = "tavlogame";
constexpr const char kPingText[] = "ping";
// Four letters and the terminating zero, so the constructor's copy reads exactly the whole array.
constexpr uint32_t kPingLength = 5;

void SetWsError(uint8_t* error, uint8_t value)
{
    if (error != nullptr)
        *error = value;
}

// Compares wrapping 32-bit times: a is newer when it lies less than half the range ahead of b.
// With a = 5 and b = 0xFFFFFFFB the difference wraps to 10, so a counts as newer although it is
// the smaller number.
bool IsNewerWsTime(uint32_t a, uint32_t b)
{
    return a != b && a - b < 0x80000000u;
}

// The library's own error lines go to the engine's console like every other line.
void EmitLibraryLine(int, const char* line)
{
    printf_console("libwebsockets: %s", line);
}

// False when the port cannot be listened on at the address (v4 or v6 text, or all interfaces,
// dual-stack): a listening socket of the socket layer is opened there and closed again, its failure
// logged as the layer logs it. Checked before the library is asked, whose failed context creation
// keeps memory. Other addresses (interface names), port 0 and a probe that cannot be made at all
// are left to the library.
bool PortCanBeListenedOn(const std::string& address, int port)
{
    if (port == 0)
        return true;
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof(storage));
    socklen_t length = 0;
    sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Both views lie over the same storage, so only the form that parses sets the family, port and
    // length. An empty address skips this test and takes the v6 branch with the wildcard address.
    if (!address.empty() && inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1)
    {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        length = sizeof(sockaddr_in);
    }
    else if (address.empty() || inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1)
    {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        if (address.empty())
            v6->sin6_addr = in6addr_any;
        length = sizeof(sockaddr_in6);
    }
    else
        return true;
    ServerSocket probe(storage.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (probe.GetDescriptor() < 0)
        return true;
    return probe.StartListening(reinterpret_cast<const sockaddr*>(&storage), length, false);
}

// Leads the library's plain function callback back to its host: CreateContext stored the host as
// the context's user pointer, and user is the per-session slot that holds one WsConnection
// pointer. A callback that comes without a session slot is ignored.
int CallbackTavloGame(lws* socket, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    // Called only from the library's service, so a host holds the library.
    const WsLibrary& library = LoadedWsLibrary();
    lws_context* context = library.getContext(socket);
    VirtualWsUserHost* host = context ? static_cast<VirtualWsUserHost*>(library.contextUser(context)) : nullptr;
    if (host == nullptr || user == nullptr)
        return 0;
    return host->OnCallback(socket, int(reason), static_cast<WsConnection**>(user), static_cast<const uint8_t*>(in),
                            length);
}
} // namespace

// A ring that is empty when the read and write indices meet, so one identifier stays behind. With
// count 4 the ring holds 1, 2, 3, 4, read is 0 and write is 3: three calls of Take give 1, 2 and
// 3, the fourth gives 0.
WsConnectionIdHolder::WsConnectionIdHolder(uint16_t count) : m_Ids(count), m_Write(count ? count - 1u : 0u)
{
    for (uint16_t i = 0; i < count; ++i)
        m_Ids[i] = uint16_t(i + 1);
}

uint16_t WsConnectionIdHolder::Take()
{
    const uint32_t read = m_Read.load(std::memory_order_relaxed);
    // The acquire load pairs with the release store in Return, so the identifier is visible once
    // the index has moved.
    if (m_Ids.empty() || read == m_Write.load(std::memory_order_acquire))
        return 0;
    const uint16_t id = m_Ids[read];
    m_Read.store((read + 1) % uint32_t(m_Ids.size()), std::memory_order_release);
    return id;
}

// Moves the write index on by one and stores there, which frees the identifier left behind before.
// In a ring of 4 with read and write both at 3, Return(2) puts 2 in slot 0, and the next Take
// gives the 4 from slot 3.
void WsConnectionIdHolder::Return(uint16_t id)
{
    if (m_Ids.empty())
        return;
    // The identifier is stored before the index that publishes it moves.
    const uint32_t write = (m_Write.load(std::memory_order_relaxed) + 1) % uint32_t(m_Ids.size());
    m_Ids[write] = id;
    m_Write.store(write, std::memory_order_release);
}

// A buffer block fits the longest frame: the padding, the channel byte and the message, so a limit
// of 1000 needs LWS_PRE + 1001 bytes. Both event pools get at least one event even if the topology
// asks for none.
VirtualWsUserHost::VirtualWsUserHost(const SKIVHostTopology& topology, uint32_t maxMessageSize)
    : m_Topology(topology), m_MaxMessage(maxMessageSize), m_Ids(m_Topology.DefaultMaxConnections),
      m_Wheel(m_Topology.DefaultConfig.PingTimeout, m_Topology.DefaultConfig.DisconnectTimeout, GetCurrentTimeStamp()),
      m_Buffers(maxMessageSize + LWS_PRE + 1),
      m_ReceivedBus(sizeof(WsEvent), std::max<uint32_t>(m_Topology.ReceivedPoolSize, 1u), "ReceivedEventBus"),
      m_SentBus(sizeof(WsEvent), std::max<uint32_t>(m_Topology.SentMessagePoolSize, 1u), "SentEventBus"),
      m_Ping(LWS_PRE + kPingLength, 0)
{
    std::memcpy(m_Ping.data() + LWS_PRE, kPingText, kPingLength);
    m_RemoveSignal.Create();
}

VirtualWsUserHost::~VirtualWsUserHost()
{
    // Closing the context calls back for every open connection: nothing is recorded any more.
    m_Destroying = true;
    // The context goes while the library is still loaded, because destroying it runs library code
    // that calls back into this host.
    if (m_Context != nullptr)
        m_Lib->contextDestroy(m_Context);
    m_Context = nullptr;
    if (m_Lib != nullptr)
        ReleaseWsLibrary();
    m_Lib = nullptr;
    // Unreleased message buffers can be in the message PopData held back, in either bus or in a
    // connection's queue. All of these are emptied; only the buffers are given back, as the events
    // go with their buses.
    if (m_Current != nullptr)
        m_Buffers.Deallocate(m_Current->buffer);
    while (WsEvent* e = m_ReceivedBus.Receive())
        m_Buffers.Deallocate(e->buffer);
    while (WsEvent* e = m_SentBus.Receive())
        m_Buffers.Deallocate(e->buffer);
    for (uint32_t i = 0; i < m_ConnectionCount; ++i)
    {
        // The records are destroyed before the wheel, which is declared earlier in the class, so
        // no node may stay linked in it.
        m_Connections[i].Unlink();
        for (WsEvent* e : m_Connections[i].queue)
            m_Buffers.Deallocate(e->buffer);
    }
    m_RemoveSignal.Destroy();
}

// Used by Init, and by Update when there is no context yet. The protocol table is a member because
// the context is given a pointer to it; it is built once and used again by a later attempt.
lws_context* VirtualWsUserHost::CreateContext()
{
    m_Lib->setLogLevel(LLL_ERR, &EmitLibraryLine);
    if (!m_Protocols)
    {
        // The second entry stays all zero and marks the end of the table for the library.
        m_Protocols.reset(new lws_protocols[2]);
        std::memset(m_Protocols.get(), 0, sizeof(lws_protocols) * 2);
        m_Protocols[0].name = kWsProtocolName;
        m_Protocols[0].callback = &CallbackTavloGame;
        // Room for one pointer per session, in which OnCallback keeps the connection's record.
        m_Protocols[0].per_session_data_size = sizeof(WsConnection*);
        m_Protocols[0].rx_buffer_size = m_Topology.DefaultConfig.WebSocketReceiveBufferMaxSize;
    }
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof(info));
    info.port = m_Port;
    info.iface = m_Address.empty() ? nullptr : m_Address.c_str();
    info.protocols = m_Protocols.get();
    // With -1 for both, the library leaves the process's group and user as they are.
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    lws_context* context = m_Lib->createContext(&info);
    if (context != nullptr && m_Port == 0)
    {
        // The port the system chose is kept, so the reactor's context listens where the caller was told.
        lws_vhost* vhost = m_Lib->getVhostByName(context, "default");
        if (vhost != nullptr)
            m_Port = m_Lib->getVhostListenPort(vhost);
    }
    return context;
}

// A failure after the library was taken does not release it here; the destructor does. The address
// is copied, so the caller's text need not outlive the call.
bool VirtualWsUserHost::Init(const char* address, int port)
{
    if (port < 0 || port > 65535)
    {
        ErrorString(Format("web socket port {%d} is out of range", port).c_str());
        return false;
    }
    // Taken once per host; the destructor lets it go.
    if (m_Lib == nullptr)
        m_Lib = AcquireWsLibrary();
    if (m_Lib == nullptr)
        return false;
    // Identifiers index the array directly and 0 means no connection, so entry 0 is never handed
    // out. With 10 connections configured there are 11 records, identifiers 1 to 10, and at most 9
    // in use at a time.
    m_ConnectionCount = uint32_t(m_Topology.DefaultMaxConnections) + 1;
    m_Connections.reset(new (std::nothrow) WsConnection[m_ConnectionCount]);
    if (!m_Connections)
    {
        m_ConnectionCount = 0;
        ErrorString("Cannot allocate web socket connections");
        return false;
    }
    for (uint32_t i = 0; i < m_ConnectionCount; ++i)
        m_Connections[i].id = uint16_t(i);
    m_Address = address != nullptr ? address : "";
    m_Port = port;
    // The context is made here, so the port listens once the host is added (a browser connecting
    // at once is not refused); only the network thread serves it from then on.
    m_Context = PortCanBeListenedOn(m_Address, m_Port) ? CreateContext() : nullptr;
    if (m_Context == nullptr)
    {
        printf_console("libwebsocket init failed\n");
        return false;
    }
    m_ContextCreated = true;
    return true;
}

// Only for the consuming side of the given bus: the caller's thread for received events, the
// reactor's for events to send. The pointers are cleared before the release, since the event may
// be taken again right after it.
void VirtualWsUserHost::FreeEvent(WsEvent* event, InterThreadCommunicationBus<WsEvent>& bus)
{
    m_Buffers.Deallocate(event->buffer);
    event->buffer = nullptr;
    event->data = nullptr;
    bus.ConsumerRelease(event);
}

// Success means queued, not sent: the connection's state is not looked at here, and Update drops
// the message if the connection is not connected by then. A length of 0 is valid and sends a frame
// with just the channel byte.
bool VirtualWsUserHost::Send(int connection, int channel, const void* data, int length, uint8_t* error)
{
    SetWsError(error, kErrorNone);
    if (length < 0 || (length > 0 && data == nullptr))
    {
        SetWsError(error, kErrorMalformedMessage);
        return false;
    }
    if (uint32_t(length) > m_MaxMessage)
    {
        ErrorString(
            Format("Message too long; The max message length shoule be <= {%d} bytes", int(m_MaxMessage)).c_str());
        SetWsError(error, kErrorMessageTooLarge);
        return false;
    }
    // Refused when every block holds frames the network thread has not written yet.
    uint8_t* buffer = m_Buffers.Allocate(uint32_t(LWS_PRE + 1 + size_t(length)));
    if (buffer == nullptr)
    {
        SetWsError(error, kErrorNoResources);
        return false;
    }
    // The event is taken after the buffer because a buffer can be given back from this side and a
    // taken event cannot.
    WsEvent* event = m_SentBus.Take();
    if (event == nullptr)
    {
        m_Buffers.Deallocate(buffer);
        SetWsError(error, kErrorNoResources);
        return false;
    }
    // A 10-byte message has its channel at LWS_PRE, its bytes from LWS_PRE + 1 on and a size of
    // 11. The library needs the LWS_PRE bytes in front of the data to write the frame header into.
    buffer[LWS_PRE] = uint8_t(channel);
    if (length > 0)
        std::memcpy(buffer + LWS_PRE + 1, data, size_t(length));
    event->buffer = buffer;
    event->data = buffer + LWS_PRE;
    event->size = uint32_t(length) + 1;
    event->connection = uint16_t(connection);
    event->channel = uint8_t(channel);
    if (!m_SentBus.Publish(event))
    {
        // The event cannot go back from this side; its slot is lost, the buffer is not.
        m_Buffers.Deallocate(buffer);
        event->buffer = nullptr;
        ErrorString("web socket host cannot queue a message: out of memory");
        SetWsError(error, kErrorNoResources);
        return false;
    }
    return true;
}

// Works only once PopData has reported the connection, as that is what makes it connected. It
// changes the state and wakes the reactor; the closing itself happens in the writable callback.
bool VirtualWsUserHost::Disconnect(int connection, uint8_t* error)
{
    SetWsError(error, kErrorNone);
    WsConnection* record = connection >= 0 ? Record(uint32_t(connection)) : nullptr;
    if (record == nullptr || record->state.load(std::memory_order_acquire) != kWsConnected)
    {
        SetWsError(error, kErrorInvalidOperation);
        return false;
    }
    // Taken before the state changes, so that an empty pool leaves the connection as it was.
    WsEvent* event = m_SentBus.Take();
    if (event == nullptr)
    {
        SetWsError(error, kErrorNoResources);
        return false;
    }
    event->buffer = event->data = nullptr;
    event->size = 0;
    event->connection = record->id;
    event->channel = 0;
    uint32_t expected = kWsConnected;
    // The reactor may have closed it meanwhile; the event then finds it in another state and is freed.
    const bool requested = record->state.compare_exchange_strong(expected, kWsDisconnectRequested);
    // Published even when the state exchange failed, because a taken event cannot be put back;
    // Update releases it.
    if (!m_SentBus.Publish(event))
    {
        ErrorString("web socket host cannot queue a disconnection: out of memory");
        SetWsError(error, kErrorNoResources);
    }
    if (!requested)
        SetWsError(error, kErrorInvalidOperation);
    return requested;
}

// Hands over one event per call. A result of kHostNothing can also come from an event that no
// longer means anything, so it does not prove the bus empty.
int VirtualWsUserHost::PopData(int* connection, int* channel, void* buffer, uint16_t size, int* length, uint8_t* error)
{
    SetWsError(error, kErrorNone);
    WsEvent* event = m_Current;
    m_Current = nullptr;
    if (event == nullptr)
    {
        event = m_ReceivedBus.Receive();
        if (event == nullptr)
            return kHostNothing;
        // Counted down when the event leaves the bus, so a message held back in m_Current is not
        // counted down again on the next call.
        m_Received.fetch_sub(1, std::memory_order_acq_rel);
    }
    // An event without a buffer says only that a connection changed; its present state decides
    // what is reported. If it opened and closed before the first pop, the first event finds it
    // closed and reports a disconnect, and the second normally finds it free and reports nothing.
    if (event->buffer == nullptr)
    {
        int kind = kHostNothing;
        WsConnection* record = Record(event->connection);
        if (record != nullptr)
        {
            uint32_t expected = kWsClosed;
            if (record->state.compare_exchange_strong(expected, kWsFree))
            {
                // Given back only after the state is free: from here on the reactor may take the
                // identifier and fill the record for a new peer.
                m_Ids.Return(record->id);
                kind = kHostDisconnectEvent;
            }
            else
            {
                expected = kWsEstablished;
                if (record->state.compare_exchange_strong(expected, kWsConnected))
                    kind = kHostConnectEvent;
            }
        }
        if (connection != nullptr)
            *connection = event->connection;
        if (channel != nullptr)
            *channel = 0;
        if (length != nullptr)
            *length = 0;
        m_ReceivedBus.ConsumerRelease(event);
        return kind;
    }
    if (length != nullptr)
        *length = int(event->size);
    // The message is kept for the next call and length already tells the room it needs. A 300-byte
    // message popped into 100 bytes gives kHostDataEvent with kErrorMessageTooLarge and length
    // 300; connection and channel are not written.
    if (event->size > size || (event->size > 0 && buffer == nullptr))
    {
        SetWsError(error, kErrorMessageTooLarge);
        m_Current = event;
        return kHostDataEvent;
    }
    if (event->size > 0)
        std::memcpy(buffer, event->data, event->size);
    if (connection != nullptr)
        *connection = event->connection;
    if (channel != nullptr)
        *channel = event->channel;
    FreeEvent(event, m_ReceivedBus);
    return kHostDataEvent;
}

// Returns only after the reactor calls NotifyRemoved, so the reactor must still be running when
// this is called.
void VirtualWsUserHost::WaitForRemoving()
{
    m_Removing.store(1, std::memory_order_seq_cst);
    m_RemoveSignal.WaitForSignal();
}

// One reactor pass: take what the caller queued, advance the timers, then let the library work.
// The timers and the library's callbacks use the connections' sockets and queues without a lock,
// which is why they stay on this thread.
bool VirtualWsUserHost::Update()
{
    m_Delivered = false;
    // A host whose Init failed never serves.
    if (m_Lib == nullptr)
        return false;
    if (m_Context == nullptr)
    {
        m_Context = CreateContext();
        if (m_Context == nullptr)
        {
            // Retried on the next pass; said once until it works.
            if (!m_ContextFailed)
                printf_console("libwebsocket init failed\n");
            m_ContextFailed = true;
            return false;
        }
        m_ContextFailed = false;
        m_ContextCreated = true;
    }
    // At most the bus's capacity less one per pass, and at least one, so a small pool still sends.
    const uint32_t limit = std::max<uint32_t>(m_Topology.SentMessagePoolSize, 2u) - 1;
    // A pool of 128 gives up to 127 events per pass, a pool of 1 still gives one.
    for (uint32_t n = 0; n < limit; ++n)
    {
        WsEvent* event = m_SentBus.Receive();
        if (event == nullptr)
            break;
        WsConnection* record = Record(event->connection);
        const uint32_t state = record != nullptr ? record->state.load(std::memory_order_acquire) : 0;
        // Disconnect changes the state at once, so messages still in the bus at that moment are
        // released here unsent. Those already in the connection's queue are still written before
        // it closes.
        if (state == kWsDisconnectRequested)
        {
            if (record->socket != nullptr)
                m_Lib->callbackOnWritable(record->socket);
            FreeEvent(event, m_SentBus);
        }
        else if (state == kWsConnected && event->buffer != nullptr && record->socket != nullptr)
        {
            // The event and its buffer now belong to the queue, until the writable callback writes
            // the frame or Closed releases it.
            record->queue.push_back(event);
            m_Lib->callbackOnWritable(record->socket);
        }
        else
            FreeEvent(event, m_SentBus);
    }
    const uint32_t now = GetCurrentTimeStamp();
    const uint32_t disconnectTimeout = m_Topology.DefaultConfig.DisconnectTimeout;
    // Each expired connection gets a ping, and one that has been silent too long is marked for
    // closing. The callback only collects records in m_Rewait; they are put back on the wheel
    // below.
    m_Wheel.Advance(now,
                    [&](TimerListNode* node)
                    {
                        node->Unlink();
                        WsConnection& record = static_cast<WsConnection&>(*node);
                        // With a timeout of 2000 and the last sign of life at 1000, the connection
                        // is kept at 3000 and given up at 3001.
                        if (IsNewerWsTime(now, record.lastReceive + disconnectTimeout))
                        {
                            uint32_t expected = kWsConnected;
                            // Two exchanges, because a peer may time out before the caller has
                            // popped its connect event. A record in another state is left as it
                            // is.
                            if (!record.state.compare_exchange_strong(expected, kWsDisconnectRequested))
                            {
                                expected = kWsEstablished;
                                record.state.compare_exchange_strong(expected, kWsDisconnectRequested);
                            }
                        }
                        record.pingDue = 1;
                        if (record.socket != nullptr)
                        {
                            m_Lib->callbackOnWritable(record.socket);
                            m_Rewait.push_back(&record);
                        }
                    });
    // A silent peer must meet the wheel again to be found timed out; placed after the pass so the
    // slot being emptied never refills.
    for (WsConnection* record : m_Rewait)
        if (!record->IsLinked() && record->state.load(std::memory_order_acquire) != kWsDisconnectRequested)
            m_Wheel.AddPingTimer(record, m_Topology.DefaultConfig.PingTimeout);
    m_Rewait.clear();
    // OnCallback runs inside this call and sets m_Delivered when it publishes something for the
    // caller, so the flag is read only afterwards.
    m_Lib->service(m_Context, -1);
    return m_Delivered;
}

// Tells the caller that the record's state changed. The null buffer marks the event as such, and
// the state must be stored before this call because PopData reads it to choose the kind of event.
bool VirtualWsUserHost::PushConnectionEvent(WsConnection& record)
{
    WsEvent* event = m_ReceivedBus.Take();
    if (event == nullptr)
        return false;
    event->buffer = event->data = nullptr;
    event->size = 0;
    event->connection = record.id;
    event->channel = 0;
    if (!m_ReceivedBus.Publish(event))
        return false;
    // Counted after publishing, so a quick PopData may subtract first: the counter then wraps to
    // 4294967295 for a moment and this addition brings it back to 0.
    m_Received.fetch_add(1, std::memory_order_acq_rel);
    m_Delivered = true;
    return true;
}

// Empties the record for its next use and passes it to the caller as closed. The identifier stays
// out until PopData has reported the disconnect, so a new peer cannot get it before that.
void VirtualWsUserHost::Closed(WsConnection& record)
{
    record.Unlink();
    record.pingDue = 0;
    record.socket = nullptr;
    for (WsEvent* e : record.queue)
        FreeEvent(e, m_SentBus);
    record.queue.clear();
    record.partial.clear();
    record.partial.shrink_to_fit();
    record.partialTooLong = false;
    record.state.store(kWsClosed, std::memory_order_release);
    // With no event to carry the news, PopData will never free the record, so it is freed here and
    // the caller hears nothing of the disconnect.
    if (!PushConnectionEvent(record))
    {
        ErrorString("No free events for disconnection events");
        record.state.store(kWsFree, std::memory_order_release);
        m_Ids.Return(record.id);
    }
}

// Expects a complete frame with at least the channel byte; OnCallback has sorted out empty ones.
void VirtualWsUserHost::Deliver(WsConnection& record)
{
    const size_t frame = record.partial.size();
    // The buffer is asked for with the whole frame's size although the channel byte is not copied.
    // A frame of one byte thus still gets a buffer, where a request for 0 would give null and null
    // would mean a connection event.
    WsEvent* event = m_ReceivedBus.Take();
    uint8_t* buffer = event != nullptr ? m_Buffers.Allocate(uint32_t(frame)) : nullptr;
    if (buffer == nullptr)
    {
        ErrorString("No free events for incoming message");
        // An event taken without a buffer goes out as nothing: PopData hands back a kind of nothing.
        if (event != nullptr)
        {
            event->buffer = event->data = nullptr;
            event->connection = 0;
            if (m_ReceivedBus.Publish(event))
                m_Received.fetch_add(1, std::memory_order_acq_rel);
        }
        return;
    }
    std::memcpy(buffer, record.partial.data() + 1, frame - 1);
    event->buffer = buffer;
    event->data = buffer;
    event->size = uint32_t(frame - 1);
    event->connection = record.id;
    event->channel = record.partial[0];
    if (!m_ReceivedBus.Publish(event))
    {
        m_Buffers.Deallocate(buffer);
        ErrorString("web socket host cannot hand a message over: out of memory");
        return;
    }
    m_Received.fetch_add(1, std::memory_order_acq_rel);
    m_Delivered = true;
}

// The return value goes back to the library, where -1 asks it to close the connection. The record
// is read from the session slot before any case clears it.
int VirtualWsUserHost::OnCallback(lws* socket, int reason, WsConnection** user, const uint8_t* in, size_t length)
{
    if (m_Destroying)
        return 0;
    const uint32_t now = GetCurrentTimeStamp();
    const uint32_t pingTimeout = m_Topology.DefaultConfig.PingTimeout;
    WsConnection* record = *user;
    switch (reason)
    {
    case LWS_CALLBACK_ESTABLISHED:
    {
        *user = nullptr;
        const uint16_t id = m_Ids.Take();
        WsConnection* fresh = Record(id);
        if (fresh == nullptr)
        {
            // Accepted by the library but without a record: ignored until it closes.
            m_Lib->callbackOnWritable(socket);
            return 0;
        }
        fresh->socket = socket;
        fresh->lastReceive = now;
        fresh->pingDue = 0;
        // Stored before the event is published, or PopData could find the old state and report
        // nothing.
        fresh->state.store(kWsEstablished, std::memory_order_release);
        if (!PushConnectionEvent(*fresh))
        {
            ErrorString("No free events for connection events");
            fresh->socket = nullptr;
            fresh->state.store(kWsFree, std::memory_order_release);
            m_Ids.Return(id);
            return -1;
        }
        *user = fresh;
        // The slot is filled only now, so a connection refused above reaches the closed callback
        // without a record and nothing is freed twice.
        m_Wheel.AddPingTimer(fresh, pingTimeout);
        return 0;
    }
    case LWS_CALLBACK_CLOSED:
    {
        *user = nullptr;
        if (record == nullptr)
            return -1;
        const uint32_t state = record->state.load(std::memory_order_acquire);
        // A record that is already free or waiting for PopData must not be closed a second time.
        if (state == kWsFree || state == kWsClosed)
            return 0;
        Closed(*record);
        return -1;
    }
    case LWS_CALLBACK_RECEIVE:
    {
        if (record == nullptr)
            return 0;
        const uint32_t state = record->state.load(std::memory_order_acquire);
        // Established counts too: a peer may send before the caller has popped its connect event.
        // What arrives after a disconnect was asked for is dropped.
        if (state != kWsEstablished && state != kWsConnected)
            return 0;
        // The message may come in pieces: its size is checked as it grows, before anything is kept.
        if (!record->partialTooLong)
        {
            // The gathered bytes never exceed the limit plus the channel byte, so the subtraction
            // cannot wrap. With a limit of 1000 and 600 bytes gathered, 401 more fit and 402 mark
            // the message as too long.
            if (length > size_t(m_MaxMessage) + 1 - record->partial.size())
            {
                record->partialTooLong = true;
                record->partial.clear();
                record->partial.shrink_to_fit();
            }
            else if (length > 0)
                record->partial.insert(record->partial.end(), in, in + length);
        }
        // A message is whole only at its last fragment and with none of that frame's payload still
        // to come.
        if (!m_Lib->isFinalFragment(socket) || m_Lib->remainingPacketPayload(socket) != 0)
            return 0;
        // Set once per whole message, even one that is then thrown away as too long; single pieces
        // do not put off the timeout.
        record->lastReceive = now;
        m_Wheel.AddPingTimer(record, pingTimeout);
        // The mark stays until the message's end, so all its later pieces are skipped, and is then
        // cleared so the connection can go on with the next message.
        if (record->partialTooLong)
        {
            record->partialTooLong = false;
            ErrorString(Format("Received web socket message is too long to be handled. Max message length should "
                               "be <= {%d}",
                               int(m_MaxMessage))
                            .c_str());
            return 0;
        }
        // An empty frame has no channel byte: nothing to deliver.
        if (record->partial.empty())
        {
            m_EmptyFrames.fetch_add(1, std::memory_order_relaxed);
            return 0;
        }
        Deliver(*record);
        record->partial.clear();
        // Keeps the memory for ordinary messages but does not let one large message hold its size
        // for as long as the connection lasts.
        if (record->partial.capacity() > 65536)
            record->partial.shrink_to_fit();
        return 0;
    }
    case LWS_CALLBACK_RECEIVE_PONG:
        if (record != nullptr)
        {
            record->lastReceive = now;
            m_Wheel.AddPingTimer(record, pingTimeout);
        }
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
    {
        if (record == nullptr)
            return 0;
        // One write per callback, as the library asks for, with queued messages before a close or
        // a ping. A ping that is due stays marked meanwhile.
        if (!record->queue.empty())
        {
            WsEvent* event = record->queue.front();
            record->queue.pop_front();
            // The event goes back to the caller's pool before its frame leaves: a caller that has
            // seen the frame arrive can send again at once, even with a pool of one event.
            uint8_t* buffer = event->buffer;
            uint8_t* data = event->data;
            const uint32_t size = event->size;
            event->buffer = event->data = nullptr;
            m_SentBus.ConsumerRelease(event);
            m_Lib->write(socket, data, size, LWS_WRITE_BINARY);
            // Released only after the write, which reads the frame from this buffer and uses the
            // padding in front of it.
            m_Buffers.Deallocate(buffer);
            if (!record->queue.empty())
                m_Lib->callbackOnWritable(socket);
            return 0;
        }
        // A disconnect asked for (or a timed-out connection) goes before another ping.
        if (record->state.load(std::memory_order_acquire) == kWsDisconnectRequested)
        {
            *user = nullptr;
            // The slot was cleared first, so the closed callback that follows finds no record and
            // does not repeat this. The caller's disconnect event is published here.
            Closed(*record);
            // Sets the status for the close frame; the -1 returned next makes the library close.
            m_Lib->closeReason(socket, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
            return -1;
        }
        if (record->pingDue)
        {
            record->pingDue = 0;
            // The same buffer serves every ping of this host, which works because the library's
            // header goes into the padding and leaves the text as it is.
            m_Lib->write(socket, m_Ping.data() + LWS_PRE, kPingLength, LWS_WRITE_PING);
        }
        return 0;
    }
    default:
        return 0;
    }
}
} // namespace SKIV

#pragma once
// The transport's public face: the library manager. It owns the global configuration, a reactor
// (Reactor.h: one network thread named "SKIV" that serves every host, or none in the poll model,
// where Update runs the reactor's cycle on the caller's thread) and a table of at most 16 UDP
// hosts (Host.h, the transport's wire), addressed by the index the host got when it was added.
//
// Hosts reach the reactor through orders: AddHost hands a new host over (state 1) and it becomes
// active (3) once the reactor has linked it; RemoveHost orders it out (2) and the host is deleted
// once the reactor hands it back with its socket closed. DispatchHosts collects the reactor's
// answers and runs at the start of every add, remove and receive call. Every operation answers with
// an error byte (Host.h's HostError) through its last argument.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/Host.h"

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

class Reactor;
struct ServedHost;
struct LocalBroadcastDiscoveryHost;
class VirtualWsUserHost;

class NetLibraryManager
{
public:
    NetLibraryManager();
    explicit NetLibraryManager(const SKIVGlobalProfile& profile);
    ~NetLibraryManager();
    NetLibraryManager(const NetLibraryManager&) = delete;
    NetLibraryManager& operator=(const NetLibraryManager&) = delete;

    // False when the network thread could not be started: then no host opens. The poll model has
    // no thread and always runs.
    bool IsRunning() const;
    bool IsStarted() const { return m_Started; }
    void NetworkInitialize();
    void NetworkCleanup();

    int AddHost(const SKIVHostTopology& topology, const char* ip, int port, int minDelay, int maxDelay);
    // The one WebSocket server host (browser clients), always id 0xFFFE; -1 when one exists or it
    // cannot listen. Most UDP-only operations refuse it.
    int AddWsHost(const SKIVHostTopology& topology, const char* ip, int port);
    VirtualWsUserHost* GetWsHost() const { return m_WsHost; }
    // The longest message the WebSocket host carries either way.
    uint32_t GetWsMaxMessageSize() const { return uint32_t(m_Profile.MaxPacketSize) * 128u + 20480u; }
    bool RemoveHost(int hostId);
    // Every configuration's PacketSize must fit the global MaxPacketSize; each one that does not
    // is named in a warning.
    bool CheckTopology(const SKIVHostTopology& topology) const;
    // Collects the reactor's finished orders and hands it the waiting ones; false when the last
    // host is gone (the reactor then sleeps).
    bool DispatchHosts();
    // The poll model's cycle on the caller's thread.
    void Update();
    // The port the host is bound to (the one the system chose for port 0); 0 for a bad host id.
    int GetHostPort(int hostId);
    int Connect(int hostId, const char* ip, int port, int specialConfig, uint8_t* error);
    bool Disconnect(int hostId, int connectionId, uint8_t* error);
    bool Send(int hostId, int connectionId, int channelId, const void* data, int size, uint8_t* error);
    // The connection's queued messages leave now instead of on the network thread's next pass.
    void SendNow(int hostId, int connectionId);
    bool StartSendMulticast(int hostId, int channelId, const void* data, int size, uint8_t* error);
    bool SendMulticast(int hostId, int connectionId, uint8_t* error);
    bool FinishSendMulticast(int hostId, uint8_t* error);
    int PopDataFromHost(int hostId, int* connectionId, int* channelId, void* buffer, uint16_t bufferSize,
                        int* receivedSize, uint8_t* error);
    // The next event of any host, the active hosts asked in turn from the one after the last that
    // answered.
    int PopData(int* hostId, int* connectionId, int* channelId, void* buffer, uint16_t bufferSize, int* receivedSize,
                uint8_t* error);
    // Returns once the host holds an event for PopDataFromHost or maxMilliseconds have passed,
    // whichever comes first (an id that names no host waits the whole time): a poller's pause
    // that ends as soon as the network thread has something for it.
    void WaitForEvent(int hostId, uint32_t maxMilliseconds);

    bool ConnectAsNetworkHost(int hostId, const char* ip, int port, uint64_t networkId, uint64_t sourceId,
                              uint16_t nodeId, uint8_t* error);
    int ConnectToNetworkPeer(int hostId, const char* ip, int port, int specialConfig, int relaySlot, uint64_t networkId,
                             uint64_t sourceId, uint16_t nodeId, int bytesPerSecond, float bucketSizeFactor,
                             uint8_t* error);
    bool DisconnectNetworkHost(int hostId, uint8_t* error);
    int PopRelayHostData(int hostId, uint8_t* error);

    // Announces the host on the local network every interval ms, to hosts listening on the port
    // with the same key, version and subversion.
    bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version, int subversion,
                                 const void* payload, int size, int interval, uint8_t* error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    bool SetBroadcastCredentials(int hostId, int key, int version, int subversion, uint8_t* error);
    bool GetBroadcastConnectionInfo(int hostId, char* text, size_t textSize, int* port, uint8_t* error);
    bool GetBroadcastConnectionMessage(int hostId, void* buffer, int size, int* received, uint8_t* error);
    // Tests: the addresses the discovery broadcast goes to (IPv4, network order) in place of the
    // machine's own.
    void SetBroadcastAddressesForTests(const uint32_t* addresses, int count);

    uint32_t GetCurrentIncomingMessageAmount() const { return m_IncomingMessages.load(std::memory_order_relaxed); }
    uint32_t GetCurrentOutgoingMessageAmount() const { return m_OutgoingMessages; }
    void AddIncomingMessages(uint32_t count) { m_IncomingMessages.fetch_add(count, std::memory_order_relaxed); }
    void AddOutgoingMessage() { ++m_OutgoingMessages; }
    void ResetStatistic();
    void SetPacketStat(int direction, int index, int value, int ignored);
    int GetCurrentPacketCountIncoming(int index) const;
    int GetCurrentPacketCountOutgoing(int index) const;
    void ClearCurrentPacketCount();
    int GetNetIOTimeuS() const;
    int GetCurrentRtt(int hostId, int connectionId, uint8_t* error);
    // A connected slot's figures; 0 with kErrorBadConnection for a slot not connected, the host
    // check's error for a bad host (the WebSocket host has none of them).
    int GetNetworkLostPacketNum(int hostId, int connectionId, uint8_t* error);
    // Packets per second over the last ping interval.
    int GetPacketSentRate(int hostId, int connectionId, uint8_t* error);
    int GetPacketReceivedRate(int hostId, int connectionId, uint8_t* error);
    int GetRemotePacketReceivedRate(int hostId, int connectionId, uint8_t* error);
    // Milliseconds since the peer's time stamp, on this clock; kErrorInvalidOperation before a
    // round trip was measured.
    int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, uint8_t* error);
    // The peer's address as text (cut to the buffer), its port and the connection's relay
    // network and peer relay slot. The WebSocket host gives kErrorInvalidOperation.
    bool GetConnectionInfo(int hostId, int connectionId, char* address, size_t size, int* port, uint64_t* network,
                           int* node, uint8_t* error);
    // Connect to a caller-made socket address of length bytes (see Host::ConnectSockAddr).
    int ConnectSockAddr(int hostId, const void* address, int length, int special, uint8_t* error);
    // Connections through the simulator are for development builds only: refused with its line.
    int ConnectWithSimulator(uint8_t* error);
    static uint32_t GetNetworkTimestamp();

    Reactor& GetReactor() { return *m_Reactor; }
    const SKIVGlobalProfile& GetGlobalConfig() const { return m_Profile; }

private:
    // The host of an id, or null with the error text logged.
    ServedHost* CheckHost(int hostId);
    // 0xFFFE: the WebSocket host, or null with the error text logged.
    VirtualWsUserHost* CheckWsHost();
    bool ConnectionFiguresOf(int hostId, int connectionId, Host::ConnectionFigures* figures, uint8_t* error);
    void DestroyWsHost();
    bool CheckSize(int size, uint8_t* error) const;
    void DeleteHost(ServedHost* host);
    static void OnEvents(void* self);

    std::vector<ServedHost*> m_Table;
    SKIVGlobalProfile m_Profile;
    std::vector<ServedHost*> m_AddList;
    std::vector<ServedHost*> m_RemoveList;
    std::vector<ServedHost*> m_ActiveList;
    size_t m_PopPosition = 0;
    Reactor* m_Reactor;
    bool m_Started = false;
    bool m_Running = false;
    uint32_t m_IncomingPackets[255] = {};
    uint32_t m_OutgoingPackets[255] = {};
    std::atomic<uint32_t> m_IncomingMessages{0};
    uint32_t m_OutgoingMessages = 0;
    uint32_t m_BroadcastAddresses[16] = {};
    int m_BroadcastCount = 0;
    LocalBroadcastDiscoveryHost* m_Discovery = nullptr;
    VirtualWsUserHost* m_WsHost = nullptr;
    // WaitForEvent's wake-up: the reactor notifies after a pass that left new events.
    std::mutex m_WaitLock;
    std::condition_variable m_WaitSignal;
    uint64_t m_EventGeneration = 0;
};
} // namespace SKIV

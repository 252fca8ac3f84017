#pragma once
// The sockets through which cluster nodes talk: each owns a transport instance of its own with one
// host of three channels (0 and 1 reliable, 2 reliable and fragmented). The master accepts its
// slaves, sends them the start byte 0x53 on channel 0 and the state message on channel 2 each
// frame, and reads their acknowledgement byte 0x01 on channel 1. Main thread only; every wait polls
// the transport, pausing at most 1 ms between polls (less when an event comes in meanwhile).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

namespace SKIV
{
class NetLibraryManager;
}

// Splits "ip:port" (an IP text after the last "/", if any) into its IP (at most 15 characters,
// terminated) and port (at most 5 digits, "*" for 0). Logs why and fails otherwise.
bool SplitIPAndPort(const char* address, char (&ip)[16], int& port);

class ClusterSocket
{
public:
    explicit ClusterSocket(uint16_t packetSize);
    virtual ~ClusterSocket();
    ClusterSocket(const ClusterSocket&) = delete;
    ClusterSocket& operator=(const ClusterSocket&) = delete;

    int OpenSocket(const char* listenAddress, uint16_t connectionLimit, uint16_t packetSize, uint16_t fragmentSize);
    uint8_t Connect(int hostId, const char* ip, int port, int& connectionId);
    uint8_t Disconnect(int hostId, int connectionId);
    uint8_t SendMessage(int hostId, int connectionId, int channel, const void* data, int size);
    // The port the host listens on (the one the system chose for port 0); 0 without a host.
    int GetListenPort(int hostId) const;

protected:
    // The pause between two polls that found nothing to wait for: 1 ms at most, ended early when
    // the transport queues an event for the host.
    void PauseForEvent(int hostId);

    SKIV::NetLibraryManager* m_Transport;
};

class MasterSocket : public ClusterSocket
{
public:
    MasterSocket(const char* listenAddress, uint16_t connectionLimit, uint16_t packetSize, uint16_t fragmentSize);

    bool IsOpen() const { return m_HostId >= 0; }
    int GetListenPort() const { return ClusterSocket::GetListenPort(m_HostId); }
    void WaitForSubscription(int slaveCount);
    void PublishStart();
    void Publish(const dynamic_array<uint8_t>& message);
    void WaitForAck(int timeoutMs);
    const dynamic_array<int32_t>& GetSubscribers() const { return m_Subscribers; }

private:
    int m_HostId;
    dynamic_array<int32_t> m_Subscribers;
};

class SlaveSocket : public ClusterSocket
{
public:
    SlaveSocket(const char* masterAddress, const char* listenAddress, uint16_t packetSize, uint16_t fragmentSize);

    // False when the host did not open or the master's address does not split: such a slave
    // cannot reach its master and stays out of the cluster.
    bool CanReachMaster() const;
    bool Subscribe();
    void Unsubscribe();
    bool ListenToStart();
    bool Listen(dynamic_array<uint8_t>& buffer, int timeoutMs);
    void SendAck();
    uint32_t GetReceiveSize() const { return m_ReceiveSize; }

private:
    char m_MasterAddress[128];
    char m_MasterIP[16];
    int m_MasterPort;
    bool m_MasterSplits;
    uint32_t m_ReceiveSize;
    int m_ConnectionId;
    int m_HostId;
};

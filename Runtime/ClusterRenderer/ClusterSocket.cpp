#include "Runtime/ClusterRenderer/ClusterSocket.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Transport/NetLibraryManager.h"

namespace
{
constexpr uint8_t kStartByte = 0x53;
constexpr uint8_t kAckByte = 0x01;
constexpr int kStartChannel = 0;
constexpr int kAckChannel = 1;
constexpr int kStateChannel = 2;
// The receive buffer's size is 16-bit at the transport: growing past it would wrap.
constexpr uint32_t kLargestReceiveSize = 65535;

void LogStepError(const char* step, uint8_t error)
{
    ErrorString(Format("%s SKIV Error code: %d", step, int(error)).c_str());
}

bool HasOnly(const char* begin, const char* end, const char* allowed)
{
    for (const char* c = begin; c != end; ++c)
        if (strchr(allowed, *c) == nullptr || *c == '\0')
            return false;
    return true;
}

// The host's next event into a small buffer. A message too long for it is not one the caller
// waits for: it is logged with the step's text, read aside and dropped, so it cannot stay at the
// head of the queue for ever.
int PollSmall(SKIV::NetLibraryManager& transport, int hostId, uint8_t* buffer, uint16_t size, int& connection,
              int& channel, int& received, const char* step)
{
    uint8_t error = 0;
    const int event = transport.PopDataFromHost(hostId, &connection, &channel, buffer, size, &received, &error);
    if (error == kSKIVMessageToLong)
    {
        LogStepError(step, error);
        std::vector<uint8_t> aside(size_t(std::clamp(received, 1, int(kLargestReceiveSize))));
        transport.PopDataFromHost(hostId, &connection, &channel, aside.data(), uint16_t(aside.size()), &received,
                                  &error);
        return kSKIVNothing;
    }
    if (error != kSKIVOk)
        LogStepError(step, error);
    return event;
}
} // namespace

bool SplitIPAndPort(const char* address, char (&ip)[16], int& port)
{
    ip[0] = '\0';
    const char* colon = strrchr(address, ':');
    if (colon == nullptr)
    {
        ErrorString("Invalid IP format");
        return false;
    }
    const char* ipBegin = address;
    for (const char* c = address; c != colon; ++c)
        if (*c == '/')
            ipBegin = c + 1;
    const char* portBegin = colon + 1;
    const char* portEnd = portBegin + strlen(portBegin);
    const char* allowed = "1234567890*.";
    if (!HasOnly(ipBegin, colon, allowed) || !HasOnly(portBegin, portEnd, allowed) || colon - ipBegin > 15 ||
        portEnd - portBegin > 5)
    {
        ErrorString("Invalid IP or Port");
        return false;
    }
    memcpy(ip, ipBegin, size_t(colon - ipBegin));
    ip[colon - ipBegin] = '\0';
    port = *portBegin == '*' ? 0 : atoi(portBegin);
    return true;
}

ClusterSocket::ClusterSocket(uint16_t packetSize)
{
    SKIVGlobalProfile profile;
    profile.ThreadAwakeTimeout = 1;
    profile.MaxPacketSize = packetSize;
    m_Transport = TAVLO_NEW(SKIV::NetLibraryManager, kMemClusterRenderer)(profile);
}

ClusterSocket::~ClusterSocket()
{
    TAVLO_DELETE(m_Transport, kMemClusterRenderer);
}

int ClusterSocket::OpenSocket(const char* listenAddress, uint16_t connectionLimit, uint16_t packetSize,
                              uint16_t fragmentSize)
{
    char ip[16];
    int port = 0;
    if (!SplitIPAndPort(listenAddress, ip, port))
        return -1;
    SKIVConnectionConfig config;
    config.PacketSize = packetSize;
    config.FragmentSize = fragmentSize;
    config.DisconnectTimeout = 100000;
    config.IsAcksLong = 1;
    config.MinUpdateTimeout = 1;
    config.AddChannel(3);
    config.AddChannel(3);
    config.AddChannel(4);
    SKIVHostTopology topology(config, connectionLimit);
    return m_Transport->AddHost(topology, strcmp(ip, "*") == 0 ? nullptr : ip, port, 0, 0);
}

uint8_t ClusterSocket::Connect(int hostId, const char* ip, int port, int& connectionId)
{
    uint8_t error = 0;
    connectionId = m_Transport->Connect(hostId, ip, port, 0, &error);
    return error;
}

uint8_t ClusterSocket::Disconnect(int hostId, int connectionId)
{
    uint8_t error = 0;
    m_Transport->Disconnect(hostId, connectionId, &error);
    return error;
}

uint8_t ClusterSocket::SendMessage(int hostId, int connectionId, int channel, const void* data, int size)
{
    uint8_t error = 0;
    // Out at once: the master counts answers in the order the slaves give them.
    if (m_Transport->Send(hostId, connectionId, channel, data, size, &error))
        m_Transport->SendNow(hostId, connectionId);
    return error;
}

void ClusterSocket::PauseForEvent(int hostId)
{
    m_Transport->WaitForEvent(hostId, 1);
}

int ClusterSocket::GetListenPort(int hostId) const
{
    return m_Transport->GetHostPort(hostId);
}

MasterSocket::MasterSocket(const char* listenAddress, uint16_t connectionLimit, uint16_t packetSize,
                           uint16_t fragmentSize)
    : ClusterSocket(packetSize), m_Subscribers(kMemDynamicArray)
{
    m_HostId = OpenSocket(listenAddress, connectionLimit, packetSize, fragmentSize);
    if (m_HostId < 0)
        ErrorString("Master : Failed to open socket.");
}

void MasterSocket::WaitForSubscription(int slaveCount)
{
    uint8_t buffer[3];
    for (;;)
    {
        int connection = 0, channel = 0, received = 0;
        const int event = PollSmall(*m_Transport, m_HostId, buffer, sizeof(buffer), connection, channel, received,
                                    "Failed to wait for subscriber.");
        if (event == kSKIVConnectEvent)
        {
            m_Subscribers.push_back(connection);
            if (int(m_Subscribers.size()) >= slaveCount)
                return;
        }
        else if (event == kSKIVDisconnectEvent)
            return;
        else
            PauseForEvent(m_HostId);
    }
}

void MasterSocket::PublishStart()
{
    for (int32_t connection : m_Subscribers)
        if (const uint8_t error = SendMessage(m_HostId, connection, kStartChannel, &kStartByte, 1))
            LogStepError("Failed to send start message.", error);
}

void MasterSocket::Publish(const dynamic_array<uint8_t>& message)
{
    for (int32_t connection : m_Subscribers)
        if (const uint8_t error = SendMessage(m_HostId, connection, kStateChannel, message.data(), int(message.size())))
            LogStepError("Failed to publish.", error);
}

void MasterSocket::WaitForAck(int timeoutMs)
{
    if (m_Subscribers.empty())
        return;
    const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
    dynamic_array<int32_t> acks(kMemDynamicArray);
    const auto holds = [](const dynamic_array<int32_t>& list, int32_t id)
    { return std::find(list.begin(), list.end(), id) != list.end(); };
    for (;;)
    {
        const size_t polls = 2 * m_Subscribers.size();
        for (size_t i = 0; i < polls && acks.size() != m_Subscribers.size(); ++i)
        {
            uint8_t byte = 0;
            int connection = 0, channel = 0, received = 0;
            const int event =
                PollSmall(*m_Transport, m_HostId, &byte, 1, connection, channel, received, "Failed to read ack.");
            if (event == kSKIVDisconnectEvent && holds(m_Subscribers, connection))
            {
                ErrorString(Format("Server gets a disconnection signal from client %d.", connection).c_str());
                m_Subscribers.erase(std::find(m_Subscribers.begin(), m_Subscribers.end(), connection));
                if (holds(acks, connection))
                    acks.erase(std::find(acks.begin(), acks.end(), connection));
            }
            // Each subscriber counts once; a late answer of a slave dropped before counts not at all.
            else if (event == kSKIVDataEvent && channel == kAckChannel && received == 1 && byte == kAckByte &&
                     holds(m_Subscribers, connection) && !holds(acks, connection))
                acks.push_back(connection);
            const uint32_t waited = SKIV::NetLibraryManager::GetNetworkTimestamp() - start;
            if (acks.size() != m_Subscribers.size() && int64_t(waited) > int64_t(timeoutMs))
            {
                ErrorString(Format("Server timed out waiting for client's acknowledgement. Waited : %d milliseconds "
                                   "and left : %d clients",
                                   int(waited), int(acks.size()))
                                .c_str());
                m_Subscribers = acks;
            }
        }
        if (acks.size() == m_Subscribers.size())
            return;
        PauseForEvent(m_HostId);
    }
}

SlaveSocket::SlaveSocket(const char* masterAddress, const char* listenAddress, uint16_t packetSize,
                         uint16_t fragmentSize)
    : ClusterSocket(packetSize), m_MasterPort(0), m_ReceiveSize(64), m_ConnectionId(0)
{
    m_HostId = OpenSocket(listenAddress, 1, packetSize, fragmentSize);
    if (m_HostId < 0)
        ErrorString("Slave : Failed to open socket.");
    const size_t length = strlen(masterAddress);
    m_MasterAddress[0] = m_MasterIP[0] = '\0';
    if (length >= sizeof(m_MasterAddress))
    {
        ErrorString("Invalid IP or Port");
        m_MasterSplits = false;
        return;
    }
    memcpy(m_MasterAddress, masterAddress, length + 1);
    m_MasterSplits = SplitIPAndPort(m_MasterAddress, m_MasterIP, m_MasterPort);
}

bool SlaveSocket::CanReachMaster() const
{
    return m_HostId >= 0 && m_MasterSplits;
}

bool SlaveSocket::Subscribe()
{
    if (!CanReachMaster())
        return false;
    if (const uint8_t error = Connect(m_HostId, m_MasterIP, m_MasterPort, m_ConnectionId))
    {
        LogStepError("Failed to subscribe.", error);
        m_ConnectionId = 0;
        return false;
    }
    return true;
}

void SlaveSocket::Unsubscribe()
{
    if (m_ConnectionId == 0)
        return;
    if (const uint8_t error = Disconnect(m_HostId, m_ConnectionId))
        LogStepError("Failed to unsubscibe.", error);
    m_ConnectionId = 0;
}

bool SlaveSocket::ListenToStart()
{
    for (;;)
    {
        uint8_t byte = 0;
        int connection = 0, channel = 0, received = 0;
        const int event =
            PollSmall(*m_Transport, m_HostId, &byte, 1, connection, channel, received, "Failed to listen to start.");
        if (event == kSKIVDataEvent && channel == kStartChannel && received == 1 && byte == kStartByte)
            return true;
        // The connection ran out before the master answered: there is no start to wait for.
        if (event == kSKIVDisconnectEvent)
            return false;
        PauseForEvent(m_HostId);
    }
}

bool SlaveSocket::Listen(dynamic_array<uint8_t>& buffer, int timeoutMs)
{
    buffer.resize_uninitialized(m_ReceiveSize);
    const uint32_t start = SKIV::NetLibraryManager::GetNetworkTimestamp();
    for (;;)
    {
        int connection = 0, channel = 0, received = 0;
        uint8_t error = 0;
        const int event = m_Transport->PopDataFromHost(m_HostId, &connection, &channel, buffer.data(),
                                                       uint16_t(buffer.size()), &received, &error);
        if (error == kSKIVMessageToLong && uint32_t(received) > buffer.size())
        {
            m_ReceiveSize = std::min(kLargestReceiveSize, uint32_t(float(received) * 1.1F));
            buffer.resize_uninitialized(m_ReceiveSize);
            continue;
        }
        if (error != kSKIVOk)
            LogStepError("Failed to get sync data.", error);
        if (event == kSKIVDataEvent && channel == kStateChannel)
            return true;
        const uint32_t waited = SKIV::NetLibraryManager::GetNetworkTimestamp() - start;
        if (int64_t(waited) > int64_t(timeoutMs))
        {
            ErrorString(
                Format("Client timed out waiting for server's data. Waited : %d milliseconds.", int(waited)).c_str());
            return false;
        }
        if (event == kSKIVNothing)
            PauseForEvent(m_HostId);
    }
}

void SlaveSocket::SendAck()
{
    if (const uint8_t error = SendMessage(m_HostId, m_ConnectionId, kAckChannel, &kAckByte, 1))
        LogStepError("Failed to send ack.", error);
}

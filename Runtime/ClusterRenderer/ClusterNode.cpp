#include "Runtime/ClusterRenderer/ClusterNode.h"

#include <cstdlib>

#include "Runtime/ClusterRenderer/ClusterSocket.h"
#include "Runtime/ClusterRenderer/ClusterTransfer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
constexpr int kDefaultTimeoutMs = 1000;
constexpr int kDefaultPacketSize = 3500;
constexpr int kDefaultFragmentSize = 3000;

// The value at a position (0-based), read as a decimal number (0 for text that is not one), or the
// default when the values stop before it.
int NumberAt(const std::vector<std::string>& values, size_t position, int defaultValue)
{
    return position < values.size() ? atoi(values[position].c_str()) : defaultValue;
}
} // namespace

ClusterNode::ClusterNode(bool isMaster, int nodeIndex, ClusterSocket* socket, ClusterTransfer* transfer)
    : m_IsMaster(isMaster), m_NodeIndex(nodeIndex), m_Socket(socket), m_Transfer(transfer)
{
}

ClusterNode::~ClusterNode()
{
    TAVLO_DELETE(m_Socket, kMemClusterRenderer);
    TAVLO_DELETE(m_Transfer, kMemClusterRenderer);
}

MasterNode::MasterNode(MasterSocket* socket, ClusterTransfer* transfer, int slaveCount, int ackTimeoutMs)
    : ClusterNode(true, -1, socket, transfer), m_SlaveCount(slaveCount), m_AckTimeout(ackTimeoutMs)
{
}

MasterSocket& MasterNode::GetSocket() const
{
    return *static_cast<MasterSocket*>(m_Socket);
}

void MasterNode::WaitForSlavesToConnect()
{
    GetSocket().WaitForSubscription(m_SlaveCount);
}

void MasterNode::WaitForSlavesToAck()
{
    GetSocket().WaitForAck(m_AckTimeout);
}

void MasterNode::Sync()
{
    // A master whose host did not open has no slaves to wait for: it runs alone.
    if (!GetSocket().IsOpen())
        return;
    if (!m_Started)
    {
        WaitForSlavesToConnect();
        GetSocket().PublishStart();
        m_Started = true;
    }
    dynamic_array<uint8_t> message(kMemTempAlloc);
    m_Transfer->TransferToBuffer(message);
    GetSocket().Publish(message);
    WaitForSlavesToAck();
}

SlaveNode::SlaveNode(SlaveSocket* socket, ClusterTransfer* transfer, int nodeIndex, int receiveTimeoutMs)
    : ClusterNode(false, nodeIndex, socket, transfer), m_ReceiveTimeout(receiveTimeoutMs)
{
}

SlaveNode::~SlaveNode()
{
    GetSocket().Unsubscribe();
}

SlaveSocket& SlaveNode::GetSocket() const
{
    return *static_cast<SlaveSocket*>(m_Socket);
}

void SlaveNode::CheckSubscription()
{
    if (m_Subscribed)
        return;
    // A slave that cannot reach its master (no host, an address that did not split, a connection
    // that ran out before the start) stays out of the cluster instead of waiting for ever.
    if (!GetSocket().Subscribe() || !GetSocket().ListenToStart())
    {
        m_Disconnected = true;
        return;
    }
    m_Subscribed = true;
}

void SlaveNode::Sync()
{
    if (m_Disconnected)
        return;
    CheckSubscription();
    if (m_Disconnected)
        return;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    if (GetSocket().Listen(buffer, m_ReceiveTimeout))
    {
        GetSocket().SendAck();
        m_Transfer->TransferFromBuffer(buffer);
    }
    else
        m_Disconnected = true;
}

ClusterNode* ProcessServerArgs(const std::vector<std::string>& values)
{
    if (values.size() < 2)
    {
        ErrorString("The -server option needs the slave count and the listen address (IP:port).");
        return nullptr;
    }
    const int slaveCount = NumberAt(values, 0, 0);
    const int timeout = NumberAt(values, 3, kDefaultTimeoutMs);
    const uint16_t packetSize = uint16_t(NumberAt(values, 4, kDefaultPacketSize));
    const uint16_t fragmentSize = uint16_t(NumberAt(values, 5, kDefaultFragmentSize));
    ClusterTransfer* transfer = TAVLO_NEW(ClusterTransfer, kMemClusterRenderer);
    MasterSocket* socket =
        TAVLO_NEW(MasterSocket, kMemClusterRenderer)(values[1].c_str(), uint16_t(slaveCount), packetSize, fragmentSize);
    return TAVLO_NEW(MasterNode, kMemClusterRenderer)(socket, transfer, slaveCount, timeout);
}

ClusterNode* ProcessClientArgs(const std::vector<std::string>& values)
{
    if (values.size() < 3)
    {
        ErrorString("The -client option needs the node index, the master's address and the listen address.");
        return nullptr;
    }
    const int nodeIndex = NumberAt(values, 0, 0);
    const int timeout = NumberAt(values, 3, kDefaultTimeoutMs);
    const uint16_t packetSize = uint16_t(NumberAt(values, 4, kDefaultPacketSize));
    const uint16_t fragmentSize = uint16_t(NumberAt(values, 5, kDefaultFragmentSize));
    ClusterTransfer* transfer = TAVLO_NEW(ClusterTransfer, kMemClusterRenderer);
    SlaveSocket* socket =
        TAVLO_NEW(SlaveSocket, kMemClusterRenderer)(values[1].c_str(), values[2].c_str(), packetSize, fragmentSize);
    return TAVLO_NEW(SlaveNode, kMemClusterRenderer)(socket, transfer, nodeIndex, timeout);
}

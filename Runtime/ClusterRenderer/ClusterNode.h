#pragma once
// The master and slave nodes of a cluster, made from the "-server" and "-client" options. Each frame
// the master publishes the shared state and waits for its slaves' acknowledgements; a slave waits for
// that state, acknowledges it and takes it over. Main thread.
#include <cstdint>
#include <string>
#include <vector>

class ClusterSocket;
class ClusterTransfer;
class MasterSocket;
class SlaveSocket;

class ClusterNode
{
public:
    ClusterNode(bool isMaster, int nodeIndex, ClusterSocket* socket, ClusterTransfer* transfer);
    virtual ~ClusterNode();
    ClusterNode(const ClusterNode&) = delete;
    ClusterNode& operator=(const ClusterNode&) = delete;

    virtual void Sync() = 0;
    virtual bool IsDisconnected() = 0;

    bool IsMaster() const { return m_IsMaster; }
    int GetNodeIndex() const { return m_NodeIndex; }
    void SetNodeIndex(int index) { m_NodeIndex = index; }

protected:
    bool m_IsMaster;
    int m_NodeIndex;
    ClusterSocket* m_Socket;
    ClusterTransfer* m_Transfer;
};

class MasterNode : public ClusterNode
{
public:
    MasterNode(MasterSocket* socket, ClusterTransfer* transfer, int slaveCount, int ackTimeoutMs);
    void Sync() override;
    bool IsDisconnected() override { return false; }
    void WaitForSlavesToConnect();
    void WaitForSlavesToAck();
    MasterSocket& GetSocket() const;
    int GetAckTimeout() const { return m_AckTimeout; }

private:
    bool m_Started = false;
    int m_SlaveCount;
    int m_AckTimeout;
};

class SlaveNode : public ClusterNode
{
public:
    SlaveNode(SlaveSocket* socket, ClusterTransfer* transfer, int nodeIndex, int receiveTimeoutMs);
    ~SlaveNode() override;
    void Sync() override;
    bool IsDisconnected() override { return m_Disconnected; }
    void CheckSubscription();
    SlaveSocket& GetSocket() const;
    int GetReceiveTimeout() const { return m_ReceiveTimeout; }

private:
    int m_ReceiveTimeout;
    bool m_Disconnected = false;
    bool m_Subscribed = false;
};

// Nodes from the values of "-server" (slave count, listen address, -, ack timeout, packet size,
// fragment size) and "-client" (node index, master's address, listen address, receive timeout,
// packet size, fragment size). Null, with an error logged, when the required values are missing.
ClusterNode* ProcessServerArgs(const std::vector<std::string>& values);
ClusterNode* ProcessClientArgs(const std::vector<std::string>& values);

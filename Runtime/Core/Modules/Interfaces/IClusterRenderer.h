#pragma once
// What the player asks of the cluster-renderer module, which runs several players frame by frame
// in lockstep (reached through GetIClusterRenderer; null without the module). Main thread.
class IClusterRenderer
{
public:
    // Reads the cluster options of the command line and joins the cluster they name.
    virtual void InitCluster() = 0;
    // The frame's exchange of shared state with the other nodes.
    virtual void SynchronizeCluster() = 0;
    // True for the master, and for a player that is in no cluster.
    virtual bool IsMasterOfCluster() = 0;
    // True when this node lost its master, and for a player that is in no cluster.
    virtual bool IsDisconnected() = 0;
    virtual void ShutdownCluster() = 0;
    // -1 without a cluster.
    virtual int GetNodeIndex() = 0;
    virtual void SetNodeIndex(int index) = 0;
    virtual ~IClusterRenderer() {}
};

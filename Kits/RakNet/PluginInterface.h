#pragma once
// What a peer's plug-in is told when it is attached to a peer or detached from it. A plug-in sends
// through the peer it is attached to and nothing while it is detached. Main thread, like the peer.
class RakPeer;

class PluginInterface
{
public:
    virtual ~PluginInterface() = default;
    virtual void OnAttach(RakPeer* peer) { m_Peer = peer; }
    virtual void OnDetach() { m_Peer = nullptr; }
    bool IsAttached() const { return m_Peer != nullptr; }
    RakPeer* GetPeer() const { return m_Peer; }

protected:
    RakPeer* m_Peer = nullptr;
};

#pragma once
// NetworkView (persistent class 87): a game object's synchronised, RPC-capable view on the legacy
// network. Least real form: it keeps its view identifier, observed component, synchronisation mode,
// group and per-player scope; without a transport its RPCs log that no connection was started and
// send nothing.
#include <map>
#include <string>

#include "Runtime/LegacyNetwork/NetworkViewID.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class NetworkView : public Behaviour
{
    TAVLO_DECLARE_OBJECT(NetworkView, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~NetworkView() override { ThreadedCleanup(); }

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // With no connection started: logs "Can't send RPC function since no connection was started."
    // and sends nothing.
    virtual void RPCCall(const std::string& function, int mode, MonoArray* arguments);
    virtual void RPCCallSpecificTarget(const std::string& function, int player, MonoArray* arguments);

    Tavlo::Component* GetObserved() const;
    void SetObserved(Tavlo::Component* component);
    void SetStateSynchronization(int mode) { m_StateSynchronization = mode; }
    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& id) { m_ViewID = id; }
    void SetGroup(unsigned group) { m_Group = group; }
    // Whether the player is in scope now; false when it already was as asked.
    bool SetPlayerScope(int player, bool relevant);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    int32_t m_StateSynchronization = 1;
    uint32_t m_Group = 0;

protected:
    void ThreadedCleanup() {}

private:
    NetworkViewID m_ViewID;
    PPtr<Tavlo::Component> m_Observed;
    std::map<int, bool> m_Scope;
};

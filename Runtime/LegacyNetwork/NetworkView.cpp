#include "Runtime/LegacyNetwork/NetworkView.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(NetworkView, "NetworkView", "", 87, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

void NetworkView::RPCCall(const std::string&, int, MonoArray*)
{
    if (GetNetworkManager().GetPeerType() == kDisconnected)
        ErrorString("Can't send RPC function since no connection was started.");
}

void NetworkView::RPCCallSpecificTarget(const std::string& function, int, MonoArray* arguments)
{
    RPCCall(function, 0, arguments);
}

Tavlo::Component* NetworkView::GetObserved() const
{
    return m_Observed;
}

void NetworkView::SetObserved(Tavlo::Component* component)
{
    m_Observed = component;
}

bool NetworkView::SetPlayerScope(int player, bool relevant)
{
    const auto found = m_Scope.find(player);
    const bool was = found == m_Scope.end() ? true : found->second;
    m_Scope[player] = relevant;
    return was != relevant;
}

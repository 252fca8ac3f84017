// Internal calls of the legacy networking group: TavloEngine.NetworkPlayer, NetworkViewID,
// NetworkView, Network, NetworkMessageInfo, BitStream and MasterServer. Almost every call forwards
// to the network manager or the master-server interface; a few read or write their fields
// directly. Players cross as their 32-bit index (by reference for the INTERNAL_CALL_ forms).
//
// A bit stream holds the packer of the current state synchronisation in its first field; a stream
// kept past its callback has none and raises "CHECK_PTR". Passwords are handed on as they are and
// never logged.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/NetworkScriptCalls.h"
#include "Runtime/LegacyNetwork/BitstreamPacker.h"
#include "Runtime/LegacyNetwork/MasterServerInterface.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkView.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Type.h"

namespace
{
NetworkManager& Manager()
{
    return GetNetworkManager();
}

MonoString* NewString(const std::string& text)
{
    return MonoStringNew(text);
}

// ---- TavloEngine.NetworkPlayer

MonoString* NetworkPlayer_Internal_GetIPAddress(int player)
{
    return NewString(Manager().GetIPAddress(player));
}
int NetworkPlayer_Internal_GetPort(int player)
{
    return Manager().GetPort(player);
}
MonoString* NetworkPlayer_Internal_GetExternalIP()
{
    return NewString(Manager().GetExternalIP());
}
int NetworkPlayer_Internal_GetExternalPort()
{
    return Manager().GetExternalPort();
}
MonoString* NetworkPlayer_Internal_GetLocalIP()
{
    return NewString(GetLocalIP());
}
int NetworkPlayer_Internal_GetLocalPort()
{
    return Manager().GetPort();
}
int NetworkPlayer_Internal_GetPlayerIndex()
{
    return Manager().GetPlayerID();
}
MonoString* NetworkPlayer_Internal_GetGUID(int player)
{
    return NewString(Manager().GetGUID(player));
}
MonoString* NetworkPlayer_Internal_GetLocalGUID()
{
    return NewString(Manager().GetGUID());
}

// ---- TavloEngine.NetworkViewID

void NetworkViewID_INTERNAL_get_unassigned(NetworkViewID* value)
{
    *value = NetworkViewID::GetUnassignedViewID();
}
bool NetworkViewID_INTERNAL_CALL_Internal_IsMine(NetworkViewID* value)
{
    return Manager().WasViewIdAllocatedByMe(*value);
}
void NetworkViewID_INTERNAL_CALL_Internal_GetOwner(NetworkViewID* value, int* player)
{
    *player = Manager().GetNetworkViewIDOwner(*value);
}
MonoString* NetworkViewID_INTERNAL_CALL_Internal_GetString(NetworkViewID* value)
{
    return NewString(value->ToString());
}
bool NetworkViewID_INTERNAL_CALL_Internal_Compare(NetworkViewID* lhs, NetworkViewID* rhs)
{
    return *lhs == *rhs;
}

// ---- TavloEngine.NetworkView

NetworkView& View(MonoObject* self)
{
    return ResolveEngineObjectOrRaise<NetworkView>(self);
}

void NetworkView_Internal_RPC(MonoObject* self, MonoString* name, int mode, MonoArray* arguments)
{
    View(self).RPCCall(MonoStringToCpp(name), mode, arguments);
}
void NetworkView_INTERNAL_CALL_Internal_RPC_Target(MonoObject* self, MonoString* name, int* target,
                                                   MonoArray* arguments)
{
    View(self).RPCCallSpecificTarget(MonoStringToCpp(name), *target, arguments);
}
MonoObject* NetworkView_get_observed(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(View(self).GetObserved());
}
void NetworkView_set_observed(MonoObject* self, MonoObject* component)
{
    NetworkView& view = View(self);
    view.SetObserved(static_cast<Tavlo::Component*>(Scripting::GetCachedPtrFromScriptingWrapper(component)));
}
int NetworkView_get_stateSynchronization(MonoObject* self)
{
    return View(self).m_StateSynchronization;
}
void NetworkView_set_stateSynchronization(MonoObject* self, int mode)
{
    View(self).SetStateSynchronization(mode);
}
void NetworkView_Internal_GetViewID(MonoObject* self, NetworkViewID* value)
{
    *value = View(self).GetViewID();
}
void NetworkView_INTERNAL_CALL_Internal_SetViewID(MonoObject* self, NetworkViewID* value)
{
    View(self).SetViewID(*value);
}
int NetworkView_get_group(MonoObject* self)
{
    return int(View(self).m_Group);
}
void NetworkView_set_group(MonoObject* self, int group)
{
    View(self).SetGroup(unsigned(group));
}
bool NetworkView_INTERNAL_CALL_SetScope(MonoObject* self, int* player, bool relevant)
{
    return View(self).SetPlayerScope(*player, relevant);
}
MonoObject* NetworkView_INTERNAL_CALL_Find(NetworkViewID* value)
{
    return Scripting::ScriptingWrapperFor(Manager().ViewIDToNetworkView(*value));
}

// ---- TavloEngine.Network

int Network_InitializeServer(int connections, int listenPort, bool useNat)
{
    return Manager().InitializeServer(connections, static_cast<unsigned short>(listenPort), useNat);
}
int Network_Internal_InitializeServerDeprecated(int connections, int listenPort)
{
    return Manager().InitializeServer(connections, static_cast<unsigned short>(listenPort), false);
}
MonoString* Network_get_incomingPassword()
{
    return NewString(Manager().GetIncomingPassword());
}
void Network_set_incomingPassword(MonoString* password)
{
    Manager().SetIncomingPassword(MonoStringToCpp(password));
}
int Network_get_logLevel()
{
    return Manager().GetDebugLevel();
}
void Network_set_logLevel(int level)
{
    Manager().SetDebugLevel(level);
}
void Network_InitializeSecurity()
{
    Manager().InitializeSecurity();
}
int Network_Internal_ConnectToSingleIP(MonoString* ip, int remotePort, int localPort, MonoString* password)
{
    return Manager().Connect(MonoStringToCpp(ip), remotePort, localPort, MonoStringToCpp(password));
}
int Network_Internal_ConnectToGuid(MonoString* guidText, MonoString* password)
{
    RakNetGUID guid;
    guid.FromString(MonoStringToCpp(guidText).c_str());
    return Manager().Connect(guid, 0, MonoStringToCpp(password));
}
int Network_Internal_ConnectToIPs(MonoArray* ips, int remotePort, int localPort, MonoString* password)
{
    std::vector<std::string> list;
    const uint32_t count = scripting_array_length_safe(ips);
    for (uint32_t i = 0; i < count; ++i)
        list.push_back(MonoStringToCpp(*static_cast<MonoString**>(scripting_array_element_ptr(ips, i, sizeof(void*)))));
    return Manager().Connect(list, remotePort, localPort, MonoStringToCpp(password));
}
void Network_Disconnect(int timeout)
{
    Manager().Disconnect(timeout, true);
}
void Network_INTERNAL_CALL_CloseConnection(int* player, bool sendNotification)
{
    Manager().CloseConnection(*player, sendNotification);
}
MonoArray* Network_get_connections()
{
    const int count = Manager().GetConnectionCount();
    MonoArray* array =
        scripting_array_new(GetCoreScriptingClasses().networkPlayer, sizeof(int32_t), uint64_t(count > 0 ? count : 0));
    if (count > 0)
        Manager().GetConnections(static_cast<int32_t*>(scripting_array_element_ptr(array, 0, sizeof(int32_t))));
    return array;
}
int Network_Internal_GetPlayer()
{
    return Manager().GetPlayerID();
}
void Network_Internal_AllocateViewID(NetworkViewID* value)
{
    *value = Manager().AllocateViewID();
}
MonoObject* Network_INTERNAL_CALL_Instantiate(MonoObject* prefab, Vector3f* position, Quaternionf* rotation, int group)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(prefab);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(prefab);
    return Scripting::ScriptingWrapperFor(Manager().Instantiate(*native, *position, *rotation, unsigned(group)));
}
void Network_INTERNAL_CALL_Destroy(NetworkViewID* value)
{
    Manager().DestroyDelayed(*value);
}
void Network_INTERNAL_CALL_DestroyPlayerObjects(int* player)
{
    Manager().DestroyPlayerObjects(*player);
}
void Network_INTERNAL_CALL_Internal_RemoveRPCs(int* player, NetworkViewID* value, uint32_t channelMask)
{
    Manager().RemoveRPCs(*player, *value, channelMask);
}
bool Network_get_isClient()
{
    return Manager().IsClient();
}
bool Network_get_isServer()
{
    return Manager().IsServer();
}
int Network_get_peerType()
{
    return Manager().GetPeerType();
}
void Network_SetLevelPrefix(int prefix)
{
    Manager().SetLevelPrefix(prefix);
}
int Network_INTERNAL_CALL_GetLastPing(int* player)
{
    return Manager().GetLastPing(*player);
}
int Network_INTERNAL_CALL_GetAveragePing(int* player)
{
    return Manager().GetAveragePing(*player);
}
float Network_get_sendRate()
{
    return Manager().m_Sendrate;
}
void Network_set_sendRate(float rate)
{
    Manager().m_Sendrate = rate;
}
bool Network_get_isMessageQueueRunning()
{
    return Manager().m_MessageQueueRunning;
}
void Network_set_isMessageQueueRunning(bool run)
{
    Manager().SetMessageQueueRunning(run);
}
void Network_INTERNAL_CALL_SetReceivingEnabled(int* player, int group, bool enabled)
{
    Manager().SetReceivingGroupEnabled(*player, group, enabled);
}
void Network_Internal_SetSendingGlobal(int group, bool enabled)
{
    Manager().SetSendingGroupEnabled(group, enabled);
}
void Network_INTERNAL_CALL_Internal_SetSendingSpecific(int* player, int group, bool enabled)
{
    Manager().SetSendingGroupEnabled(*player, group, enabled);
}
void Network_Internal_GetTime(double* time)
{
    *time = Manager().GetTime();
}
int Network_get_minimumAllocatableViewIDs()
{
    return Manager().m_MinimumAllocatableViewIDs;
}
void Network_set_minimumAllocatableViewIDs(int count)
{
    Manager().m_MinimumAllocatableViewIDs = count;
    Manager().m_ViewIDAllocator.SetMinimumViewIDs(count);
}
bool Network_get_useNat()
{
    return Manager().GetUseNat();
}
void Network_set_useNat(bool enabled)
{
    Manager().SetUseNat(enabled);
}
MonoString* Network_get_natFacilitatorIP()
{
    return NewString(Manager().GetFacilitatorAddress(true).ToString(true));
}
void Network_set_natFacilitatorIP(MonoString* ip)
{
    Manager().GetFacilitatorAddress(false).SetBinaryAddress(MonoStringToCpp(ip).c_str());
}
int Network_get_natFacilitatorPort()
{
    return Manager().GetFacilitatorAddress(true).port;
}
void Network_set_natFacilitatorPort(int port)
{
    Manager().GetFacilitatorAddress(false).port = static_cast<uint16_t>(port);
}
int Network_TestConnection(bool forceTest)
{
    return Manager().TestConnection(false, forceTest);
}
int Network_TestConnectionNAT(bool forceTest)
{
    return Manager().TestConnection(true, forceTest);
}
MonoString* Network_get_connectionTesterIP()
{
    return NewString(Manager().m_ConnTesterAddress.ToString(false));
}
void Network_set_connectionTesterIP(MonoString* ip)
{
    SystemAddress address = Manager().m_ConnTesterAddress;
    address.SetBinaryAddress(MonoStringToCpp(ip).c_str());
    Manager().SetConnTesterAddress(address);
}
int Network_get_connectionTesterPort()
{
    return Manager().m_ConnTesterAddress.port;
}
void Network_set_connectionTesterPort(int port)
{
    SystemAddress address = Manager().m_ConnTesterAddress;
    address.port = static_cast<uint16_t>(port);
    Manager().SetConnTesterAddress(address);
}
bool Network_HavePublicAddress()
{
    return CheckForPublicAddress();
}
int Network_get_maxConnections()
{
    return Manager().GetMaxConnections();
}
void Network_set_maxConnections(int connections)
{
    Manager().SetMaxConnections(connections);
}
MonoString* Network_get_proxyIP()
{
    return NewString(Manager().m_ProxyAddress.ToString(false));
}
void Network_set_proxyIP(MonoString* ip)
{
    Manager().m_ProxyAddress.SetBinaryAddress(MonoStringToCpp(ip).c_str());
}
int Network_get_proxyPort()
{
    return Manager().m_ProxyAddress.port;
}
void Network_set_proxyPort(int port)
{
    Manager().m_ProxyAddress.port = static_cast<uint16_t>(port);
}
bool Network_get_useProxy()
{
    return Manager().m_UseProxy;
}
void Network_set_useProxy(bool use)
{
    Manager().m_UseProxy = use;
}
MonoString* Network_get_proxyPassword()
{
    return NewString(Manager().m_ProxyPassword.Get());
}
void Network_set_proxyPassword(MonoString* password)
{
    Manager().m_ProxyPassword.Set(MonoStringToCpp(password));
}

// ---- TavloEngine.NetworkMessageInfo

MonoObject* NetworkMessageInfo_NullNetworkView()
{
    return Scripting::ScriptingObjectNULL(Scripting::TypeToScriptingType(TypeOf<NetworkView>()));
}

// ---- TavloEngine.BitStream

BitstreamPacker& Packer(MonoObject* self)
{
    return ResolveBitStreamOrRaise<BitstreamPacker>(self);
}

void BitStream_Serializeb(MonoObject* self, int32_t* value)
{
    bool flag = *value != 0;
    Packer(self).Serialize(flag);
    *value = flag ? 1 : 0;
}
// One byte crosses; a read gives the character that byte alone, whatever the variable held before.
void BitStream_Serializec(MonoObject* self, uint16_t* value)
{
    unsigned char byte = static_cast<unsigned char>(*value & 0xFF);
    BitstreamPacker& packer = Packer(self);
    packer.Serialize(byte);
    if (packer.IsReading())
        *value = byte;
}
void BitStream_Serializes(MonoObject* self, short* value)
{
    Packer(self).Serialize(*value);
}
void BitStream_Serializei(MonoObject* self, int32_t* value)
{
    unsigned int bits;
    memcpy(&bits, value, sizeof(bits));
    Packer(self).Serialize(bits);
    memcpy(value, &bits, sizeof(bits));
}
void BitStream_Serializef(MonoObject* self, float* value, float maxDelta)
{
    Packer(self).Serialize(*value, maxDelta);
}
void BitStream_INTERNAL_CALL_Serializeq(MonoObject* self, Quaternionf* value, float maxDelta)
{
    Packer(self).Serialize(*value, maxDelta);
}
void BitStream_INTERNAL_CALL_Serializev(MonoObject* self, Vector3f* value, float maxDelta)
{
    Packer(self).Serialize(*value, maxDelta);
}
void BitStream_INTERNAL_CALL_Serializen(MonoObject* self, NetworkViewID* value)
{
    Packer(self).Serialize(*value);
}
bool BitStream_get_isReading(MonoObject* self)
{
    return Packer(self).IsReading();
}
bool BitStream_get_isWriting(MonoObject* self)
{
    return !Packer(self).IsReading();
}
void BitStream_Serialize(MonoObject* self, MonoString** value)
{
    BitstreamPacker& packer = Packer(self);
    std::string text;
    if (!packer.IsReading())
        text = MonoStringToCpp(*value);
    packer.Serialize(text);
    if (packer.IsReading())
        scripting_gc_wbarrier_generic_store(value, reinterpret_cast<MonoObject*>(NewString(text)));
}

// ---- TavloEngine.MasterServer

MasterServerInterface& Master()
{
    return GetMasterServerInterface();
}

MonoString* MasterServer_get_ipAddress()
{
    return NewString(Master().GetMasterServerAddress().ToString(false));
}
void MasterServer_set_ipAddress(MonoString* ip)
{
    Master().GetMasterServerAddress().SetBinaryAddress(MonoStringToCpp(ip).c_str());
}
int MasterServer_get_port()
{
    return Master().GetMasterServerAddress().port;
}
void MasterServer_set_port(int port)
{
    Master().GetMasterServerAddress().port = static_cast<uint16_t>(port);
}
void MasterServer_RequestHostList(MonoString* gameType)
{
    Master().QueryHostList(MonoStringToCpp(gameType));
}

void SetReferenceField(MonoObject* object, MonoClass* klass, const char* name, MonoObject* value)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    scripting_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), value);
}

void SetIntField(MonoObject* object, MonoClass* klass, const char* name, int32_t value)
{
    MonoClassField* field = scripting_class_get_field_from_name(klass, name);
    memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), &value, sizeof(value));
}

MonoObject* Text(const std::string& text)
{
    return reinterpret_cast<MonoObject*>(NewString(text));
}

MonoArray* MasterServer_PollHostList()
{
    const std::vector<HostData> hosts = Master().PollHostList();
    MonoClass* klass = GetCoreScriptingClasses().hostData;
    MonoArray* array = scripting_array_new(klass, sizeof(void*), hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        MonoObject* data = scripting_object_new(klass);
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), data);
        SetIntField(data, klass, "m_Nat", host.useNat);
        SetReferenceField(data, klass, "m_GameType", Text(host.gameType));
        SetReferenceField(data, klass, "m_GameName", Text(host.gameName));
        SetIntField(data, klass, "m_ConnectedPlayers", host.connectedPlayers);
        SetIntField(data, klass, "m_PlayerLimit", host.playerLimit);
        MonoArray* ips = scripting_array_new(mono_get_string_class(), sizeof(void*), host.IP.size());
        for (size_t j = 0; j < host.IP.size(); ++j)
            Scripting::SetScriptingArrayStringElementImpl(ips, int(j), NewString(host.IP[j]));
        SetReferenceField(data, klass, "m_IP", reinterpret_cast<MonoObject*>(ips));
        SetIntField(data, klass, "m_Port", host.port);
        SetIntField(data, klass, "m_PasswordProtected", host.passwordProtected ? 1 : 0);
        SetReferenceField(data, klass, "m_Comment", Text(host.comment));
        SetReferenceField(data, klass, "m_GUID", Text(host.guid));
    }
    return array;
}
void MasterServer_RegisterHost(MonoString* gameType, MonoString* gameName, MonoString* comment)
{
    Master().RegisterHost(MonoStringToCpp(gameType), MonoStringToCpp(gameName), MonoStringToCpp(comment));
}
void MasterServer_UnregisterHost()
{
    Master().UnregisterHost();
}
void MasterServer_ClearHostList()
{
    Master().ClearHostList();
}
int MasterServer_get_updateRate()
{
    return Master().m_UpdateRate;
}
void MasterServer_set_updateRate(int rate)
{
    Master().m_UpdateRate = rate;
}
bool MasterServer_get_dedicatedServer()
{
    return Master().m_IsDedicatedServer;
}
void MasterServer_set_dedicatedServer(bool dedicated)
{
    Master().m_IsDedicatedServer = dedicated;
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

#define NETWORKING_CALLS(X)                                                                                            \
    X("TavloEngine.NetworkPlayer::Internal_GetIPAddress", NetworkPlayer_Internal_GetIPAddress)                         \
    X("TavloEngine.NetworkPlayer::Internal_GetPort", NetworkPlayer_Internal_GetPort)                                   \
    X("TavloEngine.NetworkPlayer::Internal_GetExternalIP", NetworkPlayer_Internal_GetExternalIP)                       \
    X("TavloEngine.NetworkPlayer::Internal_GetExternalPort", NetworkPlayer_Internal_GetExternalPort)                   \
    X("TavloEngine.NetworkPlayer::Internal_GetLocalIP", NetworkPlayer_Internal_GetLocalIP)                             \
    X("TavloEngine.NetworkPlayer::Internal_GetLocalPort", NetworkPlayer_Internal_GetLocalPort)                         \
    X("TavloEngine.NetworkPlayer::Internal_GetPlayerIndex", NetworkPlayer_Internal_GetPlayerIndex)                     \
    X("TavloEngine.NetworkPlayer::Internal_GetGUID", NetworkPlayer_Internal_GetGUID)                                   \
    X("TavloEngine.NetworkPlayer::Internal_GetLocalGUID", NetworkPlayer_Internal_GetLocalGUID)                         \
    X("TavloEngine.NetworkViewID::INTERNAL_get_unassigned", NetworkViewID_INTERNAL_get_unassigned)                     \
    X("TavloEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine", NetworkViewID_INTERNAL_CALL_Internal_IsMine)         \
    X("TavloEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner", NetworkViewID_INTERNAL_CALL_Internal_GetOwner)     \
    X("TavloEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString", NetworkViewID_INTERNAL_CALL_Internal_GetString)   \
    X("TavloEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare", NetworkViewID_INTERNAL_CALL_Internal_Compare)       \
    X("TavloEngine.NetworkView::Internal_RPC", NetworkView_Internal_RPC)                                               \
    X("TavloEngine.NetworkView::INTERNAL_CALL_Internal_RPC_Target", NetworkView_INTERNAL_CALL_Internal_RPC_Target)     \
    X("TavloEngine.NetworkView::get_observed", NetworkView_get_observed)                                               \
    X("TavloEngine.NetworkView::set_observed", NetworkView_set_observed)                                               \
    X("TavloEngine.NetworkView::get_stateSynchronization", NetworkView_get_stateSynchronization)                       \
    X("TavloEngine.NetworkView::set_stateSynchronization", NetworkView_set_stateSynchronization)                       \
    X("TavloEngine.NetworkView::Internal_GetViewID", NetworkView_Internal_GetViewID)                                   \
    X("TavloEngine.NetworkView::INTERNAL_CALL_Internal_SetViewID", NetworkView_INTERNAL_CALL_Internal_SetViewID)       \
    X("TavloEngine.NetworkView::get_group", NetworkView_get_group)                                                     \
    X("TavloEngine.NetworkView::set_group", NetworkView_set_group)                                                     \
    X("TavloEngine.NetworkView::INTERNAL_CALL_SetScope", NetworkView_INTERNAL_CALL_SetScope)                           \
    X("TavloEngine.NetworkView::INTERNAL_CALL_Find", NetworkView_INTERNAL_CALL_Find)                                   \
    X("TavloEngine.Network::InitializeServer", Network_InitializeServer)                                               \
    X("TavloEngine.Network::Internal_InitializeServerDeprecated", Network_Internal_InitializeServerDeprecated)         \
    X("TavloEngine.Network::get_incomingPassword", Network_get_incomingPassword)                                       \
    X("TavloEngine.Network::set_incomingPassword", Network_set_incomingPassword)                                       \
    X("TavloEngine.Network::get_logLevel", Network_get_logLevel)                                                       \
    X("TavloEngine.Network::set_logLevel", Network_set_logLevel)                                                       \
    X("TavloEngine.Network::InitializeSecurity", Network_InitializeSecurity)                                           \
    X("TavloEngine.Network::Internal_ConnectToSingleIP", Network_Internal_ConnectToSingleIP)                           \
    X("TavloEngine.Network::Internal_ConnectToGuid", Network_Internal_ConnectToGuid)                                   \
    X("TavloEngine.Network::Internal_ConnectToIPs", Network_Internal_ConnectToIPs)                                     \
    X("TavloEngine.Network::Disconnect", Network_Disconnect)                                                           \
    X("TavloEngine.Network::INTERNAL_CALL_CloseConnection", Network_INTERNAL_CALL_CloseConnection)                     \
    X("TavloEngine.Network::get_connections", Network_get_connections)                                                 \
    X("TavloEngine.Network::Internal_GetPlayer", Network_Internal_GetPlayer)                                           \
    X("TavloEngine.Network::Internal_AllocateViewID", Network_Internal_AllocateViewID)                                 \
    X("TavloEngine.Network::INTERNAL_CALL_Instantiate", Network_INTERNAL_CALL_Instantiate)                             \
    X("TavloEngine.Network::INTERNAL_CALL_Destroy", Network_INTERNAL_CALL_Destroy)                                     \
    X("TavloEngine.Network::INTERNAL_CALL_DestroyPlayerObjects", Network_INTERNAL_CALL_DestroyPlayerObjects)           \
    X("TavloEngine.Network::INTERNAL_CALL_Internal_RemoveRPCs", Network_INTERNAL_CALL_Internal_RemoveRPCs)             \
    X("TavloEngine.Network::get_isClient", Network_get_isClient)                                                       \
    X("TavloEngine.Network::get_isServer", Network_get_isServer)                                                       \
    X("TavloEngine.Network::get_peerType", Network_get_peerType)                                                       \
    X("TavloEngine.Network::SetLevelPrefix", Network_SetLevelPrefix)                                                   \
    X("TavloEngine.Network::INTERNAL_CALL_GetLastPing", Network_INTERNAL_CALL_GetLastPing)                             \
    X("TavloEngine.Network::INTERNAL_CALL_GetAveragePing", Network_INTERNAL_CALL_GetAveragePing)                       \
    X("TavloEngine.Network::get_sendRate", Network_get_sendRate)                                                       \
    X("TavloEngine.Network::set_sendRate", Network_set_sendRate)                                                       \
    X("TavloEngine.Network::get_isMessageQueueRunning", Network_get_isMessageQueueRunning)                             \
    X("TavloEngine.Network::set_isMessageQueueRunning", Network_set_isMessageQueueRunning)                             \
    X("TavloEngine.Network::INTERNAL_CALL_SetReceivingEnabled", Network_INTERNAL_CALL_SetReceivingEnabled)             \
    X("TavloEngine.Network::Internal_SetSendingGlobal", Network_Internal_SetSendingGlobal)                             \
    X("TavloEngine.Network::INTERNAL_CALL_Internal_SetSendingSpecific",                                                \
      Network_INTERNAL_CALL_Internal_SetSendingSpecific)                                                               \
    X("TavloEngine.Network::Internal_GetTime", Network_Internal_GetTime)                                               \
    X("TavloEngine.Network::get_minimumAllocatableViewIDs", Network_get_minimumAllocatableViewIDs)                     \
    X("TavloEngine.Network::set_minimumAllocatableViewIDs", Network_set_minimumAllocatableViewIDs)                     \
    X("TavloEngine.Network::get_useNat", Network_get_useNat)                                                           \
    X("TavloEngine.Network::set_useNat", Network_set_useNat)                                                           \
    X("TavloEngine.Network::get_natFacilitatorIP", Network_get_natFacilitatorIP)                                       \
    X("TavloEngine.Network::set_natFacilitatorIP", Network_set_natFacilitatorIP)                                       \
    X("TavloEngine.Network::get_natFacilitatorPort", Network_get_natFacilitatorPort)                                   \
    X("TavloEngine.Network::set_natFacilitatorPort", Network_set_natFacilitatorPort)                                   \
    X("TavloEngine.Network::TestConnection", Network_TestConnection)                                                   \
    X("TavloEngine.Network::TestConnectionNAT", Network_TestConnectionNAT)                                             \
    X("TavloEngine.Network::get_connectionTesterIP", Network_get_connectionTesterIP)                                   \
    X("TavloEngine.Network::set_connectionTesterIP", Network_set_connectionTesterIP)                                   \
    X("TavloEngine.Network::get_connectionTesterPort", Network_get_connectionTesterPort)                               \
    X("TavloEngine.Network::set_connectionTesterPort", Network_set_connectionTesterPort)                               \
    X("TavloEngine.Network::HavePublicAddress", Network_HavePublicAddress)                                             \
    X("TavloEngine.Network::get_maxConnections", Network_get_maxConnections)                                           \
    X("TavloEngine.Network::set_maxConnections", Network_set_maxConnections)                                           \
    X("TavloEngine.Network::get_proxyIP", Network_get_proxyIP)                                                         \
    X("TavloEngine.Network::set_proxyIP", Network_set_proxyIP)                                                         \
    X("TavloEngine.Network::get_proxyPort", Network_get_proxyPort)                                                     \
    X("TavloEngine.Network::set_proxyPort", Network_set_proxyPort)                                                     \
    X("TavloEngine.Network::get_useProxy", Network_get_useProxy)                                                       \
    X("TavloEngine.Network::set_useProxy", Network_set_useProxy)                                                       \
    X("TavloEngine.Network::get_proxyPassword", Network_get_proxyPassword)                                             \
    X("TavloEngine.Network::set_proxyPassword", Network_set_proxyPassword)                                             \
    X("TavloEngine.NetworkMessageInfo::NullNetworkView", NetworkMessageInfo_NullNetworkView)                           \
    X("TavloEngine.BitStream::Serializeb", BitStream_Serializeb)                                                       \
    X("TavloEngine.BitStream::Serializec", BitStream_Serializec)                                                       \
    X("TavloEngine.BitStream::Serializes", BitStream_Serializes)                                                       \
    X("TavloEngine.BitStream::Serializei", BitStream_Serializei)                                                       \
    X("TavloEngine.BitStream::Serializef", BitStream_Serializef)                                                       \
    X("TavloEngine.BitStream::INTERNAL_CALL_Serializeq", BitStream_INTERNAL_CALL_Serializeq)                           \
    X("TavloEngine.BitStream::INTERNAL_CALL_Serializev", BitStream_INTERNAL_CALL_Serializev)                           \
    X("TavloEngine.BitStream::INTERNAL_CALL_Serializen", BitStream_INTERNAL_CALL_Serializen)                           \
    X("TavloEngine.BitStream::get_isReading", BitStream_get_isReading)                                                 \
    X("TavloEngine.BitStream::get_isWriting", BitStream_get_isWriting)                                                 \
    X("TavloEngine.BitStream::Serialize", BitStream_Serialize)                                                         \
    X("TavloEngine.MasterServer::get_ipAddress", MasterServer_get_ipAddress)                                           \
    X("TavloEngine.MasterServer::set_ipAddress", MasterServer_set_ipAddress)                                           \
    X("TavloEngine.MasterServer::get_port", MasterServer_get_port)                                                     \
    X("TavloEngine.MasterServer::set_port", MasterServer_set_port)                                                     \
    X("TavloEngine.MasterServer::RequestHostList", MasterServer_RequestHostList)                                       \
    X("TavloEngine.MasterServer::PollHostList", MasterServer_PollHostList)                                             \
    X("TavloEngine.MasterServer::RegisterHost", MasterServer_RegisterHost)                                             \
    X("TavloEngine.MasterServer::UnregisterHost", MasterServer_UnregisterHost)                                         \
    X("TavloEngine.MasterServer::ClearHostList", MasterServer_ClearHostList)                                           \
    X("TavloEngine.MasterServer::get_updateRate", MasterServer_get_updateRate)                                         \
    X("TavloEngine.MasterServer::set_updateRate", MasterServer_set_updateRate)                                         \
    X("TavloEngine.MasterServer::get_dedicatedServer", MasterServer_get_dedicatedServer)                               \
    X("TavloEngine.MasterServer::set_dedicatedServer", MasterServer_set_dedicatedServer)

#define NETWORKING_NAME(name, function) name,
#define NETWORKING_FUNCTION(name, function) F_(&function),
const char* const s_Networking_IcallNames[] = {NETWORKING_CALLS(NETWORKING_NAME) nullptr};
const void* const s_Networking_IcallFuncs[] = {NETWORKING_CALLS(NETWORKING_FUNCTION) nullptr};
#undef NETWORKING_NAME
#undef NETWORKING_FUNCTION
static_assert(sizeof(s_Networking_IcallNames) == sizeof(s_Networking_IcallFuncs), "one function per name");
static_assert(sizeof(s_Networking_IcallNames) / sizeof(s_Networking_IcallNames[0]) == 110,
              "109 calls and the closing null");
} // namespace

void RegisterNetworkingInternalCalls()
{
    InstallNetworkScriptCalls();
    RegisterInternalCallArrays(s_Networking_IcallNames, s_Networking_IcallFuncs);
}

#pragma once
// The network manager of the legacy multiplayer layer: server and client set-up, connections, view
// identifiers, groups, NAT, proxy and connection-tester settings, and the ping service.
//
// Least real form: no peer-to-peer transport is in this player yet. The manager keeps every
// setting, hands out view identifiers, and answers the transport's operations as a peer that is
// not connected: starting a server or a connection fails with kCreateSocketOrThreadFailure
// (logged), queries give a disconnected peer's answers. The transport's own manager replaces it
// through SetNetworkManager. Main thread, except PingWrapper (any thread).
//
// Pings are measured one after another on the manager's ping thread, which runs while pings are
// queued and ends when the queue is empty; the measurement itself is the platform's (installed at
// start-up), and without one a ping ends at once, unmeasured (time -1).
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/RakNet/RakNetTypes.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/LegacyNetwork/NetworkViewID.h"
#include "Runtime/LegacyNetwork/SecretText.h"

class NetworkView;
class Object;
class Ping;

// Measures one ping: owns one reference to the record and releases it on every way out; sets the
// record done on every way out too.
using PingImplementation = void (*)(Ping* ping);
// The platform's measurement; null removes it.
void SetPingImplementation(PingImplementation implementation);

enum NetworkConnectionError
{
    kNoError = 0,
    kCreateSocketOrThreadFailure = -2,
};

enum NetworkPeerType
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2,
    kConnecting = 3
};

class NetworkManager
{
public:
    virtual ~NetworkManager() = default;

    virtual int InitializeServer(int connections, unsigned short listenPort, bool useNat);
    virtual void InitializeSecurity() {}
    virtual int Connect(const std::string& ip, int remotePort, int listenPort, const std::string& password);
    virtual int Connect(const std::vector<std::string>& ips, int remotePort, int listenPort,
                        const std::string& password);
    virtual int Connect(RakNetGUID guid, int listenPort, const std::string& password);
    virtual void Disconnect(int timeout, bool resetParameters);
    virtual void CloseConnection(int player, bool sendDisconnectionNotification)
    {
        (void)player, (void)sendDisconnectionNotification;
    }

    virtual NetworkViewID AllocateViewID() { return m_ViewIDAllocator.AllocateViewID(); }
    virtual bool WasViewIdAllocatedByMe(const NetworkViewID& id) { return m_ViewIDAllocator.WasAllocatedHere(id); }
    // The player that owns the view identifier; -1 when none does.
    virtual int GetNetworkViewIDOwner(const NetworkViewID& id);
    virtual NetworkView* ViewIDToNetworkView(const NetworkViewID&) { return nullptr; }
    virtual Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, unsigned group);
    virtual void DestroyDelayed(const NetworkViewID&) {}
    virtual void DestroyPlayerObjects(int) {}
    virtual void RemoveRPCs(int player, const NetworkViewID& id, unsigned channelMask)
    {
        (void)player, (void)id, (void)channelMask;
    }
    virtual void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    virtual void SetMessageQueueRunning(bool run) { m_MessageQueueRunning = run; }
    virtual void SetReceivingGroupEnabled(int player, int group, bool enabled)
    {
        (void)player, (void)group, (void)enabled;
    }
    virtual void SetSendingGroupEnabled(int group, bool enabled) { (void)group, (void)enabled; }
    virtual void SetSendingGroupEnabled(int player, int group, bool enabled)
    {
        (void)player, (void)group, (void)enabled;
    }
    virtual void SetIncomingPassword(const std::string& password) { m_IncomingPassword.Set(password); }
    virtual std::string GetIncomingPassword() { return m_IncomingPassword.Get(); }
    virtual void SetDebugLevel(int level) { m_DebugLevel = level; }
    virtual int GetDebugLevel() { return m_DebugLevel; }
    virtual void SetUseNat(bool enabled) { m_UseNat = enabled; }
    virtual bool GetUseNat() { return m_UseNat; }
    virtual void SetMaxConnections(int connections) { m_MaxConnections = connections; }
    virtual int GetMaxConnections() { return m_MaxConnections; }
    // The connection test's result; without a transport the test cannot run (-2, an error).
    virtual int TestConnection(bool natTest, bool forceTest);
    virtual void SetConnTesterAddress(const SystemAddress& address) { m_ConnTesterAddress = address; }
    // With resolve, an unset facilitator becomes the default endpoint: the master server's address
    // on the facilitator port.
    virtual SystemAddress& GetFacilitatorAddress(bool resolve);

    virtual std::string GetIPAddress(int player);
    virtual int GetPort(int player);
    virtual std::string GetGUID(int player);
    virtual std::string GetExternalIP() { return UNASSIGNED_SYSTEM_ADDRESS.ToString(false); }
    virtual int GetExternalPort() { return 0; }
    virtual int GetPort() { return 0; }
    virtual std::string GetGUID() { return RakNetGUID().ToString(); }
    virtual int GetPlayerID() { return -1; }
    virtual bool IsClient() { return GetPeerType() == kClient; }
    virtual bool IsServer() { return GetPeerType() == kServer; }
    virtual int GetPeerType() { return kDisconnected; }
    virtual int GetLastPing(int) { return -1; }
    virtual int GetAveragePing(int) { return -1; }
    virtual double GetTime();
    virtual int GetConnectionCount() { return 0; }
    // Writes GetConnectionCount player indices.
    virtual void GetConnections(int32_t*) {}

    // Takes a reference on the ping and queues it for the ping thread, starting the thread when it
    // is not running.
    void PingWrapper(Ping* ping);
    // Blocks until the ping thread has measured every queued ping and ended, and joins it.
    void WaitForPingThread();

    // Settings the script layer reads and writes directly.
    float m_Sendrate = 15.0f;
    bool m_MessageQueueRunning = true;
    int32_t m_MinimumAllocatableViewIDs = 100;
    NetworkViewIDAllocator m_ViewIDAllocator;
    SystemAddress m_ConnTesterAddress;
    SystemAddress m_ProxyAddress;
    bool m_UseProxy = false;
    SecretText m_ProxyPassword;
    int m_LevelPrefix = 0;

private:
    SystemAddress m_FacilitatorAddress;
    SecretText m_IncomingPassword;
    int m_DebugLevel = 0;
    bool m_UseNat = false;
    int m_MaxConnections = 32;
};

// The installed manager, else the one without a transport.
NetworkManager& GetNetworkManager();
// Installs a manager (not owned); null goes back to the one without a transport.
void SetNetworkManager(NetworkManager* manager);

// The machine's first IPv4 address that is not a loopback one, "127.0.0.1" when it has none.
std::string GetLocalIP();
// Whether one of the machine's IPv4 addresses is neither private, loopback nor link-local.
bool CheckForPublicAddress();

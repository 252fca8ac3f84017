#pragma once
// The network manager of the legacy multiplayer layer: server and client set-up over the layer's
// own UDP peer (Kits/RakNet), connections and the player table, view identifiers and their
// batches, remote procedure calls with their buffer for late joiners, state synchronisation of the
// network views, and the layer's settings. Main thread, except PingWrapper (any thread).
//
// NetworkUpdate (once per frame) pumps the peer and dispatches what arrived: connection events,
// the engine's own messages (client initialisation, state updates, calls) and the calls' handlers.
// Every received message is read through a bounded cursor: counts and sizes are checked against
// the bytes that arrived.
//
// NAT punch-through goes through a facilitator service and the relay proxy through a proxy server;
// both are outside this player, and their addresses are settings (unset ones are resolved from
// their default hosts). The connection test runs against a tester service whose address the game
// sets (ConnectionTester). Connect and proxy passwords travel as plain bytes (the peers rely on
// that form); they are never logged.
//
// Pings are measured one after another on the manager's ping thread, which runs while pings are
// queued and ends when the queue is empty; the measurement itself is the platform's (installed at
// start-up), and without one a ping ends at once, unmeasured (time -1).
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Kits/RakNet/NatPunchthroughClient.h"
#include "Kits/RakNet/RakNetTypes.h"
#include "Kits/RakNet/RakPeer.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Runtime/LegacyNetwork/NetworkViewID.h"
#include "Runtime/LegacyNetwork/SecretText.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class BitstreamPacker;
class ConnectionTester;
class GameObject;
class NetworkView;
class Object;
class Transform;
class Ping;
struct MessageIdentifier;

// Measures one ping: owns one reference to the record and releases it on every way out; sets the
// record done on every way out too.
using PingImplementation = void (*)(Ping* ping);
// The platform's measurement; null removes it.
void SetPingImplementation(PingImplementation implementation);

enum NetworkConnectionError
{
    kNoError = 0,
    kCreateSocketOrThreadFailure = -2,
    kIncorrectParameters = -3,
    kEmptyConnectTarget = -4,
    kInternalDirectConnectFailed = -5,
};

// The engine's own messages over the peer (the first byte of each).
enum NetworkPacketType : uint8_t
{
    kViewStateUpdate = 127,
    kInitialState = 128,
    kClientInit = 129,
    kRemoveBufferedRPCs = 130,
    kRequestClientInit = 131,
    // Through the proxy server: a client's request to be relayed to a game server, a client's
    // message for its server, a server's message for one client, a client's message relayed to its
    // server, and a server's request for a relay port with the proxy's answer.
    kProxyClientInit = 132,
    kProxyToServer = 133,
    kProxyToClient = 134,
    kProxyRelayed = 135,
    kProxyServerInit = 136,
};
// A state message may begin with the sender's time stamp: ID_TIMESTAMP and 64 bits of milliseconds.
const size_t kStateTimestampHeaderSize = 9;

// A client's request to the proxy server, as the proxy reads it.
struct ProxyClientInitRequest
{
    SystemAddress server;
    std::string password;
    bool useNat = false;
};
// The longest proxy password a request may carry.
const uint64_t kMaxProxyPasswordLength = 1024;

// One connected player: on a server one per client, on a client one for the server.
struct PlayerTable
{
    int playerID = -1;
    int initIndex = 0;
    SystemAddress address;
    uint32_t receivingGroups = ~0u;
    uint32_t sendingGroups = ~0u;
    bool disconnected = false;
    // Reached through the proxy server.
    bool relayed = false;
    std::string guid;
};

// What a network view's call carries to the script that receives it.
struct NetworkMessageInfo
{
    double timestamp = -1;
    int sender = -1;
    NetworkViewID viewID;
};

// Links the peer's network simulator can stand in for (SetSimulation).
enum NetworkSimulation
{
    kNoSimulation = 0,
    kBroadband = 1,
    kDSL = 2,
    kISDN = 3,
    kDialUp = 4,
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
    NetworkManager();
    virtual ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    virtual int InitializeServer(int connections, unsigned short listenPort, bool useNat);
    // This player's peer has no encryption: refused while the peer runs, else logged as missing.
    virtual void InitializeSecurity();
    virtual int Connect(const std::string& ip, int remotePort, int listenPort, const std::string& password);
    virtual int Connect(const std::vector<std::string>& ips, int remotePort, int listenPort,
                        const std::string& password);
    virtual int Connect(RakNetGUID guid, int listenPort, const std::string& password);
    virtual void Disconnect(int timeout, bool resetParameters);
    virtual void CloseConnection(int player, bool sendDisconnectionNotification);

    // A new allocated identifier; a client asks the server for more batches as its reserve runs low
    // and gets the unassigned identifier (with an error) while it has none.
    virtual NetworkViewID AllocateViewID();
    virtual bool WasViewIdAllocatedByMe(const NetworkViewID& id) { return GetNetworkViewIDOwner(id) == m_PlayerID; }
    // The player that owns the view identifier; -1 when none does.
    virtual int GetNetworkViewIDOwner(const NetworkViewID& id);
    // The first view with the identifier, synchronised views first; null (with an error, once per
    // identifier) when none has it.
    virtual NetworkView* ViewIDToNetworkView(const NetworkViewID& id);
    // Creates a copy of a listed prefab (a game object or one of its components) on every peer, now
    // here and later on players who join: its network views get fresh identifiers of this player.
    // Null (logged) while not connected or for a prefab that is not listed.
    virtual Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, unsigned group);
    // Creates the copy an instantiation's payload describes; null (logged) for a payload that does not
    // name a listed prefab or lies about its contents.
    Object* NetworkInstantiateImpl(const uint8_t* payload, size_t size, const SystemAddress& sender, uint64_t timeMs);
    // The prefabs that may be instantiated over the network, by asset GUID.
    void SetAssetToPrefab(const std::map<TavloGUID, int>& prefabInstanceIDs);
    // Destroys the game object of the view here and asks the other peers to do the same: a server
    // tells every client, a client asks the server, which destroys and passes it on only for a view
    // that client owns.
    virtual void DestroyDelayed(const NetworkViewID& id);
    // Destroys every object whose view identifier the player owns; a client may name only itself.
    virtual void DestroyPlayerObjects(int player);
    // The scene identifier one above the highest one among the views (level prefix 0).
    NetworkViewID AllocateSceneViewID();
    // The identifier when it is a scene identifier other than 0 that no other view has, else a fresh
    // one (logged).
    NetworkViewID ValidateSceneViewID(const NetworkView& view, const NetworkViewID& id);
    // Removes buffered calls (a server's own buffer; player -1 and the unassigned view match any).
    virtual void RemoveRPCs(int player, const NetworkViewID& id, unsigned channelMask);
    virtual void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    virtual void SetMessageQueueRunning(bool run) { m_MessageQueueRunning = run; }
    virtual void SetReceivingGroupEnabled(int player, int group, bool enabled);
    virtual void SetSendingGroupEnabled(int group, bool enabled);
    virtual void SetSendingGroupEnabled(int player, int group, bool enabled);
    virtual void SetIncomingPassword(const std::string& password);
    virtual std::string GetIncomingPassword() { return m_IncomingPassword.Get(); }
    bool IsPasswordProtected() const { return !m_IncomingPassword.Get().empty(); }
    virtual void SetDebugLevel(int level) { m_DebugLevel = level; }
    virtual int GetDebugLevel() { return m_DebugLevel; }
    virtual void SetUseNat(bool enabled);
    virtual bool GetUseNat() { return m_UseNat; }
    // The incoming connection limit, handed to the peer; -1 means as many as are connected now.
    virtual void SetMaxConnections(int connections);
    virtual int GetMaxConnections() { return m_MaxConnections; }
    // The connection test's result (the codes of ConnectionTester): the cached one unless a new
    // test is forced; the tester is made on first use.
    virtual int TestConnection(bool natTest, bool forceTest);
    // Sets the tester's address (and port), aborting a running test: the result is -1 again.
    virtual void SetConnTesterAddress(const SystemAddress& address);
    // Switches to another facilitator: the connection to the current one is closed and, while the
    // peer was connected to it, one to the new one is opened.
    void SwapFacilitatorID(const SystemAddress& newFacilitator);
    // While running as server, disconnection notices from this address and from the previous
    // facilitator are ignored.
    void SetOldMasterServerAddress(const SystemAddress& address) { m_OldMasterServerAddress = address; }
    const SystemAddress& GetPreviousFacilitatorAddress() const { return m_OldFacilitatorAddress; }
    ConnectionTester* GetConnectionTester() { return m_ConnectionTester.get(); }
    // The application quits: the session ends and the services' settings go back to their defaults,
    // the tester with its result and address. Only while the input manager's quit flags are set (a
    // quit that a script cancelled changes nothing).
    void NetworkOnApplicationQuit();
    // With resolve, an unset facilitator becomes the default endpoint: the master server's address
    // on the facilitator port.
    virtual SystemAddress& GetFacilitatorAddress(bool resolve);
    // An unset address (IPv4 part 0) is looked up from its service's default host; logged when that fails.
    void ResolveFacilitatorAddress();
    void ResolveProxyAddress();
    // The port the proxy server reserved for this server; 0 while there is none.
    uint16_t GetRelayPort() const { return m_RelayPort; }
    const RakNetGUID& GetNatTargetGUID() const { return m_NatTargetGUID; }

    // The wire forms of the proxy messages: an address is the four bytes of its IPv4 part as stored
    // (network order) with every bit inverted, then its port (u16); a request carries the server,
    // the password (when set: u64 length and the bytes) and the NAT flag. Reading checks every
    // length against what arrived and the password against kMaxProxyPasswordLength before anything
    // is sized.
    static void WriteSystemAddress(BitstreamPacker& out, const SystemAddress& address);
    static bool ReadSystemAddress(BitstreamPacker& in, SystemAddress& address);
    static std::vector<uint8_t> MakeProxyClientInit(const SystemAddress& server, const std::string& password,
                                                    bool useNat);
    // False for a message that is not a whole request (the identifier byte first).
    static bool ReadProxyClientInit(const uint8_t* data, size_t size, ProxyClientInitRequest& request);

    // Player -2 names the proxy server on a server behind one: its IPv4 address, the relay port it
    // reserved and its GUID.
    static const int kProxyPlayerID = -2;
    virtual std::string GetIPAddress(int player);
    virtual int GetPort(int player);
    virtual std::string GetGUID(int player);
    virtual std::string GetExternalIP();
    virtual int GetExternalPort();
    // This peer's own port; 0 while it is not active.
    virtual int GetPort();
    virtual std::string GetGUID();
    virtual int GetPlayerID() { return m_PlayerID; }
    virtual bool IsClient() { return GetPeerType() == kClient; }
    virtual bool IsServer() { return GetPeerType() == kServer; }
    virtual int GetPeerType() { return m_PeerType; }
    virtual int GetLastPing(int player);
    virtual int GetAveragePing(int player) { return GetLastPing(player); }
    virtual double GetTime();
    // The clock that stamps sent state and calls: the peer's clock in milliseconds. The peer turns
    // the stamps it receives into this clock, so a received stamp compares with GetTime.
    virtual uint64_t GetTimestamp() { return m_Peer.GetLocalTime(); }
    virtual int GetConnectionCount() { return int(m_Players.size()); }
    // The transport's counters as text: on a client those of the connection to the server, on a
    // server those of the player at that position of the table, after a line "Player <position>".
    // Empty when there are none, or while neither server nor client.
    std::string GetStats(int position);
    // Puts the peer's traffic through a simulated link (send rate in bits per second, extra ping,
    // ping variance): broadband 1000000/20/0, DSL 700000/40/0, ISDN 128000/60/0, dial-up
    // 56000/150/100; anything else switches the simulation off.
    void SetSimulation(NetworkSimulation simulation);
    // Writes GetConnectionCount player indices.
    virtual void GetConnections(int32_t* players);

    // A script method that carries the RPC attribute: its calls run the view-call handler on the
    // peer of every manager, from its next update or its making (a call of a name no script declared
    // reaches no function and is logged). The engine's own call names ("__RPC…") and names a call
    // cannot carry are refused. Any thread (script classes may be cached while loading).
    static void RegisterScriptRPC(const char* name);
    static bool IsScriptRPCRegistered(const std::string& name);

    // Once per frame: takes and dispatches what arrived, then sends the synchronised views' state at
    // the send rate.
    void NetworkUpdate();
    // Dispatches one packet as NetworkUpdate does (the first byte is its identifier).
    void ProcessPacket(const Packet& packet);

    // The views this manager knows, in three lists: synchronised and non-synchronised views (an
    // enabled view joins one by its mode when it is added to its manager; adding moves it to the
    // end of that list, out of the other) and every loaded view. Removing takes a view off the
    // first two lists, RemoveAllNetworkView off the third.
    void AddNetworkView(NetworkView& view);
    void AddNonSyncNetworkView(NetworkView& view);
    void AddAllNetworkView(NetworkView& view);
    void RemoveNetworkView(NetworkView& view);
    void RemoveAllNetworkView(NetworkView& view);
    // The view's identifier; the empty one for none.
    NetworkViewID NetworkViewToViewID(const NetworkView* view) const;
    // Whether the player owns the identifier.
    bool WasViewIdAllocatedByPlayer(const NetworkViewID& id, int player);
    // Whether calls and state of the group may be sent (the manager's own switch).
    bool MaySend(unsigned group) const { return (m_SendingGroups & (1u << (group % 32))) != 0; }
    const PlayerTable* GetPlayerEntry(int player) const;
    const PlayerTable* GetPlayerEntry(const SystemAddress& address) const;
    int GetIndexFromSystemAddress(const SystemAddress& address) const;
    // The player's address; the unassigned address for a player not connected.
    SystemAddress GetSystemAddressFromIndex(int player) const;
    // How many init indices connections have taken (free ones included).
    size_t GetInitIndexCount() const { return m_InitIndices.size(); }
    // A copy of the whole player table, in the order of connection.
    std::vector<PlayerTable> GetPlayerAddresses() const { return m_Players; }
    // The table itself; valid until a player joins or leaves.
    const std::vector<PlayerTable>& GetPlayers() const { return m_Players; }
    // The player's own switches for the group (taken modulo 32); false for an address with no player,
    // which sending logs as information.
    bool MaySendToPlayer(const SystemAddress& address, unsigned group) const;
    bool MayReceiveFromPlayer(const SystemAddress& address, unsigned group) const;
    // This peer's own internal address (unassigned while the peer is not active).
    SystemAddress GetPlayerAddress() const;
    // This peer's own internal IPv4 address without port; empty while the peer is not active.
    std::string GetIPAddress();
    // Sends a view's call: the data block is the view's own (view identifier, mode, parameters).
    void PerformRPC(const std::string& name, int mode, const std::vector<uint8_t>& block, const NetworkViewID& id,
                    unsigned group);
    void PerformRPCSpecificTarget(const std::string& name, const PlayerTable& target, const std::vector<uint8_t>& block,
                                  unsigned group);
    // The server's relay of a call it received, before it runs here: to the other clients for calls to
    // others or all, and into the buffer when buffered (under the sender's player ID, -1 when unknown).
    void PeformRPCRelayAll(const std::string& name, int mode, const NetworkViewID& id, unsigned group,
                           uint64_t timestamp, const SystemAddress& sender, const std::vector<uint8_t>& block);
    // The server's relay of a client's call for one other player; the group switches are not consulted.
    void PerformRPCRelaySpecific(const std::string& name, const std::vector<uint8_t>& block, int target);
    // Appends to the RPC buffer. Each sender keeps at most kMaxBufferedRPCsPerPlayer calls and
    // kMaxBufferedRPCBytesPerPlayer bytes: the sender's oldest make way (warned once per sender and
    // session); a single call larger than the share is not buffered.
    void AddRPC(const std::string& name, int sender, const NetworkViewID& id, unsigned group,
                const std::vector<uint8_t>& block);
    static constexpr size_t kMaxBufferedRPCsPerPlayer = 4096;
    static constexpr size_t kMaxBufferedRPCBytesPerPlayer = 4u << 20;
    size_t GetBufferedRPCCount() const { return m_RPCBuffer.size(); }
    // The buffered calls' names and senders, in buffer order.
    std::vector<std::pair<std::string, int>> GetBufferedRPCs() const;
    // Registers a handler of calls of the name on this manager's peer.
    void RegisterRPC(const char* name, RPCFunction handler);
    RakPeer& GetPeer() { return m_Peer; }
    SystemAddress GetServerAddress() const { return m_ServerAddress; }

    // Logging of the whole layer, by the debug level: errors and warnings at 0 and above, information
    // at 1 and above, the rest at 2 and above; a negative level silences all four.
    void NetworkError(int instanceID, const std::string& text) const;
    void NetworkWarning(int instanceID, const std::string& text) const;
    void NetworkInfo(int instanceID, const std::string& text) const;
    void NetworkLog(int instanceID, const std::string& text) const;

protected:
    // Tells every object of a connection event; tests record it instead.
    virtual void SendToAllNetworkViews(const MessageIdentifier& message, int argument);

public:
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
    static const uint16_t kDefaultConnTesterPort = 10737;
    // Address 0: the default host is resolved on first use.
    SystemAddress m_ConnTesterAddress{0, kDefaultConnTesterPort};
    static const uint16_t kDefaultProxyPort = 10746;
    SystemAddress m_ProxyAddress{0, kDefaultProxyPort};
    bool m_UseProxy = false;
    SecretText m_ProxyPassword;
    int m_LevelPrefix = 0;

private:
    // A view sends its state through the manager's engine-message path.
    friend class NetworkView;
    struct BufferedRPC
    {
        std::string name;
        NetworkViewID viewID;
        int sender = -1;
        unsigned group = 0;
        std::vector<uint8_t> block;
    };

    bool StartPeer(unsigned short connections, unsigned short port);
    int ConnectStep(const std::string& ip, int remotePort, const std::string& password);
    void MsgClientInit(const Packet& packet);
    void MsgStateUpdate(const Packet& packet);
    void MsgClientDidDisconnect(const SystemAddress& address);
    void ClientConnectionDisconnected(int reason);
    bool NamesTheProxy(int player) const;
    void ConnectionAccepted(const SystemAddress& sender);
    void ConnectionClosed(uint8_t id, const SystemAddress& sender);
    void MsgRelayed(const Packet& packet);
    // The proxy hands messages on as they are, and neither end of a relayed route knows the other's
    // clock: a stamp inside the proxy's wrappers is in the proxy's clock, which each end knows. The
    // wrapped message starts at the offset; a stamp passes unchanged while the proxy's clock is unknown.
    void StampInProxyClock(std::vector<uint8_t>& wrapped, size_t at) const;
    void StampFromProxyClock(std::vector<uint8_t>& wrapped, size_t at) const;
    void MsgProxyServerInit(const Packet& packet);
    void MsgNatPunchthrough(uint8_t id, const Packet& packet);
    // Sends an engine message to a server's player: wrapped for the proxy when the player is relayed.
    bool SendToPlayer(const std::vector<uint8_t>& message, const PlayerTable& player);
    // Sends an engine message to an address through the proxy when the route goes through it: a
    // server's message for a relayed player in ProxyToClient, a proxied client's message for its
    // server in ProxyToServer; otherwise directly.
    bool SendEngineMessage(const std::vector<uint8_t>& message, const SystemAddress& to,
                           PacketReliability reliability = RELIABLE_ORDERED);
    void MsgNewConnection(const Packet& packet, const SystemAddress& proxiedClient, const uint8_t* body, size_t size);
    void ConnectionAttemptFailed(int reason, const std::string& text);
    void HandleRPC(const RPCParameters& parameters);
    void ReceiveViewRPC(const RPCParameters& parameters);
    // To every player of the table but the excluded address that takes the group and is not leaving;
    // relayed players through the proxy. Time stamp null: none.
    void BroadcastRPC(const std::string& name, const std::vector<uint8_t>& block, const SystemAddress& excluded,
                      const uint64_t* timestamp, unsigned group);
    bool SendRPCTo(const std::string& name, const std::vector<uint8_t>& block, const SystemAddress& to,
                   const uint64_t* timestamp);
    // A call through the proxy: ProxyToServer (for the server) or ProxyToClient (naming the final target).
    bool SendProxiedRPC(const std::string& name, const std::vector<uint8_t>& block, uint8_t proxyType,
                        const SystemAddress& finalTarget, const uint64_t* timestamp);
    void SendRPCBuffer(const PlayerTable& player);
    void SendStates();
    // Registers the script call names that arrived since the last time (main thread).
    void RegisterNewScriptRPCs();
    int GetValidInitIndex();
    PlayerTable* FindPlayer(const SystemAddress& address);
    PlayerTable* FindPlayer(int player);
    static void EngineRPC(RPCParameters* parameters, void* context);
    static void NetworkViewRPCCallScript(RPCParameters* parameters, void* context);
    void ReceiveDestroy(const RPCParameters& parameters);
    void ReceiveInstantiate(const RPCParameters& parameters);
    // Destroys the view's game object (the view alone when it has none).
    void DestroyViewObject(NetworkView& view);
    void AdoptView(NetworkView& view);
    void ForgetView(NetworkView& view);
    void ReleaseIfUnlisted(NetworkView& view);
    NetworkView* FindView(const NetworkViewID& id) const;

    RakPeer m_Peer;
    int m_PeerType = kDisconnected;
    int m_PlayerID = -1;
    int m_LastPlayerID = 0;
    uint32_t m_SendingGroups = 0;
    SystemAddress m_ServerAddress;
    double m_LastSendTime = -1;
    std::vector<PlayerTable> m_Players;
    std::vector<bool> m_InitIndices;
    std::vector<NetworkView*> m_Views;
    std::vector<NetworkView*> m_NonSyncViews;
    std::vector<NetworkView*> m_AllViews;
    // Identifiers whose failed lookup was logged (bounded: a hostile peer can name many).
    std::set<NetworkViewID> m_MissedViewIDs;
    static const size_t kMaxMissedViewIDs = 1024;
    // A list: the oldest calls of one sender leave from anywhere in it.
    std::list<BufferedRPC> m_RPCBuffer;
    struct BufferShare
    {
        size_t calls = 0;
        size_t bytes = 0;
        bool warned = false;
    };
    std::map<int, BufferShare> m_BufferShares;
    SecretText m_ConnectPassword;
    bool m_PingConnectPending = false;
    double m_PingConnectStart = 0;
    SystemAddress m_FacilitatorAddress;
    SystemAddress m_OldFacilitatorAddress;
    SystemAddress m_OldMasterServerAddress;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int m_ConnTesterStatus = -1;
    std::map<TavloGUID, int> m_AssetToPrefab;
    std::map<int, TavloGUID> m_PrefabToAsset;
    SecretText m_IncomingPassword;
    int m_DebugLevel = 0;
    bool m_UseNat = false;
    NatPunchthroughClient m_NatPunchthrough;
    RakNetGUID m_NatTargetGUID;
    uint16_t m_RelayPort = 0;
    int m_MaxConnections = 0;
    uint64_t m_ScriptRPCGeneration = 0;
};

// The installed manager, else the one without a transport.
NetworkManager& GetNetworkManager();
// The installed manager, or null.
NetworkManager* GetNetworkManagerPtr();
// Installs a manager (not owned); null goes back to the one without a transport.
void SetNetworkManager(NetworkManager* manager);

// The network settings a game stores (persistent class 149, "NetworkManager"): the debug level, the
// send rate and the prefabs that may be instantiated over the network, by asset GUID. Loading them
// hands them to the installed manager (GetNetworkManager); a send rate that is not a positive number
// and a prefab entry without an object are refused, each with one error.
class NetworkManagerSettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(NetworkManagerSettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    NetworkManagerSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    ~NetworkManagerSettings() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Hands the stored settings to a manager.
    void ApplyTo(NetworkManager& manager) const;
    // Stored in the network manager's slot, these settings stand for the layer's manager in the
    // player loop and at quit.
    void NetworkUpdate() override;
    void NetworkOnApplicationQuit() override;

    int m_DebugLevel = 0;
    float m_Sendrate = 15.0f;
    std::map<TavloGUID, PPtr<GameObject>> m_AssetToPrefab;
};

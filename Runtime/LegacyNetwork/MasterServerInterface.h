#pragma once
// The master-server client of the legacy multiplayer layer: a running server registers itself in
// the master server's table of its game type and keeps its row up to date; clients fetch the rows
// of a game type as a host list. The master server is a remote peer speaking the lightweight
// database's messages (Kits/RakNet/LightweightDatabaseClient.h) and three of its own (200-202).
//
// Registration and host updates travel over the network manager's peer (packets from the master
// server's address reach ProcessPacket from the manager's update); host-list queries travel over a
// peer of this interface's own, pumped by NetworkUpdate. Outcomes reach every object as the script
// messages "OnFailedToConnectToMasterServer" (a NetworkConnectionError), "OnDisconnectedFromMasterServer"
// and "OnMasterServerEvent".
//
// Everything the master server sends is outside input: a query reply is read by TableSerializer,
// which checks every count and length against the bytes that arrived; its rows are checked cell by
// cell before a host is made of them. Main thread only.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Kits/RakNet/LightweightDatabaseClient.h"
#include "Kits/RakNet/RakNetTypes.h"

class NetworkManager;
class RakPeer;
struct MessageIdentifier;
struct Packet;

// The master server's own messages (the first byte).
enum MasterServerMessage : uint8_t
{
    // u32 row identifier
    kMasterServerRowIdentifier = 200,
    // The new master-server address and the new facilitator address, each as the complemented
    // IPv4 address (4 bytes, network order) and the big-endian port.
    kMasterServerRedirect = 201,
    // i32 length n, then n bytes of text
    kMasterServerText = 202,
};

// What OnMasterServerEvent carries.
enum MasterServerEvent
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

struct HostData
{
    int32_t useNat = 0;
    std::string gameType;
    std::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> IP;
    int32_t port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface
{
public:
    // The host record's columns, in the order the master server receives them.
    enum HostColumn
    {
        kColumnNat,
        kColumnGameName,
        kColumnConnectedPlayers,
        kColumnPlayerLimit,
        kColumnPasswordProtected,
        kColumnIPAddress,
        kColumnPort,
        kColumnComment,
        kHostColumnCount
    };
    static const char* const kColumnNames[kHostColumnCount];
    static const uint16_t kDefaultMasterServerPort = 23466;

    MasterServerInterface();
    virtual ~MasterServerInterface();
    MasterServerInterface(const MasterServerInterface&) = delete;
    MasterServerInterface& operator=(const MasterServerInterface&) = delete;

    // Address 0 means not set: the default host is resolved on first use.
    SystemAddress& GetMasterServerAddress() { return m_MasterServerAddress; }

    // Registers this running server in the table of the game type; results come as script messages.
    // Ignored while a registration is pending or within 2 seconds of the last host update.
    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    // Removes this host's row (when the manager's peer is connected to the master server) and
    // forgets the registration.
    void UnregisterHost();
    // Asks for every row of the game type's table; without an argument, of the stored game type.
    void QueryHostList(const std::string& gameType);
    void QueryHostList() { QueryHostList(m_GameType); }
    // A copy of the current host list.
    std::vector<HostData> PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    void SetHostList(const std::vector<HostData>& hosts) { m_HostList = hosts; }
    // Sends the host record again when something in it changed.
    void SendHostUpdate();
    // Rebuilds the host record from the network manager's state; true when it changed.
    bool PopulateUpdate(const std::string& gameName, const std::string& comment);
    bool PopulateUpdate() { return PopulateUpdate(m_GameName, m_Comment); }
    // One packet from the master server, from either peer.
    void ProcessPacket(const Packet& packet);
    // A redirect (201): switches master server and facilitator; false (logged, nothing changed) for a
    // message too short to hold both addresses.
    bool HandleRedirect(const Packet& packet, NetworkManager& manager);
    // Shuts the query peer down and detaches the query client.
    void Disconnect();
    void ResetHostState();
    // Once a frame: periodic host updates, and the query peer's packets.
    void NetworkUpdate();
    void NetworkOnApplicationQuit();
    // Destroys the query peer; NetworkUpdate does nothing after it.
    void MainThreadCleanup();

    void ResolveMasterServerAddress();
    void ClientConnect();
    void ServerConnect();
    // True when the manager's peer is connected to the master server; otherwise starts connecting.
    bool CheckServerConnection();

    const std::string& GetQueriedGameType() const { return m_GameType; }
    const std::string& GetGameName() const { return m_GameName; }
    const std::string& GetComment() const { return m_Comment; }
    bool IsRegistered() const { return m_Registered; }
    bool IsRegistrationPending() const { return m_PendingRegister; }
    bool IsQueryPending() const { return m_PendingQuery; }
    int32_t GetRowIdentifier() const { return m_RowID; }
    const DatabaseCellUpdate* GetHostRecord() const { return m_HostRecord; }
    RakPeer* GetQueryPeer() { return m_QueryPeer; }

    int32_t m_UpdateRate = 10;
    bool m_IsDedicatedServer = false;

    // The row updates' and queries' protocol version.
    static const uint8_t kProtocolVersion[3];

    // Test seam: the clock in seconds; null restores time().
    using Clock = time_t (*)();
    static void SetClockForTests(Clock clock);

protected:
    // Tells every object; tests record it instead.
    virtual void SendToAllNetworkViews(const MessageIdentifier& message, int argument);

private:
    static time_t ClockSeconds();
    // RegisterHost past its two-second rule; also how a pending registration resumes.
    void StartRegistration(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void ProcessQueryReply(const Packet& packet);
    void ConnectionAccepted(const Packet& packet);
    void SendRowUpdate(bool withRowId);
    void ClearHostRecord();

    RakPeer* m_QueryPeer = nullptr;
    LightweightDatabaseClient m_QueryClient;
    std::unique_ptr<LightweightDatabaseClient> m_RegistrationClient;
    bool m_PendingRegister = false;
    bool m_PendingQuery = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_RowID = -1;
    bool m_Registered = false;
    time_t m_LastHostUpdateTime = 0;
    SystemAddress m_MasterServerAddress{0, kDefaultMasterServerPort};
    DatabaseCellUpdate m_HostRecord[kHostColumnCount];
    time_t m_LastQueryTime = 0;
    // Only a change of the local addresses to none is logged, not every update that finds none.
    bool m_ReportedNoAddress = false;
};

// The installed interface, else the layer's own.
MasterServerInterface& GetMasterServerInterface();
MasterServerInterface* GetMasterServerInterfacePtr();
// Installs an interface (not owned); null goes back to the layer's own.
void SetMasterServerInterface(MasterServerInterface* master);

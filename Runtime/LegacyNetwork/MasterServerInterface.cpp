/*
 * Registers a running game in a master server's table and fetches lists of other games from it.
 * Registration goes through the network manager's own peer, queries through m_QueryPeer, which is
 * started on demand and shut down when idle. Connecting takes time, so a request made while
 * unconnected sets m_PendingRegister or m_PendingQuery, and ConnectionAccepted resumes it from the
 * saved strings. NetworkUpdate has to run regularly: it sends changed host rows and passes the
 * query peer's packets to ProcessPacket. Both jobs share m_MasterServerAddress and m_GameType.
 */
#include "Runtime/LegacyNetwork/MasterServerInterface.h"

#include <cmath>
#include <cstring>

#include "Kits/RakNet/DatabaseStream.h"
#include "Kits/RakNet/RakPeer.h"
#include "Kits/RakNet/TableSerializer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/LegacyNetwork/NetworkManager.h"
#include "Runtime/LegacyNetwork/NetworkUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"

// The order is a contract: the constructor pairs each name with the type at the same index of
// kColumnTypes, and PopulateUpdate fills the cells through the matching kColumn indices.
const char* const MasterServerInterface::kColumnNames[kHostColumnCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
const uint8_t MasterServerInterface::kProtocolVersion[3] = {2, 0, 0};

namespace
{
using Table = DataStructures::Table;

// The address column is BINARY because it holds fixed-size slots with zero bytes in them, which a
// STRING cell would end at.
const Table::ColumnType kColumnTypes[MasterServerInterface::kHostColumnCount] = {
    Table::NUMERIC, Table::STRING, Table::NUMERIC, Table::NUMERIC,
    Table::NUMERIC, Table::BINARY, Table::NUMERIC, Table::STRING};

// The cells of a reply row that this client reads; the ones before are the master server's own.
enum ReplyCell
{
    // From here the cells follow the order of kColumnNames, shifted by 4: the port is column 6 and
    // so reply cell 10.
    kReplyNat = 4,
    kReplyGameName = 5,
    kReplyConnectedPlayers = 6,
    kReplyPlayerLimit = 7,
    kReplyPasswordProtected = 8,
    kReplyIPAddress = 9,
    kReplyPort = 10,
    kReplyComment = 11,
    kReplyGUID = 12,
    // The least number of cells a row needs before ProcessQueryReply indexes it; longer rows are
    // accepted.
    kReplyCellCount = 13,
};

// Null selects time(). One clock drives the two-second registration limit, the update interval and
// the idle shutdown of the query peer.
MasterServerInterface::Clock s_MasterServerClock = nullptr;
// Not owned: whoever installs an instance keeps it alive until another one or null is set.
MasterServerInterface* s_InstalledMasterServer = nullptr;

// A connect call's attempts, as the library is asked for them (12 attempts 500 ms apart is the peer's own).
bool ConnectToMasterServer(RakPeer& peer, const SystemAddress& to)
{
    return peer.Connect(to.ToString(false).c_str(), to.port, nullptr, 0);
}

// A numeric cell as an int32: the master server's value, so NaN and out-of-range values are pinned
// before the conversion.
int32_t NumericCellToInt(const Table::Cell& cell)
{
    const double value = cell.isEmpty ? 0.0 : cell.i;
    // Infinities give 0 as well, not the nearest limit.
    if (!std::isfinite(value))
        return 0;
    // Converting a double outside the int32 range is undefined, so 3e9 has to become 2147483647
    // here. Values in between are cut towards zero: 3.9 gives 3.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

bool CellHasBytes(const Table::Cell& cell)
{
    return !cell.isEmpty && !cell.c.empty();
}

// Reads six bytes, which the caller must have checked are there: four address bytes, each
// complemented, then a big-endian port. F5 FF FF FE 1F 90 gives the address bytes 0A 00 00 01 and
// port 0x1F90, which is 8080.
SystemAddress ReadRedirectAddress(const uint8_t* at)
{
    SystemAddress address;
    uint32_t complemented = 0;
    memcpy(&complemented, at, 4);
    // The complement works on each byte alone, so the address stays in network order whatever the
    // byte order of this machine.
    address.binaryAddress = ~complemented;
    address.port = uint16_t((at[4] << 8) | at[5]);
    return address;
}
} // namespace

MasterServerInterface::MasterServerInterface()
    : m_QueryPeer(RakNetworkFactory::GetRakPeerInterface()),
      m_RegistrationClient(std::make_unique<LightweightDatabaseClient>())
{
    // Names and types are set once for the lifetime of the object; ClearHostRecord later empties
    // only the values.
    for (int i = 0; i < kHostColumnCount; ++i)
    {
        m_HostRecord[i].columnName = kColumnNames[i];
        m_HostRecord[i].columnType = kColumnTypes[i];
    }
    // Starts the idle count of NetworkUpdate now, as if a query had just been made.
    m_LastQueryTime = ClockSeconds();
}

MasterServerInterface::~MasterServerInterface()
{
    MainThreadCleanup();
}

// Ends the use of the query peer for good. The null pointer left behind makes a second call, such
// as the destructor's, do nothing, and it is what the other methods test before they touch the
// peer.
void MasterServerInterface::MainThreadCleanup()
{
    if (m_QueryPeer == nullptr)
        return;
    // m_QueryClient is a member, not the peer's property, so the peer has to let go of it before
    // it is destroyed.
    m_QueryPeer->DetachPlugin(&m_QueryClient);
    RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
    m_QueryPeer = nullptr;
}

void MasterServerInterface::SetClockForTests(Clock clock)
{
    s_MasterServerClock = clock;
}

time_t MasterServerInterface::ClockSeconds()
{
    return s_MasterServerClock != nullptr ? s_MasterServerClock() : time(nullptr);
}

// The leading :: in the body selects the free function; without it this method would call itself.
void MasterServerInterface::SendToAllNetworkViews(const MessageIdentifier& message, int argument)
{
    ::SendToAllNetworkViews(message, argument);
}

// Runs ahead of each use of the address for a connection. ServerConnect doesn't call it and relies
// on CheckServerConnection having done so.
void MasterServerInterface::ResolveMasterServerAddress()
{
    ResolveAddress(m_MasterServerAddress, kDefaultMasterServerHost, kDefaultMasterServerHost,
                   "Cannot resolve master server address, you must be connected to the internet before using it or "
                   "set the address to something accessible to you.");
}

// ---- connections

void MasterServerInterface::ClientConnect()
{
    ResolveMasterServerAddress();
    if (m_QueryPeer == nullptr)
        return;
    // A peer that still runs refuses to start again; it is used as it is.
    if (m_QueryPeer->IsActive() || !m_QueryPeer->Startup(1, 0))
        SendToAllNetworkViews(MessageIdentifier::kMasterServerConnectionAttemptFailed, kCreateSocketOrThreadFailure);
    // Disconnect detaches the query client, so each connect attaches it again, before the
    // connection that will carry its replies is asked for.
    m_QueryPeer->AttachPlugin(&m_QueryClient);
    if (ConnectToMasterServer(*m_QueryPeer, m_MasterServerAddress))
        return;
    // The peer is started for a single connection, so a count of 1 or more means that the slot is
    // taken. That case is only logged; the other one is also reported to the network views.
    if (m_QueryPeer->GetConnectionCount() >= 1)
        ErrorString("Internal error while connecting to master server. Too many connected peers.");
    else
    {
        ErrorString("Internal error while attempting to connect to master server.");
        SendToAllNetworkViews(MessageIdentifier::kMasterServerConnectionAttemptFailed, kIncorrectParameters);
    }
}

// Starts connecting on the game's own peer and returns at once. The outcome arrives later as a
// packet, and the registration goes on from there.
void MasterServerInterface::ServerConnect()
{
    NetworkManager& manager = GetNetworkManager();
    if (!ConnectToMasterServer(manager.GetPeer(), m_MasterServerAddress))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        SendToAllNetworkViews(MessageIdentifier::kMasterServerConnectionAttemptFailed, kInternalDirectConnectFailed);
    }
    manager.NetworkInfo(0, Format("Attempting to connect to master server at %s:%d",
                                  m_MasterServerAddress.ToString(false).c_str(), int(m_MasterServerAddress.port)));
    // Makes ConnectionAccepted call StartRegistration with the saved strings. Until then
    // RegisterHost ignores new calls and NetworkUpdate sends no updates, so attempts don't pile
    // up.
    m_PendingRegister = true;
}

// True means that a row can be sent right now. False means that a connection attempt was just
// begun, and the caller must stop: ConnectionAccepted will do the registration.
bool MasterServerInterface::CheckServerConnection()
{
    ResolveMasterServerAddress();
    RakPeer& peer = GetNetworkManager().GetPeer();
    if (peer.IsActive() && peer.IsConnected(m_MasterServerAddress))
        return true;
    ServerConnect();
    return false;
}

void MasterServerInterface::Disconnect()
{
    if (m_QueryPeer == nullptr)
        return;
    // The peer gets up to 200 ms to send what is still queued, such as the disconnection notice.
    m_QueryPeer->Shutdown(200);
    m_QueryPeer->DetachPlugin(&m_QueryClient);
}

// Forgets how far the registration got but keeps the game type, name and comment, which
// SendHostUpdate and ConnectionAccepted need to register the same game again.
void MasterServerInterface::ResetHostState()
{
    m_PendingRegister = false;
    m_Registered = false;
}

// ---- registration

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    // The entry for new requests, limited in rate. After a send at second 100, calls at 100 and
    // 101 are dropped without an error or event, and one at 102 goes through.
    const time_t now = ClockSeconds();
    if (m_PendingRegister || m_LastHostUpdateTime > now - 2)
        return;
    StartRegistration(gameType, gameName, comment);
}

// Does the registration without the rate limit, for RegisterHost and for ConnectionAccepted. It
// may run twice for one request: the first pass saves the strings and starts the connection, the
// second finds it connected and sends the row.
void MasterServerInterface::StartRegistration(const std::string& gameType, const std::string& gameName,
                                              const std::string& comment)
{
    NetworkManager& manager = GetNetworkManager();
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        return SendToAllNetworkViews(MessageIdentifier::kMasterServerEvent, kRegistrationFailedGameType);
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        return SendToAllNetworkViews(MessageIdentifier::kMasterServerEvent, kRegistrationFailedGameName);
    }
    // Port 0 is taken to mean that no server is running, so there would be nothing for players to
    // connect to.
    if (manager.GetPort() == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        return SendToAllNetworkViews(MessageIdentifier::kMasterServerEvent, kRegistrationFailedNoServer);
    }
    // Saved before the connection check, because on the early return below these fields are the
    // only record of the request.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    // The row is sent through the game's own peer, so the client has to be plugged into that one
    // and not into the query peer.
    manager.GetPeer().AttachPlugin(m_RegistrationClient.get());
    if (!CheckServerConnection())
        return;
    // A registration is always sent, changed or not.
    PopulateUpdate();
    m_LastHostUpdateTime = ClockSeconds();
    SendRowUpdate(false);
    const bool nat = m_HostRecord[kColumnNat].cellValue.i != 0;
    manager.NetworkLog(
        0, Format("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, "
                  "\"%s\"",
                  nat ? "" : "non-", m_GameName.c_str(), int(m_HostRecord[kColumnConnectedPlayers].cellValue.i),
                  int(m_HostRecord[kColumnPlayerLimit].cellValue.i),
                  m_HostRecord[kColumnPasswordProtected].cellValue.i != 0 ? "password protected"
                                                                          : "not password protected",
                  m_Comment.c_str()));
    // Set on sending, without waiting for the row identifier. It turns on the periodic updates in
    // NetworkUpdate and stops the idle shutdown of the query peer.
    m_Registered = true;
}

// Sends the whole record under the current game type. Without a row identifier the server is asked
// to update or add a row and gets 0 in its place; withRowId is for callers that know m_RowID is
// not -1.
void MasterServerInterface::SendRowUpdate(bool withRowId)
{
    m_RegistrationClient->UpdateRow(kProtocolVersion, m_GameType.c_str(), nullptr, RUM_UPDATE_OR_ADD_ROW, withRowId,
                                    withRowId ? uint32_t(m_RowID) : 0, m_HostRecord, kHostColumnCount,
                                    m_MasterServerAddress, false);
}

void MasterServerInterface::ClearHostRecord()
{
    for (DatabaseCellUpdate& cell : m_HostRecord)
        cell.cellValue.Clear();
}

// Brings m_HostRecord up to date with the network manager and returns whether anything changed.
// SendHostUpdate sends only on true; StartRegistration ignores the result.
bool MasterServerInterface::PopulateUpdate(const std::string& gameName, const std::string& comment)
{
    NetworkManager& manager = GetNetworkManager();
    LocalIPList addresses;
    const int count = GetIPs(addresses);
    // Logged once per outage: the flag below is cleared as soon as an address turns up, so a later
    // loss is reported again.
    if (count == 0 && !m_ReportedNoAddress)
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    m_ReportedNoAddress = count == 0;
    const size_t addressBytes = size_t(count) * kLocalIPSlotSize;

    // A host that is not dedicated plays too and counts as one more player. With 3 connections of
    // at most 8 it reports 4 of 9, a dedicated server 3 of 8.
    const int adjustment = m_IsDedicatedServer ? 0 : 1;
    const double nat = manager.GetUseNat() ? 1 : 0;
    const double players = manager.GetConnectionCount() + adjustment;
    const double limit = manager.GetMaxConnections() + adjustment;
    const double password = manager.IsPasswordProtected() ? 1 : 0;
    const double port = manager.GetPort();

    // These refer to the cells of the last record, so the comparison has to be finished before
    // ClearHostRecord empties them. In a fresh record the name cell is empty, which counts as a
    // change.
    const Table::Cell& nameCell = m_HostRecord[kColumnGameName].cellValue;
    const Table::Cell& ipCell = m_HostRecord[kColumnIPAddress].cellValue;
    const Table::Cell& commentCell = m_HostRecord[kColumnComment].cellValue;
    // Field by field, cheapest first, before anything is rebuilt.
    const bool unchanged =
        m_HostRecord[kColumnNat].cellValue.i == nat && !nameCell.isEmpty && nameCell.Text() == gameName &&
        m_HostRecord[kColumnConnectedPlayers].cellValue.i == players &&
        m_HostRecord[kColumnPlayerLimit].cellValue.i == limit &&
        m_HostRecord[kColumnPasswordProtected].cellValue.i == password && ipCell.c.size() == addressBytes &&
        addressBytes != 0 && memcmp(ipCell.c.data(), addresses, addressBytes) == 0 && !commentCell.isEmpty &&
        m_HostRecord[kColumnPort].cellValue.i == port && commentCell.Text() == comment;
    // With no local address the record never counts as unchanged, because the comparison demands a
    // nonzero address size.
    if (unchanged)
        return false;

    ClearHostRecord();
    m_HostRecord[kColumnNat].cellValue.Set(nat);
    m_HostRecord[kColumnGameName].cellValue.Set(gameName.c_str());
    m_HostRecord[kColumnConnectedPlayers].cellValue.Set(players);
    m_HostRecord[kColumnPlayerLimit].cellValue.Set(limit);
    m_HostRecord[kColumnPasswordProtected].cellValue.Set(password);
    // Stored with its byte count, as whole slots, since the addresses are zero-terminated inside
    // them.
    m_HostRecord[kColumnIPAddress].cellValue.Set(reinterpret_cast<const char*>(addresses), addressBytes);
    m_HostRecord[kColumnPort].cellValue.Set(port);
    m_HostRecord[kColumnComment].cellValue.Set(comment.c_str());
    return true;
}

// Sends the row if it changed. When the connection is gone, CheckServerConnection starts a new one
// and the row goes out later through StartRegistration, which sends it changed or not.
void MasterServerInterface::SendHostUpdate()
{
    if (!CheckServerConnection() || !PopulateUpdate())
        return;
    // Stamped only when a row is sent. Once the interval has passed without a change,
    // NetworkUpdate therefore compares in each call and the next change goes out at once.
    m_LastHostUpdateTime = ClockSeconds();
    NetworkManager& manager = GetNetworkManager();
    // -1 stands for no identifier received yet. Until one arrives, updates go out in the same form
    // as a first registration.
    if (m_RowID != -1)
    {
        SendRowUpdate(true);
        manager.NetworkLog(0, Format("Sent host update to master server with identifier %d", m_RowID));
    }
    else
    {
        SendRowUpdate(false);
        manager.NetworkLog(0, "Sent new host update to master server");
    }
    m_Registered = true;
}

// The row is removed first, because RemoveRow needs the game type and identifier that are cleared
// at the end.
void MasterServerInterface::UnregisterHost()
{
    NetworkManager& manager = GetNetworkManager();
    // Sent even before a row identifier came back (it is then -1).
    if (manager.GetPeer().IsConnected(m_MasterServerAddress))
        m_RegistrationClient->RemoveRow(m_GameType.c_str(), nullptr, uint32_t(m_RowID), m_MasterServerAddress, false);
    if (manager.IsServer())
        manager.GetPeer().DetachPlugin(m_RegistrationClient.get());
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    // Together with the emptied name this stops the periodic updates.
    m_Registered = false;
}

// ---- host lists

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Stamped before the early returns, so even a call that sends nothing keeps the query peer
    // from being shut down as idle.
    m_LastQueryTime = ClockSeconds();
    // One query waits for a connection at a time; a further call is dropped, even if it names
    // another game type.
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveMasterServerAddress();
    if (m_QueryPeer != nullptr && m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        m_QueryClient.QueryTable(kProtocolVersion, m_GameType.c_str(), nullptr, nullptr, 0, nullptr, 0,
                                 m_MasterServerAddress, false);
        return;
    }
    ClientConnect();
    // ConnectionAccepted clears this and calls QueryHostList again with the saved type, which then
    // takes the connected branch above.
    m_PendingQuery = true;
}

// Replaces the host list with the rows of the reply. A malformed row is logged and skipped without
// losing the others, and the event is sent even when the list ends up empty.
void MasterServerInterface::ProcessQueryReply(const Packet& packet)
{
    GetNetworkManager().NetworkInfo(0, "Incoming host list query response from master server.");
    Table table;
    std::string problem;
    // The first byte is the message id. ProcessPacket has already refused empty packets, so the
    // size less one can't wrap around.
    const bool read =
        TableSerializer::DeserializeTable(packet.data.data() + 1, packet.data.size() - 1, table, &problem);
    m_HostList.clear();
    if (!read)
        ErrorString(Format("Received an unreadable host list from the master server: %s", problem.c_str()).c_str());
    for (const Table::Row& row : table.GetRows())
    {
        const std::vector<Table::Cell>& cells = row.cells;
        // The length is tested first because the other conditions index the cells. A host without
        // a name, address, port or GUID is left out.
        if (cells.size() < kReplyCellCount || !cells[kReplyGameName].HasText() ||
            !CellHasBytes(cells[kReplyIPAddress]) || cells[kReplyPort].isEmpty || cells[kReplyPort].i == 0 ||
            !cells[kReplyGUID].HasText())
        {
            ErrorString("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = NumericCellToInt(cells[kReplyNat]);
        // Taken from m_GameType as it stands when the reply arrives, not from the row.
        host.gameType = m_GameType;
        host.gameName = cells[kReplyGameName].Text();
        host.connectedPlayers = NumericCellToInt(cells[kReplyConnectedPlayers]);
        host.playerLimit = NumericCellToInt(cells[kReplyPlayerLimit]);
        const std::vector<char>& ips = cells[kReplyIPAddress].c;
        // A size that is no whole number of slots costs the host its addresses only; it is still
        // listed.
        if (ips.size() % kLocalIPSlotSize != 0)
            ErrorString(Format("Malformed data inside IP information packet. Size was %f", double(ips.size())).c_str());
        else
        {
            // An empty slot ends the list: of three slots with the second one empty, only the
            // first is used. strnlen keeps a slot without a terminator from running into the next.
            for (size_t at = 0; at < ips.size() && ips[at] != 0; at += kLocalIPSlotSize)
                host.IP.push_back(std::string(&ips[at], strnlen(&ips[at], kLocalIPSlotSize)));
        }
        host.port = NumericCellToInt(cells[kReplyPort]);
        host.passwordProtected = !cells[kReplyPasswordProtected].isEmpty && cells[kReplyPasswordProtected].i != 0;
        host.comment = cells[kReplyComment].Text();
        host.guid = cells[kReplyGUID].Text();
        m_HostList.push_back(std::move(host));
    }
    SendToAllNetworkViews(MessageIdentifier::kMasterServerEvent, kHostListReceived);
}

// ---- packets

void MasterServerInterface::ConnectionAccepted(const Packet& packet)
{
    GetNetworkManager().NetworkInfo(
        0, Format("Connected to master server at %s", packet.systemAddress.ToString().c_str()));
    if (m_PendingRegister)
    {
        // Cleared before the call, since StartRegistration may find the connection gone and set it
        // again.
        m_PendingRegister = false;
        // Resumed, not asked for again: the two-second rule, there against scripts calling in a
        // loop, would drop the registration after a redirect or a lost connection for good.
        const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
        StartRegistration(type, name, comment);
    }
    if (m_PendingQuery)
    {
        m_PendingQuery = false;
        const std::string type = m_GameType;
        QueryHostList(type);
    }
}

bool MasterServerInterface::HandleRedirect(const Packet& packet, NetworkManager& manager)
{
    const std::vector<uint8_t>& data = packet.data;
    // One id byte and two addresses of six bytes make 13: the master server at 1 to 6, the
    // facilitator at 7 to 12.
    if (data.size() < 13 || data[0] != kMasterServerRedirect)
    {
        manager.NetworkError(0, "Received a broken redirect from the master server.");
        return false;
    }
    const SystemAddress newMasterServer = ReadRedirectAddress(&data[1]);
    const SystemAddress newFacilitator = ReadRedirectAddress(&data[7]);
    // Copied before the member is overwritten, because the old connection still has to be closed
    // and the manager told about it.
    const SystemAddress oldMasterServer = m_MasterServerAddress;
    manager.SwapFacilitatorID(newFacilitator);
    manager.SetOldMasterServerAddress(oldMasterServer);
    m_MasterServerAddress = newMasterServer;
    // Nothing is registered at the new server yet, so the flags must not carry over from the old
    // one.
    ResetHostState();
    if (manager.IsServer())
    {
        manager.GetPeer().CloseConnection(oldMasterServer, true);
        manager.NetworkInfo(0,
                            Format("Redirecting master server host updates to %s", newMasterServer.ToString().c_str()));
        manager.NetworkInfo(0, Format("Changing facilitator location to %s", newFacilitator.ToString().c_str()));
        // With the new address in place this starts a connection there, and ConnectionAccepted
        // then registers the game in full.
        SendHostUpdate();
    }
    else
    {
        manager.NetworkInfo(
            0, Format("Redirecting master server host list queries to %s", newMasterServer.ToString().c_str()));
        manager.NetworkInfo(0, Format("Changing facilitator location to %s", newFacilitator.ToString().c_str()));
        // The query peer has room for one connection, so the old one must go before the new server
        // can be asked.
        Disconnect();
        const std::string type = m_GameType;
        QueryHostList(type);
    }
    return true;
}

void MasterServerInterface::ProcessPacket(const Packet& packet)
{
    // Guards the read of the id byte and the size less one that the cases below pass on.
    if (packet.data.empty())
        return;
    NetworkManager& manager = GetNetworkManager();
    const std::string from = packet.systemAddress.ToString();
    const uint8_t id = packet.data[0];
    switch (id)
    {
    case ID_CONNECTION_REQUEST_ACCEPTED:
        return ConnectionAccepted(packet);
    case ID_CONNECTION_ATTEMPT_FAILED:
        ErrorString(Format("Failed to connect to master server at %s", from.c_str()).c_str());
        SendToAllNetworkViews(MessageIdentifier::kMasterServerConnectionAttemptFailed, id);
        return ResetHostState();
    case ID_ALREADY_CONNECTED:
        manager.NetworkError(0, "Already connected to the master server, the server probably hasn't cleaned up "
                                "because of an abrupt disconnection.");
        SendToAllNetworkViews(MessageIdentifier::kMasterServerConnectionAttemptFailed, id);
        m_PendingQuery = false;
        return;
    case ID_DISCONNECTION_NOTIFICATION:
        manager.NetworkInfo(0, "Disconnected from master server");
        SendToAllNetworkViews(MessageIdentifier::kDisconnectedFromMasterServer, id);
        m_PendingQuery = false;
        return;
    case ID_CONNECTION_LOST:
        // A server registers again by itself, so the game doesn't drop out of the list. Elsewhere
        // the loss is reported and a waiting query is given up.
        if (manager.IsServer())
        {
            manager.NetworkInfo(0, "Lost connection to master server, reconnecting and resending host info");
            ResetHostState();
            return SendHostUpdate();
        }
        ErrorString("Connection with master server lost");
        SendToAllNetworkViews(MessageIdentifier::kDisconnectedFromMasterServer, id);
        m_PendingQuery = false;
        return;
    case ID_CONNECTION_BANNED:
        ErrorString("Temporarily banned from the master server");
        return SendToAllNetworkViews(MessageIdentifier::kMasterServerConnectionAttemptFailed, id);
    case ID_DATABASE_QUERY_REPLY:
        return ProcessQueryReply(packet);
    case ID_DATABASE_UNKNOWN_TABLE:
        ErrorString("Unkown game type");
        return;
    case ID_DATABASE_INCORRECT_PASSWORD:
        ErrorString("Incorrect master server password");
        return;
    case kMasterServerRowIdentifier:
    {
        DatabaseReader in(packet.data.data() + 1, packet.data.size() - 1);
        uint32_t row = 0;
        if (!in.U32(row))
            return manager.NetworkError(0, "Received a broken row identifier from the master server.");
        manager.NetworkInfo(0, Format("Received identifier %u from master server", row));
        SendToAllNetworkViews(MessageIdentifier::kMasterServerEvent, kRegistrationSucceeded);
        // Later updates name this row, and SendRowUpdate casts it back to the same unsigned value.
        m_RowID = int32_t(row);
        return;
    }
    case kMasterServerRedirect:
        HandleRedirect(packet, manager);
        return;
    case kMasterServerText:
    {
        DatabaseReader in(packet.data.data() + 1, packet.data.size() - 1);
        uint32_t length = 0;
        std::vector<char> text;
        if (!in.U32(length))
            return manager.NetworkError(0, "Received a broken message from the master server.");
        // Read as signed, so a length of 0xFFFFFFFF is -1 and is ignored like an empty message.
        if (int32_t(length) <= 0)
            return;
        if (!in.Block(length, text))
            return manager.NetworkError(0, "Received a broken message from the master server.");
        // The block carries no terminator of its own that could be relied on, and %s needs one.
        text.push_back(0);
        LogString(Format("Message from master server: %s", text.data()).c_str());
        return;
    }
    default:
        manager.NetworkError(0, Format("Unknown message from master server (%s) %d", from.c_str(), int(id)));
        return;
    }
}

// ---- per frame

void MasterServerInterface::NetworkUpdate()
{
    // After MainThreadCleanup nothing runs here, the host updates included.
    if (m_QueryPeer == nullptr)
        return;
    const time_t now = ClockSeconds();
    // The interval is in seconds and must be exceeded: with a rate of 10 and a send at 100, the
    // next check comes at 111. A rate of 0 or less turns updates off, and so does a name shorter
    // than two characters.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastHostUpdateTime > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_PendingRegister)
        SendHostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    // Without a registration, a query at 100 lets the peer be shut down from 121 on. QueryHostList
    // starts it again when needed.
    if (!m_Registered && !m_PendingRegister && now - m_LastQueryTime > 20)
        m_QueryPeer->Shutdown(50);
    while (Packet* packet = m_QueryPeer->Receive())
    {
        ProcessPacket(*packet);
        // The packet goes back to the peer here, so handlers must copy whatever they want to keep.
        m_QueryPeer->DeallocatePacket(packet);
    }
}

// Puts the object back to its starting state, since it outlives the running game. The peer is only
// shut down, not destroyed, and can be started again.
void MasterServerInterface::NetworkOnApplicationQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100);
    m_HostList.clear();
    m_MasterServerAddress = SystemAddress(0, kDefaultMasterServerPort);
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegister = false;
    m_PendingQuery = false;
    m_Registered = false;
    m_RowID = -1;
    m_UpdateRate = 10;
    m_IsDedicatedServer = false;
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return &GetMasterServerInterface();
}

MasterServerInterface& GetMasterServerInterface()
{
    // Built on the first call, even when another instance is installed.
    static MasterServerInterface own;
    return s_InstalledMasterServer != nullptr ? *s_InstalledMasterServer : own;
}

void SetMasterServerInterface(MasterServerInterface* master)
{
    s_InstalledMasterServer = master;
}

/*
 * Plays the server's side of the database messages over a real RakPeer. Start must succeed before
 * a client connects to Address, and nothing that arrives is handled or answered until the test
 * calls Pump. Each message that can be read is first logged in a list and then applied to the
 * tables, so a test can check both what the client sent and what came of it. Tests that need a
 * reply of their own build it with AddHostRow and QueryReply and push it with Send.
 */
#pragma once
// A master server on loopback for the master-server client's tests: one table per game type, rows
// made and updated from the lightweight database's row updates (the new row's identifier goes back
// in message 200), removed by row removals, and sent whole in answer to a query. The first four
// columns of its tables are its own, the host record's eight follow and the host's GUID closes
// each row, as the client expects. Main thread; pumped by the test.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kits/RakNet/DatabaseStream.h"
#include "Kits/RakNet/LightweightDatabaseClient.h"
#include "Kits/RakNet/RakPeer.h"
#include "Kits/RakNet/TableSerializer.h"

namespace mastertests
{
using Table = DataStructures::Table;

// The columns of a game type's table.
inline Table MakeHostTable()
{
    // The order matters: AddHostRow and Handle address cells by number, 0 to 3 for these, 4 to 11
    // for the loop's and 12 for the GUID. A column put in between shifts them all.
    Table table;
    table.AddColumn("Row", Table::NUMERIC);
    table.AddColumn("System address", Table::STRING);
    table.AddColumn("Last update", Table::NUMERIC);
    table.AddColumn("Ping", Table::NUMERIC);
    // Runs parallel to the names below. A client's cell is stored only if both its name and its
    // type match, so a change here drops that cell from updates.
    const Table::ColumnType types[] = {Table::NUMERIC, Table::STRING, Table::NUMERIC, Table::NUMERIC,
                                       Table::NUMERIC, Table::BINARY, Table::NUMERIC, Table::STRING};
    const char* const names[] = {
        "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    for (int i = 0; i < 8; ++i)
        table.AddColumn(names[i], types[i]);
    table.AddColumn("GUID", Table::STRING);
    return table;
}

// One host as a row of a reply, for tests that write replies themselves.
struct HostRow
{
    double nat = 0;
    std::string gameName = "game";
    double connectedPlayers = 1;
    double playerLimit = 8;
    double passwordProtected = 0;
    std::vector<std::string> ips = {"192.168.8.20"};
    double port = 25000;
    std::string comment;
    std::string guid = "1234";
};

inline std::vector<char> IPCell(const std::vector<std::string>& ips)
{
    std::vector<char> bytes(ips.size() * 16, 0);
    for (size_t i = 0; i < ips.size(); ++i)
        memcpy(&bytes[i * 16], ips[i].data(), ips[i].size() < 16 ? ips[i].size() : 16);
    return bytes;
}

// The identifier is both the row's key and the content of column 0. Columns 2 and 3 are left as
// AddRow makes them.
inline void AddHostRow(Table& table, uint32_t rowId, const HostRow& host)
{
    Table::Row& row = table.AddRow(rowId);
    row.cells[0].Set(double(rowId));
    row.cells[1].Set("127.0.0.1");
    row.cells[4].Set(host.nat);
    row.cells[5].Set(host.gameName.c_str());
    row.cells[6].Set(host.connectedPlayers);
    row.cells[7].Set(host.playerLimit);
    row.cells[8].Set(host.passwordProtected);
    const std::vector<char> ips = IPCell(host.ips);
    row.cells[9].Set(ips.data(), ips.size());
    row.cells[10].Set(host.port);
    row.cells[11].Set(host.comment.c_str());
    row.cells[12].Set(host.guid.c_str());
}

// A query reply: the identifier and the table.
inline std::vector<uint8_t> QueryReply(const Table& table)
{
    std::vector<uint8_t> reply(1, ID_DATABASE_QUERY_REPLY);
    const std::vector<uint8_t> bytes = TableSerializer::SerializeTable(table);
    reply.insert(reply.end(), bytes.begin(), bytes.end());
    return reply;
}

class TestMasterServer
{
public:
    bool Start()
    {
        if (!peer.Startup(32, 0))
            return false;
        peer.SetMaximumIncomingConnections(32);
        return true;
    }
    SystemAddress Address() const { return peer.GetInternalID(); }

    // Handles everything that arrived.
    void Pump()
    {
        // Handle copies what it keeps, since the packet goes back to the peer right after it.
        while (Packet* packet = peer.Receive())
        {
            Handle(*packet);
            peer.DeallocatePacket(packet);
        }
    }
    bool Send(const std::vector<uint8_t>& message, const SystemAddress& to)
    {
        return peer.Send(message.data(), message.size(), to);
    }

    RakPeer peer;
    // A table appears with the first update that names it and stays when its last row is removed.
    // A query then gets an empty table, not the unknown-table answer.
    std::map<std::string, Table> tables;
    std::vector<DatabaseRowUpdate> updates;
    std::vector<DatabaseRowRemoval> removals;
    std::vector<DatabaseTableQuery> queries;
    std::vector<SystemAddress> connected;
    int broken = 0;
    // Shared by all tables, so two game types never get the same new identifier.
    uint32_t nextRow = 1;

private:
    void Handle(const Packet& packet)
    {
        const std::vector<uint8_t>& data = packet.data;
        if (data.empty())
            return;
        switch (data[0])
        {
        case ID_NEW_INCOMING_CONNECTION:
            connected.push_back(packet.systemAddress);
            return;
        case ID_DATABASE_UPDATE_ROW:
        {
            DatabaseRowUpdate update;
            // An unreadable message is only counted: it is neither logged nor answered.
            if (!LightweightDatabaseClient::ReadRowUpdate(data.data(), data.size(), update))
                return void(++broken);
            updates.push_back(update);
            auto found = tables.find(update.tableName);
            if (found == tables.end())
                found = tables.emplace(update.tableName, MakeHostTable()).first;
            Table& table = found->second;
            // An identifier that is no longer in the table counts as none. If row 1 was removed
            // and nextRow is 2, an update for row 1 makes row 2 and tells the client so.
            Table::Row* row = update.hasRowId ? table.GetRow(update.rowId) : nullptr;
            if (row == nullptr)
            {
                const uint32_t id = nextRow++;
                row = &table.AddRow(id);
                row->cells[0].Set(double(id));
                DatabaseWriter answer;
                answer.U8(200);
                answer.U32(id);
                Send(answer.Get(), packet.systemAddress);
            }
            row->cells[1].Set(packet.systemAddress.ToString().c_str());
            for (const DatabaseCellUpdate& cell : update.cells)
            {
                const int column = table.ColumnIndex(cell.columnName);
                // Cells with an unknown name or another type are skipped without an answer.
                if (column >= 0 && table.GetColumns()[size_t(column)].columnType == cell.columnType)
                    row->cells[size_t(column)] = cell.cellValue;
            }
            // Set after the cells, so a GUID cell in the message can't replace the sender's own
            // GUID.
            row->cells[12].Set(packet.guid.ToString().c_str());
            return;
        }
        case ID_DATABASE_REMOVE_ROW:
        {
            DatabaseRowRemoval removal;
            if (!LightweightDatabaseClient::ReadRowRemoval(data.data(), data.size(), removal))
                return void(++broken);
            removals.push_back(removal);
            const auto found = tables.find(removal.tableName);
            if (found != tables.end())
                found->second.RemoveRow(removal.rowId);
            return;
        }
        case ID_DATABASE_QUERY_REQUEST:
        {
            DatabaseTableQuery query;
            if (!LightweightDatabaseClient::ReadTableQuery(data.data(), data.size(), query))
                return void(++broken);
            queries.push_back(query);
            const auto found = tables.find(query.tableName);
            if (found == tables.end())
                Send({ID_DATABASE_UNKNOWN_TABLE}, packet.systemAddress);
            else
                Send(QueryReply(found->second), packet.systemAddress);
            return;
        }
        default:
            return;
        }
    }
};
} // namespace mastertests

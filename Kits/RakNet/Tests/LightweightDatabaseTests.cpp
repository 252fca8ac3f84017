// The lightweight database: the table's wire form and the database client's messages: what is written reads back
// the same, and a table whose counts or lengths lie about the bytes that follow is refused before
// anything is sized from them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kits/RakNet/DatabaseStream.h"
#include "Kits/RakNet/LightweightDatabaseClient.h"
#include "Kits/RakNet/RakPeer.h"
#include "Kits/RakNet/TableSerializer.h"
#include "Tests/Support/AddressSpaceCeiling.h"

namespace
{
using Table = DataStructures::Table;

// Covers each column type both set and unset or empty: the first row fills all three cells, the
// second only the string one.
Table SampleTable()
{
    Table table;
    EXPECT_TRUE(table.AddColumn("Players", Table::NUMERIC));
    EXPECT_TRUE(table.AddColumn("Name", Table::STRING));
    EXPECT_TRUE(table.AddColumn("Addresses", Table::BINARY));
    Table::Row& first = table.AddRow(7);
    first.cells[0].Set(3.5);
    first.cells[1].Set("game");
    // The length is passed because the value has a zero in the middle; measured as a C string it
    // would end after one byte.
    first.cells[2].Set("\x01\x00\x02", 3);
    Table::Row& second = table.AddRow(9);
    // Cells 0 and 2 stay unset, so on the wire this row is 12 bytes: 4 for the identifier, a
    // single flag byte for each unset cell, and 6 for the string (flag, length, zero).
    second.cells[1].Set("");
    return table;
}

TEST(TableSerializer, ATableReadsBackWithItsColumnsRowsAndEmptyCells)
{
    const Table table = SampleTable();
    Table read;
    std::string error;
    const std::vector<uint8_t> bytes = TableSerializer::SerializeTable(table);
    ASSERT_TRUE(TableSerializer::DeserializeTable(bytes.data(), bytes.size(), read, &error)) << error;
    ASSERT_EQ(3u, read.GetColumnCount());
    EXPECT_EQ("Name", read.GetColumns()[1].columnName);
    EXPECT_EQ(Table::BINARY, read.GetColumns()[2].columnType);
    ASSERT_EQ(2u, read.GetRowCount());
    EXPECT_EQ(7u, read.GetRows()[0].rowId);
    EXPECT_EQ(3.5, read.GetRows()[0].cells[0].i);
    EXPECT_EQ("game", read.GetRows()[0].cells[1].Text());
    // A string's length counts its zero, so an empty string is still a set cell of length 1.
    EXPECT_EQ(5.0, read.GetRows()[0].cells[1].i);
    EXPECT_FALSE(read.GetRows()[1].cells[1].isEmpty);
    EXPECT_EQ(1.0, read.GetRows()[1].cells[1].i);
    EXPECT_EQ(std::vector<char>({1, 0, 2}), read.GetRows()[0].cells[2].c);
    EXPECT_TRUE(read.GetRows()[1].cells[0].isEmpty);
    EXPECT_TRUE(read.GetRows()[1].cells[2].isEmpty);
}

TEST(TableSerializer, EveryShortenedTableIsRefusedAndLeavesTheTableEmpty)
{
    const std::vector<uint8_t> bytes = TableSerializer::SerializeTable(SampleTable());
    // Runs from no bytes at all, where even the column count is missing, up to one byte short of
    // the whole table.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        // Starts from a filled table each time, so the zero counts below prove that the failed
        // read cleared it.
        Table read = SampleTable();
        std::string error;
        EXPECT_FALSE(TableSerializer::DeserializeTable(bytes.data(), size, read, &error)) << size;
        EXPECT_FALSE(error.empty()) << size;
        EXPECT_EQ(0u, read.GetColumnCount()) << size;
        EXPECT_EQ(0u, read.GetRowCount()) << size;
    }
}

// A master server's reply that claims more rows, columns or cell bytes than it holds: the reader
// sized rows from the claimed count before reading them.
TEST(TableSerializer, LyingCountsAndLengthsAreRefusedBeforeAnythingIsSized)
{
    // One malformed table, with a name that tells which one failed.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Four bytes follow the row count, while a row of one column needs at least 5, so 4 / 5 allows
    // no rows and the claimed 0xFFFFFFFF is refused.
    DatabaseWriter rows;
    rows.U16(1);
    rows.ShortText("Name");
    rows.U8(Table::STRING);
    rows.U32(0xFFFFFFFFu);
    rows.U32(1);
    // 65535 columns exceed kMaxColumns, and no bytes follow the count either.
    DatabaseWriter columns;
    columns.U16(0xFFFF);
    // The counts are honest here: 12 bytes follow the row count, enough for the one row. Only the
    // cell's length lies, claiming 0x7FFFFFF0 bytes with 3 left.
    DatabaseWriter length;
    length.U16(1);
    length.ShortText("Name");
    length.U8(Table::BINARY);
    length.U32(1);
    length.U32(1);
    length.U8(1);
    length.U32(0x7FFFFFF0u);
    length.Bytes("abc", 3);
    // The length matches the bytes, so the sole reason to refuse this one is that its last byte is
    // 'c' and not zero.
    DatabaseWriter unterminated;
    unterminated.U16(1);
    unterminated.ShortText("Name");
    unterminated.U8(Table::STRING);
    unterminated.U32(1);
    unterminated.U32(1);
    unterminated.U8(1);
    unterminated.U32(3);
    unterminated.Bytes("abc", 3);
    // Type 3 is one past binary. With no rows to follow, nothing but the column type can cause the
    // refusal.
    DatabaseWriter type;
    type.U16(1);
    type.ShortText("Name");
    type.U8(3);
    type.U32(0);
    const Case cases[] = {{"row count", rows.Get()},
                          {"column count", columns.Get()},
                          {"cell length", length.Get()},
                          {"string without zero", unterminated.Get()},
                          {"column type", type.Get()}};
    for (const Case& c : cases)
    {
        // The ceiling is 64 MiB, while the length case alone claims almost 2 GiB, so sizing a
        // buffer from the claim could not fit under it.
        const int status = RunUnderAddressSpaceCeiling(
            size_t(64) << 20,
            [&]
            {
                // The lambda gives 1 when the table is accepted and 0 when it is refused, so the
                // expected status is 0.
                Table read;
                return TableSerializer::DeserializeTable(c.bytes.data(), c.bytes.size(), read) ? 1 : 0;
            });
        EXPECT_EQ(0, status) << c.name;
    }
}

// Sends real requests between two peers over loopback, then parses what the server received with
// the client's own static readers.
TEST(LightweightDatabaseClient, RequestsCarryTheVersionAndReadBackAndNothingLeavesWithoutTableOrPeer)
{
    RakPeer server, client;
    ASSERT_TRUE(server.Startup(4, 0));
    server.SetMaximumIncomingConnections(4);
    ASSERT_TRUE(client.Startup(1, 0));
    // The server was started with port 0, so the port to connect to is known only after Startup.
    const SystemAddress to = server.GetInternalID();
    ASSERT_TRUE(client.Connect("127.0.0.1", to.port, nullptr, 0));
    std::vector<Packet> arrived;
    // Drives both peers until arrived holds count packets in total, or the deadline passes, in
    // which case it returns false and the test fails instead of hanging.
    auto pumpUntil = [&](size_t count)
    {
        const uint64_t deadline = GetRakTime() + 10000;
        while (arrived.size() < count && GetRakTime() < deadline)
        {
            for (RakPeer* peer : {&server, &client})
                while (Packet* packet = peer->Receive())
                {
                    // The server keeps just the database requests, taken as one range of
                    // identifiers; the client keeps just the acceptance of its connection.
                    // Everything else is dropped.
                    if (peer == &server && !packet->data.empty() && packet->data[0] >= ID_DATABASE_QUERY_REQUEST &&
                        packet->data[0] <= ID_DATABASE_REMOVE_ROW)
                        arrived.push_back(*packet);
                    else if (peer == &client && packet->data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
                        arrived.push_back(*packet);
                    // The packet goes back to the peer that returned it, so arrived holds copies
                    // that can still be read afterwards.
                    peer->DeallocatePacket(packet);
                }
            server.WaitForDatagram(2);
        }
        return arrived.size() >= count;
    };
    // Requests can be sent to the server only once the connection is accepted; clearing arrived
    // then makes index 0 the first request.
    ASSERT_TRUE(pumpUntil(1));
    arrived.clear();

    LightweightDatabaseClient database;
    const uint8_t version[3] = {2, 0, 0};
    DatabaseCellUpdate cells[2];
    // This cell leaves columnType at its default, unlike the string cell after it.
    cells[0].columnName = "Port";
    cells[0].cellValue.Set(25000.0);
    cells[1].columnName = "Comment";
    cells[1].columnType = Table::STRING;
    cells[1].cellValue.Set("hi");
    // Table name and cells are good here, so the refusal comes from the plugin not being attached
    // to a peer yet.
    EXPECT_FALSE(database.UpdateRow(version, "type", nullptr, RUM_UPDATE_OR_ADD_ROW, false, 0, cells, 2, to, false));
    client.AttachPlugin(&database);
    // Now a peer is attached, and the empty table name is what stops both calls.
    EXPECT_FALSE(database.UpdateRow(version, "", nullptr, RUM_UPDATE_OR_ADD_ROW, false, 0, cells, 2, to, false));
    EXPECT_FALSE(database.QueryTable(version, "", nullptr, nullptr, 0, nullptr, 0, to, false));
    // The order of these three sends fixes which reader each index of arrived is given below:
    // update, query, removal.
    ASSERT_TRUE(database.UpdateRow(version, "type", nullptr, RUM_UPDATE_OR_ADD_ROW, true, 12, cells, 2, to, false));
    ASSERT_TRUE(database.QueryTable(version, "type", nullptr, nullptr, 0, nullptr, 0, to, false));
    // The largest 32-bit row identifier must come back unchanged.
    ASSERT_TRUE(database.RemoveRow("type", nullptr, 0xFFFFFFFFu, to, false));
    ASSERT_TRUE(pumpUntil(3));

    DatabaseRowUpdate update;
    ASSERT_EQ(ID_DATABASE_UPDATE_ROW, arrived[0].data[0]);
    // The version follows the identifier at once.
    EXPECT_EQ(std::vector<uint8_t>({76, 2, 0, 0}),
              std::vector<uint8_t>(arrived[0].data.begin(), arrived[0].data.begin() + 4));
    ASSERT_TRUE(LightweightDatabaseClient::ReadRowUpdate(arrived[0].data.data(), arrived[0].data.size(), update));
    EXPECT_EQ("type", update.tableName);
    EXPECT_EQ(RUM_UPDATE_OR_ADD_ROW, update.mode);
    EXPECT_TRUE(update.hasRowId);
    EXPECT_EQ(12u, update.rowId);
    ASSERT_EQ(2u, update.cells.size());
    EXPECT_EQ("Port", update.cells[0].columnName);
    EXPECT_EQ(25000.0, update.cells[0].cellValue.i);
    EXPECT_EQ("hi", update.cells[1].cellValue.Text());
    DatabaseTableQuery query;
    ASSERT_TRUE(LightweightDatabaseClient::ReadTableQuery(arrived[1].data.data(), arrived[1].data.size(), query));
    EXPECT_EQ(std::vector<uint8_t>({2, 0, 0}), std::vector<uint8_t>(query.version, query.version + 3));
    EXPECT_EQ("type", query.tableName);
    // No column names were passed to the query, and that reads back as an empty list.
    EXPECT_TRUE(query.columns.empty());
    DatabaseRowRemoval removal;
    ASSERT_TRUE(LightweightDatabaseClient::ReadRowRemoval(arrived[2].data.data(), arrived[2].data.size(), removal));
    EXPECT_EQ(0xFFFFFFFFu, removal.rowId);
    // Every shortened request is refused by the server's side.
    for (const Packet& packet : arrived)
        for (size_t size = 0; size < packet.data.size(); ++size)
        {
            // All three readers get each shortened packet, including those of the other two kinds.
            // The same result objects are passed in again, so their contents are checked before
            // this loop.
            EXPECT_FALSE(LightweightDatabaseClient::ReadRowUpdate(packet.data.data(), size, update));
            EXPECT_FALSE(LightweightDatabaseClient::ReadTableQuery(packet.data.data(), size, query));
            EXPECT_FALSE(LightweightDatabaseClient::ReadRowRemoval(packet.data.data(), size, removal));
        }

    // database is declared after client and so is destroyed first; detaching it here means client
    // does not outlive a plugin it still points to.
    client.DetachPlugin(&database);
    EXPECT_FALSE(database.IsAttached());
    // The table name is valid and the connection was made, so it is the missing peer that makes
    // this fail.
    EXPECT_FALSE(database.RemoveRow("type", nullptr, 1, to, false));
}
} // namespace

#pragma once
// The client of a lightweight database server (a master server keeps one table per game type): it
// updates and removes rows and queries tables over the peer it is attached to. Answers arrive as
// ordinary packets of the peer (ID_DATABASE_QUERY_REPLY with a table in the TableSerializer form,
// or the unknown-table and incorrect-password notices), for the caller to read.
//
// Messages (all integers big-endian, texts as a u8 length and the bytes):
//   query (75):      version (3 bytes), table, password, u8 column count and the column names,
//                    u8 filter count (always 0), u8 row count and the u32 row identifiers
//   row update (76): version (3 bytes), table, password, u8 mode, u8 has-row-identifier, u32 row
//                    identifier, u8 cell count, then per cell its column name, u8 column type and
//                    the cell as TableSerializer writes it
//   row removal (77): table, password, u32 row identifier
// Nothing is sent for an empty table name or while detached. The Read* functions are the server's
// side of the same forms; they check every count and length against the bytes that arrived.
// Main thread, like the peer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/RakNet/DatabaseTable.h"
#include "Kits/RakNet/PluginInterface.h"
#include "Kits/RakNet/RakNetTypes.h"

enum LightweightDatabaseMessage : uint8_t
{
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
};

enum RowUpdateMode : uint8_t
{
    RUM_UPDATE_EXISTING_ROW = 0,
    RUM_UPDATE_OR_ADD_ROW = 1,
    RUM_ADD_NEW_ROW = 2,
};

struct DatabaseCellUpdate
{
    DataStructures::Table::Cell cellValue;
    DataStructures::Table::ColumnType columnType = DataStructures::Table::NUMERIC;
    // At most 63 bytes.
    std::string columnName;
};

// A row update as the server reads it.
struct DatabaseRowUpdate
{
    uint8_t version[3] = {};
    std::string tableName;
    std::string password;
    uint8_t mode = 0;
    bool hasRowId = false;
    uint32_t rowId = 0;
    std::vector<DatabaseCellUpdate> cells;
};

struct DatabaseTableQuery
{
    uint8_t version[3] = {};
    std::string tableName;
    std::string password;
    std::vector<std::string> columns;
    std::vector<uint32_t> rowIds;
};

struct DatabaseRowRemoval
{
    std::string tableName;
    std::string password;
    uint32_t rowId = 0;
};

class LightweightDatabaseClient : public PluginInterface
{
public:
    // All columns for no subset, all rows for no identifiers; filters are not supported (none may
    // be given). False when nothing was sent.
    bool QueryTable(const uint8_t protocolVersion[3], const char* tableName, const char* queryPassword,
                    const char** columnSubset, uint8_t numColumnSubset, const uint32_t* rowIds, uint8_t numRowIds,
                    const SystemAddress& target, bool broadcast);
    bool UpdateRow(const uint8_t protocolVersion[3], const char* tableName, const char* updatePassword,
                   RowUpdateMode mode, bool hasRowId, uint32_t rowId, const DatabaseCellUpdate* cellUpdates,
                   uint8_t numCellUpdates, const SystemAddress& target, bool broadcast);
    bool RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId, const SystemAddress& target,
                   bool broadcast);

    static bool ReadRowUpdate(const uint8_t* data, size_t size, DatabaseRowUpdate& update);
    static bool ReadTableQuery(const uint8_t* data, size_t size, DatabaseTableQuery& query);
    static bool ReadRowRemoval(const uint8_t* data, size_t size, DatabaseRowRemoval& removal);

private:
    bool Send(const std::vector<uint8_t>& message, const SystemAddress& target, bool broadcast);
};

#include "Kits/RakNet/LightweightDatabaseClient.h"

#include "Kits/RakNet/DatabaseStream.h"
#include "Kits/RakNet/RakPeer.h"
#include "Kits/RakNet/TableSerializer.h"

namespace
{
std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}
} // namespace

bool LightweightDatabaseClient::Send(const std::vector<uint8_t>& message, const SystemAddress& target, bool broadcast)
{
    if (m_Peer == nullptr)
        return false;
    return m_Peer->Send(message.data(), message.size(), target, broadcast);
}

bool LightweightDatabaseClient::QueryTable(const uint8_t protocolVersion[3], const char* tableName,
                                           const char* queryPassword, const char** columnSubset,
                                           uint8_t numColumnSubset, const uint32_t* rowIds, uint8_t numRowIds,
                                           const SystemAddress& target, bool broadcast)
{
    if (tableName == nullptr || tableName[0] == 0 || m_Peer == nullptr)
        return false;
    DatabaseWriter out;
    out.U8(ID_DATABASE_QUERY_REQUEST);
    out.Bytes(protocolVersion, 3);
    out.ShortText(tableName);
    out.ShortText(Text(queryPassword));
    out.U8(columnSubset != nullptr ? numColumnSubset : 0);
    for (uint8_t i = 0; columnSubset != nullptr && i < numColumnSubset; ++i)
        out.ShortText(Text(columnSubset[i]));
    out.U8(0);
    out.U8(rowIds != nullptr ? numRowIds : 0);
    for (uint8_t i = 0; rowIds != nullptr && i < numRowIds; ++i)
        out.U32(rowIds[i]);
    return Send(out.Get(), target, broadcast);
}

bool LightweightDatabaseClient::UpdateRow(const uint8_t protocolVersion[3], const char* tableName,
                                          const char* updatePassword, RowUpdateMode mode, bool hasRowId, uint32_t rowId,
                                          const DatabaseCellUpdate* cellUpdates, uint8_t numCellUpdates,
                                          const SystemAddress& target, bool broadcast)
{
    if (tableName == nullptr || tableName[0] == 0 || m_Peer == nullptr)
        return false;
    DatabaseWriter out;
    out.U8(ID_DATABASE_UPDATE_ROW);
    out.Bytes(protocolVersion, 3);
    out.ShortText(tableName);
    out.ShortText(Text(updatePassword));
    out.U8(mode);
    out.U8(hasRowId ? 1 : 0);
    out.U32(rowId);
    out.U8(cellUpdates != nullptr ? numCellUpdates : 0);
    for (uint8_t i = 0; cellUpdates != nullptr && i < numCellUpdates; ++i)
    {
        out.ShortText(cellUpdates[i].columnName);
        out.U8(cellUpdates[i].columnType);
        TableSerializer::SerializeCell(cellUpdates[i].cellValue, cellUpdates[i].columnType, out);
    }
    return Send(out.Get(), target, broadcast);
}

bool LightweightDatabaseClient::RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId,
                                          const SystemAddress& target, bool broadcast)
{
    if (tableName == nullptr || tableName[0] == 0 || m_Peer == nullptr)
        return false;
    DatabaseWriter out;
    out.U8(ID_DATABASE_REMOVE_ROW);
    out.ShortText(tableName);
    out.ShortText(Text(removePassword));
    out.U32(rowId);
    return Send(out.Get(), target, broadcast);
}

bool LightweightDatabaseClient::ReadRowUpdate(const uint8_t* data, size_t size, DatabaseRowUpdate& update)
{
    DatabaseReader in(data, size);
    uint8_t id = 0, hasRowId = 0, count = 0;
    if (!in.U8(id) || id != ID_DATABASE_UPDATE_ROW || !in.Bytes(update.version, 3) || !in.ShortText(update.tableName) ||
        !in.ShortText(update.password) || !in.U8(update.mode) || !in.U8(hasRowId) || !in.U32(update.rowId) ||
        !in.U8(count))
        return false;
    update.hasRowId = hasRowId != 0;
    update.cells.clear();
    for (uint8_t i = 0; i < count; ++i)
    {
        DatabaseCellUpdate cell;
        uint8_t type = 0;
        if (!in.ShortText(cell.columnName) || !in.U8(type) || type > DataStructures::Table::BINARY)
            return false;
        cell.columnType = DataStructures::Table::ColumnType(type);
        if (!TableSerializer::DeserializeCell(in, cell.columnType, cell.cellValue, nullptr))
            return false;
        update.cells.push_back(std::move(cell));
    }
    return in.Left() == 0;
}

bool LightweightDatabaseClient::ReadTableQuery(const uint8_t* data, size_t size, DatabaseTableQuery& query)
{
    DatabaseReader in(data, size);
    uint8_t id = 0, columns = 0, filters = 0, rows = 0;
    if (!in.U8(id) || id != ID_DATABASE_QUERY_REQUEST || !in.Bytes(query.version, 3) ||
        !in.ShortText(query.tableName) || !in.ShortText(query.password) || !in.U8(columns))
        return false;
    query.columns.assign(columns, std::string());
    for (std::string& column : query.columns)
        if (!in.ShortText(column))
            return false;
    if (!in.U8(filters) || filters != 0 || !in.U8(rows))
        return false;
    query.rowIds.assign(rows, 0);
    for (uint32_t& row : query.rowIds)
        if (!in.U32(row))
            return false;
    return in.Left() == 0;
}

bool LightweightDatabaseClient::ReadRowRemoval(const uint8_t* data, size_t size, DatabaseRowRemoval& removal)
{
    DatabaseReader in(data, size);
    uint8_t id = 0;
    return in.U8(id) && id == ID_DATABASE_REMOVE_ROW && in.ShortText(removal.tableName) &&
           in.ShortText(removal.password) && in.U32(removal.rowId) && in.Left() == 0;
}

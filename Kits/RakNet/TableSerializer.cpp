/*
 * Turns a table into bytes and back, one cell at a time. Writing goes columns first, then rows,
 * because reading needs the column types to know how to decode each cell. The reader keeps its
 * position in the DatabaseReader, so the calls must follow the written order exactly. A failure at
 * any depth empties the table and passes one message up through Fail.
 */
#include "Kits/RakNet/TableSerializer.h"

#include "Kits/RakNet/DatabaseStream.h"

namespace
{
using Table = DataStructures::Table;

// Returns false whatever it is given, so a caller can report and leave in one statement; error may
// be null.
bool Fail(std::string* error, const char* text)
{
    if (error != nullptr)
        *error = text;
    return false;
}
} // namespace

void TableSerializer::SerializeCell(const Table::Cell& cell, Table::ColumnType type, DatabaseWriter& out)
{
    out.U8(cell.isEmpty ? 0 : 1);
    if (cell.isEmpty)
        return;
    if (type == Table::NUMERIC)
        return out.Double(cell.i);
    // For a string the size includes the zero, so "game" goes out as length 5 and five bytes.
    out.U32(uint32_t(cell.c.size()));
    out.Bytes(cell.c.data(), cell.c.size());
}

bool TableSerializer::DeserializeCell(DatabaseReader& in, Table::ColumnType type, Table::Cell& cell, std::string* error)
{
    cell.Clear();
    uint8_t set = 0;
    if (!in.U8(set) || set > 1)
        return Fail(error, "a cell's flag is missing or unknown");
    if (set == 0)
        return true;
    if (type == Table::NUMERIC)
    {
        double value = 0;
        if (!in.Double(value))
            return Fail(error, "a numeric cell is cut short");
        cell.Set(value);
        return true;
    }
    uint32_t length = 0;
    if (!in.U32(length))
        return Fail(error, "a cell's length is cut short");
    // Has to come before Block, which is handed the claimed length; past this check the length
    // cannot exceed what the reader holds.
    if (length > in.Left())
        return Fail(error, "a cell's length is longer than the bytes left");
    std::vector<char> bytes;
    in.Block(length, bytes);
    if (type == Table::STRING && (bytes.empty() || bytes.back() != '\0'))
        return Fail(error, "a string cell does not end with its zero");
    cell.Set(bytes.data(), bytes.size());
    return true;
}

void TableSerializer::SerializeTable(const Table& table, DatabaseWriter& out)
{
    out.U16(uint16_t(table.GetColumnCount()));
    for (const Table::ColumnDescriptor& column : table.GetColumns())
    {
        out.ShortText(column.columnName);
        out.U8(column.columnType);
    }
    out.U32(uint32_t(table.GetRowCount()));
    for (const Table::Row& row : table.GetRows())
    {
        out.U32(row.rowId);
        // A row with fewer cells than columns is padded with default cells, since the reader
        // expects one cell per column.
        for (size_t i = 0; i < table.GetColumnCount(); ++i)
            SerializeCell(i < row.cells.size() ? row.cells[i] : Table::Cell(), table.GetColumns()[i].columnType, out);
    }
}

std::vector<uint8_t> TableSerializer::SerializeTable(const Table& table)
{
    DatabaseWriter out;
    SerializeTable(table, out);
    return std::move(out.Get());
}

bool TableSerializer::DeserializeTable(const uint8_t* data, size_t size, Table& table, std::string* error)
{
    DatabaseReader in(data, size);
    return DeserializeTable(in, table, error);
}

bool TableSerializer::DeserializeTable(DatabaseReader& in, Table& table, std::string* error)
{
    table.Clear();
    // Whatever was read before the failure goes with it.
    const auto refuse = [&](const char* text)
    {
        table.Clear();
        // A null text means DeserializeCell has already filled in error, and its more exact
        // message is kept.
        return text != nullptr ? Fail(error, text) : false;
    };
    uint16_t columns = 0;
    if (!in.U16(columns))
        return refuse("the column count is missing");
    if (columns > kMaxColumns || size_t(columns) * 2 > in.Left())
        return refuse("the column count is larger than the bytes left");
    for (uint16_t i = 0; i < columns; ++i)
    {
        std::string name;
        uint8_t type = 0;
        if (!in.ShortText(name) || !in.U8(type))
            return refuse("a column is cut short");
        if (!table.AddColumn(name, Table::ColumnType(type)))
            return refuse("a column has no name, too long a name or an unknown type");
    }
    uint32_t rows = 0;
    if (!in.U32(rows))
        return refuse("the row count is missing");
    // The row identifier plus one flag byte per column: 7 bytes for three columns. It is never
    // zero, and dividing by it below avoids a product that could overflow.
    const size_t leastRow = 4 + size_t(columns);
    if (rows > in.Left() / leastRow)
        return refuse("the row count is larger than the bytes left");
    table.GetRows().reserve(rows);
    for (uint32_t r = 0; r < rows; ++r)
    {
        uint32_t rowId = 0;
        if (!in.U32(rowId))
            return refuse("a row is cut short");
        Table::Row& row = table.AddRow(rowId);
        // Indexing row.cells relies on AddRow giving the row a cell per column, so all columns
        // must be added before the first row.
        for (uint16_t i = 0; i < columns; ++i)
            if (!DeserializeCell(in, table.GetColumns()[i].columnType, row.cells[i], error))
                return refuse(nullptr);
    }
    return true;
}

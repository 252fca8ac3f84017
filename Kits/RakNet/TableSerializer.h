#pragma once
// The wire form of a database table, as a master server sends it in a query reply:
//   u16 column count, then per column: name (u8 length, bytes), type (u8: 0 numeric, 1 string,
//   2 binary);
//   u32 row count, then per row: u32 row identifier and per column one cell: u8 set flag, then for
//   a set numeric cell its double, for a set string or binary cell a u32 length and the bytes (a
//   string's length counts its terminating zero).
// Reading is the only defence against a master server that lies: every count is checked against
// the bytes left (a column takes at least 2 bytes, a row at least 4 plus 1 per column) and every
// length against the bytes left before anything is sized; a string cell must end with its zero.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/RakNet/DatabaseTable.h"

class DatabaseReader;
class DatabaseWriter;

class TableSerializer
{
public:
    static void SerializeTable(const DataStructures::Table& table, DatabaseWriter& out);
    static std::vector<uint8_t> SerializeTable(const DataStructures::Table& table);
    // Replaces the table with what the bytes hold; false (the table left empty, and what was wrong
    // in error when given) for bytes that are not a whole table.
    static bool DeserializeTable(const uint8_t* data, size_t size, DataStructures::Table& table,
                                 std::string* error = nullptr);
    static bool DeserializeTable(DatabaseReader& in, DataStructures::Table& table, std::string* error = nullptr);

    // One cell of a known column type (also what a row update carries).
    static void SerializeCell(const DataStructures::Table::Cell& cell, DataStructures::Table::ColumnType type,
                              DatabaseWriter& out);
    static bool DeserializeCell(DatabaseReader& in, DataStructures::Table::ColumnType type,
                                DataStructures::Table::Cell& cell, std::string* error);

    static constexpr size_t kMaxColumns = 256;
};

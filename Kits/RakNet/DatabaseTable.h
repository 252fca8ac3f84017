#pragma once
// The table of the lightweight database: typed columns and rows of cells, as a master server keeps
// one per game type and sends back whole in a query reply. Plain values, no transport behind them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DataStructures
{
class Table
{
public:
    enum ColumnType : uint8_t
    {
        NUMERIC = 0,
        STRING = 1,
        BINARY = 2,
    };
    // A numeric cell holds its value in i; a string or binary cell holds its bytes in c and their
    // count in i (a string's count includes its terminating zero).
    struct Cell
    {
        bool isEmpty = true;
        double i = 0;
        std::vector<char> c;

        void Clear();
        void Set(double value);
        // Copies the text and its terminating zero.
        void Set(const char* text);
        void Set(const char* data, size_t length);
        // The text of a string cell up to its first zero; empty for any other cell.
        std::string Text() const;
        bool HasText() const { return !isEmpty && !c.empty() && c[0] != 0; }
        bool operator==(const Cell& other) const { return isEmpty == other.isEmpty && i == other.i && c == other.c; }
    };
    struct ColumnDescriptor
    {
        std::string columnName;
        ColumnType columnType = NUMERIC;
    };
    struct Row
    {
        uint32_t rowId = 0;
        std::vector<Cell> cells;
    };

    static constexpr size_t kMaxColumnNameLength = 64;

    // False for an empty or too long name or an unknown type.
    bool AddColumn(const std::string& name, ColumnType type);
    // -1 when no column has the name.
    int ColumnIndex(const std::string& name) const;
    // A row with one empty cell per column.
    Row& AddRow(uint32_t rowId);
    Row* GetRow(uint32_t rowId);
    bool RemoveRow(uint32_t rowId);
    void Clear();

    size_t GetColumnCount() const { return m_Columns.size(); }
    size_t GetRowCount() const { return m_Rows.size(); }
    const std::vector<ColumnDescriptor>& GetColumns() const { return m_Columns; }
    const std::vector<Row>& GetRows() const { return m_Rows; }
    std::vector<Row>& GetRows() { return m_Rows; }

private:
    std::vector<ColumnDescriptor> m_Columns;
    std::vector<Row> m_Rows;
};
} // namespace DataStructures

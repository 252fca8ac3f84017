#include "Kits/RakNet/DatabaseTable.h"

#include <algorithm>
#include <cstring>

namespace DataStructures
{
void Table::Cell::Clear()
{
    isEmpty = true;
    i = 0;
    c.clear();
}

void Table::Cell::Set(double value)
{
    Clear();
    isEmpty = false;
    i = value;
}

void Table::Cell::Set(const char* text)
{
    Set(text, strlen(text) + 1);
}

void Table::Cell::Set(const char* data, size_t length)
{
    Clear();
    isEmpty = false;
    c.assign(data, data + length);
    i = double(length);
}

std::string Table::Cell::Text() const
{
    if (isEmpty)
        return std::string();
    const auto end = std::find(c.begin(), c.end(), '\0');
    return std::string(c.begin(), end);
}

bool Table::AddColumn(const std::string& name, ColumnType type)
{
    if (name.empty() || name.size() >= kMaxColumnNameLength || type > BINARY)
        return false;
    m_Columns.push_back({name, type});
    for (Row& row : m_Rows)
        row.cells.emplace_back();
    return true;
}

int Table::ColumnIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_Columns.size(); ++i)
        if (m_Columns[i].columnName == name)
            return int(i);
    return -1;
}

Table::Row& Table::AddRow(uint32_t rowId)
{
    Row row;
    row.rowId = rowId;
    row.cells.resize(m_Columns.size());
    m_Rows.push_back(std::move(row));
    return m_Rows.back();
}

Table::Row* Table::GetRow(uint32_t rowId)
{
    for (Row& row : m_Rows)
        if (row.rowId == rowId)
            return &row;
    return nullptr;
}

bool Table::RemoveRow(uint32_t rowId)
{
    const auto it = std::find_if(m_Rows.begin(), m_Rows.end(), [rowId](const Row& row) { return row.rowId == rowId; });
    if (it == m_Rows.end())
        return false;
    m_Rows.erase(it);
    return true;
}

void Table::Clear()
{
    m_Columns.clear();
    m_Rows.clear();
}
} // namespace DataStructures

#include "Runtime/Shaders/FastPropertyName.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Lumivex
{
namespace
{
struct PropertyNameTable
{
    std::mutex mutex;
    std::unordered_map<std::string, int> indices;
    // A deque keeps the names where they are while the table grows, so GetName's pointers stay valid.
    std::deque<std::string> names;
};

PropertyNameTable& GetTable()
{
    static PropertyNameTable* table = new PropertyNameTable();
    return *table;
}
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    PropertyNameTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.indices.find(name);
    if (found != table.indices.end())
    {
        index = found->second;
        return;
    }
    index = int(table.names.size());
    table.names.emplace_back(name);
    table.indices.emplace(table.names.back(), index);
}

const char* FastPropertyName::GetName() const
{
    PropertyNameTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (index < 0 || size_t(index) >= table.names.size())
        return "";
    return table.names[size_t(index)].c_str();
}
} // namespace Lumivex

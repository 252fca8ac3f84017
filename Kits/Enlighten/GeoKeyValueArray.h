#pragma once
// Values kept in ascending key order, found by binary search. Iteration visits the values in key
// order. Not locked.
#include <algorithm>
#include <vector>

namespace Geo
{
template<class Key, class Value>
class GeoKeyValueArray
{
public:
    // The index of the first key not below key (the size when all are below).
    int FindIndexToInsert(const Key& key) const
    {
        return int(std::lower_bound(m_Keys.begin(), m_Keys.end(), key) - m_Keys.begin());
    }
    // The index of key, or -1.
    int Find(const Key& key) const
    {
        const int index = FindIndexToInsert(key);
        return index < int(m_Keys.size()) && m_Keys[size_t(index)] == key ? index : -1;
    }
    // False, nothing changed, when key is there already.
    bool Insert(const Key& key, const Value& value)
    {
        const int index = FindIndexToInsert(key);
        if (index < int(m_Keys.size()) && m_Keys[size_t(index)] == key)
            return false;
        m_Keys.insert(m_Keys.begin() + index, key);
        m_Values.insert(m_Values.begin() + index, value);
        return true;
    }
    void RemoveAt(int index)
    {
        m_Keys.erase(m_Keys.begin() + index);
        m_Values.erase(m_Values.begin() + index);
    }
    void Clear()
    {
        m_Keys.clear();
        m_Values.clear();
    }

    int GetSize() const { return int(m_Keys.size()); }
    const Key& GetKeyAt(int index) const { return m_Keys[size_t(index)]; }
    const Value& GetValueAt(int index) const { return m_Values[size_t(index)]; }
    Value& GetValueAt(int index) { return m_Values[size_t(index)]; }
    bool empty() const { return m_Keys.empty(); }
    size_t size() const { return m_Keys.size(); }
    typename std::vector<Value>::const_iterator begin() const { return m_Values.begin(); }
    typename std::vector<Value>::const_iterator end() const { return m_Values.end(); }

private:
    std::vector<Key> m_Keys;
    std::vector<Value> m_Values;
};
} // namespace Geo

#pragma once
// Sorted associative container over a vector of (key, value) pairs: unique keys, ascending
// iteration, bisecting lookups. Cheaper than a tree for small, mostly read maps. Not thread-safe.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"

template<typename Key, typename Value, typename Compare = std::less<Key>,
         typename Allocator = stl_allocator<std::pair<Key, Value>, kMemSTL, 16>>
class vector_map
{
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using container_type = std::vector<value_type, Allocator>;
    using iterator = typename container_type::iterator;
    using const_iterator = typename container_type::const_iterator;

    size_t size() const { return m_Data.size(); }
    bool empty() const { return m_Data.empty(); }
    void clear() { m_Data.clear(); }
    void reserve(size_t count) { m_Data.reserve(count); }
    iterator begin() { return m_Data.begin(); }
    iterator end() { return m_Data.end(); }
    const_iterator begin() const { return m_Data.begin(); }
    const_iterator end() const { return m_Data.end(); }

    iterator lower_bound(const Key& key)
    {
        return std::lower_bound(m_Data.begin(), m_Data.end(), key,
                                [this](const value_type& v, const Key& k) { return m_Compare(v.first, k); });
    }
    const_iterator lower_bound(const Key& key) const
    {
        return std::lower_bound(m_Data.begin(), m_Data.end(), key,
                                [this](const value_type& v, const Key& k) { return m_Compare(v.first, k); });
    }

    iterator find(const Key& key)
    {
        iterator it = lower_bound(key);
        return it != m_Data.end() && !m_Compare(key, it->first) ? it : m_Data.end();
    }
    const_iterator find(const Key& key) const
    {
        const_iterator it = lower_bound(key);
        return it != m_Data.end() && !m_Compare(key, it->first) ? it : m_Data.end();
    }
    size_t count(const Key& key) const { return find(key) != m_Data.end() ? 1 : 0; }

    // Inserts unless the key is present; the element's position and whether it was inserted.
    std::pair<iterator, bool> insert(const value_type& value)
    {
        iterator it = lower_bound(value.first);
        if (it != m_Data.end() && !m_Compare(value.first, it->first))
            return {it, false};
        return {m_Data.insert(it, value), true};
    }

    // The value of key, a default one inserted at the sorted position when the key is absent.
    Value& find_or_insert(const Key& key) { return insert(value_type(key, Value())).first->second; }
    Value& operator[](const Key& key) { return find_or_insert(key); }

    // Bulk filling: append in any order, then sort once before the first lookup. Keys must be
    // unique.
    void push_unsorted(const value_type& value) { m_Data.push_back(value); }
    void sort()
    {
        std::sort(m_Data.begin(), m_Data.end(),
                  [this](const value_type& a, const value_type& b) { return m_Compare(a.first, b.first); });
    }
    // Sorts and keeps the first of equal keys in the appended order.
    void sort_and_unique()
    {
        std::stable_sort(m_Data.begin(), m_Data.end(),
                         [this](const value_type& a, const value_type& b) { return m_Compare(a.first, b.first); });
        m_Data.erase(std::unique(m_Data.begin(), m_Data.end(),
                                 [this](const value_type& a, const value_type& b)
                                 { return !m_Compare(a.first, b.first) && !m_Compare(b.first, a.first); }),
                     m_Data.end());
    }
    size_t capacity() const { return m_Data.capacity(); }

    iterator erase(iterator position) { return m_Data.erase(position); }
    size_t erase(const Key& key)
    {
        iterator it = find(key);
        if (it == m_Data.end())
            return 0;
        m_Data.erase(it);
        return 1;
    }

private:
    container_type m_Data;
    Compare m_Compare;
};

#pragma once
// Sorted set over a vector: unique keys in ascending order in one contiguous array, bisecting
// lookups. Cheaper than a tree for small, mostly read sets. Not thread-safe.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"

template<typename Key, typename Compare = std::less<Key>, typename Allocator = stl_allocator<Key, kMemSTL, 16>>
class vector_set
{
public:
    using key_type = Key;
    using value_type = Key;
    using container_type = std::vector<Key, Allocator>;
    using iterator = typename container_type::iterator;
    using const_iterator = typename container_type::const_iterator;

    size_t size() const { return m_Data.size(); }
    bool empty() const { return m_Data.empty(); }
    void clear() { m_Data.clear(); }
    void reserve(size_t count) { m_Data.reserve(count); }
    // Iteration is read-only in effect: changing a key in place would break the order.
    iterator begin() { return m_Data.begin(); }
    iterator end() { return m_Data.end(); }
    const_iterator begin() const { return m_Data.begin(); }
    const_iterator end() const { return m_Data.end(); }

    const_iterator lower_bound(const Key& key) const
    {
        return std::lower_bound(m_Data.begin(), m_Data.end(), key, m_Compare);
    }
    const_iterator find(const Key& key) const
    {
        const_iterator it = lower_bound(key);
        return it != m_Data.end() && !m_Compare(key, *it) ? it : m_Data.end();
    }
    size_t count(const Key& key) const { return find(key) != m_Data.end() ? 1 : 0; }

    // Inserts unless the key is present; the element's position and whether it was inserted.
    std::pair<iterator, bool> insert(const Key& key)
    {
        iterator it = std::lower_bound(m_Data.begin(), m_Data.end(), key, m_Compare);
        if (it != m_Data.end() && !m_Compare(key, *it))
            return {it, false};
        return {m_Data.insert(it, key), true};
    }

    size_t erase(const Key& key)
    {
        const_iterator it = find(key);
        if (it == m_Data.end())
            return 0;
        m_Data.erase(it);
        return 1;
    }

    // Bulk filling: append in any order, then sort_and_unique once before the first lookup.
    void push_unsorted(const Key& key) { m_Data.push_back(key); }
    // Sorts and keeps the first of equal keys in the appended order.
    void sort_and_unique()
    {
        std::stable_sort(m_Data.begin(), m_Data.end(), m_Compare);
        m_Data.erase(std::unique(m_Data.begin(), m_Data.end(),
                                 [this](const Key& a, const Key& b) { return !m_Compare(a, b) && !m_Compare(b, a); }),
                     m_Data.end());
    }

private:
    container_type m_Data;
    Compare m_Compare;
};

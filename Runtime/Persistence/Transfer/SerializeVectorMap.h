#pragma once
// vector_map is stored as a "map" and vector_set as a "set", exactly as the tree containers are.
// Readers append the stored entries as they come and then sort once, keeping the first of
// repeated keys: stored data is outside input, and an unsorted or repeated table would otherwise
// break every bisecting lookup (and let the inserting index operator add duplicates). Sorted data
// reads as stored; appending and one sort also keeps a hostile order from costing quadratic time.
#include <utility>

#include "Runtime/Core/Containers/vector_map.h"
#include "Runtime/Core/Containers/vector_set.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"

// What the readers fill: the container's storage, appended to in stored order.
template<class Map>
struct VectorMapAppender
{
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;
    Map& map;
    // Only readers fill an appender; the rest meet it in code never run and see the container.
    auto begin() { return map.begin(); }
    auto end() { return map.end(); }
    size_t size() const { return map.size(); }
    void clear() { map.clear(); }
    void insert(std::pair<key_type, mapped_type>&& entry) { map.push_unsorted(entry); }
};

template<class Set>
struct VectorSetAppender
{
    using key_type = typename Set::key_type;
    using value_type = typename Set::value_type;
    using iterator = typename Set::iterator;
    Set& set;
    auto begin() { return set.begin(); }
    auto end() { return set.end(); }
    size_t size() const { return set.size(); }
    void clear() { set.clear(); }
    void insert(key_type&& key) { set.push_unsorted(key); }
};

template<class Key, class Value, class Compare, class Alloc>
struct SerializeTraits<vector_map<Key, Value, Compare, Alloc>>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_map; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(vector_map<Key, Value, Compare, Alloc>& data, TransferFunction& transfer)
    {
        if (!transfer.IsReading())
        {
            transfer.TransferSTLStyleMap(data, kNoTransferFlags);
            return;
        }
        VectorMapAppender<vector_map<Key, Value, Compare, Alloc>> appender{data};
        transfer.TransferSTLStyleMap(appender, kNoTransferFlags);
        data.sort_and_unique();
    }
};

template<class Key, class Compare, class Alloc>
struct SerializeTraits<vector_set<Key, Compare, Alloc>>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_set; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(vector_set<Key, Compare, Alloc>& data, TransferFunction& transfer)
    {
        if (!transfer.IsReading())
        {
            transfer.TransferSTLStyleSet(data, kNoTransferFlags);
            return;
        }
        VectorSetAppender<vector_set<Key, Compare, Alloc>> appender{data};
        transfer.TransferSTLStyleSet(appender, kNoTransferFlags);
        data.sort_and_unique();
    }
};

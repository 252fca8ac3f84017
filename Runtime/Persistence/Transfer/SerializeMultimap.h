#pragma once
// A multimap is stored as a "map"; readers insert in stored order, so equal keys keep it.
#include <map>

#include "Runtime/Persistence/Transfer/SerializeTraits.h"

template<class Key, class Value, class Compare, class Alloc>
struct SerializeTraits<std::multimap<Key, Value, Compare, Alloc>>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_map; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(std::multimap<Key, Value, Compare, Alloc>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, kNoTransferFlags);
    }
};

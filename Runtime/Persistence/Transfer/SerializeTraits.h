#pragma once
// How each field type meets a transfer: its type name in type trees, whether it is a basic value
// (moved as bytes by the streamed kinds) and how its contents are transferred. A class type T
// provides `static const char* GetTypeString()` and a member template `Transfer`.
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

enum : uint32_t
{
    // Meta flags the engine gives to the character array of a string.
    kHideInEditorMetaFlag = 0x1
};

template<class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Basic type names are the common strings themselves, so readers that compare stored type names
// (the safe reader, for every field) find them equal by address.
#define TAVLO_BASIC_SERIALIZE_TRAITS(type, name)                                                                       \
    template<>                                                                                                         \
    struct SerializeTraits<type>                                                                                       \
    {                                                                                                                  \
        static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_##name; }                            \
        static constexpr bool IsBasicType() { return true; }                                                           \
        template<class TransferFunction>                                                                               \
        static void Transfer(type& data, TransferFunction& transfer)                                                   \
        {                                                                                                              \
            transfer.TransferBasicData(data);                                                                          \
        }                                                                                                              \
    };

TAVLO_BASIC_SERIALIZE_TRAITS(bool, bool)
TAVLO_BASIC_SERIALIZE_TRAITS(char, char)
TAVLO_BASIC_SERIALIZE_TRAITS(int8_t, SInt8)
TAVLO_BASIC_SERIALIZE_TRAITS(uint8_t, UInt8)
TAVLO_BASIC_SERIALIZE_TRAITS(int16_t, SInt16)
TAVLO_BASIC_SERIALIZE_TRAITS(uint16_t, UInt16)
TAVLO_BASIC_SERIALIZE_TRAITS(int32_t, int)
TAVLO_BASIC_SERIALIZE_TRAITS(uint32_t, unsigned_int)
TAVLO_BASIC_SERIALIZE_TRAITS(int64_t, SInt64)
TAVLO_BASIC_SERIALIZE_TRAITS(uint64_t, UInt64)
TAVLO_BASIC_SERIALIZE_TRAITS(float, float)
TAVLO_BASIC_SERIALIZE_TRAITS(double, double)
#undef TAVLO_BASIC_SERIALIZE_TRAITS

// Sequences: a signed 32-bit count and the elements, aligned after the array.
template<class Container>
struct SerializeTraitsForArrays
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_vector; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
        transfer.Align();
    }
};

template<class T, size_t A>
struct SerializeTraits<dynamic_array<T, A>> : SerializeTraitsForArrays<dynamic_array<T, A>>
{
};
template<class T, class Alloc>
struct SerializeTraits<std::vector<T, Alloc>> : SerializeTraitsForArrays<std::vector<T, Alloc>>
{
};

template<>
struct SerializeTraits<core::string>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_string; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, TransferMetaFlags(kHideInEditorMetaFlag));
        transfer.Align();
    }
};

template<class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_pair; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

template<class Key, class Value, class Compare, class Alloc>
struct SerializeTraits<std::map<Key, Value, Compare, Alloc>>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_map; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(std::map<Key, Value, Compare, Alloc>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, kNoTransferFlags);
    }
};

template<class Key, class Compare, class Alloc>
struct SerializeTraits<std::set<Key, Compare, Alloc>>
{
    static const char* GetTypeString() { return Tavlo::CommonString::gLiteral_set; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(std::set<Key, Compare, Alloc>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleSet(data, kNoTransferFlags);
    }
};

#pragma once
// The converter table: for a field whose stored type name differs from the one the class now
// transfers, the function that reads the stored value and stores it in the field's current type.
// The table is process-wide, filled at start-up (InitializeStdConverters, from the persistent
// manager's construction) and read afterwards without a lock by the safe readers of any thread.
// Type-name pointers are stored as given: the strings must outlive the table.
//
// A conversion function reads from the reader that found the field. The reader type provides
//   CachedReader& GetCachedReader();         the reader over the object's bytes
//   size_t GetCurrentBytePosition() const;   where the current field's stored data starts
//   TransferInstructionFlags GetFlags() const (kTransferSwapEndian: stored bytes are reversed)
#include <cstdint>
#include <limits>
#include <type_traits>

#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/CachedReader.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

class SafeBinaryRead;

using ConversionFunction = bool (*)(void* data, SafeBinaryRead& transfer);

// Inserts or replaces the entry of (stored type, expected type).
void RegisterConverter(const char* storedType, const char* expectedType, ConversionFunction function);
// Exact lookup (byte-wise names); null when the pair has no converter.
ConversionFunction FindConverter(const char* storedType, const char* expectedType);
// Removes every entry; the table itself stays until runtime clean-up.
void CleanupConverterTable();
size_t GetConverterCount();

// The name the type-pointer converters convert to.
#define kTypePtrTypeName "Type*"

namespace TypeConversion
{
// A stored bool is its byte, whatever value it holds.
template<class T>
using StoredAs = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;

// Reads a stored value of type T at the reader's current field, reversed when the data is swapped.
template<class T, class Reader>
StoredAs<T> ReadStoredValue(Reader& transfer)
{
    StoredAs<T> value{};
    CachedReader& reader = transfer.GetCachedReader();
    reader.SetPosition(transfer.GetCurrentBytePosition());
    reader.Read(&value, sizeof(value));
    if ((uint32_t(transfer.GetFlags()) & kTransferSwapEndian) != 0)
        SwapEndianBytes(value);
    return value;
}

// The type a stored persistent type identifier names: null for all bits set, the registered type,
// else the deserialization stub of the identifier.
template<class Integer>
const Tavlo::Type* TypeFromStoredIdentifier(Integer value)
{
    using Unsigned = std::make_unsigned_t<Integer>;
    if (Unsigned(value) == Unsigned(~Unsigned(0)))
        return nullptr;
    const int identifier = int(value);
    const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(identifier);
    return type != nullptr ? type : Tavlo::Type::GetDeserializationStubForPersistentTypeID(identifier);
}

// A stored double beyond the float range becomes the infinity of its sign rather than an undefined
// conversion.
template<class To, class From>
To ConvertValue(From value)
{
    if constexpr (std::is_same_v<From, double> && std::is_same_v<To, float>)
    {
        if (value > double(std::numeric_limits<float>::max()))
            return std::numeric_limits<float>::infinity();
        if (value < -double(std::numeric_limits<float>::max()))
            return -std::numeric_limits<float>::infinity();
    }
    return static_cast<To>(value);
}
} // namespace TypeConversion

// Ordinary value conversion: narrowing keeps the low bits, widening sign- or zero-extends by the
// stored type, to bool is value != 0, to float is the nearest float.
template<class From, class To, class Reader = SafeBinaryRead>
bool StdTemplateConversionFunction(void* data, Reader& transfer)
{
    const auto stored = TypeConversion::ReadStoredValue<From>(transfer);
    *static_cast<To*>(data) = TypeConversion::ConvertValue<To>(stored);
    return true;
}

template<class Integer, class Reader = SafeBinaryRead>
bool ConvertIntegerToTypePtr(void* data, Reader& transfer)
{
    const Integer stored = TypeConversion::ReadStoredValue<Integer>(transfer);
    *static_cast<const Tavlo::Type**>(data) = TypeConversion::TypeFromStoredIdentifier(stored);
    return true;
}

namespace TypeConversion
{
template<class Reader>
using Register = void (*)(const char* storedType, const char* expectedType, bool (*function)(void*, Reader&));

// Every integer type with its name, in the order the standard converters are registered.
#define TAVLO_CONVERTER_INTEGER_TYPES(X)                                                                               \
    X(uint64_t, UInt64)                                                                                                \
    X(int64_t, SInt64)                                                                                                 \
    X(int32_t, int)                                                                                                    \
    X(uint32_t, unsigned_int)                                                                                          \
    X(uint16_t, UInt16)                                                                                                \
    X(int16_t, SInt16)                                                                                                 \
    X(uint8_t, UInt8)                                                                                                  \
    X(int8_t, SInt8)                                                                                                   \
    X(bool, bool)

template<class From, class Reader>
void RegisterFromInteger(Register<Reader> registerConverter, const char* storedName)
{
#define TAVLO_REGISTER_TO(To, name)                                                                                    \
    if (Tavlo::CommonString::gLiteral_##name != storedName)                                                            \
        registerConverter(storedName, Tavlo::CommonString::gLiteral_##name,                                            \
                          &StdTemplateConversionFunction<From, To, Reader>);
    TAVLO_CONVERTER_INTEGER_TYPES(TAVLO_REGISTER_TO)
#undef TAVLO_REGISTER_TO
}

// The standard converters for reader type Reader, through registerConverter. No converter reads
// from "SInt64"; "SInt32" and "UInt32" are not converter names.
template<class Reader>
void RegisterStdConverters(Register<Reader> registerConverter)
{
    using namespace Tavlo::CommonString;
    registerConverter(gLiteral_float, gLiteral_double, &StdTemplateConversionFunction<float, double, Reader>);
    registerConverter(gLiteral_double, gLiteral_float, &StdTemplateConversionFunction<double, float, Reader>);
    registerConverter(gLiteral_int, gLiteral_float, &StdTemplateConversionFunction<int32_t, float, Reader>);
    RegisterFromInteger<int32_t, Reader>(registerConverter, gLiteral_int);
    RegisterFromInteger<uint64_t, Reader>(registerConverter, gLiteral_UInt64);
    RegisterFromInteger<uint32_t, Reader>(registerConverter, gLiteral_unsigned_int);
    RegisterFromInteger<uint16_t, Reader>(registerConverter, gLiteral_UInt16);
    RegisterFromInteger<int16_t, Reader>(registerConverter, gLiteral_SInt16);
    RegisterFromInteger<uint8_t, Reader>(registerConverter, gLiteral_UInt8);
    RegisterFromInteger<int8_t, Reader>(registerConverter, gLiteral_SInt8);
    RegisterFromInteger<bool, Reader>(registerConverter, gLiteral_bool);

    registerConverter(gLiteral_SInt16, kTypePtrTypeName, &ConvertIntegerToTypePtr<int16_t, Reader>);
    registerConverter(gLiteral_UInt16, kTypePtrTypeName, &ConvertIntegerToTypePtr<uint16_t, Reader>);
    registerConverter(gLiteral_int, kTypePtrTypeName, &ConvertIntegerToTypePtr<int32_t, Reader>);
    registerConverter(gLiteral_unsigned_int, kTypePtrTypeName, &ConvertIntegerToTypePtr<uint32_t, Reader>);
}
#undef TAVLO_CONVERTER_INTEGER_TYPES
} // namespace TypeConversion

// Registers the standard converters in the table; instantiated where the safe reader is complete
// (the persistent manager's construction).
template<class Reader = SafeBinaryRead>
void InitializeStdConverters()
{
    TypeConversion::RegisterStdConverters<Reader>(&RegisterConverter);
}
void CleanupStdConverters();

#pragma once
// Bodies of the value commands for the safe reader, which walks the stored type tree: each field is
// found by name (old names through the rename table), read when its stored type matches, converted
// when a converter exists for the stored type, and left alone when it is absent. Stored counts go
// through the reader's own checks against the data. Included only by the command table.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Mono/Serialization/StreamedValueCommands.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Persistence/Transfer/TypeConversions.h"

// A managed object reference while it is read: the referenced object's instance identifier.
struct MonoPPtr
{
    int m_InstanceID = 0;

    static const char* GetTypeString() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPPtrInstanceID(m_InstanceID, transfer);
    }
};

namespace SafeReadValueCommands
{
using Reader = SafeBinaryRead;

// The type the reader knows a value by: 64-bit integers under their fixed-width names.
template<class Value>
struct Stored
{
    using Type = Value;
};
template<>
struct Stored<long long>
{
    using Type = int64_t;
};
template<>
struct Stored<unsigned long long>
{
    using Type = uint64_t;
};
// Zeroed, as every new element of a scratch array is.
struct ZeroedMatrix : Matrix4x4f
{
    ZeroedMatrix() { std::memset(m_Data, 0, sizeof(m_Data)); }
};
template<>
struct Stored<Matrix4x4f>
{
    using Type = ZeroedMatrix;
};

// Enters name as typeName; runs read on a match, the converter on another stored type. False when
// the field is absent.
template<class Read>
bool Enter(Reader& reader, const char* name, const char* typeName, bool allow, void* storage, Read read)
{
    ConversionFunction converter = nullptr;
    const int result = reader.BeginTransfer(name, typeName, &converter, allow);
    if (result == SafeBinaryRead::kNotFound)
        return false;
    if (result > 0)
        read();
    else if (converter != nullptr)
        converter(storage, reader);
    reader.EndTransfer();
    return true;
}

template<class Value>
void Blittable(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    using Type = typename Stored<Value>::Type;
    // Managed fields need not have the native type's alignment: read through a local copy, which
    // keeps the field's value for whatever is absent.
    void* field = info.instance.FieldAddress(arguments.offset);
    Type value;
    std::memcpy(static_cast<void*>(&value), field, sizeof(Type));
    if constexpr (std::is_same_v<Value, ColorRGBA32>)
    {
        Enter(reader, arguments.name, "ColorRGBA", true, &value,
              [&]
              {
                  reader.SetVersion(2);
                  uint32_t rgba = 0;
                  std::memcpy(&rgba, static_cast<const void*>(&value), 4);
                  reader.Transfer(rgba, "rgba");
                  // The colour's four bytes keep their stored order whatever the reader swaps.
                  if (reader.ConvertEndianess())
                      SwapEndianBytes(rgba);
                  std::memcpy(static_cast<void*>(&value), &rgba, 4);
              });
    }
    else
        reader.Transfer(value, arguments.name);
    std::memcpy(field, static_cast<const void*>(&value), sizeof(Type));
}

// The stored node entered is an array container ("vector" over "Array").
inline bool StoredNodeIsArray(const Reader& reader)
{
    const TypeTreeIterator child = reader.GetCurrentStoredType().Children();
    return !child.IsNull() && child.GetNode()->m_IsArray;
}

template<class Value>
void BlittableArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    using Type = typename Stored<Value>::Type;
    ArrayInfo local;
    ArrayInfo& array = info.arrayInfo != nullptr ? *info.arrayInfo : local;
    Type* managed = array.array != nullptr && array.count > 0
                        ? static_cast<Type*>(scripting_array_element_ptr(array.array, 0, sizeof(Type)))
                        : nullptr;
    dynamic_array<Type> scratch(reader.GetMemLabel());
    Enter(reader, arguments.name, "vector", true, &scratch,
          [&]
          {
              // Elements of an unchanged count are read straight into the managed array, zeroed first
              // as a fresh scratch would be (the stored elements may lack some); another count moves
              // them into memory of the scratch's own.
              if (managed != nullptr && StoredNodeIsArray(reader))
              {
                  std::memset(static_cast<void*>(managed), 0, size_t(array.count) * sizeof(Type));
                  scratch.assign_external(managed, size_t(array.count), size_t(array.count));
              }
              reader.TransferSTLStyleArray(scratch);
          });
    // Like every other field, an absent array keeps its value (a new field keeps its initialiser).
    if (!reader.LastFieldWasRead())
        return;
    if (managed != nullptr && scratch.data() == managed && int32_t(scratch.size()) == array.count)
        return;
    StreamedValueCommands::ReuseOrReplace(array, arguments.klass, int32_t(scratch.size()));
    if (!scratch.empty() && array.array != nullptr)
        std::memmove(scripting_array_element_ptr(array.array, 0, sizeof(Type)),
                     static_cast<const void*>(scratch.data()), scratch.size() * sizeof(Type));
}

inline MonoString* NewString(const core::string& text)
{
    MonoString* string = scripting_string_new(text.c_str());
    return string != nullptr ? string : scripting_string_new("");
}

inline void String(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    core::string scratch;
    Enter(reader, arguments.name, SerializeTraits<core::string>::GetTypeString(), false, &scratch,
          [&] { SerializeTraits<core::string>::Transfer(scratch, reader); });
    if (reader.LastFieldWasRead())
        StreamedValueCommands::StoreReference(info.instance.FieldAddress(arguments.offset),
                                              reinterpret_cast<MonoObject*>(NewString(scratch)));
}

inline void StringArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    std::vector<core::string> scratch;
    Enter(reader, arguments.name, "vector", true, &scratch, [&] { reader.TransferSTLStyleArray(scratch); });
    if (!reader.LastFieldWasRead())
        return;
    ArrayInfo local;
    ArrayInfo& array = info.arrayInfo != nullptr ? *info.arrayInfo : local;
    StreamedValueCommands::ReuseOrReplace(array, arguments.klass, int32_t(scratch.size()));
    for (size_t i = 0; i < scratch.size() && array.array != nullptr; ++i)
        StreamedValueCommands::StoreReference(Scripting::GetScriptingArrayObjectElementImpl(array.array, int(i)),
                                              reinterpret_cast<MonoObject*>(NewString(scratch[i])));
}

inline void Reference(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    MonoPPtr reference;
    Enter(reader, arguments.name, MonoPPtr::GetTypeString(), true, &reference, [&] { reference.Transfer(reader); });
    if (reader.LastFieldWasRead())
        StreamedValueCommands::StoreReference(
            info.instance.FieldAddress(arguments.offset),
            StreamedValueCommands::ReferenceFor(reference.m_InstanceID, arguments.klass, reader.GetFlags()));
}

inline void ReferenceArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    std::vector<MonoPPtr> scratch;
    Enter(reader, arguments.name, "vector", true, &scratch, [&] { reader.TransferSTLStyleArray(scratch); });
    if (!reader.LastFieldWasRead())
        return;
    ArrayInfo local;
    ArrayInfo& array = info.arrayInfo != nullptr ? *info.arrayInfo : local;
    StreamedValueCommands::ReuseOrReplace(array, arguments.klass, int32_t(scratch.size()));
    for (size_t i = 0; i < scratch.size() && array.array != nullptr; ++i)
        StreamedValueCommands::StoreReference(
            Scripting::GetScriptingArrayObjectElementImpl(array.array, int(i)),
            StreamedValueCommands::ReferenceFor(scratch[i].m_InstanceID, arguments.klass, reader.GetFlags()));
}
} // namespace SafeReadValueCommands

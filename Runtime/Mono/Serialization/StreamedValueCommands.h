#pragma once
// Bodies of the value commands for the streamed kinds: one field (or one array or list's elements)
// moved between the managed instance and the stream, by the native-order writer and by the reader
// in either byte order (the swapping one reverses every multi-byte scalar, counts included, and
// keeps bytes and the four channels of a 32-bit colour as stored). The streamed form carries no
// names or types, so writer and reader must run queues built from the same class. Stored counts and
// lengths are checked against the bytes left before anything is sized by them. Included only by the
// command table.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

namespace StreamedValueCommands
{
using Writer = StreamedBinaryWrite<false>;

template<class T>
constexpr bool kIsReader = false;
template<bool kSwap>
constexpr bool kIsReader<StreamedBinaryRead<kSwap>> = true;
template<class T>
constexpr bool kSwaps = false;
template<>
constexpr bool kSwaps<StreamedBinaryRead<true>> = true;

template<class Value>
constexpr bool kPadsToFour = sizeof(Value) <= 2;

// Reverses a value read in the other byte order: scalars whole, the float (and bit-field) structs
// word by word; bytes and 32-bit colours stay. Matrices are read through their own transfer, which
// swaps each element itself.
template<class Value>
void SwapValue(Value& value)
{
    if constexpr (std::is_arithmetic_v<Value>)
        SwapEndianBytes(value);
    else if constexpr (!std::is_same_v<Value, ColorRGBA32> && !std::is_same_v<Value, Matrix4x4f>)
    {
        static_assert(sizeof(Value) % 4 == 0);
        uint32_t words[sizeof(Value) / 4];
        std::memcpy(words, static_cast<const void*>(&value), sizeof(Value));
        for (uint32_t& word : words)
            word = __builtin_bswap32(word);
        std::memcpy(static_cast<void*>(&value), words, sizeof(Value));
    }
}

// SwapValue over n elements stored back to back: scalars whole, the float structs word by word,
// as one simple loop over the block (which the compiler turns into vector byte shuffles).
template<class Value>
void SwapElementsInPlace(char* elements, size_t n)
{
    if constexpr (std::is_arithmetic_v<Value> && sizeof(Value) == 8)
    {
        for (size_t i = 0; i < n * 8; i += 8)
        {
            uint64_t word;
            std::memcpy(&word, elements + i, 8);
            word = __builtin_bswap64(word);
            std::memcpy(elements + i, &word, 8);
        }
    }
    else if constexpr (std::is_arithmetic_v<Value> && sizeof(Value) == 2)
    {
        for (size_t i = 0; i < n * 2; i += 2)
        {
            uint16_t half;
            std::memcpy(&half, elements + i, 2);
            half = __builtin_bswap16(half);
            std::memcpy(elements + i, &half, 2);
        }
    }
    else
    {
        static_assert(sizeof(Value) % 4 == 0 && !std::is_same_v<Value, ColorRGBA32>);
        for (size_t i = 0; i < n * sizeof(Value); i += 4)
        {
            uint32_t word;
            std::memcpy(&word, elements + i, 4);
            word = __builtin_bswap32(word);
            std::memcpy(elements + i, &word, 4);
        }
    }
}

// Elements of a collection in use, never more than the array holds.
inline uint32_t UsedCount(const ArrayInfo& array)
{
    if (array.array == nullptr || array.count < 0)
        return 0;
    const uint32_t length = scripting_array_length(array.array);
    return uint32_t(array.count) < length ? uint32_t(array.count) : length;
}

// A stored count, checked by the readers' one rule (CachedReader::CheckElementCount; elements of
// minimumSize 0 store nothing): an unsound one is reported once and reads as 0.
template<class Reader>
int32_t ReadCount(Reader& reader, size_t minimumSize)
{
    int32_t count = 0;
    reader.TransferBasicData(count);
    CachedReader& cache = reader.GetCachedReader();
    if (cache.HasOutOfBoundsError() || !cache.CheckElementCount(count, minimumSize))
        return 0;
    return count;
}

// Keeps the managed array when the stored count equals the collection's, else a new one of exactly n.
inline void ReuseOrReplace(ArrayInfo& array, MonoClass* elementClass, int32_t n)
{
    if (array.count == n && array.array != nullptr)
        return;
    array.array = scripting_array_new(elementClass, scripting_class_array_element_size(elementClass), uint64_t(n));
    array.count = n;
}

inline void StoreReference(void* slot, MonoObject* value)
{
    mono_gc_wbarrier_generic_store(slot, value);
}

// The wrapper of the object behind an instance identifier, or null (TransferPPtrToMonoObject). A
// stored reference may name an object of any class: it goes into the field only when it is an
// instance of the field's class.
inline MonoObject* ReferenceFor(int instanceID, MonoClass* fieldClass, TransferInstructionFlags flags)
{
    if (instanceID == 0 || fieldClass == nullptr)
        return nullptr;
    MonoObject* wrapper = Scripting::TransferPPtrToMonoObject(instanceID, fieldClass, nullptr, flags);
    return wrapper != nullptr ? mono_object_isinst(wrapper, fieldClass) : nullptr;
}

// ---- plain values

template<class Value>
void WriteValue(Writer& writer, const Value& value)
{
    if constexpr (std::is_same_v<Value, Matrix4x4f>)
        const_cast<Value&>(value).Transfer(writer); // row by row from column-major memory
    else
        writer.GetCachedWriter().Write(&value, sizeof(Value));
}

template<class Reader, class Value>
void ReadValue(Reader& reader, Value& value)
{
    if constexpr (std::is_same_v<Value, Matrix4x4f>)
        value.Transfer(reader);
    else
    {
        reader.GetCachedReader().Read(&value, sizeof(Value));
        if constexpr (kSwaps<Reader>)
            SwapValue(value);
    }
}

template<class Value>
void WriteBlittable(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Writer& writer = *static_cast<Writer*>(info.transfer);
    // Managed fields need not have the native type's alignment.
    Value value;
    std::memcpy(static_cast<void*>(&value), info.instance.FieldAddress(arguments.offset), sizeof(Value));
    WriteValue(writer, value);
    if constexpr (kPadsToFour<Value>)
        writer.Align();
}

template<class Reader, class Value>
void ReadBlittable(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    // Read whole before storing, so a field is never left half written.
    Value value;
    ReadValue(reader, value);
    std::memcpy(info.instance.FieldAddress(arguments.offset), static_cast<const void*>(&value), sizeof(Value));
    if constexpr (kPadsToFour<Value>)
        reader.Align();
}

template<class Value>
void WriteBlittableArray(const SerializationCommandArguments&, RuntimeSerializationCommandInfo& info)
{
    Writer& writer = *static_cast<Writer*>(info.transfer);
    const uint32_t count = info.arrayInfo != nullptr ? UsedCount(*info.arrayInfo) : 0;
    writer.TransferBasicData(int32_t(count));
    if (count != 0)
    {
        const char* elements =
            static_cast<const char*>(scripting_array_element_ptr(info.arrayInfo->array, 0, sizeof(Value)));
        if constexpr (std::is_same_v<Value, Matrix4x4f>)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                Matrix4x4f value;
                std::memcpy(static_cast<void*>(&value), elements + size_t(i) * sizeof(Value), sizeof(Value));
                WriteValue(writer, value);
            }
        }
        else
            writer.GetCachedWriter().Write(elements, size_t(count) * sizeof(Value));
    }
    if constexpr (kPadsToFour<Value>)
        writer.Align();
}

template<class Reader, class Value>
void ReadBlittableArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    const int32_t n = ReadCount(reader, sizeof(Value));
    ArrayInfo scratch;
    ArrayInfo& array = info.arrayInfo != nullptr ? *info.arrayInfo : scratch;
    ReuseOrReplace(array, arguments.klass, n);
    if (n != 0 && array.array != nullptr)
    {
        // The count is checked against the data, so the elements go straight into the managed array.
        char* elements = static_cast<char*>(scripting_array_element_ptr(array.array, 0, sizeof(Value)));
        if constexpr (std::is_same_v<Value, Matrix4x4f>)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                Matrix4x4f value;
                ReadValue(reader, value);
                std::memcpy(elements + size_t(i) * sizeof(Value), static_cast<const void*>(&value), sizeof(Value));
            }
        }
        else
        {
            reader.ReadDirect(elements, int(size_t(n) * sizeof(Value)));
            if constexpr (kSwaps<Reader> && sizeof(Value) > 1 && !std::is_same_v<Value, ColorRGBA32>)
                SwapElementsInPlace<Value>(elements, size_t(n));
        }
    }
    if constexpr (kPadsToFour<Value>)
        reader.Align();
}

// ---- strings

inline void WriteText(Writer& writer, MonoString* string)
{
    // Short ASCII text (the usual case) goes out without a string of its own.
    const int32_t units = string != nullptr ? MonoStringLength(string) : 0;
    if (units <= kMonoStringFastPathUnits)
    {
        char ascii[kMonoStringFastPathUnits];
        if (FastTestAndConvertUtf16ToAscii(ascii, units > 0 ? scripting_string_chars(string) : nullptr, units))
        {
            writer.TransferBasicData(units);
            writer.GetCachedWriter().Write(ascii, size_t(units));
            writer.Align();
            return;
        }
    }
    const std::string text = scripting_cpp_string_for(string);
    writer.TransferBasicData(int32_t(text.size()));
    if (!text.empty())
        writer.GetCachedWriter().Write(text.data(), text.size());
    writer.Align();
}

// A managed string that holds exactly text (compared as ASCII: other text never matches, nor does
// text with a zero byte, which the runtime would cut short).
inline bool HoldsText(MonoString* string, const std::string& text)
{
    if (string == nullptr || size_t(MonoStringLength(string)) != text.size())
        return false;
    const uint16_t* units = scripting_string_chars(string);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const uint8_t c = uint8_t(text[i]);
        if (c == 0 || c >= 0x80 || units[i] != c)
            return false;
    }
    return true;
}

// The managed string for a stored one, never null: current when it already holds the same text
// (strings are immutable, so nothing can tell the two apart but identity), else a new string of
// the text up to the first zero byte, or the empty string when the runtime cannot make one.
template<class Reader>
MonoString* ReadText(Reader& reader, std::string& buffer, MonoString* current)
{
    const int32_t length = ReadCount(reader, 1);
    buffer.resize(size_t(length));
    if (length != 0)
        reader.ReadDirect(buffer.data(), length);
    reader.Align();
    if (HoldsText(current, buffer))
        return current;
    MonoString* string = scripting_string_new(buffer.c_str());
    return string != nullptr ? string : scripting_string_new("");
}

inline void StoreText(void* slot, MonoString* string)
{
    if (*static_cast<MonoString**>(slot) != string)
        StoreReference(slot, reinterpret_cast<MonoObject*>(string));
}

inline void WriteString(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    WriteText(*static_cast<Writer*>(info.transfer),
              *reinterpret_cast<MonoString**>(info.instance.FieldAddress(arguments.offset)));
}

template<class Reader>
void ReadString(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    std::string buffer;
    void* slot = info.instance.FieldAddress(arguments.offset);
    StoreText(slot, ReadText(*static_cast<Reader*>(info.transfer), buffer, *static_cast<MonoString**>(slot)));
}

inline void WriteStringArray(const SerializationCommandArguments&, RuntimeSerializationCommandInfo& info)
{
    Writer& writer = *static_cast<Writer*>(info.transfer);
    const uint32_t count = info.arrayInfo != nullptr ? UsedCount(*info.arrayInfo) : 0;
    writer.TransferBasicData(int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
        WriteText(writer, *Scripting::GetScriptingArrayStringElementImpl(info.arrayInfo->array, int(i)));
}

template<class Reader>
void ReadStringArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    // Every stored string takes at least its 4-byte length.
    const int32_t n = ReadCount(reader, 4);
    ArrayInfo scratch;
    ArrayInfo& array = info.arrayInfo != nullptr ? *info.arrayInfo : scratch;
    ReuseOrReplace(array, arguments.klass, n);
    std::string buffer;
    for (int32_t i = 0; i < n && array.array != nullptr; ++i)
    {
        MonoString** slot = Scripting::GetScriptingArrayStringElementImpl(array.array, i);
        StoreText(slot, ReadText(reader, buffer, *slot));
    }
}

// ---- engine-object references

inline void WriteReference(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Writer& writer = *static_cast<Writer*>(info.transfer);
    int instanceID =
        Scripting::GetInstanceIDFor(*reinterpret_cast<MonoObject**>(info.instance.FieldAddress(arguments.offset)));
    TransferPPtrInstanceID(instanceID, writer);
}

template<class Reader>
void ReadReference(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    int instanceID = 0;
    TransferPPtrInstanceID(instanceID, reader);
    StoreReference(info.instance.FieldAddress(arguments.offset), ReferenceFor(instanceID, arguments.klass, reader.GetFlags()));
}

inline void WriteReferenceArray(const SerializationCommandArguments&, RuntimeSerializationCommandInfo& info)
{
    Writer& writer = *static_cast<Writer*>(info.transfer);
    const uint32_t count = info.arrayInfo != nullptr ? UsedCount(*info.arrayInfo) : 0;
    writer.TransferBasicData(int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* element = Scripting::GetScriptingArrayObjectElementNoRefImpl(info.arrayInfo->array, int(i));
        int instanceID = element != nullptr ? Scripting::GetInstanceIDFor(element) : 0;
        TransferPPtrInstanceID(instanceID, writer);
    }
}

template<class Reader>
void ReadReferenceArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    // A stored reference is 12 bytes.
    const int32_t n = ReadCount(reader, 12);
    std::vector<int> identifiers(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i)
        TransferPPtrInstanceID(identifiers[size_t(i)], reader);
    ArrayInfo scratch;
    ArrayInfo& array = info.arrayInfo != nullptr ? *info.arrayInfo : scratch;
    ReuseOrReplace(array, arguments.klass, n);
    for (int32_t i = 0; i < n && array.array != nullptr; ++i)
        StoreReference(Scripting::GetScriptingArrayObjectElementImpl(array.array, i),
                       ReferenceFor(identifiers[size_t(i)], arguments.klass, reader.GetFlags()));
}
} // namespace StreamedValueCommands

/*
 * Describes script fields as type-tree nodes through commands that share one signature: the
 * arguments give name, flags, offset and class, and the runtime info gives the generator and the
 * instance. Single values go through Emit, which picks the node shape by type at compile time and
 * may call itself for nested values. Array commands go through ArrayShape, which describes one
 * element whatever the array holds. Each BeginTransfer must be matched by an EndTransfer, since
 * nesting alone decides which node is whose child.
 */
#pragma once
// Bodies of the value commands for the type-tree kind: the nodes one script field adds, whatever it
// holds. Single primitive and math values are opened at their address in the managed instance, so
// the generator can give them offsets when it describes a script host; arrays, strings and
// references are opened on no value and get none. Included only by the command table.
#include <cstdint>
#include <string>
#include <type_traits>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"

namespace TypeTreeValueCommands
{
using Generator = GenerateTypeTreeTransfer;

// These are combined with a command's own flags by OR. kBitsFlag already contains the bit of
// kFixedFlag.
enum : uint32_t
{
    kFixedFlag = 0x1,
    kVectorFlag = 0x200000,
    kBitsFlag = 0x400001
};

// The address of the part at byteOffset inside a value, or none for a value that has no address.
inline const void* At(const void* data, int byteOffset)
{
    // Without the null test, the part at offset 12 of a missing value would get the address 12 and
    // pass for a real one.
    return data != nullptr ? static_cast<const char*>(data) + byteOffset : nullptr;
}

// The type name is not derived from Primitive, so the caller must pass a matching pair, such as
// int64_t with "SInt64".
template<class Primitive>
void Leaf(Generator& tree, const char* name, const char* typeName, const void* data, uint32_t flags = 0)
{
    tree.BeginTransfer(name, typeName, data, TransferMetaFlags(flags));
    // A zeroed local stands for the value: data serves as an address, and nothing is read through
    // it here.
    Primitive size{};
    tree.TransferBasicData(size);
    tree.EndTransfer();
}

// The names must follow memory order, as each takes the next four bytes: "z" of a vector lies at
// offset 8, "w" at 12.
inline void Floats(Generator& tree, const void* data, std::initializer_list<const char*> names)
{
    int at = 0;
    for (const char* name : names)
    {
        Leaf<float>(tree, name, "float", At(data, at));
        at += 4;
    }
}

// A null name marks a type that is not a primitive, which sends Emit on to its other branches. The
// names hang on the built-in types, not on the fixed-width aliases: where int64_t is long, it has
// no entry, so use long long.
template<class Value>
constexpr const char* kPrimitiveName = nullptr;
template<>
constexpr const char* kPrimitiveName<signed char> = "SInt8";
template<>
constexpr const char* kPrimitiveName<unsigned char> = "UInt8";
template<>
constexpr const char* kPrimitiveName<short> = "SInt16";
template<>
constexpr const char* kPrimitiveName<unsigned short> = "UInt16";
template<>
constexpr const char* kPrimitiveName<int> = "int";
template<>
constexpr const char* kPrimitiveName<unsigned int> = "unsigned int";
template<>
constexpr const char* kPrimitiveName<long long> = "SInt64";
template<>
constexpr const char* kPrimitiveName<unsigned long long> = "UInt64";
template<>
constexpr const char* kPrimitiveName<float> = "float";
template<>
constexpr const char* kPrimitiveName<double> = "double";

// One value's node and its children.
template<class Value>
void Emit(Generator& tree, const char* name, const void* data, uint32_t flags)
{
    // Branches not taken are discarded at compile time. A type that matches none reaches the
    // static_assert at the end, so a new value type without a branch fails to build.
    if constexpr (kPrimitiveName<Value> != nullptr)
        Leaf<Value>(tree, name, kPrimitiveName<Value>, data, flags);
    else if constexpr (std::is_same_v<Value, Vector2f>)
    {
        tree.BeginTransfer(name, "Vector2f", data, TransferMetaFlags(flags | kVectorFlag));
        Floats(tree, data, {"x", "y"});
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<Value, Vector3f>)
    {
        tree.BeginTransfer(name, "Vector3f", data, TransferMetaFlags(flags | kVectorFlag));
        Floats(tree, data, {"x", "y", "z"});
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<Value, Vector4f> || std::is_same_v<Value, Quaternionf>)
    {
        tree.BeginTransfer(name, std::is_same_v<Value, Vector4f> ? "Vector4f" : "Quaternionf", data,
                           TransferMetaFlags(flags | kVectorFlag));
        Floats(tree, data, {"x", "y", "z", "w"});
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<Value, RectT<float>>)
    {
        tree.BeginTransfer(name, "Rectf", data, TransferMetaFlags(flags));
        tree.SetVersion(2);
        Floats(tree, data, {"x", "y", "width", "height"});
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<Value, Matrix4x4f>)
    {
        // Indexed by row * 4 + column, while the address uses column * 4 + row. For row 0, column
        // 1 the name is "e01" and the offset (1 * 4 + 0) * 4 = 16; "e10" lies at 4.
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        tree.BeginTransfer(name, "Matrix4x4f", data, TransferMetaFlags(flags));
        // Named row by row, held column by column.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                Leaf<float>(tree, kNames[row * 4 + column], "float", At(data, (column * 4 + row) * 4));
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<Value, AABB>)
    {
        tree.BeginTransfer(name, "AABB", data, TransferMetaFlags(flags));
        // The centre shares the box's own address, and the extent follows its three floats at 12.
        // The box's flags are not handed down to either.
        Emit<Vector3f>(tree, "m_Center", data, 0);
        Emit<Vector3f>(tree, "m_Extent", At(data, 12), 0);
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<Value, ColorRGBAf>)
    {
        tree.BeginTransfer(name, "ColorRGBA", data, TransferMetaFlags(flags | kVectorFlag));
        Floats(tree, data, {"r", "g", "b", "a"});
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<Value, ColorRGBA32>)
    {
        tree.BeginTransfer(name, "ColorRGBA", data, TransferMetaFlags(flags));
        // Both colour types use the node name "ColorRGBA"; the version and the single packed child
        // tell this one from the four floats.
        tree.SetVersion(2);
        Leaf<uint32_t>(tree, "rgba", "unsigned int", data, kFixedFlag);
        tree.EndTransfer();
    }
    else
    {
        static_assert(std::is_same_v<Value, BitField>);
        tree.BeginTransfer(name, "BitField", data, TransferMetaFlags(flags));
        tree.SetVersion(2);
        Leaf<uint32_t>(tree, "m_Bits", "unsigned int", data, kBitsFlag);
        tree.EndTransfer();
    }
}

// "vector" / "Array" / "size", then the element template built by element.
template<class Element>
void ArrayShape(Generator& tree, const char* name, uint32_t flags, Element element)
{
    // This node is left open on purpose: the caller must call EndTransfer, and may align before
    // doing so while still inside the vector.
    tree.BeginTransfer(name, "vector", nullptr, TransferMetaFlags(flags));
    int32_t size = 0;
    tree.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
    element();
    tree.EndArrayTransfer();
}

template<class Value>
void Blittable(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Generator& tree = *static_cast<Generator*>(info.transfer);
    // Without an instance the nodes are the same but have no address.
    const void* data = info.instance.data != nullptr ? info.instance.FieldAddress(arguments.offset) : nullptr;
    Emit<Value>(tree, arguments.name, data, arguments.metaFlags);
    // Applies to the 8- and 16-bit integers, after their node is closed; the other value types
    // take four bytes or more.
    if constexpr (sizeof(Value) <= 2)
        tree.Align();
}

template<class Value>
void BlittableArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Generator& tree = *static_cast<Generator*>(info.transfer);
    ArrayShape(tree, arguments.name, arguments.metaFlags, [&] { Emit<Value>(tree, "data", nullptr, 0); });
    // Bytes (and booleans) align inside the vector as well as after it; signed bytes only after.
    if constexpr (std::is_same_v<Value, unsigned char>)
        tree.Align();
    tree.EndTransfer();
    // An unsigned byte array aligns here a second time, shorts and signed bytes for the first
    // time, and an int or float array not at all.
    if constexpr (sizeof(Value) <= 2)
        tree.Align();
}

inline void StringNodes(Generator& tree, const char* name, uint32_t flags)
{
    tree.BeginTransfer(name, "string", nullptr, TransferMetaFlags(flags));
    int32_t size = 0;
    // ArrayShape is not used here because a string's "Array" node carries kFixedFlag and its outer
    // node is named "string".
    tree.BeginArrayTransfer("Array", "Array", size, TransferMetaFlags(kFixedFlag));
    Leaf<char>(tree, "data", "char", nullptr);
    tree.EndArrayTransfer();
    // Aligning inside the string node makes it part of the element template too, so StringArray
    // adds no alignment of its own.
    tree.Align();
    tree.EndTransfer();
}

inline void String(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    StringNodes(*static_cast<Generator*>(info.transfer), arguments.name, arguments.metaFlags);
}

inline void StringArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Generator& tree = *static_cast<Generator*>(info.transfer);
    ArrayShape(tree, arguments.name, arguments.metaFlags, [&] { StringNodes(tree, "data", 0); });
    tree.EndTransfer();
}

// A class named Enemy gives "PPtr<$Enemy>". A missing class or name gives "PPtr<$>", since a null
// pointer must not be appended to a std::string.
inline std::string ReferenceTypeName(MonoClass* klass)
{
    const char* name = klass != nullptr ? scripting_class_get_name(klass) : nullptr;
    return std::string("PPtr<$") + (name != nullptr ? name : "") + ">";
}

// A reference is described as two numbers, 32 and 64 bits wide, whatever class it points to; the
// class shows in the type name alone.
inline void ReferenceNodes(Generator& tree, const char* name, const char* typeName, uint32_t flags)
{
    tree.BeginTransfer(name, typeName, nullptr, TransferMetaFlags(flags));
    Leaf<int32_t>(tree, "m_FileID", "int", nullptr, kFixedFlag);
    Leaf<int64_t>(tree, "m_PathID", "SInt64", nullptr, kFixedFlag);
    tree.EndTransfer();
}

inline void Reference(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    // The temporary string lives until the end of this full expression, so its characters stay
    // valid throughout the call.
    ReferenceNodes(*static_cast<Generator*>(info.transfer), arguments.name, ReferenceTypeName(arguments.klass).c_str(),
                   arguments.metaFlags);
}

inline void ReferenceArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Generator& tree = *static_cast<Generator*>(info.transfer);
    // Held in a local because the lambda reads it later, when ArrayShape calls back.
    const std::string typeName = ReferenceTypeName(arguments.klass);
    ArrayShape(tree, arguments.name, arguments.metaFlags, [&] { ReferenceNodes(tree, "data", typeName.c_str(), 0); });
    tree.EndTransfer();
}
} // namespace TypeTreeValueCommands

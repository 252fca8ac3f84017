#pragma once
// Bodies of the commands of fields that hold the engine's wrapper classes (curves, gradients, GUI
// styles, rectangle offsets), single and as arrays or lists, for every kind that moves their
// values: each value goes through its native type's own Transfer. Writing never stores into the
// instance: a null field or element is written as the type's default value. Reading stores a
// wrapper into every field it reads and every element, reusing the wrappers that are there.
// Stored counts are checked against the data before anything is sized by them. A style read from
// stored data, single or in a collection, hears it through its managed "InternalOnAfterDeserialize".
// Included only by the command table.
#include <type_traits>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/Serialization/NativeBuffer.h"
#include "Runtime/Mono/Serialization/SafeReadValueCommands.h"
#include "Runtime/Mono/Serialization/StreamedValueCommands.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/TypeTreeValueCommands.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"

namespace NativeClassCommands
{
// The fewest stream bytes one value takes, which bounds a stored count: a curve's key count and
// three settings; a gradient's 70 bytes padded to 72; four edges; a style with an empty name.
template<class Native>
constexpr size_t kLeastStoredSize = 0;
template<>
constexpr size_t kLeastStoredSize<AnimationCurveTpl<float>> = 16;
template<>
constexpr size_t kLeastStoredSize<Gradient> = 72;
template<>
constexpr size_t kLeastStoredSize<RectOffset> = 16;
template<>
constexpr size_t kLeastStoredSize<GUIStyle> = 348;

template<class Native>
Converter_SimpleNativeClass<Native> ConverterFor(const SerializationCommandArguments& arguments)
{
    return Converter_SimpleNativeClass<Native>(arguments.klass);
}

inline MonoObject** FieldSlot(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    return reinterpret_cast<MonoObject**>(info.instance.FieldAddress(arguments.offset));
}

// The value goes into the field's wrapper, or a new one that is stored.
template<class Native>
void StoreIntoField(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info,
                    const Native& value)
{
    MonoObject** slot = FieldSlot(arguments, info);
    MonoObject* wrapper = *slot;
    ConverterFor<Native>(arguments).NativeToScripting(value, wrapper);
    StreamedValueCommands::StoreReference(slot, wrapper);
}

// A style's wrapper is told it was filled from stored data; what the method throws is logged and
// the transfer goes on.
template<class Native>
void AfterRead(MonoObject* wrapper)
{
    if constexpr (std::is_same_v<Native, GUIStyle>)
        NotifyStyleAfterDeserialize(wrapper);
}

template<class Native>
void AfterReadArray(const ArrayInfo& array, size_t count)
{
    if constexpr (std::is_same_v<Native, GUIStyle>)
    {
        if (array.array == nullptr)
            return;
        for (size_t i = 0; i < count; ++i)
            AfterRead<Native>(*Scripting::GetScriptingArrayObjectElementImpl(array.array, int(i)));
    }
}

// ---- streamed writing

template<class Native>
void Write(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    StreamedValueCommands::Writer& writer = *static_cast<StreamedValueCommands::Writer*>(info.transfer);
    // A null field is converted through a throw-away wrapper; the field stays null.
    MonoObject* wrapper = *FieldSlot(arguments, info);
    Native value;
    ConverterFor<Native>(arguments).ScriptingToNative(wrapper, &value);
    value.Transfer(writer);
}

template<class Native>
void WriteArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    StreamedValueCommands::Writer& writer = *static_cast<StreamedValueCommands::Writer*>(info.transfer);
    NativeBuffer<Converter_SimpleNativeClass<Native>> buffer(ConverterFor<Native>(arguments));
    if (info.arrayInfo != nullptr)
        buffer.SetupForWriting(*info.arrayInfo);
    writer.TransferBasicData(int32_t(buffer.values.size()));
    for (Native& value : buffer.values)
        value.Transfer(writer);
}

// ---- streamed reading, either byte order

template<class Reader, class Native>
void Read(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    Native value;
    value.Transfer(reader);
    StoreIntoField(arguments, info, value);
    AfterRead<Native>(*FieldSlot(arguments, info));
}

template<class Reader, class Native>
void ReadArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    Reader& reader = *static_cast<Reader*>(info.transfer);
    const int32_t n = StreamedValueCommands::ReadCount(reader, kLeastStoredSize<Native>);
    NativeBuffer<Converter_SimpleNativeClass<Native>> buffer(ConverterFor<Native>(arguments));
    buffer.values.resize(size_t(n));
    for (Native& value : buffer.values)
        value.Transfer(reader);
    ArrayInfo scratch;
    ArrayInfo& array = info.arrayInfo != nullptr ? *info.arrayInfo : scratch;
    buffer.ProcessAfterReading(array, arguments.klass);
    AfterReadArray<Native>(array, buffer.values.size());
}

// ---- reading through the stored type tree

// A field whose stored node is found gets a wrapper (a stored node of another type reads nothing
// into the default value); an absent field keeps what it holds.
template<class Native>
void SafeRead(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    SafeBinaryRead& reader = *static_cast<SafeBinaryRead*>(info.transfer);
    Native value;
    SafeReadValueCommands::Enter(reader, arguments.name, Native::GetTypeString(), true, &value,
                                 [&] { value.Transfer(reader); });
    if (!reader.LastFieldWasRead())
        return;
    StoreIntoField(arguments, info, value);
    AfterRead<Native>(*FieldSlot(arguments, info));
}

template<class Native>
void SafeReadArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    SafeBinaryRead& reader = *static_cast<SafeBinaryRead*>(info.transfer);
    NativeBuffer<Converter_SimpleNativeClass<Native>> buffer(ConverterFor<Native>(arguments));
    SafeReadValueCommands::Enter(reader, arguments.name, "vector", true, &buffer.values,
                                 [&] { reader.TransferSTLStyleArray(buffer.values); });
    if (!reader.LastFieldWasRead())
        return;
    ArrayInfo scratch;
    ArrayInfo& array = info.arrayInfo != nullptr ? *info.arrayInfo : scratch;
    buffer.ProcessAfterReading(array, arguments.klass);
    AfterReadArray<Native>(array, buffer.values.size());
}

// ---- type trees: the nodes of a default value, which get no offsets

template<class Native>
void Describe(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    GenerateTypeTreeTransfer& tree = *static_cast<GenerateTypeTreeTransfer*>(info.transfer);
    Native value;
    tree.Transfer(value, arguments.name, TransferMetaFlags(arguments.metaFlags));
}

template<class Native>
void DescribeArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    GenerateTypeTreeTransfer& tree = *static_cast<GenerateTypeTreeTransfer*>(info.transfer);
    TypeTreeValueCommands::ArrayShape(tree, arguments.name, arguments.metaFlags,
                                      [&]
                                      {
                                          Native element;
                                          tree.Transfer(element, "data");
                                      });
    tree.EndTransfer();
}

// ---- reference remapping: only GUI styles hold references (their backgrounds and font)

inline void RemapStyle(RemapPPtrTransfer& remapper, uint32_t metaFlags, GUIStyle& style)
{
    if (metaFlags != 0)
        remapper.PushMetaFlag(TransferMetaFlags(metaFlags));
    style.Transfer(remapper);
    if (metaFlags != 0)
        remapper.PopMetaFlag();
}

inline void RemapStyleField(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    RemapPPtrTransfer& remapper = *static_cast<RemapPPtrTransfer*>(info.transfer);
    const Converter_SimpleNativeClass<GUIStyle> converter = ConverterFor<GUIStyle>(arguments);
    MonoObject** slot = FieldSlot(arguments, info);
    // A null field ends with a new default style.
    MonoObject* wrapper = *slot;
    GUIStyle style;
    converter.ScriptingToNative(wrapper, &style);
    RemapStyle(remapper, arguments.metaFlags, style);
    converter.NativeToScripting(style, wrapper);
    StreamedValueCommands::StoreReference(slot, wrapper);
}

inline void RemapStyleArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    if (info.arrayInfo == nullptr)
        return;
    RemapPPtrTransfer& remapper = *static_cast<RemapPPtrTransfer*>(info.transfer);
    NativeBuffer<Converter_SimpleNativeClass<GUIStyle>> buffer(ConverterFor<GUIStyle>(arguments));
    buffer.SetupForWriting(*info.arrayInfo);
    for (GUIStyle& style : buffer.values)
        RemapStyle(remapper, arguments.metaFlags, style);
    buffer.ProcessAfterReading(*info.arrayInfo, arguments.klass);
}
} // namespace NativeClassCommands

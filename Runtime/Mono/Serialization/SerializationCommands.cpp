#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Mono/Serialization/NativeClassCommands.h"
#include "Runtime/Mono/Serialization/RemapValueCommands.h"
#include "Runtime/Mono/Serialization/SafeReadValueCommands.h"
#include "Runtime/Mono/Serialization/StreamedValueCommands.h"
#include "Runtime/Mono/Serialization/TransferField.h"
#include "Runtime/Mono/Serialization/TypeTreeValueCommands.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

namespace
{
enum
{
    kTypeValueType = 17,
    kTypeClass = 18
};

template<class T>
constexpr bool kSubstitutesEmptyCollection = false;
template<>
constexpr bool kSubstitutesEmptyCollection<StreamedBinaryWrite<false>> = true;
template<>
constexpr bool kSubstitutesEmptyCollection<RemapPPtrTransfer> = true;

template<class T>
bool StoresCollectionBack(const T*)
{
    return false;
}
template<bool kSwap>
bool StoresCollectionBack(const StreamedBinaryRead<kSwap>*)
{
    return true;
}
bool StoresCollectionBack(const SafeBinaryRead*)
{
    return true;
}
// The remapper writes remapped references back only when asked to.
bool StoresCollectionBack(const RemapPPtrTransfer* transfer)
{
    return transfer != nullptr && transfer->IsReadingPPtr();
}

void RunRange(const SerializationCommandRange& range, RuntimeSerializationCommandInfo& nested)
{
    nested.commands = range;
    while (nested.commands.next != nested.commands.end)
    {
        const SerializationCommand* command = nested.commands.next++;
        nested.commands.remaining = uint32_t(nested.commands.end - nested.commands.next);
        command->function(command->arguments, nested);
    }
}
} // namespace

SerializationCommandRange TakeOwnedCommands(const SerializationCommandArguments& arguments,
                                            RuntimeSerializationCommandInfo& info)
{
    SerializationCommandRange owned;
    owned.begin = info.commands.next;
    owned.next = owned.begin;
    owned.end = owned.begin + arguments.commandCount;
    owned.remaining = uint32_t(arguments.commandCount);
    owned.count = uint32_t(arguments.commandCount);
    info.commands.next = owned.end;
    info.commands.remaining -= uint32_t(arguments.commandCount);
    return owned;
}

// Every kind that moves plain values and strings has its bodies here; the remapper moves none
// (its queues hold only commands that can reach a reference).
template<class T, class Value, bool isArray>
void Transfer_Blittable(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    using namespace StreamedValueCommands;
    if constexpr (std::is_same_v<T, Writer>)
        isArray ? WriteBlittableArray<Value>(arguments, info) : WriteBlittable<Value>(arguments, info);
    else if constexpr (kIsReader<T>)
        isArray ? ReadBlittableArray<T, Value>(arguments, info) : ReadBlittable<T, Value>(arguments, info);
    else if constexpr (std::is_same_v<T, SafeBinaryRead>)
        isArray ? SafeReadValueCommands::BlittableArray<Value>(arguments, info)
                : SafeReadValueCommands::Blittable<Value>(arguments, info);
    else if constexpr (std::is_same_v<T, GenerateTypeTreeTransfer>)
        isArray ? TypeTreeValueCommands::BlittableArray<Value>(arguments, info)
                : TypeTreeValueCommands::Blittable<Value>(arguments, info);
}

template<class T, bool isArray>
void Transfer_String(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    using namespace StreamedValueCommands;
    if constexpr (std::is_same_v<T, Writer>)
        isArray ? WriteStringArray(arguments, info) : WriteString(arguments, info);
    else if constexpr (kIsReader<T>)
        isArray ? ReadStringArray<T>(arguments, info) : ReadString<T>(arguments, info);
    else if constexpr (std::is_same_v<T, SafeBinaryRead>)
        isArray ? SafeReadValueCommands::StringArray(arguments, info) : SafeReadValueCommands::String(arguments, info);
    else if constexpr (std::is_same_v<T, GenerateTypeTreeTransfer>)
        isArray ? TypeTreeValueCommands::StringArray(arguments, info) : TypeTreeValueCommands::String(arguments, info);
}

template<class T, class NativeClass, bool isArray>
void Transfer_SimpleNativeClass(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    using namespace NativeClassCommands;
    if constexpr (std::is_same_v<T, StreamedValueCommands::Writer>)
        isArray ? WriteArray<NativeClass>(arguments, info) : Write<NativeClass>(arguments, info);
    else if constexpr (StreamedValueCommands::kIsReader<T>)
        isArray ? ReadArray<T, NativeClass>(arguments, info) : Read<T, NativeClass>(arguments, info);
    else if constexpr (std::is_same_v<T, SafeBinaryRead>)
        isArray ? SafeReadArray<NativeClass>(arguments, info) : SafeRead<NativeClass>(arguments, info);
    else if constexpr (std::is_same_v<T, GenerateTypeTreeTransfer>)
        isArray ? DescribeArray<NativeClass>(arguments, info) : Describe<NativeClass>(arguments, info);
    else if constexpr (std::is_same_v<T, RemapPPtrTransfer> && std::is_same_v<NativeClass, GUIStyle>)
        isArray ? RemapStyleArray(arguments, info) : RemapStyleField(arguments, info);
}

template<class T, bool isArray>
void Transfer_TavloEngineObject(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    using namespace StreamedValueCommands;
    if constexpr (std::is_same_v<T, Writer>)
        isArray ? WriteReferenceArray(arguments, info) : WriteReference(arguments, info);
    else if constexpr (kIsReader<T>)
        isArray ? ReadReferenceArray<T>(arguments, info) : ReadReference<T>(arguments, info);
    else if constexpr (std::is_same_v<T, SafeBinaryRead>)
        isArray ? SafeReadValueCommands::ReferenceArray(arguments, info)
                : SafeReadValueCommands::Reference(arguments, info);
    else if constexpr (std::is_same_v<T, GenerateTypeTreeTransfer>)
        isArray ? TypeTreeValueCommands::ReferenceArray(arguments, info)
                : TypeTreeValueCommands::Reference(arguments, info);
    else if constexpr (std::is_same_v<T, RemapPPtrTransfer>)
        isArray ? RemapValueCommands::ReferenceArray(arguments, info) : RemapValueCommands::Reference(arguments, info);
}

template<class T>
void InvokeMethod(const SerializationCommandArguments&, RuntimeSerializationCommandInfo&)
{
}

template<class T, bool isArray>
void Transfer_ManagedObject(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    const SerializationCommandRange owned = TakeOwnedCommands(arguments, info);
    // The collection form moves its elements through the kind's collection transferer.
    if (isArray || info.instance.data == nullptr)
        return;
    RuntimeSerializationCommandInfo nested = info;
    nested.arrayInfo = nullptr;
    nested.instance.klass = arguments.klass;
    if (arguments.typeCode == kTypeValueType)
    {
        // An embedded struct: its fields lie inside the container's memory.
        nested.instance.isManagedObject = false;
        nested.instance.data = info.instance.data;
        nested.instance.dataOffset = info.instance.isManagedObject ? arguments.offset
                                                                   : info.instance.dataOffset + arguments.offset -
                                                                         GeneralMonoObject::kObjectHeaderSize;
    }
    else
    {
        MonoObject* stored = *reinterpret_cast<MonoObject**>(info.instance.FieldAddress(arguments.offset));
        if (stored == nullptr)
            return;
        nested.instance.isManagedObject = true;
        nested.instance.data = stored;
        nested.instance.dataOffset = -1;
    }
    RunRange(owned, nested);
}

template<class T>
void TransferField_LinearCollection(const SerializationCommandArguments& arguments,
                                    RuntimeSerializationCommandInfo& info)
{
    LinearCollectionField collection = arguments.collection.known
                                           ? LinearCollectionField(info.instance, arguments.collection, arguments.offset)
                                           : LinearCollectionField(info.instance, arguments.field);
    ArrayInfo array;
    if (info.instance.data != nullptr)
        array = collection.GetArray();
    const ArrayInfo held = array;
    if (kSubstitutesEmptyCollection<T> && (info.instance.data == nullptr || array.count == -1))
    {
        array.array = scripting_array_new(arguments.klass, scripting_class_array_element_size(arguments.klass), 0);
        array.count = 0;
    }
    RuntimeSerializationCommandInfo elementInfo = info;
    elementInfo.arrayInfo = &array;
    arguments.elementFunction(arguments, elementInfo);
    // Entries owned by the element function are behind this command in the caller's range too.
    info.commands = elementInfo.commands;
    // A collection that kept its array and count is left as it is (nothing to store).
    const bool unchanged = held.count != -1 && array.array == held.array && array.count == held.count;
    if (array.count != -1 && !unchanged && StoresCollectionBack(static_cast<const T*>(info.transfer)))
        collection.SetArray(array);
}

#define INSTANTIATE_VALUE_COMMANDS(T, isArray)                                                                         \
    template void Transfer_Blittable<T, unsigned char, isArray>(const SerializationCommandArguments&,                  \
                                                                RuntimeSerializationCommandInfo&);                     \
    template void Transfer_Blittable<T, signed char, isArray>(const SerializationCommandArguments&,                    \
                                                              RuntimeSerializationCommandInfo&);                       \
    template void Transfer_Blittable<T, short, isArray>(const SerializationCommandArguments&,                          \
                                                        RuntimeSerializationCommandInfo&);                             \
    template void Transfer_Blittable<T, unsigned short, isArray>(const SerializationCommandArguments&,                 \
                                                                 RuntimeSerializationCommandInfo&);                    \
    template void Transfer_Blittable<T, int, isArray>(const SerializationCommandArguments&,                            \
                                                      RuntimeSerializationCommandInfo&);                               \
    template void Transfer_Blittable<T, unsigned int, isArray>(const SerializationCommandArguments&,                   \
                                                               RuntimeSerializationCommandInfo&);                      \
    template void Transfer_Blittable<T, long long, isArray>(const SerializationCommandArguments&,                      \
                                                            RuntimeSerializationCommandInfo&);                         \
    template void Transfer_Blittable<T, unsigned long long, isArray>(const SerializationCommandArguments&,             \
                                                                     RuntimeSerializationCommandInfo&);                \
    template void Transfer_Blittable<T, float, isArray>(const SerializationCommandArguments&,                          \
                                                        RuntimeSerializationCommandInfo&);                             \
    template void Transfer_Blittable<T, double, isArray>(const SerializationCommandArguments&,                         \
                                                         RuntimeSerializationCommandInfo&);                            \
    template void Transfer_Blittable<T, Vector2f, isArray>(const SerializationCommandArguments&,                       \
                                                           RuntimeSerializationCommandInfo&);                          \
    template void Transfer_Blittable<T, Vector3f, isArray>(const SerializationCommandArguments&,                       \
                                                           RuntimeSerializationCommandInfo&);                          \
    template void Transfer_Blittable<T, Vector4f, isArray>(const SerializationCommandArguments&,                       \
                                                           RuntimeSerializationCommandInfo&);                          \
    template void Transfer_Blittable<T, RectT<float>, isArray>(const SerializationCommandArguments&,                   \
                                                               RuntimeSerializationCommandInfo&);                      \
    template void Transfer_Blittable<T, Quaternionf, isArray>(const SerializationCommandArguments&,                    \
                                                              RuntimeSerializationCommandInfo&);                       \
    template void Transfer_Blittable<T, Matrix4x4f, isArray>(const SerializationCommandArguments&,                     \
                                                             RuntimeSerializationCommandInfo&);                        \
    template void Transfer_Blittable<T, AABB, isArray>(const SerializationCommandArguments&,                           \
                                                       RuntimeSerializationCommandInfo&);                              \
    template void Transfer_Blittable<T, ColorRGBAf, isArray>(const SerializationCommandArguments&,                     \
                                                             RuntimeSerializationCommandInfo&);                        \
    template void Transfer_Blittable<T, ColorRGBA32, isArray>(const SerializationCommandArguments&,                    \
                                                              RuntimeSerializationCommandInfo&);                       \
    template void Transfer_Blittable<T, BitField, isArray>(const SerializationCommandArguments&,                       \
                                                           RuntimeSerializationCommandInfo&);                          \
    template void Transfer_SimpleNativeClass<T, AnimationCurveTpl<float>, isArray>(                                    \
        const SerializationCommandArguments&, RuntimeSerializationCommandInfo&);                                       \
    template void Transfer_SimpleNativeClass<T, Gradient, isArray>(const SerializationCommandArguments&,               \
                                                                   RuntimeSerializationCommandInfo&);                  \
    template void Transfer_SimpleNativeClass<T, RectOffset, isArray>(const SerializationCommandArguments&,             \
                                                                     RuntimeSerializationCommandInfo&);                \
    template void Transfer_SimpleNativeClass<T, GUIStyle, isArray>(const SerializationCommandArguments&,               \
                                                                   RuntimeSerializationCommandInfo&);                  \
    template void Transfer_String<T, isArray>(const SerializationCommandArguments&, RuntimeSerializationCommandInfo&); \
    template void Transfer_TavloEngineObject<T, isArray>(const SerializationCommandArguments&,                         \
                                                         RuntimeSerializationCommandInfo&);                            \
    template void Transfer_ManagedObject<T, isArray>(const SerializationCommandArguments&,                             \
                                                     RuntimeSerializationCommandInfo&);

#define INSTANTIATE_COMMANDS(T)                                                                                        \
    INSTANTIATE_VALUE_COMMANDS(T, false)                                                                               \
    INSTANTIATE_VALUE_COMMANDS(T, true)                                                                                \
    template void InvokeMethod<T>(const SerializationCommandArguments&, RuntimeSerializationCommandInfo&);             \
    template void TransferField_LinearCollection<T>(const SerializationCommandArguments&,                              \
                                                    RuntimeSerializationCommandInfo&);

INSTANTIATE_COMMANDS(StreamedBinaryRead<false>)
INSTANTIATE_COMMANDS(StreamedBinaryRead<true>)
INSTANTIATE_COMMANDS(StreamedBinaryWrite<false>)
INSTANTIATE_COMMANDS(SafeBinaryRead)
INSTANTIATE_COMMANDS(GenerateTypeTreeTransfer)
INSTANTIATE_COMMANDS(RemapPPtrTransfer)

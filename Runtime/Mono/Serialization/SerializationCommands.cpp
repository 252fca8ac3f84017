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
#include "Runtime/Mono/ScriptingExceptions.h"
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

// The writer runs only the before-writing callback and the readers only the after-reading one; the
// remapper runs both, the second only when it writes references back; the type tree neither.
template<class T>
void InvokeMethod(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    bool runs = false;
    if constexpr (std::is_same_v<T, StreamedBinaryWrite<false>>)
        runs = arguments.beforeSerialize;
    else if constexpr (StreamedValueCommands::kIsReader<T> || std::is_same_v<T, SafeBinaryRead>)
        runs = arguments.afterDeserialize;
    else if constexpr (std::is_same_v<T, RemapPPtrTransfer>)
        runs = arguments.beforeSerialize ||
               (arguments.afterDeserialize && static_cast<RemapPPtrTransfer*>(info.transfer)->IsReadingPPtr());
    if (!runs || info.instance.data == nullptr || arguments.method.method == nullptr)
        return;
    // An embedded struct is called on its own data inside the container.
    void* target = info.instance.isManagedObject
                       ? info.instance.data
                       : static_cast<char*>(info.instance.data) + info.instance.dataOffset;
    MonoObject* exception = nullptr;
    scripting_method_invoke(arguments.method, static_cast<MonoObject*>(target), nullptr, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}

namespace
{
// The instance a nested-object field's commands run on.
GeneralMonoObject NestedInstance(const SerializationCommandArguments& arguments, const GeneralMonoObject& owner)
{
    GeneralMonoObject nested;
    nested.klass = arguments.klass;
    if (owner.data == nullptr)
    {
        // No container: a class gets a throw-away object without its constructor run.
        if (arguments.typeCode == kTypeClass)
            nested.data = scripting_object_new(arguments.klass);
        return nested;
    }
    if (arguments.typeCode == kTypeValueType)
    {
        // An embedded struct: its fields lie inside the container's memory.
        nested.isManagedObject = false;
        nested.data = owner.data;
        nested.dataOffset = owner.isManagedObject
                                ? arguments.offset
                                : owner.dataOffset + arguments.offset - GeneralMonoObject::kObjectHeaderSize;
        return nested;
    }
    // Every kind fills a null class field with a constructed instance, writing included (commands
    // made by hand name no field and move only the object they find).
    if (arguments.field != nullptr)
        return GetOrCreateObjectStoredInField(arguments.field, owner, true);
    nested.data = *reinterpret_cast<MonoObject**>(owner.FieldAddress(arguments.offset));
    return nested;
}

template<class T>
void RunNested(const SerializationCommandArguments& arguments, const SerializationCommandRange& owned,
               RuntimeSerializationCommandInfo& nested)
{
    if constexpr (std::is_same_v<T, GenerateTypeTreeTransfer>)
    {
        auto& tree = *static_cast<GenerateTypeTreeTransfer*>(nested.transfer);
        tree.BeginTransfer(arguments.name, arguments.typeName, nested.instance.data,
                           TransferMetaFlags(arguments.metaFlags));
        RunRange(owned, nested);
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<T, SafeBinaryRead>)
    {
        SafeReadValueCommands::Enter(*static_cast<SafeBinaryRead*>(nested.transfer), arguments.name,
                                     arguments.typeName, true, &nested.instance, [&] { RunRange(owned, nested); });
    }
    else if constexpr (std::is_same_v<T, RemapPPtrTransfer>)
    {
        RemapValueCommands::MetaFlagScope scope(*static_cast<RemapPPtrTransfer*>(nested.transfer),
                                                arguments.metaFlags);
        RunRange(owned, nested);
    }
    else
    {
        RunRange(owned, nested);
    }
}
} // namespace

// The elements of an array or list of serializable objects, moved by the element class's commands.
struct ArrayOfManagedObjectsTransferer
{
    ArrayInfo* arrayInfo = nullptr;
    MonoClass* elementClass = nullptr;
    SerializationCommandRange commands;
    const RuntimeSerializationCommandInfo* info = nullptr;

    // Element i as an instance: a struct inside the array, or the element object (a null element
    // is replaced by a constructed one, stored into the array).
    GeneralMonoObject Element(int32_t i) const
    {
        MonoArray* array = arrayInfo->array;
        GeneralMonoObject element;
        element.klass = elementClass;
        if (scripting_class_is_valuetype(elementClass))
        {
            element.isManagedObject = false;
            element.data = array;
            element.dataOffset =
                kScriptingArrayDataOffset + i * scripting_array_element_size(scripting_object_get_class(
                                                    reinterpret_cast<MonoObject*>(array)));
            return element;
        }
        MonoObject** slot = Scripting::GetScriptingArrayObjectElementImpl(array, i);
        if (*slot == nullptr)
        {
            MonoObject* created = scripting_object_new(elementClass);
            Scripting::RuntimeObjectInitLogException(created);
            scripting_gc_wbarrier_generic_store(slot, created);
        }
        element.data = *slot;
        return element;
    }
    void Run(const GeneralMonoObject& element) const
    {
        RuntimeSerializationCommandInfo nested = *info;
        nested.arrayInfo = nullptr;
        nested.instance = element;
        RunRange(commands, nested);
    }
    void RunElements() const
    {
        for (int32_t i = 0; i < Count(); ++i)
            Run(Element(i));
    }
    int32_t Count() const
    {
        if (arrayInfo->array == nullptr || arrayInfo->count <= 0)
            return 0;
        const uint32_t length = scripting_array_length(arrayInfo->array);
        return uint32_t(arrayInfo->count) < length ? arrayInfo->count : int32_t(length);
    }
    // Keeps the array when the count is unchanged, else a new one of exactly that many elements.
    void Resize(int32_t n) const
    {
        if (arrayInfo->array != nullptr && arrayInfo->count == n)
            return;
        arrayInfo->array =
            scripting_array_new(elementClass, scripting_class_array_element_size(elementClass), uint64_t(n));
        arrayInfo->count = n;
    }
    // The fewest bytes an element can take in the streamed form: every command other than a
    // callback or a nested object's own moves at least a padded 4-byte value or count.
    template<class T>
    size_t LeastStoredSize() const
    {
        for (const SerializationCommand* command = commands.begin; command != commands.end; ++command)
            if (command->function != &InvokeMethod<T> && command->function != &Transfer_ManagedObject<T, false>)
                return 4;
        return 0;
    }
    const char* ElementTypeName() const
    {
        const char* name = elementClass != nullptr ? scripting_class_get_name(elementClass) : nullptr;
        return name != nullptr ? name : "Generic Mono";
    }
};

template<>
void SafeBinaryRead::TransferSTLStyleArray<ArrayOfManagedObjectsTransferer>(ArrayOfManagedObjectsTransferer& data,
                                                                             TransferMetaFlags)
{
    int32_t size = data.arrayInfo->count < 0 ? 0 : data.arrayInfo->count;
    if (!BeginArrayTransfer(Tavlo::CommonString::gLiteral_Array, Tavlo::CommonString::gLiteral_Array, size))
        return;
    if (!CheckElementCount(size, StoredElementSize()))
        size = 0;
    data.Resize(size);
    if (size > 0)
    {
        const char* elementType = data.ElementTypeName();
        ConversionFunction converter = nullptr;
        GeneralMonoObject first = data.Element(0);
        const int result = BeginTransfer(Tavlo::CommonString::gLiteral_data, elementType, &converter, true);
        m_CurrentPositionInArray->elementCounter = 0;
        if (result == kFastPathMatchesType)
        {
            // Fixed-size stored elements: step from one to the next without a lookup.
            const int64_t elementSize = m_CurrentStackInfo->type.GetNode()->m_ByteSize;
            int64_t position = m_CurrentStackInfo->bytePosition;
            for (int32_t i = 0; i < size; ++i, position += elementSize)
            {
                SetFixedStrideElement(position);
                data.Run(i == 0 ? first : data.Element(i));
            }
            EndTransfer();
        }
        else
        {
            if (result != kNotFound)
                EndTransfer();
            for (int32_t i = 0; i < size; ++i)
            {
                GeneralMonoObject element = data.Element(i);
                const int elementResult =
                    BeginTransfer(Tavlo::CommonString::gLiteral_data, elementType, &converter, true);
                if (elementResult == kNotFound)
                    continue;
                if (elementResult > 0)
                    data.Run(element);
                else if (converter != nullptr)
                    converter(&element, *this);
                EndTransfer();
            }
        }
    }
    EndArrayTransfer();
}

namespace
{
template<class T>
void TransferManagedObjects(const SerializationCommandArguments& arguments, ArrayOfManagedObjectsTransferer& elements,
                            RuntimeSerializationCommandInfo& info)
{
    if constexpr (std::is_same_v<T, StreamedBinaryWrite<false>>)
    {
        auto& writer = *static_cast<StreamedBinaryWrite<false>*>(info.transfer);
        writer.TransferBasicData(int32_t(elements.Count()));
        elements.RunElements();
    }
    else if constexpr (StreamedValueCommands::kIsReader<T>)
    {
        auto& reader = *static_cast<T*>(info.transfer);
        elements.Resize(StreamedValueCommands::ReadCount(reader, elements.template LeastStoredSize<T>()));
        elements.RunElements();
    }
    else if constexpr (std::is_same_v<T, RemapPPtrTransfer>)
    {
        RemapValueCommands::MetaFlagScope scope(*static_cast<RemapPPtrTransfer*>(info.transfer), arguments.metaFlags);
        elements.RunElements();
    }
    else if constexpr (std::is_same_v<T, GenerateTypeTreeTransfer>)
    {
        auto& tree = *static_cast<GenerateTypeTreeTransfer*>(info.transfer);
        tree.BeginTransfer(arguments.name, arguments.elementTypeName, nullptr, TransferMetaFlags(arguments.metaFlags));
        int32_t size = 0;
        tree.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        tree.BeginTransfer("data", elements.ElementTypeName(), nullptr, kNoTransferFlags);
        // One placeholder element describes them all.
        GeneralMonoObject placeholder;
        placeholder.isManagedObject = false;
        placeholder.klass = elements.elementClass;
        elements.Run(placeholder);
        tree.EndTransfer();
        tree.EndArrayTransfer();
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<T, SafeBinaryRead>)
    {
        auto& reader = *static_cast<SafeBinaryRead*>(info.transfer);
        SafeReadValueCommands::Enter(reader, arguments.name, arguments.elementTypeName, true, &elements,
                                     [&] { reader.TransferSTLStyleArray(elements, kNoTransferFlags); });
    }
}
} // namespace

template<class T, bool isArray>
void Transfer_ManagedObject(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    // The owned entries leave the caller's range whatever happens below.
    const SerializationCommandRange owned = TakeOwnedCommands(arguments, info);
    if (isArray)
    {
        if (info.arrayInfo == nullptr)
            return;
        ArrayOfManagedObjectsTransferer elements;
        elements.arrayInfo = info.arrayInfo;
        elements.elementClass = arguments.klass;
        elements.commands = owned;
        elements.info = &info;
        TransferManagedObjects<T>(arguments, elements, info);
        return;
    }
    RuntimeSerializationCommandInfo nested = info;
    nested.arrayInfo = nullptr;
    nested.instance = NestedInstance(arguments, info.instance);
    if (nested.instance.data == nullptr && info.instance.data != nullptr)
        return; // a class field the runtime could not fill
    RunNested<T>(arguments, owned, nested);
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

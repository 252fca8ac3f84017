#include "Runtime/Web/JSONScriptTransfer.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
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
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/BitField.h"
#include "Runtime/Mono/Serialization/NativeBuffer.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/TransferField.h"
#include "Runtime/Web/JSONRead.h"
#include "Runtime/Web/JSONWrite.h"

template<>
TransferRequestSignature TransferSignatureOf<JSONRead>()
{
    return {9, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<JSONWrite>()
{
    return {8, 0};
}

namespace jsonscripttransfer
{
// ECMA-335 element types.
enum
{
    kTypeBoolean = 2,
    kTypeChar = 3,
    kTypeInt8 = 4,
    kTypeUInt8 = 5,
    kTypeInt16 = 6,
    kTypeUInt16 = 7,
    kTypeInt32 = 8,
    kTypeUInt32 = 9,
    kTypeInt64 = 10,
    kTypeUInt64 = 11,
    kTypeFloat = 12,
    kTypeDouble = 13,
    kTypeString = 14,
    kTypeValueType = 17,
    kTypeClass = 18
};
constexpr uint32_t kMetaFlagBoolean = 0x100;
constexpr uint32_t kMetaFlagCharacter = 0x2000000;
const char kGenericMono[] = "Generic Mono";

template<class T>
T& TransferOf(RuntimeSerializationCommandInfo& info)
{
    return *static_cast<T*>(info.transfer);
}

void RunRange(const SerializationCommandRange& range, RuntimeSerializationCommandInfo& info)
{
    info.commands = range;
    while (info.commands.next != info.commands.end)
    {
        const SerializationCommand* command = info.commands.next++;
        info.commands.remaining = uint32_t(info.commands.end - info.commands.next);
        command->function(command->arguments, info);
    }
}

// Elements of a collection in use, never more than the array holds.
int32_t UsedCount(const ArrayInfo* array)
{
    return array != nullptr ? int32_t(StreamedValueCommands::UsedCount(*array)) : 0;
}

// ---- plain values: numbers, booleans, characters and the engine's value structs

template<class T, class Value, bool isArray>
void Blittable(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    T& transfer = TransferOf<T>(info);
    const TransferMetaFlags flags = TransferMetaFlags(arguments.metaFlags);
    if constexpr (!isArray)
    {
        if (info.instance.data == nullptr)
            return;
        // Managed fields need not have the native type's alignment.
        char* address = info.instance.FieldAddress(arguments.offset);
        Value value;
        std::memcpy(static_cast<void*>(&value), address, sizeof(Value));
        transfer.Transfer(value, arguments.name, flags);
        if constexpr (std::is_same_v<T, JSONRead>)
        {
            if (transfer.DidReadLastProperty())
                std::memcpy(address, static_cast<const void*>(&value), sizeof(Value));
        }
    }
    else if constexpr (std::is_same_v<T, JSONWrite>)
    {
        std::vector<Value> values(static_cast<size_t>(UsedCount(info.arrayInfo)));
        if (!values.empty())
            std::memcpy(static_cast<void*>(values.data()),
                        scripting_array_element_ptr(info.arrayInfo->array, 0, sizeof(Value)),
                        values.size() * sizeof(Value));
        transfer.Transfer(values, arguments.name, flags);
    }
    else
    {
        // Absent, skipped or not an array: no elements, so the field gets an empty array.
        std::vector<Value> values;
        transfer.Transfer(values, arguments.name, flags);
        if (info.arrayInfo == nullptr)
            return;
        StreamedValueCommands::ReuseOrReplace(*info.arrayInfo, arguments.klass, int32_t(values.size()));
        if (!values.empty() && info.arrayInfo->array != nullptr)
            std::memcpy(scripting_array_element_ptr(info.arrayInfo->array, 0, sizeof(Value)),
                        static_cast<const void*>(values.data()), values.size() * sizeof(Value));
    }
}

// ---- strings

MonoString* NewString(const std::string& text)
{
    // Cut at the first zero byte, as the text form is.
    MonoString* string = MonoStringNewLength(text.c_str(), int(strnlen(text.c_str(), text.size())));
    return string != nullptr ? string : scripting_string_new("");
}

template<class T, bool isArray>
void String(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    T& transfer = TransferOf<T>(info);
    if constexpr (!isArray)
    {
        if (info.instance.data == nullptr)
            return;
        void* slot = info.instance.FieldAddress(arguments.offset);
        MonoString* held = *static_cast<MonoString**>(slot);
        std::string text = held != nullptr ? MonoStringToCpp(held) : std::string();
        transfer.Transfer(text, arguments.name);
        if constexpr (std::is_same_v<T, JSONRead>)
        {
            if (transfer.DidReadLastProperty())
                StreamedValueCommands::StoreReference(slot, reinterpret_cast<MonoObject*>(NewString(text)));
        }
    }
    else if constexpr (std::is_same_v<T, JSONWrite>)
    {
        const int32_t count = UsedCount(info.arrayInfo);
        std::vector<std::string> texts(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            MonoString* held = *Scripting::GetScriptingArrayStringElementImpl(info.arrayInfo->array, i);
            if (held != nullptr)
                texts[size_t(i)] = MonoStringToCpp(held);
        }
        transfer.Transfer(texts, arguments.name);
    }
    else
    {
        std::vector<std::string> texts;
        transfer.Transfer(texts, arguments.name);
        if (!transfer.DidReadLastProperty() || info.arrayInfo == nullptr)
            return; // an absent key leaves the array, null included
        StreamedValueCommands::ReuseOrReplace(*info.arrayInfo, arguments.klass, int32_t(texts.size()));
        for (size_t i = 0; i < texts.size() && info.arrayInfo->array != nullptr; ++i)
            StreamedValueCommands::StoreReference(
                Scripting::GetScriptingArrayStringElementImpl(info.arrayInfo->array, int(i)),
                reinterpret_cast<MonoObject*>(NewString(texts[i])));
    }
}

// ---- references to engine objects: the instance identifier in "m_FileID", "m_PathID" 0

struct ScriptReference
{
    int fileID = 0;
    long long pathID = 0;

    static const char* GetTypeString() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

ScriptReference ReferenceTo(MonoObject* object)
{
    ScriptReference reference;
    reference.fileID = object != nullptr ? Scripting::GetInstanceIDFor(object) : 0;
    return reference;
}

template<class T, bool isArray>
void EngineObject(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    T& transfer = TransferOf<T>(info);
    if constexpr (!isArray)
    {
        if (info.instance.data == nullptr)
            return;
        void* slot = info.instance.FieldAddress(arguments.offset);
        ScriptReference reference = ReferenceTo(*static_cast<MonoObject**>(slot));
        transfer.Transfer(reference, arguments.name);
        if constexpr (std::is_same_v<T, JSONRead>)
        {
            if (transfer.DidReadLastProperty())
                StreamedValueCommands::StoreReference(
                    slot, StreamedValueCommands::ReferenceFor(reference.fileID, arguments.klass, transfer.GetFlags()));
        }
    }
    else if constexpr (std::is_same_v<T, JSONWrite>)
    {
        const int32_t count = UsedCount(info.arrayInfo);
        std::vector<ScriptReference> references(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            references[size_t(i)] =
                ReferenceTo(Scripting::GetScriptingArrayObjectElementNoRefImpl(info.arrayInfo->array, i));
        transfer.Transfer(references, arguments.name);
    }
    else
    {
        std::vector<ScriptReference> references;
        transfer.Transfer(references, arguments.name);
        if (!transfer.DidReadLastProperty() || info.arrayInfo == nullptr)
            return;
        StreamedValueCommands::ReuseOrReplace(*info.arrayInfo, arguments.klass, int32_t(references.size()));
        for (size_t i = 0; i < references.size() && info.arrayInfo->array != nullptr; ++i)
            StreamedValueCommands::StoreReference(
                Scripting::GetScriptingArrayObjectElementImpl(info.arrayInfo->array, int(i)),
                StreamedValueCommands::ReferenceFor(references[i].fileID, arguments.klass, transfer.GetFlags()));
    }
}

// ---- the engine's wrapper classes: curves, gradients, rectangle offsets, GUI styles

// A style filled from JSON hears it; what the method throws is logged and the transfer goes on.
template<class Native>
void AfterRead(MonoObject* wrapper)
{
    if constexpr (std::is_same_v<Native, GUIStyle>)
    {
        if (wrapper == nullptr)
            return;
        MonoObject* exception = nullptr;
        ScriptingInvocation(wrapper, "InternalOnAfterDeserialize").Invoke(&exception);
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }
}

template<class T, class Native, bool isArray>
void NativeClass(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    T& transfer = TransferOf<T>(info);
    const Converter_SimpleNativeClass<Native> converter(arguments.klass);
    if constexpr (!isArray)
    {
        if (info.instance.data == nullptr)
            return;
        MonoObject** slot = reinterpret_cast<MonoObject**>(info.instance.FieldAddress(arguments.offset));
        // Read members start at the type's defaults, not at the field's old value.
        Native value;
        if constexpr (std::is_same_v<T, JSONWrite>)
        {
            // A null field is written through a throw-away wrapper; the field stays null.
            MonoObject* wrapper = *slot;
            converter.ScriptingToNative(wrapper, &value);
            transfer.Transfer(value, arguments.name);
        }
        else
        {
            transfer.Transfer(value, arguments.name);
            if (!transfer.DidReadLastProperty())
                return;
            MonoObject* wrapper = *slot;
            converter.NativeToScripting(value, wrapper);
            StreamedValueCommands::StoreReference(slot, wrapper);
            AfterRead<Native>(wrapper);
        }
    }
    else
    {
        NativeBuffer<Converter_SimpleNativeClass<Native>> buffer(converter);
        if constexpr (std::is_same_v<T, JSONWrite>)
        {
            if (info.arrayInfo != nullptr)
                buffer.SetupForWriting(*info.arrayInfo);
            transfer.Transfer(buffer.values, arguments.name);
        }
        else
        {
            transfer.Transfer(buffer.values, arguments.name);
            if (!transfer.DidReadLastProperty() || info.arrayInfo == nullptr)
                return;
            buffer.ProcessAfterReading(*info.arrayInfo, arguments.klass);
            if (info.arrayInfo->array != nullptr)
                for (size_t i = 0; i < buffer.values.size(); ++i)
                    AfterRead<Native>(*Scripting::GetScriptingArrayObjectElementImpl(info.arrayInfo->array, int(i)));
        }
    }
}

// ---- callbacks

template<class T>
void InvokeMethod(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    const bool runs = std::is_same_v<T, JSONWrite> ? arguments.beforeSerialize : arguments.afterDeserialize;
    if (!runs || info.instance.data == nullptr || arguments.method.method == nullptr)
        return;
    // An embedded struct is called on its own data inside the container.
    void* target = info.instance.isManagedObject ? info.instance.data
                                                 : static_cast<char*>(info.instance.data) + info.instance.dataOffset;
    MonoObject* exception = nullptr;
    scripting_method_invoke(arguments.method, static_cast<MonoObject*>(target), nullptr, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}

// ---- nested serializable objects

// A nested object as one JSON value: entering it makes its JSON object the current node, in which
// the owned commands find their keys (a value of another type leaves every field as it was).
struct NestedObject
{
    const SerializationCommandRange* commands = nullptr;
    RuntimeSerializationCommandInfo* info = nullptr;

    static const char* GetTypeString() { return kGenericMono; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
        RunRange(*commands, *info);
    }
};

// The instance a nested-object field's commands run on: a struct in place, a class field's object
// (a null field first gets a constructed one, stored).
GeneralMonoObject NestedInstance(const SerializationCommandArguments& arguments, const GeneralMonoObject& owner)
{
    if (arguments.typeCode == kTypeValueType)
    {
        GeneralMonoObject nested;
        nested.klass = arguments.klass;
        nested.isManagedObject = false;
        nested.data = owner.data;
        nested.dataOffset = owner.isManagedObject
                                ? arguments.offset
                                : owner.dataOffset + arguments.offset - GeneralMonoObject::kObjectHeaderSize;
        return nested;
    }
    return GetOrCreateObjectStoredInField(arguments.field, owner, true);
}

// The elements of an array or list of serializable objects as a container the JSON transfers walk:
// each element is entered as a nested object.
struct ManagedElements
{
    struct Element
    {
        ManagedElements* owner = nullptr;
        int32_t index = 0;

        static const char* GetTypeString() { return kGenericMono; }
        template<class TransferFunction>
        void Transfer(TransferFunction&)
        {
            owner->Run(index);
        }
    };
    using value_type = Element;

    ArrayInfo* array = nullptr;
    MonoClass* elementClass = nullptr;
    bool valueTypes = false;
    int32_t elementSize = 0;
    SerializationCommandRange commands;
    const RuntimeSerializationCommandInfo* info = nullptr;
    std::vector<Element> elements;
    bool cleared = false; // a JSON null was read

    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(*this);
    }

    size_t size() const { return elements.size(); }
    Element* begin() { return elements.data(); }
    Element* end() { return elements.data() + elements.size(); }
    Element& operator[](size_t i) { return elements[i]; }
    // The reader clears before it sizes; only a clear that no size follows empties the array.
    void clear() { cleared = true; }
    void resize(size_t n)
    {
        cleared = false;
        StreamedValueCommands::ReuseOrReplace(*array, elementClass, int32_t(n));
        Index(array->array != nullptr ? n : 0);
    }
    void Index(size_t n)
    {
        elements.resize(n);
        for (size_t i = 0; i < n; ++i)
            elements[i] = Element{this, int32_t(i)};
    }

    void Run(int32_t i)
    {
        if (array->array == nullptr || uint32_t(i) >= scripting_array_length(array->array))
            return;
        GeneralMonoObject element;
        element.klass = elementClass;
        if (valueTypes)
        {
            element.isManagedObject = false;
            element.data = array->array;
            element.dataOffset = kScriptingArrayDataOffset + i * elementSize;
        }
        else
        {
            MonoObject** slot = Scripting::GetScriptingArrayObjectElementImpl(array->array, i);
            MonoObject* held = *slot;
            if (held == nullptr)
            {
                held = scripting_object_new(elementClass);
                if (held == nullptr)
                    return;
                Scripting::RuntimeObjectInitLogException(held);
                scripting_gc_wbarrier_generic_store(slot, held);
            }
            element.data = held;
        }
        RuntimeSerializationCommandInfo nested = *info;
        nested.arrayInfo = nullptr;
        nested.instance = element;
        RunRange(commands, nested);
    }
};

template<class T, bool isArray>
void ManagedObject(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    // The owned entries leave the caller's range whatever happens below.
    const SerializationCommandRange owned = TakeOwnedCommands(arguments, info);
    T& transfer = TransferOf<T>(info);
    if constexpr (isArray)
    {
        if (info.arrayInfo == nullptr)
            return;
        ManagedElements elements;
        elements.array = info.arrayInfo;
        elements.elementClass = arguments.klass;
        elements.valueTypes = arguments.klass != nullptr && scripting_class_is_valuetype(arguments.klass);
        elements.elementSize = elements.valueTypes ? scripting_class_array_element_size(arguments.klass) : 0;
        elements.commands = owned;
        elements.info = &info;
        if constexpr (std::is_same_v<T, JSONWrite>)
            elements.Index(size_t(UsedCount(info.arrayInfo)));
        transfer.Transfer(elements, arguments.name);
        if (elements.cleared && info.arrayInfo->count != 0)
            elements.resize(0);
    }
    else
    {
        if (info.instance.data == nullptr)
            return;
        RuntimeSerializationCommandInfo nested = info;
        nested.arrayInfo = nullptr;
        nested.instance = NestedInstance(arguments, info.instance);
        if (nested.instance.data == nullptr)
            return; // a class field the runtime could not fill
        NestedObject object{&owned, &nested};
        transfer.Transfer(object, arguments.name);
    }
}

// ---- arrays and lists

template<class T>
void LinearCollection(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    if (info.instance.data == nullptr)
    {
        // Nothing to move; the owned entries still leave the caller's range.
        if (arguments.commandCount != 0)
            TakeOwnedCommands(arguments, info);
        return;
    }
    LinearCollectionField collection(info.instance, arguments.collection, arguments.offset);
    ArrayInfo array = collection.GetArray();
    const ArrayInfo held = array;
    RuntimeSerializationCommandInfo elementInfo = info;
    elementInfo.arrayInfo = &array;
    arguments.elementFunction(arguments, elementInfo);
    info.commands = elementInfo.commands;
    if constexpr (std::is_same_v<T, JSONRead>)
    {
        const bool unchanged = held.count != -1 && array.array == held.array && array.count == held.count;
        if (array.count != -1 && !unchanged)
            collection.SetArray(array);
    }
}

// ---- the queue

template<class T, bool isArray>
SerializationCommandFunction FunctionForTypeCode(int typeCode, uint32_t& metaFlags)
{
    switch (typeCode)
    {
    case kTypeBoolean:
        metaFlags |= kMetaFlagBoolean;
        return &Blittable<T, unsigned char, isArray>;
    case kTypeChar:
        metaFlags |= kMetaFlagCharacter;
        return &Blittable<T, unsigned short, isArray>;
    case kTypeInt8:
        return &Blittable<T, signed char, isArray>;
    case kTypeUInt8:
        return &Blittable<T, unsigned char, isArray>;
    case kTypeInt16:
        return &Blittable<T, short, isArray>;
    case kTypeUInt16:
        return &Blittable<T, unsigned short, isArray>;
    case kTypeInt32:
        return &Blittable<T, int, isArray>;
    case kTypeUInt32:
        return &Blittable<T, unsigned int, isArray>;
    case kTypeInt64:
        return &Blittable<T, long long, isArray>;
    case kTypeUInt64:
        return &Blittable<T, unsigned long long, isArray>;
    case kTypeFloat:
        return &Blittable<T, float, isArray>;
    case kTypeDouble:
        return &Blittable<T, double, isArray>;
    case kTypeString:
        return &String<T, isArray>;
    default:
        return nullptr;
    }
}

MonoClass* GUIStyleClass()
{
    IIMGUI* gui = GetIIMGUI();
    return gui != nullptr ? gui->GetGUIStyleScriptingClass() : nullptr;
}

template<class T, bool isArray>
SerializationCommandFunction FunctionForClass(MonoClass* klass, const CoreScriptingClasses& core)
{
    if (klass == nullptr)
        return nullptr;
    if (klass == core.vector3)
        return &Blittable<T, Vector3f, isArray>;
    if (klass == core.vector2)
        return &Blittable<T, Vector2f, isArray>;
    if (klass == core.vector4)
        return &Blittable<T, Vector4f, isArray>;
    if (klass == core.rect)
        return &Blittable<T, RectT<float>, isArray>;
    if (klass == core.quaternion)
        return &Blittable<T, Quaternionf, isArray>;
    if (klass == core.matrix4x4)
        return &Blittable<T, Matrix4x4f, isArray>;
    if (klass == core.bounds)
        return &Blittable<T, AABB, isArray>;
    if (klass == core.color)
        return &Blittable<T, ColorRGBAf, isArray>;
    if (klass == core.color32)
        return &Blittable<T, ColorRGBA32, isArray>;
    if (klass == core.layerMask)
        return &Blittable<T, BitField, isArray>;
    if (klass == core.animationCurve)
        return &NativeClass<T, AnimationCurveTpl<float>, isArray>;
    if (klass == core.gradient)
        return &NativeClass<T, Gradient, isArray>;
    if (klass == core.rectOffset)
        return &NativeClass<T, RectOffset, isArray>;
    if (klass == GUIStyleClass())
        return &NativeClass<T, GUIStyle, isArray>;
    return nullptr;
}

template<class T, bool isArray>
SerializationCommandFunction SelectFunction(MonoClass* klass, int typeCode, MonoClassField* field,
                                            const CoreScriptingClasses& core, uint32_t& metaFlags)
{
    if (SerializationCommandFunction function = FunctionForTypeCode<T, isArray>(typeCode, metaFlags))
        return function;
    if (SerializationCommandFunction function = FunctionForClass<T, isArray>(klass, core))
        return function;
    if (klass != nullptr && scripting_class_is_enum(klass))
    {
        const int baseCode = scripting_type_get_type(scripting_class_enum_basetype(klass));
        if (baseCode < kTypeBoolean || baseCode > kTypeString || baseCode == kTypeInt64 || baseCode == kTypeUInt64)
        {
            DebugStringToFile(Scripting::ErrorMessageForUnsupportedEnumField(field).c_str(), 0, "", __LINE__,
                              kLogModeError);
            return nullptr;
        }
        return FunctionForTypeCode<T, isArray>(baseCode, metaFlags);
    }
    if (typeCode == kTypeClass && klass != nullptr && scripting_class_has_parent(klass, core.object))
        return &EngineObject<T, isArray>;
    return nullptr;
}

StaticTransferFieldInfo StaticInfoFor(const TransferField_Info& info)
{
    StaticTransferFieldInfo out;
    out.field = info.field;
    out.name = info.name;
    out.typeName = info.fieldClass != nullptr ? scripting_class_get_name(info.fieldClass) : nullptr;
    out.fieldClass = info.fieldClass;
    out.fieldTypeCode = info.typeCode;
    out.offset = scripting_field_get_offset(info.field);
    out.klass = info.fieldClass;
    out.typeCode = info.typeCode;
    return out;
}

// A callback command for the instance's implementation of the interface method, when it has one.
void AppendCallback(MonoClass* klass, MonoMethod* interfaceMethod, bool before, SerializationCommandFunction function,
                    SerializationCommandQueueBuilder& builder)
{
    if (interfaceMethod == nullptr)
        return;
    // Memory only: the lookup needs an instance, not a constructed one.
    MonoObject* instance = scripting_object_new(klass);
    if (instance == nullptr)
        return;
    const ScriptingMethodMono found =
        scripting_object_get_virtual_method(instance, scripting_produce_method_from_backend(interfaceMethod));
    if (found.method == nullptr)
        return;
    SerializationCommand command;
    command.function = function;
    command.arguments.method = found;
    command.arguments.beforeSerialize = before;
    command.arguments.afterDeserialize = !before;
    builder.Add(command);
}

template<class T>
void Build(MonoClass* klass, int32_t depth, bool isBaseClassPass, const TransferField_Info* parentField,
           SerializationCommandQueueBuilder& builder, AllowNameConversions*& conversions);

// A nested class's queue one level deeper, as a top class (its callbacks included), sharing the
// depth warning.
template<class T>
void BuildNested(MonoClass* klass, int32_t depth, const TransferField_Info& parent,
                 SerializationCommandQueueBuilder& builder, SerializationCommandQueueBuilder& nested,
                 AllowNameConversions*& conversions)
{
    nested.depthLimitReported = builder.depthLimitReported;
    Build<T>(klass, depth, false, &parent, nested, conversions);
    builder.depthLimitReported = builder.depthLimitReported || nested.depthLimitReported;
}

template<class T>
void EmitCollection(const TransferField_Info& info, SerializationCommandQueueBuilder& builder,
                    AllowNameConversions*& conversions)
{
    const LinearCollectionLayout layout = LinearCollectionLayoutOf(info.field);
    TransferArrayField_Info arrayInfo;
    static_cast<TransferField_Info&>(arrayInfo) = info;
    arrayInfo.depth = info.depth + 1;
    arrayInfo.elementClass = layout.elementClass;
    arrayInfo.elementTypeCode = arrayInfo.elementClass != nullptr
                                    ? scripting_type_get_type(scripting_class_get_type(arrayInfo.elementClass))
                                    : 0;
    if (!layout.known || arrayInfo.elementClass == nullptr)
        return;

    SerializationCommand prepared;
    static_cast<StaticTransferFieldInfo&>(prepared.arguments) = StaticInfoFor(info);
    prepared.arguments.klass = arrayInfo.elementClass;
    prepared.arguments.typeCode = arrayInfo.elementTypeCode;
    prepared.arguments.collection = layout;
    prepared.function = &LinearCollection<T>;
    if (SerializationCommandFunction element =
            SelectFunction<T, true>(arrayInfo.elementClass, arrayInfo.elementTypeCode, info.field,
                                    *info.coreClasses, prepared.arguments.metaFlags))
    {
        prepared.arguments.elementFunction = element;
        builder.Add(prepared);
        return;
    }
    if ((arrayInfo.elementTypeCode != kTypeValueType && arrayInfo.elementTypeCode != kTypeClass) ||
        !CanTransferTypeAsNestedObject<TransferArrayField_Info>(arrayInfo.elementClass))
        return;
    SerializationCommandQueueBuilder nested;
    BuildNested<T>(arrayInfo.elementClass, arrayInfo.depth, arrayInfo, builder, nested, conversions);
    prepared.arguments.elementFunction = &ManagedObject<T, true>;
    prepared.arguments.commandCount = int32_t(nested.commands.size());
    prepared.arguments.elementTypeName = scripting_class_get_name(arrayInfo.elementClass);
    builder.Add(prepared);
    builder.Add(nested.commands);
}

template<class T>
void EmitField(TransferField_Info& info, SerializationCommandQueueBuilder& builder, AllowNameConversions*& conversions)
{
    if (IsLinearCollection(info.fieldClass))
    {
        EmitCollection<T>(info, builder, conversions);
        return;
    }
    SerializationCommand command;
    static_cast<StaticTransferFieldInfo&>(command.arguments) = StaticInfoFor(info);
    if (SerializationCommandFunction function = SelectFunction<T, false>(
            info.fieldClass, info.typeCode, info.field, *info.coreClasses, command.arguments.metaFlags))
    {
        command.function = function;
        builder.Add(command);
        return;
    }
    if ((info.typeCode != kTypeValueType && info.typeCode != kTypeClass) ||
        !CanTransferTypeAsNestedObject<TransferField_Info>(info.fieldClass))
        return;
    SerializationCommandQueueBuilder nested;
    BuildNested<T>(info.fieldClass, info.depth + 1, info, builder, nested, conversions);
    command.function = &ManagedObject<T, false>;
    command.arguments.commandCount = int32_t(nested.commands.size());
    builder.Add(command);
    builder.Add(nested.commands);
}

template<class T>
void Build(MonoClass* klass, int32_t depth, bool isBaseClassPass, const TransferField_Info* parentField,
           SerializationCommandQueueBuilder& builder, AllowNameConversions*& conversions)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const bool receivesCallbacks = !isBaseClassPass && core.iSerializationCallbackReceiver != nullptr &&
                                   scripting_class_is_subclass_of(klass, core.iSerializationCallbackReceiver);
    if (receivesCallbacks)
        AppendCallback(klass, core.onBeforeSerialize, true, &InvokeMethod<T>, builder);

    // Base classes' fields first.
    MonoClass* parent = scripting_class_get_parent(klass);
    if (parent != nullptr && parent != core.monoBehaviour && parent != core.scriptableObject && parent != core.object)
        Build<T>(parent, depth, true, nullptr, builder, conversions);

    BuildSerializationCommandQueueArgs args;
    args.klass = klass;
    args.scriptClass = klass;
    args.coreClasses = &core;
    args.depth = depth;
    args.signature = TransferSignatureOf<T>();
    std::vector<MonoClassField*> fields;
    scripting_class_get_fields(klass, fields);
    for (MonoClassField* field : fields)
    {
        TransferField_Info info;
        if (InitializeTransferFieldFromScriptingField(info, parentField, field, klass, args, builder, conversions,
                                                      core))
            EmitField<T>(info, builder, conversions);
    }

    if (receivesCallbacks)
        AppendCallback(klass, core.onAfterDeserialize, false, &InvokeMethod<T>, builder);
}

template<class T>
SerializationCommandQueue BuildQueue(MonoClass* klass, SerializationCommandQueueBuilder& builder,
                                     AllowNameConversions* conversions)
{
    if (klass != nullptr)
        Build<T>(klass, 0, false, nullptr, builder, conversions);
    return SerializationCommandQueue(builder.commands);
}

template<class T>
void TransferObject(T& transfer, MonoObject* instance, MonoClass* klass, const MonoScriptCache* cache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    bool depthLimitReported = false;
    const SerializationCommandQueue* queue = FindCommandsInCache(cache, TransferSignatureOf<T>(), depthLimitReported);
    SerializationCommandQueue temporary;
    if (queue == nullptr)
    {
        temporary = BuildSerializationCommandQueue<T>(klass);
        queue = &temporary;
    }
    GeneralMonoObject object;
    object.isManagedObject = true;
    object.data = instance;
    object.klass = klass;
    object.dataOffset = -1;
    RunSerializationCommandQueue(*queue, &transfer, object);
}

template<class T>
void WriteIntoCache(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported)
{
    SerializationCommandQueueBuilder builder;
    BuildQueue<T>(klass, builder, cache.nameConversions);
    AddSerializationCacheEntry(cache, TransferSignatureOf<T>(), builder, depthLimitReported);
}
} // namespace jsonscripttransfer

template<>
SerializationCommandQueue BuildSerializationCommandQueue<JSONRead>(MonoClass* klass)
{
    SerializationCommandQueueBuilder builder;
    return jsonscripttransfer::BuildQueue<JSONRead>(klass, builder, nullptr);
}
template<>
SerializationCommandQueue BuildSerializationCommandQueue<JSONWrite>(MonoClass* klass)
{
    SerializationCommandQueueBuilder builder;
    return jsonscripttransfer::BuildQueue<JSONWrite>(klass, builder, nullptr);
}

template<>
void TransferScriptingObject<JSONRead>(JSONRead& transfer, MonoObject* instance, MonoClass* klass,
                                       const MonoScriptCache* cache)
{
    jsonscripttransfer::TransferObject(transfer, instance, klass, cache);
}
template<>
void TransferScriptingObject<JSONWrite>(JSONWrite& transfer, MonoObject* instance, MonoClass* klass,
                                        const MonoScriptCache* cache)
{
    jsonscripttransfer::TransferObject(transfer, instance, klass, cache);
}

void WriteJSONReadQueueIntoCache(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported)
{
    jsonscripttransfer::WriteIntoCache<JSONRead>(klass, cache, depthLimitReported);
}
void WriteJSONWriteQueueIntoCache(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported)
{
    jsonscripttransfer::WriteIntoCache<JSONWrite>(klass, cache, depthLimitReported);
}

/*
 * Supplies the commands that move a managed object's fields to and from JSON. Each command is a
 * template over the transfer, JSONRead or JSONWrite, and nearly all also over whether they move
 * one field or a whole array. Single-field commands find their slot through info.instance. For
 * arrays and lists, LinearCollection fetches the array, passes it to the element command through
 * info.arrayInfo and stores a changed array back in the field. Nested objects run a range of
 * commands that their own command owns, on a copy of the caller's info.
 */
#include "Runtime/Web/JSONScriptTransfer.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/RectOffset.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/BuildSerializationCommandQueue.h"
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
// The type name given for nested objects and elements whose class supplies no name.
const char kGenericMono[] = "Generic Mono";

// The cast is unchecked because info.transfer carries no type. A queue must therefore run with the
// transfer kind it was built for: a JSONRead queue run over a JSONWrite would treat one object as
// the other.
template<class T>
T& TransferOf(RuntimeSerializationCommandInfo& info)
{
    return *static_cast<T*>(info.transfer);
}

// Elements of a collection in use, never more than the array holds.
int32_t UsedCount(const ArrayInfo* array)
{
    // A null array info counts as 0 elements. The writers rely on this: they touch info.arrayInfo
    // only when the count is above zero.
    return array != nullptr ? int32_t(StreamedValueCommands::UsedCount(*array)) : 0;
}

// ---- plain values: numbers, booleans, characters and the engine's value structs

template<class T, class Value, bool isArray>
void Blittable(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    // Value is copied bytewise, so it must be trivially copyable. It cannot be bool either, since
    // std::vector<bool> has no data() for the array branches to copy from.
    T& transfer = TransferOf<T>(info);
    const TransferMetaFlags flags = TransferMetaFlags(arguments.metaFlags);
    if constexpr (!isArray)
    {
        if (info.instance.data == nullptr)
            return;
        // Managed fields need not have the native type's alignment.
        char* address = info.instance.FieldAddress(arguments.offset);
        // Both directions start from the field's present bytes. Writing sends them as they are,
        // while reading lets the transfer change the local copy, which goes back only if the key
        // was there.
        Value value;
        std::memcpy(static_cast<void*>(&value), address, sizeof(Value));
        transfer.Transfer(value, arguments.name, flags);
        if constexpr (std::is_same_v<T, JSONRead>)
        {
            // This asks about the Transfer call just made, so no other transfer may come between
            // the two.
            if (transfer.DidReadLastProperty())
                std::memcpy(address, static_cast<const void*>(&value), sizeof(Value));
        }
    }
    else if constexpr (std::is_same_v<T, JSONWrite>)
    {
        // Only the used part of a list is written: a list with 3 values in an array of 8 slots
        // gives 3 JSON elements.
        std::vector<Value> values(static_cast<size_t>(UsedCount(info.arrayInfo)));
        // The check also covers a missing array info, whose count is 0, so the copy never reaches
        // through a null pointer.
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
        // DidReadLastProperty is not asked here, unlike in the other array readers, so an absent
        // key ends in a resize to 0 elements instead of leaving the array alone.
        transfer.Transfer(values, arguments.name, flags);
        if (info.arrayInfo == nullptr)
            return;
        // This may put another array into info.arrayInfo, so the element address is taken only
        // afterwards. The array can still be null, which the next check handles.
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
    // When no string object comes back, the empty string stands in, so that text which was read
    // does not turn the field null.
    return string != nullptr ? string : scripting_string_new("");
}

// Strings pass through std::string in both directions. JSON therefore does not tell a null string
// from an empty one: both are written as empty text, and reading that text back stores an empty
// string object.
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
            // A string object is made only once the key is known to be present. An absent key
            // keeps the very object the field held, or its null.
            if (transfer.DidReadLastProperty())
                StreamedValueCommands::StoreReference(slot, reinterpret_cast<MonoObject*>(NewString(text)));
        }
    }
    else if constexpr (std::is_same_v<T, JSONWrite>)
    {
        const int32_t count = UsedCount(info.arrayInfo);
        // The vector starts with empty strings and null elements are skipped, so positions hold:
        // "a", null, "b" is written as "a", "", "b".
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
        // The managed array gets its final size before any string is stored, so each index below
        // the text count has a slot.
        StreamedValueCommands::ReuseOrReplace(*info.arrayInfo, arguments.klass, int32_t(texts.size()));
        // The array is tested in the loop condition because sizing may have left none, in which
        // case nothing is stored.
        for (size_t i = 0; i < texts.size() && info.arrayInfo->array != nullptr; ++i)
            StreamedValueCommands::StoreReference(
                Scripting::GetScriptingArrayStringElementImpl(info.arrayInfo->array, int(i)),
                reinterpret_cast<MonoObject*>(NewString(texts[i])));
    }
}

// ---- references to engine objects

// As a reference is stored: "m_FileID" and "m_PathID", the local file identifier pair of a
// serialized-file transfer, else the instance identifier in "m_FileID" and 0 in "m_PathID" (which
// reading then ignores).
struct ScriptReference
{
    // 0 stands for no object, which is what ReferenceTo gives for a null reference.
    int instanceID = 0;
    const char* typeName = nullptr; // "PPtr<$" the referenced class ">"

    static const char* GetTypeString() { return "PPtr<$>"; }
    const char* GetRuntimeTypeString() const { return typeName != nullptr ? typeName : GetTypeString(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPPtrInstanceID(instanceID, transfer);
    }
};

// The type name of references to klass's objects.
std::string ReferenceTypeName(MonoClass* klass)
{
    // For a class named Texture the result is "PPtr<$Texture>". A null class, or one without a
    // name, gives "PPtr<$>", the same text as the static type string.
    const char* name = klass != nullptr ? scripting_class_get_name(klass) : nullptr;
    return name != nullptr ? std::string("PPtr<$") + name + ">" : std::string("PPtr<$>");
}

// The name pointer is kept, not copied, so its text must outlive the reference. EngineObject holds
// that text in a local string for the whole transfer.
ScriptReference ReferenceTo(MonoObject* object, const char* typeName)
{
    ScriptReference reference;
    reference.instanceID = object != nullptr ? Scripting::GetInstanceIDFor(object) : 0;
    reference.typeName = typeName;
    return reference;
}

// The references of an array being read, each element named for the reader's lookups.
struct ReadReferences
{
    using value_type = ScriptReference;
    std::vector<ScriptReference> elements;
    // Borrowed text, to be set before the transfer, because resize hands it to the elements it
    // adds.
    const char* typeName = nullptr;

    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(*this);
    }
    size_t size() const { return elements.size(); }
    void clear() { elements.clear(); }
    // New elements are copies of a null reference that already carries the type name. A plain
    // resize would leave typeName null and give the generic "PPtr<$>" at lookup.
    void resize(size_t n) { elements.resize(n, ReferenceTo(nullptr, typeName)); }
    ScriptReference& operator[](size_t i) { return elements[i]; }
};

// References travel as instance identifiers and become objects again through ReferenceFor. That
// call also receives the field's class and the transfer's flags, so the object is chosen for the
// declared type and not by the number alone.
template<class T, bool isArray>
void EngineObject(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    T& transfer = TransferOf<T>(info);
    // Only reading looks members up under the type's name.
    const std::string typeName = std::is_same_v<T, JSONRead> ? ReferenceTypeName(arguments.klass) : std::string();
    if constexpr (!isArray)
    {
        if (info.instance.data == nullptr)
            return;
        void* slot = info.instance.FieldAddress(arguments.offset);
        // The present reference is the starting value for both directions: writing sends its
        // identifier, and reading replaces it when the key is found.
        ScriptReference reference = ReferenceTo(*static_cast<MonoObject**>(slot), typeName.c_str());
        transfer.Transfer(reference, arguments.name);
        if constexpr (std::is_same_v<T, JSONRead>)
        {
            if (transfer.DidReadLastProperty())
                StreamedValueCommands::StoreReference(
                    slot,
                    StreamedValueCommands::ReferenceFor(reference.instanceID, arguments.klass, transfer.GetFlags()));
        }
    }
    else if constexpr (std::is_same_v<T, JSONWrite>)
    {
        const int32_t count = UsedCount(info.arrayInfo);
        // Null elements become identifier 0 and keep their place, so the written array has as many
        // entries as the collection uses.
        std::vector<ScriptReference> references(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            references[size_t(i)] =
                ReferenceTo(Scripting::GetScriptingArrayObjectElementNoRefImpl(info.arrayInfo->array, i), nullptr);
        transfer.Transfer(references, arguments.name);
    }
    else
    {
        ReadReferences references;
        references.typeName = typeName.c_str();
        transfer.Transfer(references, arguments.name);
        // Both tests come before the array is resized. An absent key must leave the old array, and
        // without array info there is nowhere to store the result.
        if (!transfer.DidReadLastProperty() || info.arrayInfo == nullptr)
            return;
        StreamedValueCommands::ReuseOrReplace(*info.arrayInfo, arguments.klass, int32_t(references.size()));
        for (size_t i = 0; i < references.size() && info.arrayInfo->array != nullptr; ++i)
            StreamedValueCommands::StoreReference(
                Scripting::GetScriptingArrayObjectElementImpl(info.arrayInfo->array, int(i)),
                StreamedValueCommands::ReferenceFor(references[i].instanceID, arguments.klass, transfer.GetFlags()));
    }
}

// ---- the engine's wrapper classes: curves, gradients, rectangle offsets, GUI styles

// A style filled from JSON hears it; what the method throws is logged and the transfer goes on.
template<class Native>
void AfterRead(MonoObject* wrapper)
{
    // For the other wrapper types the body is empty at compile time, so callers need not ask which
    // type they hold.
    if constexpr (std::is_same_v<Native, GUIStyle>)
    {
        if (MonoObject* exception = NotifyStyleAfterDeserialize(wrapper))
            Scripting::LogException(exception, 0);
    }
}

// Works on a native copy: the converter fills it from the wrapper before writing, or puts it into
// the wrapper after reading. Arrays do the same for all their elements through a NativeBuffer.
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
            // Returning before the conversion matters, because value holds only the type's
            // defaults when the key is absent and they would overwrite the field.
            if (!transfer.DidReadLastProperty())
                return;
            MonoObject* wrapper = *slot;
            converter.NativeToScripting(value, wrapper);
            // The wrapper is stored before AfterRead, so the callback runs on the object the field
            // now holds.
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
            // The callbacks wait until the whole array has been converted. Each then gets its
            // wrapper from the managed array, not from the native buffer.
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
    // The direction is fixed by the template: the writer's queue calls the method to run before
    // serializing, the reader's the one to run after deserializing.
    RunSerializationCallback(arguments, info,
                             std::is_same_v<T, JSONWrite> ? arguments.beforeSerialize : arguments.afterDeserialize);
}

// ---- nested serializable objects

// A nested object as one JSON value: entering it makes its JSON object the current node, in which
// the owned commands find their keys (a value of another type leaves every field as it was).
struct NestedObject
{
    // The pointers refer to locals of ManagedObject, so a NestedObject is valid only during the
    // Transfer call it is made for.
    const SerializationCommandRange* commands = nullptr;
    RuntimeSerializationCommandInfo* info = nullptr;
    const char* typeName = nullptr; // the object's class, whose renamed fields the reader looks up

    static const char* GetTypeString() { return kGenericMono; }
    const char* GetRuntimeTypeString() const { return typeName != nullptr ? typeName : kGenericMono; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
        // The transfer argument is ignored because the commands reach the transfer through
        // info->transfer.
        RunSerializationCommandRange(*commands, *info);
    }
};

// The elements of an array or list of serializable objects as a container the JSON transfers walk:
// each element is entered as a nested object.
struct ManagedElements
{
    struct Element
    {
        // Points back at the container, so a ManagedElements must not be copied or moved once
        // Index has run: its elements would still refer to the old address.
        ManagedElements* owner = nullptr;
        int32_t index = 0;

        static const char* GetTypeString() { return kGenericMono; }
        const char* GetRuntimeTypeString() const
        {
            return owner != nullptr && owner->typeName != nullptr ? owner->typeName : kGenericMono;
        }
        template<class TransferFunction>
        void Transfer(TransferFunction&)
        {
            owner->Run(index);
        }
    };
    using value_type = Element;

    ArrayInfo* array = nullptr;
    MonoClass* elementClass = nullptr;
    const char* typeName = nullptr; // of the element class
    // Value types lie inside the array's own storage, while class elements are references held in
    // its slots. Run addresses the two differently.
    bool valueTypes = false;
    // Bytes from one inline element to the next; 0 for class elements, which do not use it.
    int32_t elementSize = 0;
    SerializationCommandRange commands;
    // Copied for each element, so it must stay valid until the transfer ends.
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
        // The managed array is sized before the elements are read, because Run writes straight
        // into it and keeps no buffer.
        StreamedValueCommands::ReuseOrReplace(*array, elementClass, int32_t(n));
        // If no array could be had, the element list is emptied too, so that no element refers to
        // a slot that does not exist.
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
        // The unsigned comparison refuses negative indexes as well: -1 becomes 4294967295, which
        // is beyond any real length.
        if (array->array == nullptr || uint32_t(i) >= scripting_array_length(array->array))
            return;
        GeneralMonoObject element;
        element.klass = elementClass;
        if (valueTypes)
        {
            element.isManagedObject = false;
            element.data = array->array;
            // The offset counts from the array object itself, so the array header is included.
            // With 12-byte elements, index 2 lies at kScriptingArrayDataOffset + 24.
            element.dataOffset = kScriptingArrayDataOffset + i * elementSize;
        }
        else
        {
            MonoObject** slot = Scripting::GetScriptingArrayObjectElementImpl(array->array, i);
            MonoObject* held = *slot;
            if (held == nullptr)
            {
                // A null class element gets a new object, since the commands need an instance to
                // work on. Run does not know the direction, so this happens on writing too, and
                // the script's array then holds the new object.
                held = scripting_object_new(elementClass);
                if (held == nullptr)
                    return;
                Scripting::RuntimeObjectInitLogException(held);
                // The object is stored through the collector's write barrier, since the slot lies
                // in a managed array. A plain assignment could hide the new reference from the
                // collector.
                scripting_gc_wbarrier_generic_store(slot, held);
            }
            element.data = held;
        }
        // Each element works on its own copy, so changes to the instance or array info do not
        // reach the next element or the caller. The same command range is run again for each one.
        RuntimeSerializationCommandInfo nested = *info;
        nested.arrayInfo = nullptr;
        nested.instance = element;
        RunSerializationCommandRange(commands, nested);
    }
};

// A class's name, null for none.
const char* ClassName(MonoClass* klass)
{
    return klass != nullptr ? scripting_class_get_name(klass) : nullptr;
}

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
        elements.typeName = ClassName(arguments.klass);
        // A null class counts as a reference type, so its size is never asked for.
        elements.valueTypes = arguments.klass != nullptr && scripting_class_is_valuetype(arguments.klass);
        elements.elementSize = elements.valueTypes ? scripting_class_array_element_size(arguments.klass) : 0;
        elements.commands = owned;
        elements.info = &info;
        // A writer needs the elements listed before the walk. A reader sets their number itself
        // through resize.
        if constexpr (std::is_same_v<T, JSONWrite>)
            elements.Index(size_t(UsedCount(info.arrayInfo)));
        transfer.Transfer(elements, arguments.name);
        // Handles a JSON null: clear ran and no resize followed. A used array is emptied here, and
        // so is one whose count is -1; a count of 0 needs no change.
        if (elements.cleared && info.arrayInfo->count != 0)
            elements.resize(0);
    }
    else
    {
        if (info.instance.data == nullptr)
            return;
        RuntimeSerializationCommandInfo nested = info;
        nested.arrayInfo = nullptr;
        // The nested commands' offsets are relative to the nested object, so the instance must be
        // switched before they run.
        nested.instance = NestedInstance(arguments, info.instance);
        if (nested.instance.data == nullptr)
            return; // a class field the runtime could not fill
        NestedObject object{&owned, &nested, ClassName(arguments.klass)};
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
    // Lets arrays and lists share one path: the element commands see just an ArrayInfo, and this
    // object knows how to take it from the field and put it back.
    LinearCollectionField collection(info.instance, arguments.collection, arguments.offset);
    ArrayInfo array = collection.GetArray();
    // The state before the element command runs, kept to tell afterwards whether the field needs a
    // store.
    const ArrayInfo held = array;
    RuntimeSerializationCommandInfo elementInfo = info;
    elementInfo.arrayInfo = &array;
    arguments.elementFunction(arguments, elementInfo);
    // An element command for nested objects takes its owned entries from the copied info. Without
    // copying the position back, the caller would run those entries again on the outer instance.
    info.commands = elementInfo.commands;
    if constexpr (std::is_same_v<T, JSONRead>)
    {
        // The field is stored only when the array or its count differs. Reading 3 values into a
        // list that had 3 reuses the array and stores nothing, while a count still at -1 means no
        // array was produced and leaves the field as it was.
        const bool unchanged = held.count != -1 && array.array == held.array && array.count == held.count;
        if (array.count != -1 && !unchanged)
            collection.SetArray(array);
    }
}

} // namespace jsonscripttransfer

// The JSON kinds' commands.
template<class T>
struct JSONScriptCommands
{
    // These functions run while a queue is built and only return a pointer. The value type and the
    // array choice are thus settled once, and no type test is needed for each field at run time.
    template<class Value, bool isArray>
    static SerializationCommandFunction Blittable()
    {
        return &jsonscripttransfer::Blittable<T, Value, isArray>;
    }
    template<bool isArray>
    static SerializationCommandFunction String()
    {
        return &jsonscripttransfer::String<T, isArray>;
    }
    template<bool isArray>
    static SerializationCommandFunction EngineObject()
    {
        return &jsonscripttransfer::EngineObject<T, isArray>;
    }
    template<class Native, bool isArray>
    static SerializationCommandFunction NativeClass()
    {
        return &jsonscripttransfer::NativeClass<T, Native, isArray>;
    }
    template<bool isArray>
    static SerializationCommandFunction ManagedObject()
    {
        return &jsonscripttransfer::ManagedObject<T, isArray>;
    }
    static SerializationCommandFunction LinearCollection() { return &jsonscripttransfer::LinearCollection<T>; }
    static SerializationCommandFunction InvokeMethod() { return &jsonscripttransfer::InvokeMethod<T>; }
    // Elements are read and written value by value, never as one block.
    static int32_t RawElementSize(const SerializationCommand*, const SerializationCommand*, int32_t&) { return 0; }
};
// This specialization and the next stand above the queue builders because a template
// specialization must be declared before the first use that would instantiate it.
template<>
struct ScriptCommandsOf<JSONRead> : JSONScriptCommands<JSONRead>
{
};
template<>
struct ScriptCommandsOf<JSONWrite> : JSONScriptCommands<JSONWrite>
{
};

template<>
SerializationCommandQueue BuildSerializationCommandQueue<JSONRead>(MonoClass* klass)
{
    return serializationqueue::BuildQueue<JSONRead>(klass);
}
template<>
SerializationCommandQueue BuildSerializationCommandQueue<JSONWrite>(MonoClass* klass)
{
    return serializationqueue::BuildQueue<JSONWrite>(klass);
}

template<>
void TransferScriptingObject<JSONRead>(JSONRead& transfer, MonoObject* instance, MonoClass* klass,
                                       const MonoScriptCache* cache)
{
    // The checks come first, so neither a queue nor the transfer is touched when there is nothing
    // to move.
    if (instance != nullptr && klass != nullptr)
        serializationqueue::TransferObject(transfer, instance, klass, cache);
}
template<>
void TransferScriptingObject<JSONWrite>(JSONWrite& transfer, MonoObject* instance, MonoClass* klass,
                                        const MonoScriptCache* cache)
{
    if (instance != nullptr && klass != nullptr)
        serializationqueue::TransferObject(transfer, instance, klass, cache);
}

void WriteJSONReadQueueIntoCache(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported)
{
    // The JSON queues' build starts without the binary ones' depth warning, and says it again.
    AddSerializationCacheQueue<JSONRead>(klass, cache, depthLimitReported, false);
}
void WriteJSONWriteQueueIntoCache(MonoClass* klass, CachedSerializationData& cache, bool& depthLimitReported)
{
    AddSerializationCacheQueue<JSONWrite>(klass, cache, depthLimitReported, false);
}

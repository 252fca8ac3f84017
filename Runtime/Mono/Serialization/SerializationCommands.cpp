/*
 * Supplies the functions that queue entries point at, instantiated for each transfer kind, and the
 * loops that run them over managed instances. RunSerializationCommandRange steps a cursor through
 * a range; a command that owns the entries behind it takes them off that cursor with
 * TakeOwnedCommands and runs them itself, on a nested object or on a collection's elements. An
 * array or list field goes through TransferField_LinearCollection, which finds the array, hands it
 * on through info.arrayInfo and stores it back for the kinds that may replace it. Two shortcuts
 * lie on top: element fields that lie back to back move as one block, and neighbouring word fields
 * are joined for the byte-swapping reader. Both have to leave the stream and the cursor exactly
 * where the plain commands would.
 */
#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include <array>
#include <cstring>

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
#include "Runtime/Mono/ScriptingInvocation.h"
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
// Compared with the runtime's own type codes in arguments.typeCode: 17 (0x11) is the ECMA-335
// element type of a struct and 18 (0x12) that of a class, so the values cannot be renumbered.
enum
{
    kTypeValueType = 17,
    kTypeClass = 18
};
// The largest element block moved at once; larger elements run their commands.
constexpr int32_t kMaxRawElementSize = 256;

// Whether a collection without an array gets a new zero-length one before its element function
// runs. The kinds not specialised here pass the count of -1 on as it is.
template<class T>
constexpr bool kSubstitutesEmptyCollection = false;
template<>
constexpr bool kSubstitutesEmptyCollection<StreamedBinaryWrite<false>> = true;
template<>
constexpr bool kSubstitutesEmptyCollection<RemapPPtrTransfer> = true;

// Overload resolution picks the answer from the static type of the pointer: this template is the
// fallback, and the reader, safe reader and remapper overloads win as the more specialised or
// non-template match. A new kind that replaces arrays needs its own overload, or the array it made
// would never reach the field.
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

} // namespace

// Runs the range on nested.instance. The cursor lives in nested.commands and not in a local
// because the commands themselves move it: the loop reads next again on each turn. In a range of
// four entries where entry 0 owns two, that command finds next at entry 1 and leaves it at entry
// 3, where the loop goes on.
void RunSerializationCommandRange(const SerializationCommandRange& range, RuntimeSerializationCommandInfo& nested)
{
    nested.commands = range;
    while (nested.commands.next != nested.commands.end)
    {
        // next moves on before the call, so while the command runs it points at the first entry
        // behind it, which is where TakeOwnedCommands begins.
        const SerializationCommand* command = nested.commands.next++;
        nested.commands.remaining = uint32_t(nested.commands.end - nested.commands.next);
        command->function(command->arguments, nested);
    }
}

// Splits the commandCount entries behind the running command off the caller's range. An owning
// command has to do this once per run: if it did not, the caller's loop would run the owned
// entries on the outer instance, and a second call would swallow entries that belong to the
// caller. commandCount must not exceed the entries left, because the loop stops only when next
// equals end.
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
    // The kind is settled by if constexpr, so just the matching body is instantiated. isArray is
    // an ordinary conditional on a constant, so both the single and the array form have to compile
    // for each Value.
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

// For the remapper only GUIStyle has a body; with the other native classes its instantiation does
// nothing. A further native class that holds references would need to be named in the last branch.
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

// Unlike the value commands above, the remapper has a body here for both the single and the array
// form, since object references are what it rewrites.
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
    // Stays false for the type tree, which matches no branch. An after-reading command thus runs
    // in the readers, is passed over by the writer, and in the remapper follows what IsReadingPPtr
    // answers at the moment of the call.
    bool runs = false;
    if constexpr (std::is_same_v<T, StreamedBinaryWrite<false>>)
        runs = arguments.beforeSerialize;
    else if constexpr (StreamedValueCommands::kIsReader<T> || std::is_same_v<T, SafeBinaryRead>)
        runs = arguments.afterDeserialize;
    else if constexpr (std::is_same_v<T, RemapPPtrTransfer>)
        runs = arguments.beforeSerialize ||
               (arguments.afterDeserialize && static_cast<RemapPPtrTransfer*>(info.transfer)->IsReadingPPtr());
    RunSerializationCallback(arguments, info, runs);
}

// The part of a callback that does not depend on the transfer kind. Nothing is called without an
// instance, as with the type tree's placeholder element or a struct that has no container, nor
// when the command holds no method.
void RunSerializationCallback(const SerializationCommandArguments& arguments,
                              const RuntimeSerializationCommandInfo& info, bool runs)
{
    if (!runs || info.instance.data == nullptr || arguments.method.method == nullptr)
        return;
    // An embedded struct is called on its own data inside the container.
    void* target = info.instance.isManagedObject ? info.instance.data
                                                 : static_cast<char*>(info.instance.data) + info.instance.dataOffset;
    // The exception comes back as a value, is logged and goes no further, so the commands behind
    // this one still run and the fields after the callback are still written or read in their
    // places.
    MonoObject* exception = nullptr;
    scripting_method_invoke(arguments.method, static_cast<MonoObject*>(target), nullptr, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0);
}

// Calls the wrapper's method by its name and returns the exception it threw, or null if it threw
// none or there is no wrapper. Unlike RunSerializationCallback it logs nothing; that is left to
// the caller.
MonoObject* NotifyStyleAfterDeserialize(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    ScriptingInvocation(wrapper, "InternalOnAfterDeserialize").Invoke(&exception);
    return exception;
}

// Finds the instance a nested object's commands run on. A struct field yields an address within
// its container, while a class field yields the object it refers to, created if need be. The
// result can have null data, and Transfer_ManagedObject decides by the owner whether the commands
// still run.
GeneralMonoObject NestedInstance(const SerializationCommandArguments& arguments, const GeneralMonoObject& owner)
{
    GeneralMonoObject nested;
    nested.klass = arguments.klass;
    // A struct without a container keeps null data. Its commands run all the same, which lets the
    // type tree describe fields for which there is no memory.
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
        // Field offsets count an object header, which an embedded struct does not have, so each
        // step from struct to struct takes it off. If the header is 16 bytes, a struct at offset
        // 32 of an object gets dataOffset 32, and a struct at offset 24 within it gets 32 + 24 -
        // 16 = 40.
        nested.dataOffset = owner.isManagedObject
                                ? arguments.offset
                                : owner.dataOffset + arguments.offset - GeneralMonoObject::kObjectHeaderSize;
        return nested;
    }
    // Every kind fills a null class field with a constructed instance, writing included (commands
    // made by hand name no field and move only the object they find).
    if (arguments.field != nullptr)
        return GetOrCreateObjectStoredInField(arguments.field, owner, true);
    // The object may be null here, as no field is known through which one could be created.
    // Transfer_ManagedObject then returns without running the owned commands.
    nested.data = *reinterpret_cast<MonoObject**>(owner.FieldAddress(arguments.offset));
    return nested;
}

namespace
{

// Puts around the owned commands whatever the kind needs to mark a nested object: a named tree
// node, a lookup of the stored field, or the field's meta flags for the length of the run. The
// streamed kinds add nothing, so a nested object's fields lie in the stream just as if they were
// the container's own.
template<class T>
void RunNested(const SerializationCommandArguments& arguments, const SerializationCommandRange& owned,
               RuntimeSerializationCommandInfo& nested)
{
    if constexpr (std::is_same_v<T, GenerateTypeTreeTransfer>)
    {
        auto& tree = *static_cast<GenerateTypeTreeTransfer*>(nested.transfer);
        tree.BeginTransfer(arguments.name, arguments.typeName, nested.instance.data,
                           TransferMetaFlags(arguments.metaFlags));
        RunSerializationCommandRange(owned, nested);
        tree.EndTransfer();
    }
    else if constexpr (std::is_same_v<T, SafeBinaryRead>)
    {
        SafeReadValueCommands::Enter(*static_cast<SafeBinaryRead*>(nested.transfer), arguments.name, arguments.typeName,
                                     true, &nested.instance, [&] { RunSerializationCommandRange(owned, nested); });
    }
    else if constexpr (std::is_same_v<T, RemapPPtrTransfer>)
    {
        RemapValueCommands::MetaFlagScope scope(*static_cast<RemapPPtrTransfer*>(nested.transfer), arguments.metaFlags);
        RunSerializationCommandRange(owned, nested);
    }
    else
    {
        RunSerializationCommandRange(owned, nested);
    }
}
} // namespace

namespace
{
// A command moving one field's memory as it is stored, and the field's size; size 0 for any other.
struct RawField
{
    SerializationCommandFunction function;
    int32_t size;
};
// Pairs each type's single-field command with the size of the value. The function's address is the
// key by which a command in a queue is later recognised, which relies on different instantiations
// having different addresses.
template<class T, class... Values>
constexpr auto RawFieldsOf()
{
    return std::array<RawField, sizeof...(Values)>{RawField{&Transfer_Blittable<T, Values, false>, sizeof(Values)}...};
}
// The bytes the command moves if it is a plain copy of one field, else 0. One- and two-byte
// integers are not in the table because a stored value takes at least four bytes, so their memory
// is not their stored form. Strings, references, callbacks, collections and nested objects are not
// in it either, and one of them among an element's commands rules out the block for the whole
// element.
template<class T>
int32_t RawFieldSize(SerializationCommandFunction function)
{
    // Values of at least four bytes, written and read by copying their memory (not the matrix,
    // stored row by row); the reader of the other byte order swaps, so it has none.
    static const auto fields =
        RawFieldsOf<T, int, unsigned int, long long, unsigned long long, float, double, Vector2f, Vector3f, Vector4f,
                    RectT<float>, Quaternionf, AABB, ColorRGBAf, ColorRGBA32, BitField>();
    if constexpr (std::is_same_v<T, StreamedBinaryWrite<false>> || std::is_same_v<T, StreamedBinaryRead<false>>)
    {
        for (const RawField& field : fields)
            if (field.function == function)
                return field.size;
    }
    return 0;
}
} // namespace

// Tells whether an element's commands amount to one copy of memory, returning its size and setting
// offset to its start. Each field must begin where the one before it ended: an int at 16, a
// Vector3f at 20 and a float at 32 give offset 16 and size 4 + 12 + 4 = 20. Were the float at 36,
// the result would be 0, as the block would carry four bytes the stream does not hold. An empty
// range gives 0 and leaves offset as it was; after any other 0 offset means nothing.
template<class T>
int32_t RawElementRunSize(const SerializationCommand* begin, const SerializationCommand* end, int32_t& offset)
{
    int32_t size = 0;
    for (const SerializationCommand* command = begin; command != end; ++command)
    {
        const int32_t fieldSize = RawFieldSize<T>(command->function);
        // The first command is excused from the offset test, since offset holds nothing of this
        // run until the lines below set it.
        if (fieldSize == 0 || (command != begin && command->arguments.offset != offset + size))
            return 0;
        if (command == begin)
            offset = command->arguments.offset;
        size += fieldSize;
    }
    return size;
}

namespace
{
using SwappingReader = StreamedBinaryRead<true>;

// The swapping reader's single-field commands whose value is all 4-byte words, each swapped alone.
template<class... Values>
constexpr auto SwappedWordFieldsOf()
{
    return std::array<RawField, sizeof...(Values)>{
        RawField{&Transfer_Blittable<SwappingReader, Values, false>, sizeof(Values)}...};
}
// The table holds only the swapping reader's functions, so a queue built for another kind has
// nothing to join. Eight-byte numbers are kept out because swapping them word by word would leave
// their two halves in the wrong order.
int32_t SwappedWordFieldSize(const SerializationCommand& command)
{
    static const auto fields = SwappedWordFieldsOf<int, unsigned int, float, Vector2f, Vector3f, Vector4f, RectT<float>,
                                                   Quaternionf, AABB, ColorRGBAf, BitField>();
    // An entry with others behind it cannot be part of a run: the run is counted in neighbouring
    // entries, and the owned ones would be counted as fields of this level.
    if (command.arguments.commandCount != 0)
        return 0;
    for (const RawField& field : fields)
        if (field.function == command.function)
            return field.size;
    return 0;
}

// Joins the runs among the entries [begin, end) that lie at one level, then inside every command
// that owns entries.
void JoinRuns(SerializationCommand* begin, SerializationCommand* end)
{
    // Entries are never moved or removed, only their contents change, so the commandCount of every
    // enclosing command still fits after the joins inside it.
    SerializationCommand* command = begin;
    while (command != end)
    {
        // Owned entries are joined among themselves, because their offsets belong to another
        // instance than this level's. The walk then goes on behind them.
        if (command->arguments.commandCount > 0)
        {
            SerializationCommand* owned = command + 1;
            const int32_t count = command->arguments.commandCount;
            if (count > end - owned)
                return; // not a queue a build makes; leave it
            JoinRuns(owned, owned + count);
            command = owned + count;
            continue;
        }
        int32_t size = SwappedWordFieldSize(*command);
        if (size == 0)
        {
            ++command;
            continue;
        }
        // Extends the run while the next entry is a word field that starts exactly where the bytes
        // so far end. A float at 16, a Vector2f at 20 and an int at 28 bring size to 4, 12 and 16,
        // with last one past the int. A gap or any other command ends the run.
        SerializationCommand* last = command + 1;
        while (last != end)
        {
            const int32_t next = SwappedWordFieldSize(*last);
            if (next == 0 || last->arguments.offset != command->arguments.offset + size)
                break;
            size += next;
            ++last;
        }
        // A single field stays a plain command, as a join would only add a detour.
        if (last - command >= 2)
        {
            // The first command becomes the head of the run and the others become entries it owns:
            // in a run of three, commandCount is 2. Its own function has to be saved before it is
            // replaced, because ReadSwappedWordFieldRun falls back on it. The head's offset stays
            // too, so that function still finds its field.
            command->arguments.elementFunction = command->function;
            command->function = &ReadSwappedWordFieldRun;
            command->arguments.commandCount = int32_t(last - command - 1);
            command->arguments.rawElementOffset = command->arguments.offset;
            command->arguments.rawElementSize = size;
        }
        command = last;
    }
}
} // namespace

// Changes the queue in place, so it belongs to the building of a queue, before any thread runs it.
// An empty queue is left as it is.
void JoinSwappedWordFieldRuns(SerializationCommandQueue& queue)
{
    JoinRuns(queue.data(), queue.data() + queue.size());
}

void ReadSwappedWordFieldRun(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    CachedReader& reader = static_cast<SwappingReader*>(info.transfer)->GetCachedReader();
    const size_t size = size_t(arguments.rawElementSize);
    if (info.instance.data == nullptr || reader.GetCachedBytesAvailable() < size)
    {
        // Near the block's end (or the range's): field by field, exactly as unjoined commands.
        arguments.elementFunction(arguments, info);
        return;
    }
    // The owned entries are taken only once the whole run is sure to be read here. On the path
    // above they stay in the caller's range, where its loop runs them one after another as
    // ordinary commands behind the head.
    TakeOwnedCommands(arguments, info);
    // Managed fields need not be aligned for words.
    char* fields = info.instance.FieldAddress(arguments.rawElementOffset);
    // The run passes through this buffer 256 bytes at a time, so 300 bytes go as 256 and then 44.
    // Each joined field consists of whole words, so size is a multiple of 4 and chunk / 4 leaves
    // no bytes over.
    uint32_t words[64];
    for (size_t done = 0; done < size;)
    {
        const size_t chunk = size - done < sizeof(words) ? size - done : sizeof(words);
        reader.Read(words, chunk);
        for (size_t i = 0; i < chunk / 4; ++i)
            words[i] = __builtin_bswap32(words[i]);
        std::memcpy(fields + done, words, chunk);
        done += chunk;
    }
}

// The elements of an array or list of serializable objects, moved by the element class's commands.
// What the elements are (structs inside the array or objects it holds, and their size) is asked of
// the runtime once per collection, never per element.
struct ArrayOfManagedObjectsTransferer
{
    // Borrowed from TransferField_LinearCollection, which looks at it again after the elements
    // have run. Resize writes through this pointer, and that is how a newly made array gets to the
    // field.
    ArrayInfo* arrayInfo = nullptr;
    MonoClass* elementClass = nullptr;
    bool valueTypes = false;
    int32_t elementSize = 0; // of a struct element inside the array
    int32_t rawOffset = 0;   // the element memory moved as one block, when rawSize is not 0
    int32_t rawSize = 0;
    SerializationCommandRange commands;
    // The collection command's own info, borrowed for as long as that command runs. Run copies it
    // for each element.
    const RuntimeSerializationCommandInfo* info = nullptr;

    // Has to come before the other methods, which rely on what it sets. elementSize stays 0 for
    // classes, whose array slots hold references.
    void SetElementClass(MonoClass* klass)
    {
        elementClass = klass;
        valueTypes = klass != nullptr && scripting_class_is_valuetype(klass);
        elementSize = valueTypes ? scripting_class_array_element_size(klass) : 0;
    }
    // Element i as an instance: a struct inside the array, or the element object (a null element
    // is replaced by a constructed one, stored into the array).
    GeneralMonoObject Element(int32_t i) const
    {
        MonoArray* array = arrayInfo->array;
        GeneralMonoObject element;
        element.klass = elementClass;
        if (valueTypes)
        {
            element.isManagedObject = false;
            element.data = array;
            // Counted from the start of the array object: with 12-byte structs, element 3 begins
            // 36 bytes after the array's data offset. The index is not checked, so the caller
            // keeps it below Count().
            element.dataOffset = kScriptingArrayDataOffset + i * elementSize;
            return element;
        }
        MonoObject* held = *Scripting::GetScriptingArrayObjectElementImpl(array, i);
        element.data = held != nullptr ? held : FillSlot(i);
        return element;
    }
    // A null class element replaced by a constructed one, stored into the array.
    MonoObject* FillSlot(int32_t i) const
    {
        // The constructor runs before the object goes into the array, so no other reader of the
        // slot sees it half made.
        MonoObject* created = scripting_object_new(elementClass);
        Scripting::RuntimeObjectInitLogException(created);
        // The garbage collector has to be told of a reference stored into a heap array; a plain
        // pointer store could leave a generational collector unaware of the new object.
        scripting_gc_wbarrier_generic_store(Scripting::GetScriptingArrayObjectElementImpl(arrayInfo->array, i),
                                            created);
        return created;
    }
    void Run(const GeneralMonoObject& element) const
    {
        // Working on a copy gives each element a fresh cursor over the same commands and leaves
        // the collection's own cursor alone. arrayInfo is cleared so that no command of the
        // element can take the outer collection's array for its own.
        RuntimeSerializationCommandInfo nested = *info;
        nested.arrayInfo = nullptr;
        nested.instance = element;
        RunSerializationCommandRange(commands, nested);
    }
    void RunElements() const
    {
        const int32_t count = Count();
        for (int32_t i = 0; i < count; ++i)
            Run(Element(i));
    }
    int32_t Count() const
    {
        if (arrayInfo->array == nullptr || arrayInfo->count <= 0)
            return 0;
        // A list's size is not trusted beyond the array behind it: a count of 10 over an array of
        // 8 gives 8. The cast compares like with like and cannot go wrong, as the count is above
        // zero here.
        const uint32_t length = scripting_array_length(arrayInfo->array);
        return uint32_t(arrayInfo->count) < length ? arrayInfo->count : int32_t(length);
    }
    // Keeps the array when the count is unchanged, else a new one of exactly that many elements.
    void Resize(int32_t n) const
    {
        // The test is on the elements in use, not on the array's length, so a list of 3 over a
        // backing array of 8 keeps that array when 3 are read. Kept class elements are then read
        // into the objects already there, while a new array starts with null slots that Element or
        // FillSlot fills. Without an array a new one is made even for n = 0.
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
        // The range is flat, so a nested object's fields are looked at too, behind the command
        // that owns them: an element holding nothing but a nested object with one int still gives
        // 4. The answer is 0 when there are only callbacks and nested objects without fields, and
        // then the size of the data says nothing about how many elements it can hold.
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

// Reads a stored array whose elements may be laid out differently from the class's present fields.
// As an explicit specialisation it has to be declared before TransferManagedObjects, which uses
// it. If the stored array cannot be entered, the method returns before Resize and the collection
// keeps what it held.
template<>
void SafeBinaryRead::TransferSTLStyleArray<ArrayOfManagedObjectsTransferer>(ArrayOfManagedObjectsTransferer& data,
                                                                            TransferMetaFlags)
{
    int32_t size = data.arrayInfo->count < 0 ? 0 : data.arrayInfo->count;
    if (!BeginArrayTransfer(Tavlo::CommonString::gLiteral_Array, Tavlo::CommonString::gLiteral_Array, size))
        return;
    // A count that fails the check is treated as an empty array. The method does not return at
    // this point, so that EndArrayTransfer still closes what BeginArrayTransfer opened.
    if (!CheckElementCount(size, StoredElementSize()))
        size = 0;
    data.Resize(size);
    if (size > 0)
    {
        const char* elementType = data.ElementTypeName();
        ConversionFunction converter = nullptr;
        GeneralMonoObject first = data.Element(0);
        // This first lookup is a probe whose result chooses the way the whole array is read.
        const int result = BeginTransfer(Tavlo::CommonString::gLiteral_data, elementType, &converter, true);
        // The probe must not count as an element read, as the slower loop looks up element 0
        // again.
        m_CurrentPositionInArray->elementCounter = 0;
        if (result == kFastPathMatchesType)
        {
            // Fixed-size stored elements: step from one to the next without a lookup.
            const int64_t elementSize = m_CurrentStackInfo->type.GetNode()->m_ByteSize;
            // On this path the probe's transfer stays open over the whole loop and is closed once
            // after it. Positions advance by the stored size, not the size in memory: 12-byte
            // elements from 100 on are read at 100, 112 and 124.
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
            // The probe is closed before the loop opens a transfer for each element. A result of
            // kNotFound opened nothing, so there is nothing to close, and the same holds for the
            // elements in the loop.
            if (result != kNotFound)
                EndTransfer();
            for (int32_t i = 0; i < size; ++i)
            {
                // Fetched before the lookup, so a null slot gets its constructed object even if
                // the element is then not found and keeps the values it has.
                GeneralMonoObject element = data.Element(i);
                const int elementResult =
                    BeginTransfer(Tavlo::CommonString::gLiteral_data, elementType, &converter, true);
                if (elementResult == kNotFound)
                    continue;
                // On a positive result the class's own commands read the element; otherwise the
                // converter does, if the lookup supplied one. With neither, the element stays as
                // it is, but its transfer is still closed.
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
// Calls run with the block size as a constant for the common small sizes (a copy of known size is
// a few moves, one of unknown size a string instruction that costs more than the element), else
// with 0 for "the size the transferer holds".
template<int32_t kSize = 4, class Run>
void WithBlockSize(int32_t size, Run run)
{
    // Tries 4, 8, 12 and so on up to 64, recursing at compile time: a size of 12 fails two tests
    // and then runs with 12, while 68 fails them all and runs with 0. The tests are made once per
    // collection, not per element.
    if constexpr (kSize > 64)
        run(std::integral_constant<int32_t, 0>());
    else if (size == kSize)
        run(std::integral_constant<int32_t, kSize>());
    else
        WithBlockSize<kSize + 4>(size, run);
}

// The address of element i's block: inside the array for structs, inside the element object for
// classes (a null one filled first).
inline char* RawBlock(const ArrayOfManagedObjectsTransferer& elements, char* firstStruct, MonoObject** slots, int32_t i)
{
    // firstStruct tells the two cases apart. It already includes the block's offset within the
    // element, whereas an element object still needs rawOffset added, which counts the object
    // header.
    if (firstStruct != nullptr)
        return firstStruct + size_t(i) * size_t(elements.elementSize);
    MonoObject* element = slots[i] != nullptr ? slots[i] : elements.FillSlot(i);
    return reinterpret_cast<char*>(element) + elements.rawOffset;
}

// The bytes of the stream's locked block that can be moved in place, and the step past them.
inline uint8_t* BlockBytes(CachedWriter& writer, size_t& available)
{
    available = writer.GetWritableBytesAvailable();
    return writer.GetWritableBytes();
}
inline uint8_t* BlockBytes(CachedReader& reader, size_t& available)
{
    available = reader.GetCachedBytesAvailable();
    // The const is cast away only so that both overloads have the same return type; a reader's
    // bytes are the source of the copy and are not written to.
    return const_cast<uint8_t*>(reader.GetCachedBytes());
}
// Called after the copy with just the bytes that were moved. Up to then the stream still stands at
// the start of those blocks.
inline void PassBlockBytes(CachedWriter& writer, size_t size)
{
    writer.Advance(size);
}
inline void PassBlockBytes(CachedReader& reader, size_t size)
{
    reader.Skip(size);
}

template<bool kWriting>
__attribute__((always_inline)) inline void MoveBlock(uint8_t* bytes, char* block, size_t size)
{
    if constexpr (kWriting)
        std::memcpy(bytes, block, size);
    else
        std::memcpy(block, bytes, size);
}

// The blocks of the n class elements from first on, between their objects and bytes; kOffset is
// the blocks' offset in their objects, or 0 for the transferer's.
template<int32_t kSize, int32_t kOffset, bool kWriting>
__attribute__((always_inline)) inline void MoveObjectBlocksAt(const ArrayOfManagedObjectsTransferer& elements,
                                                              MonoObject** slots, int32_t first, int32_t n,
                                                              uint8_t* bytes)
{
    const size_t size = kSize != 0 ? size_t(kSize) : size_t(elements.rawSize);
    // Zero can stand for "ask the transferer" because no real block is empty and a real offset is
    // never 0, as it counts the object header.
    const size_t offset = kOffset != 0 ? size_t(kOffset) : size_t(elements.rawOffset);
#pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i, bytes += size)
    {
        MonoObject* object = slots[first + i];
        // A null element is filled when writing too. The count is already in the stream by then,
        // so each element has to supply its block or the reader would lose its place.
        if (object == nullptr) [[unlikely]]
            object = elements.FillSlot(first + i);
        MoveBlock<kWriting>(bytes, reinterpret_cast<char*>(object) + offset, size);
    }
}

// Blocks that start at the first field (the common case) take their offset as a constant.
template<int32_t kSize, bool kWriting>
__attribute__((always_inline)) inline void MoveObjectBlocks(const ArrayOfManagedObjectsTransferer& elements,
                                                            MonoObject** slots, int32_t first, int32_t n,
                                                            uint8_t* bytes)
{
    if (elements.rawOffset == GeneralMonoObject::kObjectHeaderSize)
        MoveObjectBlocksAt<kSize, GeneralMonoObject::kObjectHeaderSize, kWriting>(elements, slots, first, n, bytes);
    else
        MoveObjectBlocksAt<kSize, 0, kWriting>(elements, slots, first, n, bytes);
}

// Element blocks, kSize bytes each (0: the transferer's size), copied straight between the
// elements and the stream's locked block: a block copy of known size is a few moves, a stream call
// per element costs more than the element. An element that would cross the block's end goes
// through the stream alone. An array of structs whose blocks fill the elements moves as one.
template<int32_t kSize, bool kWriting, class Stream>
void MoveRawElements(const ArrayOfManagedObjectsTransferer& elements, int32_t count, Stream& stream)
{
    // Count() gives 0 for a collection without an array, so the address arithmetic that follows
    // never starts from a null one.
    if (count <= 0)
        return;
    const size_t size = kSize != 0 ? size_t(kSize) : size_t(elements.rawSize);
    char* firstStruct = nullptr;
    MonoObject** slots = nullptr;
    if (elements.valueTypes)
    {
        // rawOffset counts an object header, which a struct inside an array lacks, so it is taken
        // off. If the header is 16 bytes, a rawOffset of 20 puts the block 4 bytes into each
        // element.
        firstStruct = reinterpret_cast<char*>(elements.arrayInfo->array) + kScriptingArrayDataOffset +
                      elements.rawOffset - GeneralMonoObject::kObjectHeaderSize;
        // Blocks as large as the elements leave no gaps between them, so 100 elements of 12 bytes
        // go as one call of 1200 bytes, and the stream itself deals with the ends of its blocks.
        if (size_t(elements.elementSize) == size)
        {
            if constexpr (kWriting)
                stream.Write(firstStruct, size * size_t(count));
            else
                stream.Read(firstStruct, size * size_t(count));
            return;
        }
    }
    else
        slots = Scripting::GetScriptingArrayObjectElementImpl(elements.arrayInfo->array, 0);
    for (int32_t first = 0; first < count;)
    {
        size_t available = 0;
        uint8_t* bytes = BlockBytes(stream, available);
        // Only whole elements are moved in place. With 100 bytes available and 12-byte blocks, 8
        // fit and 4 bytes remain. On the next turn none fits, so the ninth element goes through
        // the stream call across the boundary, and the turn after that works in the new block.
        // Each turn moves at least one element, so the loop ends.
        const size_t fit = available / size;
        const int32_t n = size_t(count - first) < fit ? count - first : int32_t(fit);
        if (n == 0)
        {
            // Across the block's end (or into a block that could not be had): the stream's own path.
            char* block = RawBlock(elements, firstStruct, slots, first);
            if constexpr (kWriting)
                stream.Write(block, size);
            else
                stream.Read(block, size);
            ++first;
            continue;
        }
        if (slots != nullptr)
            MoveObjectBlocks<kSize, kWriting>(elements, slots, first, n, bytes);
        else
            for (int32_t i = 0; i < n; ++i, bytes += size)
                MoveBlock<kWriting>(bytes, firstStruct + size_t(first + i) * size_t(elements.elementSize), size);
        PassBlockBytes(stream, size_t(n) * size);
        first += n;
    }
}

template<class T>
void TransferManagedObjects(const SerializationCommandArguments& arguments, ArrayOfManagedObjectsTransferer& elements,
                            RuntimeSerializationCommandInfo& info)
{
    if constexpr (std::is_same_v<T, StreamedBinaryWrite<false>>)
    {
        auto& writer = *static_cast<StreamedBinaryWrite<false>*>(info.transfer);
        // Taken once and used both as the stored count and for the blocks. RunElements asks
        // Count() again, and the two must agree for a reader to find the end of the array.
        const int32_t count = elements.Count();
        writer.TransferBasicData(count);
        if (elements.rawSize == 0)
        {
            elements.RunElements();
            return;
        }
        CachedWriter& bytes = writer.GetCachedWriter();
        // The size arrives as an integral_constant, so its value can serve as a template argument
        // although the lambda is an ordinary one.
        WithBlockSize(elements.rawSize,
                      [&](auto size) { MoveRawElements<decltype(size)::value, true>(elements, count, bytes); });
    }
    else if constexpr (StreamedValueCommands::kIsReader<T>)
    {
        auto& reader = *static_cast<T*>(info.transfer);
        // Resize comes first, as it may replace the array. Everything after it, Count() included,
        // works on the array that will hold what is read.
        elements.Resize(StreamedValueCommands::ReadCount(reader, elements.template LeastStoredSize<T>()));
        const int32_t count = elements.Count();
        CachedReader& bytes = reader.GetCachedReader();
        // Data cut short is read field by field, as the commands do.
        if (elements.rawSize == 0 || uint64_t(count) * uint64_t(elements.rawSize) > bytes.GetBytesLeft())
        {
            elements.RunElements();
            return;
        }
        WithBlockSize(elements.rawSize,
                      [&](auto size) { MoveRawElements<decltype(size)::value, false>(elements, count, bytes); });
    }
    else if constexpr (std::is_same_v<T, RemapPPtrTransfer>)
    {
        RemapValueCommands::MetaFlagScope scope(*static_cast<RemapPPtrTransfer*>(info.transfer), arguments.metaFlags);
        elements.RunElements();
    }
    else if constexpr (std::is_same_v<T, GenerateTypeTreeTransfer>)
    {
        auto& tree = *static_cast<GenerateTypeTreeTransfer*>(info.transfer);
        // The three levels opened here are the field, the array in it and its element, and they
        // are closed in the reverse order.
        tree.BeginTransfer(arguments.name, arguments.elementTypeName, nullptr, TransferMetaFlags(arguments.metaFlags));
        int32_t size = 0;
        tree.BeginArrayTransfer("Array", "Array", size, kNoTransferFlags);
        tree.BeginTransfer("data", elements.ElementTypeName(), nullptr, kNoTransferFlags);
        // One placeholder element describes them all.
        GeneralMonoObject placeholder;
        // The placeholder has no data. A class field nested in it gets its throw-away object from
        // NestedInstance, and a collection in it is described without looking for an array.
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

// With isArray this is the element function that TransferField_LinearCollection calls with the
// array in info.arrayInfo; without it, it is a queue entry for a single nested object.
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
        elements.SetElementClass(arguments.klass);
        // A larger block leaves rawSize at 0, and the elements then run their commands one by one
        // with the same result.
        if (arguments.rawElementSize <= kMaxRawElementSize)
        {
            elements.rawOffset = arguments.rawElementOffset;
            elements.rawSize = arguments.rawElementSize;
        }
        elements.commands = owned;
        elements.info = &info;
        TransferManagedObjects<T>(arguments, elements, info);
        return;
    }
    // The copy gets the nested instance and, once it runs, its own cursor. The caller's info keeps
    // its instance and a cursor that already stands behind the owned entries.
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
    LinearCollectionField collection =
        arguments.collection.known ? LinearCollectionField(info.instance, arguments.collection, arguments.offset)
                                   : LinearCollectionField(info.instance, arguments.field);
    // Starts with a count of -1, which remains when there is no instance to look into.
    ArrayInfo array;
    if (info.instance.data != nullptr)
        array = collection.GetArray();
    // What the field held before anything was substituted or read, kept to tell at the end whether
    // there is something to store.
    const ArrayInfo held = array;
    // This makes the writer put a count of 0 in the stream for a null collection without changing
    // the field. The remapper, when it writes references back, leaves the empty array in a field
    // that was null.
    if (kSubstitutesEmptyCollection<T> && (info.instance.data == nullptr || array.count == -1))
    {
        array.array = scripting_array_new(arguments.klass, scripting_class_array_element_size(arguments.klass), 0);
        array.count = 0;
    }
    // The element function gets a copy whose arrayInfo points at the local array, so the caller's
    // arrayInfo stays as it was. It also receives this command's own arguments, so the entries it
    // takes are those behind this command. The advanced cursor has to be copied back afterwards,
    // or the caller's loop would run the element commands on the container.
    RuntimeSerializationCommandInfo elementInfo = info;
    elementInfo.arrayInfo = &array;
    arguments.elementFunction(arguments, elementInfo);
    // Entries owned by the element function are behind this command in the caller's range too.
    info.commands = elementInfo.commands;
    // A collection that kept its array and count is left as it is (nothing to store).
    const bool unchanged = held.count != -1 && array.array == held.array && array.count == held.count;
    // A list of 3 read as 3 keeps its array and count and needs no store, even though its elements
    // changed in place. Read as 5, it has a new array that the field does not know of yet. A count
    // still at -1 means that no array came out of the run, and the field is not touched.
    if (array.count != -1 && !unchanged && StoresCollectionBack(static_cast<const T*>(info.transfer)))
        collection.SetArray(array);
}

// The template bodies are in a .cpp, so the combinations others may link to have to be
// instantiated explicitly. A value or native class that command selection starts to use needs an
// entry here, or the link fails.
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

// Gives a kind both the single and the array form of each value command. Callbacks and collection
// fields have no array form and are listed once.
#define INSTANTIATE_COMMANDS(T)                                                                                        \
    INSTANTIATE_VALUE_COMMANDS(T, false)                                                                               \
    INSTANTIATE_VALUE_COMMANDS(T, true)                                                                                \
    template void InvokeMethod<T>(const SerializationCommandArguments&, RuntimeSerializationCommandInfo&);             \
    template void TransferField_LinearCollection<T>(const SerializationCommandArguments&,                              \
                                                    RuntimeSerializationCommandInfo&);

// Instantiated for all six kinds so that code templated on the kind can ask without a special
// case, although only the writer and the reader of the same byte order can answer anything but 0.
#define INSTANTIATE_RAW_RUN(T)                                                                                         \
    template int32_t RawElementRunSize<T>(const SerializationCommand*, const SerializationCommand*, int32_t&);
INSTANTIATE_RAW_RUN(StreamedBinaryRead<false>)
INSTANTIATE_RAW_RUN(StreamedBinaryRead<true>)
INSTANTIATE_RAW_RUN(StreamedBinaryWrite<false>)
INSTANTIATE_RAW_RUN(SafeBinaryRead)
INSTANTIATE_RAW_RUN(GenerateTypeTreeTransfer)
INSTANTIATE_RAW_RUN(RemapPPtrTransfer)

INSTANTIATE_COMMANDS(StreamedBinaryRead<false>)
INSTANTIATE_COMMANDS(StreamedBinaryRead<true>)
INSTANTIATE_COMMANDS(StreamedBinaryWrite<false>)
INSTANTIATE_COMMANDS(SafeBinaryRead)
INSTANTIATE_COMMANDS(GenerateTypeTreeTransfer)
INSTANTIATE_COMMANDS(RemapPPtrTransfer)

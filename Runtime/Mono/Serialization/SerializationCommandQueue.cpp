/*
 * Turns a script class into a flat list of commands, one function pointer with its arguments each,
 * and runs such a list against an instance. A build starts from QueueArgsFor, collects commands in
 * a SerializationCommandQueueBuilder and picks their functions for the transfer type at compile
 * time; RunSerializationCommandQueue then calls them in order, sharing one info block that holds
 * the instance, the transfer and the position in the queue. Builders recycle their arrays through
 * a per-thread store. The templates are instantiated at the end for the supported transfer types.
 */
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"

#include <type_traits>
#include <utility>

#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Serialization/BuildSerializationCommandQueue.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

// The binary kinds' commands.
template<class T>
struct ScriptCommandsOf
{
    template<class Value, bool isArray>
    static SerializationCommandFunction Blittable()
    {
        return &Transfer_Blittable<T, Value, isArray>;
    }
    template<bool isArray>
    static SerializationCommandFunction String()
    {
        return &Transfer_String<T, isArray>;
    }
    template<bool isArray>
    static SerializationCommandFunction EngineObject()
    {
        return &Transfer_TavloEngineObject<T, isArray>;
    }
    template<class Native, bool isArray>
    static SerializationCommandFunction NativeClass()
    {
        return &Transfer_SimpleNativeClass<T, Native, isArray>;
    }
    template<bool isArray>
    static SerializationCommandFunction ManagedObject()
    {
        return &Transfer_ManagedObject<T, isArray>;
    }
    static SerializationCommandFunction LinearCollection() { return &TransferField_LinearCollection<T>; }
    // The leading :: is needed: inside this struct the plain name means this member, not the
    // global command template.
    static SerializationCommandFunction InvokeMethod() { return &::InvokeMethod<T>; }
    static int32_t RawElementSize(const SerializationCommand* begin, const SerializationCommand* end, int32_t& offset)
    {
        return RawElementRunSize<T>(begin, end, offset);
    }
};

namespace
{
// ECMA-335 serializable type attribute.
constexpr uint32_t kTypeAttributeSerializable = 0x2000;
} // namespace

namespace serializationqueue
{
MonoClass* GUIStyleClass()
{
    IIMGUI* gui = GetIIMGUI();
    return gui != nullptr ? gui->GetGUIStyleScriptingClass() : nullptr;
}

// Describes a field for its command. The klass and typeCode pair starts out equal to fieldClass
// and fieldTypeCode, and metaFlags starts at 0 whatever info holds.
StaticTransferFieldInfo StaticInfoFor(const TransferField_Info& info)
{
    StaticTransferFieldInfo out;
    out.field = info.field;
    out.name = info.name;
    out.typeName = info.fieldClass != nullptr ? scripting_class_get_name(info.fieldClass) : nullptr;
    out.fieldClass = info.fieldClass;
    out.fieldTypeCode = info.typeCode;
    out.offset = scripting_field_get_offset(info.field);
    out.metaFlags = 0;
    out.klass = info.fieldClass;
    out.typeCode = info.typeCode;
    return out;
}

// Resolves the class's own implementation of the interface method once, at build time, so that
// running the queue needs no lookup. Adds no command when the interface method is null, the
// instance can't be allocated or no implementation is found.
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
    // Exactly one of the two flags is set: before = true gives beforeSerialize true and
    // afterDeserialize false.
    command.arguments.beforeSerialize = before;
    command.arguments.afterDeserialize = !before;
    builder.Add(command);
}
} // namespace serializationqueue

namespace
{
// The emptied arrays of this thread's finished builds, at most kKept of at most kLargestKept
// commands each (a thread keeps a few tens of kilobytes).
struct SpareCommandArrays
{
    enum
    {
        kKept = 8,
        kLargestKept = 256
    };
    // Works as a stack: slots below count hold spare arrays, and the slots from count on hold
    // empty ones.
    SerializationCommandQueue arrays[kKept];
    int count = 0;
};
// One store per thread, so builders take and return arrays without a lock.
thread_local SpareCommandArrays t_SpareCommandArrays;
} // namespace

SerializationCommandQueueBuilder::SerializationCommandQueueBuilder()
{
    SpareCommandArrays& spare = t_SpareCommandArrays;
    // Takes the top spare, so a count of 3 hands out arrays[2] and leaves 2. The swap puts this
    // builder's still empty array into the slot; nested builders each get an array of their own.
    if (spare.count > 0)
        commands.swap(spare.arrays[--spare.count]);
}

SerializationCommandQueueBuilder::~SerializationCommandQueueBuilder()
{
    SpareCommandArrays& spare = t_SpareCommandArrays;
    // An array that never allocated, one with room for more than 256 commands, or one that finds
    // all 8 slots taken is left to the member's own destructor.
    if (commands.capacity() == 0 || commands.capacity() > SpareCommandArrays::kLargestKept ||
        spare.count == SpareCommandArrays::kKept)
        return;
    // Emptied before it is stored, because the constructor hands the array out as it is and old
    // commands would otherwise lead the next queue.
    commands.clear();
    commands.swap(spare.arrays[spare.count++]);
}

// The run must not be this builder's own commands: size() is read again on each pass, so the loop
// would chase a growing queue and never end.
void SerializationCommandQueueBuilder::Add(const SerializationCommandQueue& run)
{
    for (size_t i = 0; i < run.size(); ++i)
        commands.push_back(run[i]);
}

// Arguments for the top of a build: the class is both the one being walked and the script class,
// at depth 0.
BuildSerializationCommandQueueArgs QueueArgsFor(MonoClass* klass, TransferRequestSignature signature)
{
    BuildSerializationCommandQueueArgs args;
    args.klass = klass;
    args.scriptClass = klass;
    args.coreClasses = &GetCoreScriptingClasses();
    args.depth = 0;
    args.signature = signature;
    return args;
}

// The kind codes here are distinct and below kIndexedKinds, so a cached queue of one of these
// kinds is reached through firstOfKind. Changing a code changes which cached queue a request
// finds.
template<>
TransferRequestSignature TransferSignatureOf<StreamedBinaryRead<false>>()
{
    return {1, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<StreamedBinaryRead<true>>()
{
    return {2, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<StreamedBinaryWrite<false>>()
{
    return {3, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<SafeBinaryRead>()
{
    return {5, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<GenerateTypeTreeTransfer>()
{
    return {6, 0};
}
template<>
TransferRequestSignature TransferSignatureOf<RemapPPtrTransfer>()
{
    // The one signature here whose second value is 1. Find compares it as well as the kind, so a
    // request for {7, 0} does not get this queue.
    return {7, 1};
}

template<class Info>
bool CanTransferTypeAsNestedObject(MonoClass* klass)
{
    // Null is ruled out first, as the flags are read from the class. Flags of 0x2001 pass the test
    // (0x2001 & 0x2000 = 0x2000), flags of 0x0001 give 0 and are refused.
    if (klass == nullptr || (scripting_class_get_flags(klass) & kTypeAttributeSerializable) == 0)
        return false;
    if (scripting_class_is_abstract(klass) || scripting_class_is_interface(klass))
        return false;
    MonoImage* image = scripting_class_get_image(klass);
    // Core library classes are refused even when they carry the serializable flag.
    if (image == scripting_get_corlib())
        return false;
    const MonoManager* manager = GetMonoManagerPtr();
    // The class must come from an assembly the manager has an index for; without a manager nothing
    // qualifies.
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) != -1;
}
// Info plays no part in the body, so both instantiations give the same answer for a class.
template bool CanTransferTypeAsNestedObject<TransferField_Info>(MonoClass*);
template bool CanTransferTypeAsNestedObject<TransferArrayField_Info>(MonoClass*);

bool InitializeTransferFieldFromScriptingField(TransferField_Info& out, const TransferField_Info* parent,
                                               MonoClassField* field, MonoClass* klass,
                                               const BuildSerializationCommandQueueArgs& args,
                                               SerializationCommandQueueBuilder& builder, AllowNameConversions*&,
                                               const CoreScriptingClasses& coreClasses)
{
    // Reset first, so a reused out carries nothing over from the previous field.
    out = TransferField_Info();
    out.field = field;
    out.fieldType = scripting_field_get_type(field);
    out.typeCode = scripting_type_get_type(out.fieldType);
    out.fieldClass = scripting_class_from_type(out.fieldType);
    out.fieldFlags = scripting_field_get_flags(field);
    out.name = scripting_field_get_name(field);
    out.signature = args.signature;
    out.metaFlags = 0;
    out.depth = args.depth;
    out.coreClasses = &coreClasses;
    out.parent = parent;
    // Asked last, since it is handed the filled-in description. On false out is still filled, and
    // the result alone tells whether the field takes part.
    return ShouldTransferField(builder, klass, args.depth, out, coreClasses);
}

void RunSerializationCommandQueue(const SerializationCommandQueue& queue, void* transfer,
                                  const GeneralMonoObject& instance)
{
    RuntimeSerializationCommandInfo info;
    info.instance = instance;
    info.commands.begin = queue.data();
    info.commands.next = queue.data();
    info.commands.end = queue.data() + queue.size();
    info.commands.remaining = uint32_t(queue.size());
    info.commands.count = uint32_t(queue.size());
    info.transfer = transfer;
    while (info.commands.next != info.commands.end)
    {
        // The position moves on before the call, so a command sees next pointing at its successor;
        // in a queue of three the first command sees remaining 2 and count 3. As info is passed by
        // reference, a command that advances next itself makes the loop skip those entries. It
        // must not go past end, because the loop stops only on equality.
        const SerializationCommand* command = info.commands.next++;
        info.commands.remaining = uint32_t(info.commands.end - info.commands.next);
        command->function(command->arguments, info);
    }
}

template<class T>
SerializationCommandQueue BuildSerializationCommandQueue(MonoClass* klass)
{
    SerializationCommandQueue queue = serializationqueue::BuildQueue<T>(klass);
    // The other transfer types get their queue exactly as BuildQueue made it.
    if constexpr (std::is_same_v<T, StreamedBinaryRead<true>>)
        JoinSwappedWordFieldRuns(queue); // built for every such transfer, so read in runs
    return queue;
}

template<class T>
void TransferScriptingObject(T& transfer, MonoObject* instance, MonoClass* klass, const MonoScriptCache* cache)
{
    serializationqueue::TransferObject(transfer, instance, klass, cache);
}

// The template bodies are not visible to every user of the header, so each transfer type needs its
// instantiations here; a type left out of the list below fails at link time where these functions
// are used. Field and array-element descriptions each need their own SerializationFunctionFor.
#define INSTANTIATE_SCRIPT_TRANSFER(T)                                                                                 \
    template void TransferScriptingObject<T>(T&, MonoObject*, MonoClass*, const MonoScriptCache*);                     \
    template SerializationCommandQueue BuildSerializationCommandQueue<T>(MonoClass*);                                  \
    template void BuildSerializationCommandQueueFor<T>(const BuildSerializationCommandQueueArgs&,                      \
                                                       SerializationCommandQueueBuilder&, AllowNameConversions*&,      \
                                                       bool, const TransferField_Info*);                               \
    template void EmitSerializationCommandsForField<T>(TransferField_Info&, SerializationCommandQueueBuilder&,         \
                                                       AllowNameConversions*&);                                        \
    template void EmitSerializationCommandsForLinearCollectionField<T>(                                                \
        const TransferField_Info&, SerializationCommandQueueBuilder&, AllowNameConversions*&);                         \
    template void EmitSerializationCommandsForManagedObjectField<T>(                                                   \
        const TransferField_Info&, SerializationCommandQueueBuilder&, AllowNameConversions*&);                         \
    template void EmitSerializationCommandsForLinearCollectionOfManagedObjectsField<T>(                                \
        const TransferArrayField_Info&, SerializationCommand&, SerializationCommandQueueBuilder&,                      \
        AllowNameConversions*&);                                                                                       \
    template SerializationCommandFunction SerializationFunctionFor<T>(const TransferField_Info&,                       \
                                                                      StaticTransferFieldInfo&, bool*);                \
    template SerializationCommandFunction SerializationFunctionFor<T>(const TransferArrayField_Info&,                  \
                                                                      StaticTransferFieldInfo&, bool*);

INSTANTIATE_SCRIPT_TRANSFER(StreamedBinaryRead<false>)
INSTANTIATE_SCRIPT_TRANSFER(StreamedBinaryRead<true>)
INSTANTIATE_SCRIPT_TRANSFER(StreamedBinaryWrite<false>)
INSTANTIATE_SCRIPT_TRANSFER(SafeBinaryRead)
INSTANTIATE_SCRIPT_TRANSFER(GenerateTypeTreeTransfer)
INSTANTIATE_SCRIPT_TRANSFER(RemapPPtrTransfer)

#pragma once
// Script fields are serialized by running a flat queue of commands over the managed instance: one
// queue per script class and transfer kind, compiled once from the class's fields (base classes
// first, nested serializable objects and their collections flattened in place behind the command
// that owns them). Building needs the calling thread attached to the managed runtime and takes no
// lock; a built queue is immutable, so any number of threads may run it at once.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingBackend.h"

struct CoreScriptingClasses;
class MonoScriptCache;
struct ArrayInfo;
struct RuntimeSerializationCommandInfo;

// Names a queue: the transfer kind's code and whether only reference-reaching commands are kept.
struct TransferRequestSignature
{
    uint8_t kind = 0;
    uint8_t referencesOnly = 0;
};
inline bool operator==(TransferRequestSignature a, TransferRequestSignature b)
{
    return a.kind == b.kind && a.referencesOnly == b.referencesOnly;
}

struct SerializationCommandArguments;
using SerializationCommandFunction = void (*)(const SerializationCommandArguments&, RuntimeSerializationCommandInfo&);

// What command selection fills for one field; the first members of the command arguments.
struct StaticTransferFieldInfo
{
    MonoClassField* field = nullptr;
    const char* name = nullptr;
    const char* typeName = nullptr;
    MonoClass* fieldClass = nullptr;
    int32_t fieldTypeCode = 0;
    int32_t offset = 0; // counts the managed object header
    uint32_t metaFlags = 0;
    MonoClass* klass = nullptr; // class whose values move: the field's, or a collection's element class
    int32_t typeCode = 0;
};

// What moving an array or list field needs of its type, found once when its command is built
// (unknown in commands made by hand, which then look it up on every run).
struct LinearCollectionLayout
{
    bool known = false;
    bool isList = false;
    MonoClass* elementClass = nullptr;
    MonoClass* listClass = nullptr;
    int32_t itemsOffset = -1; // of the backing array inside a list object
    int32_t sizeOffset = -1;  // of the list's size
};

struct SerializationCommandArguments : StaticTransferFieldInfo
{
    LinearCollectionLayout collection;                      // collection commands only
    const char* elementTypeName = nullptr;                  // collections of nested objects only
    SerializationCommandFunction elementFunction = nullptr; // collection commands only
    int32_t commandCount = 0;                               // entries right after this one that it owns
    // Collections of objects whose element commands each move one field's memory as it is stored,
    // the fields back to back: the bytes [rawElementOffset, + rawElementSize) of an element move
    // as one block (size 0: they do not).
    int32_t rawElementOffset = 0;
    int32_t rawElementSize = 0;
    ScriptingMethodMono method; // callback commands only
    bool beforeSerialize = false;
    bool afterDeserialize = false;
};

struct SerializationCommand
{
    SerializationCommandFunction function = nullptr;
    SerializationCommandArguments arguments;
};

// A cursor over a run of queue entries; a command that owns entries moves next past them.
struct SerializationCommandRange
{
    const SerializationCommand* begin = nullptr;
    const SerializationCommand* next = nullptr;
    const SerializationCommand* end = nullptr;
    uint32_t remaining = 0; // entries after the one being run
    uint32_t count = 0;
};

// A collection's array and the elements in use (a generic list's size); count -1 means no array.
struct ArrayInfo
{
    MonoArray* array = nullptr;
    int32_t count = -1;
};

struct RuntimeSerializationCommandInfo
{
    GeneralMonoObject instance;
    SerializationCommandRange commands;
    void* transfer = nullptr; // the transfer object of the kind being run
    ArrayInfo* arrayInfo = nullptr;
};

// The slot of a field-rename table; handed on, never read here.
struct AllowNameConversions;

using SerializationCommandQueue = dynamic_array<SerializationCommand>;

struct SerializationCommandQueueBuilder
{
    // Grows by doubling under "DynamicArray". Its room is taken from the arrays earlier builds on
    // this thread left behind, and left behind in turn: queue builds on threads building at once
    // then seldom ask the shared allocator for memory.
    SerializationCommandQueue commands;
    bool depthLimitReported = false; // the depth warning was logged during this build

    SerializationCommandQueueBuilder();
    ~SerializationCommandQueueBuilder();
    SerializationCommandQueueBuilder(const SerializationCommandQueueBuilder&) = default;
    SerializationCommandQueueBuilder& operator=(const SerializationCommandQueueBuilder&) = default;

    void Add(const SerializationCommand& command) { commands.push_back(command); }
    void Add(const SerializationCommandQueue& run);
};

struct BuildSerializationCommandQueueArgs
{
    MonoClass* klass = nullptr;       // whose own fields this pass emits
    MonoClass* scriptClass = nullptr; // the class the queue is for
    const CoreScriptingClasses* coreClasses = nullptr;
    int32_t depth = 0;
    TransferRequestSignature signature;
};

// The arguments of the build of klass's own queue (depth 0) for the signature.
BuildSerializationCommandQueueArgs QueueArgsFor(MonoClass* klass, TransferRequestSignature signature);

struct TransferField_Info
{
    MonoClassField* field = nullptr;
    MonoClass* fieldClass = nullptr;
    MonoType* fieldType = nullptr;
    int32_t typeCode = 0;
    uint32_t fieldFlags = 0;
    const char* name = nullptr;
    TransferRequestSignature signature;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CoreScriptingClasses* coreClasses = nullptr;
    const TransferField_Info* parent = nullptr; // the containing field; null at the top
};

struct TransferArrayField_Info : TransferField_Info
{
    MonoClass* elementClass = nullptr;
    int32_t elementTypeCode = 0;
};

// The queue's signature for a transfer kind.
template<class T>
TransferRequestSignature TransferSignatureOf();

// Each of the following exists for the six script transfer kinds.

// Runs the queue of klass for the transfer over instance (cached when the cache has it).
template<class T>
void TransferScriptingObject(T& transfer, MonoObject* instance, MonoClass* klass, const MonoScriptCache* cache);
// The queue of klass for the transfer kind, built now (as a script cache builds the ones it holds).
template<class T>
SerializationCommandQueue BuildSerializationCommandQueue(MonoClass* klass);
// Runs a queue over an instance; the loop of indirect calls that TransferScriptingObject makes.
void RunSerializationCommandQueue(const SerializationCommandQueue& queue, void* transfer,
                                  const GeneralMonoObject& instance);

template<class T>
void BuildSerializationCommandQueueFor(const BuildSerializationCommandQueueArgs& args,
                                       SerializationCommandQueueBuilder& builder, AllowNameConversions*& conversions,
                                       bool isBaseClassPass, const TransferField_Info* parentField);
template<class T>
void EmitSerializationCommandsForField(TransferField_Info& info, SerializationCommandQueueBuilder& builder,
                                       AllowNameConversions*& conversions);
template<class T>
void EmitSerializationCommandsForLinearCollectionField(const TransferField_Info& info,
                                                       SerializationCommandQueueBuilder& builder,
                                                       AllowNameConversions*& conversions);
template<class T>
void EmitSerializationCommandsForManagedObjectField(const TransferField_Info& info,
                                                    SerializationCommandQueueBuilder& builder,
                                                    AllowNameConversions*& conversions);
template<class T>
void EmitSerializationCommandsForLinearCollectionOfManagedObjectsField(const TransferArrayField_Info& info,
                                                                       SerializationCommand& prepared,
                                                                       SerializationCommandQueueBuilder& builder,
                                                                       AllowNameConversions*& conversions);
// Command selection for a field's type and for a collection's element type; null for none.
template<class T>
SerializationCommandFunction SerializationFunctionFor(const TransferField_Info& info, StaticTransferFieldInfo& out,
                                                      bool* mayHoldReferences);
template<class T>
SerializationCommandFunction SerializationFunctionFor(const TransferArrayField_Info& info, StaticTransferFieldInfo& out,
                                                      bool* mayHoldReferences);
// Serializable (0x2000), concrete, not an interface, not from the core library, from a loaded assembly.
template<class Info>
bool CanTransferTypeAsNestedObject(MonoClass* klass);
// Fills out for one field as a build does; the acceptance test's answer.
bool InitializeTransferFieldFromScriptingField(TransferField_Info& out, const TransferField_Info* parent,
                                               MonoClassField* field, MonoClass* klass,
                                               const BuildSerializationCommandQueueArgs& args,
                                               SerializationCommandQueueBuilder& builder,
                                               AllowNameConversions*& conversions,
                                               const CoreScriptingClasses& coreClasses);

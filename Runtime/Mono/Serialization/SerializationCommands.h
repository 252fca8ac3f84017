#pragma once
// The command functions a queue stores, one instance per transfer kind T; isArray picks the form
// that moves a whole collection (called by the collection command with the array to move).
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"

template<class T, class Value, bool isArray>
void Transfer_Blittable(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info);
template<class T, bool isArray>
void Transfer_String(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info);
template<class T, class NativeClass, bool isArray>
void Transfer_SimpleNativeClass(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info);
template<class T, bool isArray>
void Transfer_TavloEngineObject(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info);
// A nested object (single form) or a collection of them (collection form): owns the commandCount
// entries after it.
template<class T, bool isArray>
void Transfer_ManagedObject(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info);
// Calls the serialization callback the command names.
template<class T>
void InvokeMethod(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info);
// Calls the callback method a command names on the instance being run when runs is set and both
// are there (an embedded struct on its own data inside the container); what it throws is logged.
void RunSerializationCallback(const SerializationCommandArguments& arguments,
                              const RuntimeSerializationCommandInfo& info, bool runs);
// Tells a GUI style's wrapper (null allowed) that it was filled from stored data; what its
// "InternalOnAfterDeserialize" threw, or null.
MonoObject* NotifyStyleAfterDeserialize(MonoObject* wrapper);
// An array or generic list field: hands its array to the command's elementFunction.
template<class T>
void TransferField_LinearCollection(const SerializationCommandArguments& arguments,
                                    RuntimeSerializationCommandInfo& info);

// The entries a command owns, as a range of their own, with next of the parent range moved past them.
SerializationCommandRange TakeOwnedCommands(const SerializationCommandArguments& arguments,
                                            RuntimeSerializationCommandInfo& info);

// The instance a nested-object command's entries run on: a struct inside its container's memory, a
// class field's object (a null field first gets a constructed one, stored); without a container, a
// class gets a throw-away object without its constructor run.
GeneralMonoObject NestedInstance(const SerializationCommandArguments& arguments, const GeneralMonoObject& owner);
// Runs the commands of range over info's instance, info.commands being the range as it runs.
void RunSerializationCommandRange(const SerializationCommandRange& range, RuntimeSerializationCommandInfo& info);

// For a run of element commands of kind T: the size of the one block of element memory they move
// when every command moves a field's memory unchanged (no padding, order or byte swap) and each
// field follows the one before; offset is then the first field's. 0 when they do not.
template<class T>
int32_t RawElementRunSize(const SerializationCommand* begin, const SerializationCommand* end, int32_t& offset);

// Joins, in a queue for the reader of the other byte order, each run of two or more neighbouring
// single-field commands that read 4-byte words (32-bit integers, floats and the float structs)
// into fields lying back to back: the run's first command then owns the others and, when the whole
// run is in the reader's block, reads it in one copy and swaps it word by word; otherwise it reads
// its own field and lets the others run one by one. Nested runs (objects, element commands) too.
void JoinSwappedWordFieldRuns(SerializationCommandQueue& queue);
// The first command of a joined run (what JoinSwappedWordFieldRuns puts in a run's first entry).
void ReadSwappedWordFieldRun(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info);

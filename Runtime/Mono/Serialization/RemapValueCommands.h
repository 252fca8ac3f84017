#pragma once
// Bodies of the engine-object reference commands for the reference remapper: each reference is
// handed to the remapper's functor with the field's meta flags added to the enclosing ones, and
// the field (or element) is always written back with the object for the resulting identifier (the
// functor's answer with write-back on, else its own), so a reference whose object is gone becomes
// null. Only instances of the field's class are stored; a field already holding the object for
// its final identifier keeps it. Included only by the command table.
#include <vector>

#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/Serialization/StreamedValueCommands.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"

namespace RemapValueCommands
{
struct MetaFlagScope
{
    RemapPPtrTransfer& remapper;
    const bool pushed;
    MetaFlagScope(RemapPPtrTransfer& transfer, uint32_t flags) : remapper(transfer), pushed(flags != 0)
    {
        if (pushed)
            remapper.PushMetaFlag(TransferMetaFlags(flags));
    }
    ~MetaFlagScope()
    {
        if (pushed)
            remapper.PopMetaFlag();
    }
};

// The identifier behind a held wrapper (0 for null and for a wrapper whose object is gone), and
// whether the wrapper is its object's own: then, when the visit ends on that identifier, the object
// for it is the held wrapper (the object is alive, and the field's type makes it an instance of the
// field's class), and the field keeps it without a lookup.
struct HeldReference
{
    MonoObject* wrapper = nullptr;
    int instanceID = 0;
    bool own = false;

    explicit HeldReference(MonoObject* held) : wrapper(held)
    {
        Object* native = held != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(held) : nullptr;
        if (native == nullptr)
            return;
        instanceID = native->GetInstanceID();
        own = native->GetCachedScriptingObject() == held;
    }
    bool KeptBy(int finalID) const { return own && finalID == instanceID; }
};

inline void Reference(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    RemapPPtrTransfer& remapper = *static_cast<RemapPPtrTransfer*>(info.transfer);
    void* slot = info.instance.FieldAddress(arguments.offset);
    const HeldReference held(*static_cast<MonoObject**>(slot));
    int instanceID = held.instanceID;
    {
        MetaFlagScope scope(remapper, arguments.metaFlags);
        remapper.TransferInstanceID(instanceID);
    }
    if (!held.KeptBy(instanceID))
        StreamedValueCommands::StoreReference(
            slot, StreamedValueCommands::ReferenceFor(instanceID, arguments.klass, remapper.GetFlags()));
}

inline void ReferenceArray(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    if (info.arrayInfo == nullptr)
        return;
    RemapPPtrTransfer& remapper = *static_cast<RemapPPtrTransfer*>(info.transfer);
    ArrayInfo& array = *info.arrayInfo;
    const uint32_t count = StreamedValueCommands::UsedCount(array);
    std::vector<HeldReference> held;
    held.reserve(count);
    std::vector<int> identifiers(count, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        held.emplace_back(Scripting::GetScriptingArrayObjectElementNoRefImpl(array.array, int(i)));
        identifiers[i] = held.back().instanceID;
    }
    {
        MetaFlagScope scope(remapper, arguments.metaFlags);
        for (int& instanceID : identifiers)
            remapper.TransferInstanceID(instanceID);
    }
    // The array object stays unless its count claimed more elements than it has.
    MonoArray* const visited = array.array;
    StreamedValueCommands::ReuseOrReplace(array, arguments.klass, int32_t(count));
    const bool kept = array.array == visited;
    for (uint32_t i = 0; i < count && array.array != nullptr; ++i)
        if (!kept || !held[i].KeptBy(identifiers[i]))
            StreamedValueCommands::StoreReference(
                Scripting::GetScriptingArrayObjectElementImpl(array.array, int(i)),
                StreamedValueCommands::ReferenceFor(identifiers[i], arguments.klass, remapper.GetFlags()));
}
} // namespace RemapValueCommands

#pragma once
// Bodies of the engine-object reference commands for the reference remapper: each reference is
// handed to the remapper's functor with the field's meta flags added to the enclosing ones, and
// the field (or element) is always written back with the object for the resulting identifier (the
// functor's answer with write-back on, else its own), so a reference whose object is gone becomes
// null. Only instances of the field's class are stored. Included only by the command table.
#include <vector>

#include "Runtime/Mono/Serialization/StreamedValueCommands.h"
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

inline void Reference(const SerializationCommandArguments& arguments, RuntimeSerializationCommandInfo& info)
{
    RemapPPtrTransfer& remapper = *static_cast<RemapPPtrTransfer*>(info.transfer);
    void* slot = info.instance.FieldAddress(arguments.offset);
    int instanceID = Scripting::GetInstanceIDFor(*static_cast<MonoObject**>(slot));
    {
        MetaFlagScope scope(remapper, arguments.metaFlags);
        remapper.TransferInstanceID(instanceID);
    }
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
    std::vector<int> identifiers(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        identifiers[i] =
            Scripting::GetInstanceIDFor(Scripting::GetScriptingArrayObjectElementNoRefImpl(array.array, int(i)));
    {
        MetaFlagScope scope(remapper, arguments.metaFlags);
        for (int& instanceID : identifiers)
            remapper.TransferInstanceID(instanceID);
    }
    // The array object stays unless its count claimed more elements than it has.
    StreamedValueCommands::ReuseOrReplace(array, arguments.klass, int32_t(count));
    for (uint32_t i = 0; i < count && array.array != nullptr; ++i)
        StreamedValueCommands::StoreReference(
            Scripting::GetScriptingArrayObjectElementImpl(array.array, int(i)),
            StreamedValueCommands::ReferenceFor(identifiers[i], arguments.klass, remapper.GetFlags()));
}
} // namespace RemapValueCommands

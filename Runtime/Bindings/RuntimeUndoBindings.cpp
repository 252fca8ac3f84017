// Internal calls of TavloEngine.RuntimeUndo: undo recording exists only in the editor; the player
// accepts the calls and records nothing.
#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoTypes.h"

namespace
{
void RuntimeUndo_CUSTOM_SetTransformParent(MonoObject*, MonoObject*, MonoString*)
{
}

void RuntimeUndo_CUSTOM_RecordObject(MonoObject*, MonoString*)
{
}

void RuntimeUndo_CUSTOM_RecordObjects(MonoArray*, MonoString*)
{
}
} // namespace

void ExportRuntimeUndoBindings()
{
    scripting_add_internal_call("TavloEngine.RuntimeUndo::SetTransformParent",
                                reinterpret_cast<const void*>(&RuntimeUndo_CUSTOM_SetTransformParent));
    scripting_add_internal_call("TavloEngine.RuntimeUndo::RecordObject",
                                reinterpret_cast<const void*>(&RuntimeUndo_CUSTOM_RecordObject));
    scripting_add_internal_call("TavloEngine.RuntimeUndo::RecordObjects",
                                reinterpret_cast<const void*>(&RuntimeUndo_CUSTOM_RecordObjects));
}

// Internal calls of TavloEngine.Resources: the built-in resources by type and name.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Player/BuiltinResourceManager.h"

namespace
{
MonoObject* LookUpBuiltin(MonoObject* type, MonoString* path)
{
    return GetScriptingBuiltinResource(type, MonoStringToCpp(path));
}

// Raising unwinds past this frame, so the empty path is refused before anything is held.
MonoObject* Resources_CUSTOM_GetBuiltinResource(MonoObject* type, MonoString* path)
{
    if (path == nullptr || MonoStringLength(path) == 0)
        Scripting::RaiseArgumentException("Invalid path");
    return LookUpBuiltin(type, path);
}
} // namespace

void ExportResourcesBindings()
{
    scripting_add_internal_call("TavloEngine.Resources::GetBuiltinResource",
                                reinterpret_cast<const void*>(&Resources_CUSTOM_GetBuiltinResource));
}

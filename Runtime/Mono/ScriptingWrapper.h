#pragma once
// Managed wrappers of native engine objects: one wrapper per object, bound under the
// object-creation lock, made on demand from the managed class registered for the object's type.
#include "Runtime/Mono/MonoTypes.h"

class Object;
namespace Tavlo
{
class Type;
}

namespace Scripting
{
// Binds wrapper to native unless native already has a wrapper; returns the one native keeps.
MonoObject* ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* native);
// Null for null; the object's wrapper, made (no constructor runs) from the managed class of its
// type or of its nearest base type with one, when it has none yet. Null when no class is registered.
MonoObject* ScriptingWrapperFor(Object* native);
// The instance identifier of the object behind a wrapper; 0 for null or an unbound wrapper.
int GetInstanceIDFor(MonoObject* wrapper);

// The engine type a managed class stands for: the engine class of the class's name, else of its
// nearest managed base class's; null when none of them names one.
const Tavlo::Type* GetTypeFromScriptingClass(MonoClass* klass);

// The managed class whose wrappers stand for objects of type (null removes it).
void RegisterScriptingClassForType(const Tavlo::Type* type, MonoClass* klass);
MonoClass* GetScriptingClassForType(const Tavlo::Type* type);
} // namespace Scripting

#pragma once
// Managed wrappers of native engine objects: one wrapper per object, bound under the
// object-creation lock, made on demand from the managed class registered for the object's type.
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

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
// The wrapper of the live object of that identifier, else of the object loaded for it; null for 0
// and for an identifier that names nothing.
MonoObject* GetScriptingWrapperForInstanceID(int instanceID);
// The wrapper for a stored reference: GetScriptingWrapperForInstanceID, except that while objects
// load on the loading thread (flags bit 23) an object not yet in memory is preallocated by the
// persistent manager instead of read. The class and null-wrapper data are not used.
MonoObject* TransferPPtrToMonoObject(int instanceID, MonoClass* klass, void* nullWrapperData,
                                     TransferInstructionFlags flags);
// A component's wrapper as queries hand it out (the same as ScriptingWrapperFor).
MonoObject* GetComponentObjectToScriptingObject(Object* object, Object* gameObject, const Tavlo::Type* type);

// The class whose wrappers stand for objects of type: its own, else its nearest base type's,
// stopping before Object; null when none has one.
MonoClass* ScriptingWrapperClassForNativeType(const Tavlo::Type* type);
// A new, unbound managed object of that class (no constructor runs), or null.
MonoObject* InstantiateScriptingWrapperForNativeType(const Tavlo::Type* type);
// The class of exactly that type: the one registered, else the engine class of its name.
MonoClass* TypeToScriptingType(const Tavlo::Type* type);
// The native type a managed engine class stands for, walking up its managed bases: a script
// class (behaviour or scriptable object) gives MonoBehaviour or a type derived from it, an engine
// class the type of its name. Null for a class outside TavloEngine.Object.
const Tavlo::Type* GetTypeFromScriptingClass(MonoClass* klass);

// A managed array of elementClass holding the objects in order.
MonoArray* CreateScriptingArrayFromScriptingObjects(MonoObject* const* objects, int count, MonoClass* elementClass);
// A new object of the class with its default constructor run; a thrown exception is logged.
MonoObject* RuntimeCreateAndInitObjectLogException(MonoClass* klass);

// The managed class whose wrappers stand for objects of type (null removes it).
void RegisterScriptingClassForType(const Tavlo::Type* type, MonoClass* klass);
MonoClass* GetScriptingClassForType(const Tavlo::Type* type);
} // namespace Scripting

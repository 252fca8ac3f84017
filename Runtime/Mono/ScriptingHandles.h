#pragma once
// Garbage-collector handles on managed wrappers and the wrapper's native-object slot. Until the
// scripting runtime exists this is a process-wide table of handles and wrapper links, which tests
// can read; the calls keep the names and contracts the runtime will serve. Thread-safe.
#include <cstdint>

class Object;
typedef struct _MonoObject MonoObject;

using ScriptingGCHandle = uint32_t;
enum : ScriptingGCHandle
{
    kInvalidScriptingGCHandle = 0
};

ScriptingGCHandle scripting_gchandle_new(MonoObject* object);
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object);
// Null for an unknown or freed handle.
MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle);
void scripting_gchandle_free(ScriptingGCHandle handle);

namespace Scripting
{
void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, Object* object);
// The native pointer stored in a wrapper; null once the native object is destroyed.
Object* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper);
} // namespace Scripting

// Inspection of the handle table.
bool scripting_gchandle_is_live(ScriptingGCHandle handle);
bool scripting_gchandle_is_weak(ScriptingGCHandle handle);
int scripting_gchandle_live_count();

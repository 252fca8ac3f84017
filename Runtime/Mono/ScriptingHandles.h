#pragma once
// Garbage-collector handles on managed objects and the wrapper's native-object slot. Once the
// managed runtime has started these are the runtime's own handles (pinned strong or weak) and the
// slot is the wrapper's first field. Before that (the engine's own tests, a player without
// scripts) a process-wide table stands in, so that objects can be linked to wrappers that are plain
// addresses. Thread-safe.
#include <cstdint>

class Object;
struct MonoObject;

// The runtime's 32-bit handle, zero-extended; all ones means "no handle".
using ScriptingGCHandle = uint64_t;
enum : ScriptingGCHandle
{
    kInvalidScriptingGCHandle = ~ScriptingGCHandle(0)
};

// A pinned strong handle; kInvalidScriptingGCHandle for null.
ScriptingGCHandle scripting_gchandle_new(MonoObject* object);
// A weak handle that tracks resurrection; kInvalidScriptingGCHandle for null.
ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object);
// Null for kInvalidScriptingGCHandle, an unknown handle or a collected object.
MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle);
// Nothing for kInvalidScriptingGCHandle.
void scripting_gchandle_free(ScriptingGCHandle handle);

namespace Scripting
{
// The native object's address in the wrapper, right after the 16-byte object header.
void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, Object* object);
// The native pointer stored in a wrapper; null once the native object is destroyed.
Object* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper);

// Where the runtime's wrapper keeps the native object's address.
constexpr int kCachedPtrOffset = 16;
// GetCachedPtrFromScriptingWrapper for internal calls, whose wrappers always come from the started
// runtime: the slot is read at once, without asking which form serves (hot calls pay for that).
inline Object* GetCachedPtrFromWrapperInCall(MonoObject* wrapper)
{
    return wrapper != nullptr
               ? *reinterpret_cast<Object* const*>(reinterpret_cast<const char*>(wrapper) + kCachedPtrOffset)
               : nullptr;
}
} // namespace Scripting

// Inspection of the stand-in table (before the runtime has started).
bool scripting_gchandle_is_live(ScriptingGCHandle handle);
bool scripting_gchandle_is_weak(ScriptingGCHandle handle);
int scripting_gchandle_live_count();

/*
 * Hands out garbage-collector handles and links wrappers to native objects, through the Mono
 * runtime once it serves and through a locked table before that. Creating, resolving and freeing a
 * handle, like writing and reading the native pointer, each ask which form serves at the time of
 * the call. Nothing is carried from the table to the runtime, so a table handle means something
 * only while the table serves.
 */
#include "Runtime/Mono/ScriptingHandles.h"

#include <mutex>
#include <unordered_map>

#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
struct HandleRecord
{
    // A plain address: the table does not keep the object alive. The weak flag is only recorded
    // for inspection and does not change how the target is resolved.
    MonoObject* target;
    bool weak;
};

struct HandleTable
{
    // Guards the counter and both maps.
    std::mutex mutex;
    ScriptingGCHandle next = 1; // never reaches the all-ones value
    std::unordered_map<ScriptingGCHandle, HandleRecord> handles;
    std::unordered_map<MonoObject*, Object*> cachedPointers;
};

// The runtime's own handles and wrapper layout serve once it has started.
bool RuntimeServes()
{
    return IsMonoInitialized() && mono_gchandle_new != nullptr;
}

using Scripting::kCachedPtrOffset;

HandleTable& GetTable()
{
    static HandleTable* table = new HandleTable; // lives to process exit: handles may be freed at shutdown
    return *table;
}

// Each call gives a new number, even for the same object: two calls on a fresh table return 1 and
// 2, and each must be freed on its own. Freed numbers are not reused.
ScriptingGCHandle NewHandle(MonoObject* object, bool weak)
{
    if (object == nullptr)
        return kInvalidScriptingGCHandle;
    HandleTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const ScriptingGCHandle handle = table.next++;
    table.handles[handle] = {object, weak};
    return handle;
}
} // namespace

ScriptingGCHandle scripting_gchandle_new(MonoObject* object)
{
    // Null skips the runtime and falls through to NewHandle, which answers with the invalid handle
    // in either form.
    if (object != nullptr && RuntimeServes())
        return mono_gchandle_new(object, 1);
    return NewHandle(object, false);
}

ScriptingGCHandle scripting_gchandle_weak_new(MonoObject* object)
{
    // The 1 asks for resurrection tracking here, while in the strong call above it asks for
    // pinning.
    if (object != nullptr && RuntimeServes())
        return mono_gchandle_new_weakref(object, 1);
    return NewHandle(object, true);
}

MonoObject* scripting_gchandle_get_target(ScriptingGCHandle handle)
{
    // Tested before the cast to 32 bits, which would otherwise pass the runtime 0xFFFFFFFF as if
    // it were a handle.
    if (handle == kInvalidScriptingGCHandle)
        return nullptr;
    if (RuntimeServes())
        return mono_gchandle_get_target(uint32_t(handle));
    HandleTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.handles.find(handle);
    return found != table.handles.end() ? found->second.target : nullptr;
}

void scripting_gchandle_free(ScriptingGCHandle handle)
{
    if (handle == kInvalidScriptingGCHandle)
        return;
    if (RuntimeServes())
    {
        mono_gchandle_free(uint32_t(handle));
        return;
    }
    HandleTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Erasing an unknown or already freed handle does nothing.
    table.handles.erase(handle);
}

// Looks in the table only, so handles made by the runtime are reported as not live.
bool scripting_gchandle_is_live(ScriptingGCHandle handle)
{
    HandleTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.handles.count(handle) != 0;
}

bool scripting_gchandle_is_weak(ScriptingGCHandle handle)
{
    HandleTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.handles.find(handle);
    return found != table.handles.end() && found->second.weak;
}

int scripting_gchandle_live_count()
{
    HandleTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    return int(table.handles.size());
}

void Scripting::SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, Object* object)
{
    if (wrapper == nullptr)
        return;
    if (RuntimeServes())
    {
        // With 8-byte pointers the native address lies at offset 16 and the identifier at 24.
        char* fields = reinterpret_cast<char*>(wrapper) + kCachedPtrOffset;
        *reinterpret_cast<Object**>(fields) = object;
        // The instance identifier follows the pointer; scripts read it there (GetInstanceID). It stays
        // when the native object goes, as the identifier of what the wrapper stood for.
        if (object != nullptr)
            *reinterpret_cast<int32_t*>(fields + sizeof(Object*)) = object->GetInstanceID();
        return;
    }
    HandleTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Unlinking stores null and keeps the entry; a lookup then gives null, just as for a wrapper
    // that was never linked.
    table.cachedPointers[wrapper] = object;
}

Object* Scripting::GetCachedPtrFromScriptingWrapper(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    if (RuntimeServes())
        return *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + kCachedPtrOffset);
    HandleTable& table = GetTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.cachedPointers.find(wrapper);
    return found != table.cachedPointers.end() ? found->second : nullptr;
}

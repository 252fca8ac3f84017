/*
 * Wraps native operations in managed objects for scripts. Both creators share one path that
 * allocates the object and then writes its fields by raw offset, so the managed field order must
 * not change.
 */
#include "Runtime/Bindings/ScriptingAsyncOperation.h"

#include <cstring>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/AsyncOperation.h"

namespace
{
char* FirstField(MonoObject* object)
{
    return reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize;
}
} // namespace

MonoObject* CreateScriptingAsyncOperation(MonoClass* klass, AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    MonoObject* object = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (object == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    // A plain copy is enough here, since the address is native and not a reference the collector
    // follows.
    std::memcpy(FirstField(object), &operation, sizeof(operation));
    return object;
}

MonoObject* CreateScriptingResourceRequest(AsyncOperation* operation, MonoString* path, MonoObject* type)
{
    MonoObject* request = CreateScriptingAsyncOperation(GetCoreScriptingClasses().resourceRequest, operation);
    if (request == nullptr)
        return nullptr;
    // With 8-byte pointers the path goes 8 bytes after the first field and the type 16.
    char* fields = FirstField(request) + sizeof(void*);
    scripting_gc_wbarrier_generic_store(fields, reinterpret_cast<MonoObject*>(path));
    scripting_gc_wbarrier_generic_store(fields + sizeof(void*), type);
    return request;
}

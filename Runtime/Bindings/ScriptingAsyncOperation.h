#pragma once
// The managed handles of native operations. Bindings hand an operation to a script inside a new
// object of AsyncOperation or one of its request classes, made without running a managed
// constructor: the native address goes into the first field, where the AsyncOperation calls find
// it. The managed object takes over the caller's reference; its InternalDestroy drops it.
#include "Runtime/Mono/MonoTypes.h"

class AsyncOperation;

// Null for a null operation or when the engine assembly lacks the class (the reference is then
// dropped, so nothing leaks).
MonoObject* CreateScriptingAsyncOperation(MonoClass* klass, AsyncOperation* operation);
// A ResourceRequest that also keeps the caller's path string and System.Type, in that order after
// the native address, stored through the write barrier.
MonoObject* CreateScriptingResourceRequest(AsyncOperation* operation, MonoString* path, MonoObject* type);

/*
 * Ties a native object to its managed wrapper from both sides: the object holds a handle, the
 * wrapper holds the address. The conversion function sets up both links on first use, and the
 * destructor undoes both.
 */
#include "Runtime/Mono/TrackedReferenceBase.h"

#include <cstring>

#include "Runtime/Mono/ScriptingBackend.h"

namespace
{
void StoreNativeAddress(MonoObject* wrapper, TrackedReferenceBase* reference)
{
    // A plain address, no managed reference: no write barrier is needed.
    memcpy(reinterpret_cast<char*>(wrapper) + kScriptingObjectHeaderSize, &reference, sizeof(reference));
}
} // namespace

TrackedReferenceBase::~TrackedReferenceBase()
{
    if (m_MonoObjectReference == kInvalidScriptingGCHandle)
        return;
    // The target has to be read before the handle is freed. It is null when the wrapper is already
    // gone, and then there is no address to clear.
    if (MonoObject* wrapper = scripting_gchandle_get_target(m_MonoObjectReference))
        StoreNativeAddress(wrapper, nullptr);
    scripting_gchandle_free(m_MonoObjectReference);
    m_MonoObjectReference = kInvalidScriptingGCHandle;
}

MonoObject* Scripting::TrackedReferenceBaseToScriptingObjectImpl(TrackedReferenceBase* reference, MonoClass* klass)
{
    if (reference == nullptr)
        return nullptr;
    if (reference->m_MonoObjectReference != kInvalidScriptingGCHandle)
    {
        if (MonoObject* target = scripting_gchandle_get_target(reference->m_MonoObjectReference))
            return target;
        // The wrapper went with its domain: the handle names nothing any more.
        scripting_gchandle_free(reference->m_MonoObjectReference);
        reference->m_MonoObjectReference = kInvalidScriptingGCHandle;
    }
    // Tested only after the lookup, so a null class still gets an existing wrapper.
    if (klass == nullptr)
        return nullptr;
    MonoObject* wrapper = scripting_object_new(klass);
    if (wrapper == nullptr)
        return nullptr;
    reference->m_MonoObjectReference = scripting_gchandle_new(wrapper);
    StoreNativeAddress(wrapper, reference);
    return wrapper;
}

#pragma once
// Native objects that scripts hold through a managed wrapper without being engine objects (no
// instance identifier, never serialized), such as an animation state. The native object keeps a
// strong handle on its wrapper, made on first request; the wrapper keeps the native address in its
// first field, which the native object clears when it goes, so that a script still holding the
// wrapper sees a null reference. Main thread.
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"

class TrackedReferenceBase
{
public:
    TrackedReferenceBase() = default;
    // Clears the wrapper's native address, then frees the handle.
    ~TrackedReferenceBase();
    // A copy is another native object: it has no wrapper of its own yet.
    TrackedReferenceBase(const TrackedReferenceBase&) {}
    TrackedReferenceBase& operator=(const TrackedReferenceBase&) { return *this; }

    // The first member, so that the handle sits at the native object's address.
    ScriptingGCHandle m_MonoObjectReference = kInvalidScriptingGCHandle;
};

namespace Scripting
{
// Null for a null reference; the reference's live wrapper; else (a stale handle is freed first) a
// new object of klass, held by the reference through a strong handle and holding the reference's
// address. Null when klass is null or no object can be made.
MonoObject* TrackedReferenceBaseToScriptingObjectImpl(TrackedReferenceBase* reference, MonoClass* klass);

template<class T>
MonoObject* TrackedReferenceBaseToScriptingObject(T* reference, MonoClass* klass)
{
    return TrackedReferenceBaseToScriptingObjectImpl(reference, klass);
}
} // namespace Scripting

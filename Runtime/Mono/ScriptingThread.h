#pragma once
// Threads and the scripting runtime: a thread that may call managed code attaches to a domain
// first and detaches before it ends.
//
// Least real form: attaching and detaching do nothing yet (no engine thread other than the main
// thread calls managed code so far); the domain is the runtime's current one once it is up.
// The runtime's own handle types, declared here only (this header is included where the engine's
// object headers are).
extern "C"
{
    struct _MonoDomain;
    struct _MonoThread;
}
using ScriptingDomainPtr = _MonoDomain*;
using ScriptingThreadPtr = _MonoThread*;

// The calling thread's current domain; null while the runtime is not up.
ScriptingDomainPtr scripting_domain_get();
// Attaches the calling thread to the domain (null does nothing); the thread handle, or null.
ScriptingThreadPtr scripting_thread_attach(ScriptingDomainPtr domain);
// The calling thread's handle, null when it is not attached.
ScriptingThreadPtr scripting_thread_current();
// Detaches the thread (null does nothing).
void scripting_thread_detach(ScriptingThreadPtr thread);

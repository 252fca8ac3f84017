#pragma once
// What the engine core asks of the scripting runtime (the stack walker names the frames of
// compiled managed code). Runtime/Mono/MonoRuntime.cpp answers it. Until the runtime is bound, it
// is never up and recognises no address.
struct ManagedStackFrame;

// True once the scripting runtime's domain exists.
bool IsMonoInitialized();
// Describes a frame of code compiled by the runtime; false for any other address.
bool TryGetManagedStackFrameDetails(void* address, ManagedStackFrame& frame);
// The runtime's description of a compiled-code address, or null.
const char* DescribeManagedCodeAddress(void* address);

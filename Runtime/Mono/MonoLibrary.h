#pragma once
// The managed runtime as a shared library of the data folder: opened once at start-up, its entry
// points resolved by name into a process-wide table of function pointers named after them, then
// the runtime started. Main thread only, before any other thread exists; the table is read-only
// afterwards.
#include <string>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

// Hidden: a data symbol of a runtime name must never be what the runtime library itself binds to.
#define DO_API(ret, name, params) extern __attribute__((visibility("hidden"))) ret(*name) params;
#include "Runtime/Mono/MonoFunctions.h"
#undef DO_API

// Opens "libmono.so" from monoDir/x86_64, else from monoDir, resolves every entry point and starts
// the runtime with the assembly folders and the configuration folder. False, with the library
// closed and every table entry null, when any step fails (each failure prints its console line).
bool LoadMonoLibrary(const std::vector<std::string>& monoPaths, const std::string& monoConfigDir,
                     const std::string& monoDir, int argc, char** argv, bool enableDebugger);
// Clears the table and closes the library; a library whose runtime has started stays mapped, since
// the runtime's own threads run its code until the process ends.
void UnloadMonoLibrary();
// True while a library is open and every entry point is resolved.
bool IsMonoLibraryLoaded();
// The number of entry points and the name of entry i, in lookup order.
int GetMonoFunctionCount();
const char* GetMonoFunctionName(int index);
// True when the table entry i is resolved.
bool IsMonoFunctionResolved(int index);
// The resolved entry point of that name, or null (for callers outside the engine library, which
// cannot see the table).
void* GetMonoFunctionAddress(const char* name);
// An entry point of the loaded library outside the table (optional ones: their absence does not
// fail the load), or null.
void* LookUpOptionalMonoFunction(const char* name);

#pragma once
// Shared libraries loaded by path. Handles are cached by the path text, so callers pass absolute
// paths (two spellings of one file are two entries); a library stays loaded until it is unloaded
// here. Loading binds every symbol at once. Main thread only.
#include "Runtime/Core/Strings/CoreString.h"

// path + ".so".
core::string GetPathWithPlatformSpecificDllExtension(const core::string& path);

// The cached handle, or the library opened now; null (and nothing logged) when it does not open.
void* LoadDynamicLibrary(const core::string& path);
// Like LoadDynamicLibrary, but only finds a library the process has loaded already.
void* GetLoadedLibrary(const core::string& path);
// The symbol's address; null, with "Could not load symbol %s : %s\n" logged, when missing.
void* LookupSymbol(void* libraryHandle, const char* name);
// Null when the library does not load or the symbol is missing.
void* LoadAndLookupSymbol(const char* path, const char* name);
// After the path: pairs of (const char* name, void** address), ending with a null name. Fills the
// addresses in order and returns false at the first one that stays null.
bool LoadAndLookupSymbols(const char* path, ...);
// Closes the library and forgets it; a handle or path not in the cache does nothing.
void UnloadDynamicLibrary(void* libraryHandle);
void UnloadDynamicLibrary(const core::string& path);

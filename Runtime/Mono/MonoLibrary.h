#pragma once
// The managed runtime as a shared library of the data folder: opened once at start-up, its entry
// points resolved by name into a process-wide table, then the runtime started. Main thread only,
// before any other thread exists; the table is read-only afterwards.
#include <string>
#include <vector>

// Opens "libmono.so" from monoDir/x86_64, else from monoDir, resolves every entry point and starts
// the runtime with the assembly folders and the configuration folder. False, with the library
// closed and the table cleared, when any step fails (each failure prints its console line).
// Until the runtime binding is built this is a stand-in: it opens nothing and answers true, so
// the player starts and runs without scripts.
bool LoadMonoLibrary(const std::vector<std::string>& monoPaths, const std::string& monoConfigDir,
                     const std::string& monoDir, int argc, char** argv, bool enableDebugger);
// Clears the table and closes the library.
void UnloadMonoLibrary();

#pragma once
// Starting the managed runtime once its entry points are bound, and shutting it down at the end of
// player clean-up; the process-wide hooks the runtime calls back (native-library loading, the
// platform-assembly test, the crash handler). Start-up and shutdown: main thread, once per process.
#include <sys/stat.h>

#include <string>
#include <vector>

// The ordered assembly folders the runtime was started with. Written at start-up and shutdown
// only; the runtime's loader threads read it in between.
struct MonoPathContainer
{
    static std::vector<std::string>* g_MonoPaths;
    static void StaticInitialize();
    static void StaticDestroy();
    static const std::vector<std::string>& GetMonoPaths();
    static void SetMonoPaths(const std::vector<std::string>& paths);
    static void AppendMonoPath(const std::string& path);
};
inline void StoreGlobalMonoPaths(const std::vector<std::string>& paths)
{
    MonoPathContainer::SetMonoPaths(paths);
}

// Tells the runtime its folders, installs the crash handlers, creates the root domain and
// registers the internal calls. False (nothing printed) when the root domain cannot be made.
// monoPaths holds at least one folder; a null argv stands for one empty argument.
bool InitializeMonoFromMain(const std::vector<std::string>& monoPaths, const std::string& monoConfigDir, int argc,
                            char** argv, bool enableDebugger = false);
// Shuts the runtime down and frees the start-up state.
void CleanupMono();
// Registers every internal call of the player with the runtime.
void RegisterAllInternalCalls();

// The crash handler for SIGSEGV, SIGBUS, SIGFPE and SIGILL: prints "Receiving unhandled NULL
// exception" and the interrupted stack, then aborts.
void SetupSignalHandlers();
// Prints the calling thread's stack, native frames by symbol and managed frames as the runtime
// describes them.
void PrintStackTrace();

// The runtime's security settings, applied at every assembly load (no security manager, verifier
// off, socket security off, platform assemblies told by their folder).
void ApplyScriptingSecuritySettings();
// True when the assembly's folder is the same directory (device and inode) as an assembly folder.
bool isPlatformCodeCallback(const char* assemblyPath);
bool SameFileSystemEntry(const struct stat& a, const struct stat& b);

// Native-library hooks of managed code's imports: the folder of the runtime's native libraries,
// the plug-in finder and the loader fall-back (absolute names are left to the runtime).
void SetNativeLibsDir(const std::string& folder);
const char* GetNativeLibsDir();
const char* FindAndLoadTavloPluginMonoWrapper(const char* name);
void* mono_fallback_dlopen(const char* name, int flags, char** error, void* userData);
void* mono_fallback_lookup_symbol(void* handle, const char* name, char** error, void* userData);
void* mono_fallback_close(void* handle, void* userData);

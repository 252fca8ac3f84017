#include "Runtime/Mono/MonoInitialize.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <inttypes.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingStaticCall.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Plugins.h"

std::vector<std::string>* MonoPathContainer::g_MonoPaths = nullptr;

namespace
{
// Exists from the first step of start-up to the last of shutdown, also after a failed start.
struct MonoDomainContainer
{
};
MonoDomainContainer* s_MonoDomainContainer = nullptr;
char* gNativeLibsDir = nullptr;

// The runtime's unhandled-exception policy that keeps the player running (the legacy one).
constexpr int kUnhandledPolicyLegacy = 0;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

volatile sig_atomic_t s_HandlingCrash = 0;

// The process ends in an abort whatever happens on the way: a second fault while the stack is
// printed (the handler runs with its signal unblocked for that) goes straight to the abort, and
// an abort handler of the runtime's is not run.
void HandleSignal(int, siginfo_t*, void*)
{
    signal(SIGABRT, SIG_DFL);
    if (s_HandlingCrash == 0)
    {
        s_HandlingCrash = 1;
        printf_console("Receiving unhandled NULL exception\n");
        PrintStackTrace();
    }
    abort();
}

// Whether the path, resolved, names an entry inside the resolved folder; false when either cannot
// be resolved.
bool IsInsideFolder(const std::string& path, const char* folder)
{
    char* resolvedPath = realpath(path.c_str(), nullptr);
    char* resolvedFolder = realpath(folder, nullptr);
    bool inside = false;
    if (resolvedPath != nullptr && resolvedFolder != nullptr)
    {
        const size_t length = strlen(resolvedFolder);
        const bool root = length == 1 && resolvedFolder[0] == '/';
        inside = strncmp(resolvedPath, resolvedFolder, length) == 0 &&
                 (root ? resolvedPath[1] != '\0' : resolvedPath[length] == '/');
    }
    free(resolvedPath);
    free(resolvedFolder);
    return inside;
}

std::string Demangled(const char* name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && demangled != nullptr ? demangled : name;
    free(demangled);
    return result;
}
} // namespace

void MonoPathContainer::StaticInitialize()
{
    if (g_MonoPaths == nullptr)
        g_MonoPaths = new std::vector<std::string>;
}

void MonoPathContainer::StaticDestroy()
{
    delete g_MonoPaths;
    g_MonoPaths = nullptr;
}

const std::vector<std::string>& MonoPathContainer::GetMonoPaths()
{
    static const std::vector<std::string> kNone;
    return g_MonoPaths != nullptr ? *g_MonoPaths : kNone;
}

void MonoPathContainer::SetMonoPaths(const std::vector<std::string>& paths)
{
    StaticInitialize();
    *g_MonoPaths = paths;
}

void MonoPathContainer::AppendMonoPath(const std::string& path)
{
    StaticInitialize();
    g_MonoPaths->push_back(path);
}

bool IsMonoInitialized()
{
    return s_MonoDomainContainer != nullptr;
}

namespace
{
// The core library the runtime opens as it starts, the first found on the search path: its loader
// reads outside a file whose headers lie, so such a file ends the start here, with the reason. A
// missing one is left to the runtime, which says where it looked.
bool IsCoreLibrarySound(const std::vector<std::string>& monoPaths)
{
    for (const std::string& folder : monoPaths)
    {
        const std::string path = AppendPathName(folder, "mscorlib.dll");
        std::string bytes;
        if (!IsFileCreated(path) || !ReadStringFromFile(&bytes, path))
            continue;
        const char* fault = FindAssemblyImageFault(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        if (fault == nullptr)
            return true;
        printf_console("The assembly mscorlib.dll at '%s' is damaged (%s) and cannot be loaded.\n", path.c_str(),
                       fault);
        return false;
    }
    return true;
}
} // namespace

bool InitializeMonoFromMain(const std::vector<std::string>& monoPaths, const std::string& monoConfigDir, int argc,
                            char** argv, bool enableDebugger)
{
    // The engine's threads attached to the runtime (the loading thread, workers running managed
    // constructors) wait for work on the engine's own semaphores, never telling the runtime they
    // are blocked. Under cooperative or hybrid suspension a collection would wait for them to reach
    // a safe point forever; signal-based suspension stops them wherever they are. The runtime reads
    // this once, when it starts its thread bookkeeping.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    s_MonoDomainContainer = new MonoDomainContainer;
    MonoPathContainer::StaticInitialize();
    GiveDebuggerChanceToAttachIfRequired();

    for (size_t i = 0; i < monoPaths.size(); ++i)
        printf_console("Mono path[%d] = '%s'\n", static_cast<int>(i), monoPaths[i].c_str());
    printf_console("Mono config path = '%s'\n", monoConfigDir.c_str());

    std::string assemblyDir = monoPaths.empty() ? std::string() : monoPaths[0];
    std::string configDir = monoConfigDir;
    ConvertSeparatorsToPlatform(assemblyDir);
    ConvertSeparatorsToPlatform(configDir);
    mono_set_dirs(assemblyDir.c_str(), configDir.c_str());

    std::string searchPath;
    for (size_t i = 0; i < monoPaths.size(); ++i)
    {
        if (i != 0)
            searchPath += ':';
        searchPath += monoPaths[i];
    }
    ConvertSeparatorsToPlatform(searchPath);
    mono_set_assemblies_path(searchPath.c_str());
    StoreGlobalMonoPaths(monoPaths);

    mono_config_parse(nullptr);
    SetupSignalHandlers();
    if (enableDebugger)
        mono_debug_init(1);
    mono_set_defaults(0, mono_parse_default_optimizations(nullptr));
    char empty[] = "";
    char* noArguments[] = {empty, nullptr};
    mono_set_commandline_arguments(argc, const_cast<const char**>(argv != nullptr ? argv : noArguments), nullptr);

    if (!IsCoreLibrarySound(monoPaths))
        return false;
    MonoDomain* domain = mono_jit_init_version("Tavlo Root Domain", "v2.0.50727");
    if (domain == nullptr)
        return false;
    mono_thread_set_main(mono_thread_current());
    mono_tavlo_set_embeddinghostname("Tavlo");
    mono_runtime_unhandled_exception_policy_set(kUnhandledPolicyLegacy);
    RegisterAllInternalCalls();
    return true;
}

void CleanupMono()
{
    RegisterLogPreprocessor(nullptr);
    if (IsMonoLibraryLoaded())
    {
        // Engine code holding managed state lets go of it while the domain still exists.
        GlobalCallbacks::Get().beforeUnloadDomain.Invoke();
        mono_threads_set_shutting_down();
        mono_runtime_set_shutting_down();
        mono_thread_pool_cleanup();
        mono_thread_suspend_all_other_threads();
        mono_jit_cleanup(mono_get_root_domain());
        // No handle is collected from here on: the coroutine records they held go with them.
        Coroutine::ReleaseRecordsOfUncollectedHandles();
        ForgetFoundStaticMethods();
    }
    // The runtime's clean-up leaves the crash signals pointing into code it has unmapped.
    for (int signalNumber : kCrashSignals)
        signal(signalNumber, SIG_DFL);
    signal(SIGABRT, SIG_DFL);
    MonoPathContainer::StaticDestroy();
    delete s_MonoDomainContainer;
    s_MonoDomainContainer = nullptr;
}

void SetupSignalHandlers()
{
    for (int signalNumber : kCrashSignals)
    {
        struct sigaction action = {};
        sigemptyset(&action.sa_mask);
        action.sa_sigaction = &HandleSignal;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        if (sigaction(signalNumber, &action, nullptr) != 0)
            printf_console("Error setting signal handler for signal %d\n", signalNumber);
    }
    // The runtime hands the signals it does not handle itself on to these handlers.
    if (mono_set_signal_chaining != nullptr)
        mono_set_signal_chaining(1);
}

void PrintStackTrace()
{
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0)
        return;
    // The frames of the printer, the handler and the signal trampoline come first.
    for (int i = 0; i < 4; ++i)
    {
        if (unw_step(&cursor) <= 0)
            return;
    }
    // Before the root domain exists (a crash during start-up, or after a failed one) the runtime
    // crashes when asked to describe a frame.
    const bool askRuntime =
        mono_pmip != nullptr && mono_get_root_domain != nullptr && mono_get_root_domain() != nullptr;
    static char name[8192];
    for (int frame = 0;; ++frame)
    {
        unw_word_t address = 0;
        unw_word_t offset = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &address);
        name[0] = '\0';
        const int nameResult = unw_get_proc_name(&cursor, name, sizeof(name), &offset);
        std::string description;
        if (nameResult == 0 && name[0] != '\0')
            description = Demangled(name);
        else if (const char* managed = askRuntime ? mono_pmip(reinterpret_cast<void*>(address)) : nullptr)
            description = managed;
        else
            description = name[0] != '\0' ? name : "(Unknown)";
        // The C library's "%016p": "0x" and the zero-padded address, 16 characters in all.
        printf_console("#%-3d0x%014" PRIxPTR " in %s\n", frame, uintptr_t(address), description.c_str());
        if (unw_step(&cursor) <= 0)
            break;
    }
}

void ApplyScriptingSecuritySettings()
{
    mono_security_set_core_clr_platform_callback(reinterpret_cast<void*>(&isPlatformCodeCallback));
    mono_security_set_mode(0);
    mono_verifier_set_mode(0);
    mono_tavlo_socket_security_enabled_set(0);
}

bool SameFileSystemEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isPlatformCodeCallback(const char* assemblyPath)
{
    std::string path = assemblyPath != nullptr ? assemblyPath : "";
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
    const std::string folder = DeleteLastPathNameComponent(path);
    struct stat folderStatus;
    bool platform = false;
    if (stat(folder.c_str(), &folderStatus) == 0)
    {
        for (const std::string& monoPath : MonoPathContainer::GetMonoPaths())
        {
            struct stat pathStatus;
            if (stat(monoPath.c_str(), &pathStatus) == 0 && SameFileSystemEntry(folderStatus, pathStatus))
            {
                platform = true;
                break;
            }
        }
    }
    printf_console(platform ? "Platform assembly: %s (this message is harmless)\n"
                            : "Non platform assembly: %s (this message is harmless)\n",
                   assemblyPath != nullptr ? assemblyPath : "");
    return platform;
}

void SetNativeLibsDir(const std::string& folder)
{
    free(gNativeLibsDir);
    gNativeLibsDir = strdup(folder.c_str());
}

const char* GetNativeLibsDir()
{
    return gNativeLibsDir != nullptr ? gNativeLibsDir : "";
}

const char* FindAndLoadTavloPluginMonoWrapper(const char* name)
{
    return FindAndLoadTavloPlugin(name);
}

void* mono_fallback_dlopen(const char* name, int, char** error, void*)
{
    if (name == nullptr || name[0] == '/')
        return nullptr; // the runtime loads absolute paths itself
    const std::string path = AppendPathName(GetNativeLibsDir(), name);
    // A game-given name may not reach past the folder ("../", or a link leading out of it).
    void* handle = IsInsideFolder(path, GetNativeLibsDir()) ? dlopen(path.c_str(), RTLD_NOW) : nullptr;
    if (handle == nullptr && error != nullptr)
        printf_console("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* mono_fallback_lookup_symbol(void* handle, const char* name, char** error, void*)
{
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr && error != nullptr)
        printf_console("Fallback handler could not load symbol %s\n", name);
    return symbol;
}

void* mono_fallback_close(void* handle, void*)
{
    if (handle != nullptr)
        dlclose(handle);
    return nullptr;
}

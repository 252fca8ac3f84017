#include "Runtime/Mono/MonoInitialize.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace
{
bool s_MonoInitialized = false;

// The runtime's unhandled-exception policy that keeps the player running (the legacy one).
constexpr int kUnhandledPolicyLegacy = 0;
} // namespace

bool InitializeMonoFromMain(const std::vector<std::string>& monoPaths, const std::string& monoConfigDir, int argc,
                            char** argv, bool enableDebugger)
{
    // Before the runtime reads anything, so that a debugger can follow it from the start.
    GiveDebuggerChanceToAttachIfRequired();
    std::string searchPath;
    for (size_t i = 0; i < monoPaths.size(); ++i)
    {
        printf_console("Mono path[%d] = '%s'\n", static_cast<int>(i), monoPaths[i].c_str());
        if (i != 0)
            searchPath += ':';
        searchPath += monoPaths[i];
    }
    printf_console("Mono config path = '%s'\n", monoConfigDir.c_str());

    mono_set_dirs(monoPaths.empty() ? "" : monoPaths[0].c_str(), monoConfigDir.c_str());
    mono_set_assemblies_path(searchPath.c_str());
    mono_config_parse(nullptr);
    // The engine installs its own crash handlers; the runtime hands on the signals it does not own.
    mono_set_signal_chaining(1);
    if (enableDebugger)
        mono_debug_init(1);
    mono_set_defaults(0, mono_parse_default_optimizations(nullptr));
    mono_set_commandline_arguments(argc, const_cast<const char**>(argv), nullptr);

    MonoDomain* domain = mono_jit_init_version("Tavlo Root Domain", "v2.0.50727");
    if (domain == nullptr)
        return false;

    mono_runtime_unhandled_exception_policy_set(kUnhandledPolicyLegacy);
    mono_tavlo_set_embeddinghostname("Tavlo");
    mono_thread_set_main(mono_thread_current());
    s_MonoInitialized = true;
    RegisterAllInternalCalls();
    return true;
}

bool IsMonoInitialized()
{
    return s_MonoInitialized;
}

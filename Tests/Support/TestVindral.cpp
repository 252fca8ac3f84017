// The launcher tests' dialog plug-in (see TestVindral.h). Without TEST_VINDRAL_NO_WINDOW it
// exports both entry points; with it, only SetupTavloCallbacks.
#include "Tests/Support/TestVindral.h"

namespace
{
// Until SetupTavloCallbacks runs, these are null function pointers, and a script run by a window
// opened earlier would receive them as such.
TestVindralCallbacks s_Callbacks = {};
int s_SetupCalls = 0;
// One entry per LoadVindralWindow call, in call order. Nothing clears it while the library stays
// loaded.
std::vector<TestVindralWindowCall> s_Windows;
TestVindralScript s_Script = nullptr;
void* s_ScriptUser = nullptr;
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) void
    SetupTavloCallbacks(void (*getInputEntry)(int, char*, char*, char*), bool (*captureInput)(int, bool),
                        std::vector<std::pair<int, int>>* (*getResolutions)(), void (*getResolution)(int*, int*, bool*),
                        void (*setResolution)(int, int, bool), std::vector<std::string>* (*getQualityNames)(),
                        int (*getQuality)(), void (*setQuality)(int), std::vector<std::string>* (*getMonitorNames)(),
                        int (*getMonitor)(), void (*setMonitor)(int))
    {
        // Filled by position, so the order must follow the fields of TestVindralCallbacks.
        // getQuality and getMonitor share one type, as do their setters, so swapping them would
        // still compile.
        s_Callbacks = {getInputEntry, captureInput, getResolutions,  getResolution, setResolution, getQualityNames,
                       getQuality,    setQuality,   getMonitorNames, getMonitor,    setMonitor};
        ++s_SetupCalls;
    }

#ifndef TEST_VINDRAL_NO_WINDOW
    __attribute__((visibility("default"))) void LoadVindralWindow(void* library, std::string title, std::string image,
                                                                  std::string secondImage)
    {
        // Recorded before the script runs, so the script already finds its own window at the back
        // of the list.
        s_Windows.push_back({library, title, image, secondImage});
        // The script runs inside this call on the caller's thread, so the dialog counts as open
        // until it returns. With no script the call is only recorded.
        if (s_Script != nullptr)
            s_Script(s_Callbacks, s_ScriptUser);
    }
#endif

    // A null script turns scripting off. The user pointer is kept as given and must stay valid for
    // as long as a window may open.
    __attribute__((visibility("default"))) void TestVindralSetScript(TestVindralScript script, void* user)
    {
        s_Script = script;
        s_ScriptUser = user;
    }

    __attribute__((visibility("default"))) int TestVindralSetupCalls()
    {
        return s_SetupCalls;
    }

    __attribute__((visibility("default"))) const TestVindralCallbacks* TestVindralGetCallbacks()
    {
        return &s_Callbacks;
    }

    __attribute__((visibility("default"))) const std::vector<TestVindralWindowCall>* TestVindralWindows()
    {
        // This is the live list: references to its elements can go stale when another window is
        // recorded.
        return &s_Windows;
    }
}

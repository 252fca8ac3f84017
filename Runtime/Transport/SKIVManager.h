#pragma once
// The process-wide transport library manager that scripts use: made by the scripts' transport
// initialisation, destroyed by their shutdown (or the module's cleanup at engine shutdown). Main
// thread. The script calls raise their null-reference exception when there is none.
#include "Runtime/Transport/ConnectionConfig.h"
#include "Runtime/Transport/NetLibraryManager.h"

namespace SKIV
{
class SKIVManager
{
public:
    static constexpr const char* kNotInitialized =
        "Before using the library you should call Init() and do not forget to call Shutdown() afterwards";

    // Nothing when a manager exists; otherwise one from the profile (defaults for null).
    static void InitializeClass(const SKIVGlobalProfile* profile);
    static void Cleanup();
    // The manager, or null before InitializeClass and after Cleanup.
    static NetLibraryManager* Find();
    static bool IsStarted();
};

// Scene identifiers handed to scripts: 1, 2, 3 ...; a registered one is never handed out later.
int GetNextSceneId();
void AddSceneId(int id);
void ResetSceneIdsForTests();
} // namespace SKIV

// The TavloWebRequest module: its initialisation sets up the web request manager and fills the
// per-frame slot of script download handlers; its cleanup aborts what is unfinished, joins the web
// workers and ends the requests still queued; its script-call callback registers the managed
// classes' internal calls.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Web/TavloWebRequestBindings.h"
#include "Runtime/Web/TavloWebRequestManager.h"

void RegisterModuleICalls_TavloWebRequest()
{
    ExportUploadHandlerBindings();
    ExportDownloadHandlerBindings();
    ExportWebRequestBindings();
}

void InitializeModule_TavloWebRequest() { InitializeTavloWebRequestModule(); }

void CleanupModule_TavloWebRequest() { CleanupTavloWebRequestModule(); }

void RegisterModule_TavloWebRequest()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_TavloWebRequest, &InitializeModule_TavloWebRequest,
                              &CleanupModule_TavloWebRequest);
}

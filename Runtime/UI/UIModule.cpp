// The UI module's registration. Its three classes (CanvasRenderer, Canvas, CanvasGroup) register
// themselves with the class queue; the canvas class brings the canvas manager up. Here the
// module's internal calls are named to the runtime, group by group.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/UI/UIBindingSupport.h"

void RegisterModuleICalls_UI()
{
    ExportCanvasGroupBindings();
    ExportCanvasRendererBindings();
    ExportUICanvasBindings();
    ExportRectTransformUtilBindings();
}

void InitializeModule_UI()
{
}

void CleanupModule_UI()
{
}

void RegisterModule_UI()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_UI, &InitializeModule_UI, &CleanupModule_UI);
}

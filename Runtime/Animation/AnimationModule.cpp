// The Animation module's registration: its classes register themselves; its internal calls are the
// Animator's, the clip's and the legacy Animation's (the other script classes of the module come with
// their subsystems).
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"

void RegisterModuleICalls_Animation()
{
    ExportAnimatorBindings();
    ExportAnimatorControllerParameterBindings();
    ExportAnimatorOverrideControllerBindings();
    ExportAnimationClipBindings();
    ExportAnimationsBindings();
}

void InitializeModule_Animation()
{
}

void CleanupModule_Animation()
{
}

void RegisterModule_Animation()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Animation, &InitializeModule_Animation, &CleanupModule_Animation);
}

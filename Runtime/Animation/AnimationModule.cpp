// The Animation module's registration: its classes register themselves; its internal calls are the
// Animator's, the clip's, the legacy Animation's, the avatar's, the human trait's, the pose handler's,
// the avatar builder's and the hierarchy optimiser's (the other script classes of the module come with their
// subsystems). While initialised it publishes its interface and the skin-matrix job.
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/VelkranAnimation.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

void RegisterModuleICalls_Animation()
{
    ExportRuntimeAnimatorControllerBindings();
    ExportAnimatorBindings();
    ExportAnimatorUtilityBindings();
    ExportAnimatorControllerParameterBindings();
    ExportAnimatorOverrideControllerBindings();
    ExportAnimationClipBindings();
    ExportAnimationsBindings();
    ExportAnimationPlayableBindings();
    ExportAnimationMixerPlayableBindings();
    ExportAnimationLayerMixerPlayableBindings();
    ExportAnimationClipPlayableBindings();
    ExportAnimatorControllerPlayableBindings();
    ExportCustomAnimationPlayableBindings();
    ExportAnimationOffsetPlayableBindings();
    ExportAvatarBuilderBindings();
    ExportAvatarBindings();
    ExportHumanPoseHandlerBindings();
}

void InitializeModule_Animation()
{
    gCalculateAnimatorSkinMatricesFunc = &DoCalculateAnimatorSkinMatrices;
    SetIAnimation(TAVLO_NEW(VelkranAnimation, kMemAnimation)());
}

void CleanupModule_Animation()
{
    gCalculateAnimatorSkinMatricesFunc = nullptr;
    if (IAnimation* animation = GetIAnimation())
        TAVLO_DELETE(animation, kMemAnimation);
    SetIAnimation(nullptr);
}

void RegisterModule_Animation()
{
    RegisterModuleEntryPoints(&RegisterModuleICalls_Animation, &InitializeModule_Animation, &CleanupModule_Animation);
}

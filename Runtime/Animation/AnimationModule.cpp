// The Animation module's registration: it registers its eight classes in its own order; its internal calls are the
// Animator's, the clip's, the legacy Animation's, the avatar's, the human trait's, the pose handler's,
// the avatar builder's and the hierarchy optimiser's (the other script classes of the module come with their
// subsystems). While initialised it publishes its interface and the skin-matrix job.
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/VelkranAnimation.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

// Both expansions below draw on this one list, so a class added here is declared and registered
// together, and the order of the rows is the order of the registration calls.
#define ANIMATION_MODULE_CLASS_LIST(X)                                                                                 \
    X(Animation)                                                                                                       \
    X(AnimationClip)                                                                                                   \
    X(RuntimeAnimatorController)                                                                                       \
    X(AnimatorController)                                                                                              \
    X(Animator)                                                                                                        \
    X(Avatar)                                                                                                          \
    X(Motion)                                                                                                          \
    X(AnimatorOverrideController)

// A bare class declaration is enough because only the name is used as a template argument. The
// explicit specialisation has to be declared before its first use, so that the calls further down
// link to its definition instead of instantiating the primary template.
#define ANIMATION_MODULE_DECLARE_REGISTRATION(klass)                                                                   \
    class klass;                                                                                                       \
    template<>                                                                                                         \
    void RegisterClass<klass>();
ANIMATION_MODULE_CLASS_LIST(ANIMATION_MODULE_DECLARE_REGISTRATION)
#undef ANIMATION_MODULE_DECLARE_REGISTRATION

void RegisterModuleICalls_Animation()
{
    // These calls only add name and function pairs. Two of them, ExportAnimationPlayableBindings
    // and ExportCustomAnimationPlayableBindings, have empty bodies and add nothing.
    ExportRuntimeAnimatorControllerBindings();
    ExportAnimatorBindings();
    ExportAnimatorUtilityBindings();
    ExportAnimatorControllerParameterBindings();
    ExportAnimationsBindings();
    ExportAvatarBuilderBindings();
    ExportAvatarBindings();
    ExportAnimatorOverrideControllerBindings();
    ExportAnimationPlayableBindings();
    ExportAnimationMixerPlayableBindings();
    ExportAnimationLayerMixerPlayableBindings();
    ExportAnimationClipPlayableBindings();
    ExportAnimatorControllerPlayableBindings();
    ExportCustomAnimationPlayableBindings();
    ExportAnimationOffsetPlayableBindings();
    ExportHumanPoseHandlerBindings();
}

void InitializeModule_Animation()
{
    // Set for as long as the module is up; the cleanup puts it back to null so that no caller
    // keeps a pointer to the job afterwards.
    gCalculateAnimatorSkinMatricesFunc = &DoCalculateAnimatorSkinMatrices;
    SetIAnimation(TAVLO_NEW(VelkranAnimation, kMemAnimation)());
}

void CleanupModule_Animation()
{
    gCalculateAnimatorSkinMatricesFunc = nullptr;
    // The null test lets the cleanup run when no interface was published. The object came from
    // TAVLO_NEW with kMemAnimation, so it is deleted under the same label.
    if (IAnimation* animation = GetIAnimation())
        TAVLO_DELETE(animation, kMemAnimation);
    // Without this the getter would go on handing out the deleted object.
    SetIAnimation(nullptr);
}

void RegisterModule_Animation()
{
// Expands to RegisterClass<Animation>() through RegisterClass<AnimatorOverrideController>(). The
// three module functions are then handed over by address and are not called here.
#define ANIMATION_MODULE_REGISTER(klass) RegisterClass<klass>();
    ANIMATION_MODULE_CLASS_LIST(ANIMATION_MODULE_REGISTER)
#undef ANIMATION_MODULE_REGISTER
    RegisterModuleEntryPoints(&RegisterModuleICalls_Animation, &InitializeModule_Animation, &CleanupModule_Animation);
}

// Internal calls of TavloEngine.AnimatorOverrideController and RuntimeAnimatorController: a script
// makes an override controller, sets the controller it overrides, reads or replaces a clip of that
// controller by name or by the clip, and reads the clip lists.
#include "Runtime/Animation/AnimationWrapperLookup.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// Used for the object a call is made on, as a reference. Arguments go through WrappedNative
// instead, as pointers, and the controller's methods deal with null there.
AnimatorOverrideController& SelfOverride(MonoObject* self)
{
    return ResolvedWrappedNative<AnimatorOverrideController>(self);
}

// The native object is reset and awakened before the wrapper is joined to it, so a script doesn't
// reach one half set up. It overrides nothing yet, so awakening builds no binding set; the script
// sets the controller afterwards.
void AnimatorOverrideController_Internal_CreateAnimationSet(MonoObject* wrapper)
{
    auto* controller = static_cast<AnimatorOverrideController*>(
        Object::Produce(TypeOf<AnimatorOverrideController>(), 0, kMemBaseObject, kCreateObjectDefault));
    controller->Reset();
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    Scripting::ConnectScriptingWrapperToObject(wrapper, controller);
}
MonoObject* AnimatorOverrideController_get_runtimeAnimatorController(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfOverride(self).GetAnimatorController());
}
// Null takes the controller away. An override controller is refused with a logged error, not an
// exception, and the script can read the property back to see that the old one stayed.
void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    SelfOverride(self).SetAnimatorController(WrappedNative<RuntimeAnimatorController>(controller));
}
MonoObject* AnimatorOverrideController_Internal_GetClipByName(MonoObject* self, MonoString* name, bool returnEffective)
{
    AnimatorOverrideController& controller = SelfOverride(self);
    // A null name is searched as an empty string and so takes the same path as an unknown name,
    // which ends in a null result.
    return Scripting::ScriptingWrapperFor(
        controller.GetClip(name != nullptr ? MonoStringToCpp(name) : std::string(), returnEffective));
}
void AnimatorOverrideController_Internal_SetClipByName(MonoObject* self, MonoString* name, MonoObject* clip)
{
    AnimatorOverrideController& controller = SelfOverride(self);
    // Setting by name drops the binding set each time; the variant that takes the clip leaves that
    // choice to the script. A null clip takes the override back.
    controller.SetClip(name != nullptr ? MonoStringToCpp(name) : std::string(), WrappedNative<AnimationClip>(clip),
                       true);
}

MonoObject* AnimatorOverrideController_Internal_GetClip(MonoObject* self, MonoObject* original, bool returnEffective)
{
    AnimatorOverrideController& controller = SelfOverride(self);
    return Scripting::ScriptingWrapperFor(controller.GetClip(WrappedNative<AnimationClip>(original), returnEffective));
}
void AnimatorOverrideController_Internal_SetClip(MonoObject* self, MonoObject* original, MonoObject* clip,
                                                 bool clearAsset)
{
    AnimatorOverrideController& controller = SelfOverride(self);
    controller.SetClip(WrappedNative<AnimationClip>(original), WrappedNative<AnimationClip>(clip), clearAsset);
}
// Ends a run of Internal_SetClip calls made with clearAsset false: the set is dropped once for all
// of them.
void AnimatorOverrideController_Internal_SetDirty(MonoObject* self)
{
    SelfOverride(self).ManualDirty();
}

// The clips as a managed AnimationClip array, in the engine's order; null for a clip gone.
MonoArray* ClipArray(const std::vector<AnimationClip*>& clips)
{
    MonoClass* clipClass = Scripting::TypeToScriptingType(TypeOf<AnimationClip>());
    // Raised before the array is made, since the class is needed to create it.
    if (clipClass == nullptr)
        Scripting::RaiseInvalidOperationException("The AnimationClip class is missing from the engine assembly");
    // The elements are object references, hence the pointer size. An empty list gives an array of
    // length zero, not null.
    MonoArray* array = scripting_array_new(clipClass, sizeof(void*), clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(clips[i]));
    return array;
}
MonoArray* AnimatorOverrideController_GetOriginalClips(MonoObject* self)
{
    return ClipArray(SelfOverride(self).GetOriginalClips());
}
// Lines up index by index with the array of GetOriginalClips, so a script can pair the two:
// originals A, B with one pair A to X give X, B here.
MonoArray* AnimatorOverrideController_GetOverrideClips(MonoObject* self)
{
    return ClipArray(SelfOverride(self).GetOverrideClips());
}
MonoArray* RuntimeAnimatorController_get_animationClips(MonoObject* self)
{
    // The call is virtual, so an override controller answers with its effective clips and a plain
    // one with its own.
    return ClipArray(ResolvedWrappedNative<RuntimeAnimatorController>(self).GetAnimationClips());
}

// One argument makes both the managed name and the function: GetOriginalClips gives
// "TavloEngine.AnimatorOverrideController::GetOriginalClips" and
// AnimatorOverrideController_GetOriginalClips. A function here must therefore carry the managed
// method's exact name. The cast drops the signature, so the compiler can't check the parameters
// against the managed declaration.
#define OVERRIDE_CALL(name)                                                                                            \
    {                                                                                                                  \
        "TavloEngine.AnimatorOverrideController::" #name,                                                              \
            reinterpret_cast<const void*>(&AnimatorOverrideController_##name)                                          \
    }
// A new call needs its entry here, or the loop below does not register it.
const struct
{
    const char* name;
    const void* function;
} s_OverrideCalls[] = {
    OVERRIDE_CALL(Internal_CreateAnimationSet),
    OVERRIDE_CALL(get_runtimeAnimatorController),
    OVERRIDE_CALL(set_runtimeAnimatorController),
    OVERRIDE_CALL(Internal_GetClipByName),
    OVERRIDE_CALL(Internal_SetClipByName),
    OVERRIDE_CALL(Internal_GetClip),
    OVERRIDE_CALL(Internal_SetClip),
    OVERRIDE_CALL(Internal_SetDirty),
    OVERRIDE_CALL(GetOriginalClips),
    OVERRIDE_CALL(GetOverrideClips),
};
#undef OVERRIDE_CALL
} // namespace

void ExportAnimatorOverrideControllerBindings()
{
    for (const auto& call : s_OverrideCalls)
        scripting_add_internal_call(call.name, call.function);
}

// Registered by hand because OVERRIDE_CALL puts the override controller's class name in front, and
// this property belongs to the base class.
void ExportRuntimeAnimatorControllerBindings()
{
    scripting_add_internal_call("TavloEngine.RuntimeAnimatorController::get_animationClips",
                                reinterpret_cast<const void*>(&RuntimeAnimatorController_get_animationClips));
}

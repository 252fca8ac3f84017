// Internal calls of TavloEngine.AnimatorOverrideController: a script makes one, sets the controller
// it overrides and reads or replaces a clip of that controller by name.
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimationWrapperLookup.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
AnimatorOverrideController& SelfOverride(MonoObject* self)
{
    return ResolvedWrappedNative<AnimatorOverrideController>(self);
}

void AnimatorOverrideController_Internal_CreateAnimatorController(MonoObject* wrapper)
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
void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    SelfOverride(self).SetAnimatorController(WrappedNative<RuntimeAnimatorController>(controller));
}
MonoObject* AnimatorOverrideController_Internal_GetClipByName(MonoObject* self, MonoString* name, bool returnEffective)
{
    AnimatorOverrideController& controller = SelfOverride(self);
    return Scripting::ScriptingWrapperFor(
        controller.GetClip(name != nullptr ? MonoStringToCpp(name) : std::string(), returnEffective));
}
void AnimatorOverrideController_Internal_SetClipByName(MonoObject* self, MonoString* name, MonoObject* clip)
{
    AnimatorOverrideController& controller = SelfOverride(self);
    controller.SetClip(name != nullptr ? MonoStringToCpp(name) : std::string(), WrappedNative<AnimationClip>(clip), true);
}

#define OVERRIDE_CALL(name)                                                                                            \
    {"TavloEngine.AnimatorOverrideController::" #name,                                                                 \
     reinterpret_cast<const void*>(&AnimatorOverrideController_##name)}
const struct
{
    const char* name;
    const void* function;
} s_OverrideCalls[] = {
    OVERRIDE_CALL(Internal_CreateAnimatorController), OVERRIDE_CALL(get_runtimeAnimatorController),
    OVERRIDE_CALL(set_runtimeAnimatorController),     OVERRIDE_CALL(Internal_GetClipByName),
    OVERRIDE_CALL(Internal_SetClipByName),
};
#undef OVERRIDE_CALL
} // namespace

void ExportAnimatorOverrideControllerBindings()
{
    for (const auto& call : s_OverrideCalls)
        scripting_add_internal_call(call.name, call.function);
}

// Internal calls of TavloEngine.AnimationClip: scripts read, replace and extend a clip's events, and
// pose a hierarchy with the clip at a time.
#include <vector>

#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// The native clip; a null or destroyed wrapper raises NullReferenceException.
AnimationClip& SelfClip(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    auto* clip = dynamic_cast<AnimationClip*>(native);
    if (clip == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *clip;
}

MonoArray* AnimationClip_get_events(MonoObject* self)
{
    const std::vector<AnimationEvent>& events = SelfClip(self).GetEvents();
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, int(sizeof(MonoObject*)), events.size());
    for (size_t i = 0; array != nullptr && i < events.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), AnimationEventToMono(events[i]));
    return array;
}

// Whether the record is a managed AnimationEvent.
bool IsManagedEvent(MonoObject* record)
{
    MonoClass* klass = GetAnimationScriptingClasses().animationEvent;
    return record != nullptr && klass != nullptr && scripting_object_get_class(record) == klass;
}

// A null array or a null element is the script's mistake: it raises (before anything is held
// that the raise would leave behind), and the events stay.
void AnimationClip_set_events(MonoObject* self, MonoArray* array)
{
    AnimationClip& clip = SelfClip(self);
    if (array == nullptr)
        Scripting::RaiseNullException("The event array is null");
    const uint32_t count = scripting_array_length(array);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!IsManagedEvent(Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i))))
            Scripting::RaiseNullException("An event of the array is null");
    }
    std::vector<AnimationEvent> events(count);
    for (uint32_t i = 0; i < count; ++i)
        AnimationEventFromMono(Scripting::GetScriptingArrayObjectElementNoRefImpl(array, int(i)), events[i]);
    clip.SetRuntimeEvents(events);
}

void AnimationClip_AddEvent(MonoObject* self, MonoObject* record)
{
    AnimationClip& clip = SelfClip(self);
    if (!IsManagedEvent(record))
        Scripting::RaiseNullException("The event is null");
    AnimationEvent event;
    AnimationEventFromMono(record, event);
    clip.AddRuntimeEvent(event);
}

// The game object is resolved before the clip.
void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* gameObject, float time)
{
    Object* native = gameObject != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(gameObject) : nullptr;
    auto* target = dynamic_cast<GameObject*>(native);
    if (target == nullptr)
        Scripting::RaiseNullException("%s", "");
    AnimationClip& clip = SelfClip(self);
    SampleAnimation(*target, clip, time, clip.GetWrapMode());
}

#define CLIP_CALL(name)                                                                                                \
    {                                                                                                                  \
        "TavloEngine.AnimationClip::" #name, reinterpret_cast<const void*>(&AnimationClip_##name)                      \
    }
const struct
{
    const char* name;
    const void* function;
} s_ClipCalls[] = {CLIP_CALL(get_events), CLIP_CALL(set_events), CLIP_CALL(AddEvent), CLIP_CALL(SampleAnimation)};
#undef CLIP_CALL
} // namespace

void ExportAnimationClipBindings()
{
    for (const auto& call : s_ClipCalls)
        scripting_add_internal_call(call.name, call.function);
}

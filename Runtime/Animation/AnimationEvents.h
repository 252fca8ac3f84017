#pragma once
// Animation events: a clip's stored events call the named method of the receiving game object's
// scripts when the playhead passes their time. The Animator collects, per played clip and step,
// the window of clip time that passed (on whatever thread advanced its controller) and fires it on
// the main thread.
#include <vector>

#include "Runtime/Animation/Playables/AnimatorStateInfo.h"

class AnimationClip;
class AnimationState;
struct AnimationEvent;
struct MonoObject;
namespace Tavlo
{
class Component;
}

// One played clip's window of one step, in clip seconds (not wrapped).
struct AnimationClipEventInfo
{
    AnimationClip* clip = nullptr;
    float previousTime = 0.0f;
    float time = 0.0f;
    float speed = 1.0f; // signed: its sign bit plays the window backwards
    // The state that played the clip and the clip's share of it, handed to the event's scripts.
    AnimatorStateInfo stateInfo;
    AnimatorClipInfo clipInfo;
};

// Calls the event's method on every script of the component's game object that has it, with the
// event's argument of the method's parameter kind (float, int, string, enum, object or the event
// itself as a managed AnimationEvent); a method
// of two or more parameters or of another kind is refused with an error and not called. False when
// the game object is inactive. The legacy state, or the Animator's state and clip info, are the
// event's sender while each method runs (cleared after each behaviour's turn). Main thread.
bool FireEvent(AnimationEvent& event, Tavlo::Component& component, AnimationState* state = nullptr,
               const AnimatorStateInfo* stateInfo = nullptr, const AnimatorClipInfo* clipInfo = nullptr);

// A new managed AnimationEvent holding the event's time, method name, arguments and options, who
// fired it (source 1 a legacy state, 2 an Animator, else 0) with the legacy state's tracked
// reference or the Animator's state and clip info; null when the script assembly has no such class. Main thread.
MonoObject* AnimationEventToMono(const AnimationEvent& event);
// The stored fields of a managed AnimationEvent (its object reference as the instance identifier
// of its native object, 0 for null); the transient fields are left as they are. False, with the
// event unchanged, for a null record or one of another class. Main thread.
bool AnimationEventFromMono(MonoObject* record, AnimationEvent& event);

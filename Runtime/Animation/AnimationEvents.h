#pragma once
// Animation events: a clip's stored events call the named method of the receiving game object's
// scripts when the playhead passes their time. The Animator collects, per played clip and step,
// the window of clip time that passed (on whatever thread advanced its controller) and fires it on
// the main thread.
#include <vector>

class AnimationClip;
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
};

// Calls the event's method on every script of the component's game object that has it, with the
// event's argument of the method's parameter kind (float, int, string, enum, object or the event
// itself as a managed AnimationEvent); a method
// of two or more parameters or of another kind is refused with an error and not called. False when
// the game object is inactive. Main thread.
bool FireEvent(AnimationEvent& event, Tavlo::Component& component);


// A new managed AnimationEvent holding the event's time, method name, arguments and options; null
// when the script assembly has no such class. Main thread.
MonoObject* AnimationEventToMono(const AnimationEvent& event);

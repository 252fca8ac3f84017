#pragma once
// Controller constants for tests and test games, built as the authoring tool lays them out: the
// identifiers are the CRC-32 of the names, and the names go into the controller's name table.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Core/Math/Vector3.h"

class AnimatorController;
class AnimationClip;

// The CRC-32 of a name, as the controller's identifiers are made.
uint32_t AnimatorNameID(const std::string& name);

// One layer ("Base Layer") whose machine starts in the first state; state i plays clip i of the
// controller's list (clipDurations[i] seconds, looping) and, for i > 0, is reached from state 0 by
// a transition of transitionDuration seconds when the trigger parameter is set. Parameters: the
// trigger, then a float "Speed" at 1 that scales every state's speed.
struct TestControllerDescription
{
    std::vector<std::string> stateNames = {"Idle", "Open"};
    std::vector<float> clipDurations = {1.0f, 1.0f};
    std::string trigger = "Open";
    float transitionDuration = 0.25f;
};
velkran::animation::ControllerConstant MakeTestControllerConstant(const TestControllerDescription& description);

// Gives controller that constant with these clips and names every identifier in its table.
void SetTestController(AnimatorController& controller, const TestControllerDescription& description,
                       const std::vector<AnimationClip*>& clips);

// Makes clip move the animated object's own position from `from` to `to` in `seconds` and loop: a
// muscle clip of three dense position curves sampled at 30 frames a second, bound to the root's
// position.
void FillPositionClip(AnimationClip& clip, const Vector3f& from, const Vector3f& to, float seconds);

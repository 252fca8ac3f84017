#pragma once
// Controller constants for tests and test games, built as the authoring tool lays them out: the
// identifiers are the CRC-32 of the names, and the names go into the controller's name table.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Core/Math/Vector3.h"

class AnimatorController;
class AnimationClip;

// The CRC-32 of a name, as the controller's identifiers are made.
uint32_t AnimatorNameID(const std::string& name);

// One layer ("Base Layer") whose machine starts in the first state; state i plays clip i of the
// controller's list (looping; a test without clips gives them clipDurations[i] seconds) and, for i > 0, is reached from
// state 0 by a transition of transitionDuration seconds when the trigger parameter is set. Parameters: the trigger,
// then a float "Speed" at 1 that scales every state's speed.
struct TestControllerDescription
{
    std::vector<std::string> stateNames = {"Idle", "Open"};
    std::vector<float> clipDurations = {1.0f, 1.0f};
    std::string trigger = "Open";
    float transitionDuration = 0.25f;
    // When named, a second trigger parameter (after "Speed") on which every state i > 0 goes back
    // to state 0 by a transition as long.
    std::string returnTrigger;
    // Every state plays its clips mirrored (a human pose left for right).
    bool mirrored = false;
};
// Its records come from the allocator, which must outlive it.
velkran::animation::ControllerConstant MakeTestControllerConstant(const TestControllerDescription& description,
                                                                  velkran::memory::Allocator& allocator);

// Gives controller that constant with these clips and names every identifier in its table.
void SetTestController(AnimatorController& controller, const TestControllerDescription& description,
                       const std::vector<AnimationClip*>& clips);

// Makes clip move the animated object's own position from `from` to `to` in `seconds` and loop: a
// muscle clip of three dense position curves sampled at 30 frames a second, bound to the root's
// position.
void FillPositionClip(AnimationClip& clip, const Vector3f& from, const Vector3f& to, float seconds);

// Makes clip turn the animated object's own rotation about axis from none to degrees in seconds
// and loop: a muscle clip of four dense rotation curves (a quaternion) at 30 frames a second.
void FillRotationClip(AnimationClip& clip, const Vector3f& axis, float degrees, float seconds);
// As FillRotationClip, turning from fromDegrees to toDegrees about axis (equal: held there).
void FillRotationClip(AnimationClip& clip, const Vector3f& axis, float fromDegrees, float toDegrees, float seconds);

// Gives controller three states over its four clips: "Walk" (the default) mixes clips 0 and 1 by
// the float parameter "Mix" (a 1D node with thresholds 0 and 1), "Rest" plays clip 2 and "Spin"
// clip 3. Walk's transitions, in order: the trigger "Spin" to Spin in 0.2 s, the trigger "Rest" to
// Rest in 0.5 s (which Walk's own earlier transitions may interrupt). Parameters: "Rest", "Speed"
// (as SetTestController's), "Spin", "Mix" at 0.
void SetBlendTestController(AnimatorController& controller, const std::vector<AnimationClip*>& clips);

// The sample game's door: its clips (shut, open: each holding the door's turn about its hinge,
// kSampleGameDoorSwingDegrees when open) and its controller: "Closed" (the first state), "Open"
// reached on the trigger "Open" and left back to "Closed" on "Close", each by a transition of
// kSampleGameDoorSeconds.
void FillSampleGameDoor(AnimationClip& shut, AnimationClip& open, AnimatorController& controller);

class MonoBehaviour;
// Attaches behaviour (a state machine behaviour asset) to the state (or nested machine) of that
// full path identifier in the layer, after the behaviours the state has already.
void AddTestStateBehaviour(AnimatorController& controller, uint32_t stateFullPathID, int layer,
                           MonoBehaviour& behaviour);

// Makes clip carry root motion: the animated root's translation from `from` to `to` in `seconds`,
// looping, as the muscle clip's root values (three dense curves at 30 frames a second) with their
// start and stop values; nothing binds to the root's transform itself.
void FillRootMotionClip(AnimationClip& clip, const Vector3f& from, const Vector3f& to, float seconds);

// Makes clip move the transform at path below the animated object (a generic avatar's root-motion
// bone) from boneFrom to boneTo in seconds, looping, and carry the motion its root takes from the
// bone: the muscle clip's motion translation from motionFrom to motionTo (no turn).
void FillRootMotionBoneClip(AnimationClip& clip, uint32_t path, const Vector3f& boneFrom, const Vector3f& boneTo,
                            const Vector3f& motionFrom, const Vector3f& motionTo, float seconds);

// Makes clip drive the position (3 curves) or rotation (4) of the transform at path below the
// animated object over seconds, looping, sample(t, out) writing them at the share t of the way.
void FillTransformClip(AnimationClip& clip, uint32_t path, uint32_t attribute, float seconds,
                       const std::function<void(float t, float* out)>& sample);

// Makes clip drive one float curve behind each binding (component or script fields) over seconds,
// looping: dense curves at 30 frames a second, sample(t, out) writing them at the share t of the way.
void FillFieldClip(AnimationClip& clip, const std::vector<GenericBinding>& bindings, float seconds,
                   const std::function<void(float t, float* out)>& sample);

// Where tests build constants in place: its blocks stay until the program ends.
velkran::memory::ChainedAllocator& TestControllerBlocks();

// The sub-record a test fills in place, made in TestControllerBlocks() when the pointer is null.
template<class T>
T& TestSubRecord(OffsetPtr<T>& pointer)
{
    if (pointer.IsNull())
        pointer.Set(velkran::memory::NewRecord<T>(TestControllerBlocks()));
    return *pointer;
}

// An array's elements, for comparing.
template<class T>
std::vector<T> ToVector(const velkran::memory::OffsetArray<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Lets a transfer that reads records allocate them in TestControllerBlocks().
template<class TransferFunction>
void UseTestControllerBlocks(TransferFunction& transfer)
{
    transfer.SetUserData(static_cast<velkran::memory::Allocator*>(&TestControllerBlocks()));
}

// Changes a tree's default values in place: edit gets them as live values, which then replace the
// stored ones (in TestControllerBlocks()).
template<class Edit>
void EditTestDefaults(velkran::animation::DefaultValueTable& table, Edit edit)
{
    velkran::ValueArray values = table.Values();
    edit(values);
    table.Assign(TestControllerBlocks(), values);
}

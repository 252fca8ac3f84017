#pragma once
// A small humanoid avatar for tests and benchmarks, laid out as the avatar builder lays one out:
// the avatar skeleton is the animated object ("Avatar", node 0), its "Armature" and below it hips,
// spine, head, two legs (upper, lower, foot) and two arms (upper, lower, hand) in a T pose; the
// human skeleton is the armature and everything below it; node identifiers are the CRC-32 of the
// names, the human's scale the hips' height. Each bone turns about its own axes frame (no pre- or
// post-rotation, signs 1) within +-kTestHumanoidLimit radians; its axes' length runs to its first
// child (a foot's is its height above the ground).
#include <string>
#include <vector>

#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

constexpr float kTestHumanoidLimit = 1.2f;

struct TestHumanoidProportions
{
    float hipsHeight = 1.0f;
    float hipsWidth = 0.1f;
    float upperLeg = 0.45f;
    float lowerLeg = 0.45f;
    float spine = 0.5f;
    float head = 0.25f;
    float shoulderWidth = 0.2f;
    float upperArm = 0.3f;
    float lowerArm = 0.25f;
};

// A second humanoid of other proportions: longer legs and arms, a shorter spine, hips at 1.4.
TestHumanoidProportions TallTestHumanoid();

// The avatar skeleton's node names, in node order; entry i's parent is TestHumanoidParents()[i].
const std::vector<std::string>& TestHumanoidNodeNames();
const std::vector<int>& TestHumanoidParents();
// The avatar node of a human bone (velkran::human::Bones), -1 for a bone the humanoid lacks.
int TestHumanoidNodeOfBone(int bone);

// Where test constants and skeletons keep their arrays: a chain that lives until the program ends.
velkran::memory::Allocator& TestConstantAllocator();

velkran::animation::AvatarConstant MakeTestHumanoidConstant(const TestHumanoidProportions& proportions);

class AnimationClip;
// Makes clip a humanoid clip that holds each given muscle-clip value (slot, value: the root at
// 7-13, the goals from 14, the body muscles from 42) over one looping second: two dense frames
// of the same values.
struct HumanoidClipValue
{
    int slot;
    float value;
};
void FillHumanoidClip(AnimationClip& clip, const std::vector<HumanoidClipValue>& values);

class AnimatorController;
// A new clip named `state` that FillHumanoidClip fills with these values, and a new controller whose
// one state of that name plays it; the caller destroys both.
void MakeHumanoidPoseController(const std::string& state, const std::vector<HumanoidClipValue>& values,
                                AnimationClip*& clip, AnimatorController*& controller);

class Avatar;
// The path of each avatar node below node 0 ("" for node 0 itself), as a hierarchy names them.
std::vector<std::string> TestHumanoidPaths();
// Gives avatar the humanoid's constant and names every path hash in its table.
void SetTestHumanoidAvatar(Avatar& avatar, const TestHumanoidProportions& proportions);

// Where the humanoid's nodes stand in the world when its avatar (at rootAt, turned by rootTurn,
// scaled by rootScale) is posed by these muscle-clip values (155 of them: the body from 7-13, the muscles
// from 42): worked out from the values alone, each node its parent's place plus its parent's turn
// applied to its scaled offset, its turn its parent's after its muscles' (each axis' half angle's
// tangent, normalised; an absent neck's, chest's or shoulder's muscles folded into the bone that
// takes their part). The body root is the clip's times the human's scale and carries the body's
// mass centre and orientation: the hips hang from it where they lie from the mass centre (each
// bone's centre weighed by its mass) and the orientation (up from the legs to the arms, right
// across both) of the muscles on the reference pose: those of bodyValues when given (a
// controller's base layers, whose muscles alone place the body), else of values.
std::vector<Vector3f> TestHumanoidPosedPositions(const velkran::animation::AvatarConstant& constant,
                                                 const float* values, const Vector3f& rootAt, float rootScale,
                                                 const Quaternionf& rootTurn = Quaternionf::identity(),
                                                 const float* bodyValues = nullptr);

// A human with every body bone and both hands' fingers (54 bones below a root node, in a T pose,
// facing +z with its left towards +x), set up from its reference pose as the body's and the hands'
// set-up tables have it; its arrays live in TestConstantAllocator(). The listed optional bones are
// left out of the skeleton. height scales every place's height and armSpan the arms' reach from
// the body's middle, for humans of other proportions.
struct FullTestHuman
{
    velkran::human::Human human;
    velkran::skeleton::SkeletonPoseX global; // the reference pose, node 0 the root
};
FullTestHuman MakeFullTestHuman(const std::vector<int>& absentBones = {}, float height = 1.0f, float armSpan = 1.0f);

#pragma once
// The humanoid description an avatar retargets with: the human skeleton and its reference pose,
// which of its nodes are the 24 body bones, their masses, the hands, the scale (the hips' height in
// the reference pose) and the twist, stretch and feet-spacing settings; and the human pose's moves
// to and from that skeleton. Relocatable records (their arrays from the allocator that built or read
// them); the pose functions never allocate.
//
// Muscles turn their bone about its axes frame inside its limits; the solvers are in HumanIK.cpp.
#include <cstdint>
#include <vector>

#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/Skeleton.h"

namespace velkran
{
namespace hand
{
constexpr int kHandBoneCount = 15;
struct Hand
{
    int32_t m_HandBoneIndex[kHandBoneCount];

    Hand()
    {
        for (int32_t& index : m_HandBoneIndex)
            index = -1;
    }
    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStaticArray(transfer, m_HandBoneIndex, "m_HandBoneIndex");
    }
};
} // namespace hand

namespace human
{
enum Bones
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
    kLastBone
};
enum Goals
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal
};
const char* BoneName(int bone);
// The bone of a goal (left foot, right foot, left hand, right hand).
int GoalBone(int goal);
// The muscles (entries of the pose's m_DoFArray) that turn a bone about its axes' x (twist), y and
// z, -1 for an axis the bone does not turn about.
struct BoneMuscles
{
    int x, y, z;
};
BoneMuscles BoneMuscleIndices(int bone);

constexpr int kMuscleCount = 52;
constexpr int kTDoFCount = 7;
// Whether a valid humanoid must have the bone (false past the bones).
bool RequiredBone(uint32_t bone);
// The muscle's name (null past the muscles).
const char* MuscleName(uint32_t muscle);
// The default mass of a bone (units summing to 82.5 over the body).
float HumanBoneDefaultMass(int bone);
// The muscle of a bone's x (0), y (1) or z (2), or -1; the bone a muscle turns and its axis (-1
// past the muscles).
int MuscleFromBone(int bone, int dof);
int BoneFromMuscle(int muscle);
int DoF2BoneDoFIndex(int muscle);
// The bone a translation degree of freedom moves and the bone it is measured from (-1 past them).
int BoneFromTDoF(int tdof);
int BoneParentFromTDoF(int tdof);
// Per goal: its bone and the top, middle and end bones of its limb.
struct HumanGoalInfo
{
    int m_Bone, m_TopBone, m_MidBone, m_EndBone;
};
extern const HumanGoalInfo s_HumanGoalInfo[4];
// The set-up row of a body bone, limits in degrees (the first bone's for one past the bones).
const math::SetupAxesInfo& GetAxeInfo(uint32_t bone);
// Every part of a human pose, and whether a mask holds the feet's goals.
animation::HumanPartMask FullBodyMask();
bool MaskHasLeftFootGoal(const animation::HumanPartMask& mask);
bool MaskHasRightFootGoal(const animation::HumanPartMask& mask);

struct Handle
{
    math::trsX m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "Handle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }
};

struct Collider
{
    math::trsX m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    static const char* GetTypeString() { return "Collider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};

struct Human
{
    math::trsX m_RootX;
    skeleton::Skeleton m_Skeleton;
    skeleton::SkeletonPose m_SkeletonPose;
    hand::Hand m_LeftHand;
    hand::Hand m_RightHand;
    memory::OffsetArray<Handle> m_Handles;
    memory::OffsetArray<Collider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kLastBone];
    float m_HumanBoneMass[kLastBone];
    int32_t m_ColliderIndex[kLastBone];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human();
    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void Human::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    animation::StoredPointer<skeleton::Skeleton> skeleton{&m_Skeleton};
    transfer.Transfer(skeleton, "m_Skeleton");
    animation::StoredPointer<skeleton::SkeletonPose> pose{&m_SkeletonPose};
    transfer.Transfer(pose, "m_SkeletonPose");
    animation::StoredPointer<hand::Hand> left{&m_LeftHand};
    transfer.Transfer(left, "m_LeftHand");
    animation::StoredPointer<hand::Hand> right{&m_RightHand};
    transfer.Transfer(right, "m_RightHand");
    transfer.Transfer(m_Handles, "m_Handles");
    transfer.Transfer(m_ColliderArray, "m_ColliderArray");
    TransferStaticArray(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
    TransferStaticArray(transfer, m_HumanBoneMass, "m_HumanBoneMass");
    TransferStaticArray(transfer, m_ColliderIndex, "m_ColliderIndex");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_ArmTwist, "m_ArmTwist");
    transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
    transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
    transfer.Transfer(m_LegTwist, "m_LegTwist");
    transfer.Transfer(m_ArmStretch, "m_ArmStretch");
    transfer.Transfer(m_LegStretch, "m_LegStretch");
    transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
    transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
    transfer.Transfer(m_HasRightHand, "m_HasRightHand");
    transfer.Transfer(m_HasTDoF, "m_HasTDoF");
    transfer.Align();
}

// Set-up of a human made at run time. CreateHuman takes the human skeleton (axes numbered already)
// (sharing its arrays) with its pose, and sizes the handles and colliders from the allocator (an empty
// human when it has no room); a hand is made with no bones set.
Human CreateHuman(memory::Allocator& allocator, const skeleton::Skeleton& skeleton, const skeleton::SkeletonPoseX& pose,
                  uint32_t handleCount, uint32_t colliderCount);
// Releases the reference pose, handle and collider arrays CreateHuman made (the skeleton belongs
// to its owner) and leaves them empty.
void DestroyHuman(memory::Allocator& allocator, Human& human);
// Moves the mass of each absent optional bone to the bone that takes its part: neck and shoulders
// to the chest, then the chest to the spine, each toe to its foot. The total stays.
void HumanAdjustMass(Human& human);
// The mass centre of a present bone in the global pose (between the joints that bound it).
Vector3f HumanComputeBoneMassCenter(const Human& human, const skeleton::SkeletonPoseX& global, int bone);
// The body's rotation (up from hips to shoulders, right across both) relative to the human's root.
Quaternionf HumanComputeOrientation(const Human& human, const skeleton::SkeletonPoseX& global);
// The bone's axes, or the default axes for an absent bone or a node without axes.
math::Axes GetAxes(const Human& human, int bone);
// Each bone both humans have, with axes in both, takes the source's axes.
void HumanCopyAxes(const Human& source, Human& destination);
// The muscle's limits (radians) from its bone's axes; min 1 and max -1 for an absent bone.
void GetMuscleRange(const Human& human, int muscle, float& min, float& max);
// A rotation into and out of the node's axes frame (the node must have axes).
Quaternionf AddAxis(const Human& human, int node, const Quaternionf& q);
Quaternionf RemoveAxis(const Human& human, int node, const Quaternionf& q);
// Handle h in the axes frame of the bone that carries it, from the reference pose (the bone must
// be mapped, its node with axes).
math::trsX NormalizedHandleX(const Human& human, int handle);
// Folds the muscles of an absent neck, chest or shoulder into the bone that takes their part.
void HumanPoseAdjustForMissingBones(const Human& human, HumanPose& pose);
// The bone's (or every bone's but the hips', then the hands') local rotations from the muscles.
void Human2SkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPoseX& local, int bone);
void Human2SkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPoseX& local);
// The muscles of the bone's (or every bone's but the hips', then the hands') local rotation;
// muscles of absent bones keep their values.
void Skeleton2HumanPose(const Human& human, const skeleton::SkeletonPoseX& local, HumanPose& pose, int bone);
void Skeleton2HumanPose(const Human& human, const skeleton::SkeletonPoseX& local, HumanPose& pose);
// From the reference global pose through the body's set-up table: the root (mass centre and body
// orientation), the scale (the mass centre's height), the local reference pose, and every present
// bone's axes framed towards its length reference.
void HumanSetupAxes(Human& human, const skeleton::SkeletonPoseX& global);
// One collider per body bone with a node, in bone order and as many as the human holds, placed in
// the bone's axes frame and sized from its axes length and the reference pose's hip and shoulder
// widths; a bone left without one gets collider index -1.
void HumanSetupCollider(Human& human, const skeleton::SkeletonPoseX& global);
} // namespace human
namespace hand
{
// Fingers thumb to little, each of three phalanges (bone = finger * 3 + phalange) turned by four
// muscles (muscle = finger * 4 + finger degree of freedom): first bend and spread on the proximal
// bone's z and y, second and third bends on the intermediate's and distal's z.
constexpr int kFingerCount = 5;
constexpr int kPhalangeCount = 3;
constexpr int kFingerDoFCount = 4;
constexpr int kHandDoFCount = kFingerCount * kFingerDoFCount;
// Names by index (an index out of range names nothing: null).
const char* FingerName(uint32_t finger);
const char* PhalangeName(uint32_t phalange);
const char* FingerDoFName(uint32_t dof);
// The set-up row of a finger bone (the left hand's; the right mirrors it).
const math::SetupAxesInfo& GetAxeInfo(uint32_t bone);
// The muscle turning a finger bone about its x (0), y (1) or z (2), or -1; the bone a muscle turns.
int MuscleFromBone(int bone, int dof);
int BoneFromMuscle(int muscle);

hand::Hand CreateHand();
// A hand record from the allocator, every bone absent; null when it has no room.
Hand* CreateHand(memory::Allocator& allocator);
void DestroyHand(memory::Allocator& allocator, Hand* hand);
// The 20 muscle values only (the grab and the controls stay).
void HandPoseCopy(const HandPose& source, HandPose& destination);
// The axes of the finger bones from the reference global pose through the hand's set-up table,
// mirrored for the right hand: each bone framed towards the next, the distal bone (and an
// intermediate one without a distal) continuing the bone before it.
void HandSetupAxes(const Hand& hand, const skeleton::SkeletonPoseX& global, skeleton::Skeleton& skeleton, bool left);
// Each finger bone both hands have, with axes in both skeletons, takes the source's axes.
void HandCopyAxes(const Hand& sourceHand, const skeleton::Skeleton& source, const Hand& destinationHand,
                  skeleton::Skeleton& destination);
// destination's muscles: the source's scaled down by its override, plus its close-open on the bends
// and its in-out on the spreads.
void HandPoseSolve(const HandPose& source, HandPose& destination);
// The finger bones' local rotations from the muscles; nothing else of the pose changes.
void Hand2SkeletonPose(const Hand& hand, const skeleton::Skeleton& skeleton, const HandPose& pose,
                       skeleton::SkeletonPoseX& local);
// The muscles of the fingers' local rotations plus offset; those of absent bones stay.
void Skeleton2HandPose(const Hand& hand, const skeleton::Skeleton& skeleton, const skeleton::SkeletonPoseX& local,
                       HandPose& pose, float offset = 0.0f);
// Per finger the summed lengths of its bones' axes (a bone without axes adds nothing).
void FingerLengths(const Hand& hand, const skeleton::Skeleton& skeleton, float* lengths);
} // namespace hand
namespace human
{

// The human's reference pose in the evaluation's form, one transform per human skeleton node.
void HumanReferencePose(const Human& human, skeleton::SkeletonPoseX& local);

// The short forms the avatar evaluation and the pose handler use: the body root is the hips'
// frame itself. The destination pose from source (root, muscles, hands, translation degrees of
// freedom) and the goals of goalPose (source when null), placed in the space of avatarX with the
// human's scale; the human skeleton's local pose written into local (node 0 the body root in that
// space), global used as scratch.
void RetargetToHipsRoot(const Human& human, const HumanPose& source, const HumanPose* goalPose,
                        const animation::xform& avatarX, HumanPose& destination, skeleton::SkeletonPoseX& local,
                        skeleton::SkeletonPoseX& global);
// The human pose of a local pose of the human skeleton (node 0 the avatar's space): the root is
// the hips relative to node 0 over the human's scale, the goals the feet and hands likewise, every
// muscle its bone's turn in its axes frame over the limit. global is scratch.
void RetargetFromHipsRoot(const Human& human, const skeleton::SkeletonPoseX& local, HumanPose& pose,
                          skeleton::SkeletonPoseX& global);

// Retargeting between a local pose of the human skeleton and a human pose. Every pose has one
// entry per human node (a call with a shorter one does nothing); the required bones must be
// mapped (the avatar's validation refuses a human without them). Nothing allocates; calls on
// distinct poses may run at once.
//
// The human pose of input: the muscles and hands after the limbs are cleaned up (directions,
// elbows and knees, reach, end bones, twists), the body root (mass centre and body orientation of
// the muscles on the human's own proportions, placed at the input's hips, over the human's scale),
// the goals in the root's space (a foot's at the far end of its foot) and, with tdofBase given and
// the human's translation freedoms on, the translation freedoms. global ends as input's global
// form; globalWork, localWork and scratch are work space. Look-at, goal weights and hints stay.
void RetargetFrom(const Human& human, const skeleton::SkeletonPoseX& input, HumanPose& pose,
                  skeleton::SkeletonPoseX& global, skeleton::SkeletonPoseX& globalWork,
                  skeleton::SkeletonPoseX& localWork, skeleton::SkeletonPoseX& scratch, const math::float3* tdofBase);
// The body pose placed by x into out (root, goals, muscles, hands, translation freedoms; look-at,
// goal weights and hints not written), and the local pose that realises it: the default pose
// with the muscles, the hips placed so that the mass centre and body orientation land on the root,
// node 0 the root. With limbs given, the goals, muscles, hands and translation freedoms come
// from it while the hips stay placed by the body pose's muscles. global ends as work space.
void RetargetTo(const Human& human, const HumanPose& body, const HumanPose* limbs, const animation::xform& x,
                HumanPose& out, skeleton::SkeletonPoseX& local, skeleton::SkeletonPoseX& global);
// The rest offsets (7) that RetargetFromTDoF subtracts, each bone's in its parent bone's axes frame.
void RetargetFromTDoFBase(const Human& human, skeleton::SkeletonPoseX& work, math::float3* base);
// The pose's translation freedoms from the source global pose, in order; local and global are the
// work poses RetargetFrom passes (each bone is moved in them to where the source has it).
void RetargetFromTDoF(const Human& human, const skeleton::SkeletonPoseX& source, const math::float3* base,
                      HumanPose& pose, skeleton::SkeletonPoseX& local, skeleton::SkeletonPoseX& global);
// The pose's translation freedoms applied to the local pose, each bone moved from its place in
// its parent bone's axes frame; global is work space.
void RetargetToTDoF(const Human& human, const HumanPose& pose, skeleton::SkeletonPoseX& local,
                    skeleton::SkeletonPoseX& global);
// The goal's end bone turned to the global rotation, its twist handed to the middle bone; global
// is read only, scratch is work space.
void ReachGoalRotation(const Human& human, const Quaternionf& rotation, int goal, skeleton::SkeletonPoseX& local,
                       const skeleton::SkeletonPoseX& global, skeleton::SkeletonPoseX& scratch);

// The pose's look-at (clamp, body, head and eyes weights) and its four goals (position with
// stretch and hint, then rotation) on the local pose; global must hold its global form on entry
// and is kept current but for the rotation goals; scratch is a work pose.
void FullBodySolve(const Human& human, const HumanPose& pose, skeleton::SkeletonPoseX& local,
                   skeleton::SkeletonPoseX& global, skeleton::SkeletonPoseX& scratch);
// The turn, weighted, that brings what rotation looks at along axis from origin (as far as the
// target), seen from pivot, onto the target.
Quaternionf GetLookAtDeltaQ(const Vector3f& pivot, const Vector3f& origin, const Quaternionf& rotation,
                            const Vector3f& axis, const Vector3f& target, float weight);
// The bone's k-th child bone (k below 3) in the body's tree, or -1.
int BoneChild(int bone, int k);
// The default mass of the bone's subtree; every visited bone's subtree mass is left in masses (room
// for 24), the bones past the hands being leaves.
float ComputeHierarchicMass(int bone, float* masses);
// How near the pose's muscles are to 0, from 1 (all 0) to 0 (all at or past tolerance), each
// muscle weighed by the subtree mass of its bone.
float DeltaPoseQuality(const HumanPose& pose, float tolerance);
// Each limb's upper bone keeps the human's fraction of its twist and hands the rest to the bone
// below (fore-arm/hand, arm/fore-arm, leg/foot, upper leg/leg), each lower bone keeping its place.
void TwistSolve(const Human& human, skeleton::SkeletonPoseX& pose, skeleton::SkeletonPoseX& scratch);
// Upper bone keeps fraction of its twist; the lower bone keeps its orientation. work is scratch.
void HumanFixTwist(const Human& human, skeleton::SkeletonPoseX& local, skeleton::SkeletonPoseX& work, int upperBone,
                   int lowerBone, float fraction);
// The end bone's twist moved into the middle bone, which keeps its direction (iterations at most,
// stopping below tolerance degrees).
void HumanFixEndDoF(const Human& human, skeleton::SkeletonPoseX& local, skeleton::SkeletonPoseX& work, int midBone,
                    int endBone, float tolerance, int iterations);
// The bend about the mid bone's y (which an elbow or knee lacks) moved into the top bone's twist,
// the mid bone keeping its orientation and the top bone its direction (iterations at most,
// stopping below tolerance degrees, or below ten times it once the bend grows).
void HumanFixMidDoF(const Human& human, skeleton::SkeletonPoseX& local, skeleton::SkeletonPoseX& work, int topBone,
                    int midBone, float tolerance, int iterations);
// The bone's global rotation from the reference, and its local one from that.
void HumanFixEndPointsSkeletonPose(const Human& human, const skeleton::SkeletonPoseX& reference,
                                   skeleton::SkeletonPoseX& global, skeleton::SkeletonPoseX& local, int bone);
// The bone's rotation reduced to what its muscles express (written into pose), then turned to
// point as in the reference; global and local rotations kept current from topBone down.
void HumanAlignSkeletonPose(const Human& human, const skeleton::SkeletonPoseX& reference, HumanPose& pose,
                            skeleton::SkeletonPoseX& global, skeleton::SkeletonPoseX& local, int bone, int topBone);
// Turns the top bone so that the end bone lies where the reference has it, seen from the top bone;
// a zero-length or exactly opposite direction leaves the limb as it is.
void Human2LimbAlign(const Human& human, const skeleton::SkeletonPoseX& reference, skeleton::SkeletonPoseX& global,
                     skeleton::SkeletonPoseX& local, int endBone, int topBone);
// The knee or elbow of a goal in the global pose (a knee's a quarter of the scale behind it).
Vector3f HumanGetHintPosition(const Human& human, const skeleton::SkeletonPoseX& global, int goal);
// The pose parts retargeting carries: root, goals' transforms, muscles, hands and translation
// degrees of freedom (look-at, goal weights and hints stay).
void HumanPoseCopyBody(HumanPose& destination, const HumanPose& source);
// The pose mirrored in place across the body's left-right plane (x negated): the sides' muscles,
// goals, fingers and translation freedoms exchanged, the across-the-body muscles and the root
// reflected. Mirroring twice gives the pose back.
void HumanPoseMirror(HumanPose& pose);
// destination = source weighted: the root's and goals' translations times weight, their rotations'
// vector parts times weight (normalised), unit scales; muscles, fingers and translation freedoms
// times weight.
void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float weight);
// destination = a then b: the root and goals composed (a's transform, then b's within it), the
// values added. The destination may be either source.
void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
// destination = a seen from b: the root and goals as b's inverse then a (unit scales), the
// values subtracted (a - b). The destination may be either source.
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
} // namespace human
} // namespace velkran

template<>
struct MinimumStreamedSize<velkran::human::Handle>
{
    static constexpr size_t value = 48;
};
template<>
struct MinimumStreamedSize<velkran::human::Collider>
{
    static constexpr size_t value = 72;
};

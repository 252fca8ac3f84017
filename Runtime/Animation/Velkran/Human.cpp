/*
 * Converts between a humanoid's normalised pose (muscle values, body root, goals, translation
 * offsets) and the transforms of a skeleton. HumanSetupAxes measures a human from a global pose
 * and stores the root, scale, rest pose and axes on which both directions rest, so those must be
 * filled before a retarget. RetargetFrom reads a skeleton pose into muscles, then plays them on
 * the rest pose to find the body root and goals. RetargetTo plays muscles on the rest pose and
 * hangs the hips from the body root. Positions in the normalised pose are divided by the human's
 * scale, and the caller's pose buffers serve as work space.
 */
#include "Runtime/Animation/Velkran/Human.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "Runtime/Animation/Velkran/HumanBody.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"

namespace velkran
{
namespace human
{
namespace
{
// The order is that of the bone numbers, hips 0 to jaw 23. kBoneMuscles, kDefaultMass, kBodyAxes,
// kLengthReference and kColliderRows follow it, and so do the bits in RequiredBone, so a change of
// order has to reach them together.
const char* const kBoneNames[kLastBone] = {
    "Hips",          "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",
    "RightFoot",     "Spine",        "Chest",         "Neck",         "Head",          "LeftShoulder",
    "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand",
    "RightHand",     "LeftToes",     "RightToes",     "LeftEye",      "RightEye",      "Jaw"};

// Per bone: the muscles that turn it about its axes' x, y and z (the humanoid's own table).
const BoneMuscles kBoneMuscles[kLastBone] = {
    {-1, -1, -1}, {20, 19, 18}, {28, 27, 26}, {22, -1, 21}, {30, -1, 29}, {-1, 24, 23}, {-1, 32, 31}, {2, 1, 0},
    {5, 4, 3},    {8, 7, 6},    {11, 10, 9},  {-1, 35, 34}, {-1, 44, 43}, {38, 37, 36}, {47, 46, 45}, {40, -1, 39},
    {49, -1, 48}, {-1, 42, 41}, {-1, 51, 50}, {-1, -1, 25}, {-1, -1, 33}, {-1, 13, 12}, {-1, 15, 14}, {-1, 17, 16}};

// Relative weights, not shares: they add up to 82.5, and Human's constructor divides by that sum,
// so the hips' 12 becomes about 0.145. Eyes and jaw weigh nothing, so HumanAdjustMass needs no
// entry for them.
const float kDefaultMass[kLastBone] = {12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 24.0f, 1.0f, 4.0f, 0.5f,
                                       0.5f,  2.0f,  2.0f,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f,  0.0f, 0.0f, 0.0f};

// Feet come before hands, because RetargetFrom and RetargetTo tell a foot goal by g <
// kLeftHandGoal. s_HumanGoalInfo lists the goals in the same order.
const int kGoalBones[HumanPose::kGoalCount] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};

// A muscle's angle: its share of the limit on its side (none without a limit range).
float MuscleToAngle(float muscle, float minimum, float maximum)
{
    // An inverted range stands for no range; GetMuscleRange hands out 1 and -1 in the same sense.
    if (maximum < minimum)
        return 0.0f;
    // The two sides scale on their own. With limits -60 and 50, muscle 0.5 gives 25 and muscle
    // -0.5 gives 0.5 * -60 = -30. Values beyond 1 are not clamped and go past the limit.
    return muscle >= 0.0f ? muscle * maximum : -muscle * minimum;
}

// The inverse of MuscleToAngle: with limits -60 and 50, angle 25 gives 0.5 and angle -30 gives 30
// / -60 = -0.5. An angle past its limit reads as more than 1 in size, since nothing is clamped
// here either.
float AngleToMuscle(float angle, float minimum, float maximum)
{
    if (maximum < minimum)
        return 0.0f;
    // A limit of zero on the angle's side would divide by zero, so such a side reads as muscle 0.
    if (angle >= 0.0f)
        return maximum != 0.0f ? angle / maximum : 0.0f;
    return minimum != 0.0f ? -angle / minimum : 0.0f;
}

// Indexes the node array unchecked, so the node must be mapped; NodeAxes further down is the
// variant that accepts a negative node. The pointer reaches into the skeleton's own axes array.
const math::Axes* BoneAxes(const Human& human, int node)
{
    const int axes = human.m_Skeleton.m_Node[size_t(node)].m_AxesId;
    return axes == -1 ? nullptr : &human.m_Skeleton.m_AxesArray[size_t(axes)];
}

Quaternionf Q(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The bone each translation degree of freedom moves, and the bone its offset is measured from.
const int kTDoFBones[HumanPose::kTDoFCount][2] = {
    {kSpine, kHips},         {kChest, kSpine},        {kNeck, kChest},         {kLeftUpperLeg, kHips},
    {kRightUpperLeg, kHips}, {kLeftShoulder, kChest}, {kRightShoulder, kChest}};

// Identity for a node without axes, so that the product with the node's rotation leaves that
// rotation as the frame.
Quaternionf PostQOf(const Human& human, int node)
{
    const math::Axes* axes = BoneAxes(human, node);
    return axes != nullptr ? Q(axes->m_PostQ) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Zero without axes, which leaves a foot's goal on the foot bone itself instead of at its far end.
float LengthOf(const Human& human, int node)
{
    const math::Axes* axes = BoneAxes(human, node);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

// A bone's place seen from its parent bone's axes frame, in the parent's scale.
Vector3f OffsetInFrame(const Human& human, const skeleton::SkeletonPoseX& global, int b, int p)
{
    const animation::xform& parent = global.m_X[size_t(p)];
    // The axes frame is the parent's global rotation times its post rotation. The offset is turned
    // into that frame first and divided by the parent's scale after; RetargetToTDoF multiplies by
    // the scale and then turns back, so the two undo each other.
    const Quaternionf frame = animation::NormalizeFast(parent.q * PostQOf(human, p));
    return Scale(RotateVectorByQuat(Conjugate(frame), global.m_X[size_t(b)].t - parent.t),
                 animation::ReciprocalSafe(parent.s));
}

// x placed in the body transform, its translation scaled by the human's scale first.
animation::xform IntoBody(const animation::xform& body, const math::trsX& x, float scale)
{
    // The human's scale works on the translation alone, before the body's own scale, rotation and
    // translation. A normalised height of 1 on a human of scale 0.95 becomes 0.95 above a body
    // that is itself unscaled and upright.
    animation::xform r;
    r.t = body.t + RotateVectorByQuat(body.q, Scale(body.s, Vector3f(x.t.x, x.t.y, x.t.z) * scale));
    r.q = body.q * Q(x.q);
    r.s = Scale(body.s, Vector3f(x.s.x, x.s.y, x.s.z));
    return r;
}

// Leaves the destination's root and goals alone. RetargetTo writes those itself from transforms it
// has already placed, and copying them here would put unplaced ones in.
void CopyValues(HumanPose& destination, const HumanPose& source)
{
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
    hand::HandPoseCopy(source.m_LeftHandPose, destination.m_LeftHandPose);
    hand::HandPoseCopy(source.m_RightHandPose, destination.m_RightHandPose);
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
        destination.m_TDoFArray[i] = source.m_TDoFArray[i];
}

// An empty skeleton counts as not fitting, so callers that pass this test may index node 0. Poses
// longer than the skeleton are accepted.
bool PosesFit(uint32_t count, std::initializer_list<const skeleton::SkeletonPoseX*> poses)
{
    if (count == 0)
        return false;
    for (const skeleton::SkeletonPoseX* pose : poses)
        if (pose->m_X.size() < count)
            return false;
    return true;
}

// Whether every bone the body's measures and solvers read unchecked has a node.
bool HasRequiredBones(const Human& human)
{
    // An index at or past the node count fails just like a negative one, because callers go on to
    // index the poses with it unchecked.
    for (uint32_t bone = 0; bone < uint32_t(kLastBone); ++bone)
        if (RequiredBone(bone) && (human.m_HumanBoneIndex[bone] < 0 ||
                                   uint32_t(human.m_HumanBoneIndex[bone]) >= human.m_Skeleton.Count()))
            return false;
    return true;
}

animation::xform ScaledTranslation(const math::trsX& x, float scale)
{
    // Rotation and scale pass through unchanged; the human's scale is a unit of length only.
    animation::xform r = skeleton::ToXform(x);
    r.t = r.t * scale;
    return r;
}
} // namespace

namespace
{
// The muscles' names, by index.
const char* const kMuscleNames[kMuscleCount] = {"Spine Front-Back",
                                                "Spine Left-Right",
                                                "Spine Twist Left-Right",
                                                "Chest Front-Back",
                                                "Chest Left-Right",
                                                "Chest Twist Left-Right",
                                                "Neck Nod Down-Up",
                                                "Neck Tilt Left-Right",
                                                "Neck Turn Left-Right",
                                                "Head Nod Down-Up",
                                                "Head Tilt Left-Right",
                                                "Head Turn Left-Right",
                                                "Left Eye Down-Up",
                                                "Left Eye In-Out",
                                                "Right Eye Down-Up",
                                                "Right Eye In-Out",
                                                "Jaw Close",
                                                "Jaw Left-Right",
                                                "Left Upper Leg Front-Back",
                                                "Left Upper Leg In-Out",
                                                "Left Upper Leg Twist In-Out",
                                                "Left Lower Leg Stretch",
                                                "Left Lower Leg Twist In-Out",
                                                "Left Foot Up-Down",
                                                "Left Foot Twist In-Out",
                                                "Left Toes Up-Down",
                                                "Right Upper Leg Front-Back",
                                                "Right Upper Leg In-Out",
                                                "Right Upper Leg Twist In-Out",
                                                "Right Lower Leg Stretch",
                                                "Right Lower Leg Twist In-Out",
                                                "Right Foot Up-Down",
                                                "Right Foot Twist In-Out",
                                                "Right Toes Up-Down",
                                                "Left Shoulder Down-Up",
                                                "Left Shoulder Front-Back",
                                                "Left Arm Down-Up",
                                                "Left Arm Front-Back",
                                                "Left Arm Twist In-Out",
                                                "Left Forearm Stretch",
                                                "Left Forearm Twist In-Out",
                                                "Left Hand Down-Up",
                                                "Left Hand In-Out",
                                                "Right Shoulder Down-Up",
                                                "Right Shoulder Front-Back",
                                                "Right Arm Down-Up",
                                                "Right Arm Front-Back",
                                                "Right Arm Twist In-Out",
                                                "Right Forearm Stretch",
                                                "Right Forearm Twist In-Out",
                                                "Right Hand Down-Up",
                                                "Right Hand In-Out"};

// Gives every body row type 1. ReadsBackItsMuscles treats type 3 as the exception, so the type set
// on a node's axes decides which shortcuts RetargetFrom may take.
math::SetupAxesInfo Row(math::float4 preQ, math::float4 main, math::float4 min, math::float4 max, math::float4 sgn,
                        int force)
{
    math::SetupAxesInfo info;
    info.m_PreQ = preQ;
    info.m_MainAxis = main;
    info.m_Min = min;
    info.m_Max = max;
    info.m_Sgn = sgn;
    info.m_Type = 1;
    info.m_ForceAxis = force;
    return info;
}
// The fourth lane defaults to 0 for axes, limits and signs; the rotation rows pass 1 there
// explicitly.
math::float4 Lanes(float x, float y, float z, float w = 0.0f)
{
    return math::float4(x, y, z, w);
}

// One row per bone: pre rotation, main axis, lower limits, upper limits, signs, forced axis. Apart
// from the hips, which have no muscles, an axis with the range 0 to 0 is exactly one for which
// kBoneMuscles has -1. The left foot, for example, has no x muscle and an x range of 0 to 0. Left
// and right rows share their limits and differ in signs, and for the arms in pre rotation too.
const math::SetupAxesInfo kBodyAxes[kLastBone] = {
    Row(Lanes(0, 0, 0, 1), Lanes(-1, 0, 0), Lanes(-40, -40, -40), Lanes(40, 40, 40), Lanes(1, 1, 1), 0),
    Row(Lanes(-0.268f, 0, 0, 1), Lanes(1, 0, 0), Lanes(-60, -60, -90), Lanes(60, 60, 50), Lanes(1, 1, 1), 0),
    Row(Lanes(-0.268f, 0, 0, 1), Lanes(1, 0, 0), Lanes(-60, -60, -90), Lanes(60, 60, 50), Lanes(-1, -1, 1), 0),
    Row(Lanes(0.839f, 0, 0, 1), Lanes(1, 0, 0), Lanes(-90, 0, -80), Lanes(90, 0, 80), Lanes(1, 1, -1), 0),
    Row(Lanes(0.839f, 0, 0, 1), Lanes(1, 0, 0), Lanes(-90, 0, -80), Lanes(90, 0, 80), Lanes(-1, 1, -1), 0),
    Row(Lanes(0, 0, 0, 1), Lanes(1, 0, 0), Lanes(0, -30, -50), Lanes(0, 30, 50), Lanes(1, 1, 1), -2),
    Row(Lanes(0, 0, 0, 1), Lanes(1, 0, 0), Lanes(0, -30, -50), Lanes(0, 30, 50), Lanes(1, -1, 1), -2),
    Row(Lanes(0, 0, 0, 1), Lanes(-1, 0, 0), Lanes(-40, -40, -40), Lanes(40, 40, 40), Lanes(1, 1, 1), 0),
    Row(Lanes(0, 0, 0, 1), Lanes(-1, 0, 0), Lanes(-40, -40, -40), Lanes(40, 40, 40), Lanes(1, 1, 1), 0),
    Row(Lanes(0, 0, 0, 1), Lanes(-1, 0, 0), Lanes(-40, -40, -40), Lanes(40, 40, 40), Lanes(1, 1, 1), 0),
    Row(Lanes(0, 0, 0, 1), Lanes(-1, 0, 0), Lanes(-40, -40, -40), Lanes(40, 40, 40), Lanes(1, 1, 1), 2),
    Row(Lanes(0, 0, 0, 1), Lanes(0, 0, 1), Lanes(0, -15, -15), Lanes(0, 15, 30), Lanes(1, 1, -1), 0),
    Row(Lanes(0, 0, 0, 1), Lanes(0, 0, 1), Lanes(0, -15, -15), Lanes(0, 15, 30), Lanes(1, 1, 1), 0),
    Row(Lanes(0, 0.268f, 0.364f, 1), Lanes(0, 0, 1), Lanes(-90, -100, -60), Lanes(90, 100, 100), Lanes(1, 1, -1), 0),
    Row(Lanes(0, -0.268f, -0.364f, 1), Lanes(0, 0, 1), Lanes(-90, -100, -60), Lanes(90, 100, 100), Lanes(-1, 1, 1), 0),
    Row(Lanes(0, 0.839f, 0, 1), Lanes(0, 1, 0), Lanes(-90, 0, -80), Lanes(90, 0, 80), Lanes(1, 1, -1), 0),
    Row(Lanes(0, -0.839f, 0, 1), Lanes(0, 1, 0), Lanes(-90, 0, -80), Lanes(90, 0, 80), Lanes(-1, 1, 1), 0),
    Row(Lanes(0, 0, 0, 1), Lanes(0, 0, 1), Lanes(0, -40, -80), Lanes(0, 40, 80), Lanes(1, 1, -1), 0),
    Row(Lanes(0, 0, 0, 1), Lanes(0, 0, 1), Lanes(0, -40, -80), Lanes(0, 40, 80), Lanes(1, 1, 1), 0),
    Row(Lanes(0, 0, 0, 1), Lanes(1, 0, 0), Lanes(0, 0, -50), Lanes(0, 0, 50), Lanes(1, 1, 1), 3),
    Row(Lanes(0, 0, 0, 1), Lanes(1, 0, 0), Lanes(0, 0, -50), Lanes(0, 0, 50), Lanes(1, 1, 1), 3),
    Row(Lanes(0, 0, 0, 1), Lanes(1, 0, 0), Lanes(0, -20, -10), Lanes(0, 20, 15), Lanes(1, 1, -1), 3),
    Row(Lanes(0, 0, 0, 1), Lanes(1, 0, 0), Lanes(0, -20, -10), Lanes(0, 20, 15), Lanes(1, -1, -1), 3),
    Row(Lanes(0.09f, 0, 0, 1), Lanes(1, 0, 0), Lanes(0, -10, -10), Lanes(0, 10, 10), Lanes(1, 1, -1), 3)};

// Per bone the bones whose node gives its length (the first present one) and the factor each gives;
// a foot's factor is minus its height, marked by kFootHeight.
constexpr float kFootHeight = 1e30f;
// The list in bones ends at the first -1, and factors runs parallel to it. When no listed bone is
// mapped, factors[0] is used with no child node: an eye, which lists none, gets 0.1. A head
// without a neck but with a chest takes the chest and -0.5.
struct LengthReference
{
    int bones[3];
    float factors[3];
};
const LengthReference kLengthReference[kLastBone] = {{{kSpine, -1, -1}, {1, 1, 1}},
                                                     {{kLeftLowerLeg, -1, -1}, {1, 1, 1}},
                                                     {{kRightLowerLeg, -1, -1}, {1, 1, 1}},
                                                     {{kLeftFoot, -1, -1}, {1, 1, 1}},
                                                     {{kRightFoot, -1, -1}, {1, 1, 1}},
                                                     {{-1, -1, -1}, {kFootHeight, 1, 1}},
                                                     {{-1, -1, -1}, {kFootHeight, 1, 1}},
                                                     {{kChest, kNeck, kHead}, {1, 1, 1}},
                                                     {{kNeck, kHead, -1}, {1, 1, 1}},
                                                     {{kHead, -1, -1}, {1, 1, 1}},
                                                     {{kNeck, kChest, kSpine}, {-1, -0.5f, -0.25f}},
                                                     {{kLeftUpperArm, -1, -1}, {1, 1, 1}},
                                                     {{kRightUpperArm, -1, -1}, {1, 1, 1}},
                                                     {{kLeftLowerArm, -1, -1}, {1, 1, 1}},
                                                     {{kRightLowerArm, -1, -1}, {1, 1, 1}},
                                                     {{kLeftHand, -1, -1}, {1, 1, 1}},
                                                     {{kRightHand, -1, -1}, {1, 1, 1}},
                                                     {{kLeftLowerArm, -1, -1}, {-0.5f, 1, 1}},
                                                     {{kRightLowerArm, -1, -1}, {-0.5f, 1, 1}},
                                                     {{kLeftFoot, -1, -1}, {0.5f, 1, 1}},
                                                     {{kRightFoot, -1, -1}, {0.5f, 1, 1}},
                                                     {{-1, -1, -1}, {0.1f, 1, 1}},
                                                     {{-1, -1, -1}, {0.1f, 1, 1}},
                                                     {{-1, -1, -1}, {0.1f, 1, 1}}};

// These two arrays hold the same pairs as kTDoFBones and serve the public lookups BoneFromTDoF and
// BoneParentFromTDoF, while the retargeting loops read kTDoFBones. A changed pair has to be
// changed in both places.
const int kTDoFParents[kTDoFCount] = {kHips, kSpine, kChest, kHips, kHips, kChest, kChest};
const int kTDoFBone[kTDoFCount] = {kSpine, kChest, kNeck, kLeftUpperLeg, kRightUpperLeg, kLeftShoulder, kRightShoulder};

int NodeOf(const Human& human, int bone)
{
    return human.m_HumanBoneIndex[bone];
}

// Accepts a negative node, so the result of NodeOf can be passed straight in for a bone that is
// not mapped.
const math::Axes* NodeAxes(const Human& human, int node)
{
    if (node < 0)
        return nullptr;
    const int axes = human.m_Skeleton.m_Node[size_t(node)].m_AxesId;
    return axes < 0 ? nullptr : &human.m_Skeleton.m_AxesArray[size_t(axes)];
}

// The bones whose rotations RetargetFrom changes after it reads the muscles the first time: the
// limbs it turns to reach (the tops), the end bones it turns as the input has them, the twists it
// moves (the middles and ends).
bool TurnedAfterTheMuscles(int bone)
{
    // The list must cover each bone that steps 9 to 11 of RetargetFrom turn. One left out would
    // keep the muscles read before the turn, and step 13 would put its earlier rotation back.
    switch (bone)
    {
    case kLeftUpperLeg:
    case kRightUpperLeg:
    case kLeftLowerLeg:
    case kRightLowerLeg:
    case kLeftFoot:
    case kRightFoot:
    case kHead:
    case kLeftUpperArm:
    case kRightUpperArm:
    case kLeftLowerArm:
    case kRightLowerArm:
    case kLeftHand:
    case kRightHand:
        return true;
    default:
        return false;
    }
}

// The most nodes the body's partial walks below mark on the stack; a larger skeleton is walked whole.
constexpr uint32_t kMarkedNodes = 1024;

// The global form of the nodes the body's measures and limb steps read: every mapped body bone and
// the nodes above it. Nodes below none of them (the fingers) keep what global held.
void ComputeBodyGlobal(const Human& human, const skeleton::SkeletonPoseX& local, skeleton::SkeletonPoseX& global)
{
    const skeleton::Skeleton& sk = human.m_Skeleton;
    const uint32_t count = sk.Count();
    // Walking the whole skeleton gives the same values for the needed nodes and merely costs more,
    // so the limit on the stack arrays does not change the body's result.
    if (count > kMarkedNodes)
    {
        skeleton::SkeletonPoseComputeGlobal(sk, local, global);
        return;
    }
    bool needed[kMarkedNodes];
    for (uint32_t n = 0; n < count; ++n)
        needed[n] = false;
    // Parents precede their children (the reader makes sure of it), so each walk up ends.
    for (int bone = 0; bone < kLastBone; ++bone)
        for (int n = human.m_HumanBoneIndex[bone]; n >= 0 && uint32_t(n) < count && !needed[n];
             n = sk.m_Node[size_t(n)].m_ParentId)
            needed[n] = true;
    // Rising order is enough: a parent has a lower index than its child, and the walk above marked
    // it too, so its global transform is ready when the child is composed.
    for (uint32_t n = 0; n < count; ++n)
    {
        if (!needed[n])
            continue;
        const int parent = sk.m_Node[n].m_ParentId;
        global.m_X[n] = parent == -1 ? local.m_X[n] : animation::Compose(global.m_X[size_t(parent)], local.m_X[n]);
    }
}

// Whether muscles read from the node's rotation and applied read back as themselves (to rounding):
// so for every axes type but 3, whose application takes the values as angles while the reading
// divides them by the limits.
bool ReadsBackItsMuscles(const Human& human, int node)
{
    const math::Axes* axes = NodeAxes(human, node);
    return axes == nullptr || axes->m_Type != 3;
}

bool HandReadsBackItsMuscles(const Human& human, const hand::Hand& hand)
{
    // One finger that does not read back makes the whole hand count as such, since RetargetFrom
    // reads and applies a hand as a whole.
    for (const int node : hand.m_HandBoneIndex)
        if (node >= 0 && !ReadsBackItsMuscles(human, node))
            return false;
    return true;
}

// How RetargetFrom may spare itself muscle steps on this human. again[b]: bone b is read again
// after the limb steps and applied again on the default pose (the bones those steps turn, and
// bones whose muscles do not read back); every other bone keeps the muscles and the rotation of
// its first pass. unread[b]: a bone of the second kind below which no body bone hangs (the toes,
// eyes and jaw), whose rotation no later step reads, so it is never applied. Returns whether the
// shortcuts hold at all: they need every body bone and present finger on a node of its own (so
// that applying one bone leaves every other bone as it was) and a skeleton small enough to mark;
// otherwise every bone takes every step (again all set, unread none).
bool PlanMuscleSteps(const Human& human, bool (&again)[kLastBone], bool (&unread)[kLastBone])
{
    // The cautious answer is filled in first, so that each early return below leaves both arrays
    // usable and every bone taking every step.
    for (int b = 0; b < kLastBone; ++b)
    {
        again[b] = true;
        unread[b] = false;
    }
    const skeleton::Skeleton& sk = human.m_Skeleton;
    const uint32_t count = sk.Count();
    if (count > kMarkedNodes)
        return false;
    bool taken[kMarkedNodes], above[kMarkedNodes];
    for (uint32_t n = 0; n < count; ++n)
        taken[n] = above[n] = false;
    // Claims a node for one bone. An absent bone passes, while an index out of range or a node
    // already claimed fails: if two bones both name node 12, the second claim returns false and
    // the shortcuts are off.
    const auto take = [&](int node)
    {
        if (node < 0)
            return true;
        if (uint32_t(node) >= count || taken[node])
            return false;
        taken[node] = true;
        return true;
    };
    for (int bone = 0; bone < kLastBone; ++bone)
        if (!take(human.m_HumanBoneIndex[bone]))
            return false;
    if (human.m_HasLeftHand)
        for (const int node : human.m_LeftHand.m_HandBoneIndex)
            if (!take(node))
                return false;
    if (human.m_HasRightHand)
        for (const int node : human.m_RightHand.m_HandBoneIndex)
            if (!take(node))
                return false;
    // The nodes above some body bone (parents precede their children, so each walk up ends).
    for (int bone = 0; bone < kLastBone; ++bone)
    {
        // The walk starts at the parent, so a bone does not mark its own node. It may stop at a
        // marked node, because everything above that one was marked by an earlier walk.
        const int node = human.m_HumanBoneIndex[bone];
        for (int n = node >= 0 ? sk.m_Node[size_t(node)].m_ParentId : -1; n >= 0 && !above[n];
             n = sk.m_Node[size_t(n)].m_ParentId)
            above[n] = true;
    }
    // A finger that a body bone hangs below would move it: no finger may be left unapplied then.
    for (const bool left : {true, false})
        if (left ? human.m_HasLeftHand : human.m_HasRightHand)
            for (const int node : (left ? human.m_LeftHand : human.m_RightHand).m_HandBoneIndex)
                if (node >= 0 && above[node])
                    return false;
    // The hips are left at again = true; they have no muscles and the muscle loops of RetargetFrom
    // start at bone 1, so their entry is not used.
    for (int b = 1; b < kLastBone; ++b)
    {
        const int node = human.m_HumanBoneIndex[b];
        // Three outcomes for a mapped bone. An upper arm is read again because it is turned later.
        // A chest with a mapped bone below it and axes of type 1 keeps its first-pass rotation.
        // Toes with such axes and no body bone below are unread.
        again[b] = TurnedAfterTheMuscles(b) || (node >= 0 && !ReadsBackItsMuscles(human, node));
        unread[b] = !again[b] && node >= 0 && !above[node];
    }
    return true;
}

// The rotation of the frame with columns x, y, z (largest diagonal first), normalised.
Quaternionf FrameRotation(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // Each branch puts on the diagonal a sum that is at least 1 for an orthonormal frame, so the
    // normalisation does not divide by something near zero. The identity frame gives (0, 0, 0, 4)
    // and so no turn. A half turn about y, with x.x = -1, y.y = 1 and z.z = -1, takes the third
    // branch and gives (0, 4, 0, 0).
    Quaternionf q;
    if (x.x >= 0.0f)
        q = y.y + z.z >= 0.0f ? Quaternionf(y.z - z.y, z.x - x.z, x.y - y.x, 1.0f + x.x + y.y + z.z)
                              : Quaternionf(1.0f + x.x - y.y - z.z, x.y + y.x, z.x + x.z, y.z - z.y);
    else
        q = y.y - z.z >= 0.0f ? Quaternionf(x.y + y.x, 1.0f - x.x + y.y - z.z, y.z + z.y, z.x - x.z)
                              : Quaternionf(z.x + x.z, y.z + z.y, 1.0f - x.x - y.y + z.z, x.y - y.x);
    return animation::NormalizeFast(q);
}
} // namespace

// Indexed by goal. In each row the goal's bone is also the limb's end bone, and the upper and
// middle bones come between them.
const HumanGoalInfo s_HumanGoalInfo[4] = {{kLeftFoot, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                          {kRightFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                          {kLeftHand, kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                          {kRightHand, kRightUpperArm, kRightLowerArm, kRightHand}};

// Bits 0 to 7, 10 and 13 to 18 of the mask are set: hips, legs, feet, spine, head, upper arms,
// forearms and hands. Chest, neck, shoulders, toes, eyes and jaw may be absent, so code that reads
// those has to test for them, whereas the required ones are read unchecked once HasRequiredBones
// holds.
bool RequiredBone(uint32_t bone)
{
    return bone < uint32_t(kLastBone) && ((0x7E4FFu >> bone) & 1u) != 0;
}

// Returns null past the last muscle, unlike BoneName, which returns an empty string for a bad
// index.
const char* MuscleName(uint32_t muscle)
{
    return muscle < uint32_t(kMuscleCount) ? kMuscleNames[muscle] : nullptr;
}

// Gives the raw table weight; the normalised share is in the human's m_HumanBoneMass.
float HumanBoneDefaultMass(int bone)
{
    return bone >= 0 && bone < kLastBone ? kDefaultMass[bone] : 0.0f;
}

int MuscleFromBone(int bone, int dof)
{
    // The casts turn negative arguments into large numbers, so one comparison covers both ends.
    // The result is -1 for an axis without a muscle as well as for a bad argument.
    if (uint32_t(bone) >= uint32_t(kLastBone) || uint32_t(dof) > 2u)
        return -1;
    const BoneMuscles& m = kBoneMuscles[bone];
    return dof == 0 ? m.x : (dof == 1 ? m.y : m.z);
}

// Searches the bone table backwards: muscle 23 is found as the z entry of bone 5, the left foot.
int BoneFromMuscle(int muscle)
{
    // The range test on the muscle is needed in the condition, since a search for -1 would
    // otherwise match the first empty entry, which belongs to the hips.
    for (int b = 0; b < kLastBone && muscle >= 0 && muscle < kMuscleCount; ++b)
        for (int d = 0; d < 3; ++d)
            if (MuscleFromBone(b, d) == muscle)
                return b;
    return -1;
}

// Gives the axis that goes with BoneFromMuscle's bone: 0, 1 or 2 for x, y or z. Muscle 23 gives 2,
// and an unknown muscle gives -1.
int DoF2BoneDoFIndex(int muscle)
{
    const int bone = BoneFromMuscle(muscle);
    for (int d = 0; d < 3 && bone != -1; ++d)
        if (MuscleFromBone(bone, d) == muscle)
            return d;
    return -1;
}

int BoneFromTDoF(int tdof)
{
    return tdof >= 0 && tdof < kTDoFCount ? kTDoFBone[tdof] : -1;
}

int BoneParentFromTDoF(int tdof)
{
    return tdof >= 0 && tdof < kTDoFCount ? kTDoFParents[tdof] : -1;
}

const math::SetupAxesInfo& GetAxeInfo(uint32_t bone)
{
    // A reference has to refer to something, so an index out of range falls back to the hips' row;
    // a caller cannot tell this from a real request for the hips.
    return kBodyAxes[bone < uint32_t(kLastBone) ? bone : 0];
}

animation::HumanPartMask FullBodyMask()
{
    return animation::HumanPartMask::FullBody();
}

bool MaskHasLeftFootGoal(const animation::HumanPartMask& mask)
{
    return mask.Has(animation::HumanPartMask::kLeftFootGoal);
}

bool MaskHasRightFootGoal(const animation::HumanPartMask& mask)
{
    return mask.Has(animation::HumanPartMask::kRightFootGoal);
}

void DestroyHuman(memory::Allocator& allocator, Human& human)
{
    // Only what CreateHuman allocated for this human goes back to the allocator, which must be the
    // one that was passed there. CreateHuman also calls this on a half-built human, hence the null
    // tests.
    if (human.m_Handles.data() != nullptr)
        allocator.Deallocate(human.m_Handles.data());
    if (human.m_ColliderArray.data() != nullptr)
        allocator.Deallocate(human.m_ColliderArray.data());
    // The reference pose is the human's own copy (CreateHuman made it); the skeleton is shared.
    skeleton::DestroySkeletonPose(allocator, human.m_SkeletonPose);
    // The arrays are emptied once their memory is gone, so the human does not go on offering
    // handles and colliders that no longer exist.
    human.m_Handles.clear();
    human.m_ColliderArray.clear();
}

Vector3f HumanComputeBoneMassCenter(const Human& human, const skeleton::SkeletonPoseX& global, int bone)
{
    // Reads the position without a test, so the caller may ask only for a bone that is mapped and
    // whose partner bones in the matching case are mapped or required.
    const auto p = [&](int b) { return global.m_X[size_t(NodeOf(human, b))].t; };
    const auto has = [&](int b) { return NodeOf(human, b) >= 0; };
    switch (bone)
    {
    case kHips:
        return (p(kLeftUpperLeg) + p(kRightUpperLeg) + p(kSpine)) / 3.0f;
    case kLeftUpperLeg:
        return (p(kLeftUpperLeg) + p(kLeftLowerLeg)) * 0.5f;
    case kRightUpperLeg:
        return (p(kRightUpperLeg) + p(kRightLowerLeg)) * 0.5f;
    case kLeftLowerLeg:
        return (p(kLeftLowerLeg) + p(kLeftFoot)) * 0.5f;
    case kRightLowerLeg:
        return (p(kRightLowerLeg) + p(kRightFoot)) * 0.5f;
    case kSpine:
        // Without a chest the spine stands for the whole trunk: a tenth of its own position and
        // 0.45 of each upper arm, which add up to 1 and put the centre near the shoulder line.
        return has(kChest) ? (p(kSpine) + p(kChest)) * 0.5f
                           : p(kSpine) * 0.1f + (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f;
    case kChest:
        // One missing bone among neck and shoulders is enough to switch to the upper arms, which
        // are required; the divisor drops from 4 to 3 with the number of points.
        return has(kNeck) && has(kLeftShoulder) && has(kRightShoulder)
                   ? (p(kChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) / 4.0f
                   : (p(kChest) + p(kLeftUpperArm) + p(kRightUpperArm)) / 3.0f;
    case kNeck:
        return (p(kNeck) + p(kHead)) * 0.5f;
    case kLeftShoulder:
        return (p(kLeftShoulder) + p(kLeftUpperArm)) * 0.5f;
    case kRightShoulder:
        return (p(kRightShoulder) + p(kRightUpperArm)) * 0.5f;
    case kLeftUpperArm:
        return (p(kLeftUpperArm) + p(kLeftLowerArm)) * 0.5f;
    case kRightUpperArm:
        return (p(kRightUpperArm) + p(kRightLowerArm)) * 0.5f;
    // The left fore-arm's centre is taken from the upper arm, as the body's table has it.
    case kLeftLowerArm:
        return (p(kLeftUpperArm) + p(kLeftHand)) * 0.5f;
    case kRightLowerArm:
        return (p(kRightLowerArm) + p(kRightHand)) * 0.5f;
    // End bones such as feet, hands, head and toes have no further bone to average with, so their
    // centre is the node itself.
    default:
        return p(bone);
    }
}

// Derives the body's facing from positions alone, so bone rotations and axis conventions play no
// part. It needs both upper arms and both upper legs mapped.
Quaternionf HumanComputeOrientation(const Human& human, const skeleton::SkeletonPoseX& global)
{
    const auto p = [&](int b) { return global.m_X[size_t(NodeOf(human, b))].t; };
    // Up runs from the middle of the upper legs to the middle of the upper arms.
    const Vector3f up =
        Normalize((p(kLeftUpperArm) + p(kRightUpperArm)) * 0.5f - (p(kLeftUpperLeg) + p(kRightUpperLeg)) * 0.5f);
    // Adding the shoulder and hip lines averages a twist between them, each weighted by its width.
    const Vector3f right = Normalize((p(kRightUpperArm) - p(kLeftUpperArm)) + (p(kRightUpperLeg) - p(kLeftUpperLeg)));
    // The right vector need not be square to up, so forward is built from both and the side vector
    // is then rebuilt from up and forward. With up (0, 1, 0) and right (1, 0, 0), forward is (0,
    // 0, 1) and side is (1, 0, 0) again.
    const Vector3f forward = Cross(right, up);
    const Vector3f side = Cross(up, forward);
    const Quaternionf q = FrameRotation(side, up, forward);
    // The root rotation stored at setup is divided out, so the result tells how the body has
    // turned since the pose the axes were set up in.
    const math::float4& root = human.m_RootX.q;
    return animation::NormalizeFast(q * Conjugate(Quaternionf(root.x, root.y, root.z, root.w)));
}

// Returns a copy, and default axes for a bad bone, an unmapped one or a node without axes.
math::Axes GetAxes(const Human& human, int bone)
{
    if (bone < 0 || bone >= kLastBone)
        return math::Axes();
    const math::Axes* axes = NodeAxes(human, NodeOf(human, bone));
    return axes != nullptr ? *axes : math::Axes();
}

// Bones are matched by number, not by node, so the two skeletons may be laid out differently. A
// bone that lacks axes on either side is skipped. The write goes into the destination's skeleton,
// which DestroyHuman treats as shared, so other humans on that skeleton are affected as well.
void HumanCopyAxes(const Human& source, Human& destination)
{
    for (int b = 0; b < kLastBone; ++b)
    {
        const math::Axes* from = NodeAxes(source, NodeOf(source, b));
        const int to = NodeOf(destination, b);
        if (from == nullptr || to < 0)
            continue;
        const int id = destination.m_Skeleton.m_Node[size_t(to)].m_AxesId;
        if (id >= 0)
            destination.m_Skeleton.m_AxesArray[size_t(id)] = *from;
    }
}

void GetMuscleRange(const Human& human, int muscle, float& min, float& max)
{
    // The inverted range 1 to -1 is what the caller sees for a muscle that is unknown or whose
    // bone is unmapped or has no axes.
    min = 1.0f;
    max = -1.0f;
    const int bone = BoneFromMuscle(muscle);
    if (bone == -1)
        return;
    const math::Axes* axes = NodeAxes(human, NodeOf(human, bone));
    if (axes == nullptr)
        return;
    const int k = DoF2BoneDoFIndex(muscle);
    const math::float3& lo = axes->m_Limit.m_Min;
    const math::float3& hi = axes->m_Limit.m_Max;
    min = k == 0 ? lo.x : (k == 1 ? lo.y : lo.z);
    max = k == 0 ? hi.x : (k == 1 ? hi.y : hi.z);
}

// Takes a node's rotation into its axes frame. RemoveAxis undoes it by multiplying with the
// conjugate; for a node without axes both hand the rotation back as it came.
Quaternionf AddAxis(const Human& human, int node, const Quaternionf& q)
{
    const math::Axes* axes = NodeAxes(human, node);
    return axes != nullptr ? animation::NormalizeFast(q * Q(axes->m_PostQ)) : q;
}

Quaternionf RemoveAxis(const Human& human, int node, const Quaternionf& q)
{
    const math::Axes* axes = NodeAxes(human, node);
    return axes != nullptr ? animation::NormalizeFast(q * Conjugate(Q(axes->m_PostQ))) : q;
}

// Gives the handle's place relative to its parent bone, expressed in that bone's axes frame at
// rest. The handle index and the bone's mapping are taken as valid.
math::trsX NormalizedHandleX(const Human& human, int handle)
{
    const Handle& h = human.m_Handles[size_t(handle)];
    const int node = NodeOf(human, int(h.m_ParentHumanIndex));
    const animation::xform bone = skeleton::ToXform(human.m_SkeletonPose.m_X[size_t(node)]);
    const math::Axes* axes = NodeAxes(human, node);
    const Quaternionf frame =
        animation::NormalizeFast(bone.q * (axes != nullptr ? Q(axes->m_PostQ) : Quaternionf(0, 0, 0, 1)));
    const animation::xform carried = animation::Compose(bone, skeleton::ToXform(h.m_X));
    animation::xform r;
    // Subtracting the bone's translation after composing leaves the handle's offset with the
    // bone's scale still in it; the offset is then turned into the axes frame. The human's scale
    // is not applied here.
    r.t = RotateVectorByQuat(Conjugate(frame), carried.t - bone.t);
    r.q = Conjugate(frame) * carried.q;
    r.s = carried.s;
    return skeleton::ToTrsX(r);
}

// Hands the muscles of unmapped bones to a mapped neighbour, so that the motion is not lost on a
// simpler skeleton. It changes the pose in place.
void HumanPoseAdjustForMissingBones(const Human& human, HumanPose& pose)
{
    float* m = pose.m_DoFArray;
    // The source is zeroed after it is added, so a second call on the same pose adds nothing. With
    // spine 0.2, chest 0.5 and share 1, the spine becomes 0.7 and the chest 0. The sum is not
    // clamped.
    const auto fold = [m](int to, int from, float share)
    {
        m[to] += share * m[from];
        m[from] = 0.0f;
    };
    // Muscles 6 to 8 belong to the neck and go axis by axis to the head's 9 to 11.
    if (NodeOf(human, kNeck) < 0)
        for (int i = 0; i < 3; ++i)
            fold(9 + i, 6 + i, 1.0f);
    if (NodeOf(human, kChest) < 0)
        for (int i = 0; i < 3; ++i)
            fold(0 + i, 3 + i, 1.0f);
    // A shoulder's muscles count for less on the upper arm, so only a share goes over: left
    // shoulder muscle 34 at 1 adds 0.15 to arm muscle 36.
    if (NodeOf(human, kLeftShoulder) < 0)
    {
        fold(36, 34, 0.15f);
        fold(37, 35, 0.28125f);
    }
    if (NodeOf(human, kRightShoulder) < 0)
    {
        fold(45, 43, 0.15f);
        fold(46, 44, 0.28125f);
    }
}

void Human2SkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPoseX& local, int bone)
{
    const int node = NodeOf(human, bone);
    if (node < 0)
        return;
    const BoneMuscles& m = kBoneMuscles[bone];
    // An axis without a muscle is set to 0, so applying a bone overwrites whatever that axis held
    // in the local pose.
    const auto value = [&](int muscle) { return muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f; };
    skeleton::SkeletonSetDoF(human.m_Skeleton, local, Vector3f(value(m.x), value(m.y), value(m.z)), node);
}

void Human2SkeletonPose(const Human& human, const HumanPose& pose, skeleton::SkeletonPoseX& local)
{
    // Starts at 1 because the hips have no muscles. Their transform stays as the caller left it,
    // and RetargetTo relies on this when it applies the limbs after placing the hips.
    for (int b = 1; b < kLastBone; ++b)
        Human2SkeletonPose(human, pose, local, b);
    if (human.m_HasLeftHand)
        hand::Hand2SkeletonPose(human.m_LeftHand, human.m_Skeleton, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand)
        hand::Hand2SkeletonPose(human.m_RightHand, human.m_Skeleton, pose.m_RightHandPose, local);
}

void Skeleton2HumanPose(const Human& human, const skeleton::SkeletonPoseX& local, HumanPose& pose, int bone)
{
    const int node = NodeOf(human, bone);
    // An unmapped bone leaves its muscles in the pose as they were, neither zeroed nor marked.
    if (node < 0)
        return;
    const BoneMuscles& m = kBoneMuscles[bone];
    // Only the axes the bone has muscles on are worked out.
    const uint32_t wanted =
        (m.x >= 0 ? skeleton::kDoFX : 0u) | (m.y >= 0 ? skeleton::kDoFY : 0u) | (m.z >= 0 ? skeleton::kDoFZ : 0u);
    const Vector3f v = skeleton::SkeletonGetDoF(human.m_Skeleton, local, node, wanted);
    // Only muscles that exist are written. A foot, with y and z muscles, asks for those two axes
    // and stores those two values.
    if (m.x >= 0)
        pose.m_DoFArray[m.x] = v.x;
    if (m.y >= 0)
        pose.m_DoFArray[m.y] = v.y;
    if (m.z >= 0)
        pose.m_DoFArray[m.z] = v.z;
}

void Skeleton2HumanPose(const Human& human, const skeleton::SkeletonPoseX& local, HumanPose& pose)
{
    for (int b = 1; b < kLastBone; ++b)
        Skeleton2HumanPose(human, local, pose, b);
    if (human.m_HasLeftHand)
        hand::Skeleton2HandPose(human.m_LeftHand, human.m_Skeleton, local, pose.m_LeftHandPose, 0.0f);
    if (human.m_HasRightHand)
        hand::Skeleton2HandPose(human.m_RightHand, human.m_Skeleton, local, pose.m_RightHandPose, 0.0f);
}

const char* BoneName(int bone)
{
    return bone >= 0 && bone < kLastBone ? kBoneNames[bone] : "";
}

int GoalBone(int goal)
{
    return goal >= 0 && goal < HumanPose::kGoalCount ? kGoalBones[goal] : -1;
}

BoneMuscles BoneMuscleIndices(int bone)
{
    return bone >= 0 && bone < kLastBone ? kBoneMuscles[bone] : BoneMuscles{-1, -1, -1};
}

// A new human has no bones or colliders mapped, and its mass shares add up to 1. HumanAdjustMass
// moves shares between bones later and keeps that sum.
Human::Human()
{
    float sum = 0.0f;
    for (float mass : kDefaultMass)
        sum += mass;
    for (int i = 0; i < kLastBone; ++i)
    {
        m_HumanBoneIndex[i] = -1;
        m_ColliderIndex[i] = -1;
        m_HumanBoneMass[i] = kDefaultMass[i] / sum;
    }
}

// Takes the skeleton as a shared view and copies the pose. Bone indices, scale and axes are not
// set here: the mapping has to be filled in before HumanSetupAxes can measure anything.
Human CreateHuman(memory::Allocator& allocator, const skeleton::Skeleton& skeleton, const skeleton::SkeletonPoseX& pose,
                  uint32_t handleCount, uint32_t colliderCount)
{
    Human human;
    human.m_Skeleton = skeleton;
    // The resizes run from left to right and stop at the first failure, so a failed call may leave
    // some arrays allocated and others empty. The caller then gets a default human with nothing
    // mapped.
    if (!human.m_SkeletonPose.m_X.Resize(allocator, skeleton.Count()) ||
        !human.m_Handles.Resize(allocator, handleCount) || !human.m_ColliderArray.Resize(allocator, colliderCount))
    {
        // The arrays already made go back with the refusal.
        DestroyHuman(allocator, human);
        return Human();
    }
    // Copies as many nodes as both sides have, so a short pose is not read past its end.
    for (size_t i = 0; i < pose.m_X.size() && i < skeleton.Count(); ++i)
        human.m_SkeletonPose.m_X[i] = skeleton::ToTrsX(pose.m_X[i]);
    return human;
}

void HumanAdjustMass(Human& human)
{
    float* mass = human.m_HumanBoneMass;
    const auto give = [&](int from, int to)
    {
        if (human.m_HumanBoneIndex[from] < 0)
        {
            mass[to] += mass[from];
            mass[from] = 0.0f;
        }
    };
    // Neck and shoulders go first so that their mass moves on when the chest is missing too.
    // Without neck and chest, in table weights, the chest becomes 24 + 1 = 25 and the spine then
    // 2.5 + 25 = 27.5. Run the other way round, the neck's 1 would stay on a chest that does not
    // exist.
    give(kNeck, kChest);
    give(kLeftShoulder, kChest);
    give(kRightShoulder, kChest);
    give(kChest, kSpine);
    give(kLeftToes, kLeftFoot);
    give(kRightToes, kRightFoot);
}

// Expects the bone mapping to be complete and global to hold the pose the human is to be measured
// in. With an empty skeleton or a short pose it changes nothing.
void HumanSetupAxes(Human& human, const skeleton::SkeletonPoseX& global)
{
    const uint32_t count = human.m_Skeleton.Count();
    if (count == 0 || global.m_X.size() < count)
        return;
    // HumanComputeOrientation divides out the stored root rotation, so a root left from an earlier
    // setup has to be cleared before the body is measured again.
    human.m_RootX = math::trsX();
    // The body's measures read the required bones unchecked; a human without one keeps the identity
    // root and a unit scale (the avatar's validation refuses it).
    const bool whole = HasRequiredBones(human);
    if (whole)
        human.m_RootX = HumanComputeRootXform(human, global);
    // The scale is the height of the body root in this pose. With the root at 0.95 the scale is
    // 0.95, and a normalised root height of 1 then means this human's own standing height.
    human.m_Scale = whole ? human.m_RootX.t.y : 1.0f;

    skeleton::SkeletonPoseX local = skeleton::CreateSkeletonPose(human.m_Skeleton);
    // The pose the axes are set up in becomes the rest pose, replacing what CreateHuman copied.
    // Axes and rest pose must come from the same pose, since RetargetFrom and RetargetTo play
    // muscles set up here on that rest pose.
    skeleton::SkeletonPoseComputeLocal(human.m_Skeleton, global, local);
    for (size_t i = 0; i < human.m_SkeletonPose.m_X.size() && i < local.m_X.size(); ++i)
        human.m_SkeletonPose.m_X[i] = skeleton::ToTrsX(local.m_X[i]);

    for (int b = 0; b < kLastBone; ++b)
    {
        const int node = NodeOf(human, b);
        if (node < 0)
            continue;
        const LengthReference& reference = kLengthReference[b];
        int child = -1;
        float factor = reference.factors[0];
        // The first mapped bone wins and takes its own factor along. A spine without a chest but
        // with a neck is measured to the neck.
        for (int k = 0; k < 3 && reference.bones[k] != -1; ++k)
            if (NodeOf(human, reference.bones[k]) >= 0)
            {
                child = NodeOf(human, reference.bones[k]);
                factor = reference.factors[k];
                break;
            }
        // The marker is copied here, not calculated, so the exact comparison holds. A foot whose
        // node lies 0.08 above the ground gets the factor -0.08 and no child.
        if (factor == kFootHeight)
            factor = -global.m_X[size_t(node)].t.y;
        skeleton::SetupAxes(human.m_Skeleton, global, kBodyAxes[b], node, child, true, factor);
    }
}

namespace
{
// What a collider's extents and offsets are measured in: its bone's axes length, the hip width or
// the shoulder width; kColliderKeeps leaves the value the collider held.
enum ColliderBasis
{
    kColliderKeeps,
    kColliderBoneLength,
    kColliderHipWidth,
    kColliderShoulderWidth
};
// A value given as a factor of some body measure, so one table fits bodies of different size:
// 0.175 of a bone 0.4 long is 0.07.
struct ColliderSize
{
    float factor;
    ColliderBasis basis;
};
// The collider of one bone: its extents along x, y and z, the y offset of its centre, a motion
// setting per axis and the joint limits. The limits count only when limited is set.
struct ColliderRow
{
    uint32_t type;
    ColliderSize sx, sy, sz, ty;
    uint32_t motion[3];
    bool limited;
    float limits[4]; // min x, max x, max y, max z in degrees
};
constexpr ColliderSize kBoneSize{1.0f, kColliderBoneLength}, kKeptSize{0.0f, kColliderKeeps};
// The constexpr helpers build a row and then derive variants from copies of it, so a row in the
// table states only what differs from the bone-length default in x and the kept offset in y.
constexpr ColliderRow ColliderShape(uint32_t type, ColliderSize sy, ColliderSize sz, uint32_t my, float minX,
                                    float maxX, float maxY, float maxZ)
{
    return ColliderRow{type, kBoneSize, sy, sz, kKeptSize, {2, my, 2}, true, {minX, maxX, maxY, maxZ}};
}
// A row without limits: HumanSetupCollider leaves the collider's limit values as they were.
constexpr ColliderRow ColliderLoose(uint32_t type, ColliderSize sy, ColliderSize sz)
{
    return ColliderRow{type, kBoneSize, sy, sz, kKeptSize, {0, 0, 0}, false, {0, 0, 0, 0}};
}
constexpr ColliderRow ColliderOffsetY(ColliderRow row, ColliderSize ty)
{
    row.ty = ty;
    return row;
}
constexpr ColliderRow ColliderSizeX(ColliderRow row, ColliderSize sx)
{
    row.sx = sx;
    return row;
}

// Rows stand in bone order. A foot's centre is lowered by a quarter of its y extent: with a
// shoulder width of 0.4 the extent is 0.34 and the offset -0.085. The forearms mirror their x
// limits, -130 to 0 on the left and 0 to 130 on the right, while both lower legs use 0 to 130.
const ColliderRow kColliderRows[kLastBone] = {
    ColliderLoose(1, {1.0f, kColliderHipWidth}, {1.5f, kColliderHipWidth}),                             // Hips
    ColliderShape(4, {0.175f, kColliderBoneLength}, {0.175f, kColliderBoneLength}, 2, -70, 10, 45, 60), // LeftUpperLeg
    ColliderShape(4, {0.175f, kColliderBoneLength}, {0.175f, kColliderBoneLength}, 2, -70, 10, 45, 60), // RightUpperLeg
    ColliderShape(4, {0.175f, kColliderBoneLength}, {0.175f, kColliderBoneLength}, 1, 0, 130, 0, 10),   // LeftLowerLeg
    ColliderShape(4, {0.175f, kColliderBoneLength}, {0.175f, kColliderBoneLength}, 1, 0, 130, 0, 10),   // RightLowerLeg
    ColliderOffsetY(
        ColliderShape(1, {0.85f, kColliderShoulderWidth}, {0.4f, kColliderShoulderWidth}, 2, -45, 20, 30, 50),
        {-0.25f * 0.85f, kColliderShoulderWidth}), // LeftFoot
    ColliderOffsetY(
        ColliderShape(1, {0.85f, kColliderShoulderWidth}, {0.4f, kColliderShoulderWidth}, 2, -45, 20, 30, 50),
        {-0.25f * 0.85f, kColliderShoulderWidth}),                                                        // RightFoot
    ColliderShape(2, {0.8f, kColliderHipWidth}, {1.2f, kColliderHipWidth}, 2, -7, 7, 7, 7),               // Spine
    ColliderShape(1, {0.6f, kColliderShoulderWidth}, {1.0f, kColliderShoulderWidth}, 2, -11, 11, 11, 11), // Chest
    ColliderOffsetY(ColliderShape(2, {0.33f, kColliderBoneLength}, {0.33f, kColliderBoneLength}, 2, -10, 10, 20, 5),
                    {0.1f, kColliderBoneLength}), // Neck
    ColliderSizeX(ColliderOffsetY(ColliderShape(2, {0.45f, kColliderShoulderWidth}, {0.4f, kColliderShoulderWidth}, 2,
                                                -5, 8, 20, 10),
                                  {0.12f, kColliderShoulderWidth}),
                  {0.6f, kColliderShoulderWidth}),                                                      // Head
    ColliderLoose(0, {0.2f, kColliderShoulderWidth}, {0.1f, kColliderShoulderWidth}),                   // LeftShoulder
    ColliderLoose(0, {0.2f, kColliderShoulderWidth}, {0.1f, kColliderShoulderWidth}),                   // RightShoulder
    ColliderShape(4, {0.25f, kColliderBoneLength}, {0.25f, kColliderBoneLength}, 2, -100, 100, 20, 45), // LeftUpperArm
    ColliderShape(4, {0.25f, kColliderBoneLength}, {0.25f, kColliderBoneLength}, 2, -100, 100, 20, 45), // RightUpperArm
    ColliderShape(4, {0.25f, kColliderBoneLength}, {0.25f, kColliderBoneLength}, 1, -130, 0, 5, 20),    // LeftLowerArm
    ColliderShape(4, {0.25f, kColliderBoneLength}, {0.25f, kColliderBoneLength}, 1, 0, 130, 5, 20),     // RightLowerArm
    ColliderShape(1, {0.2f, kColliderBoneLength}, {0.5f, kColliderBoneLength}, 2, -30, 30, 40, 25),     // LeftHand
    ColliderShape(1, {0.2f, kColliderBoneLength}, {0.5f, kColliderBoneLength}, 2, -30, 30, 40, 25),     // RightHand
    ColliderOffsetY(ColliderLoose(0, {0.2f, kColliderShoulderWidth}, {0.4f, kColliderShoulderWidth}),
                    {-0.1f, kColliderShoulderWidth}), // LeftToes
    ColliderOffsetY(ColliderLoose(0, {0.2f, kColliderShoulderWidth}, {0.4f, kColliderShoulderWidth}),
                    {-0.1f, kColliderShoulderWidth}), // RightToes
    ColliderLoose(0, kKeptSize, kKeptSize),           // LeftEye
    ColliderLoose(0, kKeptSize, kKeptSize),           // RightEye
    ColliderLoose(0, kKeptSize, kKeptSize),           // Jaw
};
} // namespace

// Run after HumanSetupAxes, since it reads the axes lengths set there. It fills the array that
// CreateHuman sized.
void HumanSetupCollider(Human& human, const skeleton::SkeletonPoseX& global)
{
    // An unmapped bone reads as the origin, so the widths below can be worked out without an index
    // out of range.
    const auto position = [&](int b)
    {
        const int node = NodeOf(human, b);
        return node >= 0 && size_t(node) < global.m_X.size() ? global.m_X[size_t(node)].t : Vector3f(0.0f, 0.0f, 0.0f);
    };
    const float hipWidth = Magnitude(position(kLeftUpperLeg) - position(kRightUpperLeg));
    const float shoulderWidth = Magnitude(position(kLeftUpperArm) - position(kRightUpperArm));
    // Colliders are packed without gaps in bone order, so a collider's position is not its bone
    // number. If only the chest, bone 8, is missing, the neck, bone 9, gets collider 8. Once the
    // array is full, the remaining bones keep -1.
    size_t next = 0;
    for (int b = 0; b < kLastBone; ++b)
    {
        const int node = NodeOf(human, b);
        human.m_ColliderIndex[b] = -1;
        if (node < 0 || uint32_t(node) >= human.m_Skeleton.Count() || next >= human.m_ColliderArray.size())
            continue;
        const math::Axes* axes = NodeAxes(human, node);
        // Without axes a length of 1 is assumed, where LengthOf would give 0, so that a collider
        // does not shrink to nothing.
        const float length = axes != nullptr ? axes->m_Length : 1.0f;
        const auto size = [&](const ColliderSize& v, float kept)
        {
            switch (v.basis)
            {
            case kColliderBoneLength:
                return v.factor * length;
            case kColliderHipWidth:
                return v.factor * hipWidth;
            case kColliderShoulderWidth:
                return v.factor * shoulderWidth;
            default:
                return kept;
            }
        };
        const ColliderRow& row = kColliderRows[b];
        Collider& collider = human.m_ColliderArray[next];
        // The centre half-way along the bone's own axes length, whatever the row makes its extent.
        collider.m_X.t.x = b == kHips ? 0.0f : length * 0.5f;
        // The collider's z position and rotation are not touched here, and kept sizes pass the old
        // value back in, so these stay whatever the collider held before.
        collider.m_X.t.y = size(row.ty, collider.m_X.t.y);
        collider.m_X.s =
            math::float3(size(row.sx, length), size(row.sy, collider.m_X.s.y), size(row.sz, collider.m_X.s.z));
        collider.m_Type = row.type;
        collider.m_XMotionType = row.motion[0];
        collider.m_YMotionType = row.motion[1];
        collider.m_ZMotionType = row.motion[2];
        // Writes one lower and one upper limit for x, but only an upper one for y and z.
        if (row.limited)
        {
            collider.m_MinLimitX = row.limits[0];
            collider.m_MaxLimitX = row.limits[1];
            collider.m_MaxLimitY = row.limits[2];
            collider.m_MaxLimitZ = row.limits[3];
        }
        // The index is stored only after the collider is filled, and the counter moves on only for
        // bones that got one.
        human.m_ColliderIndex[b] = int32_t(next++);
    }
}

// Writes the local rest pose over every node, so changes made to local earlier are lost; callers
// apply muscles after it.
void HumanReferencePose(const Human& human, skeleton::SkeletonPoseX& local)
{
    const size_t count = human.m_Skeleton.Count();
    for (size_t i = 0; i < count && i < local.m_X.size(); ++i)
        local.m_X[i] = skeleton::ToXform(human.m_SkeletonPose.m_X[i]);
}

// For a goal only the transform is copied, and anything else a goal carries stays the
// destination's. It is harmless when both poses are the same object.
void HumanPoseCopyBody(HumanPose& destination, const HumanPose& source)
{
    destination.m_RootX = source.m_RootX;
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
    destination.m_LeftHandPose = source.m_LeftHandPose;
    destination.m_RightHandPose = source.m_RightHandPose;
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
        destination.m_TDoFArray[i] = source.m_TDoFArray[i];
}

// Here the body root is the hips' own frame, so no mass centre is measured, unlike RetargetTo. The
// placed root and goals go to destination, the bone transforms to local. global is needed only for
// translation freedoms.
void RetargetToHipsRoot(const Human& human, const HumanPose& source, const HumanPose* goalPose,
                        const animation::xform& avatarX, HumanPose& destination, skeleton::SkeletonPoseX& local,
                        skeleton::SkeletonPoseX& global)
{
    const HumanPose& goals = goalPose != nullptr ? *goalPose : source;
    // The goals are taken aside first because goalPose may be the destination, whose goals the
    // copy below overwrites.
    math::trsX goalX[HumanPose::kGoalCount];
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        goalX[g] = goals.m_GoalArray[g].m_X;
    if (&destination != &source)
        HumanPoseCopyBody(destination, source);

    const float scale = human.m_Scale;
    // The root is computed from source before the destination's root is written, since both may be
    // the same pose. Scaling comes before avatarX, so avatarX stays in world units.
    const animation::xform root = animation::Compose(avatarX, ScaledTranslation(source.m_RootX, scale));
    destination.m_RootX = skeleton::ToTrsX(root);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        destination.m_GoalArray[g].m_X =
            skeleton::ToTrsX(animation::Compose(avatarX, ScaledTranslation(goalX[g], scale)));

    const uint32_t count = human.m_Skeleton.Count();
    // A local pose that is too short ends the work only here, after the destination has been
    // filled in completely.
    if (count == 0 || local.m_X.size() < count)
        return;
    HumanReferencePose(human, local);
    local.m_X[0] = root;
    // The body root is the hips' frame itself.
    const int hips = human.m_HumanBoneIndex[kHips];
    // When the hips are node 0 they already hold the root, and resetting them would discard the
    // placement just made.
    if (hips > 0)
    {
        local.m_X[size_t(hips)].t = Vector3f(0.0f, 0.0f, 0.0f);
        local.m_X[size_t(hips)].q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    }
    for (int bone = 1; bone < kLastBone; ++bone)
    {
        const int node = human.m_HumanBoneIndex[bone];
        // Node 0 carries the root transform, so a bone mapped there is skipped along with unmapped
        // ones.
        if (node <= 0)
            continue;
        const math::Axes* axes = BoneAxes(human, node);
        if (axes == nullptr)
            continue;
        const BoneMuscles muscles = kBoneMuscles[bone];
        auto value = [&](int muscle) { return muscle == -1 ? 0.0f : source.m_DoFArray[muscle]; };
        const math::Limit& limit = axes->m_Limit;
        // The sign turns the limit's direction into the axis's. Muscle -0.5 with limits -60 and 50
        // gives -30, and a sign of -1 makes it 30.
        const Vector3f angles(MuscleToAngle(value(muscles.x), limit.m_Min.x, limit.m_Max.x) * axes->m_Sgn.x,
                              MuscleToAngle(value(muscles.y), limit.m_Min.y, limit.m_Max.y) * axes->m_Sgn.y,
                              MuscleToAngle(value(muscles.z), limit.m_Min.z, limit.m_Max.z) * axes->m_Sgn.z);
        // The bone's rotation is the pre rotation, then the muscles' turn, then the post rotation
        // undone. RetargetFromHipsRoot solves the same product for the middle factor, so a change
        // to one has to be made in the other.
        local.m_X[size_t(node)].q = animation::NormalizeFast(Q(axes->m_PreQ) * animation::AnglesToQuaternion(angles) *
                                                             Conjugate(Q(axes->m_PostQ)));
    }
    if (human.m_HasLeftHand)
        hand::Hand2SkeletonPose(human.m_LeftHand, human.m_Skeleton, source.m_LeftHandPose, local);
    if (human.m_HasRightHand)
        hand::Hand2SkeletonPose(human.m_RightHand, human.m_Skeleton, source.m_RightHandPose, local);
    // Comes last because it moves nodes in the frames that the rotations above have set. With a
    // short global pose the translation offsets are left out and the rest of the result stands.
    if (human.m_HasTDoF && global.m_X.size() >= count)
        RetargetToTDoF(human, source, local, global);
}

// The counterpart of RetargetToHipsRoot for root, goals and muscles. Translation freedoms are not
// read, so the pose keeps those it had. If a buffer is too short the pose stays as it was.
void RetargetFromHipsRoot(const Human& human, const skeleton::SkeletonPoseX& local, HumanPose& pose,
                          skeleton::SkeletonPoseX& global)
{
    const uint32_t count = human.m_Skeleton.Count();
    if (count == 0 || local.m_X.size() < count || global.m_X.size() < count)
        return;
    skeleton::SkeletonPoseComputeGlobal(human.m_Skeleton, local, global);
    // A scale of zero, which a body measured at height 0 would have, counts as 1 so that no
    // division by zero occurs.
    const float rcpScale = human.m_Scale != 0.0f ? 1.0f / human.m_Scale : 1.0f;
    // Expresses a node relative to node 0 and in units of the human's scale. The scale is dropped
    // because a normalised pose describes no bone sizes.
    auto inAvatarSpace = [&](int node)
    {
        animation::xform x = animation::InverseComposeScaled(global.m_X[0], global.m_X[size_t(node)]);
        x.t = x.t * rcpScale;
        x.s = Vector3f(1.0f, 1.0f, 1.0f);
        return skeleton::ToTrsX(x);
    };
    const int hips = human.m_HumanBoneIndex[kHips];
    // Skipped when the hips are node 0, since relative to itself that node would always give an
    // identity root.
    if (hips > 0)
        pose.m_RootX = inAvatarSpace(hips);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const int node = human.m_HumanBoneIndex[kGoalBones[g]];
        if (node > 0)
            pose.m_GoalArray[g].m_X = inAvatarSpace(node);
    }
    for (int bone = 1; bone < kLastBone; ++bone)
    {
        const int node = human.m_HumanBoneIndex[bone];
        const math::Axes* axes = node > 0 ? BoneAxes(human, node) : nullptr;
        if (axes == nullptr)
            continue;
        // Undoing the pre rotation on the left and bringing in the post rotation on the right
        // leaves just the muscles' turn, which is then split into angles.
        const Quaternionf turn = Conjugate(Q(axes->m_PreQ)) * local.m_X[size_t(node)].q * Q(axes->m_PostQ);
        const Vector3f angles = animation::QuaternionToAngles(turn);
        const math::Limit& limit = axes->m_Limit;
        const BoneMuscles muscles = kBoneMuscles[bone];
        // The sign is applied before the division because the limits are given for the signed
        // angle: an axis angle of 30 with sign -1 and a lower limit of -60 gives muscle -0.5.
        if (muscles.x != -1)
            pose.m_DoFArray[muscles.x] = AngleToMuscle(angles.x * axes->m_Sgn.x, limit.m_Min.x, limit.m_Max.x);
        if (muscles.y != -1)
            pose.m_DoFArray[muscles.y] = AngleToMuscle(angles.y * axes->m_Sgn.y, limit.m_Min.y, limit.m_Max.y);
        if (muscles.z != -1)
            pose.m_DoFArray[muscles.z] = AngleToMuscle(angles.z * axes->m_Sgn.z, limit.m_Min.z, limit.m_Max.z);
    }
    if (human.m_HasLeftHand)
        hand::Skeleton2HandPose(human.m_LeftHand, human.m_Skeleton, local, pose.m_LeftHandPose);
    if (human.m_HasRightHand)
        hand::Skeleton2HandPose(human.m_RightHand, human.m_Skeleton, local, pose.m_RightHandPose);
}

// Works out where each translation bone rests, measured as RetargetFromTDoF will measure it, so
// that subtracting the base leaves only the movement. The caller supplies room for kTDoFCount
// entries, in the order of kTDoFBones and in unscaled units.
void RetargetFromTDoFBase(const Human& human, skeleton::SkeletonPoseX& work, math::float3* base)
{
    const skeleton::Skeleton& sk = human.m_Skeleton;
    const uint32_t count = sk.Count();
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        // Each entry is set before the tests, so a pair with an unmapped bone ends as a zero base.
        base[i] = math::float3(0.0f, 0.0f, 0.0f);
        const int b = NodeOf(human, kTDoFBones[i][0]), p = NodeOf(human, kTDoFBones[i][1]);
        if (b < 0 || p < 0 || !PosesFit(count, {&work}))
            continue;
        // A skeleton whose root is the parent bone has no node above it to clear.
        const int above = sk.m_Node[size_t(p)].m_ParentId;
        if (above != -1)
            work.m_X[size_t(above)] = animation::xform();
        // The parent's rest transform is used as if it were global. That works because the offset
        // is measured relative to the parent, so where the parent stands cancels out.
        work.m_X[size_t(p)] = skeleton::ToXform(human.m_SkeletonPose.m_X[size_t(p)]);
        // The rest pose from below p down to b, composed child first up the chain.
        animation::xform chain = skeleton::ToXform(human.m_SkeletonPose.m_X[size_t(b)]);
        int n = sk.m_Node[size_t(b)].m_ParentId;
        // Climbs from b to p, putting each node's rest transform in front of the chain. The step
        // count ends the walk even if the parent links should not lead to p.
        for (uint32_t steps = 0; n != p && n != -1 && steps < count; ++steps)
        {
            chain = animation::Compose(skeleton::ToXform(human.m_SkeletonPose.m_X[size_t(n)]), chain);
            n = sk.m_Node[size_t(n)].m_ParentId;
        }
        // The climb ended without meeting p, so b does not hang below it and the base stays zero.
        if (n != p)
            continue;
        work.m_X[size_t(b)] = animation::Compose(work.m_X[size_t(p)], chain);
        const Vector3f v = OffsetInFrame(human, work, b, p);
        base[i] = math::float3(v.x, v.y, v.z);
    }
}

// source is a global pose, local and global are work space that changes as the loop goes. base
// must come from RetargetFromTDoFBase for the same human.
void RetargetFromTDoF(const Human& human, const skeleton::SkeletonPoseX& source, const math::float3* base,
                      HumanPose& pose, skeleton::SkeletonPoseX& local, skeleton::SkeletonPoseX& global)
{
    const skeleton::Skeleton& sk = human.m_Skeleton;
    if (!PosesFit(sk.Count(), {&source, &local, &global}))
        return;
    const float rcpScale = human.m_Scale != 0.0f ? 1.0f / human.m_Scale : 1.0f;
    // In order: the chest's entry sees the spine the first one placed, the shoulders' the chest.
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        pose.m_TDoFArray[i] = math::float3(0.0f, 0.0f, 0.0f);
        const int b = NodeOf(human, kTDoFBones[i][0]), p = NodeOf(human, kTDoFBones[i][1]);
        if (b < 0 || p < 0)
            continue;
        skeleton::SkeletonPoseComputeGlobal(sk, local, global, b, -1);
        // The bone is put exactly where the source has it, and its local transform is worked out
        // again, so bones further down the chain are then measured against the corrected place.
        global.m_X[size_t(b)] = source.m_X[size_t(b)];
        skeleton::SkeletonPoseComputeLocal(sk, global, local, b, -1);
        // What exceeds the rest offset is the movement. An offset of 0.12 against a base of 0.10
        // on a human of scale 0.95 gives 0.02 / 0.95, about 0.021.
        const Vector3f v = OffsetInFrame(human, global, b, p);
        pose.m_TDoFArray[i] =
            math::float3((v.x - base[i].x) * rcpScale, (v.y - base[i].y) * rcpScale, (v.z - base[i].z) * rcpScale);
    }
}

// Adds each offset to where the bone already stands in local, which is why no base is needed:
// local has to hold the rest translations when this runs. Pairs with an unmapped bone are skipped.
void RetargetToTDoF(const Human& human, const HumanPose& pose, skeleton::SkeletonPoseX& local,
                    skeleton::SkeletonPoseX& global)
{
    const skeleton::Skeleton& sk = human.m_Skeleton;
    if (!PosesFit(sk.Count(), {&local, &global}))
        return;
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        const int b = NodeOf(human, kTDoFBones[i][0]), p = NodeOf(human, kTDoFBones[i][1]);
        if (b < 0 || p < 0)
            continue;
        // A skeleton whose root is the parent bone has no node above it to clear.
        const int above = sk.m_Node[size_t(p)].m_ParentId;
        if (above != -1)
            global.m_X[size_t(above)] = animation::xform();
        // Only the chain between the two bones is brought up to date. Each round repeats this
        // because an earlier one may have moved a bone in it, as the spine's entry does for the
        // chest's.
        skeleton::SkeletonPoseComputeGlobal(sk, local, global, b, p);
        const animation::xform& parent = global.m_X[size_t(p)];
        const Quaternionf frame = animation::NormalizeFast(parent.q * PostQOf(human, p));
        const math::float3& tdof = pose.m_TDoFArray[i];
        // The reverse of the measuring side: about 0.021 times scale 0.95 is 0.02 again, then the
        // parent's scale is put back and the move is turned out of the axes frame.
        const Vector3f move = Scale(Vector3f(tdof.x, tdof.y, tdof.z) * human.m_Scale, parent.s);
        global.m_X[size_t(b)].t = global.m_X[size_t(b)].t + RotateVectorByQuat(frame, move);
        // Just this bone's local transform is rewritten; what hangs below it follows through the
        // hierarchy.
        skeleton::SkeletonPoseComputeLocal(sk, global, local, b, b);
    }
}

// Gives a goal's end bone a wanted global rotation. global must already hold the current transform
// of that bone's parent, because it is read but not recomputed here.
void ReachGoalRotation(const Human& human, const Quaternionf& rotation, int goal, skeleton::SkeletonPoseX& local,
                       const skeleton::SkeletonPoseX& global, skeleton::SkeletonPoseX& scratch)
{
    if (goal < 0 || goal >= HumanPose::kGoalCount || !PosesFit(human.m_Skeleton.Count(), {&local, &global, &scratch}))
        return;
    const HumanGoalInfo& info = s_HumanGoalInfo[goal];
    const int n = NodeOf(human, info.m_Bone);
    // An end bone without a parent is skipped, since there is no frame to express the rotation in.
    const int parent = n >= 0 ? human.m_Skeleton.m_Node[size_t(n)].m_ParentId : -1;
    if (parent < 0)
        return;
    // Removing the parent's global rotation turns the wanted global rotation into a local one.
    // HumanFixEndDoF then works on the lower limb, so the parent's rotation in global may no
    // longer match local afterwards.
    local.m_X[size_t(n)].q = animation::NormalizeFast(Conjugate(global.m_X[size_t(parent)].q) * rotation);
    HumanFixEndDoF(human, local, scratch, info.m_MidBone, info.m_EndBone, 0.05f, 1);
}

// g4 keeps the input's global form as the reference, g5 and l6 are the working pose in global and
// local form, and x7 is scratch. They must be separate poses, each as long as the skeleton. On
// return l6 is no complete result: bones and fingers that were spared stand in their rest pose.
void RetargetFrom(const Human& human, const skeleton::SkeletonPoseX& input, HumanPose& pose,
                  skeleton::SkeletonPoseX& g4, skeleton::SkeletonPoseX& g5, skeleton::SkeletonPoseX& l6,
                  skeleton::SkeletonPoseX& x7, const math::float3* tdofBase)
{
    const skeleton::Skeleton& sk = human.m_Skeleton;
    const uint32_t count = sk.Count();
    if (!PosesFit(count, {&input, &g4, &g5, &l6, &x7}))
        return;
    const int h = NodeOf(human, kHips);
    // 1. The input in global form, and the work poses started from it.
    skeleton::SkeletonPoseComputeGlobal(sk, input, g4);
    // A human without every required bone (an avatar built from a hierarchy that leaves them out)
    // has no body to measure: its pose stays as it is.
    if (!HasRequiredBones(human))
        return;
    skeleton::SkeletonPoseCopy(g4, g5);
    skeleton::SkeletonPoseCopy(input, l6);
    // 2. Nodes without axes follow their rest rotation; what they lose moves into the node with
    // axes below them.
    for (uint32_t n = 1; n < count; ++n)
    {
        // Rising node order lets a row of nodes without axes build on each other. If a helper node
        // between upper arm and forearm was twisted by 20 degrees, it goes back to rest here.
        const int parent = sk.m_Node[n].m_ParentId;
        if (sk.m_Node[n].m_AxesId == -1 && parent != -1)
            g5.m_X[n].q = g5.m_X[size_t(parent)].q * Q(human.m_SkeletonPose.m_X[n].q);
    }
    // The forearm kept its global rotation in g5, so its new local rotation takes up those 20
    // degrees and the muscles can express them.
    skeleton::SkeletonPoseComputeLocalQ(sk, g5, l6);
    // 3. Translation degrees of freedom.
    if (tdofBase != nullptr && human.m_HasTDoF)
    {
        // The order of these two lines matters when the hips are node 0: their transform has to
        // overwrite the identity, not the other way round.
        l6.m_X[0] = animation::xform();
        l6.m_X[size_t(h)] = g4.m_X[size_t(h)];
        RetargetFromTDoF(human, g4, tdofBase, pose, l6, g5);
    }
    // 4. Limb directions, each chain starting at the shoulder where there is one.
    const bool leftShoulder = NodeOf(human, kLeftShoulder) >= 0, rightShoulder = NodeOf(human, kRightShoulder) >= 0;
    // Turning a bone carries everything below it, so alignment goes from the top down: shoulders,
    // upper limbs, then lower limbs. Aligned earlier, a forearm would be swung away again by its
    // upper arm.
    if (leftShoulder)
        HumanAlignSkeletonPose(human, g4, pose, g5, l6, kLeftShoulder, kLeftShoulder);
    if (rightShoulder)
        HumanAlignSkeletonPose(human, g4, pose, g5, l6, kRightShoulder, kRightShoulder);
    HumanAlignSkeletonPose(human, g4, pose, g5, l6, kLeftUpperArm, leftShoulder ? kLeftShoulder : kLeftUpperArm);
    HumanAlignSkeletonPose(human, g4, pose, g5, l6, kRightUpperArm, rightShoulder ? kRightShoulder : kRightUpperArm);
    // First the bone to turn, then the bone its chain starts from; the lower limbs come after the
    // upper ones they hang from.
    const int pairs[][2] = {{kLeftUpperLeg, kLeftUpperLeg}, {kRightUpperLeg, kRightUpperLeg},
                            {kLeftLowerArm, kLeftUpperArm}, {kRightLowerArm, kRightUpperArm},
                            {kLeftLowerLeg, kLeftUpperLeg}, {kRightLowerLeg, kRightUpperLeg}};
    for (const auto& pair : pairs)
        HumanAlignSkeletonPose(human, g4, pose, g5, l6, pair[0], pair[1]);
    // 5. Elbows and knees.
    const int limbs[][3] = {{kLeftUpperArm, kLeftLowerArm, kLeftHand},
                            {kRightUpperArm, kRightLowerArm, kRightHand},
                            {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                            {kRightUpperLeg, kRightLowerLeg, kRightFoot}};
    for (const auto& limb : limbs)
        HumanFixMidDoF(human, l6, x7, limb[0], limb[1], 0.1f, 10);
    // 6-8. The muscles, and the pose exactly as they express it. After this only the bones that
    // steps 9-11 turn change: every other bone's muscles read back from the rotation they give as
    // themselves (to rounding), so they stand as read here and the rotation given here serves
    // step 13 too. The fingers and the bones at the body's ends (toes, eyes, jaw) are read by no
    // later step, so they are not applied at all. PlanMuscleSteps says which bones take which
    // steps; a human the shortcuts do not fit takes every step on every bone.
    bool again[kLastBone], unread[kLastBone];
    // False when the shortcuts do not hold. The arrays then mark every bone as read again, and
    // computeGlobal walks the whole skeleton.
    const bool ownNodes = PlanMuscleSteps(human, again, unread);
    // A hand that reads back needs only the one reading in step 6. If nodes are shared between
    // bones, applying the hand could disturb others, so it takes each step.
    const bool leftAgain = human.m_HasLeftHand && (!ownNodes || !HandReadsBackItsMuscles(human, human.m_LeftHand));
    const bool rightAgain = human.m_HasRightHand && (!ownNodes || !HandReadsBackItsMuscles(human, human.m_RightHand));
    const auto applyHands = [&]
    {
        if (leftAgain)
            hand::Hand2SkeletonPose(human.m_LeftHand, sk, pose.m_LeftHandPose, l6);
        if (rightAgain)
            hand::Hand2SkeletonPose(human.m_RightHand, sk, pose.m_RightHandPose, l6);
    };
    const auto computeGlobal = [&]
    {
        if (ownNodes)
            ComputeBodyGlobal(human, l6, g5);
        else
            skeleton::SkeletonPoseComputeGlobal(sk, l6, g5);
    };
    // Reads every bone and both hands once. For bones not marked again these values are the final
    // ones.
    Skeleton2HumanPose(human, l6, pose);
    for (int b = 1; b < kLastBone; ++b)
        if (!unread[b])
            Human2SkeletonPose(human, pose, l6, b);
    applyHands();
    // The next steps compare g5 with the input in g4, so g5 has to follow the rotations that the
    // muscles just gave l6.
    computeGlobal();
    // 9. Each limb turned at its top so that its end lies where the input has it.
    for (const int limb : {2, 3, 0, 1})
        Human2LimbAlign(human, g4, g5, l6, limbs[limb][2], limbs[limb][0]);
    // 10. Hands, feet and head turned as the input has them.
    for (const int bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead})
        HumanFixEndPointsSkeletonPose(human, g4, g5, l6, bone);
    // 11. Hand and foot twist into the fore-arm and lower leg.
    for (const auto& limb : limbs)
        HumanFixEndDoF(human, l6, x7, limb[1], limb[2], 0.1f, 5);
    // 12. The final muscles.
    for (int b = 1; b < kLastBone; ++b)
        if (again[b])
            Skeleton2HumanPose(human, l6, pose, b);
    // Reads the hands from l6 before the rest pose replaces it.
    if (leftAgain)
        hand::Skeleton2HandPose(human.m_LeftHand, sk, l6, pose.m_LeftHandPose, 0.0f);
    if (rightAgain)
        hand::Skeleton2HandPose(human.m_RightHand, sk, l6, pose.m_RightHandPose, 0.0f);
    // 13. The pose the muscles describe on the avatar's own proportions.
    Quaternionf kept[kLastBone];
    // These rotations have to be saved before HumanReferencePose overwrites l6. Putting them back
    // gives the same pose as applying the unchanged muscles again, without the work.
    for (int b = 1; b < kLastBone; ++b)
        if (!again[b] && !unread[b] && NodeOf(human, b) >= 0)
            kept[b] = l6.m_X[size_t(NodeOf(human, b))].q;
    HumanReferencePose(human, l6);
    for (int b = 1; b < kLastBone; ++b)
    {
        if (again[b])
            Human2SkeletonPose(human, pose, l6, b);
        else if (!unread[b] && NodeOf(human, b) >= 0)
            l6.m_X[size_t(NodeOf(human, b))].q = kept[b];
    }
    applyHands();
    computeGlobal();
    // 14. The body root, moved from that pose's hips frame to the input's.
    const Vector3f centre = HumanComputeMassCenter(human, g5);
    // Measured on the pose rebuilt from muscles, not on the input, because RetargetTo sees only
    // that pose; both sides then find the same body frame for the same muscles.
    const Quaternionf orientation = HumanComputeOrientation(human, g5);
    const animation::xform& inHips = g4.m_X[size_t(h)];
    const animation::xform& workHips = g5.m_X[size_t(h)];
    animation::xform root;
    // Takes the mass centre as seen from the rebuilt hips and attaches it to the input's hips. If
    // the centre lies 0.1 above unscaled rebuilt hips, the root lies 0.1 along the input hips'
    // matching direction.
    root.t = inHips.t +
             RotateVectorByQuat(inHips.q,
                                Scale(inHips.s, Scale(RotateVectorByQuat(Conjugate(workHips.q), centre - workHips.t),
                                                      animation::ReciprocalSafe(workHips.s))));
    // The body's orientation relative to the rebuilt hips, carried over to the input hips in the
    // same way.
    root.q = inHips.q * (Conjugate(workHips.q) * orientation);
    const float rcpScale = human.m_Scale != 0.0f ? 1.0f / human.m_Scale : 1.0f;
    // 15. The goals in the root's space; a foot's goal at the far end of the foot.
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        // The goal bones are all required ones, so after HasRequiredBones the index is valid.
        const int n = NodeOf(human, kGoalBones[g]);
        Vector3f t = g4.m_X[size_t(n)].t;
        const Quaternionf q = animation::NormalizeFast(g4.m_X[size_t(n)].q * PostQOf(human, n));
        // Moves along the foot's axes x by its axes length; RetargetTo steps back by the same
        // length, scaled, to find the foot bone.
        if (g < kLeftHandGoal)
            t = t + RotateVectorByQuat(q, Vector3f(LengthOf(human, n), 0.0f, 0.0f));
        animation::xform goal;
        // Positions are taken relative to the root and then divided by the scale, so a goal does
        // not depend on where the body stands or how large it is.
        goal.t = RotateVectorByQuat(Conjugate(root.q), t - root.t) * rcpScale;
        goal.q = Conjugate(root.q) * q;
        pose.m_GoalArray[g].m_X = skeleton::ToTrsX(goal);
    }
    // 16.
    root.t = root.t * rcpScale;
    pose.m_RootX = skeleton::ToTrsX(root);
}

// Plays a normalised pose on this human, placed by x. body fixes the root and the hips; limbs,
// which may be null, replaces the muscles after the hips have been placed. out receives the placed
// pose with the muscles of unmapped bones folded in, local the bone transforms, and global is work
// space.
void RetargetTo(const Human& human, const HumanPose& body, const HumanPose* limbs, const animation::xform& x,
                HumanPose& out, skeleton::SkeletonPoseX& local, skeleton::SkeletonPoseX& global)
{
    const skeleton::Skeleton& sk = human.m_Skeleton;
    if (!PosesFit(sk.Count(), {&local, &global}))
        return;
    const float scale = human.m_Scale;
    // The output may be either source: what is read after the output is written is taken first.
    HumanPose limbCopy;
    if (limbs == &out)
    {
        CopyValues(limbCopy, *limbs);
        limbs = &limbCopy;
    }
    if (!HasRequiredBones(human))
    {
        // No body to measure (an avatar built from a hierarchy that leaves out a required bone):
        // the default pose under the body's root.
        if (&out != &body)
            CopyValues(out, body);
        out.m_RootX = skeleton::ToTrsX(IntoBody(x, body.m_RootX, scale));
        HumanReferencePose(human, local);
        local.m_X[0] = skeleton::ToXform(out.m_RootX);
        return;
    }
    const HumanPose& goalSource = limbs != nullptr ? *limbs : body;
    animation::xform goals[HumanPose::kGoalCount];
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        goals[g] = IntoBody(x, goalSource.m_GoalArray[g].m_X, scale);
        // A foot's goal back from the far end of the foot to the foot bone.
        if (g < kLeftHandGoal)
            goals[g].t =
                goals[g].t -
                RotateVectorByQuat(goals[g].q,
                                   Vector3f(goals[g].s.x * LengthOf(human, NodeOf(human, kGoalBones[g])), 0.0f, 0.0f));
    }
    // 1-3. The body pose placed by x.
    const animation::xform root = IntoBody(x, body.m_RootX, scale);
    // Root and goals were worked out before this write, since out may be body and its root would
    // no longer be the normalised one.
    if (&out != &body)
        CopyValues(out, body);
    out.m_RootX = skeleton::ToTrsX(root);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        out.m_GoalArray[g].m_X = skeleton::ToTrsX(goals[g]);
    // 4-6. The body's muscles on the default pose, and that pose's mass centre and orientation.
    HumanReferencePose(human, local);
    // Folding has to come before the muscles are applied. It works on out, so body itself stays as
    // it was unless both are the same pose.
    HumanPoseAdjustForMissingBones(human, out);
    Human2SkeletonPose(human, out, local);
    // The measures read the body bones alone (global is work space: the fingers are left out).
    ComputeBodyGlobal(human, local, global);
    const Vector3f centre = HumanComputeMassCenter(human, global);
    const Quaternionf orientation = HumanComputeOrientation(human, global);
    // 7. The hips relative to the body frame.
    const int h = NodeOf(human, kHips);
    // Expresses the hips in the body frame, with the mass centre as origin. With the centre at
    // height 1.0, hips at 0.9 and an upright body, the hips get (0, -0.1, 0). Placing the body
    // frame at the root then puts the mass centre there, not the hips.
    local.m_X[size_t(h)].t = RotateVectorByQuat(Conjugate(orientation), global.m_X[size_t(h)].t - centre);
    local.m_X[size_t(h)].q = Conjugate(orientation) * global.m_X[size_t(h)].q;
    local.m_X[size_t(h)].s = global.m_X[size_t(h)].s;
    // 8. The limbs take the limb pose's muscles; the body stays placed by the body pose's.
    if (limbs != nullptr)
    {
        // Replaces every muscle, finger and translation value in out, so the missing-bone folding
        // has to run again on the new ones. The hips are not measured again.
        CopyValues(out, *limbs);
        HumanPoseAdjustForMissingBones(human, out);
        Human2SkeletonPose(human, out, local);
    }
    // 9-10.
    if (human.m_HasTDoF)
        RetargetToTDoF(human, out, local, global);
    // Node 0 is set last: the mass centre and orientation above were measured with its rest
    // transform, and the placement must not enter into them.
    local.m_X[0] = root;
}

namespace
{
// Lane by lane over the values the whole-pose arithmetic works on (muscles, fingers, translation
// freedoms): destination = f(a, b). Each lane is read before it is written, so the destination may
// be either source.
template<class F>
void CombineValues(HumanPose& destination, const HumanPose& a, const HumanPose& b, F f)
{
    // The function is applied to each value by itself, without clamping, so sums and weighted
    // values may leave the range -1 to 1.
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        destination.m_DoFArray[i] = f(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int i = 0; i < hand::HandPose::kDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = f(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        destination.m_RightHandPose.m_DoFArray[i] = f(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        // Copies are taken here because the assignment replaces all three lanes, and the
        // destination may be one of the sources.
        const math::float3 x = a.m_TDoFArray[i], y = b.m_TDoFArray[i];
        destination.m_TDoFArray[i] = math::float3(f(x.x, y.x), f(x.y, y.y), f(x.z, y.z));
    }
}

// The same over the root and the goals' transforms.
template<class F>
void CombineTransforms(HumanPose& destination, const HumanPose& a, const HumanPose& b, F f)
{
    // Goals are combined by their transforms alone; other goal data stays the destination's.
    destination.m_RootX = f(a.m_RootX, b.m_RootX);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        destination.m_GoalArray[g].m_X = f(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
}
} // namespace

namespace
{
// A goal's transform reflected across the body's left-right plane, turned by k (half a turn about
// the goal's own axis) so that the other side's goal faces as its bones do.
math::trsX MirrorGoal(const math::trsX& x, const Quaternionf& k)
{
    // Starts from a copy so that the scale and the y and z position carry over unchanged.
    math::trsX m = x;
    m.t.x = -x.t.x;
    // Negating y and z of the rotation reflects it across the plane x = 0. With k a half turn
    // about y or z, mirroring twice gives the first goal back: (0, 1, 0, 0) reflects to (0, -1, 0,
    // 0), and times k that is the identity.
    const Quaternionf q = animation::NormalizeFast(Quaternionf(x.q.x, -x.q.y, -x.q.z, x.q.w) * k);
    m.q = math::float4(q.x, q.y, q.z, q.w);
    return m;
}
} // namespace

// Scales a pose towards the neutral one, as for an additive layer: weight 0 zeroes positions and
// muscles, weight 1 keeps them. The result's transforms carry the default scale, not the source's.
void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float weight)
{
    CombineTransforms(destination, source, source,
                      [weight](const math::trsX& x, const math::trsX&)
                      {
                          math::trsX w;
                          w.t = math::float3(x.t.x * weight, x.t.y * weight, x.t.z * weight);
                          // Weighting only x, y and z and normalising shortens the turn without
                          // trigonometry, but not in exact proportion. A turn of 90 degrees at
                          // weight 0.5 becomes about 53 degrees, not 45.
                          const Quaternionf q = animation::NormalizeFast(
                              Quaternionf(x.q.x * weight, x.q.y * weight, x.q.z * weight, x.q.w));
                          w.q = math::float4(q.x, q.y, q.z, q.w);
                          return w;
                      });
    CombineValues(destination, source, source, [weight](float v, float) { return v * weight; });
}

void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    // Transforms do not add like numbers: b is applied inside a's frame, so swapping a and b gives
    // another root and other goals, while the muscle sums stay the same.
    CombineTransforms(destination, a, b,
                      [](const math::trsX& x, const math::trsX& y)
                      { return skeleton::ToTrsX(animation::Compose(skeleton::ToXform(x), skeleton::ToXform(y))); });
    CombineValues(destination, a, b, [](float x, float y) { return x + y; });
}

void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    // Gives b's inverse followed by a. For unscaled transforms, HumanPoseAdd with b first and this
    // difference second therefore restores a.
    CombineTransforms(
        destination, a, b,
        [](const math::trsX& x, const math::trsX& y)
        { return skeleton::ToTrsX(animation::InverseCompose(skeleton::ToXform(y), skeleton::ToXform(x))); });
    CombineValues(destination, a, b, [](float x, float y) { return x - y; });
}

// Mirrors the pose in place; calling it twice gives the first pose back apart from rounding.
void HumanPoseMirror(HumanPose& pose)
{
    // For the bones on the body's middle line, sideways and twisting muscles change sign while
    // front-back ones stay. A spine leaning 0.3 to one side leans 0.3 to the other.
    for (const int muscle : {1, 2, 4, 5, 7, 8, 10, 11, 13, 15, 17})
        pose.m_DoFArray[muscle] = -pose.m_DoFArray[muscle];
    // Muscles 18 to 25 are the left leg's and 26 to 33 the right leg's in the same order, so 21,
    // the left lower leg's stretch, trades with 29. No sign changes, as limb muscles are defined
    // per side.
    for (int i = 0; i < 8; ++i)
        std::swap(pose.m_DoFArray[18 + i], pose.m_DoFArray[26 + i]);
    // The arms likewise, shoulder to hand: 34 to 42 on the left and 43 to 51 on the right, so
    // forearm stretch 39 trades with 48.
    for (int i = 0; i < 9; ++i)
        std::swap(pose.m_DoFArray[34 + i], pose.m_DoFArray[43 + i]);
    const Quaternionf footTurn(0.0f, 1.0f, 0.0f, 0.0f), handTurn(0.0f, 0.0f, 1.0f, 0.0f);
    // The left goal is saved because the next line overwrites it before the right goal is computed
    // from it.
    const math::trsX leftFoot = pose.m_GoalArray[kLeftFootGoal].m_X;
    pose.m_GoalArray[kLeftFootGoal].m_X = MirrorGoal(pose.m_GoalArray[kRightFootGoal].m_X, footTurn);
    pose.m_GoalArray[kRightFootGoal].m_X = MirrorGoal(leftFoot, footTurn);
    const math::trsX leftHand = pose.m_GoalArray[kLeftHandGoal].m_X;
    pose.m_GoalArray[kLeftHandGoal].m_X = MirrorGoal(pose.m_GoalArray[kRightHandGoal].m_X, handTurn);
    pose.m_GoalArray[kRightHandGoal].m_X = MirrorGoal(leftHand, handTurn);
    // The root is reflected like a goal but without the extra half turn, as it has no opposite
    // side to match.
    pose.m_RootX.t.x = -pose.m_RootX.t.x;
    pose.m_RootX.q.y = -pose.m_RootX.q.y;
    pose.m_RootX.q.z = -pose.m_RootX.q.z;
    // Finger values only change sides; their signs stay.
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);
    // Entries 0 to 2 move spine, chest and neck, which have no counterpart, so just their x offset
    // is reversed.
    for (int i = 0; i < 3; ++i)
        pose.m_TDoFArray[i].x = -pose.m_TDoFArray[i].x;
    // Entries 3 and 4 are the upper legs, 5 and 6 the shoulders. Each left entry trades places
    // with the right one after it, and then both x offsets are reversed.
    for (const int left : {3, 5})
    {
        std::swap(pose.m_TDoFArray[left], pose.m_TDoFArray[left + 1]);
        pose.m_TDoFArray[left].x = -pose.m_TDoFArray[left].x;
        pose.m_TDoFArray[left + 1].x = -pose.m_TDoFArray[left + 1].x;
    }
}

} // namespace human
} // namespace velkran

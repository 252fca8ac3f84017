// The humanoid's solvers on its skeleton: the look-at turns spine, chest, neck, head and eyes
// towards a target; the four limbs reach their goals' positions (stretched a little when out of
// reach, turned towards their hints) and rotations; the limbs' twists are shared between upper and
// lower bones; and the twist or forbidden bend a bone cannot carry is handed to its neighbour.
#include <cmath>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"

namespace velkran
{
namespace human
{
namespace
{
using skeleton::SkeletonPoseX;

// Bone ids of one limb from its root to its tip, not node indices; Node translates them before a
// pose is read.
struct GoalChain
{
    int top, middle, end;
};
// The rows follow the goal indices, legs before arms. FullBodySolve picks the leg stretch and
// HumanGetHintPosition the knee offset by testing the goal against kLeftHandGoal, so a reordered
// row would get the wrong treatment.
const GoalChain kGoalChains[HumanPose::kGoalCount] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                                      {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                                      {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                                      {kRightUpperArm, kRightLowerArm, kRightHand}};

Quaternionf QuatOf(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

Vector3f V(const math::float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Gives -1 for a bone the skeleton lacks. The solvers test the result for being above 0 before
// indexing a pose with it, which rules out node 0 as well.
int Node(const Human& human, int bone)
{
    return human.m_HumanBoneIndex[bone];
}

int ParentOf(const Human& human, int node)
{
    return human.m_Skeleton.m_Node[size_t(node)].m_ParentId;
}

// Identity for a node without axes, so q * PostQ can be written for a node with or without them.
Quaternionf PostQ(const Human& human, int node)
{
    const int axes = human.m_Skeleton.m_Node[size_t(node)].m_AxesId;
    return axes == -1 ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)
                      : QuatOf(human.m_Skeleton.m_AxesArray[size_t(axes)].m_PostQ);
}

// normalize(u x v, |u||v| + u.v): the shortest turn of u onto v.
Quaternionf TurnOnto(const Vector3f& u, const Vector3f& v)
{
    // The cross product has length |u||v|sin and w is |u||v|(1 + cos), which is the ratio of the
    // half angle's sine and cosine. Lengths therefore need not match: (1,0,0) onto (0,1,0) gives
    // (0,0,1,1), normalised to 90 degrees about z.
    const Vector3f axis = Cross(u, v);
    return animation::NormalizeFast(Quaternionf(axis.x, axis.y, axis.z, Magnitude(u) * Magnitude(v) + Dot(u, v)));
}

// The rotation q weighted by w.
Quaternionf WeightedTurn(const Quaternionf& q, float w)
{
    // Only the vector part is scaled, so the tangent of the half angle is what gets weighted, not
    // the angle. A 90 degree turn at weight 0.5 goes from tangent 1 to 0.5, about 53 degrees;
    // weight 0 gives no turn and weight 1 the whole one.
    return animation::NormalizeFast(Quaternionf(w * q.x, w * q.y, w * q.z, q.w));
}

void TurnGlobal(SkeletonPoseX& global, int node, const Quaternionf& turn)
{
    // Multiplied from the left, the turn acts in global space about the node's own place. Neither
    // the local pose nor the nodes below follow, so callers compute the local rotation next and
    // the global chain before reading it again.
    global.m_X[size_t(node)].q = animation::NormalizeFast(turn * global.m_X[size_t(node)].q);
}

float Clamp01(float v)
{
    // The comparisons are ordered so that a value that is not a number ends as 0, which switches
    // off the part it weights.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

float Min1(float v)
{
    // Caps from above only; callers have already tested the weight to be above 0.
    return v < 1.0f ? v : 1.0f;
}

// A node's rotation in its axes frame, and back.
Quaternionf ToAxesFrame(const math::Axes& axes, const Quaternionf& q)
{
    return animation::NormalizeFast(Conjugate(QuatOf(axes.m_PreQ)) * q * QuatOf(axes.m_PostQ));
}
Quaternionf FromAxesFrame(const math::Axes& axes, const Quaternionf& r)
{
    // Exact inverse of ToAxesFrame. The identity for r gives the bone's zero rotation, PreQ times
    // the inverse of PostQ.
    return animation::NormalizeFast(QuatOf(axes.m_PreQ) * r * Conjugate(QuatOf(axes.m_PostQ)));
}

const math::Axes* AxesOf(const Human& human, int node)
{
    const int axes = human.m_Skeleton.m_Node[size_t(node)].m_AxesId;
    return axes == -1 ? nullptr : &human.m_Skeleton.m_AxesArray[size_t(axes)];
}

// An axes-frame rotation split into its twist tangent about x and the swing tangents after it.
struct TwistSwing
{
    // Tangents of half angles, as a quaternion's x, y and z divided by its w.
    float tx, ty, tz;
};
TwistSwing Split(const Quaternionf& r)
{
    const float w = std::fabs(r.w) < 1e-6f ? 1e-6f : r.w;
    const float tx = r.x / w, ty = r.y / w, tz = r.z / w;
    const float d = 1.0f + tx * tx;
    return {tx, (ty - tz * tx) / d, (tz + ty * tx) / d};
}
Quaternionf Recompose(const TwistSwing& s)
{
    // The product swing (0, ty, tz, 1) times twist (tx, 0, 0, 1) written out: the twist acts
    // first, then the swing. Split solves these same equations for ty and tz, hence its division
    // by 1 + tx * tx.
    return animation::NormalizeFast(Quaternionf(s.tx, s.ty + s.tx * s.tz, s.tz - s.tx * s.ty, 1.0f));
}
float Degrees(float tangent)
{
    // The tangent belongs to the half angle, hence the doubling: tangent 1 is 45 degrees, so 90
    // comes out, without its sign.
    return std::fabs(2.0f * std::atan(tangent)) * 57.29578f;
}

// The work pose's rotations along a -> k relative to a's parent: W[a].q is then L[a].q.
void ChainFrame(const Human& human, const SkeletonPoseX& local, SkeletonPoseX& work, int a, int k)
{
    // The parent's rotation in the work pose is overwritten here, so work has to be a scratch pose
    // and not the global one the solver goes on reading.
    const int parent = ParentOf(human, a);
    if (parent != -1)
        work.m_X[size_t(parent)].q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    skeleton::SkeletonPoseComputeGlobalQ(human.m_Skeleton, local, work, k, a);
}

// After the upper bone a changed: the lower bone k given back its chain-frame rotation g0.
void RestoreLower(const Human& human, SkeletonPoseX& local, SkeletonPoseX& work, int a, int k, const Quaternionf& g0)
{
    // The chain is recomputed first so that the lower bone's parent has its new rotation; only
    // then does g0 turn into the local rotation that leaves the lower bone, and what hangs from
    // it, oriented as before.
    skeleton::SkeletonPoseComputeGlobalQ(human.m_Skeleton, local, work, k, a);
    work.m_X[size_t(k)].q = g0;
    skeleton::SkeletonPoseComputeLocalQ(human.m_Skeleton, work, local, k, k);
}

// The head's frame, place and eyes' centre in the global pose.
struct HeadView
{
    Quaternionf frame;
    Vector3f at, eyes;
};
HeadView Head(const Human& human, const SkeletonPoseX& global, int head)
{
    const animation::xform& x = global.m_X[size_t(head)];
    // The eyes' centre falls back to the head's own place unless both eyes have nodes.
    HeadView view{animation::NormalizeFast(x.q * PostQ(human, head)), x.t, x.t};
    const int left = Node(human, kLeftEye), right = Node(human, kRightEye);
    if (left != -1 && right != -1)
    {
        // The eyes' translations in the stored pose serve as offsets in the head's space, so their
        // mean is scaled and rotated by the head's transform. Turns already applied to the eyes
        // have no effect on it.
        const Vector3f centre =
            (V(human.m_SkeletonPose.m_X[size_t(left)].t) + V(human.m_SkeletonPose.m_X[size_t(right)].t)) * 0.5f;
        view.eyes = x.t + RotateVectorByQuat(x.q, Scale(centre, x.s));
    }
    return view;
}

// The turn that brings what the head looks at from origin, seen from pivot, onto the target.
// The head looks along its frame's -y, hence the +y the look is taken back along.
Quaternionf LookTurn(const HeadView& view, const Vector3f& origin, const Vector3f& pivot, const Vector3f& target,
                     float weight)
{
    return GetLookAtDeltaQ(pivot, origin, view.frame, Vector3f(0.0f, 1.0f, 0.0f), target, weight);
}

// Each body bone's children, for the subtree masses; -1 ends a list.
const int kBoneChildren[kLastBone][3] = {{kLeftUpperLeg, kRightUpperLeg, kSpine}, // Hips
                                         {kLeftLowerLeg, -1, -1},
                                         {kRightLowerLeg, -1, -1},
                                         {kLeftFoot, -1, -1},
                                         {kRightFoot, -1, -1},
                                         {kLeftToes, -1, -1},
                                         {kRightToes, -1, -1},
                                         {kChest, -1, -1},                       // Spine
                                         {kNeck, kLeftShoulder, kRightShoulder}, // Chest
                                         {kHead, -1, -1},                        // Neck
                                         {kLeftEye, kRightEye, kJaw},            // Head
                                         {kLeftUpperArm, -1, -1},
                                         {kRightUpperArm, -1, -1},
                                         {kLeftLowerArm, -1, -1},
                                         {kRightLowerArm, -1, -1},
                                         {kLeftHand, -1, -1},
                                         {kRightHand, -1, -1},
                                         {-1, -1, -1},
                                         {-1, -1, -1},
                                         {-1, -1, -1},
                                         {-1, -1, -1},
                                         {-1, -1, -1},
                                         {-1, -1, -1},
                                         {-1, -1, -1}};
} // namespace

// Gives -1 for a bone or a child slot out of range, the same value that marks an empty slot.
int BoneChild(int bone, int k)
{
    return bone >= 0 && bone < kLastBone && k >= 0 && k < 3 ? kBoneChildren[bone][k] : -1;
}

Quaternionf GetLookAtDeltaQ(const Vector3f& pivot, const Vector3f& origin, const Quaternionf& rotation,
                            const Vector3f& axis, const Vector3f& target, float weight)
{
    // The looked-at point is placed as far from origin as the target is. With pivot and origin
    // equal both directions have the same length; with identity rotation, axis +y and a target at
    // (0,0,2), u is (0,-2,0) and the turn is -90 degrees about x.
    const float d = Magnitude(target - origin);
    const Vector3f u = origin - RotateVectorByQuat(rotation, axis * d) - pivot;
    return WeightedTurn(TurnOnto(u, target - pivot), weight);
}

float ComputeHierarchicMass(int bone, float* masses)
{
    if (bone < 0 || bone >= kLastBone)
        return 0.0f;
    // Assigned before the children are added, so the array may hold anything on entry. Only the
    // entries of the given bone and those below it are written, and the array needs room for
    // kLastBone masses.
    masses[bone] = HumanBoneDefaultMass(bone);
    for (const int child : kBoneChildren[bone])
        if (child != -1)
            masses[bone] += ComputeHierarchicMass(child, masses);
    return masses[bone];
}

float DeltaPoseQuality(const HumanPose& pose, float tolerance)
{
    float masses[kLastBone] = {};
    ComputeHierarchicMass(kHips, masses);
    float weighted = 0.0f, total = 0.0f;
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
    {
        // The mass is that of everything hanging from the muscle's bone, so an error in the spine,
        // which carries chest, arms and head, counts for more than its own mass. With tolerance
        // 0.5 a muscle at 0.1 scores 0.8 of that weight.
        const float w = masses[BoneFromMuscle(i)];
        // A muscle that is not a number, or a tolerance of 0 or less, scores nothing.
        const float a = Clamp01((tolerance - std::fabs(pose.m_DoFArray[i])) / tolerance);
        weighted += w * a;
        total += w;
    }
    return total > 0.0f ? weighted / total : 0.0f;
}

// Hands the end bone's twist about x to the mid bone, keeping the end bone's orientation and the
// mid bone's direction. Both bones need a node, the mid bone above the end bone. The tolerance is
// in degrees; without axes on the end bone or with no iterations the local pose stays as it is.
void HumanFixEndDoF(const Human& human, SkeletonPoseX& local, SkeletonPoseX& work, int midBone, int endBone,
                    float tolerance, int iterations)
{
    const int a = Node(human, midBone), k = Node(human, endBone);
    const math::Axes* axesA = AxesOf(human, a);
    const math::Axes* axesK = AxesOf(human, k);
    ChainFrame(human, local, work, a, k);
    if (iterations < 1 || axesK == nullptr)
        return;
    // Both are taken before any change: q0 fixes where the mid bone points and g0 how the end bone
    // is oriented.
    const Quaternionf q0 = local.m_X[size_t(a)].q;
    const Quaternionf g0 = work.m_X[size_t(k)].q;
    // Above the 180 degrees Degrees can return at most, so the first comparison cannot stop the
    // loop.
    float previous = 360.0f;
    for (int i = 0; i < iterations; ++i)
    {
        const TwistSwing split = Split(ToAxesFrame(*axesK, local.m_X[size_t(k)].q));
        const float angle = Degrees(split.tx);
        // A growing angle ends the loop only from the third pass on, because the first pass
        // discards both rotations and may leave more twist than it found.
        if (angle < tolerance || (i >= 2 && angle > previous))
            break;
        if (i == 0)
        {
            // Both bones start over from their zero rotations.
            if (axesA != nullptr)
                local.m_X[size_t(a)].q = FromAxesFrame(*axesA, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
            local.m_X[size_t(k)].q = FromAxesFrame(*axesK, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
            skeleton::SkeletonPoseComputeGlobalQ(human.m_Skeleton, local, work, k, a);
        }
        else
        {
            // Later passes drop just the twist and keep the swing, so each works on what the pass
            // before left over.
            local.m_X[size_t(k)].q = FromAxesFrame(*axesK, Recompose({0.0f, split.ty, split.tz}));
            skeleton::SkeletonPoseComputeGlobalQ(human.m_Skeleton, local, work, k, k);
        }
        // The turn g0 * inverse(W[k]) would bring the end bone back to g0 if applied above it.
        // Multiplying it straight onto the mid bone's local rotation is valid because ChainFrame
        // made that rotation equal to the one in the work pose.
        local.m_X[size_t(a)].q =
            animation::NormalizeFast(g0 * Conjugate(work.m_X[size_t(k)].q) * local.m_X[size_t(a)].q);
        skeleton::SkeletonAlign(human.m_Skeleton, q0, local.m_X[size_t(a)].q, a);
        RestoreLower(human, local, work, a, k, g0);
        previous = angle;
    }
}

// Works like HumanFixEndDoF one joint higher, but removes the bend about y instead of the twist
// and has no pass that starts over from zero rotations.
void HumanFixMidDoF(const Human& human, SkeletonPoseX& local, SkeletonPoseX& work, int topBone, int midBone,
                    float tolerance, int iterations)
{
    const int a = Node(human, topBone), k = Node(human, midBone);
    const math::Axes* axesK = AxesOf(human, k);
    ChainFrame(human, local, work, a, k);
    if (iterations < 1 || axesK == nullptr)
        return;
    const Quaternionf q0 = local.m_X[size_t(a)].q;
    const Quaternionf g0 = work.m_X[size_t(k)].q;
    float previous = 360.0f;
    for (int i = 0; i < iterations; ++i)
    {
        // The bend about the mid bone's y, which an elbow or knee cannot carry.
        const TwistSwing split = Split(ToAxesFrame(*axesK, local.m_X[size_t(k)].q));
        const float angle = Degrees(split.ty);
        // Growth counts as a reason to stop only near the goal. With a tolerance of 0.1 an angle
        // that grew to 0.6 ends the loop, while one that grew to 5 gets another pass.
        if (angle < tolerance || (angle < 10.0f * tolerance && angle > previous))
            break;
        local.m_X[size_t(k)].q = FromAxesFrame(*axesK, Recompose({split.tx, 0.0f, split.tz}));
        skeleton::SkeletonPoseComputeGlobalQ(human.m_Skeleton, local, work, k, k);
        // The top bone takes the turn that gives the mid bone back its orientation, then points
        // where it did: only the turn's twist stays with it.
        local.m_X[size_t(a)].q =
            animation::NormalizeFast(g0 * Conjugate(work.m_X[size_t(k)].q) * local.m_X[size_t(a)].q);
        skeleton::SkeletonAlign(human.m_Skeleton, q0, local.m_X[size_t(a)].q, a);
        RestoreLower(human, local, work, a, k, g0);
        previous = angle;
    }
}

// Gives the bone the reference's global rotation. The local one is derived through the parent's
// rotation in global, which has to be current; nodes below the bone are not updated in global.
void HumanFixEndPointsSkeletonPose(const Human& human, const SkeletonPoseX& reference, SkeletonPoseX& global,
                                   SkeletonPoseX& local, int bone)
{
    const int n = Node(human, bone);
    global.m_X[size_t(n)].q = reference.m_X[size_t(n)].q;
    skeleton::SkeletonPoseComputeLocalQ(human.m_Skeleton, global, local, n, n);
}

void HumanAlignSkeletonPose(const Human& human, const SkeletonPoseX& reference, HumanPose& pose, SkeletonPoseX& global,
                            SkeletonPoseX& local, int bone, int topBone)
{
    // The human pose is an output too: it keeps the bone's muscle values from before the alignment
    // below, which changes only the skeleton poses.
    const int n = Node(human, bone), p = Node(human, topBone);
    // Only what the bone's muscles express stays: its rotation through them and back.
    Skeleton2HumanPose(human, local, pose, bone);
    Human2SkeletonPose(human, pose, local, bone);
    skeleton::SkeletonPoseComputeGlobalQ(human.m_Skeleton, local, global, n, p);
    skeleton::SkeletonAlign(human.m_Skeleton, reference.m_X[size_t(n)].q, global.m_X[size_t(n)].q, n);
    skeleton::SkeletonPoseComputeLocalQ(human.m_Skeleton, global, local, n, p);
}

// Swings the whole limb about its top node until the end lies in the direction of the reference's
// end. Lengths and the bend inside the limb are kept, so the end meets the reference's place only
// if the distances agree.
void Human2LimbAlign(const Human& human, const SkeletonPoseX& reference, SkeletonPoseX& global, SkeletonPoseX& local,
                     int endBone, int topBone)
{
    const int a = Node(human, topBone), n = Node(human, endBone);
    const Vector3f u = global.m_X[size_t(n)].t - global.m_X[size_t(a)].t;
    const Vector3f v = reference.m_X[size_t(n)].t - global.m_X[size_t(a)].t;
    const Vector3f axis = Cross(u, v);
    // Left unnormalised because the check that follows reads its size; a normalised one could not
    // show that the directions have no shortest turn.
    const Quaternionf turn(axis.x, axis.y, axis.z, std::sqrt(SqrMagnitude(u) * SqrMagnitude(v)) + Dot(u, v));
    // A zero-length or exactly opposite direction has no shortest turn: the zero quaternion it
    // makes would spread through the pose, so the limb keeps its rotation.
    if (!(SqrMagnitude(turn) > 1e-30f))
        return;
    global.m_X[size_t(a)].q = animation::NormalizeFast(turn * global.m_X[size_t(a)].q);
    // The top node's local transform comes first, since the nodes down to the end are then rebuilt
    // from the local pose.
    skeleton::SkeletonPoseComputeLocal(human.m_Skeleton, global, local, a, a);
    skeleton::SkeletonPoseComputeGlobal(human.m_Skeleton, local, global, n, a);
}

// Scales the upper bone's twist and lets the lower bone make up the difference. A twist value of
// 0.4 with fraction 0.5 leaves 0.2 on the upper bone; fraction 1 leaves its twist alone and 0
// removes it.
void HumanFixTwist(const Human& human, SkeletonPoseX& local, SkeletonPoseX& work, int upperBone, int lowerBone,
                   float fraction)
{
    const int a = Node(human, upperBone), k = Node(human, lowerBone);
    ChainFrame(human, local, work, a, k);
    const Quaternionf q0 = local.m_X[size_t(a)].q;
    const Quaternionf g0 = work.m_X[size_t(k)].q;
    Vector3f dof = skeleton::SkeletonGetDoF(human.m_Skeleton, local, a);
    dof.x *= fraction;
    skeleton::SkeletonSetDoF(human.m_Skeleton, local, dof, a);
    // Brings the bone back to pointing where q0 did after the change of its twist value; without
    // it the joint below would move.
    skeleton::SkeletonAlign(human.m_Skeleton, q0, local.m_X[size_t(a)].q, a);
    RestoreLower(human, local, work, a, k, g0);
}

// Shares the twist of the four limbs in place; scratch is overwritten. Nothing happens if either
// pose is shorter than the skeleton, and a pair with a missing node is skipped.
void TwistSolve(const Human& human, SkeletonPoseX& pose, SkeletonPoseX& scratch)
{
    // In each limb the lower pair comes first: the forearm sheds its own twist to the hand before
    // it receives the upper arm's. The other way round, part of the upper arm's twist would be
    // passed on to the hand as well.
    const struct
    {
        int upper, lower;
        float fraction;
    } pairs[] = {
        {kLeftLowerArm, kLeftHand, human.m_ForeArmTwist},   {kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist},
        {kRightLowerArm, kRightHand, human.m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, human.m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, human.m_LegTwist},       {kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, human.m_LegTwist},     {kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist}};
    const size_t count = human.m_Skeleton.Count();
    if (count == 0 || pose.m_X.size() < count || scratch.m_X.size() < count)
        return;
    for (const auto& pair : pairs)
        if (Node(human, pair.upper) > 0 && Node(human, pair.lower) > 0)
            HumanFixTwist(human, pose, scratch, pair.upper, pair.lower, pair.fraction);
}

// Runs the look-at, then the goals' positions, then their rotations, each building on the local
// pose the one before left. The global pose must match the local one on entry, as the head is read
// from it directly. The result is in local: global is not refreshed after the last rotations, and
// work is scratch.
void FullBodySolve(const Human& human, const HumanPose& pose, SkeletonPoseX& local, SkeletonPoseX& global,
                   SkeletonPoseX& work)
{
    const skeleton::Skeleton& sk = human.m_Skeleton;
    const size_t count = sk.Count();
    if (count == 0 || local.m_X.size() < count || global.m_X.size() < count || work.m_X.size() < count)
        return;
    const int hips = Node(human, kHips), spine = Node(human, kSpine), head = Node(human, kHead);
    const float wClamp = Clamp01(pose.m_LookAtWeight.x), wBody = Clamp01(pose.m_LookAtWeight.y);
    const float wHead = Clamp01(pose.m_LookAtWeight.z), wEyes = Clamp01(pose.m_LookAtWeight.w);
    Vector3f target = V(pose.m_LookAtPosition);

    // Without a spine or head the look-at is skipped, yet the limbs are still solved.
    if (spine > 0 && head > 0)
    {
        if (wClamp > 0.0f)
        {
            const HeadView view = Head(human, global, head);
            const Vector3f toTarget = target - view.eyes;
            const Vector3f look = RotateVectorByQuat(view.frame, Vector3f(0.0f, -Magnitude(toTarget), 0.0f));
            Quaternionf r = TurnOnto(look, toTarget);
            // A quaternion and its negative are the same turn; with w at 0 or more it reads as the
            // cosine of the half angle and can be compared with the limit c.
            const Quaternionf o = r.w < 0.0f ? -r : r;
            const float c = std::cos((1.0f - wClamp) * 1.5707964f);
            if (o.w < c)
            {
                // Past the limit the turn fades, down to none for a target straight behind, where
                // o.w is 0 and s is 1. With a clamp weight of 0.5 the limit is 90 degrees; a
                // target 120 degrees off has o.w = 0.5, s = 0.29, and ends about 76 degrees off.
                const float s = (c - o.w) / c;
                r = Quaternionf(o.x * (1.0f - s), o.y * (1.0f - s), o.z * (1.0f - s), c + (1.0f - c) * s);
            }
            // The turn applied to the looking direction as written, r not normalised.
            const Vector3f u(r.x, r.y, r.z);
            const Vector3f uv = Cross(u, look);
            target = view.eyes + look + uv * (2.0f * r.w) + Cross(u, uv) * 2.0f;
        }
        if (wBody > 0.0f)
        {
            const int chest = Node(human, kChest);
            HeadView view = Head(human, global, head);
            // With a chest the spine takes half the weight and the chest then turns by the full
            // one from where that left the head; alone, the spine takes it all.
            TurnGlobal(global, spine,
                       LookTurn(view, view.at, global.m_X[size_t(spine)].t, target, wBody * (chest > 0 ? 0.5f : 1.0f)));
            skeleton::SkeletonPoseComputeLocalQ(sk, global, local, spine, spine);
            if (chest > 0)
            {
                // The chest's turn is measured from the head's new place, so the chain up to the
                // head is rebuilt first.
                skeleton::SkeletonPoseComputeGlobal(sk, local, global, head, spine);
                view = Head(human, global, head);
                TurnGlobal(global, chest, LookTurn(view, view.at, global.m_X[size_t(chest)].t, target, wBody));
                skeleton::SkeletonPoseComputeLocalQ(sk, global, local, chest, chest);
            }
        }
        if (wHead > 0.0f)
        {
            skeleton::SkeletonPoseComputeGlobal(sk, local, global, head, spine);
            const int neck = Node(human, kNeck);
            if (neck > 0)
            {
                const HeadView view = Head(human, global, head);
                TurnGlobal(global, neck, LookTurn(view, view.eyes, global.m_X[size_t(neck)].t, target, 0.5f * wHead));
                skeleton::SkeletonPoseComputeLocalQ(sk, global, local, neck, neck);
            }
            // The eyes sit away from the head's pivot, so one turn leaves an error that the next
            // pass measures anew. Each pass uses the squared weight: at 0.5 that is 0.25, and
            // three passes leave about 0.75 * 0.75 * 0.75 = 0.42 of a small angle.
            for (int pass = 0; pass < 3; ++pass)
            {
                const HeadView view = Head(human, global, head);
                TurnGlobal(global, head, LookTurn(view, view.eyes, view.at, target, wHead * wHead));
                skeleton::SkeletonPoseComputeLocalQ(sk, global, local, head, head);
                skeleton::SkeletonPoseComputeGlobal(sk, local, global, head, head);
            }
        }
        if (wEyes > 0.0f)
            for (int bone : {kLeftEye, kRightEye})
            {
                const int eye = Node(human, bone);
                if (eye <= 0)
                    continue;
                // Rebuilt from the spine because spine, chest, neck and head may all have turned
                // since.
                skeleton::SkeletonPoseComputeGlobal(sk, local, global, eye, spine);
                const Quaternionf frame = animation::NormalizeFast(global.m_X[size_t(eye)].q * PostQ(human, eye));
                const Vector3f to = target - global.m_X[size_t(eye)].t;
                // The eyes look along their frame's +x, unlike the head with its -y.
                const Vector3f from = RotateVectorByQuat(frame, Vector3f(Magnitude(to), 0.0f, 0.0f));
                TurnGlobal(global, eye, WeightedTurn(TurnOnto(from, to), wEyes));
                skeleton::SkeletonPoseComputeLocalQ(sk, global, local, eye, eye);
            }
    }
    if (hips <= 0)
        return;

    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const GoalChain& chain = kGoalChains[g];
        const int top = Node(human, chain.top), middle = Node(human, chain.middle), end = Node(human, chain.end);
        if (top <= 0 || middle <= 0 || end <= 0)
            continue;
        const HumanGoal& goal = pose.m_GoalArray[g];
        const Vector3f goalAt = V(goal.m_X.t);
        if (goal.m_WeightT > 0.0f)
        {
            // The look-at may have moved the shoulders, so the chain is rebuilt from the hips
            // before the end's place is measured.
            skeleton::SkeletonPoseComputeGlobal(sk, local, global, end, hips);
            const float wt = Min1(goal.m_WeightT);
            const Vector3f endAt = global.m_X[size_t(end)].t;
            const float stretch = wt * (g < kLeftHandGoal ? human.m_LegStretch : human.m_ArmStretch);
            // Lengths are adjusted before the angles are solved, so that the goal can come within
            // reach. The point aimed for is already weighted: an end at x = 1 and a goal at x = 2
            // with weight 0.5 give 1.5.
            skeleton::Skeleton2BoneAdjustLength(sk, top, middle, end, endAt + (goalAt - endAt) * wt, stretch, local,
                                                global);
            skeleton::SkeletonPoseComputeGlobal(sk, local, global, end, top);
            skeleton::Skeleton2BoneIK(sk, top, middle, end, goalAt, wt, local, global);
        }
        if (goal.m_HintWeightT > 0.0f)
        {
            skeleton::SkeletonPoseComputeGlobal(sk, local, global, end, top);
            skeleton::Skeleton2BoneAdjustHint(sk, top, middle, end, V(goal.m_HintT), Min1(goal.m_HintWeightT), local,
                                              global, 0.05f);
        }
    }
    // Rotations need a second loop after the positions: solving a limb turns the end bone's
    // parent, and the end's local rotation is derived from that parent.
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
    {
        const GoalChain& chain = kGoalChains[g];
        const HumanGoal& goal = pose.m_GoalArray[g];
        const int bone = Node(human, chain.end), middle = Node(human, chain.middle);
        if (!(goal.m_WeightR > 0.0f) || bone <= 0 || middle <= 0)
            continue;
        // A stored skeleton may leave the bone without a parent: there is no frame to turn it in.
        const int parent = ParentOf(human, bone);
        if (parent < 0)
            continue;
        skeleton::SkeletonPoseComputeGlobal(sk, local, global, bone, hips);
        const Quaternionf post = PostQ(human, bone);
        // The goal's rotation is given in the bone's axes frame, so the current one is brought
        // there for the blend and PostQ is taken off again afterwards.
        const Quaternionf current = animation::NormalizeFast(global.m_X[size_t(bone)].q * post);
        const float wr = Min1(goal.m_WeightR);
        Quaternionf goalQ = QuatOf(goal.m_X.q);
        // Negating the goal's quaternion keeps its rotation but makes the blend take the shorter
        // way round.
        if (Dot(goalQ, current) < 0.0f)
            goalQ = -goalQ;
        const Quaternionf frame = animation::NormalizeFast(current + (goalQ - current) * wr);
        local.m_X[size_t(bone)].q = animation::NormalizeFast(Conjugate(global.m_X[size_t(parent)].q) *
                                                             animation::NormalizeFast(frame * Conjugate(post)));
        // The new rotation may twist the wrist or ankle; one pass hands that twist to the lower
        // arm or leg. The work pose is used so that global stays intact for the next goal.
        HumanFixEndDoF(human, local, work, chain.middle, chain.end, 0.05f, 1);
    }
}

// Gives the elbow's place for an arm and a point behind the knee for a leg. An unknown goal or a
// middle bone absent from the pose gives the origin; a missing foot gives the knee itself.
Vector3f HumanGetHintPosition(const Human& human, const SkeletonPoseX& global, int goal)
{
    if (goal < 0 || goal >= HumanPose::kGoalCount)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const int node = Node(human, kGoalChains[goal].middle);
    if (node < 0 || size_t(node) >= global.m_X.size())
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f knee = global.m_X[size_t(node)].t;
    const int foot = Node(human, kGoalChains[goal].end);
    if (goal >= kLeftHandGoal || foot < 0 || size_t(foot) >= global.m_X.size())
        return knee;
    // A quarter of the human's scale behind the knee, along the foot frame's -y.
    const Quaternionf o = animation::NormalizeFast(global.m_X[size_t(foot)].q * PostQ(human, foot));
    // The frame's y axis, the second column of the rotation matrix of o. For the identity it is
    // (0,1,0), and the hint lies 0.25 * m_Scale below the knee along y.
    const Vector3f y(2.0f * (o.x * o.y - o.w * o.z), 2.0f * (o.w * o.w + o.y * o.y) - 1.0f,
                     2.0f * (o.y * o.z + o.w * o.x));
    return knee - y * (0.25f * human.m_Scale);
}
} // namespace human
} // namespace velkran

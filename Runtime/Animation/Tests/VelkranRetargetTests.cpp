// Retargeting between the full test human's skeleton and human poses: a pose of muscles placed on a
// rig and read back gives its muscles, root and goals again, on rigs of other proportions and
// without the optional chest, neck or shoulders; translation freedoms go through the same round
// trip measured from their rest offsets; and the edge rules of the two directions hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/HumanBody.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace VelkranRetargetTests
{
namespace va = velkran::animation;
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

struct Work
{
    explicit Work(const vh::Human& human)
        : local(vs::CreateSkeletonPose(human.m_Skeleton)), global(vs::CreateSkeletonPose(human.m_Skeleton)),
          g5(vs::CreateSkeletonPose(human.m_Skeleton)), l6(vs::CreateSkeletonPose(human.m_Skeleton)),
          x7(vs::CreateSkeletonPose(human.m_Skeleton))
    {
    }
    vs::SkeletonPoseX local, global, g5, l6, x7;
};

// Muscles spread over -0.4..0.4, each its own value; the hands' fingers bent a little; the root
// somewhere in front, turned about the vertical.
vh::HumanPose GridPose()
{
    vh::HumanPose pose;
    for (int i = 0; i < vh::kMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.4f * std::sin(1.7f * float(i) + 0.3f);
    for (int i = 0; i < 20; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = 0.2f * std::cos(float(i));
        pose.m_RightHandPose.m_DoFArray[i] = -0.15f * std::sin(float(i));
    }
    pose.m_RootX.t = math::float3(0.2f, 0.9f, -0.3f);
    pose.m_RootX.q = math::float4(0.0f, std::sin(0.2f), 0.0f, std::cos(0.2f));
    return pose;
}

float Distance(const math::float3& a, const math::float3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
float TurnDistance(const math::float4& a, const math::float4& b)
{
    return 1.0f - std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
}

struct Rig
{
    const char* name;
    std::vector<int> absent;
    float height, armSpan;
};
const Rig kRigs[] = {{"full", {}, 1.0f, 1.0f},
                     {"tall and long-armed", {}, 1.3f, 1.25f},
                     {"short and short-armed", {}, 0.8f, 0.9f},
                     {"no chest", {vh::kChest}, 1.0f, 1.0f},
                     {"no neck", {vh::kNeck}, 1.1f, 1.0f},
                     {"no shoulders", {vh::kLeftShoulder, vh::kRightShoulder}, 1.0f, 1.1f}};

// Muscles placed on a rig by RetargetTo and read back by RetargetFrom are the muscles placed (those
// of absent bones folded into the bones that take their part), the root comes back, and the goals
// read from the placed pose come back the same through a second round.
TEST(VelkranRetarget, MusclesRootAndGoalsSurviveARoundTripOnEveryRig)
{
    for (const Rig& rig : kRigs)
    {
        SCOPED_TRACE(rig.name);
        const FullTestHuman made = MakeFullTestHuman(rig.absent, rig.height, rig.armSpan);
        const vh::Human& human = made.human;
        Work work(human);
        const vh::HumanPose source = GridPose();
        vh::HumanPose placed;
        vh::RetargetTo(human, source, nullptr, va::xform(), placed, work.local, work.global);
        // With x the identity node 0 is the root, its place times the scale.
        const va::xform& rootNode = work.local.m_X[0];
        EXPECT_NEAR(source.m_RootX.t.y * human.m_Scale, rootNode.t.y, 1e-6f);
        EXPECT_EQ(source.m_RootX.q.y, rootNode.q.y);

        vh::HumanPose back;
        vh::RetargetFrom(human, work.local, back, work.global, work.g5, work.l6, work.x7, nullptr);
        // The body's mass centre stands on the root (global now holds the placed pose's global form).
        const Vector3f centre = vh::HumanComputeMassCenter(human, work.global);
        const math::float3 root = source.m_RootX.t;
        EXPECT_LT(Magnitude(centre - Vector3f(root.x, root.y, root.z) * human.m_Scale), 1e-4f);
        for (int i = 0; i < vh::kMuscleCount; ++i)
        {
            if (human.m_HumanBoneIndex[vh::BoneFromMuscle(i)] < 0)
                continue;
            EXPECT_NEAR(placed.m_DoFArray[i], back.m_DoFArray[i], 1e-3f) << vh::MuscleName(uint32_t(i));
        }
        for (int i = 0; i < 20; ++i)
        {
            EXPECT_NEAR(source.m_LeftHandPose.m_DoFArray[i], back.m_LeftHandPose.m_DoFArray[i], 1e-3f) << i;
            EXPECT_NEAR(source.m_RightHandPose.m_DoFArray[i], back.m_RightHandPose.m_DoFArray[i], 1e-3f) << i;
        }
        EXPECT_LT(Distance(source.m_RootX.t, back.m_RootX.t), 1e-4f);
        EXPECT_LT(TurnDistance(source.m_RootX.q, back.m_RootX.q), 1e-6f);

        vh::HumanPose again;
        vh::HumanPose placedAgain;
        vh::RetargetTo(human, back, nullptr, va::xform(), placedAgain, work.local, work.global);
        vh::RetargetFrom(human, work.local, again, work.global, work.g5, work.l6, work.x7, nullptr);
        const float leg = 0.9f * rig.height / human.m_Scale;
        for (int g = 0; g < vh::HumanPose::kGoalCount; ++g)
        {
            EXPECT_LT(Distance(back.m_GoalArray[g].m_X.t, again.m_GoalArray[g].m_X.t), 1e-4f * leg) << g;
            EXPECT_LT(TurnDistance(back.m_GoalArray[g].m_X.q, again.m_GoalArray[g].m_X.q), 1e-5f) << g;
        }
    }
}

// A pose read from one rig and placed on another has the same muscles and root there, and reads
// back from the second rig's skeleton as it did from the first's.
TEST(VelkranRetarget, APoseMovesFromOneRigToAnotherWithItsMuscles)
{
    const FullTestHuman first = MakeFullTestHuman();
    const FullTestHuman second = MakeFullTestHuman({}, 1.3f, 1.25f);
    Work a(first.human), b(second.human);
    vh::HumanPose placedA, fromA, placedB, fromB;
    vh::RetargetTo(first.human, GridPose(), nullptr, va::xform(), placedA, a.local, a.global);
    vh::RetargetFrom(first.human, a.local, fromA, a.global, a.g5, a.l6, a.x7, nullptr);
    vh::RetargetTo(second.human, fromA, nullptr, va::xform(), placedB, b.local, b.global);
    vh::RetargetFrom(second.human, b.local, fromB, b.global, b.g5, b.l6, b.x7, nullptr);
    for (int i = 0; i < vh::kMuscleCount; ++i)
        EXPECT_NEAR(fromA.m_DoFArray[i], fromB.m_DoFArray[i], 1e-3f) << vh::MuscleName(uint32_t(i));
    EXPECT_LT(Distance(fromA.m_RootX.t, fromB.m_RootX.t), 1e-4f);
    // The hips stand higher on the taller rig: the same root in units of each rig's scale.
    const int hips = second.human.m_HumanBoneIndex[vh::kHips];
    EXPECT_GT(b.global.m_X[size_t(hips)].t.y, a.global.m_X[size_t(first.human.m_HumanBoneIndex[vh::kHips])].t.y);
}

// Translation freedoms placed by RetargetTo read back through their rest offsets; without the
// chest those that move from or to it are skipped (0 read back), and without a base or with the
// human's translation freedoms off the pose's entries are left as they were.
TEST(VelkranRetarget, TranslationFreedomsRoundTripFromTheirRestOffsets)
{
    const math::float3 moves[vh::kTDoFCount] = {{0.01f, 0.02f, 0.0f},  {0.0f, -0.01f, 0.015f}, {0.005f, 0.0f, 0.01f},
                                                {0.02f, 0.0f, -0.01f}, {-0.01f, 0.01f, 0.0f},  {0.0f, 0.01f, 0.01f},
                                                {0.01f, -0.005f, 0.0f}};
    const struct
    {
        const char* name;
        std::vector<int> absent;
        bool skipped[vh::kTDoFCount];
    } cases[] = {{"full", {}, {false, false, false, false, false, false, false}},
                 {"no chest", {vh::kChest}, {false, true, true, false, false, true, true}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FullTestHuman made = MakeFullTestHuman(c.absent);
        vh::Human& human = made.human;
        human.m_HasTDoF = true;
        Work work(human);
        math::float3 base[vh::kTDoFCount];
        vh::RetargetFromTDoFBase(human, work.x7, base);
        vh::HumanPose source = GridPose();
        for (int i = 0; i < vh::kTDoFCount; ++i)
            source.m_TDoFArray[i] = moves[i];
        vh::HumanPose placed;
        vh::RetargetTo(human, source, nullptr, va::xform(), placed, work.local, work.global);
        const vs::SkeletonPoseX posed = work.local;

        vh::HumanPose back;
        for (auto& t : back.m_TDoFArray)
            t = math::float3(9.0f, 9.0f, 9.0f);
        vh::RetargetFrom(human, posed, back, work.global, work.g5, work.l6, work.x7, base);
        for (int i = 0; i < vh::kTDoFCount; ++i)
        {
            const math::float3 expected = c.skipped[i] ? math::float3(0.0f, 0.0f, 0.0f) : moves[i];
            EXPECT_LT(Distance(expected, back.m_TDoFArray[i]), 1e-4f) << i;
        }

        // No base, or the freedoms off: the entries stay as the caller left them.
        for (const bool withBase : {false, true})
        {
            human.m_HasTDoF = !withBase;
            vh::HumanPose untouched;
            for (auto& t : untouched.m_TDoFArray)
                t = math::float3(9.0f, 9.0f, 9.0f);
            vh::RetargetFrom(human, posed, untouched, work.global, work.g5, work.l6, work.x7,
                             withBase ? base : nullptr);
            for (int i = 0; i < vh::kTDoFCount; ++i)
                EXPECT_EQ(9.0f, untouched.m_TDoFArray[i].y) << i;
        }
    }
}

// A foot's goal lies its foot's length beyond the foot bone along the goal's x, and RetargetTo
// brings it back by that length times the goal's x scale; root and goals are stored over the
// human's scale, so a twice as large scale stores half the values of the same motion.
TEST(VelkranRetarget, FootGoalsReachTheFarEndOfTheFootAndPlacesAreStoredOverTheScale)
{
    const FullTestHuman made = MakeFullTestHuman();
    const vh::Human& human = made.human;
    Work work(human);
    vh::HumanPose placed, back;
    vh::RetargetTo(human, GridPose(), nullptr, va::xform(), placed, work.local, work.global);
    vh::RetargetFrom(human, work.local, back, work.global, work.g5, work.l6, work.x7, nullptr);
    const va::xform root = vs::ToXform(back.m_RootX);
    for (int g : {vh::kLeftFootGoal, vh::kRightFootGoal})
    {
        SCOPED_TRACE(g);
        const int foot = human.m_HumanBoneIndex[vh::GoalBone(g)];
        const math::Axes& axes = human.m_Skeleton.m_AxesArray[size_t(human.m_Skeleton.m_Node[size_t(foot)].m_AxesId)];
        ASSERT_GT(axes.m_Length, 0.0f);
        const va::xform goal = vs::ToXform(back.m_GoalArray[g].m_X);
        // The goal in the skeleton's space, and the foot bone's place from it.
        const Vector3f at = root.t * human.m_Scale + RotateVectorByQuat(root.q, goal.t * human.m_Scale);
        const Quaternionf q = root.q * goal.q;
        const Vector3f footAt = at - RotateVectorByQuat(q, Vector3f(axes.m_Length, 0.0f, 0.0f));
        EXPECT_LT(Magnitude(footAt - work.global.m_X[size_t(foot)].t), 1e-4f);
        // Placed (by the identity, times the scale) with a goal scale of 2 on x: the foot goal moves
        // back twice the length along its own x.
        vh::HumanPose scaled = back;
        scaled.m_GoalArray[g].m_X.s = math::float3(2.0f, 1.0f, 1.0f);
        vh::HumanPose out;
        Work other(human);
        vh::RetargetTo(human, scaled, nullptr, va::xform(), out, other.local, other.global);
        const Vector3f end =
            goal.t * human.m_Scale - RotateVectorByQuat(goal.q, Vector3f(2.0f * axes.m_Length, 0.0f, 0.0f));
        EXPECT_LT(Distance(math::float3(end.x, end.y, end.z), out.m_GoalArray[g].m_X.t), 1e-4f);
    }

    vh::Human doubled = human;
    doubled.m_Scale = 2.0f * human.m_Scale;
    vh::HumanPose half;
    vh::RetargetFrom(doubled, work.local, half, work.global, work.g5, work.l6, work.x7, nullptr);
    vh::RetargetFrom(human, work.local, back, work.global, work.g5, work.l6, work.x7, nullptr);
    EXPECT_NEAR(0.5f * back.m_RootX.t.y, half.m_RootX.t.y, 1e-6f);
    EXPECT_NEAR(0.5f * back.m_GoalArray[vh::kLeftHandGoal].m_X.t.x, half.m_GoalArray[vh::kLeftHandGoal].m_X.t.x, 1e-6f);
}

// With a limb pose, the limbs take its muscles and goals while the hips stay where the body
// pose's muscles place them.
TEST(VelkranRetarget, ALimbPoseMovesTheLimbsAndLeavesTheHipsToTheBodyPose)
{
    const FullTestHuman made = MakeFullTestHuman();
    const vh::Human& human = made.human;
    Work body(human), both(human);
    const vh::HumanPose a = GridPose();
    vh::HumanPose limbs = GridPose();
    for (float& m : limbs.m_DoFArray)
        m = -m;
    limbs.m_GoalArray[vh::kLeftHandGoal].m_X.t = math::float3(0.5f, 0.3f, 0.1f);
    vh::HumanPose outA, outBoth;
    vh::RetargetTo(human, a, nullptr, va::xform(), outA, body.local, body.global);
    vh::RetargetTo(human, a, &limbs, va::xform(), outBoth, both.local, both.global);
    const int hips = human.m_HumanBoneIndex[vh::kHips];
    EXPECT_EQ(body.local.m_X[size_t(hips)].t, both.local.m_X[size_t(hips)].t);
    for (int i = 0; i < vh::kMuscleCount; ++i)
        EXPECT_EQ(limbs.m_DoFArray[i], outBoth.m_DoFArray[i]) << i;
    EXPECT_NEAR(0.5f * human.m_Scale, outBoth.m_GoalArray[vh::kLeftHandGoal].m_X.t.x, 1e-6f);
    const int arm = human.m_HumanBoneIndex[vh::kLeftUpperArm];
    EXPECT_NE(body.local.m_X[size_t(arm)].q, both.local.m_X[size_t(arm)].q);
}

// Turning a hand to a global rotation gives it that rotation and moves its twist into the fore-arm.
TEST(VelkranRetarget, AGoalRotationTurnsTheHandAndHandsItsTwistToTheForeArm)
{
    const FullTestHuman made = MakeFullTestHuman();
    const vh::Human& human = made.human;
    Work work(human);
    vh::HumanReferencePose(human, work.local);
    vs::SkeletonPoseComputeGlobal(human.m_Skeleton, work.local, work.global);
    const int hand = human.m_HumanBoneIndex[vh::kLeftHand];
    const int fore = human.m_HumanBoneIndex[vh::kLeftLowerArm];
    const Quaternionf before = work.local.m_X[size_t(fore)].q;
    // Half a right angle about the fore-arm's own length: all twist.
    const Vector3f along = Normalize(work.global.m_X[size_t(hand)].t - work.global.m_X[size_t(fore)].t);
    const float h = std::sin(0.3926991f);
    const Quaternionf turn(along.x * h, along.y * h, along.z * h, std::cos(0.3926991f));
    const Quaternionf goal = turn * work.global.m_X[size_t(hand)].q;
    vh::ReachGoalRotation(human, goal, vh::kLeftHandGoal, work.local, work.global, work.x7);
    vs::SkeletonPoseComputeGlobal(human.m_Skeleton, work.local, work.g5);
    EXPECT_NE(before, work.local.m_X[size_t(fore)].q) << "the fore-arm takes the twist";
    const Quaternionf got = work.g5.m_X[size_t(hand)].q;
    EXPECT_LT(1.0f - std::fabs(Dot(got, goal)), 1e-4f);
}
// Translation freedoms on a skeleton whose root is the hips wrote the node above the hips, which
// such a skeleton does not have.
TEST(VelkranRetarget, TranslationFreedomsOnAHipsRootedSkeletonMoveTheirBonesAndWriteNothingAbove)
{
    FullTestHuman made = MakeFullTestHuman();
    vh::Human& human = made.human;
    human.m_HumanBoneIndex[vh::kHips] = 0;
    human.m_HasTDoF = true;
    Work work(human);
    math::float3 base[vh::kTDoFCount];
    vh::RetargetFromTDoFBase(human, work.x7, base);
    vh::HumanReferencePose(human, work.local);
    const vs::SkeletonPoseX rest = work.local;
    vh::HumanPose pose;
    pose.m_TDoFArray[0] = math::float3(0.0f, 0.02f, 0.0f); // the spine, from the hips
    vh::RetargetToTDoF(human, pose, work.local, work.global);
    // Node 0 has no axes: the move is in its own frame, through the node between it and the spine.
    const int spine = human.m_HumanBoneIndex[vh::kSpine];
    EXPECT_NEAR(rest.m_X[size_t(spine)].t.y + 0.02f * human.m_Scale, work.local.m_X[size_t(spine)].t.y, 1e-5f);
    EXPECT_EQ(rest.m_X[0].t, work.local.m_X[0].t);
}

// The largest lane difference of two rotations, taken with the sign that brings them nearest.
float LaneDistance(const math::float4& a, const math::float4& b)
{
    const float s = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
    return std::max(std::max(std::fabs(a.x - s * b.x), std::fabs(a.y - s * b.y)),
                    std::max(std::fabs(a.z - s * b.z), std::fabs(a.w - s * b.w)));
}

// RetargetFrom's steps in their listed order, each on the whole pose and on every bone and finger:
// the plain form of what RetargetFrom computes, which spares itself the steps whose results nothing
// reads or which give back what they were given.
void RetargetFromEveryStep(const vh::Human& human, const vs::SkeletonPoseX& input, vh::HumanPose& pose, Work& w)
{
    const vs::Skeleton& sk = human.m_Skeleton;
    vs::SkeletonPoseX &g4 = w.global, &g5 = w.g5, &l6 = w.l6, &x7 = w.x7;
    const auto node = [&](int bone) { return human.m_HumanBoneIndex[bone]; };
    const auto axes = [&](int n) { return sk.m_AxesArray[size_t(sk.m_Node[size_t(n)].m_AxesId)]; };
    vs::SkeletonPoseComputeGlobal(sk, input, g4);
    vs::SkeletonPoseCopy(g4, g5);
    vs::SkeletonPoseCopy(input, l6);
    for (uint32_t n = 1; n < sk.Count(); ++n)
        if (sk.m_Node[n].m_AxesId == -1)
            g5.m_X[n].q = g5.m_X[size_t(sk.m_Node[n].m_ParentId)].q * vs::ToXform(human.m_SkeletonPose.m_X[n]).q;
    vs::SkeletonPoseComputeLocalQ(sk, g5, l6);
    const bool left = node(vh::kLeftShoulder) >= 0, right = node(vh::kRightShoulder) >= 0;
    if (left)
        vh::HumanAlignSkeletonPose(human, g4, pose, g5, l6, vh::kLeftShoulder, vh::kLeftShoulder);
    if (right)
        vh::HumanAlignSkeletonPose(human, g4, pose, g5, l6, vh::kRightShoulder, vh::kRightShoulder);
    vh::HumanAlignSkeletonPose(human, g4, pose, g5, l6, vh::kLeftUpperArm,
                               left ? vh::kLeftShoulder : vh::kLeftUpperArm);
    vh::HumanAlignSkeletonPose(human, g4, pose, g5, l6, vh::kRightUpperArm,
                               right ? vh::kRightShoulder : vh::kRightUpperArm);
    const int pairs[][2] = {{vh::kLeftUpperLeg, vh::kLeftUpperLeg}, {vh::kRightUpperLeg, vh::kRightUpperLeg},
                            {vh::kLeftLowerArm, vh::kLeftUpperArm}, {vh::kRightLowerArm, vh::kRightUpperArm},
                            {vh::kLeftLowerLeg, vh::kLeftUpperLeg}, {vh::kRightLowerLeg, vh::kRightUpperLeg}};
    for (const auto& pair : pairs)
        vh::HumanAlignSkeletonPose(human, g4, pose, g5, l6, pair[0], pair[1]);
    const int limbs[][3] = {{vh::kLeftUpperArm, vh::kLeftLowerArm, vh::kLeftHand},
                            {vh::kRightUpperArm, vh::kRightLowerArm, vh::kRightHand},
                            {vh::kLeftUpperLeg, vh::kLeftLowerLeg, vh::kLeftFoot},
                            {vh::kRightUpperLeg, vh::kRightLowerLeg, vh::kRightFoot}};
    for (const auto& limb : limbs)
        vh::HumanFixMidDoF(human, l6, x7, limb[0], limb[1], 0.1f, 10);
    vh::Skeleton2HumanPose(human, l6, pose);
    vh::Human2SkeletonPose(human, pose, l6);
    vs::SkeletonPoseComputeGlobal(sk, l6, g5);
    for (const int limb : {2, 3, 0, 1})
        vh::Human2LimbAlign(human, g4, g5, l6, limbs[limb][2], limbs[limb][0]);
    for (const int bone : {vh::kLeftHand, vh::kRightHand, vh::kLeftFoot, vh::kRightFoot, vh::kHead})
        vh::HumanFixEndPointsSkeletonPose(human, g4, g5, l6, bone);
    for (const auto& limb : limbs)
        vh::HumanFixEndDoF(human, l6, x7, limb[1], limb[2], 0.1f, 5);
    vh::Skeleton2HumanPose(human, l6, pose);
    vh::HumanReferencePose(human, l6);
    vh::Human2SkeletonPose(human, pose, l6);
    vs::SkeletonPoseComputeGlobal(sk, l6, g5);
    const Vector3f centre = vh::HumanComputeMassCenter(human, g5);
    const Quaternionf orientation = vh::HumanComputeOrientation(human, g5);
    const va::xform& inHips = g4.m_X[size_t(node(vh::kHips))];
    const va::xform& workHips = g5.m_X[size_t(node(vh::kHips))];
    va::xform root;
    root.t = inHips.t +
             RotateVectorByQuat(inHips.q,
                                Scale(inHips.s, Scale(RotateVectorByQuat(Conjugate(workHips.q), centre - workHips.t),
                                                      va::ReciprocalSafe(workHips.s))));
    root.q = inHips.q * (Conjugate(workHips.q) * orientation);
    const int goalBones[] = {vh::kLeftFoot, vh::kRightFoot, vh::kLeftHand, vh::kRightHand};
    for (int g = 0; g < vh::HumanPose::kGoalCount; ++g)
    {
        const int n = node(goalBones[g]);
        const math::float4& post = axes(n).m_PostQ;
        Vector3f t = g4.m_X[size_t(n)].t;
        const Quaternionf q = va::NormalizeFast(g4.m_X[size_t(n)].q * Quaternionf(post.x, post.y, post.z, post.w));
        if (g < vh::kLeftHandGoal)
            t = t + RotateVectorByQuat(q, Vector3f(axes(n).m_Length, 0.0f, 0.0f));
        va::xform goal;
        goal.t = RotateVectorByQuat(Conjugate(root.q), t - root.t) * (1.0f / human.m_Scale);
        goal.q = Conjugate(root.q) * q;
        pose.m_GoalArray[g].m_X = vs::ToTrsX(goal);
    }
    root.t = root.t * (1.0f / human.m_Scale);
    pose.m_RootX = vs::ToTrsX(root);
}

// RetargetFrom gives what every step on every bone gives: to rounding where it spares itself
// steps, to the bit on a human its shortcuts do not fit (two bones on one node). Inputs: muscle
// poses placed by RetargetTo, each node then turned off them, so that every clean-up step has work.
TEST(VelkranRetarget, ReadingASkeletonGivesWhatEveryStepOnEveryBoneGives)
{
    const struct
    {
        const char* what;
        std::vector<int> absent;
        float height;
        int type3Node; // a node whose axes are made of type 3 (their muscles do not read back), or -1
        bool jawOnHead, exact;
    } rows[] = {
        {"full", {}, 1.0f, -1, false, false},
        {"tall", {}, 1.3f, -1, false, false},
        {"no chest", {vh::kChest}, 1.0f, -1, false, false},
        {"no neck", {vh::kNeck}, 1.0f, -1, false, false},
        {"no shoulders", {vh::kLeftShoulder, vh::kRightShoulder}, 1.0f, -1, false, false},
        {"the spine's axes of type 3", {}, 1.0f, vh::kSpine, false, false},
        {"a finger's axes of type 3", {}, 1.0f, 100, false, false},
        {"the jaw on the head's node", {}, 1.0f, -1, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        FullTestHuman made = MakeFullTestHuman(row.absent, row.height);
        vh::Human& human = made.human;
        if (row.type3Node == 100)
            human.m_Skeleton
                .m_AxesArray[size_t(human.m_Skeleton.m_Node[size_t(human.m_LeftHand.m_HandBoneIndex[4])].m_AxesId)]
                .m_Type = 3;
        else if (row.type3Node >= 0)
            human.m_Skeleton
                .m_AxesArray[size_t(human.m_Skeleton.m_Node[size_t(human.m_HumanBoneIndex[row.type3Node])].m_AxesId)]
                .m_Type = 3;
        if (row.jawOnHead)
            human.m_HumanBoneIndex[vh::kJaw] = human.m_HumanBoneIndex[vh::kHead];
        Work engine(human), plain(human);
        float worstMuscle = 0.0f, worstPlace = 0.0f, worstTurn = 0.0f;
        for (int p = 0; p < 4; ++p)
        {
            vh::HumanPose source = GridPose();
            for (float& m : source.m_DoFArray)
                m *= 0.5f + 0.6f * float(p);
            vh::HumanPose placed;
            vh::RetargetTo(human, source, nullptr, va::xform(), placed, engine.local, engine.global);
            vs::SkeletonPoseX input = engine.local;
            for (size_t n = 1; n < input.m_X.size(); ++n)
            {
                const float a = 0.15f * std::sin(0.7f * float(n) + float(p));
                const Vector3f axis = Normalize(Vector3f(std::sin(float(n)), std::cos(1.3f * float(n)), 0.5f));
                const Quaternionf turn(axis.x * std::sin(a), axis.y * std::sin(a), axis.z * std::sin(a), std::cos(a));
                input.m_X[n].q = va::NormalizeFast(turn * input.m_X[n].q);
            }
            vh::HumanPose fromEngine = GridPose(), fromPlain = GridPose();
            vh::RetargetFrom(human, input, fromEngine, engine.global, engine.g5, engine.l6, engine.x7, nullptr);
            RetargetFromEveryStep(human, input, fromPlain, plain);
            if (row.exact)
            {
                ASSERT_EQ(0, std::memcmp(&fromEngine, &fromPlain, sizeof(vh::HumanPose))) << p;
                continue;
            }
            const auto muscles = [](const vh::HumanPose& pose, int i)
            {
                return i < vh::kMuscleCount        ? pose.m_DoFArray[i]
                       : i < vh::kMuscleCount + 20 ? pose.m_LeftHandPose.m_DoFArray[i - vh::kMuscleCount]
                                                   : pose.m_RightHandPose.m_DoFArray[i - vh::kMuscleCount - 20];
            };
            for (int i = 0; i < vh::kMuscleCount + 40; ++i)
                worstMuscle = std::max(worstMuscle, std::fabs(muscles(fromEngine, i) - muscles(fromPlain, i)));
            worstPlace = std::max(worstPlace, Distance(fromEngine.m_RootX.t, fromPlain.m_RootX.t));
            worstTurn = std::max(worstTurn, LaneDistance(fromEngine.m_RootX.q, fromPlain.m_RootX.q));
            for (int g = 0; g < vh::HumanPose::kGoalCount; ++g)
            {
                worstPlace =
                    std::max(worstPlace, Distance(fromEngine.m_GoalArray[g].m_X.t, fromPlain.m_GoalArray[g].m_X.t));
                worstTurn =
                    std::max(worstTurn, LaneDistance(fromEngine.m_GoalArray[g].m_X.q, fromPlain.m_GoalArray[g].m_X.q));
            }
            // The global pose is the input's global form either way.
            EXPECT_EQ(0, std::memcmp(engine.global.m_X.data(), plain.global.m_X.data(),
                                     engine.global.m_X.size() * sizeof(va::xform)));
        }
        EXPECT_LT(worstMuscle, 1e-5f);
        EXPECT_LT(worstPlace, 2e-6f);
        EXPECT_LT(worstTurn, 2e-6f);
    }
}
} // namespace VelkranRetargetTests

// The humanoid's solvers on the small test humanoid, each result checked against the same geometry
// worked out in glm: limbs share their twists, a hand reaches its goal's place (stretched a little
// when the goal is out of reach) and rotation, the head turns to look at a target (clamped when
// asked), and the joint degree-of-freedom conversions and the limb stretch follow their formulas.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Tests/VelkranGlm.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace VelkranHumanIKTests
{
namespace va = velkran::animation;
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

using VelkranGlm::E;
using VelkranGlm::G;

glm::quat TurnBy(float radians, glm::vec3 axis)
{
    return glm::angleAxis(radians, glm::normalize(axis));
}
float QuatDistance(const glm::quat& a, const glm::quat& b)
{
    return 1.0f - std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
}

// The human's local, global and work poses in its reference pose.
struct Poses
{
    explicit Poses(const vh::Human& h)
        : human(h), local(vs::CreateSkeletonPose(h.m_Skeleton)), global(vs::CreateSkeletonPose(h.m_Skeleton)),
          work(vs::CreateSkeletonPose(h.m_Skeleton))
    {
        vh::HumanReferencePose(human, local);
        Globalise();
    }
    void Globalise() { vs::SkeletonPoseComputeGlobal(human.m_Skeleton, local, global); }
    int Node(int bone) const { return human.m_HumanBoneIndex[bone]; }
    va::xform& Local(int bone) { return local.m_X[size_t(Node(bone))]; }
    const va::xform& Global(int bone) const { return global.m_X[size_t(Node(bone))]; }
    const vh::Human& human;
    vs::SkeletonPoseX local, global, work;
};

// Twists about the arms' own axis: each upper bone keeps the human's fraction of its twist and the
// bone below takes the rest; the fore-arm pair goes first, so the lower arm keeps its fraction of
// its own twist plus what the upper arm gave up. Every bone keeps its place, every hand its
// orientation; a swing on the right arm does not change that.
TEST(VelkranHumanIK, TwistSolveSharesTheLimbsTwistsAndKeepsTheLowerBonesWhereTheyWere)
{
    va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    vh::Human& human = constant.m_Human;
    human.m_ArmTwist = 0.5f;
    human.m_ForeArmTwist = 0.25f;
    Poses poses(human);
    const glm::vec3 x(1, 0, 0);
    const float upper = 0.6f, lower = 0.4f, hand = 0.1f;
    poses.Local(vh::kLeftUpperArm).q = E(TurnBy(upper, x));
    poses.Local(vh::kLeftLowerArm).q = E(TurnBy(lower, x));
    poses.Local(vh::kLeftHand).q = E(TurnBy(hand, x));
    poses.Local(vh::kRightUpperArm).q = E(TurnBy(0.5f, {0, 0, 1}) * TurnBy(-0.7f, x));
    poses.Local(vh::kRightLowerArm).q = E(TurnBy(0.3f, {0, 0, 1}) * TurnBy(0.2f, x));
    poses.Globalise();
    const vs::SkeletonPoseX before = poses.global;

    vh::TwistSolve(human, poses.local, poses.work);

    const struct
    {
        int bone;
        float twist;
    } expected[] = {{vh::kLeftUpperArm, 0.5f * upper},
                    {vh::kLeftLowerArm, 0.25f * lower + 0.5f * upper},
                    {vh::kLeftHand, hand + 0.75f * lower}};
    for (const auto& e : expected)
    {
        SCOPED_TRACE(vh::BoneName(e.bone));
        EXPECT_LT(QuatDistance(TurnBy(e.twist, x), G(poses.Local(e.bone).q)), 1e-6f);
    }
    // The right arm's upper bone lost half its twist but still points where it pointed.
    EXPECT_GT(QuatDistance(G(before.m_X[size_t(poses.Node(vh::kRightUpperArm))].q),
                           G(poses.local.m_X[size_t(poses.Node(vh::kRightUpperArm))].q)),
              1e-3f);
    poses.Globalise();
    for (size_t node = 0; node < before.m_X.size(); ++node)
    {
        SCOPED_TRACE(node);
        EXPECT_NEAR(0.0f, glm::length(G(before.m_X[node].t) - G(poses.global.m_X[node].t)), 1e-5f);
    }
    for (int bone : {vh::kLeftHand, vh::kRightHand})
        EXPECT_LT(QuatDistance(G(before.m_X[size_t(poses.Node(bone))].q), G(poses.Global(bone).q)), 1e-6f)
            << vh::BoneName(bone);
}

// A hand goal with weight 1 within reach puts the hand on it, from a straight arm; one beyond reach
// straightens the arm towards it, stretched by the arm stretch (1.05 at or past 1.05 of its length);
// half the weight out of reach stretches it less; weight 0 changes nothing.
TEST(VelkranHumanIK, AHandReachesItsGoalStretchedByItsAllowanceWhenOutOfReach)
{
    const va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    const vh::Human& human = constant.m_Human;
    const float armLength = 0.3f + 0.25f;
    const struct
    {
        const char* what;
        glm::vec3 offset; // the goal from the shoulder
        float weight;
        float stretch; // the arm's length after, in arm lengths; 0: the hand lands on the goal
    } cases[] = {
        {"within reach", {-0.3f, -0.25f, 0.1f}, 1.0f, 0.0f},
        {"within reach, bent forward", {-0.2f, 0.1f, -0.3f}, 1.0f, 0.0f},
        {"out of reach", {-0.5f, 0.3f, 0.2f}, 1.0f, 1.05f},
        {"weight 0", {-0.3f, -0.25f, 0.1f}, 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Poses poses(human);
        const vs::SkeletonPoseX before = poses.global;
        const glm::vec3 shoulder = G(poses.Global(vh::kLeftUpperArm).t);
        const glm::vec3 goal = shoulder + c.offset;
        vh::HumanPose pose;
        pose.m_GoalArray[vh::kLeftHandGoal].m_X.t = math::float3(goal.x, goal.y, goal.z);
        pose.m_GoalArray[vh::kLeftHandGoal].m_WeightT = c.weight;
        vh::FullBodySolve(human, pose, poses.local, poses.global, poses.work);
        poses.Globalise();
        const glm::vec3 handAt = G(poses.Global(vh::kLeftHand).t);
        if (c.weight == 0.0f)
        {
            for (size_t node = 0; node < before.m_X.size(); ++node)
                EXPECT_EQ(0.0f, glm::length(G(before.m_X[node].t) - G(poses.global.m_X[node].t)));
            continue;
        }
        if (c.stretch == 0.0f)
            EXPECT_NEAR(0.0f, glm::length(handAt - goal), 1e-4f);
        else
        {
            const glm::vec3 expected = shoulder + glm::normalize(c.offset) * armLength * c.stretch;
            EXPECT_NEAR(0.0f, glm::length(handAt - expected), 1e-3f);
        }
        // Nothing above the arm moved.
        EXPECT_EQ(0.0f, glm::length(G(before.m_X[size_t(poses.Node(vh::kHead))].t) - G(poses.Global(vh::kHead).t)));
    }
}

// A rotation goal of weight 1 gives the hand the goal's rotation (its axes frame is the bone's
// own here); the hand's twist then moves into the fore-arm and the hand stays as it was turned.
TEST(VelkranHumanIK, ARotationGoalTurnsTheHandToTheGoalsRotation)
{
    const va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    const vh::Human& human = constant.m_Human;
    Poses poses(human);
    const glm::vec3 handBefore = G(poses.Global(vh::kRightHand).t);
    const glm::quat goalQ = TurnBy(0.8f, {0.3f, 1.0f, -0.2f});
    vh::HumanPose pose;
    vh::HumanGoal& goal = pose.m_GoalArray[vh::kRightHandGoal];
    goal.m_X.q = math::float4(goalQ.x, goalQ.y, goalQ.z, goalQ.w);
    goal.m_WeightR = 1.0f;
    vh::FullBodySolve(human, pose, poses.local, poses.global, poses.work);
    poses.Globalise();
    EXPECT_LT(QuatDistance(goalQ, G(poses.Global(vh::kRightHand).q)), 1e-5f);
    EXPECT_NEAR(0.0f, glm::length(handBefore - G(poses.Global(vh::kRightHand).t)), 1e-5f);
}

// The head, which looks along its frame's -y, turns to face a target; with the clamp weight 1 a
// target 90 degrees off is seen at 63.4 degrees (the moved target E + look/2 + n x look).
TEST(VelkranHumanIK, TheHeadLooksAtTheTargetWithinItsClamp)
{
    const va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    const vh::Human& human = constant.m_Human;
    const struct
    {
        const char* what;
        glm::vec3 target; // from the head
        float clamp;
        glm::vec3 looking; // the direction expected
    } cases[] = {
        {"free", {0.4f, -1.0f, 0.7f}, 0.0f, {0.4f, -1.0f, 0.7f}},
        {"clamped, 90 degrees off", {2.0f, 0.0f, 0.0f}, 1.0f, {2.0f, -1.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Poses poses(human);
        const glm::vec3 head = G(poses.Global(vh::kHead).t);
        vh::HumanPose pose;
        const glm::vec3 target = head + c.target;
        pose.m_LookAtPosition = math::float3(target.x, target.y, target.z);
        pose.m_LookAtWeight = math::float4(c.clamp, 0.0f, 1.0f, 0.0f);
        vh::FullBodySolve(human, pose, poses.local, poses.global, poses.work);
        poses.Globalise();
        const glm::vec3 looking = G(poses.Global(vh::kHead).q) * glm::vec3(0, -1, 0);
        EXPECT_NEAR(1.0f, glm::dot(glm::normalize(looking), glm::normalize(c.looking)), 1e-5f);
        EXPECT_EQ(head, G(poses.Global(vh::kHead).t));
    }
}

// A joint's degrees of freedom read back what was written, for each kind of axes: the
// roll-then-swing and swing-then-roll splits and plain tangents map a limit range onto -1..1
// (+45 degrees of a +-90 degree range reads 0.5), Euler axes with inverted limits read radians.
TEST(VelkranHumanIK, AJointsDegreesOfFreedomReadBackWhatWasWrittenThroughItsAxes)
{
    const float kHalfPi = 1.5707964f;
    const struct
    {
        uint32_t type;
        float limit; // 0: inverted limits (raw radians)
        Vector3f dof;
    } cases[] = {{1, kHalfPi, Vector3f(0.2f, -0.5f, 0.7f)},
                 {2, kHalfPi, Vector3f(-0.3f, 0.4f, 0.1f)},
                 {0, kHalfPi, Vector3f(0.0f, 0.5f, 0.0f)},
                 {3, 0.0f, Vector3f(0.3f, -0.2f, 0.6f)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        vs::Skeleton skeleton = vs::CreateSkeleton(TestConstantAllocator(), 2, 1);
        skeleton.m_Node[1].m_ParentId = 0;
        skeleton.m_Node[1].m_AxesId = 0;
        math::Axes& axes = skeleton.m_AxesArray[0];
        axes.m_Type = c.type;
        const glm::quat pre = TurnBy(0.4f, {0, 1, 1}), post = TurnBy(-0.9f, {1, 0.5f, 0});
        axes.m_PreQ = math::float4(pre.x, pre.y, pre.z, pre.w);
        axes.m_PostQ = math::float4(post.x, post.y, post.z, post.w);
        if (c.limit > 0.0f)
        {
            axes.m_Limit.m_Min = math::float3(-c.limit, -c.limit, -c.limit);
            axes.m_Limit.m_Max = math::float3(c.limit, c.limit, c.limit);
        }
        vs::SkeletonPoseX pose = vs::CreateSkeletonPose(skeleton);
        vs::SkeletonSetDoF(skeleton, pose, c.dof, 1);
        const Vector3f read = vs::SkeletonGetDoF(skeleton, pose, 1);
        EXPECT_NEAR(c.dof.x, read.x, 1e-5f);
        EXPECT_NEAR(c.dof.y, read.y, 1e-5f);
        EXPECT_NEAR(c.dof.z, read.z, 1e-5f);
        if (c.type == 0)
        {
            // The pure y turn of 45 degrees in the axes frame.
            const glm::quat expected = pre * TurnBy(kHalfPi * 0.5f, {0, 1, 0}) * glm::conjugate(post);
            EXPECT_LT(QuatDistance(expected, G(pose.m_X[1].q)), 1e-6f);
        }
    }
}

// The limb stretch: none up to 1 - range of the limb's length, 1 + range e^2 beyond, e the
// excess over 2 range, full at 1 + range and past it.
TEST(VelkranHumanIK, ALimbStretchesOnlyPastItsRangeEasingIn)
{
    vs::Skeleton skeleton = vs::CreateSkeleton(TestConstantAllocator(), 3, 0);
    skeleton.m_Node[1].m_ParentId = 0;
    skeleton.m_Node[2].m_ParentId = 1;
    const struct
    {
        float reach;
        float factor;
    } cases[] = {{0.5f, 1.0f}, {0.95f, 1.0f}, {1.0f, 1.0f + 0.05f * 0.25f}, {1.05f, 1.05f}, {3.0f, 1.05f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reach);
        vs::SkeletonPoseX local = vs::CreateSkeletonPose(skeleton);
        local.m_X[1].t = Vector3f(0.6f, 0.0f, 0.0f);
        local.m_X[2].t = Vector3f(0.4f, 0.0f, 0.0f);
        vs::SkeletonPoseX global = vs::CreateSkeletonPose(skeleton);
        vs::SkeletonPoseComputeGlobal(skeleton, local, global);
        vs::Skeleton2BoneAdjustLength(skeleton, 0, 1, 2, Vector3f(0.0f, c.reach, 0.0f), 0.05f, local, global);
        EXPECT_NEAR(0.6f * c.factor, local.m_X[1].t.x, 1e-6f);
        EXPECT_NEAR(0.4f * c.factor, local.m_X[2].t.x, 1e-6f);
    }
}
// A hand's muscles turn its finger bones through their axes (roll then swing, limits in degrees,
// signs): the index finger's spread and first bend on the proximal bone, the second and third
// bends on the others; reading the pose back gives the muscles again. Translation degrees of
// freedom move their bone from its rest offset by the value times the human's scale.
TEST(VelkranHumanIK, FingersAndTranslationDegreesOfFreedomArePosedFromTheHumanPose)
{
    va::AvatarConstant constant = MakeTestHumanoidConstant(TallTestHumanoid());
    vh::Human& human = constant.m_Human;
    // Three index finger bones below the left hand.
    const float kDegree = 0.017453292f;
    int parent = human.m_HumanBoneIndex[vh::kLeftHand];
    for (int phalange = 0; phalange < 3; ++phalange)
    {
        const int node = int(human.m_Skeleton.m_Node.size());
        vs::Node n;
        n.m_ParentId = parent;
        n.m_AxesId = int(human.m_Skeleton.m_AxesArray.size());
        human.m_Skeleton.m_Node.PushBack(TestConstantAllocator(), n);
        human.m_Skeleton.m_ID.PushBack(TestConstantAllocator(), uint32_t(1000 + phalange));
        math::Axes axes;
        axes.m_Type = 1;
        axes.m_Sgn = math::float3(-1.0f, phalange == 0 ? -1.0f : 1.0f, -1.0f);
        const float spread = phalange == 0 ? 20.0f : 0.0f, bend = phalange == 0 ? 50.0f : 45.0f;
        axes.m_Limit.m_Min = math::float3(0.0f, -spread * kDegree, -bend * kDegree);
        axes.m_Limit.m_Max = math::float3(0.0f, spread * kDegree, bend * kDegree);
        human.m_Skeleton.m_AxesArray.PushBack(TestConstantAllocator(), axes);
        math::trsX rest;
        rest.t = math::float3(-0.03f, 0.0f, 0.0f);
        human.m_SkeletonPose.m_X.PushBack(TestConstantAllocator(), rest);
        human.m_LeftHand.m_HandBoneIndex[3 + phalange] = node;
        parent = node;
    }
    human.m_HasLeftHand = true;
    human.m_HasTDoF = true;
    vh::HumanPose pose;
    const float muscles[4] = {0.5f, 0.3f, -0.4f, 0.2f}; // 1 stretched, spread, 2 and 3 stretched
    for (int k = 0; k < 4; ++k)
        pose.m_LeftHandPose.m_DoFArray[4 + k] = muscles[k];
    pose.m_TDoFArray[3] = math::float3(0.02f, 0.0f, -0.01f); // the left upper leg from the hips
    Poses poses(human);
    vh::HumanPose out;
    vh::RetargetToHipsRoot(human, pose, nullptr, va::xform(), out, poses.local, poses.global);

    auto tangent = [](float degrees) { return std::tan(degrees * 0.5f * 0.017453292f); };
    const glm::quat expected[3] = {
        glm::normalize(glm::quat(1.0f, 0.0f, -tangent(0.3f * 20.0f), -tangent(0.5f * 50.0f))),
        glm::normalize(glm::quat(1.0f, 0.0f, 0.0f, tangent(0.4f * 45.0f))),
        glm::normalize(glm::quat(1.0f, 0.0f, 0.0f, -tangent(0.2f * 45.0f)))};
    for (int phalange = 0; phalange < 3; ++phalange)
    {
        SCOPED_TRACE(phalange);
        const int node = human.m_LeftHand.m_HandBoneIndex[3 + phalange];
        EXPECT_LT(QuatDistance(expected[phalange], G(poses.local.m_X[size_t(node)].q)), 1e-7f);
    }
    const math::float3& rest = human.m_SkeletonPose.m_X[size_t(poses.Node(vh::kLeftUpperLeg))].t;
    const glm::vec3 moved = glm::vec3(rest.x, rest.y, rest.z) + glm::vec3(0.02f, 0.0f, -0.01f) * 1.4f;
    EXPECT_NEAR(0.0f, glm::length(moved - G(poses.Local(vh::kLeftUpperLeg).t)), 1e-6f);

    vh::HumanPose back;
    vh::RetargetFromHipsRoot(human, poses.local, back, poses.global);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(muscles[k], back.m_LeftHandPose.m_DoFArray[4 + k], 1e-5f) << k;
}
// The body's subtree masses from the hips down (the default masses, not a human's), and the quality
// of a delta pose weighed by them: 1 for a zero pose, 0 when every muscle is at or past the
// tolerance, and in between a muscle's share is its bone's subtree mass (the eyes and jaw weigh
// nothing).
TEST(VelkranHumanIK, SubtreeMassesWeighADeltaPosesQuality)
{
    float masses[vh::kLastBone];
    for (float& m : masses)
        m = -1.0f;
    EXPECT_FLOAT_EQ(82.5f, vh::ComputeHierarchicMass(vh::kHips, masses));
    const struct
    {
        int bone;
        float mass;
    } subtrees[] = {{vh::kLeftUpperLeg, 15.0f}, {vh::kRightLowerLeg, 5.0f},
                    {vh::kLeftFoot, 1.0f},      {vh::kSpine, 40.5f},
                    {vh::kChest, 38.0f},        {vh::kNeck, 5.0f},
                    {vh::kHead, 4.0f},          {vh::kRightShoulder, 4.5f},
                    {vh::kLeftUpperArm, 4.0f},  {vh::kRightLowerArm, 2.0f},
                    {vh::kLeftHand, 0.5f},      {vh::kRightToes, 0.2f},
                    {vh::kLeftEye, 0.0f},       {vh::kJaw, 0.0f}};
    for (const auto& s : subtrees)
        EXPECT_FLOAT_EQ(s.mass, masses[s.bone]) << vh::BoneName(s.bone);
    EXPECT_FLOAT_EQ(5.0f, vh::ComputeHierarchicMass(vh::kNeck, masses));

    // Sum over the muscles of their bones' subtree masses.
    float total = 0.0f;
    for (int i = 0; i < vh::kMuscleCount; ++i)
        total += masses[vh::BoneFromMuscle(i)];
    vh::HumanPose pose;
    EXPECT_FLOAT_EQ(1.0f, vh::DeltaPoseQuality(pose, 0.1f));
    for (float& m : pose.m_DoFArray)
        m = -0.1f;
    EXPECT_FLOAT_EQ(0.0f, vh::DeltaPoseQuality(pose, 0.1f));
    // Spine front-back at half the tolerance, every other muscle beyond it; the eyes' muscles
    // count for nothing either way.
    for (float& m : pose.m_DoFArray)
        m = 0.5f;
    pose.m_DoFArray[0] = 0.05f;
    pose.m_DoFArray[12] = 0.0f;
    EXPECT_NEAR(0.5f * 40.5f / total, vh::DeltaPoseQuality(pose, 0.1f), 1e-6f);
    pose.m_DoFArray[0] = std::nanf("");
    EXPECT_FLOAT_EQ(0.0f, vh::DeltaPoseQuality(pose, 0.1f)) << "a muscle that is not a number scores nothing";
}

// The look-at turn: what a rotation looks at along an axis, as far away as the target, seen from a
// pivot, turned onto the target, and weighted (vector part scaled, then normalised).
TEST(VelkranHumanIK, TheLookAtTurnBringsTheLookOntoTheTargetSeenFromThePivot)
{
    const glm::vec3 pivot(0.0f, 1.0f, 0.0f), origin(0.0f, 1.5f, 0.1f), target(1.0f, 1.6f, 2.0f);
    const glm::quat rotation = TurnBy(0.4f, {0, 0, 1});
    const glm::vec3 axis(0, 1, 0);
    const float d = glm::length(target - origin);
    const glm::vec3 u = origin - rotation * (axis * d) - pivot, v = target - pivot;
    for (const float weight : {1.0f, 0.5f, 0.0f})
    {
        SCOPED_TRACE(weight);
        const Quaternionf r = vh::GetLookAtDeltaQ(E(pivot), E(origin), E(rotation), E(axis), E(target), weight);
        const glm::vec3 c = glm::cross(u, v);
        const glm::quat arc = glm::normalize(glm::quat(glm::length(u) * glm::length(v) + glm::dot(u, v), c));
        const glm::quat expected = glm::normalize(glm::quat(arc.w, weight * arc.x, weight * arc.y, weight * arc.z));
        EXPECT_LT(QuatDistance(expected, G(r)), 1e-6f);
        if (weight == 1.0f)
        {
            EXPECT_NEAR(1.0f, glm::dot(glm::normalize(G(r) * u), glm::normalize(v)), 1e-5f);
        }
    }
}
// A look-at or goal weight that is not a number entered the solver's steps.
TEST(VelkranHumanIK, WeightsThatAreNotNumbersLeaveThePoseAsItWas)
{
    const va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    const vh::Human& human = constant.m_Human;
    Poses poses(human);
    const vs::SkeletonPoseX before = poses.local;
    const float nan = std::nanf("");
    vh::HumanPose pose;
    pose.m_LookAtPosition = math::float3(1.0f, 2.0f, 1.0f);
    pose.m_LookAtWeight = math::float4(nan, nan, nan, nan);
    for (vh::HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = math::float3(0.3f, 0.4f, 0.5f);
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = nan;
    }
    vh::FullBodySolve(human, pose, poses.local, poses.global, poses.work);
    for (size_t n = 0; n < before.m_X.size(); ++n)
    {
        EXPECT_EQ(before.m_X[n].t, poses.local.m_X[n].t) << n;
        EXPECT_EQ(before.m_X[n].q, poses.local.m_X[n].q) << n;
    }
}
// The look-at's weights worked out in glm on the full human: body weight 1 with a chest turns the
// spine by half the turn that brings the head's look (from the head, as far as the target) onto the
// target, seen from the spine; head weight 0.5 (no neck, no body) turns the head three times, each
// time by the remaining turn from the eyes' centre weighted by 0.25.
TEST(VelkranHumanIK, TheBodyAndHeadWeightsShareTheLookAtTurnAsTheirStepsSay)
{
    const auto arc = [](glm::vec3 u, glm::vec3 v)
    {
        const glm::vec3 c = glm::cross(u, v);
        return glm::normalize(glm::quat(glm::length(u) * glm::length(v) + glm::dot(u, v), c.x, c.y, c.z));
    };
    const auto weighted = [](glm::quat q, float w)
    { return glm::normalize(glm::quat(q.w, w * q.x, w * q.y, w * q.z)); };
    const glm::vec3 target(0.8f, 1.9f, 1.2f);
    const struct
    {
        const char* name;
        std::vector<int> absent;
        glm::vec4 weights;
    } cases[] = {{"body 1 with a chest", {}, {0.0f, 1.0f, 0.0f, 0.0f}},
                 {"head 0.5 without a neck", {vh::kNeck}, {0.0f, 0.0f, 0.5f, 0.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FullTestHuman made = MakeFullTestHuman(c.absent);
        const vh::Human& human = made.human;
        Poses poses(human);
        const int head = poses.Node(vh::kHead), spine = poses.Node(vh::kSpine);
        const auto postQ = [&](int node)
        {
            const math::float4& q =
                human.m_Skeleton.m_AxesArray[size_t(human.m_Skeleton.m_Node[size_t(node)].m_AxesId)].m_PostQ;
            return glm::quat(q.w, q.x, q.y, q.z);
        };
        const math::float3 le = human.m_SkeletonPose.m_X[size_t(poses.Node(vh::kLeftEye))].t;
        const math::float3 re = human.m_SkeletonPose.m_X[size_t(poses.Node(vh::kRightEye))].t;
        const glm::vec3 eyesOffset = 0.5f * (glm::vec3(le.x, le.y, le.z) + glm::vec3(re.x, re.y, re.z));

        glm::quat headQ = G(poses.global.m_X[size_t(head)].q);
        const glm::vec3 headAt = G(poses.global.m_X[size_t(head)].t);
        glm::quat expectedSpine = G(poses.global.m_X[size_t(spine)].q);
        if (c.weights.y > 0.0f)
        {
            const glm::quat frame = glm::normalize(headQ * postQ(head));
            const glm::vec3 spineAt = G(poses.global.m_X[size_t(spine)].t);
            const float d = glm::length(target - headAt);
            const glm::vec3 from = headAt - frame * glm::vec3(0.0f, d, 0.0f) - spineAt;
            expectedSpine = glm::normalize(weighted(arc(from, target - spineAt), 0.5f) * expectedSpine);
        }
        else
            for (int pass = 0; pass < 3; ++pass)
            {
                const glm::quat frame = glm::normalize(headQ * postQ(head));
                const glm::vec3 eyes = headAt + headQ * eyesOffset;
                const float d = glm::length(target - eyes);
                const glm::vec3 from = eyes - frame * glm::vec3(0.0f, d, 0.0f) - headAt;
                headQ = glm::normalize(weighted(arc(from, target - headAt), 0.25f) * headQ);
            }

        vh::HumanPose pose;
        pose.m_LookAtPosition = math::float3(target.x, target.y, target.z);
        pose.m_LookAtWeight = math::float4(c.weights.x, c.weights.y, c.weights.z, c.weights.w);
        vh::FullBodySolve(human, pose, poses.local, poses.global, poses.work);
        poses.Globalise();
        EXPECT_LT(QuatDistance(expectedSpine, G(poses.global.m_X[size_t(spine)].q)), 1e-6f);
        if (c.weights.z > 0.0f)
        {
            EXPECT_LT(QuatDistance(headQ, G(poses.global.m_X[size_t(head)].q)), 1e-6f);
        }
    }
}
} // namespace VelkranHumanIKTests

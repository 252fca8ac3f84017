// The avatar's frame steps on the small test humanoid, each result checked beside the same
// arithmetic in glm: a pose taken from one skeleton moves a second, differently proportioned one
// (world positions read back), the feet pivot corrects the root's movement horizontally, foot goals
// are held or let go by their allowance, and human nodes the avatar lacks are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Tests/VelkranGlm.h"
#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace VelkranAvatarTests
{
namespace va = velkran::animation;
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

using VelkranGlm::E;
using VelkranGlm::G;

glm::quat Turn(float degrees, glm::vec3 axis)
{
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

// One avatar's records, as the Animator makes them.
struct AvatarRun
{
    explicit AvatarRun(const va::AvatarConstant& c)
        : constant(c), workspace(*va::CreateAvatarWorkspace(c, blocks)),
          output(*va::CreateAvatarOutput(c, true, true, blocks))
    {
        va::AllocateAvatarOuputForBindings(output, true, velkran::ValueArrayConstant(), blocks);
    }
    ~AvatarRun()
    {
        va::DestroyAvatarOutput(&output, blocks);
        va::DestroyAvatarWorkspace(&workspace, blocks);
    }
    // Retarget, IK and write steps of one frame.
    void Pose()
    {
        va::EvaluateAvatarRetarget(constant, input, output, memory, workspace, true);
        va::EvaluateAvatarIK(constant, input, output, memory, workspace, false);
        va::EvaluateAvatarEnd(constant, input, output, memory, workspace);
    }
    // World positions of the avatar skeleton's nodes from the output pose.
    std::vector<glm::vec3> WorldPositions() const
    {
        vs::SkeletonPoseX global = vs::CreateSkeletonPose(constant.m_AvatarSkeleton);
        vs::SkeletonPoseComputeGlobal(constant.m_AvatarSkeleton, *output.m_SkeletonPose, global);
        std::vector<glm::vec3> positions;
        for (const va::xform& x : global.m_X)
            positions.push_back(G(x.t));
        return positions;
    }
    velkran::memory::ChainedAllocator blocks;
    const va::AvatarConstant& constant;
    va::AvatarInput input;
    va::AvatarMemory memory;
    va::AvatarWorkspace& workspace;
    va::AvatarOutput& output;
};

struct BoneTurn
{
    int bone;
    glm::quat q;
};
const BoneTurn kTurns[] = {
    {vh::kSpine, Turn(20.0f, {1, 0, 0})},          {vh::kHead, Turn(-25.0f, {0, 1, 0.3f})},
    {vh::kLeftUpperLeg, Turn(40.0f, {1, 0, 0})},   {vh::kLeftLowerLeg, Turn(-50.0f, {1, 0, 0})},
    {vh::kLeftFoot, Turn(15.0f, {0, 0.2f, 1})},    {vh::kRightUpperLeg, Turn(-30.0f, {1, 0, 0.2f})},
    {vh::kRightLowerLeg, Turn(-10.0f, {1, 0, 0})}, {vh::kLeftUpperArm, Turn(60.0f, {0, 0, 1})},
    {vh::kLeftLowerArm, Turn(35.0f, {0, 0, 1})},   {vh::kRightUpperArm, Turn(-45.0f, {0.3f, 0, 1})},
    {vh::kRightLowerArm, Turn(-20.0f, {1, 0, 0})}, {vh::kRightHand, Turn(10.0f, {0, 0, 1})}};

glm::quat TurnOf(int bone)
{
    for (const BoneTurn& turn : kTurns)
        if (turn.bone == bone)
            return turn.q;
    return glm::quat(1, 0, 0, 0);
}

// The human pose of the default humanoid with its hips lowered, moved and turned and its bones
// turned by kTurns (each about axes its bone has muscles for).
vh::HumanPose PoseOfSourceHumanoid(const va::AvatarConstant& source, glm::vec3 hips, glm::quat hipsTurn)
{
    const vh::Human& human = source.m_Human;
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(human.m_Skeleton);
    vs::SkeletonPoseX global = vs::CreateSkeletonPose(human.m_Skeleton);
    vh::HumanReferencePose(human, local);
    for (int bone = 0; bone < vh::kLastBone; ++bone)
    {
        const int node = human.m_HumanBoneIndex[bone];
        if (node != -1)
            local.m_X[size_t(node)].q = E(TurnOf(bone));
    }
    const int hipsNode = human.m_HumanBoneIndex[vh::kHips];
    local.m_X[size_t(hipsNode)].t = E(hips);
    local.m_X[size_t(hipsNode)].q = E(hipsTurn);
    vh::HumanPose pose;
    vs::SkeletonPoseX g5 = global, l6 = global, x7 = global;
    vh::RetargetFrom(human, local, pose, global, g5, l6, x7, nullptr);
    return pose;
}

// The muscle-clip values (root at 7-13, muscles from 42) of a human pose.
std::vector<float> ClipValuesOf(const vh::HumanPose& pose)
{
    std::vector<float> values(155, 0.0f);
    const float root[7] = {pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z, pose.m_RootX.q.x,
                           pose.m_RootX.q.y, pose.m_RootX.q.z, pose.m_RootX.q.w};
    std::copy(std::begin(root), std::end(root), values.begin() + 7);
    std::copy(std::begin(pose.m_DoFArray), std::end(pose.m_DoFArray), values.begin() + 42);
    return values;
}

// A pose taken from the default humanoid, retargeted onto one with longer legs, a shorter spine and
// longer arms, and written into its avatar skeleton, places every bone where the second skeleton's
// own lengths under the pose's muscles put it, its body's mass centre at the pose's root times the
// second human's scale, all of it in the avatar's world transform.
TEST(VelkranAvatar, AHumanPoseFromOneSkeletonMovesTheBonesOfADifferentlyProportionedOne)
{
    const va::AvatarConstant source = MakeTestHumanoidConstant(TestHumanoidProportions());
    const TestHumanoidProportions tall = TallTestHumanoid();
    const va::AvatarConstant target = MakeTestHumanoidConstant(tall);
    ASSERT_TRUE(target.IsHuman());
    ASSERT_FLOAT_EQ(1.4f, target.m_Human.m_Scale);

    const glm::vec3 hips(0.05f, 0.9f, -0.1f);
    const glm::quat hipsTurn = Turn(12.0f, {0.2f, 1, 0});
    AvatarRun run(target);
    const vh::HumanPose pose = PoseOfSourceHumanoid(source, hips, hipsTurn);
    *run.output.m_HumanPose = pose;
    const glm::vec3 avatarAt(2.0f, 0.5f, -3.0f);
    const glm::quat avatarTurn = Turn(30.0f, {0, 1, 0});
    run.memory.m_AvatarX.t = E(avatarAt);
    run.memory.m_AvatarX.q = E(avatarTurn);
    run.Pose();
    const std::vector<glm::vec3> positions = run.WorldPositions();

    // The reference: the muscles' closed form on the tall skeleton's own offsets, the body placed
    // by the pose's root.
    const std::vector<Vector3f> at = TestHumanoidPosedPositions(target, ClipValuesOf(pose).data(), E(avatarAt), 1.0f,
                                                                E(avatarTurn));
    ASSERT_EQ(at.size(), positions.size());
    for (size_t node = 0; node < at.size(); ++node)
    {
        SCOPED_TRACE(TestHumanoidNodeNames()[node]);
        EXPECT_NEAR(0.0f, glm::length(G(at[node]) - positions[node]), 1e-4f)
            << "(" << positions[node].x << ", " << positions[node].y << ", " << positions[node].z << ") vs ("
            << at[node].x << ", " << at[node].y << ", " << at[node].z << ")";
    }
    // Differently proportioned for real: the tall legs are longer than the source's 0.9.
    EXPECT_GT(glm::length(positions[size_t(TestHumanoidNodeOfBone(vh::kLeftFoot))] - positions[2]), 1.0f);
}

// Human nodes the avatar lacks have -1 in the index array and are skipped; a lacking human root
// skips the re-rooting, and the rest is still written where the entries point.
TEST(VelkranAvatar, HumanNodesTheAvatarLacksAreSkipped)
{
    const struct
    {
        const char* lacking;
        bool rootLacking;
    } cases[] = {{"Head", false}, {"Armature", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lacking);
        va::AvatarConstant built = MakeTestHumanoidConstant(TestHumanoidProportions());
        // Rename the avatar's node: the human's node of that name then maps to none.
        const std::vector<std::string>& names = TestHumanoidNodeNames();
        size_t lacking = 0;
        while (names[lacking] != c.lacking)
            ++lacking;
        vs::Skeleton avatar = built.m_AvatarSkeleton;
        avatar.m_ID[lacking] = AnimatorNameID("Elsewhere");
        const va::AvatarConstant constant =
            *va::CreateAvatarConstant(TestConstantAllocator(), &avatar, &built.m_AvatarSkeletonPose,
                                      &built.m_DefaultPose, &built.m_Human, nullptr, -1, math::trsX());
        ASSERT_EQ(-1, constant.m_HumanSkeletonIndexArray[lacking - 1]);
        EXPECT_EQ(c.rootLacking, constant.m_HumanSkeletonIndexArray[0] == -1);
        EXPECT_EQ(-1, constant.m_HumanSkeletonReverseIndexArray[lacking]);

        AvatarRun run(constant);
        *run.output.m_HumanPose = PoseOfSourceHumanoid(constant, glm::vec3(0, 0.9f, 0), glm::quat(1, 0, 0, 0));
        run.memory.m_AvatarX.t = Vector3f(1.0f, 0.0f, 0.0f);
        run.Pose();
        const vs::SkeletonPoseX& pose = *run.output.m_SkeletonPose;
        // The lacking node keeps the avatar's own reference transform.
        EXPECT_EQ(built.m_AvatarSkeletonPose.m_X[lacking].t.y, pose.m_X[lacking].t.y);
        EXPECT_EQ(built.m_AvatarSkeletonPose.m_X[lacking].q.w, pose.m_X[lacking].q.w);
        EXPECT_EQ(1.0f, pose.m_X[0].t.x);
        const int leftUpperLeg = TestHumanoidNodeOfBone(vh::kLeftUpperLeg);
        const glm::quat written = G(pose.m_X[size_t(leftUpperLeg)].q);
        EXPECT_NEAR(1.0f, std::fabs(glm::dot(written, TurnOf(vh::kLeftUpperLeg))), 1e-5f);
        for (const va::xform& x : pose.m_X)
            EXPECT_TRUE(std::isfinite(x.t.x) && std::isfinite(x.t.y) && std::isfinite(x.q.w));
    }
}

// The feet pivot, with the formula written again in glm: where last frame's pivot moved, the
// horizontal part of that is added to the frame's movement; the new pivot sits on the slower foot.
TEST(VelkranAvatar, TheFeetPivotCorrectsTheMovementHorizontallyTowardsThePlantedFoot)
{
    const va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    const struct
    {
        const char* what;
        bool firstEval;
        float pivotActive;
        float pivotWeight;
        glm::vec3 leftDelta, rightDelta;
        float weight; // the new pivot weight
    } cases[] = {
        {"both still", false, 1.0f, 1.0f, {0, 0, 0}, {0, 0, 0}, 0.5f},
        {"left moving", false, 1.0f, 1.0f, {0.02f, 0.01f, 0.04f}, {0, 0, 0}, 1.0f},
        {"right moving, half weight", false, 1.0f, 0.5f, {0, 0, 0}, {0.0f, 0.0f, 0.05f}, 0.25f},
        {"both moving", false, 0.5f, 1.0f, {0.03f, 0, 0}, {0.01f, 0, 0}, 0.75f},
        {"pivot off", false, 0.0f, 1.0f, {0.02f, 0, 0}, {0, 0, 0}, 1.0f},
        {"pivot weight 0", false, 1.0f, 0.0f, {0.02f, 0, 0}, {0, 0, 0}, 0.5f},
        {"first frame", true, 1.0f, 1.0f, {0.02f, 0, 0}, {0, 0, 0}, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        AvatarRun run(constant);
        va::MotionOutput& motion = *run.output.m_MotionOutput;
        motion.m_DeltaTime = 0.02f;
        const glm::vec3 velocity(0.4f, 0.1f, 1.5f);
        motion.m_Velocity = E(velocity);
        motion.m_AngularVelocity = Vector3f(0.0f, glm::radians(3.0f) / 0.02f, 0.0f);
        motion.m_FeetPivotWeight = c.pivotWeight;
        motion.m_LeftFootDeltaX.t = E(c.leftDelta);
        motion.m_RightFootDeltaX.t = E(c.rightDelta);
        motion.m_LeftFootDeltaX.q = E(Turn(2.0f, {0, 1, 0}));
        vh::HumanPose& pose = *run.output.m_HumanPose;
        pose.m_GoalArray[0].m_X.t = math::float3(-0.1f, 0.05f, 0.2f);
        pose.m_GoalArray[1].m_X.t = math::float3(0.1f, 0.0f, -0.1f);
        run.input.m_FeetPivotActive = c.pivotActive;
        run.memory.m_FirstEval = c.firstEval ? 1 : 0;
        run.memory.m_Pivot = Vector3f(0.03f, 0.2f, 0.07f);
        run.memory.m_PivotWeight = 0.3f;
        run.memory.m_AvatarX.t = Vector3f(5.0f, 0.0f, 1.0f);
        const va::xform before = va::MotionOutputGetDeltaTransform(motion);

        va::EvaluateAvatarDX(constant, run.input, run.memory, run.workspace, run.output);

        // The reference, in glm.
        glm::vec3 dt = G(before.t);
        const glm::quat dQ = G(before.q);
        if (!c.firstEval)
        {
            auto previous = [&](glm::vec3 goal, glm::vec3 delta, glm::quat deltaTurn)
            {
                const glm::vec3 a = dt + dQ * goal;
                return a + (dQ * (glm::conjugate(deltaTurn) * -delta));
            };
            const glm::vec3 pl = previous(G(pose.m_GoalArray[0].m_X.t), c.leftDelta, G(motion.m_LeftFootDeltaX.q));
            const glm::vec3 pr = previous(G(pose.m_GoalArray[1].m_X.t), c.rightDelta, glm::quat(1, 0, 0, 0));
            const glm::vec3 w = glm::vec3(0.03f, 0.2f, 0.07f) - (pl + (pr - pl) * 0.3f);
            const float k = c.pivotActive * c.pivotWeight;
            dt += dQ * glm::vec3(w.x * k, 0.0f, w.z * k);
        }
        const va::xform after = va::MotionOutputGetDeltaTransform(motion);
        EXPECT_NEAR(0.0f, glm::length(G(after.t) - dt), 1e-5f);
        // Only the horizontal part is corrected: the movement's own up stays.
        EXPECT_NEAR((glm::conjugate(dQ) * G(before.t)).y, (glm::conjugate(dQ) * G(after.t)).y, 1e-6f);
        EXPECT_NEAR(c.weight, run.memory.m_PivotWeight, 1e-6f);
        const glm::vec3 left = G(pose.m_GoalArray[0].m_X.t), right = G(pose.m_GoalArray[1].m_X.t);
        EXPECT_NEAR(0.0f, glm::length(G(run.memory.m_Pivot) - (left + (right - left) * c.weight)), 1e-6f);
        // The next avatar transform: this one after the scaled movement.
        const glm::vec3 next = glm::vec3(5.0f, 0.0f, 1.0f) + dt * constant.m_Human.m_Scale;
        EXPECT_NEAR(0.0f, glm::length(G(run.workspace.m_NextAvatarX.t) - next), 1e-5f);
    }
}

// The movement steps' results bit for bit over a table of avatars and frames (turning or not, a
// scaled foot goal, a scaled avatar, a still frame, a turn replaced between the two steps), folded
// into one hash: a change to their arithmetic that moves any bit shows here, which the tolerances
// above would let through.
TEST(VelkranAvatar, TheMovementStepsKeepTheirBits)
{
    const va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    uint64_t hash = 14695981039346656037ull;
    auto fold = [&hash](const void* bytes, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    };
    auto foldX = [&fold](const va::xform& x)
    {
        fold(&x.t, sizeof x.t);
        fold(&x.q, sizeof x.q);
        fold(&x.s, sizeof x.s);
    };
    for (int i = 0; i < 24; ++i)
    {
        SCOPED_TRACE(i);
        const float a = float(i % 7) * 0.13f, b = float(i % 5) * 0.21f;
        AvatarRun run(constant);
        va::MotionOutput& motion = *run.output.m_MotionOutput;
        motion.m_DeltaTime = i % 6 == 5 ? 0.0f : 0.016f + 0.001f * float(i % 3);
        motion.m_Velocity = Vector3f(0.3f + a, 0.05f * b - 0.02f, 1.2f - a);
        motion.m_AngularVelocity = i % 4 == 0 ? Vector3f(0.0f, 0.0f, 0.0f) : Vector3f(0.1f * b, 0.7f - a, -0.2f * a);
        motion.m_FeetPivotWeight = 0.4f + 0.5f * b;
        motion.m_LeftFootDeltaX.t = Vector3f(0.01f * a, 0.002f * b, 0.02f * b - 0.01f);
        motion.m_LeftFootDeltaX.q = E(Turn(3.0f * a + 0.5f, {0.1f, 1, 0.2f}));
        motion.m_RightFootDeltaX.t = Vector3f(0.015f * b, -0.001f * a, 0.01f * a);
        motion.m_RightFootDeltaX.q = E(Turn(2.0f * b - 1.0f, {0, 1, -0.3f}));
        vh::HumanPose& pose = *run.output.m_HumanPose;
        pose.m_GoalArray[0].m_X.t = math::float3(-0.1f - 0.01f * a, 0.05f * a, 0.2f * b);
        pose.m_GoalArray[0].m_X.q = math::float4(0.0f, 0.0998334f * a, 0.0f, 1.0f);
        pose.m_GoalArray[1].m_X.t = math::float3(0.1f + 0.02f * b, 0.01f, -0.1f * a);
        if (i % 8 == 3)
            pose.m_GoalArray[1].m_X.s = math::float3(1.0f, 0.5f + a, 1e-12f);
        run.input.m_FeetPivotActive = i % 9 == 4 ? 0.0f : 1.0f;
        run.memory.m_FirstEval = i % 11 == 2 ? 1 : 0;
        run.memory.m_Pivot = Vector3f(0.03f * a, 0.2f, 0.07f - 0.01f * b);
        run.memory.m_PivotWeight = 0.3f + 0.1f * b;
        run.memory.m_AvatarX.t = Vector3f(5.0f + a, 0.1f * b, 1.0f - b);
        run.memory.m_AvatarX.q = E(Turn(40.0f * a - 10.0f, {0.05f, 1, 0}));
        if (i % 5 == 1)
            run.memory.m_AvatarX.s = Vector3f(1.5f, 0.75f + b, 2.0f);
        for (int frame = 0; frame < 3; ++frame)
        {
            va::EvaluateAvatarDX(constant, run.input, run.memory, run.workspace, run.output);
            if (i % 7 == 6 && frame == 1)
                motion.m_AngularVelocity.y += 0.25f; // as target matching would
            va::EvaluateAvatarX(constant, run.input, run.output, run.memory, run.workspace);
            foldX(run.memory.m_AvatarX);
            foldX(run.workspace.m_NextAvatarX);
            fold(&run.memory.m_Pivot, sizeof run.memory.m_Pivot);
            fold(&run.memory.m_PivotWeight, sizeof run.memory.m_PivotWeight);
            fold(&motion.m_Velocity, sizeof motion.m_Velocity);
            fold(&run.workspace.m_Turn, sizeof run.workspace.m_Turn);
        }
    }
    // The hash of the steps as they were written first, one scalar lane at a time.
    EXPECT_EQ(0x59f50cfcdcb0a337ull, hash);
}

// Foot IK: weights 1, the goal held at the remembered foot when its allowance is at most the
// threshold, let through when the movement is within it, and spaced sideways along the goal's z.
TEST(VelkranAvatar, FootGoalsAreHeldOrLetThroughByTheirAllowanceAndSpaced)
{
    va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    const struct
    {
        const char* what;
        float deltaTime;
        float footSpeed; // the clip's left foot speed
        float spacing;
        bool stabilize;
        bool firstEval;
        float expectedX; // where the left goal ends up along x
    } cases[] = {
        {"allowance 0 holds", 0.02f, 0.0f, 0.0f, true, false, 0.0f},
        {"at the threshold holds", 0.02f, 0.1f, 0.0f, true, false, 0.0f},
        {"within the allowance lands", 0.02f, 0.5f, 0.0f, true, false, 0.004f},
        {"limited to the allowance", 0.02f, 0.15f, 0.0f, true, false, 0.15f * 0.02f},
        {"doubled above 1", 0.001f, 1.5f, 0.0f, true, false, 3.0f * 0.001f},
        {"delta time 0 holds", 0.0f, 5.0f, 0.0f, true, false, 0.0f},
        {"first frame not held", 0.02f, 0.0f, 0.0f, true, true, 0.004f},
        {"not stabilised", 0.02f, 0.0f, 0.0f, false, false, 0.004f},
        {"spacing", 0.02f, 0.0f, 0.3f, false, false, 0.004f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        constant.m_Human.m_FeetSpacing = c.spacing;
        AvatarRun run(constant);
        run.input.m_DeltaTime = c.deltaTime;
        run.input.m_StabilizeFeet = c.stabilize;
        run.memory.m_FirstEval = c.firstEval ? 1 : 0;
        run.workspace.m_NextAvatarX = run.memory.m_AvatarX;
        run.output.m_MotionOutput->m_LeftFootSpeedT = c.footSpeed;
        // The goal 4 mm along x from the remembered foot.
        vh::HumanGoal& goal = run.output.m_HumanPose->m_GoalArray[0];
        goal.m_X.t = math::float3(0.004f, 0.0f, 0.0f);
        va::SetIKOnFeet(true, constant, run.input, run.memory, run.workspace, run.output);
        EXPECT_EQ(1.0f, goal.m_WeightT);
        EXPECT_EQ(1.0f, goal.m_WeightR);
        EXPECT_NEAR(c.expectedX, goal.m_X.t.x, 1e-6f);
        // Spacing: -scale x spacing along the goal's z for the left foot, height unchanged.
        EXPECT_NEAR(-c.spacing * constant.m_Human.m_Scale, goal.m_X.t.z, 1e-6f);
        EXPECT_EQ(0.0f, goal.m_X.t.y);
    }
}

// With the body apart (a controller of several layers), the body is the base pose's (its root, and
// the hips placed from it by the base pose's muscles) and every other bone and goal the whole pose's:
// a layer masked off the root still moves its limbs. The hips and the root's node stand as in the
// base pose's own retargeting, every other bone turns as in the whole pose's, and the result differs
// from both.
TEST(VelkranAvatar, TheBodyApartTakesTheRootFromTheBasePoseAndTheBonesFromTheWholePose)
{
    const va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    const vh::HumanPose whole = PoseOfSourceHumanoid(constant, {0.05f, 0.9f, -0.1f}, Turn(12.0f, {0.2f, 1, 0}));
    vh::HumanPose base;
    {
        AvatarRun still(constant);
        still.Pose();
        base = *still.output.m_HumanPose;
    }
    base.m_RootX.t = math::float3(-0.2f, 0.8f, 0.3f);
    const glm::quat baseTurn = Turn(-20.0f, {0, 1, 0});
    base.m_RootX.q = math::float4(baseTurn.x, baseTurn.y, baseTurn.z, baseTurn.w);
    base.m_GoalArray[2].m_X.t = math::float3(5.0f, 5.0f, 5.0f);

    struct Posed
    {
        std::vector<glm::vec3> world;
        vs::SkeletonPoseX local;
        vh::HumanPose pose;
    };
    auto posed = [&](const vh::HumanPose& pose, const vh::HumanPose* apart)
    {
        AvatarRun run(constant);
        run.memory.m_AvatarX.t = Vector3f(1.0f, 0.0f, 2.0f);
        *run.output.m_HumanPose = pose;
        if (apart != nullptr)
            *run.output.m_HumanPoseBase = *apart;
        va::EvaluateAvatarRetarget(constant, run.input, run.output, run.memory, run.workspace, apart == nullptr);
        va::EvaluateAvatarIK(constant, run.input, run.output, run.memory, run.workspace, false);
        va::EvaluateAvatarEnd(constant, run.input, run.output, run.memory, run.workspace);
        return Posed{run.WorldPositions(), *run.output.m_SkeletonPose, *run.output.m_HumanPose};
    };
    const Posed apart = posed(whole, &base);
    const Posed wholeOnly = posed(whole, nullptr);
    const Posed baseOnly = posed(base, nullptr);
    ASSERT_EQ(wholeOnly.world.size(), apart.world.size());
    const size_t hips = size_t(TestHumanoidNodeOfBone(vh::kHips));
    float fromWhole = 0.0f, fromBase = 0.0f;
    for (size_t node = 1; node < apart.world.size(); ++node)
    {
        SCOPED_TRACE(TestHumanoidNodeNames()[node]);
        const bool body = node <= hips;
        const Posed& from = body ? baseOnly : wholeOnly;
        EXPECT_NEAR(1.0f, std::fabs(glm::dot(G(from.local.m_X[node].q), G(apart.local.m_X[node].q))), 1e-6f);
        if (body)
        {
            EXPECT_NEAR(0.0f, glm::length(G(from.local.m_X[node].t) - G(apart.local.m_X[node].t)), 1e-5f);
        }
        fromWhole = std::max(fromWhole, glm::length(wholeOnly.world[node] - apart.world[node]));
        fromBase = std::max(fromBase, glm::length(baseOnly.world[node] - apart.world[node]));
    }
    EXPECT_GT(fromWhole, 0.1f);
    EXPECT_GT(fromBase, 0.1f);
    // The goals are the whole pose's, placed in the avatar's space; the muscles are kept.
    for (int g = 0; g < 4; ++g)
        EXPECT_NEAR(0.0f, glm::length(G(wholeOnly.pose.m_GoalArray[g].m_X.t) - G(apart.pose.m_GoalArray[g].m_X.t)),
                    1e-6f)
            << g;
    for (int i = 0; i < vh::HumanPose::kDoFCount; ++i)
        EXPECT_EQ(whole.m_DoFArray[i], apart.pose.m_DoFArray[i]) << i;
}

// Without foot IK asked, retargeting clears every goal weight and the look-at, and leaves the
// remembered feet alone; the IK step then remembers the goals it saw.
TEST(VelkranAvatar, RetargetingClearsGoalWeightsAndIKRemembersTheFeet)
{
    const va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    for (bool footIK : {false, true})
    {
        SCOPED_TRACE(footIK);
        AvatarRun run(constant);
        run.input.m_ApplyFootIK = footIK;
        vh::HumanPose& pose = *run.output.m_HumanPose;
        for (vh::HumanGoal& goal : pose.m_GoalArray)
        {
            goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.7f;
        }
        pose.m_GoalArray[1].m_X.t = math::float3(0.1f, 0.0f, 0.3f);
        pose.m_LookAtWeight = math::float4(1, 1, 1, 1);
        va::EvaluateAvatarRetarget(constant, run.input, run.output, run.memory, run.workspace, false);
        for (int g = 0; g < 4; ++g)
        {
            const float expected = footIK && g < 2 ? 1.0f : 0.0f;
            EXPECT_EQ(expected, pose.m_GoalArray[g].m_WeightT) << g;
            EXPECT_EQ(0.0f, pose.m_GoalArray[g].m_HintWeightT) << g;
        }
        EXPECT_EQ(0.0f, pose.m_LookAtWeight.x);
        va::EvaluateAvatarIK(constant, run.input, run.output, run.memory, run.workspace, true);
        // The goal was placed in the avatar's space with the human's scale (1 here).
        EXPECT_NEAR(0.3f, run.memory.m_RightFootX.t.z, 1e-6f);
        // The knee hint: the right lower leg's place in the retargeted pose, the hips hanging from
        // the body's mass centre (which the left fore-arm's centre, taken from the upper arm to the
        // hand, puts 0.004 off the middle).
        float neutral[155] = {};
        neutral[13] = 1.0f;
        const float knee =
            TestHumanoidPosedPositions(constant, neutral, Vector3f(0, 0, 0), 1.0f)[size_t(TestHumanoidNodeOfBone(vh::kRightLowerLeg))].x;
        EXPECT_GT(std::fabs(knee - 0.1f), 0.003f);
        EXPECT_NEAR(knee, pose.m_GoalArray[1].m_HintT.x, 1e-6f);
        EXPECT_EQ(0.0f, pose.m_GoalArray[1].m_WeightT);
    }
}

// The frame's movement reaches the avatar transform scaled by the human's scale; the first
// evaluation flag clears on the first step with time.
TEST(VelkranAvatar, TheAvatarMovesByTheScaledDeltaAndTheFirstFrameFlagClearsOnce)
{
    TestHumanoidProportions proportions;
    proportions.hipsHeight = 2.0f;
    const va::AvatarConstant constant = MakeTestHumanoidConstant(proportions);
    AvatarRun run(constant);
    run.output.m_MotionOutput->m_DeltaTime = 0.5f;
    run.output.m_MotionOutput->m_Velocity = Vector3f(0.0f, 0.0f, 1.0f);
    run.memory.m_AvatarX.q = E(Turn(90.0f, {0, 1, 0}));
    va::EvaluateAvatarX(constant, run.input, run.output, run.memory, run.workspace);
    EXPECT_NEAR(1.0f, run.memory.m_AvatarX.t.x, 1e-6f);
    EXPECT_NEAR(0.0f, run.memory.m_AvatarX.t.z, 1e-6f);

    va::UpdateAvatarMemoryFirstEvalFlag(run.memory, 0.0f);
    EXPECT_EQ(1, run.memory.m_FirstEval);
    va::UpdateAvatarMemoryFirstEvalFlag(run.memory, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0, run.memory.m_FirstEval);
    va::UpdateAvatarMemoryFirstEvalFlag(run.memory, 0.0f);
    EXPECT_EQ(0, run.memory.m_FirstEval);
}

// A constant copied into a block of its block size lies in that one block: copied byte for byte to
// another 16-aligned address, with the first block overwritten, it poses the humanoid bit for bit as
// the original does.
TEST(VelkranAvatar, AConstantInOneBlockPosesTheSameAfterAByteCopyToAnotherAddress)
{
    const va::AvatarConstant source = MakeHandedHumanoidAvatarConstant();
    const size_t size = va::AvatarConstantBlockSize(source);
    velkran::memory::ChainedAllocator chain;
    chain.Reserve(size);
    va::AvatarConstant* block = va::CopyAvatarConstant(chain, source);
    ASSERT_NE(nullptr, block);
    ASSERT_EQ(1u, chain.GetBlockCount());
    ASSERT_TRUE(chain.Contains(block) && chain.Contains(reinterpret_cast<uint8_t*>(block) + size - 1));

    std::vector<uint8_t> elsewhere(size + 16);
    void* at = elsewhere.data() + (16 - reinterpret_cast<uintptr_t>(elsewhere.data()) % 16) % 16;
    std::memcpy(at, block, size);
    std::memset(static_cast<void*>(block), 0xA5, size);
    const va::AvatarConstant& moved = *static_cast<const va::AvatarConstant*>(at);
    ASSERT_EQ(nullptr, va::ValidateAvatarConstant(moved));
    ASSERT_TRUE(moved.IsHuman());

    const vh::HumanPose pose = PoseOfSourceHumanoid(source, glm::vec3(0.05f, 0.9f, -0.1f), Turn(12, {0.2f, 1, 0}));
    AvatarRun original(source), copy(moved);
    for (AvatarRun* run : {&original, &copy})
    {
        *run->output.m_HumanPose = pose;
        run->memory.m_AvatarX.t = Vector3f(2.0f, 0.5f, -3.0f);
        run->Pose();
    }
    const std::vector<va::xform>& want = original.output.m_SkeletonPose->m_X;
    const std::vector<va::xform>& got = copy.output.m_SkeletonPose->m_X;
    ASSERT_EQ(want.size(), got.size());
    ASSERT_EQ(source.m_AvatarSkeleton.Count(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(0, std::memcmp(&want[i], &got[i], sizeof(va::xform))) << i;
}
} // namespace VelkranAvatarTests

// The avatar's movement steps for 10,000 human avatars a frame: EvaluateAvatarDX (feet pivot
// correction, new pivot, next avatar transform) then EvaluateAvatarX (the avatar moved), beside a
// flat glm loop doing the same arithmetic on the same values. Both start from the same state and
// agree over a few frames before anything is timed; each iteration is one frame of all avatars.
// Then a 54-bone human's muscles to its skeleton's rotations and back, whole body and hands, for
// 256 poses, beside an Eigen loop of the same axes-frame conversions over the same axes; the two
// agree on every rotation and muscle before anything is timed.
// Then the same human's retargeting round trip (a human pose onto its skeleton and read back) for
// 256 poses, the mass-centre forms beside the hips-root forms they extend; both read back the same
// muscles before anything is timed. And the full-body solve of that human (look-at and four goals).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <eigen3/Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace va = velkran::animation;

namespace
{
// Each comparison here has the same shape: a generator that depends only on an index feeds both
// sides, a check runs both and compares them, and the benchmarks then time whole batches. The
// avatar steps carry state, so each timed frame continues from the one before. The muscle and
// retargeting loops convert the same poses again in each iteration, and the full-body solve
// restores its starting pose before each solve. The human behind the pose benchmarks is built once
// and shared, and working poses are allocated before timing begins.
constexpr int kAvatars = 10000;
constexpr float kDeltaTime = 1.0f / 60.0f;

// The allocator is declared before the constant so that it is destroyed after it, and the
// skeletons' storage outlives the constant that refers to it. CheckRead comes last, once the
// fields are filled in. The scale of 1.3 makes a side that left it out end up somewhere else.
const va::AvatarConstant& HumanConstant()
{
    static velkran::memory::ChainedAllocator s_Blocks;
    static const va::AvatarConstant s_Constant = []
    {
        va::AvatarConstant constant;
        constant.m_AvatarSkeleton = velkran::skeleton::CreateSkeleton(s_Blocks, 2, 0);
        constant.m_AvatarSkeleton.m_Node[1].m_ParentId = 0;
        constant.m_Human.m_Skeleton = velkran::skeleton::CreateSkeleton(s_Blocks, 1, 0);
        constant.m_Human.m_Scale = 1.3f;
        constant.CheckRead(s_Blocks);
        return constant;
    }();
    return s_Constant;
}

// Avatar i's frame: its movement, its feet and their movements, all different per avatar.
struct Start
{
    glm::vec3 velocity, angularVelocity, leftDelta, rightDelta, leftGoal, rightGoal, pivot, at;
    glm::quat leftDeltaTurn, turn;
    float feetPivotWeight, pivotWeight;
};
// Depends on i alone, so the engine's and the peer's avatars start equal without sharing data. For
// i = 250, a is 0.56 and b is 0.06, which gives a velocity of (0.86, 0.003, 0.64) and a place of
// (50, 0, 2). Both weights stay inside 0..1, as a is at most 0.96 and b at most 0.24.
Start StartOf(int i)
{
    const float a = float(i % 97) * 0.01f, b = float(i % 13) * 0.02f;
    Start s;
    s.velocity = glm::vec3(0.3f + a, 0.05f * b, 1.2f - a);
    s.angularVelocity = glm::vec3(0.0f, 0.5f - a, 0.1f * b);
    s.leftDelta = glm::vec3(0.01f * a, 0.002f, 0.02f * b);
    s.rightDelta = glm::vec3(0.015f * b, 0.0f, 0.01f * a);
    s.leftGoal = glm::vec3(-0.1f, 0.05f * a, 0.2f * b);
    s.rightGoal = glm::vec3(0.1f, 0.0f, -0.1f * a);
    s.pivot = glm::vec3(0.02f * a, 0.1f, 0.03f);
    s.at = glm::vec3(float(i % 100), 0.0f, float(i / 100));
    s.leftDeltaTurn = glm::angleAxis(0.02f * a, glm::vec3(0, 1, 0));
    s.turn = glm::angleAxis(0.3f * b, glm::vec3(0, 1, 0));
    s.feetPivotWeight = 0.5f + 0.5f * a;
    s.pivotWeight = 0.3f + b;
    return s;
}

Vector3f E(const glm::vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
// The engine's constructor takes w last while glm's takes it first, so the components are passed
// by name.
Quaternionf E(const glm::quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The engine's records of one avatar, made as the Animator makes them (in blocks that go with
// them all).
struct EngineAvatar
{
    va::AvatarMemory* memory;
    va::AvatarInput* input;
    va::AvatarWorkspace* workspace;
    va::AvatarOutput* output;
};
// Every avatar's records, given back with them.
struct EngineAvatars
{
    EngineAvatars() = default;
    // The destructor gives back what the pointers refer to, so a copy would give the same records
    // back twice.
    EngineAvatars(const EngineAvatars&) = delete;
    // The body runs before the members are destroyed, so the allocator is still there to take the
    // records back.
    ~EngineAvatars()
    {
        for (EngineAvatar& a : avatars)
        {
            va::DestroyAvatarOutput(a.output, blocks);
            va::DestroyAvatarWorkspace(a.workspace, blocks);
            va::DestroyAvatarInput(a.input, blocks);
            va::DestroyAvatarMemory(a.memory, blocks);
        }
    }
    // Large blocks: all avatars' records side by side, not one small block each.
    velkran::memory::ChainedAllocator blocks{size_t(1) << 20};
    std::vector<EngineAvatar> avatars;
};
// Fills a caller's object because EngineAvatars cannot be returned by copy. It must be given an
// empty one: the pointers are overwritten without destroying what they held.
void MakeEngineAvatars(EngineAvatars& made)
{
    const va::AvatarConstant& constant = HumanConstant();
    velkran::memory::Allocator& blocks = made.blocks;
    std::vector<EngineAvatar>& avatars = made.avatars;
    avatars.resize(kAvatars);
    for (int i = 0; i < kAvatars; ++i)
    {
        const Start s = StartOf(i);
        EngineAvatar& avatar = avatars[size_t(i)];
        avatar.memory = va::CreateAvatarMemory(&constant, blocks);
        avatar.input = va::CreateAvatarInput(&constant, blocks);
        avatar.workspace = va::CreateAvatarWorkspace(constant, blocks);
        avatar.output = va::CreateAvatarOutput(constant, true, true, blocks);
        va::AllocateAvatarOuputForBindings(*avatar.output, true, velkran::ValueArrayConstant(), blocks);
        // PeerFrame has no separate first frame: it works from the stored pivot and weight at
        // once, so both are seeded here.
        avatar.memory->m_FirstEval = 0;
        avatar.memory->m_Pivot = E(s.pivot);
        avatar.memory->m_PivotWeight = s.pivotWeight;
        avatar.memory->m_AvatarX.t = E(s.at);
        avatar.memory->m_AvatarX.q = E(s.turn);
        va::MotionOutput& motion = *avatar.output->m_MotionOutput;
        motion.m_DeltaTime = kDeltaTime;
        motion.m_Velocity = E(s.velocity);
        motion.m_AngularVelocity = E(s.angularVelocity);
        motion.m_LeftFootDeltaX.t = E(s.leftDelta);
        motion.m_LeftFootDeltaX.q = E(s.leftDeltaTurn);
        motion.m_RightFootDeltaX.t = E(s.rightDelta);
        motion.m_FeetPivotWeight = s.feetPivotWeight;
        // Goal 0 is the left foot and goal 1 the right. Their rotations, like the right foot's
        // delta rotation, are not set here; the peer uses the identity for all three.
        auto& goals = avatar.output->m_HumanPose->m_GoalArray;
        goals[0].m_X.t = math::float3(s.leftGoal.x, s.leftGoal.y, s.leftGoal.z);
        goals[1].m_X.t = math::float3(s.rightGoal.x, s.rightGoal.y, s.rightGoal.z);
    }
}

// The order is fixed: the second call moves the avatar by the velocity that the first has
// corrected. Pivot, pivot weight and transform stay in the avatar's memory for the next frame.
void EngineFrame(std::vector<EngineAvatar>& avatars)
{
    const va::AvatarConstant& constant = HumanConstant();
    for (EngineAvatar& a : avatars)
    {
        va::EvaluateAvatarDX(constant, *a.input, *a.memory, *a.workspace, *a.output);
        va::EvaluateAvatarX(constant, *a.input, *a.output, *a.memory, *a.workspace);
    }
}

// The peer: the same values in plain glm records, the same arithmetic written out.
struct PeerAvatar
{
    glm::vec3 velocity, angularVelocity, leftDelta, rightDelta, leftGoal, rightGoal, pivot, at, scale, nextAt;
    glm::quat leftDeltaTurn, rightDeltaTurn, leftGoalTurn, rightGoalTurn, turn, nextTurn;
    float deltaTime, feetPivotWeight, pivotWeight, pivotActive;
};
std::vector<PeerAvatar> MakePeerAvatars()
{
    std::vector<PeerAvatar> avatars(kAvatars);
    for (int i = 0; i < kAvatars; ++i)
    {
        const Start s = StartOf(i);
        PeerAvatar& a = avatars[size_t(i)];
        a.velocity = s.velocity;
        a.angularVelocity = s.angularVelocity;
        a.leftDelta = s.leftDelta;
        a.rightDelta = s.rightDelta;
        a.leftGoal = s.leftGoal;
        a.rightGoal = s.rightGoal;
        a.pivot = s.pivot;
        a.at = s.at;
        a.scale = glm::vec3(1.0f);
        a.leftDeltaTurn = s.leftDeltaTurn;
        // glm's constructor takes w first, so this is the identity.
        a.rightDeltaTurn = a.leftGoalTurn = a.rightGoalTurn = glm::quat(1, 0, 0, 0);
        a.turn = s.turn;
        a.deltaTime = kDeltaTime;
        a.feetPivotWeight = s.feetPivotWeight;
        a.pivotWeight = s.pivotWeight;
        a.pivotActive = 1.0f;
    }
    return avatars;
}

// Velocity, pivot, pivot weight, place and turn are both read and replaced, so the next frame
// starts from this one's results; the deltas, goals and angular velocity stay as they were. The
// time step must not be zero, since it is divided by.
void PeerFrame(std::vector<PeerAvatar>& avatars, float humanScale)
{
    for (PeerAvatar& a : avatars)
    {
        glm::vec3 dt = a.velocity * a.deltaTime;
        const glm::vec3 turned = a.angularVelocity * a.deltaTime;
        const float angle = glm::length(turned);
        glm::quat dq(1, 0, 0, 0);
        // Turns a rotation vector into a quaternion: cosine of half the angle, and the axis times
        // its sine. With no rotation the axis would be 0 / 0, so dq stays the identity.
        if (angle != 0.0f)
        {
            const glm::vec3 axis = turned * (std::sin(angle * 0.5f) / angle);
            dq = glm::quat(std::cos(angle * 0.5f), axis.x, axis.y, axis.z);
        }
        const float leftSpeed = glm::length(a.leftDelta) / a.deltaTime;
        const float rightSpeed = glm::length(a.rightDelta) / a.deltaTime;
        // The foot's goal with its own delta undone, carried along by this frame's movement. When
        // the rotations are identities this is simply dt + goal - delta. For avatar 0, dt is
        // (0.005, 0, 0.02) and the left foot comes out near (-0.095, -0.002, 0.0208).
        const glm::vec3 previousLeft =
            dt + dq * a.leftGoal + (dq * a.leftGoalTurn) * (glm::conjugate(a.leftDeltaTurn) * -a.leftDelta);
        const glm::vec3 previousRight =
            dt + dq * a.rightGoal + (dq * a.rightGoalTurn) * (glm::conjugate(a.rightDeltaTurn) * -a.rightDelta);
        // How far the old pivot lies from the same blend of the two carried feet. It needs last
        // frame's pivot and weight, so it must come before both are replaced below. For avatar 0
        // the weight of 0.3 puts the blend at x = -0.035, and with the pivot at x = 0 the gap is
        // 0.035.
        const glm::vec3 moved = a.pivot - (previousLeft + (previousRight - previousLeft) * a.pivotWeight);
        const float k = a.pivotActive * a.feetPivotWeight;
        // Only the ground plane is corrected; height is left to the velocity. For avatar 0, k is
        // 0.5 and dt grows from (0.005, 0, 0.02) to about (0.0225, 0, 0.0247).
        dt += dq * glm::vec3(moved.x * k, 0.0f, moved.z * k);
        a.velocity = dt / a.deltaTime;
        const float sum = leftSpeed + rightSpeed;
        // The left foot's share of the speed, centred on zero. Two still feet give a sum of 0 and
        // take the middle instead of dividing by it.
        float weight = sum > 0.0f ? glm::clamp(leftSpeed / sum, 0.0f, 1.0f) - 0.5f : 0.0f;
        // The feet pivot weight decides how far the pivot may leave the middle. A weight of 1 is
        // the right foot, so the pivot goes to the slower one: for avatar 0 the left foot has all
        // the speed, the weight is 0.5 * 0.5 + 0.5 = 0.75, and the pivot lies at x = 0.05, nearer
        // the right foot.
        weight = weight * a.feetPivotWeight + 0.5f;
        a.pivotWeight = weight;
        a.pivot = a.leftGoal + (a.rightGoal - a.leftGoal) * weight;
        // Next avatar transform (the pivot-corrected movement), then the avatar moved by the delta
        // read back from the corrected velocity.
        a.nextAt = a.at + a.turn * (a.scale * (dt * humanScale));
        // Taken from the turn before it is replaced below, so that dq is applied only once.
        a.nextTurn = a.turn * dq;
        const glm::vec3 moveBy = a.velocity * a.deltaTime * humanScale;
        a.at = a.at + a.turn * (a.scale * moveBy);
        // Must follow the line that moves the avatar, which uses the turn the frame began with.
        a.turn = a.turn * dq;
    }
}

// Four frames are needed because results feed the next frame: a wrong turn, for one, shows in the
// position only once a later movement is turned by it.
bool Agree()
{
    EngineAvatars made;
    MakeEngineAvatars(made);
    std::vector<EngineAvatar>& engine = made.avatars;
    std::vector<PeerAvatar> peer = MakePeerAvatars();
    const float scale = HumanConstant().m_Human.m_Scale;
    for (int frame = 0; frame < 4; ++frame)
    {
        EngineFrame(engine);
        PeerFrame(peer, scale);
        for (int i = 0; i < kAvatars; ++i)
        {
            const EngineAvatar& e = engine[size_t(i)];
            const PeerAvatar& p = peer[size_t(i)];
            // The tolerance grows with the size of the value: near zero it is 1e-4, and for an
            // avatar at (99, 0, 99) it is about 0.014, as float steps are coarser there. A NaN
            // fails the <= and so counts as disagreement.
            auto near = [](const Vector3f& a, const glm::vec3& b)
            { return glm::length(glm::vec3(a.x, a.y, a.z) - b) <= 1e-4f * (1.0f + glm::length(b)); };
            if (!near(e.memory->m_AvatarX.t, p.at) || !near(e.memory->m_Pivot, p.pivot) ||
                !near(e.output->m_MotionOutput->m_Velocity, p.velocity) ||
                !near(e.workspace->m_NextAvatarX.t, p.nextAt) ||
                std::fabs(e.memory->m_PivotWeight - p.pivotWeight) > 1e-5f)
                return false;
        }
    }
    return true;
}

void BM_AvatarSteps_Engine(benchmark::State& state)
{
    // After SkipWithError the timed loop runs no iterations, so the function needs no return here;
    // the set-up below still runs.
    if (!Agree())
        state.SkipWithError("the engine's steps and the glm loop disagree");
    // A new set, since the avatars inside Agree have already moved four frames and are gone with
    // it.
    EngineAvatars made;
    MakeEngineAvatars(made);
    std::vector<EngineAvatar>& avatars = made.avatars;
    for (auto _ : state)
    {
        EngineFrame(avatars);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvatars);
}
BENCHMARK(BM_AvatarSteps_Engine)->Unit(benchmark::kMicrosecond);

// The comparison with the engine is made in the engine's benchmark; this one only times the loop.
void BM_AvatarSteps_Glm(benchmark::State& state)
{
    std::vector<PeerAvatar> avatars = MakePeerAvatars();
    const float scale = HumanConstant().m_Human.m_Scale;
    for (auto _ : state)
    {
        PeerFrame(avatars, scale);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAvatars);
}
BENCHMARK(BM_AvatarSteps_Glm)->Unit(benchmark::kMicrosecond);

BENCHMARK_COMPARE("BM_AvatarSteps_Engine", "BM_AvatarSteps_Glm", "<=1.0");

namespace vh = velkran::human;
namespace vs = velkran::skeleton;
constexpr int kPoses = 256;

// Built on the first call and kept for the whole run, so references into it can be held freely.
const FullTestHuman& Rig()
{
    static const FullTestHuman s_Rig = MakeFullTestHuman();
    return s_Rig;
}

// Pose i's muscles, body and fingers, all different and inside -1..1.
vh::HumanPose PoseOf(int i)
{
    vh::HumanPose pose;
    for (int m = 0; m < vh::kMuscleCount; ++m)
        pose.m_DoFArray[m] = std::sin(0.37f * float(i) + 0.91f * float(m));
    // The left hand uses cosines and the right hand sines, so that swapped hands would show: in
    // pose 0 the first left finger muscle is 1 and the first right one is 0.
    for (int m = 0; m < velkran::hand::kHandDoFCount; ++m)
    {
        pose.m_LeftHandPose.m_DoFArray[m] = std::cos(0.23f * float(i) + 0.57f * float(m));
        pose.m_RightHandPose.m_DoFArray[m] = std::sin(0.41f * float(i) - 0.33f * float(m));
    }
    return pose;
}

// One bone of the peer: its node, its three muscles as slots of a flat muscle array (-1 none), and
// its axes in Eigen's terms.
struct PeerBone
{
    int node;
    int slot[3];
    Eigen::Quaternionf pre, post;
    Eigen::Array3f sgn, min, max;
};
// The flat muscle array: the 52 body muscles, then the left hand's 20, then the right's.
constexpr int kSlots = vh::kMuscleCount + 2 * velkran::hand::kHandDoFCount;

// Resolves the engine's index tables once, so that PeerConvert walks a flat list: body bones from
// 1 up, then the left hand's bones, then the right's. A muscle that no bone claimed would stay 0
// in the output and fail MusclesAgree.
std::vector<PeerBone> PeerBones()
{
    const vh::Human& human = Rig().human;
    std::vector<PeerBone> bones;
    const auto add = [&](int node, int x, int y, int z)
    {
        const math::Axes& a = human.m_Skeleton.m_AxesArray[size_t(human.m_Skeleton.m_Node[size_t(node)].m_AxesId)];
        PeerBone b;
        b.node = node;
        b.slot[0] = x;
        b.slot[1] = y;
        b.slot[2] = z;
        // Eigen's constructor takes w first.
        b.pre = Eigen::Quaternionf(a.m_PreQ.w, a.m_PreQ.x, a.m_PreQ.y, a.m_PreQ.z);
        b.post = Eigen::Quaternionf(a.m_PostQ.w, a.m_PostQ.x, a.m_PostQ.y, a.m_PostQ.z);
        // Reads the sign bit, not the value, so -0 counts as negative and +0 as positive.
        b.sgn = Eigen::Array3f(std::signbit(a.m_Sgn.x) ? -1.0f : 1.0f, std::signbit(a.m_Sgn.y) ? -1.0f : 1.0f,
                               std::signbit(a.m_Sgn.z) ? -1.0f : 1.0f);
        b.min = Eigen::Array3f(a.m_Limit.m_Min.x, a.m_Limit.m_Min.y, a.m_Limit.m_Min.z);
        b.max = Eigen::Array3f(a.m_Limit.m_Max.x, a.m_Limit.m_Max.y, a.m_Limit.m_Max.z);
        bones.push_back(b);
    };
    for (int bone = 1; bone < vh::kLastBone; ++bone)
        add(human.m_HumanBoneIndex[bone], vh::MuscleFromBone(bone, 0), vh::MuscleFromBone(bone, 1),
            vh::MuscleFromBone(bone, 2));
    for (int side = 0; side < 2; ++side)
    {
        const velkran::hand::Hand& hand = side == 0 ? human.m_LeftHand : human.m_RightHand;
        // The left hand's muscles begin at 52 and the right's at 72, so the right hand's muscle 3
        // is slot 75. SlotsOf must lay the array out the same way.
        const int base = vh::kMuscleCount + side * velkran::hand::kHandDoFCount;
        for (int b = 0; b < velkran::hand::kHandBoneCount; ++b)
        {
            // The -1 has to be kept apart from the base: 52 + -1 would be slot 51, a body muscle.
            const int y = velkran::hand::MuscleFromBone(b, 1), z = velkran::hand::MuscleFromBone(b, 2);
            add(hand.m_HandBoneIndex[b], -1, y < 0 ? -1 : base + y, z < 0 ? -1 : base + z);
        }
    }
    return bones;
}

// Puts the engine's three arrays end to end in the order PeerBones assumes. The 20s must stay
// equal to kHandDoFCount, from which kSlots is built.
std::vector<float> SlotsOf(const vh::HumanPose& pose)
{
    std::vector<float> slots(kSlots);
    std::copy(pose.m_DoFArray, pose.m_DoFArray + vh::kMuscleCount, slots.begin());
    std::copy(pose.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray + 20, slots.begin() + vh::kMuscleCount);
    std::copy(pose.m_RightHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray + 20,
              slots.begin() + vh::kMuscleCount + 20);
    return slots;
}

float PeerHalfTangent(float angle)
{
    const float pi = 3.14159265f, shifted = std::fabs(angle) + pi;
    const float wrapped =
        (std::signbit(angle) ? -1.0f : 1.0f) * ((shifted - std::trunc(shifted / (2.0f * pi)) * 2.0f * pi) - pi);
    return std::tan(std::clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f));
}

// Muscles to rotations (roll, then swing, in each bone's axes frame) and rotations back to muscles.
void PeerConvert(const std::vector<PeerBone>& bones, const float* in, Eigen::Quaternionf* rotations, float* out)
{
    // Each bone stands alone: its result goes to its own index in rotations and its muscles to
    // their own slots. The caller provides one rotation per bone and kSlots floats in each array.
    for (size_t i = 0; i < bones.size(); ++i)
    {
        const PeerBone& b = bones[i];
        Eigen::Array3f t;
        for (int k = 0; k < 3; ++k)
        {
            const float u = b.slot[k] < 0 ? 0.0f : in[b.slot[k]];
            // Each side of zero scales by its own limit: with a range of -0.6..1.2, a muscle of
            // -0.5 becomes -0.3 and one of 0.5 becomes 0.6. A limit on the wrong side of zero lets
            // the muscle through as the angle itself, and a limit of zero allows no movement.
            const float angle = u < 0.0f ? (b.min[k] < 0.0f ? u * -b.min[k] : (b.min[k] > 0.0f ? u : 0.0f))
                                         : (b.max[k] > 0.0f ? u * b.max[k] : (b.max[k] < 0.0f ? u : 0.0f));
            t[k] = b.sgn[k] * PeerHalfTangent(angle);
        }
        // The product of a swing (1, 0, y, z) and a roll (1, x, 0, 0) written out, with the roll
        // applied first. The cross terms x * z and -x * y come from that order, and the split
        // below relies on them.
        const Eigen::Quaternionf qa =
            Eigen::Quaternionf(1.0f, t.x(), t.y() + t.x() * t.z(), t.z() - t.x() * t.y()).normalized();
        rotations[i] = (b.pre * qa * b.post.conjugate()).normalized();
        // Takes the two axes rotations off again, which leaves qa up to its sign.
        const Eigen::Quaternionf back = (b.pre.conjugate() * rotations[i] * b.post).normalized();
        // Dividing by w brings back the form with w = 1 and cancels the sign, since q and -q are
        // the same rotation. Near a half turn w approaches zero, so a small value stands in for
        // it.
        const float w = std::fabs(back.w()) < 1e-6f ? 1e-6f : back.w();
        const Eigen::Array3f v(back.x() / w, back.y() / w, back.z() / w);
        const float d = 1.0f + v.x() * v.x();
        // Solves the product above for its parts. With x = 1, y = 0.5 and z = 0.25 the vector is
        // (1, 0.75, -0.25) and d is 2, which gives back 0.5 and 0.25. As d is at least 1, the
        // division needs no guard.
        const Eigen::Array3f split(v.x(), (v.y() - v.z() * v.x()) / d, (v.y() * v.x() + v.z()) / d);
        for (int k = 0; k < 3; ++k)
        {
            if (b.slot[k] < 0)
                continue;
            // The sign is 1 or -1, so multiplying by it again undoes it.
            const float angle = 2.0f * std::atan(b.sgn[k] * split[k]);
            // The inverse of the scaling above, case for case; change them together. A zero limit
            // gives 0, as the muscle was lost on the way in.
            out[b.slot[k]] = angle < 0.0f ? (b.min[k] < 0.0f ? angle / -b.min[k] : (b.min[k] > 0.0f ? angle : 0.0f))
                                          : (b.max[k] > 0.0f ? angle / b.max[k] : (b.max[k] < 0.0f ? angle : 0.0f));
        }
    }
}

// Compares the engine's read-back with the peer's and the peer's with the input, so two sides that
// lost the same muscle would still fail. The rotations are compared too, because a wrong
// convention used both ways would cancel out in the muscles.
bool MusclesAgree()
{
    const vh::Human& human = Rig().human;
    const std::vector<PeerBone> bones = PeerBones();
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(human.m_Skeleton);
    std::vector<Eigen::Quaternionf> rotations(bones.size());
    for (int i = 0; i < 8; ++i)
    {
        const vh::HumanPose pose = PoseOf(i);
        vh::HumanPose back;
        vh::Human2SkeletonPose(human, pose, local);
        vh::Skeleton2HumanPose(human, local, back);
        const std::vector<float> in = SlotsOf(pose);
        std::vector<float> out(kSlots, 0.0f);
        PeerConvert(bones, in.data(), rotations.data(), out.data());
        const std::vector<float> engine = SlotsOf(back);
        for (int m = 0; m < kSlots; ++m)
            if (std::fabs(engine[size_t(m)] - out[size_t(m)]) > 1e-4f ||
                std::fabs(in[size_t(m)] - out[size_t(m)]) > 1e-4f)
                return false;
        for (size_t b = 0; b < bones.size(); ++b)
        {
            const Quaternionf& q = local.m_X[size_t(bones[b].node)].q;
            const float dot =
                q.x * rotations[b].x() + q.y * rotations[b].y() + q.z * rotations[b].z() + q.w * rotations[b].w();
            // The absolute value accepts q and -q as the same rotation. The bound of 1e-5 allows
            // about half a degree between the two.
            if (1.0f - std::fabs(dot) > 1e-5f)
                return false;
        }
    }
    return true;
}

void BM_HumanMuscles_Engine(benchmark::State& state)
{
    if (!MusclesAgree())
        state.SkipWithError("the engine's muscle conversions and the Eigen loop disagree");
    const vh::Human& human = Rig().human;
    std::vector<vh::HumanPose> poses(kPoses), back(kPoses);
    for (int i = 0; i < kPoses; ++i)
        poses[size_t(i)] = PoseOf(i);
    // One scratch pose serves all conversions: each reads it back before the next overwrites it.
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(human.m_Skeleton);
    for (auto _ : state)
    {
        for (int i = 0; i < kPoses; ++i)
        {
            vh::Human2SkeletonPose(human, poses[size_t(i)], local);
            vh::Skeleton2HumanPose(human, local, back[size_t(i)]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoses);
}
BENCHMARK(BM_HumanMuscles_Engine)->Unit(benchmark::kMicrosecond);

void BM_HumanMuscles_Eigen(benchmark::State& state)
{
    const std::vector<PeerBone> bones = PeerBones();
    // Flattening the poses and allocating the outputs happen before timing, so only PeerConvert is
    // measured.
    std::vector<std::vector<float>> in(kPoses), out(kPoses, std::vector<float>(kSlots, 0.0f));
    for (int i = 0; i < kPoses; ++i)
        in[size_t(i)] = SlotsOf(PoseOf(i));
    std::vector<Eigen::Quaternionf> rotations(bones.size());
    for (auto _ : state)
    {
        for (int i = 0; i < kPoses; ++i)
            PeerConvert(bones, in[size_t(i)].data(), rotations.data(), out[size_t(i)].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoses);
}
BENCHMARK(BM_HumanMuscles_Eigen)->Unit(benchmark::kMicrosecond);

BENCHMARK_COMPARE("BM_HumanMuscles_Engine", "BM_HumanMuscles_Eigen", "<=1.0");

struct RetargetWork
{
    explicit RetargetWork(const vh::Human& human)
        : local(vs::CreateSkeletonPose(human.m_Skeleton)), global(local), g5(local), l6(local), x7(local)
    {
    }
    // The other poses are copied from local in the constructor, and members are initialised in the
    // order declared here, so local must stay first.
    vs::SkeletonPoseX local, global, g5, l6, x7;
};

// Muscles inside -0.5..0.5, so that every limb clean-up of the full read has nothing to undo.
vh::HumanPose RetargetPoseOf(int i)
{
    // Only the body muscles are halved; the fingers keep their full range. The root stands at
    // height 0.9 and shifts sideways by 0 to 0.06 with i.
    vh::HumanPose pose = PoseOf(i);
    for (float& m : pose.m_DoFArray)
        m *= 0.5f;
    pose.m_RootX.t = math::float3(0.01f * float(i % 7), 0.9f, 0.0f);
    return pose;
}

// The first call leaves the skeleton's pose in w.local and the second reads it from there, so one
// RetargetWork can serve only one round trip at a time.
void FullRoundTrip(const vh::Human& human, const vh::HumanPose& pose, RetargetWork& w, vh::HumanPose& placed,
                   vh::HumanPose& back)
{
    vh::RetargetTo(human, pose, nullptr, va::xform(), placed, w.local, w.global);
    vh::RetargetFrom(human, w.local, back, w.global, w.g5, w.l6, w.x7, nullptr);
}

void HipsRootRoundTrip(const vh::Human& human, const vh::HumanPose& pose, RetargetWork& w, vh::HumanPose& placed,
                       vh::HumanPose& back)
{
    vh::RetargetToHipsRoot(human, pose, nullptr, va::xform(), placed, w.local, w.global);
    vh::RetargetFromHipsRoot(human, w.local, back, w.global);
}

// Compares the two forms with each other, not with the input, and only on the body muscles. Both
// can share w because each begins by placing the pose anew.
bool RetargetFormsAgree()
{
    const vh::Human& human = Rig().human;
    RetargetWork w(human);
    for (int i = 0; i < 8; ++i)
    {
        vh::HumanPose placed, full, hips;
        FullRoundTrip(human, RetargetPoseOf(i), w, placed, full);
        HipsRootRoundTrip(human, RetargetPoseOf(i), w, placed, hips);
        for (int m = 0; m < vh::kMuscleCount; ++m)
            if (std::fabs(full.m_DoFArray[m] - hips.m_DoFArray[m]) > 1e-3f)
                return false;
    }
    return true;
}

// The round trip is a template argument, so the compiler knows its target in each instance and
// both forms run through the same harness.
template<void (*RoundTrip)(const vh::Human&, const vh::HumanPose&, RetargetWork&, vh::HumanPose&, vh::HumanPose&)>
void RunRetarget(benchmark::State& state)
{
    if (!RetargetFormsAgree())
        state.SkipWithError("the two retargeting forms read back different muscles");
    const vh::Human& human = Rig().human;
    std::vector<vh::HumanPose> poses(kPoses), placed(kPoses), back(kPoses);
    for (int i = 0; i < kPoses; ++i)
        poses[size_t(i)] = RetargetPoseOf(i);
    RetargetWork w(human);
    for (auto _ : state)
    {
        for (int i = 0; i < kPoses; ++i)
            RoundTrip(human, poses[size_t(i)], w, placed[size_t(i)], back[size_t(i)]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoses);
}

void BM_HumanRetarget_Full(benchmark::State& state)
{
    RunRetarget<FullRoundTrip>(state);
}
BENCHMARK(BM_HumanRetarget_Full)->Unit(benchmark::kMicrosecond);

void BM_HumanRetarget_HipsRoot(benchmark::State& state)
{
    RunRetarget<HipsRootRoundTrip>(state);
}
BENCHMARK(BM_HumanRetarget_HipsRoot)->Unit(benchmark::kMicrosecond);

BENCHMARK_COMPARE("BM_HumanRetarget_Full", "BM_HumanRetarget_HipsRoot", "<=1.5");

// The solve from each placed pose: the head looking aside, both hands and feet pulled to goals
// with their rotations and hints. Measured alone: no other form of it exists to stand beside.
void BM_HumanFullBodySolve(benchmark::State& state)
{
    const vh::Human& human = Rig().human;
    RetargetWork w(human);
    std::vector<vs::SkeletonPoseX> placed;
    std::vector<vh::HumanPose> goals(kPoses);
    for (int i = 0; i < kPoses; ++i)
    {
        vh::HumanPose out;
        vh::RetargetTo(human, RetargetPoseOf(i), nullptr, va::xform(), out, w.local, w.global);
        // A copy is kept because w.local is used again for the next pose.
        placed.push_back(w.local);
        vh::HumanPose& g = goals[size_t(i)];
        g.m_LookAtPosition = math::float3(0.5f, 1.6f, 1.0f + 0.01f * float(i % 5));
        g.m_LookAtWeight = math::float4(0.5f, 0.5f, 1.0f, 1.0f);
        for (int k = 0; k < vh::HumanPose::kGoalCount; ++k)
        {
            vh::HumanGoal& goal = g.m_GoalArray[k];
            // Even goals lie at x = 0.2 and odd ones at -0.2; the first two are at height 0.15 and
            // the rest at 1.2. Goal 3, for example, is at (-0.2, 1.2, 0.2).
            goal.m_X.t = math::float3(k % 2 == 0 ? 0.2f : -0.2f, k < 2 ? 0.15f : 1.2f, 0.2f);
            goal.m_WeightT = goal.m_WeightR = 1.0f;
            goal.m_HintT = math::float3(0.0f, 0.6f, 1.0f);
            goal.m_HintWeightT = 0.5f;
        }
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kPoses; ++i)
        {
            // The solve works on w.local, so the placed pose is put back first; otherwise each
            // iteration would start from an already solved body. This copy and the global pose
            // below are part of the measured time.
            w.local = placed[size_t(i)];
            // The solve is given both poses, so the global one has to be rebuilt from the restored
            // local one before the call.
            vs::SkeletonPoseComputeGlobal(human.m_Skeleton, w.local, w.global);
            vh::FullBodySolve(human, goals[size_t(i)], w.local, w.global, w.x7);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoses);
}
BENCHMARK(BM_HumanFullBodySolve)->Unit(benchmark::kMicrosecond);
} // namespace

// The human body's tables, masses, set-up and muscles on a full 54-bone human (every body bone and
// both hands' fingers) and on the small test humanoid that lacks the optional bones: muscles turn
// the bones and read back, absent bones keep their muscles, and their masses and muscles move to
// the bones that take their part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace VelkranHumanTests
{
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

// Radians in one degree. The limits and bend angles below are written in degrees for reading,
// while the axes, muscle ranges and quaternion angles come back in radians, so -90 is compared as
// about -1.571.
constexpr float kDegrees = 3.14159265f / 180.0f;

// Lookups from bone and axis to muscle, and back, are checked at their edges as well as inside
// them: a bone without that muscle, an axis of -1 or 3, and an index one past the end give -1 and
// do not read beyond the table.
TEST(VelkranHuman, TablesNumberBonesMusclesAndTranslations)
{
    // Each row holds the result of one lookup, computed while the table is being built, so a wrong
    // entry fails under its own label and the rest are still checked.
    const struct
    {
        const char* what;
        int got, want;
    } rows[] = {
        {"hips have no muscle", vh::MuscleFromBone(0, 0), -1},
        {"hips z", vh::MuscleFromBone(0, 2), -1},
        {"lower leg has no y", vh::MuscleFromBone(3, 1), -1},
        {"upper leg twist", vh::MuscleFromBone(1, 0), 20},
        {"upper leg front-back", vh::MuscleFromBone(1, 2), 18},
        {"past the bones", vh::MuscleFromBone(24, 0), -1},
        {"past the axes", vh::MuscleFromBone(1, 3), -1},
        {"negative axis", vh::MuscleFromBone(1, -1), -1},
        {"bone past the muscles", vh::BoneFromMuscle(52), -1},
        {"left foot twist", vh::BoneFromMuscle(24), vh::kLeftFoot},
        {"right hand in-out", vh::BoneFromMuscle(51), vh::kRightHand},
        {"axis of spine twist", vh::DoF2BoneDoFIndex(2), 0},
        {"axis of jaw close", vh::DoF2BoneDoFIndex(16), 2},
        {"translation past them", vh::BoneFromTDoF(7), -1},
        {"right shoulder translation", vh::BoneFromTDoF(6), vh::kRightShoulder},
        {"measured from the chest", vh::BoneParentFromTDoF(6), vh::kChest},
        {"neck measured from the chest", vh::BoneParentFromTDoF(2), vh::kChest},
        {"right hand goal's middle", vh::s_HumanGoalInfo[vh::kRightHandGoal].m_MidBone, vh::kRightLowerArm},
        {"left foot goal's top", vh::s_HumanGoalInfo[vh::kLeftFootGoal].m_TopBone, vh::kLeftUpperLeg},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.want, row.got) << row.what;
    // Every muscle is the muscle of the axis of the bone it names.
    for (int m = 0; m < vh::kMuscleCount; ++m)
        EXPECT_EQ(m, vh::MuscleFromBone(vh::BoneFromMuscle(m), vh::DoF2BoneDoFIndex(m))) << m;
    // Bone b sets bit b. The expected 0x7E4FF has bits 0 to 7, 10 and 13 to 18 set, which makes 15
    // required bones. The loop runs to 24, one past the last bone, and that index must read as not
    // required.
    uint32_t required = 0;
    for (uint32_t b = 0; b < 25; ++b)
        required |= vh::RequiredBone(b) ? 1u << b : 0u;
    EXPECT_EQ(0x7E4FFu, required);
    EXPECT_STREQ("Left Upper Leg Front-Back", vh::MuscleName(18));
    EXPECT_STREQ("Right Hand In-Out", vh::MuscleName(51));
    EXPECT_EQ(nullptr, vh::MuscleName(52));
    // The sides' muscle names mirror each other.
    for (int m = 18; m < 26; ++m)
        EXPECT_EQ(std::string(vh::MuscleName(uint32_t(m))).substr(4),
                  std::string(vh::MuscleName(uint32_t(m + 8))).substr(5));
    const velkran::animation::HumanPartMask full = vh::FullBodyMask();
    EXPECT_TRUE(full.IsFullBody());
    velkran::animation::HumanPartMask feet;
    // The mask is kept in 32-bit words, so bit 54 is bit 22 of the second word. With that bit
    // alone set, the right foot goal is in the mask and the left one is not, which would show the
    // two being exchanged.
    feet.m_Words[1] = 1u << (54 - 32);
    EXPECT_FALSE(vh::MaskHasLeftFootGoal(feet));
    EXPECT_TRUE(vh::MaskHasRightFootGoal(feet));
    EXPECT_EQ(-2, vh::GetAxeInfo(vh::kLeftFoot).m_ForceAxis);
    EXPECT_EQ(0.839f, vh::GetAxeInfo(vh::kLeftLowerArm).m_PreQ.y);
}

// Masses are shares of the whole body, so moving an absent bone's mass must leave the sum at one.
// The defaults are checked first, because the expected shares after the adjustment are built from
// them over 82.5.
TEST(VelkranHuman, MassesSumToOneAndAbsentBonesGiveTheirsToTheBoneThatTakesTheirPart)
{
    const vh::Human fresh;
    float sum = 0.0f, defaults = 0.0f;
    for (int b = 0; b < vh::kLastBone; ++b)
    {
        sum += fresh.m_HumanBoneMass[b];
        defaults += vh::HumanBoneDefaultMass(b);
    }
    EXPECT_NEAR(1.0f, sum, 1e-6f);
    EXPECT_FLOAT_EQ(82.5f, defaults);
    EXPECT_FLOAT_EQ(24.0f / 82.5f, fresh.m_HumanBoneMass[vh::kChest]);

    // The test humanoid has no neck, chest, shoulders or toes.
    velkran::animation::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    // Works on a copy whose masses are put back to the defaults, so the expected shares do not
    // depend on what the constant already held. The adjustment then has the whole default mass to
    // move.
    vh::Human human = constant.m_Human;
    for (int b = 0; b < vh::kLastBone; ++b)
        human.m_HumanBoneMass[b] = fresh.m_HumanBoneMass[b];
    vh::HumanAdjustMass(human);
    // With the chest absent too, the neck and both shoulders cannot stop there, so their mass ends
    // in the spine together with the chest's: 28.5 of 82.5, about 0.345.
    EXPECT_FLOAT_EQ((2.5f + 24.0f + 1.0f + 0.5f + 0.5f) / 82.5f, human.m_HumanBoneMass[vh::kSpine]);
    EXPECT_FLOAT_EQ((0.8f + 0.2f) / 82.5f, human.m_HumanBoneMass[vh::kLeftFoot]);
    for (int b : {vh::kChest, vh::kNeck, vh::kLeftShoulder, vh::kRightShoulder, vh::kLeftToes, vh::kRightToes})
        EXPECT_EQ(0.0f, human.m_HumanBoneMass[b]) << vh::BoneName(b);
    // A bone with no absent neighbour handing it mass keeps its own share exactly.
    EXPECT_FLOAT_EQ(10.0f / 82.5f, human.m_HumanBoneMass[vh::kLeftUpperLeg]);
    sum = 0.0f;
    for (float mass : human.m_HumanBoneMass)
        sum += mass;
    EXPECT_NEAR(1.0f, sum, 1e-6f);
}

// Set-up derives the root, scale, limits, bone lengths and axes frames from one global pose. The
// checks go back to that same pose for the expected values, so they hold for the rig's own
// proportions.
TEST(VelkranHuman, SetUpFromTheReferencePoseTheBodyFacesForwardAndBonesFrameTowardsTheirReference)
{
    const FullTestHuman rig = MakeFullTestHuman();
    const vh::Human& human = rig.human;
    // The pose it was set up from reads as no turn; the root is the mass centre, its height the scale.
    const Quaternionf orientation = vh::HumanComputeOrientation(human, rig.global);
    // q and -q are the same rotation, so only the size of w counts: 1 means no turn under either
    // sign.
    EXPECT_NEAR(1.0f, std::fabs(orientation.w), 1e-6f);
    EXPECT_NEAR(human.m_RootX.t.y, human.m_Scale, 1e-6f);
    EXPECT_GT(human.m_Scale, 1.0f);
    EXPECT_LT(human.m_Scale, 1.3f);
    const auto node = [&](int b) { return size_t(human.m_HumanBoneIndex[b]); };
    // The left fore-arm's centre is taken from its upper arm, the right one's from itself.
    const Vector3f leftArm = vh::HumanComputeBoneMassCenter(human, rig.global, vh::kLeftLowerArm);
    EXPECT_FLOAT_EQ(0.5f * (0.18f + 0.7f), leftArm.x);
    const Vector3f rightArm = vh::HumanComputeBoneMassCenter(human, rig.global, vh::kRightLowerArm);
    EXPECT_FLOAT_EQ(-0.5f * (0.45f + 0.7f), rightArm.x);
    // The stored reference pose is the local form of the global one.
    EXPECT_NEAR(0.1f, human.m_SkeletonPose.m_X[node(vh::kSpine)].t.y, 1e-6f);

    const auto distance = [&](int a, int b)
    { return Magnitude(rig.global.m_X[node(a)].t - rig.global.m_X[node(b)].t); };
    // For each bone: its limits about z in degrees, its expected length, and the world direction
    // the x axis of its axes frame should take in the reference pose.
    const struct
    {
        int bone;
        float minZ, maxZ, length;
        Vector3f frameX;
    } rows[] = {
        {vh::kLeftUpperLeg, -90, 50, distance(vh::kLeftUpperLeg, vh::kLeftLowerLeg), {0, -1, 0}}, // towards the knee
        {vh::kLeftUpperArm, -60, 100, distance(vh::kLeftUpperArm, vh::kLeftLowerArm), {1, 0, 0}},
        {vh::kRightUpperArm, -60, 100, distance(vh::kRightUpperArm, vh::kRightLowerArm), {-1, 0, 0}},
        // No reference: forced -y, as long as the foot is high.
        {vh::kLeftFoot, -50, 50, 0.08f, {0, -1, 0}},
        // Continuing the fore-arm, half its length twice over.
        {vh::kLeftHand, -80, 80, 0.25f * distance(vh::kLeftHand, vh::kLeftLowerArm), {1, 0, 0}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(vh::BoneName(row.bone));
        const math::Axes axes = vh::GetAxes(human, row.bone);
        EXPECT_NEAR(row.minZ * kDegrees, axes.m_Limit.m_Min.z, 1e-6f);
        EXPECT_NEAR(row.maxZ * kDegrees, axes.m_Limit.m_Max.z, 1e-6f);
        EXPECT_NEAR(row.length, axes.m_Length, 1e-4f);
        // The bone's global rotation followed by its PostQ is the axes frame in world space. Its x
        // axis should run along the bone, which is why turning (1, 0, 0) by it can be compared
        // with a direction.
        const Quaternionf frame = velkran::animation::NormalizeFast(
            rig.global.m_X[node(row.bone)].q *
            Quaternionf(axes.m_PostQ.x, axes.m_PostQ.y, axes.m_PostQ.z, axes.m_PostQ.w));
        const Vector3f x = RotateVectorByQuat(frame, Vector3f(1, 0, 0));
        // The distance between two unit vectors is close to the angle between them in radians, so
        // 0.05 allows about 3 degrees for bones that do not lie exactly along a world axis.
        EXPECT_NEAR(0.0f, Magnitude(x - row.frameX), 0.05f);
    }
    float min = 0.0f, max = 0.0f;
    vh::GetMuscleRange(human, 18, min, max);
    EXPECT_NEAR(-90.0f * kDegrees, min, 1e-6f);
    EXPECT_NEAR(50.0f * kDegrees, max, 1e-6f);
    // AddAxis and RemoveAxis undo each other.
    const Quaternionf q(0.1f, -0.3f, 0.2f, 0.927f);
    // The test quaternion is only close to unit length, so it is normalized before the comparison.
    // The dot product would otherwise fall short of 1 even if the two calls undid each other
    // perfectly.
    const Quaternionf back = vh::RemoveAxis(human, int(node(vh::kHead)), vh::AddAxis(human, int(node(vh::kHead)), q));
    EXPECT_NEAR(1.0f, std::fabs(Dot(back, velkran::animation::NormalizeFast(q))), 1e-6f);
}

// Muscles on a grid, written to the skeleton and read back, on every body and finger muscle.
TEST(VelkranHuman, MusclesSetOnTheSkeletonReadBackTheValuesTheyWereSetFrom)
{
    const FullTestHuman rig = MakeFullTestHuman();
    const vh::Human& human = rig.human;
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(human.m_Skeleton);
    vs::SkeletonPoseComputeLocal(human.m_Skeleton, rig.global, local);
    // Kept from before any muscle is written, to be compared byte for byte after all nine steps.
    const Quaternionf hips = local.m_X[size_t(human.m_HumanBoneIndex[vh::kHips])].q;
    for (int step = -4; step <= 4; ++step)
    {
        vh::HumanPose pose;
        // Even muscles run from -1 to 1 in steps of 0.25 and odd ones the opposite way at 0.7 of
        // that. At step 4 they are 1 and -0.7, so a bone's axes turn together by unlike amounts
        // and a swapped axis or sign shows.
        for (int m = 0; m < vh::kMuscleCount; ++m)
            pose.m_DoFArray[m] = 0.25f * float(step) * (m % 2 == 0 ? 1.0f : -0.7f);
        for (int m = 0; m < velkran::hand::kHandDoFCount; ++m)
        {
            pose.m_LeftHandPose.m_DoFArray[m] = 0.2f * float(step) * (m % 3 == 0 ? -1.0f : 1.0f);
            pose.m_RightHandPose.m_DoFArray[m] = -0.15f * float(step);
        }
        // Every step writes into the same local pose, so a muscle that was not written would keep
        // the previous step's turn and fail when read back.
        vh::Human2SkeletonPose(human, pose, local);
        vh::HumanPose back;
        vh::Skeleton2HumanPose(human, local, back);
        for (int m = 0; m < vh::kMuscleCount; ++m)
            ASSERT_NEAR(pose.m_DoFArray[m], back.m_DoFArray[m], 1e-4f) << step << " " << vh::MuscleName(uint32_t(m));
        for (int m = 0; m < velkran::hand::kHandDoFCount; ++m)
        {
            ASSERT_NEAR(pose.m_LeftHandPose.m_DoFArray[m], back.m_LeftHandPose.m_DoFArray[m], 1e-4f)
                << step << " " << m;
            ASSERT_NEAR(pose.m_RightHandPose.m_DoFArray[m], back.m_RightHandPose.m_DoFArray[m], 1e-4f)
                << step << " " << m;
        }
    }
    // The whole-body form leaves the hips alone; the hips' own form writes their zero.
    EXPECT_EQ(0, std::memcmp(&hips, &local.m_X[size_t(human.m_HumanBoneIndex[vh::kHips])].q, sizeof(hips)));
    vh::Human2SkeletonPose(human, vh::HumanPose(), local, vh::kHips);
    const Vector3f zero = vs::SkeletonGetDoF(human.m_Skeleton, local, human.m_HumanBoneIndex[vh::kHips]);
    EXPECT_NEAR(0.0f, Magnitude(zero), 1e-5f);
    // A full bend of the left knee is its limit: 80 degrees from its muscles' zero.
    vh::HumanPose bent;
    // The pose is still all zero here, so this puts the knee at its muscles' zero and gives the
    // bend something to be measured from. The form that takes a bone is used for both writes.
    vh::Human2SkeletonPose(human, bent, local, vh::kLeftLowerLeg);
    const Quaternionf straight = local.m_X[size_t(human.m_HumanBoneIndex[vh::kLeftLowerLeg])].q;
    bent.m_DoFArray[21] = 1.0f;
    vh::Human2SkeletonPose(human, bent, local, vh::kLeftLowerLeg);
    // The angle between two rotations is twice the arc cosine of the size of their dot product; 80
    // degrees gives cos 40, about 0.766. The clamp matters because rounding can lift the dot above
    // 1, where acos gives NaN.
    const float angle =
        2.0f * std::acos(std::fmin(
                   1.0f, std::fabs(Dot(straight, local.m_X[size_t(human.m_HumanBoneIndex[vh::kLeftLowerLeg])].q))));
    EXPECT_NEAR(80.0f * kDegrees, angle, 1e-3f);
}

// Two behaviours are kept apart: reading a skeleton leaves an absent bone's muscles as they were,
// while the adjustment adds them to a present bone and then clears them.
TEST(VelkranHuman, AbsentBonesKeepTheirMusclesOrFoldThemIntoTheBoneThatTakesTheirPart)
{
    const FullTestHuman rig = MakeFullTestHuman({vh::kNeck, vh::kChest, vh::kLeftShoulder, vh::kRightShoulder});
    const vh::Human& human = rig.human;
    float min = 0.0f, max = 0.0f;
    vh::GetMuscleRange(human, 3, min, max); // the chest's
    // An absent bone reports a range turned inside out, with min above max, so no value lies
    // within it.
    EXPECT_EQ(1.0f, min);
    EXPECT_EQ(-1.0f, max);
    EXPECT_EQ(3u, vh::GetAxes(human, vh::kNeck).m_Type); // the default axes

    vs::SkeletonPoseX local = vs::CreateSkeletonPose(human.m_Skeleton);
    vs::SkeletonPoseComputeLocal(human.m_Skeleton, rig.global, local);
    vh::HumanPose pose;
    // 7 is a marker well outside the usual -1 to 1. Muscles still holding it after the read were
    // not written, which holds for the chest, neck and shoulders; the left upper arm's 36 must
    // have changed.
    for (int m = 0; m < vh::kMuscleCount; ++m)
        pose.m_DoFArray[m] = 7.0f;
    vh::Skeleton2HumanPose(human, local, pose);
    for (int m : {3, 4, 5, 6, 7, 8, 34, 35, 43, 44})
        EXPECT_EQ(7.0f, pose.m_DoFArray[m]) << vh::MuscleName(uint32_t(m));
    EXPECT_NE(7.0f, pose.m_DoFArray[36]);

    vh::HumanPose folded;
    const float neck[3] = {0.1f, 0.2f, 0.3f}, head[3] = {0.4f, -0.5f, 0.6f};
    for (int i = 0; i < 3; ++i)
    {
        folded.m_DoFArray[6 + i] = neck[i];
        folded.m_DoFArray[9 + i] = head[i];
        folded.m_DoFArray[3 + i] = 0.5f;
    }
    folded.m_DoFArray[34] = 1.0f;
    folded.m_DoFArray[35] = 1.0f;
    folded.m_DoFArray[36] = 0.25f;
    folded.m_DoFArray[43] = -1.0f;
    vh::HumanPoseAdjustForMissingBones(human, folded);
    for (int i = 0; i < 3; ++i)
    {
        // Neck and head add one for one: 0.1 + 0.4, 0.2 - 0.5 and 0.3 + 0.6 give 0.5, -0.3 and
        // 0.9. The spine started at zero, so it ends with the chest's 0.5.
        EXPECT_FLOAT_EQ(neck[i] + head[i], folded.m_DoFArray[9 + i]);
        EXPECT_EQ(0.0f, folded.m_DoFArray[6 + i]);
        EXPECT_FLOAT_EQ(0.5f, folded.m_DoFArray[i]);
        EXPECT_EQ(0.0f, folded.m_DoFArray[3 + i]);
    }
    // Shoulders do not fold one for one. A full shoulder muscle adds 0.15 here, so 0.25 becomes
    // 0.4, and the right side's -1 turns zero into -0.15. The second muscle takes a larger share,
    // 0.28125.
    EXPECT_FLOAT_EQ(0.4f, folded.m_DoFArray[36]);
    EXPECT_FLOAT_EQ(0.28125f, folded.m_DoFArray[37]);
    EXPECT_FLOAT_EQ(-0.15f, folded.m_DoFArray[45]);
    EXPECT_EQ(0.0f, folded.m_DoFArray[34]);
    EXPECT_EQ(0.0f, folded.m_DoFArray[43]);
}

// Hands out blocks full of garbage, so that what a record does not set shows.
class DirtyBlocks : public velkran::memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // Refused calls are counted too. The count is raised before the comparison, so it is at
        // least 1 and the default m_Refuse of 0 refuses nothing.
        if (++m_Made == m_Refuse)
            return nullptr;
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up: 20 bytes at 16 become 32.
        void* block = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        std::memset(block, 0xA5, size);
        m_Live.insert(block);
        return block;
    }
    void Deallocate(void* block) override
    {
        // erase returns 1 only for a block that is still out, so a block given back twice, or one
        // that never came from here, fails the test.
        EXPECT_EQ(1u, m_Live.erase(block));
        std::free(block);
    }
    // Blocks handed out and not yet given back; empty means nothing leaked.
    std::set<void*> m_Live;
    int m_Made = 0;
    // The number of the Allocate call that returns null, counted from this allocator's first call.
    int m_Refuse = 0;
};

// Follows one human from creation on dirty memory through a handle lookup to its destruction, then
// repeats the creation with each of its allocations refused in turn.
TEST(VelkranHuman, AHumanIsMadeWithZeroedCollidersAndGivesItsArraysBack)
{
    DirtyBlocks blocks;
    const FullTestHuman rig = MakeFullTestHuman();
    vh::Human human = vh::CreateHuman(blocks, rig.human.m_Skeleton, rig.global, 2, 3);
    ASSERT_EQ(3u, human.m_ColliderArray.size());
    for (const vh::Collider& collider : human.m_ColliderArray)
    {
        EXPECT_EQ(1u, collider.m_Type);
        EXPECT_EQ(0u, collider.m_XMotionType);
        EXPECT_EQ(0u, collider.m_ZMotionType);
        EXPECT_EQ(0.0f, collider.m_MinLimitX);
        EXPECT_EQ(0.0f, collider.m_MaxLimitZ);
        EXPECT_EQ(1.0f, collider.m_X.q.w);
    }
    // All bits set means the handle has no parent bone yet. An unwritten field would read
    // 0xA5A5A5A5 from the allocator's fill.
    EXPECT_EQ(0xFFFFFFFFu, human.m_Handles[1].m_ParentHumanIndex);
    // A handle on the head, seen in the head's axes frame: its offset turned into that frame.
    human.m_HumanBoneIndex[vh::kHead] = rig.human.m_HumanBoneIndex[vh::kHead];
    human.m_Handles[1].m_ParentHumanIndex = vh::kHead;
    human.m_Handles[1].m_X.t = math::float3(0.0f, 0.2f, 0.0f);
    const math::trsX handle = vh::NormalizedHandleX(human, 1);
    const math::Axes head = vh::GetAxes(human, vh::kHead);
    const math::trsX& headX = human.m_SkeletonPose.m_X[size_t(human.m_HumanBoneIndex[vh::kHead])];
    const Quaternionf frame =
        velkran::animation::NormalizeFast(Quaternionf(headX.q.x, headX.q.y, headX.q.z, headX.q.w) *
                                          Quaternionf(head.m_PostQ.x, head.m_PostQ.y, head.m_PostQ.z, head.m_PostQ.w));
    // Turning the result back by the axes frame must give the handle's offset as turned by the
    // head's rotation alone, which checks the conversion without repeating its inverse.
    const Vector3f back = RotateVectorByQuat(frame, Vector3f(handle.t.x, handle.t.y, handle.t.z));
    const Vector3f offset =
        RotateVectorByQuat(Quaternionf(headX.q.x, headX.q.y, headX.q.z, headX.q.w), Vector3f(0, 0.2f, 0));
    EXPECT_NEAR(0.0f, Magnitude(back - offset), 1e-5f);
    vh::DestroyHuman(blocks, human);
    EXPECT_TRUE(human.m_ColliderArray.empty());
    EXPECT_TRUE(blocks.m_Live.empty());
    // Regression: a human whose handles or colliders were refused kept the arrays made before them.
    for (int refused = 1; refused <= 3; ++refused)
    {
        // Counts on from the calls already made: after 5 calls, a refused of 2 fails the 7th, the
        // second one inside CreateHuman. It is set again each round because m_Made keeps growing.
        blocks.m_Refuse = blocks.m_Made + refused;
        // A failed creation returns a human without colliders, and the blocks it obtained before
        // the refusal must already be back, since nobody calls DestroyHuman on this result.
        EXPECT_EQ(0u, vh::CreateHuman(blocks, rig.human.m_Skeleton, rig.global, 2, 3).m_ColliderArray.size());
        EXPECT_TRUE(blocks.m_Live.empty()) << refused;
    }
}
} // namespace VelkranHumanTests

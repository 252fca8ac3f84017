// A humanoid's body measures (mass centre, its spread, the body root) on the full test human, its
// colliders set up from the reference pose and converted to and from their bones' transforms, the
// feet's height, the goals' fixed orientation offsets and the limbs' default hints.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Velkran/HumanBody.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace VelkranHumanBodyTests
{
namespace vh = velkran::human;
namespace vs = velkran::skeleton;
namespace va = velkran::animation;

Vector3f BodyVector(const math::float3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
Quaternionf BodyQuat(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
// The quaternion is compared as stored, so (0, 0, 0, -1), though the same rotation, does not pass
// as the identity.
bool IsIdentityX(const math::trsX& x)
{
    return x.t == math::float3(0.0f, 0.0f, 0.0f) && x.q == math::float4(0.0f, 0.0f, 0.0f, 1.0f) &&
           x.s == math::float3(1.0f, 1.0f, 1.0f);
}
// Rejects infinities as well as NaN in each of the three components.
bool AllFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Leaving out these nine bones leaves fifteen, the count the collider numbering below expects.
const std::vector<int> kOptionalBones = {vh::kChest,         vh::kNeck,     vh::kLeftShoulder,
                                         vh::kRightShoulder, vh::kLeftToes, vh::kRightToes,
                                         vh::kLeftEye,       vh::kRightEye, vh::kJaw};

// Builds the test human without the bones in absent and sets its colliders up from the reference
// pose. An empty list keeps every bone.
FullTestHuman HumanWithColliders(const std::vector<int>& absent)
{
    FullTestHuman rig = MakeFullTestHuman(absent);
    // An EXPECT rather than an ASSERT, because gtest's fatal assertions return without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(rig.human.m_ColliderArray.Resize(TestConstantAllocator(), vh::kLastBone));
    // Every slot starts from a default collider before set-up runs. The eye's check below depends
    // on it, since its scale of 1 is what the default leaves there.
    for (vh::Collider& collider : rig.human.m_ColliderArray)
        collider = vh::Collider();
    vh::HumanSetupCollider(rig.human, rig.global);
    return rig;
}

// Colliders are numbered without gaps over the bones that are present, so a bone's collider index
// equals its bone number only while no earlier bone is missing. Sizes come from three measures of
// the rig: the bone's own axes length, the distance between the upper legs and the distance
// between the upper arms.
TEST(VelkranHumanBody, CollidersAreNumberedInBoneOrderAndSizedFromTheBody)
{
    const FullTestHuman rig = HumanWithColliders(kOptionalBones);
    const vh::Human& human = rig.human;
    int expected = 0;
    for (int b = 0; b < vh::kLastBone; ++b)
    {
        const bool present = human.m_HumanBoneIndex[b] >= 0;
        // An absent bone has to read -1, and it does not use up a number.
        EXPECT_EQ(present ? expected : -1, human.m_ColliderIndex[b]) << vh::BoneName(b);
        expected += present ? 1 : 0;
    }
    EXPECT_EQ(15, expected);

    const auto at = [&](int b) { return rig.global.m_X[size_t(human.m_HumanBoneIndex[b])].t; };
    const float hips = Magnitude(at(vh::kLeftUpperLeg) - at(vh::kRightUpperLeg));
    const float shoulders = Magnitude(at(vh::kLeftUpperArm) - at(vh::kRightUpperArm));
    // Valid for bones that are present; an absent one would turn its index of -1 into a huge array
    // subscript.
    const auto collider = [&](int b) -> const vh::Collider&
    { return human.m_ColliderArray[size_t(human.m_ColliderIndex[b])]; };
    const auto length = [&](int b) { return vh::GetAxes(human, b).m_Length; };
    // Each row gives a bone's collider type, centre, extents, y motion and limits, the lengths
    // written as ratios of the measures above. An upper leg 0.4 long, for example, has its centre
    // at 0.2 along x and extents of 0.4, 0.07 and 0.07. The foot's centre lies a quarter of its y
    // extent below the axis. The lower arms mirror each other in x: the left runs from -130 to 0,
    // the right from 0 to 130.
    const struct
    {
        int bone;
        uint32_t type;
        Vector3f t, s;
        uint32_t motionY;
        float minX, maxX, maxY, maxZ;
    } rows[] = {
        {vh::kHips, 1, {0, 0, 0}, {length(vh::kHips), hips, 1.5f * hips}, 0, 0, 0, 0, 0},
        {vh::kLeftUpperLeg,
         4,
         {0.5f * length(vh::kLeftUpperLeg), 0, 0},
         {length(vh::kLeftUpperLeg), 0.175f * length(vh::kLeftUpperLeg), 0.175f * length(vh::kLeftUpperLeg)},
         2,
         -70,
         10,
         45,
         60},
        {vh::kRightLowerLeg,
         4,
         {0.5f * length(vh::kRightLowerLeg), 0, 0},
         {length(vh::kRightLowerLeg), 0.175f * length(vh::kRightLowerLeg), 0.175f * length(vh::kRightLowerLeg)},
         1,
         0,
         130,
         0,
         10},
        {vh::kLeftFoot,
         1,
         {0.5f * length(vh::kLeftFoot), -0.25f * 0.85f * shoulders, 0},
         {length(vh::kLeftFoot), 0.85f * shoulders, 0.4f * shoulders},
         2,
         -45,
         20,
         30,
         50},
        {vh::kSpine,
         2,
         {0.5f * length(vh::kSpine), 0, 0},
         {length(vh::kSpine), 0.8f * hips, 1.2f * hips},
         2,
         -7,
         7,
         7,
         7},
        {vh::kHead,
         2,
         {0.5f * length(vh::kHead), 0.12f * shoulders, 0},
         {0.6f * shoulders, 0.45f * shoulders, 0.4f * shoulders},
         2,
         -5,
         8,
         20,
         10},
        {vh::kLeftLowerArm,
         4,
         {0.5f * length(vh::kLeftLowerArm), 0, 0},
         {length(vh::kLeftLowerArm), 0.25f * length(vh::kLeftLowerArm), 0.25f * length(vh::kLeftLowerArm)},
         1,
         -130,
         0,
         5,
         20},
        {vh::kRightLowerArm,
         4,
         {0.5f * length(vh::kRightLowerArm), 0, 0},
         {length(vh::kRightLowerArm), 0.25f * length(vh::kRightLowerArm), 0.25f * length(vh::kRightLowerArm)},
         1,
         0,
         130,
         5,
         20},
        {vh::kRightHand,
         1,
         {0.5f * length(vh::kRightHand), 0, 0},
         {length(vh::kRightHand), 0.2f * length(vh::kRightHand), 0.5f * length(vh::kRightHand)},
         2,
         -30,
         30,
         40,
         25},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(vh::BoneName(row.bone));
        const vh::Collider& c = collider(row.bone);
        EXPECT_EQ(row.type, c.m_Type);
        EXPECT_NEAR(0.0f, Magnitude(BodyVector(c.m_X.t) - row.t), 1e-6f);
        EXPECT_NEAR(0.0f, Magnitude(BodyVector(c.m_X.s) - row.s), 1e-6f);
        EXPECT_EQ(1.0f, c.m_X.q.w);
        // The x and z motions share one value for each bone, 0 for the hips and 2 for the others
        // in these rows. The y motion differs between bones, so it has its own column.
        const uint32_t motion = row.bone == vh::kHips ? 0u : 2u;
        EXPECT_EQ(motion, c.m_XMotionType);
        EXPECT_EQ(row.motionY, c.m_YMotionType);
        EXPECT_EQ(motion, c.m_ZMotionType);
        // The limits are whole numbers that a float holds exactly, so they are compared without a
        // tolerance.
        EXPECT_EQ(row.minX, c.m_MinLimitX);
        EXPECT_EQ(row.maxX, c.m_MaxLimitX);
        EXPECT_EQ(row.maxY, c.m_MaxLimitY);
        EXPECT_EQ(row.maxZ, c.m_MaxLimitZ);
    }

    // The optional bones present: shoulders and toes sized from the shoulder width, eyes keep theirs.
    const FullTestHuman full = HumanWithColliders({});
    const vh::Collider& toe = full.human.m_ColliderArray[size_t(full.human.m_ColliderIndex[vh::kLeftToes])];
    const vh::Collider& eye = full.human.m_ColliderArray[size_t(full.human.m_ColliderIndex[vh::kRightEye])];
    const auto fullAt = [&](int b) { return full.global.m_X[size_t(full.human.m_HumanBoneIndex[b])].t; };
    // Measured again on this rig, so that the expected sizes come from the same skeleton as the
    // colliders.
    const float fullShoulders = Magnitude(fullAt(vh::kLeftUpperArm) - fullAt(vh::kRightUpperArm));
    EXPECT_EQ(0u, toe.m_Type);
    EXPECT_FLOAT_EQ(-0.1f * fullShoulders, toe.m_X.t.y);
    EXPECT_FLOAT_EQ(0.4f * fullShoulders, toe.m_X.s.z);
    EXPECT_EQ(1.0f, eye.m_X.s.y);
    // With all 24 bones present nothing is skipped, so the jaw's collider has the last index, 23.
    EXPECT_EQ(23, full.human.m_ColliderIndex[vh::kJaw]);
}

// Takes each bone's transform to its collider's and back. Position, rotation and scale have to
// return, and the collider in between is checked against the formula, so two errors that cancel
// each other out do not pass.
TEST(VelkranHumanBody, AColliderTransformComesBackToItsBoneTransform)
{
    const FullTestHuman rig = HumanWithColliders(kOptionalBones);
    const vh::Human& human = rig.human;
    // The squares of the components add up to 0.98, so this has to be normalized before it serves
    // as a rotation.
    const Quaternionf turn = va::NormalizeFast(Quaternionf(0.3f, -0.2f, 0.6f, 0.7f));
    for (int b = 0; b < vh::kLastBone; ++b)
    {
        SCOPED_TRACE(vh::BoneName(b));
        const int node = human.m_HumanBoneIndex[b];
        // For an absent bone this stays as constructed and is still passed to both functions,
        // which have to answer with the identity whatever they are given.
        math::trsX bone;
        if (node >= 0)
        {
            bone = vs::ToTrsX(rig.global.m_X[size_t(node)]);
            // The bone is turned and moved away from the reference pose, so a conversion that is
            // right only for the pose the colliders were set up in fails.
            const Quaternionf q = va::NormalizeFast(turn * BodyQuat(bone.q));
            bone.q = math::float4(q.x, q.y, q.z, q.w);
            bone.t = math::float3(bone.t.x + 2.0f, bone.t.y, bone.t.z - 1.0f);
        }
        const math::trsX collider = vh::HumanGetColliderXform(human, bone, b);
        const math::trsX back = vh::HumanSubColliderXform(human, collider, b);
        if (node < 0)
        {
            // No collider: the identity both ways.
            EXPECT_TRUE(IsIdentityX(collider));
            // The line above converts an identity; here the bone's own transform goes straight
            // into the inverse.
            EXPECT_TRUE(IsIdentityX(vh::HumanSubColliderXform(human, bone, b)));
            continue;
        }
        const vh::Collider& c = human.m_ColliderArray[size_t(human.m_ColliderIndex[b])];
        const math::Axes axes = vh::GetAxes(human, b);
        // The collider's centre is its offset seen in the bone's axes frame; its scale the extents.
        const Quaternionf frame = va::NormalizeFast(BodyQuat(bone.q) * BodyQuat(axes.m_PostQ));
        EXPECT_NEAR(
            0.0f,
            Magnitude(BodyVector(collider.t) - (BodyVector(bone.t) + RotateVectorByQuat(frame, BodyVector(c.m_X.t)))),
            1e-5f);
        EXPECT_NEAR(0.0f, Magnitude(BodyVector(collider.s) - BodyVector(c.m_X.s)), 1e-6f);
        EXPECT_NEAR(0.0f, Magnitude(BodyVector(back.t) - BodyVector(bone.t)), 1e-5f);
        // q and -q are the same rotation, so the sign of the dot product is dropped.
        EXPECT_NEAR(1.0f, std::fabs(Dot(BodyQuat(back.q), BodyQuat(bone.q))), 1e-5f);
        // The way back divides the collider's extents by the ones from set-up, so an unchanged
        // collider gives a scale of 1.
        EXPECT_NEAR(0.0f, Magnitude(BodyVector(back.s) - Vector3f(1, 1, 1)), 1e-5f);
    }

    // A zero extent is not divided by: it stays 0 and everything stays finite.
    math::trsX flat = vh::HumanGetColliderXform(human, vs::ToTrsX(rig.global.m_X[1]), vh::kHips);
    flat.s.y = 0.0f;
    const math::trsX back = vh::HumanSubColliderXform(human, flat, vh::kHips);
    EXPECT_EQ(0.0f, back.s.y);
    // The x extent was left alone, so its ratio to the one from set-up is still 1 while y gives 0.
    EXPECT_FLOAT_EQ(1.0f, back.s.x);
    EXPECT_TRUE(AllFinite(BodyVector(back.t)));
    // Out-of-range bones read as having none.
    EXPECT_TRUE(IsIdentityX(vh::HumanGetColliderXform(human, flat, -1)));
    // kLastBone is one past the last valid bone, so with -1 above both ends of the range are
    // covered.
    EXPECT_TRUE(IsIdentityX(vh::HumanSubColliderXform(human, flat, vh::kLastBone)));
}

TEST(VelkranHumanBody, TheMassCentreAndItsSpreadFollowThePose)
{
    FullTestHuman rig = MakeFullTestHuman();
    const vh::Human& human = rig.human;
    // The root computed from the set-up pose is the one set-up stored (and reads as no turn).
    const math::trsX root = vh::HumanComputeRootXform(human, rig.global);
    EXPECT_NEAR(0.0f, Magnitude(BodyVector(root.t) - BodyVector(human.m_RootX.t)), 1e-6f);
    // The absolute value lets either sign of the identity quaternion pass.
    EXPECT_NEAR(1.0f, std::fabs(root.q.w), 1e-6f);
    EXPECT_TRUE(root.s == math::float3(1.0f, 1.0f, 1.0f));
    // A tolerance of 0 asks for the very same numbers: the root's position is the mass centre
    // itself, not a value close to it.
    EXPECT_NEAR(0.0f, Magnitude(BodyVector(root.t) - vh::HumanComputeMassCenter(human, rig.global)), 0.0f);

    const float inertia = vh::HumanComputeMomentumOfInertia(human, rig.global);
    EXPECT_GT(inertia, 0.0f);
    // Moving the whole body moves the centre alike and leaves the spread; doubling its size
    // doubles the centre and quadruples the spread.
    vs::SkeletonPoseX moved = rig.global, doubled = rig.global;
    // Only positions change in the two copies; rotations and scales stay as they were. Every node
    // is shifted or scaled alike, so distances between bones are kept in the first copy and
    // doubled in the second.
    for (size_t i = 0; i < moved.m_X.size(); ++i)
    {
        moved.m_X[i].t = moved.m_X[i].t + Vector3f(3.0f, -1.0f, 2.0f);
        doubled.m_X[i].t = doubled.m_X[i].t * 2.0f;
    }
    EXPECT_NEAR(
        0.0f, Magnitude(vh::HumanComputeMassCenter(human, moved) - (BodyVector(root.t) + Vector3f(3.0f, -1.0f, 2.0f))),
        1e-5f);
    EXPECT_NEAR(inertia, vh::HumanComputeMomentumOfInertia(human, moved), 1e-5f);
    EXPECT_NEAR(0.0f, Magnitude(vh::HumanComputeMassCenter(human, doubled) - BodyVector(root.t) * 2.0f), 1e-5f);
    // The spread grows with the square of the distance from the centre, so doubling the body
    // multiplies it by 4.
    EXPECT_NEAR(4.0f * inertia, vh::HumanComputeMomentumOfInertia(human, doubled), 1e-5f);

    // Every bone's centre in one place: no spread.
    vs::SkeletonPoseX point = rig.global;
    for (va::xform& x : point.m_X)
        x.t = Vector3f(0.25f, 1.0f, -0.5f);
    // The spread has to be exactly 0 here, while the centre below is allowed a little rounding
    // from its weighted sum.
    EXPECT_EQ(0.0f, vh::HumanComputeMomentumOfInertia(human, point));
    EXPECT_NEAR(0.0f, Magnitude(vh::HumanComputeMassCenter(human, point) - Vector3f(0.25f, 1.0f, -0.5f)), 1e-6f);
}

// The expected centre is the plain mean of the bones' own centres, which needs no masses. The root
// and the spread are computed from the same pose to show that they stay finite as well.
TEST(VelkranHumanBody, StoredMassesThatDoNotSumAboveZeroStillGiveAPointOfTheBody)
{
    // Fault: an avatar whose stored bone masses were all 0 (or summed below 0) gave a NaN mass
    // centre, and with it a NaN body root.
    FullTestHuman rig = MakeFullTestHuman(kOptionalBones);
    vh::Human& human = rig.human;
    Vector3f plain(0.0f, 0.0f, 0.0f);
    int present = 0;
    // Absent bones add neither a centre nor a count, so the sum is divided by the number of bones
    // that are present.
    for (int b = 0; b < vh::kLastBone; ++b)
        if (human.m_HumanBoneIndex[b] >= 0)
        {
            plain = plain + vh::HumanComputeBoneMassCenter(human, rig.global, b);
            ++present;
        }
    plain = plain / float(present);
    // Masses of 0 would turn a weighted mean into 0 / 0. Masses of -0.1 add up to -1.5 over the
    // fifteen bones that are present.
    for (float mass : {0.0f, -0.1f})
    {
        SCOPED_TRACE(mass);
        for (float& m : human.m_HumanBoneMass)
            m = mass;
        const Vector3f centre = vh::HumanComputeMassCenter(human, rig.global);
        // Fatal, so that a NaN is reported as such and the distance below is not computed from it.
        ASSERT_TRUE(AllFinite(centre));
        EXPECT_NEAR(0.0f, Magnitude(centre - plain), 1e-5f);
        const math::trsX root = vh::HumanComputeRootXform(human, rig.global);
        EXPECT_TRUE(AllFinite(BodyVector(root.t)));
        EXPECT_TRUE(std::isfinite(vh::HumanComputeMomentumOfInertia(human, rig.global)));
    }
}

TEST(VelkranHumanBody, FeetHintsAndGoalOffsetsComeFromTheBody)
{
    FullTestHuman rig = MakeFullTestHuman();
    vh::Human& human = rig.human;
    // The feet were set up with their ankle's height (0.08) as length.
    for (bool left : {true, false})
    {
        EXPECT_NEAR(0.08f, vh::HumanGetFootHeight(human, left), 1e-6f);
        // Compared exactly: for this human the foot's bottom and its height are one value.
        EXPECT_EQ(vh::HumanGetFootHeight(human, left), vh::HumanGetFootBottom(human, left));
    }
    const auto at = [&](int b) { return rig.global.m_X[size_t(human.m_HumanBoneIndex[b])].t; };
    // The hint for a hand is the position of the lower arm's node itself, with no offset, so it is
    // compared with ==.
    EXPECT_TRUE(vh::HumanGetHintPosition(human, rig.global, vh::kLeftHandGoal) == at(vh::kLeftLowerArm));
    EXPECT_TRUE(vh::HumanGetHintPosition(human, rig.global, vh::kRightHandGoal) == at(vh::kRightLowerArm));
    // Fixes the scale at 1, so that the distance of 0.25 expected below is checked at a known
    // scale.
    human.m_Scale = 1.0f;
    for (int goal : {vh::kLeftFootGoal, vh::kRightFootGoal})
    {
        const int knee = goal == vh::kLeftFootGoal ? vh::kLeftLowerLeg : vh::kRightLowerLeg;
        // Checks how far the hint lies from the knee but not in which direction.
        EXPECT_NEAR(0.25f, Magnitude(vh::HumanGetHintPosition(human, rig.global, goal) - at(knee)), 1e-5f);
    }

    // Both feet share one offset, while the hands have different ones. The last two rows, 4 and
    // -1, have to give the identity.
    const struct
    {
        int goal;
        Quaternionf q;
    } offsets[] = {{vh::kLeftFootGoal, Quaternionf(0.5f, -0.5f, 0.5f, 0.5f)},
                   {vh::kRightFootGoal, Quaternionf(0.5f, -0.5f, 0.5f, 0.5f)},
                   {vh::kLeftHandGoal, Quaternionf(0.707107f, 0.0f, 0.707107f, 0.0f)},
                   {vh::kRightHandGoal, Quaternionf(0.0f, 0.707107f, 0.0f, 0.707107f)},
                   {4, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
                   {-1, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)}};
    for (const auto& row : offsets)
    {
        const Quaternionf q = vh::HumanGetGoalOrientationOffset(row.goal);
        // Components are compared exactly and with their signs, so the stored constants must round
        // to the same floats as these literals. A value such as 0.70710678 in place of 0.707107
        // would fail.
        EXPECT_TRUE(q.x == row.q.x && q.y == row.q.y && q.z == row.q.z && q.w == row.q.w) << row.goal;
    }
}
} // namespace VelkranHumanBodyTests

// Human poses laid as override and additive layers under body masks, and cleared by mask.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/HumanPoseLayers.h"

namespace vh = velkran::human;
namespace va = velkran::animation;

namespace
{
// Runs the pose operations on poses filled with known constants, so that one sampled element tells
// whether a part was kept, cleared, copied or mixed. Body parts are chosen by bit number: 0 is the
// root, muscle i is bit 1 + i, goal 0 is bit 53, the left hand is 57 and translation freedom 6 is
// 65. Clearing, layering and masked copying take such a mask, while blending runs as a begin,
// node, end sequence over the whole pose. The arithmetic test at the end uses varied poses
// instead, since constants would hide mixed-up elements.
va::HumanPartMask Only(std::initializer_list<int> bits)
{
    va::HumanPartMask mask;
    // The upper part of the number picks the 32-bit word and the low five bits the place in it: 65
    // gives word 2, bit 1, and 57 gives word 1, bit 25.
    for (int bit : bits)
        mask.m_Words[bit >> 5] |= 1u << (bit & 31);
    return mask;
}

// A pose whose every value is `value` and whose root and goals stand at (value, 0, 0).
vh::HumanPose Filled(float value)
{
    vh::HumanPose pose;
    for (float& v : pose.m_DoFArray)
        v = value;
    for (int i = 0; i < 20; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = value;
    for (auto& t : pose.m_TDoFArray)
        t = math::float3(value, value, value);
    // Only the translation is set; rotation and scale keep the new pose's defaults, which the
    // tests below rely on being the identity.
    pose.m_RootX.t = math::float3(value, 0.0f, 0.0f);
    for (auto& goal : pose.m_GoalArray)
        goal.m_X.t = math::float3(value, 0.0f, 0.0f);
    pose.m_LookAtWeight = math::float4(value, value, value, value);
    return pose;
}
} // namespace

TEST(HumanPoseLayers, ClearKeepsTheSelectedPartsAndNeutralisesTheRest)
{
    vh::HumanPose pose = Filled(2.0f);
    // A full mask selects everything, so this clear must change nothing.
    vh::HumanPoseClear(pose, va::HumanPartMask::FullBody());
    EXPECT_EQ(2.0f, pose.m_DoFArray[51]);
    EXPECT_EQ(2.0f, pose.m_RootX.t.x);

    // Muscle 0 (bit 1), the left hand (57) and translation freedom 6 (65) kept.
    pose = Filled(2.0f);
    // The three bits fall in three different mask words, and the unselected neighbours, muscle 1
    // and freedom 5, are read too, so an index off by one fails.
    vh::HumanPoseClear(pose, Only({1, 57, 65}));
    EXPECT_EQ(2.0f, pose.m_DoFArray[0]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[1]);
    EXPECT_EQ(2.0f, pose.m_LeftHandPose.m_DoFArray[19]);
    EXPECT_EQ(0.0f, pose.m_RightHandPose.m_DoFArray[0]) << "a hand's bit covers its fingers";
    EXPECT_EQ(2.0f, pose.m_TDoFArray[6].z);
    EXPECT_EQ(0.0f, pose.m_TDoFArray[5].x);
    EXPECT_EQ(0.0f, pose.m_RootX.t.x) << "the root back to the identity";
    EXPECT_EQ(0.0f, pose.m_GoalArray[3].m_X.t.x);
    EXPECT_EQ(2.0f, pose.m_LookAtWeight.x) << "look-at is never touched";
}

TEST(HumanPoseLayers, OverrideAndAdditiveLayersMoveOnlyTheSelectedParts)
{
    const vh::HumanPose layer = Filled(4.0f);
    struct Case
    {
        bool additive;
        float weight;
        float muscle, root; // selected muscle 0 and root x after laying the layer over a pose of 2s
    };
    // An override moves from 2 towards 4 and its weight is held at 1: 0.5 gives 2 + 0.5 * 2 = 3,
    // and 2.0 still gives 4. An additive layer adds weight times 4 with no upper limit at 1: 1.5
    // gives 2 + 6 = 8. A NaN weight must leave the pose as a weight of 0 does, not spread into its
    // values.
    const Case cases[] = {
        {false, 0.5f, 3.0f, 3.0f}, {false, 1.0f, 4.0f, 4.0f}, {false, 2.0f, 4.0f, 4.0f}, {false, 0.0f, 2.0f, 2.0f},
        {true, 0.5f, 4.0f, 4.0f},  {true, 1.5f, 8.0f, 8.0f},  {true, 0.0f, 2.0f, 2.0f},  {false, NAN, 2.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        vh::HumanPose pose = Filled(2.0f);
        // Root, muscle 0 and goal 0 are selected, so muscle 1, goal 1 and the left hand serve as
        // the untouched controls.
        const va::HumanPartMask mask = Only({0, 1, 53});
        if (c.additive)
            vh::HumanPoseAddAdditiveLayer(pose, layer, c.weight, mask);
        else
            vh::HumanPoseAddOverrideLayer(pose, layer, c.weight, mask);
        EXPECT_FLOAT_EQ(c.muscle, pose.m_DoFArray[0]) << c.additive << " " << c.weight;
        EXPECT_FLOAT_EQ(c.root, pose.m_RootX.t.x) << c.additive << " " << c.weight;
        EXPECT_FLOAT_EQ(c.root, pose.m_GoalArray[0].m_X.t.x) << "goal 0 (bit 53) selected";
        EXPECT_EQ(2.0f, pose.m_DoFArray[1]) << "unselected muscle";
        EXPECT_EQ(2.0f, pose.m_GoalArray[1].m_X.t.x) << "unselected goal";
        EXPECT_EQ(2.0f, pose.m_LeftHandPose.m_DoFArray[0]) << "unselected hand";
        EXPECT_FLOAT_EQ(1.0f, pose.m_RootX.q.w) << "identity rotations stay the identity";
    }

    // An additive rotation composes after the pose's: a quarter turn about y on a quarter turn.
    const float h = std::sqrt(0.5f);
    vh::HumanPose pose, turn;
    // With h the sine and cosine of 45 degrees, (0, h, 0, h) is a 90 degree turn about y. Its
    // product with itself has y = 2 * h * h = 1 and w = h * h - h * h = 0.
    pose.m_RootX.q = math::float4(0.0f, h, 0.0f, h);
    pose.m_RootX.s = math::float3(2.0f, 2.0f, 2.0f);
    turn.m_RootX.q = math::float4(0.0f, h, 0.0f, h);
    turn.m_RootX.t = math::float3(1.0f, 0.0f, 0.0f);
    vh::HumanPoseAddAdditiveLayer(pose, turn, 1.0f, Only({0}));
    EXPECT_NEAR(1.0f, pose.m_RootX.q.y, 1e-6f) << "half a turn about y";
    EXPECT_NEAR(0.0f, pose.m_RootX.q.w, 1e-6f);
    // The step (1, 0, 0) is scaled by 2 to (2, 0, 0), and the pose's quarter turn about y carries
    // +x to -z, which ends at (0, 0, -2).
    EXPECT_NEAR(-2.0f, pose.m_RootX.t.z, 1e-5f) << "the layer's step turned and scaled by the pose";
    EXPECT_NEAR(0.0f, pose.m_RootX.t.x, 1e-5f);
}

TEST(HumanPoseLayers, ABlendSumsWeightedPosesAndFillsWhatTheWeightsLackWithTheIdentity)
{
    const float h = std::sqrt(0.5f);
    vh::HumanPose turned = Filled(4.0f);
    turned.m_RootX.q = math::float4(0.0f, h, 0.0f, h);
    struct Case
    {
        float weight;
        float value, w; // muscle 0 and the root rotation's w after a blend of `turned` alone
    };
    // Half a quarter turn: normalize((0, h, 0, h) / 2 + (0, 0, 0, 1/2)).
    const float halfW = (0.5f * h + 0.5f) / std::sqrt(0.25f * 0.5f + (0.5f * h + 0.5f) * (0.5f * h + 0.5f));
    // At weight 0.5 the rotation sum is about (0, 0.354, 0, 0.854) with length 0.924, so w becomes
    // 0.924, the cosine of 22.5 degrees, which is a 45 degree turn. At weight 0 nothing but the
    // identity is left. Plain values are not divided by the weight: 4 at 0.5 stays 2.
    const Case cases[] = {{1.0f, 4.0f, h}, {0.5f, 2.0f, halfW}, {0.0f, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        // The nines are stale content that HumanPoseBlendBegin must wipe; if any remained, the
        // sums below would be too large.
        vh::HumanPose pose = Filled(9.0f);
        vh::HumanPoseBlendBegin(pose);
        vh::HumanPoseBlendNode(pose, turned, c.weight);
        // The end call takes the total of the node weights, because the identity's share of the
        // rotation is what that total lacks to reach 1.
        vh::HumanPoseBlendEnd(pose, c.weight);
        EXPECT_FLOAT_EQ(c.value, pose.m_DoFArray[0]) << c.weight;
        EXPECT_FLOAT_EQ(c.value, pose.m_RightHandPose.m_DoFArray[19]) << c.weight;
        EXPECT_NEAR(c.w, pose.m_RootX.q.w, 1e-6f) << c.weight;
        EXPECT_EQ(9.0f, pose.m_LookAtWeight.x) << "look-at is never touched";
    }

    // q and -q at equal weights add up (the second joins the running sum's side), not to zero.
    vh::HumanPose opposite = turned;
    // Negating all four components gives the same rotation, so blending the two must return that
    // rotation.
    opposite.m_RootX.q = math::float4(0.0f, -h, 0.0f, -h);
    vh::HumanPose pose;
    vh::HumanPoseBlendBegin(pose);
    vh::HumanPoseBlendNode(pose, turned, 0.5f);
    // A plain sum would be 0.5q - 0.5q, a zero quaternion with no direction to normalise. Flipping
    // the second gives 0.5q + 0.5q = q.
    vh::HumanPoseBlendNode(pose, opposite, 0.5f);
    vh::HumanPoseBlendEnd(pose, 1.0f);
    EXPECT_NEAR(h, pose.m_RootX.q.y, 1e-6f);
    EXPECT_NEAR(h, pose.m_RootX.q.w, 1e-6f);
}

// Whole-pose clear and the two copies: the values-only copy keeps the destination's transforms, a
// partial mask copies what it selects and clears the rest, the full mask copies everything, and
// none of them touches the look-at, the goals' weights and hints or the hands' other controls.
TEST(HumanPoseLayers, CopiesTakeWhatTheyAreAskedForAndClearTheRest)
{
    vh::HumanPose cleared = Filled(2.0f);
    // A unit quaternion, as 0.36 + 0.64 = 1, whose w of 0.8 makes the reset to 1 visible.
    cleared.m_RootX.q = math::float4(0.6f, 0.0f, 0.0f, 0.8f);
    vh::HumanPoseClear(cleared);
    vh::HumanPose viaMask = Filled(2.0f);
    // A default-constructed mask selects no part, so this has to end in the same state as the
    // clear without a mask.
    vh::HumanPoseClear(viaMask, va::HumanPartMask());
    for (const vh::HumanPose* pose : {&cleared, &viaMask})
    {
        EXPECT_EQ(0.0f, pose->m_DoFArray[0]);
        EXPECT_EQ(0.0f, pose->m_DoFArray[51]);
        EXPECT_EQ(0.0f, pose->m_RightHandPose.m_DoFArray[19]);
        EXPECT_EQ(0.0f, pose->m_TDoFArray[6].y);
        EXPECT_EQ(0.0f, pose->m_RootX.t.x);
        EXPECT_EQ(1.0f, pose->m_RootX.q.w);
        EXPECT_EQ(0.0f, pose->m_GoalArray[2].m_X.t.x);
        EXPECT_EQ(2.0f, pose->m_LookAtWeight.y);
    }

    const vh::HumanPose source = []
    {
        vh::HumanPose p = Filled(3.0f);
        p.m_RootX.q = math::float4(0.0f, 0.6f, 0.0f, 0.8f);
        p.m_GoalArray[1].m_X.s = math::float3(2.0f, 2.0f, 2.0f);
        // The grab differs from both destination hands, so a copy that took the whole hand struct
        // would show.
        p.m_LeftHandPose.m_Grab = 0.75f;
        return p;
    }();
    const struct
    {
        const char* name;
        int form; // 0 values only, 1 transforms too, 2 mask of bit 1, 3 full mask
        bool transformsCopied, transformsCleared, onlyFirstMuscle;
    } cases[] = {{"values only", 0, false, false, false},
                 {"with transforms", 1, true, false, false},
                 {"muscle 0 only", 2, false, true, true},
                 {"full mask", 3, true, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The destination holds ones and the source threes, so a result tells its own story: 3 was
        // copied, 0 was cleared and 1 was left alone.
        vh::HumanPose dst = Filled(1.0f);
        dst.m_GoalArray[0].m_WeightT = 0.25f;
        dst.m_GoalArray[3].m_HintWeightT = 0.5f;
        dst.m_RightHandPose.m_Grab = 0.125f;
        // The boolean form takes true for values only; the other overload takes a mask.
        if (c.form == 0 || c.form == 1)
            vh::HumanPoseCopy(dst, source, c.form == 0);
        else
            vh::HumanPoseCopy(dst, source, c.form == 2 ? Only({1}) : va::HumanPartMask::FullBody());
        EXPECT_EQ(3.0f, dst.m_DoFArray[0]);
        const float rest = c.onlyFirstMuscle ? 0.0f : 3.0f;
        EXPECT_EQ(rest, dst.m_DoFArray[1]);
        EXPECT_EQ(rest, dst.m_DoFArray[51]);
        EXPECT_EQ(rest, dst.m_LeftHandPose.m_DoFArray[0]);
        EXPECT_EQ(rest, dst.m_RightHandPose.m_DoFArray[19]);
        EXPECT_EQ(rest, dst.m_TDoFArray[0].x);
        EXPECT_EQ(rest, dst.m_TDoFArray[6].z);
        // Root and goal 3 are cleared under the mask of bit 1, because neither belongs to muscle
        // 0. With values only they keep the destination's 1.
        const float rootX = c.transformsCopied ? 3.0f : (c.transformsCleared ? 0.0f : 1.0f);
        EXPECT_EQ(rootX, dst.m_RootX.t.x);
        EXPECT_EQ(rootX, dst.m_GoalArray[3].m_X.t.x);
        // The 0 covers two outcomes, a kept rotation and a cleared one, since the destination's
        // rotation was already the identity. The scale of 1 below works the same way.
        EXPECT_EQ(c.transformsCopied ? 0.6f : 0.0f, dst.m_RootX.q.y);
        EXPECT_EQ(c.transformsCopied ? 2.0f : 1.0f, dst.m_GoalArray[1].m_X.s.x);
        // What no copy touches.
        EXPECT_EQ(1.0f, dst.m_LookAtWeight.x);
        EXPECT_EQ(0.25f, dst.m_GoalArray[0].m_WeightT);
        EXPECT_EQ(0.5f, dst.m_GoalArray[3].m_HintWeightT);
        EXPECT_EQ(0.0f, dst.m_LeftHandPose.m_Grab);
        EXPECT_EQ(0.125f, dst.m_RightHandPose.m_Grab);
    }
}

namespace
{
// A pose with distinct values everywhere and turned, moved and (optionally) scaled transforms.
vh::HumanPose Varied(float seed, bool unitScale)
{
    vh::HumanPose pose;
    for (int i = 0; i < vh::HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = std::sin(seed + 0.7f * float(i));
    for (int i = 0; i < 20; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = std::cos(seed + 0.3f * float(i));
        pose.m_RightHandPose.m_DoFArray[i] = std::sin(seed - 0.4f * float(i));
    }
    for (int i = 0; i < vh::HumanPose::kTDoFCount; ++i)
        pose.m_TDoFArray[i] = math::float3(0.1f * seed, -0.02f * float(i), 0.03f);
    math::trsX* transforms[] = {&pose.m_RootX, &pose.m_GoalArray[0].m_X, &pose.m_GoalArray[1].m_X,
                                &pose.m_GoalArray[2].m_X, &pose.m_GoalArray[3].m_X};
    for (int k = 0; k < 5; ++k)
    {
        // This is half the turn's angle, different for each transform: seed 0.8 with k = 1 gives
        // 0.24 + 0.2 = 0.44.
        const float a = 0.3f * seed + 0.2f * float(k);
        const float n = std::sqrt(1.0f + 4.0f + 9.0f);
        transforms[k]->t = math::float3(seed, 0.5f * float(k), -seed);
        // Dividing by the length of the axis (1, 2, 3) keeps the quaternion at unit length, since
        // the squares sum to sin² + cos².
        transforms[k]->q = math::float4(std::sin(a) / n, 2.0f * std::sin(a) / n, 3.0f * std::sin(a) / n, std::cos(a));
        if (!unitScale)
            transforms[k]->s = math::float3(1.5f, 0.5f, 2.0f);
    }
    return pose;
}

// The fixed order, root and then goals 0 to 3, lets two poses be compared index by index. The
// pointers lead into the argument, so that pose must outlive the list.
std::vector<const math::trsX*> TransformsOf(const vh::HumanPose& pose)
{
    return {&pose.m_RootX, &pose.m_GoalArray[0].m_X, &pose.m_GoalArray[1].m_X, &pose.m_GoalArray[2].m_X,
            &pose.m_GoalArray[3].m_X};
}
} // namespace

// Whole-pose arithmetic: a minus b added back onto b gives a's translations, rotations and values
// (b of unit scale), with a destination that is one of the sources as with a separate one; a
// weight of 1 gives the source with unit scales, a weight of 0 zero values and identity rotations.
TEST(HumanPoseLayers, SubtractingThenAddingBackGivesThePoseAgainAndWeightsScaleIt)
{
    // The uneven scales go to `a` and unit scale to `b`, so the scale of 1 expected after adding
    // back can't have come from `a`.
    const vh::HumanPose a = Varied(0.8f, false), b = Varied(-0.5f, true);
    vh::HumanPose difference, back, aliased = a;
    vh::HumanPoseSub(difference, a, b);
    vh::HumanPoseAdd(back, b, difference);
    // Here the destination is the first source, and in the add that follows it is the second. An
    // operation that stored a transform's part before it had finished reading the inputs would
    // spoil one of them.
    vh::HumanPoseSub(aliased, aliased, b);
    vh::HumanPoseAdd(aliased, b, aliased);
    for (const vh::HumanPose* pose : {&back, &aliased})
    {
        for (int i = 0; i < vh::HumanPose::kDoFCount; ++i)
            EXPECT_NEAR(a.m_DoFArray[i], pose->m_DoFArray[i], 1e-6f) << i;
        for (int i = 0; i < 20; ++i)
            EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], pose->m_RightHandPose.m_DoFArray[i], 1e-6f) << i;
        EXPECT_NEAR(a.m_TDoFArray[4].y, pose->m_TDoFArray[4].y, 1e-6f);
        const auto want = TransformsOf(a), got = TransformsOf(*pose);
        for (size_t k = 0; k < want.size(); ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_NEAR(want[k]->t.x, got[k]->t.x, 1e-5f);
            EXPECT_NEAR(want[k]->t.y, got[k]->t.y, 1e-5f);
            EXPECT_NEAR(want[k]->t.z, got[k]->t.z, 1e-5f);
            // The two quaternions may come back with opposite signs and still be the same
            // rotation, so the size of their dot product is compared with 1.
            const float dot = want[k]->q.x * got[k]->q.x + want[k]->q.y * got[k]->q.y + want[k]->q.z * got[k]->q.z +
                              want[k]->q.w * got[k]->q.w;
            EXPECT_NEAR(1.0f, std::fabs(dot), 1e-6f);
            EXPECT_EQ(1.0f, got[k]->s.x) << "the scale becomes b's";
        }
    }

    for (const float w : {1.0f, 0.0f})
    {
        SCOPED_TRACE(w);
        vh::HumanPose weighted;
        vh::HumanPoseWeight(weighted, a, w);
        EXPECT_EQ(w * a.m_DoFArray[7], weighted.m_DoFArray[7]);
        EXPECT_EQ(w * a.m_LeftHandPose.m_DoFArray[3], weighted.m_LeftHandPose.m_DoFArray[3]);
        EXPECT_EQ(w * a.m_TDoFArray[0].x, weighted.m_TDoFArray[0].x);
        const auto want = TransformsOf(a), got = TransformsOf(weighted);
        for (size_t k = 0; k < want.size(); ++k)
        {
            EXPECT_EQ(w * want[k]->t.z, got[k]->t.z) << k;
            // Signs are compared directly here. The half angles of `a` run from 0.24 to 1.04, so w
            // is positive and the rotation already lies on the identity's side.
            EXPECT_NEAR(w == 1.0f ? want[k]->q.y : 0.0f, got[k]->q.y, 1e-6f) << k;
            EXPECT_NEAR(w == 1.0f ? want[k]->q.w : 1.0f, got[k]->q.w, 1e-6f) << k;
            EXPECT_EQ(1.0f, got[k]->s.z) << k;
        }
    }
}

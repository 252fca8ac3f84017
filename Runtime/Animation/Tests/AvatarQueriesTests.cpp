// The avatar's humanoid queries over the test humanoid: bone nodes and axes, muscle limits set in
// degrees and kept in radians, the settings, and the answers of an avatar that is not humanoid.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{

// Every test starts the engine without graphics and gets one new avatar with nothing set on it. A
// test hands it a constant through SetAsset and then compares the avatar's answers with that
// constant, or with rotations built by hand from the same axes.
class AvatarQueriesTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        // The avatar goes first, while the runtime it was produced in is still up.
        DestroySingleObject(m_Avatar);
        RuntimeStartupTest::TearDown();
    }
    Avatar* m_Avatar = nullptr;
};

TEST_F(AvatarQueriesTest, AHumanoidAnswersByItsBonesAxesAndKeepsLimitsInRadians)
{
    velkran::animation::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    // Cleared before SetAsset, since it decides what the hand bones answer: bone 24 has no node
    // below only because of this flag.
    constant.m_Human.m_HasLeftHand = false;
    m_Avatar->SetAsset(constant);
    ASSERT_TRUE(m_Avatar->IsHuman());
    // This refers to the human the avatar holds, not to the local constant, so the values written
    // by SetParameter further down can be read through it.
    const velkran::human::Human& human = m_Avatar->GetAsset()->m_Human;
    EXPECT_EQ(human.m_HumanBoneIndex[7], m_Avatar->GetBoneNode(7));
    EXPECT_EQ(human.m_HumanBoneIndex[7], HumanTrait::GetBoneId(*m_Avatar, 7));
    EXPECT_EQ(-1, m_Avatar->GetBoneNode(24)) << "no left hand";
    EXPECT_EQ(-1, m_Avatar->GetBoneNode(54));

    // The pointer leads to the axes that SetMuscleMinMax writes, so the new limits are read back
    // through it without asking again.
    const math::Axes* spine = m_Avatar->GetBoneAxes(7);
    ASSERT_NE(nullptr, spine);
    // Kept to show that a muscle changes the limit of its own axis and leaves the others of the
    // same bone alone.
    const float otherMin = spine->m_Limit.m_Min.y;
    m_Avatar->SetMuscleMinMax(2, -30.0f, 45.0f); // Spine Twist Left-Right: the spine's X
    // Degrees times pi / 180: -30 becomes -0.5235988 and 45 becomes 0.7853982.
    EXPECT_NEAR(-0.5235988f, spine->m_Limit.m_Min.x, 1e-7f);
    EXPECT_NEAR(0.7853982f, spine->m_Limit.m_Max.x, 1e-7f);
    EXPECT_EQ(otherMin, spine->m_Limit.m_Min.y);
    m_Avatar->SetMuscleMinMax(92, -30.0f, 45.0f); // no such muscle: nothing happens
    m_Avatar->SetMuscleMinMax(-1, -30.0f, 45.0f);

    EXPECT_EQ(spine->m_Length, m_Avatar->GetAxisLength(7));
    const Quaternionf pre = m_Avatar->GetPreRotation(7);
    EXPECT_NEAR(1.0f, pre.x * pre.x + pre.y * pre.y + pre.z * pre.z + pre.w * pre.w, 1e-5f);
    EXPECT_EQ(Vector3f(spine->m_Sgn.x, spine->m_Sgn.y, spine->m_Sgn.z), m_Avatar->GetLimitSign(7));
    // The height is the length of the foot's axes, and 0 when the foot has none; the expectation
    // allows for both.
    const math::Axes* foot = m_Avatar->GetBoneAxes(velkran::human::kLeftFoot);
    EXPECT_EQ(foot != nullptr ? foot->m_Length : 0.0f, m_Avatar->GetLeftFeetBottomHeight());

    // Parameter 6 is the feet spacing and 0 the arm twist. Number 7 is set after them, so the two
    // checks below also show that it leaves both values alone.
    m_Avatar->SetParameter(6, 0.25f);
    m_Avatar->SetParameter(0, 0.75f);
    m_Avatar->SetParameter(7, 9.0f);
    EXPECT_EQ(0.25f, human.m_FeetSpacing);
    EXPECT_EQ(0.75f, human.m_ArmTwist);
}

// The dot of two unit quaternions is the cosine of half the angle between them, so the tolerance
// of 1e-5 lets through about 0.009 radians, half a degree.
void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, const char* what)
{
    // q and -q are one rotation.
    EXPECT_NEAR(1.0f, std::fabs(Dot(expected, actual)), 1e-5f)
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
    // The length needs its own check: a quaternion of length 2 that is 60 degrees off in the half
    // angle would also give a dot of 1.
    EXPECT_NEAR(1.0f, SqrMagnitude(actual), 1e-5f) << what;
}

Quaternionf AboutAxis(int axis, float angle)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, std::cos(angle * 0.5f));
    q[axis] = std::sin(angle * 0.5f);
    return q;
}

// Muscle values to rotations: one value turns the bone about its own axis by the value times its
// limit, signed by the axes; and taking the twist out of a rotation made of twist and swing leaves
// the swing, under any parent, after the post-rotation.
TEST_F(AvatarQueriesTest, MuscleValuesTurnAboutTheBonesAxesAndTheTwistIsTakenOut)
{
    velkran::animation::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    constant.m_Human.m_HasLeftHand = false;
    // All axes get the same values, so the test need not know which entry belongs to the spine.
    for (math::Axes& axes : constant.m_Human.m_Skeleton.m_AxesArray)
    {
        axes.m_Type = 1;
        // The y axis is reversed, so a muscle value of -0.25 must come out below as a turn of
        // +0.25 times the limit.
        axes.m_Sgn = math::float3(1.0f, -1.0f, 1.0f);
        // Not of unit length: the squares add up to 0.9934 here and to 0.95 for the post-rotation.
        // The checks below pass only if the avatar hands both out normalized, since Conjugate
        // undoes a rotation only at unit length.
        axes.m_PreQ = math::float4(0.1f, -0.2f, 0.05f, 0.97f);
        axes.m_PostQ = math::float4(-0.3f, 0.1f, 0.2f, 0.9f);
    }
    m_Avatar->SetAsset(constant);
    constexpr int kSpine = 7;
    const Quaternionf identity = Quaternionf::identity();
    ExpectSameRotation(identity, m_Avatar->GetZYRoll(kSpine, Vector3f(0.0f, 0.0f, 0.0f)), "no muscle");
    ExpectSameRotation(AboutAxis(0, 0.5f * kTestHumanoidLimit), m_Avatar->GetZYRoll(kSpine, Vector3f(0.5f, 0.0f, 0.0f)),
                       "twist");
    ExpectSameRotation(AboutAxis(1, 0.25f * kTestHumanoidLimit),
                       m_Avatar->GetZYRoll(kSpine, Vector3f(0.0f, -0.25f, 0.0f)), "signed swing");
    ExpectSameRotation(AboutAxis(2, -0.75f * kTestHumanoidLimit),
                       m_Avatar->GetZYRoll(kSpine, Vector3f(0.0f, 0.0f, -0.75f)), "swing");
    ExpectSameRotation(identity, m_Avatar->GetZYRoll(24, Vector3f(0.5f, 0.5f, 0.5f)), "no left hand");
    // A bone without axes answers identity whatever it is given, not the parent and not the
    // rotation passed in.
    ExpectSameRotation(identity, m_Avatar->GetZYPostQ(24, AboutAxis(1, 0.3f), AboutAxis(2, 0.4f)), "no left hand");
    ExpectSameRotation(identity, m_Avatar->GetZYPostQ(60, AboutAxis(1, 0.3f), AboutAxis(2, 0.4f)), "no such bone");

    const Quaternionf pre = m_Avatar->GetPreRotation(kSpine), post = m_Avatar->GetPostRotation(kSpine);
    // The cases cover twist with swing, twist alone and swing alone, under a parent at rest and
    // under turned ones.
    const struct
    {
        Vector3f muscles;
        Quaternionf parent;
    } cases[] = {
        {Vector3f(0.4f, 0.2f, -0.3f), identity},
        {Vector3f(-0.6f, -0.5f, 0.1f), AboutAxis(1, 0.8f)},
        {Vector3f(0.9f, 0.0f, 0.0f), Normalize(Quaternionf(0.3f, -0.4f, 0.2f, 0.8f))},
        {Vector3f(0.0f, 0.7f, 0.6f), AboutAxis(0, -1.2f)},
    };
    for (const auto& c : cases)
    {
        // The muscles' turn happens between the pre-rotation and the inverse of the post-rotation,
        // which makes it a local rotation of the bone.
        const Quaternionf local = pre * m_Avatar->GetZYRoll(kSpine, c.muscles) * Conjugate(post);
        // The same muscles with x at zero, so only the swing remains. Conjugate(post) is left out
        // because the result is wanted after the post-rotation, which cancels it.
        const Quaternionf swing =
            c.parent * pre * m_Avatar->GetZYRoll(kSpine, Vector3f(0.0f, c.muscles.y, c.muscles.z));
        // The last argument is the bone's rotation in the parent's space carried out to the outer
        // one, hence parent * local.
        ExpectSameRotation(swing, m_Avatar->GetZYPostQ(kSpine, c.parent, c.parent * local), "twist taken out");
    }
}

// An Euler joint (x, then y, then z) loses its turn about x and keeps the other two.
TEST_F(AvatarQueriesTest, AnEulerJointLosesItsTurnAboutXOnly)
{
    velkran::animation::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    for (math::Axes& axes : constant.m_Human.m_Skeleton.m_AxesArray)
    {
        // Type 3 selects the Euler joint, where the test above used 1.
        axes.m_Type = 3;
        axes.m_PreQ = math::float4(0.1f, -0.2f, 0.05f, 0.97f);
        axes.m_PostQ = math::float4(-0.3f, 0.1f, 0.2f, 0.9f);
    }
    m_Avatar->SetAsset(constant);
    const Quaternionf pre = m_Avatar->GetPreRotation(7), post = m_Avatar->GetPostRotation(7);
    const Quaternionf parent = AboutAxis(2, 0.7f);
    // The rightmost factor acts first, so this turns 0.3 about x, then 0.4 about y, then -0.2
    // about z. The expected value is the same product without the x factor and without
    // Conjugate(post).
    const Quaternionf local = pre * AboutAxis(2, -0.2f) * AboutAxis(1, 0.4f) * AboutAxis(0, 0.3f) * Conjugate(post);
    ExpectSameRotation(parent * pre * AboutAxis(2, -0.2f) * AboutAxis(1, 0.4f),
                       m_Avatar->GetZYPostQ(7, parent, parent * local), "euler");
}

// With its rotations before and after alike, a bone held as its parent is held has no twist to
// lose: the result is the parent after the post-rotation.
TEST_F(AvatarQueriesTest, ABoneHeldAsItsParentKeepsTheParentAfterThePostRotation)
{
    velkran::animation::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    // With equal pre- and post-rotations and a local rotation of identity, undoing both leaves
    // identity between them: there is no twist to remove, and parent * pre equals parent * post.
    for (math::Axes& axes : constant.m_Human.m_Skeleton.m_AxesArray)
        axes.m_PreQ = axes.m_PostQ = math::float4(0.2f, 0.1f, -0.1f, 0.97f);
    m_Avatar->SetAsset(constant);
    const Quaternionf parent = Normalize(Quaternionf(0.1f, 0.5f, -0.2f, 0.8f));
    ExpectSameRotation(parent * m_Avatar->GetPostRotation(7), m_Avatar->GetZYPostQ(7, parent, parent), "held");
}

TEST_F(AvatarQueriesTest, AnAvatarWithoutAHumanAnswersTheDefaults)
{
    // Asked before any constant is set, so the query has to cope with an avatar that has none.
    EXPECT_FALSE(m_Avatar->HasRootMotion());
    m_Avatar->SetAsset(velkran::animation::AvatarConstant());
    EXPECT_FALSE(m_Avatar->IsHuman());
    EXPECT_EQ(-1, m_Avatar->GetBoneNode(0));
    EXPECT_EQ(0.0f, m_Avatar->GetAxisLength(7));
    EXPECT_EQ(Quaternionf::identity(), m_Avatar->GetPostRotation(7));
    EXPECT_EQ(Quaternionf::identity(), m_Avatar->GetZYRoll(7, Vector3f(0.5f, 0.5f, 0.5f)));
    // The parent is a half turn about y, so an answer that merely passed the parent through would
    // not equal identity.
    EXPECT_EQ(Quaternionf::identity(),
              m_Avatar->GetZYPostQ(7, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f), Quaternionf::identity()));
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), m_Avatar->GetLimitSign(7));
    EXPECT_EQ(0.0f, m_Avatar->GetRightFeetBottomHeight());
    EXPECT_EQ(1.0f, m_Avatar->GetHumanScale());
    // Neither setter has a human to write to, so both calls must simply return.
    m_Avatar->SetParameter(0, 0.9f);
    m_Avatar->SetMuscleMinMax(2, -30.0f, 45.0f);
    EXPECT_FALSE(HumanTrait::HasCollider(*m_Avatar, 0));
    EXPECT_EQ(-1, HumanTrait::GetColliderId(*m_Avatar, 0));
}
} // namespace

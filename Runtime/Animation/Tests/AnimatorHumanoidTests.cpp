// An Animator with a human avatar on real frames of the player loop: a humanoid clip's muscles and
// body placement move the bones of the avatar's own hierarchy, proportioned otherwise than the
// muscles' source, to where the hierarchy's own lengths under those turns put them (reference
// worked out here in glm); without the avatar the same clip writes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/MuscleCurveTable.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/HumanoidMirror.h"
#include "Tests/Support/RuntimeStartup.h"

// Hears "OnAnimatorIK" on its game object: the object's name and the layer, in the order sent.
class HumanoidIKCallRecorder : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(HumanoidIKCallRecorder, Tavlo::Component)
public:
    HumanoidIKCallRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    static void Listen()
    {
        MessageHandler::Get().RegisterMessageCallback(
            TypeOf<HumanoidIKCallRecorder>(), MessageIdentifier::kAnimatorIK,
            [](void* receiver, int, MessageData& data)
            {
                s_Calls.push_back(std::string(static_cast<HumanoidIKCallRecorder*>(receiver)->GetName()) + " " +
                                  std::to_string(data.GetData<int>()));
            },
            MessageIdentifier::kAnimatorIK.parameterType);
    }
    static std::vector<std::string> s_Calls;
};
TAVLO_IMPLEMENT_CLASS(HumanoidIKCallRecorder, "HumanoidIKCallRecorder", "", 1591, kClassNone);
std::vector<std::string> HumanoidIKCallRecorder::s_Calls;

namespace AnimatorHumanoidTests
{
namespace va = velkran::animation;
namespace vh = velkran::human;

// The clip's muscles (entries of the pose's muscle array) and the turn each gives its bone: the
// muscle times the limit about its axis (x twist, y side, z front-back).
struct MuscleTurn
{
    int bone;
    int muscle;
    int axis;
    float value;
};
const MuscleTurn kMuscles[] = {{vh::kSpine, 0, 2, 0.25f},         {vh::kLeftUpperLeg, 18, 2, 0.5f},
                               {vh::kLeftLowerLeg, 21, 2, -0.4f}, {vh::kRightUpperLeg, 26, 2, -0.3f},
                               {vh::kRightUpperArm, 45, 2, 0.5f}, {vh::kRightUpperArm, 47, 0, 0.3f},
                               {vh::kLeftLowerArm, 39, 2, -0.6f}, {vh::kHead, 11, 0, 0.2f}};
const glm::vec3 kRootT(0.05f, 0.95f, -0.1f);
const glm::quat kRootQ = glm::angleAxis(0.2f, glm::vec3(0, 1, 0));

// The clip's values: the body placed and turned, the muscles above.
std::vector<HumanoidClipValue> PoseValues()
{
    std::vector<HumanoidClipValue> values = {{7, kRootT.x},  {8, kRootT.y},  {9, kRootT.z}, {10, kRootQ.x},
                                             {11, kRootQ.y}, {12, kRootQ.z}, {13, kRootQ.w}};
    for (const MuscleTurn& m : kMuscles)
        values.push_back({42 + m.muscle, m.value});
    return values;
}

// The reference: the root where the object stands, the body at the clip's placement scaled by the
// avatar's scale, every other bone its own reference offset under its muscles' turn.
std::vector<glm::vec3> PosedPositions(const va::AvatarConstant& constant)
{
    float values[155] = {};
    for (const HumanoidClipValue& value : PoseValues())
        values[value.slot] = value.value;
    const std::vector<Vector3f> at = TestHumanoidPosedPositions(
        constant, values, Vector3f(2.0f, 0.5f, -3.0f), 1.0f, Quaternionf(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)));
    std::vector<glm::vec3> out;
    for (const Vector3f& p : at)
        out.emplace_back(p.x, p.y, p.z);
    return out;
}

class AnimatorHumanoidTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        HumanoidIKCallRecorder::Listen();
        MessageHandler::Get().ResolveCallbacks();
        m_Clock.Install(1.0 / 30.0);
        MakeHumanoidPoseController("Pose", PoseValues(), m_Clip, m_Controller);
        m_Avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Avatar->SetAsset(MakeTestHumanoidConstant(TallTestHumanoid()));
    }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        DestroySingleObject(m_Controller);
        DestroySingleObject(m_Clip);
        DestroySingleObject(m_Avatar);
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
        m_Clock.Remove();
        RuntimeStartupTest::TearDown();
    }
    // The tall humanoid as game objects at its reference pose, the Animator on node 0.
    std::vector<Transform*> NewHumanoid(bool withAvatar)
    {
        const std::vector<std::string>& names = TestHumanoidNodeNames();
        const std::vector<int>& parents = TestHumanoidParents();
        const va::AvatarConstant& constant = *m_Avatar->GetAsset();
        std::vector<Transform*> transforms;
        for (size_t node = 0; node < names.size(); ++node)
        {
            Transform* t = CreateGameObject(names[node].c_str(), "Transform", nullptr).QueryComponent<Transform>();
            if (parents[node] >= 0)
                t->SetParent(transforms[size_t(parents[node])]);
            const math::float3& at = constant.m_AvatarSkeletonPose.m_X[node].t;
            t->SetLocalPosition(Vector3f(at.x, at.y, at.z));
            transforms.push_back(t);
        }
        transforms[0]->SetLocalPosition(Vector3f(2.0f, 0.5f, -3.0f));
        transforms[0]->SetLocalRotation(Quaternionf(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)));
        GameObject& root = transforms[0]->GetGameObject();
        auto* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
        if (withAvatar)
            animator->SetAvatar(m_Avatar);
        animator->SetRuntimeAnimatorController(m_Controller);
        m_Roots.push_back(&root);
        return transforms;
    }

    // Every node's place in the skeleton pose the Animator wrote this frame (none when it did not).
    static std::vector<glm::vec3> WrittenPosePositions(const Animator& animator)
    {
        math::AffinePose* temporary = nullptr;
        Quaternionf rotation;
        const math::AffinePose* pose = animator.GetGlobalSpaceSkeletonPose(temporary, 0, rotation);
        std::vector<glm::vec3> at;
        if (pose != nullptr && temporary == nullptr)
            for (const math::affineX& x : *pose)
                at.emplace_back(x.c[3][0], x.c[3][1], x.c[3][2]);
        Animator::FreeGlobalSpaceSkeletonPose(temporary);
        return at;
    }

    DirectorFrameClock m_Clock;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    Avatar* m_Avatar = nullptr;
    std::vector<GameObject*> m_Roots;
};

TEST_F(AnimatorHumanoidTest, AHumanoidClipMovesTheBonesOfTheAvatarsOwnProportions)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    Animator* animator = bones[0]->GetGameObject().QueryComponent<Animator>();
    ASSERT_TRUE(animator->IsInitialized());
    EXPECT_TRUE(animator->IsHuman());
    EXPECT_FLOAT_EQ(1.4f, animator->GetHumanScale());
    const va::AvatarConstant& constant = *m_Avatar->GetAsset();
    for (int frame = 0; frame < 3; ++frame)
    {
        PlayerLoop();
        const std::vector<glm::vec3> at = PosedPositions(constant);
        for (size_t node = 0; node < bones.size(); ++node)
        {
            SCOPED_TRACE(TestHumanoidNodeNames()[node]);
            const Vector3f p = bones[node]->GetPosition();
            EXPECT_NEAR(0.0f, glm::length(glm::vec3(p.x, p.y, p.z) - at[node]), 1e-4f)
                << frame << ": (" << p.x << ", " << p.y << ", " << p.z << ") vs (" << at[node].x << ", " << at[node].y
                << ", " << at[node].z << ")";
        }
    }
}

// The humans of a frame are retargeted and solved in jobs: sixteen of them, on 1, 2 and 8 workers,
// each stands as the reference says, bit for bit alike whatever the workers.
TEST_F(AnimatorHumanoidTest, SixteenHumanoidsPoseAlikeOnOneTwoAndEightWorkers)
{
    const va::AvatarConstant& constant = *m_Avatar->GetAsset();
    const std::vector<glm::vec3> expected = PosedPositions(constant);
    std::vector<Vector3f> reference;
    for (int workers : {1, 2, 8})
    {
        DestroyJobSystem();
        CreateJobQueue("Job", "Worker", workers);
        std::vector<std::vector<Transform*>> humans;
        for (int i = 0; i < 16; ++i)
            humans.push_back(NewHumanoid(true));
        for (int frame = 0; frame < 3; ++frame)
            PlayerLoop();
        std::vector<Vector3f> at;
        for (const std::vector<Transform*>& bones : humans)
            for (Transform* bone : bones)
                at.push_back(bone->GetPosition());
        for (size_t node = 0; node < humans[0].size(); ++node)
        {
            const Vector3f& p = at[node];
            EXPECT_NEAR(0.0f, glm::length(glm::vec3(p.x, p.y, p.z) - expected[node]), 1e-4f)
                << workers << " workers, " << TestHumanoidNodeNames()[node];
        }
        if (reference.empty())
            reference = at;
        ASSERT_EQ(reference.size(), at.size());
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_TRUE(std::memcmp(&reference[i], &at[i], sizeof(Vector3f)) == 0) << workers << " workers, " << i;
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
    }
    DestroyJobSystem();
    CreateJobSystem();
}

// Optimised away, the bones leave the body's pose to the avatar skeleton's: each node stands in it
// where the clip put the bone it stood for.
TEST_F(AnimatorHumanoidTest, AnOptimisedHumanoidsSkeletonPoseTakesTheClipsBody)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    Animator& animator = *bones[0]->GetGameObject().QueryComponent<Animator>();
    OptimizeTransformHierarchy(bones[0]->GetGameObject(), nullptr, 0);
    ASSERT_FALSE(animator.GetHasTransformHierarchy());
    ASSERT_TRUE(animator.Prepare());
    EXPECT_TRUE(animator.IsHuman());
    const va::AvatarConstant& constant = *m_Avatar->GetAsset();
    const std::vector<glm::vec3> at = PosedPositions(constant);
    for (int frame = 0; frame < 3; ++frame)
    {
        PlayerLoop();
        const std::vector<glm::vec3> pose = WrittenPosePositions(animator);
        ASSERT_EQ(at.size(), pose.size()) << "this frame's written pose";
        for (size_t node = 0; node < at.size(); ++node)
        {
            SCOPED_TRACE(TestHumanoidNodeNames()[node]);
            const glm::vec3& p = pose[node];
            EXPECT_NEAR(0.0f, glm::length(p - at[node]), 1e-4f)
                << frame << ": (" << p.x << ", " << p.y << ", " << p.z << ") vs (" << at[node].x << ", " << at[node].y
                << ", " << at[node].z << ")";
        }
    }
}

// Sampled through its Animator with no frame run, the humanoid clip poses the bones as playing it
// does.
TEST_F(AnimatorHumanoidTest, SamplingAHumanoidClipPosesTheBonesAsPlayingItDoes)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    GameObject& root = bones[0]->GetGameObject();
    SampleAnimation(root, *m_Clip, 0.0f, 0);
    const std::vector<glm::vec3> at = PosedPositions(*m_Avatar->GetAsset());
    for (size_t node = 0; node < bones.size(); ++node)
    {
        SCOPED_TRACE(TestHumanoidNodeNames()[node]);
        const Vector3f p = bones[node]->GetPosition();
        EXPECT_NEAR(0.0f, glm::length(glm::vec3(p.x, p.y, p.z) - at[node]), 1e-4f);
    }
}

// Optimised, the body has no bones to write: sampling its clip leaves an exposed bone, which stands
// beside the root where the flattening put it, in its place, not at its bone's local pose.
TEST_F(AnimatorHumanoidTest, SamplingAnOptimisedHumanoidLeavesItsExposedBonesInPlace)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    GameObject& root = bones[0]->GetGameObject();
    const std::string exposed[] = {TestHumanoidNodeNames()[size_t(TestHumanoidNodeOfBone(vh::kRightUpperArm))]};
    Transform* shoulder = bones[size_t(TestHumanoidNodeOfBone(vh::kRightUpperArm))];
    const Vector3f at = shoulder->GetPosition();
    OptimizeTransformHierarchy(root, exposed, 1);
    ASSERT_EQ(bones[0], shoulder->GetParent());
    ASSERT_TRUE(root.QueryComponent<Animator>()->Prepare());
    SampleAnimation(root, *m_Clip, 0.0f, 0);
    EXPECT_NEAR(0.0f, Magnitude(shoulder->GetPosition() - at), 1e-5f);
}

// A muscle reads as the last sample left it: 0 before one, then the clip's value; the root's
// curves read back too. A name that is no muscle curve is refused; without the avatar every name is.
TEST_F(AnimatorHumanoidTest, AMusclesValueIsTheOneTheLastSampleLeft)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    Animator* animator = bones[0]->GetGameObject().QueryComponent<Animator>();
    auto id = [](int index)
    {
        const char* name = velkran::animation::GetMuscleCurveName(index);
        return CRC32(name, std::strlen(name));
    };
    float value = 9.0f;
    EXPECT_TRUE(animator->GetMuscleValue(id(42 + kMuscles[1].muscle), value));
    EXPECT_EQ(0.0f, value) << "nothing sampled yet";
    SampleAnimation(bones[0]->GetGameObject(), *m_Clip, 0.0f, 0);
    for (const MuscleTurn& m : kMuscles)
    {
        EXPECT_TRUE(animator->GetMuscleValue(id(42 + m.muscle), value)) << m.muscle;
        EXPECT_NEAR(m.value, value, 1e-6f) << m.muscle;
    }
    EXPECT_TRUE(animator->GetMuscleValue(id(8), value));
    EXPECT_NEAR(kRootT.y, value, 1e-6f) << "the root's y";
    value = 9.0f;
    EXPECT_FALSE(animator->GetMuscleValue(CRC32("Hips", 4), value));
    EXPECT_EQ(0.0f, value);
    animator->SetAvatar(nullptr);
    EXPECT_FALSE(animator->GetMuscleValue(id(42), value));
}

// A bone destroyed while the body plays is no bone any more: the Animator names it nowhere and goes
// on writing the others where the clip puts them.
TEST_F(AnimatorHumanoidTest, ADestroyedBoneIsUnboundAndTheOthersStillFollowTheClip)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    Animator* animator = bones[0]->GetGameObject().QueryComponent<Animator>();
    ASSERT_TRUE(animator->IsHuman());
    PlayerLoop();
    const size_t knee = size_t(TestHumanoidNodeOfBone(vh::kLeftLowerLeg));
    const size_t foot = size_t(TestHumanoidNodeOfBone(vh::kLeftFoot));
    const std::vector<int>& parents = TestHumanoidParents();
    std::vector<bool> gone(bones.size(), false);
    for (size_t node = 0; node < bones.size(); ++node)
        gone[node] = node == knee || (parents[node] >= 0 && gone[size_t(parents[node])]);
    ASSERT_TRUE(gone[foot]);
    const Transform* kneeTransform = bones[knee];
    DestroyObjectHighLevel(&bones[knee]->GetGameObject());
    EXPECT_EQ(nullptr, animator->GetBoneTransform(vh::kLeftLowerLeg));
    EXPECT_EQ(nullptr, animator->GetBoneTransform(vh::kLeftFoot));
    EXPECT_FALSE(animator->IsBoneTransform(kneeTransform));
    const std::vector<glm::vec3> at = PosedPositions(*m_Avatar->GetAsset());
    for (int frame = 0; frame < 2; ++frame)
    {
        PlayerLoop();
        for (size_t node = 0; node < bones.size(); ++node)
        {
            if (gone[node])
                continue;
            SCOPED_TRACE(TestHumanoidNodeNames()[node]);
            const Vector3f p = bones[node]->GetPosition();
            EXPECT_NEAR(0.0f, glm::length(glm::vec3(p.x, p.y, p.z) - at[node]), 1e-4f) << frame;
        }
    }
    EXPECT_EQ(bones[size_t(TestHumanoidNodeOfBone(vh::kRightFoot))], animator->GetBoneTransform(vh::kRightFoot));
}

TEST_F(AnimatorHumanoidTest, WithoutTheAvatarTheHumanoidClipWritesNothing)
{
    const std::vector<Transform*> bones = NewHumanoid(false);
    Animator* animator = bones[0]->GetGameObject().QueryComponent<Animator>();
    EXPECT_FALSE(animator->IsHuman());
    const Vector3f knee = bones[size_t(TestHumanoidNodeOfBone(vh::kLeftLowerLeg))]->GetPosition();
    PlayerLoop();
    PlayerLoop();
    const Vector3f after = bones[size_t(TestHumanoidNodeOfBone(vh::kLeftLowerLeg))]->GetPosition();
    EXPECT_EQ(knee.x, after.x);
    EXPECT_EQ(knee.y, after.y);
    EXPECT_EQ(knee.z, after.z);
}
} // namespace AnimatorHumanoidTests

namespace AnimatorHumanoidTests
{
// The IK pass's pose as the script calls reach it: the body stands where the hips were written,
// a goal rotation reads back as set (through its orientation offset), goals 4 and -1 are none, and
// an Animator without a human avatar answers zero and the identity and keeps nothing.
// The Animator evaluates a copy of the avatar's constant: a new constant (set or read), one that is
// not humanoid and the avatar's end each reach it at its next frame.
TEST_F(AnimatorHumanoidTest, AnAnimatorFollowsItsAvatarsNewConstantAndItsEnd)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    Animator* animator = bones[0]->GetGameObject().QueryComponent<Animator>();
    Transform* hips = bones[size_t(TestHumanoidNodeOfBone(vh::kHips))];
    const auto hipsHeight = [&] { return hips->GetLocalPosition().y; };
    // Where the clip puts the hips of each constant above the object (turned about y only).
    const auto expectedHeight = [](const TestHumanoidProportions& proportions)
    { return PosedPositions(MakeTestHumanoidConstant(proportions))[size_t(TestHumanoidNodeOfBone(vh::kHips))].y - 0.5f; };
    const float tall = expectedHeight(TallTestHumanoid()), plain = expectedHeight(TestHumanoidProportions());
    ASSERT_GT(std::abs(tall - plain), 0.1f);
    PlayerLoop();
    EXPECT_NEAR(tall, hipsHeight(), 1e-4f);

    m_Avatar->SetAsset(MakeTestHumanoidConstant(TestHumanoidProportions()));
    PlayerLoop();
    EXPECT_TRUE(animator->IsHuman());
    // The rebuilt Animator's controller plays again from the frame after.
    PlayerLoop();
    EXPECT_NEAR(plain, hipsHeight(), 1e-4f) << "placed by the new constant's scale and mass centre";

    va::AvatarConstant generic = MakeTestHumanoidConstant(TestHumanoidProportions());
    generic.m_Human = vh::Human();
    generic.m_HumanSkeletonIndexArray.clear();
    generic.m_HumanSkeletonReverseIndexArray.clear();
    m_Avatar->SetAsset(generic);
    PlayerLoop();
    EXPECT_FALSE(animator->IsHuman());

    // As a read does: the constant filled in place, then the awake.
    *const_cast<va::AvatarConstant*>(m_Avatar->GetAsset()) = MakeTestHumanoidConstant(TallTestHumanoid());
    m_Avatar->AwakeFromLoad(kDefaultAwakeFromLoad);
    PlayerLoop();
    PlayerLoop();
    ASSERT_TRUE(animator->IsHuman());
    EXPECT_NEAR(tall, hipsHeight(), 1e-4f);
    DestroySingleObject(m_Avatar);
    m_Avatar = nullptr;
    EXPECT_FALSE(animator->IsHuman()) << "nothing of the gone avatar is kept";
    PlayerLoop();
    EXPECT_FALSE(animator->IsHuman());
}

TEST_F(AnimatorHumanoidTest, TheIKCallsReachTheHumanPoseAndRefuseGoalsThatAreNone)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    const std::vector<Transform*> plain = NewHumanoid(false);
    Animator* animator = bones[0]->GetGameObject().QueryComponent<Animator>();
    Animator* generic = plain[0]->GetGameObject().QueryComponent<Animator>();
    PlayerLoop();
    // The body stands where the clip places its root (the body's mass centre): at the object, by the
    // clip's root times the human's scale.
    const glm::vec3 body = glm::vec3(2.0f, 0.5f, -3.0f) + glm::quat(std::cos(0.3f), 0.0f, std::sin(0.3f), 0.0f) *
                                                              (kRootT * animator->GetHumanScale());
    EXPECT_NEAR(0.0f, Magnitude(animator->GetBodyPosition() - Vector3f(body.x, body.y, body.z)), 1e-5f);
    EXPECT_GT(Magnitude(bones[size_t(TestHumanoidNodeOfBone(vh::kHips))]->GetPosition() - animator->GetBodyPosition()),
              0.01f)
        << "the hips hang from the body's root";
    const glm::quat turn = glm::normalize(glm::quat(0.9f, 0.2f, -0.3f, 0.1f));
    const Quaternionf q(turn.x, turn.y, turn.z, turn.w);
    for (int goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        animator->SetGoalRotation(goal, q);
        const Quaternionf back = animator->GetGoalRotation(goal);
        EXPECT_NEAR(1.0f, std::fabs(glm::dot(turn, glm::quat(back.w, back.x, back.y, back.z))), 1e-6f);
        animator->SetGoalWeightPosition(goal, 0.25f * float(goal + 1));
        EXPECT_EQ(0.25f * float(goal + 1), animator->GetGoalWeightPosition(goal));
    }
    for (Animator* a : {animator, generic})
        for (int goal : {4, -1, 0})
        {
            if (a == animator && goal == 0)
                continue;
            a->SetGoalPosition(goal, Vector3f(1.0f, 2.0f, 3.0f));
            a->SetHintWeightPosition(goal, 1.0f);
            a->SetGoalRotation(goal, q);
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), a->GetGoalPosition(goal));
            EXPECT_EQ(0.0f, a->GetHintWeightPosition(goal));
            EXPECT_EQ(Quaternionf::identity(), a->GetGoalRotation(goal));
        }
    generic->SetBodyPosition(Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), generic->GetBodyPosition());
    EXPECT_EQ(Quaternionf::identity(), generic->GetBodyRotation());
    EXPECT_FALSE(animator->IsInIKPass());
}

// The avatar queries answer from the avatar asset (defaults without one), and a target that is an IK goal reads in the
// frame scripts see goals in: with no goal curves in the clip the goal target stands at the body, turned by the left
// foot's offset.
TEST_F(AnimatorHumanoidTest, AvatarQueriesAnswerFromTheAssetAndAGoalTargetTurnsByItsOffset)
{
    const std::vector<Transform*> bones = NewHumanoid(true);
    const std::vector<Transform*> plain = NewHumanoid(false);
    Animator* animator = bones[0]->GetGameObject().QueryComponent<Animator>();
    Animator* generic = plain[0]->GetGameObject().QueryComponent<Animator>();
    PlayerLoop();
    EXPECT_TRUE(animator->IsOptimizable());
    EXPECT_EQ(m_Avatar->HasRootMotion(), animator->HasRootMotion());
    EXPECT_GT(animator->GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(m_Avatar->GetLeftFeetBottomHeight(), animator->GetLeftFeetBottomHeight());
    EXPECT_EQ(m_Avatar->GetRightFeetBottomHeight(), animator->GetRightFeetBottomHeight());
    EXPECT_EQ(m_Avatar->GetHumanScale(), animator->GetHumanScale());
    EXPECT_FALSE(generic->IsOptimizable());
    EXPECT_FALSE(generic->HasRootMotion());
    EXPECT_EQ(0.0f, generic->GetLeftFeetBottomHeight());
    EXPECT_EQ(1.0f, generic->GetHumanScale());
    EXPECT_EQ(0.5f, generic->GetPivotWeight()) << "halfway between the feet";

    Quaternionf rotations[2];
    for (int target : {1, 2})
    {
        animator->SetTarget(target, 0.5f);
        PlayerLoop();
        rotations[target - 1] = animator->GetTargetRotation();
    }
    const auto g = [](const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); };
    const glm::quat offset = glm::conjugate(g(rotations[0])) * g(rotations[1]);
    EXPECT_NEAR(1.0f, std::fabs(glm::dot(glm::quat(0.5f, 0.5f, -0.5f, 0.5f), glm::normalize(offset))), 1e-5f);
}
} // namespace AnimatorHumanoidTests

namespace AnimatorHumanoidTests
{
class AnimatorHumanoidStateTest : public AnimatorHumanoidTest
{
protected:
    // The fixture's one-state controller over clip with the state changed.
    template<class Change>
    void PlayOneState(AnimationClip* clip, Change change)
    {
        TestControllerDescription description;
        description.stateNames = {"Pose"};
        description.clipDurations = {1.0f};
        va::ControllerConstant constant = MakeTestControllerConstant(description, TestControllerBlocks());
        change(constant.m_StateMachineArray[0].m_StateConstantArray[0]);
        m_Controller->SetAnimationClips({clip});
        m_Controller->SetAsset(constant);
    }
    // Every node's world position after frames frames of a fresh humanoid (removed after).
    std::vector<Vector3f> PlayedPositions(int frames)
    {
        const std::vector<Transform*> bones = NewHumanoid(true);
        for (int frame = 0; frame < frames; ++frame)
            PlayerLoop();
        std::vector<Vector3f> at;
        for (Transform* bone : bones)
            at.push_back(bone->GetPosition());
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
        return at;
    }
    AnimationClip* NewClip(const std::vector<HumanoidClipValue>& values)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        FillHumanoidClip(*clip, values);
        m_Clips.push_back(clip);
        return clip;
    }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        m_Roots.clear();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        AnimatorHumanoidTest::TearDown();
    }
    std::vector<AnimationClip*> m_Clips;
};

// A mirrored state plays the clip's pose with the body's sides exchanged: every bone stands where
// an unmirrored state puts it for a clip of the mirror image's values (sides swapped, the
// across-the-body muscles and the body's sideways place and turn negated).
TEST_F(AnimatorHumanoidStateTest, AMirroredStatePlaysTheClipsMirrorImage)
{
    PlayOneState(m_Clip, [](velkran::statemachine::StateConstant& state) { state.m_Mirror = true; });
    const std::vector<Vector3f> mirrored = PlayedPositions(2);
    std::vector<HumanoidClipValue> image;
    for (const HumanoidClipValue& v : PoseValues())
    {
        const MirroredHumanoidValue m = MirrorHumanoidValue(v.slot, v.value);
        image.push_back({m.slot, m.value});
    }
    PlayOneState(NewClip(image), [](velkran::statemachine::StateConstant&) {});
    const std::vector<Vector3f> plain = PlayedPositions(2);
    ASSERT_EQ(plain.size(), mirrored.size());
    for (size_t node = 0; node < plain.size(); ++node)
        EXPECT_NEAR(0.0f, Magnitude(plain[node] - mirrored[node]), 1e-4f) << TestHumanoidNodeNames()[node];
}

// A state with foot IK plants both feet on the goals its clip gives them (behind the body, in the
// avatar's proportions, where the object stands); without it the legs keep the clip's muscles.
TEST_F(AnimatorHumanoidStateTest, AStateWithFootIKPlantsTheFeetOnTheClipsFootGoals)
{
    const size_t feet[2] = {size_t(TestHumanoidNodeOfBone(vh::kLeftFoot)),
                            size_t(TestHumanoidNodeOfBone(vh::kRightFoot))};
    PlayOneState(m_Clip, [](velkran::statemachine::StateConstant&) {});
    const std::vector<Vector3f> free = PlayedPositions(2);
    // The goals a little above and ahead of where the muscles put the feet, in the clip's terms.
    const glm::vec3 avatarT(2.0f, 0.5f, -3.0f);
    const glm::quat avatarQ(std::cos(0.3f), 0.0f, std::sin(0.3f), 0.0f);
    std::vector<HumanoidClipValue> values = PoseValues();
    glm::vec3 goals[2];
    for (int side = 0; side < 2; ++side)
    {
        const Vector3f p = free[feet[side]];
        goals[side] = glm::vec3(p.x, p.y, p.z) + avatarQ * glm::vec3(0.0f, 0.06f, 0.04f);
        // A foot's goal lies the foot's length (its height) along the goal's x beyond the foot bone.
        const vh::Human& human = m_Avatar->GetAsset()->m_Human;
        const int foot = human.m_HumanBoneIndex[side == 0 ? vh::kLeftFoot : vh::kRightFoot];
        const float length = human.m_Skeleton.m_AxesArray[size_t(human.m_Skeleton.m_Node[size_t(foot)].m_AxesId)].m_Length;
        const glm::vec3 beyond = goals[side] + avatarQ * (kRootQ * glm::vec3(length, 0.0f, 0.0f));
        const glm::vec3 g = glm::conjugate(kRootQ) * (glm::conjugate(avatarQ) * (beyond - avatarT) / 1.4f - kRootT);
        const int first = 14 + 7 * side;
        for (int axis = 0; axis < 3; ++axis)
            values.push_back({first + axis, g[axis]});
        values.push_back({first + 6, 1.0f}); // the goal's rotation: none (w 1)
    }
    AnimationClip* clip = NewClip(values);
    for (const bool footIK : {false, true})
    {
        SCOPED_TRACE(footIK);
        PlayOneState(clip, [&](velkran::statemachine::StateConstant& state) { state.m_IKOnFeet = footIK; });
        const std::vector<Vector3f> at = PlayedPositions(2);
        for (int side = 0; side < 2; ++side)
        {
            const Vector3f p = at[feet[side]];
            if (footIK)
            {
                // The foot ends near the goal, not on it: about 0.02 off for this move of 0.07 (the
                // solve's passes after the two-bone reach move the ankle again).
                const float offset =
                    glm::length(goals[side] - glm::vec3(free[feet[side]].x, free[feet[side]].y, free[feet[side]].z));
                EXPECT_LT(glm::length(glm::vec3(p.x, p.y, p.z) - goals[side]), 0.35f * offset) << side;
                EXPECT_GT(Magnitude(p - free[feet[side]]), 0.75f * offset) << side;
            }
            else
                EXPECT_NEAR(0.0f, Magnitude(p - free[feet[side]]), 1e-5f) << side;
        }
    }
}

// Optimised away, the feet that a state's foot IK plants stand in the skeleton pose where they stand
// among the bones: what the IK pass solves reaches the pose the skin reads.
TEST_F(AnimatorHumanoidStateTest, AnOptimisedHumanoidsPoseTakesWhatItsFootIKSolves)
{
    std::vector<HumanoidClipValue> values = PoseValues();
    for (int side = 0; side < 2; ++side)
    {
        const glm::vec3 g(0.1f - 0.2f * float(side), -0.8f, 0.15f); // ahead of and below the body
        for (int axis = 0; axis < 3; ++axis)
            values.push_back({14 + 7 * side + axis, g[axis]});
        values.push_back({14 + 7 * side + 6, 1.0f});
    }
    AnimationClip* clip = NewClip(values);
    PlayOneState(clip, [](velkran::statemachine::StateConstant&) {});
    const std::vector<Vector3f> free = PlayedPositions(2);
    PlayOneState(clip, [](velkran::statemachine::StateConstant& state) { state.m_IKOnFeet = true; });
    const std::vector<Vector3f> planted = PlayedPositions(2);
    const size_t foot = size_t(TestHumanoidNodeOfBone(vh::kLeftFoot));
    ASSERT_GT(Magnitude(planted[foot] - free[foot]), 0.01f) << "the IK moves the feet";
    const std::vector<Transform*> bones = NewHumanoid(true);
    Animator& animator = *bones[0]->GetGameObject().QueryComponent<Animator>();
    OptimizeTransformHierarchy(bones[0]->GetGameObject(), nullptr, 0);
    ASSERT_TRUE(animator.Prepare());
    for (int frame = 0; frame < 2; ++frame)
        PlayerLoop();
    const std::vector<glm::vec3> pose = WrittenPosePositions(animator);
    ASSERT_EQ(planted.size(), pose.size()) << "this frame's written pose";
    for (int bone : {vh::kLeftFoot, vh::kRightFoot, vh::kLeftLowerLeg})
    {
        const size_t node = size_t(TestHumanoidNodeOfBone(bone));
        const Vector3f& q = planted[node];
        EXPECT_NEAR(0.0f, glm::length(pose[node] - glm::vec3(q.x, q.y, q.z)), 1e-4f) << TestHumanoidNodeNames()[node];
    }
}
} // namespace AnimatorHumanoidTests

namespace AnimatorHumanoidTests
{
glm::vec3 G(const Vector3f& v)
{
    return glm::vec3(v.x, v.y, v.z);
}
glm::quat G(const Quaternionf& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

// A target match on a human body part: the clip's motion at the target time, composed with that
// part's place in the pose then (1 the body, 2-5 the goals), relative to where the motion stands
// now; 0 is the motion alone. The clip holds the left foot's goal ahead, turned about y.
TEST_F(AnimatorHumanoidStateTest, AHumanTargetIsTheBodyPartsPlaceInThePoseAtTheTargetTime)
{
    std::vector<HumanoidClipValue> values = PoseValues();
    const glm::vec3 footT(0.2f, -0.9f, 0.3f);
    const glm::quat footQ = glm::angleAxis(0.4f, glm::vec3(0, 1, 0));
    for (const HumanoidClipValue& v : std::vector<HumanoidClipValue>{
             {14, footT.x}, {15, footT.y}, {16, footT.z}, {17, footQ.x}, {18, footQ.y}, {19, footQ.z}, {20, footQ.w}})
        values.push_back(v);
    AnimationClip* clip = NewClip(values);
    va::AnimationSet set;
    AnimationPlayableEvaluationConstant constant;
    constant.m_AnimationSet = &set;
    constant.m_GenericRootMotion = true;
    constant.m_IsHuman = true;
    constant.m_TargetTime = 0.75f;
    struct Result
    {
        va::xform target, root;
    };
    const auto evaluate = [&](int target)
    {
        constant.m_TargetIndex = target;
        AnimationClipPlayable node(clip, 0);
        node.AnimationPlayableAllocateRecursive(constant);
        velkran::ValueArray valueSet;
        velkran::ValueArrayMask mask;
        va::MotionOutput motion;
        vh::HumanPose pose;
        AnimationNodeState output{&valueSet, &mask, &motion, &pose};
        node.ProcessAnimation(constant, output);
        return Result{motion.m_TargetX, motion.m_RootX};
    };
    const Result motionOnly = evaluate(0);
    const glm::vec3 t0 = G(motionOnly.target.t);
    const glm::quat q0 = G(motionOnly.target.q);
    // The clip holds still: the body behind the motion is the same at every time.
    const glm::vec3 rootT = G(motionOnly.root.t);
    const glm::quat rootQ = G(motionOnly.root.q);
    const struct
    {
        int target;
        glm::vec3 t;
        glm::quat q;
    } cases[] = {{1, rootT, rootQ},
                 {2, rootT + rootQ * footT, rootQ * footQ},
                 {3, rootT, rootQ}, // the right foot: no goal curves, at the body
                 {5, rootT, rootQ}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.target);
        const Result r = evaluate(c.target);
        EXPECT_NEAR(0.0f, glm::length(t0 + q0 * c.t - G(r.target.t)), 1e-5f);
        EXPECT_NEAR(1.0f, std::fabs(glm::dot(q0 * c.q, G(r.target.q))), 1e-5f);
    }
    EXPECT_GT(glm::length(rootQ * footT), 0.5f); // the cases differ
}

// Fault: an additive clip laid its whole pose, not its difference from its reference pose. The
// clip holds the body at (0.1, 0.9, 0.2) turned 0.4 about y, muscle 0 at 0.6 and the left foot's
// goal ahead; its reference pose (stored, or else its start) holds the body at (0, 1, 0) unturned
// and muscle 0 at 0.2. For an additive layer the pose is the difference, with no goal placed and
// no motion; the layer's base pose takes the same.
TEST_F(AnimatorHumanoidStateTest, AnAdditiveHumanClipGivesItsPosesDifferenceFromItsReferencePose)
{
    const glm::quat turn = glm::angleAxis(0.4f, glm::vec3(0, 1, 0));
    const std::vector<HumanoidClipValue> values = {
        {7, 0.1f},   {8, 0.9f},  {9, 0.2f},  {10, turn.x}, {11, turn.y}, {12, turn.z}, {13, turn.w}, {14, 0.3f},
        {15, -0.8f}, {16, 0.1f}, {17, 0.0f}, {18, 0.0f},   {19, 0.0f},   {20, 1.0f},   {42, 0.6f},
    };
    const std::vector<float> reference = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f,
                                          0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.2f};
    const struct
    {
        const char* name;
        bool additive, storedReference;
        glm::vec3 rootT;
        float muscle;
    } cases[] = {
        {"additive, stored reference pose", true, true, glm::vec3(0.1f, -0.1f, 0.2f), 0.4f},
        {"additive, the start as reference", true, false, glm::vec3(0.0f), 0.0f},
        {"override", false, true, glm::vec3(0.1f, 0.9f, 0.2f), 0.6f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = NewClip(values);
        if (c.storedReference)
        {
            // The clip's pose to subtract: one value per curve.
            va::MuscleClipBlob copy(*clip->GetRuntimeAsset());
            ASSERT_TRUE(copy->m_ValueArrayReferencePose.Assign(copy.Allocator(), reference));
            AnimationClip::ClipBindingConstant bindings = clip->GetBindingConstant();
            clip->SetMuscleClip(std::move(copy), 4096, bindings);
        }
        va::AnimationSet set;
        AnimationPlayableEvaluationConstant constant;
        constant.m_AnimationSet = &set;
        constant.m_GenericRootMotion = true;
        constant.m_IsHuman = true;
        constant.m_Additive = c.additive;
        AnimationClipPlayable node(clip, 0);
        node.SetTime(0.5);
        node.AnimationPlayableAllocateRecursive(constant);
        velkran::ValueArray valueSet;
        velkran::ValueArrayMask mask;
        va::MotionOutput motion;
        motion.m_MotionX.t = Vector3f(5.0f, 0.0f, 0.0f); // what an earlier evaluation left
        vh::HumanPose pose, base;
        AnimationNodeState output{&valueSet, &mask, &motion, &pose, nullptr, &base};
        node.ProcessAnimation(constant, output);
        EXPECT_NEAR(0.0f, glm::length(c.rootT - G(Vector3f(pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z))),
                    1e-5f);
        const glm::quat rootQ(pose.m_RootX.q.w, pose.m_RootX.q.x, pose.m_RootX.q.y, pose.m_RootX.q.z);
        EXPECT_NEAR(1.0f, std::fabs(glm::dot(c.storedReference ? turn : glm::quat(1, 0, 0, 0), rootQ)), 1e-5f)
            << "the body's turn from the reference's";
        EXPECT_NEAR(c.muscle, pose.m_DoFArray[0], 1e-6f);
        EXPECT_EQ(pose.m_DoFArray[0], base.m_DoFArray[0]) << "the base pose is the layer's pose";
        const math::trsX& foot = pose.m_GoalArray[0].m_X;
        if (c.additive)
        {
            EXPECT_EQ(glm::vec3(0.0f), glm::vec3(foot.t.x, foot.t.y, foot.t.z)) << "no goal placed";
            EXPECT_EQ(1.0f, foot.q.w);
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), motion.m_MotionX.t) << "no motion";
        }
        else
            EXPECT_GT(glm::length(glm::vec3(foot.t.x, foot.t.y, foot.t.z)), 0.3f) << "the goal placed";
    }
}

// A graph a script builds may hold several controller nodes: the IK pass runs the layers up to the
// most any of them has, and a layer's callback comes when some node's layer asks for it, not only
// the Animator's own. Here the own controller (one layer) asks for none, a second one beside it
// under a mixer asks on its layers 0 and 2 of three; a humanoid playing its own controller alone
// hears nothing.
TEST_F(AnimatorHumanoidTest, EveryControllerNodeOfThePlayedGraphAsksForItsLayersIKPass)
{
    va::ControllerConstant own = va::DeepCopy(*m_Controller->GetAsset(), TestControllerBlocks());
    own.m_LayerArray[0].m_IKPass = false;
    va::ControllerConstant three = va::DeepCopy(own, TestControllerBlocks());
    va::LayerConstant empty;
    va::LayerConstant asking;
    empty.m_IKPass = false;
    asking.m_IKPass = true;
    three.m_LayerArray[0].m_IKPass = true;
    three.m_LayerArray.Assign(TestControllerBlocks(), {three.m_LayerArray[0], empty, asking});
    m_Controller->SetAsset(own);
    AnimatorController* other = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    other->SetAnimationClips({m_Clip});
    other->SetAsset(three);

    const std::vector<Transform*> graphed = NewHumanoid(true);
    const std::vector<Transform*> alone = NewHumanoid(true);
    graphed[0]->GetGameObject().SetName("Graphed");
    alone[0]->GetGameObject().SetName("Alone");
    for (const std::vector<Transform*>* body : {&graphed, &alone})
        ASSERT_NE(nullptr, AddComponent((*body)[0]->GetGameObject(), "HumanoidIKCallRecorder"));
    Animator& animator = *graphed[0]->GetGameObject().QueryComponent<Animator>();
    ASSERT_TRUE(animator.IsHuman());
    {
        AnimatorControllerPlayable second;
        second.SetAnimatorController(other);
        ASSERT_TRUE(second.IsInitialized());
        Playable mixer(kDirectorPlayerTypeGeneric);
        ASSERT_TRUE(Playable::Connect(animator.GetControllerPlayable(), &mixer, 0, 0));
        ASSERT_TRUE(Playable::Connect(&second, &mixer, 0, 1));
        animator.Stop();
        animator.Play(mixer.Handle(), nullptr);
        for (int frame = 0; frame < 2; ++frame)
        {
            HumanoidIKCallRecorder::s_Calls.clear();
            PlayerLoop();
            EXPECT_EQ((std::vector<std::string>{"Graphed 0", "Graphed 2"}), HumanoidIKCallRecorder::s_Calls) << frame;
        }
        animator.Stop();
        Playable::Disconnect(&mixer, 1);
        Playable::Disconnect(&mixer, 0);
        second.SetAnimatorController(nullptr);
    }
    HumanoidIKCallRecorder::s_Calls.clear();
    DestroySingleObject(other);
}
} // namespace AnimatorHumanoidTests

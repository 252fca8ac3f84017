// An optimised Animator over real frames: its controller's clip poses the skeleton that stands for
// the removed bone transforms, skin jobs read that pose, and the pose fence orders them against the
// next frame's write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Animation/Tests/VelkranGlm.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Animation/Velkran/AffinePose.h"
#include "Runtime/Animation/Velkran/Skeleton.h"
#include "Runtime/Animation/VelkranAnimation.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
constexpr double kFrame = 1.0 / 30.0;
const Vector3f kRootAt(5.0f, 0.0f, 0.0f);
const Vector3f kPoseArmFrom(0.0f, 1.0f, 0.0f);
const Vector3f kPoseArmTo(3.0f, 2.0f, -1.0f);
const Vector3f kHand(0.0f, 0.5f, 0.0f);

uint32_t PoseTestPathHash(const char* path)
{
    return CRC32(path, std::strlen(path));
}

Vector3f Translation(const math::affineX& x)
{
    return Vector3f(x.c[3][0], x.c[3][1], x.c[3][2]);
}

void ExpectPoseNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

class AnimatorSkeletonPoseTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        m_Clock.Install(kFrame);
        m_Clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The arm from kPoseArmFrom to kPoseArmTo over a second, looping.
        FillTransformClip(*m_Clip, PoseTestPathHash("Arm"), kBindPosition, 1.0f,
                          [](float t, float* out)
                          {
                              const Vector3f at = kPoseArmFrom + (kPoseArmTo - kPoseArmFrom) * t;
                              out[0] = at.x;
                              out[1] = at.y;
                              out[2] = at.z;
                          });
        m_Controller = static_cast<AnimatorController*>(
            Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Controller->SetAnimationClips({m_Clip});
        m_Avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override
    {
        if (m_Root != nullptr)
            DestroyObjectHighLevel(m_Root);
        DestroySingleObject(m_Controller);
        DestroySingleObject(m_Clip);
        DestroySingleObject(m_Avatar);
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
        m_Clock.Remove();
        RuntimeStartupTest::TearDown();
    }
    // "Root" at kRootAt holding "Arm" (at (9, 9, 9)) holding "Hand" (at kHand), a generic avatar of
    // it, the controller, and the bones optimised away but the exposed ones.
    Animator& NewOptimisedRig(const std::vector<std::string>& exposed = {},
                              const Quaternionf& rootTurn = Quaternionf::identity(), float rootScale = 1.0f)
    {
        Transform* root = CreateGameObject("Root", "Transform", nullptr).QueryComponent<Transform>();
        Transform* arm = CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>();
        Transform* hand = CreateGameObject("Hand", "Transform", nullptr).QueryComponent<Transform>();
        arm->SetParent(root);
        hand->SetParent(arm);
        root->SetLocalPosition(kRootAt);
        root->SetLocalRotation(rootTurn);
        root->SetLocalScale(Vector3f(rootScale, rootScale, rootScale));
        arm->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
        hand->SetLocalPosition(kHand);
        m_Root = &root->GetGameObject();
        AvatarBuilder::Options generic;
        EXPECT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *m_Root, HumanDescription(), generic));
        auto* animator = static_cast<Animator*>(AddComponent(*m_Root, "Animator"));
        animator->SetAvatar(m_Avatar);
        animator->SetRuntimeAnimatorController(m_Controller);
        OptimizeTransformHierarchy(*m_Root, exposed.data(), exposed.size());
        EXPECT_FALSE(animator->GetHasTransformHierarchy());
        EXPECT_EQ(int(exposed.size()), root->GetChildrenCount()) << "the other bones are gone";
        return *animator;
    }
    uint16_t Node(Animator& animator, const char* path)
    {
        const uint32_t hash = PoseTestPathHash(path);
        uint16_t node = 0xFFFF;
        EXPECT_TRUE(GetIAnimation()->PathHashesToIndices(animator, &hash, 1, &node)) << path;
        return node;
    }

    DirectorFrameClock m_Clock;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    Avatar* m_Avatar = nullptr;
    GameObject* m_Root = nullptr;
};

struct PoseReader
{
    CalculateSkinMatricesTask task;
    uint16_t bones[2] = {};
    Matrix4x4f skin[2];
};

void ReadPose(void* data)
{
    DoCalculateAnimatorSkinMatrices(&static_cast<PoseReader*>(data)->task);
}
} // namespace

// Before its first write the pose is the avatar's default pose at the avatar transform, handed out to
// be freed; each frame's write then puts the clip's arm (and the hand below it) in the pose, which
// the skin job reads relative to the root.
TEST_F(AnimatorSkeletonPoseTest, TheClipPosesTheSkeletonEachFrameAndTheSkinJobReadsIt)
{
    Animator& animator = NewOptimisedRig();
    ASSERT_TRUE(animator.Prepare());
    const uint16_t arm = Node(animator, "Arm"), hand = Node(animator, "Arm/Hand");
    math::AffinePose* temporary = nullptr;
    Quaternionf rotation;
    const math::AffinePose* pose = animator.GetGlobalSpaceSkeletonPose(temporary, 0, rotation);
    ASSERT_NE(nullptr, pose);
    EXPECT_EQ(pose, temporary) << "a pose made for the caller";
    ExpectPoseNear(kRootAt + Vector3f(9.0f, 9.0f, 9.0f), Translation((*pose)[arm]), "the default pose");
    Animator::FreeGlobalSpaceSkeletonPose(temporary);

    PoseReader reader;
    reader.bones[0] = arm;
    reader.bones[1] = hand;
    reader.task.animator = &animator;
    reader.task.bones = reader.bones;
    reader.task.boneCount = 2;
    reader.task.output = reader.skin;
    for (int frame = 1; frame <= 10; ++frame)
    {
        SCOPED_TRACE(frame);
        PlayerLoop();
        pose = animator.GetGlobalSpaceSkeletonPose(temporary, 0, rotation);
        ASSERT_NE(nullptr, pose);
        EXPECT_EQ(nullptr, temporary) << "this frame's written pose";
        const Vector3f at = kPoseArmFrom + (kPoseArmTo - kPoseArmFrom) * float(frame * kFrame);
        ExpectPoseNear(kRootAt + at, Translation((*pose)[arm]), "arm");
        ExpectPoseNear(kRootAt + at + kHand, Translation((*pose)[hand]), "hand below it");
        ReadPose(&reader);
        ExpectPoseNear(at, reader.skin[0].GetPosition(), "the arm's skin matrix, in the root's space");
        ExpectPoseNear(at + kHand, reader.skin[1].GetPosition(), "the hand's");
    }
    // Without root motion the skeleton stands where a script puts the object.
    m_Root->QueryComponent<Transform>()->SetPosition(Vector3f(-2.0f, 4.0f, 1.0f));
    PlayerLoop();
    pose = animator.GetGlobalSpaceSkeletonPose(temporary, 0, rotation);
    ASSERT_NE(nullptr, pose);
    const Vector3f at = kPoseArmFrom + (kPoseArmTo - kPoseArmFrom) * float(11 * kFrame);
    ExpectPoseNear(Vector3f(-2.0f, 4.0f, 1.0f) + at, Translation((*pose)[arm]), "the moved object's arm");
}

// The renderer's order: a skin job depends on the pose fence and then takes its place; the next
// write of the pose (the next frame, or the Animator's end) waits for it. Under the thread checker a
// write that did not wait is a race with the job's read.
TEST_F(AnimatorSkeletonPoseTest, ThePosesNextWriteWaitsForTheSkinJobsThatReadIt)
{
    // Two workers: the jobs run beside the main thread's frames.
    DestroyJobSystem();
    CreateJobQueue("Job", "Worker", 2);
    ASSERT_TRUE(JobQueueCreated());
    Animator& animator = NewOptimisedRig();
    ASSERT_TRUE(animator.Prepare());
    std::vector<PoseReader> readers(20);
    for (PoseReader& reader : readers)
    {
        reader.bones[0] = Node(animator, "Arm");
        reader.bones[1] = Node(animator, "Arm/Hand");
        reader.task.animator = &animator;
        reader.task.bones = reader.bones;
        reader.task.boneCount = 2;
        reader.task.output = reader.skin;
    }
    JobFence* poseFence = GetIAnimation()->GetReadWriteGlobalSpaceSkeletonPoseFence(animator);
    ASSERT_EQ(&animator.GetReadWriteGlobalSpaceSkeletonPoseFence(), poseFence);
    for (size_t frame = 0; frame + 1 < readers.size(); ++frame)
    {
        PlayerLoop();
        JobFence fence;
        ScheduleJobDependsInternal(fence, &ReadPose, &readers[frame], *poseFence);
        *poseFence = fence;
    }
    // The last job is still pending when the Animator goes: its pose is freed only after the job.
    JobFence last;
    ScheduleJobDependsInternal(last, &ReadPose, &readers.back(), *poseFence);
    *poseFence = last;
    DestroyObjectHighLevel(m_Root);
    m_Root = nullptr;
    EXPECT_TRUE(IsFenceDone(last)) << "the Animator's end waited for the job";
    CompleteFenceInternal(last);
    const Vector3f at = kPoseArmFrom + (kPoseArmTo - kPoseArmFrom) * float(19 * kFrame);
    ExpectPoseNear(at, readers[18].skin[0].GetPosition(), "the job after frame 19 read frame 19's pose");
    ExpectPoseNear(at, readers.back().skin[0].GetPosition(), "the last job read the pose before it went");
    DestroyJobSystem();
    CreateJobSystem();
}

// An exposed bone stays a child of the root and follows its node's pose every frame, whatever the
// root's turn and scale: in the world it stands where the pose puts the node, and its own scale,
// which no curve animates, stays as a script set it.
TEST_F(AnimatorSkeletonPoseTest, AnExposedBoneFollowsItsNodesPoseEachFrame)
{
    const Quaternionf turn(0.0f, 0.70710678f, 0.0f, 0.70710678f); // 90 degrees about y
    Animator& animator = NewOptimisedRig({"Arm/Hand"}, turn, 2.0f);
    ASSERT_TRUE(animator.Prepare());
    Transform& root = *m_Root->QueryComponent<Transform>();
    ASSERT_EQ(1, root.GetChildrenCount());
    Transform& hand = root.GetChild(0);
    EXPECT_EQ(std::string("Hand"), hand.GetGameObject().GetName());
    hand.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    const uint16_t node = Node(animator, "Arm/Hand");
    for (int frame = 1; frame <= 5; ++frame)
    {
        SCOPED_TRACE(frame);
        PlayerLoop();
        math::AffinePose* temporary = nullptr;
        Quaternionf rotation;
        const math::AffinePose* pose = animator.GetGlobalSpaceSkeletonPose(temporary, 0, rotation);
        ASSERT_NE(nullptr, pose);
        const Vector3f at = kPoseArmFrom + (kPoseArmTo - kPoseArmFrom) * float(frame * kFrame);
        ExpectPoseNear(at + kHand, hand.GetLocalPosition(), "the hand below the root, as the clip moves it");
        ExpectPoseNear(Translation((*pose)[node]), hand.GetPosition(), "the hand where the pose has it");
        // The root's x axis turned to -z, doubled.
        ExpectPoseNear(kRootAt + Vector3f(2.0f * (at + kHand).z, 2.0f * (at + kHand).y, -2.0f * (at + kHand).x),
                       hand.GetPosition(), "in the world");
        ExpectPoseNear(Vector3f(3.0f, 3.0f, 3.0f), hand.GetLocalScale(), "its scale is no curve's");
    }
}

namespace
{
glm::mat4 Trs(const velkran::animation::xform& x)
{
    using VelkranGlm::G;
    return glm::translate(glm::mat4(1.0f), G(x.t)) * glm::mat4_cast(glm::normalize(G(x.q))) *
           glm::scale(glm::mat4(1.0f), G(x.s));
}
} // namespace

// The write beside glm: each exposed transform's local matrix is inverse(root) x its node's global
// matrix, the root's zero scale components read as 1; a transform whose node no scale curve moves
// keeps its scale, one whose node one does takes the product's.
TEST_F(AnimatorSkeletonPoseTest, AnExposedTransformTakesTheInverseRootTimesItsNodesGlobalPose)
{
    namespace va = velkran::animation;
    namespace anim = TavloEngine::Animation;
    velkran::skeleton::Skeleton skeleton;
    skeleton.m_Node.Resize(TestConstantAllocator(), 3);
    skeleton.m_Node[1].m_ParentId = 0;
    skeleton.m_Node[2].m_ParentId = 1;
    skeleton.m_ID.Assign(TestConstantAllocator(), {0, 1, 2});
    velkran::skeleton::SkeletonPoseX local = velkran::skeleton::CreateSkeletonPose(skeleton);
    local.m_X[1] = {Vector3f(0.0f, 1.0f, 0.0f), VelkranGlm::E(glm::angleAxis(0.5f, glm::vec3(1, 0, 0))),
                    Vector3f(1.5f, 1.5f, 1.5f)};
    local.m_X[2] = {Vector3f(0.5f, 0.25f, -1.0f),
                    VelkranGlm::E(glm::angleAxis(-0.7f, glm::normalize(glm::vec3(1, 1, 0)))),
                    Vector3f(0.5f, 0.5f, 0.5f)};
    struct Case
    {
        const char* what;
        Vector3f rootScale, collapsed; // collapsed: the root's scale with its zero components as 1
        bool whole;                    // the product keeps every axis (else only the place is checked)
    };
    const Case cases[] = {{"uniform", Vector3f(2.0f, 2.0f, 2.0f), Vector3f(2.0f, 2.0f, 2.0f), true},
                          {"uneven", Vector3f(1.0f, 3.0f, 0.5f), Vector3f(1.0f, 3.0f, 0.5f), true},
                          {"mirrored", Vector3f(-1.0f, 1.0f, 1.0f), Vector3f(-1.0f, 1.0f, 1.0f), true},
                          {"a zero axis", Vector3f(0.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), false}};
    Transform* kept = CreateGameObject("Kept", "Transform", nullptr).QueryComponent<Transform>();
    Transform* scaled = CreateGameObject("Scaled", "Transform", nullptr).QueryComponent<Transform>();
    anim::AvatarBindingConstant bindings;
    bindings.exposedTransforms = {{kept, 2, 2}, {scaled, 2, 2}, {nullptr, 1, 1}};
    bindings.exposedTransformNeedsScale = {0, 1, 1};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        kept->SetLocalScale(Vector3f(7.0f, 7.0f, 7.0f));
        local.m_X[0] = {Vector3f(1.0f, 2.0f, 3.0f), VelkranGlm::E(glm::angleAxis(1.2f, glm::vec3(0, 1, 0))),
                        test.rootScale};
        math::AffinePose global;
        velkran::skeleton::SkeletonPoseComputeGlobalAffine(skeleton, local, global);
        anim::SetExposedSkeletonTransforms(bindings, skeleton, local, global);
        va::xform root = local.m_X[0];
        root.s = test.collapsed;
        const glm::mat4 expected = glm::inverse(Trs(root)) * Trs(local.m_X[0]) * Trs(local.m_X[1]) * Trs(local.m_X[2]);
        for (Transform* t : {kept, scaled})
        {
            SCOPED_TRACE(t == kept ? "kept" : "scaled");
            const va::xform written{t->GetLocalPosition(), t->GetLocalRotation(),
                                    t == kept ? Vector3f(1.0f, 1.0f, 1.0f) : t->GetLocalScale()};
            const glm::mat4 actual = Trs(written);
            for (int c = test.whole ? 0 : 3; c < 4; ++c)
                for (int r = 0; r < 3; ++r)
                {
                    // The kept one's turn alone: the product's columns made unit length.
                    float want = expected[c][r];
                    if (t == kept && c < 3)
                        want /= glm::length(glm::vec3(expected[c]));
                    ASSERT_TRUE(std::isfinite(actual[c][r])) << "column " << c << " row " << r;
                    EXPECT_NEAR(want, actual[c][r], 2e-5f) << "column " << c << " row " << r;
                }
        }
        ExpectPoseNear(Vector3f(7.0f, 7.0f, 7.0f), kept->GetLocalScale(), "no curve scales it");
        const Vector3f s = scaled->GetLocalScale();
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z));
    }
    DestroyObjectHighLevel(&kept->GetGameObject());
    DestroyObjectHighLevel(&scaled->GetGameObject());
}

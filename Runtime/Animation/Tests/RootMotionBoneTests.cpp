// A generic avatar's root-motion bone gives the motion its clips carry up to the root: with the root
// moved by the motion, the bone's value becomes the local transform that keeps it where the clip put
// it (checked beside glm), in the clip node and in an Animator over real frames, where the object
// moves and the bone stays put below it. The node's gravity weight follows the avatar and the clip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationNodeState.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Animation/Tests/VelkranGlm.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/SkeletonValues.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/RuntimeStartup.h"

namespace va = velkran::animation;
namespace vs = velkran::skeleton;
using VelkranGlm::G;

namespace
{
glm::mat4 Matrix(const Vector3f& t, const Quaternionf& q, float s)
{
    return glm::translate(glm::mat4(1.0f), G(t)) * glm::mat4_cast(G(q)) * glm::scale(glm::mat4(1.0f), glm::vec3(s));
}

glm::mat4 Matrix(const va::xform& x)
{
    return Matrix(x.t, x.q, x.s.x);
}

void ExpectMatrixNear(const glm::mat4& expected, const glm::mat4& actual, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(expected[c][r], actual[c][r], 2e-4f) << what << " [" << c << "][" << r << "]";
}

Quaternionf Turn(const Vector3f& axis, float degrees)
{
    const glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(G(axis)));
    return VelkranGlm::E(q);
}

// Avatar nodes 0-3 in a chain; the root-motion skeleton is nodes 0-2, node 2 the bone. Every node's
// position, rotation and scale have a value slot of the node's own index.
struct BoneRig
{
    va::AvatarConstant avatar;
    std::vector<va::SkeletonTQSMap> map;
    velkran::ValueArray values;

    BoneRig()
    {
        vs::Skeleton skeleton = vs::CreateSkeleton(TestConstantAllocator(), 4, 0);
        vs::Skeleton rootSkeleton = vs::CreateSkeleton(TestConstantAllocator(), 3, 0);
        vs::SkeletonPose pose;
        pose.m_X.Resize(TestConstantAllocator(), 4);
        for (uint32_t i = 0; i < 4; ++i)
        {
            skeleton.m_Node[i].m_ParentId = int32_t(i) - 1;
            skeleton.m_ID[i] = 100 + i;
            if (i < 3)
            {
                rootSkeleton.m_Node[i].m_ParentId = int32_t(i) - 1;
                rootSkeleton.m_ID[i] = 100 + i;
            }
        }
        avatar = *va::CreateAvatarConstant(TestConstantAllocator(), &skeleton, &pose, &pose, nullptr, &rootSkeleton, 2,
                                           math::trsX());
        map.resize(4);
        for (int32_t i = 0; i < 4; ++i)
            map[size_t(i)] = va::SkeletonTQSMap{i, i, i};
        values.m_PositionValues = {Vector3f(9.0f, 9.0f, 9.0f), Vector3f(0.0f, 1.0f, 0.5f), Vector3f(0.5f, 2.0f, 1.0f),
                                   Vector3f(0.0f, 0.3f, 0.0f)};
        values.m_QuaternionValues = {Quaternionf::identity(), Turn(Vector3f(0, 1, 0), 30.0f),
                                     Turn(Vector3f(1, 0, 1), -40.0f), Turn(Vector3f(0, 0, 1), 10.0f)};
        values.m_ScaleValues = {Vector3f(1, 1, 1), Vector3f(1.5f, 1.5f, 1.5f), Vector3f(1, 1, 1), Vector3f(1, 1, 1)};
    }
    glm::mat4 Node(const velkran::ValueArray& from, size_t i) const
    {
        return Matrix(from.m_PositionValues[i], from.m_QuaternionValues[i], from.m_ScaleValues[i].x);
    }
};

bool SameValues(const velkran::ValueArray& a, const velkran::ValueArray& b)
{
    for (size_t i = 0; i < a.m_PositionValues.size(); ++i)
        if (a.m_PositionValues[i] != b.m_PositionValues[i] || a.m_ScaleValues[i] != b.m_ScaleValues[i] ||
            !(a.m_QuaternionValues[i] == b.m_QuaternionValues[i]))
            return false;
    return true;
}

va::xform MotionX(const Vector3f& t, const Quaternionf& q, float s)
{
    va::xform x;
    x.t = t;
    x.q = q;
    x.s = Vector3f(s, s, s);
    return x;
}
} // namespace

// With the root moved by the motion, the bone's world transform is the one it had under the unmoved
// root; the nodes above and below it keep their values, and so does the root's own slot.
TEST(RootMotionBone, TheBoneKeepsItsPlaceUnderTheRootTheMotionMovedBesideGlm)
{
    const struct
    {
        const char* name;
        va::xform motion;
    } cases[] = {
        {"no motion", MotionX(Vector3f(0, 0, 0), Quaternionf::identity(), 1.0f)},
        {"a step", MotionX(Vector3f(0.0f, 0.0f, 2.0f), Quaternionf::identity(), 1.0f)},
        {"a step and a turn", MotionX(Vector3f(1.0f, 0.2f, -3.0f), Turn(Vector3f(0, 1, 0), 75.0f), 1.0f)},
        {"a scaled motion", MotionX(Vector3f(0.5f, 0.0f, 1.0f), Turn(Vector3f(1, 1, 0), 20.0f), 2.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoneRig rig;
        const velkran::ValueArray before = rig.values;
        vs::SkeletonPoseX local, global;
        AdjustPoseForMotion(rig.avatar, rig.map.data(), uint32_t(rig.map.size()), c.motion, rig.values, local, global);
        const glm::mat4 boneBefore = rig.Node(before, 1) * rig.Node(before, 2);
        const glm::mat4 boneAfter = Matrix(c.motion) * rig.Node(rig.values, 1) * rig.Node(rig.values, 2);
        ExpectMatrixNear(boneBefore, boneAfter, "the bone in the world");
        for (size_t node : {size_t(0), size_t(1), size_t(3)})
        {
            EXPECT_EQ(before.m_PositionValues[node], rig.values.m_PositionValues[node]) << node;
            EXPECT_TRUE(before.m_QuaternionValues[node] == rig.values.m_QuaternionValues[node]) << node;
        }
        // Called again on the same poses it finds the same answer (nothing stays from the last call).
        velkran::ValueArray again = before;
        AdjustPoseForMotion(rig.avatar, rig.map.data(), uint32_t(rig.map.size()), c.motion, again, local, global);
        EXPECT_TRUE(SameValues(rig.values, again));
    }
}

// A map that is not one entry per avatar node, a root-motion map that is not whole, or no
// root-motion skeleton leave the values as they are; a loop-blended step also moves the start and
// stop values, by the motion's start and stop transforms, and without loop blend leaves them.
TEST(RootMotionBone, WhatCannotBeMappedIsLeftAndLoopBlendMovesTheStartAndStopToo)
{
    const struct
    {
        const char* name;
        void (*spoil)(BoneRig&);
    } refused[] = {
        {"a short map", [](BoneRig& r) { r.map.pop_back(); }},
        {"no root-motion map", [](BoneRig& r) { r.avatar.m_RootMotionSkeletonIndexArray.clear(); }},
        {"no root-motion skeleton", [](BoneRig& r) { r.avatar.m_RootMotionSkeleton = vs::Skeleton(); }},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        BoneRig rig;
        c.spoil(rig);
        const velkran::ValueArray before = rig.values;
        vs::SkeletonPoseX local, global;
        AdjustPoseForMotion(rig.avatar, rig.map.data(), uint32_t(rig.map.size()),
                            MotionX(Vector3f(1, 2, 3), Turn(Vector3f(0, 1, 0), 45.0f), 1.0f), rig.values, local,
                            global);
        EXPECT_TRUE(SameValues(before, rig.values));
    }

    va::MotionOutput motion;
    motion.m_MotionX = MotionX(Vector3f(0, 0, 1), Quaternionf::identity(), 1.0f);
    motion.m_MotionStartX = MotionX(Vector3f(0, 0, -1), Quaternionf::identity(), 1.0f);
    motion.m_MotionStopX = MotionX(Vector3f(0, 0, 4), Turn(Vector3f(0, 1, 0), 90.0f), 1.0f);
    for (const bool loopBlend : {false, true})
    {
        SCOPED_TRACE(loopBlend);
        BoneRig rig;
        velkran::ValueArray start = rig.values, stop = rig.values;
        const velkran::ValueArray before = rig.values;
        vs::SkeletonPoseX local, global;
        ComputeRootMotion(rig.avatar, rig.map.data(), uint32_t(rig.map.size()), motion, rig.values, start, stop, local,
                          global, loopBlend);
        const glm::mat4 bone = rig.Node(before, 1) * rig.Node(before, 2);
        ExpectMatrixNear(bone, Matrix(motion.m_MotionX) * rig.Node(rig.values, 1) * rig.Node(rig.values, 2), "values");
        if (!loopBlend)
        {
            EXPECT_TRUE(SameValues(before, start));
            EXPECT_TRUE(SameValues(before, stop));
            continue;
        }
        ExpectMatrixNear(bone, Matrix(motion.m_MotionStartX) * rig.Node(start, 1) * rig.Node(start, 2), "start");
        ExpectMatrixNear(bone, Matrix(motion.m_MotionStopX) * rig.Node(stop, 1) * rig.Node(stop, 2), "stop");
    }
}

namespace
{
constexpr double kFrame = 1.0 / 30.0;
const Vector3f kBoneFrom(0.0f, 1.0f, 0.0f);
const Vector3f kBoneTo(0.0f, 1.0f, 2.0f);

uint32_t PathHash(const char* path)
{
    return CRC32(path, std::strlen(path));
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

// "Root" holding "Hips" holding "Spine"; its clip walks the hips 2 units forward in a second,
// looping, and carries that walk as its motion.
class RootMotionBoneAnimatorTest : public RuntimeStartupTest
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
        FillRootMotionBoneClip(*m_Clip, PathHash("Hips"), kBoneFrom, kBoneTo, Vector3f(0, 0, 0), Vector3f(0, 0, 2),
                               1.0f);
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
    Animator& NewRig(const char* rootMotionBone)
    {
        Transform* root = CreateGameObject("Root", "Transform", nullptr).QueryComponent<Transform>();
        m_Hips = CreateGameObject("Hips", "Transform", nullptr).QueryComponent<Transform>();
        Transform* spine = CreateGameObject("Spine", "Transform", nullptr).QueryComponent<Transform>();
        m_Hips->SetParent(root);
        spine->SetParent(m_Hips);
        m_Hips->SetLocalPosition(kBoneFrom);
        spine->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        m_Root = &root->GetGameObject();
        HumanDescription description;
        description.m_RootMotionBoneName = rootMotionBone;
        EXPECT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *m_Root, description, AvatarBuilder::Options()));
        auto* animator = static_cast<Animator*>(AddComponent(*m_Root, "Animator"));
        animator->SetAvatar(m_Avatar);
        animator->SetRuntimeAnimatorController(m_Controller);
        animator->SetApplyRootMotion(true);
        return *animator;
    }

    DirectorFrameClock m_Clock;
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    Avatar* m_Avatar = nullptr;
    GameObject* m_Root = nullptr;
    Transform* m_Hips = nullptr;
};
} // namespace

// With the hips as the avatar's root-motion bone, the object walks by the clip's motion and the hips
// stay where they stood below it, so in the world they are where the clip puts them; the vertical
// motion is the clip's (gravity weight 0). Without a root-motion bone the object walks the same and
// the hips walk on below it, twice as far in the world; gravity holds it all.
TEST_F(RootMotionBoneAnimatorTest, TheObjectWalksByTheBonesMotionAndTheBoneStaysBelowIt)
{
    for (const char* bone : {"Hips", ""})
    {
        SCOPED_TRACE(*bone != 0 ? "a root-motion bone" : "none");
        Animator& animator = NewRig(bone);
        ASSERT_EQ(*bone != 0, m_Avatar->HasRootMotion());
        Transform& root = *m_Root->QueryComponent<Transform>();
        for (int frame = 1; frame <= 20; ++frame)
        {
            SCOPED_TRACE(frame);
            PlayerLoop();
            const Vector3f walked(0.0f, 0.0f, 2.0f * float(frame * kFrame));
            ExpectNear(walked, root.GetPosition(), "the object");
            if (*bone != 0)
            {
                ExpectNear(kBoneFrom, m_Hips->GetLocalPosition(), "the hips below it");
                ExpectNear(kBoneFrom + walked, m_Hips->GetPosition(), "the hips in the world");
            }
            else
                ExpectNear(kBoneFrom + walked, m_Hips->GetLocalPosition(), "the hips walk on below it");
        }
        EXPECT_EQ(*bone != 0 ? 0.0f : 1.0f, animator.GetGravityWeight());
        DestroyObjectHighLevel(m_Root);
        m_Root = nullptr;
    }
}

namespace
{
// A clip node over the bone clip, evaluated once with the given avatar at 0.25 s.
struct BoneClipNode
{
    TavloEngine::Animation::AnimationSetBindings* set = nullptr;
    AnimationPlayableEvaluationConstant constant;
    velkran::ValueArray defaults, values;
    velkran::ValueArrayMask mask;
    va::MotionOutput motion;

    explicit BoneClipNode(AnimationClip& clip)
    {
        set = TavloEngine::Animation::CreateAnimationSetBindings({&clip});
        constant.m_AnimationSet = set->animationSet;
        constant.m_ValuesConstant = set->animationSet->m_ValuesConstant;
        defaults = velkran::CreateValueArray(*constant.m_ValuesConstant);
        constant.m_DefaultValues = &defaults;
        constant.m_GenericRootMotion = true;
    }
    ~BoneClipNode() { TavloEngine::Animation::DestroyAnimationSetBindings(set); }
    void Evaluate(AnimationClip& clip)
    {
        AnimationClipPlayable node(&clip, -1);
        node.AnimationPlayableAllocateRecursive(constant);
        node.SetTime(0.2);
        node.SetTime(0.25);
        node.m_PreviousTime = 0.2;
        values = defaults;
        mask = velkran::CreateValueArrayMask(*constant.m_ValuesConstant);
        AnimationNodeState state;
        state.m_Values = &values;
        state.m_Mask = &mask;
        state.m_MotionOutput = &motion;
        AnimationPlayableEvaluateBegin(state);
        node.ProcessAnimation(constant, state);
    }
};
} // namespace

// In the clip node: the bone's value gives its motion up to the root (the motion itself unchanged),
// an additive layer carries no motion and leaves the bone, and the gravity weight is 1 for a clip
// without a root-motion bone or human, else 1 only when the clip keeps its vertical motion in the
// pose.
TEST_F(RootMotionBoneAnimatorTest, TheClipNodeMovesTheBoneClearsAnAdditiveLayersMotionAndWeighsGravity)
{
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    FillRootMotionBoneClip(*clip, AnimatorNameID("Body"), Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.0f, 0.5f, 4.0f),
                           Vector3f(0, 0, 0), Vector3f(0, 0, 4), 1.0f);
    // The chain "Avatar", "Body", "Tail", "Tip" with "Body" the root-motion bone.
    const va::AvatarConstant withBone = MakeRootMotionAvatarConstant();
    const va::AvatarConstant generic = MakeGenericAvatarConstant();
    {
        BoneClipNode node(*clip);
        std::vector<va::SkeletonTQSMap> map(withBone.m_AvatarSkeleton.Count());
        map[1].m_TIndex = 0;
        const struct
        {
            const char* name;
            const va::AvatarConstant* avatar;
            bool additive;
            bool keepY;
            float bodyZ, motionZ, gravity;
        } cases[] = {
            {"a root-motion bone", &withBone, false, false, 0.0f, 1.0f, 0.0f},
            {"kept in the pose", &withBone, false, true, 0.0f, 1.0f, 1.0f},
            {"additive", &withBone, true, false, 1.0f, 0.0f, 0.0f},
            {"no bone", &generic, false, false, 1.0f, 1.0f, 1.0f},
            {"no avatar", nullptr, false, false, 1.0f, 1.0f, 1.0f},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const_cast<va::ClipMuscleConstant*>(clip->GetRuntimeAsset())->m_LoopBlendPositionY = c.keepY;
            node.constant.m_AvatarConstant = c.avatar;
            node.constant.m_SkeletonMap = map.data();
            node.constant.m_SkeletonMapCount = uint32_t(map.size());
            node.constant.m_Additive = c.additive;
            node.Evaluate(*clip);
            ASSERT_EQ(1u, node.values.m_PositionValues.size());
            // Additive values are differences from the clip's start.
            const float bodyY = c.additive ? 0.0f : 0.5f;
            ExpectNear(Vector3f(0.0f, bodyY, c.bodyZ), node.values.m_PositionValues[0], "the body");
            EXPECT_NEAR(c.motionZ, node.motion.m_MotionX.t.z, 1e-4f) << "the motion";
            EXPECT_EQ(c.gravity, node.motion.m_GravityWeight);
        }
    }
    // A clip's gravity curve gives the weight whatever the avatar.
    AnimationClip* gravity =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    GenericBinding weight;
    weight.attribute = AnimatorNameID("GravityWeight");
    weight.classID = 95; // the Animator
    FillFieldClip(*gravity, {weight}, 1.0f, [](float, float* out) { out[0] = 0.3f; });
    {
        BoneClipNode node(*gravity);
        ASSERT_NE(-1, node.constant.m_AnimationSet->m_GravityWeightIndex);
        for (const va::AvatarConstant* avatar : {&withBone, &generic})
        {
            node.constant.m_AvatarConstant = avatar;
            node.Evaluate(*gravity);
            EXPECT_NEAR(0.3f, node.motion.m_GravityWeight, 1e-6f);
        }
    }
    DestroySingleObject(gravity);
    DestroySingleObject(clip);
}

// Binding a value set to "Root/Arm/Hand": transform slots find their transforms by path, the
// root's own slots are known, the constant tail that already holds in the scene is dropped from
// the layout, and the value array starts from the hierarchy's current pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Tests/AnimationTestBindings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/RuntimeStartup.h"

namespace anim = TavloEngine::Animation;

namespace
{

class AnimatorGenericBindingsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Root = CreateGameObject("Root", "Transform", nullptr).QueryComponent<Transform>();
        m_Arm = CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>();
        m_Hand = CreateGameObject("Hand", "Transform", nullptr).QueryComponent<Transform>();
        m_Arm->SetParent(m_Root);
        m_Hand->SetParent(m_Arm);
        m_Arm->SetLocalPosition(Vector3f(0, 1, 0));
        m_Hand->SetLocalPosition(Vector3f(0, 0.5f, 0));
    }
    void TearDown() override
    {
        anim::DestroyAnimationSetBindings(m_Set);
        DestroyObjectHighLevel(&m_Root->GetGameObject());
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        RuntimeStartupTest::TearDown();
    }
    // One clip: the arm's position animated (3 dense curves), then the given constant transform
    // curves with their values.
    void MakeSet(std::vector<GenericBinding> constants, std::vector<float> values)
    {
        m_Clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        auto muscle = velkran::animation::MuscleClipBlob();
        muscle->m_DenseCurveCount = 3;
        muscle->m_ConstantCurveCount = uint32_t(values.size());
        muscle->m_ConstantValues.Assign(muscle.Allocator(), values);
        AnimationClip::ClipBindingConstant bindings;
        bindings.genericBindings.push_back(TransformBinding(PathHash("Arm"), kBindPosition));
        bindings.genericBindings.insert(bindings.genericBindings.end(), constants.begin(), constants.end());
        m_Clip->SetMuscleClip(std::move(muscle), 64, bindings);
        m_Set = anim::CreateAnimationSetBindings({m_Clip});
    }

    Transform* m_Root = nullptr;
    Transform* m_Arm = nullptr;
    Transform* m_Hand = nullptr;
    AnimationClip* m_Clip = nullptr;
    anim::AnimationSetBindings* m_Set = nullptr;
};

TEST_F(AnimatorGenericBindingsTest, TheMapListsTheHierarchyDepthFirstWithPathHashes)
{
    std::vector<anim::BoundTransform> map;
    anim::GenerateTransformBindingMapRecursive(*m_Root, 0, true, map);
    ASSERT_EQ(3u, map.size());
    EXPECT_EQ(0u, map[0].pathHash);
    EXPECT_EQ(m_Root, map[0].transform);
    EXPECT_EQ(PathHash("Arm"), map[1].pathHash);
    EXPECT_EQ(m_Arm, map[1].transform);
    EXPECT_EQ(PathHash("Arm/Hand"), map[2].pathHash);
    EXPECT_EQ(m_Hand, map[2].transform);
}

// The constant tail: root position (differs or not), then the hand's scale (1, 1, 1, as in the
// scene) and rotation. Entries up to the last one that differs from the scene by more than
// 0.00001 are kept; a negated quaternion differs though it is the same rotation.
TEST_F(AnimatorGenericBindingsTest, ConstantValuesThatHoldInTheSceneAreDroppedFromTheTail)
{
    const struct
    {
        const char* name;
        float rootX;
        float handRotationSign;
        size_t kept;
        bool allRemoved;
    } cases[] = {
        {"everything holds", 0.0f, 1.0f, 1, true},
        {"within the tolerance", 0.000005f, 1.0f, 1, true},
        {"the root moved", 0.0001f, 1.0f, 2, false},
        {"a negated rotation", 0.0f, -1.0f, 3, false},
    };
    for (const auto& c : cases)
    {
        anim::DestroyAnimationSetBindings(m_Set);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        const float s = c.handRotationSign;
        MakeSet({TransformBinding(0, kBindPosition), TransformBinding(PathHash("Arm/Hand"), kBindRotation),
                 TransformBinding(PathHash("Arm/Hand"), kBindScale)},
                {c.rootX, 0, 0, 0 * s, 0 * s, 0 * s, 1 * s, 1, 1, 1});
        ASSERT_EQ(4u, m_Set->transformBindings.size()) << c.name;
        ASSERT_EQ(1u, m_Set->transformBindingNonConstantCount) << c.name;
        anim::AnimatorGenericBindingConstant* constant = anim::CreateAnimatorGenericBindings(*m_Set, *m_Root, true);
        EXPECT_EQ(c.kept, constant->transformBindings.size()) << c.name;
        EXPECT_EQ(c.allRemoved, constant->allConstantTransformsRemoved) << c.name;
        EXPECT_EQ(c.kept, constant->controllerBindingConstant->valuesConstant->m_ValueArray.m_Count)
            << c.name << ": the layout ends with the dropped entries";
        anim::DestroyAnimatorGenericBindings(constant);

        anim::AnimatorGenericBindingConstant* unoptimised = anim::CreateAnimatorGenericBindings(*m_Set, *m_Root, false);
        EXPECT_EQ(4u, unoptimised->transformBindings.size()) << c.name;
        EXPECT_FALSE(unoptimised->allConstantTransformsRemoved);
        anim::DestroyAnimatorGenericBindings(unoptimised);
    }
}

TEST_F(AnimatorGenericBindingsTest, SlotsFindTheirTransformsAndTheValuesStartFromTheScene)
{
    m_Root->SetLocalPosition(Vector3f(2, 0, 0));
    MakeSet({TransformBinding(0, kBindPosition), TransformBinding(PathHash("Arm/Missing"), kBindScale)},
            {7, 0, 0, 2, 2, 2});
    anim::AnimatorGenericBindingConstant* constant = anim::CreateAnimatorGenericBindings(*m_Set, *m_Root, false);
    ASSERT_EQ(3u, constant->transformBindings.size());
    // The animated arm position, then the constant root position and the scale of a path that is
    // not there.
    EXPECT_EQ(m_Arm, constant->transformBindings[0].targetObject);
    EXPECT_EQ(m_Root, constant->transformBindings[1].targetObject);
    EXPECT_EQ(nullptr, constant->transformBindings[2].targetObject);
    EXPECT_EQ(uint32_t(kBindScale), constant->transformBindings[2].kind);
    EXPECT_EQ(1, constant->rootPositionValueIndex) << "the root's own position slot";
    EXPECT_EQ(-1, constant->rootRotationValueIndex);
    EXPECT_EQ(1u | 2u, constant->transformChangeMask) << "no bound scale slot";
    const velkran::ValueArray& values = constant->controllerBindingConstant->values;
    ASSERT_EQ(2u, values.m_PositionValues.size());
    EXPECT_EQ(1.0f, values.m_PositionValues[0].y);
    EXPECT_EQ(2.0f, values.m_PositionValues[1].x) << "the root's current position, not the clip's constant";
    ASSERT_EQ(1u, values.m_ScaleValues.size());
    EXPECT_EQ(1.0f, values.m_ScaleValues[0].x) << "an unbound scale keeps the unit scale";
    anim::DestroyAnimatorGenericBindings(constant);
}
} // namespace

namespace
{
// An avatar of the root, "Arm" and "Arm/Missing" (a node no transform plays).
velkran::animation::AvatarConstant ArmAvatar()
{
    namespace vs = velkran::skeleton;
    vs::Skeleton skeleton = vs::CreateSkeleton(TestConstantAllocator(), 3, 0);
    const uint32_t ids[] = {0, PathHash("Arm"), PathHash("Arm/Missing")};
    for (uint32_t i = 0; i < 3; ++i)
    {
        skeleton.m_Node[i].m_ParentId = int32_t(i == 0 ? -1 : i == 2 ? 1 : 0);
        skeleton.m_ID[i] = ids[i];
    }
    vs::SkeletonPose pose;
    pose.m_X.Resize(TestConstantAllocator(), 3);
    return *velkran::animation::CreateAvatarConstant(TestConstantAllocator(), &skeleton, &pose, &pose, nullptr, nullptr,
                                                     -1, math::trsX());
}
} // namespace

// The skeleton map names each avatar node's slots, counted per kind in entry order: with a transform
// hierarchy only for entries a transform plays, without one for every entry whose path is a node;
// no avatar, or one without nodes, gives no map.
TEST_F(AnimatorGenericBindingsTest, TheSkeletonMapNamesTheSlotsOfTheAvatarsNodes)
{
    MakeSet({TransformBinding(0, kBindPosition), TransformBinding(PathHash("Arm/Missing"), kBindScale)},
            {7, 0, 0, 2, 2, 2});
    const velkran::animation::AvatarConstant avatar = ArmAvatar();
    for (const bool hierarchy : {true, false})
    {
        SCOPED_TRACE(hierarchy);
        anim::AnimatorGenericBindingConstant* constant =
            anim::CreateAnimatorGenericBindings(*m_Set, *m_Root, false, &avatar, hierarchy);
        const auto& map = constant->controllerBindingConstant->skeletonTQSMap;
        EXPECT_EQ(&avatar, constant->controllerBindingConstant->avatar);
        ASSERT_EQ(3u, map.size());
        EXPECT_EQ(1, map[0].m_TIndex) << "the root's position is the second position slot";
        EXPECT_EQ(-1, map[0].m_QIndex);
        EXPECT_EQ(0, map[1].m_TIndex) << "the arm's";
        EXPECT_EQ(-1, map[1].m_SIndex);
        EXPECT_EQ(hierarchy ? -1 : 0, map[2].m_SIndex) << "the scale of the node no transform plays";
        anim::DestroyAnimatorGenericBindings(constant);
    }
    const velkran::animation::AvatarConstant empty;
    for (const velkran::animation::AvatarConstant* none :
         {static_cast<const velkran::animation::AvatarConstant*>(nullptr), &empty})
    {
        anim::AnimatorGenericBindingConstant* constant =
            anim::CreateAnimatorGenericBindings(*m_Set, *m_Root, false, none, true);
        EXPECT_TRUE(constant->controllerBindingConstant->skeletonTQSMap.empty());
        anim::DestroyAnimatorGenericBindings(constant);
    }
}

// An animated hierarchy optimised and restored: skeleton transforms flattened under the root where
// they stand, the skinned mesh unbound and placed at its root bone, only what is exposed or holds
// more than a transform kept (with its ancestors); restored at the default pose from the avatar's
// paths with the mesh's bones bound again. Each direction runs only from its own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/AnimationUtility.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SmallStack.h"

namespace
{
uint32_t Hash(const char* path)
{
    return CRC32(path, std::strlen(path));
}

class TransformHierarchyOptimizationTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        MakeScene();
    }
    void TearDown() override
    {
        DestroyScene();
        RuntimeStartupTest::TearDown();
    }
    void MakeScene()
    {
        m_T.clear();
        m_World.clear();
        // "G" holds "A" (holding "B", holding "C") and "D"; the avatar is built from these.
        for (const char* name : {"G", "A", "B", "C", "D"})
            m_T.push_back(CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>());
        m_T[1]->SetParent(m_T[0]);
        m_T[2]->SetParent(m_T[1]);
        m_T[3]->SetParent(m_T[2]);
        m_T[4]->SetParent(m_T[0]);
        m_T[0]->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        m_T[1]->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        m_T[1]->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f)));
        m_T[2]->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        m_T[3]->SetLocalPosition(Vector3f(0.25f, 0.5f, 0.0f));
        m_Avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        AvatarBuilder::Options generic;
        generic.avatarType = AvatarBuilder::kGeneric;
        ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, m_T[0]->GetGameObject(), HumanDescription(), generic));
        for (Transform* t : m_T)
            m_World.push_back(t->GetPosition());

        // Added after the build, so not skeleton: a prop under C whose gem holds a component, and a
        // skinned mesh bound to A, B and D, its mesh naming A, B, C and a bone the skeleton lacks.
        Transform* prop = CreateGameObject("Prop", "Transform", nullptr).QueryComponent<Transform>();
        prop->SetParent(m_T[3]);
        Transform* gem = CreateGameObject("Gem", "Transform", "MeshFilter", nullptr).QueryComponent<Transform>();
        gem->SetParent(prop);
        GameObject& skin = CreateGameObject("Skin", "Transform", "SkinnedMeshRenderer", nullptr);
        skin.QueryComponentTransform()->SetParent(m_T[0]);
        m_Skin = skin.QueryComponent<SkinnedMeshRenderer>();
        ASSERT_NE(nullptr, m_Skin);
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const uint32_t hashes[] = {Hash("A"), Hash("A/B"), Hash("A/B/C"), Hash("Nowhere")};
        m_Mesh->SetBoneNameHashes(hashes, 4);
        m_Skin->SetMesh(m_Mesh);
        dynamic_array<PPtr<Transform>> bones;
        for (int i : {1, 2, 4})
            bones.push_back(PPtr<Transform>(m_T[size_t(i)]));
        m_Skin->SetBones(bones);
        m_Skin->SetRootBone(m_T[2]);

        m_Animator = static_cast<Animator*>(AddComponent(m_T[0]->GetGameObject(), "Animator"));
        ASSERT_NE(nullptr, m_Animator);
        m_Animator->SetAvatar(m_Avatar);
    }
    void DestroyScene()
    {
        DestroyObjectHighLevel(&m_T[0]->GetGameObject());
        DestroySingleObject(m_Avatar);
        DestroySingleObject(m_Mesh);
    }
    Transform& Root() const { return *m_T[0]; }
    Transform* At(const char* path) const { return FindRelativeTransformWithPath(Root(), path, false); }
    // Sorted: flattening appends the moved children.
    std::vector<std::string> ChildNames(const Transform& t) const
    {
        std::vector<std::string> names;
        for (int i = 0; i < t.GetChildrenCount(); ++i)
            names.push_back(t.GetChild(i).GetName());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void ExpectNear(const Vector3f& expected, const Vector3f& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f);
        EXPECT_NEAR(expected.y, actual.y, 1e-5f);
        EXPECT_NEAR(expected.z, actual.z, 1e-5f);
    }

    std::vector<Transform*> m_T;
    std::vector<Vector3f> m_World;
    Avatar* m_Avatar = nullptr;
    Mesh* m_Mesh = nullptr;
    SkinnedMeshRenderer* m_Skin = nullptr;
    Animator* m_Animator = nullptr;
};

TEST_F(TransformHierarchyOptimizationTest, OptimisingFlattensTheSkeletonAndKeepsOnlyWhatIsNeeded)
{
    const std::string exposed[] = {"A/B"};
    DeoptimizeTransformHierarchy(Root().GetGameObject()); // the wrong state: nothing happens
    EXPECT_TRUE(m_Animator->GetHasTransformHierarchy());
    OptimizeTransformHierarchy(Root().GetGameObject(), exposed, 1);

    EXPECT_FALSE(m_Animator->GetHasTransformHierarchy());
    // A and D held nothing and were not asked for; B is exposed; C holds the prop with the gem.
    EXPECT_EQ((std::vector<std::string>{"B", "C", "Skin"}), ChildNames(Root()));
    ASSERT_NE(nullptr, At("B"));
    ASSERT_NE(nullptr, At("C/Prop/Gem"));
    ExpectNear(m_World[2], At("B")->GetPosition());
    ExpectNear(m_World[3], At("C")->GetPosition());
    EXPECT_TRUE(m_Skin->GetBones().empty());
    EXPECT_EQ(nullptr, m_Skin->GetRootBone());
    ExpectNear(m_World[2], m_Skin->GetGameObject().QueryComponentTransform()->GetPosition());

    OptimizeTransformHierarchy(Root().GetGameObject(), nullptr, 0); // already optimised
    EXPECT_EQ((std::vector<std::string>{"B", "C", "Skin"}), ChildNames(Root()));
}

TEST_F(TransformHierarchyOptimizationTest, TheOptimisedBindingExposesTheRootsChildrenOnTheirNodesOrTheirSkinsRootBone)
{
    namespace anim = TavloEngine::Animation;
    const std::string exposed[] = {"A/B"};
    OptimizeTransformHierarchy(Root().GetGameObject(), exposed, 1);
    const velkran::animation::AvatarConstant& avatar = *m_Avatar->GetAsset();
    const auto node = [&](const char* name)
    {
        const auto& names = avatar.m_SkeletonNameIDArray;
        return int32_t(std::find(names.begin(), names.end(), Hash(name)) - names.begin());
    };
    Transform* b = At("B");
    Transform* c = At("C");
    Transform* skin = At("Skin");
    ASSERT_TRUE(b != nullptr && c != nullptr && skin != nullptr);
    struct Case
    {
        uint32_t rootBone;
        bool skinKept;
    };
    // The skin stands on no node of its own: kept only while its mesh's root bone is a node.
    for (const Case& test : {Case{Hash("A/B"), true}, Case{Hash("Nowhere"), false}, Case{0, false}})
    {
        SCOPED_TRACE(test.rootBone);
        m_Mesh->SetRootBoneNameHash(test.rootBone);
        anim::AvatarBindingConstant* binding = anim::CreateAvatarBindingConstantOpt(Root(), avatar);
        ASSERT_NE(nullptr, binding);
        EXPECT_TRUE(binding->skeletonBindings.empty());
        std::vector<std::tuple<Transform*, int32_t, int32_t>> records;
        for (const anim::ExposedTransform& e : binding->exposedTransforms)
            records.emplace_back(e.transform, e.transformNodeIndex, e.skeletonNodeIndex);
        std::vector<std::tuple<Transform*, int32_t, int32_t>> expected{{b, node("B"), node("B")},
                                                                       {c, node("C"), node("C")}};
        if (test.skinKept)
            expected.emplace_back(skin, -1, velkran::skeleton::SkeletonFindNode(avatar.m_AvatarSkeleton, Hash("A/B")));
        std::sort(records.begin(), records.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, records);
        anim::DestroyAvatarBindingConstant(binding);
    }

    // The Animator's own binding drops an exposed transform that is destroyed.
    m_Mesh->SetRootBoneNameHash(Hash("A/B"));
    m_Animator->Rebind(true);
    ASSERT_TRUE(m_Animator->Prepare());
    EXPECT_FALSE(m_Animator->IsBoneTransform(skin)) << "followed, not on a node of its own";
    anim::AvatarBindingConstant* binding = anim::CreateAvatarBindingConstantOpt(Root(), avatar);
    DestroyObjectHighLevel(&b->GetGameObject());
    size_t live = 0;
    for (const anim::ExposedTransform& e : binding->exposedTransforms)
        live += e.transform != nullptr;
    EXPECT_EQ(2u, live);
    anim::DestroyAvatarBindingConstant(binding);
}

// An exposed transform's scale is written when a scale curve moves its node or an ancestor's (a
// generic avatar passes it down); the skin, on no node of its own, never has its scale written.
TEST_F(TransformHierarchyOptimizationTest, AnExposedTransformsScaleIsAnimatedWhereItsNodeOrAnAncestorsHasAScaleCurve)
{
    namespace anim = TavloEngine::Animation;
    const std::string exposed[] = {"A/B"};
    m_Mesh->SetRootBoneNameHash(Hash("A/B"));
    OptimizeTransformHierarchy(Root().GetGameObject(), exposed, 1);
    const velkran::animation::AvatarConstant& avatar = *m_Avatar->GetAsset();
    struct Case
    {
        const char* scaledPath; // nullptr: no set
        uint8_t b, c;
    };
    for (const Case& test : {Case{"A", 1, 1}, Case{"A/B/C", 0, 1}, Case{"D", 0, 0}, Case{nullptr, 0, 0}})
    {
        SCOPED_TRACE(test.scaledPath != nullptr ? test.scaledPath : "no set");
        anim::AnimationSetBindings set;
        if (test.scaledPath != nullptr)
            set.transformBindings = {{Hash("A/B"), kBindPosition}, {Hash(test.scaledPath), kBindScale}};
        anim::AvatarBindingConstant* binding =
            anim::CreateAvatarBindingConstantOpt(Root(), avatar, test.scaledPath != nullptr ? &set : nullptr);
        ASSERT_EQ(binding->exposedTransforms.size(), binding->exposedTransformNeedsScale.size());
        for (size_t i = 0; i < binding->exposedTransforms.size(); ++i)
        {
            const Transform* t = binding->exposedTransforms[i].transform;
            const uint8_t expected = t == At("B") ? test.b : t == At("C") ? test.c : 0;
            EXPECT_EQ(expected, binding->exposedTransformNeedsScale[i]) << t->GetName();
        }
        anim::DestroyAvatarBindingConstant(binding);
    }
}

TEST_F(TransformHierarchyOptimizationTest, RestoringRebuildsEveryNodeAtTheDefaultPoseAndRebindsTheMesh)
{
    OptimizeTransformHierarchy(Root().GetGameObject(), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"C", "Skin"}), ChildNames(Root()));
    DeoptimizeTransformHierarchy(Root().GetGameObject());

    EXPECT_TRUE(m_Animator->GetHasTransformHierarchy());
    const char* paths[] = {"A", "A/B", "A/B/C", "D"};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(paths[i]);
        ASSERT_NE(nullptr, At(paths[i]));
        ExpectNear(m_World[i + 1], At(paths[i])->GetPosition());
    }
    EXPECT_NE(nullptr, At("A/B/C/Prop/Gem"));
    const dynamic_array<PPtr<Transform>>& bones = m_Skin->GetBones();
    ASSERT_EQ(4u, bones.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(At(paths[i]), static_cast<Transform*>(bones[i]));
    EXPECT_EQ(0, bones[3].GetInstanceID());
}

TEST_F(TransformHierarchyOptimizationTest, PruningKeepsNamedAndHumanBonesAndSkinnedMeshBonesWithTheirAncestors)
{
    const struct
    {
        bool describe, keepBones;
        std::vector<std::string> names;
        std::vector<std::string> rootChildren;
    } cases[] = {
        {false, false, {}, {"A", "Skin"}},     // the gem keeps C, B and A
        {false, true, {}, {"A", "D", "Skin"}}, // a bone of the skin
        {false, false, {"D"}, {"A", "D", "Skin"}},
        {true, false, {}, {"A", "D", "Skin"}}, // D is the root-motion bone
    };
    for (const auto& c : cases)
    {
        DestroyScene();
        MakeScene();
        HumanDescription description;
        description.m_RootMotionBoneName = "D";
        RemoveUnnecessaryTransforms(Root().GetGameObject(), c.describe ? &description : nullptr, c.names.data(),
                                    c.names.size(), c.keepBones);
        EXPECT_EQ(c.rootChildren, ChildNames(Root()));
        EXPECT_NE(nullptr, At("A/B/C/Prop/Gem"));
    }
}
// A bone whose parent path finds no transform once left the character for the scene's top.
TEST_F(TransformHierarchyOptimizationTest, RestoringABoneWhoseParentPathFindsNothingKeepsItUnderTheRoot)
{
    OptimizeTransformHierarchy(Root().GetGameObject(), nullptr, 0);
    // The table no longer names A: its node comes back without a name, so "A/B" finds no parent.
    std::map<uint32_t, core::string> names = m_Avatar->GetTOS();
    ASSERT_EQ(1u, names.erase(Hash("A")));
    m_Avatar->SetTOS(names);
    DeoptimizeTransformHierarchy(Root().GetGameObject());

    for (const char* name : {"B", "C"})
    {
        SCOPED_TRACE(name);
        Transform* bone = FindTransformWithName(&Root(), name);
        ASSERT_NE(nullptr, bone);
        EXPECT_EQ(&Root(), bone->GetParent());
    }
}

// A stored hierarchy may be as deep as it likes: the walk with one call per level overran a small
// stack. (Flattening runs on the main stack: re-parenting activates the moved subtree level by level.)
TEST_F(TransformHierarchyOptimizationTest, ADeepHierarchyIsWalkedAndFlattenedOnASmallStack)
{
    constexpr int kDepth = 4000;
    velkran::skeleton::Skeleton skeleton = velkran::skeleton::CreateSkeleton(TestConstantAllocator(), kDepth + 1, 0);
    Transform* root = CreateGameObject("Deep", "Transform", nullptr).QueryComponent<Transform>();
    Transform* parent = root;
    velkran::crc32 state;
    std::vector<Transform*> chain;
    for (int i = 1; i <= kDepth; ++i)
    {
        parent = CreateGameObject("n", "Transform", nullptr).QueryComponent<Transform>();
        parent->SetParent(i == 1 ? root : chain.back(), Transform::kWorldPositionStays);
        parent->SetLocalPosition(Vector3f(0.0f, 0.001f, 0.0f));
        chain.push_back(parent);
        state = AppendPathToHash(state, "n");
        skeleton.m_Node[size_t(i)].m_ParentId = i - 1;
        skeleton.m_ID[size_t(i)] = state.checksum();
    }
    // Not skeleton: a prop halfway down and the last node's child; each keeps its place.
    Transform* prop = CreateGameObject("Prop", "Transform", nullptr).QueryComponent<Transform>();
    prop->SetParent(chain[kDepth / 2], Transform::kWorldPositionStays);
    Transform* tip = CreateGameObject("Tip", "Transform", nullptr).QueryComponent<Transform>();
    tip->SetParent(chain.back(), Transform::kWorldPositionStays);
    const Vector3f lastWorld = chain.back()->GetPosition();

    std::vector<Transform*> nonSkeleton;
    ASSERT_TRUE(RunOnSmallStack([&] { GetNonSkeletonTransformsRecursive(skeleton, *root, *root, nonSkeleton); }));

    EXPECT_EQ((std::vector<Transform*>{tip, prop}), nonSkeleton);
    FlattenSkeletonTransformHierarchyRecurse(nonSkeleton, *root, *chain.front());
    EXPECT_EQ(kDepth, root->GetChildrenCount());
    EXPECT_EQ(chain[kDepth / 2], prop->GetParent());
    EXPECT_EQ(chain.back(), tip->GetParent());
    ExpectNear(lastWorld, chain.back()->GetPosition());
    DestroyObjectHighLevel(&root->GetGameObject());
}
} // namespace

namespace
{
// A bone that carries a second component survives optimising with nothing exposed; the bones that
// hold nothing but their transform go.
TEST_F(TransformHierarchyOptimizationTest, ABoneCarryingAColliderSurvivesOptimisingWithNothingExposed)
{
    ASSERT_NE(nullptr, AddComponent(m_T[2]->GetGameObject(), "BoxCollider"));
    OptimizeTransformHierarchy(Root().GetGameObject(), nullptr, 0);
    EXPECT_EQ((std::vector<std::string>{"B", "C", "Skin"}), ChildNames(Root()));
    ExpectNear(m_World[2], At("B")->GetPosition());
    EXPECT_EQ(nullptr, At("A"));
    EXPECT_EQ(nullptr, At("D"));
}
} // namespace

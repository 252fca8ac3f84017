// The animation module's published interface: set while the engine runs and withdrawn by its
// clean-up, the skeleton look-ups and the skin-matrix job over a humanoid Animator's transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/VelkranAnimation.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

void InitializeModule_Animation();
void CleanupModule_Animation();

namespace
{
class VelkranAnimationTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        m_Avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Avatar->SetName("Tall");
        m_Avatar->SetAsset(MakeTestHumanoidConstant(TallTestHumanoid()));
    }
    void TearDown() override
    {
        if (m_Root != nullptr)
            DestroyObjectHighLevel(m_Root);
        DestroySingleObject(m_Avatar);
        RuntimeStartupTest::TearDown();
    }
    // The humanoid's nodes as game objects at its reference pose, moved and turned, the Animator on node 0.
    Animator& NewHumanoid()
    {
        const std::vector<std::string>& names = TestHumanoidNodeNames();
        const std::vector<int>& parents = TestHumanoidParents();
        const auto& constant = *m_Avatar->GetAsset();
        for (size_t node = 0; node < names.size(); ++node)
        {
            Transform* t = CreateGameObject(names[node].c_str(), "Transform", nullptr).QueryComponent<Transform>();
            if (parents[node] >= 0)
                t->SetParent(m_Nodes[size_t(parents[node])]);
            const auto& at = constant.m_AvatarSkeletonPose.m_X[node].t;
            t->SetLocalPosition(Vector3f(at.x, at.y, at.z));
            m_Nodes.push_back(t);
        }
        m_Nodes[0]->SetLocalPosition(Vector3f(2.0f, 0.5f, -3.0f));
        m_Nodes[0]->SetLocalRotation(Quaternionf(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)));
        m_Root = &m_Nodes[0]->GetGameObject();
        auto* animator = static_cast<Animator*>(AddComponent(*m_Root, "Animator"));
        animator->SetAvatar(m_Avatar);
        return *animator;
    }
    Avatar* m_Avatar = nullptr;
    GameObject* m_Root = nullptr;
    std::vector<Transform*> m_Nodes;
};

struct NoBinding : IAnimationBinding
{
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const std::string&, bool, GenericBinding&) const override { return false; }
    int BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return -1; }
};

void CountEvent(void* receiver, int event)
{
    static_cast<std::vector<int>*>(receiver)->push_back(event);
}
} // namespace

TEST_F(VelkranAnimationTest, TheInterfaceAndTheSkinHookLiveBetweenTheModulesInitialisationAndCleanUp)
{
    ASSERT_NE(nullptr, dynamic_cast<VelkranAnimation*>(GetIAnimation()));
    EXPECT_EQ(&DoCalculateAnimatorSkinMatrices, gCalculateAnimatorSkinMatricesFunc);
    NoBinding binding;
    using TavloEngine::Animation::GenericAnimationBindingCache;
    GetIAnimation()->RegisterIAnimationBinding(23, 30, &binding);
    GetIAnimation()->RegisterIAnimationBinding(23, 31, &binding); // no such slot
    EXPECT_EQ(&binding, GenericAnimationBindingCache::Get().GetCustomBinding(30));
    EXPECT_EQ(std::make_pair(23, 30), GenericAnimationBindingCache::Get().GetCustomRegistrations().back());
    GenericAnimationBindingCache::Get().RegisterIAnimationBinding(23, 30, nullptr);

    CleanupModule_Animation();
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, gCalculateAnimatorSkinMatricesFunc);
    InitializeModule_Animation();
    EXPECT_NE(nullptr, dynamic_cast<VelkranAnimation*>(GetIAnimation()));
}

TEST_F(VelkranAnimationTest, PathHashesMapToTheAvatarsNodesAndAStrangerFailsWithTheAvatarsName)
{
    Animator& animator = NewHumanoid();
    const std::vector<uint32_t>& names = m_Avatar->GetAsset()->m_SkeletonNameIDArray;
    ASSERT_GT(names.size(), 3u);
    const uint32_t hashes[] = {names[3], names[0], names.back()};
    uint16_t indices[3] = {};
    ASSERT_TRUE(GetIAnimation()->PathHashesToIndices(animator, hashes, 3, indices));
    EXPECT_EQ(3, indices[0]);
    EXPECT_EQ(0, indices[1]);
    EXPECT_EQ(names.size() - 1, indices[2]);

    LogCapture log;
    // The scan stops at the first stranger, marked; the entry after it is left as it was.
    const uint32_t stranger[] = {names[1], 0x12345678u, names[2]};
    indices[2] = 77;
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(animator, stranger, 3, indices));
    EXPECT_EQ(1, indices[0]);
    EXPECT_EQ(0xFFFF, indices[1]);
    EXPECT_EQ(77, indices[2]);
    const std::string message = "The input bones do not match the skeleton of the Avatar(Tall).\nPlease check if the "
                                "Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                                "SkinnedMeshRenderer.\n";
    EXPECT_EQ(message, log.Text().substr(0, message.size()));
    EXPECT_EQ(1u, log.Count());
}

// Fault: node indices are 16 bits with 0xFFFF for "not found", so a skeleton of more nodes wrapped
// them and node 65,535 read as missing; such a skeleton is refused with the mismatch error.
TEST_F(VelkranAnimationTest, ASkeletonOfMoreNodesThanSixteenBitIndicesHoldIsRefused)
{
    Animator& animator = NewHumanoid();
    velkran::animation::AvatarConstant constant = *m_Avatar->GetAsset();
    std::vector<uint32_t>& names = constant.m_SkeletonNameIDArray;
    const uint32_t first = names[0];
    names.resize(70000);
    for (size_t i = 1; i < names.size(); ++i)
        names[i] = 0x40000000u + uint32_t(i);
    m_Avatar->SetAsset(constant);
    const uint32_t hashes[] = {first, names[65535]};
    uint16_t indices[2] = {};
    LogCapture log;
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(animator, hashes, 1, indices));
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(animator, hashes + 1, 1, indices));
    EXPECT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("The input bones do not match the skeleton of the Avatar(Tall)."))
        << log.Text();
}

TEST_F(VelkranAnimationTest, SkinMatricesAreTheBonesGlobalPosesUnderTheRootsInverseTimesTheBindPoses)
{
    Animator& animator = NewHumanoid();
    ASSERT_TRUE(animator.IsHuman());
    const uint16_t bones[] = {2, 5, 1};
    Matrix4x4f poses[3];
    CalculateSkinMatricesTask task;
    task.animator = &animator;
    task.bones = bones;
    task.rootIndex = 0;
    task.boneCount = 3;
    task.globalPosesOnly = true;
    task.output = poses;
    gCalculateAnimatorSkinMatricesFunc(&task);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_FLOAT_EQ(m_Nodes[bones[i]]->GetLocalToWorldMatrix()[k], poses[i][k]) << i << " " << k;

    Matrix4x4f skin[3];
    task.globalPosesOnly = false;
    task.output = skin;
    gCalculateAnimatorSkinMatricesFunc(&task);
    // Without bind poses: the bone in the root's space, where the root's own world place is undone.
    const Matrix4x4f inRoot = m_Nodes[0]->GetWorldToLocalMatrix() * m_Nodes[bones[1]]->GetLocalToWorldMatrix();
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(inRoot[k], skin[1][k], 1e-5f) << k;
}

TEST_F(VelkranAnimationTest, ReceiversHearOnceWhenTheAnimatorsBoundStateIsClearedAndCanLeave)
{
    Animator& animator = NewHumanoid();
    std::vector<int> heard, left;
    GetIAnimation()->SetAnimatorEventCallback(animator, &CountEvent, &heard, true);
    GetIAnimation()->SetAnimatorEventCallback(animator, &CountEvent, &heard, true);
    GetIAnimation()->SetAnimatorEventCallback(animator, &CountEvent, &left, true);
    GetIAnimation()->SetAnimatorEventCallback(animator, &CountEvent, &left, false);
    DestroyObjectHighLevel(m_Root);
    m_Root = nullptr;
    EXPECT_EQ(std::vector<int>{3}, heard);
    EXPECT_TRUE(left.empty());
}

// An Animator without an avatar has no skeleton: no indices and nothing said. Its skin job has no
// pose to read: identity matrices, and the error said once however many frames it runs.
TEST_F(VelkranAnimationTest, WithoutASkeletonNoIndicesAreServedAndTheSkinJobGivesIdentities)
{
    NewHumanoid();
    GameObject& plain = CreateGameObject("Plain", "Transform", nullptr);
    plain.QueryComponent<Transform>()->SetParent(m_Nodes[0]);
    auto* animator = static_cast<Animator*>(AddComponent(plain, "Animator"));
    LogCapture log;
    const uint32_t hash = m_Avatar->GetAsset()->m_SkeletonNameIDArray[0];
    uint16_t index = 5;
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(*animator, &hash, 1, &index));
    EXPECT_EQ(5, index);
    EXPECT_EQ(0u, log.Count()) << log.Text();

    const uint16_t bones[] = {0, 1};
    for (int frame = 0; frame < 3; ++frame)
    {
        Matrix4x4f skin[2];
        for (Matrix4x4f& m : skin)
            for (int k = 0; k < 16; ++k)
                m[k] = 9.0f;
        CalculateSkinMatricesTask task;
        task.animator = animator;
        task.bones = bones;
        task.boneCount = 2;
        task.output = skin;
        gCalculateAnimatorSkinMatricesFunc(&task);
        for (const Matrix4x4f& m : skin)
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(Matrix4x4f::identity[k], m[k]) << k;
    }
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ(0u, log.Text().find("no animated pose. thread failure.\n")) << log.Text();
}

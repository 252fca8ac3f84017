// The animation module's published interface: set while the engine runs and withdrawn by its
// clean-up, the skeleton look-ups and the skin-matrix job over an optimised Animator's skeleton pose,
// checked beside the same products in glm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Animation/VelkranAnimation.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

// These tests drive the animation module through the global interface pointer and the skin-matrix
// function pointer, the way code outside the module reaches it. A shared fixture builds a
// three-node skeleton (root 0, Hips 1, Spine 2), bakes it into an avatar and prepares an Animator
// whose bone transforms have been removed. Bone path hashes then go in, node indices come out, and
// those indices are what the skin job takes to pick its poses. Sentinel values put in the output
// arrays beforehand show which entries a call wrote, and a log capture counts what it said. The
// fixture owns the avatar and the latest root object, so a test that destroys the root itself must
// also clear the pointer.
void InitializeModule_Animation();
void CleanupModule_Animation();

namespace
{
// The hash covers the whole path below the root, without the terminating zero, so "Hips/Spine" and
// "Spine" give different identifiers.
uint32_t BonePathHash(const char* path)
{
    return CRC32(path, std::strlen(path));
}

// Local places of "Hips" (under the root) and "Hips/Spine": the hips scaled unevenly, so that the
// turned spine's global matrix has shear that only the matrix product keeps.
struct Local
{
    Vector3f t;
    Quaternionf q;
    Vector3f s;
};
// Quaternions are given as x, y, z, w from half angles: sin(0.25) and cos(0.25) in z and w turn
// the hips by 0.5 radians about z. The spine's -0.2 turns it by -0.4 radians about x.
const Local kHipsPose{Vector3f(0.0f, 1.0f, 0.2f), Quaternionf(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)),
                      Vector3f(1.0f, 1.5f, 0.8f)};
const Local kSpinePose{Vector3f(0.3f, 0.5f, 0.0f), Quaternionf(std::sin(-0.2f), 0.0f, 0.0f, std::cos(-0.2f)),
                       Vector3f(1.0f, 1.0f, 1.0f)};

// Scale is applied first, then rotation, then translation. The glm quaternion constructor takes w
// first while Quaternionf takes it last, hence the reordered arguments.
glm::mat4 Trs(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(t.x, t.y, t.z)) * glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(s.x, s.y, s.z));
}

glm::mat4 Glm(const Matrix4x4f& m)
{
    // The bytes are copied unchanged, which is right only while both types hold sixteen floats
    // column by column.
    glm::mat4 r;
    std::memcpy(&r[0][0], m.m_Data, sizeof(m.m_Data));
    return r;
}

void ExpectMatrixNear(const glm::mat4& expected, const Matrix4x4f& actual, const char* what)
{
    // glm indexes by column and then row, while Get takes row and then column, so the two indices
    // swap places between the sides.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(expected[c][r], actual.Get(r, c), 1e-5f) << what << " row " << r << " column " << c;
}

class VelkranAnimationTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
        m_Avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The name matters: the mismatch error quotes it as "Avatar(Tall)", and two tests compare
        // that text.
        m_Avatar->SetName("Tall");
    }
    void TearDown() override
    {
        // Null here means that no scene was built or that the test already destroyed it. The
        // Animator on the root refers to the avatar, so the root goes first.
        if (m_Root != nullptr)
            DestroyObjectHighLevel(m_Root);
        DestroySingleObject(m_Avatar);
        RuntimeStartupTest::TearDown();
    }
    // "Root" holding "Hips" holding "Spine", a generic avatar made of it, then its hierarchy optimised
    // away: only the Animator's skeleton is left of the bones.
    Animator& NewOptimised(bool optimise = true)
    {
        Transform* root = CreateGameObject("Root", "Transform", nullptr).QueryComponent<Transform>();
        Transform* hips = CreateGameObject("Hips", "Transform", nullptr).QueryComponent<Transform>();
        Transform* spine = CreateGameObject("Spine", "Transform", nullptr).QueryComponent<Transform>();
        hips->SetParent(root);
        spine->SetParent(hips);
        // The poses must be set before the avatar is built, because the skeleton's default pose is
        // taken from these transforms and the skin tests compare against the same constants.
        hips->SetLocalTRS(kHipsPose.t, kHipsPose.q, kHipsPose.s);
        spine->SetLocalTRS(kSpinePose.t, kSpinePose.q, kSpinePose.s);
        // Only the latest root is remembered and the one avatar is rebuilt in place, so a test
        // that calls this twice must destroy the first root in between.
        m_Root = &root->GetGameObject();
        AvatarBuilder::Options generic;
        generic.avatarType = AvatarBuilder::kGeneric;
        EXPECT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *m_Root, HumanDescription(), generic));
        auto* animator = static_cast<Animator*>(AddComponent(*m_Root, "Animator"));
        animator->SetAvatar(m_Avatar);
        // Nothing is exposed and both bones hold only a transform, so neither Hips nor Spine
        // survives as an object.
        if (optimise)
            OptimizeTransformHierarchy(*m_Root, nullptr, 0);
        EXPECT_EQ(!optimise, animator->GetHasTransformHierarchy());
        // Preparing comes after the choice of hierarchy, so that the Animator is bound in the
        // state the test will use.
        EXPECT_TRUE(animator->Prepare());
        return *animator;
    }
    Avatar* m_Avatar = nullptr;
    GameObject* m_Root = nullptr;
};

// An inert binding: the test looks only at its address, so each member returns a neutral or
// failing value.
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
    // The receiver must be a vector of int, since the cast from void pointer cannot check it.
    // Keeping the event numbers in order lets a test check both how often and with what it was
    // called.
    static_cast<std::vector<int>*>(receiver)->push_back(event);
}
} // namespace

TEST_F(VelkranAnimationTest, TheInterfaceAndTheSkinHookLiveBetweenTheModulesInitialisationAndCleanUp)
{
    // The cast fails both when nothing is published and when the published object is of another
    // type.
    ASSERT_NE(nullptr, dynamic_cast<VelkranAnimation*>(GetIAnimation()));
    EXPECT_EQ(&DoCalculateAnimatorSkinMatrices, gCalculateAnimatorSkinMatricesFunc);
    NoBinding binding;
    using TavloEngine::Animation::GenericAnimationBindingCache;
    GetIAnimation()->RegisterIAnimationBinding(23, 30, &binding);
    GetIAnimation()->RegisterIAnimationBinding(23, 31, &binding); // no such slot
    EXPECT_EQ(&binding, GenericAnimationBindingCache::Get().GetCustomBinding(30));
    // The last record is still the pair with 30, which shows that the call with 31 before it added
    // nothing.
    EXPECT_EQ(std::make_pair(23, 30), GenericAnimationBindingCache::Get().GetCustomRegistrations().back());
    // The binding is a local that ends with this test while the cache lives on, so the slot is
    // given null before leaving.
    GenericAnimationBindingCache::Get().RegisterIAnimationBinding(23, 30, nullptr);

    CleanupModule_Animation();
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, gCalculateAnimatorSkinMatricesFunc);
    // The module is set up again because the tear-down and later tests in the same process expect
    // it to be running.
    InitializeModule_Animation();
    EXPECT_NE(nullptr, dynamic_cast<VelkranAnimation*>(GetIAnimation()));
}

// Bone paths name nodes as the avatar skeleton's identifiers do (paths, not names: "Spine" alone is
// no node). A transform hierarchy serves no indices and says nothing.
// The module's eight classes come from its own registration, with their stored-form identifiers.
TEST_F(VelkranAnimationTest, TheModuleRegistersItsEightClasses)
{
    const struct
    {
        const char* name;
        int id;
        bool abstract;
    } classes[] = {
        {"Animation", 111, false},
        {"AnimationClip", 74, false},
        {"RuntimeAnimatorController", 93, true},
        {"AnimatorController", 91, false},
        {"Animator", 95, false},
        {"Avatar", 90, false},
        {"Motion", 207, true},
        {"AnimatorOverrideController", 221, false},
    };
    for (const auto& c : classes)
    {
        // Looking up by identifier and then comparing the name also catches two classes whose
        // identifiers were swapped.
        const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(c.id);
        ASSERT_NE(nullptr, type) << c.name;
        EXPECT_STREQ(c.name, type->GetName());
        EXPECT_EQ(c.abstract, type->IsAbstract()) << c.name;
    }
    EXPECT_TRUE(Tavlo::Type::FindTypeByName("AnimatorOverrideController")
                    ->IsDerivedFrom(Tavlo::Type::FindTypeByName("RuntimeAnimatorController")));
}

TEST_F(VelkranAnimationTest, PathHashesMapToTheSkeletonsNodesAndAStrangerFailsWithTheAvatarsName)
{
    LogCapture log;
    Animator& hierarchy = NewOptimised(false);
    // The order differs from the node order on purpose: the expected answer 2, 0, 1 cannot come
    // from merely counting up. The 0 is the root's identifier.
    const uint32_t hashes[] = {BonePathHash("Hips/Spine"), 0u, BonePathHash("Hips")};
    // The nines mark entries that no call has written, so a refusal can be seen to leave the
    // output alone.
    uint16_t indices[3] = {9, 9, 9};
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(hierarchy, hashes, 3, indices));
    EXPECT_EQ(9, indices[0]);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // The second scene would overwrite the pointer to this root, leaving it without an owner, so
    // it is destroyed first.
    DestroyObjectHighLevel(m_Root);
    m_Root = nullptr;

    Animator& animator = NewOptimised();
    // A count of zero succeeds, as there is no bone that could fail to match.
    EXPECT_TRUE(GetIAnimation()->PathHashesToIndices(animator, hashes, 0, indices));
    ASSERT_TRUE(GetIAnimation()->PathHashesToIndices(animator, hashes, 3, indices));
    EXPECT_EQ(2, indices[0]);
    EXPECT_EQ(0, indices[1]);
    EXPECT_EQ(1, indices[2]);
    EXPECT_EQ(0u, log.Count()) << log.Text();

    // The scan stops at the first stranger, marked; the entry after it is left as it was.
    const uint32_t stranger[] = {BonePathHash("Hips"), BonePathHash("Spine"), BonePathHash("Hips/Spine")};
    indices[2] = 77;
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(animator, stranger, 3, indices));
    EXPECT_EQ(1, indices[0]);
    // The unmatched entry gets 0xFFFF, the value that stands for "not found", while the match
    // before it keeps its index.
    EXPECT_EQ(0xFFFF, indices[1]);
    EXPECT_EQ(77, indices[2]);
    const std::string message = "The input bones do not match the skeleton of the Avatar(Tall).\nPlease check if the "
                                "Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                                "SkinnedMeshRenderer.\n";
    // Only the beginning is compared, since the captured text may go on after the message.
    EXPECT_EQ(message, log.Text().substr(0, message.size()));
    // The capture has been open since the start of the test, so this single entry also covers the
    // earlier calls.
    EXPECT_EQ(1u, log.Count());
}

// Fault: node indices are 16 bits with 0xFFFF for "not found", so a skeleton of more nodes wrapped
// them and node 65,535 read as missing; such a skeleton is refused with the mismatch error.
TEST_F(VelkranAnimationTest, ASkeletonOfMoreNodesThanSixteenBitIndicesHoldIsRefused)
{
    Animator& animator = NewOptimised();
    velkran::animation::AvatarConstant constant = *m_Avatar->GetAsset();
    velkran::skeleton::Skeleton& skeleton = constant.m_AvatarSkeleton;
    // Taken before the arrays are resized, so that the three real nodes can be put back into the
    // larger ones.
    const velkran::skeleton::Skeleton kept = skeleton;
    // With 0xFFFF reserved, the highest usable index is 65,534; 70,000 nodes go well past that and
    // past the 65,536 values of 16 bits.
    skeleton.m_Node.Resize(TestConstantAllocator(), 70000);
    skeleton.m_ID.Resize(TestConstantAllocator(), 70000);
    for (size_t i = 0; i < kept.Count(); ++i)
    {
        skeleton.m_Node[i] = kept.m_Node[i];
        skeleton.m_ID[i] = kept.m_ID[i];
    }
    for (size_t i = 3; i < skeleton.m_ID.size(); ++i)
    {
        // Each filler node hangs directly under the root with an identifier of its own; node
        // 65,535, for instance, gets 0x4000FFFF.
        skeleton.m_ID[i] = 0x40000000u + uint32_t(i);
        skeleton.m_Node[i].m_ParentId = 0;
    }
    m_Avatar->SetAsset(constant);
    ASSERT_EQ(70000u, m_Avatar->GetAsset()->m_AvatarSkeleton.Count());
    // Hips is node 1, whose index would fit. Its refusal shows that the size of the skeleton
    // decides, not the bone asked for.
    const uint32_t hashes[] = {BonePathHash("Hips"), skeleton.m_ID[65535]};
    uint16_t indices[2] = {};
    LogCapture log;
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(animator, hashes, 1, indices));
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(animator, hashes + 1, 1, indices));
    EXPECT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("The input bones do not match the skeleton of the Avatar(Tall)."))
        << log.Text();
}

// Skin matrix = inverse(root's translation and rotation) × bone's global matrix × bind pose, beside
// the same products in glm: at the identity root it is M × B; a root turned 90 degrees about y and
// moved, bones and all, gives the same matrices; a bone as root undoes its place but not its scale.
TEST_F(VelkranAnimationTest, SkinMatricesAreTheBonesGlobalPosesUnderTheRootsInverseTimesTheBindPoses)
{
    Animator& animator = NewOptimised();
    uint16_t bones[3];
    // The output follows this order, so bones becomes 2, 1, 0 and the expected matrices below are
    // listed as spine, hips, root.
    const uint32_t hashes[] = {BonePathHash("Hips/Spine"), BonePathHash("Hips"), 0u};
    ASSERT_TRUE(GetIAnimation()->PathHashesToIndices(animator, hashes, 3, bones));
    const glm::mat4 hips = Trs(kHipsPose.t, kHipsPose.q, kHipsPose.s);
    const glm::mat4 global[] = {hips * Trs(kSpinePose.t, kSpinePose.q, kSpinePose.s), hips, glm::mat4(1.0f)};

    SharedMeshData* data = TAVLO_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
    for (int i = 0; i < 3; ++i)
    {
        Matrix4x4f bind;
        // With k / 4 as column and k % 4 as row, the diagonal is 1 and the rest varies by bone: k
        // = 6 gives 0.2 - 0.05 = 0.15 for the first bone and 0.4 - 0.05 = 0.35 for the second. A
        // bind pose used for the wrong bone therefore shows.
        for (int k = 0; k < 16; ++k)
            bind[k] = k % 5 == 0 ? 1.0f : 0.1f * float(i + 1) * float(k % 4) - 0.05f * float(k / 4);
        // Clearing the bottom row of the first three columns, with the 1 left in the corner, keeps
        // the matrix affine.
        bind.Get(3, 0) = bind.Get(3, 1) = bind.Get(3, 2) = 0.0f;
        data->m_Skinning.m_BindPose.push_back(bind);
    }
    CalculateSkinMatricesTask task;
    task.animator = &animator;
    task.bones = bones;
    task.boneCount = 3;
    task.meshData = data;
    const struct
    {
        const char* what;
        Vector3f at;
        Quaternionf turn;
    } roots[] = {
        {"identity root", Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity()},
        {"turned and moved", Vector3f(4.0f, -1.0f, 2.5f), Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f))}};
    for (const auto& root : roots)
    {
        animator.SetAvatarPosition(root.at);
        animator.SetAvatarRotation(root.turn);
        Matrix4x4f skin[3];
        task.output = skin;
        gCalculateAnimatorSkinMatricesFunc(&task);
        // The expected value does not mention the root: its inverse cancels the placement that the
        // bones' global poses carry, so both cases share one answer.
        for (int i = 0; i < 3; ++i)
            ExpectMatrixNear(global[i] * Glm(data->m_Skinning.m_BindPose[size_t(i)]), skin[i], root.what);

        Matrix4x4f poses[3];
        task.output = poses;
        // In this mode neither the root's inverse nor the bind pose enters the result, although
        // the task still holds the mesh data.
        task.globalPosesOnly = true;
        gCalculateAnimatorSkinMatricesFunc(&task);
        // The task is reused for the next root and for the last part, which both need full skin
        // matrices again.
        task.globalPosesOnly = false;
        const glm::mat4 place = Trs(root.at, root.turn, Vector3f(1.0f, 1.0f, 1.0f));
        for (int i = 0; i < 3; ++i)
            ExpectMatrixNear(place * global[i], poses[i], "global poses alone");
    }

    // The hips as root: their translation and rotation undone, their scale kept.
    animator.SetAvatarPosition(Vector3f(0.0f, 0.0f, 0.0f));
    animator.SetAvatarRotation(Quaternionf::identity());
    task.rootIndex = bones[1];
    // Without mesh data there is no bind pose to multiply by, so the expected product has just two
    // factors.
    task.meshData = nullptr;
    Matrix4x4f skin[3];
    task.output = skin;
    gCalculateAnimatorSkinMatricesFunc(&task);
    // The scale is left out of the matrix being inverted. For the hips themselves the result is
    // then their scale alone, a diagonal of 1, 1.5, 0.8, rather than the identity.
    const glm::mat4 inverseHips = glm::inverse(Trs(kHipsPose.t, kHipsPose.q, Vector3f(1.0f, 1.0f, 1.0f)));
    for (int i = 0; i < 3; ++i)
        ExpectMatrixNear(inverseHips * global[i], skin[i], "the hips as root");
    data->Release();
}

TEST_F(VelkranAnimationTest, ReceiversHearOnceWhenTheAnimatorsBoundStateIsClearedAndCanLeave)
{
    Animator& animator = NewOptimised();
    std::vector<int> heard, left;
    // The same function and receiver are registered twice, yet the receiver must be called once.
    // The function is shared with the other vector, so the receiver is what tells the
    // registrations apart.
    GetIAnimation()->SetAnimatorEventCallback(animator, &CountEvent, &heard, true);
    GetIAnimation()->SetAnimatorEventCallback(animator, &CountEvent, &heard, true);
    GetIAnimation()->SetAnimatorEventCallback(animator, &CountEvent, &left, true);
    GetIAnimation()->SetAnimatorEventCallback(animator, &CountEvent, &left, false);
    // Destroying the object clears the Animator's bound state and sends the event while both
    // vectors are still alive.
    DestroyObjectHighLevel(m_Root);
    m_Root = nullptr;
    EXPECT_EQ(std::vector<int>{3}, heard);
    EXPECT_TRUE(left.empty());
}

// An Animator without an avatar has no skeleton: no indices and nothing said. Its skin job has no
// pose to read: identity matrices, and the error said once however many frames it runs.
TEST_F(VelkranAnimationTest, WithoutASkeletonNoIndicesAreServedAndTheSkinJobGivesIdentities)
{
    // Called for its root alone: the plain object becomes a child of it, so the tear-down destroys
    // both.
    NewOptimised();
    GameObject& plain = CreateGameObject("Plain", "Transform", nullptr);
    plain.QueryComponent<Transform>()->SetParent(m_Root->QueryComponent<Transform>());
    auto* animator = static_cast<Animator*>(AddComponent(plain, "Animator"));
    // Set by hand so that the refusal comes from the missing skeleton and not from the case of a
    // transform hierarchy, tested above.
    animator->SetHasTransformHierarchy(false);
    LogCapture log;
    const uint32_t hash = BonePathHash("Hips");
    uint16_t index = 5;
    EXPECT_FALSE(GetIAnimation()->PathHashesToIndices(*animator, &hash, 1, &index));
    EXPECT_EQ(5, index);
    EXPECT_EQ(0u, log.Count()) << log.Text();

    const uint16_t bones[] = {0, 1};
    for (int frame = 0; frame < 3; ++frame)
    {
        // A fresh array is filled with nines on each pass, so identities must be written every
        // time, also on the passes where the error is no longer logged.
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
    // This compares a position, not a count: the message must stand at the very start of the
    // captured text.
    EXPECT_EQ(0u, log.Text().find("no animated pose. thread failure.\n")) << log.Text();
}

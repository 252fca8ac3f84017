// Path hashes computed while walking down, skeleton matching by path and by bone name, the avatar
// root below an animator (exact copy, a tie, no children, a flattened hierarchy, a chain deeper than
// a small stack could recurse), and posing a hierarchy with one clip without an animator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "Runtime/Animation/AnimationBlending.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationUtility.h"
#include "Runtime/Animation/Velkran/Skeleton.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SmallStack.h"

namespace AnimationUtilityTests
{
namespace vs = velkran::skeleton;

uint32_t PathCrc(const char* text)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

class AnimationUtilityTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        RuntimeStartupTest::TearDown();
    }
    Transform* Make(const char* name, Transform* parent)
    {
        Transform* t = CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>();
        if (parent != nullptr)
            t->SetParent(parent);
        else
            m_Roots.push_back(&t->GetGameObject());
        return t;
    }
    // Hips with Spine and LegL, below parent.
    Transform* MakeBody(Transform* parent)
    {
        Transform* hips = Make("Hips", parent);
        Make("Spine", hips);
        Make("LegL", hips);
        return hips;
    }
    // Root, Hips, Hips/Spine, Hips/LegL; name identifiers of each node's own name.
    static vs::Skeleton BodySkeleton(std::vector<uint32_t>& names)
    {
        vs::Skeleton skeleton = vs::CreateSkeleton(TestConstantAllocator(), 4, 0);
        const char* paths[] = {"", "Hips", "Hips/Spine", "Hips/LegL"};
        const char* own[] = {"Root", "Hips", "Spine", "LegL"};
        const int parents[] = {-1, 0, 1, 1};
        names.clear();
        for (int i = 0; i < 4; ++i)
        {
            skeleton.m_Node[size_t(i)].m_ParentId = parents[i];
            skeleton.m_ID[size_t(i)] = PathCrc(paths[i]);
            names.push_back(PathCrc(own[i]));
        }
        return skeleton;
    }
    AnimationClip& NewClip()
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetLegacy(true);
        m_Clips.push_back(clip);
        return *clip;
    }

    std::vector<GameObject*> m_Roots;
    std::vector<AnimationClip*> m_Clips;
};

TEST_F(AnimationUtilityTest, PathsHashIncrementallyAsTheirWholeText)
{
    const velkran::crc32 empty;
    EXPECT_EQ(empty.checksum(), 0u);
    const velkran::crc32 hips = AppendPathToHash(empty, "Hips");
    EXPECT_EQ(hips.checksum(), PathCrc("Hips"));
    EXPECT_EQ(AppendPathToHash(hips, "Spine").checksum(), PathCrc("Hips/Spine"));
    EXPECT_EQ(AppendPathToHash(AppendPathToHash(hips, "Spine"), "Neck").checksum(), PathCrc("Hips/Spine/Neck"));
}

TEST_F(AnimationUtilityTest, AChildIsFoundByItsPathHashFromAnyStartAndItsStateWritten)
{
    Transform* root = Make("Root", nullptr);
    Transform* hips = MakeBody(root);
    const velkran::crc32 hipsState = AppendPathToHash(velkran::crc32(), "Hips");
    for (int start : {0, 1, 2, 7, -3})
    {
        velkran::crc32 out;
        Transform* found = FindChildWithID(hips, hipsState, PathCrc("Hips/LegL"), out, start);
        ASSERT_NE(found, nullptr) << start;
        EXPECT_STREQ(found->GetGameObject().GetName(), "LegL");
        EXPECT_EQ(out.checksum(), PathCrc("Hips/LegL"));
    }
    velkran::crc32 untouched(7);
    EXPECT_EQ(FindChildWithID(hips, hipsState, PathCrc("Hips/Arm"), untouched, 0), nullptr);
    EXPECT_EQ(untouched.state, 7u);
    EXPECT_EQ(FindChildWithID(&hips->GetChild(0), hipsState, PathCrc("Hips/Spine"), untouched, 0), nullptr);
}

TEST_F(AnimationUtilityTest, TheAvatarRootIsTheBestMatchBelowTheSearchRootFirstOnATie)
{
    std::vector<uint32_t> names;
    const vs::Skeleton skeleton = BodySkeleton(names);

    // An exact copy below "Armature", a partial one (Hips, Spine) beside it first.
    Transform* character = Make("Character", nullptr);
    Transform* partial = Make("Partial", character);
    Make("Spine", Make("Hips", partial));
    Transform* armature = Make("Armature", character);
    MakeBody(armature);
    EXPECT_EQ(HiearchyMatches(armature, &skeleton, 0, velkran::crc32()), 3);
    EXPECT_EQ(HiearchyMatches(partial, &skeleton, 0, velkran::crc32()), 2);
    EXPECT_EQ(HiearchyMatches(character, &skeleton, 0, velkran::crc32()), 0);
    EXPECT_EQ(FindAvatarRoot(&skeleton, names, *character, true), armature);

    // Children in another order than the skeleton's still match.
    Transform* reversed = Make("Reversed", nullptr);
    Transform* hips = Make("Hips", reversed);
    Make("LegL", hips);
    Make("Spine", hips);
    EXPECT_EQ(HiearchyMatches(reversed, &skeleton, 0, velkran::crc32()), 3);

    // Two exact copies: the first in depth-first order.
    Transform* twins = Make("Twins", nullptr);
    Transform* first = Make("A", twins);
    MakeBody(first);
    MakeBody(Make("B", twins));
    EXPECT_EQ(FindAvatarRoot(&skeleton, names, *twins, true), first);

    // Nothing below the search root: no match.
    Transform* lone = Make("Lone", nullptr);
    EXPECT_EQ(HiearchyMatches(lone, &skeleton, 0, velkran::crc32()), 0);
    EXPECT_EQ(FindAvatarRoot(&skeleton, names, *lone, true), nullptr);
}

TEST_F(AnimationUtilityTest, AFlattenedHierarchyMatchesByBoneNamesOncePerMatchingNode)
{
    std::vector<uint32_t> names;
    vs::Skeleton skeleton = BodySkeleton(names);
    // A second node named Spine (under LegL): a child named Spine counts for both.
    skeleton.m_Node.PushBack(TestConstantAllocator(), vs::Node{3, -1});
    skeleton.m_ID.PushBack(TestConstantAllocator(), PathCrc("Hips/LegL/Spine"));
    names.push_back(PathCrc("Spine"));

    Transform* character = Make("Character", nullptr);
    Transform* flat = Make("Flat", character);
    Make("Hips", flat);
    Make("Spine", flat);
    Make("Sword", flat);
    EXPECT_EQ(HiearchyMatchesOpt(flat, &skeleton, names), 3);
    EXPECT_EQ(HiearchyMatchesOpt(&flat->GetChild(0), &skeleton, names), 0);
    EXPECT_EQ(FindAvatarRoot(&skeleton, names, *character, false), flat);
    // By path the same transforms match only Hips.
    EXPECT_EQ(FindAvatarRoot(&skeleton, names, *character, true), flat);
    EXPECT_EQ(HiearchyMatches(flat, &skeleton, 0, velkran::crc32()), 1);
}

TEST_F(AnimationUtilityTest, AChainDeeperThanASmallStackCouldRecurseMatchesWhole)
{
    constexpr int kDepth = 4000;
    vs::Skeleton skeleton = vs::CreateSkeleton(TestConstantAllocator(), kDepth + 1, 0);
    Transform* root = Make("Root", nullptr);
    Transform* parent = root;
    velkran::crc32 state;
    for (int i = 1; i <= kDepth; ++i)
    {
        parent = Make("n", parent);
        state = AppendPathToHash(state, "n");
        skeleton.m_Node[size_t(i)].m_ParentId = i - 1;
        skeleton.m_ID[size_t(i)] = state.checksum();
    }
    // 64 KiB of stack: a call per level would need far more.
    int result = -1;
    ASSERT_TRUE(RunOnSmallStack([&] { result = HiearchyMatches(root, &skeleton, 0, velkran::crc32()); }));
    EXPECT_EQ(result, kDepth);

    // A parent index at or past its own node is no parent: the walk ends.
    skeleton.m_Node[5].m_ParentId = 5;
    skeleton.m_Node[6].m_ParentId = 9;
    EXPECT_EQ(HiearchyMatches(root, &skeleton, 0, velkran::crc32()), 4);
}

TEST_F(AnimationUtilityTest, SamplingWithoutAnAnimatorPosesTheHierarchyInTheCurvesOrder)
{
    Transform* root = Make("Root", nullptr);
    Transform* arm = Make("Arm", root);
    Transform* hand = Make("Hand", arm);
    arm->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 1.0f, 0.0f)));

    AnimationClip& clip = NewClip();
    AnimationCurveQuat zero;
    zero.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    zero.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    clip.AddQuaternionCurve(zero, "Arm");
    AnimationCurveVec3 position;
    position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2.0f, 0.0f, 0.0f)));
    clip.AddPositionCurve(position, "Arm");
    // A quaternion and then an Euler curve on the hand: the Euler one is applied last.
    AnimationCurveQuat turned;
    turned.AddKey(KeyframeTpl<Quaternionf>(0.0f, EulerToQuaternion(Vector3f(1.0f, 0.0f, 0.0f))));
    clip.AddQuaternionCurve(turned, "Arm/Hand");
    AnimationCurveVec3 euler;
    euler.SetRotationOrder(math::kOrderXYZ);
    euler.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(30.0f, 40.0f, 50.0f)));
    clip.AddEulerCurve(euler, "Arm/Hand");
    AnimationCurveVec3 scale;
    scale.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(3.0f, 3.0f, 3.0f)));
    clip.AddScaleCurve(scale, "Arm/Hand");
    // Keys but no path to bind, and a path but no keys: skipped.
    clip.AddPositionCurve(position, "Leg");
    clip.AddScaleCurve(AnimationCurveVec3(), "Arm");

    SampleAnimation(root->GetGameObject(), clip, 0.5f, 0);

    const Quaternionf armRotation = arm->GetLocalRotation();
    EXPECT_EQ(armRotation.x, 0.0f);
    EXPECT_EQ(armRotation.y, 0.0f);
    EXPECT_EQ(armRotation.z, 0.0f);
    EXPECT_EQ(armRotation.w, 1.0f);
    EXPECT_FLOAT_EQ(arm->GetLocalPosition().x, 1.0f);
    EXPECT_EQ(arm->GetLocalScale().x, 1.0f);
    uint32_t bits = 0;
    const float degrees = 0.0174532942f;
    std::memcpy(&bits, &degrees, sizeof(bits));
    EXPECT_EQ(bits, 0x3C8EFA36u);
    const Quaternionf expected = EulerToQuaternion(Vector3f(30.0f, 40.0f, 50.0f) * 0.0174532942f, math::kOrderXYZ);
    const Quaternionf handRotation = hand->GetLocalRotation();
    EXPECT_EQ(handRotation.x, expected.x);
    EXPECT_EQ(handRotation.y, expected.y);
    EXPECT_EQ(handRotation.z, expected.z);
    EXPECT_EQ(handRotation.w, expected.w);
    EXPECT_EQ(hand->GetLocalScale().y, 3.0f);
    // The world pose follows the change (the dispatch queued the hierarchy).
    EXPECT_FLOAT_EQ(hand->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(hand->GetWorldScaleLossy().z, 3.0f);
}
} // namespace AnimationUtilityTests

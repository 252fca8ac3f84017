// Avatars built at run time from game objects: the builder's refusals (each check with its exact
// text, the avatar left alone), generic avatars and their root-motion chain, humanoids of a figure
// with a prop and extra end bones (bones reached through an Animator, limits, hands, a duplicated
// hips name, the T-pose check), an Animator playing a humanoid clip on the built avatar, and the
// pose handler reading and writing the figure's pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <eigen3/Eigen/Geometry>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/HumanPoseHandler.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/DirectorFrameClock.h"
#include "Runtime/Animation/TransformHierarchyOptimization.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Animation/Velkran/HumanBody.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace AvatarBuilderTests
{
namespace va = velkran::animation;
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

// The figure: "Figure" (the built object) holds a prop and "Armature", under which a humanoid in a
// T pose (left along -x) stands; transforms are named "b" + the human bone they play; "HeadTop" and
// "LeftIndexEnd" are end bones no human bone maps, "Sword" (with a child) a prop.
struct Joint
{
    const char* name;
    // Must stand earlier in the table than its children: NewFigure looks the parent up among the
    // transforms already made. A null parent marks the root.
    const char* parent;
    // Offset from the parent, in the parent's space. Summed down the table the hips stand at
    // height 1 and the chest at 1 + 0.1 + 0.15 = 1.25.
    float x, y, z;
    const char* human; // nullptr: no human bone
};
// The order is depth first, parents before children, and tests lean on it: entry 6 is bHead, and
// the humanoid test reads avatar node 6 as the head. The left index is the only finger, so a built
// human has a left hand and no right one. Inserting an entry shifts every later index, and
// m_Figure runs parallel to this table.
const Joint kFigure[] = {{"Figure", nullptr, 0, 0, 0, nullptr},
                         {"Armature", "Figure", 0, 0, 0, nullptr},
                         {"bHips", "Armature", 0, 1, 0, "Hips"},
                         {"bSpine", "bHips", 0, 0.1f, 0, "Spine"},
                         {"bChest", "bSpine", 0, 0.15f, 0, "Chest"},
                         {"bNeck", "bChest", 0, 0.2f, 0, "Neck"},
                         {"bHead", "bNeck", 0, 0.1f, 0, "Head"},
                         {"HeadTop", "bHead", 0, 0.15f, 0, nullptr},
                         {"bLeftShoulder", "bChest", -0.05f, 0.15f, 0, "LeftShoulder"},
                         {"bLeftUpperArm", "bLeftShoulder", -0.1f, 0, 0, "LeftUpperArm"},
                         {"bLeftLowerArm", "bLeftUpperArm", -0.25f, 0, 0, "LeftLowerArm"},
                         {"bLeftHand", "bLeftLowerArm", -0.25f, 0, 0, "LeftHand"},
                         {"bLeftIndex1", "bLeftHand", -0.08f, 0, 0, "Left Index Proximal"},
                         {"bLeftIndex2", "bLeftIndex1", -0.03f, 0, 0, "Left Index Intermediate"},
                         {"bLeftIndex3", "bLeftIndex2", -0.02f, 0, 0, "Left Index Distal"},
                         {"LeftIndexEnd", "bLeftIndex3", -0.02f, 0, 0, nullptr},
                         {"bRightShoulder", "bChest", 0.05f, 0.15f, 0, "RightShoulder"},
                         {"bRightUpperArm", "bRightShoulder", 0.1f, 0, 0, "RightUpperArm"},
                         {"bRightLowerArm", "bRightUpperArm", 0.25f, 0, 0, "RightLowerArm"},
                         {"bRightHand", "bRightLowerArm", 0.25f, 0, 0, "RightHand"},
                         {"bLeftUpperLeg", "bHips", -0.1f, -0.05f, 0, "LeftUpperLeg"},
                         {"bLeftLowerLeg", "bLeftUpperLeg", 0, -0.45f, 0, "LeftLowerLeg"},
                         {"bLeftFoot", "bLeftLowerLeg", 0, -0.45f, 0, "LeftFoot"},
                         {"bLeftToes", "bLeftFoot", 0, -0.05f, 0.1f, "LeftToes"},
                         {"bRightUpperLeg", "bHips", 0.1f, -0.05f, 0, "RightUpperLeg"},
                         {"bRightLowerLeg", "bRightUpperLeg", 0, -0.45f, 0, "RightLowerLeg"},
                         {"bRightFoot", "bRightLowerLeg", 0, -0.45f, 0, "RightFoot"},
                         {"bRightToes", "bRightFoot", 0, -0.05f, 0.1f, "RightToes"},
                         {"Sword", "Figure", 0.4f, 0.9f, 0.2f, nullptr},
                         {"Blade", "Sword", 0, 0.5f, 0, nullptr}};

const HumanBone* FindBone(const HumanDescription& d, const char* human)
{
    for (const HumanBone& b : d.m_Human)
        if (b.m_HumanName == human)
            return &b;
    return nullptr;
}

// The human bone number (0-53) of a human bone name, -1 for none.
int BoneNumber(const char* human)
{
    // Body bones are tried first and keep their own number; a finger bone's number is its index
    // within the hand plus the start of that hand's range.
    for (int b = 0; b < HumanTrait::kBodyBoneCount; ++b)
        if (HumanTrait::Body::GetBoneName(b) == human)
            return b;
    for (int b = 0; b < HumanTrait::kHandBoneCount; ++b)
    {
        if (HumanTrait::GetFingerName(b, true) == human)
            return HumanTrait::kLeftHandBoneStart + b;
        if (HumanTrait::GetFingerName(b, false) == human)
            return HumanTrait::kRightHandBoneStart + b;
    }
    return -1;
}

// Takes away the mapping only: the transform and its skeleton entry stay, so the bone becomes an
// unmapped link. A name that is not mapped changes nothing.
void RemoveBone(HumanDescription& d, const char* human)
{
    for (size_t i = 0; i < d.m_Human.size(); ++i)
        if (d.m_Human[i].m_HumanName == human)
            d.m_Human.erase(d.m_Human.begin() + std::ptrdiff_t(i));
}

// Takes a transform out of the described skeleton while any human bone mapped to it stays mapped,
// which is how a case gets a mapping that points at nothing.
void RemoveSkeletonBone(HumanDescription& d, const char* name)
{
    for (size_t i = 0; i < d.m_Skeleton.size(); ++i)
        if (d.m_Skeleton[i].m_Name == name)
            d.m_Skeleton.erase(d.m_Skeleton.begin() + std::ptrdiff_t(i));
}

// Holds the figure and everything to be destroyed after a test. m_Figure is the latest figure,
// entry for entry with kFigure; m_Roots and m_Avatars are the ownership lists. A test that
// destroys one of the listed objects itself has to take it off its list first, or TearDown would
// destroy it a second time.
class AvatarBuilderTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        MessageHandler::Get().ResolveCallbacks();
    }
    void TearDown() override
    {
        // Roots go before avatars, so an Animator added to a figure is destroyed ahead of the
        // avatar it was given. Children are not listed, since they go with their root.
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        for (Avatar* avatar : m_Avatars)
            DestroySingleObject(avatar);
        RuntimeStartupTest::TearDown();
    }
    // The avatar starts without a constant and stays owned by the fixture. It is listed at once,
    // so a build that fails still leaves it to be destroyed.
    Avatar* NewAvatar()
    {
        m_Avatars.push_back(
            static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault)));
        return m_Avatars.back();
    }
    // Searches the table's names, not the objects' present ones, and only as far as the figure has
    // been made. A child added outside the table, such as a second bHips, is therefore not found
    // here, and renaming an object does not affect the lookup. Null for an unknown name.
    Transform* Find(const char* name) const
    {
        for (size_t i = 0; i < m_Figure.size(); ++i)
            if (std::string(kFigure[i].name) == name)
                return m_Figure[i];
        return nullptr;
    }
    // The figure as game objects, its root placed and turned; `propChild` made last under the prop
    // when given.
    void NewFigure(const char* propChild = nullptr)
    {
        // A second call starts a new figure without destroying the former one, whose root stays in
        // m_Roots until TearDown.
        m_Figure.clear();
        for (const Joint& joint : kFigure)
        {
            Transform* t = CreateGameObject(joint.name, "Transform", nullptr).QueryComponent<Transform>();
            if (joint.parent != nullptr)
                t->SetParent(Find(joint.parent));
            // Set after the parenting, so the table's offset is what the transform ends with,
            // whatever the change of parent did to its local position.
            t->SetLocalPosition(Vector3f(joint.x, joint.y, joint.z));
            m_Figure.push_back(t);
        }
        // Made after the whole table, so it comes after Blade as the last child of Sword; the
        // duplicated hips test finds it by that place. It gets no entry in m_Figure and so none in
        // the description.
        if (propChild != nullptr)
            CreateGameObject(propChild, "Transform", nullptr).QueryComponent<Transform>()->SetParent(Find("Sword"));
        // Away from the origin and turned 0.6 radians about y (the quaternion holds the half
        // angle, 0.3), so that mixing up the root's space and the world's shows in the results.
        m_Figure[0]->SetLocalPosition(Vector3f(2.0f, 0.5f, -3.0f));
        m_Figure[0]->SetLocalRotation(Quaternionf(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)));
        m_Roots.push_back(&m_Figure[0]->GetGameObject());
    }
    // Every human bone of the figure mapped; the skeleton every transform at its place (parents named).
    HumanDescription FigureDescription(bool fingers = true) const
    {
        // Reads the transforms as they stand now. A description taken before a transform is moved
        // keeps the old place as its reference, which the T-pose test uses.
        HumanDescription d;
        for (size_t i = 0; i < m_Figure.size(); ++i)
        {
            const Joint& joint = kFigure[i];
            // Without fingers the mappings of the index bones are left out, but their transforms
            // are still listed in the skeleton below.
            if (joint.human != nullptr && (fingers || std::string(joint.name).find("Index") == std::string::npos))
            {
                HumanBone bone(joint.human);
                bone.m_BoneName = joint.name;
                d.m_Human.push_back(bone);
            }
            SkeletonBone s;
            s.m_Name = joint.name;
            s.m_ParentName = joint.parent != nullptr ? joint.parent : "";
            s.m_Position = m_Figure[i]->GetLocalPosition();
            s.m_Rotation = m_Figure[i]->GetLocalRotation();
            s.m_Scale = m_Figure[i]->GetLocalScale();
            d.m_Skeleton.push_back(s);
        }
        // The root's reference is where the figure stands in its own space.
        d.m_Skeleton[0].m_Position = Vector3f(0.0f, 0.0f, 0.0f);
        d.m_Skeleton[0].m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        // Limbs keep their own twist, so a pose set reads back as set.
        d.m_ArmTwist = d.m_ForeArmTwist = d.m_UpperLegTwist = d.m_LegTwist = 1.0f;
        return d;
    }
    static AvatarBuilder::Options Humanoid()
    {
        AvatarBuilder::Options o;
        o.avatarType = AvatarBuilder::kHumanoid;
        // The avatar's nodes are then the transforms the description's skeleton names, so one
        // hanging under the figure but not described, like the hat of a later test, is on no node.
        o.useSkeletonNames = true;
        return o;
    }
    // Builds from the root of the latest figure. An empty string is success, any other text is the
    // refusal.
    std::string BuildHumanoid(Avatar& avatar, const HumanDescription& d)
    {
        return AvatarBuilder::BuildAvatar(avatar, m_Figure[0]->GetGameObject(), d, Humanoid());
    }

    std::vector<Transform*> m_Figure;
    std::vector<GameObject*> m_Roots;
    std::vector<Avatar*> m_Avatars;
};

TEST_F(AvatarBuilderTest, EachRefusalIsTheFirstFailedCheckAndLeavesTheAvatarAlone)
{
    NewFigure();
    struct Case
    {
        // Names the case in failure output; it plays no part in the build.
        const char* what;
        // Makes the one fault in an otherwise good description, null to leave it as it is. A plain
        // function pointer, so the lambdas given here cannot capture anything.
        void (*change)(HumanDescription&);
        const char* object; // the built object, the root when null
        int type;
        std::string expected;
    };
    const Case cases[] = {
        {"not the top", nullptr, "Armature", AvatarBuilder::kHumanoid,
         "AvatarBuilder 'Armature': Transform 'Armature' must be the top most parent, found 'Figure'."},
        {"no head", [](HumanDescription& d) { RemoveBone(d, "Head"); }, nullptr, AvatarBuilder::kHumanoid,
         "AvatarBuilder 'Figure': Required human bone 'Head' not found"},
        {"two spines",
         [](HumanDescription& d)
         {
             // bChest is already mapped to Chest, so this entry repeats a transform as well as a
             // human bone. The expected text shows that the repeated human bone is reported first,
             // with the later entry's transform named before the earlier one's.
             HumanBone second("Spine");
             second.m_BoneName = "bChest";
             d.m_Human.push_back(second);
         },
         nullptr, AvatarBuilder::kHumanoid,
         "AvatarBuilder 'Figure': Found duplicate human bone 'Spine' with transform 'bChest' and 'bSpine'"},
        {"one transform for both hands",
         [](HumanDescription& d)
         {
             // Both hands now name bLeftHand while each human bone is still mapped once, so the
             // check on human bones passes and the one on transforms refuses.
             for (HumanBone& b : d.m_Human)
                 if (b.m_HumanName == "RightHand")
                     b.m_BoneName = "bLeftHand";
         },
         nullptr, AvatarBuilder::kHumanoid,
         "AvatarBuilder 'Figure': Found duplicate transform 'bLeftHand' for human bone 'RightHand' and 'LeftHand'"},
        {"hips at the root",
         [](HumanDescription& d)
         {
             // The root is the one transform of the figure with no parent, and the human skeleton
             // needs a node above the hips to start from.
             for (HumanBone& b : d.m_Human)
                 if (b.m_HumanName == "Hips")
                     b.m_BoneName = "Figure";
         },
         nullptr, AvatarBuilder::kHumanoid, "AvatarBuilder 'Figure': Hips bone 'Figure' must have a parent"},
        {"mapped transform left out of the skeleton", [](HumanDescription& d) { RemoveSkeletonBone(d, "bNeck"); },
         nullptr, AvatarBuilder::kHumanoid,
         "AvatarBuilder 'Figure': Transform 'bNeck' for human bone 'Neck' not found"},
        {"shoulder left out between chest and upper arm",
         [](HumanDescription& d)
         {
             // The mapping goes too. With the skeleton entry alone removed, the mapped transform
             // would be missing and the refusal would be the one of the case before. The shoulder
             // is optional, so its missing mapping is no fault, and what remains is the gap
             // between bChest and bLeftUpperArm.
             RemoveBone(d, "LeftShoulder");
             RemoveSkeletonBone(d, "bLeftShoulder");
         },
         nullptr, AvatarBuilder::kHumanoid,
         "AvatarBuilder 'Figure': Transform 'bLeftUpperArm' parent 'bLeftShoulder' must be included in the "
         "HumanDescription Skeleton"},
        {"lower arm mapped above the hand's required ancestor",
         [](HumanDescription& d)
         {
             // Swaps the order along the arm: the hand is put on bLeftLowerArm and the lower arm
             // on bLeftIndex1, which lies below it. Each transform exists and is described, so
             // only the ancestry check can refuse.
             for (HumanBone& b : d.m_Human)
                 if (b.m_HumanName == "LeftLowerArm")
                     b.m_BoneName = "bLeftIndex1";
                 else if (b.m_HumanName == "LeftHand")
                     b.m_BoneName = "bLeftLowerArm";
             // bLeftIndex1 now plays the lower arm. Were its finger mapping kept, the transform
             // would be mapped twice and the duplicate check would refuse first.
             RemoveBone(d, "Left Index Proximal");
         },
         nullptr, AvatarBuilder::kHumanoid,
         "AvatarBuilder 'Figure': Transform 'bLeftIndex1' is not an ancestor of 'bLeftLowerArm'"},
        {"parents that differ",
         [](HumanDescription& d)
         {
             // Declares the parent names in the skeleton meaningful. FigureDescription fills them
             // in correctly, so the one changed below is the single difference: the hierarchy has
             // bLeftShoulder above the upper arm, the description says bChest.
             d.m_SkeletonHasParents = true;
             for (SkeletonBone& s : d.m_Skeleton)
                 if (s.m_Name == "bLeftUpperArm")
                     s.m_ParentName = "bChest";
         },
         nullptr, AvatarBuilder::kHumanoid,
         "AvatarBuilder 'Figure': Parent for 'bLeftUpperArm' differs from one found in HumanDescription. "
         "'bLeftShoulder' was found instead of 'bChest'."},
        {"unknown root motion", [](HumanDescription& d) { d.m_RootMotionBoneName = "Nowhere"; }, nullptr,
         AvatarBuilder::kGeneric, "AvatarBuilder 'Figure': Cannot find root motion transform 'Nowhere'."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a change never carries over to the next one.
        HumanDescription d = FigureDescription();
        if (c.change != nullptr)
            c.change(d);
        GameObject& object = c.object != nullptr ? Find(c.object)->GetGameObject() : m_Figure[0]->GetGameObject();
        AvatarBuilder::Options options = Humanoid();
        options.avatarType = c.type;
        // The generic case is built from the hierarchy alone, without the names of the skeleton.
        options.useSkeletonNames = c.type == AvatarBuilder::kHumanoid;
        // A fresh avatar per case makes the two checks after the build meaningful: whatever the
        // avatar holds then could only come from the refused build.
        Avatar* fresh = NewAvatar();
        EXPECT_EQ(c.expected, AvatarBuilder::BuildAvatar(*fresh, object, d, options));
        EXPECT_EQ(nullptr, fresh->GetAsset());
        EXPECT_TRUE(fresh->GetTOS().empty());
    }

    // A built avatar refused a second time keeps what it has.
    Avatar* built = NewAvatar();
    ASSERT_EQ("", BuildHumanoid(*built, FigureDescription()));
    const va::AvatarConstant* before = built->GetAsset();
    HumanDescription headless = FigureDescription();
    RemoveBone(headless, "Head");
    EXPECT_NE("", BuildHumanoid(*built, headless));
    // Compares addresses, so a rebuild into an equal constant would fail as well as a cleared one.
    EXPECT_EQ(before, built->GetAsset());
    EXPECT_TRUE(built->IsHuman());
}

TEST_F(AvatarBuilderTest, TheOptionalBonesMayAllBeMissing)
{
    NewFigure();
    // No finger is mapped on either side, which is why both hand flags are expected false below.
    HumanDescription d = FigureDescription(false);
    // These are the figure's mapped body bones a humanoid can do without. The jaw is never mapped
    // by the figure, so it needs no removal to be missing.
    for (const char* optional : {"Chest", "Neck", "LeftShoulder", "RightShoulder", "LeftToes", "RightToes"})
        RemoveBone(d, optional);
    Avatar* avatar = NewAvatar();
    ASSERT_EQ("", BuildHumanoid(*avatar, d));
    ASSERT_TRUE(avatar->IsHuman());
    const vh::Human& human = avatar->GetAsset()->m_Human;
    EXPECT_EQ(-1, human.m_HumanBoneIndex[vh::kChest]);
    EXPECT_EQ(-1, human.m_HumanBoneIndex[vh::kJaw]);
    EXPECT_NE(-1, human.m_HumanBoneIndex[vh::kHead]);
    EXPECT_FALSE(human.m_HasLeftHand);
    EXPECT_FALSE(human.m_HasRightHand);
    // The unmapped chest, neck and shoulders stay in the human skeleton as links without axes.
    const int head = human.m_HumanBoneIndex[vh::kHead];
    const int neck = human.m_Skeleton.m_Node[size_t(head)].m_ParentId;
    // Node 0 is the hips' parent, so a head whose parent is a real link of the body has a parent
    // above 0. This also keeps -1 from being used as an index in the next line.
    ASSERT_GT(neck, 0);
    EXPECT_EQ(-1, human.m_Skeleton.m_Node[size_t(neck)].m_AxesId);
}

TEST_F(AvatarBuilderTest, AGenericAvatarIsOneNodePerTransformItsRootMotionChainAndItsReferencePose)
{
    // "G" with "A" (holding "B", holding "C") and "D".
    std::vector<Transform*> t;
    for (const char* name : {"G", "A", "B", "C", "D"})
        t.push_back(CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>());
    t[1]->SetParent(t[0]);
    t[2]->SetParent(t[1]);
    t[3]->SetParent(t[2]);
    t[4]->SetParent(t[0]);
    t[2]->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    // Only the top object is listed, because the other four hang under it.
    m_Roots.push_back(&t[0]->GetGameObject());

    AvatarBuilder::Options generic;
    generic.avatarType = AvatarBuilder::kGeneric;
    // An empty description: every pose value must then come from the transforms, and no bone is
    // named for root motion.
    HumanDescription d;
    Avatar* plain = NewAvatar();
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*plain, t[0]->GetGameObject(), d, generic));
    const va::AvatarConstant& c = *plain->GetAsset();
    // Nodes come depth first, G, A, B, C, D. D is a child of the root but gets index 4, after the
    // whole branch of A.
    ASSERT_EQ(5u, c.m_AvatarSkeleton.Count());
    EXPECT_EQ(0u, c.m_AvatarSkeleton.m_ID[0]);
    ASSERT_EQ(5u, c.m_SkeletonNameIDArray.size());
    EXPECT_EQ(0u, c.m_SkeletonNameIDArray[0]);
    const char* paths[] = {"", "A", "A/B", "A/B/C", "D"};
    // The root is entered without its name G, in the paths as in the names, so the ids do not
    // depend on what the built object is called.
    const char* names[] = {"", "A", "B", "C", "D"};
    const int parents[] = {-1, 0, 1, 2, 0};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(CRC32(paths[i], std::strlen(paths[i])), c.m_AvatarSkeleton.m_ID[size_t(i)]);
        EXPECT_EQ(CRC32(names[i], std::strlen(names[i])), c.m_SkeletonNameIDArray[size_t(i)]);
        EXPECT_EQ(parents[i], c.m_AvatarSkeleton.m_Node[size_t(i)].m_ParentId);
        // The table of strings leads from a node's id back to its path. The entry is asserted
        // before it is read by at() in the next check.
        ASSERT_EQ(1u, plain->GetTOS().count(c.m_AvatarSkeleton.m_ID[size_t(i)]));
        EXPECT_EQ(paths[i], std::string(plain->GetTOS().at(c.m_AvatarSkeleton.m_ID[size_t(i)]).c_str()));
    }
    EXPECT_EQ(5u, plain->GetTOS().size());
    // Node 2 is B, moved up by 0.5 above; the default pose holds local positions.
    EXPECT_FLOAT_EQ(0.5f, c.m_DefaultPose.m_X[2].t.y);
    EXPECT_FALSE(plain->IsHuman());
    // No root motion bone was named, so there is no index to give.
    EXPECT_EQ(-1, c.m_RootMotionBoneIndex);

    d.m_RootMotionBoneName = "B";
    // A turn of 0.4 radians about y, given apart from the bone's own rotation so that its arrival
    // in the constant can be told from the transform's value.
    d.m_RootMotionBoneRotation = Quaternionf(0.0f, std::sin(0.2f), 0.0f, std::cos(0.2f));
    Avatar* moving = NewAvatar();
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*moving, t[0]->GetGameObject(), d, generic));
    const va::AvatarConstant& m = *moving->GetAsset();
    EXPECT_EQ(2, m.m_RootMotionBoneIndex);
    // The chain runs from the root to the named bone and no further: G, A and B, while C below it
    // and D beside it are left out. It has no branches, so node k has parent k - 1, and its ids
    // are those of the first three avatar nodes.
    ASSERT_EQ(3u, m.m_RootMotionSkeleton.Count());
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(k - 1, m.m_RootMotionSkeleton.m_Node[size_t(k)].m_ParentId);
        EXPECT_EQ(m.m_AvatarSkeleton.m_ID[size_t(k)], m.m_RootMotionSkeleton.m_ID[size_t(k)]);
    }
    EXPECT_FLOAT_EQ(std::sin(0.2f), m.m_RootMotionBoneX.q.y);
    // B itself stands at y 0.5, so a zero here shows that the bone's local position is not copied
    // in.
    EXPECT_EQ(0.0f, m.m_RootMotionBoneX.t.y);

    // The description's skeleton: its first bone is the root whatever its name; later ones set the
    // first entry of their name from the second on (so not the root again); unknown names are
    // ignored; a transform it leaves keeps its own local pose.
    HumanDescription posed;
    // Only name and height are set; the rotation and scale stay as the bone's constructor leaves
    // them.
    auto skeletonBone = [](const char* name, float y)
    {
        SkeletonBone bone;
        bone.m_Name = name;
        bone.m_Position = Vector3f(0.0f, y, 0.0f);
        return bone;
    };
    posed.m_Skeleton = {skeletonBone("Whatever", 9.0f), skeletonBone("D", 2.0f), skeletonBone("G", 7.0f),
                        skeletonBone("Nowhere", 5.0f)};
    Avatar* referenced = NewAvatar();
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*referenced, t[0]->GetGameObject(), posed, generic));
    const va::AvatarConstant& r = *referenced->GetAsset();
    // By node: the root takes 9 from the first bone although it is called Whatever; A and C are
    // not described and keep 0; B keeps its own 0.5; D takes 2. The later G with 7 does not reach
    // the root, and Nowhere with 5 matches nothing.
    const float referenceY[] = {9.0f, 0.0f, 0.5f, 0.0f, 2.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(referenceY[i], r.m_AvatarSkeletonPose.m_X[size_t(i)].t.y) << paths[i];
    EXPECT_EQ(0.0f, r.m_DefaultPose.m_X[4].t.y) << "the default pose is the transforms'";

    // The ancestors of the grandchild from the root down, itself when asked, filtered by name.
    AvatarBuilder::NamedTransforms ancestors;
    // An empty filter lets every name through, and the last argument asks for the transform
    // itself, so C gives G, A, B and C in that order.
    AvatarBuilder::GetAllParent(*t[3], ancestors, {}, true);
    ASSERT_EQ(4u, ancestors.size());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(paths[i], std::string(ancestors[size_t(i)].m_Path.c_str()));
        EXPECT_EQ(t[size_t(i)], ancestors[size_t(i)].m_Transform);
    }
    ancestors.clear();
    // C passes the filter but is the transform asked about and is not wanted this time, and G and
    // A are not in the filter, so B alone remains.
    AvatarBuilder::GetAllParent(*t[3], ancestors, {"B", "C"}, false);
    ASSERT_EQ(1u, ancestors.size());
    EXPECT_EQ(t[2], ancestors[0].m_Transform);
}

TEST_F(AvatarBuilderTest, AHumanoidMapsEachBoneToItsTransformThroughAnAnimator)
{
    NewFigure();
    HumanDescription d = FigureDescription();
    for (HumanBone& b : d.m_Human)
        if (b.m_HumanName == "Spine")
        {
            // Marks the limit as the description's own. The chest's limit is left unmarked, and
            // its default is checked further down.
            b.m_Limit.m_Modified = true;
            b.m_Limit.m_Min = Vector3f(-30.0f, -30.0f, -30.0f);
            b.m_Limit.m_Max = Vector3f(45.0f, 45.0f, 45.0f);
        }
    // The head's reference turned: the reference pose follows the description, the default pose
    // the transforms.
    for (SkeletonBone& s : d.m_Skeleton)
        if (s.m_Name == "bHead")
            s.m_Rotation = Quaternionf(std::sin(0.1f), 0.0f, 0.0f, std::cos(0.1f));
    Avatar* avatar = NewAvatar();
    ASSERT_EQ("", BuildHumanoid(*avatar, d));
    ASSERT_TRUE(avatar->IsHuman());
    const va::AvatarConstant& c = *avatar->GetAsset();
    EXPECT_EQ(m_Figure.size(), c.m_AvatarSkeleton.Count()) << "the prop and the end bones are avatar nodes";
    const vh::Human& human = c.m_Human;
    // One mapped finger is enough for a hand: the left has the index, the right has no finger
    // bone.
    EXPECT_TRUE(human.m_HasLeftHand);
    EXPECT_FALSE(human.m_HasRightHand);
    // The scale is the height of the reference pose's mass centre (each bone's centre weighed by its
    // mass), no longer the hips' height (1 here).
    {
        vs::SkeletonPoseX local = vs::CreateSkeletonPose(human.m_Skeleton), global = local;
        vh::HumanReferencePose(human, local);
        // Node 0 is the hips' parent. With its placement taken away, the global heights are
        // measured from that node, which is the measure the scale is compared with.
        local.m_X[0] = va::xform();
        vs::SkeletonPoseComputeGlobal(human.m_Skeleton, local, global);
        EXPECT_NEAR(vh::HumanComputeMassCenter(human, global).y, human.m_Scale, 1e-6f);
        // Keeps the check before it from passing by chance: if the mass centre lay at the hips'
        // height of 1, the two ways to get a scale could not be told apart.
        EXPECT_GT(std::fabs(human.m_Scale - 1.0f), 0.01f);
    }
    EXPECT_EQ(1.0f, human.m_ArmTwist);
    // Human node 0 is the hips' parent, node 1 the hips.
    EXPECT_EQ(CRC32("Armature", 8), human.m_Skeleton.m_ID[0]);
    EXPECT_EQ(1, human.m_HumanBoneIndex[vh::kHips]);
    EXPECT_EQ(-1, human.m_Skeleton.m_Node[0].m_AxesId);

    const math::Axes* spine = avatar->GetBoneAxes(vh::kSpine);
    ASSERT_NE(nullptr, spine);
    // Limits are described in degrees and stored in radians: -30 degrees is -0.5235988 and 45
    // degrees is 0.7853982.
    EXPECT_NEAR(-0.5235988f, spine->m_Limit.m_Min.x, 1e-6f);
    EXPECT_NEAR(-0.5235988f, spine->m_Limit.m_Min.z, 1e-6f);
    EXPECT_NEAR(0.7853982f, spine->m_Limit.m_Max.y, 1e-6f);
    const math::Axes* chest = avatar->GetBoneAxes(vh::kChest);
    ASSERT_NE(nullptr, chest);
    EXPECT_NEAR(HumanTrait::GetMuscleDefaultMin(3) * 0.017453292f, chest->m_Limit.m_Min.z, 1e-6f)
        << "a limit the description leaves is the default";

    // The place of bHead in kFigure, which is also its avatar node, since all of the figure's
    // transforms are nodes and the table is in depth-first order.
    const int head = 6;
    EXPECT_NEAR(std::sin(0.1f), c.m_AvatarSkeletonPose.m_X[head].q.x, 1e-6f);
    EXPECT_EQ(0.0f, c.m_DefaultPose.m_X[head].q.x);

    auto* animator = static_cast<Animator*>(AddComponent(m_Figure[0]->GetGameObject(), "Animator"));
    animator->SetAvatar(avatar);
    ASSERT_TRUE(animator->IsHuman());
    // Goes from the human bone name to its number and from there, through the avatar, to a
    // transform of the scene, which has to be the very one the table mapped.
    for (size_t i = 0; i < m_Figure.size(); ++i)
    {
        if (kFigure[i].human == nullptr)
            continue;
        SCOPED_TRACE(kFigure[i].name);
        const int bone = BoneNumber(kFigure[i].human);
        ASSERT_NE(-1, bone);
        EXPECT_EQ(m_Figure[i], animator->GetBoneTransform(bone));
    }
}

TEST_F(AvatarBuilderTest, AnOptimisedHumanoidAnswersItsBonesFromTheTransformsItExposes)
{
    NewFigure();
    // Put under the root before the build but absent from the description, so it is a real child
    // that no avatar node stands for. It is destroyed with the root.
    Transform* hat = CreateGameObject("Hat", "Transform", nullptr).QueryComponent<Transform>();
    hat->SetParent(m_Figure[0]);
    Avatar* avatar = NewAvatar();
    ASSERT_EQ("", BuildHumanoid(*avatar, FigureDescription()));
    auto* animator = static_cast<Animator*>(AddComponent(m_Figure[0]->GetGameObject(), "Animator"));
    animator->SetAvatar(avatar);
    Transform* head = Find("bHead");
    const int headBone = BoneNumber("Head");
    const int hipsBone = BoneNumber("Hips");
    // Before the optimisation the bone is found in the full hierarchy; the same question is asked
    // again afterwards, when it has to be answered from the exposed transforms.
    ASSERT_EQ(head, animator->GetBoneTransform(headBone));

    // Paths are relative to the built object, so Figure does not appear in them.
    const std::string exposed[] = {"Armature/bHips/bSpine/bChest/bNeck/bHead"};
    OptimizeTransformHierarchy(m_Figure[0]->GetGameObject(), exposed, 1);
    ASSERT_FALSE(animator->GetHasTransformHierarchy());
    // The exposed head loses its chain of parents and hangs directly under the root, so neither
    // its parent nor its path in the scene tells which bone it is.
    ASSERT_EQ(m_Figure[0], head->GetParent());
    ASSERT_TRUE(animator->Prepare());
    EXPECT_EQ(head, animator->GetBoneTransform(headBone));
    // The first three are mapped in the avatar but were not exposed; -1 and 1000 are no bone
    // numbers at all and must be turned away rather than used as an index.
    for (int bone : {hipsBone, BoneNumber("LeftHand"), BoneNumber("Left Index Proximal"), -1, 1000})
    {
        SCOPED_TRACE(bone);
        EXPECT_EQ(nullptr, animator->GetBoneTransform(bone)) << "no exposed transform stands for it";
    }
    EXPECT_TRUE(animator->IsBoneTransform(head));
    EXPECT_FALSE(animator->IsBoneTransform(m_Figure[0]));
    EXPECT_FALSE(animator->IsBoneTransform(hat)) << "a child on no node of the skeleton";
    EXPECT_FALSE(animator->IsBoneTransform(nullptr));

    // Asked before any rebinding, when the Animator's binding was made with the head still alive.
    // It has to answer null, not the address of a destroyed transform.
    DestroyObjectHighLevel(&head->GetGameObject());
    EXPECT_EQ(nullptr, animator->GetBoneTransform(headBone)) << "a destroyed exposed transform";
    // Rebound, the destroyed one is gone from the hierarchy altogether.
    animator->Rebind(true);
    ASSERT_TRUE(animator->Prepare());
    EXPECT_EQ(nullptr, animator->GetBoneTransform(headBone));
}

// Regression: a transform named like the hips under the prop, after the real hips in the list,
// passed the checks (they see the first), became the hips (the last) of a human whose every other
// bone lay outside its subtree, and retargeting and the solvers index the required bones unchecked.
// Such a human is refused with the required-bone text, and the avatar is left as it was.
TEST_F(AvatarBuilderTest, AHumanWhoseHipsSubtreeLacksARequiredBoneIsRefused)
{
    // This first figure gives a well built avatar, whose constant and number of paths are noted to
    // compare after the refusal. The second figure takes over m_Figure, so later builds use that
    // one.
    NewFigure();
    Avatar* built = NewAvatar();
    ASSERT_EQ("", BuildHumanoid(*built, FigureDescription()));
    const va::AvatarConstant* before = built->GetAsset();
    const size_t paths = built->GetTOS().size();

    NewFigure("bHips");
    // With the prop's bHips taken as the hips, nothing but that transform lies in its subtree. The
    // text names just one of the required bones that are then missing, the left upper leg.
    const std::string refusal = "AvatarBuilder 'Figure': Required human bone 'LeftUpperLeg' not found";
    Avatar* fresh = NewAvatar();
    {
        LogCapture log;
        // The description is the usual one and names bHips once; the duplicate exists only in the
        // hierarchy.
        EXPECT_EQ(refusal, BuildHumanoid(*fresh, FigureDescription()));
        EXPECT_EQ(refusal, BuildHumanoid(*built, FigureDescription()));
        EXPECT_EQ(0u, log.Count()) << "the caller logs the text: " << log.Text();
    }
    EXPECT_EQ(nullptr, fresh->GetAsset());
    EXPECT_TRUE(fresh->GetTOS().empty());
    EXPECT_EQ(before, built->GetAsset());
    EXPECT_EQ(paths, built->GetTOS().size());
    EXPECT_TRUE(built->IsHuman());

    // The same figure without the second hips name builds.
    Transform& sword = *Find("Sword");
    // The last child of Sword is the one NewFigure added after Blade. Renaming it is the only
    // change before the build that succeeds, so the name alone was the cause of the refusal.
    sword.GetChild(sword.GetChildrenCount() - 1).GetGameObject().SetName("bProp");
    Avatar* again = NewAvatar();
    ASSERT_EQ("", BuildHumanoid(*again, FigureDescription()));
    EXPECT_TRUE(again->IsHuman());

    // Animators and pose handlers take the unbuilt avatar without fault.
    auto* animator = static_cast<Animator*>(AddComponent(m_Figure[0]->GetGameObject(), "Animator"));
    // The refused avatar still has no constant, so the Animator must not count as human and both
    // directions of the handler must return false.
    animator->SetAvatar(fresh);
    EXPECT_FALSE(animator->IsHuman());
    HumanPoseHandler handler(fresh, m_Figure[0]);
    Vector3f body;
    Quaternionf rotation;
    float muscles[HumanPoseHandler::kMuscleCount] = {};
    EXPECT_FALSE(handler.GetHumanPose(body, rotation, muscles, HumanPoseHandler::kMuscleCount));
    EXPECT_FALSE(handler.SetHumanPose(body, rotation, muscles, HumanPoseHandler::kMuscleCount));
}

TEST_F(AvatarBuilderTest, TPoseMatchListsABoneMovedAndALinkTurnedFromTheReference)
{
    NewFigure();
    const HumanDescription d = FigureDescription();
    Avatar* avatar = NewAvatar();
    ASSERT_EQ("", BuildHumanoid(*avatar, d));
    AvatarBuilder::NamedTransforms list;
    // Holds the transforms themselves, so one list serves all three comparisons although bones are
    // moved and turned in between.
    AvatarBuilder::GetAllChildren(*m_Figure[0], list, {});
    std::string positions, rotations;
    EXPECT_TRUE(AvatarBuilder::TPoseMatch(*avatar->GetAsset(), list, positions, rotations));
    EXPECT_EQ("", positions);
    EXPECT_EQ("", rotations);

    Transform* knee = Find("bLeftLowerLeg");
    // Two millimetres along z, done after the description was taken: d still holds the old place,
    // and building with it again sets that reference against the moved transform.
    knee->SetLocalPosition(knee->GetLocalPosition() + Vector3f(0.0f, 0.0f, 0.002f));
    ASSERT_EQ("", BuildHumanoid(*avatar, d));
    EXPECT_FALSE(AvatarBuilder::TPoseMatch(*avatar->GetAsset(), list, positions, rotations));
    const std::string prefix = "\t'bLeftLowerLeg' : position error = ";
    ASSERT_EQ(0u, positions.find(prefix)) << positions;
    // 2 mm over the human's scale (the mass centre's height).
    EXPECT_NEAR(2.0 / avatar->GetHumanScale(), std::strtod(positions.c_str() + prefix.size(), nullptr), 1e-3)
        << positions;
    EXPECT_NE(std::string::npos, positions.find(" mm\n")) << positions;
    // One line end means one entry: the bones below the moved knee kept their local positions and
    // are not reported with it.
    EXPECT_EQ(1, std::count(positions.begin(), positions.end(), '\n')) << positions;
    EXPECT_EQ("", rotations);

    // The left foot mapped to the toes makes the foot a link that plays no bone: that link turned by
    // one degree is one rotation line, while a turned bone (the right knee) is none.
    knee->SetLocalPosition(knee->GetLocalPosition() - Vector3f(0.0f, 0.0f, 0.002f));
    HumanDescription linked = d;
    // The foot is about to take bLeftToes, and with the toes still mapped to it the build would be
    // refused for a duplicate transform.
    RemoveBone(linked, "LeftToes");
    for (HumanBone& b : linked.m_Human)
        if (b.m_HumanName == "LeftFoot")
            b.m_BoneName = "bLeftToes";
    // Half of one degree in radians, about 0.0087266, because a quaternion holds the sine and
    // cosine of half the angle.
    const float half = 0.5f * 0.017453292f;
    Find("bLeftFoot")->SetLocalRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    // A far larger turn, 0.4 radians or about 23 degrees, on a transform that does play a bone. It
    // must leave no line, so the size of the turn is not what decides.
    Find("bRightLowerLeg")->SetLocalRotation(Quaternionf(std::sin(0.2f), 0.0f, 0.0f, std::cos(0.2f)));
    // The knee's line from the comparison before is still in this string; the other one was just
    // checked to be empty.
    positions.clear();
    ASSERT_EQ("", BuildHumanoid(*avatar, linked));
    EXPECT_FALSE(AvatarBuilder::TPoseMatch(*avatar->GetAsset(), list, positions, rotations));
    EXPECT_EQ("", positions);
    const std::string turned = "\t'bLeftFoot' : rotation error = ";
    ASSERT_EQ(0u, rotations.find(turned)) << rotations;
    EXPECT_NEAR(1.0, std::strtod(rotations.c_str() + turned.size(), nullptr), 1e-2) << rotations;
    EXPECT_NE(std::string::npos, rotations.find(" deg\n")) << rotations;
    EXPECT_EQ(1, std::count(rotations.begin(), rotations.end(), '\n')) << rotations;
}

// A muscle value for each of the 92 muscles, none zero.
float MuscleValue(int muscle)
{
    // The sine gives neighbouring muscles different values, so a mix-up of two shows. The size
    // stays within 0.65, inside the range of -1 to 1. Muscle 0 gives 0.6 * sin(0.3) + 0.05, about
    // 0.227, and muscle 1 gives 0.6 * sin(2.0) - 0.05, about 0.496.
    return 0.6f * std::sin(1.7f * float(muscle) + 0.3f) + (muscle % 2 == 0 ? 0.05f : -0.05f);
}

// Whether the figure maps the bone a muscle turns.
bool FigureHasMuscle(int muscle)
{
    // Tells which muscles can be read back: the figure has no right fingers, jaw or eyes, and a
    // muscle of an unmapped bone reads 0 whatever was set.
    const int bone = HumanTrait::BoneFromMuscle(muscle);
    for (const Joint& joint : kFigure)
        if (joint.human != nullptr && BoneNumber(joint.human) == bone)
            return true;
    return false;
}

// The angle in radians between two rotations, where q and -q count as equal because they turn
// alike. Eigen's constructor takes w first, unlike Quaternionf here. Computed in double, so that
// rounding stays well below the 1e-4 the tests allow.
double QuaternionDistance(const Quaternionf& a, const Quaternionf& b)
{
    return Eigen::Quaterniond(a.w, a.x, a.y, a.z).angularDistance(Eigen::Quaterniond(b.w, b.x, b.y, b.z));
}

// Adds to the figure a built humanoid avatar and one full pose: body place, body turn and a value
// per muscle. Tests set this pose through a handler and compare what they read back.
class HumanPoseHandlerTest : public AvatarBuilderTest
{
protected:
    void SetUp() override
    {
        AvatarBuilderTest::SetUp();
        NewFigure();
        m_Avatar = NewAvatar();
        ASSERT_EQ("", BuildHumanoid(*m_Avatar, FigureDescription()));
        for (int m = 0; m < int(HumanPoseHandler::kMuscleCount); ++m)
            m_Muscles[m] = MuscleValue(m);
    }
    // A snapshot in the order of m_Figure, compared whole to show that nothing moved. It reads
    // every listed transform, so it must not be taken once one of them is destroyed.
    std::vector<Vector3f> LocalPositions() const
    {
        std::vector<Vector3f> at;
        for (Transform* t : m_Figure)
            at.push_back(t->GetLocalPosition());
        return at;
    }
    std::vector<Quaternionf> LocalRotations() const
    {
        std::vector<Quaternionf> q;
        for (Transform* t : m_Figure)
            q.push_back(t->GetLocalRotation());
        return q;
    }

    // Owned through m_Avatars; this is only a second pointer to it.
    Avatar* m_Avatar = nullptr;
    float m_Muscles[HumanPoseHandler::kMuscleCount] = {};
    // The body's place in units of the human's scale: a test multiplies it by that scale to get a
    // distance in the scene.
    const Vector3f m_Body = Vector3f(0.05f, 0.97f, -0.1f);
    // Normalised, since a rotation read back is a unit quaternion and could not match otherwise.
    const Quaternionf m_Turn = Normalize(Quaternionf(0.1f, 0.2f, -0.05f, 0.95f));
};

TEST_F(HumanPoseHandlerTest, APoseSetReadsBackAsSetAndTheRootStays)
{
    // Out of place beforehand: the prop and the end bone, which are no human bones.
    Find("Sword")->SetLocalPosition(Vector3f(5.0f, 5.0f, 5.0f));
    Find("HeadTop")->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.4f), std::cos(0.4f)));
    // The root is compared exactly below, without a tolerance, because setting a pose must not
    // write it at all.
    const Vector3f rootAt = m_Figure[0]->GetPosition();
    const Quaternionf rootTurn = m_Figure[0]->GetRotation();
    const Vector3f scale = Find("bLeftLowerLeg")->GetLocalScale();

    HumanPoseHandler handler(m_Avatar, m_Figure[0]);
    ASSERT_TRUE(handler.SetHumanPose(m_Body, m_Turn, m_Muscles, HumanPoseHandler::kMuscleCount));
    EXPECT_EQ(rootAt, m_Figure[0]->GetPosition());
    EXPECT_EQ(rootTurn, m_Figure[0]->GetRotation());
    EXPECT_EQ(scale, Find("bLeftLowerLeg")->GetLocalScale());
    // Back at the place the table gives it. Setting a pose writes the avatar's other nodes too,
    // not just those a muscle turns.
    EXPECT_NEAR(0.0f, Magnitude(Find("Sword")->GetLocalPosition() - Vector3f(0.4f, 0.9f, 0.2f)), 1e-6f);
    EXPECT_NEAR(1.0f, Find("HeadTop")->GetLocalRotation().w, 1e-6f);
    // Without this, a handler that wrote only the reference pose would still pass the checks
    // above.
    EXPECT_GT(QuaternionDistance(Quaternionf::identity(), Find("bLeftLowerLeg")->GetLocalRotation()), 0.01);

    // The body set in the root's space reads back in the space the root stands in: its mass centre
    // at the root's place after the body's times the human's scale, over that scale.
    Vector3f body;
    Quaternionf turn;
    float muscles[HumanPoseHandler::kMuscleCount];
    // 9 is outside what a muscle here can read, so an entry the handler failed to write stands
    // out, including those of unmapped bones, which must be written as 0.
    std::fill(std::begin(muscles), std::end(muscles), 9.0f);
    ASSERT_TRUE(handler.GetHumanPose(body, turn, muscles, HumanPoseHandler::kMuscleCount));
    const float humanScale = m_Avatar->GetHumanScale();
    // With scale 1 and an unturned root, the root at (2, 0.5, -3) and the body at (0.05, 0.97,
    // -0.1) would read (2.05, 1.47, -3.1). The real scale and turn are applied to the body first,
    // and the sum is divided by the scale again.
    const Vector3f expected = (rootAt + RotateVectorByQuat(rootTurn, m_Body * humanScale)) / humanScale;
    EXPECT_NEAR(0.0f, Magnitude(body - expected), 1e-4f);
    EXPECT_LT(QuaternionDistance(turn, rootTurn * m_Turn), 1e-4);
    for (int m = 0; m < int(HumanPoseHandler::kMuscleCount); ++m)
        EXPECT_NEAR(FigureHasMuscle(m) ? m_Muscles[m] : 0.0f, muscles[m], 1e-4f) << "muscle " << m;
}

TEST_F(HumanPoseHandlerTest, AHandlerWithoutAHumanoidOrARootOrGivenTooFewMusclesDoesNothing)
{
    Avatar* generic = NewAvatar();
    AvatarBuilder::Options options;
    // The description is empty, so a humanoid would be refused for its missing bones; success here
    // means a generic avatar.
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*generic, m_Figure[0]->GetGameObject(), HumanDescription(), options));
    HumanPoseHandler withoutAvatar(nullptr, m_Figure[0]);
    HumanPoseHandler notHuman(generic, m_Figure[0]);
    HumanPoseHandler withoutRoot(m_Avatar, nullptr);
    HumanPoseHandler usable(m_Avatar, m_Figure[0]);
    const std::vector<Vector3f> at = LocalPositions();
    const std::vector<Quaternionf> turns = LocalRotations();
    struct Call
    {
        HumanPoseHandler* handler;
        size_t count;
    };
    // The first three lack an avatar, a human or a root. The last two use a good handler with an
    // array said to be too short: 91 is one below the 92 muscles, and 0 is none.
    for (const Call& call :
         {Call{&withoutAvatar, 92}, Call{&notHuman, 92}, Call{&withoutRoot, 92}, Call{&usable, 91}, Call{&usable, 0}})
    {
        // Recognisable values, so the checks after the calls can tell that a failed read left the
        // caller's data as it was.
        Vector3f body(7.0f, 7.0f, 7.0f);
        Quaternionf turn(0.0f, 1.0f, 0.0f, 0.0f);
        float muscles[HumanPoseHandler::kMuscleCount];
        std::fill(std::begin(muscles), std::end(muscles), 9.0f);
        EXPECT_FALSE(call.handler->SetHumanPose(m_Body, m_Turn, m_Muscles, call.count));
        EXPECT_FALSE(call.handler->GetHumanPose(body, turn, muscles, call.count));
        EXPECT_EQ(Vector3f(7.0f, 7.0f, 7.0f), body);
        EXPECT_EQ(9.0f, muscles[0]);
    }
    // Taken once after all the calls, so a write by any one of the handlers shows.
    EXPECT_EQ(at, LocalPositions());
    EXPECT_EQ(turns, LocalRotations());
}

TEST_F(HumanPoseHandlerTest, AHandlerWhoseAvatarIsGoneOrRebuiltDoesNothing)
{
    // Bound to the avatar's constant as it is now; the build below replaces that constant while
    // the Avatar object stays the same.
    HumanPoseHandler handler(m_Avatar, m_Figure[0]);
    ASSERT_TRUE(handler.SetHumanPose(m_Body, m_Turn, m_Muscles, HumanPoseHandler::kMuscleCount));
    // Rebuilt: the avatar holds another constant than the handler's.
    ASSERT_EQ("", BuildHumanoid(*m_Avatar, FigureDescription()));
    const std::vector<Quaternionf> turns = LocalRotations();
    // A pose unlike the one just set, so if the outdated handler did write, the rotations would
    // change. Setting the same pose again would hide it.
    const float zero[HumanPoseHandler::kMuscleCount] = {};
    EXPECT_FALSE(handler.SetHumanPose(m_Body, m_Turn, zero, HumanPoseHandler::kMuscleCount));
    EXPECT_EQ(turns, LocalRotations());

    // Made after the rebuild and so bound to the current constant: its refusal below comes from
    // the destroyed avatar alone.
    HumanPoseHandler second(m_Avatar, m_Figure[0]);
    // Taken off the list before it is destroyed here, otherwise TearDown would destroy it again.
    m_Avatars.erase(std::find(m_Avatars.begin(), m_Avatars.end(), m_Avatar));
    DestroySingleObject(m_Avatar);
    Vector3f body;
    Quaternionf turn;
    float muscles[HumanPoseHandler::kMuscleCount];
    EXPECT_FALSE(second.GetHumanPose(body, turn, muscles, HumanPoseHandler::kMuscleCount));
    EXPECT_FALSE(second.SetHumanPose(m_Body, m_Turn, zero, HumanPoseHandler::kMuscleCount));
    EXPECT_EQ(turns, LocalRotations());
}

TEST_F(HumanPoseHandlerTest, ABoundTransformDestroyedSinceIsSkipped)
{
    // Made while the finger's end still exists, so its binding includes a transform that is gone
    // by the time the pose is set.
    HumanPoseHandler handler(m_Avatar, m_Figure[0]);
    Transform* finger = Find("LeftIndexEnd");
    DestroyObjectHighLevel(&finger->GetGameObject());
    ASSERT_TRUE(handler.SetHumanPose(m_Body, m_Turn, m_Muscles, HumanPoseHandler::kMuscleCount));
    Vector3f body;
    Quaternionf turn;
    float muscles[HumanPoseHandler::kMuscleCount];
    ASSERT_TRUE(handler.GetHumanPose(body, turn, muscles, HumanPoseHandler::kMuscleCount));
    // The destroyed end bone plays no human bone, so the muscles read back as in an undamaged
    // figure.
    EXPECT_NEAR(m_Muscles[0], muscles[0], 1e-4f);
}

// An Animator playing a humanoid clip on the built avatar moves the figure's bones to the clip's
// pose, which the pose handler reads back.
class BuiltAvatarAnimatorTest : public HumanPoseHandlerTest
{
protected:
    // The figure and its avatar come first, then the clock with a step of a thirtieth of a second,
    // which stays in place for the frames the test runs.
    void SetUp() override
    {
        HumanPoseHandlerTest::SetUp();
        m_Clock.Install(1.0 / 30.0);
    }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
        // Emptied because the fixture's own TearDown, called last, would destroy these roots
        // again. They go here, ahead of it, so that the Animator is gone before the controller and
        // clip it plays.
        m_Roots.clear();
        DestroySingleObject(m_Controller);
        DestroySingleObject(m_Clip);
        GetDirectorManager().ExecuteStage(kDirectorLateUpdate);
        m_Clock.Remove();
        HumanPoseHandlerTest::TearDown();
    }
    DirectorFrameClock m_Clock;
    // Clip and controller are made by the test through the helper and are on no list of the
    // fixture, so this class destroys them itself.
    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
};

TEST_F(BuiltAvatarAnimatorTest, AHumanoidClipOnTheBuiltAvatarMovesTheBones)
{
    const int kClipMuscles[] = {0, 3, 18, 21, 26, 36, 39, 45, 9};
    // The clip's values are addressed by number: 7 to 9 hold the body's place, 10 to 13 its turn
    // as x, y, z, w, and the muscles start at 42, so muscle 21 is value 63.
    std::vector<HumanoidClipValue> values = {{7, m_Body.x},  {8, m_Body.y},  {9, m_Body.z}, {10, m_Turn.x},
                                             {11, m_Turn.y}, {12, m_Turn.z}, {13, m_Turn.w}};
    for (int m : kClipMuscles)
        values.push_back({42 + m, MuscleValue(m)});
    MakeHumanoidPoseController("Pose", values, m_Clip, m_Controller);

    // Noted before the Animator exists, to show that playing the clip really turned the bone.
    const Quaternionf knee = Find("bLeftLowerLeg")->GetLocalRotation();
    auto* animator = static_cast<Animator*>(AddComponent(m_Figure[0]->GetGameObject(), "Animator"));
    animator->SetAvatar(m_Avatar);
    animator->SetRuntimeAnimatorController(m_Controller);
    ASSERT_TRUE(animator->IsHuman());
    PlayerLoop();
    PlayerLoop();
    EXPECT_GT(QuaternionDistance(knee, Find("bLeftLowerLeg")->GetLocalRotation()), 0.05);

    // Reads the pose from the transforms of the scene, so it tests what the Animator wrote there
    // and not what it holds itself.
    HumanPoseHandler handler(m_Avatar, m_Figure[0]);
    Vector3f body;
    Quaternionf turn;
    float muscles[HumanPoseHandler::kMuscleCount];
    ASSERT_TRUE(handler.GetHumanPose(body, turn, muscles, HumanPoseHandler::kMuscleCount));
    const float scale = m_Avatar->GetHumanScale();
    const Vector3f expected =
        (m_Figure[0]->GetPosition() + RotateVectorByQuat(m_Figure[0]->GetRotation(), m_Body * scale)) / scale;
    EXPECT_NEAR(0.0f, Magnitude(body - expected), 1e-4f);
    EXPECT_LT(QuaternionDistance(turn, m_Figure[0]->GetRotation() * m_Turn), 1e-4);
    for (int m : kClipMuscles)
        EXPECT_NEAR(MuscleValue(m), muscles[m], 1e-4f) << "muscle " << m;
    EXPECT_NEAR(0.0f, muscles[22], 1e-4f) << "a muscle the clip leaves";
}
} // namespace AvatarBuilderTests

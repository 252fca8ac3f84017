// The stored form of Transform (golden bytes in both byte orders, cloning passes, the block pose on
// write), the repair of loaded links and pose, cycles in loaded links, and name paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Tests/TransformTestSupport.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Appends values in file order, each reversed when swap is set.
struct ByteBuilder
{
    // Put reads this flag on each call, so it has to be set before the first value is appended;
    // bytes already stored are not reversed later.
    bool swap = false;
    std::vector<uint8_t> bytes;

    // The width written is sizeof(T), so the argument's type is part of the format. Callers name
    // the type where a plain int or size_t could otherwise decide the width.
    template<class T>
    ByteBuilder& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        memcpy(raw, &value, sizeof(T));
        if (swap)
            std::reverse(raw, raw + sizeof(T));
        // With swap set, the int32 value 1 is appended as the reverse of its bytes in memory: 01
        // 00 00 00 becomes 00 00 00 01 on a little-endian host. No padding goes between values.
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // A reference takes 12 bytes, a 4-byte file identifier and an 8-byte path identifier. The
    // tests put an instance identifier in the first part and leave the second 0; two zeros stand
    // for null.
    ByteBuilder& Ref(int32_t fileID) { return Put<int32_t>(fileID).Put<int64_t>(0); }
};

// The stored bytes of a transform without a game object.
std::vector<uint8_t> StoredTransform(bool swap, const float rotation[4], const float position[3], const float scale[3],
                                     const std::vector<int>& children, int father)
{
    // The order of the calls below is the stored format itself, so moving one changes the golden
    // bytes of the tests that use this builder.
    ByteBuilder b;
    b.swap = swap;
    b.Ref(0);
    for (int i = 0; i < 4; ++i)
        b.Put(rotation[i]);
    for (int i = 0; i < 3; ++i)
        b.Put(position[i]);
    for (int i = 0; i < 3; ++i)
        b.Put(scale[i]);
    // The count is written even for an empty list. A transform without children therefore takes 12
    // + 16 + 12 + 12 + 4 + 0 + 12 = 68 bytes.
    b.Put<int32_t>(int32_t(children.size()));
    for (int child : children)
        b.Ref(child);
    b.Ref(father);
    return b.bytes;
}

// Components are stored as x, y, z, w, so the identity has its 1 in the last place.
const float kIdentity[4] = {0, 0, 0, 1};
const float kZero[3] = {0, 0, 0};
const float kOne[3] = {1, 1, 1};

// A produced transform with no block, as the loader makes it, holding the given links.
Transform* Loaded(const std::vector<int>& children, int father, const float rotation[4] = kIdentity,
                  const float position[3] = kZero)
{
    // Reading fills the stored fields and links only. The check is an EXPECT because gtest's
    // ASSERT macros return void and can't be used in a function that returns a value.
    Transform* t = ProduceTestObject<Transform>();
    EXPECT_TRUE(TransferTest::Read(*t, StoredTransform(false, rotation, position, kOne, children, father)));
    return t;
}

std::vector<std::string> MessageLines(const LogCapture& log)
{
    // Only the text before the first line break is kept, so a test compares the message without
    // anything that follows it. A text with no break is kept whole, since substr accepts npos as a
    // length.
    std::vector<std::string> lines;
    for (const LogCapture::Line& line : log.Lines())
        lines.push_back(line.text.substr(0, line.text.find('\n')));
    return lines;
}
} // namespace

// Transforms passed to Own are destroyed together after the test body. A test that leaves
// contradictory links must clear them first, because destruction starts from the links it finds.
class TransformSerializeTest : public testing::Test
{
protected:
    void SetUp() override { EnsureMessagesReady(); }
    void TearDown() override { DestroyTransforms(m_Owned); }
    Transform* Own(Transform* t)
    {
        // The argument is returned unchanged so that creation and registration fit in one
        // expression. Registering the same transform twice would hand it to DestroyTransforms
        // twice.
        m_Owned.push_back(t);
        return t;
    }
    std::vector<Transform*> m_Owned;
};

TEST_F(TransformSerializeTest, StoredBytesInBothOrdersAndTheBlockPoseOnWrite)
{
    Transform* parent = Own(MakeBareTransform());
    Transform* a = Own(MakeBareTransform());
    Transform* b = Own(MakeBareTransform());
    // The order of these two calls fixes the order of the child references expected in the stored
    // bytes: a, then b.
    a->SetParent(parent);
    b->SetParent(parent);
    // Changed through the block only: the stored fields still hold the old pose.
    parent->SetLocalPosition(Vector3f(1, 2, 3));
    parent->SetLocalScale(Vector3f(2, 4, 8));
    // Proves the premise of the test: the field is still 0 while the block holds 1, so the 1
    // expected in the written bytes can only come from the block.
    ASSERT_EQ(parent->m_LocalPosition.x, 0.0F);

    const float rotation[4] = {0, 0, 0, 1};
    const float position[3] = {1, 2, 3};
    const float scale[3] = {2, 4, 8};
    const std::vector<int> children = {a->GetInstanceID(), b->GetInstanceID()};
    const std::vector<uint8_t> plain = StoredTransform(false, rotation, position, scale, children, 0);
    // Game object, rotation, position, scale, child count, two children and father: 92 bytes. A
    // mistake in the builder shows up here, before its output is used as the reference.
    ASSERT_EQ(plain.size(), 12u + 16 + 12 + 12 + 4 + 24 + 12);
    EXPECT_EQ(TransferTest::Write(*parent), plain);

    for (const bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "byte-swapped" : "plain");
        // A fresh object for each byte order, so values left by the first read can't make the
        // second one pass.
        Transform* copy = Own(ProduceTestObject<Transform>());
        const std::vector<uint8_t> bytes = StoredTransform(swap, rotation, position, scale, children, 0);
        size_t consumed = 0;
        // The template argument selects the swapping reader at compile time, which is why the loop
        // variable has to choose between two calls.
        ASSERT_TRUE(swap ? TransferTest::Read<true>(*copy, bytes, kNoTransferInstructionFlags, &consumed)
                         : TransferTest::Read<false>(*copy, bytes, kNoTransferInstructionFlags, &consumed));
        // Comparing the position with the size shows that the reader took the father reference too
        // and did not stop after the children.
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_EQ(copy->m_LocalPosition, Vector3f(1, 2, 3));
        EXPECT_EQ(copy->m_LocalScale, Vector3f(2, 4, 8));
        ASSERT_EQ(copy->GetChildrenCount(), 2);
        // The stored identifiers resolve to the live transforms, in stored order, so the addresses
        // can be compared directly.
        EXPECT_EQ(&copy->GetChild(0), a);
        EXPECT_EQ(&copy->GetChild(1), b);
        EXPECT_EQ(copy->GetParent(), nullptr);
        // Reading alone builds no block; the copy holds just its fields until something awakens it
        // or asks for a hierarchy.
        EXPECT_FALSE(copy->HasHierarchy());
        // The copy only names the children; they stay the parent's.
        copy->GetChildrenInternal().clear();
    }
}

TEST_F(TransformSerializeTest, CloningPassesCarryNoLinks)
{
    Transform* parent = Own(MakeBareTransform());
    Transform* child = Own(MakeBareTransform());
    child->SetParent(parent);
    // Only rotation, position and scale remain, 40 bytes. Even the 4-byte child count is gone,
    // although the parent does have a child.
    EXPECT_EQ(TransferTest::Write(*parent, kTransferCloning).size(), 16u + 12 + 12);

    TypeTree tree;
    GenerateTypeTree(*parent, tree, kTransferCloning);
    // The type tree has to drop the same fields as the written data, or a reader guided by the
    // tree would misplace what follows.
    const std::string cloning = TransferTest::DescribeTree(tree);
    EXPECT_EQ(cloning.find("m_Children"), std::string::npos);
    EXPECT_EQ(cloning.find("m_Father"), std::string::npos);
    EXPECT_EQ(cloning.find("m_GameObject"), std::string::npos);

    // The tree object is reused, so the generator must replace the earlier contents for the exact
    // comparison to hold. Each line gives type, name, byte size and flags, indented by depth; the
    // size is -1 where it depends on the number of children.
    GenerateTypeTree(*parent, tree, kNoTransferInstructionFlags);
    // Fields inherit their node's flags in the generator.
    EXPECT_EQ(TransferTest::DescribeTree(tree), "Transform Base -1 0x8000\n"
                                                " PPtr<GameObject> m_GameObject 12 0x41\n"
                                                "  int m_FileID 4 0x41\n"
                                                "  SInt64 m_PathID 8 0x41\n"
                                                " Quaternionf m_LocalRotation 16 0x200000\n"
                                                "  float x 4 0x200000\n"
                                                "  float y 4 0x200000\n"
                                                "  float z 4 0x200000\n"
                                                "  float w 4 0x200000\n"
                                                " Vector3f m_LocalPosition 12 0x200000\n"
                                                "  float x 4 0x200000\n"
                                                "  float y 4 0x200000\n"
                                                "  float z 4 0x200000\n"
                                                " Vector3f m_LocalScale 12 0x200000\n"
                                                "  float x 4 0x200000\n"
                                                "  float y 4 0x200000\n"
                                                "  float z 4 0x200000\n"
                                                " vector m_Children -1 0x8041\n"
                                                "  Array Array -1 0x4041\n"
                                                "   int size 4 0x41\n"
                                                "   PPtr<Transform> data 12 0x41\n"
                                                "    int m_FileID 4 0x41\n"
                                                "    SInt64 m_PathID 8 0x41\n"
                                                " PPtr<Transform> m_Father 12 0x1\n"
                                                "  int m_FileID 4 0x1\n"
                                                "  SInt64 m_PathID 8 0x1\n");
}

TEST_F(TransformSerializeTest, CheckConsistencyRepairsThePose)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // A rotation of length 0 or with a NaN falls back to the identity as a whole, while a position
    // is repaired per component: (nan, 2, -inf) keeps its 2 and becomes (0, 2, 0). A usable
    // rotation is scaled to length 1: (0, 0, 3, 4) has length 5 and gives (0, 0, 0.6, 0.8).
    const struct
    {
        float rotation[4];
        float position[3];
        Quaternionf expectedRotation;
        Vector3f expectedPosition;
    } cases[] = {
        {{0, 0, 0, 0}, {1, 2, 3}, Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 3)},
        {{0, 0, 0, 2}, {nan, 2, -inf}, Quaternionf(0, 0, 0, 1), Vector3f(0, 2, 0)},
        {{0, 0, 3, 4}, {1, 2, 3}, Quaternionf(0, 0, 0.6F, 0.8F), Vector3f(1, 2, 3)},
        {{nan, 0, 0, 1e-6F}, {1, 2, 3}, Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 3)},
    };
    for (const auto& c : cases)
    {
        Transform* t = Own(Loaded({}, 0, c.rotation, c.position));
        // The capture starts after loading, so the count below covers CheckConsistency alone. Pose
        // repairs are expected to be silent, unlike most link repairs.
        const LogCapture log;
        t->CheckConsistency();
        EXPECT_EQ(log.Count(), 0u);
        // The fields are compared directly because a loaded transform has no block yet; the repair
        // must reach the values that awakening later takes over.
        EXPECT_EQ(t->m_LocalRotation, c.expectedRotation);
        EXPECT_EQ(t->m_LocalPosition, c.expectedPosition);
    }
}

TEST_F(TransformSerializeTest, CheckConsistencyNormalisesRotationsWhoseSquaresOverflowAFloat)
{
    // The length was taken in float: (1e30, 0, 0, 0) squared to infinity and became (0, 0, 0, 0).
    const struct
    {
        // The inputs are finite, but their squares are not as floats: 1e30 squared is 1e60, and
        // the float limit is about 3.4e38. A double holds such squares easily. The last case has
        // length 5 times 2^100 and must still give 0.6 and 0.8.
        float rotation[4];
        Quaternionf expected;
    } cases[] = {
        {{1e30F, 0, 0, 0}, Quaternionf(1, 0, 0, 0)},
        {{0, -3e38F, 0, 0}, Quaternionf(0, -1, 0, 0)},
        {{0, 0, 0x3p100F, 0x4p100F}, Quaternionf(0, 0, 0.6F, 0.8F)}, // 3 and 4 times 2^100, exactly
    };
    // A finite position, so the rotation is the only thing to repair in these cases.
    const float position[3] = {1, 2, 3};
    for (const auto& c : cases)
    {
        Transform* t = Own(Loaded({}, 0, c.rotation, position));
        t->CheckConsistency();
        EXPECT_EQ(t->m_LocalRotation, c.expected) << c.rotation[0] << " " << c.rotation[1];
    }
}

namespace
{
// Replaces the links of an existing transform and resets its pose to the default. Links in both
// directions need this second step, since an identifier exists only once its transform does.
void Store(Transform& t, const std::vector<int>& children, int father)
{
    EXPECT_TRUE(TransferTest::Read(t, StoredTransform(false, kIdentity, kZero, kOne, children, father)));
}
int Id(const Transform* t)
{
    return t->GetInstanceID();
}
} // namespace

TEST_F(TransformSerializeTest, CheckConsistencyRepairsTheLinks)
{
    const char* kAnother = "CheckConsistency: Transform child has another parent";
    const char* kMultiple = "CheckConsistency: Transform child is linked multiple times to parent; removed "
                            "extraneous links from parent";
    const char* kCantLoad = "CheckConsistency: Transform child can't be loaded";
    // The same broken links can be met from either end, so each case names the transform on which
    // the check runs.
    enum Who
    {
        kParent,
        kChild
    };
    // Three equal entries shrink to one with a single message, and a null entry is dropped without
    // disturbing its neighbour. When the child names a father that doesn't list it, the child
    // appends itself silently at the end: {2} becomes {2, 1}.
    const struct
    {
        const char* name;
        // Stored links, as instance identifiers of (parent, child, other); -1 is null.
        std::vector<int> parentChildren;
        // An index like those above: 0 makes the parent the father, 2 makes the third transform
        // the father, which contradicts the parent's list.
        int childFather;
        Who checked;
        std::vector<int> expectedChildren;
        std::vector<std::string> messages;
    } cases[] = {
        {"a duplicate child", {1, 1, 1}, 0, kParent, {1}, {kMultiple}},
        {"a child of another", {1}, 2, kParent, {}, {kAnother}},
        {"a null child", {-1, 1}, 0, kParent, {1}, {kCantLoad}},
        {"a missing back link", {}, 0, kChild, {1}, {}},
        {"a missing back link beside another child", {2}, 0, kChild, {2, 1}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform* ts[3] = {Own(ProduceTestObject<Transform>()), Own(ProduceTestObject<Transform>()),
                            Own(ProduceTestObject<Transform>())};
        // Maps a table index to an instance identifier. A negative index gives 0, the null
        // reference, which no produced transform can be confused with here.
        auto id = [&](int i) { return i < 0 ? 0 : Id(ts[i]); };
        std::vector<int> stored;
        for (int i : c.parentChildren)
            stored.push_back(id(i));
        Store(*ts[0], stored, 0);
        Store(*ts[1], {}, id(c.childFather));
        // The third transform is a proper child only in the case that expects two children.
        // Without this father link its entry would itself be a fault and would add a message.
        Store(*ts[2], {}, c.expectedChildren.size() == 2 ? id(0) : 0);
        const LogCapture log;
        // One call on one transform must do the whole repair; the other two are not checked
        // separately.
        ts[c.checked == kParent ? 0 : 1]->CheckConsistency();
        EXPECT_EQ(MessageLines(log), c.messages);
        std::vector<int> children;
        for (int i = 0; i < ts[0]->GetChildrenCount(); ++i)
            children.push_back(Id(&ts[0]->GetChild(i)));
        // Expected indices become identifiers only now, because the objects differ from case to
        // case. The comparison covers order as well as membership.
        std::vector<int> expected;
        for (int i : c.expectedChildren)
            expected.push_back(id(i));
        EXPECT_EQ(children, expected);
        // Leave no links behind for the destruction.
        for (Transform* t : ts)
            t->GetChildrenInternal().clear();
        // Clearing the lists removes only the downward links, so the fathers are reset too. The
        // first transform was stored with a null father and needs no reset.
        Store(*ts[1], {}, 0);
        Store(*ts[2], {}, 0);
    }
}

// Fault: loaded links were never checked for cycles, and a tree awoken without CheckConsistency
// looped for ever on a parent cycle and overflowed the stack on a child cycle.
TEST_F(TransformSerializeTest, LoadedLinkCyclesAreCutOnAwake)
{
    const char* kCycle = "Transform parents form a cycle; the transform was made a root";
    const char* kAnother = "CheckConsistency: Transform child has another parent";
    // In the second case the walk from transform 2 goes up to 0, to 1 and back to 0, so 0 becomes
    // the root, not the awoken transform. In the last case the fathers are sound and only the list
    // of 1 wrongly names 0; that entry is dropped and reported as a child with another parent.
    const struct
    {
        const char* name;
        // Per transform: stored children and father (indices, -1 null); awake starts at `first`.
        std::vector<std::vector<int>> children;
        std::vector<int> fathers;
        int first;
        int expectedRoot;
        std::vector<std::string> messages;
    } cases[] = {
        {"two transforms as each other's parent", {{1}, {0}}, {1, 0}, 0, 0, {kCycle}},
        {"a cycle above the awoken transform", {{1, 2}, {0}, {}}, {1, 0, 0}, 2, 0, {kCycle}},
        {"a transform as its own parent", {{0}, {}}, {0, -1}, 0, 0, {kCycle}},
        {"a child list that leads back to the root", {{1}, {0}}, {-1, 0}, 1, 0, {kAnother}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Transform*> ts;
        // All transforms of a case are made before any link is stored, because a cycle needs
        // identifiers that point forwards as well as backwards.
        for (size_t i = 0; i < c.fathers.size(); ++i)
            ts.push_back(Own(ProduceTestObject<Transform>()));
        auto id = [&](int i) { return i < 0 ? 0 : Id(ts[size_t(i)]); };
        for (size_t i = 0; i < ts.size(); ++i)
        {
            std::vector<int> stored;
            for (int child : c.children[i])
                stored.push_back(id(child));
            Store(*ts[i], stored, id(c.fathers[i]));
        }
        const LogCapture log;
        // The first awakening meets the cycle from the chosen place. The loop after it awakens the
        // rest and this one again, and must add no further message.
        ts[size_t(c.first)]->AwakeFromLoad(kDidLoadFromDisk);
        for (Transform* t : ts)
            t->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(MessageLines(log), c.messages);
        Transform& root = *ts[size_t(c.expectedRoot)];
        EXPECT_EQ(root.GetParent(), nullptr);
        // An empty string means that no fault was found in the hierarchy.
        EXPECT_EQ(ValidateHierarchy(root), "");
        // Compares the block's node count with a walk over the child links, so a node left in one
        // but not the other is noticed.
        EXPECT_EQ(int(root.GetHierarchyCount()), root.CountNodesDeep());
    }
}

TEST_F(TransformSerializeTest, AwakeAppliesTheStoredPoseAndJoinsTheIntegratingScene)
{
    TavloScene active;
    TavloScene integrating;
    RuntimeSceneManager& scenes = GetSceneManager();
    // The active scene is shared by the whole process, so it is remembered here and put back at
    // the end.
    TavloScene* previous = scenes.GetActiveScene();
    scenes.SetActiveSceneDirect(&active);

    // Loaded before the integrating scene is pushed but awoken after it is popped. The checks
    // below show that the moment of awakening, not of loading, picks the scene.
    Transform* intoActive = Own(Loaded({}, 0));
    Transform* persistent = Own(Loaded({}, 0));
    persistent->SetIsPersistent(true);
    scenes.PushIntegratingScene(&integrating);
    Transform* intoIntegrating = Own(Loaded({}, 0));
    Transform* child = Own(Loaded({}, Id(intoIntegrating)));
    // The child had to exist before the parent could name it, so the parent is read a second time
    // to complete the link.
    Store(*intoIntegrating, {Id(child)}, 0);
    for (Transform* t : {intoIntegrating, child, persistent})
        t->AwakeFromLoad(kDidLoadFromDisk);
    scenes.PopIntegratingScene();
    intoActive->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(intoIntegrating->GetScene(), &integrating);
    // Only a root sits in a scene's list. The child still reports the integrating scene, as the
    // next check shows.
    EXPECT_FALSE(child->GetSceneRootNode().IsInList());
    EXPECT_EQ(child->GetScene(), &integrating);
    EXPECT_EQ(intoActive->GetScene(), &active);
    // A persistent transform joins no scene, even when awoken while one is being integrated.
    EXPECT_EQ(persistent->GetScene(), nullptr);

    // Mode 0 takes the stored pose into the existing block.
    intoActive->m_LocalPosition = Vector3f(4, 5, 6);
    // With a block already present, this mode leaves the block's pose alone: the field says (4, 5,
    // 6) but the getter still returns (0, 0, 0).
    intoActive->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(intoActive->GetLocalPosition(), Vector3f(0, 0, 0));
    intoActive->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(intoActive->GetLocalPosition(), Vector3f(4, 5, 6));

    // The two scenes are locals and end with this function, before TearDown runs, so the
    // transforms that belong to them must go first.
    DestroyTransforms(m_Owned);
    // Emptied so that TearDown doesn't destroy the same transforms again.
    m_Owned.clear();
    scenes.SetActiveSceneDirect(previous);
}

class TransformPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureMessagesReady();
        // The tree is PathRoot with the children x (inactive, holding y), x (active, holding z)
        // and PathA (holding b). The inactive x must come first: the tests rely on it being found
        // first when inactive transforms count.
        m_Root = Make("PathRoot", nullptr, true);
        m_InactiveX = Make("x", m_Root, false);
        m_Y = Make("y", m_InactiveX, true);
        m_ActiveX = Make("x", m_Root, true);
        m_Z = Make("z", m_ActiveX, true);
        m_A = Make("PathA", m_Root, true);
        m_B = Make("b", m_A, true);
    }
    // Destroying the root is enough, as the other six transforms sit below it.
    void TearDown() override { DestroyGameObject(m_Root->GetGameObjectPtr()); }

public:
    // Public, like the members below, because the tests are derived classes and C++ doesn't let
    // them form &TransformPathTest::m_Root from a protected member.
    static Transform* Make(const char* name, Transform* parent, bool active)
    {
        GameObject* go = MakeGameObject(name, {}, active);
        Transform* t = go->QueryComponentTransform();
        t->EnsureTransformHierarchyExists();
        if (parent != nullptr)
            t->SetParent(parent);
        return t;
    }
    Transform* m_Root;
    Transform* m_InactiveX;
    Transform* m_Y;
    Transform* m_ActiveX;
    Transform* m_Z;
    Transform* m_A;
    Transform* m_B;
};

TEST_F(TransformPathTest, RelativePaths)
{
    // A name must match whole, so "Path" and "PathAB" both miss PathA. "x/z" needs the search to
    // go on after the first x, which has no z. In "PathA//PathRoot/x/z" the part left after
    // "PathA/" starts with a slash and is resolved from the top again.
    const struct
    {
        Transform* TransformPathTest::*from;
        const char* path;
        // Filters by active state going down: "x" from the root gives the second x when set and
        // the first when clear. After a leading ".." it has no such effect: "../x" from PathA
        // gives the inactive x even when set.
        bool activeOnly;
        Transform* TransformPathTest::*expected; // null member: no result
    } cases[] = {
        {&TransformPathTest::m_Root, "", true, &TransformPathTest::m_Root},
        {&TransformPathTest::m_Root, "..", false, nullptr},
        {&TransformPathTest::m_Root, "../x", false, nullptr},
        {&TransformPathTest::m_B, "..", true, &TransformPathTest::m_A},
        {&TransformPathTest::m_A, "../x", true, &TransformPathTest::m_InactiveX},
        {&TransformPathTest::m_Root, "x", true, &TransformPathTest::m_ActiveX},
        {&TransformPathTest::m_Root, "x", false, &TransformPathTest::m_InactiveX},
        {&TransformPathTest::m_Root, "x/z", false, &TransformPathTest::m_Z},
        {&TransformPathTest::m_Root, "x/y", true, nullptr},
        {&TransformPathTest::m_Root, "x/y", false, &TransformPathTest::m_Y},
        {&TransformPathTest::m_Root, "PathA/", true, &TransformPathTest::m_A},
        {&TransformPathTest::m_Root, "PathA/b", true, &TransformPathTest::m_B},
        {&TransformPathTest::m_Root, "PathA//PathRoot/x/z", true, &TransformPathTest::m_Z},
        {&TransformPathTest::m_Z, "/PathRoot/PathA/b", true, &TransformPathTest::m_B},
        {&TransformPathTest::m_Root, "Path", true, nullptr},
        {&TransformPathTest::m_Root, "PathAB", true, nullptr},
        {&TransformPathTest::m_Root, ".x", true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + (c.activeOnly ? " (active only)" : ""));
        // A null member pointer must be tested before use, since applying it to an object is
        // undefined.
        Transform* expected = c.expected != nullptr ? this->*c.expected : nullptr;
        EXPECT_EQ(FindRelativeTransformWithPath(*(this->*c.from), c.path, c.activeOnly), expected);
    }
}

TEST_F(TransformPathTest, ActivePathsAndTreeQueries)
{
    EXPECT_EQ(FindActiveTransformWithPath("/PathRoot/PathA/b"), m_B);
    EXPECT_EQ(FindActiveTransformWithPath("PathRoot"), m_Root);
    // Without a leading slash a path may start below a root. With one, the first name must be a
    // root, which is why "/PathA/b" finds nothing.
    EXPECT_EQ(FindActiveTransformWithPath("PathA/b"), m_B);
    EXPECT_EQ(FindActiveTransformWithPath("/PathA/b"), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("/"), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath(""), nullptr);

    EXPECT_EQ(CalculateTransformPath(*m_Root, m_Root), "");
    EXPECT_EQ(CalculateTransformPath(*m_B, m_Root), "PathA/b");
    // z is not an ancestor of b, so the path runs up to the top, just as with a null root. For a
    // real ancestor the path leaves out the ancestor's own name.
    EXPECT_EQ(CalculateTransformPath(*m_B, m_Z), "PathRoot/PathA/b");
    EXPECT_EQ(CalculateTransformPath(*m_B, nullptr), "PathRoot/PathA/b");
    std::string text;
    // The separator goes in only when the text already holds something, so the first call adds no
    // slash.
    AppendTransformPath(text, "a");
    AppendTransformPath(text, "b");
    EXPECT_EQ(text, "a/b");

    EXPECT_EQ(FindTransformWithName(m_Root, "b"), m_B);
    // The search takes the first match in child order and doesn't skip inactive transforms.
    EXPECT_EQ(FindTransformWithName(m_Root, "x"), m_InactiveX);
    // A z exists in the tree, but not below PathA, so the search stays within the given subtree.
    EXPECT_EQ(FindTransformWithName(m_A, "z"), nullptr);
    EXPECT_EQ(GetTransformDepth(*m_Root), 0);
    EXPECT_EQ(GetTransformDepth(*m_B), 2);
    // The possible descendant comes first and the ancestor second; swapping the two turns true
    // into false, as below.
    EXPECT_TRUE(IsChildOrSameTransform(*m_B, *m_Root));
    EXPECT_TRUE(IsChildOrSameTransform(*m_B, *m_B));
    EXPECT_FALSE(IsChildOrSameTransform(*m_Root, *m_B));
    EXPECT_FALSE(IsChildOrSameTransform(nullptr, m_Root));
}

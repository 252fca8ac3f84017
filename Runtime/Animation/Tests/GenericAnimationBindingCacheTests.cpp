// Clip curves bound to a hierarchy "Root/Child" through the generic binding cache: component fields
// by their type tree, active flags, handlers; values written through the bound curves; and the
// Animator's writers over bound slots, including targets destroyed while bound.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace anim = TavloEngine::Animation;

namespace
{
// Expected hashes come from zlib's own crc32, so the engine's hashing is checked against a
// separate implementation. With a start value of 0, an empty text hashes to 0.
uint32_t ZlibHash(const std::string& text)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
}

// Fills the binding by hand and leaves customType at its default, so binding it takes the path
// without a handler unless a test gets its binding from CreateGenericBinding instead. Path and
// attribute are stored as hashes. The target object is still passed to BindGeneric separately.
GenericBinding Binding(const std::string& path, int classID, const std::string& attribute, bool pptr = false)
{
    GenericBinding binding;
    binding.path = path.empty() ? 0 : ZlibHash(path);
    binding.attribute = ZlibHash(attribute);
    binding.classID = uint16_t(classID);
    binding.isPPtrCurve = pptr ? 1 : 0;
    return binding;
}

// Answers for one attribute, "Level", on any target it is given.
class LevelBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return level; }
    // The interface declares its setters const, which is why level is mutable.
    void SetFloatValue(const BoundCurve&, float value) const override { level = value; }
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Puts the private number 7 in place of the attribute's hash. Returning false leaves the
    // attribute to the caller, which then falls back to the plain hash, as the "field of view"
    // binding in the handler test shows.
    bool GenerateBinding(const std::string& attribute, bool, GenericBinding& out) const override
    {
        if (attribute != "Level")
            return false;
        out.attribute = 7;
        return true;
    }
    // Recognises just the 7 that GenerateBinding hands out. The object is not looked at, so when a
    // bind fails because the component is missing, the refusal came from the cache and not from
    // here.
    int BindValue(Object&, const GenericBinding& binding, BoundCurve&) const override
    {
        return binding.attribute == 7 ? anim::kBoundFloatValue : -1;
    }
    mutable float level = 0.0f;
};

// Engine, root and child are built anew for each test. Teardown destroys just the root object, so
// whatever else a test creates is either parented under the root or destroyed by the test itself.
class GenericAnimationBindingCacheTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // A failed ASSERT here returns from SetUp. Googletest then skips the test body but still
        // runs TearDown, with m_Root still null.
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Root = CreateGameObject("Root", "Transform", nullptr).QueryComponent<Transform>();
        GameObject& child = CreateGameObject("Child", "Transform", "Camera", nullptr);
        m_Child = child.QueryComponent<Transform>();
        m_Child->SetParent(m_Root);
        m_Camera = child.QueryComponent<Camera>();
        ASSERT_NE(nullptr, m_Camera);
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the root was made.
        if (m_Root != nullptr)
            DestroyObjectHighLevel(&m_Root->GetGameObject());
        // The base goes last, because destroying objects needs the engine still running.
        RuntimeStartupTest::TearDown();
    }

    Transform* m_Root = nullptr;
    // A test that destroys the child sets this to null; m_Camera sits on the same object and is
    // gone with it.
    Transform* m_Child = nullptr;
    Camera* m_Camera = nullptr;
};

TEST_F(GenericAnimationBindingCacheTest, BindingsResolveByClassPathAndAttributeAsTheTableSays)
{
    constexpr int kCamera = 20;
    const struct
    {
        const char* name;
        GenericBinding binding;
        // Picks the transform handed to BindGeneric: the child, which has the Camera, or the root,
        // which has none.
        bool atChild;
        // What BindGeneric returns: the type of value the curve carries, or -1 when it refuses.
        int result;
        // How the bound curve is accessed, with 0 for a curve left unbound. It is not the same as
        // the result: the active flag and m_Enabled both return kBoundBoolValue but have kinds 7
        // and 6, and the Animator value returns kBoundFloatValue while its curve stays at kind 0.
        uint32_t kind;
    } cases[] = {
        {"the root's own active flag", Binding("", 1, "m_IsActive"), false, -1, 0},
        {"a child's active flag", Binding("Child", 1, "m_IsActive"), true, anim::kBoundBoolValue, 7},
        {"another game object attribute", Binding("Child", 1, "m_Layer"), true, -1, 0},
        {"a native float field", Binding("Child", kCamera, "field of view"), true, anim::kBoundFloatValue, 5},
        {"a byte shown as a boolean", Binding("Child", kCamera, "m_Enabled"), true, anim::kBoundBoolValue, 6},
        {"a field the class does not have", Binding("Child", kCamera, "no such field"), true, -1, 0},
        {"a float field asked as a reference", Binding("Child", kCamera, "field of view", true), true, -1, 0},
        {"a component the object lacks", Binding("", kCamera, "field of view"), false, -1, 0},
        {"an Animator value", Binding("Child", 95, "Speed"), true, anim::kBoundFloatValue, 0},
        {"a class past the table", Binding("Child", 400, "field of view"), true, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoundCurve curve;
        Transform& target = c.atChild ? *m_Child : *m_Root;
        EXPECT_EQ(c.result, anim::BindGeneric(c.binding, target, curve));
        EXPECT_EQ(c.kind, curve.kind);
        // A curve without a kind must not carry an address either, not even where the result was a
        // success, as for the Animator value.
        if (c.kind == 0)
        {
            EXPECT_EQ(nullptr, curve.valueAddress);
        }
    }
    // A reference curve reaches native components only through handlers.
    BoundCurve reference;
    // The field itself binds as a boolean in the table above; asked for as a reference and with no
    // handler named in the binding, it is refused.
    EXPECT_EQ(-1, anim::BindPPtrGeneric(Binding("Child", kCamera, "m_Enabled", true), *m_Child, reference));
}

// The class's hash index answers as a search of its sorted list: every field, and hashes it lacks.
TEST_F(GenericAnimationBindingCacheTest, TheHashIndexAnswersAsTheSortedListForFieldsAndMisses)
{
    constexpr int kCamera = 20;
    BoundCurve curve;
    // FindCachedBinding below gets a class ID and a hash but no object whose fields it could read,
    // so one bind on a real Camera comes first.
    ASSERT_EQ(anim::kBoundFloatValue, anim::BindGeneric(Binding("Child", kCamera, "field of view"), *m_Child, curve));
    TypeTree tree;
    Object& object = *m_Camera;
    GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
    // Collected again from the Camera's type tree instead of being read from the cache, so that
    // the two sides of the comparison have separate sources.
    std::vector<anim::CachedBinding> list = anim::CollectAnimatableFields(tree, nullptr, nullptr);
    // An ASSERT, because an empty list would make the modulo below divide by zero and list[0]
    // invalid.
    ASSERT_GT(list.size(), 8u);
    // A view over the list's storage, not a copy: the list must stay alive and unchanged while
    // this is searched.
    const anim::CachedComponentBindings sorted{nullptr, kCamera, list.size(), list.data()};
    const anim::GenericAnimationBindingCache& cache = anim::GenericAnimationBindingCache::Get();
    std::vector<uint32_t> hashes;
    for (const anim::CachedBinding& b : list)
        hashes.push_back(b.attributeHash);
    // The fixed seed gives the same hashes on each run, so a failure can be repeated.
    std::mt19937 random(165);
    // Even rounds add random hashes, nearly all of them misses. Odd rounds take a real field's
    // hash plus one, a near miss that lands right beside an entry in the sorted order. The modulo
    // uses the list's size and not that of the growing hash vector, so the base is a real field
    // each time.
    for (int i = 0; i < 4000; ++i)
        hashes.push_back(i % 2 == 0 ? uint32_t(random()) : hashes[size_t(random()) % list.size()] + 1);
    // The two ends of the 32-bit range, where a search could run off the front or the back of the
    // list.
    hashes.push_back(0);
    hashes.push_back(0xFFFFFFFFu);
    size_t found = 0;
    for (uint32_t hash : hashes)
    {
        const anim::CachedBinding* expected = anim::FindSortedBinding(sorted, hash);
        const anim::CachedBinding* indexed = cache.FindCachedBinding(kCamera, hash);
        // Both must agree on a miss before either is dereferenced, hence ASSERT and not EXPECT.
        ASSERT_EQ(expected == nullptr, indexed == nullptr) << hash;
        if (expected != nullptr)
        {
            ++found;
            EXPECT_EQ(expected->offset, indexed->offset);
            EXPECT_EQ(expected->kind, indexed->kind);
        }
    }
    // At least, not exactly: the real fields account for list.size() hits, and a random or
    // neighbouring hash may happen to hit one more.
    EXPECT_GE(found, list.size());
    // A class without animatable fields has no index behind its (empty) list: no hash finds anything.
    const anim::CachedComponentBindings empty{nullptr, kCamera, 0, nullptr};
    // The middle hash belongs to a real Camera field and the empty table carries the Camera's
    // class ID, so a lookup that went by class instead of by the table it was given would find
    // something.
    for (uint32_t hash : {0u, list[0].attributeHash, 0xFFFFFFFFu})
        EXPECT_EQ(nullptr, anim::FindBinding(empty, hash)) << hash;
}

TEST_F(GenericAnimationBindingCacheTest, BoundFieldsAreTheComponentsOwnAndWritesReportChanges)
{
    BoundCurve fov, enabled, active;
    ASSERT_EQ(anim::kBoundFloatValue, anim::BindGeneric(Binding("Child", 20, "field of view"), *m_Child, fov));
    ASSERT_EQ(anim::kBoundBoolValue, anim::BindGeneric(Binding("Child", 20, "m_Enabled"), *m_Child, enabled));
    ASSERT_EQ(anim::kBoundBoolValue, anim::BindGeneric(Binding("Child", 1, "m_IsActive"), *m_Child, active));
    // The bind is given the child's Transform, yet the curve's target is the Camera found beside
    // it.
    EXPECT_EQ(m_Camera, fov.targetObject);

    // The result says whether the stored value changed. The writers depend on this difference to
    // decide which components to wake.
    EXPECT_TRUE(anim::SetBoundCurveFloatValue(fov, 42.5f));
    EXPECT_FLOAT_EQ(42.5f, m_Camera->GetFov());
    EXPECT_FALSE(anim::SetBoundCurveFloatValue(fov, 42.5f)) << "the same value twice is no change";
    // A not-a-number compares unequal to itself, so the second identical write still reports a
    // change.
    EXPECT_TRUE(anim::SetBoundCurveFloatValue(fov, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(anim::SetBoundCurveFloatValue(fov, std::numeric_limits<float>::quiet_NaN())) << "NaN always differs";
    // Puts a finite value back, which also shows that a stored not-a-number can be overwritten.
    EXPECT_TRUE(anim::SetBoundCurveFloatValue(fov, 60.0f));
    EXPECT_FLOAT_EQ(60.0f, anim::GetBoundCurveFloatValue(fov));

    // A float becomes a boolean by its distance from zero, not by its sign or an exact test:
    // 0.0005 is near enough to count as false, while -0.002 is far enough to be true. The limit
    // lies between those two magnitudes.
    EXPECT_TRUE(anim::SetBoundCurveFloatValue(enabled, 0.0005f));
    EXPECT_FALSE(m_Camera->GetEnabled());
    EXPECT_EQ(0.0f, anim::GetBoundCurveFloatValue(enabled));
    EXPECT_TRUE(anim::SetBoundCurveFloatValue(enabled, -0.002f));
    EXPECT_TRUE(m_Camera->GetEnabled());
    // 1.0 also means true, and the -0.002 before it has already set the flag, so nothing changes.
    EXPECT_FALSE(anim::SetBoundCurveFloatValue(enabled, 1.0f));

    // The flag does flip, as the next lines check; just the returned result stays false.
    EXPECT_FALSE(anim::SetBoundCurveFloatValue(active, 0.0f)) << "active flags never count as changes";
    EXPECT_FALSE(m_Child->GetGameObject().IsSelfActive());
    EXPECT_EQ(0.0f, anim::GetBoundCurveFloatValue(active));
    // Activates the child again; the result carries no information for this kind, so it is
    // dropped.
    anim::SetBoundCurveFloatValue(active, 1.0f);
    EXPECT_TRUE(m_Child->GetGameObject().IsSelfActive());
}

TEST_F(GenericAnimationBindingCacheTest, HandlersAreChosenByClassAndRefusedPastTheirTables)
{
    // The cache is one shared instance, so a handler registered here stays registered until it is
    // taken out again.
    anim::GenericAnimationBindingCache& cache = anim::GenericAnimationBindingCache::Get();
    LevelBinding level;
    // Registered for Behaviour (8): the Camera derives from it.
    ASSERT_TRUE(cache.RegisterIAnimationBinding(8, 25, &level));
    GenericBinding binding;
    cache.CreateGenericBinding("Child", 20, 0, "Level", false, binding);
    EXPECT_EQ(25, binding.customType);
    // The handler's own number, not the hash of "Level".
    EXPECT_EQ(7u, binding.attribute);
    EXPECT_EQ(ZlibHash("Child"), binding.path);
    GenericBinding plain;
    // LevelBinding refuses this name, so the binding keeps custom type 0 and the attribute is the
    // hash of the text.
    cache.CreateGenericBinding("Child", 20, 0, "field of view", false, plain);
    EXPECT_EQ(0, plain.customType);
    EXPECT_EQ(ZlibHash("field of view"), plain.attribute);
    // An Animator float curve named like a muscle is that muscle; as a reference curve it is not.
    // Its attribute is the muscle clip's curve slot, root and goal curves included.
    const struct
    {
        const char* name;
        uint32_t slot;
    } kMuscleCurves[] = {{"RootT.x", 7},
                         {"LeftFootQ.w", 20},
                         {"Spine Front-Back", 42},
                         {"LeftHand.Thumb.1 Stretched", 94},
                         {"RightShoulderTDOF.z", 154}};
    for (const auto& c : kMuscleCurves)
    {
        GenericBinding muscle;
        // Class 95 is the Animator. No handler is registered by this test for it; the muscle names
        // are recognised from the curve name alone.
        cache.CreateGenericBinding("", 95, 0, c.name, false, muscle);
        EXPECT_EQ(c.slot, muscle.attribute) << c.name;
        // Custom type 8 is how a muscle binding is marked; the attribute then holds a slot number
        // where other bindings hold a hash.
        EXPECT_EQ(8, muscle.customType) << c.name;
        EXPECT_TRUE(anim::IsMuscleBinding(muscle)) << c.name;
    }
    GenericBinding muscleReference, traitName;
    // The same name with the reference flag set falls through to the ordinary hash, because muscle
    // curves carry floats.
    cache.CreateGenericBinding("", 95, 0, "Spine Front-Back", true, muscleReference);
    EXPECT_EQ(ZlibHash("Spine Front-Back"), muscleReference.attribute);
    EXPECT_EQ(0, muscleReference.customType);
    // The trait's finger names are not curve names.
    cache.CreateGenericBinding("", 95, 0, "Left Thumb 1 Stretched", false, traitName);
    EXPECT_FALSE(anim::IsMuscleBinding(traitName));
    GenericBinding transformLevel;
    cache.CreateGenericBinding("Child", 4, 0, "Level", false, transformLevel);
    EXPECT_EQ(0, transformLevel.customType) << "a Transform is no Behaviour";

    BoundCurve curve;
    // The binding has custom type 25, so it resolves through LevelBinding::BindValue and the curve
    // remembers the handler as well as the Camera.
    ASSERT_EQ(anim::kBoundFloatValue, anim::BindGeneric(binding, *m_Child, curve));
    EXPECT_EQ(&level, curve.customBinding);
    EXPECT_EQ(m_Camera, curve.targetObject);
    // The handler has no way to report a change, since its setter returns nothing. The value does
    // arrive, as the next line shows.
    EXPECT_FALSE(anim::SetBoundCurveFloatValue(curve, 3.0f)) << "handler writes never count";
    EXPECT_EQ(3.0f, level.level);
    BoundCurve untouched;
    // 99 is a marker value: if it survives, the failed bind returned before writing to the curve.
    untouched.kind = 99;
    EXPECT_EQ(-1, anim::BindGeneric(binding, *m_Root, untouched)) << "the root has no Camera";
    EXPECT_EQ(99u, untouched.kind);
    // Registering null takes the handler out. The shared cache outlives this test, and level is a
    // local that would be gone while the cache still pointed to it.
    cache.RegisterIAnimationBinding(8, 25, nullptr);

    // Capturing starts here, so the count below covers just the refusals and the lookup that
    // follow.
    LogCapture log;
    // Two separate limits are tried: a class ID beyond the class table, then a valid class with a
    // custom type beyond the handler table.
    EXPECT_FALSE(cache.RegisterIAnimationBinding(400, 20, &level));
    EXPECT_FALSE(cache.RegisterIAnimationBinding(8, 31, &level));
    EXPECT_EQ(nullptr, cache.GetCustomBinding(31));
    // Three calls, two messages: each refused registration logs, while asking for the handler of a
    // type past the table quietly gives null.
    EXPECT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("Can't register the animation binding of class 400"));
}

// A type tree of hand-made nodes: which become bindings, under which dotted hash.
TEST(GenericAnimationBindingTypeTree, NodesBindByTypeFlagsAndOffsetMarks)
{
    // The tree is made by hand and no object stands behind it, so the test runs without the engine
    // fixture.
    TypeTree tree;
    tree.AssignTypeString(tree.Root(), "Host");
    tree.AssignNameString(tree.Root(), "Base");
    // Returns the new node so that it can be the parent of another, as the group below is for
    // "inner".
    const auto add =
        [&](const TypeTreeIterator& parent, const char* type, const char* name, uint32_t flags, uint32_t offset)
    {
        TypeTreeIterator node = tree.AddChild(parent);
        tree.AssignTypeString(node, type);
        tree.AssignNameString(node, name);
        tree.NodeOf(node).m_MetaFlag = flags;
        tree.AssignByteOffset(node, offset);
        return node;
    };
    // Flags and marks decide what binds. A UInt8 needs 0x100 to count as a boolean, and 0x800000
    // keeps a field out. On the group that flag does not keep out its child: "inner" still binds
    // under the dotted name "group.inner".
    add(tree.Root(), "float", "speed", 0, 8);
    add(tree.Root(), "UInt8", "plainByte", 0, 12);
    add(tree.Root(), "UInt8", "shownAsBool", 0x100, 13);
    add(tree.Root(), "bool", "frozen", 0x800000, 14);
    const TypeTreeIterator group = add(tree.Root(), "Group", "group", 0x800000, 16);
    add(group, "float", "inner", 0, 20);
    // A field without a byte offset has no address to write to, so it cannot bind.
    add(tree.Root(), "float", "noOffset", 0, TypeTree::kNoByteOffset);
    // The top bit of the offset marks this field as not native. It is left out here, where both
    // optional arguments of the collection are null.
    add(tree.Root(), "float", "scriptField", 0, 0x80000000u | 24);

    const std::vector<anim::CachedBinding> native = anim::CollectAnimatableFields(tree, nullptr, nullptr);
    struct Expected
    {
        const char* path;
        uint32_t offset, kind;
    };
    // Offsets count from the host's start, not from the enclosing group: "inner" keeps 20 and is
    // not moved by the group's 16. Kind 5 is a float field and 6 a byte treated as a boolean.
    const Expected expected[] = {{"speed", 8, 5}, {"shownAsBool", 13, 6}, {"group.inner", 20, 5}};
    ASSERT_EQ(3u, native.size());
    // Searching the list by hash needs this order. Strictly less also rules out two entries with
    // the same hash.
    for (size_t i = 1; i < native.size(); ++i)
        EXPECT_LT(native[i - 1].attributeHash, native[i].attributeHash) << "sorted unsigned";
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.path);
        bool found = false;
        // Looked up by hash, since the list is in hash order and not in the order the nodes were
        // added.
        for (const anim::CachedBinding& b : native)
            if (b.attributeHash == ZlibHash(e.path))
            {
                found = true;
                EXPECT_EQ(e.offset, b.offset);
                EXPECT_EQ(e.kind, b.kind);
                // None of these fields is an object reference, so there is no referenced class.
                EXPECT_EQ(-1, b.referencedClassID);
            }
        EXPECT_TRUE(found);
    }
}

TEST(GenericAnimationBindingHashes, PathsHashLikeZlibOverTheJoinedText)
{
    std::mt19937 random(165);
    const char letters[] = "abcXYZ_ 019";
    for (int round = 0; round < 200; ++round)
    {
        // Zero to four elements; with none, the running hash must finish as the hash of an empty
        // text.
        std::vector<std::string> elements(size_t(random() % 5));
        std::string joined;
        uint32_t running = CRCBegin();
        for (std::string& element : elements)
        {
            // One to eight characters, so an element is not empty and the joined text shows
            // clearly where the first one ends.
            element.resize(1 + random() % 8);
            for (char& c : element)
                c = letters[random() % (sizeof(letters) - 1)];
            // The separator goes before each element but the first: "ab" and "c" give "ab/c".
            joined += (joined.empty() && &element == &elements.front() ? "" : "/") + element;
            // The separator is passed for the first element too, so AppendNameHash has to leave it
            // out itself while nothing has been hashed yet.
            running = anim::AppendNameHash(running, '/', element.c_str());
        }
        SCOPED_TRACE(joined);
        EXPECT_EQ(ZlibHash(joined), CRCDone(running));
        EXPECT_EQ(ZlibHash(joined), anim::HashPath(joined));
    }
    // The root's path therefore hashes to 0, the value Binding() stores for an empty path.
    EXPECT_EQ(0u, anim::HashPath(""));
}

// The Animator's writers over a hand-made constant: three position slots on three children.
class AnimatorBindingWritersTest : public GenericAnimationBindingCacheTest
{
protected:
    void SetUp() override
    {
        GenericAnimationBindingCacheTest::SetUp();
        for (const char* name : {"A", "B", "C"})
        {
            Transform* t = CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>();
            t->SetParent(m_Root);
            m_Slots.push_back(t);
            // Filled in directly, without the cache: for a transform slot the kind and the target
            // are what the writer works from.
            BoundCurve curve;
            curve.kind = kBindPosition;
            curve.targetObject = t;
            m_Constant.transformBindings.push_back(curve);
        }
        // Value i belongs to slot i, and x is i + 1, so a slot that reads its neighbour's value
        // shows up at once.
        m_Values.m_PositionValues = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)};
    }
    void TearDown() override
    {
        // Must come before the base teardown destroys the targets, and while m_Constant is still
        // alive, so that no registration is left referring to its slots. Tests that registered
        // nothing run through it as well.
        anim::UnregisterGenericBindingObjects(m_Constant);
        GenericAnimationBindingCacheTest::TearDown();
    }

    anim::AnimatorGenericBindingConstant m_Constant;
    velkran::ValueArray m_Values;
    std::vector<Transform*> m_Slots;
};

TEST_F(AnimatorBindingWritersTest, ADestroyedMiddleTargetKeepsItsSlotAndTheOthersTheirValues)
{
    BoundCurve fov;
    ASSERT_EQ(anim::kBoundFloatValue, anim::BindGeneric(Binding("Child", 20, "field of view"), *m_Child, fov));
    m_Constant.genericBindings.push_back(fov);
    // Comes after both lists are filled. Registration is what lets the destruction of a target
    // reach back and clear the slot that refers to it.
    anim::RegisterGenericBindingObjects(m_Constant);

    DestroyObjectHighLevel(&m_Slots[1]->GetGameObject());
    EXPECT_EQ(nullptr, m_Constant.transformBindings[1].targetObject);
    // The kind stays so that the slot still takes up its place in the position values. If it
    // dropped out, C would read B's value and end at x = 2 instead of 3.
    EXPECT_EQ(uint32_t(kBindPosition), m_Constant.transformBindings[1].kind);
    anim::SetGenericTransformPropertyValues(m_Constant, m_Values, nullptr);
    EXPECT_EQ(Vector3f(1, 0, 0), m_Slots[0]->GetLocalPosition());
    EXPECT_EQ(Vector3f(3, 0, 0), m_Slots[2]->GetLocalPosition());

    // The camera's child object goes: its float slot is unbound entirely, and writing skips it.
    GameObject& child = m_Child->GetGameObject();
    // Cleared first, so the fixture does not keep a pointer to a destroyed transform.
    m_Child = nullptr;
    DestroyObjectHighLevel(&child);
    // Unlike the transform slot above, which loses its target but keeps its kind, a generic slot
    // is reset completely.
    EXPECT_EQ(0u, m_Constant.genericBindings[0].kind);
    EXPECT_EQ(nullptr, m_Constant.genericBindings[0].targetObject);
    m_Values.m_FloatValues = {10.0f};
    // Nothing is compared afterwards. The check is that the write gets past a slot whose Camera,
    // and the field address inside it, no longer exist.
    anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
}

TEST_F(AnimatorBindingWritersTest, TheRootWritesScaleEvenWhenRootMotionIsHandled)
{
    // Both indices are 0 but point into different arrays, one of positions and one of scales.
    m_Constant.rootPositionValueIndex = 0;
    m_Constant.rootScaleValueIndex = 0;
    m_Values.m_ScaleValues = {Vector3f(2, 2, 2)};
    EXPECT_TRUE(anim::HasGenericRootTransformPropertyValues(m_Constant, true));
    // The last argument says that root motion is handled elsewhere: position is then left at the
    // origin, and scale is still written. With false, two steps below, the position follows as
    // well.
    anim::SetGenericRootTransformPropertyValues(m_Constant, m_Values, *m_Root, true);
    EXPECT_EQ(Vector3f(0, 0, 0), m_Root->GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), m_Root->GetLocalScale());
    anim::SetGenericRootTransformPropertyValues(m_Constant, m_Values, *m_Root, false);
    EXPECT_EQ(Vector3f(1, 0, 0), m_Root->GetLocalPosition());

    // A default constant has no root indices, so there is nothing for the root writer to do.
    anim::AnimatorGenericBindingConstant none;
    EXPECT_FALSE(anim::HasGenericRootTransformPropertyValues(none, false));
    // The skipped transform is the one the root writer serves.
    m_Slots[0]->SetLocalPosition(Vector3f(9, 9, 9));
    anim::SetGenericTransformPropertyValues(m_Constant, m_Values, m_Slots[0]);
    EXPECT_EQ(Vector3f(9, 9, 9), m_Slots[0]->GetLocalPosition());
    // The skipped slot still uses up its value: slot 1 gets the second position, x = 2, and not
    // the first.
    EXPECT_EQ(Vector3f(2, 0, 0), m_Slots[1]->GetLocalPosition());
}

TEST_F(AnimatorBindingWritersTest, FloatSlotsWriteTheirFieldsAndUnboundOnesAreSkipped)
{
    BoundCurve fov, enabled;
    ASSERT_EQ(anim::kBoundFloatValue, anim::BindGeneric(Binding("Child", 20, "field of view"), *m_Child, fov));
    ASSERT_EQ(anim::kBoundBoolValue, anim::BindGeneric(Binding("Child", 20, "m_Enabled"), *m_Child, enabled));
    // The unbound slot in the middle uses up the value 1.0, so m_Enabled gets 0.0 and turns false.
    // If values were dealt out just to bound slots, it would get 1.0 and the Camera would stay
    // enabled.
    m_Constant.genericBindings = {fov, BoundCurve(), enabled};
    m_Values.m_FloatValues = {35.0f, 1.0f, 0.0f};
    anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
    EXPECT_FLOAT_EQ(35.0f, m_Camera->GetFov());
    EXPECT_FALSE(m_Camera->GetEnabled());
}

// Two float fields and the order in which the writer woke the components.
class FloatWakeRecorder : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(FloatWakeRecorder, Tavlo::Component)
public:
    FloatWakeRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    // Appends the object's name and the wake mode as a number, so one wake of A in mode 16 reads
    // "A16" and a whole write leaves a string that shows both count and order.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Tavlo::Component::AwakeFromLoad(mode);
        s_Wakes += GetGameObject().GetName();
        s_Wakes += std::to_string(int(mode));
    }
    float x = 0.0f, y = 0.0f;
    // Shared by all recorders, because the order between different components matters. It is
    // cleared before each write, which also drops what creating the components may have added.
    static std::string s_Wakes;
};
std::string FloatWakeRecorder::s_Wakes;

// Float slots wake each component once per run of consecutive changed slots it owns: unchanged
// slots (of any owner) and unbound ones between them do not end a run; a not-a-number always
// counts as a change; handler slots never do.
TEST_F(AnimatorBindingWritersTest, ChangedFloatSlotsWakeTheirComponentOncePerRun)
{
    GameObject& a = CreateGameObject("A", "Transform", nullptr);
    GameObject& b = CreateGameObject("B", "Transform", nullptr);
    // Created by class name, which works because the class is registered at the end of the file.
    // The name check is followed by a static_cast, so the name and the type must stay in step.
    auto* ra = static_cast<FloatWakeRecorder*>(AddComponent(a, "FloatWakeRecorder"));
    auto* rb = static_cast<FloatWakeRecorder*>(AddComponent(b, "FloatWakeRecorder"));
    ASSERT_NE(nullptr, ra);
    ASSERT_NE(nullptr, rb);
    LevelBinding level;
    // Builds a slot that points straight at a recorder's field without going through the cache; a
    // null recorder gives the default, unbound curve.
    const auto slot = [&](FloatWakeRecorder* r, char field)
    {
        BoundCurve curve;
        if (r == nullptr)
            return curve; // unbound
        curve.kind = anim::kBindFloatFieldKind;
        curve.targetObject = r;
        curve.valueAddress = field == 'x' ? &r->x : &r->y;
        return curve;
    };
    BoundCurve handler;
    handler.kind = 100;
    handler.customBinding = &level;
    // Owned by A on purpose. In the row where it sits between two slots of B, a wake of A or a
    // second "B16" would show that a handler slot had been counted.
    handler.targetObject = ra;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        std::vector<BoundCurve> slots;
        // Together with the values these decide which slots change: a slot whose stored value
        // equals the new one neither wakes its component nor ends another's run.
        float ax, ay, bx; // stored before the write
        std::vector<float> values;
        // For "A, B, A again" with three changes this is "A16B16A16": A is woken a second time
        // because B's changed slot ended its first run. With B's slot unchanged, the same layout
        // gives just "A16".
        const char* wakes;
    } cases[] = {
        {"two of A then one of B", {slot(ra, 'x'), slot(ra, 'y'), slot(rb, 'x')}, 0, 0, 0, {1, 2, 3}, "A16B16"},
        {"A, B, A again", {slot(ra, 'x'), slot(rb, 'x'), slot(ra, 'y')}, 0, 0, 0, {1, 2, 3}, "A16B16A16"},
        {"an unchanged slot of B inside A's run",
         {slot(ra, 'x'), slot(rb, 'x'), slot(ra, 'y')},
         0,
         0,
         5,
         {1, 5, 3},
         "A16"},
        {"an unbound slot inside A's run",
         {slot(ra, 'x'), slot(nullptr, 'x'), slot(ra, 'y')},
         0,
         0,
         0,
         {1, 2, 3},
         "A16"},
        {"nothing changed", {slot(ra, 'x'), slot(ra, 'y'), slot(rb, 'x')}, 1, 2, 3, {1, 2, 3}, ""},
        {"only the last slot changed", {slot(ra, 'x'), slot(ra, 'y'), slot(rb, 'x')}, 1, 2, 3, {1, 2, 4}, "B16"},
        {"a not-a-number over a not-a-number", {slot(ra, 'x'), slot(rb, 'x')}, nan, 0, 3, {nan, 3}, "A16"},
        {"a handler slot between B's", {slot(rb, 'x'), handler, slot(rb, 'y')}, 0, 0, 0, {1, 7, 2}, "B16"},
        {"values shorter than the slots", {slot(ra, 'x'), slot(rb, 'x')}, 0, 0, 0, {1}, "A16"},
        {"values ending inside A's run", {slot(ra, 'x'), slot(ra, 'y'), slot(rb, 'x')}, 0, 4, 6, {1}, "A16"},
        {"a handler slot between A's", {slot(ra, 'x'), handler, slot(ra, 'y')}, 0, 0, 0, {1, 7, 2}, "A16"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fields are set anew for each row, since the previous row's write has left its values
        // in them.
        ra->x = c.ax;
        ra->y = c.ay;
        rb->x = c.bx;
        rb->y = 0.0f;
        m_Constant.genericBindings = c.slots;
        m_Values.m_FloatValues.clear();
        for (float v : c.values)
            m_Values.m_FloatValues.push_back(v);
        // Taken after the reset and before the write, for the slots that get no value. Slots of
        // another kind have no float address to read and store 0 as a filler.
        std::vector<float> before;
        for (const BoundCurve& curve : c.slots)
            before.push_back(curve.kind == anim::kBindFloatFieldKind ? *static_cast<float*>(curve.valueAddress) : 0.0f);
        FloatWakeRecorder::s_Wakes.clear();
        level.level = 0.0f;
        anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
        EXPECT_EQ(c.wakes, FloatWakeRecorder::s_Wakes);
        for (size_t i = 0; i < c.slots.size(); ++i)
        {
            // Unbound slots match neither branch, as they have nothing to check.
            if (c.slots[i].kind == anim::kBindFloatFieldKind)
            {
                // Slots past the values keep what they held.
                const float expected = i < c.values.size() ? c.values[i] : before[i];
                const float stored = *static_cast<float*>(c.slots[i].valueAddress);
                // Two not-a-numbers compare unequal, so that pair needs its own test.
                EXPECT_TRUE(stored == expected || (std::isnan(stored) && std::isnan(expected))) << i;
            }
            else if (c.slots[i].kind == handler.kind)
            {
                // In both rows with a handler slot the value at its position is 7: the handler is
                // written to even though it wakes nobody.
                EXPECT_EQ(7.0f, level.level);
            }
        }
    }

    // Runs longer than the writer fetches ahead: 24 slots of A, 26 of B, 10 of A again.
    m_Constant.genericBindings.clear();
    m_Values.m_FloatValues.clear();
    for (int i = 0; i < 60; ++i)
    {
        // Even slots bind x and odd ones y, so the same two fields are bound many times in one
        // run. The values rise with the slot, so a field bound again gets a different value.
        m_Constant.genericBindings.push_back(slot(i < 24 || i >= 50 ? ra : rb, i % 2 == 0 ? 'x' : 'y'));
        m_Values.m_FloatValues.push_back(float(i + 1));
    }
    FloatWakeRecorder::s_Wakes.clear();
    anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
    EXPECT_EQ("A16B16A16", FloatWakeRecorder::s_Wakes);
    // The last slots win. For A these are slots 58 and 59 with the values 59 and 60; for B they
    // are slots 48 and 49 with 49 and 50.
    EXPECT_EQ(Vector2f(59, 60), Vector2f(ra->x, ra->y));
    EXPECT_EQ(Vector2f(49, 50), Vector2f(rb->x, rb->y));

    // A's run ending at each place among the slots stored after its first change, then one slot of
    // B and, in half of them, A again to end on: every slot written, A woken before B.
    for (int run = 1; run <= 10; ++run)
        for (const bool aLast : {false, true})
        {
            SCOPED_TRACE(testing::Message() << run << " slots of A, A last " << aLast);
            m_Constant.genericBindings.clear();
            m_Values.m_FloatValues.clear();
            // The slots are run times A, one B at index run, and one more A if aLast is set.
            for (int i = 0; i < run + 1 + (aLast ? 1 : 0); ++i)
            {
                // The field follows the slot's index and not its owner, so with a run of 1 B's
                // single slot binds y, and with a run of 2 it binds x.
                m_Constant.genericBindings.push_back(slot(i == run ? rb : ra, i % 2 == 0 ? 'x' : 'y'));
                // Hundreds for the run, 50 for the variant and units for the slot keep the values
                // distinct across all rounds, so no write here can pass as unchanged.
                m_Values.m_FloatValues.push_back(float(100 * run + i + (aLast ? 50 : 0)));
            }
            // Each field holds the value of the last slot bound to it.
            std::vector<std::pair<float*, float>> expected;
            for (size_t i = 0; i < m_Constant.genericBindings.size(); ++i)
                expected.emplace_back(static_cast<float*>(m_Constant.genericBindings[i].valueAddress),
                                      m_Values.m_FloatValues[i]);
            FloatWakeRecorder::s_Wakes.clear();
            anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
            EXPECT_EQ(aLast ? "A16B16A16" : "A16B16", FloatWakeRecorder::s_Wakes);
            for (size_t i = 0; i < expected.size(); ++i)
            {
                // A field bound more than once keeps just the last value. With a run of 3 the
                // slots are A.x, A.y, A.x, B.y, so the first one is left out of the comparison.
                bool overwritten = false;
                for (size_t j = i + 1; j < expected.size(); ++j)
                    overwritten = overwritten || expected[j].first == expected[i].first;
                if (!overwritten)
                {
                    EXPECT_EQ(expected[i].second, *expected[i].first) << "slot " << i;
                }
            }
        }
    // The curves hold addresses inside the recorders, so they go before the objects do.
    m_Constant.genericBindings.clear();
    DestroyObjectHighLevel(&a);
    DestroyObjectHighLevel(&b);
}
// Each animated camera field reaches what it drives: the depth the render order, the planes, field
// of view and size the projection (as the setters leave it), the viewport the implicit aspect.
TEST_F(AnimatorBindingWritersTest, AnimatedCameraFieldsReachTheOrderTheProjectionAndTheAspect)
{
    // A screen of 800 x 600 for this test; the one before comes back after it.
    struct Screen : ScreenManager
    {
        int GetWidth() const override { return 800; }
        int GetHeight() const override { return 600; }
    };
    struct ScopedScreen
    {
        // Initialised before the constructor's body runs, so it holds the factory that was in
        // place before the swap.
        ScreenManagerFactory saved = GetScreenManagerFactory();
        ScopedScreen()
        {
            // The old manager is released before the factory changes, and a new one is made after
            // it. Init builds from whichever factory is set at that moment.
            ReleaseScreenManager();
            SetScreenManagerFactory([]() -> ScreenManager* { return new Screen(); });
            InitScreenManager();
        }
        // Runs in the same order with the saved factory, also when a failed ASSERT leaves the test
        // early.
        ~ScopedScreen()
        {
            ReleaseScreenManager();
            SetScreenManagerFactory(saved);
            InitScreenManager();
        }
    } scopedScreen;
    // The same numbers as Screen returns, used to work out the expected aspects.
    const float screenWidth = 800.0f, screenHeight = 600.0f;
    // The screen was swapped behind the render manager's back, so it is told to take up the new
    // size before anything is measured.
    GetRenderManager().OnWindowSizeHasChanged();
    GameObject& otherObject = CreateGameObject("Other", "Transform", "Camera", nullptr);
    otherObject.QueryComponent<Transform>()->SetParent(m_Root);
    Camera& other = *otherObject.QueryComponent<Camera>();
    // Places this camera after m_Camera. The m_Depth row writes 2, which must then move m_Camera
    // behind it.
    other.SetDepth(1.0f);
    auto order = [&]
    {
        std::vector<Camera*> cameras;
        for (const PPtr<Camera>& id : GetRenderManager().GetOnscreenCameras())
            cameras.push_back(id.GetPtr());
        return cameras;
    };
    ASSERT_EQ((std::vector<Camera*>{m_Camera, &other}), order());
    // Compares exactly, without a tolerance. A not-a-number in either matrix makes the result
    // false.
    auto same = [](const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (a.Get(r, c) != b.Get(r, c))
                    return false;
        return true;
    };

    enum Effect
    {
        kOrder,
        kProjection,
        kOrthographicProjection,
        kAspect
    };
    struct Row
    {
        const char* field;
        float value;
        Effect effect;
        // Null in rows that are checked without a twin camera.
        void (*set)(Camera&, float);
        Rectf viewport; // the viewport the write leaves, for the aspect
    };
    const Rectf whole(0, 0, 1, 1);
    const Row rows[] = {
        {"m_Depth", 2.0f, kOrder, nullptr, whole},
        {"field of view", 30.0f, kProjection, [](Camera& c, float v) { c.SetFov(v); }, whole},
        {"near clip plane", 2.5f, kProjection, [](Camera& c, float v) { c.SetNear(v); }, whole},
        {"far clip plane", 40.0f, kProjection, [](Camera& c, float v) { c.SetFar(v); }, whole},
        {"orthographic size", 2.0f, kOrthographicProjection, [](Camera& c, float v) { c.SetOrthographicSize(v); },
         whole},
        {"m_NormalizedViewPortRect.width", 0.5f, kAspect, nullptr, Rectf(0, 0, 0.5f, 1)},
        {"m_NormalizedViewPortRect.height", 0.25f, kAspect, nullptr, Rectf(0, 0, 1, 0.25f)},
        // Past the target's edge: only the part on it counts.
        {"m_NormalizedViewPortRect.x", 0.75f, kAspect, nullptr, Rectf(0.75f, 0, 0.25f, 1)},
        {"m_NormalizedViewPortRect.y", 0.5f, kAspect, nullptr, Rectf(0, 0.5f, 1, 0.5f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.field);
        // The orthographic size matters to the projection just in this mode. It is set for each
        // row, so the next row is back in perspective.
        m_Camera->SetOrthographic(row.effect == kOrthographicProjection);
        BoundCurve curve;
        ASSERT_EQ(anim::kBoundFloatValue, anim::BindGeneric(Binding("Child", 20, row.field), *m_Child, curve));
        m_Constant.genericBindings = {curve};
        // Kept so that the row can be undone through the same writer at its end.
        const float before = *static_cast<float*>(curve.valueAddress);
        const Matrix4x4f projectionBefore = m_Camera->GetProjectionMatrix();
        m_Values.m_FloatValues = {row.value};
        anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
        switch (row.effect)
        {
        case kOrder:
            EXPECT_EQ((std::vector<Camera*>{&other, m_Camera}), order());
            break;
        case kProjection:
        case kOrthographicProjection:
        {
            // The same value through the setter, on a camera that was like this one before.
            GameObject& twinObject = CreateGameObject("Twin", "Transform", "Camera", nullptr);
            // A new camera matches m_Camera apart from the animated field, because each row puts
            // its value back. It is destroyed before the order is checked again, since that check
            // expects exactly two cameras.
            Camera& twin = *twinObject.QueryComponent<Camera>();
            twin.SetOrthographic(row.effect == kOrthographicProjection);
            row.set(twin, row.value);
            // Without this, the comparison with the twin could pass on a value that has no effect
            // on the matrix at all.
            EXPECT_FALSE(same(projectionBefore, m_Camera->GetProjectionMatrix()));
            EXPECT_TRUE(same(twin.GetProjectionMatrix(), m_Camera->GetProjectionMatrix()));
            DestroyObjectHighLevel(&twinObject);
            break;
        }
        case kAspect:
            // A width of 0.5 gives 400 / 600, about 0.667. With x at 0.75 the width is still 1,
            // but just a quarter lies on the screen, so the aspect is 200 / 600, about 0.333.
            EXPECT_FLOAT_EQ(screenWidth * row.viewport.width / (screenHeight * row.viewport.height),
                            m_Camera->GetAspect());
            EXPECT_FALSE(same(projectionBefore, m_Camera->GetProjectionMatrix()));
            break;
        }
        // Written back, the camera is as it was.
        m_Values.m_FloatValues = {before};
        anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
        EXPECT_TRUE(same(projectionBefore, m_Camera->GetProjectionMatrix()));
        EXPECT_FLOAT_EQ(screenWidth / screenHeight, m_Camera->GetAspect());
        EXPECT_EQ((std::vector<Camera*>{m_Camera, &other}), order());
    }
    // The part below compares with a matrix from SetPerspective, so the camera must be in
    // perspective.
    m_Camera->SetOrthographic(false);

    // The whole viewport animated at once, over, past and off the screen's edges: the aspect is the
    // camera's pixel rectangle's, bit for bit, and the projection is built from it.
    const char* const viewportFields[] = {"m_NormalizedViewPortRect.x", "m_NormalizedViewPortRect.y",
                                          "m_NormalizedViewPortRect.width", "m_NormalizedViewPortRect.height"};
    // Four slots in the order x, y, width, height; the values below are listed in the same order.
    m_Constant.genericBindings.clear();
    for (const char* field : viewportFields)
    {
        BoundCurve curve;
        ASSERT_EQ(anim::kBoundFloatValue, anim::BindGeneric(Binding("Child", 20, field), *m_Child, curve));
        m_Constant.genericBindings.push_back(curve);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Rectf viewports[] = {
        Rectf(0.1f, 0.2f, 0.3f, 0.7f),      Rectf(1.0f / 3, 1.0f / 7, 1.0f / 3, 3.0f / 7),
        Rectf(-0.25f, 0, 0.5f, 1),          Rectf(0, -0.5f, 1, 0.75f),
        Rectf(0.9f, 0.9f, 0.5f, 0.5f),      Rectf(1.5f, 0, 1, 1), // off the right: no width
        Rectf(0, 2, 1, 1),                  // off the top: no height
        Rectf(-0.0f, -0.0f, 1, 1),          Rectf(0, 0, -0.5f, 1),
        Rectf(-0.0f, 0.25f, -0.0f, 0.5f),   Rectf(nan, 0, 1, 1),
        Rectf(0, nan, 1, 1),                Rectf(0, 0, inf, 1),
        Rectf(-inf, 0, inf, 1),             Rectf(1e-30f, 1e-30f, 1e-30f, 1e-30f),
        Rectf(0.123f, 0.456f, 0.789f, 0.321f),
    };
    // Comparing bits tells -0 from 0, which a float comparison would call equal, and lets a
    // not-a-number equal itself.
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (const Rectf& viewport : viewports)
    {
        SCOPED_TRACE(testing::Message() << viewport.x << ", " << viewport.y << ", " << viewport.width << ", "
                                        << viewport.height);
        // All four fields are written for each viewport, so nothing odd from the one before, such
        // as an infinity, carries over.
        m_Values.m_FloatValues = {viewport.x, viewport.y, viewport.width, viewport.height};
        anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
        const Rectf pixels = m_Camera->GetCameraRect(true);
        // A rectangle without height counts as aspect 1 instead of dividing by zero, as for the
        // viewport off the top. One without width but with height gives 0.
        const float aspect = pixels.height == 0.0f ? 1.0f : pixels.width / pixels.height;
        EXPECT_EQ(bits(aspect), bits(m_Camera->GetAspect()));
        Matrix4x4f projection;
        projection.SetPerspective(m_Camera->GetFov(), aspect, m_Camera->GetNear(), m_Camera->GetFar());
        // Since same() fails on a not-a-number, this also requires that viewports holding one
        // leave none in the matrix.
        EXPECT_TRUE(same(projection, m_Camera->GetProjectionMatrix()));
    }
    m_Values.m_FloatValues = {0, 0, 1, 1};
    anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
    EXPECT_EQ(bits(screenWidth / screenHeight), bits(m_Camera->GetAspect()));
    m_Constant.genericBindings.clear();
}

// An animated camera takes the place among the on-screen cameras that an add at its depth gives it:
// after every camera of a depth not greater, before the first greater. A camera woken with equal
// depths after it goes behind them, whatever field woke it; one whose place still holds stays.
TEST_F(AnimatorBindingWritersTest, AnAnimatedCameraTakesItsPlaceByDepthAndGoesBehindItsEquals)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* name;
        // Not falling in any row, so the cameras start on screen as P, Q, R.
        float depths[3];   // of P, Q, R, added in this order
        // An index into depths: 0 is P, 1 is Q and 2 is R.
        int animated;      // the camera written
        const char* field; // its field written
        float value;
        const char* order; // the three's on-screen order after the write
    };
    // With depths 0, 1, 2, raising P to 1 puts it after Q, its equal, and before R: "QPR". With
    // three zeros, writing 0 to P changes nothing and wakes nobody, so "PQR" stays, but a new
    // field of view wakes P and sends it behind both equals: "QRP". No depth is greater than a
    // not-a-number, so such a camera goes to the end.
    const Row rows[] = {
        {"a depth raised past the others", {0, 1, 2}, 0, "m_Depth", 3, "QRP"},
        {"a depth lowered before the others", {0, 1, 2}, 2, "m_Depth", -1, "RPQ"},
        {"a depth between two", {0, 1, 2}, 2, "m_Depth", 0.5f, "PRQ"},
        {"a depth raised to its follower's", {0, 1, 2}, 0, "m_Depth", 1, "QPR"},
        {"a depth lowered to its forerunner's", {0, 1, 2}, 2, "m_Depth", 1, "PQR"},
        {"three equal, the first moved to their depth", {0, 0, 0}, 0, "m_Depth", 0, "PQR"},
        {"three equal, the middle raised", {0, 0, 0}, 1, "m_Depth", 1, "PRQ"},
        {"three equal, the first's view widened", {0, 0, 0}, 0, "field of view", 30, "QRP"},
        {"three equal, the middle's view widened", {1, 1, 1}, 1, "field of view", 30, "PRQ"},
        {"three equal, the last's view widened", {1, 1, 1}, 2, "field of view", 30, "PQR"},
        {"two equal after it, lowered to theirs", {0, 1, 1}, 0, "m_Depth", 1, "QRP"},
        {"the middle not a number", {0, 1, 2}, 1, "m_Depth", nan, "PRQ"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<Camera*> cameras;
        for (int c = 0; c < 3; ++c)
        {
            // New cameras for each row, not parented under the root, so the loop destroys them
            // itself at the end of the row.
            GameObject& object = CreateGameObject("Ordered", "Transform", "Camera", nullptr);
            cameras.push_back(object.QueryComponent<Camera>());
            cameras.back()->SetDepth(row.depths[c]);
        }
        const auto order = [&]
        {
            // The fixture's own camera may be on screen too. It is not one of the three and adds
            // no letter, so its place does not matter.
            std::string names;
            for (const PPtr<Camera>& id : GetRenderManager().GetOnscreenCameras())
                for (int c = 0; c < 3; ++c)
                    if (id.GetPtr() == cameras[size_t(c)])
                        names += char('P' + c);
            return names;
        };
        ASSERT_EQ("PQR", order()); // every row's depths rise or stay
        BoundCurve curve;
        // The path is empty because the animated camera's own transform is passed as the target.
        ASSERT_EQ(anim::kBoundFloatValue,
                  anim::BindGeneric(Binding("", 20, row.field),
                                    *cameras[size_t(row.animated)]->GetGameObject().QueryComponent<Transform>(), curve));
        m_Constant.genericBindings = {curve};
        m_Values.m_FloatValues = {row.value};
        anim::SetGenericFloatPropertyValues(m_Constant, m_Values);
        EXPECT_EQ(row.order, order());
        // The curve points into a camera that is destroyed next.
        m_Constant.genericBindings.clear();
        for (Camera* camera : cameras)
            DestroyObjectHighLevel(&camera->GetGameObject());
    }
}
} // namespace
// Gives the recorder its class ID and the name by which AddComponent finds it. It stands outside
// the unnamed namespace, whose names are still visible in this file.
TAVLO_IMPLEMENT_CLASS(FloatWakeRecorder, "FloatWakeRecorder", "", 1593, kClassNone);

/*
 * Tests how a game object delivers messages, keeps its component list, is stored and read back,
 * and is activated and destroyed. The test components write one line per event to g_Calls, so a
 * test can clear it, do one operation and compare the whole list with the expected order. The
 * fixture cleans up: objects in m_Owned are looked up by identifier and destroyed with their
 * components, those in m_Loose singly. A component that a test detaches therefore has to go into
 * m_Loose, and one still listed by an owned object must stay out of it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/UserList.h"
#include "Tests/Support/ByteStream.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using CallList = std::vector<std::string>;

class GameObjectTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMessagesReady(); }
    // Calls recorded by an earlier test, or by its TearDown, would otherwise show up in this one.
    void SetUp() override { g_Calls.clear(); }
    void TearDown() override
    {
        // Destroying a parent destroys its children: look each one up again.
        for (int id : m_Owned)
            DestroyGameObject(dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)));
        for (Object* object : m_Loose)
            DestroySingleObject(object);
    }
    GameObject* Make(const char* name, std::initializer_list<Tavlo::Component*> components = {}, bool active = false)
    {
        GameObject* go = MakeGameObject(name, components, active);
        // The identifier is kept and not the pointer, so an object that a test has already
        // destroyed is looked up as null, which DestroyGameObject accepts.
        m_Owned.push_back(go->GetInstanceID());
        return go;
    }
    // The result belongs to nobody yet: attach it to an object from Make or put it into m_Loose,
    // or it outlives the test.
    RecordingComponent* Recorder(const char* label) { return ProduceTestObject<RecordingComponent>(label); }
    std::vector<int> m_Owned;
    // Held by pointer, so nothing in here may be destroyed before TearDown gets to it.
    std::vector<Object*> m_Loose;
};

// Regression: a pair removed during delivery used to let the pair moving into its slot go without
// the message. Every component still listed gets it once; one added meanwhile gets it too.
TEST_F(GameObjectTest, DeliveryReachesEveryRemainingComponentOnceWhateverTheHandlersChange)
{
    struct Case
    {
        const char* what;
        int actor;                                        // index among a, b, c of the component that acts
        std::function<void(GameObject&, RecordingComponent& self, std::vector<RecordingComponent*>&, std::vector<Object*>&)> act;
        CallList expected;
    };
    auto removeAt = [](GameObject& go, RecordingComponent* who, std::vector<Object*>& loose)
    {
        // Removal only detaches the component, hence the entry in loose. It also sends
        // OnDidRemoveComponent to the components that remain, at once and nested inside the layer
        // delivery that is still running.
        go.RemoveComponentAtIndex(go.GetComponentIndex(who));
        loose.push_back(who);
    };
    // In the first case a gets the layer message and removes itself. b and c hear of the removal
    // while a's handler still runs, and only then does the outer delivery go on with the layer
    // message for b and c.
    const Case cases[] = {
        {"removes itself", 0,
         [&](GameObject& go, RecordingComponent& self, auto&, auto& loose) { removeAt(go, &self, loose); },
         {"a OnLayersChanged", "b OnDidRemoveComponent a", "c OnDidRemoveComponent a", "b OnLayersChanged",
          "c OnLayersChanged"}},
        {"removes an earlier one", 1,
         [&](GameObject& go, RecordingComponent&, auto& rc, auto& loose) { removeAt(go, rc[0], loose); },
         {"a OnLayersChanged", "b OnLayersChanged", "b OnDidRemoveComponent a", "c OnDidRemoveComponent a",
          "c OnLayersChanged"}},
        {"removes a later one", 0,
         [&](GameObject& go, RecordingComponent&, auto& rc, auto& loose) { removeAt(go, rc[1], loose); },
         {"a OnLayersChanged", "a OnDidRemoveComponent b", "c OnDidRemoveComponent b", "c OnLayersChanged"}},
        {"adds one", 1,
         [&](GameObject& go, RecordingComponent&, auto& rc, auto&)
         {
             // The object is active, so d logs "awake d 8" as it joins. It is appended to the list
             // and therefore gets the layer message after c.
             rc.push_back(ProduceTestObject<RecordingComponent>("d"));
             go.AddComponentInternal(rc.back());
         },
         {"a OnLayersChanged", "b OnLayersChanged", "awake d 8", "c OnLayersChanged", "d OnLayersChanged"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<RecordingComponent*> rc = {Recorder("a"), Recorder("b"), Recorder("c")};
        GameObject* go = Make("go", {rc[0], rc[1], rc[2]}, true);
        bool acted = false;
        rc[size_t(c.actor)]->m_OnMessage = [&](RecordingComponent& self)
        {
            // The hook runs for every message its component records, so it looks at the last line
            // to make sure that this is the layer message.
            if (!acted && g_Calls.back().find("OnLayersChanged") != std::string::npos)
            {
                // Set before acting: when a removes b, a itself gets OnDidRemoveComponent and
                // enters this hook again.
                acted = true;
                c.act(*go, self, rc, m_Loose);
            }
        };
        // Drops the "awake" lines from building the object, so the comparison covers just the
        // delivery.
        g_Calls.clear();
        go->SetLayer(3);
        EXPECT_EQ(c.expected, g_Calls);
        EXPECT_EQ(3u, go->GetLayer());
    }
}

// A handler that destroys its own game object at once ends the delivery: the object and its list
// are gone (their memory may be given back meanwhile), so no later handler is called through them,
// both in the first walk and once the list has changed.
TEST_F(GameObjectTest, AHandlerThatDestroysItsGameObjectEndsTheDelivery)
{
    for (const bool changeFirst : {false, true})
    {
        SCOPED_TRACE(changeFirst ? "after the list changed" : "in the first walk");
        std::vector<RecordingComponent*> rc = {Recorder("a"), Recorder("b"), Recorder("c")};
        GameObject* go = Make("go", {rc[0], rc[1], rc[2]}, true);
        if (changeFirst)
            rc[0]->m_OnMessage = [&](RecordingComponent&)
            {
                // With changeFirst, d joins before b acts, so the object is destroyed during a
                // delivery whose list has already changed.
                if (g_Calls.back() == "a OnLayersChanged")
                    go->AddComponentInternal(Recorder("d"));
            };
        rc[1]->m_OnMessage = [&](RecordingComponent&)
        {
            // This destroys b and with it the hook that is running, so nothing captured may be
            // used after the call.
            if (g_Calls.back() == "b OnLayersChanged")
                DestroyGameObject(go);
        };
        MessageData data;
        g_Calls.clear();
        // go is gone when this returns, so from here on just the recorded lines are looked at.
        go->SendMessageAny(MessageIdentifier::kLayerChanged, data);
        EXPECT_EQ(0u, std::count(g_Calls.begin(), g_Calls.end(), "c OnLayersChanged"));
        EXPECT_EQ(0u, std::count(g_Calls.begin(), g_Calls.end(), "d OnLayersChanged"));
        // Shows that b was reached at all; without it, the two zero counts above would also hold
        // for a delivery that called nobody.
        EXPECT_NE(g_Calls.end(), std::find(g_Calls.begin(), g_Calls.end(), "b OnLayersChanged"));
    }
}

// Twenty handlers: more than a delivery records without a heap block. Every listed one is called
// once, in list order, whether the list changes before or after the record is full.
TEST_F(GameObjectTest, DeliveryToMoreHandlersThanItsInlineRecordReachesEachOnce)
{
    const int kCount = 20;
    struct Case
    {
        const char* what;
        // Both numbers are indices from 0, so 17 and 2 mean the 18th and the 3rd recorder.
        int actor;   // -1: nobody acts
        int removed; // -1: the actor adds "new" instead
    };
    const Case cases[] = {{"nobody acts", -1, -1},
                          {"the 18th removes the 3rd", 17, 2},
                          {"the 18th adds one", 17, -1},
                          {"the 6th removes the 11th", 5, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        std::vector<RecordingComponent*> rc;
        GameObject* go = Make("go", {}, true);
        for (int k = 0; k < kCount; ++k)
        {
            names.push_back("r" + std::to_string(k));
            rc.push_back(Recorder(names.back().c_str()));
            go->AddComponentInternal(rc.back());
        }
        CallList expected;
        const auto layers = [&](int k) { expected.push_back(names[size_t(k)] + " OnLayersChanged"); };
        // Up to and including the actor the layer messages come in list order; with no actor this
        // covers the whole list.
        for (int k = 0; k <= (c.actor < 0 ? kCount - 1 : c.actor); ++k)
            layers(k);
        if (c.actor >= 0 && c.removed >= 0)
        {
            // Everyone still listed, the actor included, hears of the removal before the layer
            // delivery goes on.
            for (int k = 0; k < kCount; ++k)
                if (k != c.removed)
                    expected.push_back(names[size_t(k)] + " OnDidRemoveComponent " + names[size_t(c.removed)]);
            // With actor 5 and removed 10, r0 to r5 give 6 layer lines, 19 removal lines follow,
            // and r6 to r19 without r10 give 13 more, 38 lines in all.
            for (int k = c.actor + 1; k < kCount; ++k)
                if (k != c.removed)
                    layers(k);
        }
        else if (c.actor >= 0)
        {
            // The object is active, so the added component awakens with mode 8 inside the actor's
            // handler, before the next recorder is called. As the last in the list it gets its own
            // layer message at the very end.
            expected.push_back("awake new 8");
            for (int k = c.actor + 1; k < kCount; ++k)
                layers(k);
            expected.push_back("new OnLayersChanged");
        }
        bool acted = false;
        if (c.actor >= 0)
            rc[size_t(c.actor)]->m_OnMessage = [&](RecordingComponent&)
            {
                if (acted || g_Calls.back().find("OnLayersChanged") == std::string::npos)
                    return;
                // Must come before the removal, which reaches the actor as well and would
                // otherwise make it try a second time.
                acted = true;
                if (c.removed >= 0)
                {
                    // The index has to be looked up, because the Transform at index 0 shifts the
                    // recorders by one: r2 is at index 3.
                    go->RemoveComponentAtIndex(go->GetComponentIndex(rc[size_t(c.removed)]));
                    m_Loose.push_back(rc[size_t(c.removed)]);
                }
                else
                    go->AddComponentInternal(ProduceTestObject<RecordingComponent>("new"));
            };
        g_Calls.clear();
        go->SetLayer(4);
        EXPECT_EQ(expected, g_Calls);
    }
}

// Destroys the component and builds a new one in the very same memory, as an allocator handing the
// freed block straight back would; the new one is added to the game object.
RecordingComponent* ReplaceInPlace(GameObject& go, RecordingComponent* old, const char* label)
{
    // This way of detaching leaves no OnDidRemoveComponent line in the expected lists, unlike
    // RemoveComponentAtIndex in the tests above.
    GameObject::RemoveComponentFromGameObjectInternal(*old);
    LockObjectCreation();
    delete_object_internal_step1(old);
    UnlockObjectCreation();
    void* memory = old;
    // The destructor is called by hand so that the block is not given back; placement new then
    // builds the next component at the same address. old must not be used as an object from here
    // on.
    old->~RecordingComponent();
    RecordingComponent* fresh = new (memory) RecordingComponent(kMemBaseObject, kCreateObjectDefault);
    // The object does not come from Object::Produce, so it is given its own identifier here. It
    // shares the address with the destroyed one, not the identity.
    Object::AllocateAndAssignInstanceID(fresh);
    // The label must be set before the component is added, since adding it to an active object
    // logs "awake new 8" at once.
    fresh->m_Label = label;
    go.AddComponentInternal(fresh);
    return fresh;
}

TEST_F(GameObjectTest, AComponentAddedAtTheAddressOfOneDestroyedDuringDeliveryGetsTheMessage)
{
    // Delivery remembered components by address: one added where a destroyed one had been was
    // taken for it and never got the message.
    struct Case
    {
        const char* what;
        std::vector<const char*> labels;
        size_t actor;  // whose handler acts
        size_t victim; // who is destroyed and replaced by "new"
        CallList expected;
    };
    // In the first case c, the last in the list, replaces b. The new component is appended after c
    // and must get the message, although the handler at that address has already been called once
    // for b.
    const Case cases[] = {
        {"an earlier component", {"a", "b", "c"}, 2, 1,
         {"a OnLayersChanged", "b OnLayersChanged", "c OnLayersChanged", "awake new 8", "new OnLayersChanged"}},
        {"the handled component itself", {"a", "b"}, 1, 1,
         {"a OnLayersChanged", "b OnLayersChanged", "awake new 8", "new OnLayersChanged"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<RecordingComponent*> rc;
        for (const char* label : c.labels)
            rc.push_back(Recorder(label));
        GameObject* go = Make("go", {}, true);
        // The labels are known only at run time and an initializer list has a fixed length, so the
        // recorders are added one by one to the already active object.
        for (RecordingComponent* component : rc)
            go->AddComponentInternal(component);
        // Keeps the hook's state on the test's stack, outside the component that may be destroyed
        // while its hook runs.
        struct Context
        {
            GameObject* go;
            RecordingComponent* victim;
            RecordingComponent* fresh;
            bool acted;
        } context = {go, rc[c.victim], nullptr, false};
        Context* shared = &context;
        // The hook may live in the component it destroys: it keeps nothing of its own past that.
        rc[c.actor]->m_OnMessage = [shared](RecordingComponent&)
        {
            // shared is part of the lambda and goes with it when actor and victim are the same
            // component, as in the second case. The local copy stays usable after ReplaceInPlace.
            Context* ctx = shared;
            if (ctx->acted || g_Calls.back().find("OnLayersChanged") == std::string::npos)
                return;
            ctx->acted = true;
            ctx->fresh = ReplaceInPlace(*ctx->go, ctx->victim, "new");
        };
        g_Calls.clear();
        go->SetLayer(5);
        EXPECT_EQ(c.expected, g_Calls);
        ASSERT_NE(nullptr, context.fresh);
        // Without the same address the test would not exercise the case it is about. The old
        // pointer is only compared, never followed.
        EXPECT_EQ(static_cast<void*>(rc[c.victim]), static_cast<void*>(context.fresh));
        EXPECT_EQ(go, context.fresh->GetGameObjectPtr());
    }
}

TEST_F(GameObjectTest, RemovingTheOnlyComponentSendsNothingAndClearsTheBackReference)
{
    // Built without Make, which would add a Transform, so the recorder is the sole component and
    // sits at index 0.
    GameObject* go = ProduceTestObject<GameObject>("bare");
    m_Owned.push_back(go->GetInstanceID());
    RecordingComponent* only = Recorder("only");
    go->AddComponentInternal(only);
    EXPECT_EQ(go, only->GetGameObjectPtr());
    // The object is inactive, so the mode is 0 here, where joining an active object gives 8.
    EXPECT_EQ(CallList{"awake only 0"}, g_Calls);
    g_Calls.clear();
    go->RemoveComponentAtIndex(0);
    m_Loose.push_back(only);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(nullptr, only->GetGameObjectPtr());
    EXPECT_EQ(0, go->GetComponentCount());
}

TEST_F(GameObjectTest, LayerOutOfRangeIsRefusedAndTheSameLayerStillNotifies)
{
    RecordingComponent* a = Recorder("a");
    GameObject* go = Make("go", {a});
    go->SetLayer(7);
    // 32 is one above the highest layer and -1 one below the lowest, so both ends of the range are
    // tried.
    for (int bad : {32, -1})
    {
        // A new capture for each value, so the count of 1 belongs to a single refusal.
        LogCapture log;
        g_Calls.clear();
        go->SetLayer(bad);
        EXPECT_EQ(7u, go->GetLayer());
        EXPECT_TRUE(g_Calls.empty());
        ASSERT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos, log.Text().find("A game object can only be in one layer. The layer needs to be "
                                                     "in the range [0...31]"));
    }
    g_Calls.clear();
    go->SetLayer(7);
    EXPECT_EQ(CallList{"a OnLayersChanged"}, g_Calls);
}

TEST_F(GameObjectTest, SetTagMovesTheNodeBetweenTheManagerLists)
{
    GameObject* first = Make("first", {}, true);
    GameObject* go = Make("go", {}, true);
    GameObjectManager& manager = GetGameObjectManager();
    auto contains = [](GameObjectNode& head, GameObject* what)
    {
        // The list is circular and its head is not a member, so the walk starts at head.next and
        // ends on coming back to the head. An empty list gives false at once.
        for (GameObjectNode* n = head.next; n != &head; n = n->next)
            if (n->owner == what)
                return true;
        return false;
    };
    EXPECT_TRUE(contains(manager.m_ActiveNodes, go));
    // first is tagged ahead of go, so the tail check below can tell appending from putting in
    // front: the list has to read first, go.
    first->SetTag(5);
    go->SetTag(5);
    EXPECT_FALSE(contains(manager.m_ActiveNodes, go));
    EXPECT_EQ(go, manager.m_TaggedNodes.previous->owner); // appended at the end
    // Tag 0 means untagged here: the node leaves the tagged list and goes back to the active one.
    go->SetTag(0);
    EXPECT_TRUE(contains(manager.m_ActiveNodes, go));
    EXPECT_FALSE(contains(manager.m_TaggedNodes, go));
    // An inactive object is in neither list, and giving it a tag must not put it into one.
    go->Deactivate(kNormalDeactivate);
    go->SetTag(5);
    EXPECT_FALSE(go->IsInManagerList());
}

TEST_F(GameObjectTest, MaskStaysZeroOnceDestructionBegan)
{
    RecordingComponent* a = Recorder("a");
    // Set before the object is built, so the mask is in place when the component joins. 0x40 is
    // 64, the number in the recorded line.
    a->m_Mask = 0x40;
    GameObject* go = Make("go", {a});
    EXPECT_EQ(0x40u, go->GetSupportedMessages());
    EXPECT_NE(g_Calls.end(), std::find(g_Calls.begin(), g_Calls.end(), "a mask 64"));
    go->WillDestroyGameObject();
    g_Calls.clear();
    // Marking the mask dirty would otherwise make the next question compute it from the components
    // again. Once destruction has begun the answer stays 0, although a still offers 0x40, and a is
    // not told of a change.
    go->SetSupportedMessagesDirty();
    EXPECT_EQ(0u, go->GetSupportedMessages());
    EXPECT_TRUE(g_Calls.empty());
}

// ---- stored form

using TransferTest::AppendInt32;
using TransferTest::AppendInt64;

// Builds the expected bytes by hand: a count, 12 bytes per reference (4 for the file number, 8 for
// the path number), the layer, the name with its length, the tag and the active flag. oldPairs
// puts a 4-byte class number before each reference. With two references and the name "Hero" this
// gives 4 + 24 + 4 + 8 + 2 + 1 = 43 bytes.
std::vector<uint8_t> Golden(std::initializer_list<std::pair<int32_t, int64_t>> refs, bool withList, uint32_t layer,
                            const char* name, uint16_t tag, uint8_t active, bool oldPairs = false)
{
    ByteVectorWriter w;
    // Without the list even its count is missing, which is not the same as a list with zero
    // entries.
    if (withList)
    {
        w.Write(int32_t(refs.size()));
        for (auto ref : refs)
        {
            if (oldPairs)
                w.Write(int32_t(4));
            w.Write(ref.first);
            w.Write(ref.second);
        }
    }
    w.Write(layer);
    w.Write(int32_t(strlen(name)));
    w.WriteBytes(name, strlen(name));
    // The name is padded to a multiple of 4: "Hero" needs nothing, "Old" gets one extra byte.
    w.Align4();
    w.Write(tag);
    w.Write(active);
    return w.Bytes();
}

// A streamed reader that answers version questions for an older stored layout, as a type-tree driven
// reader of an old file does.
class OldLayoutReader : public StreamedBinaryRead<false>
{
public:
    explicit OldLayoutReader(int version) : m_Version(version) {}
    // A reader made for version 4 says yes to 4 and 5 and no to 3, so the steps meant for version
    // 3 and older stay off.
    bool IsVersionSmallerOrEqual(int version) const { return m_Version <= version; }

private:
    int m_Version;
};

TEST_F(GameObjectTest, StoredFormMatchesTheGoldenBytesPlainAndWhenCloning)
{
    RecordingComponent* a = Recorder("a");
    GameObject* go = Make("Hero", {a}, true);
    go->SetLayer(9);
    go->SetTag(3);
    const int transformID = go->GetComponentPtrAtIndex(0)->GetInstanceID();
    const std::vector<uint8_t> plain = TransferTest::Write(*go);
    // A reference to a loaded object is written with its instance identifier as the file number
    // and 0 as the path number.
    EXPECT_EQ(Golden({{transformID, 0}, {a->GetInstanceID(), 0}}, true, 9, "Hero", 3, 1), plain);
    EXPECT_EQ(Golden({}, false, 9, "Hero", 3, 1), TransferTest::Write(*go, kTransferCloning));

    // Read back into an empty game object, in each byte order: same list, same properties.
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        GameObject* copy = ProduceTestObject<GameObject>("");
        // The copy lists components that belong to go, so it goes into m_Loose and is destroyed
        // alone. Taking it down through m_Owned would destroy go's components as well.
        m_Loose.push_back(copy);
        const bool read = swap ? TransferTest::Read<true>(*copy, TransferTest::Write<true>(*go))
                               : TransferTest::Read(*copy, plain);
        EXPECT_TRUE(read);
        ASSERT_EQ(2, copy->GetComponentCount());
        EXPECT_EQ(go->GetComponentPtrAtIndex(0), copy->GetComponentPtrAtIndex(0));
        EXPECT_EQ(a, copy->GetComponentPtrAtIndex(1));
        // The type index is not among the stored bytes, so reading has to take it from the
        // component that the reference leads to.
        EXPECT_EQ(a->GetCachedTypeIndex(), copy->GetComponentPairAtIndex(1).typeIndex);
        EXPECT_STREQ("Hero", copy->GetName());
        EXPECT_EQ(9u, copy->GetLayer());
        EXPECT_EQ(3u, copy->GetTag());
        EXPECT_TRUE(copy->IsSelfActive());
    }
}

TEST_F(GameObjectTest, ComponentBackReferenceAndEnabledFlagAreStoredAfterTheObjectPart)
{
    TestScript* script = ProduceTestObject<TestScript>("s");
    GameObject* go = Make("owner", {script});
    // The expected form has 16 bytes: a 4-byte file number, an 8-byte path number, then the
    // enabled flag with three bytes of padding.
    std::vector<uint8_t> expected;
    AppendInt32(expected, go->GetInstanceID());
    AppendInt64(expected, 0);
    expected.insert(expected.end(), {1, 0, 0, 0});
    EXPECT_EQ(expected, TransferTest::Write(*script));
    // Cloning leaves the back reference out; the flag stays.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), TransferTest::Write(*script, kTransferCloning));

    TestScript* copy = ProduceTestObject<TestScript>("copy");
    m_Loose.push_back(copy);
    // Offset 12 is the enabled flag, right after the 4 + 8 bytes of the reference. Clearing it
    // shows that the flag is read and not left at its default.
    expected[12] = 0;
    ASSERT_TRUE(TransferTest::Read(*copy, expected));
    EXPECT_EQ(go, copy->GetGameObjectPtr());
    EXPECT_FALSE(copy->GetEnabled());
    // Reading set the back reference although go does not list copy. It is cleared here because
    // TearDown destroys go before it gets to copy.
    copy->m_GameObject = nullptr;
}

TEST_F(GameObjectTest, TypeTreeNamesEveryStoredFieldUnderBase)
{
    GameObject* go = Make("tree", {});
    TypeTree tree;
    GenerateTypeTree(*static_cast<Object*>(go), tree, kNoTransferInstructionFlags);
    // A line gives the type, the name, the size and the flags, indented by depth. Size -1 marks
    // what has no fixed length, including the object that contains such fields; the 12 bytes of a
    // reference are its 4 and 8 byte parts.
    EXPECT_EQ("GameObject Base -1 0x8000\n"
              " vector m_Component -1 0x8041\n"
              "  Array Array -1 0x4041\n"
              "   int size 4 0x41\n"
              "   ComponentPair data 12 0x41\n"
              "    PPtr<Component> component 12 0x41\n"
              "     int m_FileID 4 0x41\n"
              "     SInt64 m_PathID 8 0x41\n"
              " unsigned int m_Layer 4 0x0\n"
              " string m_Name -1 0x8000\n"
              "  Array Array -1 0x4001\n"
              "   int size 4 0x1\n"
              "   char data 1 0x1\n"
              " UInt16 m_Tag 2 0x0\n"
              " bool m_IsActive 1 0x0\n",
              TransferTest::DescribeTree(tree));
    EXPECT_EQ(5, tree.GetNode(0).m_Version);
    // Cloning leaves the list out of the described layout just as it does out of the written
    // bytes, so tree and data still fit each other.
    GenerateTypeTree(*static_cast<Object*>(go), tree, kTransferCloning);
    EXPECT_EQ(std::string::npos, TransferTest::DescribeTree(tree).find("m_Component"));
}

TEST_F(GameObjectTest, RemapReplacesComponentsAndTheirTypeIndicesUnlessCloning)
{
    RecordingComponent* a = Recorder("a");
    GameObject* go = Make("remap", {a});
    TestScript* replacement = ProduceTestObject<TestScript>("replacement");
    m_Loose.push_back(replacement);
    // Notes down each identifier it is asked about and exchanges just the one equal to from, so a
    // run shows both what was visited and what was replaced.
    struct Functor : ReferenceFunctor
    {
        int GenerateInstanceID(int id, TransferMetaFlags flags) override
        {
            seen.emplace_back(id, uint32_t(flags));
            return id == from ? to : id;
        }
        int from = 0, to = 0;
        std::vector<std::pair<int, uint32_t>> seen;
    } functor;
    functor.from = a->GetInstanceID();
    functor.to = replacement->GetInstanceID();

    RemapPPtrTransfer cloning(kTransferCloning, true);
    cloning.SetGenerateIDFunctor(&functor);
    static_cast<Object*>(go)->VirtualRedirectTransfer(cloning);
    // With the cloning flag the component list is not visited at all, so a is still in place for
    // the second pass.
    EXPECT_TRUE(functor.seen.empty());

    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.SetGenerateIDFunctor(&functor);
    static_cast<Object*>(go)->VirtualRedirectTransfer(remap);
    const int transformID = go->GetComponentPtrAtIndex(0)->GetInstanceID();
    // Both references are visited in list order, and the flags are the same 0x41 that the type
    // tree shows for a component reference.
    EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{transformID, 0x41u}, {a->GetInstanceID(), 0x41u}}),
              functor.seen);
    EXPECT_EQ(replacement, go->GetComponentPtrAtIndex(1));
    EXPECT_EQ(replacement->GetCachedTypeIndex(), go->GetComponentPairAtIndex(1).typeIndex);
    // The two classes must have different type indices, or the check above would hold even if the
    // index had not been updated.
    EXPECT_NE(a->GetCachedTypeIndex(), replacement->GetCachedTypeIndex());
    // Put a back so the game object's destruction finds its own component.
    EXPECT_TRUE(go->SetComponentAtIndexInternal(a->GetInstanceID(), 1));
}

TEST_F(GameObjectTest, OldVersionsDropNullPairsAndForcePersistentObjectsActive)
{
    RecordingComponent* a = Recorder("a");
    m_Loose.push_back(a);
    GameObject* go = ProduceTestObject<GameObject>("");
    // A loose object is destroyed without its components, so a, which the read below puts into its
    // list, needs its own entry.
    m_Loose.push_back(go);
    OldLayoutReader v4(4);
    // The first pair refers to nothing and is dropped, so a moves from the second place to index
    // 0. The stored active flag is 0, and a non-persistent object read as version 4 keeps it.
    EXPECT_TRUE(TransferTest::ReadWith(v4, *go, Golden({{0, 0}, {a->GetInstanceID(), 0}}, true, 1, "Old", 0, 0, true)));
    ASSERT_EQ(1, go->GetComponentCount());
    EXPECT_EQ(a, go->GetComponentPtrAtIndex(0));
    EXPECT_EQ(a->GetCachedTypeIndex(), go->GetComponentPairAtIndex(0).typeIndex);
    EXPECT_STREQ("Old", go->GetName());
    EXPECT_FALSE(go->IsSelfActive());

    go->SetIsPersistent(true);
    OldLayoutReader v3(3);
    // The stored flag is 0 again, but for a persistent object read as version 3 the result is
    // active.
    EXPECT_TRUE(TransferTest::ReadWith(v3, *go, Golden({}, true, 1, "Older", 0, 0, true)));
    EXPECT_TRUE(go->IsSelfActive());
    // Set back so that TearDown destroys an ordinary object.
    go->SetIsPersistent(false);
}

// The layout of version 4: (old class number, reference) pairs.
struct GameObjectVersion4
{
    std::vector<std::pair<int32_t, PPtr<Tavlo::Component>>> m_Component;
    uint32_t m_Layer = 0;
    core::string m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = false;
    // Gives the root of the generated tree the same type name as the real class; the version
    // number then tells the two layouts apart.
    static const char* GetTypeString() { return "GameObject"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        // The order of these calls is the stored order, so it has to match the old layout field by
        // field.
        transfer.Transfer(m_Component, "m_Component");
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Transfer(m_IsActive, "m_IsActive");
    }
};

TEST_F(GameObjectTest, SafeReadsOfTheCurrentAndTheOldLayout)
{
    RecordingComponent* a = Recorder("a");
    GameObject* go = Make("Hero", {a}, true);
    go->SetLayer(6);
    TypeTree tree;
    GenerateTypeTree(*static_cast<Object*>(go), tree, kNoTransferInstructionFlags);
    GameObject* copy = ProduceTestObject<GameObject>("");
    m_Loose.push_back(copy);
    // This read follows the type tree that comes with the data, so the same call can handle the
    // current layout here and the older one below.
    ASSERT_TRUE(TransferTest::SafeReadObject(*copy, tree, TransferTest::Write(*go)));
    ASSERT_EQ(2, copy->GetComponentCount());
    EXPECT_EQ(a, copy->GetComponentPtrAtIndex(1));
    EXPECT_EQ(a->GetCachedTypeIndex(), copy->GetComponentPairAtIndex(1).typeIndex);
    EXPECT_STREQ("Hero", copy->GetName());
    EXPECT_EQ(6u, copy->GetLayer());
    EXPECT_TRUE(copy->IsSelfActive());

    // Version 4 drops the pair that resolves to nothing and, for a persistent object, version 3 or
    // lower would force it active: 4 keeps the stored flag.
    GameObjectVersion4 old;
    // The first pair has an empty reference and the second leads to a, so one component at index 0
    // is the expected result.
    old.m_Component = {{4, PPtr<Tavlo::Component>()}, {114, PPtr<Tavlo::Component>(a)}};
    old.m_Layer = 2;
    old.m_Name = "Old";
    TypeTree oldTree;
    GenerateTypeTree(old, oldTree, kNoTransferInstructionFlags);
    EXPECT_EQ(4, oldTree.GetNode(0).m_Version);
    GameObject* fromOld = ProduceTestObject<GameObject>("");
    m_Loose.push_back(fromOld);
    // A persistent object is the kind that an older version would force active, so a version check
    // that is off by one would show in the last expectation.
    fromOld->SetIsPersistent(true);
    ASSERT_TRUE(TransferTest::SafeReadObject(*fromOld, oldTree, TransferTest::Write(old)));
    fromOld->SetIsPersistent(false);
    ASSERT_EQ(1, fromOld->GetComponentCount());
    EXPECT_EQ(a, fromOld->GetComponentPtrAtIndex(0));
    EXPECT_STREQ("Old", fromOld->GetName());
    EXPECT_EQ(2u, fromOld->GetLayer());
    // old leaves m_IsActive at false, so only a forced activation could make this true.
    EXPECT_FALSE(fromOld->IsSelfActive());
}

// Regression: the stored count sized the component list before anything checked it against the data.
TEST_F(GameObjectTest, ComponentCountBeyondTheDataIsRefused)
{
    GameObject* go = ProduceTestObject<GameObject>("");
    m_Loose.push_back(go);
    go->SetLayer(4);
    // The first count would need 0x10000000 * 12 bytes, about 3.2 billion. 2 is the smallest count
    // that does not fit, since two references take 24 bytes and 16 follow the count. -1 covers a
    // negative count.
    for (int32_t count : {0x10000000, 2, -1})
    {
        SCOPED_TRACE(count);
        // Room for one reference (12 bytes) and the fields after the list, not for two.
        std::vector<uint8_t> bytes;
        AppendInt32(bytes, count);
        AppendInt32(bytes, 0);
        AppendInt64(bytes, 0);
        // These four bytes would become the layer if reading went on after one reference, so a
        // layer that is still 4 shows that it stopped at the count.
        AppendInt32(bytes, 7);
        LogCapture log;
        EXPECT_FALSE(TransferTest::Read(*go, bytes));
        EXPECT_EQ(0, go->GetComponentCount());
        EXPECT_EQ(4u, go->GetLayer()) << "nothing after the bad count is read";
        EXPECT_EQ(1u, log.Count());
    }
}

// ---- component tables

// Tables built afresh for one test, and again without its entries when it ends.
struct FreshComponentTables
{
    FreshComponentTables() { Rebuild(); }
    ~FreshComponentTables() { Rebuild(); }
    static void Rebuild()
    {
        // The tables are torn down before they are set up again, and the fixed declarations are
        // entered last, into the empty tables.
        ComponentRequirements::StaticDestroy();
        ComponentRequirements::StaticInitialize();
        InitComponentRequirements();
    }
};

TEST_F(GameObjectTest, ConflictingComponentIsTheFirstInListOrderDerivedFromAConflictingClass)
{
    // The test's entries stayed in the process's tables, so a repeated run found a conflict it had not declared.
    FreshComponentTables tables;
    const int recording = TypeOf<RecordingComponent>()->persistentTypeID;
    const int derived = TypeOf<DerivedRecordingComponent>()->persistentTypeID;
    const int script = TypeOf<TestScript>()->persistentTypeID;
    const int wrong = TypeOf<WrongParameterComponent>()->persistentTypeID;
    const int noClass = 987654;
    // Declared for a base class: its derived classes get the entry too.
    AddConflictingClassIMPL(recording, noClass);
    AddConflictingClassIMPL(recording, script);
    // -1 as the class leaves no trace in the sets compared below.
    AddConflictingClassIMPL(-1, script);
    // The set lists noClass as well, although no component can match it; the lookup on a game
    // object simply finds nothing for that entry.
    EXPECT_EQ((ComponentClassSet{script, noClass}), FindConflictingComponents(derived));
    EXPECT_TRUE(FindConflictingComponents(script).empty());

    TestScript* s = ProduceTestObject<TestScript>("s");
    RecordingComponent* r = Recorder("r");
    GameObject* go = Make("tables", {r, s});
    // The list is Transform, r, s. The first two do not derive from a conflicting class, so s is
    // the answer.
    EXPECT_EQ(s, go->FindConflictingComponentPtr(recording));
    EXPECT_EQ(s, go->FindConflictingComponentPtr(derived));
    EXPECT_EQ(nullptr, go->FindConflictingComponentPtr(script)) << "the relation is one way";
    EXPECT_EQ(nullptr, go->FindConflictingComponentPtr(wrong)) << "no entries";
    // Every component derives from Component: the first in list order answers.
    AddConflictingClassIMPL(wrong, TypeOf<Tavlo::Component>()->persistentTypeID);
    // Transform sits at index 0 and derives from Component, so it is found before r and s.
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), go->FindConflictingComponentPtr(wrong));
}

TEST_F(GameObjectTest, RequiredClassesCloseOverTheirOwnRequirements)
{
    InitComponentRequirements();
    const int recording = TypeOf<RecordingComponent>()->persistentTypeID;
    const int derived = TypeOf<DerivedRecordingComponent>()->persistentTypeID;
    const int own = TypeOf<OwnHandlerComponent>()->persistentTypeID;
    const int transform = TypeOf<Transform>()->persistentTypeID;
    AddRequiredClassIMPL(own, recording);
    AddRequiredClassIMPL(recording, transform);
    ComponentClassSet all;
    FindAllRequiredComponentsRecursive(own, all);
    // own requires recording, which in turn requires Transform. The result holds the whole chain
    // and also the class the search started from.
    EXPECT_EQ((ComponentClassSet{transform, recording, own}), all);
    // The requirement was declared for recording; the derived class gets it through its base.
    EXPECT_EQ(ComponentClassSet{transform}, FindRequiredComponentsForComponent(derived));
    // The fixed declarations name classes this build does not have: nothing for them, nothing for
    // Transform, which requires nothing itself.
    EXPECT_TRUE(FindRequiredComponentsForComponent(transform).empty());
    EXPECT_TRUE(DoesComponentAllowMultipleInclusion(68));   // EdgeCollider2D: in this program
    EXPECT_TRUE(DoesComponentAllowMultipleInclusion(45));   // Skybox: in this program
    AddAllowsMultipleInclusionIMPL(derived);
    EXPECT_TRUE(DoesComponentAllowMultipleInclusion(derived));
    EXPECT_FALSE(DoesComponentAllowMultipleInclusion(recording)) << "exact class only";
    // -1 is the answer for a class without a declared replacement.
    EXPECT_EQ(-1, GetAllowComponentReplacementClass(derived));
}

// ---- activation

TEST_F(GameObjectTest, ChildOfInactiveParentWaitsAndThenAwakensWithItInGroupOrder)
{
    // These hooks stay set after the test unless they are put back, which the last line does. The
    // test uses just EXPECT checks, which do not return early, so that line is reached.
    SetExecutionOrderHooks({nullptr, [](Object& o) { return static_cast<TestScript&>(o).m_ExecutionOrder; },
                            [](Object& o) { return o.Is<TestScript>(); }});
    TestScript* late = ProduceTestObject<TestScript>("late");
    late->m_ExecutionOrder = 10;
    TestScript* early = ProduceTestObject<TestScript>("early");
    TestScript* earlyToo = ProduceTestObject<TestScript>("earlyToo"); // lower identifier: after "early"
    GameObject* parent = Make("parent", {Recorder("p"), late});
    GameObject* child = Make("child", {early, Recorder("c"), earlyToo});
    child->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
    g_Calls.clear();

    // This only sets the child's own flag: with the parent inactive, nothing awakens yet.
    child->Activate();
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(g_Calls.empty());

    parent->Activate();
    EXPECT_TRUE(child->IsActive());
    // The components that are not scripts come first, the child's before the parent's. The scripts
    // of both objects follow, sorted by execution order 0, 0, 10, and each is added to the manager
    // before the next one awakens.
    EXPECT_EQ((CallList{"awake c 8", "awake p 8", "awake early 8", "add early", "awake earlyToo 8", "add earlyToo",
                     "awake late 8", "add late"}),
              g_Calls);
    SetExecutionOrderHooks({});
}

TEST_F(GameObjectTest, DeactivationRunsBottomUpAndRefusesToSwitchTheRunningPass)
{
    RecordingComponent* p = Recorder("p");
    RecordingComponent* c = Recorder("c");
    GameObject* parent = Make("parent", {p});
    GameObject* child = Make("child", {c});
    child->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
    // The child is switched on while its parent is still inactive, so parent->Activate brings up
    // both in one pass.
    child->Activate();
    parent->Activate();
    g_Calls.clear();

    parent->Deactivate(kNormalDeactivate);
    // The child's component is deactivated before the parent's. The child loses its place in the
    // hierarchy's activity but keeps its own flag, which the last step then clears.
    EXPECT_EQ((CallList{"deactivate c 0", "deactivate p 0"}), g_Calls);
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(child->IsInManagerList());

    // Deactivating what is already inactive in the hierarchy only clears the flag.
    g_Calls.clear();
    child->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(GameObjectTest, SwitchingAnAncestorFromDeactivateIsRefused)
{
    RecordingComponent* c = Recorder("c");
    GameObject* parent = Make("parent");
    GameObject* child = Make("child", {c});
    child->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
    child->Activate();
    parent->Activate();
    // Tries to switch the parent back on from inside the pass that is deactivating it.
    c->m_OnDeactivate = [&](RecordingComponent&) { parent->SetSelfActive(true); };
    {
        // The inner block ends this capture before the next one begins, so the two messages are
        // checked separately.
        LogCapture log;
        parent->Deactivate(kNormalDeactivate);
        EXPECT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos, log.Text().find("GameObject is already being activated or deactivated."));
    }
    // Removed so that nothing later in the test or in TearDown can run the hook again.
    c->m_OnDeactivate = nullptr;
    EXPECT_FALSE(parent->IsSelfActive());
    EXPECT_FALSE(parent->IsActive());
    // The state is back at 0 after the pass, so the refusal holds only while the pass runs, unlike
    // the one for destruction below.
    EXPECT_EQ(0u, parent->GetActivationState());

    // Once destruction began (state 16, for good) activation is refused.
    LogCapture log;
    parent->WillDestroyGameObject();
    parent->Activate();
    EXPECT_EQ(GameObject::kDestroying, parent->GetActivationState());
    EXPECT_NE(std::string::npos, log.Text().find("GameObjects can not be made active when they are being destroyed."));
    EXPECT_FALSE(parent->IsSelfActive());
}

TEST_F(GameObjectTest, MarkActiveRecursivelyWithoutTransformTreatsTheObjectAsLeaf)
{
    // Built without a Transform, so there are no children to walk and just its own flag is set.
    GameObject* bare = ProduceTestObject<GameObject>("bare");
    m_Owned.push_back(bare->GetInstanceID());
    bare->MarkActiveRecursively(true);
    EXPECT_TRUE(bare->IsSelfActive());
    GameObject* parent = Make("parent");
    GameObject* child = Make("child");
    child->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
    parent->MarkActiveRecursively(true);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_TRUE(parent->IsSelfActive());
}

TEST_F(GameObjectTest, PersistentGameObjectIsNeverActiveInTheHierarchy)
{
    GameObject* go = Make("asset");
    go->SetIsPersistent(true);
    go->Activate();
    // The own flag and the activity in the hierarchy are separate answers: the flag is set as
    // asked, while the persistent object still does not count as active.
    EXPECT_TRUE(go->IsSelfActive());
    EXPECT_FALSE(go->IsActive());
    go->SetIsPersistent(false);
}
} // namespace

namespace
{
TEST_F(GameObjectTest, UserListSendsToOwnersWhoseClassHandlesTheMessage)
{
    RecordingComponent* user = Recorder("user");
    TestScript* notHandling = ProduceTestObject<TestScript>("script");
    m_Loose.push_back(user);
    m_Loose.push_back(notHandling);
    RecordingComponent* used = Recorder("used");
    m_Loose.push_back(used);
    UserList list(used, kMemTest);
    // The nodes are declared after the list and so go away before it, and all three are gone
    // before TearDown destroys the components they refer to.
    UserListNode userNode(user), scriptNode(notHandling);
    list.AddUser(userNode);
    list.AddUser(scriptNode);
    list.SendMessage(MessageIdentifier::kLayerChanged); // option 0: scripts do not get it
    EXPECT_EQ(CallList{"user OnLayersChanged"}, g_Calls);
    g_Calls.clear();
    list.SendMessage(MessageIdentifier::kPlayerQuit);
    // The recorder has no handler for this message, so only the script's catch-all answers. There
    // is no "can-handle" line, so ScriptCanHandle is not asked on this path.
    EXPECT_EQ(CallList{"script script OnApplicationQuit"}, g_Calls);
}
} // namespace

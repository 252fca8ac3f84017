#include <gtest/gtest.h>

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/UserList.h"
#include "Tests/Support/ByteStream.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Calls = std::vector<std::string>;

class GameObjectTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMessagesReady(); }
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
        m_Owned.push_back(go->GetInstanceID());
        return go;
    }
    RecordingComponent* Recorder(const char* label) { return ProduceTestObject<RecordingComponent>(label); }
    std::vector<int> m_Owned;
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
        Calls expected;
    };
    auto removeAt = [](GameObject& go, RecordingComponent* who, std::vector<Object*>& loose)
    {
        go.RemoveComponentAtIndex(go.GetComponentIndex(who));
        loose.push_back(who);
    };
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
            if (!acted && g_Calls.back().find("OnLayersChanged") != std::string::npos)
            {
                acted = true;
                c.act(*go, self, rc, m_Loose);
            }
        };
        g_Calls.clear();
        go->SetLayer(3);
        EXPECT_EQ(c.expected, g_Calls);
        EXPECT_EQ(3u, go->GetLayer());
    }
}

TEST_F(GameObjectTest, RemovingTheOnlyComponentSendsNothingAndClearsTheBackReference)
{
    GameObject* go = ProduceTestObject<GameObject>("bare");
    m_Owned.push_back(go->GetInstanceID());
    RecordingComponent* only = Recorder("only");
    go->AddComponentInternal(only);
    EXPECT_EQ(go, only->GetGameObjectPtr());
    EXPECT_EQ(Calls{"awake only 0"}, g_Calls);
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
    for (int bad : {32, -1})
    {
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
    EXPECT_EQ(Calls{"a OnLayersChanged"}, g_Calls);
}

TEST_F(GameObjectTest, SetTagMovesTheNodeBetweenTheManagerLists)
{
    GameObject* first = Make("first", {}, true);
    GameObject* go = Make("go", {}, true);
    GameObjectManager& manager = GetGameObjectManager();
    auto contains = [](GameObjectNode& head, GameObject* what)
    {
        for (GameObjectNode* n = head.next; n != &head; n = n->next)
            if (n->owner == what)
                return true;
        return false;
    };
    EXPECT_TRUE(contains(manager.m_ActiveNodes, go));
    first->SetTag(5);
    go->SetTag(5);
    EXPECT_FALSE(contains(manager.m_ActiveNodes, go));
    EXPECT_EQ(go, manager.m_TaggedNodes.previous->owner); // appended at the end
    go->SetTag(0);
    EXPECT_TRUE(contains(manager.m_ActiveNodes, go));
    EXPECT_FALSE(contains(manager.m_TaggedNodes, go));
    go->Deactivate(kNormalDeactivate);
    go->SetTag(5);
    EXPECT_FALSE(go->IsInManagerList());
}

TEST_F(GameObjectTest, MaskStaysZeroOnceDestructionBegan)
{
    RecordingComponent* a = Recorder("a");
    a->m_Mask = 0x40;
    GameObject* go = Make("go", {a});
    EXPECT_EQ(0x40u, go->GetSupportedMessages());
    EXPECT_NE(g_Calls.end(), std::find(g_Calls.begin(), g_Calls.end(), "a mask 64"));
    go->WillDestroyGameObject();
    g_Calls.clear();
    go->SetSupportedMessagesDirty();
    EXPECT_EQ(0u, go->GetSupportedMessages());
    EXPECT_TRUE(g_Calls.empty());
}

// ---- stored form

// Writes and reads the streamed form in memory; version and flags as a file would give them.
class TestWriter
{
public:
    explicit TestWriter(uint32_t flags) : m_Flags(flags) {}
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    uint32_t GetFlags() const { return m_Flags; }
    template<typename T>
    void Transfer(T& value, const char*)
    {
        m_Out.Write(value);
    }
    void TransferBytes(void* data, size_t size) { m_Out.WriteBytes(data, size); }
    void Align() { m_Out.Align4(); }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    size_t GetBytesLeft() const { return SIZE_MAX; }
    void MarkFailed() {}
    const std::vector<uint8_t>& Bytes() const { return m_Out.Bytes(); }

private:
    uint32_t m_Flags;
    ByteVectorWriter m_Out;
};

class TestReader
{
public:
    TestReader(std::vector<uint8_t> bytes, uint32_t flags, int version = 5)
        : m_In(std::move(bytes)), m_Flags(flags), m_Version(version)
    {
    }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    uint32_t GetFlags() const { return m_Flags; }
    template<typename T>
    void Transfer(T& value, const char*)
    {
        if (!m_In.Read(value))
            m_Failed = true;
    }
    void TransferBytes(void* data, size_t size) { m_Failed |= !m_In.ReadBytes(data, size); }
    void Align() { m_In.Align4(); }
    size_t GetBytesLeft() const { return m_In.BytesLeft(); }
    void MarkFailed() { m_Failed = true; }
    bool IsVersionSmallerOrEqual(int version) const { return m_Version <= version; }
    bool Failed() const { return m_Failed; }

private:
    ByteVectorReader m_In;
    uint32_t m_Flags;
    int m_Version;
    bool m_Failed = false;
};

std::vector<uint8_t> Golden(std::initializer_list<std::pair<int32_t, int64_t>> refs, bool withList, uint32_t layer,
                            const char* name, uint16_t tag, uint8_t active, bool oldPairs = false)
{
    ByteVectorWriter w;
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
    w.Align4();
    w.Write(tag);
    w.Write(active);
    return w.Bytes();
}

TEST_F(GameObjectTest, StoredFormMatchesTheGoldenBytesPlainAndWhenCloning)
{
    RecordingComponent* a = Recorder("a");
    GameObject* go = Make("Hero", {a}, true);
    go->SetLayer(9);
    go->SetTag(3);
    const int transformID = go->GetComponentPtrAtIndex(0)->GetInstanceID();
    TestWriter plain(0);
    go->Transfer(plain);
    EXPECT_EQ(Golden({{transformID, 0}, {a->GetInstanceID(), 0}}, true, 9, "Hero", 3, 1), plain.Bytes());
    TestWriter cloning(kTransferCloning);
    go->Transfer(cloning);
    EXPECT_EQ(Golden({}, false, 9, "Hero", 3, 1), cloning.Bytes());

    // Read back into an empty game object: same list, same properties.
    GameObject* copy = ProduceTestObject<GameObject>("");
    m_Loose.push_back(copy);
    TestReader reader(plain.Bytes(), 0);
    copy->Transfer(reader);
    EXPECT_FALSE(reader.Failed());
    ASSERT_EQ(2, copy->GetComponentCount());
    EXPECT_EQ(a, copy->GetComponentPtrAtIndex(1));
    EXPECT_EQ(a->GetCachedTypeIndex(), copy->GetComponentPairAtIndex(1).typeIndex);
    EXPECT_STREQ("Hero", copy->GetName());
    EXPECT_EQ(3u, copy->GetTag());
    EXPECT_TRUE(copy->IsSelfActive());
}

TEST_F(GameObjectTest, OldVersionsDropNullPairsAndForcePersistentObjectsActive)
{
    RecordingComponent* a = Recorder("a");
    m_Loose.push_back(a);
    GameObject* go = ProduceTestObject<GameObject>("");
    m_Loose.push_back(go);
    TestReader v4(Golden({{0, 0}, {a->GetInstanceID(), 0}}, true, 1, "Old", 0, 0, true), 0, 4);
    go->Transfer(v4);
    EXPECT_FALSE(v4.Failed());
    ASSERT_EQ(1, go->GetComponentCount());
    EXPECT_EQ(a, go->GetComponentPtrAtIndex(0));
    EXPECT_FALSE(go->IsSelfActive());

    go->SetIsPersistent(true);
    TestReader v3(Golden({}, true, 1, "Older", 0, 0, true), 0, 3);
    go->Transfer(v3);
    EXPECT_TRUE(go->IsSelfActive());
    go->SetIsPersistent(false);
}

// Regression: the stored count sized the component list before anything checked it against the data.
TEST_F(GameObjectTest, ComponentCountBeyondTheDataIsRefused)
{
    GameObject* go = ProduceTestObject<GameObject>("");
    m_Loose.push_back(go);
    ByteVectorWriter w;
    w.Write(int32_t(0x10000000));
    w.Write(int32_t(0));
    TestReader reader(w.Bytes(), 0);
    LogCapture log;
    go->Transfer(reader);
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(0, go->GetComponentCount());
    EXPECT_EQ(1u, log.Count());

    ByteVectorWriter negative;
    negative.Write(int32_t(-1));
    TestReader negativeReader(negative.Bytes(), 0);
    go->Transfer(negativeReader);
    EXPECT_TRUE(negativeReader.Failed());
}

// ---- activation

TEST_F(GameObjectTest, ChildOfInactiveParentWaitsAndThenAwakensWithItInGroupOrder)
{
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

    child->Activate();
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(g_Calls.empty());

    parent->Activate();
    EXPECT_TRUE(child->IsActive());
    EXPECT_EQ((Calls{"awake c 8", "awake p 8", "awake early 8", "add early", "awake earlyToo 8", "add earlyToo",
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
    child->Activate();
    parent->Activate();
    g_Calls.clear();

    parent->Deactivate(kNormalDeactivate);
    EXPECT_EQ((Calls{"deactivate c 0", "deactivate p 0"}), g_Calls);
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
    c->m_OnDeactivate = [&](RecordingComponent&) { parent->SetSelfActive(true); };
    {
        LogCapture log;
        parent->Deactivate(kNormalDeactivate);
        EXPECT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos, log.Text().find("GameObject is already being activated or deactivated."));
    }
    c->m_OnDeactivate = nullptr;
    EXPECT_FALSE(parent->IsSelfActive());
    EXPECT_FALSE(parent->IsActive());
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
    UserListNode userNode(user), scriptNode(notHandling);
    list.AddUser(userNode);
    list.AddUser(scriptNode);
    list.SendMessage(MessageIdentifier::kLayerChanged); // option 0: scripts do not get it
    EXPECT_EQ(Calls{"user OnLayersChanged"}, g_Calls);
    g_Calls.clear();
    list.SendMessage(MessageIdentifier::kPlayerQuit);
    EXPECT_EQ(Calls{"script script OnApplicationQuit"}, g_Calls);
}
} // namespace

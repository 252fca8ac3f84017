// The link between a component and its game object under the low-level destruction paths (one
// object at once, a batch by identifier in chunks, a game object freed before its components): a
// component freed while its game object lives leaves that game object's list, and nothing reads a
// game object that went first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Tests/Support/LogCapture.h"

// Notes in its cleanup what it still sees of its game object: its name and list size (reading a
// freed game object there is what the sanitizer build reports).
class UnlinkProbe : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(UnlinkProbe, Tavlo::Component)
public:
    UnlinkProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    void MainThreadCleanup() override
    {
        const GameObject* go = GetGameObjectPtr();
        s_Seen.push_back(m_Label + ": " +
                         (go != nullptr
                              ? std::string(go->GetName()) + " lists " + std::to_string(go->GetComponentCount())
                              : std::string("no game object")));
    }
    std::string m_Label;
    static std::vector<std::string> s_Seen;
};
std::vector<std::string> UnlinkProbe::s_Seen;

TAVLO_IMPLEMENT_CLASS(UnlinkProbe, "UnlinkProbe", "", 1560, kClassNone);

namespace
{
// Bits no built-in component of these game objects claims.
const uint32_t kUnlinkMaskA = 1u << 28;
const uint32_t kUnlinkMaskB = 1u << 29;
const uint32_t kUnlinkMaskC = 1u << 30;
const uint32_t kUnlinkTestMasks = kUnlinkMaskA | kUnlinkMaskB | kUnlinkMaskC;

class ComponentUnlinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureMessagesReady();
        g_Calls.clear();
        UnlinkProbe::s_Seen.clear();
        m_ObjectsBefore = Object::GetLoadedObjectCount();
    }
    void TearDown() override { EXPECT_EQ(m_ObjectsBefore, Object::GetLoadedObjectCount()) << "objects left alive"; }

    static RecordingComponent* Recording(const char* label, uint32_t mask)
    {
        RecordingComponent* component = ProduceTestObject<RecordingComponent>(label);
        component->m_Mask = mask;
        return component;
    }
    static UnlinkProbe* Probe(const char* label) { return ProduceTestObject<UnlinkProbe>(label); }
    static std::vector<std::string> Labels(const GameObject& go)
    {
        std::vector<std::string> labels;
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            const Tavlo::Component* component = go.GetComponentPtrAtIndex(i);
            if (component->Is<RecordingComponent>())
                labels.push_back(static_cast<const RecordingComponent*>(component)->m_Label);
            else
                labels.push_back(component->GetClassName());
        }
        return labels;
    }

    size_t m_ObjectsBefore = 0;
};

// Fault: a component freed with the low-level destroy stayed in its game object's list, and the
// next component added there gathered the supported messages of the freed one.
TEST_F(ComponentUnlinkTest, AComponentFreedAtOnceLeavesItsGameObjectsListAndTheNextAdditionGathersOnlyTheLiving)
{
    RecordingComponent* a = Recording("a", kUnlinkMaskA);
    RecordingComponent* b = Recording("b", kUnlinkMaskB);
    GameObject* go = MakeGameObject("holder", {a, b}, true);
    ASSERT_EQ((std::vector<std::string>{"Transform", "a", "b"}), Labels(*go));
    ASSERT_EQ(kUnlinkMaskA | kUnlinkMaskB, go->GetSupportedMessages() & kUnlinkTestMasks);

    DestroySingleObject(b);
    EXPECT_EQ((std::vector<std::string>{"Transform", "a"}), Labels(*go));

    go->AddComponentInternal(Recording("c", kUnlinkMaskC));
    EXPECT_EQ((std::vector<std::string>{"Transform", "a", "c"}), Labels(*go));
    EXPECT_EQ(kUnlinkMaskA | kUnlinkMaskC, go->GetSupportedMessages() & kUnlinkTestMasks);
    g_Calls.clear();
    MessageData data;
    go->SendMessageAny(MessageIdentifier::kLayerChanged, data);
    EXPECT_EQ((std::vector<std::string>{"a OnLayersChanged", "c OnLayersChanged"}), g_Calls);
    DestroyGameObject(go);
}

// A loose component whose stored game object did not list it is attached by the consistency
// check; freed at once afterwards it leaves the list it was attached to (the particle renderer of
// the fuzz finding).
TEST_F(ComponentUnlinkTest, AComponentAttachedByTheConsistencyCheckLeavesTheListWhenFreedAtOnce)
{
    GameObject* go = MakeGameObject("scene", {Recording("a", kUnlinkMaskA)}, true);
    RecordingComponent* loose = Recording("loose", kUnlinkMaskB);
    loose->m_GameObject = go;
    {
        LogCapture log;
        loose->CheckConsistency();
        EXPECT_EQ(1u, log.Lines().size());
    }
    ASSERT_EQ((std::vector<std::string>{"Transform", "a", "loose"}), Labels(*go));
    DestroySingleObject(loose);
    EXPECT_EQ((std::vector<std::string>{"Transform", "a"}), Labels(*go));
    go->AddComponentInternal(Recording("c", kUnlinkMaskC));
    EXPECT_EQ(kUnlinkMaskA | kUnlinkMaskC, go->GetSupportedMessages() & kUnlinkTestMasks);
    DestroyGameObject(go);
}

// A component listed twice (a damaged list) leaves with both entries.
TEST_F(ComponentUnlinkTest, AComponentListedTwiceTakesBothEntriesWithIt)
{
    RecordingComponent* twice = Recording("twice", 0);
    GameObject* go = MakeGameObject("holder", {twice});
    GameObject::AddComponentInternal(*go, *twice);
    ASSERT_EQ(3, go->GetComponentCount());
    DestroySingleObject(twice);
    EXPECT_EQ((std::vector<std::string>{"Transform"}), Labels(*go));
    DestroyGameObject(go);
}

// A game object freed first, alone, is not read again when its components go afterwards: the
// game object made next (the allocator may give it the freed one's memory) keeps its own list.
TEST_F(ComponentUnlinkTest, ComponentsFreedAfterTheirGameObjectLeaveTheNextGameObjectAlone)
{
    RecordingComponent* a = Recording("a", kUnlinkMaskA);
    GameObject* go = MakeGameObject("gone", {a});
    Tavlo::Component* transform = go->QueryComponentTransform();
    DestroySingleObject(go);
    GameObject* next = MakeGameObject("next", {Recording("b", kUnlinkMaskB)});
    DestroySingleObject(a);
    DestroySingleObject(transform);
    EXPECT_EQ((std::vector<std::string>{"Transform", "b"}), Labels(*next));
    DestroyGameObject(next);
}

// Deleting by identifier runs in chunks of 256, each chunk freed before the next chunk's first
// stage. The game object and its probe are given in different chunks, in both orders, with the
// deleting thread and without it (then each chunk is freed on the calling thread at once): the
// probe's cleanup finds its game object alive either way, the probe still listed.
struct UnlinkChunkOrder
{
    const char* name;
    bool gameObjectFirst;
    bool withThread;
};

class ComponentUnlinkChunkTest : public ComponentUnlinkTest, public testing::WithParamInterface<UnlinkChunkOrder>
{
};

TEST_P(ComponentUnlinkChunkTest, NoFirstStageReadsAnObjectOfAnEarlierChunk)
{
    const UnlinkChunkOrder& order = GetParam();
    if (order.withThread)
        InitializeBatchDelete();
    UnlinkProbe* probe = Probe("probe");
    RecordingComponent* sibling = Recording("sibling", 0);
    GameObject* go = MakeGameObject("owner", {probe, sibling});
    std::vector<int> ids;
    auto addGameObject = [&] { ids.push_back(go->GetInstanceID()); };
    auto addComponents = [&]
    {
        ids.push_back(probe->GetInstanceID());
        ids.push_back(sibling->GetInstanceID());
        ids.push_back(go->QueryComponentTransform()->GetInstanceID());
    };
    if (order.gameObjectFirst)
        addGameObject();
    else
        addComponents();
    for (int i = 0; i < int(kMaxObjectsPerBatchDelete); ++i)
        ids.push_back(Recording("filler", 0)->GetInstanceID());
    if (order.gameObjectFirst)
        addComponents();
    else
        addGameObject();

    BatchDeleteObjectInternal(ids.data(), ids.size());
    if (order.withThread)
        CleanupBatchDelete();
    EXPECT_EQ((std::vector<std::string>{"probe: owner lists 3"}), UnlinkProbe::s_Seen);
}

const UnlinkChunkOrder kUnlinkChunkOrders[] = {
    {"GameObjectFirstOnTheThread", true, true},
    {"GameObjectFirstOnTheCallingThread", true, false},
    {"ComponentsFirstOnTheThread", false, true},
    {"ComponentsFirstOnTheCallingThread", false, false},
};
INSTANTIATE_TEST_SUITE_P(Orders, ComponentUnlinkChunkTest, testing::ValuesIn(kUnlinkChunkOrders),
                         [](const testing::TestParamInfo<UnlinkChunkOrder>& info)
                         { return std::string(info.param.name); });

// In one batch (every first stage before any second) the components that go before their game
// object find it with their siblings gone from its list.
TEST_F(ComponentUnlinkTest, InOneBatchEachComponentFindsItsGameObjectWithoutTheSiblingsBeforeIt)
{
    UnlinkProbe* first = Probe("first");
    UnlinkProbe* second = Probe("second");
    GameObject* go = MakeGameObject("owner", {first, second});
    const int ids[] = {first->GetInstanceID(), second->GetInstanceID(), go->QueryComponentTransform()->GetInstanceID(),
                       go->GetInstanceID()};
    BatchDeleteObjectInternal(ids, 4);
    EXPECT_EQ((std::vector<std::string>{"first: owner lists 3", "second: owner lists 2"}), UnlinkProbe::s_Seen);
}
} // namespace

// Repairing loaded game objects: duplicate and foreign entries, broken back references, missing
// and multiple transforms (merged, the survivor chosen by class and order), exact messages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/Tests/TransformTestSupport.h"
#include "Runtime/Objects/TransformUtility.h"
#include "Tests/Support/LogCapture.h"

// A component with no message handlers (removals send messages to the rest of the list).
class PlainComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(PlainComponent, Tavlo::Component)
public:
    PlainComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
};

TAVLO_IMPLEMENT_CLASS(PlainComponent, "PlainComponent", "", 1410, kClassNone);

namespace
{
const char* kMerged = "GameObject has multiple Transform components! Merged into single one.";
const char* kPrefab = "Prefab has multiple Transform components! Removing them automatically would not be safe.";
const char* kMissing = "Transform component could not be found on game object. Adding one!";

// The game object must already list a transform, because the queried pointer is dereferenced
// without a check.
Transform& ListedTransform(GameObject* go)
{
    return *go->QueryComponentTransform();
}

// Keeps the text up to the first line break of each captured message. When there is no break, find
// returns npos and substr keeps the whole text.
std::vector<std::string> FirstLines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const LogCapture::Line& line : log.Lines())
        lines.push_back(line.text.substr(0, line.text.find('\n')));
    return lines;
}

// Teardown destroys the game objects in m_Owned first, then the objects in m_Loose. Each object
// must be reachable from exactly one of these, or it would be destroyed twice or left behind.
class ConsistencyTest : public testing::Test
{
protected:
    void SetUp() override { EnsureMessagesReady(); }
    void TearDown() override
    {
        for (GameObject* go : m_Owned)
            DestroyGameObject(go);
        for (Object* object : m_Loose)
            DestroySingleObject(object);
    }

    // A game object whose list holds exactly the listed entries, as a damaged file could: "T" a transform,
    // "R" a rect transform, "C" a plain component, "D" the previous component again. The i-th
    // entry's local position is (i + 1, 0, 0), as loaded data (no hierarchy yet).
    GameObject* Make(const std::vector<std::string>& kinds)
    {
        GameObject* go = ProduceTestObject<GameObject>("go");
        Tavlo::Component* previous = nullptr;
        for (size_t i = 0; i < kinds.size(); ++i)
        {
            const std::string& kind = kinds[i];
            Tavlo::Component* c;
            if (kind == "T")
                c = ProduceTestObject<Transform>();
            else if (kind == "R")
                c = static_cast<Tavlo::Component*>(
                    Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
            else if (kind == "D")
                c = previous;
            else
                c = static_cast<Tavlo::Component*>(
                    Object::Produce(TypeOf<PlainComponent>(), 0, kMemBaseObject, kCreateObjectDefault));
            // The position is written straight to the field because there is no hierarchy storage
            // yet. A transform at index 2 gets x = 3, so a later check can tell whose value
            // survived.
            if (Transform* t = dynamic_pptr_cast<Transform>(c))
                t->m_LocalPosition = Vector3f(float(i + 1), 0, 0);
            // A repeated entry keeps the label of its first occurrence: {"T", "C", "D"} reads "T0
            // C1 C1" before the repair.
            if (kind != "D")
                m_Labels[c->GetInstanceID()] = kind + std::to_string(i);
            GameObject::AddComponentInternal(*go, *c);
            previous = c;
        }
        m_Owned.push_back(go);
        return go;
    }
    // Labels carry the index an entry was made at, not where it is now, so a reordered list shows
    // up: "T1 C0" means the second entry moved to the front.
    std::string Describe(GameObject* go)
    {
        std::string text;
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            const auto it = m_Labels.find(go->GetComponentPtrAtIndex(i)->GetInstanceID());
            text += (i ? " " : "") + (it != m_Labels.end() ? it->second : std::string("new"));
        }
        return text;
    }

    // By instance identifier: a component made by the repair may take the address of one it freed.
    std::map<int, std::string> m_Labels;
    // A test that parents a game object under another replaces this list with the tree roots,
    // since destroying a root takes its children along.
    std::vector<GameObject*> m_Owned;
    std::vector<Object*> m_Loose;
};

TEST_F(ConsistencyTest, MultipleAndMissingTransforms)
{
    // Values move only between different classes. In {"R", "C", "T"} the rect transform survives
    // and takes x = 3 from the transform at index 2. In {"T", "R", "T"} it takes 1 from the first
    // transform, and the 3 of the last one is dropped. Two plain transforms leave the first with
    // its own 1.
    const struct
    {
        const char* name;
        std::vector<std::string> kinds;
        int laterWins; // -1: CheckConsistency; else EnsureUniqueTransform(laterWins, true)
        bool persistent;
        const char* list;
        std::vector<std::string> messages;
        float survivorX; // the survivor's local x: its own (i + 1) or the merged one's
    } cases[] = {
        {"two plain transforms merge without values", {"T", "C", "T"}, -1, false, "T0 C1", {kMerged}, 1},
        {"a rect transform wins over an earlier transform", {"T", "R"}, -1, false, "R1", {kMerged}, 1},
        {"a rect transform wins over a later transform", {"R", "C", "T"}, -1, false, "R0 C1", {kMerged}, 3},
        {"later wins: the rect transform", {"T", "R"}, 1, false, "R1", {}, 1},
        {"later wins: the transform", {"R", "T"}, 1, false, "T1", {}, 1},
        {"after a cross merge the rest merge without values", {"T", "R", "T"}, -1, false, "R1", {kMerged}, 1},
        {"a lone transform moves to the front", {"C", "T"}, -1, false, "T1 C0", {}, 2},
        {"a prefab is only reported", {"T", "T"}, -1, true, "T0 T1", {kPrefab}, 1},
        {"none at all", {}, -1, false, "new", {kMissing}, 0},
        {"none among components", {"C"}, -1, false, "new C0", {kMissing}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* go = Make(c.kinds);
        // The persistent flag is what turns the merge into a mere report: both transforms stay in
        // the list.
        go->SetIsPersistent(c.persistent);
        // Opened after Make, so that only messages from the repair are captured.
        LogCapture log;
        // The direct call is expected to return false and log nothing; the merge message belongs
        // to the full check.
        if (c.laterWins < 0)
            go->CheckConsistency();
        else
            EXPECT_FALSE(go->EnsureUniqueTransform(c.laterWins != 0, true));
        EXPECT_EQ(c.list, Describe(go));
        EXPECT_EQ(c.messages, FirstLines(log));
        // In all cases, including the untouched prefab, a transform is expected at index 0.
        Transform* survivor = dynamic_pptr_cast<Transform>(go->GetComponentPtrAtIndex(0));
        ASSERT_NE(nullptr, survivor);
        EXPECT_EQ(go, survivor->GetGameObjectPtr());
        // Once a hierarchy exists the position is read through it; before that, only the loaded
        // field is meaningful.
        EXPECT_EQ(c.survivorX, survivor->HasHierarchy() ? survivor->GetLocalPosition().x : survivor->m_LocalPosition.x);
        // A rect transform that took another's values also took its anchored position.
        if (UI::RectTransform* rect = dynamic_pptr_cast<UI::RectTransform>(survivor);
            rect != nullptr && survivor->HasHierarchy())
        {
            EXPECT_EQ(c.survivorX, rect->GetAnchoredPosition().x);
        }
        // Clears the flag again so that teardown destroys an ordinary object.
        go->SetIsPersistent(false);
    }
}

// Only the second transform is linked into a tree, so the survivor has to inherit its parent, its
// place among the siblings and its children.
TEST_F(ConsistencyTest, MergingMovesParentSlotAndChildren)
{
    GameObject* go = Make({"T", "C", "T"});
    Transform& kept = *static_cast<Transform*>(go->GetComponentPtrAtIndex(0));
    Transform& merged = *static_cast<Transform*>(go->GetComponentPtrAtIndex(2));
    // Read beforehand because the repair destroys the merged transform; afterwards the reference
    // dangles, and only the identifier can show that the object is gone.
    const int mergedID = merged.GetInstanceID();
    GameObject* parent = MakeGameObject("parent");
    GameObject* before = MakeGameObject("before");
    GameObject* child = MakeGameObject("child");
    // The parent's tree takes go along: it is destroyed with it.
    m_Owned = {parent};
    // Taking slot 0 first puts the merged transform in slot 1, which is where the survivor is
    // looked for later.
    ListedTransform(before).SetParent(&ListedTransform(parent));
    // The second transform sits under the parent, after "before", and holds the child.
    merged.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(merged.SetParent(&ListedTransform(parent)));
    ASSERT_TRUE(ListedTransform(child).SetParent(&merged));

    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ((std::vector<std::string>{kMerged}), FirstLines(log));
    EXPECT_EQ("T0 C1", Describe(go));
    EXPECT_EQ(nullptr, Object::IDToPointer(mergedID));
    ASSERT_EQ(2, ListedTransform(parent).GetChildrenCount());
    EXPECT_EQ(&kept, &ListedTransform(parent).GetChild(1));
    EXPECT_EQ(&ListedTransform(parent), kept.GetParent());
    ASSERT_EQ(1, kept.GetChildrenCount());
    EXPECT_EQ(&ListedTransform(child), &kept.GetChild(0));
    EXPECT_EQ(&kept, ListedTransform(child).GetParent());
    // Both are plain transforms, so the survivor keeps its own x of 1 and does not take the 3 of
    // the entry at index 2.
    EXPECT_EQ(1.0F, kept.GetLocalPosition().x);
    // Parent, before, the survivor and child make four. The count from walking the nodes and the
    // one kept by the hierarchy must agree.
    EXPECT_EQ(4, ListedTransform(parent).CountNodesDeep());
    EXPECT_EQ(4u, ListedTransform(parent).GetHierarchyCount());
    EXPECT_EQ("", ValidateHierarchy(ListedTransform(parent)));
}

TEST_F(ConsistencyTest, MergingAwayFromAnotherParentLeavesThatTreeWhole)
{
    // Regression: leaving the storage frees the whole block of the merged transform's tree; the
    // tree it leaves behind must get a block again.
    GameObject* go = Make({"T", "T"});
    Transform& kept = *static_cast<Transform*>(go->GetComponentPtrAtIndex(0));
    Transform& merged = *static_cast<Transform*>(go->GetComponentPtrAtIndex(1));
    GameObject* keptParent = MakeGameObject("q");
    GameObject* mergedParent = MakeGameObject("p");
    GameObject* sibling = MakeGameObject("sibling");
    GameObject* child = MakeGameObject("child");
    // The two roots cover everything: go hangs under the first, and sibling under the second. The
    // child starts under the second and moves to the first with the merge.
    m_Owned = {keptParent, mergedParent};
    kept.AwakeFromLoad(kDefaultAwakeFromLoad);
    merged.AwakeFromLoad(kDefaultAwakeFromLoad);
    // Here the survivor already has a parent of its own. It keeps that one and takes over only the
    // child, unlike a survivor without a parent.
    ASSERT_TRUE(kept.SetParent(&ListedTransform(keptParent)));
    ASSERT_TRUE(ListedTransform(sibling).SetParent(&ListedTransform(mergedParent)));
    ASSERT_TRUE(merged.SetParent(&ListedTransform(mergedParent)));
    ASSERT_TRUE(ListedTransform(child).SetParent(&merged));

    go->CheckConsistency();
    EXPECT_EQ("T0", Describe(go));
    EXPECT_EQ(&ListedTransform(keptParent), kept.GetParent());
    EXPECT_EQ(&kept, ListedTransform(child).GetParent());
    // The merged transform has left this parent, so only sibling remains.
    ASSERT_EQ(1, ListedTransform(mergedParent).GetChildrenCount());
    EXPECT_TRUE(ListedTransform(mergedParent).HasHierarchy());
    EXPECT_TRUE(ListedTransform(sibling).HasHierarchy());
    EXPECT_EQ("", ValidateHierarchy(ListedTransform(mergedParent)));
    EXPECT_EQ("", ValidateHierarchy(ListedTransform(keptParent)));
    // Writes and reads through the storage of the tree left behind. The parent adds no offset, so
    // the world x equals the local 1.
    ListedTransform(sibling).SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(1.0F, ListedTransform(sibling).GetPosition().x);
}

TEST_F(ConsistencyTest, ListRepairs)
{
    const char* kDuplicate =
        "Object GameObject (named 'go') has multiple entries of the same PlainComponent component. Removing it!";
    GameObject* duplicated = Make({"T", "C", "D"});
    GameObject* foreign = Make({"T", "C"});
    GameObject* broken = Make({"T", "C"});
    GameObject* other = Make({"T"});
    // Still listed by foreign while its back reference names other. That conflict gets the entry
    // dropped, whereas the null reference set on broken's component is simply filled in.
    Tavlo::Component* stray = foreign->GetComponentPtrAtIndex(1);
    stray->m_GameObject = other;
    // After the drop no game object lists this component, so the fixture has to destroy it
    // separately.
    m_Loose.push_back(stray);
    broken->GetComponentPtrAtIndex(1)->m_GameObject = nullptr;

    const struct
    {
        GameObject* go;
        const char* list;
        const char* message;
    } cases[] = {
        {duplicated, "T0 C1", kDuplicate},
        {foreign, "T0", "Failed to load component (PlainComponent)! Removing it!"},
        {broken, "T0 C1", "Component (PlainComponent) has a broken GameObject reference. Fixing!"},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case keeps the messages of one repair out of the next
        // comparison.
        LogCapture log;
        c.go->CheckConsistency();
        EXPECT_EQ(c.list, Describe(c.go));
        EXPECT_EQ((std::vector<std::string>{c.message}), FirstLines(log));
    }
    // A foreign component is dropped, hidden, and stays alive.
    EXPECT_EQ(61, stray->GetHideFlags());
    // Being dropped from foreign's list leaves the back reference as it was.
    EXPECT_EQ(other, stray->GetGameObjectPtr());
    EXPECT_EQ(broken, broken->GetComponentPtrAtIndex(1)->GetGameObjectPtr());

    // A component that its game object does not list is attached again.
    stray->m_GameObject = other;
    LogCapture log;
    // This time the repair starts from the component, which finds itself absent from the list of
    // the game object it names.
    stray->CheckConsistency();
    EXPECT_EQ((std::vector<std::string>{"CheckConsistency: GameObject does not reference component PlainComponent. "
                                        "Fixing."}),
              FirstLines(log));
    // The component is appended behind the transform at index 0.
    EXPECT_EQ(1, other->GetComponentIndex(stray));
    // other lists the component again and takes it along when destroyed, so leaving it here would
    // destroy it twice.
    m_Loose.clear();
}
} // namespace

// The change dispatch (registration, queueing, gathers with and without workers) and the change
// messages delivered to game objects, recorded by a component that handles them.
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/TransformTestSupport.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"

namespace
{
// The callbacks below append to this in delivery order, so one comparison with an expected list
// checks receivers, masks and order together. It sits at file scope because a callback gets its
// receiver and the message but no fixture. Building a tree sends messages too, so tests clear it
// just before the step they measure.
std::vector<std::string> s_Log;

// Logs the receiver's name and the int mask in hex, such as "C changed 0x11". In the masks
// expected below, 0x1 goes with a position write, 0x2 with rotation, 0x8 with scale, 0x10 with a
// change inherited from above and 0x40 with a new parent.
void RecordChanged(void* receiver, int, MessageData& data)
{
    char text[64];
    snprintf(text, sizeof(text), " changed 0x%x", data.GetData<int>());
    s_Log.push_back(std::string(static_cast<Tavlo::Component*>(receiver)->GetName()) + text);
}

// One callback serves three messages: the name looked up from messageID tells the log entries
// apart, and the message's data is not read.
void RecordStructure(void* receiver, int messageID, MessageData&)
{
    s_Log.push_back(std::string(static_cast<Tavlo::Component*>(receiver)->GetName()) + " " +
                    MessageHandler::Get().MessageIDToName(messageID));
}
} // namespace

// Handles "OnTransformChanged" and the three structural messages.
class TransformMessageRecorder : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(TransformMessageRecorder, Tavlo::Component)
public:
    TransformMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
};
TAVLO_IMPLEMENT_CLASS(TransformMessageRecorder, "TransformMessageRecorder", "", 1190, kClassNone);

namespace
{
using Log = std::vector<std::string>;

void EnsureRecorderReady()
{
    // The message handler outlives a single suite, so registration must happen once per process; a
    // second pass would register the same callbacks again.
    static bool s_Ready = false;
    if (s_Ready)
        return;
    EnsureMessagesReady();
    MessageHandler& handler = MessageHandler::Get();
    const Tavlo::Type* type = TypeOf<TransformMessageRecorder>();
    // The declared parameter type has to agree with the GetData<int>() call in RecordChanged. The
    // three structural messages pass nullptr because their callback reads no data.
    handler.RegisterMessageCallback(type, MessageIdentifier::kTransformChanged, RecordChanged,
                                    GetBuiltinTypeRecord("int"));
    handler.RegisterMessageCallback(type, MessageIdentifier::kBeforeTransformParentChanged, RecordStructure, nullptr);
    handler.RegisterMessageCallback(type, MessageIdentifier::kTransformParentChanged, RecordStructure, nullptr);
    handler.RegisterMessageCallback(type, MessageIdentifier::kTransformChildrenChanged, RecordStructure, nullptr);
    // Comes after the four registrations so that they are part of what gets resolved; the ready
    // flag is set last, once the whole sequence has run.
    handler.ResolveCallbacks();
    s_Ready = true;
}

class TransformMessageTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureRecorderReady(); }
    void SetUp() override { s_Log.clear(); }
    // Destroys the game objects in reverse order of creation. Going through instance IDs lets it
    // skip an object that the test has already destroyed, where a stored pointer would dangle.
    void TearDown() override
    {
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyGameObject(static_cast<GameObject*>(object));
    }
    // Builds a game object whose component order the tests rely on: the Transform at index 0, then
    // those in more, then the recorder. With more empty the recorder is at index 1, where later
    // tests fetch it. The object is not activated here; a test that needs that does it itself.
    Transform* Make(const char* name, bool recorder = true, std::initializer_list<Tavlo::Component*> more = {})
    {
        std::vector<Tavlo::Component*> components(more);
        if (recorder)
            components.push_back(static_cast<Tavlo::Component*>(
                Object::Produce(TypeOf<TransformMessageRecorder>(), 0, kMemBaseObject, kCreateObjectDefault)));
        GameObject* go = ProduceTestObject<GameObject>(name);
        go->AddComponentInternal(ProduceTestObject<Transform>());
        for (Tavlo::Component* c : components)
            go->AddComponentInternal(c);
        m_Owned.push_back(go->GetInstanceID());
        return go->QueryComponentTransform();
    }
    // Instance IDs rather than pointers, so that TearDown can find out whether an object still
    // exists.
    std::vector<int> m_Owned;
};

TEST_F(TransformMessageTest, SetParentSendsItsMessagesInOrder)
{
    Transform* oldParent = Make("P");
    Transform* newParent = Make("N");
    Transform* child = Make("C");
    Transform* grandchild = Make("G");
    grandchild->SetParent(child);
    child->SetParent(oldParent);
    s_Log.clear();

    EXPECT_TRUE(child->SetParent(newParent));
    // The order is the contract: the moved subtree hears the announcement, then the change, then
    // the new parent, each time from the top down; after that the old parent is told before the
    // new one. C's 0x4b is 0x40 for the new parent plus 0x8, 0x2 and 0x1; G gets the same with
    // 0x10 added, giving 0x5b.
    EXPECT_EQ((Log{"C OnBeforeTransformParentChanged", "G OnBeforeTransformParentChanged", "C changed 0x4b",
                   "G changed 0x5b", "C OnTransformParentChanged", "G OnTransformParentChanged",
                   "P OnTransformChildrenChanged", "N OnTransformChildrenChanged"}),
              s_Log);

    // The same parent, a cycle, or parenting under itself: nothing is sent.
    s_Log.clear();
    // Keeping the current parent counts as success although nothing happens, while the cycle and
    // self-parenting return false. Callers can't take true to mean that messages were sent.
    EXPECT_TRUE(child->SetParent(newParent));
    EXPECT_FALSE(child->SetParent(grandchild));
    EXPECT_FALSE(child->SetParent(child));
    child->SetSiblingIndexInternal(0, true); // already there
    EXPECT_TRUE(s_Log.empty());

    // Links only: nothing is sent and the block stays as it was.
    const TransformHierarchy* block = newParent->GetTransformAccess().hierarchy;
    // This mode changes the parent and child links but leaves the hierarchy blocks alone, so child
    // still lives in newParent's block although oldParent is now its parent. Links and blocks
    // disagree until the rebuilds below.
    EXPECT_TRUE(child->SetParent(oldParent, Transform::kParentLinksOnly));
    EXPECT_TRUE(s_Log.empty());
    EXPECT_EQ(block, child->GetTransformAccess().hierarchy);
    // Both sides need a rebuild: one for the child that now hangs elsewhere, one for the tree
    // whose block still held it. The two validations then check that each block matches its links
    // again.
    child->RebuildTransformHierarchy();
    newParent->RebuildTransformHierarchy();
    EXPECT_EQ("", ValidateHierarchy(*oldParent));
    EXPECT_EQ("", ValidateHierarchy(*newParent));
}

TEST_F(TransformMessageTest, ParentingIsRefusedWhileTheParentDeactivates)
{
    RecordingComponent* hook = ProduceTestObject<RecordingComponent>("hook");
    Transform* parent = Make("P", true, {hook});
    Transform* other = Make("N");
    Transform* child = Make("C");
    child->SetParent(parent);
    parent->GetGameObject().Activate();
    // Starts as true so that the later check for false also proves that the callback ran and that
    // SetParent refused.
    bool result = true;
    LogCapture log;
    // Runs inside the deactivation of parent, which is the moment when its children must not be
    // moved away.
    hook->m_OnDeactivate = [&](RecordingComponent&) { result = child->SetParent(other); };
    parent->GetGameObject().Deactivate(kNormalDeactivate);
    // The lambda captures locals of this test by reference. It is dropped here so that a
    // deactivation during TearDown can't call it after those locals are gone.
    hook->m_OnDeactivate = nullptr;
    EXPECT_FALSE(result);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(0u, log.Lines()[0].text.find("Cannot change GameObject hierarchy while activating or deactivating the "
                                           "parent."))
        << log.Text();
    EXPECT_EQ(parent, child->GetParent());
}

TEST_F(TransformMessageTest, DescendantsGetTheParentBitOnlyWithoutPendingBitsOfTheirOwn)
{
    Transform* root = Make("R");
    Transform* child = Make("C");
    Transform* grandchild = Make("G");
    grandchild->SetParent(child);
    child->SetParent(root);
    s_Log.clear();

    grandchild->SetLocalRotationWithoutNotification(Quaternionf(0, 1, 0, 1));
    EXPECT_TRUE(s_Log.empty());
    root->SetLocalPosition(Vector3f(1, 2, 3));
    // The root's 0x1 reaches C as 0x11, with the inherited bit. G had a pending rotation, so its
    // message joins that 0x2 with the root's 0x1 into 0x3 and leaves out 0x10.
    EXPECT_EQ((Log{"R changed 0x1", "C changed 0x11", "G changed 0x3"}), s_Log);

    // Pending bits are delivered once, from the highest node that has them, covering its subtree.
    s_Log.clear();
    child->SetLocalPositionWithoutNotification(Vector3f(5, 0, 0));
    grandchild->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    root->SendTransformChangedToModifiedTransforms();
    // The root has nothing pending and gets no message. C is the highest node with pending bits
    // and gets its own 0x1; G gets that 0x1 joined with its own 0x8, again without 0x10, and is
    // not visited a second time for its own bits.
    EXPECT_EQ((Log{"C changed 0x1", "G changed 0x9"}), s_Log);
    s_Log.clear();
    root->SendTransformChangedToModifiedTransforms();
    EXPECT_TRUE(s_Log.empty());

    // World-space "WithoutNotification" setters leave nothing pending.
    grandchild->SetPositionWithoutNotification(Vector3f(9, 9, 9));
    root->SendTransformChangedToModifiedTransforms();
    EXPECT_TRUE(s_Log.empty());
}

// A leaf's own pending bits join the mask of the next change sent to it, once; a leaf without a
// receiver loses them all the same.
TEST_F(TransformMessageTest, ALeafsPendingBitsJoinItsNextMessageOnce)
{
    Transform* lone = Make("A");
    Transform* parent = Make("P");
    Transform* leaf = Make("B");
    Transform* unheard = Make("U", false);
    leaf->SetParent(parent);
    unheard->SetParent(parent);
    // The same sequence runs on a transform without any relatives and on a leaf inside a larger
    // block, and both must give the same masks.
    for (Transform* t : {lone, leaf})
    {
        const std::string name = t->GetGameObject().GetName();
        t->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
        t->SetLocalRotationWithoutNotification(Quaternionf(0, 1, 0, 1));
        s_Log.clear();
        t->SetLocalPosition(Vector3f(1, 2, 3));
        t->SetLocalPosition(Vector3f(4, 5, 6));
        t->SetPositionAndRotation(Vector3f(7, 8, 9), Quaternionf(1, 0, 0, 1));
        // The first write delivers the pending 0x8 and 0x2 along with its own 0x1, which makes
        // 0xb. The second shows that they are gone, with a plain 0x1, and the third reports
        // position and rotation as 0x3.
        EXPECT_EQ((Log{name + " changed 0xb", name + " changed 0x1", name + " changed 0x3"}), s_Log);
    }
    unheard->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    unheard->SetLocalPosition(Vector3f(1, 2, 3));
    for (Transform* t : {lone, leaf, unheard})
    {
        // Read straight from the block because the log can't show this for unheard, which has no
        // recorder: its pending scale bit must be cleared even though no message went out.
        const TransformAccess access = t->GetTransformAccess();
        EXPECT_EQ(0, access.hierarchy->pendingChangeBits[access.index]) << t->GetGameObject().GetName();
    }
}

// An animated subtree that no transform hears has its pending bits dropped in place of a delivery;
// one transform that hears them keeps them all. Whole blocks (full or with free slots) and subtrees.
TEST_F(TransformMessageTest, PendingBitsOfAnUnheardSubtreeAreForgottenOnlyWhenNoneHears)
{
    int fullBlocks = 0;
    int blocksWithRoom = 0;
    // The inner loop places the one recorder at changing nodes, with -1 meaning none. For 6
    // children the step is 6 / 3 + 1 = 3, so heardAt takes -1, 2 and 5; the root itself is tried
    // for 1 and 2 children, where the step is 1.
    for (int children = 1; children <= 40; ++children)
        for (int heardAt = -1; heardAt <= children; heardAt += children / 3 + 1)
        {
            SCOPED_TRACE(testing::Message() << children << " children, heard at " << heardAt);
            Transform* root = Make("R", heardAt == 0);
            std::vector<Transform*> nodes = {root};
            for (int i = 1; i <= children; ++i)
            {
                // Every third hangs below the one before it, the rest below the root.
                nodes.push_back(Make("N", heardAt == i));
                nodes.back()->SetParent(i % 3 == 0 ? nodes[size_t(i - 1)] : root);
            }
            for (Transform* t : nodes)
                t->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
            // A block without free slots and one with room are counted apart, and the checks after
            // the loops make sure that both kinds came up. Without them a change in how blocks
            // grow could quietly drop one case from the test.
            const bool full = root->GetHierarchyCapacity() == root->GetHierarchyCount();
            ++(full ? fullBlocks : blocksWithRoom);
            const bool heard = heardAt >= 0 && heardAt <= children;
            // A subtree below the root as well: the third node and its child.
            Transform* inner = children >= 4 ? nodes[2] : nullptr;
            if (inner != nullptr)
            {
                // Node 3 hangs below node 2, so a recorder on either one makes this inner subtree
                // heard. The call returns true when it dropped the bits and false when it kept
                // them.
                const bool innerHeard = heardAt == 2 || heardAt == 3;
                EXPECT_EQ(!innerHeard, inner->ForgetPendingChangesOfUnheardSubtree()) << full;
            }
            // Runs after the inner call, so the root's answer must not depend on part of the tree
            // being cleared already. With 6 children and the recorder at node 5, the inner call
            // returns true and this one false.
            EXPECT_EQ(!heard, root->ForgetPendingChangesOfUnheardSubtree()) << full;
            for (Transform* t : nodes)
            {
                const TransformAccess access = t->GetTransformAccess();
                // Bits are gone if no node in the tree hears them, or if the node belongs to the
                // inner subtree and that one is unheard. In the case of 6 children heard at 5,
                // nodes 2 and 3 read 0 and the other five still hold the scale bit.
                const bool forgotten = !heard || (inner != nullptr && heardAt != 2 && heardAt != 3 &&
                                                  (t == inner || t->GetParent() == inner));
                EXPECT_EQ(forgotten ? 0 : int(kScaleChanged), access.hierarchy->pendingChangeBits[access.index]) << full;
            }
            s_Log.clear();
            // Destroys this round's objects now, since the loops would otherwise pile up a great
            // many of them. The ID list is then emptied so that the next round and the real
            // TearDown start without stale entries.
            TearDown();
            m_Owned.clear();
        }
    EXPECT_GT(fullBlocks, 0);
    EXPECT_GT(blocksWithRoom, 0);
}

// A subtree larger than the slots a delivery keeps on its stack is cleared by walking it again:
// a node's own pending bits reach it once, and are gone at the next delivery.
TEST_F(TransformMessageTest, ALargeSubtreesPendingBitsAreDeliveredOnceAndCleared)
{
    Transform* root = Make("R");
    Transform* middle = nullptr;
    // Recorders sit at one child in the middle and on the last one, with 298 silent siblings
    // around them, so the delivery has to get through the whole subtree to reach both.
    for (int i = 0; i < 300; ++i)
    {
        const bool recorder = i == 150 || i == 299;
        Transform* child = Make(i == 150 ? "M" : "L", recorder);
        child->SetParent(root);
        if (i == 150)
            middle = child;
    }
    middle->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    s_Log.clear();
    root->SetLocalPosition(Vector3f(1, 2, 3));
    // M's pending 0x8 joins the root's 0x1 to make 0x9, while L has nothing pending and gets 0x11.
    // In the second delivery M gets 0x11 as well, which shows that its bit was cleared by the
    // first.
    EXPECT_EQ((Log{"R changed 0x1", "M changed 0x9", "L changed 0x11"}), s_Log);
    s_Log.clear();
    root->SetLocalPosition(Vector3f(4, 5, 6));
    EXPECT_EQ((Log{"R changed 0x1", "M changed 0x11", "L changed 0x11"}), s_Log);
}

TEST_F(TransformMessageTest, SettersSendTheirMaskOnlyWhenSomethingChanged)
{
    Transform* root = Make("R");
    Transform* child = Make("C");
    child->SetParent(root);
    // Gives the root a position other than the default, so that the unchanged writes below also
    // cover a value that was set before. The flags are reset afterwards because this write raises
    // them.
    root->SetLocalPosition(Vector3f(1, 0, 0));
    root->SetHasChangedDeprecated(false);
    child->SetHasChangedDeprecated(false);
    s_Log.clear();

    root->SetLocalPosition(Vector3f(1, 0, 0));
    root->SetLocalRotation(Quaternionf(0, 0, 0, 1));
    root->SetLocalScale(Vector3f(1, 1, 1));
    root->SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    EXPECT_TRUE(s_Log.empty());
    EXPECT_FALSE(root->GetHasChangedDeprecated());

    root->SetLocalScale(Vector3f(1, 2, 1));
    // A scale write that notifies sends 0xb, so position and rotation are reported along with
    // scale. The variant without notification leaves just 0x8 pending, as the other tests show.
    EXPECT_EQ((Log{"R changed 0xb", "C changed 0x1b"}), s_Log);
    EXPECT_TRUE(child->GetHasChangedDeprecated());

    // A NaN never compares equal: it is a change every time.
    s_Log.clear();
    const float nan = std::nanf("");
    root->SetLocalPosition(Vector3f(nan, 0, 0));
    root->SetLocalPosition(Vector3f(nan, 0, 0));
    // Two writes with two receivers each make four entries; had the second NaN been taken as equal
    // to the first, there would be two.
    EXPECT_EQ(4u, s_Log.size());

    s_Log.clear();
    root->SetLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 1));
    child->SetPositionAndRotation(child->GetPosition(), Quaternionf(0, 0, 1, 1));
    // The position differs from the NaN left above while the scale stays the same, so the root's
    // mask has no 0x8. Rotation is reported with position even though it is equal: 0x3 for the
    // root and 0x13 for the child. The last entry is the child's own write.
    EXPECT_EQ((Log{"R changed 0x3", "C changed 0x13", "C changed 0x3"}), s_Log);
}

// Writers of many transforms take an unchanged count after a write to mean that no receiver ran.
TEST_F(TransformMessageTest, TheChangedMessageCountMovesWithEveryMessageSentAndOnlyThen)
{
    Transform* root = Make("R");
    Transform* child = Make("C");
    child->SetParent(root);
    Transform* unheard = Make("U", false);
    s_Log.clear();
    // The counter belongs to the whole process and keeps its value between tests, so only the
    // difference from here on has a meaning.
    const uint32_t before = GetTransformChangedMessageCount();
    child->SetLocalPosition(Vector3f(2, 0, 0));
    root->SetLocalPosition(Vector3f(1, 0, 0));
    root->SetLocalPosition(Vector3f(1, 0, 0));
    unheard->SetLocalPosition(Vector3f(5, 0, 0));
    EXPECT_EQ((Log{"C changed 0x1", "R changed 0x1", "C changed 0x11"}), s_Log);
    // Four writes add three: one for the child's own write and two for the root's. The repeated
    // root value and the transform without a receiver add nothing.
    EXPECT_EQ(3u, GetTransformChangedMessageCount() - before) << "a leaf's message, then a subtree's two";
}

TEST_F(TransformMessageTest, AWriterAloneOnItsObjectIsNotSentItsOwnWriteButEveryoneElseIs)
{
    const auto recorder = []
    {
        return static_cast<Tavlo::Component*>(
            Object::Produce(TypeOf<TransformMessageRecorder>(), 0, kMemBaseObject, kCreateObjectDefault));
    };
    Transform* alone = Make("A");
    Transform* child = Make("C");
    child->SetParent(alone);
    Transform* shared = Make("S", true, {recorder()});
    Transform* leaf = Make("L");
    // Index 1 is the first component after the Transform. On shared this is the extra recorder,
    // since Make adds the extras before its own.
    const auto writerOf = [](Transform* t) -> const Tavlo::Component&
    { return *t->GetGameObject().GetComponentPairAtIndex(1).component; };
    alone->SetLocalPosition(Vector3f(0, 0, 2));
    leaf->SetLocalPosition(Vector3f(0, 0, 5));
    s_Log.clear();
    // The call sets x, y and the rotation and returns the z it left in place, here 2. The writer
    // is the sole recorder on its object and gets no message, but the child still does.
    EXPECT_EQ(2.0f, alone->SetPositionXYAndRotationBy(writerOf(alone), 1, 0, Quaternionf(0, 0, 0, 1)));
    // Repeats the same values, so this call adds nothing to the log; the single C entry below
    // comes from the one before.
    alone->SetPositionXYAndRotationBy(writerOf(alone), 1, 0, Quaternionf(0, 0, 0, 1));
    leaf->SetPositionXYAndRotationBy(writerOf(leaf), 1, 0, Quaternionf(0, 0, 1, 1));
    shared->SetPositionXYAndRotationBy(writerOf(shared), 1, 0, Quaternionf(0, 0, 0, 1));
    // With two recorders on S the exception doesn't apply, and both are sent 0x3, the writer
    // included. L is missing because its one recorder did the writing and it has no children.
    EXPECT_EQ((Log{"C changed 0x13", "S changed 0x3", "S changed 0x3"}), s_Log);
    EXPECT_EQ(Vector3f(1, 0, 2), alone->GetPosition());
    EXPECT_EQ(Vector3f(1, 0, 5), leaf->GetPosition());
}

TEST_F(TransformMessageTest, ARemovedHandlerNoLongerReceivesButChangesAreStillRecorded)
{
    Transform* t = Make("T");
    GameObject& go = t->GetGameObject();
    ASSERT_TRUE(t->HasTransformChangedInterest());
    Tavlo::Component* recorder = go.GetComponentPtrAtIndex(1);
    go.RemoveComponentAtIndex(1);
    EXPECT_FALSE(t->HasTransformChangedInterest());
    t->SetHasChangedDeprecated(false);
    s_Log.clear();
    t->SetLocalPosition(Vector3f(3, 0, 0));
    EXPECT_TRUE(s_Log.empty());
    // The has-changed flag is kept apart from message delivery, so it is raised even when no
    // component on the object listens.
    EXPECT_TRUE(t->GetHasChangedDeprecated());
    // Taken off its game object, the recorder is no longer destroyed with it.
    DestroySingleObject(recorder);
}

TEST_F(TransformMessageTest, RootsJoinAndLeaveTheirScene)
{
    TavloScene scene;
    TavloScene active;
    Transform* a = Make("A", false);
    Transform* b = Make("B", false);
    Transform* c = Make("C", false);
    EXPECT_EQ(nullptr, a->GetScene());
    TavloScene::AddRootToScene(scene, *a);
    TavloScene::AddRootToScene(scene, *a); // already linked
    EXPECT_EQ(1u, scene.GetRootCount());
    b->SetParent(a);
    c->SetParent(b);
    EXPECT_EQ(&scene, c->GetScene());

    // Becoming a root: the old root's scene.
    c->SetParent(nullptr);
    // A detached transform takes over the scene of the root it hung under and becomes a root of
    // its own there, which raises the count to two.
    EXPECT_EQ(&scene, c->GetScene());
    EXPECT_EQ(2u, scene.GetRootCount());
    // Getting a parent leaves the list.
    c->SetParent(a);
    EXPECT_EQ(1u, scene.GetRootCount());

    // Without a scene above: the active one; a persistent transform joins none.
    TavloScene::RemoveRootFromScene(*a, false);
    GetSceneManager().SetActiveSceneDirect(&active);
    b->SetParent(nullptr, Transform::kParentLinksOnly);
    EXPECT_EQ(&active, b->GetScene());
    b->RebuildTransformHierarchy();
    a->RebuildTransformHierarchy();
    // Set while c still has a parent, because being persistent has to take effect at the moment c
    // turns into a root.
    c->SetIsPersistent(true);
    c->SetParent(nullptr);
    EXPECT_EQ(nullptr, c->GetScene());
    c->SetIsPersistent(false);
    std::vector<Transform*> roots;
    active.ForEachRoot([&](Transform& t) { roots.push_back(&t); });
    EXPECT_EQ((std::vector<Transform*>{b}), roots);

    // Cleanup takes a root out of its list.
    DestroyGameObject(&b->GetGameObject());
    EXPECT_TRUE(active.IsEmpty());
    // active is a local of this test, so the scene manager must let go of its address before it
    // leaves scope.
    GetSceneManager().SetActiveSceneDirect(nullptr);
}

// ---- the dispatch

TEST(TransformChangeDispatchRegistration, ThirtyTwoSystemsThenARefusalThatDisablesEveryOperation)
{
    TransformChangeDispatch dispatch;
    // Handles are given out from 0 upwards, and even ones ask for scale. Bits 0, 2, 4 and so on up
    // to 30 make the mask 0x55555555 checked next.
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(i, dispatch.RegisterSystem(i % 2 ? TransformChangeDispatch::kPositionInterest
                                                   : TransformChangeDispatch::kScaleInterest));
    EXPECT_EQ(0x55555555u, dispatch.GetChangeMaskForInterest(TransformChangeDispatch::kScaleInterest));
    TransformChangeSystemHandle refused;
    {
        LogCapture log;
        refused = dispatch.RegisterSystem(TransformChangeDispatch::kPositionInterest);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(0u, log.Lines()[0].text.find("Only up to 32 subystems are supported in TransformChangeDispatch"))
            << log.Text();
    }
    EXPECT_EQ(kInvalidTransformChangeSystemHandle, refused);

    // Every operation with the refused handle does nothing (no shift by -1).
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(1);
    TransformInternal::AllocateTransformThread(*h, 0, 0);
    h->parentIndices[0] = -1;
    h->deepChildCount[0] = 1;
    h->systemInterested[0] = 0;
    h->systemChanged[0] = 0xFFFFFFFFu;
    h->combinedSystemChanged = 0xFFFFFFFFu;
    dispatch.QueueTransformChangeIfHasChanged(*h);
    dispatch.SetSystemInterested({h, 0}, refused, true);
    EXPECT_EQ(0u, h->systemInterested[0]);
    EXPECT_FALSE(dispatch.GetSubSystemInterested(TransformAccessReadOnly(h, 0), refused));
    dynamic_array<TransformAccessReadOnly> out;
    dispatch.GetAndClearChangedTransforms(refused, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(dispatch.CheckAndClearChanged(refused));
    EXPECT_EQ(0xFFFFFFFFu, h->systemChanged[0]);
    dispatch.UnregisterSystem(refused);
    EXPECT_EQ(0xFFFFFFFFu, dispatch.GetRegisteredSystems());

    // A freed bit is taken by the next registration.
    TransformChangeSystemHandle seven = 7;
    // Unregistering takes the handle by reference and resets it to the invalid value, so the
    // caller can't go on using a bit that may soon belong to another system.
    dispatch.UnregisterSystem(seven);
    EXPECT_EQ(kInvalidTransformChangeSystemHandle, seven);
    EXPECT_EQ(7u, dispatch.RegisterSystem(TransformChangeDispatch::kRotationInterest));
    // The dispatch keeps a pointer to the queued block, so the block has to leave the queue before
    // its memory is freed.
    dispatch.RemoveTransformHierarchy(*h);
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_TRUE(dispatch.GetChangedHierarchies().empty());
    free_alloc_internal(h, kMemDefault); // not the global dispatch's block

    // An empty queue still calls the completion.
    int completions = 0;
    // The queue is empty at this point, so the batch function has nothing to do. A caller that
    // waits for the completion would hang if an empty queue skipped it.
    dispatch.GetAndClearChangedAsBatchedJobs_Internal(
        0, [](void*, const TransformAccessReadOnly*, uint32_t) {}, &completions,
        [](void* data) { ++*static_cast<int*>(data); });
    EXPECT_EQ(1, completions);
}

class TransformDispatchTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Systems are unregistered first, then their traces are cleared from the transforms, and
        // last the test's transforms are destroyed. A freed bit goes to a later registration,
        // which would otherwise find interest left over from the old one.
        for (TransformChangeSystemHandle& h : m_Systems)
            gTransformChangeDispatch->UnregisterSystem(h);
        Transform::RemoveDeregisteredChangeSystemsFromAllTransforms();
        DestroyTransforms(m_All);
    }
    Transform* Make()
    {
        m_All.push_back(MakeBareTransform());
        return m_All.back();
    }
    TransformChangeSystemHandle Register(uint32_t interests)
    {
        m_Systems.push_back(gTransformChangeDispatch->RegisterSystem(interests));
        return m_Systems.back();
    }
    // Gathers and clears the changes for one system on the global dispatch. A set is returned
    // because the order of the result is not part of what is tested; as a set would also hide
    // duplicates, the sizes are compared first.
    static std::set<const Transform*> Gather(TransformChangeSystemHandle handle)
    {
        dynamic_array<TransformAccessReadOnly> out;
        gTransformChangeDispatch->GetAndClearChangedTransforms(handle, out);
        std::set<const Transform*> result;
        for (const TransformAccessReadOnly& a : out)
            result.insert(a.hierarchy->transforms[a.index]);
        EXPECT_EQ(out.size(), result.size()) << "a node was reported twice";
        return result;
    }
    std::vector<Transform*> m_All;
    std::vector<TransformChangeSystemHandle> m_Systems;
};

TEST_F(TransformDispatchTest, EachSystemGathersOnlyItsOwnChanges)
{
    EXPECT_EQ(0u, gHasChangedDeprecatedSystem);
    const TransformChangeSystemHandle position = Register(TransformChangeDispatch::kPositionInterest);
    const TransformChangeSystemHandle scale = Register(TransformChangeDispatch::kScaleInterest);
    const TransformChangeSystemHandle rotation = Register(TransformChangeDispatch::kRotationInterest);
    Transform* root = Make();
    Transform* child = Make();
    child->SetParent(root);
    for (Transform* t : {root, child})
        for (TransformChangeSystemHandle s : {position, scale, rotation})
            t->SetIsDispatchInterested(s, true);
    TransformHierarchy* block = root->GetTransformAccess().hierarchy;

    child->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_TRUE(Gather(scale).empty());
    EXPECT_TRUE(Gather(rotation).empty());
    // The block stays queued as long as one system still has changes in it; gathers for other
    // systems, even empty ones, must not take it out.
    EXPECT_EQ(0, block->changeDispatchIndex); // still queued for the position system
    EXPECT_EQ((std::set<const Transform*>{child}), Gather(position));
    EXPECT_TRUE(Gather(position).empty());
    EXPECT_EQ(-1, block->changeDispatchIndex);

    root->SetLocalScale(Vector3f(2, 1, 1));
    // Scaling the root marks the child too, and not just for the scale system: the rotation and
    // position checks that follow find the same write. Each system clears its own mark, and the
    // last of them takes the block off the queue.
    EXPECT_EQ((std::set<const Transform*>{root, child}), Gather(scale));
    EXPECT_EQ(0, block->changeDispatchIndex);
    // Tells whether the system had changes and drops them without listing the nodes, so the second
    // call returns false.
    EXPECT_TRUE(gTransformChangeDispatch->CheckAndClearChanged(rotation));
    EXPECT_FALSE(gTransformChangeDispatch->CheckAndClearChanged(rotation));
    EXPECT_EQ((std::set<const Transform*>{root, child}), Gather(position));
    EXPECT_EQ(-1, block->changeDispatchIndex);

    // Without interest a node is not marked for that system.
    child->SetIsDispatchInterested(position, false);
    root->SetLocalRotation(Quaternionf(1, 0, 0, 1));
    // The root's rotation also counts for the position system. The child is missing from that
    // result because its interest was taken away, while the rotation system still gets both.
    EXPECT_EQ((std::set<const Transform*>{root}), Gather(position));
    EXPECT_EQ((std::set<const Transform*>{root, child}), Gather(rotation));
}

// Local positions written in a row leave every pose, system mark and pending change bit as the
// same writes one by one do: across hierarchies taken in turn, a parent written after its
// children, unchanged values, nodes without interest, and more transforms than one look-up pass.
TEST_F(TransformDispatchTest, PositionsWrittenInARowMarkAndFlagAsWritesOneByOne)
{
    const TransformChangeSystemHandle position = Register(TransformChangeDispatch::kPositionInterest);
    const TransformChangeSystemHandle rotation = Register(TransformChangeDispatch::kRotationInterest);
    // Per side: two roots with three children (the middle one with two of its own), and a root
    // with 70 children; the order of writes below mixes the three hierarchies.
    struct Side
    {
        std::vector<Transform*> nodes;
    };
    // Side 0 is written one by one and side 1 in a single call; equal trees let the two be
    // compared node by node at the same index.
    Side sides[2];
    for (Side& side : sides)
    {
        for (int tree = 0; tree < 2; ++tree)
        {
            Transform* root = Make();
            side.nodes.push_back(root);
            for (int c = 0; c < 3; ++c)
            {
                Transform* child = Make();
                child->SetParent(root);
                side.nodes.push_back(child);
                if (c == 1)
                    for (int g = 0; g < 2; ++g)
                    {
                        Transform* grandchild = Make();
                        grandchild->SetParent(child);
                        side.nodes.push_back(grandchild);
                    }
            }
        }
        Transform* wide = Make();
        side.nodes.push_back(wide);
        for (int c = 0; c < 70; ++c)
        {
            Transform* child = Make();
            child->SetParent(wide);
            side.nodes.push_back(child);
        }
        for (size_t i = 0; i < side.nodes.size(); ++i)
        {
            // Nodes 3, 8, 13 and so on go without position interest, so a mark wrongly passed down
            // to them shows up in the comparison.
            side.nodes[i]->SetIsDispatchInterested(position, i % 5 != 3);
            side.nodes[i]->SetIsDispatchInterested(rotation, true);
            side.nodes[i]->SetLocalPosition(Vector3f(float(i), 0.0f, 0.0f));
        }
    }
    // Building and placing the nodes left marks and pending bits behind. They are cleared on both
    // sides so that the comparison sees just the writes below.
    Gather(position);
    Gather(rotation);
    for (Side& side : sides)
        for (Transform* t : side.nodes)
            t->ForgetPendingChange();

    // Children before their tree's root, trees in turn, every seventh value unchanged.
    std::vector<size_t> order;
    // Nodes 0 to 5 are the first tree and 6 to 11 the second, so the order begins 7, 1, 8, 2 and
    // goes from one hierarchy to the other at each step. Both roots follow their children, and the
    // wide tree from 12 to 82 comes last.
    for (size_t i = 1; i < 6; ++i)
    {
        order.push_back(i + 6);
        order.push_back(i);
    }
    order.push_back(0);
    order.push_back(6);
    for (size_t i = 12; i < sides[0].nodes.size(); ++i)
        order.push_back(i);
    std::vector<Transform*> batch;
    std::vector<float> values;
    for (size_t n = 0; n < order.size(); ++n)
    {
        const size_t i = order[n];
        // The second tree's root and the wide root keep their places: their nodes are marked by
        // their own writes alone.
        const bool unchanged = n % 7 == 0 || i == 6 || i == 12;
        // Node i was placed at (i, 0, 0) during setup, so the first form repeats its present
        // value. The second differs from it in y at least.
        const Vector3f value = unchanged ? Vector3f(float(i), 0.0f, 0.0f) : Vector3f(float(n), -1.0f, 0.5f * float(i));
        sides[0].nodes[i]->SetLocalPositionWithoutNotification(value);
        batch.push_back(sides[1].nodes[i]);
        // The batch call reads four floats per transform, the last one being padding set to 0.
        // Leaving it out would shift the values of the transforms after the first.
        values.insert(values.end(), {value.x, value.y, value.z, 0.0f});
    }
    Transform::SetLocalPositionsWithoutNotification(batch.data(), values.data(), batch.size());

    for (size_t i = 0; i < sides[0].nodes.size(); ++i)
    {
        const TransformAccess a = sides[0].nodes[i]->GetTransformAccess();
        const TransformAccess b = sides[1].nodes[i]->GetTransformAccess();
        const Vector4f pa = a.hierarchy->localTransforms[a.index].localPosition;
        const Vector4f pb = b.hierarchy->localTransforms[b.index].localPosition;
        EXPECT_TRUE(pa.x == pb.x && pa.y == pb.y && pa.z == pb.z && pa.w == pb.w) << i;
        EXPECT_EQ(a.hierarchy->systemChanged[a.index], b.hierarchy->systemChanged[b.index]) << i;
        EXPECT_EQ(a.hierarchy->pendingChangeBits[a.index], b.hierarchy->pendingChangeBits[b.index]) << i;
        EXPECT_EQ(a.hierarchy->combinedSystemChanged, b.hierarchy->combinedSystemChanged) << i;
    }
    // The moved root marks its whole subtree, but not a node without position interest.
    const auto changedOf = [](Transform* t)
    {
        const TransformAccess a = t->GetTransformAccess();
        return a.hierarchy->systemChanged[a.index];
    };
    const uint32_t positionBit = 1u << position;
    // Node 4 comes at step 7, where the value is unchanged, so its mark can't come from its own
    // write; it comes from the writes to the nodes above it. Node 3 is its sibling without
    // position interest.
    EXPECT_EQ(positionBit, changedOf(sides[1].nodes[4]) & positionBit) << "the grandchild under a moved root";
    EXPECT_EQ(0u, changedOf(sides[1].nodes[3]) & positionBit) << "a grandchild without position interest";
}

TEST_F(TransformDispatchTest, HasChangedAloneNeverQueuesTheBlock)
{
    Transform* t = Make();
    EXPECT_TRUE(t->GetHasChangedDeprecated()); // a new transform reports a change
    t->SetHasChangedDeprecated(false);
    EXPECT_FALSE(t->GetHasChangedDeprecated());
    t->SetLocalPosition(Vector3f(0, 4, 0));
    EXPECT_TRUE(t->GetHasChangedDeprecated());
    // An index of -1 means not queued. The has-changed system sets its mark like the others, but
    // by itself it gives the dispatch nothing to gather.
    EXPECT_EQ(-1, t->GetTransformAccess().hierarchy->changeDispatchIndex);
}

// A gather over 1000 roots, serial or on workers, equals the changed bits read before it, and
// leaves the kept blocks compacted and numbered by position.
class TransformGatherTest : public TransformDispatchTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() > 0)
            CreateJobQueue("Tavlo Job System", "Worker Thread", GetParam());
    }
    void TearDown() override
    {
        // The transforms and systems go first, while the workers still exist; the job system is
        // shut down after that.
        TransformDispatchTest::TearDown();
        if (GetParam() > 0)
            DestroyJobSystem();
    }
};

TEST_P(TransformGatherTest, GatherEqualsTheSerialReferenceAndCompactsTheQueue)
{
    // With a parameter of 0 no job queue may exist, otherwise the serial case would quietly run on
    // workers and test the same thing twice.
    ASSERT_EQ(GetParam() > 0, JobQueueCreated());
    const TransformChangeSystemHandle position = Register(TransformChangeDispatch::kPositionInterest);
    const TransformChangeSystemHandle scale = Register(TransformChangeDispatch::kScaleInterest);
    // A fixed seed gives both parameter values the same trees and the same writes.
    std::mt19937 random(99);
    std::vector<Transform*> roots;
    for (int r = 0; r < 1000; ++r)
    {
        Transform* root = Make();
        roots.push_back(root);
        for (int c = int(random() % 13); c > 0; --c)
            Make()->SetParent(root->GetChildrenCount() > 0 && random() % 2 ? &root->GetChild(0) : root);
        // Half the blocks full (no free slot), half with room: both ways of walking a block.
        if (r % 2 == 0)
            root->SetHierarchyCapacity(0);
    }
    for (Transform* t : m_All)
    {
        t->SetIsDispatchInterested(position, true);
        t->SetIsDispatchInterested(scale, true);
    }
    // Building the trees marked nothing for these systems; start from an empty state anyway.
    Gather(position);
    Gather(scale);
    for (Transform* root : roots)
    {
        // Of ten rolls, three move the target and one scales it, so about 400 of the 1000 trees
        // change and about 100 of these also hold scale marks. The others must not turn up in the
        // result.
        const int roll = int(random() % 10);
        Transform& target = root->GetChildrenCount() > 0 && random() % 2 ? root->GetChild(0) : *root;
        if (roll < 3)
            target.SetLocalPosition(Vector3f(float(random() % 100), 1, 2));
        else if (roll == 3)
            target.SetLocalScale(Vector3f(3, 1, 1));
    }

    // The reference is read straight from the queued blocks before the gather, which clears what
    // it reports. keep holds the root of each block with a scale mark, since those blocks must
    // stay queued after the position gather.
    std::set<const Transform*> expected, keep;
    for (TransformHierarchy* h : gTransformChangeDispatch->GetChangedHierarchies())
        for (int32_t node = 0; node != -1; node = h->nextIndices[node])
        {
            if (h->systemChanged[node] & (1u << position))
                expected.insert(h->transforms[node]);
            if (h->systemChanged[node] & (1u << scale))
                keep.insert(h->transforms[0]);
        }
    // Guards against an empty comparison: without enough marked nodes and kept blocks, the checks
    // below would pass while proving little.
    ASSERT_GT(expected.size(), 100u);
    ASSERT_GT(keep.size(), 10u);
    EXPECT_EQ(expected, Gather(position));

    // A reference to the live queue, so the last check sees it run empty after the scale gather
    // without fetching it again.
    const dynamic_array<TransformHierarchy*>& queue = gTransformChangeDispatch->GetChangedHierarchies();
    std::set<const Transform*> kept;
    for (size_t i = 0; i < queue.size(); ++i)
    {
        // Blocks that are done leave gaps in the queue. The kept ones must close up and carry
        // their new position, because the stored index is how a block is found in the queue later.
        EXPECT_EQ(int32_t(i), queue[i]->changeDispatchIndex);
        kept.insert(queue[i]->transforms[0]);
    }
    EXPECT_EQ(keep, kept);
    for (Transform* root : roots)
    {
        if (keep.count(root) == 0)
        {
            // A block that left the queue, or never entered it, has to read -1; an old index would
            // make it look queued, and its next change could be lost.
            EXPECT_EQ(-1, root->GetTransformAccess().hierarchy->changeDispatchIndex);
        }
    }
    EXPECT_TRUE(Gather(position).empty());
    EXPECT_FALSE(Gather(scale).empty());
    EXPECT_TRUE(queue.empty());
}

// Runs the gather once without a job queue and once with 4 workers; the name function turns these
// into "Serial" and "4Workers".
INSTANTIATE_TEST_SUITE_P(Workers, TransformGatherTest, testing::Values(0, 4),
                         [](const testing::TestParamInfo<int>& info)
                         { return info.param == 0 ? std::string("Serial") : std::to_string(info.param) + "Workers"; });
} // namespace

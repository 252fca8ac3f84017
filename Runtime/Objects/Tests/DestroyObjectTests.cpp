/*
 * Builds small game object hierarchies, destroys them and checks the order of the notifications,
 * the refusals and the thread on which memory is freed. Each node carries a probe component that
 * writes its hooks to a shared static journal and counts its destructor, and a test can hang a
 * callback on a hook to start another destruction from inside the first. Notifications and the
 * first deletion stage run on the calling thread, while batched objects are freed on the
 * batch-delete thread when it is running. Tests therefore stop that thread with
 * CleanupBatchDelete, which waits for its work, before they read final counts. The fixture resets
 * the shared state and compares the number of live objects before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Player/AssetBundle.h"
#include "Tests/Support/LogCapture.h"

// Records its destruction notifications on the main thread and counts its destructors (which run on
// the batch-delete thread).
class DestroyProbe : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(DestroyProbe, Tavlo::Component)
public:
    DestroyProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~DestroyProbe() override
    {
        // The count changes under the mutex so that a waiter cannot test its condition, miss this
        // notification and then sleep until its timeout.
        std::lock_guard<std::mutex> lock(s_DestructedMutex);
        s_Destructed.fetch_add(1);
        if (std::this_thread::get_id() != s_MainThread)
            s_DestructedOffMainThread.fetch_add(1);
        s_DestructedChanged.notify_all();
    }
    // Whether at least `count` probes were destructed within a generous bound.
    static bool WaitForDestructed(int count)
    {
        // Returns at once when the count is already there, as it is when objects were deleted on
        // the calling thread, and returns false after 20 seconds otherwise, so a failure does not
        // hang the run.
        std::unique_lock<std::mutex> lock(s_DestructedMutex);
        return s_DestructedChanged.wait_for(lock, std::chrono::seconds(20),
                                            [count] { return s_Destructed.load() >= count; });
    }
    void WillDestroyComponent() override
    {
        // Set before the callback runs, so that a second destruction of this probe started from
        // the callback already finds it marked, through ProbeDestructionBegun.
        m_DestructionBegun = true;
        s_Journal.push_back("will-destroy " + m_Label);
        if (m_OnWillDestroy)
            m_OnWillDestroy(*this);
    }
    void Deactivate(DeactivateOperation operation) override
    {
        // The operation is journaled as its number. The tests expect 2 when a whole game object is
        // destroyed and 1 when just the component is. The entry is written before the callback, so
        // entries of a nested destruction follow it.
        s_Journal.push_back("deactivate " + m_Label + " " + std::to_string(int(operation)));
        if (m_OnDeactivate)
            m_OnDeactivate(*this);
    }
    void MainThreadCleanup() override
    {
        // The first deletion stage, run while the object is still whole and before its memory is
        // handed over to be freed. Nested destructions are started from here to disturb a batch
        // that is being committed.
        s_Journal.push_back("cleanup " + m_Label);
        if (m_OnCleanup)
            m_OnCleanup(*this);
    }

    std::string m_Label;
    bool m_DestructionBegun = false;
    std::function<void(DestroyProbe&)> m_OnWillDestroy;
    std::function<void(DestroyProbe&)> m_OnDeactivate;
    std::function<void(DestroyProbe&)> m_OnCleanup;

    // Has no lock: the hooks that write it run on the main thread, and the destructor, which may
    // run on the batch thread, touches only the counters.
    static std::vector<std::string> s_Journal;
    static std::mutex s_DestructedMutex;
    static std::condition_variable s_DestructedChanged;
    // Atomic because the tests read it without taking the mutex, possibly while the batch thread
    // is still freeing.
    static std::atomic<int> s_Destructed;
    static std::atomic<int> s_DestructedOffMainThread;
    static std::thread::id s_MainThread;
};
std::vector<std::string> DestroyProbe::s_Journal;
std::mutex DestroyProbe::s_DestructedMutex;
std::condition_variable DestroyProbe::s_DestructedChanged;
std::atomic<int> DestroyProbe::s_Destructed{0};
std::atomic<int> DestroyProbe::s_DestructedOffMainThread{0};
std::thread::id DestroyProbe::s_MainThread;

// A class derived from the loaded-bundle class: the refusal covers derived classes too.
class TestAssetBundle : public AssetBundle
{
    TAVLO_DECLARE_OBJECT(TestAssetBundle, AssetBundle)
public:
    TestAssetBundle(MemLabelIdentifier label, ObjectCreationMode mode) : AssetBundle(label, mode) {}
};

TAVLO_IMPLEMENT_CLASS(DestroyProbe, "DestroyProbe", "", 1500, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestAssetBundle, "TestAssetBundle", "", 1501, kClassNone);

namespace
{
// The messages of the captured lines, without the location the log appends to each.
std::string Messages(const LogCapture& log)
{
    // Each message keeps its own line breaks and gets one more at the end, so two messages compare
    // as one string. A line without the location marker is taken whole, because find then returns
    // npos.
    std::string result;
    for (const LogCapture::Line& line : log.Lines())
        result += line.text.substr(0, line.text.find("\n \n(Filename:")) + "\n";
    return result;
}

void RecordDestroyedGameObject(GameObject* gameObject)
{
    // Called while the game object can still be asked for its name, ahead of its components'
    // will-destroy notifications.
    DestroyProbe::s_Journal.push_back(std::string("destroyed ") + gameObject->GetName());
}

bool ProbeDestructionBegun(const Tavlo::Component& component)
{
    // The type test comes first and guards the cast; a component that is not a probe, such as a
    // transform, counts as not begun.
    return component.Is<DestroyProbe>() && static_cast<const DestroyProbe&>(component).m_DestructionBegun;
}

class DestroyObjectTest : public testing::Test
{
protected:
    // Runs before each test, and the probe's statics outlive a test, so they are reset here. The
    // object count is taken before the test creates anything, as the base for the leak check in
    // TearDown.
    void SetUp() override
    {
        EnsureMessagesReady();
        DestroyProbe::s_Journal.clear();
        DestroyProbe::s_Destructed = 0;
        DestroyProbe::s_DestructedOffMainThread = 0;
        DestroyProbe::s_MainThread = std::this_thread::get_id();
        GameObject::RegisterDestroyedCallback(&RecordDestroyedGameObject);
        SetScriptDestructionBegunFunction(&ProbeDestructionBegun);
        m_ObjectsBefore = Object::GetLoadedObjectCount();
        InitializeBatchDelete();
        ASSERT_TRUE(IsBatchDeleteRunning());
    }
    // The thread is stopped first, so everything still queued is freed and batches committed from
    // here on are deleted on this thread. That makes the object count at the end exact.
    void TearDown() override
    {
        CleanupBatchDelete();
        for (size_t i = 0; i < m_Roots.size(); ++i)
            if (Object::IDToPointer(m_RootIDs[i]) == m_Roots[i])
                DestroyGameObject(m_Roots[i]);
        // Both hooks are global and would otherwise stay installed for tests outside this fixture.
        SetScriptDestructionBegunFunction(nullptr);
        GameObject::RegisterDestroyedCallback(nullptr);
        // A test that stops early may leave a restriction set, which would make later destructions
        // fail.
        SetExecutionRestrictions(kNoRestriction);
        EXPECT_EQ(m_ObjectsBefore, Object::GetLoadedObjectCount()) << "objects left alive";
    }

    // Makes a loose probe that belongs to no game object. KeepForTearDown does not cover it, so
    // the test must destroy it.
    DestroyProbe* Probe(const char* label)
    {
        DestroyProbe* probe = static_cast<DestroyProbe*>(
            Object::Produce(TypeOf<DestroyProbe>(), 0, kMemBaseObject, kCreateObjectDefault));
        probe->m_Label = label;
        return probe;
    }
    // An active game object with a transform and one probe named after it, under parent.
    GameObject* Node(const char* name, GameObject* parent = nullptr)
    {
        // The probe carries the node's name, which is how journal entries are matched to nodes.
        // Together with the transform the node has two components, so it counts as three objects
        // in a batch.
        GameObject* go = MakeGameObject(name, {Probe(name)}, true);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        return go;
    }
    // Registers a hierarchy that should survive the test, or might if it fails. The identifier is
    // stored now because it cannot be read from a root that has been freed; TearDown looks it up
    // and destroys the root only if it is still the same object. Roots are enough, since children
    // go with them.
    void KeepForTearDown(GameObject* root)
    {
        m_Roots.push_back(root);
        m_RootIDs.push_back(root->GetInstanceID());
    }
    static DestroyProbe* ProbeOf(GameObject* go) { return go->QueryComponent<DestroyProbe>(); }

    size_t m_ObjectsBefore = 0;
    std::vector<GameObject*> m_Roots;
    std::vector<int> m_RootIDs;
};

TEST_F(DestroyObjectTest, AHierarchyIsNotifiedPreOrderAndDeletedPostOrderOffTheMainThread)
{
    GameObject* a = Node("A");
    GameObject* b = Node("B", a);
    Node("C", b);
    Node("D", a);
    a->Activate();
    // Read before the destruction, because afterwards the pointer may no longer be used to ask for
    // it.
    const int bID = b->GetInstanceID();
    // Removes whatever the setup and activation journaled, so the comparison covers the
    // destruction alone.
    DestroyProbe::s_Journal.clear();

    LogCapture log;
    DestroyObjectHighLevel(a);
    EXPECT_EQ("", log.Text());
    const std::vector<std::string> expected = {
        // The deactivation pass of the whole object (children first), then pre-order notifications.
        "deactivate C 2", "deactivate B 2", "deactivate D 2", "deactivate A 2", //
        "destroyed A", "will-destroy A", "destroyed B", "will-destroy B", "destroyed C", "will-destroy C",
        "destroyed D", "will-destroy D",
        // First deletion stage: children before parents, components before their game object.
        "cleanup C", "cleanup B", "cleanup D", "cleanup A"};
    EXPECT_EQ(expected, DestroyProbe::s_Journal);
    EXPECT_EQ(nullptr, Object::IDToPointer(bID));
    // Waits for the batch thread to finish; the two counts below could still be growing without
    // it.
    CleanupBatchDelete();
    EXPECT_EQ(4, DestroyProbe::s_Destructed.load());
    EXPECT_EQ(4, DestroyProbe::s_DestructedOffMainThread.load());
}

TEST_F(DestroyObjectTest, WithTheDeleteThreadRefusedBatchesAreDeletedOnTheCallingThread)
{
    // SetUp has already started the thread, so it is stopped first and then started again with the
    // next start refused.
    CleanupBatchDelete();
    LogCapture log;
    RefuseNextThreadStartsForTests(1);
    InitializeBatchDelete();
    // No refusal left over means that InitializeBatchDelete really tried to start a thread and was
    // turned down.
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
    EXPECT_FALSE(IsBatchDeleteRunning());
    ASSERT_EQ(1u, log.Count());
    // Position 0 means the message starts with this text; what follows the colon is left
    // unchecked.
    EXPECT_EQ(0u, log.Text().find("Could not create thread 'BatchDeleteObjects': "));
    GameObject* a = Node("A");
    Node("B", a);
    a->Activate();
    DestroyObjectHighLevel(a);
    // Freed before the call returned, with no thread to hand them to.
    EXPECT_EQ(2, DestroyProbe::s_Destructed.load());
    EXPECT_EQ(0, DestroyProbe::s_DestructedOffMainThread.load());
    EXPECT_FALSE(HasBatchDeleteObjects());
    EXPECT_EQ(1u, log.Count());
}

TEST_F(DestroyObjectTest, AComponentListedTwiceIsDeletedOnce)
{
    // A loaded game object's list can name a component more than once (the persistent manager
    // awakes without the consistency check that removes repeats): destruction freed it twice. A
    // short list and one over 64 entries.
    for (const int entries : {2, 70})
    {
        SCOPED_TRACE(entries);
        GameObject* go = Node("A");
        DestroyProbe* probe = ProbeOf(go);
        // Starts at 1 because Node has already listed the probe once, so the list names it 2 or 70
        // times.
        for (int i = 1; i < entries; ++i)
            GameObject::AddComponentInternal(*go, *probe);
        // The counter runs on over both rounds, so the check is for one more than before.
        const int before = DestroyProbe::s_Destructed.load();
        DestroyProbe::s_Journal.clear();
        DestroyObjectHighLevel(go);
        CleanupBatchDelete();
        EXPECT_EQ(before + 1, DestroyProbe::s_Destructed.load());
        EXPECT_EQ(1, std::count(DestroyProbe::s_Journal.begin(), DestroyProbe::s_Journal.end(), "cleanup A"));
        // The cleanup above stopped the thread, so the second round needs it started again.
        InitializeBatchDelete();
    }
}

TEST_F(DestroyObjectTest, SixHundredObjectsFillBatchesOf256AndAreAllFreedWhenCleanupReturns)
{
    // Regression (seen under the thread sanitizer): a freed child transform still linked to its
    // parent read the parent's child list on the batch thread while the main thread changed it.
    // Root plus 199 children, each a game object, its transform and a probe: 600 objects.
    GameObject* root = Node("Root");
    std::vector<int> ids;
    for (int i = 0; i < 199; ++i)
        Node("Child", root);
    // The identifiers of the children are collected through the transform after this, while the
    // hierarchy still exists. Together with the root they number 200.
    root->Activate();
    for (int i = 0; i < root->QueryComponentTransform()->GetChildrenCount(); ++i)
        ids.push_back(root->QueryComponentTransform()->GetChild(i).GetGameObjectPtr()->GetInstanceID());
    ids.push_back(root->GetInstanceID());

    DestroyObjectHighLevel(root);
    for (int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    CleanupBatchDelete();
    // Only probes are counted, so 200 of the 600 objects show up here; the game objects are
    // checked by identifier above.
    EXPECT_EQ(200, DestroyProbe::s_Destructed.load());
    EXPECT_EQ(200, DestroyProbe::s_DestructedOffMainThread.load());
    EXPECT_FALSE(HasBatchDeleteObjects());
}

TEST_F(DestroyObjectTest, AFullBatchIsCommittedAndTheNextReserves256)
{
    std::vector<Object*> objects;
    std::vector<int> ids;
    for (int i = 0; i < 600; ++i)
    {
        objects.push_back(Probe("batch"));
        ids.push_back(objects.back()->GetInstanceID());
    }
    BatchDelete batch;
    CreateBatchDelete(batch, objects.size());
    // Asked for 600 objects, the batch reserves no more than 256 at a time.
    EXPECT_EQ(256u, batch.reservedObjectCount);
    for (Object* object : objects)
        AddObjectToBatchDelete(batch, object);
    // Two batches of 256 went; the third holds 88 of its 256 slots, the other 168 stay empty.
    EXPECT_EQ(256u, batch.reservedObjectCount);
    EXPECT_EQ(88u, batch.objectCount);
    // An object leaves the identifier table when its batch is committed, not when it is added. The
    // first 2 x 256 = 512 are gone by now, while the last 88 can still be found until the explicit
    // commit below.
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(i < 512 ? nullptr : objects[i], Object::IDToPointer(ids[i])) << i;
    CommitBatchDelete(batch);
    EXPECT_EQ(nullptr, Object::IDToPointer(ids.back()));
    CleanupBatchDelete();
    EXPECT_EQ(600, DestroyProbe::s_Destructed.load());
}

TEST_F(DestroyObjectTest, AnEmptyBatchWritesNoStopMarkerAndTheThreadGoesOn)
{
    // Committing a batch that reserved and received nothing must leave the thread running, which
    // the second batch then proves by having its object freed there.
    BatchDelete empty;
    CreateBatchDelete(empty, 0);
    CommitBatchDelete(empty);
    BatchDelete grown;
    CreateBatchDelete(grown, 0);
    AddObjectToBatchDelete(grown, Probe("grown"));
    // A batch created for 0 objects reserves nothing until the first object is added, and then
    // takes a full 256.
    EXPECT_EQ(256u, grown.reservedObjectCount);
    CommitBatchDelete(grown);
    EXPECT_TRUE(IsBatchDeleteRunning());
    CleanupBatchDelete();
    EXPECT_EQ(1, DestroyProbe::s_Destructed.load());
    EXPECT_EQ(1, DestroyProbe::s_DestructedOffMainThread.load()) << "the thread was still there to free it";
}

TEST_F(DestroyObjectTest, ADestructionStartedFromAFirstStageLeavesTheOuterBatchToItsCommit)
{
    // A destruction started from a first stage (MainThreadCleanup) while a batch was committed
    // submitted the outer batch with its own: the thread freed outer objects whose first stage had
    // not run yet (heap-use-after-free in the first stage), and without the thread the inner batch
    // overwrote the outer one's slots.
    struct Case
    {
        const char* what;
        bool thread;
        bool byIdentifier;
    };
    const Case cases[] = {
        {"a hierarchy, through the thread", true, false},
        {"identifiers, through the thread", true, true},
        {"a hierarchy, without the thread", false, false},
        {"identifiers, without the thread", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Either call may find the wanted state already there: the first round begins with the
        // thread from SetUp running, the third with it stopped by the round before. Both must
        // leave it as it is.
        if (c.thread)
            InitializeBatchDelete();
        else
            CleanupBatchDelete();
        ASSERT_EQ(c.thread, IsBatchDeleteRunning());
        DestroyProbe::s_Destructed = 0;

        // The inner hierarchy holds two probes; the outer work holds three.
        GameObject* inner = Node("Inner");
        Node("InnerChild", inner);
        inner->Activate();
        // The test destroys both hierarchies itself; they are registered so that a failed
        // destruction does not also leave objects alive.
        KeepForTearDown(inner);
        std::vector<int> outerIDs;
        GameObject* outer = nullptr;
        DestroyProbe* first = nullptr;
        if (c.byIdentifier)
        {
            for (const char* label : {"P1", "P2", "P3"})
            {
                DestroyProbe* probe = Probe(label);
                outerIDs.push_back(probe->GetInstanceID());
                // Keeps the first probe, "P1", whose first stage comes before the others of its
                // batch.
                first = first != nullptr ? first : probe;
            }
        }
        else
        {
            outer = Node("Outer");
            GameObject* child = Node("OuterChild", outer);
            Node("OuterChild2", outer);
            outer->Activate();
            KeepForTearDown(outer);
            first = ProbeOf(child); // children's first stages run first
            for (GameObject* go : {outer, child})
                outerIDs.push_back(go->GetInstanceID());
        }

        // Stays at -1 if the callback never runs, so the check for 2 cannot pass by accident.
        int destructedOnceInnerWasDone = -1;
        first->m_OnCleanup = [inner, &destructedOnceInnerWasDone](DestroyProbe&)
        {
            // At this moment the outer batch is halfway through its first stages. Waiting for two
            // destructors gives the thread time to free the inner probes; a higher count would
            // mean that outer objects went along with them. The captured local is still alive, as
            // the callback runs inside the destroying call below.
            DestroyObjectHighLevel(inner);
            DestroyProbe::WaitForDestructed(2);
            destructedOnceInnerWasDone = DestroyProbe::s_Destructed.load();
        };
        DestroyProbe::s_Journal.clear();
        if (c.byIdentifier)
            BatchDeleteObjectInternal(outerIDs.data(), outerIDs.size());
        else
            DestroyObjectHighLevel(outer);

        // Only the inner hierarchy's probes were freed while the outer first stages were running.
        EXPECT_EQ(2, destructedOnceInnerWasDone);
        CleanupBatchDelete();
        // Two inner and three outer probes: nothing lost and nothing freed twice.
        EXPECT_EQ(5, DestroyProbe::s_Destructed.load());
        for (int id : outerIDs)
            EXPECT_EQ(nullptr, Object::IDToPointer(id));
        EXPECT_EQ(1, std::count(DestroyProbe::s_Journal.begin(), DestroyProbe::s_Journal.end(), "cleanup Inner"));
    }
}

TEST_F(DestroyObjectTest, DeletingByIdentifierFreesARepeatedIdentifierOnce)
{
    // Regression: an identifier listed twice in one batch was freed twice.
    Object* first = Probe("first");
    Object* second = Probe("second");
    // The first identifier appears twice, and 0 and -999999 belong to no object. The repeat and
    // the unknown ones must be passed over, leaving two cleanups in the order of first mention.
    const int ids[] = {first->GetInstanceID(), second->GetInstanceID(), first->GetInstanceID(), 0, -999999};
    BatchDeleteObjectInternal(ids, 5);
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[0]));
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[1]));
    CleanupBatchDelete();
    EXPECT_EQ(2, DestroyProbe::s_Destructed.load());
    EXPECT_EQ((std::vector<std::string>{"cleanup first", "cleanup second"}), DestroyProbe::s_Journal);
}

TEST_F(DestroyObjectTest, WithoutTheThreadACommittedBatchIsDeletedAtOnce)
{
    CleanupBatchDelete();
    Object* object = Probe("alone");
    const int id = object->GetInstanceID();
    BatchDeleteObjectInternal(&id, 1);
    // Read straight after the call, with nothing to wait for.
    EXPECT_EQ(1, DestroyProbe::s_Destructed.load());
    EXPECT_EQ(0, DestroyProbe::s_DestructedOffMainThread.load());
}

struct RefusalCase
{
    const char* name;
    // Builds the situation on the active game object go (with transform and probe "P") and
    // destroys something; returns the object whose survival is checked.
    std::function<void(GameObject& go, DestroyProbe& probe)> act;
    // The full text of the one message the attempt may log, closed by the line break that Messages
    // adds.
    const char* expected;
};

TEST_F(DestroyObjectTest, UnsafeMomentsAreRefusedWithTheirTextAndNothingIsDestroyed)
{
    // Each act undoes what it changed, because the loop ends by destroying the same game object
    // for real and that must not be refused. "P" in the texts is the name of the node.
    const RefusalCase cases[] = {
        {"hide flag 64 on a game object",
         [](GameObject& go, DestroyProbe&)
         {
             // The flag is cleared again right after the attempt, for the same destruction at the
             // end of the loop.
             go.SetHideFlags(64);
             DestroyObjectHighLevel(&go);
             go.SetHideFlags(0);
         },
         "Destroying object \"P\" is not allowed at this time.\n"},
        {"restriction 1, component",
         [](GameObject&, DestroyProbe& probe)
         {
             SetExecutionRestrictions(kDisableImmediateDestruction);
             DestroyObjectHighLevel(&probe);
             SetExecutionRestrictions(kNoRestriction);
         },
         "Destroying components immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead.\n"},
        {"restriction 1, game object",
         [](GameObject& go, DestroyProbe&)
         {
             SetExecutionRestrictions(kDisableImmediateDestruction);
             DestroyObjectHighLevel(&go);
             SetExecutionRestrictions(kNoRestriction);
         },
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead.\n"},
        {"transform with the dependency check",
         [](GameObject& go, DestroyProbe&) { DestroyObjectHighLevel(go.QueryComponentTransform(), false); },
         "Can't destroy Transform component of 'P'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the transform component is not allowed.\n"},
        {"transform without the dependency check",
         [](GameObject& go, DestroyProbe&) { DestroyObjectHighLevel(go.QueryComponentTransform(), true); },
         "Can't destroy Transform component of 'P'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the Transform component is not allowed.\n"},
        {"the game object from its own disable callback",
         [](GameObject& go, DestroyProbe& probe)
         {
             // Deactivating the game object runs this callback in the middle of the pass, which is
             // when the destruction has to be refused. The callback is removed before the object
             // is activated again, or the closing destruction, which deactivates too, would set it
             // off once more.
             probe.m_OnDeactivate = [&go](DestroyProbe&) { DestroyObjectHighLevel(&go); };
             go.Deactivate(kNormalDeactivate);
             probe.m_OnDeactivate = nullptr;
             go.Activate();
         },
         "Cannot destroy GameObject while it is being activated or deactivated.\n"},
        {"a component while its game object deactivates",
         [](GameObject& go, DestroyProbe& probe)
         {
             // The probe destroys itself here rather than its owner, which gives the message for
             // components.
             probe.m_OnDeactivate = [](DestroyProbe& self) { DestroyObjectHighLevel(&self); };
             go.Deactivate(kNormalDeactivate);
             probe.m_OnDeactivate = nullptr;
             go.Activate();
         },
         "Cannot destroy Component while GameObject is being activated or deactivated.\n"},
    };
    for (const RefusalCase& c : cases)
    {
        GameObject* go = Node("P");
        go->Activate();
        DestroyProbe* probe = ProbeOf(go);
        // Identifiers are taken before the attempt, so survival can be checked by lookup
        // afterwards.
        const int goID = go->GetInstanceID();
        const int probeID = probe->GetInstanceID();
        const int transformID = go->QueryComponentTransform()->GetInstanceID();
        {
            // The capture ends with this block, so it holds the messages of the attempt and not
            // those of the final destruction.
            LogCapture log;
            c.act(*go, *probe);
            EXPECT_EQ(c.expected, Messages(log)) << c.name;
            ASSERT_EQ(1u, log.Count()) << c.name;
            EXPECT_EQ(kLogTypeError, log.Lines()[0].type) << c.name;
        }
        EXPECT_EQ(go, Object::IDToPointer(goID)) << c.name;
        EXPECT_EQ(probe, Object::IDToPointer(probeID)) << c.name;
        EXPECT_EQ(go->QueryComponentTransform(), Object::IDToPointer(transformID)) << c.name;
        // The transform and the probe: a refusal must not have detached a component either.
        EXPECT_EQ(2, go->GetComponentCount()) << c.name;
        DestroyGameObject(go);
    }
}

TEST_F(DestroyObjectTest, AnAssetBundleIsNeverDestroyedDirectly)
{
    for (const Tavlo::Type* type : {TypeOf<AssetBundle>(), TypeOf<TestAssetBundle>()})
    {
        Object* bundle = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        const int id = bundle->GetInstanceID();
        {
            LogCapture log;
            DestroyObjectHighLevel(bundle);
            // One message with a line break in its middle, not two messages.
            EXPECT_EQ("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
                      "AssetBundle.\n",
                      Messages(log))
                << type->GetName();
        }
        EXPECT_EQ(bundle, Object::IDToPointer(id));
        // Deletes the bundle at the lower level, where the refusal of DestroyObjectHighLevel does
        // not apply; the leak check would fail if it stayed.
        DestroySingleObject(bundle);
    }
}

TEST_F(DestroyObjectTest, DestroyingAgainFromTheDestructionCallbackIsRefusedAndTheFirstCompletes)
{
    const char* const kMultiple =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.\n";
    GameObject* go = Node("Self");
    go->Activate();
    const int id = go->GetInstanceID();
    // The game object again, and the component itself again (a script whose destruction began).
    ProbeOf(go)->m_OnWillDestroy = [go](DestroyProbe& self)
    {
        // The two attempts are recognised differently: the game object by its own destruction
        // being under way, the probe through ProbeDestructionBegun, because m_DestructionBegun was
        // set before this callback. Both give the same text, hence twice in the expected log.
        DestroyObjectHighLevel(go);
        DestroyObjectHighLevel(&self);
    };
    LogCapture log;
    DestroyObjectHighLevel(go);
    EXPECT_EQ(std::string(kMultiple) + kMultiple, Messages(log));
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    CleanupBatchDelete();
    EXPECT_EQ(1, DestroyProbe::s_Destructed.load());
}

TEST_F(DestroyObjectTest, DestroyingAnAncestorFromADescendantsDestructionCallbackIsRefusedAndTheDescendantGoes)
{
    // Regression: the ancestor's destruction freed the descendant under the destruction that was
    // calling it out (a script's DestroyImmediate of its parent in OnDestroy), which then went on
    // with the freed object.
    GameObject* root = Node("Root");
    GameObject* child = Node("Child", root);
    GameObject* grandChild = Node("GrandChild", child);
    root->Activate();
    // The root must survive this test, so TearDown is what removes it.
    KeepForTearDown(root);
    const int grandChildID = grandChild->GetInstanceID();
    ProbeOf(grandChild)->m_OnWillDestroy = [root, child](DestroyProbe&)
    {
        // Both ancestors are tried, the root and the direct parent, since each of them would take
        // the grandchild along.
        DestroyObjectHighLevel(root);
        DestroyObjectHighLevel(child);
    };
    LogCapture log;
    DestroyObjectHighLevel(grandChild);
    const std::string multiple =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.\n";
    EXPECT_EQ(multiple + multiple, Messages(log));
    EXPECT_EQ(nullptr, Object::IDToPointer(grandChildID));
    EXPECT_EQ(root, Object::IDToPointer(m_RootIDs[0]));
    EXPECT_EQ(root, child->QueryComponentTransform()->GetParent()->GetGameObjectPtr());
    // The grandchild is gone from its parent's list, so its own destruction ran to the end despite
    // the two attempts.
    EXPECT_EQ(0, child->QueryComponentTransform()->GetChildrenCount());
    // A refused attempt must not leave the ancestors marked as being destroyed, or TearDown could
    // not destroy them.
    EXPECT_FALSE(root->IsDestroying());
    EXPECT_FALSE(child->IsDestroying());
    CleanupBatchDelete();
    EXPECT_EQ(1, DestroyProbe::s_Destructed.load());
}

TEST_F(DestroyObjectTest, AHierarchyWithADescendantInAnActivationPassIsLeftWhole)
{
    // Regression: the descendant's subtree was skipped while its parents were deleted, leaving it
    // with links to freed objects.
    GameObject* root = Node("Root");
    GameObject* child = Node("Child", root);
    GameObject* grandChild = Node("GrandChild", child);
    root->Activate();
    KeepForTearDown(root);
    // The pass runs on the child while the root, which is to be destroyed, is not in one itself.
    // The refusal must come from looking through the descendants before anything is taken apart.
    ProbeOf(child)->m_OnDeactivate = [root](DestroyProbe&) { DestroyObjectHighLevel(root); };
    LogCapture log;
    child->Deactivate(kNormalDeactivate);
    EXPECT_EQ("Cannot destroy GameObject while it is being activated or deactivated.\n", Messages(log));
    EXPECT_EQ(root, Object::IDToPointer(m_RootIDs[0]));
    EXPECT_EQ(root, child->QueryComponentTransform()->GetParent()->GetGameObjectPtr());
    EXPECT_EQ(child, grandChild->QueryComponentTransform()->GetParent()->GetGameObjectPtr());
    EXPECT_FALSE(root->IsDestroying());
    EXPECT_EQ(0, DestroyProbe::s_Destructed.load());
    // Removed so that the destruction in TearDown cannot set it off again.
    ProbeOf(child)->m_OnDeactivate = nullptr;
}

TEST_F(DestroyObjectTest, AGameObjectWhoseParentRunsItsChildrenPassIsRefused)
{
    GameObject* parent = Node("Parent");
    GameObject* first = Node("First", parent);
    GameObject* second = Node("Second", parent);
    KeepForTearDown(parent);
    // "Second" is the target while its sibling is being deactivated. The pass that stands in the
    // way belongs to the parent, which still has to go through its list of children, so the
    // message names the parent.
    ProbeOf(first)->m_OnDeactivate = [second](DestroyProbe&) { DestroyObjectHighLevel(second); };
    LogCapture log;
    parent->Deactivate(kNormalDeactivate);
    EXPECT_EQ("Cannot destroy GameObject while it's parent is being activated or deactivated.\n", Messages(log));
    EXPECT_EQ(2, parent->QueryComponentTransform()->GetChildrenCount());
    EXPECT_EQ(0, DestroyProbe::s_Destructed.load());
    ProbeOf(first)->m_OnDeactivate = nullptr;
}

TEST_F(DestroyObjectTest, AComponentIsDeactivatedNotifiedRemovedAndDeletedAtOnce)
{
    GameObject* go = Node("Owner");
    go->Activate();
    KeepForTearDown(go);
    DestroyProbe* probe = ProbeOf(go);
    DestroyProbe::s_Journal.clear();
    DestroyObjectHighLevel(probe);
    // The order matters: the probe is deactivated while still attached, then told, and cleaned up
    // last. No "destroyed" entry appears, because the game object stays.
    EXPECT_EQ((std::vector<std::string>{"deactivate Owner 1", "will-destroy Owner", "cleanup Owner"}),
              DestroyProbe::s_Journal);
    // Only the transform is left on the owner.
    EXPECT_EQ(1, go->GetComponentCount());
    EXPECT_EQ(1, DestroyProbe::s_Destructed.load()) << "single components are deleted on the main thread";
}

TEST_F(DestroyObjectTest, AComponentThatDestroysItselfWhileDeactivatedIsNotTouchedAgain)
{
    GameObject* go = Node("Owner");
    go->Activate();
    KeepForTearDown(go);
    ProbeOf(go)->m_OnDeactivate = [](DestroyProbe& self)
    {
        // The probe is taken off its game object before it is deleted, so the owner keeps no
        // pointer to it.
        GameObject::RemoveComponentFromGameObjectInternal(self);
        DestroySingleObject(&self);
    };
    LogCapture log;
    DestroyObjectHighLevel(ProbeOf(go));
    EXPECT_EQ("", log.Text());
    EXPECT_EQ(1, DestroyProbe::s_Destructed.load());
    // "will-destroy" is missing on purpose: after the deactivation the outer destruction must
    // notice that the component is gone and stop there.
    EXPECT_EQ((std::vector<std::string>{"deactivate Owner 1", "cleanup Owner"}), DestroyProbe::s_Journal);
}

TEST_F(DestroyObjectTest, TheChildHierarchiesOfATransformGoAndTheTransformStays)
{
    GameObject* holder = Node("Holder");
    GameObject* first = Node("First", holder);
    Node("Second", holder);
    Node("Inner", first);
    KeepForTearDown(holder);
    DestroyProbe::s_Journal.clear();
    DestroyTransformComponentAndChildHierarchy(*holder->QueryComponentTransform());
    EXPECT_EQ(0, holder->QueryComponentTransform()->GetChildrenCount());
    // Deactivation and notifications are finished for one child hierarchy before the next begins,
    // but the first deletion stages of both come together at the end, children before parents.
    EXPECT_EQ(
        (std::vector<std::string>{"deactivate Inner 2", "deactivate First 2", "destroyed First", "will-destroy First",
                                  "destroyed Inner", "will-destroy Inner", "deactivate Second 2", "destroyed Second",
                                  "will-destroy Second", "cleanup Inner", "cleanup First", "cleanup Second"}),
        DestroyProbe::s_Journal);
    CleanupBatchDelete();
    // "First", "Second" and "Inner"; the probe of the holder is not among them.
    EXPECT_EQ(3, DestroyProbe::s_Destructed.load());
    EXPECT_EQ(holder, Object::IDToPointer(m_RootIDs[0]));
}

TEST_F(DestroyObjectTest, UnloadingAHierarchyDeletesEverythingWithoutNotifications)
{
    GameObject* root = Node("Root");
    Node("Child", root);
    root->Activate();
    root->Deactivate(kNormalDeactivate); // unloading expects objects out of the active lists
    DestroyProbe::s_Journal.clear();
    UnloadGameObjectHierarchy(*root);
    // Only cleanups: neither a deactivation nor a destruction notice may be sent, and the child
    // still goes before its parent.
    EXPECT_EQ((std::vector<std::string>{"cleanup Child", "cleanup Root"}), DestroyProbe::s_Journal);
    // Read without stopping the batch thread, so unloading must have freed the probes before it
    // returned.
    EXPECT_EQ(2, DestroyProbe::s_Destructed.load());
}

TEST_F(DestroyObjectTest, ManyHierarchiesMadeAndDestroyedLeaveNothingBehind)
{
    for (int round = 0; round < 200; ++round)
    {
        GameObject* root = Node("Root");
        for (int i = 0; i < 3; ++i)
            Node("Leaf", Node("Branch", root));
        root->Activate();
        DestroyObjectHighLevel(root);
    }
    CleanupBatchDelete();
    // A round makes the root and three branches with a leaf each, 1 + 3 x 2 = 7 probes. Objects
    // without a probe that were left behind would show in the object count of TearDown.
    EXPECT_EQ(200 * 7, DestroyProbe::s_Destructed.load());
}
} // namespace

TEST_F(DestroyObjectTest, ASubtreeWithGrandchildrenDestroyedBeforeItsRootLeavesTheRootWhole)
{
    GameObject* g = Node("G");
    GameObject* a = Node("A", g);
    GameObject* b = Node("B", a);
    GameObject* c = Node("C", b);
    // The tree is G over A and F, with the chain B, C, D, E below A. Destroying B takes four
    // nodes, and destroying G afterwards the remaining three: 7 in all.
    Node("E", Node("D", c));
    Node("F", g);
    g->Activate();

    DestroyObjectHighLevel(b);
    // A must have lost its link to B by now, as destroying G walks the children of A and would
    // otherwise reach freed objects.
    EXPECT_EQ(0, a->QueryComponentTransform()->GetChildrenCount());
    DestroyObjectHighLevel(g);
    CleanupBatchDelete();
    EXPECT_EQ(7, DestroyProbe::s_Destructed.load());
}

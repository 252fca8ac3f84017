/*
 * Checks which group an AwakeFromLoadQueue puts an object into, and in what order, mode and
 * execution restrictions it then awakes what it holds. Recorder objects append their awakes and
 * consistency checks to one shared list, s_Calls, which the tests compare with the expected
 * sequence. Custom groups and script orders are set through static calls on ExecutionOrderManager,
 * so the fixture resets it before and after a test to keep settings from leaking into the next
 * one. A test registers its groups and orders first, then fills the queue, then runs it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Mono/ExecutionOrderManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

namespace
{
// One recorded callback. Consistency checks store 0 for mode and restrictions, so those two fields
// carry information only in "awake" entries.
struct Call
{
    std::string what;
    int instanceID;
    AwakeFromLoadMode mode;
    ExecutionRestrictions restrictions;
};
std::vector<Call> s_Calls;
} // namespace

// Records its awakes and consistency checks; an awake may destroy a peer.
class AwakeRecorder : public NamedObject
{
    TAVLO_DECLARE_OBJECT(AwakeRecorder, NamedObject)
public:
    AwakeRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        // The restrictions are read while the awake runs, so the entry shows what was in force for
        // this object's group. Recording comes before the destruction below, so the destroyer's
        // own entry is in the list either way.
        s_Calls.push_back({"awake", GetInstanceID(), mode, GetExecutionRestrictions()});
        if (m_DestroyOnAwake != nullptr)
        {
            DestroySingleObject(m_DestroyOnAwake);
            // Cleared because the pointer dangles once the peer is gone; a second awake of this
            // object would otherwise destroy it again.
            m_DestroyOnAwake = nullptr;
        }
    }
    void CheckConsistency() override { s_Calls.push_back({"check", GetInstanceID(), 0, 0}); }
    // Not owned. The peer must still be alive when this object awakes; null means the awake
    // destroys nothing.
    Object* m_DestroyOnAwake = nullptr;
};
// Records exactly as its base does, but as a type of its own, so a test can give it a different
// group or execution order.
class AwakeRecorderB : public AwakeRecorder
{
    TAVLO_DECLARE_OBJECT(AwakeRecorderB, AwakeRecorder)
public:
    AwakeRecorderB(MemLabelIdentifier label, ObjectCreationMode mode) : AwakeRecorder(label, mode) {}
};
class AwakeRecorderComponent : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(AwakeRecorderComponent, Tavlo::Component)
public:
    AwakeRecorderComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
};
// Overrides neither callback, so it can occupy the managers group without adding entries to
// s_Calls.
class AwakeRecorderManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(AwakeRecorderManager, GlobalGameManager)
public:
    AwakeRecorderManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};
TAVLO_IMPLEMENT_CLASS(AwakeRecorder, "AwakeRecorder", "", 1350, kClassNone);
TAVLO_IMPLEMENT_CLASS(AwakeRecorderB, "AwakeRecorderB", "", 1351, kClassNone);
TAVLO_IMPLEMENT_CLASS(AwakeRecorderComponent, "AwakeRecorderComponent", "", 1352, kClassNone);
TAVLO_IMPLEMENT_CLASS(AwakeRecorderManager, "AwakeRecorderManager", "", 1353, kClassNone);

namespace
{
class AwakeFromLoadQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        ExecutionOrderManager::Reset();
    }
    void TearDown() override
    {
        // Goes by identifier rather than pointer: an object destroyed during the test no longer
        // resolves and is skipped, instead of being destroyed twice.
        for (int instanceID : m_Objects)
            if (Object* object = Object::IDToPointer(instanceID))
                DestroySingleObject(object);
        ExecutionOrderManager::Reset();
    }
    // Creates an object of exactly type T, which is what makes the downcast valid, and leaves its
    // destruction to TearDown.
    template<typename T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // The recorded identifiers of one kind of call, in call order.
    static std::vector<int> Identifiers(const char* what)
    {
        std::vector<int> ids;
        for (const Call& call : s_Calls)
            if (call.what == what)
                ids.push_back(call.instanceID);
        return ids;
    }
    // Ascending identifiers, whichever way the object model counts.
    template<typename T>
    static void SortByIdentifier(std::vector<T*>& objects)
    {
        std::sort(objects.begin(), objects.end(),
                  [](const T* a, const T* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(AwakeFromLoadQueueTest, PlacesEachKindOfObjectInItsGroup)
{
    struct Case
    {
        Object* object;
        int group;
    };
    // Listed in the order ExtractAllObjects is expected to return them, since the loop further
    // down compares extracted[i] with cases[i].
    const Case cases[] = {
        {Make<AwakeRecorderManager>(), AwakeFromLoadQueue::kManagersQueue},
        {Make<GameObject>(), AwakeFromLoadQueue::kGameObjectQueue},
        {Make<Transform>(), AwakeFromLoadQueue::kTransformQueue},
        {Make<AwakeRecorder>(), AwakeFromLoadQueue::kAssetQueue},
        {Make<AwakeRecorderComponent>(), AwakeFromLoadQueue::kComponentQueue},
    };
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (const Case& c : cases)
    {
        EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(*c.object), c.group) << c.object->GetType()->GetName();
        queue.Add(*c.object);
        EXPECT_TRUE(queue.IsInQueue(*c.object));
        EXPECT_EQ(queue.GetItemCount(c.group), 1u);
    }
    // A group set for the type wins, and only for that exact type.
    ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(TypeOf<AwakeRecorder>(), 4);
    EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(*cases[3].object), 4);
    EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(*Make<AwakeRecorderB>()), AwakeFromLoadQueue::kAssetQueue);
    // The recorder was added under its former group, and the lookup goes by the group its type
    // maps to now, so it is not found. It has not left the queue: the extraction below still
    // returns all five objects.
    EXPECT_FALSE(queue.IsInQueue(*cases[3].object));

    dynamic_array<PPtr<Object>, 4ul> extracted(kMemTempAlloc);
    queue.ExtractAllObjects(extracted);
    ASSERT_EQ(extracted.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(extracted[i].GetInstanceID(), cases[i].object->GetInstanceID());
    queue.Clear();
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
        EXPECT_EQ(queue.GetItemCount(group), 0u);
}

TEST_F(AwakeFromLoadQueueTest, PersistentManagerOrderSortsEveryGroupByIdentifier)
{
    // Recorders of type B stand in for game objects, to see the restrictions of that group.
    ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(TypeOf<AwakeRecorderB>(), AwakeFromLoadQueue::kGameObjectQueue);
    ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(TypeOf<AwakeRecorder>(), AwakeFromLoadQueue::kMonoBehaviourQueue);
    std::vector<AwakeRecorder*> scripts = {Make<AwakeRecorder>(), Make<AwakeRecorder>(), Make<AwakeRecorder>()};
    std::vector<AwakeRecorder*> gameObjects = {Make<AwakeRecorderB>(), Make<AwakeRecorderB>()};
    SortByIdentifier(scripts);
    SortByIdentifier(gameObjects);
    // A negative order must neither move the scripts ahead of the game objects nor disturb their
    // ascending identifiers on this path.
    ExecutionOrderManager::SetScriptExecutionOrder(TypeOf<AwakeRecorder>(), -100);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Queued as 1, 2, 0 and expected back as 0, 1, 2, so plain insertion order cannot pass for
    // sorting. The scripts also go in before the game objects, which must still awake first.
    for (int i : {1, 2, 0})
        queue.Add(*scripts[i]);
    for (int i : {1, 0})
        queue.Add(*gameObjects[i]);
    // Starting from no restriction means that a nonzero value in the entries was set by the queue
    // itself.
    const ExecutionRestrictions before = SetExecutionRestrictions(kNoRestriction);
    queue.PersistentManagerAwakeFromLoad();
    SetExecutionRestrictions(before);

    ASSERT_EQ(s_Calls.size(), 5u);
    const int expected[] = {gameObjects[0]->GetInstanceID(), gameObjects[1]->GetInstanceID(),
                            scripts[0]->GetInstanceID(), scripts[1]->GetInstanceID(), scripts[2]->GetInstanceID()};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(s_Calls[i].instanceID, expected[i]) << i;
        EXPECT_EQ(s_Calls[i].mode, 3);
        // Entries 0 and 1 are the game object group, awoken under restrictions 4; entries 2 to 4
        // are scripts and see 0, so the restriction must be lifted between the groups.
        EXPECT_EQ(s_Calls[i].restrictions, i < 2 ? 4u : 0u) << i;
    }
}

TEST_F(AwakeFromLoadQueueTest, SceneOrderChecksFirstAndSortsScriptsByExecutionOrderThenDescendingIdentifier)
{
    ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(TypeOf<AwakeRecorder>(), AwakeFromLoadQueue::kMonoBehaviourQueue);
    ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(TypeOf<AwakeRecorderB>(), AwakeFromLoadQueue::kMonoBehaviourQueue);
    // Both types share one group, so only this order puts the B recorder first. The other two tie
    // and fall back to descending identifiers: with 10 and 12, the sequence is early, 12, 10.
    ExecutionOrderManager::SetScriptExecutionOrder(TypeOf<AwakeRecorderB>(), -5);
    std::vector<AwakeRecorder*> late = {Make<AwakeRecorder>(), Make<AwakeRecorder>()};
    SortByIdentifier(late);
    AwakeRecorder* late1 = late[0];
    AwakeRecorder* late2 = late[1];
    AwakeRecorder* early = Make<AwakeRecorderB>();
    AwakeRecorderManager* manager = Make<AwakeRecorderManager>();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*late1);
    queue.Add(*early);
    queue.Add(*late2);
    // The manager records nothing, so four queued objects yield six entries: three checks, then
    // three awakes.
    queue.Add(*manager);
    queue.AwakeFromLoad(7, true);

    const std::vector<int> order = {early->GetInstanceID(), late2->GetInstanceID(), late1->GetInstanceID()};
    EXPECT_EQ(Identifiers("awake"), order);
    EXPECT_EQ(Identifiers("check"), order);
    // Each script is checked just before the awakes of its group.
    ASSERT_EQ(s_Calls.size(), 6u);
    EXPECT_EQ(s_Calls[0].what, "check");
    EXPECT_EQ(s_Calls[3].what, "awake");
    EXPECT_EQ(s_Calls[3].mode, 7);
}

TEST_F(AwakeFromLoadQueueTest, AnObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    std::vector<AwakeRecorder*> objects = {Make<AwakeRecorder>(), Make<AwakeRecorder>(), Make<AwakeRecorder>()};
    // The destroyer needs the lowest identifier: this path awakes in ascending order, and the
    // victim must still be waiting when it is destroyed.
    SortByIdentifier(objects);
    AwakeRecorder* first = objects[0];
    AwakeRecorder* second = objects[1];
    AwakeRecorder* third = objects[2];
    first->m_DestroyOnAwake = second;
    const int thirdID = third->GetInstanceID();

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*third);
    queue.Add(*second);
    queue.Add(*first);
    queue.PersistentManagerAwakeFromLoad();
    // The third object still awakes, so a vanished entry is passed over without ending the run.
    EXPECT_EQ(Identifiers("awake"), (std::vector<int>{first->GetInstanceID(), thirdID}));
}

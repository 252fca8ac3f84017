/*
 * Writes small serialized files, loads them through the PersistentManager, in most tests on a
 * second thread, and follows the objects from their read to their awake. A threaded load leaves
 * its objects in a queue where GetPartiallyLoadedObject finds them and Object::IDToPointer does
 * not; integration then publishes them and awakes them by group and identifier. g_PersistentAwakes
 * records the awakes in order, so it is the main evidence. Loader threads are joined before
 * results are checked, except in the test with 10,000 objects, where both threads read at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/ExecutionOrderManager.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/TimeSliceAwakeFromLoadQueue.h"

namespace
{
using PersistentManagerLoading = PersistentManagerTest;

// Keeps the order and any duplicates of the awake records, so one comparison checks which objects
// awoke, in what order and how often.
std::vector<int> AwokenIDs()
{
    std::vector<int> ids;
    for (const AwakeRecord& record : g_PersistentAwakes)
        ids.push_back(record.instanceID);
    return ids;
}

// Objects 2 and 4 have the early class, so the expected awake order 2, 4, 1, 3 differs from the
// order in the file. A load that ignored groups would therefore fail here.
TEST_F(PersistentManagerLoading, AWholeFileLoadedOnAnotherThreadIsIntegratedInGroupOrder)
{
    const std::string b = WriteFile("B.assets", WritePersistentTestFile({{7, kTestPersistentObjectClassID, 70}}));
    // The pair {1, 7} in the first object is a reference: file index 1 is the first entry of the
    // external list, here B, and 7 is the local identifier inside it. Index 0 would mean this file
    // itself.
    const std::string a = WriteFile("A.assets", WritePersistentTestFile({{1, kTestPersistentObjectClassID, 10, {1, 7}},
                                                                         {2, kTestEarlyPersistentObjectClassID, 20},
                                                                         {3, kTestPersistentObjectClassID, 30},
                                                                         {4, kTestEarlyPersistentObjectClassID, 40}},
                                                                        {b}));
    // Puts the early class into the managers' group before the load starts. The setting is shared
    // state outside the manager, so it is reset once integration is done.
    ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(TypeOf<TestEarlyPersistentObject>(),
                                                          AwakeFromLoadQueue::kManagersQueue);
    PersistentManager& manager = Manager();
    std::vector<int> ids;
    for (int64_t local = 1; local <= 4; ++local)
    {
        // Asking in ascending local order yields ascending instance identifiers, so ids[0] <
        // ids[1] < ids[2] < ids[3]. The expected order within a group relies on this.
        ids.push_back(InstanceID(a, local));
        Track(ids.back());
    }
    // Atomic because the progress callback runs on the loader thread, once for each of the four
    // objects.
    std::atomic<int> callbacks{0};
    float progressValue = 0;
    LoadProgress progress(&progressValue, 0.9f, 0.0f);
    progress.AddCallback([](Object&, void* count) { static_cast<std::atomic<int>*>(count)->fetch_add(1); }, &callbacks);
    int result = -1;
    // Null arrays with a count of -1 select the whole file instead of a list of local identifiers.
    // With false as the fifth argument the objects keep their link to the file, which is why
    // IsPersistent holds below.
    std::thread loader([&] { result = manager.LoadFileCompletelyThreaded(a, nullptr, nullptr, -1, false, progress); });
    loader.join();
    EXPECT_EQ(0, result);
    EXPECT_EQ(4, callbacks.load());
    // With 4 of 4 items done, the progress has covered its whole share of 0.9.
    EXPECT_FLOAT_EQ(0.9f, progressValue);
    // The test never sets totalItems; the load counted the file's objects itself.
    EXPECT_EQ(4.0f, progress.totalItems);

    // Read, not yet visible: out of the table until integrated, reachable as partially loaded.
    EXPECT_TRUE(manager.HasThreadedObjectsToIntegrate());
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[0]));
    TestPersistentObject* first = dynamic_pptr_cast<TestPersistentObject>(manager.GetPartiallyLoadedObject(ids[0]));
    ASSERT_NE(nullptr, first);
    // An awake has two halves. The threaded half has already run as part of the load, while the
    // one counted by awakes waits for integration.
    EXPECT_EQ(1, first->threadedAwakes.load());
    EXPECT_EQ(0, first->awakes);

    EXPECT_EQ(4u, manager.IntegrateAllThreadedObjects());
    ExecutionOrderManager::Reset();
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    // Integration publishes the very object that was read, so pointers taken from the queue
    // earlier stay valid.
    EXPECT_EQ(first, Object::IDToPointer(ids[0]));
    EXPECT_EQ(10, first->m_Value);
    EXPECT_TRUE(first->IsPersistent());
    // Group 0 (the early class) first, each group by ascending identifier, mode 3.
    EXPECT_EQ((std::vector<int>{ids[1], ids[3], ids[0], ids[2]}), AwokenIDs());
    for (const AwakeRecord& record : g_PersistentAwakes)
        EXPECT_EQ(3, record.mode);

    // The reference resolves to B's object, which loads on demand when dereferenced.
    const int referenced = InstanceID(b, 7);
    Track(referenced);
    // The stored pair {1, 7} became the same identifier that a query by path gives. Resolving a
    // reference needs only the path of B, not its objects, so nothing is in the table for it yet.
    EXPECT_EQ(referenced, first->m_Ref.GetInstanceID());
    EXPECT_EQ(nullptr, Object::IDToPointer(referenced));
    // Cleared so that the list afterwards shows only what the dereference awoke. That read happens
    // outside a threaded load and needs no separate integration call.
    g_PersistentAwakes.clear();
    TestPersistentObject* second = dynamic_pptr_cast<TestPersistentObject>(first->m_Ref.GetPtr());
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(70, second->m_Value);
    EXPECT_EQ((std::vector<int>{referenced}), AwokenIDs());
    EXPECT_EQ(1, second->awakes);
}

// With true as the fifth argument the load takes a block of identifiers above the highest one in
// use and computes each from its local identifier, instead of registering the objects one by one.
TEST_F(PersistentManagerLoading, PreallocatedIdentifiersAreComputedAndForgottenAfterTheLoad)
{
    const std::string padding = "padding/file";
    for (int64_t local = 1; local <= 50; ++local)
        InstanceID(padding, local); // the highest identifier is now 100
    const std::string path =
        WriteFile("scene.level", WritePersistentTestFile({{1, kTestPersistentObjectClassID, 1},
                                                          {2, kTestPersistentObjectClassID, 2, {0, 5}},
                                                          {5, kTestPersistentObjectClassID, 5}}));
    PersistentManager& manager = Manager();
    // The gap between 2 and 5 matters: it shows that identifiers follow the local identifier and
    // not the position in the array.
    long long locals[] = {1, 2, 5};
    int ids[] = {-1, -1, -1};
    LoadProgress progress;
    progress.totalItems = 3;
    ASSERT_EQ(0, manager.LoadFileCompletelyThreaded(path, locals, ids, 3, true, progress));
    // With 100 as the highest identifier the block starts at 102, and each object gets 102 + 2 *
    // local: 1 gives 104, 2 gives 106 and 5 gives 112.
    EXPECT_EQ(104, ids[0]);
    EXPECT_EQ(106, ids[1]);
    EXPECT_EQ(112, ids[2]);
    for (int id : ids)
        Track(id);
    SerializedObjectIdentifier stored;
    // The load keeps no mapping from 104 back to a file, so the identifier cannot be used to find
    // the object on disk again.
    EXPECT_FALSE(manager.InstanceIDToSerializedObjectIdentifier(104, stored));
    // The next identifier handed out is 114, just past the block. Without that jump a new
    // identifier could collide with one of the loaded objects.
    EXPECT_EQ(112 + 2, manager.GetInstanceIDFromPathAndFileID(padding, 51));

    manager.IntegrateAllThreadedObjects();
    TestPersistentObject* two = dynamic_pptr_cast<TestPersistentObject>(Object::IDToPointer(106));
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(2, two->m_Value);
    // Without a mapping to a file the object does not count as persistent, unlike the objects of
    // the previous test.
    EXPECT_FALSE(two->IsPersistent());
    EXPECT_EQ(112, two->m_Ref.GetInstanceID()); // references inside the file use the computed block
    EXPECT_EQ((std::vector<int>{104, 106, 112}), AwokenIDs());

    // A list with 0, an object in memory and unknown identifiers reads nothing new.
    int list[] = {0, 106, 999999};
    manager.LoadObjectsThreaded(list, 3, progress);
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    EXPECT_EQ(106, list[1]) << "the caller's list is not changed";
}

// The test class dereferences s_Target in the middle of its own read. The manager must answer with
// null and a logged message, and must still finish the outer read.
TEST_F(PersistentManagerLoading, DereferencingDuringAReadIsRefusedAndTheReadCompletes)
{
    const std::string path =
        WriteFile("recursive.assets", WritePersistentTestFile({{1, kTestDereferencingObjectClassID, 11}, {2}}));
    // The target has a valid identifier and a stored object, so the null seen during the read
    // comes from the refusal and not from an unknown object. The last check, which loads the same
    // target, confirms it.
    const int target = InstanceID(path, 2);
    const int reader = InstanceID(path, 1);
    Track(target);
    Track(reader);
    // Has to be set before the read, because the object uses it while it is being read.
    TestDereferencingObject::s_Target = target;
    LogCapture log;
    TestDereferencingObject* object =
        dynamic_pptr_cast<TestDereferencingObject>(ReadObjectFromPersistentManager(reader));
    ASSERT_NE(nullptr, object);
    // Tells a refused dereference from one that was never tried; both would leave m_Dereferenced
    // null.
    EXPECT_TRUE(object->m_Attempted);
    EXPECT_EQ(nullptr, object->m_Dereferenced);
    EXPECT_EQ(11, object->m_Value);
    EXPECT_EQ(object, Object::IDToPointer(reader));
    EXPECT_EQ("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors "
              "of C# classes may not load objects either. See stacktrace.)",
              MessagesOf(log));
    // Outside a read the same object loads.
    EXPECT_NE(nullptr, ReadObjectFromPersistentManager(target));
}

// The fifth field of a stored object fills m_Immediate, a reference that holds its target
// directly, where the fourth fills m_Ref, which resolves on use. The target must exist as soon as
// its holder is read.
TEST_F(PersistentManagerLoading, ObjectsHeldByReferencesArePreallocatedAndReadWithTheirHolders)
{
    const std::string path =
        WriteFile("held.assets", WritePersistentTestFile({{1, kTestPersistentObjectClassID, 1, {}, {0, 9}},
                                                          {9, kTestPersistentObjectClassID, 9}}));
    PersistentManager& manager = Manager();
    const int holder = InstanceID(path, 1);
    const int held = InstanceID(path, 9);
    Track(holder);
    Track(held);
    // Only the holder is asked for; object 9 comes in through the reference {0, 9}.
    int list[] = {holder};
    LoadProgress progress;
    manager.LoadObjectsThreaded(list, 1, progress);
    // Reading the holder preallocates object 9, and the same call reads it before it returns, so
    // nothing is left merely allocated.
    EXPECT_FALSE(manager.HasPreallocatedObjects());
    TestPersistentObject* heldObject = dynamic_pptr_cast<TestPersistentObject>(manager.GetPartiallyLoadedObject(held));
    ASSERT_NE(nullptr, heldObject);
    EXPECT_EQ(9, heldObject->m_Value);
    EXPECT_EQ(2u, manager.IntegrateAllThreadedObjects());
    TestPersistentObject* holderObject = dynamic_pptr_cast<TestPersistentObject>(Object::IDToPointer(holder));
    ASSERT_NE(nullptr, holderObject);
    // The holder points to the object that was first preallocated and then filled in place, so
    // integration leaves one instance of it.
    EXPECT_EQ(heldObject, holderObject->m_Immediate.GetTarget());
    EXPECT_EQ(heldObject, Object::IDToPointer(held));
}

// Fault: after the abort flag, integration awoke preallocated objects that were never read.
TEST_F(PersistentManagerLoading, AnAbortedLoadIntegratesOnlyWhatItRead)
{
    // Objects 1, 2 and 3 each hold one further object, 11, 12 and 13, so reading one of them
    // preallocates its target. That makes an abort leave both unread list entries and unread
    // targets.
    const std::string path =
        WriteFile("aborted.assets", WritePersistentTestFile({{1, kTestPersistentObjectClassID, 1, {}, {0, 11}},
                                                             {2, kTestPersistentObjectClassID, 2, {}, {0, 12}},
                                                             {3, kTestPersistentObjectClassID, 3, {}, {0, 13}},
                                                             {11},
                                                             {12},
                                                             {13}}));
    PersistentManager& manager = Manager();
    for (int64_t local : {1, 2, 3, 11, 12, 13})
        Track(InstanceID(path, local));
    LoadProgress progress;
    struct Abort
    {
        PersistentManager* manager;
        int seen;
    } abort{&manager, 0};
    // The callback runs after an object has been read. On the second call it raises the abort, so
    // object 2 is complete and object 3 is not started.
    progress.AddCallback(
        [](Object&, void* data)
        {
            Abort& state = *static_cast<Abort*>(data);
            if (++state.seen == 2)
                state.manager->AbortLoading();
        },
        &abort);
    long long locals[] = {1, 2, 3};
    int ids[3];
    std::thread loader([&] { manager.LoadFileCompletelyThreaded(path, locals, ids, 3, false, progress); });
    loader.join();
    // Held targets are read only after the listed objects, and the abort came before that step.
    // Objects 11 and 12 therefore exist without data.
    EXPECT_TRUE(manager.HasPreallocatedObjects());

    EXPECT_EQ(2u, manager.IntegrateAllThreadedObjects());
    EXPECT_EQ((std::vector<int>{ids[0], ids[1]}), AwokenIDs());
    // The preallocated targets stay queued, unread and unawoken; a second pass integrates nothing.
    EXPECT_TRUE(manager.HasThreadedObjectsToIntegrate());
    // The two lookups differ on purpose: GetPartiallyLoadedObject answers only for objects that
    // have been read, while GetFromActivationQueue also finds those that are merely allocated.
    EXPECT_EQ(nullptr, manager.GetPartiallyLoadedObject(InstanceID(path, 11)));
    EXPECT_NE(nullptr, manager.GetFromActivationQueue(InstanceID(path, 11)));
    EXPECT_EQ(0u, manager.IntegrateAllThreadedObjects());
    // Extraction follows the same rule as integration and leaves unread records behind, so the
    // extracted queue is empty in each group.
    AwakeFromLoadQueue extracted(kMemTempAlloc);
    manager.ExtractAwakeFromLoadQueue(extracted);
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
        EXPECT_EQ(0u, extracted.GetItemCount(group));
    manager.LoadAndIntegrateAllPreallocatedObjects(); // ends although records stay
    // Still the two awakes of the first integration; the later calls added none.
    EXPECT_EQ(2u, g_PersistentAwakes.size());
}

// The loading thread reads 10k objects while the main thread asks for each of them.
TEST_F(PersistentManagerLoading, MainThreadReadsWhileTheLoadingThreadLoads)
{
    const int kCount = 10000;
    std::vector<StoredObject> stored;
    // The references form a ring: object i points to i + 1, and object 10000 points back to 1.
    // Either thread thus keeps meeting references to objects that are not read yet.
    for (int i = 1; i <= kCount; ++i)
        stored.push_back({i, kTestPersistentObjectClassID, i, {0, i % kCount + 1}});
    const std::string path = WriteFile("many.assets", WritePersistentTestFile(stored));
    PersistentManager& manager = Manager();
    std::vector<int> ids;
    for (int i = 1; i <= kCount; ++i)
    {
        ids.push_back(InstanceID(path, i));
        Track(ids.back());
    }
    // The loader works on its own copy, so the threads share no vector while the main thread walks
    // ids.
    std::vector<int> list = ids;
    LoadProgress progress;
    std::thread loader([&] { manager.LoadObjectsThreaded(list.data(), kCount, progress); });
    // Limits the loop to about a minute. If it runs out, reached stays below kCount and the check
    // after the join fails. The clock is looked at between objects only, so it does not end a call
    // that blocks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t reached = 0;
    for (int i = 0; i < kCount && std::chrono::steady_clock::now() < deadline; ++i)
    {
        // An object already in the table is used as it is; otherwise the read must return it,
        // whether the loader has it queued, is still working towards it or never got to it.
        Object* object = Object::IDToPointer(ids[size_t(i)]);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(ids[size_t(i)]);
        reached += object != nullptr;
    }
    loader.join();
    // Picks up whatever the loader finished that the main thread did not integrate through its own
    // reads.
    manager.IntegrateAllThreadedObjects();
    EXPECT_EQ(size_t(kCount), reached);
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    int wrong = 0;
    for (int i = 0; i < kCount; ++i)
    {
        TestPersistentObject* object = dynamic_pptr_cast<TestPersistentObject>(Object::IDToPointer(ids[size_t(i)]));
        // Both halves of the awake must have run exactly once, whichever thread read the object.
        // The value is i + 1 because local identifiers start at 1: ids[0] belongs to object 1 with
        // value 1.
        if (object == nullptr || object->awakes != 1 || object->threadedAwakes.load() != 1 || object->m_Value != i + 1)
            ++wrong;
    }
    // Counts bad objects instead of checking each one, so a broad failure gives one message and
    // not thousands.
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(size_t(kCount), g_PersistentAwakes.size());
}

// Takes two of three finished objects out of the manager and shows that the third stays queued and
// can still be read normally.
TEST_F(PersistentManagerLoading, ExtractionHandsOverListedCompletedObjects)
{
    const std::string path = WriteFile("extract.assets", WritePersistentTestFile({{1}, {2}, {3}}));
    PersistentManager& manager = Manager();
    int ids[] = {InstanceID(path, 1), InstanceID(path, 2), InstanceID(path, 3)};
    for (int id : ids)
        Track(id);
    LoadProgress progress;
    int list[] = {ids[0], ids[1], ids[2]};
    manager.LoadObjectsThreaded(list, 3, progress);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The order differs from the load and 12345 is not queued. Such an entry is passed over and
    // does not stop the others from being extracted.
    const int wanted[] = {ids[2], ids[0], 12345};
    manager.ExtractAwakeFromLoadQueue(wanted, 3, queue);
    // Registration is a step of its own: it makes the objects visible to IDToPointer but awakes
    // nothing. The final check, which lists only ids[1], depends on that.
    queue.RegisterObjectInstanceIDs();
    EXPECT_NE(nullptr, Object::IDToPointer(ids[0]));
    EXPECT_NE(nullptr, Object::IDToPointer(ids[2]));
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[1]));
    EXPECT_TRUE(manager.HasThreadedObjectsToIntegrate());
    // The main thread's read of the one left integrates it at once.
    Object* waiting = manager.GetPartiallyLoadedObject(ids[1]);
    ASSERT_NE(nullptr, waiting);
    // The read returns the queued instance instead of reading the file a second time.
    EXPECT_EQ(waiting, ReadObjectFromPersistentManager(ids[1]));
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    EXPECT_EQ((std::vector<int>{ids[1]}), AwokenIDs());
}

TEST_F(PersistentManagerLoading, TimeSlicedIntegrationTakesObjectsInGroupOrderAndSkipsABusyQueue)
{
    const std::string path =
        WriteFile("sliced.assets", WritePersistentTestFile({{1}, {2, kTestEarlyPersistentObjectClassID}, {3}}));
    ExecutionOrderManager::SetCustomAwakeFromLoadQueueFor(TypeOf<TestEarlyPersistentObject>(),
                                                          AwakeFromLoadQueue::kManagersQueue);
    PersistentManager& manager = Manager();
    const int ids[] = {InstanceID(path, 1), InstanceID(path, 2), InstanceID(path, 3)};
    for (int id : ids)
        Track(id);
    // Filled by the loader thread and emptied by the main thread, so it must outlive the loader.
    TimeSliceAwakeFromLoadQueue sliced;
    std::thread loader(
        [&]
        {
            LoadProgress progress;
            manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
            manager.ExtractTimeSliceAwakeFromLoadQueue(sliced);
        });
    loader.join();
    // The group of each object was settled during the load and the extraction. Resetting the order
    // now does not change it, as the early object still comes first below.
    ExecutionOrderManager::Reset();
    EXPECT_EQ(3u, sliced.GetInstanceCount());
    EXPECT_TRUE(manager.HasThreadedObjectsToIntegrate()) << "announced records stay queued";

    // While another thread holds the integration mutex nothing is integrated.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // The mutex has to be held by another thread for the main thread to find it taken. The held
    // flag is set only after Lock, so the main thread cannot go on too early.
    std::thread holder(
        [&]
        {
            manager.GetIntegrationMutex().Lock();
            held = true;
            while (!release)
                std::this_thread::yield();
            manager.GetIntegrationMutex().Unlock();
        });
    while (!held)
        std::this_thread::yield();
    // The call must give up at once and return false. If it waited for the mutex the test would
    // hang, because release is set only after it returns.
    EXPECT_FALSE(sliced.IntegrateTimeSliced(1000));
    release = true;
    holder.join();
    // The failed attempt lost nothing: all three objects are still there for the next slice.
    EXPECT_EQ(3u, sliced.GetInstanceCount());
    EXPECT_TRUE(g_PersistentAwakes.empty());

    // With the mutex free, one call takes the whole queue and returns true. It also removes the
    // matching records from the manager, which had kept them since the extraction.
    EXPECT_TRUE(sliced.IntegrateTimeSliced(1000));
    EXPECT_EQ(0u, sliced.GetInstanceCount());
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    ASSERT_EQ(3u, g_PersistentAwakes.size());
    EXPECT_EQ(ids[1], g_PersistentAwakes[0].instanceID); // group 0 first
    for (int id : ids)
        EXPECT_NE(nullptr, Object::IDToPointer(id));
}

// Arguments of one rebuildMonoInstance call. scriptObject is null when the script could not be
// found, while script still carries the identifier it would have.
struct ScriptHandOver
{
    int behaviour;
    int script;
    Object* scriptObject;
};
// Lives outside the test because the callback captures nothing. The loader thread fills it without
// a lock, so it is cleared before that thread starts and read only after the join.
std::vector<ScriptHandOver> s_ScriptHandOvers;

// Supplies the stored bytes of the script object. The test file has no type trees, so the order of
// the Transfer calls is the layout the reader relies on.
struct NameLayout
{
    core::string m_Name = "script";
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
    }
};
// Stored bytes of a behaviour: first the name, then the enabled flag as a 32-bit integer. Swapping
// the calls would shift the data under the reader.
struct BehaviourLayout
{
    core::string m_Name = "behaviour";
    int32_t m_Enabled = 1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Enabled, "m_Enabled");
    }
};

TEST_F(PersistentManagerLoading, ABehaviourGetsItsScriptFromTheQueueBeforeItIsRead)
{
    // The scripting stand-ins of the reader tests: MonoScript (115) and MonoBehaviour (114).
    TestSerializedFile file;
    file.hasTypeTrees = false;
    file.types.resize(3);
    file.types[0].classID = 115;
    file.types[1].classID = 114;
    // scriptTypeIndex selects an entry of scriptTypes. Type 1 leads to {0, 1}, the script at local
    // identifier 1 of this file, and type 2 leads to {0, 5}, for which no object is stored.
    file.types[1].scriptTypeIndex = 0;
    file.types[2].classID = 114;
    file.types[2].scriptTypeIndex = 1;
    file.scriptTypes = {{0, 1}, {0, 5}}; // the script in this file, and one that is not there
    NameLayout script;
    BehaviourLayout behaviour;
    file.objects.resize(3);
    file.objects[0].pathID = 1;
    file.objects[0].type = 0;
    file.objects[0].data = WriteStreamed<false>(script);
    for (int i = 1; i < 3; ++i)
    {
        // Objects 2 and 3 take types 1 and 2, so the first behaviour finds its script and the
        // second does not.
        file.objects[size_t(i)].pathID = i + 1;
        file.objects[size_t(i)].type = i;
        file.objects[size_t(i)].data = WriteStreamed<false>(behaviour);
    }
    const std::string path = WriteFile("scripts.assets", WriteTestSerializedFile(file));
    PersistentManager& manager = Manager();
    for (int64_t local = 1; local <= 3; ++local)
        Track(InstanceID(path, local));

    // The callbacks are global. The test copies them, replaces one entry and puts the old set back
    // once the loader has been joined, since the loader is what calls them.
    const ScriptingSerializationCallbacks previous = GetScriptingSerializationCallbacks();
    ScriptingSerializationCallbacks callbacks = previous;
    callbacks.rebuildMonoInstance = [](Object& object, int scriptID, Object* scriptObject) {
        s_ScriptHandOvers.push_back({object.GetInstanceID(), scriptID, scriptObject});
    };
    SetScriptingSerializationCallbacks(callbacks);
    s_ScriptHandOvers.clear();
    std::thread loader(
        [&]
        {
            LoadProgress progress;
            manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
        });
    loader.join();
    SetScriptingSerializationCallbacks(previous);

    Object* queuedScript = manager.GetPartiallyLoadedObject(InstanceID(path, 1));
    ASSERT_NE(nullptr, queuedScript);
    // The script is not in the object table yet, so the pointer given to the behaviour can only
    // have come from the queue of the running load.
    EXPECT_EQ(nullptr, Object::IDToPointer(InstanceID(path, 1)));
    ASSERT_EQ(2u, s_ScriptHandOvers.size());
    EXPECT_EQ(InstanceID(path, 2), s_ScriptHandOvers[0].behaviour);
    EXPECT_EQ(InstanceID(path, 1), s_ScriptHandOvers[0].script);
    EXPECT_EQ(queuedScript, s_ScriptHandOvers[0].scriptObject);
    EXPECT_EQ(InstanceID(path, 3), s_ScriptHandOvers[1].behaviour);
    // A missing script still resolves to an identifier; only the object is null. The behaviour is
    // loaded all the same and counts among the three integrated below.
    EXPECT_EQ(InstanceID(path, 5), s_ScriptHandOvers[1].script);
    EXPECT_EQ(nullptr, s_ScriptHandOvers[1].scriptObject);
    EXPECT_EQ(3u, manager.IntegrateAllThreadedObjects());
}

// Class queries answer from the file without creating the object, and failed reads are quiet
// unless the stored class cannot be produced.
TEST_F(PersistentManagerLoading, TypeQueriesAndReloadReadNothingUnasked)
{
    const std::string path =
        WriteFile("types.assets", WritePersistentTestFile({{1, kTestPersistentObjectClassID, 1}, {2, 31999}}));
    PersistentManager& manager = Manager();
    const int known = InstanceID(path, 1);
    const int unknownClass = InstanceID(path, 2);
    Track(known);
    // The class comes from the stored type, so the object table stays empty for this identifier.
    EXPECT_EQ(kTestPersistentObjectClassID, GetClassIDWithoutLoadingObject(known));
    EXPECT_EQ(nullptr, Object::IDToPointer(known));
    // -1 covers both cases: a stored class that is not registered, as here, and a file that does
    // not exist, as in the next check.
    EXPECT_EQ(-1, GetClassIDWithoutLoadingObject(unknownClass));
    EXPECT_EQ(-1, GetClassIDWithoutLoadingObject(InstanceID("nothing/here", 1)));
    {
        LogCapture log;
        EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(unknownClass));
        EXPECT_EQ("Could not produce class with ID 31999.", MessagesOf(log));
    }
    {
        LogCapture log;
        EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(InstanceID("nothing/here", 1)));
        // An identifier made for a file index that names no path.
        EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(manager.SerializedObjectIdentifierToInstanceID({9999, 1})));
        EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(123457)); // odd: never handed out
        EXPECT_EQ(0u, log.Count());
    }

    TestPersistentObject* object = dynamic_pptr_cast<TestPersistentObject>(ReadObjectFromPersistentManager(known));
    ASSERT_NE(nullptr, object);
    // Changed in memory only, so getting 1 back shows that the reload overwrote the same object
    // with the stored value.
    object->m_Value = 99;
    EXPECT_TRUE(manager.ReloadFromDisk(*object));
    EXPECT_EQ(1, object->m_Value);
    // One awake from the first read and one from the reload.
    EXPECT_EQ(2, object->awakes);
    // Produced directly and not read from a file, so there is nothing to reload it from. The
    // manager reports this and returns false.
    TestPersistentObject* loose = static_cast<TestPersistentObject*>(
        Object::Produce(TypeOf<TestPersistentObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    LogCapture log;
    EXPECT_FALSE(manager.ReloadFromDisk(*loose));
    EXPECT_EQ("Trying to reload asset from disk that is not stored on disk", MessagesOf(log));
    DestroySingleObject(loose);
}
} // namespace

/*
 * Follows objects of the object model from production through registration, lookup and listing to
 * their destruction. Producing an object on the main thread enters it into the identifier table;
 * one made in the non-main-thread mode stays outside until RegisterInstanceID is called.
 * Destruction has two steps: the first runs events and main-thread cleanup and removes the
 * identifier, the second runs the threaded cleanup and frees the memory. Test objects and event
 * callbacks write to one shared journal, which the fixture clears before each test. The fixture
 * also compares the number of loaded objects before and after, so a test has to destroy what it
 * registers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/LoadedObjects.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Persistence/PersistentManager.h"

namespace
{
// Serves no objects but records what the object model asks of the persistent manager.
class RecordingPersistentManager : public PersistentManagerHook
{
public:
    // The hook is in place for the lifetime of this object, so a test declares it as a local and
    // its destructor takes it out again.
    RecordingPersistentManager() { GetPersistentManager().SetHook(this); }
    ~RecordingPersistentManager() override { GetPersistentManager().SetHook(nullptr); }

    Object* ReadObject(int id, AwakeFromLoadMode mode) override
    {
        // Entries are plain text with the numeric arguments appended, for example "ReadObject 14
        // -1", so a test can compare whole call sequences.
        calls.push_back("ReadObject " + std::to_string(id) + " " + std::to_string(mode));
        return served;
    }
    bool IsObjectAvailable(int id) override
    {
        calls.push_back("IsObjectAvailable " + std::to_string(id));
        return available;
    }
    void MakeObjectUnpersistent(int id, UnpersistMode mode) override
    {
        calls.push_back("MakeObjectUnpersistent " + std::to_string(id) + " " + std::to_string(int(mode)));
    }

    std::vector<std::string> calls;
    // What ReadObject hands back. It stays null until a test sets it, and the hook does not own
    // it.
    Object* served = nullptr;
    bool available = false;
};

// An id of 0 asks for a new runtime identifier; another value is used as given. Returns null
// without naming anything when Produce refuses.
TestNamedObject* ProduceNamed(const char* name, int id = 0, ObjectCreationMode mode = kCreateObjectDefault)
{
    Object* object = Object::Produce(TypeOf<TestNamedObject>(), id, kMemBaseObject, mode);
    TestNamedObject* named = static_cast<TestNamedObject*>(object);
    if (named != nullptr)
        named->SetName(name);
    return named;
}

class ObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_TestObjectJournal.clear();
        m_ObjectsBefore = Object::GetLoadedObjectCount();
    }
    // The count covers registered objects, so one that was produced for another thread and never
    // entered is not noticed here.
    void TearDown() override { EXPECT_EQ(m_ObjectsBefore, Object::GetLoadedObjectCount()) << "a test left objects"; }
    size_t m_ObjectsBefore = 0;
};

TEST_F(ObjectTest, RuntimeIdentifiersStepDownByTwoFromMinusTwelve)
{
    // The counter of a fresh process; the previous value is restored below the lowest one used.
    Object::SetLowestInstanceIDForTests(Object::kInitialLowestInstanceID);
    Object* first = ProduceNamed("first");
    Object* second = ProduceNamed("second");
    ASSERT_NE(nullptr, first);
    // The counter goes down by two for each runtime object: -12 for the first, -14 for the second.
    EXPECT_EQ(-12, first->GetInstanceID());
    EXPECT_EQ(-14, second->GetInstanceID());
    EXPECT_EQ(first, Object::IDToPointer(-12));
    // Takes the next number without an object, so the lookup of -16 finds nothing.
    EXPECT_EQ(-16, AllocateNextLowestInstanceID()); // not entered anywhere
    EXPECT_EQ(nullptr, Object::IDToPointer(-16));
    DestroySingleObject(first);
    DestroySingleObject(second);
    Object::SetLowestInstanceIDForTests(-1000000);
}

TEST_F(ObjectTest, ProduceRefusesWhatCannotBeMade)
{
    // Four refusals: no type at all, an abstract class, NamedObject itself even with an explicit
    // identifier, and a stub standing for an unknown persistent type ID.
    EXPECT_EQ(nullptr, Object::Produce(nullptr, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, Object::Produce(TypeOf<TestAbstractObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, Object::Produce(TypeOf<NamedObject>(), 40, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, Object::Produce(Tavlo::Type::GetDeserializationStubForPersistentTypeID(5555), 0, kMemBaseObject,
                                       kCreateObjectDefault));
    LogOutput log;
    // -1 and -2 are the table's own keys; a file naming them gets nothing.
    EXPECT_EQ(nullptr, Object::Produce(TypeOf<TestNamedObject>(), -1, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, Object::Produce(TypeOf<TestNamedObject>(), -2, kMemBaseObject, kCreateObjectDefault));
    EXPECT_NE(std::string::npos, log.Take().find("Cannot produce an object with instance ID -1."));
}

TEST_F(ObjectTest, LookupsOfNoneAndOfTheTableKeysGiveNull)
{
    for (int id : {0, -1, -2, 123456789, INT_MIN})
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << id;
    EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(0));
    EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(-12));
    EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(99));
    EXPECT_FALSE(IsObjectAvailable(-1));
}

TEST_F(ObjectTest, AnObjectMadeOnAnotherThreadIsUnseenUntilRegistered)
{
    Object* object = nullptr;
    // The thread is joined before the pointer is read, so the plain local needs no further
    // synchronisation.
    std::thread loader([&] { object = ProduceNamed("loaded", 5, kCreateObjectFromNonMainThread); });
    loader.join();
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(5, object->GetInstanceID());
    EXPECT_EQ(nullptr, Object::IDToPointer(5));
    // The type index is set during production, before the object has been entered into the table.
    EXPECT_EQ(TypeOf<TestNamedObject>()->GetRuntimeTypeIndex(), object->GetCachedTypeIndex());
    // From here on lookups see the object, and it has to be destroyed like one made on the main
    // thread.
    EXPECT_TRUE(Object::RegisterInstanceID(object));
    EXPECT_EQ(object, Object::IDToPointer(5));
    EXPECT_EQ(object, InstanceIDToObjectPartiallyLoadedThreadSafe(5, true));
    DestroySingleObject(object);
    EXPECT_EQ(nullptr, Object::IDToPointer(5));
}

TEST_F(ObjectTest, FlagWordPacksLabelHideFlagsPersistenceAndTypeIndex)
{
    Object* object = Object::Produce(TypeOf<TestDerivedObject>(), 0, kMemTest, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    object->SetIsPersistent(true);
    const uint32_t before = object->GetFlagWord();
    // Hide flags take seven bits starting at bit 13. 0x85 is 1000 0101 in binary, so its top bit
    // is cut off and 5 remains.
    object->SetHideFlags(0x85);
    EXPECT_EQ(5, object->GetHideFlags());
    EXPECT_EQ(5u << 13, object->GetFlagWord() & (0x7Fu << 13));
    // The other bits must be the same as before. An unmasked 0x85 would have spilled its top bit
    // into bit 20, next to the field.
    EXPECT_EQ(before & ~(0x7Fu << 13), object->GetFlagWord() & ~(0x7Fu << 13));
    EXPECT_EQ(kMemTest, object->GetMemoryLabel());
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(TypeOf<TestDerivedObject>()->GetRuntimeTypeIndex(), object->GetCachedTypeIndex());
    EXPECT_STREQ("TestDerivedObject", object->GetClassName());
    EXPECT_TRUE(object->Is<NamedObject>());
    EXPECT_TRUE(object->Is<Object>());
    EXPECT_FALSE(object->Is(nullptr));
    // Cleared before destruction, because destroying a persistent object also reports to the
    // persistent manager.
    object->SetIsPersistent(false);
    DestroySingleObject(object);

    // Constructed but never registered: the type index is all ones and no class matches.
    TestNamedObject loose(kMemBaseObject, kCreateObjectDefault);
    // 2047 is eleven one bits, the value the index field has before a type is assigned.
    EXPECT_EQ(2047u, loose.GetCachedTypeIndex());
    EXPECT_EQ(0u, loose.GetTemporaryFlags());
    EXPECT_FALSE(loose.Is<Object>());
    EXPECT_EQ(nullptr, loose.GetType());
    g_TestObjectJournal.push_back("loose done");
}

TEST_F(ObjectTest, CheckInstanceIDsLoadedClearsOnlyTheLoadedOnes)
{
    Object* seven = ProduceNamed("seven", 7);
    // One identifier that is not loaded, the none value and a loaded one. Just the 7 is set to 0;
    // the 3 stays for the caller to load.
    int ids[] = {3, 0, 7};
    Object::CheckInstanceIDsLoaded(ids, 3);
    EXPECT_EQ(3, ids[0]);
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ(0, ids[2]);
    DestroySingleObject(seven);
}

TEST_F(ObjectTest, ADuplicateIdentifierLeavesTheOriginalMappedEvenAfterTheDuplicateDies)
{
    // Regression: destroying the refused duplicate removed the identifier and unmapped the original.
    Object* original = ProduceNamed("original", 42);
    // Made in the non-main-thread mode so that Produce does not try to register it; the conflict
    // then arises in the explicit call below.
    Object* duplicate = ProduceNamed("duplicate", 42, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, duplicate);
    LogOutput log;
    EXPECT_FALSE(Object::RegisterInstanceID(duplicate));
    EXPECT_NE(std::string::npos,
              log.Take().find("An object with instance ID 42 is already registered; the new object is not entered."));
    EXPECT_EQ(original, Object::IDToPointer(42));
    // The duplicate still carries identifier 42, so its destruction must check who owns the table
    // entry before removing it.
    DestroySingleObject(duplicate);
    EXPECT_EQ(original, Object::IDToPointer(42));
    DestroySingleObject(original);
    EXPECT_EQ(nullptr, Object::IDToPointer(42));
}

TEST_F(ObjectTest, FindObjectsOfTypeSortsByIdentifierWithRuntimeObjectsFirst)
{
    Object* loaded = ProduceNamed("loaded", 9);
    Object* runtimeA = ProduceNamed("a");
    Object* runtimeB = ProduceNamed("b");
    Object* derived = Object::Produce(TypeOf<TestDerivedObject>(), 0, kMemBaseObject, kCreateObjectDefault);
    dynamic_array<Object*> found;
    Object::FindObjectsOfType(TypeOf<TestNamedObject>(), found, true);
    ASSERT_EQ(4u, found.size());
    // The runtime identifiers step down, so the object made last has the lowest one and comes
    // first. With a at -20, b at -22 and derived at -24, the order is derived, b, a and then the
    // loaded 9.
    EXPECT_EQ(derived, found[0]);
    EXPECT_EQ(runtimeB, found[1]);
    EXPECT_EQ(runtimeA, found[2]);
    EXPECT_EQ(loaded, found[3]);

    dynamic_array<int> ids;
    Object::FindInstanceIDsOfType(TypeOf<TestDerivedObject>(), ids, true);
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(derived->GetInstanceID(), ids[0]);

    dynamic_array<Object*> ofTypes;
    // The derived object matches both types and the null type adds nothing, so the result is four
    // entries and not five.
    Object::FindObjectsOfTypes(ofTypes, TypeOf<TestDerivedObject>(), TypeOf<TestNamedObject>(),
                               static_cast<const Tavlo::Type*>(nullptr));
    EXPECT_EQ(4u, ofTypes.size()); // once each
    dynamic_array<Object*> ofIDs;
    Object::FindObjectsOfTypes(ofIDs, 1002, 98765, -1);
    ASSERT_EQ(1u, ofIDs.size());
    EXPECT_EQ(derived, ofIDs[0]);
    dynamic_array<Object*> none;
    Object::FindObjectsOfType(nullptr, none);
    EXPECT_TRUE(none.empty());

    for (Object* object : {loaded, runtimeA, runtimeB, derived})
        DestroySingleObject(object);
}

TEST_F(ObjectTest, LoadedObjectsAreListedOnceEachAfterWhatTheListHolds)
{
    TestNamedObject* loaded = ProduceNamed("loaded", 9);
    TestNamedObject* made = ProduceNamed("made");
    dynamic_array<Object*> objects;
    // A null placed in front shows that the call appends to the list instead of replacing it;
    // hence the count plus one below.
    objects.push_back(nullptr);
    GetLoadedObjects(objects);
    ASSERT_EQ(Object::GetLoadedObjectCount() + 1, objects.size());
    EXPECT_EQ(nullptr, objects[0]);
    // Starts at 1 to skip that placeholder, which has no identifier to look up.
    for (size_t i = 1; i < objects.size(); ++i)
        EXPECT_EQ(objects[i], Object::IDToPointer(objects[i]->GetInstanceID()));
    EXPECT_EQ(1, std::count(objects.begin(), objects.end(), loaded));
    EXPECT_EQ(1, std::count(objects.begin(), objects.end(), made));
    DestroySingleObject(loaded);
    DestroySingleObject(made);

    // Objects destroyed leave erased entries in the table: none of them is listed, and every
    // object still loaded is.
    std::vector<TestNamedObject*> kept, destroyed;
    // Every third object is kept, which gives 100 kept and 200 destroyed, spread evenly through
    // the batch.
    for (int i = 0; i < 300; ++i)
        (i % 3 == 0 ? kept : destroyed).push_back(ProduceNamed("batch"));
    std::vector<int> destroyedIDs;
    for (TestNamedObject* object : destroyed)
    {
        // Read before destruction, as the object cannot be asked afterwards.
        destroyedIDs.push_back(object->GetInstanceID());
        DestroySingleObject(object);
    }
    dynamic_array<Object*> after;
    GetLoadedObjects(after);
    ASSERT_EQ(Object::GetLoadedObjectCount(), after.size());
    for (Object* object : after)
    {
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(object, Object::IDToPointer(object->GetInstanceID()));
        // Compares identifiers rather than pointers, since the memory of a destroyed object may
        // have been given to another one.
        EXPECT_EQ(destroyedIDs.end(), std::find(destroyedIDs.begin(), destroyedIDs.end(), object->GetInstanceID()));
    }
    for (TestNamedObject* object : kept)
        EXPECT_EQ(1, std::count(after.begin(), after.end(), object));
    for (TestNamedObject* object : kept)
        DestroySingleObject(object);
}

// ---- destruction

struct EventRecord
{
    // Not owned: the journal and the target must outlive the record, and the record must outlive
    // the event entries that carry its address.
    std::vector<std::string>* journal;
    const char* name;
    Object* target = nullptr;
    // The callback and user data together name the entry to remove. A null callback means that the
    // record removes nothing.
    EventManager::EventCallback removeCallback = nullptr;
    void* removeUserData = nullptr;
    bool addOne = false;
};

void RecordEvent(void* userData, void* sender, int code);
// None of the expected journals holds an "added" line: an entry added while the events run is
// freed without being called.
void RecordAddedEvent(void* userData, void*, int code)
{
    static_cast<EventRecord*>(userData)->journal->push_back("added " + std::to_string(code));
}

void RecordEvent(void* userData, void* sender, int code)
{
    EventRecord* record = static_cast<EventRecord*>(userData);
    // Written before the chain is changed, so an entry that removes itself has still left its
    // line, such as "event second 2 victim".
    record->journal->push_back(std::string("event ") + record->name + " " + std::to_string(code) + " " +
                               static_cast<Object*>(sender)->GetName());
    // Changes the chain while it is being walked, which is the situation the destruction test is
    // about.
    if (record->removeCallback != nullptr)
        record->target->RemoveEvent(record->removeCallback, record->removeUserData);
    if (record->addOne)
        record->target->AddEvent(&RecordAddedEvent, record);
}

TEST_F(ObjectTest, DestructionRunsEventsBeforeMainThreadCleanupAndFreesTheChain)
{
    struct Case
    {
        const char* name;
        int removeWhich; // -1 none, 0 itself, 1 the entry after it in the walk
        bool addOne;
        std::vector<std::string> expected;
    };
    // Entries run newest first: "second" was added last.
    const Case cases[] = {
        {"plain", -1, false, {"event second 2 victim", "event first 2 victim", "MainThreadCleanup victim"}},
        {"removes itself", 0, false, {"event second 2 victim", "event first 2 victim", "MainThreadCleanup victim"}},
        {"removes the next", 1, false, {"event second 2 victim", "MainThreadCleanup victim"}},
        {"adds one", -1, true, {"event second 2 victim", "event first 2 victim", "MainThreadCleanup victim"}},
    };
    // The baseline for the pool check. Each case must bring the count back to it, including the
    // entry that is added during the walk.
    const int entriesBefore = GetEventManager().GetLiveEntryCount();
    for (const Case& c : cases)
    {
        g_TestObjectJournal.clear();
        TestNamedObject* victim = ProduceNamed("victim");
        EventRecord first = {&g_TestObjectJournal, "first", victim};
        EventRecord second = {&g_TestObjectJournal, "second", victim};
        victim->AddEvent(&RecordEvent, &first);
        victim->AddEvent(&RecordEvent, &second);
        if (c.removeWhich == 0)
        {
            // Both entries share the callback, so the user data decides which one goes. Here the
            // running entry removes itself, and the walk must still reach "first".
            second.removeCallback = &RecordEvent;
            second.removeUserData = &second;
        }
        else if (c.removeWhich == 1)
        {
            // "first" is the older entry and therefore next in the walk. Once it is removed it
            // must not be called, so its line is missing from the expected journal.
            second.removeCallback = &RecordEvent;
            second.removeUserData = &first;
        }
        second.addOne = c.addOne;
        // Kept because step one sets the object's own identifier to 0.
        const int id = victim->GetInstanceID();
        // Leaves the memory in place, which is why the victim can still be inspected below. Step
        // two frees it and has to come last.
        Object::DestroyStep1(victim);
        EXPECT_EQ(0, victim->GetInstanceID()) << c.name;
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << c.name;
        EXPECT_FALSE(victim->HasEvents()) << c.name;
        EXPECT_EQ(c.expected, g_TestObjectJournal) << c.name;
        EXPECT_EQ(entriesBefore, GetEventManager().GetLiveEntryCount()) << c.name << ": entries went back to the pool";
        Object::DestroyStep2(victim);
    }
}

TEST_F(ObjectTest, StepTwoRunsThreadedCleanupMostDerivedFirstOnAnotherThread)
{
    Object* object = Object::Produce(TypeOf<TestDerivedObject>(), 0, kMemBaseObject, kCreateObjectDefault);
    object->SetName("derived");
    // Step one is called with object creation locked, on the main thread; the lock is released
    // before the second step starts elsewhere.
    LockObjectCreation();
    delete_object_internal_step1(object);
    UnlockObjectCreation();
    // The object belongs to this thread from here on. The join makes its journal entries visible
    // before they are compared.
    std::thread deleter([object] { delete_object_internal_step2(object); });
    deleter.join();
    const std::vector<std::string> expected = {"MainThreadCleanup derived", "ThreadedCleanup TestDerivedObject",
                                               "ThreadedCleanup TestNamedObject"};
    EXPECT_EQ(expected, g_TestObjectJournal);
    // All three ways to destroy an object accept null and do nothing.
    delete_object_internal(nullptr);
    DestroySingleObject(nullptr);
    UnloadObject(nullptr);
}

// At file scope because the callback is a lambda without captures and can reach no local of the
// test.
int g_DestroyedID = 0;
TEST_F(ObjectTest, DestructionUnlinksTheWrapperAndTellsTheDestroyedCallback)
{
    TestNamedObject* object = ProduceNamed("wrapped");
    int wrapperStorage = 0;
    // The address of a local serves as the wrapper's identity; no managed object is created.
    MonoObject* wrapper = reinterpret_cast<MonoObject*>(&wrapperStorage);
    // The link has two directions: the wrapper points at the object here, and the object holds the
    // wrapper through a handle after the next call. Destruction has to undo both.
    Scripting::SetCachedPtrOnScriptingWrapper(wrapper, object);
    object->SetCachedScriptingObject(wrapper);
    const ScriptingGCHandle handle = object->GetScriptingGCHandle();
    ASSERT_NE(kInvalidScriptingGCHandle, handle);
    EXPECT_TRUE(scripting_gchandle_is_live(handle));
    EXPECT_EQ(wrapper, scripting_gchandle_get_target(handle));

    // The identifier and the handle are read while the object exists, since both are needed for
    // the checks after it is gone.
    const int id = object->GetInstanceID();
    Object::RegisterDestroyedCallback([](int destroyed) { g_DestroyedID = destroyed; });
    DestroySingleObject(object);
    // Removed straight away, so that objects destroyed by later tests do not overwrite the
    // recorded identifier.
    Object::RegisterDestroyedCallback(nullptr);
    EXPECT_EQ(id, g_DestroyedID);
    EXPECT_EQ(nullptr, Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    EXPECT_FALSE(scripting_gchandle_is_live(handle));
}

TEST_F(ObjectTest, WeakHandleRoundTripKeepsOneHandle)
{
    TestNamedObject* object = ProduceNamed("weak");
    int wrapperStorage = 0;
    MonoObject* wrapper = reinterpret_cast<MonoObject*>(&wrapperStorage);
    const int handlesBefore = scripting_gchandle_live_count();
    object->SetCachedScriptingObject(wrapper);
    // Swaps the strong handle for a weak one. Until it is reverted, the cached wrapper reads as
    // null although the object still has a handle.
    object->SetupWeakHandle();
    EXPECT_EQ(nullptr, object->GetCachedScriptingObject());
    EXPECT_TRUE(scripting_gchandle_is_weak(object->GetScriptingGCHandle()));
    EXPECT_TRUE(object->RevertWeakHandle());
    EXPECT_EQ(wrapper, object->GetCachedScriptingObject());
    EXPECT_FALSE(scripting_gchandle_is_weak(object->GetScriptingGCHandle()));
    // One handle more than before, even after two conversions: each conversion must free the
    // handle it replaces.
    EXPECT_EQ(handlesBefore + 1, scripting_gchandle_live_count());
    DestroySingleObject(object);
    EXPECT_EQ(handlesBefore, scripting_gchandle_live_count());
}

TEST_F(ObjectTest, DestroyedObjectsAreAnsweredForByThePersistentManagerAlone)
{
    RecordingPersistentManager persistence;
    TestNamedObject* object = ProduceNamed("persistent", 11);
    object->SetIsPersistent(true);
    // Answered from the table of loaded objects, so the hook records no call.
    EXPECT_TRUE(IsObjectAvailable(11));
    EXPECT_TRUE(persistence.calls.empty());
    // Destroying a persistent object tells the manager with mode 1. The same question is then
    // passed on to the hook, as the table no longer knows the identifier.
    DestroySingleObject(object);
    persistence.available = true;
    EXPECT_TRUE(IsObjectAvailable(11));
    const std::vector<std::string> expected = {"MakeObjectUnpersistent 11 1", "IsObjectAvailable 11"};
    EXPECT_EQ(expected, persistence.calls);

    persistence.calls.clear();
    TestNamedObject* loaded = ProduceNamed("loaded", 12);
    loaded->SetIsPersistent(true);
    // Unloading uses mode 0, in contrast to the mode 1 of a plain destruction.
    DestroyWithoutLoadingButDontDestroyFromFile(12);
    // The mode 0 call is made even without an object in memory, and no ReadObject appears in the
    // journal.
    DestroyWithoutLoadingButDontDestroyFromFile(13); // not in memory: not loaded
    const std::vector<std::string> expectedUnload = {"MakeObjectUnpersistent 12 0", "MakeObjectUnpersistent 13 0"};
    EXPECT_EQ(expectedUnload, persistence.calls);
    EXPECT_EQ(nullptr, Object::IDToPointer(12));

    persistence.calls.clear();
    // Not entered into the table, so the two reads below can get it from nowhere but the hook.
    TestNamedObject* served = ProduceNamed("served", 14, kCreateObjectFromNonMainThread);
    persistence.served = served;
    EXPECT_EQ(served, ReadObjectFromPersistentManager(14));
    EXPECT_EQ(served, PreallocateObjectFromPersistentManager(14, false));
    EXPECT_EQ((std::vector<std::string>{"ReadObject 14 -1", "ReadObject 14 -1"}), persistence.calls);
    // Step two alone is enough: the object was never registered, so there is no table entry to
    // remove.
    Object::DestroyStep2(served);
}

TEST_F(ObjectTest, SetNameWithTheCurrentNameKeepsTheText)
{
    TestNamedObject* object = ProduceNamed("Some longer name that is not common");
    // The address is compared, not the text: setting an equal name must not allocate a new copy,
    // so pointers handed out earlier stay valid.
    const char* before = object->GetName();
    object->SetName("Some longer name that is not common");
    EXPECT_EQ(before, object->GetName());
    // A name from the common string table is not copied; the object points at the shared literal
    // itself.
    object->SetName("m_Name");
    EXPECT_EQ(Tavlo::CommonString::gLiteral_m_Name, object->GetName());
    DestroySingleObject(object);
}

TEST(ObjectDeathTest, ExhaustedRuntimeIdentifiersEndTheProcess)
{
    // This style runs the statement in a freshly started process, so the moved counter does not
    // affect the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // From INT_MIN + 2 one step of two is left, so the first allocation gives INT_MIN and the
    // second must end the process. Should the first return anything else, the second is skipped,
    // the process survives and the test fails.
    EXPECT_DEATH(
        {
            Object::SetLowestInstanceIDForTests(INT_MIN + 2);
            if (AllocateNextLowestInstanceID() == INT_MIN)
                AllocateNextLowestInstanceID();
        },
        "Runtime instance identifiers are exhausted");
}
} // namespace

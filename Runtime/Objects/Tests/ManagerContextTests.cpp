/*
 * Checks how the slots of the manager context are filled from data files, validated and emptied.
 * FileServer stands in for the persistent manager's files: it maps a path and local identifier to
 * an object the test made, and the loading functions place that object in a slot. The fixture
 * strips all slots of objects and classes first, so a test names a class for just the slots it
 * cares about. An empty string from a loading function means success, and other text is the error.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/PreloadData.h"
#include "Tests/Support/LogCapture.h"

// Manager classes of the tests; the slots are told which class they hold.
class TestGlobalManagerA : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TestGlobalManagerA, GlobalGameManager)
public:
    TestGlobalManagerA(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};
class TestGlobalManagerB : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TestGlobalManagerB, GlobalGameManager)
public:
    TestGlobalManagerB(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};
class TestLevelManager : public LevelGameManager
{
    TAVLO_DECLARE_OBJECT(TestLevelManager, LevelGameManager)
public:
    TestLevelManager(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
};
// A and B are alike but for their type, which is what the class checks of the loading functions go
// by.
TAVLO_IMPLEMENT_CLASS(TestGlobalManagerA, "TestGlobalManagerA", "", 1110, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestGlobalManagerB, "TestGlobalManagerB", "", 1111, kClassNone);
TAVLO_IMPLEMENT_CLASS(TestLevelManager, "TestLevelManager", "", 1112, kClassNone);

namespace
{
// Serves objects by (path, local identifier), as a loaded file would.
class FileServer : public PersistentManagerHook
{
public:
    // The hook is installed for as long as this object lives. As a member of the fixture it is in
    // place before SetUp and is removed after TearDown.
    FileServer() { GetPersistentManager().SetHook(this); }
    ~FileServer() override { GetPersistentManager().SetHook(nullptr); }
    int GetInstanceIDFromPathAndFileID(const char* path, int64_t localID) override
    {
        auto found = files.find({path, localID});
        // An unknown path or identifier gives 0, the answer for "no such object", which is how a
        // test plays a missing file entry.
        return found == files.end() ? 0 : found->second->GetInstanceID();
    }
    // The objects exist already, so nothing is loaded; the number asked for is added up over all
    // calls.
    void LoadObjectsThreaded(const int*, int count) override { loadedCount += count; }
    // A test sets this to a value other than 0 to make the loading of the manager assets fail.
    int LoadFileCompletely(const char*) override { return completeResult; }

    // For the manager file the local identifier is the slot number plus one: slot 0 is entry 1,
    // and slot 10 is entry 11.
    std::map<std::pair<std::string, int64_t>, Object*> files;
    int loadedCount = 0;
    int completeResult = 0;
};

class ManagerContextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before the loop, which then takes away the classes as well as the objects; the
        // other way round, slots would keep classes the test did not ask for.
        ManagerContextInitializeClasses();
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        {
            SetManagerPtrInContext(slot, nullptr);
            SetManagerTypeInContext(slot, nullptr);
        }
    }
    void TearDown() override
    {
        // Pointers are enough here as no collection runs, but a test that destroys one of its
        // objects must take it out of m_Objects first.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            SetManagerPtrInContext(slot, nullptr);
        // Gives the slots their usual classes back for whatever runs next in the process.
        ManagerContextInitializeClasses();
    }
    template<typename T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    std::vector<Object*> m_Objects;
    FileServer m_Files;
};

TEST_F(ManagerContextTest, EarlyLoadStopsAtTheFirstSlotOfTheWrongClassWithTheFailedLoadText)
{
    for (int slot : {0, 1, 10, 6, 11, 19})
        SetManagerTypeInContext(slot, TypeOf<TestGlobalManagerA>());
    // Replaces the class set by the loop, so slot 1 now expects B while the file offers an A.
    SetManagerTypeInContext(1, TypeOf<TestGlobalManagerB>());
    TestGlobalManagerA* first = Make<TestGlobalManagerA>();
    TestGlobalManagerA* wrong = Make<TestGlobalManagerA>();
    m_Files.files[{"globalgamemanagers", 1}] = first;
    m_Files.files[{"globalgamemanagers", 2}] = wrong;
    // A fitting object is on offer for slot 10, so its empty slot at the end shows that loading
    // stopped, not that there was nothing to load.
    m_Files.files[{"globalgamemanagers", 11}] = Make<TestGlobalManagerA>();
    // The message gives the class the slot expects and the slot number, 1, not the local
    // identifier 2 under which the object was found.
    EXPECT_EQ("Failed to load TestGlobalManagerB (internal index #1).\r\nMost likely data file is corrupted, or built "
              "with mismatching\r\neditor and platform support versions.",
              PlayerLoadSettingsAndInput("globalgamemanagers"));
    EXPECT_EQ(first, GetManagerPtrFromContext(0));
    // This early load leaves the object of the wrong class in its slot when it reports the
    // failure; the global load tested below does not.
    EXPECT_EQ(wrong, GetManagerPtrFromContext(1));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(10)); // not loaded after the failure
}

TEST_F(ManagerContextTest, EarlyLoadSkipsTheSettingsSlotsWhoseClassThisProgramLacks)
{
    // Only the player and build settings have classes: the other four slots are not asked for.
    SetManagerTypeInContext(0, TypeOf<TestGlobalManagerA>());
    SetManagerTypeInContext(10, TypeOf<TestGlobalManagerB>());
    TestGlobalManagerA* player = Make<TestGlobalManagerA>();
    TestGlobalManagerB* build = Make<TestGlobalManagerB>();
    m_Files.files[{"globalgamemanagers", 1}] = player;
    m_Files.files[{"globalgamemanagers", 11}] = build;
    EXPECT_EQ("", PlayerLoadSettingsAndInput("globalgamemanagers"));
    EXPECT_EQ(player, GetManagerPtrFromContext(0));
    EXPECT_EQ(build, GetManagerPtrFromContext(10));
    // With no class set, these slots are passed over without an error although the file has no
    // entry for them.
    for (int slot : {1, 6, 11, 19})
        EXPECT_EQ(nullptr, GetManagerPtrFromContext(slot)) << slot;

    m_Files.files.erase({"globalgamemanagers", 11}); // a class that exists is still required
    // Slot 0 loads again and passes, so the error comes from slot 10, which has a class but no
    // longer an entry.
    const std::string error = PlayerLoadSettingsAndInput("globalgamemanagers");
    EXPECT_EQ(0u, error.find("Failed to load TestGlobalManagerB (internal index #10).")) << error;
}

// Regression: a loaded object of another class used to be stored in its slot, where accessors cast it.
TEST_F(ManagerContextTest, GlobalLoadRefusesAnObjectOfAnotherClass)
{
    SetManagerTypeInContext(3, TypeOf<TestGlobalManagerA>());
    SetManagerTypeInContext(7, TypeOf<TestGlobalManagerA>());
    TestGlobalManagerA* audio = Make<TestGlobalManagerA>();
    m_Files.files[{"globalgamemanagers", 4}] = audio;
    // Entry 8 belongs to slot 7, which expects an A.
    m_Files.files[{"globalgamemanagers", 8}] = Make<TestGlobalManagerB>();
    // Lists the assets to load along with the managers. It is looked up as entry 1 of the assets
    // file, and its single asset is what loadedCount measures.
    PreloadData* preload = Make<PreloadData>();
    preload->m_Assets.push_back(PPtr<Object>(audio));
    m_Files.files[{"globalgamemanagers.assets", 1}] = preload;

    const std::string result = PlayerLoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xffffffff);
    EXPECT_EQ(0u, result.find("Failed to load TestGlobalManagerA (internal index #7)."));
    // Slots ahead of the refused one keep what they were given; slot 7 itself stays empty.
    EXPECT_EQ(audio, GetManagerPtrFromContext(3));
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(7));

    // With the entry missing altogether the load succeeds, so here an absent manager is tolerated
    // and one of the wrong class is not. The early load reports both.
    m_Files.files.erase({"globalgamemanagers", 8});
    EXPECT_EQ("", PlayerLoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0xffffffff));
    // The count runs over both calls so far, so the one asset was asked for once in total.
    EXPECT_EQ(1, m_Files.loadedCount);
    m_Files.completeResult = 5;
    EXPECT_EQ("PlayerInitEngineGraphics: Loading game manager assets failed",
              PlayerLoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0));
    // completeResult is still 5, yet the missing preload data is what gets reported, so that check
    // comes before the result of the complete load is looked at.
    m_Files.files.erase({"globalgamemanagers.assets", 1});
    EXPECT_EQ("PreloadData is missing. It should always be there.",
              PlayerLoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", 0));
}

TEST_F(ManagerContextTest, ValidationLogsMissingBeforeMultipleInSlotOrder)
{
    SetManagerTypeInContext(3, TypeOf<TestGlobalManagerB>());
    SetManagerTypeInContext(7, TypeOf<TestGlobalManagerA>());
    // The two objects are not put in any slot: validation goes by how many objects of a slot's
    // class are loaded, not by the slot's pointer.
    Make<TestGlobalManagerA>();
    Make<TestGlobalManagerA>();
    LogCapture log;
    ValidateGlobalGameManagers();
    // Both findings arrive in a single log entry, the missing class first.
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Text().find("No managers are loaded of type: TestGlobalManagerB\nMultiple "
                                                 "managers are loaded of type: TestGlobalManagerA\n"));
}

TEST_F(ManagerContextTest, DestroyingAManagerEmptiesOnlyItsSlotAndLevelManagersAreCollected)
{
    TestGlobalManagerA* time = Make<TestGlobalManagerA>();
    TestLevelManager* occlusion = Make<TestLevelManager>();
    TestLevelManager* lightmap = Make<TestLevelManager>();
    SetManagerPtrInContext(7, time);
    SetManagerPtrInContext(8, Make<TestGlobalManagerA>());
    SetManagerPtrInContext(24, occlusion);
    SetManagerPtrInContext(26, lightmap);
    dynamic_array<int> ids(kMemTest);
    // Slots 7 and 8 hold global managers and are left out; the level managers come in slot order,
    // 24 before 26.
    CollectLevelGameManagers(ids, true);
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(occlusion->GetInstanceID(), ids[0]);
    EXPECT_EQ(lightmap->GetInstanceID(), ids[1]);

    // Taken off the list before it is destroyed, or TearDown would destroy it a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), time));
    DestroySingleObject(time);
    // Nothing here cleared the slot by hand: destroying the manager did. Slot 8 holds another
    // object of the same class and keeps it, so the slot is matched by object and not by class.
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(7));
    EXPECT_NE(nullptr, GetManagerPtrFromContext(8));
}
} // namespace

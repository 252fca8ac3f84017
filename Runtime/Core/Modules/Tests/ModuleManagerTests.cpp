/*
 * Checks how modules are registered and loaded, how callback lists run and fill up, and how the
 * interface slots keep their values apart. The expected modules stand in one macro list, which is
 * expanded into declarations and into a table that the manager's three lists are compared with,
 * entry by entry. Callbacks are plain functions, so they report through the journals s_LoadJournal
 * and s_Calls, which a test clears before it triggers them. The manager and the slots belong to
 * the whole process, so the tests allow for what others left there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ModuleManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

// The module-private entry points, declared here in the registration order the player must keep.
#define MODULE_ENTRY_POINTS(name)                                                                                      \
    void RegisterModuleICalls_##name();                                                                                \
    void InitializeModule_##name();                                                                                    \
    void CleanupModule_##name();
// The order of the rows is part of the test, as row i is compared with entry i of each callback
// list. The list is expanded twice, for the declarations and for the table, so a new module needs
// one row here. The literal 28 in the load test, also found in its journal text, has to change
// with it.
#define EXPECTED_MODULE_ORDER(X)                                                                                       \
    X(ClusterRenderer)                                                                                                 \
    X(ClusterInput)                                                                                                    \
    X(UI)                                                                                                              \
    X(SKIV)                                                                                                            \
    X(Ovrin)                                                                                                           \
    X(TavloWebRequest)                                                                                                 \
    X(Animation)                                                                                                       \
    X(ParticleSystem)                                                                                                  \
    X(ParticlesLegacy)                                                                                                 \
    X(Terrain)                                                                                                         \
    X(AI)                                                                                                              \
    X(TerrainPhysics)                                                                                                  \
    X(Physics)                                                                                                         \
    X(Physics2D)                                                                                                       \
    X(TavloConnect)                                                                                                    \
    X(TavloAds)                                                                                                        \
    X(CloudWebServices)                                                                                                \
    X(TavloAnalytics)                                                                                                  \
    X(CrashReporting)                                                                                                  \
    X(Audio)                                                                                                           \
    X(TextRendering)                                                                                                   \
    X(Umbra)                                                                                                           \
    X(VR)                                                                                                              \
    X(IMGUI)                                                                                                           \
    X(JSONSerialize)                                                                                                   \
    X(Video)                                                                                                           \
    X(Vehicles)                                                                                                        \
    X(Cloth)
// Expanded at global scope on purpose: inside the unnamed namespace these lines would declare new
// internal functions instead of the modules' own entry points, and the addresses in the table
// would have no definition to refer to.
EXPECTED_MODULE_ORDER(MODULE_ENTRY_POINTS)

namespace
{
struct ExpectedModule
{
    const char* name;
    ModuleManager::Callback registerICalls, initialize, cleanup;
};
// Makes one table row from a module name: UI gives the text "UI" followed by the addresses of
// RegisterModuleICalls_UI, InitializeModule_UI and CleanupModule_UI. The trailing comma separates
// the rows.
#define EXPECTED_ENTRY(name) {#name, &RegisterModuleICalls_##name, &InitializeModule_##name, &CleanupModule_##name},
const ExpectedModule kExpectedModules[] = {EXPECTED_MODULE_ORDER(EXPECTED_ENTRY)};

std::vector<std::string> s_LoadJournal;

// Notes the state seen from inside Load. The word "loading" shows that the manager is not marked
// loaded until the load callbacks are done, and the number shows that the modules had filled the
// initialise list before this callback ran.
void LoadCallbackPlain(ModuleManager& manager)
{
    s_LoadJournal.push_back(std::string("plain ") + (manager.IsLoaded() ? "loaded" : "loading") + " " +
                            std::to_string(manager.GetInitializeCallbacks().Count()));
    // A re-entrant load must neither register the modules again nor rerun these callbacks.
    manager.Load();
}

// Shows that the registered pointer comes back unchanged and that the callback is handed the
// manager that Get returns.
void LoadCallbackWithData(ModuleManager& manager, void* userData)
{
    s_LoadJournal.push_back(std::string("data ") + static_cast<const char*>(userData) +
                            (&manager == ModuleManager::Get() ? " same manager" : " other manager"));
}

TEST(ModuleManager, LoadRegistersEveryModuleOnceInTableOrderThenRunsLoadCallbacks)
{
    // Run again in one process, the test found the modules it had loaded the time before.
    NothingStartedScope fresh;
    s_LoadJournal.clear();
    ModuleManager& manager = *ModuleManager::Get();
    ASSERT_FALSE(manager.IsLoaded()) << "another test of this program loaded the modules first";
    // The manager keeps just the pointer, so the text has to live until Load has run the callback.
    // An array is used because a string literal does not convert to a non-const void*.
    static char text[] = "payload";
    ASSERT_TRUE(manager.AddInitCallback(&LoadCallbackPlain));
    ASSERT_TRUE(manager.AddInitCallback(&LoadCallbackWithData, text));

    manager.Load();
    // The second call must change nothing; a repeated registration would raise the counts from 28
    // to 56, and rerun callbacks would add lines to the journal.
    manager.Load();

    ASSERT_TRUE(manager.IsLoaded());
    EXPECT_EQ((std::vector<std::string>{"plain loading 28", "data payload same manager"}), s_LoadJournal);
    const int kModules = int(sizeof(kExpectedModules) / sizeof(kExpectedModules[0]));
    // A fixed number besides the table's own size, so that a row dropped from the macro list by
    // mistake is noticed.
    ASSERT_EQ(28, kModules);
    // The counts are asserted before the loop because operator[] does not check its index.
    ASSERT_EQ(kModules, manager.GetRegisterICallsCallbacks().Count());
    ASSERT_EQ(kModules, manager.GetInitializeCallbacks().Count());
    ASSERT_EQ(kModules, manager.GetCleanupCallbacks().Count());
    for (int i = 0; i < kModules; ++i)
    {
        const ExpectedModule& expected = kExpectedModules[i];
        SCOPED_TRACE(expected.name);
        const ModuleManager::CallbackEntry& icalls = manager.GetRegisterICallsCallbacks()[i];
        const ModuleManager::CallbackEntry& init = manager.GetInitializeCallbacks()[i];
        const ModuleManager::CallbackEntry& cleanup = manager.GetCleanupCallbacks()[i];
        // Entries hold their function as void* whatever its signature, so the expected pointer is
        // cast the same way before the comparison.
        EXPECT_EQ(reinterpret_cast<void*>(expected.registerICalls), icalls.function);
        EXPECT_EQ(reinterpret_cast<void*>(expected.initialize), init.function);
        EXPECT_EQ(reinterpret_cast<void*>(expected.cleanup), cleanup.function);
        EXPECT_FALSE(icalls.takesUserData || init.takesUserData || cleanup.takesUserData);
    }
}

std::vector<std::string> s_Calls;
void First()
{
    s_Calls.push_back("first");
}
void Second(void* userData)
{
    s_Calls.push_back(static_cast<const char*>(userData));
}
void Third()
{
    s_Calls.push_back("third");
}

// Mixes both kinds of callback in one list: the middle one takes user data and writes that text to
// the journal, so a lost pointer or a changed order would alter the expected sequence.
TEST(ModuleManager, CallbackListsRunInRegistrationOrderWithTheirUserData)
{
    ModuleManager::CallbackArray list;
    static char second[] = "second";
    ASSERT_TRUE(list.Register(&First));
    ASSERT_TRUE(list.Register(&Second, second));
    ASSERT_TRUE(list.Register(&Third));
    s_Calls.clear();
    list.Invoke();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), s_Calls);
}

void IgnoreLoad(ModuleManager&)
{
}

TEST(ModuleManager, The65thEntryOfAnyListIsRefusedWithTheMessage)
{
    ModuleManager::CallbackArray list;
    ModuleManager& manager = *ModuleManager::Get();
    // Fills the load list from its present count, since earlier tests may have left entries: with
    // 2 there, 62 are added. These entries are not removed again, so a later test that adds load
    // callbacks needs a fresh manager.
    for (int i = manager.GetLoadCallbacks().Count(); i < ModuleManager::kMaxCallbacks; ++i)
        ASSERT_TRUE(manager.AddInitCallback(&IgnoreLoad));
    for (int i = 0; i < ModuleManager::kMaxCallbacks; ++i)
        ASSERT_TRUE(list.Register(&First));

    LogCapture log;
    EXPECT_FALSE(list.Register(&First));
    // Both Register overloads and AddInitCallback are tried on full lists; each refusal returns
    // false, leaves the count at 64 and logs one line, which makes the three lines checked below.
    EXPECT_FALSE(list.Register(&Second, nullptr));
    EXPECT_FALSE(manager.AddInitCallback(&IgnoreLoad));
    EXPECT_EQ(64, list.Count());
    EXPECT_EQ(64, manager.GetLoadCallbacks().Count());
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(3u, lines.size());
    for (const LogCapture::Line& line : lines)
    {
        EXPECT_EQ(kLogTypeError, line.type);
        EXPECT_EQ(0u, line.text.find("Callback registration failed. Increase kMaxCallback.\n")) << line.text;
    }
}

// Adds the text rendering slot to the shared list. Each row names an interface type, its getter
// and its setter, and X is one of the small macros defined in the test.
#define MODULE_SLOTS(X)                                                                                                \
    TAVLO_MODULE_INTERFACE_SLOTS(X)                                                                                    \
    X(TextRendering::ITextRendering, TextRendering::GetITextRendering, TextRendering::SetITextRendering)

// Every slot holds what its module set (each its own value, so two slots sharing one variable
// would show) and is null again after the module's clean-up. A module an earlier test of the same
// process started (the whole-program runs of the sanitizer builds) keeps its slot: it is set aside
// and given back.
TEST(ModuleInterfaces, EachSlotIsNullThenHoldsItsOwnValueThenNullAgain)
{
    // Supplies a different address for each slot; the bytes are never read, as the pointers are
    // only stored and compared. This array and saved have room for 32 slots, so both must grow if
    // the list gets longer than that.
    alignas(16) static char storage[32][16];
    void* saved[32] = {};
    int index = 0;
// Going through const void* first lets the same macro accept getters that return a const pointer
// as well as those that do not.
#define SAVE_AND_CLEAR(Type, get, set)                                                                                 \
    saved[index++] = const_cast<void*>(static_cast<const void*>(get()));                                               \
    set(nullptr);
#define RESTORE(Type, get, set) set(static_cast<Type*>(saved[index++]));
#define CHECK_NULL(Type, get, set) EXPECT_EQ(nullptr, get()) << #get;
#define SET_DISTINCT(Type, get, set) set(reinterpret_cast<Type*>(storage[index++]));
#define CHECK_OWN(Type, get, set) EXPECT_EQ(reinterpret_cast<Type*>(storage[index++]), get()) << #get;
#define CLEAR(Type, get, set) set(nullptr);
    MODULE_SLOTS(SAVE_AND_CLEAR)
    index = 0;
    MODULE_SLOTS(CHECK_NULL)
    MODULE_SLOTS(SET_DISTINCT)
    EXPECT_EQ(20, index);
    // All slots are set before the first is checked. If two shared a variable, the later value
    // would have replaced the earlier one and CHECK_OWN would fail for the earlier slot. The index
    // restarts at zero so that each slot meets the address it was given.
    index = 0;
    MODULE_SLOTS(CHECK_OWN)
    MODULE_SLOTS(CLEAR)
    MODULE_SLOTS(CHECK_NULL)
    index = 0;
    // Walks the rows in the order they were saved, so each slot gets its own pointer back. The
    // checks above are EXPECT and not ASSERT, so this step is reached even after a mismatch.
    MODULE_SLOTS(RESTORE)
}
} // namespace

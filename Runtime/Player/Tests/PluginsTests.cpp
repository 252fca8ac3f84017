// Native plug-ins: name resolution (once, the runtime folder before the shell's search, names that
// climb out of a folder), opening and registering, failures, device and render events, audio
// effect definitions, the preloaded plug-ins, unloading, loads racing a render dispatch, and the
// device ownership around a registration from a thread that does not own the device.
#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Player/PreloadedPlugins.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

// The shell's answers, replaced for this test program: the runtime folder of native libraries and
// a table of the shell's plug-in search.
namespace
{
std::string s_NativeLibsFolder;
std::map<std::string, std::string> s_ShellPlugins;
std::atomic<int> s_ShellSearches{0};
} // namespace

std::string GetApplicationNativeLibsPath()
{
    return s_NativeLibsFolder;
}

std::string FindPluginExecutable(const std::string& name)
{
    ++s_ShellSearches;
    const auto found = s_ShellPlugins.find(name);
    return found != s_ShellPlugins.end() ? found->second : name;
}

namespace
{
const std::string kPluginDir = TAVLO_TEST_PLUGIN_DIR;

std::string PluginPath(const char* name)
{
    return kPluginDir + "/libPlugin" + name + ".so";
}

// What a loaded test plug-in recorded.
struct PluginRecord
{
    explicit PluginRecord(const char* name) : m_Handle(dlopen(PluginPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~PluginRecord()
    {
        if (m_Handle != nullptr)
            dlclose(m_Handle);
    }
    bool IsLoaded() const { return m_Handle != nullptr; }
    int Int(const char* function) const { return reinterpret_cast<int (*)()>(dlsym(m_Handle, function))(); }
    void* Pointer(const char* function) const { return reinterpret_cast<void* (*)()>(dlsym(m_Handle, function))(); }
    int DeviceEvents() const { return Int("TestPluginDeviceEvents"); }
    int RenderEvents() const { return Int("TestPluginRenderEvents"); }
    void* m_Handle;
};

std::vector<int> s_DeviceCallbackEvents;
void RecordDeviceEvent(TavloGfxDeviceEventType eventType)
{
    s_DeviceCallbackEvents.push_back(eventType);
}

class PluginsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        s_NativeLibsFolder = kPluginDir;
        s_ShellPlugins.clear();
        s_ShellSearches = 0;
        // A library an earlier test opened is still loaded and remembers what it was called.
        for (const char* name : {"A", "B", "C", "D"})
        {
            PluginRecord plugin(name);
            if (plugin.IsLoaded())
                reinterpret_cast<void (*)()>(dlsym(plugin.m_Handle, "TestPluginResetRecord"))();
        }
    }
    void TearDown() override
    {
        // A callback left registered by a test that stopped early would hear the next test's events.
        if (ITavloGraphics* graphics =
                reinterpret_cast<ITavloGraphics*>(GetTavloInterfaces()->GetInterface(kTavloGraphicsInterfaceGUID)))
            graphics->UnregisterDeviceEventCallback(&RecordDeviceEvent);
        if (IsGfxDevice())
            DestroyGfxDevice();
        g_ForcedGfxRenderer = -1;
        RuntimeStartupTest::TearDown();
    }
    static void MakeNullDevice()
    {
        g_ForcedGfxRenderer = kGfxRendererNull;
        ASSERT_NE(nullptr, InitializeGfxDevice(0));
    }
};

TEST_F(PluginsTest, ANameIsResolvedOnceAndItsLibraryRegisteredOnce)
{
    void* handle = nullptr;
    const char* path = FindAndLoadTavloPlugin("libPluginA.so", &handle);
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(PluginPath("A"), path); // found in the runtime folder: the shell is not asked
    EXPECT_EQ(0, s_ShellSearches.load());
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(1, PluginsGetCount());
    PluginRecord a("A");
    ASSERT_TRUE(a.IsLoaded());
    EXPECT_EQ(1, a.Int("TestPluginLoadCount"));
    EXPECT_EQ(GetTavloInterfaces(), a.Pointer("TestPluginInterfaces"));
    EXPECT_EQ(0, a.DeviceEvents()); // no device yet

    void* again = nullptr;
    EXPECT_EQ(path, FindAndLoadTavloPlugin("libPluginA.so", &again)); // the remembered answer
    EXPECT_EQ(handle, again);
    EXPECT_EQ(1, PluginsGetCount());
    EXPECT_EQ(1, a.Int("TestPluginLoadCount"));

    // Not in the runtime folder: the shell's search, once.
    s_ShellPlugins["B"] = PluginPath("B");
    EXPECT_EQ(PluginPath("B"), FindAndLoadTavloPlugin("B"));
    EXPECT_EQ(PluginPath("B"), FindAndLoadTavloPlugin("B"));
    EXPECT_EQ(1, s_ShellSearches.load());
    EXPECT_EQ(2, PluginsGetCount());
}

TEST_F(PluginsTest, TheRuntimeFolderWinsOverTheShellsSearch)
{
    s_ShellPlugins["libPluginC.so"] = PluginPath("D");
    EXPECT_EQ(PluginPath("C"), FindAndLoadTavloPlugin("libPluginC.so"));
    EXPECT_EQ(0, s_ShellSearches.load());
    const PluginRecord d("D"); // an earlier test may have left it loaded, but not loaded here
    EXPECT_TRUE(!d.IsLoaded() || d.Int("TestPluginLoadCount") == 0);
}

TEST_F(PluginsTest, FailuresKeepTheirMapping)
{
    LogCapture log;
    void* handle = &handle;
    // Nothing found anywhere: the name itself, without a message or a load.
    EXPECT_STREQ("nowhere", FindAndLoadTavloPlugin("nowhere", &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ("", log.Text());
    EXPECT_EQ(0, PluginsGetCount());

    // A library that does not open is reported each time, and the mapping stays.
    s_ShellPlugins["broken"] = kPluginDir + "/missing/libBroken.so";
    const char* path = FindAndLoadTavloPlugin("broken", &handle);
    EXPECT_EQ(s_ShellPlugins["broken"], path);
    EXPECT_EQ(nullptr, handle);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(0u, log.Lines()[0].text.find("Couldn't open " + s_ShellPlugins["broken"] +
                                           ", error: " + s_ShellPlugins["broken"] + ": cannot open shared object file"))
        << log.Text();
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    s_ShellPlugins["broken"] = PluginPath("D");
    EXPECT_EQ(path, FindAndLoadTavloPlugin("broken"));
    EXPECT_EQ(2u, log.Count());
    EXPECT_EQ(0, PluginsGetCount());
    EXPECT_EQ(2, s_ShellSearches.load()); // "nowhere" and "broken", once each
}

TEST_F(PluginsTest, ANameThatClimbsOutOfAFolderIsNeverJoinedOntoOne)
{
    // Regression: the name was joined onto the runtime folder and opened from wherever it led.
    // Joined onto the runtime folder (".../Plugins"), this name would lead to a real library.
    const std::string name = "../Plugins/libPluginA.so";
    void* handle = nullptr;
    EXPECT_EQ(name, FindAndLoadTavloPlugin(name.c_str(), &handle));
    EXPECT_EQ(nullptr, handle);
    EXPECT_EQ(0, s_ShellSearches.load());
    EXPECT_EQ(0, PluginsGetCount());
    EXPECT_STREQ("a/../b", FindAndLoadTavloPlugin("a/../b"));
    EXPECT_EQ(0, s_ShellSearches.load());
    // ".." inside a component is an ordinary name.
    FindAndLoadTavloPlugin("a..b");
    EXPECT_EQ(1, s_ShellSearches.load());
}

TEST_F(PluginsTest, APlugInWithoutEntryPointsIsCountedAndAudioDefinitionsAreAskedByIndex)
{
    FindAndLoadTavloPlugin("libPluginEmpty.so");
    FindAndLoadTavloPlugin("libPluginA.so");
    ASSERT_EQ(2, PluginsGetCount());
    TavloAudioEffectDefinition** definitions = nullptr;
    EXPECT_EQ(0, GetAudioEffectDefinitions(0, &definitions)); // no such entry point
    EXPECT_EQ(nullptr, definitions);
    EXPECT_EQ(2, GetAudioEffectDefinitions(1, &definitions));
    EXPECT_NE(nullptr, definitions);
    EXPECT_EQ(0, GetAudioEffectDefinitions(2, &definitions));
    EXPECT_EQ(0, GetAudioEffectDefinitions(-1, &definitions));
}

// The device reaches the plug-ins only through the hooks the player installs: a marker that the
// device inserts is each plug-in's render event.
TEST_F(PluginsTest, AMarkerTheDeviceInsertsIsEachPluginsRenderEvent)
{
    FindAndLoadTavloPlugin("libPluginA.so");
    PluginRecord a("A");
    MakeNullDevice();
    const int before = a.RenderEvents();
    GetGfxDevice().InsertCustomMarker(7);
    EXPECT_EQ(before + 1, a.RenderEvents());
    EXPECT_EQ(7, a.Int("TestPluginLastRenderEvent"));
}

TEST_F(PluginsTest, DeviceAndRenderEvents)
{
    FindAndLoadTavloPlugin("libPluginA.so");
    PluginRecord a("A");
    PluginsRenderMarker(5); // no device: no plug-in is called
    EXPECT_EQ(0, a.RenderEvents());

    MakeNullDevice();
    // A plug-in loaded after the device exists hears of it at once.
    FindAndLoadTavloPlugin("libPluginB.so");
    PluginRecord b("B");
    EXPECT_EQ(1, b.DeviceEvents());
    EXPECT_EQ(nullptr, b.Pointer("TestPluginLastDevice"));
    EXPECT_EQ(kGfxRendererNull, b.Int("TestPluginLastRenderer"));
    EXPECT_EQ(0, b.Int("TestPluginLastEventType"));

    ITavloGraphics* graphics =
        reinterpret_cast<ITavloGraphics*>(GetTavloInterfaces()->GetInterface(kTavloGraphicsInterfaceGUID));
    ASSERT_NE(nullptr, graphics);
    s_DeviceCallbackEvents.clear();
    graphics->RegisterDeviceEventCallback(&RecordDeviceEvent);
    int device = 0;
    PluginsSetGraphicsDevice(&device, kGfxRendererOpenGLCore, 0);
    EXPECT_EQ(kGfxRendererOpenGLCore, graphics->GetRenderer());
    EXPECT_EQ(&device, a.Pointer("TestPluginLastDevice"));
    EXPECT_EQ(kGfxRendererOpenGLCore, b.Int("TestPluginLastRenderer"));
    PluginsSetGraphicsDevice(&device, kGfxRendererNull, 1); // shut down: the renderer stays
    EXPECT_EQ(kGfxRendererOpenGLCore, graphics->GetRenderer());
    EXPECT_EQ(1, a.Int("TestPluginLastEventType"));
    EXPECT_EQ((std::vector<int>{0, 1}), s_DeviceCallbackEvents);
    graphics->UnregisterDeviceEventCallback(&RecordDeviceEvent);
    PluginsSetGraphicsDevice(&device, kGfxRendererNull, 1);
    EXPECT_EQ(2u, s_DeviceCallbackEvents.size());

    PluginsRenderMarker(42);
    EXPECT_EQ(1, a.RenderEvents());
    EXPECT_EQ(42, a.Int("TestPluginLastRenderEvent"));
    EXPECT_EQ(1, b.RenderEvents());
}

TEST_F(PluginsTest, PreloadedPlugInsEachAnnounceANullDeviceToEveryLoadedOne)
{
    PluginsInitializePreloadedPlugins(); // no build settings: nothing
    EXPECT_EQ(0, PluginsGetCount());
    ASSERT_TRUE(InitializeEngineNoGraphics());
    BuildSettings* settings =
        static_cast<BuildSettings*>(Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->preloadedPlugins = {core::string("libPluginA.so"), core::string("libPluginB.so"),
                                  core::string("libPluginC.so")};
    SetManagerPtrInContext(ManagerContext::kBuildSettings, settings);
    SetTavloGraphicsRenderer(17);
    PluginsInitializePreloadedPlugins();
    EXPECT_EQ(3, PluginsGetCount());
    EXPECT_EQ(3, PluginRecord("A").DeviceEvents());
    EXPECT_EQ(2, PluginRecord("B").DeviceEvents());
    EXPECT_EQ(1, PluginRecord("C").DeviceEvents());
    EXPECT_EQ(kGfxRendererNull, PluginRecord("A").Int("TestPluginLastRenderer"));
    EXPECT_EQ(kGfxRendererNull, GetTavloGraphicsRenderer());
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(settings);
}

TEST_F(PluginsTest, UnloadingCallsEachUnloadEntryAndForgetsTheNames)
{
    s_ShellPlugins["D"] = PluginPath("D");
    FindAndLoadTavloPlugin("D");
    FindAndLoadTavloPlugin("libPluginEmpty.so");
    EXPECT_EQ(2, PluginsGetCount());
    int unloads = -1;
    {
        PluginRecord d("D");
        UnloadAllPlugins();
        unloads = d.Int("TestPluginUnloadCount"); // the record still holds the library open
    }
    EXPECT_EQ(1, unloads);
    EXPECT_EQ(0, PluginsGetCount());
    FindAndLoadTavloPlugin("D"); // resolved again
    EXPECT_EQ(2, s_ShellSearches.load());
    EXPECT_EQ(1, PluginsGetCount());
}

// A device that records the ownership handed to other threads.
class OwnershipDevice : public NullGfxDevice
{
public:
    void AcquireThreadOwnership() override
    {
        ++acquires;
        held = true;
    }
    void ReleaseThreadOwnership() override
    {
        ++releases;
        held = false;
    }
    std::atomic<int> acquires{0};
    std::atomic<int> releases{0};
    std::atomic<bool> held{false};
};

OwnershipDevice* s_OwnershipDevice = nullptr;
// Per plug-in call: whether the device's ownership was held meanwhile.
std::vector<std::pair<std::string, bool>> s_OwnershipCalls;

void OwnershipPluginLoad(ITavloInterfaces*)
{
    s_OwnershipCalls.emplace_back("load", s_OwnershipDevice->held.load());
}

void OwnershipSetGraphicsDevice(void*, int, int eventType)
{
    s_OwnershipCalls.emplace_back("device " + std::to_string(eventType), s_OwnershipDevice->held.load());
}

TEST_F(PluginsTest, ARegistrationTakesTheDeviceOwnershipOnlyWhenTheCallerLacksIt)
{
    OwnershipDevice device;
    s_OwnershipDevice = &device;
    SetGfxDevice(&device); // this thread owns the device now
    struct Restore
    {
        ~Restore() { SetGfxDevice(nullptr); }
    } restore;
    TavloPluginFunctions functions;
    functions.pluginLoadFunc = &OwnershipPluginLoad;
    functions.setGraphicsDeviceFunc = &OwnershipSetGraphicsDevice;
    using Calls = std::vector<std::pair<std::string, bool>>;

    // The owner keeps its ownership as it is.
    void* first = dlopen(PluginPath("Empty").c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, first);
    RegisterPlugin(first, functions);
    EXPECT_EQ((Calls{{"load", false}, {"device 0", false}}), s_OwnershipCalls);
    EXPECT_EQ(0, device.acquires.load());

    // Another thread holds the ownership around each call into the plug-in and gives it back.
    void* second = dlopen(PluginPath("D").c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, second);
    s_OwnershipCalls.clear();
    std::thread([&] { RegisterPlugin(second, functions); }).join();
    EXPECT_EQ((Calls{{"load", true}, {"device 0", true}}), s_OwnershipCalls);
    EXPECT_GE(device.acquires.load(), 1);
    EXPECT_EQ(device.acquires.load(), device.releases.load());
    EXPECT_FALSE(device.held.load());
    EXPECT_EQ(2, PluginsGetCount());

    // A library registered already calls nothing and takes nothing.
    s_OwnershipCalls.clear();
    const int acquires = device.acquires.load();
    std::thread([&] { RegisterPlugin(second, functions); }).join();
    EXPECT_TRUE(s_OwnershipCalls.empty());
    EXPECT_EQ(acquires, device.acquires.load());
    EXPECT_EQ(2, PluginsGetCount());
}

TEST_F(PluginsTest, LoadsFromManyThreadsWhileEventsAreDispatched)
{
    MakeNullDevice();
    FindAndLoadTavloPlugin("libPluginA.so");
    const char* names[] = {"libPluginA.so", "libPluginB.so", "libPluginC.so", "libPluginD.so", "libPluginEmpty.so"};
    std::atomic<int> running{8};
    std::vector<std::thread> loaders;
    for (int t = 0; t < 8; ++t)
        loaders.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 20; ++round)
                    FindAndLoadTavloPlugin(names[(t + round) % 5]);
                --running;
            });
    int dispatches = 0;
    while (running.load() > 0 || dispatches == 0)
    {
        PluginsRenderMarker(dispatches);
        ++dispatches;
    }
    for (std::thread& loader : loaders)
        loader.join();
    EXPECT_EQ(5, PluginsGetCount());
    // A was there before the first dispatch: it saw every one.
    EXPECT_EQ(dispatches, PluginRecord("A").RenderEvents());
    PluginsRenderMarker(-1);
    EXPECT_EQ(dispatches + 1, PluginRecord("A").RenderEvents());
    // Every plug-in registered by now receives the next event.
    const int before = PluginRecord("D").RenderEvents();
    PluginsRenderMarker(-2);
    EXPECT_EQ(before + 1, PluginRecord("D").RenderEvents());
}
} // namespace

TEST_F(PluginsTest, IdentifiersWithOneHighWordAreToldApartByTheirLowWord)
{
    ITavloInterfaces* interfaces = GetTavloInterfaces();
    int first = 0;
    int second = 0;
    const TavloInterfaceGUID high = {0x1234567800000000ULL, 2};
    const TavloInterfaceGUID low = {0x1234567800000000ULL, 1};
    interfaces->RegisterInterface(high, reinterpret_cast<ITavloInterface*>(&first));
    interfaces->RegisterInterface(low, reinterpret_cast<ITavloInterface*>(&second));
    EXPECT_EQ(reinterpret_cast<ITavloInterface*>(&first), interfaces->GetInterface(high));
    EXPECT_EQ(reinterpret_cast<ITavloInterface*>(&second), interfaces->GetInterface(low));
    // A low word that only matches once the high word is ignored, or a neighbour in the order.
    EXPECT_EQ(nullptr, interfaces->GetInterface({0x1234567800000000ULL, 3}));
    EXPECT_EQ(nullptr, interfaces->GetInterface({0x1234567800000001ULL, 1}));
    EXPECT_EQ(nullptr, interfaces->GetInterface({0x1234567700000000ULL, 2}));
    // The first registration of an identifier stays.
    interfaces->RegisterInterface(high, reinterpret_cast<ITavloInterface*>(&second));
    EXPECT_EQ(reinterpret_cast<ITavloInterface*>(&first), interfaces->GetInterface(high));
}

namespace
{
std::vector<int> s_NumberedDeviceEvents;

template<int kIndex>
void RecordNumberedDeviceEvent(TavloGfxDeviceEventType)
{
    s_NumberedDeviceEvents.push_back(kIndex);
}

template<int... kIndices>
std::vector<TavloGraphicsDeviceEventCallback> NumberedDeviceCallbacks(std::integer_sequence<int, kIndices...>)
{
    return {&RecordNumberedDeviceEvent<kIndices>...};
}
} // namespace

TEST_F(PluginsTest, ASixtyFifthDeviceCallbackIsRefusedAndTheOthersKeepTheirOrder)
{
    ITavloGraphics* graphics =
        reinterpret_cast<ITavloGraphics*>(GetTavloInterfaces()->GetInterface(kTavloGraphicsInterfaceGUID));
    ASSERT_NE(nullptr, graphics);
    const std::vector<TavloGraphicsDeviceEventCallback> callbacks =
        NumberedDeviceCallbacks(std::make_integer_sequence<int, 65>());
    s_NumberedDeviceEvents.clear();
    LogCapture log;
    for (int i = 0; i < 64; ++i)
        graphics->RegisterDeviceEventCallback(callbacks[i]);
    EXPECT_EQ(0u, log.Count());
    graphics->RegisterDeviceEventCallback(callbacks[64]);
    EXPECT_NE(std::string::npos, log.Text().find("Callback registration failed. Increase kMaxCallback."));

    InvokeTavloDeviceEventCallbacks(kTavloGfxDeviceEventInitialize);
    std::vector<int> expected(64);
    for (int i = 0; i < 64; ++i)
        expected[i] = i;
    EXPECT_EQ(expected, s_NumberedDeviceEvents);

    // Taking one out moves the later ones down, so a free place opens and the order holds.
    graphics->UnregisterDeviceEventCallback(callbacks[10]);
    graphics->RegisterDeviceEventCallback(callbacks[64]);
    s_NumberedDeviceEvents.clear();
    InvokeTavloDeviceEventCallbacks(kTavloGfxDeviceEventInitialize);
    expected.erase(expected.begin() + 10);
    expected.push_back(64);
    EXPECT_EQ(expected, s_NumberedDeviceEvents);
    for (TavloGraphicsDeviceEventCallback callback : callbacks)
        graphics->UnregisterDeviceEventCallback(callback);
}

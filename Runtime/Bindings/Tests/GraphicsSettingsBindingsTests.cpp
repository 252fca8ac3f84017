// The screen, quality and render-settings calls on the real runtime: what the screen manager holds
// and is asked, the bounds the managers keep as scripts observe them, the device's queued frames
// held to -1..10, the frame rate the vertical-sync count paces at, the names two properties share,
// and the order in which the Graphics group registers its classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// A 60 Hz window with two modes that records what it is asked.
class RecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
    float GetDPI() const override { return 96.0f; }
    // The refresh rate of 60 is what the vertical-sync test divides: a count of 2 gives 30 frames
    // per second.
    Resolution GetCurrentResolution() override { return {800, 600, 60}; }
    Resolutions GetResolutions(int display, bool limitToWindow) override
    {
        // The arguments are kept so that a test can check which display the script call asks about
        // and whether it limits the modes to the window.
        askedDisplay = display;
        askedLimit = limitToWindow;
        return {{640, 480, 60}, {1920, 1080, 144}};
    }
    // Sets the window's state directly, without a request, so that a test can put the window and
    // the pending request at odds.
    void SetFullScreenState(bool fullscreen) { m_IsFullscreen = fullscreen; }
    // Both start at the opposite of what the test expects (display 0, no limit), so fields that
    // were not written cannot pass for a correct call.
    int askedDisplay = -1;
    bool askedLimit = true;
};

// A free function, because the factory is held as a plain function pointer.
ScreenManager* MakeRecordingScreen()
{
    return new RecordingScreen();
}

// Mirrors one element of the managed resolution array: three 32-bit ints, 12 bytes, the element
// size given when the array is read.
struct ManagedResolution
{
    int32_t width, height, refreshRate;
};

// Swaps in a recording screen manager, a null device and fresh settings managers, and undoes the
// swaps in TearDown. The tests set values through script calls and read them from the native
// managers, or the other way round.
class GraphicsSettingsBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_SavedFactory = GetScreenManagerFactory();
        // An existing manager has to go before InitScreenManager runs, so that the one in use
        // comes from the factory set in the next line. The earlier factory is saved first for
        // TearDown.
        ReleaseScreenManager();
        SetScreenManagerFactory(&MakeRecordingScreen);
        InitScreenManager();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        Install<PlayerSettings>(ManagerContext::kPlayerSettings);
        m_Quality = Install<QualitySettings>(ManagerContext::kQualitySettings);
        m_Render = Install<RenderSettings>(ManagerContext::kRenderSettings);
    }
    void TearDown() override
    {
        // Takes the managers out in the reverse order of their installation. Each slot is emptied
        // before its object is destroyed, so the context does not hold a pointer to a destroyed
        // manager.
        for (auto it = m_Installed.rbegin(); it != m_Installed.rend(); ++it)
        {
            SetManagerPtrInContext(it->first, nullptr);
            DestroySingleObject(it->second);
        }
        SetGfxDevice(m_SavedDevice);
        // The recording screen is released while its factory is still set; then the earlier
        // factory is put back. No new manager is made here.
        ReleaseScreenManager();
        SetScreenManagerFactory(m_SavedFactory);
    }
    // The cast holds as long as the manager was made by this fixture's factory. The manager is
    // fetched anew on each call, because one test releases and recreates it; a reference kept
    // across that would dangle. It must not be called after a test has released the manager.
    RecordingScreen& Screen() { return static_cast<RecordingScreen&>(GetScreenManager()); }
    template<class T>
    T* Install(int slot)
    {
        // Creates a manager with default values, puts it in the context slot where the engine
        // looks for it, and records the pair so that TearDown can empty the slot and destroy the
        // object.
        T* manager = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        manager->Reset();
        SetManagerPtrInContext(slot, manager);
        m_Installed.emplace_back(slot, manager);
        return manager;
    }

    // The number of arguments is passed along with the method name, so the vector must hold
    // exactly as many entries as the managed method has parameters.
    StaticCallResult Static(const char* className, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine", className, method, int(arguments.size()),
                                arguments.data());
    }
    int QualityInt(const char* method) { return UnboxedResult<int>(Static("QualitySettings", method)); }
    void SetQualityInt(const char* method, int value)
    {
        EXPECT_EQ("", Static("QualitySettings", method, {&value}).exception) << method;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    ScreenManagerFactory m_SavedFactory = nullptr;
    QualitySettings* m_Quality = nullptr;
    RenderSettings* m_Render = nullptr;
    std::vector<std::pair<int, Object*>> m_Installed;
};

TEST_F(GraphicsSettingsBindingsTest, QualityValuesAreHeldToTheBoundsTheManagerKeeps)
{
    struct Case
    {
        const char* property;
        int set;
        int read;
    };
    // Each row gives the property, the value a script sets and the value it reads back.
    // Anti-aliasing goes down to the nearest supported count: 3 becomes 2, 5 and 7 become 4, 9
    // becomes 8, and 1 becomes 0. Three shadow cascades become 2. The other rows are held to the
    // nearer end of their range.
    const Case cases[] = {
        {"shadowCascades", 3, 2},         {"shadowCascades", 0, 1},   {"shadowCascades", 9, 4},
        {"antiAliasing", 1, 0},           {"antiAliasing", 3, 2},     {"antiAliasing", 5, 4},
        {"antiAliasing", 7, 4},           {"antiAliasing", 9, 8},     {"antiAliasing", 2, 2},
        {"blendWeights", 3, 2},           {"vSyncCount", 5, 2},       {"shadows", -1, 0},
        {"asyncUploadTimeSlice", 50, 33}, {"maximumLODLevel", 12, 7}, {"masterTextureLimit", -3, 0},
    };
    for (const Case& c : cases)
    {
        SetQualityInt((std::string("set_") + c.property).c_str(), c.set);
        EXPECT_EQ(c.read, QualityInt((std::string("get_") + c.property).c_str())) << c.property << " " << c.set;
    }
}

TEST_F(GraphicsSettingsBindingsTest, LevelSelectionClampsToTheLevelsThereAre)
{
    const int last = m_Quality->GetQualitySettingsCount() - 1;
    // At least two levels are needed, or the step down from the last one below would have nowhere
    // to go.
    ASSERT_GT(last, 0);
    SetQualityInt("set_currentLevel", -5);
    EXPECT_EQ(0, QualityInt("get_currentLevel"));
    SetQualityInt("set_currentLevel", 1000);
    EXPECT_EQ(last, QualityInt("GetQualityLevel"));
    // A managed bool is one byte, so it is passed as the address of a byte.
    uint8_t expensive = 1;
    Static("QualitySettings", "IncreaseLevel", {&expensive});
    // Already at the last level, the increase changes nothing and does not wrap round to the
    // first.
    EXPECT_EQ(last, m_Quality->GetCurrentIndex());
    Static("QualitySettings", "DecreaseLevel", {&expensive});
    EXPECT_EQ(last - 1, m_Quality->GetCurrentIndex());

    MonoArray* names = reinterpret_cast<MonoArray*>(Static("QualitySettings", "get_names").value);
    ASSERT_NE(nullptr, names);
    ASSERT_EQ(uint32_t(last + 1), scripting_array_length(names));
    // Comparing the last name as well as the length shows that the names come in level order.
    EXPECT_EQ(
        std::string(m_Quality->GetQualityForIndex(last).name.c_str()),
        MonoStringToCpp(reinterpret_cast<MonoString*>(*Scripting::GetScriptingArrayObjectElementImpl(names, last))));
}

TEST_F(GraphicsSettingsBindingsTest, QueuedFramesReachTheDeviceHeldToMinusOneToTen)
{
    struct Case
    {
        int set;
        int device;
    };
    // One value beyond each end, one in the middle and the two ends themselves, which pass
    // unchanged. The device and the script getter must agree on the held value.
    for (const Case& c : {Case{50, 10}, Case{-7, -1}, Case{3, 3}, Case{10, 10}, Case{-1, -1}})
    {
        SetQualityInt("set_maxQueuedFrames", c.set);
        EXPECT_EQ(c.device, m_Device.GetMaxBufferedFrames()) << c.set;
        EXPECT_EQ(c.device, QualityInt("get_maxQueuedFrames")) << c.set;
    }
    EXPECT_EQ(QualityInt("get_desiredColorSpace"), QualityInt("get_activeColorSpace"));
}

TEST_F(GraphicsSettingsBindingsTest, ReflectionBouncesRunTheConsistencyCheckThatAlsoHoldsFogDensity)
{
    float density = 3.0f;
    Static("RenderSettings", "set_fogDensity", {&density});
    // Setting the density stores 3 as it is. It is brought down to 1 only by the check that runs
    // when the bounces are set, so the order of the two setters matters here.
    EXPECT_EQ(3.0f, m_Render->GetFogDensity());
    int bounces = 9;
    Static("RenderSettings", "set_reflectionBounces", {&bounces});
    // Nine bounces are held to 5, and the same check has lowered the fog density from 3 to 1.
    EXPECT_EQ(5, UnboxedResult<int>(Static("RenderSettings", "get_reflectionBounces")));
    EXPECT_EQ(1.0f, UnboxedResult<float>(Static("RenderSettings", "get_fogDensity")));
}

TEST_F(GraphicsSettingsBindingsTest, AmbientLightIsTheSkyColourUnderAnotherName)
{
    // The shared value is tested both ways: written as the ambient light and read as the sky
    // colour, then written as the sky colour and read as the ambient light.
    ColorRGBAf colour(0.25f, 0.5f, 0.75f, 1.0f);
    Static("RenderSettings", "INTERNAL_set_ambientLight", {&colour});
    EXPECT_EQ(colour, m_Render->GetAmbientSkyColor());
    ColorRGBAf sky(0.1f, 0.2f, 0.3f, 0.4f);
    Static("RenderSettings", "INTERNAL_set_ambientSkyColor", {&sky});
    ColorRGBAf read;
    Static("RenderSettings", "INTERNAL_get_ambientLight", {&read});
    EXPECT_EQ(sky, read);
}

TEST_F(GraphicsSettingsBindingsTest, TheScreenAnswersWhatItsManagerHolds)
{
    EXPECT_EQ(800, UnboxedResult<int>(Static("Screen", "get_width")));
    EXPECT_EQ(600, UnboxedResult<int>(Static("Screen", "get_height")));
    EXPECT_EQ(96.0f, UnboxedResult<float>(Static("Screen", "get_dpi")));
    // A plain getter returning the value, read as a script reads it (the value is returned in
    // registers, which a call of the bare internal call from here would not take).
    EXPECT_EQ("800 x 600 @ 60Hz",
              MonoStringToCpp(ScriptingInvocation(FixtureClass("ResolutionProbe"), "Current").Invoke<MonoString*>()));

    MonoArray* modes = reinterpret_cast<MonoArray*>(Static("Screen", "get_resolutions").value);
    ASSERT_NE(nullptr, modes);
    ASSERT_EQ(2u, scripting_array_length(modes));
    EXPECT_EQ(0, Screen().askedDisplay);
    EXPECT_FALSE(Screen().askedLimit);
    // Reads element 1 at a stride of 12 bytes. The second mode is used because a wrong stride
    // would not show at element 0.
    const auto* second = static_cast<const ManagedResolution*>(scripting_array_element_ptr(modes, 1, 12));
    EXPECT_EQ(1920, second->width);
    EXPECT_EQ(1080, second->height);
    EXPECT_EQ(144, second->refreshRate);

    int width = 1280, height = 720, refresh = 75;
    uint8_t full = 1;
    EXPECT_EQ("", Static("Screen", "SetResolution", {&width, &height, &full, &refresh}).exception);
    // The new size is held as a request: the recording screen's own width and height are fixed at
    // 800 by 600.
    EXPECT_EQ(1280, Screen().GetRequestedWidth());
    EXPECT_EQ(720, Screen().GetRequestedHeight());
    EXPECT_EQ(1, Screen().GetRequestedFullscreen());
    EXPECT_EQ(75, Screen().GetRequestedRefreshRate());
}

TEST_F(GraphicsSettingsBindingsTest, FullScreenIsRequestedOnlyWhenItDiffersFromThePendingRequestOrTheWindow)
{
    struct Case
    {
        bool fullScreenNow;
        int pending; // -1 none
        bool set;
        int requested;
    };
    // The value set is compared with the pending request if there is one, otherwise with the
    // window. In the seventh row the window is full screen but a request to leave is pending, so
    // setting true makes a new request, 1. In the first two rows nothing differs and no request
    // appears.
    const Case cases[] = {
        {false, -1, false, -1}, {true, -1, true, -1}, {false, -1, true, 1}, {true, -1, false, 0},
        {false, 1, true, 1},    {true, 0, false, 0},  {true, 0, true, 1},   {false, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        // A new manager for each row, so that a request made in one row is not still pending in
        // the next.
        ReleaseScreenManager();
        InitScreenManager();
        Screen().SetFullScreenState(c.fullScreenNow);
        if (c.pending != -1)
            Screen().RequestSetFullscreen(c.pending == 1);
        uint8_t value = c.set ? 1 : 0;
        Static("Screen", "set_fullScreen", {&value});
        EXPECT_EQ(c.requested, Screen().GetRequestedFullscreen())
            << c.fullScreenNow << " " << c.pending << " " << c.set;
        // The getter reports the window's present state, whatever has been requested.
        EXPECT_EQ(c.fullScreenNow, UnboxedResult<bool>(Static("Screen", "get_fullScreen")));
    }
}

TEST_F(GraphicsSettingsBindingsTest, OrientationBitsRequestsAndTheBaseSleepTimeout)
{
    // The order matters: a property's position is its bit, so the four give the masks 1, 2, 4 and
    // 8.
    const char* const properties[] = {"autorotateToPortrait", "autorotateToPortraitUpsideDown",
                                      "autorotateToLandscapeLeft", "autorotateToLandscapeRight"};
    for (int bit = 0; bit < 4; ++bit)
    {
        uint8_t on = 1, off = 0;
        Static("Screen", (std::string("set_") + properties[bit]).c_str(), {&on});
        // Compares the whole mask, so setting one orientation must leave the others off. This
        // needs the mask to be back at 0 after each round, which the last check of the loop
        // confirms.
        EXPECT_EQ(1 << bit, Screen().GetEnabledOrientations()) << properties[bit];
        EXPECT_TRUE(UnboxedResult<bool>(Static("Screen", (std::string("get_") + properties[bit]).c_str())));
        Static("Screen", (std::string("set_") + properties[bit]).c_str(), {&off});
        EXPECT_EQ(0, Screen().GetEnabledOrientations()) << properties[bit];
    }
    int orientation = kLandscapeLeft;
    Static("Screen", "set_orientation", {&orientation});
    EXPECT_EQ(kLandscapeLeft, Screen().GetRequestedOrientation());
    // The request does not turn the screen: the orientation read back is still portrait.
    EXPECT_EQ(kPortrait, UnboxedResult<int>(Static("Screen", "get_orientation")));

    int timeout = 30;
    Static("Screen", "set_sleepTimeout", {&timeout});
    // This screen class does not override the sleep timeout, and the base answers -1 even after 30
    // was set.
    EXPECT_EQ(-1, UnboxedResult<int>(Static("Screen", "get_sleepTimeout")));
}

TEST_F(GraphicsSettingsBindingsTest, WithoutAScreenManagerTheScreenIsEmptyAndIgnoresRequests)
{
    // From here on Screen() must not be used, as there is no manager to refer to. The calls answer
    // with fixed values instead: width 0, sleep timeout -1, not full screen.
    ReleaseScreenManager();
    EXPECT_EQ(0, UnboxedResult<int>(Static("Screen", "get_width")));
    EXPECT_EQ(-1, UnboxedResult<int>(Static("Screen", "get_sleepTimeout")));
    MonoArray* modes = reinterpret_cast<MonoArray*>(Static("Screen", "get_resolutions").value);
    // Scripts get an empty array and not null, so they can loop over it without a check.
    ASSERT_NE(nullptr, modes);
    EXPECT_EQ(0u, scripting_array_length(modes));
    uint8_t value = 1;
    EXPECT_EQ("", Static("Screen", "set_fullScreen", {&value}).exception);
    EXPECT_FALSE(UnboxedResult<bool>(Static("Screen", "get_fullScreen")));
}

// The frame step paces at the rate GetActualTargetFrameRate answers (every count-th refresh of the
// screen); the script's count reaches it held to 0..2.
TEST_F(GraphicsSettingsBindingsTest, TheVerticalSyncCountOfAScriptPacesTheFrameRate)
{
    struct Case
    {
        int set;
        float rate;
    };
    // At 60 Hz a count of 2 gives 60 / 2 = 30 and a count of 1 gives 60. The 7 is held to 2 and so
    // gives 30 again.
    for (const Case& c : {Case{2, 30.0f}, Case{1, 60.0f}, Case{7, 30.0f}})
    {
        SetQualityInt("set_vSyncCount", c.set);
        EXPECT_EQ(c.rate, GetActualTargetFrameRate()) << c.set;
    }
    SetQualityInt("set_vSyncCount", 0);
}

TEST_F(GraphicsSettingsBindingsTest, TheGraphicsGroupRegistersItsClassesInTableOrderWithTheirCounts)
{
    // The group's calls lie between the first occlusion-area call and the last static-batching one.
    const std::vector<std::string> registered = GetRegisteredInternalCallNames();
    size_t first = 0;
    // Finds the first name that starts with the group's first class; calls registered before the
    // group are passed over.
    while (first < registered.size() && registered[first].rfind("TavloEngine.OcclusionArea::", 0) != 0)
        ++first;
    ASSERT_LT(first, registered.size());
    size_t at = first;
    int total = 0;
    for (const GraphicsBindingsClass& graphicsClass : kGraphicsBindingsClasses)
    {
        const std::string prefix = std::string("TavloEngine.") + graphicsClass.name + "::";
        int count = 0;
        // Counts the run of names belonging to this class and stops at the first other one. Since
        // the position does not move past a name that fails to match, a class out of order or a
        // stray call in between makes the following counts come out wrong, which is how the order
        // is tested.
        while (at < registered.size() && registered[at].rfind(prefix, 0) == 0)
        {
            ++count;
            ++at;
        }
        EXPECT_EQ(graphicsClass.calls, count) << graphicsClass.name;
        total += count;
    }
    // Guards the sum separately: a call added to a class and to its table entry passes the check
    // in the loop but fails here until this number is updated.
    EXPECT_EQ(406, total);
}

TEST_F(GraphicsSettingsBindingsTest, TheSunIsTheAssignedLightOrElseTheBrightestDirectionalOne)
{
    GameObject& dim = CreateGameObjectWithHideFlags("Dim", true, 0, "Transform", "Light", nullptr);
    GameObject& bright = CreateGameObjectWithHideFlags("Bright", true, 0, "Transform", "Light", nullptr);
    GameObject& point = CreateGameObjectWithHideFlags("Point", true, 0, "Transform", "Light", nullptr);
    Light& dimLight = *dim.QueryComponent<Light>();
    Light& brightLight = *bright.QueryComponent<Light>();
    Light& pointLight = *point.QueryComponent<Light>();
    dimLight.SetLightType(kLightDirectional);
    dimLight.SetIntensity(0.25f);
    brightLight.SetLightType(kLightDirectional);
    brightLight.SetIntensity(2.0f);
    pointLight.SetLightType(kLightPoint);
    // The strongest light of the three, but a point light. If intensity alone decided, it would be
    // chosen over the directional one at 2.
    pointLight.SetIntensity(8.0f);

    EXPECT_EQ(Scripting::ScriptingWrapperFor(&brightLight), Static("RenderSettings", "get_sun").value);
    MonoObject* assigned = Scripting::ScriptingWrapperFor(&dimLight);
    Static("RenderSettings", "set_sun", {assigned});
    // The assigned light wins although its intensity, 0.25, is below the other directional light's
    // 2.
    EXPECT_EQ(assigned, Static("RenderSettings", "get_sun").value);
    // An assigned sun that is gone leaves the brightest again.
    DestroyObjectHighLevel(&dim);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&brightLight), Static("RenderSettings", "get_sun").value);
    Static("RenderSettings", "set_sun", {nullptr});
    // Assigning null stores instance ID 0, which stands for no assigned sun.
    EXPECT_EQ(0, m_Render->GetSunInstanceID());
    // These objects were not handed to the fixture, so the test destroys them itself. With no
    // light left the answer is null.
    DestroyObjectHighLevel(&bright);
    DestroyObjectHighLevel(&point);
    EXPECT_EQ(nullptr, Static("RenderSettings", "get_sun").value);
}
} // namespace

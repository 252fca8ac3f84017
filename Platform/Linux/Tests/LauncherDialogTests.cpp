// The launcher dialog: input entries and their texts, stored bindings, the screen, quality and
// monitor callbacks with their preference keys, when and how the dialog plug-in is started (a
// stand-in plug-in replays a script), and the capture of a new key or joystick axis on Xvfb.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/Linux/LauncherDialog.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"
#include "Tests/Support/TestVindral.h"

namespace
{
// The input layer as the launcher sees it: axes, key names, held keys and joystick positions
// that a test scripts, and counts of what the launcher called.
struct FakeInput
{
    // The launcher gets a pointer to this vector, so a captured or stored binding is written
    // straight into it and the tests read the result here.
    std::vector<InputAxis> axes;
    // A name missing from the map is answered with 0, which stands for an unknown key.
    std::map<std::string, int> keys; // name -> code
    std::vector<int> heldKeys;       // ConfigureButton's answer per pass after the first (0: none)
    std::vector<std::vector<std::vector<float>>> positions; // per call; the last one repeats
    std::vector<std::string> displays;
    Display* display = nullptr; // where the pass hook sends its scripted event
    int sendOnPass = -1;        // the pass whose hook sends the event
    bool sendClose = false;     // a close request instead of a key press
    // passes is advanced by the pass hook and indexes heldKeys, so a test that runs a second
    // capture sets it back to 0 first. positionCalls counts separately and is not tied to passes.
    int passes = 0, positionCalls = 0, inits = 0, endFrames = 0;
};
// The service lambdas capture nothing and find their test's data through this pointer. It points
// into the running fixture and is null between tests.
FakeInput* s_Input = nullptr;

// Makes the process arguments a program name followed by the given options; an empty list
// therefore leaves one argument. Only the pointers are copied, so callers pass string literals.
void SetArguments(const std::vector<const char*>& arguments)
{
    // Static, so that the array handed to SetupArgv is still there after this function returns.
    // The next call reuses the vector and replaces its content.
    static std::vector<const char*> s_Arguments;
    s_Arguments = arguments;
    s_Arguments.insert(s_Arguments.begin(), "Lumbrel");
    SetupArgv(int(s_Arguments.size()), s_Arguments.data());
}

// The newest top-level window of the connection: the capture's prompt.
Window NewestWindow(Display* display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // XQueryTree lists children from the bottom of the stack to the top, and a new window starts
    // on top. The last child is thus the newest as long as nothing restacks the windows. With no
    // children at all the result is 0.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    const Window newest = count > 0 ? children[count - 1] : 0;
    if (children != nullptr)
        XFree(children);
    return newest;
}

// Plays the user's part from inside the capture loop: it addresses the newest window, which during
// a capture is the prompt, and sends it either a close request or an Escape press.
void SendScriptedEvent()
{
    Display* display = s_Input->display;
    const Window window = NewestWindow(display);
    XEvent event;
    // XEvent is a union, so clearing it all keeps stack garbage out of the fields that are not set
    // below.
    memset(&event, 0, sizeof(event));
    if (s_Input->sendClose)
    {
        event.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        // Format 32 makes Xlib read the data as longs, so the protocol atom belongs in l[0].
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever that client has selected.
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    else
    {
        event.type = KeyPress;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        // The server deals in keycodes, so the keysym is translated through this display's own
        // keyboard map.
        event.xkey.keycode = XKeysymToKeycode(display, XK_Escape);
        event.xkey.same_screen = True;
        // Sent without propagation, so it arrives only if the prompt window itself has selected
        // key presses.
        XSendEvent(display, window, False, KeyPressMask, &event);
    }
    // Waits for the server's answer, by which time the event is in this connection's queue. False
    // keeps the queued events instead of discarding them.
    XSync(display, False);
}

// Entries are matched to the services by position, so their order must follow LauncherServices.
// Key names come in two forms that tests can tell apart: "k98" is the stored name and "Key 98" the
// displayed one. The key event entry answers 27 for any event, which shows that a binding of 27
// came through an event.
const LauncherServices kFakeServices = {
    [] { return &s_Input->axes; },
    [](int key) { return "k" + std::to_string(key); },
    [](const std::string& name)
    {
        const auto found = s_Input->keys.find(name);
        return found != s_Input->keys.end() ? found->second : 0;
    },
    [](int key) { return "Key " + std::to_string(key); },
    [](int* key)
    {
        // During the first pass the subtraction wraps to a huge index, which the range check below
        // turns into "no key held". With heldKeys {0, 0, 98}, passes 2 and 3 answer false and pass
        // 4 has index 2 and answers 98.
        const size_t pass = size_t(s_Input->passes - 2); // asked from the second pass on
        if (pass >= s_Input->heldKeys.size() || s_Input->heldKeys[pass] == 0)
            return false;
        *key = s_Input->heldKeys[pass];
        return true;
    },
    [](XKeyEvent*) { return 27; },
    [](int button) { return button == 1   ? 0
                            : button == 3 ? 1
                                          : button; },
    []
    {
        // Counted before the comparison, so sendOnPass is numbered from 1 and its default of -1
        // never matches.
        ++s_Input->passes;
        if (s_Input->passes == s_Input->sendOnPass)
            SendScriptedEvent();
    },
    [] {},
    [] { ++s_Input->inits; },
    [] { ++s_Input->endFrames; },
    []
    {
        const auto& positions = s_Input->positions;
        if (positions.empty())
            return std::vector<std::vector<float>>();
        // The index stops at the last snapshot, so a short script can feed a capture of any
        // length: with three snapshots, calls 3, 4 and 5 all return the third. The empty case must
        // be handled before this, because size() - 1 would wrap.
        return positions[std::min(size_t(s_Input->positionCalls++), positions.size() - 1)];
    },
    [] { return int(s_Input->displays.size()); },
    [](int index) { return s_Input->displays[size_t(index)]; },
};

// Builds an axis with its primary keys only. The alternate keys and joystick fields keep their
// defaults unless the test sets them.
InputAxis Axis(const char* name, int type, int positive, int negative = 0)
{
    InputAxis axis;
    axis.m_Name = name;
    axis.type = type;
    axis.positiveButton = positive;
    axis.negativeButton = negative;
    return axis;
}

// Runs each test on an engine without graphics, with fresh player settings and the scripted input
// services in place of the real ones.
class LauncherTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->productName = "Game";
        SetPlayerSettingsPtr(m_Settings);
        // Preferences are wiped here and again in TearDown, so bindings or screen settings stored
        // by one test can't decide the outcome of another.
        PlayerPrefs::DeleteAll();
        s_Input = &m_Input;
        SetLauncherServices(&kFakeServices);
    }
    void TearDown() override
    {
        // The services are withdrawn before s_Input is cleared, because each call through them may
        // dereference it.
        SetLauncherServices(nullptr);
        ResetLauncherState();
        s_Input = nullptr;
        PlayerPrefs::DeleteAll();
        // Drops options such as -show-screen-selector, which would otherwise reach the next test.
        SetArguments({});
        // The context lets go of the quality settings before the object is destroyed, so it never
        // holds a dangling pointer. The player settings follow the same order below.
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        // Only a test that needs quality settings creates them, so the pointer is often null.
        if (m_Quality != nullptr)
            DestroySingleObject(m_Quality);
        SetPlayerSettingsPtr(nullptr);
        DestroySingleObject(m_Settings);
        RuntimeStartupTest::TearDown();
    }

    struct Entry
    {
        std::string name, primary, secondary;
    };
    static Entry GetEntry(int index)
    {
        // The buffers start full of 'x' with no terminator. An entry reads back correctly only if
        // the launcher terminates all three texts itself, and that includes the empty texts for an
        // index out of range.
        std::vector<char> name(kLauncherTextBufferSize, 'x'), primary(name), secondary(name);
        LauncherGetInputEntry(index, name.data(), primary.data(), secondary.data());
        return {name.data(), primary.data(), secondary.data()};
    }

    FakeInput m_Input;
    PlayerSettings* m_Settings = nullptr;
    QualitySettings* m_Quality = nullptr;
};

// Entry numbers differ from axis numbers. Horizontal has negative keys and yields entries 0 and 1,
// Mouse X yields none even with a negative key of 5, Joy is entry 2, and Fire1, with no negative
// key, is entry 3 without a (+) suffix.
TEST_F(LauncherTest, EntriesCountBothHalvesOfKeyAxesAndJoystickAxesButNoMouseMovement)
{
    InputAxis horizontal = Axis("Horizontal", InputAxis::kKeyOrMouseButton, 275, 276);
    horizontal.altPositiveButton = 100;
    horizontal.altNegativeButton = 97;
    InputAxis joystick = Axis("Joy", InputAxis::kJoystickAxis, 0);
    joystick.joyNum = 2;
    joystick.axis = 3;
    InputAxis fire = Axis("Fire1", InputAxis::kKeyOrMouseButton, 306);
    fire.descriptiveName = "Shoot";
    m_Input.axes = {horizontal, Axis("Mouse X", InputAxis::kMouseMovement, 0, 5), joystick, fire};

    struct Case
    {
        int index;
        const char* name;
        const char* primary;
        const char* secondary;
    };
    const Case cases[] = {
        {0, "Horizontal (+)", "Key 275", "Key 100"},
        {1, "Horizontal (-)", "Key 276", "Key 97"},
        {2, "Joy", "joystick 2 axis 3", "Key 0"},
        {3, "Shoot", "Key 306", "Key 0"},
        {4, "", "", ""}, // past the last entry
        {-1, "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        const Entry entry = GetEntry(c.index);
        EXPECT_EQ(c.name, entry.name);
        EXPECT_EQ(c.primary, entry.primary);
        EXPECT_EQ(c.secondary, entry.secondary);
    }
    bool negative = false;
    EXPECT_EQ(&m_Input.axes[0], FindInputEntry(1, &negative));
    EXPECT_TRUE(negative);
    // The flag is still true from the lookup above, so the check after this also proves that a
    // positive entry writes false.
    EXPECT_EQ(&m_Input.axes[3], FindInputEntry(3, &negative));
    EXPECT_FALSE(negative);

    // Texts longer than the plug-in's buffers are cut one byte short of them.
    m_Input.axes[3].descriptiveName = std::string(9000, 'n');
    EXPECT_EQ(std::string(kLauncherTextBufferSize - 1, 'n'), GetEntry(3).name);
}

// Each preference name is a fixed prefix followed by the axis's m_Name. A stored value is applied
// only if it can be resolved, so a bad one leaves the project's own setting in force.
TEST_F(LauncherTest, StoredBindingsReplaceOnlyKnownKeysAndNumericJoystickSettings)
{
    m_Input.keys = {{"a", 97}, {"left", 276}};
    InputAxis joystick = Axis("Joy", InputAxis::kJoystickAxis, 0);
    joystick.joyNum = 1;
    joystick.axis = 1;
    m_Input.axes = {Axis("Horizontal", InputAxis::kKeyOrMouseButton, 275, 276), joystick,
                    Axis("Mouse X", InputAxis::kMouseMovement, 0)};
    PlayerPrefs::SetString("__Input Key PosHorizontal", "a");
    PlayerPrefs::SetString("__Input Key NegHorizontal", "nonsense"); // unknown: the key stays
    PlayerPrefs::SetString("__Input Key Alt PosHorizontal", "left");
    PlayerPrefs::SetString("__Input Joystick Number Joy", "4");
    PlayerPrefs::SetString("__Input Joystick Axis Joy", "x"); // not a number: stays
    PlayerPrefs::SetString("__Input Key PosMouse X", "a");    // other types are not touched
    PlayerPrefs::SetString("__Input Key PosJoy", "a");
    ApplyStoredInputConfiguration();
    EXPECT_EQ(97, m_Input.axes[0].positiveButton);
    EXPECT_EQ(276, m_Input.axes[0].negativeButton);
    EXPECT_EQ(276, m_Input.axes[0].altPositiveButton);
    // Nothing was stored for this key, so it keeps its default.
    EXPECT_EQ(0, m_Input.axes[0].altNegativeButton);
    EXPECT_EQ(4, m_Input.axes[1].joyNum);
    EXPECT_EQ(1, m_Input.axes[1].axis);
    EXPECT_EQ(0, m_Input.axes[1].positiveButton);
    EXPECT_EQ(0, m_Input.axes[2].positiveButton);
}

// Goes through the callbacks in the order defaults, stored values, read back. The -1 passed to
// GetInt as the fallback tells a key that was never written from a stored 0.
TEST_F(LauncherTest, ScreenQualityAndMonitorCallbacksUseTheirPreferenceKeys)
{
    bool windowed = true;
    int width = 0, height = 0;
    m_Settings->defaultScreenWidth = 1000;
    m_Settings->defaultScreenHeight = 700;
    m_Settings->defaultIsFullScreen = true;
    LauncherGetResolution(&width, &height, &windowed); // nothing gathered: the stored size as is
    EXPECT_EQ(1000, width);
    EXPECT_EQ(700, height);
    EXPECT_FALSE(windowed);

    SetLauncherCandidateResolutions({{640, 480, 60}, {1024, 768, 60}, {1280, 720, 60}});
    // The distance is the width difference plus the height difference. 1000 x 700 is 24 + 68 = 92
    // from 1024 x 768, 300 from 1280 x 720 and 580 from 640 x 480.
    LauncherGetResolution(&width, &height, &windowed); // snapped to the closest candidate
    EXPECT_EQ(1024, width);
    EXPECT_EQ(768, height);
    LauncherSetResolution(800, 600, true);
    EXPECT_EQ(800, PlayerPrefs::GetInt("Screenmanager Resolution Width"));
    EXPECT_EQ(600, PlayerPrefs::GetInt("Screenmanager Resolution Height"));
    // The preference holds full screen while the callback takes windowed, so the value is inverted
    // on the way in and again when read.
    EXPECT_EQ(0, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1));
    LauncherGetResolution(&width, &height, &windowed);
    // The size is stored exactly as given and snapped only on reading, which is why the
    // preferences above say 800 x 600 and the getter says 640 x 480.
    EXPECT_EQ(640, width); // 280 away, against 392 for 1024 x 768
    EXPECT_EQ(480, height);
    EXPECT_TRUE(windowed);
    LauncherSetResolution(1280, 720, false);
    EXPECT_EQ(1, PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1));

    // Without a quality manager the getter still returns a list, an empty one, so the result can
    // be dereferenced.
    EXPECT_TRUE(LauncherGetQualityNames()->empty()); // no quality settings loaded
    EXPECT_EQ(0, LauncherGetQuality());
    m_Quality = static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Quality->Reset();
    m_Quality->SetCurrentIndexRaw(3);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
    LauncherNameList* names = LauncherGetQualityNames();
    EXPECT_EQ((LauncherNameList{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}), *names);
    EXPECT_EQ(names, LauncherGetQualityNames()); // one list, filled again
    EXPECT_EQ(6u, names->size());
    EXPECT_EQ(3, LauncherGetQuality());
    LauncherSetQuality(1);
    EXPECT_EQ(1, PlayerPrefs::GetInt("TavloGraphicsQuality", -1));
    EXPECT_EQ(1, LauncherGetQuality());

    m_Input.displays = {"DP-1", "HDMI-2"};
    EXPECT_EQ((LauncherNameList{"DP-1", "HDMI-2"}), *LauncherGetMonitorNames());
    // No monitor has been stored yet, and the first one is the fallback.
    EXPECT_EQ(0, LauncherGetMonitor());
    LauncherSetMonitor(1);
    EXPECT_EQ(1, PlayerPrefs::GetInt("TavloSelectMonitor", -1));
    EXPECT_EQ(1, LauncherGetMonitor());
}

// The dialog plug-in started from a data folder, with its display on Xvfb.
class LauncherPluginTest : public LauncherTest
{
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        START_XVFB_OR_SKIP(m_Server, 1024, 768, false);
        const char* previous = getenv("DISPLAY");
        // Copied into a string at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        m_PreviousDisplay = previous != nullptr ? previous : "";
        setenv("DISPLAY", m_Server.GetDisplayName().c_str(), 1);
    }
    void TearDown() override
    {
        setenv("DISPLAY", m_PreviousDisplay.c_str(), 1);
        // The libraries are closed before the temporary folder holding their files goes, since
        // that member is destroyed only after TearDown.
        for (void* library : m_Libraries)
            dlclose(library);
        LauncherTest::TearDown();
    }
    // Puts a copy of the plug-in into the data folder and loads it to script it; the player's
    // load of the same file finds this one.
    void* InstallPlugin(const char* built)
    {
        const std::string path = m_Folder.WriteFile("Plugins/x86_64/Vindral.so", TemporaryFolder::ReadFile(built));
        // RTLD_NOW resolves every symbol at load, so an unresolved one shows up here and not in
        // the middle of a dialog.
        void* library = dlopen(path.c_str(), RTLD_NOW);
        // ASSERT macros need a function returning void, so a failed load is only recorded here and
        // null is returned. Callers assert on the handle before they use it.
        EXPECT_NE(nullptr, library) << dlerror();
        if (library != nullptr)
            m_Libraries.push_back(library);
        return library;
    }
    // Looks up a function of the loaded plug-in as pointer type F. The result is null if the name
    // is not exported, and is valid only while the library stays loaded.
    template<typename F>
    static F Symbol(void* library, const char* name)
    {
        return reinterpret_cast<F>(dlsym(library, name));
    }

    XvfbServer m_Server;
    TemporaryFolder m_Folder;
    std::string m_PreviousDisplay;
    std::vector<void*> m_Libraries;
};

// Filled by the script while the dialog call runs and checked after it returns. The resolution
// list is copied, because the callback only lends a pointer to its own.
struct ScriptResult
{
    LauncherResolutionList fitting;
    int width = 0, height = 0;
    bool windowed = false;
};

TEST_F(LauncherPluginTest, TheDialogGetsTheCallbacksInOrderTheTitleImagesAndTheFittingResolutions)
{
    void* library = InstallPlugin(TAVLO_TEST_VINDRAL);
    ASSERT_NE(nullptr, library);
    ScriptResult result;
    Symbol<TestVindralSetScriptFunc>(library, "TestVindralSetScript")(
        [](const TestVindralCallbacks& callbacks, void* user)
        {
            auto* out = static_cast<ScriptResult*>(user);
            out->fitting = *callbacks.getResolutions();
            callbacks.setResolution(800, 600, true);
            callbacks.getResolution(&out->width, &out->height, &out->windowed);
            callbacks.setQuality(2);
        },
        &result);
    const auto setupCalls = Symbol<TestVindralSetupCallsFunc>(library, "TestVindralSetupCalls");
    const auto windows = Symbol<TestVindralWindowsFunc>(library, "TestVindralWindows");

    // Dialog 0 and dialog 2 without the option show nothing; 2 with the option and 1 show it.
    struct Case
    {
        int mode;
        std::vector<const char*> arguments;
        int setupCalls;
    };
    // The expected counts are running totals, as the library stays loaded throughout: 0, 0, then 1
    // for the option and 2 for mode 1. The script runs again for each dialog shown and overwrites
    // result.
    for (const Case& c : {Case{0, {}, 0}, Case{2, {}, 0}, Case{2, {"-show-screen-selector"}, 1}, Case{1, {}, 2}})
    {
        SCOPED_TRACE(c.mode);
        ResetLauncherState(); // the player shows the dialog once; each case starts afresh
        m_Settings->displayResolutionDialog = c.mode;
        SetArguments(c.arguments);
        // True means that the player may go on; it is also the answer when no dialog is shown.
        EXPECT_TRUE(DisplayVindralIfNecessary(m_Folder.Path()));
        EXPECT_EQ(c.setupCalls, setupCalls());
        ASSERT_EQ(size_t(c.setupCalls), windows()->size());
    }

    const TestVindralCallbacks* callbacks = Symbol<TestVindralCallbacksFunc>(library, "TestVindralGetCallbacks")();
    // Compares addresses slot by slot. The quality and monitor callbacks have matching shapes, so
    // swapping them would still compile and only this comparison would tell.
    EXPECT_EQ(&LauncherGetInputEntry, callbacks->getInputEntry);
    EXPECT_EQ(&LauncherCaptureInput, callbacks->captureInput);
    EXPECT_EQ(&LauncherGetResolutions, callbacks->getResolutions);
    EXPECT_EQ(&LauncherGetResolution, callbacks->getResolution);
    EXPECT_EQ(&LauncherSetResolution, callbacks->setResolution);
    EXPECT_EQ(&LauncherGetQualityNames, callbacks->getQualityNames);
    EXPECT_EQ(&LauncherGetQuality, callbacks->getQuality);
    EXPECT_EQ(&LauncherSetQuality, callbacks->setQuality);
    EXPECT_EQ(&LauncherGetMonitorNames, callbacks->getMonitorNames);
    EXPECT_EQ(&LauncherGetMonitor, callbacks->getMonitor);
    EXPECT_EQ(&LauncherSetMonitor, callbacks->setMonitor);

    const TestVindralWindowCall& call = windows()->back();
    // The title is the product name from SetUp followed by a fixed word.
    EXPECT_EQ("Game Configuration", call.title);
    EXPECT_EQ(m_Folder.PathOf("Resources/TavloPlayer.png"), call.image);
    EXPECT_EQ(m_Folder.PathOf("Vindral.png"), call.secondImage);
    EXPECT_NE(nullptr, call.library);

    // Every standard size up to the 1024 x 768 screen, at 60 Hz, and nothing larger.
    ASSERT_FALSE(result.fitting.empty());
    // Every gathered candidate fits this screen, so filtering removes none and both lists have the
    // same length.
    EXPECT_EQ(GetLauncherCandidateResolutions().size(), result.fitting.size());
    bool has1024 = false;
    for (const auto& size : result.fitting)
    {
        EXPECT_LE(size.first, 1024);
        EXPECT_LE(size.second, 768);
        // The bounds above would also hold for a list of small sizes only; this shows that the
        // limit is inclusive and the full screen size is offered.
        has1024 = has1024 || (size.first == 1024 && size.second == 768);
    }
    EXPECT_TRUE(has1024);
    // The script's size comes back unchanged because 800 x 600 is itself a candidate, at distance
    // 0.
    EXPECT_EQ(800, result.width);
    EXPECT_EQ(600, result.height);
    EXPECT_TRUE(result.windowed);
    EXPECT_EQ(2, PlayerPrefs::GetInt("TavloGraphicsQuality", -1));
}

// A plug-in that can't be used must not stop the player, so both calls return true. The launcher
// state is not reset between them: the second call still tries to load, so a failed load does not
// use up the single showing.
TEST_F(LauncherPluginTest, AMissingPluginOrEntryPointIsPrintedAndTheStoredBindingsStillApply)
{
    m_Input.keys = {{"a", 97}};
    m_Input.axes = {Axis("Fire", InputAxis::kKeyOrMouseButton, 306)};
    PlayerPrefs::SetString("__Input Key PosFire", "a");
    const std::string path = m_Folder.PathOf("Plugins/x86_64/Vindral.so");
    {
        LogCapture log;
        EXPECT_TRUE(DisplayVindralIfNecessary(m_Folder.Path()));
        // The path appears twice because the loader's own error text starts with it. The whole log
        // is compared, so any further output fails the test.
        const std::string error =
            "Error loading " + path + ": " + path + ": cannot open shared object file: No such file or directory\n";
        EXPECT_EQ(error, log.Text());
    }
    EXPECT_EQ(97, m_Input.axes[0].positiveButton);

    void* library = InstallPlugin(TAVLO_TEST_VINDRAL_NO_WINDOW);
    ASSERT_NE(nullptr, library);
    LogCapture log;
    EXPECT_TRUE(DisplayVindralIfNecessary(m_Folder.Path()));
    // Only the start is compared, since the rest is the loader's wording. find returning 0 means
    // that the log begins with this text.
    EXPECT_EQ(0u, log.Text().find("Error looking up LoadVindralWindow: ")) << log.Text();
    // The plug-in's set-up was still called once, although its window function can't be found.
    EXPECT_EQ(1, Symbol<TestVindralSetupCallsFunc>(library, "TestVindralSetupCalls")());
}

// Captures run against the dialog's own connection, as while the dialog is open.
class LauncherCaptureTest : public LauncherTest
{
protected:
    void SetUp() override
    {
        LauncherTest::SetUp();
        START_XVFB_OR_SKIP(m_Server, 800, 600, false);
        m_Display = XOpenDisplay(m_Server.GetDisplayName().c_str());
        ASSERT_NE(nullptr, m_Display);
        SetLauncherDialogDisplay(m_Display);
        m_Input.display = m_Display;
        m_Input.keys = {};
        InputAxis joystick = Axis("Joy", InputAxis::kJoystickAxis, 0);
        joystick.joyNum = 0;
        m_Input.axes = {Axis("Horizontal", InputAxis::kKeyOrMouseButton, 275, 276), joystick};
        // The topmost window before any capture, or 0 if there is none. Finding the same one
        // afterwards proves that the prompt was destroyed.
        m_WindowsBefore = NewestWindow(m_Display);
    }
    void TearDown() override
    {
        // The launcher gives up the connection before it is closed. TearDown also runs when SetUp
        // skipped or failed, hence the null check.
        SetLauncherDialogDisplay(nullptr);
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
        LauncherTest::TearDown();
    }
    XvfbServer m_Server;
    Display* m_Display = nullptr;
    Window m_WindowsBefore = 0;
};

// The first argument is the entry number and the second selects the alternate key. Entries 0 and 1
// are the halves of Horizontal and entry 2 is Joy, so 3 is the first number with no entry.
TEST_F(LauncherCaptureTest, AHeldKeyBecomesTheBindingAndAllFourKeyNamesAreStored)
{
    m_Input.heldKeys = {0, 0, 98};              // held from the fourth pass on
    EXPECT_TRUE(LauncherCaptureInput(1, true)); // the alternate key of the negative half
    const InputAxis& axis = m_Input.axes[0];
    EXPECT_EQ(98, axis.altNegativeButton);
    // Only the chosen slot changes; the primary key of the same half stays.
    EXPECT_EQ(276, axis.negativeButton);
    EXPECT_EQ(4, m_Input.passes);
    EXPECT_EQ(1, m_Input.inits); // the first pass only
    EXPECT_EQ(1, m_Input.endFrames);
    EXPECT_EQ("k275", PlayerPrefs::GetString("__Input Key PosHorizontal"));
    EXPECT_EQ("k276", PlayerPrefs::GetString("__Input Key NegHorizontal"));
    // All four names are written whichever slot was captured, so an unset key is stored as the
    // name of code 0.
    EXPECT_EQ("k0", PlayerPrefs::GetString("__Input Key Alt PosHorizontal"));
    EXPECT_EQ("k98", PlayerPrefs::GetString("__Input Key Alt NegHorizontal"));
    EXPECT_EQ(m_WindowsBefore, NewestWindow(m_Display)); // the prompt is gone

    // A key press in the prompt window is taken as the key itself.
    m_Input.passes = 0;
    // With no held keys left, the binding can come only from the event sent in pass 1, and the
    // capture ends in pass 2.
    m_Input.heldKeys.clear();
    m_Input.sendOnPass = 1;
    EXPECT_TRUE(LauncherCaptureInput(0, false));
    EXPECT_EQ(27, m_Input.axes[0].positiveButton);
    EXPECT_EQ(2, m_Input.passes);
    EXPECT_EQ("k27", PlayerPrefs::GetString("__Input Key PosHorizontal"));
    EXPECT_EQ(m_WindowsBefore, NewestWindow(m_Display));

    m_Input.passes = 0;
    EXPECT_FALSE(LauncherCaptureInput(3, false)); // no such entry: no prompt, no pass
    EXPECT_EQ(0, m_Input.passes);
}

// Each pass reads one snapshot and compares it with the first. In the third, joystick 1 moves by
// 0.5 on axis 1 and 0.7 on axis 2, the sign being ignored. Joystick 2 also reaches 0.7, but a tie
// does not replace the earlier find, so joystick 1 axis 2 wins.
TEST_F(LauncherCaptureTest, AJoystickAxisMustMoveMoreThanAThresholdAndTheLargestMoveWins)
{
    m_Input.positions = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},           // the reference
        {{0, 0, 0}, {0.3f, 0.25f, 0}, {0, 0, 0}},    // at most 0.3: ignored
        {{9, 9, 9}, {0.3f, 0.5f, -0.7f}, {0.7f, 0}}, // joystick 0 never counts; first of two 0.7s
    };
    EXPECT_TRUE(LauncherCaptureInput(2, false));
    EXPECT_EQ(3, m_Input.passes);
    EXPECT_EQ(1, m_Input.axes[1].joyNum);
    EXPECT_EQ(2, m_Input.axes[1].axis);
    EXPECT_EQ("1", PlayerPrefs::GetString("__Input Joystick Number Joy"));
    EXPECT_EQ("2", PlayerPrefs::GetString("__Input Joystick Axis Joy"));
    EXPECT_EQ(1, m_Input.endFrames);
}

TEST_F(LauncherCaptureTest, AKeyCancelsAnAxisCaptureAndACloseRequestCancelsAny)
{
    // A single snapshot repeats for every call, so no axis ever moves and only the key press can
    // end this capture.
    m_Input.positions = {{{0, 0}, {0, 0}}};
    m_Input.sendOnPass = 2;
    EXPECT_FALSE(LauncherCaptureInput(2, false)); // Escape: no axis chosen
    // The press is sent in pass 2 and noticed in pass 3, whereas the close request below ends its
    // capture in the very pass that sends it.
    EXPECT_EQ(3, m_Input.passes);
    EXPECT_EQ(0, m_Input.axes[1].joyNum);
    // A cancelled capture stores nothing, so no preference key appears and the axis keeps its old
    // setting.
    EXPECT_FALSE(PlayerPrefs::HasKey("__Input Joystick Number Joy"));

    // The pass count restarts so that sendOnPass = 1 matches again.
    m_Input.passes = 0;
    m_Input.sendClose = true;
    m_Input.sendOnPass = 1;
    EXPECT_FALSE(LauncherCaptureInput(0, false));
    EXPECT_EQ(1, m_Input.passes);
    EXPECT_EQ(275, m_Input.axes[0].positiveButton);
    EXPECT_FALSE(PlayerPrefs::HasKey("__Input Key PosHorizontal"));
}
} // namespace

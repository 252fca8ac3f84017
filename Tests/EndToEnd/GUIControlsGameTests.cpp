// The GUI's controls and windows in the windowed player under a private X server, driven by real
// pointer and key events through the test extension: a button clicked twice counts (a press let go
// away from it does not), a toggle flips, a window dragged by its title moves by 50 points and takes
// typed text into its field at its new place, and while a modal window is open a click on the
// button behind it counts nothing.
#include <sys/inotify.h>

#include <string>
#include <vector>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameGUIControlsWriter.h"

namespace
{
// Pointer and key events for the player's window, sent once the game says its GUI runs (a "ready"
// file in the folder): the window is the last one the player mapped.
class GUIGameDriver
{
public:
    GUIGameDriver(const std::string& displayName, const std::string& folder) : m_Folder(folder)
    {
        m_Display = XOpenDisplay(displayName.c_str());
        if (m_Display == nullptr)
        {
            m_Outcome = "cannot connect to " + displayName;
            return;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_Display, &event, &error, &major, &minor))
        {
            m_Outcome = "the X server has no test extension";
            return;
        }
        m_Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_Watch < 0 || inotify_add_watch(m_Watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        {
            m_Outcome = "cannot watch " + folder;
            return;
        }
        // Selected before the player starts, so that its window's mapping is seen.
        XSelectInput(m_Display, DefaultRootWindow(m_Display), SubstructureNotifyMask);
        XSync(m_Display, False);
        m_Thread = std::thread([this] { Drive(); });
    }
    ~GUIGameDriver()
    {
        Finish();
        if (m_Watch >= 0)
            close(m_Watch);
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    void Finish()
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
    }
    // Read after Finish.
    const std::string& Outcome() const { return m_Outcome; }

private:
    bool Ready() const { return access((m_Folder + "/ready").c_str(), F_OK) == 0; }

    // Waits on the X connection and the folder's watch until the game is ready.
    bool AwaitReady()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!m_Stop.load() && std::chrono::steady_clock::now() < deadline)
        {
            while (XPending(m_Display) > 0)
            {
                XEvent event;
                XNextEvent(m_Display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect)
                    m_Window = event.xmap.window;
            }
            if (m_Window != 0 && Ready())
                return true;
            pollfd entries[2] = {{ConnectionNumber(m_Display), POLLIN, 0}, {m_Watch, POLLIN, 0}};
            poll(entries, 2, 100);
            char drained[4096];
            while (read(m_Watch, drained, sizeof(drained)) > 0)
            {
            }
        }
        return false;
    }

    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_Display, -1, m_Left + x, m_Top + y, CurrentTime);
        XSync(m_Display, False);
    }
    void Button(bool down)
    {
        XTestFakeButtonEvent(m_Display, 1, down ? True : False, CurrentTime);
        XSync(m_Display, False);
    }
    void Click(int x, int y)
    {
        MoveTo(x, y);
        Button(true);
        Button(false);
    }
    void Type(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(m_Display, key);
        XTestFakeKeyEvent(m_Display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_Display, code, False, CurrentTime);
        XSync(m_Display, False);
    }

    void Drive()
    {
        if (!AwaitReady())
        {
            m_Outcome = m_Window == 0 ? "no window was mapped" : "the game never said it was ready";
            return;
        }
        Window child = 0;
        XTranslateCoordinates(m_Display, m_Window, DefaultRootWindow(m_Display), 0, 0, &m_Left, &m_Top, &child);
        XSetInputFocus(m_Display, m_Window, RevertToPointerRoot, CurrentTime);
        XSync(m_Display, False);
        // The button twice, the toggle once.
        Click(50, 25);
        Click(50, 25);
        Click(30, 60);
        // A press on the button let go away from it counts nothing.
        MoveTo(50, 25);
        Button(true);
        MoveTo(40, 120);
        Button(false);
        // The window's title from (200, 65) to (150, 65), in steps.
        MoveTo(200, 65);
        Button(true);
        for (int x = 190; x >= 150; x -= 10)
            MoveTo(x, 65);
        Button(false);
        // Its field, now at (110, 90) to (230, 110), and two keys.
        Click(120, 100);
        Type(XK_h);
        Type(XK_i);
        // The confirm window opens; the button behind it, then the confirm window's own button.
        Click(50, 215);
        Click(50, 25);
        Click(150, 187);
        Click(50, 25);
        m_Outcome = "driven";
    }

    std::string m_Folder;
    Display* m_Display = nullptr;
    int m_Watch = -1;
    Window m_Window = 0;
    int m_Left = 0, m_Top = 0;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::string m_Outcome = "not started";
};

class GUIControlsGame : public ShadowedLightGame
{
};

bool GUIGameIsBlue(const uint8_t* p)
{
    return p[0] < 40 && p[1] < 40 && p[2] > 200;
}

bool GUIGameIsGreen(const uint8_t* p)
{
    return p[0] < 40 && p[1] > 200 && p[2] < 40;
}

bool GUIGameIsBackground(const uint8_t* p)
{
    const uint8_t wanted[3] = {uint8_t(SampleGameGUIControls::kGUIGameBackground.r * 255.0F + 0.5F),
                               uint8_t(SampleGameGUIControls::kGUIGameBackground.g * 255.0F + 0.5F),
                               uint8_t(SampleGameGUIControls::kGUIGameBackground.b * 255.0F + 0.5F)};
    return GoldenSamePixel(p, wanted, 8);
}

// Whether a pixel of the region passes the test.
template<class Test>
bool GUIGameCounts(const GoldenImage& image, int left, int top, int right, int bottom, Test test)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (test(image.At(x, y)))
                return true;
    return false;
}

TEST_F(GUIControlsGame, ClicksDragsAndKeysReachTheControlsAndTheModalWindowTakesAllInput)
{
    const std::string out = m_Games.PathOf("gui-out");
    ASSERT_EQ(0, mkdir(out.c_str(), 0755));
    std::string error;
    ASSERT_TRUE(SampleGameGUIControls::WriteGUIControlsGame(m_Games.PathOf("GUIGame_Data"), &error)) << error;
    const std::string executable = m_Games.PathOf("GUIGame.x86_64");
    ASSERT_TRUE(PlaceGoldenPlayer(executable));
    ProgramOptions options = PlayerOptions();
    options.environment["GUI_GAME_FOLDER"] = out;
    GUIGameDriver driver(m_Server.GetDisplayName(), out);
    const ProgramResult result =
        RunProgram(executable, GoldenStepArguments("100000000", "1", FramesOf("GUIGame")), options);
    driver.Finish();
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    ASSERT_EQ("driven", driver.Outcome()) << result.output << result.errors;
    const std::string said = result.output + result.errors;

    // Each change in the order it was made; the click behind the modal window counted nothing, so
    // the third count comes after the modal window closed.
    const std::vector<std::string> steps = {"Clicks 1",   "Clicks 2",   "Flag True",    "Window at 100,60", "Typed [h]",
                                            "Typed [hi]", "Modal open", "Modal closed", "Clicks 3"};
    size_t at = 0;
    for (const std::string& step : steps)
    {
        const size_t found = said.find(step, at);
        ASSERT_NE(std::string::npos, found) << "\"" << step << "\" after the steps before it:\n" << said;
        at = found + step.size();
    }
    EXPECT_EQ(std::string::npos, said.find("Clicks 4")) << said;
    EXPECT_EQ(std::string::npos, said.find("gave up")) << said;

    // A few frames after the last step: the window, 150 wide, spans 100 to 250 now, with the typed
    // text in its field; the count's label shows text beside the green button.
    GoldenImage done;
    ASSERT_TRUE(ReadGoldenImage(out + "/done.png", done, error)) << error;
    ASSERT_EQ(kGoldenWidth, done.width);
    ASSERT_EQ(kGoldenHeight, done.height);
    EXPECT_TRUE(GUIGameIsBlue(done.At(104, 125)));
    EXPECT_TRUE(GUIGameIsBlue(done.At(245, 125)));
    EXPECT_TRUE(GUIGameIsBackground(done.At(280, 125))) << "where the window's right part was before the drag";
    EXPECT_TRUE(GUIGameCounts(done, 110, 90, 230, 110, [](const uint8_t* p) { return !GUIGameIsBlue(p); }))
        << "the typed text shows in the moved window's field";
    EXPECT_FALSE(GUIGameCounts(done, 160, 115, 240, 135, [](const uint8_t* p) { return !GUIGameIsBlue(p); }))
        << "below the field the window is plain";
    EXPECT_TRUE(GUIGameCounts(done, 100, 10, 140, 40, [](const uint8_t* p) { return !GUIGameIsBackground(p); }))
        << "the count's label shows";
    EXPECT_TRUE(GUIGameIsGreen(done.At(50, 25))) << "the button";
}
} // namespace

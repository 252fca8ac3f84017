#pragma once
// Real pointer and key events for a GUI game's player window under a private X server, sent through
// the test extension once the game says its GUI runs (a "ready" file in its folder). The window is
// the last one the player mapped; what is sent is the test's own sequence, given as a function, which
// may wait for further files of the game's between its events. And the fixture that writes such a
// game, runs it with the events and checks that the run went through.
#include <sys/inotify.h>

#include <functional>
#include <string>
#include <system_error>

#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
class GUIGameEventDriver
{
public:
    using Sequence = std::function<void(GUIGameEventDriver&)>;

    GUIGameEventDriver(const std::string& displayName, const std::string& folder, Sequence sequence)
        : m_Folder(folder), m_Sequence(std::move(sequence))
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
        try
        {
            m_Thread = std::thread([this] { Drive(); });
        }
        catch (const std::system_error& failure)
        {
            m_Outcome = std::string("cannot start the driving thread: ") + failure.what();
        }
    }
    ~GUIGameEventDriver()
    {
        Finish();
        if (m_Watch >= 0)
            close(m_Watch);
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    GUIGameEventDriver(const GUIGameEventDriver&) = delete;
    GUIGameEventDriver& operator=(const GUIGameEventDriver&) = delete;

    void Finish()
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
    }
    // Read after Finish.
    const std::string& Outcome() const { return m_Outcome; }

    // For the sequence: the folder the game writes its files to.
    const std::string& Folder() const { return m_Folder; }
    // Waits until the game has written the file to its folder; false once the run ends or waited
    // too long.
    bool AwaitFile(const std::string& file) { return AwaitWindowAndFile(file); }
    // Ends the sequence's driving as failed, with what went wrong as the outcome; the sequence
    // returns after it.
    void Fail(const std::string& why) { m_Failure = why; }

    // For the sequence: points are in the window's own coordinates.
    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_Display, -1, m_Left + x, m_Top + y, CurrentTime);
        XSync(m_Display, False);
    }
    // The first (left) button.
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
    // A key pressed or let go alone, as a modifier held over other keys is.
    void Key(KeySym key, bool down)
    {
        XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, key), down ? True : False, CurrentTime);
        XSync(m_Display, False);
    }
    void Type(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(m_Display, key);
        XTestFakeKeyEvent(m_Display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_Display, code, False, CurrentTime);
        XSync(m_Display, False);
    }

private:
    bool Exists(const std::string& file) const { return access((m_Folder + "/" + file).c_str(), F_OK) == 0; }

    // Waits on the X connection and the folder's watch until the window is mapped and the file is there.
    bool AwaitWindowAndFile(const std::string& file)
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
            if (m_Window != 0 && Exists(file))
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

    void Drive()
    {
        if (!AwaitWindowAndFile("ready"))
        {
            m_Outcome = m_Window == 0 ? "no window was mapped" : "the game never said it was ready";
            return;
        }
        Window child = 0;
        XTranslateCoordinates(m_Display, m_Window, DefaultRootWindow(m_Display), 0, 0, &m_Left, &m_Top, &child);
        XSetInputFocus(m_Display, m_Window, RevertToPointerRoot, CurrentTime);
        XSync(m_Display, False);
        m_Sequence(*this);
        m_Outcome = m_Failure.empty() ? "driven" : m_Failure;
    }

    std::string m_Folder;
    Sequence m_Sequence;
    Display* m_Display = nullptr;
    int m_Watch = -1;
    Window m_Window = 0;
    int m_Left = 0, m_Top = 0;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::string m_Outcome = "not started";
    std::string m_Failure;
};

// Over the golden fixture of the caller's choice (the shadowed-light game's by default).
template<class Base = ShadowedLightGame>
class GUIEventGameOn : public Base
{
protected:
    // Writes the game (its data folder and player named after it), runs it in the player with the
    // events sent once it is ready, and gives the folder it writes its pictures to (made here, named to
    // the game by the environment variable) and all it said. The frame bound only ends a game that
    // does not quit of its own. Call it under ASSERT_NO_FATAL_FAILURE.
    void RunGUIGame(const std::string& name, const std::string& outName, const std::string& folderVariable,
                    bool (*write)(const std::string& folder, std::string* error), GUIGameEventDriver::Sequence sequence,
                    std::string& out, std::string& said, const std::string& frames = "100000000")
    {
        out = this->m_Games.PathOf(outName);
        ASSERT_EQ(0, mkdir(out.c_str(), 0755));
        std::string error;
        ASSERT_TRUE(write(this->m_Games.PathOf(name + "_Data"), &error)) << error;
        const std::string executable = this->m_Games.PathOf(name + ".x86_64");
        ASSERT_TRUE(PlaceGoldenPlayer(executable));
        ProgramOptions options = this->PlayerOptions();
        options.environment[folderVariable] = out;
        GUIGameEventDriver driver(this->m_Server.GetDisplayName(), out, std::move(sequence));
        const ProgramResult result =
            RunProgram(executable, GoldenStepArguments(frames, "1", this->FramesOf(name)), options);
        driver.Finish();
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        ASSERT_EQ("driven", driver.Outcome()) << result.output << result.errors;
        said = result.output + result.errors;
    }
};
using GUIEventGame = GUIEventGameOn<>;
} // namespace

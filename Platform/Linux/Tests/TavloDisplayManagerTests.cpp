// The display list: RandR outputs (through a fake RandR, since a virtual server drives a single
// output), the socket-folder fallback (through real private servers), the queries' bounds, and
// the names the launcher shows.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Linux/BrokenPipeHold.h"
#include "Platform/Linux/DisplayManagerCalls.h"
#include "Platform/Linux/LauncherDialog.h"
#include "Platform/Linux/TavloDisplayManager.h"
#include "Platform/Linux/Tests/FakeRandR.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ManagedRuntimeFiles.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Drives the display manager through a swappable table of display calls: a test installs a table,
// runs TavloDisplayManager_Initialize, then compares the list and the exact log text. Fake RandR
// records feed the first tests; the fallback tests pair socket files in a temporary folder with
// private servers, a stub, or a small server thread that answers or hangs up. The table in force,
// the forced renderer, DISPLAY and the two lists of asked names are shared by the whole process,
// so they are put back or cleared around their use. Where ids are dropped or the managed runtime
// starts, the work runs in a child process that reports through its exit code.
class DisplayManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Initialize returns false without listing while the null renderer is forced, so the tests
        // start from -1 and TearDown puts the earlier value back.
        m_SavedRenderer = g_ForcedGfxRenderer;
        g_ForcedGfxRenderer = -1;
        // The address of the table in force is kept, not a copy, so TearDown hands back the very
        // same table.
        m_SavedCalls = &GetDisplayManagerCalls();
    }
    void TearDown() override
    {
        // No fake record left behind, without scanning the machine's servers.
        m_Fake = FakeRandR();
        m_Fake.hasPrimary = false;
        UseFake();
        // The list is rebuilt while the fake table is still in force. With the saved table put
        // back first, this call would go to the machine's own display.
        TavloDisplayManager_Initialize();
        SetDisplayManagerCalls(m_SavedCalls);
        g_ForcedGfxRenderer = m_SavedRenderer;
    }
    void UseFake()
    {
        // The table is a member because it is installed by address and has to live as long as the
        // test uses it. The fake is read when the calls are made, so a test may change m_Fake
        // after this and simply initialize again.
        m_Calls = FakeRandRCalls(m_Fake);
        SetDisplayManagerCalls(&m_Calls);
    }

    FakeRandR m_Fake;
    DisplayManagerCalls m_Calls{};
    LogCapture m_Log;
    int m_SavedRenderer = -1;
    const DisplayManagerCalls* m_SavedCalls = nullptr;
};

TEST_F(DisplayManagerTest, EachCrtcGivesItsFirstConnectedOutputPlacedAfterTheOnesBefore)
{
    // The two flags are "connected" and "has a CRTC"; the numbers in a CRTC's list below are
    // indices into this one.
    m_Fake.outputs = {{"DP-1", true, true},
                      {"HDMI-1", false, true},
                      {"HDMI-2", true, true},
                      {"VGA-1", true, false},
                      {"DP-3", true, true}};
    // For the last CRTC, output 1 is disconnected, 3 has no CRTC, and 2 (HDMI-2) is taken; 4 would
    // qualify too, but the search has ended by then.
    m_Fake.crtcs = {{1920, 1080, {0}},
                    {640, 480, {}},              // drives nothing
                    {1280, 1024, {1, 3, 2, 4}}}; // disconnected, no CRTC, then the one taken
    UseFake();
    ASSERT_TRUE(TavloDisplayManager_Initialize());
    // The first line counts the CRTCs, the idle one included, so it says 3 although two displays
    // are listed. The numbers in the lines after it count listed displays, without a gap for the
    // idle CRTC.
    EXPECT_EQ("client has 3 screens\n"
              "displaymanager screen (0)(DP-1): 1920 x 1080\n"
              "displaymanager screen (1)(HDMI-2): 1280 x 1024\n",
              m_Log.Text());
    EXPECT_EQ(0, m_Fake.live) << "every RandR record and the connection freed";

    ASSERT_EQ(2, TavloDisplayManager_DisplayCount());
    const DisplayDevice* first = TavloDisplayManager_GetDisplayDeviceAt(0);
    const DisplayDevice* second = TavloDisplayManager_GetDisplayDeviceAt(1);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("DP-1", first->name);
    EXPECT_STREQ("HDMI-2", second->name);
    // The offset is the sum of the widths listed before: 0 + 1920. The idle 640-wide CRTC adds
    // nothing, or this would be 2560.
    EXPECT_EQ(1920, second->systemX);
    EXPECT_EQ(1920, second->renderingX);
    EXPECT_EQ(0, second->systemY);
    EXPECT_EQ(1, second->displayIndex);
    EXPECT_EQ(1, second->deviceDisplayIndex);
    EXPECT_TRUE(first->main);
    EXPECT_FALSE(second->main);
    // The connection is already closed when the list is read, so the device must not carry a
    // pointer to it.
    EXPECT_EQ(nullptr, second->display);
    EXPECT_EQ(nullptr, TavloDisplayManager_GetDisplayDeviceAt(2));

    int width = -1, height = -1;
    TavloDisplayManager_DisplaySystemResolution(1, &width, &height);
    EXPECT_EQ(1280, width);
    EXPECT_EQ(1024, height);
    TavloDisplayManager_DisplayRenderingResolution(0, &width, &height);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
    TavloDisplayManager_DisplayRenderingResolution(2, &width, &height); // past the count: untouched
    TavloDisplayManager_DisplaySystemResolution(-1, &width, &height);
    // Still the width of display 0: neither the index equal to the count nor the negative one
    // wrote anything.
    EXPECT_EQ(1920, width);

    EXPECT_TRUE(TavloDisplayManager_DisplayActive(0));
    EXPECT_FALSE(TavloDisplayManager_DisplayActive(1)); // listed and available, not activated
    EXPECT_TRUE(TavloDisplayManager_DisplayAvailable(1));
    EXPECT_FALSE(TavloDisplayManager_DisplayAvailable(2));
    EXPECT_FALSE(TavloDisplayManager_DisplayActive(2));
    // Starting from 5 shows that the call writes zeroes itself and does not just leave its outputs
    // alone.
    int rx = 5, ry = 5;
    EXPECT_EQ(0, TavloDisplayManager_RelativeMouseAt(100, 100, &rx, &ry));
    EXPECT_EQ(0, rx);
    EXPECT_EQ(0, ry);
}

TEST_F(DisplayManagerTest, AtMostEightDisplaysAndLongOutputNamesAreCutAndTerminated)
{
    // One character more than fits: the name field holds 31 characters and the closing zero.
    const std::string longName(32, 'N');
    m_Fake.outputs.push_back({longName, true, true});
    for (int i = 0; i < 9; ++i)
    {
        // Output 0 is the long name, so OUT-i sits at index i + 1. CRTC 0 drives the long name and
        // CRTC i drives OUT-i for i from 1 to 8; OUT-0 is driven by none. The widths 100 to 108
        // all differ, so a display in the wrong place shows up in the offsets.
        m_Fake.outputs.push_back({"OUT-" + std::to_string(i), true, true});
        m_Fake.crtcs.push_back({unsigned(100 + i), 50, {i == 0 ? 0 : i + 1}});
    }
    m_Fake.major = 1;
    m_Fake.minor = 6; // a newer RandR than the player knows is only warned about
    UseFake();
    ASSERT_TRUE(TavloDisplayManager_Initialize());
    // A find result of 0 means the log begins with these lines. The count is logged before the
    // limit applies: nine CRTCs are reported and eight listed, so OUT-8 on the ninth is never
    // named.
    EXPECT_EQ(0u, m_Log.Text().find("displaymanager : xrandr version warning. 1.6\nclient has 9 screens\n"));
    EXPECT_EQ(std::string::npos, m_Log.Text().find("OUT-8"));
    EXPECT_EQ(0, m_Fake.live);
    ASSERT_EQ(8, TavloDisplayManager_DisplayCount());
    const DisplayDevice* first = TavloDisplayManager_GetDisplayDeviceAt(0);
    EXPECT_EQ(longName.substr(0, 31), std::string(first->name)); // terminated: nothing runs on
    EXPECT_EQ('\0', first->name[31]);
    EXPECT_TRUE(first->available); // the flags behind the name are intact
    EXPECT_TRUE(first->main);
    int x = 0;
    for (int i = 0; i < 8; ++i)
    {
        // Running sum of the widths before: 0, 100, 201, 303 and so on.
        EXPECT_EQ(x, TavloDisplayManager_GetDisplayDeviceAt(i)->systemX) << i;
        x += 100 + i;
    }

    // The launcher lists the same names.
    SetLauncherServices(nullptr);
    LauncherNameList* names = LauncherGetMonitorNames();
    ASSERT_EQ(8u, names->size());
    EXPECT_EQ(longName.substr(0, 31), (*names)[0]);
    EXPECT_EQ("OUT-7", (*names)[7]);
}

TEST_F(DisplayManagerTest, WithoutAPrimaryOutputOrAnyScreenTheSocketFolderIsTried)
{
    // With no socket in the folder the fallback finds nothing, which leaves the log and the empty
    // list to be checked.
    TemporaryFolder empty;
    m_Fake.socketFolder = empty.Path();
    m_Fake.outputs = {{"DP-1", true, true}};
    m_Fake.crtcs = {{1920, 1080, {0}}};
    struct Case
    {
        // The first case has a usable CRTC but no primary output, and the screen count is not even
        // logged: the primary output is looked for first. The second gets as far as counting,
        // finds 0 and then falls back.
        bool primary;
        bool crtcs;
        const char* log;
    } cases[] = {
        {false, true, "displaymanager : trying .X11-unix\n"},
        {true, false, "client has 0 screens\ndisplaymanager : trying .X11-unix\n"},
    };
    for (const Case& test : cases)
    {
        m_Log.Clear();
        m_Fake.hasPrimary = test.primary;
        // The CRTCs are not put back afterwards, so a case that needs them has to come before one
        // that clears them.
        if (!test.crtcs)
            m_Fake.crtcs.clear();
        UseFake();
        // Finding no display is not a failure: the call returns true and the list is empty.
        ASSERT_TRUE(TavloDisplayManager_Initialize());
        EXPECT_EQ(test.log, m_Log.Text());
        EXPECT_EQ(0, m_Fake.live);
        EXPECT_EQ(0, TavloDisplayManager_DisplayCount());
        EXPECT_TRUE(TavloDisplayManager_DisplayActive(0)); // the player window, found or not
        EXPECT_EQ(nullptr, TavloDisplayManager_GetDisplayDeviceAt(0));
    }
}

TEST_F(DisplayManagerTest, TheNullRendererListsNothing)
{
    m_Fake.outputs = {{"DP-1", true, true}};
    m_Fake.crtcs = {{1920, 1080, {0}}};
    UseFake();
    ASSERT_TRUE(TavloDisplayManager_Initialize());
    g_ForcedGfxRenderer = kGfxRendererNull;
    // A second CRTC makes a renewed listing visible. The count below stays at 1, so the call
    // returned before touching the list it had.
    m_Fake.crtcs.push_back({800, 600, {0}});
    EXPECT_FALSE(TavloDisplayManager_Initialize());
    EXPECT_EQ(1, TavloDisplayManager_DisplayCount()); // not listed again
}

// A unix socket at the path (the owner as given), as a server leaves in the socket folder.
void MakeSocket(const std::string& path, uid_t owner)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address;
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // Strictly less, so that the closing zero written by strcpy fits as well. A failed check in
    // this helper returns from the helper alone; the calling test goes on with the failure
    // recorded.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // Closing the descriptor leaves the socket file in the folder with nobody listening behind it.
    // The file only marks a display number; the server itself is reached by its display name.
    close(fd);
    // A group of -1 leaves the group as it is. Giving the file to another user takes root, while
    // naming the caller's own id does not.
    ASSERT_EQ(0, lchown(path.c_str(), owner, gid_t(-1)));
}

Display* NoDefaultDisplay(const char*)
{
    return nullptr; // straight to the socket folder
}

// The system's look at a named server, taken from the default table.
int (*SystemServerScreens())(const char*, int*, int*, int)
{
    const DisplayManagerCalls& current = GetDisplayManagerCalls();
    // A null table selects the default one. The entry has to be read between the two calls, before
    // the caller's table is back in force.
    SetDisplayManagerCalls(nullptr);
    const auto screens = GetDisplayManagerCalls().serverScreens;
    SetDisplayManagerCalls(&current);
    return screens;
}

// The display names asked for through RecordingServerScreens, in call order; the test clears it
// before each case.
std::vector<std::string> s_Opened;
int RecordingServerScreens(const char* name, int* widths, int* heights, int capacity)
{
    s_Opened.push_back(name);
    // Looked up on the first call and kept. The look-up swaps the table in force for a moment, and
    // this function is itself reached through that table, so it is not repeated for every server.
    static const auto system = SystemServerScreens();
    return system(name, widths, heights, capacity);
}

// DISPLAY set to the text given (null: unset) while the object lives.
class ScopedDisplayVariable
{
public:
    explicit ScopedDisplayVariable(const char* value)
    {
        // The old text is copied before the variable changes, since setenv and unsetenv may
        // invalidate the pointer getenv returned.
        const char* previous = getenv("DISPLAY");
        m_Had = previous != nullptr;
        if (m_Had)
            m_Saved = previous;
        if (value != nullptr)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
    }
    ~ScopedDisplayVariable()
    {
        if (m_Had)
            setenv("DISPLAY", m_Saved.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    // A copy would put the old value back a second time, possibly over a newer one.
    ScopedDisplayVariable(const ScopedDisplayVariable&) = delete;
    ScopedDisplayVariable& operator=(const ScopedDisplayVariable&) = delete;

private:
    // Kept apart from the text because an unset DISPLAY and an empty one are different states, and
    // the destructor has to bring back the right one.
    bool m_Had = false;
    std::string m_Saved;
};

TEST_F(DisplayManagerTest, TheFallbackListsOnlyTheScreensOfTheServerDisplayNames)
{
    // Without a RandR primary output, every server of the user in the socket folder was opened and
    // its screens listed: under a virtual frame buffer, the private servers of other programs on the
    // machine became displays of the player.
    if (!XvfbServer::IsAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    // Two servers with different sizes, so that asking the wrong one, or both, shows in the names
    // and in the resolution.
    XvfbServer small, large;
    std::string reason;
    ASSERT_TRUE(small.Start(640, 480, false, &reason)) << reason;
    ASSERT_TRUE(large.Start(800, 600, false, &reason)) << reason;
    TemporaryFolder folder;
    // The display name is a colon and a number, so dropping its first character gives the file
    // name: \":99\" becomes \"X99\".
    MakeSocket(folder.PathOf("X" + small.GetDisplayName().substr(1)), getuid());
    MakeSocket(folder.PathOf("X" + large.GetDisplayName().substr(1)), getuid());
    folder.WriteFile("X4243", ""); // not a socket
    // The entries go by position. NoDefaultDisplay returns null, so there is no connection to hand
    // to the RandR entries; the two that matter are the recording call and the folder at the end.
    DisplayManagerCalls calls = {&NoDefaultDisplay,    &XCloseDisplay,         nullptr,
                                 &XRRQueryVersion,     &XRRGetScreenResources, &XRRFreeScreenResources,
                                 &XRRGetOutputPrimary, &XRRGetCrtcInfo,        &XRRFreeCrtcInfo,
                                 &XRRGetOutputInfo,    &XRRFreeOutputInfo,     &RecordingServerScreens,
                                 folder.Path().c_str()};
    struct Case
    {
        std::string display; // empty: unset
        const XvfbServer* listed;
        int width, height;
    };
    // The second case adds a screen number, which must not reach the server call: the name
    // recorded below is the plain display name. The third names a file that exists but is no
    // socket, and the last runs without DISPLAY.
    const Case cases[] = {
        {small.GetDisplayName(), &small, 640, 480},
        {large.GetDisplayName() + ".0", &large, 800, 600},
        {":4243", nullptr, 0, 0},
        {"", nullptr, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.display.empty() ? "no DISPLAY" : c.display);
        // Lives until the end of the round, so DISPLAY also comes back after the continue below
        // and after a failed assertion.
        const ScopedDisplayVariable display(c.display.empty() ? nullptr : c.display.c_str());
        SetDisplayManagerCalls(&calls);
        s_Opened.clear();
        m_Log.Clear();
        ASSERT_TRUE(TavloDisplayManager_Initialize());
        if (c.listed == nullptr)
        {
            EXPECT_TRUE(s_Opened.empty());
            EXPECT_EQ(0, TavloDisplayManager_DisplayCount());
            EXPECT_EQ("displaymanager : trying .X11-unix\n", m_Log.Text());
            continue;
        }
        // Comparing the whole list proves two things at once: the named server was asked once, and
        // the other socket in the folder was left alone.
        EXPECT_EQ(std::vector<std::string>{c.listed->GetDisplayName()}, s_Opened);
        ASSERT_EQ(1, TavloDisplayManager_DisplayCount());
        const DisplayDevice* device = TavloDisplayManager_GetDisplayDeviceAt(0);
        EXPECT_EQ(c.width, device->systemWidth);
        EXPECT_EQ(c.height, device->renderingHeight);
        EXPECT_EQ(0, device->systemX);
        // The fallback has no output name to give, so its log line reads \"screen (0): 640 x
        // 480\", without the second pair of brackets a RandR output gets.
        EXPECT_STREQ("", device->name);
        EXPECT_TRUE(device->main);
        EXPECT_TRUE(device->active);
        EXPECT_EQ("displaymanager : trying .X11-unix\nclient " + c.listed->GetDisplayName() +
                      " has 1 screens\ndisplaymanager screen (0): " + std::to_string(c.width) + " x " +
                      std::to_string(c.height) + "\n",
                  m_Log.Text());
    }
    s_Opened.clear();
}

// Filled in the child process, which has its own copy of this list, and compared there; the
// parent's copy stays empty.
std::vector<std::string> s_Asked;
// Stands in for a server, as nobody listens behind the sockets of the test below. It reports one
// screen of 100 x 50 in slot 0 without connecting, so ownership and DISPLAY alone decide who is
// asked.
int OneScreenServer(const char* name, int* widths, int* heights, int)
{
    s_Asked.push_back(name);
    widths[0] = 100;
    heights[0] = 50;
    return 1;
}

// The fallback connected to every socket the system owned in the folder, the X servers of other
// users' sessions included, and to DISPLAY's server only in folder order.
TEST_F(DisplayManagerTest, TheFallbackAsksDisplaysServerWhoeverStartedItAndNoOther)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the sockets other owners takes root";
    constexpr uid_t kUser = 4343;
    TemporaryFolder folder;
    // The child gives up root before it looks into this folder, so other users need the right to
    // list and enter it.
    ASSERT_EQ(0, chmod(folder.Path().c_str(), 0755));
    MakeSocket(folder.PathOf("X71"), 0);     // another session's server, started by the system
    MakeSocket(folder.PathOf("X72"), kUser); // the user's own
    MakeSocket(folder.PathOf("X73"), 4242);  // another user's
    MakeSocket(folder.PathOf("X74"), 0);     // the one DISPLAY names
    DisplayManagerCalls calls = {&NoDefaultDisplay,    &XCloseDisplay,         nullptr,
                                 &XRRQueryVersion,     &XRRGetScreenResources, &XRRFreeScreenResources,
                                 &XRRGetOutputPrimary, &XRRGetCrtcInfo,        &XRRFreeCrtcInfo,
                                 &XRRGetOutputInfo,    &XRRFreeOutputInfo,     &OneScreenServer,
                                 folder.Path().c_str()};
    struct Case
    {
        const char* display; // null: unset
        std::vector<std::string> asked;
    };
    // \":74.0\" and \"unix:74\" both mean the local server 74 and are asked for as \":74\".
    // \"remote:74\" names another host, so the local socket with the same number must not be taken
    // for it.
    const Case cases[] = {
        {":74.0", {":74"}}, {"unix:74", {":74"}}, {":72", {":72"}}, {":73", {":73"}},
        {nullptr, {}},      {"remote:74", {}},    {":75", {}}, // no such socket
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.display != nullptr ? c.display : "no DISPLAY");
        // Text still buffered at the fork would exist in both processes, and a flush in the child
        // would print it a second time.
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // A child that hangs is ended by SIGALRM after 30 seconds; waitpid then returns and
            // the WIFEXITED check below reports the signal.
            alarm(30);
            // The group goes first: once the user id is given up, the process no longer has the
            // right to change its group. Setting the real, effective and saved ids together leaves
            // no way back to root.
            if (setresgid(kUser, kUser, kUser) != 0 || setresuid(kUser, kUser, kUser) != 0)
                _exit(100);
            if (c.display != nullptr)
                setenv("DISPLAY", c.display, 1);
            else
                unsetenv("DISPLAY");
            SetDisplayManagerCalls(&calls);
            s_Asked.clear();
            if (!TavloDisplayManager_Initialize())
                _exit(101);
            // The exit code carries the number of servers asked, so three wrong ones give 105. The
            // cap of 20 keeps these codes within 102 to 122, clear of 130 and of the 255 an exit
            // status can hold.
            if (s_Asked != c.asked)
                _exit(102 + std::min<int>(int(s_Asked.size()), 20));
            const DisplayDevice* first = TavloDisplayManager_GetDisplayDeviceAt(0);
            const bool placed = TavloDisplayManager_DisplayCount() == int(c.asked.size()) &&
                                (c.asked.empty() || (first != nullptr && first->systemX == 0));
            // _exit leaves at once, so the child does not run the fixture's TearDown or go on with
            // the remaining tests. Code 130 means the right servers were asked but the list came
            // out wrong.
            _exit(placed ? 0 : 130);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
        EXPECT_EQ(0, WEXITSTATUS(status)) << "102 + n: the servers asked were not the expected ones (n asked)";
    }
}

// A server at a free display number (on the abstract socket that X clients try first) that
// answers each connection with a one-screen set-up of 333 x 222 and hangs up, or hangs up at once.
class HangingUpServer
{
public:
    explicit HangingUpServer(bool answers) : m_Answers(answers)
    {
        // Takes the first number from 900 to 999 that can be bound. If none is free, m_Socket
        // stays -1, no thread starts and Listening returns false, which the tests check before
        // they use Number.
        for (int number = 900; number < 1000 && m_Socket < 0; ++number)
        {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address;
            memset(&address, 0, sizeof(address));
            address.sun_family = AF_UNIX;
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            memcpy(address.sun_path + 1, path.data(), path.size()); // abstract: a leading zero byte
            // Every byte counted here belongs to an abstract name, so the length must end with the
            // text; trailing zeroes would make it a different name. For \"/tmp/.X11-unix/X900\"
            // that is 2 + 1 + 19 = 22 bytes.
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0)
            {
                m_Socket = fd;
                m_Number = number;
            }
            else
                close(fd);
        }
        // Started last, when the socket and all members that Serve reads are set.
        if (m_Socket >= 0)
            m_Thread = std::thread([this] { Serve(); });
    }
    ~HangingUpServer()
    {
        // The order matters: the thread polls and accepts on m_Socket until it is joined, so the
        // descriptor may be closed only afterwards. The poll timeout of 10 ms keeps the wait for
        // the join short.
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Socket >= 0)
            close(m_Socket);
    }
    bool Listening() const { return m_Socket >= 0; }
    int Number() const { return m_Number; }

private:
    void Serve()
    {
        while (!m_Stop)
        {
            pollfd waiting = {m_Socket, POLLIN, 0};
            // A timeout (0) and an error (-1) both lead back to the check of m_Stop, so the thread
            // never blocks in accept without a client waiting.
            if (poll(&waiting, 1, 10) != 1)
                continue;
            const int client = accept(m_Socket, nullptr, nullptr);
            if (client < 0)
                continue;
            // Without an answer the client is closed with its request unread. Depending on timing,
            // it notices while writing its set-up or while waiting for the reply.
            if (m_Answers)
                Answer(client);
            close(client);
        }
    }
    static void Put16(std::vector<uint8_t>& out, uint16_t value)
    {
        // Low byte first: 333 is 0x014D and goes out as 4D 01. Put32 builds on this with the low
        // half first.
        out.push_back(uint8_t(value));
        out.push_back(uint8_t(value >> 8));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t value)
    {
        Put16(out, uint16_t(value));
        Put16(out, uint16_t(value >> 16));
    }
    static bool ReadAll(int fd, uint8_t* data, size_t size)
    {
        // A stream may deliver a request in pieces, so reading goes on until the size is reached.
        // The end of the stream or an error gives false; a size of 0 succeeds without reading.
        for (size_t done = 0; done < size;)
        {
            const ssize_t got = read(fd, data + done, size - done);
            if (got <= 0)
                return false;
            done += size_t(got);
        }
        return true;
    }
    // The connection set-up of the core protocol, in the client's (little-endian) byte order.
    static void Answer(int client)
    {
        // A request that does not begin with 'l' comes from a client of the other byte order, for
        // which this reply would be wrong; it gets none and the connection is closed.
        uint8_t request[12];
        if (!ReadAll(client, request, sizeof(request)) || request[0] != 'l')
            return;
        const size_t nameLength = request[6] | (request[7] << 8), dataLength = request[8] | (request[9] << 8);
        // Name and data are each padded to a multiple of four: an 18-byte name and 16 bytes of
        // data take 20 + 16 = 36 bytes. They are read and dropped, because closing with bytes
        // still unread could reach the client as a reset instead of the reply.
        std::vector<uint8_t> authorization(((nameLength + 3) & ~size_t(3)) + ((dataLength + 3) & ~size_t(3)));
        if (!ReadAll(client, authorization.data(), authorization.size()))
            return;
        std::vector<uint8_t> body;
        Put32(body, 0);                  // release
        Put32(body, 0x00200000);         // resource id base
        Put32(body, 0x001fffff);         // resource id mask
        Put32(body, 0);                  // motion buffer
        Put16(body, 4);                  // vendor length
        Put16(body, 65535);              // longest request
        body.insert(body.end(), {1, 1}); // screens, pixmap formats
        body.insert(body.end(), {0, 0, 32, 32, 8, 255, 0, 0, 0, 0});
        // Exactly the four bytes announced as the vendor length, so no padding is needed before
        // the pixmap format.
        body.insert(body.end(), {'F', 'a', 'k', 'e'});
        body.insert(body.end(), {24, 32, 32, 0, 0, 0, 0, 0}); // depth 24 in 32 bits
        Put32(body, 0x100);                                   // root window
        Put32(body, 0x20);                                    // colormap
        Put32(body, 0xffffff);
        Put32(body, 0);
        Put32(body, 0); // input masks
        // The screen size the test expects in pixels, followed by the size in millimetres.
        Put16(body, 333);
        Put16(body, 222);
        Put16(body, 88);
        Put16(body, 59);
        Put16(body, 1);
        Put16(body, 1);
        // Has to match the id of the one visual listed below, or the client cannot find its root
        // visual.
        Put32(body, 0x21);                                  // root visual
        body.insert(body.end(), {0, 0, 24, 1});             // backing, save-unders, depth, one depth
        body.insert(body.end(), {24, 0, 1, 0, 0, 0, 0, 0}); // depth 24 with one visual
        Put32(body, 0x21);
        body.insert(body.end(), {4, 8}); // true colour, 8 bits per channel
        Put16(body, 256);
        Put32(body, 0xff0000);
        Put32(body, 0xff00);
        Put32(body, 0xff);
        Put32(body, 0);
        std::vector<uint8_t> reply = {1, 0};
        Put16(reply, 11);
        Put16(reply, 0);
        // The length counts units of four bytes without the 8-byte head: the body is 116 bytes, so
        // 29. Anything added to the body has to keep it a multiple of four, as the division drops
        // a remainder.
        Put16(reply, uint16_t(body.size() / 4));
        reply.insert(reply.end(), body.begin(), body.end());
        // A client that is already gone makes send fail, which is ignored here; without the flag
        // the SIGPIPE would end the test program.
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    const bool m_Answers;
    int m_Socket = -1;
    int m_Number = -1;
    // Atomic because the destructor sets it from the test's thread while Serve reads it in its
    // own.
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// Regression: the fallback opened each server with Xlib, which ends the process when a connection
// is lost, so a server that went away while it was listed (another session's closing down) ended
// the player with status 1 from inside the open.
TEST_F(DisplayManagerTest, AServerThatHangsUpIsSkippedOrListedFromItsSetUpAndTheProcessGoesOn)
{
    HangingUpServer answering(true), silent(false);
    ASSERT_TRUE(answering.Listening());
    ASSERT_TRUE(silent.Listening());
    TemporaryFolder folder;
    // The file in the temporary folder makes the fallback consider this number; the connection
    // then goes by display name to the abstract socket.
    MakeSocket(folder.PathOf("X" + std::to_string(answering.Number())), getuid());
    MakeSocket(folder.PathOf("X" + std::to_string(silent.Number())), getuid());
    // A copy of the table in force, with three entries replaced: no default display, the system's
    // own look at a server, and the temporary folder.
    m_Calls = GetDisplayManagerCalls();
    m_Calls.openDisplay = &NoDefaultDisplay;
    m_Calls.serverScreens = SystemServerScreens();
    m_Calls.socketFolder = folder.Path().c_str();
    SetDisplayManagerCalls(&m_Calls);

    {
        // The temporary string ends with this statement, which is enough because setenv copies the
        // text. The block puts DISPLAY back before the results are checked.
        const ScopedDisplayVariable display((":" + std::to_string(answering.Number())).c_str());
        ASSERT_TRUE(TavloDisplayManager_Initialize());
    }
    ASSERT_EQ(1, TavloDisplayManager_DisplayCount());
    // These sizes appear nowhere but in the set-up that Answer sends, so the screen was read from
    // the reply alone, although the server hung up right after it.
    EXPECT_EQ(333, TavloDisplayManager_GetDisplayDeviceAt(0)->systemWidth);
    EXPECT_EQ(222, TavloDisplayManager_GetDisplayDeviceAt(0)->systemHeight);
    EXPECT_NE(std::string::npos, m_Log.Text().find("client :" + std::to_string(answering.Number()) +
                                                   " has 1 screens\ndisplaymanager screen (0): 333 x 222\n"))
        << m_Log.Text();

    m_Log.Clear();
    {
        const ScopedDisplayVariable display((":" + std::to_string(silent.Number())).c_str());
        ASSERT_TRUE(TavloDisplayManager_Initialize());
    }
    // The display from the first half is gone: a server that gives no answer empties the list but
    // does not make Initialize fail, and no \"client\" line is logged for it.
    EXPECT_EQ(0, TavloDisplayManager_DisplayCount());
    EXPECT_EQ("displaymanager : trying .X11-unix\n", m_Log.Text());
}

// Regression: a server that hung up before the connection set-up was written ended the process
// through SIGPIPE (seen now and then under load), since the set-up is written without MSG_NOSIGNAL.
TEST(BrokenPipeHoldTest, ASignalRaisedInsideIsDroppedAndTheMaskAndAnEarlierOneAreKept)
{
    sigset_t pipe, before, after, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // With a null set nothing is changed; the call just reads the current mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    {
        const BrokenPipeHold hold;
        raise(SIGPIPE); // would end the test program without the hold
    }
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    // The hold must leave SIGPIPE blocked or unblocked exactly as it found it, and the check after
    // this one shows that it took the signal raised inside with it.
    EXPECT_EQ(sigismember(&before, SIGPIPE), sigismember(&after, SIGPIPE));
    sigpending(&pending);
    EXPECT_EQ(0, sigismember(&pending, SIGPIPE));

    // A signal the caller already holds pending stays pending for it.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // SIGPIPE is blocked here by the test itself, so the signal stays pending instead of ending
    // the program.
    raise(SIGPIPE);
    {
        const BrokenPipeHold hold;
    }
    sigpending(&pending);
    EXPECT_EQ(1, sigismember(&pending, SIGPIPE));
    const timespec now = {0, 0};
    // Takes the pending signal without waiting. This has to come before the old mask is restored,
    // since unblocking SIGPIPE while it is pending would deliver it and end the program.
    EXPECT_EQ(SIGPIPE, sigtimedwait(&pipe, nullptr, &now));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST_F(DisplayManagerTest, ServersThatHangUpAtOnceNeverEndTheProcess)
{
    HangingUpServer silent(false);
    ASSERT_TRUE(silent.Listening());
    const auto screens = SystemServerScreens();
    const std::string name = ":" + std::to_string(silent.Number());
    int widths[8], heights[8];
    // Whether the server closes before or after the client writes changes from run to run, so many
    // rounds are needed to meet both. The expectation reads 0 >= result: no round may report a
    // screen.
    for (int round = 0; round < 1000; ++round)
        EXPECT_GE(0, screens(name.c_str(), widths, heights, 8)) << round;
}

TEST_F(DisplayManagerTest, ARealRandRWithAPrimaryOutputListsItsOutput)
{
    if (!XvfbServer::IsAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server;
    std::string reason;
    ASSERT_TRUE(server.Start(1024, 768, false, &reason)) << reason;
    // The virtual server has one output and names no primary; make it the primary one.
    Display* display = XOpenDisplay(server.GetDisplayName().c_str());
    ASSERT_NE(nullptr, display);
    XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
    ASSERT_NE(nullptr, resources);
    // Checked first because outputs[0] is read next.
    ASSERT_GE(resources->noutput, 1);
    XRRSetOutputPrimary(display, DefaultRootWindow(display), resources->outputs[0]);
    XRRFreeScreenResources(resources);
    // Waits until the server has handled the request, so the connection opened by Initialize sees
    // the primary output.
    XSync(display, False);
    XCloseDisplay(display);

    const char* previous = getenv("DISPLAY");
    // Copied before setenv, which may invalidate the pointer. The pointer itself is later compared
    // with null only, to tell an unset DISPLAY from an empty one.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("DISPLAY", server.GetDisplayName().c_str(), 1);
    SetDisplayManagerCalls(nullptr); // Xlib's own calls
    // The result is kept and checked after DISPLAY is back, so that a failed assertion cannot
    // leave the variable pointing at this test's server.
    const bool listed = TavloDisplayManager_Initialize();
    if (previous != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    ASSERT_TRUE(listed);
    ASSERT_EQ(1, TavloDisplayManager_DisplayCount());
    EXPECT_EQ(1024, TavloDisplayManager_GetDisplayDeviceAt(0)->systemWidth);
    EXPECT_EQ(768, TavloDisplayManager_GetDisplayDeviceAt(0)->systemHeight);
    EXPECT_NE(std::string::npos, m_Log.Text().find("displaymanager screen (0)(screen): 1024 x 768\n")) << m_Log.Text();
    EXPECT_EQ(std::string::npos, m_Log.Text().find("trying .X11-unix"));
}
} // namespace

namespace
{
template<typename Function>
Function Runtime(const char* name)
{
    // The cast is unchecked: the caller must spell out the exact signature of the Mono function,
    // and since the result is called at once, the name has to exist.
    return reinterpret_cast<Function>(GetMonoFunctionAddress(name));
}

// What the managed Display class was last handed.
std::vector<intptr_t> ManagedDisplayList()
{
    MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "Display");
    MonoClassField* field = klass != nullptr ? scripting_class_get_field_from_name(klass, "s_NativeDisplays") : nullptr;
    // -1 is no display number, so a missing class or field fails the comparison and cannot pass
    // for an empty list.
    if (field == nullptr)
        return {-1};
    // Static fields are kept per domain, so reading one takes the class's vtable in the current
    // domain.
    MonoVTable* table = Runtime<MonoVTable* (*)(MonoDomain*, MonoClass*)>("mono_class_vtable")(
        Runtime<MonoDomain* (*)()>("mono_domain_get")(), klass);
    MonoArray* array = nullptr;
    Runtime<void (*)(MonoVTable*, MonoClassField*, void*)>("mono_field_static_get_value")(table, field, &array);
    std::vector<intptr_t> numbers;
    for (uint32_t i = 0; i < scripting_array_length_safe(array); ++i)
        numbers.push_back(*static_cast<intptr_t*>(scripting_array_element_ptr(array, i, sizeof(intptr_t))));
    return numbers;
}

// The managed runtime starts once per process and a later test's player clean-up ends it, so the
// scenario owns a process of its own (run again in one process, it found the runtime ended).
using DisplayManagerDeathTest = DisplayManagerTest;

TEST_F(DisplayManagerDeathTest, ScriptsAreHandedTheDisplayNumbers)
{
    // In this style the child runs the test program afresh for this one test and does not continue
    // from a fork, so it inherits no threads and no started runtime.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The ASSERT macros return from the function they stand in, so inside the lambda a failure
    // ends the scenario and still reaches the exit code below.
    const auto scenario = [this]
    {
        TemporaryFolder folder;
        ASSERT_TRUE(InstallManagedRuntime(folder.PathOf("Data"), true));
        {
            // A capture of its own for the runtime's start, ended with the block before the
            // displays are listed.
            LogCapture quiet;
            ASSERT_TRUE(StartManagedRuntime(folder.PathOf("Data")));
        }
        m_Fake.outputs = {{"DP-1", true, true}, {"DP-2", true, true}, {"DP-3", true, true}};
        m_Fake.crtcs = {{800, 600, {0}}, {800, 600, {1}}, {800, 600, {2}}};
        UseFake();
        ASSERT_TRUE(TavloDisplayManager_Initialize());
        TavloDisplayManager_InitScripting();
        EXPECT_EQ((std::vector<intptr_t>{0, 1, 2}), ManagedDisplayList());

        // No new UseFake is needed, as the installed table reads m_Fake. The second hand-over must
        // replace the three numbers, not keep or extend them.
        m_Fake.hasPrimary = false; // nothing found: an empty list
        ASSERT_TRUE(TavloDisplayManager_Initialize());
        TavloDisplayManager_InitScripting();
        EXPECT_EQ(std::vector<intptr_t>(), ManagedDisplayList());
    };
    // _exit does not flush stdio, so the failure messages are flushed first. A failed expectation
    // in the child becomes exit code 1, which the parent sees as a mismatch with 0.
    EXPECT_EXIT(
        {
            scenario();
            fflush(stdout);
            _exit(HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
} // namespace

#include "Platform/Linux/Tests/XvfbServer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The software GL driver keeps a few blitter objects to the end of the process (it frees them
// with its screen); holding the driver loaded lets the leak checker name it, so that its
// suppression applies, instead of reporting frames of an unloaded library.
struct KeepSoftwareDriverLoaded
{
    KeepSoftwareDriverLoaded() { dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE); }
} s_KeepSoftwareDriverLoaded;

const char kXvfb[] = "/usr/bin/Xvfb";
const char kOpenbox[] = "/usr/bin/openbox";

double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

// The X server can miss a termination signal: one that lands between its last look at the flag
// the signal sets and its next wait for clients leaves it waiting for minutes (its next timer).
// So the signal is sent again until the process ends, and after a few seconds it is killed.
void StopChildProcess(pid_t& pid)
{
    if (pid <= 0)
        return;
    const int exited = int(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        kill(pid, SIGTERM);
        if (exited >= 0)
        {
            pollfd entry = {exited, POLLIN, 0};
            poll(&entry, 1, 250);
        }
        else
        {
            const timespec pause = {0, 250 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        if (waitpid(pid, &status, WNOHANG) != 0)
        {
            if (exited >= 0)
                close(exited);
            pid = -1;
            return;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (exited >= 0)
        close(exited);
    pid = -1;
}

namespace
{

// The window manager is ready once it manages windows: a probe window gets reparented into a frame.
// (Its supporting-window property appears earlier, while it still ignores new windows.)
bool WindowManagerManagesWindows(Display* display)
{
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    attributes.event_mask = StructureNotifyMask;
    const Window probe = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWEventMask, &attributes);
    XMapWindow(display, probe);
    XFlush(display);
    const bool managed = WaitForEvent(
        display,
        [probe](const XEvent& event) { return event.type == ReparentNotify && event.xreparent.window == probe; }, 0.5);
    XDestroyWindow(display, probe);
    XSync(display, False);
    return managed;
}
} // namespace

bool XvfbServer::IsAvailable()
{
    return access(kXvfb, X_OK) == 0;
}

XvfbServer::~XvfbServer()
{
    StopChildProcess(m_WindowManager);
    StopChildProcess(m_Server);
}

bool XvfbServer::Start(int width, int height, bool windowManager, std::string* reason, bool glx)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        *reason = "pipe failed";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string displayFd = std::to_string(fds[1]);
    std::vector<std::string> words = {kXvfb, "-displayfd", displayFd, "-noreset", "-screen", "0", screen};
    for (size_t i = 0; i < m_MoreScreens.size(); ++i)
        words.insert(words.end(),
                     {"-screen", std::to_string(i + 1),
                      std::to_string(m_MoreScreens[i].width) + "x" + std::to_string(m_MoreScreens[i].height) + "x24"});
    words.insert(words.end(), {"-nolisten", "tcp", glx ? "+extension" : "-extension", "GLX", "+extension", "RANDR"});
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    m_Server = fork();
    if (m_Server == 0)
    {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // -noreset: without it the server resets when its last client leaves and refuses the
        // connections of that moment, so a test that opens the display again in turn fails at random.
        execv(kXvfb, arguments.data());
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    const double deadline = Now() + 20.0;
    while (Now() < deadline)
    {
        pollfd entry = {fds[0], POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0)
            continue;
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        number.append(buffer, size_t(got));
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty())
    {
        *reason = "Xvfb did not report a display";
        StopChildProcess(m_Server);
        return false;
    }
    m_DisplayName = ":" + number;
    if (!windowManager)
        return true;

    m_WindowManager = fork();
    if (m_WindowManager == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", m_DisplayName.c_str(), 1);
        execl(kOpenbox, kOpenbox, "--sm-disable", nullptr);
        _exit(127);
    }
    Display* display = XOpenDisplay(m_DisplayName.c_str());
    if (display == nullptr)
    {
        *reason = "cannot connect to " + m_DisplayName;
        return false;
    }
    const bool ready = WaitUntil([display] { return WindowManagerManagesWindows(display); }, 20.0);
    XCloseDisplay(display);
    if (!ready)
        *reason = "openbox did not start";
    return ready;
}

bool WaitForEvent(Display* display, const std::function<bool(const XEvent&)>& accept, double seconds)
{
    const double deadline = Now() + seconds;
    for (;;)
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (accept(event))
                return true;
        }
        const double left = deadline - Now();
        if (left <= 0)
            return false;
        pollfd entry = {ConnectionNumber(display), POLLIN, 0};
        poll(&entry, 1, int(left * 1000) + 1);
    }
}

bool WaitUntil(const std::function<bool()>& condition, double seconds)
{
    const double deadline = Now() + seconds;
    while (!condition())
    {
        if (Now() >= deadline)
            return false;
        const timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

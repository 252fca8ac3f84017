// The clipboard against another X client (xclip) on a private server: the player's copy served to
// it, its copy pasted into the player, and the requests the player refuses.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/ClipboardLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"

extern char** environ;

namespace
{
const char kXclip[] = "/usr/bin/xclip";

// The monotonic clock is unaffected by changes to the system time, so the deadlines and
// elapsed-time checks below measure real waiting.
double Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A status of -1 means xclip has no exit to report: the pipe or the spawn failed, or it was killed
// at the deadline. A normal exit gives its own code, and death by a signal gives 128 plus the
// signal number, so SIGTERM (15) reads as 143.
struct XclipResult
{
    int status = -1;
    std::string output;
};

class ClipboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The path is absolute because posix_spawn, unlike posix_spawnp, does not search PATH.
        // GoogleTest still calls TearDown after a skip, so teardown has to cope with a display
        // that was never opened.
        if (!XvfbServer::IsAvailable() || access(kXclip, X_OK) != 0)
            GTEST_SKIP() << "Xvfb or xclip is not installed";
        std::string reason;
        ASSERT_TRUE(m_Server.Start(320, 240, false, &reason)) << reason;
        m_Display = XOpenDisplay(m_Server.GetDisplayName().c_str());
        ASSERT_NE(nullptr, m_Display);
        // The window is never mapped. Owning a selection and receiving its events needs a window,
        // not a visible one.
        m_Window = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, 10, 10, 0, 0, 0);
        // Waits until the server has processed the window's creation, since xclip talks to the
        // server over a separate connection.
        XSync(m_Display, False);
    }
    void TearDown() override
    {
        // This window played the player's: its copy goes with it, as the screen manager's does.
        ClearClipboardText();
        // Null when SetUp skipped or failed before connecting. The connection is closed here,
        // before the m_Server member is destroyed.
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }

    // Runs xclip on the server while the player's window answers the requests it gets, as the
    // input pump does.
    XclipResult RunXclip(const std::vector<std::string>& arguments)
    {
        // Spawns xclip with its standard output on a pipe, then alternates between answering X
        // events and draining that pipe. Both must happen in one loop: xclip waits for this very
        // thread to serve the selection, so a blocking read or waitpid here would leave each side
        // waiting for the other.
        XclipResult result;
        int out[2];
        if (pipe(out) != 0)
            return result;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // The child gets an environment holding nothing but DISPLAY, so it reaches the private
        // server and not the desktop the tests may be running on.
        std::vector<std::string> env = {"DISPLAY=" + m_Server.GetDisplayName()};
        std::vector<char*> envp = {env[0].data(), nullptr};
        std::vector<std::string> args = {kXclip};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers refer to the strings inside args, so args must not grow or go away until
        // posix_spawn has returned.
        for (std::string& argument : args)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = -1;
        const int spawned = posix_spawn(&child, kXclip, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent's write end has to be closed, otherwise the pipe would stay open after xclip
        // exits and the read below would never report end of file.
        close(out[1]);
        if (spawned != 0)
        {
            close(out[0]);
            return result;
        }
        // With a non-blocking pipe, the inner read loop ends with -1 when there is nothing to read
        // yet, which leaves the pipe open. A result of 0 alone means that every writer has closed.
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        const double deadline = Now() + 10.0;
        bool open = true;
        while (Now() < deadline)
        {
            PumpRequests();
            if (open)
            {
                char buffer[4096];
                ssize_t got;
                while ((got = read(out[0], buffer, sizeof(buffer))) > 0)
                    result.output.append(buffer, size_t(got));
                if (got == 0)
                    open = false;
            }
            int status = 0;
            // The child is reaped only after end of file, so output it wrote just before exiting
            // is not lost.
            if (!open && waitpid(child, &status, WNOHANG) == child)
            {
                result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                // Marks the child as reaped, so that the cleanup after the loop neither signals
                // nor waits for a process id that is no longer ours.
                child = -1;
                break;
            }
            // Once the pipe has reached end of file it is left out of the poll, because a hung-up
            // descriptor makes poll return immediately and the loop would spin. The 10 ms limit is
            // needed as well: the child's exit wakes neither descriptor.
            pollfd entries[2] = {{ConnectionNumber(m_Display), POLLIN, 0}, {out[0], POLLIN, 0}};
            poll(entries, open ? 2 : 1, 10);
        }
        // Reached with a live child when the deadline passed. The blocking wait after SIGKILL
        // keeps it from remaining as a zombie.
        if (child > 0)
        {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        close(out[0]);
        return result;
    }
    // XPending also flushes this connection's output buffer, so replies queued by the handler go
    // out on the next pass. Events other than SelectionRequest are taken off the queue and
    // dropped.
    void PumpRequests()
    {
        while (XPending(m_Display) > 0)
        {
            XEvent event;
            XNextEvent(m_Display, &event);
            if (event.type == SelectionRequest)
                HandleSelectionRequest(&event);
        }
    }
    // The text comes back in a malloc'd buffer that the caller frees, with its length given
    // separately. Null is turned into "(null)", so that a failed paste can be told from an empty
    // one.
    std::string Paste()
    {
        size_t length = 0;
        char* text = GetClipboardText(m_Display, m_Window, &length);
        if (text == nullptr)
            return "(null)";
        std::string result(text, length);
        free(text);
        return result;
    }
    // A spawned xclip takes the selection at some later moment. Pasting before that would find no
    // owner, or the player's own earlier copy, which is why m_Window does not count as another
    // owner.
    bool WaitForOtherOwner()
    {
        const Atom clipboard = XInternAtom(m_Display, "CLIPBOARD", False);
        return WaitUntil(
            [&]
            {
                const Window owner = XGetSelectionOwner(m_Display, clipboard);
                return owner != None && owner != m_Window;
            });
    }

    XvfbServer m_Server;
    Display* m_Display = nullptr;
    Window m_Window = 0;
};

TEST_F(ClipboardTest, ThePlayersCopyIsServedToOtherClientsAndPastedBackWithoutARoundTrip)
{
    // Both accented letters take two bytes in UTF-8, so the text is 11 bytes for 9 characters, and
    // a length counted in characters would cut it short.
    const std::string text = "caf\xc3\xa9 & t\xc3\xa9";
    SetClipboardText(m_Display, m_Window, text.data(), text.size());
    XFlush(m_Display);

    // Nothing pumps the window here: a round trip to the server would time out.
    const double start = Now();
    EXPECT_EQ(text, Paste());
    EXPECT_LT(Now() - start, 0.5);

    const XclipResult targets = RunXclip({"-selection", "clipboard", "-t", "TARGETS", "-o"});
    EXPECT_EQ(0, targets.status);
    EXPECT_EQ("TARGETS\nUTF8_STRING\nSTRING\n", targets.output);
    // Both targets must deliver the same UTF-8 bytes; the text is not converted to Latin-1 for
    // STRING.
    for (const char* target : {"UTF8_STRING", "STRING"})
    {
        const XclipResult got = RunXclip({"-selection", "clipboard", "-t", target, "-o"});
        EXPECT_EQ(0, got.status) << target;
        EXPECT_EQ(text, got.output) << target;
    }
    // Any other target is refused, not handed the text under that type.
    const XclipResult image = RunXclip({"-selection", "clipboard", "-t", "image/png", "-o"});
    EXPECT_NE(0, image.status);
    EXPECT_EQ("", image.output);
}

TEST_F(ClipboardTest, RequestsOutsideTheClipboardOrWithoutTextOrPropertyAreRefused)
{
    // The requestor uses its own connection, so the reply has to travel through the server as it
    // would to another program.
    Display* requestor = XOpenDisplay(m_Server.GetDisplayName().c_str());
    ASSERT_NE(nullptr, requestor);
    const Window window = XCreateSimpleWindow(requestor, DefaultRootWindow(requestor), 0, 0, 10, 10, 0, 0, 0);
    const Atom clipboard = XInternAtom(requestor, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(requestor, "UTF8_STRING", False);
    const Atom property = XInternAtom(requestor, "PASTE_HERE", False);
    XSync(requestor, False);

    // The order of the cases matters: the first needs a clipboard nothing has been copied to, and
    // text stored by a later case stays for those after it.
    struct Case
    {
        const char* name;
        bool stored;
        Atom selection;
        Atom target;
        Atom property;
        bool answered;
    } cases[] = {
        {"nothing copied yet", false, clipboard, utf8, property, false},
        {"the primary selection", true, XA_PRIMARY, utf8, property, false},
        {"no property named", true, clipboard, utf8, None, false},
        {"the clipboard as UTF-8", true, clipboard, utf8, property, true},
    };
    for (const Case& test : cases)
    {
        if (test.stored)
            SetClipboardText(m_Display, m_Window, "abc", 3);
        // Removes what an earlier case may have written. The sync makes the server carry out the
        // deletion before the handler acts over the other connection, as requests on two
        // connections have no order between them.
        XDeleteProperty(requestor, window, property);
        XSync(requestor, False);
        // The event is built by hand and passed straight to the handler. This allows combinations
        // xclip would not send, such as a request without a property.
        XEvent request;
        memset(&request, 0, sizeof(request));
        request.xselectionrequest.type = SelectionRequest;
        request.xselectionrequest.display = m_Display;
        request.xselectionrequest.owner = m_Window;
        request.xselectionrequest.requestor = window;
        request.xselectionrequest.selection = test.selection;
        request.xselectionrequest.target = test.target;
        request.xselectionrequest.property = test.property;
        request.xselectionrequest.time = 1234;
        HandleSelectionRequest(&request);

        XSelectionEvent reply;
        // A refusal must be answered too, or the requestor would be left waiting. The reply
        // repeats the selection, target and time of the request, and a property of None is what
        // says no.
        ASSERT_TRUE(WaitForEvent(requestor,
                                 [&](const XEvent& event)
                                 {
                                     reply = event.xselection;
                                     return event.type == SelectionNotify;
                                 }))
            << test.name;
        EXPECT_EQ(test.selection, reply.selection) << test.name;
        EXPECT_EQ(test.target, reply.target) << test.name;
        EXPECT_EQ(Time(1234), reply.time) << test.name;
        EXPECT_EQ(test.answered ? property : Atom(None), reply.property) << test.name;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Reading a property that does not exist succeeds with type None, which is how a refusal
        // is shown to have written nothing. For 8-bit data, items is the number of bytes.
        XGetWindowProperty(requestor, window, property, 0, 100, False, AnyPropertyType, &type, &format, &items, &after,
                           &data);
        if (test.answered)
        {
            EXPECT_EQ(utf8, type) << test.name;
            EXPECT_EQ(std::string("abc"), std::string(reinterpret_cast<char*>(data), items)) << test.name;
        }
        else
        {
            EXPECT_EQ(Atom(None), type) << test.name;
        }
        if (data != nullptr)
            XFree(data);
    }
    XCloseDisplay(requestor);
}

TEST_F(ClipboardTest, AnotherClientsCopyIsPastedOnceItAnswersAndThePropertyIsDeleted)
{
    // xclip owns the clipboard until it has served two requests; the player waits for its answer.
    struct Case
    {
        // xclip exits after the given number of requests. For UTF8_STRING the first request
        // succeeds, so one is enough; for STRING the player asks for UTF8_STRING first and then
        // for STRING, which makes two.
        const char* target;
        const char* loops;
    } cases[] = {
        {"UTF8_STRING", "1"}, {"STRING", "2"}, // the UTF-8 request is refused, the Latin-1 one answered
    };
    for (const Case& test : cases)
    {
        const std::string text = std::string("from xclip as ") + test.target;
        int in[2];
        ASSERT_EQ(0, pipe(in));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        // The child must not keep a copy of the write end. xclip reads its input to end of file,
        // and holding a writer to its own standard input would stop that from ever coming.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        std::string displayVariable = "DISPLAY=" + m_Server.GetDisplayName();
        char* envp[] = {displayVariable.data(), nullptr};
        // The -quiet option keeps xclip in the foreground. Otherwise it would fork into the
        // background, and the process waited for below would not be the one that owns the
        // clipboard.
        const char* argv[] = {kXclip, "-selection", "clipboard", "-t",       test.target,
                              "-i",   "-quiet",     "-loops",    test.loops, nullptr};
        pid_t child = -1;
        ASSERT_EQ(0, posix_spawn(&child, kXclip, &actions, nullptr, const_cast<char**>(argv), envp));
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // At most 25 bytes are written, far less than a pipe holds, so the write completes at once
        // even if xclip has not started reading.
        ASSERT_EQ(ssize_t(text.size()), write(in[1], text.data(), text.size()));
        close(in[1]);
        ASSERT_TRUE(WaitForOtherOwner()) << test.target;

        EXPECT_EQ(text, Paste()) << test.target;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(m_Display, m_Window, XA_SECONDARY, 0, 100, False, AnyPropertyType, &type, &format, &items,
                           &after, &data);
        EXPECT_EQ(Atom(None), type) << "the answer is not left on the window";
        if (data != nullptr)
            XFree(data);
        int status = 0;
        // The exit shows that xclip received as many requests as the case allows for; with fewer
        // it would still be waiting.
        EXPECT_TRUE(WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; })) << test.target;
    }
}

TEST_F(ClipboardTest, AnOwnerThatNeverAnswersGivesNothingAfterAboutASecond)
{
    // Nothing reads this connection's events, so the request reaches an owner that never replies.
    Display* silent = XOpenDisplay(m_Server.GetDisplayName().c_str());
    ASSERT_NE(nullptr, silent);
    const Window window = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 10, 10, 0, 0, 0);
    XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), window, CurrentTime);
    // Ownership must be in place at the server before the paste, which asks over a different
    // connection.
    XSync(silent, False);
    const double start = Now();
    EXPECT_EQ("(null)", Paste());
    const double waited = Now() - start;
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 1.6); // one wait, not one per target
    XCloseDisplay(silent);

    // No owner at all: nothing, at once.
    EXPECT_TRUE(
        WaitUntil([&] { return XGetSelectionOwner(m_Display, XInternAtom(m_Display, "CLIPBOARD", False)) == None; }));
    const double again = Now();
    EXPECT_EQ("(null)", Paste());
    EXPECT_LT(Now() - again, 0.5);
}

// A plain TEST without the fixture: no server is started and no window exists for the copy buffer
// to use.
TEST(Clipboard, WithoutAPlayerWindowTheCopyBufferIsEmptyAndCopyingDoesNothing)
{
    SetCopyBuffer("not kept");
    EXPECT_EQ("", GetCopyBuffer());
}
} // namespace

/*
 * Tests the player's window code on a private Xvfb server by creating windows and reading back
 * what the server holds: properties, hints, pixmaps and window state. Open starts the server,
 * picks a 24-bit TrueColor visual and installs the error handler; Create uses that visual, so a
 * test calls Open first. Some results depend on which atoms already exist on the server, which
 * makes the order of steps inside a test matter.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Textures/Tests/PngTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Returns the items of a format-32 property, which Xlib hands over as longs; the format is not
// checked, so the function suits no other kind. An atom the server does not know, or a property
// the window lacks, gives an empty vector. The lookup must not create the atom, because its
// existence changes what CreatePlayerWindow does. For an unknown atom typeOut is left untouched.
std::vector<long> ReadLongProperty(Display* display, Window window, const char* name, Atom* typeOut = nullptr)
{
    const Atom property = XInternAtom(display, name, True);
    std::vector<long> values;
    if (property == None)
        return values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr)
    {
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
        XFree(data);
    }
    if (typeOut != nullptr)
        *typeOut = type;
    return values;
}

class X11WindowTest : public testing::Test
{
protected:
    void Open(int width = 640, int height = 480, bool windowManager = false)
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string reason;
        ASSERT_TRUE(m_Server.Start(width, height, windowManager, &reason)) << reason;
        m_Display = XOpenDisplay(m_Server.GetDisplayName().c_str());
        ASSERT_NE(nullptr, m_Display);
        // XGetVisualInfo reads just the fields named in its mask, so the rest of the template can
        // stay unset.
        XVisualInfo templ;
        templ.screen = DefaultScreen(m_Display);
        templ.depth = 24;
        templ.c_class = TrueColor;
        int count = 0;
        m_Visual = XGetVisualInfo(m_Display, VisualScreenMask | VisualDepthMask | VisualClassMask, &templ, &count);
        ASSERT_NE(nullptr, m_Visual);
        // Xlib's default handler ends the process on a protocol error; this one writes to the log,
        // where the tests can look for it.
        InstallXErrorHandler();
    }
    // The hints saved by FixWindowSize outlive the window and would leak into a later test. The
    // null checks cover a test that ended before Open had set both pointers.
    void TearDown() override
    {
        ResetSavedWindowSizeHints();
        if (m_Visual != nullptr)
            XFree(m_Visual);
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    Window Create(bool fullscreen, bool hidden, const char* icon, bool popup)
    {
        return CreatePlayerWindow(m_Display, m_Visual, "Player", 0, 0, 320, 200, fullscreen, hidden, icon, popup);
    }

    XvfbServer m_Server;
    Display* m_Display = nullptr;
    XVisualInfo* m_Visual = nullptr;
    TemporaryFolder m_Folder;
    LogCapture m_Log;
};

// Fault: the icon pixmap was drawn through a GC of the 24-bit root window into a 32-bit pixmap,
// a BadMatch on every start that left the icon empty.
TEST_F(X11WindowTest, IconWordsMaskAndPixmapFromAnRGBAImage)
{
    Open();
    // 9 x 2 so the mask has two bytes a row; alpha 0 at x = 1 and x = 8 of row 0.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
        {
            const uint8_t alpha = (y == 0 && (x == 1 || x == 8)) ? 0 : uint8_t(0x80 + x);
            rgba.insert(rgba.end(), {uint8_t(x * 10), uint8_t(y * 10), 0x33, alpha});
        }
    const std::string path = m_Folder.PathOf("icon.png");
    ASSERT_TRUE(WriteTestPng(path, 9, 2, PNG_COLOR_TYPE_RGBA, 8, rgba));
    const Window window = Create(false, true, path.c_str(), false);
    XSync(m_Display, False);

    const std::vector<long> words = ReadLongProperty(m_Display, window, "_NET_WM_ICON");
    // Width and height come first, then 9 * 2 = 18 ARGB words. Pixel (4, 1) is item 2 + 9 + 4 =
    // 15: alpha 0x84, red 40, green 10 and blue 0x33 make 0x84280A33.
    ASSERT_EQ(size_t(2 + 18), words.size());
    EXPECT_EQ(9, words[0]);
    EXPECT_EQ(2, words[1]);
    for (int i = 0; i < 18; ++i)
    {
        const uint8_t* p = &rgba[size_t(i) * 4];
        // Format-32 properties come back in longs, sign-extended.
        EXPECT_EQ(unsigned(p[3]) << 24 | unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2], uint32_t(words[2 + i]))
            << i;
    }

    XWMHints* hints = XGetWMHints(m_Display, window);
    ASSERT_NE(nullptr, hints);
    EXPECT_EQ(long(InputHint | StateHint | IconPixmapHint | IconMaskHint), hints->flags);
    // The mask is a pixmap of depth 1. Its bit is 0 at the two pixels with alpha 0 and 1 at any
    // other alpha, even a half transparent one.
    XImage* mask = XGetImage(m_Display, hints->icon_mask, 0, 0, 9, 2, 1, XYPixmap);
    ASSERT_NE(nullptr, mask);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ((y == 0 && (x == 1 || x == 8)) ? 0u : 1u, XGetPixel(mask, x, y)) << x << "," << y;
    XDestroyImage(mask);
    XImage* pixmap = XGetImage(m_Display, hints->icon_pixmap, 0, 0, 9, 2, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, pixmap);
    // The pixmap must hold the same ARGB word as the property, alpha included, which an undrawn
    // pixmap would not.
    EXPECT_EQ(uint32_t(words[2 + 9 + 4]), uint32_t(XGetPixel(pixmap, 4, 1)));
    XDestroyImage(pixmap);
    XFree(hints);
    EXPECT_EQ(std::string::npos, m_Log.Text().find("XError")) << m_Log.Text();
}

TEST_F(X11WindowTest, AnRGBIconHasAFullyOpaqueMaskAndABrokenOneNoIcon)
{
    Open();
    const std::string rgb = m_Folder.PathOf("rgb.png");
    ASSERT_TRUE(WriteTestPng(rgb, 3, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Three pixels need three mask bits, but the unused bits of the byte are set too, giving 0xFF.
    // Pixel 1, 2, 3 becomes 0xFF010203, with full alpha supplied, at index 2 after width and
    // height.
    WindowIconData icon;
    ASSERT_TRUE(LoadWindowIcon(rgb.c_str(), icon));
    EXPECT_EQ(std::vector<uint8_t>{0xFF}, icon.mask);
    EXPECT_EQ(0xFF010203ul, icon.netWmIcon[2]);

    // The PNG signature is correct and the rest is junk, so a look at the first eight bytes alone
    // would accept this file.
    const std::string broken = m_Folder.WriteFile("broken.png", "\x89PNG\r\n\x1a\n garbage");
    for (const std::string& path : {broken, m_Folder.PathOf("missing.png"), std::string()})
    {
        SCOPED_TRACE(path);
        const Window window = Create(false, true, path.c_str(), false);
        XWMHints* hints = XGetWMHints(m_Display, window);
        ASSERT_NE(nullptr, hints);
        // A damaged, a missing and an unnamed icon end alike: the window still exists, with its
        // basic hints and neither icon flag.
        EXPECT_EQ(long(InputHint | StateHint), hints->flags);
        XFree(hints);
        EXPECT_TRUE(ReadLongProperty(m_Display, window, "_NET_WM_ICON").empty());
    }
}

TEST_F(X11WindowTest, PopupUsesMotifHintsWhenTheServerKnowsThemElseTheSplashType)
{
    Open();
    // The splash window must come first. On the new server nobody has made the _MOTIF_WM_HINTS
    // atom yet, and it cannot be taken back once it exists.
    const Window splash = Create(false, false, "", true);
    Atom type = None;
    const std::vector<long> windowType = ReadLongProperty(m_Display, splash, "_NET_WM_WINDOW_TYPE", &type);
    ASSERT_EQ(1u, windowType.size());
    EXPECT_EQ(XA_ATOM, type);
    EXPECT_EQ(long(XInternAtom(m_Display, "_NET_WM_WINDOW_TYPE_SPLASH", False)), windowType[0]);

    // Creating the atom is enough to switch the next popup to Motif hints; no window manager has
    // to run.
    XInternAtom(m_Display, "_MOTIF_WM_HINTS", False);
    const Window popup = Create(false, false, "", true);
    EXPECT_EQ((std::vector<long>{2, 0, 0, 0, 0}), ReadLongProperty(m_Display, popup, "_MOTIF_WM_HINTS", &type));
    EXPECT_EQ(XInternAtom(m_Display, "_MOTIF_WM_HINTS", True), type);
    EXPECT_TRUE(ReadLongProperty(m_Display, popup, "_NET_WM_WINDOW_TYPE").empty());

    // The atom exists by now, so this shows that the hints depend on the popup flag as well.
    const Window plain = Create(false, false, "", false);
    EXPECT_TRUE(ReadLongProperty(m_Display, plain, "_MOTIF_WM_HINTS").empty());
}

TEST_F(X11WindowTest, WindowPropertiesAndTheCloseProtocol)
{
    Open();
    // A window manager makes the atom exist; the window only registers a protocol the server knows.
    XInternAtom(m_Display, "WM_DELETE_WINDOW", False);
    const Window window = Create(false, false, "", false);
    XSync(m_Display, False);
    char* name = nullptr;
    ASSERT_NE(0, XFetchName(m_Display, window, &name));
    EXPECT_STREQ("Player", name);
    XFree(name);
    XSizeHints hints;
    long supplied = 0;
    ASSERT_NE(0, XGetWMNormalHints(m_Display, window, &hints, &supplied));
    EXPECT_EQ(long(USPosition | PMinSize), hints.flags);
    EXPECT_EQ(100, hints.min_width);
    EXPECT_EQ(100, hints.min_height);
    XWindowAttributes attributes;
    ASSERT_NE(0, XGetWindowAttributes(m_Display, window, &attributes));
    // Without a window manager nothing intercepts the mapping, so the window is viewable as soon
    // as the server has handled the request.
    EXPECT_EQ(IsViewable, attributes.map_state);
    // your_event_mask is what this connection selected, so it has to be read through the display
    // that created the window.
    EXPECT_EQ(long(StructureNotifyMask | VisibilityChangeMask | FocusChangeMask), attributes.your_event_mask);

    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_NE(0, XGetWMProtocols(m_Display, window, &protocols, &count));
    const Atom deleteWindow = XInternAtom(m_Display, "WM_DELETE_WINDOW", True);
    ASSERT_EQ(1, count);
    EXPECT_EQ(deleteWindow, protocols[0]);
    XFree(protocols);

    // A close request needs both the delete atom in the first item and format 32. The three checks
    // change one of the two at a time.
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    EXPECT_TRUE(IsDeleteWindowMessage(m_Display, &event));
    event.xclient.data.l[0] = long(XA_ATOM);
    EXPECT_FALSE(IsDeleteWindowMessage(m_Display, &event));
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.format = 8;
    EXPECT_FALSE(IsDeleteWindowMessage(m_Display, &event));

    // The title is stored in format 8, so items counts bytes: T, c3, a9, s and t make 5 for four
    // characters. The requested length of 64 is in 32-bit units, room for 256 bytes.
    SetWindowTitle(m_Display, window, "T\xc3\xa9st");
    Atom type = None;
    const Atom utf8 = XInternAtom(m_Display, "UTF8_STRING", True);
    unsigned char* data = nullptr;
    int format = 0;
    unsigned long items = 0, after = 0;
    ASSERT_EQ(Success, XGetWindowProperty(m_Display, window, XInternAtom(m_Display, "_NET_WM_NAME", True), 0, 64, False,
                                          AnyPropertyType, &type, &format, &items, &after, &data));
    EXPECT_EQ(utf8, type);
    EXPECT_EQ(8, format);
    EXPECT_EQ(std::string("T\xc3\xa9st"), std::string(reinterpret_cast<char*>(data), items));
    XFree(data);
}

TEST_F(X11WindowTest, FixWindowSizeKeepsTheFirstHintsForRestore)
{
    Open();
    const Window window = Create(false, true, "", false);
    // The first call starts from the window's own hints, so USPosition survives, and saves them
    // for the restore. Equal minimum and maximum sizes are what pin the window.
    FixWindowSize(m_Display, window, 300, 200);
    XSizeHints hints;
    long supplied = 0;
    ASSERT_NE(0, XGetWMNormalHints(m_Display, window, &hints, &supplied));
    EXPECT_EQ(long(USPosition | PMinSize | PMaxSize), hints.flags);
    EXPECT_EQ(300, hints.min_width);
    EXPECT_EQ(300, hints.max_width);
    EXPECT_EQ(200, hints.max_height);
    FixWindowSize(m_Display, window, 500, 400);
    ASSERT_NE(0, XGetWMNormalHints(m_Display, window, &hints, &supplied));
    EXPECT_EQ(long(PMinSize | PMaxSize), hints.flags); // later calls start from empty hints
    EXPECT_EQ(500, hints.max_width);

    // This brings back the hints from before the first call, with minimum 100 x 100 and no
    // maximum, and not the 300 x 200 that the second call replaced.
    RestoreWindowSizeHints(m_Display, window);
    ASSERT_NE(0, XGetWMNormalHints(m_Display, window, &hints, &supplied));
    EXPECT_EQ(long(USPosition | PMinSize), hints.flags);
    EXPECT_EQ(100, hints.min_width);
    EXPECT_EQ(100, hints.min_height);
}

TEST_F(X11WindowTest, XErrorsAreLoggedAndThePlayerGoesOn)
{
    Open();
    // No window has this id. Xlib buffers the request, so the error arrives only while XSync waits
    // for the server.
    XDestroyWindow(m_Display, 0x1234567);
    XSync(m_Display, False);
    const std::string text = m_Log.Text();
    // Error 3 is BadWindow and opcode 4 is DestroyWindow. The serial number and display address
    // vary, so the text is checked in two pieces around them. Position 0 also shows that nothing
    // was logged earlier.
    EXPECT_EQ(0u, text.find("XError: BadWindow (invalid Window parameter) (error 3, opcode 4/0, serial ")) << text;
    EXPECT_NE(std::string::npos, text.find(", XID 01234567, display 0x")) << text;
}

TEST_F(X11WindowTest, ScreenCenterOfTwoMonitorsSideBySideIsOnTheFirst)
{
    Open(3840, 1080);
    int x = 0, y = 0;
    // The middle of the whole 3840 x 1080 screen would be x = 1920; 960 = 1920 / 2 is the middle
    // of its left half.
    GetScreenCenter(m_Display, &x, &y);
    EXPECT_EQ(960, x);
    EXPECT_EQ(540, y);
    EXPECT_TRUE(GetMonitorPosition(m_Display, 0, &x, &y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    // The 7 shows that a query for a monitor that does not exist leaves the output alone.
    x = y = 7;
    EXPECT_FALSE(GetMonitorPosition(m_Display, 8, &x, &y));
    EXPECT_EQ(7, x);
}

TEST_F(X11WindowTest, FullscreenIsAskedOfTheWindowManager)
{
    Open(1024, 768, true);
    const Window window = Create(true, false, "", false);
    const Atom state = XInternAtom(m_Display, "_NET_WM_STATE", True);
    const Atom fullscreen = XInternAtom(m_Display, "_NET_WM_STATE_FULLSCREEN", True);
    ASSERT_NE(None, fullscreen);
    // The window manager changes the property in its own time, so it is read anew on every call
    // and polled through WaitUntil.
    const auto isFullscreen = [&]
    {
        for (long atom : ReadLongProperty(m_Display, window, "_NET_WM_STATE"))
            if (Atom(atom) == fullscreen)
                return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(isFullscreen));
    // The new size can arrive later than the state atom, so it is waited for separately.
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            int width = 0, height = 0;
            GetWindowSize(m_Display, window, &width, &height);
            return width == 1024 && height == 768;
        }));
    (void)state;

    SetWindowFullscreen(m_Display, window, false);
    EXPECT_TRUE(WaitUntil([&] { return !isFullscreen(); }));
}

// A window manager without fullscreen support was reported again on every mode change.
TEST_F(X11WindowTest, AWindowManagerWithoutFullscreenIsReportedOnce)
{
    Open(); // no window manager: nobody made the fullscreen state's atom
    const Window window = Create(false, false, "", false);
    m_Log.Clear();
    // Even values ask for fullscreen and odd ones leave it: on, off, on, off. Fullscreen is thus
    // refused twice, yet the message may appear once.
    for (int change = 0; change < 4; ++change)
        SetWindowFullscreen(m_Display, window, change % 2 == 0);
    const std::string text = m_Log.Text();
    const char message[] = "Current window manager doesn't support fullscreen";
    const size_t first = text.find(message);
    EXPECT_NE(std::string::npos, first) << text;
    EXPECT_EQ(std::string::npos, text.find(message, first + 1)) << text;
}
} // namespace

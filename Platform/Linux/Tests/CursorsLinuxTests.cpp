// Texture cursors on a private server: the image the server shows (premultiplied colours, hot
// spot), the cache by texture and hot spot, software mode, the default cursor and the clean-up.
#include <gtest/gtest.h>

#include <X11/extensions/Xfixes.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Linux/Cursors.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
int s_CursorErrors = 0;
int CountCursorErrors(Display*, XErrorEvent* error)
{
    if (error->error_code == BadCursor)
        ++s_CursorErrors;
    return 0;
}

class CursorsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Texture = MakeTexture(4, 2,
                                {
                                    0x0a141e00,
                                    0x0a141eff,
                                    0x32c86480,
                                    0x01010180, // B G R A each
                                    0xffffffff,
                                    0x00000000,
                                    0x808080ff,
                                    0xff000040,
                                });
    }
    void TearDown() override
    {
        Cursors::CleanupCursors();
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        m_Manager.reset();
        if (m_HadDisplay)
            setenv("DISPLAY", m_PreviousDisplay.c_str(), 1);
        else if (m_ChangedDisplay)
            unsetenv("DISPLAY");
        RuntimeStartupTest::TearDown();
    }
    // Pixels written as 0xBBGGRRAA for reading ease, stored as bytes B G R A.
    Texture2D* MakeTexture(int width, int height, const std::vector<uint32_t>& bgra)
    {
        std::vector<uint8_t> bytes;
        for (const uint32_t pixel : bgra)
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(uint8_t(pixel >> shift));
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->SetPixelsBGRA32(width, height, bytes.data());
        m_Textures.push_back(texture);
        return texture;
    }
    // A player window on a private server, the pointer resting inside it.
    void StartWindow()
    {
        if (!XvfbServer::IsAvailable())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string reason;
        ASSERT_TRUE(m_Server.Start(640, 480, false, &reason)) << reason;
        const char* previous = getenv("DISPLAY");
        m_HadDisplay = previous != nullptr;
        if (m_HadDisplay)
            m_PreviousDisplay = previous;
        m_ChangedDisplay = true;
        setenv("DISPLAY", m_Server.GetDisplayName().c_str(), 1);
        m_Manager.reset(new ScreenManagerLinux());
        ASSERT_TRUE(m_Manager->Init(false, 64, 64, false, -1, -1, false));
        Display* display = m_Manager->GetDisplay();
        XMoveWindow(display, m_Manager->GetWindow(), 0, 0);
        XSync(display, False);
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                XWindowAttributes attributes;
                return XGetWindowAttributes(display, m_Manager->GetWindow(), &attributes) &&
                       attributes.map_state == IsViewable;
            }));
        XWarpPointer(display, None, m_Manager->GetWindow(), 0, 0, 0, 0, 10, 10);
        XSync(display, False);
    }
    // What the server shows at the pointer: width, height, hot spot and ARGB pixels.
    struct Shown
    {
        int width = 0, height = 0, xhot = -1, yhot = -1;
        std::vector<uint32_t> pixels;
    };
    Shown ShownCursor()
    {
        Shown shown;
        XFixesCursorImage* image = XFixesGetCursorImage(m_Manager->GetDisplay());
        if (image == nullptr)
            return shown;
        shown.width = image->width;
        shown.height = image->height;
        shown.xhot = image->xhot;
        shown.yhot = image->yhot;
        for (int i = 0; i < image->width * image->height; ++i)
            shown.pixels.push_back(uint32_t(image->pixels[i]));
        XFree(image);
        return shown;
    }

    Texture2D* m_Texture = nullptr;
    std::vector<Texture2D*> m_Textures;
    XvfbServer m_Server;
    std::unique_ptr<ScreenManagerLinux> m_Manager;
    bool m_HadDisplay = false;
    bool m_ChangedDisplay = false;
    std::string m_PreviousDisplay;
};

TEST_F(CursorsTest, ATextureCursorShowsItsPixelsPremultipliedWithItsHotspot)
{
    StartWindow();
    Cursors::SetCursor(m_Texture, Vector2f(2.9f, 1.2f), kCursorModeAuto);
    ASSERT_NE(Cursor(0), Cursors::GetHardwareCursor());
    EXPECT_EQ(nullptr, Cursors::GetSoftwareCursor());
    const Shown shown = ShownCursor();
    ASSERT_EQ(4, shown.width);
    ASSERT_EQ(2, shown.height);
    EXPECT_EQ(2, shown.xhot); // truncated
    EXPECT_EQ(1, shown.yhot);
    const std::vector<uint32_t> expected = {
        0x00000000, // transparent: nothing left of its colour
        0xff1e140a, // opaque: unchanged
        0x80326419, // half alpha: R 100, G 200, B 50 become 50, 100, 25
        0x80010101, // 1 at half alpha rounds up
        0xffffffff, 0x00000000, 0xff808080,
        0x40000040, // only blue, a quarter: 255 x 64 / 255
    };
    EXPECT_EQ(expected, shown.pixels);

    // A hot spot outside the image stays on its edge (the server refuses one outside).
    Texture2D* other = MakeTexture(2, 2, {0x000000ff, 0x000000ff, 0x000000ff, 0x000000ff});
    Cursors::SetCursor(other, Vector2f(7.0f, -3.0f), kCursorModeAuto);
    const Shown edge = ShownCursor();
    EXPECT_EQ(1, edge.xhot);
    EXPECT_EQ(0, edge.yhot);
    EXPECT_EQ(7.0f, Cursors::GetCursorHotspot().x); // the engine keeps the hot spot it was given
}

TEST_F(CursorsTest, TheCacheReusesACursorUntilItsHotspotMovesOrTheModeNeedsAnother)
{
    StartWindow();
    Cursors::SetCursor(m_Texture, Vector2f(1, 1), kCursorModeAuto);
    const Cursor first = Cursors::GetHardwareCursor();
    ASSERT_NE(Cursor(0), first);
    Cursors::SetCursor(m_Texture, Vector2f(1.0f + 1e-7f, 1), kCursorModeAuto);
    EXPECT_EQ(first, Cursors::GetHardwareCursor()); // within the tolerance: the same cursor
    Cursors::SetCursor(m_Texture, Vector2f(1.5f, 1), kCursorModeAuto);
    const Cursor moved = Cursors::GetHardwareCursor();
    EXPECT_NE(first, moved);
    EXPECT_NE(Cursor(0), moved);
    EXPECT_FLOAT_EQ(1.5f, Cursors::GetCursorHotspot().x);

    // The replaced cursor was freed on the server.
    s_CursorErrors = 0;
    XErrorHandler previous = XSetErrorHandler(&CountCursorErrors);
    XDefineCursor(m_Manager->GetDisplay(), m_Manager->GetWindow(), first);
    XSync(m_Manager->GetDisplay(), False);
    XSetErrorHandler(previous);
    EXPECT_EQ(1, s_CursorErrors);

    // Software mode: no X cursor, the texture drawn by the engine, the X cursor hidden.
    Cursors::SetCursor(m_Texture, Vector2f(1.5f, 1), kCursorModeForceSoftware);
    EXPECT_EQ(Cursor(0), Cursors::GetHardwareCursor());
    EXPECT_EQ(m_Texture, Cursors::GetSoftwareCursor());
    const Shown hidden = ShownCursor();
    EXPECT_EQ(std::vector<uint32_t>(size_t(hidden.width * hidden.height), 0u), hidden.pixels);
    // Back in automatic mode the software entry has no X cursor, so one is made again.
    Cursors::SetCursor(m_Texture, Vector2f(1.5f, 1), kCursorModeAuto);
    EXPECT_NE(Cursor(0), Cursors::GetHardwareCursor());
    EXPECT_EQ(nullptr, Cursors::GetSoftwareCursor());
    EXPECT_EQ(4, ShownCursor().width);
}

TEST_F(CursorsTest, TheDefaultCursorComesBackForNoTextureAndCleanupFreesEveryCursor)
{
    StartWindow();
    Texture2D* arrow = MakeTexture(2, 1, {0x0000ffff, 0x00ff00ff});
    Cursors::InitializeCursors(arrow, Vector2f(0, 0));
    const Cursor defaultCursor = Cursors::GetHardwareCursor();
    ASSERT_NE(Cursor(0), defaultCursor);
    EXPECT_EQ(arrow, Cursors::GetDefaultCursorTexture()); // recorded for the engine as well
    EXPECT_EQ(2, ShownCursor().width);

    Cursors::SetCursor(m_Texture, Vector2f(0, 0), kCursorModeAuto);
    const Cursor cached = Cursors::GetHardwareCursor();
    EXPECT_EQ(4, ShownCursor().width);
    Cursors::SetCursor(nullptr, Vector2f(3, 3), kCursorModeAuto);
    EXPECT_EQ(defaultCursor, Cursors::GetHardwareCursor());
    EXPECT_EQ(2, ShownCursor().width);

    Cursors::CleanupCursors();
    s_CursorErrors = 0;
    XErrorHandler previous = XSetErrorHandler(&CountCursorErrors);
    for (const Cursor cursor : {defaultCursor, cached})
        XDefineCursor(m_Manager->GetDisplay(), m_Manager->GetWindow(), cursor);
    XSync(m_Manager->GetDisplay(), False);
    XSetErrorHandler(previous);
    EXPECT_EQ(2, s_CursorErrors);
}

TEST_F(CursorsTest, WithoutAWindowTheStateIsKeptButNoXCursorIsMade)
{
    Cursors::SetCursor(m_Texture, Vector2f(2, 3), kCursorModeAuto);
    EXPECT_EQ(Cursor(0), Cursors::GetHardwareCursor());
    EXPECT_FLOAT_EQ(3.0f, Cursors::GetCursorHotspot().y);
    Cursors::SetCursor(m_Texture, Vector2f(2, 3), kCursorModeForceSoftware);
    EXPECT_EQ(m_Texture, Cursors::GetSoftwareCursor());
    // A software cursor whose texture is gone draws nothing.
    DestroySingleObject(m_Texture);
    m_Textures.erase(m_Textures.begin());
    EXPECT_EQ(nullptr, Cursors::GetSoftwareCursor());
}

TEST_F(CursorsTest, TheEngineCleanupFreesTheCursorState)
{
    Cursors::SetCursor(m_Texture, Vector2f(2, 3), kCursorModeForceSoftware);
    ASSERT_EQ(m_Texture, Cursors::GetSoftwareCursor());
    const int texture = m_Texture->GetInstanceID();
    EXPECT_TRUE(CleanupEngine());
    // Every object went with the engine, the textures too.
    EXPECT_EQ(nullptr, Object::IDToPointer(texture));
    m_Textures.clear();
    EXPECT_EQ(nullptr, Cursors::GetSoftwareCursor());
    EXPECT_FLOAT_EQ(0.0f, Cursors::GetCursorHotspot().y); // a fresh, empty state
}
} // namespace

// Texture cursors over the stand-in's system cursors: the image the system gets (top row first,
// R G B A), the hot spot held inside it, the cache by texture and hot spot, software mode's
// transparent cursor, the default cursor and the clean-up that releases every cursor made.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/MacOS/Shell/CursorsOSX.h"
#include "Platform/MacOS/Tests/StandInMacPlatform.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class CursorsOSXTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The type hierarchy, so that textures can be made and found by their identifiers.
        if (Tavlo::Type::FindTypeByName("Texture2D") == nullptr || TypeOf<Texture2D>()->factory == nullptr)
        {
            RegisterAllClasses();
            TypeManager::Get().InitializeAllTypes();
        }
    }
    void TearDown() override
    {
        Cursors::CleanupCursors();
        for (Texture2D* texture : m_Textures)
            if (texture != nullptr)
                DestroySingleObject(texture);
        RuntimeStartupTest::TearDown();
    }
    // Pixels given top row first as 0xRRGGBBAA for reading ease.
    Texture2D* MakeTexture(int width, int height, const std::vector<uint32_t>& rgba)
    {
        std::vector<uint8_t> bgra;
        for (const uint32_t pixel : rgba)
            bgra.insert(bgra.end(), {uint8_t(pixel >> 8), uint8_t(pixel >> 16), uint8_t(pixel >> 24), uint8_t(pixel)});
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->SetPixelsBGRA32(width, height, bgra.data());
        m_Textures.push_back(texture);
        return texture;
    }
    // A texture whose size the device knows but whose pixels are gone (as an uploaded texture that
    // is not readable).
    Texture2D* MakeUnreadable(int width, int height)
    {
        Texture2D* texture = MakeGrey(width, height);
        texture->InitTexture(width / 2, height / 2, 1);
        return texture;
    }
    Texture2D* MakeGrey(int width, int height)
    {
        return MakeTexture(width, height, std::vector<uint32_t>(size_t(width) * size_t(height), 0x808080ffu));
    }
    const StandInMacPlatform::CursorImage& Active() const
    {
        return m_Platform.cursorsMade.at(m_Platform.activatedCursors.back());
    }
    size_t Made() const { return m_Platform.cursorsMade.size(); }

    StandInMacPlatform m_Platform;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(CursorsOSXTest, ATextureBecomesASystemCursorTopRowFirstWithItsHotspotInsideTheImage)
{
    Texture2D* texture = MakeTexture(4, 2,
                                     {
                                         0x0a141e00,
                                         0x0a141eff,
                                         0x32c86480,
                                         0x01010180, // top row
                                         0xffffffff,
                                         0x00000000,
                                         0x808080ff,
                                         0xff000040,
                                     });
    Cursors::SetCursor(texture, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    ASSERT_EQ(1u, Made());
    const StandInMacPlatform::CursorImage& image = Active();
    EXPECT_EQ(4, image.width);
    EXPECT_EQ(2, image.height);
    const std::vector<uint8_t> expected = {0x0a, 0x14, 0x1e, 0x00, 0x0a, 0x14, 0x1e, 0xff, 0x32, 0xc8, 0x64,
                                           0x80, 0x01, 0x01, 0x01, 0x80, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00,
                                           0x00, 0x00, 0x80, 0x80, 0x80, 0xff, 0xff, 0x00, 0x00, 0x40};
    EXPECT_EQ(expected, image.rgba);
    EXPECT_EQ(1.0, image.hotspotX);
    EXPECT_EQ(1.0, image.hotspotY);
    EXPECT_EQ(nullptr, Cursors::GetSoftwareCursor());
    EXPECT_EQ(m_Platform.activatedCursors.back(), Cursors::GetHardwareCursor());

    // A script's hot spot past the image, before it or no number at all reaches the system inside
    // the image; the engine keeps the one it was given, a NaN as the top left.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Vector2f requested;
        double x, y;
        Vector2f kept;
    } cases[] = {
        {Vector2f(10.0f, -3.0f), 3.0, 0.0, Vector2f(10.0f, -3.0f)},
        {Vector2f(2.5f, 1.5f), 2.5, 1.0, Vector2f(2.5f, 1.5f)},
        {Vector2f(nan, 9.0f), 0.0, 1.0, Vector2f(0.0f, 9.0f)},
    };
    for (const auto& c : cases)
    {
        Cursors::SetCursor(texture, c.requested, kCursorModeAuto);
        EXPECT_EQ(c.x, Active().hotspotX);
        EXPECT_EQ(c.y, Active().hotspotY);
        EXPECT_EQ(c.kept.x, Cursors::GetCursorHotspot().x);
        EXPECT_EQ(c.kept.y, Cursors::GetCursorHotspot().y);
    }
}

TEST_F(CursorsOSXTest, TheCacheReusesACursorOnlyForTheSameHotspotAndAModeItServes)
{
    Texture2D* texture = MakeGrey(8, 8);
    Cursors::SetCursor(texture, Vector2f(2.0f, 3.0f), kCursorModeAuto);
    const MacPlatform::CursorObject first = m_Platform.activatedCursors.back();
    Cursors::SetCursor(texture, Vector2f(2.0f + 5e-7f, 3.0f), kCursorModeAuto);
    EXPECT_EQ(1u, Made());
    EXPECT_EQ(first, m_Platform.activatedCursors.back());

    // A hot spot moved by 0.01 replaces the entry and releases its cursor.
    Cursors::SetCursor(texture, Vector2f(2.01f, 3.0f), kCursorModeAuto);
    EXPECT_EQ(2u, Made());
    EXPECT_EQ(0u, m_Platform.liveCursors.count(first));
    EXPECT_NEAR(2.01f, Cursors::GetCursorHotspot().x, 1e-6f);

    // A system cursor's entry cannot serve a software cursor: it is replaced by a transparent one.
    Cursors::SetCursor(texture, Vector2f(2.01f, 3.0f), kCursorModeForceSoftware);
    EXPECT_EQ(3u, Made());
    EXPECT_EQ(texture, Cursors::GetSoftwareCursor());
    EXPECT_EQ(4, Active().width);
    EXPECT_EQ(4, Active().height);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), Active().rgba);
    EXPECT_EQ(0.0, Active().hotspotX);

    // The software entry holds a system cursor, so it serves mode 0 too.
    Cursors::SetCursor(texture, Vector2f(2.01f, 3.0f), kCursorModeAuto);
    EXPECT_EQ(3u, Made());
    EXPECT_EQ(texture, Cursors::GetSoftwareCursor());
    EXPECT_EQ(1u, m_Platform.liveCursors.size());
}

TEST_F(CursorsOSXTest, NoTextureGoesBackToTheDefaultCursor)
{
    Texture2D* texture = MakeGrey(4, 4);
    Cursors::InitializeCursors(nullptr, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(StandInMacPlatform::kArrowCursor, m_Platform.activatedCursors.back());
    Cursors::SetCursor(texture, Vector2f(1.0f, 1.0f), kCursorModeForceSoftware);
    Cursors::SetCursor(nullptr, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    EXPECT_EQ(StandInMacPlatform::kArrowCursor, m_Platform.activatedCursors.back());
    EXPECT_EQ(nullptr, Cursors::GetSoftwareCursor());

    // A default of the player settings' texture: made once, current at once, and the tick's reset
    // activates whatever is current again.
    Texture2D* arrow = MakeGrey(16, 16);
    Cursors::InitializeCursors(arrow, Vector2f(4.0f, 5.0f));
    const MacPlatform::CursorObject made = m_Platform.activatedCursors.back();
    EXPECT_EQ(16, Active().width);
    EXPECT_EQ(5.0, Active().hotspotY);
    Cursors::SetCursor(texture, Vector2f(0.0f, 0.0f), kCursorModeAuto);
    Cursors::SetCursor(nullptr, Vector2f(0.0f, 0.0f), kCursorModeAuto);
    EXPECT_EQ(made, m_Platform.activatedCursors.back());
    EXPECT_EQ(4.0f, Cursors::GetCursorHotspot().x);
    const size_t activations = m_Platform.activatedCursors.size();
    Cursors::ResetCursor();
    ASSERT_EQ(activations + 1, m_Platform.activatedCursors.size());
    EXPECT_EQ(made, m_Platform.activatedCursors.back());
}

TEST_F(CursorsOSXTest, CleanupReleasesEveryCursorMadeOnceAndLeavesAnEmptyManager)
{
    Cursors::InitializeCursors(MakeGrey(4, 4), Vector2f(1.0f, 1.0f));
    Texture2D* a = MakeGrey(8, 8);
    Texture2D* b = MakeGrey(2, 2);
    Cursors::SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    Cursors::SetCursor(b, Vector2f(1.0f, 1.0f), kCursorModeForceSoftware);
    Cursors::SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    Cursors::InitializeCursors(nullptr, Vector2f(0.0f, 0.0f)); // the old default released here
    EXPECT_EQ(2u, m_Platform.liveCursors.size());
    Cursors::CleanupCursors();
    EXPECT_TRUE(m_Platform.liveCursors.empty());
    EXPECT_EQ(0, m_Platform.badCursorReleases);
    EXPECT_EQ(nullptr, Cursors::GetSoftwareCursor());
    EXPECT_EQ(0.0f, Cursors::GetCursorHotspot().x);
    EXPECT_EQ(0.0f, Cursors::GetCursorHotspot().y);
    // A later operation starts a fresh manager.
    Cursors::SetCursor(a, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    EXPECT_EQ(1u, m_Platform.liveCursors.size());
}

TEST_F(CursorsOSXTest, ASoftwareCursorWhoseTextureIsDestroyedIsNoneAndIsNotReused)
{
    Texture2D* texture = MakeGrey(4, 4);
    Cursors::SetCursor(texture, Vector2f(1.0f, 1.0f), kCursorModeForceSoftware);
    Texture2D* replacement = MakeGrey(4, 4);
    EXPECT_EQ(texture, Cursors::GetSoftwareCursor());
    DestroySingleObject(texture);
    m_Textures[0] = nullptr;
    EXPECT_EQ(nullptr, Cursors::GetSoftwareCursor());
    Cursors::SetCursor(replacement, Vector2f(1.0f, 1.0f), kCursorModeForceSoftware);
    EXPECT_EQ(replacement, Cursors::GetSoftwareCursor());
}

TEST_F(CursorsOSXTest, ATextureWithoutReadablePixelsMakesNoSystemCursor)
{
    Texture2D* texture = MakeUnreadable(8, 8);
    ASSERT_EQ(8, texture->GetGPUWidth());
    ASSERT_FALSE(texture->HasPixelData());
    LogCapture log;
    Cursors::SetCursor(texture, Vector2f(1.0f, 1.0f), kCursorModeAuto);
    EXPECT_EQ(0u, Made());
    EXPECT_EQ(0u, Cursors::GetHardwareCursor());
    EXPECT_NE(std::string::npos, log.Text().find("Texture is not accessible.")) << log.Text();
    // The system refusing a cursor is the same: nothing is activated.
    m_Platform.cursorsFail = true;
    Cursors::SetCursor(MakeGrey(4, 4), Vector2f(1.0f, 1.0f), kCursorModeAuto);
    EXPECT_TRUE(m_Platform.activatedCursors.empty());
}
} // namespace

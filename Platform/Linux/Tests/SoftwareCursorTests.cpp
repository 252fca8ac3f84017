// The engine-drawn cursor: drawn in screen pixels over the frame only while the platform's cursor
// is a texture drawn in software and the cursor is shown; the device's matrices come back after.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Linux/Cursors.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/Cursors.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
class PixelDevice : public NullGfxDevice
{
public:
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() const override { return viewport; }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        projection = matrix;
        projections.push_back(matrix);
    }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    RectInt viewport = RectInt(5, 6, 7, 8);
    Matrix4x4f projection;
    std::vector<Matrix4x4f> projections;
};

class SmallScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool GetShowCursor() const override { return m_ShowCursor; }
    void SetShowCursor(bool show) override { m_ShowCursor = show; }
};

ScreenManager* MakeSmallScreen()
{
    return new SmallScreen();
}

// The engine is up, so the cursor's texture is an object found by its identifier.
class SoftwareCursor : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
};

TEST_F(SoftwareCursor, DrawnInScreenPixelsOnlyWhileATextureCursorIsShown)
{
    PixelDevice device;
    device.projection.SetIdentity();
    device.projection.Get(0, 3) = 0.25f; // a camera's projection, to be given back
    const Matrix4x4f cameraProjection = device.projection;
    GfxDevice* savedDevice = GetUncheckedGfxDevice();
    SetGfxDevice(&device);
    const ScreenManagerFactory savedFactory = GetScreenManagerFactory();
    SetScreenManagerFactory(&MakeSmallScreen);
    InitScreenManager();
    // The software cursor refers to its texture by instance identifier.
    Texture2D& texture =
        *static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));

    Cursors::RenderSoftwareCursor(); // the system cursor: nothing to draw
    Cursors::SetCursor(&texture, Vector2f(3, 4), kCursorModeForceSoftware);
    GetScreenManager().SetShowCursor(false);
    Cursors::RenderSoftwareCursor(); // hidden
    EXPECT_EQ(RectInt(5, 6, 7, 8), device.viewport);
    EXPECT_TRUE(device.projections.empty());

    GetScreenManager().SetShowCursor(true);
    Cursors::RenderSoftwareCursor();
    EXPECT_EQ(RectInt(0, 0, 640, 480), device.viewport);
    ASSERT_EQ(2u, device.projections.size());
    // Pixels to clip space: the screen's top right corner lands on (1, 1).
    const Vector3f corner = device.projections[0].MultiplyPoint3(Vector3f(640, 480, 0));
    EXPECT_FLOAT_EQ(1.0f, corner.x);
    EXPECT_FLOAT_EQ(1.0f, corner.y);
    EXPECT_EQ(0, memcmp(&cameraProjection, &device.projection, sizeof(Matrix4x4f))); // given back

    Cursors::CleanupCursors();
    DestroySingleObject(&texture);
    ReleaseScreenManager();
    SetScreenManagerFactory(savedFactory);
    SetGfxDevice(savedDevice);
}
} // namespace

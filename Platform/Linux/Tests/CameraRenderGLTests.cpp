// A camera render on the OpenGL device over Xvfb's software renderer: a solid-colour camera with a
// quarter viewport clears exactly its rectangle of the window. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class CameraRenderGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Camera";
        options.windowSize = 64;
        options.ownPassContext = true;
        StartGL(options);
    }
};

// The GL clear turned the scissor test off, so a camera with a partial viewport cleared the whole
// window.
TEST_F(CameraRenderGLTest, ASolidColourCameraClearsExactlyItsViewport)
{
    GfxDevice& device = GetGfxDevice();
    const float black[4] = {0, 0, 0, 1};
    device.Clear(7, black, 1.0F, 0);

    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.25F, 0.25F, 0.5F, 0.5F));
    camera.SetClearFlags(kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.2F, 0.4F, 0.6F, 1.0F));
    CullResults results;
    camera.Cull(results, 0);
    ASSERT_TRUE(results.culled);
    {
        LogCapture log;
        camera.Render(results, m_Pass, kRenderFlagSetRenderTarget);
        EXPECT_EQ(0u, log.Count()) << log.Text();
    }

    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    const RectInt inside = RectfToRectInt(camera.GetCameraRect(false));
    ASSERT_EQ(16, inside.x);
    ASSERT_EQ(32, inside.width);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool in =
                x >= inside.x && x < inside.x + inside.width && y >= inside.y && y < inside.y + inside.height;
            const uint8_t* p = &pixels[size_t(y * 64 + x) * 4];
            const uint8_t expected[3] = {uint8_t(in ? 51 : 0), uint8_t(in ? 102 : 0), uint8_t(in ? 153 : 0)};
            ASSERT_EQ(expected[0], p[0]) << x << "," << y;
            ASSERT_EQ(expected[1], p[1]) << x << "," << y;
            ASSERT_EQ(expected[2], p[2]) << x << "," << y;
        }
}
} // namespace

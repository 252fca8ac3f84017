// A camera render on the OpenGL device over Xvfb's software renderer: a solid-colour camera with a
// quarter viewport clears exactly its rectangle of the window, whether it draws there directly or
// through an intermediate texture copied there. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Player/QualitySettings.h"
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

// The deferred paths draw into an intermediate texture. Without the "Hidden/BlitCopy" shader its
// copy to the window was a resolve that the GL device refused for the back buffer ("RenderTexture:
// Resolving NULL buffers."), so the window stayed black; and deferred shading without its light
// shader drew its objects forward into that texture without clearing it, behind a depth that hid
// them all.
TEST_F(CameraRenderGLTest, AnIntermediateTextureIsCopiedIntoTheCamerasRectangleOfTheWindow)
{
    // As the graphics start-up does after making the device: the deferred paths are available.
    GetGraphicsCaps().SharedCapsPostInitialize(0);
    Material* red = MakeMaterial(SampleScene::MakeUnlitColorShader());
    ASSERT_NE(nullptr, red);
    red->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());
    MakeRenderer(cube, red, Vector3f(0, 0, 0), 1.0F);
    Camera& camera = MakeForwardCamera();
    camera.SetNormalizedViewportRect(Rectf(0.25F, 0.25F, 0.5F, 0.5F));
    camera.SetBackgroundColor(ColorRGBAf(0.2F, 0.4F, 0.6F, 1.0F));
    const RectInt inside = RectfToRectInt(camera.GetCameraRect(false));
    ASSERT_EQ(16, inside.x);
    ASSERT_EQ(32, inside.width);
    for (int path : {kRenderPathDeferred, kRenderPathPrePass})
    {
        SCOPED_TRACE(path);
        camera.SetRenderingPath(path);
        ASSERT_TRUE(camera.CalculateNeedsToRenderIntoRT());
        const std::vector<uint8_t> pixels = RenderAndRead(camera);
        const auto at = [&](int x, int y)
        { return std::vector<uint8_t>(&pixels[size_t(y * 64 + x) * 4], &pixels[size_t(y * 64 + x) * 4] + 3); };
        const std::vector<uint8_t> black = {0, 0, 0}, background = {51, 102, 153}, cubeColour = {255, 0, 0};
        // The cube in the middle, the background around it within the rectangle, black outside.
        EXPECT_EQ(cubeColour, at(32, 32));
        EXPECT_EQ(background, at(inside.x + 1, inside.y + 1));
        EXPECT_EQ(background, at(inside.x + inside.width - 2, inside.y + inside.height - 2));
        for (const auto& [x, y] :
             {std::pair{inside.x - 1, 32}, std::pair{inside.x + inside.width, 32}, std::pair{32, inside.y - 1},
              std::pair{32, inside.y + inside.height}, std::pair{0, 0}})
            EXPECT_EQ(black, at(x, y)) << x << "," << y;
    }
}

// An after-opaque image filter that copies its source into its destination.
void CopyingFilter(Object*, RenderTexture* source, RenderTexture* destination)
{
    ImageFilters::Blit(GetDefaultPassContext(), source, destination);
}

// A forward camera with an after-opaque filter draws into an intermediate texture too, in HDR when
// the camera asks; multisampled, on this device (which cannot resolve multisampled targets by
// itself), it draws on the screen and its filter works on a grab of it. Whichever it is, the
// picture reaches the camera's rectangle of the window.
TEST_F(CameraRenderGLTest, AForwardCameraWithAFilterShowsItsPictureWithHDRAndMultisampling)
{
    GetGraphicsCaps().SharedCapsPostInitialize(0);
    Material* red = MakeMaterial(SampleScene::MakeUnlitColorShader());
    ASSERT_NE(nullptr, red);
    red->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F));
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());
    MakeRenderer(cube, red, Vector3f(0, 0, 0), 1.0F);
    QualitySettings* quality = Keep(static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), 0, kMemDefault, kCreateObjectDefault)));
    quality->Reset();
    Object* savedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    Camera& camera = MakeForwardCamera();
    camera.SetNormalizedViewportRect(Rectf(0.25F, 0.25F, 0.5F, 0.5F));
    camera.SetBackgroundColor(ColorRGBAf(0.2F, 0.4F, 0.6F, 1.0F));
    camera.AddImageFilter({&camera, &CopyingFilter, false, true});
    const RectInt inside = RectfToRectInt(camera.GetCameraRect(false));
    const struct
    {
        bool hdr;
        int antiAliasing;
        bool intermediate;
    } cases[] = {{false, 0, true}, {true, 0, true}, {false, 4, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "HDR " << c.hdr << ", anti-aliasing " << c.antiAliasing);
        camera.SetHDR(c.hdr);
        quality->SetAntiAliasing(c.antiAliasing);
        EXPECT_EQ(c.intermediate, camera.CalculateNeedsToRenderIntoRT());
        EXPECT_EQ(c.hdr, camera.CalculateUsingHDR());
        const std::vector<uint8_t> pixels = RenderAndRead(camera);
        const auto at = [&](int x, int y)
        { return std::vector<uint8_t>(&pixels[size_t(y * 64 + x) * 4], &pixels[size_t(y * 64 + x) * 4] + 3); };
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0}), at(32, 32));
        EXPECT_EQ((std::vector<uint8_t>{51, 102, 153}), at(inside.x + 1, inside.y + 1));
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), at(inside.x - 1, 32));
    }
    camera.RemoveImageFilter({&camera, &CopyingFilter, false, true});
    SetManagerPtrInContext(ManagerContext::kQualitySettings, savedQuality);
}
} // namespace

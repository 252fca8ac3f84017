// A script's command buffer executed on the OpenGL device over Xvfb's software renderer: a temporary
// target is cleared, a mesh drawn into it with a flat colour and the result blitted to the window,
// read back exactly; the device's targets, matrices and the pass context's stencil flag are as they
// were. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
// Divisible by four, so the edges of the cube fall exactly on pixel boundaries and no pixel is
// partly covered.
constexpr int kCommandBufferGLSize = 32;

class CommandBufferGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Command buffer";
        options.windowSize = kCommandBufferGLSize;
        options.serverSize = 64;
        StartGL(options);
    }
};

// The checks come in two groups: the device state that must survive execution, then the pixels in
// the window, which show that the clear, the draw and the blit all took effect in order.
TEST_F(CommandBufferGLTest, ATemporaryClearedDrawnIntoAndBlittedReachesTheWindowAndTheDeviceStateComesBack)
{
    Material* white = MakeMaterial(SampleScene::MakeUnlitColorShader());
    Material* copy = MakeMaterial(SkyAndFilter::MakeBlitCopyShader());
    ASSERT_TRUE(white != nullptr && copy != nullptr);
    white->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1, 1, 1, 1));
    Mesh* cube = Keep(SampleScene::MakeCubeMesh());

    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(nullptr);
    const float black[4] = {0, 0, 0, 1};
    // The window starts black, a colour that appears nowhere in the expected image, so a blit that
    // did nothing would fail at the first pixel.
    device.Clear(7, black, 1.0F, 0);
    // Identity view and projection: the unit cube covers the middle half of the target.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
    Matrix4x4f before;
    // A translation, unlike the identity matrix the mesh is drawn with, so a world matrix left
    // behind by the draw would be noticed.
    before.SetTranslate(Vector3f(3, 4, 5));
    device.SetWorldMatrix(before);

    // The same name index is used to create the temporary and to refer to it as a target; this is
    // what ties the commands together.
    const int temp = Lumivex::FastPropertyName("_CommandBufferTemp").index;
    RenderTextureParam target;
    target.nameID = temp;
    RenderTextureParam screen;
    screen.type = kBuiltinRTCameraTarget;
    RenderingCommandBuffer buffer(kMemRenderer);
    buffer.SetName("Composite");
    buffer.AddGetTempRT(temp, kCommandBufferGLSize, kCommandBufferGLSize, kRTFormatARGB32, 0, 0, 0, 1);
    buffer.AddSetRenderTarget(target, 0, -1, 0);
    // In 8 bits these components become 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, the
    // values expected around the cube.
    buffer.AddClearRenderTarget(7, ColorRGBAf(0.2F, 0.4F, 0.6F, 1.0F), 1.0F, 0);
    buffer.AddDrawMesh(identity, cube, white, 0, -1, nullptr);
    buffer.AddBlitRenderTarget(target, screen, copy, -1);

    ShaderPassContext pass;
    pass.allowStencil = false;
    LogCapture log;
    {
        RenderNodeQueue queue(kMemDefault);
        // Flattening comes before execution with the same context and queue, and the temporary is
        // already counted at that point.
        buffer.FlattenCommandBuffer(pass, queue);
        ASSERT_EQ(1u, buffer.GetTempRTCount());
        buffer.ExecuteCommandBuffer(pass, queue);
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_FALSE(pass.allowStencil);
    EXPECT_EQ(0, std::memcmp(before.GetPtr(), device.GetWorldMatrix().GetPtr(), sizeof(float) * 16));
    EXPECT_EQ(0, std::memcmp(identity.GetPtr(), device.GetProjectionMatrix().GetPtr(), sizeof(float) * 16));

    std::vector<uint8_t> pixels(size_t(kCommandBufferGLSize) * kCommandBufferGLSize * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, kCommandBufferGLSize, kCommandBufferGLSize, pixels.data()));
    // The cube reaches from -0.5 to 0.5 in clip space, which maps to (-0.5 + 1) / 2 * 32 = 8 and
    // (0.5 + 1) / 2 * 32 = 24. Pixels 8 to 23 are white in both directions.
    const int lo = kCommandBufferGLSize / 4, hi = kCommandBufferGLSize * 3 / 4;
    for (int y = 0; y < kCommandBufferGLSize; ++y)
        for (int x = 0; x < kCommandBufferGLSize; ++x)
        {
            const bool cubeThere = x >= lo && x < hi && y >= lo && y < hi;
            const uint8_t* p = &pixels[size_t(y * kCommandBufferGLSize + x) * 4];
            const uint8_t expected[3] = {uint8_t(cubeThere ? 255 : 51), uint8_t(cubeThere ? 255 : 102),
                                         uint8_t(cubeThere ? 255 : 153)};
            // Alpha is read back but not compared. The assertion stops at the first wrong pixel
            // instead of reporting up to 1024 of them.
            ASSERT_TRUE(p[0] == expected[0] && p[1] == expected[1] && p[2] == expected[2])
                << "at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    // No command in the buffer releases the temporary, so it is the cleanup that must bring the
    // count back to zero.
    buffer.Cleanup();
    EXPECT_EQ(0u, buffer.GetTempRTCount());
}
} // namespace

// Grab passes on the OpenGL device over Xvfb's software renderer: what is drawn on the window is
// copied by a material's grab pass into a pooled texture, and a later pass of the same material
// samples it back at each pixel's place, with and without the render loop's prepared record, for the
// default and a named grab texture. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
constexpr int kGrabWindowSize = 32;

class GrabPassGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Grab";
        options.windowSize = kGrabWindowSize;
        options.serverSize = 64;
        options.builtinTextures = true;
        options.ownPassContext = true;
        StartGL(options);
    }
    void TearDown() override
    {
        if (m_Started)
        {
            GetRenderManager().SetCurrentCamera(nullptr);
            RenderTexture::SetActive(nullptr);
            // The grab textures go back to the pool and the pool lets go of them while their device is here.
            Lumivex::ClearGrabPassFrameState();
            RenderBufferManager::GarbageCollect(0);
        }
        GLCameraFixture::TearDown();
    }

    // A quad over the part (x0, y0)-(x1, y1) of the window, in the window's 0..1 square.
    static void DrawQuad(const ChannelAssigns* channels, float x0, float y0, float x1, float y1)
    {
        GfxDevice& device = GetGfxDevice();
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (const auto& corner : corners)
            device.ImmediateVertex(corner[0], corner[1], 0.0f);
        device.ImmediateEnd();
    }
    static void ClearWindow(float r, float g, float b)
    {
        const float colour[4] = {r, g, b, 1.0f};
        GetGfxDevice().Clear(7, colour, 1.0f, 0);
    }
    // The active target's pixels, bottom row first.
    static std::vector<uint8_t> ReadTarget(int size)
    {
        std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
        EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, size, size, pixels.data()));
        return pixels;
    }
    RenderTexture* MakeTarget(int size)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(texture);
        texture->Reset();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        return texture;
    }
    // The pixels whose colour differs from the expected image's (alpha left out), for a failure message.
    static int CountDifferences(const std::vector<uint8_t>& seen, const std::vector<uint8_t>& expected)
    {
        int differences = 0;
        for (size_t i = 0; i + 3 < seen.size() && i + 3 < expected.size(); i += 4)
            if (seen[i] != expected[i] || seen[i + 1] != expected[i + 1] || seen[i + 2] != expected[i + 2])
                ++differences;
        return differences;
    }
    static int CountColour(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b)
    {
        int count = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            if (pixels[i] == r && pixels[i + 1] == g && pixels[i + 2] == b)
                ++count;
        return count;
    }
};

// The grab pass copied nothing on this device, so the pass sampling the grab texture drew whatever
// the pooled texture held. Each case: a red quarter on green is grabbed from the window (or from an
// active render texture smaller than the window, whose size the grab texture then has), the target
// cleared black and the grab texture drawn over all of it, which must give the grabbed image back
// exactly; then the target is cleared blue and the grab pass applied again: the default texture is
// copied again (blue comes back), a named one is copied once per camera render (the first image
// comes back).
TEST_F(GrabPassGLTest, ThePassAfterAGrabSamplesWhatWasOnTheWindow)
{
    struct Case
    {
        const char* grabName;
        bool prepared; // the render loop's record, or none (applied on the main thread)
        bool intoTexture; // drawn into a render texture, or on the window
    };
    const Case cases[] = {{"", false, false},         {"_Backdrop", false, false}, {"", true, false},
                          {"_Backdrop", true, false}, {"", false, true},           {"_Backdrop", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("grab '") + c.grabName + (c.prepared ? "' with a record" : "' without a record") +
                     (c.intoTexture ? " from a render texture" : " from the window"));
        const int size = c.intoTexture ? kGrabWindowSize / 2 : kGrabWindowSize;
        RenderTexture* target = c.intoTexture ? MakeTarget(size) : nullptr;
        ASSERT_TRUE(RenderTexture::SetActive(target));
        Material* red = MakeMaterial(SampleScene::MakeUnlitColorShader());
        Material* grab = MakeMaterial(SkyAndFilter::MakeGrabShader(c.grabName));
        ASSERT_TRUE(red != nullptr && grab != nullptr);
        red->SetColor(Lumivex::FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
        Camera& camera = MakeCamera();
        GetRenderManager().SetCurrentCamera(&camera);
        Lumivex::ClearGrabPassFrameState();
        Lumivex::GrabPasses record(kMemTempAlloc);
        const Lumivex::IntShader& runtime = *grab->GetShader()->GetLumivexShader();
        Lumivex::Pass& grabPass = *runtime.GetSubShader(runtime.GetActiveSubShaderIndex()).GetPass(0);
        if (c.prepared)
        {
            ASSERT_TRUE(record.Add(grabPass, camera));
        }
        const auto applyGrab = [&] {
            if (!c.prepared)
            {
                EXPECT_EQ(nullptr, grab->SetPassSlow(0, m_Pass)) << "a grab pass binds no channels";
                return;
            }
            MaterialSubPrograms chosen = {};
            const ShaderPropertySheet local(kMemShader);
            EXPECT_EQ(nullptr, GetMaterialShaderServices().applyPass(grabPass, 0, local, m_Pass, grab->GetShader(), 0,
                                                                     &record, &chosen));
        };
        const auto drawGrabbed = [&] {
            ClearWindow(0, 0, 0);
            const ChannelAssigns* channels = grab->SetPassSlow(1, m_Pass);
            ASSERT_NE(nullptr, channels);
            DrawQuad(channels, 0, 0, 1, 1);
        };

        LogCapture log;
        ClearWindow(0, 1, 0);
        const ChannelAssigns* redChannels = red->SetPassSlow(0, m_Pass);
        ASSERT_NE(nullptr, redChannels);
        DrawQuad(redChannels, 0, 0, 0.5f, 0.5f);
        const std::vector<uint8_t> drawn = ReadTarget(size);
        const int quarter = size * size / 4;
        ASSERT_EQ(quarter, CountColour(drawn, 255, 0, 0));
        ASSERT_EQ(3 * quarter, CountColour(drawn, 0, 255, 0));

        applyGrab();
        drawGrabbed();
        EXPECT_EQ(0, CountDifferences(ReadTarget(size), drawn)) << "the grabbed image comes back in place";

        ClearWindow(0, 0, 1);
        applyGrab();
        drawGrabbed();
        const std::vector<uint8_t> again = ReadTarget(size);
        if (*c.grabName == '\0')
        {
            EXPECT_EQ(4 * quarter, CountColour(again, 0, 0, 255)) << "the default texture is copied again";
        }
        else
        {
            EXPECT_EQ(0, CountDifferences(again, drawn)) << "a named texture is copied once per camera render";
        }
        EXPECT_EQ(0u, log.Count()) << log.Text();
        GetRenderManager().SetCurrentCamera(nullptr);
        RenderTexture::SetActive(nullptr);
    }
}
} // namespace

// Screen-space texture drawing on the OpenGL device over Xvfb's software renderer: a 2 x 2 texture
// drawn into a rectangle in GUI coordinates (y growing downwards), read back texel by texel, through
// a caller's material and through the shared GUI material, with and without borders; the refusals
// draw nothing. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Linux/Tests/GLCameraFixture.h"
#include "Runtime/Lighting/GUITexture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Renderers/GUITexture.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SkyAndFilterAssets.h"

namespace
{
constexpr int kDrawTextureGLSize = 32;

struct TexelColour
{
    uint8_t r, g, b;
    bool operator==(const TexelColour& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const TexelColour& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

const TexelColour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

class DrawTextureGLTest : public GLCameraFixture
{
protected:
    void SetUp() override
    {
        GLOptions options;
        options.title = "Draw texture";
        options.windowSize = kDrawTextureGLSize;
        options.serverSize = 64;
        StartGL(options);
        if (IsSkipped() || HasFatalFailure())
            return;
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        m_Mapper = Keep(static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault)));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        if (m_Started)
            SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        GLCameraFixture::TearDown();
    }
    // Bottom row red, green; top row blue, white; sampled without filtering.
    Texture2D* MakeQuadrantTexture()
    {
        Texture2D* texture =
            Keep(static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
        EXPECT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1));
        const ColorRGBA32 texels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                       ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 255)};
        texture->SetPixels32(0, texels, 4);
        texture->SetFilterMode(0);
        texture->Apply(false, false);
        return texture;
    }
    // Clears the window, sets matrices mapping GUI pixels (y down) onto it and draws.
    template<class Draw>
    std::vector<uint8_t> DrawAndRead(Draw draw)
    {
        GfxDevice& device = GetGfxDevice();
        RenderTexture::SetActive(nullptr);
        const float black[4] = {0, 0, 0, 1};
        device.Clear(7, black, 1.0F, 0);
        Matrix4x4f identity, projection;
        identity.SetIdentity();
        projection.SetOrtho(0.0F, float(kDrawTextureGLSize), float(kDrawTextureGLSize), 0.0F, -1.0F, 100.0F);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        device.SetViewport(RectInt(0, 0, kDrawTextureGLSize, kDrawTextureGLSize));
        draw();
        std::vector<uint8_t> pixels(size_t(kDrawTextureGLSize) * kDrawTextureGLSize * 4);
        EXPECT_TRUE(device.CaptureScreenshot(0, 0, kDrawTextureGLSize, kDrawTextureGLSize, pixels.data()));
        return pixels;
    }
    // The colour at GUI pixel (x, y); the read-back holds the bottom row first.
    static TexelColour At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = &pixels[size_t((kDrawTextureGLSize - 1 - y) * kDrawTextureGLSize + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // The 16 x 16 rectangle at (8, 8): its top half shows the texture's top row.
    static void ExpectQuadrants(const std::vector<uint8_t>& pixels, const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(kBlue, At(pixels, 10, 10));
        EXPECT_EQ(kWhite, At(pixels, 21, 10));
        EXPECT_EQ(kRed, At(pixels, 10, 21));
        EXPECT_EQ(kGreen, At(pixels, 21, 21));
        for (const auto& outside : {std::pair{7, 12}, std::pair{24, 12}, std::pair{12, 7}, std::pair{12, 24}})
            EXPECT_EQ(kBlack, At(pixels, outside.first, outside.second)) << outside.first << ", " << outside.second;
    }

    Object* m_SavedMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(DrawTextureGLTest, ATextureFillsItsRectangleTopUpWithTheCallersOrTheSharedMaterial)
{
    Texture2D* texture = MakeQuadrantTexture();
    Material* copy = Keep(Material::CreateMaterial(*LoadShader(SkyAndFilter::MakeBlitCopyShader()), 0));
    const ColorRGBA32 grey(128, 128, 128, 128);
    LogCapture log;
    ExpectQuadrants(DrawAndRead([&] { DrawGUITexture(Rectf(8, 8, 16, 16), texture, grey, copy, -1); }),
                    "caller's material");
    // Borders of one pixel: the corners still show the texture's corners.
    const std::vector<uint8_t> bordered =
        DrawAndRead([&] { DrawGUITexture(Rectf(8, 8, 16, 16), texture, 1, 1, 1, 1, grey, copy, -1); });
    EXPECT_EQ(kBlue, At(bordered, 8, 8));
    EXPECT_EQ(kWhite, At(bordered, 23, 8));
    EXPECT_EQ(kRed, At(bordered, 8, 23));
    EXPECT_EQ(kGreen, At(bordered, 23, 23));
    EXPECT_EQ(kBlack, At(bordered, 7, 7));
    // The right half of the texture only, stretched over the rectangle.
    const std::vector<uint8_t> half = DrawAndRead(
        [&] { DrawGUITexture(Rectf(8, 8, 16, 16), texture, Rectf(0.5F, 0, 0.5F, 1), 0, 0, 0, 0, grey, copy, -1); });
    EXPECT_EQ(kWhite, At(half, 10, 10));
    EXPECT_EQ(kGreen, At(half, 10, 21));

    SampleScene::StoredShader gui = SkyAndFilter::MakeBlitCopyShader();
    gui.m_Name = "Hidden/Internal-GUITexture";
    Shader* guiShader = LoadShader(gui);
    ASSERT_NE(nullptr, guiShader);
    guiShader->SetName(gui.m_Name.c_str());
    m_Mapper->AddShader(*guiShader);
    ExpectQuadrants(DrawAndRead([&] { DrawGUITexture(Rectf(8, 8, 16, 16), texture, grey, nullptr, 0); }),
                    "shared GUI material");
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

TEST_F(DrawTextureGLTest, ANullTextureOrAPassPastTheMaterialsDrawsNothingAndSaysWhy)
{
    Texture2D* texture = MakeQuadrantTexture();
    Material* copy = Keep(Material::CreateMaterial(*LoadShader(SkyAndFilter::MakeBlitCopyShader()), 0));
    copy->SetName("Copier");
    const ColorRGBA32 grey(128, 128, 128, 128);
    LogCapture log;
    const std::vector<uint8_t> none =
        DrawAndRead([&] { DrawGUITexture(Rectf(8, 8, 16, 16), nullptr, grey, copy, -1); });
    const std::vector<uint8_t> pastPasses =
        DrawAndRead([&] { DrawGUITexture(Rectf(8, 8, 16, 16), texture, grey, copy, 5); });
    for (const std::vector<uint8_t>* pixels : {&none, &pastPasses})
        EXPECT_EQ(kBlack, At(*pixels, 12, 12));
    EXPECT_NE(std::string::npos, log.Text().find("DrawGUITexture: texture is null")) << log.Text();
    EXPECT_NE(std::string::npos,
              log.Text().find("Invalid pass number (5) for Graphics.DrawTexture. Material=Copier, npasses=1"))
        << log.Text();
}

// A GUI texture's borders stay their size in pixels: a 10-texel-wide texture (two red texels, five
// green, three blue) with left border 2 and right border 3 over x 0.4 ... 30.6 shows red in
// columns 0 and 1, green from 2 to 27, blue from 28 to 30, nothing from 31 on.
TEST_F(DrawTextureGLTest, AGUITexturesBordersKeepTheirPixelsWhereTheGridPutsThem)
{
    SampleScene::StoredShader gui = SkyAndFilter::MakeBlitCopyShader();
    gui.m_Name = "Hidden/Internal-GUITexture";
    Shader* guiShader = LoadShader(gui);
    ASSERT_NE(nullptr, guiShader);
    guiShader->SetName(gui.m_Name.c_str());
    m_Mapper->AddShader(*guiShader);
    Texture2D* texture =
        Keep(static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_TRUE(texture->InitTexture(10, 1, kTexFormatRGBA32, 0, 1, 1));
    std::vector<ColorRGBA32> texels(10, ColorRGBA32(0, 255, 0, 255));
    texels[0] = texels[1] = ColorRGBA32(255, 0, 0, 255);
    texels[7] = texels[8] = texels[9] = ColorRGBA32(0, 0, 255, 255);
    texture->SetPixels32(0, texels.data(), 10);
    texture->SetFilterMode(0);
    texture->Apply(false, false);

    GameObject& go = CreateGameObject("Bordered", "Transform", "GUITexture", nullptr);
    m_GameObjects.push_back(&go);
    GUITexture& element = *go.QueryComponent<GUITexture>();
    element.SetTexture(texture);
    element.m_LeftBorder = 2;
    element.m_RightBorder = 3;
    LogCapture log;
    const std::vector<uint8_t> pixels =
        DrawAndRead([&] { element.DrawGUITexture(Rectf(0.4F, 0.0F, 30.2F, 32.0F), GetDefaultPassContext()); });
    for (int x = 0; x < kDrawTextureGLSize; ++x)
    {
        SCOPED_TRACE(x);
        EXPECT_EQ(x < 2 ? kRed : x < 28 ? kGreen : x < 31 ? kBlue : kBlack, At(pixels, x, 16));
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();
}
} // namespace

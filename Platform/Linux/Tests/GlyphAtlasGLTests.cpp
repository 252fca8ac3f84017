// A dynamic font's atlas on the GL device: what GL holds after a request must be FreeType's own
// coverage bytes at each glyph's place (wide glyphs turned back from their stored side).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Text/FontImpl.h"
#include "Runtime/Text/Tests/TestFonts.h"
#include "Runtime/Textures/Texture.h"

#include "Platform/Linux/Tests/GfxDeviceGLESLiveFixture.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

namespace
{
class GlyphAtlasGLTest : public GfxDeviceGLESLiveTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESLiveTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // tested for here. Returning early keeps m_Initialized false, and TearDown then runs no
        // cleanup for an initialization that never happened.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_Initialized = true;
        m_Texture = std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread);
    }
    void TearDown() override
    {
        // The texture goes first, while the runtime and the GL device it was uploaded to are still
        // up.
        m_Texture.reset();
        if (m_Initialized)
            RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
        GfxDeviceGLESLiveTest::TearDown();
    }
    // The coverage byte of every texel of level 0.
    std::vector<uint8_t> ReadBack(int width, int height) const
    {
        const GLESTexture* record = TextureIdMapGLES_Query(m_Texture->GetTextureID());
        if (record == nullptr || record->texture == 0)
            return {};
        // Filled with a non-zero pattern, so a read that writes nothing cannot pass for an atlas
        // of blank texels.
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0xAB);
        glBindTexture(GL_TEXTURE_2D, record->texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        if (glGetError() != GL_NO_ERROR)
            return {};
        // A one-channel texture reads back in red; an RGBA stand-in keeps coverage in alpha.
        const int channel = g_GraphicsCapsGLES.textureSwizzleMode == 2 ? 0 : 3;
        std::vector<uint8_t> coverage(size_t(width) * size_t(height));
        for (size_t i = 0; i < coverage.size(); ++i)
            coverage[i] = rgba[i * 4 + size_t(channel)];
        return coverage;
    }

    bool m_Initialized = false;
    std::unique_ptr<Texture2D> m_Texture;
};

TEST_F(GlyphAtlasGLTest, TheTextureHoldsFreeTypesBitmapsAtTheirPlaces)
{
    TextRenderingPrivate::FontImpl font;
    font.m_Name = "DejaVuSans";
    font.m_FontSize = 24;
    font.m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    ASSERT_TRUE(font.SetupDynamicFont(TestFontData()));
    font.SetTexture(m_Texture.get());
    const std::u16string text = u"Ag-@W_";
    ASSERT_TRUE(font.CacheFontForText(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 24, 0, 1.0F));
    const int texWidth = int(font.m_TexWidth), texHeight = int(font.m_TexHeight);
    const std::vector<uint8_t> texels = ReadBack(texWidth, texHeight);
    ASSERT_EQ(texels.size(), size_t(texWidth) * size_t(texHeight));
    bool sawFlipped = false;
    for (const char16_t c : text)
    {
        const TextRenderingPrivate::CharacterInfo* info = font.GetCharacterInfo(c, 24, 0, 1.0F);
        ASSERT_NE(info, nullptr) << char(c);
        TextRenderingPrivate::GlyphBitmap bitmap;
        ASSERT_TRUE(font.GetCharacterBitmap(c, 24, 1.0F, 0, bitmap));
        // The uv rectangle is in fractions of the texture. Adding a half before the cut to int
        // rounds to the nearest texel, so a product of 12.9999 gives 13 and not 12.
        const int W = int(info->uv.width * float(texWidth) + 0.5F);
        const int H = int(-info->uv.height * float(texHeight) + 0.5F);
        const int tx = int(info->uv.x * float(texWidth) + 0.5F);
        // uv.height is negative: the rectangle runs from uv.y towards lower rows. Taking H off
        // gives the first texel row of the glyph.
        const int ty = int(info->uv.y * float(texHeight) + 0.5F) - H;
        // A flipped glyph is stored with its sides exchanged: a bitmap 20 wide and 10 high takes W
        // = 10 and H = 20 in the atlas, so the pair is compared as (H, W).
        ASSERT_EQ(info->flipped ? std::make_pair(H, W) : std::make_pair(W, H),
                  std::make_pair(bitmap.width, bitmap.height))
            << char(c);
        sawFlipped = sawFlipped || info->flipped;
        for (int r = 0; r < bitmap.height; ++r)
            for (int col = 0; col < bitmap.width; ++col)
            {
                // Where bitmap pixel (r, col) lies in a flipped glyph. With a bitmap 3 wide and 2
                // high, pixel (0, 0) is at stored row 2, column 1, and pixel (1, 2) at row 0,
                // column 0.
                const int sr = info->flipped ? bitmap.width - 1 - col : r;
                const int sc = info->flipped ? bitmap.height - 1 - r : col;
                ASSERT_EQ(texels[size_t(ty + sr) * size_t(texWidth) + size_t(tx + sc)],
                          bitmap.pixels[size_t(r) * size_t(bitmap.pitch) + size_t(col)])
                    << char(c) << " row " << r << " column " << col;
            }
    }
    // At least one glyph of the text must have been stored flipped, or the turned mapping above
    // was never exercised.
    EXPECT_TRUE(sawFlipped);
}
} // namespace

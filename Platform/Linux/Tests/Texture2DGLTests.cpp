// 2D textures on the GL device over Xvfb's software renderer: what the upload leaves in GL, level by
// level, and ReadPixels from a render target into textures of the readable formats. Skipped without
// Xvfb.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Linux/Tests/GfxDeviceGLESLiveFixture.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Checks texture uploads and ReadPixels against a live GL device by comparing bytes. Upload tests
// fill a texture's own memory, upload it and read every level back from GL; ReadPixels tests go
// the other way, from a render target cleared in two bands into texture memory. The fixture owns
// the textures and the target, and both have to go before the base class takes the device down.
class Texture2DGLTest : public GfxDeviceGLESLiveTest
{
protected:
    void TearDown() override
    {
        m_Textures.clear(); // their identifiers go back to the device before it goes
        // The target is valid only in tests that called StartTarget, and the device may be null
        // when the set-up did not get that far.
        if (m_Target.IsValid() && m_Device != nullptr)
            m_Device->DestroyRenderSurface(m_Target);
        GfxDeviceGLESLiveTest::TearDown();
    }
    Texture2D* Make(int width, int height, TextureFormat format, bool mips)
    {
        // m_Textures owns the texture; the pointer returned is borrowed and stays good until
        // TearDown, even when the vector grows.
        m_Textures.push_back(std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        Texture2D* texture = m_Textures.back().get();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? Texture2D::kInitWithMipMaps : 0, 1, -1));
        return texture;
    }
    static std::vector<uint8_t> LevelInGL(const Texture& texture, int level, int width, int height)
    {
        // The filler makes bytes that GL leaves unwritten show up as a mismatch.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xCD);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture.GetNativeTexturePtr()));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // A 16 x 16 colour target: (0.2, 0.4, 0.6, 1) with its bottom four rows (0, 1, 0, 1).
    void StartTarget()
    {
        m_Target = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, 2, 0, 0);
        ASSERT_EQ(0u, m_Target.object->createFlags & kSurfaceCreateFailedPlatform);
        m_Device->SetRenderTargets(Targets(m_Target, RenderSurfaceHandle()));
        // In bytes 0.2, 0.4 and 0.6 are 51, 102 and 153, the values the ReadPixels test expects.
        const float top[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        m_Device->Clear(1, top, 1.0f, 0);
        // The scissor limits the second clear to rows 0 to 3, so the full clear has to come first.
        // It is switched off again afterwards, or it would also clip later drawing.
        m_Device->SetScissorRect(RectInt(0, 0, 16, 4));
        const float bottom[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        m_Device->Clear(1, bottom, 1.0f, 0);
        m_Device->DisableScissor();
    }

    std::vector<std::unique_ptr<Texture2D>> m_Textures;
    RenderSurfaceHandle m_Target;
};

TEST_F(Texture2DGLTest, EveryLevelOfAnUploadHoldsTheTexturesBytes)
{
    // The 5 x 3 case depends on this; a device with less support could be given a rescaled copy.
    ASSERT_EQ(2, GetGraphicsCaps().npot) << "the software renderer takes any size";
    const struct
    {
        int width, height;
        bool mips;
        int levels;
    } cases[] = {{8, 8, true, 4}, {5, 3, false, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Texture2D* texture = Make(c.width, c.height, kTexFormatRGBA32, c.mips);
        ASSERT_EQ(c.levels, texture->GetMipmapCount());
        uint8_t* data = texture->GetRawImageData();
        for (size_t i = 0; i < texture->GetImageDataSize(); ++i)
            data[i] = uint8_t(i * 13 + 5);
        // Copied before the upload, so the comparison does not depend on what the texture keeps in
        // memory afterwards.
        const std::vector<uint8_t> bytes(data, data + texture->GetImageDataSize());
        texture->UploadTexture();
        ASSERT_TRUE(texture->IsMainTextureOnDevice()) << m_SetUpLog.Text();
        ASSERT_NE(0, texture->GetNativeTexturePtr());
        EXPECT_EQ(c.width, texture->GetGPUWidth()) << "no rescaled copy on a full-NPOT device";
        for (int level = 0; level < c.levels; ++level)
        {
            // Each level halves the size but never below 1: level 2 of 8 x 8 is 2 x 2, or 16
            // bytes.
            const int w = std::max(1, c.width >> level), h = std::max(1, c.height >> level);
            const size_t offset = size_t(CalculateMipMapOffset(c.width, c.height, kTexFormatRGBA32, level));
            EXPECT_EQ(
                std::vector<uint8_t>(bytes.begin() + ptrdiff_t(offset), bytes.begin() + ptrdiff_t(offset) + w * h * 4),
                LevelInGL(*texture, level, w, h))
                << "level " << level;
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

TEST_F(Texture2DGLTest, ReadPixelsTakesTheTargetsColoursIntoEveryReadableLayout)
{
    StartTarget();
    const struct
    {
        TextureFormat format;
        std::vector<uint8_t> top, bottom; // pixels of the target's two bands in the texture's layout
    } cases[] = {
        {kTexFormatRGB24, {51, 102, 153}, {0, 255, 0}},
        {kTexFormatARGB32, {255, 51, 102, 153}, {255, 0, 255, 0}},
        {kTexFormatRGBA32, {51, 102, 153, 255}, {0, 255, 0, 255}},
    };
    for (const auto& c : cases)
        for (bool flip : {false, true})
        {
            SCOPED_TRACE(testing::Message() << int(c.format) << (flip ? " flipped" : ""));
            // The 8 rows from 0 to 7 into rows 1 to 8 of a 10 x 10 texture, columns 2 to 7.
            Texture2D* texture = Make(10, 10, c.format, false);
            LogCapture log;
            texture->ReadPixels(0, 0, 0, 6, 8, 2, 1, flip, false);
            EXPECT_EQ(0u, log.Count()) << log.Text();
            // 3 or 4, taken from the expected pixel. Rows follow each other without padding, so an
            // RGB24 row is 30 bytes.
            const int bpp = int(c.top.size());
            const uint8_t* data = texture->GetRawImageData();
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x)
                {
                    const uint8_t* pixel = data + (y * 10 + x) * bpp;
                    // Pixels outside the copied area must still be zero, which catches a write
                    // beyond the rectangle.
                    std::vector<uint8_t> expected(size_t(bpp), 0);
                    if (x >= 2 && x < 8 && y >= 1 && y < 9)
                    {
                        // Unflipped, row 1 comes from source row 0 and the bottom band lands in
                        // rows 1 to 4. Flipped, row 1 comes from source row 7 and the band lands
                        // in rows 5 to 8.
                        const int sourceRow = flip ? 8 - y : y - 1;
                        expected = sourceRow < 4 ? c.bottom : c.top;
                    }
                    ASSERT_EQ(expected, std::vector<uint8_t>(pixel, pixel + bpp)) << x << "," << y;
                }
        }
}
} // namespace

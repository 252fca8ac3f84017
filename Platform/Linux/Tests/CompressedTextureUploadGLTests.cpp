// Block-compressed textures uploaded as they are to the software renderer: what GL decodes from the
// blocks must be what the engine's own decoders give for the same blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Platform/Linux/Tests/GfxDeviceGLESLiveFixture.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
constexpr int kSide = 64;

bool GLListsCompressedFormat(GLenum internalFormat)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
    std::vector<GLint> formats(size_t(count > 0 ? count : 0));
    if (!formats.empty())
        glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    for (GLint f : formats)
        if (GLenum(f) == internalFormat)
            return true;
    return false;
}

// Random blocks; for BC7 the mode bits are spread so that every mode and the reserved one occur.
std::vector<uint8_t> RandomBlocks(TextureFormat format, size_t bytes)
{
    std::vector<uint8_t> blocks(bytes);
    std::mt19937 rng(uint32_t(format) * 977 + 1);
    for (uint8_t& b : blocks)
        b = uint8_t(rng());
    if (format == kTexFormatBC7)
        for (size_t block = 0; block < bytes / 16; ++block)
        {
            const int mode = int(block % 9);
            uint8_t& first = blocks[block * 16];
            first = mode == 8 ? 0 : uint8_t((first & ~((2u << mode) - 1)) | (1u << mode));
        }
    return blocks;
}

int BlockBytes(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatBC4 ? 8 : 16;
}

// How far GL's decoding of a channel may lie from ours, or -1 where the two decode differently by
// definition. Our palettes follow the block definitions' integer forms (colour thirds truncated,
// alpha sevenths and fifths rounded); the renderer rounds its interpolated entries its own way,
// so those differ by one or two, while endpoints, explicit alpha and the BC6H and BC7 formats must
// be exact. GL decodes the colour of DXT3 and DXT5 blocks in the four-colour mode whatever the
// endpoints' order, where ours keeps the three-colour case as DXT1 does: those blocks are not
// compared.
int Tolerance(TextureFormat format, int channel, const uint8_t* block)
{
    switch (format)
    {
    case kTexFormatDXT1:
        return 1;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    {
        if (channel == 3)
            return format == kTexFormatDXT3 ? 0 : 2;
        const int c0 = block[8] | block[9] << 8, c1 = block[10] | block[11] << 8;
        return c0 > c1 ? 1 : -1;
    }
    case kTexFormatBC4:
    case kTexFormatBC5:
        return 2;
    default:
        return 0;
    }
}

TEST_F(GfxDeviceGLESLiveTest, CompressedBlocksDecodeInGLAsTheEngineDecodesThem)
{
    const struct
    {
        TextureFormat format;
        GLenum readFormat;
        int channels; // compared channels of each pixel
        const char* extension; // that brings the format when GL does not list it
    } cases[] = {
        {kTexFormatDXT1, GL_RGBA, 3, nullptr}, // GL holds DXT1 without alpha
        {kTexFormatDXT3, GL_RGBA, 4, nullptr},
        {kTexFormatDXT5, GL_RGBA, 4, nullptr},
        {kTexFormatBC4, GL_RED, 1, "GL_ARB_texture_compression_rgtc"},
        {kTexFormatBC5, GL_RG, 2, "GL_ARB_texture_compression_rgtc"},
        {kTexFormatBC7, GL_RGBA, 4, "GL_ARB_texture_compression_bptc"},
        {kTexFormatBC6H, GL_RGBA, 4, "GL_ARB_texture_compression_bptc"},
    };
    int tested = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        const GLenum internalFormat = gGL.Translate().GetFormatDesc(gGL.Translate().GetFormat(c.format, 0)).internalFormat;
        if (!GLListsCompressedFormat(internalFormat) && !(c.extension != nullptr && gGL.QueryExtension(c.extension)))
            continue;
        ++tested;
        // The device takes the blocks as they are once it samples the format.
        GetGraphicsCaps().supportsTextureFormat[c.format] = true;
        ASSERT_FALSE(NeedToDecompressTextureFormat(c.format));
        const std::vector<uint8_t> blocks = RandomBlocks(c.format, size_t(CalculateImageSize(kSide, kSide, c.format)));
        ASSERT_EQ(blocks.size(), size_t(BlockBytes(c.format)) * (kSide / 4) * (kSide / 4));
        const TextureID id = m_Device->CreateTextureID();
        m_Device->UploadTexture2D(id, 2, blocks.data(), int(blocks.size()), kSide, kSide, int(c.format), 1, 0, 0, 0);
        const GLESTexture* record = TextureIdMapGLES_Query(id);
        ASSERT_NE(nullptr, record);
        GLint compressed = GL_FALSE;
        glBindTexture(GL_TEXTURE_2D, record->texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        ASSERT_EQ(GL_TRUE, compressed);

        const bool hdr = c.format == kTexFormatBC6H;
        const int readChannels = c.readFormat == GL_RGBA ? 4 : c.readFormat == GL_RG ? 2 : 1;
        const size_t pixels = size_t(kSide) * kSide;
        std::vector<uint32_t> words(blocks.size() / 4);
        std::memcpy(words.data(), blocks.data(), blocks.size());
        if (hdr)
        {
            std::vector<float> gl(pixels * 4, -1.0f), engine(pixels * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, gl.data());
            ASSERT_TRUE(DecompressNativeTextureFormat(c.format, kTexFormatRGBAFloat, kSide, kSide, words.data(), kSide,
                                                      kSide, reinterpret_cast<uint32_t*>(engine.data())));
            for (size_t p = 0; p < pixels; ++p)
                for (int k = 0; k < c.channels; ++k)
                    ASSERT_EQ(gl[p * 4 + k], engine[p * 4 + k]) << "pixel " << p << " channel " << k;
        }
        else
        {
            std::vector<uint8_t> gl(pixels * size_t(readChannels), 0xCD), engine(pixels * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, GL_UNSIGNED_BYTE, gl.data());
            ASSERT_TRUE(DecompressNativeTextureFormat(c.format, kTexFormatRGBA32, kSide, kSide, words.data(), kSide,
                                                      kSide, reinterpret_cast<uint32_t*>(engine.data())));
            for (size_t p = 0; p < pixels; ++p)
            {
                const size_t block = (p / kSide / 4) * (kSide / 4) + (p % kSide) / 4;
                for (int k = 0; k < c.channels; ++k)
                {
                    const int tolerance = Tolerance(c.format, k, blocks.data() + block * size_t(BlockBytes(c.format)));
                    if (tolerance < 0)
                        continue;
                    ASSERT_NEAR(int(gl[p * size_t(readChannels) + size_t(k)]), int(engine[p * 4 + size_t(k)]), tolerance)
                        << "pixel " << p << " channel " << k;
                }
            }
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        m_Device->DeleteTexture(id);
    }
    if (tested == 0)
        GTEST_SKIP() << "the renderer lists none of the block-compressed formats";
}
} // namespace

// Texture copies on the GL device over Xvfb's software renderer: after each whole, element and
// region copy, what GL holds in every level of the destination equals the CPU copy the texture
// keeps, and that CPU copy holds the source's texels. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Linux/Tests/GfxDeviceGLESLiveFixture.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureCopy.h"

namespace
{
using Bytes = std::vector<uint8_t>;

class TextureCopyGLTest : public GfxDeviceGLESLiveTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESLiveTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(0u, GetGraphicsCaps().copyTextureSupport) << "the software renderer copies images";
    }
    void TearDown() override
    {
        m_Owned.clear(); // their identifiers go back to the device before it goes
        GfxDeviceGLESLiveTest::TearDown();
    }
    template<class T>
    T* Own()
    {
        auto texture = std::make_unique<T>(kMemBaseObject, kCreateObjectFromNonMainThread);
        T* raw = texture.get();
        m_Owned.push_back(std::move(texture));
        return raw;
    }
    static void Fill(uint8_t* data, size_t size, int seed)
    {
        for (size_t i = 0; i < size; ++i)
            data[i] = uint8_t(i * 7 + size_t(seed) * 31 + 3);
    }
    // An uploaded readable 2D texture (or cubemap) with distinct bytes per seed.
    template<class T = Texture2D>
    T* Uploaded(int width, int height, TextureFormat format, bool mips, int seed)
    {
        T* texture = Own<T>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? Texture2D::kInitWithMipMaps : 0, 1, -1));
        Fill(texture->GetRawImageData(), texture->GetImageDataSize() * size_t(texture->GetImageCount()), seed);
        texture->UploadTexture();
        EXPECT_TRUE(texture->IsMainTextureOnDevice()) << m_SetUpLog.Text();
        return texture;
    }
    Texture2DArray* UploadedArray(int width, int height, int slices, bool mips, int seed)
    {
        Texture2DArray* texture = Own<Texture2DArray>();
        EXPECT_TRUE(texture->InitTexture(width, height, slices, kTexFormatRGBA32, mips));
        Fill(texture->GetRawData(), texture->GetDataSize(), seed);
        texture->UploadTexture();
        EXPECT_TRUE(texture->IsUploaded());
        return texture;
    }
    // One level as GL holds it, RGBA bytes; every layer of it for a 2D array.
    static Bytes InGL(const Texture& texture, GLenum bindTarget, GLenum imageTarget, int level, int width, int height,
                      int layers = 1)
    {
        Bytes pixels(size_t(width) * size_t(height) * size_t(layers) * 4, 0xCD);
        glBindTexture(bindTarget, GLuint(texture.GetNativeTexturePtr()));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(imageTarget, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // One level of one image of an RGBA32 texture's CPU copy.
    static Bytes InCPU(const uint8_t* data, size_t imageSize, int width, int height, int image, int level)
    {
        const uint8_t* start =
            data + imageSize * size_t(image) + size_t(CalculateMipMapOffset(width, height, kTexFormatRGBA32, level));
        const size_t size = size_t(std::max(1, width >> level)) * size_t(std::max(1, height >> level)) * 4;
        return Bytes(start, start + size);
    }
    static Bytes InCPU(Texture2D& texture, int image, int level)
    {
        return InCPU(texture.GetRawImageData(), texture.GetImageDataSize(), texture.GetDataWidth(),
                     texture.GetDataHeight(), image, level);
    }
    // Every level of every face of a 2D texture or cubemap: GL holds the CPU copy.
    static void ExpectDeviceHoldsCPUCopy(Texture2D& texture)
    {
        const bool cube = texture.GetDimension() == kTexDimCUBE;
        for (int image = 0; image < texture.GetImageCount(); ++image)
            for (int level = 0; level < texture.GetMipmapCount(); ++level)
            {
                const int w = std::max(1, texture.GetDataWidth() >> level);
                const int h = std::max(1, texture.GetDataHeight() >> level);
                EXPECT_EQ(InCPU(texture, image, level),
                          InGL(texture, cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D,
                               cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + image) : GLenum(GL_TEXTURE_2D), level, w,
                               h))
                    << "image " << image << " level " << level;
            }
    }

    std::vector<std::unique_ptr<Texture>> m_Owned;
};

TEST_F(TextureCopyGLTest, WholeAndElementCopiesPutTheSourceLevelsOnTheDeviceAndInTheCPUCopy)
{
    // Whole: every level of an 8 x 8 chain.
    Texture2D* source = Uploaded(8, 8, kTexFormatRGBA32, true, 1);
    Texture2D* whole = Uploaded(8, 8, kTexFormatRGBA32, true, 2);
    ASSERT_NE(InCPU(*source, 0, 0), InCPU(*whole, 0, 0));
    LogCapture log;
    ASSERT_TRUE(CopyTexture(source, whole));
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(InCPU(*source, 0, level), InCPU(*whole, 0, level)) << "level " << level;
    ExpectDeviceHoldsCPUCopy(*whole);

    // Element: level 1 of the source (4 x 4) into level 0 of a 4 x 4 chain; its other levels stay.
    Texture2D* element = Uploaded(4, 4, kTexFormatRGBA32, true, 3);
    const Bytes keptLevel1 = InCPU(*element, 0, 1);
    ASSERT_TRUE(CopyTexture(source, 0, 1, element, 0, 0));
    EXPECT_EQ(InCPU(*source, 0, 1), InCPU(*element, 0, 0));
    EXPECT_EQ(keptLevel1, InCPU(*element, 0, 1));
    ExpectDeviceHoldsCPUCopy(*element);

    // A level below the top into a texture without mips.
    Texture2D* small = Uploaded(2, 2, kTexFormatRGBA32, false, 4);
    ASSERT_TRUE(CopyTexture(element, 0, 1, small, 0, 0));
    EXPECT_EQ(keptLevel1, InCPU(*small, 0, 0));
    ExpectDeviceHoldsCPUCopy(*small);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureCopyGLTest, RegionCopiesPutTheSameTexelsOnTheDeviceAsInTheCPUCopy)
{
    const struct
    {
        const char* name;
        int srcSize, srcMip, x, y, width, height;
        TextureFormat srcFormat;
        int dstSize;
        bool dstMips;
        int dstMip, dstX, dstY;
    } cases[] = {
        {"top level", 8, 0, 1, 2, 3, 4, kTexFormatRGBA32, 8, false, 0, 4, 1},
        {"from level 1", 16, 1, 2, 0, 5, 3, kTexFormatRGBA32, 8, false, 0, 3, 5},
        {"level 2 into level 1", 16, 2, 0, 1, 4, 3, kTexFormatRGBA32, 8, true, 1, 0, 0},
        {"to the far corner", 8, 0, 7, 7, 1, 1, kTexFormatRGBA32, 8, true, 0, 7, 7},
        {"converted from ARGB32", 8, 0, 2, 3, 4, 2, kTexFormatARGB32, 8, false, 0, 1, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* source = Uploaded(c.srcSize, c.srcSize, c.srcFormat, true, 5);
        Texture2D* target = Uploaded(c.dstSize, c.dstSize, kTexFormatRGBA32, c.dstMips, 6);
        // What the target's level should hold: its own texels with the region replaced by the source's,
        // ARGB source pixels read as RGBA.
        const int sw = std::max(1, c.srcSize >> c.srcMip), dw = std::max(1, c.dstSize >> c.dstMip);
        const uint8_t* from =
            source->GetRawImageData() + CalculateMipMapOffset(c.srcSize, c.srcSize, c.srcFormat, c.srcMip);
        Bytes expected = InCPU(*target, 0, c.dstMip);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const uint8_t* pixel = from + ((c.y + y) * sw + c.x + x) * 4;
                uint8_t* to = expected.data() + ((c.dstY + y) * dw + c.dstX + x) * 4;
                if (c.srcFormat == kTexFormatARGB32)
                    to[0] = pixel[1], to[1] = pixel[2], to[2] = pixel[3], to[3] = pixel[0];
                else
                    memcpy(to, pixel, 4);
            }
        LogCapture log;
        ASSERT_TRUE(CopyTexture(source, 0, c.srcMip, c.x, c.y, c.width, c.height, target, 0, c.dstMip, c.dstX, c.dstY));
        EXPECT_EQ(0u, log.Count()) << log.Text();
        EXPECT_EQ(expected, InCPU(*target, 0, c.dstMip));
        ExpectDeviceHoldsCPUCopy(*target);
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }
}

TEST_F(TextureCopyGLTest, CubemapFacesAndArraySlicesCopyOnTheDeviceAsInTheCPUCopy)
{
    LogCapture log;
    // A whole cubemap: all six faces of every level.
    Cubemap* cube = Uploaded<Cubemap>(8, 8, kTexFormatRGBA32, true, 7);
    Cubemap* cubeCopy = Uploaded<Cubemap>(8, 8, kTexFormatRGBA32, true, 8);
    ASSERT_EQ(6, cubeCopy->GetImageCount());
    ASSERT_TRUE(CopyTexture(cube, cubeCopy));
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(InCPU(*cube, face, 2), InCPU(*cubeCopy, face, 2)) << "face " << face;
    ExpectDeviceHoldsCPUCopy(*cubeCopy);
    // Within one texture: face 0 into face 4, level 1.
    ASSERT_TRUE(CopyTexture(cubeCopy, 0, 1, cubeCopy, 4, 1));
    EXPECT_EQ(InCPU(*cube, 0, 1), InCPU(*cubeCopy, 4, 1));
    ExpectDeviceHoldsCPUCopy(*cubeCopy);

    // One face's level 1 into a 2D texture, and a region of a 2D texture into another face.
    Texture2D* flat = Uploaded(4, 4, kTexFormatRGBA32, false, 9);
    ASSERT_TRUE(CopyTexture(cube, 3, 1, flat, 0, 0));
    EXPECT_EQ(InCPU(*cube, 3, 1), InCPU(*flat, 0, 0));
    ExpectDeviceHoldsCPUCopy(*flat);
    ASSERT_TRUE(CopyTexture(flat, 0, 0, 1, 1, 2, 3, cubeCopy, 5, 0, 6, 0));
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(
            Bytes(flat->GetRawImageData() + ((1 + y) * 4 + 1) * 4, flat->GetRawImageData() + ((1 + y) * 4 + 3) * 4),
            Bytes(cubeCopy->GetRawImageData() + cubeCopy->GetImageDataSize() * 5 + (y * 8 + 6) * 4,
                  cubeCopy->GetRawImageData() + cubeCopy->GetImageDataSize() * 5 + (y * 8 + 8) * 4))
            << "row " << y;
    ExpectDeviceHoldsCPUCopy(*cubeCopy);

    // Slices of 2D arrays: slice 2 of one into slice 0 of another, then a region of slice 1 into a 2D
    // texture. GL gives every slice of a level at once.
    if (!GetGraphicsCaps().has2DArrayTexture)
        GTEST_SKIP() << "no 2D arrays on this device";
    Texture2DArray* array = UploadedArray(4, 4, 3, true, 10);
    Texture2DArray* arrayCopy = UploadedArray(4, 4, 2, true, 11);
    ASSERT_TRUE(CopyTexture(array, 2, 0, arrayCopy, 0, 0));
    const size_t arrayImage = array->GetImageSize();
    EXPECT_EQ(InCPU(array->GetRawData(), arrayImage, 4, 4, 2, 0),
              InCPU(arrayCopy->GetRawData(), arrayImage, 4, 4, 0, 0));
    for (int level = 0; level < 3; ++level)
    {
        const int side = std::max(1, 4 >> level);
        Bytes cpu;
        for (int slice = 0; slice < 2; ++slice)
        {
            const Bytes part = InCPU(arrayCopy->GetRawData(), arrayImage, 4, 4, slice, level);
            cpu.insert(cpu.end(), part.begin(), part.end());
        }
        EXPECT_EQ(cpu, InGL(*arrayCopy, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_2D_ARRAY, level, side, side, 2))
            << "level " << level;
    }
    Texture2D* fromSlice = Uploaded(4, 4, kTexFormatRGBA32, false, 12);
    ASSERT_TRUE(CopyTexture(array, 1, 0, 0, 0, 4, 2, fromSlice, 0, 0, 0, 2));
    const Bytes slice1 = InCPU(array->GetRawData(), arrayImage, 4, 4, 1, 0);
    EXPECT_EQ(Bytes(slice1.begin(), slice1.begin() + 32),
              Bytes(fromSlice->GetRawImageData() + 32, fromSlice->GetRawImageData() + 64));
    ExpectDeviceHoldsCPUCopy(*fromSlice);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(TextureCopyGLTest, VolumeSlicesCopyOnTheDeviceAsInTheCPUCopy)
{
    if (!GetGraphicsCaps().has3DTexture)
        GTEST_SKIP() << "no volumes on this device";
    // 4 x 4 x 4 with its levels one after another: level 0 at byte 0 (4 slices), level 1 at 256
    // (2 slices of 2 x 2), level 2 at 288 (one texel).
    const size_t levelStart[] = {0, 256, 288};
    const auto Volume = [&](int seed)
    {
        Texture3D* volume = Own<Texture3D>();
        EXPECT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
        EXPECT_EQ(292u, volume->GetDataSize());
        Fill(volume->GetRawData(), volume->GetDataSize(), seed);
        volume->UploadTexture();
        EXPECT_TRUE(volume->IsUploaded());
        return volume;
    };
    const auto Slice = [&](Texture3D& volume, int level, int slice)
    {
        const size_t side = size_t(4 >> level), bytes = side * side * 4;
        const uint8_t* start = volume.GetRawData() + levelStart[level] + bytes * size_t(slice);
        return Bytes(start, start + bytes);
    };
    Texture3D* source = Volume(13);
    Texture3D* target = Volume(14);
    LogCapture log;
    ASSERT_TRUE(CopyTexture(source, 2, 0, target, 1, 0));
    ASSERT_TRUE(CopyTexture(source, 1, 1, target, 0, 1));
    ASSERT_TRUE(CopyTexture(source, 3, 0, 1, 1, 2, 2, target, 3, 0, 0, 2));
    EXPECT_EQ(Slice(*source, 0, 2), Slice(*target, 0, 1));
    EXPECT_EQ(Slice(*source, 1, 1), Slice(*target, 1, 0));
    const Bytes from = Slice(*source, 0, 3), to = Slice(*target, 0, 3);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(Bytes(from.begin() + ((1 + y) * 4 + 1) * 4, from.begin() + ((1 + y) * 4 + 3) * 4),
                  Bytes(to.begin() + ((2 + y) * 4) * 4, to.begin() + ((2 + y) * 4 + 2) * 4))
            << "row " << y;
    for (int level = 0; level < 3; ++level)
    {
        const int side = 4 >> level;
        const uint8_t* start = target->GetRawData() + levelStart[level];
        EXPECT_EQ(Bytes(start, start + side * side * side * 4),
                  InGL(*target, GL_TEXTURE_3D, GL_TEXTURE_3D, level, side, side, side))
            << "level " << level;
    }
    EXPECT_EQ(0u, log.Count()) << log.Text();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}
} // namespace

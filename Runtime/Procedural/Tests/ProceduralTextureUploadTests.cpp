// Generated images of procedural textures reach the graphics device in the kit's format with its mip
// chain, rows bottom first, the earlier device texture replaced, and none left behind when the
// texture unloads; a loaded texture shows its stored pixels or a placeholder until then.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Procedural/ProceduralTexture.h"

namespace
{
// Stands in for the graphics device and notes uploads and deletions in the order they come, so the
// tests can look at the exact bytes, sizes and IDs sent.
class ProceduralUploadDevice : public NullGfxDevice
{
public:
    struct Upload
    {
        TextureID id;
        // A copy, since the pointer passed to the upload belongs to the caller and need not
        // outlive the call.
        std::vector<uint8_t> bytes;
        int width, height, format, mipCount;
    };
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t, int, int) override
    {
        uploads.push_back({texture, std::vector<uint8_t>(data, data + dataSize), width, height, format, mipCount});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }

    std::vector<Upload> uploads;
    // Grows over the whole test, unlike the uploads, which some tests clear between cases.
    std::vector<TextureID> deleted;
};

class ProceduralTextureUpload : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        // Saved before the next line changes the limit; TearDown puts the whole set back, as the
        // caps are global.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 2048;
        // The device has to be in place before a texture is made, so that everything the texture
        // sends arrives here.
        SetGfxDevice(&m_Device);
        Texture::ResetGlobalSettings();
        m_Texture = std::make_unique<ProceduralTexture>(kMemBaseObject, kCreateObjectFromNonMainThread);
    }
    void TearDown() override
    {
        // The texture goes first, while m_Device is still the current device and can take its
        // deletion. The device is then unset before the fixture, which owns it, is destroyed.
        m_Texture.reset();
        Texture::ResetGlobalSettings();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    // A kit image of width x height RGBA8 pixels, rows top first, each pixel's red its row.
    SubstanceTexture KitImage(int width, int height)
    {
        // Everything starts at 255, so green, blue and alpha stay full and red alone tells the
        // row. It is one byte, which keeps rows apart up to a height of 256.
        m_Buffer.assign(size_t(width) * size_t(height) * 4, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                m_Buffer[(size_t(y) * size_t(width) + size_t(x)) * 4] = uint8_t(y);
        SubstanceTexture image{};
        // The image borrows m_Buffer, so it is good until the next KitImage call refills it.
        image.buffer = m_Buffer.data();
        image.level0Width = uint16_t(width);
        image.level0Height = uint16_t(height);
        image.pixelFormat = kSubstancePixelRGBA8;
        image.mipmapCount = 1;
        return image;
    }

    ProceduralUploadDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<ProceduralTexture> m_Texture;
    std::vector<uint8_t> m_Buffer;
};

TEST_F(ProceduralTextureUpload, GeneratedImagesReplaceTheDeviceTextureRowsBottomFirst)
{
    ASSERT_TRUE(m_Texture->UploadSubstanceTexture(KitImage(2, 3)));
    ASSERT_EQ(1u, m_Device.uploads.size());
    const ProceduralUploadDevice::Upload& first = m_Device.uploads[0];
    EXPECT_EQ(m_Texture->GetTextureID(), first.id);
    EXPECT_EQ(2, first.width);
    EXPECT_EQ(3, first.height);
    EXPECT_EQ(1, first.mipCount);
    EXPECT_EQ(int(kTexFormatRGBA32), first.format);
    ASSERT_EQ(2u * 3u * 4u, first.bytes.size());
    EXPECT_EQ(2, first.bytes[0]) << "the device's first row is the kit's last";
    // The third row starts after two rows of two pixels of four bytes, at byte 16.
    EXPECT_EQ(0, first.bytes[2 * 2 * 4]) << "and its last the kit's first";
    EXPECT_TRUE(m_Device.deleted.empty());
    // The upload also makes the texture findable by its ID.
    EXPECT_EQ(m_Texture.get(), Texture::FindTextureByID(m_Texture->GetTextureID()));
    EXPECT_TRUE(m_Texture->IsOnDevice());

    // From here on the reference taken above must not be used: a second upload may move the list
    // it points into.
    ASSERT_TRUE(m_Texture->UploadSubstanceTexture(KitImage(4, 4)));
    ASSERT_EQ(2u, m_Device.uploads.size());
    // The ID is read after the second upload and equals the deleted one, so the new image goes up
    // under the same ID as the old.
    EXPECT_EQ(std::vector<TextureID>{m_Texture->GetTextureID()}, m_Device.deleted) << "the 2 x 3 one went first";
    EXPECT_EQ(4, m_Device.uploads[1].width);

    // A zeroed image, with no buffer and no size, is what a failed fetch looks like here.
    SubstanceTexture failed{};
    EXPECT_FALSE(m_Texture->UploadSubstanceTexture(failed));
    EXPECT_EQ(2u, m_Device.uploads.size()) << "a failed fetch uploads nothing";
    EXPECT_TRUE(m_Texture->IsOnDevice()) << "and keeps what is there";
}

TEST_F(ProceduralTextureUpload, UnloadAndCleanupLeaveNoDeviceTexture)
{
    m_Texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(m_Device.deleted.empty()) << "nothing on the device yet";
    ASSERT_TRUE(m_Texture->UploadSubstanceTexture(KitImage(2, 2)));
    // Kept so that the lookup after the clean-up can ask for the ID the texture had.
    const TextureID id = m_Texture->GetTextureID();
    m_Texture->UnloadFromGfxDevice(false);
    EXPECT_EQ(std::vector<TextureID>{id}, m_Device.deleted);
    EXPECT_FALSE(m_Texture->IsOnDevice());
    m_Texture->UnloadFromGfxDevice(false);
    EXPECT_EQ(1u, m_Device.deleted.size()) << "deleted once";
    // An unloaded texture can be filled again, which gives the clean-up something to delete.
    ASSERT_TRUE(m_Texture->UploadSubstanceTexture(KitImage(2, 2)));
    m_Texture->MainThreadCleanup();
    EXPECT_EQ(2u, m_Device.deleted.size()) << "the clean-up deletes it";
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
}
} // namespace

// A loaded procedural texture showed nothing until its first generation: its stored pixels were
// never uploaded, nor a placeholder, so a baked material stayed blank.
TEST_F(ProceduralTextureUpload, ALoadedTextureShowsItsStoredPixelsOrAPlaceholderUntilItsFirstGeneration)
{
    struct Case
    {
        const char* name;
        int width, height, format;
        std::vector<uint8_t> bytes;
        int state;
        ColorRGBA32 firstPixel; // bottom left
    };
    // One DXT1 block: colour 0 pure red (565), every texel index 0.
    const std::vector<uint8_t> redBlock = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    // The first three have bytes that fit their size and format. ARGB32 is stored as alpha, red,
    // green, blue, so 40, 10, 20, 30 reads as 10, 20, 30 with alpha 40. The others must fall back
    // to the placeholder: 64 x 64 pixels of four bytes need 16384 bytes and have 16, one format
    // number is not readable, and the last has no data at all.
    const Case cases[] = {
        {"RGBA32",
         2,
         2,
         kTexFormatRGBA32,
         {10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         ProceduralTexture::kBaked,
         ColorRGBA32(10, 20, 30, 40)},
        {"ARGB32", 1, 1, kTexFormatARGB32, {40, 10, 20, 30}, ProceduralTexture::kBaked, ColorRGBA32(10, 20, 30, 40)},
        {"DXT1", 4, 4, kTexFormatDXT1, redBlock, ProceduralTexture::kBaked, ColorRGBA32(255, 0, 0, 255)},
        {"too few bytes for its size", 64, 64, kTexFormatRGBA32, std::vector<uint8_t>(16, 7),
         ProceduralTexture::kWaiting, ColorRGBA32(0, 0, 0, 0)},
        {"a format it cannot read", 4, 4, 47, std::vector<uint8_t>(64, 7), ProceduralTexture::kWaiting,
         ColorRGBA32(0, 0, 0, 0)},
        {"none", 0, 0, kTexFormatRGBA32, {}, ProceduralTexture::kWaiting, ColorRGBA32(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new texture for each case, since the state reached by the generation at the end of the
        // loop would carry over. The uploads are cleared after it, so that the count of one
        // belongs to the awake.
        m_Texture = std::make_unique<ProceduralTexture>(kMemBaseObject, kCreateObjectFromNonMainThread);
        m_Device.uploads.clear();
        m_Texture->m_BakedData = c.bytes;
        m_Texture->m_BakedParameters = {c.width, c.height, 1, c.format};
        m_Texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(c.state, m_Texture->m_GenerationState);
        ASSERT_EQ(1u, m_Device.uploads.size());
        const ProceduralUploadDevice::Upload& upload = m_Device.uploads[0];
        if (c.state == ProceduralTexture::kBaked)
        {
            EXPECT_EQ(c.width, upload.width);
            EXPECT_EQ(c.height, upload.height);
            EXPECT_EQ(c.width, m_Texture->GetDataWidth());
            EXPECT_EQ(c.width, m_Texture->m_TextureParameters.width);
            ColorRGBA32 pixel;
            m_Texture->GetPixels32(0, 0, 1, 1, &pixel);
            EXPECT_EQ(c.firstPixel.r, pixel.r);
            EXPECT_EQ(c.firstPixel.g, pixel.g);
            EXPECT_EQ(c.firstPixel.b, pixel.b);
            EXPECT_EQ(c.firstPixel.a, pixel.a);
            // The stored formats are decoded before the upload: the DXT1 block too arrives as 255,
            // 0, 0, 255 in RGBA order.
            EXPECT_EQ(std::vector<uint8_t>(upload.bytes.begin(), upload.bytes.begin() + 4),
                      std::vector<uint8_t>({pixel.r, pixel.g, pixel.b, pixel.a}));
        }
        else
        {
            EXPECT_EQ(1, upload.width);
            EXPECT_EQ(1, upload.height);
            EXPECT_EQ(std::vector<uint8_t>({0, 0, 255, 255}), upload.bytes) << "one opaque blue texel";
            // The placeholder exists on the device alone; the texture itself still reports no
            // pixels.
            EXPECT_EQ(0, m_Texture->GetDataWidth()) << "nothing generated yet";
        }
        // From either state, baked or waiting, the first generated image takes over with one more
        // upload.
        m_Texture->UploadSubstanceTexture(KitImage(4, 2));
        EXPECT_EQ(int(ProceduralTexture::kGenerated), m_Texture->m_GenerationState);
        EXPECT_EQ(4, m_Texture->m_TextureParameters.width);
        EXPECT_EQ(2u, m_Device.uploads.size());
    }
}

// Generated images reached the device decoded to one 32-bit level: a DXT output lost its blocks and
// every output its mip chain.
TEST_F(ProceduralTextureUpload, GeneratedImagesReachTheDeviceInTheirFormatWithTheirMipChainRowsBottomFirst)
{
    // RGBA8, 2 x 2 then 1 x 1: each pixel's red is its row, its green its level.
    {
        // Twenty bytes: two pixels of row 0, two of row 1, then the single pixel of level 1,
        // marked by green 1.
        std::vector<uint8_t> chain = {0, 0, 0, 255, 0, 0, 0, 255, 1, 0, 0, 255, 1, 0, 0, 255, 0, 1, 0, 255};
        SubstanceTexture image{};
        image.buffer = chain.data();
        image.level0Width = image.level0Height = 2;
        image.pixelFormat = kSubstancePixelRGBA8;
        image.mipmapCount = 0; // the whole chain
        ASSERT_TRUE(m_Texture->UploadSubstanceTexture(image));
        ASSERT_EQ(1u, m_Device.uploads.size());
        const ProceduralUploadDevice::Upload& upload = m_Device.uploads.back();
        EXPECT_EQ(int(kTexFormatRGBA32), upload.format);
        EXPECT_EQ(2, upload.mipCount);
        // Level 1 has a single row, so turning it over changes nothing; it must still follow level
        // 0 directly.
        EXPECT_EQ(std::vector<uint8_t>({1, 0, 0, 255, 1, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 1, 0, 255}),
                  upload.bytes)
            << "level 0's rows swapped, level 1 as it was";
        EXPECT_EQ(2, m_Texture->m_TextureParameters.mipLevels);
    }
    // DXT1 and DXT5 of 4 x 8 (two block rows), then 2 x 4, 1 x 2 and 1 x 1: block rows swap and each
    // block's rows reverse (only the rows a level has).
    struct Case
    {
        uint32_t pixelFormat;
        int format;
        // 8 for DXT1, a colour block alone; 16 for DXT5, where 8 bytes of alpha come before the
        // same colour block.
        size_t blockBytes;
    };
    for (const Case& c : {Case{kSubstancePixelDXT1, kTexFormatDXT1, 8}, Case{kSubstancePixelDXT5, kTexFormatDXT5, 16}})
    {
        SCOPED_TRACE(c.format);
        // Level 0 is 4 x 8 and takes two blocks. The three smaller levels take one each, as a
        // level of less than 4 x 4 still fills a whole block.
        const size_t blocks = 2 + 1 + 1 + 1;
        std::vector<uint8_t> chain(blocks * c.blockBytes);
        for (size_t b = 0; b < blocks; ++b)
        {
            uint8_t* block = &chain[b * c.blockBytes];
            // Skips the alpha half if there is one: offset 0 for DXT1, 8 for DXT5.
            uint8_t* colour = block + (c.blockBytes - 8);
            colour[0] = uint8_t(0x10 + b); // colour 0's low byte: which block it is
            if (c.blockBytes == 16)
                block[0] = uint8_t(b); // and alpha 0
            // One byte holds the texel indices of one row. The top two bits name the row and the
            // low bits the block, so row 2 of block 3 is 0x83.
            for (int r = 0; r < 4; ++r)
                colour[4 + r] = uint8_t(0x40 * r + b);
            if (c.blockBytes == 16) // alpha rows 0x001, 0x002, 0x003, 0x004 (12 bits each)
            {
                // Four rows of 12 bits make 48 bits, the six bytes behind the two alpha end
                // points, lowest byte first. Row r holds r + 1, so no row is zero.
                const uint64_t bits = 0x001ull | 0x002ull << 12 | 0x003ull << 24 | 0x004ull << 36;
                for (int k = 0; k < 6; ++k)
                    block[2 + k] = uint8_t(bits >> (8 * k));
            }
        }
        SubstanceTexture image{};
        image.buffer = chain.data();
        image.level0Width = 4;
        image.level0Height = 8;
        image.pixelFormat = uint8_t(c.pixelFormat);
        image.mipmapCount = 4;
        m_Device.uploads.clear();
        ASSERT_TRUE(m_Texture->UploadSubstanceTexture(image));
        ASSERT_EQ(1u, m_Device.uploads.size());
        const ProceduralUploadDevice::Upload& upload = m_Device.uploads.back();
        EXPECT_EQ(c.format, upload.format);
        EXPECT_EQ(4, upload.mipCount);
        ASSERT_EQ(chain.size(), upload.bytes.size());
        // The rows that each block really has at its level: both blocks of level 0 and the 2 x 4
        // level have four, 1 x 2 has two, 1 x 1 has one.
        const int rowsOf[blocks] = {4, 4, 4, 2, 1};
        // Which block of the chain each uploaded one comes from: the two block rows of level 0
        // change places, the single blocks of the other levels stay.
        const size_t sourceOf[blocks] = {1, 0, 2, 3, 4};
        for (size_t b = 0; b < blocks; ++b)
        {
            SCOPED_TRACE(b);
            const uint8_t* block = &upload.bytes[b * c.blockBytes];
            const uint8_t* colour = block + (c.blockBytes - 8);
            EXPECT_EQ(0x10 + sourceOf[b], colour[0]);
            if (c.blockBytes == 16)
            {
                EXPECT_EQ(sourceOf[b], block[0]);
            }
            const int rows = rowsOf[b];
            for (int r = 0; r < 4; ++r)
            {
                // Reverses the rows in use and leaves the padding rows alone. With two rows, 0
                // takes 1 and 1 takes 0 while 2 and 3 stay, so row 0 of block 3 becomes 0x43.
                const int from = r < rows ? rows - 1 - r : r;
                EXPECT_EQ(uint8_t(0x40 * from + sourceOf[b]), colour[4 + r]) << "row " << r;
            }
            if (c.blockBytes == 16)
            {
                uint64_t bits = 0;
                // Puts the six bytes back into one 48-bit number, so that each alpha row can be
                // cut out as 12 bits.
                for (int k = 0; k < 6; ++k)
                    bits |= uint64_t(block[2 + k]) << (8 * k);
                for (int r = 0; r < 4; ++r)
                {
                    const int from = r < rows ? rows - 1 - r : r;
                    // Row numbers were stored plus one, so the 1 x 2 level's block reads 2, 1, 3,
                    // 4.
                    EXPECT_EQ(uint64_t(from + 1), (bits >> (12 * r)) & 0xfff) << "alpha row " << r;
                }
            }
        }
        EXPECT_EQ(c.format, m_Texture->m_TextureParameters.textureFormat);
        EXPECT_EQ(4, m_Texture->m_TextureParameters.mipLevels);
        // The upload keeps the blocks, while the texture's own pixels are still there in decoded
        // form at the size of level 0.
        EXPECT_EQ(4, m_Texture->GetDataWidth()) << "the CPU copy is still decoded";
    }
}

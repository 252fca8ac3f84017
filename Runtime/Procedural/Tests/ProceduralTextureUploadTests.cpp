// Generated images of procedural textures reach the graphics device: one 32-bit level, rows bottom
// first, the earlier device texture replaced, and none left behind when the texture unloads.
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
class ProceduralUploadDevice : public NullGfxDevice
{
public:
    struct Upload
    {
        TextureID id;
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
    std::vector<TextureID> deleted;
};

class ProceduralTextureUpload : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 2048;
        SetGfxDevice(&m_Device);
        Texture::ResetGlobalSettings();
        m_Texture = std::make_unique<ProceduralTexture>(kMemBaseObject, kCreateObjectFromNonMainThread);
    }
    void TearDown() override
    {
        m_Texture.reset();
        Texture::ResetGlobalSettings();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    // A kit image of width x height RGBA8 pixels, rows top first, each pixel's red its row.
    SubstanceTexture KitImage(int width, int height)
    {
        m_Buffer.assign(size_t(width) * size_t(height) * 4, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                m_Buffer[(size_t(y) * size_t(width) + size_t(x)) * 4] = uint8_t(y);
        SubstanceTexture image{};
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
    EXPECT_EQ(0, first.bytes[2 * 2 * 4]) << "and its last the kit's first";
    EXPECT_TRUE(m_Device.deleted.empty());
    EXPECT_EQ(m_Texture.get(), Texture::FindTextureByID(m_Texture->GetTextureID()));
    EXPECT_TRUE(m_Texture->IsOnDevice());

    ASSERT_TRUE(m_Texture->UploadSubstanceTexture(KitImage(4, 4)));
    ASSERT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(std::vector<TextureID>{m_Texture->GetTextureID()}, m_Device.deleted) << "the 2 x 3 one went first";
    EXPECT_EQ(4, m_Device.uploads[1].width);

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
    const TextureID id = m_Texture->GetTextureID();
    m_Texture->UnloadFromGfxDevice(false);
    EXPECT_EQ(std::vector<TextureID>{id}, m_Device.deleted);
    EXPECT_FALSE(m_Texture->IsOnDevice());
    m_Texture->UnloadFromGfxDevice(false);
    EXPECT_EQ(1u, m_Device.deleted.size()) << "deleted once";
    ASSERT_TRUE(m_Texture->UploadSubstanceTexture(KitImage(2, 2)));
    m_Texture->MainThreadCleanup();
    EXPECT_EQ(2u, m_Device.deleted.size()) << "the clean-up deletes it";
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
}
} // namespace

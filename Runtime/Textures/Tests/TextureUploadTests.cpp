// Uploading 2D textures to a device that records what it receives: mip skipping for the master
// limit and the maximum size, the placeholder pixel, rescaled and padded copies, crunched data,
// and the settings and texture map that follow an upload.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A null device that keeps whole uploads, so that the tests can compare the bytes, the size and
// the flags with what the texture held.
class UploadRecordingDevice : public NullGfxDevice
{
public:
    struct Upload
    {
        TextureID id;
        std::vector<uint8_t> bytes;
        int width, height, format, mipCount;
        uint32_t flags;
    };
    struct Params
    {
        TextureID id;
        int wrap, aniso;
        bool hasMips;
    };
    // The bytes are copied, because the uploader may free or release its buffer as soon as the
    // call returns.
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t flags, int, int) override
    {
        uploads.push_back(
            {texture, std::vector<uint8_t>(data, data + dataSize), width, height, format, mipCount, flags});
    }
    void SetTextureParams(TextureID texture, int, int, int wrap, int aniso, float, bool hasMips, int, int) override
    {
        params.push_back({texture, wrap, aniso, hasMips});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }

    std::vector<Upload> uploads;
    std::vector<Params> params;
    std::vector<TextureID> deleted;
};

// Fixes the two capabilities the tests count on, a cap of 2048 pixels and full NPOT support, and
// puts the process-wide state back afterwards.
class TextureUpload : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 2048;
        GetGraphicsCaps().npot = 2;
        SetGfxDevice(&m_Device);
        Texture::ResetGlobalSettings();
    }
    void TearDown() override
    {
        // Done while the device is still installed, so that the destructors can delete their
        // device copies through it.
        m_Textures.clear();
        Texture::ResetGlobalSettings();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    // The fixture owns the texture, and the pointer is good until m_Textures is cleared. The
    // texture gets no instance identifier here.
    Texture2D* Make(int width, int height, TextureFormat format, bool mips, bool readable = true)
    {
        m_Textures.push_back(std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        Texture2D* texture = m_Textures.back().get();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? Texture2D::kInitWithMipMaps : 0, 1, -1));
        // Has to be settled before the upload, which drops the CPU pixels of a texture that is not
        // readable.
        texture->SetIsReadable(readable);
        // Each byte tells where it lies, so that skipped levels show in the uploaded bytes.
        uint8_t* data = texture->GetRawImageData();
        // Since 7 is odd, the values run 1, 8, 15 and so on through all 256 bytes before they
        // repeat, so a shifted copy does not match by accident.
        for (size_t i = 0; i < texture->GetImageDataSize(); ++i)
            data[i] = uint8_t(i * 7 + 1);
        return texture;
    }

    UploadRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<std::unique_ptr<Texture2D>> m_Textures;
};

TEST_F(TextureUpload, MasterLimitAndMaximumSizeSkipTopLevels)
{
    // The limit is first held to the level count less one and then lowered until both sides keep
    // at least 8 pixels. Limit 20 on 64 x 64 goes from 6 to 3, as 64 >> 3 = 8, and leaves 7 - 3 =
    // 4 levels. For 32 x 8 one step would already bring the height to 4, so nothing is skipped.
    struct Case
    {
        const char* name;
        int width, height, limit;
        bool mips;
        int wantWidth, wantHeight, wantMips;
    } cases[] = {
        {"limit 2 on 64 x 64", 64, 64, 2, true, 16, 16, 5},
        {"limit 20 stops at 8 pixels", 64, 64, 20, true, 8, 8, 4},
        {"32 x 8: the height is at 8 already", 32, 8, 2, true, 32, 8, 6},
        {"8 x 8 with limit 2 skips nothing", 8, 8, 2, true, 8, 8, 4},
        {"no mips: nothing to skip", 64, 64, 2, false, 64, 64, 1},
        {"4096 with mips above the 2048 cap", 4096, 4096, 0, true, 2048, 2048, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device.uploads.clear();
        // No reload is asked for: the texture is made afterwards and reads the limit when it
        // uploads.
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* texture = Make(c.width, c.height, kTexFormatRGBA32, c.mips);
        // Copied before the upload, as the reference for the comparison below.
        const std::vector<uint8_t> bytes(texture->GetRawImageData(),
                                         texture->GetRawImageData() + texture->GetImageDataSize());
        texture->UploadTexture();
        ASSERT_EQ(1u, m_Device.uploads.size());
        const UploadRecordingDevice::Upload& up = m_Device.uploads[0];
        EXPECT_EQ(c.wantWidth, up.width);
        EXPECT_EQ(c.wantHeight, up.height);
        EXPECT_EQ(c.wantMips, up.mipCount);
        // The uploaded bytes are the tail of the chain from the first level kept.
        const size_t skipped = bytes.size() - up.bytes.size();
        // For 64 x 64 with limit 2, 16384 + 4096 = 20480 bytes are gone, which is exactly the
        // offset of level 2. The equality check after the loop fails if the cut falls inside a
        // level.
        int level = 0;
        while (CalculateMipMapOffset(c.width, c.height, kTexFormatRGBA32, level) < int64_t(skipped))
            ++level;
        EXPECT_EQ(int64_t(skipped), CalculateMipMapOffset(c.width, c.height, kTexFormatRGBA32, level));
        EXPECT_TRUE(std::equal(up.bytes.begin(), up.bytes.end(), bytes.begin() + ptrdiff_t(skipped)));
        EXPECT_TRUE(texture->IsMainTextureOnDevice());
        EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));
        m_Textures.clear();
    }
}

TEST_F(TextureUpload, TooLargeWithoutMipsUploadsThePlaceholderPixel)
{
    // Twice as wide as the cap, with no smaller level to fall back on.
    Texture2D* texture = Make(4096, 16, kTexFormatAlpha8, false, false);
    texture->UploadTexture();
    ASSERT_EQ(1u, m_Device.uploads.size());
    const UploadRecordingDevice::Upload& up = m_Device.uploads[0];
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}), up.bytes);
    // Size and format belong to the placeholder, not to the 4096 x 16 Alpha8 texture.
    EXPECT_EQ(1, up.width);
    EXPECT_EQ(1, up.height);
    EXPECT_EQ(kTexFormatARGB32, up.format);
    EXPECT_EQ(1u, up.flags) << "not readable";
    // A texture that is not readable keeps no CPU copy, and a second upload has nothing to send.
    EXPECT_FALSE(texture->HasPixelData());
    LogCapture log;
    texture->UploadTexture();
    EXPECT_NE(std::string::npos, log.Text().find("No texture data available to upload"));
    EXPECT_EQ(1u, m_Device.uploads.size());
}

TEST_F(TextureUpload, DeviceWithoutNPOTGetsAScaledCopyAndAPaddedUnscaledOne)
{
    // Without NPOT support 100 x 50 has to grow to 128 x 64.
    GetGraphicsCaps().npot = 0;
    Texture2D* texture = Make(100, 50, kTexFormatRGBA32, false);
    ImageReference level;
    ASSERT_TRUE(texture->GetWriteImageReference(&level, 0, 0));
    // Opaque red everywhere: bilinear scaling keeps a flat colour exact.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            memcpy(level.GetRowPtr(y) + x * 4, "\xFF\x00\x00\xFF", 4);
    texture->UploadTexture();
    // The main copy goes first, then the unscaled one under its own identifier.
    ASSERT_EQ(2u, m_Device.uploads.size());
    const UploadRecordingDevice::Upload& scaled = m_Device.uploads[0];
    const UploadRecordingDevice::Upload& padded = m_Device.uploads[1];
    EXPECT_EQ(texture->GetTextureID(), scaled.id);
    EXPECT_EQ(texture->GetUnscaledTexID(), padded.id);
    EXPECT_EQ(128, scaled.width);
    EXPECT_EQ(64, scaled.height);
    // A readable texture sends its main copy with 17; the unscaled copy goes with 1 whatever that
    // setting is.
    EXPECT_EQ(17u, scaled.flags);
    EXPECT_EQ(1u, padded.flags);
    EXPECT_EQ(128, padded.width);
    for (int i = 0; i < 128 * 64; ++i)
        ASSERT_EQ(0, memcmp(scaled.bytes.data() + i * 4, "\xFF\x00\x00\xFF", 4)) << i;
    // The padded copy holds the pixels unscaled; its extra columns repeat the border.
    EXPECT_EQ(0, memcmp(padded.bytes.data() + 99 * 4, "\xFF\x00\x00\xFF", 4));
    // 1 / 100 and 1 / 50: with the unscaled copy on the device, the texel size follows the source
    // and not 128 x 64.
    float x = 0, y = 0;
    texture->GetNpotTexelSize(x, y);
    EXPECT_FLOAT_EQ(0.01f, x);
    EXPECT_FLOAT_EQ(0.02f, y);
    EXPECT_TRUE(texture->IsUnscaledTextureOnDevice());
    // Both identifiers lead back to the same texture.
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetUnscaledTexID()));
}

// A stored mip count longer than the bytes given walked the data pointer past their end; pixel data
// without memory (its size still claimed) walked it from null, and the device read from there.
TEST(UploadTexture2DData, LevelsToSkipBeyondTheDataAreRefused)
{
    // There is no fixture here, so the capabilities are saved and put back by hand.
    GraphicsCaps saved = GetGraphicsCaps();
    // With a cap of 16, a 64 x 64 picture has to lose two levels before it may go out.
    GetGraphicsCaps().maxTextureSize = 16;
    std::vector<uint8_t> bytes(64 * 64 * 4); // level 0 only, although 7 levels are claimed
    // 32768 bytes, more than the 21844 the chain needs, so the claimed size alone gives no reason
    // to refuse.
    const uint64_t wholeChain = 64 * 64 * 4 * 2;
    struct Case
    {
        const uint8_t* data;
        uint64_t size;
        int masterTextureLimit;
    };
    // In the first case level 0 uses up all 16384 bytes, and level 1 then asks for 4096 of the 0
    // left. Null data counts as 0 bytes: with limit 0 the loop for the maximum size refuses it,
    // with limit 1 the loop for the master limit does.
    for (const Case& c :
         {Case{bytes.data(), bytes.size(), 0}, Case{nullptr, wholeChain, 0}, Case{nullptr, wholeChain, 1}})
    {
        UploadRecordingDevice device;
        UploadTextureDataParams params;
        params.data = c.data;
        params.dataSize = c.size;
        params.width = 64;
        params.height = 64;
        params.mipCount = 7;
        params.format = kTexFormatRGBA32;
        params.masterTextureLimit = c.masterTextureLimit;
        params.device = &device;
        LogCapture log;
        EXPECT_FALSE(UploadTexture2DData(params)) << c.masterTextureLimit;
        EXPECT_TRUE(device.uploads.empty());
        EXPECT_NE(std::string::npos, log.Text().find("Texture data is smaller than its mip levels"));
    }
    GetGraphicsCaps() = saved;
}

TEST_F(TextureUpload, SharedDataKeepsItsBytesWhenTheTextureWrites)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, false);
    // The texture holds one reference and this is the second, which is what makes the next write
    // copy the bytes. It has to be released at the end.
    SharedTextureData* held = texture->AcquireSharedTextureData();
    ASSERT_NE(nullptr, held);
    const std::vector<uint8_t> before(held->GetRawData(), held->GetRawData() + held->GetDataSize());
    texture->SetPixel(0, 1, 1, ColorRGBAf(0, 0, 0, 0));
    EXPECT_NE(held, texture->GetSharedTextureData()) << "the write made a private copy";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), held->GetRawData()));
    // The texture gave up its own reference when it took the copy.
    EXPECT_EQ(1u, held->GetRefCount());
    held->Release();
}
} // namespace

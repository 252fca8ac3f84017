// Sparse textures on a device that records the tiles it receives: initialisation refusals, mip
// counts, the tile grid and tile sizes, colour conversion, and devices that report no tile size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Runs SparseTexture against a null device that answers each creation request with a configurable
// tile size and records the tiles handed to it. The fixture installs this device and switches on
// sparse and format support in the global caps; a test then alters a cap or the tile size and
// calls InitTexture. Results are read from the return value, from the log text, and from the
// device's counters and tile list, which together show how far a call got before it was refused.
// Tile uploads depend on a successful InitTexture, so most tests begin with one.
class TileRecordingDevice : public NullGfxDevice
{
public:
    struct Tile
    {
        int x, y, mip;
        // Kept as passed, so a test can see whether the caller's own buffer was forwarded or null
        // was given. It is compared, not read through, since the buffer may be gone by then; bytes
        // holds the contents.
        const uint8_t* data;
        std::vector<uint8_t> bytes;
        int size, rowPitch;
    };
    SparseTextureInfo CreateSparseTexture(TextureID, int, int, int, int, int) override
    {
        // Counted even when the tile size handed back is unusable, so the counter tells whether
        // InitTexture got as far as the device.
        ++created;
        SparseTextureInfo info;
        info.tileWidth = tileWidth;
        info.tileHeight = tileHeight;
        return info;
    }
    void UploadSparseTextureTile(TextureID, int x, int y, int mip, const uint8_t* data, int size, int rowPitch) override
    {
        // The contents are copied during the call, because a converted tile may lie in a buffer
        // that lives no longer than the upload. Null data leaves bytes empty.
        tiles.push_back({x, y, mip, data,
                         data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>(), size,
                         rowPitch});
    }
    void DeleteTexture(TextureID) override { ++deleted; }

    // Read at each creation, so a test must change them before InitTexture. At 128 x 128 an RGBA32
    // tile takes 65536 bytes.
    int tileWidth = 128, tileHeight = 128;
    int created = 0, deleted = 0;
    std::vector<Tile> tiles;
};

// Keeps the first line of each message and joins them, so one comparison covers the whole log:
// silence gives an empty string, and an extra message makes the comparison fail.
std::string SparseMessages(const LogCapture& log)
{
    std::string text;
    for (const LogCapture::Line& line : log.Lines())
        text += line.text.substr(0, line.text.find('\n')) + "\n";
    return text;
}

class SparseTextureTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_Owned = std::make_unique<SparseTexture>(kMemBaseObject, kCreateObjectFromNonMainThread);
        // The caps are global, so they are copied whole before being edited and put back in
        // TearDown for the tests that follow.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().sparseTextures = 1;
        for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
            supported = true;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The texture is destroyed while the recording device is still installed, so whatever its
        // destructor asks of the device reaches m_Device.
        m_Owned.reset();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RuntimeStartupTest::TearDown();
    }

    TileRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<SparseTexture> m_Owned;
    LogCapture m_Log;
};

TEST_F(SparseTextureTest, InitTextureRefusesWhatTheDeviceOrTheSizeCannotHave)
{
    // Each refused row breaks one condition and leaves the others valid, so its message can only
    // come from that condition. A side of 16385 is refused and 16384 accepted, which pins the
    // limit.
    struct Case
    {
        int width, height;
        TextureFormat format;
        int sparseSupport;
        bool formatSupported;
        const char* message; // null: accepted
    } cases[] = {
        {256, 256, TextureFormat(999), 1, true, "Invalid texture format for SparseTexture"},
        {256, 256, kTexFormatRGBA32, 0, true, "Sparse textures are not supported"},
        {0, 256, kTexFormatRGBA32, 1, true, "SparseTexture has out of range width / height"},
        {16385, 16, kTexFormatRGBA32, 1, true, "SparseTexture has out of range width / height"},
        {16, -4, kTexFormatRGBA32, 1, true, "SparseTexture has out of range width / height"},
        {256, 256, kTexFormatRGBA32, 1, false, "SparseTexture format is not supported on this platform"},
        {16384, 16384, kTexFormatRGBA32, 1, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " format " << int(c.format));
        // Both caps are written for every row, so a row that turns support off does not affect the
        // next.
        GetGraphicsCaps().sparseTextures = c.sparseSupport;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBA32] = c.formatSupported;
        m_Log.Clear();
        // The counter runs on through the loop, so only the difference belongs to this row. A
        // difference of 0 shows that the refusal came before the device was asked to create
        // anything.
        const int created = m_Device.created;
        EXPECT_EQ(m_Owned->InitTexture(c.width, c.height, c.format, 1, false), c.message == nullptr);
        EXPECT_EQ(SparseMessages(m_Log), c.message != nullptr ? std::string(c.message) + "\n" : std::string());
        EXPECT_EQ(m_Device.created - created, c.message == nullptr ? 1 : 0);
        // The one accepted row stands last, so a true result cannot be left over from an earlier
        // row.
        EXPECT_EQ(m_Owned->IsCreated(), c.message == nullptr);
    }
}

TEST_F(SparseTextureTest, MipCountAndTileSizes)
{
    // A 1024 x 512 texture has 11 levels, from 1024 down to 1. A request of -1 means the full
    // chain, 20 is cut down to it, and 0 and -3 are raised to 1.
    struct Case
    {
        int requested, expected;
    } cases[] = {{-1, 11}, {0, 1}, {-3, 1}, {20, 11}, {4, 4}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_Owned->InitTexture(1024, 512, kTexFormatRGBA32, c.requested, true));
        EXPECT_EQ(m_Owned->GetMipmapCount(), c.expected) << c.requested;
    }
    // The last InitTexture argument decides this value: true in the loop gives 0, false below
    // gives 1.
    EXPECT_EQ(m_Owned->GetStoredColorSpace(), 0);

    ASSERT_TRUE(m_Owned->InitTexture(1000, 1000, kTexFormatRGBA32, -1, false));
    EXPECT_EQ(m_Owned->GetStoredColorSpace(), 1);
    int w = 0, h = 0;
    m_Owned->GetUploadTileSize(0, w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    // Level 4 is 1000 >> 4 = 62 pixels wide, less than a 128-pixel tile, so the tile shrinks to
    // the level. Level 9 is 1000 >> 9 = 1.
    m_Owned->GetUploadTileSize(4, w, h);
    EXPECT_EQ(w, 62);
    EXPECT_EQ(h, 62);
    m_Owned->GetUploadTileSize(9, w, h);
    EXPECT_EQ(w, 1);
}

TEST_F(SparseTextureTest, TileIndicesFollowLevelZerosGridAtEveryMip)
{
    // 1000 / 128 rounded up gives 8 tiles a side, so 7 is the last valid index. The full chain has
    // 10 levels, so mip 9 is the last one and 10 is refused.
    ASSERT_TRUE(m_Owned->InitTexture(1000, 1000, kTexFormatRGBA32, -1, false));
    struct Case
    {
        int x, y, mip;
        const char* message;
    } cases[] = {
        {7, 7, 0, nullptr},
        {7, 0, 3, nullptr}, // level 3 is 125 pixels wide, yet the grid is level 0's
        {8, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {8, 0, 3, "Invalid tile X index for sparse texture tile upload"},
        {-1, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {0, 8, 0, "Invalid tile Y index for sparse texture tile upload"},
        {0, 0, 10, "Invalid mip level for sparse texture tile upload"},
        {0, 0, -1, "Invalid mip level for sparse texture tile upload"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " mip " << c.mip);
        m_Log.Clear();
        EXPECT_EQ(m_Owned->TileUploadErrorCheck(c.x, c.y, c.mip), c.message == nullptr);
        EXPECT_EQ(SparseMessages(m_Log), c.message != nullptr ? std::string(c.message) + "\n" : std::string());
    }
}

TEST_F(SparseTextureTest, TilesReachTheDeviceWithTheirPitch)
{
    ASSERT_TRUE(m_Owned->InitTexture(256, 256, kTexFormatRGBA32, -1, false));
    // Exactly one full tile, 128 * 128 * 4 = 65536 bytes, so passing one byte less is enough to be
    // refused.
    std::vector<uint8_t> bytes(128 * 128 * 4, 7);
    m_Owned->UploadTile(1, 0, 0, bytes.data(), bytes.size() - 1);
    EXPECT_EQ(SparseMessages(m_Log), "Not enough data passed for sparse texture tile upload\n");
    EXPECT_TRUE(m_Device.tiles.empty());
    m_Owned->UploadTile(1, 0, 0, bytes.data(), bytes.size());
    // Null data decommits, whatever size is given.
    m_Owned->UploadTile(1, 1, 2, nullptr, 0);
    ASSERT_EQ(m_Device.tiles.size(), 2u);
    EXPECT_EQ(m_Device.tiles[0].x, 1);
    EXPECT_EQ(m_Device.tiles[0].size, int(bytes.size()));
    EXPECT_EQ(m_Device.tiles[0].rowPitch, 128 * 4);
    EXPECT_EQ(m_Device.tiles[1].data, nullptr);
    EXPECT_EQ(m_Device.tiles[1].mip, 2);
    // Level 2 is 256 >> 2 = 64 pixels wide, narrower than a tile, so the pitch is that of the
    // level and not 128 * 4.
    EXPECT_EQ(m_Device.tiles[1].rowPitch, 64 * 4);

    // Unloading ends the created state, so the next upload stops before the device and the tile
    // count stays at 2.
    m_Owned->UnloadFromGfxDevice(false);
    EXPECT_FALSE(m_Owned->IsCreated());
    m_Log.Clear();
    m_Owned->UploadTile(0, 0, 0, bytes.data(), bytes.size());
    EXPECT_EQ(SparseMessages(m_Log), "Uploading sparse texture tile before the texture is initialized!\n");
    EXPECT_EQ(m_Device.tiles.size(), 2u);
}

TEST_F(SparseTextureTest, ColourTilesAreForwardedOrConverted)
{
    // With 2 x 2 tiles four colours fill a tile; the fifth is surplus and must not show up in the
    // converted bytes.
    m_Device.tileWidth = m_Device.tileHeight = 2;
    std::vector<ColorRGBA32> colors = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
                                       ColorRGBA32(13, 14, 15, 16), ColorRGBA32(99, 99, 99, 99)};
    ASSERT_TRUE(m_Owned->InitTexture(8, 8, kTexFormatRGBA32, 1, false));
    m_Owned->UploadTileColor32(0, 0, 0, colors.data(), colors.size());
    ASSERT_EQ(m_Device.tiles.size(), 1u);
    // An equal pointer proves that RGBA32 colours are passed straight on without a copy.
    EXPECT_EQ(m_Device.tiles[0].data, reinterpret_cast<const uint8_t*>(colors.data()));

    ASSERT_TRUE(m_Owned->InitTexture(8, 8, kTexFormatARGB32, 1, false));
    m_Owned->UploadTileColor32(1, 0, 0, colors.data(), 4);
    ASSERT_EQ(m_Device.tiles.size(), 2u);
    // ARGB32 puts alpha first, so the colour (1, 2, 3, 4) is stored as 4, 1, 2, 3.
    const std::vector<uint8_t> expected = {4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15};
    EXPECT_EQ(m_Device.tiles[1].bytes, expected);
    EXPECT_EQ(m_Device.tiles[1].rowPitch, 8);

    m_Owned->UploadTileColor32(1, 0, 0, colors.data(), 3);
    EXPECT_EQ(SparseMessages(m_Log), "Not enough data passed for sparse texture tile upload\n");
    // Null colours decommit the tile even in a format that needs conversion; the null must get
    // through without being converted or measured.
    m_Owned->UploadTileColor32(1, 0, 0, nullptr, 0);
    ASSERT_EQ(m_Device.tiles.size(), 3u);
    EXPECT_EQ(m_Device.tiles[2].data, nullptr);

    ASSERT_TRUE(m_Owned->InitTexture(8, 8, kTexFormatDXT1, 1, false));
    m_Log.Clear();
    m_Owned->UploadTileColor32(0, 0, 0, colors.data(), colors.size());
    EXPECT_EQ(SparseMessages(m_Log), "Can't upload color data into a compressed sparse texture\n");
    EXPECT_EQ(m_Device.tiles.size(), 3u);
}

TEST_F(SparseTextureTest, DeviceWithoutATileSizeIsRefused)
{
    // A device that reported a tile size of 0 was accepted, and every tile check then divided by it.
    m_Device.tileWidth = 0;
    EXPECT_FALSE(m_Owned->InitTexture(256, 256, kTexFormatRGBA32, 1, false));
    EXPECT_EQ(SparseMessages(m_Log), "SparseTexture tile size reported by the device is invalid\n");
    EXPECT_FALSE(m_Owned->IsCreated());
    // The refusal comes after the device has created the texture, so InitTexture has to give it
    // back; one deletion shows that it does.
    EXPECT_EQ(m_Device.deleted, 1);
    m_Log.Clear();
    m_Owned->UploadTile(0, 0, 0, nullptr, 0);
    EXPECT_EQ(SparseMessages(m_Log), "Uploading sparse texture tile before the texture is initialized!\n");
    EXPECT_TRUE(m_Device.tiles.empty());
}

TEST_F(SparseTextureTest, WithoutDeviceSupportTileOperationsAreSilent)
{
    ASSERT_TRUE(m_Owned->InitTexture(256, 256, kTexFormatRGBA32, 1, false));
    // Support goes away after creation, so the texture still counts as initialised and the cap is
    // what stops the uploads.
    GetGraphicsCaps().sparseTextures = 0;
    std::vector<uint8_t> bytes(128 * 128 * 4);
    m_Owned->UploadTile(0, 0, 0, bytes.data(), bytes.size());
    // 256 / 128 gives a 2 x 2 grid with one level, so these indices are all out of range. The
    // empty log shows that support is checked before them.
    m_Owned->UploadTileColor32(9, 9, 9, nullptr, 0);
    EXPECT_EQ(m_Log.Count(), 0u);
    EXPECT_TRUE(m_Device.tiles.empty());
}
} // namespace

// Texture uploads on the Metal device whose stored sizes and level counts Metal could not hold:
// refused with an error before any texture is made, whatever bytes come with them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"
#include "Runtime/Textures/ImageSize.h"

namespace metal
{
namespace
{
using MetalTextureUploadTest = MetalDeviceTest;

TEST_F(MetalTextureUploadTest, LevelCountsAndSizesMetalCannotHoldAreRefusedWhateverTheBytes)
{
    // A stored level count past the size's own chain (or a side past Metal's largest) reached
    // Metal's texture creation, which refuses it, although the bytes covered every level.
    GfxDeviceMetal& device = Device();
    struct Case
    {
        const char* name;
        int dimension, width, height, depthOrSlices, mips;
    };
    const Case cases[] = {
        {"a 4x4 with 4 levels", kTexDim2D, 4, 4, 1, 4},
        {"a 1x1 with 2 levels", kTexDim2D, 1, 1, 1, 2},
        {"a 16x2 with 6 levels", kTexDim2D, 16, 2, 1, 6},
        {"a side past the largest", kTexDim2D, 16385, 1, 1, 1},
        {"a volume deeper than the largest side", kTexDim3D, 2, 2, 16385, 1},
        {"a 4x4x2 volume with 4 levels", kTexDim3D, 4, 4, 2, 4},
        {"a cube array of 7 faces", kTexDimCubeArray, 4, 4, 7, 1},
        {"an array whose level count ignores its slices", kTexDim2DArray, 2, 2, 8, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool array = c.dimension == kTexDim2DArray || c.dimension == kTexDimCubeArray;
        const int depth = array ? 1 : c.depthOrSlices;
        const int slices = array ? c.depthOrSlices : 1;
        // Bytes enough for every level the stored count names, in every slice.
        size_t slice = 0;
        for (int mip = 0; mip < c.mips; ++mip)
            slice += size_t(CalculateImageSize(std::max(c.width >> mip, 1), std::max(c.height >> mip, 1),
                                               kTexFormatRGBA32)) *
                     size_t(c.dimension == kTexDim3D ? std::max(depth >> mip, 1) : 1);
        const std::vector<uint8_t> bytes(slice * size_t(slices), 0x5A);
        const TextureID id = device.CreateTextureID();
        const size_t uploadsBefore = m_Gpu.Uploads().size();
        LogCapture log;
        if (c.dimension == kTexDim3D)
            device.UploadTexture3D(id, bytes.data(), int(bytes.size()), c.width, c.height, c.depthOrSlices,
                                   kTexFormatRGBA32, c.mips, 0);
        else if (c.dimension == kTexDimCubeArray)
            device.UploadTextureCubeArray(id, bytes.data(), slice, c.width, c.depthOrSlices, kTexFormatRGBA32, c.mips,
                                          0, 0);
        else if (c.dimension == kTexDim2DArray)
            device.UploadTexture2DArray(id, bytes.data(), slice, c.width, c.height, c.depthOrSlices, kTexFormatRGBA32,
                                        c.mips, 0, 0);
        else
            device.UploadTexture2D(id, kTexDim2D, bytes.data(), int(bytes.size()), c.width, c.height, kTexFormatRGBA32,
                                   c.mips, 0, 0, 0);
        EXPECT_EQ(device.GetNativeTexturePointer(id), 0);
        EXPECT_EQ(m_Gpu.Uploads().size(), uploadsBefore);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_NE(log.Text().find("cannot be made"), std::string::npos) << log.Text();
    }

    // The full chain itself, and a volume whose depth sets it, upload every level.
    const std::vector<uint8_t> chain(64 + 16 + 4, 1);
    const TextureID full = device.CreateTextureID();
    device.UploadTexture2D(full, kTexDim2D, chain.data(), int(chain.size()), 4, 4, kTexFormatRGBA32, 3, 0, 0, 0);
    ASSERT_NE(device.GetNativeTexturePointer(full), 0);
    EXPECT_EQ(m_Gpu.TextureOf(reinterpret_cast<TextureHandle>(device.GetNativeTexturePointer(full))).mipmapLevelCount,
              3);
    const std::vector<uint8_t> volume(4 * 8 + 4 * 4 + 4 * 2 + 4, 2);
    const TextureID deep = device.CreateTextureID();
    device.UploadTexture3D(deep, volume.data(), int(volume.size()), 1, 1, 8, kTexFormatRGBA32, 4, 0);
    EXPECT_NE(device.GetNativeTexturePointer(deep), 0);
    device.DeleteTexture(full);
    device.DeleteTexture(deep);
}

TEST_F(MetalTextureUploadTest, FormatsWithoutAMetalPixelFormatAreRefusedBeforeMetalIsAsked)
{
    // A format the capabilities call sampleable but without a Metal layout here (RGBA 16-bit) asked
    // Metal for a texture of the invalid pixel format, which Metal refuses.
    GfxDeviceMetal& device = Device();
    int checked = 0;
    for (int format = 1; format < kTexFormatCount; ++format)
    {
        int upload = 0;
        if (!GetGraphicsCaps().supportsTextureFormat[format] || PixelFormat(format, false, upload) != 0)
            continue;
        SCOPED_TRACE(format);
        const std::vector<uint8_t> bytes(size_t(CalculateImageSize(4, 4, TextureFormat(format))), 1);
        const TextureID id = device.CreateTextureID();
        LogCapture log;
        device.UploadTexture2D(id, kTexDim2D, bytes.data(), int(bytes.size()), 4, 4, format, 1, 0, 0, 0);
        EXPECT_EQ(device.GetNativeTexturePointer(id), 0);
        EXPECT_NE(log.Text().find("has no Metal pixel format"), std::string::npos) << log.Text();
        ++checked;
    }
    EXPECT_GE(checked, 1) << "RGBA 16-bit at least";
}

TEST_F(MetalTextureUploadTest, SubDataRegionsOutsideTheTexturesLevelAreRefused)
{
    // A partial upload whose region or level lay outside the texture reached Metal's replaceRegion,
    // which writes outside the texture.
    GfxDeviceMetal& device = Device();
    const TextureID id = device.CreateTextureID();
    const std::vector<uint8_t> chain(8 * 8 * 4 + 4 * 4 * 4, 3);
    device.UploadTexture2D(id, kTexDim2D, chain.data(), int(chain.size()), 8, 8, kTexFormatRGBA32, 2, 0, 0, 0);
    ASSERT_NE(device.GetNativeTexturePointer(id), 0);
    const std::vector<uint8_t> bytes(8 * 8 * 4, 7);
    struct Case
    {
        int level, x, y, width, height;
        bool fits;
    };
    const Case cases[] = {
        {0, 0, 0, 8, 8, true},   {0, 6, 6, 2, 2, true},           {1, 2, 0, 2, 4, true},   {0, 7, 0, 2, 1, false},
        {0, 0, 7, 1, 2, false},  {0, -1, 0, 1, 1, false},         {1, 0, 0, 8, 8, false},  {2, 0, 0, 1, 1, false},
        {-1, 0, 0, 1, 1, false}, {0, 0x7FFFFFFF, 0, 2, 1, false}, {40, 0, 0, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.x << "," << c.y << " " << c.width << "x" << c.height);
        const size_t before = m_Gpu.Uploads().size();
        LogCapture log;
        device.UploadTextureSubData2D(id, bytes.data(), int(bytes.size()), c.level, c.x, c.y, c.width, c.height,
                                      kTexFormatRGBA32, 0);
        EXPECT_EQ(m_Gpu.Uploads().size(), before + (c.fits ? 1 : 0));
        EXPECT_EQ(log.Count(), c.fits ? 0u : 1u);
    }
    device.DeleteTexture(id);
}

TEST(MetalTextureRecordAllocator, CellsComeFromBlocksOf255ThatAreReusedAndFreedOnlyWithTheAllocator)
{
    FixedSizeAllocator<16> allocator(kMemGfxDevice);
    std::vector<void*> cells;
    std::set<void*> distinct;
    for (int i = 0; i < 510; ++i)
    {
        void* cell = allocator.Alloc();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cell) % 16, 0u);
        // Every cell is its own: writing all 16 bytes of one never shows in another.
        memset(cell, i & 0xFF, 16);
        cells.push_back(cell);
        distinct.insert(cell);
    }
    EXPECT_EQ(distinct.size(), 510u);
    for (int i = 0; i < 510; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(cells[size_t(i)])[15], uint8_t(i & 0xFF)) << i;
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    EXPECT_EQ(allocator.GetLiveCellCount(), 510u);

    // Freed cells are taken again before any new block is made.
    for (size_t i = 0; i < cells.size(); i += 2)
        allocator.Free(cells[i]);
    EXPECT_EQ(allocator.GetLiveCellCount(), 255u);
    std::set<void*> freed;
    for (size_t i = 0; i < cells.size(); i += 2)
        freed.insert(cells[i]);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(freed.count(allocator.Alloc()), 1u) << i;
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    // A pointer of no block is ignored rather than entered into a free list.
    uint8_t foreign[16];
    allocator.Free(foreign);
    allocator.Free(nullptr);
    EXPECT_EQ(allocator.GetLiveCellCount(), 510u);
    EXPECT_NE(allocator.Alloc(), nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
}

TEST_F(MetalTextureUploadTest, TextureRecordsAreCellsOfTheSharedAllocator)
{
    GfxDeviceMetal& device = Device();
    FixedSizeAllocator<16>* allocator = GetTextureRecordAllocator();
    ASSERT_NE(allocator, nullptr);
    const size_t before = allocator->GetLiveCellCount();
    const std::vector<uint8_t> pixel(4, 9);
    std::vector<TextureID> ids;
    for (int i = 0; i < 300; ++i)
    {
        ids.push_back(device.CreateTextureID());
        device.UploadTexture2D(ids.back(), kTexDim2D, pixel.data(), 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    }
    EXPECT_EQ(allocator->GetLiveCellCount(), before + 300);
    for (TextureID id : ids)
        device.DeleteTexture(id);
    EXPECT_EQ(allocator->GetLiveCellCount(), before);
}
} // namespace
} // namespace metal

// Textures on the Metal device over the stand-in: what an upload creates and writes, the sampler
// states a texture's settings make, and the bindings a draw sees, also on a pass opened after the
// textures were set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <numeric>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestQuad.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace metal
{
namespace
{
// These are the stage values SetTextures takes, not indices into a recorded draw: there the vertex
// stage is found at 0 and the fragment stage at 1.
const int kVertexStageForTextures = 1;
const int kFragmentStageForTextures = 2;

class MetalTextureTest : public testing::Test
{
protected:
    MetalTextureTest() : m_Shell(&m_Gpu, 64, 64), m_SavedCaps(GetGraphicsCaps())
    {
        SetMetalShell(&m_Shell);
        m_Device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
        m_MapSizeBefore = TextureIdMap::GetSize();
    }
    // The device may already be gone here, hence the null check. The shell pointer is cleared
    // before m_Shell dies, and the caps are put back because tests in this file switch format
    // support off.
    ~MetalTextureTest() override
    {
        if (m_Device != nullptr)
            TAVLO_DELETE(m_Device, kMemGfxDevice);
        m_Gpu.WaitForIdle();
        SetMetalShell(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    GfxDeviceMetal& Device() { return *m_Device; }
    TextureID NewID() { return Device().CreateTextureID(); }
    // The destroyed device leaves no texture, sampler or map entry of its own.
    void ExpectNothingLiveAfterDestruction()
    {
        // Destroying the device comes first, since what is tested is its own cleanup: several
        // tests leave their textures undeleted on purpose. The counts are compared with zero, so a
        // texture a test created itself must have been released by then.
        TAVLO_DELETE(m_Device, kMemGfxDevice);
        // Keeps the fixture's destructor from deleting the device a second time. Device() must not
        // be used after this.
        m_Device = nullptr;
        EXPECT_EQ(m_Gpu.LiveTextures(), 0);
        EXPECT_EQ(m_Gpu.LiveSamplers(), 0);
        EXPECT_EQ(TextureIdMap::GetSize(), m_MapSizeBefore);
    }

    // Declared first, so the runtime is up before the other members are built and goes down after
    // them.
    RuntimeStartupScope m_Runtime;
    StandInMetal m_Gpu;
    StandInShell m_Shell;
    GraphicsCaps m_SavedCaps;
    GfxDeviceMetal* m_Device = nullptr;
    // The map is shared by the whole process and may hold other entries, so the final check
    // compares against this number and not against zero.
    size_t m_MapSizeBefore = 0;
};

// Bytes run 0, 1, 2 up to 255 and start again at 0, so a byte's value gives its offset modulo 256.
// Tests use this to tell which part of the data an upload was taken from.
std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t(0));
    return bytes;
}

TEST_F(MetalTextureTest, UploadsCreateTheTextureOfTheirDimensionAndWriteEveryLevelSliceAndLayer)
{
    enum Kind
    {
        k2D,
        kCube,
        k3D,
        k2DArray,
        kCubeArray
    };
    struct Case
    {
        const char* name;
        Kind kind;
        // depthOrSlices is the depth of a 3D texture, the layer count of a 2D array and the face
        // count of a cube array. A mips value of 0 stands for a single level, as in the BGRA32
        // row.
        int format, colorSpace, width, height, depthOrSlices, mips;
        int pixelFormat;
        uint8_t type;
        // Counted in cubes for a cube array: 12 faces make an array length of 2. A plain cube has
        // 1.
        int arrayLength;
        // One call per level of each slice, and for 3D one per layer: depth 4 with 3 levels takes
        // 4 + 2 + 1 = 7.
        int uploads; // replaceRegion: calls
        int lastLevel, lastSlice, lastZ;
        // Measured after conversion, so RGB24 at width 4 has rows of 4 * 4 = 16 bytes and not 12.
        // For DXT1 a row is a row of blocks: 8 pixels are 2 blocks of 8 bytes, again 16.
        size_t rowBytes0; // of the first upload, in the upload format
    };
    const Case kCases[] = {
        {"RGBA32 linear, 2 levels", k2D, kTexFormatRGBA32, 0, 8, 4, 1, 2, 70, kTextureType2D, 1, 2, 1, 0, 0, 32},
        {"RGBA32 sRGB", k2D, kTexFormatRGBA32, 1, 4, 4, 1, 1, 71, kTextureType2D, 1, 1, 0, 0, 0, 16},
        {"ARGB4444 stays linear in sRGB", k2D, kTexFormatARGB4444, 1, 4, 4, 1, 1, 70, kTextureType2D, 1, 1, 0, 0, 0,
         16},
        {"RGB24 sRGB", k2D, kTexFormatRGB24, 1, 4, 2, 1, 1, 71, kTextureType2D, 1, 1, 0, 0, 0, 16},
        {"DXT1 8x8, 2 levels", k2D, kTexFormatDXT1, 0, 8, 8, 1, 2, 130, kTextureType2D, 1, 2, 1, 0, 0, 16},
        {"BGRA32 sRGB", k2D, kTexFormatBGRA32, 1, 2, 2, 1, 0, 81, kTextureType2D, 1, 1, 0, 0, 0, 8},
        {"cube", kCube, kTexFormatRGBA32, 0, 4, 4, 1, 1, 70, kTextureTypeCube, 1, 6, 0, 5, 0, 16},
        {"3D of depth 4, 3 levels", k3D, kTexFormatRHalf, 0, 4, 4, 4, 3, 25, kTextureType3D, 1, 7, 2, 0, 0, 8},
        {"2D array of 3", k2DArray, kTexFormatRFloat, 0, 4, 4, 3, 1, 55, kTextureType2DArray, 3, 3, 0, 2, 0, 16},
        {"cube array of 12 faces", kCubeArray, kTexFormatAlpha8, 0, 4, 4, 12, 1, 1, kTextureTypeCubeArray, 2, 12, 0, 11,
         0, 4},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const size_t uploadsBefore = m_Gpu.Uploads().size();
        const TextureID id = NewID();
        const int mips = std::max(c.mips, 1);
        // Becomes the size in bytes of one slice with its mip levels, in the source format. For
        // 8x4 RGBA32 with 2 levels it is 8 * 4 * 4 + 4 * 2 * 4 = 160. A side stops at 1 when
        // halving would reach 0, and for a 3D texture the number of layers halves along with the
        // sides.
        size_t chain = 0;
        for (int mip = 0; mip < mips; ++mip)
            chain += size_t(CalculateImageSize(std::max(c.width >> mip, 1), std::max(c.height >> mip, 1),
                                               TextureFormat(c.format))) *
                     size_t(c.kind == k3D ? std::max(c.depthOrSlices >> mip, 1) : 1);
        // A 3D texture counts as one slice, because its layers are already part of the chain size.
        const int slices = c.kind == kCube ? 6 : c.kind == k2DArray || c.kind == kCubeArray ? c.depthOrSlices : 1;
        // Exactly as many bytes as the texture needs, so a size computed too large by the device
        // would be refused as short data.
        const std::vector<uint8_t> data = Counting(chain * size_t(slices));
        // The cube and array calls take the size of one slice's chain beside the data, which tells
        // the device where the next slice begins. The 2D and 3D calls have a single slice and pass
        // just the total.
        switch (c.kind)
        {
        case k2D:
            Device().UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), c.width, c.height, c.format, c.mips,
                                     0, 0, c.colorSpace);
            break;
        case kCube:
            Device().UploadTextureCube(id, data.data(), int(data.size()), int(chain), c.width, c.format, c.mips, 0,
                                       c.colorSpace);
            break;
        case k3D:
            Device().UploadTexture3D(id, data.data(), int(data.size()), c.width, c.height, c.depthOrSlices, c.format,
                                     c.mips, 0);
            break;
        case k2DArray:
            Device().UploadTexture2DArray(id, data.data(), chain, c.width, c.height, c.depthOrSlices, c.format, c.mips,
                                          0, c.colorSpace);
            break;
        case kCubeArray:
            Device().UploadTextureCubeArray(id, data.data(), chain, c.width, c.depthOrSlices, c.format, c.mips, 0,
                                            c.colorSpace);
            break;
        }
        const TextureHandle texture = reinterpret_cast<TextureHandle>(Device().GetNativeTexturePointer(id));
        ASSERT_NE(texture, nullptr);
        const TextureDescriptor descriptor = m_Gpu.TextureOf(texture);
        EXPECT_EQ(descriptor.pixelFormat, c.pixelFormat);
        EXPECT_EQ(descriptor.textureType, c.type);
        EXPECT_EQ(descriptor.arrayLength, c.arrayLength);
        EXPECT_EQ(descriptor.mipmapLevelCount, mips);
        EXPECT_EQ(descriptor.depth, c.kind == k3D ? c.depthOrSlices : 1);
        EXPECT_EQ(descriptor.resourceOptions, kResourceStorageModeManaged);
        EXPECT_EQ(descriptor.usage, kTextureUsageShaderRead);
        const std::vector<StandInMetal::Upload> uploads = m_Gpu.Uploads();
        // Fatal, because the checks below index into the new uploads, up to the fourth one for the
        // 3D row.
        ASSERT_EQ(uploads.size() - uploadsBefore, size_t(c.uploads));
        EXPECT_EQ(uploads[uploadsBefore].bytesPerRow, c.rowBytes0);
        const StandInMetal::Upload& last = uploads.back();
        EXPECT_EQ(last.level, c.lastLevel);
        EXPECT_EQ(last.slice, c.lastSlice);
        // Each slice starts its own stretch of the data.
        if (slices > 1 && c.format == kTexFormatRGBA32)
        {
            // Limited to RGBA32, whose bytes go through unconverted; in this table that is the
            // cube. Its chain is 64 bytes, so the last face starts at 64 * 5 = 320, where Counting
            // put 320 - 256 = 64. A device that sent the first face again would show 0.
            EXPECT_EQ(last.bytes[0], data[chain * size_t(slices - 1)]);
        }
        if (c.kind == k3D)
        {
            // Level 0 has four layers and they are sent in order, so the fourth upload is layer 3.
            EXPECT_EQ(uploads[uploadsBefore + 3].region.z, 3); // level 0's fourth layer
        }
    }
    ExpectNothingLiveAfterDestruction();
}

TEST_F(MetalTextureTest, LayoutsMetalLacksAreConvertedToRGBA)
{
    // RGB24 2x1: (1, 2, 3), (4, 5, 6) becomes RGBA with opaque alpha.
    const TextureID id = NewID();
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    Device().UploadTexture2D(id, kTexDim2D, rgb, 6, 2, 1, kTexFormatRGB24, 1, 0, 0, 0);
    std::vector<StandInMetal::Upload> uploads = m_Gpu.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].bytes, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

    // A sub-rectangle goes in unconverted, rows of the format's own size.
    const uint8_t rgba[8] = {9, 9, 9, 9, 8, 8, 8, 8};
    // Writes one pixel at x = 1 of level 0. The rectangle is one pixel wide, so a row is 4 bytes
    // even though 8 bytes are passed in.
    Device().UploadTextureSubData2D(id, rgba, 8, 0, 1, 0, 1, 1, kTexFormatRGBA32, 0);
    uploads = m_Gpu.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].region.x, 1);
    EXPECT_EQ(uploads[1].bytesPerRow, 4u);
    // An identifier without texture takes nothing.
    Device().UploadTextureSubData2D(NewID(), rgba, 8, 0, 0, 0, 1, 1, kTexFormatRGBA32, 0);
    EXPECT_EQ(m_Gpu.Uploads().size(), 2u);
    ExpectNothingLiveAfterDestruction();
}

TEST_F(MetalTextureTest, CompressedFormatsTheDeviceCannotSampleAreDecodedToPlainPixels)
{
    // One DXT1 block: colour 0 pure red (565), colour 1 pure blue, every index 1 (colour 1) but the
    // first pixel's (0).
    const uint8_t redBlueBlock[8] = {0x00, 0xF8, 0x1F, 0x00, 0x54, 0x55, 0x55, 0x55};
    struct Case
    {
        const char* name;
        int format, colorSpace;
        bool rgbaHalf;
        int pixelFormat;
        // The width of a decoded pixel: 8 bytes when the output is half floats, 4 when it is plain
        // RGBA. It sets the expected row length and upload size.
        size_t bytesPerPixel;
        const char* warning;
    } kCases[] = {
        {"DXT1 linear", kTexFormatDXT1, 0, false, 70, 4, "WARNING: DXT texture format is not supported"},
        {"DXT1 sRGB", kTexFormatDXT1, kTexColorSpaceSRGB, false, 71, 4, "WARNING: DXT texture format"},
        {"BC6H to half", kTexFormatBC6H, 0, true, 115, 8, "WARNING: BC6H/BC7 texture format"},
        {"BC6H without half", kTexFormatBC6H, 0, false, 70, 4, "WARNING: BC6H/BC7 texture format"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Support is switched off after the device was created, so the upload has to consult the
        // caps when it runs. The fixture's destructor restores them.
        GetGraphicsCaps().supportsTextureFormat[c.format] = false;
        // Decides which layout BC6H is decoded to: half floats if the device can sample them,
        // otherwise bytes.
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf] = c.rgbaHalf;
        // 8x8 with two levels: four blocks, then one.
        std::vector<uint8_t> data;
        // 8x8 pixels are four 4x4 blocks and the 4x4 level is one more, so 5 blocks of 8 bytes
        // make 40 bytes. BC6H blocks are twice as large, which gives 80.
        for (int block = 0; block < 5; ++block)
            data.insert(data.end(), redBlueBlock, redBlueBlock + 8);
        if (c.format == kTexFormatBC6H)
            data = Counting(5 * 16); // 16-byte blocks
        // A new capture per row, so a warning logged for an earlier row cannot satisfy the check.
        LogCapture log;
        const size_t before = m_Gpu.Uploads().size();
        const TextureID id = NewID();
        Device().UploadTexture2D(id, kTexDim2D, data.data(), int(data.size()), 8, 8, c.format, 2, 0, 0, c.colorSpace);
        const intptr_t texture = Device().GetNativeTexturePointer(id);
        ASSERT_NE(texture, 0);
        EXPECT_EQ(m_Gpu.TextureOf(reinterpret_cast<TextureHandle>(texture)).pixelFormat, c.pixelFormat);
        EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        const std::vector<StandInMetal::Upload> uploads = m_Gpu.Uploads();
        ASSERT_EQ(uploads.size(), before + 2);
        for (int level = 0; level < 2; ++level)
        {
            const StandInMetal::Upload& upload = uploads[before + size_t(level)];
            const size_t side = size_t(8 >> level);
            // At level 0 that is 8 * 4 = 32 bytes for plain pixels and 8 * 8 = 64 for half floats.
            // Decoded data has rows of pixels, no longer rows of blocks.
            EXPECT_EQ(upload.bytesPerRow, side * c.bytesPerPixel);
            ASSERT_EQ(upload.bytes.size(), side * side * c.bytesPerPixel);
            if (c.format == kTexFormatDXT1)
            {
                // Each block's first pixel red, its second blue, all opaque.
                EXPECT_EQ(std::vector<uint8_t>(upload.bytes.begin(), upload.bytes.begin() + 8),
                          (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
                if (level == 0)
                {
                    // Bytes 16 to 19 are the fifth pixel of the first row, where the second block
                    // begins. Finding red there shows that decoded blocks are laid side by side
                    // and not one after the other.
                    EXPECT_EQ(std::vector<uint8_t>(upload.bytes.begin() + 16, upload.bytes.begin() + 20),
                              (std::vector<uint8_t>{255, 0, 0, 255}));
                }
            }
            else
            {
                // The engine's decoder into the chosen layout (half floats or bytes).
                std::vector<uint8_t> expected(side * side * c.bytesPerPixel);
                // The expected pixels come from the engine's own decoder, so this checks the
                // device's choice of layout and data offset, not the decoder. Level 1 starts after
                // the four blocks of level 0, at 4 * 16 = 64 bytes.
                ASSERT_TRUE(DecompressNativeTextureFormatExactly(
                    kTexFormatBC6H, c.rgbaHalf ? kTexFormatRGBAHalf : kTexFormatRGBA32, int(side), int(side),
                    reinterpret_cast<const uint32_t*>(data.data() + (level == 0 ? 0 : 64)), expected.data()));
                EXPECT_EQ(upload.bytes, expected);
            }
        }
        Device().DeleteTexture(id);
    }
    // A format without a decoder is refused, not sent as undecoded bytes.
    LogCapture log;
    // One 4x4 block is 8 bytes, so the data is long enough and the refusal can only be about the
    // format.
    const std::vector<uint8_t> etc(8, 0);
    const TextureID id = NewID();
    Device().UploadTexture2D(id, kTexDim2D, etc.data(), 8, 4, 4, kTexFormatETC_RGB4, 1, 0, 0, 0);
    EXPECT_EQ(Device().GetNativeTexturePointer(id), 0);
    EXPECT_NE(log.Text().find("texture format 34 cannot be sampled"), std::string::npos) << log.Text();
    ExpectNothingLiveAfterDestruction();
}

TEST_F(MetalTextureTest, TheDummyTextureIsSharedSampledBilinearClampedAndReleasedWithTheDevice)
{
    const TextureID ids[2] = {NewID(), NewID()};
    for (TextureID id : ids)
        Device().GetTextures().RegisterDummyTexture2D(id);
    // Asked for after both registrations; the two identifiers must lead to this one texture
    // instead of to a copy each.
    const TextureHandle dummy = Device().GetTextures().GetDummyTexture2D();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(Device().GetNativeTexturePointer(ids[0]), reinterpret_cast<intptr_t>(dummy));
    EXPECT_EQ(Device().GetNativeTexturePointer(ids[1]), reinterpret_cast<intptr_t>(dummy));
    const TextureDescriptor descriptor = m_Gpu.TextureOf(dummy);
    EXPECT_EQ(descriptor.width, 4);
    EXPECT_EQ(descriptor.height, 4);
    EXPECT_EQ(descriptor.pixelFormat, 70);
    EXPECT_EQ(descriptor.mipmapLevelCount, 1);
    // The record ties an identifier to its texture and sampler settings. It is read here, before
    // the identifier is deleted.
    const TexturesMetal::Record* record = Device().GetTextures().GetRecord(ids[0]);
    ASSERT_NE(record, nullptr);
    const SamplerDescriptor sampler = m_Gpu.SamplerOf(Device().GetTextures().GetSampler(record->sampler));
    EXPECT_EQ(sampler.minFilter, 1);
    EXPECT_EQ(sampler.mipFilter, 1);
    EXPECT_EQ(sampler.sAddressMode, 0);
    EXPECT_EQ(sampler.maxAnisotropy, 1);
    EXPECT_EQ(record->sampler.flags, 0);
    // Deleting one identifier leaves the shared texture to the other.
    Device().DeleteTexture(ids[0]);
    EXPECT_EQ(Device().GetNativeTexturePointer(ids[1]), reinterpret_cast<intptr_t>(dummy));
    // The device is still alive and the second identifier still in use, so the shared texture must
    // keep a reference after the first one goes.
    EXPECT_GT(m_Gpu.ReferencesOf(dummy), 0);
    ExpectNothingLiveAfterDestruction();
}

TEST_F(MetalTextureTest, ReuploadsKeepTheirTextureOnlyForTheSameLayoutAndShortDataIsRefused)
{
    // A larger re-upload once wrote into the old, smaller texture: outside it.
    const TextureID id = NewID();
    const std::vector<uint8_t> small = Counting(4 * 4 * 4);
    const std::vector<uint8_t> large = Counting(8 * 8 * 4);
    Device().UploadTexture2D(id, kTexDim2D, small.data(), int(small.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    const intptr_t first = Device().GetNativeTexturePointer(id);
    // The same size, format and level count again: the texture is written in place and its native
    // pointer stays valid for whoever holds it.
    Device().UploadTexture2D(id, kTexDim2D, small.data(), int(small.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(Device().GetNativeTexturePointer(id), first);
    Device().UploadTexture2D(id, kTexDim2D, large.data(), int(large.size()), 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    const intptr_t second = Device().GetNativeTexturePointer(id);
    EXPECT_NE(second, first);
    EXPECT_EQ(m_Gpu.TextureOf(reinterpret_cast<TextureHandle>(second)).width, 8);
    // The 4x4 texture must have been released when the 8x8 one took its place, or there would be
    // two.
    EXPECT_EQ(m_Gpu.LiveTextures(), 1);

    struct Case
    {
        const char* name;
        int format, width, height, mips, dataSize;
        const char* text;
    } kCases[] = {
        {"a level short", kTexFormatRGBA32, 4, 4, 3, 4 * 4 * 4 + 2 * 2 * 4, "do not hold its 4x4x1 texels in 3 levels"},
        {"no bytes", kTexFormatRGBA32, 4, 4, 1, 0, "do not hold"},
        {"a format Metal cannot sample", kTexFormatETC_RGB4, 4, 4, 1, 64, "texture format 34 cannot be sampled"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const size_t uploadsBefore = m_Gpu.Uploads().size();
        const TextureID other = NewID();
        // At least one byte, because an empty vector's data() may be null. The row without bytes
        // then tests the size of 0 and not a null pointer.
        const std::vector<uint8_t> data = Counting(size_t(std::max(c.dataSize, 1)));
        Device().UploadTexture2D(other, kTexDim2D, data.data(), c.dataSize, c.width, c.height, c.format, c.mips, 0, 0,
                                 0);
        EXPECT_EQ(Device().GetNativeTexturePointer(other), 0);
        // Refused data must be caught before the first write: the levels that would still fit are
        // not sent either.
        EXPECT_EQ(m_Gpu.Uploads().size(), uploadsBefore);
        // One message per refusal, so a failed upload does not fill the log.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_NE(log.Text().find(c.text), std::string::npos) << log.Text();
    }
    // Metal making no texture leaves the identifier without one.
    m_Gpu.m_RefuseTextures = true;
    const TextureID refused = NewID();
    Device().UploadTexture2D(refused, kTexDim2D, small.data(), int(small.size()), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(Device().GetNativeTexturePointer(refused), 0);
    // The failed upload must not leave an entry in the map, as that would make the identifier look
    // like it had a texture.
    EXPECT_FALSE(TextureIdMap::Contains(refused));
    m_Gpu.m_RefuseTextures = false;

    Device().DeleteTexture(id);
    EXPECT_EQ(Device().GetNativeTexturePointer(id), 0);
    EXPECT_EQ(m_Gpu.LiveTextures(), 0);
    ExpectNothingLiveAfterDestruction();
}

TEST_F(MetalTextureTest, SamplerStatesFollowTheTexturesSettingsAndAreShared)
{
    struct Case
    {
        // Anisotropy is kept between 1 and 16: the rows ask for 0 and 32 and expect 1 and 16.
        // Filters 1 and 2 share the same min and mag filter and differ in the mip filter.
        int filter, wrap, aniso;
        bool mips;
        uint8_t minMag, mip;
        int maxAnisotropy;
        uint8_t address;
        const char* label;
    } kCases[] = {
        {0, 0, 0, false, 0, 1, 1, 2, "Sampler_flt0_wrap0"},
        {1, 1, 1, true, 1, 1, 1, 0, "Sampler_flt1_wrap1"},
        {2, 0, 32, true, 1, 2, 16, 2, "Sampler_flt2_wrap0"},
    };
    const uint8_t pixel[4] = {1, 2, 3, 4};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        // Counted before the row's two textures exist, so the check below shows that together they
        // added a single state.
        const size_t samplersBefore = Device().GetTextures().GetSamplerCount();
        TextureID ids[2] = {NewID(), NewID()};
        for (TextureID id : ids)
        {
            Device().UploadTexture2D(id, kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
            // The settings come after the upload, because an identifier without a texture has no
            // record to keep them in.
            Device().SetTextureParams(id, kTexDim2D, c.filter, c.wrap, c.aniso, 0.0f, c.mips, 0, 0);
        }
        const TexturesMetal::Record* records[2] = {Device().GetTextures().GetRecord(ids[0]),
                                                   Device().GetTextures().GetRecord(ids[1])};
        ASSERT_TRUE(records[0] != nullptr && records[1] != nullptr);
        const SamplerHandle sampler = Device().GetTextures().GetSampler(records[0]->sampler);
        // Sampler states are found by their settings and not by identifier, so many textures with
        // equal settings cost one Metal object.
        EXPECT_EQ(Device().GetTextures().GetSampler(records[1]->sampler), sampler); // one state for equal settings
        EXPECT_EQ(Device().GetTextures().GetSamplerCount(), samplersBefore + 1);
        const SamplerDescriptor descriptor = m_Gpu.SamplerOf(sampler);
        EXPECT_EQ(descriptor.minFilter, c.minMag);
        EXPECT_EQ(descriptor.magFilter, c.minMag);
        EXPECT_EQ(descriptor.mipFilter, c.mip);
        EXPECT_EQ(descriptor.maxAnisotropy, c.maxAnisotropy);
        EXPECT_EQ(descriptor.sAddressMode, c.address);
        EXPECT_EQ(descriptor.tAddressMode, c.address);
        EXPECT_EQ(descriptor.rAddressMode, c.address);
        EXPECT_STREQ(descriptor.label.c_str(), c.label);
        // The flag follows the setting passed in: the texture itself has just one level in every
        // row.
        EXPECT_EQ(records[0]->sampler.flags, c.mips ? 1 : 0);
    }
    // Settings of an identifier without texture change nothing.
    Device().SetTextureParams(NewID(), kTexDim2D, 2, 1, 4, 0.0f, true, 0, 0);
    ExpectNothingLiveAfterDestruction();
}

TEST_F(MetalTextureTest, DrawsSeeTheirTexturesAndSamplersAlsoOnAPassOpenedLater)
{
    const uint8_t pixels[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const TextureID ids[2] = {NewID(), NewID()};
    for (int i = 0; i < 2; ++i)
    {
        Device().UploadTexture2D(ids[i], kTexDim2D, pixels[i], 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
        // The loop index is also the filter, so the two textures get different sampler states and
        // a mixed-up binding would be noticed.
        Device().SetTextureParams(ids[i], kTexDim2D, i, 0, 0, 0.0f, false, 0, 0);
    }
    // A native texture a plug-in registers binds like one uploaded here.
    const TextureID native = NewID();
    TextureDescriptor nativeDescriptor;
    nativeDescriptor.pixelFormat = 70;
    const TextureHandle nativeTexture = m_Gpu.NewTexture(nativeDescriptor);
    Device().RegisterNativeTexture(native, reinterpret_cast<intptr_t>(nativeTexture), kTexDim2D);
    m_Gpu.ReleaseTexture(nativeTexture); // the device holds its own reference

    ChannelAssigns channels;
    channels.Bind(0, 0);
    {
        // The block ends the quad's life before the device is destroyed at the end of the test.
        MetalTestQuad quad(Device());
        for (int frame = 0; frame < 2; ++frame)
        {
            Device().BeginFrame();
            const float black[4] = {0, 0, 0, 1};
            Device().Clear(3, black, 1.0f, 0);
            // Only the first frame sets textures. The second draws with what the device remembers,
            // which shows that bindings are applied again to a new encoder.
            if (frame == 0)
            {
                // Opens the pass before the textures are set, so in this frame they reach an
                // encoder that already exists. The second frame takes the other path.
                Device().PrepareRenderTargetIfNeeded();
                // The entries are texture slot, sampler slot and identifier. The second uses
                // sampler slot 5 for texture slot 3, so that the two kinds of slot can be told
                // apart in the recorded draw.
                const GfxTextureParam fragment[3] = {{0, 0, ids[0].m_ID}, {3, 5, ids[1].m_ID}, {4, 4, 999999}};
                Device().SetTextures(kFragmentStageForTextures, 3, fragment);
                const GfxTextureParam vertex[1] = {{1, 1, native.m_ID}};
                Device().SetTextures(kVertexStageForTextures, 1, vertex);
            }
            quad.Draw(channels); // the second frame's pass only has what is pending
            Device().EndFrame();
            Device().PresentFrame();
        }
    }
    m_Gpu.WaitForIdle();
    const std::vector<StandInMetal::Pass> passes = m_Gpu.Passes();
    // One pass per frame: setting textures and drawing must not split a pass.
    ASSERT_EQ(passes.size(), 2u);
    const TextureHandle textures[2] = {reinterpret_cast<TextureHandle>(Device().GetNativeTexturePointer(ids[0])),
                                       reinterpret_cast<TextureHandle>(Device().GetNativeTexturePointer(ids[1]))};
    // Looked up through each identifier's record, the same way the other tests find a texture's
    // state.
    const SamplerHandle samplers[2] = {
        Device().GetTextures().GetSampler(Device().GetTextures().GetRecord(ids[0])->sampler),
        Device().GetTextures().GetSampler(Device().GetTextures().GetRecord(ids[1])->sampler)};
    for (size_t p = 0; p < passes.size(); ++p)
    {
        SCOPED_TRACE(p);
        ASSERT_EQ(passes[p].draws.size(), 1u);
        const StandInMetal::Draw& draw = passes[p].draws[0];
        EXPECT_EQ(draw.textures[1][0], textures[0]);
        EXPECT_EQ(draw.samplers[1][0], samplers[0]);
        EXPECT_EQ(draw.textures[1][3], textures[1]);
        // The binding's own sampler slot when set; a new encoder rebinds at the texture's slot.
        EXPECT_EQ(draw.samplers[1][3], samplers[1]);
        // The separate sampler slot is seen in the first pass alone. Slot 3, checked above, has
        // the sampler in both.
        EXPECT_EQ(draw.samplers[1][5], p == 0 ? samplers[1] : nullptr);
        EXPECT_EQ(draw.textures[1][4], nullptr); // an unknown identifier binds nothing
        EXPECT_EQ(draw.textures[0][1], nativeTexture);
    }
    // The two uploaded textures and the native one, which is still alive through the device's
    // reference alone.
    EXPECT_EQ(m_Gpu.LiveTextures(), 3);
    Device().UnregisterNativeTexture(native);
    // Unregistering gives up that last reference, so the native texture goes while the uploaded
    // ones stay until the device is destroyed.
    EXPECT_EQ(m_Gpu.LiveTextures(), 2);
    ExpectNothingLiveAfterDestruction();
}
} // namespace
} // namespace metal

// Array and volume textures: creation rules, stored records with lying sizes refused before
// anything is allocated from them, pixel round trips per slice and face, volume mips and upload.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/ImageSize.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Writes each array, cube array or volume upload down as one line of text with the byte size it
// was given, and the layer count for arrays, so a test can compare the whole sequence with a list
// of strings. Other device calls fall through to NullGfxDevice.
class StackRecordingDevice : public NullGfxDevice
{
public:
    void UploadTexture2DArray(TextureID, const uint8_t*, size_t imageSize, int, int, int depth, int, int, uint32_t,
                              int) override
    {
        uploads.push_back("2darray " + std::to_string(imageSize) + " x" + std::to_string(depth));
    }
    void UploadTextureCubeArray(TextureID, const uint8_t*, size_t imageSize, int, int count, int, int, uint32_t,
                                int) override
    {
        uploads.push_back("cubearray " + std::to_string(imageSize) + " x" + std::to_string(count));
    }
    void UploadTexture3D(TextureID, const uint8_t* data, int dataSize, int, int, int, int, int, uint32_t) override
    {
        uploads.push_back("3d " + std::to_string(dataSize) + (data != nullptr ? "" : " null"));
    }
    std::vector<std::string> uploads;
};

// A stored array or volume record as any writer might have made it, lies included.
struct StoredStack
{
    enum Kind
    {
        kCubeArray,
        k2DArray,
        k3D
    } kind = k2DArray;
    core::string name = "stack";
    int width = 4, height = 4, depth = 2, format = kTexFormatRGBA32, mipCount = 1;
    uint32_t dataSize = 0;
    TextureSettings settings;
    int colorSpace = 0;
    bool readable = true;
    std::vector<uint8_t> bytes;
    // A value of 0 or more is written as the byte count in place of the true length, so the count
    // can disagree with the bytes that follow.
    int64_t byteCountOverride = -1;
    int version = 2;     // volumes: 1 stores "m_MipMap" in place of "m_MipCount"
    bool mipMap = false; // version 1 only

    // The safe reader matches the root by name; only volume records go through it here.
    static const char* GetTypeString() { return "Texture3D"; }
    // The order, names and alignment have to match what the texture classes read, since the plain
    // reader takes fields by position and the safe reader by name.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        if (kind != kCubeArray)
            transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, kind == kCubeArray ? "m_CubemapCount" : "m_Depth");
        transfer.Transfer(format, "m_Format");
        if (kind == k3D && version <= 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        // In version 1 the field just written is a single-byte bool, so the stream must be brought
        // back to its alignment before the next integer.
        if (kind == k3D)
            transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize");
        transfer.Transfer(settings, "m_TextureSettings");
        if (kind != k3D)
            transfer.Transfer(colorSpace, "m_ColorSpace");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Align();
        // The count and the payload are written apart: with an override of 0xFFFFFFF0 the record
        // claims almost 4 GB while 128 bytes follow.
        uint32_t count = byteCountOverride >= 0 ? uint32_t(byteCountOverride) : uint32_t(bytes.size());
        transfer.TransferTypeless(&count, "image data");
        transfer.TransferTypelessData(uint32_t(bytes.size()), bytes.data());
    }
};

// Builds a record whose sizes agree. With the default 4x4x2 in RGBA32, a 2D array or volume has
// 128 bytes and a cube array 4 * 4 * 4 * 2 * 6 = 768. The pattern changes from one byte to the
// next, so shifted data or an untouched fill would not compare equal.
StoredStack GoodStack(StoredStack::Kind kind)
{
    StoredStack r;
    r.kind = kind;
    size_t size = 0;
    if (kind == StoredStack::k3D)
        size = size_t(CalculateVolumeDataSize(r.width, r.height, r.depth, kTexFormatRGBA32, 1));
    else
        size = size_t(r.width) * size_t(r.height) * 4 * size_t(r.depth) * (kind == StoredStack::kCubeArray ? 6 : 1);
    r.bytes.resize(size);
    for (size_t i = 0; i < size; ++i)
        r.bytes[i] = uint8_t(i * 3 + 1);
    r.dataSize = uint32_t(size);
    return r;
}

// Reads the record into texture; true when the reader stayed within the bytes.
bool ReadStack(Texture& texture, StoredStack& stored)
{
    const std::vector<uint8_t> bytes = WriteStreamed<false>(stored);
    MemoryBlockSource source(bytes);
    StreamedBinaryRead<false> in;
    in.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
    texture.VirtualRedirectTransfer(in);
    return !in.GetCachedReader().HasOutOfBoundsError();
}

// The same through the reader that follows the stored type tree (old versions come this way).
void ReadStackSafe(Texture& texture, StoredStack& stored)
{
    BlockedBytes bytes(WriteStreamed<false>(stored));
    // The tree is made from the same record as the bytes, so the reader can find version 1 fields
    // whose layout differs from the current one.
    const TypeTree tree = StoredLayoutOf(stored);
    SafeBinaryRead in;
    in.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
        .InitRead(bytes.Cacher(), 0, bytes.Length());
    // The object's slot opens the root itself.
    texture.VirtualRedirectTransfer(in);
}

// Each test gets fresh engine state, a recording device and fixed device limits. Textures made
// with New belong to the fixture and stay valid until TearDown.
class ArrayTextures : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        // The caps are process-wide, so they are saved here and put back in TearDown; otherwise
        // the limits below would leak into other tests.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 16384;
        // 2048 slices allow 2048 / 6 = 341 whole cubes, the number the cube array limits below are
        // tested against.
        GetGraphicsCaps().maxTextureArraySlices = 2048;
        GetGraphicsCaps().has2DArrayTexture = true;
        GetGraphicsCaps().hasCubeArrayTexture = true;
        GetGraphicsCaps().has3DTexture = true;
        SetGfxDevice(&m_Device);
        Texture::ResetGlobalSettings();
    }
    void TearDown() override
    {
        // Textures go first: their destructors may still call the device, so it has to be set
        // until they are gone.
        m_Objects.clear();
        Texture::ResetGlobalSettings();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    template<class T>
    T* New()
    {
        m_Objects.push_back(std::make_unique<T>(kMemBaseObject, kCreateObjectFromNonMainThread));
        return static_cast<T*>(m_Objects.back().get());
    }

    StackRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<std::unique_ptr<Texture>> m_Objects;
};

// Each row starts from a good record, and the bad rows then break one thing in it. The three good
// rows guard against a reader that refuses everything; the others must end with no bytes, a width
// of 0 and a logged reason.
TEST_F(ArrayTextures, StoredRecordsWithLyingSizesAreRefused)
{
    // The stored byte count was trusted while image sizes and offsets came from width and mips, so
    // upload and pixel access read past a short buffer; huge sizes were stored unchecked.
    struct Case
    {
        const char* name;
        StoredStack::Kind kind;
        void (*lie)(StoredStack&);
        bool keepsData;
    } cases[] = {
        {"good 2D array", StoredStack::k2DArray, [](StoredStack&) {}, true},
        {"good cube array", StoredStack::kCubeArray, [](StoredStack&) {}, true},
        {"good volume", StoredStack::k3D, [](StoredStack&) {}, true},
        {"2D array n too small", StoredStack::k2DArray,
         [](StoredStack& r) { r.bytes.erase(r.bytes.begin() + long(r.bytes.size() / 2), r.bytes.end()); }, false},
        {"cube array n too small", StoredStack::kCubeArray, [](StoredStack& r) { r.bytes.resize(8); }, false},
        {"volume n too small", StoredStack::k3D,
         [](StoredStack& r) { r.bytes.erase(r.bytes.end() - 4, r.bytes.end()); }, false},
        {"2D array width 70000", StoredStack::k2DArray, [](StoredStack& r) { r.width = 70000; }, false},
        {"volume width 70000", StoredStack::k3D, [](StoredStack& r) { r.width = 70000; }, false},
        {"cube count 342 is past 2048 slices", StoredStack::kCubeArray, [](StoredStack& r) { r.depth = 342; }, false},
        {"2D array mips more than the size has", StoredStack::k2DArray, [](StoredStack& r) { r.mipCount = 9; }, false},
        {"2D array count says 4 GB", StoredStack::k2DArray, [](StoredStack& r) { r.byteCountOverride = 0xFFFFFFF0; },
         false},
        {"negative depth", StoredStack::k3D, [](StoredStack& r) { r.depth = -2; }, false},
        {"invalid format", StoredStack::k2DArray, [](StoredStack& r) { r.format = 9999; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredStack stored = GoodStack(c.kind);
        // The lie comes last, so what GoodStack worked out from the true sizes stays: shortening
        // the bytes of a 2D array leaves dataSize at 128, and width 70000 keeps the bytes of a 4
        // wide image. A depth of 342 cubes means 2052 slices, 4 too many, and 9 mips exceed the 3
        // that 4x4 has.
        c.lie(stored);
        Texture* texture = nullptr;
        if (c.kind == StoredStack::kCubeArray)
            texture = New<CubemapArray>();
        else if (c.kind == StoredStack::k2DArray)
            texture = New<Texture2DArray>();
        else
            texture = New<Texture3D>();
        LogCapture log;
        ReadStack(*texture, stored);
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (auto* cube = dynamic_cast<CubemapArray*>(texture))
            data = cube->GetRawData(), size = cube->GetDataSize();
        else if (auto* array = dynamic_cast<Texture2DArray*>(texture))
            data = array->GetRawData(), size = array->GetDataSize();
        else if (auto* volume = dynamic_cast<Texture3D*>(texture))
            data = volume->GetRawData(), size = volume->GetDataSize();
        if (c.keepsData)
        {
            // Asserted, not expected, because memcmp below needs a valid pointer and an equal
            // size.
            ASSERT_NE(nullptr, data) << log.Text();
            ASSERT_EQ(stored.bytes.size(), size);
            EXPECT_EQ(0, memcmp(stored.bytes.data(), data, size));
        }
        else
        {
            EXPECT_EQ(nullptr, data);
            EXPECT_EQ(0u, size);
            EXPECT_EQ(0, texture->GetDataWidth());
            EXPECT_NE(std::string::npos, log.Text().find("record is corrupt"));
        }
    }
}

// A 4x4x2 volume halves to 2x2x1 and 1x1x1, so the flag stands for 3 levels: (32 + 4 + 1) * 4 =
// 148 bytes. The safe reader is used because it follows the stored version 1 layout.
TEST_F(ArrayTextures, OldVolumeRecordsTakeTheirMipCountFromTheMipFlag)
{
    StoredStack stored = GoodStack(StoredStack::k3D);
    stored.version = 1;
    stored.mipMap = true;
    // dataSize keeps the 128 of a single level, so the empty log expected below also means that
    // this field alone must not get the record refused.
    stored.bytes.resize(size_t(CalculateVolumeDataSize(4, 4, 2, kTexFormatRGBA32, 3)), 7);
    Texture3D* volume = New<Texture3D>();
    LogCapture oldLog;
    ReadStackSafe(*volume, stored);
    EXPECT_EQ("", oldLog.Text());
    EXPECT_EQ(3, volume->GetMipmapCount());
    EXPECT_EQ(stored.bytes.size(), volume->GetDataSize());
    // Without the flag the same bytes are too many for one level and are refused.
    stored.mipMap = false;
    Texture3D* flat = New<Texture3D>();
    LogCapture log;
    ReadStackSafe(*flat, stored);
    EXPECT_EQ(nullptr, flat->GetRawData());
}

// A refused call must leave size, layer count and buffer in step with each other, so they are
// compared with the values of the earlier successful call.
TEST_F(ArrayTextures, RefusedInitTextureKeepsTheTextureAsItWas)
{
    // The new sizes were stored before the 2 GB test, so a refused request left sizes that did not
    // match the buffer still held.
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(8, 8, 2, kTexFormatRGBA32, false));
    LogCapture log;
    // 16384 * 16384 * 16 bytes is 4 GB for a slice and 8 GB for both. Each dimension alone is
    // within the limits set in SetUp, so the total size is what gets refused.
    EXPECT_FALSE(array->InitTexture(16384, 16384, 2, kTexFormatRGBAFloat, false));
    EXPECT_NE(std::string::npos, log.Text().find("Texture2DArray is too large; only support up to 2GB sizes"));
    EXPECT_EQ(8, array->GetDataWidth());
    EXPECT_EQ(2, array->GetTextureLayerCount());
    EXPECT_EQ(8u * 8 * 4 * 2, array->GetDataSize());

    CubemapArray* cube = New<CubemapArray>();
    ASSERT_TRUE(cube->InitTexture(4, 4, 1, kTexFormatRGBA32, false));
    // 100 cubes are 600 slices, below the 2048 allowed, so here too the bytes are the reason.
    EXPECT_FALSE(cube->InitTexture(16384, 16384, 100, kTexFormatRGBAFloat, false));
    EXPECT_EQ(4, cube->GetDataWidth());
    EXPECT_EQ(6, cube->GetTextureLayerCount());
}

TEST_F(ArrayTextures, InitTextureRulesAndFillBytes)
{
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        const char* message;
    } volumeCases[] = {
        {6, 4, 4, kTexFormatRGBA32, "Texture3D has non-power of two size (6x4x4)"},
        {4, 4, 4, kTexFormatDXT5, "Texture3D does not support compressed formats (format 12)"},
        {4096, 4, 4, kTexFormatRGBA32,
         "Texture3D has out of range width / height / depth (4096x4x4, max allowed 2048)"},
    };
    // 4096 is within maxTextureSize, so the third row shows that volumes have a lower limit of
    // their own.
    for (const Case& c : volumeCases)
    {
        Texture3D* volume = New<Texture3D>();
        LogCapture log;
        EXPECT_FALSE(volume->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_NE(std::string::npos, log.Text().find(c.message)) << log.Text();
    }
    Texture3D* volume = New<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    EXPECT_EQ(32u, volume->GetDataSize());
    EXPECT_EQ(0xCD, volume->GetRawData()[31]);
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, 3, kTexFormatRGBA32, true));
    EXPECT_EQ(2, array->GetMipmapCount());
    // Mips are packed inside each slice: 16 bytes for 2x2 and 4 for 1x1, three times, 60 in all.
    // The first byte is expected to be 0xFF, where the new volume above holds 0xCD.
    EXPECT_EQ(uint32_t((16 + 4) * 3), array->GetDataSize());
    EXPECT_EQ(0xFF, array->GetRawData()[0]);
    CubemapArray* cube = New<CubemapArray>();
    LogCapture log;
    // 342 is the first count that does not fit: 342 * 6 = 2052 slices.
    EXPECT_FALSE(cube->InitTexture(4, 4, 342, kTexFormatRGBA32, false));
    EXPECT_NE(std::string::npos,
              log.Text().find("TextureCubeArray has out of range cubemap count (got 342 max supported 341)"));
}

// Everything is written before anything is read back, so a slice or face stored at the wrong
// offset overwrites a neighbour and shows up as a wrong red value.
TEST_F(ArrayTextures, PixelsRoundTripPerSliceAndFace)
{
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 2, 3, kTexFormatRGBA32, true));
    CubemapArray* cube = New<CubemapArray>();
    ASSERT_TRUE(cube->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    for (int slice = 0; slice < 3; ++slice)
    {
        std::vector<ColorRGBA32> colors(8, ColorRGBA32(uint8_t(slice * 50), 1, 2, 3));
        array->SetPixels32(8, colors.data(), slice, 0);
    }
    for (int element = 0; element < 2; ++element)
        for (int face = 0; face < 6; ++face)
        {
            // Reds run from 0 to 5 for the first cube and 100 to 105 for the second, so no two of
            // the 12 faces look alike.
            std::vector<ColorRGBA32> colors(4, ColorRGBA32(uint8_t(element * 100 + face), 9, 9, 9));
            cube->SetPixels32(4, colors.data(), CubemapFace(face), element, 0);
        }
    for (int slice = 0; slice < 3; ++slice)
    {
        std::vector<ColorRGBA32> out(8);
        ASSERT_TRUE(array->GetPixels32(8, out.data(), slice, 0));
        EXPECT_EQ(uint8_t(slice * 50), out[7].r) << slice;
    }
    for (int element = 0; element < 2; ++element)
        for (int face = 0; face < 6; ++face)
        {
            std::vector<ColorRGBA32> out(4);
            ASSERT_TRUE(cube->GetPixels32(4, out.data(), CubemapFace(face), element, 0));
            EXPECT_EQ(uint8_t(element * 100 + face), out[3].r) << element << " " << face;
        }
    // Refusals: a face tested unsigned, an element past the count, a short buffer, a mip past the chain.
    LogCapture log;
    std::vector<ColorRGBA32> out(8);
    EXPECT_FALSE(cube->GetPixels32(4, out.data(), CubemapFace(-1), 0, 0));
    EXPECT_FALSE(cube->GetPixels32(4, out.data(), kCubeFacePX, 2, 0));
    // The vector has room for 8 pixels throughout; the count argument alone is under test, so 7 is
    // refused although the memory would suffice.
    EXPECT_FALSE(array->GetPixels32(7, out.data(), 0, 0));
    // 4x2 has the levels 4x2, 2x1 and 1x1, numbered 0 to 2.
    EXPECT_FALSE(array->GetPixels32(8, out.data(), 0, 3));
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("Invalid CubemapArray face -1"));
    EXPECT_NE(std::string::npos, text.find("Invalid CubemapArray array element (has 2 elements, got index 2)"));
    EXPECT_NE(std::string::npos,
              text.find("GetPixels32 called with insufficient pixel buffer size (7), must be at least 4x2"));
    EXPECT_NE(std::string::npos, text.find("Invalid Texture2DArray mip level (has 3 mips, got mip 3)"));
}

// Depth is halved along with width and height: 2x2x4 shrinks to 1x1x2 and then 1x1x1, which makes
// 3 levels.
TEST_F(ArrayTextures, VolumeMipsAverageSlicePairs)
{
    Texture3D* volume = New<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 4, kTexFormatRGBA32, true));
    ASSERT_EQ(3, volume->GetMipmapCount());
    std::vector<ColorRGBA32> level0(16);
    // Slice s holds red 40 s; level 1 slice t is the mean of slices 2t and 2t + 1.
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 4; ++i)
            level0[size_t(s * 4 + i)] = ColorRGBA32(uint8_t(40 * s), 0, 0, 255);
    volume->SetPixels32(16, level0.data(), 0);
    volume->RebuildMipMap();
    std::vector<ColorRGBA32> level1(2);
    ASSERT_TRUE(volume->GetPixels32(level1.data(), 1));
    // Slices of 0 and 40 average to 20, and 80 and 120 to 100; the tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR(20, level1[0].r, 1);
    EXPECT_NEAR(100, level1[1].r, 1);
}

// Sizes are given per layer for arrays and as a whole for volumes: 4 * 4 * 4 = 64 bytes for a
// slice, 2 * 2 * 4 = 16 for a face, and 2 * 2 * 2 * 4 = 32 for the volume. The cube array's count
// is in cubes, not faces.
TEST_F(ArrayTextures, UploadSendsTheWholeStackAndVolumesDropUnreadableCopies)
{
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 3, kTexFormatRGBA32, false));
    array->AwakeFromLoad(AwakeFromLoadMode(4));
    CubemapArray* cube = New<CubemapArray>();
    ASSERT_TRUE(cube->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    cube->UploadTexture();
    Texture3D* volume = New<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    // Set before the upload, because that is when a volume that is not readable gives up its CPU
    // copy.
    volume->SetIsReadable(false);
    volume->UploadTexture();
    const std::vector<std::string> expected = {"2darray 64 x3", "cubearray 16 x2", "3d 32"};
    EXPECT_EQ(expected, m_Device.uploads);
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_NE(nullptr, array->GetRawData());
    EXPECT_EQ(nullptr, volume->GetRawData());
    EXPECT_EQ(Texture::FindTextureByID(cube->GetTextureID()), cube);
}
} // namespace

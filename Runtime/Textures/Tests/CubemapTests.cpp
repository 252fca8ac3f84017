// Cubemaps: initialisation rules, the one cube upload (refused for data that is not six faces),
// mip rebuilding per face, seam smoothing and the source texture list through a stored record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapEdgeFixup.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A null device that keeps its own copy of each cube upload, so a test can look at what was sent
// after the cubemap has let go of its pixels.
class CubeRecordingDevice : public NullGfxDevice
{
public:
    struct CubeUpload
    {
        TextureID id;
        std::vector<uint8_t> bytes;
        // faceSize is the byte size of one face with its whole mip chain, while size is the edge
        // length of level 0 in texels: a mipmapped RGBA32 cube of size 8 gives 340 and 8.
        int faceSize, size, format, mipCount;
        uint32_t flags;
    };
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t flags, int) override
    {
        // The whole range of dataSize bytes is copied here, so a caller that passes a size larger
        // than its buffer makes this line read past it. The last, unnamed argument is not
        // recorded.
        cubeUploads.push_back(
            {texture, std::vector<uint8_t>(data, data + dataSize), faceDataSize, size, format, mipCount, flags});
    }
    std::vector<CubeUpload> cubeUploads;
};

// Runs each test on the recording device with fixed caps. The caps, the current device and the
// texture settings are process-wide, so whatever SetUp changes must be put back in TearDown or
// later tests see it.
class CubemapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        // The copy has to be taken before the two assignments below, or TearDown would restore the
        // test's values.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxTextureSize = 2048;
        GetGraphicsCaps().npot = 2;
        SetGfxDevice(&m_Device);
        Texture::ResetGlobalSettings();
    }
    void TearDown() override
    {
        // The cubes are destroyed first, while the recording device is still current and the
        // runtime is still initialised; left to the fixture's own destructor they would go after
        // both were gone.
        m_Cubes.clear();
        Texture::ResetGlobalSettings();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    // The fixture owns the cube. Growing the vector moves the unique_ptrs and not the cubes, so
    // pointers returned earlier stay valid until TearDown.
    Cubemap* NewCube()
    {
        m_Cubes.push_back(std::make_unique<Cubemap>(kMemBaseObject, kCreateObjectFromNonMainThread));
        return m_Cubes.back().get();
    }
    // A cube whose face i is filled with colour i (RGBA32) on every level.
    Cubemap* FlatCube(int size, bool mips)
    {
        Cubemap* cube = NewCube();
        EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, mips ? Texture2D::kInitWithMipMaps : 0, 6, -1));
        // The six faces lie one after another, each with its full mip chain. For size 8 with mips
        // a face takes 256 + 64 + 16 + 4 = 340 bytes, so face 2 starts at byte 680.
        uint8_t* data = cube->GetRawImageData();
        for (int face = 0; face < 6; ++face)
            for (size_t i = 0; i < cube->GetImageDataSize(); i += 4)
            {
                uint8_t* p = data + cube->GetImageDataSize() * size_t(face) + i;
                // The factors keep the results within a byte and different for each face: face 3
                // is 120, 135, 30 and face 5 is 200, 55, 50. A mix-up of faces therefore shows in
                // any of the three channels.
                p[0] = uint8_t(face * 40);
                p[1] = uint8_t(255 - face * 40);
                p[2] = uint8_t(face * 10);
                p[3] = 255;
            }
        return cube;
    }

    CubeRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::vector<std::unique_ptr<Cubemap>> m_Cubes;
};

TEST_F(CubemapTest, InitTextureNeedsSquarePowerOfTwoFacesAndAlwaysMakesSix)
{
    // The two refused cases each break one rule: 64 x 32 has power of two sides but is not square,
    // and 48 x 48 is square but not a power of two. The accepted ones ask for 1 and 9 images, and
    // both must end up with six. message is read for refused cases only.
    struct Case
    {
        int width, height, imageCount;
        bool ok;
        const char* message;
    } cases[] = {
        {64, 32, 6, false, "Cubemap faces must be square"},
        {48, 48, 6, false, "Texture has non-power of two size"},
        {64, 64, 1, true, nullptr},
        {16, 16, 9, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " images " << c.imageCount);
        // A fresh cube for each case, so that the image count of 0 after a refusal shows that
        // nothing was set up, without leftovers from the case before.
        Cubemap* cube = NewCube();
        LogCapture log;
        EXPECT_EQ(c.ok, cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, c.imageCount, 1));
        if (c.ok)
        {
            EXPECT_EQ(6, cube->GetImageCount());
            // The buffer must really hold six faces and not just report the count; the upload
            // relies on that size.
            EXPECT_EQ(size_t(6) * cube->GetImageDataSize(), cube->GetSharedTextureData()->GetImagesSize());
            EXPECT_EQ(4, cube->GetDimension());
            EXPECT_EQ(6, cube->GetTextureLayerCount());
        }
        else
        {
            EXPECT_TRUE(log.Text().find(c.message) != std::string::npos);
            EXPECT_EQ(0, cube->GetImageCount());
        }
    }
}

TEST_F(CubemapTest, UploadSendsAllSixFacesClampedAndDropsUnreadableCopy)
{
    // With mips, size 8 has the levels 8, 4, 2 and 1, which is where the mip count of 4 below
    // comes from.
    Cubemap* cube = FlatCube(8, true);
    cube->SetIsReadable(false);
    // Copied before the upload, because a cube that is not readable gives up its pixels there and
    // there would be nothing left to compare with.
    const std::vector<uint8_t> expected(cube->GetRawImageData(),
                                        cube->GetRawImageData() + 6 * cube->GetImageDataSize());
    const int imageSize = int(cube->GetImageDataSize());
    cube->UploadTexture();
    ASSERT_EQ(1u, m_Device.cubeUploads.size());
    const CubeRecordingDevice::CubeUpload& upload = m_Device.cubeUploads[0];
    EXPECT_EQ(expected, upload.bytes);
    EXPECT_EQ(imageSize, upload.faceSize);
    EXPECT_EQ(8, upload.size);
    EXPECT_EQ(4, upload.mipCount);
    EXPECT_EQ(1u, upload.flags);
    EXPECT_EQ(1, cube->GetSettings().m_WrapMode);
    EXPECT_TRUE(cube->IsMainTextureOnDevice());
    // The upload also has to register the cube under its texture ID, so that the lookup by ID
    // leads back to this object.
    EXPECT_EQ(cube, Texture::FindTextureByID(cube->GetTextureID()));
    EXPECT_FALSE(cube->HasPixelData());
}

TEST_F(CubemapTest, UploadRefusesDataThatIsNotSixFaces)
{
    // Pixel data of fewer images than six was logged and then read as six images, past the buffer.
    Cubemap* cube = NewCube();
    // The qualified call goes to the base class and so around the cubemap's own rules, which would
    // have turned the 5 into 6. It builds the kind of object that UploadTexture has to refuse.
    ASSERT_TRUE(cube->Texture2D::InitTexture(8, 8, kTexFormatRGBA32, 0, 5, 1));
    LogCapture log;
    cube->UploadTexture();
    // The logged text is the failed condition itself, so rewording that condition in the upload
    // code breaks this line.
    EXPECT_TRUE(log.Text().find("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6") != std::string::npos);
    EXPECT_TRUE(m_Device.cubeUploads.empty());
    EXPECT_FALSE(cube->IsMainTextureOnDevice());

    Cubemap* flat = NewCube();
    // The other half of the condition: the image count is right this time, but 16 x 8 faces are
    // not square.
    ASSERT_TRUE(flat->Texture2D::InitTexture(16, 8, kTexFormatRGBA32, 0, 6, 1));
    flat->UploadTexture();
    EXPECT_TRUE(m_Device.cubeUploads.empty());
}

TEST_F(CubemapTest, UploadCubemapDataChecksTheBufferHoldsSixFaces)
{
    // A 4 x 4 RGBA32 face is 4 * 4 * 4 = 64 bytes, so 384 bytes are exactly enough. The second
    // call below offers 383, the largest size that must still be refused.
    std::vector<uint8_t> bytes(6 * 64, 7);
    EXPECT_TRUE(
        UploadCubemapData(TextureID(), bytes.data(), bytes.size(), 64, 4, 4, 1, kTexFormatRGBA32, 1, 0, m_Device));
    EXPECT_FALSE(
        UploadCubemapData(TextureID(), bytes.data(), bytes.size() - 1, 64, 4, 4, 1, kTexFormatRGBA32, 1, 0, m_Device));
    // One upload after two calls: the refused one must not have reached the device at all.
    ASSERT_EQ(1u, m_Device.cubeUploads.size());
    EXPECT_EQ(6 * 64u, m_Device.cubeUploads[0].bytes.size());
}

TEST_F(CubemapTest, RebuildMipMapPerFaceAndRefusals)
{
    Cubemap* cube = FlatCube(4, true);
    uint8_t* data = cube->GetRawImageData();
    // Level 1 of every face garbage; the rebuild restores each face's own colour.
    const size_t level0 = 4 * 4 * 4;
    // Level 1 follows level 0 inside each face, at byte 64, and takes 2 * 2 * 4 = 16 bytes. The
    // filler 0x11 is 17, which no face has as its red or green, so a face the rebuild skipped
    // would show.
    for (int face = 0; face < 6; ++face)
        memset(data + cube->GetImageDataSize() * size_t(face) + level0, 0x11, 2 * 2 * 4);
    cube->RebuildMipMap();
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* p = cube->GetRawImageData() + cube->GetImageDataSize() * size_t(face) + level0;
        // Only the face's own level 0 can give this value. A rebuild that filtered face 0 and
        // stored the result for the others would give 0 here for face 1 instead of 40.
        EXPECT_EQ(uint8_t(face * 40), p[0]) << face;
        EXPECT_EQ(uint8_t(255 - face * 40), p[1]) << face;
    }

    Cubemap* dxt = NewCube();
    ASSERT_TRUE(dxt->InitTexture(8, 8, kTexFormatDXT5, Texture2D::kInitWithMipMaps, 6, -1));
    // What the compressed buffer holds does not matter; it only has to be the same bytes after the
    // refused rebuild.
    std::vector<uint8_t> before(dxt->GetRawImageData(), dxt->GetRawImageData() + dxt->GetRawImageDataSize());
    LogCapture log;
    dxt->RebuildMipMap();
    EXPECT_TRUE(log.Text().find("Rebuilding mipmaps of compressed textures is not supported") != std::string::npos);
    EXPECT_EQ(before, std::vector<uint8_t>(dxt->GetRawImageData(), dxt->GetRawImageData() + before.size()));
}

TEST_F(CubemapTest, FixupEdgesChangesNothingWithoutMipsOrWidth)
{
    for (const bool mips : {false, true})
    {
        Cubemap* cube = FlatCube(8, mips);
        const std::vector<uint8_t> before(cube->GetRawImageData(),
                                          cube->GetRawImageData() + cube->GetRawImageDataSize());
        // Each pass has one reason to do nothing: without mips a width of 2 is given, and with
        // mips the width is 0. That way neither condition can hide behind the other.
        cube->FixupEdges(mips ? 0 : 2);
        EXPECT_EQ(before, std::vector<uint8_t>(cube->GetRawImageData(), cube->GetRawImageData() + before.size()));
    }
}

TEST_F(CubemapTest, FixupEdgesBlendsFaceBordersOnEveryLevelOnly)
{
    // Flat faces of different colours, so a texel can only change by blending with another face;
    // smoothing within a face would leave it as it was.
    Cubemap* cube = FlatCube(8, true);
    const std::vector<uint8_t> before(cube->GetRawImageData(), cube->GetRawImageData() + cube->GetRawImageDataSize());
    // Width 1 reaches the outermost texels only, which is why the texel at (4, 4) must stay equal
    // while the one at (0, 4) changes.
    cube->FixupEdges(1);
    const uint8_t* after = cube->GetRawImageData();
    const size_t imageSize = cube->GetImageDataSize();
    // Face 0 level 0: the centre keeps its colour, a border texel moves towards a neighbour.
    auto texel = [&](const uint8_t* base, int face, size_t levelOffset, int width, int x, int y)
    { return base + imageSize * size_t(face) + levelOffset + (size_t(y) * size_t(width) + size_t(x)) * 4; };
    EXPECT_EQ(0, memcmp(texel(before.data(), 0, 0, 8, 4, 4), texel(after, 0, 0, 8, 4, 4), 4));
    EXPECT_NE(0, memcmp(texel(before.data(), 0, 0, 8, 0, 4), texel(after, 0, 0, 8, 0, 4), 4));
    // Level 1 (4 x 4) is smoothed as well.
    EXPECT_NE(0, memcmp(texel(before.data(), 0, 8 * 8 * 4, 4, 0, 2), texel(after, 0, 8 * 8 * 4, 4, 0, 2), 4));
}

TEST_F(CubemapTest, SourceTexturesRoundTripThroughTheRecord)
{
    Cubemap* cube = FlatCube(4, false);
    EXPECT_EQ(6u, cube->GetSourceTextureCount());
    // One face other than the first gets a reference, so a record that lost the order of the faces
    // would be noticed. Only the instance ID is compared later, so no texture with this ID has to
    // exist.
    cube->SetSourceTexture(kCubeFaceNY, PPtr<Texture2D>(1234));
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    cube->VirtualRedirectTransfer(writer);
    // The writing has to be completed before the bytes are taken from the block writer on the next
    // line.
    writer.GetCachedWriter().CompleteWriting();
    const std::vector<uint8_t> stored = cacher.Bytes();
    // This cube is never initialised here, so its six images, its six source entries and its
    // pixels can only come from the record.
    Cubemap* read = NewCube();
    MemoryBlockSource source(stored);
    StreamedBinaryRead<false> in;
    in.GetCachedReader().InitRead(source.Cacher(), 0, stored.size());
    read->VirtualRedirectTransfer(in);
    // Reading must ask for no more than was written; a field that only the reading side expects
    // would run past stored.size().
    EXPECT_FALSE(in.GetCachedReader().HasOutOfBoundsError());
    EXPECT_EQ(6u, read->GetSourceTextureCount());
    EXPECT_EQ(1234, read->GetSourceTexture(kCubeFaceNY).GetInstanceID());
    EXPECT_EQ(6, read->GetImageCount());
    EXPECT_EQ(0, memcmp(cube->GetRawImageData(), read->GetRawImageData(), 6 * cube->GetImageDataSize()));
}
} // namespace

namespace
{
// Six single-channel 4 x 4 faces, face f holding 6 f everywhere.
struct FlatFaces
{
    // The surfaces below point into this array, so a copied FlatFaces would still refer to the
    // pixels of the object it was copied from.
    float pixels[6][16];
    CImageSurface faces[6];
    FlatFaces()
    {
        for (int f = 0; f < 6; ++f)
        {
            for (float& p : pixels[f])
                p = float(6 * f);
            faces[f].m_Width = faces[f].m_Height = 4;
            faces[f].m_ChannelCount = 1;
            faces[f].m_Pixels = pixels[f];
        }
    }
    // Rows are stored one after another from y = 0, so (3, 1) is element 7.
    float At(int face, int x, int y) const { return pixels[face][x + y * 4]; }
};

TEST(CubeEdgeFixup, HermiteGoldensAlongOneEdgeAndCorner)
{
    // Worked by hand: face 0's left edge meets face 4's right edge (0 and 24, mean 12); with width 2
    // the texel one step in moves by half the change (smoothstep of 1/2), and face 0's texel (1, 1)
    // also takes half of its top edge's change (face 2, mean 6). Corner 7 is faces 0, 2 and 4.
    FlatFaces wide;
    FixupCubeEdges(wide.faces, 2, 2);
    EXPECT_FLOAT_EQ(12.0f, wide.At(0, 0, 1));
    EXPECT_FLOAT_EQ(12.0f, wide.At(4, 3, 1));
    // Traced: 0, plus half of the left edge's change of 12, plus half of the top edge's change of
    // 6, is 0 + 6 + 3 = 9.
    EXPECT_FLOAT_EQ(9.0f, wide.At(0, 1, 1));
    // (1, 2) is one step in from the bottom row, whose neighbour is face 3 with 18. The mean is 9,
    // half of that change is 4.5, and together with 6 from the left edge it makes 10.5.
    EXPECT_FLOAT_EQ(10.5f, wide.At(0, 1, 2));
    // Face 4's (2, 1): -6 from the edge with face 0, -3 from its top edge with face 2 (mean 18).
    EXPECT_FLOAT_EQ(15.0f, wide.At(4, 2, 1));
    // The three texels that meet in the corner take the mean of all three faces, (0 + 12 + 24) / 3
    // = 12, and must agree exactly or the corner stays visible.
    EXPECT_FLOAT_EQ(12.0f, wide.At(0, 0, 0));
    EXPECT_FLOAT_EQ(12.0f, wide.At(2, 3, 3));
    EXPECT_FLOAT_EQ(12.0f, wide.At(4, 3, 0));

    // Width 1 changes edges and corners only; a width above half the size is held at half.
    FlatFaces narrow;
    FixupCubeEdges(narrow.faces, 2, 1);
    EXPECT_FLOAT_EQ(12.0f, narrow.At(0, 0, 1));
    // The same texel came to 9 with width 2; with width 1 nothing moves inside the border.
    EXPECT_FLOAT_EQ(0.0f, narrow.At(0, 1, 1));
    FlatFaces capped;
    // Half of the size 4 is 2, so a width of 9 must give the very same bytes as the first call.
    FixupCubeEdges(capped.faces, 2, 9);
    EXPECT_EQ(0, memcmp(wide.pixels, capped.pixels, sizeof(wide.pixels)));
}
} // namespace

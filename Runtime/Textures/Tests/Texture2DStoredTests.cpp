// The stored 2D texture record: round trips through every reader, old records, byte-swapped data,
// broken records refused before anything is allocated from them, and crunched data on upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Textures/ImageSize.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/CrunchTestWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A texture record as any writer might have made it, lies included.
struct StoredTexture2D
{
    // Transfer branches on this value: up to 1 it writes the m_MipMap flag, above that m_MipCount,
    // so one struct can stand for an old or a current record.
    int version = 2;
    core::string name = "tex";
    int width = 0, height = 0, completeImageSize = 0, format = 5, mipCount = 1;
    bool mipMap = false; // version 1 only
    bool readable = true;
    int imageCount = 1, dimension = 2;
    TextureSettings settings;
    int usageMode = 0, colorSpace = 0;
    std::vector<uint8_t> bytes;
    // A negative value means the stored count is bytes.size(). From 0 up it replaces the count
    // alone, while the payload keeps its real length. The 64-bit type leaves room for a claimed
    // 0xFFFFFFFF beside the -1 marker.
    int64_t byteCountOverride = -1;
    StreamingInfo stream;

    static const char* GetTypeString() { return "Texture2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the fields matters: a streamed reader takes values by position, and the
        // round-trip test compares this output byte for byte with what Texture2D writes. A field
        // added or moved on one side alone breaks both.
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(completeImageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        if (version <= 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(readable, "m_IsReadable");
        // One or two single-byte bools come before this point, depending on the version; the
        // padding brings the ints that follow back to an aligned offset.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        transfer.Transfer(dimension, "m_TextureDimension");
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(usageMode, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        // With 1024 bytes of pixels and an override of 1 << 30, the stream says 1073741824 and
        // then holds 1024 bytes. The payload call below takes the real length, so a false count
        // cannot make the writer run past the vector.
        uint32_t count = byteCountOverride >= 0 ? uint32_t(byteCountOverride) : uint32_t(bytes.size());
        transfer.TransferTypeless(&count, "image data");
        transfer.TransferTypelessData(uint32_t(bytes.size()), bytes.data());
        transfer.TransferResourceImage(kResourceImageStream, "m_StreamData", stream, nullptr, 0);
    }
};

StoredTexture2D Record(int width, int height, TextureFormat format, int mipCount, bool readable = true)
{
    // Builds a record whose claims agree: the complete size is the sum over its levels, and bytes
    // has that length. For 16 x 16 RGBA32 with 5 levels that is 256 + 64 + 16 + 4 + 1 = 341
    // pixels, or 1364 bytes. Tests then change single fields to break it.
    StoredTexture2D r;
    r.width = width;
    r.height = height;
    r.format = format;
    r.mipCount = mipCount;
    r.readable = readable;
    int64_t size = 0;
    for (int level = 0; level < mipCount; ++level)
        size += CalculateImageMipLevelSize(width, height, format, unsigned(level));
    r.completeImageSize = int(size);
    r.bytes.resize(size_t(size));
    // The values run 5, 18, 31, 44 and on, modulo 256. Since 13 is odd they repeat only after 256
    // bytes, and neighbours differ, so a word left unswapped shows up.
    for (size_t i = 0; i < r.bytes.size(); ++i)
        r.bytes[i] = uint8_t(i * 13 + 5);
    return r;
}

// What a big-endian writer stores: the words of the 16- and 32-bit pixel formats reversed.
StoredTexture2D AsBigEndian(StoredTexture2D record)
{
    // Pixel data is written as typeless bytes, so its byte order has to be prepared by hand. A
    // word of 1 covers the remaining formats, such as DXT1, where reversing a single byte changes
    // nothing.
    const size_t word = record.format == kTexFormatARGBFloat ? 4
                        : (record.format == kTexFormatARGB4444 || record.format == kTexFormatRGB565 ||
                           record.format == kTexFormatRGBA4444)
                            ? 2
                            : 1;
    // For RGB565 the bytes 5, 18, 31, 44 become 18, 5, 44, 31. The bound leaves a trailing part
    // shorter than a word as it is.
    for (size_t at = 0; at + word <= record.bytes.size(); at += word)
        std::reverse(record.bytes.begin() + ptrdiff_t(at), record.bytes.begin() + ptrdiff_t(at + word));
    return record;
}

enum class Reader
{
    kStreamed,
    kSwapped,
    kSafe,
    kSafeSwapped
};

// Reads the record into texture through one reader; true when the reader stayed within the bytes.
bool ReadInto(Texture2D& texture, StoredTexture2D& stored, Reader reader)
{
    if (reader == Reader::kStreamed || reader == Reader::kSwapped)
    {
        const bool swap = reader == Reader::kSwapped;
        StoredTexture2D bigEndian = AsBigEndian(stored);
        const std::vector<uint8_t> bytes = swap ? WriteStreamed<true>(bigEndian) : WriteStreamed<false>(stored);
        MemoryBlockSource source(bytes);
        // The byte order is a template argument of StreamedBinaryRead, so the run-time choice
        // needs two branches with the same steps: attach the reader to the block, transfer, then
        // ask whether it went out of bounds.
        if (swap)
        {
            StreamedBinaryRead<true> in;
            in.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
            texture.VirtualRedirectTransfer(in);
            return !in.GetCachedReader().HasOutOfBoundsError();
        }
        StreamedBinaryRead<false> in;
        in.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
        texture.VirtualRedirectTransfer(in);
        return !in.GetCachedReader().HasOutOfBoundsError();
    }
    const bool swap = reader == Reader::kSafeSwapped;
    StoredTexture2D bigEndian = AsBigEndian(stored);
    BlockedBytes bytes(swap ? WriteStreamed<true>(bigEndian) : WriteStreamed<false>(stored));
    SafeBinaryRead in;
    // The safe reader works from a description of the stored fields and gets the byte order as a
    // flag instead of a template argument. The unswapped record serves for the layout in both
    // cases, since swapping changes bytes, not fields.
    SafeReadInto(texture, bytes, StoredLayoutOf(stored), swap ? kTransferSwapEndian : kNoTransferInstructionFlags, in);
    return true;
}

class Texture2DStored : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().npot = 2;
        GetGraphicsCaps().maxTextureSize = 2048;
    }
    void TearDown() override
    {
        // Without this the textures would live until the fixture's destructor, which runs after
        // the caps are restored and the cleanup is done.
        m_Textures.clear();
        GetGraphicsCaps() = m_SavedCaps;
        RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    }
    Texture2D& Make()
    {
        // The vector holds pointers, so a returned reference survives later growth. It ends at
        // m_Textures.clear(), which the loops call after their last use of the texture.
        m_Textures.push_back(std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        return *m_Textures.back();
    }
    GraphicsCaps m_SavedCaps;
    std::vector<std::unique_ptr<Texture2D>> m_Textures;
};

TEST_F(Texture2DStored, RoundTripsThroughEveryReader)
{
    struct Case
    {
        const char* name;
        StoredTexture2D record;
    } cases[] = {
        {"16 x 8 RGB565 with mips", Record(16, 8, kTexFormatRGB565, 5)},
        {"ARGBFloat 4 x 4", Record(4, 4, kTexFormatARGBFloat, 1)},
        {"DXT1 8 x 8 with mips", Record(8, 8, kTexFormatDXT1, 4)},
        {"ARGB4444 2 x 2", Record(2, 2, kTexFormatARGB4444, 1)},
    };
    for (Case& c : cases)
        for (Reader reader : {Reader::kStreamed, Reader::kSwapped, Reader::kSafe, Reader::kSafeSwapped})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", reader " << int(reader));
            c.record.settings.m_FilterMode = 2;
            // -0.5 is exact in binary, so EXPECT_EQ is enough. Its bytes (0xBF000000) are not
            // symmetric, so a missing swap would give another number.
            c.record.settings.m_MipBias = -0.5f;
            c.record.usageMode = 3;
            Texture2D& texture = Make();
            LogCapture log;
            ASSERT_TRUE(ReadInto(texture, c.record, reader));
            EXPECT_EQ("", log.Text());
            EXPECT_EQ(c.record.width, texture.GetDataWidth());
            EXPECT_EQ(c.record.height, texture.GetDataHeight());
            EXPECT_EQ(c.record.format, texture.GetDataFormat());
            EXPECT_EQ(c.record.mipCount, texture.GetMipmapCount());
            EXPECT_EQ(2, texture.GetSettings().m_FilterMode);
            EXPECT_EQ(-0.5f, texture.GetSettings().m_MipBias);
            EXPECT_EQ(3, texture.GetUsageMode());
            ASSERT_TRUE(texture.HasPixelData());
            // Swapped readers swap the words of the 16- and 32-bit formats back; every byte matches.
            EXPECT_EQ(0, memcmp(c.record.bytes.data(), texture.GetRawImageData(), c.record.bytes.size()));
            // And the written form reads back the same.
            const std::vector<uint8_t> written = WriteStreamed<false>(texture);
            // Comparing whole streams also covers what has no check of its own above, such as the
            // name, m_IsReadable, the color space and the alignment padding.
            EXPECT_EQ(WriteStreamed<false>(c.record), written);
            m_Textures.clear();
        }
}

TEST_F(Texture2DStored, ZeroByteRecordsAndOldRecords)
{
    {
        SCOPED_TRACE("zero bytes, not readable: no buffer, size and format kept");
        StoredTexture2D record = Record(32, 32, kTexFormatRGBA32, 6, false);
        // Only the bytes go: m_CompleteImageSize still says 5460 (1365 pixels of 4 bytes over 6
        // levels) while the stored count is 0. For a record that is not readable this is accepted
        // without a log message.
        record.bytes.clear();
        Texture2D& texture = Make();
        LogCapture log;
        ReadInto(texture, record, Reader::kStreamed);
        EXPECT_EQ("", log.Text());
        EXPECT_FALSE(texture.HasPixelData());
        EXPECT_EQ(32, texture.GetDataWidth());
        EXPECT_EQ(kTexFormatRGBA32, texture.GetDataFormat());
    }
    {
        SCOPED_TRACE("version 1, 100 x 100 with m_MipMap on a device without full NPOT");
        GetGraphicsCaps().npot = 1;
        StoredTexture2D record = Record(100, 100, kTexFormatAlpha8, 7);
        // Makes Transfer store the m_MipMap flag, so the 7 given to Record does not reach the
        // stream and the texture has to work out its own count.
        record.version = 1;
        record.mipMap = true;
        Texture2D& texture = Make();
        ReadInto(texture, record, Reader::kSafe);
        // 100 is raised to 128, which is 2 to the power 7, so the levels from 128 down to 1 are 7
        // + 1 = 8. An unrounded 100 x 100 would have 7.
        EXPECT_EQ(8, texture.GetMipmapCount()) << "the chain of 128 x 128";
    }
}

// Stored sizes and counts were trusted: the pixel buffer and the later upload followed what the
// record claimed rather than the bytes it held.
TEST_F(Texture2DStored, BrokenRecordsAreRefusedWithNothingAllocated)
{
    struct Case
    {
        const char* name;
        void (*breakIt)(StoredTexture2D&);
        const char* fault;
    } cases[] = {
        {"count differs from size x images", [](StoredTexture2D& r) { r.imageCount = 2; },
         "image data size differs from image size times image count"},
        {"complete size below the chain",
         [](StoredTexture2D& r)
         {
             // Size and bytes shrink together, so the count still equals size times images and the
             // chain check is the one that refuses: 16 is far below the 1364 bytes of five levels.
             r.completeImageSize = 16;
             r.bytes.resize(16);
         },
         "image size below its mip chain"},
        {"width 70000", [](StoredTexture2D& r) { r.width = 70000; }, "width or height out of range"},
        {"negative image count", [](StoredTexture2D& r) { r.imageCount = -1; },
         "negative image size or bad image count"},
        {"mip count past the chain", [](StoredTexture2D& r) { r.mipCount = 30; }, "mip count does not fit the size"},
        // Formats outside the table were kept as the texture's format (1000 even read back).
        {"format 62", [](StoredTexture2D& r) { r.format = TextureFormat(62); }, "invalid texture format"},
        {"format -7", [](StoredTexture2D& r) { r.format = TextureFormat(-7); }, "invalid texture format"},
        {"format 1000", [](StoredTexture2D& r) { r.format = TextureFormat(1000); }, "invalid texture format"},
        {"zero bytes but a huge complete size",
         [](StoredTexture2D& r)
         {
             // With no bytes stored, the claim itself has to be judged. 0x7FFFFFF0 is 2147483632,
             // just under the int limit, against a real chain of 1364 bytes.
             r.completeImageSize = 0x7FFFFFF0;
             r.bytes.clear();
         },
         "image size above any mip chain of its size"},
    };
    for (const Case& c : cases)
        for (Reader reader : {Reader::kStreamed, Reader::kSafe})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", reader " << int(reader));
            // The record is valid until breakIt runs, so the expected fault is the cause of the
            // refusal. It is rebuilt for each reader because the lambda alters it in place.
            StoredTexture2D record = Record(16, 16, kTexFormatRGBA32, 5);
            c.breakIt(record);
            Texture2D& texture = Make();
            LogCapture log;
            ReadInto(texture, record, reader);
            EXPECT_NE(std::string::npos, log.Text().find(std::string("Texture2D record is corrupt (") + c.fault))
                << log.Text();
            EXPECT_EQ(nullptr, texture.GetSharedTextureData());
            EXPECT_EQ(0, texture.GetDataWidth());
            EXPECT_EQ(0, texture.GetDataHeight());
            m_Textures.clear();
        }
}

// A refused byte count read as 0, so a readable record kept a texture of unset (0xCD) pixels.
TEST_F(Texture2DStored, AStoredByteCountPastTheStreamReadsNothing)
{
    // The two counts lie on either side of the signed limit: 1 << 30 is positive as an int,
    // 0xFFFFFFFF is -1 there. The record really holds 16 x 16 x 4 = 1024 bytes.
    for (uint32_t count : {uint32_t(1) << 30, 0xFFFFFFFFu})
        for (Reader reader : {Reader::kStreamed, Reader::kSafe})
        {
            SCOPED_TRACE(testing::Message() << std::hex << count << ", reader " << int(reader));
            StoredTexture2D record = Record(16, 16, kTexFormatRGBA32, 1);
            record.byteCountOverride = count;
            Texture2D& texture = Make();
            LogCapture log;
            // The reader refuses the count and every later read past the end (the sanitizer builds
            // check that nothing is touched there); the texture is left empty.
            ReadInto(texture, record, reader);
            EXPECT_NE(std::string::npos, log.Text().find("[Invalid element count!]")) << log.Text();
            EXPECT_FALSE(texture.HasPixelData());
            EXPECT_EQ(nullptr, texture.GetSharedTextureData());
            EXPECT_EQ(0, texture.GetDataWidth());
            EXPECT_EQ(0, texture.GetDataHeight());
            m_Textures.clear();
        }
}

class UploadCountingDevice : public NullGfxDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int format, int, uint32_t flags, int,
                         int) override
    {
        formats.push_back(format);
        flagsSeen.push_back(flags);
    }
    std::vector<int> formats;
    std::vector<uint32_t> flagsSeen;
};

// When crunched data could not be unpacked, the texture still said it was on the device and was
// entered into the texture map.
TEST_F(Texture2DStored, CrunchedUploadsUnpackOrLeaveNothingOnTheDevice)
{
    UploadCountingDevice device;
    // The global device is now a local object of this test, so it must be detached before the
    // scope ends, and the textures cleared before that.
    SetGfxDevice(&device);
    const std::vector<uint8_t> good = WriteCrunchedTexture(8, 8, 0, {{MakeCrunchLevelBlocks(8, 8, 8, 3)}});
    for (bool corrupt : {false, true})
    {
        SCOPED_TRACE(corrupt ? "corrupt" : "good");
        StoredTexture2D record;
        record.width = 8;
        record.height = 8;
        record.format = kTexFormatDXT1Crunched;
        record.bytes = good;
        // Each pass has its own copy of good, so the fill spoils this record alone. The length
        // stays the same, which keeps the record's sizes consistent: it still loads, and the
        // failure comes at unpacking.
        if (corrupt)
            std::fill(record.bytes.begin(), record.bytes.end(), 0xEE);
        record.completeImageSize = int(record.bytes.size());
        Texture2D& texture = Make();
        ReadInto(texture, record, Reader::kStreamed);
        // This holds for the corrupt pass too: reading keeps the packed bytes without unpacking
        // them, which is left to UploadTexture.
        ASSERT_TRUE(texture.HasPixelData());
        device.formats.clear();
        LogCapture log;
        texture.UploadTexture();
        if (!corrupt)
        {
            ASSERT_EQ(1u, device.formats.size()) << log.Text();
            EXPECT_EQ(kTexFormatDXT1, device.formats[0]);
            EXPECT_EQ(16u, device.flagsSeen[0]) << "value 1 is removed after unpacking";
            EXPECT_TRUE(texture.IsMainTextureOnDevice());
        }
        else
        {
            EXPECT_TRUE(device.formats.empty());
            EXPECT_FALSE(texture.IsMainTextureOnDevice());
            EXPECT_EQ(nullptr, Texture::FindTextureByID(texture.GetTextureID()));
            EXPECT_NE(std::string::npos,
                      log.Text().find("Failed to decompress Crunch texture data (size 8x8 format 28 mips 1)"));
        }
        m_Textures.clear();
    }
    SetGfxDevice(nullptr);
}

TEST_F(Texture2DStored, AStreamedTextureWithoutItsQueuedUploadSaysSoAndUploadsNothing)
{
    // Read on the main thread (as an instantiated copy is), the loading thread's instruction was
    // never queued: there is nothing to wait for and no pixels to upload.
    UploadCountingDevice device;
    SetGfxDevice(&device);
    StoredTexture2D record = Record(8, 8, kTexFormatRGBA32, 1, false);
    // Taken before bytes is cleared below, so it holds 8 x 8 x 4 = 256, the same number
    // m_CompleteImageSize keeps.
    record.stream.size = uint32_t(record.bytes.size());
    record.stream.path = "archive:/CAB-texture.resS";
    record.bytes.clear();
    Texture2D& texture = Make();
    ASSERT_TRUE(ReadInto(texture, record, Reader::kStreamed));
    ASSERT_EQ(8, texture.GetDataWidth()) << "a streamed record keeps its sizes";
    LogCapture log;
    texture.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_NE(std::string::npos,
              log.Text().find("No texture data available. Please mark the texture readable or don't instantiate it."))
        << log.Text();
    EXPECT_TRUE(device.formats.empty());
    EXPECT_FALSE(texture.HasPixelData());
    m_Textures.clear();
    SetGfxDevice(nullptr);
}
} // namespace

/*
 * Checks the on-disk cache of generated texture images: how folder and file names are formed, the
 * byte layout written, which files the reader refuses, and what is logged when a write fails. The
 * fixture holds one small image and a path in its own temporary folder, and its tests write that
 * image, read the raw bytes back, and compare or damage them. Images filled in by the reader
 * belong to the test and go back through FreeImage, while the fixture's own image only borrows its
 * pixels. The last two tests provoke a full device and a refused allocation, and expect one logged
 * error each.
 */
#include <gtest/gtest.h>

#include <lz4.h>

#include <unistd.h>

#include <cstring>
#include <fstream>

#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Yields an empty vector when the file cannot be opened, so callers check the size before they
// index into it.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncation matters when one path is rewritten with shorter contents: without it, the tail of
    // the previous file could remain. The stream closes on return, so the bytes are flushed before
    // the next read.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An 8 x 4 RGBA image with its full chain (4 levels), bytes counting up.
class ProceduralCacheTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        m_Pixels.resize(GetProceduralChainBytes(kSubstancePixelRGBA8, 8, 4, 0));
        // The i / 13 term shifts the step of 7 every 13 bytes: index 12 gives 84, index 13 gives
        // 92. Moved or dropped bytes therefore show up in a comparison.
        for (size_t i = 0; i < m_Pixels.size(); ++i)
            m_Pixels[i] = uint8_t(i * 7 + i / 13);
        m_Image.buffer = m_Pixels.data();
        m_Image.level0Width = 8;
        m_Image.level0Height = 4;
        m_Image.pixelFormat = kSubstancePixelRGBA8;
        // Zero asks for the full chain, the same value passed to GetProceduralChainBytes above, so
        // the buffer and the description agree on 172 bytes.
        m_Image.mipmapCount = 0;
        m_Path = m_Folder.PathOf("5.cache");
    }

    TemporaryFolder m_Folder;
    std::vector<uint8_t> m_Pixels;
    // Its buffer points into m_Pixels, so that vector must not be resized after SetUp, and this
    // image must not be handed to FreeImage.
    SubstanceTexture m_Image{};
    std::string m_Path;
};

TEST(ProceduralCacheNames, FolderFromHashBytesAndFileFromGraphUID)
{
    const uint8_t zeros[16] = {};
    EXPECT_EQ("0000000000000000", GetProceduralCacheFolderName(zeros));
    // Bytes are joined as plain decimals without padding or separators: 0, 7, 10 contributes
    // "0710".
    const uint8_t mixed[16] = {255, 0, 7, 10, 99, 100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 200};
    EXPECT_EQ("255071099100123456789200", GetProceduralCacheFolderName(mixed));
    ProceduralTextureData texture;
    // The graph's number sits in the upper 32 bits; the lower 17 must not appear in the name.
    // 4000000000 exceeds the signed 32-bit maximum, so a signed conversion would print a negative
    // name. The widening cast has to come before the shift.
    texture.m_SubstanceTextureUID = uint64_t(4000000000u) << 32 | 17;
    EXPECT_EQ("4000000000.cache", GetProceduralCacheFilename(texture));
}

TEST_F(ProceduralCacheTest, WrittenFileIsAPlainLz4BlockBehindItsHeaderAndReadsBackEqual)
{
    ASSERT_TRUE(WriteCachedTexture(m_Path, m_Image, nullptr)) << m_Log.Text();
    const std::vector<uint8_t> file = ReadBytes(m_Path);
    // This must stop the test on failure, since the lines below read header bytes up to offset 19.
    ASSERT_GT(file.size(), kProceduralCacheHeaderSize);
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0x0D, 0x00, 0xF0, 8, 0, 4, 0, 0, 0, 0, 0}),
              std::vector<uint8_t>(file.begin(), file.begin() + 12));
    // The compressed size is at offset 12, the uncompressed size at 16, and the block starts at
    // 20.
    uint32_t compressed = 0, uncompressed = 0;
    std::memcpy(&compressed, file.data() + 12, 4);
    std::memcpy(&uncompressed, file.data() + 16, 4);
    EXPECT_EQ(file.size(), 20u + compressed);
    EXPECT_EQ(m_Pixels.size(), uncompressed) << "the whole chain: 128 + 32 + 8 + 4";
    // The block decodes with the library directly, independent of the reader.
    std::vector<uint8_t> plain(uncompressed);
    // The call returns the number of bytes decoded, or a negative value for malformed input, so
    // equality shows both a valid block and a truthful stored size.
    ASSERT_EQ(int(uncompressed),
              LZ4_decompress_safe(reinterpret_cast<const char*>(file.data() + 20),
                                  reinterpret_cast<char*>(plain.data()), int(compressed), int(uncompressed)));
    EXPECT_EQ(m_Pixels, plain);

    SubstanceTexture read{};
    ASSERT_TRUE(ReadCachedTexture(m_Path, m_Image, &read));
    ASSERT_NE(nullptr, read.buffer);
    EXPECT_EQ(8, read.level0Width);
    EXPECT_EQ(4, read.level0Height);
    // The count is stored as given: 0 comes back, not the 4 levels it stands for.
    EXPECT_EQ(0, read.mipmapCount);
    EXPECT_EQ(0, std::memcmp(m_Pixels.data(), read.buffer, m_Pixels.size()));
    SubstanceSystem::FreeImage(read);
    EXPECT_TRUE(ReadCachedTexture(m_Path, m_Image, nullptr)) << "the check alone";
}

// A damaged cache file whose stored sizes disagree was uploaded with too few bytes for the image it
// claimed; every disagreement now makes the file invalid.
TEST_F(ProceduralCacheTest, DamagedFilesAreRefused)
{
    ASSERT_TRUE(WriteCachedTexture(m_Path, m_Image, nullptr));
    const std::vector<uint8_t> good = ReadBytes(m_Path);
    // Takes the bytes by value, so each case damages its own copy and good stays intact.
    auto put32 = [](std::vector<uint8_t> bytes, size_t at, uint32_t v)
    {
        std::memcpy(bytes.data() + at, &v, 4);
        return bytes;
    };
    uint32_t compressed = 0, uncompressed = 0;
    std::memcpy(&compressed, good.data() + 12, 4);
    std::memcpy(&uncompressed, good.data() + 16, 4);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // C is the compressed size and U the uncompressed one. One level short means 172 - 4 = 168,
    // the chain without its 1 x 1 level.
    std::vector<Case> cases = {
        {"magic", put32(good, 0, 0xF0000D02u)},
        {"C larger", put32(good, 12, compressed + 1)},
        {"C zero", put32(good, 12, 0)},
        {"U one level short", put32(good, 16, uncompressed - 4)},
        {"U larger", put32(good, 16, uncompressed + 64)},
        {"U zero", put32(good, 16, 0)},
        {"trailing byte", good},
        {"truncated block", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"empty", {}},
    };
    // Index 6 is the "trailing byte" entry; a case inserted before it would shift this index.
    cases[6].bytes.push_back(0);
    {
        std::vector<uint8_t> b = good;
        // A 16 x 4 chain needs 256 + 64 + 16 + 8 + 4 = 348 bytes, against the 172 stored.
        b[4] = 16; // width 16 with U of the 8 x 4 chain
        cases.push_back({"width", b});
        b = good;
        b[6] = 2;
        cases.push_back({"height", b});
        b = good;
        b[8] = kSubstancePixelDXT1;
        cases.push_back({"format", b});
        b = good;
        // A single level is 128 bytes, so the stored 172 no longer matches.
        b[10] = 1; // one level claimed, the chain's size stored
        cases.push_back({"mipmap count", b});
        b = good;
        b[25] ^= 0xff; // inside the block: bounded decompression
        b[26] ^= 0x5a;
        cases.push_back({"garbled block", b});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteBytes(m_Path, c.bytes);
        SubstanceTexture read{};
        const bool ok = ReadCachedTexture(m_Path, m_Image, &read);
        if (ok)
        {
            // A garbled block may still decode to the right length; then it is the stored chain.
            EXPECT_STREQ("garbled block", c.what);
            // An accepted image must have dimensions that call for exactly the stored chain, or
            // its user would read past the buffer.
            EXPECT_EQ(m_Pixels.size(),
                      GetProceduralChainBytes(read.pixelFormat, read.level0Width, read.level0Height, read.mipmapCount));
            SubstanceSystem::FreeImage(read);
            continue;
        }
        // A refused read leaves the buffer null, so there is nothing to free.
        EXPECT_EQ(nullptr, read.buffer);
    }
    SubstanceTexture other = m_Image;
    other.level0Width = 16;
    // The loop left a damaged file here; the good one must be back so that only the differing
    // width can cause the refusal.
    WriteBytes(m_Path, good);
    EXPECT_FALSE(ReadCachedTexture(m_Path, other, nullptr)) << "a good file for another output size";
    EXPECT_FALSE(ReadCachedTexture(m_Folder.PathOf("missing.cache"), m_Image, nullptr));
}

TEST_F(ProceduralCacheTest, UnwritableFileAndUnsizedImageWriteNothing)
{
    EXPECT_FALSE(WriteCachedTexture(m_Folder.PathOf("no/such/folder/1.cache"), m_Image, nullptr));
    SubstanceTexture empty = m_Image;
    empty.level0Width = 0;
    EXPECT_FALSE(WriteCachedTexture(m_Path, empty, nullptr));
    SubstanceTexture unknown = m_Image;
    unknown.pixelFormat = kSubstancePixelETC1;
    EXPECT_FALSE(WriteCachedTexture(m_Path, unknown, nullptr));
}
// A write the device refuses is said once, whether it fails as the block is written (a chain larger
// than the stream's buffer) or only as the file is closed (a small one).
TEST_F(ProceduralCacheTest, RefusedWritesAreSaidOnce)
{
    // Opening this Linux device succeeds, but writing to it fails as if the disk were full.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    std::vector<uint8_t> noise(GetProceduralChainBytes(kSubstancePixelRGBA8, 256, 256, 1));
    uint32_t state = 12345;
    // The top byte of each state is taken because the low bits of such a generator repeat quickly,
    // which would let the data compress. The fixed seed keeps runs identical.
    for (uint8_t& byte : noise)
        byte = uint8_t((state = state * 1103515245u + 12345u) >> 24); // barely compressible
    SubstanceTexture large = m_Image;
    large.buffer = noise.data();
    large.level0Width = large.level0Height = 256;
    large.mipmapCount = 1;
    for (const SubstanceTexture* image :
         {static_cast<const SubstanceTexture*>(&m_Image), static_cast<const SubstanceTexture*>(&large)})
    {
        SCOPED_TRACE(image->level0Width);
        // Cleared for each image, so the count of one below covers a single write.
        m_Log.Clear();
        EXPECT_FALSE(WriteCachedTexture("/dev/full", *image, nullptr));
        const std::vector<LogCapture::Line> lines = m_Log.Lines();
        ASSERT_EQ(1u, lines.size()) << m_Log.Text();
        EXPECT_EQ(kLogTypeError, lines[0].type);
        EXPECT_EQ("Error while writing compressed cache data", lines[0].text.substr(0, lines[0].text.find('\n')));
    }
}

// A compression buffer the memory left cannot hold is said, with its worst-case size, and the file
// is not written; the game goes on.
TEST_F(ProceduralCacheTest, ARefusedCompressionBufferIsSaidAndWritesNothing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process on a refused allocation";
#endif
    // One level of 2048 x 2048 x 4 bytes is 16 MiB. It is allocated before the ceiling applies, so
    // it does not count against the 2 MiB given below.
    std::vector<uint8_t> chain(GetProceduralChainBytes(kSubstancePixelRGBA8, 2048, 2048, 1), 7);
    SubstanceTexture image = m_Image;
    image.buffer = chain.data();
    image.level0Width = image.level0Height = 2048;
    image.mipmapCount = 1;
    // The bound is n + n / 255 + 16, here 16777216 + 65793 + 16 = 16843025 bytes.
    const std::string said = "Could not allocate " + std::to_string(LZ4_compressBound(int(chain.size()))) +
                             " bytes for cache data compression";
    const int outcome = RunUnderAddressSpaceCeiling(2u << 20,
                                                    [&]
                                                    {
                                                        const bool written = WriteCachedTexture(m_Path, image, nullptr);
                                                        int count = 0;
                                                        for (const LogCapture::Line& line : m_Log.Lines())
                                                        {
                                                            count += line.type == kLogTypeError &&
                                                                     line.text.substr(0, line.text.find('\n')) == said;
                                                        }
                                                        // Bit 0 means written and bit 1 means not logged
                                                        // exactly once, so 3 reports both and 0 is success.
                                                        return (written ? 1 : 0) | (count == 1 ? 0 : 2);
                                                    });
    EXPECT_EQ(0, outcome) << "1: written, 2: not said once; above 255: ended by signal " << outcome - 256;
    // The same image and path succeed without the ceiling, which ties the earlier refusal to
    // memory alone.
    EXPECT_TRUE(WriteCachedTexture(m_Path, image, nullptr)) << "with the memory there it is written";
}
} // namespace

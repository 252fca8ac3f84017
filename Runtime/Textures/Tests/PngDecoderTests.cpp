/*
 * Feeds PNG bytes held in memory to PngDecoder and checks the pixels, sizes, colour type and error
 * state that come out. Valid inputs are written by WriteTestPng to a temporary file and read back
 * as a string, which a test can then cut or patch before decoding. DecodeBytes hands that string
 * to the decoder through a read callback. The size tests rewrite only the header of a tiny PNG, so
 * a huge claimed image costs nothing to build. The out-of-memory test decodes in a forked child,
 * because the address space limit it sets holds for a whole process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Textures/PngDecoder.h"
#include "Runtime/Textures/Tests/PngTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
struct MemoryReader
{
    std::string bytes;
    size_t position = 0;
    static size_t Read(void* user, void* destination, size_t size)
    {
        MemoryReader* reader = static_cast<MemoryReader*>(user);
        // Clamping to what is left makes a truncated PNG show up as a short read, and as 0 once
        // the string is used up, rather than a copy past its end.
        const size_t count = std::min(size, reader->bytes.size() - reader->position);
        memcpy(destination, reader->bytes.data() + reader->position, count);
        reader->position += count;
        return count;
    }
};

// The decoder is given the address of a local reader, so it must not read again after this
// returns; results already decoded can still be queried.
bool DecodeBytes(const std::string& bytes, PngDecoder& decoder)
{
    MemoryReader reader;
    reader.bytes = bytes;
    decoder.SetReadFunc(&reader, MemoryReader::Read);
    return decoder.Decode();
}

std::string EncodedPng(int width, int height, int colorType, int bitDepth, const std::vector<uint8_t>& pixels)
{
    TemporaryFolder folder;
    const std::string path = folder.PathOf("image.png");
    // EXPECT rather than ASSERT, since a fatal gtest assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(WriteTestPng(path, width, height, colorType, bitDepth, pixels));
    return TemporaryFolder::ReadFile(path);
}

TEST(PngDecoder, EveryColourTypeComesOutAsBGRA)
{
    struct Case
    {
        const char* name;
        int colorType;
        int bitDepth;
        std::vector<uint8_t> pixels; // 2 x 1 image
        std::vector<uint8_t> bgra;
    };
    const Case cases[] = {
        {"rgba", PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 40, 50, 60, 70, 0}, {30, 20, 10, 40, 70, 60, 50, 0}},
        {"rgb is opaque", PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}, {30, 20, 10, 255, 60, 50, 40, 255}},
        {"gray", PNG_COLOR_TYPE_GRAY, 8, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
        {"gray alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 9, 200, 0}, {7, 7, 7, 9, 200, 200, 200, 0}},
        {"16-bit rgba keeps the high bytes",
         PNG_COLOR_TYPE_RGBA,
         16,
         {1, 0, 2, 0, 3, 0, 4, 0, 0xAA, 0xFF, 0xBB, 0xFF, 0xCC, 0xFF, 0xDD, 0xFF},
         {3, 2, 1, 4, 0xCC, 0xBB, 0xAA, 0xDD}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PngDecoder decoder;
        ASSERT_TRUE(DecodeBytes(EncodedPng(2, 1, c.colorType, c.bitDepth, c.pixels), decoder));
        EXPECT_FALSE(decoder.HasError());
        EXPECT_EQ(2, decoder.GetWidth());
        EXPECT_EQ(1, decoder.GetHeight());
        // The reported type is that of the source file, even though the pixels are BGRA in each
        // case.
        EXPECT_EQ(c.colorType, decoder.GetColorType());
        EXPECT_EQ(c.bgra, decoder.GetPixels().ToVector());
    }
}

TEST(PngDecoder, RowsComeTopFirst)
{
    PngDecoder decoder;
    ASSERT_TRUE(DecodeBytes(EncodedPng(1, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2}), decoder));
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 255, 2, 2, 2, 255}), decoder.GetPixels().ToVector());
}

TEST(PngDecoder, BrokenDataFailsWithTheErrorFlag)
{
    const std::string good = EncodedPng(4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<uint8_t>(4 * 4 * 3, 99));
    std::string corrupt = good;
    corrupt[40] ^= 0x5A; // inside the header chunk: its checksum no longer matches
    const std::string cases[] = {std::string(), "not a png at all", good.substr(0, good.size() / 2), corrupt};
    LogCapture log;
    for (const std::string& bytes : cases)
    {
        PngDecoder decoder;
        EXPECT_FALSE(DecodeBytes(bytes, decoder));
        EXPECT_TRUE(decoder.HasError());
        EXPECT_EQ(0, decoder.GetWidth());
        EXPECT_TRUE(decoder.GetPixels().empty());
    }
    // With no read function set, Decode has to report failure by itself.
    PngDecoder noReader;
    EXPECT_FALSE(noReader.Decode());
}

// A small valid PNG whose header claims width x height pixels, with no data behind them.
std::string PngClaiming(uint32_t width, uint32_t height)
{
    std::string bytes = EncodedPng(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
    const unsigned char size[8] = {uint8_t(width >> 24),  uint8_t(width >> 16),  uint8_t(width >> 8),  uint8_t(width),
                                   uint8_t(height >> 24), uint8_t(height >> 16), uint8_t(height >> 8), uint8_t(height)};
    // Width and height are big-endian and start at byte 16: 8 bytes of signature, 4 of chunk
    // length and 4 of chunk type come first.
    bytes.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    // Keep the header's checksum valid so the size check itself decides.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17));
    const unsigned char crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from byte 12, so it is
    // stored at 12 + 17 = 29.
    bytes.replace(29, 4, reinterpret_cast<const char*>(crcBytes), 4);
    return bytes;
}

TEST(PngDecoder, SizesPastThePixelLimitAreRefusedBeforeAllocating)
{
    // A PNG of a few dozen bytes whose header claimed 16384 x 16384 made the decoder take 1 GiB for
    // its pixels, and the process died when that failed.
    struct Case
    {
        uint32_t width, height;
        bool refused; // by the size check; the others fail later, for want of data
    };
    // The cases sit on both sides of 2^26 pixels: 8192 x 8192 and 16384 x 4096 equal it exactly
    // and pass the size check, while 8193 x 8192 exceeds it by one column.
    const Case cases[] = {
        {100000, 100000, true}, {16384, 16384, true}, {16384, 4097, true},
        {8193, 8192, true},     {8192, 8192, false},  {16384, 4096, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::string bytes = PngClaiming(c.width, c.height);
        LogCapture log;
        PngDecoder decoder;
        EXPECT_FALSE(DecodeBytes(bytes, decoder));
        EXPECT_TRUE(decoder.HasError());
        EXPECT_TRUE(decoder.GetPixels().empty());
        // Both kinds of case fail to decode, so only the logged message tells which check stopped
        // them.
        EXPECT_EQ(c.refused, log.Text().find("PNG error: image size out of range\n") != std::string::npos)
            << log.Text();
    }
}

TEST(PngDecoder, PixelsTheMemoryCannotHoldFailTheDecodeWithoutEndingTheProcess)
{
    // A failed allocation of the pixel block ended the process instead of failing the decode.
#if ENGINE_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "the sanitizers' allocators end the process on a refused allocation";
#else
    const std::string bytes = PngClaiming(8192, 8192); // 256 MiB of pixels, within the limit
    // Output still buffered here would be copied into the child and could then be printed twice.
    fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Room for what the process has mapped now and a little more, far below the pixels.
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1)
            _exit(10);
        fclose(statm);
        // The first statm field is the mapped size in pages. Adding 64 MiB leaves room for small
        // allocations but not for the 256 MiB of pixels.
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        const struct rlimit limit = {room, room};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(11);
        LogCapture log;
        PngDecoder decoder;
        if (DecodeBytes(bytes, decoder) || !decoder.GetPixels().empty())
            _exit(12);
        // Exit codes tell the parent what went wrong: 10 and 11 are setup failures, 12 a decode
        // that succeeded or kept pixels, 13 a missing message. _exit also keeps the child from
        // returning into the test runner.
        _exit(log.Text().find("PNG error: not enough memory for the pixels\n") != std::string::npos ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child that aborts on the failed allocation ends by a signal, which this reports apart from
    // a wrong exit code.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
#endif
}
} // namespace

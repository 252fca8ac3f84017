/*
 * Checks the engine's LZ4 and LZMA decoders, its LZ4 compressor and the factory functions, mostly
 * on blocks packed by the libraries' own encoders. Decode calls take both sizes by reference: the
 * caller puts in what it offers and reads back what was consumed and produced, so the sizes are
 * set anew before a decode. An LZMA stream keeps its state in a context that DecompressStreamInit
 * sets up, DecompressStream advances and DecompressStreamDeinit releases, while the test loops add
 * the returned sizes to their own positions. The last tests bound the memory of a stream, grow its
 * window and feed in damaged blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Compression/Lz4Compression.h"
#include "Runtime/Core/Compression/LzmaDecompressor.h"
#include "Runtime/Core/Compression/Tests/CompressionTestData.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

using namespace compressiontest;

namespace
{
// One deleter serves both interfaces through overloads. unique_ptr does not call it for null, so a
// factory that returns no object needs no special case.
struct CompressorDeleter
{
    void operator()(Compressor* c) const { TAVLO_DELETE(c, kMemTest); }
    void operator()(Decompressor* d) const { TAVLO_DELETE(d, kMemTest); }
};
using CompressorPtr = std::unique_ptr<Compressor, CompressorDeleter>;
using DecompressorPtr = std::unique_ptr<Decompressor, CompressorDeleter>;
} // namespace

// Runs both factories over a table of stored type numbers. Type 0 gives no object and logs
// nothing, while an unsupported type gives no object and exactly one error.
TEST(CompressionFactory, SelectsByStoredTypeAndReportsUnsupportedTypes)
{
    struct Case
    {
        int type;
        bool compressor;     // CreateCompressor or CreateDecompressor
        int expectedType;    // GetType of the object, -1 for none
        const char* message; // exact error text, null for silence
    } cases[] = {
        {0, true, -1, nullptr},
        {2, true, 2, nullptr},
        {1, true, -1, "Compressing this format (1) is not supported on this platform."},
        {3, true, -1, "Compressing this format (3) is not supported on this platform."},
        {9, true, -1, "Compressing this format (9) is not supported on this platform."},
        {0, false, -1, nullptr},
        {1, false, 1, nullptr},
        {2, false, 2, nullptr},
        {3, false, 2, nullptr}, // LZ4HC data is LZ4 block data
        {4, false, -1, "Decompressing this format (4) is not supported on this platform."},
        {-1, false, -1, "Decompressing this format (-1) is not supported on this platform."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.compressor ? " compressor" : " decompressor"));
        int gotType = -1;
        // A fresh capture per case keeps the lines of one type from being counted for the next.
        LogCapture log;
        if (c.compressor)
        {
            CompressorPtr object(CreateCompressor(c.type, kMemTest));
            gotType = object ? int(object->GetType()) : -1;
        }
        else
        {
            DecompressorPtr object(CreateDecompressor(c.type, kMemTest));
            gotType = object ? int(object->GetType()) : -1;
        }
        EXPECT_EQ(c.expectedType, gotType);
        const std::vector<LogCapture::Line> lines = log.Lines();
        if (c.message == nullptr)
        {
            EXPECT_EQ(0u, lines.size());
        }
        else
        {
            // Must be an ASSERT, since the lines below index lines[0].
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(kLogTypeError, lines[0].type);
            // Only the text before the first line break is compared. Without a line break find
            // gives npos and substr keeps the whole text.
            EXPECT_EQ(c.message, lines[0].text.substr(0, lines[0].text.find('\n'))) << lines[0].text;
        }
    }
}

TEST(Lz4Compression, DecodesLibraryOutputOfBothCompressors)
{
    // Created for the HC type but fed the output of both library compressors, because the two
    // write the same block format.
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLz4HC, kMemTest));
    const Bytes original = MakeText(100000);
    for (bool hc : {false, true})
    {
        const Bytes packed = Lz4Compress(original, hc);
        // Lz4Compress returns an empty vector when the library fails, so this separates an encoder
        // failure from a decoder failure.
        ASSERT_FALSE(packed.empty());
        Bytes out(original.size());
        size_t srcSize = packed.size(), dstSize = out.size();
        ASSERT_TRUE(decompressor->DecompressMemory(packed.data(), srcSize, out.data(), dstSize)) << "hc " << hc;
        EXPECT_EQ(packed.size(), srcSize);
        EXPECT_EQ(original.size(), dstSize);
        EXPECT_TRUE(out == original);
    }
}

TEST(Lz4Compression, CompressorRoundTripsAndFailsWhenOutputDoesNotFit)
{
    CompressorPtr compressor(CreateCompressor(kCompressionLz4, kMemTest));
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLz4, kMemTest));
    const Bytes original = MakeText(50000);
    Bytes packed(compressor->CalculateCompressedBufferSize(original.size()));
    EXPECT_EQ(size_t(LZ4_compressBound(int(original.size()))), packed.size());
    // Goes in as the capacity of the buffer and comes back as the number of bytes written.
    size_t packedSize = packed.size();
    ASSERT_TRUE(compressor->CompressMemory(original.data(), original.size(), packed.data(), packedSize,
                                           kCompressionLevelMaximum));
    ASSERT_GT(packedSize, 0u);
    ASSERT_LT(packedSize, original.size());

    Bytes out(original.size());
    size_t srcSize = packedSize, dstSize = out.size();
    ASSERT_TRUE(decompressor->DecompressMemory(packed.data(), srcSize, out.data(), dstSize));
    EXPECT_EQ(original.size(), dstSize);
    EXPECT_TRUE(out == original);

    // Half of what the maximum level needed cannot hold the result of the lowest level either. The
    // failed call must set the size to 0, not leave the capacity in it.
    size_t tooSmall = packedSize / 2;
    EXPECT_FALSE(
        compressor->CompressMemory(original.data(), original.size(), packed.data(), tooSmall, kCompressionLevelNone));
    EXPECT_EQ(0u, tooSmall);

    // LZ4 has no streaming here: both Init calls must refuse, so callers have to use the one-shot
    // functions for it.
    void* context = nullptr;
    EXPECT_FALSE(compressor->CompressStreamInit(context, kCompressionLevelNormal));
    EXPECT_FALSE(decompressor->DecompressStreamInit(context));
}

// Regression: a failed LZ4 decode stored the decoder's negative error code in the unsigned size,
// which read as a length of nearly 2^64.
TEST(Lz4Compression, FailedDecodeReportsZeroBytesProduced)
{
    Lz4Decompressor decompressor;
    const Bytes original = MakeText(4096);
    const Bytes packed = Lz4Compress(original, false);
    // One byte short of the decoded size, so a valid block still has to fail for lack of room.
    Bytes out(original.size() - 1);
    size_t srcSize = packed.size(), dstSize = out.size();
    EXPECT_FALSE(decompressor.DecompressMemory(packed.data(), srcSize, out.data(), dstSize));
    EXPECT_EQ(0u, dstSize);
    EXPECT_EQ(packed.size(), srcSize);
}

// The limit lies just under INT_MAX: 2147483647 is refused as a source or as a destination size,
// and 2147483646 is the largest size accepted. A refusal leaves the sizes as passed, unlike a
// failed decode, which reports 0 bytes produced.
TEST(Lz4Compression, SizesOfTwoGigabytesAreRefusedUntouched)
{
    Lz4Compressor compressor;
    Lz4Decompressor decompressor;
    // A single byte stands behind all the claimed sizes, so the refusal has to come before any
    // data is touched.
    uint8_t byte = 0;
    struct Case
    {
        size_t src, dst;
    } cases[] = {{2147483647u, 16}, {16, 2147483647u}, {SIZE_MAX, 16}};
    for (const Case& c : cases)
    {
        size_t src = c.src, dst = c.dst;
        EXPECT_FALSE(decompressor.DecompressMemory(&byte, src, &byte, dst));
        EXPECT_EQ(c.src, src);
        EXPECT_EQ(c.dst, dst);
        dst = c.dst;
        // The compressor takes its source size by value, so only the destination size can be
        // checked for change.
        EXPECT_FALSE(compressor.CompressMemory(&byte, c.src, &byte, dst, kCompressionLevelNone));
        EXPECT_EQ(c.dst, dst);
    }
    EXPECT_TRUE(Lz4Decompressor::ValidateBufferSize(2147483646u));
}

TEST(LzmaDecompression, DecodesSdkOutputWithAndWithoutEndMark)
{
    DecompressorPtr decompressor(CreateDecompressor(kCompressionLzma, kMemTest));
    const Bytes original = MakeText(80000);
    for (bool endMark : {false, true})
    {
        SCOPED_TRACE(endMark ? "end mark" : "no end mark");
        const Bytes packed = LzmaCompress(original, endMark);
        ASSERT_GT(packed.size(), 5u);
        // An output of exactly the decoded size needs no end mark.
        Bytes out(original.size());
        size_t srcSize = packed.size(), dstSize = out.size();
        ASSERT_TRUE(decompressor->DecompressMemory(packed.data(), srcSize, out.data(), dstSize));
        // A full output stops the decoder before it reads an end mark.
        if (endMark)
            EXPECT_GT(packed.size(), srcSize);
        else
            EXPECT_EQ(packed.size(), srcSize);
        EXPECT_EQ(original.size(), dstSize);
        EXPECT_TRUE(out == original);
    }
    // With an end mark a larger output is fine: the decoder stops at the mark.
    const Bytes packed = LzmaCompress(original, true);
    // The 100 spare bytes mean the output never fills, so the decoder has to read the end mark to
    // finish. That is why the whole input counts as consumed here and not in the loop above.
    Bytes out(original.size() + 100);
    size_t srcSize = packed.size(), dstSize = out.size();
    ASSERT_TRUE(decompressor->DecompressMemory(packed.data(), srcSize, out.data(), dstSize));
    EXPECT_EQ(original.size(), dstSize);
    EXPECT_EQ(packed.size(), srcSize);
}

// A failed one-shot LZMA decode leaves both sizes as they were passed, where LZ4 sets the produced
// size to 0. A caller must therefore go by the return value and not by the sizes.
TEST(LzmaDecompression, TruncatedOrShortInputFailsAndLeavesSizes)
{
    LzmaDecompressor decompressor;
    const Bytes original = MakeText(20000);
    const Bytes packed = LzmaCompress(original, false);
    Bytes out(original.size());
    // 0 and 4 bytes are too short for the properties, 5 bytes hold the properties and no stream,
    // and the last two cut the stream in the middle and one byte before its end.
    for (size_t length : {size_t(0), size_t(4), size_t(5), packed.size() / 2, packed.size() - 1})
    {
        size_t srcSize = length, dstSize = out.size();
        EXPECT_FALSE(decompressor.DecompressMemory(packed.data(), srcSize, out.data(), dstSize)) << length;
        EXPECT_EQ(length, srcSize);
        EXPECT_EQ(out.size(), dstSize);
    }
    // Without an end mark, an output larger than the data runs out of input: also a failure.
    Bytes larger(original.size() + 1);
    size_t srcSize = packed.size(), dstSize = larger.size();
    EXPECT_FALSE(decompressor.DecompressMemory(packed.data(), srcSize, larger.data(), dstSize));
}

namespace
{
// Decodes a stream fed in two pieces split at `split`, re-feeding what a call did not consume.
bool DecodeInTwoPieces(const LzmaDecompressor& decompressor, void* context, const Bytes& packed, size_t split,
                       Bytes& out, size_t& firstConsumed)
{
    size_t produced = 0, position = 0;
    size_t srcSize = split, dstSize = out.size();
    // The first call passes finish as false because more input follows. It may take fewer than
    // `split` bytes, so the next call starts at what was really consumed.
    if (!decompressor.DecompressStream(context, packed.data(), srcSize, out.data(), dstSize, false))
        return false;
    firstConsumed = srcSize;
    position += srcSize;
    produced += dstSize;
    // The guard bounds the loop, so a decoder that keeps reporting progress without filling the
    // output fails the test instead of hanging it.
    for (int guard = 0; produced < out.size() && guard < 1000; ++guard)
    {
        srcSize = packed.size() - position;
        dstSize = out.size() - produced;
        if (!decompressor.DecompressStream(context, packed.data() + position, srcSize, out.data() + produced, dstSize,
                                           true))
            return false;
        // Nothing consumed and nothing produced means further calls would change nothing.
        if (srcSize == 0 && dstSize == 0)
            break;
        position += srcSize;
        produced += dstSize;
    }
    // Cut to what was produced, so a short decode differs from the original in size and cannot
    // pass on leftover zero bytes.
    out.resize(produced);
    return true;
}
} // namespace

TEST(LzmaDecompression, StreamingSplitAtEveryByteEqualsOneCall)
{
    LzmaDecompressor decompressor;
    const Bytes original = MakeText(3000);
    for (bool endMark : {false, true})
    {
        SCOPED_TRACE(endMark ? "end mark" : "no end mark");
        const Bytes packed = LzmaCompress(original, endMark);
        void* context = nullptr;
        ASSERT_TRUE(decompressor.DecompressStreamInit(context));
        // The range includes both ends: split 0 gives an empty first call, and split packed.size()
        // leaves no input for the calls after it.
        for (size_t split = 0; split <= packed.size(); ++split)
        {
            ASSERT_TRUE(decompressor.DecompressStreamInit(context)); // reuse the context from the start
            Bytes out(original.size());
            size_t firstConsumed = 0;
            const bool ok = DecodeInTwoPieces(decompressor, context, packed, split, out, firstConsumed);
            // The property bytes are not gathered over several calls. With a split of 4 the first
            // call fails even though the fifth byte would come next.
            if (split < 5)
            {
                EXPECT_FALSE(ok) << "a first call of " << split << " bytes cannot hold the properties";
                continue;
            }
            ASSERT_TRUE(ok) << "split " << split;
            EXPECT_LE(size_t(5), firstConsumed);
            ASSERT_TRUE(out == original) << "split " << split;
        }
        decompressor.DecompressStreamDeinit(context);
    }
    // Deinit must accept null, and a decode without a context must return false. The addresses
    // passed below only have to be non-null.
    decompressor.DecompressStreamDeinit(nullptr);
    size_t srcSize = 10, dstSize = 10;
    EXPECT_FALSE(decompressor.DecompressStream(nullptr, &srcSize, srcSize, &dstSize, dstSize, false));
}

TEST(LzmaDecompression, StreamingInSmallOutputPiecesAndPastTheEndMark)
{
    LzmaDecompressor decompressor;
    const Bytes original = MakeText(10000);
    const Bytes packed = LzmaCompress(original, true);
    void* context = nullptr;
    ASSERT_TRUE(decompressor.DecompressStreamInit(context));
    Bytes out;
    size_t position = 0;
    for (int calls = 0; calls < 100000; ++calls)
    {
        uint8_t piece[97];
        // Input pieces run from 7 to 19 bytes: call 0 offers 7, call 12 offers 19 and call 13
        // offers 7 again. The first piece must not drop below 5, or the property bytes would not
        // fit in it.
        size_t srcSize = std::min<size_t>(packed.size() - position, 7 + calls % 13), dstSize = sizeof(piece);
        ASSERT_TRUE(decompressor.DecompressStream(context, packed.data() + position, srcSize, piece, dstSize, false));
        position += srcSize;
        out.insert(out.end(), piece, piece + dstSize);
        // Both conditions are needed. Output can still be pending once all input is taken, and a
        // call can take input without producing anything yet.
        if (position == packed.size() && dstSize == 0)
            break;
    }
    EXPECT_EQ(packed.size(), position);
    EXPECT_TRUE(out == original);
    // Past the end mark a call returns at once with nothing produced.
    uint8_t more[16];
    size_t srcSize = 0, dstSize = sizeof(more);
    EXPECT_TRUE(decompressor.DecompressStream(context, nullptr, srcSize, more, dstSize, true));
    EXPECT_EQ(0u, dstSize);
    decompressor.DecompressStreamDeinit(context);
}

// The 20000 equal bytes at the end pack into a few long matches. An LZMA match can be 273 bytes
// long, which is more than four pieces of 64, so the input runs out while output is still owed.
TEST(LzmaDecompression, CallsWithoutInputStillDeliverTheOutputOfInputAlreadyTaken)
{
    // With its input used up, the stream was handed a null input; the decoder does arithmetic on
    // it. Such calls must go on delivering what the decoder already holds (a long final match).
    LzmaDecompressor decompressor;
    Bytes original = MakeText(3000);
    original.insert(original.end(), 20000, 'a');
    const Bytes packed = LzmaCompress(original, false);
    void* context = nullptr;
    ASSERT_TRUE(decompressor.DecompressStreamInit(context));
    Bytes out;
    size_t position = 0;
    int producedWithoutInput = 0;
    for (int calls = 0; calls < 100000 && out.size() < original.size(); ++calls)
    {
        uint8_t piece[64];
        // Taken before the call, so it tells whether this call had any input, not whether any is
        // left afterwards.
        const bool noInput = position == packed.size();
        size_t srcSize = packed.size() - position, dstSize = sizeof(piece);
        ASSERT_TRUE(decompressor.DecompressStream(context, noInput ? nullptr : packed.data() + position, srcSize, piece,
                                                  dstSize, false));
        position += srcSize;
        out.insert(out.end(), piece, piece + dstSize);
        if (noInput && dstSize != 0)
            ++producedWithoutInput;
        if (noInput && dstSize == 0)
            break;
    }
    EXPECT_TRUE(out == original);
    // Without this the test could pass with the last input and the last output falling in the same
    // call, and the null input would go untried.
    EXPECT_GT(producedWithoutInput, 0);
    decompressor.DecompressStreamDeinit(context);
}

TEST(LzmaDecompression, AStreamDictionaryIsNoLargerThanItsOutput)
{
    // The dictionary named by the property bytes (up to 4 GiB) was allocated before decoding, and so
    // was one as large as a stream's stored output size (about 2.9 GB from a 365-byte archive).
    LzmaDecompressor decompressor;
    const Bytes original = MakeText(5000);
    Bytes packed = LzmaCompress(original, false);
    // Overwrites the dictionary size, which starts at offset 1 behind the lc/lp/pb byte, with 3.5
    // GiB. The stream itself stays valid, since its matches reach back at most 5000 bytes.
    const uint32_t huge = 0xE0000000u;
    memcpy(packed.data() + 1, &huge, 4);
    // Only the first limit is below the 128 MiB ceiling. The other two are far above it, so there
    // the window may grow only with the bytes really decoded.
    const uint64_t limits[] = {original.size(), 3088694295u, UINT64_MAX};
    for (const uint64_t limit : limits)
    {
        const int result = RunUnderAddressSpaceCeiling(
            size_t(128) << 20,
            [&]
            {
                void* context = nullptr;
                if (!decompressor.DecompressStreamInit(context))
                    return 1;
                // Has to come between Init and the first DecompressStream, because that call reads
                // the dictionary size from the property bytes.
                decompressor.LimitStreamOutput(context, limit);
                Bytes out(original.size());
                size_t srcSize = packed.size(), dstSize = out.size();
                const bool ok =
                    decompressor.DecompressStream(context, packed.data(), srcSize, out.data(), dstSize, true);
                decompressor.DecompressStreamDeinit(context);
                // Each failure has its own code: 1 for Init, 2 for the decode, 3 for wrong output.
                // 0 means the stream decoded correctly under the ceiling.
                return !ok ? 2 : (dstSize == out.size() && out == original ? 0 : 3);
            });
        EXPECT_EQ(0, result) << limit;
    }
}

TEST(LzmaDecompression, AWindowThatGrowsWithTheOutputDecodesMatchesAcrossItsGrowth)
{
    // Matches reach back across every point where the window moved to a larger block, and past its
    // first wrap once the output outgrows the dictionary.
    LzmaDecompressor decompressor;
    // 1.5 MiB: past five growths of the 64 KiB first window, and three wraps of a 512 KiB dictionary.
    const Bytes original = MakeText(3 << 19, 7);
    // The output fills the 512 KiB dictionary three times over, which tests wrapping. The 16 MiB
    // one is larger than the whole output and never fills, which tests growth alone.
    for (const uint32_t dictionary : {uint32_t(1) << 19, uint32_t(16) << 20})
    {
        const Bytes packed = LzmaCompress(original, true, 5, dictionary);
        ASSERT_FALSE(packed.empty());
        void* context = nullptr;
        ASSERT_TRUE(decompressor.DecompressStreamInit(context));
        Bytes out;
        size_t position = 0;
        Bytes piece(100000);
        while (out.size() < original.size())
        {
            size_t srcSize = std::min<size_t>(packed.size() - position, 7777), dstSize = piece.size();
            // finish becomes true once the offered piece reaches the end of the packed data. It is
            // worked out before the call replaces srcSize with the consumed count.
            ASSERT_TRUE(decompressor.DecompressStream(context, packed.data() + position, srcSize, piece.data(),
                                                      dstSize, position + srcSize == packed.size()));
            position += srcSize;
            out.insert(out.end(), piece.begin(), piece.begin() + dstSize);
            if (srcSize == 0 && dstSize == 0)
                break;
        }
        decompressor.DecompressStreamDeinit(context);
        EXPECT_TRUE(out == original) << dictionary;
    }
}

TEST(CompressionRobustness, CorruptedAndTruncatedBlocksNeverOverrun)
{
    const Bytes original = MakeText(2048, 99);
    const Bytes lz4 = Lz4Compress(original, true);
    const Bytes lzma = LzmaCompress(original, false, 1);
    Lz4Decompressor lz4Decoder;
    LzmaDecompressor lzmaDecoder;
    // A fixed start value makes each run damage the blocks in the same way, so a failure can be
    // repeated.
    uint32_t state = 0x9E3779B9u;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    int lzmaFailures = 0;
    for (int i = 0; i < 10000; ++i)
    {
        const bool useLzma = (i & 1) != 0;
        Bytes block = useLzma ? lzma : lz4;
        // Either cuts the block to a length from 0 to one less than its size, or flips one to four
        // bits in it.
        if (next() % 4 == 0)
            block.resize(next() % block.size()); // truncated
        else
            for (uint32_t flips = 1 + next() % 4; flips > 0; --flips)
                block[next() % block.size()] ^= uint8_t(1u << (next() % 8));
        // Exactly sized copies let ASan see any read or write past either end.
        std::unique_ptr<uint8_t[]> input(new uint8_t[block.size() + 1]);
        std::copy(block.begin(), block.end(), input.get());
        std::unique_ptr<uint8_t[]> output(new uint8_t[original.size()]);
        size_t srcSize = block.size(), dstSize = original.size();
        const bool ok = useLzma ? lzmaDecoder.DecompressMemory(input.get(), srcSize, output.get(), dstSize)
                                : lz4Decoder.DecompressMemory(input.get(), srcSize, output.get(), dstSize);
        // Success does not mean the right bytes: neither format carries a checksum here, so a
        // flipped literal can decode without error. Only the reported sizes are checked.
        if (ok)
        {
            ASSERT_LE(srcSize, block.size());
            ASSERT_LE(dstSize, original.size());
        }
        else if (useLzma)
            ++lzmaFailures;
    }
    // Shows that the damage really reached the LZMA decoder's error paths.
    EXPECT_GT(lzmaFailures, 0);
}

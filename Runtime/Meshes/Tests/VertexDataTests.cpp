/*
 * Checks how a vertex block is laid out, resized, converted, byte-swapped, remapped and read back
 * from a stored record. Layout tests give channel masks and stream masks to UpdateStreams and
 * compare the offsets and strides it derives; copy tests use such layouts as source and
 * destination. Most stored-record tests fill a StoredVertexData, whose channel table, counts and
 * bytes can be set independently of each other, and run one check against the result of three
 * readers. A check that counts log messages shares one LogCapture across those readers, so it has
 * to clear the log before the next one runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Starts from the default table and replaces just the listed channels, so a test names only the
// formats it cares about. The key is the channel's index in the table.
VertexChannelsLayout LayoutWith(std::initializer_list<std::pair<int, ChannelFormatDimension>> channels)
{
    VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    for (const auto& [channel, format] : channels)
        layout.channels[channel] = format;
    return layout;
}

// The message of a captured line, without the origin the log appends.
std::string VertexDataMessage(const LogCapture& log, size_t i = 0)
{
    // Throws through at() when fewer than i + 1 lines were captured, so callers assert the line
    // count first.
    const std::string text = log.Lines().at(i).text;
    // With no newline in the text, find returns npos and substr keeps the whole line.
    return text.substr(0, text.find('\n'));
}

// Copies the bytes out because a block address is a plain byte pointer; reading it through a float
// pointer would break the aliasing rules.
float FloatAt(const uint8_t* at)
{
    float f;
    memcpy(&f, at, 4);
    return f;
}

// A one-channel, one-vertex block over the given bytes.
VertexDataInfo OneVertex(void* data, ShaderChannel channel, uint8_t format, uint8_t dimension)
{
    // The result is a view: copies into it write straight to the caller's memory, which must
    // outlive it and hold one element of the given format and dimension.
    VertexDataInfo info;
    info.SetAsSingleChannel(data, 1, channel, {format, dimension});
    return info;
}

// The stored form of a vertex data record with any number of channel entries and any block.
struct StoredVertexData
{
    // Field order, names and types here have to match what VertexData transfers. The streamed
    // readers go by position and the type tree reader by name, and the round-trip test compares
    // the written bytes of both types.
    uint32_t currentChannels = 0;
    uint32_t vertexCount = 0;
    std::vector<ChannelInfo> channels;
    std::vector<uint8_t> block;

    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(currentChannels, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        transfer.Transfer(channels, "m_Channels");
        // The byte count comes from the block itself, not from vertexCount and channels, which
        // lets a test store a block that is too short or too long for its layout.
        uint32_t size = uint32_t(block.size());
        transfer.TransferTypeless(&size, "m_DataSize");
        transfer.TransferTypelessData(size, block.data());
    }
};

// kSwap must match the byte order the bytes were written in. The result is false when the reader
// ran past the end of the bytes; data is filled in either way, so callers that expect a damaged
// record look at data instead.
template<bool kSwap>
bool ReadStreamed(VertexData& data, const std::vector<uint8_t>& bytes)
{
    MemoryBlockSource source(bytes);
    StreamedBinaryRead<kSwap> reader;
    // The read limit is the exact record length, so asking for one byte more is reported as out of
    // bounds.
    reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
    data.Transfer(reader);
    return !reader.GetCachedReader().HasOutOfBoundsError();
}

// Reads the stored record through all three readers (the swapping one from the swapped bytes).
template<class Check>
void ReadThroughEveryReader(StoredVertexData& stored, Check&& check)
{
    {
        // Every reader fills a new VertexData, so nothing left by one read can make the next check
        // pass. The trace names the reader when a check fails.
        SCOPED_TRACE("streamed");
        VertexData data;
        ReadStreamed<false>(data, WriteStreamed<false>(stored));
        check(data);
    }
    {
        // Writing and reading both swap, so the check sees the same counts and masks as in the
        // unswapped case. The block travels as raw bytes and is compared as it was stored.
        SCOPED_TRACE("byte-swapped");
        VertexData data;
        ReadStreamed<true>(data, WriteStreamed<true>(stored));
        check(data);
    }
    {
        // This reader is handed the layout of the stored type and matches it to the fields
        // VertexData asks for, which is the path that copes with records whose fields differ.
        SCOPED_TRACE("type tree");
        VertexData data;
        BlockedBytes bytes(WriteStreamed<false>(stored));
        SafeBinaryRead reader;
        SafeReadInto(data, bytes, StoredLayoutOf(stored), kNoTransferInstructionFlags, reader);
        check(data);
    }
}
} // namespace

// Expected numbers follow from the default formats: position 12 bytes, colour 4, first texture
// coordinate 8. With three vertices, stream 0 holds position and colour, 16 × 3 = 48 bytes, stream
// 1 starts at 48 and adds 8 × 3 = 24, giving 72. An offset of 48 is a multiple of 16 but not of
// 32, so stream starts are not rounded up to 32.
TEST(VertexDataLayout, StreamsFollowTheLayoutRule)
{
    const VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    struct Case
    {
        const char* name;
        // One channel mask per stream; a bit set here counts only if the channel is also present
        // in the mask below.
        VertexStreamsLayout streams;
        uint32_t channels;
        uint32_t vertexCount;
        uint32_t offsets[4];
        uint32_t strides[4];
        // Size of the whole block including the gap between streams: in the rounded case 32 + 5 ×
        // 8 = 72, although the vertices alone need 60 bytes.
        uint32_t dataSize;
    } cases[] = {
        {"position+colour, uv apart", {{0x05, 0x08, 0, 0}}, 0x0D, 3, {0, 48, 0, 0}, {16, 8, 0, 0}, 72},
        {"empty stream 1 takes no room", {{0x05, 0, 0x08, 0}}, 0x0D, 3, {0, 0, 48, 0}, {16, 0, 8, 0}, 72},
        // Stream 0 ends at byte 20: stream 1 starts at 32, and the end is not rounded.
        {"second stream rounded up", {{0x04, 0x08, 0, 0}}, 0x0C, 5, {0, 32, 0, 0}, {4, 8, 0, 0}, 72},
        {"channel in no stream is dropped", {{0x01, 0, 0, 0}}, 0x03, 2, {0, 0, 0, 0}, {12, 0, 0, 0}, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexDataInfo info;
        info.UpdateStreams(c.vertexCount, c.channels, 0, c.streams, layout);
        uint32_t vertexSize = 0;
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ(c.offsets[s], info.GetStream(s).offset) << s;
            EXPECT_EQ(c.strides[s], info.GetStream(s).stride) << s;
            // The stream's mask is the intersection of what the layout assigns and what is
            // present, so a channel missing from either side must not show up.
            EXPECT_EQ(c.streams.channelMasks[s] & c.channels, info.GetStream(s).channelMask) << s;
            vertexSize += c.strides[s];
        }
        // Vertex size is the sum of the strides over all four streams and leaves out the rounding
        // between them, so it cannot be used to derive the data size.
        EXPECT_EQ(c.dataSize, info.GetDataSize());
        EXPECT_EQ(vertexSize, info.GetVertexSize());
    }

    // Offsets inside a vertex restart in each stream: colour follows the 12 position bytes in
    // stream 0, while the texture coordinate is at 0 in stream 1. A channel that is absent reports
    // stream index -1, and an info without streams counts none as active.
    VertexDataInfo info;
    info.UpdateStreams(3, 0x0D, 0, {{0x05, 0x08, 0, 0}}, layout);
    EXPECT_EQ(0, info.GetChannel(kShaderChannelVertex).offset);
    EXPECT_EQ(12, info.GetChannel(kShaderChannelColor).offset);
    EXPECT_EQ(1, info.GetChannel(kShaderChannelTexCoord0).stream);
    EXPECT_EQ(0, info.GetChannel(kShaderChannelTexCoord0).offset);
    EXPECT_EQ(-1, info.GetStreamIndex(kShaderChannelNormal));
    EXPECT_EQ(1, info.GetStreamIndex(kShaderChannelTexCoord0));
    EXPECT_EQ(2, info.GetActiveStreamCount());
    EXPECT_EQ(0, VertexDataInfo().GetActiveStreamCount());
    // Removing a channel zeroes its description.
    info.UpdateStreams(3, 0, 0x04, {{0x05, 0x08, 0, 0}}, layout);
    // 0x0D without bit 2 leaves 0x09. The colour's four bytes also leave stream 0, so its stride
    // drops from 16 to 12.
    EXPECT_EQ(0x09u, info.GetChannelMask());
    EXPECT_EQ(ChannelInfo(), info.GetChannel(kShaderChannelColor));
    EXPECT_EQ(12, info.GetStream(0).stride);
}

// The two tables differ in one byte of the last channel, so a comparison that stopped early would
// call them equal. Exactly one order may hold, as sorted containers require.
TEST(VertexDataLayout, ChannelsInfoOrdersByItsBytes)
{
    VertexChannelsInfo a{}, b{};
    a.channels[7].dimension = 3;
    b.channels[7].dimension = 4;
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a == b);
}

// The second argument of Resize adds channels to those already present and the third removes them.
// Passing 0 for both keeps the current set, which the last calls rely on.
TEST(VertexDataResize, KeepsDataAndZeroesWhatIsNew)
{
    const VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    VertexData data;
    data.Resize(2, 0x01, 0, VertexLayouts::kVertexStreamsDefault, layout);
    ASSERT_NE(nullptr, data.GetDataPtr());
    // The block's start is expected on a 32-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32);
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    memcpy(data.GetDataPtr(), positions, sizeof(positions));

    // Same layout, one stream: the block grows in place and the new tail (and the spare bytes) read zero.
    data.Resize(4, 0x01, 0, VertexLayouts::kVertexStreamsDefault, layout);
    // Four positions of 12 bytes make 48. The loop below starts at 24, the end of the two old
    // vertices, and runs 16 bytes past the new end, so the allocation must reach at least that
    // far.
    ASSERT_EQ(48u, data.GetDataSize());
    EXPECT_EQ(0, memcmp(positions, data.GetDataPtr(), sizeof(positions)));
    for (uint32_t i = 24; i < 48 + 16; ++i)
        ASSERT_EQ(0, data.GetDataPtr()[i]) << i;

    // A new channel re-lays the stream: the positions move with their vertices, the normals are zero.
    data.Resize(4, 0x02, 0, VertexLayouts::kVertexStreamsDefault, layout);
    // Position and normal now share the stream, 12 + 12 = 24 bytes per vertex. Vertex 1 therefore
    // moves from byte 12 to byte 24, and its z, the value 6, is found at 24 + 8 = 32.
    ASSERT_EQ(24, data.GetStream(0).stride);
    EXPECT_EQ(4.0F, FloatAt(data.GetDataPtr() + 24));
    EXPECT_EQ(6.0F, FloatAt(data.GetDataPtr() + 32));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(0, data.GetDataPtr()[24 + 12 + i]);

    // Shrinking in place also clears the bytes after the new end.
    data.Resize(1, 0, 0, VertexLayouts::kVertexStreamsDefault, layout);
    // One vertex of 24 bytes remains. Bytes 24 to 39 held vertex 1 before, so finding zeros there
    // shows they were cleared and not just left out of the size.
    EXPECT_EQ(24u, data.GetDataSize());
    for (int i = 24; i < 40; ++i)
        EXPECT_EQ(0, data.GetDataPtr()[i]);

    // With no vertices the block goes away but the channel set stays: position and normal still
    // give mask 0x03, and a later Resize can build on it.
    data.Resize(0, 0, 0, VertexLayouts::kVertexStreamsDefault, layout);
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(0x03u, data.GetChannelMask());
}

// Signed bytes scale by 127 and colour bytes by 255, with out-of-range input clamped. For example
// 2.0 becomes 127, -0.01 × 127 = -1.27 becomes -1, and 0.5 × 255 = 127.5 becomes 128.
TEST(VertexDataCopy, ConvertsEachComponentByTheFormatRules)
{
    struct Case
    {
        float value;
        uint8_t format;
        int expected; // the stored byte, signed for FormatByte
    } cases[] = {
        {-1.0F, kChannelFormatByte, -127}, {1.0F, kChannelFormatByte, 127},  {0.0F, kChannelFormatByte, 0},
        {2.0F, kChannelFormatByte, 127},   {-0.003F, kChannelFormatByte, 0}, {-0.01F, kChannelFormatByte, -1},
        {0.5F, kChannelFormatColor, 128},  {-1.0F, kChannelFormatColor, 0},  {1.5F, kChannelFormatColor, 255},
    };
    for (const Case& c : cases)
    {
        float source = c.value;
        // 0x55 is 85, which no case expects, so a conversion that writes nothing fails.
        uint8_t destination = 0x55;
        VertexDataInfo from = OneVertex(&source, kShaderChannelNormal, kChannelFormatFloat, 1);
        VertexDataInfo to = OneVertex(&destination, kShaderChannelNormal, c.format, 1);
        CopyVertexDataChannels(1, 1u << kShaderChannelNormal, from, to);
        // The same stored byte reads as signed or unsigned depending on the format: 0x81 is -127
        // as a signed byte but 129 as a colour.
        const int stored = c.format == kChannelFormatByte ? int(int8_t(destination)) : int(destination);
        EXPECT_EQ(c.expected, stored) << c.value;
    }

    struct ToFloat
    {
        uint8_t format;
        // Wide enough for a half float; one-byte formats read just the first byte in memory, which
        // on a little-endian machine is the low one. The byte 0x80 is -128, and -128 / 127 gives
        // -1.007874.
        uint16_t bits;
        float expected;
        float tolerance;
    } toFloat[] = {
        {kChannelFormatColor, 255, 1.0F, 0.0F},
        {kChannelFormatByte, 0x80, -1.007874F, 1e-6F}, // no clamping below -1
        {kChannelFormatFloat16, 0x0001, std::ldexp(1.0F, -24), 0.0F},
        {kChannelFormatFloat16, 0x7C00, std::numeric_limits<float>::infinity(), 0.0F},
        {kChannelFormatFloat16, 0x8000, -0.0F, 0.0F},
    };
    for (const ToFloat& c : toFloat)
    {
        uint16_t source = c.bits;
        float destination = 7.0F;
        VertexDataInfo from = OneVertex(&source, kShaderChannelTexCoord0, c.format, 1);
        VertexDataInfo to = OneVertex(&destination, kShaderChannelTexCoord0, kChannelFormatFloat, 1);
        CopyVertexDataChannels(1, 1u << kShaderChannelTexCoord0, from, to);
        // Exact cases use plain equality: infinity minus infinity is NaN, so a distance says
        // nothing there.
        if (c.tolerance == 0.0F)
            EXPECT_EQ(c.expected, destination) << c.bits;
        else
            EXPECT_NEAR(c.expected, destination, c.tolerance) << c.bits;
        // Negative zero compares equal to zero, so the half float 0x8000 needs its sign checked
        // separately.
        EXPECT_EQ(std::signbit(c.expected), std::signbit(destination)) << c.bits;
    }
}

// Three components are copied into four. When a position changes format, the missing w becomes 1,
// which is 0x3C00 as a half float; a normal gets 0, and so does a position whose format stays the
// same.
TEST(VertexDataCopy, FillsTheFourthComponentOnlyForPositionsAcrossFormats)
{
    const float xyz[3] = {1.0F, 2.0F, 3.0F};
    struct Case
    {
        ShaderChannel channel;
        uint8_t format;
        uint32_t expectedW; // bits of the fourth component
    } cases[] = {
        {kShaderChannelVertex, kChannelFormatFloat16, 0x3C00},
        {kShaderChannelNormal, kChannelFormatFloat16, 0},
        {kShaderChannelVertex, kChannelFormatFloat, 0}, // same format: the rest is zeroed, not filled
    };
    for (const Case& c : cases)
    {
        float source[3] = {xyz[0], xyz[1], xyz[2]};
        uint8_t destination[16];
        // Filled with a non-zero pattern so that an expected w of 0 proves the component was
        // written.
        memset(destination, 0x55, sizeof(destination));
        VertexDataInfo from = OneVertex(source, c.channel, kChannelFormatFloat, 3);
        VertexDataInfo to = OneVertex(destination, c.channel, c.format, 4);
        CopyVertexDataChannels(1, 1u << c.channel, from, to);
        const uint32_t size = GetChannelFormatSize(c.format);
        // Just the format's two or four bytes are copied, so w starts at zero to keep the upper
        // half clear for half floats.
        uint32_t w = 0;
        memcpy(&w, destination + 3 * size, size);
        EXPECT_EQ(c.expectedW, w) << c.channel << " " << int(c.format);
        if (c.format == kChannelFormatFloat16)
        {
            uint16_t y;
            memcpy(&y, destination + 2, 2);
            EXPECT_EQ(0x4000, y); // 2.0
        }
    }
}

TEST(VertexDataCopy, UnsupportedPairLogsAndLeavesOnlyThatChannel)
{
    // Both layouts put the position in the first four bytes and the normal behind it. The
    // destination is exactly 6 bytes: four for the colour position, two for the normal cut from
    // four components to two.
    LogCapture log;
    // Position float16 × 2 into colour bytes: no conversion; the normal is still copied.
    uint8_t source[8] = {0x00, 0x3C, 0x00, 0x40, 9, 9, 9, 9};
    uint8_t destination[6] = {0x11, 0x11, 0x22, 0x22, 0, 0};
    VertexDataInfo from, to;
    // These infos supply only streams and channel tables; the memory is passed to CopyChannels
    // separately.
    from.UpdateStreams(1, 0x03, 0, VertexLayouts::kVertexStreamsDefault,
                       LayoutWith({{kShaderChannelVertex, {kChannelFormatFloat16, 2}},
                                   {kShaderChannelNormal, {kChannelFormatColor, 4}}}));
    to.UpdateStreams(1, 0x03, 0, VertexLayouts::kVertexStreamsDefault,
                     LayoutWith({{kShaderChannelVertex, {kChannelFormatColor, 4}},
                                 {kShaderChannelNormal, {kChannelFormatColor, 2}}}));
    CopyChannels(1, 0x03, from.GetStreams(), from.GetChannels(), source, to.GetStreams(), to.GetChannels(),
                 destination);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Unsupported conversion of vertex formats", VertexDataMessage(log));
    // The position's bytes keep their old pattern, while the normal's two components arrive as 9,
    // so one refused channel does not stop the ones after it.
    EXPECT_EQ(0x11, destination[0]);
    EXPECT_EQ(0x22, destination[3]);
    EXPECT_EQ(9, destination[4]);
    EXPECT_EQ(9, destination[5]);
}

// Each vertex is 16 bytes, position at 0 and colour at 12, and the steps build on each other: the
// swap runs on the cleared block and the remap on the swapped one.
TEST(VertexDataChannels, ClearSwapAndRemap)
{
    const VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
    VertexData data;
    data.Resize(3, 0x05, 0, VertexLayouts::kVertexStreamsDefault, layout);
    uint8_t* block = data.GetDataPtr();
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        block[i] = uint8_t(i + 1);
    // First vertex 1, then a count of 1. A cleared colour is opaque white, all 0xFF, while a
    // cleared position is zero, so the fill value depends on the channel.
    ClearVertexDataChannels(1, 1, 0x04, data);
    EXPECT_EQ(0xFFu, block[16 + 12]);
    EXPECT_EQ(0xFFu, block[16 + 15]);
    EXPECT_EQ(uint8_t(12 + 1), block[12]); // vertex 0 untouched
    ClearVertexDataChannels(1, 1, 0x01, data);
    EXPECT_EQ(0u, block[16]);
    EXPECT_EQ(0u, block[27]);

    // Positions reversed in groups of four bytes, colours left as they are.
    const std::vector<uint8_t> before(block, block + data.GetDataSize());
    data.SwapEndianess();
    for (int v = 0; v < 3; ++v)
    {
        // Byte b of a swapped float comes from byte 3 - b of the same float, so bytes 0 1 2 3 read
        // 3 2 1 0. Colours are single bytes and have no order to change.
        const uint8_t* was = before.data() + v * 16;
        const uint8_t* now = data.GetDataPtr() + v * 16;
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(was[k * 4 + 3 - b], now[k * 4 + b]);
        EXPECT_EQ(0, memcmp(was + 12, now + 12, 4));
    }

    LogCapture log;
    // Vertex 2 becomes the new vertex 0; index 3 is one past the last of three vertices, so new
    // vertex 1 is left all zero.
    const uint32_t indices[2] = {2, 3};
    RemapVertexDataChannels(indices, 2, data);
    EXPECT_EQ(2u, data.GetVertexCount());
    // The colour is compared because the swap left it as it was in the saved copy; the position
    // bytes there are in the other order.
    EXPECT_EQ(0, memcmp(before.data() + 32 + 12, data.GetDataPtr() + 12, 4));
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(0, data.GetDataPtr()[i]);
    ASSERT_EQ(2u, log.Count()); // once per present channel of the skipped vertex
    EXPECT_EQ("Index out of range in RemapVertexDataChannels()", VertexDataMessage(log));
}

// Mask 0x8B holds position, normal, first texture coordinate and tangent, spread over more than
// one stream, so the stream numbers in the channel table have to survive the trip too.
TEST(VertexDataStored, RoundTripsThroughEveryReader)
{
    VertexData source;
    source.Resize(3, 0x8B, 0, VertexLayouts::kVertexStreamsSkinnedHotColdSplit, VertexLayouts::kVertexChannelsDefault);
    for (uint32_t i = 0; i < source.GetDataSize(); ++i)
        source.GetDataPtr()[i] = uint8_t(i * 7);
    StoredVertexData stored;
    stored.currentChannels = source.GetChannelMask();
    stored.vertexCount = 3;
    stored.channels.assign(source.GetChannels(), source.GetChannels() + 8);
    stored.block.assign(source.GetDataPtr(), source.GetDataPtr() + source.GetDataSize());
    EXPECT_EQ(WriteStreamed<false>(stored), WriteStreamed<false>(source));

    ReadThroughEveryReader(stored,
                           [&](VertexData& data)
                           {
                               EXPECT_EQ(source.GetChannelsInfo(), data.GetChannelsInfo());
                               ASSERT_EQ(source.GetDataSize(), data.GetDataSize());
                               EXPECT_EQ(0, memcmp(source.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()));
                           });
}

namespace
{
// An offset of 99 kept from the record would fail the tests that expect recomputed offsets such as
// 12 and 16.
ChannelInfo StoredChannel(uint8_t stream, uint8_t format, uint8_t dimension)
{
    ChannelInfo info;
    info.stream = stream;
    info.format = format;
    info.dimension = dimension;
    info.offset = 99; // stored offsets are never trusted
    return info;
}
} // namespace

TEST(VertexDataStored, OlderChannelTablesAreConverted)
{
    LogCapture log;
    // Six entries: entry 5 is the tangent; a colour in colour bytes gets four components.
    StoredVertexData six;
    six.vertexCount = 2;
    // Bits 0, 2 and 5. Bit 5 is the tangent in this table and moves to bit 7, giving 0x85. The
    // vertex is 12 + 4 + 16 = 32 bytes once the colour has its fourth component.
    six.currentChannels = 0x25;
    six.channels = {StoredChannel(0, kChannelFormatFloat, 3), {}, StoredChannel(0, kChannelFormatColor, 3), {}, {},
                    StoredChannel(0, kChannelFormatFloat, 4)};
    six.block.assign(2 * 32, 0xAB);
    ReadThroughEveryReader(six,
                           [](VertexData& data)
                           {
                               EXPECT_EQ(0x85u, data.GetChannelMask());
                               EXPECT_EQ(4, data.GetChannel(kShaderChannelColor).dimension);
                               EXPECT_EQ(12, data.GetChannel(kShaderChannelColor).offset);
                               EXPECT_EQ(16, data.GetChannel(kShaderChannelTangent).offset);
                               EXPECT_FALSE(data.HasChannel(kShaderChannelTexCoord2));
                               EXPECT_FALSE(data.HasChannel(kShaderChannelTexCoord3));
                               EXPECT_EQ(32, data.GetStream(0).stride);
                               ASSERT_NE(nullptr, data.GetDataPtr());
                               // The last byte of two 32-byte vertices, so the whole stored block
                               // was taken over.
                               EXPECT_EQ(0xAB, data.GetDataPtr()[63]);
                           });
    // No entries: the mask's old bit 5 (tangent) moves to bit 7; default formats in one stream.
    StoredVertexData none;
    none.vertexCount = 1;
    // Bits 0, 1 and 5 become 0x83. Position and normal take 24 bytes, which is the tangent's
    // offset, and its 16 bytes bring the stride to 40.
    none.currentChannels = 0x23;
    none.block.assign(40, 1);
    ReadThroughEveryReader(none,
                           [](VertexData& data)
                           {
                               EXPECT_EQ(0x83u, data.GetChannelMask());
                               EXPECT_EQ(40, data.GetStream(0).stride);
                               EXPECT_EQ(24, data.GetChannel(kShaderChannelTangent).offset);
                               EXPECT_EQ(4, data.GetChannel(kShaderChannelTangent).dimension);
                           });
    EXPECT_EQ(0u, log.Count()) << log.Text();

    // Seven entries name no known table.
    StoredVertexData seven;
    seven.vertexCount = 1;
    seven.currentChannels = 1;
    seven.channels.assign(7, StoredChannel(0, kChannelFormatFloat, 3));
    seven.block.assign(12, 0);
    ReadThroughEveryReader(seven,
                           [&](VertexData& data)
                           {
                               EXPECT_EQ(0u, data.GetChannelMask());
                               EXPECT_EQ(nullptr, data.GetDataPtr());
                               // One message per reader; clearing the log at the end of the check
                               // keeps the count at 1 for the next.
                               ASSERT_EQ(1u, log.Count());
                               EXPECT_EQ("Unknown shader channel count", VertexDataMessage(log));
                               log.Clear();
                           });
}

TEST(VertexDataStored, SwappedRecordReadsBackAfterSwapEndianess)
{
    VertexData source;
    source.Resize(2, 0x05, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    const float position[3] = {1.5F, -2.0F, 3.25F};
    // Vertex 1 starts at byte 16, and its colour at 16 + 12, so the test covers both a channel
    // that swaps and one that must not.
    memcpy(source.GetDataPtr() + 16, position, sizeof(position));
    source.GetDataPtr()[16 + 12] = 0x12;
    // What a machine of the other byte order writes: its floats reversed, the record swapped.
    VertexData other(source, source.GetChannelMask());
    other.SwapEndianess();
    VertexData data;
    // The swapping reader puts the counts right but leaves the block's floats reversed, which is
    // why SwapEndianess has to follow the read.
    ASSERT_TRUE(ReadStreamed<true>(data, WriteStreamed<true>(other)));
    data.SwapEndianess();
    EXPECT_EQ(0, memcmp(source.GetDataPtr(), data.GetDataPtr(), source.GetDataSize()));
}

TEST(VertexDataStored, CorruptChannelsEndTheRecordWithoutChannels)
{
    // A channel with stream byte 4 or a format past the size table indexed past the stream array and
    // the size table; a stream vertex above 255 bytes wrapped its 8-bit stride.
    struct Case
    {
        const char* name;
        // Placed as the normal beside a valid position, so the record must lose all its channels
        // and not just the bad one. In the last case 12 + 61 × 4 = 256 bytes, one more than a
        // stride can hold.
        ChannelInfo bad;
    } cases[] = {
        {"stream 4", StoredChannel(4, kChannelFormatFloat, 3)},
        {"stream 255", StoredChannel(255, kChannelFormatFloat, 3)},
        {"format 5", StoredChannel(0, 5, 3)},
        {"format 255", StoredChannel(1, 255, 1)},
        {"vertex of 256 bytes", StoredChannel(0, kChannelFormatFloat, 61)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredVertexData stored;
        stored.vertexCount = 4;
        stored.currentChannels = 0x03;
        stored.channels.assign(8, ChannelInfo());
        stored.channels[0] = StoredChannel(0, kChannelFormatFloat, 3);
        stored.channels[1] = c.bad;
        stored.block.assign(64, 0x33);
        ReadThroughEveryReader(stored,
                               [](VertexData& data)
                               {
                                   EXPECT_EQ(0u, data.GetChannelMask());
                                   EXPECT_EQ(0u, data.GetDataSize());
                                   EXPECT_EQ(nullptr, data.GetDataPtr());
                                   for (int s = 0; s < 4; ++s)
                                       EXPECT_EQ(0, data.GetStream(s).stride);
                               });
    }
}

TEST(VertexDataStored, BlockSizeFollowsTheLayoutNotTheRecord)
{
    // The stored byte count was taken whatever the layout needed, so a short block was read past later.
    struct Case
    {
        const char* name;
        // The layout is one float position, so the needed size is 12 × vertexCount: 48 bytes for 4
        // vertices. For 0x7FFFFFFF it is 25,769,803,764 bytes, which does not fit in 32 bits, so
        // the comparison with the stored size must not wrap.
        uint32_t vertexCount;
        size_t storedBytes;
        bool keepsChannels;
        // Messages expected from each reader, not from all three together.
        size_t messages;
    } cases[] = {
        {"exact", 4, 48, true, 0},
        {"longer than the layout", 4, 100, true, 1},
        {"shorter than the layout", 4, 20, false, 1},
        {"vertex count far beyond the bytes", 0x7FFFFFFF, 48, false, 1},
        {"vertex count past 4 GB", 0xFFFFFFFF, 48, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredVertexData stored;
        stored.vertexCount = c.vertexCount;
        stored.currentChannels = 0x01;
        stored.channels.assign(8, ChannelInfo());
        stored.channels[0] = StoredChannel(0, kChannelFormatFloat, 3);
        for (size_t i = 0; i < c.storedBytes; ++i)
            stored.block.push_back(uint8_t(i));
        LogCapture log;
        ReadThroughEveryReader(stored,
                               [&](VertexData& data)
                               {
                                   EXPECT_EQ(c.messages, log.Count()) << log.Text();
                                   log.Clear();
                                   if (!c.keepsChannels)
                                   {
                                       EXPECT_EQ(0u, data.GetChannelMask());
                                       EXPECT_EQ(0u, data.GetVertexCount());
                                       EXPECT_EQ(nullptr, data.GetDataPtr());
                                       return;
                                   }
                                   ASSERT_EQ(48u, data.GetDataSize());
                                   ASSERT_NE(nullptr, data.GetDataPtr());
                                   for (uint32_t i = 0; i < 48; ++i)
                                       ASSERT_EQ(uint8_t(i), data.GetDataPtr()[i]);
                                   // The spare bytes after the block must be zero even when the
                                   // record held 100 bytes, so the surplus must not spill into
                                   // them.
                                   for (uint32_t i = 48; i < 64; ++i)
                                       ASSERT_EQ(0, data.GetDataPtr()[i]);
                               });
    }
}

TEST(VertexDataStored, DeclaredLayout)
{
    VertexData data;
    const TypeTree tree = StoredLayoutOf(data);
    core::string text;
    tree.Root().DebugPrint(text, 0);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t metaFlag;
    } expected[] = {{"m_CurrentChannels", "unsigned int", 1},
                    {"m_VertexCount", "unsigned int", 1},
                    {"m_Channels", "vector", 1},
                    {"m_DataSize", "TypelessData", 1}};
    // Walks the declared fields in order. The null check after the loop catches an added field,
    // and the one inside it a missing field.
    TypeTreeIterator field = tree.Root().Children();
    for (const Field& f : expected)
    {
        ASSERT_FALSE(field.IsNull()) << text.c_str();
        EXPECT_STREQ(f.name, field.Name());
        EXPECT_STREQ(f.type, field.Type());
        EXPECT_EQ(f.metaFlag, field.GetNode()->m_MetaFlag & 1u) << f.name;
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
    EXPECT_STREQ("VertexData", tree.Root().Type());
    // The channel entries: four bytes, each hidden.
    TypeTreeIterator channel = tree.Root().Children().Next().Next().Children().Children().Next().Children();
    // The iterator stands on the first member of the array's element type, reached through the
    // third field of the record. The order matters because the streamed form has no names to go
    // by.
    for (const char* name : {"stream", "offset", "format", "dimension"})
    {
        ASSERT_FALSE(channel.IsNull()) << text.c_str();
        EXPECT_STREQ(name, channel.Name());
        EXPECT_STREQ("UInt8", channel.Type());
        EXPECT_EQ(1u, channel.GetNode()->m_MetaFlag & 1u);
        channel = channel.Next();
    }
}

namespace
{
// An older stored form without the block's bytes.
struct NoBytes
{
    // Mask 1 is the position alone, so the record's layout needs 12 bytes per vertex.
    uint32_t currentChannels = 1;
    uint32_t vertexCount = 0;
    std::vector<ChannelInfo> channels;
    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(currentChannels, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        transfer.Transfer(channels, "m_Channels");
    }
};
} // namespace

// The existing block has 2 × 12 = 24 bytes. A record of two vertices needs just that and keeps the
// block with its marker byte; three vertices need 36, so block and channels are dropped with one
// message.
TEST(VertexDataStored, RecordWithoutBytesKeepsOnlyACoveringBlock)
{
    // An older stored type without the bytes field kept the old block whatever the new layout needed.
    for (uint32_t vertexCount : {2u, 3u})
    {
        SCOPED_TRACE(vertexCount);
        VertexData data;
        data.Resize(2, 0x01, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
        data.GetDataPtr()[0] = 0x42;
        NoBytes stored;
        stored.vertexCount = vertexCount;
        stored.channels.assign(8, ChannelInfo());
        stored.channels[0] = StoredChannel(0, kChannelFormatFloat, 3);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        // Only the type tree reader is used: it knows from the stored layout that the bytes field
        // is absent, whereas a streamed read would expect it in the data.
        SafeBinaryRead reader;
        LogCapture log;
        SafeReadInto(data, bytes, StoredLayoutOf(stored), kNoTransferInstructionFlags, reader);
        if (vertexCount == 2)
        {
            ASSERT_NE(nullptr, data.GetDataPtr());
            EXPECT_EQ(0x42, data.GetDataPtr()[0]);
            EXPECT_EQ(24u, data.GetDataSize());
            EXPECT_EQ(0u, log.Count());
        }
        else
        {
            EXPECT_EQ(nullptr, data.GetDataPtr());
            EXPECT_EQ(0u, data.GetChannelMask());
            EXPECT_EQ(1u, log.Count());
        }
    }
}

// Goes from one stream to two and back. The middle step is compared channel by channel because
// offsets and strides differ; the final block must match the source byte for byte.
TEST(VertexDataCopy, RelayoutMovesEveryChannelWithItsVertex)
{
    const uint32_t channels = 0xBF; // all but the last texture coordinate
    VertexData source;
    source.Resize(5, channels, 0, VertexLayouts::kVertexStreamsDefault, VertexLayouts::kVertexChannelsDefault);
    for (uint32_t i = 0; i < source.GetDataSize(); ++i)
        source.GetDataPtr()[i] = uint8_t(i * 31 + 7);
    VertexData split(source, channels, VertexLayouts::kVertexStreamsSkinnedHotColdSplit, source.GetChannelsLayout());
    ASSERT_EQ(2, split.GetActiveStreamCount());
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const uint32_t bytes = source.GetChannel(c).CalcSize();
        for (uint32_t v = 0; v < 5; ++v)
            ASSERT_EQ(0,
                      memcmp(source.GetChannelDataPtr(ShaderChannel(c)) + v * source.GetChannelStride(ShaderChannel(c)),
                             split.GetChannelDataPtr(ShaderChannel(c)) + v * split.GetChannelStride(ShaderChannel(c)),
                             bytes))
                << c << " " << v;
    }
    VertexData back(split, channels, VertexLayouts::kVertexStreamsDefault, source.GetChannelsLayout());
    EXPECT_EQ(0, memcmp(source.GetDataPtr(), back.GetDataPtr(), source.GetDataSize()));
}

TEST(VertexDataCopy, OneChannelIntoAPackedArrayCopiesEveryVertexAndNothingPast)
{
    // Each channel alone in its stream (packed on both sides) and among all the others
    // (interleaved), copied into an array of that channel's elements with guard bytes after it.
    constexpr uint32_t kVertices = 37;
    // Bytes after the array's last element that must still hold 0xCD after the copy. The vertex
    // count of 37 is no multiple of 2, 4, 8 or 16, so copying in larger groups leaves a remainder.
    constexpr size_t kGuard = 64;
    for (const int channel : {int(kShaderChannelVertex), int(kShaderChannelNormal), int(kShaderChannelTangent),
                              int(kShaderChannelColor), int(kShaderChannelTexCoord0)})
        for (const uint32_t channels : {1u << channel, 0xBFu})
        {
            VertexData source;
            source.Resize(kVertices, channels, 0, VertexLayouts::kVertexStreamsDefault,
                          VertexLayouts::kVertexChannelsDefault);
            for (uint32_t i = 0; i < source.GetDataSize(); ++i)
                source.GetDataPtr()[i] = uint8_t(i * 29 + 3);
            const ChannelInfo& info = source.GetChannel(channel);
            const uint32_t bytes = info.CalcSize();
            const uint32_t stride = source.GetChannelStride(ShaderChannel(channel));
            // Confirms the setup: alone, the channel's stride equals its size, and among others it
            // is larger. Without this both rounds could exercise the same kind of copy.
            ASSERT_EQ(channels == (1u << channel), stride == bytes) << channel;
            std::vector<uint8_t> array(size_t(kVertices) * bytes + kGuard, 0xCD);
            VertexDataInfo single;
            ChannelFormatDimension format;
            format.format = info.format;
            format.dimension = info.dimension;
            // Describes the array as a single stream of this channel with the source's own format,
            // so the copy moves bytes without converting them.
            single.SetAsSingleChannel(array.data(), kVertices, ShaderChannel(channel), format);
            CopyVertexDataChannels(kVertices, 1u << channel, source, single);
            for (uint32_t v = 0; v < kVertices; ++v)
                ASSERT_EQ(0, memcmp(source.GetChannelDataPtr(ShaderChannel(channel)) + size_t(v) * stride,
                                    array.data() + size_t(v) * bytes, bytes))
                    << channel << " " << channels << " " << v;
            for (size_t i = size_t(kVertices) * bytes; i < array.size(); ++i)
                ASSERT_EQ(0xCD, array[i]) << channel << " " << channels << " " << i;
        }
}

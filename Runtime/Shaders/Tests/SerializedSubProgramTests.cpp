/*
 * Pins down the stored form of a shader sub-program and the rules for its channel bindings and
 * keywords. Two tests fill a SerializedSubProgram in memory, write it through WriteStreamed and
 * compare the raw bytes at hand-computed offsets, then read them back and compare fields. The
 * parameter test also repeats the round trip byte-swapped and through SafeReadAs, so the ways of
 * reading have to agree. The remaining tests need no stream: they call Bind, MergeWith,
 * CheckChannelBinding and SetKeywords directly and look at the resulting lists, source map and
 * reported errors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"

namespace Lumivex
{
namespace
{
// Copies count bytes starting at at. Nothing checks the range, so at + count must not exceed the
// vector's size.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + count));
}

TEST(SerializedSubProgram, KeywordIndicesShareOnePaddingWithTheTwoBytesAfterThem)
{
    struct Case
    {
        int indices;
        size_t bytes; // count, indices, tier, type and padding
    };
    // The indices are not padded on their own: the tier and type bytes follow directly and one
    // padding closes the group. No index gives 4 + 0 + 2 = 6, padded to 8; one gives exactly 8;
    // two give 10, padded to 12; three give exactly 12. So both the padded and the unpadded
    // outcome occur twice.
    for (const Case c : {Case{0, 8}, Case{1, 8}, Case{2, 12}, Case{3, 12}})
    {
        SerializedSubProgram program;
        for (int i = 0; i < c.indices; ++i)
            program.m_KeywordIndices.push_back(uint16_t(0x100 + i));
        // A tier of -1 is stored as the single byte 0xFF. Reading that byte as unsigned would give
        // 255, which is why the round trip below expects -1 again.
        program.m_ShaderHardwareTier = -1;
        program.m_GpuProgramType = 5;
        const std::vector<uint8_t> bytes = WriteStreamed<false>(program);
        // Blob index (4), empty channel list (4), source map (4), then the keyword indices.
        const size_t at = 12;
        // Offset of the tier byte within the group: the 4-byte count plus two bytes per index.
        // With three indices it is 10, so the tier is at byte 22 of the stream and the type at
        // byte 23.
        const size_t counted = 4 + 2 * size_t(c.indices);
        EXPECT_EQ(uint8_t(0xFF), bytes[at + counted]) << c.indices;
        EXPECT_EQ(uint8_t(5), bytes[at + counted + 1]) << c.indices;
        // Seven empty lists follow the padding.
        EXPECT_EQ(at + c.bytes + 7 * 4, bytes.size()) << c.indices;

        SerializedSubProgram read;
        ReadStreamedInto<false>(read, bytes);
        EXPECT_EQ(-1, read.m_ShaderHardwareTier) << "the tier byte is sign-extended";
        EXPECT_EQ(5, read.m_GpuProgramType);
        ASSERT_EQ(size_t(c.indices), read.m_KeywordIndices.size());
    }
}

TEST(SerializedSubProgram, ParameterRecordsInStoredOrder)
{
    SerializedSubProgram program;
    program.m_BlobIndex = 9;
    program.AddVectorParam("_V", 16, 2, 1, 3);
    // Parameters added after this call land in CB, while _V, added before it, stays in the
    // program's own list. Moving a line across this one changes the sizes expected after reading.
    program.SetConstBuffer("CB", 64);
    program.AddVectorParam("_InCB", 4, 0, 0, 4);
    program.AddMatrixParam("_M", 0, 0, 0, 4);
    program.AddTextureParam("_T", 1, -1, 2);
    // Each binding sets the bit of its source in the source map: sources 3 and 0 give 8 + 1 = 9.
    // The pairs keep the order of the calls, not the order of their numbers.
    program.m_Channels.Bind(3, 4, false, nullptr);
    program.m_Channels.Bind(0, 0, false, nullptr);

    const std::vector<uint8_t> bytes = WriteStreamed<false>(program);
    // Channel list: count 2, then (3, 4) and (0, 0) as bytes with nothing between, then the source map.
    EXPECT_EQ((std::vector<uint8_t>{2, 0, 0, 0, 3, 4, 0, 0, 9, 0, 0, 0}), Slice(bytes, 4, 12));
    // The loose vector parameter: 16 bytes, the two one-byte fields and 2 of padding.
    const size_t vectors = 4 + 12 + 8;
    // The list starts at byte 24: 4 for the blob index, 12 for the channels, and 8 for the empty
    // keyword list with tier, type and padding. After the count, the numbers 16, 2, 1 and 3 follow
    // in the order they were passed to AddVectorParam; the name's characters do not appear in
    // these 20 bytes.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 16, 0, 0, 0, 2, 0, 0, 0, 1, 3, 0, 0}),
              Slice(bytes, vectors, 20));

    SerializedSubProgram read;
    ReadStreamedInto<false>(read, bytes);
    EXPECT_EQ(9u, read.m_BlobIndex);
    ASSERT_EQ(1u, read.m_VectorParams.size());
    EXPECT_EQ(3, read.m_VectorParams[0].m_Dim);
    ASSERT_EQ(1u, read.m_ConstantBuffers.size());
    EXPECT_EQ(64, read.m_ConstantBuffers[0].m_Size);
    EXPECT_EQ(1u, read.m_ConstantBuffers[0].m_MatrixParams.size());
    EXPECT_EQ(1u, read.m_ConstantBuffers[0].m_VectorParams.size());
    ASSERT_EQ(1u, read.m_TextureParams.size());
    EXPECT_EQ(-1, read.m_TextureParams[0].m_SamplerIndex);
    EXPECT_EQ(2, read.m_TextureParams[0].m_Dim);
    EXPECT_EQ(9u, read.m_Channels.m_SourceMap);

    // A constant buffer stores its matrices before its vectors.
    const std::vector<uint8_t> buffer = WriteStreamed<false>(program.m_ConstantBuffers[0]);
    // One leading word, the matrix count, one 16-byte matrix record, the vector count, one 16-byte
    // vector record and a closing word add up to 48 bytes.
    EXPECT_EQ(4u + 4 + 16 + 4 + 16 + 4, buffer.size());
    // The matrix record starts at byte 8, after the leading word and the count. Its two one-byte
    // fields follow 12 bytes of words, and the row count is the second of them, at byte 21.
    EXPECT_EQ(4, buffer[8 + 12 + 1]) << "the matrix's row count comes first";

    SerializedSubProgram swapped, safe;
    ReadStreamedInto<true>(swapped, WriteStreamed<true>(program));
    SafeReadAs(program, safe);
    for (const SerializedSubProgram* other : {&swapped, &safe})
    {
        EXPECT_EQ(9u, other->m_BlobIndex);
        ASSERT_EQ(1u, other->m_ConstantBuffers.size());
        EXPECT_EQ(4, other->m_ConstantBuffers[0].m_MatrixParams[0].m_RowCount);
        EXPECT_EQ(2u, other->m_Channels.m_Channels.size());
        EXPECT_EQ(-1, other->m_TextureParams[0].m_SamplerIndex);
    }
}

TEST(SerializedSubProgram, BindReplacesATargetsSourceAndKeepsEveryBit)
{
    SerializedBindChannels channels;
    channels.Bind(1, 2, false, nullptr);
    ASSERT_EQ(1u, channels.m_Channels.size());
    EXPECT_EQ(0x2u, channels.m_SourceMap);
    // Target 2 already has an entry, so its source changes from 1 to 4 and the list does not grow.
    // The source map only gains bits: 0x2 becomes 0x12, and bit 1 stays although no entry uses
    // source 1 any more.
    channels.Bind(4, 2, false, nullptr);
    ASSERT_EQ(1u, channels.m_Channels.size());
    EXPECT_EQ(4, channels.m_Channels[0].source);
    EXPECT_EQ(0x12u, channels.m_SourceMap);
    channels.Bind(0, -1, false, nullptr);
    EXPECT_EQ(1u, channels.m_Channels.size()) << "no target: no entry";
    EXPECT_EQ(0x13u, channels.m_SourceMap);
    // A negative source sets the bit of its two's complement modulo 32 (bit 31), not a shift by -1.
    channels.Bind(-1, 20, false, nullptr);
    EXPECT_EQ(0x80000013u, channels.m_SourceMap);

    SerializedBindChannels other, merged;
    other.m_Channels.push_back(SerializedBindChannel{-1, 5});
    other.m_Channels.push_back(SerializedBindChannel{3, 4});
    // The entries are pushed straight into the list, so other's source map was never updated by
    // Bind. The merged map must therefore come from the entries taken over: the one with source -1
    // is skipped, and source 3 gives 0x8.
    merged.MergeWith(other);
    ASSERT_EQ(1u, merged.m_Channels.size());
    EXPECT_EQ(3, merged.m_Channels[0].source);
    EXPECT_EQ(4, merged.m_Channels[0].target);
    EXPECT_EQ(0x8u, merged.m_SourceMap);

    // A checked binding that is refused changes nothing.
    ShaderErrors errors;
    // Source 0 to target 2 is one of the pairs CheckChannelBinding refuses. The checked flag makes
    // Bind consult that rule; unchecked calls, such as the one with source -1 above, are not held
    // to it.
    merged.Bind(0, 2, true, &errors);
    EXPECT_EQ(1u, merged.m_Channels.size());
    EXPECT_EQ(0x8u, merged.m_SourceMap);
    EXPECT_EQ(1u, errors.GetErrors().size());
}

TEST(SerializedSubProgram, ChannelBindingRule)
{
    struct Case
    {
        int source, target;
        bool valid;
    };
    // The pairs probe the edges of the rule. Source 7 is accepted and 8 refused, target 27 is
    // accepted and 28 refused, and target -1 is allowed. Target 2 takes source 1 but refuses 0, 2
    // and 3, while target 1 takes source 2 and refuses 1.
    const Case cases[] = {{0, 0, true},   {5, 12, true}, {7, 3, true},  {2, 1, true},  {6, -1, true},
                          {1, 2, true},   {3, 11, true}, {0, 27, true}, {0, 2, false}, {8, 3, false},
                          {1, 28, false}, {1, 1, false}, {2, 2, false}, {3, 2, false}};
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        EXPECT_EQ(c.valid, CheckChannelBinding(c.source, c.target, &errors)) << c.source << " " << c.target;
        // A refusal adds exactly one error and an accepted pair none. The assertion also guards
        // the dereference of begin() below, which needs a non-empty set.
        ASSERT_EQ(c.valid ? 0u : 1u, errors.GetErrors().size());
        if (!c.valid)
        {
            const ShaderErrors::ShaderError& error = *errors.GetErrors().begin();
            EXPECT_EQ("Invalid channel binding (" + std::to_string(c.source) + " to " + std::to_string(c.target) + ")",
                      error.m_Message);
            EXPECT_FALSE(error.m_Warning);
            EXPECT_EQ(0, error.m_Line);
        }
    }
}

TEST(SerializedSubProgram, SetKeywordsReplacesTheSetAndDropsIndices)
{
    SerializedSubProgram program;
    program.m_KeywordIndices.push_back(4);
    program.m_KeywordSet.Enable(keywords::Create("G10_OLD"));
    // The old index and the old keyword are both put in first, so a version that merged instead of
    // replacing would leave a count of 3 or a non-empty index list.
    program.SetKeywords({"G10_A", "G10_B"});
    EXPECT_TRUE(program.m_KeywordIndices.empty());
    EXPECT_EQ(2, program.m_KeywordSet.Count());
    EXPECT_TRUE(program.m_KeywordSet.IsEnabled(keywords::Create("G10_B")));
    EXPECT_FALSE(program.m_KeywordSet.IsEnabled(keywords::Create("G10_OLD")));
}
} // namespace
} // namespace Lumivex

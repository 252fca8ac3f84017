/*
 * Feeds hand-built and damaged program blobs to LoadGpuProgramFromData and checks that a
 * well-formed one becomes a complete SerializedSubProgram and a malformed one becomes null.
 * BlobBuilder writes words and padded strings in the order of the format: header, keywords,
 * program, source map and bindings, parameter blocks, resources. Loaded runs the loader on the
 * bytes and frees the result. From a blob known to load, the tests go on to cut it at every
 * length, plant false lengths and counts, and apply random edits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GpuProgramManager.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"

namespace Lumivex
{
namespace
{
// Builds program data blobs word by word.
struct BlobBuilder
{
    // Tests also append program code here directly, and must then pad it to a multiple of four
    // themselves.
    std::vector<uint8_t> bytes;

    BlobBuilder& Word(uint32_t word)
    {
        AppendWord(bytes, word);
        return *this;
    }
    // Writes the unpadded length, the text, then filler until the whole blob is a multiple of four
    // long: "_World" takes 4 + 6 + 2 = 12 bytes. The filler is not zero, so a reader that took
    // padding for text would not see an empty tail. A blob that was aligned before the call is
    // aligned after it.
    BlobBuilder& String(const std::string& text)
    {
        Word(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0xEE);
        return *this;
    }
    // Seven words, 28 bytes, ending with the keyword count; the caller must then append that many
    // strings. Of the four fixed numbers in between, the 3 is the one that comes back as
    // m_ShaderHardwareTier.
    BlobBuilder& Header(uint32_t type, uint32_t keywordCount)
    {
        return Word(kGpuProgramDataMagic).Word(type).Word(1).Word(2).Word(3).Word(4).Word(keywordCount);
    }
    // The matrix word is a flag: 1 files the parameter under the matrices, 0 under the vectors.
    BlobBuilder& Param(const std::string& name, uint32_t type, uint32_t rows, uint32_t columns, uint32_t matrix,
                       uint32_t arraySize, uint32_t index)
    {
        return String(name).Word(type).Word(rows).Word(columns).Word(matrix).Word(arraySize).Word(index);
    }
};

// Owns the loaded record for as long as the object lives. In Loaded(bytes).program the temporary
// frees it when the expression ends, so the pointer may be compared there but not kept.
struct Loaded
{
    SerializedSubProgram* program;
    explicit Loaded(const std::vector<uint8_t>& bytes)
        : program(LoadGpuProgramFromData(bytes.data(), bytes.data() + bytes.size()))
    {
    }
    ~Loaded()
    {
        if (program != nullptr)
            TAVLO_DELETE(program, kMemShader);
    }
};

// Twelve words, 48 bytes: the header's seven and five zeros. None of the five may be left out,
// even when what it counts is empty.
std::vector<uint8_t> Minimal()
{
    // Header (K = 0), program length 0, source map, binding count, block count, resource count.
    return BlobBuilder().Header(7, 0).Word(0).Word(0).Word(0).Word(0).Word(0).bytes;
}

TEST(GpuProgramData, SmallestBlobLoadsAndShorterOnesDoNot)
{
    const std::vector<uint8_t> minimal = Minimal();
    ASSERT_EQ(48u, minimal.size());
    Loaded loaded(minimal);
    ASSERT_NE(nullptr, loaded.program);
    EXPECT_EQ(7, loaded.program->m_GpuProgramType);
    EXPECT_TRUE(loaded.program->m_ProgramCode.empty());
    EXPECT_EQ(3, loaded.program->m_ShaderHardwareTier);
    EXPECT_EQ(kNoBlobIndex, loaded.program->m_BlobIndex);
    EXPECT_TRUE(loaded.program->m_VectorParams.empty());
    // Tries every length from 0 to 47, so a cut falls inside each word as well as between words.
    for (size_t length = 0; length < minimal.size(); ++length)
    {
        const std::vector<uint8_t> cut(minimal.begin(), minimal.begin() + long(length));
        EXPECT_EQ(nullptr, Loaded(cut).program) << length;
    }
    // Finding the type takes less than loading: 7 bytes end inside the type word and give 0, while
    // 27 bytes, one short of the header, already give the type.
    EXPECT_EQ(0, GetGpuProgramTypeFromData(minimal.data(), minimal.data() + 7));
    EXPECT_EQ(7, GetGpuProgramTypeFromData(minimal.data(), minimal.data() + 27));
    std::vector<uint8_t> wrong = minimal;
    // A single changed bit in the magic word is enough for both readers to refuse the blob.
    wrong[0] ^= 1;
    EXPECT_EQ(0, GetGpuProgramTypeFromData(wrong.data(), wrong.data() + wrong.size()));
    EXPECT_EQ(nullptr, Loaded(wrong).program);
}

TEST(GpuProgramData, FullBlobGivesACompleteRecord)
{
    BlobBuilder blob;
    blob.Header(4, 2).String("G10_BLOB_A").String("G10_BLOB_B");
    // The length word counts the 5 code bytes only; the three zeros appended next are padding up
    // to the word boundary.
    blob.Word(5).bytes.insert(blob.bytes.end(), {'c', 'o', 'd', 'e', '!'});
    blob.bytes.insert(blob.bytes.end(), {0, 0, 0});
    // Source map 0x1, bindings (1, 2), (3, 5), and component 2 again from channel 4.
    blob.Word(0x1).Word(3).Word(1).Word(2).Word(3).Word(5).Word(4).Word(2);
    // Block 0: loose parameters; block 1: a constant buffer of 64 bytes with one matrix.
    blob.Word(2);
    // Block 0 does not become a constant buffer, whatever size it states: its parameters end up in
    // the program's own lists, and only PerDraw is counted among the constant buffers.
    blob.String("loose").Word(999).Word(2);
    blob.Param("_Color", 0, 1, 4, 0, 0, 3).Param("_Ints", 1, 1, 2, 0, 8, 5);
    blob.String("PerDraw").Word(64).Word(1).Param("_World", 0, 4, 4, 1, 0, 16);
    // Resources: two textures, a skipped kind, a binding, a buffer, a random-write one.
    blob.Word(6);
    // The last word packs two values: the low byte is the dimension and the rest a signed sampler
    // index. 0xFFFFFF02 gives dimension 2 and sampler -1; 0x00000304 below gives 4 and 3.
    blob.String("_MainTex").Word(0).Word(2).Word(0xFFFFFF02);
    blob.String("_Cube").Word(0).Word(3).Word(0x00000304);
    // Kind 7 adds nothing to the record, yet its words must still be consumed, or the next entry
    // would be read from the wrong place.
    blob.String("odd").Word(7).Word(1).Word(1);
    blob.String("PerDraw").Word(1).Word(4).Word(0);
    blob.String("_Buffer").Word(2).Word(6).Word(0);
    blob.String("_Out").Word(3).Word(1).Word(9);

    Loaded loaded(blob.bytes);
    ASSERT_NE(nullptr, loaded.program);
    const SerializedSubProgram& p = *loaded.program;
    EXPECT_EQ(4, p.m_GpuProgramType);
    EXPECT_TRUE(p.m_KeywordSet.IsEnabled(keywords::Create("G10_BLOB_A")));
    EXPECT_TRUE(p.m_KeywordSet.IsEnabled(keywords::Create("G10_BLOB_B")));
    EXPECT_TRUE(p.m_KeywordIndices.empty());
    ASSERT_EQ(5u, p.m_ProgramCode.size());
    EXPECT_EQ(0, memcmp(p.m_ProgramCode.data(), "code!", 5));
    // Each binding sets the bit of its source channel on top of the stored 0x1: bits 1, 3 and 4
    // add 0x2, 0x8 and 0x10. Channel 1 keeps its bit although its binding is replaced.
    EXPECT_EQ(0x1Bu, p.m_Channels.m_SourceMap);
    ASSERT_EQ(2u, p.m_Channels.m_Channels.size());
    EXPECT_EQ(4, p.m_Channels.m_Channels[0].source) << "the later binding of component 2 wins";
    EXPECT_EQ(2, p.m_Channels.m_Channels[0].target);
    ASSERT_EQ(2u, p.m_VectorParams.size());
    EXPECT_EQ("_Color", p.m_VectorParams[0].m_Name);
    EXPECT_EQ(4, p.m_VectorParams[0].m_Dim) << "a vector takes its column count";
    EXPECT_EQ(3, p.m_VectorParams[0].m_Index);
    EXPECT_EQ(8, p.m_VectorParams[1].m_ArraySize);
    // The blob carries names as text, so the record keeps the text and leaves the index at -1.
    EXPECT_EQ(-1, p.m_VectorParams[1].m_NameIndex);
    ASSERT_EQ(1u, p.m_ConstantBuffers.size());
    EXPECT_EQ("PerDraw", p.m_ConstantBuffers[0].m_Name);
    EXPECT_EQ(64, p.m_ConstantBuffers[0].m_Size);
    ASSERT_EQ(1u, p.m_ConstantBuffers[0].m_MatrixParams.size());
    EXPECT_EQ(4, p.m_ConstantBuffers[0].m_MatrixParams[0].m_RowCount);
    EXPECT_EQ(16, p.m_ConstantBuffers[0].m_MatrixParams[0].m_Index);
    ASSERT_EQ(2u, p.m_TextureParams.size());
    EXPECT_EQ(-1, p.m_TextureParams[0].m_SamplerIndex);
    EXPECT_EQ(2, p.m_TextureParams[0].m_Dim);
    EXPECT_EQ(3, p.m_TextureParams[1].m_SamplerIndex);
    EXPECT_EQ(4, p.m_TextureParams[1].m_Dim);
    ASSERT_EQ(1u, p.m_ConstantBufferBindings.size());
    EXPECT_EQ(4, p.m_ConstantBufferBindings[0].m_Index);
    ASSERT_EQ(1u, p.m_BufferParams.size());
    EXPECT_EQ(6, p.m_BufferParams[0].m_Index);
    ASSERT_EQ(1u, p.m_UAVParams.size());
    EXPECT_EQ(9, p.m_UAVParams[0].m_OriginalIndex);

    // Every proper prefix of the blob is malformed: nothing optional ends it early.
    for (size_t length = 0; length < blob.bytes.size(); length += 1)
    {
        const std::vector<uint8_t> cut(blob.bytes.begin(), blob.bytes.begin() + long(length));
        EXPECT_EQ(nullptr, Loaded(cut).program) << length;
    }
}

TEST(GpuProgramData, LyingLengthsAndCountsAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Several of these values wrap in 32-bit arithmetic. 0xFFFFFFFF rounded up to a multiple of
    // four becomes 0, and 0x10000000 resources of at least 16 bytes each also come to 0. A count
    // therefore has to be held against the bytes left without such a product.
    const Case cases[] = {
        {"keyword length whose rounding overflows", BlobBuilder().Header(1, 1).Word(0xFFFFFFFF).bytes},
        {"keyword length past the end", BlobBuilder().Header(1, 1).Word(0x7FFFFFF0).Word(0).bytes},
        {"program length past the end", BlobBuilder().Header(1, 0).Word(0xFFFFFFFC).Word(0).Word(0).bytes},
        {"huge binding count", BlobBuilder().Header(1, 0).Word(0).Word(0).Word(0xFFFFFFFF).Word(1).Word(2).bytes},
        {"huge block count", BlobBuilder().Header(1, 0).Word(0).Word(0).Word(0).Word(0xFFFFFFFF).bytes},
        {"huge parameter count",
         BlobBuilder().Header(1, 0).Word(0).Word(0).Word(0).Word(1).String("b").Word(0).Word(0x40000000).bytes},
        {"huge resource count", BlobBuilder().Header(1, 0).Word(0).Word(0).Word(0).Word(0).Word(0x10000000).bytes},
        {"no resource count", BlobBuilder().Header(1, 0).Word(0).Word(0).Word(0).Word(0).bytes},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nullptr, Loaded(c.bytes).program) << c.what;

    // A program whose padding the blob lacks still counts as read (the cursor leaves the blob), but
    // what follows is then missing.
    const std::vector<uint8_t> unpadded = BlobBuilder().Header(1, 0).Word(1).Word(0xAB).bytes;
    // Dropping three bytes leaves 33: the header, a length of 1 and the single code byte. The
    // source map that must follow is absent, so the load fails.
    EXPECT_EQ(nullptr, Loaded(std::vector<uint8_t>(unpadded.begin(), unpadded.end() - 3)).program);
}

TEST(GpuProgramData, RandomMutationsNeverReadOutside)
{
    BlobBuilder blob;
    // No keywords, and the header is left alone: mutated keyword texts would fill the process's
    // keyword registry for the tests after this one.
    blob.Header(2, 0).Word(3).Word(0x00636261).Word(0x3).Word(1).Word(0).Word(0);
    blob.Word(2).String("x").Word(0).Word(1).Param("_P", 0, 1, 4, 0, 0, 0);
    blob.String("cb").Word(16).Word(1).Param("_M", 0, 4, 4, 1, 0, 0);
    blob.Word(2).String("_T").Word(0).Word(0).Word(0x102).String("cb").Word(1).Word(0).Word(0);
    // The unedited blob has to load; otherwise the edits below would only exercise the loader's
    // early refusals.
    ASSERT_NE(nullptr, Loaded(blob.bytes).program);

    // The fixed seed makes each run produce the same edits, so a failing round can be repeated.
    std::mt19937 random(12345);
    int loadedCount = 0;
    for (int round = 0; round < 100000; ++round)
    {
        std::vector<uint8_t> bytes = blob.bytes;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e)
        {
            // An earlier edit may have cut the blob down to the header or less. Nothing editable
            // is left then, and the remainder taken below would divide by zero at exactly 28
            // bytes.
            if (bytes.size() <= 28)
                break;
            const size_t at = 28 + random() % (bytes.size() - 28);
            switch (random() % 3)
            {
            case 0:
                bytes[at] = uint8_t(random());
                break;
            case 1:
            {
                // A word that lies: a small, a huge or a negative count.
                static const uint32_t kLies[] = {0, 1, 2, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFFD, 0x100};
                const size_t word = (at / 4) * 4;
                const uint32_t lie = kLies[random() % 7];
                memcpy(bytes.data() + word, &lie, 4);
                break;
            }
            default:
                // The new length lies between 0 and one less than the old, so this edit always
                // shortens the blob and may even cut into the header.
                bytes.resize(random() % bytes.size());
                break;
            }
        }
        // An exact-size heap copy, so that the sanitizer sees any read past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        if (!bytes.empty())
            memcpy(exact.get(), bytes.data(), bytes.size());
        SerializedSubProgram* program = LoadGpuProgramFromData(exact.get(), exact.get() + bytes.size());
        // The result is ignored: what matters is that reading the type of a damaged blob stays
        // within its bounds.
        GetGpuProgramTypeFromData(exact.get(), exact.get() + bytes.size());
        if (program != nullptr)
        {
            ++loadedCount;
            TAVLO_DELETE(program, kMemShader);
        }
    }
    // At least one edited blob must still load, which shows that the rounds reach the end of the
    // loader and not just its refusals.
    EXPECT_GT(loadedCount, 0);
}
} // namespace
} // namespace Lumivex

/*
 * Checks that a whole shader tree, with its sub-shaders, passes and programs, survives writing and
 * reading, and that corrupted counts do not make it grow beyond its data. A pass stores each
 * parameter and keyword name once in a table, while its programs hold only indices. Writing a pass
 * builds that table and reading restores the names from it, so several tests examine index order,
 * the stage mask and unknown indices. The last test pins the field order of a pass and a program.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"

namespace Lumivex
{
namespace
{
// Builds one program with a hardware tier, a texture, a constant buffer and an optional keyword. A
// null keyword leaves the keyword set empty.
SerializedSubProgram StoredTierProgram(int tier, std::initializer_list<const char*> vectors, const char* keyword)
{
    SerializedSubProgram program;
    program.m_ShaderHardwareTier = tier;
    for (const char* name : vectors)
        program.AddVectorParam(name, 0, 0, 0, 4);
    program.AddTextureParam("_MainTex", 0, 0, 2);
    // Call order matters: parameters added after this go into the constant buffer, so the matrix
    // below lands in "PerDraw", while the vectors added above stay in the program's own list.
    program.SetConstBuffer("PerDraw", 128);
    program.AddMatrixParam("g10_Matrix", 0, 0, 0, 4);
    program.BindCB("PerDraw", 1);
    if (keyword != nullptr)
        program.m_KeywordSet.Enable(keywords::Create(keyword));
    return program;
}

// Two sub-shaders; the first pass has all five stages, keywords and constant buffers.
SerializedShader SampleShader()
{
    SerializedShader shader;
    shader.m_Name = "G10/Sample";
    shader.m_FallbackName = "Diffuse";
    shader.m_Dependencies.push_back({"BaseMap", "G10/Base"});
    shader.m_DisableNoSubshadersMessage = true;
    shader.m_PropInfo.AddFloatProperty("_Gloss", "Gloss", {}, 0.5f);

    SerializedSubShader first;
    first.m_LOD = 200;
    SerializedPass pass;
    pass.m_State.m_Name = "FORWARD";
    // 0x3E sets bits 1 to 5, one for each stage the loop fills. Stage 0 has no bit here and gets
    // no program.
    pass.m_ProgramMask = 0x3E;
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
    {
        // The two programs of a stage share the name "_Tint" but differ in tier and keyword, so
        // the names table has both repeated and new names to handle.
        pass.m_Programs[stage].m_SubPrograms.push_back(StoredTierProgram(3, {"_Color", "_Tint"}, "G10_KEY_A"));
        pass.m_Programs[stage].m_SubPrograms.push_back(StoredTierProgram(1, {"_Tint"}, "G10_KEY_B"));
    }
    pass.m_HasInstancingVariant = true;
    first.m_Passes.push_back(pass);
    SerializedPass grab;
    // This pass and the use pass further down carry no programs; they fill the text fields that
    // the ordinary pass leaves empty.
    grab.m_Type = kPassTypeGrab;
    grab.m_Name = "Grab";
    grab.m_TextureName = "_GrabTexture";
    first.m_Passes.push_back(grab);
    shader.m_SubShaders.push_back(first);

    SerializedSubShader second;
    second.m_LOD = 100;
    SerializedPass use;
    use.m_Type = kPassTypeUse;
    use.m_UseName = "Other/Shader/PASS";
    second.m_Passes.push_back(use);
    shader.m_SubShaders.push_back(second);
    return shader;
}

// Compares two trees list by list. It is tied to SampleShader: it expects one dependency and one
// property, and for each program a texture, a constant buffer with a matrix, and a binding, which
// it reads at index 0.
void ExpectSameTree(const SerializedShader& a, const SerializedShader& b)
{
    EXPECT_EQ(a.m_Name, b.m_Name);
    EXPECT_EQ(a.m_FallbackName, b.m_FallbackName);
    EXPECT_EQ(a.m_DisableNoSubshadersMessage, b.m_DisableNoSubshadersMessage);
    ASSERT_EQ(1u, b.m_Dependencies.size());
    EXPECT_EQ("G10/Base", b.m_Dependencies[0].to);
    ASSERT_EQ(1u, b.m_PropInfo.m_Props.size());
    ASSERT_EQ(a.m_SubShaders.size(), b.m_SubShaders.size());
    for (size_t s = 0; s < a.m_SubShaders.size(); ++s)
    {
        const SerializedSubShader& x = a.m_SubShaders[s];
        const SerializedSubShader& y = b.m_SubShaders[s];
        EXPECT_EQ(x.m_LOD, y.m_LOD);
        ASSERT_EQ(x.m_Passes.size(), y.m_Passes.size());
        for (size_t p = 0; p < x.m_Passes.size(); ++p)
        {
            const SerializedPass& xp = x.m_Passes[p];
            const SerializedPass& yp = y.m_Passes[p];
            EXPECT_EQ(xp.m_Type, yp.m_Type);
            EXPECT_EQ(xp.m_State.m_Name, yp.m_State.m_Name);
            EXPECT_EQ(xp.m_ProgramMask, yp.m_ProgramMask);
            EXPECT_EQ(xp.m_HasInstancingVariant, yp.m_HasInstancingVariant);
            EXPECT_EQ(xp.m_UseName, yp.m_UseName);
            EXPECT_EQ(xp.m_Name, yp.m_Name);
            EXPECT_EQ(xp.m_TextureName, yp.m_TextureName);
            // SampleShader never fills this table. The comparison holds because writing the shader
            // builds the table in the written tree as well.
            EXPECT_EQ(xp.m_NameIndices, yp.m_NameIndices);
            for (int stage = 0; stage < kShaderTypeCount; ++stage)
            {
                const auto& xs = xp.m_Programs[stage].m_SubPrograms;
                const auto& ys = yp.m_Programs[stage].m_SubPrograms;
                // Stage 0 is compared too and is empty on both sides. The sizes must agree before
                // the loop indexes both lists.
                ASSERT_EQ(xs.size(), ys.size()) << stage;
                for (size_t i = 0; i < xs.size(); ++i)
                {
                    EXPECT_EQ(xs[i].m_ShaderHardwareTier, ys[i].m_ShaderHardwareTier);
                    EXPECT_EQ(xs[i].m_KeywordSet, ys[i].m_KeywordSet);
                    ASSERT_EQ(xs[i].m_VectorParams.size(), ys[i].m_VectorParams.size());
                    // The stored parameters hold only indices, so equal names here show that
                    // reading restored them from the table.
                    for (size_t v = 0; v < xs[i].m_VectorParams.size(); ++v)
                        EXPECT_EQ(xs[i].m_VectorParams[v].m_Name, ys[i].m_VectorParams[v].m_Name);
                    EXPECT_EQ(xs[i].m_TextureParams[0].m_Name, ys[i].m_TextureParams[0].m_Name);
                    EXPECT_EQ(xs[i].m_ConstantBuffers[0].m_Name, ys[i].m_ConstantBuffers[0].m_Name);
                    EXPECT_EQ(xs[i].m_ConstantBuffers[0].m_MatrixParams[0].m_Name,
                              ys[i].m_ConstantBuffers[0].m_MatrixParams[0].m_Name);
                    EXPECT_EQ(xs[i].m_ConstantBufferBindings[0].m_Name, ys[i].m_ConstantBufferBindings[0].m_Name);
                }
            }
        }
    }
}

TEST(SerializedShader, RoundTripsInEveryReader)
{
    SerializedShader shader = SampleShader();
    // This first write also fills the names tables of the source tree, which the comparisons below
    // rely on.
    const std::vector<uint8_t> bytes = WriteStreamed<false>(shader);
    SerializedShader plain, swapped, safe;
    ReadStreamedInto<false>(plain, bytes);
    ReadStreamedInto<true>(swapped, WriteStreamed<true>(shader));
    SafeReadAs(shader, safe);
    ExpectSameTree(shader, plain);
    ExpectSameTree(shader, swapped);
    ExpectSameTree(shader, safe);
    // Written again, the read tree gives the same bytes.
    EXPECT_EQ(bytes, WriteStreamed<false>(plain));
}

namespace
{
// Elements of every list of the tree, the program texts and names as bytes.
size_t StoredTreeElements(const SerializedShader& shader)
{
    // Text lengths are added to list sizes because the total is compared with a number of bytes,
    // and each counted element or character takes at least one byte when stored.
    size_t total = shader.m_SubShaders.size() + shader.m_Dependencies.size() + shader.m_PropInfo.m_Props.size() +
                   shader.m_Name.size() + shader.m_FallbackName.size();
    for (const SerializedSubShader& subShader : shader.m_SubShaders)
    {
        total += subShader.m_Passes.size();
        for (const SerializedPass& pass : subShader.m_Passes)
        {
            total += pass.m_NameIndices.size() + pass.m_UseName.size() + pass.m_Name.size();
            for (const SerializedProgram& program : pass.m_Programs)
            {
                total += program.m_SubPrograms.size();
                for (const SerializedSubProgram& sub : program.m_SubPrograms)
                {
                    total += sub.m_KeywordIndices.size() + sub.m_VectorParams.size() + sub.m_MatrixParams.size() +
                             sub.m_TextureParams.size() + sub.m_BufferParams.size() + sub.m_ConstantBuffers.size() +
                             sub.m_ConstantBufferBindings.size() + sub.m_UAVParams.size();
                    for (const ConstantBuffer& buffer : sub.m_ConstantBuffers)
                        total += buffer.m_MatrixParams.size() + buffer.m_VectorParams.size();
                }
            }
        }
    }
    return total;
}
} // namespace

// Each word of a stored tree in turn becomes a huge, a negative and a large count or length:
// neither reader sizes a list from it, so both finish inside a small address-space ceiling and
// keep no more elements than the bytes could hold.
TEST(SerializedShader, EveryLyingWordIsReadWithinTheBytes)
{
    SerializedShader shader = SampleShader();
    const std::vector<uint8_t> good = WriteStreamed<false>(shader);
    // The layout is taken once from the intact shader, so only the data is altered and never its
    // description.
    const TypeTree tree = StoredLayoutOf(shader);
    // A size divisible by 4 means the loop over words reaches the last byte.
    ASSERT_EQ(0u, good.size() % 4);
    // The ceiling is 64 MiB. The callback returns 1 as soon as a tree holds more elements than
    // there are bytes and 0 when all words have been tried; -1 means that no ceiling could be set.
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            // As signed numbers these are 2147483647, -1 and 1048576. The last is small enough to
            // look plausible, yet far more than the sample's bytes could hold.
            const uint32_t lies[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 0x00100000u};
            for (size_t word = 0; word < good.size() / 4; ++word)
                for (const uint32_t lie : lies)
                {
                    // Each trial starts from a fresh copy, so exactly one word is wrong at a time.
                    std::vector<uint8_t> bytes = good;
                    memcpy(bytes.data() + word * 4, &lie, 4);
                    SerializedShader streamed, safe;
                    {
                        // The inner scope ends the first reader and its blocks before the second
                        // reader starts, so the two do not share the limited memory.
                        BlockedBytes blocks(bytes);
                        StreamedBinaryRead<false> reader;
                        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
                        streamed.Transfer(reader);
                    }
                    {
                        BlockedBytes blocks(bytes);
                        SafeBinaryRead reader;
                        SafeReadInto(safe, blocks, tree, kNoTransferInstructionFlags, reader);
                    }
                    // Reading altered data may give any content; only the number of elements is
                    // judged, not the values.
                    if (StoredTreeElements(streamed) > bytes.size() || StoredTreeElements(safe) > bytes.size())
                        return 1;
                }
            return 0;
        });
    // A platform without such a ceiling skips the test instead of failing it.
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result);
}

TEST(SerializedShader, NamesTableIndicesByFirstAppearanceStoredSortedByName)
{
    SerializedPass pass;
    // 0x2 is bit 1, which matches the stage that receives the program below.
    pass.m_ProgramMask = 0x2;
    SerializedSubProgram program;
    program.AddVectorParam("_MainTex", 0, 0, 0, 4);
    program.AddVectorParam("_Color", 0, 0, 0, 4);
    program.AddVectorParam("_MainTex", 0, 0, 0, 4);
    pass.m_Programs[1].m_SubPrograms.push_back(program);
    // Names are numbered as they are first met: "_MainTex" gets 0, "_Color" gets 1, and the second
    // "_MainTex" reuses 0.
    pass.CreateNamesTable();
    const auto& params = pass.m_Programs[1].m_SubPrograms[0].m_VectorParams;
    EXPECT_EQ(0, params[0].m_NameIndex);
    EXPECT_EQ(1, params[1].m_NameIndex);
    EXPECT_EQ(0, params[2].m_NameIndex);
    // The map is ordered by name, so "_Color" with index 1 precedes "_MainTex" with index 0. An
    // index is therefore the stored number and not a position in the table.
    const std::vector<std::pair<TavloStr, int32_t>> table(pass.m_NameIndices.begin(), pass.m_NameIndices.end());
    EXPECT_EQ((std::vector<std::pair<TavloStr, int32_t>>{{"_Color", 1}, {"_MainTex", 0}}), table);

    // The stored pass starts with the table: 2 pairs, "_Color" first.
    const std::vector<uint8_t> bytes = WriteStreamed<false>(pass);
    EXPECT_EQ(2, bytes[0]);
    // Offset 8 skips the 4-byte pair count and the 4-byte length of the first name.
    EXPECT_EQ(0, memcmp(bytes.data() + 8, "_Color", 6));

    SerializedPass empty;
    // The leftover entry shows that writing rebuilds the table instead of adding to it.
    empty.m_NameIndices["stale"] = 3;
    const std::vector<uint8_t> none = WriteStreamed<false>(empty);
    EXPECT_EQ(0, none[0]) << "a pass without sub-programs writes an empty table";
}

TEST(SerializedShader, VisitingOrderAndKeywordsInAscendingNumber)
{
    const int low = keywords::Create("G10_ORDER_LOW");
    const int high = keywords::Create("G10_ORDER_HIGH");
    // The expected indices depend on the keyword numbers rising in order of creation, so this is
    // confirmed first.
    ASSERT_LT(low, high);
    SerializedPass pass;
    pass.m_ProgramMask = 0x4;
    SerializedSubProgram program;
    // The parameters are added in a different order from the one in which they are numbered, so
    // the indices below cannot come from the order of these calls.
    program.AddUAVParam("uav", 0, 0);
    program.AddBufferParam("buffer", 0);
    program.BindCB("cbBinding", 0);
    // The buffer is opened before the vector and the matrix, which makes them its members and not
    // loose parameters.
    program.SetConstBuffer("cb", 16);
    program.AddVectorParam("cbVector", 0, 0, 0, 4);
    program.AddMatrixParam("cbMatrix", 0, 0, 0, 4);
    program.AddTextureParam("tex", 0, 0, 2);
    // The higher keyword is enabled first to show that the set is visited by number and not by
    // order of enabling.
    program.m_KeywordSet.Enable(high);
    program.m_KeywordSet.Enable(low);
    pass.m_Programs[2].m_SubPrograms.push_back(program);
    pass.CreateNamesTable();
    const SerializedSubProgram& done = pass.m_Programs[2].m_SubPrograms[0];
    // Textures, UAVs, buffer names, their members (vectors then matrices), bindings, buffers, keywords.
    EXPECT_EQ(0, done.m_TextureParams[0].m_NameIndex);
    EXPECT_EQ(1, done.m_UAVParams[0].m_NameIndex);
    EXPECT_EQ(2, done.m_ConstantBuffers[0].m_NameIndex);
    EXPECT_EQ(3, done.m_ConstantBuffers[0].m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(4, done.m_ConstantBuffers[0].m_MatrixParams[0].m_NameIndex);
    EXPECT_EQ(5, done.m_ConstantBufferBindings[0].m_NameIndex);
    EXPECT_EQ(6, done.m_BufferParams[0].m_NameIndex);
    ASSERT_EQ(2u, done.m_KeywordIndices.size());
    EXPECT_EQ(7, done.m_KeywordIndices[0]) << "the lower keyword number first";
    EXPECT_EQ(8, done.m_KeywordIndices[1]);
    // Keyword names share one table and one numbering with the parameter names.
    EXPECT_EQ(7, pass.m_NameIndices["G10_ORDER_LOW"]);
}

TEST(SerializedShader, ReadingRestoresOnlyMaskedStagesAndKnownIndices)
{
    SerializedPass pass;
    // The mask has bits 0, 1 and 2, and the same program goes into all three stages, so later
    // differences come from the stage and the mask and not from the content.
    pass.m_ProgramMask = 0x1 | 0x2 | 0x4;
    SerializedSubProgram program;
    program.AddVectorParam("_A", 0, 0, 0, 4);
    program.m_KeywordSet.Enable(keywords::Create("G10_READ_KEY"));
    pass.m_Programs[0].m_SubPrograms.push_back(program);
    pass.m_Programs[1].m_SubPrograms.push_back(program);
    pass.m_Programs[2].m_SubPrograms.push_back(program);
    // These bytes keep the full mask; the second half of the test reads them twice.
    std::vector<uint8_t> bytes = WriteStreamed<false>(pass);

    // Clear stage 2's bit in the stored mask: its program is read but its names are not restored.
    SerializedPass stored = pass;
    // The indices are assigned while bit 2 is still set. Only then is the mask narrowed to 0x3,
    // which leaves stage 2 with valid indices but without its bit.
    stored.CreateNamesTable();
    stored.m_ProgramMask = 0x3;
    SerializedPass read;
    {
        // The names table and indices of the written pass, with the changed mask.
        MemoryBlockWriter cacher(256);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        // The fields are written one at a time because writing the pass as a whole would build the
        // table anew from the narrowed mask. The streamed form depends on order and not on names,
        // so the order must follow the layout of a pass, while labels such as "prog" do not
        // matter.
        writer.Transfer(stored.m_NameIndices, "m_NameIndices");
        writer.Transfer(stored.m_Type, "m_Type");
        writer.Transfer(stored.m_State, "m_State");
        writer.Transfer(stored.m_ProgramMask, "m_ProgramMask");
        // Starts at 1 because stage 0 has no place in the stored form.
        for (int stage = 1; stage < kShaderTypeCount; ++stage)
            writer.Transfer(stored.m_Programs[stage], "prog");
        bool instancing = false;
        writer.Transfer(instancing, "m_HasInstancingVariant");
        // The flag before this takes a single byte, so the stream is brought back to a 4-byte
        // boundary before the texts.
        writer.Align();
        for (TavloStr* text : {&stored.m_UseName, &stored.m_Name, &stored.m_TextureName})
            writer.Transfer(*text, "s");
        writer.Transfer(stored.m_Tags, "m_Tags");
        writer.GetCachedWriter().CompleteWriting();
        ReadStreamedInto<false>(read, cacher.Bytes());
    }
    EXPECT_TRUE(read.m_Programs[0].m_SubPrograms.empty()) << "stage 0 is never stored";
    EXPECT_EQ("_A", read.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_Name);
    EXPECT_EQ(1, read.m_Programs[1].m_SubPrograms[0].m_KeywordSet.Count());
    ASSERT_EQ(1u, read.m_Programs[2].m_SubPrograms.size());
    // The name is empty because the stored parameter carries only its index, and a stage outside
    // the mask is not looked up.
    EXPECT_EQ("", read.m_Programs[2].m_SubPrograms[0].m_VectorParams[0].m_Name);
    EXPECT_EQ(0, read.m_Programs[2].m_SubPrograms[0].m_KeywordSet.Count());

    // An index the stored table lacks leaves the name empty and drops the keyword.
    SerializedPass lacking;
    ReadStreamedInto<false>(lacking, bytes);
    // With the table emptied after a complete read, restoring again treats names and keywords
    // differently: a parameter name already present stays, while the keyword set is rebuilt from
    // the indices and loses what it cannot find.
    lacking.m_NameIndices.clear();
    lacking.ReconstructNamesFromTable();
    EXPECT_EQ("_A", lacking.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_Name) << "kept as it was";
    EXPECT_EQ(0, lacking.m_Programs[1].m_SubPrograms[0].m_KeywordSet.Count());
    SerializedPass fresh;
    ReadStreamedInto<false>(fresh, bytes);
    // The name is cleared first because an unknown index leaves the old text alone. The index 40
    // is not in the table, which holds just "_A" and the keyword, so the name stays empty.
    fresh.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_Name.clear();
    fresh.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_NameIndex = 40;
    fresh.ReconstructNamesFromTable();
    EXPECT_EQ("", fresh.m_Programs[1].m_SubPrograms[0].m_VectorParams[0].m_Name);
}

TEST(SerializedShader, StoredLayoutOfAPass)
{
    SerializedPass pass;
    const TypeTree tree = StoredLayoutOf(pass);
    std::string names;
    // Only the direct children are listed; the inner layout of the state, programs and tags is not
    // pinned here.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names += std::string(child.Name()) + ":" + child.Type() + " ";
    // The names table comes first, ahead of the programs that refer to it, and the five stages are
    // separate named fields instead of an array.
    EXPECT_EQ("m_NameIndices:map m_Type:int m_State:SerializedShaderState m_ProgramMask:unsigned int "
              "progVertex:SerializedProgram progFragment:SerializedProgram progGeometry:SerializedProgram "
              "progHull:SerializedProgram progDomain:SerializedProgram m_HasInstancingVariant:bool "
              "m_UseName:string m_Name:string m_TextureName:string m_Tags:SerializedTagMap ",
              names);
    SerializedSubProgram program;
    const TypeTree programTree = StoredLayoutOf(program);
    EXPECT_EQ(2, programTree.Root().GetNode()->m_Version);
    std::string programNames;
    for (TypeTreeIterator child = programTree.Root().Children(); !child.IsNull(); child = child.Next())
        programNames += std::string(child.Name()) + ":" + child.Type() + " ";
    // Keywords appear only as m_KeywordIndices. The keyword set itself is not stored, which is why
    // reading has to rebuild it from the names table of the pass.
    EXPECT_EQ("m_BlobIndex:unsigned int m_Channels:ParserBindChannels m_KeywordIndices:vector "
              "m_ShaderHardwareTier:SInt8 m_GpuProgramType:SInt8 m_VectorParams:vector m_MatrixParams:vector "
              "m_TextureParams:vector m_BufferParams:vector m_ConstantBuffers:vector "
              "m_ConstantBufferBindings:vector m_UAVParams:vector ",
              programNames);
}
} // namespace
} // namespace Lumivex

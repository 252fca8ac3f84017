// The sample scene's asset makers, without a display: stored shaders through the streamed form and
// the checker texture through PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Shaders/GpuProgramManager.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
// Checks that the sample assets survive their own encodings. The bytes of each stored shader are
// read twice: into a plain record by this helper, and into a Shader object whose parsed form and
// program blobs are then inspected. Both reads compare the reader's end with the byte count, so a
// layout that takes too few or too many bytes fails even if the fields look right. The checker
// texture is decoded and probed texel by texel, then decoded again from truncated bytes.
void ReadStreamedRecord(SampleScene::StoredShader& record, const std::vector<uint8_t>& bytes)
{
    // Declared before the reader, which reads through its cacher, so it is destroyed after it.
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    record.Transfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
}

// Starts the engine without graphics on top of the base runtime, which has to be up first; if that
// fails, the test body does not run.
class SampleSceneAssetsTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
};

// Each stored shader read as a shader object keeps its name and passes and decodes the OpenGL core
// table, whose entries are program blobs of GLSL text for both stages (the last one empty).
TEST_F(SampleSceneAssetsTest, StoredShadersReadBackWithTheirGlslProgramTable)
{
    const struct
    {
        SampleScene::StoredShader stored;
        const char* name;
        // One entry for each expected pass; null means the pass must carry no LightMode tag.
        std::vector<const char*> lightModes;
        std::vector<const char*> glsl;
    } cases[] = {
        {SampleScene::MakeUnlitColorShader(), "Sample/Unlit Color", {nullptr}, {SampleScene::GetUnlitColorGlsl()}},
        {SampleScene::MakeTransparentColorShader(),
         "Sample/Transparent Color",
         {nullptr},
         {SampleScene::GetUnlitColorGlsl()}},
        {SampleScene::MakeLitTexturedShader(),
         "Sample/Lit Textured",
         {"ForwardBase", "ForwardAdd"},
         {SampleScene::GetLitForwardBaseGlsl(), SampleScene::GetLitForwardAddGlsl()}}};
    for (auto c : cases)
    {
        const std::vector<uint8_t> bytes = SampleScene::WriteStoredShader(c.stored);
        // The record read back writes the same bytes: the streamed reader and writer agree on its layout.
        SampleScene::StoredShader again;
        ReadStreamedRecord(again, bytes);
        EXPECT_EQ(bytes, SampleScene::WriteStoredShader(again)) << c.name;
        Shader* shader =
            static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectFromNonMainThread));
        BlockedBytes blocks(bytes);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        // No AwakeFromLoad follows, so the checks below see what the transfer itself filled in.
        shader->VirtualRedirectTransfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End()) << c.name;
        ASSERT_NE(nullptr, shader->GetParsedForm());
        EXPECT_EQ(c.name, shader->GetParsedForm()->m_Name) << c.name;
        ASSERT_EQ(1u, shader->GetParsedForm()->m_SubShaders.size());
        const auto& passes = shader->GetParsedForm()->m_SubShaders[0].m_Passes;
        // Fatal, because the loop below indexes lightModes by pass.
        ASSERT_EQ(c.lightModes.size(), passes.size()) << c.name;
        for (size_t i = 0; i < passes.size(); ++i)
        {
            const auto& tags = passes[i].m_State.m_Tags.tags;
            // Tag names and values are both stored as IDs, so each string is turned into its ID
            // before comparing.
            const auto mode = tags.find(shadertag::GetShaderTagID("LightMode"));
            if (c.lightModes[i] == nullptr)
                EXPECT_EQ(tags.end(), mode) << c.name;
            else
                EXPECT_TRUE(mode != tags.end() && mode->second == shadertag::GetShaderTagID(c.lightModes[i])) << c.name;
        }
        // Runs one past the GLSL list to reach the empty last entry: the lit shader has two texts,
        // so entries 0 and 1 must match them and entry 2 must be empty.
        for (size_t entry = 0; entry <= c.glsl.size(); ++entry)
        {
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            ASSERT_TRUE(shader->GetBlobData(uint32_t(entry), data, size)) << c.name << " " << entry;
            EXPECT_EQ(int(SampleScene::kGLCoreProgramType), Lumivex::GetGpuProgramTypeFromData(data, data + size));
            Lumivex::SerializedSubProgram* program = Lumivex::LoadGpuProgramFromData(data, data + size);
            ASSERT_NE(nullptr, program);
            // Built from the whole range rather than as a C string, so a stray trailing zero byte
            // would also fail the comparison.
            const std::string text(program->m_ProgramCode.begin(), program->m_ProgramCode.end());
            EXPECT_EQ(entry < c.glsl.size() ? std::string(c.glsl[entry]) : std::string(), text) << c.name;
            // The loaded program belongs to the caller and is freed under the shader memory label.
            TAVLO_DELETE(program, kMemShader);
        }
        DestroySingleObject(shader);
    }
}

// The checker's first colour sits in the bottom-left cell and the cells alternate; a PNG that does
// not decode gives no texture rather than the error image.
TEST_F(SampleSceneAssetsTest, CheckerPngDecodesToItsCellsAndBrokenBytesGiveNoTexture)
{
    // Red, green and blue differ within each colour, so swapped channels would show.
    const ColorRGBA32 first(250, 10, 20, 255), second(5, 200, 40, 255);
    const std::vector<uint8_t> png = SampleScene::MakeCheckerPng(8, 2, first, second);
    // Guards the index below; a PNG opens with an eight-byte signature whose first byte is 0x89.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(0x89, png[0]);
    Texture2D* texture = SampleScene::MakeTextureFromPng(png);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(8, texture->GetDataWidth());
    std::vector<uint8_t> bgra; // top row first
    ASSERT_TRUE(texture->ReadPixelsBGRA32(bgra));
    ASSERT_EQ(8u * 8u * 4u, bgra.size());
    const struct
    {
        // Cells are 4 texels wide, so a texel has the first colour when x / 4 + y / 4 is even: (7,
        // 7) gives 1 + 1, first; (5, 2) gives 1 + 0, second.
        int x, yFromBottom;
        ColorRGBA32 want;
    } probes[] = {{0, 0, first}, {3, 3, first}, {4, 0, second}, {0, 4, second}, {7, 7, first}, {5, 2, second}};
    for (const auto& p : probes)
    {
        // Flips the row, since the probes count from the bottom: (5, 2) lies in row 5 from the
        // top, texel 45, byte 180.
        const uint8_t* texel = &bgra[size_t((7 - p.yFromBottom) * 8 + p.x) * 4];
        EXPECT_EQ(p.want.b, texel[0]) << p.x << "," << p.yFromBottom;
        EXPECT_EQ(p.want.g, texel[1]) << p.x << "," << p.yFromBottom;
        EXPECT_EQ(p.want.r, texel[2]) << p.x << "," << p.yFromBottom;
    }
    DestroySingleObject(texture);

    std::vector<uint8_t> broken = png;
    // Half the file still holds the PNG signature, so the decoder has to fail on the missing data
    // rather than on an unknown format.
    broken.resize(broken.size() / 2);
    EXPECT_EQ(nullptr, SampleScene::MakeTextureFromPng(broken));
}
} // namespace

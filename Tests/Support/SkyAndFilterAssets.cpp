/*
 * Builds shader assets in memory from GLSL source text, so a test can draw with them without a
 * shader compiler. A maker names a shader, describes its passes and render state, turns each
 * program text into a binary blob and packs the blobs into one LZ4-compressed table inside the
 * returned value. Passes refer to programs only by position in that table, so the order in which
 * blobs are listed must agree with the indexes given to the passes. The last blob is an empty
 * text, shared as the fragment slot's program, because one text already holds both stages. Nothing
 * is kept between calls.
 */
#include "Tests/Support/SkyAndFilterAssets.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GpuProgramManager.h"
#include "Runtime/Shaders/ShaderTags.h"

using namespace Lumivex;

namespace SkyAndFilter
{
namespace
{
// Engine state values: comparison 4 is less-or-equal, cull mode 0 is none.
constexpr float kSkyLessEqual = 4.0f;
constexpr float kSkyCullOff = 0.0f;
constexpr float kSkyAlways = 8.0f; // comparison 8: always passes

// Writes the word in the host's byte order. The old size is taken before the resize and data() is
// read after it, because growing the vector may move its storage. Going through memcpy means the
// position need not be aligned.
void AppendSkyWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    memcpy(bytes.data() + at, &word, 4);
}

// A program data blob of GLSL text with no keywords, channel table or parameters.
std::vector<uint8_t> SkyGlslBlob(const std::string& text)
{
    // The fixed part is seven words and the length word, 32 bytes in all. A five-byte text
    // therefore ends at 37, is padded to 40, and the four closing zero words bring the blob to 56
    // bytes; an empty text gives 48.
    std::vector<uint8_t> blob;
    for (uint32_t word : {kGpuProgramDataMagic, SampleScene::kGLCoreProgramType, 0u, 0u, 0u, 0u, 0u})
        AppendSkyWord(blob, word);
    // The length is that of the text alone, so a reader can tell the text from the zero padding
    // that follows it.
    AppendSkyWord(blob, uint32_t(text.size()));
    blob.insert(blob.end(), text.begin(), text.end());
    // Rounds up to a multiple of four so that the words after the text start aligned within the
    // blob: 37 becomes 40, while 40 stays 40.
    blob.resize((blob.size() + 3) & ~size_t(3), 0);
    for (uint32_t word : {0u, 0u, 0u, 0u})
        AppendSkyWord(blob, word);
    return blob;
}

// N, then (offset, length) per entry, then the entries; packed as the stored shader's one platform.
void PackSkyProgramTable(SampleScene::StoredShader& stored, const std::vector<std::vector<uint8_t>>& entries)
{
    // Offsets count from the start of the uncompressed table, and the first entry follows the
    // count and the pairs. Two blobs of 48 and 56 bytes give a header of 4 + 2 * 8 = 20, so they
    // start at 20 and 68 and the table ends at 124.
    std::vector<uint8_t> table;
    AppendSkyWord(table, uint32_t(entries.size()));
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const auto& entry : entries)
    {
        AppendSkyWord(table, offset);
        AppendSkyWord(table, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    // The entries must follow in the same order as the pairs above, with no gaps, or the offsets
    // would point into the wrong blob.
    for (const auto& entry : entries)
        table.insert(table.end(), entry.begin(), entry.end());
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    std::vector<uint8_t> packed(compressor->CalculateCompressedBufferSize(table.size()));
    // Goes in as the capacity of the output buffer and comes back as the number of bytes written,
    // which the resize below relies on.
    size_t size = packed.size();
    const bool compressed =
        compressor->CompressMemory(table.data(), table.size(), packed.data(), size, kCompressionLevelMaximum);
    // Deleted before the result is tested, so that the early return does not leak it.
    TAVLO_DELETE(compressor, kMemTempAlloc);
    // On failure the shader is left as it came in: none of the platform lists has grown, so they
    // still agree in length.
    if (!compressed)
        return;
    packed.resize(size);
    // The four lists run in parallel, one element per platform, and must grow together.
    stored.platforms.push_back(SampleScene::kGLCorePlatform);
    // Has to be read before the packed bytes are appended at the end, since the blob's size at
    // this moment is where they will begin.
    stored.offsets.push_back(uint32_t(stored.compressedBlob.size()));
    stored.compressedLengths.push_back(uint32_t(packed.size()));
    stored.decompressedLengths.push_back(uint32_t(table.size()));
    stored.compressedBlob.insert(stored.compressedBlob.end(), packed.begin(), packed.end());
}

// A sky pass: both stages from table entry `entry`, the empty program paired for the fragment slot.
SerializedPass SkyPass(uint32_t entry, uint32_t emptyEntry, const char* lightMode)
{
    // The defaults are those of a sky: less-or-equal depth test, no depth write, no culling.
    // Callers that need something else overwrite the state on the returned pass before they add it
    // to a subshader, because push_back takes a copy.
    SerializedPass pass;
    // Bits 1 and 2 stand for the two m_Programs slots filled below; a slot and its bit have to be
    // set together.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.resize(1);
    pass.m_Programs[1].m_SubPrograms[0].m_BlobIndex = entry;
    pass.m_Programs[2].m_SubPrograms.resize(1);
    pass.m_Programs[2].m_SubPrograms[0].m_BlobIndex = emptyEntry;
    pass.m_State.zTest = SerializedShaderFloatValue(kSkyLessEqual);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(kSkyCullOff);
    // A null light mode leaves the tag out altogether, which is different from a tag with an empty
    // value. Key and value are both stored as tag ids, not as text.
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] = shadertag::GetShaderTagID(lightMode);
    return pass;
}

// The name is held twice, on the stored shader and on its parsed form, and both are set here so
// they cannot differ.
SampleScene::StoredShader NamedSkyShader(const char* name)
{
    SampleScene::StoredShader stored;
    stored.m_Name = name;
    stored.parsed.m_Name = name;
    return stored;
}

// Has no #version line, as GLSL wants that before everything else but comments and white space;
// whoever uses this text puts it in front. The VERTEX guard lets one text carry both stages, with
// the macro defined at compile time choosing between them. Texture coordinate 0 is handed on
// unchanged as a three-component direction.
const char* const kSkyVertexStage = "#ifdef VERTEX\n"
                                    "uniform mat4 glstate_matrix_mvp;\n"
                                    "in vec4 in_POSITION0;\n"
                                    "in vec4 in_TEXCOORD0;\n"
                                    "out vec3 vs_TEXCOORD0;\n"
                                    "void main() {\n"
                                    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                    "    vs_TEXCOORD0 = in_TEXCOORD0.xyz;\n"
                                    "}\n"
                                    "#endif\n";
} // namespace

// Bakes each colour into its own program text as constants, so the shader needs no properties or
// uniforms for colour. A face of (255, 128, 0) becomes vec4(255.0, 128.0, 0.0, 255.0) / 255.0,
// about (1, 0.5, 0, 1). The alpha of the given colour is not read.
SampleScene::StoredShader MakeSixSidedSkyShader(const ColorRGBA32 (&faceColours)[6])
{
    SampleScene::StoredShader stored = NamedSkyShader("Test/Six Sided Sky");
    SerializedSubShader subShader;
    subShader.m_Tags.tags[shadertag::GetShaderTagID("Queue")] = shadertag::GetShaderTagID("Background");
    std::vector<std::vector<uint8_t>> entries;
    for (uint32_t face = 0; face < 6; ++face)
    {
        // Large enough for the longest case: with three digits in each channel the text comes to
        // 115 characters and its terminator.
        char fragment[256];
        snprintf(fragment, sizeof(fragment),
                 "#ifdef FRAGMENT\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(%d.0, %d.0, %d.0, 255.0) / "
                 "255.0; }\n#endif\n",
                 faceColours[face].r, faceColours[face].g, faceColours[face].b);
        entries.push_back(SkyGlslBlob(std::string("#version 150\n") + kSkyVertexStage + fragment));
        // Pass and blob share the index of the face, and 6 is the place the empty program takes
        // once the loop has added the six faces.
        subShader.m_Passes.push_back(SkyPass(face, 6, nullptr));
    }
    // Must come after the loop so that it lands at index 6, where all six passes look for it.
    entries.push_back(SkyGlslBlob(""));
    stored.parsed.m_SubShaders.push_back(subShader);
    PackSkyProgramTable(stored, entries);
    return stored;
}

// Only the sign of the direction's y matters, so the direction is not normalised, and the horizon
// itself (y equal to 0) counts as up. A light colour of (0.8, 0.4, 0) is drawn as it is above and
// as (0.2, 0.1, 0) below.
SampleScene::StoredShader MakeSunSkyShader()
{
    SampleScene::StoredShader stored = NamedSkyShader("Test/Sun Sky");
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(SkyPass(0, 1, "Always"));
    stored.parsed.m_SubShaders.push_back(subShader);
    const std::string text = std::string("#version 150\n") + kSkyVertexStage +
                             "#ifdef FRAGMENT\n"
                             "uniform vec4 _LightColor0;\n"
                             "in vec3 vs_TEXCOORD0;\n"
                             "out vec4 SV_Target0;\n"
                             "void main() {\n"
                             "    float share = vs_TEXCOORD0.y >= 0.0 ? 1.0 : 0.25;\n"
                             "    SV_Target0 = vec4(_LightColor0.rgb * share, 1.0);\n"
                             "}\n"
                             "#endif\n";
    PackSkyProgramTable(stored, {SkyGlslBlob(text), SkyGlslBlob("")});
    return stored;
}
namespace
{
// A shader of one pass without depth test that reads "_MainTex" (of the dimension, defaulting to
// the named built-in texture).
SampleScene::StoredShader MainTexPassShader(const char* name, int dimension, const char* defaultTexture)
{
    // Fills in the name, the property and the pass but no programs. The caller still has to pack a
    // table with the real program at entry 0 and the empty one at entry 1, the indexes given to
    // SkyPass here.
    SampleScene::StoredShader stored = NamedSkyShader(name);
    SerializedTextureProperty source;
    source.m_DefaultName = defaultTexture;
    source.m_TexDim = dimension;
    stored.parsed.m_PropInfo.AddTextureProperty("_MainTex", "Source", {}, source);
    SerializedSubShader subShader;
    SerializedPass pass = SkyPass(0, 1, nullptr);
    // Replaces the less-or-equal test that SkyPass sets, so the pass draws whatever depth the
    // target holds.
    pass.m_State.zTest = SerializedShaderFloatValue(kSkyAlways);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    return stored;
}

// A pass over the whole target reading "_MainTex": fragment writes what `colour` gives of `texel`.
SampleScene::StoredShader MakeMainTexShader(const char* name, const char* colour)
{
    // The dimension passed is 2, to go with the sampler2D in the text below; the cube shaders pass
    // 4 with a samplerCube.
    SampleScene::StoredShader stored = MainTexPassShader(name, 2, "white");
    // The colour argument is pasted in as a GLSL expression of type vec4 and may use texel. With
    // _MainTex_ST at (2, 2, 0.25, 0), a coordinate of (0.5, 0.5) is sampled at (1.25, 1.0).
    const std::string text = std::string("#version 150\n"
                                         "#ifdef VERTEX\n"
                                         "uniform mat4 glstate_matrix_mvp;\n"
                                         "uniform vec4 _MainTex_ST;\n"
                                         "in vec4 in_POSITION0;\n"
                                         "in vec4 in_TEXCOORD0;\n"
                                         "out vec2 vs_TEXCOORD0;\n"
                                         "void main() {\n"
                                         "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                         "    vs_TEXCOORD0 = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
                                         "}\n"
                                         "#endif\n"
                                         "#ifdef FRAGMENT\n"
                                         "uniform sampler2D _MainTex;\n"
                                         "in vec2 vs_TEXCOORD0;\n"
                                         "out vec4 SV_Target0;\n"
                                         "void main() { vec4 texel = texture(_MainTex, vs_TEXCOORD0); SV_Target0 = ") +
                             colour + "; }\n#endif\n";
    PackSkyProgramTable(stored, {SkyGlslBlob(text), SkyGlslBlob("")});
    return stored;
}
} // namespace

// A channel of 0.25 comes out as 0.75. Alpha is forced to 1 instead of being inverted, so an
// opaque source does not turn transparent.
SampleScene::StoredShader MakeInvertShader()
{
    return MakeMainTexShader("Test/Invert", "vec4(vec3(1.0) - texel.rgb, 1.0)");
}

// Writes the texel whole, so unlike the invert shader it carries the source's alpha through.
SampleScene::StoredShader MakeBlitCopyShader()
{
    return MakeMainTexShader("Hidden/BlitCopy", "texel");
}

SampleScene::StoredShader MakeCubeBlendShader()
{
    SampleScene::StoredShader stored = NamedSkyShader("Hidden/CubeBlend");
    SerializedTextureProperty grey;
    grey.m_DefaultName = "grey";
    grey.m_TexDim = 4;
    stored.parsed.m_PropInfo.AddTextureProperty("_TexA", "A", {}, grey);
    stored.parsed.m_PropInfo.AddTextureProperty("_TexB", "B", {}, grey);
    stored.parsed.m_PropInfo.AddFloatProperty("_value", "Blend", {}, 0.5f);
    SerializedSubShader subShader;
    SerializedPass pass = SkyPass(0, 1, nullptr);
    pass.m_State.zTest = SerializedShaderFloatValue(kSkyAlways);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    const std::string text =
        std::string("#version 150\n") + kSkyVertexStage +
        "#ifdef FRAGMENT\n"
        "uniform samplerCube _TexA;\n"
        "uniform samplerCube _TexB;\n"
        "uniform float _value;\n"
        "in vec3 vs_TEXCOORD0;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    SV_Target0 = mix(texture(_TexA, vs_TEXCOORD0), texture(_TexB, vs_TEXCOORD0), _value);\n"
        "}\n"
        "#endif\n";
    PackSkyProgramTable(stored, {SkyGlslBlob(text), SkyGlslBlob("")});
    return stored;
}

// The name is used both as the grab pass's texture name and as a sampler identifier in the GLSL,
// so it must be a valid GLSL identifier or empty. It must not be null, because its first character
// is read.
SampleScene::StoredShader MakeGrabShader(const char* grabName)
{
    SampleScene::StoredShader stored = NamedSkyShader("Test/Grab");
    SerializedSubShader subShader;
    // Has no programs and does not go through SkyPass. It is added before the drawing pass, so the
    // grab is pass 0 and the draw that samples its texture is pass 1.
    SerializedPass grab;
    grab.m_Type = kPassTypeGrab;
    grab.m_TextureName = grabName;
    subShader.m_Passes.push_back(grab);
    SerializedPass draw = SkyPass(0, 1, nullptr);
    draw.m_State.zTest = SerializedShaderFloatValue(kSkyAlways);
    subShader.m_Passes.push_back(draw);
    stored.parsed.m_SubShaders.push_back(subShader);
    // Only the shader text gets the fallback name; the pass keeps the empty string it was given.
    const std::string sampler = *grabName != '\0' ? grabName : "_GrabTexture";
    // gl_FragCoord lies at pixel centres, so pixel 0 over a texture 4 wide samples at 0.5 / 4 =
    // 0.125, the centre of texel 0. The copy is one to one when the target and the texture have
    // the same size.
    const std::string text = "#version 150\n"
                             "#ifdef VERTEX\n"
                             "uniform mat4 glstate_matrix_mvp;\n"
                             "in vec4 in_POSITION0;\n"
                             "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "uniform sampler2D " +
                             sampler +
                             ";\n"
                             "out vec4 SV_Target0;\n"
                             "void main() {\n"
                             "    vec2 size = vec2(textureSize(" +
                             sampler +
                             ", 0));\n"
                             "    SV_Target0 = vec4(texture(" +
                             sampler + ", gl_FragCoord.xy / size).rgb, 1.0);\n"
                                       "}\n"
                                       "#endif\n";
    PackSkyProgramTable(stored, {SkyGlslBlob(text), SkyGlslBlob("")});
    return stored;
}
} // namespace SkyAndFilter

namespace SkyAndFilter
{
namespace
{
// Passes nothing but the position, because the fragment stages paired with it work from uniforms
// and gl_FragCoord.
const char* const kDeferredVertexStage = "#ifdef VERTEX\n"
                                         "uniform mat4 glstate_matrix_mvp;\n"
                                         "in vec4 in_POSITION0;\n"
                                         "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                                         "#endif\n";
} // namespace

// A _Color channel of 0.8 gives ambient light of 0.2, written as 0.2 in the HDR form and as
// exp2(-0.2), about 0.87, otherwise. The alpha of 1 in target 3 matters too: the last pass of the
// deferred light shader skips pixels whose light alpha is 0.
SampleScene::StoredShader MakeDeferredSurfaceShader(bool hdr)
{
    SampleScene::StoredShader stored = NamedSkyShader(hdr ? "Test/Deferred Surface HDR" : "Test/Deferred Surface");
    stored.parsed.m_PropInfo.AddColorProperty("_Color", "Albedo", {}, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    SerializedSubShader subShader;
    SerializedPass pass = SkyPass(0, 1, "Deferred");
    // SkyPass turns depth writing off, but a surface has to leave its depth behind; the
    // less-or-equal test is kept.
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    subShader.m_Passes.push_back(pass);
    stored.parsed.m_SubShaders.push_back(subShader);
    // Version 330 is needed here for the layout(location) qualifiers on the four outputs, which
    // tie each one to its target.
    const std::string text = std::string("#version 330\n") + kDeferredVertexStage +
                             "#ifdef FRAGMENT\n"
                             "uniform vec4 _Color;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "layout(location = 1) out vec4 SV_Target1;\n"
                             "layout(location = 2) out vec4 SV_Target2;\n"
                             "layout(location = 3) out vec4 SV_Target3;\n"
                             "void main() {\n"
                             "    SV_Target0 = vec4(_Color.rgb, 1.0);\n"
                             "    SV_Target1 = vec4(0.0, 0.0, 0.0, 1.0);\n"
                             "    SV_Target2 = vec4(0.5, 0.5, 0.0, 1.0);\n" +
                             std::string(hdr ? "    SV_Target3 = vec4(0.25 * _Color.rgb, 1.0);\n"
                                             : "    SV_Target3 = vec4(exp2(-0.25 * _Color.rgb), 1.0);\n") +
                             "}\n"
                             "#endif\n";
    PackSkyProgramTable(stored, {SkyGlslBlob(text), SkyGlslBlob("")});
    return stored;
}

// Multiplying encoded light adds the light itself, since exp2(-a) * exp2(-b) = exp2(-(a + b)).
// Ambient light of 0.2 and a lamp adding 0.3 leave exp2(-0.5) in the buffer, which the second pass
// turns back into 0.5.
SampleScene::StoredShader MakeDeferredLightShader(bool hdr)
{
    SampleScene::StoredShader stored = NamedSkyShader(hdr ? "Test/Deferred Light HDR" : "Test/Deferred Light");
    SerializedSubShader subShader;
    SerializedPass light = SkyPass(0, 2, nullptr);
    light.m_State.zTest = SerializedShaderFloatValue(kSkyAlways);
    // Added (one, one) into a high-dynamic-range buffer, else multiplied (destination colour, zero).
    light.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(hdr ? 1.0f : 2.0f);
    // The destination factor of 0 drops the separate destination term, so the result is source
    // times destination; with 1 and 1 it is their sum.
    light.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(hdr ? 1.0f : 0.0f);
    subShader.m_Passes.push_back(light);
    // Takes blob 1 and leaves the blend state alone, as it writes its decoded colour straight out.
    // Both passes share the empty blob at index 2.
    SerializedPass final = SkyPass(1, 2, nullptr);
    final.m_State.zTest = SerializedShaderFloatValue(kSkyAlways);
    subShader.m_Passes.push_back(final);
    stored.parsed.m_SubShaders.push_back(subShader);
    // _LightPos.w scales the squared distance, so light ends where that distance reaches 1 / w. At
    // uv (0.75, 0.5) the world point is (1, 0, 0); a light at (0, 0, -1) with w 0.25 is at squared
    // distance 2, which gives an attenuation of 0.5.
    const std::string lightText =
        std::string("#version 330\n") + kDeferredVertexStage +
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _CameraGBufferTexture0;\n"
        "uniform vec4 _LightPos;\n"
        "uniform vec4 _LightColor;\n"
        "out vec4 SV_Target0;\n"
        "void main() {\n"
        "    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture0, 0));\n"
        "    vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;\n"
        "    vec3 world = vec3((uv * 2.0 - 1.0) * 2.0, 0.0);\n"
        "    vec3 d = world - _LightPos.xyz;\n"
        "    float attenuation = clamp(1.0 - dot(d, d) * _LightPos.w, 0.0, 1.0);\n" +
        std::string(hdr ? "    SV_Target0 = vec4(albedo * _LightColor.rgb * attenuation, 0.0);\n"
                        : "    SV_Target0 = vec4(exp2(-albedo * _LightColor.rgb * attenuation), 1.0);\n") +
        "}\n"
        "#endif\n";
    // Discarding keeps what the target already holds at pixels without light alpha.
    const std::string finalText = std::string("#version 330\n") + kDeferredVertexStage +
                                  "#ifdef FRAGMENT\n"
                                  "uniform sampler2D _LightBuffer;\n"
                                  "out vec4 SV_Target0;\n"
                                  "void main() {\n"
                                  "    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_LightBuffer, 0));\n"
                                  "    vec4 light = texture(_LightBuffer, uv);\n"
                                  "    if (light.a == 0.0) discard;\n"
                                  "    SV_Target0 = vec4(-log2(light.rgb), 1.0);\n"
                                  "}\n"
                                  "#endif\n";
    PackSkyProgramTable(stored, {SkyGlslBlob(lightText), SkyGlslBlob(finalText), SkyGlslBlob("")});
    return stored;
}
} // namespace SkyAndFilter

namespace SkyAndFilter
{
namespace
{
// A pass over a cube face reading "_MainTex" along the face's directions; body computes `colour`.
SampleScene::StoredShader MakeCubeSourceShader(const char* name, const char* body)
{
    // Dimension 4 matches the samplerCube below. As with the other users of this helper, the table
    // is packed here, with the program at entry 0 and the empty one at entry 1.
    SampleScene::StoredShader stored = MainTexPassShader(name, 4, "grey");
    stored.parsed.m_PropInfo.AddFloatProperty("_Level", "Level", {}, 0.0f);
    // The body is pasted in as whole statements. It can read the unit direction d and has to
    // assign colour, which is declared without a value. The uniforms for every body are declared
    // here, so a body cannot declare them again.
    const std::string text = std::string("#version 150\n") + kSkyVertexStage +
                             "#ifdef FRAGMENT\n"
                             "uniform samplerCube _MainTex;\n"
                             "uniform float _Level;\n"
                             "uniform float _Texel;\n"
                             "uniform float _Radius;\n"
                             "in vec3 vs_TEXCOORD0;\n"
                             "out vec4 SV_Target0;\n"
                             "void main() {\n"
                             "    vec3 d = normalize(vs_TEXCOORD0);\n"
                             "    vec4 colour;\n" +
                             body +
                             "    SV_Target0 = colour;\n"
                             "}\n"
                             "#endif\n";
    PackSkyProgramTable(stored, {SkyGlslBlob(text), SkyGlslBlob("")});
    return stored;
}
} // namespace

// The level is given explicitly through textureLod, so the mip read does not depend on how fast
// the direction changes across the target.
SampleScene::StoredShader MakeCubeCopyShader()
{
    return MakeCubeSourceShader("Hidden/CubeCopy", "    colour = textureLod(_MainTex, d, _Level);\n");
}

// Lays a 5 x 5 grid on the plane spanned by t and b, both at right angles to d, and weighs its 25
// samples equally. The helper axis switches near the poles because the cross product of d with a
// parallel axis is zero and cannot be normalised. A cube face is 2 units wide at distance 1, hence
// 2.0 * _Texel for one texel. With _Texel 1/64 and _Radius 3, step is about 0.023 and the outer
// samples sit about 0.047 away.
SampleScene::StoredShader MakeCubeBlurShader()
{
    SampleScene::StoredShader stored = MakeCubeSourceShader(
        "Hidden/CubeBlur",
        "    vec3 t = normalize(cross(d, abs(d.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));\n"
        "    vec3 b = cross(d, t);\n"
        "    float step = 2.0 * _Texel * _Radius / 4.0;\n"
        "    colour = vec4(0.0);\n"
        "    for (int i = -2; i <= 2; ++i)\n"
        "        for (int j = -2; j <= 2; ++j)\n"
        "            colour += textureLod(_MainTex, d + (float(i) * t + float(j) * b) * step, _Level);\n"
        "    colour /= 25.0;\n");
    // With this default of 0 the step is 0 as well and all samples fall on the same direction, so
    // there is no blur until a real texel size is set.
    stored.parsed.m_PropInfo.AddFloatProperty("_Texel", "Texel", {}, 0.0f);
    stored.parsed.m_PropInfo.AddFloatProperty("_Scale", "Scale", {}, 1.0f);
    stored.parsed.m_PropInfo.AddFloatProperty("_Radius", "Radius", {}, 3.0f);
    return stored;
}

namespace
{
// Shows the renderer's first reflection probe in the direction of the
// surface's world normal, as stored (an LDR probe decodes to its texels).
const char* const kSampleReflectedNormalGlsl =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 tavlo_WorldToObject;\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "out vec3 vs_NORMAL;\n"
    "void main() {\n"
    "    gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "    vs_NORMAL = (vec4(in_NORMAL0, 0.0) * tavlo_WorldToObject).xyz;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform samplerCube tavlo_SpecCube0;\n"
    "in vec3 vs_NORMAL;\n"
    "out vec4 SV_Target0;\n"
    "void main() {\n"
    "    SV_Target0 = vec4(textureLod(tavlo_SpecCube0, normalize(vs_NORMAL), "
    "0.0).rgb, 1.0);\n"
    "}\n"
    "#endif\n";

} // namespace

// Built with the sample scene's own helpers instead of the ones above, under the same rule: the
// program is entry 0 and the empty one entry 1. The vertex stage multiplies the normal from the
// left by the world-to-object matrix, which equals using its transpose, so normals stay
// perpendicular under uneven scale; the w of 0 keeps translation out. The fragment stage
// normalises again because interpolation shortens the vector.
SampleScene::StoredShader MakeReflectedNormalShader()
{
    SampleScene::StoredShader stored;
    stored.m_Name = "Sample/Reflected Normal";
    stored.parsed.m_Name = "Sample/Reflected Normal";
    Lumivex::SerializedSubShader subShader;
    subShader.m_Passes.push_back(SampleScene::GlslPass(0, 1, nullptr));
    stored.parsed.m_SubShaders.push_back(subShader);
    SampleScene::PackGLCoreTable(stored, SampleScene::ProgramTable({SampleScene::GlslBlob(kSampleReflectedNormalGlsl),
                                                                    SampleScene::GlslBlob("")}));
    return stored;
}
} // namespace SkyAndFilter

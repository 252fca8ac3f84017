/*
 * Checks how engine numbers for formats, blend modes, targets and shader stages become GL enums. A
 * test fills in two capability structs, initialises a TranslateGLES with them and a level, and
 * compares its lookups with literal values. Texture formats take two steps, engine format to row
 * index and row index to descriptor. The final tests feed the same translator to the blend and
 * stencil state builders. Expected row numbers are written out, so moving a row in the table means
 * updating them here.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateObjectsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

namespace
{
const uint32_t kInvalid = TranslateGLES::kInvalidEnum;
const uint32_t kETC1 = 0x8D64;
const uint32_t kBGRA8 = 0x93A1;

// Both capability structs are declared ahead of the translator, so they are destroyed after it. A
// test sets the capability fields first and calls Init last, since Init is where the translator
// receives them.
struct Device
{
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
    TranslateGLES translate;
    // The levels used below are 1 for ES 2.0, 2 for ES 3.0, and 8 and 12 for desktop GL.
    void Init(int level) { translate.Init(caps, gles, level); }
};

// A desktop core 4.5 device with everything the format rows can use.
void MakeDesktop(Device& d)
{
    d.caps.hasSRGBReadWrite = true;
    d.caps.has3DTexture = d.caps.has2DArrayTexture = d.caps.hasCubeArrayTexture = true;
    d.gles.hasTextureStorage = true;
    // With mode 2 the channel order is left to texture swizzles, so row 7 is expected as plain
    // GL_RGBA plus swizzle 6. Mode 1 makes the same row use GL_BGRA instead.
    d.gles.textureSwizzleMode = 2;
    d.gles.hasPackedDepthStencil = true;
    d.gles.hasDepth24 = true;
    d.gles.hasSeparateReadDrawFramebuffers = true;
    d.Init(12);
}

TEST(TranslateGLES, DesktopFormatRowsMatchTheirGLFormats)
{
    Device d;
    MakeDesktop(d);
    struct Case
    {
        int row;
        uint32_t internalFormat, externalFormat, type, flags, swizzle, blockSize;
    };
    // Row 0 is the empty row and must stay all zero, as failed lookups land on it. For colour rows
    // the last column is bytes per pixel or per compressed block: row 21 has four 2-byte halves
    // and gives 8, row 35 has an 8-byte DXT1 block.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {1, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0x4, 3, 3},
        {4, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0x4, 4, 4},
        {7, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0x4, 6, 4},
        {12, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0x4, 1, 1},
        {13, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0x4, 7, 1},
        {14, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 0x4, 7, 2},
        {21, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 0x44, 4, 8},
        {25, GL_RGBA32F, GL_RGBA, GL_FLOAT, 0x24, 4, 16},
        {29, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 0x84, 4, 16},
        {30, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0xC, 4, 2},
        {31, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0x1C, 4, 3},
        {32, GL_STENCIL_INDEX8, 0, 0, 0x14, 4, 1},
        {35, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0, 0x5, 3, 8},
        {55, GL_COMPRESSED_RGB8_ETC2, 0, 0, 0x7, 3, 8},
        {56, GL_COMPRESSED_SRGB8_ETC2, 0, 0, 0x7, 3, 8},
        {66, GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, 0x7, 2, 16},
        {78, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, 0x5, 4, 16},
    };
    for (const Case& c : cases)
    {
        const gl::FormatDesc& row = d.translate.GetFormatDesc(gl::TexFormat(c.row));
        EXPECT_EQ(c.internalFormat, row.internalFormat) << c.row;
        EXPECT_EQ(c.externalFormat, row.externalFormat) << c.row;
        EXPECT_EQ(c.type, row.type) << c.row;
        EXPECT_EQ(c.flags, row.flags) << c.row;
        EXPECT_EQ(c.swizzle, row.swizzle) << c.row;
        EXPECT_EQ(c.blockSize, row.blockSize) << c.row;
    }
    // Dimensions are engine numbers, and the two calls map in opposite directions: 6 gives the
    // cube array target, and the 2D array target gives 5. A 1D texture has no engine dimension,
    // hence -1.
    EXPECT_EQ(GL_TEXTURE_CUBE_MAP_ARRAY, d.translate.GetTextureTarget(6));
    EXPECT_EQ(5, d.translate.GetTextureTargetDimension(GL_TEXTURE_2D_ARRAY));
    EXPECT_EQ(-1, d.translate.GetTextureTargetDimension(GL_TEXTURE_1D));
    EXPECT_EQ(GL_DRAW_FRAMEBUFFER, d.translate.FramebufferTarget(gl::kDrawFramebuffer));
    EXPECT_EQ(GL_READ_FRAMEBUFFER, d.translate.FramebufferTarget(gl::kReadFramebuffer));
    EXPECT_EQ(GL_HALF_FLOAT, d.translate.VertexType(1));
    EXPECT_EQ(GL_BUFFER_OBJECT_EXT, d.translate.ObjectType(gl::kBuffer));
    EXPECT_EQ(GL_FRAMEBUFFER, d.translate.ObjectType(gl::kFramebuffer));
}

TEST(TranslateGLES, LevelAndCapabilityRulesPickTheFormats)
{
    // ES 2.0 without storage, with native BGRA and no sRGB.
    Device es2;
    es2.gles.textureSwizzleMode = 1;
    es2.Init(1);
    // Row 55 follows the level: ETC1 here, ETC2 on the ES 3.0 device further down. An ETC2 decoder
    // also reads ETC1 data, so the same texture bytes work with either.
    EXPECT_EQ(kETC1, es2.translate.GetFormatDesc(55).internalFormat);
    EXPECT_EQ(kETC1, es2.translate.GetFormatDesc(56).internalFormat); // its sRGB variant too
    // ES 2.0 wants the internal format of an uncompressed upload to equal the external one, so
    // both are the unsized GL_BGRA.
    EXPECT_EQ(uint32_t(GL_BGRA), es2.translate.GetFormatDesc(7).internalFormat);
    EXPECT_EQ(uint32_t(GL_BGRA), es2.translate.GetFormatDesc(7).externalFormat);
    EXPECT_EQ(uint32_t(GL_SRGB_ALPHA), es2.translate.GetFormatDesc(4).internalFormat);
    EXPECT_EQ(uint32_t(GL_RGBA), es2.translate.GetFormatDesc(4).externalFormat); // no sRGB formats
    EXPECT_EQ(uint32_t(GL_ALPHA), es2.translate.GetFormatDesc(13).internalFormat);
    // The extension's half-float enum has a different value from the core GL_HALF_FLOAT, so
    // texture rows and vertex types both have to switch.
    EXPECT_EQ(0x8D61u, es2.translate.GetFormatDesc(19).type); // the OES half type
    EXPECT_EQ(0x8D61u, es2.translate.VertexType(1));
    EXPECT_EQ(0u, es2.translate.GetFormatDesc(3).flags & gl::kFormatTexStorage);
    // Rule G: without sRGB formats the compressed sRGB rows use the linear format.
    EXPECT_EQ(uint32_t(GL_COMPRESSED_RGB_S3TC_DXT1_EXT), es2.translate.GetFormatDesc(35).internalFormat);
    // Neither packed depth-stencil nor 24-bit depth: row 31 falls back to 16-bit depth, flags kept.
    EXPECT_EQ(uint32_t(GL_DEPTH_COMPONENT16), es2.translate.GetFormatDesc(31).internalFormat);
    EXPECT_EQ(uint32_t(GL_UNSIGNED_SHORT), es2.translate.GetFormatDesc(31).type);
    EXPECT_EQ(0x18u, es2.translate.GetFormatDesc(31).flags);
    // Missing targets and the combined framebuffer target.
    for (int dimension : {3, 5, 6})
        EXPECT_EQ(kInvalid, es2.translate.GetTextureTarget(dimension)) << dimension;
    // With no separate read and draw bindings, a request for the read target has to resolve to
    // GL_FRAMEBUFFER.
    EXPECT_EQ(GL_FRAMEBUFFER, es2.translate.FramebufferTarget(gl::kReadFramebuffer));

    // ES 3.0 with the BGRA extension and storage; the DXT and ETC storage quirks.
    Device es3;
    es3.gles.textureSwizzleMode = 1;
    es3.gles.hasTextureStorage = true;
    es3.gles.buggyTexStorageDXT = true;
    es3.gles.buggyTexStorageETC = true;
    es3.gles.hasNVDepthNonlinear = true;
    es3.gles.hasDepth24 = true;
    es3.Init(2);
    EXPECT_EQ(uint32_t(GL_COMPRESSED_RGB8_ETC2), es3.translate.GetFormatDesc(55).internalFormat);
    // Texture storage accepts sized formats only, so the unsized GL_BGRA of the ES 2.0 case will
    // not do here.
    EXPECT_EQ(kBGRA8, es3.translate.GetFormatDesc(7).internalFormat);
    // With both quirk flags set, rows 36 and 60 lose texture storage while rows 40 and 13 keep it,
    // so a quirk must not spread to formats outside its family.
    EXPECT_EQ(0u, es3.translate.GetFormatDesc(36).flags & gl::kFormatTexStorage);
    EXPECT_EQ(0u, es3.translate.GetFormatDesc(60).flags & gl::kFormatTexStorage);
    EXPECT_NE(0u, es3.translate.GetFormatDesc(40).flags & gl::kFormatTexStorage);
    EXPECT_NE(0u, es3.translate.GetFormatDesc(13).flags & gl::kFormatTexStorage);
    EXPECT_EQ(0x8E2Cu, es3.translate.GetFormatDesc(30).internalFormat);
    // This is the middle step for row 31: packed depth-stencil gives GL_DEPTH24_STENCIL8, 24-bit
    // depth alone gives this format, and neither gives 16-bit depth.
    EXPECT_EQ(uint32_t(GL_DEPTH_COMPONENT24), es3.translate.GetFormatDesc(31).internalFormat);

    // Desktop with native BGRA keeps RGBA8 storage and uploads BGRA.
    Device desktop;
    desktop.gles.textureSwizzleMode = 1;
    desktop.Init(8);
    // Desktop GL takes GL_BGRA as the layout of the client's pixels but not as an internal format,
    // so mode 1 changes just the external side.
    EXPECT_EQ(uint32_t(GL_RGBA8), desktop.translate.GetFormatDesc(7).internalFormat);
    EXPECT_EQ(uint32_t(GL_BGRA), desktop.translate.GetFormatDesc(8).externalFormat);
}

TEST(TranslateGLES, EngineFormatsMapToRowsAndSRGBVariants)
{
    Device d;
    MakeDesktop(d);
    EXPECT_EQ(24u, d.translate.GetFormat(23, 0)); // RGB float
    EXPECT_EQ(13u, d.translate.GetFormat(1, 0));
    EXPECT_EQ(77u, d.translate.GetFormat(59, 0));
    // The second argument asks for the sRGB row: format 59 gives row 77 with 0 and row 78 with 1.
    EXPECT_EQ(78u, d.translate.GetFormat(59, 1));
    EXPECT_EQ(4u, d.translate.GetFormat(4, 1));
    // A format inside the table may have no row. It yields row 0 just like an index outside, so a
    // caller always gets a descriptor it can read.
    EXPECT_EQ(0u, d.translate.GetFormat(61, 0));
    EXPECT_EQ(0u, d.translate.GetFormat(62, 0)); // outside the table
    EXPECT_EQ(31u, d.translate.GetFormatDepth(2));
    EXPECT_EQ(uint32_t(GL_SRGB8_ALPHA8), d.translate.GetFormatDescRT(0, 1).internalFormat);
    EXPECT_EQ(26u, d.translate.GetFormatRT(22, 0));

    // Formats without an sRGB variant keep their row; the others pair up.
    for (gl::TexFormat row : {12u, 25u, 29u, 40u, 41u, 53u, 54u, 63u, 66u})
        EXPECT_EQ(row, TranslateGLES::MakeSRGB(row)) << row;
    // In these pairs the sRGB row directly follows the linear one, but adding one is no general
    // rule: row 12 would become row 13, which is the alpha format.
    const gl::TexFormat pairs[][2] = {{1, 2},   {9, 10},  {34, 35}, {43, 44}, {51, 52},
                                      {55, 56}, {61, 62}, {67, 68}, {77, 78}};
    for (const auto& pair : pairs)
    {
        EXPECT_EQ(pair[1], TranslateGLES::MakeSRGB(pair[0])) << pair[0];
        // Converting an sRGB row again must return the same row, so applying MakeSRGB twice does
        // no harm.
        EXPECT_EQ(pair[1], TranslateGLES::MakeSRGB(pair[1])) << pair[1];
    }
}

TEST(TranslateGLES, RenderTextureFormatWithoutRowStaysInsideTheTable)
{
    // Render-texture format 21 mapped to a row index past the table, which the row and sRGB lookups read.
    Device d;
    MakeDesktop(d);
    // Format 21 must give row 0 in either colour space, so the sRGB step may not move the empty
    // row. Its internal format of 0 tells a caller that there is no usable format.
    EXPECT_EQ(0u, d.translate.GetFormatRT(21, 0));
    EXPECT_EQ(0u, d.translate.GetFormatRT(21, 1));
    EXPECT_EQ(0u, d.translate.GetFormatDescRT(21, 1).internalFormat);
    EXPECT_EQ(0u, d.translate.GetFormatDescRT(23, 0).internalFormat); // outside the table
}

TEST(TranslateGLES, ForeignInternalFormatsFindTheirRows)
{
    // GL_R8 and GL_R16 fell to the RGBA and half-float rows, and sRGB ETC2 textures to RGBA 8-bit.
    Device d;
    MakeDesktop(d);
    struct Case
    {
        uint32_t internalFormat;
        gl::TexFormat row;
    };
    // Rows can share an internal format, so the reverse lookup has to pick one. GL_R8 belongs to
    // rows 12 and 13 and gives 12, while 13 is reached through GL_ALPHA8. GL_COMPRESSED_RGB8_ETC2
    // is also what row 55 uses on this device, yet it gives 57, and 55 is reached through the ETC1
    // enum. An unknown value such as 0x12345 gives row 3, RGBA 8-bit, and not the empty row.
    const Case cases[] = {
        {GL_R8, 12},
        {GL_R16, 14},
        {GL_R16F, 19},
        {GL_COMPRESSED_SRGB8_ETC2, 58},
        {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 60},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 62},
        {GL_COMPRESSED_RGB8_ETC2, 57},
        {kETC1, 55},
        {GL_ALPHA8, 13},
        {kBGRA8, 7},
        {GL_DEPTH24_STENCIL8, 31},
        {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 73},
        {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 44},
        {GL_SRGB, 3},
        {GL_RGBA8, 3},
        {0x12345u, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.row, d.translate.GetFormatGLES(c.internalFormat)) << std::hex << c.internalFormat;
}

TEST(TranslateGLES, StateEnumsFollowTheEngineOrder)
{
    Device d;
    MakeDesktop(d);
    const TranslateGLES& t = d.translate;
    // Blend modes are not in GL order.
    EXPECT_EQ(uint32_t(GL_DST_COLOR), t.BlendFactor(2));
    EXPECT_EQ(uint32_t(GL_SRC_COLOR), t.BlendFactor(3));
    EXPECT_EQ(uint32_t(GL_ONE_MINUS_SRC_COLOR), t.BlendFactor(6));
    EXPECT_EQ(uint32_t(GL_ONE_MINUS_SRC_ALPHA), t.BlendFactor(10));
    EXPECT_EQ(uint32_t(GL_MAX), t.BlendEquation(4));
    // Engine operations 5 to 20 have no GL equation. The range resumes at 21, and its GL values
    // have gaps too: 21 and 35 are 14 apart but map to values 28 apart, so an added offset would
    // be wrong.
    for (int op = 5; op <= 20; ++op)
        EXPECT_EQ(kInvalid, t.BlendEquation(op)) << op;
    EXPECT_EQ(0x9294u, t.BlendEquation(21));
    EXPECT_EQ(0x92B0u, t.BlendEquation(35));
    EXPECT_EQ(uint32_t(GL_ALWAYS), t.Func(0));
    EXPECT_EQ(uint32_t(GL_GEQUAL), t.Func(7));
    EXPECT_EQ(uint32_t(GL_DECR_WRAP), t.StencilOperation(7));
    EXPECT_EQ(kInvalid, t.Topology(2)); // quads
    EXPECT_EQ(uint32_t(GL_POINTS), t.Topology(5));
    EXPECT_EQ(kInvalid, t.FramebufferRead(1));
    EXPECT_EQ(uint32_t(GL_COLOR_ATTACHMENT7), t.FramebufferRead(10));
    EXPECT_EQ(kInvalid, t.FilterMin(2, false)); // trilinear without mips
    EXPECT_EQ(uint32_t(GL_LINEAR_MIPMAP_LINEAR), t.FilterMin(2, true));
    // GL has no mipmap filters for magnification, so trilinear becomes plain GL_LINEAR.
    EXPECT_EQ(uint32_t(GL_LINEAR), t.FilterMag(2));
    EXPECT_EQ(uint32_t(GL_CLAMP_TO_EDGE), t.Wrap(1));
    EXPECT_EQ(uint32_t(GL_PROGRAM_POINT_SIZE), t.Enable(gl::kProgramPointSize));
    EXPECT_EQ(uint32_t(GL_TEXTURE_CUBE_MAP_SEAMLESS), t.Enable(gl::kTextureCubeMapSeamless));
    EXPECT_EQ(uint32_t(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT), t.FramebufferMask(gl::kFramebufferColorDepth));
    EXPECT_EQ(uint32_t(GL_SHADER_STORAGE_BARRIER_BIT), t.MemoryBarrierBits(12));
    EXPECT_EQ(uint32_t(GL_ATOMIC_COUNTER_BUFFER), t.GetBufferTarget(gl::kAtomicCounterBuffer));
    EXPECT_EQ(uint32_t(gl::kFragmentShaderStage), t.GetShaderStageFromGL(GL_FRAGMENT_SHADER));
    EXPECT_EQ(kInvalid, t.GetShaderStageFromGL(GL_TEXTURE_2D));
    EXPECT_STREQ("geometry evaluation shader", t.GetShaderTitle(gl::kGeometryShaderStage));
    const uint32_t* argb = t.GetTextureSwizzle(gl::kTextureSwizzleARGB);
    EXPECT_EQ(uint32_t(GL_ALPHA), argb[0]);
    EXPECT_EQ(uint32_t(GL_BLUE), argb[3]);
    EXPECT_EQ(0u, t.GetTextureSRGBDecode(2));
    // One attribute byte: normalised, four components, colour format.
    EXPECT_EQ(0x3Du, t.VertexArrayKindBitfield(gl::kVertexArrayAttribNormalized) | t.VertexArraySizeBitfield(4) |
                         t.VertexArrayTypeBitfield(2));
}

TEST(TranslateGLES, FormatQuestionsReadTheCurrentTranslator)
{
    Device d;
    MakeDesktop(d);
    // The gl::IsFormat functions take no translator and read this global, so it is pointed at the
    // local device. The checks use EXPECT, which carries on after a failure, so the restoring line
    // at the end is still reached. Without it the global would keep pointing at a destroyed
    // object.
    const TranslateGLES* previous = g_TranslateGLES;
    g_TranslateGLES = &d.translate;
    EXPECT_TRUE(gl::IsFormatDepthStencil(31));
    EXPECT_FALSE(gl::IsFormatDepthStencil(30));
    // Row 22 holds 32-bit floats and row 19 16-bit ones. The float and half questions each answer
    // for one size, and IsFormatIEEE754 covers both.
    EXPECT_TRUE(gl::IsFormatFloat(22));
    EXPECT_FALSE(gl::IsFormatFloat(19));
    EXPECT_TRUE(gl::IsFormatHalf(19));
    EXPECT_TRUE(gl::IsFormatIEEE754(19));
    EXPECT_TRUE(gl::IsFormatIEEE754(25));
    EXPECT_FALSE(gl::IsFormatIEEE754(3));
    EXPECT_TRUE(gl::IsFormatInteger(28));
    EXPECT_FALSE(gl::IsFormatInteger(1000)); // past the table: the empty row
    g_TranslateGLES = previous;
}
} // namespace

namespace
{
TEST(DeviceStateObjectsGLES, BlendingIsNeededOnlyWhenSomeTargetChangesItsSource)
{
    Device d;
    MakeDesktop(d);
    GfxBlendState state = {};
    // One times the source plus zero times the destination leaves the source as it is, so blending
    // can stay off.
    for (GfxBlendState::RenderTarget& target : state.renderTarget)
    {
        target.writeMask = 15;
        target.srcBlend = target.srcBlendAlpha = 1; // one
        target.dstBlend = target.dstBlendAlpha = 0; // zero
    }
    EXPECT_FALSE(MakeDeviceBlendStateGLES(state, d.translate).blendingNeeded);
    state.flags = 2; // alpha-to-coverage
    EXPECT_TRUE(MakeDeviceBlendStateGLES(state, d.translate).blendingNeeded);
    state.flags = 0;
    // Target 7 alone changes, so a check that stops at the first target would miss it.
    state.renderTarget[7].dstBlend = 10;
    state.renderTarget[7].blendOpAlpha = 4; // max
    state.renderTarget[7].blendOp = 22;     // screen
    const DeviceBlendStateGLES blend = MakeDeviceBlendStateGLES(state, d.translate);
    EXPECT_TRUE(blend.blendingNeeded);
    EXPECT_EQ(uint16_t(GL_ONE_MINUS_SRC_ALPHA), blend.renderTarget[7].dstFactor);
    EXPECT_EQ(3u, blend.renderTarget[7].equationKind);
    // Target 0 keeps its equation kind although target 7 has another one, because the kind is
    // stored per target.
    EXPECT_EQ(0u, blend.renderTarget[0].equationKind);

    GfxStencilState stencil = {};
    stencil.stencilFuncFront = 0; // disabled compares always
    stencil.stencilZFailOpBack = 6;
    const DeviceStencilStateGLES translated = MakeDeviceStencilStateGLES(stencil, d.translate);
    EXPECT_EQ(uint16_t(GL_ALWAYS), translated.funcFront);
    EXPECT_EQ(uint16_t(GL_INCR_WRAP), translated.depthFailBack);
}
} // namespace

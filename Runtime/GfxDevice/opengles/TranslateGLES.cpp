/*
 * Turns the engine's numbers for texture formats, render states and targets into the GL constants
 * the running device accepts. Init bakes the device's capabilities into member tables, and the
 * lookups then only read those or fixed tables. A format takes two steps: the engine's number
 * gives a row index, which MakeSRGB may move to the sRGB row, and the row gives the GL names,
 * flags, swizzle and size. Row indexes are written as bare numbers, so moving a row of
 * kBaseFormats means revising the mapping tables, InitFormat, GetFormatGLES and MakeSRGB with it.
 * An index outside a table yields a fallback value, not a read past its end.
 */
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

// OpenGL ES names that the desktop headers lack.
#ifndef GL_ETC1_RGB8_OES
#define GL_ETC1_RGB8_OES 0x8D64
#endif
#ifndef GL_ATC_RGB_AMD
// These values reach the driver as they are, so each has to equal the number its extension
// defines.
#define GL_ATC_RGB_AMD 0x8C92
#endif
#ifndef GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD
#define GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD 0x87EE
#endif
#ifndef GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG
// One name is tested for the whole group: a header that has the 2BPP RGB name is taken to have the
// other three as well.
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif
#ifndef GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT
#define GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT 0x8A54
#define GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT 0x8A55
#define GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT 0x8A56
#define GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT 0x8A57
#endif
#ifndef GL_COVERAGE_COMPONENT4_NV
#define GL_COVERAGE_COMPONENT4_NV 0x8ED1
#endif
#ifndef GL_DEPTH_COMPONENT16_NONLINEAR_NV
#define GL_DEPTH_COMPONENT16_NONLINEAR_NV 0x8E2C
#endif
#ifndef GL_BGRA8_EXT
#define GL_BGRA8_EXT 0x93A1
#endif
#ifndef GL_HALF_FLOAT_OES
// Not the same number as GL_HALF_FLOAT (0x140B). ES 2.0 drivers know only this one, which is why
// the half float type is chosen by level further down.
#define GL_HALF_FLOAT_OES 0x8D61
#endif
#ifndef GL_BUFFER_OBJECT_EXT
#define GL_BUFFER_OBJECT_EXT 0x9151
#endif
#ifndef GL_QUERY_OBJECT_EXT
#define GL_QUERY_OBJECT_EXT 0x9153
#endif
#ifndef GL_VERTEX_ARRAY_OBJECT_EXT
#define GL_VERTEX_ARRAY_OBJECT_EXT 0x9154
#endif
#ifndef GL_SHADER_OBJECT_EXT
#define GL_PROGRAM_OBJECT_EXT 0x8B40
#define GL_SHADER_OBJECT_EXT 0x8B48
#endif
#ifndef GL_DECODE_EXT
#define GL_DECODE_EXT 0x8A49
#define GL_SKIP_DECODE_EXT 0x8A4A
#endif
#ifndef GL_MULTIPLY_KHR
// The numbers have gaps (0x929C is followed by 0x929E, then 0x92A0), so kBlendEquations lists each
// name and does not count up from the first.
#define GL_MULTIPLY_KHR 0x9294
#define GL_SCREEN_KHR 0x9295
#define GL_OVERLAY_KHR 0x9296
#define GL_DARKEN_KHR 0x9297
#define GL_LIGHTEN_KHR 0x9298
#define GL_COLORDODGE_KHR 0x9299
#define GL_COLORBURN_KHR 0x929A
#define GL_HARDLIGHT_KHR 0x929B
#define GL_SOFTLIGHT_KHR 0x929C
#define GL_DIFFERENCE_KHR 0x929E
#define GL_EXCLUSION_KHR 0x92A0
#define GL_HSL_HUE_KHR 0x92AD
#define GL_HSL_SATURATION_KHR 0x92AE
#define GL_HSL_COLOR_KHR 0x92AF
#define GL_HSL_LUMINOSITY_KHR 0x92B0
#endif

// While this is null, the gl::IsFormat queries at the end see no flags and answer false.
const TranslateGLES* g_TranslateGLES = nullptr;

namespace
{
using gl::FormatDesc;

// The rows as a desktop device with sRGB formats and texture swizzle has them, without the storage
// bit; InitFormat applies the level and capability rules on top.
const FormatDesc kBaseFormats[gl::kTexFormatCount] = {
    {0, 0, 0, 0x0, gl::kTextureSwizzleNone, 0},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleRGB, 3},
    {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleRGB, 3},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleRGBA, 4},
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleRGBA, 4},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleBGR, 3},
    {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleBGR, 3},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleBGRA, 4},
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleBGRA, 4},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleARGB, 4},
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleARGB, 4},
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0x0, gl::kTextureSwizzleRGBA, 4},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleR, 1},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0x0, gl::kTextureSwizzleAlpha, 1},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 0x0, gl::kTextureSwizzleAlpha, 2},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0x0, gl::kTextureSwizzleRGB, 2},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0x0, gl::kTextureSwizzleRGBA, 2},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0x0, gl::kTextureSwizzleRGBA, 2},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0x0, gl::kTextureSwizzleBGRA, 2},
    {GL_R16F, GL_RED, GL_HALF_FLOAT, 0x40, gl::kTextureSwizzleR, 2},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT, 0x40, gl::kTextureSwizzleRG, 4},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 0x40, gl::kTextureSwizzleRGBA, 8},
    {GL_R32F, GL_RED, GL_FLOAT, 0x20, gl::kTextureSwizzleR, 4},
    {GL_RG32F, GL_RG, GL_FLOAT, 0x20, gl::kTextureSwizzleRG, 8},
    {GL_RGB32F, GL_RGB, GL_FLOAT, 0x20, gl::kTextureSwizzleRGB, 12},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 0x20, gl::kTextureSwizzleRGBA, 16},
    {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0x0, gl::kTextureSwizzleRGB, 4},
    {GL_R32I, GL_RED_INTEGER, GL_INT, 0x80, gl::kTextureSwizzleR, 4},
    {GL_RG32I, GL_RG_INTEGER, GL_INT, 0x80, gl::kTextureSwizzleRG, 8},
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 0x80, gl::kTextureSwizzleRGBA, 16},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0x8, gl::kTextureSwizzleRGBA, 2},
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0x18, gl::kTextureSwizzleRGBA, 3},
    {GL_STENCIL_INDEX8, 0, 0, 0x10, gl::kTextureSwizzleRGBA, 1},
    {GL_COVERAGE_COMPONENT4_NV, 0, 0, 0x0, gl::kTextureSwizzleRGBA, 0},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGB, 8},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGB, 8},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RED_RGTC1, 0, 0, 0x1, gl::kTextureSwizzleR, 8},
    {GL_COMPRESSED_RG_RGTC2, 0, 0, 0x1, gl::kTextureSwizzleRG, 16},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, 0x1, gl::kTextureSwizzleRGB, 16},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 0x1, gl::kTextureSwizzleRGB, 32},
    {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGB, 32},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, 0x1, gl::kTextureSwizzleRGB, 32},
    {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGB, 32},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 32},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 32},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 32},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 32},
    {GL_ATC_RGB_AMD, 0, 0, 0x1, gl::kTextureSwizzleRGB, 8},
    {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RGB8_ETC2, 0, 0, 0x3, gl::kTextureSwizzleRGB, 8},
    {GL_COMPRESSED_SRGB8_ETC2, 0, 0, 0x3, gl::kTextureSwizzleRGB, 8},
    {GL_COMPRESSED_RGB8_ETC2, 0, 0, 0x3, gl::kTextureSwizzleRGB, 8},
    {GL_COMPRESSED_SRGB8_ETC2, 0, 0, 0x3, gl::kTextureSwizzleRGB, 8},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, 0x3, gl::kTextureSwizzleRGBA, 8},
    {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, 0x3, gl::kTextureSwizzleRGBA, 8},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, 0x3, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, 0x3, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_R11_EAC, 0, 0, 0x3, gl::kTextureSwizzleR, 8},
    {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, 0x3, gl::kTextureSwizzleR, 8},
    {GL_COMPRESSED_RG11_EAC, 0, 0, 0x3, gl::kTextureSwizzleRG, 16},
    {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, 0x3, gl::kTextureSwizzleRG, 16},
    {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, 0x1, gl::kTextureSwizzleRGBA, 16},
};

// Indexed by the engine's texture format number; each entry is a row of kBaseFormats, and 0 marks
// a number without a row. Only linear rows appear, since MakeSRGB moves to the sRGB row
// afterwards. For example, format 12 gives row 38 (DXT5), and in sRGB that becomes 39. Several
// numbers may share a row: 6 and 20 both give 25, and 54 to 59 repeat the ASTC rows of 48 to 53.
const uint32_t kTextureFormats[TranslateGLES::kTextureFormatCount] = {
    0,  13, 18, 1,  3,  9,  25, 15, 5,  14, 34, 36, 38, 17, 7,  19, 20, 21, 22, 23, 25,
    0,  0,  24, 42, 43, 40, 41, 0,  0,  45, 49, 47, 51, 55, 53, 54, 0,  0,  0,  0,  63,
    64, 65, 66, 57, 59, 61, 67, 69, 71, 73, 75, 77, 67, 69, 71, 73, 75, 77, 0,  0};

// Format 21 has no colour row: it stays at 0 (unsupported) so that every lookup through this table
// lands inside the format rows.
const uint32_t kRenderTextureFormats[TranslateGLES::kRenderTextureFormatCount] = {
    3, 0, 21, 0, 15, 17, 16, 0, 11, 0, 0, 25, 23, 20, 22, 19, 12, 29, 28, 27, 7, 0, 26};

// Depth format 1 is the 16-bit row 30 and 2 is row 31, whose GL names InitFormat picks by the
// depth support of the device.
const uint32_t kDepthFormats[TranslateGLES::kDepthBufferFormatCount] = {0, 30, 31};

// Each entry names the source for the red, green, blue and alpha that a shader reads, in that
// order. The entry {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED} lets a one-channel red texture act as an
// alpha texture: colour reads as black and the stored value as alpha.
const uint32_t kSwizzles[gl::kTextureSwizzleCount][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},   {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
    {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE}};

// The third setting has no GL name and gives 0, the same answer as a number out of range.
const uint32_t kSrgbDecode[gl::kTextureSrgbDecodeCount] = {GL_DECODE_EXT, GL_SKIP_DECODE_EXT, 0};
// Number 0 gives GL_ALWAYS just as 8 does, so a state with comparison 0 lets everything pass. The
// others follow the engine's order, in which GL_LEQUAL comes before GL_GREATER.
const uint32_t kFuncs[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                            GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// GL_INCR and GL_DECR stop at the ends of the stencil range; the two WRAP operations at the end
// roll over instead.
const uint32_t kStencilOps[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The engine's blend modes are not in GL's order.
const uint32_t kBlendFactors[11] = {GL_ZERO,
                                    GL_ONE,
                                    GL_DST_COLOR,
                                    GL_SRC_COLOR,
                                    GL_ONE_MINUS_DST_COLOR,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_DST_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_SRC_ALPHA_SATURATE,
                                    GL_ONE_MINUS_SRC_ALPHA};
// Stands in a table where the engine has a number but GL has no matching name. It also holds the
// place, so that the entries behind it keep their indexes.
const uint32_t kInv = TranslateGLES::kInvalidEnum;
// Operations 0 to 4 are the ordinary equations and 5 to 20 are gaps, so the advanced equations
// start at 21 with GL_MULTIPLY_KHR. Those need the advanced blend extension, and BlendEquation
// returns their names without checking for it.
const uint32_t kBlendEquations[TranslateGLES::kBlendOpCount] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    // the logical operations have no GL blend equation
    kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, kInv, GL_MULTIPLY_KHR,
    GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR,
    GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR,
    GL_HSL_LUMINOSITY_KHR};
// Read in both directions: GetShaderStage indexes it by stage, and GetShaderStageFromGL searches
// it for the GL name. The names must therefore stay distinct.
const uint32_t kShaderStages[gl::kShaderStageCount] = {GL_VERTEX_SHADER,          GL_TESS_CONTROL_SHADER,
                                                       GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
                                                       GL_FRAGMENT_SHADER,        GL_COMPUTE_SHADER};
const char* const kShaderTitles[gl::kShaderStageCount] = {"vertex shader",
                                                          "tessellation control shader",
                                                          "tessellation evaluation shader",
                                                          "geometry evaluation shader",
                                                          "fragment evaluation shader",
                                                          "compute evaluation shader"};
// Primitive type 2 has no GL primitive here and gives kInvalidEnum; its place has to stay so that
// lines remain at 3.
const uint32_t kTopologies[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kInv, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// The colour attachments start at index 3, so attachment n is read entry n + 3: entry 5 gives
// GL_COLOR_ATTACHMENT2. Entry 1 has no GL name.
const uint32_t kFramebufferReads[gl::kFramebufferReadCount] = {GL_NONE,
                                                               kInv,
                                                               GL_BACK,
                                                               GL_COLOR_ATTACHMENT0,
                                                               GL_COLOR_ATTACHMENT1,
                                                               GL_COLOR_ATTACHMENT2,
                                                               GL_COLOR_ATTACHMENT3,
                                                               GL_COLOR_ATTACHMENT4,
                                                               GL_COLOR_ATTACHMENT5,
                                                               GL_COLOR_ATTACHMENT6,
                                                               GL_COLOR_ATTACHMENT7};
// The first index tells whether the texture has mipmaps, the second is the filter mode. Mode 2
// blends between two levels, so it has no name without mipmaps and gives kInvalidEnum there. Using
// a mipmap filter on a texture with one level would leave it incomplete in GL unless its maximum
// level is limited.
const uint32_t kFilterMin[2][3] = {{GL_NEAREST, GL_LINEAR, kInv},
                                   {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
// Magnification reads the base level only, so mode 2 is the same as plain linear here.
const uint32_t kFilterMag[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const uint32_t kWraps[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
const uint32_t kFramebufferMasks[gl::kFramebufferMaskCount] = {
    GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
// Indexed by gl::EnabledCap, so the two orders have to match. Some names, such as GL_LINE_SMOOTH,
// belong to desktop GL, and Enable returns them without looking at the device.
const uint32_t kEnabledCaps[gl::kEnabledCapCount] = {GL_BLEND,
                                                     GL_CULL_FACE,
                                                     GL_DEBUG_OUTPUT,
                                                     GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                                     GL_DEPTH_TEST,
                                                     GL_DITHER,
                                                     GL_FRAMEBUFFER_SRGB,
                                                     GL_LINE_SMOOTH,
                                                     GL_MULTISAMPLE,
                                                     GL_POLYGON_OFFSET_FILL,
                                                     GL_POLYGON_OFFSET_LINE,
                                                     GL_RASTERIZER_DISCARD,
                                                     GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                     GL_SCISSOR_TEST,
                                                     GL_STENCIL_TEST,
                                                     GL_TEXTURE_CUBE_MAP_SEAMLESS,
                                                     GL_PROGRAM_POINT_SIZE};
// Same order as m_VertexType. The values lie in bits 4 to 6, above the kind (bits 0 and 1) and the
// size (bits 2 and 3), so the three parts can be combined with OR.
const uint32_t kVertexTypeBits[5] = {0x00, 0x10, 0x30, 0x20, 0x40};
// These are bit masks, not enumeration values: the results for several barrier types can be
// combined with OR into one glMemoryBarrier call.
const uint32_t kMemoryBarriers[gl::kMemoryBarrierTypeCount] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,       GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};

// Bounds-checked read shared by the lookups. The index is signed so that a negative number is
// refused instead of turning into a large offset. T is deduced from the table and the fallback
// alike, so for a uint32_t table the fallback has to be written 0u, as a plain 0 would not
// compile.
template<typename T, size_t N>
T At(const T (&table)[N], long index, T fallback)
{
    return index >= 0 && size_t(index) < N ? table[index] : fallback;
}

// An index past the table gets row 0, whose fields are zero, so callers always receive a valid
// reference.
const gl::FormatDesc& FormatRow(const gl::FormatDesc (&rows)[gl::kTexFormatCount], gl::TexFormat format)
{
    return rows[format < uint32_t(gl::kTexFormatCount) ? format : 0];
}

bool IsES2(int level)
{
    return level == 1;
}
// Both ends count. A new level has to be placed in this range or outside it with care, since the
// choice between desktop and ES names for BGRA rests on this test.
bool IsDesktop(int level)
{
    return level >= 5 && level <= 12;
}
} // namespace

// Has to run before the lookups are used, with the capabilities already final: their values are
// copied into the tables, so a flag changed later has no effect until Init runs again. The first
// three steps do not depend on the device.
void TranslateGLES::Init(const GraphicsCaps& caps, const GraphicsCapsGLES& capsGLES, int level)
{
    InitTextureFormat2Format();
    InitDepthBufferFormat2Format();
    InitRenderTextureFormat2Format();
    InitFormat(caps, capsGLES, level);
    InitTextureTarget(caps);
    InitVertexType(level);
    InitBufferTarget();
    InitObjectType(capsGLES);
    InitFramebufferTarget(capsGLES);
}

void TranslateGLES::InitTextureFormat2Format()
{
    for (int i = 0; i < kTextureFormatCount; ++i)
        m_TextureFormat[i] = kTextureFormats[i];
}

void TranslateGLES::InitRenderTextureFormat2Format()
{
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        m_RenderTextureFormat[i] = kRenderTextureFormats[i];
}

void TranslateGLES::InitDepthBufferFormat2Format()
{
    for (int i = 0; i < kDepthBufferFormatCount; ++i)
        m_DepthBufferFormat[i] = kDepthFormats[i];
}

// Adapts a copy of kBaseFormats to the device. Order matters in places: row 8 copies from row 7,
// row 31 may copy from row 30, and the sRGB fallback at the end copies from linear rows, so each
// source row has to be settled before it is read.
void TranslateGLES::InitFormat(const GraphicsCaps& caps, const GraphicsCapsGLES& capsGLES, int level)
{
    const bool storage = capsGLES.hasTextureStorage;
    // ES 2.0 glTexImage2D wants the internal format to equal the external one, while glTexStorage
    // accepts sized names only. The unsized names are therefore chosen on ES 2.0 just when texture
    // storage is absent.
    const bool unsizedES2 = IsES2(level) && !storage;
    const bool srgb = caps.hasSRGBReadWrite;
    // 1 means BGRA pixels are accepted natively, 2 that alpha is kept in a red texture. Any other
    // value takes the else branch of both tests below.
    const int bgra = capsGLES.textureSwizzleMode;
    // Starting from the fixed rows each time keeps a repeated Init from inheriting flags or names
    // set for earlier capabilities.
    for (int i = 0; i < gl::kTexFormatCount; ++i)
        m_FormatDesc[i] = kBaseFormats[i];
    gl::FormatDesc* rows = m_FormatDesc;

    // Row 0 is no format and gets no storage bit. Row 13 is left out because its bit also depends
    // on the swizzle mode and is decided below.
    if (storage)
        for (int i = 1; i < gl::kTexFormatCount; ++i)
        {
            // Rows 34 to 39 are the DXT formats and 55 to 66 the ETC and EAC ones. Where the
            // device is marked as having trouble with one of these groups, its rows stay without
            // the storage bit.
            const bool dxt = i >= 34 && i <= 39 && capsGLES.buggyTexStorageDXT;
            const bool etc = i >= 55 && i <= 66 && capsGLES.buggyTexStorageETC;
            if (i != 13 && !dxt && !etc)
                rows[i].flags |= gl::kFormatTexStorage;
        }

    // sRGB rows of the uncompressed formats.
    for (int i : {2, 6})
    {
        rows[i].internalFormat = unsizedES2 ? GL_SRGB : GL_SRGB8;
        rows[i].externalFormat = unsizedES2 && srgb ? GL_SRGB : GL_RGB;
    }
    for (int i : {4, 8, 10})
        rows[i].internalFormat = unsizedES2 ? GL_SRGB_ALPHA : GL_SRGB8_ALPHA8;
    rows[4].externalFormat = unsizedES2 && srgb ? GL_SRGB_ALPHA : GL_RGBA;

    // BGRA: a native pixel format, else uploaded as RGBA and swizzled.
    if (bgra == 1)
    {
        // Desktop GL reorders BGRA pixels into RGBA8 storage by itself. On ES the BGRA extension
        // has BGRA as the internal format too: the sized name for glTexStorage, the unsized one
        // for glTexImage2D.
        rows[7].internalFormat = IsDesktop(level) ? GL_RGBA8 : (storage ? GL_BGRA8_EXT : GL_BGRA);
        rows[7].externalFormat = GL_BGRA;
    }
    else
    {
        rows[7].internalFormat = unsizedES2 ? GL_RGBA : GL_RGBA8;
        rows[7].externalFormat = GL_RGBA;
    }
    // Depends on the choice just made for row 7, so it has to stay below it.
    rows[8].externalFormat = rows[7].externalFormat;

    // Alpha 8: a red texture read through the swizzle, or the legacy alpha format.
    if (bgra == 2)
    {
        // Core profiles have no alpha textures, so the single channel is stored as red and the
        // row's swizzle moves it to alpha.
        rows[13].internalFormat = GL_R8;
        rows[13].externalFormat = GL_RED;
    }
    else
    {
        rows[13].internalFormat = GL_ALPHA;
        rows[13].externalFormat = GL_ALPHA;
    }
    if (storage && !IsES2(level) && bgra != 0)
        rows[13].flags |= gl::kFormatTexStorage;

    // Set before row 31, which falls back to this internal format when the device has neither
    // packed depth-stencil nor 24-bit depth.
    rows[30].internalFormat = capsGLES.hasNVDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    // Tried from best to least: packed 24-bit depth with stencil, then 24-bit depth alone, then
    // the 16-bit format of row 30. The external format and type change along with the internal
    // format, because GL rejects a depth upload whose three names do not fit together.
    if (capsGLES.hasPackedDepthStencil)
    {
        rows[31].internalFormat = GL_DEPTH24_STENCIL8;
        rows[31].externalFormat = GL_DEPTH_STENCIL;
        rows[31].type = GL_UNSIGNED_INT_24_8;
    }
    else if (capsGLES.hasDepth24)
    {
        rows[31].internalFormat = GL_DEPTH_COMPONENT24;
        rows[31].externalFormat = GL_DEPTH_COMPONENT;
        rows[31].type = GL_UNSIGNED_INT;
    }
    else
    {
        rows[31].internalFormat = rows[30].internalFormat;
        rows[31].externalFormat = GL_DEPTH_COMPONENT;
        rows[31].type = GL_UNSIGNED_SHORT;
    }

    // ES 2.0 has no ETC2, so these two rows use the ETC1 name, and both use the same one because
    // ETC1 has no sRGB form. On later levels they keep the ETC2 RGB8 names, as an ETC2 decoder
    // also reads ETC1 data.
    if (IsES2(level))
        rows[55].internalFormat = rows[56].internalFormat = GL_ETC1_RGB8_OES;

    // The extension on ES 2.0 gave half floats another number than core GL did later, and a driver
    // accepts only its own.
    const uint32_t halfType = IsES2(level) ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    for (int i = 19; i <= 21; ++i)
        rows[i].type = halfType;

    // Without sRGB support these DXT, BPTC and PVRTC rows take the name of the linear row directly
    // before them: row 35 gets the name of row 34. The data still loads, but GL no longer converts
    // it when sampling.
    if (!srgb)
        for (int i : {35, 37, 39, 44, 46, 48, 50, 52})
            rows[i].internalFormat = rows[i - 1].internalFormat;
}

// Slot i belongs to texture dimension i + 2, so dimension 4 is slot 2, the cube map. A kind the
// device lacks gets kInvalidEnum, which lets callers detect it.
void TranslateGLES::InitTextureTarget(const GraphicsCaps& caps)
{
    m_TextureTarget[0] = GL_TEXTURE_2D;
    m_TextureTarget[1] = caps.has3DTexture ? GL_TEXTURE_3D : kInvalidEnum;
    m_TextureTarget[2] = GL_TEXTURE_CUBE_MAP;
    m_TextureTarget[3] = caps.has2DArrayTexture ? GL_TEXTURE_2D_ARRAY : kInvalidEnum;
    m_TextureTarget[4] = caps.hasCubeArrayTexture ? GL_TEXTURE_CUBE_MAP_ARRAY : kInvalidEnum;
}

// Indexed by the engine's channel format; kVertexTypeBits uses the same order, so a new type has
// to be added to both.
void TranslateGLES::InitVertexType(int level)
{
    m_VertexType[0] = GL_FLOAT;
    m_VertexType[1] = IsES2(level) ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    m_VertexType[2] = GL_UNSIGNED_BYTE;
    m_VertexType[3] = GL_BYTE;
    m_VertexType[4] = GL_UNSIGNED_INT;
}

// The list has to follow the order of gl::BufferTarget, since GetBufferTarget uses that value as
// the index.
void TranslateGLES::InitBufferTarget()
{
    const uint32_t targets[gl::kBufferTargetCount] = {
        GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,         GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
        GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER,    GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_SHADER_STORAGE_BUFFER,    GL_ATOMIC_COUNTER_BUFFER};
    for (int i = 0; i < gl::kBufferTargetCount; ++i)
        m_BufferTarget[i] = targets[i];
}

// Object labels have two extensions behind them. KHR_debug and EXT_debug_label use different names
// for buffers, shaders, programs, vertex arrays and queries, but share the names of the remaining
// types, which is why only the first five depend on the flag.
void TranslateGLES::InitObjectType(const GraphicsCapsGLES& capsGLES)
{
    const bool khr = capsGLES.hasKHRDebug;
    m_ObjectType[gl::kBuffer] = khr ? GL_BUFFER : GL_BUFFER_OBJECT_EXT;
    m_ObjectType[gl::kShader] = khr ? GL_SHADER : GL_SHADER_OBJECT_EXT;
    m_ObjectType[gl::kProgram] = khr ? GL_PROGRAM : GL_PROGRAM_OBJECT_EXT;
    m_ObjectType[gl::kVertexArray] = khr ? GL_VERTEX_ARRAY : GL_VERTEX_ARRAY_OBJECT_EXT;
    m_ObjectType[gl::kQuery] = khr ? GL_QUERY : GL_QUERY_OBJECT_EXT;
    m_ObjectType[gl::kTransformFeedback] = GL_TRANSFORM_FEEDBACK;
    m_ObjectType[gl::kSampler] = GL_SAMPLER;
    m_ObjectType[gl::kTexture] = GL_TEXTURE;
    m_ObjectType[gl::kRenderbuffer] = GL_RENDERBUFFER;
    m_ObjectType[gl::kFramebuffer] = GL_FRAMEBUFFER;
}

// Without separate targets both entries are GL_FRAMEBUFFER, so binding one for reading also
// replaces the one bound for drawing. Callers cannot count on two independent bindings there.
void TranslateGLES::InitFramebufferTarget(const GraphicsCapsGLES& capsGLES)
{
    const bool separate = capsGLES.hasSeparateReadDrawFramebuffers;
    m_FramebufferTarget[gl::kDrawFramebuffer] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTarget[gl::kReadFramebuffer] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

// The reference points into this object's own table: it lives as long as the translator, and
// another Init changes the row behind it.
const gl::FormatDesc& TranslateGLES::GetFormatDesc(gl::TexFormat format) const
{
    return FormatRow(m_FormatDesc, format);
}

const gl::FormatDesc& TranslateGLES::GetFormatDesc(int textureFormat, int colorSpace) const
{
    return GetFormatDesc(GetFormat(textureFormat, colorSpace));
}

const gl::FormatDesc& TranslateGLES::GetFormatDescRT(int renderTextureFormat, int colorSpace) const
{
    return GetFormatDesc(GetFormatRT(renderTextureFormat, colorSpace));
}

const gl::FormatDesc& TranslateGLES::GetFormatDescDepth(int depthFormat) const
{
    return GetFormatDesc(GetFormatDepth(depthFormat));
}

// Any colour space other than 0 asks for sRGB. Format 4 gives row 3 (RGBA8), or row 4 (sRGB) when
// the colour space is not 0. An unknown number gives row 0, which MakeSRGB leaves alone.
gl::TexFormat TranslateGLES::GetFormat(int textureFormat, int colorSpace) const
{
    const gl::TexFormat format = At(m_TextureFormat, textureFormat, 0u);
    return colorSpace != 0 ? MakeSRGB(format) : format;
}

gl::TexFormat TranslateGLES::GetFormatRT(int renderTextureFormat, int colorSpace) const
{
    const gl::TexFormat format = At(m_RenderTextureFormat, renderTextureFormat, 0u);
    return colorSpace != 0 ? MakeSRGB(format) : format;
}

gl::TexFormat TranslateGLES::GetFormatDepth(int depthFormat) const
{
    return At(m_DepthBufferFormat, depthFormat, 0u);
}

// Goes back from a GL internal format to a row. The switch settles names that several rows share
// or that InitFormat may put in; for example GL_RGB8 stands in rows 1 and 5 and gives 1. Component
// order is lost on the way, since the name does not tell RGB from BGR.
gl::TexFormat TranslateGLES::GetFormatGLES(uint32_t internalFormat) const
{
    switch (internalFormat)
    {
    case GL_ALPHA:
    case GL_ALPHA8:
        return 13;
    case GL_ALPHA16:
        return 14;
    case GL_RGB8:
        return 1;
    case GL_SRGB8:
        return 2;
    case GL_SRGB_ALPHA:
    case GL_SRGB8_ALPHA8:
        return 4;
    case GL_BGRA8_EXT:
        return 7;
    case GL_RGB10_A2:
        return 11;
    case GL_R8:
        // Row 13 may hold GL_R8 as well, when alpha is kept in a red texture. The name alone
        // cannot tell them apart, so the plain red row is returned.
        return 12;
    case GL_R16:
        return 14;
    case GL_RGB565:
        return 15;
    case GL_RGB5_A1:
        return 16;
    case GL_RGBA4:
        return 17;
    case GL_R16F:
        return 19;
    case GL_RG16F:
        return 20;
    case GL_RGBA16F:
        return 21;
    case GL_R32F:
        return 22;
    case GL_RG32F:
        return 23;
    case GL_RGB32F:
        return 24;
    case GL_RGBA32F:
        return 25;
    case GL_R11F_G11F_B10F:
        return 26;
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT16_NONLINEAR_NV:
        return 30;
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH24_STENCIL8:
        // Row 31 holds either of these names, depending on the device, so both lead back to it.
        return 31;
    case GL_ETC1_RGB8_OES:
        return 55;
    case GL_COMPRESSED_RGB8_ETC2:
        // Row 55 carries this name too outside ES 2.0. ETC1 is recognised only by its own name
        // above, and the loop below skips rows 55 to 57 to keep these answers from being
        // overruled.
        return 57;
    default:
        break;
    }
    // Every other compressed format of the table names its own row (sRGB ETC2 included).
    for (int row = 34; row < gl::kTexFormatCount; ++row)
        if (row != 55 && row != 56 && row != 57 && kBaseFormats[row].internalFormat == internalFormat)
            return row;
    // GL_RGBA8 has no case of its own and ends here, as does a name that neither the switch nor
    // the loop knows.
    return 3;
}

// Moves a linear row to its sRGB partner. An sRGB row returns itself, so applying this twice does
// no harm, and a row without a partner, such as 15 (RGB565) or 21 (RGBA16F), comes back unchanged.
gl::TexFormat TranslateGLES::MakeSRGB(gl::TexFormat format)
{
    switch (format)
    {
    case 1:
    case 2:
        return 2;
    case 3:
    case 4:
        return 4;
    case 5:
    case 6:
        return 6;
    case 7:
    case 8:
        return 8;
    case 9:
    case 10:
        return 10;
    case 34:
    case 35:
        return 35;
    case 36:
    case 37:
        return 37;
    case 38:
    case 39:
        return 39;
    case 43:
    case 44:
        return 44;
    case 45:
    case 46:
        return 46;
    case 47:
    case 48:
        return 48;
    case 49:
    case 50:
        return 50;
    case 51:
    case 52:
        return 52;
    case 55:
    case 56:
        return 56;
    case 57:
    case 58:
        return 58;
    case 59:
    case 60:
        return 60;
    case 61:
    case 62:
        return 62;
    default:
        break;
    }
    // ASTC: each linear row (odd) is followed by its sRGB row.
    if (format >= 67 && format <= 78 && format % 2 == 1)
        return format + 1;
    // Reached by rows without an sRGB partner and by ASTC rows that are sRGB already: 71 became 72
    // just above, while 72 is even and is returned here.
    return format;
}

uint32_t TranslateGLES::GetTextureTarget(int dimension) const
{
    // Dimensions start at 2; a smaller one gives a negative index, which At answers with
    // kInvalidEnum.
    return At(m_TextureTarget, long(dimension) - 2, kInvalidEnum);
}

// Reverse of GetTextureTarget: GL_TEXTURE_CUBE_MAP is found in slot 2 and gives 4. Kinds the
// device lacks are stored as kInvalidEnum, so that value is refused as input; otherwise it would
// match the first such slot. Returns -1 when nothing matches.
int TranslateGLES::GetTextureTargetDimension(uint32_t target) const
{
    for (int i = 0; i < kTextureTargetCount; ++i)
        if (m_TextureTarget[i] == target && target != kInvalidEnum)
            return i + 2;
    return -1;
}

// Returns four GL names in red, green, blue, alpha order from a fixed table, so the pointer stays
// valid for the whole run. A value out of range gets entry 0, which reads as opaque black.
const uint32_t* TranslateGLES::GetTextureSwizzle(gl::TextureSwizzleFunc func) const
{
    return kSwizzles[func >= 0 && func < gl::kTextureSwizzleCount ? func : 0];
}

uint32_t TranslateGLES::GetTextureSRGBDecode(int decode) const
{
    return At(kSrgbDecode, decode, 0u);
}
uint32_t TranslateGLES::GetBufferTarget(gl::BufferTarget target) const
{
    return At(m_BufferTarget, target, kInvalidEnum);
}
uint32_t TranslateGLES::Func(int compareFunction) const
{
    return At(kFuncs, compareFunction, kInvalidEnum);
}
uint32_t TranslateGLES::StencilOperation(int stencilOp) const
{
    return At(kStencilOps, stencilOp, kInvalidEnum);
}
uint32_t TranslateGLES::BlendFactor(int blendMode) const
{
    return At(kBlendFactors, blendMode, kInvalidEnum);
}
uint32_t TranslateGLES::BlendEquation(int blendOp) const
{
    return At(kBlendEquations, blendOp, kInvalidEnum);
}
uint32_t TranslateGLES::VertexType(int channelFormat) const
{
    return At(m_VertexType, channelFormat, kInvalidEnum);
}
uint32_t TranslateGLES::ObjectType(gl::ObjectType type) const
{
    return At(m_ObjectType, type, kInvalidEnum);
}
uint32_t TranslateGLES::GetShaderStage(gl::ShaderStage stage) const
{
    return At(kShaderStages, stage, kInvalidEnum);
}
// Here kInvalidEnum means that the GL type is unknown; it is not a stage and must not be used as
// one.
uint32_t TranslateGLES::GetShaderStageFromGL(uint32_t glShaderType) const
{
    for (uint32_t i = 0; i < gl::kShaderStageCount; ++i)
        if (kShaderStages[i] == glShaderType)
            return i;
    return kInvalidEnum;
}
const char* TranslateGLES::GetShaderTitle(gl::ShaderStage stage) const
{
    return At(kShaderTitles, stage, static_cast<const char*>(""));
}
uint32_t TranslateGLES::Topology(int primitiveType) const
{
    return At(kTopologies, primitiveType, kInvalidEnum);
}
uint32_t TranslateGLES::FramebufferTarget(gl::FramebufferTarget target) const
{
    return At(m_FramebufferTarget, target, kInvalidEnum);
}
uint32_t TranslateGLES::FramebufferRead(int read) const
{
    return At(kFramebufferReads, read, kInvalidEnum);
}
uint32_t TranslateGLES::FilterMin(int filterMode, bool hasMipmaps) const
{
    return At(kFilterMin[hasMipmaps ? 1 : 0], filterMode, kInvalidEnum);
}
uint32_t TranslateGLES::FilterMag(int filterMode) const
{
    return At(kFilterMag, filterMode, kInvalidEnum);
}
uint32_t TranslateGLES::Wrap(int wrapMode) const
{
    return At(kWraps, wrapMode, kInvalidEnum);
}
// The fallback is 0 and not kInvalidEnum because the result is a bit mask: 0 selects no buffer,
// while another value could set stray bits.
uint32_t TranslateGLES::FramebufferMask(gl::FramebufferMask mask) const
{
    return At(kFramebufferMasks, mask, 0u);
}
uint32_t TranslateGLES::Enable(gl::EnabledCap cap) const
{
    return At(kEnabledCaps, cap, kInvalidEnum);
}
// Keeps the lowest two bits, so the kind cannot spill into the size bits that begin at bit 2.
uint32_t TranslateGLES::VertexArrayKindBitfield(gl::VertexArrayAttribKind kind) const
{
    return uint32_t(kind) & 3u;
}
// Stores the count less one in bits 2 and 3, so 1 to 4 components fit into two bits. Three half
// floats, for example, give 8 here and 0x10 for the type, 0x18 together before the kind is added.
// A count outside 1 to 4 gives 0, the same bits as a count of 1.
uint32_t TranslateGLES::VertexArraySizeBitfield(int count) const
{
    return count >= 1 && count <= 4 ? uint32_t(count - 1) << 2 : 0u;
}
// An unknown channel format gives 0, which is also the value for float, so the result cannot be
// used to detect a bad format.
uint32_t TranslateGLES::VertexArrayTypeBitfield(int channelFormat) const
{
    return At(kVertexTypeBits, channelFormat, 0u);
}
uint32_t TranslateGLES::MemoryBarrierBits(int barrierType) const
{
    return At(kMemoryBarriers, barrierType, 0u);
}

namespace gl
{
namespace
{
// Reads the flags from the installed translator, so the answers reflect the rows as InitFormat
// left them. An index out of range reads row 0 and has no flags.
uint32_t Flags(TexFormat format)
{
    return g_TranslateGLES != nullptr ? g_TranslateGLES->GetFormatDesc(format).flags : 0u;
}
} // namespace

// Both bits are required: row 30 has depth only and row 32 stencil only, so both answer false,
// while row 31 answers true.
bool IsFormatDepthStencil(TexFormat format)
{
    return (Flags(format) & (kFormatDepth | kFormatStencil)) == (kFormatDepth | kFormatStencil);
}
bool IsFormatFloat(TexFormat format)
{
    return (Flags(format) & kFormatFloat) != 0;
}
bool IsFormatHalf(TexFormat format)
{
    return (Flags(format) & kFormatHalf) != 0;
}
// True for either float width. Row 26 (R11F_G11F_B10F) carries neither bit, so it does not count
// although its channels are small floats.
bool IsFormatIEEE754(TexFormat format)
{
    return (Flags(format) & (kFormatFloat | kFormatHalf)) != 0;
}
bool IsFormatInteger(TexFormat format)
{
    return (Flags(format) & kFormatInteger) != 0;
}
} // namespace gl

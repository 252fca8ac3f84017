// The Metal device's format tables held to Metal's published pixel-format numbers, and the labels
// render-texture surfaces give their textures.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTest.h"

namespace metal
{
namespace
{
// Metal's pixel-format numbers, written out here so the tables are checked against the names.
enum : uint64_t
{
    // Zero doubles as the answer "no such format", so the tables below use it both for Metal's
    // invalid format and for inputs that have no entry.
    kInvalid = 0,
    kA8Unorm = 1,
    kR8Unorm = 10,
    kR16Unorm = 20,
    kR16Float = 25,
    kR32Uint = 53,
    kR32Float = 55,
    kRG16Float = 65,
    kRGBA8Unorm = 70,
    kRGBA8Unorm_sRGB = 71,
    kBGRA8Unorm = 80,
    kBGRA8Unorm_sRGB = 81,
    kRGB10A2Unorm = 90,
    kRG11B10Float = 92,
    kRG32Uint = 103,
    kRG32Float = 105,
    kRGBA16Float = 115,
    kRGBA32Uint = 123,
    kRGBA32Float = 125,
    kBC1 = 130,
    kBC1_sRGB = 131,
    kBC2 = 132,
    kBC2_sRGB = 133,
    kBC3 = 134,
    kBC3_sRGB = 135,
    kBC4 = 140,
    kBC5 = 142,
    kBC6H = 151,
    kBC7 = 152,
    kBC7_sRGB = 153,
    kDepth32Float = 252,
    kDepth32Float_Stencil8 = 260
};

// Walks the format numbers 0 to 23 without a gap, holes included, so an entry that moves by one
// place or fills a hole by accident fails on its own row.
TEST(MetalFormatTables, EveryRenderTextureFormatMapsToItsMetalFormatLinearSRGBAndForcedLinear)
{
    struct Row
    {
        int format;
        // linear is expected without sRGB and also whenever linear is forced; srgb is expected
        // only when sRGB is asked for and not overruled.
        uint64_t linear, srgb;
    };
    // Formats without an sRGB twin repeat the same number. Two rows differ in more than encoding:
    // 9 changes from kRGBA16Float to kRG11B10Float under sRGB, and 16 has a linear format but none
    // for sRGB.
    const Row rows[] = {
        {0, kBGRA8Unorm, kBGRA8Unorm_sRGB},
        {1, kInvalid, kInvalid},
        {2, kRGBA16Float, kRGBA16Float},
        {3, kInvalid, kInvalid},
        {4, kInvalid, kInvalid},
        {5, kInvalid, kInvalid},
        {6, kInvalid, kInvalid},
        {7, kRGBA8Unorm, kRGBA8Unorm_sRGB},
        {8, kRGB10A2Unorm, kRGB10A2Unorm},
        {9, kRGBA16Float, kRG11B10Float},
        {10, kInvalid, kInvalid},
        {11, kRGBA32Float, kRGBA32Float},
        {12, kRG32Float, kRG32Float},
        {13, kRG16Float, kRG16Float},
        {14, kR32Float, kR32Float},
        {15, kR16Float, kR16Float},
        {16, kR8Unorm, kInvalid},
        {17, kRGBA32Uint, kRGBA32Uint},
        {18, kRG32Uint, kRG32Uint},
        {19, kR32Uint, kR32Uint},
        {20, kBGRA8Unorm, kBGRA8Unorm_sRGB},
        {21, kInvalid, kInvalid},
        {22, kRG11B10Float, kRG11B10Float},
        {23, kInvalid, kInvalid},
    };
    for (const Row& row : rows)
    {
        // Adds the format number to each failure, since all rows share the same four expectations.
        SCOPED_TRACE(row.format);
        EXPECT_EQ(PixelFormat(row.format, false, false), row.linear);
        EXPECT_EQ(PixelFormat(row.format, true, false), row.srgb);
        // The third argument wins over the second. Format 9 shows it: (true, false) gives 92,
        // while (true, true) must give 115 again; format 16 likewise returns to 10 instead of 0.
        EXPECT_EQ(PixelFormat(row.format, true, true), row.linear);
        EXPECT_EQ(PixelFormat(row.format, false, true), row.linear);
    }
    // Outside the table there is no format, never a read past it.
    EXPECT_EQ(PixelFormat(-1, false, false), kInvalid);
    // 24 is the first number past the last row, as -1 is the one just before the first; the next
    // line tries one far outside.
    EXPECT_EQ(PixelFormat(24, true, false), kInvalid);
    EXPECT_EQ(PixelFormat(1 << 20, false, false), kInvalid);

    // Depth: none, 16-bit in a depth texture, 24-bit with stencil in one combined texture.
    EXPECT_EQ(DepthPixelFormat(kDepthFormatNone), kInvalid);
    // The 16-bit depth request is met with a 32-bit float format that has no stencil part, which
    // is why the stencil lookup for the same request gives kInvalid below.
    EXPECT_EQ(DepthPixelFormat(kDepthFormat16), kDepth32Float);
    EXPECT_EQ(DepthPixelFormat(kDepthFormat24), kDepth32Float_Stencil8);
    EXPECT_EQ(StencilPixelFormat(kDepthFormatNone), kInvalid);
    EXPECT_EQ(StencilPixelFormat(kDepthFormat16), kInvalid);
    // The same number as the depth lookup gives, because depth and stencil share one texture; two
    // different numbers here would describe two textures.
    EXPECT_EQ(StencilPixelFormat(kDepthFormat24), kDepth32Float_Stencil8);

    // And back, for readbacks: what a Metal format reads as.
    const std::pair<uint64_t, int> back[] = {
        {kRGBA8Unorm, kTexFormatRGBA32},     {kRGBA8Unorm_sRGB, kTexFormatRGBA32}, {kRGBA16Float, kTexFormatRGBAHalf},
        {kRGBA32Float, kTexFormatRGBAFloat}, {kBGRA8Unorm, kTexFormatBGRA32},      {kBGRA8Unorm_sRGB, kTexFormatBGRA32},
        {kRG11B10Float, kTexFormatBGRA32},   {kInvalid, kTexFormatBGRA32},
    };
    // The way back loses information on purpose: 70 and 71 both read as kTexFormatRGBA32, and
    // formats without a match of their own, such as 92 or 0, fall to kTexFormatBGRA32.
    for (const auto& [metalFormat, engineFormat] : back)
        EXPECT_EQ(TavloTextureFormat(metalFormat), engineFormat) << metalFormat;
    // Every format a render texture can have reads back as one of the four.
    for (int format = 0; format <= 23; ++format)
        for (bool srgb : {false, true})
        {
            // The holes pass too: format 1 maps to kInvalid, which reads back as kTexFormatBGRA32,
            // so a caller gets a usable readback format whatever number it starts from.
            const int engine = TavloTextureFormat(PixelFormat(format, srgb, false));
            EXPECT_TRUE(engine == kTexFormatRGBA32 || engine == kTexFormatBGRA32 || engine == kTexFormatRGBAHalf ||
                        engine == kTexFormatRGBAFloat)
                << format;
        }
}

// Checks two results of one lookup together, the Metal format of the texture and the engine format
// its pixels must be in for upload, because one is of no use if the other disagrees.
TEST(MetalFormatTables, EveryTextureFormatMapsToItsMetalFormatAndUploadFormat)
{
    struct Row
    {
        int format;
        uint64_t linear, srgb;
        int upload; // 0: the format itself
    };
    // Where upload is named, the pixels have to be converted first: kTexFormatRGB24 is stored as
    // kRGBA8Unorm and uploaded as kTexFormatRGBA32. The 16-bit packed formats keep the linear
    // format even when sRGB is asked for, unlike the 24-bit and 32-bit ones.
    const Row rows[] = {
        {kTexFormatAlpha8, kA8Unorm, kA8Unorm, 0},
        {kTexFormatARGB4444, kRGBA8Unorm, kRGBA8Unorm, kTexFormatRGBA32},
        {kTexFormatRGB565, kRGBA8Unorm, kRGBA8Unorm, kTexFormatRGBA32},
        {kTexFormatRGB24, kRGBA8Unorm, kRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatARGB32, kRGBA8Unorm, kRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatBGR24, kRGBA8Unorm, kRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatRGBA32, kRGBA8Unorm, kRGBA8Unorm_sRGB, 0},
        {kTexFormatARGBFloat, kRGBA32Float, kRGBA32Float, 0},
        {kTexFormatRGBAFloat, kRGBA32Float, kRGBA32Float, 0},
        {kTexFormatAlpha16, kR16Unorm, kR16Unorm, 0},
        {kTexFormatDXT1, kBC1, kBC1_sRGB, 0},
        {kTexFormatDXT3, kBC2, kBC2_sRGB, 0},
        {kTexFormatDXT5, kBC3, kBC3_sRGB, 0},
        {kTexFormatBGRA32, kBGRA8Unorm, kBGRA8Unorm_sRGB, 0},
        {kTexFormatRHalf, kR16Float, kR16Float, 0},
        {kTexFormatRGHalf, kRG16Float, kRG16Float, 0},
        {kTexFormatRGBAHalf, kRGBA16Float, kRGBA16Float, 0},
        {kTexFormatRFloat, kR32Float, kR32Float, 0},
        {kTexFormatRGFloat, kRG32Float, kRG32Float, 0},
        {kTexFormatBC6H, kBC6H, kBC6H, 0},
        {kTexFormatBC7, kBC7, kBC7_sRGB, 0},
        {kTexFormatBC4, kBC4, kBC4, 0},
        {kTexFormatBC5, kBC5, kBC5, 0},
        // Formats Metal has no layout of here: none, uploaded as they are.
        {28, kInvalid, kInvalid, 0},
        {34, kInvalid, kInvalid, 0},
        {48, kInvalid, kInvalid, 0},
        {0, kInvalid, kInvalid, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        // Starts at a value no row expects and is reset before the second call, so a lookup that
        // leaves the argument unwritten is caught. Starting at 0 would hide that for format 0.
        int upload = -1;
        // The int variable as third argument selects the overload that also reports the upload
        // format; the bool in the test above selects the render-texture one.
        EXPECT_EQ(uint64_t(PixelFormat(row.format, false, upload)), row.linear);
        // Resolves the 0 shorthand: kTexFormatDXT1 expects itself, kTexFormatBGR24 expects
        // kTexFormatRGBA32, and the unsupported 28 still expects 28.
        EXPECT_EQ(upload, row.upload != 0 ? row.upload : row.format);
        upload = -1;
        EXPECT_EQ(uint64_t(PixelFormat(row.format, true, upload)), row.srgb);
        EXPECT_EQ(upload, row.upload != 0 ? row.upload : row.format);
    }
}

using MetalSurfaceLabelTest = MetalDeviceTest;

TEST_F(MetalSurfaceLabelTest, RenderTextureSurfacesLabelTheirTexturesAndResolveTargetsAfterTheirName)
{
    // Surface textures used to stay unlabelled: a frame capture showed no render texture's name.
    GfxDeviceMetal& device = Device();
    // Four samples give the surface a multisampled main texture and a separate resolve texture, so
    // one name has to reach two textures.
    RenderSurfaceHandle color =
        device.CreateRenderColorSurface(device.CreateTextureID(), 32, 16, 4, 1, kTexDim2D, kRTFormatARGB32, 0);
    RenderSurfaceHandle depth =
        device.CreateRenderDepthSurface(device.CreateTextureID(), 32, 16, 4, kTexDim2D, kDepthFormat24, 0);
    RenderSurfaceHandle single =
        device.CreateRenderColorSurface(device.CreateTextureID(), 8, 8, 1, 1, kTexDim2D, kRTFormatARGB32, 0);
    // Fatal, because the objects behind the handles are dereferenced from here on.
    ASSERT_TRUE(color.IsValid() && depth.IsValid() && single.IsValid());
    device.SetRenderSurfaceName(color.object, "Reflection");
    device.SetRenderSurfaceName(depth.object, "Reflection");
    device.SetRenderSurfaceName(single.object, "Minimap");
    device.SetRenderSurfaceName(single.object, nullptr); // a name that is not there changes nothing

    // The handles carry a base pointer; the downcast holds because this Metal device made all
    // three surfaces.
    const RenderSurfaceMetal& c = *static_cast<RenderSurfaceMetal*>(color.object);
    const RenderSurfaceMetal& d = *static_cast<RenderSurfaceMetal*>(depth.object);
    const RenderSurfaceMetal& s = *static_cast<RenderSurfaceMetal*>(single.object);
    // The resolve textures must exist before their labels mean anything, so a missing one ends the
    // test here.
    ASSERT_NE(c.texture, nullptr);
    ASSERT_NE(c.resolveTexture, nullptr);
    ASSERT_NE(d.resolvedDepthTexture, nullptr);
    EXPECT_EQ(m_Gpu.LabelOf(c.texture), "Reflection");
    EXPECT_EQ(m_Gpu.LabelOf(c.resolveTexture), "Reflection resolved");
    EXPECT_EQ(m_Gpu.LabelOf(d.texture), "Reflection");
    EXPECT_EQ(m_Gpu.LabelOf(d.resolvedDepthTexture), "Reflection resolved");
    // The combined format's stencil textures are the depth ones, labelled once.
    EXPECT_EQ(d.stencilTexture, d.texture);
    EXPECT_EQ(d.resolvedStencilTexture, d.resolvedDepthTexture);
    EXPECT_EQ(m_Gpu.LabelOf(s.texture), "Minimap");

    // A resolve texture made again for a labelled surface takes the label from its main texture.
    RenderSurfaceMetal& mutableColor = *static_cast<RenderSurfaceMetal*>(color.object);
    // Builds the colour textures again without naming the surface afterwards, so the label checked
    // below can only have been carried over by this call.
    CreateColorRenderSurface(device, mutableColor, kRTFormatARGB32);
    ASSERT_NE(mutableColor.resolveTexture, nullptr);
    EXPECT_EQ(m_Gpu.LabelOf(mutableColor.resolveTexture), "Reflection resolved");

    // A marked multisampled depth surface's single-sample depth texture copies the main label.
    RenderSurfaceMetal& mutableDepth = *static_cast<RenderSurfaceMetal*>(depth.object);
    // The mark is set before the call that makes the texture, as the texture is made for marked
    // surfaces.
    SetRenderSurfaceFlags(mutableDepth, kMetalFlagUseResolvedBuffer, 0);
    CreateResolvedDepthRenderSurface(device, mutableDepth, kDepthFormat24);
    ASSERT_NE(mutableDepth.resolvedDepthTexture, nullptr);
    // This label is the plain name without " resolved", unlike the one SetRenderSurfaceName gave
    // the same field above.
    EXPECT_EQ(m_Gpu.LabelOf(mutableDepth.resolvedDepthTexture), "Reflection");

    // Comes last, since c, d, s and the two mutable references all point into these surfaces.
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    device.DestroyRenderSurface(single);
}
} // namespace
} // namespace metal

// Render-texture surfaces on the Metal device over the stand-in: the textures each surface gets,
// pixels cleared into them and read back, resolves, copies and their references.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalStandIn.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace metal
{
namespace
{
class MetalRenderSurfaceTest : public testing::Test
{
protected:
    // The caps are saved in the initializer list, so the copy is taken before the body creates the
    // device or a test changes them. The shell is installed before the device is created, so
    // creation already finds it in place.
    MetalRenderSurfaceTest() : m_Shell(&m_Gpu, 64, 48), m_SavedCaps(GetGraphicsCaps())
    {
        SetMetalShell(&m_Shell);
        m_Device = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
    }
    ~MetalRenderSurfaceTest() override
    {
        // The pointer is null when creation failed. The tests stop on that with ASSERT_NE, but the
        // fixture is still destroyed.
        if (m_Device != nullptr)
            TAVLO_DELETE(m_Device, kMemGfxDevice);
        m_Gpu.WaitForIdle();
        SetMetalShell(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }

    // Serves depth handles as well as colour ones, since both kinds are RenderSurfaceMetal here.
    // The cast is unchecked, so the handle must come from this device. The result refers to the
    // live surface: it shows later changes and must not be used once the surface is destroyed.
    RenderSurfaceMetal& Color(RenderSurfaceHandle handle) { return *static_cast<RenderSurfaceMetal*>(handle.object); }
    // Takes a new texture identifier per call, so two surfaces share a texture only if the device
    // makes them do so. The device call wants samples and depth before the dimension and format,
    // an order that differs from this helper's.
    RenderSurfaceHandle MakeColor(int width, int height, int format, uint32_t flags = 0, int samples = 1,
                                  int dim = kTexDim2D, int depth = 1)
    {
        return m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), width, height, samples, depth, dim,
                                                  format, flags);
    }
    RenderSurfaceHandle MakeDepth(int width, int height, int depthFormat, int samples = 1)
    {
        return m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), width, height, samples, kTexDim2D,
                                                  depthFormat, 0);
    }
    // Leaving out the depth argument gives an empty handle, that is a pass without a depth
    // surface. The multisample steps below use it that way.
    static GfxRenderTargetSetup Setup(RenderSurfaceHandle color, RenderSurfaceHandle depth = RenderSurfaceHandle())
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        return setup;
    }
    // The active target's area as RGBA bytes, bottom row first.
    std::vector<uint8_t> Read(int width, int height)
    {
        Image image(width, height, kTexFormatRGBA32);
        // The image starts with a colour that no test expects, so a readback that reports success
        // but writes nothing still fails the comparison.
        image.ClearImage(ColorRGBA32(1, 2, 3, 4));
        // EXPECT rather than ASSERT: GoogleTest's fatal assertions return without a value and do
        // not compile in a function that returns one.
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, width, height, 0, 0));
        // The bytes are copied out because the image dies on return. The length takes rows to be
        // packed without padding: 8x4 gives 8 * 4 * 4 = 128 bytes.
        return std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + width * height * 4);
    }
    // Builds the counterpart of Read for a single-colour target: Filled(32, {255, 0, 0, 255}) is
    // 128 bytes, the same length as Read(8, 4).
    static std::vector<uint8_t> Filled(int pixels, std::vector<uint8_t> rgba)
    {
        std::vector<uint8_t> all;
        for (int i = 0; i < pixels; ++i)
            all.insert(all.end(), rgba.begin(), rgba.end());
        return all;
    }

    // Declared before the shell, which is built with a pointer to it. Members are destroyed in
    // reverse order, so the GPU also outlives the shell.
    StandInMetal m_Gpu;
    StandInShell m_Shell;
    GraphicsCaps m_SavedCaps;
    GfxDeviceMetal* m_Device = nullptr;
};

TEST_F(MetalRenderSurfaceTest, RenderTextureSurfacesBecomeMetalTexturesOfTheirFormatsSizesAndSamples)
{
    // Every render texture's surfaces used to be reported made with no texture behind them.
    ASSERT_NE(m_Device, nullptr);
    struct Case
    {
        const char* name;
        bool color;
        int format; // render-texture format, or depth-buffer format
        uint32_t flags;
        int samples, dim, depth;
        // A request for 16 samples ends at 8, or at 4 when this is set, which is how the two
        // 16-sample rows differ.
        int refuse8; // the device refuses 8 samples
        // A pixelFormat of 0 says that no texture is expected; the other columns on this line are
        // then not read.
        int pixelFormat, type, sampleCount, mips, arrayLength, storage;
        bool resolve; // colour: a resolve texture; depth: a resolved depth texture
        bool stencil; // depth: the depth texture is the stencil one too
    };
    // Surfaces are 16x8, so the full mip chain has 5 levels: 16x8, 8x4, 4x2, 2x1, 1x1. Flag 4
    // turns format 80 into 81, and adding 16 turns it back to 80. The depth argument lands in
    // different places: the volume's 4 is the texture's depth, while the array's 3 becomes its
    // array length.
    const Case cases[] = {
        {"32-bit colour", true, kRTFormatARGB32, 0, 1, kTexDim2D, 1, 0, 80, kTextureType2D, 1, 1, 1, 16, false, false},
        {"32-bit colour in sRGB", true, kRTFormatARGB32, 4, 1, kTexDim2D, 1, 0, 81, kTextureType2D, 1, 1, 1, 16, false,
         false},
        {"sRGB forced linear", true, kRTFormatARGB32, 4 | 16, 1, kTexDim2D, 1, 0, 80, kTextureType2D, 1, 1, 1, 16,
         false, false},
        {"R 8-bit linear", true, 16, 0, 1, kTexDim2D, 1, 0, 10, kTextureType2D, 1, 1, 1, 16, false, false},
        {"R 8-bit in sRGB: no format", true, 16, 4, 1, kTexDim2D, 1, 0, 0, 0, 0, 0, 0, 0, false, false},
        {"default HDR", true, kRTFormatDefaultHDR, 0, 1, kTexDim2D, 1, 0, 115, kTextureType2D, 1, 1, 1, 16, false,
         false},
        {"default HDR in sRGB", true, kRTFormatDefaultHDR, 4, 1, kTexDim2D, 1, 0, 92, kTextureType2D, 1, 1, 1, 16,
         false, false},
        {"a full mip chain", true, kRTFormatDefault, 2, 1, kTexDim2D, 1, 0, 70, kTextureType2D, 1, 5, 1, 16, false,
         false},
        {"16 samples", true, kRTFormatARGB32, 0, 16, kTexDim2D, 1, 0, 80, kTextureType2DMultisample, 8, 1, 1, 32, true,
         false},
        {"16 samples, 8 refused", true, kRTFormatARGB32, 0, 16, kTexDim2D, 1, 1, 80, kTextureType2DMultisample, 4, 1, 1,
         32, true, false},
        {"volume", true, kRTFormatARGBHalf, 0, 1, kTexDim3D, 4, 0, 115, kTextureType3D, 1, 1, 1, 16, false, false},
        {"cube", true, kRTFormatARGB32, 0, 1, kTexDimCUBE, 1, 0, 80, kTextureTypeCube, 1, 1, 1, 16, false, false},
        {"2D array", true, kRTFormatARGB32, 0, 1, kTexDim2DArray, 3, 0, 80, kTextureType2DArray, 1, 1, 3, 16, false,
         false},
        {"24-bit depth", false, kDepthFormat24, 0, 1, kTexDim2D, 1, 0, 260, kTextureType2D, 1, 1, 1, 32, false, true},
        {"16-bit depth", false, kDepthFormat16, 0, 1, kTexDim2D, 1, 0, 252, kTextureType2D, 1, 1, 1, 32, false, false},
        {"24-bit depth, 4 samples", false, kDepthFormat24, 0, 4, kTexDim2D, 1, 0, 260, kTextureType2DMultisample, 4, 1,
         1, 32, true, true},
        {"no depth", false, kDepthFormatNone, 0, 1, kTexDim2D, 1, 0, 0, 0, 0, 0, 0, 0, false, false},
    };
    // A baseline instead of zero, so that textures the device may hold for itself do not disturb
    // the count. Each row must return to it.
    const int before = m_Gpu.LiveTextures();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written for every row, so the refusal asked for by one row does not carry over to the
        // next.
        m_Gpu.m_SampleAnswer[2] = c.refuse8 != 0 ? 0 : 1;
        RenderSurfaceHandle handle;
        if (c.color)
            handle = MakeColor(16, 8, c.format, c.flags, c.samples, c.dim, c.depth);
        else
            handle =
                m_Device->CreateRenderDepthSurface(m_Device->CreateTextureID(), 16, 8, c.samples, c.dim, c.format, 0);
        // Holds for the rows without a texture too: the caller still gets a surface object, just
        // one whose texture is null. It is fatal because the handle is dereferenced next.
        ASSERT_TRUE(handle.IsValid());
        RenderSurfaceMetal& surface = Color(handle);
        EXPECT_EQ(surface.createFlags & 64, 0u); // made, whatever Metal did
        if (c.pixelFormat == 0)
        {
            EXPECT_EQ(surface.texture, nullptr);
            EXPECT_EQ(PixelFormat(&surface), 0u);
        }
        else
        {
            ASSERT_NE(surface.texture, nullptr);
            const TextureDescriptor made = m_Gpu.TextureOf(surface.texture);
            EXPECT_EQ(made.pixelFormat, c.pixelFormat);
            EXPECT_EQ(PixelFormat(&surface), uint64_t(c.pixelFormat));
            EXPECT_EQ(made.textureType, c.type);
            EXPECT_EQ(made.sampleCount, c.sampleCount);
            // The surface must record the count that Metal granted, not the one requested. For the
            // refused row that is 4 although 16 was asked for.
            EXPECT_EQ(surface.samples, c.samples > 1 ? c.sampleCount : 1);
            EXPECT_EQ(made.mipmapLevelCount, c.mips);
            EXPECT_EQ(made.arrayLength, c.arrayLength);
            // The array row passes 3 here as well, but for anything except a volume the texture's
            // depth stays 1.
            EXPECT_EQ(made.depth, c.dim == kTexDim3D ? c.depth : 1);
            EXPECT_EQ(made.resourceOptions, c.storage);
            EXPECT_EQ(made.usage, 7);
            // Draws sample it under the render texture's identifier.
            EXPECT_EQ(reinterpret_cast<TextureHandle>(m_Device->GetNativeTexturePointer(TextureID(surface.textureID))),
                      surface.texture);
        }
        // Colour and depth surfaces keep their single-sample counterpart in different fields.
        // Single-sample rows expect null in both cases.
        const TextureHandle resolve = c.color ? surface.resolveTexture : surface.resolvedDepthTexture;
        EXPECT_EQ(resolve != nullptr, c.resolve);
        if (resolve != nullptr)
        {
            const TextureDescriptor single = m_Gpu.TextureOf(resolve);
            EXPECT_EQ(single.textureType, kTextureType2D);
            EXPECT_EQ(single.sampleCount, 1);
            EXPECT_EQ(single.pixelFormat, c.pixelFormat);
        }
        if (!c.color)
        {
            // A combined format uses one texture for both roles, so the stencil field is the same
            // handle rather than a second texture. The 16-bit format has no stencil and expects
            // null. The resolved pair follows the same rule, and for a single-sample surface both
            // of its fields are null.
            EXPECT_EQ(surface.stencilTexture, c.stencil ? surface.texture : nullptr);
            EXPECT_EQ(StencilPixelFormat(&surface), c.stencil ? 260u : 0u);
            EXPECT_EQ(surface.resolvedStencilTexture, c.stencil ? surface.resolvedDepthTexture : nullptr);
        }
        // Copied out first, because the reference to the surface is no longer valid after the
        // destroy call. The identifier must then lead to no texture, so that a later lookup cannot
        // return a released one.
        const TextureID id(surface.textureID);
        m_Device->DestroyRenderSurface(handle);
        EXPECT_EQ(m_Gpu.LiveTextures(), before);
        EXPECT_EQ(m_Device->GetNativeTexturePointer(id), 0);
    }
}

TEST_F(MetalRenderSurfaceTest, ARenderTextureIsClearedIntoAndReadBackAlsoThroughItsResolve)
{
    ASSERT_NE(m_Device, nullptr);
    const int before = m_Gpu.LiveTextures();
    m_Device->BeginFrame();

    // A linear default render texture (RGBA) with a combined depth-stencil surface.
    RenderSurfaceHandle color = MakeColor(8, 4, kRTFormatDefault);
    RenderSurfaceHandle depth = MakeDepth(8, 4, kDepthFormat24);
    // The targets are set before the clear, which is what makes the pass that is inspected next.
    m_Device->SetRenderTargets(Setup(color, depth));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(7, red, 0.25f, 3);
    // A copy of the pass, so that passes recorded later do not change what is checked here.
    const StandInMetal::Pass pass = m_Gpu.Passes().back();
    EXPECT_EQ(pass.descriptor.color[0].texture, Color(color).texture);
    EXPECT_EQ(pass.descriptor.color[0].loadAction, kLoadActionClear);
    EXPECT_EQ(pass.descriptor.depth.texture, Color(depth).texture);
    EXPECT_EQ(pass.descriptor.stencil.texture, Color(depth).texture);
    // The requested 0.25 reaches Metal as 1 - 0.25 = 0.75: the device turns the depth range
    // around. Both numbers are exact in binary, so no tolerance is needed.
    EXPECT_DOUBLE_EQ(pass.descriptor.clearDepth, 0.75);
    EXPECT_EQ(Read(8, 4), Filled(32, {255, 0, 0, 255}));

    // Four samples (BGRA): the pass resolves into the resolve texture, which a readback reads and
    // a single-sample surface of the same render texture takes as its own.
    RenderSurfaceHandle multi = MakeColor(8, 4, kRTFormatARGB32, 0, 4);
    RenderSurfaceHandle resolved = MakeColor(8, 4, kRTFormatARGB32);
    m_Device->SetRenderTargets(Setup(multi));
    const float teal[4] = {0.0f, 0.4f, 0.6f, 1.0f};
    m_Device->Clear(1, teal, 1.0f, 0);
    const StandInMetal::Pass resolving = m_Gpu.Passes().back();
    EXPECT_EQ(resolving.descriptor.color[0].texture, Color(multi).texture);
    EXPECT_EQ(resolving.descriptor.color[0].resolveTexture, Color(multi).resolveTexture);
    EXPECT_EQ(resolving.descriptor.color[0].storeAction, kStoreActionMultisampleResolve);
    // 0.4 * 255 = 102 and 0.6 * 255 = 153. The surface is BGRA but the readback delivers RGBA, so
    // swapped channels would show up as 153 in the first byte of a pixel. No explicit resolve has
    // been asked for yet: the pass's store action did it.
    EXPECT_EQ(Read(8, 4), Filled(32, {0, 102, 153, 255}));
    m_Device->ResolveColorSurface(multi, resolved);
    // The resolve is expected to hand over the texture itself, not to copy pixels. The identifier
    // has to follow, or draws sampling the resolved surface would still see its previous texture.
    EXPECT_EQ(Color(resolved).texture, Color(multi).resolveTexture);
    EXPECT_EQ(reinterpret_cast<TextureHandle>(m_Device->GetNativeTexturePointer(TextureID(Color(resolved).textureID))),
              Color(multi).resolveTexture);
    m_Device->SetRenderTargets(Setup(resolved));
    EXPECT_EQ(Read(8, 4), Filled(32, {0, 102, 153, 255}));

    // Marked to use its resolved buffer, the multisampled surface renders straight into it; the
    // mark goes when the surface leaves its slot.
    m_Device->SetSurfaceFlags(multi, kMetalFlagUseResolvedBuffer, 0);
    // The targets are set again after the flag, so that the attachments are built with the mark in
    // effect.
    m_Device->SetRenderTargets(Setup(multi));
    m_Device->Clear(1, red, 1.0f, 0);
    const StandInMetal::Pass direct = m_Gpu.Passes().back();
    EXPECT_EQ(direct.descriptor.color[0].texture, Color(multi).resolveTexture);
    // The resolve texture is now the attachment itself, so there is nothing left to resolve into.
    EXPECT_EQ(direct.descriptor.color[0].resolveTexture, nullptr);
    m_Device->SetRenderTargets(Setup(color, depth));
    EXPECT_FALSE(Color(multi).UseResolvedBuffer());

    // A discarded surface's next pass does not load it.
    m_Device->DiscardContents(color);
    // Checked on the surface, since the test records no further pass of its own in which the load
    // action could be seen.
    EXPECT_EQ(Color(color).loadAction, 2);

    // The frame is finished and the GPU idle before the surfaces go, so pending work holds no
    // reference when the textures are counted. Two of the surfaces share one texture, the
    // multisampled one's resolve texture, and the count comes out right only if each gives up its
    // own reference.
    m_Device->PresentFrame();
    m_Gpu.WaitForIdle();
    for (RenderSurfaceHandle* handle : {&color, &depth, &multi, &resolved})
        m_Device->DestroyRenderSurface(*handle);
    EXPECT_EQ(m_Gpu.LiveTextures(), before);
}

TEST_F(MetalRenderSurfaceTest, CopiesHoldTheirOwnReferencesAndKeepTheMarkOfTheSameTexture)
{
    ASSERT_NE(m_Device, nullptr);
    const int before = m_Gpu.LiveTextures();
    RenderSurfaceHandle source = MakeColor(8, 8, kRTFormatARGB32, 0, 4);
    RenderSurfaceHandle other = MakeColor(4, 4, kRTFormatARGB32, 0, 2);
    // A bare surface object without an identifier from CreateTextureID; it gets its textures only
    // through the copies below.
    RenderSurfaceBase* copy = m_Device->AllocRenderSurface(true);
    m_Device->CopyRenderSurfaceDesc(copy, source.object);
    RenderSurfaceMetal& copied = *static_cast<RenderSurfaceMetal*>(copy);
    EXPECT_EQ(copied.texture, Color(source).texture);
    EXPECT_EQ(copied.resolveTexture, Color(source).resolveTexture);
    EXPECT_EQ(copied.width, 8);
    EXPECT_EQ(copied.samples, 4);
    // One reference belongs to the source surface and one to the copy. Without its own, the copy
    // would be left with a dangling handle when the source is destroyed.
    EXPECT_EQ(m_Gpu.ReferencesOf(copied.resolveTexture), 2);

    // Refreshed from the same texture the mark stays; from another it is the other's.
    m_Device->SetSurfaceFlags(RenderSurfaceHandle(copy), kMetalFlagUseResolvedBuffer, 0);
    // The source does not carry the mark, so a plain copy of its fields would erase it. It
    // survives because the texture is the same before and after.
    m_Device->CopyRenderSurfaceDesc(copy, source.object);
    EXPECT_TRUE(copied.UseResolvedBuffer());
    m_Device->CopyRenderSurfaceDesc(copy, other.object);
    EXPECT_FALSE(copied.UseResolvedBuffer());
    EXPECT_EQ(copied.texture, Color(other).texture);
    // Moving the copy to the other surface must also give back the reference it held on this
    // texture.
    EXPECT_EQ(m_Gpu.ReferencesOf(Color(source).texture), 2); // the surface's and its identifier's

    // The copy's textures outlive the original.
    const TextureHandle kept = Color(other).texture;
    m_Device->DestroyRenderSurface(other);
    EXPECT_EQ(m_Gpu.ReferencesOf(kept), 1);
    // The copy's textures are released while its object still exists, and the object is freed
    // afterwards. The live count at the end shows that nothing stayed behind.
    ReleaseSurfaceTextures(m_Device->GetApi(), copied);
    m_Device->DeallocRenderSurface(copy);
    m_Device->DestroyRenderSurface(source);
    EXPECT_EQ(m_Gpu.LiveTextures(), before);
}

TEST_F(MetalRenderSurfaceTest, MipmapsAndDepthCopiesEndTheOpenPassWhichReopensLoading)
{
    ASSERT_NE(m_Device, nullptr);
    m_Device->BeginFrame();
    RenderSurfaceHandle mipped = MakeColor(16, 16, kRTFormatARGB32, 2);
    RenderSurfaceHandle plain = MakeColor(16, 16, kRTFormatARGB32);
    // Both depth surfaces have the same size and format, as the copy between them requires.
    RenderSurfaceHandle depth = MakeDepth(16, 16, kDepthFormat16);
    RenderSurfaceHandle depthCopy = MakeDepth(16, 16, kDepthFormat16);
    m_Device->SetRenderTargets(Setup(mipped, depth));
    const float black[4] = {};
    m_Device->Clear(3, black, 1.0f, 0);
    // Taken after the clear, so the pass already open is counted and the check below sees what is
    // opened from here on.
    const size_t passes = m_Gpu.Passes().size();

    m_Device->GenerateRenderSurfaceMips(plain.object); // no chain: nothing
    EXPECT_TRUE(m_Gpu.MipmapsGenerated().empty());
    m_Device->GenerateRenderSurfaceMips(mipped.object);
    ASSERT_EQ(m_Gpu.MipmapsGenerated().size(), 1u);
    EXPECT_EQ(m_Gpu.MipmapsGenerated()[0], Color(mipped).texture);
    // The stand-in fails the test on a blit while a pass is open or between textures Metal would
    // not copy; the depth target's copy is such a blit.
    m_Device->ResolveDepthIntoTexture(RenderSurfaceHandle(), depthCopy);
    // Ending the pass for a blit must leave the chosen targets in place; otherwise the next draw
    // would go elsewhere.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), mipped);
    m_Device->PrepareRenderTargetIfNeeded();
    // Exactly one more pass: neither the mipmaps nor the depth copy opened a render pass of its
    // own. It loads colour and depth, since a second clear would wipe what was drawn before the
    // interruption.
    ASSERT_EQ(m_Gpu.Passes().size(), passes + 1);
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].texture, Color(mipped).texture);
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.color[0].loadAction, kLoadActionLoad);
    EXPECT_EQ(m_Gpu.Passes().back().descriptor.depth.loadAction, kLoadActionLoad);

    m_Device->PresentFrame();
    m_Gpu.WaitForIdle();
    for (RenderSurfaceHandle* handle : {&mipped, &plain, &depth, &depthCopy})
        m_Device->DestroyRenderSurface(*handle);
}
// The shell hands over its drawable every frame; while it is the same drawable (identifier and
// size) the back buffer's "render into the resolved buffer" mark and depth format must survive.
TEST_F(MetalRenderSurfaceTest, BackBufferRefreshedFromAnUnchangedDrawableKeepsItsMarks)
{
    ASSERT_NE(m_Device, nullptr);
    m_Shell.m_Color.textureID = 40;
    m_Shell.m_Depth.textureID = 41;
    m_Device->BeginFrame();
    ASSERT_EQ(g_BackBufferColorSurface.texture, m_Shell.m_Color.texture);
    RenderSurfaceMetal* const backBuffer[] = {&g_BackBufferColorSurface, &g_BackBufferDepthSurface};
    RenderSurfaceMetal* const drawable[] = {&m_Shell.m_Color, &m_Shell.m_Depth};
    // Puts state on the back buffer that the drawable does not have. A refresh that copied the
    // drawable's fields blindly would erase it, which makes the loss visible.
    const auto mark = [&]()
    {
        for (RenderSurfaceMetal* surface : backBuffer)
            m_Device->SetSurfaceFlags(RenderSurfaceHandle(surface), kMetalFlagUseResolvedBuffer, 0);
        g_BackBufferDepthSurface.depthFormat = kDepthFormat24;
    };

    // The next frame's refresh and an explicit copy, both from the unchanged drawable.
    mark();
    // The counter moves on so that this BeginFrame belongs to a new frame and goes through the
    // drawable again.
    g_FrameCounter.fetch_add(1);
    m_Device->BeginFrame();
    for (int i = 0; i < 2; ++i)
        m_Device->CopyRenderSurfaceDesc(backBuffer[i], drawable[i]);
    for (RenderSurfaceMetal* surface : backBuffer)
        EXPECT_TRUE(surface->UseResolvedBuffer()) << surface->textureID;
    EXPECT_EQ(g_BackBufferDepthSurface.depthFormat, kDepthFormat24);

    // Another drawable (a new identifier, or the same one resized) brings its own marks.
    struct Change
    {
        uint32_t textureID;
        int width;
    };
    // One property changes at a time, so the order matters. The first change brings new
    // identifiers at the old width of 64; the second keeps those identifiers and alters the width
    // to 32. Each must be enough to count as another drawable.
    for (const Change change : {Change{50, 64}, Change{50, 32}})
    {
        // Set again for each change, because the previous one has just cleared the marks.
        mark();
        for (RenderSurfaceMetal* surface : drawable)
        {
            // Colour gets 50 and depth 51, so the two surfaces keep distinct identifiers.
            surface->textureID = change.textureID + (surface == &m_Shell.m_Depth ? 1 : 0);
            surface->width = change.width;
        }
        g_FrameCounter.fetch_add(1);
        m_Device->BeginFrame();
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_FALSE(backBuffer[i]->UseResolvedBuffer()) << change.width;
            EXPECT_EQ(backBuffer[i]->textureID, drawable[i]->textureID);
            EXPECT_EQ(backBuffer[i]->width, change.width);
        }
        EXPECT_EQ(g_BackBufferDepthSurface.depthFormat, 0) << change.width;
    }
    m_Device->PresentFrame();
}

} // namespace
} // namespace metal

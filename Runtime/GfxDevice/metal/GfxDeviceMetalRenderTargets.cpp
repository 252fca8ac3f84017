/*
 * Records the render target setup the engine asks for and turns it into a Metal render pass only
 * when something needs one. SetRenderTarget stores the setup and its rectangles in the globals
 * g_TavloFBO and g_TavloFBOSetup; the first draw or clear then reaches SetupMetalFBO, which opens
 * the encoder and raises g_TavloFBOActivated. FinishCurrentRenderTarget closes that pass again.
 * Copies, mipmap generation and passes of the device's own must first end the open pass, since a
 * command buffer takes one encoder at a time. PresentFrame closes the cycle: finish, present,
 * commit, start the next frame.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalInternal.h"

#include <algorithm>

#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"

namespace metal
{
namespace
{
// Level, slice and depth plane of an attachment for the setup's mip, face and depth slice.
void GetMetalMipSlicePlane(const RenderSurfaceMetal& surface, TextureHandle texture, int mip, int face, int depthSlice,
                           RenderPassAttachment& attachment)
{
    // The mip is held inside the chain: with mipCount 4, mip 6 becomes level 3. A mipCount of 0
    // still gives level 0, because the upper bound is raised to 0 before the clamp.
    attachment.level = texture != nullptr ? std::clamp(mip, 0, std::max(surface.mipCount - 1, 0)) : 0;
    attachment.slice = 0;
    attachment.depthPlane = 0;
    // A negative depth slice, which SetupMetalFBO takes to mean all layers, becomes a base slice
    // or plane of 0. Dimensions other than the three below keep slice and plane at 0.
    const int s = std::max(depthSlice, 0);
    if (surface.dim == kTexDim3D)
        attachment.depthPlane = s;
    else if (surface.dim == kTexDim2DArray)
        attachment.slice = s;
    else if (surface.dim == kTexDimCUBE)
        attachment.slice = std::clamp(face, 0, 5);
}

// Metal rejects a scissor that leaves the attachment: keep it inside colour surface 0 at the mip.
ScissorRect ClampScissor(const RectT<int>& rect)
{
    // With colour surface 0 bound, the limits are its size at the mip, never below 1. With none,
    // the rectangle's own far edges serve as limits, so only a negative origin is trimmed.
    const RenderSurfaceMetal* color = AsMetal(g_TavloFBO.color[0]);
    const int mip = std::max(g_TavloFBO.mipLevel, 0);
    const int width = color != nullptr ? std::max(color->width >> mip, 1) : rect.x + rect.width;
    const int height = color != nullptr ? std::max(color->height >> mip, 1) : rect.y + rect.height;
    ScissorRect out;
    // The origin is clamped first, and the far edge is then clamped between that origin and the
    // limit, so the size cannot go negative. With a limit of 64, x 50 and width 30 give 50 and 14;
    // x -10 and width 30 give 0 and 20; x 70 and width 10 give 64 and 0.
    out.x = std::clamp(rect.x, 0, width);
    out.y = std::clamp(rect.y, 0, height);
    out.width = std::clamp(rect.x + rect.width, out.x, width) - out.x;
    out.height = std::clamp(rect.y + rect.height, out.y, height) - out.y;
    return out;
}

Viewport ToViewport(const RectT<int>& rect)
{
    Viewport viewport;
    viewport.x = rect.x;
    viewport.y = rect.y;
    viewport.width = rect.width;
    viewport.height = rect.height;
    return viewport;
}
} // namespace
} // namespace metal

// Binds a buffer while leaving out calls the encoder does not need, by comparing with what
// m_Bindings recorded for the same target and index. Target 0 goes to the compute encoder, the
// others to the render encoder. With no encoder or an index out of range nothing is sent or
// recorded, so the record keeps matching what was really bound. It describes one encoder, which is
// why code that opens a new one calls InvalidateEncoderState.
void GfxDeviceMetal::SetBufferFiltered(int target, metal::BufferHandle buffer, size_t offset, int index)
{
    metal::EncoderHandle encoder = target == 0 ? m_Context.GetComputeEncoder() : m_Context.GetRenderEncoder();
    if (target < 0 || target >= kBindingTargets || index < 0 || index >= kBufferIndices || encoder == nullptr)
        return;
    BufferBinding& binding = m_Bindings[target][index];
    // If one buffer is bound at offset 256 and then at 512, only the offset is sent; a third call
    // at 512 sends nothing. A null buffer takes the other branch every time, so an unbind is
    // always passed on.
    if (binding.buffer == buffer && buffer != nullptr)
    {
        if (binding.offset != int64_t(offset))
            m_Api.SetBufferOffset(encoder, target, offset, index);
    }
    else
    {
        m_Api.SetBuffer(encoder, target, buffer, offset, index);
    }
    binding.buffer = buffer;
    binding.offset = int64_t(offset);
}

// Builds a pass descriptor from g_TavloFBO, opens an encoder with it and marks the setup active.
// In clearFlags, bit 0 clears colour, bit 1 depth and bit 2 stencil; a set bit overrides the
// setup's load action, while a clear bit leaves the choice to it. Flags of 5 thus clear colour and
// stencil, and depth is loaded unless its own action says otherwise. The depth value goes to Metal
// as given, so a caller has to reverse it beforehand.
void GfxDeviceMetal::SetupMetalFBO(uint32_t clearFlags, const float color[4], double depth, uint32_t stencil)
{
    GfxRenderTargetSetup& fbo = metal::g_TavloFBO;
    metal::RenderPassDescriptor pass;
    for (int i = 0; i < fbo.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        metal::RenderSurfaceMetal* surface = metal::AsMetal(fbo.color[i]);
        // An empty slot is skipped without moving the later ones down, so attachment i still
        // matches colour output i of the shader.
        if (surface == nullptr || surface->texture == nullptr)
            continue;
        metal::RenderPassAttachment& attachment = pass.color[i];
        attachment.texture = surface->texture;
        // A multisampled surface with a resolve texture is used in one of two ways: drawn into the
        // single-sample texture directly, or drawn multisampled and resolved into it when the pass
        // ends.
        if (surface->samples >= 2 && surface->resolveTexture != nullptr)
        {
            if (surface->UseResolvedBuffer())
                attachment.texture = surface->resolveTexture;
            else
                attachment.resolveTexture = surface->resolveTexture;
        }
        // The helper reads the attachment's texture to choose the level, so the texture has to be
        // settled before this call.
        metal::GetMetalMipSlicePlane(*surface, attachment.texture, fbo.mipLevel, fbo.cubemapFace, fbo.depthSlice,
                                     attachment);
        std::copy(color, color + 4, pass.clearColor[i]);
        // A negative depth slice asks for layered rendering, and the pass takes the largest layer
        // count among its colour surfaces. A cube with depth 1 counts as 6 layers. A 3D surface is
        // left out above mip 0, because its depth is the plane count of the top level and smaller
        // levels have fewer planes.
        if (fbo.depthSlice < 0 && (surface->dim != kTexDim3D || fbo.mipLevel == 0))
        {
            const int layers = surface->dim == kTexDimCUBE ? std::max(surface->depth, 6) : surface->depth;
            pass.renderTargetArrayLength = std::max(pass.renderTargetArrayLength, layers);
        }
        // In the setup's load actions, 1 clears and 2 leaves the old contents undefined; other
        // values load them.
        if ((clearFlags & 1) != 0 || fbo.colorLoadAction[i] == 1)
            attachment.loadAction = metal::kLoadActionClear;
        else
            attachment.loadAction = fbo.colorLoadAction[i] == 2 ? metal::kLoadActionDontCare : metal::kLoadActionLoad;
        // A resolve target needs the resolve store action, or Metal would drop the samples without
        // writing the resolve texture. It therefore takes precedence over the setup's store
        // action.
        if (attachment.resolveTexture != nullptr)
            attachment.storeAction = metal::kStoreActionMultisampleResolve;
        else
            attachment.storeAction =
                fbo.colorStoreAction[i] == 1 ? metal::kStoreActionDontCare : metal::kStoreActionStore;
    }

    metal::RenderSurfaceMetal* depthSurface = metal::AsMetal(fbo.depth);
    if (depthSurface != nullptr)
    {
        // A multisampled surface marked to render into its resolved depth gets that texture when
        // first bound so (the back buffer's textures are the shell's).
        if (depthSurface->samples > 1 && depthSurface->UseResolvedBuffer() && !depthSurface->backBuffer &&
            depthSurface->resolvedDepthTexture == nullptr)
            metal::CreateResolvedDepthRenderSurface(
                *this, *depthSurface, depthSurface->depthFormat != 0 ? depthSurface->depthFormat : kDepthFormat24);
        // A multisampled depth surface is never stored; its contents do not outlive the pass.
        if (depthSurface->samples >= 2)
            fbo.depthStoreAction = 1;
        // Depth and stencil share these two values. The store action is read after the multisample
        // rule above, which may just have changed it in g_TavloFBO itself, where it stays for
        // later passes of the same setup.
        const uint8_t store = fbo.depthStoreAction == 1 ? metal::kStoreActionDontCare : metal::kStoreActionStore;
        const uint8_t load = fbo.depthLoadAction == 2 ? metal::kLoadActionDontCare : metal::kLoadActionLoad;
        if (depthSurface->texture != nullptr)
        {
            metal::RenderPassAttachment& attachment = pass.depth;
            // The resolved texture is taken only when it exists; otherwise the pass falls back to
            // the surface's own depth texture.
            attachment.texture = depthSurface->UseResolvedBuffer() && depthSurface->resolvedDepthTexture != nullptr
                                     ? depthSurface->resolvedDepthTexture
                                     : depthSurface->texture;
            metal::GetMetalMipSlicePlane(*depthSurface, attachment.texture, fbo.mipLevel, fbo.cubemapFace,
                                         fbo.depthSlice, attachment);
            pass.clearDepth = depth;
            attachment.loadAction =
                ((clearFlags & 2) != 0 || fbo.depthLoadAction == 1) ? uint8_t(metal::kLoadActionClear) : load;
            attachment.storeAction = store;
            // Replaces the store action chosen above: a multisampled depth buffer with a resolved
            // copy, not drawn into directly, is resolved at the end of the pass even though its
            // samples are discarded.
            if (depthSurface->resolvedDepthTexture != nullptr && !depthSurface->UseResolvedBuffer())
            {
                attachment.storeAction = metal::kStoreActionMultisampleResolve;
                attachment.resolveTexture = depthSurface->resolvedDepthTexture;
            }
        }
        // Stencil is a separate attachment with its own texture, so a surface without one leaves
        // pass.stencil unset. No resolve is set for it here, unlike depth.
        if (depthSurface->stencilTexture != nullptr)
        {
            metal::RenderPassAttachment& attachment = pass.stencil;
            attachment.texture = depthSurface->UseResolvedBuffer() && depthSurface->resolvedStencilTexture != nullptr
                                     ? depthSurface->resolvedStencilTexture
                                     : depthSurface->stencilTexture;
            metal::GetMetalMipSlicePlane(*depthSurface, attachment.texture, fbo.mipLevel, fbo.cubemapFace,
                                         fbo.depthSlice, attachment);
            pass.clearStencil = stencil;
            attachment.loadAction =
                ((clearFlags & 4) != 0 || fbo.depthLoadAction == 1) ? uint8_t(metal::kLoadActionClear) : load;
            attachment.storeAction = store;
            // Drawing into the resolved stencil texture starts from the clear value, whatever
            // clearFlags and the load action say.
            if (depthSurface->resolvedStencilTexture != nullptr && depthSurface->UseResolvedBuffer())
                attachment.loadAction = metal::kLoadActionClear;
        }
    }

    // An encoder is created from a command buffer, so one must exist first; after a commit there
    // may be none.
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
    m_Context.CreateNewEncoder(pass);
    // A new Metal encoder starts without bindings or state. What was remembered from the previous
    // one has to be forgotten, or filters such as SetBufferFiltered would skip calls this encoder
    // needs.
    InvalidateEncoderState();
    metal::g_TavloFBOActivated = true;
    if (metal::EncoderHandle encoder = m_Context.GetRenderEncoder())
    {
        // Rectangles set while no pass was open were only recorded, and a new encoder starts with
        // its own defaults, so both are sent here.
        m_Api.SetViewport(encoder, metal::ToViewport(metal::g_TavloFBOSetup.viewport));
        m_Api.SetScissorRect(encoder, metal::ClampScissor(metal::g_TavloFBOSetup.scissor));
    }
}

// Opens the pass lazily for a draw. With no clear flags the setup's load actions decide alone, and
// a target whose action is 1 is cleared to the values given here. If a pass is already open
// nothing happens.
void GfxDeviceMetal::PrepareRenderTargetIfNeeded()
{
    if (metal::g_TavloFBOActivated)
        return;
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SetupMetalFBO(0, none, 1.0, 0);
}

// The first clear after a target change opens the pass, so a second clear, or one after a draw,
// takes the quad path. The engine's depth is mirrored for Metal: 1.0 becomes 0.0 and 0.25 becomes
// 0.75.
void GfxDeviceMetal::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    // The depth range is reversed on this device.
    const double metalDepth = 1.0 - double(depth);
    // Before anything was drawn the clear is the next pass's load action; inside an open pass a
    // quad is drawn over what is there.
    if (!metal::g_TavloFBOActivated)
    {
        SetupMetalFBO(clearFlags, color, metalDepth, stencil);
        return;
    }
    if (metal::InitializeClearFramebuffer(m_ClearQuad, *this))
        metal::ClearFramebuffer(m_ClearQuad, *this, clearFlags, color);
}

// Ends the open pass and points the setup back at the back buffer. Without an open pass it returns
// early and leaves g_TavloFBO as it was. A caller that needs the old setup afterwards must copy it
// first, as SuspendActiveSetup does.
void GfxDeviceMetal::FinishCurrentRenderTarget()
{
    if (!metal::g_TavloFBOActivated)
        return;
    // The pass must be closed before mipmaps are generated: that is blit work on the command
    // buffer, and Metal does not allow it while a render encoder is open.
    m_Context.EndEncoding();
    // Surfaces made with mipmaps (bit 1) generated automatically (bit 7) get them once drawn.
    const uint32_t autoMips = (1u << 1) | (1u << 7);
    for (int i = 0; i < metal::g_TavloFBO.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const metal::RenderSurfaceMetal* surface = metal::AsMetal(metal::g_TavloFBO.color[i]);
        // Both bits are required, so a surface with a mip chain but no automatic generation keeps
        // whatever its lower levels hold.
        if (surface != nullptr && surface->texture != nullptr && (surface->createFlags & autoMips) == autoMips &&
            m_Context.GetCommandBuffer() != nullptr)
            m_Api.GenerateMipmaps(m_Context.GetCommandBuffer(), surface->texture);
    }
    metal::g_TavloFBO.color[0] = m_BackBufferColor;
    metal::g_TavloFBO.depth = m_BackBufferDepth;
    metal::g_TavloFBO.mipLevel = 0;
    const RectT<int> full(0, 0, metal::g_BackBufferColorSurface.width, metal::g_BackBufferColorSurface.height);
    metal::g_TavloFBOSetup.viewport = full;
    metal::g_TavloFBOSetup.scissor = full;
    metal::g_TavloFBOActivated = false;
}

// Replaces the setup without opening a pass. Viewport and scissor fall back to the whole target at
// the chosen mip: a 1024 by 512 surface at mip 2 gives 256 by 128.
void GfxDeviceMetal::SetRenderTarget(const GfxRenderTargetSetup& setup)
{
    // Comes before the finish, which overwrites colour 0 and depth in g_TavloFBO; afterwards the
    // outgoing surfaces could no longer be compared with the new setup.
    metal::ResetSurfaceUseResolvedBuffer(metal::g_TavloFBO, setup, false);
    FinishCurrentRenderTarget();
    metal::g_TavloFBO = setup;
    const metal::RenderSurfaceMetal* color = metal::AsMetal(setup.color[0]);
    const int mip = std::max(setup.mipLevel, 0);
    const int width = color != nullptr ? color->width >> mip : 0;
    const int height = color != nullptr ? color->height >> mip : 0;
    metal::g_TavloFBOSetup.viewport = RectT<int>(0, 0, width, height);
    metal::g_TavloFBOSetup.scissor = metal::g_TavloFBOSetup.viewport;
}

// Leaves the current pass open when the same surfaces, mip, face and slice are asked for again,
// since each switch costs a store and a load. Load and store actions take no part in the
// comparison. Every colour slot is compared, including those beyond colorCount.
void GfxDeviceMetal::SetRenderTargetsImpl(const GfxRenderTargetSetup& setup)
{
    const GfxRenderTargetSetup& active = metal::g_TavloFBO;
    bool same = setup.colorCount == active.colorCount && setup.depth == active.depth &&
                setup.mipLevel == active.mipLevel && setup.cubemapFace == active.cubemapFace &&
                setup.depthSlice == active.depthSlice;
    for (int i = 0; same && i < kMaxSupportedRenderTargets; ++i)
        same = setup.color[i] == active.color[i];
    if (same)
        return;
    if (GetFrameStats().IsInsideFrame())
        ++GetFrameStats().GetStateStats().renderTexture;
    InvalidateEncoderState();
    SetRenderTarget(setup);
}

// Records the rectangle in any case and sends it only into an open pass; otherwise SetupMetalFBO
// sends it when the pass begins.
void metal::SetActiveViewport(GfxDeviceMetal& device, const RectT<int>& rect)
{
    g_TavloFBOSetup.viewport = rect;
    if (g_TavloFBOActivated && device.GetContext().GetRenderEncoder() != nullptr)
        device.GetApi().SetViewport(device.GetContext().GetRenderEncoder(), ToViewport(rect));
}

// The rectangle is stored as given and clamped only on its way to the encoder, so GetScissorRect
// can recognise it by comparing with m_ScissorSent.
void metal::SetActiveScissor(GfxDeviceMetal& device, const RectT<int>& rect)
{
    g_TavloFBOSetup.scissor = rect;
    if (g_TavloFBOActivated && device.GetContext().GetRenderEncoder() != nullptr)
        device.GetApi().SetScissorRect(device.GetContext().GetRenderEncoder(), ClampScissor(rect));
}

void metal::DisableScissor(GfxDeviceMetal& device)
{
    // The full surface, whatever the mip level.
    const RenderSurfaceMetal* color = AsMetal(g_TavloFBO.color[0]);
    // The size is that of the top level; ClampScissor cuts it down to the bound mip before it
    // reaches Metal.
    SetActiveScissor(device, color != nullptr ? RectT<int>(0, 0, color->width, color->height) : RectT<int>());
}

namespace
{
// The engine's rectangles have their origin bottom left; Metal's back buffer top left. Render
// textures are drawn upside down already (the projection is inverted for them).
RectInt ToTargetRect(const RectInt& rect)
{
    // Works on a copy, so the caller keeps the engine's rectangle. The flip uses the full height
    // of the back buffer.
    RectInt flipped = rect;
    const metal::RenderSurfaceMetal* color = metal::AsMetal(metal::g_TavloFBO.color[0]);
    if (color != nullptr && color->backBuffer)
        GfxDevice::FlipRectForViewport(flipped, color->height);
    return flipped;
}
} // namespace

// Keeps two versions: the engine's rectangle, and the one recorded for Metal after a possible
// flip. While the recorded one is unchanged, GetViewport can hand back exactly what was set here
// without undoing the flip.
void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    metal::SetActiveViewport(*this, ToTargetRect(rect));
    m_ViewportSent = metal::g_TavloFBOSetup.viewport;
}

RectInt GfxDeviceMetal::GetViewport() const
{
    // A new target resets the rectangle to the whole target, the same either way up.
    return metal::g_TavloFBOSetup.viewport == m_ViewportSent ? m_Viewport : metal::g_TavloFBOSetup.viewport;
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    metal::SetActiveScissor(*this, ToTargetRect(rect));
    m_ScissorSent = metal::g_TavloFBOSetup.scissor;
}

void GfxDeviceMetal::DisableScissor()
{
    metal::DisableScissor(*this);
}

// Returns the engine's rectangle while the recorded one is still what SetScissorRect sent. After a
// target change or DisableScissor it differs, and the recorded rectangle is returned instead.
RectInt GfxDeviceMetal::GetScissorRect() const
{
    return metal::g_TavloFBOSetup.scissor == m_ScissorSent ? m_Scissor : metal::g_TavloFBOSetup.scissor;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? metal::g_TavloFBO.color[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface() const
{
    return metal::g_TavloFBO.depth;
}

void GfxDeviceMetal::StartFrameRendering()
{
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
}

// Fetches the shell's back buffer once for each value of the frame counter, so further calls
// within one frame reuse the surfaces already taken.
void GfxDeviceMetal::BeginFrame()
{
    const uint32_t frame = metal::g_FrameCounter.load();
    if (m_BackBufferFrame != int64_t(frame))
    {
        m_Shell.StartFrameRendering();
        // The device's own record is refreshed in place rather than replaced, so handles to it
        // stay valid from frame to frame. If the shell has no surface, the record is left alone.
        if (metal::RenderSurfaceMetal* color = m_Shell.GetBackbufferColor())
        {
            metal::RefreshBackBufferSurface(metal::g_BackBufferColorSurface, *color);
            PublishBackBufferSize(color->width, color->height);
        }
        if (metal::RenderSurfaceMetal* depth = m_Shell.GetBackbufferDepth())
            metal::RefreshBackBufferSurface(metal::g_BackBufferDepthSurface, *depth);
        m_BackBufferFrame = frame;
    }
    m_InsideFrame = true;
    StartFrameRendering();
}

void GfxDeviceMetal::EndFrame()
{
    m_InsideFrame = false;
}

// Commits the frame's command buffer and limits how many frames are in flight: the wait takes a
// slot and the completion handler gives it back once the GPU is done. Constant data is synced
// first, because the GPU may read it as soon as the buffer is committed.
void GfxDeviceMetal::PrepareEndFrame()
{
    m_ConstantBuffers.Sync();
    m_FrameSemaphore.Wait();
    metal::CommandBufferHandle buffer = m_Context.GetCommandBuffer();
    if (buffer == nullptr)
    {
        // Without a command buffer no handler will ever run, so the slot is returned here;
        // otherwise later waits would block for good.
        m_FrameSemaphore.Signal();
        return;
    }
    const uint32_t frame = metal::g_FrameCounter.load();
    metal::FrameSemaphore* semaphore = &m_FrameSemaphore;
    // The handler runs later and on another thread, so it holds the frame number by value. If
    // frame 41 is committed, g_SafeFrame becomes 41 on completion, even though StartFrame has
    // moved the counter to 42 by then. The semaphore is held by pointer and must outlive the
    // buffers in flight.
    m_Api.AddCompletedHandler(buffer,
                              [frame, semaphore]()
                              {
                                  metal::g_SafeFrame.store(frame);
                                  semaphore->Signal();
                              });
    m_Context.CommitCommandBuffer(false);
}

// Moves to the next frame number and selects the back buffer again. It has to follow
// PrepareEndFrame, which reads the counter for the frame being committed and needs its constant
// data before the reset.
void GfxDeviceMetal::StartFrame()
{
    metal::g_FrameCounter.fetch_add(1);
    StartFrameRendering();
    m_ConstantBuffers.Reset();
    metal::g_BackBufferColorSurface.loadAction = 1;
    metal::g_BackBufferDepthSurface.loadAction = 1;
    // The mask has every bit set except the resolved-buffer flag, so that choice does not carry
    // over from the last frame.
    metal::SetRenderSurfaceFlags(metal::g_BackBufferColorSurface, 0, ~metal::kMetalFlagUseResolvedBuffer);
    metal::SetRenderSurfaceFlags(metal::g_BackBufferDepthSurface, 0, ~metal::kMetalFlagUseResolvedBuffer);
    GfxRenderTargetSetup setup;
    setup.color[0] = m_BackBufferColor;
    setup.depth = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubemapFace = -1;
    setup.depthSlice = 0;
    SetRenderTargets(setup);
}

// Opens a pass that is not the engine's setup. g_TavloFBO is left untouched and merely marked
// inactive, so the next draw reopens it through PrepareRenderTargetIfNeeded. Pair it with
// EndOwnPass, and check the returned encoder for null.
metal::EncoderHandle GfxDeviceMetal::BeginOwnPass(const metal::RenderPassDescriptor& pass)
{
    if (metal::g_TavloFBOActivated)
        m_Context.EndEncoding();
    metal::g_TavloFBOActivated = false;
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
    m_Context.CreateNewEncoder(pass);
    InvalidateEncoderState();
    return m_Context.GetRenderEncoder();
}

void GfxDeviceMetal::EndOwnPass()
{
    m_Context.EndEncoding();
    InvalidateEncoderState();
}

// Steps out of the current setup for work that cannot run inside a render pass. The copy is taken
// before the finish resets the globals. On return a command buffer is present, so callers use it
// without checking.
GfxDeviceMetal::SuspendedSetup GfxDeviceMetal::SuspendActiveSetup()
{
    const SuspendedSetup suspended{metal::g_TavloFBO, metal::g_TavloFBOSetup};
    FinishCurrentRenderTarget();
    InvalidateEncoderState();
    if (m_Context.GetCommandBuffer() == nullptr)
        m_Context.CreateCommandBuffer();
    return suspended;
}

// Restores the setup but opens no pass; the next draw does. Load actions become 0, so that pass
// loads what was drawn before the interruption; a leftover 1 would clear it again.
void GfxDeviceMetal::ResumeSetup(const SuspendedSetup& suspended)
{
    metal::g_TavloFBO = suspended.setup;
    metal::g_TavloFBOSetup = suspended.rectangles;
    GfxRenderTargetSetup& setup = metal::g_TavloFBO;
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        setup.colorLoadAction[i] = 0;
        if (metal::RenderSurfaceMetal* color = metal::AsMetal(setup.color[i]))
            color->loadAction = 0;
    }
    setup.depthLoadAction = 0;
    if (metal::RenderSurfaceMetal* depth = metal::AsMetal(setup.depth))
        depth->loadAction = 0;
}

// The object is built in place in aligned memory, so it must be destroyed explicitly and freed
// through the matching allocator, not with delete.
RenderSurfaceBase* GfxDeviceMetal::AllocRenderSurface(bool colorSurface)
{
    void* memory = TAVLO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(metal::RenderSurfaceMetal), 16);
    metal::RenderSurfaceMetal* surface = new (memory) metal::RenderSurfaceMetal();
    surface->colorSurface = colorSurface;
    return surface;
}

bool GfxDeviceMetal::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    if (surface != nullptr)
        metal::CreateColorRenderSurface(*this, *metal::AsMetal(RenderSurfaceHandle(surface)), format);
    return true;
}

bool GfxDeviceMetal::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (surface != nullptr)
        metal::CreateDepthRenderSurface(*this, *metal::AsMetal(RenderSurfaceHandle(surface)), depthFormat);
    return true;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    metal::RenderSurfaceMetal* metalSurface = metal::AsMetal(RenderSurfaceHandle(surface));
    if (metalSurface == nullptr)
        return;
    // A pass that still names the surface would attach a released texture.
    GfxRenderTargetSetup& active = metal::g_TavloFBO;
    bool named = active.depth.object == surface;
    for (int i = 0; i < active.colorCount && i < kMaxSupportedRenderTargets; ++i)
        named = named || active.color[i].object == surface;
    // This has to come before the destruction below: finishing reads the colour surfaces' flags
    // and textures for automatic mipmaps.
    if (named)
        FinishCurrentRenderTarget();
    metal::DestroyRenderSurface(*this, metalSurface);
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr)
        return;
    metal::RenderSurfaceMetal& to = *metal::AsMetal(RenderSurfaceHandle(destination));
    const metal::RenderSurfaceMetal& from = *static_cast<const metal::RenderSurfaceMetal*>(source);
    // The back-buffer records borrow the shell's textures; every other record owns references.
    if (&to == &metal::g_BackBufferColorSurface || &to == &metal::g_BackBufferDepthSurface)
        metal::RefreshBackBufferSurface(to, from);
    else
        metal::CopyRenderSurfaceDesc(m_Api, to, from);
}

void GfxDeviceMetal::SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t keepFlags)
{
    if (metal::RenderSurfaceMetal* metalSurface = metal::AsMetal(surface))
        metal::SetRenderSurfaceFlags(*metalSurface, flags, keepFlags);
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle& surface)
{
    // Only a mark on the surface: 2 is the load action for contents nobody needs. No work is sent
    // to the GPU here.
    if (surface.IsValid())
        surface.object->loadAction = 2;
}

// Copies no pixels. The pass that drew the source resolved it on ending, so the destination is
// simply pointed at that resolve texture. A source without one, or the same surface twice, is
// ignored.
void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    metal::RenderSurfaceMetal* from = metal::AsMetal(source);
    metal::RenderSurfaceMetal* to = metal::AsMetal(destination);
    if (from == nullptr || to == nullptr || from == to || from->resolveTexture == nullptr)
        return;
    metal::SetSurfaceTexture(m_Api, to->texture, from->resolveTexture);
    to->pixelFormat = from->pixelFormat;
    // The texture table still maps the ID to the previous texture, so it is registered again for
    // shaders to sample the new one.
    if (to->textureID != 0)
        m_Textures.AddCreatedTexture(TextureID(to->textureID), to->texture, true);
}

// The source is the depth surface of the active setup; the first argument is ignored. It has to be
// read before suspending, which puts the back buffer's depth in its place. The whole top level is
// copied, to the destination's origin.
void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    const metal::RenderSurfaceMetal* source = metal::AsMetal(metal::g_TavloFBO.depth);
    const metal::RenderSurfaceMetal* destination = metal::AsMetal(depth);
    if (source == nullptr || destination == nullptr || source == destination || source->texture == nullptr ||
        destination->texture == nullptr)
        return;
    // Metal copies only between textures of one format and sample count, inside both.
    if (source->pixelFormat != destination->pixelFormat || source->samples != destination->samples ||
        destination->width < source->width || destination->height < source->height)
        return;
    const SuspendedSetup suspended = SuspendActiveSetup();
    metal::Region region;
    region.width = source->width;
    region.height = source->height;
    m_Api.CopyTexture(m_Context.GetCommandBuffer(), source->texture, 0, 0, region, destination->texture, 0, 0);
    ResumeSetup(suspended);
}

// A surface created without a mip chain has no levels to fill and is skipped before the pass is
// interrupted.
void GfxDeviceMetal::GenerateRenderSurfaceMips(RenderSurfaceBase* surface)
{
    const metal::RenderSurfaceMetal* metalSurface = metal::AsMetal(RenderSurfaceHandle(surface));
    if (metalSurface == nullptr || metalSurface->texture == nullptr ||
        (metalSurface->createFlags & metal::kSurfaceCreateMipChain) == 0)
        return;
    const SuspendedSetup suspended = SuspendActiveSetup();
    m_Api.GenerateMipmaps(m_Context.GetCommandBuffer(), metalSurface->texture);
    ResumeSetup(suspended);
}

// The order matters: the pass must end before anything else is encoded, the present has to be put
// on the command buffer before PrepareEndFrame commits it, and StartFrame advances the frame
// counter only after that commit.
void GfxDeviceMetal::PresentFrame()
{
    FinishCurrentRenderTarget();
    m_Shell.PresentContextCallback(m_Context.GetCommandBuffer());
    InvalidateEncoderState();
    PrepareEndFrame();
    m_Shell.EndFrame();
    StartFrame();
}

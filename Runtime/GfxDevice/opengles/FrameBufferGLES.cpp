/*
 * Caches GL framebuffers by the surfaces attached to them and switches between them lazily.
 * Activate discards what the bound setup need not keep, records the new setup as pending and finds
 * or builds its framebuffer; Prepare later binds it and deals with load actions and mipmaps.
 * Viewport and scissor follow the same pending and applied pattern. When a surface goes away, the
 * framebuffers that reference it are deleted, at once for this context or from a deferred list
 * once a context becomes active, and invalid setups fall back to the default one.
 */
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxContextGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

namespace
{
// These are compared with a colour surface's dim. A value that is neither 3D, cube nor one of the
// arrays is attached as a plain 2D texture.
const int kDimension2D = 2;
const int kDimension3D = 3;
const int kDimensionCube = 4;
const int kDimension2DArray = 5;
const int kDimensionCubeArray = 6;

const RenderSurfaceGLES* AsGLES(const RenderSurfaceHandle& handle)
{
    return static_cast<const RenderSurfaceGLES*>(handle.object);
}

bool Same(gl::Handle a, gl::Handle b)
{
    // Two handles with name 0 both mean the window's framebuffer, whatever else they hold.
    return (a.name == 0 && b.name == 0) || a == b;
}
} // namespace

// ---- GLESRenderTargetSetup ----

GLESRenderTargetSetup GLESRenderTargetSetup::FromSetup(const GfxRenderTargetSetup& setup)
{
    GLESRenderTargetSetup key;
    // A lone dummy colour counts as no colour, so a depth-only setup and a dummy colour with the
    // same depth share one framebuffer. Among several colours a dummy keeps its slot.
    const bool singleDummy = setup.colorCount == 1 && gles::IsDummySurface(setup.color[0].object);
    // Clamped to the arrays of the key: a count of -1 becomes 0, and one above the maximum becomes
    // the maximum.
    const int count = setup.colorCount < 0                                 ? 0
                      : setup.colorCount > int(kMaxSupportedRenderTargets) ? int(kMaxSupportedRenderTargets)
                                                                           : setup.colorCount;
    key.colorCount = singleDummy ? 0 : uint32_t(count);
    for (uint32_t i = 0; i < key.colorCount; ++i)
        if (const RenderSurfaceGLES* color = AsGLES(setup.color[i]))
        {
            key.colorTexture[i] = color->textureID;
            key.colorBuffer[i] = color->buffer;
        }
    const RenderSurfaceGLES* depth = AsGLES(setup.depth);
    // A dummy depth surface is the same as none, and its names stay out of the key.
    key.hasDepth = depth != nullptr && !gles::IsDummySurface(depth);
    if (key.hasDepth)
    {
        key.depthTexture = depth->textureID;
        key.depthBuffer = depth->buffer;
        key.stencilBuffer = depth->stencilBuffer;
    }
    key.mipLevel = uint32_t(setup.mipLevel);
    key.depthSlice = setup.depthSlice;
    key.cubemapFace = setup.cubemapFace;
    return key;
}

// A strict ordering for the cache map. Two setups that tie on every field compared here share a
// framebuffer, so whatever changes the attachments has to take part.
bool GLESRenderTargetSetup::operator<(const GLESRenderTargetSetup& other) const
{
    if (colorCount != other.colorCount)
        return colorCount < other.colorCount;
    // The counts are equal by now, and slots past the count are ignored.
    for (uint32_t i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        if (colorTexture[i] != other.colorTexture[i])
            return colorTexture[i] < other.colorTexture[i];
        if (colorBuffer[i] != other.colorBuffer[i])
            return colorBuffer[i] < other.colorBuffer[i];
    }
    // A setup without depth sorts first. Past this point both have depth or neither has, so the
    // depth names are compared just when they mean something.
    if (hasDepth != other.hasDepth)
        return !hasDepth;
    if (hasDepth)
    {
        if (depthBuffer != other.depthBuffer)
            return depthBuffer < other.depthBuffer;
        if (depthTexture != other.depthTexture)
            return depthTexture < other.depthTexture;
        if (stencilBuffer != other.stencilBuffer)
            return stencilBuffer < other.stencilBuffer;
    }
    if (mipLevel != other.mipLevel)
        return mipLevel < other.mipLevel;
    if (depthSlice != other.depthSlice)
        return depthSlice < other.depthSlice;
    return cubemapFace < other.cubemapFace;
}

bool GLESRenderTargetSetup::References(const RenderSurfaceGLES& surface) const
{
    // Name 0 stands for "no object" and must not match. Otherwise a surface without a stencil
    // buffer would match each depth setup that has none either.
    const uint32_t texture = surface.textureID;
    const uint32_t buffer = surface.buffer;
    const uint32_t stencil = surface.stencilBuffer;
    for (uint32_t i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
        if ((texture != 0 && colorTexture[i] == texture) || (buffer != 0 && colorBuffer[i] == buffer))
            return true;
    if (!hasDepth)
        return false;
    return (texture != 0 && depthTexture == texture) || (buffer != 0 && depthBuffer == buffer) ||
           (stencil != 0 && stencilBuffer == stencil);
}

// ---- PendingMipmapsGLES ----

void PendingMipmapsGLES::Queue(const RenderSurfaceGLES* surface)
{
    // A surface is listed once however often it is bound before the next Generate.
    if (surface != nullptr && std::find(m_Surfaces.begin(), m_Surfaces.end(), surface) == m_Surfaces.end())
        m_Surfaces.push_back(surface);
}

void PendingMipmapsGLES::Cancel(const RenderSurfaceGLES* surface)
{
    // Has to run before a surface is destroyed, as the list holds plain pointers that Generate
    // follows.
    m_Surfaces.erase(std::remove(m_Surfaces.begin(), m_Surfaces.end(), surface), m_Surfaces.end());
}

void PendingMipmapsGLES::Generate(ApiGLES& api)
{
    // Taken first: nothing generated here queues again, but the list must not change under the loop.
    std::vector<const RenderSurfaceGLES*> surfaces;
    surfaces.swap(m_Surfaces);
    for (const RenderSurfaceGLES* surface : surfaces)
        gles::GenerateRenderSurfaceMips(&api, surface);
}

namespace gles
{
void FillRenderTargetSetup(GfxRenderTargetSetup* setup, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    *setup = GfxRenderTargetSetup();
    setup->color[0] = RenderSurfaceHandle(color);
    setup->depth = RenderSurfaceHandle(depth);
    // Without a colour surface the setup is depth-only.
    setup->colorCount = color != nullptr ? 1 : 0;
    setup->mipLevel = 0;
    // Face -1 with slice 0 and mip 0 is also what EnsureDefaultFBOInited puts in its key for the
    // window. The two must agree, or the lookup for the window's setup misses.
    setup->cubemapFace = -1;
    setup->depthSlice = 0;
    setup->flags = 0;
    for (uint8_t& action : setup->colorLoadAction)
        action = 0;
    setup->depthLoadAction = 0;
}
} // namespace gles

// ---- GfxFramebufferGLES ----

GfxFramebufferGLES::GfxFramebufferGLES(ApiGLES& api) : m_Api(api)
{
}

GfxFramebufferGLES::~GfxFramebufferGLES()
{
    // Program 0 means there is no quad to release.
    if (m_BlitQuad.program != 0)
        gles::UninitializeBlitFramebuffer(m_BlitQuad);
}

gles::BlitFramebufferDrawQuad& GfxFramebufferGLES::BlitQuad()
{
    if (!m_BlitQuadTried)
    {
        // Set before the attempt, so the quad is initialized once whatever the outcome. Invalidate
        // clears the flag, and the next call builds it again.
        m_BlitQuadTried = true;
        gles::InitializeBlitFramebuffer(m_BlitQuad, gles::kBlitAlphaKeep, gles::kBlitNoConversion);
    }
    return m_BlitQuad;
}

// Looks the setup up by its key and builds a framebuffer on a miss. Handles registered by
// SetupDefaultFramebuffer or RegisterExternalFBO are found here like the ones built here.
gl::Handle GfxFramebufferGLES::GetFramebufferName(const GfxRenderTargetSetup& setup)
{
    const GLESRenderTargetSetup key = GLESRenderTargetSetup::FromSetup(setup);
    const auto found = m_Cache.find(key);
    if (found != m_Cache.end())
        return found->second;
    const gl::Handle framebuffer = CreateFramebufferFor(setup);
    m_Cache.emplace(key, framebuffer);
    return framebuffer;
}

// Builds a framebuffer by binding it, attaching the colour and depth surfaces, choosing the draw
// buffers and then restoring the earlier binding. It does not touch the current or pending setup.
gl::Handle GfxFramebufferGLES::CreateFramebufferFor(const GfxRenderTargetSetup& setup)
{
    ApiGLES& api = m_Api;
    const GraphicsCapsGLES& caps = api.CapsGLES();
    const gl::Handle framebuffer = api.CreateFramebuffer();
    // Remembered because the attachment calls work on the bound framebuffer, while the caller may
    // still be rendering to another one.
    const gl::Handle previous = api.GetFramebufferBinding(gl::kDrawFramebuffer);
    api.BindFramebuffer(gl::kDrawFramebuffer, framebuffer);
    const GLenum target =
        caps.renderTargetCheckTarget != 0 ? GLenum(caps.renderTargetCheckTarget) : GLenum(GL_FRAMEBUFFER);

    // The count comes from the key, so it is already clamped and a lone dummy colour is skipped.
    const GLESRenderTargetSetup key = GLESRenderTargetSetup::FromSetup(setup);
    GLenum drawBuffers[kMaxSupportedRenderTargets] = {};
    for (uint32_t i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = AsGLES(setup.color[i]);
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        // An empty or dummy slot gets GL_NONE and the others keep their index: real, dummy, real
        // gives attachment 0, none, attachment 2. Shader outputs thus still reach the slot they
        // were written for.
        drawBuffers[i] = color == nullptr || gles::IsDummySurface(color) ? GLenum(GL_NONE) : attachment;
        if (drawBuffers[i] == GL_NONE)
            continue;
        const GLESTexture* record = TextureIdMapGLES_Query(TextureID(color->textureID));
        // A surface without a live texture record, or with format 0, is attached through its
        // renderbuffer.
        if (record == nullptr || record->texture == 0 || color->format == 0)
        {
            api.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, color->buffer);
            continue;
        }
        int level = setup.mipLevel;
        // The warning appears when a framebuffer is built; a later cache hit does not repeat it.
        if (level != 0 && !caps.hasRenderToMipLevels)
        {
            WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
            level = 0;
        }
        const int dimension = color->dim;
        if (dimension == kDimension3D || dimension == kDimension2DArray || dimension == kDimensionCubeArray)
        {
            // Slice -1 attaches the whole texture as a layered target when the entry point exists.
            // Without it slice 0 is attached; other values select that one layer.
            if (setup.depthSlice == -1 && api.glFramebufferTexture != nullptr)
                api.glFramebufferTexture(target, attachment, record->texture, level);
            else
                api.glFramebufferTextureLayer(target, attachment, record->texture, level,
                                              setup.depthSlice == -1 ? 0 : setup.depthSlice);
        }
        else if (dimension == kDimensionCube)
        {
            if (setup.depthSlice == -1 && api.glFramebufferTexture != nullptr)
                api.glFramebufferTexture(target, attachment, record->texture, level);
            else
            {
                // Face -1 becomes 0 and 7 becomes 5. The six cube face enums are consecutive, so
                // adding the face to the first one selects the target.
                const int face = setup.cubemapFace < 0 ? 0 : setup.cubemapFace > 5 ? 5 : setup.cubemapFace;
                api.glFramebufferTexture2D(target, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face),
                                           record->texture, level);
            }
        }
        else if (color->samples >= 2 && caps.hasMultisampledRenderToTexture &&
                 api.glFramebufferTexture2DMultisample != nullptr)
            api.glFramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, record->texture, level,
                                                  color->samples);
        else
            api.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, record->texture, level);
    }

    if (key.hasDepth)
    {
        const RenderSurfaceGLES* depth = AsGLES(setup.depth);
        const GLESTexture* record = TextureIdMapGLES_Query(TextureID(depth->textureID));
        const uint32_t flags = api.Translate().GetFormatDesc(depth->format).flags;
        // Both bits have to be present; a depth-only or stencil-only format gives false.
        const bool depthStencil =
            (flags & (gl::kFormatDepth | gl::kFormatStencil)) == (gl::kFormatDepth | gl::kFormatStencil);
        if (record != nullptr && record->texture != 0)
        {
            // Depth textures are attached at level 0, whatever mip level the setup asks for.
            api.glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, record->texture, 0);
            // A separate stencil renderbuffer wins over the stencil part of the depth texture. If
            // the format has no stencil, or the driver does not take it from a depth texture, the
            // stencil attachment is explicitly emptied.
            if (depthStencil && !caps.forbidStencilOnDepthTexture)
            {
                if (depth->stencilBuffer != 0)
                    api.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->stencilBuffer);
                else
                    api.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, record->texture, 0);
            }
            else
                api.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else
        {
            api.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->buffer);
            // A combined format without its own stencil buffer uses the depth renderbuffer for
            // both attachments. Name 0 attaches nothing.
            const uint32_t stencil =
                depthStencil ? (depth->stencilBuffer != 0 ? depth->stencilBuffer : depth->buffer) : 0;
            api.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }

    if (key.colorCount > 0 && api.glDrawBuffers != nullptr)
        api.BindFramebufferDrawBuffers(framebuffer, int(key.colorCount), drawBuffers);
    else if (key.colorCount == 0 && caps.requireDrawBufferNone)
    {
        // A new framebuffer object draws to colour attachment 0 by default. Some drivers need that
        // switched off when there is no colour attachment.
        const GLenum none = GL_NONE;
        api.BindFramebufferDrawBuffers(framebuffer, 1, &none);
    }
    if (caps.hasDebugLabels)
        LabelFramebuffer(framebuffer, setup, key.colorCount);
    // The new framebuffer is not left bound. Binding it for drawing is the job of
    // MakeCurrentFramebuffer.
    api.BindFramebuffer(gl::kDrawFramebuffer, previous);
    return framebuffer;
}

// Gives the framebuffer the debug label its surfaces share. If colour and depth are both called
// "Shadow" it becomes "Shadow"; if two labels differ it gets none.
void GfxFramebufferGLES::LabelFramebuffer(gl::Handle framebuffer, const GfxRenderTargetSetup& setup,
                                          uint32_t colorCount)
{
    const size_t kLabelSize = 128;
    char first[kLabelSize] = {};
    bool haveFirst = false;
    bool differ = false;
    const auto read = [&](const RenderSurfaceGLES* surface)
    {
        // Once two labels differ the result is settled, so the remaining surfaces are not queried.
        if (surface == nullptr || gles::IsDummySurface(surface) || differ)
            return;
        const GLESTexture* record = TextureIdMapGLES_Query(TextureID(surface->textureID));
        char label[kLabelSize] = {};
        int length = 0;
        if (record != nullptr && record->texture != 0)
            m_Api.GetDebugLabel(gl::kTexture, record->texture, int(kLabelSize), &length, label);
        else if (surface->buffer != 0)
            m_Api.GetDebugLabel(gl::kRenderbuffer, surface->buffer, int(kLabelSize), &length, label);
        else
            return;
        // Guarantees a terminator for strcmp and strlen below, even if the label filled the
        // buffer.
        label[kLabelSize - 1] = '\0';
        if (!haveFirst)
        {
            memcpy(first, label, kLabelSize);
            haveFirst = true;
        }
        else if (strcmp(first, label) != 0)
            differ = true;
    };
    for (uint32_t i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
        read(AsGLES(setup.color[i]));
    read(AsGLES(setup.depth));
    // An empty label counts as a label: an unlabelled surface next to a labelled one makes them
    // differ, and surfaces that all lack one leave the framebuffer unlabelled.
    if (haveFirst && !differ && first[0] != '\0')
        m_Api.DebugLabel(gl::kFramebuffer, framebuffer.name, int(strlen(first)), first);
}

// Makes the setup pending and returns its framebuffer without binding it for drawing. When several
// setups are activated with no Prepare in between, just the last one is bound.
gl::Handle GfxFramebufferGLES::Activate(const GfxRenderTargetSetup& setup)
{
    EnsureDefaultFBOInited();
    // Surfaces of the bound setup that need not be kept are discarded before it is left.
    bool discardColor[kMaxSupportedRenderTargets] = {};
    bool discardDepth = false, discard = false;
    const int colorCount = m_CurrentSetup.colorCount < int(kMaxSupportedRenderTargets)
                               ? m_CurrentSetup.colorCount
                               : int(kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
        if (RenderSurfaceBase* color = m_CurrentSetup.color[i].object)
        {
            // Store action 1 asks for a discard. It is reset to 0 below, so one request leads to
            // one discard.
            discardColor[i] = color->storeAction == 1;
            discard = discard || discardColor[i];
            // Written only when set: the back buffer's surfaces are read elsewhere while nothing is marked.
            if (color->storeAction != 0)
                color->storeAction = 0;
        }
    if (RenderSurfaceBase* depth = m_CurrentSetup.depth.object)
    {
        discardDepth = depth->storeAction == 1;
        discard = discard || discardDepth;
        if (depth->storeAction != 0)
            depth->storeAction = 0;
    }
    // Done while the old setup is still the current one, since InvalidateAttachments works on
    // that. A current setup marked invalid may have lost its framebuffer, so it is skipped.
    if (discard && m_CurrentValid)
        InvalidateAttachments(discardColor, discardDepth);
    m_PendingSetup = setup;
    m_PendingValid = true;
    m_Dirty = true;
    const RenderSurfaceBase* color = setup.colorCount > 0 ? setup.color[0].object : nullptr;
    // The viewport and scissor start over at the full size of the first colour surface, so
    // SetViewport and SetScissor have to come after Activate. Without a colour surface the size is
    // 0 by 0, which MakeCurrentFramebuffer does not apply.
    m_PendingViewport = RectInt(0, 0, color != nullptr ? color->width : 0, color != nullptr ? color->height : 0);
    m_PendingScissor = m_PendingViewport;
    // A framebuffer missing from the cache is built now, because the caller gets its handle back.
    m_PendingHandle = GetFramebufferName(setup);
    return m_PendingHandle;
}

// Brings GL in line with the pending setup before drawing or clearing. While nothing is dirty it
// costs one test.
void GfxFramebufferGLES::Prepare()
{
    if (!m_Dirty)
        return;
    // This comes first because everything below reads the current setup, which is the pending one
    // from here on. Mipmaps are generated before the loop queues the new surfaces, so those wait
    // until a later Prepare, after they have been drawn to.
    MakeCurrentFramebuffer(kBuiltinPending);
    // What was rendered before is no longer drawn to: its mip chain can be made now.
    m_Mipmaps->Generate(m_Api);

    // Attachments whose previous contents are not needed are read once and reset.
    bool dontCareColor[kMaxSupportedRenderTargets] = {};
    bool dontCareDepth = false;
    if (RenderSurfaceBase* depth = m_CurrentSetup.depth.object)
    {
        // Load action 2 means the old contents are not needed. It is reset to 0, so that a later
        // Prepare of the same surface does not throw away what was drawn in between.
        dontCareDepth = depth->loadAction == 2;
        if (depth->loadAction != 0)
            depth->loadAction = 0;
    }
    const int colorCount = m_CurrentSetup.colorCount < int(kMaxSupportedRenderTargets)
                               ? m_CurrentSetup.colorCount
                               : int(kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
        if (RenderSurfaceBase* color = m_CurrentSetup.color[i].object)
        {
            dontCareColor[i] = color->loadAction == 2;
            if (color->loadAction != 0)
                color->loadAction = 0;
            // Both flags are required: the surface has a mip chain and wants it filled
            // automatically.
            const uint32_t mipmaps = kSurfaceHasMipmaps | kSurfaceAutoMipmaps;
            if ((color->createFlags & mipmaps) == mipmaps)
                m_Mipmaps->Queue(static_cast<const RenderSurfaceGLES*>(color));
        }
    const GraphicsCapsGLES& caps = m_Api.CapsGLES();
    // The contents are undefined after this, so it has to happen before the first draw into the
    // setup.
    if (caps.invalidateDontCareAttachments)
        InvalidateAttachments(dontCareColor, dontCareDepth);
    // Drivers with this capability get a real clear for contents nobody needs: opaque black, depth
    // 1, stencil 0.
    if (caps.clearDontCareAttachments && (dontCareColor[0] || dontCareDepth))
    {
        const float black[4] = {0, 0, 0, 1};
        uint32_t bits = dontCareColor[0] ? GL_COLOR_BUFFER_BIT : 0;
        if (dontCareDepth)
            bits |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        m_Api.Clear(bits, black, false, 1.0f, 0);
    }
    // Until here SetViewport and SetScissor just record their rectangle; from now on they apply it
    // directly.
    m_Dirty = false;
}

// Copies the default or the pending setup into the current one and binds its framebuffer. A value
// other than kBuiltinDefault takes the pending setup. The dirty flag is left alone, so Prepare
// still does its remaining work afterwards.
void GfxFramebufferGLES::MakeCurrentFramebuffer(Builtin which)
{
    if (which == kBuiltinDefault)
    {
        m_CurrentSetup = m_DefaultSetup;
        m_CurrentHandle = m_DefaultHandle;
    }
    else
    {
        m_CurrentSetup = m_PendingSetup;
        m_CurrentHandle = m_PendingHandle;
    }
    m_CurrentValid = true;
    m_Api.BindFramebuffer(gl::kDrawFramebuffer, m_CurrentHandle);
    // A setup of unknown size (a window of no recorded size) keeps the viewport it has.
    if (m_PendingViewport.width > 0 && m_PendingViewport.height > 0)
        ApplyViewport();
    // An empty scissor rectangle is skipped in the same way, and the applied one stays in force.
    if (m_PendingScissor.width > 0 && m_PendingScissor.height > 0)
        ApplyScissor();
}

gl::Handle GfxFramebufferGLES::Activate(Builtin which, bool dontCareLoads)
{
    // A copy, because Activate overwrites the pending setup and the load actions below must not
    // change the stored ones.
    GfxRenderTargetSetup setup = which == kBuiltinCurrent   ? m_CurrentSetup
                                 : which == kBuiltinPending ? m_PendingSetup
                                                            : m_DefaultSetup;
    if (dontCareLoads)
    {
        for (uint8_t& action : setup.colorLoadAction)
            action = 2;
        setup.depthLoadAction = 2;
        // Prepare reads the load action from the surface and not from the setup, so the surfaces
        // have to be marked too. Of the colours, the first one is marked.
        if (setup.color[0].object != nullptr)
            setup.color[0].object->loadAction = 2;
        if (setup.depth.object != nullptr)
            setup.depth.object->loadAction = 2;
    }
    return Activate(setup);
}

// Clears the pending setup's surfaces, binding it first when needed. Flag 1 is colour, 2 depth and
// 4 stencil; a part whose surface is missing or a dummy is left out.
void GfxFramebufferGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    RenderSurfaceBase* pendingColor = m_PendingSetup.colorCount > 0 ? m_PendingSetup.color[0].object : nullptr;
    if (m_Api.CapsGLES().clearDontCareAttachments)
    {
        // This clear covers what the don't-care clear would have.
        m_Dirty = true;
        // The clear is meant for the whole surface, so a smaller viewport set earlier is replaced.
        // The load actions are reset before Prepare, which would otherwise issue its own clear
        // just ahead of this one.
        m_PendingViewport = RectInt(0, 0, pendingColor != nullptr ? pendingColor->width : 0,
                                    pendingColor != nullptr ? pendingColor->height : 0);
        if (pendingColor != nullptr)
            pendingColor->loadAction = 0;
        if (m_PendingSetup.depth.object != nullptr)
            m_PendingSetup.depth.object->loadAction = 0;
    }
    // After this the current setup is the pending one, and the checks below look at the surfaces
    // that will be cleared.
    Prepare();
    const RenderSurfaceGLES* currentColor = m_CurrentSetup.colorCount > 0
                                                ? AsGLES(m_CurrentSetup.color[0])
                                                : static_cast<const RenderSurfaceGLES*>(nullptr);
    const RenderSurfaceGLES* currentDepth = AsGLES(m_CurrentSetup.depth);
    const bool colorReal = currentColor != nullptr && !gles::IsDummySurface(currentColor);
    const bool depthReal = currentDepth != nullptr && !gles::IsDummySurface(currentDepth);
    uint32_t bits = 0;
    if ((flags & 1) != 0 && colorReal)
        bits |= GL_COLOR_BUFFER_BIT;
    if ((flags & 2) != 0 && depthReal)
        bits |= GL_DEPTH_BUFFER_BIT;
    if ((flags & 4) != 0 && depthReal)
    {
        const uint32_t formatFlags = m_Api.Translate().GetFormatDesc(currentDepth->format).flags;
        const bool depthStencil =
            (formatFlags & (gl::kFormatDepth | gl::kFormatStencil)) == (gl::kFormatDepth | gl::kFormatStencil);
        // The back buffer gets its stencil cleared whatever its format says; other surfaces need a
        // combined format. Flags 7 on a depth-only texture therefore clear colour and depth.
        if (currentDepth->backBuffer || depthStencil)
            bits |= GL_STENCIL_BUFFER_BIT;
    }
    m_Api.Clear(bits, color, false, depth, stencil);
}

// Marks a surface's contents as not needed; no GL call is made here. The store mark is picked up
// by Activate when the setup is left, the load mark by Prepare when it is bound.
void GfxFramebufferGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    bool attached = false;
    if (surface->colorSurface)
    {
        // The pending setup is searched and not the current one, as it is what the next Prepare
        // makes current.
        for (int i = 0; i < m_PendingSetup.colorCount && i < int(kMaxSupportedRenderTargets); ++i)
            attached = attached || m_PendingSetup.color[i].object == surface;
    }
    else
        attached = m_PendingSetup.depth.object == surface;
    const GraphicsCapsGLES& caps = m_Api.CapsGLES();
    surface->storeAction = attached && caps.hasInvalidateFramebuffer ? 1 : 0;
    // Tile-based GPUs copy old contents back into tile memory when a target is bound again. Load
    // action 2 spares them that; on other GPUs the contents are simply kept.
    const bool tileBased = caps.isPowerVR || caps.isMali || caps.isAdreno || caps.isVivante;
    surface->loadAction = tileBased ? 2 : 0;
}

void GfxFramebufferGLES::SetupDefaultFramebuffer(const GfxRenderTargetSetup& setup, gl::Handle framebuffer)
{
    m_DefaultSetup = setup;
    m_DefaultHandle = framebuffer;
    m_DefaultSet = true;
    // Assigned and not emplaced, so an older handle under the same key is replaced. Activating the
    // default setup then finds this framebuffer and does not build one.
    m_Cache[GLESRenderTargetSetup::FromSetup(setup)] = framebuffer;
}

void GfxFramebufferGLES::UpdateDefaultFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth,
                                                  gl::Handle framebuffer)
{
    GfxRenderTargetSetup setup;
    gles::FillRenderTargetSetup(&setup, color, depth);
    SetupDefaultFramebuffer(setup, framebuffer);
}

void GfxFramebufferGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxRenderTargetSetup setup;
    gles::FillRenderTargetSetup(&setup, color, depth);
    // The framebuffer is looked up or built from the two surfaces first and then becomes the
    // default one.
    UpdateDefaultFramebuffer(color, depth, GetFramebufferName(setup));
}

void GfxFramebufferGLES::EnsureDefaultFBOInited()
{
    if (m_DefaultInited)
        return;
    // Runs once, until Invalidate clears the flag.
    m_DefaultInited = true;
    m_Cache[GLESRenderTargetSetup::FromSetup(m_DefaultSetup)] = m_DefaultHandle;
    // With the window as the default, the entry above already covers it.
    if (m_DefaultHandle.name == 0)
        return;
    // The default is an offscreen framebuffer here, so the window needs an entry of its own. Its
    // key has one colour and a depth surface whose GL names are left at their defaults, and it
    // maps to handle 0.
    GLESRenderTargetSetup window;
    window.colorCount = 1;
    window.hasDepth = true;
    window.depthSlice = 0;
    window.cubemapFace = -1;
    m_Cache[window] = gl::Handle{};
}

// For when something else may have changed the bindings. The real binding is read back, and the
// emptied rectangles differ from any real one, so the next viewport and scissor are issued again.
void GfxFramebufferGLES::InvalidateActiveFramebufferState()
{
    m_Dirty = true;
    m_CurrentHandle = m_Api.GetFramebufferBinding(gl::kDrawFramebuffer);
    m_AppliedViewport = RectInt();
    m_AppliedScissor = RectInt();
}

void GfxFramebufferGLES::DeleteEntry(const GLESRenderTargetSetup& key, gl::Handle& framebuffer)
{
    if (framebuffer.name == 0)
        return; // the window's framebuffer is not ours to delete
    ApiGLES& api = m_Api;
    // Binding is needed to detach the attachments, and it changes the draw framebuffer.
    // ReleaseFramebuffer therefore saves the binding around its loop.
    api.BindFramebuffer(gl::kDrawFramebuffer, framebuffer);
    for (uint32_t i = 0; i < key.colorCount && i < kMaxSupportedRenderTargets; ++i)
        api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
    if (key.hasDepth)
    {
        api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    api.DeleteFramebuffer(framebuffer, m_DefaultHandle);
}

// Destroys a surface together with the framebuffers that use it. The order matters: the
// framebuffers go first, then the setups move off the surface, and the surface itself is destroyed
// last.
void GfxFramebufferGLES::ReleaseFramebuffer(RenderSurfaceGLES* surface, GfxContextGLES* contexts)
{
    if (surface == nullptr)
        return;
    // Framebuffer objects are not shared between GL contexts, so the others are told to drop
    // theirs later. This needs the surface's names and has to precede its destruction.
    if (contexts != nullptr)
        contexts->AddRenderSurfaceToDeferredFBOInvalidateList(surface);
    m_Mipmaps->Cancel(surface);
    const gl::Handle previous = m_Api.GetFramebufferBinding(gl::kDrawFramebuffer);
    bool previousDeleted = false;
    for (auto it = m_Cache.begin(); it != m_Cache.end();)
    {
        if (!it->first.References(*surface))
        {
            ++it;
            continue;
        }
        // Noted before the entry is deleted, because a deleted framebuffer must not be bound again
        // below.
        previousDeleted = previousDeleted || Same(it->second, previous);
        gl::Handle framebuffer = it->second;
        DeleteEntry(it->first, framebuffer);
        // erase returns the following entry, which keeps the iteration valid.
        it = m_Cache.erase(it);
    }
    if (!previousDeleted)
        m_Api.BindFramebuffer(gl::kDrawFramebuffer, previous);
    // Read back from GL, as the binding after deleting the bound framebuffer is not the one
    // remembered here.
    m_CurrentHandle = m_Api.GetFramebufferBinding(gl::kDrawFramebuffer);

    // The match goes by GL names, so both tests are made before the surface is destroyed.
    const bool pendingUsesIt = GLESRenderTargetSetup::FromSetup(m_PendingSetup).References(*surface);
    const bool currentUsesIt = GLESRenderTargetSetup::FromSetup(m_CurrentSetup).References(*surface);
    if (pendingUsesIt)
    {
        m_PendingValid = false;
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    }
    if (currentUsesIt)
        m_CurrentValid = false;
    // Both setups hold plain pointers to the surface, so they have to leave it while it still
    // exists.
    FallbackToValidFramebufferState();
    gles::DestroyRenderSurface(&m_Api, surface);
}

// Repairs the setups that were marked invalid. A valid pending setup replaces an invalid current
// one; if both are invalid the default becomes current and pending; if just the pending one is,
// the default is activated.
void GfxFramebufferGLES::FallbackToValidFramebufferState()
{
    if (!m_CurrentValid)
    {
        if (m_PendingValid)
            MakeCurrentFramebuffer(kBuiltinPending);
        else
        {
            // Goes before Activate, which reads the surfaces of the current setup to look for
            // discards. The invalid setup has to be replaced by then.
            MakeCurrentFramebuffer(kBuiltinDefault);
            Activate(m_DefaultSetup);
        }
    }
    else if (!m_PendingValid)
        Activate(m_DefaultSetup);
}

void GfxFramebufferGLES::ActiveContextChanged()
{
    // Puts the default framebuffer back into the cache under its key.
    if (m_DefaultSet)
        SetupDefaultFramebuffer(m_DefaultSetup, m_DefaultHandle);
    InvalidateActiveFramebufferState();
    FallbackToValidFramebufferState();
    // The deferred names wait for this moment because framebuffers can be deleted just while their
    // own context is current.
    ProcessInvalidatedRenderSurfaces();
}

// Forgets the GL objects without deleting them: cache, blit quad and handles are simply reset. The
// default setup and its handle survive.
void GfxFramebufferGLES::Invalidate()
{
    m_Cache.clear();
    m_DefaultInited = false;
    // Works because the flag was cleared on the line before; it puts the default entries back into
    // the emptied cache.
    EnsureDefaultFBOInited();
    m_BlitQuad = gles::BlitFramebufferDrawQuad();
    m_BlitQuadTried = false;
    m_CurrentHandle = m_PendingHandle = gl::Handle{};
    // With both invalid, the next fallback goes to the default setup.
    m_CurrentValid = m_PendingValid = false;
    m_AppliedViewport = RectInt();
    m_AppliedScissor = RectInt();
    m_Dirty = true;
}

// Tells GL that the marked attachments of the current setup may lose their contents. It does
// nothing where the driver lacks the call, so callers need not check.
void GfxFramebufferGLES::InvalidateAttachments(const bool colors[kMaxSupportedRenderTargets], bool depth)
{
    ApiGLES& api = m_Api;
    if (!api.CapsGLES().hasInvalidateFramebuffer || api.glInvalidateFramebuffer == nullptr)
        return;
    // Room for each colour target plus depth and stencil.
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    GLsizei count = 0;
    const int colorCount = m_CurrentSetup.colorCount < 0 ? 0
                           : m_CurrentSetup.colorCount > int(kMaxSupportedRenderTargets)
                               ? int(kMaxSupportedRenderTargets)
                               : m_CurrentSetup.colorCount;
    // GL names the buffers of the window's framebuffer GL_COLOR, GL_DEPTH and GL_STENCIL;
    // framebuffer objects take the attachment enums in the other branch. Mixing the two is a GL
    // error.
    if (m_CurrentHandle.name == 0)
    {
        for (int i = 0; i < colorCount; ++i)
            if (colors[i])
                attachments[count++] = GL_COLOR;
        const RenderSurfaceGLES* surface = AsGLES(m_CurrentSetup.depth);
        const bool hasDepth =
            surface != nullptr && (api.Translate().GetFormatDesc(surface->format).flags & gl::kFormatDepth) != 0;
        if (depth && hasDepth)
        {
            attachments[count++] = GL_DEPTH;
            attachments[count++] = GL_STENCIL;
        }
    }
    else
    {
        // Runs over the whole array without looking at the count; the callers leave marks past
        // their colour count false.
        for (int i = 0; i < int(kMaxSupportedRenderTargets); ++i)
            if (colors[i])
                attachments[count++] = GL_COLOR_ATTACHMENT0 + GLenum(i);
        if (depth)
        {
            attachments[count++] = GL_DEPTH_ATTACHMENT;
            attachments[count++] = GL_STENCIL_ATTACHMENT;
        }
    }
    if (count > 0)
        api.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void GfxFramebufferGLES::TryInvalidateDefaultFramebufferDepth()
{
    if (!m_Api.CapsGLES().hasInvalidateFramebuffer)
        return;
    // The call below acts on the current framebuffer, so it is made just when that is the default
    // one.
    if (!Same(m_CurrentHandle, m_DefaultHandle))
        return;
    const bool noColors[kMaxSupportedRenderTargets] = {};
    InvalidateAttachments(noColors, true);
}

namespace
{
// Takes the surface out of a setup: colour entries close up, a depth surface becomes none.
bool RemoveSurface(GfxRenderTargetSetup& setup, const RenderSurfaceGLES* surface)
{
    bool removed = false;
    // Index of the next slot to fill. Removing B from A, B, C leaves A, C and an empty third slot,
    // with a count of 2.
    int kept = 0;
    const int count =
        setup.colorCount < int(kMaxSupportedRenderTargets) ? setup.colorCount : int(kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
    {
        if (setup.color[i].object == surface)
        {
            removed = true;
            continue;
        }
        setup.color[kept++] = setup.color[i];
    }
    for (int i = kept; i < count; ++i)
        setup.color[i] = RenderSurfaceHandle();
    setup.colorCount = kept;
    if (setup.depth.object == surface)
    {
        setup.depth = RenderSurfaceHandle();
        removed = true;
    }
    return removed;
}
} // namespace

// Records a surface that is about to be destroyed. It makes no GL call, so it can run while
// another context is current.
void GfxFramebufferGLES::AddRenderSurfaceToDeferredFBOInvalidateList(const RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    // The setups drop their pointer at once, since the surface may be gone before this context is
    // active again. An invalid mark makes the next fallback choose another setup.
    if (RemoveSurface(m_PendingSetup, surface))
        m_PendingValid = false;
    if (RemoveSurface(m_CurrentSetup, surface))
        m_CurrentValid = false;
    m_Mipmaps->Cancel(surface);
    // The names are copied by value for the same reason. Name 0 is left out because it stands for
    // no object.
    if (surface->textureID != 0)
        m_DeferredTextures.push_back(surface->textureID);
    if (surface->buffer != 0)
        m_DeferredRenderbuffers.push_back(surface->buffer);
    if (surface->stencilBuffer != 0)
        m_DeferredRenderbuffers.push_back(surface->stencilBuffer);
}

// Deletes the cached framebuffers of the recorded surfaces and empties both lists. The owning
// context has to be current.
void GfxFramebufferGLES::ProcessInvalidatedRenderSurfaces()
{
    for (uint32_t texture : m_DeferredTextures)
        CleanupFBOMapForTextureID(texture);
    for (uint32_t renderbuffer : m_DeferredRenderbuffers)
        CleanupFBOMapForRBID(renderbuffer);
    m_DeferredTextures.clear();
    m_DeferredTextures.shrink_to_fit();
    m_DeferredRenderbuffers.clear();
    m_DeferredRenderbuffers.shrink_to_fit();
}

void GfxFramebufferGLES::CleanupFBOMapForTextureID(uint32_t texture)
{
    if (texture == 0)
        return;
    RenderSurfaceGLES probe;
    probe.textureID = texture;
    for (auto it = m_Cache.begin(); it != m_Cache.end();)
    {
        if (!it->first.References(probe))
        {
            ++it;
            continue;
        }
        gl::Handle framebuffer = it->second;
        DeleteEntry(it->first, framebuffer);
        it = m_Cache.erase(it);
    }
}

void GfxFramebufferGLES::CleanupFBOMapForRBID(uint32_t renderbuffer)
{
    if (renderbuffer == 0)
        return;
    RenderSurfaceGLES probe;
    // Set in both places because the list mixes depth, colour and stencil renderbuffers, and a key
    // may hold the name as any of them.
    probe.buffer = renderbuffer;
    probe.stencilBuffer = renderbuffer;
    for (auto it = m_Cache.begin(); it != m_Cache.end();)
    {
        // An entry for framebuffer 0 stays in the map here even if it matches.
        if (it->second.name == 0 || !it->first.References(probe))
        {
            ++it;
            continue;
        }
        gl::Handle framebuffer = it->second;
        DeleteEntry(it->first, framebuffer);
        it = m_Cache.erase(it);
    }
}

// Goes through the same cache as full setups, so repeated calls for one surface return the same
// framebuffer.
gl::Handle GfxFramebufferGLES::GetFramebufferNameFromColorAttachment(RenderSurfaceBase* color)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(color);
    setup.colorCount = color != nullptr ? 1 : 0;
    return GetFramebufferName(setup);
}

gl::Handle GfxFramebufferGLES::GetFramebufferNameFromDepthAttachment(RenderSurfaceBase* depth)
{
    GfxRenderTargetSetup setup;
    // No colour surface is put into the setup.
    setup.depth = RenderSurfaceHandle(depth);
    return GetFramebufferName(setup);
}

void GfxFramebufferGLES::RegisterExternalFBO(const GfxRenderTargetSetup& setup, gl::Handle framebuffer)
{
    // Later lookups with an equal key return this handle. The cache does not record who made it,
    // so releasing one of its surfaces deletes it like the others.
    m_Cache[GLESRenderTargetSetup::FromSetup(setup)] = framebuffer;
}

void GfxFramebufferGLES::SetViewport(const RectInt& rect)
{
    // While a setup change is outstanding the rectangle is just kept, and MakeCurrentFramebuffer
    // applies it after the bind. Applying it earlier would affect the framebuffer still bound.
    m_PendingViewport = rect;
    if (!m_Dirty)
        ApplyViewport();
}

void GfxFramebufferGLES::SetScissor(const RectInt& rect)
{
    // Deferred in the same way as the viewport.
    m_PendingScissor = rect;
    if (!m_Dirty)
        ApplyScissor();
}

void GfxFramebufferGLES::ApplyViewport()
{
    // Repeated rectangles cost no GL call. This relies on the applied copy matching GL, so code
    // that changes the viewport directly has to be followed by InvalidateActiveFramebufferState.
    if (m_PendingViewport == m_AppliedViewport)
        return;
    m_AppliedViewport = m_PendingViewport;
    m_Api.Viewport(m_AppliedViewport.x, m_AppliedViewport.y, m_AppliedViewport.width, m_AppliedViewport.height);
}

void GfxFramebufferGLES::ApplyScissor()
{
    // The scissor rectangle is cached under the same rule; whether the scissor test is on is not
    // decided here.
    if (m_PendingScissor == m_AppliedScissor)
        return;
    m_AppliedScissor = m_PendingScissor;
    m_Api.glScissor(m_AppliedScissor.x, m_AppliedScissor.y, m_AppliedScissor.width, m_AppliedScissor.height);
}

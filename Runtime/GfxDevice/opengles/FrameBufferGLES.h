#pragma once
// The framebuffer objects of one GL context: a cache keyed by what is attached, the default
// framebuffer, and the pending and current render-target setups (a setup is bound lazily, by the
// next Prepare before a draw or clear). Destroying a render surface goes through
// ReleaseFramebuffer, which first drops every framebuffer that uses it. Thread of the GL device.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitFramebufferGLES.h"

struct RenderSurfaceGLES;
class GfxContextGLES;

// The cache key: colour entries beyond colorCount and, without depth, the depth fields are 0.
struct GLESRenderTargetSetup
{
    uint32_t colorCount = 0;
    uint32_t colorTexture[kMaxSupportedRenderTargets] = {};
    uint32_t colorBuffer[kMaxSupportedRenderTargets] = {};
    uint32_t depthTexture = 0;
    uint32_t depthBuffer = 0;
    uint32_t stencilBuffer = 0;
    uint32_t mipLevel = 0;
    int32_t depthSlice = 0;
    int32_t cubemapFace = -1;
    bool hasDepth = false;

    static GLESRenderTargetSetup FromSetup(const GfxRenderTargetSetup& setup);
    bool operator<(const GLESRenderTargetSetup& other) const;
    // Whether any attachment is the surface's storage.
    bool References(const RenderSurfaceGLES& surface) const;
};

// Colour surfaces with automatic mipmaps, rendered to and waiting for their mip chain: generated
// when the next setup is bound (once the surface is no longer the one drawn to). Textures are shared
// between contexts, so the contexts of one device share one queue.
class PendingMipmapsGLES
{
public:
    void Queue(const RenderSurfaceGLES* surface);
    // A destroyed surface never has its mipmaps generated.
    void Cancel(const RenderSurfaceGLES* surface);
    void Generate(ApiGLES& api);
    size_t GetCount() const { return m_Surfaces.size(); }

private:
    std::vector<const RenderSurfaceGLES*> m_Surfaces;
};

namespace gles
{
// A setup of colour surface 0 (colour count 1 when given, else 0) and the depth surface, mip 0, no
// cube face, slice 0, no flags or load actions.
void FillRenderTargetSetup(GfxRenderTargetSetup* setup, RenderSurfaceBase* color, RenderSurfaceBase* depth);
} // namespace gles

class GfxFramebufferGLES
{
public:
    explicit GfxFramebufferGLES(ApiGLES& api);
    // Deletes the blit quad's program and buffers (shared objects); the framebuffers die with the context.
    ~GfxFramebufferGLES();
    GfxFramebufferGLES(const GfxFramebufferGLES&) = delete;
    GfxFramebufferGLES& operator=(const GfxFramebufferGLES&) = delete;

    // The framebuffer of the setup's attachments, created on first use (no completeness test).
    gl::Handle GetFramebufferName(const GfxRenderTargetSetup& setup);
    // Makes the setup the pending one; nothing is bound until Prepare.
    gl::Handle Activate(const GfxRenderTargetSetup& setup);
    enum Builtin
    {
        kBuiltinDefault = 0,
        kBuiltinPending = 1,
        kBuiltinCurrent = 2
    };
    // Activates a stored setup; with dontCareLoads its previous contents are not needed (the
    // frame start does this for the default setup).
    gl::Handle Activate(Builtin which, bool dontCareLoads);
    // Binds the pending setup when it is not bound yet, with its viewport; attachments marked
    // don't-care are discarded or cleared where the GPU would otherwise load them, and the mip
    // chains of the surfaces rendered before are generated.
    void Prepare();
    // Binds the pending (or the default) setup as the current one, with its viewport and scissor.
    void MakeCurrentFramebuffer(Builtin which);
    // flags: bit 0 colour, bit 1 depth, bit 2 stencil; dummy or missing surfaces are not cleared.
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);
    // The surface's contents are not needed: discarded when it is left, not loaded when it is next
    // bound on tile-based GPUs.
    void DiscardContents(RenderSurfaceBase* surface);
    // The window's (or the back buffer's) framebuffer, entered in the cache under the setup. The
    // surfaces are the device's back-buffer ones, which take the screen's size from the device's
    // SetBackBufferSize (in the order of the device's commands; the screen itself is the main thread's).
    void SetupDefaultFramebuffer(const GfxRenderTargetSetup& setup, gl::Handle framebuffer);
    // The same for these surfaces; SetBackBufferColorDepthSurface takes their framebuffer from the
    // cache (offscreen surfaces standing in for the back buffer).
    void UpdateDefaultFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, gl::Handle framebuffer);
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Enters the default setup once (until Invalidate); with an offscreen default framebuffer the
    // window's framebuffer keeps an entry of its own (surfaces without storage map to name 0).
    void EnsureDefaultFBOInited();
    // Something outside changed the binding: everything is applied again at the next Prepare.
    void InvalidateActiveFramebufferState();
    // Drops every framebuffer that uses the surface, falls back to the default setup when the
    // pending one used it (logged), then destroys the surface's storage.
    // The other contexts of `contexts`, when given, drop theirs when next made current.
    void ReleaseFramebuffer(RenderSurfaceGLES* surface, GfxContextGLES* contexts = nullptr);
    // A setup of just that colour (or depth) surface, mip 0, no cube face.
    gl::Handle GetFramebufferNameFromColorAttachment(RenderSurfaceBase* color);
    gl::Handle GetFramebufferNameFromDepthAttachment(RenderSurfaceBase* depth);
    // Enters a framebuffer made elsewhere under the setup's key, replacing any entry.
    void RegisterExternalFBO(const GfxRenderTargetSetup& setup, gl::Handle framebuffer);
    // The rectangle becomes the requested one, applied at once unless a bind is pending (then
    // by the next Prepare); Apply* apply it when it differs from what GL has.
    void SetViewport(const RectInt& rect);
    void SetScissor(const RectInt& rect);
    void ApplyViewport();
    void ApplyScissor();

    // The context's objects are gone: the cache is emptied without GL calls and the blit quad forgotten.
    void Invalidate();
    // The quad that draws a texture over the viewport (alpha kept, no colour-space conversion), made
    // on first use; its program is 0 when it could not be built.
    gles::BlitFramebufferDrawQuad& BlitQuad();

    // Discards the flagged colour attachments (and depth and stencil) of the current framebuffer;
    // the window's are named GL_COLOR, GL_DEPTH and GL_STENCIL. Nothing where GL cannot discard.
    void InvalidateAttachments(const bool colors[kMaxSupportedRenderTargets], bool depth);
    // At the end of a frame: the window's depth and stencil are not needed any more.
    void TryInvalidateDefaultFramebufferDepth();
    // Another context destroyed the surface: it leaves the setups now, and its framebuffers go
    // when this context next becomes current (ProcessInvalidatedRenderSurfaces).
    void AddRenderSurfaceToDeferredFBOInvalidateList(const RenderSurfaceGLES* surface);
    void ProcessInvalidatedRenderSurfaces();
    // After a switch to this context: everything is bound again at the next Prepare, a setup that
    // lost a surface falls back to the default one, and the deferred framebuffers go.
    void ActiveContextChanged();
    // Binds the pending setup, or the default one, when the bound one lost a surface.
    void FallbackToValidFramebufferState();
    void CleanupFBOMapForTextureID(uint32_t texture);
    void CleanupFBOMapForRBID(uint32_t renderbuffer);

    gl::Handle GetCurrentFramebufferName() const { return m_CurrentHandle; }
    gl::Handle GetPendingFramebufferName() const { return m_PendingHandle; }
    gl::Handle GetDefaultFramebufferName() const { return m_DefaultHandle; }
    bool IsDirty() const { return m_Dirty; }
    bool HasDefaultFramebuffer() const { return m_DefaultSet; }
    RectInt GetAppliedViewport() const { return m_AppliedViewport; }
    size_t GetCacheSize() const { return m_Cache.size(); }
    int GetSamplesCount() const { return m_SamplesCount; }
    // The contexts of one device share their mipmap queue; a manager alone keeps its own.
    void ShareMipmapQueue(PendingMipmapsGLES* queue) { m_Mipmaps = queue != nullptr ? queue : &m_OwnMipmaps; }
    PendingMipmapsGLES& GetMipmapQueue() { return *m_Mipmaps; }

private:
    gl::Handle CreateFramebufferFor(const GfxRenderTargetSetup& setup);
    // The framebuffer takes its attachments' label when they all have the same one.
    void LabelFramebuffer(gl::Handle framebuffer, const GfxRenderTargetSetup& setup, uint32_t colorCount);
    void DeleteEntry(const GLESRenderTargetSetup& key, gl::Handle& framebuffer);

    ApiGLES& m_Api;
    std::map<GLESRenderTargetSetup, gl::Handle> m_Cache;
    GfxRenderTargetSetup m_DefaultSetup;
    GfxRenderTargetSetup m_PendingSetup;
    GfxRenderTargetSetup m_CurrentSetup;
    gl::Handle m_DefaultHandle;
    gl::Handle m_PendingHandle;
    gl::Handle m_CurrentHandle;
    RectInt m_PendingViewport;
    RectInt m_AppliedViewport;
    RectInt m_PendingScissor;
    RectInt m_AppliedScissor;
    bool m_Dirty = true;
    bool m_PendingValid = false;
    bool m_CurrentValid = false;
    bool m_DefaultSet = false;
    bool m_DefaultInited = false;
    int m_SamplesCount = 0;
    gles::BlitFramebufferDrawQuad m_BlitQuad;
    bool m_BlitQuadTried = false; // a program that failed to build is not built (and logged) again
    PendingMipmapsGLES m_OwnMipmaps;
    PendingMipmapsGLES* m_Mipmaps = &m_OwnMipmaps;
    std::vector<uint32_t> m_DeferredTextures;
    std::vector<uint32_t> m_DeferredRenderbuffers;
};

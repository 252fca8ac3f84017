#pragma once
// A camera's image filters: the scripts' full-screen callbacks in two chains (right after the
// opaque geometry, and at the end), and the temporary render textures the camera draws into while
// it has filters or must render into a texture. Owned by the camera's render loop. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Material;
class Object;
class RenderTexture;
class Texture;
struct ShaderPassContext;

struct ImageFilter
{
    using Callback = void (*)(Object* component, RenderTexture* source, RenderTexture* destination);
    Object* component = nullptr;
    Callback callback = nullptr;
    bool transformsToLDR = false;
    bool afterOpaque = false;
};

class ImageFilters
{
public:
    ImageFilters();
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Adds the filter to the chain its after-opaque flag names, first dropping any entry of the
    // same component and callback from both chains (flags not compared). A chain stays sorted by
    // the filters' component index on their game object (-1 without one); equal indices keep the
    // order they were added in.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_FinalFilters; }

    // Takes the frame's two temporary targets when there are filters or the camera renders into a
    // texture: the one before opaque with a 24-bit depth buffer, the one after opaque without.
    void Prepare(bool renderIntoTexture, bool hdr, int antiAliasing);
    RenderTexture* GetTargetBeforeOpaque() const { return m_TargetBeforeOpaque; }
    // The source of the final chain.
    RenderTexture* GetTargetAfterOpaque(bool renderIntoTexture, bool usesScreen) const;
    RenderTexture* GetTargetFinal() const { return m_TargetFinal; }

    // Runs one chain into destination (null: the back buffer). The final pass gives back both
    // temporary targets.
    void DoRender(ShaderPassContext& pass, RenderTexture* destination, bool renderIntoTexture, bool opaquePass,
                  bool usesScreen, bool hdr);
    // Releases both temporary targets (a render that stopped before its final chain).
    void ReleaseTargets();
    // An LDR temporary in place of texture (released; null stays null), also as a persistent target.
    RenderTexture* SwitchTargetToLDR(RenderTexture* texture);
    // Releases the temporary, forgets it as a persistent target and nulls the pointer.
    void ReleaseTargetForLDR(RenderTexture** texture);

    // Copies source into destination (null: the back buffer) through the copy material (the depth
    // one for a depth source), or, for a render-texture source, by a colour resolve when the game
    // has no copy shader (any other texture is then not copied); without a
    // source the current frame buffer is grabbed into the destination over the current camera's
    // render rectangle. Leaves the destination active.
    static void Blit(ShaderPassContext& pass, Texture* source, RenderTexture* destination);

    enum BlitFlags
    {
        kBlitSetRenderTarget = 1, // always bind the destination
        kBlitSourceAsMainTex = 2  // the source is "_MainTex", with the scale and offset
    };
    // Draws a quad over the destination (null: the back buffer) with every pass of the material's
    // first sub-shader (pass -1) or one of them, under an orthographic projection over the unit
    // square. "_MainTex" is the source when the material has it. The material's keywords join the
    // context's while it draws. The destination is bound with kBlitSetRenderTarget, while the
    // device has a random-write target or over a multisampled active target; otherwise the quad
    // goes to the current target. Nothing without a material, or with neither source nor
    // destination; a pass outside the sub-shader logs an error and draws nothing.
    static void Blit(ShaderPassContext& pass, Texture* source, RenderTexture* destination, Material* material,
                     int passIndex, unsigned flags = kBlitSetRenderTarget, int face = -1,
                     const Vector2f& scale = Vector2f(1.0f, 1.0f), const Vector2f& offset = Vector2f(0.0f, 0.0f));
    // Each pass of the material over the destination with one texture coordinate per tap, offset by
    // offsets[j] texels from the quad's corner. Only taps that offsets holds are read (offsetCount
    // entries); "_BlurOffsets" takes the first tap's offset, (0, 0) without taps.
    static void BlitMultiTap(ShaderPassContext& pass, Texture* source, RenderTexture* destination, Material* material,
                             int tapCount, const Vector2f* offsets, int offsetCount, int face = -1);
    // The shared copy materials from "Hidden/BlitCopy" and "Hidden/BlitCopyDepth", made on first
    // use; without the shader an error and null, and the next call looks again.
    static Material* GetBlitCopyMaterial();
    static Material* GetBlitCopyDepthMaterial();
    // The copy material for a colour or depth source without the error when its shader is missing.
    static Material* FindCopyMaterial(bool depth);
    // Forgets both copy materials (process clean-up).
    static void CleanupImageFilterGlobals();
    // Frees the blit quad's buffer on the current device (graphics clean-up); the next blit makes it again.
    static void ReleaseBlitBuffers();
    // Binds the destination (null: the back buffer) with those SetActive flags; false (nothing bound)
    // when the destination cannot be created. Blits draw nothing then.
    static bool SetCurrentRenderTarget(RenderTexture* destination, unsigned flags, int face);
    // The surfaces a destination binds (the back buffer's for null): inside a filter callback the
    // chain's final destination, when it has the source's size, takes the source's depth, so that
    // the last filter keeps the scene's depth. False when the texture cannot be created.
    static bool GetDestRenderTargetSurfaces(RenderTexture* texture, RenderSurfaceHandle& colour,
                                            RenderSurfaceHandle& depth);

private:
    // Each filter draws from the previous one's output; the last into finalDestination. True when
    // a callback ran.
    bool RunChain(const dynamic_array<ImageFilter>& chain, RenderTexture* source, RenderTexture* finalDestination,
                  bool hdr, bool renderIntoTexture);
    // Before a filter draws into its destination's surfaces: contents it overwrites are discarded,
    // the scene's depth is kept.
    static void PrepareFilterDestination(RenderTexture* target, RenderSurfaceHandle colour, RenderSurfaceHandle depth,
                                         bool isFinal, bool renderIntoTexture);
    // After a chain: the active colour is drawn on with the source's depth again, when the two fit.
    static void RebindSourceDepth(RenderTexture* source, RenderTexture* finalDestination);
    bool IsPersistentTarget(const RenderTexture* texture) const;

    dynamic_array<ImageFilter> m_OpaqueFilters;
    dynamic_array<ImageFilter> m_FinalFilters;
    RenderTexture* m_TargetBeforeOpaque = nullptr;
    RenderTexture* m_TargetAfterOpaque = nullptr;
    RenderTexture* m_TargetFinal = nullptr;
};

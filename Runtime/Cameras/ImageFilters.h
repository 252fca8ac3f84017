#pragma once
// A camera's image filters: the scripts' full-screen callbacks in two chains (right after the
// opaque geometry, and at the end), and the temporary render textures the camera draws into while
// it has filters or must render into a texture. Owned by the camera's render loop. Main thread.
//
// Least real so far: chains keep the order filters were added in (not their components' order),
// running a chain calls no filter, and the final copy of a camera that rendered into a texture is
// a colour-surface resolve (no copy material yet).
#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
class RenderTexture;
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
    // same component and callback from both chains.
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

    // Copies source into destination (null: the back buffer) and leaves the destination active.
    static void Blit(ShaderPassContext& pass, RenderTexture* source, RenderTexture* destination);

private:
    dynamic_array<ImageFilter> m_OpaqueFilters;
    dynamic_array<ImageFilter> m_FinalFilters;
    RenderTexture* m_TargetBeforeOpaque = nullptr;
    RenderTexture* m_TargetAfterOpaque = nullptr;
    RenderTexture* m_TargetFinal = nullptr;
};

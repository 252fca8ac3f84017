#pragma once
// ProbeRenderer: turns a reflection probe into pixels. It holds the render texture a capture goes
// into and a scratch texture for blurring its mip chain, renders the probe's surroundings with the
// probe manager's hidden capture camera (six cube faces, or one orthographic view through a quad
// probe's plane) and blurs the mip levels so that rough surfaces sample blurred reflections. The
// manager pools renderers by key and lends one to a probe while its render is in progress.
// Main thread; the shared capture camera makes captures strictly sequential.
#include <cstddef>

#include "Runtime/Core/Hashing/Hash128.h"

class AABB;
class ReflectionProbe;
class RenderTexture;
struct SceneNode;

class ProbeRenderer
{
public:
    // Free, with no key and no textures; the manager fills it in.
    ProbeRenderer() = default;
    // In use, with the given textures.
    ProbeRenderer(RenderTexture* texture, RenderTexture* scratch, bool ownsTextures)
        : m_Free(false), m_Texture(texture), m_ScratchTexture(scratch), m_OwnsTextures(ownsTextures)
    {
        m_TextureIDs[0] = InstanceIDOf(texture);
        m_TextureIDs[1] = InstanceIDOf(scratch);
    }

    static int InstanceIDOf(const RenderTexture* texture);

    // Null probe: only the skybox into a cube. Type 0 renders the cube faces in faceMask, type 1
    // the quad view; other types nothing.
    void Render(ReflectionProbe* probe, int faceMask, bool useOcclusionCulling);
    static void RenderCube(ReflectionProbe* probe, RenderTexture* texture, int faceMask, bool useOcclusionCulling);
    static void RenderQuad(ReflectionProbe& probe, RenderTexture* texture, int faceMask, bool useOcclusionCulling);
    // Blurs mip levels first..last (last 0xFFFFFFFF: to the end) of the faces in faceMask through
    // the scratch texture; nothing for a texture without mip maps.
    void Convolve(bool skip, int faceMask, unsigned firstMip, unsigned lastMip, bool finish);
    // The whole chain from level 0.
    void Convolve();

    // The skybox-only capture's culling: no renderer is drawn.
    static size_t PostProcessCullResultsForSkyboxProbes(const SceneNode* nodes, const AABB* bounds, int* indices,
                                                        size_t count, void* userData);

    Hash128 m_Key;
    bool m_Free = true;
    RenderTexture* m_Texture = nullptr;
    RenderTexture* m_ScratchTexture = nullptr;
    bool m_OwnsTextures = false;
    // The two textures' instance identifiers: the pool destroys only textures that still exist.
    int m_TextureIDs[2] = {0, 0};
};

#pragma once
// The pool of temporary render textures. A request names size, formats and a few options; a
// released texture whose settings match exactly is handed out again instead of making new
// surfaces, and free textures nobody asked for during the frames delay are destroyed. The pool
// owns its textures: a caller holding a taken one only borrows it. One manager per process,
// created with the engine. Main thread only.
#include <cstdint>
#include <list>
#include <map>

#include "Runtime/Objects/PPtr.h"

class RenderTexture;

class RenderBufferManager
{
public:
    // Bits of GetTempBuffer's flags.
    enum
    {
        kRBCubemap = 1,
        kRBCreatedOnDemand = 2,
        kRBDepthResolve = 4,
    };

    struct RenderTextureParameters
    {
        int depthFormat = 0;
        int colorFormat = 0;
        int dimension = 2;
        bool sRGB = false;
        int vrUsage = 0;
        int antiAliasing = 1;
        bool depthResolve = false;
        int width = 0;
        int height = 0;
        bool operator==(const RenderTextureParameters& other) const = default;
    };
    struct FreeEntry
    {
        int releaseFrame;
        PPtr<RenderTexture> texture;
        RenderTextureParameters parameters;
    };

    static void InitRenderBufferManager();
    // Frees the containers; the textures went with the objects' clean-up before.
    static void CleanupRenderBufferManager();
    // Collects the process's pool (nothing before start-up).
    static void GarbageCollect(int framesDelay);

    // Null for an invalid request (anti-aliasing other than 1, 2, 4 or 8, a cube that is not a
    // square power of two, a size below 1 with no current camera or in a cube request). Sizes below
    // 1 are relative to the current camera's viewport: -n gives 1/n of it, anything else all of it.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags, int readWrite,
                                 int vrUsage, int antiAliasing);
    void ReleaseTempBuffer(RenderTexture* texture);
    // A request the filter refuses gives null, as a pool that cannot make the texture would; null
    // removes the filter. For tests that show what the callers do without a texture.
    using RequestFilter = bool (*)(const RenderTextureParameters& parameters, void* user);
    void SetRequestFilter(RequestFilter filter, void* user)
    {
        m_RequestFilter = filter;
        m_RequestFilterUser = user;
    }
    // Advances the pool frame and destroys free textures unused for more than framesDelay frames.
    void GarbageCollectFrames(int framesDelay);
    // Destroys every texture of the pool, taken or free.
    void Cleanup();
    static bool IsReusableWithParameters(const FreeEntry& entry, const RenderTextureParameters& parameters);

    int GetVRUsage() const { return m_VRUsage; }
    void SetVRUsage(int usage) { m_VRUsage = usage; }
    size_t GetFreeCount() const { return m_FreeTextures.size(); }
    size_t GetTakenCount() const { return m_TakenTextures.size(); }

private:
    std::list<FreeEntry> m_FreeTextures;
    std::map<PPtr<RenderTexture>, RenderTextureParameters> m_TakenTextures;
    int m_VRUsage = 0;
    RequestFilter m_RequestFilter = nullptr;
    void* m_RequestFilterUser = nullptr;
    int m_TempBufferCounter = 0;
    int m_CurrentFrame = 0;
};

RenderBufferManager& GetRenderBufferManager();
RenderBufferManager* GetRenderBufferManagerPtr();

#pragma once
// Which render texture owns a device surface: a process-wide map from surface address to texture.
// Render textures enter their surfaces when they create them and take them out when they destroy
// them (main thread); any thread may ask. Readers share a spin lock, a writer holds it alone; no
// fairness. Before Initialize and after Cleanup every call does nothing and Query answers null.
#include <cstddef>
#include <cstdint>

struct RenderSurfaceBase;
class RenderTexture;

class RenderTextureMap
{
public:
    // The hash of a surface address (64-bit wrap-around multiplication).
    struct HashFunctor
    {
        size_t operator()(const RenderSurfaceBase* surface) const
        {
            return size_t(uint64_t(reinterpret_cast<uintptr_t>(surface)) * 0x106689d45497fdb5ull);
        }
    };
    // The lock word's value while a writer is inside (readers arriving meanwhile add their 1 and
    // take it back, so the word may briefly read a little above it); below it, the readers inside.
    static constexpr uint64_t kWriterLock = 0xFFFFFFF1ull;

    // With the graphics device: Initialize makes the map, Cleanup frees it.
    static void Initialize();
    static void Cleanup();
    static bool IsInitialized();

    // A null surface is ignored; a present one gets the new texture.
    static void Update(const RenderSurfaceBase* surface, RenderTexture* texture);
    static void Remove(const RenderSurfaceBase* surface);
    // The texture registered for the surface, or null. Any thread.
    static RenderTexture* Query(const RenderSurfaceBase* surface);
    static size_t GetCount();
};

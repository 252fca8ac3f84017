#pragma once
// The threaded clients' vertex declarations: one cache for the process, shared by every client (the
// main one and the graphics-job ones), so that a layout has one declaration whichever client asked.
// A declaration is only the channel description; the render thread asks the real device for the real
// declaration on first use. Each client holds a reference; the last one to go deletes the cache.
#include <cstdint>

#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override;

    // The process's cache with one more reference (made on the first call).
    static ThreadedVertexDeclarationCache* Acquire();
    // Drops one reference; the last deletes the cache and every declaration in it.
    void Release();
    int32_t GetReferenceCount() const;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& info) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    ThreadedVertexDeclarationCache() = default;
    int32_t m_RefCount = 0; // changed under the cache's creation lock
};

#pragma once
// One record per GL context the device renders with: GL objects such as vertex arrays (and
// framebuffer objects) belong to one context, so each context keeps its own. The device makes a
// context's record current when it switches contexts. Thread of the GL device only; no locking.
#include <map>
#include <memory>

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"

class GfxContextGLES
{
public:
    // The context current on the calling thread, used with the master instance's state.
    static const gl::ContextHandle kCurrentContext = 1;

    class Instance
    {
    public:
        Instance(gl::ContextHandle handle, ApiGLES& api);
        ~Instance();
        Instance(const Instance&) = delete;
        Instance& operator=(const Instance&) = delete;

        gl::ContextHandle GetHandle() const { return m_Handle; }
        ApiGLES& GetApi() const { return m_Api; }
        GfxFramebufferGLES& GetFramebuffer() { return m_Framebuffer; }
        gl::Handle GetDefaultVertexArray() const { return m_DefaultVertexArray; }
        void SetDefaultVertexArray(gl::Handle vertexArray) { m_DefaultVertexArray = vertexArray; }
        // The context's objects are gone: nothing is deleted, the default vertex array is bound.
        void Invalidate();

    private:
        gl::ContextHandle m_Handle;
        ApiGLES& m_Api;
        GfxFramebufferGLES m_Framebuffer;
        gl::Handle m_DefaultVertexArray;
    };

    GfxContextGLES() = default;
    GfxContextGLES(const GfxContextGLES&) = delete;
    GfxContextGLES& operator=(const GfxContextGLES&) = delete;

    // Makes the context's instance current (created on first use; the first one ever is the
    // master) and resets the wrapper's state cache for it, every time; mip chains still waiting
    // are generated in it.
    Instance& MakeCurrent(ApiGLES& api, gl::ContextHandle handle);
    // Destroys that context's instance; when it is the current one there is no current instance
    // afterwards. A handle without an instance changes nothing.
    void Release(gl::ContextHandle handle);
    // Every context's objects were lost.
    void Invalidate(ApiGLES& api);

    Instance* GetCurrent() const { return m_Current; }
    gl::ContextHandle GetCurrentHandle() const { return m_CurrentHandle; }
    Instance* GetMaster() const { return m_Master; }
    size_t GetInstanceCount() const { return m_Instances.size(); }
    // Re-created when GL no longer knows it (another party deleted it).
    gl::Handle GetDefaultVertexArray();
    // The current instance's default framebuffer (the window's when none is current).
    gl::Handle GetDefaultFBO() const
    {
        return m_Current != nullptr ? m_Current->GetFramebuffer().GetDefaultFramebufferName() : gl::Handle{};
    }
    // The current instance's framebuffer manager; null when none is current.
    GfxFramebufferGLES* GetFramebuffer() const { return m_Current != nullptr ? &m_Current->GetFramebuffer() : nullptr; }
    // Framebuffer objects are per context: the other contexts drop the surface's when they are
    // next made current.
    void AddRenderSurfaceToDeferredFBOInvalidateList(const RenderSurfaceGLES* surface);

    // The mipmap queue every instance's framebuffer manager shares.
    PendingMipmapsGLES& GetMipmapQueue() { return m_Mipmaps; }

private:
    // Declared first: it outlives the instances that point at it.
    PendingMipmapsGLES m_Mipmaps;
    std::map<gl::ContextHandle, std::unique_ptr<Instance>> m_Instances;
    gl::ContextHandle m_CurrentHandle = gl::kInvalidContext;
    Instance* m_Current = nullptr;
    gl::ContextHandle m_MasterHandle = gl::kInvalidContext;
    Instance* m_Master = nullptr;
};

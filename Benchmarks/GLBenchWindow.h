#pragma once
// A window with the master GL context made current, on a private Xvfb with the software driver:
// the start of the GL benchmarks' scenes. False when any step fails (no Xvfb, no GL visual).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/Tests/XvfbServer.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"

inline bool OpenBenchmarkGLWindow(XvfbServer& server, Display*& display, const char* title)
{
    std::string reason;
    if (!XvfbServer::IsAvailable() || !server.Start(320, 240, false, &reason))
        return false;
    display = XOpenDisplay(server.GetDisplayName().c_str());
    if (display == nullptr)
        return false;
    SetGLXDisplay(display);
    int samples = 0;
    XVisualInfo* visual = ChooseGLXFBConfig(display, &samples);
    if (visual == nullptr)
        return false;
    const Window window = CreatePlayerWindow(display, visual, title, 0, 0, 64, 64, false, false, "", false);
    SetGLXWindow(window);
    CreateMasterGraphicsContext(12, display, window);
    SetMainGraphicsContext(GetMasterGraphicsContext());
    return ActivateMainContextGL();
}

// The engine without graphics, as the player has it before its device exists, then that window and
// the real GL device as the main one, ready for render textures. False when any step fails.
inline bool StartBenchmarkGLDevice(XvfbServer& server, Display*& display, const char* title)
{
    RuntimeInitialize();
    if (!InitializeEngineNoGraphics() || !OpenBenchmarkGLWindow(server, display, title))
        return false;
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererOpenGLCore, false);
    if (device == nullptr)
        return false;
    SetGfxDevice(device);
    RenderTextureMap::Initialize();
    return true;
}

// The framebuffer bindings behind the wrapper's cache, put back when the scope ends.
struct SavedFramebuffers
{
    GLint read = 0, draw = 0;
    SavedFramebuffers()
    {
        gGL.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        gGL.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    }
    ~SavedFramebuffers()
    {
        gGL.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        gGL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    }
};

// A created ARGB32 render texture of the size, without depth (null when it cannot be created).
inline RenderTexture* MakeBenchmarkTarget(int width, int height)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(kRTFormatARGB32);
    texture->SetDepthFormat(kDepthFormatNone);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    return RenderTexture::EnsureRenderTextureIsCreated(texture);
}

// The framebuffer the device binds for the texture (left active).
inline GLuint FramebufferOf(RenderTexture* texture)
{
    RenderTexture::SetActive(texture);
    GLint name = 0;
    gGL.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
    return GLuint(name);
}

// The texture's RGBA pixels as the device captures them (the texture left active).
inline std::vector<uint8_t> ReadBack(RenderTexture* texture)
{
    const int width = texture->GetWidth(), height = texture->GetHeight();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    RenderTexture::SetActive(texture);
    GetGfxDevice().CaptureScreenshot(0, 0, width, height, pixels.data());
    return pixels;
}

// Fills the render texture's colour with an opaque pattern whose every texel differs from its
// neighbours, so that an offset, a shifted row or a filtered sample shows. The texture binding is
// put back as it was (behind the wrapper's cache); the texture is left active.
inline void FillWithPattern(RenderTexture* texture, int width, int height)
{
    std::vector<uint32_t> texels(size_t(width) * size_t(height));
    uint32_t x = 2463534242u;
    for (uint32_t& texel : texels)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        texel = x | 0xFF000000u;
    }
    RenderTexture::SetActive(texture);
    GLint name = 0;
    gGL.glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    GLint bound = 0;
    gGL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    gGL.glBindTexture(GL_TEXTURE_2D, GLuint(name));
    gGL.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gGL.glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

// The scene of a GL benchmark program: one for the whole program, made when the first benchmark
// asks whether it is ready. build(scene) starts GL, makes the scene and checks the engine's answers
// against the peer's, false when any step fails; every benchmark that asks after that is skipped
// with `error`. A benchmark that was told ready takes TheScene<Scene>().
template<class Scene>
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

template<class Scene, bool (*build)(Scene&)>
bool SceneReady(benchmark::State& state, const char* error)
{
    static const bool ready = build(TheScene<Scene>());
    if (!ready)
        state.SkipWithError(error);
    return ready;
}

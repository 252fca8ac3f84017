#pragma once
// Marrowyn's OpenGL contexts over the platform's CGL calls: the pixel-format attribute lists, one
// hidden master context that lives until quit and shares its objects with every other context,
// window and display contexts made for a resolution, the swap interval, and the small context
// interface the OpenGL device calls around its frames and thread hand-overs. Main thread, except
// ContextGLES's Acquire and Release, which a threaded device's render thread calls.
//
// The names live in macgl:: because this machine's engine library already carries the GLX side
// under the same names; on a Mac build only this side exists.
#include <cstdint>

#include "Platform/MacOS/Shell/MacPlatform.h"

// The record of one context; a null handle when creation failed. Made by the creator, owned by
// the caller.
struct GraphicsContextOSX
{
    MacCGL::Object context = 0;
};

namespace macgl
{
// CGL pixel-format attribute codes and values.
enum : std::uint32_t
{
    kAttrDoubleBuffer = 5,
    kAttrColorSize = 8,
    kAttrDepthSize = 12,
    kAttrStencilSize = 13,
    kAttrSampleBuffers = 55,
    kAttrSamples = 56,
    kAttrRendererID = 70,
    kAttrAllowOfflineRenderers = 72,
    kAttrDisplayMask = 84,
    kAttrOpenGLProfile = 99,
    kProfileVersion3_2Core = 0x3200,
    kRendererGenericFloatID = 0x20400,
};
// Room for the longest list GeneratePixelAttributes writes, its terminating 0 included.
constexpr int kMaxPixelAttributes = 20;

// Fills attributes (at least kMaxPixelAttributes entries) for a 3.2 core profile whatever the
// level; gives the count written, the terminating 0 included. The display mask is the selected
// display's, else the main display's; "force-gl-ref" asks for the software renderer instead of
// allowing offline renderers.
int GeneratePixelAttributes(int colorBits, int depthBits, int stencilBits, std::uint32_t* attributes, int level,
                            bool doubleBuffer, bool useDisplayMask, int samples);

// A context sharing with the master for the size; depth format 0 none, 1 16-bit depth, 2 24-bit
// depth with 8-bit stencil (sixteen-bit colour: 16-bit depth, no stencil). A negative *samples
// takes the quality level's anti-aliasing; the count granted is written back. The record's handle
// is null on failure, also while the master context cannot be made.
GraphicsContextOSX MakeNewContextGL(int level, int width, int height, int displayMask, bool doubleBuffer,
                                    bool sixteenBitColor, int depthFormat, int* samples);
// The same with 32-bit colour in a new record; null on failure.
GraphicsContextOSX* MakeNewContext(int level, int width, int height, int displayMask, bool doubleBuffer,
                                   int depthFormat, int* samples);

// Makes the master context; on failure it stays unset and the error is logged.
void MakeMasterGLContext(int level);
// The master context, made on the first ask and asked again while it could not be made; null
// while it cannot be.
GraphicsContextOSX* GetMasterGraphicsContext();
bool IsMasterGraphicsContextValid();
// Flushes, makes no context current and destroys the context.
void CleanupMasterContextOSX(GraphicsContextOSX* context);

// The context the device renders into (the master until a window context is made the main one).
void SetMainGraphicsContext(GraphicsContextOSX* context);
GraphicsContextOSX* GetMainGraphicsContext();
// Makes the context current on the calling thread (null: none); false when CGL refuses.
bool ActivateGraphicsContextGL(GraphicsContextOSX* context);
// Destroys a context made by MakeNewContext and frees its record; the pointer becomes null. The
// main context stops being main.
void DestroyContextGL(GraphicsContextOSX*& context);
// Calls the pre-blit hook (the downscaled full screen's stretch), then presents.
void PresentContextGL(GraphicsContextOSX* context);
using PreBlitCallback = void (*)();
void SetPreBlitCallback(PreBlitCallback callback);
// At quit: the main context (when it is not the master), then the master, each destroyed once.
void CleanupGraphicsContextsOSX();

// Makes the context current, sets its swap interval to 0 and makes the previous one current again.
void SetupDefaultContextState(GraphicsContextOSX* context);
// Swap interval: the smaller of count and the device's largest vertical-sync interval.
void SetSyncToVBL(GraphicsContextOSX* context, int count);
// The display chosen for full-screen rendering (0: none, the main display).
void SetDisplayID(std::uint32_t display);
std::uint32_t GetDisplayID();
void SetGraphicsBatchMode(bool batchMode);

// What the OpenGL device calls of its platform context.
namespace ContextGLES
{
bool Create(int level);
bool IsValid();
void Destroy();
bool HandleInvalidState(bool* lost);
bool Acquire();
void Release();
void Present();
} // namespace ContextGLES
} // namespace macgl

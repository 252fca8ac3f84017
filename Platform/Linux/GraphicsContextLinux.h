#pragma once
// The GLX side of the GL device: choosing the frame-buffer configuration (and with it the window's
// visual), core-profile contexts at the highest level the driver gives at or below the asked one,
// the master and main contexts, the swap interval, presentation and the entry points. Main
// thread; a threaded device's render thread only goes through ContextGLES.
#include <GL/glx.h>

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"

struct GraphicsContextGL
{
    Display* display;
    Window drawable;
    GLXContext context;
    uint64_t reserved;
};

// The attributes of one frame-buffer configuration that the choice looks at and logs.
struct FBConfigInfo
{
    int id = 0;
    int bufferSize = 32;
    int doubleBuffer = 1;
    int red = 8, green = 8, blue = 8, alpha = 8;
    int depth = 24;
    int stencil = 8;
    int samples = 0;
    int sampleBuffers = 0;
    int stereo = 0;
    int caveat = GLX_NONE;
};
// The index of the configuration to use among GLX's sorted list (0 when nothing beats the first).
int SelectFBConfig(const std::vector<FBConfigInfo>& configs, int requestedSamples, bool supportsMultisample);
// The "Selecting FBConfig" block of the log.
void LogFBConfig(const FBConfigInfo& config);

XVisualInfo* ChooseGLXFBConfig(Display* display, int* inOutSamples);
GLXContext CreateGLXContext(int level, Display* display, GLXContext shareContext);
GraphicsContextHandle CreateGraphicsContext(int level, Display* display, Window window, bool shareWithMaster);
void CreateMasterGraphicsContext(int level, Display* display, Window window);
// Before the connection the main and master contexts were made on closes (the player's exit): the
// main context, then the master, each made current nowhere before it is destroyed, so that the
// driver frees them while the connection is open and no record outlives it. Contexts made on
// another connection are left. Main thread, once the graphics device is gone.
void DestroyGraphicsContextsOfDisplay(Display* display);
void SetupDefaultContextState(GraphicsContextHandle context, bool flag, int samples);
void SetSyncToVBL(GraphicsContextHandle context, int count);
void SetGraphicsBatchMode(bool batchMode);
int GetFBConfigSampleBuffers();
void SetCurrentFSAALevel(int level);
int GetCurrentFSAALevel();
void SetGLXDisplay(Display* display);
Display* GetGLXDisplay();
void SetGLXWindow(Window window);
Window GetGLXWindow();
bool QueryGLXExtension(const char* name);
GraphicsContextGL GetCurrentGraphicsContext();
// Whether the chosen configuration is stereoscopic.
bool IsChosenFBConfigStereo();

// Called before every swap (the screen manager's stretch of a downscaled frame); null for none.
using PreBlitCallback = void (*)();
void SetPreBlitCallback(PreBlitCallback callback);

// The GLX extension entry points; tests put fakes in their place (null: look up again).
using CreateContextAttribsFunc = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalFunc = int (*)(int);
void OverrideGLXEntryPoints(CreateContextAttribsFunc createContext, SwapIntervalFunc swapInterval);
// The anti-aliasing sample count of the current quality level (0 before quality settings exist).
int GetQualityAntiAliasing();

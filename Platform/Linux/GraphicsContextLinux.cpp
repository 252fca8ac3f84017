/*
 * Keeps the process-wide GLX state: the display and window, the chosen frame-buffer configuration,
 * and the master and main context records. ChooseGLXFBConfig has to succeed before a context is
 * made, because CreateGLXContext uses the configuration it stored. CreateMasterGraphicsContext
 * then makes the record whose objects later contexts can share, and SetMainGraphicsContext names
 * the one that ContextGLES binds and presents. The main pointer may equal the master pointer, so
 * the destroy functions compare the two before they free a record.
 */
#include "Platform/Linux/GraphicsContextLinux.h"

#include <GL/glxext.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
// Borrowed: nothing here opens or closes the connection. The configuration and extension queries
// that depend on it report 0 or false while it is null.
Display* s_GLXDisplay = nullptr;
Window s_GLXWindow = 0;
// Written by ChooseGLXFBConfig and used for each context made afterwards, the shared ones
// included.
GLXFBConfig s_ChosenConfig = nullptr;
bool s_ChosenStereo = false;
int s_CurrentFSAA = 0;
bool s_BatchMode = false;
// Starts at the highest level in the table, so GetRequestedDeviceLevel has an answer before a
// context exists; afterwards it holds the level that was really reached.
int s_LastCreatedLevel = kGfxLevelCore45;
int s_MasterLevel = 0;
// The record is freed by CleanupMasterContext or DestroyContextGL, and s_Main may point to the
// same one.
GraphicsContextGL* s_Master = nullptr;
GraphicsContextGL* s_Main = nullptr;
PreBlitCallback s_PreBlit = nullptr;

CreateContextAttribsFunc s_CreateContextAttribs = nullptr;
SwapIntervalFunc s_SwapInterval = nullptr;
bool s_CreateContextOverridden = false;
bool s_SwapIntervalOverridden = false;

struct CoreVersion
{
    int major, minor, profileMask;
};
// Indexed by level - kGfxLevelCore32, so the rows must keep the order of the level constants:
// index 0 is 3.2, index 2 is 4.0, index 7 is 4.5.
const CoreVersion kCoreVersions[] = {{3, 2, 1}, {3, 3, 1}, {4, 0, 1}, {4, 1, 1},
                                     {4, 2, 1}, {4, 3, 1}, {4, 4, 1}, {4, 5, 1}};

// Looked up on first use and cached. A failed lookup leaves null, so the next call tries again;
// GetSwapInterval works the same way.
CreateContextAttribsFunc GetCreateContextAttribs()
{
    if (s_CreateContextAttribs == nullptr && !s_CreateContextOverridden)
        s_CreateContextAttribs = reinterpret_cast<CreateContextAttribsFunc>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    return s_CreateContextAttribs;
}

SwapIntervalFunc GetSwapInterval()
{
    if (s_SwapInterval == nullptr && !s_SwapIntervalOverridden)
        s_SwapInterval = reinterpret_cast<SwapIntervalFunc>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")));
    return s_SwapInterval;
}

bool IsGLRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

FBConfigInfo ReadFBConfig(Display* display, GLXFBConfig config)
{
    FBConfigInfo info;
    const auto get = [display, config](int attribute)
    {
        // Stays 0 when GLX cannot answer for an attribute, so such an entry reads as absent.
        int value = 0;
        glXGetFBConfigAttrib(display, config, attribute, &value);
        return value;
    };
    info.id = get(GLX_FBCONFIG_ID);
    info.bufferSize = get(GLX_BUFFER_SIZE);
    info.doubleBuffer = get(GLX_DOUBLEBUFFER);
    info.red = get(GLX_RED_SIZE);
    info.green = get(GLX_GREEN_SIZE);
    info.blue = get(GLX_BLUE_SIZE);
    info.alpha = get(GLX_ALPHA_SIZE);
    info.depth = get(GLX_DEPTH_SIZE);
    info.stencil = get(GLX_STENCIL_SIZE);
    info.samples = get(GLX_SAMPLES_ARB);
    info.sampleBuffers = get(GLX_SAMPLE_BUFFERS_ARB);
    info.stereo = get(GLX_STEREO);
    info.caveat = get(GLX_CONFIG_CAVEAT);
    return info;
}

#if defined(__SANITIZE_ADDRESS__)
// The leak checker of the address-sanitizer build runs at exit, after the display was closed, and
// closing it unloads the GL driver's module: what the driver still held was then reported from an
// unknown module, which no suppression can name, and the windowed player could not be checked for
// leaks at all. There the driver's modules (those under a dri folder) stay loaded to the end, so the
// checker sees the driver's globals and names its frames. Done once, once GLX has loaded them.
void KeepGraphicsDriverLoaded()
{
    static bool s_Kept = false;
    if (s_Kept)
        return;
    s_Kept = true;
    // The names are copied because they are used after the walk. RTLD_NOLOAD makes dlopen find
    // only modules that are already loaded, and RTLD_NODELETE then marks them as never to be
    // unloaded.
    std::vector<std::string> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            if (info->dlpi_name != nullptr && strstr(info->dlpi_name, "/dri/") != nullptr)
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            // Zero lets the walk go on to the next module; another value would end it.
            return 0;
        },
        &modules);
    // Opened outside the walk, which holds the loader's lock; the handles are never closed.
    for (const std::string& module : modules)
        dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void KeepGraphicsDriverLoaded()
{
}
#endif

bool WantsStereo()
{
    // The VR device interface has no stereoscopic back-buffer query yet; the command line asks.
    return HasARGV("enable-stereoscopic3d");
}
} // namespace

// Returns an index into configs, or -1 for an empty list. Entry 0 is the starting choice and
// remains when no later entry betters it. Works on plain values without a display, so it can be
// run on made-up lists.
int SelectFBConfig(const std::vector<FBConfigInfo>& configs, int requestedSamples, bool supportsMultisample)
{
    if (configs.empty())
        return -1;
    size_t best = 0;
    for (size_t i = 1; i < configs.size(); ++i)
    {
        const FBConfigInfo& candidate = configs[i];
        const FBConfigInfo& current = configs[best];
        // Slow configurations never replace the current choice, whatever else they offer.
        if (candidate.caveat == GLX_SLOW_CONFIG)
            continue;
        // A request of 0 or 1 means no multisampling, so configurations with sample buffers are
        // passed over.
        if (requestedSamples < 2 && candidate.sampleBuffers != 0)
            continue;
        // The first test that holds replaces the choice: depth while below 24, then stencil while
        // below 8, then double buffering, then samples up to the request. For a request of 4 and
        // entries equal but for samples 0, 2, 8, 4, the 2 beats the 0, the 8 exceeds the request
        // and the 4 beats the 2, so index 3 is returned.
        if (current.depth < 24 && current.depth < candidate.depth)
            best = i;
        else if (current.stencil < 8 && current.stencil < candidate.stencil)
            best = i;
        else if (!current.doubleBuffer && candidate.doubleBuffer)
            best = i;
        else if (requestedSamples >= 1 && supportsMultisample && candidate.samples <= requestedSamples &&
                 candidate.samples > current.samples)
            best = i;
    }
    return int(best);
}

void LogFBConfig(const FBConfigInfo& config)
{
    printf_console("\nSelecting FBConfig\n");
    const struct
    {
        const char* name;
        int value;
    } lines[] = {{"GLX_FBCONFIG_ID", config.id},
                 {"GLX_BUFFER_SIZE", config.bufferSize},
                 {"GLX_DOUBLEBUFFER", config.doubleBuffer},
                 {"GLX_RED_SIZE", config.red},
                 {"GLX_GREEN_SIZE", config.green},
                 {"GLX_BLUE_SIZE", config.blue},
                 {"GLX_ALPHA_SIZE", config.alpha},
                 {"GLX_DEPTH_SIZE", config.depth},
                 {"GLX_STENCIL_SIZE", config.stencil},
                 {"GLX_SAMPLES_ARB", config.samples},
                 {"GLX_SAMPLE_BUFFERS_ARB", config.sampleBuffers},
                 {"GLX_STEREO", config.stereo}};
    for (const auto& line : lines)
        printf_console("%s=%d\n", line.name, line.value);
    // The caveat is printed by name; a value outside the three known ones leaves only the label.
    printf_console("GLX_CONFIG_CAVEAT=");
    if (config.caveat == GLX_SLOW_CONFIG)
        printf_console("SLOW\n");
    else if (config.caveat == GLX_NON_CONFORMANT_CONFIG)
        printf_console("NON-CONFORMANT\n");
    else if (config.caveat == GLX_NONE)
        printf_console("NONE\n");
    printf_console("\n");
}

// Stores the chosen configuration for later contexts and returns its visual, which the caller
// frees with XFree. inOutSamples brings the wanted sample count and takes back the one obtained,
// or 0 without multisample support; null counts as a request for 0. The failure returns before the
// choice leave the stored configuration and the caller's count as they were.
XVisualInfo* ChooseGLXFBConfig(Display* display, int* inOutSamples)
{
    bool stereo = WantsStereo();
    // Sample counts are left open so that plain and multisampled configurations both come back,
    // and SelectFBConfig decides between them. Depth and stencil are not asked for here either;
    // that function weighs them.
    int attributes[] = {GLX_DRAWABLE_TYPE,
                        GLX_WINDOW_BIT,
                        GLX_RENDER_TYPE,
                        GLX_RGBA_BIT,
                        GLX_X_RENDERABLE,
                        True,
                        GLX_X_VISUAL_TYPE,
                        GLX_TRUE_COLOR,
                        GLX_RED_SIZE,
                        8,
                        GLX_GREEN_SIZE,
                        8,
                        GLX_BLUE_SIZE,
                        8,
                        GLX_ALPHA_SIZE,
                        8,
                        GLX_SAMPLE_BUFFERS_ARB,
                        int(GLX_DONT_CARE),
                        GLX_SAMPLES_ARB,
                        int(GLX_DONT_CARE),
                        GLX_DOUBLEBUFFER,
                        True,
                        GLX_STEREO,
                        stereo ? True : False,
                        None};
    int major = 0, minor = 0;
    // The frame-buffer configuration calls below arrived with GLX 1.3. A null display takes the
    // same way out.
    if (display == nullptr || !glXQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 3))
    {
        printf_console("GLX version is <1.3\n");
        return nullptr;
    }
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs == nullptr && stereo)
    {
        printf_console("Suitable stereoscopic framebuffer config not found, falling back to non-stereoscopic\n");
        // Index 23 is the value after GLX_STEREO; a pair added before it in the list moves this
        // index by two.
        attributes[23] = False;
        stereo = false;
        configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    }
    // Placed after the configuration queries, by which time GLX has loaded the driver, and before
    // the failure returns, so that it runs on those paths too.
    KeepGraphicsDriverLoaded();
    if (configs == nullptr)
    {
        printf_console("No matching FBConfig found\n");
        return nullptr;
    }
    if (count <= 0)
    {
        XFree(configs);
        printf_console("No valid fbconfig found\n");
        return nullptr;
    }
    s_ChosenStereo = stereo;

    std::vector<FBConfigInfo> infos;
    infos.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        infos.push_back(ReadFBConfig(display, configs[i]));
    const bool multisample = GetGraphicsCaps().hasMultiSample;
    const int requested = inOutSamples != nullptr ? *inOutSamples : 0;
    // The list has at least one entry here, so the result is never -1 and can be used as an index.
    const int best = SelectFBConfig(infos, requested, multisample);
    LogFBConfig(infos[size_t(best)]);
    if (inOutSamples != nullptr)
        *inOutSamples = multisample ? infos[size_t(best)].samples : 0;
    s_ChosenConfig = configs[best];
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, s_ChosenConfig);
    // The configuration handles stay valid after the list is freed.
    XFree(configs);
    return visual;
}

bool IsChosenFBConfigStereo()
{
    return s_ChosenStereo;
}

// Tries the given level and then each lower core level until the driver accepts one. Where a
// driver stops at 4.3, a request for 4.5 fails twice and succeeds on the third try. A level below
// kGfxLevelCore32 never enters the loop and gives null. A null shareContext makes a context that
// shares nothing.
GLXContext CreateGLXContext(int level, Display* display, GLXContext shareContext)
{
    const CreateContextAttribsFunc create = GetCreateContextAttribs();
    if (create == nullptr)
        return nullptr;
    for (; level >= kGfxLevelCore32; --level)
    {
        // The table ends at kGfxLevelCore45, so higher levels are stepped down without a lookup
        // past its end.
        if (level > kGfxLevelCore45)
            continue;
        const CoreVersion& version = kCoreVersions[level - kGfxLevelCore32];
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  version.major,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  version.minor,
                                  GLX_CONTEXT_FLAGS_ARB,
                                  GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  version.profileMask,
                                  None};
        GLXContext context = create(display, s_ChosenConfig, shareContext, True, attributes);
        if (context != nullptr)
        {
            // May be lower than the level asked for; CreateMasterGraphicsContext takes the
            // master's level from here.
            s_LastCreatedLevel = level;
            return context;
        }
    }
    return nullptr;
}

// Returns a handle to a new record that holds the context; DestroyContextGL releases both. The
// handle is null in batch mode or when no level could be created. If sharing is asked for while
// there is no master, the context stands alone. The window is only stored, not owned.
GraphicsContextHandle CreateGraphicsContext(int level, Display* display, Window window, bool shareWithMaster)
{
    if (s_BatchMode)
        return GraphicsContextHandle();
    GfxDeviceOwnershipScope ownership;
    GLXContext share = shareWithMaster && s_Master != nullptr ? s_Master->context : nullptr;
    GLXContext context = CreateGLXContext(level, display, share);
    if (context == nullptr)
        return GraphicsContextHandle();
    GraphicsContextGL* record = TAVLO_NEW(GraphicsContextGL, kMemGfxDevice);
    record->display = display;
    record->drawable = window;
    record->context = context;
    record->reserved = 0;
    const GraphicsContextHandle handle(record);
    SetupDefaultContextState(handle, true, GetQualityAntiAliasing());
    return handle;
}

// The master shares with no other context. On failure the previous master pointer and level stay
// unchanged. The main context is not set here; until it is, ContextGLES::Acquire falls back to the
// master.
void CreateMasterGraphicsContext(int level, Display* display, Window window)
{
    if (s_BatchMode)
        return;
    const bool previousBatch = s_BatchMode;
    GraphicsContextHandle record = CreateGraphicsContext(level, display, window, false);
    s_BatchMode = previousBatch;
    if (!record.IsValid())
        return;
    SetMasterContextLevel(s_LastCreatedLevel);
    AssignMasterGraphicsContextGL(GetGraphicsContextGL(record));
}

// Works on the context that is current on the calling thread; the handle is not used. With none
// current, only the wait for GL is carried out.
void SetupDefaultContextState(GraphicsContextHandle, bool, int samples)
{
    Display* display = s_GLXDisplay;
    const GLXDrawable drawable = glXGetCurrentDrawable();
    const GLXContext current = glXGetCurrentContext();
    // The call goes through gGL, which needs both loaded entry points and a current context.
    if (GetGraphicsCaps().hasMultiSample && IsGfxDevice() && gGL.IsLoaded() && current != nullptr)
        gGL.EnableMultisample(samples != 0);
    glXWaitGL();
    if (IsGfxDevice() && current != nullptr)
    {
        const float black[4] = {0, 0, 0, 1};
        GetGfxDevice().Clear(1 | 2 | 4, black, 1.0f, 0);
    }
    // Binds the drawable and context noted at the start once more, so that they are current on
    // return even if the clear switched to others.
    if (display != nullptr && current != nullptr)
        glXMakeCurrent(display, drawable, current);
}

// The handle only decides whether anything is done: GLX applies the interval to the current
// context, so the intended one must be current already.
void SetSyncToVBL(GraphicsContextHandle context, int count)
{
    if (!context.IsValid())
        return;
    GfxDeviceOwnershipScope ownership;
    const SwapIntervalFunc swapInterval = GetSwapInterval();
    if (swapInterval == nullptr)
        return;
    // With a limit of 4, a count of 6 becomes 4 and a count of 1 stays 1.
    swapInterval(std::min(count, GetGraphicsCaps().maxVSyncInterval));
}

void SetGraphicsBatchMode(bool batchMode)
{
    s_BatchMode = batchMode;
}

// Gives 0 until both a configuration has been chosen and the display has been set.
int GetFBConfigSampleBuffers()
{
    if (s_ChosenConfig == nullptr || s_GLXDisplay == nullptr)
        return 0;
    int value = 0;
    glXGetFBConfigAttrib(s_GLXDisplay, s_ChosenConfig, GLX_SAMPLE_BUFFERS_ARB, &value);
    return value;
}

void SetCurrentFSAALevel(int level)
{
    s_CurrentFSAA = level;
}

int GetCurrentFSAALevel()
{
    return s_CurrentFSAA;
}

void SetGLXDisplay(Display* display)
{
    s_GLXDisplay = display;
}

Display* GetGLXDisplay()
{
    return s_GLXDisplay;
}

void SetGLXWindow(Window window)
{
    s_GLXWindow = window;
}

Window GetGLXWindow()
{
    return s_GLXWindow;
}

// Without a display or a list the text is empty and a named extension is reported as missing. The
// whole list is logged on each call, so InitCapsLinux, which asks for two GLX extensions, logs it
// twice.
bool QueryGLXExtension(const char* name)
{
    const char* extensions = s_GLXDisplay != nullptr ? glXQueryExtensionsString(s_GLXDisplay, 0) : nullptr;
    if (extensions == nullptr)
        extensions = "";
    printf_console("GLX Extensions: %s\n", extensions);
    return strstr(extensions, name) != nullptr;
}

void SetPreBlitCallback(PreBlitCallback callback)
{
    s_PreBlit = callback;
}

// Null drops both the override and the cached pointer, so the next use looks up the driver's
// function again.
void OverrideGLXEntryPoints(CreateContextAttribsFunc createContext, SwapIntervalFunc swapInterval)
{
    s_CreateContextAttribs = createContext;
    s_CreateContextOverridden = createContext != nullptr;
    s_SwapInterval = swapInterval;
    s_SwapIntervalOverridden = swapInterval != nullptr;
}

// --- Context handles ----------------------------------------------------------------------------

void SetMasterContextLevel(int level)
{
    s_MasterLevel = level;
}

int GetMasterContextLevel()
{
    return s_MasterLevel;
}

// A forced level of 0 means that none is forced.
int GetRequestedDeviceLevel()
{
    return g_ForcedGLLevel != 0 ? g_ForcedGLLevel : s_LastCreatedLevel;
}

GraphicsContextHandle GetMainGraphicsContext()
{
    return GraphicsContextHandle(s_Main);
}

void SetMainGraphicsContext(GraphicsContextHandle handle)
{
    s_Main = GetGraphicsContextGL(handle);
}

void MakeMasterGLContext(int)
{
    // The shell makes the master from its window before the device starts.
}

// MakeMasterGLContext does nothing on this platform, so the handle is null until a master has been
// assigned; callers have to check it.
GraphicsContextHandle GetMasterGraphicsContext()
{
    if (s_Master == nullptr)
        MakeMasterGLContext(GetRequestedDeviceLevel());
    return GraphicsContextHandle(s_Master);
}

bool IsMasterGraphicsContextValid()
{
    return s_Master != nullptr;
}

// Only replaces the pointer. A master that is already there is not released, so it must be cleaned
// up before another is assigned.
void AssignMasterGraphicsContextGL(GraphicsContextGL* context)
{
    s_Master = context;
}

// Binds the context to the calling thread. GLX refuses this while the context is current on
// another thread, which is why ContextGLES::Release unbinds first.
bool ActivateGraphicsContextGL(GraphicsContextGL* context, int)
{
    if (context == nullptr)
        return false;
    if (!glXMakeCurrent(context->display, context->drawable, context->context))
    {
        printf_console("GLContext: failed to activate %p\n", static_cast<void*>(context->context));
        return false;
    }
    return true;
}

// Binds the context and, unless skipDeviceNotify is set, tells a GL device which context is
// active. On the main thread the device's thread ownership is held around the binding; on other
// threads the binding is direct and the real device is told instead.
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipDeviceNotify, int flags)
{
    bool activated = false;
    const bool mainThread = Thread::CurrentThreadIsMainThread();
    if (mainThread && IsGfxDevice())
    {
        GetGfxDevice().AcquireThreadOwnership();
        activated = ActivateGraphicsContextGL(GetGraphicsContextGL(handle), flags);
        GetGfxDevice().ReleaseThreadOwnership();
    }
    else
        activated = ActivateGraphicsContextGL(GetGraphicsContextGL(handle), flags);
    if (skipDeviceNotify || !IsGfxDevice())
        return activated;
    GfxDevice& device = mainThread ? GetGfxDevice() : GetRealGfxDevice();
    // Devices of other renderers are not told about GL contexts.
    if (IsGLRenderer(device.GetRenderer()))
        device.SetActiveContext(handle.object);
    return activated;
}

bool ActivateMasterContextGL()
{
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (!master.IsValid())
    {
        // Callers must learn that nothing was made current, or they draw into no context.
        AssertString("!ctx.IsValid()");
        return false;
    }
    ActivateGraphicsContext(master, false, 0);
    return true;
}

// Unlike Acquire, this does not fall back to the master when no main context is set.
bool ActivateMainContextGL()
{
    if (s_Main == nullptr)
        return false;
    return ActivateGraphicsContext(GraphicsContextHandle(s_Main), false, 0);
}

// Destroys the GLX context, frees its record and resets the caller's handle. Other copies of the
// handle are not reset and must not be used afterwards. A null handle does nothing.
void DestroyContextGL(GraphicsContextHandle& handle, bool)
{
    GraphicsContextGL* record = GetGraphicsContextGL(handle);
    const bool isMaster = record != nullptr && handle == GetMasterGraphicsContext();
    if (isMaster)
        AssertString("GetMasterGraphicsContext () == contextHandle");
    if (record == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    // Rendering falls back to the master when the main context goes. If the record is the master
    // itself, this changes nothing and the block below clears both pointers.
    if (record == s_Main)
        s_Main = s_Master;
    // The master handle must not outlive its record: later activations and the final clean-up
    // would use freed memory.
    if (isMaster)
    {
        if (s_Main == record)
            s_Main = nullptr;
        s_Master = nullptr;
    }
    // GLX puts off the destruction of a context that is still current, so it is unbound first.
    if (glXGetCurrentContext() == record->context)
        glXMakeCurrent(record->display, None, nullptr);
    glXDestroyContext(record->display, record->context);
    TAVLO_DELETE(record, kMemGfxDevice);
    handle.Reset();
}

// Destroys a main context that is separate from the master and makes the master the main one. When
// both are the same record, nothing is destroyed.
void DestroyMainContextGL()
{
    GfxDeviceOwnershipScope ownership;
    if (s_Main != s_Master)
    {
        if (s_Main != nullptr)
        {
            // All work of the old context completes before it is destroyed.
            if (IsGfxDevice() && IsGLRenderer(GetGfxDevice().GetRenderer()))
                gGL.Submit(kGLSubmitFinish);
            // Switching to the master comes after the finish, which must reach the old context
            // while that is still current.
            ActivateGraphicsContext(GraphicsContextHandle(s_Master), false, 2);
        }
        GraphicsContextHandle main(s_Main);
        if (main.IsValid())
            DestroyContextGL(main);
    }
    // Also covers the case where no main context was set, in which nothing was destroyed above.
    s_Main = s_Master;
}

// A second call does nothing, as the pointer is cleared at the end. A separate main context is
// left alone; only a main pointer to this same record is cleared, since it would dangle.
void CleanupMasterContext()
{
    GfxDeviceOwnershipScope ownership;
    if (s_Master == nullptr)
        return;
    if (s_Main == s_Master)
        s_Main = nullptr;
    glXMakeCurrent(s_Master->display, None, nullptr);
    glXDestroyContext(s_Master->display, s_Master->context);
    TAVLO_DELETE(s_Master, kMemGfxDevice);
    s_Master = nullptr;
}

// Meant to run while the connection is still open, since destroying a context uses it. Covers the
// main and master contexts only, not those of other records.
void DestroyGraphicsContextsOfDisplay(Display* display)
{
    if (display == nullptr)
        return;
    // Both answers are taken before anything is destroyed, because DestroyMainContextGL changes
    // s_Main.
    const bool mainHere = s_Main != nullptr && s_Main != s_Master && s_Main->display == display;
    const bool masterHere = s_Master != nullptr && s_Master->display == display;
    // The main context goes before the master, even if it is on another display, because its
    // destruction switches to the master.
    if (mainHere || masterHere)
        DestroyMainContextGL();
    if (masterHere)
        CleanupMasterContext();
}

// A snapshot by value that owns nothing; its display is the stored one, not asked from GLX.
GraphicsContextGL GetCurrentGraphicsContext()
{
    return GraphicsContextGL{s_GLXDisplay, glXGetCurrentDrawable(), glXGetCurrentContext(), 0};
}

// A null handle neither swaps nor advances the frame.
void PresentContextGL(GraphicsContextHandle handle)
{
    GfxDeviceOwnershipScope ownership;
    const GraphicsContextGL* record = GetGraphicsContextGL(handle);
    if (record == nullptr)
        return;
    // Runs before the swap, so what it draws into the back buffer still belongs to this frame.
    if (s_PreBlit != nullptr)
        s_PreBlit();
    glXSwapBuffers(record->display, record->drawable);
    GfxDeviceAdvanceFrameGLES();
}

namespace gl
{
// Having no context gives a fixed marker instead of 0. GetContextHandle uses the same marker, so
// the two results compare equal when neither has a context.
uint64_t GetCurrentContext()
{
    GLXContext context = glXGetCurrentContext();
    return context != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(context)) : 0xdeaddeaddeaddeadull;
}

uint64_t GetContextHandle(const GraphicsContextGL* context)
{
    return context != nullptr && context->context != nullptr
               ? uint64_t(reinterpret_cast<uintptr_t>(context->context))
               : 0xdeaddeaddeaddeadull;
}
} // namespace gl

namespace gles
{
// GLX has one lookup for core and extension functions, so both variants do the same. A non-null
// result does not prove that the driver supports the function.
void* GetProcAddress(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

void* GetProcAddress_core(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}
} // namespace gles

// --- The GL device's platform context -----------------------------------------------------------

namespace ContextGLES
{
// Nothing to make here: the master exists before the device starts, and IsValid reports whether it
// does.
bool Create(int)
{
    return true;
}

bool IsValid()
{
    return IsMasterGraphicsContextValid();
}

void Destroy()
{
    CleanupMasterContext();
}

// Reports the context as not lost and the state as handled, whatever happened.
bool HandleInvalidState(bool* lost)
{
    if (lost != nullptr)
        *lost = false;
    return true;
}

// In threaded mode, binds the rendering context to the calling thread; Release must have unbound
// it on the thread that had it. In other modes nothing is bound and the result is true.
bool Acquire()
{
    if (GetGfxThreadingMode() != kGfxThreadingModeThreaded)
        return true;
    // Until the window's context is made the main one, the device renders with the master.
    const GraphicsContextGL* main = s_Main != nullptr ? s_Main : s_Master;
    if (main == nullptr || main->display == nullptr || main->context == nullptr)
        return false;
    return glXMakeCurrent(main->display, main->drawable, main->context) != 0;
}

void Release()
{
    if (GetGfxThreadingMode() != kGfxThreadingModeThreaded || glXGetCurrentContext() == nullptr)
        return;
    // A context still current here could not be made current on the thread that takes over.
    Display* display = glXGetCurrentDisplay();
    // The current display is preferred because the context may belong to a connection other than
    // the stored one.
    glXMakeCurrent(display != nullptr ? display : s_GLXDisplay, None, nullptr);
}

// Without a main context the handle is null and nothing is presented.
void Present()
{
    PresentContextGL(GetMainGraphicsContext());
}
} // namespace ContextGLES

int GetQualityAntiAliasing()
{
    // Before the quality settings load no level asks for multisampling.
    const QualitySetting* level = GetQualityLevelPtr(-1);
    return level != nullptr ? level->antiAliasing : 0;
}

// The caller owns the returned device; null means that Init failed and the device was already
// deleted.
GfxDevice* CreateGLESGfxDevice(int renderer)
{
    int level = 0;
    if (renderer == kGfxRendererOpenGLES20)
        level = kGfxLevelES2;
    else if (renderer == kGfxRendererOpenGLES3x)
        level = kGfxLevelES31AEP;
    else if (renderer == kGfxRendererOpenGLCore)
        level = kGfxLevelCore45;
    // A forced level replaces the one derived from the renderer, including the 0 left by a
    // renderer not listed above.
    if (g_ForcedGLLevel != 0)
        level = g_ForcedGLLevel;
    GfxDeviceGLES* device = TAVLO_NEW(GfxDeviceGLES, kMemGfxDevice);
    if (!device->Init(level))
    {
        TAVLO_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

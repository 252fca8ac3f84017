/*
 * Creates, activates, presents and destroys the CGL contexts of the OpenGL device. One master
 * context is made on first need, and the others are created sharing its objects, so it has to
 * exist before them and is destroyed after the main one. s_Master, s_Main and s_SelectedDisplay
 * are plain statics without a lock. Creation goes from pixel attributes to a pixel format to a
 * context, and the format is released on each way out. The ContextGLES functions at the end put
 * the device's generic context calls on top of the main context.
 */
#include "Platform/MacOS/Shell/GraphicsContextOSX.h"

#include <algorithm>

#include "Platform/MacOS/Shell/MarrowynPlayer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"

namespace macgl
{
namespace
{
// Owned here: allocated by MakeMasterGLContext and deleted by CleanupGraphicsContextsOSX.
GraphicsContextOSX* s_Master = nullptr;
// Null means that no main context was set, and GetMainGraphicsContext then answers with the
// master.
GraphicsContextOSX* s_Main = nullptr;
// Zero stands for no selection; the platform's main display is used then.
std::uint32_t s_SelectedDisplay = 0;

MacCGL* CGL()
{
    MacPlatform* platform = GetMacPlatform();
    return platform != nullptr ? platform->GetCGL() : nullptr;
}

void LogCGLError(MacCGL& cgl, const char* message, int error)
{
    ErrorString(message);
    const char* text = cgl.GetErrorString(error);
    printf_console("%s\n", text != nullptr ? text : "");
}

int QualityAntiAliasing()
{
    const QualitySetting* level = GetQualityLevelPtr(-1);
    return level != nullptr ? level->antiAliasing : 0;
}

// The context is made current for the change and the previous one is put back, so creating a
// context does not disturb what the thread was drawing to.
void SetSwapIntervalZero(MacCGL& cgl, MacCGL::Object context)
{
    const MacCGL::Object previous = cgl.GetCurrentContext();
    cgl.SetCurrentContext(context);
    cgl.SetSwapInterval(context, 0);
    cgl.SetCurrentContext(previous);
}
} // namespace

// Writes a zero-terminated list and returns its length with the terminator counted. The array must
// have room for 18 entries, the count with every option on. 32-bit color, 24-bit depth and 8-bit
// stencil with double buffering, no mask, no samples and no reference device take 11.
int GeneratePixelAttributes(int colorBits, int depthBits, int stencilBits, std::uint32_t* attributes, int,
                            bool doubleBuffer, bool useDisplayMask, int samples)
{
    int count = 0;
    const auto add = [&](std::uint32_t value) { attributes[count++] = value; };
    add(kAttrOpenGLProfile);
    add(kProfileVersion3_2Core);
    if (useDisplayMask)
    {
        MacPlatform* platform = GetMacPlatform();
        MacCGL* cgl = CGL();
        const std::uint32_t display =
            s_SelectedDisplay != 0 ? s_SelectedDisplay : (platform != nullptr ? platform->GetMainDisplayID() : 0);
        add(kAttrDisplayMask);
        add(cgl != nullptr ? cgl->DisplayIDToOpenGLDisplayMask(display) : 0);
    }
    add(kAttrColorSize);
    add(std::uint32_t(colorBits));
    if (depthBits != 0)
    {
        add(kAttrDepthSize);
        add(std::uint32_t(depthBits));
    }
    if (stencilBits != 0)
    {
        add(kAttrStencilSize);
        add(std::uint32_t(stencilBits));
    }
    if (doubleBuffer)
        add(kAttrDoubleBuffer);
    // Either the renderer is pinned to the generic float one or offline renderers are allowed; the
    // two are not combined.
    if (g_ForceGLRefDevice)
    {
        add(kAttrRendererID);
        add(kRendererGenericFloatID);
    }
    else
        add(kAttrAllowOfflineRenderers);
    // Both attributes are needed: one sample buffer, then the number of samples in it.
    if (samples != 0)
    {
        add(kAttrSampleBuffers);
        add(1);
        add(kAttrSamples);
        add(std::uint32_t(samples));
    }
    add(0);
    return count;
}

// A failure is told by a returned record whose context is 0. The displayMask argument works as a
// switch: any nonzero value adds a mask, which GeneratePixelAttributes computes from the selected
// display.
GraphicsContextOSX MakeNewContextGL(int level, int width, int height, int displayMask, bool doubleBuffer,
                                    bool sixteenBitColor, int depthFormat, int* samples)
{
    GraphicsContextOSX record;
    MacCGL* cgl = CGL();
    if (cgl == nullptr)
        return record;
    // The device may be threaded: its resources are touched only while this thread owns it.
    const GfxDeviceOwnershipScope ownership;

    // Sixteen-bit color brings 16-bit depth and overrides depthFormat. Otherwise format 1 gives
    // 16-bit depth, 2 gives 24-bit depth with stencil, and any other value gives neither.
    int colorBits = 32, depthBits = 0, stencilBits = 0;
    if (sixteenBitColor)
    {
        colorBits = 16;
        depthBits = 16;
    }
    else if (depthFormat == 1)
        depthBits = 16;
    else if (depthFormat == 2)
    {
        depthBits = 24;
        stencilBits = 8;
    }
    int granted = 0;
    // Samples is read and written: a negative request is replaced by the quality level's setting,
    // and the caller gets back the count chosen. A null pointer means no multisampling.
    if (samples != nullptr)
    {
        if (*samples < 0)
            *samples = QualityAntiAliasing();
        // The sizes are passed in bytes: 24 depth bits and 8 stencil bits make 4, and 16 depth
        // bits alone make 2.
        const int depthBytes = (depthBits + stencilBits) / 8;
        granted = ScreenManager::ChooseSuitableFSAALevel(width, height, colorBits / 8, 4, depthBytes, *samples);
        *samples = granted;
    }

    std::uint32_t attributes[kMaxPixelAttributes];
    GeneratePixelAttributes(colorBits, depthBits, stencilBits, attributes, level, doubleBuffer, displayMask != 0,
                            granted);
    MacCGL::Object pixelFormat = 0;
    int virtualScreens = 0;
    int error = cgl->ChoosePixelFormat(attributes, pixelFormat, virtualScreens);
    // A missing format counts as a failure even without an error code, as CGL can report success
    // when nothing matches the attributes.
    if (error != 0 || pixelFormat == 0)
    {
        LogCGLError(*cgl, "Unable to create OpenGL context format.", error);
        return record;
    }
    // A context sharing with no master would not see the objects every other context shares; the
    // master's own failure has been logged.
    const GraphicsContextOSX* master = GetMasterGraphicsContext();
    if (master == nullptr)
    {
        cgl->DestroyPixelFormat(pixelFormat);
        return record;
    }
    MacCGL::Object context = 0;
    error = cgl->CreateContext(pixelFormat, master->context, context);
    if (error != 0 || context == 0)
    {
        LogCGLError(*cgl, "Unable to create OpenGL context.", error);
        cgl->DestroyPixelFormat(pixelFormat);
        return record;
    }
    // The format is needed only for creating the context and can be released as soon as that is
    // done.
    cgl->DestroyPixelFormat(pixelFormat);
    record.context = context;
    SetSwapIntervalZero(*cgl, context);
    return record;
}

// Moves the result to the heap so that it can be held by pointer. The caller owns the record,
// which has to be deleted with the same memory label; a failure gives null, not a record with
// context 0.
GraphicsContextOSX* MakeNewContext(int level, int width, int height, int displayMask, bool doubleBuffer,
                                   int depthFormat, int* samples)
{
    const GraphicsContextOSX made =
        MakeNewContextGL(level, width, height, displayMask, doubleBuffer, false, depthFormat, samples);
    if (made.context == 0)
        return nullptr;
    GraphicsContextOSX* record = TAVLO_NEW(GraphicsContextOSX, kMemGfxDevice);
    *record = made;
    return record;
}

// Does nothing when a master exists, since replacing it would cut new contexts off from the
// objects already shared.
void MakeMasterGLContext(int)
{
    MacCGL* cgl = CGL();
    if (cgl == nullptr || s_Master != nullptr)
        return;
    // Without the reference device, the entry after the offline-renderer attribute is 0 and ends
    // the list there. With it, that place holds the renderer's ID and the last 0 ends the list.
    const std::uint32_t attributes[] = {kAttrOpenGLProfile,
                                        kProfileVersion3_2Core,
                                        kAttrColorSize,
                                        8,
                                        kAttrDepthSize,
                                        24,
                                        kAttrDoubleBuffer,
                                        g_ForceGLRefDevice ? std::uint32_t(kAttrRendererID)
                                                           : std::uint32_t(kAttrAllowOfflineRenderers),
                                        g_ForceGLRefDevice ? std::uint32_t(kRendererGenericFloatID) : 0u,
                                        0};
    MacCGL::Object pixelFormat = 0;
    int virtualScreens = 0;
    int error = cgl->ChoosePixelFormat(attributes, pixelFormat, virtualScreens);
    if (error != 0 || pixelFormat == 0)
    {
        LogCGLError(*cgl, "Unable to create OpenGL context format.", error);
        return;
    }
    MacCGL::Object context = 0;
    // The share argument is 0 because the master is the root of the sharing.
    error = cgl->CreateContext(pixelFormat, 0, context);
    if (error != 0 || context == 0)
    {
        LogCGLError(*cgl, "Unable to create OpenGL context.", error);
        cgl->DestroyPixelFormat(pixelFormat);
        return;
    }
    // A format that cannot be released fails the whole creation, so the new context is destroyed
    // too and s_Master stays null.
    error = cgl->DestroyPixelFormat(pixelFormat);
    if (error != 0)
    {
        LogCGLError(*cgl, "Failed to destroy pixel format.", error);
        cgl->DestroyContext(context);
        return;
    }
    s_Master = TAVLO_NEW(GraphicsContextOSX, kMemGfxDevice);
    s_Master->context = context;
}

// Creates the master on first use. After a failure the result is null, and the next call tries
// again.
GraphicsContextOSX* GetMasterGraphicsContext()
{
    if (s_Master == nullptr)
        MakeMasterGLContext(0);
    return s_Master;
}

bool IsMasterGraphicsContextValid()
{
    return s_Master != nullptr;
}

// Empties the record but does not delete it. Pending commands are flushed and the context is
// detached before it is destroyed.
void CleanupMasterContextOSX(GraphicsContextOSX* context)
{
    MacCGL* cgl = CGL();
    if (cgl == nullptr || context == nullptr || context->context == 0)
        return;
    cgl->Flush();
    cgl->SetCurrentContext(0);
    const int error = cgl->DestroyContext(context->context);
    if (error != 0)
    {
        const char* text = cgl->GetErrorString(error);
        printf_console("CGLDestroyContext failed: %s!\n", text != nullptr ? text : "");
    }
    // Cleared even when the system refused, so a second call returns early.
    context->context = 0;
}

void SetMainGraphicsContext(GraphicsContextOSX* context)
{
    s_Main = context;
}

// Does not create anything, so the result is null while neither context exists.
GraphicsContextOSX* GetMainGraphicsContext()
{
    return s_Main != nullptr ? s_Main : s_Master;
}

// A null context detaches the current one, and that also counts as success.
bool ActivateGraphicsContextGL(GraphicsContextOSX* context)
{
    MacCGL* cgl = CGL();
    if (cgl == nullptr)
        return false;
    return cgl->SetCurrentContext(context != nullptr ? context->context : 0) == 0;
}

// Takes the pointer by reference and leaves it null, so the caller keeps no dangling record.
void DestroyContextGL(GraphicsContextOSX*& context)
{
    if (context == nullptr)
        return;
    if (context == s_Master)
    {
        // The master lives until quit; CleanupGraphicsContextsOSX takes it.
        context = nullptr;
        return;
    }
    MacCGL* cgl = CGL();
    if (cgl != nullptr && context->context != 0)
    {
        // Detached first if current; another context that is current stays so.
        if (cgl->GetCurrentContext() == context->context)
            cgl->SetCurrentContext(0);
        const int error = cgl->DestroyContext(context->context);
        if (error != 0)
        {
            const char* text = cgl->GetErrorString(error);
            printf_console("CGLDestroyContext failed: %s!\n", text != nullptr ? text : "");
        }
    }
    // Must be cleared before the record is deleted, or GetMainGraphicsContext would return freed
    // memory. From here on it falls back to the master.
    if (s_Main == context)
        s_Main = nullptr;
    TAVLO_DELETE(context, kMemGfxDevice);
    context = nullptr;
}

namespace
{
PreBlitCallback s_PreBlit = nullptr;
}

void SetPreBlitCallback(PreBlitCallback callback)
{
    s_PreBlit = callback;
}

// The callback runs before the context is checked, so it is called even when there is nothing to
// present.
void PresentContextGL(GraphicsContextOSX* context)
{
    if (s_PreBlit != nullptr)
        s_PreBlit();
    MacCGL* cgl = CGL();
    if (cgl != nullptr && context != nullptr && context->context != 0)
        cgl->FlushDrawable(context->context);
}

void CleanupGraphicsContextsOSX()
{
    if (s_Main != nullptr && s_Main != s_Master)
    {
        // The copy matters: DestroyContextGL clears s_Main before it deletes through its
        // reference. Given s_Main itself, it would null its own argument and the record would not
        // be deleted.
        GraphicsContextOSX* main = s_Main;
        DestroyContextGL(main);
    }
    // Also covers a main context that is the master, which the branch above leaves alone.
    s_Main = nullptr;
    if (s_Master != nullptr)
    {
        // Called directly, because DestroyContextGL declines to destroy the master.
        CleanupMasterContextOSX(s_Master);
        TAVLO_DELETE(s_Master, kMemGfxDevice);
        s_Master = nullptr;
    }
}

void SetupDefaultContextState(GraphicsContextOSX* context)
{
    MacCGL* cgl = CGL();
    if (cgl != nullptr && context != nullptr && context->context != 0)
        SetSwapIntervalZero(*cgl, context->context);
}

void SetSyncToVBL(GraphicsContextOSX* context, int count)
{
    MacCGL* cgl = CGL();
    if (cgl == nullptr || context == nullptr || context->context == 0)
        return;
    // The device may be threaded: its resources are touched only while this thread owns it.
    const GfxDeviceOwnershipScope ownership;
    // Only the upper end is limited: a count of 4 on a device whose maximum is 2 becomes 2.
    cgl->SetSwapInterval(context->context, std::min(count, GetGraphicsCaps().maxVSyncInterval));
}

void SetDisplayID(std::uint32_t display)
{
    s_SelectedDisplay = display;
}

std::uint32_t GetDisplayID()
{
    return s_SelectedDisplay;
}

void SetGraphicsBatchMode(bool)
{
}

namespace ContextGLES
{
// Makes nothing itself; the master comes into being when it is first asked for.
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
}

// Reports the context as not lost on every call, and a null pointer is accepted.
bool HandleInvalidState(bool* lost)
{
    if (lost != nullptr)
        *lost = false;
    return true;
}

// Binds the main context to the calling thread in threaded mode; in other modes there is nothing
// to hand over. A record with context 0 is refused, since activating it would detach the thread
// and still report success.
bool Acquire()
{
    if (GetGfxThreadingMode() != kGfxThreadingModeThreaded)
        return true;
    GraphicsContextOSX* main = GetMainGraphicsContext();
    return main != nullptr && main->context != 0 && ActivateGraphicsContextGL(main);
}

// The counterpart of Acquire: in threaded mode the calling thread lets go of its context, so that
// another thread can make it current.
void Release()
{
    if (GetGfxThreadingMode() == kGfxThreadingModeThreaded)
        ActivateGraphicsContextGL(nullptr);
}

void Present()
{
    PresentContextGL(GetMainGraphicsContext());
}
} // namespace ContextGLES
} // namespace macgl

/*
 * Runs one secondary display as a window paired with an OpenGL context. Activate builds the
 * context first, then the window, joins the two and fixes the drawable's size; if any step fails,
 * Release takes back whatever was made. m_Window marks the output as active, and Present relies on
 * it before touching m_Context. The selected display and the current context are state shared with
 * the rest of macgl, so Activate puts the selection back and, on success, returns to the main
 * context.
 */
#include "Platform/MacOS/Shell/GfxDisplayGLESOSX.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"

namespace
{
MacCGL* DisplayCGL()
{
    MacPlatform* platform = GetMacPlatform();
    return platform != nullptr ? platform->GetCGL() : nullptr;
}

// The depth format of a display's context: 24-bit depth with 8-bit stencil.
constexpr int kDisplayDepthFormat = 2;
} // namespace

namespace macgl
{
GfxDisplayGLES::~GfxDisplayGLES()
{
    Release();
}

// Copes with a half-finished activation, as each part is checked before it is taken down. The
// fields are cleared afterwards, so the destructor finds nothing left after a failed Activate.
void GfxDisplayGLES::Release()
{
    MacCGL* cgl = DisplayCGL();
    if (m_Context != nullptr)
    {
        if (cgl != nullptr && m_Context->context != 0)
        {
            // Detached first so that the thread is not left with a destroyed context as its
            // current one.
            if (cgl->GetCurrentContext() == m_Context->context)
                cgl->SetCurrentContext(0);
            const int error = cgl->DestroyContext(m_Context->context);
            if (error != 0)
            {
                const char* text = cgl->GetErrorString(error);
                printf_console("GfxDisplayGLES: CGLDestroyContext failed: %s!\n", text != nullptr ? text : "");
            }
        }
        // The record goes even when the system refused to destroy the context.
        TAVLO_DELETE(m_Context, kMemGfxDevice);
        m_Context = nullptr;
    }
    m_HasView = false;
    MacPlatform* platform = GetMacPlatform();
    if (m_Window != 0 && platform != nullptr)
        platform->CloseSecondaryDisplayWindow(m_Window);
    m_Window = 0;
}

bool GfxDisplayGLES::Activate(DisplayDevice* record, unsigned index)
{
    if (m_Window != 0 || record == nullptr)
        return false;
    // The record's sizes come from the window system's frames; a window needs at least a pixel.
    if (record->renderingWidth < 1 || record->renderingHeight < 1)
        return false;
    const std::uint32_t selected = macgl::GetDisplayID();
    m_Width = unsigned(record->renderingWidth);
    m_Height = unsigned(record->renderingHeight);
    m_OriginX = record->systemX;
    m_OriginY = record->systemY;
    m_DisplayIndex = index;
    // The display's ID is carried in the record's reserved field.
    m_DisplayID = record->reserved;
    // The context is made for this display.
    macgl::SetDisplayID(m_DisplayID);
    // Zero requests no multisampling; a negative count would make MakeNewContextGL take the
    // quality setting instead.
    int samples = 0;
    m_Context =
        MakeNewContext(GetRequestedDeviceLevel(), int(m_Width), int(m_Height), 0, true, kDisplayDepthFormat, &samples);
    // The window is made only once there is a context, so a refused context opens no window.
    bool made = m_Context != nullptr && InitializeWindow();
    if (made)
    {
        // The platform needs no null check here, because InitializeWindow has just succeeded with
        // it.
        GetMacPlatform()->SetSecondaryDisplayContext(m_Window, m_Context->context);
        m_HasView = true;
        made = ActivateGraphicsContextGL(m_Context);
    }
    if (made)
    {
        MacCGL* cgl = DisplayCGL();
        made = cgl != nullptr && cgl->SetSurfaceBackingSize(m_Context->context, int(m_Width), int(m_Height)) == 0;
    }
    // Restored before the result is examined, so success and failure both leave the caller's
    // selection in place.
    macgl::SetDisplayID(selected);
    if (!made)
    {
        Release();
        return false;
    }
    ActivateGraphicsContextGL(GetMainGraphicsContext());
    return true;
}

bool GfxDisplayGLES::InitializeWindow()
{
    MacPlatform* platform = GetMacPlatform();
    if (platform == nullptr)
        return false;
    // Display 0 is placed at 0, 0 whatever its record says; display 1 with origin 1920, 0 opens at
    // 1920, 0.
    const int x = m_DisplayIndex != 0 ? m_OriginX : 0;
    const int y = m_DisplayIndex != 0 ? m_OriginY : 0;
    MacPlatform::WindowObject window = 0;
    if (!platform->CreateSecondaryDisplayWindow(x, y, int(m_Width), int(m_Height), "Tavlo Secondary Display", window) ||
        window == 0)
        return false;
    m_Window = window;
    return true;
}

// Leaves this output's context current, so a caller that goes on drawing elsewhere must activate
// its own context again.
bool GfxDisplayGLES::Present()
{
    if (m_Window == 0)
        return false;
    if (!ActivateGraphicsContextGL(m_Context))
        return false;
    if (MacCGL* cgl = DisplayCGL())
        cgl->FlushDrawable(m_Context->context);
    return true;
}
} // namespace macgl

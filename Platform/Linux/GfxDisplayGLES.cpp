/*
 * Gives a display its own fullscreen X window and GL context. Activate builds them and stores
 * connection, window and context only once every step has succeeded; Setup then points the GL
 * device at the context, and Present swaps the window's buffers. A zero m_Window means not active,
 * and Setup and Present then return false.
 */
#include "Platform/Linux/GfxDisplayGLES.h"

#include <cstdio>

#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/TavloDisplayManager.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

GfxDisplayGLES::~GfxDisplayGLES()
{
    if (m_Window != 0 && m_Context != nullptr)
        DestroyContextGL(m_Context);
}

bool GfxDisplayGLES::Activate(DisplayDevice& device, int index)
{
    // Activating twice is harmless: the existing window and context stay.
    if (m_Window != 0)
        return true;
    m_Width = device.renderingWidth;
    m_Height = device.renderingHeight;
    m_DisplayIndex = index;
    Display* connection = nullptr;
    const bool ownConnection = GetGraphicsCaps().gles.isIntelGpu;
    if (ownConnection)
    {
        // That driver drives each monitor as its own screen of display 0.
        char name[32];
        // Index 1 gives ":0.1".
        snprintf(name, sizeof(name), ":0.%u", unsigned(index));
        connection = OpenDisplay(name);
    }
    else
        connection = GetGLXDisplay();
    if (connection == nullptr)
        return false;
    // A failed attempt leaves nothing behind: a later one starts afresh.
    auto fail = [&](Window window)
    {
        if (window != 0)
        {
            XDestroyWindow(connection, window);
            XSync(connection, False);
        }
        // Only a connection opened by this call is closed; the one from GetGLXDisplay is not.
        if (ownConnection)
            XCloseDisplay(connection);
        return false;
    };
    int samples = GetQualityAntiAliasing();
    XVisualInfo* visual = ChooseGLXFBConfig(connection, &samples);
    if (visual == nullptr)
        return fail(0);
    const Window window =
        CreateFullscreenWindow(connection, visual, m_Screen, device.renderingX, device.renderingY, m_Width, m_Height);
    // Freed before the window is tested, so both outcomes release it.
    XFree(visual);
    if (window == 0)
        return fail(0);
    GraphicsContextHandle context = CreateGraphicsContext(GetRequestedDeviceLevel(), connection, window, true);
    if (context == nullptr)
        return fail(window);
    // Set last, since a non-zero m_Window marks the display as active.
    m_Display = connection;
    m_Window = window;
    m_Context = context;
    device.display = connection;
    return true;
}

bool GfxDisplayGLES::Setup(GfxDeviceGLES& device)
{
    if (m_Window == 0)
        return false;
    device.SetActiveContext(m_Context.object);
    device.SetViewport(RectInt(0, 0, m_Width, m_Height));
    return true;
}

bool GfxDisplayGLES::Present(GfxDevice&)
{
    if (m_Window == 0)
        return false;
    // Another context may be current by now, so this display's own is activated before the swap.
    const bool activated = ActivateGraphicsContext(m_Context, false, 0);
    glXSwapBuffers(m_Display, m_Window);
    return activated;
}

std::unique_ptr<IGfxDisplayGLES> CreateGfxDisplayGLES()
{
    return std::make_unique<GfxDisplayGLES>();
}

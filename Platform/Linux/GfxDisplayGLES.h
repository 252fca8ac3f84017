#pragma once
// Lumbrel's secondary display of the GL device: a fullscreen X11 window with its own GLX context
// (shared with the master context) on the display's place, made when a script activates the
// display. The window and the connection stay until the process ends; the context goes with the
// record. Activation on the main thread; Present where the device presents.
#include <cstdint>

#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/IGfxDisplayGLES.h"

class GfxDisplayGLES final : public IGfxDisplayGLES
{
public:
    GfxDisplayGLES() = default;
    ~GfxDisplayGLES() override;
    GfxDisplayGLES(const GfxDisplayGLES&) = delete;
    GfxDisplayGLES& operator=(const GfxDisplayGLES&) = delete;

    // Makes the window and context at the device's rendering size and place; true at once when the
    // window exists. False without a connection, a frame-buffer configuration, a window or a context;
    // what a failed attempt made (the window, a connection of its own) is released.
    bool Activate(DisplayDevice& device, int index) override;
    // Makes the display's context the device's, with the whole window as the viewport; false
    // without a window.
    bool Setup(GfxDeviceGLES& device) override;
    // Swaps the display's window; false when it has none. Its context is left current.
    bool Present(GfxDevice& gfxDevice) override;
    bool IsActive() const override { return m_Window != 0; }

private:
    int m_DisplayIndex = 0;
    int m_Width = 0;
    int m_Height = 0;
    GraphicsContextHandle m_Context = nullptr;
    unsigned long m_Window = 0;
    int m_Screen = 0;
    struct _XDisplay* m_Display = nullptr;
};

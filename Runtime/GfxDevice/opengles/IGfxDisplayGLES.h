#pragma once
// A secondary display of the GL device: a fullscreen window with its own GL context (shared with
// the master context) on the display's place, made when a script activates the display. The shell
// makes them (Lumbrel's are X11 windows with GLX contexts, Platform/Linux/GfxDisplayGLES.h).
// Activation on the main thread; Setup and Present where the device presents.
#include <memory>

class GfxDevice;
class GfxDeviceGLES;
struct DisplayDevice;

class IGfxDisplayGLES
{
public:
    virtual ~IGfxDisplayGLES() = default;

    // Makes the window and context at the device's rendering size and place; true at once when the
    // window exists. False when the shell cannot make them; what a failed attempt made is released.
    virtual bool Activate(DisplayDevice& device, int index) = 0;
    // Makes the display's context the device's, with the whole window as the viewport; false
    // without a window.
    virtual bool Setup(GfxDeviceGLES& device) = 0;
    // Swaps the display's window; false when it has none. Its context is left current.
    virtual bool Present(GfxDevice& gfxDevice) = 0;
    virtual bool IsActive() const = 0;
};

// A display of the shell's kind, not activated yet. Each shell defines it.
std::unique_ptr<IGfxDisplayGLES> CreateGfxDisplayGLES();

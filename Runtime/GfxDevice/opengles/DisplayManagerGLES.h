#pragma once
// The GL device's secondary displays: one record per display device the shell lists, each a
// fullscreen window with its own context once a script activates it. Main thread for Initialize
// and Activate; Setup and Present where the device renders.
#include <cstdint>
#include <memory>
#include <vector>

class IGfxDisplayGLES;
class GfxDeviceGLES;

class DisplayManagerGLES
{
public:
    DisplayManagerGLES();
    ~DisplayManagerGLES();
    DisplayManagerGLES(const DisplayManagerGLES&) = delete;
    DisplayManagerGLES& operator=(const DisplayManagerGLES&) = delete;

    // One record per listed display (new ones empty, surplus ones destroyed); whether any exists.
    bool Initialize();
    // Opens the window and context of a listed, available display that is not the main screen.
    bool Activate(uint32_t index);
    // Makes the display's context the device's and its whole window the viewport; display 0, the
    // player window, gets the main context back (its cameras set their own viewports).
    bool Setup(GfxDeviceGLES& device, uint32_t index);
    // Swaps every activated display, then makes the main context current again; whether any did.
    bool Present(GfxDeviceGLES& device);
    bool Cleanup();

    size_t GetCount() const { return m_Displays.size(); }

private:
    std::vector<std::unique_ptr<IGfxDisplayGLES>> m_Displays;
};

/*
 * Keeps one display object per listed display, indexed like the display manager's list, and
 * forwards activation, setup and presentation to it. Initialize fits the vector to the list, and
 * Activate runs it again when an index lies beyond the vector. Index 0 is handled apart in Setup,
 * by switching the device to the main context.
 */
#include "Runtime/GfxDevice/opengles/DisplayManagerGLES.h"

#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGL.h"
#include "Runtime/GfxDevice/opengles/IGfxDisplayGLES.h"

DisplayManagerGLES::DisplayManagerGLES() = default;
DisplayManagerGLES::~DisplayManagerGLES() = default;

bool DisplayManagerGLES::Initialize()
{
    // A negative count is treated as zero, which empties the vector.
    const int count = TavloDisplayManager_DisplayCount();
    const size_t wanted = count > 0 ? size_t(count) : 0;
    if (m_Displays.size() > wanted)
        m_Displays.resize(wanted);
    while (m_Displays.size() < wanted)
        m_Displays.push_back(CreateGfxDisplayGLES());
    return !m_Displays.empty();
}

bool DisplayManagerGLES::Activate(uint32_t index)
{
    DisplayDevice* device = TavloDisplayManager_GetDisplayDeviceAt(int(index));
    if (device == nullptr || !device->available || device->main)
        return false;
    if (index >= m_Displays.size())
        Initialize();
    // The index can still be out of range after the refresh, if the list holds fewer displays.
    if (index >= m_Displays.size())
        return false;
    return m_Displays[index]->Activate(*device, int(index));
}

bool DisplayManagerGLES::Setup(GfxDeviceGLES& device, uint32_t index)
{
    // Display 0 is the player window, drawn through the main context; it never has a window here.
    if (index == 0)
    {
        GraphicsContextGL* main = GetGraphicsContextGL(GetMainGraphicsContext());
        if (main == nullptr)
            return false;
        device.SetActiveContext(main);
        return true;
    }
    return index < m_Displays.size() && m_Displays[index]->Setup(device);
}

bool DisplayManagerGLES::Present(GfxDeviceGLES& device)
{
    if (m_Displays.empty())
        return false;
    bool presented = false;
    // Present stands before the ||, so every display is presented even after an earlier one
    // returned true.
    for (const std::unique_ptr<IGfxDisplayGLES>& display : m_Displays)
        presented = display->Present(device) || presented;
    if (presented)
        ActivateMainContextGL();
    return presented;
}

bool DisplayManagerGLES::Cleanup()
{
    // Destroys the display objects; the next line gives back the vector's storage as well.
    m_Displays.clear();
    m_Displays.shrink_to_fit();
    return true;
}

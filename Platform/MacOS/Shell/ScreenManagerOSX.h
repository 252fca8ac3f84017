#pragma once
// Marrowyn's screen managers: ScreenManagerOSX holds the game's size and switches to batch mode;
// the standalone one adds the player window (through the platform seam) and, on Metal, rebuilds the
// drawing surface at each resolution it sets. Main thread only.
#include "Runtime/Player/ScreenManager.h"

class ScreenManagerOSX : public ScreenManager
{
public:
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    // The display's current mode with the integer part of its rate; 640 x 480 at 60 without one.
    Resolution GetCurrentResolution() override;
    // Not full screen, 640 x 480, the engine told of the new size.
    bool SwitchToBatchmode();

protected:
    // The size and full-screen state stored, the render manager, the device's frame figures and
    // the cursor brought in line, then the resolution-changed callback.
    void DidChangeScreenMode(int width, int height, bool fullScreen);

    int m_Width = 64;
    int m_Height = 64;
};

class ScreenManagerOSXStandalone : public ScreenManagerOSX
{
public:
    // False in batch mode and when the platform cannot show the window; a windowed size becomes the
    // window's actual content size. The resolution is stored as the player's preferences.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override;
};

ScreenManager* CreateScreenManagerOSX();

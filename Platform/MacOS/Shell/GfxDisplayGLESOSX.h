#pragma once
// Marrowyn's OpenGL output for a secondary display: a borderless window covering that screen, with
// an OpenGL context of its own (sharing the master's objects) whose drawable is fixed at the
// display's rendering size. Inactive (no window) until its first successful activation; later
// activations answer false. It owns its window and context. Where the OpenGL device runs its
// display manager (the main thread for activation).
//
// The OpenGL device's display manager reaches outputs like this one through IGfxDisplayGLES; on
// this machine the device's contexts are the GLX ones, so Marrowyn's output lives in macgl:: and is
// driven directly.
#include <cstdint>

#include "Platform/MacOS/Shell/GraphicsContextOSX.h"
#include "Platform/MacOS/Shell/MacPlatform.h"

struct DisplayDevice;

namespace macgl
{
class GfxDisplayGLES
{
public:
    GfxDisplayGLES() = default;
    // Destroys the context ("GfxDisplayGLES: CGLDestroyContext failed: %s!\n" on the console when
    // the system refuses, and the teardown goes on), then closes the window.
    ~GfxDisplayGLES();
    GfxDisplayGLES(const GfxDisplayGLES&) = delete;
    GfxDisplayGLES& operator=(const GfxDisplayGLES&) = delete;

    // Makes the context for the record's display at its rendering size, the window, and fixes the
    // drawable's size; true then, with the main context current again. False when a window exists
    // already, for a size below 1, or when the context cannot be made or made current (what the
    // attempt made is released). The shell's selected display is what it was on every exit.
    bool Activate(DisplayDevice* record, unsigned index);
    // The borderless window ("Tavlo Secondary Display") at the content size; at the record's
    // origin for any display but 0. False when the window system makes none.
    bool InitializeWindow();
    // Makes this output's context current and presents its drawable; false without a window or
    // when the context cannot be made current.
    bool Present();

    bool IsActive() const { return m_Window != 0; }
    unsigned GetDisplayIndex() const { return m_DisplayIndex; }
    unsigned GetWidth() const { return m_Width; }
    unsigned GetHeight() const { return m_Height; }
    std::uint32_t GetDisplayID() const { return m_DisplayID; }
    MacPlatform::WindowObject GetWindow() const { return m_Window; }
    const GraphicsContextOSX* GetContext() const { return m_Context; }

private:
    void Release();

    unsigned m_DisplayIndex = 0;
    unsigned m_Width = 0;
    unsigned m_Height = 0;
    int m_OriginX = 0;
    int m_OriginY = 0;
    GraphicsContextOSX* m_Context = nullptr;
    MacPlatform::WindowObject m_Window = 0;
    bool m_HasView = false;
    std::uint32_t m_DisplayID = 0;
};
} // namespace macgl

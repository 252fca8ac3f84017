#pragma once
// OvrinBridge: the player's side of the companion screen. Started with "-ovrinid N", it opens the
// segment "TavloRemoteGameOvrin" + N and, once a frame before the input is processed, under the
// segment's lock: copies the frame into it (or switches the window to the size the companion asks
// for), takes the companion's mouse button, keys, mouse position and reset request as input state
// and turns the mouse into GUI events. What the companion writes is held to the segment: at most
// 32 keys of codes 0-569, buttons 0-6, and a frame size that fits the pixel area. Main thread.
#include <memory>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Input/OvrinSharedMem.h"
#include "Runtime/Objects/BaseObject.h"

class GfxDevice;
class GUIEventManager;
class InputManager;
class ScreenManager;

class OvrinBridge : public Object
{
    TAVLO_DECLARE_OBJECT(OvrinBridge, Object)
public:
    OvrinBridge(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OvrinBridge() override;

    // Opens the segment of the number; inactive (false) when it cannot be used.
    bool InitClient(int number);
    // The frame's exchange while active (the engine's screen, device, input and GUI queue).
    void Update();
    void UpdateClient(ScreenManager& screen, GfxDevice* device, InputManager& input, GUIEventManager& events);
    // Inactive again; the segment is let go.
    void Shutdown();
    bool IsActive() const { return m_ClientNumber >= 0; }
    int GetClientNumber() const { return m_ClientNumber; }

private:
    // The mouse as GUI events of display 0: a move (a drag with a button held now and before),
    // then a down or up for buttons 0 and 1 whose state changed; a release adds an up far away.
    void SendGUIEvents(const InputManager& input, GUIEventManager& events, float screenHeight);

    int m_ClientNumber = -1;
    std::unique_ptr<OvrinSharedMem> m_SharedMem;
    Vector2f m_PreviousMouse = Vector2f(0, 0);
    bool m_PreviousButtons[2] = {false, false};
};

// The bridge the module made for "-ovrinid" (null without the option).
OvrinBridge* GetOvrinBridge();

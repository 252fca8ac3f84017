#pragma once
// Window-system events as plain records (what the Cocoa layer copies out of each event), their
// engine form, the key map and the routing of the application's event dispatch. Main thread.
#include <cstdint>
#include <string>

#include "Runtime/Input/InputEvent.h"

enum class MacEventType
{
    kLeftMouseDown,
    kLeftMouseUp,
    kRightMouseDown,
    kRightMouseUp,
    kOtherMouseDown,
    kOtherMouseUp,
    kMouseMoved,
    kLeftMouseDragged,
    kRightMouseDragged,
    kOtherMouseDragged,
    kScrollWheel,
    kFlagsChanged,
    kKeyDown,
    kKeyUp,
    kOther
};

// The platform's modifier-flag bits.
constexpr uint32_t kMacCapsLockFlag = 1u << 16;
constexpr uint32_t kMacShiftFlag = 1u << 17;
constexpr uint32_t kMacControlFlag = 1u << 18;
constexpr uint32_t kMacOptionFlag = 1u << 19;
constexpr uint32_t kMacCommandFlag = 1u << 20;
constexpr uint32_t kMacNumericPadFlag = 1u << 21;
constexpr uint32_t kMacFunctionFlag = 1u << 23;

struct MacEvent
{
    MacEventType type = MacEventType::kOther;
    int buttonNumber = 0;
    // Whether the event belongs to the player window.
    bool inPlayerWindow = true;
    // The location in the window, in pixels from its bottom left.
    float x = 0, y = 0;
    double deltaX = 0, deltaY = 0;
    // The event's own modifier flags (a modifier-flags event's new state).
    uint32_t modifierFlags = 0;
    int clickCount = 0;
    // Set when the event answers a pressure (tablets, force-touch pads); 1 is used otherwise.
    bool hasPressure = false;
    float pressure = 1.0f;
    bool isARepeat = false;
    // The platform's virtual key code.
    uint16_t keyCode = 0;
    std::u16string characters;
};

// The engine key (SDL 1.2 key-symbol values) of a virtual key code; 0 for a key without one.
int MapCocoaScancodeToSDL(uint16_t keyCode);
// The eight modifier keys' states from a modifier-flags event's flags: the device-dependent bits,
// else the hardware's, else the left keys of the device-independent ones.
void GetKeyStateFromFlagsChangedEvent(uint32_t flags);
// The engine's modifier bits of platform flags (the numeric-pad flag is dropped).
int ConvertCocoaModifierFlags(uint32_t flags);
// The first UTF-16 unit of the characters and the engine key of the key code, then the engine's
// key-event rules (no character under Control, the function-key bit, return as line feed).
void ProcessCocoaKeyInput(InputEvent& event, const std::u16string& characters, uint16_t keyCode);
// The input manager's mouse position; (0, 0) without an input manager.
void GetMousePositionFromInputManager(double& x, double& y);
// The engine's input event of a platform event, with the modifiers of the keyboard at this moment
// (the platform's, not the event's). viewHeight is the height of the view the event's window
// position is taken into (origin bottom left there, top left here); a negative height means no
// view: mouse positions then come from the input manager, flipped against the screen's height. A
// press above the view's top edge (the title bar) is ignored when ignoreClicksAboveView is set.
InputEvent MakeInputEvent(const MacEvent& event, double viewHeight = -1.0, bool ignoreClicksAboveView = true);

// The position of the input manager's mouse flipped against the view's height (the screen
// manager's without a view, viewHeight < 0); button, pressure, delta and click count cleared.
void GetImmediateMousePosition(InputEvent& event, double viewHeight);
// A repaint event of the window's current event, at the immediate mouse position.
InputEvent MakeRepaintEvent(const MacEvent& currentEvent, double viewHeight);
// The same, at the given position.
InputEvent MakeRepaintEventWithMousePosition(const MacEvent& currentEvent, double viewHeight, const Vector2f& position);
// A validate (execute false) or execute command event carrying its own copy of the name, at the
// immediate mouse position.
InputEvent MakeCommandStringEvent(const char* name, bool execute, double viewHeight);

// The clipboard's plain UTF-8 text (empty without any); invalid sequences are replaced by U+FFFD
// and the text ends at its first zero byte.
std::string GetCopyBuffer();
// Replaces the clipboard's contents with the text up to its first zero byte.
void SetCopyBuffer(const std::string& text);
// The UTF-8 of bytes from outside: each invalid sequence becomes U+FFFD, a zero byte ends it.
std::string SanitizeExternalUTF8(const char* bytes, size_t size);
class MacPlatform;

// The mouse motion of an event, gathered until the tick reads it (the platform's y grows
// downwards, the engine's upwards).
void InputProcessMouseMove(double deltaX, double deltaY);
// Each tick: the frame's mouse motion into the input manager (the HID mice's once one has moved,
// else the events' gathered motion, else the window server's), its scroll left alone; with
// readButtons (the key configuration) also the HID mice's buttons.
void InputReadMouseState(MacPlatform& platform, bool readButtons = false);
// Forgets the events' gathered motion (an input reset).
void ClearMouseMoveAccumulator();
// A global point (origin top left of the main display) as a point of the game: in full screen
// from the display's corner times the mouse scale, in a window from the content's top-left corner.
void MacOSLocalPointToMousePos(double& x, double& y);
// A point of 16-bit vertical and horizontal values taken as (horizontal, vertical) and converted
// as above.
Vector2f MacOSGlobalPointToLocal(int16_t vertical, int16_t horizontal);
// The global mouse location as the platform gives it (origin top left of the main display).
Vector2f GetGlobalMousePos();
// Each tick: the mouse position, with y from the bottom of the screen manager's height.
void InputReadMousePosition(MacPlatform& platform);
// While active: whether an input method is selected.
void InputGetKeyboardIMEMode(MacPlatform& platform);
// Before a click: pending text input would be cleared here; the player keeps none.
void ResetUnicodeInput();

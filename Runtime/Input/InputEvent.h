#pragma once
// One discrete input event as the GUI and the scripts' event API see it: mouse down, up, move and
// drag, key down and up, scroll, commands. The shells build them from their window system's
// events and queue them on the GUI event queue. The record owns its command name. Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

class InputEvent
{
public:
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kDragUpdated = 9,
        kDragPerform = 10,
        kIgnore = 11,
        kUsed = 12,
        kValidateCommand = 13,
        kExecuteCommand = 14,
        kContextClick = 15,
    };
    enum Modifiers
    {
        kShift = 1,
        kControl = 2,
        kAlt = 4,
        kCommand = 8,
        kNumeric = 16,
        kCapsLock = 32,
        kFunctionKey = 64,
    };

    InputEvent() = default;
    InputEvent(const InputEvent& other);
    // Takes the command name over; the source keeps none.
    InputEvent(InputEvent&& other) noexcept
        : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button),
          modifiers(other.modifiers), pressure(other.pressure), clickCount(other.clickCount),
          character(other.character), keyCode(other.keyCode), displayIndex(other.displayIndex),
          commandString(other.commandString), keyRepeat(other.keyRepeat)
    {
        other.commandString = nullptr;
    }
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // An ignored event for the display: every field 0, no command name (an old one is freed).
    void Init(int display);
    // Replaces the command name with a copy of the text (null clears it).
    void SetCommandString(const char* text);
    // A validate (or, with execute, an execute) command event for display 0 with its own copy of
    // the command name; every other field 0.
    void CommandStringEvent(const char* name, bool execute);
    // The event described on the console, one block of lines.
    void Debug() const;
    // The rules every key event a shell builds goes through: control clears the character, keypad
    // keys lose the function-key bit, the arrows, navigation and F keys (not insert), delete and
    // backspace gain it and carry no character; otherwise a carriage return becomes a line feed.
    static void SanitizeKeyEvent(InputEvent& event);

    int type = kIgnore;
    Vector2f mousePosition;
    Vector2f delta;
    int button = 0;
    int modifiers = 0;
    float pressure = 0;
    int clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int displayIndex = 0;
    char* commandString = nullptr;
    bool keyRepeat = false;
};

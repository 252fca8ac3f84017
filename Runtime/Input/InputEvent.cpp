/*
 * Gives input events their deep copies, resets, console dump and key clean-up. Each record owns a
 * separate heap copy of its command name, made by CopyText and freed by SetCommandString or the
 * destructor, so copied events can be destroyed in whatever order.
 */
#include "Runtime/Input/InputEvent.h"

#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"

namespace
{
// Null stays null, so an event without a name remains distinct from one with an empty name. The
// caller owns the result and frees it with delete[].
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button),
      modifiers(other.modifiers), pressure(other.pressure), clickCount(other.clickCount), character(other.character),
      keyCode(other.keyCode), displayIndex(other.displayIndex), commandString(CopyText(other.commandString)),
      keyRepeat(other.keyRepeat)
{
}

// Assigning from an rvalue lands here too, as the class declares a move constructor but no move
// assignment; the name is then copied, not taken over.
InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    SetCommandString(other.commandString);
    keyRepeat = other.keyRepeat;
    return *this;
}

InputEvent::~InputEvent()
{
    delete[] commandString;
}

void InputEvent::Init(int display)
{
    type = kIgnore;
    mousePosition = Vector2f(0, 0);
    delta = Vector2f(0, 0);
    button = 0;
    modifiers = 0;
    pressure = 0;
    clickCount = 0;
    character = 0;
    keyCode = 0;
    displayIndex = display;
    // A reused record drops its old name rather than leaking it.
    if (commandString != nullptr)
        SetCommandString(nullptr);
    keyRepeat = false;
}

void InputEvent::SetCommandString(const char* text)
{
    // Copied before the old name is freed, so the text may point into the current name.
    char* copy = CopyText(text);
    delete[] commandString;
    commandString = copy;
}

void InputEvent::CommandStringEvent(const char* name, bool execute)
{
    // Init comes first because it resets the type and drops the name that the next two lines set.
    Init(0);
    type = execute ? kExecuteCommand : kValidateCommand;
    SetCommandString(name);
}

namespace
{
// Indexed by the event type, so the order must follow the Type enum.
const char* const kEventTypeNames[] = {"kMouseDown",   "kMouseUp",      "kMouseMove",   "kMouseDrag",
                                       "kKeyDown",     "kKeyUp",        "kScrollWheel", "kRepaint",
                                       "kLayout",      "kDragUpdated",  "kDragPerform", "kIgnore",
                                       "kUsed",        "kValidateCommand", "kExecuteCommand", "kContextClick"};
// Entry n names modifier bit n: modifiers 5 (1 + 4) prints "shift alt ".
const char* const kModifierNames[] = {"shift ", "ctrl ", "alt ", "cmd ", "num ", "capslock ", "fkey "};
} // namespace

void InputEvent::Debug() const
{
    std::string text =
        Format("Event: %s for display %d\n", type >= 0 && type <= kContextClick ? kEventTypeNames[type] : "<unknown>",
               displayIndex);
    if (type >= kMouseDown && type <= kMouseDrag)
    {
        text += Format("  Pos (%f, %f) \t   Delta: (%f, %f)\n", mousePosition.x, mousePosition.y, delta.x, delta.y);
        text += Format("  Button: %d", button);
        text += Format("  Click count: %d", clickCount);
    }
    else if (type == kKeyDown || type == kKeyUp || type == kScrollWheel)
    {
        if (character >= 32 && character <= 127)
            text += Format("  character: '%c'\n", char(character));
        else
            text += Format("  character: code %d\n", int(character));
        text += Format("  keycode: '%d'\n", int(keyCode));
        text += Format("  keyRepeat: %s\n", keyRepeat ? "true" : "false");
    }
    text += "  Mod: ";
    if ((modifiers & 0x7f) == 0)
        text += "none ";
    for (int bit = 0; bit < 7; ++bit)
        if ((modifiers & (1 << bit)) != 0)
            text += kModifierNames[bit];
    text += "\n";
    printf_console("%s", text.c_str());
}

void InputEvent::SanitizeKeyEvent(InputEvent& event)
{
    // Cleared before the carriage return test below, so control with character 13 ends as 0, not
    // 10.
    if ((event.modifiers & kControl) != 0)
        event.character = 0;
    const int key = event.keyCode;
    if (key >= 256 && key <= 272)
        event.modifiers &= ~kFunctionKey;
    // Key 273 with no modifiers leaves with modifiers 64 and character 0, while key 277 keeps both
    // as they came. Key 271 with character 13 loses bit 64 above and gets character 10 below.
    if ((key >= 273 && key <= 296 && key != 277) || key == 127 || key == 8)
    {
        event.modifiers |= kFunctionKey;
        event.character = 0;
    }
    else if (event.character == 13)
        event.character = 10;
}

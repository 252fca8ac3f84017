#include "Runtime/Input/InputEvent.h"

#include <cstring>

namespace
{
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
    char* copy = CopyText(text);
    delete[] commandString;
    commandString = copy;
}

#include "Runtime/Input/InputManager.h"

namespace
{
InputManager s_InputManager;
}

InputManager& GetInputManager()
{
    return s_InputManager;
}

InputManager* GetInputManagerPtr()
{
    return &s_InputManager;
}

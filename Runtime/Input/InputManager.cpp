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

float InputManager::GetAxis(const std::string& name) const
{
    for (const Axis& axis : m_Axes)
        if (axis.name == name)
            return axis.value;
    return 0;
}

void InputManager::SetAxis(const std::string& name, float value)
{
    for (Axis& axis : m_Axes)
        if (axis.name == name)
        {
            axis.value = value;
            return;
        }
    m_Axes.push_back({name, value});
}

void InputManager::ResetInputAxes()
{
    for (Axis& axis : m_Axes)
        axis.value = 0;
}

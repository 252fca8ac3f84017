#include "Runtime/Input/InputManager.h"

#include <cmath>

namespace
{
InputManager s_InputManager;

bool IsKeyCode(int keyCode)
{
    return keyCode >= 0 && keyCode < kKeyCodeCount;
}
} // namespace

InputManager& GetInputManager()
{
    return s_InputManager;
}

InputManager* GetInputManagerPtr()
{
    return &s_InputManager;
}

void InputManager::SetKeyState(int keyCode, bool pressed)
{
    if (!IsKeyCode(keyCode))
        return;
    const size_t bit = size_t(keyCode);
    if (pressed)
    {
        if (!m_CurrentKeyState[bit])
            m_ThisFrameKeyDown[bit] = true;
        m_CurrentKeyState[bit] = true;
    }
    else
    {
        if (m_CurrentKeyState[bit])
            m_ThisFrameKeyUp[bit] = true;
        m_CurrentKeyState[bit] = false;
    }
}

bool InputManager::GetKey(int keyCode) const
{
    return IsKeyCode(keyCode) && (m_CurrentKeyState[size_t(keyCode)] || m_ThisFrameKeyDown[size_t(keyCode)]);
}

bool InputManager::GetKeyDown(int keyCode) const
{
    return IsKeyCode(keyCode) && m_ThisFrameKeyDown[size_t(keyCode)];
}

bool InputManager::GetKeyUp(int keyCode) const
{
    return IsKeyCode(keyCode) && m_ThisFrameKeyUp[size_t(keyCode)];
}

bool InputManager::ConfigureButton(int& keyCode) const
{
    for (int code = 0; code < kAnyJoystickButtonKeyBase; ++code)
        if (m_ThisFrameKeyDown[size_t(code)])
        {
            keyCode = code;
            return true;
        }
    for (int code = kJoystickButtonKeyBase; code < kKeyCodeCount; ++code)
        if (m_ThisFrameKeyDown[size_t(code)])
        {
            keyCode = code;
            return true;
        }
    return false;
}

void InputManager::SetJoystickPosition(int joystick, int axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return;
    m_JoystickPositions[joystick][axis] = value;
}

float InputManager::GetJoystickPosition(int joystick, int axis) const
{
    if (joystick < 0 || joystick >= kJoystickRows || axis < 0 || axis >= kJoystickAxes)
        return 0;
    return m_JoystickPositions[joystick][axis];
}

float InputManager::RawValue(const InputAxis& axis) const
{
    switch (axis.type)
    {
    case InputAxis::kKeyOrMouseButton:
    {
        // Code 0 is no key: an axis without an alternative key is not driven by it.
        const auto held = [this](int key) { return key != 0 && GetKey(key); };
        const bool positive = held(axis.positiveButton) || held(axis.altPositiveButton);
        const bool negative = held(axis.negativeButton) || held(axis.altNegativeButton);
        return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
    }
    case InputAxis::kMouseMovement:
        if (axis.axis == 0)
            return m_MouseDelta.x;
        if (axis.axis == 1)
            return m_MouseDelta.y;
        return axis.axis == 2 ? m_MouseScrollDelta.y : 0.0f;
    case InputAxis::kJoystickAxis:
        return GetJoystickPosition(axis.joyNum, axis.axis);
    default:
        return 0.0f;
    }
}

float InputManager::LargestOf(const std::string& name) const
{
    float largest = 0;
    bool found = false;
    const auto consider = [&](float value)
    {
        if (!found || std::fabs(value) > std::fabs(largest))
            largest = value;
        found = true;
    };
    for (const Axis& axis : m_Axes)
        if (axis.name == name)
            consider(axis.value);
    for (const InputAxis& axis : m_InputAxes)
        if (axis.m_Name == name)
            consider(RawValue(axis));
    return largest;
}

float InputManager::GetAxis(const std::string& name) const
{
    return LargestOf(name);
}

float InputManager::GetAxisRaw(const std::string& name) const
{
    return LargestOf(name);
}

bool InputManager::GetButton(const std::string& name) const
{
    for (const InputAxis& axis : m_InputAxes)
    {
        if (axis.m_Name != name)
            continue;
        for (int key : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
            if (key != 0 && GetKey(key))
                return true;
    }
    return false;
}

bool InputManager::GetButtonDown(const std::string& name) const
{
    for (const InputAxis& axis : m_InputAxes)
    {
        if (axis.m_Name != name || axis.type != InputAxis::kKeyOrMouseButton)
            continue;
        for (int key : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
            if (key != 0 && GetKeyDown(key))
                return true;
    }
    return false;
}

bool InputManager::GetButtonUp(const std::string& name) const
{
    for (const InputAxis& axis : m_InputAxes)
    {
        if (axis.m_Name != name || axis.type != InputAxis::kKeyOrMouseButton)
            continue;
        for (int key : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
            if (key != 0 && GetKeyUp(key))
                return true;
    }
    return false;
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
    m_CurrentKeyState.reset();
    m_ThisFrameKeyDown.reset();
    m_ThisFrameKeyUp.reset();
    for (auto& row : m_JoystickPositions)
        for (float& value : row)
            value = 0;
    m_MouseDelta = Vector2f(0, 0);
    m_MouseScrollDelta = Vector2f(0, 0);
}

void InputManager::ProcessInput()
{
    for (int axis = 0; axis < kJoystickAxes; ++axis)
    {
        float merged = 0;
        for (int joystick = 1; joystick < kJoystickRows; ++joystick)
        {
            const float value = m_JoystickPositions[joystick][axis];
            if (std::fabs(value) > std::fabs(merged))
                merged = value;
        }
        m_JoystickPositions[0][axis] = merged;
    }
}

void InputManager::InputEndFrame()
{
    m_ThisFrameKeyDown.reset();
    m_ThisFrameKeyUp.reset();
    m_MouseDelta = Vector2f(0, 0);
    m_MouseScrollDelta = Vector2f(0, 0);
    m_InputString.clear();
}

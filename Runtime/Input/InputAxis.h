#pragma once
// One configured input axis of the input manager: its names, the keys that drive it and, for a
// joystick axis, which joystick and axis. Key codes are the engine's (0 = none).
#include <string>

struct InputAxis
{
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2
    };

    std::string m_Name;
    std::string descriptiveName;
    std::string descriptiveNegativeName;
    int positiveButton = 0;
    int negativeButton = 0;
    int altPositiveButton = 0;
    int altNegativeButton = 0;
    int joyNum = 0; // 0 every joystick, n joystick n
    int type = kKeyOrMouseButton;
    int axis = 0;

    // The name a settings dialog shows for one half of the axis; the halves of an axis with a
    // negative button and no negative name are told apart by " (+)" and " (-)".
    std::string GetDescriptiveName(bool negative) const
    {
        if (negative)
        {
            if (!descriptiveNegativeName.empty())
                return descriptiveNegativeName;
            return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
        }
        const bool marked = negativeButton != 0 && (descriptiveName.empty() || descriptiveNegativeName.empty());
        return (descriptiveName.empty() ? m_Name : descriptiveName) + (marked ? " (+)" : "");
    }
};

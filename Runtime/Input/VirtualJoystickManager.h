#pragma once
// Software input sources (VR controllers) appear to scripts as joysticks numbered after the
// physical ones. Entries are kept in the order they first connected and never removed, so a
// source keeps its number while it is away; the physical count is cached and refreshed at most
// once a second. Main thread.
#include <string>
#include <vector>

struct VirtualJoystickProperties
{
    std::string name;
    bool connected;
};

class VirtualJoystickManager
{
public:
    using TimeSource = double (*)();
    using NamesSource = void (*)(std::vector<std::string>& names);

    // The clock and the shell's joystick list by default.
    VirtualJoystickManager();
    VirtualJoystickManager(TimeSource time, NamesSource physicalNames);

    // The joystick index counting from 0 over all joysticks (the input manager's joystick number
    // is one more), or -1 for a null name and, when looking up, for a name never connected.
    int ConnectVirtualJoystick(const char* name);
    int GetVirtualJoystickIndex(const char* name);
    int ConnectOrLookupVirtualJoystick(const char* name, bool create);

    void UpdatePhysicalJoystickList();
    // The shell's current names, not the cache.
    void GetPhysicalJoystickNames(std::vector<std::string>& names) const;
    // Replaces names with one entry per virtual joystick: its name, or "" while disconnected.
    void GetVirtualJoystickNames(std::vector<std::string>& names) const;
    void SetVirtualJoystickConnectedState(const char* name, bool connected);

private:
    TimeSource m_Time;
    NamesSource m_PhysicalNames;
    double m_LastPhysicalRefresh = -2.0;
    std::vector<std::string> m_CachedPhysicalNames;
    std::vector<VirtualJoystickProperties> m_VirtualJoysticks;
};

// The process's manager.
int ConnectVirtualJoystick(const char* name);
int GetVirtualJoystickIndex(const char* name);
void GetVirtualJoystickNames(std::vector<std::string>& names);
void SetVirtualJoystickConnectedState(const char* name, bool connected);

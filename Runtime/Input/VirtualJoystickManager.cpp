/*
 * Numbers software joysticks behind the physical ones: an index is the source's position in the
 * virtual list plus the size of the cached physical list. Connecting and looking up share one
 * path, which finds or appends the name, lets the cache refresh if it is too old, and then adds
 * the two. The free functions at the end forward to one process-wide instance.
 */
#include "Runtime/Input/VirtualJoystickManager.h"

#include <cstring>

#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Input/PlatformInput.h"

namespace
{
RuntimeStatic<VirtualJoystickManager> s_VirtualJoystickManager(kMemInput, 16, "Input", "VirtualJoystickManager",
                                                               kRuntimeStaticCreateAtInitialization, 0);

const double kPhysicalRefreshSeconds = 1.0;
} // namespace

VirtualJoystickManager::VirtualJoystickManager()
    : VirtualJoystickManager(&GetTimeSinceStartup, &PlatformGetJoystickNames)
{
}

VirtualJoystickManager::VirtualJoystickManager(TimeSource time, NamesSource physicalNames)
    : m_Time(time), m_PhysicalNames(physicalNames)
{
}

int VirtualJoystickManager::ConnectVirtualJoystick(const char* name)
{
    return ConnectOrLookupVirtualJoystick(name, true);
}

int VirtualJoystickManager::GetVirtualJoystickIndex(const char* name)
{
    return ConnectOrLookupVirtualJoystick(name, false);
}

// The result holds only while the physical count does: the entry at position 1 is joystick 3 with
// two physical ones cached, and joystick 4 once a refresh finds a third.
int VirtualJoystickManager::ConnectOrLookupVirtualJoystick(const char* name, bool create)
{
    if (name == nullptr)
        return -1;
    size_t position = 0;
    while (position < m_VirtualJoysticks.size() && m_VirtualJoysticks[position].name != name)
        ++position;
    if (position == m_VirtualJoysticks.size())
    {
        if (!create)
            return -1;
        m_VirtualJoysticks.push_back(VirtualJoystickProperties{name, true});
    }
    UpdatePhysicalJoystickList();
    return int(position + m_CachedPhysicalNames.size());
}

void VirtualJoystickManager::UpdatePhysicalJoystickList()
{
    const double now = m_Time();
    // The last refresh starts at -2, so a first call at time 0 sees 2 seconds passed and fills the
    // cache.
    if (now - m_LastPhysicalRefresh <= kPhysicalRefreshSeconds)
        return;
    m_CachedPhysicalNames.clear();
    GetPhysicalJoystickNames(m_CachedPhysicalNames);
    m_LastPhysicalRefresh = now;
}

void VirtualJoystickManager::GetPhysicalJoystickNames(std::vector<std::string>& names) const
{
    m_PhysicalNames(names);
}

void VirtualJoystickManager::GetVirtualJoystickNames(std::vector<std::string>& names) const
{
    names.clear();
    // A disconnected entry gives an empty string rather than being skipped, so that the names
    // after it keep their positions.
    for (const VirtualJoystickProperties& joystick : m_VirtualJoysticks)
        names.push_back(joystick.connected ? joystick.name : std::string());
}

void VirtualJoystickManager::SetVirtualJoystickConnectedState(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    // An unknown name changes nothing; entries are added only by connecting.
    for (VirtualJoystickProperties& joystick : m_VirtualJoysticks)
        if (joystick.name == name)
            joystick.connected = connected;
}

int ConnectVirtualJoystick(const char* name)
{
    return s_VirtualJoystickManager->ConnectVirtualJoystick(name);
}

int GetVirtualJoystickIndex(const char* name)
{
    return s_VirtualJoystickManager->GetVirtualJoystickIndex(name);
}

void GetVirtualJoystickNames(std::vector<std::string>& names)
{
    s_VirtualJoystickManager->GetVirtualJoystickNames(names);
}

void SetVirtualJoystickConnectedState(const char* name, bool connected)
{
    s_VirtualJoystickManager->SetVirtualJoystickConnectedState(name, connected);
}

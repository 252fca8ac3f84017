#include "Runtime/Input/GUIEventManager.h"

namespace
{
GUIEventManager s_GUIEventManager;
}

GUIEventManager& GetGUIEventManager()
{
    return s_GUIEventManager;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == 16)
        return;
    m_Events.push_back(event);
}

bool GUIEventManager::PopEvent(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    event = m_Events.front();
    m_Events.pop_front();
    return true;
}

#include "Runtime/Input/GUIEventManager.h"

#include <utility>

namespace
{
GUIEventManager s_GUIEventManager;
}

GUIEventManager& GetGUIEventManager()
{
    return s_GUIEventManager;
}

bool GUIEventManager::Admit(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == 16)
        return false;
    // The GUI never takes mouse moves off the queue, so a pointer moving all frame would grow
    // it without end: a run of moves of one display keeps only the newest.
    if (event.type == InputEvent::kMouseMove && GetEventCount() > 0 && m_Events.back().type == InputEvent::kMouseMove &&
        m_Events.back().displayIndex == event.displayIndex)
    {
        m_Events.back() = event;
        return false;
    }
    return GetEventCount() < kMaxQueuedEvents;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (Admit(event))
        m_Events.push_back(event);
}

void GUIEventManager::QueueEvent(InputEvent&& event)
{
    if (Admit(event))
        m_Events.push_back(std::move(event));
}

bool GUIEventManager::PopEvent(InputEvent& event)
{
    if (m_Head == m_Events.size())
        return false;
    event = m_Events[m_Head++];
    if (m_Head == m_Events.size())
        ClearEvents();
    return true;
}

void GUIEventManager::RemoveEventAtIndex(int index)
{
    m_Events.erase(m_Events.begin() + ptrdiff_t(m_Head + size_t(index)));
    if (m_Head == m_Events.size())
        ClearEvents();
}

const InputEvent* GUIEventManager::GetLastEventForDisplay(int display) const
{
    for (size_t i = m_Events.size(); i > m_Head; --i)
        if (m_Events[i - 1].displayIndex == display)
            return &m_Events[i - 1];
    return nullptr;
}

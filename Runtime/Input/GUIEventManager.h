#pragma once
// The queue of GUI events that the shells fill as events arrive and the GUI and the scripts take
// each frame, first in first out; what is left is dropped at the end of the frame. Events are
// copied in and out. Main thread; no lock.
#include <vector>

#include "Runtime/Input/InputEvent.h"

class GUIEventManager
{
public:
    // More than this many events in one frame are dropped.
    static constexpr int kMaxQueuedEvents = 4096;

    // Appends a copy, unless the event is ignored (type 11, and the unnamed type 16) or the queue
    // is full; a mouse move right after another of its display replaces that one.
    void QueueEvent(const InputEvent& event);
    // The same, taking the event's command name over rather than copying it.
    void QueueEvent(InputEvent&& event);
    // False when empty (the target is left alone); else moves the oldest event into it.
    bool PopEvent(InputEvent& event);
    // Drops the events left at the end of the frame (the storage stays for the next one).
    void ClearEvents()
    {
        m_Events.clear();
        m_Head = 0;
    }
    int GetEventCount() const { return int(m_Events.size() - m_Head); }
    // Oldest first; the caller keeps the index below the count.
    const InputEvent& GetEventAtIndex(int index) const { return m_Events[m_Head + size_t(index)]; }
    // Removes that event; the later ones move up by one. The caller keeps the index below the count.
    void RemoveEventAtIndex(int index);
    // The newest queued event of the display; null when it has none.
    const InputEvent* GetLastEventForDisplay(int display) const;

private:
    // Whether the event is to be appended (a mouse move may have replaced the newest instead).
    bool Admit(const InputEvent& event);

    // Events before m_Head were popped.
    std::vector<InputEvent> m_Events;
    size_t m_Head = 0;
};

GUIEventManager& GetGUIEventManager();

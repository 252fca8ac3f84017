#pragma once
// The queue of GUI events (mouse, key, repaint ...) that the shells fill as events arrive and the GUI
// takes each frame, as far as the frame needs it: the end-of-frame clear. No shell queues events
// yet. Main thread.

class GUIEventManager
{
public:
    // Drops the events left at the end of the frame.
    void ClearEvents() {}
};

GUIEventManager& GetGUIEventManager();

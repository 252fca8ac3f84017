#pragma once
// Drag handling a GUI host may provide: dropping and hovering a drag over its views. The player
// itself provides none, so the answers are false unless a host overrides them.
class InputEvent;

class InputInterface
{
public:
    virtual ~InputInterface() = default;
    // Whether the host accepts drags at all.
    virtual bool AcceptsDrags() const = 0;
    virtual bool PerformDrag(InputEvent&) { return false; }
    virtual bool UpdateDrag(InputEvent&) { return false; }
};

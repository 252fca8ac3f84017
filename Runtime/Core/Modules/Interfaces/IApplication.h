#pragma once
// The application interface a host may register (the player registers none): what core code asks
// of the application around it.
class IApplication
{
public:
    virtual ~IApplication() = default;
    // Asks the application to draw its views again soon.
    virtual void RequestRepaint() = 0;
};

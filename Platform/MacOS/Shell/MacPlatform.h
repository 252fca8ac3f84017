#pragma once
// The one seam between Marrowyn's portable shell and the system it runs on: the Cocoa layer
// implements it on macOS, Platform/MacOS/Tests' stand-in (virtual clock, scripted events, faults on
// request) everywhere else. Every call is made on the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MacPlatform
{
public:
    virtual ~MacPlatform() = default;

    // The application bundle's path (no trailing separator) and the folder that holds it.
    virtual std::string GetBundlePath() = 0;
    virtual std::string GetApplicationFolder() = 0;

    // Whether the application is the active one, and the report of user activity that keeps the
    // display awake.
    virtual bool IsApplicationActive() = 0;
    virtual void UpdateSystemActivity() = 0;

    // Whether the player window exists, and whether it is the key window showing no sheet.
    virtual bool HasPlayerWindow() = 0;
    virtual bool IsPlayerWindowKeyWithoutSheet() = 0;

    // A repeating timer of the main run loop in its common modes: fire is called every interval
    // seconds (never below kMinimumTimerInterval) until the timer is invalidated. 0 is no timer.
    using TimerId = std::uint32_t;
    virtual TimerId AddRepeatingTimer(double interval, std::function<void()> fire) = 0;
    virtual void InvalidateTimer(TimerId timer) = 0;
    // Runs the main run loop; comes back only when nothing is left to run on it.
    virtual void RunMainRunLoop() = 0;

    // The running executable's path, and the path of every image loaded into the process in the
    // dynamic loader's order (the executable among them).
    virtual std::string GetExecutablePath() = 0;
    virtual std::vector<std::string> GetLoadedImagePaths() = 0;

    // Ends the process at once with the status.
    [[noreturn]] virtual void Terminate(int status) = 0;
};

// The shortest interval a run-loop timer fires at (a shorter or non-positive one is raised to it).
constexpr double kMinimumTimerInterval = 0.0001;

// The platform in use; null until set. Not owned.
void SetMacPlatform(MacPlatform* platform);
MacPlatform* GetMacPlatform();

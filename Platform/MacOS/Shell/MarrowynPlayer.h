#pragma once
// Marrowyn's start-up, its timer-driven main loop, focus and pause handling and its orderly quit,
// over the platform seam (MacPlatform.h). Main thread only.
#include <string>

#include "Platform/MacOS/Shell/UnicodeInputView.h"

// Set by "force-gl-ref" (the OpenGL contexts then ask for the software renderer) and by
// "popupwindow" (the player window has no title bar).
extern bool g_ForceGLRefDevice;
extern bool g_PopUpWindow;
// True only while the launcher dialog may be on screen: mouse buttons alone reach the engine.
extern bool gIsConfiguring;
// True while the start-up splash screen is drawn by the tick instead of the game.
extern bool g_ShowingSplashScreen;

// The whole life of the process; the platform must be set first.
int PlayerMain(int argc, char** argv);
// Brings the engine up in Marrowyn's order; ends the process with status 1 and the failure's text on
// the console when a step fails.
void SetupTavloPlayer(bool batchMode, int argc, char** argv);
// The first valid data folder of the bundle's "Contents/Resources/Data", "Contents/Data" and
// "Data" beside the bundle; empty when none is valid.
std::string SelectMacDataFolder(const std::string& bundlePath);
// The command line's "screen-fullscreen", "screen-width", "screen-height" and "screen-quality"
// stored as player preferences; values out of their range leave the preference as it was.
void StoreScreenOptionsAsPreferences();
// The orderly shutdown; false, with the game still running, when the engine refused to quit.
bool DoQuit(bool endProcess);

// The interval of a run-loop timer for a frame rate: 1 / rate, the platform's minimum interval
// for a rate that is not positive.
double TimerIntervalForRate(int rate);

// The application delegate's portable half: the Cocoa delegate forwards its launch, activity and
// termination messages here.
class PlayerAppDelegate
{
public:
    ~PlayerAppDelegate();
    // The application and its menu made ready, start-up (SetupTavloPlayer) with the full-screen
    // item disabled, and the first timer.
    void ApplicationDidFinishLaunching(int argc, char** argv);
    // The bundle's default preferences registered; no Dock icon or menu bar for "ovrinid" or
    // "hideWindow"; the menu titles with the product
    // name (the bundle's, else "Tavlo Player").
    void PrepareApplication();
    void UpdateTimer();
    void UpdatePlayer();
    void ApplicationDidBecomeActive();
    void ApplicationDidResignActive();
    // The full-screen menu item: after start-up, when the player settings allow the switch, the
    // screen manager's full-screen state flips at once.
    void ToggleFullscreen();
    // Whether the application's dispatch hands the event to DidSendEvent first: Command key-ups
    // for the key player window, which the normal dispatch would not deliver to the view.
    bool ShouldCaptureEvent(const MacEvent& event) const;
    // Routes the event to the engine; true when it was consumed.
    bool DidSendEvent(const MacEvent& event);
    // False: the platform answers the termination request with its cancel reply.
    bool ApplicationShouldTerminate();

    bool DidStart() const { return m_DidStart; }
    // The integer rate the current timer was armed for.
    int GetTargetFrameRate() const { return m_TargetFrameRate; }
    // The rearms of the timer since start, for the shell's log and its tests.
    int GetTimerArmCount() const { return m_TimerArms; }
    // Marks start-up done without running it, for a host that brought the engine up itself.
    void MarkStarted() { m_DidStart = true; }
    // The player window's view, which turns key presses into the GUI's key and character events.
    UnicodeInputView& GetPlayerView() { return m_PlayerView; }

private:
    UnicodeInputView m_PlayerView;
    bool m_DidStart = false;
    int m_TargetFrameRate = 0;
    int m_TimerArms = 0;
    unsigned m_UpdateTimer = 0;
};

// The application's delegate while one exists (the player view hands it its events); null otherwise.
PlayerAppDelegate* GetPlayerAppDelegate();

// The window-less application of batch mode.
class BatchModePlayerApplication
{
public:
    ~BatchModePlayerApplication();
    // Arms the timer and runs the main run loop.
    void StartPlayerLoop();
    void UpdateTimer();
    void UpdatePlayer();

    int GetTargetFrameRate() const { return m_TargetFrameRate; }
    int GetTimerArmCount() const { return m_TimerArms; }

private:
    int m_TargetFrameRate = 0;
    int m_TimerArms = 0;
    unsigned m_UpdateTimer = 0;
};

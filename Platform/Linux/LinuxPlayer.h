#pragma once
// Lumbrel's start-up, main loop and shutdown (main only forwards here), and the pieces of the
// start-up that are decisions on their own: the command line's screen options and the start
// resolution. Main thread.
#include <string>
#include <vector>

// The screen options of the command line; -1 (or less, or 0 for the sizes) means not given.
struct StartupScreenOptions
{
    int fullscreen = -1; // "screen-fullscreen"
    int width = -1;      // "screen-width", at least 300
    int height = -1;     // "screen-height", at least 200
    int quality = -1;    // "screen-quality": a quality name or a number >= 0
    int monitor = -1;    // "monitor", counted from 1 on the command line, from 0 here
};

// Reads the options from the command line (SetupArgv first). A given "screen-fullscreen" is also
// stored in the preference "Screenmanager Is Fullscreen mode" so that it persists.
StartupScreenOptions ParseStartupScreenOptions();
// The quality index of "screen-quality": a name of fastest..fantastic (any case) or else the
// number it starts with (so "best" is 0); -1 when negative.
int ScreenQualityFromText(const char* text);

struct StartupResolution
{
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    int monitor = -1;
};

// The resolution the player starts with: the stored preferences with the given defaults, then the
// command line; width and height -1 (the desktop's) when native full screen is asked for and no
// size is stored or given. The result is stored back into the four preference keys.
StartupResolution DecideStartupResolution(const StartupScreenOptions& options, int defaultWidth, int defaultHeight,
                                          bool defaultIsFullScreen, bool defaultIsNativeResolution);

// The command line's switches for runs that must be repeatable; each is off when not given or
// refused (every refusal is said on the console, and the rest of the command line still applies).
struct FrameRunOptions
{
    double frameStep = 0;           // "frame-step": game seconds per frame, above 0 and at most 1
    bool framePacing = true;        // "no-frame-pacing" turns it off: frames run back to back
    int quitAfterFrames = 0;        // "quit-after-frames": the player asks itself to close after them
    std::vector<int> captureFrames; // "capture-frames": "1,60" or "1 60", counted from 1
    std::string captureFolder;      // "capture-folder": where "frame-0001.png" and so on go
};

// Reads the switches from the command line (SetupArgv first). The capture list is kept only with a
// folder (made absolute against the process's current folder), and dropped with a message when the
// player has no window to capture (noWindow: batch mode or no graphics).
FrameRunOptions ParseFrameRunOptions(bool noWindow);
// Puts the options to work for the next RunLumbrelMainLoop: the time manager's frame step, the
// capture list (its folder made when missing) and the frame count to quit after.
void ApplyFrameRunOptions(const FrameRunOptions& options);

// The executable's path from argv[0]: a symbolic link is resolved (empty when it does not
// resolve); a bare name found through PATH is the running executable (/proc/self/exe).
std::string FindExecutablePath(const char* argv0);

// The main loop without a window: frame steps until the game quits (or the process is asked to
// close) and PlayerCleanup agrees. Exposed for tests.
void RunLumbrelMainLoop();

// The whole player; the process's exit status.
int LumbrelMain(int argc, char** argv);

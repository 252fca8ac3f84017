#include "Platform/Linux/LinuxPlayer.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/Linux/AudioOutputLinux.h"
#include "Platform/Linux/ClipboardLinux.h"
#include "Platform/Linux/GraphicsContextLinux.h"
#include "Platform/Linux/InputLinux.h"
#include "Platform/Linux/LauncherDialog.h"
#include "Platform/Linux/LinuxApplicationPaths.h"
#include "Platform/Linux/LocalFileSystemLinux.h"
#include "Platform/Linux/OpenURLLinux.h"
#include "Platform/Linux/PlayerPrefsLinux.h"
#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/SelectDataFolder.h"
#include "Platform/Linux/SingleInstanceLock.h"
#include "Platform/Linux/SystemInfo.h"
#include "Platform/Linux/TavloDisplayManager.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/Linux/X11Window.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/FrameCaptureList.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ShellScripting.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const char kMonitorKey[] = "TavloSelectMonitor";

bool s_BatchMode = false;
bool s_NoGraphics = false;
bool s_SingleInstance = false;
bool s_NoLog = false;
bool s_PopupWindow = false;
SingleInstanceLock* s_InstanceLock = nullptr;
bool s_ShowingSplashScreen = false;
bool s_QuitRequested = false;
// The frames the game has run in this main loop, and the count that closes the player (0: none).
int s_FramesRun = 0;
int s_QuitAfterFrames = 0;

// A terminal's interrupt or a termination request asks the player to close, as the window
// manager's close button does: scripts are told and the player ends through its clean-up.
// Any thread may take the signal, so the flag is a lock-free atomic (safe in a handler too).
std::atomic<bool> s_CloseRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Start-up can block where no frame runs to see the request (a driver that never answers, a data
// file that never ends): a request taken before the main loop gives start-up this long to reach
// the loop's clean close, then ends the process by the signal it was sent.
constexpr unsigned kStartupCloseGraceSeconds = 10;
std::atomic<bool> s_MainLoopRunning{false};
std::atomic<int> s_CloseSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void EndStuckStartup(int)
{
    const int signal = s_CloseSignal.load();
    if (signal != 0)
    {
        ::signal(signal, SIG_DFL);
        raise(signal);
    }
    _exit(128 + (signal != 0 ? signal : SIGALRM));
}

void RequestClose(int signal)
{
    const int savedErrno = errno;
    s_CloseRequested.store(true);
    if (!s_MainLoopRunning.load())
    {
        s_CloseSignal.store(signal);
        alarm(kStartupCloseGraceSeconds);
        // The loop may have begun meanwhile and cancelled an earlier alarm: it closes by itself.
        if (s_MainLoopRunning.load())
            alarm(0);
    }
    errno = savedErrno;
}

void InstallCloseRequestHandlers()
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = RequestClose;
    // Start-up reads files meanwhile: an interrupted read restarts instead of failing.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = EndStuckStartup;
    sigaction(SIGALRM, &action, nullptr);
}

// From here a close request is seen by the loop's next step: a start-up's pending end is called off.
void BeginClosingThroughTheMainLoop()
{
    s_MainLoopRunning.store(true);
    alarm(0);
}

// The standard error the player was started with, kept before the log redirects it.
int s_StartupStandardError = -1;

void KeepStartupStandardError()
{
    if (s_StartupStandardError < 0)
        s_StartupStandardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
}

bool SameOpenFile(int a, int b)
{
    struct stat first, second;
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A line that ends the start-up. By then the log may be a file, so the line also goes to the
// standard error the player was started with, unless the console line reached it already.
void PrintFatalStartupError(const char* text)
{
    printf_console("%s", text);
    if (s_StartupStandardError < 0)
        return;
    FILE* console = GetConsoleFile() != nullptr ? GetConsoleFile() : stdout;
    fflush(console);
    if (SameOpenFile(fileno(console), s_StartupStandardError))
        return;
    for (size_t left = strlen(text); left != 0;)
    {
        const ssize_t written = write(s_StartupStandardError, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Ends main with a status: the runtime is cleaned up on every such way out.
int Finish(int status)
{
    RuntimeCleanup();
    return status;
}

void RunWhilePausedCallbacks()
{
    GlobalCallbacks::Get().whilePaused.Invoke();
}

// The frame step of one pass; false when the pass goes on to the quit handling at once.
bool RunFrameStep()
{
    if (s_QuitRequested)
        return true;
    // A quit asked for before this frame (the flag may be set between passes) still gets the quit
    // handling, so scripts are told and the engine is cleaned up.
    if (GetInputManager().GetShouldQuit())
        return false;
    // The splash owns the whole frame until its fade begins; the game's first frames then draw the
    // fade over themselves.
    if (s_ShowingSplashScreen)
    {
        DrawSplashScreen(true);
        if (IsSplashScreenFadeComplete())
        {
            s_ShowingSplashScreen = false;
            PlayerLoadFirstScene(false);
            PlayerInitState();
        }
        return !GetInputManager().GetShouldQuit();
    }
    if (GetPlayerPause() == kPlayerPaused)
    {
        RunWhilePausedCallbacks();
        return true;
    }
    if (GetPlayerPause() == kPlayerPausing)
        SetPlayerPause(kPlayerPaused, true);
    SetIsBatchmode(s_BatchMode);
    InputProcess();
    // A close request the pump drained goes to the quit handling like one the loop saw itself.
    if (TakeWindowCloseRequest())
        return false;
    ++s_FramesRun;
    QueueFrameCapture(s_FramesRun);
    PlayerLoop();
    // Asked as the window's close button asks, so the game ends through the same clean-up (and a
    // script that cancels the quit is asked again after the next frame).
    if (s_QuitAfterFrames > 0 && s_FramesRun >= s_QuitAfterFrames && !s_CloseRequested.exchange(true))
        printf_console("Closing after %d frames\n", s_FramesRun);
    return !GetInputManager().GetShouldQuit();
}

// The product folder's "Player.log". Without a per-user folder (no HOME and no XDG_CONFIG_HOME)
// there is nowhere to keep it: the log stays on standard output rather than landing at the root of
// the file system.
void OpenDefaultPlayerLog()
{
    const std::string folder = GetProductConfigFolder();
    if (folder.empty())
    {
        LogOutputToSpecificFile("");
        printf_console("No per-user folder for Player.log: logging to standard output only\n");
        return;
    }
    LogOutputToSpecificFile((folder + "/Player.log").c_str());
}

ScreenManager* CreateScreenManagerLinux()
{
    return new ScreenManagerLinux();
}

// The screen manager's window and the master GL context; false after the screen manager's message
// (the caller ends with status -1). No master context ends the process at once.
bool OpenPlayerWindow(ScreenManagerLinux* screen, const StartupResolution& resolution, int quality)
{
    if (screen == nullptr || !screen->Init(s_BatchMode, resolution.width, resolution.height, resolution.fullscreen,
                                           quality, resolution.monitor, s_PopupWindow))
    {
        PrintFatalStartupError("Failed to initialize ScreenManager\n");
        return false;
    }
    CreateMasterGraphicsContext(g_ForcedGLLevel != 0 ? g_ForcedGLLevel : 12, screen->GetDisplay(), screen->GetWindow());
    if (!IsMasterGraphicsContextValid())
    {
        PrintFatalStartupError("Failed to create valid graphics context: please ensure you meet the minimum "
                               "requirements\nE.g. OpenGL core profile 3.2 or later for OpenGL Core renderer\n");
        exit(1);
    }
    return true;
}

// The main context shared with the master, its vertical sync, then the player's screen mode and
// the quality level the command line asked for (-1: none).
void StartMainGraphicsContext(ScreenManagerLinux& screen, int commandLineQuality)
{
    {
        GfxDeviceOwnershipScope ownership;
        GraphicsContextHandle main =
            CreateGraphicsContext(GetMasterContextLevel(), screen.GetDisplay(), screen.GetWindow(), true);
        SetMainGraphicsContext(main);
        ActivateMainContextGL();
        const QualitySetting* level = GetQualityLevelPtr(-1);
        const int vsync = level != nullptr ? level->vSyncCount : 1;
        printf_console("Default vsync count %d\n", std::min(vsync, GetGraphicsCaps().maxVSyncInterval));
        SetSyncToVBL(main, vsync);
    }
    TavloDisplayManager_InitScripting();
    // The mode decided at start-up is in the preferences by now.
    if (!SwitchToStandaloneDefaultSettings())
        screen.SetResolutionImmediate(1024, 768, false, 0);
    if (commandLineQuality >= 0)
        if (QualitySettings* quality = GetQualitySettingsPtr())
            quality->SetCurrentIndex(commandLineQuality, true);
}

enum WindowEventsResult
{
    kNoWindowEvent,
    kWindowEventHandled, // a client message or a configure event: the pass ends without a frame
    kWindowEventThenFrame,
    kWindowCloseRequested
};

// One window event and one client message of the player window at most, as one pass takes them.
WindowEventsResult PumpWindowEvents(ScreenManagerLinux& screen, XEvent& event)
{
    Display* display = screen.GetDisplay();
    // Held off while the game runs; a paused game lets it start.
    if (GetPlayerPause() != kPlayerPaused)
        ResetScreenSaver(display);
    WindowEventsResult result = kNoWindowEvent;
    if (CheckWindowEvent(display, screen.GetWindow(), StructureNotifyMask | VisibilityChangeMask | FocusChangeMask,
                         &event))
    {
        if (event.type == FocusIn || event.type == FocusOut)
        {
            if (event.xfocus.window == screen.GetWindow())
                SetPlayerFocus(event.type == FocusIn);
        }
        else if (event.type == ConfigureNotify)
        {
            if (event.xconfigure.width != 0x7FFF && event.xconfigure.height != 0x7FFF)
                screen.WindowSizeChanged(event.xconfigure.width, event.xconfigure.height, event.xconfigure.serial);
            return kWindowEventHandled;
        }
        result = kWindowEventThenFrame;
    }
    if (CheckTypedWindowEvent(display, screen.GetWindow(), ClientMessage, &event))
        return IsDeleteWindowMessage(display, &event) ? kWindowCloseRequested : kWindowEventHandled;
    return result;
}

} // namespace

void RunLumbrelMainLoop()
{
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    Display* display = screen != nullptr ? screen->GetDisplay() : nullptr;
    XEvent* event = static_cast<XEvent*>(malloc(size_t(EventSize())));
    // The quit that ended an earlier loop of this process is handled: left set, every frame step of
    // this loop would return at once and the loop would never end.
    s_QuitRequested = false;
    s_FramesRun = 0;
    BeginClosingThroughTheMainLoop();
    for (;;)
    {
        bool keep = true;
        const WindowEventsResult events = display != nullptr ? PumpWindowEvents(*screen, *event) : kNoWindowEvent;
        if (events == kWindowEventHandled)
            continue;
        if (s_CloseRequested.exchange(false) || events == kWindowCloseRequested)
            keep = false;
        else
            keep = RunFrameStep();
        if (keep)
            continue;
        if (s_QuitRequested)
            break;
        if (PlayerCleanup(false))
        {
            s_QuitRequested = true;
            break;
        }
    }
    free(event);
}

namespace
{
// The number of a command-line option; false, said on the console, when it does not fit 32 bits:
// the option is then ignored rather than wrapped into another value.
bool ReadNumberOption(const char* option, const std::string& value, int& number)
{
    if (StringToIntChecked(value.c_str(), number))
        return true;
    printf_console("Ignoring -%s %s: the number is out of range\n", option, value.c_str());
    return false;
}
} // namespace

int ScreenQualityFromText(const char* text)
{
    static const char* const kNames[] = {"fastest", "fast", "simple", "good", "beautiful", "fantastic"};
    const std::string lower = ToLower(std::string(text));
    for (int i = 0; i < 6; ++i)
        if (lower == kNames[i])
            return i;
    int number = -1;
    return ReadNumberOption("screen-quality", text, number) && number >= 0 ? number : -1;
}

StartupScreenOptions ParseStartupScreenOptions()
{
    StartupScreenOptions options;
    int number = 0;
    const std::string fullscreen = GetFirstValueForARGV("screen-fullscreen");
    if (!fullscreen.empty() && ReadNumberOption("screen-fullscreen", fullscreen, number))
    {
        PlayerPrefs::SetInt(kScreenFullscreenPreference, number);
        options.fullscreen = number;
    }
    const std::string width = GetFirstValueForARGV("screen-width");
    if (!width.empty() && ReadNumberOption("screen-width", width, number) && number > 299)
        options.width = number;
    const std::string height = GetFirstValueForARGV("screen-height");
    if (!height.empty() && ReadNumberOption("screen-height", height, number) && number > 199)
        options.height = number;
    const std::string quality = GetFirstValueForARGV("screen-quality");
    if (!quality.empty())
        options.quality = ScreenQualityFromText(quality.c_str());
    const std::string monitor = GetFirstValueForARGV("monitor");
    // Counted from 1; anything below is "not given" (and the lowest int has no predecessor).
    if (!monitor.empty() && ReadNumberOption("monitor", monitor, number))
        options.monitor = number > 0 ? number - 1 : -1;
    return options;
}

namespace
{
const char kFrameStepOption[] = "frame-step";
const char kNoFramePacingOption[] = "no-frame-pacing";
const char kQuitAfterFramesOption[] = "quit-after-frames";
const char kCaptureFramesOption[] = "capture-frames";
const char kCaptureFolderOption[] = "capture-folder";
// Longer frames would run thousands of fixed steps each.
constexpr double kLongestFrameStep = 1.0;

bool IsDecimalDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A frame number or count of 1 or more; false, said on the console, for anything else.
bool ReadFrameNumber(const char* option, const std::string& value, int& number)
{
    if (!IsDecimalDigits(value))
    {
        printf_console("Ignoring -%s %s: not a whole number of 1 or more\n", option, value.c_str());
        return false;
    }
    if (!ReadNumberOption(option, value, number))
        return false;
    if (number >= 1)
        return true;
    printf_console("Ignoring -%s %s: not a whole number of 1 or more\n", option, value.c_str());
    return false;
}

// The option's first value, or "" (said on the console) when it is given without one.
std::string ValueOfGivenOption(const char* option)
{
    if (!HasARGV(option))
        return std::string();
    const std::string value = GetFirstValueForARGV(option);
    if (value.empty())
        printf_console("Ignoring -%s: it needs a value\n", option);
    return value;
}

double ReadFrameStep(const std::string& value)
{
    char* end = nullptr;
    const double seconds = strtod(value.c_str(), &end);
    // "!(a && b)" so that NaN is refused too.
    if (end != value.c_str() + value.size() || !(seconds > 0 && seconds <= kLongestFrameStep))
    {
        printf_console("Ignoring -%s %s: not a number of seconds above 0 and at most 1\n", kFrameStepOption,
                       value.c_str());
        return 0;
    }
    return seconds;
}

std::vector<int> ReadCaptureFrames()
{
    std::vector<int> frames;
    for (const std::string& value : GetValuesForARGV(kCaptureFramesOption))
    {
        size_t start = 0;
        for (;;)
        {
            const size_t comma = value.find(',', start);
            const std::string entry =
                value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            int frame = 0;
            if (!entry.empty() && ReadFrameNumber(kCaptureFramesOption, entry, frame))
                frames.push_back(frame);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return frames;
}
} // namespace

FrameRunOptions ParseFrameRunOptions(bool noWindow)
{
    FrameRunOptions options;
    options.framePacing = !HasARGV(kNoFramePacingOption);
    const std::string step = ValueOfGivenOption(kFrameStepOption);
    if (!step.empty())
        options.frameStep = ReadFrameStep(step);
    const std::string quitAfter = ValueOfGivenOption(kQuitAfterFramesOption);
    int number = 0;
    if (!quitAfter.empty() && ReadFrameNumber(kQuitAfterFramesOption, quitAfter, number))
        options.quitAfterFrames = number;
    if (!HasARGV(kCaptureFramesOption))
        return options;
    const std::string folder = ValueOfGivenOption(kCaptureFolderOption);
    if (noWindow)
        printf_console("Ignoring -%s: there is no window to capture (-batchmode or -nographics)\n",
                       kCaptureFramesOption);
    else if (folder.empty())
        printf_console("Ignoring -%s: no -%s given\n", kCaptureFramesOption, kCaptureFolderOption);
    else
    {
        options.captureFrames = ReadCaptureFrames();
        // Relative to where the player was started: the player changes its own current folder.
        char current[PATH_MAX];
        if (folder[0] != '/' && getcwd(current, sizeof(current)) != nullptr)
            options.captureFolder = AppendPathName(current, folder);
        else
            options.captureFolder = folder;
    }
    return options;
}

void ApplyFrameRunOptions(const FrameRunOptions& options)
{
    TimeManager::SetFrameStep(options.frameStep);
    TimeManager::SetFramePacing(options.framePacing);
    s_QuitAfterFrames = options.quitAfterFrames;
    std::vector<int> frames = options.captureFrames;
    if (!frames.empty() && !IsDirectoryCreated(options.captureFolder) &&
        !CreateDirectoryRecursive(options.captureFolder))
    {
        printf_console("Ignoring -%s: cannot make the folder %s\n", kCaptureFramesOption,
                       options.captureFolder.c_str());
        frames.clear();
    }
    SetFrameCaptureList(frames, options.captureFolder);
}

StartupResolution DecideStartupResolution(const StartupScreenOptions& options, int defaultWidth, int defaultHeight,
                                          bool defaultIsFullScreen, bool defaultIsNativeResolution)
{
    // The native rule is decided on the stored choice, before the command line changes it.
    const StoredScreenMode stored =
        ReadStoredScreenMode(defaultWidth, defaultHeight, defaultIsFullScreen, defaultIsNativeResolution);
    StartupResolution result;
    result.fullscreen = stored.fullscreen;
    result.width = stored.width;
    result.height = stored.height;
    result.monitor = PlayerPrefs::GetInt(kMonitorKey, -1);
    if (options.fullscreen >= 0)
        result.fullscreen = options.fullscreen != 0;
    if (options.width > 0)
        result.width = options.width;
    if (options.height > 0)
        result.height = options.height;
    if (options.monitor >= 0)
        result.monitor = options.monitor;
    if (stored.nativeResolution && options.width <= 0 && options.height <= 0)
    {
        result.width = -1;
        result.height = -1;
        result.fullscreen = true;
    }
    PlayerPrefs::SetInt(kScreenWidthPreference, result.width);
    PlayerPrefs::SetInt(kScreenHeightPreference, result.height);
    PlayerPrefs::SetInt(kScreenFullscreenPreference, result.fullscreen ? 1 : 0);
    PlayerPrefs::SetInt(kMonitorKey, result.monitor);
    return result;
}

std::string FindExecutablePath(const char* argv0)
{
    std::string path = argv0 != nullptr ? argv0 : "";
    // Run through PATH, argv[0] is only a name: joining it to the current directory would point
    // at a file that is not there. The kernel knows the running executable.
    if (path.find('/') == std::string::npos)
    {
        char buffer[PATH_MAX + 1];
        const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
        if (length > 0)
            path.assign(buffer, size_t(length));
    }
    if (IsSymlink(path))
    {
        const std::string resolved = ResolveSymlinks(path);
        // A link that does not resolve comes back unchanged.
        return resolved == path ? std::string() : resolved;
    }
    return path;
}

int LumbrelMain(int argc, char** argv)
{
    KeepStartupStandardError();
    InstallCloseRequestHandlers();
    SetScreenManagerFactory(CreateScreenManagerLinux);
    // The command line is known before the memory manager starts, so options that shape it apply.
    RuntimeInitialize(argc, const_cast<const char**>(argv));
    GetTimeSinceStartup();
    SetupFileLimits();
    OpenX11Display();
    SetupArgv(argc, const_cast<const char**>(argv));
    s_BatchMode = IsBatchmode();

    const StartupScreenOptions screenOptions = ParseStartupScreenOptions();
    if (HasARGV("nographics"))
    {
        s_NoGraphics = true;
        s_BatchMode = true;
    }
    ParseGfxDeviceArgs();
    s_SingleInstance = HasARGV("single-instance");
    s_NoLog = HasARGV("nolog");
    const bool logFileGiven = HasARGV("logfile");
    if (logFileGiven)
        LogOutputToSpecificFile(GetFirstValueForARGV("logfile").c_str());
    if (HasARGV("cleanedLogFile"))
    {
        const std::string cleaned = GetFirstValueForARGV("cleanedLogFile");
        if (FILE* file = fopen(cleaned.c_str(), "w"))
            InitializeCleanedLogFile(file);
    }
    // After the log is set up, so that refusals land in it.
    const FrameRunOptions frameRunOptions = ParseFrameRunOptions(s_BatchMode || s_NoGraphics);
    s_PopupWindow = HasARGV("popupwindow");

    std::string path = FindExecutablePath(argc > 0 ? argv[0] : nullptr);
    if (path.empty())
    {
        PrintFatalStartupError("No path found\n");
        return Finish(1);
    }
    if (IsAbsoluteFilePath(path))
        File::SetCurrentDirectory(DeleteLastPathNameComponent(path));
    else
    {
        char folder[1024] = {};
        if (getcwd(folder, sizeof(folder) - 1) != nullptr)
        {
            File::SetCurrentDirectory(folder);
            printf_console("Set current directory to %s\n", folder);
        }
        if (path.size() > 2 && path.compare(0, 2, "./") == 0)
            path.erase(0, 2);
        path = PathToAbsolutePath(path);
    }
    printf_console("Found path: %s\n", path.c_str());
    SetApplicationPath(path);
    const std::string dataFolder = SelectDataFolder();
    PublishLocalFileSystemFolders();
    if (s_NoGraphics)
        g_ForcedGfxRenderer = kGfxRendererNull;
    if (dataFolder.empty())
    {
        PrintFatalStartupError("There is no data folder\n");
        return Finish(1);
    }

    ShellScripting scripting;
    scripting.installInput = &InstallLinuxPlatformInput;
    scripting.assemblyFolders = {AppendPathName(dataFolder, "Managed"), AppendPathName(dataFolder, "Mono")};
    scripting.configFolder = AppendPathName(dataFolder, "Mono/etc");
    scripting.libraryFolder = AppendPathName(dataFolder, "Mono");
    if (!StartShellScripting(scripting, argc, argv, false))
    {
        PrintFatalStartupError("Failed to load mono\n");
        return Finish(1);
    }
    {
        PlatformApplicationOperations application;
        application.runtimePlatform = []() { return int(systeminfo::GetRuntimePlatform()); };
        application.systemLanguage = []() { return systeminfo::GetSystemLanguage(); };
        application.openURL = &OpenURL;
        application.dataPath = &GetAppDataPath;
        application.persistentDataPath = &GetPersistentDataPathApplicationSpecific;
        application.temporaryCachePath = &GetTemporaryCachePathApplicationSpecific;
        SetPlatformApplicationOperations(&application);
    }
    // GUIUtility.systemCopyBuffer is the window's clipboard selection.
    SetSystemCopyBufferFunctions({&GetCopyBuffer, &SetCopyBuffer});
    AudioManager::SetOutputReporter(&LogAudioOutput);
    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
    {
        PrintFatalStartupError("Failed to initialize player\n");
        return Finish(1);
    }

    const PlayerSettings& settings = *GetPlayerSettingsPtr();
    if (s_SingleInstance || settings.forceSingleInstance)
    {
        const std::string folder = GetProductConfigFolder();
        if (s_InstanceLock == nullptr)
            s_InstanceLock = new SingleInstanceLock(folder);
        if (s_InstanceLock->AcquireSingleInstanceLock())
        {
            ErrorString("Player is already running");
            return Finish(0);
        }
    }
    SyncPlayerPrefsKeepingEarlyValues();
    if (!s_NoLog && !logFileGiven)
        OpenDefaultPlayerLog();
    // The dialog may change the stored screen settings that the decision below reads.
    if (!s_BatchMode && !s_NoGraphics)
        DisplayVindralIfNecessary();

    const StartupResolution resolution =
        DecideStartupResolution(screenOptions, settings.defaultScreenWidth, settings.defaultScreenHeight,
                                settings.defaultIsFullScreen, settings.defaultIsNativeResolution);
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    if (!s_NoGraphics && !OpenPlayerWindow(screen, resolution, screenOptions.quality))
        return Finish(-1);
    SetGraphicsBatchMode(s_BatchMode);
    if (!PlayerInitEngineGraphics(s_BatchMode))
    {
        PrintFatalStartupError("Failed to initialize player\n");
        return Finish(1);
    }
    if (s_BatchMode || s_NoGraphics || screen == nullptr)
    {
        SwitchToBatchmode();
        if (screen != nullptr)
            screen->SwitchToBatchmode();
    }
    else
        StartMainGraphicsContext(*screen, screenOptions.quality);
    InputInit();
    ApplyFrameRunOptions(frameRunOptions);
    if (!s_BatchMode && GetShouldShowSplashScreen())
    {
        // The loop draws the splash and loads the first scene once its fade begins.
        s_ShowingSplashScreen = true;
        BeginSplashScreen();
        if (ScreenManager* screenManager = GetScreenManagerPtr())
            screenManager->SetAllowCursorLock(true);
    }
    else
    {
        // The first scene loads before the frame loop starts, synchronously.
        s_ShowingSplashScreen = false;
        PlayerLoadFirstScene(false);
        PlayerInitState();
    }

    if (screen != nullptr && screen->GetDisplay() != nullptr)
        RaiseWindow(screen->GetDisplay(), screen->GetWindow());
    RunLumbrelMainLoop();

    PlayerPrefs::Sync();
    // The clean-up deletes the screen manager, whose connection goes with it (the server then lets
    // the screen saver run again); a manager still there gets the saver back explicitly.
    if (ScreenManagerLinux* remaining = GetScreenManagerLinuxPtr(); remaining != nullptr && remaining->GetDisplay())
        ActivateScreenSaver(remaining->GetDisplay());
    CloseX11Display();
    return Finish(0);
}

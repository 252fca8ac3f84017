#include "Platform/MacOS/Shell/MarrowynPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Platform/MacOS/Shell/CursorsOSX.h"
#include "Platform/MacOS/Shell/GameCenterGlue.h"
#include "Platform/MacOS/Shell/GraphicsContextOSX.h"
#include "Platform/MacOS/Shell/HIDInput.h"
#include "Platform/MacOS/Shell/LocalFileSystemOSX.h"
#include "Platform/MacOS/Shell/MacEvents.h"
#include "Platform/MacOS/Shell/MacInput.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/MarrowynEngineServices.h"
#include "Platform/MacOS/Shell/MetalSurface.h"
#include "Platform/MacOS/Shell/OpenURLOSX.h"
#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"
#include "Platform/MacOS/Shell/ScreenManagerOSX.h"
#include "Platform/MacOS/Shell/Vindral.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Unicode/ConvertUTF.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/GfxDevice/metal/TavloGraphicsMetal.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ShellScripting.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Player/TimeManager.h"

bool g_ForceGLRefDevice = false;
bool g_PopUpWindow = false;
bool gIsConfiguring = false;
bool g_ShowingSplashScreen = false;

namespace
{
int s_ArgC = 0;
char** s_ArgV = nullptr;

MacPlatform& Platform()
{
    return *GetMacPlatform();
}

[[noreturn]] void FailStartup(const char* text)
{
    printf_console("%s", text);
    fflush(nullptr);
    Platform().Terminate(1);
    // A platform whose Terminate came back still ends the start-up here.
    std::_Exit(1);
}

bool IsValidMacDataFolder(const std::string& folder)
{
    return IsFileCreated(AppendPathName(folder, "globalgamemanagers")) ||
           IsFileCreated(AppendPathName(folder, "data.tavlo3d"));
}

// The batch loop's rate: the target frame rate, 60 when that is below 1.
int BatchModeFrameRate()
{
    const int rate = GetTargetFrameRate();
    return rate < 1 ? 60 : rate;
}

void StoreOption(const char* option, const char* key, int minimum)
{
    if (!HasARGV(option))
        return;
    const int value = StringToInt(GetFirstValueForARGV(option));
    if (value >= minimum)
        PlayerPrefs::SetInt(key, value);
}
} // namespace

double TimerIntervalForRate(int rate)
{
    const double interval = rate > 0 ? 1.0 / rate : 0.0;
    return interval < kMinimumTimerInterval ? kMinimumTimerInterval : interval;
}

std::string SelectMacDataFolder(const std::string& bundlePath)
{
    const std::string candidates[] = {AppendPathName(bundlePath, "Contents/Resources/Data"),
                                      AppendPathName(bundlePath, "Contents/Data"),
                                      AppendPathName(DeleteLastPathNameComponent(bundlePath), "Data")};
    for (const std::string& folder : candidates)
        if (IsValidMacDataFolder(folder))
            return folder;
    return std::string();
}

void StoreScreenOptionsAsPreferences()
{
    // INT_MIN: the full-screen flag is stored whatever its value.
    StoreOption("screen-fullscreen", "Screenmanager Is Fullscreen mode", INT32_MIN);
    StoreOption("screen-width", "Screenmanager Resolution Width", 300);
    StoreOption("screen-height", "Screenmanager Resolution Height", 200);
    StoreOption("screen-quality", "TavloGraphicsQuality", 1);
}

void SetupTavloPlayer(bool batchMode, int argc, char** argv)
{
    File::SetCurrentDirectory(Platform().GetApplicationFolder());
    const std::string bundlePath = Platform().GetBundlePath();
    const std::string dataFolder = SelectMacDataFolder(bundlePath);
    if (dataFolder.empty())
        FailStartup("Failed to locate data folder\n");
    PublishLocalFileSystemFoldersOSX();
    InstallMarrowynApplicationFolders(dataFolder);

    // The runtime library is opened from the data folder's "Mono" (a Mac build links it); its
    // failure shows as the engine's, which cannot start without scripts.
    ShellScripting scripting;
    scripting.installInput = &InstallMacPlatformInput;
    scripting.gameService = true;
    GameCenter::InstallShellGameCenterGlue();
    scripting.assemblyFolders = {AppendPathName(dataFolder, "Managed")};
    scripting.configFolder = AppendPathName(bundlePath, "Contents/Data/Managed/etc");
    scripting.libraryFolder = AppendPathName(dataFolder, "Mono");
    StartShellScripting(scripting, argc, argv, false);
    InstallMacApplicationOperations();
    // GUIUtility.systemCopyBuffer is the system clipboard.
    SetSystemCopyBufferFunctions({&GetCopyBuffer, &SetCopyBuffer});
    if (!PlayerInitEngineNoGraphics(dataFolder, AppendPathName(bundlePath, "Contents")))
        FailStartup("Failed to initialize engine\n");

    gIsConfiguring = true;
    if (!batchMode)
        DisplayVindralIfNecessary();
    gIsConfiguring = false;

    // The Metal device reaches the window's layer and drawables through the shell, and plug-ins
    // the framework bundle the shell loaded.
    InstallMetalShell();
    metal::SetMetalBundleGetter(&TavloGetMetalBundle);
    if (!PlayerInitEngineGraphics(batchMode))
        FailStartup("Failed to initialize engine graphics\n");
    TavloGfxInitedCallback();
    TavloDisplayManager_InitScripting();
    if (batchMode)
    {
        SwitchToBatchmode();
        if (auto* screen = dynamic_cast<ScreenManagerOSX*>(GetScreenManagerPtr()))
            screen->SwitchToBatchmode();
    }
    else
    {
        StoreScreenOptionsAsPreferences();
        if (!SwitchToStandaloneDefaultSettings())
            FailStartup("Tavlo could not switch resolutions\n");
    }
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetAllowCursorLock(true);

    if (batchMode || !GetShouldShowSplashScreen())
    {
        g_ShowingSplashScreen = false;
        PlayerLoadFirstScene(false);
        PlayerInitState();
    }
    else
    {
        g_ShowingSplashScreen = true;
        BeginSplashScreen();
    }
}

bool DoQuit(bool endProcess)
{
    if (!PlayerCleanup(false))
        return false;
    // The OpenGL main and master contexts go once the device is gone (nothing without OpenGL); the
    // Metal surfaces are released by the device's own destruction.
    macgl::CleanupGraphicsContextsOSX();
    RuntimeCleanup();
    if (endProcess)
        Platform().Terminate(0);
    return true;
}

int PlayerMain(int argc, char** argv)
{
    // Before anything asks the engine for the machine's facts or its displays.
    InstallMarrowynEngineServices();
    SetupFileLimits();
    s_ArgC = argc;
    s_ArgV = argv;
    // Hands the command line to the option parser first.
    RuntimeInitialize(argc, const_cast<const char**>(argv));
    ParseGfxDeviceArgs();
    if (HasARGV("force-gl-ref"))
        g_ForceGLRefDevice = true;
    if (HasARGV("popupwindow"))
        g_PopUpWindow = true;
    const bool batchMode = IsBatchmode();
    SetScreenManagerFactory(CreateScreenManagerOSX);
    // Without a Metal device on the host (any but a Mac), a run without graphics takes the null
    // device, as Lumbrel does.
    if (HasARGV("nographics"))
        g_ForcedGfxRenderer = kGfxRendererNull;
    if (HasARGV("logfile"))
        LogOutputToSpecificFile(GetFirstValueForARGV("logfile").c_str());
    if (HasARGV("cleanedLogFile"))
    {
        if (FILE* file = fopen(GetFirstValueForARGV("cleanedLogFile").c_str(), "w"))
            InitializeCleanedLogFile(file);
    }
    if (batchMode)
    {
        SetupTavloPlayer(true, argc, argv);
        BatchModePlayerApplication application;
        // Comes back only when no timer is left; the game ends through DoQuit.
        application.StartPlayerLoop();
        return 0;
    }
    // The Cocoa application's run (which calls ApplicationDidFinishLaunching with s_ArgC and
    // s_ArgV) comes with the macOS build; here the portable delegate drives the same loop.
    PlayerAppDelegate delegate;
    delegate.ApplicationDidFinishLaunching(s_ArgC, s_ArgV);
    Platform().RunMainRunLoop();
    RuntimeCleanup();
    return 0;
}

namespace
{
PlayerAppDelegate* s_AppDelegate = nullptr;
} // namespace

PlayerAppDelegate* GetPlayerAppDelegate()
{
    return s_AppDelegate;
}

PlayerAppDelegate::~PlayerAppDelegate()
{
    if (s_AppDelegate == this)
        s_AppDelegate = nullptr;
    if (m_UpdateTimer != 0 && GetMacPlatform() != nullptr)
        Platform().InvalidateTimer(m_UpdateTimer);
}

void PlayerAppDelegate::PrepareApplication()
{
    RegisterDefaultPreferences();
    if (HasARGV("ovrinid") || HasARGV("hideWindow"))
        Platform().SetActivationPolicyProhibited();
    std::string product = Platform().GetBundleName();
    if (product.empty())
        product = "Tavlo Player";
    Platform().SetMenuTitles("About " + product + "\xE2\x80\xA6", "Hide " + product, "Quit " + product,
                             "About " + product);
}

void PlayerAppDelegate::ApplicationDidFinishLaunching(int argc, char** argv)
{
    s_AppDelegate = this;
    PrepareApplication();
    Platform().SetFullscreenMenuItemEnabled(false);
    SetupTavloPlayer(false, argc, argv);
    m_DidStart = true;
    Platform().SetFullscreenMenuItemEnabled(true);
    UpdateTimer();
}

void PlayerAppDelegate::UpdateTimer()
{
    if (!m_DidStart)
        return;
    if (Platform().IsApplicationActive() && GetPlayerPause() != kPlayerRunning)
        SetPlayerPause(kPlayerRunning, true);
    if (m_UpdateTimer != 0)
        Platform().InvalidateTimer(m_UpdateTimer);
    m_UpdateTimer = 0;
    m_TargetFrameRate = int(GetActualTargetFrameRate());
    if (GetPlayerPause() != kPlayerPaused)
    {
        m_UpdateTimer =
            Platform().AddRepeatingTimer(TimerIntervalForRate(m_TargetFrameRate), [this]() { UpdatePlayer(); });
        ++m_TimerArms;
    }
}

void PlayerAppDelegate::UpdatePlayer()
{
    if (g_ShowingSplashScreen)
    {
        DrawSplashScreen(true);
        if (!IsSplashScreenFadeComplete())
            return;
        g_ShowingSplashScreen = false;
        PlayerLoadFirstScene(false);
        PlayerInitState();
    }
    // A cursor the system changed meanwhile is the game's again.
    Cursors::ResetCursor();
    if (GetPlayerPause() == kPlayerPaused)
    {
        GlobalCallbacks::Get().whilePaused.Invoke();
        return;
    }
    if (Platform().IsApplicationActive() || GetPlayerShouldRunInBackground() || GetPlayerPause() != kPlayerRunning)
        Platform().UpdateSystemActivity();
    else
        SetPlayerPause(kPlayerPaused, true);
    // The integer parts: the timer was armed for one, and a fractional rate (a 59.94 Hz display)
    // would otherwise rearm it, a whole interval later, on every tick.
    if (m_TargetFrameRate != int(GetActualTargetFrameRate()))
        UpdateTimer();
    InputReadMouseState(Platform());
    InputReadMousePosition(Platform());
    if (Platform().IsApplicationActive())
    {
        InputReadJoysticks(Platform());
        InputGetKeyboardIMEMode(Platform());
    }
    RecreateSurfaceIfNeeded();
    PlayerLoop();
    if (GetInputManager().GetShouldQuit())
        DoQuit(true);
}

void PlayerAppDelegate::ApplicationDidBecomeActive()
{
    UpdateTimer();
    SetPlayerFocus(true);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetAllowCursorLock(true);
}

void PlayerAppDelegate::ApplicationDidResignActive()
{
    SetPlayerFocus(false);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetAllowCursorLock(false);
}

void PlayerAppDelegate::ToggleFullscreen()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    ScreenManager* screen = GetScreenManagerPtr();
    if (!m_DidStart || settings == nullptr || !settings->allowFullscreenSwitch || screen == nullptr)
        return;
    screen->SetIsFullScreenImmediate(!screen->IsFullScreen());
}

bool PlayerAppDelegate::ShouldCaptureEvent(const MacEvent& event) const
{
    return m_DidStart && event.type == MacEventType::kKeyUp && (event.modifierFlags & kMacCommandFlag) != 0 &&
           Platform().HasPlayerWindow() && Platform().IsPlayerWindowKeyWithoutSheet();
}

bool PlayerAppDelegate::DidSendEvent(const MacEvent& event)
{
    const MacEventType type = event.type;
    const bool buttonDown = type == MacEventType::kLeftMouseDown || type == MacEventType::kRightMouseDown ||
                            type == MacEventType::kOtherMouseDown;
    const bool buttonUp = type == MacEventType::kLeftMouseUp || type == MacEventType::kRightMouseUp ||
                          type == MacEventType::kOtherMouseUp;
    InputManager& input = GetInputManager();
    if (gIsConfiguring)
    {
        if (buttonDown || buttonUp)
            input.SetKeyState(kMouseButtonKeyBase + event.buttonNumber, buttonDown);
        return false;
    }
    if (!m_DidStart)
        return false;
    if (buttonDown)
        ResetUnicodeInput();
    const bool moved = type == MacEventType::kMouseMoved || type == MacEventType::kLeftMouseDragged ||
                       type == MacEventType::kRightMouseDragged || type == MacEventType::kOtherMouseDragged;
    if (buttonDown || buttonUp || moved || type == MacEventType::kScrollWheel || type == MacEventType::kFlagsChanged)
    {
        // An event of the player window is taken into its view (the content view, so a press in
        // the title bar lands above it and is ignored); any other from the input manager's mouse.
        double viewHeight = -1.0;
        MacPlatform* platform = GetMacPlatform();
        double contentWidth = 0.0, contentHeight = 0.0;
        if (event.inPlayerWindow && platform != nullptr && platform->HasPlayerWindow() &&
            platform->GetPlayerWindowContentSize(contentWidth, contentHeight) && std::isfinite(contentHeight) &&
            contentHeight >= 0.0)
            viewHeight = contentHeight;
        GetGUIEventManager().QueueEvent(MakeInputEvent(event, viewHeight, true));
        if (buttonDown || buttonUp)
        {
            if (event.inPlayerWindow)
                input.SetKeyState(kMouseButtonKeyBase + event.buttonNumber, buttonDown);
            return false;
        }
        if (moved)
        {
            InputProcessMouseMove(event.deltaX, event.deltaY);
            return false;
        }
        if (type == MacEventType::kScrollWheel)
        {
            input.m_MouseScrollDelta.x += float(event.deltaX);
            input.m_MouseScrollDelta.y += float(event.deltaY);
            return false;
        }
    }
    // A focused text field that eats key presses keeps key and modifier states from the game.
    const bool eat = input.GetTextFieldInput() && input.GetEatKeyPressOnTextFieldFocus();
    if (type == MacEventType::kKeyDown || type == MacEventType::kKeyUp)
    {
        if (!eat)
            input.SetKeyState(MapCocoaScancodeToSDL(event.keyCode), type == MacEventType::kKeyDown);
        if (type == MacEventType::kKeyUp)
        {
            m_PlayerView.KeyUpImpl(event);
            return false;
        }
        if ((event.modifierFlags & kMacCommandFlag) != 0)
        {
            // Select all, copy and paste reach a focused text field; other Command keys are the menus'.
            const char16_t first = event.characters.empty() ? u'\0' : event.characters[0];
            if (!input.GetTextFieldInput() || (first != u'a' && first != u'c' && first != u'v'))
                return false;
        }
        m_PlayerView.KeyDownImpl(event);
        if (!event.inPlayerWindow && Platform().HasPlayerWindow())
            return true;
        std::u16string normalised = event.characters;
        for (char16_t& unit : normalised)
            unit = char16_t(NormalizeInputCharacter(uint16_t(unit)));
        std::string utf8;
        ConvertUTF16toUTF8(reinterpret_cast<const UTF16*>(normalised.data()), int(normalised.size()), utf8);
        input.m_InputString += utf8;
        return true;
    }
    if (type == MacEventType::kFlagsChanged)
    {
        if (!eat)
            GetKeyStateFromFlagsChangedEvent(event.modifierFlags);
        return false;
    }
    return false;
}

bool PlayerAppDelegate::ApplicationShouldTerminate()
{
    if (!m_DidStart)
        Platform().Terminate(0);
    return DoQuit(true);
}

BatchModePlayerApplication::~BatchModePlayerApplication()
{
    if (m_UpdateTimer != 0 && GetMacPlatform() != nullptr)
        Platform().InvalidateTimer(m_UpdateTimer);
}

void BatchModePlayerApplication::StartPlayerLoop()
{
    UpdateTimer();
    Platform().RunMainRunLoop();
}

void BatchModePlayerApplication::UpdateTimer()
{
    if (m_UpdateTimer != 0)
        Platform().InvalidateTimer(m_UpdateTimer);
    m_TargetFrameRate = BatchModeFrameRate();
    m_UpdateTimer = Platform().AddRepeatingTimer(TimerIntervalForRate(m_TargetFrameRate), [this]() { UpdatePlayer(); });
    ++m_TimerArms;
}

void BatchModePlayerApplication::UpdatePlayer()
{
    // The rate the timer was armed with: the actual target rate (-1 without vertical sync and
    // target) would never match 60 and rearm the timer on every tick.
    if (m_TargetFrameRate != BatchModeFrameRate())
        UpdateTimer();
    SetIsBatchmode(true);
    PlayerLoop();
    if (GetInputManager().GetShouldQuit())
        DoQuit(true);
}

#pragma once
// PlayerSettings: the game's project-wide player configuration, the global game manager of
// manager-context slot 0, loaded first of all managers from "globalgamemanagers". Other code reads
// its fields directly; its own behaviour is small: defaults (Reset), a consistency pass after
// loading, the resolution filter by aspect ratio, the auto-rotation rule, and applying the default
// cursor and the stack-trace settings. Options of other platforms are stored, read and written
// with the rest but not acted on. Main thread; no lock.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/PlayerSettingsSplashScreen.h"

class Texture2D;

class PlayerSettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(PlayerSettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kPlayerSettingsVersion = 10
    };
    // "m_ActiveColorSpace".
    enum ColorSpace
    {
        kGammaColorSpace = 0,
        kLinearColorSpace = 1
    };
    enum MetroInputSource : int
    {
        kMetroInputSourceCoreWindow = 0
    };

    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    // A settings object outside the object table with the defaults of Reset: the player's stand-in
    // while no settings are loaded, and tests.
    PlayerSettings();
    ~PlayerSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override {}

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass() {}

    // Whether a display mode of this size may be listed, by its aspect ratio.
    bool DoesSupportResolution(int width, int height) const;
    // Orientation 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left.
    bool GetAutoRotationAllowed(int orientation) const;
    void SetAutoRotationAllowed(int orientation, bool allowed);
    StackTraceLogType GetStackTraceType(LogType type) const;
    void SetStackTraceType(LogType type, StackTraceLogType stackTrace);
    int GetColorSpace() const { return m_ActiveColorSpace; }
    void SetColorSpace(int colorSpace) { m_ActiveColorSpace = colorSpace; }
    bool GetMTRenderingRuntime() const { return m_MTRendering; }
    void SetMTRenderingRuntime(bool enabled) { m_MTRendering = enabled; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    void SetSubmitAnalytics(bool enabled);
    void SetMacFullscreenMode(int mode);
    void SetWiiUTVResolution(int resolution) { wiiUTVResolution = resolution; }
    // Hands the default cursor (or the system arrow) and its hot spot to the platform's cursors.
    void InitDefaultCursors();

    PlayerSettingsSplashScreen& GetSplashScreenSettings() { return m_SplashScreen; }
    const PlayerSettingsSplashScreen& GetSplashScreenSettings() const { return m_SplashScreen; }
    AspectRatios& GetSupportedAspectRatios() { return m_SupportedAspectRatios; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TavloGUID productGUID;
    core::string cloudProjectId;
    bool cloudEnabled = false;
    core::string projectName;
    core::string organizationId;
    core::string companyName;
    core::string productName;
    PlayerSettingsSplashScreen m_SplashScreen;
    PPtr<Texture2D> m_HolographicTrackingLossScreen;
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot;
    bool AndroidProfiler = false;
    int defaultScreenOrientation = 4;
    int targetDevice = 2;
    bool useOnDemandResources = false;
    int accelerometerFrequency = 60;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    int defaultScreenWidthWeb = 960;
    int defaultScreenHeightWeb = 600;
    int displayResolutionDialog = 1;
    AspectRatios m_SupportedAspectRatios;
    int m_StereoRenderingPath = 0;
    int m_ActiveColorSpace = kGammaColorSpace;
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    // The StackTraceLogType of each LogType (0-5).
    dynamic_array<int> m_StackTraceTypes;
    int androidShowActivityIndicatorOnLoading = -1;
    int iosShowActivityIndicatorOnLoading = -1;
    int tizenShowActivityIndicatorOnLoading = -1;
    int iosAppInBackgroundBehavior = 0;
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool uiUse16BitDepthBuffer = false;
    bool disableDepthAndStencilBuffers = false;
    bool ignoreAlphaClear = false;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool muteOtherAudioSources = false;
    bool prepareIOSForRecording = false; // stored as "Prepare IOS For Recording"
    bool submitAnalytics = true;
    bool usePlayerLog = true;
    bool bakeCollisionMeshes = false;
    bool reservedFlag = false; // stored but not used by the player
    bool visibleInBackground = false;
    bool allowFullscreenSwitch = true;
    int macFullscreenMode = 2;
    int d3d9FullscreenMode = 1;
    int d3d11FullscreenMode = 1;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool gpuSkinning = false;
    bool graphicsJobs = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableFitness = false;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool xboxEnablePIXSampling = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = true;
    bool n3dsEnableVSync = false;
    int xboxOneResolution = 0;
    int xboxOneMonoLoggingLevel = 0;
    int xboxOneLoggingLevel = 1;
    int videoMemoryForVertexBuffers = 0;
    int psp2PowerMode = 0;
    bool psp2AcquireBGM = true;
    int wiiUTVResolution = 0;
    int wiiUGamePadMSAA = 1;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = true;
    int wiiUControllerCount = 0;
    // Run-time values, never stored.
    core::string absoluteURL;
    core::string srcValue;
    core::string bundleIdentifier;
    core::string bundleVersion;
    // Kept referenced for as long as the settings live.
    dynamic_array<PPtr<Object>> preloadedAssets;
    MetroInputSource metroInputSource = kMetroInputSourceCoreWindow;
    bool m_HolographicPauseOnTrackingLoss = true;
    bool xboxOneDisableKinectGpuReservation = false;
    bool protectGraphicsMemory = false;
};

// The object of manager-context slot 0; null while none is loaded.
PlayerSettings* GetPlayerSettingsPtr();
// The same where it must exist (not checked).
PlayerSettings& GetPlayerSettings();
// Puts a settings object in slot 0 (not owned; null empties the slot). Tests stand in settings.
void SetPlayerSettingsPtr(PlayerSettings* settings);
// The object the player uses while no stored settings are read: the defaults, with "unknown" for
// the company and product names.
PlayerSettings& GetDefaultPlayerSettings();

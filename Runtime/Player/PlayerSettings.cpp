/*
 * Holds the project-wide player settings as a serialized manager object: defaults come from Reset,
 * stored values from Transfer, and repairs from CheckConsistency and AwakeFromLoad. One Transfer
 * template serves reading, writing, reference remapping and type-tree generation, so its field
 * order is the stored layout. After a load, AwakeFromLoad pushes the stack-trace kinds to the
 * logging service and may set up the cursors. The live object sits in a manager context slot,
 * which the accessors at the end read and fill; a color space query installed at startup reads it
 * there too.
 */
#include "Runtime/Player/PlayerSettings.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/Cursors.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeTavloGUID.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Textures/Texture.h"

// The hooks serve the class rather than one object: InitializeClass registers old field names for
// reading, and PostInitializeClass sets up the cursors of the settings in the manager context.
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(PlayerSettings, "PlayerSettings", "", 129, kClassNone,
                                 &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass,
                                 &PlayerSettings::CleanupClass);

namespace
{
// The length m_StackTraceTypes must have. Its entries are indexed by LogType, 0 to 5.
const int kStackTraceEntryCount = 6;
// The defaultScreenOrientation value under which SetAutoRotationAllowed insists that at least one
// of the four orientations stays allowed.
const int kAutoRotation = 4;

// A stored stack-trace kind other than none, script only or full names nothing the logging
// service knows: it reads as script only, the default.
void RepairStackTraceTypes(dynamic_array<int>& types)
{
    // The range test relies on none being the lowest kind and full the highest. It changes values
    // only; the number of entries is put right in CheckConsistency and AwakeFromLoad.
    for (int& type : types)
        if (type < int(kStackTraceLogNone) || type > int(kStackTraceLogFull))
            type = int(kStackTraceLogScriptOnly);
}
} // namespace

// The streamed kinds and the remapper run Transfer directly; the type-tree generator and the safe
// reader wrap it in the root "Base". The byte-swapping writer is Object's: it writes nothing.
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    Transfer(transfer);
}
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    Transfer(transfer);
}
void PlayerSettings::VirtualRedirectTransfer(RemapPPtrTransfer& transfer)
{
    Transfer(transfer);
}
void PlayerSettings::VirtualRedirectTransfer(GenerateTypeTreeTransfer& transfer)
{
    // BeginTransfer and EndTransfer must stay paired, so that all the fields become children of
    // the root node.
    transfer.BeginTransfer(kTransferNameIdentifierBase, GetTypeString(), this, kNoTransferFlags);
    Transfer(transfer);
    transfer.EndTransfer();
}
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    Transfer(transfer);
}
void PlayerSettings::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    transfer.BeginTransfer(kTransferNameIdentifierBase, GetTypeString(), nullptr, true);
    Transfer(transfer);
    transfer.EndTransfer();
}
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryWrite<true>&)
{
}

// Leaves the defaults to Reset, which the default constructor calls by itself. The splash screen
// gets a pointer to its owner while the owner is still being built.
PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_SplashScreen(this)
{
}

// By the time this body runs the delegated constructor has finished, so Reset works on fully
// constructed members.
PlayerSettings::PlayerSettings() : PlayerSettings(kMemManager, kCreateObjectDefault)
{
    Reset();
}

PlayerSettings::~PlayerSettings()
{
    ThreadedCleanup();
}

// Sets the default of most fields. The product GUID, company and product names, supported aspect
// ratios, preloaded assets, cloud project id, project name and organization id are not assigned
// here; on an object already in use they keep what they held.
void PlayerSettings::Reset()
{
    GlobalGameManager::Reset();
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = kGammaColorSpace;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    // GetStackTraceType and SetStackTraceType index this array without a check, so it needs its
    // full length from the start.
    m_StackTraceTypes.resize_initialized(kStackTraceEntryCount, int(kStackTraceLogScriptOnly), kExactResize);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = PPtr<Texture2D>();
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";

    cloudEnabled = false;
    defaultCursor = PPtr<Texture2D>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    AndroidProfiler = false;
    // Goes together with the four allowedAutorotate flags set to true below, so the defaults
    // already meet the rule that SetAutoRotationAllowed keeps.
    defaultScreenOrientation = kAutoRotation;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    displayResolutionDialog = 1;
    androidShowActivityIndicatorOnLoading = -1;
    iosShowActivityIndicatorOnLoading = -1;
    tizenShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    uiUse16BitDepthBuffer = false;
    disableDepthAndStencilBuffers = false;
    ignoreAlphaClear = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    reservedFlag = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    // A default of 0 would not last: SetMacFullscreenMode and Transfer both turn 0 into 1.
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    forceSingleInstance = false;
    resizableWindow = false;
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxSpeechDB = 0;
    xboxEnableFitness = false;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    metroInputSource = kMetroInputSourceCoreWindow;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    protectGraphicsMemory = false;
}

// Brings values that were read into the range the rest of the class relies on.
void PlayerSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Clamps to the two known spaces: -3 becomes gamma and 7 becomes linear, while 0 and 1 stay as
    // they are.
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = kGammaColorSpace;
    else if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = kLinearColorSpace;
    // A record that stored four entries is brought to six here, so that indexing by LogType stays
    // within the array.
    if (m_StackTraceTypes.size() != size_t(kStackTraceEntryCount))
        m_StackTraceTypes.resize_initialized(kStackTraceEntryCount, int(kStackTraceLogScriptOnly), kExactResize);
}

// Applies the loaded values to the engine. The base class goes first, then the cursors, then the
// logging kinds.
void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // The cursors are set up only in these two modes and only with a graphics device;
    // PostInitializeClass makes the same call without these conditions.
    if ((mode == 1 || mode == 2) && IsGfxDevice())
        InitDefaultCursors();
    // A record read without the consistency pass may hold fewer entries: repair before applying.
    if (m_StackTraceTypes.size() != size_t(kStackTraceEntryCount))
        m_StackTraceTypes.resize_initialized(kStackTraceEntryCount, int(kStackTraceLogScriptOnly), kExactResize);
    // The logging kinds are global to the process, so loading a settings object replaces whatever
    // kinds were in force before.
    for (int type = 0; type < kStackTraceEntryCount; ++type)
        SetStackTraceLogType(LogType(type), StackTraceLogType(m_StackTraceTypes[size_t(type)]));
}

void PlayerSettings::InitializeClass()
{
    // Each pair is the old stored name followed by the name Transfer uses now. A record holding
    // "iPhoneBundleVersion" is thus read into bundleVersion. Renaming a field in Transfer calls
    // for another pair here, or older records lose that value when fields are matched by name.
    const char* const kRenames[][2] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"}, {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleIdentifier", "bundleIdentifier"},     {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},          {"singlePassStereoRendering", "m_StereoRenderingPath"},
        {"Override IPod Music", "muteOtherAudioSources"}};
    for (const auto& rename : kRenames)
        RegisterAllowNameConversion("PlayerSettings", rename[0], rename[1]);
}

// Works on the settings in the manager context, and does nothing when there are none yet.
void PlayerSettings::PostInitializeClass()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr)
        settings->InitDefaultCursors();
}

void PlayerSettings::InitDefaultCursors()
{
    Cursors::InitializeCursors(defaultCursor, cursorHotspot);
}

// Tells whether the project allows a resolution, by comparing its aspect ratio with the nominal
// ones. A ratio that fits none of them counts as "others": 2560x1080 gives about 2.37, and the
// portrait 768x1024 gives 0.75.
bool PlayerSettings::DoesSupportResolution(int width, int height) const
{
    const bool* flags = m_SupportedAspectRatios.m_Ratios;
    // Also keeps the division below from running with a height of 0.
    if (width == 0 || height == 0)
        return flags[AspectRatios::kOthers];
    const float ratio = float(width) / float(height);
    // The tolerance takes in sizes that are not exact: 1366x768 gives about 1.7786 and passes as
    // 16:9, whose nominal ratio is about 1.7778.
    const auto matches = [ratio](float nominal) { return std::fabs(ratio - nominal) < 0.05f; };
    struct Nominal
    {
        float ratio;
        int flag;
    };
    // With the tolerance, 4:3 covers about 1.283 to 1.383 and 5:4 covers 1.2 to 1.3, so they
    // overlap. A 1290x1000 screen, at 1.29, fits both, and either flag is enough to allow it.
    const Nominal kNominal[] = {
        {4.0f / 3.0f, AspectRatios::k4by3}, {1.25f, AspectRatios::k5by4}, {1.6f, AspectRatios::k16by10}};
    bool matched = false;
    for (const Nominal& nominal : kNominal)
    {
        if (!matches(nominal.ratio))
            continue;
        if (flags[nominal.flag])
            return true;
        // Only remembered, not returned as false at once, because a later ratio in the table may
        // fit too and be allowed.
        matched = true;
    }
    // Can be tested apart from the table, since its range starts near 1.728, above the 1.65 where
    // 16:10 ends.
    if (matches(16.0f / 9.0f))
        return flags[AspectRatios::k16by9];
    // A known ratio that is switched off does not count as "others": 1024x768 with 4:3 off is
    // refused even when others are allowed.
    return matched ? false : flags[AspectRatios::kOthers];
}

// Orientations are numbered 0 portrait, 1 portrait upside down, 2 landscape right and 3 landscape
// left, the same as in SetAutoRotationAllowed. Another number logs an error and counts as not
// allowed.
bool PlayerSettings::GetAutoRotationAllowed(int orientation) const
{
    switch (orientation)
    {
    case 0:
        return allowedAutorotateToPortrait;
    case 1:
        return allowedAutorotateToPortraitUpsideDown;
    case 2:
        return allowedAutorotateToLandscapeRight;
    case 3:
        return allowedAutorotateToLandscapeLeft;
    default:
        ErrorString("orientation out of range");
        return false;
    }
}

// Stores the flag first and checks the four together afterwards, so the check sees the result of
// this change.
void PlayerSettings::SetAutoRotationAllowed(int orientation, bool allowed)
{
    switch (orientation)
    {
    case 0:
        allowedAutorotateToPortrait = allowed;
        break;
    case 1:
        allowedAutorotateToPortraitUpsideDown = allowed;
        break;
    case 2:
        allowedAutorotateToLandscapeRight = allowed;
        break;
    case 3:
        allowedAutorotateToLandscapeLeft = allowed;
        break;
    default:
        ErrorString("orientation out of range, ignoring");
        break;
    }
    // Auto-rotation needs somewhere to rotate to. If portrait is the only one allowed and is
    // switched off, an error is logged and portrait is switched on again. With a fixed default
    // orientation all four may be off.
    if (!allowedAutorotateToPortrait && !allowedAutorotateToPortraitUpsideDown && !allowedAutorotateToLandscapeRight &&
        !allowedAutorotateToLandscapeLeft && defaultScreenOrientation == kAutoRotation)
    {
        ErrorString("all orientations are disabled for auto-rotation. Enabling Portrait");
        allowedAutorotateToPortrait = true;
    }
}

// The type must be within 0 to 5; there is no range check here.
StackTraceLogType PlayerSettings::GetStackTraceType(LogType type) const
{
    return StackTraceLogType(m_StackTraceTypes[size_t(type)]);
}

// Changes the logging service at once and keeps the kind in the settings too, so a later save
// writes the kind that is in force.
void PlayerSettings::SetStackTraceType(LogType type, StackTraceLogType stackTrace)
{
    SetStackTraceLogType(type, stackTrace);
    m_StackTraceTypes[size_t(type)] = int(stackTrace);
}

void PlayerSettings::SetSubmitAnalytics(bool enabled)
{
    if (submitAnalytics != enabled)
        submitAnalytics = enabled;
}

// Mode 0 is replaced by 1 with a warning, while Transfer makes the same replacement silently.
// Other values are stored as given.
void PlayerSettings::SetMacFullscreenMode(int mode)
{
    macFullscreenMode = mode;
    if (mode == 0)
    {
        WarningString("MacFullscreenMode.CaptureDisplay is deprecated and no longer supported. Will use "
                      "MacFullscreenMode.FullscreenWindow instead.");
        macFullscreenMode = 1;
    }
}

// The order of the calls and the places of Align form the stored layout. Streamed readers take the
// bytes in this same order, so moving, adding or dropping a field shifts everything after it for
// records already written.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kPlayerSettingsVersion);
    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    // Pads after the single bool so that the integer that follows starts aligned. Readers and
    // writers both pass through here, which keeps their positions in step.
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot");
    // The splash screen writes its fields in line at this point, so a change to its own Transfer
    // also changes this layout.
    m_SplashScreen.Transfer(transfer);
    transfer.Transfer(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    transfer.Transfer(m_MobileMTRendering, "m_MobileMTRendering");
    transfer.Align();
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    // Done while reading only, so writing or building the type tree leaves the array alone.
    // Unknown kinds are gone before AwakeFromLoad hands them to the logging service.
    if (transfer.IsReading())
        RepairStackTraceTypes(m_StackTraceTypes);
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(tizenShowActivityIndicatorOnLoading, "tizenShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    // The stored name has spaces and differs from the member's name. It must stay as it is for
    // records whose fields are matched by name.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    // Still takes its place among the stored bools; removing it would shift the fields that
    // follow.
    transfer.Transfer(reservedFlag, "reservedFlag");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    // 0 (capturing the display) is no longer offered; the writer has written what it found.
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(uiUse16BitDepthBuffer, "uiUse16BitDepthBuffer");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    // The ratios hold no references.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    // Goes through an int, so the stored size does not depend on how the enum is declared.
    TransferEnumAsInt(metroInputSource, "metroInputSource", transfer);
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");
}

// Tests generate the layout and make byte-swapped records directly.
template void PlayerSettings::Transfer(GenerateTypeTreeTransfer&);
// The template's body is in this source file, so other translation units link against the
// instantiations listed here. A further transfer kind used elsewhere needs its own line.
template void PlayerSettings::Transfer(StreamedBinaryWrite<false>&);
// VirtualRedirectTransfer is empty for this writer, so a byte-swapped record comes from calling
// Transfer itself.
template void PlayerSettings::Transfer(StreamedBinaryWrite<true>&);
template void PlayerSettings::Transfer(StreamedBinaryRead<false>&);
template void PlayerSettings::Transfer(StreamedBinaryRead<true>&);
template void PlayerSettings::Transfer(SafeBinaryRead&);
template void PlayerSettings::Transfer(RemapPPtrTransfer&);

// Null when the slot is empty. The cast is unchecked, so the slot must hold nothing but a
// PlayerSettings.
PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerPtrFromContext(ManagerContext::kPlayerSettings));
}

namespace
{
// Can be asked before settings exist; it then reports the uninitialized color space rather than a
// guess.
int ActiveColorSpaceOfPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetColorSpace() : int(kUninitializedColorSpace);
}

// The value itself means nothing. Initializing it runs the installing call during static
// initialization, and the comma operator supplies the true.
const bool s_ActiveColorSpaceQueryInstalled = (SetActiveColorSpaceQuery(&ActiveColorSpaceOfPlayerSettings), true);
} // namespace

// Requires settings in the context; code that may run before that uses GetPlayerSettingsPtr and
// tests for null.
PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

// Fills the slot that GetPlayerSettingsPtr reads, so the pause code and the color space query
// follow whatever is set here.
void SetPlayerSettingsPtr(PlayerSettings* settings)
{
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);
}

// Gives the same object on each call, built once on the first and not put into the manager context
// here. It is held by pointer and not deleted, so no destructor runs for it at exit. The reference
// is not const: a change made through it is seen by later callers.
PlayerSettings& GetDefaultPlayerSettings()
{
    static PlayerSettings* s_Defaults = []
    {
        PlayerSettings* settings = new PlayerSettings();
        // Reset assigns neither name, so the defaults get theirs here.
        settings->companyName = "unknown";
        settings->productName = "unknown";
        return settings;
    }();
    return *s_Defaults;
}

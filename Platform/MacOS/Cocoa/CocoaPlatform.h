#pragma once
// The macOS implementation of MacPlatform over AppKit, Core Graphics, Carbon's text input sources,
// IOKit HID and the pasteboard. Objective-C++ (ARC), macOS builds only. Every method runs on the main
// thread unless its MacPlatform comment says otherwise; each area's methods live in the .mm file its
// group names.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/MacOS/Shell/MacPlatform.h"

class CocoaPlatform final : public MacPlatform
{
public:
    CocoaPlatform();
    ~CocoaPlatform() override;
    CocoaPlatform(const CocoaPlatform&) = delete;
    CocoaPlatform& operator=(const CocoaPlatform&) = delete;

    // --- The object table behind every id the shell holds (windows, pasteboards, HID devices and
    // elements, cursors, Metal objects ...). The table keeps one retain of each object (a CFTypeRef,
    // or an Objective-C object bridged with CFBridgingRetain); ids are never reused, 0 is none.
    // Register takes the caller's retain (a null object gives 0). Lookup gives the object unretained,
    // null for an unknown id; callers check its class before they use it. Unregister drops the
    // table's retain; false for an unknown id.
    std::uint64_t RegisterObject(const void* retainedObject);
    const void* LookupObject(std::uint64_t id) const;
    bool UnregisterObject(std::uint64_t id);

    // A file's own state is made on first use; the teardown given runs (main thread, reverse order)
    // when the platform is destroyed. Any thread.
    void AddTeardown(std::function<void()> teardown);

    // --- CocoaPlatform.mm: the application, its bundle and menu, the run loop and its timers, the process.
    std::string GetBundlePath() override;
    std::string GetApplicationFolder() override;
    std::string GetBundleName() override;
    std::string GetBundleIdentifier() override;
    void SetActivationPolicyProhibited() override;
    void SetMenuTitles(const std::string& about, const std::string& hide, const std::string& quit,
        const std::string& aboutBox) override;
    void SetFullscreenMenuItemEnabled(bool enabled) override;
    bool IsApplicationActive() override;
    void UpdateSystemActivity() override;
    TimerId AddRepeatingTimer(double interval, std::function<void()> fire) override;
    void InvalidateTimer(TimerId timer) override;
    void RunMainRunLoop() override;
    std::string GetExecutablePath() override;
    std::vector<std::string> GetLoadedImagePaths() override;
    [[noreturn]] void Terminate(int status) override;

    // --- CocoaPlatformWindow.mm: the player window, its view and delegate, its sheet, the system UI mode.
    void SetPlayerViewContext(MacCGL::Object context) override;
    void TogglePlayerWindowFullScreen() override;
    void ClosePlayerWindow() override;
    bool CreateAndShowPlayerWindow(int width, int height, bool fullScreen, int& contentWidth,
        int& contentHeight) override;
    uint32_t GetPlayerWindowStyleMask() override;
    bool PlayerWindowShowsSheet() override;
    void SetPlayerWindowStyleMask(uint32_t mask) override;
    bool GetPlayerWindowContentSize(double& width, double& height) override;
    bool GetPlayerWindowContentRect(double& x, double& y, double& width, double& height) override;
    double GetFirstScreenHeight() override;
    bool GetPlayerWindowFrame(double& x, double& y, double& width, double& height) override;
    void GetPlayerWindowScreenHeight(double& height) override;
    bool GetPlayerWindowScreenCentre(double& x, double& y) override;
    void BeginAlertSheet(const std::string& title, const std::string& defaultButton,
        const std::string& alternateButton, const std::string& otherButton, const std::string& message,
        std::function<void(int returnCode)> didEnd) override;
    void SetLayerDrawableSize(MetalObject layer, double width, double height) override;
    bool HasPlayerWindow() override;
    bool IsPlayerWindowKeyWithoutSheet() override;
    void SetSystemUIMode(int mode, int options) override;
    void SetPresentationOptions(int options) override;

    // --- CocoaScreens.mm: displays, their modes and capture, the display link, the cursor's visibility and position.
    bool GetMainDisplayMode(int& width, int& height, double& refreshRate) override;
    uint32_t GetMainDisplayID() override;
    bool GetDisplayMode(uint32_t display, int& width, int& height, double& refreshRate) override;
    bool CopyAllDisplayModes(uint32_t display, std::vector<DisplayMode>& modes) override;
    void GetDisplayBounds(uint32_t display, double& x, double& y, double& width, double& height) override;
    bool GetDisplayAtPoint(double x, double y, uint32_t& display) override;
    double GetDisplayPhysicalWidth(uint32_t display) override;
    void CaptureAllDisplays() override;
    void ReleaseAllDisplays() override;
    bool SetDisplayMode(uint32_t display, const DisplayMode& mode) override;
    bool GetDisplayLinkRefreshPeriod(uint32_t display, int64_t& timeValue, int32_t& timeScale,
        bool& indefinite) override;
    void ObserveScreenParameters(std::function<void()> changed) override;
    void ShowCursor(bool show) override;
    void WarpMouseCursor(double x, double y) override;
    void AssociateMouseAndCursor(bool associate) override;

    // --- CocoaInput.mm: the window server's mouse and keys, modifier flags, keyboard layouts and input methods.
    bool IsOptionKeyHeld() override;
    void GetGlobalMouseLocation(double& x, double& y) override;
    void GetLastMouseDelta(double& dx, double& dy) override;
    void GetPressedKeys(uint8_t (&keys)[32]) override;
    bool IsInputMethodSelected() override;
    void InstallMouseButtonHandler(std::function<void(int button, bool down)> handler) override;
    void RemoveMouseButtonHandler() override;
    uint32_t GetCurrentModifierFlags() override;
    uint32_t GetHardwareModifierFlags() override;
    bool GetKeyboardLayoutCharacters(std::vector<std::u16string>& characters) override;
    void MarkedTextAbandoned() override;

    // --- CocoaPasteboard.mm: pasteboards.
    std::uint64_t PasteboardCreate(const std::string& name) override;
    void PasteboardSynchronize(std::uint64_t pasteboard) override;
    std::vector<PasteboardItem> PasteboardCopyItems(std::uint64_t pasteboard) override;
    bool FlavorConformsTo(const std::string& flavor, const std::string& type) override;
    void PasteboardClear(std::uint64_t pasteboard) override;
    void PasteboardPutItemFlavor(std::uint64_t pasteboard, std::uint32_t item, const std::string& flavor,
        const std::string& data) override;

    // --- CocoaHID.mm: HID devices, their elements, queues and the device watch.
    bool BuildHIDDeviceList(std::vector<HIDDeviceInfo>& devices) override;
    void ReleaseHIDDeviceList() override;
    void RunHIDDeviceWatch(std::function<void()> changed) override;
    void StopHIDDeviceWatch() override;
    void GetHIDDeviceNames(HIDObject device, std::string& manufacturer, std::string& product) override;
    std::string GetHIDElementName(HIDObject element) override;
    void QueueHIDDevice(HIDObject device) override;
    bool TakeHIDEvent(HIDObject device, HIDObject& element, int64_t& value, int& size) override;

    // --- The files of the other areas: CocoaDisplays.mm (screens list, secondary display windows),
    // CocoaCursors.mm, CocoaPrefs.mm, CocoaFileSystem.mm, CocoaSystemInfo.mm, CocoaGameCenter.mm,
    // CocoaURL.mm, CocoaLauncher.mm, CocoaMetal.mm and CocoaCGL.mm.
    std::map<std::string, MacPreferenceValue> GetDefaultPreferences() override;
    bool CreateSecondaryDisplayWindow(int x, int y, int width, int height, const std::string& title,
        WindowObject& window) override;
    void SetSecondaryDisplayContext(WindowObject window, MacCGL::Object context) override;
    void CloseSecondaryDisplayWindow(WindowObject window) override;
    bool OpenURLWithSystem(const std::string& url) override;
    MetalObject LoadFrameworkBundle(const std::string& path) override;
    std::vector<MetalObject> CopyAllMetalDevices() override;
    bool GetMainScreenFrameSize(double& width, double& height) override;
    bool IsLowPowerDevice(MetalObject device) override;
    metal::MetalApi* GetMetalApi(MetalObject device) override;
    MetalObject NewCommandQueue(MetalObject device) override;
    MetalObject CreateMetalLayer(MetalObject device, double width, double height) override;
    void GetLayerDrawableSize(MetalObject layer, double& width, double& height) override;
    void ConfigureSystemLayer(MetalObject layer, MetalObject device, int pixelFormat) override;
    MetalObject NextDrawable(MetalObject layer) override;
    metal::TextureHandle GetDrawableTexture(MetalObject drawable) override;
    void PresentDrawable(MetalObject drawable, metal::CommandBufferHandle buffer) override;
    void ReleaseObject(MetalObject object) override;
    MacCGL* GetCGL() override;
    bool RunLauncherDialog(const std::string& title, Vindral& dialog) override;
    void StopLauncherModal() override;
    bool GetLauncherScreenCentre(double& x, double& y) override;
    bool ShowKeyConfigWindow(const std::string& prompt) override;
    void BeginKeyConfigSession() override;
    void RunKeyConfigSessionOnce() override;
    void EndKeyConfigSession() override;
    void CloseKeyConfigWindow() override;
    void SynchronizeUserDefaults() override;
    GameCenterKit* GetGameCenterKit() override;
    CursorObject CreateCursor(const std::vector<uint8_t>& rgba, int width, int height, double hotspotX,
        double hotspotY) override;
    CursorObject GetArrowCursor() override;
    void SetActiveCursor(CursorObject cursor) override;
    void ReleaseCursor(CursorObject cursor) override;
    void UserDefaultsSetInteger(const std::string& key, long long value) override;
    void UserDefaultsSetFloat(const std::string& key, float value) override;
    void UserDefaultsSetObject(const std::string& key, const std::string& text) override;
    bool UserDefaultsValueForKey(const std::string& key, MacPreferenceValue& value) override;
    void UserDefaultsRemoveObject(const std::string& key) override;
    std::vector<std::string> UserDefaultsCopyKeys() override;
    void UserDefaultsRegisterDefaults(const std::map<std::string, MacPreferenceValue>& defaults) override;
    void UserDefaultsSynchronize() override;
    std::string GetHomeDirectory() override;
    bool GetFileFlags(const std::string& path, uint32_t& flags) override;
    bool SetFileFlags(const std::string& path, uint32_t flags) override;
    std::string ResolveSymlinksInPath(const std::string& path) override;
    bool GetSystemVersion(int& major, int& minor, int& patch) override;
    bool SysctlString(const std::string& name, std::string& value) override;
    bool SysctlInteger(const std::string& name, int64_t& value) override;
    int GetPhysicalMemoryMB() override;
    std::string GetPlatformUUID() override;
    std::string CopyMachineName() override;
    bool GetPreferredLanguage(std::string& language) override;
    bool CopyProxiesForURL(const std::string& url, std::vector<ProxyEntry>& proxies) override;
    bool CopyBundleExecutablePath(const std::string& bundle, std::string& executable) override;
    int CopyPrimaryEthernetInterfaces(std::vector<EthernetInterface>& interfaces) override;
    std::vector<ScreenInfo> CopyScreens() override;

private:
    mutable std::mutex m_ObjectsMutex;
    std::unordered_map<std::uint64_t, const void*> m_Objects;
    std::uint64_t m_NextObjectId = 1;
    std::vector<std::function<void()>> m_Teardowns;
};

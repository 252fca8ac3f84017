#pragma once
// The one seam between Marrowyn's portable shell and the system it runs on: the Cocoa layer
// implements it on macOS, Platform/MacOS/Tests' stand-in (virtual clock, scripted events, faults on
// request) everywhere else. Every call is made on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/MacOS/Shell/PlayerPrefsOSX.h"
#include "Runtime/GfxDevice/metal/MetalApi.h"

// The CGL calls of the OpenGL path. Pixel formats and contexts are nonzero ids, 0 is none; every
// call that can fail gives CGL's error code (0 success). The current context is the calling
// thread's.
class MacCGL
{
public:
    virtual ~MacCGL() = default;
    using Object = std::uint64_t;
    // The attribute list ends with 0.
    virtual int ChoosePixelFormat(const std::uint32_t* attributes, Object& pixelFormat, int& virtualScreens) = 0;
    virtual int DestroyPixelFormat(Object pixelFormat) = 0;
    // A context of the pixel format sharing its objects with share (0: with none).
    virtual int CreateContext(Object pixelFormat, Object share, Object& context) = 0;
    virtual int DestroyContext(Object context) = 0;
    virtual const char* GetErrorString(int error) = 0;
    virtual int SetCurrentContext(Object context) = 0;
    virtual Object GetCurrentContext() = 0;
    // Context parameter 222.
    virtual int SetSwapInterval(Object context, int interval) = 0;
    // Presents the context's back buffer.
    virtual int FlushDrawable(Object context) = 0;
    // Detaches the context from its drawable (the window's surface).
    virtual int ClearDrawable(Object context) = 0;
    // Makes the context draw full screen on the displays of the OpenGL display mask.
    virtual int SetFullScreenOnDisplay(Object context, std::uint32_t displayMask) = 0;
    // Fixes the size of the context's drawable (the surface backing size, enabled and set).
    virtual int SetSurfaceBackingSize(Object context, int width, int height) = 0;
    // glFlush on the current context.
    virtual void Flush() = 0;
    virtual std::uint32_t DisplayIDToOpenGLDisplayMask(std::uint32_t display) = 0;
};
class GameCenterKit;
class Vindral;

class MacPlatform
{
public:
    virtual ~MacPlatform() = default;
    using MetalObject = std::uint64_t;

    // The application bundle's path (no trailing separator) and the folder that holds it.
    virtual std::string GetBundlePath() = 0;
    virtual std::string GetApplicationFolder() = 0;

    // The main bundle's "DefaultPreferences.plist" as a dictionary; empty without it.
    virtual std::map<std::string, MacPreferenceValue> GetDefaultPreferences() = 0;
    // The main bundle's "CFBundleName", empty when it has none.
    virtual std::string GetBundleName() = 0;
    // The main bundle's identifier ("CFBundleIdentifier"), empty when it has none.
    virtual std::string GetBundleIdentifier() = 0;
    // The application gets no Dock icon or menu bar and never becomes active.
    virtual void SetActivationPolicyProhibited() = 0;
    // The application menu's About, Hide and Quit items and the About window's title.
    virtual void SetMenuTitles(const std::string& about, const std::string& hide, const std::string& quit,
                               const std::string& aboutBox) = 0;
    virtual void SetFullscreenMenuItemEnabled(bool enabled) = 0;

    // Whether the left or right Option key is held at this moment.
    virtual bool IsOptionKeyHeld() = 0;

    // Whether the application is the active one, and the report of user activity that keeps the
    // display awake.
    virtual bool IsApplicationActive() = 0;
    virtual void UpdateSystemActivity() = 0;

    // The window server's mouse: its global location (origin top left of the main display) and
    // the motion since the last ask (which the ask resets).
    virtual void GetGlobalMouseLocation(double& x, double& y) = 0;
    virtual void GetLastMouseDelta(double& dx, double& dy) = 0;
    // The window server's pressed keys: bit (code % 8) of byte (code / 8) per virtual key code.
    virtual void GetPressedKeys(uint8_t (&keys)[32]) = 0;
    // Whether the current keyboard input source is an input method rather than a plain layout.
    virtual bool IsInputMethodSelected() = 0;
    // An application-level handler of the mouse-down and mouse-up events of the system's event
    // class for the mouse (kinds 1 and 2), called with the event's button number and whether it is
    // a press; the events travel on. Installing replaces the handler; removing without one does
    // nothing.
    virtual void InstallMouseButtonHandler(std::function<void(int button, bool down)> handler) = 0;
    virtual void RemoveMouseButtonHandler() = 0;

    // The main display's current mode in pixels and its refresh rate (0 when it reports none);
    // false when the display has no mode.
    virtual bool GetMainDisplayMode(int& width, int& height, double& refreshRate) = 0;
    // Creates the player window of the content size (or brings the one there to it) and shows it,
    // windowed or in native full screen; the content size it got. False when it cannot.
    virtual bool CreateAndShowPlayerWindow(int width, int height, bool fullScreen, int& contentWidth,
                                           int& contentHeight) = 0;
    // The player view draws with a new platform context object around the CGL context (the
    // previous one's drawable cleared and dropped); 0 only drops it.
    virtual void SetPlayerViewContext(MacCGL::Object context) = 0;
    // Toggles the player window's native full screen (sent after the current event, as the
    // window's own control does).
    virtual void TogglePlayerWindowFullScreen() = 0;
    // Closes and drops the player window, its view and its delegate; nothing without one.
    virtual void ClosePlayerWindow() = 0;
    // A secondary display's window: borderless, one level above the main menu's, black, taking
    // mouse-moved events, its content (x, y, width, height in the window system's coordinates) an
    // OpenGL view that becomes first responder; titled, made key and brought to the front. False
    // when it cannot be made.
    using WindowObject = std::uint64_t;
    virtual bool CreateSecondaryDisplayWindow(int x, int y, int width, int height, const std::string& title,
                                              WindowObject& window) = 0;
    // The window's view draws with a new platform context object around the CGL context.
    virtual void SetSecondaryDisplayContext(WindowObject window, MacCGL::Object context) = 0;
    // Drops the view, closes and releases the window.
    virtual void CloseSecondaryDisplayWindow(WindowObject window) = 0;
    // --- Displays: identifiers as the display system gives them.
    virtual uint32_t GetMainDisplayID() = 0;
    // A display's current mode; false when it has none.
    virtual bool GetDisplayMode(uint32_t display, int& width, int& height, double& refreshRate) = 0;
    struct DisplayMode
    {
        int width = 0, height = 0;
        double refreshRate = 0.0;
        // The pixel encoding is 32-bit colour ("--------RRRRRRRRGGGGGGGGBBBBBBBB").
        bool is32Bit = true;
    };
    // Every mode of the display; false when the display has no mode list.
    virtual bool CopyAllDisplayModes(uint32_t display, std::vector<DisplayMode>& modes) = 0;
    // The display's bounds in the global space (origin top left of the main display).
    virtual void GetDisplayBounds(uint32_t display, double& x, double& y, double& width, double& height) = 0;
    // The display at a point of the global space; false when none is there.
    virtual bool GetDisplayAtPoint(double x, double y, uint32_t& display) = 0;
    // The physical width of the display in millimetres (0 when unknown).
    virtual double GetDisplayPhysicalWidth(uint32_t display) = 0;
    // Exclusive full screen: every display captured, then one switched to a mode of its list.
    virtual void CaptureAllDisplays() = 0;
    virtual void ReleaseAllDisplays() = 0;
    virtual bool SetDisplayMode(uint32_t display, const DisplayMode& mode) = 0;
    // The display link's nominal refresh period; false when no link can be made for the display.
    virtual bool GetDisplayLinkRefreshPeriod(uint32_t display, int64_t& timeValue, int32_t& timeScale,
                                             bool& indefinite) = 0;
    // Calls back (main thread) whenever the screens' parameters change.
    virtual void ObserveScreenParameters(std::function<void()> changed) = 0;

    // The cursor on the main display, the cursor's position, and whether mouse motion moves it.
    virtual void ShowCursor(bool show) = 0;
    virtual void WarpMouseCursor(double x, double y) = 0;
    virtual void AssociateMouseAndCursor(bool associate) = 0;
    // The system interface mode (with its options) and the application's presentation options.
    virtual void SetSystemUIMode(int mode, int options) = 0;
    virtual void SetPresentationOptions(int options) = 0;

    // The player window: its style mask, its content size in points, the centre of its screen's
    // frame (global space, origin top left), and an alert sheet on it whose end reports the button
    // (1 the default one).
    virtual uint32_t GetPlayerWindowStyleMask() = 0;
    virtual bool PlayerWindowShowsSheet() = 0;
    virtual void SetPlayerWindowStyleMask(uint32_t mask) = 0;
    virtual bool GetPlayerWindowContentSize(double& width, double& height) = 0;
    // The window's content rectangle (origin bottom left of the first screen), and the first
    // screen's height.
    virtual bool GetPlayerWindowContentRect(double& x, double& y, double& width, double& height) = 0;
    virtual double GetFirstScreenHeight() = 0;
    // The window's frame (origin bottom left of the first screen) and its screen's frame height.
    virtual bool GetPlayerWindowFrame(double& x, double& y, double& width, double& height) = 0;
    virtual void GetPlayerWindowScreenHeight(double& height) = 0;
    virtual bool GetPlayerWindowScreenCentre(double& x, double& y) = 0;
    virtual void BeginAlertSheet(const std::string& title, const std::string& defaultButton,
                                 const std::string& alternateButton, const std::string& otherButton,
                                 const std::string& message, std::function<void(int returnCode)> didEnd) = 0;
    // The Metal layer's drawable size in pixels.
    virtual void SetLayerDrawableSize(MetalObject layer, double width, double height) = 0;

    // Whether the player window exists, and whether it is the key window showing no sheet.
    virtual bool HasPlayerWindow() = 0;
    virtual bool IsPlayerWindowKeyWithoutSheet() = 0;

    // The keyboard's modifier flags at this moment (the platform's class-wide ones), and the
    // hardware's (the HID system state's, with the device-dependent bits).
    virtual uint32_t GetCurrentModifierFlags() = 0;
    virtual uint32_t GetHardwareModifierFlags() = 0;
    // For each virtual key code 0-126, the characters the current ASCII-capable layout gives it
    // without modifiers (a dead key's accent by itself; empty where translation fails); false when
    // the layout has no Unicode layout data.
    virtual bool GetKeyboardLayoutCharacters(std::vector<std::u16string>& characters) = 0;
    // Makes a URL object of the text (no base URL) and opens it with the launch services; false when
    // the text is no URL the system accepts.
    virtual bool OpenURLWithSystem(const std::string& url) = 0;
    // Tells the system's current input manager that the player view abandoned its composition.
    virtual void MarkedTextAbandoned() = 0;
    // --- Pasteboards: a named one made (0 when it cannot be), its items (each one's flavours in
    // order, with their data), flavour conformance, and the writes.
    struct PasteboardFlavor
    {
        std::string type;
        std::string data;
    };
    using PasteboardItem = std::vector<PasteboardFlavor>;
    virtual std::uint64_t PasteboardCreate(const std::string& name) = 0;
    virtual void PasteboardSynchronize(std::uint64_t pasteboard) = 0;
    virtual std::vector<PasteboardItem> PasteboardCopyItems(std::uint64_t pasteboard) = 0;
    virtual bool FlavorConformsTo(const std::string& flavor, const std::string& type) = 0;
    virtual void PasteboardClear(std::uint64_t pasteboard) = 0;
    virtual void PasteboardPutItemFlavor(std::uint64_t pasteboard, std::uint32_t item, const std::string& flavor,
                                         const std::string& data) = 0;

    // --- HID: the generic-desktop devices of the HID Utilities' list and their input elements, in
    // the list's order. An object is a nonzero id.
    using HIDObject = std::uint64_t;
    struct HIDElementInfo
    {
        HIDObject element = 0;
        int type = 0; // 2 button, 3 axis
        int usage = 0;
        int32_t logicalMin = 0, logicalMax = 0;
        int usagePage = 1;
    };
    struct HIDDeviceInfo
    {
        HIDObject device = 0;
        int usagePage = 0, usage = 0, primaryUsagePage = 0, primaryUsage = 0;
        std::vector<HIDElementInfo> elements;
    };
    // False when the list cannot be built.
    virtual bool BuildHIDDeviceList(std::vector<HIDDeviceInfo>& devices) = 0;
    virtual void ReleaseHIDDeviceList() = 0;
    // On the calling thread (the device watch's): arms the notifications of HID devices matched and
    // terminated, calls changed once armed and at every one of them, and comes back when
    // StopHIDDeviceWatch stops it (a stop asked before it runs included), or at once when no
    // matching dictionary can be made.
    virtual void RunHIDDeviceWatch(std::function<void()> changed) = 0;
    // Any thread.
    virtual void StopHIDDeviceWatch() = 0;
    // A listed device's manufacturer and product, and an element's name (empty when it has none).
    virtual void GetHIDDeviceNames(HIDObject device, std::string& manufacturer, std::string& product) = 0;
    virtual std::string GetHIDElementName(HIDObject element) = 0;
    // Starts the queue of the device's input elements.
    virtual void QueueHIDDevice(HIDObject device) = 0;
    // Takes the oldest pending value of the device's queue (its element, the value and its size in
    // bytes); false when none is pending.
    virtual bool TakeHIDEvent(HIDObject device, HIDObject& element, int64_t& value, int& size) = 0;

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

    // --- Metal: the framework's devices, the view's layer and its drawables. An object is a
    // nonzero id; 0 is none. Textures, command buffers and everything the graphics device makes
    // go through the device's MetalApi.
    // The framework bundle at the path, loaded; 0 when there is none or it cannot be loaded.
    virtual MetalObject LoadFrameworkBundle(const std::string& path) = 0;
    // The devices of the framework's device list; empty without the framework, its list function
    // or any device.
    virtual std::vector<MetalObject> CopyAllMetalDevices() = 0;
    // The main screen's frame size in points; false when there is no main screen.
    virtual bool GetMainScreenFrameSize(double& width, double& height) = 0;
    virtual bool IsLowPowerDevice(MetalObject device) = 0;
    // The Metal calls of a device of the list (it lives as long as the platform).
    virtual metal::MetalApi* GetMetalApi(MetalObject device) = 0;
    virtual MetalObject NewCommandQueue(MetalObject device) = 0;
    // A layer with nearest magnification, not frame-buffer-only, format 80, of the drawable size.
    virtual MetalObject CreateMetalLayer(MetalObject device, double width, double height) = 0;
    virtual void GetLayerDrawableSize(MetalObject layer, double& width, double& height) = 0;
    // The window's settings: no transaction, asynchronous drawing, opaque black, the device, the
    // pixel format, not frame-buffer-only.
    virtual void ConfigureSystemLayer(MetalObject layer, MetalObject device, int pixelFormat) = 0;
    virtual MetalObject NextDrawable(MetalObject layer) = 0;
    // The drawable's texture of the layer's size and pixel format, with a reference for the
    // caller; null when the drawable has none.
    virtual metal::TextureHandle GetDrawableTexture(MetalObject drawable) = 0;
    // Schedules the drawable's presentation on the command buffer.
    virtual void PresentDrawable(MetalObject drawable, metal::CommandBufferHandle buffer) = 0;
    virtual void ReleaseObject(MetalObject object) = 0;

    // The CGL calls; null where the platform has no OpenGL.
    virtual MacCGL* GetCGL() { return nullptr; }
    // --- The launcher dialog and its key capture (the windows of "Vindral.nib" and "KeyConfig.nib").
    // Loads "Vindral.nib" with the dialog as its owner (which awakes it), titles its window and
    // runs it modally until StopLauncherModal (a quit ends the process), then closes it; false
    // when the interface file cannot be loaded.
    virtual bool RunLauncherDialog(const std::string& title, Vindral& dialog) = 0;
    virtual void StopLauncherModal() {}
    // The centre of the frame of the screen that shows the dialog's window (global space).
    virtual bool GetLauncherScreenCentre(double& x, double& y)
    {
        x = y = 0;
        return false;
    }
    // Loads "KeyConfig.nib" and brings its window to front with the prompt; false when the file
    // cannot be loaded. The capture's modal session: begun, run once per pass, ended.
    virtual bool ShowKeyConfigWindow(const std::string& /*prompt*/) { return false; }
    virtual void BeginKeyConfigSession() {}
    virtual void RunKeyConfigSessionOnce() {}
    virtual void EndKeyConfigSession() {}
    virtual void CloseKeyConfigWindow() {}
    // Writes the user defaults through to their store.
    virtual void SynchronizeUserDefaults() {}

    // --- Game Center: the GameKit calls (GameCenterKit.h); null where the platform has none.
    virtual GameCenterKit* GetGameCenterKit() { return nullptr; }

    // Ends the process at once with the status.
    [[noreturn]] virtual void Terminate(int status) = 0;

    // --- Cursors: system cursors, each a nonzero id; 0 is none.
    using CursorObject = std::uint64_t;
    // A new cursor (the caller releases it) showing width x height pixels of R G B A bytes, rows
    // top first, alpha not premultiplied, with the hot spot in pixels from the top left (inside the
    // image); 0 when the system makes none.
    virtual CursorObject CreateCursor(const std::vector<uint8_t>& rgba, int width, int height, double hotspotX,
                                      double hotspotY) = 0;
    // The system's arrow cursor; never released.
    virtual CursorObject GetArrowCursor() = 0;
    // Makes the cursor the active one.
    virtual void SetActiveCursor(CursorObject cursor) = 0;
    virtual void ReleaseCursor(CursorObject cursor) = 0;

    // --- The standard user defaults: the application's domain over the registration domain.
    // Keys and strings are UTF-8; a stored number keeps its kind.
    virtual void UserDefaultsSetInteger(const std::string& key, long long value) = 0;
    virtual void UserDefaultsSetFloat(const std::string& key, float value) = 0;
    virtual void UserDefaultsSetObject(const std::string& key, const std::string& text) = 0;
    // The value the key reads (the application's, else the registered one); false when none.
    virtual bool UserDefaultsValueForKey(const std::string& key, MacPreferenceValue& value) = 0;
    // Removes the application's value; a registered default stays.
    virtual void UserDefaultsRemoveObject(const std::string& key) = 0;
    // The keys of the defaults' dictionary representation: every domain's, registered ones included.
    virtual std::vector<std::string> UserDefaultsCopyKeys() = 0;
    virtual void UserDefaultsRegisterDefaults(const std::map<std::string, MacPreferenceValue>& defaults) = 0;
    // Writes pending changes to disk.
    virtual void UserDefaultsSynchronize() = 0;

    // --- Files: the user's home folder, a file's BSD flags (false, with errno, when it cannot be
    // examined), their change (chflags; false, with errno, when refused), and the path with every
    // symbolic link resolved (the path as given where it cannot be resolved).
    virtual std::string GetHomeDirectory() = 0;
    virtual bool GetFileFlags(const std::string& path, uint32_t& flags) = 0;
    virtual bool SetFileFlags(const std::string& path, uint32_t flags) = 0;
    virtual std::string ResolveSymlinksInPath(const std::string& path) = 0;

    // --- System facts: the system version, sysctlbyname's text and 64-bit integer values (false
    // when the name gives none), the physical memory in megabytes, the platform UUID and the
    // computer's name (empty when unknown), and the first of the user's preferred languages (false
    // without the preference).
    virtual bool GetSystemVersion(int& major, int& minor, int& patch) = 0;
    virtual bool SysctlString(const std::string& name, std::string& value) = 0;
    virtual bool SysctlInteger(const std::string& name, int64_t& value) = 0;
    virtual int GetPhysicalMemoryMB() = 0;
    virtual std::string GetPlatformUUID() = 0;
    virtual std::string CopyMachineName() = 0;
    virtual bool GetPreferredLanguage(std::string& language) = 0;
    // One proxy of the system settings for a URL; absent fields are unset.
    struct ProxyEntry
    {
        std::string type;
        bool hasHost = false, hasPort = false, hasUser = false, hasPassword = false;
        std::string host, user, password;
        int32_t port = 0;
    };
    // The system settings' proxies for the URL in order; false when the text makes no URL.
    virtual bool CopyProxiesForURL(const std::string& url, std::vector<ProxyEntry>& proxies) = 0;
    // The executable a bundle folder names, as the bundle gives it (absolute, or relative to the
    // bundle's "Contents/MacOS"); false when the folder is no bundle or names none.
    virtual bool CopyBundleExecutablePath(const std::string& bundle, std::string& executable) = 0;
    // The primary Ethernet interfaces ("IOEthernetInterface" services matching "IOPrimaryInterface"
    // true), each with its parent in the service plane: the parent lookup's result (0 or the kernel
    // error) and the parent's "IOMACAddress" data when it has some. The answer is 0 or the error of
    // the service lookup.
    struct EthernetInterface
    {
        int parentResult = 0;
        bool hasAddress = false;
        std::vector<std::uint8_t> address;
    };
    virtual int CopyPrimaryEthernetInterfaces(std::vector<EthernetInterface>& interfaces) = 0;

    // --- Screens: the window system's screen list in its order, each one's "NSScreenNumber",
    // whether it is the main screen, and its frame in points.
    struct ScreenInfo
    {
        uint32_t number = 0;
        bool isMain = false;
        double x = 0, y = 0, width = 0, height = 0;
    };
    virtual std::vector<ScreenInfo> CopyScreens() = 0;
};

// The shortest interval a run-loop timer fires at (a shorter or non-positive one is raised to it).
constexpr double kMinimumTimerInterval = 0.0001;

// The platform in use; null until set. Not owned.
void SetMacPlatform(MacPlatform* platform);
MacPlatform* GetMacPlatform();

#pragma once
// The platform seam of Marrowyn's shell for this machine: a bundle in a folder of the test's
// choosing, activity set by the test, run-loop timers over a virtual clock and scripted calls at
// chosen virtual times.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/MarrowynPlayer.h"

class StandInMacPlatform : public MacPlatform
{
public:
    StandInMacPlatform();
    ~StandInMacPlatform() override;

    std::string bundlePath;
    bool active = true;
    int activityReports = 0;
    // The run loop stops once the virtual clock would pass this time (seconds).
    double runUntil = 10.0;

    bool playerWindow = true;
    bool playerWindowKey = true;
    bool HasPlayerWindow() override { return playerWindow; }
    // The window's requests (width, height, full screen); refused while windowFails, and a
    // windowed content size capped at maxWindowed.
    struct WindowRequest
    {
        int width, height;
        bool fullScreen;
    };
    std::vector<WindowRequest> windowRequests;
    // The main display's mode (none when displayModeWidth is 0).
    int displayModeWidth = 2880, displayModeHeight = 1800;
    double displayRefreshRate = 59.94;
    bool GetMainDisplayMode(int& width, int& height, double& refreshRate) override
    {
        width = displayModeWidth;
        height = displayModeHeight;
        refreshRate = displayRefreshRate;
        return displayModeWidth != 0;
    }
    // Displays: the main one (1) has the mode above; others by identifier. Each display's mode
    // list (none for a display in noModeList) and bounds.
    struct Display
    {
        int width = 0, height = 0;
        double refreshRate = 0.0;
        double x = 0, y = 0;
        double physicalWidth = 0.0;
    };
    std::map<uint32_t, Display> displays;
    std::map<uint32_t, std::vector<DisplayMode>> displayModes;
    std::vector<uint32_t> noModeList;
    uint32_t GetMainDisplayID() override { return 1; }
    bool GetDisplayMode(uint32_t display, int& width, int& height, double& refreshRate) override
    {
        if (display == 1)
            return GetMainDisplayMode(width, height, refreshRate);
        auto found = displays.find(display);
        if (found == displays.end())
            return false;
        width = found->second.width;
        height = found->second.height;
        refreshRate = found->second.refreshRate;
        return true;
    }
    bool CopyAllDisplayModes(uint32_t display, std::vector<DisplayMode>& modes) override
    {
        for (uint32_t without : noModeList)
            if (without == display)
                return false;
        modes = displayModes[display];
        return true;
    }
    void GetDisplayBounds(uint32_t display, double& x, double& y, double& width, double& height) override
    {
        if (display == 1)
        {
            x = y = 0;
            width = displayModeWidth;
            height = displayModeHeight;
            return;
        }
        const Display& d = displays[display];
        x = d.x;
        y = d.y;
        width = d.width;
        height = d.height;
    }
    bool GetDisplayAtPoint(double x, double y, uint32_t& display) override
    {
        for (const auto& [id, d] : displays)
            if (x >= d.x && y >= d.y && x < d.x + d.width && y < d.y + d.height)
            {
                display = id;
                return true;
            }
        return false;
    }
    double mainPhysicalWidth = 0.0;
    double GetDisplayPhysicalWidth(uint32_t display) override
    {
        return display == 1 ? mainPhysicalWidth : displays[display].physicalWidth;
    }
    int captures = 0, captureReleases = 0;
    bool modeSwitchFails = false;
    std::vector<std::pair<uint32_t, DisplayMode>> modeSwitches;
    void CaptureAllDisplays() override { ++captures; }
    void ReleaseAllDisplays() override { ++captureReleases; }
    bool SetDisplayMode(uint32_t display, const DisplayMode& mode) override
    {
        modeSwitches.emplace_back(display, mode);
        return !modeSwitchFails;
    }
    // The display link's period (none when linkFails), and the links made.
    int64_t linkTimeValue = 1000;
    int32_t linkTimeScale = 60000;
    bool linkIndefinite = false, linkFails = false;
    int linksMade = 0;
    bool GetDisplayLinkRefreshPeriod(uint32_t, int64_t& timeValue, int32_t& timeScale, bool& indefinite) override
    {
        ++linksMade;
        timeValue = linkTimeValue;
        timeScale = linkTimeScale;
        indefinite = linkIndefinite;
        return !linkFails;
    }
    std::vector<std::function<void()>> screenObservers;
    void ObserveScreenParameters(std::function<void()> changed) override { screenObservers.push_back(changed); }
    // The cursor's shows and hides, warps and association, and the system interface's modes.
    std::vector<bool> cursorShows;
    std::vector<std::pair<double, double>> warps;
    std::vector<bool> associations;
    std::vector<std::pair<int, int>> uiModes;
    std::vector<int> presentationOptions;
    void ShowCursor(bool show) override { cursorShows.push_back(show); }
    void WarpMouseCursor(double x, double y) override { warps.emplace_back(x, y); }
    void AssociateMouseAndCursor(bool associate) override { associations.push_back(associate); }
    void SetSystemUIMode(int mode, int options) override { uiModes.emplace_back(mode, options); }
    void SetPresentationOptions(int options) override { presentationOptions.push_back(options); }
    // The player window's style, content size and screen, and the sheets begun on it (their
    // titles and buttons, with the call their end makes).
    uint32_t windowStyle = 7;
    double contentWidth = 800, contentHeight = 600;
    double screenCentreX = 720, screenCentreY = 450;
    uint32_t GetPlayerWindowStyleMask() override { return windowStyle; }
    bool sheetShown = false;
    bool PlayerWindowShowsSheet() override { return playerWindow && sheetShown; }
    void SetPlayerWindowStyleMask(uint32_t mask) override { windowStyle = mask; }
    bool GetPlayerWindowContentSize(double& width, double& height) override
    {
        width = contentWidth;
        height = contentHeight;
        return playerWindow;
    }
    double frameX = 100, frameY = 200, screenHeight = 900;
    double firstScreenHeight = 900;
    bool GetPlayerWindowContentRect(double& x, double& y, double& width, double& height) override
    {
        x = frameX;
        y = frameY;
        width = contentWidth;
        height = contentHeight;
        return playerWindow;
    }
    double GetFirstScreenHeight() override { return firstScreenHeight; }
    bool GetPlayerWindowFrame(double& x, double& y, double& width, double& height) override
    {
        x = frameX;
        y = frameY;
        width = contentWidth;
        height = contentHeight + 22;
        return playerWindow;
    }
    void GetPlayerWindowScreenHeight(double& height) override { height = screenHeight; }
    bool GetPlayerWindowScreenCentre(double& x, double& y) override
    {
        x = screenCentreX;
        y = screenCentreY;
        return playerWindow;
    }
    struct Sheet
    {
        std::vector<std::string> texts; // title, default, alternate, other, message
        std::function<void(int)> didEnd;
    };
    std::vector<Sheet> sheets;
    void BeginAlertSheet(const std::string& title, const std::string& defaultButton, const std::string& alternateButton,
                         const std::string& otherButton, const std::string& message,
                         std::function<void(int)> didEnd) override
    {
        sheets.push_back({{title, defaultButton, alternateButton, otherButton, message}, std::move(didEnd)});
    }
    std::vector<std::tuple<MetalObject, double, double>> drawableSizes;
    void SetLayerDrawableSize(MetalObject layer, double width, double height) override
    {
        drawableSizes.emplace_back(layer, width, height);
    }
    bool windowFails = false;
    int maxWindowedWidth = 4096, maxWindowedHeight = 4096;
    // Secondary display windows by id (closed ones stay, marked), their views' contexts; made
    // windows fail while secondaryWindowFails.
    struct SecondaryWindow
    {
        int x = 0, y = 0, width = 0, height = 0;
        std::string title;
        MacCGL::Object context = 0;
        bool closed = false;
    };
    std::map<WindowObject, SecondaryWindow> secondaryWindows;
    bool secondaryWindowFails = false;
    bool CreateSecondaryDisplayWindow(int x, int y, int width, int height, const std::string& title,
                                      WindowObject& window) override
    {
        if (secondaryWindowFails)
            return false;
        window = WindowObject(0x5000 + secondaryWindows.size());
        secondaryWindows[window] = {x, y, width, height, title, 0, false};
        return true;
    }
    void SetSecondaryDisplayContext(WindowObject window, MacCGL::Object context) override
    {
        secondaryWindows.at(window).context = context;
    }
    void CloseSecondaryDisplayWindow(WindowObject window) override { secondaryWindows.at(window).closed = true; }
    // Every context handed to the player view, in order.
    std::vector<MacCGL::Object> playerViewContexts;
    void SetPlayerViewContext(MacCGL::Object context) override { playerViewContexts.push_back(context); }
    // The native full-screen toggles asked for (each flips the style's full-screen bit), and the
    // window's closes.
    int fullScreenToggles = 0;
    int playerWindowCloses = 0;
    // The displays' releases counted when the last toggle came.
    int releasesAtToggle = -1;
    void TogglePlayerWindowFullScreen() override
    {
        ++fullScreenToggles;
        releasesAtToggle = captureReleases;
        windowStyle ^= 16384u;
    }
    void ClosePlayerWindow() override
    {
        if (playerWindow)
            ++playerWindowCloses;
        playerWindow = false;
    }
    bool CreateAndShowPlayerWindow(int width, int height, bool fullScreen, int& contentWidth,
                                   int& contentHeight) override
    {
        windowRequests.push_back({width, height, fullScreen});
        if (windowFails)
            return false;
        playerWindow = true;
        contentWidth = width < maxWindowedWidth ? width : maxWindowedWidth;
        contentHeight = height < maxWindowedHeight ? height : maxWindowedHeight;
        // The window's content in points follows.
        this->contentWidth = contentWidth;
        this->contentHeight = contentHeight;
        return true;
    }
    bool IsPlayerWindowKeyWithoutSheet() override { return playerWindow && playerWindowKey; }
    std::string GetBundlePath() override { return bundlePath; }
    // The bundle's name, and what the launch made of the application and its menu.
    std::string bundleName;
    bool activationProhibited = false;
    std::vector<std::string> menuTitles;
    std::vector<bool> fullscreenItemStates;
    std::string GetBundleName() override { return bundleName; }
    std::string bundleIdentifier;
    std::string GetBundleIdentifier() override { return bundleIdentifier; }
    std::map<std::string, MacPreferenceValue> defaultPreferences;
    std::map<std::string, MacPreferenceValue> GetDefaultPreferences() override { return defaultPreferences; }
    void SetActivationPolicyProhibited() override { activationProhibited = true; }
    void SetMenuTitles(const std::string& about, const std::string& hide, const std::string& quit,
                       const std::string& aboutBox) override
    {
        menuTitles = {about, hide, quit, aboutBox};
    }
    void SetFullscreenMenuItemEnabled(bool enabled) override { fullscreenItemStates.push_back(enabled); }
    std::string GetApplicationFolder() override;
    bool IsApplicationActive() override { return active; }
    void UpdateSystemActivity() override { ++activityReports; }
    // The window server's mouse (its delta is taken by the first ask) and the input source.
    double mouseX = 0.0, mouseY = 0.0;
    double mouseDeltaX = 0.0, mouseDeltaY = 0.0;
    bool inputMethod = false;
    uint8_t pressedKeys[32] = {};
    // The mouse-button handler installed (empty while none) and how many times one was.
    std::function<void(int, bool)> mouseButtonHandler;
    int mouseButtonHandlerInstalls = 0;
    void InstallMouseButtonHandler(std::function<void(int, bool)> handler) override
    {
        mouseButtonHandler = std::move(handler);
        ++mouseButtonHandlerInstalls;
    }
    void RemoveMouseButtonHandler() override { mouseButtonHandler = nullptr; }
    void GetPressedKeys(uint8_t (&keys)[32]) override
    {
        for (int i = 0; i < 32; ++i)
            keys[i] = pressedKeys[i];
    }
    int inputMethodAsks = 0;
    void GetGlobalMouseLocation(double& x, double& y) override
    {
        x = mouseX;
        y = mouseY;
    }
    void GetLastMouseDelta(double& dx, double& dy) override
    {
        dx = mouseDeltaX;
        dy = mouseDeltaY;
        mouseDeltaX = mouseDeltaY = 0.0;
    }
    bool IsInputMethodSelected() override
    {
        ++inputMethodAsks;
        return inputMethod;
    }
    // The keyboard's modifiers, and a clipboard: its items, the writes it saw (item, flavour, data)
    // and the names it was made under.
    uint32_t currentModifierFlags = 0;
    uint32_t GetCurrentModifierFlags() override { return currentModifierFlags; }
    // The URLs opened, each as the one object it was handed over as; refused while urlsFail.
    std::vector<std::string> openedURLs;
    bool urlsFail = false;
    bool OpenURLWithSystem(const std::string& url) override
    {
        if (urlsFail)
            return false;
        openedURLs.push_back(url);
        return true;
    }
    int abandonedCompositions = 0;
    void MarkedTextAbandoned() override { ++abandonedCompositions; }
    uint32_t hardwareModifierFlags = 0;
    uint32_t GetHardwareModifierFlags() override { return hardwareModifierFlags; }
    // The keyboard layout's characters per key code (no layout data when layoutData is false).
    bool layoutData = false;
    std::vector<std::u16string> layoutCharacters;
    bool GetKeyboardLayoutCharacters(std::vector<std::u16string>& characters) override
    {
        characters = layoutCharacters;
        return layoutData;
    }
    // The device watch runs on the watch thread until stopped; PlugHIDDevices (any thread) sets the
    // list and has the watch rebuild, returning once the rebuild is done.
    void RunHIDDeviceWatch(std::function<void()> changed) override;
    void StopHIDDeviceWatch() override;
    void PlugHIDDevices(std::vector<HIDDeviceInfo> devices);
    int WatchRebuilds();
    std::vector<PasteboardItem> pasteboardItems;
    std::vector<std::string> pasteboardNames;
    int pasteboardClears = 0, pasteboardSyncs = 0;
    std::vector<std::tuple<uint32_t, std::string, std::string>> pasteboardPuts;
    std::uint64_t PasteboardCreate(const std::string& name) override
    {
        pasteboardNames.push_back(name);
        return 1;
    }
    void PasteboardSynchronize(std::uint64_t) override { ++pasteboardSyncs; }
    std::vector<PasteboardItem> PasteboardCopyItems(std::uint64_t) override { return pasteboardItems; }
    bool FlavorConformsTo(const std::string& flavor, const std::string& type) override { return flavor == type; }
    void PasteboardClear(std::uint64_t) override
    {
        ++pasteboardClears;
        pasteboardItems.clear();
    }
    void PasteboardPutItemFlavor(std::uint64_t, uint32_t item, const std::string& flavor,
                                 const std::string& data) override
    {
        pasteboardPuts.emplace_back(item, flavor, data);
        pasteboardItems.push_back({{flavor, data}});
    }
    TimerId AddRepeatingTimer(double interval, std::function<void()> fire) override;
    void InvalidateTimer(TimerId timer) override;
    void RunMainRunLoop() override;
    // The test program itself, and the images of dl_iterate_phdr (the program under its path).
    std::string GetExecutablePath() override;
    std::vector<std::string> GetLoadedImagePaths() override;
    [[noreturn]] void Terminate(int status) override;
    // HID devices as the HID Utilities would list them, and each one's queued values
    // (element, value, size); listFails makes the list unbuildable.
    std::vector<HIDDeviceInfo> hidDevices;
    std::map<HIDObject, std::deque<std::tuple<HIDObject, int64_t, int>>> hidQueues;
    std::vector<HIDObject> hidQueued;
    bool listFails = false;
    int listReleases = 0;
    bool BuildHIDDeviceList(std::vector<HIDDeviceInfo>& devices) override
    {
        std::lock_guard<std::mutex> lock(m_WatchMutex);
        if (listFails)
            return false;
        devices = hidDevices;
        return true;
    }
    void ReleaseHIDDeviceList() override { ++listReleases; }
    // Names by device (manufacturer, product) and by element.
    std::map<HIDObject, std::pair<std::string, std::string>> hidDeviceNames;
    std::map<HIDObject, std::string> hidElementNames;
    void GetHIDDeviceNames(HIDObject device, std::string& manufacturer, std::string& product) override
    {
        std::lock_guard<std::mutex> lock(m_WatchMutex);
        manufacturer = hidDeviceNames[device].first;
        product = hidDeviceNames[device].second;
    }
    std::string GetHIDElementName(HIDObject element) override
    {
        std::lock_guard<std::mutex> lock(m_WatchMutex);
        return hidElementNames[element];
    }
    void QueueHIDDevice(HIDObject device) override { hidQueued.push_back(device); }
    bool TakeHIDEvent(HIDObject device, HIDObject& element, int64_t& value, int& size) override
    {
        std::deque<std::tuple<HIDObject, int64_t, int>>& queue = hidQueues[device];
        if (queue.empty())
            return false;
        std::tie(element, value, size) = queue.front();
        queue.pop_front();
        return true;
    }
    // The Option key's state, and the dialogs run (by title); without the interface file none runs.
    bool optionKeyHeld = false;
    bool launcherNib = true;
    std::vector<std::string> launcherDialogs;
    bool launcherWhileConfiguring = false;
    bool IsOptionKeyHeld() override { return optionKeyHeld; }
    // The user's part in a dialog that runs: called once the dialog has awoken; the modal run ends
    // when it returns (after Play has stopped it, or at once).
    std::function<void(Vindral&)> launcherUser;
    int launcherStops = 0;
    bool RunLauncherDialog(const std::string& title, Vindral& dialog) override;
    void StopLauncherModal() override { ++launcherStops; }
    // The dialog's screen (none when launcherScreen is false) and the user defaults' writes.
    bool launcherScreen = true;
    double launcherScreenX = 100, launcherScreenY = 100;
    int defaultsSyncs = 0;
    bool GetLauncherScreenCentre(double& x, double& y) override
    {
        x = launcherScreenX;
        y = launcherScreenY;
        return launcherScreen;
    }
    void SynchronizeUserDefaults() override { ++defaultsSyncs; }
    // The capture window: its prompts (none shown without keyConfigNib), the session's state, and
    // the user's part once per pass of the session.
    bool keyConfigNib = true;
    std::vector<std::string> keyConfigPrompts;
    bool keyConfigSession = false, keyConfigWindowOpen = false;
    int keyConfigPasses = 0;
    std::function<void(int pass)> keyConfigUser;
    bool ShowKeyConfigWindow(const std::string& prompt) override
    {
        if (!keyConfigNib)
            return false;
        keyConfigPrompts.push_back(prompt);
        keyConfigWindowOpen = true;
        return true;
    }
    void BeginKeyConfigSession() override { keyConfigSession = true; }
    // A capture still waiting after this many passes would wait for ever: the test ends.
    static constexpr int kMaxKeyConfigPasses = 10000;
    void RunKeyConfigSessionOnce() override
    {
        if (keyConfigPasses >= kMaxKeyConfigPasses)
        {
            fprintf(stderr, "the key capture never ended\n");
            std::abort();
        }
        if (keyConfigUser)
            keyConfigUser(keyConfigPasses);
        ++keyConfigPasses;
    }
    void EndKeyConfigSession() override { keyConfigSession = false; }
    void CloseKeyConfigWindow() override { keyConfigWindowOpen = false; }
    // The scripted GameKit a test gives (none: the platform has no Game Center).
    GameCenterKit* gameCenter = nullptr;
    GameCenterKit* GetGameCenterKit() override { return gameCenter; }
    // No Metal here (StandInMetal below has one).
    std::vector<MetalObject> CopyAllMetalDevices() override { return {}; }
    // Bundles the stand-in has, by path, and the loads asked for.
    std::map<std::string, MetalObject> bundles;
    std::vector<std::string> bundleLoads;
    MetalObject LoadFrameworkBundle(const std::string& path) override
    {
        bundleLoads.push_back(path);
        auto found = bundles.find(path);
        return found != bundles.end() ? found->second : 0;
    }
    // The main screen (none when mainScreen is false).
    bool mainScreen = true;
    double mainScreenWidth = 1440.0, mainScreenHeight = 900.0;
    bool GetMainScreenFrameSize(double& width, double& height) override
    {
        width = mainScreen ? mainScreenWidth : 0.0;
        height = mainScreen ? mainScreenHeight : 0.0;
        return mainScreen;
    }
    bool IsLowPowerDevice(MetalObject) override { return false; }
    metal::MetalApi* GetMetalApi(MetalObject) override { return nullptr; }
    MetalObject NewCommandQueue(MetalObject) override { return 0; }
    MetalObject CreateMetalLayer(MetalObject, double, double) override { return 0; }
    void GetLayerDrawableSize(MetalObject, double& width, double& height) override { width = height = 0; }
    void ConfigureSystemLayer(MetalObject, MetalObject, int) override {}
    MetalObject NextDrawable(MetalObject) override { return 0; }
    metal::TextureHandle GetDrawableTexture(MetalObject) override { return nullptr; }
    void PresentDrawable(MetalObject, metal::CommandBufferHandle) override {}
    void ReleaseObject(MetalObject) override {}

    // A call the run loop makes when the virtual clock reaches the time, before the timers due then.
    void At(double time, std::function<void()> call);
    double Now() const { return m_Now; }
    size_t LiveTimers() const { return m_Timers.size(); }
    // The virtual times at which any timer fired.
    std::vector<double> firings;

    // Cursors: each one made (its pixels, size and hot spot) by id, the live ones, the activations
    // in order, and releases of cursors that were not live (a double release, the arrow's).
    struct CursorImage
    {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        double hotspotX = 0, hotspotY = 0;
    };
    static constexpr CursorObject kArrowCursor = 1;
    std::map<CursorObject, CursorImage> cursorsMade;
    std::map<CursorObject, int> liveCursors;
    std::vector<CursorObject> activatedCursors;
    int badCursorReleases = 0;
    bool cursorsFail = false;
    CursorObject CreateCursor(const std::vector<uint8_t>& rgba, int width, int height, double hotspotX,
                              double hotspotY) override
    {
        if (cursorsFail)
            return 0;
        const CursorObject id = m_NextCursor++;
        cursorsMade[id] = CursorImage{rgba, width, height, hotspotX, hotspotY};
        liveCursors[id] = 1;
        return id;
    }
    CursorObject GetArrowCursor() override { return kArrowCursor; }
    void SetActiveCursor(CursorObject cursor) override { activatedCursors.push_back(cursor); }
    void ReleaseCursor(CursorObject cursor) override
    {
        if (liveCursors.erase(cursor) == 0)
            ++badCursorReleases;
    }

    // The user defaults: the application's values, the registered defaults, and what the last
    // synchronize wrote to disk (a relaunch reads it back; the registration is the new process's).
    std::map<std::string, MacPreferenceValue> userValues, registeredDefaults, userValuesOnDisk;
    int synchronizations = 0;
    void RelaunchUserDefaults()
    {
        userValues = userValuesOnDisk;
        registeredDefaults.clear();
    }
    void UserDefaultsSetInteger(const std::string& key, long long value) override
    {
        MacPreferenceValue stored;
        stored.integer = value;
        userValues[key] = stored;
    }
    void UserDefaultsSetFloat(const std::string& key, float value) override
    {
        MacPreferenceValue stored;
        stored.kind = MacPreferenceValue::kFloat;
        stored.real = value;
        userValues[key] = stored;
    }
    void UserDefaultsSetObject(const std::string& key, const std::string& text) override
    {
        MacPreferenceValue stored;
        stored.kind = MacPreferenceValue::kString;
        stored.text = text;
        userValues[key] = stored;
    }
    bool UserDefaultsValueForKey(const std::string& key, MacPreferenceValue& value) override
    {
        for (const auto* domain : {&userValues, &registeredDefaults})
        {
            auto found = domain->find(key);
            if (found != domain->end())
            {
                value = found->second;
                return true;
            }
        }
        return false;
    }
    void UserDefaultsRemoveObject(const std::string& key) override { userValues.erase(key); }
    std::vector<std::string> UserDefaultsCopyKeys() override
    {
        std::vector<std::string> keys;
        for (const auto& entry : userValues)
            keys.push_back(entry.first);
        for (const auto& entry : registeredDefaults)
            if (userValues.count(entry.first) == 0)
                keys.push_back(entry.first);
        return keys;
    }
    void UserDefaultsRegisterDefaults(const std::map<std::string, MacPreferenceValue>& defaults) override
    {
        for (const auto& entry : defaults)
            registeredDefaults[entry.first] = entry.second;
    }
    void UserDefaultsSynchronize() override
    {
        ++synchronizations;
        userValuesOnDisk = userValues;
        if (!userDefaultsFile.empty())
            SaveUserDefaultsFile();
    }
    // With a file named, synchronize also writes the values there, and LoadUserDefaultsFile reads
    // them back into the application's domain (a later process's start); false when unreadable.
    std::string userDefaultsFile;
    void SaveUserDefaultsFile() const;
    bool LoadUserDefaultsFile();

    // Files over the real disk: a home folder of the test's choosing, BSD flags kept by path for
    // entries that exist (refused for all while flagsFail), links resolved with realpath.
    std::string homeDirectory;
    std::map<std::string, uint32_t> fileFlags;
    bool flagsFail = false;
    std::string GetHomeDirectory() override { return homeDirectory; }
    bool GetFileFlags(const std::string& path, uint32_t& flags) override;
    bool SetFileFlags(const std::string& path, uint32_t flags) override;
    std::string ResolveSymlinksInPath(const std::string& path) override;

    // System facts as the test sets them: sysctl values by name (absent names fail), the system
    // version (none while systemVersion[0] is 0), the language preference (none when empty), the
    // proxies for every URL (URLs in badURLs make none) and bundles' executables by folder.
    int systemVersion[3] = {10, 12, 6};
    std::map<std::string, std::string> sysctlStrings;
    std::map<std::string, int64_t> sysctlIntegers;
    int physicalMemoryMB = 16384;
    std::string platformUUID, machineName;
    std::string preferredLanguage;
    int languageAsks = 0;
    std::vector<ProxyEntry> proxies;
    std::vector<std::string> badURLs, proxyURLs;
    std::map<std::string, std::string> bundleExecutables;
    bool GetSystemVersion(int& major, int& minor, int& patch) override
    {
        major = systemVersion[0];
        minor = systemVersion[1];
        patch = systemVersion[2];
        return major != 0;
    }
    bool SysctlString(const std::string& name, std::string& value) override
    {
        auto found = sysctlStrings.find(name);
        if (found == sysctlStrings.end())
            return false;
        value = found->second;
        return true;
    }
    bool SysctlInteger(const std::string& name, int64_t& value) override
    {
        auto found = sysctlIntegers.find(name);
        if (found == sysctlIntegers.end())
            return false;
        value = found->second;
        return true;
    }
    int GetPhysicalMemoryMB() override { return physicalMemoryMB; }
    std::string GetPlatformUUID() override { return platformUUID; }
    std::string CopyMachineName() override { return machineName; }
    bool GetPreferredLanguage(std::string& language) override
    {
        ++languageAsks;
        language = preferredLanguage;
        return !language.empty();
    }
    bool CopyProxiesForURL(const std::string& url, std::vector<ProxyEntry>& result) override
    {
        proxyURLs.push_back(url);
        for (const std::string& bad : badURLs)
            if (bad == url)
                return false;
        result = proxies;
        return true;
    }
    bool CopyBundleExecutablePath(const std::string& bundle, std::string& executable) override
    {
        auto found = bundleExecutables.find(bundle);
        if (found == bundleExecutables.end())
            return false;
        executable = found->second;
        return true;
    }

    // The primary Ethernet interfaces, and the service lookup's answer.
    std::vector<EthernetInterface> ethernetInterfaces;
    int ethernetLookupResult = 0;
    int CopyPrimaryEthernetInterfaces(std::vector<EthernetInterface>& interfaces) override
    {
        interfaces = ethernetInterfaces;
        return ethernetLookupResult;
    }

    // The window system's screens, in its order.
    std::vector<ScreenInfo> screens;
    std::vector<ScreenInfo> CopyScreens() override { return screens; }

private:
    CursorObject m_NextCursor = 100;
    std::mutex m_WatchMutex;
    std::condition_variable m_WatchChanged;
    bool m_WatchStop = false;
    int m_WatchPending = 0, m_WatchRebuilds = 0, m_WatchBegun = 0;

    struct Timer
    {
        double interval;
        double next;
        std::function<void()> fire;
    };
    double m_Now = 0.0;
    TimerId m_NextId = 1;
    std::map<TimerId, Timer> m_Timers;
    std::multimap<double, std::function<void()>> m_Scripted;
};

// A HID device of the stand-in's list, for tests that make their own.
using StandInHIDDevice = MacPlatform::HIDDeviceInfo;

// The stand-in's Metal: devices (each over the validating stand-in of Metal the test gives), a
// layer with a settable drawable size and drawables whose textures the Metal stand-in makes;
// live objects are counted.
class StandInMetal : public StandInMacPlatform
{
public:
    struct Device
    {
        bool lowPower = false;
    };
    std::vector<Device> devices;
    metal::MetalApi* gpu = nullptr;
    double drawableWidth = 0, drawableHeight = 0;
    bool giveDrawable = true, giveDrawableTexture = true;
    int layerConfigurations = 0, lastLayerFormat = 0, presents = 0;
    MetalObject presented = 0;
    metal::CommandBufferHandle presentedOn = nullptr;
    std::vector<metal::TextureHandle> drawableTextures;
    std::map<MetalObject, int> live; // every object made and not yet released

    std::vector<MetalObject> CopyAllMetalDevices() override;
    bool IsLowPowerDevice(MetalObject device) override { return devices[device - 1].lowPower; }
    metal::MetalApi* GetMetalApi(MetalObject) override { return gpu; }
    MetalObject NewCommandQueue(MetalObject) override { return Make(); }
    MetalObject CreateMetalLayer(MetalObject, double width, double height) override;
    void GetLayerDrawableSize(MetalObject, double& width, double& height) override;
    void ConfigureSystemLayer(MetalObject, MetalObject, int pixelFormat) override;
    MetalObject NextDrawable(MetalObject) override { return giveDrawable ? Make() : 0; }
    metal::TextureHandle GetDrawableTexture(MetalObject drawable) override;
    void PresentDrawable(MetalObject drawable, metal::CommandBufferHandle buffer) override;
    void ReleaseObject(MetalObject object) override { live.erase(object); }

private:
    MetalObject Make();
    MetalObject m_Next = 1000;
};

#pragma once
// Bringing the engine from a started runtime to a running player, in the order the platform shell
// calls: PlayerInitEngineNoGraphics, PlayerInitEngineGraphics, then (batch mode) SwitchToBatchmode.
// Each step prints one console line and returns false on failure. Main thread.
#include <string>

// Makes the data folder the current directory, starts the engine without graphics, mounts the
// data archive ("data.tavlo3d", when there is one) and loads the settings managers from
// "globalgamemanagers", which may lie in the archive or on disk.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationContentsFolder);
// Tells the persistent manager where the two built-in resource files live: "library/tavlo default
// resources" inside the contents folder, "resources/tavlo_builtin_extra" in the current (data)
// folder. Remaps already made for those paths stay in force.
void AddPathRemapsForBuiltinResources(const std::string& applicationContentsFolder);
// Registers and numbers the classes, starts the modules and fills the player's frame slots.
// Always true.
bool InitializeEngineNoGraphics();
// Creates the graphics device, checks it and loads the remaining global managers.
bool PlayerInitEngineGraphics(bool batchmode);
// Runs once (later calls answer true at once); false when no graphics device could be made.
// Starts the job system's worker threads unless a job system exists already.
bool InitializeEngineGraphics(bool batchmode);
bool IsEngineGraphicsInitialized();
// Tears the graphics part down again (the built-in resources and the device) while it is up, and
// clears the flag; always true.
bool CleanupEngineGraphics();
// Undoes the class-level part of the engine's start (script execution orders, the message tables,
// every class's clean-up hook, every module's clean-up); the next InitializeEngineNoGraphics
// starts it again.
void CleanupEngineTypes();
void SwitchToBatchmode();

// The preference keys of the screen mode the player starts in.
extern const char kScreenWidthPreference[];      // "Screenmanager Resolution Width"
extern const char kScreenHeightPreference[];     // "Screenmanager Resolution Height"
extern const char kScreenFullscreenPreference[]; // "Screenmanager Is Fullscreen mode"

// The screen mode stored in the preferences, each missing key replaced by the given default.
// nativeResolution: the stored mode is full screen, the game asks for the native resolution and
// the preferences do not hold both a width and a height, so the screen's own size applies.
struct StoredScreenMode
{
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    bool nativeResolution = false;
};
StoredScreenMode ReadStoredScreenMode(int defaultWidth, int defaultHeight, bool defaultIsFullScreen,
                                      bool defaultIsNativeResolution);

// Applies the chosen quality level again and switches the screen to the stored mode (the player
// settings' defaults, the screen's current resolution where the native one applies); shows the
// cursor. The result of the switch: false when the screen refused it or no screen manager exists.
bool SwitchToStandaloneDefaultSettings();
// Tells every object the pause and focus state the player starts in.
void PlayerInitState();

class LoadSceneOperation;
// Makes the bootstrap scene (active until the first scene is), runs playerLoadFirstScenePreAwake
// and starts the first scene: with async the operation is returned (the caller owns one reference),
// else the scene is loaded before the call returns and null is returned. A VR device that shows its
// own splash screen gets it made instead (null); the splash screen starts the first scene later.
LoadSceneOperation* PlayerLoadFirstScene(bool async);
// Forgets the objects kept across loads, resets time and loads build scene 0 ("level0" with
// "sharedassets0.assets") as the first scene. With no scene in the build settings it logs one error
// and loads nothing (null).
LoadSceneOperation* PlayerStartFirstScene(bool async);
// What every scene load does once its objects are integrated.
void CleanupAfterLoad();

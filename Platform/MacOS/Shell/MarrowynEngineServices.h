#pragma once
#include <string>

// Marrowyn's machine facts, proxy lookup and display table as the engine's own: installed into the
// engine's hooks (SystemInfoProvider.h, TavloDisplayManager.h), so that scripts' SystemInfo and
// Display, the player's start-up and loop, the cameras and the web layer reach them and not the
// answers the engine library holds. The player installs them first thing and keeps them for the
// life of the process. Main thread, while no other thread asks.
void InstallMarrowynEngineServices();
// Gives the engine its built-in answers back (tests).
void RemoveMarrowynEngineServices();

// The game's folders as the engine names them (Runtime/Player/ApplicationFolders.h): the bundle's
// identifier, the per-user persistent and temporary folders and the data folder, for the scripts'
// Application paths and everything else that asks. Main thread, at start-up.
void InstallMarrowynApplicationFolders(const std::string& dataFolder);

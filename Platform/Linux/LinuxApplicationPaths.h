#pragma once
// The Linux answers to the engine's path questions beyond the data folder (SelectDataFolder.h):
// the runtime's native libraries, the per-user persistent and cache folders of the game, the
// asset-cache identifier and the per-product configuration folder that holds "prefs", "Lock" and
// the default "Player.log". An empty string means "not available". Main thread.
#include <string>

// The data folder (the managed dataPath).
std::string GetAppDataPath();
// The data folder's "Mono", or its "Mono/x86_64" when that folder exists.
std::string GetApplicationNativeLibsPath();
// "<company>_<product>": the version 0 names when a folder of that name exists (relative to the
// current directory, the data folder), else version 1's, else version 3's untested.
std::string GetDefaultApplicationIdentifierForCache();
// The first existing "<base>/<company>/<product>" of name versions 0, 1, 2, 3 under the user
// configuration (resp. cache) folder; else the version 3 folder, created; empty when there is no
// base or the folder cannot be made.
std::string GetPersistentDataPathApplicationSpecific();
std::string GetTemporaryCachePathApplicationSpecific();
// The user configuration folder joined with the company and product names ("unknown" for both
// while no settings exist); the folders are created, with "PlayerPrefs - Creating folder: %s\n".
// Kept once computed with the settings' names. Empty without a user configuration folder.
std::string GetProductConfigFolder();

// The shared library of a native plug-in in the data folder: "Plugins/x86_64" (else "Plugins")
// joined with the name's folder and "lib<name>.so"; the name unchanged when that file is missing.
std::string FindPluginExecutable(const std::string& name);

// The name transform of a path version (0-3) for the company (isCompany) or the product name.
std::string TransformApplicationName(const std::string& name, int version, bool isCompany);
// Forgets the kept product folder (tests change the settings between cases).
void ResetProductConfigFolderCache();

#pragma once
// Where the Linux player's game data lives: beside the executable, in "<name>_Data", else
// "DataSource" or "Data" in its folder. A folder counts when it holds "globalgamemanagers" or
// "data.tavlo3d". Main thread during start-up.
#include <string>

// Computed on the first call from the file system's application path and kept, also when empty
// (no data folder), until StaticCleanupPlayer frees it.
std::string SelectDataFolder();
// The same search for a given executable path, without the cache.
std::string FindDataFolderForApplication(const std::string& applicationPath);
// True when the folder holds the file "globalgamemanagers" or, failing that, "data.tavlo3d".
bool IsValidDataFolder(const std::string& folder);

// The player's ordered start-up and clean-up pair (order 0): nothing at start; the clean-up frees
// the remembered data folder, so the next SelectDataFolder looks again.
void StaticInitializePlayer(void* userData);
void StaticCleanupPlayer(void* userData);

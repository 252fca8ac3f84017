#pragma once
// Where the Linux player's game data lives: beside the executable, in "<name>_Data", else
// "DataSource" or "Data" in its folder. A folder counts when it holds "globalgamemanagers" or
// "data.tavlo3d". Main thread during start-up.
#include <string>

// Computed once from the file system's application path and kept, also when empty (no data folder).
std::string SelectDataFolder();
// The same search for a given executable path, without the cache.
std::string FindDataFolderForApplication(const std::string& applicationPath);

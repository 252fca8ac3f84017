#pragma once
// The Linux player's local handler: the POSIX handler with the Linux folder rules. It reports the
// XDG per-user folders and the selected data folder (creating and printing nothing), never moves
// anything to a trash, and passes every bound path through the optional case resolution below.
// Entries longer than the entry's 1039 bytes are refused before they reach it, and resolution
// never lengthens a path, so no resolved path is ever cut.
#include "Runtime/Persistence/FileSystem/LocalFileSystemPosix.h"

#include <string>

class LocalFileSystemLinux : public LocalFileSystemPosix
{
public:
    // Bound entries skip InitializeFileEntry while the case-resolution switch is off.
    LocalFileSystemLinux();
    void InitializeFileEntry(char* path, size_t capacity) override;
    // There is no trash to move to; false, and nothing is deleted.
    bool MoveToTrash(const char*) override { return false; }
    // The data folder SelectDataFolder chose.
    std::string GetApplicationContentsPath() const override;
    std::string GetUserAppCacheFolder() const override;
    std::string GetUserAppDataFolder() const override;
    std::string GetUserConfigFolder() const override;
};

// Hands the local handler's folders (contents path and the three per-user folders) to the file
// system's setters; the shell calls it once the data folder is chosen. Main thread.
void PublishLocalFileSystemFolders();

// With the case-resolution switch on, a path that does not exist as written is rebuilt from the
// left, each component taking the first directory entry (in listing order) of equal length that
// matches it ignoring ASCII case; at the first component without a match the rest is kept as
// written. Runs of '/' collapse and trailing '/' go. An existing path, or any path with the switch
// off, is returned unchanged. Thread-safe.
std::string ResolvePathCase(const std::string& path);
// The file system's absolute form of path, then ResolvePathCase.
std::string ResolveAbsolutePathCase(const std::string& path);
// Turns the switch on when, relative to the current directory, "Assets" exists but "aSSeTs" does
// not (a case-sensitive disk holding an "Assets" folder), off otherwise. The player never calls it.
void ProbeCaseSensitiveAssetsFolder();
// Whether the switch is on.
bool IsPathCaseResolutionOn();

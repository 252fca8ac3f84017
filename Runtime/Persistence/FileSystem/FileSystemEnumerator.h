#pragma once
// FileSystemEnumerator walks the folders below a list of mount points and calls back for every
// entry, a folder's entries before those of its sub-folders. The callback decides which folders are
// entered: true for an entry whose directory flag it leaves set. One thread at a time.
#include <string>
#include <vector>

#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"

class FileSystemHandler;

class FileSystemEnumerator
{
public:
    struct MountPoint
    {
        std::string path;
        FileSystemHandler* handler;
    };
    // May clear entry.isDirectory to keep the walk out of a folder.
    using Callback = bool (*)(FileEntryInfo& entry, void* userData);

    // A null handler stands for the local disk. Paths are routed when walked.
    void Mount(const char* path, FileSystemHandler* handler = nullptr);
    void Mount(const std::string& path, FileSystemHandler* handler = nullptr) { Mount(path.c_str(), handler); }
    void Clear() { m_MountPoints.clear(); }
    const std::vector<MountPoint>& MountPoints() const { return m_MountPoints; }

    // Walks every mount point in mount order; true.
    bool Enumerate(Callback callback, void* userData, FileEnumerationFlag flags);
    // Lists path (a folder that cannot be listed ends the walk there), calls back for each entry,
    // then walks the folders the callback chose (a link to a folder is never walked).
    void EnumerateDirectory(const char* path, Callback callback, void* userData, FileEnumerationFlag flags);

private:
    std::vector<MountPoint> m_MountPoints;
};

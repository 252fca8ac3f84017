/*
 * Walks the mounted folders depth first, in mount order, listing one level at a time through the
 * global file system. A folder's callbacks all finish before the walk goes down, so the listings
 * of its ancestors stay in memory meanwhile.
 */
#include "Runtime/Persistence/FileSystem/FileSystemEnumerator.h"

#include "Runtime/Persistence/FileSystem/FileSystem.h"

void FileSystemEnumerator::Mount(const char* path, FileSystemHandler* handler)
{
    m_MountPoints.push_back(MountPoint{path ? path : "", handler ? handler : &GetFileSystem().LocalFileSystem()});
}

bool FileSystemEnumerator::Enumerate(Callback callback, void* userData, FileEnumerationFlag flags)
{
    for (const MountPoint& mountPoint : m_MountPoints)
        EnumerateDirectory(mountPoint.path.c_str(), callback, userData, flags);
    return true;
}

void FileSystemEnumerator::EnumerateDirectory(const char* path, Callback callback, void* userData,
                                              FileEnumerationFlag flags)
{
    std::vector<FileEntryInfo> entries;
    if (!GetFileSystem().Enumerate(path, entries, false, flags))
        return;
    std::vector<bool> enter(entries.size());
    // The callback stands first in the test so that it runs for every entry, and so that an
    // isDirectory flag it clears is seen by the check after it.
    for (size_t i = 0; i < entries.size(); ++i)
        // Linked folders are reported but not entered: links back up the tree would never end.
        enter[i] = callback(entries[i], userData) && entries[i].isDirectory && !entries[i].isSymLink;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (enter[i])
            EnumerateDirectory(entries[i].path.c_str(), callback, userData, flags);
    }
}

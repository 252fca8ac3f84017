#pragma once
// Value types shared by the file system, its entries and accessors.
#include <cstdint>
#include <string>

#include "Runtime/Core/Utilities/DateTime.h"

enum FilePermission
{
    kReadPermission = 0,
    kWritePermission = 1, // creates or truncates
    kReadWritePermission = 2,
    kAppendPermission = 3
};

enum FileAutoBehavior
{
    kNormalBehavior = 0
};

enum FileLockMode
{
    kFileLockUnlocked = 0,
    kFileLockShared = 1,
    kFileLockExclusive = 2
};

enum FileSystemCopyMoveFlags
{
    kCopyMoveNone = 0,
    kCopyMoveReplaceExisting = 2 // an existing destination is replaced (kept as ".bak" until done)
};

enum FileEnumerationFlag
{
    kFileEnumerationAll = 0,
    kFileEnumerationSkipHidden = 1
};

enum FileFlags
{
    kFileFlagHidden = 1 << 0,  // a leading '.' on this platform; cannot be set by attribute
    kFileFlagReadOnly = 1 << 1 // no write permission bits
};

// One listed entry; the record starts with the entry's full path.
struct FileEntryInfo
{
    std::string path;
    uint64_t size = 0;
    bool isDirectory = false;
    bool isHidden = false;
    bool isSymLink = false;
    DateTime lastModified;
};

#pragma once
// Value types shared by the file system, its entries and accessors.
#include <cstddef>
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

// Where a seek offset counts from.
enum FileOrigin : int32_t
{
    kFileOriginBegin = 1,
    kFileOriginCurrent = 2,
    kFileOriginEnd = 3 // the offset counts backwards from the end
};

enum FileAutoBehavior
{
    kNormalBehavior = 0
};

// The operating system's advisory lock values.
enum FileLockMode
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8 // releases the lock and closes the file the lock opened
};

// What an entry records about its last failed operation.
enum FileSystemError : uint32_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAccessDenied = 9,     // also a read or write the file refused
    kFileSystemErrorDifferentDevice = 10, // the two entries are not served alike: copy instead
    kFileSystemErrorOther = 14,
    kFileSystemErrorNotSupported = 15
};

// 0 -> none, EPERM and EACCES -> access denied, ENOENT -> not found, EXDEV -> different device,
// anything else -> other.
FileSystemError ConvertErrnoToFileSystemError(int errorNumber);

enum FileSystemCopyMoveFlags
{
    kCopyMoveNone = 0,
    kCopyMoveReplace = 1,         // an existing destination of CopyTo is replaced once the copy is complete
    kCopyMoveReplaceExisting = 2, // an existing destination is replaced (kept as ".bak" until done)
    kCopyMoveRollback = 4         // the rollback copy of a move: a single file that exists is kept
};

enum FileEnumerationFlag
{
    kFileEnumerationAll = 0,
    kFileEnumerationSkipHidden = 1,           // hidden files and folders
    kFileEnumerationSkipHiddenFiles = 0x02,   // hidden entries that are not folders
    kFileEnumerationSkipHiddenFolders = 0x04, // hidden folders
    kFileEnumerationSkipFiles = 0x08,         // entries that are neither hidden nor folders
    kFileEnumerationSkipFolders = 0x10,       // folders that are not hidden
    kFileEnumerationSkipSystem = 0x20,        // names starting with '.', "cvs" in any case, or ending with '~'
    kFileEnumerationSkipTemporary = 0x40      // files (not folders) ending with ".tmp" in any case
};

// Paths longer than this are refused rather than cut, so an operation never reaches another file.
constexpr size_t kMaxFileSystemPathLength = 1039;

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

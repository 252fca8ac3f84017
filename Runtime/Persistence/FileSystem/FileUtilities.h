#pragma once
// Operations on files and folders by path name. Paths are made absolute by the file system (unless
// a function says it takes the path as given) and served by the handler that claims them. Failures
// are reported through the result; the few logged messages are named at each function. Any thread.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/DateTime.h"
#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"

// How listed paths are written.
enum FolderContentsPathMode
{
    kFolderContentsRelativeToCurrentDirectory = 0,
    kFolderContentsRelativeToBase = 1,
    kFolderContentsFullPath = 2
};

bool IsPathCreated(const std::string& path);
bool IsFileCreated(const std::string& path);
bool IsDirectoryCreated(const std::string& path);
bool IsDirectoryEmpty(const std::string& path);
bool IsHiddenFile(const std::string& path);
bool IsSymlink(const std::string& path);              // path as given
bool IsFileOrDirectoryInUse(const std::string& path); // path as given
bool IsAbsoluteFilePath(const std::string& path);
std::string PathToAbsolutePath(const std::string& path);
uint64_t GetFileLength(const std::string& path);
DateTime GetContentModificationDate(const std::string& path); // path as given
// Whether a probe file can be created in the folder; only a probe made here is deleted.
bool IsDirectoryWritable(const std::string& path);
// Bytes an unprivileged writer may still use on the volume holding path; false when the volume
// cannot be asked (path as given).
bool GetAvailableDiskSpace(const std::string& path, uint64_t& available);

// True when a directory exists there afterwards; a failure writes a console line.
bool CreateDirectory(const std::string& path);
bool CreateDirectoryRecursive(const std::string& path);
bool CreateAsDirectoryIfNotExists(const char* path);
bool CreateAsFileIfNotExists(const char* path);
// An empty file, when the folder that holds it exists; the two integers are unused here.
bool CreateFile(const std::string& path, int creator = 0, int type = 0);
bool DeleteFile(const std::string& path);
bool DeleteFileOrDirectory(const std::string& path);
bool DeleteFileOrDirectoryIfExists(const std::string& path, bool recursive);
// Moves a file or folder; never merges into an existing folder (a pure case change of the same
// entry is allowed).
bool MoveFileOrDirectory(const std::string& from, const std::string& to);
// Moves a file over an existing one; logs "Path %s is a directory" for a folder.
bool MoveReplaceFile(const std::string& from, const std::string& to);
bool SetFileFlags(const std::string& path, uint32_t mask, uint32_t flags);
bool SetContentModificationDateToCurrentTime(const std::string& path); // path as given
std::string ResolveSymlinks(const std::string& path);

bool ReadBufferFromFile(dynamic_array<uint8_t>& buffer, const std::string& path);
bool ReadStringFromFile(std::string* output, const std::string& path);
bool WriteBytesToFile(const void* data, size_t size, const std::string& path);
bool ReadFromFile(const std::string& path, void* buffer, uint64_t offset, size_t size); // path as given

bool GetFolderContentsAtPath(const std::string& path, FileEnumerationFlag flags, std::set<std::string>& paths,
                             FolderContentsPathMode mode = kFolderContentsFullPath,
                             const std::string& base = std::string());
bool GetFolderContentsAtPath(const std::string& path, std::set<std::string>& paths,
                             FolderContentsPathMode mode = kFolderContentsFullPath,
                             const std::string& base = std::string());
bool GetDeepFolderContentsAtPath(const std::string& path, std::set<std::string>& paths,
                                 FolderContentsPathMode mode = kFolderContentsFullPath,
                                 const std::string& base = std::string());

// prefix + a new GUID's text, repeated until nothing exists there. Create it exclusively: another
// process may take the name between the check and the creation.
std::string GetUniqueTempPath(const std::string& prefix);
std::string GetUniqueTempPathInProject();
// A newly created folder prefix + GUID text, or empty after attempts failures (each warned).
std::string CreateUniqueTempDirectory(const std::string& prefix, int attempts);
// path relative to the current directory (ASCII case ignored in the comparison), or empty.
std::string GetProjectRelativePath(const std::string& path);

std::string GetApplicationPath();
void SetApplicationPath(const std::string& path);
std::string GetApplicationFolder();
std::string GetApplicationContentsPath();
std::string GetApplicationManagedPath();
std::string GetUserAppDataFolder();
std::string GetUserAppCacheFolder();
std::string GetUserConfigFolder();

// Raises the soft limit on open files to at least 10240 (never above the hard limit, which is
// left alone). Called once by the player's entry point.
void SetupFileLimits();

struct MoveFileOrDirectoryRetriableOperation
{
    std::string from;
    std::string to;
    bool Execute() const;
};

struct MoveReplaceFileOperation
{
    std::string from;
    std::string to;
    bool Execute() const;
};

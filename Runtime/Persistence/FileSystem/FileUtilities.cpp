#include "Runtime/Persistence/FileSystem/FileUtilities.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

namespace
{
constexpr rlim_t kWantedOpenFiles = 10240;
constexpr int kMaxUniqueNameTries = 100;

FileSystemEntry AbsoluteEntry(const std::string& path)
{
    return FileSystemEntry(GetFileSystem().ToAbsolute(path.c_str()).c_str());
}

void LogWarningWithPath(const char* format, const std::string& path)
{
    char message[4096 + 128];
    snprintf(message, sizeof(message), format, path.c_str());
    WarningString(message);
}

std::string NewGUIDText()
{
    TavloGUID guid;
    guid.Init();
    return GUIDToString(guid);
}

bool ListFolder(const std::string& path, FileEnumerationFlag flags, bool recursive, std::set<std::string>& paths,
                FolderContentsPathMode mode, const std::string& base)
{
    const std::string absolute = PathToAbsolutePath(path);
    std::vector<FileEntryInfo> entries;
    GetFileSystem().Enumerate(absolute.c_str(), entries, recursive, flags);
    const std::string prefix = mode == kFolderContentsRelativeToCurrentDirectory ? File::GetCurrentDirectory() : base;
    for (const FileEntryInfo& entry : entries)
    {
        if (mode == kFolderContentsFullPath)
            paths.insert(entry.path);
        else
            paths.insert(SkipPathPrefix(entry.path.c_str(), prefix.c_str(), prefix.size(), true));
    }
    return true;
}

template<typename Buffer>
bool ReadWholeFile(Buffer& buffer, const std::string& path, bool (*resize)(Buffer&, uint64_t), void (*release)(Buffer&))
{
    const FileSystemEntry entry = AbsoluteEntry(path);
    FileAccessor accessor;
    if (!accessor.Open(entry, kReadPermission, kNormalBehavior))
        return false;
    // The size of the file that was opened, not of whatever the path named a moment before.
    const uint64_t size = accessor.Size();
    if (!resize(buffer, size))
    {
        accessor.Close();
        release(buffer);
        return false;
    }
    uint64_t read = 0;
    const bool ok = (size == 0 || accessor.Read(uint64_t(0), size, &buffer[0], &read)) && read == size;
    accessor.Close();
    if (!ok)
        release(buffer);
    return ok;
}
} // namespace

bool IsPathCreated(const std::string& path)
{
    return !path.empty() && AbsoluteEntry(path).Exists();
}

bool IsFileCreated(const std::string& path)
{
    const FileSystemEntry entry = AbsoluteEntry(path);
    return entry.Exists() && !entry.IsDir();
}

bool IsDirectoryCreated(const std::string& path)
{
    return AbsoluteEntry(path).FolderExists();
}

bool IsDirectoryEmpty(const std::string& path)
{
    std::vector<FileEntryInfo> entries;
    GetFileSystem().Enumerate(PathToAbsolutePath(path).c_str(), entries, false, kFileEnumerationAll);
    return entries.empty();
}

bool IsHiddenFile(const std::string& path)
{
    return AbsoluteEntry(path).IsHidden();
}

bool IsSymlink(const std::string& path)
{
    return FileSystemEntry(path.c_str()).IsSymLink();
}

bool IsFileOrDirectoryInUse(const std::string& path)
{
    return FileSystemEntry(path.c_str()).IsLocked();
}

bool IsAbsoluteFilePath(const std::string& path)
{
    return GetFileSystem().IsAbsoluteFilePath(path.c_str());
}

std::string PathToAbsolutePath(const std::string& path)
{
    return GetFileSystem().ToAbsolute(path.c_str());
}

uint64_t GetFileLength(const std::string& path)
{
    return AbsoluteEntry(path).Size();
}

DateTime GetContentModificationDate(const std::string& path)
{
    return FileSystemEntry(path.c_str()).LastModified();
}

bool IsDirectoryWritable(const std::string& path)
{
    // The probe is created exclusively, so a file that appears under the same name is never ours
    // to delete; a clash just takes another name.
    const std::string prefix = AppendPathName(path, "TavloTempFile-");
    for (int i = 0; i < kMaxUniqueNameTries; ++i)
    {
        const FileSystemEntry probe = AbsoluteEntry(GetUniqueTempPath(prefix));
        if (probe.CreateAsFile())
        {
            probe.Delete(false);
            return true;
        }
        if (!probe.Exists())
            return false;
    }
    return false;
}

bool CreateDirectory(const std::string& path)
{
    const std::string absolute = PathToAbsolutePath(path);
    const FileSystemEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDir();
    if (entry.CreateAsDir())
        return true;
    if (entry.FolderExists()) // made by someone else meanwhile
        return true;
    const std::string error = GetFileSystem().LastErrorMessage();
    const std::string current = GetFileSystem().CurrentDirectory();
    printf_console("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), error.c_str(),
                   current.c_str());
    return false;
}

bool CreateDirectoryRecursive(const std::string& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (IsDirectoryCreated(path))
        return true;
    // Walk up to the deepest folder that exists, then create the missing ones downward. A relative
    // path is taken from the current folder; when none is recorded it stays relative and the walk
    // ends at the process's working folder (the empty parent). Every parent is shorter than its
    // child, so the walk ends however the path is formed.
    std::vector<std::string> missing;
    for (std::string folder = PathToAbsolutePath(path); !folder.empty() && !IsDirectoryCreated(folder);
         folder = DeleteLastPathNameComponent(folder))
        missing.push_back(folder);
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    {
        // CreateDirectory refuses a file in the way.
        if (!CreateDirectory(*folder))
            return false;
    }
    return true;
}

bool CreateAsDirectoryIfNotExists(const char* path)
{
    const FileSystemEntry entry(GetFileSystem().ToAbsolute(path).c_str());
    if (entry.Exists())
        return entry.IsDir();
    return entry.CreateAsDir() || entry.FolderExists();
}

bool CreateAsFileIfNotExists(const char* path)
{
    const FileSystemEntry entry(GetFileSystem().ToAbsolute(path).c_str());
    if (entry.Exists())
        return !entry.IsDir();
    return entry.CreateAsFile() || (entry.Exists() && !entry.IsDir());
}

bool CreateFile(const std::string& path, int, int)
{
    const std::string absolute = PathToAbsolutePath(path);
    const std::string folder = DeleteLastPathNameComponent(absolute);
    if (!folder.empty() && !IsDirectoryCreated(folder))
        return false;
    const FileSystemEntry entry(absolute.c_str());
    // An existing file is kept as it is.
    if (entry.Exists())
        return !entry.IsDir();
    return entry.CreateAsFile();
}

bool DeleteFile(const std::string& path)
{
    return GetFileSystem().Delete(PathToAbsolutePath(path).c_str(), false);
}

bool DeleteFileOrDirectory(const std::string& path)
{
    return GetFileSystem().Delete(PathToAbsolutePath(path).c_str(), true);
}

bool DeleteFileOrDirectoryIfExists(const std::string& path, bool recursive)
{
    const FileSystemEntry entry = AbsoluteEntry(path);
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool MoveFileOrDirectoryRetriableOperation::Execute() const
{
    const FileSystemEntry source = AbsoluteEntry(from);
    const FileSystemEntry destination = AbsoluteEntry(to);
    return source.Move(destination, kCopyMoveReplaceExisting);
}

bool MoveReplaceFileOperation::Execute() const
{
    const FileSystemEntry source = AbsoluteEntry(from);
    const FileSystemEntry destination = AbsoluteEntry(to);
    return source.Move(destination, kCopyMoveReplaceExisting);
}

namespace
{
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool SameEntry(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace

bool MoveFileOrDirectory(const std::string& from, const std::string& to)
{
    const std::string absoluteTo = PathToAbsolutePath(to);
    const std::string folder = DeleteLastPathNameComponent(absoluteTo);
    if (!folder.empty() && !IsDirectoryCreated(folder))
        return false;
    if (IsDirectoryCreated(to))
    {
        // Never merge into an existing folder. A case-only rename is allowed only when both names
        // are the same entry: on a case-sensitive disk 'Dir' and 'dir' can be two folders.
        if (!EqualIgnoringAsciiCase(from, to))
            return false;
        if (from != to && !SameEntry(PathToAbsolutePath(from), absoluteTo))
            return false;
    }
    return MoveFileOrDirectoryRetriableOperation{from, to}.Execute();
}

bool MoveReplaceFile(const std::string& from, const std::string& to)
{
    if (IsDirectoryCreated(from))
    {
        char message[4096 + 64];
        snprintf(message, sizeof(message), "Path %s is a directory", from.c_str());
        ErrorString(message);
        return false;
    }
    return MoveReplaceFileOperation{from, to}.Execute();
}

bool SetFileFlags(const std::string& path, uint32_t mask, uint32_t flags)
{
    return AbsoluteEntry(path).SetFlags(mask, flags);
}

bool SetContentModificationDateToCurrentTime(const std::string& path)
{
    return FileSystemEntry(path.c_str()).Touch();
}

std::string ResolveSymlinks(const std::string& path)
{
    if (path.empty())
        return path;
    const FileSystemEntry entry(path.c_str());
    FileSystemEntry target;
    if (entry.IsSymLink() && entry.Target(target))
        return target.Path();
    return path;
}

bool ReadBufferFromFile(dynamic_array<uint8_t>& buffer, const std::string& path)
{
    return ReadWholeFile<dynamic_array<uint8_t>>(
        buffer, path,
        [](dynamic_array<uint8_t>& b, uint64_t size)
        { return size <= b.max_size() && b.resize_uninitialized(size_t(size), kExactResize); },
        [](dynamic_array<uint8_t>& b) { b.clear_dealloc(); });
}

bool ReadStringFromFile(std::string* output, const std::string& path)
{
    if (output == nullptr)
        return false;
    return ReadWholeFile<std::string>(
        *output, path,
        [](std::string& s, uint64_t size)
        {
            if (size > s.max_size())
                return false;
            s.resize(size_t(size));
            return true;
        },
        [](std::string& s) { s.clear(); });
}

bool WriteBytesToFile(const void* data, size_t size, const std::string& path)
{
    File file;
    if (!file.Open(path, kWritePermission))
        return false;
    const bool ok = file.Write(data, size);
    return file.Close() && ok;
}

bool ReadFromFile(const std::string& path, void* buffer, uint64_t offset, size_t size)
{
    FileAccessor accessor;
    if (!accessor.Open(FileSystemEntry(path.c_str()), kReadPermission, kNormalBehavior))
        return false;
    uint64_t read = 0;
    const bool ok = accessor.Read(offset, size, buffer, &read) && read == size;
    accessor.Close();
    return ok;
}

bool GetFolderContentsAtPath(const std::string& path, FileEnumerationFlag flags, std::set<std::string>& paths,
                             FolderContentsPathMode mode, const std::string& base)
{
    return ListFolder(path, flags, false, paths, mode, base);
}

bool GetFolderContentsAtPath(const std::string& path, std::set<std::string>& paths, FolderContentsPathMode mode,
                             const std::string& base)
{
    return ListFolder(path, kFileEnumerationAll, false, paths, mode, base);
}

bool GetDeepFolderContentsAtPath(const std::string& path, std::set<std::string>& paths, FolderContentsPathMode mode,
                                 const std::string& base)
{
    return ListFolder(path, kFileEnumerationAll, true, paths, mode, base);
}

std::string GetUniqueTempPath(const std::string& prefix)
{
    // Bounded in case the random source fails and every GUID comes out the same.
    std::string candidate;
    for (int i = 0; i < kMaxUniqueNameTries; ++i)
    {
        candidate = prefix + NewGUIDText();
        if (!IsPathCreated(candidate))
            break;
    }
    return candidate;
}

std::string GetUniqueTempPathInProject()
{
    return GetUniqueTempPath("Temp/TavloTempFile-");
}

std::string CreateUniqueTempDirectory(const std::string& prefix, int attempts)
{
    for (int i = 0; i < attempts; ++i)
    {
        const std::string candidate = prefix + NewGUIDText();
        const FileSystemEntry entry = AbsoluteEntry(candidate);
        // Creating is the check: mkdir fails on any existing entry and follows no link.
        if (entry.CreateAsDir())
            return candidate;
        if (entry.Exists())
            LogWarningWithPath("Temporary cache directory '%s' exists", candidate);
        else
            LogWarningWithPath("Failed to create temporary cache directory '%s'", candidate);
    }
    return std::string();
}

std::string GetProjectRelativePath(const std::string& path)
{
    auto lower = [](std::string s)
    {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return s;
    };
    const std::string prefix = lower(File::GetCurrentDirectory()) + "/";
    if (lower(path).compare(0, prefix.size(), prefix) != 0)
        return std::string();
    return StandardizePathName(path.substr(prefix.size()));
}

std::string GetApplicationPath()
{
    return GetFileSystem().GetApplicationPath();
}

void SetApplicationPath(const std::string& path)
{
    GetFileSystem().SetApplicationPath(path);
}

std::string GetApplicationFolder()
{
    return GetFileSystem().GetApplicationFolder();
}

std::string GetApplicationContentsPath()
{
    return GetFileSystem().GetApplicationContentsPath();
}

std::string GetApplicationManagedPath()
{
    return GetFileSystem().GetApplicationManagedPath();
}

std::string GetUserAppDataFolder()
{
    return GetFileSystem().GetUserAppDataFolder();
}

bool GetAvailableDiskSpace(const std::string& path, uint64_t& available)
{
    struct statvfs info;
    if (statvfs(path.c_str(), &info) != 0)
        return false;
    available = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return true;
}

std::string GetUserAppCacheFolder()
{
    return GetFileSystem().GetUserAppCacheFolder();
}

std::string GetUserConfigFolder()
{
    return GetFileSystem().GetUserConfigFolder();
}

void SetupFileLimits()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    {
        printf_console("setrlimit() failed with errno=%d\n", errno);
        return;
    }
    // Only the soft limit moves; lowering the hard limit could never be undone.
    rlim_t wanted =
        limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kWantedOpenFiles ? limit.rlim_cur : kWantedOpenFiles;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
        wanted = limit.rlim_max;
    if (wanted == limit.rlim_cur)
        return;
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        printf_console("setrlimit() failed with errno=%d\n", errno);
}

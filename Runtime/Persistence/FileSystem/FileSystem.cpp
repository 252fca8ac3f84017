#include "Runtime/Persistence/FileSystem/FileSystem.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"

#include <cstring>
#include <mutex>
#include <unistd.h>

namespace
{
thread_local int t_LastError = 0;
}

FileSystem::FileSystem()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) != nullptr)
        m_CurrentDirectory = buffer;
}

FileSystemHandler& FileSystem::HandlerFor(const char*) const
{
    // Only the local disk is mounted so far.
    return GetLocalFileSystemHandler();
}

std::string FileSystem::ToAbsolute(const char* path) const
{
    if (path == nullptr || path[0] == '\0')
        return std::string();
    if (IsAbsoluteFilePath(path))
        return path;
    std::shared_lock lock(m_Lock);
    return AppendPathName(m_CurrentDirectory, path);
}

bool FileSystem::IsAbsoluteFilePath(const char* path) const
{
    return path != nullptr && path[0] == '/';
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    return HandlerFor(path).Delete(path, recursive);
}

bool FileSystem::Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive, FileEnumerationFlag flags)
{
    return HandlerFor(path).Enumerate(path, out, recursive, flags);
}

std::string FileSystem::CurrentDirectory() const
{
    return Get(m_CurrentDirectory);
}

std::string FileSystem::SetCurrentDirectory(const std::string& path)
{
    const std::string absolute = path.empty() ? path : ToAbsolute(path.c_str());
    if (!absolute.empty() && chdir(absolute.c_str()) != 0)
        SetLastError(errno);
    std::unique_lock lock(m_Lock);
    std::string previous = m_CurrentDirectory;
    m_CurrentDirectory = absolute;
    return previous;
}

std::string FileSystem::LastErrorMessage() const
{
    return t_LastError == 0 ? std::string() : std::string(strerror(t_LastError));
}

void FileSystem::SetLastError(int errorNumber)
{
    t_LastError = errorNumber;
}

void FileSystem::SetApplicationPath(const std::string& path)
{
    std::unique_lock lock(m_Lock);
    m_ApplicationPath = path;
    m_ApplicationFolder = DeleteLastPathNameComponent(path);
}

std::string FileSystem::Get(const std::string& value) const
{
    std::shared_lock lock(m_Lock);
    return value;
}

void FileSystem::Set(std::string& value, const std::string& path)
{
    std::unique_lock lock(m_Lock);
    value = path;
}

FileSystem& GetFileSystem()
{
    static FileSystem s_FileSystem;
    return s_FileSystem;
}

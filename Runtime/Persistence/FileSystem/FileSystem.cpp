/*
 * Creates and destroys the one FileSystem, routes paths to handlers and keeps the folder strings.
 * A path goes to the newest mounted handler that claims it, else to the root chain or the local
 * disk. Two locks divide the state: m_MountLock guards the mount list and m_Lock the strings,
 * while s_StartMutex orders start and shutdown. Error numbers are kept for each thread, so a
 * caller reads them on the thread that made the failing call.
 */
#include "Runtime/Persistence/FileSystem/FileSystem.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemPosix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unistd.h>

std::atomic<FileSystem*> gFileSystem{nullptr};

namespace
{
thread_local int t_LastError = 0;
std::atomic<LocalFileSystemFactory> s_LocalFactory{nullptr};
std::mutex s_StartMutex;
alignas(FileSystem) unsigned char s_Storage[sizeof(FileSystem)];

RegisterRuntimeInitializeAndCleanup s_VirtualFileSystemCallbacks([](void*) { FileSystem::StaticInitialize(); },
                                                                 [](void*) { FileSystem::StaticDestroy(); }, 0);

// The factory is consulted just once, while the FileSystem is constructed, so it has to be set
// before the first use to have an effect. With no factory, or one that returns null, the POSIX
// handler is used.
FileSystemHandler* MakeLocalHandler()
{
    if (LocalFileSystemFactory factory = s_LocalFactory.load(std::memory_order_acquire))
    {
        if (LocalFileSystemPosix* handler = factory())
            return handler;
    }
    return TAVLO_NEW(LocalFileSystemPosix, kMemFile)();
}
} // namespace

void SetLocalFileSystemFactory(LocalFileSystemFactory factory)
{
    s_LocalFactory.store(factory, std::memory_order_release);
}

LocalFileSystemFactory GetLocalFileSystemFactory()
{
    return s_LocalFactory.load(std::memory_order_acquire);
}

void FileSystem::Start()
{
    StartFileSystemOnFirstUse();
}

// Threads that both saw a null pointer in GetFileSystem meet here, and the second look under the
// lock lets one of them construct. The constructor runs with s_StartMutex held, so nothing it
// calls may go through GetFileSystem: the pointer is not published yet and the same thread would
// lock the mutex twice.
FileSystem* StartFileSystemOnFirstUse()
{
    std::lock_guard lock(s_StartMutex);
    FileSystem* fileSystem = gFileSystem.load(std::memory_order_acquire);
    if (fileSystem == nullptr)
    {
        // In static storage, as the memory manager is: it lives to the end of the process unless
        // shut down, and what it holds stays reachable from it whichever allocator is in use.
        fileSystem = new (s_Storage) FileSystem();
        gFileSystem.store(fileSystem, std::memory_order_release);
    }
    return fileSystem;
}

void FileSystem::Shutdown()
{
    std::lock_guard lock(s_StartMutex);
    // The exchange takes the pointer out before destruction, so a second Shutdown finds null and
    // does nothing.
    if (FileSystem* fileSystem = gFileSystem.exchange(nullptr, std::memory_order_acq_rel))
        fileSystem->~FileSystem();
}

FileSystem::~FileSystem()
{
    // The root chain links to m_Local, so the mounts go before it.
    DestroyMounts();
    TAVLO_DELETE(m_Local, kMemFile);
}

FileSystem::FileSystem() : m_Local(MakeLocalHandler())
{
    char buffer[4096];
    // When getcwd fails the directory stays empty, and ToAbsolute then returns relative paths
    // unchanged.
    if (getcwd(buffer, sizeof(buffer)) != nullptr)
        m_CurrentDirectory = buffer;
}

FileSystemHandler* FileSystem::GetMountedHandlerForPath(const char* path) const
{
    FileSystemReadLock lock(m_MountLock);
    // Backwards through mount order: if A and then B were mounted and both claim the path, B
    // serves it.
    for (auto it = m_Mounted.rbegin(); it != m_Mounted.rend(); ++it)
    {
        if ((*it)->CanHandle(path))
            return *it;
    }
    return UnmountedHandler();
}

bool FileSystem::MountHandler(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    FileSystemWriteLock lock(m_MountLock);
    if (std::find(m_Mounted.begin(), m_Mounted.end(), handler) != m_Mounted.end())
        return false;
    m_Mounted.push_back(handler);
    // Stored while the write lock is held, so the count and the list change together for those who
    // take the lock. Readers that skip the lock rely on the count alone.
    m_MountedCount.store(m_Mounted.size(), std::memory_order_release);
    return true;
}

bool FileSystem::UnmountHandler(FileSystemHandler* handler)
{
    FileSystemWriteLock lock(m_MountLock);
    const auto it = std::find(m_Mounted.begin(), m_Mounted.end(), handler);
    if (it == m_Mounted.end())
        return false;
    m_Mounted.erase(it);
    m_MountedCount.store(m_Mounted.size(), std::memory_order_release);
    return true;
}

bool FileSystem::IsMountedAbsolutePath(const char* path) const
{
    if (m_MountedCount.load(std::memory_order_acquire) == 0)
        return false;
    FileSystemReadLock lock(m_MountLock);
    for (auto it = m_Mounted.rbegin(); it != m_Mounted.rend(); ++it)
    {
        if ((*it)->IsAbsoluteFilePath(path))
            return true;
    }
    return false;
}

std::string FileSystem::ToAbsolute(const char* path) const
{
    if (path == nullptr || path[0] == '\0')
        return std::string();
    // This test comes before the home folder rule, so a mounted handler can claim a name that
    // starts with "~".
    if (IsAbsoluteFilePath(path))
        return path;
    // Only "~" and "~/..." name the home folder; "~x" is an ordinary relative name.
    if (path[0] == '~' && (path[1] == '\0' || path[1] == '/'))
    {
        const char* home = getenv("HOME");
        // With HOME set to "/home/u", "~" gives "/home/u" and "~/a" appends "a", since path + 2
        // skips "~/". Without HOME the name is treated as relative to the current directory.
        if (home != nullptr && home[0] != '\0')
            return path[1] == '\0' ? std::string(home) : AppendPathName(home, path + 2);
    }
    std::shared_lock lock(m_Lock);
    if (m_CurrentDirectory.empty())
        return path;
    return AppendPathName(m_CurrentDirectory, path);
}

bool FileSystem::IsAbsoluteFilePath(const char* path) const
{
    return path != nullptr && (path[0] == '/' || IsMountedAbsolutePath(path));
}

bool FileSystem::Delete(const char* path, bool recursive)
{
    return HandlerFor(path).Delete(path, recursive);
}

bool FileSystem::MoveToTrash(const char* path)
{
    return HandlerFor(path).MoveToTrash(path);
}

// Builds the path up one level at a time and asks for each folder in turn. For "/a//b" it creates
// "/a" and then "/a/b"; the empty piece between the two slashes is skipped.
bool FileSystem::CreatePath(const char* path)
{
    if (path == nullptr || path[0] == '\0' || strlen(path) > kMaxFileSystemPathLength)
        return false;
    std::string built = path[0] == '/' ? "/" : "";
    const std::string text = path;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
        {
            if (!built.empty() && built.back() != '/')
                built += '/';
            built.append(text, start, end - start);
            // An existing level fails quietly; what matters is the folder at the end.
            HandlerFor(built.c_str()).CreateAsDir(built.c_str());
        }
        // After the last piece start becomes text.size() + 1, which ends the loop.
        start = end + 1;
    }
    FileSystemHandler& handler = HandlerFor(path);
    return handler.Exists(path) && handler.IsDir(path);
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
    // ToAbsolute takes m_Lock shared, so it has to finish before the exclusive lock below; a
    // thread may not lock a shared_mutex it already holds. An empty path clears the stored
    // directory and leaves the process's working folder alone.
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

int FileSystem::LastErrorNumber()
{
    return t_LastError;
}

// RecordOutcome depends on 0 mapping to none to notice that a handler left no number. EXDEV has
// its own value because a rename across devices can still be done by copying.
FileSystemError ConvertErrnoToFileSystemError(int errorNumber)
{
    switch (errorNumber)
    {
    case 0:
        return kFileSystemErrorNone;
    case EPERM:
    case EACCES:
        return kFileSystemErrorAccessDenied;
    case ENOENT:
        return kFileSystemErrorNotFound;
    case EXDEV:
        return kFileSystemErrorDifferentDevice;
    default:
        return kFileSystemErrorOther;
    }
}

void FileSystem::SetApplicationPath(const std::string& path)
{
    // One lock covers both strings, since the folder is derived from the path.
    std::unique_lock lock(m_Lock);
    m_ApplicationPath = path;
    m_ApplicationFolder = DeleteLastPathNameComponent(path);
}

// The parameter refers to a member, so the string is read only once the lock is held. Callers must
// not hold m_Lock already.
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

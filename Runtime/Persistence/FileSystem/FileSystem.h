#pragma once
// FileSystem: the process-wide entry to files. It makes paths absolute against its current
// directory, asks its handlers which one serves a path, and holds the application's and the
// user's well-known folders that the platform shell fills at start-up. Thread-safe: paths are
// routed from any thread while others mount and unmount handlers.
#include <atomic>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Persistence/FileSystem/FileSystemMountLock.h"
#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"

class FileSystemHandler;
class ArchiveFileSystem;
class HandlerChain;
class MemoryFileSystem;

// The global memory file system's mount point.
constexpr const char* kMemoryFileSystemMountPoint = "mem:/";

class FileSystem
{
public:
    // Makes the file system (with the platform's local handler) and publishes it in gFileSystem;
    // nothing when it exists. Shutdown destroys it; handlers others mounted are not destroyed.
    static void Start();
    static void Shutdown();
    // Ordered start-up hooks; the file system itself starts before them and ends after them.
    static void StaticInitialize() {}
    static void StaticDestroy() {}

    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The most recently mounted handler whose CanHandle claims path, else the local disk. Never null.
    // With nothing mounted (seen as empty, the list was empty at that instant: routing happened
    // before a mount still on its way, or after the last unmount) no lock is taken; that case is
    // answered inline, as most paths of a player are routed so.
    FileSystemHandler* GetHandlerForPath(const char* path) const
    {
        if (m_MountedCount.load(std::memory_order_acquire) == 0)
            return UnmountedHandler();
        return GetMountedHandlerForPath(path);
    }
    // False for null or an already mounted handler. Mounting does not transfer ownership; owners
    // unmount before destroying a handler.
    bool MountHandler(FileSystemHandler* handler);
    // False when the handler was not mounted.
    bool UnmountHandler(FileSystemHandler* handler);
    FileSystemHandler& LocalFileSystem() const { return *m_Local; }

    // Puts the archive at archivePath in front of the local disk for every path no mounted handler
    // claims (archive first, then disk). Nothing when the archive does not exist; once only.
    void MountDataFolderFileSystem(const std::string& dataFolder, const std::string& archivePath);
    // The "mem:" file system, mounted while at least one user holds a mount. Thread-safe.
    MemoryFileSystem* MountMemoryFileSystem();
    void UnmountMemoryFileSystem();
    // The data archive's handler; null until it is mounted.
    ArchiveFileSystem* DataArchiveFileSystem() const { return m_DataArchive; }

    // A path a mounted handler calls absolute is returned as it is; otherwise "~" and "~/..." take
    // the home folder and relative paths are made absolute against the current directory.
    std::string ToAbsolute(const char* path) const;
    bool IsAbsoluteFilePath(const char* path) const;
    bool Delete(const char* path, bool recursive);
    bool MoveToTrash(const char* path);
    // Creates every missing folder of path; true when the folder exists afterwards.
    bool CreatePath(const char* path);
    // One record per entry below path (all descendants when recursive); false when it cannot be listed.
    bool Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive, FileEnumerationFlag flags);

    std::string CurrentDirectory() const;
    // Also makes it the process's working folder when not empty; returns the previous one.
    std::string SetCurrentDirectory(const std::string& path);
    // The last error of a file-system call made by this thread.
    std::string LastErrorMessage() const;

    // The handler that serves path.
    FileSystemHandler& HandlerFor(const char* path) const { return *GetHandlerForPath(path); }

    std::string GetApplicationPath() const { return Get(m_ApplicationPath); }
    void SetApplicationPath(const std::string& path);
    std::string GetApplicationFolder() const { return Get(m_ApplicationFolder); }
    std::string GetApplicationContentsPath() const { return Get(m_ApplicationContentsPath); }
    std::string GetApplicationManagedPath() const { return Get(m_ApplicationManagedPath); }
    std::string GetUserAppDataFolder() const { return Get(m_UserAppDataFolder); }
    std::string GetUserAppCacheFolder() const { return Get(m_UserAppCacheFolder); }
    std::string GetUserConfigFolder() const { return Get(m_UserConfigFolder); }
    // Set by the platform shell.
    void SetApplicationContentsPath(const std::string& path) { Set(m_ApplicationContentsPath, path); }
    void SetApplicationManagedPath(const std::string& path) { Set(m_ApplicationManagedPath, path); }
    void SetUserAppDataFolder(const std::string& path) { Set(m_UserAppDataFolder, path); }
    void SetUserAppCacheFolder(const std::string& path) { Set(m_UserAppCacheFolder, path); }
    void SetUserConfigFolder(const std::string& path) { Set(m_UserConfigFolder, path); }

    // Records the error of the last failed call on this thread.
    static void SetLastError(int errorNumber);
    // The errno value SetLastError recorded last on this thread (accessors map it into their entry).
    static int LastErrorNumber();

private:
    FileSystemHandler* UnmountedHandler() const
    {
        FileSystemHandler* root = m_Root.load(std::memory_order_acquire);
        return root ? root : m_Local;
    }
    FileSystemHandler* GetMountedHandlerForPath(const char* path) const;
    bool IsMountedAbsolutePath(const char* path) const;
    std::string Get(const std::string& value) const;
    void Set(std::string& value, const std::string& path);

    static MemoryFileSystem* MakeMemoryHandler();
    void DestroyMounts();

    FileSystemHandler* m_Local; // owned, made by the platform's factory
    // What serves paths no mounted handler claims: the data chain once mounted, else m_Local.
    std::atomic<FileSystemHandler*> m_Root{nullptr};
    HandlerChain* m_RootChain = nullptr;                     // owned
    ArchiveFileSystem* m_DataArchive = nullptr;              // owned
    MemoryFileSystem* m_MemoryHandler = MakeMemoryHandler(); // owned, mounted while in use
    Mutex m_MemoryMountLock;
    int32_t m_MemoryMountCount = 0;
    mutable FileSystemMountLock m_MountLock;
    std::vector<FileSystemHandler*> m_Mounted; // in mount order, not owned
    // m_Mounted.size(), set under the write lock: with nothing mounted a path is routed to the
    // local disk without touching the lock word, which every routing thread would otherwise share.
    std::atomic<size_t> m_MountedCount{0};
    mutable std::shared_mutex m_Lock;
    std::string m_CurrentDirectory;
    std::string m_ApplicationPath;
    std::string m_ApplicationFolder;
    std::string m_ApplicationContentsPath;
    std::string m_ApplicationManagedPath;
    std::string m_UserAppDataFolder;
    std::string m_UserAppCacheFolder;
    std::string m_UserConfigFolder;
};

// The one file system between FileSystem::Start and FileSystem::Shutdown.
extern std::atomic<FileSystem*> gFileSystem;
FileSystem* StartFileSystemOnFirstUse();

// The started file system. Code that runs before RuntimeInitialize (tests, static set-up) starts it
// here on first use, so the reference is never null.
inline FileSystem& GetFileSystem()
{
    FileSystem* fileSystem = gFileSystem.load(std::memory_order_acquire);
    return fileSystem ? *fileSystem : *StartFileSystemOnFirstUse();
}
inline bool FileSystemIsMounted()
{
    return gFileSystem.load(std::memory_order_acquire) != nullptr;
}

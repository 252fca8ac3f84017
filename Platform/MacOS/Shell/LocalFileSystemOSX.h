#pragma once
// Marrowyn's local handler: the POSIX handler with the macOS folder rules (the application bundle,
// its contents and managed folders, the per-user data and cache folders under the home folder), the
// hidden attribute as the file's BSD flag, links resolved by the system, files created only where
// none exist, copies of what a link points to, and deletion (not recursive) in place of a trash.
// The bundle path is read from the platform once per handler. Thread-safe as its base, except the
// folder queries (main thread).
#include <string>

#include "Runtime/Persistence/FileSystem/LocalFileSystemPosix.h"

// The BSD flag of a hidden file.
constexpr uint32_t kMacHiddenFileFlag = 0x8000;

class LocalFileSystemOSX : public LocalFileSystemPosix
{
public:
    // False when the file cannot be examined or has no hidden flag.
    bool IsHidden(const char* path) override;
    // Only the hidden flag takes effect; every other BSD flag stays. False when the file cannot be
    // examined or its flags cannot be changed.
    bool SetFlags(const char* path, uint32_t mask, uint32_t values) override;
    // Always true: the path with every link resolved, as given where it cannot be resolved.
    bool Target(const char* path, std::string& target) override;
    // A new empty file in an existing folder; false when the folder is missing, the file exists or
    // the name is 255 UTF-16 units or more (with the error "str.length >= 255").
    bool CreateAsFile(const char* path) override;
    // The file or folder a source link points to, copied (folders with their contents) to a
    // destination that does not exist yet.
    bool Copy(const char* from, const char* to) override;
    bool MoveToTrash(const char* path) override { return Delete(path, false); }

    std::string GetApplicationPath() const;
    // The folder that holds the bundle.
    std::string GetApplicationFolder() const;
    // The bundle's "Contents" and its "Managed".
    std::string GetApplicationContentsPath() const override;
    std::string GetApplicationManagedPath() const;
    // "Library/Tavlo" and "Library/Caches/com.tavlo3d.TavloEditor" in the home folder.
    std::string GetUserAppDataFolder() const override;
    std::string GetUserAppCacheFolder() const override;

    // Never: there are no HFS paths here.
    static bool IsHFSPath(const char*) { return false; }

private:
    mutable std::string m_ApplicationPath;
};

// Registers the handler as the file system's local one (done before main, so the file system that
// the runtime starts uses it).
void RegisterLocalFileSystemOSX();
// Hands the handler's folders to the file system's setters; main thread, after the file system
// started with this handler.
void PublishLocalFileSystemFoldersOSX();

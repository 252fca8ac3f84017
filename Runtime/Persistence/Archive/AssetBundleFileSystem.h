#pragma once
// AssetBundleFileSystem: the "archive:/" handler. It claims every path that begins with its root
// and serves none itself: a path whose part after the root has a redirect goes to the handler of
// the redirect's target, otherwise to the archive file system holding every loaded bundle's
// archive, otherwise to the local disk. It mounts itself into the global file system while it has
// anything to serve.
//
// Thread-safe: bundles are added and removed on their loading threads while others route paths.
// One mutex guards the redirects, the archive file system pointer and the mounted flag; it is
// never held while a target is routed or opened. A redirect chain that comes back to this handler
// more than kMaxRedirectHops times is refused (nothing opens, one error is logged).
#include <mutex>
#include <string>

#include "Runtime/Persistence/Archive/ArchiveFileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"

class ArchiveStorageReader;

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    static constexpr int kMaxRedirectHops = 8;

    explicit AssetBundleFileSystem(const char* root);
    // Destroys the archive file system; does not unmount the handler.
    ~AssetBundleFileSystem() override;
    AssetBundleFileSystem(const AssetBundleFileSystem&) = delete;
    AssetBundleFileSystem& operator=(const AssetBundleFileSystem&) = delete;

    // Redirects path (its part after the root) to target, replacing an earlier target.
    void AddPath(const std::string& path, const std::string& target);
    void RemovePath(const std::string& path);
    // The caller keeps owning the reader; its mount prefix places its nodes under the root.
    bool AddArchive(ArchiveStorageReader* reader);
    bool AddArchive(const char* archivePath);
    void RemoveArchive(ArchiveStorageReader* reader);
    void RemoveArchive(const char* archivePath);
    void MountToGlobalFileSystem();
    // Unmounts only with no redirects and an archive file system that holds no archive.
    void TryUnmountFromGlobalFileSystem();
    // The path after the root and every "/" that follows it; paths outside the root unchanged.
    const char* GetRelativeFileSystemPath(const char* path) const;
    bool IsMounted() const;
    const std::string& Root() const { return m_Root; }

    // Where path is served: the handler and the path to give it. Null when a redirect chain loops.
    FileSystemHandler* Resolve(const char* path, std::string& target);

    // Open files belong to the handler that Resolve chose.
    FileIOHandler* OpenFile(const char* path, FilePermission permission, intptr_t& handle) override;
    intptr_t Open(const char*, FilePermission) override { return -1; }
    bool Read(intptr_t, uint64_t, void*, size_t, size_t& read) override
    {
        read = 0;
        return false;
    }
    bool Write(intptr_t, uint64_t, const void*, size_t, size_t& written) override
    {
        written = 0;
        return false;
    }
    bool SetLength(intptr_t, uint64_t) override { return false; }
    uint64_t FileSize(intptr_t) override { return 0; }
    bool Close(intptr_t) override { return false; }

    bool CanHandle(const char* path) const override; // the root as a prefix
    const char* Name() const override { return "ArchiveRedirect"; }
    bool IsAbsoluteFilePath(const char* path) const override;
    std::string ToAbsolute(const char* path) const;

    // Queries go to the resolved handler with the resolved path; changes are refused.
    bool Exists(const char* path) override;
    bool IsDir(const char* path) override;
    bool IsHidden(const char* path) override;
    bool IsSymLink(const char* path) override;
    bool IsLocked(const char* path) override;
    uint64_t Size(const char* path) override;
    DateTime LastModified(const char* path) override;
    bool Target(const char* path, std::string& target) override;
    bool Enumerate(const char*, std::vector<FileEntryInfo>&, bool, FileEnumerationFlag) override { return false; }
    bool CreateAsDir(const char*) override { return false; }
    bool CreateAsFile(const char*) override { return false; }
    bool Delete(const char*, bool) override { return false; }
    bool MoveToTrash(const char*) override { return false; }
    bool Touch(const char*) override { return false; }
    bool SetFlags(const char*, uint32_t, uint32_t) override { return false; }
    int Rename(const char*, const char*) override { return kRenameNotPossibleHere; }
    bool Copy(const char*, const char*) override { return false; }
    bool Lock(const char*, intptr_t, FileLockMode) override { return false; }

private:
    // Callers hold m_Lock.
    void MountLocked();
    void ApplyUnmountRuleLocked();
    ArchiveFileSystem* ArchiveFileSystemFor(bool create);

    ArchivePathMap<std::string> m_Redirects;
    ArchiveFileSystem* m_ArchiveFileSystem = nullptr; // owned; never replaced once made
    std::string m_Root;
    bool m_Mounted = false;
    int m_PendingAdds = 0; // archives being mounted without the lock keep the handler mounted
    mutable std::mutex m_Lock;
};

// The global "archive:/" handler, made on first use (thread-safe) and destroyed at runtime clean-up.
AssetBundleFileSystem* GetAssetBundleFileSystem();

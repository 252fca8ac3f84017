#pragma once
// The handler of the local disk, over POSIX calls. Errors are recorded with FileSystem::SetLastError.
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"

#include <atomic>

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    // The local disk serves every path; it is the root handler and never mounted.
    bool CanHandle(const char*) const override { return true; }
    const char* Name() const override { return "Local"; }
    bool IsAbsoluteFilePath(const char* path) const override { return path != nullptr && path[0] == '/'; }
    bool Exists(const char* path) override;
    bool IsDir(const char* path) override;
    bool CreateAsDir(const char* path) override;
    bool CreateAsFile(const char* path) override;
    bool Delete(const char* path, bool recursive) override;
    bool IsHidden(const char* path) override;
    bool IsSymLink(const char* path) override;
    bool IsLocked(const char* path) override;
    bool Touch(const char* path) override;
    bool SetFlags(const char* path, uint32_t mask, uint32_t values) override;
    bool Target(const char* path, std::string& target) override;
    uint64_t Size(const char* path) override;
    DateTime LastModified(const char* path) override;
    int Rename(const char* from, const char* to) override;
    bool Copy(const char* from, const char* to) override;
    bool Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive,
                   FileEnumerationFlag flags) override;

    intptr_t Open(const char* path, FilePermission permission) override;
    bool Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read) override;
    // At the current position a read must deliver at least one byte: at the end it is false.
    bool CurrentPositionReadNeedsBytes() const override { return true; }
    bool Write(intptr_t handle, uint64_t position, const void* buffer, size_t size, size_t& written) override;
    bool SetLength(intptr_t handle, uint64_t length) override;
    bool Flush(intptr_t handle) override;
    uint64_t FileSize(intptr_t handle) override;
    bool Lock(const char* path, intptr_t handle, FileLockMode mode) override;
    bool Close(intptr_t handle) override;

    // Called once an entry is bound to the local disk, with the entry's stored path (NUL-terminated,
    // in a buffer of capacity bytes); a platform's handler may rewrite it in place. The base leaves it.
    virtual void InitializeFileEntry(char* path, size_t capacity) { (void)path, (void)capacity; }
    // False while InitializeFileEntry leaves every path as it is, so that binding an entry skips
    // the call: a handler whose rewriting follows a switch names that switch (see below); without
    // one the call is always made.
    bool RewritesFileEntries() const
    {
        return m_RewriteSwitch == nullptr || m_RewriteSwitch->load(std::memory_order_relaxed);
    }

    // The platform's folder rules, which the shell hands to the file system's setters at start-up.
    // The game's contents: the application folder joined with "Data".
    virtual std::string GetApplicationContentsPath() const;
    // The per-user folders: none known to the plain local disk (empty).
    virtual std::string GetUserAppCacheFolder() const { return std::string(); }
    virtual std::string GetUserAppDataFolder() const { return std::string(); }
    virtual std::string GetUserConfigFolder() const { return std::string(); }

protected:
    // The switch that InitializeFileEntry's rewriting follows; it must outlive the handler.
    void SetFileEntryRewriteSwitch(const std::atomic<bool>* rewriteSwitch) { m_RewriteSwitch = rewriteSwitch; }

private:
    const std::atomic<bool>* m_RewriteSwitch = nullptr;
};

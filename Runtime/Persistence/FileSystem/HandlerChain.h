#pragma once
// HandlerChain: a handler made of other handlers (links), tried from the last appended to the
// first. It owns none of them. Opening a file through the chain (FileIOHandler::OpenFile) hands the
// file to the link that opened it, so reads, writes and closes go straight to that link; the
// chain's own file operations only answer handles no link gave out. Not thread-safe to change
// while in use.
#include <vector>

#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    void PushHandler(FileSystemHandler* handler);
    // Removes every occurrence.
    void PopHandler(FileSystemHandler* handler);
    void ClearHandlers() { m_Links.clear(); }
    const std::vector<FileSystemHandler*>& Links() const { return m_Links; }
    // Built as chain.First(a)->Then(b): First clears the links.
    HandlerChain* First(FileSystemHandler* handler);
    HandlerChain* Then(FileSystemHandler* handler);

    const char* Name() const override { return "Chain"; }

    // True as soon as one link succeeds.
    bool CanHandle(const char* path) const override;
    bool IsAbsoluteFilePath(const char* path) const override;
    bool Exists(const char* path) override;
    bool CreateAsDir(const char* path) override;
    bool CreateAsFile(const char* path) override;
    bool Delete(const char* path, bool recursive) override;
    bool IsLocked(const char* path) override;
    bool SetFlags(const char* path, uint32_t mask, uint32_t values) override;
    bool Target(const char* path, std::string& target) override;
    bool Copy(const char* from, const char* to) override;
    bool Lock(const char* path, intptr_t handle, FileLockMode mode) override;
    // 0 from the first link that renames; otherwise the first real error, else kRenameNotPossibleHere.
    int Rename(const char* from, const char* to) override;
    // The chain's own recursive Delete.
    bool MoveToTrash(const char* path) override { return Delete(path, true); }

    // Answered by the first link in which the path exists; false or zero when none.
    bool IsDir(const char* path) override;
    bool IsHidden(const char* path) override;
    bool IsSymLink(const char* path) override;
    uint64_t Size(const char* path) override;
    DateTime LastModified(const char* path) override;
    // Every link lists into out; true when any link could.
    bool Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive,
                   FileEnumerationFlag flags) override;
    bool Touch(const char*) override { return false; }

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
    bool Close(intptr_t) override { return true; }

private:
    FileSystemHandler* FirstHolding(const char* path);

    std::vector<FileSystemHandler*> m_Links; // in insertion order, not owned
};

#pragma once
// MemoryFileSystem: files and folders in memory under one root ("mem:/" for the global instance,
// empty for an archive file system's private one). Paths are case-insensitive (ASCII) and each
// entry keeps the spelling it was created with; the root may appear anywhere in a path. No parent
// folders exist implicitly. A file may have any number of readers but one writer; Copy shares the
// source's store until either side is next opened for writing. One recursive mutex guards the
// table; open files go to their MemoryFile without it (the stores lock themselves).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"

class MemoryFileData;

class MemoryFileSystem : public FileSystemHandler
{
public:
    struct Node
    {
        MemoryFileData* data = nullptr; // null: a folder; otherwise one reference held
        DateTime lastModified;
        uint32_t lockMode = kUnlocked;
        uint32_t flags = 0;
        bool shared = false;
        uint32_t openFiles = 0;
        bool detached = false; // deleted or moved away while open: no longer in the table
        std::string name; // the spelling of creation; empty when it equals the key
    };
    enum : uint32_t
    {
        kReadLocked = 1,
        kWriteLocked = 2,
        kUnlocked = 8,
        kHiddenFlag = 4
    };

    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    // The key of a path: relative to the root, one trailing "/" removed, ASCII lower case.
    std::string GetRelativeCaseInsensitivePath(const char* path, std::string* relative = nullptr) const;
    // Callers hold the lock.
    Node* FindNode(const char* path);
    Node* FindNodeOrCreate(const char* path, bool noData);

    // The path becomes a file over the block (borrowed unless takeOwnership).
    bool CreateFileFromData(const char* path, void* block, uint64_t size, bool takeOwnership);
    // The data stays locked until UnlockFileData with the same path and view (the store lives
    // at least as long, even when the entry is deleted meanwhile).
    bool LockFileData(const char* path, void** data, uint64_t* size);
    bool UnlockFileData(const char* path, void* data);
    uint32_t GetFileRefCount(const char* path);
    bool IsEmpty();
    std::string ToAbsolute(const char* path) const;
    bool Parent(const char* path, std::string& parent);
    const std::string& Root() const { return m_Root; }

    // FileIOHandler
    intptr_t Open(const char* path, FilePermission permission) override;
    bool Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read) override;
    bool Write(intptr_t handle, uint64_t position, const void* buffer, size_t size, size_t& written) override;
    bool SetLength(intptr_t handle, uint64_t length) override;
    uint64_t FileSize(intptr_t handle) override;
    bool Seek(intptr_t handle, uint64_t position, int64_t offset, FileOrigin origin, uint64_t& target) override;
    bool Close(intptr_t handle) override;

    // FileSystemHandler
    bool CanHandle(const char* path) const override;
    const char* Name() const override { return "Memory"; }
    bool IsAbsoluteFilePath(const char* path) const override;
    bool MoveToTrash(const char*) override { return false; }
    bool Exists(const char* path) override;
    bool IsDir(const char* path) override;
    bool CreateAsDir(const char* path) override;
    bool CreateAsFile(const char* path) override;
    bool Delete(const char* path, bool recursive) override;
    bool IsHidden(const char* path) override;
    bool IsSymLink(const char*) override { return false; }
    bool IsLocked(const char* path) override;
    bool Touch(const char* path) override;
    bool SetFlags(const char* path, uint32_t mask, uint32_t values) override;
    bool Target(const char*, std::string&) override { return false; }
    uint64_t Size(const char* path) override;
    DateTime LastModified(const char* path) override;
    // The atomic move: a folder moves with everything below it. 0 or an errno value.
    int Rename(const char* from, const char* to) override;
    // Shares the source file's store; folders are not copied.
    bool Copy(const char* from, const char* to) override;
    bool Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive, FileEnumerationFlag flags) override;
    bool Lock(const char* path, intptr_t handle, FileLockMode mode) override;

private:
    void DestroyNode(std::map<std::string, Node*>::iterator it);

    struct LockedView
    {
        std::string key;
        void* view;
        MemoryFileData* data; // one reference held while locked
    };

    std::map<std::string, Node*> m_Nodes;
    Mutex m_Lock;
    std::vector<LockedView> m_LockedViews;
    Mutex m_ViewLock;
    std::string m_Root;
};

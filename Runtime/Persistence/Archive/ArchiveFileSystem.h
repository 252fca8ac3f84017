#pragma once
// ArchiveFileSystem: the nodes of mounted archives as read-only files under one mount point. A
// node's item path is its reader's mount prefix followed by the node's path; a later-mounted
// archive shadows an earlier one, and within one archive the later node wins. Archives come from
// a file path (owned), from a caller-owned reader, or from a block of memory (read through a
// private memory file system).
//
// Thread-safe: one recursive mutex guards the tables; open files read without it. An open file
// keeps its reader alive, so an archive may be unmounted while files of it are open: they go on
// reading, new opens fail.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Persistence/Archive/ArchiveStorageHeader.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"

class ArchiveStorageReader;
class MemoryFileSystem;

// 5381, then hash * 33 XOR each byte read as a signed char.
struct djb2_hash_t
{
    size_t operator()(const std::string& text) const
    {
        uint32_t hash = 5381;
        for (const char c : text)
            hash = (hash * 33) ^ uint32_t(int32_t(static_cast<signed char>(c)));
        return hash;
    }
};

// A dense hash map keyed by text with "" empty and "<>" deleted, as the archive tables use it.
template <typename Value>
class ArchivePathMap : public google::dense_hash_map<std::string, Value, djb2_hash_t>
{
public:
    ArchivePathMap()
    {
        this->set_empty_key(std::string());
        this->set_deleted_key(std::string("<>"));
    }
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    struct ArchiveItem
    {
        ArchiveStorageReader* reader = nullptr; // not owned
        const ArchiveStorageHeader::Node* node = nullptr;
    };

    // One trailing "/" of the mount point is dropped ("archive:/" becomes "archive:").
    explicit ArchiveFileSystem(const char* mountPoint);
    ~ArchiveFileSystem() override;
    ArchiveFileSystem(const ArchiveFileSystem&) = delete;
    ArchiveFileSystem& operator=(const ArchiveFileSystem&) = delete;

    // Opens the archive at path and mounts it (owned); false when it cannot be read or the path is
    // already mounted. A null prefix is "".
    bool MountArchive(const char* path, const char* prefix);
    // Mounts a reader the caller initialised and keeps owning, under its current mount prefix.
    bool MountArchive(ArchiveStorageReader* reader);
    // Mounts an archive held in memory as "memarchive<n>"; with takeOwnership the block is freed
    // with the mount, otherwise it must outlive it.
    bool MountArchiveFromMemory(const void* block, uint64_t size, bool takeOwnership);
    bool UnmountArchive(const char* path);
    // Removes the reader's items; does not release it.
    bool UnmountArchive(ArchiveStorageReader* reader);
    bool UnmountArchiveFromMemory(const void* block);
    bool HasMountedArchives();

    // Callers hold the lock. Reader and node null when absent.
    ArchiveItem FindItemByPath(const char* path) const;
    // The path without the mount point (when it begins with it) and then one "/".
    const char* GetLocalPath(const char* path) const;
    const std::string& MountPoint() const { return m_MountPoint; }
    Mutex& GetLock() { return m_Lock; }
    // The memory file system behind mounts from memory; null before the first one.
    MemoryFileSystem* GetMemoryFileSystem() const { return m_MemoryFileSystem; }

    // FileIOHandler: handles are open archive files.
    intptr_t Open(const char* path, FilePermission permission) override;
    bool Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read) override;
    bool Write(intptr_t, uint64_t, const void*, size_t, size_t& written) override
    {
        written = 0;
        return false;
    }
    bool SetLength(intptr_t, uint64_t) override { return false; }
    uint64_t FileSize(intptr_t handle) override;
    bool Close(intptr_t handle) override;

    // FileSystemHandler
    bool CanHandle(const char* path) const override; // the mount point anywhere in the path
    const char* Name() const override { return "Archive"; }
    bool IsAbsoluteFilePath(const char* path) const override; // begins with the mount point
    bool MoveToTrash(const char*) override { return false; }
    bool Exists(const char* path) override;
    bool IsDir(const char* path) override;
    bool CreateAsDir(const char*) override { return false; }
    bool CreateAsFile(const char*) override { return false; }
    bool Delete(const char*, bool) override { return false; }
    bool IsHidden(const char*) override { return false; }
    bool IsSymLink(const char*) override { return false; }
    bool IsLocked(const char*) override { return false; }
    bool Touch(const char*) override { return false; }
    bool SetFlags(const char*, uint32_t, uint32_t) override { return false; }
    bool Target(const char*, std::string&) override { return false; }
    uint64_t Size(const char* path) override;
    DateTime LastModified(const char*) override { return DateTime(); }
    int Rename(const char*, const char*) override;
    bool Copy(const char*, const char*) override { return false; }
    bool Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive, FileEnumerationFlag flags) override;
    bool Lock(const char*, intptr_t, FileLockMode) override { return false; }

    // The mount point joined with path, always.
    std::string ToAbsolute(const char* path) const;
    // The parent of path, and whether an item exists there.
    bool Parent(const char* path, std::string& parent);

private:
    // Callers hold the lock.
    void AddStorage(ArchiveStorageReader* reader);
    void RemoveStorage(ArchiveStorageReader* reader);

    std::string m_MountPoint;
    std::vector<ArchiveStorageReader*> m_Readers; // in mount order
    ArchivePathMap<ArchiveStorageReader*> m_ArchivesByPath; // one reference each
    std::map<const void*, std::pair<uint32_t, ArchiveStorageReader*>> m_ArchivesFromMemory;
    mutable Mutex m_Lock;
    std::map<std::string, ArchiveItem> m_Items;
    MemoryFileSystem* m_MemoryFileSystem = nullptr;
    uint32_t m_MemoryArchiveCounter = 0;
};

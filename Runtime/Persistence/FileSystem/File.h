#pragma once
// File: an open file for sequential and positioned reads and writes through the file system's
// handlers. Owns a copy of the entry and an accessor exactly while open (both charged to the
// Resource label). One thread at a time per object.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"

class FileSystemEntry;
class FileAccessor;

class File
{
public:
    using Permission = FilePermission;
    using LockMode = FileLockMode;
    // Bits of the auto behaviour passed to Open.
    enum AutoBehavior
    {
        kNormalBehavior = 0,
        kRetryOnOpenFail = 2 // five attempts, 0.2 s apart
    };

    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::string& path, Permission permission, uint32_t autoBehavior = kNormalBehavior);
    bool OpenFileSystemEntry(const FileSystemEntry& entry, Permission permission,
                             uint32_t autoBehavior = kNormalBehavior);

    // Reads at the current position (or at position); the position moves past what was read.
    // Returns the count read.
    size_t Read(void* buffer, size_t size);
    size_t Read(uint64_t position, void* buffer, size_t size);
    // True only when all size bytes were written; the position moves past what was written.
    bool Write(const void* buffer, size_t size);
    bool Write(uint64_t position, const void* buffer, size_t size);

    uint64_t GetFileLength() const;
    bool SetFileLength(uint64_t length);
    // What was written reaches lasting storage before the call returns.
    bool Flush();
    // Locks the open file; wait is not used on this platform.
    bool Lock(LockMode mode, bool wait);
    bool IsValid() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    // Closing a file that is not open succeeds; a failed close is logged and still frees both parts.
    bool Close();

    static std::string GetCurrentDirectory();
    static void SetCurrentDirectory(const std::string& path);
    // At shutdown: the file system's current directory becomes empty.
    static void CleanupClass();

private:
    void Release();

    FileSystemEntry* m_Entry = nullptr;
    FileAccessor* m_Accessor = nullptr;
    uint64_t m_Position = 0;
};

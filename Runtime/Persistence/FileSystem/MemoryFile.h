#pragma once
// MemoryFile: an open file over a block store in memory. It holds one reference to its store,
// released on Close or destruction. One thread at a time uses a file; the store serialises its own
// operations, so several files may share one store. Operations follow the open-file interface:
// false when closed or not permitted, a read at or past the end is true with 0 bytes.
#include <cstdint>

#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"
#include "Runtime/Persistence/FileSystem/IFile.h"
#include "Runtime/Persistence/FileSystem/MemoryFileData.h"

class MemoryFile : public IFile
{
public:
    // Takes a reference to data; without data the file makes a multi-block store of its own.
    MemoryFile(MemLabelIdentifier label, MemoryFileData* data, FilePermission permission);
    ~MemoryFile() override;
    // An entry (no handler) whose accessor owns a new file over the block; borrowed unless
    // takeOwnership. Opening it yields the file; closing it destroys file and accessor.
    static FileSystemEntry CreateFileSystemEntry(MemLabelIdentifier label, FilePermission permission, void* block,
                                                 uint64_t size, bool takeOwnership);
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool IsOpen() const override { return m_Data != nullptr; }
    bool Close() override;
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    // True even when the store accepts fewer bytes; the count says how many. False (nothing
    // written) when the end is past every position or the store takes none of the bytes.
    bool Write(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t* bytesWritten) override;
    // From the end the target is size - offset; any target up to the size itself is allowed.
    bool Seek(int64_t offset, FileOrigin origin) override;
    uint64_t Position() const override { return m_Position; }
    // False when the store cannot hold that length.
    bool SetLength(uint64_t length) override;
    uint64_t Size() const override;
    bool Flush() override { return true; }

    MemoryFileData* GetData() const { return m_Data; }
    FilePermission GetPermission() const { return m_Permission; }

private:
    MemoryFileData* m_Data;
    FilePermission m_Permission;
    [[maybe_unused]] MemLabelIdentifier m_MemLabel;
    uint64_t m_Position = 0;
};

#pragma once
// FileAccessor: an open handle on an entry, with its own position. One thread at a time. Opening,
// reading, writing and closing leave a FileSystemError in the accessor's own entry (Error()).
#include <cstddef>
#include <cstdint>

#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"

class FileIOHandler;

class FileAccessor
{
public:
    FileAccessor() = default;
    ~FileAccessor() { Close(); }
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Opens through the entry's accessor (its handler, or the IFileAdapter it was made over).
    bool Open(const FileSystemEntry& entry, FilePermission permission, FileAutoBehavior behavior);
    bool Open(const char* path, FilePermission permission, FileAutoBehavior behavior);
    // Reads or writes at the accessor's position and advances it by the count moved. A read here
    // follows the handler's rule for the current position: the local disk is false (error none)
    // when no byte was left to read.
    bool Read(uint64_t size, void* buffer, uint64_t* actual);
    bool Write(uint64_t size, const void* buffer, uint64_t* actual);
    // Reads or writes at an absolute position; the accessor's position is left alone. At or past
    // the end a read is true with the bytes there were (0 past the end).
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* actual);
    bool Write(uint64_t position, uint64_t size, const void* buffer, uint64_t* actual);
    bool SetLength(uint64_t length);
    // What was written reaches lasting storage; false when closed.
    bool Flush();
    // Moves the accessor's position; false (position unchanged) before the start or when closed.
    bool Seek(int64_t offset, FileOrigin origin);
    // The open file's size; 0 when closed.
    uint64_t Size() const;
    // True when nothing was open.
    bool Close();

    bool IsOpen() const { return m_Handle != -1; }
    intptr_t Handle() const { return m_Handle; }
    uint64_t Position() const { return m_Position; }
    // The entry last opened (a copy of the caller's) and what its last file operation left.
    const FileSystemEntry& Entry() const { return m_Entry; }
    FileSystemError Error() const { return m_Entry.Error(); }

private:
    // Records the failure of the call just made: the thread's errno mapped, or fallback when the
    // handler left none (handlers other than the local disk do not always set one).
    void RecordOutcome(bool ok, FileSystemError fallback) const;

    FileSystemEntry m_Entry;
    FileIOHandler* m_Accessor = nullptr;
    intptr_t m_Handle = -1;
    uint64_t m_Position = 0;
};

#pragma once
// FileIOHandler: what serves the open files of an entry. Usually the entry's own handler; an
// IFileAdapter for an entry made over an IFile. Operations work on an opaque handle (-1 is none)
// that Open hands out; positions are absolute, the caller (FileAccessor) keeps its own position.
#include <cstddef>
#include <cstdint>

#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"

class FileIOHandler
{
public:
    virtual ~FileIOHandler() = default;

    // -1 when the file cannot be opened; a FilePermission outside 0-3 fails.
    virtual intptr_t Open(const char* path, FilePermission permission) = 0;
    // At the end of the file a read is true with fewer bytes (0 past the end).
    virtual bool Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read) = 0;
    // Whether a read at the caller's current position fails when it delivers no byte (the local
    // disk's rule); a read at a position the caller names is true at and past the end either way.
    virtual bool CurrentPositionReadNeedsBytes() const { return false; }
    virtual bool Write(intptr_t handle, uint64_t position, const void* buffer, size_t size, size_t& written) = 0;
    virtual bool SetLength(intptr_t handle, uint64_t length) = 0;
    // Pushes what was written to lasting storage; true where there is nothing to push.
    virtual bool Flush(intptr_t) { return true; }
    // The size of the open file; 0 when it cannot be told.
    virtual uint64_t FileSize(intptr_t handle) = 0;
    // Where a seek from position lands; false (target untouched) when it cannot go there. The local
    // disk adds the offset to the origin; IFile handlers apply their own rules (from the end a
    // positive offset counts backwards).
    virtual bool Seek(intptr_t handle, uint64_t position, int64_t offset, FileOrigin origin, uint64_t& target);
    // Ends the handle; after an IFileAdapter's Close the adapter itself is gone.
    virtual bool Close(intptr_t handle) = 0;

    // Opens path and says which handler serves the handle: this one, or for a chain the link that
    // opened the file, so every later call goes straight to that link. Null when nothing opened it.
    virtual FileIOHandler* OpenFile(const char* path, FilePermission permission, intptr_t& handle)
    {
        handle = Open(path, permission);
        return handle != -1 ? this : nullptr;
    }
};

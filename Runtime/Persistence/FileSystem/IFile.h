#pragma once
// IFile: an open file that a handler hands out (archive entries, memory files). Reads and writes
// work at an explicit position or at the file's own current position. One user at a time.
#include <cstdint>

#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"

class IFile
{
public:
    virtual ~IFile() = default;

    virtual bool IsOpen() const = 0;
    virtual bool Close() = 0;
    // read/written may be null. A read past the end is true with the bytes that were there.
    virtual bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* read) = 0;
    virtual bool Write(uint64_t position, uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t* written) = 0;
    virtual bool Seek(int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t Position() const = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() const = 0;
    virtual bool Flush() = 0;
};

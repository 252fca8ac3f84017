#pragma once
// IFileAdapter lets a FileSystemEntry (and so a FileAccessor, CopyTo, the cached readers) read and
// write an IFile directly. It serves one open and one close: Close ends the adapter, and an owning
// adapter destroys the file with it. Always made on the heap with its label (Create).
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Persistence/FileSystem/FileIOHandler.h"

class IFile;
class FileSystemEntry;

class IFileAdapter : public FileIOHandler
{
public:
    // The file, when owned, must have been made with TAVLO_NEW under the same label.
    static IFileAdapter* Create(IFile* file, MemLabelId label, bool ownsFile);
    // An entry with no handler whose accessor is a new adapter over file; path is only its name.
    static FileSystemEntry CreateEntry(IFile* file, MemLabelId label, bool ownsFile, const char* path = "");

    IFileAdapter(IFile* file, MemLabelId label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

    // The path and permission are ignored: the handle is the file itself.
    intptr_t Open(const char* path, FilePermission permission) override;
    bool Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read) override;
    bool Write(intptr_t handle, uint64_t position, const void* buffer, size_t size, size_t& written) override;
    bool SetLength(intptr_t handle, uint64_t length) override;
    uint64_t FileSize(intptr_t handle) override;
    // The file's own Seek from position.
    bool Seek(intptr_t handle, uint64_t position, int64_t offset, FileOrigin origin, uint64_t& target) override;
    // The file's Close when owned (then the file is destroyed), true otherwise; destroys the adapter.
    bool Close(intptr_t handle) override;

    IFile* File() const { return m_File; }

private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

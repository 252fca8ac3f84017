#include "Runtime/Persistence/FileSystem/FileAccessor.h"

#include "Runtime/Persistence/FileSystem/FileIOHandler.h"

bool FileAccessor::Open(const FileSystemEntry& entry, FilePermission permission, FileAutoBehavior)
{
    Close();
    m_Position = 0;
    m_Handle = -1;
    FileIOHandler* accessor = entry.Accessor();
    m_Accessor = accessor ? accessor->OpenFile(entry.Path(), permission, m_Handle) : nullptr;
    if (m_Accessor == nullptr)
        m_Handle = -1;
    return m_Handle != -1;
}

bool FileAccessor::Open(const char* path, FilePermission permission, FileAutoBehavior behavior)
{
    return Open(FileSystemEntry(path), permission, behavior);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* actual)
{
    uint64_t done = 0;
    const bool ok = Read(m_Position, size, buffer, &done);
    m_Position += done;
    if (actual)
        *actual = done;
    return ok;
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* actual)
{
    uint64_t done = 0;
    const bool ok = Write(m_Position, size, buffer, &done);
    m_Position += done;
    if (actual)
        *actual = done;
    return ok;
}

bool FileAccessor::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* actual)
{
    size_t done = 0;
    const bool ok = IsOpen() && m_Accessor->Read(m_Handle, position, buffer, size_t(size), done);
    if (actual)
        *actual = done;
    return ok;
}

bool FileAccessor::Write(uint64_t position, uint64_t size, const void* buffer, uint64_t* actual)
{
    size_t done = 0;
    const bool ok = IsOpen() && m_Accessor->Write(m_Handle, position, buffer, size_t(size), done);
    if (actual)
        *actual = done;
    return ok;
}

bool FileAccessor::SetLength(uint64_t length)
{
    return IsOpen() && m_Accessor->SetLength(m_Handle, length);
}

bool FileAccessor::Seek(int64_t offset, FileOrigin origin)
{
    return IsOpen() && m_Accessor->Seek(m_Handle, m_Position, offset, origin, m_Position);
}

uint64_t FileAccessor::Size() const
{
    return IsOpen() ? m_Accessor->FileSize(m_Handle) : 0;
}

bool FileAccessor::Close()
{
    if (!IsOpen())
        return true;
    // An IFileAdapter ends itself here: forget it first.
    FileIOHandler* accessor = m_Accessor;
    m_Accessor = nullptr;
    const intptr_t handle = m_Handle;
    m_Handle = -1;
    return accessor->Close(handle);
}

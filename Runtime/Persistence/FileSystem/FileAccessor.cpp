#include "Runtime/Persistence/FileSystem/FileAccessor.h"

#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"

bool FileAccessor::Open(const FileSystemEntry& entry, FilePermission permission, FileAutoBehavior)
{
    Close();
    m_Handler = entry.Handler();
    m_Position = 0;
    if (m_Handler == nullptr)
        return false;
    m_Handle = m_Handler->Open(entry.Path(), permission);
    return m_Handle != -1;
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
    const bool ok = IsOpen() && m_Handler->Read(m_Handle, position, buffer, size_t(size), done);
    if (actual)
        *actual = done;
    return ok;
}

bool FileAccessor::Write(uint64_t position, uint64_t size, const void* buffer, uint64_t* actual)
{
    size_t done = 0;
    const bool ok = IsOpen() && m_Handler->Write(m_Handle, position, buffer, size_t(size), done);
    if (actual)
        *actual = done;
    return ok;
}

bool FileAccessor::SetLength(uint64_t length)
{
    return IsOpen() && m_Handler->SetLength(m_Handle, length);
}

bool FileAccessor::Close()
{
    if (!IsOpen())
        return true;
    const bool ok = m_Handler->Close(m_Handle);
    m_Handle = -1;
    return ok;
}

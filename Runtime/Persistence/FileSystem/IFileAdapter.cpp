#include "Runtime/Persistence/FileSystem/IFileAdapter.h"

#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/IFile.h"

IFileAdapter* IFileAdapter::Create(IFile* file, MemLabelId label, bool ownsFile)
{
    return TAVLO_NEW(IFileAdapter, label)(file, label, ownsFile);
}

FileSystemEntry IFileAdapter::CreateEntry(IFile* file, MemLabelId label, bool ownsFile, const char* path)
{
    return FileSystemEntry::OverAccessor(path, *Create(file, label, ownsFile));
}

intptr_t IFileAdapter::Open(const char*, FilePermission)
{
    return m_File ? reinterpret_cast<intptr_t>(m_File) : -1;
}

bool IFileAdapter::Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read)
{
    read = 0;
    if (handle != reinterpret_cast<intptr_t>(m_File) || m_File == nullptr)
        return false;
    uint64_t done = 0;
    const bool ok = m_File->Read(position, size, buffer, &done);
    read = size_t(done);
    return ok;
}

bool IFileAdapter::Write(intptr_t handle, uint64_t position, const void* buffer, size_t size, size_t& written)
{
    written = 0;
    if (handle != reinterpret_cast<intptr_t>(m_File) || m_File == nullptr)
        return false;
    uint64_t done = 0;
    const bool ok = m_File->Write(position, size, buffer, &done);
    written = size_t(done);
    return ok;
}

bool IFileAdapter::SetLength(intptr_t handle, uint64_t length)
{
    return handle == reinterpret_cast<intptr_t>(m_File) && m_File && m_File->SetLength(length);
}

uint64_t IFileAdapter::FileSize(intptr_t handle)
{
    return handle == reinterpret_cast<intptr_t>(m_File) && m_File ? m_File->Size() : 0;
}

bool IFileAdapter::Seek(intptr_t handle, uint64_t position, int64_t offset, FileOrigin origin, uint64_t& target)
{
    if (handle != reinterpret_cast<intptr_t>(m_File) || m_File == nullptr)
        return false;
    if (origin == kFileOriginCurrent && !m_File->Seek(int64_t(position), kFileOriginBegin))
        return false;
    if (!m_File->Seek(offset, origin))
        return false;
    target = m_File->Position();
    return true;
}

bool IFileAdapter::Close(intptr_t)
{
    bool result = true;
    const MemLabelId label = m_Label;
    if (m_OwnsFile && m_File)
    {
        result = m_File->Close();
        TAVLO_DELETE(m_File, label);
    }
    m_File = nullptr;
    TAVLO_DELETE(this, label);
    return result;
}

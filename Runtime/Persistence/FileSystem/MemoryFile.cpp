/*
 * Gives a store in memory the open-file interface: the operations check that the file is open and
 * permitted, pass the bytes to the store and keep the position. The store is counted by reference,
 * so files sharing it can close in any order. Close sets the store pointer to null, and that is
 * what marks a file as closed.
 */
#include "Runtime/Persistence/FileSystem/MemoryFile.h"

#include "Runtime/Persistence/FileSystem/IFileAdapter.h"

// Only a store handed in is retained. One made here already carries the reference it was created
// with, which becomes the file's.
MemoryFile::MemoryFile(MemLabelIdentifier label, MemoryFileData* data, FilePermission permission)
    : m_Data(data), m_Permission(permission), m_MemLabel(label)
{
    if (m_Data != nullptr)
        m_Data->Retain();
    else
        m_Data = TAVLO_NEW(MultiBlocksMemoryFileData, label)(label, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    MemoryFile::Close();
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (m_Data == nullptr || (m_Permission != kReadPermission && m_Permission != kReadWritePermission))
        return false;
    if (bytesRead)
        *bytesRead = 0;
    if (position >= m_Data->Size())
        return true;
    // Near the end less may come: 5 bytes asked at 8 of 10 give 2 and leave the position at 10.
    const uint64_t n = m_Data->Read(position, size, buffer);
    m_Position = position + n;
    if (bytesRead)
        *bytesRead = n;
    return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return Read(m_Position, size, buffer, bytesRead);
}

bool MemoryFile::Write(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    if (bytesWritten)
        *bytesWritten = 0;
    if (m_Data == nullptr || m_Permission == kReadPermission)
        return false;
    // An end past every position cannot be stored; a store that takes nothing of a write (its
    // table cannot count that far, or no memory) fails it, and the file stays as it was.
    if (size > UINT64_MAX - position)
        return false;
    // A store over a borrowed block of 16 bytes takes 6 of 10 bytes written at 10: true, with a
    // count of 6. At 16 it takes none, and the write fails.
    const uint64_t n = m_Data->Write(position, size, data);
    if (n == 0 && size != 0)
        return false;
    m_Position = position + n;
    if (bytesWritten)
        *bytesWritten = n;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t* bytesWritten)
{
    return Write(m_Position, size, data, bytesWritten);
}

bool MemoryFile::Seek(int64_t offset, FileOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t size = m_Data->Size();
    uint64_t target;
    // With size 100, offset 10 gives 90; a negative offset gives a target past the size, which is
    // refused.
    if (origin == kFileOriginEnd)
        target = size - uint64_t(offset);
    else if (origin == kFileOriginCurrent)
        target = m_Position + uint64_t(offset);
    else
        target = uint64_t(offset);
    // Unsigned arithmetic: a target before the start wraps above the size as well.
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Permission == kReadPermission)
        return false;
    // The position is left alone, even when it now lies past the end.
    return m_Data->SetLength(length);
}

uint64_t MemoryFile::Size() const
{
    return m_Data != nullptr ? m_Data->Size() : 0;
}

FileSystemEntry MemoryFile::CreateFileSystemEntry(MemLabelIdentifier label, FilePermission permission, void* block,
                                                  uint64_t size, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = TAVLO_NEW(SingleBlockMemoryFileData, label)(label, block, size, takeOwnership);
    MemoryFile* file = TAVLO_NEW(MemoryFile, label)(label, data, permission);
    // The file has its own reference by now, so the one from creation is given up; kept, it would
    // make the store outlive the file.
    data->Release();
    return IFileAdapter::CreateEntry(file, label, true);
}

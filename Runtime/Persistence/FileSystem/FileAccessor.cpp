/*
 * Carries reads, writes and closes to the handler that OpenFile named for the handle, while the
 * position and the last error stay on this side. The overloads without a position call those with
 * one and then advance m_Position by the count moved. A handle of -1 means closed, and the
 * operations test that before touching m_Accessor. Open and Close zero the thread's error number
 * before the handler call, so that RecordOutcome maps only what that call left.
 */
#include "Runtime/Persistence/FileSystem/FileAccessor.h"

#include "Runtime/Persistence/FileSystem/FileIOHandler.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

void FileAccessor::RecordOutcome(bool ok, FileSystemError fallback) const
{
    if (ok)
    {
        m_Entry.SetError(kFileSystemErrorNone);
        return;
    }
    // A handler that fails without setting a number leaves 0 here, which maps to none; fallback
    // then keeps the failure visible.
    const FileSystemError error = ConvertErrnoToFileSystemError(FileSystem::LastErrorNumber());
    m_Entry.SetError(error == kFileSystemErrorNone ? fallback : error);
}

bool FileAccessor::Open(const FileSystemEntry& entry, FilePermission permission, FileAutoBehavior)
{
    Close();
    m_Position = 0;
    m_Handle = -1;
    // A reopen through Entry() passes m_Entry itself, which already holds the path and handler.
    if (&entry != &m_Entry)
        m_Entry = entry;
    FileIOHandler* accessor = m_Entry.Accessor();
    if (accessor == nullptr)
        return false;
    FileSystem::SetLastError(0);
    // A chain can answer with one of its links instead of itself, so later calls go to the
    // returned handler, not to the entry's.
    m_Accessor = accessor->OpenFile(m_Entry.Path(), permission, m_Handle);
    if (m_Accessor == nullptr)
        m_Handle = -1;
    RecordOutcome(m_Handle != -1, kFileSystemErrorOther);
    return m_Handle != -1;
}

bool FileAccessor::Open(const char* path, FilePermission permission, FileAutoBehavior behavior)
{
    return Open(FileSystemEntry(path), permission, behavior);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* actual)
{
    uint64_t done = 0;
    bool ok = Read(m_Position, size, buffer, &done);
    // Nothing left to read is no failure of the file, so the error stays none.
    if (ok && done == 0 && m_Accessor->CurrentPositionReadNeedsBytes())
        ok = false;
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
    bool ok = false;
    if (IsOpen())
    {
        ok = m_Accessor->Read(m_Handle, position, buffer, size_t(size), done);
        // A failed transfer counts as access denied without a look at errno; on a closed accessor
        // the old error stays.
        m_Entry.SetError(ok ? kFileSystemErrorNone : kFileSystemErrorAccessDenied);
    }
    if (actual)
        *actual = done;
    return ok;
}

bool FileAccessor::Write(uint64_t position, uint64_t size, const void* buffer, uint64_t* actual)
{
    size_t done = 0;
    bool ok = false;
    if (IsOpen())
    {
        ok = m_Accessor->Write(m_Handle, position, buffer, size_t(size), done);
        m_Entry.SetError(ok ? kFileSystemErrorNone : kFileSystemErrorAccessDenied);
    }
    if (actual)
        *actual = done;
    return ok;
}

bool FileAccessor::SetLength(uint64_t length)
{
    return IsOpen() && m_Accessor->SetLength(m_Handle, length);
}

bool FileAccessor::Flush()
{
    return IsOpen() && m_Accessor->Flush(m_Handle);
}

bool FileAccessor::Seek(int64_t offset, FileOrigin origin)
{
    // The position goes in by value and comes back by reference, so a refused seek leaves
    // m_Position as it was.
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
    FileSystem::SetLastError(0);
    // From here the handler may no longer exist; only the local result is used afterwards.
    const bool ok = accessor->Close(handle);
    RecordOutcome(ok, kFileSystemErrorOther);
    return ok;
}

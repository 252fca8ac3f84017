/*
 * Wraps one open file as a pair of heap objects, an entry for the path and an accessor for the
 * handle, which are created together on opening and freed together by Release. Reads and writes go
 * through the accessor, and m_Position follows the bytes actually moved. Without an open file,
 * transfers report zero bytes or false.
 */
#include "Runtime/Persistence/FileSystem/File.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

namespace
{
constexpr int kOpenAttempts = 5;
constexpr double kOpenRetryPause = 0.2;
} // namespace

bool File::Open(const std::string& path, Permission permission, uint32_t autoBehavior)
{
    const FileSystemEntry entry(GetFileSystem().ToAbsolute(path.c_str()).c_str());
    return OpenFileSystemEntry(entry, permission, autoBehavior);
}

bool File::OpenFileSystemEntry(const FileSystemEntry& entry, Permission permission, uint32_t autoBehavior)
{
    // Reopening drops the previous file first; the result of this close is ignored.
    if (m_Accessor != nullptr)
        m_Accessor->Close();
    Release();
    m_Position = 0;

    m_Entry = TAVLO_NEW(FileSystemEntry, kMemResource)(entry);
    m_Accessor = TAVLO_NEW(FileAccessor, kMemResource)();
    // Either allocation may have failed alone, so Release frees whichever succeeded.
    if (m_Entry == nullptr || m_Accessor == nullptr)
    {
        Release();
        return false;
    }

    // With the retry flag there are five attempts and four pauses between them; otherwise a single
    // attempt and no pause.
    const int attempts = (autoBehavior & kRetryOnOpenFail) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            Thread::Sleep(kOpenRetryPause);
        if (m_Accessor->Open(*m_Entry, permission, ::kNormalBehavior))
            return true;
    }
    Release();
    return false;
}

size_t File::Read(void* buffer, size_t size)
{
    if (!IsValid())
        return 0;
    uint64_t read = 0;
    // The accessor's result is not kept, so a failed read shows only as a short count.
    m_Accessor->Read(size, buffer, &read);
    m_Position += read;
    return size_t(read);
}

size_t File::Read(uint64_t position, void* buffer, size_t size)
{
    if (!IsValid())
        return 0;
    uint64_t read = 0;
    m_Accessor->Read(position, size, buffer, &read);
    // Set from the given position, not added to the old one: 60 bytes read at 40 leave it at 100.
    m_Position = position + read;
    return size_t(read);
}

bool File::Write(const void* buffer, size_t size)
{
    if (!IsValid())
        return false;
    uint64_t written = 0;
    const bool ok = m_Accessor->Write(size, buffer, &written);
    m_Position += written;
    // A partial write returns false, yet m_Position has already moved past the bytes that were
    // written.
    return ok && written == size;
}

bool File::Write(uint64_t position, const void* buffer, size_t size)
{
    if (!IsValid())
        return false;
    uint64_t written = 0;
    const bool ok = m_Accessor->Write(position, size, buffer, &written);
    m_Position = position + written;
    return ok && written == size;
}

uint64_t File::GetFileLength() const
{
    return m_Entry ? m_Entry->Size() : 0;
}

bool File::SetFileLength(uint64_t length)
{
    return IsValid() && m_Accessor->SetLength(length);
}

bool File::Flush()
{
    return IsValid() && m_Accessor->Flush();
}

bool File::Lock(LockMode mode, bool)
{
    // The lock is held through this file's own handle, so it lasts while the file is open.
    return IsValid() && m_Entry->Lock(mode, m_Accessor);
}

bool File::Close()
{
    bool ok = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        // Built before Release, which frees the entry holding the path.
        const std::string message = std::string("Closing file ") + (m_Entry ? m_Entry->Path() : "");
        ErrorString(message.c_str());
        ok = false;
    }
    // Runs even when closing failed, so the object can be reused; with nothing open, Close returns
    // true.
    Release();
    return ok;
}

void File::Release()
{
    TAVLO_DELETE(m_Accessor, kMemResource);
    TAVLO_DELETE(m_Entry, kMemResource);
    // Cleared so that a later Close or reopen does not touch the freed objects.
    m_Accessor = nullptr;
    m_Entry = nullptr;
}

std::string File::GetCurrentDirectory()
{
    return GetFileSystem().CurrentDirectory();
}

void File::SetCurrentDirectory(const std::string& path)
{
    GetFileSystem().SetCurrentDirectory(path);
}

void File::CleanupClass()
{
    GetFileSystem().SetCurrentDirectory(std::string());
}

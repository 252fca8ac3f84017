#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace
{
// Copies one file between two handlers through accessors, until the source's size is written.
bool CopyFileAcrossHandlers(const FileSystemEntry& from, const FileSystemEntry& to)
{
    if (from.IsDir())
        return false;
    FileAccessor in, out;
    if (!in.Open(from, kReadPermission, kNormalBehavior) || !out.Open(to, kWritePermission, kNormalBehavior))
        return false;
    const uint64_t size = in.Size();
    char buffer[64 * 1024];
    for (uint64_t written = 0; written < size;)
    {
        uint64_t got = 0;
        // A read that delivers nothing before the size is reached is a file that shrank: fail.
        if (!in.Read(std::min<uint64_t>(sizeof(buffer), size - written), buffer, &got) || got == 0)
            return false;
        uint64_t put = 0;
        if (!out.Write(got, buffer, &put) || put != got)
            return false;
        written += put;
    }
    return out.Close();
}

// The local disk's handler may rewrite the paths bound to it (the platform's path rules).
template<size_t N>
void InitializeLocalEntry(FileSystemHandler& handler, char (&path)[N])
{
    FileSystemHandler& local = GetFileSystem().LocalFileSystem();
    if (&handler == &local)
        static_cast<LocalFileSystemHandler&>(local).InitializeFileEntry(path, N);
}

void LogMoveError(const char* format, const char* a, const char* b, const char* c = "")
{
    char message[4096 + 256];
    snprintf(message, sizeof(message), format, a, b, c);
    ErrorString(message);
}
} // namespace

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
    : m_Handler(other.m_Handler), m_Accessor(other.m_Accessor)
{
    memcpy(m_Path, other.m_Path, strlen(other.m_Path) + 1);
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    if (this != &other)
    {
        memcpy(m_Path, other.m_Path, strlen(other.m_Path) + 1);
        m_Handler = other.m_Handler;
        m_Accessor = other.m_Accessor;
        m_Error = kFileSystemErrorNone;
    }
    return *this;
}

FileSystemEntry::FileSystemEntry(const char* path)
{
    Set(path);
}

FileSystemEntry::FileSystemEntry(const char* path, FileSystemHandler& handler)
{
    if (StorePath(path))
    {
        m_Handler = &handler;
        m_Accessor = &handler;
        InitializeLocalEntry(handler, m_Path);
    }
}

FileSystemEntry FileSystemEntry::OverAccessor(const char* path, FileIOHandler& accessor)
{
    FileSystemEntry entry;
    entry.StorePath(path);
    entry.m_Accessor = &accessor;
    return entry;
}

bool FileSystemEntry::StorePath(const char* path)
{
    m_Path[0] = '\0';
    if (path == nullptr)
        return false;
    const size_t length = strnlen(path, kMaxFileSystemPathLength + 1);
    if (length > kMaxFileSystemPathLength)
        return false;
    // One pass: copy and turn every '\\' into '/', sixteen bytes at a time.
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i slash = _mm_set1_epi8('/');
    for (; i + 16 <= length; i += 16)
    {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(path + i));
        const __m128i isBackslash = _mm_cmpeq_epi8(chunk, backslash);
        const __m128i converted = _mm_or_si128(_mm_andnot_si128(isBackslash, chunk), _mm_and_si128(isBackslash, slash));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_Path + i), converted);
    }
#endif
    for (; i < length; ++i)
        m_Path[i] = path[i] == '\\' ? '/' : path[i];
    m_Path[length] = '\0';
    return true;
}

void FileSystemEntry::Set(const char* path)
{
    m_Handler = nullptr;
    m_Accessor = nullptr;
    m_Error = kFileSystemErrorNone;
    if (!StorePath(path))
        return;
    // Handlers claim paths in the caller's own spelling.
    m_Handler = GetFileSystem().GetHandlerForPath(path);
    m_Accessor = m_Handler;
    InitializeLocalEntry(*m_Handler, m_Path);
}

const char* FileSystemEntry::Filename() const
{
    const char* path = Path();
    const char* slash = strrchr(path, '/');
    if (slash == nullptr)
        slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

bool FileSystemEntry::MoveToTrash() const
{
    return m_Handler && m_Handler->MoveToTrash(Path());
}

bool FileSystemEntry::CopyTo(const FileSystemEntry& destination, uint32_t flags) const
{
    if (!m_Handler || !destination.m_Handler)
        return false;
    if (IsDir())
    {
        std::vector<FileEntryInfo> children;
        m_Handler->Enumerate(Path(), children, false, kFileEnumerationAll);
        destination.m_Handler->CreateAsDir(destination.Path());
        for (const FileEntryInfo& child : children)
        {
            const FileSystemEntry from(child.path.c_str());
            const std::string target = std::string(destination.Path()) + "/" + from.Filename();
            if (!from.CopyTo(FileSystemEntry(target.c_str()), flags | kCopyMoveReplace))
                return false;
        }
        return true;
    }
    if ((flags & kCopyMoveRollback) && destination.Exists())
        return true;
    if ((flags & kCopyMoveReplace) == 0 || !destination.Exists())
        return CopyFileAcrossHandlers(*this, destination);

    // Replace only once the copy is complete: a failed copy must not cost the old destination.
    const std::string temporary = std::string(destination.Path()) + ".copytmp";
    const FileSystemEntry sibling(temporary.c_str());
    if (sibling.m_Handler != destination.m_Handler)
        return false;
    sibling.Delete(true);
    if (!CopyFileAcrossHandlers(*this, sibling))
    {
        sibling.Delete(true);
        return false;
    }
    if (destination.m_Handler->Rename(temporary.c_str(), destination.Path()) == 0)
        return true;
    // A folder in the way cannot be renamed over; remove it and try once more.
    if (destination.Delete(true) && destination.m_Handler->Rename(temporary.c_str(), destination.Path()) == 0)
        return true;
    sibling.Delete(true);
    return false;
}

bool FileSystemEntry::Exists() const
{
    return m_Handler && m_Path[0] != '\0' && m_Handler->Exists(Path());
}

bool FileSystemEntry::IsDir() const
{
    return m_Handler && m_Handler->IsDir(Path());
}

bool FileSystemEntry::FolderExists() const
{
    return Exists() && IsDir();
}

bool FileSystemEntry::CreateAsDir() const
{
    return m_Handler && m_Handler->CreateAsDir(Path());
}

bool FileSystemEntry::CreateAsFile() const
{
    return m_Handler && m_Handler->CreateAsFile(Path());
}

bool FileSystemEntry::Delete(bool recursive) const
{
    return m_Handler && m_Handler->Delete(Path(), recursive);
}

bool FileSystemEntry::IsHidden() const
{
    return m_Handler && m_Handler->IsHidden(Path());
}

bool FileSystemEntry::IsSymLink() const
{
    return m_Handler && m_Handler->IsSymLink(Path());
}

bool FileSystemEntry::IsLocked() const
{
    return m_Handler && m_Handler->IsLocked(Path());
}

bool FileSystemEntry::Touch() const
{
    return m_Handler && m_Handler->Touch(Path());
}

bool FileSystemEntry::SetFlags(uint32_t mask, uint32_t values) const
{
    return m_Handler && m_Handler->SetFlags(Path(), mask, values);
}

bool FileSystemEntry::Target(FileSystemEntry& target) const
{
    std::string path;
    if (!m_Handler || !m_Handler->Target(Path(), path))
        return false;
    target = FileSystemEntry(path.c_str());
    return true;
}

uint64_t FileSystemEntry::Size() const
{
    return m_Handler ? m_Handler->Size(Path()) : 0;
}

DateTime FileSystemEntry::LastModified() const
{
    return m_Handler ? m_Handler->LastModified(Path()) : DateTime();
}

bool FileSystemEntry::Lock(FileLockMode mode, FileAccessor* accessor) const
{
    if (!m_Handler)
        return false;
    if (mode == kFileLockUnlock)
    {
        // The handle the lock opened goes with the lock.
        if (!accessor || !accessor->IsOpen() || !m_Handler->Lock(Path(), accessor->Handle(), mode))
            return false;
        return accessor->Close();
    }
    // A lock needs an open file: open one (creating the file) when the accessor has none.
    if (accessor && !accessor->IsOpen() && !accessor->Open(*this, kReadWritePermission, kNormalBehavior))
        return false;
    if (m_Handler->Lock(Path(), accessor ? accessor->Handle() : -1, mode))
        return true;
    // Never keep a file open that another process holds locked.
    if (accessor)
        accessor->Close();
    return false;
}

bool FileSystemEntry::Move(const FileSystemEntry& destination, FileSystemCopyMoveFlags flags) const
{
    if (!m_Handler || !destination.m_Handler)
        return false;
    // A rename would replace the destination silently.
    if ((flags & kCopyMoveReplaceExisting) == 0 && destination.Exists())
        return false;
    if (m_Handler == destination.m_Handler)
    {
        FileSystem::SetLastError(0);
        const int error = m_Handler->Rename(Path(), destination.Path());
        if (error == 0)
        {
            m_Error = kFileSystemErrorNone;
            return true;
        }
        if (error != FileSystemHandler::kRenameNotPossibleHere)
        {
            m_Error = ConvertErrnoToFileSystemError(error);
            return false;
        }
    }
    // Not one rename: the move goes by copying.
    m_Error = kFileSystemErrorDifferentDevice;

    // Move by copying, keeping a replaced destination as ".bak" until the copy is complete.
    std::string backup;
    if (destination.Exists())
    {
        if ((flags & kCopyMoveReplaceExisting) == 0)
            return false;
        backup = AppendPathNameExtension(destination.Path(), "bak");
        const int error = destination.m_Handler->Rename(destination.Path(), backup.c_str());
        if (error != 0)
        {
            destination.m_Error = error == FileSystemHandler::kRenameNotPossibleHere
                                      ? kFileSystemErrorDifferentDevice
                                      : ConvertErrnoToFileSystemError(error);
            return false;
        }
    }

    const bool copied = m_Handler == destination.m_Handler ? m_Handler->Copy(Path(), destination.Path())
                                                           : CopyFileAcrossHandlers(*this, destination);
    if (!copied)
    {
        if (destination.Exists())
            destination.Delete(true);
        if (!backup.empty() && destination.m_Handler->Rename(backup.c_str(), destination.Path()) != 0)
            LogMoveError("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is "
                         "located at '%s'",
                         Path(), destination.Path(), backup.c_str());
        return false;
    }
    if (!backup.empty() && !destination.m_Handler->Delete(backup.c_str(), true))
        LogMoveError("Unable to delete backup after file move operation from '%s' to '%s'.", Path(),
                     destination.Path());
    // The data is at the destination now; a source that cannot be removed still fails the move.
    return Delete(true);
}

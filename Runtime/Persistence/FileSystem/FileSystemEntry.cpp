#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemHandler.h"
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"

#include <algorithm>
#include <cstdint>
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
__attribute__((always_inline)) inline void InitializeLocalEntry(FileSystemHandler& handler, char (&path)[N])
{
    FileSystemHandler& local = GetFileSystem().LocalFileSystem();
    if (&handler == &local && static_cast<LocalFileSystemHandler&>(local).RewritesFileEntries())
        static_cast<LocalFileSystemHandler&>(local).InitializeFileEntry(path, N);
}

void LogMoveError(const char* format, const char* a, const char* b, const char* c = "")
{
    char message[4096 + 256];
    snprintf(message, sizeof(message), format, a, b, c);
    ErrorString(message);
}
} // namespace

// Inline: binding a path is the hot use of an entry, and the copy is most of it.
__attribute__((always_inline)) inline bool FileSystemEntry::StorePath(const char* path)
{
    m_Path[0] = '\0';
    if (path == nullptr)
        return false;
    // The C library's length routine is vectorised and never reads past the path's page; the copy
    // that turns every '\\' into '/' then reads only the path's own bytes, sixteen at a time.
    const size_t length = strnlen(path, kMaxFileSystemPathLength + 1);
    if (length > kMaxFileSystemPathLength)
        return false;
    const size_t count = length + 1; // with the terminator
    size_t i = 0;
#if defined(__SSE2__)
    if (count >= 16)
    {
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i slash = _mm_set1_epi8('/');
        const auto copy16 = [&](size_t at)
        {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(path + at));
            const __m128i isBackslash = _mm_cmpeq_epi8(chunk, backslash);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_Path + at),
                             _mm_or_si128(_mm_andnot_si128(isBackslash, chunk), _mm_and_si128(isBackslash, slash)));
        };
        for (; i + 16 <= count; i += 16)
            copy16(i);
        // The last bytes as one chunk that overlaps the one before: still only the path's own
        // bytes, read from the caller's text (so turning them again changes nothing).
        if (i < count)
            copy16(count - 16);
        return true;
    }
#endif
    for (; i < count; ++i)
        m_Path[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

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

bool FileSystemEntry::ServedAlike(const FileSystemEntry& other) const
{
    return m_Handler != nullptr && m_Handler == other.m_Handler && m_Accessor == other.m_Accessor;
}

int FileSystemEntry::RenameTo(const FileSystemEntry& destination) const
{
    FileSystem::SetLastError(0);
    const int error = m_Handler->Rename(Path(), destination.Path());
    m_Error = error == 0                                           ? kFileSystemErrorNone
              : error == FileSystemHandler::kRenameNotPossibleHere ? kFileSystemErrorDifferentDevice
                                                                   : ConvertErrnoToFileSystemError(error);
    return error;
}

bool FileSystemEntry::Move(const FileSystemEntry& destination, FileSystemCopyMoveFlags flags) const
{
    if (!m_Handler || !destination.m_Handler)
        return false;
    // One rename when the handler can: it replaces an existing destination file at once.
    if (ServedAlike(destination))
    {
        const int error = RenameTo(destination);
        if (error == 0)
            return true;
        if (error != FileSystemHandler::kRenameNotPossibleHere)
            return false;
    }
    // Not one rename: the move goes by copying.
    m_Error = kFileSystemErrorDifferentDevice;

    // With the replace-existing flag alone, an existing destination is kept as ".bak" beside it until
    // the move is complete. The backup stays with the destination's handler.
    const bool backingUp =
        (flags & (kCopyMoveReplace | kCopyMoveReplaceExisting)) == kCopyMoveReplaceExisting && destination.Exists();
    FileSystemEntry backup;
    if (backingUp)
    {
        backup = FileSystemEntry(AppendPathNameExtension(destination.Path(), "bak").c_str(), *destination.m_Handler);
        if (!backup.ServedAlike(destination))
        {
            destination.m_Error = kFileSystemErrorDifferentDevice;
            return false;
        }
        if (destination.RenameTo(backup) != 0)
            return false;
    }

    if (MoveByCopying(destination, flags))
    {
        if (backingUp && !backup.Delete(true))
            LogMoveError("Unable to delete backup after file move operation from '%s' to '%s'.", Path(),
                         destination.Path());
        return true;
    }
    if (backingUp)
    {
        if (backup.ServedAlike(destination) && backup.RenameTo(destination) == 0)
            return false;
        LogMoveError("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is "
                     "located at '%s'",
                     Path(), destination.Path(), backup.Path());
    }
    return false;
}

bool FileSystemEntry::MoveByCopying(const FileSystemEntry& destination, FileSystemCopyMoveFlags flags) const
{
    // A replacing copy of one file over another leaves the old destination in place when it fails:
    // then there is nothing of the copy to remove.
    const bool failedCopyKeepsDestination =
        (flags & kCopyMoveReplace) != 0 && m_Handler && !IsDir() && destination.Exists() && !destination.IsDir();
    // Where both are served alike and the destination is free, the handler copies in its own way
    // (the memory file system shares the data until either side is written).
    const bool copied = ServedAlike(destination) && !destination.Exists() ? m_Handler->Copy(Path(), destination.Path())
                                                                          : CopyTo(destination, flags);
    if (!copied)
    {
        if (!failedCopyKeepsDestination)
            DeleteCopy(destination, true);
        return false;
    }

    if (IsDir())
    {
        // The folder leaves its path in one step where it can, and is removed under the other name.
        FileSystemEntry temporary(AppendPathNameExtension(Path(), "tmp").c_str(), *m_Handler);
        bool renamed = false;
        if (ServedAlike(temporary))
        {
            const int error = RenameTo(temporary);
            if (error != 0 && error != FileSystemHandler::kRenameNotPossibleHere)
            {
                DeleteCopy(destination, true);
                return false;
            }
            renamed = error == 0;
        }
        else
        {
            m_Error = kFileSystemErrorDifferentDevice;
        }
        if (!renamed)
            temporary = *this;
        if (temporary.Delete(true))
            return true;
        m_Error = ConvertErrnoToFileSystemError(FileSystem::LastErrorNumber());
        if (!destination.CopyTo(*this, kCopyMoveRollback))
            LogMoveError("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is "
                         "located at '%s'",
                         Path(), destination.Path(), destination.Path());
        return false;
    }

    if (Delete(false))
        return true;
    // The source stays where it was: the copy goes again.
    DeleteCopy(destination, false);
    return false;
}

void FileSystemEntry::DeleteCopy(const FileSystemEntry& destination, bool recursive) const
{
    // Only what the copy left needs removing: a copy that made nothing leaves nothing to clean up.
    if (destination.m_Handler && (!destination.Exists() || destination.Delete(recursive)))
        return;
    LogMoveError("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", Path(),
                 destination.Path());
}

/*
 * Carries out file system requests on the local disk through POSIX calls. Path operations work on
 * names, while the handle operations use the descriptor that Open returns. A failed call is
 * usually reported through Fail, which stores errno as the last error. Recursive delete, copy and
 * listing are helpers that call themselves for what a folder holds. The caller gives the position
 * of each read and write, so no file position is kept here.
 */
#include "Runtime/Persistence/FileSystem/LocalFileSystemHandler.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Always false, so that "call() == 0 || Fail()" gives the result and records the error in one
// step. It must come before any call that may change errno, such as close.
bool Fail()
{
    FileSystem::SetLastError(errno);
    return false;
}

// Copies in pieces of up to 64 KiB. O_EXCL makes an existing destination fail, which is also why a
// failed copy may unlink the destination without losing a file that was there before.
bool CopyFileContents(const char* from, const char* to, mode_t mode)
{
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail();
    const int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out < 0)
    {
        Fail();
        close(in);
        return false;
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = read(in, buffer, sizeof(buffer));
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ok = Fail();
            break;
        }
        // write may take less than it was given: with 65536 bytes read and 40000 taken, the next
        // turn writes the remaining 25536 from buffer + 40000.
        for (ssize_t done = 0; done < got && ok;)
        {
            const ssize_t put = write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                ok = Fail();
            else
                done += put;
        }
        if (!ok)
            break;
    }
    close(in);
    // Some file systems report a failed write only at close, so this result counts too. After an
    // earlier failure it is not recorded, which keeps the first error.
    if (close(out) != 0 && ok)
        ok = Fail();
    if (!ok)
        unlink(to);
    return ok;
}

// Works depth first, since rmdir takes only an empty folder. lstat makes a link count as itself:
// the link is removed and what it points to stays.
bool DeleteTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Fail();
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0 || Fail();
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return Fail();
    bool ok = true;
    while (dirent* e = readdir(dir))
    {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // The recursive call stands first in the expression so that it runs even after a failure:
        // as much as possible is deleted, and the result still tells that something was left.
        ok = DeleteTree(AppendPathName(path, name)) && ok;
    }
    closedir(dir);
    // With an entry left over rmdir is not tried, so its error does not hide the one recorded for
    // that entry.
    return (ok && rmdir(path.c_str()) == 0) || (ok ? Fail() : false);
}

// Copies a link as a link with the same text, a file by its bytes and permission bits, and a
// folder by making it and then copying what it holds. The destination must not exist. The first
// failure stops the copy; what was already copied stays.
bool CopyTree(const std::string& from, const std::string& to)
{
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return Fail();
    if (S_ISLNK(st.st_mode))
    {
        char target[4096];
        // readlink writes no terminating NUL, so one byte is held back for it: n is at most 4095
        // and target[n] stays inside the buffer.
        const ssize_t n = readlink(from.c_str(), target, sizeof(target) - 1);
        if (n < 0)
            return Fail();
        target[n] = '\0';
        return symlink(target, to.c_str()) == 0 || Fail();
    }
    if (!S_ISDIR(st.st_mode))
        return CopyFileContents(from.c_str(), to.c_str(), st.st_mode);
    if (mkdir(to.c_str(), st.st_mode & 07777) != 0)
        return Fail();
    DIR* dir = opendir(from.c_str());
    if (dir == nullptr)
        return Fail();
    bool ok = true;
    while (dirent* e = readdir(dir))
    {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!CopyTree(AppendPathName(from, name), AppendPathName(to, name)))
        {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok;
}

bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// EnumerateInto asks this before it descends, so a folder dropped here also takes everything below
// it out of a recursive listing.
bool IsDroppedByFlags(const FileEntryInfo& info, const std::string& name, uint32_t flags)
{
    if (flags == 0)
        return false;
    // One skip flag applies to each entry. A folder named .git is tested against
    // kFileEnumerationSkipHiddenFolders, so kFileEnumerationSkipFolders alone does not drop it.
    const uint32_t kind = info.isHidden
                              ? (info.isDirectory ? kFileEnumerationSkipHiddenFolders : kFileEnumerationSkipHiddenFiles)
                              : (info.isDirectory ? kFileEnumerationSkipFolders : kFileEnumerationSkipFiles);
    if (flags & kind)
        return true;
    if ((flags & kFileEnumerationSkipSystem) &&
        (name[0] == '.' || strcasecmp(name.c_str(), "cvs") == 0 || name.back() == '~'))
        return true;
    return (flags & kFileEnumerationSkipTemporary) && !info.isDirectory && EndsWithNoCase(name, ".tmp");
}

// Appends each folder before its own contents, in the order readdir gives. False only when this
// folder cannot be opened; a sub-folder that fails records its error, but the listing goes on.
bool EnumerateInto(const std::string& path, std::vector<FileEntryInfo>& out, bool recursive, FileEnumerationFlag flags)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return Fail();
    while (dirent* e = readdir(dir))
    {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const bool hidden = name[0] == '.';
        if (hidden && (flags & kFileEnumerationSkipHidden))
            continue;
        FileEntryInfo info;
        info.path = AppendPathName(path, name);
        // A path that cannot be stored whole would name another entry: leave it out.
        if (info.path.size() > kMaxFileSystemPathLength)
            continue;
        // A link is told by its own status; what it is (folder, size, time) by its target's. A
        // dangling link is a link and nothing else.
        struct stat own, target;
        if (lstat(info.path.c_str(), &own) == 0)
        {
            info.isSymLink = S_ISLNK(own.st_mode);
            if (!info.isSymLink)
                target = own;
            if (!info.isSymLink || stat(info.path.c_str(), &target) == 0)
            {
                info.isDirectory = S_ISDIR(target.st_mode);
                info.size = info.isDirectory ? 0 : uint64_t(target.st_size);
                UnixTimeToTavloTime(target.st_mtime, info.lastModified);
            }
        }
        info.isHidden = hidden;
        if (IsDroppedByFlags(info, name, flags))
            continue;
        out.push_back(info);
        // Links are listed, never followed, so a link back up the tree cannot make the listing
        // endless. The folder's path is passed from the local copy: the listing grows while the
        // sub-folder is read, which moves the entries already in it.
        if (recursive && info.isDirectory && !info.isSymLink)
            EnumerateInto(info.path, out, recursive, flags);
    }
    closedir(dir);
    return true;
}
} // namespace

// A query: a missing entry is an answer, not an error, so the last error is left alone.
bool LocalFileSystemHandler::Exists(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

bool LocalFileSystemHandler::IsDir(const char* path)
{
    // stat follows links, so a link to a folder counts as a folder here, while Delete treats it as
    // a link.
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileSystemHandler::CreateAsDir(const char* path)
{
    // Makes one level: the parent must exist, and an existing path fails with EEXIST.
    return mkdir(path, 0755) == 0 || Fail();
}

bool LocalFileSystemHandler::CreateAsFile(const char* path)
{
    // Made or emptied, as an open for writing does.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail();
    close(fd);
    return true;
}

bool LocalFileSystemHandler::Delete(const char* path, bool recursive)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return Fail();
    if (S_ISDIR(st.st_mode))
        return recursive ? DeleteTree(path) : (rmdir(path) == 0 || Fail());
    return unlink(path) == 0 || Fail();
}

bool LocalFileSystemHandler::IsHidden(const char* path)
{
    const std::string name = GetLastPathNameComponent(std::string_view(path));
    return !name.empty() && name[0] == '.';
}

bool LocalFileSystemHandler::IsSymLink(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// Probes with a lock that does not wait. flock locks belong to an open file rather than to the
// process, so a lock held through another open in this process is seen too. A missing file is not
// locked.
bool LocalFileSystemHandler::IsLocked(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // An existing file this process cannot even open is as good as locked to it.
    if (fd < 0)
        return errno != ENOENT && errno != ENOTDIR;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd); // also drops a probe lock that succeeded
    return locked;
}

bool LocalFileSystemHandler::Touch(const char* path)
{
    return utimensat(AT_FDCWD, path, nullptr, 0) == 0 || Fail();
}

// Only the flags in mask are looked at, and values gives their wanted state. The hidden test comes
// first, so a refusal leaves the permissions untouched.
bool LocalFileSystemHandler::SetFlags(const char* path, uint32_t mask, uint32_t values)
{
    if (mask & kFileFlagHidden)
    {
        // Hidden is the name's leading '.' here; it cannot be changed without renaming.
        if (bool(values & kFileFlagHidden) != IsHidden(path))
            return false;
    }
    if (mask & kFileFlagReadOnly)
    {
        struct stat st;
        if (stat(path, &st) != 0)
            return Fail();
        mode_t mode = st.st_mode & 07777;
        // Setting read-only takes write permission from everyone, and clearing it gives it back to
        // the owner alone: 0664 becomes 0444, and then 0644.
        mode = (values & kFileFlagReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
        if (chmod(path, mode) != 0)
            return Fail();
    }
    return true;
}

bool LocalFileSystemHandler::Target(const char* path, std::string& target)
{
    // The canonical absolute path, every link resolved; realpath allocates what it needs, and a
    // result no entry could hold is refused rather than cut.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return Fail();
    const bool fits = strlen(resolved) <= kMaxFileSystemPathLength;
    if (fits)
        target = resolved;
    free(resolved);
    if (!fits)
        FileSystem::SetLastError(ENAMETOOLONG);
    return fits;
}

// 0 stands for an empty file, a folder or a failure; of these only the failure records an error.
uint64_t LocalFileSystemHandler::Size(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
    {
        Fail();
        return 0;
    }
    return S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
}

DateTime LocalFileSystemHandler::LastModified(const char* path)
{
    DateTime result;
    struct stat st;
    if (stat(path, &st) == 0)
        UnixTimeToTavloTime(st.st_mtime, result);
    else
        Fail();
    return result;
}

// Returns 0 or an error code, not a bool. rename cannot move between file systems; that case gets
// a code of its own, while the last error keeps the plain EXDEV.
int LocalFileSystemHandler::Rename(const char* from, const char* to)
{
    if (rename(from, to) == 0)
        return 0;
    const int error = errno;
    FileSystem::SetLastError(error);
    return error == EXDEV ? kRenameNotPossibleHere : error;
}

bool LocalFileSystemHandler::Copy(const char* from, const char* to)
{
    return CopyTree(from, to);
}

bool LocalFileSystemHandler::Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive,
                                       FileEnumerationFlag flags)
{
    return EnumerateInto(path, out, recursive, flags);
}

// Returns the descriptor as the handle, or -1. Write permission empties an existing file, while
// read-write and append keep its contents. These three create a missing file; read does not.
intptr_t LocalFileSystemHandler::Open(const char* path, FilePermission permission)
{
    int flags = O_CLOEXEC;
    switch (permission)
    {
    case kReadPermission:
        flags |= O_RDONLY;
        break;
    case kWritePermission:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case kReadWritePermission:
        flags |= O_RDWR | O_CREAT;
        break;
    case kAppendPermission:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        Fail();
        return -1;
    }
    const int fd = open(path, flags, 0644);
    if (fd < 0)
    {
        Fail();
        return -1;
    }
    struct stat st;
    // POSIX lets a folder be opened for reading, so the kind is checked on the open descriptor.
    // errno is set after close, which may change it.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        close(fd);
        errno = EISDIR;
        Fail();
        return -1;
    }
    return fd;
}

// Goes on until size bytes have come or the file ends, since pread may give less. 100 bytes asked
// at 950 of a 1000-byte file give 50, then 0: true, with read at 50. After an error, read still
// holds what came before it.
bool LocalFileSystemHandler::Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read)
{
    read = 0;
    while (read < size)
    {
        const ssize_t got = pread(int(handle), static_cast<char*>(buffer) + read, size - read, off_t(position + read));
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        read += size_t(got);
    }
    return true;
}

bool LocalFileSystemHandler::Write(intptr_t handle, uint64_t position, const void* buffer, size_t size, size_t& written)
{
    written = 0;
    while (written < size)
    {
        const ssize_t put =
            pwrite(int(handle), static_cast<const char*>(buffer) + written, size - written, off_t(position + written));
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        // A write that takes nothing and reports no error would repeat forever, so it is turned
        // into EIO.
        if (put == 0)
        {
            errno = EIO;
            return Fail();
        }
        written += size_t(put);
    }
    return true;
}

bool LocalFileSystemHandler::SetLength(intptr_t handle, uint64_t length)
{
    return ftruncate(int(handle), off_t(length)) == 0 || Fail();
}

bool LocalFileSystemHandler::Flush(intptr_t handle)
{
    return fsync(int(handle)) == 0 || Fail();
}

uint64_t LocalFileSystemHandler::FileSize(intptr_t handle)
{
    struct stat st;
    if (handle < 0 || fstat(int(handle), &st) != 0)
        return 0;
    return uint64_t(st.st_size);
}

bool LocalFileSystemHandler::Lock(const char*, intptr_t handle, FileLockMode mode)
{
    if (handle < 0)
    {
        errno = EBADF;
        return Fail();
    }
    int op = 0;
    switch (mode)
    {
    case kFileLockShared:
        op = LOCK_SH;
        break;
    case kFileLockExclusive:
        op = LOCK_EX;
        break;
    case kFileLockUnlock:
        op = LOCK_UN;
        break;
    default:
        errno = EINVAL;
        return Fail();
    }
    // LOCK_NB makes a conflict fail at once rather than wait for the other holder.
    return flock(int(handle), op | LOCK_NB) == 0 || Fail();
}

bool LocalFileSystemHandler::Close(intptr_t handle)
{
    // A failed Open gives -1; closing that does nothing and succeeds.
    if (handle < 0)
        return true;
    return close(int(handle)) == 0 || Fail();
}

FileSystemHandler& GetLocalFileSystemHandler()
{
    return GetFileSystem().LocalFileSystem();
}

std::string LocalFileSystemHandler::GetApplicationContentsPath() const
{
    // Before the shell names the application there is no folder to join.
    const std::string folder = GetFileSystem().GetApplicationFolder();
    return folder.empty() ? std::string() : AppendPathName(folder, "Data");
}

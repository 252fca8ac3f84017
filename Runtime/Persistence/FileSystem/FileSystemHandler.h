#pragma once
// A file-system handler serves the entries below some root (the local disk, later archives and
// memory). Entries and accessors forward to the handler that claims their path. Handlers are
// thread-safe; one accessor handle is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Persistence/FileSystem/FileIOHandler.h"
#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"

class FileSystemHandler : public FileIOHandler
{
public:

    // Whether this handler serves path. Called under the mount lock: must never route or mount.
    virtual bool CanHandle(const char* path) const = 0;
    virtual const char* Name() const = 0;
    // Paths a mounted handler calls absolute are left alone by FileSystem::ToAbsolute.
    virtual bool IsAbsoluteFilePath(const char*) const { return false; }
    // The result of the Delete it makes.
    virtual bool MoveToTrash(const char* path) { return Delete(path, true); }

    virtual bool Exists(const char* path) = 0;
    virtual bool IsDir(const char* path) = 0;
    virtual bool CreateAsDir(const char* path) = 0;  // fails on any existing entry
    // The local disk makes the file or empties an existing one; the memory file system fails on
    // any existing entry.
    virtual bool CreateAsFile(const char* path) = 0;
    virtual bool Delete(const char* path, bool recursive) = 0;
    virtual bool IsHidden(const char* path) = 0;
    virtual bool IsSymLink(const char* path) = 0;
    virtual bool IsLocked(const char* path) = 0;
    virtual bool Touch(const char* path) = 0;
    virtual bool SetFlags(const char* path, uint32_t mask, uint32_t values) = 0;
    virtual bool Target(const char* path, std::string& target) = 0;
    virtual uint64_t Size(const char* path) = 0;
    virtual DateTime LastModified(const char* path) = 0;
    // 0 on success, else an errno value; kRenameNotPossibleHere asks the caller to copy instead.
    virtual int Rename(const char* from, const char* to) = 0;
    virtual bool Copy(const char* from, const char* to) = 0; // files and folders, recursively
    virtual bool Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive,
                           FileEnumerationFlag flags) = 0;

    // Advisory lock on an open handle of path (the FileIOHandler operations serve the handle).
    virtual bool Lock(const char* path, intptr_t handle, FileLockMode mode) = 0;

    static constexpr int kRenameNotPossibleHere = -1;
};

// The handler of the local disk.
FileSystemHandler& GetLocalFileSystemHandler();

#pragma once
// FileSystemEntry: a path bound to the handler that serves it. Cheap to copy; holds no open file.
#include <cstdint>
#include <string>

#include "Runtime/Persistence/FileSystem/FileSystemTypes.h"

class FileSystemHandler;
class FileIOHandler;
class FileAccessor;

class FileSystemEntry
{
public:
    FileSystemEntry() { m_Path[0] = '\0'; }
    // Copies the path text only, not the whole buffer. A copy starts with no error.
    FileSystemEntry(const FileSystemEntry& other);
    FileSystemEntry& operator=(const FileSystemEntry& other);
    // Backslashes become '/'. A path longer than kMaxFileSystemPathLength leaves the entry unbound
    // (no handler), so every operation on it fails.
    explicit FileSystemEntry(const char* path);
    FileSystemEntry(const char* path, FileSystemHandler& handler);
    // An entry bound to no handler whose open files are served by accessor (an IFileAdapter):
    // path queries fail, FileAccessor reads and writes through the accessor.
    static FileSystemEntry OverAccessor(const char* path, FileIOHandler& accessor);
    // Rebinds the entry: the text as the caller gave it is routed, the stored path uses '/'.
    void Set(const char* path);
    // The text after the last '/' or '\\'; the whole path when there is neither.
    const char* Filename() const;

    const char* Path() const { return m_Path; }
    FileSystemHandler* Handler() const { return m_Handler; }
    // What serves the entry's open files: its handler, or the accessor it was made over.
    FileIOHandler* Accessor() const { return m_Accessor; }
    // What the last operation that records one left: opening, reading, writing and closing through
    // a FileAccessor (in the accessor's entry), and moves (in the source or destination entry).
    FileSystemError Error() const { return m_Error; }
    void SetError(FileSystemError error) const { m_Error = error; }

    bool Exists() const;
    bool IsDir() const;
    bool FolderExists() const; // an existing directory
    bool CreateAsDir() const;
    bool CreateAsFile() const;
    bool Delete(bool recursive) const;
    // The handler's MoveToTrash; its result is the result of the delete it makes.
    bool MoveToTrash() const;
    bool IsHidden() const;
    bool IsSymLink() const;
    bool IsLocked() const;
    bool Touch() const;
    bool SetFlags(uint32_t mask, uint32_t values) const;
    // The canonical absolute path of an existing entry, every link, "." and ".." resolved; false
    // when it does not exist or the result is longer than kMaxFileSystemPathLength.
    bool Target(FileSystemEntry& target) const;
    uint64_t Size() const;
    DateTime LastModified() const;
    // Advisory whole-file lock other processes see, never waiting. Locking opens the accessor (read
    // and write, creating the file) when it has no file; a refused lock closes it again.
    // kFileLockUnlock releases the accessor's lock and closes it (the close's result); false when
    // the accessor has no open file or the release fails.
    bool Lock(FileLockMode mode, FileAccessor* accessor) const;
    // Moves this file or folder onto destination. Where both are served alike the handler's rename
    // does it in one step, replacing an existing destination file. Otherwise the move copies: with
    // kCopyMoveReplaceExisting alone an existing destination is kept as ".bak" beside it until the
    // move is complete, and put back when it fails.
    bool Move(const FileSystemEntry& destination, FileSystemCopyMoveFlags flags) const;
    // The copying half of Move: CopyTo, then the source is removed (a folder first renamed to its
    // ".tmp" name where it can). A failed copy removes what it made; a source that cannot be
    // removed removes the copy again, or for a folder copies back what it lost. False on failure.
    bool MoveByCopying(const FileSystemEntry& destination, FileSystemCopyMoveFlags flags) const;

    // Copies this file or folder onto destination. Without kCopyMoveReplace an existing destination
    // file is written over in place; with it the copy goes to a temporary sibling that replaces the
    // destination only once complete, so a failed copy leaves the destination as it was.
    bool CopyTo(const FileSystemEntry& destination, uint32_t flags) const;

private:
    // Stores path with '/' for '\\'; false (path left empty) when it is too long to hold.
    bool StorePath(const char* path);
    // The same handler and accessor: one rename can move between the two.
    bool ServedAlike(const FileSystemEntry& other) const;
    // The handler's rename onto destination, recording its outcome in this entry; 0 or the error.
    int RenameTo(const FileSystemEntry& destination) const;
    // Removes what a failed move copied to destination, logging when it cannot.
    void DeleteCopy(const FileSystemEntry& destination, bool recursive) const;

    // In the entry itself, so entries live on the stack and binding a path allocates nothing.
    char m_Path[kMaxFileSystemPathLength + 1];
    FileSystemHandler* m_Handler = nullptr;
    FileIOHandler* m_Accessor = nullptr;
    mutable FileSystemError m_Error = kFileSystemErrorNone;
};

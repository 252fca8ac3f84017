/*
 * Presents the contents of mounted archives as one read-only file system. Mounting parses an
 * archive into a reader and enters its nodes in m_Items, a sorted map from mount prefix plus node
 * path to reader and node; lookups, opening and enumeration all go through that map. m_Readers
 * keeps the mount order, which decides who owns a name held by several archives. m_Lock guards
 * these tables: the public methods take it, while AddStorage, RemoveStorage and FindItemByPath
 * expect it to be held already.
 */
#include "Runtime/Persistence/Archive/ArchiveFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/Archive/ArchiveStorageReader.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Persistence/FileSystem/FileSystemEntry.h"
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"

namespace
{
// Open reports failure as -1, so that value and 0 both become null here and a failed handle is
// refused by Read and Close instead of being dereferenced.
ArchiveReadFile* FileOf(intptr_t handle)
{
    return handle == -1 || handle == 0 ? nullptr : reinterpret_cast<ArchiveReadFile*>(handle);
}

bool BeginsWith(const char* path, const std::string& prefix)
{
    // An empty prefix matches every path, and a path shorter than the prefix does not match, since
    // strncmp stops at its terminator.
    return strncmp(path, prefix.c_str(), prefix.size()) == 0;
}

std::string ItemKey(const ArchiveStorageReader& reader, const ArchiveStorageHeader::Node& node)
{
    // No separator is added: prefix "data/" and node "a.txt" give "data/a.txt". RemoveStorage
    // rebuilds the keys this way, so a reader's prefix must not change while it is mounted.
    return reader.GetMountPrefix() + node.path;
}

// Whether the enumeration filter drops an entry.
bool IsFilteredOut(const FileEntryInfo& info, uint32_t flags)
{
    if (info.isDirectory ? (flags & kFileEnumerationSkipFolders) : (flags & kFileEnumerationSkipFiles))
        return true;
    if (flags & (kFileEnumerationSkipSystem | kFileEnumerationSkipTemporary))
    {
        const std::string name = GetLastPathNameComponent(info.path);
        if (flags & kFileEnumerationSkipSystem)
        {
            // Drops names such as ".git", "notes~" and "CVS", folders included. The empty check
            // must come before name[0] and back().
            if ((!name.empty() && (name[0] == '.' || name.back() == '~')) || StrICmp(name.c_str(), "cvs") == 0)
                return true;
        }
        if ((flags & kFileEnumerationSkipTemporary) && !info.isDirectory &&
            EndsWithCaseInsensitive(name.c_str(), name.size(), ".tmp", 4))
            return true;
    }
    return false;
}
} // namespace

ArchiveFileSystem::ArchiveFileSystem(const char* mountPoint) : m_MountPoint(mountPoint ? mountPoint : "")
{
    // GetLocalPath and Enumerate step over the slash after the mount point themselves, so it is
    // stored without one.
    if (!m_MountPoint.empty() && m_MountPoint.back() == '/')
        m_MountPoint.pop_back();
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Only readers created by this class are in these two maps. One mounted by pointer is just in
    // m_Readers and stays its caller's to release.
    for (auto& entry : m_ArchivesByPath)
        entry.second->Release();
    for (auto& entry : m_ArchivesFromMemory)
        entry.second.second->Release();
    // Deleted after the readers, because those of the memory archives read from it.
    if (m_MemoryFileSystem != nullptr)
        TAVLO_DELETE(m_MemoryFileSystem, kMemFile);
}

// A name already present is overwritten, so the latest mount wins. The items point at nodes inside
// the reader, which must therefore outlive its entries here.
void ArchiveFileSystem::AddStorage(ArchiveStorageReader* reader)
{
    m_Readers.push_back(reader);
    for (const ArchiveStorageHeader::Node& node : reader->GetDirectoryInfo().nodes)
        m_Items[ItemKey(*reader, node)] = ArchiveItem{reader, &node};
}

void ArchiveFileSystem::RemoveStorage(ArchiveStorageReader* reader)
{
    const auto found = std::find(m_Readers.begin(), m_Readers.end(), reader);
    if (found == m_Readers.end())
        return;
    // Taken out before the search for replacements below, which would otherwise put the departing
    // reader's nodes back.
    m_Readers.erase(found);

    // Only this reader's items go; a name another archive also holds falls back to that archive's
    // node (the latest mounted, its last node), so unmounting one bundle never hides another's file.
    std::set<std::string> uncovered;
    for (const ArchiveStorageHeader::Node& node : reader->GetDirectoryInfo().nodes)
    {
        const std::string key = ItemKey(*reader, node);
        const auto item = m_Items.find(key);
        // An item that a later mount has taken over belongs to another reader and is left alone.
        if (item != m_Items.end() && item->second.reader == reader)
        {
            m_Items.erase(item);
            uncovered.insert(key);
        }
    }
    if (uncovered.empty())
        return;
    // Walks in mount order so that the last assignment wins, as in AddStorage: if A, B and C hold
    // "x" and C goes, "x" is set to A's node, then to B's.
    for (ArchiveStorageReader* other : m_Readers)
    {
        for (const ArchiveStorageHeader::Node& node : other->GetDirectoryInfo().nodes)
        {
            std::string key = ItemKey(*other, node);
            if (uncovered.count(key) != 0)
                m_Items[std::move(key)] = ArchiveItem{other, &node};
        }
    }
}

bool ArchiveFileSystem::MountArchive(const char* path, const char* prefix)
{
    if (path == nullptr)
        return false;
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    // Parsed before the lock is taken, so lookups in other archives need not wait for it.
    if (reader->Initialize(path, 0) != 0)
    {
        reader->Release();
        return false;
    }
    reader->SetMountPrefix(prefix ? prefix : "");

    AutoLock lock(m_Lock);
    // The path is compared as spelled. A second mount of it fails, dropping the new reader and
    // leaving the first one in place.
    if (!m_ArchivesByPath.insert(std::make_pair(std::string(path), reader)).second)
    {
        reader->MakeStorageUnused();
        reader->Release();
        return false;
    }
    AddStorage(reader);
    reader->MakeStorageUnused();
    return true;
}

// Takes no reference, and the matching UnmountArchive releases none: the caller must keep the
// reader alive until it is unmounted. Its mount prefix has to be set beforehand.
bool ArchiveFileSystem::MountArchive(ArchiveStorageReader* reader)
{
    if (reader == nullptr)
        return false;
    AutoLock lock(m_Lock);
    AddStorage(reader);
    return true;
}

bool ArchiveFileSystem::MountArchiveFromMemory(const void* block, uint64_t size, bool takeOwnership)
{
    if (block == nullptr)
        return false;
    uint32_t number = 0;
    MemoryFileSystem* memory = nullptr;
    {
        // The number is drawn under the lock so that concurrent mounts get different file names.
        // The file system, once made, lives until the destructor, so the pointer can be used after
        // the lock is dropped.
        AutoLock lock(m_Lock);
        if (m_MemoryFileSystem == nullptr)
            m_MemoryFileSystem = TAVLO_NEW(MemoryFileSystem, kMemFile)("");
        memory = m_MemoryFileSystem;
        number = m_MemoryArchiveCounter++;
    }
    const std::string name = Format("memarchive%u", number);
    if (!memory->CreateFileFromData(name.c_str(), const_cast<void*>(block), size, takeOwnership))
        return false;

    // Parsed without the lock: the archive reads from the private memory file system only.
    ArchiveStorageReader* reader = TAVLO_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(FileSystemEntry(name.c_str(), *memory), 0) != 0)
    {
        reader->Release();
        memory->Delete(name.c_str(), false);
        return false;
    }

    AutoLock lock(m_Lock);
    // The block's address is the key for unmounting, so it can be mounted only once at a time. The
    // refused mount has its own number, and deleting its file leaves the first mount's file alone.
    if (!m_ArchivesFromMemory.emplace(block, std::make_pair(number, reader)).second)
    {
        reader->MakeStorageUnused();
        reader->Release();
        memory->Delete(name.c_str(), false);
        return false;
    }
    AddStorage(reader);
    reader->MakeStorageUnused();
    return true;
}

bool ArchiveFileSystem::UnmountArchive(const char* path)
{
    if (path == nullptr)
        return false;
    AutoLock lock(m_Lock);
    const auto found = m_ArchivesByPath.find(path);
    if (found == m_ArchivesByPath.end())
        return false;
    ArchiveStorageReader* reader = found->second;
    // Must come before Release, since it walks the reader's nodes to find the keys to remove.
    RemoveStorage(reader);
    m_ArchivesByPath.erase(found);
    reader->Release();
    return true;
}

bool ArchiveFileSystem::UnmountArchive(ArchiveStorageReader* reader)
{
    AutoLock lock(m_Lock);
    RemoveStorage(reader);
    // Also true for a reader that was not mounted, for which RemoveStorage does nothing.
    return true;
}

bool ArchiveFileSystem::UnmountArchiveFromMemory(const void* block)
{
    AutoLock lock(m_Lock);
    const auto found = m_ArchivesFromMemory.find(block);
    if (found == m_ArchivesFromMemory.end())
        return false;
    const uint32_t number = found->second.first;
    ArchiveStorageReader* reader = found->second.second;
    RemoveStorage(reader);
    // Released before its backing file is deleted; the number kept in the map gives that file's
    // name back.
    reader->Release();
    if (m_MemoryFileSystem != nullptr)
        m_MemoryFileSystem->Delete(Format("memarchive%u", number).c_str(), false);
    m_ArchivesFromMemory.erase(found);
    return true;
}

bool ArchiveFileSystem::HasMountedArchives()
{
    AutoLock lock(m_Lock);
    return !m_Readers.empty();
}

const char* ArchiveFileSystem::GetLocalPath(const char* path) const
{
    // With mount point "arc:", "arc:/a/b", "/a/b" and "a/b" all become "a/b". The result points
    // into the argument, which must not be null.
    if (BeginsWith(path, m_MountPoint))
        path += m_MountPoint.size();
    if (*path == '/')
        ++path;
    return path;
}

ArchiveFileSystem::ArchiveItem ArchiveFileSystem::FindItemByPath(const char* path) const
{
    if (path == nullptr)
        return ArchiveItem();
    // The match is exact; a trailing slash is not removed here, unlike in Enumerate.
    const auto found = m_Items.find(GetLocalPath(path));
    return found != m_Items.end() ? found->second : ArchiveItem();
}

intptr_t ArchiveFileSystem::Open(const char* path, FilePermission permission)
{
    if (permission != kReadPermission)
        return -1;
    AutoLock lock(m_Lock);
    const ArchiveItem item = FindItemByPath(path);
    if (item.reader == nullptr)
        return -1;
    // Created under the lock, so the archive cannot be unmounted between the lookup and the
    // opening. The handle is this object's address, and Close deletes it.
    ArchiveReadFile* file = TAVLO_NEW(ArchiveReadFile, kMemFile)(item.reader, item.node);
    if (!file->IsOpen())
    {
        TAVLO_DELETE(file, kMemFile);
        // The error is set only for an entry that was found but could not be opened, not for a
        // missing path or a refused permission.
        FileSystem::SetLastError(EIO);
        return -1;
    }
    return reinterpret_cast<intptr_t>(file);
}

bool ArchiveFileSystem::Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read)
{
    read = 0;
    ArchiveReadFile* file = FileOf(handle);
    if (file == nullptr)
        return false;
    uint64_t got = 0;
    const bool ok = file->Read(position, size, buffer, &got);
    // The count is passed on even when the read fails; it was zeroed first so that a bad handle
    // reports 0.
    read = size_t(got);
    return ok;
}

uint64_t ArchiveFileSystem::FileSize(intptr_t handle)
{
    ArchiveReadFile* file = FileOf(handle);
    return file ? file->Size() : 0;
}

bool ArchiveFileSystem::Close(intptr_t handle)
{
    ArchiveReadFile* file = FileOf(handle);
    if (file == nullptr)
        return false;
    TAVLO_DELETE(file, kMemFile);
    return true;
}

bool ArchiveFileSystem::CanHandle(const char* path) const
{
    // Accepts the mount point anywhere in the path, while IsAbsoluteFilePath wants it at the
    // start.
    return path != nullptr && strstr(path, m_MountPoint.c_str()) != nullptr;
}

bool ArchiveFileSystem::IsAbsoluteFilePath(const char* path) const
{
    return path != nullptr && BeginsWith(path, m_MountPoint);
}

bool ArchiveFileSystem::Exists(const char* path)
{
    AutoLock lock(m_Lock);
    return FindItemByPath(path).node != nullptr;
}

bool ArchiveFileSystem::IsDir(const char* path)
{
    AutoLock lock(m_Lock);
    const ArchiveItem item = FindItemByPath(path);
    // A directory is known only if an archive lists it as a node; it is not inferred from the
    // paths of files beneath it.
    return item.node != nullptr && (item.node->flags & ArchiveStorageHeader::kNodeDirectory) != 0;
}

uint64_t ArchiveFileSystem::Size(const char* path)
{
    AutoLock lock(m_Lock);
    const ArchiveItem item = FindItemByPath(path);
    return item.node != nullptr ? item.node->size : 0;
}

int ArchiveFileSystem::Rename(const char*, const char*)
{
    return EROFS;
}

std::string ArchiveFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_MountPoint, path ? path : "");
}

bool ArchiveFileSystem::Parent(const char* path, std::string& parent)
{
    // The parent is written whatever the result, which only tells whether it is itself an entry.
    parent = DeleteLastPathNameComponent(path ? path : "");
    AutoLock lock(m_Lock);
    return FindItemByPath(parent.c_str()).node != nullptr;
}

bool ArchiveFileSystem::Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive,
                                  FileEnumerationFlag flags)
{
    if (path == nullptr)
        return false;
    // Remembered so that results come back in the form the caller used, with or without the mount
    // point.
    const bool absolute = IsAbsoluteFilePath(path);
    const char* local = path;
    if (absolute)
        local += m_MountPoint.size();
    if (*local == '/')
        ++local;
    std::string directory = local;
    if (!directory.empty() && directory.back() == '/')
        directory.pop_back();

    AutoLock lock(m_Lock);
    auto it = m_Items.begin();
    size_t childStart = 0;
    if (!directory.empty())
    {
        // The directory needs an entry of its own, or the call fails. The walk starts just after
        // it, so it is not listed itself.
        it = m_Items.find(directory);
        if (it == m_Items.end())
            return false;
        ++it;
        childStart = directory.size() + 1;
    }
    for (; it != m_Items.end(); ++it)
    {
        const std::string& key = it->first;
        // Keys are sorted, so the first one without the prefix ends the walk. For the root the
        // prefix is empty and nothing stops it early.
        if (key.compare(0, directory.size(), directory) != 0)
            break;
        // "dir-x" and "dir.txt" sort among the children of "dir" but are not in it.
        if (!directory.empty() && (key.size() <= directory.size() || key[directory.size()] != '/'))
            continue;
        // For "a/b" childStart is 4: "a/b/c.txt" has no slash from there and is kept,
        // "a/b/c/d.txt" has one and is listed only when recursive.
        if (!recursive && key.find('/', childStart) != std::string::npos)
            continue;
        FileEntryInfo info;
        info.path = absolute ? m_MountPoint + "/" + key : key;
        if (info.path.size() > kMaxFileSystemPathLength)
            info.path.resize(kMaxFileSystemPathLength);
        info.isDirectory = (it->second.node->flags & ArchiveStorageHeader::kNodeDirectory) != 0;
        info.size = it->second.node->size;
        // Each entry is judged alone: a skipped folder's contents are still listed in a recursive
        // walk.
        if (flags != 0 && IsFilteredOut(info, flags))
            continue;
        // Appends to whatever the caller already has in out. A directory with no matches still
        // returns true.
        out.push_back(std::move(info));
    }
    return true;
}

/*
 * Maps lower-case relative paths to nodes, where a node without a store is a folder and one with a
 * store is a file. Path calls reduce their argument to a key, take the table lock and look the
 * node up. Open turns a node into a handle; reads and writes then go through that handle with no
 * table lookup until Close gives it back. Copy marks both nodes as shared, and a later open for
 * writing clones the store first. Locked views sit in a second list under a second lock. Some
 * methods call others while holding the table lock, so it must be recursive.
 */
#include "Runtime/Persistence/FileSystem/MemoryFileSystem.h"

#include <cerrno>
#include <cstring>

#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/MemoryFile.h"

namespace
{
// An open file and the node it was opened on. The node outlives the handle even when its path is
// deleted or moved meanwhile, so the close is counted on the file it belongs to.
struct OpenMemoryFile
{
    OpenMemoryFile(MemoryFileData* data, FilePermission permission, MemoryFileSystem::Node* openedNode)
        : file(kMemFile, data, permission), node(openedNode)
    {
    }
    MemoryFile file;
    MemoryFileSystem::Node* node;
};

OpenMemoryFile* FromHandle(intptr_t handle)
{
    // Only -1 (Open's failure value) and 0 are filtered out; any other value is cast unchecked, so
    // it must come from Open and not have been closed yet.
    return handle != -1 && handle != 0 ? reinterpret_cast<OpenMemoryFile*>(handle) : nullptr;
}

std::string ToLowerAscii(std::string text)
{
    for (char& c : text)
        c = ToLower(c);
    return text;
}

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    // compare clamps the range to the text's length, so a text shorter than the prefix is simply
    // unequal. An empty prefix matches everything, which Enumerate relies on when it lists the
    // root.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The enumeration filter shared with the archive file systems; hidden variants never apply.
bool Filtered(const FileEntryInfo& info, uint32_t flags)
{
    if ((flags & kFileEnumerationSkipFolders) != 0 && info.isDirectory)
        return true;
    if ((flags & kFileEnumerationSkipFiles) != 0 && !info.isDirectory)
        return true;
    const size_t slash = info.path.rfind('/');
    // The name tests look at the last path component alone: "a/.cache/x" is not skipped for its
    // ".cache" folder, but the entry "a/.cache" is.
    const std::string name = slash == std::string::npos ? info.path : info.path.substr(slash + 1);
    if ((flags & kFileEnumerationSkipSystem) != 0 &&
        ((!name.empty() && (name[0] == '.' || name.back() == '~')) || StrICmp(name.c_str(), "cvs") == 0))
        return true;
    return (flags & kFileEnumerationSkipTemporary) != 0 && !info.isDirectory &&
           EndsWithCaseInsensitive(name.c_str(), name.size(), ".tmp", 4);
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Root(root != nullptr ? root : "")
{
    // Paths are joined as root + "/" + relative, so the root is kept without its slash: "mem:/"
    // becomes "mem:".
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    // The root folder is the entry with the empty key. It sorts before every other key, and Delete
    // and Rename refuse an empty key, so it stays first in the table for good.
    m_Nodes[""] = TAVLO_NEW(Node, kMemFile);
}

// Close still touches the node and the table lock, so handles must be closed before the file
// system is destroyed.
MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& entry : m_Nodes)
    {
        if (entry.second->data != nullptr)
            entry.second->data->Release();
        TAVLO_DELETE(entry.second, kMemFile);
    }
}

std::string MemoryFileSystem::GetRelativeCaseInsensitivePath(const char* path, std::string* relative) const
{
    // Once the root is gone, "Data/Bin/" gives the relative text "Data/Bin" and the key
    // "data/bin". Only one trailing slash is dropped, so "a//" and "a" remain different keys.
    std::string text = SkipPathPrefix(path, m_Root.c_str(), m_Root.size(), false);
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    if (relative)
        *relative = text;
    return ToLowerAscii(text);
}

MemoryFileSystem::Node* MemoryFileSystem::FindNode(const char* path)
{
    auto it = m_Nodes.find(GetRelativeCaseInsensitivePath(path));
    return it != m_Nodes.end() ? it->second : nullptr;
}

MemoryFileSystem::Node* MemoryFileSystem::FindNodeOrCreate(const char* path, bool noData)
{
    std::string relative;
    const std::string key = GetRelativeCaseInsensitivePath(path, &relative);
    // operator[] inserts a null entry for a new key, and the reference lets the code below fill
    // that entry in place. The noData argument matters only then: an existing node comes back as
    // it is, so a caller that wants a file may still receive a folder.
    Node*& node = m_Nodes[key];
    if (node == nullptr)
    {
        node = TAVLO_NEW(Node, kMemFile);
        if (!noData)
            node->data = TAVLO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
        if (relative != key)
            node->name = relative;
    }
    return node;
}

void MemoryFileSystem::DestroyNode(std::map<std::string, Node*>::iterator it)
{
    Node* node = it->second;
    if (node->data != nullptr)
        node->data->Release();
    // An open handle may keep this node alive after it leaves the table, so the pointer to the
    // released store must not stay behind.
    node->data = nullptr;
    m_Nodes.erase(it);
    // Handles still open on it free it at their last close.
    if (node->openFiles == 0)
        TAVLO_DELETE(node, kMemFile);
    else
        node->detached = true;
}

bool MemoryFileSystem::CreateFileFromData(const char* path, void* block, uint64_t size, bool takeOwnership)
{
    AutoLock lock(m_Lock);
    // The node is made without a store because one is attached just below; a default store would
    // be discarded at once.
    Node* node = FindNodeOrCreate(path, true);
    if (node->data != nullptr)
        node->data->Release();
    // A borrowed block must outlive every user of this store, including other paths that Copy has
    // made share it.
    node->data = TAVLO_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, block, size, takeOwnership);
    return true;
}

bool MemoryFileSystem::LockFileData(const char* path, void** data, uint64_t* size)
{
    // The table lock is never held while a store's lock is taken or held: a locked view is
    // recorded apart, so UnlockFileData needs no table lock while the store is locked.
    const std::string key = GetRelativeCaseInsensitivePath(path);
    MemoryFileData* store = nullptr;
    {
        AutoLock lock(m_Lock);
        Node* node = FindNode(path);
        if (node == nullptr || node->data == nullptr)
            return false;
        store = node->data;
        // The extra reference is taken under the table lock. Without it, a Delete on another
        // thread could free the store between the lookup and the Lock call.
        store->Retain();
    }
    if (!store->Lock(data))
    {
        store->Release();
        return false;
    }
    // The size is read while the view is locked, so it matches the view. Size takes the store's
    // lock again on this thread, which therefore has to be recursive too.
    if (size)
        *size = store->Size();
    AutoLock lock(m_ViewLock);
    m_LockedViews.push_back({key, *data, store});
    return true;
}

bool MemoryFileSystem::UnlockFileData(const char* path, void* data)
{
    // The key recorded at lock time is what counts: after a Rename the caller still passes the old
    // path.
    const std::string key = GetRelativeCaseInsensitivePath(path);
    MemoryFileData* store = nullptr;
    {
        AutoLock lock(m_ViewLock);
        for (size_t i = 0; i < m_LockedViews.size(); ++i)
        {
            if (m_LockedViews[i].key == key && m_LockedViews[i].view == data)
            {
                store = m_LockedViews[i].data;
                // One call removes one record, so a path locked twice needs two unlocks even if
                // both views have the same address.
                m_LockedViews.erase(m_LockedViews.begin() + ptrdiff_t(i));
                break;
            }
        }
    }
    if (store == nullptr)
        return false;
    // Unlock comes before Release, since this may be the last reference and the store's lock lives
    // inside the store.
    store->Unlock(data);
    store->Release();
    return true;
}

uint32_t MemoryFileSystem::GetFileRefCount(const char* path)
{
    AutoLock lock(m_Lock);
    Node* node = FindNode(path);
    return node != nullptr && node->data != nullptr ? node->data->GetRefCount() : 0;
}

bool MemoryFileSystem::IsEmpty()
{
    AutoLock lock(m_Lock);
    // The root entry is always present, so a count of 1 means there are no files or folders.
    return m_Nodes.size() == 1;
}

std::string MemoryFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(m_Root, path);
}

bool MemoryFileSystem::Parent(const char* path, std::string& parent)
{
    // The parent text is filled in even when the result is false.
    parent = DeleteLastPathNameComponent(path);
    AutoLock lock(m_Lock);
    return FindNode(parent.c_str()) != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Open files

intptr_t MemoryFileSystem::Open(const char* path, FilePermission permission)
{
    // The unsigned cast turns negative values into large ones, so a single comparison rejects both
    // ends of the range.
    if (uint32_t(permission) > kAppendPermission)
        return -1;
    OpenMemoryFile* open = nullptr;
    {
        AutoLock lock(m_Lock);
        if (permission == kReadPermission)
        {
            Node* node = FindNode(path);
            // Existing readers do not block another reader, but a writer does. A folder gets past
            // this test with no store, and the IsOpen check at the end decides its outcome.
            if (node == nullptr || (node->data != nullptr && node->lockMode == kWriteLocked))
                return -1;
            node->lockMode = kReadLocked;
            ++node->openFiles;
            open = TAVLO_NEW(OpenMemoryFile, kMemFile)(node->data, kReadPermission, node);
        }
        else
        {
            // Opening for writing creates a missing file, and no parent folder is required. An
            // existing folder comes back without a store and is refused on the next line.
            Node* node = FindNodeOrCreate(path, false);
            if (node->data == nullptr || node->lockMode == kWriteLocked)
                return -1;
            if (node->shared)
            {
                // The clone is made before the old reference is dropped, so a failed clone leaves
                // the node on its shared store. Only this node's flag is cleared; the other side
                // stays marked and clones at its own next open for writing.
                MemoryFileData* copy = node->data->Clone();
                if (copy == nullptr)
                    return -1;
                node->data->Release();
                node->data = copy;
                node->shared = false;
            }
            node->lockMode = kWriteLocked;
            ++node->openFiles;
            open = TAVLO_NEW(OpenMemoryFile, kMemFile)(node->data, permission, node);
            // Plain write mode empties the file, append mode moves to its end, and other writing
            // modes keep contents and position. A failed seek closes the file so that the common
            // check below reports it.
            if (permission == kWritePermission)
                open->file.SetLength(0);
            else if (permission == kAppendPermission && !open->file.Seek(0, kFileOriginEnd))
                open->file.Close();
        }
    }
    if (!open->file.IsOpen())
    {
        // The node was already counted as open, so the failure goes through Close, which gives
        // back that count and frees the handle. Close takes the table lock itself.
        Close(reinterpret_cast<intptr_t>(open));
        return -1;
    }
    return reinterpret_cast<intptr_t>(open);
}

bool MemoryFileSystem::Read(intptr_t handle, uint64_t position, void* buffer, size_t size, size_t& read)
{
    read = 0;
    OpenMemoryFile* open = FromHandle(handle);
    uint64_t done = 0;
    const bool ok = open != nullptr && open->file.Read(position, size, buffer, &done);
    read = size_t(done);
    return ok;
}

bool MemoryFileSystem::Write(intptr_t handle, uint64_t position, const void* buffer, size_t size, size_t& written)
{
    written = 0;
    OpenMemoryFile* open = FromHandle(handle);
    if (open == nullptr)
        return false;
    // Accessors pass their own position; in append mode every write goes to the end.
    if (open->file.GetPermission() == kAppendPermission)
        position = open->file.Size();
    uint64_t done = 0;
    const bool ok = open->file.Write(position, size, buffer, &done);
    written = size_t(done);
    return ok;
}

bool MemoryFileSystem::SetLength(intptr_t handle, uint64_t length)
{
    OpenMemoryFile* open = FromHandle(handle);
    return open != nullptr && open->file.SetLength(length);
}

uint64_t MemoryFileSystem::FileSize(intptr_t handle)
{
    OpenMemoryFile* open = FromHandle(handle);
    return open != nullptr ? open->file.Size() : 0;
}

bool MemoryFileSystem::Seek(intptr_t handle, uint64_t position, int64_t offset, FileOrigin origin, uint64_t& target)
{
    OpenMemoryFile* open = FromHandle(handle);
    if (open == nullptr)
        return false;
    // The caller keeps the position, so a relative seek first moves the file there: position 10
    // with offset -4 gives target 6. For the other origins the position is ignored. The target is
    // set only on success.
    if (origin == kFileOriginCurrent && !open->file.Seek(int64_t(position), kFileOriginBegin))
        return false;
    if (!open->file.Seek(offset, origin))
        return false;
    target = open->file.Position();
    return true;
}

bool MemoryFileSystem::Close(intptr_t handle)
{
    OpenMemoryFile* open = FromHandle(handle);
    if (open == nullptr)
        return true;
    // The node pointer is saved first because the handle that holds it is deleted on the next
    // line.
    Node* node = open->node;
    TAVLO_DELETE(open, kMemFile);
    AutoLock lock(m_Lock);
    // Open files are counted per node: a store shared by a copy holds more references than
    // there are open files, so its reference count cannot tell when the last file closed.
    if (node->openFiles > 0 && --node->openFiles == 0)
    {
        // With two readers open, the first close takes the count from 2 to 1 and leaves the mode
        // alone; only the last one resets it. A detached node is no longer in the table, so this
        // is also where it is freed.
        node->lockMode = kUnlocked;
        if (node->detached)
            TAVLO_DELETE(node, kMemFile);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Entries

bool MemoryFileSystem::CanHandle(const char* path) const
{
    // The root may stand anywhere in the path here, while IsAbsoluteFilePath wants it at the
    // start: with root "mem:", "x/mem:/a" passes only this test. An empty root matches every path
    // in both.
    return strstr(path, m_Root.c_str()) != nullptr;
}

bool MemoryFileSystem::IsAbsoluteFilePath(const char* path) const
{
    return strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool MemoryFileSystem::Exists(const char* path)
{
    AutoLock lock(m_Lock);
    return FindNode(path) != nullptr;
}

bool MemoryFileSystem::IsDir(const char* path)
{
    AutoLock lock(m_Lock);
    const Node* node = FindNode(path);
    return node != nullptr && node->data == nullptr;
}

bool MemoryFileSystem::IsHidden(const char* path)
{
    AutoLock lock(m_Lock);
    const Node* node = FindNode(path);
    return node != nullptr && (node->flags & kHiddenFlag) != 0;
}

bool MemoryFileSystem::IsLocked(const char* path)
{
    AutoLock lock(m_Lock);
    const Node* node = FindNode(path);
    // Only a writer counts as a lock; a file open for reading reports false.
    return node != nullptr && node->data != nullptr && node->lockMode == kWriteLocked;
}

bool MemoryFileSystem::Touch(const char*)
{
    AutoLock lock(m_Lock);
    return false;
}

bool MemoryFileSystem::Lock(const char*, intptr_t, FileLockMode)
{
    AutoLock lock(m_Lock);
    return false;
}

bool MemoryFileSystem::SetFlags(const char* path, uint32_t mask, uint32_t values)
{
    AutoLock lock(m_Lock);
    Node* node = FindNode(path);
    if (node == nullptr)
        return false;
    // Bits in the mask are cleared before the values are added: flags 6 with mask 4 and values 0
    // become 2.
    node->flags = (node->flags & ~mask) | values;
    return true;
}

uint64_t MemoryFileSystem::Size(const char* path)
{
    AutoLock lock(m_Lock);
    const Node* node = FindNode(path);
    // Folders and missing paths give 0, the same as an empty file, so use Exists or IsDir to tell
    // them apart.
    return node != nullptr && node->data != nullptr ? node->data->Size() : 0;
}

DateTime MemoryFileSystem::LastModified(const char* path)
{
    AutoLock lock(m_Lock);
    const Node* node = FindNode(path);
    return node != nullptr ? node->lastModified : DateTime();
}

bool MemoryFileSystem::CreateAsFile(const char* path)
{
    AutoLock lock(m_Lock);
    // The test and the creation share one lock, so of two threads creating the same path only one
    // gets true. A folder of that name also makes this fail.
    if (FindNode(path) != nullptr)
        return false;
    FindNodeOrCreate(path, false);
    return true;
}

bool MemoryFileSystem::CreateAsDir(const char* path)
{
    const std::string standardized = StandardizePathName(path);
    AutoLock lock(m_Lock);
    if (FindNode(standardized.c_str()) != nullptr)
        return false;
    FindNodeOrCreate(standardized.c_str(), true);
    return true;
}

bool MemoryFileSystem::Delete(const char* path, bool recursive)
{
    const std::string key = GetRelativeCaseInsensitivePath(path);
    if (key.empty())
        return false;
    AutoLock lock(m_Lock);
    auto it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->data == nullptr)
    {
        // The search starts at the key plus "/" because names such as "a-b" sort between "a" and
        // "a/"; walking on from "a" would meet them before the children.
        const std::string below = key + "/";
        auto child = m_Nodes.lower_bound(below);
        if (!recursive && child != m_Nodes.end() && BeginsWith(child->first, below))
            return false;
        while (child != m_Nodes.end() && BeginsWith(child->first, below))
        {
            // Erasing a map entry invalidates only its own iterator, so the next one is fetched
            // before the node goes.
            auto next = std::next(child);
            DestroyNode(child);
            child = next;
        }
    }
    DestroyNode(m_Nodes.find(key));
    return true;
}

bool MemoryFileSystem::Copy(const char* from, const char* to)
{
    AutoLock lock(m_Lock);
    Node* source = FindNode(from);
    // A writer could change the store after it became shared, so a source open for writing is
    // refused.
    if (source == nullptr || source->data == nullptr || source->lockMode == kWriteLocked)
        return false;
    Node* destination = FindNodeOrCreate(to, true);
    // Copying a file onto itself must stop here, before the release below could drop the only
    // reference to its store.
    if (destination == source)
        return true;
    if (destination->data != nullptr)
        destination->data->Release();
    // If the destination already shared this store, the count goes 2, 1, 2: the source's own
    // reference keeps it alive in between.
    destination->data = source->data;
    destination->data->Retain();
    // Both sides clone before their next write, so neither changes the other.
    destination->shared = true;
    source->shared = true;
    return true;
}

int MemoryFileSystem::Rename(const char* from, const char* to)
{
    const std::string sourceKey = GetRelativeCaseInsensitivePath(from);
    if (sourceKey.empty())
        return EINVAL;
    AutoLock lock(m_Lock);
    // IsDir, FindNode and Enumerate run under the lock already held here. The checks come before
    // the move loop, so a refusal leaves the table unchanged.
    if (IsDir(to))
        return EEXIST;
    auto sourceIt = m_Nodes.find(sourceKey);
    if (sourceIt == m_Nodes.end())
        return ENOENT;
    Node* source = sourceIt->second;
    const Node* existing = FindNode(to);
    // Keys ignore case, so renaming the file "a.txt" to "A.txt" finds the same node and returns
    // EBUSY.
    if (existing == source || (existing != nullptr && existing->data != nullptr && existing->lockMode == kWriteLocked))
        return EBUSY;

    const std::string sourceText = source->name.empty() ? sourceKey : source->name;
    // Slot 0 is the source itself and Enumerate appends what lies below it, so a folder is moved
    // before its contents.
    std::vector<FileEntryInfo> moves(1);
    moves[0].path = sourceKey;
    if (source->data == nullptr)
    {
        Enumerate(sourceText.c_str(), moves, true, kFileEnumerationAll);
        for (size_t i = 1; i < moves.size(); ++i)
        {
            const Node* node = FindNode(moves[i].path.c_str());
            if (node != nullptr && node->data != nullptr && node->lockMode == kWriteLocked)
                return EBUSY;
        }
    }
    for (const FileEntryInfo& move : moves)
    {
        auto oldIt = m_Nodes.find(ToLowerAscii(move.path));
        if (oldIt == m_Nodes.end())
            continue;
        const std::string newPath = ReplaceDirectoryInPath(move.path, sourceText, to);
        Node* target = FindNode(newPath.c_str());
        if (target != nullptr)
        {
            // An overwritten file keeps its node, so handles opened on it still point at a live
            // node; only its store is given up.
            if (target->data != nullptr)
                target->data->Release();
            target->data = nullptr;
            target->shared = false;
        }
        else
        {
            target = FindNodeOrCreate(newPath.c_str(), true);
        }
        Node* old = oldIt->second;
        target->data = old->data;
        target->lastModified = old->lastModified;
        target->flags = old->flags;
        target->shared = old->shared;
        // The store's reference passes to the target without a Retain. The old pointer must be
        // null before DestroyNode, which would otherwise release a reference the target now owns.
        // Open counts and lock mode stay with the old node, which lives on detached until its
        // handles close.
        old->data = nullptr;
        DestroyNode(oldIt);
    }
    return 0;
}

bool MemoryFileSystem::Enumerate(const char* path, std::vector<FileEntryInfo>& out, bool recursive,
                                 FileEnumerationFlag flags)
{
    const bool absolute = IsAbsoluteFilePath(path);
    const std::string key = GetRelativeCaseInsensitivePath(path);
    AutoLock lock(m_Lock);
    std::map<std::string, Node*>::iterator it;
    std::string below;
    if (key.empty())
    {
        // Skips the root's own entry, which is the first in the map; the prefix stays empty, so
        // every other entry matches.
        it = std::next(m_Nodes.begin());
    }
    else
    {
        if (m_Nodes.find(key) == m_Nodes.end())
            return false;
        // The "/" keeps siblings out: listing "a" must not return "ab". A file's path is accepted
        // too and normally adds nothing.
        below = key + "/";
        it = m_Nodes.lower_bound(below);
    }
    for (; it != m_Nodes.end() && BeginsWith(it->first, below); ++it)
    {
        // A further "/" after the prefix marks a deeper level: below "a/", "a/b" is listed and
        // "a/b/c" is skipped unless the listing is recursive.
        if (!recursive && it->first.find('/', below.size()) != std::string::npos)
            continue;
        const Node& node = *it->second;
        FileEntryInfo info;
        info.path = node.name.empty() ? it->first : node.name;
        // Results take the form of the request: a path that began with the root gets the root back
        // in front of each entry.
        if (absolute)
            info.path = m_Root + "/" + info.path;
        if (info.path.size() > kMaxFileSystemPathLength)
            info.path.resize(kMaxFileSystemPathLength);
        info.isDirectory = node.data == nullptr;
        info.size = node.data != nullptr ? node.data->Size() : 0;
        info.lastModified = node.lastModified;
        if (flags != 0 && Filtered(info, flags))
            continue;
        // Entries are added to what the caller already has in the vector; Rename depends on its
        // first slot surviving.
        out.push_back(std::move(info));
    }
    return true;
}

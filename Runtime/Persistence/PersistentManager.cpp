// The persistent manager's file side: creation, the name spaces of the files, opening, external
// references, the translations between local references and instance identifiers, unloading.
#include "Runtime/Persistence/PersistentManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/AsyncReadManager.h"
#include "Runtime/Persistence/FileIdentifier.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/PersistentManagerActivationQueue.h"
#include "Runtime/Persistence/Remapper.h"
#include "Runtime/Persistence/ResourceImage.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"

namespace
{
const size_t kCacheBlockSize = 7168;

// Set in the constructor and cleared in the destructor, so any PersistentManager that is created
// becomes the global one.
std::atomic<PersistentManager*> gPersistentManager{nullptr};
PersistentManager::InOrderDeleteCallback s_InOrderDeleteCallback = nullptr;

// The standard converters are in place from start-up (after the converter table itself, order 0)
// so that no file is read without them, whether or not the manager exists yet.
void InitializePersistentManagerConverters(void*)
{
    InitializeStdConverters<SafeBinaryRead>();
}
void CleanupPersistentManagerConverters(void*)
{
    // A manager that a program cleaning up only the runtime left behind goes first: it lives in the
    // memory manager that the clean-up ends, and a runtime started again would otherwise find the
    // files and path remaps of the run before.
    CleanupPersistentManager();
    CleanupStdConverters();
}
RegisterRuntimeInitializeAndCleanup s_PersistentManagerConverters(InitializePersistentManagerConverters,
                                                                  CleanupPersistentManagerConverters, 1);

bool StartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// Files that came from outside the data folder (downloads, memory) may name in their reference
// list only places inside the archives or relative paths that stay below the current folder.
bool IsUntrustedLocation(const std::string& path, const std::string& location)
{
    // Both names are checked because a remap can send an ordinary path into an archive or to
    // memory.
    return StartsWith(path, "archive:/") || StartsWith(path, "mem:") || StartsWith(location, "archive:/") ||
           StartsWith(location, "mem:");
}

bool IsRelativeWithoutParent(const std::string& path)
{
    // These forms lead away from the current folder: absolute paths, the home folder, and prefixes
    // such as mem: or a drive letter. An empty path is refused too.
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path[0] == '~' || path.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // Walks the parts between separators and refuses one that is exactly two dots, so a/../b fails
    // while a..b passes. The <= lets an empty last part be looked at: for a/ the start reaches 2,
    // the size, which compare still accepts as a position.
    while (start <= path.size())
    {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool IsBuiltinResourcesPath(const std::string& path)
{
    return StrICmp(path, "library/tavlo default resources") == 0 ||
           StrICmp(path, "library/tavlo editor resources") == 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Small tables

const int* FileIndexMap::Find(int key) const
{
    // The pairs are kept sorted by key, so a binary search finds the first key not below the
    // wanted one. That key still has to be compared, since a missing key lands on its successor:
    // with keys 2 and 5, looking for 3 lands on 5 and gives null.
    const auto found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                                        [](const std::pair<int, int>& pair, int k) { return pair.first < k; });
    return found != m_Pairs.end() && found->first == key ? &found->second : nullptr;
}

void FileIndexMap::Set(int key, int value)
{
    const auto found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
                                        [](const std::pair<int, int>& pair, int k) { return pair.first < k; });
    // Inserting at the found place keeps the sort order that Find relies on; an existing key only
    // gets the new value.
    if (found != m_Pairs.end() && found->first == key)
        found->second = value;
    else
        m_Pairs.insert(found, std::make_pair(key, value));
}

bool StreamNameSpace::IsDestroyed(long long localIdentifier) const
{
    // The list is created when the first object is destroyed, so null means that none is marked.
    return destroyedObjects != nullptr &&
           std::find(destroyedObjects->begin(), destroyedObjects->end(), localIdentifier) != destroyedObjects->end();
}

// ---------------------------------------------------------------------------------------------------
// Creation

PersistentManager::PersistentManager(int unused, int cacheBlockCount)
    : m_Streams(kMemDynamicArray), m_Remapper(TAVLO_NEW(Remapper, kMemSerialization)()),
      m_CacheBlockCount(cacheBlockCount), m_ActiveNameSpace{-1, -1}, m_Unused(unused),
      m_ActivationQueue(TAVLO_NEW(ActivationQueue, kMemSerialization)())
{
    gPersistentManager.store(this, std::memory_order_release);
    InitializeStdConverters<SafeBinaryRead>();
}

PersistentManager::~PersistentManager()
{
    {
        AutoLock lock(m_Mutex);
        for (StreamNameSpace& nameSpace : m_Streams)
        {
            if (nameSpace.destroyedObjects != nullptr)
                TAVLO_DELETE(nameSpace.destroyedObjects, kMemDynamicArray);
            nameSpace.destroyedObjects = nullptr;
            if (nameSpace.stream != nullptr)
                nameSpace.stream->Release();
            nameSpace.stream = nullptr;
        }
        TAVLO_DELETE(m_Remapper, kMemSerialization);
        m_Remapper = nullptr;
    }
    CleanupStdConverters();
    // Records never integrated (a load aborted before they were read) own their objects.
    for (auto& entry : m_ActivationQueue->map)
    {
        if (entry.second.object != nullptr)
            delete_object_internal(entry.second.object);
    }
    TAVLO_DELETE(m_ActivationQueue, kMemSerialization);
    // The global pointer is cleared only if it still names this manager; one created later stays
    // in place. The copy is needed because a failed exchange writes the current value into its
    // first argument.
    PersistentManager* self = this;
    gPersistentManager.compare_exchange_strong(self, nullptr);
}

void InitPathNamePersistentManager()
{
    // The pointer is not kept here because the constructor stores it in gPersistentManager.
    TAVLO_NEW(PathNamePersistentManager, kMemManager)(0, 2);
}

void CleanupPersistentManager()
{
    // With no manager left, the delete is skipped and only the async read manager is cleaned up.
    if (PersistentManager* manager = gPersistentManager.load(std::memory_order_acquire))
        TAVLO_DELETE(manager, kMemManager);
    gPersistentManager.store(nullptr, std::memory_order_release);
    CleanupAsyncReadManager();
}

PersistentManager* GetPersistentManagerPtr()
{
    return gPersistentManager.load(std::memory_order_acquire);
}

PersistentManager& GetPersistentManager()
{
    PersistentManager* manager = gPersistentManager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        // Programs that run without the player's start-up (tools, tests) get one on first use.
        static Mutex s_CreationMutex;
        AutoLock lock(s_CreationMutex);
        // Checked again under the lock: another thread may have created the manager between the
        // first check and the lock, and a second one would replace it.
        manager = gPersistentManager.load(std::memory_order_acquire);
        if (manager == nullptr)
        {
            InitPathNamePersistentManager();
            manager = gPersistentManager.load(std::memory_order_acquire);
        }
    }
    return *manager;
}

void PersistentManager::RegisterInOrderDeleteCallback(InOrderDeleteCallback callback)
{
    s_InOrderDeleteCallback = callback;
}

// ---------------------------------------------------------------------------------------------------
// Name spaces and opening

void PersistentManager::AddStream()
{
    // The three tables share one index, the file index, so they grow together. Growing may move
    // the entries, so a StreamNameSpace reference must not be used after a path has been
    // registered.
    m_Streams.push_back(StreamNameSpace());
    m_GlobalToLocalNameSpace.emplace_back();
    m_LocalToGlobalNameSpace.emplace_back();
}

const std::string* PersistentManager::FindPathRemap(const std::string& path) const
{
    // m_PathRemaps is sorted without regard to letter case; this search and the one in
    // SetPathRemap have to use the same order.
    const auto found = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                                        [](const std::pair<std::string, std::string>& pair, const std::string& p)
                                        { return StrICmp(pair.first, p) < 0; });
    return found != m_PathRemaps.end() && StrICmp(found->first, path) == 0 ? &found->second : nullptr;
}

std::string PersistentManager::ResolveLocation(const std::string& path) const
{
    const std::string* remap = FindPathRemap(path);
    // A remap is used as it stands; only a path without one is made absolute.
    return remap != nullptr ? *remap : PathToAbsolutePath(path);
}

std::string PersistentManager::RemapToAbsolutePath(const std::string& path)
{
    AutoLock lock(m_Mutex);
    return ResolveLocation(path);
}

void PersistentManager::SetPathRemap(const std::string& path, const std::string& location)
{
    AutoLock lock(m_Mutex);
    const auto found = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                                        [](const std::pair<std::string, std::string>& pair, const std::string& p)
                                        { return StrICmp(pair.first, p) < 0; });
    const bool present = found != m_PathRemaps.end() && StrICmp(found->first, path) == 0;
    // An empty location removes the remap, and removing one that does not exist does nothing.
    if (location.empty())
    {
        if (present)
            m_PathRemaps.erase(found);
        return;
    }
    if (!present)
        m_PathRemaps.insert(found, std::make_pair(path, location));
}

StreamNameSpace& PersistentManager::GetStreamNameSpaceInternal(int index)
{
    // Identifiers can be made for any file index (SerializedObjectIdentifierToInstanceID): one that
    // names no registered path answers a closed name space. The main mutex serialises its use.
    if (index < 0 || size_t(index) >= m_Streams.size())
    {
        static StreamNameSpace s_Unregistered;
        // Reset on each call, so nothing a caller wrote into it last time is seen again.
        s_Unregistered = StreamNameSpace();
        return s_Unregistered;
    }
    StreamNameSpace& nameSpace = m_Streams[size_t(index)];
    // An open file is returned as it is. A file that failed to open is tried again on the next
    // call, because only success leaves stream set.
    if (nameSpace.stream != nullptr)
        return nameSpace;
    const std::string path = PathIDToPathNameInternal(index);
    if (path.empty())
        return nameSpace;
    // A remap set later lifts the refusal, since it names the place explicitly.
    if (nameSpace.openRefused && FindPathRemap(path) == nullptr)
        return nameSpace;
    const std::string location = ResolveLocation(path);
    // A file that does not exist leaves loadError as it was.
    if (!IsFileCreated(location))
        return nameSpace;

    const uint32_t flags = IsBuiltinResourcesPath(path) ? uint32_t(kTransferIsBuiltinResourcesFile) : 0u;
    SerializedFile* file = TAVLO_NEW(SerializedFile, kMemSerialization)();
    nameSpace.stream = file;

    // The streamed-data companion ("resS") is not attached: its readers name their byte ranges.
    ResourceImageGroup images;
    // Both companion images are optional and are looked for beside the resolved location, so a
    // remap moves them along with the file: a location of /d/level0 gives /d/level0.resG and
    // /d/level0.res.
    const std::string globalImage = location + ".resG";
    if (IsFileCreated(globalImage))
        images.resourceImages[kResourceImageGPU] = TAVLO_NEW(ResourceImage, kMemFile)(globalImage);
    const std::string mainImage = location + ".res";
    if (IsFileCreated(mainImage))
        images.resourceImages[kResourceImageMain] = TAVLO_NEW(ResourceImage, kMemFile)(mainImage);

    const int result =
        file->InitializeRead(location, images, kCacheBlockSize, size_t(m_CacheBlockCount), flags, 0, 0xFFFFFFFFu);
    CleanupResourceImageGroup(images); // whatever the file did not take
    // Kept for GetLoadErrorMessageFromPath, which reads it after the stream itself is gone.
    nameSpace.loadError = result;
    if (result != kSerializedFileRead)
    {
        file->Release();
        nameSpace.stream = nullptr;
        return nameSpace;
    }
    // Has to be set before PostLoadStreamNameSpace, which reads it to decide which references may
    // be opened.
    nameSpace.untrusted = IsUntrustedLocation(path, location);
    PostLoadStreamNameSpace(nameSpace, index);
    // Registering the file's references may have moved the name spaces.
    return m_Streams[size_t(index)];
}

StreamNameSpace* PersistentManager::GetStreamNameSpaceInternal(const std::string& path)
{
    // Registers an unknown path, so asking for a file also gives it an index.
    const int index = InsertPathNameInternal(path, true);
    return index == -1 ? nullptr : &GetStreamNameSpaceInternal(index);
}

SerializedFile* PersistentManager::GetSerializedFileInternal(int index)
{
    if (index == -1)
        return nullptr;
    return GetStreamNameSpaceInternal(index).stream;
}

SerializedFile* PersistentManager::GetSerializedFileInternal(const std::string& path)
{
    StreamNameSpace* nameSpace = GetStreamNameSpaceInternal(path);
    return nameSpace != nullptr ? nameSpace->stream : nullptr;
}

SerializedFile* PersistentManager::GetSerializedFileInternalIfObjectAvailable(int index, long long localIdentifier)
{
    if (index == -1)
        return nullptr;
    // Null covers three cases alike: the file does not open, it lacks the object, or the object is
    // marked as destroyed.
    StreamNameSpace& nameSpace = GetStreamNameSpaceInternal(index);
    if (nameSpace.stream == nullptr || !nameSpace.stream->IsAvailable(localIdentifier) ||
        nameSpace.IsDestroyed(localIdentifier))
        return nullptr;
    return nameSpace.stream;
}

SerializedFile* PersistentManager::FindAvailableStoredObject(int instanceID, SerializedObjectIdentifier& address)
{
    // Once the identifier is found, address stays filled in even if the object turns out to be
    // unavailable, so only the result tells whether it can be read.
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, address))
        return nullptr;
    return GetSerializedFileInternalIfObjectAvailable(address.serializedFileIndex, address.localIdentifierInFile);
}

void PersistentManager::PostLoadStreamNameSpace(StreamNameSpace& nameSpace, int index)
{
    // The file is taken by reference before the loop because it stays in place when nameSpace
    // moves: the name space holds only a pointer to it. The untrusted flag is copied because it
    // lives in the name space itself.
    SerializedFile& file = *nameSpace.stream;
    // A reload cannot lower the value; ResetHighestFileIDAtPath is what sets it back.
    nameSpace.highestID = std::max<long long>(nameSpace.highestID, file.GetHighestID());
    const bool untrusted = nameSpace.untrusted;
    // From here on nameSpace may have moved: registering a path appends name spaces.
    const std::deque<FileIdentifier>& externals = file.GetExternalRefs();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const std::string path(externals[i].pathName.c_str());
        int global;
        // A reference such as ../x or /etc/x without a remap is still registered, so that its
        // local index resolves, but a path new to the manager is marked as refused and does not
        // open.
        if (untrusted && !IsRelativeWithoutParent(path) && !StartsWith(path, "archive:/") &&
            FindPathRemap(path) == nullptr)
        {
            // A path that is already registered keeps its state: a file of the data folder may
            // have vouched for it, and a file from outside must not close it.
            global = InsertPathNameInternal(path, false);
            if (global == -1)
            {
                global = InsertPathNameInternal(path, true);
                m_Streams[size_t(global)].openRefused = true;
                ErrorString(Format("The serialized file '%s' references '%s', outside the places it may load "
                                   "from; that file is not opened.",
                                   PathIDToPathNameInternal(index).c_str(), path.c_str())
                                .c_str());
            }
        }
        else
        {
            global = InsertFileIdentifierInternal(externals[i], true);
            // A file of the data folder vouches for the path.
            if (!untrusted)
                m_Streams[size_t(global)].openRefused = false;
        }
        // Local index 0 is the file itself, so reference i gets i + 1. If references 0 and 2 name
        // the same file, local indices 1 and 3 both lead to it, while the way back gives 3, the
        // last one set.
        m_GlobalToLocalNameSpace[size_t(index)].Set(global, int(i) + 1);
        m_LocalToGlobalNameSpace[size_t(index)].Set(int(i) + 1, global);
    }
    // Done last so that a file which lists itself as a reference still maps back to 0.
    m_GlobalToLocalNameSpace[size_t(index)].Set(index, 0);
    m_LocalToGlobalNameSpace[size_t(index)].Set(0, index);
}

bool PersistentManager::LoadFileStream(const std::string& path, const std::string& location, uint32_t flags,
                                       uint32_t readOffset, uint32_t readEnd)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    // m_Streams is used directly because GetStreamNameSpaceInternal would try to open the path by
    // itself, at its own location.
    StreamNameSpace& nameSpace = m_Streams[size_t(index)];
    if (nameSpace.stream != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(location))
        return false;
    SerializedFile* file = TAVLO_NEW(SerializedFile, kMemSerialization)();
    ResourceImageGroup images;
    const int result =
        file->InitializeRead(location, images, kCacheBlockSize, size_t(m_CacheBlockCount), flags, readOffset, readEnd);
    nameSpace.loadError = result;
    if (result != kSerializedFileRead)
    {
        file->Release();
        return false;
    }
    // This flag marks streams loaded by this method: UnloadMemoryStreams picks them out by it, and
    // UnloadNonDirtyStreams passes over them.
    file->SetPersistentManagerFlag(true);
    nameSpace.stream = file;
    // Set whatever the path and location look like, so the references of such a file are
    // restricted.
    nameSpace.untrusted = true;
    PostLoadStreamNameSpace(nameSpace, index);
    // m_MemoryPathMutex is taken inside m_Mutex, here and in UnloadStream and UnloadMemoryStreams;
    // the reverse order could deadlock.
    AutoLock memoryLock(m_MemoryPathMutex);
    m_MemoryOrCachedPaths.insert(path);
    return true;
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    AutoLock lock(m_Mutex);
    // Looks without registering or opening, so a question about an unknown path leaves no trace.
    const int index = InsertPathNameInternal(path, false);
    return index != -1 && m_Streams[size_t(index)].stream != nullptr;
}

bool PersistentManager::HasMemoryOrCachedSerializedFile(const std::string& path)
{
    // Uses its own mutex, so the question does not wait for a file that is being opened under
    // m_Mutex.
    AutoLock lock(m_MemoryPathMutex);
    return m_MemoryOrCachedPaths.count(path) != 0;
}

std::string PersistentManager::GetLoadErrorMessageFromPath(const std::string& path)
{
    AutoLock lock(m_Mutex);
    // Tries to open the file first if it is closed, so the answer reflects a fresh attempt.
    StreamNameSpace* nameSpace = GetStreamNameSpaceInternal(path);
    const int error = nameSpace != nullptr ? nameSpace->loadError : kSerializedFileInvalid;
    if (error == kSerializedFileTooNew)
        return Format("Failed to load '%s' because its serialized file version is higher than what this version of "
                      "Tavlo supports.",
                      path.c_str());
    if (error == kSerializedFileInvalid)
        return Format("Unknown error occurred while loading '%s'.", path.c_str());
    // An empty string means that neither of these two errors was recorded.
    return std::string();
}

void PersistentManager::ResetHighestFileIDAtPath(const std::string& path)
{
    AutoLock lock(m_Mutex);
    m_Streams[size_t(InsertPathNameInternal(path, true))].highestID = 0;
}

// ---------------------------------------------------------------------------------------------------
// Unloading: the remapper is untouched, so the objects' identifiers stay valid.

void PersistentManager::ReleaseStream(StreamNameSpace& nameSpace, int index)
{
    // The caller makes sure that a stream is set. Both index tables belong to the open file and
    // are rebuilt by PostLoadStreamNameSpace when it opens again. destroyedObjects is left alone,
    // so objects destroyed before stay hidden after a reload unless the caller drops the list.
    nameSpace.stream->Release();
    nameSpace.stream = nullptr;
    m_GlobalToLocalNameSpace[size_t(index)].Clear();
    m_LocalToGlobalNameSpace[size_t(index)].Clear();
}

void PersistentManager::UnloadStream(const std::string& path, bool forgetDestroyedObjects)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, false);
    if (index == -1 || m_Streams[size_t(index)].stream == nullptr)
        return;
    StreamNameSpace& nameSpace = m_Streams[size_t(index)];
    if (forgetDestroyedObjects && nameSpace.destroyedObjects != nullptr)
    {
        TAVLO_DELETE(nameSpace.destroyedObjects, kMemDynamicArray);
        nameSpace.destroyedObjects = nullptr;
    }
    ReleaseStream(nameSpace, index);
    AutoLock memoryLock(m_MemoryPathMutex);
    m_MemoryOrCachedPaths.erase(path);
}

void PersistentManager::UnloadStreams()
{
    AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        if (m_Streams[i].stream != nullptr)
            ReleaseStream(m_Streams[i], int(i));
    }
}

void PersistentManager::UnloadMemoryStreams()
{
    AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        if (m_Streams[i].stream != nullptr && m_Streams[i].stream->IsPersistentManagerFlagSet())
            ReleaseStream(m_Streams[i], int(i));
    }
    AutoLock memoryLock(m_MemoryPathMutex);
    m_MemoryOrCachedPaths.clear();
}

void PersistentManager::UnloadNonDirtyStreams()
{
    AutoLock lock(m_Mutex);
    int unloaded = 0;
    int loaded = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        StreamNameSpace& nameSpace = m_Streams[i];
        if (nameSpace.stream == nullptr)
            continue;
        // Dirty means that objects have been marked as destroyed. Such a file stays loaded, as do
        // streams from LoadFileStream. Of three files opened on demand, one of them dirty, two are
        // unloaded and the message reports 2 and 1.
        const bool dirty = nameSpace.destroyedObjects != nullptr && !nameSpace.destroyedObjects->empty();
        if (nameSpace.stream->IsPersistentManagerFlagSet() || dirty)
        {
            ++loaded;
            continue;
        }
        if (nameSpace.destroyedObjects != nullptr)
        {
            TAVLO_DELETE(nameSpace.destroyedObjects, kMemDynamicArray);
            nameSpace.destroyedObjects = nullptr;
        }
        ReleaseStream(nameSpace, int(i));
        ++unloaded;
    }
    printf_console("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, loaded);
}

// ---------------------------------------------------------------------------------------------------
// Identifiers and paths

bool PersistentManager::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier)
{
    AutoLock lock(m_Mutex);
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier);
}

int PersistentManager::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier)
{
    AutoLock lock(m_Mutex);
    // Neither opens the file nor asks whether it holds the object, so an instance identifier may
    // name something that cannot be loaded.
    return m_Remapper->GetOrGenerateInstanceID(identifier);
}

long long PersistentManager::GetLocalFileID(int instanceID)
{
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    return m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier) ? identifier.localIdentifierInFile
                                                                                      : 0;
}

int PersistentManager::GetInstanceIDFromPathAndFileID(const std::string& path, long long localIdentifier)
{
    // With a hook in place the manager's own tables are not consulted, and the lock is not taken
    // for the call.
    if (m_Hook != nullptr)
        return m_Hook->GetInstanceIDFromPathAndFileID(path.c_str(), localIdentifier);
    AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    return m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, localIdentifier));
}

std::string PersistentManager::GetPathName(int instanceID)
{
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return std::string();
    return PathIDToPathNameInternal(identifier.serializedFileIndex);
}

const Tavlo::Type* PersistentManager::GetTypeFromPathAndFileID(const std::string& path, long long localIdentifier)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    SerializedFile* file = GetSerializedFileInternalIfObjectAvailable(index, localIdentifier);
    return file != nullptr ? file->GetType(localIdentifier) : nullptr;
}

void PersistentManager::GetAllFileIDs(const std::string& path, dynamic_array<long long>& localIdentifiers)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    StreamNameSpace& nameSpace = GetStreamNameSpaceInternal(index);
    if (nameSpace.stream == nullptr)
        return;
    // Gathered into a temporary array first, so that destroyed objects can be left out and the
    // caller's array grows only by the rest.
    dynamic_array<int64_t> all(kMemTempAlloc);
    nameSpace.stream->GetAllFileIDs(all);
    for (int64_t id : all)
    {
        if (!nameSpace.IsDestroyed(id))
            localIdentifiers.push_back(id);
    }
}

void PersistentManager::GetAllFileIDsAndTypesFromPath(const std::string& path,
                                                      dynamic_array<long long>& localIdentifiers,
                                                      dynamic_array<const Tavlo::Type*>& types)
{
    AutoLock lock(m_Mutex);
    dynamic_array<long long> ids(kMemTempAlloc);
    // GetAllFileIDs locks m_Mutex again on the same thread, so the mutex has to be re-entrant.
    GetAllFileIDs(path, ids);
    SerializedFile* file = GetSerializedFileInternal(path);
    for (long long id : ids)
    {
        // Both arrays get one element per object, so equal positions belong together as long as
        // the arrays had the same length on entry.
        localIdentifiers.push_back(id);
        types.push_back(file != nullptr ? file->GetType(id) : nullptr);
    }
}

void PersistentManager::GetInstanceIDsAtPath(const std::string& path, std::set<int>* instanceIDs)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    dynamic_array<long long> ids(kMemTempAlloc);
    GetAllFileIDs(path, ids);
    for (long long id : ids)
    {
        const int instanceID = m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, id));
        if (instanceID != 0)
            instanceIDs->insert(instanceID);
    }
    // Adds what the remapper knows as loaded for this file, even if the file does not list it; the
    // set drops the overlap.
    m_Remapper->GetAllLoadedObjectsForSerializedFileIndex(index, instanceIDs);
}

void PersistentManager::GetInstanceIDsAtPath(const std::string& path, std::vector<int>* instanceIDs)
{
    std::set<int> found;
    GetInstanceIDsAtPath(path, &found);
    // Replaces the vector's contents, in ascending order, while the set version above adds to what
    // the set already holds.
    instanceIDs->assign(found.begin(), found.end());
}

int PersistentManager::CountInstanceIDsAtPath(const std::string& path)
{
    std::set<int> found;
    // Counting has the side effects of the full query: the path is registered, the file may be
    // opened and identifiers are generated.
    GetInstanceIDsAtPath(path, &found);
    return int(found.size());
}

void PersistentManager::GetLoadedInstanceIDsAtPath(const std::string& path, std::set<int>* instanceIDs)
{
    AutoLock lock(m_Mutex);
    // Does not register the path or open the file, unlike GetInstanceIDsAtPath.
    const int index = InsertPathNameInternal(path, false);
    if (index != -1)
        m_Remapper->GetAllLoadedObjectsForSerializedFileIndex(index, instanceIDs);
}

bool PersistentManager::RemoveObjectsFromPath(const std::string& path)
{
    AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, false);
    if (index == -1)
        return false;
    std::vector<int> removed;
    // Only the remapper forgets the objects; the stream, if open, and the path's index remain. The
    // result tells whether the path was known, not whether anything was removed.
    m_Remapper->RemoveCompleteSerializedFileIndex(index, removed);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Local references

void PersistentManager::LocalSerializedObjectIdentifierToInstanceIDInternal(
    int index, const LocalSerializedObjectIdentifier& local, int& instanceID)
{
    // Local identifier 0 is the null reference, whichever file it names.
    if (local.localIdentifierInFile == 0)
    {
        instanceID = 0;
        return;
    }
    int global = index;
    // Index 0 means the file at hand and needs no table. Others go through the table that
    // PostLoadStreamNameSpace filled: with 2 mapped to 7, local index 2 gives file 7. An unlisted
    // index, or no active file (-1), gives 0 instead of a wrong object.
    if (local.localSerializedFileIndex != 0)
    {
        const int* found = index >= 0 && size_t(index) < m_LocalToGlobalNameSpace.size()
                               ? m_LocalToGlobalNameSpace[size_t(index)].Find(local.localSerializedFileIndex)
                               : nullptr;
        if (found == nullptr)
        {
            instanceID = 0;
            return;
        }
        global = *found;
    }
    instanceID = m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(global, local.localIdentifierInFile));
}

void PersistentManager::LocalSerializedObjectIdentifierToInstanceIDInternal(
    const LocalSerializedObjectIdentifier& local, int& instanceID)
{
    LocalSerializedObjectIdentifierToInstanceIDInternal(m_ActiveNameSpace[kLoadingNameSpace], local, instanceID);
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifierInternal(int instanceID,
                                                                            LocalSerializedObjectIdentifier& local)
{
    // Cleared first, so a null or unknown instance leaves a default reference and no old value.
    local = LocalSerializedObjectIdentifier();
    SerializedObjectIdentifier global;
    if (instanceID == 0 || !m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, global))
        return;
    local = GlobalToLocalSerializedFileIndexInternal(global);
}

LocalSerializedObjectIdentifier
PersistentManager::GlobalToLocalSerializedFileIndexInternal(const SerializedObjectIdentifier& global)
{
    LocalSerializedObjectIdentifier local;
    const int writing = m_ActiveNameSpace[kWritingNameSpace];
    // Without a writing file there is no table to express the reference in.
    if (writing < 0 || size_t(writing) >= m_Streams.size())
        return local;
    // Reuses the index when the file is already known. An open file's own index maps to 0, so
    // references inside it add nothing to the list.
    if (const int* found = m_GlobalToLocalNameSpace[size_t(writing)].Find(global.serializedFileIndex))
    {
        local.localSerializedFileIndex = *found;
        local.localIdentifierInFile = global.localIdentifierInFile;
        return local;
    }
    SerializedFile* stream = m_Streams[size_t(writing)].stream;
    if (stream == nullptr)
        return local;
    stream->AddExternalRef(PathIDToFileIdentifierInternal(global.serializedFileIndex));
    // The new reference sits at the end, so the size is its one-based index: with two references
    // before, the new one gets 3. Both tables are updated, so the next reference to that file is
    // found above.
    const int localIndex = int(stream->GetExternalRefs().size());
    m_GlobalToLocalNameSpace[size_t(writing)].Set(global.serializedFileIndex, localIndex);
    m_LocalToGlobalNameSpace[size_t(writing)].Set(localIndex, global.serializedFileIndex);
    local.localSerializedFileIndex = localIndex;
    local.localIdentifierInFile = global.localIdentifierInFile;
    return local;
}

void PersistentManager::LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& local,
                                                                    int& instanceID)
{
    if (m_Hook != nullptr)
    {
        // A hook that cannot translate leaves instanceID at 0, so the caller does not read an old
        // value.
        if (!m_Hook->LocalSerializedObjectIdentifierToInstanceID(local, instanceID))
            instanceID = 0;
        return;
    }
    AutoLock lock(m_Mutex);
    LocalSerializedObjectIdentifierToInstanceIDInternal(local, instanceID);
}

void PersistentManager::InstanceIDToLocalSerializedObjectIdentifier(int instanceID,
                                                                    LocalSerializedObjectIdentifier& local)
{
    if (m_Hook != nullptr)
    {
        if (!m_Hook->InstanceIDToLocalSerializedObjectIdentifier(instanceID, local))
            local = LocalSerializedObjectIdentifier();
        return;
    }
    AutoLock lock(m_Mutex);
    InstanceIDToLocalSerializedObjectIdentifierInternal(instanceID, local);
}

// ---------------------------------------------------------------------------------------------------
// Objects leaving their files

void PersistentManager::MakeObjectUnpersistent(int instanceID, UnpersistMode mode)
{
    Object* object = Object::IDToPointer(instanceID);
    // A loaded object that is not persistent has nothing to undo. A null object is simply not
    // loaded; its entries are still removed below.
    if (object != nullptr && !object->IsPersistent())
        return;
    if (m_Hook != nullptr)
        m_Hook->MakeObjectUnpersistent(instanceID, mode);
    else
    {
        AutoLock lock(m_Mutex);
        // The destroy step looks up the file address in the remapper, so it has to run before
        // Remove.
        if (mode == kDestroyFromFile)
            DestroyFromFileInternal(instanceID);
        m_Remapper->Remove(instanceID);
    }
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::DestroyFromFileInternal(int instanceID)
{
    SerializedObjectIdentifier identifier;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    // Opens the file if it is closed, because a mark is added only to a name space with a stream.
    StreamNameSpace& nameSpace = GetStreamNameSpaceInternal(identifier.serializedFileIndex);
    if (nameSpace.stream == nullptr)
        return;
    if (nameSpace.destroyedObjects == nullptr)
        nameSpace.destroyedObjects = TAVLO_NEW(dynamic_array<long long>, kMemDynamicArray)(kMemDynamicArray);
    // Only notes the local identifier; the file's bytes are not changed here. IsDestroyed consults
    // this list, which hides the object from the lookups.
    nameSpace.destroyedObjects->push_back(identifier.localIdentifierInFile);
}

#pragma once
// The persistent manager: the one process-wide owner of the serialized files that objects are loaded
// from. Every path gets a global file index (never withdrawn); a file opens lazily, with its "resG"
// and "res" companions, the first time one of its objects, types or identifiers is asked for.
// Objects are read on demand on the main thread, or by list or whole file on the loading thread;
// those read on the loading thread wait in the activation queue, out of the instance-identifier
// table, until the main thread integrates them (registration, then AwakeFromLoad).
//
// Locks, where more than one is held, in this order: the main mutex (paths, name spaces, remapper;
// held for the whole of every read), the integration mutex (the activation queue; held for short
// steps, never while a file is read), then the object-creation lock of the object model. Operations
// ending in Internal expect the main mutex to be held; the others take what they need.
//
// A test double (PersistentManagerHook) may be installed; the calls the object model makes then go
// to it instead.
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Persistence/SerializedObjectIdentifier.h"

class AwakeFromLoadQueue;
class Remapper;
class SerializedFile;
class TimeSliceAwakeFromLoadQueue;
class TypeTree;
struct FileIdentifier;
struct LoadProgress;
namespace Tavlo
{
class Type;
}

enum UnpersistMode
{
    kDontDestroyFromFile = 0,
    kDestroyFromFile = 1
};

enum ActiveNameSpaceType
{
    kLoadingNameSpace = 0,
    kWritingNameSpace = 1,
    kActiveNameSpaceCount = 2
};

// A reference as a file stores it: 0 is the file itself, i + 1 its external reference i.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

// What a stand-in source of serialized objects answers (tests). Every method has the "nothing
// here" default.
class PersistentManagerHook
{
public:
    virtual ~PersistentManagerHook() = default;
    virtual Object* ReadObject(int, AwakeFromLoadMode) { return nullptr; }
    virtual Object* PreallocateObjectThreaded(int) { return nullptr; }
    virtual Object* GetPartiallyLoadedObject(int) { return nullptr; }
    virtual bool IsObjectAvailable(int) { return false; }
    virtual void MakeObjectUnpersistent(int, UnpersistMode) {}
    virtual bool InstanceIDToLocalSerializedObjectIdentifier(int, LocalSerializedObjectIdentifier&) { return false; }
    virtual bool LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier&, int&)
    {
        return false;
    }
    virtual int GetInstanceIDFromPathAndFileID(const char*, int64_t) { return 0; }
    virtual void LoadObjectsThreaded(const int*, int) {}
    virtual int LoadFileCompletely(const char*) { return 1; }
    virtual const Tavlo::Type* GetSerializedType(int) { return nullptr; }
};

// Sorted (key, value) pairs of file indices, searched by bisection.
class FileIndexMap
{
public:
    // Null when the key is absent.
    const int* Find(int key) const;
    void Set(int key, int value);
    void Clear() { m_Pairs.clear(); }
    size_t Size() const { return m_Pairs.size(); }

private:
    std::vector<std::pair<int, int>> m_Pairs;
};

// One per global file index.
struct StreamNameSpace
{
    SerializedFile* stream = nullptr; // owned; null while the file is not open
    long long highestID = 0;          // kept across unloads and re-opens
    dynamic_array<long long>* destroyedObjects = nullptr;
    int loadError = 0;
    // Opened through LoadFileStream or from an archive or memory location: its external
    // references are not trusted to name local files.
    bool untrusted = false;
    // First registered by an untrusted file's reference to a place it may not reach: never opened.
    bool openRefused = false;

    bool IsDestroyed(long long localIdentifier) const;
};

// The record of one object in the activation queue.
struct ThreadedAwakeData
{
    int instanceID = 0;
    const TypeTree* oldType = nullptr;
    Object* object = nullptr;
    bool checkConsistency = false; // read safely: the stored layout differed
    bool completed = false;        // read and AwakeFromLoadThreaded done
    bool loadStarted = false;      // false for objects only preallocated
};

class PersistentManager
{
public:
    PersistentManager(int unused, int cacheBlockCount);
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    virtual int InsertFileIdentifierInternal(const FileIdentifier& identifier, bool create) = 0;
    // The global file index of a path (ASCII case ignored), registered when create is true; -1 else.
    virtual int InsertPathNameInternal(const std::string& path, bool create) = 0;
    virtual std::string PathIDToPathNameInternal(int index) = 0;
    virtual FileIdentifier PathIDToFileIdentifierInternal(int index) = 0;

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // ---- files and streams

    // The name space of an index, opening its file when needed. May register paths: take any
    // other StreamNameSpace reference again afterwards.
    StreamNameSpace& GetStreamNameSpaceInternal(int index);
    StreamNameSpace* GetStreamNameSpaceInternal(const std::string& path);
    SerializedFile* GetSerializedFileInternal(int index);
    SerializedFile* GetSerializedFileInternal(const std::string& path);
    SerializedFile* GetSerializedFileInternalIfObjectAvailable(int index, long long localIdentifier);
    // The available stored object an instance identifier names: its file, with its address filled;
    // null when the identifier is not stored or its object is not available. Main mutex held.
    SerializedFile* FindAvailableStoredObject(int instanceID, SerializedObjectIdentifier& address);
    void PostLoadStreamNameSpace(StreamNameSpace& nameSpace, int index);
    // Opens the file at location (or the slice [readOffset, readEnd)) under the path name. False
    // when the path's file is already open (logged), when nothing is there or it cannot be read.
    bool LoadFileStream(const std::string& path, const std::string& location, uint32_t flags, uint32_t readOffset = 0,
                        uint32_t readEnd = 0xFFFFFFFFu);
    // An earlier remap of the same path stays in force; an empty location removes the remap.
    void SetPathRemap(const std::string& path, const std::string& location);
    std::string RemapToAbsolutePath(const std::string& path);
    bool IsStreamLoaded(const std::string& path);
    // Takes only the memory-path mutex, so it does not wait for loads.
    bool HasMemoryOrCachedSerializedFile(const std::string& path);
    std::string GetLoadErrorMessageFromPath(const std::string& path);
    void ResetHighestFileIDAtPath(const std::string& path);
    void AddStream();

    void UnloadStream(const std::string& path, bool forgetDestroyedObjects);
    void UnloadStreams();
    void UnloadNonDirtyStreams();
    void UnloadMemoryStreams();

    // ---- identifiers and paths

    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier);
    int SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier);
    long long GetLocalFileID(int instanceID);
    int GetInstanceIDFromPathAndFileID(const std::string& path, long long localIdentifier);
    std::string GetPathName(int instanceID);
    const Tavlo::Type* GetTypeFromPathAndFileID(const std::string& path, long long localIdentifier);
    void GetAllFileIDs(const std::string& path, dynamic_array<long long>& localIdentifiers);
    void GetAllFileIDsAndTypesFromPath(const std::string& path, dynamic_array<long long>& localIdentifiers,
                                       dynamic_array<const Tavlo::Type*>& types);
    void GetInstanceIDsAtPath(const std::string& path, std::set<int>* instanceIDs);
    void GetInstanceIDsAtPath(const std::string& path, std::vector<int>* instanceIDs);
    int CountInstanceIDsAtPath(const std::string& path);
    void GetLoadedInstanceIDsAtPath(const std::string& path, std::set<int>* instanceIDs);
    bool RemoveObjectsFromPath(const std::string& path);

    void SetActiveNameSpace(int index, ActiveNameSpaceType type) { m_ActiveNameSpace[type] = index; }
    void ClearActiveNameSpace(ActiveNameSpaceType type) { m_ActiveNameSpace[type] = -1; }
    int GetActiveNameSpace(ActiveNameSpaceType type) const { return m_ActiveNameSpace[type]; }

    // Against the loading name space, or against file index.
    void LocalSerializedObjectIdentifierToInstanceIDInternal(const LocalSerializedObjectIdentifier& local,
                                                             int& instanceID);
    void LocalSerializedObjectIdentifierToInstanceIDInternal(int index, const LocalSerializedObjectIdentifier& local,
                                                             int& instanceID);
    // Against the writing name space; (0, 0) when there is none.
    void InstanceIDToLocalSerializedObjectIdentifierInternal(int instanceID, LocalSerializedObjectIdentifier& local);
    LocalSerializedObjectIdentifier GlobalToLocalSerializedFileIndexInternal(const SerializedObjectIdentifier& global);
    // What the object model's free functions call (every reference transfer).
    void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& local, int& instanceID);
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& local);

    // ---- objects leaving their files

    void MakeObjectUnpersistent(int instanceID, UnpersistMode mode);
    void DestroyFromFileInternal(int instanceID);
    using InOrderDeleteCallback = void (*)(const std::set<int>& instanceIDs, bool);
    static void RegisterInOrderDeleteCallback(InOrderDeleteCallback callback);

    // ---- loading (normally on the loading thread)

    void LoadObjectsThreaded(int* instanceIDs, int count, LoadProgress& progress);
    // 0 on success, 1 when the file cannot be opened. localIdentifiers and instanceIDs may be null
    // with count -1 (every object of the file); instanceIDs is written.
    int LoadFileCompletelyThreaded(const std::string& path, long long* localIdentifiers, int* instanceIDs, int count,
                                   bool preallocate, LoadProgress& progress);
    Object* ReadObjectThreaded(int instanceID);
    Object* PreallocateObjectThreaded(int instanceID);
    void LoadRemainingPreallocatedObjectsInternal();
    // Zeroes the identifiers that are queued or in memory.
    void CheckInstanceIDsLoaded(int* instanceIDs, int count);
    // Once set, every loading loop stops at its next object; nothing clears it.
    void AbortLoading() { m_AbortLoading.store(true, std::memory_order_release); }
    bool IsLoadingAborted() const { return m_AbortLoading.load(std::memory_order_acquire); }

    // ---- integration (main thread)

    // The load on demand; the mode is not used. Null (logged) when called during a read.
    Object* ReadObject(int instanceID, AwakeFromLoadMode mode);
    // Called with the integration mutex held; always releases it. Null unless a completed record.
    Object* IntegrateObjectAndUnlockIntegrationMutexInternal(int instanceID);
    void RegisterAndAwakeThreadedObjectAndUnlockIntegrationMutexInternal(const ThreadedAwakeData& record);
    // Integrates every completed record; answers how many.
    size_t IntegrateAllThreadedObjects();
    void LoadAndIntegrateAllPreallocatedObjects();
    int LoadFileCompletely(const std::string& path);
    bool ReloadFromDisk(Object& object);
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }

    // ---- hand-over (completed records only; the others stay queued)

    void ExtractAwakeFromLoadQueue(AwakeFromLoadQueue& queue);
    void ExtractAwakeFromLoadQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue);
    // Announces every completed record, group by group; the records stay queued until the main
    // thread integrates them one at a time.
    void ExtractTimeSliceAwakeFromLoadQueue(TimeSliceAwakeFromLoadQueue& queue);
    void CopyToAwakeFromLoadQueueInternal(AwakeFromLoadQueue& queue);

    // ---- activation queue

    ThreadedAwakeData* CreateThreadActivationQueueEntry(SerializedFile& file, const SerializedObjectIdentifier& address,
                                                        int instanceID, bool loadStarted);
    Object* ProduceObjectInternal(SerializedFile& file, const SerializedObjectIdentifier& address, int instanceID,
                                  ObjectCreationMode mode);
    void PostReadActivationQueue(int instanceID, const TypeTree* oldType, bool didSafeRead);
    Object* GetFromActivationQueue(int instanceID);
    // Appends the objects of the loading queue that are read completely (the loading thread is done
    // with them).
    void GetCompletedQueuedObjects(dynamic_array<Object*>& objects);
    Object* GetPartiallyLoadedObject(int instanceID);
    // Advisory: a count kept under the integration mutex, read without it.
    bool HasThreadedObjectsToIntegrate() const { return m_ActivationQueueCount.load(std::memory_order_acquire) != 0; }
    bool HasPreallocatedObjects();

    // ---- queries that never read an object

    const Tavlo::Type* GetSerializedType(int instanceID);
    bool IsObjectAvailable(int instanceID);

    // Not owned; null restores the real answers.
    void SetHook(PersistentManagerHook* hook) { m_Hook = hook; }

protected:
    struct ActivationQueue;

    // Reads one queued object: main mutex held, never the integration mutex.
    void ReadQueuedObjectInternal(SerializedFile& file, const SerializedObjectIdentifier& address, int instanceID,
                                  Object& object, bool isPersistent);
    // Removes a record (integration mutex held) and keeps the count.
    void EraseFromActivationQueueInternal(int instanceID);
    void ResetActivationQueueIfEmptyInternal();
    // Main thread: loads the preallocated objects and integrates, until a pass integrates nothing.
    void LoadAndIntegrateWhileQueuedInternal();
    void ReleaseStream(StreamNameSpace& nameSpace, int index);
    std::string ResolveLocation(const std::string& path) const;
    const std::string* FindPathRemap(const std::string& path) const;

    dynamic_array<StreamNameSpace> m_Streams;
    std::vector<FileIndexMap> m_GlobalToLocalNameSpace;
    std::vector<FileIndexMap> m_LocalToGlobalNameSpace;
    Remapper* m_Remapper;
    std::vector<std::pair<std::string, std::string>> m_PathRemaps;
    int m_CacheBlockCount;
    int m_ActiveNameSpace[kActiveNameSpaceCount];
    int m_Unused;
    std::set<std::string> m_MemoryOrCachedPaths;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_MemoryPathMutex;
    ActivationQueue* m_ActivationQueue;
    std::atomic<size_t> m_ActivationQueueCount{0};
    std::atomic<bool> m_AbortLoading{false};
    PersistentManagerHook* m_Hook = nullptr;
};

// The manager of the player: paths in a case-folded ordered map.
void InitPathNamePersistentManager();
// Deletes the manager, clears the global pointer, then stops the asynchronous read manager.
void CleanupPersistentManager();
// The manager; created on first use when the player's start-up has not made it yet.
PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();

// The type of an object without reading it: the one in memory, else the stored one when it can be
// produced; null otherwise. The class-ID form answers -1 for none.
const Tavlo::Type* GetTypeWithoutLoadingObject(int instanceID);
int GetClassIDWithoutLoadingObject(int instanceID);

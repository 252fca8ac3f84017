// The persistent manager's object side: reads on demand or on the loading thread, the activation
// queue, and integration on the main thread. Only completed records are ever integrated or handed
// over: a record still unread (its load aborted) stays queued instead of being awoken empty.
#include <algorithm>
#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/PersistentManagerActivationQueue.h"
#include "Runtime/Persistence/Remapper.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Player/LoadProgress.h"
#include "Runtime/Player/TimeSliceAwakeFromLoadQueue.h"

namespace
{
// Used where one object is awoken directly, after a single integration or a reload. Whole queues
// go through PersistentManagerAwakeFromLoad, which takes no mode here.
const AwakeFromLoadMode kPersistentManagerAwakeMode = 3;
std::atomic<const Tavlo::Type*> s_MonoBehaviourType{nullptr};
std::atomic<const Tavlo::Type*> s_MonoScriptType{nullptr};

// The scripting runtime's classes, by name: they live in another subsystem (null while absent).
const Tavlo::Type* FindTypeOnce(std::atomic<const Tavlo::Type*>& cache, const char* name)
{
    // A null in the cache means not found yet, so a failed lookup is repeated on the next call
    // until the class exists. Two threads may both miss and both look the name up; no lock is
    // taken for that.
    const Tavlo::Type* type = cache.load(std::memory_order_acquire);
    if (type == nullptr)
    {
        type = Tavlo::Type::FindTypeByName(name);
        cache.store(type, std::memory_order_release);
    }
    return type;
}

const char kRecursiveSerializationError[] =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
    "classes may not load objects either. See stacktrace.)";
} // namespace

// ---------------------------------------------------------------------------------------------------
// The activation queue

Object* PersistentManager::ProduceObjectInternal(SerializedFile& file, const SerializedObjectIdentifier& address,
                                                 int instanceID, ObjectCreationMode mode)
{
    // The class ID stays negative unless the file fills it in, and a negative ID gives a null type
    // instead of a table lookup.
    int classID = -1;
    LocalSerializedObjectIdentifier script;
    MemLabelId label = kMemBaseObject;
    if (!file.GetProduceData(address.localIdentifierInFile, classID, script, label))
        return nullptr;
    const Tavlo::Type* type = classID >= 0 ? Tavlo::Type::FindTypeByPersistentTypeID(classID) : nullptr;
    Object* object = Object::Produce(type, instanceID, label, mode);
    if (object == nullptr)
    {
        ErrorString(Format("Could not produce class with ID %d.", classID).c_str());
        return nullptr;
    }
    // An identifier of 0 means the object names no script. Such objects, and those that are not
    // behaviours, are finished here.
    if (script.localIdentifierInFile == 0 || !object->Is(FindTypeOnce(s_MonoBehaviourType, "MonoBehaviour")))
        return object;

    // The behaviour gets its script before any data is read into it.
    int scriptInstanceID = 0;
    int global = address.serializedFileIndex;
    // A script index of 0 means the script lies in the same file as the behaviour, so the file's
    // own global index is used. Other values are local to that file: for a behaviour in file 5,
    // script index 2 is looked up in the table of file 5. Without a mapping, scriptInstanceID
    // stays 0.
    const int* mapped =
        script.localSerializedFileIndex == 0
            ? &global
            : m_LocalToGlobalNameSpace[size_t(address.serializedFileIndex)].Find(script.localSerializedFileIndex);
    if (mapped != nullptr)
        scriptInstanceID =
            m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(*mapped, script.localIdentifierInFile));
    // The queue is asked first because a script read in the same load is registered under its
    // identifier only at integration. It may still be unread; only its address is needed here.
    Object* scriptObject = GetFromActivationQueue(scriptInstanceID);
    if (scriptObject == nullptr)
    {
        LockObjectCreation();
        scriptObject = Object::IDToPointer(scriptInstanceID);
        UnlockObjectCreation();
    }
    // An object of another type under the script's identifier counts as no script. The callback
    // still runs, with the identifier and a null script.
    if (scriptObject != nullptr && !scriptObject->Is(FindTypeOnce(s_MonoScriptType, "MonoScript")))
        scriptObject = nullptr;
    if (auto rebuild = GetScriptingSerializationCallbacks().rebuildMonoInstance)
        rebuild(*object, scriptInstanceID, scriptObject);
    return object;
}

ThreadedAwakeData* PersistentManager::CreateThreadActivationQueueEntry(SerializedFile& file,
                                                                       const SerializedObjectIdentifier& address,
                                                                       int instanceID, bool loadStarted)
{
    // The callers already hold this mutex, so it has to allow locking again by the same thread.
    // They hold it because the returned pointer leads into the table, where a later insertion may
    // move the records; they copy the object pointer out before unlocking.
    AutoLock lock(m_IntegrationMutex);
    ActivationQueueMap& map = m_ActivationQueue->map;
    // One probe: the slot is taken first and given up again when nothing can be produced.
    const auto inserted = map.insert(std::make_pair(instanceID, ThreadedAwakeData()));
    ThreadedAwakeData& record = inserted.first->second;
    if (!inserted.second)
    {
        // The flag is only ever raised. Requesting a preallocation for a record already being read
        // must not lower it, or LoadRemainingPreallocatedObjectsInternal would read the object a
        // second time.
        if (loadStarted)
            record.loadStarted = true;
        return &record;
    }
    // Producing never touches the queue, so the slot stays where it is.
    Object* object = ProduceObjectInternal(file, address, instanceID, kCreateObjectFromNonMainThread);
    if (object == nullptr)
    {
        map.erase(inserted.first);
        ResetActivationQueueIfEmptyInternal();
        return nullptr;
    }
    record.instanceID = instanceID;
    record.object = object;
    record.loadStarted = loadStarted;
    // The count mirrors the table's size and is stored before the mutex is released, here and
    // wherever records are erased. Being atomic, it can be read without taking the integration
    // mutex.
    m_ActivationQueueCount.store(map.size(), std::memory_order_release);
    return &record;
}

void PersistentManager::PostReadActivationQueue(int instanceID, const TypeTree* oldType, bool didSafeRead)
{
    // The threaded awake runs under the mutex and before completed is set, so the main thread
    // cannot integrate an object whose threaded awake is still to come. The old type and the
    // consistency flag are kept for the awake queue, which receives them with the object.
    AutoLock lock(m_IntegrationMutex);
    const auto found = m_ActivationQueue->map.find(instanceID);
    if (found == m_ActivationQueue->map.end())
        return;
    ThreadedAwakeData& record = found->second;
    if (record.object != nullptr)
        record.object->AwakeFromLoadThreaded();
    record.oldType = oldType;
    record.checkConsistency = didSafeRead;
    record.completed = true;
}

void PersistentManager::EraseFromActivationQueueInternal(int instanceID)
{
    // Integration mutex held by the caller. Erasing an identifier that is not queued changes
    // nothing.
    m_ActivationQueue->map.erase(instanceID);
    ResetActivationQueueIfEmptyInternal();
}

void PersistentManager::ResetActivationQueueIfEmptyInternal()
{
    // Integration mutex held by the caller. An emptied table is replaced so that one grown by a
    // large load does not keep its buckets, which each later walk over the queue would have to
    // cross. Call this after the last use of any iterator or record reference, since the
    // replacement ends them.
    if (m_ActivationQueue->map.empty())
        m_ActivationQueue->Reset();
    m_ActivationQueueCount.store(m_ActivationQueue->map.size(), std::memory_order_release);
}

Object* PersistentManager::GetFromActivationQueue(int instanceID)
{
    // Answers with records that are not completed too, so the object's data may not have been
    // read. Callers that need a read object want GetPartiallyLoadedObject.
    AutoLock lock(m_IntegrationMutex);
    const auto found = m_ActivationQueue->map.find(instanceID);
    return found != m_ActivationQueue->map.end() ? found->second.object : nullptr;
}

void PersistentManager::GetCompletedQueuedObjects(dynamic_array<Object*>& objects)
{
    // Appends to the given array without clearing it, and leaves the records queued. The pointers
    // are a snapshot: integration may follow as soon as the mutex is released.
    AutoLock lock(m_IntegrationMutex);
    for (const auto& entry : m_ActivationQueue->map)
        if (entry.second.completed && entry.second.object != nullptr)
            objects.push_back(entry.second.object);
}

Object* PersistentManager::GetPartiallyLoadedObject(int instanceID)
{
    if (m_Hook != nullptr)
        return m_Hook->GetPartiallyLoadedObject(instanceID);
    AutoLock lock(m_IntegrationMutex);
    const auto found = m_ActivationQueue->map.find(instanceID);
    return found != m_ActivationQueue->map.end() && found->second.completed ? found->second.object : nullptr;
}

bool PersistentManager::HasPreallocatedObjects()
{
    AutoLock lock(m_IntegrationMutex);
    for (const auto& entry : m_ActivationQueue->map)
    {
        // A record whose load has not started came from a preallocation: the object exists, its
        // data is still to be read.
        if (!entry.second.loadStarted)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Reading (main mutex held)

void PersistentManager::ReadQueuedObjectInternal(SerializedFile& file, const SerializedObjectIdentifier& address,
                                                 int instanceID, Object& object, bool isPersistent)
{
    // The active name space marks a read in progress: ReadObject tests it and refuses to start
    // another one. It stays set through PostReadActivationQueue, so the object's threaded awake
    // runs under it as well.
    SetActiveNameSpace(address.serializedFileIndex, kLoadingNameSpace);
    const TypeTree* oldType = nullptr;
    bool didSafeRead = false;
    file.ReadObject(address.localIdentifierInFile, kCreateObjectFromNonMainThread, isPersistent, &oldType, &didSafeRead,
                    object);
    PostReadActivationQueue(instanceID, oldType, didSafeRead);
    ClearActiveNameSpace(kLoadingNameSpace);
}

Object* PersistentManager::ReadObjectThreaded(int instanceID)
{
    AutoLock lock(m_Mutex);
    {
        AutoLock integration(m_IntegrationMutex);
        const auto found = m_ActivationQueue->map.find(instanceID);
        // Complete, or being read further up this thread's stack.
        if (found != m_ActivationQueue->map.end() && found->second.loadStarted)
            return found->second.object;
    }
    SerializedObjectIdentifier address;
    SerializedFile* file = FindAvailableStoredObject(instanceID, address);
    if (file == nullptr)
        return nullptr;
    Object* object;
    {
        // Held just long enough to enter the record and copy the pointer. The file is read without
        // it, so the main thread can integrate other records in the meantime. The main mutex stays
        // held and keeps reads one at a time.
        AutoLock integration(m_IntegrationMutex);
        ThreadedAwakeData* record = CreateThreadActivationQueueEntry(*file, address, instanceID, true);
        object = record != nullptr ? record->object : nullptr;
    }
    if (object == nullptr)
        return nullptr;
    ReadQueuedObjectInternal(*file, address, instanceID, *object, true);
    return object;
}

Object* PersistentManager::PreallocateObjectThreaded(int instanceID)
{
    if (m_Hook != nullptr)
        return m_Hook->PreallocateObjectThreaded(instanceID);
    {
        // Creates the object without reading it, so that references can point to it at once. A
        // registered object is preferred, then a queued one, and only then is the stored file
        // looked up.
        LockObjectCreation();
        Object* object = Object::IDToPointer(instanceID);
        UnlockObjectCreation();
        if (object != nullptr)
            return object;
    }
    if (Object* queued = GetFromActivationQueue(instanceID))
        return queued;
    // The main mutex before the integration mutex, as everywhere.
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier address;
    SerializedFile* file = FindAvailableStoredObject(instanceID, address);
    if (file == nullptr)
        return nullptr;
    AutoLock integration(m_IntegrationMutex);
    // No lock was held between the checks above and this point. If another thread has queued the
    // same identifier meanwhile, this returns its record instead of producing a second object.
    ThreadedAwakeData* record = CreateThreadActivationQueueEntry(*file, address, instanceID, false);
    return record != nullptr ? record->object : nullptr;
}

void PersistentManager::LoadRemainingPreallocatedObjectsInternal()
{
    // Works in rounds, because reading one object may preallocate others. With 7 and 9 pending, if
    // reading 7 preallocates 12, the first round reads 7 and 9, the second reads 12, and the third
    // finds nothing and returns.
    dynamic_array<int> pending(kMemTempAlloc);
    pending.reserve(100);
    while (!IsLoadingAborted())
    {
        pending.clear();
        {
            // The identifiers are copied out because the reads below insert into the same table,
            // which may move its records under an iterator, and because files are not read under
            // this mutex.
            AutoLock integration(m_IntegrationMutex);
            for (const auto& entry : m_ActivationQueue->map)
            {
                if (!entry.second.loadStarted)
                    pending.push_back(entry.first);
            }
        }
        if (pending.empty())
            return;
        size_t read = 0;
        for (int instanceID : pending)
        {
            if (IsLoadingAborted())
                return;
            // An object already read as a dependency earlier in this round is returned from the
            // queue and counts as progress too.
            if (ReadObjectThreaded(instanceID) != nullptr)
                ++read;
        }
        // Records whose object left its file meanwhile can never be read: do not spin on them.
        if (read == 0)
            return;
    }
}

void PersistentManager::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    dynamic_array<int> queued(kMemTempAlloc);
    {
        // One sorted copy of the keys serves the whole list, instead of a lock and a table lookup
        // for each identifier.
        AutoLock integration(m_IntegrationMutex);
        queued.reserve(m_ActivationQueue->map.size());
        for (const auto& entry : m_ActivationQueue->map)
            queued.push_back(entry.first);
    }
    std::sort(queued.begin(), queued.end());
    for (int i = 0; i < count; ++i)
    {
        // Zero tells the load loops to skip the entry: with 20 queued, {10, 20, 30} becomes {10,
        // 0, 30}. A preallocated record is zeroed too although it is unread;
        // LoadRemainingPreallocatedObjectsInternal reads it when the loop is done.
        if (std::binary_search(queued.begin(), queued.end(), instanceIDs[i]))
            instanceIDs[i] = 0;
    }
    LockObjectCreation();
    Object::CheckInstanceIDsLoaded(instanceIDs, count);
    UnlockObjectCreation();
}

void PersistentManager::LoadObjectsThreaded(int* instanceIDs, int count, LoadProgress& progress)
{
    if (m_Hook != nullptr)
    {
        m_Hook->LoadObjectsThreaded(instanceIDs, count);
        return;
    }
    if (count <= 0)
        return;
    AutoLock lock(m_Mutex);
    // The check overwrites entries with zero, so it works on a copy and the caller's list stays as
    // it was.
    dynamic_array<int> ids(kMemTempAlloc);
    ids.resize_uninitialized(size_t(count));
    std::copy(instanceIDs, instanceIDs + count, ids.begin());
    CheckInstanceIDsLoaded(ids.data(), count);
    for (int i = 0; i < count && !IsLoadingAborted(); ++i)
    {
        // Counted before any entry is skipped, so that the progress still reaches the full count
        // when some objects are loaded already or cannot be found.
        progress.ItemProcessed();
        const int instanceID = ids[size_t(i)];
        if (instanceID == 0)
            continue;
        SerializedObjectIdentifier address;
        SerializedFile* file = FindAvailableStoredObject(instanceID, address);
        if (file == nullptr)
            continue;
        Object* object;
        {
            AutoLock integration(m_IntegrationMutex);
            ThreadedAwakeData* record = CreateThreadActivationQueueEntry(*file, address, instanceID, true);
            object = record != nullptr ? record->object : nullptr;
        }
        if (object == nullptr)
            continue;
        ReadQueuedObjectInternal(*file, address, instanceID, *object, true);
        progress.InvokeCallbacks(*object);
    }
    // The objects just read may have preallocated others they refer to. These are read before
    // returning, unless the load is aborted; then they stay queued unread.
    LoadRemainingPreallocatedObjectsInternal();
}

int PersistentManager::LoadFileCompletelyThreaded(const std::string& path, long long* localIdentifiers,
                                                  int* instanceIDs, int count, bool preallocate, LoadProgress& progress)
{
    // Returns 1 when the file cannot be had and 0 otherwise, also when the load is aborted part
    // way.
    AutoLock lock(m_Mutex);
    const int index = InsertPathNameInternal(path, true);
    SerializedFile* file = GetSerializedFileInternal(index);
    if (file == nullptr)
        return 1;

    dynamic_array<long long> fileIDs(kMemTempAlloc);
    dynamic_array<int> temporaryIDs(kMemTempAlloc);
    // A count of -1 or a null list means every object in the file. The caller could not know that
    // number beforehand, so the progress total is raised here.
    if (count == -1 || localIdentifiers == nullptr)
    {
        GetAllFileIDs(path, fileIDs);
        localIdentifiers = fileIDs.data();
        count = int(fileIDs.size());
        progress.totalItems += float(count);
    }
    // When the identifiers came from the file, the count is no longer the caller's, so an array
    // passed in might be too short and is not used. Otherwise the caller's array is filled, with
    // zero possible for objects that were already loaded or queued.
    if (instanceIDs == nullptr || fileIDs.data() == localIdentifiers)
    {
        temporaryIDs.resize_initialized(size_t(count), 0);
        instanceIDs = temporaryIDs.data();
    }

    bool ranged = false;
    if (preallocate)
    {
        // The range has to reach the largest local identifier, not the number of objects, as
        // identifiers may have gaps. For locals 1, 2 and 40 the highest is 40; with first at 1000,
        // they become 1002, 1004 and 1080.
        long long highest = 0;
        for (int i = 0; i < count; ++i)
            highest = std::max(highest, localIdentifiers[i]);
        int first = 0;
        int last = 0;
        ranged = m_Remapper->PreallocateIDs(highest, index, first, last);
    }
    // Inside an open range the remapper computes local * 2 + first without entering pairs.
    for (int i = 0; i < count; ++i)
        instanceIDs[i] = m_Remapper->GetOrGenerateInstanceID(SerializedObjectIdentifier(index, localIdentifiers[i]));
    // Identifiers from the ordinary mapping may belong to objects that are already loaded or
    // queued, and reading those again must be avoided.
    if (!ranged)
        CheckInstanceIDsLoaded(instanceIDs, count);
    {
        // One growth for the whole file instead of a doubling every few records.
        AutoLock integration(m_IntegrationMutex);
        m_ActivationQueue->map.resize(m_ActivationQueue->map.size() + size_t(count));
    }

    for (int i = 0; i < count && !IsLoadingAborted(); ++i)
    {
        progress.ItemProcessed();
        const int instanceID = instanceIDs[i];
        if (instanceID == 0)
            continue;
        const SerializedObjectIdentifier address(index, localIdentifiers[i]);
        Object* object;
        {
            AutoLock integration(m_IntegrationMutex);
            ThreadedAwakeData* record = CreateThreadActivationQueueEntry(*file, address, instanceID, true);
            object = record != nullptr ? record->object : nullptr;
        }
        if (object == nullptr)
            continue;
        // Objects of a preallocating load are read as not persistent, the others as persistent.
        ReadQueuedObjectInternal(*file, address, instanceID, *object, !preallocate);
        progress.InvokeCallbacks(*object);
    }
    LoadRemainingPreallocatedObjectsInternal();
    // Closed only after the remaining objects are read, because producing them can still ask the
    // remapper for identifiers. An abort merely ends the loops early, so the range is closed in
    // that case too.
    if (ranged)
        m_Remapper->ClearPreallocateIDs();
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Integration (main thread)

void PersistentManager::RegisterAndAwakeThreadedObjectAndUnlockIntegrationMutexInternal(const ThreadedAwakeData& record)
{
    // Entered with the integration mutex held, and registered before it is released: the caller
    // has just erased the record, and another thread must not find the mutex free while the object
    // is neither queued nor registered. The record is the caller's copy, since the table's entry
    // is gone. The awake then runs without the mutex, so the loading thread can go on queueing.
    Object::RegisterInstanceID(record.object);
    m_IntegrationMutex.Unlock();
    // Integrated on its own, it meets the same check of its links as a load's whole queue (assets,
    // most of what integrates one by one, have none).
    if (record.object->Is<GameObject>() || record.object->Is<Tavlo::Component>())
    {
        AwakeFromLoadQueue single(kMemTempAlloc);
        single.Add(*record.object);
        // Determined before the check, since a dropped object can no longer be asked for its
        // group.
        const int group = AwakeFromLoadQueue::DetermineQueueIndex(*record.object);
        single.DropObjectsWithBrokenLinks();
        // An empty group means the object was dropped, and it must not be awoken. This temporary
        // queue serves the check alone; an object that passes is awoken below.
        if (single.GetItemCount(group) == 0)
            return;
    }
    AwakeFromLoadQueue::PersistentManagerAwakeSingleObject(*record.object, kPersistentManagerAwakeMode);
}

namespace
{
// Whether a component names a game object that lists it (or one not read yet); anything else holds.
// Integration mutex held.
bool ComponentLinksHoldInternal(const ActivationQueueMap& map, Object& object)
{
    const Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(&object);
    if (component == nullptr)
        return true;
    const GameObject* owner = component->m_GameObject;
    // Without a game object, only a behaviour is accepted; any other component counts as broken.
    if (owner == nullptr)
        return object.Is(FindTypeOnce(s_MonoBehaviourType, "MonoBehaviour"));
    // Found by the identifier the link remembers: the game object is read only once it is known.
    const auto found = map.find(component->m_GameObject.GetLinkedInstanceID());
    // The game object is queued but unread, so its component list is not filled yet and cannot
    // speak against the component.
    if (found != map.end() && !found->second.completed)
        return true;
    return owner->GetComponentIndex(component) >= 0;
}
} // namespace

Object* PersistentManager::IntegrateObjectAndUnlockIntegrationMutexInternal(int instanceID)
{
    ActivationQueueMap& map = m_ActivationQueue->map;
    const auto found = map.find(instanceID);
    // Called with the integration mutex locked by hand; every path out of here releases it. A
    // missing or unread record gives null, and the caller has to load the object itself.
    if (found == map.end() || !found->second.completed || found->second.object == nullptr)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    // Copied, because the record is erased before it is used for registering and awaking.
    const ThreadedAwakeData record = found->second;
    if (!ComponentLinksHoldInternal(map, *record.object))
    {
        // Dropped on its own, it would stay in the list of a game object still waiting here: it
        // is integrated with everything read so far, whose check sees that game object too.
        m_IntegrationMutex.Unlock();
        // The mutex is released first, since this takes it itself and awakes objects. The
        // identifier is looked up afterwards because the object may have been dropped or kept by
        // that wider check.
        IntegrateAllThreadedObjects();
        LockObjectCreation();
        Object* kept = Object::IDToPointer(instanceID);
        UnlockObjectCreation();
        return kept;
    }
    EraseFromActivationQueueInternal(instanceID);
    RegisterAndAwakeThreadedObjectAndUnlockIntegrationMutexInternal(record);
    // Null when it was dropped for a broken link.
    LockObjectCreation();
    Object* integrated = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    return integrated;
}

void PersistentManager::CopyToAwakeFromLoadQueueInternal(AwakeFromLoadQueue& queue)
{
    // Integration mutex held by the caller. Unread records are passed over, and nothing is erased:
    // callers that take the records over erase them under the same lock.
    const ActivationQueueMap& map = m_ActivationQueue->map;
    queue.Reserve(unsigned(map.size()));
    // The table's order scatters the objects in memory: each is fetched a few records ahead of
    // its Add, which reads its type.
    const int kPrefetchDistance = 8;
    // This iterator stays eight records ahead of the main loop. With 10 records, the loop below
    // fetches 0 to 7, then visiting record 0 fetches 8 and visiting record 1 fetches 9. A prefetch
    // of a null pointer does not fault, so the object needs no test.
    auto ahead = map.begin();
    for (int i = 0; i < kPrefetchDistance && ahead != map.end(); ++i, ++ahead)
        __builtin_prefetch(ahead->second.object);
    for (const auto& entry : map)
    {
        if (ahead != map.end())
        {
            __builtin_prefetch(ahead->second.object);
            ++ahead;
        }
        const ThreadedAwakeData& record = entry.second;
        if (record.completed && record.object != nullptr)
            queue.Add(*record.object, record.oldType, record.checkConsistency, -1);
    }
}

namespace
{
// Removes the completed records; answers how many went.
size_t EraseCompleted(ActivationQueueMap& map)
{
    size_t pending = 0;
    for (const auto& entry : map)
        pending += entry.second.completed ? 0 : 1;
    // Usual at the end of a load: with nothing left to read, the whole table is cleared at once.
    // An empty table also comes this way and answers 0.
    if (pending == 0)
    {
        const size_t all = map.size();
        map.clear(); // the caller replaces the emptied table
        return all;
    }
    // The keys are gathered first, so the table is not changed while it is being walked. Of five
    // records with three completed, three go, two stay, and the answer is 3.
    dynamic_array<int> completed(kMemTempAlloc);
    for (const auto& entry : map)
    {
        if (entry.second.completed)
            completed.push_back(entry.first);
    }
    for (int instanceID : completed)
        map.erase(instanceID);
    return completed.size();
}
} // namespace

size_t PersistentManager::IntegrateAllThreadedObjects()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    size_t integrated;
    {
        // Copying and erasing share one lock. If it were released between them, a record completed
        // in the gap would be erased without ever having been copied.
        AutoLock integration(m_IntegrationMutex);
        CopyToAwakeFromLoadQueueInternal(queue);
        integrated = EraseCompleted(m_ActivationQueue->map);
        ResetActivationQueueIfEmptyInternal();
    }
    // All objects are registered before the first is awoken, so that an awake can find the others
    // of its batch by identifier. Both steps run outside the integration mutex.
    queue.RegisterObjectInstanceIDs();
    queue.PersistentManagerAwakeFromLoad();
    return integrated;
}

void PersistentManager::LoadAndIntegrateWhileQueuedInternal()
{
    // Not under the integration mutex: the loads below read files.
    while (HasThreadedObjectsToIntegrate())
    {
        LoadRemainingPreallocatedObjectsInternal();
        // Nothing integrated means that the records left could not be read, for example after an
        // abort. Going on would loop forever.
        if (IntegrateAllThreadedObjects() == 0)
            break;
    }
}

void PersistentManager::LoadAndIntegrateAllPreallocatedObjects()
{
    AutoLock lock(m_Mutex);
    LoadAndIntegrateWhileQueuedInternal();
}

Object* PersistentManager::ReadObject(int instanceID, AwakeFromLoadMode mode)
{
    if (m_Hook != nullptr)
        return m_Hook->ReadObject(instanceID, mode);
    // Read by the loading thread and waiting: integrated without waiting for its load to end.
    m_IntegrationMutex.Lock();
    if (Object* object = IntegrateObjectAndUnlockIntegrationMutexInternal(instanceID))
        return object;

    AutoLock lock(m_Mutex);
    // Tested after the queue was tried, so a completed object can still be handed out during a
    // read; only starting a new read is refused.
    if (m_ActiveNameSpace[kLoadingNameSpace] != -1)
    {
        ErrorString(kRecursiveSerializationError);
        return nullptr;
    }
    // Integrated meanwhile (by a nested awake): reading again would make a second object.
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    Object* object = ReadObjectThreaded(instanceID);
    // The object was only queued by the read. This registers and awakes it, together with whatever
    // its read has preallocated.
    if (object != nullptr)
        LoadAndIntegrateWhileQueuedInternal();
    return object;
}

int PersistentManager::LoadFileCompletely(const std::string& path)
{
    if (m_Hook != nullptr)
        return m_Hook->LoadFileCompletely(path.c_str());
    AutoLock lock(m_Mutex);
    LoadProgress progress;
    // Null lists and -1 load the whole file; without preallocation the identifiers come from the
    // ordinary mapping, so objects already loaded or queued are skipped.
    const int result = LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress);
    // Takes in every completed record, including those queued by other loads.
    IntegrateAllThreadedObjects();
    return result;
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier address;
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(object.GetInstanceID(), address))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", object.GetInstanceID());
        return false;
    }
    SerializedFile* file =
        GetSerializedFileInternalIfObjectAvailable(address.serializedFileIndex, address.localIdentifierInFile);
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", object.GetInstanceID());
        return false;
    }
    // The object exists already, so it is read in place and never enters the activation queue. The
    // steps ReadQueuedObjectInternal would take are therefore done here: the name space is set
    // around the read, and the threaded awake follows it directly.
    SetActiveNameSpace(address.serializedFileIndex, kLoadingNameSpace);
    const TypeTree* oldType = nullptr;
    bool didSafeRead = false;
    file->ReadObject(address.localIdentifierInFile, kCreateObjectFromNonMainThread, true, &oldType, &didSafeRead,
                     object);
    object.AwakeFromLoadThreaded();
    ClearActiveNameSpace(kLoadingNameSpace);
    AwakeFromLoadQueue::PersistentManagerAwakeSingleObject(object, kPersistentManagerAwakeMode);
    // The new data may refer to objects that were not loaded before; those were preallocated
    // during the read and are finished here.
    LoadAndIntegrateWhileQueuedInternal();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Hand-over

void PersistentManager::ExtractAwakeFromLoadQueue(AwakeFromLoadQueue& queue)
{
    // Hands the completed records over without registering or awaking anything, which is left to
    // the receiver of the queue. Unread records stay for a later call.
    AutoLock integration(m_IntegrationMutex);
    CopyToAwakeFromLoadQueueInternal(queue);
    EraseCompleted(m_ActivationQueue->map);
    ResetActivationQueueIfEmptyInternal();
}

void PersistentManager::ExtractAwakeFromLoadQueue(const int* instanceIDs, int count, AwakeFromLoadQueue& queue)
{
    AutoLock integration(m_IntegrationMutex);
    // A negative count would turn into a huge unsigned number, -1 into 4294967295, so it is raised
    // to 0 first.
    queue.Reserve(unsigned(std::max(count, 0)));
    ActivationQueueMap& map = m_ActivationQueue->map;
    for (int i = 0; i < count; ++i)
    {
        const auto found = map.find(instanceIDs[i]);
        if (found == map.end() || !found->second.completed)
            continue;
        const ThreadedAwakeData& record = found->second;
        if (record.object != nullptr)
            queue.Add(*record.object, record.oldType, record.checkConsistency, -1);
        // Erased last, since the record above is a reference into this slot. An identifier listed
        // twice is no longer found the second time and is added once.
        map.erase(found);
    }
    // Done after the loop, because it may replace the table that the loop searches.
    ResetActivationQueueIfEmptyInternal();
}

void PersistentManager::ExtractTimeSliceAwakeFromLoadQueue(TimeSliceAwakeFromLoadQueue& queue)
{
    // Serves only to sort the records into their groups; its items are then written out group by
    // group.
    AwakeFromLoadQueue groups(kMemTempAlloc);
    {
        AutoLock integration(m_IntegrationMutex);
        CopyToAwakeFromLoadQueueInternal(groups);
    }
    // Group by group, each in the order the records were added (no sorting).
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
    {
        const AwakeFromLoadQueue::Item* items = groups.GetItems(group);
        for (size_t i = 0; i < groups.GetItemCount(group); ++i)
            queue.WriteInstance(items[i].objectPPtr);
    }
}

// ---------------------------------------------------------------------------------------------------
// Queries that never read an object

const Tavlo::Type* PersistentManager::GetSerializedType(int instanceID)
{
    if (m_Hook != nullptr)
        return m_Hook->GetSerializedType(instanceID);
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier address;
    // The type comes from the file's own records, so the object need be neither loaded nor
    // produced. An identifier without a stored address gives null.
    if (!m_Remapper->InstanceIDToSerializedObjectIdentifier(instanceID, address))
        return nullptr;
    SerializedFile* file = GetSerializedFileInternal(address.serializedFileIndex);
    return file != nullptr ? file->GetType(address.localIdentifierInFile) : nullptr;
}

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    if (m_Hook != nullptr)
        return m_Hook->IsObjectAvailable(instanceID);
    AutoLock lock(m_Mutex);
    SerializedObjectIdentifier address;
    SerializedFile* file = FindAvailableStoredObject(instanceID, address);
    if (file == nullptr)
        return false;
    const Tavlo::Type* type = file->GetType(address.localIdentifierInFile);
    // An object of an abstract type cannot be produced, so it counts as unavailable even though
    // the file holds it.
    return type != nullptr && !type->IsAbstract();
}

const Tavlo::Type* GetTypeWithoutLoadingObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // A live object answers for itself, without the manager's lock or any file.
    if (Object* object = Object::IDToPointer(instanceID))
        return object->GetType();
    PersistentManager& manager = GetPersistentManager();
    // Held until the type has been fetched, since the file belongs to the manager. The single exit
    // below keeps the lock and unlock paired.
    manager.Lock();
    SerializedObjectIdentifier address;
    const Tavlo::Type* type = nullptr;
    if (manager.InstanceIDToSerializedObjectIdentifier(instanceID, address))
    {
        SerializedFile* file = manager.GetSerializedFileInternalIfObjectAvailable(address.serializedFileIndex,
                                                                                  address.localIdentifierInFile);
        type = file != nullptr ? file->GetType(address.localIdentifierInFile) : nullptr;
    }
    manager.Unlock();
    // A type without a factory cannot be instantiated and is reported as unknown.
    return type != nullptr && type->GetFactory() != nullptr ? type : nullptr;
}

int GetClassIDWithoutLoadingObject(int instanceID)
{
    const Tavlo::Type* type = GetTypeWithoutLoadingObject(instanceID);
    // The answer is -1 for identifier 0, for objects not found and for types that cannot be
    // created.
    return type != nullptr ? type->GetPersistentTypeID() : -1;
}

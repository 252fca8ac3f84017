#include "Runtime/Objects/BaseObject.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/LoadedObjects.h"
#include "Runtime/Persistence/PersistentManager.h"

namespace
{
using IDToPointerMap = labelled_dense_hash_map<int, Object*, InstanceIDHashFunctor, std::equal_to<int>, kMemSTL>;

const int kEmptyInstanceIDKey = -1;
const int kDeletedInstanceIDKey = -2;
// 131072 buckets at the maximum load of 0.5.
const size_t kInitialIDTableItems = 65536;

IDToPointerMap* s_IDToPointer = nullptr;
int gLowestInstanceID = Object::kInitialLowestInstanceID;
ExecutionRestrictions gExecutionRestrictions = kNoRestriction;
void (*s_DestroyedCallback)(int) = nullptr;

// Created on first use (TypeManager::Get, the object table) and destroyed by the ordered clean-up.
RegisterRuntimeInitializeAndCleanup s_BaseObjectManagerRegistration(
    nullptr, [](void*) { BaseObjectManager::StaticDestroy(); }, 0);

Mutex& GetCreateObjectMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// Zero means none; -1 and -2 are the table's own keys. IDs from files and scripts are checked here
// before they reach the table.
bool IsTableKey(int id)
{
    return id != 0 && id != kEmptyInstanceIDKey && id != kDeletedInstanceIDKey;
}

IDToPointerMap& GetIDMap()
{
    if (s_IDToPointer == nullptr)
        Object::StaticInitialize();
    return *s_IDToPointer;
}

struct ObjectCreationLock
{
    ObjectCreationLock() { LockObjectCreation(); }
    ~ObjectCreationLock() { UnlockObjectCreation(); }
};
} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction and flags

Object::Object(MemLabelIdentifier label, ObjectCreationMode)
    : m_InstanceID(0), m_Flags((uint32_t(label) & kMemLabelMask) | kCachedTypeIndexMask), m_EventIndex(nullptr),
      m_ScriptingHandle(kInvalidScriptingGCHandle), m_CachedScriptingObject(nullptr)
{
}

Object::~Object()
{
    ThreadedCleanup();
}

void Object::SetHideFlags(int flags)
{
    m_Flags = (m_Flags & ~kHideFlagsMask) | ((uint32_t(flags) & 0x7Fu) << kHideFlagsShift);
}

void Object::SetIsPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= kIsPersistentBit;
    else
        m_Flags &= ~kIsPersistentBit;
}

const Tavlo::Type* Object::GetType() const
{
    const uint32_t index = GetCachedTypeIndex();
    if (index >= RTTI::ms_runtimeTypes.Count)
        return nullptr;
    return Tavlo::Type::FromRTTI(RTTI::ms_runtimeTypes.Types[index]);
}

const char* Object::GetClassName() const
{
    const Tavlo::Type* type = GetType();
    return type != nullptr ? type->GetName() : "";
}

// ---------------------------------------------------------------------------------------------------
// Identifiers

int AllocateNextLowestInstanceID()
{
    // Stepping below INT_MIN would wrap into the positive identifiers of loaded objects.
    if (gLowestInstanceID < INT_MIN + 2)
    {
        static const char kMessage[] =
            "Runtime instance identifiers are exhausted; the process cannot create more objects.";
        DebugStringToFile(kMessage, 0, "", __LINE__, kLogModeError);
        // The log may be buffered or redirected; a process about to end says why on standard error too.
        fprintf(stderr, "%s\n", kMessage);
        abort();
    }
    gLowestInstanceID -= 2;
    return gLowestInstanceID;
}

void Object::SetLowestInstanceIDForTests(int value)
{
    gLowestInstanceID = value;
}

void LockObjectCreation()
{
    GetCreateObjectMutex().Lock();
}

void UnlockObjectCreation()
{
    GetCreateObjectMutex().Unlock();
}

void Object::CalculateCachedTypeIndex(Object* object)
{
    const uint32_t index = object->GetTypeInfoVirtualInternal()->derivedFromInfo.typeIndex;
    const uint32_t cached = index < kUnregisteredTypeIndex ? index : kUnregisteredTypeIndex;
    object->m_Flags = (object->m_Flags & ~kCachedTypeIndexMask) | (cached << kCachedTypeIndexShift);
}

bool Object::InsertObjectInMap(Object* object)
{
    const int id = object->m_InstanceID;
    if (!IsTableKey(id))
    {
        char message[128];
        snprintf(message, sizeof(message), "Instance ID %d cannot be entered in the object table.", id);
        ErrorString(message);
        return false;
    }
    std::pair<IDToPointerMap::iterator, bool> inserted = GetIDMap().insert(std::make_pair(id, object));
    if (!inserted.second && inserted.first->second != object)
    {
        // The object already there stays; destroying this one must not unmap it (see DestroyStep1).
        char message[160];
        snprintf(message, sizeof(message),
                 "An object with instance ID %d is already registered; the new object is not entered.", id);
        ErrorString(message);
        return false;
    }
    return true;
}

void Object::AllocateAndAssignInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = AllocateNextLowestInstanceID();
    CalculateCachedTypeIndex(object);
    InsertObjectInMap(object);
}

void Object::AllocateAndAssignInstanceID(Object* object)
{
    ObjectCreationLock lock;
    AllocateAndAssignInstanceIDNoLock(object);
}

void Object::ReserveInstanceIDsNoLock(size_t count)
{
    IDToPointerMap& map = GetIDMap();
    map.resize(map.size() + count);
}

bool Object::RegisterInstanceIDNoLock(Object* object)
{
    CalculateCachedTypeIndex(object);
    return InsertObjectInMap(object);
}

bool Object::RegisterInstanceID(Object* object)
{
    ObjectCreationLock lock;
    return InsertObjectInMap(object);
}

Object* Object::Produce(const Tavlo::Type* type, int instanceID, MemLabelIdentifier label, ObjectCreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    if (instanceID != 0 && !IsTableKey(instanceID))
    {
        char message[128];
        snprintf(message, sizeof(message), "Cannot produce an object with instance ID %d.", instanceID);
        ErrorString(message);
        return nullptr;
    }
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        CalculateCachedTypeIndex(object);
        if (mode == kCreateObjectDefaultNoLock)
            InsertObjectInMap(object);
        else if (mode == kCreateObjectDefault)
        {
            ObjectCreationLock lock;
            InsertObjectInMap(object);
        }
    }
    else if (mode == kCreateObjectDefaultNoLock)
        AllocateAndAssignInstanceIDNoLock(object);
    else
        AllocateAndAssignInstanceID(object);
    return object;
}

// ---------------------------------------------------------------------------------------------------
// Lookups

Object* Object::IDToPointer(int instanceID)
{
    if (!IsTableKey(instanceID) || s_IDToPointer == nullptr)
        return nullptr;
    IDToPointerMap::const_iterator found = s_IDToPointer->find(instanceID);
    return found != s_IDToPointer->end() ? found->second : nullptr;
}

const void* Object::InstanceIDSlot(int instanceID)
{
    if (s_IDToPointer == nullptr)
        return nullptr;
    const IDToPointerMap& table = *s_IDToPointer;
    const size_t buckets = table.bucket_count();
    return &(table.end().pos - buckets)[InstanceIDHashFunctor()(instanceID) & (buckets - 1)];
}

std::atomic<uint32_t> Object::s_UnmappedObjectCount{0};

void Object::CheckInstanceIDsLoaded(int* instanceIDs, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (IDToPointer(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

bool CompareInstanceID(const Object* a, const Object* b)
{
    return a->GetInstanceID() < b->GetInstanceID();
}

void Object::FindObjectsOfType(const Tavlo::Type* type, dynamic_array<Object*>& result, bool sorted)
{
    if (type == nullptr || s_IDToPointer == nullptr)
        return;
    const size_t first = result.size();
    // Objects lie anywhere in memory: each is fetched a few table entries before it is asked.
    auto ahead = s_IDToPointer->begin();
    const auto end = s_IDToPointer->end();
    for (int i = 0; i < 8 && ahead != end; ++i)
        ++ahead;
    for (const auto& entry : *s_IDToPointer)
    {
        if (ahead != end)
        {
            __builtin_prefetch(ahead->second);
            ++ahead;
        }
        if (entry.second != nullptr && entry.second->Is(type))
            result.push_back(entry.second);
    }
    if (sorted)
        std::sort(result.begin() + first, result.end(), CompareInstanceID);
}

void GetLoadedObjects(dynamic_array<Object*>& result)
{
    if (s_IDToPointer == nullptr)
        return;
    // Straight over the buckets, without a branch per bucket: the table is mostly empty buckets in
    // no order a predictor could learn, and its iterator stops at each. Empty and erased buckets
    // hold no object (the table sets an empty bucket's value, and clears an erased one's), so
    // each bucket's object is stored and the count moves past it only when there is one; the
    // one slot beyond the live entries takes the store after the last of them.
    const IDToPointerMap& table = *s_IDToPointer;
    size_t count = result.size();
    result.resize_uninitialized(count + table.size() + 1, kExactResize);
    Object** objects = result.data();
    const size_t buckets = table.bucket_count();
    const auto* bucket = table.end().pos - buckets;
    for (size_t i = 0; i < buckets; ++i)
    {
        Object* object = bucket[i].second;
        objects[count] = object;
        count += object != nullptr;
    }
    result.resize_uninitialized(count);
}

void Object::FindInstanceIDsOfType(const Tavlo::Type* type, dynamic_array<int>& result, bool sorted)
{
    if (type == nullptr || s_IDToPointer == nullptr)
        return;
    const size_t first = result.size();
    for (const auto& entry : *s_IDToPointer)
    {
        if (entry.second != nullptr && entry.second->Is(type))
            result.push_back(entry.first);
    }
    if (sorted)
        std::sort(result.begin() + first, result.end());
}

namespace
{
template<typename Emit>
void ForEachObjectOfAnyType(const dynamic_array<const Tavlo::Type*>& types, Emit emit)
{
    if (types.empty() || s_IDToPointer == nullptr)
        return;
    for (const auto& entry : *s_IDToPointer)
    {
        if (entry.second == nullptr)
            continue;
        for (const Tavlo::Type* type : types)
        {
            if (entry.second->Is(type))
            {
                emit(entry.first, entry.second);
                break;
            }
        }
    }
}
} // namespace

void Object::FindInstanceIDsOfTypes(dynamic_array<int>& result, const Tavlo::Type* first, ...)
{
    dynamic_array<const Tavlo::Type*> types(kMemTempAlloc);
    va_list args;
    va_start(args, first);
    for (const Tavlo::Type* type = first; type != nullptr; type = va_arg(args, const Tavlo::Type*))
        types.push_back(type);
    va_end(args);
    ForEachObjectOfAnyType(types, [&](int id, Object*) { result.push_back(id); });
}

void Object::FindObjectsOfTypes(dynamic_array<Object*>& result, const Tavlo::Type* first, ...)
{
    dynamic_array<const Tavlo::Type*> types(kMemTempAlloc);
    va_list args;
    va_start(args, first);
    for (const Tavlo::Type* type = first; type != nullptr; type = va_arg(args, const Tavlo::Type*))
        types.push_back(type);
    va_end(args);
    ForEachObjectOfAnyType(types, [&](int, Object* object) { result.push_back(object); });
}

void Object::FindObjectsOfTypes(dynamic_array<Object*>& result, int firstClassID, ...)
{
    dynamic_array<const Tavlo::Type*> types(kMemTempAlloc);
    va_list args;
    va_start(args, firstClassID);
    for (int id = firstClassID; id != -1; id = va_arg(args, int))
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(id);
        if (type != nullptr)
            types.push_back(type);
    }
    va_end(args);
    ForEachObjectOfAnyType(types, [&](int, Object* object) { result.push_back(object); });
}

size_t Object::GetLoadedObjectCount()
{
    return s_IDToPointer != nullptr ? s_IDToPointer->size() : 0;
}

// ---------------------------------------------------------------------------------------------------
// Class-ID helpers

const RTTI* Object::ClassIDToRTTI(int classID)
{
    return TypeManager::Get().ClassIDToTypeInfo(classID);
}

const char* Object::ClassIDToString(int classID)
{
    const RTTI* type = ClassIDToRTTI(classID);
    return type != nullptr ? type->className : "";
}

const char* Object::NamespaceFromClassID(int classID)
{
    const RTTI* type = ClassIDToRTTI(classID);
    return type != nullptr ? type->classNamespace : nullptr;
}

int Object::StringToClassID(const char* name)
{
    const RTTI* type = TypeManager::Get().ClassNameToTypeInfo(name, false);
    return type != nullptr ? type->persistentTypeID : -1;
}

int Object::StringToClassIDCaseInsensitive(const char* name)
{
    const RTTI* type = TypeManager::Get().ClassNameToTypeInfo(name, true);
    return type != nullptr ? type->persistentTypeID : -1;
}

int Object::GetSuperClassID(int classID)
{
    const RTTI* type = ClassIDToRTTI(classID);
    return type != nullptr && type->base != nullptr ? type->base->persistentTypeID : 0;
}

bool Object::IsClassIDSealed(int classID)
{
    const RTTI* type = ClassIDToRTTI(classID);
    return type != nullptr && type->isSealed;
}

bool Object::IsClassIDDeprecated(int classID)
{
    const RTTI* type = ClassIDToRTTI(classID);
    return type != nullptr && type->isDeprecated;
}

void Object::FindAllDerivedClasses(int classID, dynamic_array<int>& result, bool onlyNonAbstract)
{
    TypeManager::Get().FindAllDerivedClasses(classID, result, onlyNonAbstract);
}

// ---------------------------------------------------------------------------------------------------
// Events

void Object::AddEvent(EventManager::EventCallback callback, void* userData)
{
    m_EventIndex = GetEventManager().AddEvent(callback, userData, m_EventIndex);
}

void Object::RemoveEvent(EventManager::EventCallback callback, void* userData)
{
    m_EventIndex = GetEventManager().RemoveEvent(m_EventIndex, callback, userData);
}

bool Object::HasEvent(EventManager::EventCallback callback, void* userData) const
{
    return GetEventManager().HasEvent(m_EventIndex, callback, userData);
}

void Object::InvokeEvent(int eventCode)
{
    if (m_EventIndex != nullptr)
        GetEventManager().InvokeEventCommon(m_EventIndex, this, eventCode);
}

// ---------------------------------------------------------------------------------------------------
// Managed wrapper

void Object::SetCachedScriptingObject(MonoObject* wrapper)
{
    if (wrapper != nullptr)
    {
        // A wrapper replacing another must not leave the old handle alive.
        if (m_ScriptingHandle != kInvalidScriptingGCHandle)
            scripting_gchandle_free(m_ScriptingHandle);
        m_ScriptingHandle = scripting_gchandle_new(wrapper);
        // Published last: a thread that finds the wrapper without the lock finds it complete.
        m_CachedScriptingObject.store(wrapper, std::memory_order_release);
        return;
    }
    MonoObject* const cached = GetCachedScriptingObject();
    if (cached == nullptr)
        return;
    Scripting::SetCachedPtrOnScriptingWrapper(cached, nullptr);
    scripting_gchandle_free(m_ScriptingHandle);
    m_ScriptingHandle = kInvalidScriptingGCHandle;
    m_CachedScriptingObject.store(nullptr, std::memory_order_release);
}

void Object::SetupWeakHandle()
{
    if (m_ScriptingHandle == kInvalidScriptingGCHandle)
        return;
    MonoObject* wrapper = scripting_gchandle_get_target(m_ScriptingHandle);
    const ScriptingGCHandle weak = scripting_gchandle_weak_new(wrapper);
    scripting_gchandle_free(m_ScriptingHandle);
    m_ScriptingHandle = weak;
    // Only the cached pointer goes: unlinking through SetCachedScriptingObject(null) would free the
    // weak handle just made and mark the wrapper destroyed.
    m_CachedScriptingObject.store(nullptr, std::memory_order_release);
}

bool Object::RevertWeakHandle()
{
    if (m_ScriptingHandle == kInvalidScriptingGCHandle)
        return false;
    MonoObject* wrapper = scripting_gchandle_get_target(m_ScriptingHandle);
    scripting_gchandle_free(m_ScriptingHandle);
    m_ScriptingHandle = kInvalidScriptingGCHandle;
    if (wrapper == nullptr)
        return false;
    SetCachedScriptingObject(wrapper);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Destruction

void Object::RegisterDestroyedCallback(void (*callback)(int))
{
    s_DestroyedCallback = callback;
}

void Object::DestroyStep1(Object* object)
{
    if (object->m_EventIndex != nullptr)
    {
        GetEventManager().InvokeEventCommon(object->m_EventIndex, object, kWillDestroyObject);
        GetEventManager().RemoveEvent(object->m_EventIndex);
        object->m_EventIndex = nullptr;
    }
    const int id = object->m_InstanceID;
    // Only this object's own entry goes: a refused duplicate must not unmap the live original.
    if (IsTableKey(id) && s_IDToPointer != nullptr)
    {
        IDToPointerMap::iterator found = s_IDToPointer->find(id);
        if (found != s_IDToPointer->end() && found->second == object)
        {
            s_IDToPointer->erase(found);
            s_UnmappedObjectCount.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (s_DestroyedCallback != nullptr)
        s_DestroyedCallback(id);
    object->MainThreadCleanup();
    GameObject::UnlinkDestroyedObject(*object);
    object->m_InstanceID = 0;
    if (object->GetCachedScriptingObject() != nullptr)
        object->SetCachedScriptingObject(nullptr);
}

void Object::DestroyStep2(Object* object)
{
    const MemLabelIdentifier label = object->GetMemoryLabel();
    object->~Object();
    free_alloc_internal(object, label);
}

void delete_object_internal_step1(Object* object)
{
    if (object != nullptr)
        Object::DestroyStep1(object);
}

void delete_object_internal_step2(Object* object)
{
    if (object != nullptr)
        Object::DestroyStep2(object);
}

void delete_object_internal(Object* object)
{
    if (object == nullptr)
        return;
    Object::DestroyStep1(object);
    Object::DestroyStep2(object);
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        GetPersistentManager().MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
    ObjectCreationLock lock;
    delete_object_internal(object);
}

void UnloadObject(Object* object)
{
    if (object == nullptr)
        return;
    ObjectCreationLock lock;
    delete_object_internal(object);
}

void DestroyWithoutLoadingButDontDestroyFromFile(int instanceID)
{
    GetPersistentManager().MakeObjectUnpersistent(instanceID, kDontDestroyFromFile);
    ObjectCreationLock lock;
    delete_object_internal(Object::IDToPointer(instanceID));
}

// ---------------------------------------------------------------------------------------------------
// Persistent manager forwarding

Object* ReadObjectFromPersistentManager(int instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    return GetPersistentManager().ReadObject(instanceID, -1);
}

Object* PreallocateObjectFromPersistentManager(int instanceID, bool threaded)
{
    if (threaded)
        return GetPersistentManager().PreallocateObjectThreaded(instanceID);
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return instanceID > 0 ? GetPersistentManager().ReadObject(instanceID, -1) : nullptr;
}

Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool threaded)
{
    if (!threaded)
    {
        if (instanceID == 0)
            return nullptr;
        if (Object* object = Object::IDToPointer(instanceID))
            return object;
        return instanceID > 0 ? GetPersistentManager().ReadObject(instanceID, -1) : nullptr;
    }
    Object* object;
    {
        ObjectCreationLock lock;
        object = Object::IDToPointer(instanceID);
    }
    return object != nullptr ? object : GetPersistentManager().GetPartiallyLoadedObject(instanceID);
}

bool IsObjectAvailable(int instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    return GetPersistentManager().IsObjectAvailable(instanceID);
}

void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier)
{
    GetPersistentManager().InstanceIDToLocalSerializedObjectIdentifier(instanceID, identifier);
}

void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& instanceID)
{
    GetPersistentManager().LocalSerializedObjectIdentifierToInstanceID(identifier, instanceID);
}

// ---------------------------------------------------------------------------------------------------
// Execution restrictions

ExecutionRestrictions GetExecutionRestrictions()
{
    return gExecutionRestrictions;
}

ExecutionRestrictions SetExecutionRestrictions(ExecutionRestrictions restrictions)
{
    const ExecutionRestrictions previous = gExecutionRestrictions;
    gExecutionRestrictions = restrictions;
    return previous;
}

// ---------------------------------------------------------------------------------------------------
// Process-wide state

void Object::StaticInitialize()
{
    if (s_IDToPointer == nullptr)
    {
        s_IDToPointer = TAVLO_NEW(IDToPointerMap, kMemBaseObject)(kInitialIDTableItems);
        s_IDToPointer->set_empty_key(kEmptyInstanceIDKey);
        s_IDToPointer->set_deleted_key(kDeletedInstanceIDKey);
        s_IDToPointer->max_load_factor(0.5f);
        s_IDToPointer->min_load_factor(0.2f);
    }
    if (TypeManager::ms_Instance != nullptr && TypeManager::Get().ClassIDToTypeInfo(0) == nullptr)
    {
        TypeRegistrationDesc desc = {};
        desc.init.className = "Object";
        desc.init.classNamespace = "";
        desc.init.persistentTypeID = 0;
        desc.init.size = int(sizeof(Object));
        desc.init.isAbstract = true;
        desc.type = &TypeInfoContainer<Object>::rtti;
        TypeManager::Get().RegisterType(desc);
    }
}

void Object::StaticDestroy()
{
    TAVLO_DELETE(s_IDToPointer, kMemBaseObject);
    s_IDToPointer = nullptr;
    s_UnmappedObjectCount.fetch_add(1, std::memory_order_relaxed);
}

void BaseObjectManager::StaticInitialize()
{
    TypeManager::InitializeGlobalInstance();
    Object::StaticInitialize();
}

void BaseObjectManager::StaticDestroy()
{
    Object::StaticDestroy();
    TypeManager::CleanupGlobalInstance();
}

// The managed side reads the identifier of a native object at this offset; Object has a single
// non-virtual base chain, so the offset is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
size_t Object::GetOffsetOfInstanceIdMember()
{
    return offsetof(Object, m_InstanceID);
}
#pragma GCC diagnostic pop

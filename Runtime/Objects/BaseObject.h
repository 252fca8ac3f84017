#pragma once
// Object: the base of every engine object. Each object has a 32-bit instance identifier (positive for
// objects loaded from files, negative and even for objects made at run time), a packed flag word, an
// event list and the link to its managed wrapper. One process-wide table maps identifiers to live
// objects; creation and destruction pass through it under the recursive object-creation lock.
// Lookups take no lock and run on the main thread or under the lock. Destruction has two steps: step 1
// on the main thread (events, out of the table, MainThreadCleanup, wrapper unlinked), step 2 (the
// destructor and free) on any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/Type.h"

template<bool kSwap>
class StreamedBinaryWrite;
template<bool kSwap>
class StreamedBinaryRead;
class RemapPPtrTransfer;
class GenerateTypeTreeTransfer;
class SafeBinaryRead;

// Declares the type plumbing of a class: its record, its base's record and its factory.
#define TAVLO_DECLARE_OBJECT(klass, baseClass)                                                                         \
public:                                                                                                                \
    using Super = baseClass;                                                                                           \
    static const Tavlo::Type* GetTypeStatic()                                                                          \
    {                                                                                                                  \
        return &TypeInfoContainer<klass>::rtti;                                                                        \
    }                                                                                                                  \
    static const RTTI* GetBaseTypeStatic()                                                                             \
    {                                                                                                                  \
        return &TypeInfoContainer<baseClass>::rtti;                                                                    \
    }                                                                                                                  \
    const Tavlo::Type* GetTypeInfoVirtualInternal() const override                                                     \
    {                                                                                                                  \
        return &TypeInfoContainer<klass>::rtti;                                                                        \
    }                                                                                                                  \
    /* The class name as a field type ("Base" nodes of type trees). */                                                 \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return TypeInfoContainer<klass>::rtti.GetName();                                                               \
    }                                                                                                                  \
    static Object* PRODUCE(MemLabelIdentifier label, ObjectCreationMode mode);                                         \
                                                                                                                       \
private:

// Declares a class's overrides of Object's transfer slots; TAVLO_IMPLEMENT_OBJECT_SERIALIZE
// (Runtime/Objects/ObjectSerialize.h) defines them over the class's own Transfer template.
#define TAVLO_DECLARE_OBJECT_SERIALIZE()                                                                               \
public:                                                                                                                \
    using Super::VirtualRedirectTransfer;                                                                              \
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) override;                                       \
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) override;                                        \
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;                                                \
    void VirtualRedirectTransfer(GenerateTypeTreeTransfer& transfer) override;                                         \
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) override;                                         \
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;                                                   \
    void VirtualRedirectTransfer(StreamedBinaryWrite<true>& transfer) override;                                        \
                                                                                                                       \
private:

struct InstanceIDHashFunctor
{
    // Robert Jenkins' 32-bit integer hash, six-step form.
    size_t operator()(int id) const
    {
        uint32_t a = uint32_t(id);
        a = (a + 0x7ed55d16) + (a << 12);
        a = (a ^ 0xc761c23c) ^ (a >> 19);
        a = (a + 0x165667b1) + (a << 5);
        a = (a + 0xd3a2646c) ^ (a << 9);
        a = (a + 0xfd7046c5) + (a << 3);
        a = (a ^ 0xb55a4f09) ^ (a >> 16);
        return a;
    }
};

class Object
{
public:
    // Flag word layout.
    enum : uint32_t
    {
        kMemLabelBits = 11,
        kMemLabelMask = (1u << 11) - 1,
        kTemporaryFlagsShift = 11,
        kTemporaryFlagsMask = 3u << 11,
        kHideFlagsShift = 13,
        kHideFlagsMask = 0x7Fu << 13,
        kIsPersistentBit = 1u << 20,
        kCachedTypeIndexShift = 21,
        kCachedTypeIndexMask = 0x7FFu << 21,
        kUnregisteredTypeIndex = 0x7FF
    };

    // The first runtime identifier is this minus 2.
    enum : int
    {
        kInitialLowestInstanceID = -10
    };

    Object(MemLabelIdentifier label, ObjectCreationMode mode);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // ---- virtual operations (slot order matters to subclasses: they append their own)
    virtual void MainThreadCleanup() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode) {}
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void SmartReset() {}
    virtual const Tavlo::Type* GetTypeInfoVirtualInternal() const { return &TypeInfoContainer<Object>::rtti; }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char*) {}
    virtual bool ShouldIgnoreInGarbageDependencyTracking() { return false; }
    virtual void SetHideFlags(int flags);
    virtual size_t GetRuntimeMemorySize() const { return 0; }
    virtual void SetCachedScriptingObject(MonoObject* wrapper);
    virtual bool GetNeedsPerObjectTypeTree() const { return false; }
    // One slot per transfer kind, in this order; each class fills them with its own Transfer through
    // TAVLO_DECLARE_OBJECT_SERIALIZE / TAVLO_IMPLEMENT_OBJECT_SERIALIZE. Object's transfer nothing.
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<false>&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<false>&) {}
    virtual void VirtualRedirectTransfer(RemapPPtrTransfer&) {}
    virtual void VirtualRedirectTransfer(GenerateTypeTreeTransfer&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<true>&) {}
    virtual void VirtualRedirectTransfer(SafeBinaryRead&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
    // The transient state of the object (not its stored form) for the streamed reader and writer;
    // nothing for classes without one.
    virtual void VirtualTransferState(StreamedBinaryWrite<false>&) {}
    virtual void VirtualTransferState(StreamedBinaryRead<false>&) {}

    // The Object part of every stored form: nothing.
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }

    // ---- type plumbing
    static const Tavlo::Type* GetTypeStatic() { return &TypeInfoContainer<Object>::rtti; }
    static const RTTI* GetBaseTypeStatic() { return nullptr; }
    static Object* PRODUCE(MemLabelIdentifier, ObjectCreationMode) { return nullptr; }
    static const char* GetTypeString() { return TypeInfoContainer<Object>::rtti.GetName(); }
    // The record of the object's class, through the cached type index (null before registration).
    const Tavlo::Type* GetType() const;
    const char* GetClassName() const;
    // Inline: every checked cast from a script's wrapper asks it.
    bool Is(const Tavlo::Type* type) const
    {
        return type != nullptr && RTTI::IsDerivedFrom(GetCachedTypeIndex(), type->derivedFromInfo);
    }
    template<typename T>
    bool Is() const
    {
        return Is(TypeOf<T>());
    }
    uint32_t GetCachedTypeIndex() const { return (m_Flags & kCachedTypeIndexMask) >> kCachedTypeIndexShift; }

    // ---- identifier and flags
    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int id) { m_InstanceID = id; }
    MemLabelIdentifier GetMemoryLabel() const { return MemLabelIdentifier(m_Flags & kMemLabelMask); }
    int GetHideFlags() const { return int((m_Flags & kHideFlagsMask) >> kHideFlagsShift); }
    bool IsPersistent() const { return (m_Flags & kIsPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    uint32_t GetTemporaryFlags() const { return (m_Flags & kTemporaryFlagsMask) >> kTemporaryFlagsShift; }
    void SetTemporaryFlags(uint32_t flags)
    {
        m_Flags = (m_Flags & ~kTemporaryFlagsMask) | ((flags & 3u) << kTemporaryFlagsShift);
    }
    uint32_t GetFlagWord() const { return m_Flags; }
    static size_t GetOffsetOfInstanceIdMember();

    // ---- creation and identifiers
    // Null for a null type, an abstract or stripped class, or a failed factory.
    static Object* Produce(const Tavlo::Type* type, int instanceID, MemLabelIdentifier label, ObjectCreationMode mode);
    static void AllocateAndAssignInstanceID(Object* object);
    static void AllocateAndAssignInstanceIDNoLock(Object* object);
    // An identifier already in the table stays mapped to the object there; false (and logged) then.
    static bool RegisterInstanceID(Object* object);
    static bool RegisterInstanceIDNoLock(Object* object);
    static bool InsertObjectInMap(Object* object);
    // Room for count more identifiers in the table, so a bulk registration grows it once. Under the
    // object-creation lock.
    static void ReserveInstanceIDsNoLock(size_t count);
    static void CalculateCachedTypeIndex(Object* object);

    // ---- lookups (no lock: main thread or under the lock)
    static Object* IDToPointer(int instanceID);
    // Where in the table the look-up of an identifier begins (null without a table): a walk over
    // many identifiers fetches it a few look-ups ahead. The fetch is the caller's, since a call that
    // only fetches counts as doing nothing and is dropped.
    static const void* InstanceIDSlot(int instanceID);
    static void CheckInstanceIDsLoaded(int* instanceIDs, int count);
    static void FindInstanceIDsOfType(const Tavlo::Type* type, dynamic_array<int>& result, bool sorted = false);
    static void FindObjectsOfType(const Tavlo::Type* type, dynamic_array<Object*>& result, bool sorted = false);
    // The type list ends with null; the class-ID list ends with -1.
    static void FindInstanceIDsOfTypes(dynamic_array<int>& result, const Tavlo::Type* first, ...);
    static void FindObjectsOfTypes(dynamic_array<Object*>& result, const Tavlo::Type* first, ...);
    static void FindObjectsOfTypes(dynamic_array<Object*>& result, int firstClassID, ...);
    static size_t GetLoadedObjectCount();
    // Grows whenever an object leaves the instance-ID table: a pointer found for an ID stays the
    // answer for that ID while this count is unchanged.
    // Inline: the property-change path of every material setter reads it.
    static uint32_t GetUnmappedObjectCount() { return s_UnmappedObjectCount.load(std::memory_order_relaxed); }

    // ---- class-ID helpers
    static const char* ClassIDToString(int classID);
    static const char* NamespaceFromClassID(int classID);
    static int StringToClassID(const char* name);
    static int StringToClassIDCaseInsensitive(const char* name);
    static int GetSuperClassID(int classID);
    static bool IsClassIDSealed(int classID);
    static bool IsClassIDDeprecated(int classID);
    static const RTTI* ClassIDToRTTI(int classID);
    static void FindAllDerivedClasses(int classID, dynamic_array<int>& result, bool onlyNonAbstract);

    // ---- events
    void AddEvent(EventManager::EventCallback callback, void* userData);
    void RemoveEvent(EventManager::EventCallback callback, void* userData);
    bool HasEvent(EventManager::EventCallback callback, void* userData) const;
    void InvokeEvent(int eventCode);
    bool HasEvents() const { return m_EventIndex != nullptr; }

    // ---- managed wrapper
    // Any thread: wrapper look-ups read it without the object-creation lock while binding stores it
    // under the lock, so a wrapper seen here is seen with its native pointer already stored.
    MonoObject* GetCachedScriptingObject() const { return m_CachedScriptingObject.load(std::memory_order_acquire); }
    // Main thread or under the object-creation lock.
    ScriptingGCHandle GetScriptingGCHandle() const { return m_ScriptingHandle; }
    void SetupWeakHandle();
    bool RevertWeakHandle();

    // ---- destruction
    static void RegisterDestroyedCallback(void (*callback)(int instanceID));
    // Main thread, lock held: events (code 2), out of the table, destroyed callback, MainThreadCleanup,
    // the link between a component and its game object undone (GameObject::UnlinkDestroyedObject),
    // identifier 0, wrapper unlinked.
    static void DestroyStep1(Object* object);
    // Any thread: destructor and free.
    static void DestroyStep2(Object* object);

    // ---- process-wide state
    static void StaticInitialize();
    static void StaticDestroy();

    // Tests only: moves the runtime identifier counter.
    static void SetLowestInstanceIDForTests(int value);

protected:
    // Non-virtual per-class cleanup, called by the destructor from the most derived class up.
    void ThreadedCleanup() {}

private:
    static std::atomic<uint32_t> s_UnmappedObjectCount;

    int m_InstanceID;
    uint32_t m_Flags;
    EventEntry* m_EventIndex;
    ScriptingGCHandle m_ScriptingHandle;
    // Written on the main thread or under the object-creation lock, read on any thread.
    std::atomic<MonoObject*> m_CachedScriptingObject;
    static_assert(sizeof(std::atomic<MonoObject*>) == sizeof(MonoObject*) &&
                      std::atomic<MonoObject*>::is_always_lock_free,
                  "the cached wrapper keeps the size of a plain pointer");
};

// Runtime identifier: the counter steps down by 2 first. No lock: main thread or under the lock.
// Ends the process when the counter would leave the negative range.
int AllocateNextLowestInstanceID();

void LockObjectCreation();
void UnlockObjectCreation();

ExecutionRestrictions GetExecutionRestrictions();
// Returns the previous value.
ExecutionRestrictions SetExecutionRestrictions(ExecutionRestrictions restrictions);

Object* ReadObjectFromPersistentManager(int instanceID);
Object* PreallocateObjectFromPersistentManager(int instanceID, bool threaded);
Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool threaded);
bool IsObjectAvailable(int instanceID);
struct LocalSerializedObjectIdentifier;
void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& identifier);
void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& instanceID);

void DestroySingleObject(Object* object);
void UnloadObject(Object* object);
void DestroyWithoutLoadingButDontDestroyFromFile(int instanceID);
void delete_object_internal(Object* object);
void delete_object_internal_step1(Object* object);
void delete_object_internal_step2(Object* object);

bool CompareInstanceID(const Object* a, const Object* b);

// Creates the type registry and then the object table, registering Object.
struct BaseObjectManager
{
    static void StaticInitialize();
    static void StaticDestroy();
};

template<typename T>
T* dynamic_pptr_cast(Object* object)
{
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

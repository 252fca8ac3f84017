#pragma once
// The type registry: one record per registered class and built-in non-class type, found by persistent
// type ID (the class number stored in files) or by name, numbered once for the derivation test, with
// the per-class InitializeClass / PostInitializeClass / CleanupClass hooks run in ascending ID order.
// Registration, numbering and hook runs happen on the main thread at start-up and shutdown; afterwards
// every lookup is lock-free and may run on any thread. Only the stub map changes later; it has its own
// reader-writer lock.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ReadWriteLock.h"
#include "Runtime/Objects/Type.h"

// What a class registration hands to TypeManager::RegisterType.
struct TypeRegistrationDesc
{
    RTTI init;  // the record's fields (typeIndex 0x80000000, descendantCount 0)
    RTTI* type; // the class's record to fill in place
    void (*initCallback)();
    void (*postInitCallback)();
    void (*cleanupCallback)();
};

class TypeManager
{
public:
    struct TypeCallbackStruct
    {
        void (*initType)();
        void (*postInitType)();
        void (*cleanupType)();
    };

    // Persistent IDs covered by the two derived-from tables.
    enum
    {
        kLowClassIDCount = 365,
        kHighClassIDBase = 100000,
        kHighClassIDCount = 12
    };

    explicit TypeManager(RTTI::RuntimeTypeArray& runtimeTypes);
    ~TypeManager();
    TypeManager(const TypeManager&) = delete;
    TypeManager& operator=(const TypeManager&) = delete;

    // Creates the registry (with Object registered) on first use.
    static TypeManager& Get();
    static TypeManager* ms_Instance;
    static void InitializeGlobalInstance();
    static void CleanupGlobalInstance();

    // Registration (before numbering).
    void RegisterType(const TypeRegistrationDesc& desc);
    void RegisterNonClassType(int persistentTypeID, RTTI* destination, const char* name, const char* classNamespace);
    void RegisterStrippedTypeInfo(int persistentTypeID, RTTI* destination, const char* name,
                                  const char* classNamespace);
    void RegisterReservedPersistentTypeID(int persistentTypeID, const char* name);
    void MarkDeprecated(int persistentTypeID);
    // Logs a conflict with a registered class or a reserved ID; registration goes on regardless.
    void FatalErrorOnClassIDConflict(int persistentTypeID, const char* name);

    // Numbers the types and fills the derived-from tables. False (and an error logged, nothing
    // numbered) when there are more types than RTTI::ms_runtimeTypes holds. Numbering happens once:
    // a second call changes nothing, logs an error and returns false, unless a registration came
    // in since (that record is unnumbered, so everything is numbered afresh).
    bool InitializeAllTypes();
    void CallInitializeTypes();
    void CallPostInitializeTypes();
    void CleanupAllTypes();

    // Lookups; null when unknown.
    const RTTI* ClassIDToTypeInfo(int persistentTypeID) const;
    const RTTI* ClassNameToTypeInfo(const char* name, bool caseInsensitive = false) const;
    void FindAllDerivedClasses(const RTTI* base, dynamic_array<const RTTI*>& result, bool onlyNonAbstract) const;
    void FindAllDerivedClasses(int classID, dynamic_array<int>& result, bool onlyNonAbstract) const;
    // Thread-safe: the record of an ID no class answers, made once per ID.
    const RTTI* GetDeserializationStubForPersistentTypeID(int persistentTypeID);

    // Derivation test on persistent IDs through the derived-from tables. IDs outside the tables read
    // as {0x80000000, 0}, so they derive from nothing and nothing derives from them.
    RTTI::DerivedFromInfo GetDerivedFromInfo(int persistentTypeID) const;
    bool IsDerivedFromClassID(int derivedID, int baseID) const
    {
        return RTTI::IsDerivedFrom(GetDerivedFromInfo(derivedID).typeIndex, GetDerivedFromInfo(baseID));
    }

    int GetLargestRegisteredClassID() const { return m_LargestRegisteredClassID; }
    RTTI::RuntimeTypeArray& GetRuntimeTypes() const { return m_RuntimeTypes; }

    struct Maps;
    class Builder;

private:
    bool InitializeDerivedFromInfo();
    void CallHooks(void (*TypeCallbackStruct::*which)());

    int m_LargestRegisteredClassID = 0;
    bool m_TypesNumbered = false;
    RTTI::DerivedFromInfo m_LowDerivedFrom[kLowClassIDCount];
    // The engine's own classes by identifier, beside the map: loading asks for a type per object.
    RTTI* m_LowTypes[kLowClassIDCount] = {};
    RTTI::DerivedFromInfo m_HighDerivedFrom[kHighClassIDCount];
    RTTI::RuntimeTypeArray& m_RuntimeTypes;
    dynamic_array<TypeCallbackStruct> m_Callbacks;
    Maps* m_Maps;
    ReadWriteLock m_StubLock;
};

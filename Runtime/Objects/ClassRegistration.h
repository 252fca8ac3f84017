#pragma once
// Class registration. Each class's .cpp says once what the class is with TAVLO_IMPLEMENT_CLASS (or
// its _WITH_HOOKS form): that defines the class's factory PRODUCE and its RegisterClass<T>(), and
// queues RegisterClass<T> from a static initialiser; RegisterAllClasses runs the queue.
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/TypeManager.h"

enum ClassRegistrationFlags
{
    kClassNone = 0,
    kClassAbstract = 1 << 0,
    kClassSealed = 1 << 1
};

template<typename T>
void RegisterClass();

// Registers the built-in non-class types ("int", "bool", ... with IDs 100000-100011).
void RegisterBuiltinTypes();
struct BuiltinTypeEntry
{
    const char* name;
    int persistentTypeID;
};
// The built-in non-class types in the order RegisterBuiltinTypes registers them.
const BuiltinTypeEntry* GetBuiltinTypeTable(int& count);
// The record of a built-in non-class type by name ("int", "Collision", ...), null when unknown. Its
// address is fixed, so static records (message identifiers) may take it before registration.
const Tavlo::Type* GetBuiltinTypeRecord(const char* name);
// RegisterBuiltinTypes, every queued class registration, then the module manager's Load.
void RegisterAllClasses();

// Queues a registration function; called from static initialisers, so it allocates nothing.
struct ClassRegistrationQueueEntry
{
    ClassRegistrationQueueEntry(void (*registerFunction)(), int persistentTypeID);
};

namespace ClassRegistrationDetail
{
// Abstract classes get a factory that returns null and are never constructed by it.
template<typename T, bool Abstract>
struct Producer
{
    static Object* Produce(MemLabelIdentifier label, ObjectCreationMode mode)
    {
        return TAVLO_NEW(T, label)(label, mode);
    }
};
template<typename T>
struct Producer<T, true>
{
    static Object* Produce(MemLabelIdentifier, ObjectCreationMode) { return nullptr; }
};
} // namespace ClassRegistrationDetail

// Fills the registration of class T into its static record and hands it to the registry.
template<typename T>
void RegisterClassWith(const char* name, const char* classNamespace, int persistentTypeID, int flags, void (*init)(),
                       void (*postInit)(), void (*cleanup)())
{
    TypeRegistrationDesc desc = {};
    desc.init.base = T::GetBaseTypeStatic();
    desc.init.factory = &T::PRODUCE;
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.persistentTypeID = persistentTypeID;
    desc.init.size = int(sizeof(T));
    desc.init.derivedFromInfo = {RTTI::DefaultTypeIndex, 0};
    desc.init.isAbstract = (flags & kClassAbstract) != 0;
    desc.init.isSealed = (flags & kClassSealed) != 0;
    desc.type = &TypeInfoContainer<T>::rtti;
    desc.initCallback = init;
    desc.postInitCallback = postInit;
    desc.cleanupCallback = cleanup;
    TypeManager::Get().RegisterType(desc);
}

#define TAVLO_CLASS_CONCAT_INNER(a, b) a##b
#define TAVLO_CLASS_CONCAT(a, b) TAVLO_CLASS_CONCAT_INNER(a, b)

// The factory and RegisterClass<T> alone, for a class that its module registers in the module's
// own order (RegisterModule_N calls RegisterClass<T>); nothing is queued.
#define TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(klass, name, classNamespace, persistentTypeID, flags, init, postInit,  \
                                                cleanup)                                                               \
    Object* klass::PRODUCE(MemLabelIdentifier label, ObjectCreationMode mode)                                          \
    {                                                                                                                  \
        return ClassRegistrationDetail::Producer<klass, (((flags)&kClassAbstract) != 0)>::Produce(label, mode);        \
    }                                                                                                                  \
    template<>                                                                                                         \
    void RegisterClass<klass>()                                                                                        \
    {                                                                                                                  \
        RegisterClassWith<klass>(name, classNamespace, persistentTypeID, flags, init, postInit, cleanup);              \
    }

#define TAVLO_IMPLEMENT_MODULE_CLASS(klass, name, classNamespace, persistentTypeID, flags)                             \
    TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(klass, name, classNamespace, persistentTypeID, flags, nullptr, nullptr,    \
                                            nullptr)

#define TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(klass, name, classNamespace, persistentTypeID, flags, init, postInit,         \
                                         cleanup)                                                                      \
    TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(klass, name, classNamespace, persistentTypeID, flags, init, postInit,      \
                                            cleanup)                                                                   \
    static ClassRegistrationQueueEntry TAVLO_CLASS_CONCAT(s_ClassRegistration, __COUNTER__)(&RegisterClass<klass>,     \
                                                                                            persistentTypeID)

#define TAVLO_IMPLEMENT_CLASS(klass, name, classNamespace, persistentTypeID, flags)                                    \
    TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(klass, name, classNamespace, persistentTypeID, flags, nullptr, nullptr, nullptr)

/*
 * Collects class registrations while static initialisers run and carries them out later in one
 * fixed order. Each ClassRegistrationQueueEntry only stores a function pointer and an ID;
 * RegisterAllClasses then registers the built-in types, calls the queued functions in ascending ID
 * order and loads the modules. The queue is not emptied afterwards.
 */
#include "Runtime/Objects/ClassRegistration.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleManager.h"

namespace
{
struct QueuedRegistration
{
    void (*function)();
    int persistentTypeID;
};

// Plain static storage: filled by static initialisers of any order, so it is zero-initialised data.
const int kMaxQueuedRegistrations = 2048;
QueuedRegistration s_Queue[kMaxQueuedRegistrations];
int s_QueueCount = 0;

// Registered in this order.
const BuiltinTypeEntry kBuiltinTypes[] = {
    {"int", 100000},
    {"bool", 100001},
    {"float", 100002},
    {"void", 100011},
    {"Polygon2D", 100010},
    {"Vector3f", 100005},
    {"AudioMixerLiveUpdateBool", 100009},
    {"AudioMixerLiveUpdateFloat", 100008},
    {"Collision", 100004},
    {"Collision2D", 100007},
    {"MonoObject", 100003},
    {"RootMotionData", 100006},
};
const int kBuiltinTypeCount = int(sizeof(kBuiltinTypes) / sizeof(kBuiltinTypes[0]));
// Runs parallel to kBuiltinTypes: record i belongs to entry i, which both the registration and the
// lookup by name rely on.
Tavlo::Type s_BuiltinRecords[kBuiltinTypeCount];
} // namespace

ClassRegistrationQueueEntry::ClassRegistrationQueueEntry(void (*registerFunction)(), int persistentTypeID)
{
    // The array cannot grow, so entry 2049 and later ones are logged and dropped.
    if (s_QueueCount >= kMaxQueuedRegistrations)
    {
        printf_console("Class registration queue is full; class ID %d is not registered.\n", persistentTypeID);
        return;
    }
    s_Queue[s_QueueCount++] = {registerFunction, persistentTypeID};
}

void RegisterBuiltinTypes()
{
    for (int i = 0; i < kBuiltinTypeCount; ++i)
        TypeManager::Get().RegisterNonClassType(kBuiltinTypes[i].persistentTypeID, &s_BuiltinRecords[i],
                                                kBuiltinTypes[i].name, "");
}

const BuiltinTypeEntry* GetBuiltinTypeTable(int& count)
{
    count = kBuiltinTypeCount;
    return kBuiltinTypes;
}

const Tavlo::Type* GetBuiltinTypeRecord(const char* name)
{
    // Compares names by content and case; name must not be null.
    for (int i = 0; i < kBuiltinTypeCount; ++i)
        if (strcmp(kBuiltinTypes[i].name, name) == 0)
            return &s_BuiltinRecords[i];
    return nullptr;
}

void RegisterAllClasses()
{
    RegisterBuiltinTypes();
    // Static initialisers queue in link order; registering by ID makes the order independent of it.
    QueuedRegistration ordered[kMaxQueuedRegistrations];
    const int count = s_QueueCount;
    std::copy(s_Queue, s_Queue + count, ordered);
    // Being stable, the sort leaves entries with equal IDs in the order they were queued.
    std::stable_sort(ordered, ordered + count,
                     [](const QueuedRegistration& a, const QueuedRegistration& b)
                     { return a.persistentTypeID < b.persistentTypeID; });
    for (int i = 0; i < count; ++i)
        ordered[i].function();
    ModuleManager::Get()->Load();
}
